#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

#include <sys/types.h>

/**
 * @brief The program's side of the capture guard: a small helper process (quenlith-capture-guard)
 * that restores the streams a muted capture moved to its private sink when this program dies
 * without restoring them itself (SIGKILL, a crash, the out-of-memory killer).
 *
 * The guard reads what to restore from a socket whose other end only this program holds (close on
 * exec, so no other child keeps it open); when that end closes without a release, the program is
 * gone, and the guard moves the recorded streams back to their sinks, unloads the private sink
 * and exits.
 *
 * Thread affinity: one thread at a time (the capturer's queue). Owns the helper process: the
 * destructor releases it and reaps it.
 */
class CaptureGuard
{
public:
    /**
     * @param program the helper executable; empty means `defaultPath()`.
     * @param server the sound server the guard connects to; empty means the default one.
     */
    explicit CaptureGuard(QString program = {}, QString server = {});
    ~CaptureGuard();

    CaptureGuard(const CaptureGuard &) = delete;
    CaptureGuard &operator=(const CaptureGuard &) = delete;

    /** @brief Starts the helper unless it runs already; false when it cannot be started. */
    bool start();

    /** @brief Tells the guard where @p sinkInput goes back to: a sink name or "@DEFAULT_SINK@". */
    void recordMove(uint32_t sinkInput, const QString &returnSink);

    /** @brief Tells the guard that every stream is back and the private sink is gone. */
    void recordRestored();

    /** @brief Ends the guard without it touching anything, and waits briefly for its exit. */
    void release();

    [[nodiscard]] bool isRunning() const { return m_socket >= 0; }
    /** @brief The helper's process id, or -1. */
    [[nodiscard]] pid_t processId() const { return m_pid; }

    /** @brief The helper beside the running program, else the installed one. */
    [[nodiscard]] static QString defaultPath();

    /**
     * @brief Runs the helper once, detached, to restore the sinks of earlier runs that died (the
     * sweep at program start). Returns at once; false when it cannot be started.
     */
    static bool sweepDetached(const QString &program = {}, const QString &server = {});

private:
    void send(const QByteArray &line);

    QString m_program;
    QString m_server;
    int m_socket = -1;
    pid_t m_pid = -1;
};
