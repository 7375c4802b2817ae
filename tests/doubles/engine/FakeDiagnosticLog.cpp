#include "FakeDiagnosticLog.h"

#include "ConnectionLockWatch.h"

FakeDiagnosticLog::FakeDiagnosticLog(ConnectionLockWatch &watch)
    : m_watch(watch)
{ }

void FakeDiagnosticLog::write(const QString &line)
{
    m_watch.forbidden("log");
    std::lock_guard lock(m_mutex);
    m_lines << line;
}

QStringList FakeDiagnosticLog::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

int FakeDiagnosticLog::count(const QString &line) const
{
    return int(lines().count(line));
}
