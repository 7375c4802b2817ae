#pragma once

#include <QString>
#include <QtGlobal>

/**
 * @brief Keeps an oversized settings file from being read: QSettings reads and parses its whole
 * file when it is made and writes the whole of it again with every change, which for a file of
 * many megabytes takes seconds on the GUI thread at the start and after each session.
 *
 * Call it before the first QSettings object on the file is made (QSettings keeps what it read for
 * the whole process). Stateless; any thread, but not while a QSettings object writes the file.
 */
class SettingsFileGuard
{
public:
    /** @brief The largest settings file that is read: far above what the program itself writes. */
    static constexpr qint64 maximumSize = 4 * 1024 * 1024;

    /**
     * @brief The absolute path of the user's file that QSettings(@p organization, @p application)
     * reads in the native format: "<organization>/<application>.conf" under the configuration
     * folder, which is $XDG_CONFIG_HOME or else ~/.config.
     */
    [[nodiscard]] static QString nativeUserFile(const QString &organization, const QString &application);

    /** @brief Where moveAsideIfOversized() keeps an oversized @p path: beside it, ".bad" appended. */
    [[nodiscard]] static QString asidePath(const QString &path);

    /**
     * @brief Renames @p path to asidePath() (replacing an older one there) when it is larger than
     * maximumSize, with one log line either way, so that the program starts from its defaults;
     * true when it did. A file that cannot be moved stays and is read.
     */
    static bool moveAsideIfOversized(const QString &path);
};
