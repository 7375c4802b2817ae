/*
 * Drives an OverlayController with a fake desktop and with a clock and scheduler that move only
 * when a test advances them, so fades, moves and delayed raises are checked at chosen moments
 * without real waiting. init() builds a fresh fixture, engine and controller for each test, and
 * cleanup() takes them down in the opposite order. A typical test shows the overlay for the
 * fixture's model, changes the model or the fake desktop, advances the scheduler and then reads
 * the windows. Removed windows are deleted later, so tests that check their end flush the deferred
 * deletions first. The island geometry and the vignette's painting are tested directly, without
 * showing windows.
 */
#include "OverlayTestSupport.h"

#include "ModelFixture.h"
#include "shell/overlay/IslandModel.h"
#include "shell/overlay/OverlayController.h"
#include "shell/overlay/SessionTimerView.h"
#include "shell/overlay/VignetteView.h"
#include "theme/FrameAnimation.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

class OverlayControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void islandGeometry_data();
    void islandGeometry();
    void showPutsBothWindowsOnEveryScreen();
    void showTwiceLeavesOneSet();
    void everyIslandHasItsOwnModel();
    void hideWithoutShowDoesNothing();
    void hideLetsTheModelGo();
    void dimmingFadesWithoutHiding();
    void withoutCompositorVignettesStayInvisible();
    void followsTheCompositorDuringTheSession();
    void collapseMovesTheIslandsButNotAtShow();
    void rebuildTakesTheCurrentValues();
    void desktopSwitchRaisesLater();
    void vignetteDarkensOnlyTheEdges();

private:
    OverlayController &controller() { return *m_controller; }
    // Valid for the first island window, as the primary screen is the first in
    // QGuiApplication::screens() and the windows follow that order. It calls the controller's own
    // function, so the actual numbers are pinned down only by islandGeometry().
    [[nodiscard]] QRect expectedIsland(bool collapsed) const
    {
        return OverlayController::islandRect(QGuiApplication::primaryScreen()->availableGeometry(), collapsed);
    }
    // deleteLater() takes effect only when its event is delivered, and a test function does not
    // return to the event loop by itself. The null receiver means the pending deletions of all
    // objects are carried out.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // The work the overlay itself has pending on the scheduler: all of it but the session time's
    // one-second tick of every shown island, whose model runs on the same scheduler.
    [[nodiscard]] int overlayWork()
    {
        // With one island whose timer is shown and one raise waiting, the scheduler holds 2
        // entries and the result is 2 - 1 = 1. With no island windows nothing is subtracted, so
        // after hide() a result of 0 means that the scheduler is entirely empty.
        int ticks = 0;
        for (QQuickWindow *island : controller().islandWindows()) {
            for (QQuickItem *content : island->contentItem()->childItems()) {
                if (auto *model = content->property("model").value<IslandModel *>(); model && model->timer()->isShown())
                    ++ticks;
            }
        }
        return m_fixture->scheduler.pendingCount() - ticks;
    }

    std::unique_ptr<ModelFixture> m_fixture;
    std::unique_ptr<QQmlEngine> m_engine;
    // Lives in the test object, so it is shared by all tests and keeps what the last one set. That
    // is why init() turns compositing back on.
    FakeDesktop m_desktop;
    std::unique_ptr<OverlayController> m_controller;
};

void OverlayControllerTest::init()
{
    m_fixture = std::make_unique<ModelFixture>();
    m_fixture->make();
    m_engine = std::make_unique<QQmlEngine>();
    m_desktop.compositing = true;
    // The clock and the scheduler come from the same fixture, so an advance() moves the animations
    // and the session time together.
    m_controller = std::make_unique<OverlayController>(*m_engine, m_fixture->clock, m_fixture->scheduler, m_desktop);
}

// The controller refers to the engine, the clock and the scheduler, so it goes before them. The
// flush in between destroys its leftover windows while their engine still exists.
void OverlayControllerTest::cleanup()
{
    m_controller.reset();
    flushDeletes();
    m_engine.reset();
    m_fixture.reset();
}

// The expanded island is 520 by 124, centred, with at least 16 points free on either side; the
// collapsed one is 64 by 26. In the first row x is (1920 - 520) / 2 = 700 and y is 1050 - 8 - 124
// = 918.
void OverlayControllerTest::islandGeometry_data()
{
    QTest::addColumn<QRect>("visible");
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<QRect>("island");

    // Qt's y grows downwards: 8 points above the bottom means bottom edge at visible.bottom - 8.
    QTest::newRow("wide, expanded") << QRect(0, 0, 1920, 1050) << false << QRect(700, 918, 520, 124);
    QTest::newRow("wide, collapsed") << QRect(0, 0, 1920, 1050) << true << QRect(928, 1016, 64, 26);
    // 552 is 520 + 2 * 16, the smallest width that still holds the full island.
    QTest::newRow("552 wide is the limit") << QRect(0, 0, 552, 800) << false << QRect(16, 668, 520, 124);
    // Here the margins win: 500 - 2 * 16 = 468.
    QTest::newRow("narrower than 552") << QRect(0, 0, 500, 800) << false << QRect(16, 668, 468, 124);
    QTest::newRow("narrow, collapsed") << QRect(0, 0, 500, 800) << true << QRect(218, 766, 64, 26);
    // Shows that the screen's origin is added: x is 1920 + (1280 - 520) / 2 = 2300 and y is 30 +
    // 994 - 8 - 124 = 892.
    QTest::newRow("second screen with a top panel")
        << QRect(1920, 30, 1280, 994) << false << QRect(2300, 892, 520, 124);
}

void OverlayControllerTest::islandGeometry()
{
    QFETCH(QRect, visible);
    QFETCH(bool, collapsed);
    QFETCH(QRect, island);
    QCOMPARE(OverlayController::islandRect(visible, collapsed), island);
}

void OverlayControllerTest::showPutsBothWindowsOnEveryScreen()
{
    AppState &model = *m_fixture->model;
    controller().show(model);

    const QList<QScreen *> screens = QGuiApplication::screens();
    QCOMPARE(controller().vignetteWindows().size(), screens.size());
    QCOMPARE(controller().islandWindows().size(), screens.size());
    // Windows are matched to screens by index, so the order of both lists is part of what is
    // checked here. Other tests rely on it when they take first().
    for (int i = 0; i < screens.size(); ++i) {
        QQuickWindow *vignette = controller().vignetteWindows().at(i);
        QQuickWindow *island = controller().islandWindows().at(i);
        // The vignette covers the whole screen, panels included, while the island keeps to the
        // area that panels leave free.
        QCOMPARE(vignette->geometry(), screens.at(i)->geometry());
        QCOMPARE(island->geometry(), OverlayController::islandRect(screens.at(i)->availableGeometry(), false));
        for (QQuickWindow *window : {vignette, island}) {
            QVERIFY(window->isVisible());
            // A plain window with the tool's type on X11 (X11WindowHints::asUtilityWindow), which
            // names no owner.
            QCOMPARE(window->type(), Qt::Window);
            for (Qt::WindowType flag :
                {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus})
                QVERIFY(window->flags().testFlag(flag));
        }
        // Clicks go through the screen-wide vignette to whatever lies below. The island has to
        // receive them, as it is operated with the mouse.
        QVERIFY(vignette->flags().testFlag(Qt::WindowTransparentForInput));
        QVERIFY(!island->flags().testFlag(Qt::WindowTransparentForInput));
        QCOMPARE(vignette->opacity(), 1.0);

        // The island's content was made with the model and fills its window.
        QCOMPARE(island->contentItem()->childItems().size(), 1);
        QQuickItem *content = island->contentItem()->childItems().first();
        QCOMPARE(content->property("state").value<AppState *>(), &model);
        QCOMPARE(content->size(), QSizeF(island->size()));
    }
    QVERIFY(controller().compositing());
}

void OverlayControllerTest::showTwiceLeavesOneSet()
{
    controller().show(*m_fixture->model);
    const int subscriptions = controller().subscriptionCount();
    QVERIFY(subscriptions > 0);
    // A QPointer turns null when its object is destroyed, which shows that the first set is
    // deleted and not merely dropped from the lists.
    const QPointer<QQuickWindow> firstVignette = controller().vignetteWindows().first();
    const QPointer<QQuickWindow> firstIsland = controller().islandWindows().first();

    controller().show(*m_fixture->model);
    flushDeletes();
    QVERIFY(!firstVignette);
    QVERIFY(!firstIsland);
    QCOMPARE(controller().vignetteWindows().size(), QGuiApplication::screens().size());
    QCOMPARE(controller().islandWindows().size(), QGuiApplication::screens().size());
    QCOMPARE(controller().subscriptionCount(), subscriptions);

    // One subscription, not two: a switch answers once, with one animation.
    QSignalSpy rebuilt(&controller(), &OverlayController::windowsRebuilt);
    m_fixture->model->setDimmingEnabled(false);
    // The extra 20 ms go past the nominal end of the fade, so that its last frame has run.
    m_fixture->scheduler.advance(OverlayController::dimmingDuration + 20ms);
    QCOMPARE(controller().vignetteWindows().first()->opacity(), 0.0);
    // A dimming switch fades the windows that exist; it does not build new ones.
    QCOMPARE(rebuilt.count(), 0);
}

// The overlay hands every island a model of its own on the overlay's clock and scheduler, bound to
// the model and to its window being shown; the models go with their windows.
void OverlayControllerTest::everyIslandHasItsOwnModel()
{
    // Sets a known start, so that the toggle further down must end at collapsed.
    m_fixture->model->setOverlayCollapsed(false);
    controller().show(*m_fixture->model);
    QList<QPointer<IslandModel>> models;
    for (QQuickWindow *island : controller().islandWindows()) {
        QQuickItem *content = island->contentItem()->childItems().first();
        auto *model = content->property("model").value<IslandModel *>();
        QVERIFY(model);
        QVERIFY(!models.contains(model));
        QCOMPARE(&model->state(), m_fixture->model.get());
        // Being shown follows the real window, whose events arrive through Qt's event loop and not
        // through the fixture's scheduler. Hence the wait.
        QTRY_VERIFY(model->isShown());
        models << model;
    }
    QVERIFY(!models.isEmpty());

    m_fixture->startConnected();
    m_fixture->scheduler.advance(5s);
    for (const QPointer<IslandModel> &model : std::as_const(models))
        QCOMPARE(model->timer()->text(), QStringLiteral("00:05"));

    // One island's model writes to the shared state, which is how a click on one screen reaches
    // the islands on the others.
    models.first()->toggleCollapsed();
    QVERIFY(m_fixture->model->overlayCollapsed());

    controller().hide();
    flushDeletes();
    for (const QPointer<IslandModel> &model : std::as_const(models))
        QVERIFY(!model);
}

void OverlayControllerTest::hideWithoutShowDoesNothing()
{
    controller().hide();
    QVERIFY(controller().vignetteWindows().isEmpty());
    QVERIFY(controller().islandWindows().isEmpty());
    QCOMPARE(controller().subscriptionCount(), 0);
    QCOMPARE(overlayWork(), 0);
}

void OverlayControllerTest::hideLetsTheModelGo()
{
    controller().show(*m_fixture->model);
    const QPointer<QQuickWindow> island = controller().islandWindows().first();
    controller().hide();
    // The window leaves the screen inside hide() itself; only its deletion waits for the flush.
    QVERIFY(!island->isVisible());
    flushDeletes();
    QVERIFY(!island);
    QVERIFY(!controller().isObserving());
    QCOMPARE(controller().subscriptionCount(), 0);

    // Nothing follows the switches any more, and no animation is left to run.
    m_fixture->model->setDimmingEnabled(false);
    m_fixture->model->setOverlayCollapsed(true);
    m_desktop.switchDesktop();
    QCOMPARE(overlayWork(), 0);
    QVERIFY(controller().vignetteWindows().isEmpty());
}

// Dimming off means opacity 0 on a window that stays mapped, in contrast to a missing compositor,
// which unmaps it. Showing with dimming off starts at 0 directly, with no fade.
void OverlayControllerTest::dimmingFadesWithoutHiding()
{
    m_fixture->model->setDimmingEnabled(false);
    controller().show(*m_fixture->model);
    QQuickWindow *vignette = controller().vignetteWindows().first();
    QCOMPARE(vignette->opacity(), 0.0);
    QVERIFY(vignette->isVisible());
    m_fixture->scheduler.advance(OverlayController::dimmingDuration + 20ms);
    QCOMPARE(vignette->opacity(), 0.0);

    m_fixture->model->setDimmingEnabled(true);
    m_fixture->scheduler.advance(100ms);
    // The bounds are wide on purpose: they prove that a fade is under way without fixing its
    // curve.
    QVERIFY2(vignette->opacity() > 0.2 && vignette->opacity() < 0.8, qPrintable(QString::number(vignette->opacity())));
    // The fade must be complete after 200 ms in all, plus one frame.
    m_fixture->scheduler.advance(100ms + FrameAnimation::frameInterval);
    QCOMPARE(vignette->opacity(), 1.0);
    QCOMPARE(overlayWork(), 0);

    // Turned off half-way back: the fade starts from where it is and ends at 0, still mapped.
    m_fixture->model->setDimmingEnabled(false);
    m_fixture->scheduler.advance(100ms);
    const double halfway = vignette->opacity();
    QVERIFY(halfway > 0.2 && halfway < 0.8);
    m_fixture->model->setDimmingEnabled(true);
    m_fixture->scheduler.advance(FrameAnimation::frameInterval);
    // A fade that restarted from 0 would fall below the half-way value in its first frame. This
    // catches such a jump.
    QVERIFY(vignette->opacity() >= halfway);
    m_fixture->model->setDimmingEnabled(false);
    m_fixture->scheduler.advance(OverlayController::dimmingDuration + 20ms);
    QCOMPARE(vignette->opacity(), 0.0);
    QVERIFY(vignette->isVisible());
    // The same window has served all the switches, so none of them caused a rebuild.
    QCOMPARE(controller().vignetteWindows().first(), vignette);
}

void OverlayControllerTest::withoutCompositorVignettesStayInvisible()
{
    // Set before show(), because the windows are built for the state found at that time.
    m_desktop.compositing = false;
    controller().show(*m_fixture->model);
    QVERIFY(!controller().compositing());

    QQuickWindow *vignette = controller().vignetteWindows().first();
    QCOMPARE(vignette->opacity(), 0.0);
    QVERIFY(!vignette->isVisible());
    // Off and on again makes two real changes and ends with dimming enabled. Even then nothing may
    // appear, since without a compositor the vignette would be black.
    m_fixture->model->setDimmingEnabled(false);
    m_fixture->model->setDimmingEnabled(true);
    m_fixture->scheduler.advance(OverlayController::dimmingDuration + 20ms);
    QCOMPARE(vignette->opacity(), 0.0);
    QVERIFY(!vignette->isVisible());

    // The island still shows, and is told to draw on an opaque card.
    QQuickWindow *island = controller().islandWindows().first();
    QVERIFY(island->isVisible());
    QCOMPARE(island->contentItem()->childItems().first()->property("compositing").toBool(), false);

    // A compositing manager started since: the next build finds it.
    m_desktop.compositing = true;
    QSignalSpy compositing(&controller(), &OverlayController::compositingChanged);
    controller().show(*m_fixture->model);
    QCOMPARE(compositing.count(), 1);
    QVERIFY(controller().vignetteWindows().first()->isVisible());
    QCOMPARE(controller().vignetteWindows().first()->opacity(), 1.0);
}

// A compositor that quits mid-session: a translucent window is then drawn as if opaque, so the
// mapped vignettes go at once, before the windows are built anew on an opaque island card; when a
// compositor comes back the vignettes are translucent again.
void OverlayControllerTest::followsTheCompositorDuringTheSession()
{
    m_fixture->model->setDimmingEnabled(true);
    controller().show(*m_fixture->model);
    // Guarded, because the coming rebuild replaces this window.
    QPointer<QQuickWindow> mapped = controller().vignetteWindows().first();
    QVERIFY(mapped->isVisible());
    QSignalSpy rebuilt(&controller(), &OverlayController::windowsRebuilt);
    const auto islandCompositing = [this] {
        return controller().islandWindows().first()->contentItem()->childItems().first()->property("compositing");
    };

    m_desktop.setCompositing(false);
    // Checked before the scheduler runs: the old vignette must be gone from the screen within the
    // announcement itself, as it would stay black until the rebuild otherwise.
    QVERIFY(!mapped->isVisible());
    // The rebuild is a scheduled step and happens only here.
    m_fixture->scheduler.runPending();
    QCOMPARE(rebuilt.count(), 1);
    QVERIFY(!controller().compositing());
    QCOMPARE(controller().vignetteWindows().size(), QGuiApplication::screens().size());
    for (QQuickWindow *vignette : controller().vignetteWindows()) {
        QVERIFY(!vignette->isVisible());
        QCOMPARE(vignette->opacity(), 0.0);
    }
    QCOMPARE(islandCompositing(), QVariant(false));
    QVERIFY(controller().islandWindows().first()->isVisible());

    m_desktop.setCompositing(true);
    m_fixture->scheduler.runPending();
    QCOMPARE(rebuilt.count(), 2);
    QVERIFY(controller().compositing());
    for (QQuickWindow *vignette : controller().vignetteWindows()) {
        QVERIFY(vignette->isVisible());
        QCOMPARE(vignette->opacity(), 1.0);
    }
    QCOMPARE(islandCompositing(), QVariant(true));

    // Hidden, the overlay no longer listens.
    controller().hide();
    // The count stays at 2 even though the desktop announces another change and the scheduler gets
    // its chance to run.
    m_desktop.setCompositing(false);
    m_fixture->scheduler.runPending();
    QCOMPARE(rebuilt.count(), 2);
    QVERIFY(controller().vignetteWindows().isEmpty());
}

void OverlayControllerTest::collapseMovesTheIslandsButNotAtShow()
{
    // Collapsed before show(), so the island must be built at its small size and stay there. An
    // animation at this point would show as a change of geometry.
    m_fixture->model->setOverlayCollapsed(true);
    controller().show(*m_fixture->model);
    QQuickWindow *island = controller().islandWindows().first();
    QCOMPARE(island->geometry(), expectedIsland(true));
    m_fixture->scheduler.advance(OverlayController::collapseDuration + 20ms);
    QCOMPARE(island->geometry(), expectedIsland(true));

    m_fixture->model->setOverlayCollapsed(false);
    m_fixture->scheduler.advance(120ms);
    const QRect halfway = island->geometry();
    // Strictly between the two end widths, 64 and 520 on a screen at least 552 wide, so the move
    // is neither finished nor still waiting to start.
    QVERIFY(halfway.width() > expectedIsland(true).width() && halfway.width() < expectedIsland(false).width());
    // Centred all the way, within a point of rounding.
    QVERIFY(qAbs(halfway.center().x() - expectedIsland(false).center().x()) <= 1);
    // The second 120 ms complete the move, with one frame more so that the final geometry has been
    // applied.
    m_fixture->scheduler.advance(120ms + FrameAnimation::frameInterval);
    QCOMPARE(island->geometry(), expectedIsland(false));

    m_fixture->model->setOverlayCollapsed(true);
    m_fixture->scheduler.advance(OverlayController::collapseDuration + 20ms);
    QCOMPARE(island->geometry(), expectedIsland(true));
}

void OverlayControllerTest::rebuildTakesTheCurrentValues()
{
    controller().show(*m_fixture->model);
    // Both switches start animations, and the 50 ms leave them unfinished. The rebuild thus meets
    // windows caught between two states.
    m_fixture->model->setDimmingEnabled(false);
    m_fixture->model->setOverlayCollapsed(true);
    m_fixture->scheduler.advance(50ms);

    QSignalSpy rebuilt(&controller(), &OverlayController::windowsRebuilt);
    // Several changes at once make one rebuild, after the announcements.
    Q_EMIT QGuiApplication::primaryScreen()->availableGeometryChanged(QRect());
    // The signals are emitted by hand with empty rectangles. The island still has to land in the
    // right place, so the geometry must come from the screen itself and not from the signal's
    // argument.
    Q_EMIT QGuiApplication::primaryScreen()->geometryChanged(QRect());
    // Nothing is rebuilt while the signals are being delivered. The two requests end up as a
    // single step on the scheduler.
    QCOMPARE(rebuilt.count(), 0);
    m_fixture->scheduler.runPending();
    QCOMPARE(rebuilt.count(), 1);

    QCOMPARE(controller().vignetteWindows().size(), QGuiApplication::screens().size());
    // The new vignette starts at the final value 0, not at the half-faded opacity of the one it
    // replaces.
    QCOMPARE(controller().vignetteWindows().first()->opacity(), 0.0);
    QCOMPARE(controller().islandWindows().first()->geometry(), expectedIsland(true));
    // The half-done animations of the old windows are gone with them.
    m_fixture->scheduler.advance(500ms);
    QCOMPARE(overlayWork(), 0);
    QCOMPARE(rebuilt.count(), 1);
}

void OverlayControllerTest::desktopSwitchRaisesLater()
{
    controller().show(*m_fixture->model);
    // Lets everything that show() started come to an end, so that the counts below concern the
    // raise alone.
    m_fixture->scheduler.advance(500ms);
    QCOMPARE(overlayWork(), 0);
    m_desktop.switchDesktop();
    m_desktop.switchDesktop();
    // One raise 0.08 s after the last switch.
    QCOMPARE(overlayWork(), 1);
    // Steps right up to the limit: 79 ms leave the raise pending and one more makes the 80 ms at
    // which it runs.
    m_fixture->scheduler.advance(79ms);
    QCOMPARE(overlayWork(), 1);
    m_fixture->scheduler.advance(1ms);
    QCOMPARE(overlayWork(), 0);
    QVERIFY(controller().islandWindows().first()->isVisible());
}

// Paints into a transparent image and reads the alpha of single pixels. At the default strength an
// edge is 0.55 * 255, about 140; the few units of tolerance absorb rounding and the slope of the
// gradient.
void OverlayControllerTest::vignetteDarkensOnlyTheEdges()
{
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        VignetteView::draw(painter, image.size(), VignetteView::defaultDepth, VignetteView::defaultStrength);
    }
    const auto alpha = [&image](int x, int y) { return qAlpha(image.pixel(x, y)); };
    // 0.55 black at an edge's middle; the corners carry two strips.
    QVERIFY(qAbs(alpha(400, 0) - 140) <= 3);
    QVERIFY(qAbs(alpha(0, 300) - 140) <= 3);
    QVERIFY(qAbs(alpha(799, 300) - 140) <= 3);
    QVERIFY(qAbs(alpha(400, 599) - 140) <= 3);
    // Two overlapping strips leave 0.45 * 0.45 = 0.2025 of the background, so the corner's alpha
    // is about 203, well above 140 + 40 = 180.
    QVERIFY(alpha(0, 0) > alpha(400, 0) + 40);
    // Half-way in, about half as dark; beyond the depth, clear.
    QVERIFY(qAbs(alpha(400, 90) - 70) <= 6);
    QCOMPARE(alpha(400, 300), 0);
    // Just past the depth from both the left and the top edge, where a strip that reached too far
    // would show first.
    QCOMPARE(alpha(181, 181), 0);
    // The tint is black: it only darkens and adds no colour of its own.
    QCOMPARE(qRed(image.pixel(400, 0)), 0);

    // A picture over a light desktop to look at beside the layout, only when asked for.
    const QString folder = qEnvironmentVariable("QUENLITH_TEST_SHOTS");
    // Without the variable the test writes no files. The picture is not compared with anything, so
    // it cannot make the test fail.
    if (!folder.isEmpty()) {
        QImage shot(image.size(), QImage::Format_RGB32);
        shot.fill(QColor(0xd8, 0xdc, 0xe4));
        // The temporary painter is destroyed at the end of this statement, so the drawing is
        // complete before the image is saved.
        QPainter(&shot).drawImage(0, 0, image);
        QDir().mkpath(folder);
        shot.save(folder + QStringLiteral("/vignette.png"));
    }
}

QTEST_MAIN(OverlayControllerTest)
#include "OverlayControllerTest.moc"
