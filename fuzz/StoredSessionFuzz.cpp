// The session item as read back from the Secret Service, which any program of the user can write.
#include "account/SupabaseAuthRecords.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray item = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<StoredAuthSession> session = StoredAuthSession::decode(item);
    if (!session)
        return 0;
    // What the program stores again must read back: a session that decodes once is never lost on
    // the next save.
    if (!StoredAuthSession::decode(session->encode()))
        std::abort();
    return 0;
}
