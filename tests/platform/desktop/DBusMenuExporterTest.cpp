// The tray menu as a host reads it over the session bus: its layout, the items' properties, the
// clicks it sends back, and how changes to the menu reach the host.

#include "platform/desktop/DBusMenuExporter.h"
#include "BusSignal.h"

#include <QAction>
#include <QActionGroup>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace {

// The menu's side of the bus, and the host's, each a connection of its own.
QDBusConnection connectionNamed(const QString &name)
{
    // connectToBus hands back the connection already open under a name, so two distinct names are
    // what makes two connections, each with its own unique address on the bus. Later code finds
    // the same connection again through QDBusConnection(name).
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

const QString menuPath = QString::fromLatin1(DBusMenuExporter::objectPath);
const QString menuInterface = QString::fromLatin1(DBusMenuExporter::interfaceName);

// The arguments of the @p index-th signal a BusSignal's spy saw.
QList<QVariant> argumentsAt(const QSignalSpy &spy, qsizetype index)
{
    // One emission of BusSignal::received holds a single value, the list of the D-Bus signal's
    // arguments, hence the at(0) and the unwrapping. The index must be below spy.size(), so
    // callers wait on the spy first.
    return spy.at(index).at(0).value<QList<QVariant>>();
}

} // namespace

// Exports a small menu on one session bus connection and reads it through a second one, so that
// replies and signals really cross the bus. QTest runs init() before and cleanup() after each test
// function and data row, which gives them a fresh menu and a fresh pair of connections. Method
// calls go through call(), on which layout() and idOf() build; signals are caught by BusSignal
// objects that a test creates before it changes the menu.
class DBusMenuExporterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void layoutListsTheActionsInOrder();
    void layoutHonoursDepthAndPropertyNames();
    void labelsUseTheInterfacesAccessKeys_data();
    void labelsUseTheInterfacesAccessKeys();
    void clickedEventTriggersThatAction();
    void onlyTheHostShowingTheMenuCountsAsItsOpening();
    void changedTextReachesTheHost();
    void addedActionUpdatesTheLayout();
    void unknownItemIsAnError();

private:
    QDBusMessage call(const QString &method, const QList<QVariant> &arguments);
    DBusMenuLayoutItem layout(int parentId = 0, int depth = -1, const QStringList &names = {});
    int idOf(const QString &label);

    // Owns the actions and the submenu that the raw pointers below refer to, so those dangle once
    // it is reset; init() sets them anew.
    std::unique_ptr<QMenu> m_menu;
    QAction *m_show = nullptr;
    QAction *m_start = nullptr;
    QAction *m_quit = nullptr;
    QMenu *m_more = nullptr;
    // Declared after m_menu, so that it is also destroyed before the menu it was given.
    std::unique_ptr<DBusMenuExporter> m_exporter;
    QString m_menuConnection;
    QString m_hostConnection;
    // The menu connection's unique bus name, to which calls are addressed and on which signals are
    // matched.
    QString m_service;
};

void DBusMenuExporterTest::init()
{
    // Static, so the count runs on across test functions: the first gets "menu-1" and
    // "menu-host-1", the next "menu-2" and "menu-host-2". No test can then be handed a connection
    // left under an earlier name.
    static int round = 0;
    ++round;
    m_menu = std::make_unique<QMenu>();
    m_show = m_menu->addAction(QStringLiteral("&Show window"));
    m_menu->addSeparator();
    m_start = m_menu->addAction(QStringLiteral("Start translation"));
    m_start->setCheckable(true);
    // Checked at the start, so the layout has a toggle-state of 1 to show and a click has
    // something to switch off.
    m_start->setChecked(true);
    m_more = m_menu->addMenu(QStringLiteral("More"));
    m_more->addAction(QStringLiteral("About"));
    m_quit = m_menu->addAction(QStringLiteral("Quit"));
    // A disabled item gives the click test something that must not react.
    m_quit->setEnabled(false);
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    m_menuConnection = QStringLiteral("menu-%1").arg(round);
    m_hostConnection = QStringLiteral("menu-host-%1").arg(round);
    const QDBusConnection menuSide = connectionNamed(m_menuConnection);
    QVERIFY(menuSide.isConnected());
    // The bus daemon assigns this name to the connection, so the test needs no well-known name
    // that another process might hold.
    m_service = menuSide.baseService();
    m_exporter = std::make_unique<DBusMenuExporter>(menuSide, m_menu.get());
    QVERIFY(m_exporter->isExported());
    // The connection object here is a temporary, but the connection stays registered under its
    // name until disconnectFromBus().
    QVERIFY(connectionNamed(m_hostConnection).isConnected());
}

void DBusMenuExporterTest::cleanup()
{
    // The order matters: the exporter goes before the menu it refers to, and both before the
    // connections they are reached through.
    m_exporter.reset();
    m_menu.reset();
    QDBusConnection::disconnectFromBus(m_hostConnection);
    QDBusConnection::disconnectFromBus(m_menuConnection);
}

QDBusMessage DBusMenuExporterTest::call(const QString &method, const QList<QVariant> &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_service, QString::fromLatin1(DBusMenuExporter::objectPath),
        QString::fromLatin1(DBusMenuExporter::interfaceName), method);
    // Arguments travel with the D-Bus type of their variants, so callers must pass the exact type:
    // 0 for an int32, 0u for a uint32, a QDBusVariant where the method takes a variant.
    message.setArguments(arguments);
    // The menu answers on this thread: the call waits in an event loop that lets it.
    return QDBusConnection(m_hostConnection).call(message, QDBus::BlockWithGui, 5000);
}

// Reads the tree below parentId; the defaults ask for the whole menu with all properties. A failed
// call prints a warning and yields a default-constructed item, so tests that expect an error use
// call() and look at the reply itself.
DBusMenuLayoutItem DBusMenuExporterTest::layout(int parentId, int depth, const QStringList &names)
{
    const QDBusMessage reply = call(QStringLiteral("GetLayout"), {parentId, depth, names});
    DBusMenuLayoutItem item;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        qWarning() << "GetLayout failed:" << reply.errorName() << reply.errorMessage();
        return item;
    }
    // The first argument is the revision. The second is a structure, which QtDBus leaves undecoded
    // in a QDBusArgument until the stream operator reads it.
    reply.arguments().at(1).value<QDBusArgument>() >> item;
    return item;
}

// Searches the root's direct children by the label as sent, so "&Show window" is found as "_Show
// window" and "About" inside the submenu is not found at all. Gives -1 when no label matches.
int DBusMenuExporterTest::idOf(const QString &label)
{
    // The range binds to a member of the returned temporary, which keeps the whole item alive for
    // the length of the loop.
    for (const DBusMenuLayoutItem &child : layout().children) {
        if (child.properties.value(QStringLiteral("label")).toString() == label)
            return child.id;
    }
    return -1;
}

void DBusMenuExporterTest::layoutListsTheActionsInOrder()
{
    const QDBusMessage reply = call(QStringLiteral("GetLayout"), {0, -1, QStringList()});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // A uint32 revision, then a structure of the int32 id, a map from property name to variant,
    // and the children as an array of variants. The nested items are therefore wrapped in variants
    // and do not show in the signature.
    QCOMPARE(reply.signature(), QStringLiteral("u(ia{sv}av)"));
    QCOMPARE(reply.arguments().at(0).toUInt(), m_exporter->revision());

    const DBusMenuLayoutItem root = layout();
    QCOMPARE(root.id, 0);
    QCOMPARE(root.properties.value(QStringLiteral("children-display")).toString(), QStringLiteral("submenu"));
    // Show, the separator, Start, More and Quit; "About" counts under More and not here.
    QCOMPARE(root.children.size(), 5);

    const DBusMenuLayoutItem &show = root.children.at(0);
    QCOMPARE(show.properties.value(QStringLiteral("label")).toString(), QStringLiteral("_Show window"));
    QCOMPARE(show.properties.value(QStringLiteral("enabled")).toBool(), true);
    // A plain action has no toggle-type key at all, rather than one with an empty value.
    QVERIFY(!show.properties.contains(QStringLiteral("toggle-type")));

    QCOMPARE(root.children.at(1).properties.value(QStringLiteral("type")).toString(), QStringLiteral("separator"));

    const DBusMenuLayoutItem &start = root.children.at(2);
    QCOMPARE(start.properties.value(QStringLiteral("label")).toString(), QStringLiteral("Start translation"));
    QCOMPARE(start.properties.value(QStringLiteral("toggle-type")).toString(), QStringLiteral("checkmark"));
    QCOMPARE(start.properties.value(QStringLiteral("toggle-state")).toInt(), 1);

    const DBusMenuLayoutItem &more = root.children.at(3);
    QCOMPARE(more.properties.value(QStringLiteral("children-display")).toString(), QStringLiteral("submenu"));
    QCOMPARE(more.children.size(), 1);
    QCOMPARE(more.children.at(0).properties.value(QStringLiteral("label")).toString(), QStringLiteral("About"));

    const DBusMenuLayoutItem &quit = root.children.at(4);
    QCOMPARE(quit.properties.value(QStringLiteral("enabled")).toBool(), false);
    QList<QStringList> shortcut;
    // The shortcut is a list of key combinations, each a list of key names, and as a nested array
    // it too arrives undecoded. Ctrl+Q becomes one combination of two names.
    quit.properties.value(QStringLiteral("shortcut")).value<QDBusArgument>() >> shortcut;
    QCOMPARE(shortcut, (QList<QStringList> {{QStringLiteral("Control"), QStringLiteral("Q")}}));

    // A repeated id would leave the set smaller than the five children, and 0 is taken by the
    // root.
    QSet<int> ids;
    for (const DBusMenuLayoutItem &child : root.children)
        ids.insert(child.id);
    QCOMPARE(ids.size(), 5);
    QVERIFY(!ids.contains(0));
}

void DBusMenuExporterTest::layoutHonoursDepthAndPropertyNames()
{
    // Depth 0 gives the item alone, 1 adds its direct children, and -1 goes all the way down.
    QVERIFY(layout(0, 0).children.isEmpty());
    const DBusMenuLayoutItem oneLevel = layout(0, 1);
    QCOMPARE(oneLevel.children.size(), 5);
    // "More" stands at index 3 and has a child in the full layout, so an empty list here shows
    // that the depth cut it off.
    QVERIFY(oneLevel.children.at(3).children.isEmpty());

    const DBusMenuLayoutItem labelsOnly = layout(0, -1, {QStringLiteral("label")});
    // Index 2 is the checkable item, which without the filter also carries toggle-type and
    // toggle-state.
    QCOMPARE(labelsOnly.children.at(2).properties.keys(), QStringList {QStringLiteral("label")});

    const int moreId = idOf(QStringLiteral("More"));
    // A submenu's id makes that submenu the root of the answer.
    const DBusMenuLayoutItem more = layout(moreId);
    QCOMPARE(more.id, moreId);
    QCOMPARE(more.children.size(), 1);
}

void DBusMenuExporterTest::labelsUseTheInterfacesAccessKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    QTest::newRow("access key") << QStringLiteral("&Quit") << QStringLiteral("_Quit");
    // In Qt's text "&&" stands for one visible ampersand, and the label needs no escape for it.
    QTest::newRow("literal ampersand") << QStringLiteral("Save && go") << QStringLiteral("Save & go");
    // A single underscore would mark the following letter as access key, so a literal one is
    // doubled.
    QTest::newRow("underscore") << QStringLiteral("snake_case") << QStringLiteral("snake__case");
    // With no letter after it the ampersand marks nothing and is dropped.
    QTest::newRow("trailing ampersand") << QStringLiteral("Stop&") << QStringLiteral("Stop");
    QTest::newRow("Russian") << QStringLiteral("&Выйти") << QStringLiteral("_Выйти");
}

void DBusMenuExporterTest::labelsUseTheInterfacesAccessKeys()
{
    QFETCH(QString, text);
    QFETCH(QString, label);
    // The layout is read straight after the change, without waiting for a signal, so it has to
    // reflect the action's present text.
    m_show->setText(text);
    QCOMPARE(layout().children.at(0).properties.value(QStringLiteral("label")).toString(), label);
}

void DBusMenuExporterTest::clickedEventTriggersThatAction()
{
    QSignalSpy shown(m_show, &QAction::triggered);
    QSignalSpy started(m_start, &QAction::triggered);
    QSignalSpy quit(m_quit, &QAction::triggered);
    // The item's id, the event's name, its data and a timestamp. The test passes placeholder data
    // of different types, a string here and a number below, and both are accepted.
    const QList<QVariant> click = {idOf(QStringLiteral("Start translation")), QStringLiteral("clicked"),
        QVariant::fromValue(QDBusVariant(QString())), 0u};
    QCOMPARE(call(QStringLiteral("Event"), click).type(), QDBusMessage::ReplyMessage);
    // Polled rather than compared at once, since the action may be triggered after the Event call
    // has been answered.
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 5000);
    // The item began checked, so one click leaves it unchecked, as a click in a shown menu would.
    QCOMPARE(m_start->isChecked(), false);
    QCOMPARE(shown.size(), 0);

    // A disabled item ignores the click; the next enabled one still gets its own.
    const int quitId = idOf(QStringLiteral("Quit"));
    call(QStringLiteral("Event"), {quitId, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    call(QStringLiteral("Event"),
        {idOf(QStringLiteral("_Show window")), QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    // This click was sent after the one on Quit. Once it has taken effect, the earlier one has had
    // its turn, and the zero count below is not merely read too soon.
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 5000);
    QCOMPARE(quit.size(), 0);
}

void DBusMenuExporterTest::onlyTheHostShowingTheMenuCountsAsItsOpening()
{
    QSignalSpy opened(m_exporter.get(), &DBusMenuExporter::menuOpened);
    // Sends an event and gives back just the type of the reply, since the tests below care whether
    // it was accepted and what it emitted.
    const auto event = [this](int id, const QString &name) {
        return call(QStringLiteral("Event"), {id, name, QVariant::fromValue(QDBusVariant(0)), 0u}).type();
    };
    // GNOME's extension asks the menu to prepare itself when it first reads it, shown or not.
    QCOMPARE(call(QStringLiteral("AboutToShow"), {0}).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(opened.size(), 0);
    QCOMPARE(event(0, QStringLiteral("opened")), QDBusMessage::ReplyMessage);
    QCOMPARE(opened.size(), 1);
    // A submenu's opening and the menu's closing are no new opening.
    QCOMPARE(event(idOf(QStringLiteral("More")), QStringLiteral("opened")), QDBusMessage::ReplyMessage);
    QCOMPARE(event(0, QStringLiteral("closed")), QDBusMessage::ReplyMessage);
    QCOMPARE(opened.size(), 1);
}

void DBusMenuExporterTest::changedTextReachesTheHost()
{
    const int startId = idOf(QStringLiteral("Start translation"));
    // Subscribed before the menu changes, as a signal sent earlier would be missed.
    BusSignal updated(QDBusConnection(m_hostConnection), m_service, menuPath, menuInterface,
        QStringLiteral("ItemsPropertiesUpdated"));
    QSignalSpy spy(&updated, &BusSignal::received);

    // Both changes happen before the event loop runs again, so they are expected to arrive as one
    // update.
    m_start->setText(QStringLiteral("Stop translation"));
    m_start->setText(QStringLiteral("Остановить перевод"));
    QVERIFY(spy.wait(5000));
    DBusMenuItemList items;
    argumentsAt(spy, 0).at(0).value<QDBusArgument>() >> items;
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.at(0).id, startId);
    // Only what changed, and only the last of the changes within one turn.
    QCOMPARE(items.at(0).properties, (QVariantMap {{QStringLiteral("label"), QStringLiteral("Остановить перевод")}}));

    const QDBusMessage reply
        = call(QStringLiteral("GetGroupProperties"), {QVariant::fromValue(QList<int> {startId}), QStringList()});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    DBusMenuItemList read;
    reply.arguments().at(0).value<QDBusArgument>() >> read;
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.at(0).properties.value(QStringLiteral("label")).toString(), QStringLiteral("Остановить перевод"));
    QCOMPARE(read.at(0).properties.value(QStringLiteral("toggle-state")).toInt(), 1);

    // Leaving the checkable state takes the toggle properties away.
    spy.clear();
    m_start->setCheckable(false);
    QVERIFY(spy.wait(5000));
    DBusMenuItemKeysList removed;
    // Argument 0 of the signal lists changed values, argument 1 the names of properties that are
    // gone.
    argumentsAt(spy, 0).at(1).value<QDBusArgument>() >> removed;
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).id, startId);
    // Compared as sets, because the order of the removed names carries no meaning.
    QCOMPARE(QSet<QString>(removed.at(0).names.cbegin(), removed.at(0).names.cend()),
        (QSet<QString> {QStringLiteral("toggle-type"), QStringLiteral("toggle-state")}));
}

void DBusMenuExporterTest::addedActionUpdatesTheLayout()
{
    BusSignal updated(
        QDBusConnection(m_hostConnection), m_service, menuPath, menuInterface, QStringLiteral("LayoutUpdated"));
    QSignalSpy spy(&updated, &BusSignal::received);
    const uint before = m_exporter->revision();

    // Inserted before Quit, the new action takes index 4 and moves Quit to 5.
    m_menu->insertAction(m_quit, new QAction(QStringLiteral("Check for updates"), m_menu.get()));
    m_more->addAction(QStringLiteral("Licences"));
    QVERIFY(spy.wait(5000));
    // Two insertions, one in the root and one in the submenu, end in a single signal.
    QCOMPARE(spy.size(), 1);
    QVERIFY(argumentsAt(spy, 0).at(0).toUInt() > before);
    // The parent named is 0, the root, which covers both changed levels.
    QCOMPARE(argumentsAt(spy, 0).at(1).toInt(), 0);

    const DBusMenuLayoutItem root = layout();
    QCOMPARE(root.children.size(), 6);
    QCOMPARE(
        root.children.at(4).properties.value(QStringLiteral("label")).toString(), QStringLiteral("Check for updates"));
    QCOMPARE(root.children.at(3).children.size(), 2);

    spy.clear();
    // Destroying an action takes it out of its menu, and this must reach the host like an
    // insertion. The pointer is cleared because cleanup() destroys just the menu.
    delete m_show;
    m_show = nullptr;
    QVERIFY(spy.wait(5000));
    // Six items less the deleted one.
    QCOMPARE(layout().children.size(), 5);
}

void DBusMenuExporterTest::unknownItemIsAnError()
{
    // 4242 is an id that none of the few items is expected to have. The reply is examined
    // directly, as layout() would turn the error into an empty item.
    const QDBusMessage reply = call(QStringLiteral("GetLayout"), {4242, -1, QStringList()});
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    const QDBusMessage property = call(QStringLiteral("GetProperty"), {4242, QStringLiteral("label")});
    QCOMPARE(property.type(), QDBusMessage::ErrorMessage);
}

// QMenu is a widget, so this test needs an application object with GUI support and cannot use the
// guiless main.
QTEST_MAIN(DBusMenuExporterTest)
#include "DBusMenuExporterTest.moc"
