/*
 * Routes each message by its category: the program's own go to the log file, others to the handler
 * that was installed before, or to standard error when none is recorded. Writing escapes and
 * stamps the line first, then takes the lock to append it or create the file.
 */
#include "engine/DiagnosticLog.h"

#include "platform/core/PlatformLogging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {
std::mutex &logMutex()
{
    // A function-local static is built on first use and thread-safely, so logging does not depend
    // on the order of static initialisation.
    static std::mutex mutex;
    return mutex;
}

// Set once by `install()` before other threads log, read-only afterwards.
QtMessageHandler previousHandler = nullptr;

/** Whether @p c would break the line or act on a terminal that shows the file. */
bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}
} // namespace

void DiagnosticLog::install()
{
    const QtMessageHandler previous = qInstallMessageHandler(&DiagnosticLog::handleMessage);
    // On a second install Qt returns this very handler; keeping it would make `handleMessage` call
    // itself without end.
    if (previous != &DiagnosticLog::handleMessage)
        previousHandler = previous;
}

void DiagnosticLog::handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (isProgramLogCategory(context.category)) {
        write(message);
        return;
    }
    if (previousHandler) {
        previousHandler(type, context, message);
        return;
    }
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    std::fputs(line.constData(), stderr);
}

QString DiagnosticLog::path()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value is ignored like an empty one, since the log's place would otherwise change
    // with the working directory.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/Quenlith/Quenlith.log");
}

QString DiagnosticLog::escaped(const QString &message)
{
    const bool plain
        = std::none_of(message.cbegin(), message.cend(), [](QChar c) { return isControl(c.unicode()) || c == u'\\'; });
    if (plain)
        return message;
    QString result;
    result.reserve(message.size() + 16);
    for (const QChar c : message) {
        switch (c.unicode()) {
        case u'\\':
            result += QStringLiteral("\\\\");
            break;
        case u'\n':
            result += QStringLiteral("\\n");
            break;
        case u'\r':
            result += QStringLiteral("\\r");
            break;
        case u'\t':
            result += QStringLiteral("\\t");
            break;
        case u'\0':
            result += QStringLiteral("\\0");
            break;
        default:
            if (!isControl(c.unicode()))
                result += c;
            else if (c.unicode() <= 0xff)
                result += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return result;
}

void DiagnosticLog::write(const QString &message)
{
    // The time is taken before the lock, so neighbouring lines from two threads can carry stamps
    // slightly out of order.
    const QByteArray line = QByteArray("[") + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8()
        + QByteArray("] ") + escaped(message).toUtf8() + QByteArray("\n");
    const QString file = path();

    // Held from the existence check to the commit: otherwise two threads could both find no file,
    // and the later commit would replace the earlier one's line.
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
    // QSaveFile writes to a temporary file and renames it on commit, so a failed first write
    // leaves no partial log behind.
    QSaveFile created(file);
    if (created.open(QIODevice::WriteOnly)) {
        created.write(line);
        created.commit();
    }
}
