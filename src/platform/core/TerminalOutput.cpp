/*
 * Encodes text in the local 8-bit encoding and writes it to standard output or standard error.
 */
#include "platform/core/TerminalOutput.h"

#include <cstdio>

namespace {
void writeWhole(std::FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // Flushed so that the text does not linger in a buffer.
    std::fflush(stream);
}
} // namespace

void TerminalOutput::print(const QString &text)
{
    writeWhole(stdout, text.toLocal8Bit());
}

void TerminalOutput::printError(const QString &text)
{
    writeWhole(stderr, text.toLocal8Bit());
}
