// What the window helper prints for a listing: its bytes as text, then the tab lines.
#include "engine/TabLister.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray output = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = TabLister::decodeOutput(output);
    for (const BrowserTab &tab : TabLister::parseTabs(text)) {
        if (tab.title.isEmpty())
            std::abort(); // an empty title is shown as "untitled"
    }
    return 0;
}
