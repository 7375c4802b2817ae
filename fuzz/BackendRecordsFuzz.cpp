// Every answer of the backend that the account client decodes: the token envelope (with its user),
// the error body and the realtime client secret, and the error built from an error body.
#include "account/SupabaseAuthError.h"
#include "account/SupabaseAuthRecords.h"
#include "account/SupabaseUser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const auto envelope = SupabaseAuthEnvelope::decode(body); envelope && envelope->user) {
        // A decoded account goes back out and in again as the same value.
        const auto again = SupabaseUser::fromJson(envelope->user->toJson());
        if (!again || !(*again == *envelope->user))
            std::abort();
    }

    if (const auto payload = SupabaseErrorPayload::decode(body)) {
        // The status is any number the backend may send alongside the body.
        const int status = size > 0 ? 100 + data[0] * 2 : 500;
        const QString message = payload->msg.value_or(
            payload->message.value_or(payload->errorDescription.value_or(SupabaseAuthError::statusText(status))));
        const SupabaseAuthError error
            = SupabaseAuthError::server(message, payload->errorCode ? payload->errorCode : payload->code, status);
        if (error.description().isEmpty() && !message.isEmpty())
            std::abort();
        (void)error.what();
    }

    (void)RealtimeClientSecretResponse::decode(body);
    return 0;
}
