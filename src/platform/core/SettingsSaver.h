#pragma once

#include <QString>

class QSettings;

/**
 * @brief Writes a QSettings object's values to its file and tells whether they got there, so that
 * a disk that is full or read-only is noticed once and not for every write.
 *
 * QSettings writes through a temporary file that replaces the old one only when complete, so a
 * failed write leaves the file as it was; what it could not write stays in memory and goes with
 * its next write. Its status keeps the first error for good, though, and cannot tell a later
 * success: after a failure the saver asks a second QSettings object on the same file, which
 * shares the values in memory (and writes them if they are still pending) but has a status of its
 * own.
 *
 * Borrows the settings object, which outlives it; on that object's thread only.
 */
class SettingsSaver
{
public:
    enum class Outcome {
        /** @brief Written, as the write before it was. */
        written,
        /** @brief Written after one or more failed writes. */
        writtenAgain,
        /** @brief Not written, after a write that was (or none before). */
        failed,
        /** @brief Not written, again. */
        stillFailing,
    };

    explicit SettingsSaver(QSettings &settings);

    /** @brief Writes what has changed (QSettings::sync()) and tells how that went. */
    Outcome save();

    /** @brief Failed saves since the last one that wrote. */
    [[nodiscard]] int failedSaves() const { return m_failedSaves; }

    /**
     * @brief Why a write may have failed, for a log line: the file system is read-only, the disk
     * is full, or else the file or its folder cannot be written.
     */
    [[nodiscard]] QString failureReason() const;

private:
    [[nodiscard]] bool lastWriteFailed() const;

    QSettings &m_settings;
    int m_failedSaves = 0;
};
