// Proves that the test desktop is the one the tests expect: an EWMH window manager that frames our
// windows, a system tray, a compositing manager and the accessibility bus.

#include <QApplication>
#include <QLocalSocket>
#include <QRasterWindow>
#include <QSystemTrayIcon>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// Holds its own xcb connection, separate from the one Qt uses, so the tests see the desktop as
// another client would. Each query sends a request and blocks for its reply. The caller owns a
// reply and must free it with std::free; a null reply, as for a window that no longer exists,
// becomes XCB_NONE or an empty array.
class XConnection
{
public:
    XConnection()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        // xcb_connect returns a non-null object even on failure, so the error flag has to be
        // checked before the setup data is read. On failure m_root stays XCB_NONE, which isOpen()
        // reports.
        if (!xcb_connection_has_error(m_connection))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~XConnection() { xcb_disconnect(m_connection); }
    // A copy would disconnect the same connection a second time.
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    [[nodiscard]] bool isOpen() const { return m_root != XCB_NONE; }
    [[nodiscard]] xcb_window_t root() const { return m_root; }

    [[nodiscard]] xcb_atom_t atom(const char *name) const
    {
        // The 0 means the atom is created if it doesn't exist yet, so a valid atom says nothing
        // about whether anyone uses the name.
        auto *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }

    [[nodiscard]] xcb_window_t selectionOwner(const char *selection) const
    {
        auto *reply = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, atom(selection)), nullptr);
        const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
        std::free(reply);
        return owner;
    }

    /** @brief The raw bytes of a property; empty when unset. */
    [[nodiscard]] QByteArray property(xcb_window_t window, const char *name) const
    {
        // The length is counted in 32-bit units, so at most 4096 bytes come back and a longer
        // value is cut there. The first 0 leaves the property in place.
        auto *reply = xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        QByteArray value;
        if (reply)
            value = QByteArray(
                static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

    [[nodiscard]] xcb_window_t windowProperty(xcb_window_t window, const char *name) const
    {
        const QByteArray value = property(window, name);
        xcb_window_t id = XCB_NONE;
        // Accepts exactly one 4-byte id: an unset property (0 bytes) or a list of two windows (8
        // bytes) gives XCB_NONE.
        if (value.size() == sizeof id)
            std::memcpy(&id, value.constData(), sizeof id);
        return id;
    }

    [[nodiscard]] xcb_window_t parent(xcb_window_t window) const
    {
        auto *reply = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        const xcb_window_t parent = reply ? reply->parent : XCB_NONE;
        std::free(reply);
        return parent;
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_NONE;
};

} // namespace

class DesktopHarnessTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void windowManagerIsRunning();
    void windowManagerFramesOurWindows();
    void systemTrayIsThere();
    void compositingManagerIsThere();
    void accessibilityBusIsThere();

private:
    // Created in initTestCase(). The other slots use it unchecked, because Qt Test runs none of
    // them when initTestCase() fails.
    std::unique_ptr<XConnection> m_display;
};

void DesktopHarnessTest::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_display = std::make_unique<XConnection>();
    QVERIFY(m_display->isOpen());
}

void DesktopHarnessTest::windowManagerIsRunning()
{
    // EWMH: the check window names itself in the same property, and carries the manager's name.
    const xcb_window_t check = m_display->windowProperty(m_display->root(), "_NET_SUPPORTING_WM_CHECK");
    QVERIFY(check != XCB_NONE);
    // A property left behind by a window manager that has exited names a dead window; reading from
    // that gives XCB_NONE, and the comparison fails.
    QCOMPARE(m_display->windowProperty(check, "_NET_SUPPORTING_WM_CHECK"), check);
    QCOMPARE(m_display->property(check, "_NET_WM_NAME"), QByteArray("Openbox"));
    QVERIFY(!m_display->property(m_display->root(), "_NET_SUPPORTED").isEmpty());
}

void DesktopHarnessTest::windowManagerFramesOurWindows()
{
    QRasterWindow window;
    window.setTitle(QStringLiteral("harness window"));
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto id = xcb_window_t(window.winId());
    // The window manager works asynchronously, so these checks poll. An unframed top-level window
    // is a direct child of the root; framing moves it into the manager's own window.
    QTRY_VERIFY(m_display->parent(id) != m_display->root());
    QTRY_VERIFY(!m_display->property(id, "WM_STATE").isEmpty());
    QTRY_VERIFY(window.frameMargins().top() > 0);
}

void DesktopHarnessTest::systemTrayIsThere()
{
    // A tray announces itself by owning this selection, where S0 stands for screen 0. The second
    // check asks whether Qt sees it too.
    QVERIFY(m_display->selectionOwner("_NET_SYSTEM_TRAY_S0") != XCB_NONE);
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
}

void DesktopHarnessTest::compositingManagerIsThere()
{
    QVERIFY(m_display->selectionOwner("_NET_WM_CM_S0") != XCB_NONE);
}

void DesktopHarnessTest::accessibilityBusIsThere()
{
    QCOMPARE(qEnvironmentVariable("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // Qt finds the bus through this root-window property before asking the session bus.
    const QByteArray address = m_display->property(m_display->root(), "AT_SPI_BUS");
    QVERIFY2(address.startsWith("unix:path="), address.constData());
    // For "unix:path=/tmp/bus,guid=12ab" this leaves "/tmp/bus".
    const QByteArray path = address.mid(int(std::strlen("unix:path="))).split(',').first();
    QLocalSocket bus;
    bus.connectToServer(QString::fromLocal8Bit(path));
    // The property can outlive the bus, so only a connection shows that something is listening.
    QVERIFY2(bus.waitForConnected(2000), qPrintable(bus.errorString()));
}

QTEST_MAIN(DesktopHarnessTest)
#include "DesktopHarnessTest.moc"
