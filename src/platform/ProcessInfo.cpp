/*
 * Reads a process's names and executable path from /proc. The helpers return empty text for
 * whatever cannot be read, so the public methods handle a vanished process and a forbidden one
 * alike, by falling back or leaving the name out.
 */
#include "platform/ProcessInfo.h"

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

QString firstArgumentName(qint32 pid)
{
    // The kernel separates arguments with NUL bytes: "/usr/bin/python3", NUL, "app.py" gives
    // "python3". Kernel threads have an empty command line and so give an empty name.
    const QByteArray cmdline = readProcFile(pid, "cmdline");
    const qsizetype nul = cmdline.indexOf('\0');
    return baseName(QString::fromLocal8Bit(nul < 0 ? cmdline : cmdline.left(nul)));
}

QString commandName(qint32 pid)
{
    // The kernel ends this file with a newline, which would otherwise become part of the name.
    return QString::fromLocal8Bit(readProcFile(pid, "comm")).trimmed();
}

} // namespace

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
    const QString argument = firstArgumentName(pid);
    return argument.isEmpty() ? commandName(pid) : argument;
}

QStringList ProcessInfo::executableNames(qint32 pid)
{
    QStringList names;
    if (pid <= 0)
        return names;
    // The first occurrence keeps its place. A first argument "python3", an executable "python3.11"
    // and a command name "python3" give two entries, "python3" and "python3.11".
    for (const QString &name : {firstArgumentName(pid), baseName(executablePath(pid)), commandName(pid)}) {
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}
