#include "app/AppDelegate.h"

#include "account/SupabaseAuthManager.h"
#include "app/ApplicationMenu.h"
#include "engine/AppState.h"
#include "shell/ShellLogging.h"
#include "shell/panel/AppIconProvider.h"
#include "shell/panel/ControlPanelController.h"
#include "shell/panel/PanelPlacement.h"
#include "theme/Theme.h"
#include "theme/ZorvIconEngine.h"

#include "platform/core/DesktopEvents.h"
#include "platform/core/SystemClock.h"
#include "platform/desktop/StatusNotifierItem.h"
#include "platform/x11/GlobalClickMonitor.h"
#include "platform/x11/SystemTrayColors.h"
#include "platform/x11/X11WindowHints.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QMenu>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSessionManager>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <utility>

AppDelegate::AppDelegate(Services services, QObject *parent)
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
    if (!m_services.makeStatusNotifierItem) {
        m_services.makeStatusNotifierItem = []() -> std::unique_ptr<StatusNotifierItem> {
            QDBusConnection bus = QDBusConnection::sessionBus();
            if (!bus.isConnected())
                return nullptr;
            auto item = std::make_unique<StatusNotifierItem>(bus);
            if (!item->isRegistered())
                return nullptr;
            return item;
        };
    }
    AppIconProvider::addTo(m_services.engine);
}

AppDelegate::~AppDelegate()
{
    QObject::disconnect(m_runningSubscription);
    m_clickMonitor.reset();
    m_panel.reset();
    m_panelController.reset();
    if (m_statusNotifierItem)
        m_statusNotifierItem->setMenu(nullptr);
}

void AppDelegate::applicationDidFinishLaunching()
{
    configureMainMenu();
    createMainWindow();

    m_statusNotifierItem = m_services.makeStatusNotifierItem();
    if (m_statusNotifierItem) {
        m_statusNotifierMenu.reset(m_menu->makeStatusNotifierMenu());
        m_statusNotifierItem->setToolTip(QStringLiteral("Quenlith"));
        m_statusNotifierItem->setIconThemePath(m_services.trayIconThemePath);
        m_statusNotifierItem->setMenu(m_statusNotifierMenu.get());
        connect(m_statusNotifierItem.get(), &StatusNotifierItem::activated, this,
            &AppDelegate::statusNotifierItemActivated);
        connect(m_statusNotifierItem.get(), &StatusNotifierItem::hostAvailableChanged, this, &AppDelegate::chooseTray);
        // A host that shows the item's menu for a click on the icon (GNOME's, for a left click)
        // tells the program of no other click: the menu's opening is that click, and closes an open
        // panel as a click on the icon does. Its first item opens the panel again.
        connect(m_statusNotifierItem.get(), &StatusNotifierItem::menuOpened, this, [this] {
            m_hostMenuShown = true;
            if (m_panel)
                closePanel();
        });
        connect(m_statusNotifierItem.get(), &StatusNotifierItem::menuClosed, this, &AppDelegate::hostMenuClosed);
    }
    // A watcher on the bus answers about its host in a moment: the XEmbed icon waits for that, so
    // that a desktop with both trays (Xfce) does not show it first and then the item.
    if (m_statusNotifierItem && m_services.systemTrayAvailable && m_statusNotifierItem->watcherOnBus()) {
        m_awaitingTrayHost = true;
        QTimer::singleShot(trayHostAnswerTime, this, [this] {
            m_awaitingTrayHost = false;
            chooseTray();
        });
    }
    chooseTray();
    // A new tray embeds the icon afresh, a tray's new theme may ask for another colour; the
    // images shown to StatusNotifierItem hosts follow the application palette (eventFilter).
    if (m_services.desktopEvents) {
        connect(m_services.desktopEvents, &DesktopEvents::systemTrayChanged, this, [this] {
            if (m_statusItem)
                followTrayBackground();
        });
    }

    // The current value first, then every change.
    const auto runningChanged = [this] {
        const bool running = m_services.model.isRunning();
        updateTrayMark(running);
        m_menu->setRunning(running);
    };
    m_runningSubscription = connect(&m_services.model, &AppState::isRunningChanged, this, runningChanged);
    runningChanged();

    m_services.model.refreshApps();
    if (m_mainWindow)
        showMainWindow();
    if (m_services.startUpdater)
        m_services.startUpdater();
}

void AppDelegate::applicationWillTerminate()
{
    closePanel();
    m_services.model.stop();
    if (m_mainWindow && m_mainWindow->isVisible())
        saveMainWindowFrame();
    // The record of a session just ended is on disk before the process goes; its upload is not awaited.
    m_services.model.saveSettings();
}

void AppDelegate::commitSessionData()
{
    // Only data: the logout may yet be cancelled, and a checkpoint leaves the program running. A
    // running session is recorded when it stops, and at the session's real end that is the
    // termination above (the event loop's end, after the session manager's or the system's request
    // to quit); what is already recorded is on disk from here.
    if (m_mainWindow && m_mainWindow->isVisible())
        saveMainWindowFrame();
    m_services.model.saveSettings();
}

void AppDelegate::followApplication(QGuiApplication &app)
{
    connect(&app, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
    connect(&app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { commitSessionData(); });
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (hasVisibleWindows) {
        // What the desktop does for a program started again: its window comes forward.
        if (m_mainWindow && m_mainWindow->isVisible()) {
            m_mainWindow->raise();
            m_mainWindow->requestActivate();
        }
        return true;
    }
    if (m_mainWindow)
        showMainWindow();
    return true;
}

bool AppDelegate::hasVisibleWindows() const
{
    return (m_mainWindow && m_mainWindow->isVisible()) || (m_panel && m_panel->isVisible());
}

void AppDelegate::showMainWindowFromMenu()
{
    if (m_mainWindow)
        showMainWindow();
}

void AppDelegate::toggleTranslationFromMenu()
{
    m_services.model.toggle();
}

void AppDelegate::startTranslation()
{
    if (!m_services.model.isRunning())
        m_services.model.toggle();
}

void AppDelegate::hideMainWindow()
{
    closePanel();
    if (!m_mainWindow)
        return;
    if (m_mainWindow->isVisible())
        saveMainWindowFrame();
    m_mainWindow->hide();
}

void AppDelegate::togglePopover()
{
    if (m_services.waylandSession && m_hostMenuShown && !m_panel) {
        m_panelAfterHostMenu = true;
        waitForHostMenu(hostMenuCloseWait);
        return;
    }
    togglePanel(std::nullopt);
}

void AppDelegate::waitForHostMenu(std::chrono::milliseconds wait)
{
    if (!m_hostMenuTimer) {
        m_hostMenuTimer = std::make_unique<QTimer>();
        m_hostMenuTimer->setSingleShot(true);
        connect(m_hostMenuTimer.get(), &QTimer::timeout, this, &AppDelegate::openPanelAfterHostMenu);
    }
    m_hostMenuTimer->start(wait);
}

void AppDelegate::hostMenuClosed()
{
    m_hostMenuShown = false;
    // The shell gives the focus back to the window that had it once its menu has gone, a moment
    // after it says that the menu closed: a panel that took the focus before would lose it at once.
    if (m_panelAfterHostMenu)
        waitForHostMenu(hostMenuSettle);
}

void AppDelegate::openPanelAfterHostMenu()
{
    m_hostMenuShown = false;
    if (std::exchange(m_panelAfterHostMenu, false) && !m_panel)
        showPanel(std::nullopt);
}

void AppDelegate::panelRequested(const QByteArray &activationToken)
{
    togglePanel(std::nullopt, activationToken);
}

void AppDelegate::togglePanel(std::optional<QPoint> clickedAt, const QByteArray &activationToken)
{
    if (m_panel && m_panel->isVisible())
        closePanel();
    else
        showPanel(clickedAt, activationToken);
}

void AppDelegate::statusItemActivated(QSystemTrayIcon::ActivationReason reason)
{
    // A quick second click arrives as a double click: it is a click all the same.
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
        return;
    toggleUnlessClosingClick(std::nullopt);
}

void AppDelegate::statusNotifierItemActivated(QPoint screenPosition)
{
    toggleUnlessClosingClick(screenPosition);
}

void AppDelegate::toggleUnlessClosingClick(std::optional<QPoint> clickedAt)
{
    const QDateTime closedAt = std::exchange(m_closedByClickOutsideAt, QDateTime());
    if (closedAt.isValid() && !m_panel) {
        const qint64 since = closedAt.msecsTo(m_services.clock->now());
        if (since >= 0 && since <= closingClickWindow.count())
            return; // the press of this click closed the panel already
    }
    togglePanel(clickedAt);
}

StatusNotifierItem *AppDelegate::statusNotifierItem() const
{
    return m_statusNotifierItem && m_statusNotifierItem->hostAvailable() ? m_statusNotifierItem.get() : nullptr;
}

void AppDelegate::chooseTray()
{
    const bool hostShowsItem = m_statusNotifierItem && m_statusNotifierItem->hostAvailable();
    if (hostShowsItem) {
        // Qt's icon decided at the start whether it speaks to a host or to the XEmbed tray, and
        // keeps to it: from here on only the item shows.
        if (m_statusItem)
            qCInfo(lcShell) << "tray: a StatusNotifierItem host appeared; the icon moves there";
        m_statusItem.reset();
        if (m_awaitingTrayHost)
            m_xembedIconAllowed = false;
    } else if (!m_statusItem && !m_awaitingTrayHost && m_services.systemTrayAvailable && m_xembedIconAllowed) {
        showXEmbedIcon();
    }
    m_menu->setHasPanelItem(!hostShowsItem && !m_statusItem);
    updateTrayMark(m_services.model.isRunning());
}

void AppDelegate::showXEmbedIcon()
{
    m_statusItem = std::make_unique<QSystemTrayIcon>(zorvImage(m_services.model.isRunning(), m_trayMarkColor));
    m_statusItem->setToolTip(QStringLiteral("Quenlith"));
    m_statusItem->setContextMenu(m_trayMenu.get());
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, &AppDelegate::statusItemActivated);
    m_statusItem->show();
    followTrayBackground();
}

void AppDelegate::updateTrayMark(bool running)
{
    if (m_statusItem)
        m_statusItem->setIcon(zorvImage(running, m_trayMarkColor));
    if (m_statusNotifierItem) {
        // Hosts colour the theme icon to their panel; the images, for hosts without the theme,
        // follow the application palette.
        m_statusNotifierItem->setIcon(
            running ? QStringLiteral("quenlith-session-symbolic") : QStringLiteral("quenlith-symbolic"),
            zorvImage(running));
    }
}

QIcon AppDelegate::zorvImage(bool active, std::optional<QColor> color)
{
    return QIcon(new ZorvIconEngine(active, color));
}

void AppDelegate::followTrayBackground()
{
    // The tray embeds the icon a moment after it is shown, and again after the tray restarts;
    // only then are its place and background known.
    m_trayColorAttempts = 0;
    m_trayColorSteadyTakes = 0;
    if (!m_trayColorTimer) {
        m_trayColorTimer = std::make_unique<QTimer>();
        m_trayColorTimer->setInterval(trayColorRetryInterval);
        connect(m_trayColorTimer.get(), &QTimer::timeout, this, &AppDelegate::takeTrayMarkColor);
    }
    m_trayColorTimer->start();
}

void AppDelegate::takeTrayMarkColor()
{
    if (!m_statusItem || ++m_trayColorAttempts > trayColorAttempts) {
        m_trayColorTimer->stop();
        return;
    }
    const QRect icon = m_statusItem->geometry();
    if (!icon.isValid())
        return;
    // Just embedded, the icon's place may not show the tray's background yet (its panel is drawn
    // and composited a moment later): the colour counts once it has held for a second.
    // The colour the tray asks for counts only where it stands out against the panel the icon
    // sits on, which is looked at on every desktop.
    QImage picture;
    QScreen *screen = QGuiApplication::screenAt(icon.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        picture = screen->grabWindow(0, icon.x(), icon.y(), icon.width(), icon.height()).toImage();
    const std::optional<QColor> color = SystemTrayColors::markColor(SystemTrayColors::requestedColor(), picture);
    if (!color)
        return;
    if (color == m_trayMarkColor) {
        if (++m_trayColorSteadyTakes >= trayColorSteadyTakes)
            m_trayColorTimer->stop();
        return;
    }
    m_trayColorSteadyTakes = 1;
    m_trayMarkColor = color;
    m_statusItem->setIcon(zorvImage(m_services.model.isRunning(), m_trayMarkColor));
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The toolkit tells every window of a new application palette or desktop theme; the main
    // window lives as long as the program.
    if (watched == m_mainWindow.get()
        && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)) {
        updateTrayMark(m_services.model.isRunning());
        return false;
    }
    if (watched == m_mainWindow.get() && event->type() == QEvent::Close) {
        event->ignore();
        windowShouldClose();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::configureMainMenu()
{
    m_menu = new ApplicationMenu(!m_services.systemTrayAvailable, this);
    connect(
        m_menu->action(ApplicationMenu::Item::open), &QAction::triggered, this, &AppDelegate::showMainWindowFromMenu);
    connect(m_menu->action(ApplicationMenu::Item::translation), &QAction::triggered, this,
        &AppDelegate::toggleTranslationFromMenu);
    connect(m_menu->action(ApplicationMenu::Item::hide), &QAction::triggered, this, &AppDelegate::hideMainWindow);
    connect(m_menu->action(ApplicationMenu::Item::checkForUpdates), &QAction::triggered, this, [this] {
        if (m_services.checkForUpdates)
            m_services.checkForUpdates();
    });
    // The application's own quit: the event loop ends and the program's termination runs.
    connect(m_menu->action(ApplicationMenu::Item::quit), &QAction::triggered, qApp, &QCoreApplication::quit,
        Qt::QueuedConnection);
    connect(m_menu->action(ApplicationMenu::Item::panel), &QAction::triggered, this, &AppDelegate::togglePopover);
    m_trayMenu.reset(m_menu->makeMenu());
}

void AppDelegate::createMainWindow()
{
    m_mainWindow = loadWindow("qrc:/qt-project.org/imports/Quenlith/App/MainWindowFrame.qml",
        {{QStringLiteral("applicationMenu"), QVariant::fromValue(m_menu)},
            {QStringLiteral("contentSource"), m_services.mainWindowContent},
            {QStringLiteral("contentModel"), QVariant::fromValue(m_services.mainWindowModel)}});
    m_mainWindow->setTitle(QStringLiteral("Quenlith"));
    m_mainWindow->setColor(Theme::bg());
    fitMainWindowToMenuBar();
    m_mainWindow->resize(contentSize + QSize(0, m_menuBarHeight));
    restoreMainWindowFrame();
    m_mainWindow->installEventFilter(this);
    if (auto *bar = m_mainWindow->property("menuBar").value<QQuickItem *>())
        connect(bar, &QQuickItem::implicitHeightChanged, this, &AppDelegate::fitMainWindowToMenuBar);
}

void AppDelegate::fitMainWindowToMenuBar()
{
    // The content keeps its own sizes; the window adds the menu bar above it.
    const auto *bar = m_mainWindow->property("menuBar").value<QQuickItem *>();
    const int height = bar ? int(std::ceil(bar->implicitHeight())) : 0;
    const int grown = height - m_menuBarHeight;
    m_menuBarHeight = height;
    m_mainWindow->setMinimumSize(contentMinimumSize + QSize(0, height));
    if (grown != 0)
        m_mainWindow->resize(m_mainWindow->size() + QSize(0, grown));
}

void AppDelegate::showMainWindow()
{
    m_services.model.refreshApps();
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->requestActivate();
}

void AppDelegate::showPanel(std::optional<QPoint> clickedAt, const QByteArray &activationToken)
{
    m_services.model.refreshApps();

    auto controller = std::make_unique<ControlPanelController>(
        m_services.model, m_services.account, [this] { bringMainWindowForward(); },
        // The application's own quit, as the menu's: the termination handler ends a running session.
        [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); });
    auto panel = loadWindow("qrc:/qt-project.org/imports/Quenlith/Shell/ControlPanelWindow.qml",
        {{QStringLiteral("state"), QVariant::fromValue(&m_services.model)},
            {QStringLiteral("auth"), QVariant::fromValue(&m_services.account)},
            {QStringLiteral("controller"), QVariant::fromValue(controller.get())}});
    // Elsewhere the panel opens without taking the focus from the window the user works in; in a
    // Wayland session losing the focus is how it learns of a click outside (Services).
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (!m_services.waylandSession)
        flags |= Qt::WindowDoesNotAcceptFocus;
    panel->setFlags(flags);
    panel->setColor(Qt::transparent);
    panel->resize(PanelPlacement::panelSize);

    // The XEmbed icon's place, else where a StatusNotifierItem host said its icon was clicked.
    std::optional<QRect> icon;
    if (m_statusItem && m_statusItem->geometry().isValid())
        icon = m_statusItem->geometry();
    else if (clickedAt)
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
    panel->setPosition(PanelPlacement::origin(icon, pointer, visibleFrame));

    X11WindowHints::asUtilityWindow(*panel);
    X11WindowHints::showOnAllDesktops(*panel);
    X11WindowHints::skipTaskbarAndPager(*panel);
    X11WindowHints::setStartupId(*panel, activationToken);
    panel->show();
    panel->raise();
    if (m_services.waylandSession)
        X11WindowHints::activate(*panel);
    m_panel = std::move(panel);
    if (m_panelController)
        m_panelController.release()->deleteLater();
    m_panelController = std::move(controller);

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
    connect(m_clickMonitor.get(), &OutsideClickMonitor::clickedOutside, this, &AppDelegate::closePanelForClickOutside);
    m_clickMonitor->start();
}

void AppDelegate::closePanelForClickOutside()
{
    if (!m_panel)
        return;
    m_closedByClickOutsideAt = m_services.clock->now();
    closePanel();
}

void AppDelegate::closePanel()
{
    m_clickMonitor.reset();
    if (!m_panel)
        return;
    m_panel->hide();
    // The panel may be closing from one of its own handlers: it goes once the event loop is back,
    // and its controller, which its bindings read, goes after it.
    m_panel.release()->deleteLater();
    if (m_panelController)
        m_panelController.release()->deleteLater();
}

void AppDelegate::bringMainWindowForward()
{
    // The first of the program's windows titled like the main window, panels skipped; it may be
    // hidden, since the main window is kept when it is closed.
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->type() == Qt::Tool || window->type() == Qt::Popup || window->type() == Qt::ToolTip)
            continue;
        if (window->title() != u"Quenlith")
            continue;
        window->show();
        window->raise();
        window->requestActivate();
        return;
    }
}

void AppDelegate::windowShouldClose()
{
    hideMainWindow();
}

void AppDelegate::saveMainWindowFrame()
{
    m_services.settings.setValue(QLatin1String(frameAutosaveName), m_mainWindow->geometry());
}

void AppDelegate::restoreMainWindowFrame()
{
    // The saved frame gives the size the user left the window at, on the screen it was on; the
    // window is then centred there, as on the first start.
    const QVariant saved = m_services.settings.value(QLatin1String(frameAutosaveName));
    const QRect frame = saved.typeId() == QMetaType::QRect ? saved.toRect() : QRect();
    QScreen *screen = frame.isValid() ? QGuiApplication::screenAt(frame.center()) : nullptr;
    if (screen) {
        const QSize size = frame.size().boundedTo(screen->availableGeometry().size());
        m_mainWindow->resize(size.expandedTo(m_mainWindow->minimumSize()));
    } else {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        QRect centred(QPoint(0, 0), m_mainWindow->size());
        centred.moveCenter(screen->availableGeometry().center());
        m_mainWindow->setPosition(centred.topLeft());
    }
}

std::unique_ptr<QQuickWindow> AppDelegate::loadWindow(const char *url, const QVariantMap &properties)
{
    QQmlComponent component(&m_services.engine, QUrl(QString::fromLatin1(url)));
    QObject *object = component.createWithInitialProperties(properties);
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window)
        qFatal("%s: %s", url, qPrintable(component.errorString()));
    return std::unique_ptr<QQuickWindow>(window);
}
