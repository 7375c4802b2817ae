/*
 * Builds the process's settings from compiled-in defaults and environment overrides, checking
 * addresses, key and host before accepting them. Problems are collected rather than returned at
 * the first one, so a single run reports them all. The finished value sits in one slot that
 * shared() fills on first use and setShared() overwrites, without a lock. Extra certificate
 * authorities are only checked while reading; a separate call adds them to Qt's default TLS
 * configuration.
 */
#include "platform/core/Config.h"

#include "BuildInfo.h"
#include "platform/core/TerminalOutput.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include <cstdlib>

namespace {

// An empty slot means nothing has been configured yet, which is what makes shared() read the
// environment.
std::optional<Config> &sharedSlot()
{
    static std::optional<Config> config;
    return config;
}

// "localhost", 127.0.0.0/8 or ::1: a host whose traffic never leaves the computer.
bool isLoopbackHost(const QString &host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    // Only a literal address parses here and no name is looked up: any other host name gives a
    // null address and counts as not local.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// https anywhere; plain http only to this computer (a local backend, the tests), since passwords,
// tokens and what the program trusts would otherwise travel readable and forgeable.
bool isWebAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    // A text such as "example.org" parses as a relative path without a host, so validity alone
    // would not be enough.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    return url.scheme() == u"https" || (url.scheme() == u"http" && isLoopbackHost(url.host()));
}

// A host with an optional port and nothing else, as it goes between "wss://" and the path.
bool isHostAndPort(const QString &text)
{
    // These characters would end or shift the host part: in "user@host" the text before the @
    // would become user information, and the parse below would still succeed.
    if (text.isEmpty() || text.contains(u'/') || text.contains(u'?') || text.contains(u'#') || text.contains(u'@'))
        return false;
    const QUrl url(QStringLiteral("wss://") + text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

constexpr const char *kWebAddress = "an https address (http only to this computer: localhost, 127.0.0.1 or ::1)";

QList<QSslCertificate> readCertificates(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QSslCertificate::fromData(file.readAll(), QSsl::Pem);
}

} // namespace

Config Config::defaults()
{
    Config config;
    config.backendBaseURL = QString::fromUtf8(quenlith::buildinfo::defaultBackendBaseURL);
    config.publishableAPIKey = QString::fromUtf8(quenlith::buildinfo::defaultPublishableAPIKey);
    config.realtimeServiceHost = QString::fromUtf8(quenlith::buildinfo::defaultRealtimeServiceHost);
    config.websiteURL = QString::fromUtf8(quenlith::buildinfo::defaultWebsiteURL);
    config.updateFeedURL = QString::fromUtf8(quenlith::buildinfo::defaultUpdateFeedURL);
    return config;
}

std::optional<Config> Config::fromEnvironment(const QProcessEnvironment &environment, QStringList *errors)
{
    Config config = defaults();
    QStringList problems;

    // An unset variable keeps the default, while a set one is trimmed and replaces the field only
    // when valid. A variable set to nothing counts as set, so it is reported instead of falling
    // back to the default.
    auto take = [&](const char *name, QString &field, auto isValid, const char *expected) {
        const QString key = QString::fromLatin1(name);
        if (!environment.contains(key)) {
            // A package built with its own defaults is held to the same rule.
            if (!isValid(field))
                problems << QStringLiteral("%1: the built-in \"%2\" is not %3")
                                .arg(key, field, QString::fromLatin1(expected));
            return;
        }
        const QString value = environment.value(key).trimmed();
        if (!isValid(value)) {
            problems << QStringLiteral("%1: \"%2\" is not %3").arg(key, value, QString::fromLatin1(expected));
            return;
        }
        field = value;
    };

    take("QUENLITH_BACKEND_URL", config.backendBaseURL, isWebAddress, kWebAddress);
    // Done after the check and on defaults too, so both sources end up in the same form.
    if (config.backendBaseURL.endsWith(u'/'))
        config.backendBaseURL.chop(1);
    take(
        "QUENLITH_PUBLISHABLE_KEY", config.publishableAPIKey, [](const QString &v) { return !v.isEmpty(); },
        "a key (it is empty)");
    take("QUENLITH_REALTIME_HOST", config.realtimeServiceHost, isHostAndPort, "a host name with an optional port");
    take("QUENLITH_WEBSITE_URL", config.websiteURL, isWebAddress, kWebAddress);
    if (!config.websiteURL.endsWith(u'/'))
        config.websiteURL.append(u'/');
    take("QUENLITH_UPDATE_FEED_URL", config.updateFeedURL, isWebAddress, kWebAddress);

    if (environment.contains(QStringLiteral("QUENLITH_EXTRA_CA_FILE"))) {
        // Unlike the other values the path is not trimmed, so surrounding spaces count as part of
        // it.
        const QString path = environment.value(QStringLiteral("QUENLITH_EXTRA_CA_FILE"));
        if (!QFileInfo(path).isFile())
            problems << QStringLiteral("QUENLITH_EXTRA_CA_FILE: \"%1\" does not exist").arg(path);
        else if (readCertificates(path).isEmpty())
            problems << QStringLiteral("QUENLITH_EXTRA_CA_FILE: \"%1\" holds no PEM certificate").arg(path);
        else
            config.extraCAFile = path;
    }

    if (!problems.isEmpty()) {
        if (errors)
            *errors = problems;
        return std::nullopt;
    }
    return config;
}

bool Config::installExtraCertificateAuthorities(QString *error) const
{
    if (extraCAFile.isEmpty())
        return true;
    // The file is read again here, not kept from the earlier check, so it may have changed or
    // vanished since; hence the second test for an empty list.
    const QList<QSslCertificate> certificates = readCertificates(extraCAFile);
    if (certificates.isEmpty()) {
        if (error)
            *error = QStringLiteral("QUENLITH_EXTRA_CA_FILE: \"%1\" holds no PEM certificate").arg(extraCAFile);
        return false;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(certificates);
    // The configuration above is a copy, so the added authorities take effect only once it is set
    // back as the default.
    QSslConfiguration::setDefaultConfiguration(tls);
    return true;
}

const Config &Config::shared()
{
    auto &slot = sharedSlot();
    if (!slot) {
        QStringList errors;
        slot = fromEnvironment(QProcessEnvironment::systemEnvironment(), &errors);
        if (!slot) {
            for (const QString &line : errors)
                TerminalOutput::printError(QStringLiteral("quenlith: configuration: ") + line + QLatin1Char('\n'));
            std::exit(2);
        }
    }
    return *slot;
}

void Config::setShared(const Config &config)
{
    // References handed out by shared() stay valid and show the new values, so this must not run
    // while another thread reads them.
    sharedSlot() = config;
}
