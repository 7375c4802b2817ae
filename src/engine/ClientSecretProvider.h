#pragma once

#include "platform/records/TranslationMode.h"

#include <QString>

#include <functional>
#include <optional>

/** @brief The answer to one client-secret request: the secret, or the failure's description. */
struct ClientSecretOutcome {
    std::optional<QString> secret;
    /** @brief Readable English text, set when there is no secret. */
    QString failure;
};

/**
 * @brief Where the engine gets the client secret that authorises one realtime connection.
 *
 * GUI thread only. The completion runs exactly once, on the GUI thread, after the call has
 * returned. Implementations never log or show the secret.
 */
class ClientSecretProvider
{
public:
    using Completion = std::function<void(const ClientSecretOutcome &)>;

    virtual ~ClientSecretProvider() = default;

    /** @param targetLanguageCode the language code ("de"), @param voice the voice-mode voice. */
    virtual void requestClientSecret(
        TranslationMode mode, const QString &targetLanguageCode, const QString &voice, Completion completion)
        = 0;
};
