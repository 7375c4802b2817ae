#pragma once

#include "engine/UsageUploader.h"

#include <optional>
#include <vector>

class ConnectionLockWatch;

/**
 * @brief Keeps every upload open until the test finishes it by its index.
 *
 * GUI thread only, as the model calls it; the test finishes uploads on the same thread. Borrows
 * the watch, which outlives it.
 */
class FakeUsageUploader final : public UsageUploader
{
public:
    struct Call {
        QList<TranslationSessionRecord> records;
        Completion completion;
    };

    explicit FakeUsageUploader(ConnectionLockWatch &watch);

    void uploadTranslationSessions(const QList<TranslationSessionRecord> &records, Completion completion) override;

    /** @brief Completes upload @p index: a success, or the readable @p failure. */
    void finish(std::size_t index, const std::optional<QString> &failure = std::nullopt);

    /** @brief Every upload in call order, finished ones included. */
    std::vector<Call> calls;

private:
    ConnectionLockWatch &m_watch;
};
