/*
 * Converts the menu structures to and from their D-Bus wire form and makes them known to QtDBus.
 * Each writer and its reader handle the same fields in the same order, since the wire carries
 * values without field names. Layouts are recursive: writing wraps each child in a variant that
 * leads back to the same operator, while reading descends through readLayout with a depth count.
 * Registration has to come before the first of these values is sent, because QtDBus marshals a
 * variant's content by its registered type.
 */
#include "platform/desktop/DBusMenuTypes.h"

#include <QDBusMetaType>

namespace {

// A layout read from the bus nests as deep as its sender makes it; beyond this the rest is
// dropped rather than letting a hostile peer run the reader out of stack.
constexpr int maxLayoutDepth = 32;

// Fills the item and appends its children, so the caller passes an empty one. The root is read at
// depth 0; an item at depth 32 is still kept, but its children are dropped.
void readLayout(const QDBusArgument &argument, DBusMenuLayoutItem &item, int depth)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        // The child is taken off the stream even when it will be dropped: skipping the read would
        // leave the array's position where it is, and atEnd() would never become true.
        argument >> child;
        if (depth >= maxLayoutDepth)
            continue;
        const QVariant value = child.variant();
        // QtDBus hands over a structure inside a variant as an unread QDBusArgument; a plain value
        // such as a string or number is no item and is passed over.
        if (value.metaType() != QMetaType::fromType<QDBusArgument>())
            continue;
        DBusMenuLayoutItem childItem;
        readLayout(value.value<QDBusArgument>(), childItem, depth + 1);
        item.children.append(std::move(childItem));
    }
    argument.endArray();
    argument.endStructure();
}

} // namespace

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItem &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItem &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemKeys &keys)
{
    argument.beginStructure();
    argument << keys.id << keys.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemKeys &keys)
{
    argument.beginStructure();
    argument >> keys.id >> keys.names;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayoutItem &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    // The element type is named up front so that an item without children still sends an array
    // with the signature "av".
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayoutItem &child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayoutItem &item)
{
    // readLayout appends to the children, so a reused item would otherwise keep its old ones.
    item = {};
    readLayout(argument, item, 0);
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

void registerDBusMenuTypes()
{
    // A function-local static is initialised once, even with concurrent callers, so repeated calls
    // register nothing again.
    static const bool registered = [] {
        // QtDBus finds the types of the adaptor's signals and slots by the names written there.
        qRegisterMetaType<DBusMenuItemList>("DBusMenuItemList");
        qRegisterMetaType<DBusMenuItemKeysList>("DBusMenuItemKeysList");
        qRegisterMetaType<DBusMenuEventList>("DBusMenuEventList");
        qDBusRegisterMetaType<DBusMenuItem>();
        qDBusRegisterMetaType<DBusMenuItemList>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<DBusMenuItemKeysList>();
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        qDBusRegisterMetaType<QList<int>>();
        // An item's "shortcut": each key combination as a list of names.
        qDBusRegisterMetaType<QList<QStringList>>();
        return true;
    }();
    Q_UNUSED(registered);
}
