#pragma once

#include "platform/core/WorkItem.h"

#include <QDateTime>
#include <QObject>

class Clock;
class MainScheduler;

/**
 * @brief The cooldown between two e-mail codes: the moment the next one may be asked for, and
 * the whole seconds left until then, counted down while the code step is on a shown window.
 *
 * The count is rounded up and taken afresh whenever the moment or the ticking changes; while it
 * ticks it wakes when the rounded count next drops, so a countdown begun at any moment reads whole
 * seconds. Once it is over it keeps a one-second beat, in case the wall clock is set back. Nothing
 * is scheduled while it does not tick.
 *
 * Ownership: the clock and the scheduler are not owned and outlive it; a tick already handed to
 * the scheduler does nothing once the countdown is gone. Thread affinity: the GUI thread only.
 */
class ResendCountdown : public QObject
{
    Q_OBJECT

public:
    /** @brief Seconds between a sent code and the next one that may be asked for. */
    static constexpr int cooldownSeconds = 60;

    ResendCountdown(const Clock &clock, MainScheduler &scheduler, QObject *parent = nullptr);
    ~ResendCountdown() override;

    /** @brief The earliest moment a new code may be asked for; far in the past at first. */
    [[nodiscard]] QDateTime availableAt() const { return m_availableAt; }
    /** @brief Whether a new code may be asked for now; the moment itself counts as available. */
    [[nodiscard]] bool isAvailable() const;
    /** @brief Whole seconds (rounded up) until a new code may be asked for; 0 once it may. */
    [[nodiscard]] int remainingSeconds() const { return m_remainingSeconds; }

    /** @brief A code was just sent: the next one may be asked for `cooldownSeconds` from now. */
    void startCooldown();
    /** @brief No code was asked for: any moment is available. */
    void clear();
    /** @brief Counts down on the scheduler while @p ticking; the count is taken afresh either way. */
    void setTicking(bool ticking);

Q_SIGNALS:
    void availableAtChanged();
    void remainingSecondsChanged();

private:
    void setAvailableAt(const QDateTime &moment);
    void restart();
    void tick();

    const Clock &m_clock;
    MainScheduler &m_scheduler;
    QDateTime m_availableAt;
    int m_remainingSeconds = 0;
    bool m_ticking = false;
    WorkItem m_tick;
};
