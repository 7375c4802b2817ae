#include "app/AppDelegate.h"

#include "account/SupabaseAuthManager.h"
#include "app/ApplicationMenu.h"
#include "app/QmlWindowLoader.h"
#include "engine/AppState.h"
#include "shell/panel/AppIconProvider.h"
#include "shell/panel/ControlPanelController.h"

#include "platform/desktop/StatusNotifierItem.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSessionManager>
#include <QSettings>

#include <utility>

AppDelegate::AppDelegate(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    AppIconProvider::addTo(m_services.engine);
}

AppDelegate::~AppDelegate()
{
    QObject::disconnect(m_runningSubscription);
    m_panels.reset();
    m_tray.reset();
}

void AppDelegate::applicationDidFinishLaunching()
{
    configureMainMenu();
    m_mainWindow = std::make_unique<MainWindowHost>(MainWindowHost::Services {
        m_services.engine, m_services.settings, *m_menu, m_services.mainWindowContent, m_services.mainWindowModel});
    connect(m_mainWindow.get(), &MainWindowHost::closeRequested, this, &AppDelegate::windowShouldClose);

    m_tray = std::make_unique<TrayPresence>(TrayPresence::Services {*m_menu, m_services.systemTrayAvailable,
        m_services.makeStatusNotifierItem, m_services.trayIconThemePath, m_services.desktopEvents});
    m_panels = std::make_unique<PanelPresenter>(
        PanelPresenter::Services {[this] { return makePanel(); }, m_services.makeClickMonitor, m_services.clock,
            [this] { return m_tray->xembedIconPlace(); }, m_services.waylandSession});
    connect(m_tray.get(), &TrayPresence::xembedIconActivated, this, &AppDelegate::statusItemActivated);
    connect(m_tray.get(), &TrayPresence::itemActivated, this, &AppDelegate::statusNotifierItemActivated);
    connect(m_tray.get(), &TrayPresence::hostMenuOpened, m_panels.get(), &PanelPresenter::hostMenuOpened);
    connect(m_tray.get(), &TrayPresence::hostMenuClosed, m_panels.get(), &PanelPresenter::hostMenuClosed);
    // The images shown to StatusNotifierItem hosts follow the application palette.
    connect(m_mainWindow.get(), &MainWindowHost::appearanceChanged, m_tray.get(), &TrayPresence::refreshMark);
    m_tray->start(m_services.model.isRunning());

    // The current value first, then every change.
    const auto runningChanged = [this] {
        const bool running = m_services.model.isRunning();
        m_tray->setRunning(running);
        m_menu->setRunning(running);
    };
    m_runningSubscription = connect(&m_services.model, &AppState::isRunningChanged, this, runningChanged);
    runningChanged();

    m_services.model.refreshApps();
    showMainWindow();
    if (m_services.startUpdater)
        m_services.startUpdater();
}

void AppDelegate::applicationWillTerminate()
{
    closePanel();
    m_services.model.stop();
    if (m_mainWindow)
        m_mainWindow->saveFrame();
    // The record of a session just ended is on disk before the process goes; its upload is not awaited.
    m_services.model.saveSettings();
}

void AppDelegate::commitSessionData()
{
    // Only data: the logout may yet be cancelled, and a checkpoint leaves the program running. A
    // running session is recorded when it stops, and at the session's real end that is the
    // termination above (the event loop's end, after the session manager's or the system's request
    // to quit); what is already recorded is on disk from here.
    if (m_mainWindow)
        m_mainWindow->saveFrame();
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
        if (m_mainWindow)
            m_mainWindow->raiseIfVisible();
        return true;
    }
    showMainWindow();
    return true;
}

bool AppDelegate::hasVisibleWindows() const
{
    return (m_mainWindow && m_mainWindow->isVisible()) || (m_panels && m_panels->isVisible());
}

void AppDelegate::showMainWindowFromMenu()
{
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
    if (m_mainWindow)
        m_mainWindow->hide();
}

void AppDelegate::togglePopover()
{
    if (m_panels)
        m_panels->toggleFromMenu();
}

void AppDelegate::panelRequested(const QByteArray &activationToken)
{
    togglePanel(std::nullopt, activationToken);
}

void AppDelegate::statusItemActivated(QSystemTrayIcon::ActivationReason reason)
{
    // A quick second click arrives as a double click: it is a click all the same.
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
        return;
    if (m_panels)
        m_panels->toggleUnlessClosingClick(std::nullopt);
}

void AppDelegate::statusNotifierItemActivated(QPoint screenPosition)
{
    if (m_panels)
        m_panels->toggleUnlessClosingClick(screenPosition);
}

QIcon AppDelegate::zorvImage(bool active, std::optional<QColor> color)
{
    return TrayPresence::markImage(active, color);
}

QSystemTrayIcon *AppDelegate::statusItem() const
{
    return m_tray ? m_tray->xembedIcon() : nullptr;
}

StatusNotifierItem *AppDelegate::statusNotifierItem() const
{
    return m_tray ? m_tray->statusNotifierItem() : nullptr;
}

QQuickWindow *AppDelegate::mainWindow() const
{
    return m_mainWindow ? m_mainWindow->window() : nullptr;
}

QQuickWindow *AppDelegate::panel() const
{
    return m_panels ? m_panels->window() : nullptr;
}

void AppDelegate::togglePanel(std::optional<QPoint> clickedAt, const QByteArray &activationToken)
{
    if (m_panels)
        m_panels->toggle(clickedAt, activationToken);
}

void AppDelegate::closePanel()
{
    if (m_panels)
        m_panels->close();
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
}

void AppDelegate::showMainWindow()
{
    if (!m_mainWindow)
        return;
    m_services.model.refreshApps();
    m_mainWindow->show();
}

PanelPresenter::Panel AppDelegate::makePanel()
{
    m_services.model.refreshApps();
    auto controller = std::make_unique<ControlPanelController>(
        m_services.model, m_services.account, [] { MainWindowHost::bringProgramWindowForward(); },
        // The application's own quit, as the menu's: the termination handler ends a running session.
        [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); });
    auto window
        = QmlWindowLoader::load(m_services.engine, "qrc:/qt-project.org/imports/Quenlith/Shell/ControlPanelWindow.qml",
            {{QStringLiteral("state"), QVariant::fromValue(&m_services.model)},
                {QStringLiteral("auth"), QVariant::fromValue(&m_services.account)},
                {QStringLiteral("controller"), QVariant::fromValue(controller.get())}});
    return {std::move(window), std::move(controller)};
}

void AppDelegate::windowShouldClose()
{
    hideMainWindow();
}
