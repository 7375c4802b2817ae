#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

#include <optional>

#include "platform/desktop/DBusMenuTypes.h"

class QAction;
class QMenu;

/**
 * @brief Shows a QMenu to a tray host as "com.canonical.dbusmenu" at `objectPath`, so that the
 * host draws the menu itself and sends the clicks back.
 *
 * Every action of the menu and of its submenus gets a number that stays its own while it lives
 * (0 is the menu itself). The host reads the tree with GetLayout and the items' properties with
 * GetGroupProperties; a "clicked" event triggers the action, after the call has returned, since an
 * action may open a dialog and some hosts wait for the call. Actions added to or removed from any
 * menu of the tree bump the layout's revision and announce it with LayoutUpdated; a changed action
 * (its text, enabled or checked state) sends only what changed with ItemsPropertiesUpdated. Both
 * go out once per turn of the event loop, however many changes came in it.
 *
 * GUI thread only. The menu is not owned; when it goes away the exported tree is empty.
 */
class DBusMenuExporter : public QObject, protected QDBusContext
{
    Q_OBJECT

public:
    static constexpr const char *objectPath = "/MenuBar";
    static constexpr const char *interfaceName = "com.canonical.dbusmenu";

    /** @brief Exports @p menu on @p connection at `objectPath` (see `isExported`). */
    DBusMenuExporter(QDBusConnection connection, QMenu *menu, QObject *parent = nullptr);
    ~DBusMenuExporter() override;

    DBusMenuExporter(const DBusMenuExporter &) = delete;
    DBusMenuExporter &operator=(const DBusMenuExporter &) = delete;

    /** @brief Whether the object path could be taken on the connection. */
    [[nodiscard]] bool isExported() const { return m_exported; }
    /** @brief The layout's revision, raised with every LayoutUpdated. */
    [[nodiscard]] uint revision() const { return m_revision; }
    /** @brief "rtl" when the menu is laid out right to left, else "ltr". */
    [[nodiscard]] QString textDirection() const;

    // What the D-Bus adaptor answers with; names as the interface's.

    /**
     * @brief The item @p parentId with its children down to @p depth levels (-1: all, 0: none),
     * each with the properties in @p names (empty: all of them).
     * @return none when no item has that number
     */
    [[nodiscard]] std::optional<DBusMenuLayoutItem> layout(int parentId, int depth, const QStringList &names);
    /** @brief The properties in @p names (empty: all) of each existing item in @p ids. */
    [[nodiscard]] DBusMenuItemList groupProperties(const QList<int> &ids, const QStringList &names);
    /** @brief One property of one item; none when the item or the property does not exist. */
    [[nodiscard]] std::optional<QVariant> itemProperty(int id, const QString &name);
    /**
     * @brief Acts on the host's event @p eventId ("clicked", "hovered", "opened", "closed") for
     * item @p id.
     * @return false when no item has that number
     */
    bool handleEvent(int id, const QString &eventId);
    /**
     * @brief Lets the submenu @p id (or the menu, for 0) prepare itself before the host shows it.
     * @return whether the layout changed meanwhile; none when no item has that number
     */
    [[nodiscard]] std::optional<bool> aboutToShow(int id);

Q_SIGNALS:
    /** @brief The host shows the menu now (its "opened" event for the menu itself): the user
     * opened it on the host's side. A host's AboutToShow may come without any showing. */
    void menuOpened();
    /** @brief The host no longer shows the menu (its "closed" event for the menu itself). */
    void menuClosed();
    void layoutUpdated(uint revision, int parentId);
    void itemsPropertiesUpdated(const DBusMenuItemList &updated, const DBusMenuItemKeysList &removed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class DBusMenuAdaptor; // answers the host's bad calls through this object's context

    void track(QMenu *menu);
    int track(QAction *action);
    [[nodiscard]] QAction *actionFor(int id) const;
    [[nodiscard]] QMenu *menuFor(int id) const;
    [[nodiscard]] QVariantMap propertiesOf(int id);
    DBusMenuLayoutItem build(int id, int depth, const QStringList &names, QList<const QMenu *> &open);
    void scheduleLayoutUpdate();
    void scheduleUpdate(int id);
    void flush();

    QDBusConnection m_connection;
    QPointer<QMenu> m_menu;
    bool m_exported = false;
    uint m_revision = 1;
    int m_nextId = 1;
    QHash<const QAction *, int> m_ids;
    QHash<int, QPointer<QAction>> m_actions;
    QSet<const QMenu *> m_menus;
    // The properties each item had when the host last heard of them, to send only what changed.
    QHash<int, QVariantMap> m_sent;
    bool m_layoutDirty = false;
    QSet<int> m_changed;
    QTimer m_flushTimer;
};
