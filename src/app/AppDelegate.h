#pragma once

#include "app/MainWindowHost.h"
#include "app/PanelPresenter.h"
#include "app/TrayPresence.h"
#include "platform/x11/GlobalClickMonitor.h"

#include <QColor>
#include <QIcon>
#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QSystemTrayIcon>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class ApplicationMenu;
class Clock;
class DesktopEvents;
class OutsideClickMonitor;
class QGuiApplication;
class QQmlEngine;
class QQuickWindow;
class QSettings;
class StatusNotifierItem;
class SupabaseAuthManager;

/**
 * @brief The application's delegate: the launch sequence, a second start and termination, and the
 * application menu; it makes and wires the parts that keep the rest: the tray icon with its mark
 * (`TrayPresence`), the main window, made once and afterwards only shown and hidden
 * (`MainWindowHost`), and the control panel, made afresh at every opening and discarded when it
 * closes (`PanelPresenter`).
 *
 * A QObject that the entry point drives; no toolkit delegate protocol. Its steps keep the names the
 * program's design gives them: `statusItem` is the QSystemTrayIcon, `togglePopover` opens or closes
 * the control-panel window, `applicationWillTerminate` runs on QCoreApplication::aboutToQuit and
 * `applicationShouldHandleReopen` answers a second start that SingleInstance hands over.
 *
 * GUI thread only. The model, the account manager, the settings, the QML engine, the clock and the
 * update manager are not owned and outlive the delegate; the menu and the three parts, made at the
 * launch with the windows, the tray icon and the click monitor they own, are owned.
 */
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    /** @brief What the delegate talks to. */
    struct Services {
        AppState &model;
        /** @brief The account whose sign-in the control panel follows. */
        SupabaseAuthManager &account;
        /**
         * @brief Where the main window's frame is kept: the model's settings object, which the
         * model writes to disk (`AppState::saveSettings`).
         */
        QSettings &settings;
        QQmlEngine &engine;
        /** @brief The update manager's user-started check ("Проверить обновления…"). */
        std::function<void()> checkForUpdates;
        /** @brief Starts the update manager's schedule; called once at the end of the launch. */
        std::function<void()> startUpdater;
        /** @brief False: no tray, so the menu carries the control panel's item. */
        bool systemTrayAvailable = true;
        /**
         * @brief The main window's content: a QML view loaded under the menu bar and handed
         * `mainWindowModel` as its `model`; none leaves the window empty. The model is not owned.
         */
        QUrl mainWindowContent;
        QObject *mainWindowModel = nullptr;
        /** @brief Makes the monitor of clicks outside an open panel; none: the desktop's own. */
        std::function<std::unique_ptr<OutsideClickMonitor>(GlobalClickMonitor::WindowList)> makeClickMonitor;
        /** @brief Times the tray's clicks against the monitor's; none: the system clock. Not owned. */
        const Clock *clock = nullptr;
        /**
         * @brief Makes the tray icon for StatusNotifierItem hosts; none: one on the session bus,
         * where it is connected. Used while a host shows it; else the XEmbed tray's icon is.
         */
        std::function<std::unique_ptr<StatusNotifierItem>()> makeStatusNotifierItem;
        /** @brief Where hosts find the tray's theme icons besides their theme; empty: installed. */
        QString trayIconThemePath;
        /**
         * @brief Whether the program runs under XWayland in a Wayland session. The desktop then
         * tells an X client nothing of clicks on native windows, on the shell's bar or background,
         * and the pointer it reports is stale while over them. So there the panel takes the focus
         * as it opens and closes when the program loses it, and without a tray's position it
         * opens at the desktop's status area instead of at the pointer.
         */
        bool waylandSession = qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
        /** @brief Says when the XEmbed tray was replaced or asks for other colours, after which
         * the mark takes its colour again; none: only when the icon is shown. Not owned. */
        DesktopEvents *desktopEvents = nullptr;
    };

    /** @brief The timings and sizes of the delegate's parts, by the names the program gives them. */
    static constexpr std::chrono::milliseconds closingClickWindow = PanelPresenter::closingClickWindow;
    static constexpr std::chrono::milliseconds trayColorRetryInterval = TrayPresence::colorRetryInterval;
    static constexpr int trayColorAttempts = TrayPresence::colorAttempts;
    static constexpr int trayColorSteadyTakes = TrayPresence::colorSteadyTakes;
    static constexpr std::chrono::milliseconds trayHostAnswerTime = TrayPresence::hostAnswerTime;
    static constexpr std::chrono::milliseconds hostMenuCloseWait = PanelPresenter::hostMenuCloseWait;
    static constexpr std::chrono::milliseconds hostMenuSettle = PanelPresenter::hostMenuSettle;
    static constexpr QSize contentSize = MainWindowHost::contentSize;
    static constexpr QSize contentMinimumSize = MainWindowHost::contentMinimumSize;
    static constexpr auto frameAutosaveName = MainWindowHost::frameAutosaveName;

    explicit AppDelegate(Services services, QObject *parent = nullptr);
    ~AppDelegate() override;

    /** @brief The launch sequence: menu, main window, tray icon, the connection to the model's
     * isRunningChanged, application list, the main window shown, the updater started. */
    void applicationDidFinishLaunching();
    /** @brief Ends a running session so that it is recorded, and writes the settings to disk. */
    void applicationWillTerminate();
    /**
     * @brief The desktop session asks the program to save its data: a logout (which may still be
     * cancelled) or a checkpoint. Writes the window's frame and the settings, with every session
     * recorded so far, to disk; a running session goes on and is recorded when it stops.
     */
    void commitSessionData();
    /** @brief Runs the termination when @p app's event loop ends and commits data when the desktop
     * session asks. */
    void followApplication(QGuiApplication &app);
    /** @brief A second start of the program: shows the main window when no window is visible. */
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    /** @brief Whether any of the program's windows is visible. */
    [[nodiscard]] bool hasVisibleWindows() const;

    // Actions.
    void showMainWindowFromMenu();
    void toggleTranslationFromMenu();
    /** @brief `quenlith --translate` (the desktop entry's "Запустить перевод"): starts a session
     * unless one runs; what keeps it from starting shows as from the menu's item. */
    void startTranslation();
    void hideMainWindow();
    /** @brief The menus' "Панель управления". Chosen in a StatusNotifierItem host's menu in a
     * Wayland session, the panel opens once the host has closed its menu: the shell gives the focus
     * back to the window it had when its menu closes, which would close a panel that took it. */
    void togglePopover();
    /** @brief `quenlith --panel` (the desktop entry's "Панель управления", a shortcut): toggles the
     * panel; one that opens answers the second start's launch @p activationToken (empty: none), so
     * that the window manager gives it the focus where it takes the focus (a Wayland session). */
    void panelRequested(const QByteArray &activationToken);
    /** @brief A click on the tray icon (a quick second one included): toggles the panel, unless it
     * is the click whose press already closed it. */
    void statusItemActivated(QSystemTrayIcon::ActivationReason reason);
    /** @brief The same from a StatusNotifierItem host, which says where the icon was clicked: the
     * panel drops down from there. */
    void statusNotifierItemActivated(QPoint screenPosition);

    /** @brief The tray mark: hollow while idle, filled with a round hole while @p active; in
     * @p color, else in the application palette's contrast. */
    [[nodiscard]] static QIcon zorvImage(bool active, std::optional<QColor> color = std::nullopt);

    // Inspection for tests.
    /** @brief The XEmbed tray's icon while it shows; else null. */
    [[nodiscard]] QSystemTrayIcon *statusItem() const;
    /** @brief The StatusNotifierItem while a host shows it; else null. */
    [[nodiscard]] StatusNotifierItem *statusNotifierItem() const;
    /** @brief Null until the launch. */
    [[nodiscard]] QQuickWindow *mainWindow() const;
    [[nodiscard]] QQuickWindow *panel() const;
    [[nodiscard]] ApplicationMenu *menu() const { return m_menu; }

private:
    void configureMainMenu();
    void showMainWindow();
    void togglePanel(std::optional<QPoint> clickedAt, const QByteArray &activationToken = {});
    void closePanel();
    void windowShouldClose();
    [[nodiscard]] PanelPresenter::Panel makePanel();

    Services m_services;
    ApplicationMenu *m_menu = nullptr;
    /** @brief Made at the launch, in this order; they go in the reverse one. */
    std::unique_ptr<MainWindowHost> m_mainWindow;
    std::unique_ptr<TrayPresence> m_tray;
    std::unique_ptr<PanelPresenter> m_panels;
    QMetaObject::Connection m_runningSubscription;
};
