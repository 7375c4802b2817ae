/*
 * Stores each batch with its completion; `finish` runs that completion, where an empty `failure`
 * means success.
 */
#include "FakeUsageUploader.h"

#include "ConnectionLockWatch.h"

FakeUsageUploader::FakeUsageUploader(ConnectionLockWatch &watch)
    : m_watch(watch)
{ }

void FakeUsageUploader::uploadTranslationSessions(const QList<TranslationSessionRecord> &records, Completion completion)
{
    m_watch.forbidden("uploadTranslationSessions");
    calls.push_back({records, std::move(completion)});
}

void FakeUsageUploader::finish(std::size_t index, const std::optional<QString> &failure)
{
    // `at` throws when no such upload was made.
    calls.at(index).completion(failure);
}
