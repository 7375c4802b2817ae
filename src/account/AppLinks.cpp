/*
 * Builds the legal page addresses by appending a path component to the configured site address,
 * each kept in a function-local static.
 */
#include "account/AppLinks.h"

#include "platform/core/Config.h"

const QUrl &AppLinks::websiteBaseURL()
{
    static const QUrl url(Config::shared().websiteURL);
    return url;
}

const QUrl &AppLinks::privacyURL()
{
    static const QUrl url = appendingPathComponent(websiteBaseURL(), QStringLiteral("privacy"));
    return url;
}

const QUrl &AppLinks::termsURL()
{
    static const QUrl url = appendingPathComponent(websiteBaseURL(), QStringLiteral("terms"));
    return url;
}

QUrl AppLinks::appendingPathComponent(const QUrl &base, const QString &component)
{
    QUrl url = base;
    QString path = url.path();
    // A base path of "/app" gives "/app/privacy", and an empty one gives "/privacy".
    if (!path.endsWith(u'/'))
        path.append(u'/');
    url.setPath(path + component);
    return url;
}
