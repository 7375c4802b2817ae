/*
 * Subscribes through the given connection and hands each matching bus message on as its bare
 * argument list.
 */
#include "BusSignal.h"

BusSignal::BusSignal(QDBusConnection connection, const QString &service, const QString &path, const QString &interface,
    const QString &name)
{
    connection.connect(service, path, interface, name, this, SLOT(record(QDBusMessage)));
}

void BusSignal::record(const QDBusMessage &message)
{
    Q_EMIT received(message.arguments());
}
