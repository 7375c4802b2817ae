// The session item where no Secret Service runs: a session bus of the test's own, which starts
// nothing on demand, as on a desktop without GNOME Keyring or KWallet.

#include "LogCapture.h"
#include "account/AuthKeychain.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class AuthKeychainAbsentTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyUseFailsWithOneLogLine_data();
    void everyUseFailsWithOneLogLine();
};

void AuthKeychainAbsentTest::everyUseFailsWithOneLogLine_data()
{
    QTest::addColumn<QString>("use");
    // One row for each operation of the keychain, so that a quiet failure in one of them cannot
    // hide behind the others.
    QTest::newRow("save") << QStringLiteral("save");
    QTest::newRow("load") << QStringLiteral("load");
    QTest::newRow("remove") << QStringLiteral("remove");
}

void AuthKeychainAbsentTest::everyUseFailsWithOneLogLine()
{
    QFETCH(QString, use);
    // Set up before the keychain exists, so that the count below covers its construction as well
    // as the call.
    LogCapture logs;
    AuthKeychain keychain(QStringLiteral("quenlith.test"), QStringLiteral("absent-test"));
    bool threw = false;
    try {
        if (use == u"save")
            keychain.save(QByteArrayLiteral("{}"));
        else if (use == u"load")
            (void)keychain.load();
        else
            keychain.remove();
    } catch (const AuthKeychain::KeychainError &) {
        threw = true;
    }
    QVERIFY2(threw, "a missing Secret Service is a keychain failure, not a missing item");
    const QStringList lines = logs.lines();
    // QCOMPARE returns from the test when the count differs, so first() below is not reached with
    // an empty list.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(QStringLiteral("keychain: ")), qPrintable(lines.first()));
}

// A main of its own instead of a QTEST macro, because the private bus has to run and its address
// has to be in the environment before a test first connects.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A bus with no service directories: nothing can be started on it, the Secret Service least.
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly))
        return 2;
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir="
        + folder.path().toUtf8()
        + "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
          "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // Closing flushes the text to disk; the daemon started next reads the file by its path.
    file.close();
    QProcess bus;
    // --nofork keeps the daemon this process's child, so terminate() below reaches it;
    // --print-address writes the address of the socket it made in the folder to standard output.
    // If no dbus-daemon is found, the start fails and the wait below ends with exit code 3.
    bus.start(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")),
        {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!bus.waitForReadyRead(10000))
        return 3;
    // The printed line ends in a newline, which must not become part of the address.
    const QByteArray address = bus.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    AuthKeychainAbsentTest test;
    const int status = QTest::qExec(&test, argc, argv);
    bus.terminate();
    bus.waitForFinished(5000);
    return status;
}

#include "AuthKeychainAbsentTest.moc"
