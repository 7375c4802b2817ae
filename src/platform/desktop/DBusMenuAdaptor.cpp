/*
 * Passes the host's menu calls on to the exporter and the exporter's two change signals on to the
 * bus. It holds no menu state of its own: the exporter marks an unknown id with an empty optional
 * or false, and the methods here turn that into an error reply or, for the group calls, into a
 * list of failed ids.
 */
#include "platform/desktop/DBusMenuAdaptor.h"

#include "platform/desktop/DBusMenuExporter.h"

#include <QDBusError>

DBusMenuAdaptor::DBusMenuAdaptor(DBusMenuExporter *exporter)
    : QDBusAbstractAdaptor(exporter)
    , m_exporter(exporter)
{
    connect(exporter, &DBusMenuExporter::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
    connect(exporter, &DBusMenuExporter::itemsPropertiesUpdated, this, &DBusMenuAdaptor::ItemsPropertiesUpdated);
}

QString DBusMenuAdaptor::textDirection() const
{
    return m_exporter->textDirection();
}

void DBusMenuAdaptor::refuse(const QString &message)
{
    // Without a D-Bus call in progress there is nobody to reply to. With one, the error reply
    // takes the place of the normal one, so the values returned after refuse() are mere fillers
    // that the host does not see.
    if (m_exporter->calledFromDBus())
        m_exporter->sendErrorReply(QDBusError::InvalidArgs, message);
}

uint DBusMenuAdaptor::GetLayout(
    int parentId, int recursionDepth, const QStringList &propertyNames, DBusMenuLayoutItem &layout)
{
    std::optional<DBusMenuLayoutItem> found = m_exporter->layout(parentId, recursionDepth, propertyNames);
    if (!found) {
        refuse(QStringLiteral("No menu item with id %1").arg(parentId));
        return 0;
    }
    layout = std::move(*found);
    return m_exporter->revision();
}

DBusMenuItemList DBusMenuAdaptor::GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames)
{
    return m_exporter->groupProperties(ids, propertyNames);
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString &name)
{
    const std::optional<QVariant> value = m_exporter->itemProperty(id, name);
    if (!value) {
        refuse(QStringLiteral("Menu item %1 has no property %2").arg(id).arg(name));
        return QDBusVariant(QVariant(0));
    }
    return QDBusVariant(*value);
}

void DBusMenuAdaptor::Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp)
{
    Q_UNUSED(data);
    Q_UNUSED(timestamp);
    if (!m_exporter->handleEvent(id, eventId))
        refuse(QStringLiteral("No menu item with id %1").arg(id));
}

QList<int> DBusMenuAdaptor::EventGroup(const DBusMenuEventList &events)
{
    QList<int> idErrors;
    for (const DBusMenuEvent &event : events) {
        // One bad id does not fail the group: the other events are still handled, and the bad ids
        // are the reply.
        if (!m_exporter->handleEvent(event.id, event.eventId))
            idErrors << event.id;
    }
    return idErrors;
}

bool DBusMenuAdaptor::AboutToShow(int id)
{
    const std::optional<bool> changed = m_exporter->aboutToShow(id);
    // Empty means an unknown id, while false means a known menu whose layout has not changed; only
    // the first is an error.
    if (!changed) {
        refuse(QStringLiteral("No menu item with id %1").arg(id));
        return false;
    }
    return *changed;
}

QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
{
    QList<int> updatesNeeded;
    for (int id : ids) {
        const std::optional<bool> changed = m_exporter->aboutToShow(id);
        if (!changed)
            idErrors << id;
        else if (*changed)
            updatesNeeded << id;
    }
    return updatesNeeded;
}
