#pragma once

#include <QLoggingCategory>

// The shell's logging category. Its messages go to the diagnostic log once the program has
// installed its handler (`DiagnosticLog::install`); debug messages are off by default.

/** @brief Start-up, windows, tray and overlay ("quenlith.shell"). */
Q_DECLARE_LOGGING_CATEGORY(lcShell)
