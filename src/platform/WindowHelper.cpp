/*
 * Runs a helper program and returns its standard output, blocking the calling thread meanwhile. A
 * child that does not start gives an empty result.
 */
#include "platform/WindowHelper.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

WindowHelper::WindowHelper(QString program, std::chrono::milliseconds timeout)
    : m_program(std::move(program))
    , m_timeout(timeout)
{ }

QString WindowHelper::defaultPath()
{
    const QString name = QStringLiteral("quenlith-windows");
    // applicationDirPath() needs an application object; without one the installed path is used
    // directly.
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
    // With no input to wait for and its error output discarded, the child's standard output is all
    // that comes back.
    child.setStandardInputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QIODevice::ReadOnly);
    // The limit applies to each wait separately: with 500 ms, a call can take 500 + 500 and then
    // 1000 ms more after the kill.
    if (!child.waitForStarted(int(m_timeout.count())))
        return {};
    // waitForFinished keeps draining the pipe into the child's buffer while it waits.
    if (!child.waitForFinished(int(m_timeout.count()))) {
        // The second wait collects the killed child; what it printed before that is still
        // returned.
        child.kill();
        child.waitForFinished(1000);
    }
    return child.readAllStandardOutput();
}
