#pragma once

#include "platform/records/TranslationSessionRecord.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

/**
 * @brief Sends the local session history to the account's usage table, which keeps each record once.
 *
 * GUI thread only. The completion runs exactly once, on the GUI thread, after the call has returned,
 * with the failure's readable description or none on success. With nobody signed in, or an empty
 * list, nothing is sent and the call succeeds.
 */
class UsageUploader
{
public:
    using Completion = std::function<void(const std::optional<QString> &failure)>;

    virtual ~UsageUploader() = default;

    virtual void uploadTranslationSessions(const QList<TranslationSessionRecord> &records, Completion completion) = 0;
};
