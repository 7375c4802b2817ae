/*
 * Looks up answers by the pid's text and logs each run, all under one mutex.
 */
#include "FakeWindowHelper.h"

QByteArray FakeWindowHelper::run(const QStringList &arguments)
{
    std::lock_guard lock(m_mutex);
    m_runs << arguments.join(QLatin1Char(' '));
    // The pid is the second argument; without a matching answer the result is empty.
    return m_answers.value(arguments.value(1));
}

void FakeWindowHelper::answer(qint32 pid, const QByteArray &output)
{
    std::lock_guard lock(m_mutex);
    m_answers[QString::number(pid)] = output;
}

QStringList FakeWindowHelper::runs() const
{
    std::lock_guard lock(m_mutex);
    return m_runs;
}
