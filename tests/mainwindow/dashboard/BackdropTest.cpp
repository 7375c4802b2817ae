#include "theme/MarkRender.h"

#include "mainwindow/auth/AuthSideSignalField.h"
#include "mainwindow/dashboard/DashboardBackground.h"
#include "theme/Theme.h"

#include <QDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <numbers>

// The drawings of the sign-in side field and the dashboard backdrop, rendered into images and read
// back at the places the animation's geometry puts each ring, rail, glint and particle.

namespace {

constexpr double pi = std::numbers::pi;

// Seconds since 2001 near the present, so the phases run at realistic magnitudes.
constexpr double t0 = 800'000'000.0;
constexpr double t1 = t0 + 7.3;

const QSizeF wide(980, 680);
const QSizeF low(120, 100);

enum class Family { none, accent, white, other };

Family familyOf(const QColor &c)
{
    if (c.alpha() == 0)
        return Family::none;
    // Read unpremultiplied: the accent is (255, 79, 163), white is grey.
    if (c.red() - c.green() > 100 && c.blue() - c.green() > 40)
        return Family::accent;
    if (std::abs(c.red() - c.green()) < 24 && std::abs(c.green() - c.blue()) < 24)
        return Family::white;
    return Family::other;
}

// The most opaque colour within @p reach points of (x, y).
QColor brightestNear(const MarkRender &r, QPointF p, double reach)
{
    QColor best = Qt::transparent;
    const double step = 1 / r.scale;
    for (double y = p.y() - reach; y <= p.y() + reach; y += step) {
        for (double x = p.x() - reach; x <= p.x() + reach; x += step) {
            const QColor c = r.at(x, y);
            if (c.alpha() > best.alpha())
                best = c;
        }
    }
    return best;
}

using Layer = void (*)(QPainter &, QSizeF, double);

MarkRender renderLayer(Layer layer, QSizeF size, double t, double scale = 2)
{
    return MarkRender(size, scale, 0, [&](QPainter &p) { layer(p, size, t); });
}

// A point on ring @p ring of side @p side at @p degrees (from +x towards +y, y down), following the
// animation's geometry: the centre breathes up and down by up to 8 points.
QPointF ringPoint(QSizeF size, double t, int side, int ring, double degrees)
{
    const double w = size.width();
    const double h = size.height();
    const double radius = std::min(w, h) * 0.23 + ring * 62;
    const double breathing = 8 * std::sin(side * 1.8 + t * (0.16 + 0.035 * ring));
    const QPointF centre = side == 0 ? QPointF(w * -0.035, h * 0.58) : QPointF(w * 1.035, h * 0.43);
    const double a = degrees * pi / 180;
    return {centre.x() + radius * std::cos(a), centre.y() + breathing + radius * std::sin(a)};
}

// A time near the present at which rail @p rail's glint is at fraction @p f of its range.
double whenGlintAt(int rail, double f)
{
    return (44'000'000 + f - rail * 0.21) / (0.055 + 0.007 * rail);
}

void saveShot(const QString &name, const QImage &image)
{
    // Pictures to look at beside the layout, only when asked for (QUENLITH_TEST_SHOTS=folder).
    const QString folder = qEnvironmentVariable("QUENLITH_TEST_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    image.save(folder + QStringLiteral("/backdrop-") + name + QStringLiteral(".png"));
}

} // namespace

Q_DECLARE_METATYPE(Family)

class BackdropTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ringCheckpoints_data();
    void ringCheckpoints();
    void ringsBreatheUpAndDown();
    void middleRingIsDashedWithAMovingPhase();

    void railsAndGlints_data();
    void railsAndGlints();
    void glintWrapsToTheTopOfItsRange();

    void particles_data();
    void particles();
    void particlesTwinkle();
    void lowViewStillDrawsEveryParticleFrom64();

    void frameIsPureInSizeAndTime();
    void frameDrawsAllThreeLayers();

    void dashboardGrid_data();
    void dashboardGrid();
    void dashboardGlowFadesFromTheTopRightCorner();

    void shots();
};

void BackdropTest::ringCheckpoints_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<double>("t");
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("ring");
    QTest::addColumn<double>("degrees");
    QTest::addColumn<Family>("family");

    for (const double t : {t0, t1}) {
        const QByteArray at = t == t0 ? " (t0)" : " (t1)";
        // Left: 156 degrees facing into the view, ending at -78 and 78.
        QTest::newRow("left 0 at 0: accent" + at) << wide << t << 0 << 0 << 0.0 << Family::accent;
        QTest::newRow("left 0 at -60" + at) << wide << t << 0 << 0 << -60.0 << Family::accent;
        QTest::newRow("left 2 at 0: white" + at) << wide << t << 0 << 2 << 0.0 << Family::white;
        QTest::newRow("left 2 at 75, before its end" + at) << wide << t << 0 << 2 << 75.0 << Family::white;
        QTest::newRow("left 2 at 82, past its end" + at) << wide << t << 0 << 2 << 82.0 << Family::none;
        QTest::newRow("left 2 at -82, past its end" + at) << wide << t << 0 << 2 << -82.0 << Family::none;
        // Right: 204 degrees from 102 down through 0 to -102; only the two ends come into sight.
        QTest::newRow("right 2 at 100, its lower end" + at) << wide << t << 1 << 2 << 100.0 << Family::white;
        QTest::newRow("right 2 at -100, its upper end" + at) << wide << t << 1 << 2 << -100.0 << Family::white;
        QTest::newRow("right 0 at 101.5, barely in" + at) << wide << t << 1 << 0 << 101.5 << Family::none;
        QTest::newRow("right 2 at 105, past its end" + at) << wide << t << 1 << 2 << 105.0 << Family::none;
        QTest::newRow("right 2 at 180, never drawn" + at) << wide << t << 1 << 2 << 180.0 << Family::none;
        QTest::newRow("right 1 at 180, never drawn" + at) << wide << t << 1 << 1 << 180.0 << Family::none;
        QTest::newRow("right 0 at 180, never drawn" + at) << wide << t << 1 << 0 << 180.0 << Family::none;
    }
    // A small view: radii from min(W, H) = 100.
    QTest::newRow("low: left 0 at 0") << low << t0 << 0 << 0 << 0.0 << Family::accent;
    QTest::newRow("low: left 0 at 70") << low << t0 << 0 << 0 << 70.0 << Family::accent;
    QTest::newRow("low: left 0 at -60") << low << t0 << 0 << 0 << -60.0 << Family::accent;
    QTest::newRow("low: right 0 end at 101.5") << low << t0 << 1 << 0 << 101.5 << Family::accent;
    QTest::newRow("low: right 0 at 180, never drawn") << low << t0 << 1 << 0 << 180.0 << Family::none;
}

void BackdropTest::ringCheckpoints()
{
    QFETCH(QSizeF, size);
    QFETCH(double, t);
    QFETCH(int, side);
    QFETCH(int, ring);
    QFETCH(double, degrees);
    QFETCH(Family, family);
    const MarkRender r = renderLayer(&AuthSideSignalField::drawRings, size, t);
    const QPointF p = ringPoint(size, t, side, ring, degrees);
    const QColor found = brightestNear(r, p, family == Family::none ? 1.5 : 0.75);
    QVERIFY2(familyOf(found) == family,
        qPrintable(
            QStringLiteral("at (%1, %2): %3 alpha %4").arg(p.x()).arg(p.y()).arg(found.name()).arg(found.alpha())));
}

void BackdropTest::ringsBreatheUpAndDown()
{
    // sin(0.16 t) at +1 and at -1: the left accent ring's centre sits 8 points lower, then higher.
    const double lowest = (2 * pi * 20'000'000 + pi / 2) / 0.16;
    const double highest = (2 * pi * 20'000'000 - pi / 2) / 0.16;
    const QPointF down = ringPoint(wide, lowest, 0, 0, -70);
    const QPointF up = ringPoint(wide, highest, 0, 0, -70);
    QVERIFY(std::abs(down.y() - up.y() - 16) < 0.01);
    const MarkRender atLowest = renderLayer(&AuthSideSignalField::drawRings, wide, lowest);
    const MarkRender atHighest = renderLayer(&AuthSideSignalField::drawRings, wide, highest);
    QCOMPARE(familyOf(brightestNear(atLowest, down, 0.75)), Family::accent);
    QCOMPARE(familyOf(brightestNear(atLowest, up, 1.5)), Family::none);
    QCOMPARE(familyOf(brightestNear(atHighest, up, 0.75)), Family::accent);
    QCOMPARE(familyOf(brightestNear(atHighest, down, 1.5)), Family::none);
}

void BackdropTest::middleRingIsDashedWithAMovingPhase()
{
    // Along the left middle ring (218 points round): 3 on, 8 off, shifted by 3.2 points a second.
    const auto litAlong = [](double t) {
        const MarkRender r = renderLayer(&AuthSideSignalField::drawRings, wide, t, 4);
        QList<bool> lit;
        for (double a = -70; a <= 70; a += 0.1)
            lit << (brightestNear(r, ringPoint(wide, t, 0, 1, a), 0.2).alpha() > 0);
        return lit;
    };
    const auto mismatch = [](const QList<bool> &a, const QList<bool> &b) {
        int differing = 0;
        for (int i = 0; i < a.size(); ++i)
            differing += a[i] != b[i] ? 1 : 0;
        return double(differing) / double(a.size());
    };
    const QList<bool> now = litAlong(t0);
    const double share = double(now.count(true)) / double(now.size());
    QVERIFY2(share > 0.2 && share < 0.45, qPrintable(QString::number(share)));
    // One whole period of the pattern later it looks the same; half a period later the dashes lie in
    // the gaps.
    const double afterAPeriod = mismatch(now, litAlong(t0 + 11 / 3.2));
    QVERIFY2(afterAPeriod < 0.05, qPrintable(QString::number(afterAPeriod)));
    QVERIFY(mismatch(now, litAlong(t0 + 5.5 / 3.2)) > 0.3);
}

void BackdropTest::railsAndGlints_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<int>("rail");
    QTest::addColumn<double>("f");
    QTest::addColumn<double>("railX");
    QTest::addColumn<double>("length");

    QTest::newRow("rail 0 at a quarter") << wide << 0 << 0.25 << 0.055 << 46.0;
    QTest::newRow("rail 0 at three quarters") << wide << 0 << 0.75 << 0.055 << 46.0;
    QTest::newRow("rail 1 at a half") << wide << 1 << 0.5 << 0.105 << 28.0;
    QTest::newRow("rail 2 near the top") << wide << 2 << 0.05 << 0.895 << 46.0;
    QTest::newRow("rail 3 near the bottom") << wide << 3 << 0.95 << 0.945 << 28.0;
    QTest::newRow("low: rail 2 at a half") << low << 2 << 0.5 << 0.895 << 46.0;
}

void BackdropTest::railsAndGlints()
{
    QFETCH(QSizeF, size);
    QFETCH(int, rail);
    QFETCH(double, f);
    QFETCH(double, railX);
    QFETCH(double, length);
    const double h = size.height();
    const double x = size.width() * railX;
    const double t = whenGlintAt(rail, f);
    const double y = h * (0.2 + 0.58 * f);

    const QLineF glint = AuthSideSignalField::glint(rail, size, t);
    QVERIFY2(std::abs(glint.y1() - y) < 1e-4, qPrintable(QString::number(glint.y1())));
    QCOMPARE(glint.x1(), x);
    QCOMPARE(glint.dy(), length);

    const MarkRender r = renderLayer(&AuthSideSignalField::drawRails, size, t);
    // The glint is brightest in its middle and fades to nothing at its ends.
    const QColor middle = brightestNear(r, {x, y + length / 2}, 0.5);
    QCOMPARE(familyOf(middle), Family::accent);
    QVERIFY(middle.alpha() > 60);
    QVERIFY(brightestNear(r, {x, y + 1}, 0.5).alpha() < middle.alpha() / 3);
    // Elsewhere the rail alone, faint white, from 0.17 to 0.86 of the height.
    const double bare = f > 0.3 ? h * 0.18 : h * 0.85;
    QCOMPARE(familyOf(brightestNear(r, {x, bare}, 0.5)), Family::white);
    QVERIFY(brightestNear(r, {x, bare}, 0.5).alpha() < 20);
    QCOMPARE(familyOf(brightestNear(r, {x, h * 0.17 - 1.5}, 1)), Family::none);
    if (y + length < h * 0.86)
        QCOMPARE(familyOf(brightestNear(r, {x, h * 0.86 + 1.5}, 1)), Family::none);
    QCOMPARE(familyOf(brightestNear(r, {x - 2, h / 2}, 0.5)), Family::none);
    QCOMPARE(familyOf(brightestNear(r, {x + 2, h / 2}, 0.5)), Family::none);
}

void BackdropTest::glintWrapsToTheTopOfItsRange()
{
    // Rail 1 runs at 0.062 of its range a second: from 0.99 it takes 0.32 s to come back near the top.
    const double t = whenGlintAt(1, 0.99);
    const double later = t + 0.02 / 0.062;
    const double h = wide.height();
    QVERIFY(std::abs(AuthSideSignalField::glint(1, wide, t).y1() - h * (0.2 + 0.58 * 0.99)) < 1e-4);
    QVERIFY(std::abs(AuthSideSignalField::glint(1, wide, later).y1() - h * (0.2 + 0.58 * 0.01)) < 1e-3);
    const double x = wide.width() * 0.105;
    const MarkRender before = renderLayer(&AuthSideSignalField::drawRails, wide, t);
    const MarkRender after = renderLayer(&AuthSideSignalField::drawRails, wide, later);
    const QPointF bottom(x, h * (0.2 + 0.58 * 0.99) + 14);
    const QPointF top(x, h * (0.2 + 0.58 * 0.01) + 14);
    QCOMPARE(familyOf(brightestNear(before, bottom, 0.5)), Family::accent);
    QCOMPARE(familyOf(brightestNear(before, top, 0.5)), Family::white);
    QCOMPARE(familyOf(brightestNear(after, top, 0.5)), Family::accent);
    QCOMPARE(familyOf(brightestNear(after, bottom, 0.5)), Family::white);
}

void BackdropTest::particles_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<double>("radius");
    QTest::addColumn<Family>("family");

    // Places worked out independently from the hash for a 980 x 680 view.
    QTest::newRow("0: accent, large") << 0 << QPointF(125.47829067661041, 467.2627195245004) << 1.45 << Family::accent;
    QTest::newRow("5: accent, small") << 5 << QPointF(930.983670108553, 380.88567242157296) << 0.75 << Family::accent;
    QTest::newRow("7: white, large") << 7 << QPointF(836.0252995687603, 253.58741264122364) << 1.45 << Family::white;
    QTest::newRow("35: accent, large") << 35 << QPointF(791.0055558330648, 385.83651791801094) << 1.45
                                       << Family::accent;
    QTest::newRow("1: white, small, right band")
        << 1 << QPointF(952.7921063777387, 161.07379139435943) << 0.75 << Family::white;
    QTest::newRow("2: white, small, left band")
        << 2 << QPointF(203.45505010865526, 171.13488628573032) << 0.75 << Family::white;
}

void BackdropTest::particles()
{
    QFETCH(int, index);
    QFETCH(QPointF, centre);
    QFETCH(double, radius);
    QFETCH(Family, family);
    for (const double t : {t0, t1}) {
        const AuthSideSignalField::Particle dot = AuthSideSignalField::particle(index, wide, t);
        // Tight enough that the y hash's addend, one unit in the last place, shows.
        QVERIFY2(std::abs(dot.centre.x() - centre.x()) < 1e-7 && std::abs(dot.centre.y() - centre.y()) < 1e-6,
            qPrintable(QStringLiteral("%1, %2").arg(dot.centre.x(), 0, 'g', 17).arg(dot.centre.y(), 0, 'g', 17)));
        QCOMPARE(dot.radius, radius);
        QCOMPARE(familyOf(QColor(dot.colour.red(), dot.colour.green(), dot.colour.blue())), family);
    }
    const MarkRender r = renderLayer(&AuthSideSignalField::drawParticles, wide, t0, 8);
    QCOMPARE(familyOf(r.at(centre.x(), centre.y())), family);
    // Large dots reach 1.45 from their centre, small ones 0.75.
    const bool reaches = r.alphaAt(centre.x() + 1.15, centre.y()) > 0 && r.alphaAt(centre.x(), centre.y() - 1.15) > 0;
    QCOMPARE(reaches, radius > 1);
    QCOMPARE(r.alphaAt(centre.x() + 1.7, centre.y()), 0);
    QCOMPARE(r.alphaAt(centre.x() - 1.7, centre.y()), 0);
}

void BackdropTest::particlesTwinkle()
{
    // Twinkle k = 0.45 + 0.55 sin(1.25 t + 0.73 i) runs from -0.1 to 1.
    const double brightest = (2 * pi * 100'000'000 + pi / 2) / 1.25;
    const double dimmest = (2 * pi * 100'000'000 - pi / 2) / 1.25;
    QVERIFY(std::abs(AuthSideSignalField::particle(0, wide, brightest).colour.alphaF() - 0.28) < 2e-3);
    QVERIFY(std::abs(AuthSideSignalField::particle(0, wide, dimmest).colour.alphaF() - 0.148) < 2e-3);
    const double whiteBrightest = brightest - 0.73 / 1.25;
    QVERIFY(std::abs(AuthSideSignalField::particle(1, wide, whiteBrightest).colour.alphaF() - 0.115) < 2e-3);
    QVERIFY(
        std::abs(AuthSideSignalField::particle(1, wide, whiteBrightest - pi / 1.25).colour.alphaF() - 0.049) < 2e-3);
}

void BackdropTest::lowViewStillDrawsEveryParticleFrom64()
{
    // Lower than 128 points: the vertical spread shrinks to 1 point, from 64 down.
    const MarkRender r = renderLayer(&AuthSideSignalField::drawParticles, low, t0, 8);
    const AuthSideSignalField::Particle first = AuthSideSignalField::particle(0, low, t0);
    QVERIFY(std::abs(first.centre.x() - 31.160607021625765) < 1e-7);
    QVERIFY(std::abs(first.centre.y() - 64.73054840493569) < 1e-6);
    int left = 0;
    for (int i = 0; i < AuthSideSignalField::particleCount; ++i) {
        const AuthSideSignalField::Particle dot = AuthSideSignalField::particle(i, low, t0);
        QVERIFY(dot.centre.y() >= 64 && dot.centre.y() < 65);
        // The bands: 18 to 40.8 on the left for even particles, 79.2 to 102 on the right for odd ones.
        if (i % 2 == 0)
            QVERIFY(dot.centre.x() >= 18 && dot.centre.x() <= 18 + 0.19 * 120);
        else
            QVERIFY(dot.centre.x() <= 102 && dot.centre.x() >= 102 - 0.19 * 120);
        QVERIFY2(r.alphaAt(dot.centre.x(), dot.centre.y()) > 0, qPrintable(QString::number(i)));
        left += i % 2 == 0 ? 1 : 0;
    }
    QCOMPARE(left, 23);
    // Nothing outside the strip.
    for (int y = 0; y < r.image.height(); ++y) {
        const double logicalY = y / r.scale;
        if (logicalY >= 64 - 1.5 && logicalY <= 65 + 1.5)
            continue;
        for (int x = 0; x < r.image.width(); ++x)
            QVERIFY2(r.image.pixelColor(x, y).alpha() == 0, qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
    }
}

void BackdropTest::frameIsPureInSizeAndTime()
{
    for (const QSizeF &size : {wide, low}) {
        const MarkRender a = renderLayer(&AuthSideSignalField::paintFrame, size, t0, 1);
        const MarkRender b = renderLayer(&AuthSideSignalField::paintFrame, size, t0, 1);
        QCOMPARE(a.image, b.image);
        QVERIFY(a.image != renderLayer(&AuthSideSignalField::paintFrame, size, t0 + 0.05, 1).image);
    }
}

void BackdropTest::frameDrawsAllThreeLayers()
{
    // Each layer's pixels show in the whole frame; a particle lies over a ring or a rail, not under.
    const MarkRender frame = renderLayer(&AuthSideSignalField::paintFrame, wide, t0);
    const MarkRender rings = renderLayer(&AuthSideSignalField::drawRings, wide, t0);
    const MarkRender rails = renderLayer(&AuthSideSignalField::drawRails, wide, t0);
    const MarkRender dust = renderLayer(&AuthSideSignalField::drawParticles, wide, t0);
    const QPointF ring = ringPoint(wide, t0, 0, 0, 0);
    QCOMPARE(brightestNear(frame, ring, 0.75), brightestNear(rings, ring, 0.75));
    const QLineF glint = AuthSideSignalField::glint(0, wide, t0);
    QCOMPARE(brightestNear(frame, glint.center(), 0.5), brightestNear(rails, glint.center(), 0.5));
    const QPointF dot = AuthSideSignalField::particle(35, wide, t0).centre;
    QCOMPARE(frame.at(dot.x(), dot.y()), dust.at(dot.x(), dot.y()));
}

void BackdropTest::dashboardGrid_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<int>("verticalLines");
    QTest::addColumn<int>("horizontalLines");
    QTest::newRow("980 x 680") << QSizeF(980, 680) << 33 << 23;
    QTest::newRow("exactly 90 x 60: lines on the far edges too") << QSizeF(90, 60) << 4 << 3;
    QTest::newRow("29 x 29: only the lines at 0") << QSizeF(29, 29) << 1 << 1;
}

void BackdropTest::dashboardGrid()
{
    QFETCH(QSizeF, size);
    QFETCH(int, verticalLines);
    QFETCH(int, horizontalLines);
    // At twice the scale a line 1 point wide centred on a multiple of 30 covers two whole pixels.
    const MarkRender r(size, 2, 1, [&](QPainter &p) { DashboardBackground::drawGrid(p, size); });
    const int lineAlpha = qRound(0.018 * 255);
    // Probes either side of each multiple of 30, halfway between the lines of the other direction.
    const auto lines = [&](double extent, const std::function<int(double)> &alphaAt) {
        int found = 0;
        for (int m = 0; 30 * m <= extent + 30; ++m) {
            const double at = 30 * m;
            const int expected = at <= extent ? lineAlpha : 0;
            for (const double side : {-0.25, 0.25}) {
                if (std::abs(alphaAt(at + side) - expected) > 1)
                    return -1 - m;
            }
            if (alphaAt(at + 15) != 0 && at + 15 <= extent)
                return -100 - m;
            found += at <= extent ? 1 : 0;
        }
        return found;
    };
    QCOMPARE(lines(size.width(), [&](double x) { return r.alphaAt(x, 15); }), verticalLines);
    QCOMPARE(lines(size.height(), [&](double y) { return r.alphaAt(15, y); }), horizontalLines);
    // Stroked once: where lines cross they are no brighter than along them.
    QVERIFY2(std::abs(r.alphaAt(0.25, 0.25) - lineAlpha) <= 1, qPrintable(QString::number(r.alphaAt(0.25, 0.25))));
    QCOMPARE(r.at(0.25, 0.25).rgb() & 0xFFFFFF, 0xFFFFFFu);
}

void BackdropTest::dashboardGlowFadesFromTheTopRightCorner()
{
    const QSizeF size(980, 680);
    const MarkRender r(size, 1, 0, [&](QPainter &p) { DashboardBackground::paintFrame(p, size); });
    const QColor bg = Theme::bg();
    const QColor accent = Theme::accent();
    // Points off the grid lines, at distance d from the corner (980, 0) along the 3-4-5 diagonal.
    for (const double d : {10.0, 20.0, 145.0, 270.0, 395.0, 520.0, 700.0}) {
        const QPointF p(980 - 0.6 * d + 0.5, 0.8 * d + 0.5);
        const QPointF probe(std::floor(p.x()) + 0.5, std::floor(p.y()) + 0.5);
        const double dist = std::hypot(980 - probe.x(), probe.y());
        const double opacity = 0.08 * std::clamp(1 - (dist - 20) / 500, 0.0, 1.0);
        const QColor found = r.at(probe.x(), probe.y());
        QCOMPARE(found.alpha(), 255);
        const double expectedRed = (bg.redF() * (1 - opacity) + accent.redF() * opacity) * 255;
        const double expectedGreen = (bg.greenF() * (1 - opacity) + accent.greenF() * opacity) * 255;
        QVERIFY2(std::abs(found.red() - expectedRed) <= 1.5 && std::abs(found.green() - expectedGreen) <= 1.5,
            qPrintable(QStringLiteral("d %1: %2, expected red %3").arg(d).arg(found.name()).arg(expectedRed)));
    }
    // Far from the corner only the flat fill and the grid remain.
    QCOMPARE(r.at(15, 665).rgb(), bg.rgb());
    QVERIFY(qRed(r.image.pixel(975, 4)) > qRed(r.image.pixel(500, 400)) + 15);
}

void BackdropTest::shots()
{
    if (qEnvironmentVariableIsEmpty("QUENLITH_TEST_SHOTS"))
        QSKIP("pictures only when QUENLITH_TEST_SHOTS names a folder");
    const auto onBackdrop = [](QSizeF size, double t, double scale) {
        const MarkRender r(size, scale, 0, [&](QPainter &p) {
            DashboardBackground::paintFrame(p, size);
            AuthSideSignalField::paintFrame(p, size, t);
        });
        return r.image;
    };
    saveShot(QStringLiteral("wide-t0"), onBackdrop(wide, t0, 1));
    saveShot(QStringLiteral("wide-t1"), onBackdrop(wide, t1, 1));
    saveShot(QStringLiteral("wide-t0-2x"), onBackdrop(wide, t0, 2));
    saveShot(QStringLiteral("low-t0-4x"), onBackdrop(low, t0, 4));
    const MarkRender alone(wide, 1, 0, [&](QPainter &p) {
        p.fillRect(QRectF(QPointF(0, 0), wide), Qt::black);
        // Brightened so that the faint strokes can be seen at all.
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        for (int k = 0; k < 6; ++k)
            AuthSideSignalField::paintFrame(p, wide, t0);
    });
    saveShot(QStringLiteral("field-brightened"), alone.image);
}

QTEST_MAIN(BackdropTest)
#include "BackdropTest.moc"
