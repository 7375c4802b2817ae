/*
 * Keeps the item in one optional; a failing save changes neither data nor count, while a failing
 * removal is counted but leaves the data.
 */
#include "MemoryKeychain.h"

#include "account/AuthKeychain.h"

void MemoryKeychain::save(const QByteArray &bytes)
{
    if (failSave)
        throw AuthKeychain::KeychainError(*failSave);
    ++saves;
    data = bytes;
}

std::optional<QByteArray> MemoryKeychain::load()
{
    if (failLoad)
        throw AuthKeychain::KeychainError(*failLoad);
    return data;
}

void MemoryKeychain::remove()
{
    ++removes;
    if (failRemove)
        throw AuthKeychain::KeychainError(*failRemove);
    data.reset();
}
