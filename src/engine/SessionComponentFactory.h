#pragma once

#include "engine/AppInfo.h"
#include "engine/SessionCapturer.h"
#include "engine/SessionPlayer.h"
#include "engine/TranslatorClient.h"

#include <QString>

#include <memory>
#include <optional>

/**
 * @brief Makes the parts of a session: realtime clients, capturers and the player. GUI thread only.
 *
 * A client is dropped by the model after `disconnect()`; an implementation whose client must
 * outlive that (to finish its close) keeps it alive through the returned pointer's deleter.
 */
class SessionComponentFactory
{
public:
    virtual ~SessionComponentFactory() = default;

    /** @brief The translations-endpoint client; @p targetLanguage is a language code. */
    virtual std::shared_ptr<TranslatorClient> makeSyncClient(
        const QString &apiKey, const QString &model, const QString &targetLanguage)
        = 0;
    /** @brief The conversational-endpoint client; @p targetLanguage is the English language name. */
    virtual std::shared_ptr<TranslatorClient> makeVoiceClient(
        const QString &apiKey, const QString &model, const QString &voice, const QString &targetLanguage)
        = 0;
    virtual std::unique_ptr<SessionCapturer> makeMicCapturer() = 0;
    /** @brief Captures @p target's process tree, or without a target the whole system but this program. */
    virtual std::unique_ptr<SessionCapturer> makeAppCapturer(const std::optional<AppInfo> &target, bool sourceMuted)
        = 0;
    virtual std::shared_ptr<SessionPlayer> makePlayer() = 0;
};
