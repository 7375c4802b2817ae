/*
 * Draws the theme's eye marks and flags onto off-screen images, scaled up where detail matters,
 * and measures the ink, so that widths, colours and corners are held to numbers in points. Beside
 * the pictures it asks the drawing classes for computed values, such as openness, pupil radius and
 * corner radius, and checks those against expected numbers. Times are passed in, not read from a
 * clock: `idleCycle`, `listeningCycle` and `whenSine` build the moment a row needs. The last tests
 * look up the icon and text fonts and check that the fonts really loaded hold the characters
 * wanted.
 */
#include "MarkRender.h"

#include "theme/LanguageFlag.h"
#include "theme/SystemSymbols.h"
#include "theme/Theme.h"
#include "theme/ThemeFonts.h"
#include "theme/ZorvGlyph.h"
#include "theme/ZorvStatusView.h"

#include <QDir>
#include <QFontInfo>
#include <QRawFont>
#include <QSet>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// Seconds since 2001 near the present, so the phase arithmetic runs at realistic magnitudes.
double idleCycle(double phase)
{
    // Adds whole 3.4 s periods, 799,000,000 s in all, so the place within an idle blink cycle
    // stays as given: a phase of 0.12 lands mid-blink.
    return 3.4 * 235'000'000 + phase;
}

double listeningCycle(double phase)
{
    // Whole 5 s periods, 800,000,000 s in all, because a listening face blinks on a longer cycle
    // than an idle one.
    return 5.0 * 160'000'000 + phase;
}

// A time at which sin(rate x t) equals @p sine, near the present.
double whenSine(double rate, double sine)
{
    // The whole turns drop out of the sine and leave asin(sine), so `sine` must lie between -1 and
    // 1; outside that range asin gives NaN and the checks fail.
    return (2 * pi * 170'000'000 + std::asin(sine)) / rate;
}

MarkRender renderStatus(EngineStatus status, double width, double t, double scale = 8)
{
    // The frame is 0.65 x width high, so 100 wide gives 65. The margin is 0, so only ink within
    // the frame is measured; the lid corner test renders with a margin of its own to see past it.
    const QSizeF size = ZorvStatusView::frameSize(width);
    return MarkRender(size, scale, 0, [&](QPainter &p) { ZorvStatusView::draw(p, size, status, t); });
}

bool near(double a, double b, double tolerance = 1e-9)
{
    // The tolerance is absolute, not relative to the values. A NaN on either side compares false,
    // so a broken formula fails instead of slipping through.
    return std::abs(a - b) <= tolerance;
}

} // namespace

// Qt Test runs a slot once for each row of its `_data` twin. QFETCH finds a column by its name and
// type, so the variable in the test and the `addColumn` call must be changed together.
class ThemeMarksTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paletteIsOpaqueSrgb_data();
    void paletteIsOpaqueSrgb();

    void glyphStrokeStopsShrinkingAt1point2_data();
    void glyphStrokeStopsShrinkingAt1point2();
    void glyphStrokeIsDrawnWholePastTheFrame();

    void statusStrokeStopsShrinkingAt1point2_data();
    void statusStrokeStopsShrinkingAt1point2();
    void blinkClosesToItsFloorMidway_data();
    void blinkClosesToItsFloorMidway();
    void statusTable_data();
    void statusTable();
    void pupilVanishesAtOpenness0point3OrLess_data();
    void pupilVanishesAtOpenness0point3OrLess();
    void lidCornersAreMitredUpToTheLimitAndBevelledPastIt_data();
    void lidCornersAreMitredUpToTheLimitAndBevelledPastIt();
    void errorMarkNeverMoves();
    void listeningPupilWandersSideways();

    void russianFlagHasThreeEqualBands();
    void englishFlagStripesCantonAndDots();
    void flagFloors_data();
    void flagFloors();
    void narrowFlagKeepsItsRoundedCorner();
    void narrowEnglishFlagKeepsVisibleDots();

    void everySymbolNameHasAGlyphInTheIconFont();
    void unknownSymbolShowsAVisibleFallback();
    void fontDesigns();
};

void ThemeMarksTest::paletteIsOpaqueSrgb_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<double>("red");
    QTest::addColumn<double>("green");
    QTest::addColumn<double>("blue");
    QTest::newRow("bg") << Theme::bg() << 0.02 << 0.02 << 0.02;
    QTest::newRow("panel") << Theme::panel() << 0.09 << 0.09 << 0.09;
    QTest::newRow("border") << Theme::border() << 0.30 << 0.30 << 0.30;
    QTest::newRow("text") << Theme::text() << 0.97 << 0.97 << 0.97;
    QTest::newRow("dim") << Theme::dim() << 0.68 << 0.68 << 0.68;
    QTest::newRow("faint") << Theme::faint() << 0.52 << 0.52 << 0.52;
    // The one row whose channels differ, and so the one that would show red, green and blue
    // swapped.
    QTest::newRow("accent") << Theme::accent() << 1.0 << 0.31 << 0.64;
}

void ThemeMarksTest::paletteIsOpaqueSrgb()
{
    QFETCH(QColor, colour);
    QFETCH(double, red);
    QFETCH(double, green);
    QFETCH(double, blue);
    QCOMPARE(colour.spec(), QColor::Rgb);
    QCOMPARE(colour.alpha(), 255);
    // Tight enough to reject a colour rounded to 8 bits: 0.31 x 255 rounds to 79, which reads back
    // as 0.3098, off by 0.0002. QColor's 16-bit channels pass.
    QVERIFY(near(colour.redF(), red, 1e-4));
    QVERIFY(near(colour.greenF(), green, 1e-4));
    QVERIFY(near(colour.blueF(), blue, 1e-4));
}

void ThemeMarksTest::glyphStrokeStopsShrinkingAt1point2_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("stroke");
    // The stroke is 0.075 x width with a floor of 1.2, so the floor takes over below 16 wide: 8
    // would give 0.6 and 15 would give 1.125, while 25 gives 1.875.
    QTest::newRow("8 wide") << 8.0 << 1.2;
    QTest::newRow("15 wide") << 15.0 << 1.2;
    QTest::newRow("25 wide") << 25.0 << 1.875;
    QTest::newRow("40 wide") << 40.0 << 3.0;
}

void ThemeMarksTest::glyphStrokeStopsShrinkingAt1point2()
{
    QFETCH(double, width);
    QFETCH(double, stroke);
    const QSizeF frame = ZorvGlyph::frameSize(width);
    QCOMPARE(frame, QSizeF(width, 0.62 * width));
    // The margin makes room for the part of the top lid above the frame. Without it the run down
    // the middle would begin inside the stroke and come out too short.
    const MarkRender r(
        frame, 10, ZorvGlyph::overflow(width), [&](QPainter &p) { ZorvGlyph::draw(p, width, Theme::accent()); });
    // Down the middle: the top lid's stroke first, then the filled pupil.
    QVERIFY2(near(r.firstRunDown(width / 2), stroke, 0.15), qPrintable(QString::number(r.firstRunDown(width / 2))));
    // Full alpha and the exact colour show that the pupil is filled, not just outlined.
    QCOMPARE(r.alphaAt(width / 2, frame.height() / 2), 255);
    QCOMPARE(r.at(width / 2, frame.height() / 2).rgb(), Theme::accent().rgb());
}

void ThemeMarksTest::glyphStrokeIsDrawnWholePastTheFrame()
{
    // The top lid peaks 0.025 x height above the frame, so half its stroke and more lies outside.
    const double width = 25;
    const double overflow = ZorvGlyph::overflow(width);
    const MarkRender r(
        ZorvGlyph::frameSize(width), 10, overflow, [&](QPainter &p) { ZorvGlyph::draw(p, width, Theme::text()); });
    // A height of 15.5 puts the apex at -0.3875. With a stroke of 1.875 the outer edge is at
    // -1.325, so the sample at -1.525 must be bare and the margin must be larger than 1.325.
    const double apex = -0.025 * ZorvGlyph::frameSize(width).height();
    QCOMPARE(r.alphaAt(width / 2, apex), 255);
    QCOMPARE(r.alphaAt(width / 2, apex - ZorvGlyph::lineWidth(width) / 2 - 0.2), 0);
    QVERIFY(overflow > ZorvGlyph::lineWidth(width) / 2 - apex);
}

void ThemeMarksTest::statusStrokeStopsShrinkingAt1point2_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("stroke");
    // The stroke is 0.035 x width with a floor of 1.2: 34 would give 1.19 and is lifted to the
    // floor, while 52 gives 1.82.
    QTest::newRow("20 wide") << 20.0 << 1.2;
    QTest::newRow("34 wide") << 34.0 << 1.2;
    QTest::newRow("52 wide") << 52.0 << 1.82;
    QTest::newRow("100 wide") << 100.0 << 3.5;
}

void ThemeMarksTest::statusStrokeStopsShrinkingAt1point2()
{
    QFETCH(double, width);
    QFETCH(double, stroke);
    // One second into the cycle the 0.24 s blink is over, so the lids are wide open and the first
    // run down the middle is the top lid's stroke alone.
    const MarkRender r = renderStatus(EngineStatus::idle, width, idleCycle(1.0), 10);
    QVERIFY2(near(r.firstRunDown(width / 2), stroke, 0.15), qPrintable(QString::number(r.firstRunDown(width / 2))));
}

void ThemeMarksTest::blinkClosesToItsFloorMidway_data()
{
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("openness");
    // The rows follow |cos(pi x phase / 0.24)|, never less than 0.08, for the 0.24 s of the blink,
    // and 1 for the rest of the period.
    QTest::newRow("start") << 0.0 << 1.0;
    QTest::newRow("quarter") << 0.06 << std::cos(pi / 4);
    QTest::newRow("middle") << 0.12 << 0.08;
    // The cosine is about 0.065 here, already under the floor, so the lids hold at 0.08 for a
    // moment around the middle instead of touching it at one instant.
    QTest::newRow("near the middle") << 0.115 << 0.08;
    QTest::newRow("three quarters") << 0.18 << std::cos(pi / 4);
    QTest::newRow("over") << 0.24 << 1.0;
    QTest::newRow("rest of the period") << 2.0 << 1.0;
}

void ThemeMarksTest::blinkClosesToItsFloorMidway()
{
    QFETCH(double, phase);
    QFETCH(double, openness);
    QVERIFY2(
        near(ZorvStatusView::blink(phase), openness, 1e-9), qPrintable(QString::number(ZorvStatusView::blink(phase))));
}

void ThemeMarksTest::statusTable_data()
{
    QTest::addColumn<EngineStatus>("status");
    QTest::addColumn<double>("t");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<double>("openness");
    // The radius before the lids narrow it, in units of r0, which is 0.22 x the frame's height.
    QTest::addColumn<double>("radiusOverR0");
    QTest::addColumn<bool>("pupil");

    QTest::newRow("idle mid-blink") << EngineStatus::idle << idleCycle(0.12) << Theme::faint() << 0.08 << 1.0 << false;
    QTest::newRow("idle open") << EngineStatus::idle << idleCycle(1.7) << Theme::faint() << 1.0 << 1.0 << true;
    QTest::newRow("listening mid-blink") << EngineStatus::listening << listeningCycle(0.12) << Theme::text() << 0.08
                                         << 1.0 << false;
    QTest::newRow("listening blinks every 5 s, not 3.4")
        << EngineStatus::listening << listeningCycle(3.4 + 0.12) << Theme::text() << 1.0 << 1.0 << true;
    // Connecting opens and narrows by 0.65 + 0.2 x sine, so sines of 1 and -1 give the ends, 0.85
    // and 0.45. The pupil's own radius stays at 0.85 r0.
    QTest::newRow("connecting widest") << EngineStatus::connecting << whenSine(5, 1) << Theme::dim() << 0.85 << 0.85
                                       << true;
    QTest::newRow("connecting narrowest")
        << EngineStatus::connecting << whenSine(5, -1) << Theme::dim() << 0.45 << 0.85 << true;
    QTest::newRow("translating largest pupil")
        << EngineStatus::translating << whenSine(5.5, 1) << Theme::text() << 1.0 << 1.35 << true;
    // The smallest pupil is taken at a sine of 0, not at -1 as in the connecting and standby rows.
    QTest::newRow("translating smallest pupil")
        << EngineStatus::translating << whenSine(5.5, 0) << Theme::text() << 1.0 << 1.0 << true;
    // Standby breathes by 0.35 + 0.08 x sine. Its narrow end, 0.27, is below the 0.3 at which the
    // pupil is shown, so only the wide row expects one.
    QTest::newRow("standby widest") << EngineStatus::standby << whenSine(1.4, 1) << Theme::faint() << 0.43 << 0.7
                                    << true;
    QTest::newRow("standby narrowest") << EngineStatus::standby << whenSine(1.4, -1) << Theme::faint() << 0.27 << 0.7
                                       << false;
    // An arbitrary time, since the error face does not depend on it.
    QTest::newRow("error") << EngineStatus::error << 12345.678 << Theme::dim() << 0.4 << 0.8 << true;
}

void ThemeMarksTest::statusTable()
{
    QFETCH(EngineStatus, status);
    QFETCH(double, t);
    QFETCH(QColor, colour);
    QFETCH(double, openness);
    QFETCH(double, radiusOverR0);
    QFETCH(bool, pupil);
    const QSizeF size = ZorvStatusView::frameSize(40);
    const ZorvStatusView::Appearance look = ZorvStatusView::appearance(status, size, t);
    QCOMPARE(look.color, colour);
    // Doubles near 800,000,000 lie about 1.2e-7 apart, so values worked out from such times cannot
    // be held to the default 1e-9.
    QVERIFY2(near(look.openness, openness, 1e-6), qPrintable(QString::number(look.openness)));
    // At 40 wide the frame is 26 high and r0 is 5.72, so the connecting rows expect 0.85 x 5.72 =
    // 4.862.
    QVERIFY(near(look.pupilRadius, radiusOverR0 * 0.22 * size.height(), 1e-6));
    QCOMPARE(ZorvStatusView::showsPupil(look.openness), pupil);
    // Only the listening face moves its pupil sideways; its path has a test of its own.
    if (status != EngineStatus::listening)
        QCOMPARE(look.pupilX, size.width() / 2);
}

void ThemeMarksTest::pupilVanishesAtOpenness0point3OrLess_data()
{
    QTest::addColumn<double>("openness");
    QTest::addColumn<bool>("filled");
    QTest::newRow("0.31: a small pupil") << 0.31 << true;
    QTest::newRow("0.29: none") << 0.29 << false;
}

void ThemeMarksTest::pupilVanishesAtOpenness0point3OrLess()
{
    QFETCH(double, openness);
    QFETCH(bool, filled);
    // Standby breathes through 0.3, so one status shows both sides of the threshold.
    const double t = whenSine(1.4, (openness - 0.35) / 0.08);
    // An openness of 0.31 needs a sine of -0.5, and 0.29 one of -0.75. Checking the value first
    // shows that the time is right before any pixels are judged.
    QVERIFY(near(ZorvStatusView::appearance(EngineStatus::standby, {100, 65}, t).openness, openness, 1e-6));
    const MarkRender r = renderStatus(EngineStatus::standby, 100, t, 4);
    // The two checks together ask for full ink or none at the centre: a half-transparent pixel
    // fails the first in the filled row and the second in the empty one.
    QCOMPARE(r.alphaAt(50, 32.5) == 255, filled);
    QCOMPARE(r.alphaAt(50, 32.5) == 0, !filled);
}

void ThemeMarksTest::lidCornersAreMitredUpToTheLimitAndBevelledPastIt_data()
{
    // Phases of an idle blink, closing the lids step by step. A corner whose mitre is longer than
    // 10 line widths is bevelled; a shorter one ends in a sharp point past the canvas's left edge.
    QTest::addColumn<double>("phase");
    QTest::addColumn<bool>("bevelled");
    QTest::newRow("open: a short mitre") << 0.0 << false;
    // Turns the blink curve round to find the phase for a wanted openness: 0.13 is reached at
    // about 0.1100 s and 0.11 at about 0.1116 s.
    QTest::newRow("openness 0.13: just under the limit") << std::acos(0.13) * 0.24 / pi << false;
    QTest::newRow("openness 0.11: just past the limit") << std::acos(0.11) * 0.24 / pi << true;
    QTest::newRow("mid-blink, openness 0.08") << 0.12 << true;
}

void ThemeMarksTest::lidCornersAreMitredUpToTheLimitAndBevelledPastIt()
{
    QFETCH(double, phase);
    QFETCH(bool, bevelled);
    const double width = 100;
    const QSizeF size = ZorvStatusView::frameSize(width);
    const double t = idleCycle(phase);
    // Read back from the mark, so the geometry below uses the openness that is really drawn, floor
    // included.
    const double openness = ZorvStatusView::appearance(EngineStatus::idle, size, t).openness;
    const double line = ZorvStatusView::lineWidth(width);
    const double inset = line / 2;
    // Half the angle between the lids where they meet at (inset, middle).
    const double half = std::atan(0.62 * size.height() * openness / (width / 2 - inset));
    // The length of a mitre over the line width is 1 / sin(half). At 100 wide the line is 3.5, the
    // inset 1.75 and the height 65, so openness 0.13 gives atan(5.239 / 48.25) and a ratio of
    // about 9.3, while 0.11 gives about 10.9.
    const double mitreRatio = 1 / std::sin(half);
    // Holds the row to the geometry before the picture is judged, so a changed line width or frame
    // cannot quietly move a row across the limit.
    QCOMPARE(mitreRatio > 10, bevelled);
    // A mitre's tip lies half a line x the ratio to the left of the corner: 1.75 - 1.75 x 9.26 =
    // -14.5 at openness 0.13. A bevel ends at the strokes' outer corners, only half a line x
    // sin(half) out: about 1.59 at openness 0.11.
    const double expectedLeft = bevelled ? inset - line / 2 * std::sin(half) : inset - line / 2 * mitreRatio;

    // The leftmost ink along the middle row, where the corner's point lies.
    const double margin = 30;
    // The margin of 30 holds the 14.5 overshoot with room to spare, and at 8 pixels per point the
    // tolerance of 0.5 below is four pixels.
    const double scale = 8;
    const MarkRender r(size, scale, margin, [&](QPainter &p) { ZorvStatusView::draw(p, size, EngineStatus::idle, t); });
    // Pictures are kept only when the variable names a folder. The phase in whole milliseconds
    // makes the file names end in 0, 110, 112 and 120, so the rows do not overwrite one another.
    if (const QString folder = qEnvironmentVariable("QUENLITH_TEST_SHOTS"); !folder.isEmpty())
        r.image.save(QDir(folder).filePath(QStringLiteral("status-lids-%1.png").arg(phase * 1000, 0, 'f', 0)));
    // (32.5 + 30) x 8 = 500: the pixel row through the corner, counted from the top of the margin.
    const int row = int(std::floor((size.height() / 2 + margin) * scale));
    // On a row without ink the scan stops at the image's width instead of reading past it, and the
    // distance check then fails.
    int column = 0;
    while (column < r.image.width() && r.image.pixelColor(column, row).alpha() == 0)
        ++column;
    // Back from pixels to points, with 0 at the frame's left edge, so ink in the margin comes out
    // negative.
    const double left = column / scale - margin;
    QVERIFY2(std::abs(left - expectedLeft) < 0.5,
        qPrintable(QStringLiteral("ink starts at %1, expected %2").arg(left).arg(expectedLeft)));
}

void ThemeMarksTest::errorMarkNeverMoves()
{
    const MarkRender first = renderStatus(EngineStatus::error, 52, 1000.0);
    const MarkRender later = renderStatus(EngineStatus::error, 52, 1000.0 + 2.345);
    // Compares the whole pictures pixel by pixel, so a slight shift of lids or pupil would show.
    QCOMPARE(first.image, later.image);
    // Lids at 0.4 leave a pupil of 0.32 r0 in the middle.
    const double r0 = 0.22 * 52 * 0.65;
    // The frame is 33.8 high at 52 wide, so 16.9 is its middle row.
    QCOMPARE(first.at(26, 16.9).rgb(), Theme::dim().rgb());
    // The drawn radius is the pupil's 0.8 r0 times the openness 0.4. With r0 = 7.436 that is about
    // 2.38, so the edge lies near x = 28.38 and the samples fall 0.3 to either side of it.
    QCOMPARE(first.alphaAt(26 + 0.32 * r0 + 0.3, 16.9), 0);
    QCOMPARE(first.alphaAt(26 + 0.32 * r0 - 0.3, 16.9), 255);
}

void ThemeMarksTest::listeningPupilWandersSideways()
{
    // At a time where the gaze is far right, the pupil's pixels sit right of the centre.
    const double t = listeningCycle(1.0);
    const QSizeF size = ZorvStatusView::frameSize(100);
    const ZorvStatusView::Appearance look = ZorvStatusView::appearance(EngineStatus::listening, size, t);
    // The two weights add up to 1, so at 100 wide the gaze stays within 14 points of the centre.
    const double expected = 50 + 100 * 0.14 * (0.55 * std::sin(1.1 * t) + 0.45 * std::sin(0.37 * t));
    QVERIFY(near(look.pupilX, expected, 1e-6));
    // Guards the test itself: with the gaze near the middle, a pupil that never moved would pass
    // the pixel check below.
    QVERIFY(std::abs(look.pupilX - 50) > 1);
    const MarkRender r = renderStatus(EngineStatus::listening, 100, t, 2);
    QCOMPARE(r.alphaAt(look.pupilX, 32.5), 255);
}

void ThemeMarksTest::russianFlagHasThreeEqualBands()
{
    const double width = 50;
    const QSizeF size = LanguageFlag::frameSize(width);
    QCOMPARE(size, QSizeF(50, 32));
    const MarkRender r(size, 4, 0, [&](QPainter &p) { LanguageFlag::draw(p, UILanguage::ru, width); });
    const QList<QColor> bands = LanguageFlag::russianBands();
    QCOMPARE(bands[0], QColor(Qt::white));
    // Each band is about 10.67 high. Sampling one point inside its top and bottom edges finds a
    // boundary that is off by more than a point, and mid-width keeps clear of the rounded corners.
    const double band = size.height() / 3;
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(r.at(width / 2, band * k + 1).rgb(), bands[k].rgb());
        QCOMPARE(r.at(width / 2, band * (k + 1) - 1).rgb(), bands[k].rgb());
    }
    // The picture is compared with `russianBands` itself, so these two lines tie that list to
    // fixed numbers.
    QVERIFY(near(bands[1].blueF(), 0.65, 1e-3));
    QVERIFY(near(bands[2].redF(), 0.83, 1e-3));
}

void ThemeMarksTest::englishFlagStripesCantonAndDots()
{
    const double width = 100;
    const QSizeF size = LanguageFlag::frameSize(width);
    const MarkRender r(size, 4, 0, [&](QPainter &p) { LanguageFlag::draw(p, UILanguage::en, width); });
    // 64 / 13 is about 4.92 points, and (k + 0.5) x stripe is the middle of stripe k.
    const double stripe = size.height() / 13;
    // Right of the canton: red on even stripes, white on odd, red at the top and the bottom.
    for (int k = 0; k < 13; ++k) {
        const QColor expected = k % 2 == 0 ? LanguageFlag::stripeRed() : QColor(Qt::white);
        QCOMPARE(r.at(0.7 * width, (k + 0.5) * stripe).rgb(), expected.rgb());
    }
    const QRectF canton = LanguageFlag::cantonRect(size);
    // The canton spans seven stripes, so its lower edge, at about 34.46, falls exactly on a stripe
    // boundary.
    QCOMPARE(canton, QRectF(0, 0, 44, 7 * size.height() / 13));
    // Between dots the canton is blue; it ends where the stripes start.
    QCOMPARE(r.at(0.215 * canton.width(), 0.275 * canton.height()).rgb(), LanguageFlag::cantonBlue().rgb());
    // One point to the right of the canton, on white stripe 1. The next sample is under the
    // canton, on white stripe 7 at y of about 36.9, so a canton too wide or too tall turns one of
    // them blue.
    QCOMPARE(r.at(canton.right() + 1, 1.5 * stripe).rgb(), QColor(Qt::white).rgb());
    QCOMPARE(r.at(canton.right() - 1, 7.5 * stripe).rgb(), QColor(Qt::white).rgb());
    const QList<QPointF> dots = LanguageFlag::dotCentres(size);
    QCOMPARE(dots.size(), 20);
    // The first and last centres fix the order of the list as well as its extent.
    QCOMPARE(dots.first(), QPointF(0.12 * canton.width(), 0.16 * canton.height()));
    QCOMPARE(dots.last(), QPointF(0.88 * canton.width(), 0.85 * canton.height()));
    for (const QPointF &dot : dots)
        QCOMPARE(r.at(dot.x(), dot.y()).rgb(), QColor(Qt::white).rgb());
}

void ThemeMarksTest::flagFloors_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("dot");
    // The corner radius is 0.12 x width, at least 2, and the dot radius 0.012 x width, at least
    // 0.24. At 19 wide the corner is past its floor (2.28) while the dot, at 0.228, is still
    // lifted.
    QTest::newRow("10 wide") << 10.0 << 2.0 << 0.24;
    QTest::newRow("16 wide") << 16.0 << 2.0 << 0.24;
    QTest::newRow("19 wide") << 19.0 << 2.28 << 0.24;
    QTest::newRow("50 wide") << 50.0 << 6.0 << 0.6;
}

void ThemeMarksTest::flagFloors()
{
    QFETCH(double, width);
    QFETCH(double, radius);
    QFETCH(double, dot);
    QVERIFY(near(LanguageFlag::cornerRadius(width), radius));
    QVERIFY(near(LanguageFlag::dotRadius(width), dot));
}

void ThemeMarksTest::narrowFlagKeepsItsRoundedCorner()
{
    // At 10 wide a 0.12 x width radius would be 1.2 and the point (0.44, 0.44) would be inside the
    // flag; the 2-pt floor leaves it outside the corner (at most the faint outline touches it).
    for (const UILanguage language : {UILanguage::ru, UILanguage::en}) {
        const MarkRender r(
            LanguageFlag::frameSize(10), 8, 0, [&](QPainter &p) { LanguageFlag::draw(p, language, 10); });
        // With radius 2 the corner's centre is (2, 2) and the point lies 2.21 from it, outside.
        // With 1.2 it would lie 1.07 from (1.2, 1.2), inside.
        QVERIFY(r.alphaAt(0.44, 0.44) < 100);
        QCOMPARE(r.alphaAt(2.5, 2.5), 255);
    }
}

void ThemeMarksTest::narrowEnglishFlagKeepsVisibleDots()
{
    // At 10 wide the dots keep a 0.24 radius: 0.18 beside a centre is still white, not blue.
    const QSizeF size = LanguageFlag::frameSize(10);
    // At 32 pixels per point a radius of 0.24 is 7.7 pixels, enough to tell from the 3.8 pixels
    // that 0.012 x width would give.
    const MarkRender r(size, 32, 0, [&](QPainter &p) { LanguageFlag::draw(p, UILanguage::en, 10); });
    const QPointF dot = LanguageFlag::dotCentres(size).at(7);
    const QColor beside = r.at(dot.x() + 0.18, dot.y());
    QVERIFY2(beside.blue() > 200 && beside.red() > 200, qPrintable(beside.name()));
    // Past the 0.24 radius by about two pixels, so the blue must be exact; this also keeps the
    // floor from growing unnoticed.
    const QColor away = r.at(dot.x() + 0.3, dot.y());
    QCOMPARE(away.rgb(), LanguageFlag::cantonBlue().rgb());
}

void ThemeMarksTest::everySymbolNameHasAGlyphInTheIconFont()
{
    const QStringList used {"mic.fill", "speaker.wave.2.fill", "app.dashed", "chevron.up", "chevron.down",
        "checkmark.square.fill", "square", "waveform", "stop.fill", "speaker.fill", "speaker.slash.fill",
        "speaker.wave.1.fill", "speaker.wave.3.fill", "checkmark", "exclamationmark", "number", "square.grid.2x2",
        "person.crop.square", "chart.bar.xaxis", "creditcard", "list.bullet.rectangle", "character.bubble",
        "checkmark.square", "clock", "clock.arrow.circlepath", "timer", "waveform.path",
        "dot.radiowaves.left.and.right", "doc.text.magnifyingglass", "desktopcomputer", "pencil", "checkmark.seal",
        "arrow.down.to.line.compact"};
    const QFont font = SystemSymbols::symbolFont(24);
    // QFontInfo tells which family was really matched, so an icon font that failed to load is
    // caught here instead of being replaced in silence.
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("Material Icons"));
    // A raw font answers for itself alone, without the fallback fonts that would draw a missing
    // glyph in ordinary text.
    const QRawFont raw = QRawFont::fromFont(font);
    QVERIFY(raw.isValid());
    for (const QString &name : used) {
        QVERIFY2(SystemSymbols::contains(name), qPrintable(name));
        const QString glyph = SystemSymbols::lookup(name);
        // One UTF-16 unit, so `at(0)` below is the whole character and not half of a surrogate
        // pair.
        QCOMPARE(glyph.size(), 1);
        QVERIFY2(glyph != SystemSymbols::fallbackGlyph(), qPrintable(name));
        QVERIFY2(raw.supportsCharacter(glyph.at(0)), qPrintable(name));
    }
    // Each distinct look has its own glyph: the on and off states of a toggle differ.
    QVERIFY(SystemSymbols::lookup("checkmark.square.fill") != SystemSymbols::lookup("square"));
    QVERIFY(SystemSymbols::lookup("chevron.up") != SystemSymbols::lookup("chevron.down"));
    // The volume chip's four steps, silent to loud, each look different.
    const QStringList steps {"speaker.slash.fill", "speaker.wave.1.fill", "speaker.wave.2.fill", "speaker.wave.3.fill"};
    // A set drops duplicates, so two steps that shared a glyph would leave it smaller than the
    // list.
    QSet<QString> glyphs;
    for (const QString &step : steps)
        glyphs.insert(SystemSymbols::lookup(step));
    QCOMPARE(glyphs.size(), steps.size());
}

void ThemeMarksTest::unknownSymbolShowsAVisibleFallback()
{
    // The last name differs from a known one only in case, so lookups are case-sensitive; the
    // empty name is treated as unknown like the others.
    for (const QString &name : {QStringLiteral("no.such.symbol"), QString(), QStringLiteral("MIC.FILL")}) {
        QVERIFY(!SystemSymbols::contains(name));
        QCOMPARE(SystemSymbols::lookup(name), SystemSymbols::fallbackGlyph());
    }
    QVERIFY(QRawFont::fromFont(SystemSymbols::symbolFont(24)).supportsCharacter(SystemSymbols::fallbackGlyph().at(0)));
    // QML reaches the lookup through an instance, which must give the same fallback as the static
    // call.
    SystemSymbols qmlFace;
    QCOMPARE(qmlFace.glyph(QStringLiteral("no.such.symbol")), SystemSymbols::fallbackGlyph());
    // Having the character is not enough: the glyph is drawn as well, to show that it leaves ink.
    const MarkRender r({24, 24}, 1, 0, [](QPainter &p) {
        p.setFont(SystemSymbols::symbolFont(20));
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, SystemSymbols::fallbackGlyph());
    });
    QVERIFY(!r.isBlank());
}

void ThemeMarksTest::fontDesigns()
{
    const QFont mono = ThemeFonts::monospacedFont(11, QFont::DemiBold);
    const QFontInfo monoInfo(mono);
    QCOMPARE(monoInfo.family(), QStringLiteral("JetBrains Mono"));
    QVERIFY(monoInfo.fixedPitch());
    // The size is in pixels, not points, so it does not change with the screen's resolution.
    QCOMPARE(monoInfo.pixelSize(), 11);
    QCOMPARE(monoInfo.weight(), int(QFont::DemiBold));

    const QFont rounded = ThemeFonts::roundedFont(30, QFont::DemiBold);
    QCOMPARE(QFontInfo(rounded).family(), QStringLiteral("Comfortaa"));
    QCOMPARE(QFontInfo(rounded).pixelSize(), 30);
    const QRawFont raw = QRawFont::fromFont(rounded);
    // These letters must come from the rounded font itself. Ё and ё lie outside the main run of
    // Russian letters in Unicode, so a font can have the others and still lack them.
    for (const QChar c : QStringLiteral("ЖжЯяЁё"))
        QVERIFY(raw.supportsCharacter(c));

    ThemeFonts qmlFace;
    // The calls QML makes on an instance must agree with the static functions checked above.
    QCOMPARE(qmlFace.mono(9, QFont::Bold).family(), ThemeFonts::monospacedFamily());
    QCOMPARE(qmlFace.rounded(26, QFont::Bold).weight(), QFont::Bold);
}

// Supplies `main` with the application object that fonts need. The include after it brings in the
// moc output, which a Q_OBJECT class declared in a .cpp file needs in order to link.
QTEST_MAIN(ThemeMarksTest)
#include "ThemeMarksTest.moc"
