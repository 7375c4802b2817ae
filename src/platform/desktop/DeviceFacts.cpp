/*
 * Builds the computer name and the system description shown to the user. current() gathers the raw
 * inputs from /etc/machine-info and QSysInfo and passes them to the other functions, which work on
 * their arguments alone. A missing source yields an empty string, which the next step replaces
 * with a fallback or leaves out.
 */
#include "platform/desktop/DeviceFacts.h"

#include <QFile>
#include <QList>
#include <QStringList>
#include <QSysInfo>

namespace {

// Bounds what current() reads into memory; an assignment beyond the first 65536 bytes is not seen.
constexpr qint64 machineInfoLimit = 64 * 1024;

// The value after "=": quoted parts lose their quotes, escapes inside double quotes are resolved,
// and unquoted text ends at a # that starts a comment.
QString unquote(const QByteArray &raw)
{
    // Works on bytes and decodes at the end, which is sound because no byte of a multi-byte UTF-8
    // character equals an ASCII quote, backslash or #. For example, "Lab \"A\"" # desk gives Lab
    // "A": the escaped quotes stay, the outer ones go, and the space before the comment is
    // trimmed.
    QByteArray value;
    char quote = 0;
    const QByteArray trimmed = raw.trimmed();
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed.at(i);
        if (quote) {
            // Only the quote character that opened the part closes it, so an apostrophe may stand
            // inside double quotes.
            if (c == quote) {
                quote = 0;
            } else if (quote == '"' && c == '\\' && i + 1 < trimmed.size()) {
                value += trimmed.at(++i);
            } else {
                value += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '\\' && i + 1 < trimmed.size()) {
            // A # inside a word, as in PC#2, is ordinary text.
            value += trimmed.at(++i);
        } else if (c == '#' && (i == 0 || trimmed.at(i - 1) == ' ' || trimmed.at(i - 1) == '\t')) {
            break;
        } else {
            value += c;
        }
    }
    return QString::fromUtf8(value).trimmed();
}

} // namespace

QString DeviceFacts::prettyHostName(const QByteArray &machineInfo)
{
    QString found;
    for (const QByteArray &line : machineInfo.split('\n')) {
        const QByteArray entry = line.trimmed();
        if (entry.isEmpty() || entry.startsWith('#'))
            continue;
        const qsizetype equals = entry.indexOf('=');
        if (equals <= 0 || entry.left(equals).trimmed() != "PRETTY_HOSTNAME")
            continue;
        // A later assignment wins, as it would when the file is sourced.
        found = unquote(entry.mid(equals + 1));
    }
    return found;
}

QString DeviceFacts::computerNameFrom(const QString &prettyName, const QString &hostName)
{
    return prettyName.trimmed().isEmpty() ? hostName.trimmed() : prettyName;
}

QString DeviceFacts::systemVersionFrom(
    const QString &productName, const QString &kernelType, const QString &kernelVersion)
{
    QString kernel = kernelType.trimmed();
    // The check guards the access to the first character, which an empty string does not have.
    if (!kernel.isEmpty())
        kernel[0] = kernel[0].toUpper();
    // With one of the two empty, join() leaves a stray space at that end, which trimmed() removes;
    // with both empty the part vanishes.
    const QString kernelPart = QStringList {kernel, kernelVersion.trimmed()}.join(u' ').trimmed();
    QStringList parts;
    if (!productName.trimmed().isEmpty())
        parts << productName.trimmed();
    if (!kernelPart.isEmpty())
        parts << kernelPart;
    return parts.join(QStringLiteral(" · "));
}

DeviceFacts DeviceFacts::current()
{
    QByteArray machineInfo;
    QFile file(QStringLiteral("/etc/machine-info"));
    // When the file cannot be opened, machineInfo stays empty and the host name is used.
    if (file.open(QIODevice::ReadOnly))
        machineInfo = file.read(machineInfoLimit);
    return {computerNameFrom(prettyHostName(machineInfo), QSysInfo::machineHostName()),
        systemVersionFrom(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion())};
}
