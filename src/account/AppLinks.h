#pragma once

#include <QUrl>

/**
 * @brief The addresses of the legal pages: the product web site plus "privacy" and "terms".
 *
 * Computed once from `Config::shared().websiteURL` on first use; read on the GUI thread.
 */
class AppLinks
{
public:
    AppLinks() = delete;

    [[nodiscard]] static const QUrl &websiteBaseURL();
    [[nodiscard]] static const QUrl &privacyURL();
    [[nodiscard]] static const QUrl &termsURL();

    /** @brief @p base with the path component @p component appended (one "/" between them). */
    [[nodiscard]] static QUrl appendingPathComponent(const QUrl &base, const QString &component);
};
