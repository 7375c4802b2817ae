// The status mark's lids from their kept picture: they look as the outline filled in place would,
// at any openness, pixel ratio and sub-pixel place, and the picture is drawn anew only when what
// it shows changes.

#include "theme/MarkLidsPicture.h"
#include "theme/Theme.h"
#include "theme/ZorvStatusView.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cstdlib>

namespace {

const QSizeF frame = ZorvStatusView::frameSize(40);

QImage canvas(qreal ratio)
{
    QImage image(QSize(64, 48) * int(std::ceil(ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The lids drawn at @p at, from @p picture or (without one) as the outline itself.
QImage lidsAt(qreal ratio, QPointF at, double openness, MarkLidsPicture *picture, const QTransform &turn = {})
{
    QImage image = canvas(ratio);
    QPainter painter(&image);
    painter.translate(at);
    painter.setTransform(turn, true);
    if (picture)
        picture->draw(painter, frame, Theme::text(), openness);
    else
        MarkLidsPicture::drawOutline(painter, frame, Theme::text(), openness);
    return image;
}

// The largest difference of any channel between two images of one size.
int largestDifference(const QImage &expected, const QImage &actual)
{
    int largest = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb a = expected.pixel(x, y);
            const QRgb b = actual.pixel(x, y);
            largest = std::max({largest, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    }
    return largest;
}

int inkedPixels(const QImage &image)
{
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return inked;
}

} // namespace

class MarkLidsPictureTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pictureLooksAsTheOutline_data();
    void pictureLooksAsTheOutline();
    void pictureIsDrawnAnewOnlyWhenTheLidsChange();
    void turnedPainterGetsTheOutline();
};

void MarkLidsPictureTest::pictureLooksAsTheOutline_data()
{
    QTest::addColumn<double>("openness");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QPointF>("at");

    QTest::newRow("open, whole pixels") << 1.0 << qreal(1) << QPointF(6, 7);
    QTest::newRow("open, between pixels") << 1.0 << qreal(1) << QPointF(6.3, 7.55);
    QTest::newRow("half shut, 1.5 ratio") << 0.5 << qreal(1.5) << QPointF(5.2, 4.9);
    QTest::newRow("mid-blink, bevelled corners, 2x") << 0.08 << qreal(2) << QPointF(3.125, 9.75);
    QTest::newRow("standby, 1.25 ratio") << 0.35 << qreal(1.25) << QPointF(8.6, 2.1);
}

void MarkLidsPictureTest::pictureLooksAsTheOutline()
{
    QFETCH(double, openness);
    QFETCH(qreal, ratio);
    QFETCH(QPointF, at);
    MarkLidsPicture picture;
    const QImage expected = lidsAt(ratio, at, openness, nullptr);
    const QImage actual = lidsAt(ratio, at, openness, &picture);
    QVERIFY(inkedPixels(expected) > 50);
    // Only the rounding of a copy composed onto the canvas may differ.
    QVERIFY2(
        largestDifference(expected, actual) <= 2, qPrintable(QString::number(largestDifference(expected, actual))));
    QCOMPARE(picture.pictureCount(), 1);
}

void MarkLidsPictureTest::pictureIsDrawnAnewOnlyWhenTheLidsChange()
{
    MarkLidsPicture picture;
    const QPointF at(6.25, 7.5);
    lidsAt(1, at, 1.0, &picture);
    lidsAt(1, at, 1.0, &picture);
    QCOMPARE(picture.pictureCount(), 1);

    // A whole pixel further the same picture serves, copied to the new place.
    const QPointF moved = at + QPointF(3, 2);
    QCOMPARE(largestDifference(lidsAt(1, moved, 1.0, nullptr), lidsAt(1, moved, 1.0, &picture)) <= 2, true);
    QCOMPARE(picture.pictureCount(), 1);

    // Another openness, a place between pixels or a new scale each need a picture of their own.
    lidsAt(1, at, 0.9, &picture);
    QCOMPARE(picture.pictureCount(), 2);
    lidsAt(1, at + QPointF(0.25, 0), 0.9, &picture);
    QCOMPARE(picture.pictureCount(), 3);
    lidsAt(2, at + QPointF(0.25, 0), 0.9, &picture);
    QCOMPARE(picture.pictureCount(), 4);
}

void MarkLidsPictureTest::turnedPainterGetsTheOutline()
{
    MarkLidsPicture picture;
    QTransform turn;
    turn.rotate(20);
    const QImage expected = lidsAt(1, QPointF(12, 4), 1.0, nullptr, turn);
    QCOMPARE(largestDifference(expected, lidsAt(1, QPointF(12, 4), 1.0, &picture, turn)), 0);
    QCOMPARE(picture.pictureCount(), 0);
}

QTEST_MAIN(MarkLidsPictureTest)
#include "MarkLidsPictureTest.moc"
