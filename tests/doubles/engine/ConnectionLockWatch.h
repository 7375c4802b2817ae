#pragma once

#include <QStringList>

#include <atomic>
#include <mutex>

class AppState;

/**
 * @brief Notes every call that a model's double receives on the wrong side of the model's
 * connection lock: the lock rules forbid most outside calls while it is held, and require it for
 * a client's `sendAudio`.
 *
 * The test owns it and points it at its model with `watch`, once the model exists and again before
 * the model goes; until then nothing is noted. `forbidden` and `required` may be called from any
 * thread; `watch` and `violations` on the test's thread.
 */
class ConnectionLockWatch
{
public:
    /** @brief Watches @p model's lock from now on (none: stops watching). Not owned. */
    void watch(const AppState *model);

    /** @brief Notes @p call when it runs under the connection lock. */
    void forbidden(const char *call);
    /** @brief Notes @p call when it runs without the connection lock. */
    void required(const char *call);

    /** @brief Each call noted so far: "<call> under the connection lock" or "<call> without ...". */
    [[nodiscard]] QStringList violations() const;

private:
    void note(const char *call, const char *where);

    std::atomic<const AppState *> m_model = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_violations;
};
