#pragma once

#include <QString>

class QThread;
struct _GMainContext;

/**
 * @brief One event-loop thread that the parts of a session share: the realtime connection's socket
 * and the player's playback stream run on it, so that a translated chunk is written to the sound
 * server on the thread that received it.
 *
 * Ownership: held through shared pointers by each part that runs on it. When the last holder lets
 * go, the thread's loop is told to quit (nobody waits for it) and the thread deletes itself once it
 * has finished. A holder lets go only once its own last step on the thread is over: a step posted
 * before that still runs.
 *
 * Thread affinity: every member may be called from any thread, the thread's own included; the
 * constructor waits only until the thread runs (its event dispatcher exists then).
 */
class SessionThread
{
public:
    /** @param name the thread's name (the OS keeps 15 characters). */
    explicit SessionThread(const QString &name);
    ~SessionThread();

    SessionThread(const SessionThread &) = delete;
    SessionThread &operator=(const SessionThread &) = delete;

    /** @brief The thread, for `QObject::moveToThread`. */
    [[nodiscard]] QThread *thread() const { return m_thread; }
    /** @brief Whether the caller runs on the thread. */
    [[nodiscard]] bool isCurrent() const;
    /**
     * @brief The GLib main context the thread's event loop runs (Qt's GLib event dispatcher), for
     * libraries that bring their own GLib sources; null when Qt runs another dispatcher.
     */
    [[nodiscard]] _GMainContext *glibContext() const { return m_glibContext; }

private:
    QThread *m_thread = nullptr;
    _GMainContext *m_glibContext = nullptr;
};
