#pragma once

// The connect-and-close steps that the measurements' own sound-server streams (the microphone
// tone, the speakers' monitor) share.

#include "platform/sound/PulseConnection.h"

#include <QString>

/**
 * @brief Waits until @p stream, just connected, is ready; false with @p error set to @p what and
 * the server's reason when it failed. Call with @p connection's loop locked.
 */
bool awaitStreamReady(PulseConnection &connection, pa_stream *stream, const QString &what, QString *error);

/**
 * @brief Detaches every callback of @p stream, disconnects and releases it, then closes
 * @p connection. Call with @p connection's loop locked; @p stream may be null.
 */
void closeStreamAndConnection(PulseConnection &connection, pa_stream *&stream);
