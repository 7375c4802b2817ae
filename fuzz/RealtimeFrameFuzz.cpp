// One text frame from the realtime service: the JSON framing, then the audio and text deltas that
// both clients read out of it.
#include "engine/RealtimeMessage.h"

#include <QJsonObject>
#include <QJsonValue>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray frame = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    // base64 decoded in place yields what Qt's strict decoder does, for any text.
    std::optional<QByteArray> strict;
    if (frame.size() % 4 == 0) {
        if (auto qt = QByteArray::fromBase64Encoding(frame, QByteArray::AbortOnBase64DecodingErrors))
            strict = qt.decoded;
    }
    if (RealtimeMessage::decodeBase64(frame) != strict)
        std::abort();

    const std::optional<RealtimeMessage::FlatFrame> flat = RealtimeMessage::readFlat(frame);
    const std::optional<QJsonObject> message = RealtimeMessage::parse(frame);
    // A frame read in place is one the full parse takes, with the same type and delta.
    if (flat) {
        if (!message || message->value(QLatin1StringView("type")).toString().toLatin1() != flat->type)
            std::abort();
        const QJsonValue delta = message->value(QLatin1StringView("delta"));
        if (flat->delta.has_value() != delta.isString() || (flat->delta && delta.toString().toLatin1() != *flat->delta))
            std::abort();
    }
    if (!message)
        return 0;
    if (const std::optional<QByteArray> audio = RealtimeMessage::audioDelta(*message)) {
        // Padded standard base64: three bytes per four characters, less one per "=".
        const QByteArray encoded = message->value(QLatin1StringView("delta")).toString().toLatin1();
        const qsizetype padding = encoded.endsWith("==") ? 2 : encoded.endsWith('=') ? 1 : 0;
        if (audio->size() != encoded.size() / 4 * 3 - padding)
            std::abort();
    }
    (void)RealtimeMessage::textDelta(*message);
    // A parsed frame survives the way back out unchanged.
    if (RealtimeMessage::parse(RealtimeMessage::encode(*message).toUtf8()) != message)
        std::abort();
    return 0;
}
