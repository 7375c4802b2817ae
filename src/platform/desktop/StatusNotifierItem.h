#pragma once

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

#include "platform/desktop/StatusNotifierTypes.h"

class DBusMenuExporter;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;
class QMenu;

/**
 * @brief The program's tray icon as a StatusNotifierItem: a service "org.kde.StatusNotifierItem-
 * <pid>-<n>" on the session bus with the item at "/StatusNotifierItem" and its menu, when one is
 * set, at "/MenuBar".
 *
 * The item names its icon by theme name, so that a host can pick the variant that suits its panel,
 * and carries the same icon as images for hosts without the theme. A host's Activate call tells
 * where the icon sits on the screen, which `activated` passes on; SecondaryActivate (a middle
 * click) does the same, since the icon has one action. The item registers with the
 * "org.kde.StatusNotifierWatcher" whenever one is on the bus, also one that starts after it or
 * starts again, and `hostAvailable` says whether that watcher has a host showing its items.
 *
 * GUI thread only. The menu is not owned and must outlive the item or be unset first.
 */
class StatusNotifierItem : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *objectPath = "/StatusNotifierItem";
    static constexpr const char *interfaceName = "org.kde.StatusNotifierItem";
    static constexpr const char *watcherService = "org.kde.StatusNotifierWatcher";

    /** @brief Takes the service name and the object path on @p connection (see `isRegistered`). */
    explicit StatusNotifierItem(QDBusConnection connection, QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    StatusNotifierItem(const StatusNotifierItem &) = delete;
    StatusNotifierItem &operator=(const StatusNotifierItem &) = delete;

    /** @brief The item's service name on the bus. */
    [[nodiscard]] const QString &serviceName() const { return m_serviceName; }
    /** @brief Whether both the service name and the object path could be had. */
    [[nodiscard]] bool isRegistered() const { return m_registered; }

    /**
     * @brief The icon by theme name, and the images for hosts that cannot find it (taken from
     * @p fallback at 22 and 64 pixels). Hosts hear of it only when something changed.
     */
    void setIcon(const QString &iconName, const QIcon &fallback);
    /** @brief A folder the host searches for the icon name before its own theme. */
    void setIconThemePath(const QString &path);
    void setToolTip(const QString &text);
    /** @brief The menu a host shows on a right click; null for none. Not owned. */
    void setMenu(QMenu *menu);

    /** @brief Whether a watcher is on the bus with a host that shows the items. */
    [[nodiscard]] bool hostAvailable() const { return m_hostAvailable; }
    /** @brief Whether a watcher is on the bus now, asked of the bus (blocking): its answer about
     * the host is then on its way. */
    [[nodiscard]] bool watcherOnBus() const;

    // What the D-Bus adaptor reads; names as the interface's.
    [[nodiscard]] const QString &iconName() const { return m_iconName; }
    [[nodiscard]] const StatusNotifierIconPixmaps &iconPixmaps() const { return m_iconPixmaps; }
    [[nodiscard]] const QString &iconThemePath() const { return m_iconThemePath; }
    [[nodiscard]] StatusNotifierToolTip toolTip() const;
    /** @brief "/MenuBar" while a menu is set, else "/NO_DBUSMENU". */
    [[nodiscard]] QString menuPath() const;

    /** @brief The images a host would get for @p icon: ARGB32 in network byte order, one per size. */
    [[nodiscard]] static StatusNotifierIconPixmaps pixmapsOf(const QIcon &icon);

    // Called by the adaptor for the host's method calls.
    void activate(QPoint screenPosition);
    void requestContextMenu(QPoint screenPosition);

Q_SIGNALS:
    void hostAvailableChanged();
    /** @brief The icon was clicked; @p screenPosition is where, as the host reports it. */
    void activated(QPoint screenPosition);
    /** @brief A host without menus of its own asks for the menu at @p screenPosition. */
    void contextMenuRequested(QPoint screenPosition);
    /** @brief A host shows the item's menu, which it draws itself (see `setMenu`). */
    void menuOpened();
    /** @brief The host no longer shows the item's menu. */
    void menuClosed();

    // Relayed to the bus by the adaptor.
    void iconChanged();
    void toolTipChanged();

private:
    void watcherOwnerChanged(const QString &newOwner);
    using WatcherAnswer = std::function<void(const QDBusPendingCallWatcher &)>;
    /** @brief Calls the watcher without starting one; @p answered runs unless the watcher has
     * come or gone since. */
    void callWatcher(
        const QString &interface, const QString &method, const QVariantList &arguments, WatcherAnswer answered);
    void registerWithWatcher();
    void readHostRegistered();
    void setHostAvailable(bool available);

private Q_SLOTS:
    // The watcher's signals, connected by name on the bus.
    void hostRegistered();
    void hostUnregistered();

private:
    QDBusConnection m_connection;
    QString m_serviceName;
    bool m_registered = false;
    QString m_iconName;
    StatusNotifierIconPixmaps m_iconPixmaps;
    QString m_iconThemePath;
    QString m_toolTip;
    QPointer<QMenu> m_menu;
    std::unique_ptr<DBusMenuExporter> m_menuExporter;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_hostAvailable = false;
    // Raised whenever the watcher comes or goes, so that answers from one that left are dropped.
    quint64 m_watcherGeneration = 0;
};
