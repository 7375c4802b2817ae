#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

/**
 * @brief The seven callbacks of a `TranslatorClient`, in the interface's order. Also the copy that
 * `connect()` takes over: the connection's thread reads that copy only.
 */
struct TranslatorCallbacks {
    using AudioCallback = std::function<void(const QByteArray &pcm16)>;
    using TextCallback = std::function<void(const QString &text)>;
    using SignalCallback = std::function<void()>;
    using TimeCallback = std::function<void(const QDateTime &at)>;

    /** @brief One chunk of translated audio: whole samples, never half of one. */
    AudioCallback onAudio;
    /** @brief A piece of the translation's transcript. */
    TextCallback onTranscriptDelta;
    /** @brief The service heard source speech. */
    SignalCallback onInputActivity;
    /** @brief The service confirmed the session configuration (each time it does). */
    SignalCallback onConnected;
    /** @brief A failure text in English, shown to the user unchanged. */
    TextCallback onError;
    /** @brief A new response segment began (only the voice-mode client reports it). */
    SignalCallback onSegmentStart;
    /**
     * @brief The service has sent nothing since @p at while audio went out: the link counts as
     * lost, and `onError` follows with the lost connection.
     */
    TimeCallback onSilent;
};

/**
 * @brief The engine's one view of a connection to the realtime translation service.
 *
 * The engine makes one client per connection, installs the callbacks, calls `connect()`, feeds it
 * captured chunks through `sendAudio()` and ends it with `disconnect()`. A client is used for one
 * connection only and never reconnects.
 *
 * Threads:
 * - The callbacks are installed on the GUI thread before `connect()`; `connect()` takes them over,
 *   so a change made afterwards has no effect on that connection.
 * - Every callback runs on the client's own thread, one at a time, in the order of the service's
 *   frames. A callback may outlive the client object: it must hold what it uses weakly.
 * - `connect()` and `disconnect()` are called on the GUI thread; `sendAudio()` on the engine's intake
 *   queue ("quenlith.realtime-input"). All three return at once without waiting for the network.
 * - Once `disconnect()` has run, no failure is reported any more; a callback that was already under
 *   way on the client's thread may still finish.
 *
 * Audio in both directions is PCM16: signed 16-bit little-endian, 24 000 Hz, mono, no header.
 */
class TranslatorClient : public TranslatorCallbacks
{
public:
    using Callbacks = TranslatorCallbacks;

    virtual ~TranslatorClient() = default;

    /** @brief Opens the connection. Reports nothing itself; a second call does nothing. */
    virtual void connect() = 0;
    /** @brief Closes the connection for good; afterwards no failure is reported. */
    virtual void disconnect() = 0;
    /** @brief Hands one PCM16 chunk to the connection. Does nothing before `connect()` or once disconnected. */
    virtual void sendAudio(const QByteArray &pcm16) = 0;

protected:
    /** @brief The seven callbacks as they are now, for `connect()` to take over. */
    [[nodiscard]] std::shared_ptr<const Callbacks> copyCallbacks() const
    {
        return std::make_shared<const Callbacks>(static_cast<const Callbacks &>(*this));
    }
};
