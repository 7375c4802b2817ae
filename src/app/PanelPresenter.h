#pragma once

#include "platform/x11/GlobalClickMonitor.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPoint>
#include <QRect>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class OutsideClickMonitor;
class QQuickWindow;
class QTimer;

/**
 * @brief The control panel's presenter: opens a panel made afresh at every opening where the tray
 * icon is (else where a host said it was clicked, else at the pointer or the desktop's status
 * area), watches for clicks outside it while it is open, closes and discards it, and lets a panel
 * chosen in a StatusNotifierItem host's menu wait for that menu to close.
 *
 * GUI thread only. The clock is not owned and outlives the presenter; the panel, its controller,
 * the click monitor and the timer are owned. A closed panel and its controller go once the event
 * loop is back (the panel may be closing from one of its own handlers).
 */
class PanelPresenter : public QObject
{
    Q_OBJECT

public:
    /** @brief One opening's panel: its window and the controller its bindings read. */
    struct Panel {
        std::unique_ptr<QQuickWindow> window;
        std::unique_ptr<QObject> controller;
    };

    /** @brief What the presenter talks to. */
    struct Services {
        /** @brief Makes the panel for an opening, not yet shown; the presenter places and shows it. */
        std::function<Panel()> makePanel;
        /** @brief Makes the monitor of clicks outside an open panel; none: the desktop's own. */
        std::function<std::unique_ptr<OutsideClickMonitor>(GlobalClickMonitor::WindowList)> makeClickMonitor;
        /** @brief Times the tray's clicks against the monitor's; none: the system clock. Not owned. */
        const Clock *clock = nullptr;
        /** @brief Where the tray placed its XEmbed icon, if it has; none: no such icon. */
        std::function<std::optional<QRect>()> trayIconPlace;
        /**
         * @brief Whether the program runs under XWayland in a Wayland session: the panel then
         * takes the focus as it opens and closes when the program loses it, and without a tray's
         * position it opens at the desktop's status area instead of at the pointer.
         */
        bool waylandSession = false;
    };

    /**
     * @brief How long after a click outside closed the panel a tray activation still counts as
     * that same click. Where the tray draws the icon in its own process (StatusNotifierItem), a
     * press on the icon lands outside the program: the monitor closes the panel at the press and
     * the tray's activation follows at the release.
     */
    static constexpr std::chrono::milliseconds closingClickWindow {500};
    /** @brief How long a panel chosen in a host's menu waits for the menu to close, in a Wayland
     * session (see `toggleFromMenu`), when the host does not say that it closed. */
    static constexpr std::chrono::milliseconds hostMenuCloseWait {1000};
    /** @brief How long after the host's menu closed such a panel opens: the shell gives the focus
     * back to the window that had it once the menu has gone. */
    static constexpr std::chrono::milliseconds hostMenuSettle {300};

    explicit PanelPresenter(Services services, QObject *parent = nullptr);
    ~PanelPresenter() override;

    /** @brief The open panel's window; null while none is open. */
    [[nodiscard]] QQuickWindow *window() const { return m_panel.get(); }
    [[nodiscard]] bool isVisible() const;

    /** @brief Opens the panel at @p clickedAt (see `open`), or closes the open one. */
    void toggle(std::optional<QPoint> clickedAt, const QByteArray &activationToken = {});
    /** @brief A menu's "Панель управления": toggles the panel. Chosen in a host's menu in a Wayland
     * session, the panel opens once the host has closed its menu: the shell gives the focus back to
     * the window it had when its menu closes, which would close a panel that took it. */
    void toggleFromMenu();
    /** @brief A click on the tray icon: toggles the panel, unless it is the click whose press
     * already closed it. */
    void toggleUnlessClosingClick(std::optional<QPoint> clickedAt);
    /** @brief Opens the panel under the XEmbed icon, else under @p clickedAt (where a
     * StatusNotifierItem host said its icon was clicked), else at the pointer; as the answer to
     * the launch @p activationToken names, when one does. */
    void open(std::optional<QPoint> clickedAt, const QByteArray &activationToken = {});
    /** @brief Closes the open panel, if any. */
    void close();

    /** @brief A host shows the item's menu: that is a click on the icon, and closes an open panel. */
    void hostMenuOpened();
    /** @brief The host's menu closed: a panel chosen in it opens once the shell has settled. */
    void hostMenuClosed();

private:
    /** @brief Opens a panel chosen in the host's menu after @p wait, unless told again first. */
    void waitForHostMenu(std::chrono::milliseconds wait);
    /** @brief The wait is over (the menu closed and the shell settled, or the host never said that
     * it closed): a panel chosen in the menu opens. */
    void openAfterHostMenu();
    void closeForClickOutside();
    [[nodiscard]] QPoint placeFor(std::optional<QPoint> clickedAt) const;

    Services m_services;
    std::unique_ptr<QQuickWindow> m_panel;
    /** @brief The panel's controller; made and discarded with the panel. */
    std::unique_ptr<QObject> m_controller;
    std::unique_ptr<OutsideClickMonitor> m_clickMonitor;
    /** @brief When a click outside last closed the panel; invalid when none is pending. */
    QDateTime m_closedByClickOutsideAt;
    /** @brief Whether a StatusNotifierItem host shows the item's menu now, as it says. */
    bool m_hostMenuShown = false;
    /** @brief A panel chosen in the host's menu, to open once the menu has closed. */
    bool m_panelAfterHostMenu = false;
    /** @brief Until the host's menu closes, then until the shell has settled. */
    std::unique_ptr<QTimer> m_hostMenuTimer;
};
