#pragma once

#include <QString>
#include <QtMessageHandler>

/**
 * @brief The diagnostic log: one line per event, appended to
 * $XDG_STATE_HOME/Quenlith/Quenlith.log (default ~/.local/state/Quenlith/Quenlith.log).
 *
 * The program logs through its logging categories (the "quenlith." ones of EngineLogging.h,
 * PlatformLogging.h and ShellLogging.h); `install()` puts in the message handler that writes their
 * messages here and passes every other message (Qt's own) on to the handler before it. A line is
 * "[" + UTC time to the second + "] " + the message: no category, no level. Callable from any
 * thread: one process-wide lock around each whole append makes every line one complete append, in
 * the order the lock was taken. Every failure is ignored and loses only that line. No buffering,
 * no rotation.
 *
 * Messages carry text from outside (the services' answers, application, window and device names,
 * paths, the sound server's and the keyring's messages), so each message is written through
 * `escaped()`: one event stays one line, and nothing in a message can pass for a line of its own,
 * move the cursor of a terminal that shows the file, or put a NUL into it.
 *
 * What the program prints for the person who started it (version, usage, configuration errors)
 * is not logging and does not come here: see TerminalOutput.h.
 */
class DiagnosticLog
{
public:
    /**
     * @brief Installs the handler. Call once at program start, on the GUI thread, before any other
     * thread logs; a handler installed afterwards (a tool that also prints the lines) may pass the
     * messages on to this one.
     */
    static void install();

    /** @brief The log file's path for the current environment. */
    [[nodiscard]] static QString path();

    /**
     * @brief @p message with its control characters in a visible form: `\n`, `\r`, `\t` and
     * `\0`, `\x` and two hex digits for the other C0 and C1 controls and DEL, `\u2028` and
     * `\u2029` for the Unicode line and paragraph separators, and a backslash doubled, so that the
     * visible form cannot be forged either. Everything else, other non-ASCII text included, as it is.
     */
    [[nodiscard]] static QString escaped(const QString &message);

private:
    static void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);
    static void write(const QString &message);
};
