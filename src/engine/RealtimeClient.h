#pragma once

#include "engine/RealtimeClientBase.h"
#include "platform/core/Config.h"
#include "platform/core/QtMainScheduler.h"
#include "platform/core/SystemClock.h"

#include <QString>

#include <chrono>

struct RealtimeDialect;

/**
 * @brief The sync-mode client: the realtime service's translations endpoint.
 *
 * Configures the output language once the socket has opened, sends audio as
 * "session.input_audio_buffer.append" messages and turns the service's "session.*" events into
 * callbacks; it never reports `onSegmentStart`. Knows nothing of the engine's state.
 * `disconnect()` sends {"type":"session.close"} and closes the socket with code 1000 0.7 s later,
 * off the GUI thread; the client may be destroyed before that. Threads and ownership as in
 * `RealtimeClientBase`; the callbacks run on the session's thread when `runOn` gave one, otherwise
 * on the thread "realtime.sync".
 */
class RealtimeClient final : public RealtimeClientBase
{
public:
    /**
     * @brief Stores the connection's data; opens nothing (GUI thread).
     * @param apiKey the client secret of this connection, sent as the bearer credential.
     * @param model the model in the address (the engine passes "gpt-realtime-translate").
     * @param targetLanguage the output language's code ("ru", "en", "de", ...).
     * @param serviceHost host and optional port of the service.
     * @param scheduler times the handshake limit, the pings and the delayed close.
     * @param clock tells how long the service has been silent.
     */
    RealtimeClient(QString apiKey, QString model, QString targetLanguage,
        QString serviceHost = Config::shared().realtimeServiceHost,
        MainScheduler &scheduler = QtMainScheduler::shared(), const Clock &clock = SystemClock::shared());

    [[nodiscard]] const QString &targetLanguage() const { return m_targetLanguage; }

    /** @brief The translations endpoint's dialect; a constant of the process. */
    [[nodiscard]] static const RealtimeDialect &dialect();
    /** @brief The session configuration sent once the socket has opened. */
    [[nodiscard]] static QString configurationMessage(const QString &targetLanguage);

    /** @brief Time from `disconnect()` to the closing of the socket. */
    static constexpr std::chrono::milliseconds closeDelay {700};

private:
    QString m_targetLanguage;
};
