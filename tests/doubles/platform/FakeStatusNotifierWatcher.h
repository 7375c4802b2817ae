#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

/**
 * @brief Plays a panel's "org.kde.StatusNotifierWatcher" on the session bus from a connection of
 * its own, as another process would: records the items that register, answers
 * IsStatusNotifierHostRegistered, and announces a host when the test says so.
 *
 * `stop` closes that connection, so the bus drops the name the way it does when a panel exits; a
 * watcher that starts again is a new one.
 * GUI thread only; owned by the test.
 */
class FakeStatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    /** @param connectionName a name no other connection of the process uses */
    explicit FakeStatusNotifierWatcher(const QString &connectionName, QObject *parent = nullptr);
    ~FakeStatusNotifierWatcher() override;

    /** @brief Takes the watcher's name and object path; false when either is taken. */
    [[nodiscard]] bool start();
    /** @brief Leaves the bus: the name goes away and the items are forgotten. */
    void stop();

    /** @brief Says whether a host is there, and announces the change with the watcher's signal. */
    void setHostRegistered(bool registered);

    /** @brief The service names items registered with, in order, repeats included. */
    [[nodiscard]] const QStringList &registeredItems() const { return m_items; }
    [[nodiscard]] bool isHostRegistered() const { return m_hostRegistered; }
    [[nodiscard]] int protocolVersion() const { return 0; }

public Q_SLOTS:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString &service);
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString &service);

Q_SIGNALS:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString &service);
    Q_SCRIPTABLE void StatusNotifierItemUnregistered(const QString &service);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();
    Q_SCRIPTABLE void StatusNotifierHostUnregistered();

    /** @brief For the test: an item registered with @p service. */
    void itemRegistered(const QString &service);

private:
    QString m_connectionName;
    QDBusConnection m_connection;
    bool m_hostRegistered = false;
    QStringList m_items;
};
