#pragma once

#include "account/SessionKeychain.h"

#include <optional>

/**
 * @brief The session item in memory, with failures on request: a set `fail…` status makes that
 * operation throw the keychain's error with it. GUI thread only; owned by the test.
 */
class MemoryKeychain final : public SessionKeychain
{
public:
    void save(const QByteArray &bytes) override;
    std::optional<QByteArray> load() override;
    void remove() override;

    std::optional<QByteArray> data;
    std::optional<qint32> failSave;
    std::optional<qint32> failLoad;
    std::optional<qint32> failRemove;
    /** @brief Saves that went through. */
    int saves = 0;
    /** @brief Removals asked for, failed ones included. */
    int removes = 0;
};
