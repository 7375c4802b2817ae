/*
 * Reports start, stop and mute changes to the watch as calls forbidden under the connection lock,
 * then stores the handlers or the outcome for the test.
 */
#include "FakeCapturer.h"

#include "ConnectionLockWatch.h"

FakeCapturer::FakeCapturer(
    ConnectionLockWatch &watch, bool isMicrophone, std::optional<AppInfo> target, bool sourceMuted)
    : isMicrophone(isMicrophone)
    , target(std::move(target))
    , initialSourceMuted(sourceMuted)
    , m_watch(watch)
{ }

void FakeCapturer::start(ChunkHandler onChunk, LevelHandler onLevel, FailureHandler onFailure)
{
    m_watch.forbidden("capturer start");
    chunk = std::move(onChunk);
    level = std::move(onLevel);
    failure = std::move(onFailure);
    started = true;
}

void FakeCapturer::stop()
{
    m_watch.forbidden("capturer stop");
    stopped = true;
    // `FakeComponentFactory` points this at its shared total; a capturer built directly has none.
    if (stopCounter)
        ++*stopCounter;
}

void FakeCapturer::setSourceMuted(bool muted)
{
    m_watch.forbidden("setSourceMuted");
    mutedCalls.push_back(muted);
}
