/*
 * Publishes a QMenu tree on the session bus as numbered items, with 0 for the root menu and a
 * counter's numbers for its actions. Tracking a menu watches it and its actions; their changes
 * only mark what is stale and start a timer, and flush() then announces either a new layout or the
 * properties that differ from those last built. The host's calls come in through the adaptor and
 * are answered from the live actions. Clicks and open or close events go the other way, back to
 * the Qt objects.
 */
#include "platform/desktop/DBusMenuExporter.h"

#include "platform/core/PlatformLogging.h"
#include "platform/desktop/DBusMenuAdaptor.h"

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>

namespace {

// A submenu deeper than this is left out: the host's menus could not show it anyway.
constexpr int maxMenuDepth = 16;

// dbusmenu marks the access key with '_' where Qt uses '&', and doubles a literal '_'.
QString labelFor(const QString &text)
{
    // "Save &As_1" becomes "Save _As__1" and "A && B" becomes "A & B". A single '&' at the very
    // end marks no key and is dropped.
    QString label;
    label.reserve(text.size() + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'_') {
            label += QStringLiteral("__");
        } else if (c == u'&') {
            if (i + 1 < text.size() && text.at(i + 1) == u'&') {
                label += u'&';
                ++i;
            } else if (i + 1 < text.size()) {
                label += u'_';
            }
        } else {
            label += c;
        }
    }
    return label;
}

// Each key combination as its modifiers' dbusmenu names followed by the key.
QList<QStringList> shortcutOf(const QAction &action)
{
    // Ctrl+Shift+S gives one list, Control, Shift, S; a shortcut of two strokes gives two lists.
    QList<QStringList> shortcut;
    const QKeySequence sequence = action.shortcut();
    for (int i = 0; i < sequence.count(); ++i) {
        const QKeyCombination combination = sequence[i];
        QStringList keys;
        const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
        if (modifiers & Qt::ControlModifier)
            keys << QStringLiteral("Control");
        if (modifiers & Qt::AltModifier)
            keys << QStringLiteral("Alt");
        if (modifiers & Qt::ShiftModifier)
            keys << QStringLiteral("Shift");
        if (modifiers & Qt::MetaModifier)
            keys << QStringLiteral("Super");
        // Made from the key without its modifiers, which are listed already. Portable text keeps
        // the name independent of the program's language.
        keys << QKeySequence(combination.key()).toString(QKeySequence::PortableText);
        shortcut << keys;
    }
    return shortcut;
}

QVariantMap filtered(const QVariantMap &properties, const QStringList &names)
{
    // No names asked for means all properties; names the item does not have are skipped.
    if (names.isEmpty())
        return properties;
    QVariantMap kept;
    for (const QString &name : names) {
        const auto found = properties.constFind(name);
        if (found != properties.constEnd())
            kept.insert(name, found.value());
    }
    return kept;
}

} // namespace

DBusMenuExporter::DBusMenuExporter(QDBusConnection connection, QMenu *menu, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_menu(menu)
{
    registerDBusMenuTypes();
    // With an interval of 0 the timer fires once control is back in the event loop, so five
    // actions added in a row lead to one signal, not five.
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(0);
    connect(&m_flushTimer, &QTimer::timeout, this, &DBusMenuExporter::flush);
    if (menu) {
        track(menu);
        connect(menu, &QObject::destroyed, this, &DBusMenuExporter::scheduleLayoutUpdate);
    }

    // The adaptor becomes a child of this object and is deleted with it. It must be there for
    // ExportAdaptors to have an interface to export.
    new DBusMenuAdaptor(this);
    m_exported = m_connection.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAdaptors);
    if (!m_exported)
        qCWarning(lcPlatform) << "tray menu: could not export" << objectPath
                              << "on the session bus:" << m_connection.lastError().message();
}

DBusMenuExporter::~DBusMenuExporter()
{
    if (m_exported)
        m_connection.unregisterObject(QString::fromLatin1(objectPath));
}

QString DBusMenuExporter::textDirection() const
{
    const Qt::LayoutDirection direction = m_menu ? m_menu->layoutDirection() : Qt::LeftToRight;
    return direction == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
}

void DBusMenuExporter::track(QMenu *menu)
{
    // Noting the menu before going through its actions also ends the recursion when a menu
    // contains itself.
    if (m_menus.contains(menu))
        return;
    m_menus.insert(menu);
    menu->installEventFilter(this);
    // The entry must go with the menu, or a new menu at the same address would be taken for one
    // already watched.
    connect(menu, &QObject::destroyed, this, [this, menu] { m_menus.remove(menu); });
    for (QAction *action : menu->actions())
        track(action);
}

int DBusMenuExporter::track(QAction *action)
{
    const auto known = m_ids.constFind(action);
    if (known != m_ids.constEnd())
        return known.value();
    // The counter only goes up, so an old id that the host still holds finds no action rather than
    // a different one.
    const int id = m_nextId++;
    m_ids.insert(action, id);
    m_actions.insert(id, action);
    connect(action, &QAction::changed, this, [this, id] { scheduleUpdate(id); });
    // Only the address is used here: the action is half destroyed by now.
    connect(action, &QObject::destroyed, this, [this, action, id] {
        // Both directions go together, or a new action at the same address would inherit the old
        // id.
        m_ids.remove(action);
        m_actions.remove(id);
        m_sent.remove(id);
        m_changed.remove(id);
    });
    if (QMenu *submenu = action->menu())
        track(submenu);
    return id;
}

QAction *DBusMenuExporter::actionFor(int id) const
{
    // An unknown id gives null, which callers take to mean that there is no such item.
    return m_actions.value(id).data();
}

QMenu *DBusMenuExporter::menuFor(int id) const
{
    // The root has no action of its own, so its menu is looked up directly.
    if (id == 0)
        return m_menu.data();
    QAction *action = actionFor(id);
    return action ? action->menu() : nullptr;
}

QVariantMap DBusMenuExporter::propertiesOf(int id)
{
    QVariantMap properties;
    if (id == 0) {
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (QAction *action = actionFor(id)) {
        if (action->isSeparator()) {
            properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        } else {
            properties.insert(QStringLiteral("label"), labelFor(action->text()));
            properties.insert(QStringLiteral("enabled"), action->isEnabled());
            if (action->isCheckable()) {
                const QActionGroup *group = action->actionGroup();
                // Only a group that limits how many of its actions are checked makes them radio
                // items; a checkable action without one is a checkmark.
                const bool radio = group && group->exclusionPolicy() != QActionGroup::ExclusionPolicy::None;
                properties.insert(
                    QStringLiteral("toggle-type"), radio ? QStringLiteral("radio") : QStringLiteral("checkmark"));
                properties.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
            }
            if (action->menu())
                properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
            // Only a theme icon's name is passed on; an icon without a name adds no property.
            const QString iconName = action->icon().name();
            if (!iconName.isEmpty())
                properties.insert(QStringLiteral("icon-name"), iconName);
            const QList<QStringList> shortcut = shortcutOf(*action);
            if (!shortcut.isEmpty())
                properties.insert(QStringLiteral("shortcut"), QVariant::fromValue(shortcut));
        }
        // Set for separators too, so that a hidden one is hidden at the host as well.
        properties.insert(QStringLiteral("visible"), action->isVisible());
    }
    m_sent.insert(id, properties);
    return properties;
}

DBusMenuLayoutItem DBusMenuExporter::build(int id, int depth, const QStringList &names, QList<const QMenu *> &open)
{
    DBusMenuLayoutItem item;
    item.id = id;
    item.properties = filtered(propertiesOf(id), names);
    // The list holds just the menus on the way down to this item, so one menu under two different
    // actions is shown in both places.
    QMenu *menu = menuFor(id);
    // A menu that holds itself, directly or further down, is shown once.
    if (depth == 0 || !menu || open.contains(menu) || open.size() >= maxMenuDepth)
        return item;
    open.append(menu);
    // A depth of 0 gives the item alone, 1 adds its children without theirs, and a negative depth
    // is passed on unchanged and so sets no limit. track() returns the known id or numbers an
    // action not met before.
    for (QAction *action : menu->actions())
        item.children.append(build(track(action), depth < 0 ? depth : depth - 1, names, open));
    open.removeLast();
    return item;
}

std::optional<DBusMenuLayoutItem> DBusMenuExporter::layout(int parentId, int depth, const QStringList &names)
{
    // The root is valid even when its menu is gone; it then comes back without children.
    if (parentId != 0 && !actionFor(parentId))
        return std::nullopt;
    QList<const QMenu *> open;
    return build(parentId, depth, names, open);
}

DBusMenuItemList DBusMenuExporter::groupProperties(const QList<int> &ids, const QStringList &names)
{
    DBusMenuItemList items;
    for (int id : ids) {
        // Unknown ids are left out and do not fail the whole request.
        if (id == 0 || actionFor(id))
            items.append({id, filtered(propertiesOf(id), names)});
    }
    return items;
}

std::optional<QVariant> DBusMenuExporter::itemProperty(int id, const QString &name)
{
    // The caller gets the same empty answer for an unknown item and for a property that the item
    // lacks.
    if (id != 0 && !actionFor(id))
        return std::nullopt;
    const QVariantMap properties = propertiesOf(id);
    const auto found = properties.constFind(name);
    if (found == properties.constEnd())
        return std::nullopt;
    return found.value();
}

bool DBusMenuExporter::handleEvent(int id, const QString &eventId)
{
    QAction *action = actionFor(id);
    if (id != 0 && !action)
        return false;
    if (eventId == QLatin1String("clicked")) {
        // A click on a disabled item, a separator or a submenu's entry is accepted without effect.
        // The trigger is queued, so whatever it starts, such as a modal dialog, runs after this
        // call has returned and does not hold up the reply. Qt drops it if the action is destroyed
        // first.
        if (action && action->isEnabled() && !action->isSeparator() && !action->menu())
            QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
    } else if (eventId == QLatin1String("hovered")) {
        if (action)
            action->hover();
    } else if (eventId == QLatin1String("opened")) {
        // The host draws the menu, so the signals that a QMenu sends when it pops up or closes are
        // emitted by hand for code that fills the menu on demand.
        if (QMenu *menu = menuFor(id))
            Q_EMIT menu->aboutToShow();
        if (id == 0)
            Q_EMIT menuOpened();
    } else if (eventId == QLatin1String("closed")) {
        if (QMenu *menu = menuFor(id))
            Q_EMIT menu->aboutToHide();
        if (id == 0)
            Q_EMIT menuClosed();
    }
    // An event name not handled above still counts as accepted; false is kept for unknown ids.
    return true;
}

std::optional<bool> DBusMenuExporter::aboutToShow(int id)
{
    if (id != 0 && !actionFor(id))
        return std::nullopt;
    if (QMenu *menu = menuFor(id))
        Q_EMIT menu->aboutToShow();
    // The menu may have rebuilt itself just now; the host asks for the new layout on true.
    const bool changed = m_layoutDirty;
    // The answer had to be taken first, because flush() clears the flag. Changed properties alone
    // are announced here too but leave the answer false.
    if (m_layoutDirty || !m_changed.isEmpty())
        flush();
    return changed;
}

bool DBusMenuExporter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ActionAdded) {
        // Numbered and watched right away, so that changes to the new action are noticed before
        // the host asks for the layout.
        if (QAction *action = static_cast<QActionEvent *>(event)->action())
            track(action);
        scheduleLayoutUpdate();
    } else if (event->type() == QEvent::ActionRemoved) {
        // The action may be on its way out: its id goes with its destruction, not here.
        scheduleLayoutUpdate();
    }
    // The event goes on to the menu, which needs it for its own bookkeeping.
    return QObject::eventFilter(watched, event);
}

void DBusMenuExporter::scheduleLayoutUpdate()
{
    m_layoutDirty = true;
    m_flushTimer.start();
}

void DBusMenuExporter::scheduleUpdate(int id)
{
    // A submenu set on the action after it was added brings its own actions along.
    if (QAction *action = actionFor(id); action && action->menu() && !m_menus.contains(action->menu())) {
        track(action->menu());
        scheduleLayoutUpdate();
    }
    // A set, so an action that changes three times before the flush is compared once.
    m_changed.insert(id);
    m_flushTimer.start();
}

void DBusMenuExporter::flush()
{
    // aboutToShow() also calls this directly; a timer still running would only fire for nothing.
    m_flushTimer.stop();
    if (m_layoutDirty) {
        m_layoutDirty = false;
        // The host is told to fetch the layout from the root, which carries the properties too, so
        // separate property updates are dropped.
        m_changed.clear();
        ++m_revision;
        Q_EMIT layoutUpdated(m_revision, 0);
        return;
    }
    DBusMenuItemList updated;
    DBusMenuItemKeysList removed;
    const QSet<int> changed = std::exchange(m_changed, {});
    for (int id : changed) {
        if (!actionFor(id))
            continue;
        // Must be read before propertiesOf(), which overwrites the stored map. If only the check
        // mark changed, the maps differ in toggle-state alone and only that is sent.
        const QVariantMap before = m_sent.value(id);
        const QVariantMap now = propertiesOf(id);
        QVariantMap differing;
        for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
            // A key missing from the old map gives an invalid QVariant, which differs from the new
            // value, so added properties are sent as well.
            if (before.value(it.key()) != it.value())
                differing.insert(it.key(), it.value());
        }
        // Properties that are no longer there, such as the icon name after the icon was taken
        // away, have no value to send and are reported by name.
        QStringList gone;
        for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
            if (!now.contains(it.key()))
                gone << it.key();
        }
        if (!differing.isEmpty())
            updated.append({id, differing});
        if (!gone.isEmpty())
            removed.append({id, gone});
    }
    if (!updated.isEmpty() || !removed.isEmpty())
        Q_EMIT itemsPropertiesUpdated(updated, removed);
}
