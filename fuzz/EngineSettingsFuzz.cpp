// The settings file as read back at start (~/.config/Quenlith/Quenlith.conf), which holds typed
// values (@Variant, @ByteArray, @DateTime) besides text. QSettings parses it from the file, as the
// program does; the values read go through the same rules as at start. The migration's write-back
// is left out: it stores two fixed values, and writing the file (lock file, save file, rename) cost
// more than all the rest of an input.
//
// Every input goes to the same path: QSettings keeps a file it has read in a process-wide cache
// keyed by path, and a new path per input grew that cache on every run, which made libFuzzer run a
// full leak check after each input. The cache reads the file again when its size or modification
// time differ from the cached ones, so each input gets a modification time of its own.
#include "engine/EngineSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quenlith-fuzz-settings-XXXXXX"));
    static const QString path = dir.path() + QStringLiteral("/Quenlith.conf");
    static qint64 serial = 0;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        // Flushed first: the buffered bytes written at close would set the time again.
        if (file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size) || !file.flush())
            std::abort();
        const QDateTime modified
            = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + ++serial * 1000, QTimeZone::utc());
        if (!file.setFileTime(modified, QFileDevice::FileModificationTime))
            std::abort();
    }
    QSettings settings(path, QSettings::IniFormat);
    const EngineSettings loaded = EngineSettings::fromStored(EngineSettings::storedValues(settings));
    if (!(loaded.volume >= 0 && loaded.volume <= 1))
        std::abort();
    return 0;
}
