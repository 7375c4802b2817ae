/*
 * Publishes a tray icon on the session bus and keeps it registered with whichever status notifier
 * watcher is present. The constructor takes the object path and service name; the setters store
 * state that is announced through signals and read back through the getters. Registration is a
 * chain of asynchronous calls: the item registers itself, then asks whether a host is present, and
 * the answer ends in `setHostAvailable`. A change of the watcher's owner restarts the chain or
 * reports the host gone, and a generation number shared by the calls discards answers meant for an
 * earlier watcher.
 */
#include "platform/desktop/StatusNotifierItem.h"

#include "platform/core/PlatformLogging.h"
#include "platform/desktop/DBusMenuExporter.h"
#include "platform/desktop/StatusNotifierItemAdaptor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QtEndian>

#include <unistd.h>

#include <atomic>

namespace {

const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

// The sizes a panel draws a tray icon at, small and large; a host scales from the nearest.
constexpr int pixmapSizes[] = {22, 64};

// Each item of the process takes the next number: two items must not share a service name.
QString nextServiceName()
{
    // Incremented before use, so the first item of process 4242 is
    // "org.kde.StatusNotifierItem-4242-1" and the second ends in "-2".
    static std::atomic<int> instances {0};
    return QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(++instances);
}

} // namespace

// Both early returns leave `m_registered` false and no watcher connected. The object stays usable:
// the setters still store and signal, but `setMenu` creates no exporter and the destructor has
// nothing to give back.
StatusNotifierItem::StatusNotifierItem(QDBusConnection connection, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_serviceName(nextServiceName())
{
    registerStatusNotifierTypes();
    // Attached to this object, which is how `ExportAdaptors` below finds what to publish; the
    // item's own signals and slots are not exported.
    new StatusNotifierItemAdaptor(this);
    if (!m_connection.isConnected()) {
        qCWarning(lcPlatform) << "tray: no session bus; the status notifier item is not shown";
        return;
    }
    const bool ownsPath
        = m_connection.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAdaptors);
    // The path comes first, so that whoever sees the name appear can already reach the object
    // behind it. If the path fails, the name is never requested.
    const bool ownsName = ownsPath && m_connection.registerService(m_serviceName);
    m_registered = ownsPath && ownsName;
    if (!m_registered) {
        qCWarning(lcPlatform) << "tray: could not take" << m_serviceName
                              << "on the session bus:" << m_connection.lastError().message();
        // Only the path can be held at this point, because the name is the last thing taken.
        if (ownsPath)
            m_connection.unregisterObject(QString::fromLatin1(objectPath));
        return;
    }

    m_watcher = new QDBusServiceWatcher(
        QString::fromLatin1(watcherService), m_connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString &, const QString &, const QString &newOwner) { watcherOwnerChanged(newOwner); });
    const QString service = QString::fromLatin1(watcherService);
    // Signals of a remote object can only be connected by text, so the two slots must keep their
    // names and stay declared as slots; a mismatch shows up at run time, not when compiling.
    m_connection.connect(service, watcherPath, watcherInterface, QStringLiteral("StatusNotifierHostRegistered"), this,
        SLOT(hostRegistered()));
    m_connection.connect(service, watcherPath, watcherInterface, QStringLiteral("StatusNotifierHostUnregistered"), this,
        SLOT(hostUnregistered()));
    // A watcher already on the bus answers this; without one the call fails at once and the
    // service watcher calls again when one comes.
    registerWithWatcher();
}

StatusNotifierItem::~StatusNotifierItem()
{
    // The menu is withdrawn while the item still holds its name and path.
    m_menuExporter.reset();
    if (m_registered) {
        m_connection.unregisterObject(QString::fromLatin1(objectPath));
        m_connection.unregisterService(m_serviceName);
    }
}

void StatusNotifierItem::setIcon(const QString &iconName, const QIcon &fallback)
{
    // Rendered before the comparison because QIcon has no equality operator; the image bytes tell
    // whether the fallback changed.
    StatusNotifierIconPixmaps pixmaps = pixmapsOf(fallback);
    if (iconName == m_iconName && pixmaps == m_iconPixmaps)
        return;
    m_iconName = iconName;
    m_iconPixmaps = std::move(pixmaps);
    Q_EMIT iconChanged();
    // The tooltip carries the icon name and images too, so it changes with them.
    Q_EMIT toolTipChanged();
}

void StatusNotifierItem::setIconThemePath(const QString &path)
{
    if (path == m_iconThemePath)
        return;
    m_iconThemePath = path;
    // The interface has no signal of its own for the folder; hosts read it again with the icon.
    Q_EMIT iconChanged();
}

void StatusNotifierItem::setToolTip(const QString &text)
{
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    Q_EMIT toolTipChanged();
}

void StatusNotifierItem::setMenu(QMenu *menu)
{
    // `m_menu` turns null by itself when the menu is destroyed, while its exporter may remain. A
    // later `setMenu(nullptr)` would then look like no change; the second test notices the
    // leftover exporter and lets the call go on to remove it.
    if (menu == m_menu && (menu == nullptr) == (m_menuExporter == nullptr))
        return;
    // The old exporter must be gone before a new one is built, since both would use the same
    // object path.
    m_menuExporter.reset();
    m_menu = menu;
    if (menu && m_registered) {
        m_menuExporter = std::make_unique<DBusMenuExporter>(m_connection, menu);
        connect(m_menuExporter.get(), &DBusMenuExporter::menuOpened, this, &StatusNotifierItem::menuOpened);
        connect(m_menuExporter.get(), &DBusMenuExporter::menuClosed, this, &StatusNotifierItem::menuClosed);
    }
}

StatusNotifierToolTip StatusNotifierItem::toolTip() const
{
    return {m_iconName, m_iconPixmaps, QStringLiteral("Quenlith"), m_toolTip};
}

QString StatusNotifierItem::menuPath() const
{
    return m_menuExporter && m_menuExporter->isExported() ? QString::fromLatin1(DBusMenuExporter::objectPath)
                                                          : QStringLiteral("/NO_DBUSMENU");
}

StatusNotifierIconPixmaps StatusNotifierItem::pixmapsOf(const QIcon &icon)
{
    StatusNotifierIconPixmaps pixmaps;
    if (icon.isNull())
        return pixmaps;
    for (int size : pixmapSizes) {
        const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        // QIcon may return a smaller image than requested, but does not enlarge one. An icon that
        // only has 16x16 pixels yields 16x16 for both 22 and 64, and the second is skipped here.
        const bool sizeTaken = std::any_of(pixmaps.cbegin(), pixmaps.cend(),
            [&](const StatusNotifierIconPixmap &p) { return p.width == image.width() && p.height == image.height(); });
        if (sizeTaken)
            continue;
        StatusNotifierIconPixmap pixmap {image.width(), image.height(), {}};
        // Four bytes per pixel: 22x22 takes 1936 bytes. The cast widens the product before it is
        // multiplied.
        pixmap.bytes.resize(qsizetype(image.width()) * image.height() * 4);
        auto *out = reinterpret_cast<uchar *>(pixmap.bytes.data());
        for (int y = 0; y < image.height(); ++y) {
            // A pixel is one 32-bit number in the machine's byte order. Writing it big-endian
            // gives alpha, red, green, blue on every machine: 0x80FF0000 becomes 80 FF 00 00.
            const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x, out += 4)
                qToBigEndian(row[x], out);
        }
        pixmaps.append(std::move(pixmap));
    }
    return pixmaps;
}

void StatusNotifierItem::activate(QPoint screenPosition)
{
    Q_EMIT activated(screenPosition);
}

void StatusNotifierItem::requestContextMenu(QPoint screenPosition)
{
    Q_EMIT contextMenuRequested(screenPosition);
}

bool StatusNotifierItem::watcherOnBus() const
{
    // There is no bus interface without a connection, and a failed query yields false, so both
    // count as no watcher.
    const QDBusConnectionInterface *bus = m_connection.interface();
    return bus && bus->isServiceRegistered(QString::fromLatin1(watcherService)).value();
}

void StatusNotifierItem::watcherOwnerChanged(const QString &newOwner)
{
    // Raised before registering again, so that the new call captures the new number. A call sent
    // at 3 and answered after a restart no longer matches and is ignored.
    ++m_watcherGeneration;
    if (newOwner.isEmpty()) {
        qCInfo(lcPlatform) << "tray: the status notifier watcher left the bus";
        setHostAvailable(false);
        return;
    }
    registerWithWatcher();
}

void StatusNotifierItem::callWatcher(
    const QString &interface, const QString &method, const QVariantList &arguments, WatcherAnswer answered)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(QString::fromLatin1(watcherService), watcherPath, interface, method);
    call.setArguments(arguments);
    // Otherwise the bus could launch an activatable watcher merely because the item called it.
    call.setAutoStartService(false);
    auto *pending = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
        [this, pending, answered = std::move(answered), generation = m_watcherGeneration] {
            // Scheduled before the generation test so that ignored answers are freed as well, and
            // deferred because the object is still emitting `finished`.
            pending->deleteLater();
            if (generation == m_watcherGeneration)
                answered(*pending);
        });
}

void StatusNotifierItem::registerWithWatcher()
{
    callWatcher(watcherInterface, QStringLiteral("RegisterStatusNotifierItem"), {m_serviceName},
        [this](const QDBusPendingCallWatcher &answer) {
            if (answer.isError()) {
                const QDBusError error = answer.error();
                // Having no watcher is an ordinary state and logged as information; any other
                // error means that one refused the item.
                if (error.type() == QDBusError::ServiceUnknown
                    || error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
                    qCInfo(lcPlatform) << "tray: no status notifier watcher on the bus yet";
                else
                    qCWarning(lcPlatform)
                        << "tray: the status notifier watcher refused the item:" << error.name() << error.message();
                setHostAvailable(false);
                return;
            }
            qCInfo(lcPlatform) << "tray: registered" << m_serviceName << "with the status notifier watcher";
            // A successful registration does not say that anything draws the icon, so the host is
            // asked for separately.
            readHostRegistered();
        });
}

void StatusNotifierItem::readHostRegistered()
{
    callWatcher(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
        {watcherInterface, QStringLiteral("IsStatusNotifierHostRegistered")},
        [this](const QDBusPendingCallWatcher &answer) {
            // The typed reply also turns an answer of the wrong type into an error, which the next
            // test catches.
            const QDBusPendingReply<QDBusVariant> reply = answer;
            if (reply.isError()) {
                qCWarning(lcPlatform) << "tray: could not ask the watcher for a host:" << reply.error().message();
                setHostAvailable(false);
                return;
            }
            setHostAvailable(reply.value().variant().toBool());
        });
}

void StatusNotifierItem::setHostAvailable(bool available)
{
    if (available == m_hostAvailable)
        return;
    // Stored before the signal, so that a handler calling `hostAvailable()` reads the new value.
    m_hostAvailable = available;
    qCInfo(lcPlatform) << "tray: a status notifier host is" << (available ? "showing the item" : "gone");
    Q_EMIT hostAvailableChanged();
}

void StatusNotifierItem::hostRegistered()
{
    setHostAvailable(true);
}

void StatusNotifierItem::hostUnregistered()
{
    // Another host may still be there; the watcher knows.
    readHostRegistered();
}
