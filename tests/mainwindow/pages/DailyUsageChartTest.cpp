// The statistics chart drawn into an image: the bar heights' rule, columns sharing the width with
// their bars on one base line above the labels, and the colours read back where the layout puts
// each bar.

#include "mainwindow/pages/DailyUsageChart.h"
#include "theme/Theme.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

class DailyUsageChartTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void barHeight_data();
    void barHeight();
    void columnsShareTheWidthOnOneBaseLine();
    void drawnBarsAndStubs();
};

void DailyUsageChartTest::barHeight_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("height");
    QTest::newRow("the busiest day") << 30.0 << 30.0 << 76.0;
    QTest::newRow("proportional") << 1800.0 << 3600.0 << 38.0;
    QTest::newRow("below the minimum") << 10.0 << 3600.0 << 8.0;
    QTest::newRow("an empty day") << 0.0 << 3600.0 << 4.0;
    QTest::newRow("nothing anywhere") << 0.0 << 0.0 << 4.0;
}

void DailyUsageChartTest::barHeight()
{
    QFETCH(double, seconds);
    QFETCH(double, maximum);
    QFETCH(double, height);
    QCOMPARE(DailyUsageChart::barHeight(seconds, maximum), height);
}

void DailyUsageChartTest::columnsShareTheWidthOnOneBaseLine()
{
    QList<double> seconds(12, 0.0);
    seconds[3] = 3600;
    seconds[4] = 10;
    const QSizeF size(600, 112);
    const QList<DailyUsageChart::Column> columns = DailyUsageChart::layout(seconds, size);
    QCOMPARE(columns.size(), 12);
    const double width = (600.0 - 8 * 11) / 12;
    const double label = DailyUsageChart::labelHeight();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const DailyUsageChart::Column &column = columns.at(i);
        QVERIFY(std::abs(column.bar.left() - double(i) * (width + 8)) < 1e-9);
        QVERIFY(std::abs(column.bar.width() - width) < 1e-9);
        QVERIFY(std::abs(column.bar.bottom() - (112 - label - 6)) < 1e-9);
        QVERIFY(std::abs(column.label.bottom() - 112) < 1e-9);
        QCOMPARE(column.used, seconds.at(i) > 0);
    }
    QVERIFY(std::abs(columns.last().bar.right() - 600) < 1e-9);
    QCOMPARE(columns.at(3).bar.height(), 76.0);
    QCOMPARE(columns.at(4).bar.height(), 8.0);
    QCOMPARE(columns.at(0).bar.height(), 4.0);
    // The tallest bar and its label fit the chart's 112.
    QVERIFY(columns.at(3).bar.top() >= 0);
}

void DailyUsageChartTest::drawnBarsAndStubs()
{
    QList<double> seconds(12, 0.0);
    seconds[11] = 30;
    const QStringList labels {"21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31", "1"};
    QImage image(600, 112, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        DailyUsageChart::paintChart(painter, image.size(), seconds, labels);
    }
    if (qEnvironmentVariableIsSet("QUENLITH_TEST_SHOTS"))
        image.save(QDir(QString::fromLocal8Bit(qgetenv("QUENLITH_TEST_SHOTS"))).filePath("chart.png"));
    const QList<DailyUsageChart::Column> columns = DailyUsageChart::layout(seconds, image.size());
    const QPoint today = columns.last().bar.center().toPoint();
    QCOMPARE(image.pixelColor(today).rgb(), Theme::accent().rgb());
    QVERIFY(image.pixelColor(today).alpha() == 255);
    // Near the top of the tallest bar, and just above it nothing.
    QCOMPARE(image.pixelColor(today.x(), int(columns.last().bar.top()) + 3).rgb(), Theme::accent().rgb());
    QCOMPARE(image.pixelColor(today.x(), int(columns.last().bar.top()) - 2).alpha(), 0);
    // A grey stub: white at 0.07, only 4 high.
    const DailyUsageChart::Column &stub = columns.first();
    const QColor grey = image.pixelColor(stub.bar.center().toPoint());
    QVERIFY2(std::abs(grey.alphaF() - 0.07) < 0.01, qPrintable(QString::number(grey.alphaF())));
    QCOMPARE(image.pixelColor(stub.bar.center().toPoint() - QPoint(0, 5)).alpha(), 0);
    // Labels are drawn in their row: some ink under today's bar, in the dim grey.
    bool ink = false;
    for (int y = int(columns.last().label.top()); y < 112 && !ink; ++y) {
        for (int x = int(columns.last().label.left()); x < int(columns.last().label.right()); ++x)
            ink = ink || image.pixelColor(x, y).alpha() > 128;
    }
    QVERIFY(ink);
    QCOMPARE(DailyUsageChart::labelColor(true), Theme::dim());
    QVERIFY(std::abs(DailyUsageChart::labelColor(false).alphaF() - 0.7) < 0.01);
}

QTEST_MAIN(DailyUsageChartTest)
#include "DailyUsageChartTest.moc"
