/*
 * Loads one QML scene afresh for each test and takes its window through showing, hiding and
 * minimising, to check when the animated marks run their timers, how the scene looks in grabbed
 * frames, and what QML and assistive technologies see of it. `init` leaves the window hidden, so a
 * test shows it before expecting motion or pixels. Tests that need an exact moment give the marks
 * a ManualClock, and reach a blink by setting the time.
 */
#include "ManualClock.h"
#include "theme/AnimatedAsciiZorv.h"
#include "theme/ZorvStatusView.h"

#include "theme/QmlScene.h"
#include "theme/QuickItems.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QTimeZone>

#include <memory>

namespace {

// The tests depend on this layout: the three animated marks share one group so that they can be
// hidden together, and the card's white content would fill it to the corners if it were not
// clipped. The black backdrop matches the window's colour.
const QByteArray scene = R"(
import QtQuick
import Quenlith.Theme

Item {
    width: 240; height: 160
    Item {
        objectName: "group"
        anchors.fill: parent
        ZorvStatusView { objectName: "small"; markWidth: 20; x: 10; y: 10 }
        ZorvStatusView { objectName: "large"; markWidth: 52; x: 60; y: 10 }
        AnimatedAsciiZorv { objectName: "ascii"; markWidth: 60; markHeight: 40; columns: 12; rows: 8; x: 130; y: 10 }
    }
    PanelCard {
        objectName: "card"
        x: 10; y: 80; width: 80; height: 60
        radius: 14
        color: Theme.accent
        backdrop: "black"
        Rectangle { anchors.fill: parent; color: "white" }
    }
    Item {
        objectName: "field"
        x: 120; y: 80; width: 100; height: 40
        TextInputCursor { objectName: "cursor" }
    }
    ZorvGlyph { x: 120; y: 130; markWidth: 25; color: Theme.accent }
    LanguageFlag { x: 160; y: 130; markWidth: 19 }
    Text { text: Symbols.glyph("mic.fill"); font.family: Symbols.fontFamily; x: 200; y: 130 }
    Text { objectName: "mono"; text: "QUENLITH"; font: Fonts.mono(13, Font.Bold); x: 10; y: 145
           Accessible.role: Accessible.StaticText; Accessible.name: text }
}
)";

QDateTime at(double secondsSince2001)
{
    // Works in whole milliseconds; the cast drops any fraction, so a time can come out up to a
    // millisecond early.
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).addMSecs(qint64(secondsSince2001 * 1000));
}

} // namespace

class ThemeQmlTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void timersRunOnlyOnAShownExposedWindow();
    void hiddenItemsRunNoTimer();
    void marksOfDifferentSizesBlinkTogether();
    void stillFacesRestTheirFrameTimer();
    void panelCardClipsAndOutlinesItsContent();
    void typesAndSingletonsReachQml();
    void marksStayOutOfTheAccessibilityTree();

private:
    template<typename T> T *find(const char *name) { return m_scene->find<T>(name); }

    std::unique_ptr<QmlScene> m_scene;
};

void ThemeQmlTest::init()
{
    m_scene = std::make_unique<QmlScene>(QSize(240, 160), Qt::black);
    // A scene that does not compile fails here, and Qt Test then skips the test function, so the
    // tests can rely on a loaded root.
    QVERIFY(m_scene->load(scene));
}

void ThemeQmlTest::cleanup()
{
    m_scene.reset();
}

void ThemeQmlTest::timersRunOnlyOnAShownExposedWindow()
{
    auto *small = find<ZorvStatusView>("small");
    auto *ascii = find<AnimatedAsciiZorv>("ascii");
    QVERIFY(small && ascii);
    QVERIFY(!small->isAnimating());
    QVERIFY(!ascii->isAnimating());

    m_scene->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_scene->window()));
    // Exposure reaches the marks through window events, so this is retried for a while instead of
    // checked once.
    QTRY_VERIFY(small->isAnimating());
    QTRY_VERIFY(ascii->isAnimating());

    m_scene->window().hide();
    QTRY_VERIFY(!small->isAnimating());
    QTRY_VERIFY(!ascii->isAnimating());

    // Showing the window a second time proves that the timers start again after a stop, not just
    // on first exposure.
    m_scene->window().show();
    QTRY_VERIFY(small->isAnimating());
    QTRY_VERIFY(ascii->isAnimating());

    m_scene->window().showMinimized();
    QTRY_VERIFY(!small->isAnimating());
    QTRY_VERIFY(!ascii->isAnimating());
    m_scene->window().showNormal();
    QTRY_VERIFY(small->isAnimating());
}

void ThemeQmlTest::hiddenItemsRunNoTimer()
{
    auto *small = find<ZorvStatusView>("small");
    auto *large = find<ZorvStatusView>("large");
    auto *ascii = find<AnimatedAsciiZorv>("ascii");
    auto *group = find<QQuickItem>("group");
    m_scene->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_scene->window()));
    QTRY_VERIFY(small->isAnimating());

    small->setVisible(false);
    // Checked without a retry: a change of visibility must stop or start the timer within the call
    // itself, unlike the window changes above.
    QVERIFY(!small->isAnimating());
    QVERIFY(large->isAnimating());
    small->setVisible(true);
    QVERIFY(small->isAnimating());

    // A hidden ancestor hides the marks as well.
    group->setVisible(false);
    QVERIFY(!small->isAnimating());
    QVERIFY(!large->isAnimating());
    QVERIFY(!ascii->isAnimating());
    group->setVisible(true);
    QVERIFY(large->isAnimating());
    QVERIFY(ascii->isAnimating());

    // Taken off the window, a mark stops; put back, it runs again.
    small->setParentItem(nullptr);
    QVERIFY(!small->isAnimating());
    small->setParentItem(group);
    QVERIFY(small->isAnimating());
}

void ThemeQmlTest::marksOfDifferentSizesBlinkTogether()
{
    auto *small = find<ZorvStatusView>("small");
    auto *large = find<ZorvStatusView>("large");
    // 170,000,000 s is 50,000,000 whole idle periods, so the fraction is the phase; at 0.12 s the
    // lids are at their narrowest and no pupil is drawn.
    ManualClock clock(at(170'000'000.12)); // 0.12 s into an idle blink (the period 3.4 s divides 17 s)
    small->setClock(&clock);
    large->setClock(&clock);
    m_scene->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_scene->window()));

    // A point inside the pupil, off the lids' line: covered only while the eye is open.
    auto pupilCovered = [](const QImage &image, QQuickItem *mark) {
        // The point lies 0.12 x height below the centre, within the pupil's radius of 0.22 x
        // height. At 20 wide that is (10, 8.06) in the mark.
        const double w = mark->width();
        const QPointF p = mark->mapToScene(QPointF(w / 2, 0.65 * w / 2 + 0.12 * 0.65 * w));
        // The idle colour, 0.52 grey, is about 133 of 255 and the window is 0, so 60 parts ink
        // from background.
        return qGray(image.pixel(p.toPoint())) > 60;
    };
    QImage closed = m_scene->window().grabWindow();
    QVERIFY(!pupilCovered(closed, small));
    QVERIFY(!pupilCovered(closed, large));

    clock.set(at(170'000'001.12));
    // Retried until the new time is painted. Both marks are then read from one and the same frame,
    // which shows that they are open together.
    QTRY_VERIFY(pupilCovered(m_scene->window().grabWindow(), small));
    const QImage open = m_scene->window().grabWindow();
    QVERIFY(pupilCovered(open, small));
    QVERIFY(pupilCovered(open, large));
}

void ThemeQmlTest::stillFacesRestTheirFrameTimer()
{
    auto *small = find<ZorvStatusView>("small");
    auto *large = find<ZorvStatusView>("large");
    ManualClock clock(at(170'000'003.3)); // an open idle eye, 0.1 s before its next blink
    small->setClock(&clock);
    large->setClock(&clock);
    m_scene->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_scene->window()));
    // A resting mark still counts as animating: nothing moves until the next blink, so it pauses
    // its frames without being stopped.
    QTRY_VERIFY(small->isResting());
    QVERIFY(small->isAnimating());

    // The rest ends when the blink is due: both eyes close together.
    clock.set(at(170'000'003.52)); // 0.12 s into the blink
    // 3.52 s is 0.12 s into the next 3.4 s period, the middle of the blink, so both marks must be
    // drawing frames again.
    QTRY_VERIFY(!small->isResting());
    QTRY_VERIFY(!large->isResting());
    const double w = small->width();
    const QPoint pupil = small->mapToScene(QPointF(w / 2, 0.65 * w / 2 + 0.12 * 0.65 * w)).toPoint();
    QTRY_VERIFY(qGray(m_scene->window().grabWindow().pixel(pupil)) <= 60);

    // A moving face runs at once; the error face rests until the status changes again.
    small->setStatus(EngineStatus::error);
    QTRY_VERIFY(small->isResting());
    small->setStatus(EngineStatus::listening);
    // Checked at once and again after 100 ms: the listening gaze keeps wandering, so this face
    // must not settle into a rest later either.
    QVERIFY(!small->isResting());
    QTest::qWait(100);
    QVERIFY(!small->isResting());

    // Hidden while resting, it holds nothing; shown again, it runs.
    small->setStatus(EngineStatus::error);
    QTRY_VERIFY(small->isResting());
    m_scene->window().hide();
    QTRY_VERIFY(!small->isAnimating());
    // Resting is a state of a running mark, so hiding the window must end it along with the
    // animation.
    QVERIFY(!small->isResting());
    m_scene->window().show();
    QTRY_VERIFY(small->isAnimating());
}

void ThemeQmlTest::panelCardClipsAndOutlinesItsContent()
{
    auto *card = find<QQuickItem>("card");
    QVERIFY(card);
    m_scene->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_scene->window()));
    const QImage image = m_scene->window().grabWindow();
    // The card is 80 x 60, so the offsets below are from its top left corner and (40, 30) is its
    // centre.
    const QPoint origin = card->mapToScene(QPointF(0, 0)).toPoint();
    // The white content shows whole in the middle and the accent outline lies over its edge.
    QCOMPARE(image.pixelColor(origin + QPoint(40, 30)), QColor(Qt::white));
    const QColor edge = image.pixelColor(origin + QPoint(40, 0));
    // The accent has full red and a green of about 79. White content on top would fail on green,
    // and bare backdrop on red.
    QVERIFY2(edge.red() > 200 && edge.green() < 200, qPrintable(edge.name()));
    // Nothing of the content leaves the card, and the corners are cut off with either renderer
    // (masked with shader effects, painted over in the backdrop without).
    QCOMPARE(qGray(image.pixel(origin + QPoint(40, 62))), 0);
    // Each point is one or two pixels in from the card's sides. With a radius of 14 the corner's
    // centre is (14, 14), about 18 away from (1, 1), so the point lies outside the rounding.
    for (const QPoint corner : {QPoint(1, 1), QPoint(78, 1), QPoint(1, 58), QPoint(78, 58)})
        QVERIFY2(qGray(image.pixel(origin + corner)) == 0,
            qPrintable(QStringLiteral("corner %1,%2").arg(corner.x()).arg(corner.y())));
    // Along the edges between the corners the content reaches the outline.
    QCOMPARE(image.pixelColor(origin + QPoint(2, 30)), QColor(Qt::white));
    QCOMPARE(image.pixelColor(origin + QPoint(40, 2)), QColor(Qt::white));
}

void ThemeQmlTest::typesAndSingletonsReachQml()
{
    auto *mono = find<QQuickItem>("mono");
    QVERIFY(mono);
    // Reads the font back from the item, so the whole path from the QML call to the Text is
    // checked.
    const QFont font = mono->property("font").value<QFont>();
    QCOMPARE(font.family(), QStringLiteral("JetBrains Mono"));
    QCOMPARE(font.pixelSize(), 13);
    QCOMPARE(font.weight(), QFont::Bold);

    auto *cursor = m_scene->root()->findChild<QObject *>(QStringLiteral("cursor"));
    QVERIFY(cursor);
    QCOMPARE(cursor->property("cursorShape").value<Qt::CursorShape>(), Qt::IBeamCursor);

    // The status travels from C++ into a mark as the engine's own type.
    auto *small = find<ZorvStatusView>("small");
    // `setProperty` returns true only for a declared property that accepts the value, so a status
    // type unknown to the property fails here.
    QVERIFY(small->setProperty("status", QVariant::fromValue(EngineStatus::translating)));
    QCOMPARE(small->status(), EngineStatus::translating);
}

void ThemeQmlTest::marksStayOutOfTheAccessibilityTree()
{
    m_scene->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_scene->window()));
    const QList<QObject *> exposed = QuickItems::accessibleObjects(m_scene->window());
    // The texts are there; no drawn mark is.
    QVERIFY(exposed.contains(find<QQuickItem>("mono")));
    for (QObject *object : exposed) {
        // Types without a C++ header included here are matched by class name through `inherits`.
        QVERIFY2(!qobject_cast<ZorvStatusView *>(object) && !qobject_cast<AnimatedAsciiZorv *>(object)
                && !object->inherits("ZorvGlyph") && !object->inherits("LanguageFlag")
                && !object->inherits("PanelCardBorder"),
            object->metaObject()->className());
    }
}

QTEST_MAIN(ThemeQmlTest)
#include "ThemeQmlTest.moc"
