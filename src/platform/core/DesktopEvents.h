#pragma once

#include <QObject>

/**
 * @brief What the overlay and the tray icon need to hear from the desktop around them: the current
 * workspace changed, another window became active, whether a compositing manager runs (without one
 * a window cannot be translucent), and the system tray was replaced or asks for other colours.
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
    /** @brief Another XEmbed system tray took over, or the tray changed the colours it asks its
     * icons for (_NET_SYSTEM_TRAY_COLORS): an icon's mark may need another colour. */
    void systemTrayChanged();
};
