/*
 * Runs one function's folder under "deno serve" as a child process and finds its address by
 * reading what it prints. start() polls output() until the listening line appears, the process
 * ends or the time is up. output() gathers all the text so far, which also goes into the error
 * when the start fails.
 */
#include "FunctionServer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>

FunctionServer::FunctionServer(QString name)
    : m_name(std::move(name))
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

FunctionServer::~FunctionServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // Waits again after kill(), so the process has normally ended before the QProcess member
        // is destroyed.
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool FunctionServer::start(const QProcessEnvironment &environment)
{
    const QString deno = QStringLiteral(QUENLITH_DENO);
    const QString folder = QStringLiteral(QUENLITH_FUNCTIONS_DIR "/") + m_name;
    if (!QFileInfo(deno).isExecutable()) {
        m_error = QStringLiteral("no Deno at %1 (scripts/install-deps.sh installs it)").arg(deno);
        return false;
    }
    QProcessEnvironment env = environment;
    // These replace any values of the same names from the caller.
    env.insert(QStringLiteral("DENO_DIR"), QStringLiteral(QUENLITH_DENO_DIR));
    env.insert(QStringLiteral("NO_COLOR"), QStringLiteral("1"));
    env.insert(QStringLiteral("DENO_NO_UPDATE_CHECK"), QStringLiteral("1"));
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(folder);
    // Port 0 lets the system pick a free port, so the real one is known only from the output.
    m_process.start(deno,
        {QStringLiteral("serve"), QStringLiteral("--cached-only"), QStringLiteral("--frozen"),
            QStringLiteral("--no-prompt"), QStringLiteral("--config"), QStringLiteral("deno.json"),
            QStringLiteral("--allow-net"), QStringLiteral("--allow-env"), QStringLiteral("--host"),
            QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("index.ts")});
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    // Deno says where it listens on its first line.
    static const QRegularExpression listening(QStringLiteral("Listening on (http://127\\.0\\.0\\.1:\\d+)/"));
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        const auto match = listening.match(output());
        if (match.hasMatch()) {
            m_url = QUrl(match.captured(1));
            return true;
        }
        if (m_process.state() == QProcess::NotRunning)
            break;
        m_process.waitForReadyRead(100);
    }
    m_error = QStringLiteral("deno serve did not start: ") + output();
    return false;
}

QString FunctionServer::output()
{
    // readAll() empties the process's buffer, so earlier text survives only in m_output.
    m_output += QString::fromUtf8(m_process.readAll());
    return m_output;
}
