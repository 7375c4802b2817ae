// The update feed as the network delivers it.
#include "platform/core/AppVersion.h"
#include "platform/update/UpdateFeed.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Wraps the fuzzer's bytes without copying them, so the document must not be used after this
    // call returns.
    const QByteArray document = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<UpdateFeed> feed = UpdateFeed::parse(document, &error);
    if (!feed) {
        if (error.isEmpty())
            std::abort(); // a refusal always says why
        return 0;
    }
    // Parsed on the first input that yields a feed, then reused, since the version is the same for
    // every input.
    static const AppVersion running = *AppVersion::parse(QStringLiteral("0.1.0"));
    for (const UpdateFeed::Item &item : feed->items()) {
        if (item.link.scheme() != QLatin1String("https"))
            std::abort();
    }
    (void)feed->newestAbove(running);
    return 0;
}
