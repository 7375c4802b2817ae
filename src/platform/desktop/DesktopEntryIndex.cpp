/*
 * Finds and parses desktop files and looks up the one that belongs to a running program. Each
 * lookup goes through entries(), which walks the folders into a signature and calls reload() only
 * when that differs from the stored one. reload() derives ids and file order from the signature
 * itself, then readEntry() parses each file: raw keys first, then unescaping, locale choice and
 * program names. The pointers that match() and entry() return point into the entry list, so they
 * hold only until a later lookup reloads it.
 */
#include "platform/desktop/DesktopEntryIndex.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// Values of type string and localestring: \s \n \t \r \\ are escapes.
QString unescaped(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out.append(QLatin1Char(' '));
            break;
        case 'n':
            out.append(QLatin1Char('\n'));
            break;
        case 't':
            out.append(QLatin1Char('\t'));
            break;
        case 'r':
            out.append(QLatin1Char('\r'));
            break;
        case '\\':
            out.append(QLatin1Char('\\'));
            break;
        // An unknown escape keeps its backslash: "a\sb\q" becomes "a b\q". This leaves sequences
        // such as \" in an Exec value for execWords to resolve.
        default:
            out.append(c);
            out.append(next);
            break;
        }
    }
    return out;
}

// The keys of the [Desktop Entry] group, raw (before unescaping), "Name[ru]" kept as one key.
QHash<QString, QString> readMainGroup(QIODevice &file)
{
    QHash<QString, QString> keys;
    bool inMain = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (inMain)
                break; // the main group is over; other groups (actions) do not count
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines without "=" (-1) and lines with nothing before it (0).
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // The first assignment of a repeated key wins.
        if (!keys.contains(key))
            keys.insert(key, line.mid(equals + 1).trimmed());
    }
    return keys;
}

QString baseName(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// The words of an Exec value as far as they name the program: quoted words keep their spaces.
QStringList execWords(const QString &exec)
{
    // Splits at white space outside double quotes: "/opt/My App/run" in quotes followed by %U
    // gives the words /opt/My App/run and %U. inWord is kept apart from the word's text so that an
    // empty pair of quotes still counts as a word, while a run of spaces adds none. A quote left
    // open takes the rest of the value as part of its word.
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                word.append(exec.at(++i));
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                word.append(c);
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word.append(c);
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

QString execProgram(const QString &exec)
{
    // Skips a leading env with its assignments and options: "env LANG=C /usr/bin/foo --bar" gives
    // "foo". The result is empty when no word is left.
    const QStringList words = execWords(exec);
    qsizetype i = 0;
    if (i < words.size() && baseName(words[i]) == QLatin1String("env")) {
        ++i;
        while (i < words.size() && (words[i].contains(QLatin1Char('=')) || words[i].startsWith(QLatin1Char('-'))))
            ++i;
    }
    return i < words.size() ? baseName(words[i]) : QString();
}

QString environmentLocale()
{
    // The order is the POSIX precedence, and a variable set to an empty string counts as unset.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

} // namespace

DesktopEntryIndex::DesktopEntryIndex(QStringList dataDirs, QString locale)
    : m_dataDirs(std::move(dataDirs))
    , m_locale(std::move(locale))
{ }

DesktopEntryIndex DesktopEntryIndex::fromEnvironment()
{
    QStringList dirs;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative path is treated like a missing one, as the XDG base directory rules ask; the same
    // goes for the entries of XDG_DATA_DIRS below.
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        home = QDir::homePath() + QStringLiteral("/.local/share");
    // The user's folder goes first because the order of the list decides which of several files
    // with one id is used.
    dirs.append(home);
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share/:/usr/share/");
    for (const QString &dir : system.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            dirs.append(dir);
    }
    return DesktopEntryIndex(dirs, environmentLocale());
}

QString DesktopEntryIndex::localizedValue(
    const QHash<QString, QString> &keys, const QString &key, const QString &locale)
{
    // ll_CC.ENCODING@MODIFIER; the encoding never takes part in the match.
    QString lang = locale;
    // The parts are cut from the end: "sr_RS.UTF-8@latin" first loses "latin", then "UTF-8", then
    // "RS", leaving "sr". Cutting at the dot first would throw the modifier away with the
    // encoding.
    QString modifier;
    const qsizetype at = lang.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        modifier = lang.mid(at + 1);
        lang.truncate(at);
    }
    const qsizetype dot = lang.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        lang.truncate(dot);
    QString country;
    const qsizetype underscore = lang.indexOf(QLatin1Char('_'));
    if (underscore >= 0) {
        country = lang.mid(underscore + 1);
        lang.truncate(underscore);
    }
    // For "sr_RS@latin" the candidates are sr_RS@latin, sr_RS, sr@latin and sr, most specific
    // first. For "C", "POSIX" or an empty locale the list stays empty and the plain key is used.
    QStringList candidates;
    if (!lang.isEmpty() && lang != QLatin1String("C") && lang != QLatin1String("POSIX")) {
        if (!country.isEmpty() && !modifier.isEmpty())
            candidates << lang + QLatin1Char('_') + country + QLatin1Char('@') + modifier;
        if (!country.isEmpty())
            candidates << lang + QLatin1Char('_') + country;
        if (!modifier.isEmpty())
            candidates << lang + QLatin1Char('@') + modifier;
        candidates << lang;
    }
    for (const QString &candidate : candidates) {
        auto it = keys.constFind(key + QLatin1Char('[') + candidate + QLatin1Char(']'));
        // An empty translation counts as absent, so that a less specific one or the plain key can
        // still supply the text.
        if (it != keys.constEnd() && !it->isEmpty())
            return unescaped(*it);
    }
    return unescaped(keys.value(key));
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::readEntry(
    QIODevice &file, const QString &id, const QString &locale)
{
    // A file without a Type key is rejected too, since the missing value reads as an empty string.
    // A missing Name is no reason to reject; the entry then has an empty name.
    const QHash<QString, QString> keys = readMainGroup(file);
    if (keys.value(QStringLiteral("Type")) != QLatin1String("Application")
        || keys.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return std::nullopt;
    Entry entry;
    entry.id = id;
    entry.name = localizedValue(keys, QStringLiteral("Name"), locale);
    entry.icon = unescaped(keys.value(QStringLiteral("Icon")));
    entry.startupWMClass = unescaped(keys.value(QStringLiteral("StartupWMClass")));
    // Exec has two layers of escaping: the string escapes are resolved here, and only then does
    // execWords handle quotes and the backslashes inside them. In the other order, an escaped
    // backslash would be consumed by the wrong layer.
    for (const QString &program : {execProgram(unescaped(keys.value(QStringLiteral("Exec")))),
             baseName(unescaped(keys.value(QStringLiteral("TryExec"))))}) {
        // Drops the empty name that an absent key gives, and a TryExec that names the same program
        // as Exec.
        if (!program.isEmpty() && !entry.executableNames.contains(program))
            entry.executableNames.append(program);
    }
    return entry;
}

QStringList DesktopEntryIndex::fileSignature() const
{
    // Each file gives one string of path, size and modification time, separated by newlines; an
    // empty string closes each data folder. A folder that does not exist adds just that empty
    // string, which keeps the position in the signature in step with m_dataDirs.
    QStringList signature;
    for (const QString &dataDir : m_dataDirs) {
        const QString root = QDir::cleanPath(dataDir + QStringLiteral("/applications"));
        QStringList files;
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        files.sort(); // the same order on every walk, whatever the file system's
        for (const QString &path : files) {
            const QFileInfo info(path);
            signature.append(
                QStringLiteral("%1\n%2\n%3").arg(path).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()));
        }
        signature.append(QString()); // marks the end of one data folder
    }
    return signature;
}

void DesktopEntryIndex::reload(const QStringList &signature)
{
    m_entries.clear();
    // The signature stored is the one taken before the files are read, so a file whose size or
    // time changes during the reading differs on the next walk and is read again.
    m_signature = signature;
    QSet<QString> seen;
    qsizetype folder = 0;
    QString root = QDir::cleanPath(m_dataDirs.value(0) + QStringLiteral("/applications"));
    for (const QString &line : signature) {
        if (line.isEmpty()) {
            ++folder;
            // After the last folder's end mark the index is past the list; value() then returns an
            // empty string instead of failing.
            root = QDir::cleanPath(m_dataDirs.value(folder) + QStringLiteral("/applications"));
            continue;
        }
        const QString path = line.section(QLatin1Char('\n'), 0, 0);
        // With the root /usr/share/applications, the path /usr/share/applications/kde/foo.desktop
        // is cut to kde/foo.desktop, loses the 8 characters of ".desktop" (sizeof also counts the
        // terminating zero, hence the - 1) and becomes kde-foo.
        QString id = path.mid(root.size() + 1);
        id.chop(int(sizeof(".desktop") - 1));
        id.replace(QLatin1Char('/'), QLatin1Char('-'));
        if (seen.contains(id))
            continue;
        seen.insert(id); // a hidden or broken file still shadows the same id further down
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (std::optional<Entry> entry = readEntry(file, id, m_locale))
            m_entries.append(std::move(*entry));
    }
    m_loaded = true;
}

const QList<DesktopEntryIndex::Entry> &DesktopEntryIndex::entries()
{
    // Even an unchanged index costs one walk of the folders for each call. The returned reference
    // stays valid, but a reload replaces the contents behind it.
    const QStringList signature = fileSignature();
    if (!m_loaded || signature != m_signature)
        reload(signature);
    return m_entries;
}

const DesktopEntryIndex::Entry *DesktopEntryIndex::match(
    const QString &className, const QString &instanceName, const QStringList &executableNames)
{
    const QList<Entry> &all = entries();
    // Each pass goes over all the entries before the next, weaker one starts, so an exact
    // StartupWMClass in the last folder beats a matching id in the first. Empty names must be
    // skipped: they would equal the empty startupWMClass of every entry without that key.
    for (const QString &wmClass : {className, instanceName}) {
        if (wmClass.isEmpty())
            continue;
        for (const Entry &e : all) {
            if (e.startupWMClass == wmClass)
                return &e;
        }
    }
    for (const QString &wmClass : {className, instanceName}) {
        if (wmClass.isEmpty())
            continue;
        for (const Entry &e : all) {
            if (e.id.compare(wmClass, Qt::CaseInsensitive) == 0)
                return &e;
        }
    }
    // The caller's order of names comes before the order of entries. The comparison is exact and
    // against base names, so a full path such as /usr/bin/foo matches nothing.
    for (const QString &name : executableNames) {
        for (const Entry &e : all) {
            if (e.executableNames.contains(name))
                return &e;
        }
    }
    return nullptr;
}

const DesktopEntryIndex::Entry *DesktopEntryIndex::entry(const QString &id)
{
    // Unlike the id pass in match(), this one respects case. At most one entry can fit, since
    // reload() keeps one per id.
    for (const Entry &e : entries()) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}
