#pragma once

#include "platform/update/UpdateUserDriver.h"

#include <QLocale>

/**
 * @brief The texts of the updater's dialogs in the desktop's language: Russian for a Russian
 * locale, English otherwise. A plain value type.
 */
class UpdateDialogTexts
{
public:
    explicit UpdateDialogTexts(const QLocale &locale);

    [[nodiscard]] bool isRussian() const { return m_russian; }

    /** @brief A newer version: "open the download page" accepts, "later" declines. */
    [[nodiscard]] UpdateUserDriver::Dialog updateFound(const QString &newVersion, const QString &runningVersion) const;
    /** @brief No newer version than @p runningVersion. */
    [[nodiscard]] UpdateUserDriver::Dialog upToDate(const QString &runningVersion) const;
    /** @brief The check failed; the reason goes to the diagnostic log, not to the user. */
    [[nodiscard]] UpdateUserDriver::Dialog checkFailed() const;

private:
    bool m_russian;
};
