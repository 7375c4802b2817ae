/*
 * Reads a process's status and smaps_rollup whole and picks single lines out by key; an unreadable
 * file becomes empty text, which ends as -1 in its fields.
 */
#include "ProcessMemory.h"

#include <QFile>
#include <QList>
#include <QString>

namespace {

QByteArray readProcFile(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    // /proc files report a size of 0: read them whole rather than by their size.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

qint64 kibibytesOf(const QByteArray &text, const QByteArray &key)
{
    for (const QByteArray &line : text.split('\n')) {
        // The colon must follow the key directly, so "Pss" skips "Pss_Anon: 8 kB"; the size test
        // keeps that index inside the line.
        if (!line.startsWith(key) || line.size() <= key.size() || line[key.size()] != ':')
            continue;
        QByteArray value = line.mid(key.size() + 1).trimmed();
        if (value.endsWith(" kB"))
            value.chop(3);
        bool ok = false;
        const qint64 kib = value.trimmed().toLongLong(&ok);
        return ok ? kib : -1;
    }
    return -1;
}

ProcessMemory processMemory(qint64 pid)
{
    // One read serves both resident figures, so they come from the same text.
    const QByteArray status = readProcFile(pid, "status");
    ProcessMemory memory;
    memory.residentKiB = kibibytesOf(status, "VmRSS");
    memory.peakResidentKiB = kibibytesOf(status, "VmHWM");
    memory.proportionalKiB = kibibytesOf(readProcFile(pid, "smaps_rollup"), "Pss");
    return memory;
}
