#pragma once

#include <QStringList>

#include <mutex>

class ConnectionLockWatch;

/**
 * @brief The model's diagnostic log in memory: keeps each line it is given, writes no file.
 *
 * `write` from any thread, as the model logs; the rest on any thread too. Owned by the test;
 * borrows the watch, which outlives it.
 */
class FakeDiagnosticLog
{
public:
    explicit FakeDiagnosticLog(ConnectionLockWatch &watch);

    void write(const QString &line);
    /** @brief Every line so far, in the order written. */
    [[nodiscard]] QStringList lines() const;
    /** @brief How often @p line was written. */
    [[nodiscard]] int count(const QString &line) const;

private:
    ConnectionLockWatch &m_watch;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};
