/*
 * Keeps the module index that pactl prints on loading, so the destructor unloads exactly that
 * module.
 */
#include "TestTone.h"

#include <QProcess>
#include <QStringList>

TestTone::TestTone(int frequency)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
        {QStringLiteral("load-module"), QStringLiteral("module-sine"), QStringLiteral("sink=microphone"),
            QStringLiteral("frequency=%1").arg(frequency)});
    // Blocks for up to 5 s; a failed start, timeout or non-zero exit leaves m_module empty, so
    // nothing is unloaded later.
    if (pactl.waitForFinished(5000) && pactl.exitCode() == 0)
        m_module = QString::fromUtf8(pactl.readAllStandardOutput().trimmed());
}

TestTone::~TestTone()
{
    if (!m_module.isEmpty())
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), m_module});
}
