#pragma once

#include "engine/SessionComponentFactory.h"

#include "FakeCapturer.h"
#include "FakePlayer.h"
#include "FakeTranslatorClient.h"

#include <memory>
#include <vector>

class ConnectionLockWatch;

/**
 * @brief Makes the session's parts as fakes and keeps a handle on each, newest last, so that the
 * test can drive them.
 *
 * GUI thread only. Owned by the test; borrows the watch, which outlives it and every part it makes.
 */
class FakeComponentFactory final : public SessionComponentFactory
{
public:
    explicit FakeComponentFactory(ConnectionLockWatch &watch);

    std::shared_ptr<TranslatorClient> makeSyncClient(
        const QString &apiKey, const QString &model, const QString &targetLanguage) override;
    std::shared_ptr<TranslatorClient> makeVoiceClient(
        const QString &apiKey, const QString &model, const QString &voice, const QString &targetLanguage) override;
    std::unique_ptr<SessionCapturer> makeMicCapturer() override;
    std::unique_ptr<SessionCapturer> makeAppCapturer(const std::optional<AppInfo> &target, bool sourceMuted) override;
    std::shared_ptr<SessionPlayer> makePlayer() override;

    std::vector<std::shared_ptr<FakeTranslatorClient>> clients;
    /** @brief Owned by the model; valid only while the model keeps them (until its stop). */
    std::vector<FakeCapturer *> capturers;
    std::vector<std::shared_ptr<FakePlayer>> players;
    /** @brief Stops of every capturer made, counted even after the model has dropped them. */
    int capturerStops = 0;

private:
    std::unique_ptr<SessionCapturer> keep(std::unique_ptr<FakeCapturer> capturer);

    ConnectionLockWatch &m_watch;
};
