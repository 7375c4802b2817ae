// The waveform's bar pictures: a waveform drawn from them looks like the one whose outlines are
// filled, at any size, pixel ratio and offset of the painter, and the pictures are reused and
// bounded.

#include "shell/overlay/WaveformBarSprites.h"
#include "shell/overlay/WaveformView.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <cstdlib>
#include <vector>

namespace {

// A loud, jittery history like a voice's: every bar of another height.
std::vector<float> voiceHistory(quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<float> history(WaveformView::historyLength);
    for (float &value : history)
        value = float(random.generateDouble());
    history[3] = 0.0F;
    history[4] = 0.01F;
    history[5] = 1.0F;
    return history;
}

QImage canvas(QSizeF size, qreal ratio)
{
    QImage image((size * ratio).toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

QImage drawn(QSizeF size, qreal ratio, QPointF offset, const std::vector<float> &history, WaveformBarSprites *sprites)
{
    QImage image = canvas(size, ratio);
    QPainter painter(&image);
    painter.translate(offset);
    WaveformView::draw(painter, size, history, sprites);
    return image;
}

// What one bar covers, in alpha levels, and where the middle of its coverage lies, in pixels.
struct Coverage {
    double total = 0;
    double x = 0;
    double y = 0;
};

// The coverage of the columns [@p from, @p to) of @p image.
Coverage coverageOf(const QImage &image, int from, int to)
{
    Coverage coverage;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = std::max(from, 0); x < std::min(to, image.width()); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            coverage.total += alpha;
            coverage.x += double(alpha) * x;
            coverage.y += double(alpha) * y;
        }
    }
    if (coverage.total > 0) {
        coverage.x /= coverage.total;
        coverage.y /= coverage.total;
    }
    return coverage;
}

int largestDifference(const QImage &expected, const QImage &actual)
{
    int largest = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x)
            largest = std::max(largest, std::abs(qAlpha(expected.pixel(x, y)) - qAlpha(actual.pixel(x, y))));
    }
    return largest;
}

} // namespace

class WaveformBarSpritesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void looksLikeTheOutlines_data();
    void looksLikeTheOutlines();
    void reusesItsPictures();
    void staysWithinItsCapacity();
};

void WaveformBarSpritesTest::looksLikeTheOutlines_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QPointF>("offset");
    QTest::newRow("the island's width") << QSizeF(331, 28) << qreal(1) << QPointF(0, 0);
    QTest::newRow("a width of no whole slots") << QSizeF(297.3, 28) << qreal(1) << QPointF(0, 0);
    QTest::newRow("narrow bars of their least width") << QSizeF(120, 28) << qreal(1) << QPointF(0, 0);
    QTest::newRow("a painter moved by a fraction") << QSizeF(331, 28) << qreal(1) << QPointF(0.4, 0.3);
    QTest::newRow("twice the pixels") << QSizeF(331, 28) << qreal(2) << QPointF(0, 0);
    QTest::newRow("one and a half times the pixels") << QSizeF(331, 28) << qreal(1.5) << QPointF(0.25, 0);
}

// The same bars: each in its place to an eighth of a pixel, as large to within 4 %, no pixel more
// than a quarter apart. (The pictures hold places and sizes to an eighth of a pixel.)
void WaveformBarSpritesTest::looksLikeTheOutlines()
{
    QFETCH(QSizeF, size);
    QFETCH(qreal, ratio);
    QFETCH(QPointF, offset);
    for (quint32 seed = 1; seed <= 3; ++seed) {
        const std::vector<float> history = voiceHistory(seed);
        WaveformBarSprites sprites;
        const QImage outlines = drawn(size, ratio, offset, history, nullptr);
        const QImage copied = drawn(size, ratio, offset, history, &sprites);
        const int largest = largestDifference(outlines, copied);
        QVERIFY2(largest <= 64, qPrintable(QString::number(largest)));
        // Bar by bar, in the columns of device pixels its outline reaches.
        for (int bar = 0; bar < WaveformView::historyLength; ++bar) {
            const QRectF outline = WaveformView::barRect(bar, size, history[std::size_t(bar)]);
            const auto from = int(std::floor((offset.x() + outline.left()) * ratio));
            const auto to = int(std::ceil((offset.x() + outline.right()) * ratio));
            const Coverage expected = coverageOf(outlines, from, to);
            const Coverage actual = coverageOf(copied, from, to);
            const QString where = QStringLiteral("bar %1: coverage %2 against %3, middle %4,%5 against %6,%7")
                                      .arg(bar)
                                      .arg(actual.total)
                                      .arg(expected.total)
                                      .arg(actual.x)
                                      .arg(actual.y)
                                      .arg(expected.x)
                                      .arg(expected.y);
            QVERIFY2(expected.total > 0, qPrintable(where));
            QVERIFY2(std::abs(actual.total - expected.total) <= 0.04 * expected.total, qPrintable(where));
            QVERIFY2(
                std::abs(actual.x - expected.x) <= 0.12 && std::abs(actual.y - expected.y) <= 0.12, qPrintable(where));
        }
    }
}

// A picture serves every bar that looks the same: a history drawn again makes none, and a silent
// waveform of 38 equal bars needs the few sub-pixel places its slots fall on.
void WaveformBarSpritesTest::reusesItsPictures()
{
    WaveformBarSprites sprites;
    const std::vector<float> history = voiceHistory(7);
    drawn(QSizeF(331, 28), 1, {}, history, &sprites);
    const qsizetype afterFirst = sprites.size();
    QVERIFY(afterFirst > 0);
    drawn(QSizeF(331, 28), 1, {}, history, &sprites);
    QCOMPARE(sprites.size(), afterFirst);

    WaveformBarSprites silent;
    drawn(QSizeF(304, 28), 1, {}, std::vector<float>(WaveformView::historyLength, 0.0F), &silent);
    QCOMPARE(silent.size(), 1);
}

// Bars of ever new heights fill the set up to its capacity, then it starts anew and goes on
// drawing them right.
void WaveformBarSpritesTest::staysWithinItsCapacity()
{
    WaveformBarSprites sprites;
    QImage image(8, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (int i = 0; i < int(WaveformBarSprites::capacity) + 100; ++i) {
        sprites.draw(painter, QRectF(2, 1, 4, 2 + i / 8.0), 1.0);
        QVERIFY(sprites.size() <= WaveformBarSprites::capacity);
    }
    QVERIFY(sprites.size() < WaveformBarSprites::capacity);
    painter.end();
    // The last bar, 2 + 4195 / 8 high from y = 1, is there whole: opaque inside, clear below.
    QCOMPARE(qAlpha(image.pixel(4, 300)), 255);
    QCOMPARE(qAlpha(image.pixel(4, 540)), 0);
}

QTEST_MAIN(WaveformBarSpritesTest)
#include "WaveformBarSpritesTest.moc"
