/*
 * Supplies the wording of the updater's dialogs in one of two built-in languages, picked by a flag
 * that the constructor derives from the locale. Each method returns a complete dialog, filled by
 * position as title, text, accept button and decline button, so the order of the strings matters.
 * Nothing is shown here; the controller passes the result to its user driver.
 */
#include "platform/update/UpdateDialogTexts.h"

UpdateDialogTexts::UpdateDialogTexts(const QLocale &locale)
    : m_russian(locale.language() == QLocale::Russian)
{ }

// Both versions go into one arg() call, which fills %1 and %2 in a single pass, so a percent
// marker inside newVersion is not replaced by runningVersion.
UpdateUserDriver::Dialog UpdateDialogTexts::updateFound(const QString &newVersion, const QString &runningVersion) const
{
    if (m_russian)
        return {QStringLiteral("Доступна новая версия Quenlith"),
            QStringLiteral("Вышла версия Quenlith %1, у вас установлена %2. Скачать её можно на странице загрузки.")
                .arg(newVersion, runningVersion),
            QStringLiteral("Открыть страницу загрузки"), QStringLiteral("Позже")};
    return {QStringLiteral("A new version of Quenlith is available"),
        QStringLiteral("Quenlith %1 is out; you have %2. You can get it from the download page.")
            .arg(newVersion, runningVersion),
        QStringLiteral("Open the download page"), QStringLiteral("Later")};
}

// The empty last string is what makes this a dialog with one button.
UpdateUserDriver::Dialog UpdateDialogTexts::upToDate(const QString &runningVersion) const
{
    if (m_russian)
        return {QStringLiteral("Обновлений нет"),
            QStringLiteral("У вас последняя версия Quenlith (%1).").arg(runningVersion), QStringLiteral("ОК"),
            QString()};
    return {QStringLiteral("Quenlith is up to date"),
        QStringLiteral("You have the latest version of Quenlith (%1).").arg(runningVersion), QStringLiteral("OK"),
        QString()};
}

UpdateUserDriver::Dialog UpdateDialogTexts::checkFailed() const
{
    if (m_russian)
        return {QStringLiteral("Не удалось проверить обновления"),
            QStringLiteral("Сервер обновлений недоступен или прислал непонятный ответ. Попробуйте ещё раз позже."),
            QStringLiteral("ОК"), QString()};
    return {QStringLiteral("Could not check for updates"),
        QStringLiteral("The update server could not be reached or sent an answer that could not be read. Please try "
                       "again later."),
        QStringLiteral("OK"), QString()};
}
