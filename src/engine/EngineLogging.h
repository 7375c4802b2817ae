#pragma once

#include <QLoggingCategory>

// The translation engine's logging categories. Their messages go to the diagnostic log once the
// program has installed its handler (`DiagnosticLog::install`); debug messages are off by default.

/** @brief The session's lifecycle, standby and wake, failures and usage upload ("quenlith.engine"). */
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
/** @brief Capture, playback and its backlog ("quenlith.audio"). */
Q_DECLARE_LOGGING_CATEGORY(lcAudio)
/** @brief The realtime service's connection and the audio sent to it ("quenlith.realtime"). */
Q_DECLARE_LOGGING_CATEGORY(lcRealtime)
