#pragma once

#include "platform/core/RunningApplicationSource.h"

/**
 * @brief The desktop session's running applications, as the test sets them (none at first).
 * GUI thread only; owned by the test, which keeps it while the model lives.
 */
class FakeRunningApplications final : public RunningApplicationSource
{
public:
    QList<Candidate> runningApplications() override;

    QList<Candidate> candidates;
};
