#pragma once

#include <QString>

/**
 * @brief What the program tells the person who started it from a terminal: the version, the
 * usage text, and why it will not start (an unknown argument, a bad configuration, no display).
 *
 * This is the program's output, not logging: it goes to standard output or standard error
 * whatever the logging rules say, and never to the diagnostic log. Everything else the program
 * has to say goes through its logging categories (see DiagnosticLog.h). The text is written as it
 * is, never interpreted as a format. Any thread; each call is one write.
 */
class TerminalOutput
{
public:
    /** @brief Writes @p text to standard output. */
    static void print(const QString &text);
    /** @brief Writes @p text to standard error. */
    static void printError(const QString &text);
};
