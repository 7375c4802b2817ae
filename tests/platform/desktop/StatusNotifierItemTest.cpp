// The tray icon's item on the session bus: how it finds the panel's watcher, also one that comes
// later or starts again, what a host reads from it, and the host's clicks coming back.

#include "platform/desktop/StatusNotifierItem.h"
#include "BusSignal.h"
#include "FakeStatusNotifierWatcher.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMenu>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

namespace {

// Opens a session bus connection under this name; later code gets the same connection back by
// building a QDBusConnection from the name alone.
QDBusConnection connectionNamed(const QString &name)
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

} // namespace

class StatusNotifierItemTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void registersWithAWatcherThatComesLaterAndAgainAfterItRestarts();
    void findsAWatcherThatIsAlreadyThere();
    void hostAvailableFollowsTheHost();
    void hostReadsWhatWasSet_data();
    void hostReadsWhatWasSet();
    void pixmapsCarryTheIconInNetworkByteOrder();
    void changedIconIsAnnounced();
    void hostClicksComeBack_data();
    void hostClicksComeBack();

private:
    // Returns null when the watcher could not start, so each caller verifies the pointer before
    // using it.
    std::unique_ptr<FakeStatusNotifierWatcher> startWatcher();
    QDBusMessage callItem(const QString &interface, const QString &method, const QList<QVariant> &arguments);
    QVariant readProperty(const QString &name);

    // Only the names are kept. The item and the host get a connection each, so what they say to
    // each other really crosses the bus instead of staying inside one connection.
    QString m_itemConnection;
    QString m_hostConnection;
    // Declared before the item and reset after it, because setMenu() is handed a bare pointer to
    // this menu.
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<StatusNotifierItem> m_item;
    // Counts on through a test, so a watcher started after another one gets a connection name of
    // its own: "watcher-1", then "watcher-2".
    int m_watchers = 0;
};

// Runs before each test function and again before each data row, so every row starts with fresh
// connections, a fresh menu and no item. The tests create the item themselves, since some need it
// before the watcher and some after.
void StatusNotifierItemTest::init()
{
    // Static, because the number has to grow from one run to the next: the first run uses "item-1"
    // and "host-1", the second "item-2" and "host-2". No run can pick up a connection that an
    // earlier one left behind under the same name.
    static int round = 0;
    ++round;
    m_itemConnection = QStringLiteral("item-%1").arg(round);
    m_hostConnection = QStringLiteral("host-%1").arg(round);
    // These two calls are what opens the connections. The later QDBusConnection(name) only looks
    // an open one up, so without this step the item would get a disconnected one.
    QVERIFY(connectionNamed(m_itemConnection).isConnected());
    QVERIFY(connectionNamed(m_hostConnection).isConnected());
    m_menu = std::make_unique<QMenu>();
    m_menu->addAction(QStringLiteral("Quit"));
}

// Runs after a failed test too, where m_item may still be null; reset() does nothing then.
void StatusNotifierItemTest::cleanup()
{
    // The item goes first, while the menu it was given and the connection it sits on still exist.
    // The connections are given up last.
    m_item.reset();
    m_menu.reset();
    QDBusConnection::disconnectFromBus(m_itemConnection);
    QDBusConnection::disconnectFromBus(m_hostConnection);
}

std::unique_ptr<FakeStatusNotifierWatcher> StatusNotifierItemTest::startWatcher()
{
    auto watcher = std::make_unique<FakeStatusNotifierWatcher>(QStringLiteral("watcher-%1").arg(++m_watchers));
    if (!watcher->start())
        return nullptr;
    return watcher;
}

// Plays the host: sends one method call from the host's connection to the item and returns
// whatever came back, an error reply included, so callers have to look at the type. m_item must
// exist, since the address is built from its service name. A call without an answer ends after 5
// seconds with an error.
QDBusMessage StatusNotifierItemTest::callItem(
    const QString &interface, const QString &method, const QList<QVariant> &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        m_item->serviceName(), QString::fromLatin1(StatusNotifierItem::objectPath), interface, method);
    message.setArguments(arguments);
    // The item answers on this thread: the call waits in an event loop that lets it.
    return QDBusConnection(m_hostConnection).call(message, QDBus::BlockWithGui, 5000);
}

// Reads a property through the standard D-Bus properties interface, as a panel would, not through
// the C++ object. A failed read gives an invalid QVariant and a warning with the bus error, so the
// comparison that then fails can be explained from the log.
QVariant StatusNotifierItemTest::readProperty(const QString &name)
{
    const QDBusMessage reply = callItem(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
        {QString::fromLatin1(StatusNotifierItem::interfaceName), name});
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning() << "reading" << name << "failed:" << reply.errorName() << reply.errorMessage();
        return {};
    }
    // Get wraps its answer in a variant, which is taken off here. Structures and arrays come out
    // as a QDBusArgument that the caller still has to unpack with >>.
    return reply.arguments().at(0).value<QDBusVariant>().variant();
}

void StatusNotifierItemTest::registersWithAWatcherThatComesLaterAndAgainAfterItRestarts()
{
    m_item = std::make_unique<StatusNotifierItem>(QDBusConnection(m_itemConnection));
    // The test has started no watcher yet, so being registered here means the item's own presence
    // on the bus, not an entry in a watcher's list.
    QVERIFY(m_item->isRegistered());
    // The name carries the process id and then a further part after the last dash, which the test
    // leaves open.
    QVERIFY(m_item->serviceName().startsWith(QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(getpid())));
    QVERIFY(!m_item->hostAvailable());

    auto watcher = startWatcher();
    QVERIFY(watcher);
    // The watcher is found through bus traffic that needs the event loop, hence the polling. The
    // whole list is compared, so a second entry beside the item's name would not match.
    QTRY_COMPARE_WITH_TIMEOUT(watcher->registeredItems(), QStringList {m_item->serviceName()}, 5000);

    // The panel starts again: the new watcher knows nothing of the item until it registers anew.
    watcher->stop();
    // The first watcher is gone completely before the second starts, so the entry checked below
    // can only come from a new registration.
    watcher.reset();
    auto restarted = startWatcher();
    QVERIFY(restarted);
    QTRY_COMPARE_WITH_TIMEOUT(restarted->registeredItems(), QStringList {m_item->serviceName()}, 5000);
}

void StatusNotifierItemTest::findsAWatcherThatIsAlreadyThere()
{
    auto watcher = startWatcher();
    QVERIFY(watcher);
    // Set before the item exists, so the item cannot learn of the host from a change signal: it
    // has to ask the watcher for the present state.
    watcher->setHostRegistered(true);
    m_item = std::make_unique<StatusNotifierItem>(QDBusConnection(m_itemConnection));
    QTRY_COMPARE_WITH_TIMEOUT(watcher->registeredItems(), QStringList {m_item->serviceName()}, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(m_item->hostAvailable(), 5000);
}

void StatusNotifierItemTest::hostAvailableFollowsTheHost()
{
    m_item = std::make_unique<StatusNotifierItem>(QDBusConnection(m_itemConnection));
    // The spy is in place before the watcher starts, so a change reported during registration
    // would be counted as well.
    QSignalSpy changed(m_item.get(), &StatusNotifierItem::hostAvailableChanged);
    auto watcher = startWatcher();
    QVERIFY(watcher);
    QTRY_COMPARE_WITH_TIMEOUT(watcher->registeredItems().size(), 1, 5000);
    // A watcher alone is not enough: the item is registered by now, yet no host is there to show
    // it.
    QVERIFY(!m_item->hostAvailable());

    watcher->setHostRegistered(true);
    // wait() takes only signals that arrive while it runs, so it follows each change directly, and
    // the getter is read after it.
    QVERIFY(changed.wait(5000));
    QVERIFY(m_item->hostAvailable());

    watcher->setHostRegistered(false);
    QVERIFY(changed.wait(5000));
    QVERIFY(!m_item->hostAvailable());

    watcher->setHostRegistered(true);
    QVERIFY(changed.wait(5000));
    QVERIFY(m_item->hostAvailable());

    // The panel quits: its watcher, and with it the host, is gone.
    watcher->stop();
    QVERIFY(changed.wait(5000));
    QVERIFY(!m_item->hostAvailable());
    // On, off, on and off again with the watcher: four changes. A signal for the watcher's arrival
    // without a host, or one that repeats the same state, would make it more.
    QCOMPARE(changed.size(), 4);
}

// The rows mix values the item has by itself, such as the category and title, with those the test
// sets below, the icon name and theme path.
void StatusNotifierItemTest::hostReadsWhatWasSet_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("Category") << QStringLiteral("Category") << QVariant(QStringLiteral("ApplicationStatus"));
    QTest::newRow("Id") << QStringLiteral("Id") << QVariant(QStringLiteral("quenlith"));
    QTest::newRow("Title") << QStringLiteral("Title") << QVariant(QStringLiteral("Quenlith"));
    QTest::newRow("IconAccessibleDesc") << QStringLiteral("IconAccessibleDesc") << QVariant(QStringLiteral("Quenlith"));
    QTest::newRow("Status") << QStringLiteral("Status") << QVariant(QStringLiteral("Active"));
    QTest::newRow("WindowId") << QStringLiteral("WindowId") << QVariant(0);
    QTest::newRow("IconName") << QStringLiteral("IconName") << QVariant(QStringLiteral("quenlith-tray-light"));
    QTest::newRow("IconThemePath") << QStringLiteral("IconThemePath") << QVariant(QStringLiteral("/opt/icons"));
    // The empty names are expected as empty strings. A failed read gives an invalid QVariant,
    // which is not equal to one, so these rows cannot pass by accident.
    QTest::newRow("OverlayIconName") << QStringLiteral("OverlayIconName") << QVariant(QString());
    QTest::newRow("AttentionIconName") << QStringLiteral("AttentionIconName") << QVariant(QString());
    QTest::newRow("ItemIsMenu") << QStringLiteral("ItemIsMenu") << QVariant(false);
}

void StatusNotifierItemTest::hostReadsWhatWasSet()
{
    QFETCH(QString, property);
    QFETCH(QVariant, expected);
    m_item = std::make_unique<StatusNotifierItem>(QDBusConnection(m_itemConnection));
    QPixmap image(64, 64);
    image.fill(Qt::white);
    m_item->setIcon(QStringLiteral("quenlith-tray-light"), QIcon(image));
    m_item->setIconThemePath(QStringLiteral("/opt/icons"));
    m_item->setToolTip(QStringLiteral("Listening"));
    // The menu stays owned by the test. Setting it is what puts something behind the "/MenuBar"
    // path read below.
    m_item->setMenu(m_menu.get());

    QCOMPARE(readProperty(property), expected);

    QCOMPARE(readProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path(), QStringLiteral("/MenuBar"));
    // The tooltip arrives as a structure and is unpacked into its fields. Only its text was set
    // directly: the icon name follows setIcon(), and the title is the one the Title property has.
    StatusNotifierToolTip toolTip;
    readProperty(QStringLiteral("ToolTip")).value<QDBusArgument>() >> toolTip;
    QCOMPARE(toolTip.iconName, QStringLiteral("quenlith-tray-light"));
    QCOMPARE(toolTip.title, QStringLiteral("Quenlith"));
    QCOMPARE(toolTip.text, QStringLiteral("Listening"));

    // The menu the item names is there to read.
    QDBusMessage layout = QDBusMessage::createMethodCall(m_item->serviceName(), QStringLiteral("/MenuBar"),
        QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
    // Parent 0 is the root of the menu, depth -1 asks for all levels below it, and the empty list
    // asks for all properties.
    layout << 0 << -1 << QStringList();
    QCOMPARE(
        QDBusConnection(m_hostConnection).call(layout, QDBus::BlockWithGui, 5000).type(), QDBusMessage::ReplyMessage);
}

void StatusNotifierItemTest::pixmapsCarryTheIconInNetworkByteOrder()
{
    m_item = std::make_unique<StatusNotifierItem>(QDBusConnection(m_itemConnection));
    QPixmap image(64, 64);
    // Three different channel values, so that swapping any two of them shows in the bytes.
    image.fill(QColor(0x11, 0x22, 0x33));
    m_item->setIcon(QStringLiteral("quenlith-tray-dark"), QIcon(image));

    StatusNotifierIconPixmaps pixmaps;
    readProperty(QStringLiteral("IconPixmap")).value<QDBusArgument>() >> pixmaps;
    // One 64 by 64 image gives two entries, its own size and a 22 pixel one scaled from it.
    QCOMPARE(pixmaps.size(), 2);
    for (const StatusNotifierIconPixmap &pixmap : pixmaps) {
        QVERIFY(pixmap.width == 22 || pixmap.width == 64);
        QCOMPARE(pixmap.height, pixmap.width);
        // Four bytes a pixel and no padding between rows: 22 * 22 * 4 = 1936 bytes for the small
        // one, 64 * 64 * 4 = 16384 for the large one.
        QCOMPARE(pixmap.bytes.size(), qsizetype(pixmap.width) * pixmap.height * 4);
        // Alpha, red, green, blue, whatever the machine's own order.
        QCOMPARE(pixmap.bytes.left(4), QByteArray("\xff\x11\x22\x33", 4));
        // The last pixel as well as the first, so that an image converted only in part is noticed.
        QCOMPARE(pixmap.bytes.right(4), QByteArray("\xff\x11\x22\x33", 4));
    }
    // Each width is 22 or 64, so two different ones mean that both sizes are there, in either
    // order.
    QVERIFY(pixmaps.at(0).width != pixmaps.at(1).width);

    // An icon without images gives an empty list, not an entry of size zero.
    QVERIFY(StatusNotifierItem::pixmapsOf(QIcon()).isEmpty());
}

void StatusNotifierItemTest::changedIconIsAnnounced()
{
    m_item = std::make_unique<StatusNotifierItem>(QDBusConnection(m_itemConnection));
    QPixmap image(22, 22);
    image.fill(Qt::white);
    m_item->setIcon(QStringLiteral("quenlith-tray-light"), QIcon(image));
    // Listens on the host's connection, so the signal has to travel over the bus to be seen.
    BusSignal newIcon(QDBusConnection(m_hostConnection), m_item->serviceName(),
        QString::fromLatin1(StatusNotifierItem::objectPath), QString::fromLatin1(StatusNotifierItem::interfaceName),
        QStringLiteral("NewIcon"));
    QSignalSpy spy(&newIcon, &BusSignal::received);
    // A round trip makes sure the host's match rule is in place before the change.
    QCOMPARE(readProperty(QStringLiteral("IconName")).toString(), QStringLiteral("quenlith-tray-light"));

    m_item->setIcon(QStringLiteral("quenlith-tray-dark"), QIcon(image));
    QVERIFY(spy.wait(5000));
    // A host reads the property again once it gets the signal, so the new name must be readable by
    // then.
    QCOMPARE(readProperty(QStringLiteral("IconName")).toString(), QStringLiteral("quenlith-tray-dark"));

    // The same name with other images is a change as well.
    spy.clear();
    // Filling detaches this pixmap from the icon made of it before, which keeps its white pixels.
    // The item therefore really gets different images under an unchanged name.
    image.fill(Qt::black);
    m_item->setIcon(QStringLiteral("quenlith-tray-dark"), QIcon(image));
    QVERIFY(spy.wait(5000));
}

// Both kinds of activation end in the same signal, activated(); only ContextMenu has one of its
// own.
void StatusNotifierItemTest::hostClicksComeBack_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("menu");
    QTest::newRow("Activate") << QStringLiteral("Activate") << false;
    QTest::newRow("SecondaryActivate") << QStringLiteral("SecondaryActivate") << false;
    QTest::newRow("ContextMenu") << QStringLiteral("ContextMenu") << true;
}

void StatusNotifierItemTest::hostClicksComeBack()
{
    QFETCH(QString, method);
    QFETCH(bool, menu);
    m_item = std::make_unique<StatusNotifierItem>(QDBusConnection(m_itemConnection));
    QSignalSpy activated(m_item.get(), &StatusNotifierItem::activated);
    QSignalSpy menuRequested(m_item.get(), &StatusNotifierItem::contextMenuRequested);

    // The two integers are the click's x and y on the screen. They differ, so exchanged
    // coordinates would be noticed below.
    const QDBusMessage reply = callItem(QString::fromLatin1(StatusNotifierItem::interfaceName), method, {1135, 16});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QSignalSpy &expected = menu ? menuRequested : activated;
    QTRY_COMPARE_WITH_TIMEOUT(expected.size(), 1, 5000);
    QCOMPARE(expected.at(0).at(0).toPoint(), QPoint(1135, 16));
    // The other signal must stay silent, or one click would both activate the application and open
    // its menu.
    QCOMPARE((menu ? activated : menuRequested).size(), 0);
}

// QMenu and QPixmap need a GUI application object, so the variant without one would not do here.
QTEST_MAIN(StatusNotifierItemTest)
#include "StatusNotifierItemTest.moc"
