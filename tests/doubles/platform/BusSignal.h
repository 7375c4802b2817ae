#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QVariant>

/**
 * @brief Records one D-Bus signal of an object on the bus as a connection receives it, as a tray
 * host listening to an item or its menu would: `received` carries the signal's arguments.
 * Test thread only.
 */
class BusSignal : public QObject
{
    Q_OBJECT

public:
    BusSignal(QDBusConnection connection, const QString &service, const QString &path, const QString &interface,
        const QString &name);

Q_SIGNALS:
    void received(const QList<QVariant> &arguments);

private Q_SLOTS:
    void record(const QDBusMessage &message);
};
