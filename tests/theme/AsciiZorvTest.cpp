/*
 * Checks an eye drawn as a grid of characters, whose blink, cells, grid rectangle and painting are
 * all asked for by static calls. Time is an argument, so a test picks any moment of the animation
 * directly and needs no clock or waiting. Some tests read the list of cells, others render a frame
 * into a transparent image and look at its pixels. Most moments are given as a phase within the
 * 4.7 s cycle, far from time zero, so that the sums run on numbers as large as those in real use.
 */
#include "MarkRender.h"

#include "theme/AnimatedAsciiZorv.h"
#include "theme/Theme.h"

#include <QHash>
#include <QMap>
#include <QTest>

#include <cmath>

namespace {

using Cells = QList<AnimatedAsciiZorv::Cell>;

// Seconds since 2001 near the present at @p phase into the 4.7 s blink cycle.
double cycle(double phase, long long n = 170'000'000)
{
    // With the default n this is 799,000,000 s plus the phase. Doubles of that size are about 1e-7
    // apart, so a phase comes back slightly rounded and results need a tolerance.
    return 4.7 * double(n) + phase;
}

QHash<QPoint, QChar> characters(const Cells &cells)
{
    // Keyed with the column as x and the row as y; lookups must use the same order.
    QHash<QPoint, QChar> out;
    for (const auto &cell : cells)
        out.insert(QPoint(cell.column, cell.row), cell.character);
    return out;
}

int countColoured(const Cells &cells, const QColor &colour)
{
    int n = 0;
    // rgb() leaves the opacity out, so cells of one colour count together however faint each is.
    for (const auto &cell : cells)
        n += cell.color.rgb() == colour.rgb() ? 1 : 0;
    return n;
}

MarkRender render(QSizeF size, int columns, int rows, double t, double scale = 1)
{
    // The margin is 0, so image pixels divided by the scale are the drawing's own coordinates,
    // which the bounds below rely on.
    return MarkRender(size, scale, 0, [&](QPainter &p) { AnimatedAsciiZorv::draw(p, size, columns, rows, t); });
}

// The bounding box, in logical units, of every pixel a frame covered.
QRectF inkBounds(const MarkRender &r)
{
    // The limits start inside out, so the first covered pixel sets all four, and a right edge
    // still at -1 means that nothing was drawn.
    int left = r.image.width(), right = -1, top = r.image.height(), bottom = -1;
    for (int y = 0; y < r.image.height(); ++y) {
        for (int x = 0; x < r.image.width(); ++x) {
            if (r.image.pixelColor(x, y).alpha() == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return {};
    // Both edges are covered pixels, hence the + 1: pixels 10 to 19 at scale 2 give a left of 5
    // and a width of 5.
    return QRectF(left / r.scale, top / r.scale, (right - left + 1) / r.scale, (bottom - top + 1) / r.scale);
}

} // namespace

class AsciiZorvTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void doubleBlink_data();
    void doubleBlink();
    void emptyGridDrawsNothing_data();
    void emptyGridDrawsNothing();
    void gridIsCentredWithSquareCells_data();
    void gridIsCentredWithSquareCells();
    void cellsKeepTheirCharacterWhileNothingMoves();
    void lidsClosingChangeTheMiddleRows();
    void pupilIsAHoleInTheAccentIris();
    void blinkLeavesTheIrisOnlyInTheMiddleRow();
    void framesArePureFunctionsOfTime();
};

void AsciiZorvTest::doubleBlink_data()
{
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("openness");
    QTest::newRow("cycle start") << 0.0 << 1.0;
    QTest::newRow("closing") << 0.07 << std::cos(M_PI / 4);
    QTest::newRow("full blink, narrowest") << 0.14 << 0.055;
    QTest::newRow("full blink, near narrowest") << 0.139 << 0.055;
    QTest::newRow("between the blinks") << 0.35 << 1.0;
    QTest::newRow("second blink starts") << 0.43 << 1.0;
    QTest::newRow("quick blink, narrowest") << 0.51 << 0.16;
    QTest::newRow("quick blink, near narrowest") << 0.508 << 0.16;
    QTest::newRow("quick blink, opening") << 0.55 << std::cos(M_PI / 4);
    QTest::newRow("open from 0.59") << 0.59 << 1.0;
    QTest::newRow("open until the next cycle") << 4.69 << 1.0;
}

void AsciiZorvTest::doubleBlink()
{
    QFETCH(double, phase);
    QFETCH(double, openness);
    // The same phase is tried in the first cycle and in one near the present, which must agree to
    // within 1e-5.
    for (const double t : {phase, cycle(phase)}) {
        const double o = AnimatedAsciiZorv::blink(t);
        QVERIFY2(std::abs(o - openness) < 1e-5, qPrintable(QStringLiteral("t %1: %2").arg(t).arg(o)));
    }
}

void AsciiZorvTest::emptyGridDrawsNothing_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::newRow("no rows") << 48 << 0;
    QTest::newRow("no columns") << 0 << 26;
    QTest::newRow("neither") << 0 << 0;
}

void AsciiZorvTest::emptyGridDrawsNothing()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QVERIFY(AnimatedAsciiZorv::cells(columns, rows, cycle(2)).isEmpty());
    QVERIFY(AnimatedAsciiZorv::gridRect({300, 188}, columns, rows).isEmpty());
    QVERIFY(render({300, 188}, columns, rows, cycle(2)).isBlank());
}

// The cell is the smaller of width / columns and height / rows. For 300 x 188 with 48 x 26 that is
// 6.25 rather than 7.23, so the grid is 162.5 high and leaves 12.75 above and below. In the last
// row the height decides, and 200 is left on either side.
void AsciiZorvTest::gridIsCentredWithSquareCells_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("cell");
    QTest::newRow("control panel, taller than the grid") << QSizeF(300, 188) << 48 << 26 << 6.25;
    QTest::newRow("wider than the grid") << QSizeF(560, 188) << 66 << 30 << 188.0 / 30;
    QTest::newRow("much wider") << QSizeF(600, 100) << 20 << 10 << 10.0;
}

void AsciiZorvTest::gridIsCentredWithSquareCells()
{
    QFETCH(QSizeF, size);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(double, cell);
    const QRectF grid = AnimatedAsciiZorv::gridRect(size, columns, rows);
    QVERIFY(std::abs(grid.width() - cell * columns) < 1e-9);
    QVERIFY(std::abs(grid.height() - cell * rows) < 1e-9);
    QVERIFY(std::abs(grid.left() - (size.width() - grid.right())) < 1e-9);
    QVERIFY(std::abs(grid.top() - (size.height() - grid.bottom())) < 1e-9);
    // The drawn characters stay inside the grid: the margins it leaves are empty.
    const QRectF ink = inkBounds(render(size, columns, rows, cycle(2)));
    QVERIFY(!ink.isEmpty());
    // Ink is measured in whole pixels, while a grid edge can fall between them (the second row's
    // grid starts at 73.2), so half a unit of slack is allowed.
    QVERIFY2(ink.left() >= grid.left() - 0.5 && ink.right() <= grid.right() + 0.5,
        qPrintable(QStringLiteral("ink %1..%2 grid %3..%4")
                       .arg(ink.left())
                       .arg(ink.right())
                       .arg(grid.left())
                       .arg(grid.right())));
    QVERIFY(ink.top() >= grid.top() - 0.5 && ink.bottom() <= grid.bottom() + 0.5);
}

void AsciiZorvTest::cellsKeepTheirCharacterWhileNothingMoves()
{
    // Two fully open frames seconds apart: the gaze has moved, so only the rows that the lids and
    // the iris never reach (|ny| >= 0.38) must match character for character, while the flicker
    // still changes opacities.
    const int columns = 48, rows = 26;
    const Cells a = AnimatedAsciiZorv::cells(columns, rows, cycle(1.0));
    const Cells b = AnimatedAsciiZorv::cells(columns, rows, cycle(3.3));
    auto outer = [&](const Cells &cells) {
        QHash<QPoint, QChar> out;
        for (const auto &cell : cells) {
            // With 26 rows the divisor is 12.48, so row 8 gives 0.40 and is kept while row 9 gives
            // 0.32 and is not. Rows 0 to 8 and 18 to 25 are compared.
            if (std::abs((cell.row - rows / 2.0) / (0.48 * rows)) >= 0.38)
                out.insert(QPoint(cell.column, cell.row), cell.character);
        }
        return out;
    };
    // Without this, two empty maps would pass the comparison below.
    QVERIFY(outer(a).size() > 40);
    QCOMPARE(outer(a), outer(b));
    bool opacityChanged = false;
    const QHash<QPoint, QChar> bChars = characters(b);
    for (const auto &cellA : a) {
        for (const auto &cellB : b) {
            // Whole colours are compared here, opacity included, and one cell present in both
            // frames with a different colour is enough.
            if (cellA.row == cellB.row && cellA.column == cellB.column && cellA.color != cellB.color)
                opacityChanged = true;
        }
    }
    QVERIFY(opacityChanged);
}

void AsciiZorvTest::lidsClosingChangeTheMiddleRows()
{
    const Cells open = AnimatedAsciiZorv::cells(48, 26, cycle(1.0));
    // At phase 0.14 the first blink is at its narrowest, with an openness of 0.055.
    const Cells closing = AnimatedAsciiZorv::cells(48, 26, cycle(0.14));
    QVERIFY(characters(open) != characters(closing));
}

void AsciiZorvTest::pupilIsAHoleInTheAccentIris()
{
    // At t = 4.7 n + 1 the gaze is near the middle; the cell under the gaze is the pupil: empty,
    // while accent iris characters surround it. Checked on the rendered pixels.
    const QSizeF size(300, 188);
    const int columns = 48, rows = 26;
    const double t = cycle(1.0);
    // These two lines repeat the gaze's path, so a change to that motion has to be made here as
    // well.
    const double gx = 0.085 * std::sin(0.54 * t) + 0.035 * std::sin(0.19 * t + 1.4);
    const double gy = 0.052 * std::sin(0.38 * t + 2.1);
    // Both offsets scale with the number of rows because the cells are square. The gaze moves by
    // at most 0.12 across and 0.052 down, so the pupil's cell lies in columns 21 to 27 and rows 12
    // to 14.
    const int c = int(std::lround(gx * 0.9 * rows + columns / 2.0));
    const int r = int(std::lround(gy * 0.48 * rows + rows / 2.0));
    const Cells cells = AnimatedAsciiZorv::cells(columns, rows, t);
    QVERIFY(!characters(cells).contains(QPoint(c, r)));
    QVERIFY(countColoured(cells, Theme::accent()) > 10);

    const MarkRender image = render(size, columns, rows, t, 2);
    const QRectF grid = AnimatedAsciiZorv::gridRect(size, columns, rows);
    const double s = grid.width() / columns;
    // The samples keep away from the cell's edges, where a neighbouring character may reach in.
    for (double dx = 0.2; dx < 0.8; dx += 0.2) {
        for (double dy = 0.2; dy < 0.8; dy += 0.2)
            QCOMPARE(image.alphaAt(grid.left() + (c + dx) * s, grid.top() + (r + dy) * s), 0);
    }
    int accentPixels = 0;
    for (int y = 0; y < image.image.height(); ++y) {
        for (int x = 0; x < image.image.width(); ++x) {
            const QColor p = image.image.pixelColor(x, y);
            // Smoothed edges and varying opacity rule out an exact match, so a pixel counts by its
            // hue: red well above green, and blue above green too. White fails this, which leaves
            // the glint out.
            if (p.alpha() > 60 && p.red() > p.green() + 40 && p.blue() > p.green())
                ++accentPixels;
        }
    }
    QVERIFY(accentPixels > 50);
}

void AsciiZorvTest::blinkLeavesTheIrisOnlyInTheMiddleRow()
{
    // Iris cells are accent or, for the glint, white (colours compared without their opacity).
    auto irisRows = [](double t) {
        // A sorted map, so that its keys can be compared with a list.
        QMap<int, int> rows;
        for (const auto &cell : AnimatedAsciiZorv::cells(48, 26, t)) {
            if (cell.color.rgb() == Theme::accent().rgb() || cell.color.rgb() == QColor(Qt::white).rgb())
                ++rows[cell.row];
        }
        return rows;
    };
    // Open, the iris spans several rows; at either blink's narrowest only the middle row is
    // between the lids.
    QVERIFY(irisRows(cycle(1.0)).size() >= 5);
    for (const double phase : {0.14, 0.51}) {
        const QMap<int, int> rows = irisRows(cycle(phase));
        // Row 13 is the middle of 26. The comparison also fails if no iris cell is left at all, so
        // the eye must not vanish at its narrowest.
        QCOMPARE(rows.keys(), QList<int> {13});
    }
}

void AsciiZorvTest::framesArePureFunctionsOfTime()
{
    // Same arguments, same pixels, whatever was drawn in between (the glyph cache holds layout only).
    const MarkRender first = render({300, 188}, 48, 26, cycle(2.0), 2);
    // A frame of another size, grid and blink phase comes in between, so anything it left behind
    // in shared state would show in the exact comparison of the two outer frames.
    const MarkRender other = render({560, 188}, 66, 30, cycle(0.3), 2);
    Q_UNUSED(other);
    const MarkRender again = render({300, 188}, 48, 26, cycle(2.0), 2);
    QCOMPARE(first.image, again.image);
}

QTEST_MAIN(AsciiZorvTest)
#include "AsciiZorvTest.moc"
