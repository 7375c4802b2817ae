/*
 * Keeps the session bytes in an optional that tests can read and set directly, and throws the real
 * keychain's error from an operation whose failure code is set.
 */
#pragma once

#include "account/AuthKeychain.h"
#include "account/SessionKeychain.h"

#include <optional>

/** @brief The session item in memory, with failures on request. GUI thread only. */
class MemoryKeychain final : public SessionKeychain
{
public:
    std::optional<QByteArray> data;
    std::optional<qint32> failSave;
    std::optional<qint32> failLoad;
    std::optional<qint32> failRemove;
    int saves = 0;
    int removes = 0;

    void save(const QByteArray &bytes) override
    {
        /* A failing save is not counted and leaves the earlier data. */
        if (failSave)
            throw AuthKeychain::KeychainError(*failSave);
        ++saves;
        data = bytes;
    }
    std::optional<QByteArray> load() override
    {
        if (failLoad)
            throw AuthKeychain::KeychainError(*failLoad);
        return data;
    }
    void remove() override
    {
        /* Counted before the failure check, unlike a save, so failed attempts count too. */
        ++removes;
        if (failRemove)
            throw AuthKeychain::KeychainError(*failRemove);
        data.reset();
    }
};
