#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

/**
 * @brief Runs the program's window helper executable (quenlith-windows) as a short-lived child
 * process, with plain arguments and never a script, and returns what it printed.
 *
 * `run` blocks until the child has ended: call it on a worker thread. Any thread; instances are
 * immutable.
 */
class WindowHelper
{
public:
    /**
     * @param program the helper's path
     * @param timeout after this long the child is killed; the helper answers in milliseconds, so
     *        this only guards against an X server that stopped answering
     */
    explicit WindowHelper(
        QString program = defaultPath(), std::chrono::milliseconds timeout = std::chrono::seconds(10));

    /** @brief The installed helper: next to the running executable (the build tree), else in the
     * installation's libexec folder. */
    [[nodiscard]] static QString defaultPath();

    /**
     * @brief Starts the helper with @p arguments, reads its standard output to the end while it
     * runs (a long answer never stalls it), and waits for it to exit; standard error is discarded
     * and the exit status is not looked at. A helper that prints more than `maxOutputBytes` is
     * killed and its answer dropped, with one warning line saying so.
     * @return the bytes it printed; empty when it could not be started or printed too much
     */
    [[nodiscard]] QByteArray run(const QStringList &arguments) const;

    [[nodiscard]] const QString &program() const { return m_program; }

    /** @brief The longest answer read: some thousands of windows' titles. */
    static constexpr qsizetype maxOutputBytes = 1024 * 1024;

private:
    QString m_program;
    std::chrono::milliseconds m_timeout;
};
