/*
 * Hands the watch to a `LogCapture` as a callback and reads lines and counts back from that
 * capture.
 */
#include "FakeDiagnosticLog.h"

#include "ConnectionLockWatch.h"

FakeDiagnosticLog::FakeDiagnosticLog(ConnectionLockWatch &watch)
    : m_capture([&watch](const QString &) { watch.forbidden("log"); })
{ }

QStringList FakeDiagnosticLog::lines() const
{
    return m_capture.lines();
}

int FakeDiagnosticLog::count(const QString &line) const
{
    return m_capture.count(line);
}
