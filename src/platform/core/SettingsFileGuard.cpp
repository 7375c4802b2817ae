/*
 * Works out where the user's settings file lies and renames a file above maximumSize out of the
 * way, so that settings opened afterwards find nothing to read at that path. The rename comes
 * first and the outcome is logged after it; a failed rename leaves the file where it was.
 */
#include "platform/core/SettingsFileGuard.h"

#include "platform/core/PlatformLogging.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
QString megabytes(qint64 bytes)
{
    // One decimal in binary units: 5767168 bytes / 1048576 gives "5.5 MiB".
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MiB");
}
} // namespace

QString SettingsFileGuard::nativeUserFile(const QString &organization, const QString &application)
{
    // What QSettings itself uses on this platform (relative folders are taken from the working
    // folder, as QSettings does).
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QFileInfo(
        folder + QLatin1Char('/') + organization + QLatin1Char('/') + application + QStringLiteral(".conf"))
        .absoluteFilePath();
}

QString SettingsFileGuard::asidePath(const QString &path)
{
    return path + QStringLiteral(".bad");
}

bool SettingsFileGuard::moveAsideIfOversized(const QString &path)
{
    const QFileInfo file(path);
    // A missing path or a folder is left alone, and so is a file of exactly 4194304 bytes: only a
    // larger one is moved.
    if (!file.isFile() || file.size() <= maximumSize)
        return false;
    const QString aside = asidePath(path);
    // rename() replaces an older file there in one step; QFile::rename would refuse it.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
        // Kept at once, since building the log line may itself change errno.
        const int error = errno;
        qCWarning(lcPlatform).noquote() << QStringLiteral("settings: %1 is %2, above the %3 limit, and could not be "
                                                          "moved aside (%4): reading it anyway")
                                               .arg(path, megabytes(file.size()), megabytes(maximumSize),
                                                   QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    // QFileInfo caches the size it read before the rename, so it can still be logged although
    // nothing is left at the path.
    qCWarning(lcPlatform).noquote() << QStringLiteral(
        "settings: %1 is %2, above the %3 limit: moved aside as %4, starting from the defaults")
                                           .arg(path, megabytes(file.size()), megabytes(maximumSize), aside);
    return true;
}
