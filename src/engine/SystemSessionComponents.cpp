/*
 * Builds the parts of a session and brings its player and client together on one thread. The link
 * between them is m_sessionThread: makePlayer() sets it and both client makers read it, so the
 * player has to be made before the client.
 */
#include "engine/SystemSessionComponents.h"

#include "engine/AppAudioCapturer.h"
#include "engine/AudioPlayer.h"
#include "engine/MicCapturer.h"
#include "engine/RealtimeClient.h"
#include "engine/SessionThread.h"
#include "engine/VoiceRealtimeClient.h"

SystemSessionComponents::SystemSessionComponents(QString realtimeHost, MainScheduler &scheduler, QString soundServer)
    : m_realtimeHost(std::move(realtimeHost))
    , m_scheduler(scheduler)
    , m_soundServer(std::move(soundServer))
{ }

std::shared_ptr<TranslatorClient> SystemSessionComponents::makeSyncClient(
    const QString &apiKey, const QString &model, const QString &targetLanguage)
{
    auto client = std::make_shared<RealtimeClient>(apiKey, model, targetLanguage, m_realtimeHost, m_scheduler);
    // lock() gives nothing when no player was made yet or its thread is already gone; runOn() is
    // then left out. The thread is set before the client is returned, and so before
    // TranslationSession calls connect().
    if (auto thread = m_sessionThread.lock())
        client->runOn(std::move(thread));
    return client;
}

std::shared_ptr<TranslatorClient> SystemSessionComponents::makeVoiceClient(
    const QString &apiKey, const QString &model, const QString &voice, const QString &targetLanguage)
{
    auto client
        = std::make_shared<VoiceRealtimeClient>(apiKey, model, voice, targetLanguage, m_realtimeHost, m_scheduler);
    if (auto thread = m_sessionThread.lock())
        client->runOn(std::move(thread));
    return client;
}

std::unique_ptr<SessionCapturer> SystemSessionComponents::makeMicCapturer()
{
    return std::make_unique<MicCapturer>(m_soundServer);
}

std::shared_ptr<SessionPlayer> SystemSessionComponents::makePlayer()
{
    // A session makes its player first and its client once the secret has come: the client's
    // connection runs on the player's thread, so that a translated chunk is played where it arrives.
    auto thread = std::make_shared<SessionThread>(QStringLiteral("quenlith.session"));
    // Remembered before the move below empties the local pointer. A later player replaces it, so
    // new clients join the newest player's thread.
    m_sessionThread = thread;
    return std::make_shared<AudioPlayer>(m_soundServer, std::move(thread));
}

std::unique_ptr<SessionCapturer> SystemSessionComponents::makeAppCapturer(
    const std::optional<AppInfo> &target, bool sourceMuted)
{
    // TranslationSession passes an empty target for system audio. The capturers are not given the
    // session's thread.
    return std::make_unique<AppAudioCapturer>(target, sourceMuted, m_soundServer);
}
