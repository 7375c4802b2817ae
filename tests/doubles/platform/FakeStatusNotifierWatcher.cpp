/*
 * Exports one object on the session bus through a named connection: `start` claims the path and
 * the name, and calls coming in over D-Bus then extend the item list or raise the host flag and
 * are announced by signals. `stop` replaces the connection handle with an unconnected one, so a
 * later `start` on the same object returns false.
 */
#include "FakeStatusNotifierWatcher.h"

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

} // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(const QString &connectionName, QObject *parent)
    : QObject(parent)
    , m_connectionName(connectionName)
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{ }

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    stop();
}

bool FakeStatusNotifierWatcher::start()
{
    if (!m_connection.isConnected())
        return false;
    // The object goes up before the name, so a client that reacts to the name appearing already
    // finds something to call.
    return m_connection.registerObject(watcherPath, this,
               QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals
                   | QDBusConnection::ExportAllProperties)
        && m_connection.registerService(watcherService);
}

void FakeStatusNotifierWatcher::stop()
{
    // The destructor calls this again after an explicit stop and returns here.
    if (!m_connection.isConnected())
        return;
    m_connection.unregisterObject(watcherPath);
    // Closing the connection, not only releasing the name, is what a panel's exit does; it closes
    // only once no handle to it is left, this one included.
    m_connection = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_items.clear();
}

void FakeStatusNotifierWatcher::setHostRegistered(bool registered)
{
    // Setting the same state twice emits nothing; only a change is announced.
    if (registered == m_hostRegistered)
        return;
    m_hostRegistered = registered;
    if (registered)
        Q_EMIT StatusNotifierHostRegistered();
    else
        Q_EMIT StatusNotifierHostUnregistered();
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString &service)
{
    m_items.append(service);
    Q_EMIT StatusNotifierItemRegistered(service);
    Q_EMIT itemRegistered(service);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString &service)
{
    Q_UNUSED(service);
    setHostRegistered(true);
}
