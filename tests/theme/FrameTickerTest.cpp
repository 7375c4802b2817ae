// The island's shared frame clock: one ticker per period while anyone holds it, ticks on a grid
// of exact periods that never come early, and marks of one window ticking in the same turn.

#include "theme/FrameTicker.h"
#include "theme/MarkAnimationDriver.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class FrameTickerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void delayRoundsUpToTheNextMillisecond_data();
    void delayRoundsUpToTheNextMillisecond();
    void onePeriodSharesOneTickerWhileHeld();
    void keepsItsRateOnAverage();
    void marksOfOneRateTickTogetherOnlyWhileShown();
};

void FrameTickerTest::delayRoundsUpToTheNextMillisecond_data()
{
    QTest::addColumn<qint64>("nextTickNs");
    QTest::addColumn<qint64>("nowNs");
    QTest::addColumn<qint64>("expectedMs");
    QTest::newRow("first tick of 1/30 s") << qint64(33'333'333) << qint64(0) << qint64(34);
    QTest::newRow("second tick, woken 1 ms late") << qint64(66'666'666) << qint64(34'333'333) << qint64(33);
    QTest::newRow("a whole number") << qint64(40'000'000) << qint64(0) << qint64(40);
    QTest::newRow("due now") << qint64(10'000'000) << qint64(10'000'000) << qint64(0);
    QTest::newRow("overdue") << qint64(10'000'000) << qint64(12'000'000) << qint64(0);
}

void FrameTickerTest::delayRoundsUpToTheNextMillisecond()
{
    QFETCH(qint64, nextTickNs);
    QFETCH(qint64, nowNs);
    QFETCH(qint64, expectedMs);
    QCOMPARE(FrameTicker::delayUntil(std::chrono::nanoseconds(nextTickNs), std::chrono::nanoseconds(nowNs)).count(),
        expectedMs);
}

void FrameTickerTest::onePeriodSharesOneTickerWhileHeld()
{
    std::shared_ptr<FrameTicker> first = FrameTicker::forPeriod(MarkAnimationDriver::thirtiethOfASecond);
    std::shared_ptr<FrameTicker> same = FrameTicker::forPeriod(MarkAnimationDriver::thirtiethOfASecond);
    const std::shared_ptr<FrameTicker> other = FrameTicker::forPeriod(42ms);
    QCOMPARE(first.get(), same.get());
    QVERIFY(first.get() != other.get());

    // Let go by everyone, it stops at once and goes with the event loop: no timer is left behind.
    const QPointer<FrameTicker> watched = first.get();
    QSignalSpy ticks(watched.data(), &FrameTicker::tick);
    first.reset();
    QVERIFY(watched);
    same.reset();
    QTRY_VERIFY(!watched);
    QCOMPARE(ticks.size(), 0);
}

void FrameTickerTest::keepsItsRateOnAverage()
{
    QElapsedTimer clock;
    clock.start();
    const std::shared_ptr<FrameTicker> ticker = FrameTicker::forPeriod(MarkAnimationDriver::thirtiethOfASecond);
    QSignalSpy ticks(ticker.get(), &FrameTicker::tick);
    QTest::qWait(1000);
    const qint64 elapsed = clock.nsecsElapsed();
    // Never early: no more ticks than whole periods have passed; and not starved either.
    QVERIFY2(ticks.size() <= elapsed / MarkAnimationDriver::thirtiethOfASecond.count(),
        qPrintable(QString::number(ticks.size())));
    QVERIFY2(ticks.size() >= 20, qPrintable(QString::number(ticks.size())));
}

void FrameTickerTest::marksOfOneRateTickTogetherOnlyWhileShown()
{
    QQuickWindow window;
    window.resize(200, 100);
    auto *mark = new QQuickItem(window.contentItem());
    auto *waveform = new QQuickItem(window.contentItem());
    auto *markDriver = new MarkAnimationDriver(mark, MarkAnimationDriver::thirtiethOfASecond);
    auto *waveformDriver = new MarkAnimationDriver(waveform, MarkAnimationDriver::thirtiethOfASecond);
    QVERIFY(!markDriver->isRunning());

    // Each tick reaches both drivers at once, one right after the other: one frame for both. (Timers
    // of their own, 33 and 34 ms, would drift a millisecond apart with every tick.) The test holds
    // the shared ticker too and numbers its ticks, so the pairing is checked without a stopwatch.
    const std::shared_ptr<FrameTicker> shared = FrameTicker::forPeriod(MarkAnimationDriver::thirtiethOfASecond);
    int tickNumber = 0;
    connect(shared.get(), &FrameTicker::tick, this, [&] { ++tickNumber; });
    QList<std::pair<int, int>> order;
    connect(markDriver, &MarkAnimationDriver::frameDue, this, [&] { order.append({1, tickNumber}); });
    connect(waveformDriver, &MarkAnimationDriver::frameDue, this, [&] { order.append({2, tickNumber}); });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(markDriver->isRunning() && waveformDriver->isRunning());
    QTRY_VERIFY(order.size() >= 24);
    for (int i = 0; i + 1 < order.size(); i += 2) {
        QCOMPARE(order[i].first + order[i + 1].first, 3);
        QCOMPARE(order[i + 1].second, order[i].second);
        QVERIFY(order[i].second > 0);
    }

    window.hide();
    QTRY_VERIFY(!markDriver->isRunning() && !waveformDriver->isRunning());
    order.clear();
    QTest::qWait(150);
    QVERIFY(order.isEmpty());
}

QTEST_MAIN(FrameTickerTest)
#include "FrameTickerTest.moc"
