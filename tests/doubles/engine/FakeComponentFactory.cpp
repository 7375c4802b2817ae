/*
 * Each make method builds a fake, stores a handle in the matching list and returns the same
 * object. Clients and players are shared with the caller; capturers pass to the caller entirely,
 * leaving only a raw pointer here.
 */
#include "FakeComponentFactory.h"

FakeComponentFactory::FakeComponentFactory(ConnectionLockWatch &watch)
    : m_watch(watch)
{ }

std::shared_ptr<TranslatorClient> FakeComponentFactory::makeSyncClient(
    const QString &apiKey, const QString &model, const QString &targetLanguage)
{
    clients.push_back(std::make_shared<FakeTranslatorClient>(
        m_watch, TranslationMode::sync, apiKey, model, QString(), targetLanguage));
    return clients.back();
}

std::shared_ptr<TranslatorClient> FakeComponentFactory::makeVoiceClient(
    const QString &apiKey, const QString &model, const QString &voice, const QString &targetLanguage)
{
    clients.push_back(
        std::make_shared<FakeTranslatorClient>(m_watch, TranslationMode::voice, apiKey, model, voice, targetLanguage));
    return clients.back();
}

std::unique_ptr<SessionCapturer> FakeComponentFactory::makeMicCapturer()
{
    // The microphone has no target application and starts with its source unmuted.
    return keep(std::make_unique<FakeCapturer>(m_watch, true, std::nullopt, false));
}

std::unique_ptr<SessionCapturer> FakeComponentFactory::makeAppCapturer(
    const std::optional<AppInfo> &target, bool sourceMuted)
{
    return keep(std::make_unique<FakeCapturer>(m_watch, false, target, sourceMuted));
}

std::shared_ptr<SessionPlayer> FakeComponentFactory::makePlayer()
{
    players.push_back(std::make_shared<FakePlayer>(m_watch));
    return players.back();
}

std::unique_ptr<SessionCapturer> FakeComponentFactory::keep(std::unique_ptr<FakeCapturer> capturer)
{
    // Counter and handle are set while the capturer is still owned here; after the return, the
    // caller decides how long the stored pointer stays valid.
    capturer->stopCounter = &capturerStops;
    capturers.push_back(capturer.get());
    return capturer;
}
