#pragma once

#include "LogCapture.h"

#include <QStringList>

class ConnectionLockWatch;

/**
 * @brief The diagnostic log in memory: keeps each line the program logs while it lives, writes no
 * file, and notes a line logged under the connection lock as a violation of the watch.
 *
 * Lines come from any thread, as the model logs; the rest on any thread too. Owned by the test,
 * made and destroyed on one thread while nothing logs; borrows the watch, which outlives it.
 */
class FakeDiagnosticLog
{
public:
    explicit FakeDiagnosticLog(ConnectionLockWatch &watch);

    /** @brief Every line so far, in the order logged. */
    [[nodiscard]] QStringList lines() const;
    /** @brief How often @p line was logged. */
    [[nodiscard]] int count(const QString &line) const;

private:
    LogCapture m_capture;
};
