// The outside-click monitor on the test desktop: real presses (XTest through xdotool) on our own
// Qt windows, their window-manager frames, a foreign client's window and the bare root.

#include "platform/x11/GlobalClickMonitor.h"
#include "platform/x11/DesktopInput.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRasterWindow>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// A point far from where windows are placed and above the bottom panel: nothing but the root.
const QPoint bareRoot(1880, 40);

using DesktopInput::press;

// Another X client: a managed top-level window with a child window inside it, standing for a
// panel that embeds a window of ours (a tray icon).
class ForeignClient
{
public:
    ForeignClient()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_window = xcb_generate_id(m_connection);
        const std::uint32_t white = 0xFFFFFF;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 300, 200, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &white);
        const char title[] = "foreign client";
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
            std::uint32_t(std::strlen(title)), title);
        m_embedded = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_embedded, m_window, 20, 20, 60, 60, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &white);
        xcb_map_window(m_connection, m_embedded);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    ~ForeignClient() { xcb_disconnect(m_connection); }
    ForeignClient(const ForeignClient &) = delete;
    ForeignClient &operator=(const ForeignClient &) = delete;

    [[nodiscard]] xcb_window_t window() const { return m_window; }
    [[nodiscard]] xcb_window_t embedded() const { return m_embedded; }

    /** @brief Whether the window manager has taken the window in (it sets WM_STATE on it). */
    [[nodiscard]] bool isManaged() const
    {
        const char name[] = "WM_STATE";
        auto *atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        auto *property = xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, m_window, atom ? atom->atom : 0, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
            nullptr);
        const bool managed = property && property->type != XCB_NONE;
        std::free(property);
        std::free(atom);
        return managed;
    }

    /** @brief Where the point @p local of @p window is on the screen. */
    [[nodiscard]] QPoint onScreen(xcb_window_t window, QPoint local) const
    {
        auto *reply = xcb_translate_coordinates_reply(m_connection,
            xcb_translate_coordinates(m_connection, window, m_root, std::int16_t(local.x()), std::int16_t(local.y())),
            nullptr);
        const QPoint point = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
        std::free(reply);
        return point;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_window_t m_window = XCB_NONE;
    xcb_window_t m_embedded = XCB_NONE;
};

} // namespace

class GlobalClickMonitorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void pressesAreSortedByWhereTheyLand_data();
    void pressesAreSortedByWhereTheyLand();
    void nothingIsReportedWhileStopped();
    void losingActivationCountsWhenWatched();
    void withoutX11ItStaysQuiet();

private:
    [[nodiscard]] bool onX11() const { return QGuiApplication::platformName() == QLatin1String("xcb"); }
    [[nodiscard]] QPoint target(const QString &name) const;
    // Presses at @p at and then on the bare root, and returns how many reports the first press
    // made: the second press marks the moment the first has been handled.
    int reportsFor(QPoint at, int button);

    std::unique_ptr<QRasterWindow> m_framed;
    std::unique_ptr<QRasterWindow> m_frameless;
    std::unique_ptr<ForeignClient> m_foreign;
    std::unique_ptr<GlobalClickMonitor> m_monitor;
    std::unique_ptr<QSignalSpy> m_reports;
};

void GlobalClickMonitorTest::initTestCase()
{
    if (!onX11())
        return;
    m_framed = std::make_unique<QRasterWindow>();
    m_framed->setTitle(QStringLiteral("framed own window"));
    m_framed->setGeometry(200, 200, 300, 200);
    m_framed->show();
    m_frameless = std::make_unique<QRasterWindow>();
    m_frameless->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    m_frameless->setGeometry(600, 200, 200, 200);
    m_frameless->show();
    m_foreign = std::make_unique<ForeignClient>();
    QVERIFY(QTest::qWaitForWindowExposed(m_framed.get()));
    QVERIFY(QTest::qWaitForWindowExposed(m_frameless.get()));
    QTRY_VERIFY(m_foreign->isManaged());
    // The frame's decorations arrive with the window manager's frame extents.
    QTRY_VERIFY(m_framed->frameMargins().top() > 0);
}

void GlobalClickMonitorTest::cleanupTestCase()
{
    m_monitor.reset();
    m_foreign.reset();
    m_frameless.reset();
    m_framed.reset();
}

void GlobalClickMonitorTest::init()
{
    m_monitor = std::make_unique<GlobalClickMonitor>([this] {
        QList<WId> own {m_framed->winId(), m_frameless->winId()};
        // A window of ours that another client embeds, as a tray icon is.
        own.append(m_foreign->embedded());
        return own;
    });
    m_reports = std::make_unique<QSignalSpy>(m_monitor.get(), &GlobalClickMonitor::clickedOutside);
}

QPoint GlobalClickMonitorTest::target(const QString &name) const
{
    if (name == QStringLiteral("own window"))
        return m_foreign->onScreen(xcb_window_t(m_framed->winId()), QPoint(150, 100));
    if (name == QStringLiteral("own window's title bar"))
        return m_foreign->onScreen(xcb_window_t(m_framed->winId()), QPoint(150, -m_framed->frameMargins().top() / 2));
    if (name == QStringLiteral("own frameless window"))
        return m_foreign->onScreen(xcb_window_t(m_frameless->winId()), QPoint(100, 100));
    if (name == QStringLiteral("own window embedded in a foreign one"))
        return m_foreign->onScreen(m_foreign->embedded(), QPoint(30, 30));
    if (name == QStringLiteral("foreign window"))
        return m_foreign->onScreen(m_foreign->window(), QPoint(200, 150));
    return bareRoot;
}

int GlobalClickMonitorTest::reportsFor(QPoint at, int button)
{
    const qsizetype before = m_reports->count();
    // The monitor asks where the pointer is when it handles a press, a moment after the press:
    // the pointer has to stay until then, as a hand's does.
    if (!press(at, button))
        return -1;
    QTest::qWait(150);
    if (!press(bareRoot))
        return -1;
    if (!QTest::qWaitFor([&] { return m_reports->count() > before; }))
        return -1;
    // Reports arrive in the order of the presses; give a late one the chance to show.
    QTest::qWait(100);
    return int(m_reports->count() - before - 1);
}

void GlobalClickMonitorTest::pressesAreSortedByWhereTheyLand_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("reports");

    QTest::newRow("bare root") << "root" << 1 << 1;
    QTest::newRow("bare root, right button") << "root" << 3 << 1;
    QTest::newRow("bare root, middle button") << "root" << 2 << 0;
    QTest::newRow("foreign window") << "foreign window" << 1 << 1;
    QTest::newRow("foreign window, right button") << "foreign window" << 3 << 1;
    QTest::newRow("own window") << "own window" << 1 << 0;
    QTest::newRow("own window, right button") << "own window" << 3 << 0;
    QTest::newRow("own window's title bar") << "own window's title bar" << 1 << 0;
    QTest::newRow("own frameless window") << "own frameless window" << 1 << 0;
    QTest::newRow("own window embedded in a foreign one") << "own window embedded in a foreign one" << 1 << 0;
}

void GlobalClickMonitorTest::pressesAreSortedByWhereTheyLand()
{
    if (!onX11())
        QSKIP("needs the xcb platform");
    QFETCH(QString, where);
    QFETCH(int, button);
    QFETCH(int, reports);
    QVERIFY(m_monitor->isAvailable());
    m_monitor->start();

    QCOMPARE(reportsFor(target(where), button), reports);
}

void GlobalClickMonitorTest::nothingIsReportedWhileStopped()
{
    if (!onX11())
        QSKIP("needs the xcb platform");
    m_monitor->start();
    m_monitor->stop();
    QVERIFY(press(bareRoot));
    QVERIFY(press(target(QStringLiteral("foreign window"))));
    QTest::qWait(100);
    QCOMPARE(m_reports->count(), 0);

    m_monitor->start();
    QVERIFY(press(bareRoot));
    QTRY_COMPARE(m_reports->count(), 1);
}

void GlobalClickMonitorTest::losingActivationCountsWhenWatched()
{
    if (!onX11())
        QSKIP("needs the xcb platform");
    m_framed->requestActivate();
    // Qt may still call the window active from before a press elsewhere: the X server says.
    QTRY_COMPARE(DesktopInput::focusedWindow(), quint64(m_framed->winId()));
    QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    m_monitor->setWatchesActivation(true);
    m_monitor->start();

    // Qt's word that comes while the X server still gives one of our windows the focus, as a late
    // focus-in between two of them leaves it, is no loss.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    QCOMPARE(m_reports->count(), 0);

    // Handing the focus to the foreign client through the window manager, as a keyboard switch
    // would: no press at all.
    QCOMPARE(QProcess::execute(
                 QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(m_foreign->window())}),
        0);
    QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationInactive);
    QTRY_COMPARE(m_reports->count(), 1);
}

void GlobalClickMonitorTest::withoutX11ItStaysQuiet()
{
    if (onX11())
        QSKIP("runs on a platform without X11");
    GlobalClickMonitor monitor([] { return QList<WId>(); });
    QVERIFY(!monitor.isAvailable());
    monitor.start();
    QVERIFY(monitor.isActive());
    monitor.stop();
    QVERIFY(!monitor.isActive());
}

QTEST_MAIN(GlobalClickMonitorTest)
#include "GlobalClickMonitorTest.moc"
