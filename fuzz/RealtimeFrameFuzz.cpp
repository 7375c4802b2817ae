// One text frame from the realtime service: the JSON framing, then the audio and text deltas that
// both clients read out of it.
#include "engine/RealtimeMessage.h"

#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray frame = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QJsonObject> message = RealtimeMessage::parse(frame);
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
