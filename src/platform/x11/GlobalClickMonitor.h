#pragma once

#include "platform/core/OutsideClickMonitor.h"

#include <QList>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <memory>

/**
 * @brief While active, reports every left or right mouse-button press anywhere on the X display
 * that does not land on one of the program's own windows: in another application, on the desktop,
 * on a panel.
 *
 * It opens its own connection to the X server and selects XInput 2 raw button presses on the
 * root window only between `start()` and `stop()`, so an inactive monitor gets no events at all.
 * On each press it follows the windows under the pointer from the root down; the press is the
 * program's own when that path passes one of the windows that `ownWindows` returns, or when the
 * root's child under the pointer is the window manager's frame around one of them (a frame is an
 * ancestor that is not itself another client's window, which is how a tray icon embedded in a
 * panel stays apart from the panel).
 *
 * Without X11 (another Qt platform, Wayland without XWayland) `isAvailable()` is false and
 * `start()` only arms the activation fallback. Under XWayland a click on a native Wayland window
 * reaches no X client; for that case `setWatchesActivation(true)` (the default when
 * WAYLAND_DISPLAY is set) also reports the moment the application loses activation, unless the X
 * server still has the focus on one of the program's windows (Qt's inactivity can come late, while
 * the focus moves between two of them).
 *
 * Thread affinity: create, use and destroy on the GUI thread. The X connection is read through a
 * QSocketNotifier on that thread and `clickedOutside` is emitted there; `ownWindows` is called
 * there, once per press.
 */
class GlobalClickMonitor final : public OutsideClickMonitor
{
    Q_OBJECT

public:
    /** @brief Returns the X window ids (QWindow::winId()) of the program's windows. */
    using WindowList = std::function<QList<WId>()>;

    /**
     * @param ownWindows asked at every press; the windows it returns need not be mapped
     */
    explicit GlobalClickMonitor(WindowList ownWindows, QObject *parent = nullptr);
    ~GlobalClickMonitor() override;

    GlobalClickMonitor(const GlobalClickMonitor &) = delete;
    GlobalClickMonitor &operator=(const GlobalClickMonitor &) = delete;

    /** @brief Whether presses can be seen: the application runs on the xcb platform and the X
     * server speaks XInput 2. */
    [[nodiscard]] bool isAvailable() const;

    [[nodiscard]] bool isActive() const { return m_active; }

    void start() override;
    void stop() override;

    [[nodiscard]] bool watchesActivation() const { return m_watchesActivation; }

    /** @brief Whether losing the application's activation also counts as a click outside. */
    void setWatchesActivation(bool watches);

    // `clickedOutside`: a left or right press outside the program's windows (or, when activation
    // is watched, the application lost activation).

private:
    struct X;

    void readEvents();
    [[nodiscard]] bool pointerIsOverOwnWindow();
    [[nodiscard]] bool focusIsOnOwnWindow();
    void onApplicationStateChanged(Qt::ApplicationState state);

    WindowList m_ownWindows;
    std::unique_ptr<X> m_x;
    bool m_active = false;
    bool m_watchesActivation = false;
};
