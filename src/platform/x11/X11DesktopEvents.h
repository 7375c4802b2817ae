#pragma once

#include "platform/core/DesktopEvents.h"

#include <memory>

/**
 * @brief Desktop events read from the X server: property changes of _NET_CURRENT_DESKTOP and
 * _NET_ACTIVE_WINDOW on the root window, and the owner of the compositing-manager selection
 * _NET_WM_CM_S<screen>, followed through the XFixes extension so that a compositor that quits or
 * starts during the session is heard of at once; likewise the owner of the XEmbed tray's selection
 * _NET_SYSTEM_TRAY_S<screen>, and the colours that owner asks for (_NET_SYSTEM_TRAY_COLORS).
 *
 * It keeps a connection of its own (event masks are per client, so selecting on the root through
 * Qt's connection would replace the mask Qt relies on) and reads it through a QSocketNotifier.
 * Without an X server (other Qt platforms) it never signals and reports no compositing.
 *
 * Thread affinity: create, use and destroy on the GUI thread.
 */
class X11DesktopEvents final : public DesktopEvents
{
    Q_OBJECT

public:
    explicit X11DesktopEvents(QObject *parent = nullptr);
    ~X11DesktopEvents() override;

    X11DesktopEvents(const X11DesktopEvents &) = delete;
    X11DesktopEvents &operator=(const X11DesktopEvents &) = delete;

    /** @brief Whether the X server could be reached. */
    [[nodiscard]] bool isAvailable() const;

    [[nodiscard]] bool isCompositing() const override;

private:
    void readEvents();
    /** @brief Listens to the property changes of the tray's current owner window. */
    void followTrayOwner();

    struct State;
    std::unique_ptr<State> m_state;
};
