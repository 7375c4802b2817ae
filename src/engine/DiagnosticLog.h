#pragma once

#include <QString>

/**
 * @brief The diagnostic log: one line per event, appended to
 * $XDG_STATE_HOME/Quenlith/Quenlith.log (default ~/.local/state/Quenlith/Quenlith.log).
 *
 * `AppState::logToFile` is the engine's entry point; this is its writer. Callable from any thread:
 * one process-wide lock around each whole append makes every line one complete append, in the
 * order the lock was taken. Every failure is ignored and loses only that line. No levels, no
 * buffering, no rotation.
 */
class DiagnosticLog
{
public:
    /** @brief Appends "[" + UTC time to the second + "] " + @p message + "\n". */
    static void write(const QString &message);

    /** @brief The log file's path for the current environment. */
    [[nodiscard]] static QString path();
};
