#pragma once

#include "engine/RealtimeClientBase.h"
#include "platform/core/Config.h"
#include "platform/core/QtMainScheduler.h"
#include "platform/core/SystemClock.h"

#include <QString>

struct RealtimeDialect;

/**
 * @brief The voice-mode client: the realtime service's conversational endpoint, instructed to act
 * as a simultaneous interpreter that speaks in a chosen voice.
 *
 * The service detects the ends of phrases itself and answers each one as a new response, reported
 * through `onSegmentStart`. `disconnect()` sends nothing and closes the socket with code 1000 at
 * once. Threads and ownership as in `RealtimeClientBase`; the callbacks run on the session's
 * thread when `runOn` gave one, otherwise on the thread "realtime.voice".
 */
class VoiceRealtimeClient final : public RealtimeClientBase
{
public:
    /**
     * @brief Stores the connection's data; opens nothing (GUI thread).
     * @param apiKey the client secret of this connection.
     * @param model the model in the address (the engine passes "gpt-realtime-2.1-mini").
     * @param voice the voice name ("marin" by default in the engine).
     * @param targetLanguage the output language's English name ("German"), written into the instructions.
     * @param serviceHost host and optional port of the service.
     * @param scheduler times the handshake limit and the pings.
     * @param clock tells how long the service has been silent.
     */
    VoiceRealtimeClient(QString apiKey, QString model, QString voice, QString targetLanguage,
        QString serviceHost = Config::shared().realtimeServiceHost,
        MainScheduler &scheduler = QtMainScheduler::shared(), const Clock &clock = SystemClock::shared());

    [[nodiscard]] const QString &voice() const { return m_voice; }
    [[nodiscard]] const QString &targetLanguage() const { return m_targetLanguage; }

    /** @brief The conversational endpoint's dialect; a constant of the process. */
    [[nodiscard]] static const RealtimeDialect &dialect();
    /** @brief The interpreter's instructions for @p targetLanguage. */
    [[nodiscard]] static QString instructions(const QString &targetLanguage);
    /** @brief The session configuration sent once the socket has opened. */
    [[nodiscard]] static QString configurationMessage(const QString &voice, const QString &targetLanguage);

private:
    QString m_voice;
    QString m_targetLanguage;
};
