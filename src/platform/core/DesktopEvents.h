#pragma once

#include <QObject>

/**
 * @brief What the overlay needs to hear from the desktop around it: the current workspace
 * changed, another window became active, and whether a compositing manager runs (without one a
 * window cannot be translucent).
 *
 * Thread affinity: GUI thread; the signals are emitted there.
 */
class DesktopEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~DesktopEvents() override = default;

    /** @brief Whether a compositing manager owns the screen now. */
    [[nodiscard]] virtual bool isCompositing() const = 0;

Q_SIGNALS:
    /** @brief The user switched to another workspace. */
    void currentDesktopChanged();
    /** @brief The window manager made another window the active one. */
    void activeWindowChanged();
    /** @brief A compositing manager started or quit: `isCompositing()` has a new answer. */
    void compositingChanged();
};
