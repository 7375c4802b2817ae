/*
 * Reads a process's names and executable from its /proc entries, with file access kept apart from
 * the parsing of the text. An unreadable file yields empty bytes and so an empty name; displayName
 * then falls back to the command name, and executableNames leaves the empty one out.
 */
#include "platform/core/ProcessInfo.h"

#include <QFile>
#include <QFileInfo>

namespace {

QByteArray readProcFile(qint32 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString baseName(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString firstArgumentNameOf(qint32 pid)
{
    return ProcessInfo::firstArgumentName(readProcFile(pid, "cmdline"));
}

QString commandNameOf(qint32 pid)
{
    return ProcessInfo::commandName(readProcFile(pid, "comm"));
}

} // namespace

QString ProcessInfo::firstArgumentName(const QByteArray &cmdline)
{
    const qsizetype nul = cmdline.indexOf('\0');
    // A cmdline of "/usr/bin/python3", NUL, "app.py", NUL gives "python3"; text without a NUL is
    // taken whole.
    return baseName(QString::fromLocal8Bit(nul < 0 ? cmdline : cmdline.left(nul)));
}

QString ProcessInfo::commandName(const QByteArray &comm)
{
    return QString::fromLocal8Bit(comm).trimmed();
}

QString ProcessInfo::executablePath(qint32 pid)
{
    if (pid <= 0)
        return {};
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

QString ProcessInfo::displayName(qint32 pid)
{
    if (pid <= 0)
        return {};
    const QString argument = firstArgumentNameOf(pid);
    return argument.isEmpty() ? commandNameOf(pid) : argument;
}

QStringList ProcessInfo::executableNames(qint32 pid)
{
    QStringList names;
    if (pid <= 0)
        return names;
    // The order counts: a repeated name is skipped, so the first argument's name leads whenever
    // there is one.
    for (const QString &name : {firstArgumentNameOf(pid), baseName(executablePath(pid)), commandNameOf(pid)}) {
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}
