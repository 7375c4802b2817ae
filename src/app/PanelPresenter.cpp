#include "app/PanelPresenter.h"

#include "shell/panel/PanelPlacement.h"

#include "platform/core/OutsideClickMonitor.h"
#include "platform/core/SystemClock.h"
#include "platform/x11/X11WindowHints.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <utility>

PanelPresenter::PanelPresenter(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (!m_services.clock)
        m_services.clock = &SystemClock::shared();
    if (!m_services.makeClickMonitor) {
        m_services.makeClickMonitor = [wayland = m_services.waylandSession](GlobalClickMonitor::WindowList ownWindows) {
            auto monitor = std::make_unique<GlobalClickMonitor>(std::move(ownWindows));
            monitor->setWatchesActivation(wayland);
            return monitor;
        };
    }
}

PanelPresenter::~PanelPresenter()
{
    m_clickMonitor.reset();
    m_panel.reset();
    m_controller.reset();
}

bool PanelPresenter::isVisible() const
{
    return m_panel && m_panel->isVisible();
}

void PanelPresenter::toggle(std::optional<QPoint> clickedAt, const QByteArray &activationToken)
{
    if (isVisible())
        close();
    else
        open(clickedAt, activationToken);
}

void PanelPresenter::toggleFromMenu()
{
    if (m_services.waylandSession && m_hostMenuShown && !m_panel) {
        m_panelAfterHostMenu = true;
        waitForHostMenu(hostMenuCloseWait);
        return;
    }
    toggle(std::nullopt);
}

void PanelPresenter::toggleUnlessClosingClick(std::optional<QPoint> clickedAt)
{
    const QDateTime closedAt = std::exchange(m_closedByClickOutsideAt, QDateTime());
    if (closedAt.isValid() && !m_panel) {
        const qint64 since = closedAt.msecsTo(m_services.clock->now());
        if (since >= 0 && since <= closingClickWindow.count())
            return; // the press of this click closed the panel already
    }
    toggle(clickedAt);
}

void PanelPresenter::hostMenuOpened()
{
    // A host that shows the item's menu for a click on the icon (GNOME's, for a left click) tells
    // the program of no other click: the menu's opening is that click, and closes an open panel as
    // a click on the icon does. Its first item opens the panel again.
    m_hostMenuShown = true;
    if (m_panel)
        close();
}

void PanelPresenter::hostMenuClosed()
{
    m_hostMenuShown = false;
    // The shell gives the focus back to the window that had it once its menu has gone, a moment
    // after it says that the menu closed: a panel that took the focus before would lose it at once.
    if (m_panelAfterHostMenu)
        waitForHostMenu(hostMenuSettle);
}

void PanelPresenter::waitForHostMenu(std::chrono::milliseconds wait)
{
    if (!m_hostMenuTimer) {
        m_hostMenuTimer = std::make_unique<QTimer>();
        m_hostMenuTimer->setSingleShot(true);
        connect(m_hostMenuTimer.get(), &QTimer::timeout, this, &PanelPresenter::openAfterHostMenu);
    }
    m_hostMenuTimer->start(wait);
}

void PanelPresenter::openAfterHostMenu()
{
    m_hostMenuShown = false;
    if (std::exchange(m_panelAfterHostMenu, false) && !m_panel)
        open(std::nullopt);
}

void PanelPresenter::open(std::optional<QPoint> clickedAt, const QByteArray &activationToken)
{
    Panel made = m_services.makePanel();
    std::unique_ptr<QQuickWindow> panel = std::move(made.window);
    // Elsewhere the panel opens without taking the focus from the window the user works in; in a
    // Wayland session losing the focus is how it learns of a click outside (Services).
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (!m_services.waylandSession)
        flags |= Qt::WindowDoesNotAcceptFocus;
    panel->setFlags(flags);
    panel->setColor(Qt::transparent);
    panel->resize(PanelPlacement::panelSize);
    panel->setPosition(placeFor(clickedAt));

    X11WindowHints::asUtilityWindow(*panel);
    X11WindowHints::showOnAllDesktops(*panel);
    X11WindowHints::skipTaskbarAndPager(*panel);
    X11WindowHints::setStartupId(*panel, activationToken);
    panel->show();
    panel->raise();
    if (m_services.waylandSession)
        X11WindowHints::activate(*panel);
    m_panel = std::move(panel);
    if (m_controller)
        m_controller.release()->deleteLater();
    m_controller = std::move(made.controller);

    m_closedByClickOutsideAt = QDateTime();
    m_clickMonitor = m_services.makeClickMonitor([] {
        // Every window of the program with a native window: the main window, the panel, the tray icon.
        QList<WId> windows;
        for (QWindow *window : QGuiApplication::allWindows()) {
            if (window->handle())
                windows << window->winId();
        }
        return windows;
    });
    connect(m_clickMonitor.get(), &OutsideClickMonitor::clickedOutside, this, &PanelPresenter::closeForClickOutside);
    m_clickMonitor->start();
}

QPoint PanelPresenter::placeFor(std::optional<QPoint> clickedAt) const
{
    // The XEmbed icon's place, else where a StatusNotifierItem host said its icon was clicked.
    std::optional<QRect> icon = m_services.trayIconPlace ? m_services.trayIconPlace() : std::nullopt;
    if (!icon && clickedAt)
        icon = QRect(*clickedAt, QSize(1, 1));
    // Without either, the pointer; in a Wayland session, where that is stale, the status area.
    if (!icon && m_services.waylandSession) {
        if (QScreen *primary = QGuiApplication::primaryScreen())
            icon = PanelPlacement::statusArea(primary->geometry(), primary->availableGeometry());
    }
    const QPoint pointer = QCursor::pos();
    const QPoint anchor = icon ? icon->center() : pointer;
    QScreen *screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect visibleFrame = screen ? screen->availableGeometry() : QRect(anchor, QSize(1, 1));
    return PanelPlacement::origin(icon, pointer, visibleFrame);
}

void PanelPresenter::closeForClickOutside()
{
    if (!m_panel)
        return;
    m_closedByClickOutsideAt = m_services.clock->now();
    close();
}

void PanelPresenter::close()
{
    m_clickMonitor.reset();
    if (!m_panel)
        return;
    m_panel->hide();
    // The panel may be closing from one of its own handlers: it goes once the event loop is back,
    // and its controller, which its bindings read, goes after it.
    m_panel.release()->deleteLater();
    if (m_controller)
        m_controller.release()->deleteLater();
}
