// The session overlay while the compositing manager quits and comes back in the middle of a
// session. The test runs on an X server and a picom of its own: the shared test desktop's
// compositor is not the test's to stop.

#include "OverlayTestSupport.h"

#include "ModelFixture.h"
#include "platform/core/QtMainScheduler.h"
#include "platform/core/SystemClock.h"
#include "platform/x11/X11DesktopEvents.h"
#include "shell/overlay/OverlayController.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

/** An Xvfb of the test's own, chosen by the server itself (-displayfd) and stopped at the end. */
class PrivateDisplay
{
public:
    // A started server belongs to exactly one object. With copies, two destructors would signal
    // and wait for the same process id.
    PrivateDisplay() = default;
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;
    // Ends the server with SIGTERM and then waits for it, so that no zombie process is left
    // behind. The check for a positive id matters: kill() with -1 would signal every process the
    // user may signal, and -1 is what the field holds before start() and after a failed fork.
    ~PrivateDisplay()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    /** Starts the server and points DISPLAY at it; false when it does not come up. */
    bool start()
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return false;
        // From here on the id is kept even when start() reports failure, so the destructor still
        // ends and reaps the child.
        m_pid = ::fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            ::close(pipeFds[0]);
            const int quiet = ::open("/dev/null", O_WRONLY);
            if (quiet >= 0) {
                ::dup2(quiet, STDOUT_FILENO);
                ::dup2(quiet, STDERR_FILENO);
            }
            // The write end of the pipe stays open across exec, so the server only needs its
            // number, passed as text.
            const std::string fd = std::to_string(pipeFds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x800x24",
                static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        // The server writes its display number and a newline, so "99\n" becomes DISPLAY ":99". The
        // parent's own copy of the write end is closed by now. If Xvfb cannot be executed, the
        // child leaves with 127, the last write end closes, read() returns 0 and the number stays
        // empty, so the loop cannot hang on a dead child.
        std::string number;
        char c = 0;
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipeFds[0]);
        if (number.empty())
            return false;
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

private:
    pid_t m_pid = -1;
};

// Asks the X server whether the window is really mapped, where QWindow::isVisible() would only
// tell what Qt requested. The call waits for the reply. A failed request gives a null reply and
// counts as not viewable. The reply is allocated by xcb and has to be released with free().
bool isViewable(const QWindow &window)
{
    xcb_connection_t *connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, xcb_window_t(window.winId())), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

} // namespace

class OverlayCompositorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void followsTheCompositorQuittingAndComingBack();

private:
    void startCompositor();
    void stopCompositor();
    [[nodiscard]] QVariant islandCompositing() const;

    // A member and not a local of the test, so that cleanup() can stop picom after a check has
    // failed half-way.
    QProcess m_compositor;
    std::unique_ptr<ModelFixture> m_fixture;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<X11DesktopEvents> m_desktop;
    std::unique_ptr<OverlayController> m_controller;
};

// isViewable() needs the xcb platform: on another one there is no X11 connection to ask.
void OverlayCompositorTest::initTestCase()
{
    QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
}

// Goes from user to used: the controller was built on the engine and the desktop events, so it
// goes first. Its deferred deletions are then carried out while the engine is still alive.
void OverlayCompositorTest::cleanup()
{
    m_controller.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_desktop.reset();
    m_engine.reset();
    m_fixture.reset();
    stopCompositor();
}

// Returns once the picom process runs, which is earlier than the moment it takes over compositing.
// Callers therefore wait for the desktop events to report it. The empty configuration keeps a
// user's own picom settings out of the test.
void OverlayCompositorTest::startCompositor()
{
    m_compositor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_compositor.start(QStringLiteral("picom"),
        {QStringLiteral("--config"), QStringLiteral("/dev/null"), QStringLiteral("--backend"),
            QStringLiteral("xrender"), QStringLiteral("--no-fading-openclose")});
    QVERIFY2(m_compositor.waitForStarted(5000), qPrintable(m_compositor.errorString()));
}

// Does nothing when picom is not running, so cleanup() may call it whatever state the test ended
// in. It asks politely first and kills only after five seconds.
void OverlayCompositorTest::stopCompositor()
{
    if (m_compositor.state() == QProcess::NotRunning)
        return;
    m_compositor.terminate();
    if (!m_compositor.waitForFinished(5000)) {
        m_compositor.kill();
        m_compositor.waitForFinished(5000);
    }
}

// Reads the property from the root item of the first island's content. The QVariant is returned as
// it is, because a missing property then differs from false, which toBool() would hide.
QVariant OverlayCompositorTest::islandCompositing() const
{
    return m_controller->islandWindows().first()->contentItem()->childItems().first()->property("compositing");
}

// Without a compositor a translucent window is drawn as if opaque: the vignettes would cover the
// screen in black. They leave the screen when it quits, and come back translucent with it.
void OverlayCompositorTest::followsTheCompositorQuittingAndComingBack()
{
    m_fixture = std::make_unique<ModelFixture>();
    m_fixture->make();
    m_fixture->model->setDimmingEnabled(true);
    m_engine = std::make_unique<QQmlEngine>();
    m_desktop = std::make_unique<X11DesktopEvents>();
    QVERIFY(m_desktop->isAvailable());
    m_controller
        = std::make_unique<OverlayController>(*m_engine, SystemClock::shared(), QtMainScheduler::shared(), *m_desktop);

    // The overlay is shown only after compositing has been reported, so its first windows are
    // already built for a translucent desktop.
    startCompositor();
    QTRY_VERIFY_WITH_TIMEOUT(m_desktop->isCompositing(), 10000);
    m_controller->show(*m_fixture->model);
    QVERIFY(m_controller->compositing());
    for (QQuickWindow *window : m_controller->vignetteWindows() + m_controller->islandWindows())
        QTRY_VERIFY(isViewable(*window));
    QCOMPARE(islandCompositing(), QVariant(true));

    // Created after the first start, so that start is not counted: the quit makes the count 1 and
    // the return makes it 2.
    QSignalSpy changed(m_desktop.get(), &DesktopEvents::compositingChanged);
    stopCompositor();
    // stopCompositor() blocks without running the event loop. The change is noticed only when this
    // wait processes events.
    QTRY_COMPARE(changed.count(), 1);
    QVERIFY(!m_desktop->isCompositing());
    QTRY_VERIFY(!m_controller->compositing());
    QCOMPARE(m_controller->vignetteWindows().size(), QGuiApplication::screens().size());
    for (QQuickWindow *vignette : m_controller->vignetteWindows()) {
        QTRY_VERIFY(!isViewable(*vignette));
        QCOMPARE(vignette->opacity(), 0.0);
    }
    // The island stays, on an opaque card.
    QTRY_VERIFY(isViewable(*m_controller->islandWindows().first()));
    QCOMPARE(islandCompositing(), QVariant(false));

    startCompositor();
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 10000);
    QTRY_VERIFY(m_controller->compositing());
    for (QQuickWindow *vignette : m_controller->vignetteWindows()) {
        QTRY_VERIFY(isViewable(*vignette));
        QCOMPARE(vignette->opacity(), 1.0);
    }
    QCOMPARE(islandCompositing(), QVariant(true));
}

int main(int argc, char **argv)
{
    // Declared before the application so that it is destroyed after it: the server must outlive
    // Qt's connection. DISPLAY, too, has to be set before the application is constructed.
    PrivateDisplay display;
    if (!display.start()) {
        std::fputs("could not start an X server of the test's own (Xvfb)\n", stderr);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    OverlayCompositorTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "OverlayCompositorTest.moc"
