/*
 * Adapts the account manager's coroutines to the engine's completion callbacks. Each request
 * starts a coroutine that awaits the manager, turns a thrown exception into text and hands the
 * outcome to the completion.
 */
#include "app/AccountEngineServices.h"

#include "account/SupabaseAuthError.h"
#include "account/SupabaseAuthManager.h"

#include <QCoroTask>

namespace {
/** The readable text of whatever the account manager threw; never a token or a secret. */
QString describe(const std::exception_ptr &failure)
{
    return SupabaseAuthError::describe(failure, QStringLiteral("unknown failure"));
}

// Each runs detached: the coroutine frame lives until the manager's task has ended.
QCoro::Task<> requestSecret(SupabaseAuthManager &account, TranslationMode mode, QString code, QString voice,
    ClientSecretProvider::Completion completion)
{
    // Kept here and reported after the try block, so that an exception from the completion itself
    // is not caught and answered with a second completion call.
    std::exception_ptr failure;
    QString secret;
    try {
        // The coroutine frame holds its own copies of the strings, so they outlast the caller's
        // while the task is suspended.
        secret = co_await account.realtimeClientSecret(mode, code, voice);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        completion(ClientSecretOutcome {std::nullopt, describe(failure)});
    else
        completion(ClientSecretOutcome {secret, {}});
}

QCoro::Task<> upload(
    SupabaseAuthManager &account, QList<TranslationSessionRecord> records, UsageUploader::Completion completion)
{
    std::exception_ptr failure;
    try {
        co_await account.uploadTranslationSessions(std::move(records));
    } catch (...) {
        failure = std::current_exception();
    }
    // No value means the upload succeeded; a text describes the failure.
    completion(failure ? std::optional(describe(failure)) : std::nullopt);
}
} // namespace

AccountEngineServices::AccountEngineServices(SupabaseAuthManager &account)
    : m_account(account)
{ }

void AccountEngineServices::requestClientSecret(TranslationMode mode, const QString &targetLanguageCode,
    const QString &voice, ClientSecretProvider::Completion completion)
{
    // The completion can run before this returns, if the manager's task finishes without
    // suspending.
    requestSecret(m_account, mode, targetLanguageCode, voice, std::move(completion));
}

void AccountEngineServices::uploadTranslationSessions(
    const QList<TranslationSessionRecord> &records, UsageUploader::Completion completion)
{
    upload(m_account, records, std::move(completion));
}
