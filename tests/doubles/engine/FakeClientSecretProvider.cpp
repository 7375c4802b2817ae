/*
 * Parks each completion in `requests` and later runs it with either a secret or an error text.
 */
#include "FakeClientSecretProvider.h"

#include "ConnectionLockWatch.h"

FakeClientSecretProvider::FakeClientSecretProvider(ConnectionLockWatch &watch)
    : m_watch(watch)
{ }

void FakeClientSecretProvider::requestClientSecret(
    TranslationMode mode, const QString &code, const QString &voice, Completion completion)
{
    m_watch.forbidden("realtimeClientSecret");
    requests.push_back({mode, code, voice, std::move(completion)});
}

void FakeClientSecretProvider::succeed(std::size_t index, const QString &secret)
{
    // `at` throws for an index with no request. The flag is set first, so code run by the
    // completion already sees the request as answered.
    auto &request = requests.at(index);
    request.answered = true;
    request.completion(ClientSecretOutcome {secret, {}});
}

void FakeClientSecretProvider::failWith(std::size_t index, const QString &text)
{
    auto &request = requests.at(index);
    request.answered = true;
    request.completion(ClientSecretOutcome {std::nullopt, text});
}
