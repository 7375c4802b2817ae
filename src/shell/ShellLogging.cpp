/*
 * Defines the category the shell logs through, enabled from info level up.
 */
#include "shell/ShellLogging.h"

Q_LOGGING_CATEGORY(lcShell, "quenlith.shell", QtInfoMsg)
