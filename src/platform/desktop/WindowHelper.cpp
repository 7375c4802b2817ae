/*
 * Finds the helper executable, runs it and collects its standard output until it ends, the time is
 * up or the size limit is passed. A failed start and an oversized answer both give an empty
 * result, while a helper stopped by the timeout gives what it had printed so far.
 */
#include "platform/desktop/WindowHelper.h"

#include "platform/core/PlatformLogging.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>

WindowHelper::WindowHelper(QString program, std::chrono::milliseconds timeout)
    : m_program(std::move(program))
    , m_timeout(timeout)
{ }

QString WindowHelper::defaultPath()
{
    const QString name = QStringLiteral("quenlith-windows");
    // applicationDirPath() needs an application object; without one only the installed path is
    // left.
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    return QStringLiteral(QUENLITH_LIBEXECDIR "/") + name;
}

QByteArray WindowHelper::run(const QStringList &arguments) const
{
    QProcess child;
    child.setProgram(m_program);
    child.setArguments(arguments);
    child.setStandardInputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QIODevice::ReadOnly);
    if (!child.waitForStarted(int(m_timeout.count())))
        return {};
    // Read while it runs, so that an endless answer is cut off at the limit instead of filling memory.
    const QDeadlineTimer deadline(m_timeout);
    QByteArray output;
    while (true) {
        // waitForReadyRead returns false both when the child ends and when the deadline passes.
        // The read below still runs that last time, so the final bytes are not lost.
        const bool running = child.state() != QProcess::NotRunning
            && child.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 0)));
        output += child.readAllStandardOutput();
        if (output.size() > maxOutputBytes) {
            qCWarning(lcPlatform, "the window helper printed more than %lld bytes; its answer is dropped",
                qint64(maxOutputBytes));
            output.clear();
            break;
        }
        if (!running)
            break;
    }
    if (child.state() != QProcess::NotRunning) {
        // The wait collects the killed child, but holds the caller for one second at most.
        child.kill();
        child.waitForFinished(1000);
    }
    return output;
}
