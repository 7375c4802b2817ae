#include "engine/SystemSessionComponents.h"

#include "engine/AppAudioCapturer.h"
#include "engine/AudioPlayer.h"
#include "engine/MicCapturer.h"
#include "engine/RealtimeClient.h"
#include "engine/VoiceRealtimeClient.h"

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
    return std::make_unique<MicCapturer>(m_soundServer);
}

std::shared_ptr<SessionPlayer> SystemSessionComponents::makePlayer()
{
    return std::make_shared<AudioPlayer>(m_soundServer);
}

std::unique_ptr<SessionCapturer> SystemSessionComponents::makeAppCapturer(
    const std::optional<AppInfo> &target, bool sourceMuted)
{
    return std::make_unique<AppAudioCapturer>(target, sourceMuted, m_soundServer);
}
