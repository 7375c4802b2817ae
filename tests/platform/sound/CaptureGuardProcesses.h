#pragma once

// Finding a capture guard among the machine's processes: once its owner is gone it is nobody's
// child, so it is found by its arguments.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace CaptureGuardProcesses {

/** The process id of the guard of @p owner, 0 when none runs. */
inline qint64 guardOf(qint64 owner)
{
    const QByteArray wanted = QByteArray("--owner\0", 8) + QByteArray::number(owner) + '\0';
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(wanted))
            return pid;
    }
    return 0;
}

} // namespace CaptureGuardProcesses
