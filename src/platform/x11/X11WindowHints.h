#pragma once

#include <QByteArrayView>
#include <QString>

class QWindow;

/**
 * @brief Window-manager hints that Qt has no API for, set on the program's own windows through
 * Qt's X11 connection. Call them after the native window exists and before the window is first
 * shown: the window manager reads them when it maps the window, and Qt keeps the states it finds
 * when it writes its own. Each does nothing off X11 (offscreen, Wayland). GUI thread only.
 */
class X11WindowHints
{
public:
    /**
     * @brief A window of the program's own that floats over the others and belongs to none of
     * them (the control panel, its shadow, the overlays): made with the type Qt::Window, it gets
     * here the window types Qt gives a frameless Qt::Tool (utility, KDE's override, normal). With
     * Qt::Tool itself Qt also names the program's client leader as the window's owner
     * (WM_TRANSIENT_FOR), a window that no window manager shows: mutter reports that as invalid
     * for every such window.
     */
    static void asUtilityWindow(QWindow &window);
    /**
     * @brief Asks the window manager to give the shown @p window the focus as a pager would
     * (_NET_ACTIVE_WINDOW from source 2). Qt's own request goes as the application's, with the
     * time of the last X event the program saw, which a click on a Wayland shell never gives an
     * X client: mutter refuses such a request as focus stealing and marks the window as demanding
     * attention instead. The request carries the server's time now, which takes a round trip on
     * a connection of its own.
     */
    static void activate(QWindow &window);
    /**
     * @brief Names the launch that @p window answers (_NET_STARTUP_ID, before its first show): a
     * second start of the program hands over the id its launcher gave it, a startup notification
     * id or an XDG activation token. Window managers that prevent focus stealing (KWin, mutter)
     * grant the window the focus that launch was meant for.
     */
    static void setStartupId(QWindow &window, QByteArrayView startupId);
    /**
     * @brief Tells the launcher that the launch @p startupId has shown what it asked for (the
     * startup notification's "remove" message), which ends its busy feedback.
     */
    static void endLaunch(QByteArrayView startupId);
    /** @brief On every workspace: _NET_WM_DESKTOP 0xFFFFFFFF and the sticky state. */
    static void showOnAllDesktops(QWindow &window);
    /** @brief Neither in the task bar nor in the pager (nor, with most window managers, in the
     * window switcher). */
    static void skipTaskbarAndPager(QWindow &window);
    /** @brief Asks a compositing manager that adds shadows of its own (picom's `_COMPTON_SHADOW`)
     * to leave this window without one: it draws its own, or is one. */
    static void withoutCompositorShadow(QWindow &window);
    /** @brief Stacks the unmanaged @p window (override-redirect) just below the top-level window
     * that holds @p above (its frame, when the window manager gave it one). */
    static void stackBelow(QWindow &window, QWindow &above);
    /** @brief The running window manager's name (_NET_WM_NAME of its _NET_SUPPORTING_WM_CHECK
     * window, e.g. "KWin", "Mutter", "Openbox"); empty without one or off X11. */
    [[nodiscard]] static QString windowManagerName();
    /** @brief Whether a compositing manager owns the window's screen (_NET_WM_CM_S<screen>), so
     * that the window's transparent pixels show what lies behind it. False off X11. */
    [[nodiscard]] static bool isComposited(QWindow &window);
};
