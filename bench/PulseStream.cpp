/*
 * Waits for a connecting stream to settle, and tears a stream down before its connection.
 */
#include "PulseStream.h"

bool awaitStreamReady(PulseConnection &connection, pa_stream *stream, const QString &what, QString *error)
{
    connection.waitUntil([stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        // Unconnected, failed and terminated streams all count as not good, so failure ends the
        // wait too.
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (pa_stream_get_state(stream) == PA_STREAM_READY)
        return true;
    *error = what + QStringLiteral(": ") + PulseConnection::errorText(connection.lastError());
    return false;
}

void closeStreamAndConnection(PulseConnection &connection, pa_stream *&stream)
{
    if (stream) {
        // Cleared before disconnecting, whose state change would otherwise still reach the
        // callback.
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        // Clears the caller's pointer, so a repeated call skips the released stream.
        stream = nullptr;
    }
    connection.disconnect();
}
