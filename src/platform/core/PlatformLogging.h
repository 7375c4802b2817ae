#pragma once

#include <QLoggingCategory>

// The platform layer's logging categories. Their messages go to the diagnostic log once the
// program has installed its handler (`DiagnosticLog::install`); debug messages are off by default.

/**
 * @brief Whether @p category is one of the program's own, named "quenlith." and its area; the
 * diagnostic log keeps their messages and leaves Qt's own to the handler before it.
 */
[[nodiscard]] bool isProgramLogCategory(const char *category);

/** @brief The desktop, sound-server and helper-process layer ("quenlith.platform"). */
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
/** @brief Update checks and their results ("quenlith.update"). */
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)
