#pragma once

#include "engine/ClientSecretProvider.h"
#include "engine/UsageUploader.h"

class SupabaseAuthManager;

/**
 * @brief The engine's view of the account: client secrets and the usage upload through the account
 * manager's main-thread tasks. GUI thread only; completions run there.
 */
class AccountEngineServices final : public ClientSecretProvider, public UsageUploader
{
public:
    /** @param account not owned; outlives this object and every request it starts. */
    explicit AccountEngineServices(SupabaseAuthManager &account);

    void requestClientSecret(TranslationMode mode, const QString &targetLanguageCode, const QString &voice,
        ClientSecretProvider::Completion completion) override;
    void uploadTranslationSessions(
        const QList<TranslationSessionRecord> &records, UsageUploader::Completion completion) override;

private:
    SupabaseAuthManager &m_account;
};
