// The settings file as read back at start (~/.config/Quenlith/Quenlith.conf), which holds typed
// values (@Variant, @ByteArray, @DateTime) besides text. Each input is written to its own file:
// QSettings keeps files it has read in a cache, keyed by path, size and time stamp.
#include "engine/EngineSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quenlith-fuzz-settings-XXXXXX"));
    static quint64 serial = 0;
    const QString path = dir.path() + QStringLiteral("/%1.conf").arg(++serial);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    {
        QSettings settings(path, QSettings::IniFormat);
        const EngineSettings loaded = EngineSettings::load(settings);
        if (!(loaded.volume >= 0 && loaded.volume <= 1))
            std::abort();
    }
    QFile::remove(path);
    return 0;
}
