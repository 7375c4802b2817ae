// A desktop entry file, which any program may install under ~/.local/share/applications. The
// index reads it from disk, so each input is written to a private folder first.
#include "platform/DesktopEntryIndex.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QTemporaryDir &dataDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quenlith-fuzz-desktop-XXXXXX"));
    static const bool made = QDir(dir.path()).mkpath(QStringLiteral("applications/vendor"));
    (void)made;
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTemporaryDir &dir = dataDir();
    {
        // In a subfolder, so that the id's "/" to "-" rule runs too.
        QFile file(dir.path() + QStringLiteral("/applications/vendor/app.desktop"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    static const QString locales[] = {QString(), QStringLiteral("ru_RU.UTF-8"), QStringLiteral("sr_RS@latin")};
    DesktopEntryIndex index({dir.path()}, locales[size % 3]);
    for (const DesktopEntryIndex::Entry &entry : index.entries()) {
        if (entry.id != QLatin1String("vendor-app"))
            std::abort();
        (void)index.match(entry.startupWMClass, entry.name, entry.executableNames);
    }
    (void)index.match(QStringLiteral("App"), QStringLiteral("app"), {QStringLiteral("app")});
    return 0;
}
