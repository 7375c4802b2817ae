#pragma once

#include <QObject>

/**
 * @brief Reports presses that land outside the program's own windows while it is active: what
 * closes a drop-down panel when the user clicks elsewhere.
 *
 * `GlobalClickMonitor` is the desktop's own; tests give the program a double that reports when told.
 *
 * Thread affinity: create, use and destroy on the GUI thread; `clickedOutside` is emitted there.
 */
class OutsideClickMonitor : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /** @brief Starts reporting; does nothing when already active. */
    virtual void start() = 0;
    /** @brief Stops reporting; presses already queued are dropped. Does nothing when inactive. */
    virtual void stop() = 0;

Q_SIGNALS:
    /** @brief A press outside the program's windows (or another sign that the user went elsewhere). */
    void clickedOutside();
};
