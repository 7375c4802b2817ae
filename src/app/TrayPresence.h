#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ApplicationMenu;
class DesktopEvents;
class QMenu;
class QTimer;
class StatusNotifierItem;

/**
 * @brief The program's presence in the desktop's tray: a StatusNotifierItem while a host shows it,
 * else Qt's XEmbed icon where an XEmbed tray is, else none (the application menu then offers the
 * panel); and on it the mark that says whether a session runs.
 *
 * At the start, where a watcher is on the bus, the XEmbed icon waits a moment for its answer about a
 * host, so that a desktop with both trays (Xfce) does not show the icon first and then the item. A
 * host that comes later takes the icon over, and gives it back when it goes, unless a host showed
 * the item at the start: Qt's icon then speaks to hosts too, never to the XEmbed tray. The XEmbed
 * icon's mark takes its colour from the tray, what it asks for, else the background under the icon.
 *
 * GUI thread only. The application menu and the desktop events are not owned and outlive the
 * presence; the XEmbed icon, the item, the menus made for them and the timers are owned.
 */
class TrayPresence : public QObject
{
    Q_OBJECT

public:
    /** @brief What the presence talks to. */
    struct Services {
        /** @brief Gives the icon's and the item's menus and offers the panel where neither shows. */
        ApplicationMenu &menu;
        /** @brief False: no XEmbed tray, so no XEmbed icon. */
        bool systemTrayAvailable = true;
        /**
         * @brief Makes the tray icon for StatusNotifierItem hosts; none: one on the session bus,
         * where it is connected. It may make none (no bus), and then only the XEmbed icon shows.
         */
        std::function<std::unique_ptr<StatusNotifierItem>()> makeStatusNotifierItem;
        /** @brief Where hosts find the tray's theme icons besides their theme; empty: installed. */
        QString iconThemePath;
        /** @brief Says when the XEmbed tray was replaced or asks for other colours, after which
         * the mark takes its colour again; none: only when the icon is shown. */
        DesktopEvents *desktopEvents = nullptr;
    };

    /** @brief How often, and how many times, the presence looks at the tray's background where it
     * placed the icon, which gives the mark's colour: for at most 10 s, until the same colour came
     * five times in a row (a second). */
    static constexpr std::chrono::milliseconds colorRetryInterval {200};
    static constexpr int colorAttempts = 50;
    static constexpr int colorSteadyTakes = 5;
    /** @brief How long the XEmbed icon waits for a watcher's answer about its host. */
    static constexpr std::chrono::milliseconds hostAnswerTime {1000};

    explicit TrayPresence(Services services, QObject *parent = nullptr);
    ~TrayPresence() override;

    /** @brief Puts the mark for @p running in the tray: the item on the bus, and the XEmbed icon
     * unless a watcher is asked about its host first. Once. */
    void start(bool running);
    /** @brief The mark for a session that runs, or not. */
    void setRunning(bool running);
    /** @brief The application palette or the desktop theme changed: the images follow it. */
    void refreshMark();

    /** @brief The XEmbed icon while it shows; else null. */
    [[nodiscard]] QSystemTrayIcon *xembedIcon() const { return m_xembedIcon.get(); }
    /** @brief The StatusNotifierItem while a host shows it; else null. */
    [[nodiscard]] StatusNotifierItem *statusNotifierItem() const;
    /** @brief Where the tray placed the XEmbed icon; none while it has not, or without the icon. */
    [[nodiscard]] std::optional<QRect> xembedIconPlace() const;

    /** @brief The tray mark: hollow while idle, filled with a round hole while @p active; in
     * @p color, else in the application palette's contrast. */
    [[nodiscard]] static QIcon markImage(bool active, std::optional<QColor> color = std::nullopt);

Q_SIGNALS:
    /** @brief The XEmbed icon was clicked, as Qt's icon reports it. */
    void xembedIconActivated(QSystemTrayIcon::ActivationReason reason);
    /** @brief A host says that the item was clicked, at @p screenPosition. */
    void itemActivated(QPoint screenPosition);
    /** @brief A host shows the item's menu (GNOME's, for a left click on the icon). */
    void hostMenuOpened();
    /** @brief The host's menu closed. */
    void hostMenuClosed();

private:
    /** @brief Shows the icon where a tray is: a StatusNotifierItem host first, else the XEmbed
     * tray; the menu offers the panel where neither is. */
    void chooseTray();
    void showXEmbedIcon();
    /** @brief Whether Qt's icon would dock into the XEmbed tray: from Qt 6.5 on, it speaks to a
     * status notifier watcher instead whenever one is on the bus, host or none. */
    [[nodiscard]] bool xembedIconDocks() const;
    void updateMark();
    /** @brief Takes the mark's colour from the tray (what it asks for, else its background) once
     * the tray has placed the icon. */
    void followTrayBackground();
    void takeMarkColor();

    Services m_services;
    bool m_running = false;
    std::unique_ptr<QMenu> m_xembedMenu;
    std::unique_ptr<QSystemTrayIcon> m_xembedIcon;
    std::unique_ptr<StatusNotifierItem> m_statusNotifierItem;
    std::unique_ptr<QMenu> m_statusNotifierMenu;
    /** @brief Until a watcher on the bus has said whether a host shows the item. */
    bool m_awaitingHost = false;
    /** @brief False once a host showed the item at the start: Qt's icon would then speak to
     * hosts too, never to the XEmbed tray. */
    bool m_xembedIconAllowed = true;
    /** @brief The mark's colour as the tray calls for it; none until the tray has shown the icon. */
    std::optional<QColor> m_markColor;
    std::unique_ptr<QTimer> m_colorTimer;
    int m_colorAttempts = 0;
    int m_colorSteadyTakes = 0;
};
