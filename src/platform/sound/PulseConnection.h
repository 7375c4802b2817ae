#pragma once

#include <QString>

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/**
 * @brief One connection to the sound server: a libpulse threaded main loop with its own thread and
 * one context on it.
 *
 * Thread affinity: the owner creates and destroys it on any thread except the loop's own. Every
 * libpulse call on the context or its streams is made with the loop locked (`Locker`); libpulse
 * callbacks arrive on the loop thread with the lock already held. The blocking helpers below
 * (`connectAndWait`, `await` and the introspection calls) must be called with the lock held from a
 * thread other than the loop's: they release the lock while they wait.
 */
class PulseConnection
{
public:
    /** @brief Holds the loop's lock for its scope. */
    class Locker
    {
    public:
        explicit Locker(PulseConnection &connection);
        ~Locker();
        Locker(const Locker &) = delete;
        Locker &operator=(const Locker &) = delete;

    private:
        PulseConnection &m_connection;
    };

    struct ServerInfo {
        /** @brief "pulseaudio", or "PulseAudio (on PipeWire x.y.z)" under pipewire-pulse. */
        QString serverName;
        QString defaultSinkName;
        QString defaultSourceName;
        pa_sample_spec sampleSpec {};
    };

    struct SinkInfo {
        uint32_t index = PA_INVALID_INDEX;
        QString name;
        QString monitorSourceName;
        pa_sample_spec sampleSpec {};
    };

    struct SinkInputInfo {
        uint32_t index = PA_INVALID_INDEX;
        uint32_t sink = PA_INVALID_INDEX;
        uint32_t client = PA_INVALID_INDEX;
        /** @brief "application.process.id" of the stream, 0 when it has none. */
        qint64 pid = 0;
        QString name;
    };

    struct ClientInfo {
        uint32_t index = PA_INVALID_INDEX;
        /** @brief "application.process.id" of the client, 0 when it has none. */
        qint64 pid = 0;
        /** @brief "pipewire.sec.pid" of the client (PipeWire only), 0 when it has none. */
        qint64 securityPid = 0;
    };

    struct ModuleInfo {
        uint32_t index = PA_INVALID_INDEX;
        QString name;
        QString argument;
    };

    /**
     * @param clientName the application name the server shows for this connection.
     * @param threadName the loop thread's name (the OS keeps 15 characters).
     */
    PulseConnection(const QString &clientName, const std::string &threadName);
    ~PulseConnection();

    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    [[nodiscard]] pa_threaded_mainloop *loop() const { return m_loop; }
    [[nodiscard]] pa_mainloop_api *api() const;
    /** @brief The context; null before the first connect and after `disconnect`. */
    [[nodiscard]] pa_context *context() const { return m_context; }
    [[nodiscard]] bool isReady() const;

    /**
     * @brief Starts connecting without waiting; @p onStateChange runs on the loop thread at every
     * context state change. Call with the lock held. @p server empty means the default server.
     * Returns 0 or a libpulse error code when the attempt could not even begin.
     */
    int connectAsync(const QString &server, std::function<void(pa_context_state_t)> onStateChange);

    /**
     * @brief Connects and waits until the context is ready or has failed, at most @p timeout.
     * Returns 0 or a libpulse error code (PA_ERR_TIMEOUT when the time ran out).
     */
    int connectAndWait(const QString &server, std::chrono::milliseconds timeout);

    /**
     * @brief Replaces the handler of the context's state changes from now on (null for none), as
     * after `connectAndWait`, which leaves none: an owner that must hear of the server's loss
     * (FAILED or TERMINATED) installs one. Call with the lock held.
     */
    void setOnStateChange(std::function<void(pa_context_state_t)> onStateChange);

    /** @brief Disconnects and drops the context. Call with the lock held. */
    void disconnect();

    /** @brief The context's last error code, or PA_ERR_CONNECTIONTERMINATED without a context. */
    [[nodiscard]] int lastError() const;
    /** @brief The server's text for a libpulse error code. */
    [[nodiscard]] static QString errorText(int code);

    /** @brief Wakes a thread blocked in `await` or `waitUntil`. Loop thread, lock held. */
    void signal();
    /** @brief Waits until @p done returns true; the lock is released while waiting. */
    void waitUntil(const std::function<bool()> &done);
    /**
     * @brief Waits until @p done returns true or @p timeout has passed, the lock released while
     * waiting; returns whether @p done holds. A @p done that never holds makes it a pause.
     */
    bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout);

    /**
     * @brief Waits for an operation to finish and unrefs it. Returns false when @p operation is
     * null or was cancelled (the context went away).
     */
    bool await(pa_operation *operation);

    // Introspection: blocking, lock held, from a thread other than the loop's.
    [[nodiscard]] std::optional<ServerInfo> serverInfo();
    [[nodiscard]] std::vector<SinkInfo> sinks();
    [[nodiscard]] std::vector<SinkInputInfo> sinkInputs();
    [[nodiscard]] std::optional<ClientInfo> clientInfo(uint32_t index);
    [[nodiscard]] std::vector<ClientInfo> clients();
    [[nodiscard]] std::vector<ModuleInfo> modules();
    /** @brief Loads a module; returns its index or PA_INVALID_INDEX. */
    [[nodiscard]] uint32_t loadModule(const QString &name, const QString &argument);
    bool unloadModule(uint32_t index);
    bool moveSinkInput(uint32_t sinkInput, const QString &sinkName);

    /** @brief Reads a decimal process id property; 0 when absent or malformed. */
    [[nodiscard]] static qint64 pidProperty(const pa_proplist *properties, const char *key);

private:
    static void contextStateCallback(pa_context *context, void *userdata);

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    QString m_clientName;
    std::function<void(pa_context_state_t)> m_onStateChange;
};
