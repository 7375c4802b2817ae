/*
 * Defines the logging categories and tells the program's own by their name prefix.
 */
#include "platform/core/PlatformLogging.h"

#include <cstring>

Q_LOGGING_CATEGORY(lcPlatform, "quenlith.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdate, "quenlith.update", QtInfoMsg)

bool isProgramLogCategory(const char *category)
{
    static constexpr char prefix[] = "quenlith.";
    // The terminating NUL is left out of the length, so longer names match.
    return category && std::strncmp(category, prefix, sizeof prefix - 1) == 0;
}
