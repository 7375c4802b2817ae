#pragma once

#include <QObject>
#include <QSize>
#include <QUrl>

#include <memory>

class ApplicationMenu;
class QQmlEngine;
class QQuickWindow;
class QSettings;

/**
 * @brief The main window's host: the window made once with its menu bar over the content, sized
 * so that the content keeps its own sizes, its frame restored at the start and kept in the
 * settings, and a close request that only hides it.
 *
 * GUI thread only. The engine, the settings, the application menu and the content's model are not
 * owned and outlive the host; the window is owned.
 */
class MainWindowHost : public QObject
{
    Q_OBJECT

public:
    /** @brief What the host talks to. */
    struct Services {
        QQmlEngine &engine;
        /** @brief Where the frame is kept: the model's settings object, which the model writes to disk. */
        QSettings &settings;
        /** @brief The menu bar's menu. */
        ApplicationMenu &menu;
        /** @brief The content: a QML view loaded under the menu bar and handed `contentModel` as its
         * `model`; none leaves the window empty. */
        QUrl content;
        QObject *contentModel = nullptr;
    };

    /** @brief The size of the content, under the menu bar: the window adds the bar's height. */
    static constexpr QSize contentSize {980, 680};
    static constexpr QSize contentMinimumSize {860, 580};
    /** @brief The settings key of the frame. */
    static constexpr auto frameAutosaveName = "QuenlithDashboardWindow";

    /** @brief Makes the window, not yet shown, at the size and on the screen it was left at. */
    explicit MainWindowHost(Services services, QObject *parent = nullptr);
    ~MainWindowHost() override;

    [[nodiscard]] QQuickWindow *window() const { return m_window.get(); }
    [[nodiscard]] bool isVisible() const;

    /** @brief Shows the window, in front and active. */
    void show();
    /** @brief A visible window comes in front and active, as the desktop does for a program started
     * again; a hidden one stays hidden. */
    void raiseIfVisible();
    /** @brief Keeps the frame and hides the window. */
    void hide();
    /** @brief Keeps the frame in the settings while the window shows (a hidden one kept it as it hid). */
    void saveFrame();

    /** @brief Brings forward the first of the program's windows titled like the main window, panels
     * skipped; it may be hidden, since the main window is kept when it is closed. */
    static void bringProgramWindowForward();

Q_SIGNALS:
    /** @brief The user asked to close the window: it stays, for the owner to hide. */
    void closeRequested();
    /** @brief The application palette or the desktop theme changed; the toolkit tells every window,
     * and this one lives as long as the program. */
    void appearanceChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restoreFrame();
    void fitToMenuBar();

    Services m_services;
    std::unique_ptr<QQuickWindow> m_window;
    /** @brief The menu bar's height that the window's sizes include. */
    int m_menuBarHeight = 0;
};
