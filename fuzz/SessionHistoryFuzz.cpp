// The session history as read back from the settings file.
#include "platform/records/TranslationSessionRecord.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray stored = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto records = TranslationSessionRecord::decodeHistory(stored);
    if (!records)
        return 0;
    // The history is written back after every session: what was read must read again, as many.
    const auto again = TranslationSessionRecord::decodeHistory(TranslationSessionRecord::encodeHistory(*records));
    if (!again || again->size() != records->size())
        std::abort();
    return 0;
}
