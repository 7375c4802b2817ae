// The session overlay on the test desktop (openbox, a tint2 panel at the bottom, picom): where its
// windows land and how the window manager sees them, real clicks through the vignette and onto the
// island, the overlay staying above a window that becomes active and on every workspace, the
// island's tooltips in windows of their own, and what assistive technologies read of its chips.

#include "OverlayTestSupport.h"

#include "ModelFixture.h"
#include "engine/AudioOutputSettings.h"
#include "journey/AccessibilityDriver.h"
#include "platform/core/QtMainScheduler.h"
#include "platform/core/SystemClock.h"
#include "platform/x11/DesktopInput.h"
#include "platform/x11/X11DesktopEvents.h"
#include "shell/overlay/OverlayController.h"
#include "theme/QuickItems.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {
xcb_connection_t *connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t rootWindow()
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

xcb_atom_t atom(const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), 0, std::uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t value = XCB_ATOM_NONE;
    if (reply)
        value = reply->atom;
    std::free(reply);
    return value;
}

// A 32-bit list property (atoms or windows) of @p window.
QList<std::uint32_t> listProperty(xcb_window_t window, const char *name, xcb_atom_t type)
{
    QList<std::uint32_t> values;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection(), xcb_get_property(connection(), 0, window, atom(name), type, 0, 4096), nullptr);
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            values << data[i];
    }
    std::free(reply);
    return values;
}

// Where the X server has the window, in root coordinates.
QRect serverGeometry(const QWindow &window)
{
    const auto id = xcb_window_t(window.winId());
    xcb_get_geometry_reply_t *geometry
        = xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), id), nullptr);
    xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
        connection(), xcb_translate_coordinates(connection(), id, rootWindow(), 0, 0), nullptr);
    QRect rect;
    if (geometry && origin)
        rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(origin);
    return rect;
}

bool isViewable(const QWindow &window)
{
    xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
        connection(), xcb_get_window_attributes(connection(), xcb_window_t(window.winId())), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

bool isOverrideRedirect(const QWindow &window)
{
    xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
        connection(), xcb_get_window_attributes(connection(), xcb_window_t(window.winId())), nullptr);
    const bool unmanaged = reply && reply->override_redirect;
    std::free(reply);
    return unmanaged;
}

// The root's child that holds the window: its frame when managed, else the window itself.
xcb_window_t topLevelOf(const QWindow &window)
{
    xcb_window_t top = xcb_window_t(window.winId());
    for (;;) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection(), xcb_query_tree(connection(), top), nullptr);
        if (!tree)
            return XCB_WINDOW_NONE;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == rootWindow() || parent == XCB_WINDOW_NONE)
            return top;
        top = parent;
    }
}

// The window's place among the root's children, bottom first.
qsizetype stackingIndex(const QWindow &window)
{
    const xcb_window_t top = topLevelOf(window);
    xcb_query_tree_reply_t *tree
        = xcb_query_tree_reply(connection(), xcb_query_tree(connection(), rootWindow()), nullptr);
    qsizetype index = -1;
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (children[i] == top)
                index = i;
        }
    }
    std::free(tree);
    return index;
}

bool setDesktop(int index)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QString::number(index)}) == 0;
}

/** An ordinary application window that counts the presses it gets. */
class ClickTarget final : public QRasterWindow
{
public:
    int presses = 0;

protected:
    void paintEvent(QPaintEvent *) override { }
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        event->accept();
    }
};

/** Counts the presses a window receives, whatever its items do with them. */
class PressCounter final : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

class OverlayX11Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void seesTheCompositor();
    void windowsSitOnEveryScreenWithTheirHints();
    void vignettePassesClicksAndIslandTakesThem();
    void staysAboveAWindowThatBecomesActive();
    void staysOnEveryWorkspace();
    void followsScreensComingAndGoing();
    void tooltipsLeaveTheIslandWindow();
    void chipValuesReachAssistiveTechnologies();

private:
    void showAndWait();
    [[nodiscard]] static QQuickWindow *shownTooltip();

    std::unique_ptr<ModelFixture> m_fixture;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<X11DesktopEvents> m_desktop;
    std::unique_ptr<OverlayController> m_controller;
};

void OverlayX11Test::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the test X server");
}

void OverlayX11Test::init()
{
    m_fixture = std::make_unique<ModelFixture>();
    m_fixture->make();
    m_engine = std::make_unique<QQmlEngine>();
    m_desktop = std::make_unique<X11DesktopEvents>();
    m_controller
        = std::make_unique<OverlayController>(*m_engine, SystemClock::shared(), QtMainScheduler::shared(), *m_desktop);
}

void OverlayX11Test::cleanup()
{
    m_controller.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_desktop.reset();
    m_engine.reset();
    m_fixture.reset();
}

void OverlayX11Test::showAndWait()
{
    m_controller->show(*m_fixture->model);
    for (QQuickWindow *window : m_controller->vignetteWindows() + m_controller->islandWindows())
        QTRY_VERIFY(window->isExposed());
}

void OverlayX11Test::seesTheCompositor()
{
    QVERIFY(m_desktop->isAvailable());
    // The test desktop runs picom.
    QVERIFY(m_desktop->isCompositing());
    m_controller->show(*m_fixture->model);
    QVERIFY(m_controller->compositing());
}

void OverlayX11Test::windowsSitOnEveryScreenWithTheirHints()
{
    showAndWait();
    const QList<QScreen *> screens = QGuiApplication::screens();
    QCOMPARE(m_controller->vignetteWindows().size(), screens.size());
    QCOMPARE(m_controller->islandWindows().size(), screens.size());
    for (int i = 0; i < screens.size(); ++i) {
        QScreen *screen = screens.at(i);
        // The panel at the bottom keeps its strip: the island sits above it, the vignette over it.
        QVERIFY(screen->availableGeometry().height() < screen->geometry().height());
        QTRY_COMPARE(serverGeometry(*m_controller->vignetteWindows().at(i)), screen->geometry());
        QTRY_COMPARE(serverGeometry(*m_controller->islandWindows().at(i)),
            OverlayController::islandRect(screen->availableGeometry(), false));

        // Unmanaged: in no client list, so in no task bar, pager or switcher.
        const QList<std::uint32_t> clients = listProperty(rootWindow(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
        for (QQuickWindow *window : {m_controller->vignetteWindows().at(i), m_controller->islandWindows().at(i)}) {
            QVERIFY(isOverrideRedirect(*window));
            QVERIFY(!clients.contains(std::uint32_t(window->winId())));
        }
        QVERIFY(stackingIndex(*m_controller->islandWindows().at(i))
            > stackingIndex(*m_controller->vignetteWindows().at(i)));
    }
}

void OverlayX11Test::vignettePassesClicksAndIslandTakesThem()
{
    ClickTarget below;
    below.setGeometry(300, 300, 400, 300);
    below.show();
    QTRY_VERIFY(below.isExposed());

    showAndWait();
    QQuickWindow *island = m_controller->islandWindows().first();
    PressCounter islandPresses;
    island->installEventFilter(&islandPresses);

    // Inside the vignette's darkened strip and over the window below: the window gets the press.
    QVERIFY(DesktopInput::press(QPoint(320, 320)));
    QTRY_COMPARE(below.presses, 1);
    QCOMPARE(islandPresses.presses, 0);

    QVERIFY(DesktopInput::press(serverGeometry(*island).center()));
    QTRY_COMPARE(islandPresses.presses, 1);
    QCOMPARE(below.presses, 1);
}

void OverlayX11Test::staysAboveAWindowThatBecomesActive()
{
    showAndWait();
    QQuickWindow *vignette = m_controller->vignetteWindows().first();
    QQuickWindow *island = m_controller->islandWindows().first();

    ClickTarget other;
    other.setGeometry(200, 200, 500, 400);
    other.show();
    QTRY_VERIFY(other.isExposed());
    other.requestActivate();
    QTRY_VERIFY(other.isActive());
    QTRY_VERIFY(stackingIndex(*vignette) > stackingIndex(other));

    // Something raised over the overlay behind the window manager's back (an unmanaged window of
    // another program); the next activation brings the overlay back on top.
    ClickTarget intruder;
    intruder.setFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    intruder.setGeometry(150, 150, 300, 300);
    intruder.show();
    QTRY_VERIFY(intruder.isExposed());
    // It stays on top as such a window would keep itself there: the overlay may still be answering
    // the activation before (on a loaded machine after the intruder was mapped).
    QTRY_VERIFY((intruder.raise(), stackingIndex(intruder) > stackingIndex(*island)));
    ClickTarget next;
    next.setGeometry(800, 200, 300, 300);
    next.show();
    QTRY_VERIFY(next.isExposed());
    next.requestActivate();
    QTRY_VERIFY(next.isActive());
    QTRY_VERIFY(stackingIndex(*vignette) > stackingIndex(intruder));
    QTRY_VERIFY(stackingIndex(*island) > stackingIndex(*vignette));
}

void OverlayX11Test::staysOnEveryWorkspace()
{
    showAndWait();
    ClickTarget intruder;
    intruder.setFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    intruder.setGeometry(150, 150, 300, 300);
    intruder.show();
    QTRY_VERIFY(intruder.isExposed());
    QTRY_VERIFY(stackingIndex(intruder) > stackingIndex(*m_controller->islandWindows().first()));

    QSignalSpy switched(m_desktop.get(), &DesktopEvents::currentDesktopChanged);
    QVERIFY(setDesktop(1));
    QTRY_COMPARE(switched.count(), 1);
    // Shown on the new workspace too, and on top again shortly after the switch.
    QTRY_VERIFY(stackingIndex(*m_controller->vignetteWindows().first()) > stackingIndex(intruder));
    QVERIFY(stackingIndex(*m_controller->islandWindows().first())
        > stackingIndex(*m_controller->vignetteWindows().first()));
    for (QQuickWindow *window : m_controller->vignetteWindows() + m_controller->islandWindows())
        QVERIFY(isViewable(*window));
    QVERIFY(setDesktop(0));
    QTRY_COMPARE(switched.count(), 2);
}

void OverlayX11Test::followsScreensComingAndGoing()
{
    // The screen split into two monitors by a helper whose connection keeps them alive.
    QProcess split;
    split.start(QStringLiteral(QUENLITH_MONITOR_SPLIT), QStringList());
    QVERIFY(split.waitForStarted());
    const auto command = [&split](const char *line) {
        split.write(QByteArray(line) + '\n');
        while (!split.canReadLine()) {
            if (!split.waitForReadyRead(5000)) {
                qWarning("monitor-split: %s", split.readAllStandardError().constData());
                return false;
            }
        }
        return split.readLine().trimmed() == "ok";
    };
    QVERIFY(command("set left 960 1080 0 0 output"));
    QVERIFY(command("set right 960 1080 960 0"));
    QTRY_COMPARE(QGuiApplication::screens().size(), 2);

    const auto checkPlaces = [this] {
        const QList<QScreen *> screens = QGuiApplication::screens();
        QCOMPARE(m_controller->vignetteWindows().size(), screens.size());
        QCOMPARE(m_controller->islandWindows().size(), screens.size());
        for (int i = 0; i < screens.size(); ++i) {
            QTRY_COMPARE(serverGeometry(*m_controller->vignetteWindows().at(i)), screens.at(i)->geometry());
            QTRY_COMPARE(serverGeometry(*m_controller->islandWindows().at(i)),
                OverlayController::islandRect(
                    screens.at(i)->availableGeometry(), m_fixture->model->overlayCollapsed()));
            QVERIFY(isViewable(*m_controller->islandWindows().at(i)));
        }
    };
    showAndWait();
    checkPlaces();
    const QRect right = m_controller->islandWindows().at(1)->geometry();
    QCOMPARE(right.x() + right.width() / 2, 960 + 480);

    // A screen goes while collapsed: one set again, collapsed, on the screen that is left.
    m_fixture->model->setOverlayCollapsed(true);
    QSignalSpy rebuilt(m_controller.get(), &OverlayController::windowsRebuilt);
    QVERIFY(command("delete right"));
    QTRY_COMPARE(QGuiApplication::screens().size(), 1);
    QTRY_VERIFY(rebuilt.count() >= 1);
    QTRY_COMPARE(m_controller->islandWindows().size(), 1);
    checkPlaces();

    // The last split monitor removed, the whole screen comes back.
    QVERIFY(command("delete left"));
    QTRY_COMPARE(QGuiApplication::primaryScreen()->geometry().width(), 1920);
    QTRY_COMPARE(serverGeometry(*m_controller->vignetteWindows().first()), QRect(0, 0, 1920, 1080));
    checkPlaces();
    split.closeWriteChannel();
    QVERIFY(split.waitForFinished(5000));
}

QQuickWindow *OverlayX11Test::shownTooltip()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("islandTooltip") && window->isVisible() && window->isExposed())
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

// The island's window is hardly larger than its controls: each tooltip shows in a window of its
// own, whole, just above the island and centred on its control, collapsed as well as expanded.
void OverlayX11Test::tooltipsLeaveTheIslandWindow()
{
    AppState &model = *m_fixture->model;
    model.setOverlayCollapsed(true);
    model.setDimmingEnabled(true);
    showAndWait();
    // Asked for anew at each use: the desktop may still be settling after the screens of the test
    // before, and a change of the work area builds the overlay's windows again.
    const auto island = [this] { return m_controller->islandWindows().first(); };
    const QRect screen = island()->screen()->geometry();
    // Where the island should be, as the X server and Qt both see it, before the pointer aims.
    const auto settled = [&island](bool collapsed) {
        const QRect expected = OverlayController::islandRect(island()->screen()->availableGeometry(), collapsed);
        return serverGeometry(*island()) == expected && island()->geometry() == expected;
    };
    QTRY_VERIFY(settled(true));
    const auto checkTooltip = [&](const QString &controlName, const QString &text) {
        const auto rectOf
            = [](QQuickItem *item) { return QRectF(item->mapToGlobal(QPointF(0, 0)), item->size()).toAlignedRect(); };
        // From one control to the next the tooltip before may still show for a moment.
        const auto shownText = [] {
            QQuickWindow *tip = shownTooltip();
            QQuickItem *label = tip ? QuickItems::find(*tip, QStringLiteral("tooltipText")) : nullptr;
            return label ? label->property("text").toString() : QString();
        };
        // The pointer aims again while no tooltip comes: the test desktop's panel may restart
        // meanwhile, and the island then moves with the work area or is built anew.
        QQuickItem *control = nullptr;
        for (int attempt = 0; attempt < 5 && shownText() != text; ++attempt) {
            QTRY_VERIFY(settled(model.overlayCollapsed()));
            control = QuickItems::find(*island(), controlName);
            QVERIFY2(control, qPrintable(controlName));
            QVERIFY(DesktopInput::move(rectOf(control).center()));
            (void)QTest::qWaitFor([&] { return shownText() == text; }, 4000);
        }
        QCOMPARE(shownText(), text);
        control = QuickItems::find(*island(), controlName);
        QVERIFY2(control, qPrintable(controlName));
        // Where the control stands once its tooltip shows: the island's row may still have been
        // settling when the pointer set out.
        const QRect controlRect = rectOf(control);
        QQuickWindow *tip = shownTooltip();
        QQuickItem *label = QuickItems::find(*tip, QStringLiteral("tooltipText"));
        QTRY_VERIFY(serverGeometry(*tip).isValid());
        const QRect tipRect = serverGeometry(*tip);
        const QRect islandRect = serverGeometry(*island());
        QVERIFY2(tipRect.bottom() < islandRect.top(),
            qPrintable(QStringLiteral("tooltip at y %1..%2, island from %3")
                           .arg(tipRect.top())
                           .arg(tipRect.bottom())
                           .arg(islandRect.top())));
        QVERIFY(screen.contains(tipRect));
        QVERIFY2(qAbs(tipRect.center().x() - controlRect.center().x()) <= 1,
            qPrintable(QStringLiteral("%1: tooltip centred at x %2 (%3 wide), the control at %4, the island at %5")
                           .arg(controlName)
                           .arg(tipRect.center().x())
                           .arg(tipRect.width())
                           .arg(controlRect.center().x())
                           .arg(islandRect.x())));
        // The text whole: the window is wider and higher than the line it holds.
        const QRectF textRect = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
        QVERIFY(label->property("implicitWidth").toReal() <= label->width() + 0.5);
        QVERIFY(QRectF(0, 0, tip->width(), tip->height()).contains(textRect));
        QVERIFY(tipRect.width() > 52 && tipRect.height() > 14);
        // A picture of the island's corner of the screen, to look at beside the layout.
        const QString shots = qEnvironmentVariable("QUENLITH_TEST_SHOTS");
        if (!shots.isEmpty()) {
            QTest::qWait(300);
            const QRect around = islandRect.united(tipRect).adjusted(-40, -40, 40, 40).intersected(screen);
            island()
                ->screen()
                ->grabWindow(0, around.x(), around.y(), around.width(), around.height())
                .save(shots + QStringLiteral("/island-tooltip-") + controlName + QStringLiteral(".png"));
        }
    };

    checkTooltip(QStringLiteral("collapseButton"), QStringLiteral("Показать панель перевода"));
    if (QTest::currentTestFailed())
        return;
    // A press puts it away; the island expands.
    QQuickItem *collapse = QuickItems::find(*island(), QStringLiteral("collapseButton"));
    QVERIFY(DesktopInput::press(QRectF(collapse->mapToGlobal(QPointF(0, 0)), collapse->size()).toRect().center()));
    QTRY_VERIFY(!shownTooltip());
    QTRY_VERIFY(!model.overlayCollapsed());
    QTRY_VERIFY(settled(false));

    checkTooltip(QStringLiteral("dimmingChip"), QStringLiteral("Выключить затемнение"));
    if (QTest::currentTestFailed())
        return;
    checkTooltip(QStringLiteral("stopChip"), QStringLiteral("Остановить перевод"));
    if (QTest::currentTestFailed())
        return;
    // Leaving the island takes it away.
    QVERIFY(DesktopInput::move(QPoint(screen.center().x(), 100)));
    QTRY_VERIFY(!shownTooltip());
}

// A screen reader hears each chip's name, then its value: Qt 6.4 carries the value of a button to
// AT-SPI only as its description.
void OverlayX11Test::chipValuesReachAssistiveTechnologies()
{
    AccessibilityDriver user;
    QVERIFY2(user.start(QStringLiteral(QUENLITH_ATSPI_DRIVER), QGuiApplication::applicationDisplayName()),
        qPrintable(user.lastError()));
    AppState &model = *m_fixture->model;
    model.setSelectedSourceID(QStringLiteral("system"));
    model.setSourceAudioMuted(false);
    model.setDimmingEnabled(true);
    model.outputSettings()->setVolume(0.2F);
    showAndWait();

    const auto heard = [&user](const char *name) {
        const QList<AccessibilityDriver::Control> found
            = user.find(QStringLiteral("push button"), QString::fromUtf8(name), AccessibilityDriver::Match::exact, 5);
        return found.isEmpty() ? QStringLiteral("(not found: %1)").arg(user.lastError()) : found.first().description;
    };
    struct Step {
        const char *chip;
        std::function<void()> change;
        const char *value;
    };
    const Step steps[] = {
        {"Затемнение экрана", {}, "Включено"},
        {"Затемнение экрана", [&model] { model.setDimmingEnabled(false); }, "Выключено"},
        {"Оригинальный звук приложения", {}, "Включен"},
        {"Оригинальный звук приложения", [&model] { model.setSourceAudioMuted(true); }, "Выключен"},
        {"Громкость перевода", {}, "20 процентов"},
        {"Громкость перевода", [&model] { model.outputSettings()->setVolume(0.67F); }, "67 процентов"},
    };
    for (const Step &step : steps) {
        if (step.change)
            step.change();
        QTRY_COMPARE_WITH_TIMEOUT(heard(step.chip), QString::fromUtf8(step.value), 10000);
    }
}

QTEST_MAIN(OverlayX11Test)
#include "OverlayX11Test.moc"
