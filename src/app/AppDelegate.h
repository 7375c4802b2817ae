#pragma once

#include "platform/x11/GlobalClickMonitor.h"

#include <QColor>
#include <QDateTime>
#include <QIcon>
#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class ApplicationMenu;
class Clock;
class ControlPanelController;
class DesktopEvents;
class OutsideClickMonitor;
class QGuiApplication;
class QMenu;
class QQmlEngine;
class QQuickWindow;
class QSettings;
class QTimer;
class StatusNotifierItem;
class SupabaseAuthManager;

/**
 * @brief The application's delegate: the tray icon with its mark, the application menu, the main
 * window (made once, afterwards only shown and hidden) and the control panel (made afresh at every
 * opening and discarded when it closes), the launch sequence and termination.
 *
 * A QObject that the entry point drives; no toolkit delegate protocol. Its steps keep the names the
 * program's design gives them: `statusItem` is the QSystemTrayIcon, `togglePopover` opens or closes
 * the control-panel window, `applicationWillTerminate` runs on QCoreApplication::aboutToQuit and
 * `applicationShouldHandleReopen` answers a second start that SingleInstance hands over.
 *
 * GUI thread only. The model, the account manager, the settings, the QML engine, the clock and the
 * update manager are not owned and outlive the delegate; the windows, the tray icon, the menu and
 * the click monitor are owned.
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

    /**
     * @brief How long after a click outside closed the panel a tray activation still counts as
     * that same click. Where the tray draws the icon in its own process (StatusNotifierItem), a
     * press on the icon lands outside the program: the monitor closes the panel at the press and
     * the tray's activation follows at the release.
     */
    static constexpr std::chrono::milliseconds closingClickWindow {500};

    /** @brief How often, and how many times, the delegate looks at the tray's background where it
     * placed the icon, which gives the mark's colour: for at most 10 s, until the same colour came
     * five times in a row (a second). */
    static constexpr std::chrono::milliseconds trayColorRetryInterval {200};
    static constexpr int trayColorAttempts = 50;
    static constexpr int trayColorSteadyTakes = 5;
    /** @brief How long the XEmbed icon waits for a watcher's answer about its host. */
    static constexpr std::chrono::milliseconds trayHostAnswerTime {1000};
    /** @brief How long a panel chosen in a host's menu waits for the menu to close, in a Wayland
     * session (see `togglePopover`), when the host does not say that it closed. */
    static constexpr std::chrono::milliseconds hostMenuCloseWait {1000};
    /** @brief How long after the host's menu closed such a panel opens: the shell gives the focus
     * back to the window that had it once the menu has gone. */
    static constexpr std::chrono::milliseconds hostMenuSettle {300};

    /** @brief The size of the main window's content, under its menu bar: the window adds the bar's
     * height. */
    static constexpr QSize contentSize {980, 680};
    static constexpr QSize contentMinimumSize {860, 580};

    /** @brief The settings key of the main window's frame. */
    static constexpr auto frameAutosaveName = "QuenlithDashboardWindow";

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
    [[nodiscard]] QSystemTrayIcon *statusItem() const { return m_statusItem.get(); }
    /** @brief The StatusNotifierItem while a host shows it; else null. */
    [[nodiscard]] StatusNotifierItem *statusNotifierItem() const;
    [[nodiscard]] QQuickWindow *mainWindow() const { return m_mainWindow.get(); }
    [[nodiscard]] QQuickWindow *panel() const { return m_panel.get(); }
    [[nodiscard]] ApplicationMenu *menu() const { return m_menu; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void configureMainMenu();
    void createMainWindow();
    void showMainWindow();
    /** @brief Opens the panel under the XEmbed icon, else under @p clickedAt (where a
     * StatusNotifierItem host said its icon was clicked), else at the pointer; as the answer to
     * the launch @p activationToken names, when one does. */
    void showPanel(std::optional<QPoint> clickedAt, const QByteArray &activationToken = {});
    void togglePanel(std::optional<QPoint> clickedAt, const QByteArray &activationToken = {});
    /** @brief The host's menu closed: a panel chosen in it opens once the shell has settled. */
    void hostMenuClosed();
    /** @brief Opens a panel chosen in the host's menu after @p wait, unless told again first. */
    void waitForHostMenu(std::chrono::milliseconds wait);
    /** @brief The wait is over (the menu closed and the shell settled, or the host never said that
     * it closed): a panel chosen in the menu opens. */
    void openPanelAfterHostMenu();
    void closePanel();
    void bringMainWindowForward();
    void windowShouldClose();
    void saveMainWindowFrame();
    void restoreMainWindowFrame();
    void fitMainWindowToMenuBar();
    void closePanelForClickOutside();
    /** @brief Takes the mark's colour from the tray (what it asks for, else its background) once
     * the tray has placed the icon. */
    void followTrayBackground();
    void takeTrayMarkColor();
    /** @brief Shows the icon where a tray is: a StatusNotifierItem host first, else the XEmbed
     * tray; the menu bar offers the panel where neither is. */
    void chooseTray();
    void showXEmbedIcon();
    void updateTrayMark(bool running);
    void toggleUnlessClosingClick(std::optional<QPoint> clickedAt);
    [[nodiscard]] std::unique_ptr<QQuickWindow> loadWindow(const char *url, const QVariantMap &properties = {});

    Services m_services;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<StatusNotifierItem> m_statusNotifierItem;
    std::unique_ptr<QMenu> m_statusNotifierMenu;
    /** @brief Until a watcher on the bus has said whether a host shows the item. */
    bool m_awaitingTrayHost = false;
    /** @brief Whether a StatusNotifierItem host shows the item's menu now, as it says. */
    bool m_hostMenuShown = false;
    /** @brief A panel chosen in the host's menu, to open once the menu has closed. */
    bool m_panelAfterHostMenu = false;
    /** @brief Until the host's menu closes, then until the shell has settled. */
    std::unique_ptr<QTimer> m_hostMenuTimer;
    /** @brief False once a host showed the item at the start: Qt's icon would then speak to
     * hosts too, never to the XEmbed tray. */
    bool m_xembedIconAllowed = true;
    std::unique_ptr<QQuickWindow> m_mainWindow;
    std::unique_ptr<QQuickWindow> m_panel;
    /** @brief The panel's controller; made and discarded with the panel. */
    std::unique_ptr<ControlPanelController> m_panelController;
    ApplicationMenu *m_menu = nullptr;
    std::unique_ptr<QMenu> m_trayMenu;
    std::unique_ptr<OutsideClickMonitor> m_clickMonitor;
    /** @brief When a click outside last closed the panel; invalid when none is pending. */
    QDateTime m_closedByClickOutsideAt;
    /** @brief The menu bar's height that the window's sizes include. */
    int m_menuBarHeight = 0;
    QMetaObject::Connection m_runningSubscription;
    /** @brief The mark's colour as the tray calls for it; none until the tray has shown the icon. */
    std::optional<QColor> m_trayMarkColor;
    std::unique_ptr<QTimer> m_trayColorTimer;
    int m_trayColorAttempts = 0;
    int m_trayColorSteadyTakes = 0;
};
