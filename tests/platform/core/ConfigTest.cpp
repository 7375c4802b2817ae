/*
 * Checks how a Config is built from its defaults and from environment variables. Each test fills a
 * QProcessEnvironment of its own, passes it to Config::fromEnvironment with a string list, and
 * looks either at the returned value, which tests false on failure, or at the messages in the
 * list. Two tests are table driven: QTest calls the function ending in _data first and then the
 * test once per row, so a new case is a new row. The last test also installs a loaded certificate
 * into the process-wide TLS configuration and does not take it out again.
 */
#include "platform/core/Config.h"

#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

class ConfigTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsAreComplete();
    void environmentOverridesDefaults();
    void malformedValuesAreReportedByVariable_data();
    void malformedValuesAreReportedByVariable();
    void everyBadVariableIsReported();
    void plainHttpOnlyReachesThisComputer_data();
    void plainHttpOnlyReachesThisComputer();
    void extraCertificateAuthorityIsTrusted();
};

void ConfigTest::defaultsAreComplete()
{
    const Config config = Config::defaults();
    QVERIFY(config.backendBaseURL.startsWith(QStringLiteral("https://")));
    // The slash rule differs by field: the backend address ends without one and the website
    // address ends with one, so code that appends a path has to add the slash for the first only.
    QVERIFY(!config.backendBaseURL.endsWith(u'/'));
    QVERIFY(!config.publishableAPIKey.isEmpty());
    QVERIFY(!config.realtimeServiceHost.isEmpty());
    QVERIFY(config.websiteURL.endsWith(u'/'));
    QVERIFY(!config.updateFeedURL.isEmpty());
    QVERIFY(config.extraCAFile.isEmpty());
}

void ConfigTest::environmentOverridesDefaults()
{
    QProcessEnvironment env;
    // This slash must be gone from backendBaseURL below, while the website address, given without
    // one, must gain it. Plain http passes here because the host is loopback.
    env.insert(QStringLiteral("QUENLITH_BACKEND_URL"), QStringLiteral("http://127.0.0.1:54321/"));
    env.insert(QStringLiteral("QUENLITH_PUBLISHABLE_KEY"), QStringLiteral("test-key"));
    env.insert(QStringLiteral("QUENLITH_REALTIME_HOST"), QStringLiteral("127.0.0.1:8443"));
    env.insert(QStringLiteral("QUENLITH_WEBSITE_URL"), QStringLiteral("https://example.test/site"));
    env.insert(QStringLiteral("QUENLITH_UPDATE_FEED_URL"), QStringLiteral("http://127.0.0.1:9/feed.xml"));
    QStringList errors;
    const auto config = Config::fromEnvironment(env, &errors);
    // QVERIFY2 leaves the test on failure, so the lines below never dereference an empty result,
    // and the joined messages say what was refused.
    QVERIFY2(config, qPrintable(errors.join(u'\n')));
    QCOMPARE(config->backendBaseURL, QStringLiteral("http://127.0.0.1:54321"));
    QCOMPARE(config->publishableAPIKey, QStringLiteral("test-key"));
    QCOMPARE(config->realtimeServiceHost, QStringLiteral("127.0.0.1:8443"));
    QCOMPARE(config->websiteURL, QStringLiteral("https://example.test/site/"));
    QCOMPARE(config->updateFeedURL, QStringLiteral("http://127.0.0.1:9/feed.xml"));

    const auto untouched = Config::fromEnvironment(QProcessEnvironment(), &errors);
    QVERIFY(untouched);
    QCOMPARE(untouched->backendBaseURL, Config::defaults().backendBaseURL);
}

void ConfigTest::malformedValuesAreReportedByVariable_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::newRow("backend not an address") << "QUENLITH_BACKEND_URL"
                                            << "not a url";
    // A bare host name is refused rather than completed with a scheme.
    QTest::newRow("backend without scheme") << "QUENLITH_BACKEND_URL"
                                            << "quenlith.supabase.co";
    QTest::newRow("backend other scheme") << "QUENLITH_BACKEND_URL"
                                          << "ftp://host";
    QTest::newRow("empty key") << "QUENLITH_PUBLISHABLE_KEY"
                               << "";
    QTest::newRow("host with scheme") << "QUENLITH_REALTIME_HOST"
                                      << "wss://api.example";
    QTest::newRow("host with path") << "QUENLITH_REALTIME_HOST"
                                    << "api.example/v1";
    QTest::newRow("empty host") << "QUENLITH_REALTIME_HOST"
                                << "";
    QTest::newRow("web site") << "QUENLITH_WEBSITE_URL"
                              << "http://";
    QTest::newRow("feed") << "QUENLITH_UPDATE_FEED_URL"
                          << "::";
    QTest::newRow("missing CA file") << "QUENLITH_EXTRA_CA_FILE"
                                     << "/nonexistent/ca.pem";
}

void ConfigTest::malformedValuesAreReportedByVariable()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QProcessEnvironment env;
    env.insert(variable, value);
    QStringList errors;
    QVERIFY(!Config::fromEnvironment(env, &errors));
    // Exactly one message: variables that are not set must add no complaint of their own. The
    // prefix checked next includes the colon, so the variable is named in full.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(variable + QStringLiteral(": ")), qPrintable(errors.first()));
}

void ConfigTest::everyBadVariableIsReported()
{
    QTemporaryDir dir;
    const QString notPem = dir.filePath(QStringLiteral("ca.pem"));
    QFile file(notPem);
    // The file has to exist, so that the failure comes from its content; a missing path has its
    // own row above. It is closed before fromEnvironment reads it, which flushes the text.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a certificate\n");
    file.close();

    QProcessEnvironment env;
    env.insert(QStringLiteral("QUENLITH_BACKEND_URL"), QStringLiteral("nope"));
    env.insert(QStringLiteral("QUENLITH_EXTRA_CA_FILE"), notPem);
    QStringList errors;
    QVERIFY(!Config::fromEnvironment(env, &errors));
    // Reading does not stop at the first bad value. The indexes below also fix the order: the
    // backend's message comes before the certificate's.
    QCOMPARE(errors.size(), 2);
    QVERIFY(errors.at(0).startsWith(QStringLiteral("QUENLITH_BACKEND_URL")));
    QVERIFY(errors.at(1).contains(QStringLiteral("holds no PEM certificate")));
}

void ConfigTest::plainHttpOnlyReachesThisComputer_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("https anywhere") << "https://project.supabase.co" << true;
    QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:54321" << true;
    QTest::newRow("http to another loopback address") << "http://127.1.2.3:8000" << true;
    QTest::newRow("http to localhost") << "http://LocalHost:54321" << true;
    QTest::newRow("http to ::1") << "http://[::1]:54321" << true;
    QTest::newRow("http to a host name") << "http://project.supabase.co" << false;
    QTest::newRow("http to a private address") << "http://192.168.1.20:54321" << false;
    // Comparing only the start of the host would let this name and the next one through, though
    // DNS can point them at any machine.
    QTest::newRow("http to a name that starts like loopback") << "http://127.0.0.1.example.org" << false;
    QTest::newRow("http to localhost's subdomain") << "http://localhost.example.org" << false;
    QTest::newRow("http to every address") << "http://0.0.0.0:54321" << false;
}

// Passwords and tokens travel to the backend, and the feed says which version to trust: in the
// clear only where nothing leaves the computer.
void ConfigTest::plainHttpOnlyReachesThisComputer()
{
    QFETCH(QString, address);
    QFETCH(bool, accepted);
    // Each row makes three rounds, one per address variable, with a fresh environment and error
    // list each time, so the single error expected below belongs to this variable.
    for (const char *variable : {"QUENLITH_BACKEND_URL", "QUENLITH_WEBSITE_URL", "QUENLITH_UPDATE_FEED_URL"}) {
        QProcessEnvironment env;
        env.insert(QString::fromLatin1(variable), address);
        QStringList errors;
        const auto config = Config::fromEnvironment(env, &errors);
        QVERIFY2(bool(config) == accepted, variable);
        if (!accepted) {
            QCOMPARE(errors.size(), 1);
            // The message quotes the address as it was given; the closing quote is not part of the
            // expected prefix.
            QVERIFY2(errors.first().startsWith(QString::fromLatin1(variable) + QStringLiteral(": \"") + address),
                qPrintable(errors.first()));
            QVERIFY2(errors.first().contains(QStringLiteral("an https address")), qPrintable(errors.first()));
        }
    }
}

void ConfigTest::extraCertificateAuthorityIsTrusted()
{
    const QString ca = QStringLiteral(QUENLITH_FIXTURES_DIR "/tls/ca.pem");
    QProcessEnvironment env;
    env.insert(QStringLiteral("QUENLITH_EXTRA_CA_FILE"), ca);
    QStringList errors;
    const auto config = Config::fromEnvironment(env, &errors);
    QVERIFY2(config, qPrintable(errors.join(u'\n')));
    // Counted after loading and before installing, so the + 1 below measures what the install call
    // adds. The fixture must therefore add exactly one certificate, and last() relies on it being
    // appended at the end.
    const auto before = QSslConfiguration::defaultConfiguration().caCertificates().size();
    QString error;
    QVERIFY(config->installExtraCertificateAuthorities(&error));
    const auto trusted = QSslConfiguration::defaultConfiguration().caCertificates();
    QCOMPARE(trusted.size(), before + 1);
    QCOMPARE(trusted.last().subjectInfo(QSslCertificate::CommonName).value(0), QStringLiteral("Quenlith Test CA"));
}

QTEST_GUILESS_MAIN(ConfigTest)
#include "ConfigTest.moc"
