#include "engine/DiagnosticLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <mutex>

namespace {
std::mutex &logMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

QString DiagnosticLog::path()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/Quenlith/Quenlith.log");
}

void DiagnosticLog::write(const QString &message)
{
    const QByteArray line = QByteArray("[") + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8()
        + QByteArray("] ") + message.toUtf8() + QByteArray("\n");
    const QString file = path();

    std::lock_guard lock(logMutex());
    QFile existing(file);
    if (existing.exists()) {
        // A log that exists but cannot be opened is left alone: replacing it would lose its lines.
        if (existing.open(QIODevice::WriteOnly | QIODevice::Append)) {
            existing.write(line);
            existing.close();
        }
        return;
    }
    // A first line creates the file whole; the state folder of a fresh account may not exist yet.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile created(file);
    if (created.open(QIODevice::WriteOnly)) {
        created.write(line);
        created.commit();
    }
}
