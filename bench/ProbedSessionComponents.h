#pragma once

#include "LatencyRecorder.h"

#include "engine/SessionComponentFactory.h"

/**
 * @brief The engine's own session parts with the latency marks around them: every chunk that
 * leaves the microphone's chunker is marked and numbered (its first 8 bytes then carry the number,
 * `LatencyRecorder::stamp`), marked again when the engine hands it to the realtime client, and every
 * translated chunk is marked as it reaches the player.
 *
 * Nothing else changes: the capturer, the clients and the player are the ones @p inner makes, and
 * the marks are taken inside the engine's own callbacks, on the threads the engine calls them on.
 * Application capture is not probed. GUI thread only, like every factory.
 */
class ProbedSessionComponents final : public SessionComponentFactory
{
public:
    ProbedSessionComponents(SessionComponentFactory &inner, LatencyRecorder &recorder);

    std::shared_ptr<TranslatorClient> makeSyncClient(
        const QString &apiKey, const QString &model, const QString &targetLanguage) override;
    std::shared_ptr<TranslatorClient> makeVoiceClient(
        const QString &apiKey, const QString &model, const QString &voice, const QString &targetLanguage) override;
    std::unique_ptr<SessionCapturer> makeMicCapturer() override;
    std::unique_ptr<SessionCapturer> makeAppCapturer(const std::optional<AppInfo> &target, bool sourceMuted) override;
    std::shared_ptr<SessionPlayer> makePlayer() override;

private:
    SessionComponentFactory &m_inner;
    LatencyRecorder &m_recorder;
};
