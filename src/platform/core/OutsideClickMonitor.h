#pragma once

#include <QObject>

/**
 * @brief Reports presses that land outside the program's own windows while it is active: what
 * closes a drop-down panel when the user clicks elsewhere.
 *
 * `GlobalClickMonitor` is the desktop's own; tests give the program a double that reports when told.
 *
 * Thread affinity: create, use and destroy on the GUI thread; both signals are emitted there.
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
    /** @brief A press outside the program's windows. */
    void clickedOutside();
    /** @brief The program lost the focus to another window with no press it could see (a click
     * on a window it is not shown, a key that switched windows). */
    void focusTakenAway();
};
