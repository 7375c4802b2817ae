#include "engine/SystemSessionComponents.h"

#include "engine/AppAudioCapturer.h"
#include "engine/AudioPlayer.h"
#include "engine/MicCapturer.h"
#include "engine/RealtimeClient.h"
#include "engine/VoiceRealtimeClient.h"

namespace {
class MicSessionCapturer final : public SessionCapturer
{
public:
    explicit MicSessionCapturer(const QString &server)
        : m_capturer(server)
    { }
    void start(ChunkHandler onChunk, LevelHandler onLevel, FailureHandler onFailure) override
    {
        m_capturer.start(std::move(onChunk), std::move(onLevel), std::move(onFailure));
    }
    void stop() override { m_capturer.stop(); }
    // The microphone is never muted.
    void setSourceMuted(bool) override { }

private:
    MicCapturer m_capturer;
};

class TapSessionCapturer final : public SessionCapturer
{
public:
    TapSessionCapturer(const std::optional<AppInfo> &target, bool sourceMuted, const QString &server)
        : m_capturer(target, sourceMuted, server)
    { }
    void start(ChunkHandler onChunk, LevelHandler onLevel, FailureHandler onFailure) override
    {
        m_capturer.start(std::move(onChunk), std::move(onLevel), std::move(onFailure));
    }
    void stop() override { m_capturer.stop(); }
    void setSourceMuted(bool muted) override { m_capturer.setSourceMuted(muted); }

private:
    AppAudioCapturer m_capturer;
};

class PulseSessionPlayer final : public SessionPlayer
{
public:
    explicit PulseSessionPlayer(const QString &server)
        : m_player(server)
    { }
    void setOnLevel(LevelHandler onLevel) override { m_player.setOnLevel(std::move(onLevel)); }
    void setOnFailure(FailureHandler onFailure) override { m_player.setOnFailure(std::move(onFailure)); }
    void enqueue(const QByteArray &pcm16) override { m_player.enqueue(pcm16); }
    void flush() override { m_player.flush(); }
    void stop() override { m_player.stop(); }
    void setVolume(float volume) override { m_player.setVolume(volume); }
    [[nodiscard]] double pendingSeconds() const override { return m_player.pendingSeconds(); }

private:
    AudioPlayer m_player;
};
} // namespace

SystemSessionComponents::SystemSessionComponents(QString realtimeHost, MainScheduler &scheduler, QString soundServer)
    : m_realtimeHost(std::move(realtimeHost))
    , m_scheduler(scheduler)
    , m_soundServer(std::move(soundServer))
{ }

std::shared_ptr<TranslatorClient> SystemSessionComponents::makeSyncClient(
    const QString &apiKey, const QString &model, const QString &targetLanguage)
{
    return std::make_shared<RealtimeClient>(apiKey, model, targetLanguage, m_realtimeHost, m_scheduler);
}

std::shared_ptr<TranslatorClient> SystemSessionComponents::makeVoiceClient(
    const QString &apiKey, const QString &model, const QString &voice, const QString &targetLanguage)
{
    return std::make_shared<VoiceRealtimeClient>(apiKey, model, voice, targetLanguage, m_realtimeHost, m_scheduler);
}

std::unique_ptr<SessionCapturer> SystemSessionComponents::makeMicCapturer()
{
    return std::make_unique<MicSessionCapturer>(m_soundServer);
}

std::shared_ptr<SessionPlayer> SystemSessionComponents::makePlayer()
{
    return std::make_shared<PulseSessionPlayer>(m_soundServer);
}

std::unique_ptr<SessionCapturer> SystemSessionComponents::makeAppCapturer(
    const std::optional<AppInfo> &target, bool sourceMuted)
{
    return std::make_unique<TapSessionCapturer>(target, sourceMuted, m_soundServer);
}
