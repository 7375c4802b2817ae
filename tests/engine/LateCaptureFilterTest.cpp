#include "engine/LateCaptureFilter.h"

#include <QTest>
#include <QTimeZone>

// Chunks of 100 ms, as the capture delivers them.
namespace {
constexpr double chunkSeconds = 0.1;

struct Step {
    // Time since the chunk before, in ms, and how many chunks arrive that way in a row.
    qint64 gapMs;
    int count;
};
} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class LateCaptureFilterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dropsOnlyTheOldPartOfABacklog_data();
    void dropsOnlyTheOldPartOfABacklog();
};

void LateCaptureFilterTest::dropsOnlyTheOldPartOfABacklog_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<int>("dropped");
    QTest::addColumn<QList<double>>("pauses");

    QTest::newRow("live pace") << QList<Step> {{100, 50}} << 0 << QList<double> {};
    // Stopped for 30 s: the server kept 30 s of sound, which comes back to back; the last 3 s of
    // it go out, with the chunk that came first.
    QTest::newRow("stopped for 30 s") << QList<Step> {{100, 10}, {30'000, 1}, {0, 300}, {100, 10}} << 270
                                      << QList<double> {30.0};
    QTest::newRow("a pause without a backlog")
        << QList<Step> {{100, 10}, {30'000, 1}, {100, 50}} << 0 << QList<double> {};
    QTest::newRow("a hiccup of 3 s at most") << QList<Step> {{100, 10}, {3'000, 1}, {0, 30}} << 0 << QList<double> {};
    QTest::newRow("bursts at the live pace")
        << QList<Step> {{100, 5}, {300, 1}, {0, 2}, {300, 1}, {0, 2}} << 0 << QList<double> {};
    QTest::newRow("two stops, one line each") << QList<Step> {{100, 5}, {10'000, 1}, {0, 100}, {100, 5}, {20'000, 1},
        {0, 200}, {100, 5}} << 70 + 170 << QList<double> {10.0, 20.0};
    QTest::newRow("back at the live pace before the backlog ran out")
        << QList<Step> {{100, 5}, {30'000, 1}, {0, 100}, {100, 5}, {0, 100}} << 100 << QList<double> {30.0};
}

void LateCaptureFilterTest::dropsOnlyTheOldPartOfABacklog()
{
    QFETCH(QList<Step>, steps);
    QFETCH(int, dropped);
    QFETCH(QList<double>, pauses);

    LateCaptureFilter filter;
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc());
    int droppedCount = 0;
    QList<double> seenPauses;
    for (const Step &step : std::as_const(steps)) {
        for (int i = 0; i < step.count; ++i) {
            now = now.addMSecs(step.gapMs);
            const LateCaptureFilter::Verdict verdict = filter.take(chunkSeconds, now);
            if (!verdict.keep)
                ++droppedCount;
            if (verdict.pauseSeconds)
                seenPauses.append(*verdict.pauseSeconds);
            QVERIFY(!verdict.pauseSeconds || !verdict.keep);
        }
    }
    QCOMPARE(droppedCount, dropped);
    QCOMPARE(seenPauses, pauses);
}

QTEST_GUILESS_MAIN(LateCaptureFilterTest)
#include "LateCaptureFilterTest.moc"
