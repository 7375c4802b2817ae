#pragma once

#include "engine/SessionComponentFactory.h"

#include <QString>

#include <memory>

class MainScheduler;
class SessionThread;

/**
 * @brief The program's session parts: the realtime clients against the configured service, the
 * sound server's microphone and application capture, and its player. GUI thread only.
 *
 * Each player gets a thread of the session's, "quenlith.session", where its stream runs; the next
 * client made while that player lives runs its connection there too. The player and the client
 * hold the thread; the factory only remembers it.
 */
class SystemSessionComponents final : public SessionComponentFactory
{
public:
    /**
     * @param realtimeHost host and optional port of the realtime service
     * @param scheduler the GUI thread's main queue, which the clients time their handshakes with
     * @param soundServer the sound server to use; empty means the user's default server
     */
    SystemSessionComponents(QString realtimeHost, MainScheduler &scheduler, QString soundServer = {});

    std::shared_ptr<TranslatorClient> makeSyncClient(
        const QString &apiKey, const QString &model, const QString &targetLanguage) override;
    std::shared_ptr<TranslatorClient> makeVoiceClient(
        const QString &apiKey, const QString &model, const QString &voice, const QString &targetLanguage) override;
    std::unique_ptr<SessionCapturer> makeMicCapturer() override;
    std::unique_ptr<SessionCapturer> makeAppCapturer(const std::optional<AppInfo> &target, bool sourceMuted) override;
    std::shared_ptr<SessionPlayer> makePlayer() override;

private:
    QString m_realtimeHost;
    MainScheduler &m_scheduler;
    QString m_soundServer;
    std::weak_ptr<SessionThread> m_sessionThread;
};
