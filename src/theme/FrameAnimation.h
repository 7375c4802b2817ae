#pragma once

#include "platform/core/WorkItem.h"

#include <QDateTime>

#include <chrono>
#include <functional>

class Clock;
class MainScheduler;

/**
 * @brief One eased animation from 0 to 1, stepped on the main scheduler at about 60 frames a
 * second and timed by the clock, so a test moves it frame by frame on the manual doubles.
 *
 * The step runs once at the start (progress 0) and last with exactly 1. It schedules nothing
 * while not running. Thread affinity: GUI thread; the clock and the scheduler outlive it.
 */
class FrameAnimation
{
public:
    /** @brief Receives the eased progress, 0 to 1. */
    using Step = std::function<void(double)>;

    static constexpr std::chrono::milliseconds frameInterval {16};

    FrameAnimation(Clock &clock, MainScheduler &scheduler);
    ~FrameAnimation();

    FrameAnimation(const FrameAnimation &) = delete;
    FrameAnimation &operator=(const FrameAnimation &) = delete;

    /** @brief Replaces a running animation (which stops where it is) with a new one. */
    void start(std::chrono::milliseconds duration, Step step);
    /** @brief Stops where it is; the step is not called again. */
    void stop();

    [[nodiscard]] bool isRunning() const { return m_next.isValid(); }

    /** @brief The ease-in-out timing curve the overlay's fades and moves use. */
    [[nodiscard]] static double eased(double linear);

private:
    void frame();

    Clock &m_clock;
    MainScheduler &m_scheduler;
    Step m_step;
    QDateTime m_startedAt;
    std::chrono::milliseconds m_duration {0};
    WorkItem m_next;
};
