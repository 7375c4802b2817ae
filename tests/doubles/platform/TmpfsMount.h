#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

/**
 * @brief A small tmpfs of its own on a temporary folder, as the disk that fills up or turns
 * read-only under a program's files: real mount(2) calls, so the program meets the real errors.
 *
 * Mounting takes root (as in CI); `mount` says why it could not, and the test skips. Unmounted
 * and its folder removed when it goes. Owned by the test; one thread.
 */
class TmpfsMount
{
public:
    /** @brief A tmpfs of @p bytes; none, with @p why, when mounting is not permitted here. */
    static std::unique_ptr<TmpfsMount> mount(qint64 bytes, QString *why)
    {
        if (::geteuid() != 0) {
            *why = QStringLiteral("mounting a tmpfs takes root");
            return nullptr;
        }
        std::unique_ptr<TmpfsMount> disk(new TmpfsMount(bytes));
        if (!disk->m_folder.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return nullptr;
        }
        if (::mount("tmpfs", disk->path().toLocal8Bit().constData(), "tmpfs", 0, disk->options().constData()) != 0) {
            *why = QStringLiteral("mount: ") + QString::fromLocal8Bit(std::strerror(errno));
            return nullptr;
        }
        disk->m_mounted = true;
        return disk;
    }

    ~TmpfsMount()
    {
        if (m_mounted && ::umount2(path().toLocal8Bit().constData(), 0) != 0)
            ::umount2(path().toLocal8Bit().constData(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    [[nodiscard]] QString path() const { return m_folder.path(); }
    [[nodiscard]] QString filePath(const QString &name) const { return m_folder.filePath(name); }

    /** @brief Takes every free byte with one file; true when the disk is full. */
    bool fill()
    {
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) { }
        // What the last block did not fit.
        while (filler.write(block.constData(), 1) == 1) { }
        return true;
    }
    /** @brief Gives back what `fill` took. */
    bool free() { return QFile::remove(fillerPath()); }

    /** @brief Remounts read-only (@p readOnly) or writable again; false when the kernel refused. */
    bool setReadOnly(bool readOnly)
    {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount("tmpfs", path().toLocal8Bit().constData(), "tmpfs", flags, options().constData()) == 0;
    }

private:
    explicit TmpfsMount(qint64 bytes)
        : m_bytes(bytes)
    { }

    [[nodiscard]] QByteArray options() const { return "size=" + QByteArray::number(m_bytes) + ",mode=0755"; }
    [[nodiscard]] QString fillerPath() const { return filePath(QStringLiteral(".filler")); }

    qint64 m_bytes;
    QTemporaryDir m_folder;
    bool m_mounted = false;
};
