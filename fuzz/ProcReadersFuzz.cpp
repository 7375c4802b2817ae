// The /proc texts of other users' programs: stat lines (whose command name may hold anything but a
// NUL), children lists, command lines and command names.
#include "platform/core/ProcessInfo.h"
#include "platform/core/ProcessTree.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    const QList<QByteArray> fields = ProcessTree::statFields(text);
    if (!fields.isEmpty() && text.lastIndexOf(')') < 0)
        std::abort();
    if (fields.size() >= 2) {
        bool ok = false;
        (void)fields.at(1).toLongLong(&ok);
    }
    for (const qint64 pid : ProcessTree::childProcessIDs(text)) {
        if (pid <= 0)
            std::abort();
    }
    if (ProcessInfo::firstArgumentName(text).contains(QLatin1Char('/')))
        std::abort(); // a base name never holds a slash
    (void)ProcessInfo::commandName(text);
    return 0;
}
