#include "platform/core/SerialQueue.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

class SerialQueueTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsInSubmissionOrderFromManyThreads();
    void runsOnItsOwnNamedThread();
    void delayedWorkRunsByDueTimeAndCanBeCancelled();
    void destructionDrainsReadyWorkAndCancelsDelayedWork();
    void workSubmittedDuringShutdownIsDropped();
    void syncWaitsForTheWork();
};

void SerialQueueTest::runsInSubmissionOrderFromManyThreads()
{
    std::vector<std::pair<int, int>> seen;
    {
        SerialQueue queue("quenlith.test");
        std::vector<std::thread> producers;
        for (int producer = 0; producer < 4; ++producer) {
            producers.emplace_back([&queue, &seen, producer] {
                for (int i = 0; i < 500; ++i)
                    queue.async([&seen, producer, i] { seen.emplace_back(producer, i); });
            });
        }
        for (auto &thread : producers)
            thread.join();
    }
    QCOMPARE(seen.size(), size_t(2000));
    // Each producer's work keeps its own order: the queue never reorders submissions.
    std::vector<int> next(4, 0);
    for (const auto &[producer, i] : seen) {
        QCOMPARE(i, next[producer]);
        ++next[producer];
    }
}

void SerialQueueTest::runsOnItsOwnNamedThread()
{
    SerialQueue queue("quenlith.audio-output");
    QVERIFY(!queue.isCurrent());
    bool current = false;
    char name[32] = {};
    queue.sync([&] {
        current = queue.isCurrent();
        pthread_getname_np(pthread_self(), name, sizeof name);
    });
    QVERIFY(current);
    QCOMPARE(QByteArray(name), QByteArray("quenlith.audio-"));
}

void SerialQueueTest::delayedWorkRunsByDueTimeAndCanBeCancelled()
{
    std::mutex mutex;
    std::vector<QString> order;
    auto record = [&](QString tag) {
        return [&, tag] {
            std::lock_guard lock(mutex);
            order.push_back(tag);
        };
    };
    const auto recorded = [&] {
        std::lock_guard lock(mutex);
        return order.size();
    };
    const auto started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lateRan;
    {
        SerialQueue queue("quenlith.test");
        queue.asyncAfter(120ms, [&] {
            lateRan = std::chrono::steady_clock::now();
            record(QStringLiteral("late"))();
        });
        queue.asyncAfter(40ms, record(QStringLiteral("early")));
        WorkItem cancelled = queue.asyncAfter(60ms, record(QStringLiteral("cancelled")));
        queue.async(record(QStringLiteral("now")));
        cancelled.cancel();
        QTRY_COMPARE_WITH_TIMEOUT(recorded(), size_t(3), 5000);
    }
    QCOMPARE(order, (std::vector<QString> {QStringLiteral("now"), QStringLiteral("early"), QStringLiteral("late")}));
    QVERIFY(lateRan - started >= 120ms);
}

void SerialQueueTest::destructionDrainsReadyWorkAndCancelsDelayedWork()
{
    std::atomic<int> ran = 0;
    std::atomic<bool> delayedRan = false;
    WorkItem delayed;
    {
        SerialQueue queue("quenlith.test");
        queue.async([] { std::this_thread::sleep_for(50ms); });
        for (int i = 0; i < 100; ++i)
            queue.async([&] { ++ran; });
        delayed = queue.asyncAfter(10s, [&] { delayedRan = true; });
    }
    QCOMPARE(ran.load(), 100);
    QVERIFY(!delayedRan);
    QVERIFY(delayed.isCancelled());
}

void SerialQueueTest::workSubmittedDuringShutdownIsDropped()
{
    std::atomic<bool> lateRan = false;
    WorkItem late;
    {
        auto queue = std::make_unique<SerialQueue>("quenlith.test");
        SerialQueue *raw = queue.get();
        raw->async([&, raw] {
            std::this_thread::sleep_for(50ms); // the destructor has begun by now
            raw->async([&] { lateRan = true; });
            late = raw->asyncAfter(0ms, [&] { lateRan = true; });
        });
        std::this_thread::sleep_for(10ms);
        queue.reset();
    }
    QVERIFY(!lateRan);
    QVERIFY(late.isCancelled());
}

void SerialQueueTest::syncWaitsForTheWork()
{
    SerialQueue queue("quenlith.test");
    int value = 0;
    queue.async([&] {
        std::this_thread::sleep_for(20ms);
        value = 1;
    });
    queue.sync([&] { value *= 2; });
    QCOMPARE(value, 2);
}

QTEST_GUILESS_MAIN(SerialQueueTest)
#include "SerialQueueTest.moc"
