// The tray mark as the tray receives it: hollow with a pupil while idle, solid with a round hole
// while running, drawn at the asked size and device pixel ratio, black on a light palette.

#include "theme/ZorvIconEngine.h"
#include "app/AppDelegate.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QTest>

class ZorvIconEngineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void marks_data();
    void marks();
    void colourFollowsThePalette();
    void idleOutlineHasMitredCorners();
};

namespace {
QImage render(bool active, QSize size, qreal scale)
{
    return AppDelegate::zorvImage(active).pixmap(size, scale).toImage();
}

// A point of the 22 x 15 design (y downward) in a rendered image of the mark fitted into it.
int alphaAt(const QImage &image, QPointF design)
{
    const qreal fit = std::min(image.width() / 22.0, image.height() / 15.0);
    const QPointF origin((image.width() - 22 * fit) / 2, (image.height() - 15 * fit) / 2);
    return qAlpha(image.pixel((origin + design * fit).toPoint()));
}
} // namespace

void ZorvIconEngineTest::marks_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("scale");

    QTest::newRow("idle, 22 x 22") << false << QSize(22, 22) << 1.0;
    QTest::newRow("running, 22 x 22") << true << QSize(22, 22) << 1.0;
    QTest::newRow("idle, 22 x 22 at ratio 1.5") << false << QSize(22, 22) << 1.5;
    QTest::newRow("running, 16 x 16 at ratio 1.5") << true << QSize(16, 16) << 1.5;
    QTest::newRow("idle, 24 x 24 at ratio 2") << false << QSize(24, 24) << 2.0;
    QTest::newRow("running, 16 x 16 at ratio 2") << true << QSize(16, 16) << 2.0;
    QTest::newRow("running, 64 x 64") << true << QSize(64, 64) << 1.0;
}

void ZorvIconEngineTest::marks()
{
    QFETCH(bool, active);
    QFETCH(QSize, size);
    QFETCH(qreal, scale);

    const QImage image = render(active, size, scale);
    QCOMPARE(image.size(), size * scale);
    QCOMPARE(image.devicePixelRatio(), scale);

    // The centre is the pupil while idle and the hole while running; between pupil and outline the
    // almond is open while idle and solid while running; the corners stay empty.
    const int centre = alphaAt(image, {11, 7.5});
    const int lid = alphaAt(image, {5.5, 7.5});
    if (active) {
        QCOMPARE(centre, 0);
        QCOMPARE(lid, 255);
    } else {
        QCOMPARE(centre, 255);
        QCOMPARE(lid, 0);
    }
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
}

void ZorvIconEngineTest::colourFollowsThePalette()
{
    const QPalette original = QGuiApplication::palette();

    QPalette light;
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    QGuiApplication::setPalette(light);
    QCOMPARE(ZorvIconEngine::markColor(), QColor(Qt::black));
    QCOMPARE(QColor(render(false, {22, 22}, 1).pixel(11, 11)).rgb(), QColor(Qt::black).rgb());

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    QGuiApplication::setPalette(dark);
    QCOMPARE(ZorvIconEngine::markColor(), QColor(Qt::white));
    QCOMPARE(QColor(render(false, {22, 22}, 1).pixel(11, 11)).rgb(), QColor(Qt::white).rgb());

    QGuiApplication::setPalette(original);
}

void ZorvIconEngineTest::idleOutlineHasMitredCorners()
{
    // The almond's side corners are mitred: their points reach 0.97 out from (1.5, 7.5) and
    // (20.5, 7.5), where a bevel would stop at 0.66. The outline is closed, so there are no caps.
    const QImage image = render(false, {440, 300}, 1);
    QVERIFY(alphaAt(image, {21.3, 7.5}) > 128);
    QVERIFY(alphaAt(image, {0.7, 7.5}) > 128);
    QCOMPARE(alphaAt(image, {21.6, 7.5}), 0);
    QCOMPARE(alphaAt(image, {0.4, 7.5}), 0);
}

QTEST_MAIN(ZorvIconEngineTest)
#include "ZorvIconEngineTest.moc"
