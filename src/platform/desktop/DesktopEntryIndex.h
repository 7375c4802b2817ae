#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

/**
 * @brief The installed applications' desktop entries (applications/ *.desktop under the XDG data
 * folders), matched against running programs.
 *
 * The index reads the files again when the set of files, or the size or modification time of one,
 * has changed since the last read (a walk of the folders, no file is opened for that).
 *
 * An entry's id is its path below applications/ with "/" turned into "-" and without ".desktop"
 * (e.g. "org.mozilla.firefox"); of several files with one id the first data folder wins
 * ($XDG_DATA_HOME before $XDG_DATA_DIRS). Hidden entries and entries of another type than
 * Application are left out.
 *
 * Not thread-safe: one thread (the GUI thread for `shared()`) uses an instance.
 */
class DesktopEntryIndex
{
public:
    struct Entry {
        QString id;
        /** @brief Name in the index's locale, else the untranslated Name. */
        QString name;
        QString icon;
        QString startupWMClass;
        /** @brief Base names of the Exec program (past an "env VAR=value" prefix) and of TryExec. */
        QStringList executableNames;
    };

    /**
     * @param dataDirs the folders that hold applications/, most important first
     * @param locale a POSIX locale name such as "ru_RU.UTF-8" or "sr_RS@latin"; empty or "C":
     *        untranslated names
     */
    DesktopEntryIndex(QStringList dataDirs, QString locale);

    /** @brief The folders and locale of the environment: XDG_DATA_HOME (default ~/.local/share),
     * XDG_DATA_DIRS (default /usr/local/share:/usr/share), LC_ALL / LC_MESSAGES / LANG. */
    static DesktopEntryIndex fromEnvironment();

    /** @brief The entries, reread first when a scanned folder changed or appeared. */
    [[nodiscard]] const QList<Entry> &entries();

    /**
     * @brief The entry of a program with a window of class @p className / @p instanceName (either
     * may be empty) and executable names @p executableNames, or nullptr.
     *
     * Tried in order, each over all entries in precedence order: StartupWMClass equal to the
     * class, then to the instance; the id equal to the class or the instance without regard to
     * case; an Exec or TryExec name equal to one of the executable names.
     */
    [[nodiscard]] const Entry *match(
        const QString &className, const QString &instanceName, const QStringList &executableNames);

    /** @brief The entry with id @p id, or nullptr. */
    [[nodiscard]] const Entry *entry(const QString &id);

    /**
     * @brief The entry that the desktop file read from @p file describes, with id @p id and its
     * name in @p locale; nullopt for a hidden entry or one of another type than Application.
     *
     * Only the [Desktop Entry] group counts; reading stops where it ends.
     */
    [[nodiscard]] static std::optional<Entry> readEntry(QIODevice &file, const QString &id, const QString &locale);

    /** @brief The Name key's value as the freedesktop.org desktop-entry rules pick it for
     * @p locale (Name[ll_CC@mod], Name[ll_CC], Name[ll@mod], Name[ll], Name). */
    [[nodiscard]] static QString localizedValue(
        const QHash<QString, QString> &keys, const QString &key, const QString &locale);

private:
    /** @brief The .desktop files with their sizes and modification times, in reading order. */
    [[nodiscard]] QStringList fileSignature() const;
    void reload(const QStringList &signature);

    QStringList m_dataDirs;
    QString m_locale;
    QList<Entry> m_entries;
    QStringList m_signature;
    bool m_loaded = false;
};
