#pragma once

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <mutex>

/**
 * @brief The window helper's side of the tab lister: answers listings by the browser's pid and
 * records every run as its arguments joined by spaces.
 *
 * Any thread: the tab lister runs it on the pool while the test sets answers. Owned by the test,
 * which keeps it until the lister's jobs have finished.
 */
class FakeWindowHelper
{
public:
    /** @brief What the helper prints for @p arguments: the answer set for the pid among them. */
    QByteArray run(const QStringList &arguments);
    /** @brief Sets what a listing of @p pid's windows prints. */
    void answer(qint32 pid, const QByteArray &output);
    [[nodiscard]] QStringList runs() const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, QByteArray> m_answers;
    QStringList m_runs;
};
