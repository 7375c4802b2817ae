// A desktop entry file, which any program may install under ~/.local/share/applications. The
// index opens each file and hands it to the reader; here the reader gets the bytes from memory, so
// that no input costs a file, a folder walk or a file-information lookup.
#include "platform/desktop/DesktopEntryIndex.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer file(&bytes);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    static const QString locales[] = {QString(), QStringLiteral("ru_RU.UTF-8"), QStringLiteral("sr_RS@latin")};
    const std::optional<DesktopEntryIndex::Entry> entry
        = DesktopEntryIndex::readEntry(file, QStringLiteral("vendor-app"), locales[size % 3]);
    if (!entry)
        return 0;
    if (entry->id != QLatin1String("vendor-app"))
        std::abort();
    // The names are matched against running programs: an empty one would match a program whose
    // name could not be read, and a repeated one means the Exec/TryExec merge broke.
    for (qsizetype i = 0; i < entry->executableNames.size(); ++i) {
        const QString &name = entry->executableNames[i];
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || entry->executableNames.indexOf(name) != i)
            std::abort();
    }
    return 0;
}
