/*
 * Turns messages into JSON text and back, with a faster path for audio in both directions.
 * Outgoing audio is written as base64 straight into a string sized beforehand; incoming frames can
 * be scanned once, front to back, for views of their type and delta, and the delta is then decoded
 * through a table. When the scanner or the table decoder gives up, that says nothing about the
 * input's validity: the slower Qt route decides. Both may therefore refuse freely, but must not
 * accept anything that Qt would read differently.
 */
#include "engine/RealtimeMessage.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <array>
#include <string_view>
#include <utility>

QString RealtimeMessage::encode(const QJsonObject &message)
{
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

namespace {

// A character's position is its six-bit value. The encoder and the decoding table both draw on
// this string, so the two directions agree.
constexpr std::string_view base64Alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");

// Writes @p bytes as padded standard base64 from @p out on: (size + 2) / 3 * 4 characters.
void writeBase64(QByteArrayView bytes, QChar *out)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype whole = bytes.size() / 3 * 3;
    for (qsizetype i = 0; i < whole; i += 3) {
        // Three bytes make 24 bits, cut into four indices of six. The bytes 4D 61 6E give 19, 22,
        // 5 and 46, written as "TWFu".
        const unsigned bits = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | unsigned(in[i + 2]);
        *out++ = QLatin1Char(base64Alphabet[bits >> 18]);
        *out++ = QLatin1Char(base64Alphabet[(bits >> 12) & 0x3f]);
        *out++ = QLatin1Char(base64Alphabet[(bits >> 6) & 0x3f]);
        *out++ = QLatin1Char(base64Alphabet[bits & 0x3f]);
    }
    const qsizetype left = bytes.size() - whole;
    if (left == 0)
        return;
    // The missing bytes count as zero, and the second one is read only when it exists. 4D alone
    // becomes "TQ==", 4D 61 becomes "TWE=".
    const unsigned bits = unsigned(in[whole]) << 16 | (left == 2 ? unsigned(in[whole + 1]) << 8 : 0u);
    *out++ = QLatin1Char(base64Alphabet[bits >> 18]);
    *out++ = QLatin1Char(base64Alphabet[(bits >> 12) & 0x3f]);
    *out++ = left == 2 ? QLatin1Char(base64Alphabet[(bits >> 6) & 0x3f]) : QLatin1Char('=');
    *out = QLatin1Char('=');
}

// Returns the position after the last character written, so that calls can be nested. The caller
// provides the room.
QChar *writeLatin1(QLatin1StringView text, QChar *out)
{
    for (const char c : text)
        *out++ = QLatin1Char(c);
    return out;
}

} // namespace

QString RealtimeMessage::audioAppend(QLatin1StringView type, const QByteArray &pcm16)
{
    static constexpr QLatin1StringView typeKey("{\"type\":\"");
    static constexpr QLatin1StringView audioKey("\",\"audio\":\"");
    static constexpr QLatin1StringView end("\"}");

    // The base64 goes straight into the text, with no encoded copy of its own to widen.
    const qsizetype encodedLength = (pcm16.size() + 2) / 3 * 4;
    // The string starts uninitialized, so the length must match what is written below to the
    // character. For a type of 10 characters and 4 bytes of audio it is 9 + 10 + 11 + 8 + 2 = 40.
    QString text(typeKey.size() + type.size() + audioKey.size() + encodedLength + end.size(), Qt::Uninitialized);
    // The innermost call runs first, which puts the type key, the type and the audio key in that
    // order.
    QChar *out = writeLatin1(audioKey, writeLatin1(type, writeLatin1(typeKey, text.data())));
    writeBase64(pcm16, out);
    writeLatin1(end, out + encodedLength);
    return text;
}

std::optional<QJsonObject> RealtimeMessage::parse(const QByteArray &utf8)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonObject message = document.object();
    // Callers can read "type" from the result as a text without testing it again.
    if (!message.value(QLatin1StringView("type")).isString())
        return std::nullopt;
    return message;
}

std::optional<QByteArray> RealtimeMessage::audioDelta(const QJsonObject &message)
{
    const QJsonValue delta = message.value(QLatin1StringView("delta"));
    if (!delta.isString())
        return std::nullopt;
    return decodeBase64(delta.toString().toLatin1());
}

namespace {

// The value of each base64 character, -1 for a byte outside the alphabet ('=' included).
constexpr std::array<qint8, 256> base64Values = [] {
    std::array<qint8, 256> values {};
    // Zero cannot mark an invalid byte, because it is the value of 'A'.
    values.fill(-1);
    for (std::size_t i = 0; i < base64Alphabet.size(); ++i)
        values[static_cast<unsigned char>(base64Alphabet[i])] = qint8(i);
    return values;
}();

// Decodes the usual form of padded base64: four characters of the alphabet per three bytes, the
// last group ending in "=" or "==" at most, and the bits that padding leaves over all zero.
// Nothing for any other text, whatever Qt's decoder would make of it.
std::optional<QByteArray> decodeUsualBase64(QByteArrayView encoded)
{
    const qsizetype size = encoded.size();
    // Refusing an empty text here leaves it to Qt's decoder and keeps the look at the last two
    // characters below within bounds.
    if (size == 0 || size % 4 != 0)
        return std::nullopt;
    const auto *in = reinterpret_cast<const unsigned char *>(encoded.data());
    // "TWFu" gives 0, "TWE=" 1 and "TQ==" 2. A third '=' is not counted, so it is looked up like a
    // data character and refused.
    const qsizetype padding = in[size - 1] != '=' ? 0 : in[size - 2] != '=' ? 1 : 2;
    QByteArray decoded(size / 4 * 3 - padding, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(decoded.data());
    // A padded last group is kept out of the loop, where its '=' would count as invalid.
    const qsizetype whole = padding == 0 ? size : size - 4;
    for (qsizetype i = 0; i < whole; i += 4) {
        const int a = base64Values[in[i]];
        const int b = base64Values[in[i + 1]];
        const int c = base64Values[in[i + 2]];
        const int d = base64Values[in[i + 3]];
        // A single -1 makes the combined value negative, so one test covers all four characters.
        // It also catches a '=' before the last group.
        if ((a | b | c | d) < 0)
            return std::nullopt;
        const unsigned bits = unsigned(a) << 18 | unsigned(b) << 12 | unsigned(c) << 6 | unsigned(d);
        *out++ = static_cast<unsigned char>(bits >> 16);
        *out++ = static_cast<unsigned char>(bits >> 8);
        *out++ = static_cast<unsigned char>(bits);
    }
    if (padding == 0)
        return decoded;
    const int a = base64Values[in[size - 4]];
    const int b = base64Values[in[size - 3]];
    // With two '=' the third character carries no data; looking it up would give -1 and refuse a
    // valid text.
    const int c = padding == 1 ? base64Values[in[size - 2]] : 0;
    if ((a | b | c) < 0)
        return std::nullopt;
    const unsigned bits = unsigned(a) << 18 | unsigned(b) << 12 | unsigned(c) << 6;
    // "TQ==" leaves 0x4D0000, whose low 16 bits are zero. "TR==" leaves 0x4D1000 and is refused,
    // although its first byte would be the same.
    if ((bits & (padding == 1 ? 0xffu : 0xffffu)) != 0)
        return std::nullopt;
    *out++ = static_cast<unsigned char>(bits >> 16);
    if (padding == 1)
        *out = static_cast<unsigned char>(bits >> 8);
    return decoded;
}

// A reader of the plainest JSON objects; any step that meets something else gives up.
class FlatReader
{
public:
    // Only pointers are kept: the text must outlive the reader and the frame it returns.
    explicit FlatReader(QByteArrayView text)
        : m_at(text.data())
        , m_end(text.data() + text.size())
    { }

    // Walks the members once, checking the form of each but keeping only "type" and "delta". The
    // members can come in any order, so the frame is complete only after the closing brace.
    std::optional<RealtimeMessage::FlatFrame> read()
    {
        std::optional<QByteArrayView> type;
        bool deltaSeen = false;
        RealtimeMessage::FlatFrame frame;
        skipSpace();
        if (!take('{'))
            return std::nullopt;
        skipSpace();
        if (peek() == '}')
            return std::nullopt;
        for (;;) {
            const std::optional<QByteArrayView> key = text();
            skipSpace();
            if (!key || !take(':'))
                return std::nullopt;
            skipSpace();
            std::optional<QByteArrayView> value;
            if (peek() == '"') {
                value = text();
                if (!value)
                    return std::nullopt;
            } else if (!scalar()) {
                return std::nullopt;
            }
            if (*key == "type") {
                if (type || !value)
                    return std::nullopt;
                type = value;
            } else if (*key == "delta") {
                // A delta that is not a text leaves the frame's delta empty, so a flag of its own
                // is needed to notice a second one.
                if (std::exchange(deltaSeen, true))
                    return std::nullopt;
                frame.delta = value;
            }
            skipSpace();
            if (take('}'))
                break;
            if (!take(','))
                return std::nullopt;
            // The next round demands a key, so a comma right before the closing brace is refused.
            skipSpace();
        }
        skipSpace();
        // Anything but white space after the object makes the whole frame unreadable here, as it
        // would for a JSON parser.
        if (m_at != m_end || !type)
            return std::nullopt;
        frame.type = *type;
        return frame;
    }

private:
    [[nodiscard]] char peek() const { return m_at != m_end ? *m_at : '\0'; }

    bool take(char c)
    {
        // At the end peek() gives '\0', which the second test tells apart from a real zero byte in
        // the text.
        if (peek() != c || m_at == m_end)
            return false;
        ++m_at;
        return true;
    }

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    // A quoted text of printable ASCII without escapes; its characters.
    std::optional<QByteArrayView> text()
    {
        if (!take('"'))
            return std::nullopt;
        const char *start = m_at;
        while (m_at != m_end && *m_at != '"') {
            const auto c = static_cast<unsigned char>(*m_at);
            // With these bytes excluded, each byte is one character and stands for itself, so the
            // view can be used without unescaping or conversion.
            if (c < 0x20 || c > 0x7e || c == '\\')
                return std::nullopt;
            ++m_at;
        }
        if (m_at == m_end)
            return std::nullopt;
        const QByteArrayView characters(start, m_at - start);
        ++m_at;
        return characters;
    }

    // An integer of at most 15 digits without a leading zero, true, false or null, ending where
    // the member does.
    bool scalar()
    {
        if (literal("true") || literal("false") || literal("null"))
            return ended();
        // The sign is optional and does not count as a digit: "-5" passes, while "-" alone and
        // "007" do not.
        take('-');
        const char *digits = m_at;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        const qsizetype count = m_at - digits;
        if (count == 0 || count > 15 || (count > 1 && *digits == '0'))
            return false;
        return ended();
    }

    bool literal(QByteArrayView word)
    {
        if (QByteArrayView(m_at, m_end - m_at).startsWith(word)) {
            m_at += word.size();
            return true;
        }
        return false;
    }

    // Stops a value that merely begins well: "12.5" halts at the point and "trueish" at the 'i',
    // and both are refused.
    [[nodiscard]] bool ended() const
    {
        const char c = peek();
        return m_at != m_end && (c == ',' || c == '}' || c == ' ' || c == '\t' || c == '\n' || c == '\r');
    }

    // The next unread character; it moves only forward and not past the end.
    const char *m_at;
    const char *const m_end;
};

// Larger frames are left to the full parse, with whatever limits it has.
constexpr qsizetype flatFrameLimit = 16 * 1024 * 1024;

} // namespace

std::optional<QByteArray> RealtimeMessage::decodeBase64(QByteArrayView encoded)
{
    // Standard base64 as the service sends it: padded to a multiple of four, nothing but the
    // alphabet (no line breaks, no white space).
    if (encoded.size() % 4 != 0)
        return std::nullopt;
    // An empty result is no verdict yet, only a text that the table decoder does not take.
    if (auto decoded = decodeUsualBase64(encoded))
        return decoded;
    // By default Qt skips characters outside the alphabet; this option makes them an error
    // instead.
    auto decoded = QByteArray::fromBase64Encoding(encoded.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // The bytes are a member of the result object, so without the explicit move they would be
    // copied.
    return std::move(decoded.decoded);
}

std::optional<RealtimeMessage::FlatFrame> RealtimeMessage::readFlat(QByteArrayView utf8)
{
    // An empty result, here as from the reader, tells the caller to use the full parse, not to
    // drop the frame.
    if (utf8.size() > flatFrameLimit)
        return std::nullopt;
    return FlatReader(utf8).read();
}

std::optional<QString> RealtimeMessage::textDelta(const QJsonObject &message)
{
    const QJsonValue delta = message.value(QLatin1StringView("delta"));
    if (!delta.isString())
        return std::nullopt;
    // An empty text is still a delta and comes back as an empty string, distinct from a missing
    // one.
    return delta.toString();
}
