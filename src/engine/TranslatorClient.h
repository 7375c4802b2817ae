#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

/**
 * @brief One connection to the realtime speech service.
 *
 * The owner installs the six callbacks before `connect()`. Every callback runs on the client's own
 * thread, in the order the service's frames arrived; none runs after `disconnect()` has returned
 * an error. `connect()` and `disconnect()` are called from the GUI thread; `sendAudio()` from the
 * engine's intake queue and returns at once without waiting for the network.
 */
class TranslatorClient
{
public:
    virtual ~TranslatorClient() = default;

    /** @brief A chunk of translated PCM16 (24 kHz, mono, little-endian). */
    std::function<void(const QByteArray &)> onAudio;
    /** @brief A piece of transcript text. */
    std::function<void(const QString &)> onTranscriptDelta;
    /** @brief The service heard input speech. */
    std::function<void()> onInputActivity;
    /** @brief The service confirmed the session configuration. */
    std::function<void()> onConnected;
    /** @brief A failure text; the connection is unusable afterwards. */
    std::function<void(const QString &)> onError;
    /** @brief A new response segment began. */
    std::function<void()> onSegmentStart;

    virtual void connect() = 0;
    virtual void disconnect() = 0;
    /** @brief Sends one PCM16 chunk (24 kHz, mono). Does nothing once disconnected. */
    virtual void sendAudio(const QByteArray &pcm16) = 0;
};
