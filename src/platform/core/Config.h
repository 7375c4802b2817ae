#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

/**
 * @brief The program's configuration: where the backend, the realtime service, the web site and
 * the update feed are, and which extra certificate authority to trust.
 *
 * Defaults are compiled in from resources/defaults.json; the environment variables
 * QUENLITH_BACKEND_URL, QUENLITH_PUBLISHABLE_KEY, QUENLITH_REALTIME_HOST, QUENLITH_WEBSITE_URL,
 * QUENLITH_UPDATE_FEED_URL and QUENLITH_EXTRA_CA_FILE override them. A plain value type; `shared()`
 * is set up once on the GUI thread before anything reads it and is read-only afterwards.
 */
class Config
{
public:
    /** @brief Scheme and host of the backend, without a trailing slash. */
    QString backendBaseURL;
    /** @brief The backend's publishable (client-side) API key. */
    QString publishableAPIKey;
    /** @brief Host, optionally with ":port", of the realtime speech service. */
    QString realtimeServiceHost;
    /** @brief The product web site, ending in "/". */
    QString websiteURL;
    QString updateFeedURL;
    /** @brief A PEM file of certificate authorities trusted besides the system's; empty for none. */
    QString extraCAFile;

    /** @brief The compiled-in defaults. */
    static Config defaults();

    /**
     * @brief The defaults overridden by @p environment.
     *
     * A malformed value gives no configuration and, in @p errors, one line per bad variable that
     * names it and says what is wrong.
     */
    static std::optional<Config> fromEnvironment(const QProcessEnvironment &environment, QStringList *errors);

    /**
     * @brief Adds the extra certificate authorities to the default TLS configuration of the
     * process. Does nothing without an extra CA file. Call on the GUI thread before any connection.
     * @return false with @p error set when the file cannot be read or holds no certificate.
     */
    bool installExtraCertificateAuthorities(QString *error) const;

    /**
     * @brief The process's configuration. The first call reads the environment; a malformed value
     * is printed once on standard error and ends the process with status 2.
     */
    static const Config &shared();
    /** @brief Replaces the process's configuration (program start-up and test tools). */
    static void setShared(const Config &config);
};
