// The launch a window answers, on the test X server: the startup id the window carries before it
// shows, the startup notification's "remove" message that ends the launcher's feedback, and the
// running window manager's name.

#include "platform/x11/X11WindowHints.h"
#include "platform/x11/XcbQueries.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

class X11WindowHintsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void aWindowNamesTheLaunchItAnswers();
    void theLaunchEndsWithTheRemoveMessage_data();
    void theLaunchEndsWithTheRemoveMessage();
    void readsTheWindowManagersName();
};

namespace {

xcb_connection_t *qtConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// A client of its own that hears what is sent to the root window with the property-change mask,
// as launchers listen for the startup notification's messages.
class RootListener
{
public:
    RootListener()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_begin = XcbQueries::internAtom(m_connection, "_NET_STARTUP_INFO_BEGIN");
        m_more = XcbQueries::internAtom(m_connection, "_NET_STARTUP_INFO");
    }
    ~RootListener() { xcb_disconnect(m_connection); }

    RootListener(const RootListener &) = delete;
    RootListener &operator=(const RootListener &) = delete;

    [[nodiscard]] bool isConnected() const { return m_root != XCB_WINDOW_NONE; }

    // The text of the next startup notification message, up to its NUL; empty when none came.
    QByteArray nextMessage(int milliseconds)
    {
        QByteArray text;
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            xcb_generic_event_t *event = xcb_poll_for_event(m_connection);
            if (!event) {
                QTest::qWait(10);
                continue;
            }
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                continue;
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
            if (message->format != 8 || (message->type != m_begin && message->type != m_more))
                continue;
            if (message->type == m_begin)
                text.clear();
            const auto *bytes = reinterpret_cast<const char *>(message->data.data8);
            const qsizetype length = qstrnlen(bytes, 20);
            text.append(bytes, length);
            if (length < 20)
                return text;
        }
        return {};
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_begin = XCB_ATOM_NONE;
    xcb_atom_t m_more = XCB_ATOM_NONE;
};

} // namespace

void X11WindowHintsTest::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() == u"xcb", "runs on the test X server");
}

void X11WindowHintsTest::aWindowNamesTheLaunchItAnswers()
{
    QWindow window;
    window.create();
    const QByteArray id = "kwin-1234-host-_TIME56789";
    X11WindowHints::setStartupId(window, id);
    xcb_connection_t *connection = qtConnection();
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, xcb_window_t(window.winId()),
            XcbQueries::internAtom(connection, "_NET_STARTUP_ID"), XcbQueries::internAtom(connection, "UTF8_STRING"), 0,
            64),
        nullptr);
    QVERIFY(reply);
    const QByteArray value(
        static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    QCOMPARE(value, id);
}

void X11WindowHintsTest::theLaunchEndsWithTheRemoveMessage_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("a startup notification id")
        << QByteArray("kwin-1234-host-_TIME56789") << QByteArray("remove: ID=\"kwin-1234-host-_TIME56789\"");
    // Three messages, the last with five bytes of text and the NUL.
    QTest::newRow("an XDG activation token") << QByteArray("3f2c9a1e-2b7d-4c1f-9e0a-7d5b6c4e")
                                             << QByteArray("remove: ID=\"3f2c9a1e-2b7d-4c1f-9e0a-7d5b6c4e\"");
    // Exactly twenty bytes of text: the NUL comes alone in a message of its own.
    QTest::newRow("text that fills its messages") << QByteArray("abcdefg") << QByteArray("remove: ID=\"abcdefg\"");
    QTest::newRow("quotes and backslashes are escaped")
        << QByteArray("a\"b\\c") << QByteArray("remove: ID=\"a\\\"b\\\\c\"");
}

void X11WindowHintsTest::theLaunchEndsWithTheRemoveMessage()
{
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, message);
    RootListener launcher;
    QVERIFY(launcher.isConnected());
    X11WindowHints::endLaunch(id);
    QCOMPARE(launcher.nextMessage(5000), message);
}

void X11WindowHintsTest::readsTheWindowManagersName()
{
    const QString desktop = qEnvironmentVariable("QUENLITH_TEST_DESKTOP", QStringLiteral("openbox"));
    const QString name = X11WindowHints::windowManagerName();
    if (desktop == u"openbox")
        QCOMPARE(name, QStringLiteral("Openbox"));
    else
        QVERIFY2(!name.isEmpty(), qPrintable(desktop));
}

QTEST_MAIN(X11WindowHintsTest)
#include "X11WindowHintsTest.moc"
