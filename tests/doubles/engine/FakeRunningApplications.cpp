/*
 * Answers each query with a copy of the current `candidates`.
 */
#include "FakeRunningApplications.h"

QList<RunningApplicationSource::Candidate> FakeRunningApplications::runningApplications()
{
    return candidates;
}
