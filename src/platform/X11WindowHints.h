#pragma once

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
    /** @brief On every workspace: _NET_WM_DESKTOP 0xFFFFFFFF and the sticky state. */
    static void showOnAllDesktops(QWindow &window);
    /** @brief Neither in the task bar nor in the pager (nor, with most window managers, in the
     * window switcher). */
    static void skipTaskbarAndPager(QWindow &window);
};
