/*
 * Checks a scheduler whose time moves only when a test moves it, and the one that runs work on
 * Qt's event loop. The manual scheduler is built on a ManualClock: advance() moves that clock and
 * runs what falls due on the way, so results can be compared right after the call. The Qt tests
 * wait in real time with QTRY macros, which keep the event loop turning until the work has run.
 */
#include "ManualMainScheduler.h"
#include "ManualClock.h"
#include "platform/core/QtMainScheduler.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimeZone>

using namespace std::chrono_literals;

class ManualMainSchedulerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsDueWorkOnlyWhenTimeMoves();
    void workScheduledByWorkRunsWithinTheSameAdvance();
    void cancelledWorkNeverRuns();
    void manualClockAdvancesAndIsSettable();
    void qtSchedulerRunsOnTheGuiThreadAfterTheDelay();
    void qtSchedulerHonoursCancellation();
};

void ManualMainSchedulerTest::runsDueWorkOnlyWhenTimeMoves()
{
    ManualClock clock;
    ManualMainScheduler scheduler(clock);
    QStringList ran;
    scheduler.asyncAfter(1500ms, [&] { ran << QStringLiteral("1.5 s"); });
    scheduler.asyncAfter(650ms, [&] { ran << QStringLiteral("0.65 s"); });
    scheduler.async([&] { ran << QStringLiteral("now"); });

    // Work without a delay waits too: async() only queues it, and runPending() runs it without
    // moving time.
    QVERIFY(ran.isEmpty());
    scheduler.runPending();
    QCOMPARE(ran, QStringList {QStringLiteral("now")});
    // 649 ms is one short of 650, so the single millisecond that follows tests the exact boundary.
    // Likewise 650 + 849 = 1499 ms runs nothing more, and 1500 ms runs the last item, although it
    // was scheduled first.
    scheduler.advance(649ms);
    QCOMPARE(ran.size(), 1);
    scheduler.advance(1ms);
    QCOMPARE(ran.last(), QStringLiteral("0.65 s"));
    scheduler.advance(849ms);
    QCOMPARE(ran.size(), 2);
    scheduler.advance(1ms);
    QCOMPARE(ran, (QStringList {QStringLiteral("now"), QStringLiteral("0.65 s"), QStringLiteral("1.5 s")}));
    QCOMPARE(scheduler.pendingCount(), 0);
}

void ManualMainSchedulerTest::workScheduledByWorkRunsWithinTheSameAdvance()
{
    ManualClock clock;
    ManualMainScheduler scheduler(clock);
    const QDateTime start = clock.now();
    QList<qint64> ticks; // milliseconds after start at which a repeating 5 s timer fired
    std::function<void()> tick = [&] {
        // The clock has to stand at the due time while the work runs. If it jumped to the end
        // first, the first tick would read 17000 instead of 5000.
        ticks << start.msecsTo(clock.now());
        scheduler.asyncAfter(5s, tick);
    };
    scheduler.asyncAfter(5s, tick);
    scheduler.advance(17s);
    // The tick at 15 s schedules the next for 20 s, beyond the 17 s covered, so the loop ends and
    // the clock moves on by the last 2 s.
    QCOMPARE(ticks, (QList<qint64> {5000, 10000, 15000}));
    QCOMPARE(start.msecsTo(clock.now()), 17000);
}

void ManualMainSchedulerTest::cancelledWorkNeverRuns()
{
    ManualClock clock;
    ManualMainScheduler scheduler(clock);
    bool ran = false;
    WorkItem item = scheduler.asyncAfter(1s, [&] { ran = true; });
    QCOMPARE(scheduler.pendingCount(), 1);
    item.cancel();
    QCOMPARE(scheduler.pendingCount(), 0);
    scheduler.advance(2s);
    QVERIFY(!ran);
}

void ManualMainSchedulerTest::manualClockAdvancesAndIsSettable()
{
    ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()));
    clock.advance(1500ms);
    QCOMPARE(clock.now(), QDateTime(QDate(2026, 3, 1), QTime(12, 0, 1, 500), QTimeZone::utc()));
    clock.set(QDateTime(QDate(2027, 1, 1), QTime(0, 0), QTimeZone::utc()));
    QCOMPARE(clock.now().date(), QDate(2027, 1, 1));
}

void ManualMainSchedulerTest::qtSchedulerRunsOnTheGuiThreadAfterTheDelay()
{
    QThread *gui = QThread::currentThread();
    QThread *ranOn = nullptr;
    qint64 elapsed = -1;
    QElapsedTimer timer;
    timer.start();
    // Asked from another thread, as the realtime clients and capturers do.
    std::thread([&] {
        QtMainScheduler::shared().asyncAfter(100ms, [&] {
            ranOn = QThread::currentThread();
            elapsed = timer.elapsed();
        });
    }).join();
    // join() returns once the work is scheduled, not once it has run. This macro turns the event
    // loop on the same thread that the work runs on, so ranOn and elapsed need no lock.
    QTRY_VERIFY_WITH_TIMEOUT(ranOn != nullptr, 5000);
    QCOMPARE(ranOn, gui);
    // The margin of 5 ms allows for a timer that fires slightly early.
    QVERIFY(elapsed >= 95);
}

void ManualMainSchedulerTest::qtSchedulerHonoursCancellation()
{
    bool ran = false;
    bool later = false;
    WorkItem item = QtMainScheduler::shared().asyncAfter(30ms, [&] { ran = true; });
    // A marker: once it has run at 80 ms, the 30 ms of the cancelled item are past, so ran would
    // be true had the item survived.
    QtMainScheduler::shared().asyncAfter(80ms, [&] { later = true; });
    item.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(later, 5000);
    QVERIFY(!ran);
}

QTEST_GUILESS_MAIN(ManualMainSchedulerTest)
#include "ManualMainSchedulerTest.moc"
