/*
 * Checks that a SerialQueue runs one piece of work at a time and in order, whichever threads
 * submit it. async() leaves work to the queue's thread, dispatch() runs it on the caller's when
 * the queue is idle, sync() blocks until it is done and asyncAfter() holds it until it is due.
 * Several tests put the queue in an inner block, because its destructor finishes ready work and
 * cancels delayed work, and read the results afterwards. The work captures locals by reference, so
 * these must still exist when it runs.
 */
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
    void runsInSubmissionOrderFromManyThreads_data();
    void runsInSubmissionOrderFromManyThreads();
    void dispatchRunsAtOnceOnlyWhenTheQueueIsIdle();
    void workWaitsForDispatchedWorkThatRuns();
    void runsOnItsOwnNamedThread();
    void delayedWorkRunsByDueTimeAndCanBeCancelled();
    void destructionDrainsReadyWorkAndCancelsDelayedWork();
    void workSubmittedDuringShutdownIsDropped();
    void syncWaitsForTheWork();
};

void SerialQueueTest::runsInSubmissionOrderFromManyThreads_data()
{
    QTest::addColumn<bool>("dispatching");
    QTest::newRow("async") << false;
    // Half the producers dispatch: their work runs on their own threads whenever the queue is idle.
    QTest::newRow("async and dispatch") << true;
}

void SerialQueueTest::runsInSubmissionOrderFromManyThreads()
{
    QFETCH(bool, dispatching);
    // No lock guards this vector: the queue's promise of one piece of work at a time does, even
    // when dispatch runs work on a producer's thread.
    std::vector<std::pair<int, int>> seen;
    std::atomic<int> inside = 0;
    std::atomic<bool> overlapped = false;
    {
        SerialQueue queue("quenlith.test");
        std::vector<std::thread> producers;
        for (int producer = 0; producer < 4; ++producer) {
            producers.emplace_back([&, producer] {
                for (int i = 0; i < 500; ++i) {
                    auto work = [&, producer, i] {
                        // Any value but 1 after the increment means that two pieces of work
                        // overlap. The result goes into a flag because QVERIFY would only return
                        // from this lambda.
                        if (++inside != 1)
                            overlapped = true;
                        seen.emplace_back(producer, i);
                        --inside;
                    };
                    if (dispatching && producer % 2 == 1)
                        queue.dispatch(work);
                    else
                        queue.async(work);
                }
            });
        }
        // The producers call into the queue, so they are joined while it exists. The end of the
        // block then drains the rest, which completes the 4 * 500 = 2000 entries.
        for (auto &thread : producers)
            thread.join();
    }
    QVERIFY(!overlapped);
    QCOMPARE(seen.size(), size_t(2000));
    // Each producer's work keeps its own order: the queue never reorders submissions.
    std::vector<int> next(4, 0);
    // The order between producers is open; each one's own count is followed. (0,0), (1,0), (0,1)
    // passes, while (0,1) before (0,0) fails because next[0] is still 0.
    for (const auto &[producer, i] : seen) {
        QCOMPARE(i, next[producer]);
        ++next[producer];
    }
}

void SerialQueueTest::dispatchRunsAtOnceOnlyWhenTheQueueIsIdle()
{
    SerialQueue queue("quenlith.test");
    const auto caller = std::this_thread::get_id();

    // Idle: on the caller's thread, before dispatch returns, as the queue's own work.
    std::thread::id ranOn;
    bool current = false;
    queue.dispatch([&] {
        ranOn = std::this_thread::get_id();
        current = queue.isCurrent();
    });
    QCOMPARE(ranOn, caller);
    QVERIFY(current);
    // isCurrent() follows the running work, not just the thread: on this same thread it was true
    // inside the dispatched work and is false once dispatch has returned.
    QVERIFY(!queue.isCurrent());

    // Busy: behind the work that runs, on the queue's thread.
    std::atomic<bool> release = false;
    std::vector<int> order;
    // Keeps the queue busy so that the dispatch below cannot find it idle. No check stands between
    // here and the release, since an early return would leave this loop unreleased.
    queue.async([&] {
        while (!release)
            std::this_thread::sleep_for(1ms);
        order.push_back(1);
    });
    queue.dispatch([&] {
        ranOn = std::this_thread::get_id();
        order.push_back(2);
    });
    queue.async([&] { order.push_back(3); });
    release = true;
    // An empty sync() serves as a barrier: when it returns, the three items before it have run and
    // their results can be read without a lock.
    queue.sync([] {});
    QVERIFY(ranOn != caller);
    QCOMPARE(order, (std::vector<int> {1, 2, 3}));
}

namespace {

// Work dispatched from a thread of its own to an idle queue, which runs it there until released;
// and work submitted behind it, which notes whether it ran before the dispatched work was done.
struct DispatchedWork {
    std::atomic<bool> started = false;
    std::atomic<bool> release = false;
    std::atomic<bool> done = false;
    std::atomic<bool> laterRan = false;
    std::atomic<bool> laterRanEarly = false;
    std::thread caller;

    void dispatchTo(SerialQueue &queue)
    {
        // dispatch() blocks its caller until release is set, so it needs a thread of its own. The
        // queue is held by reference and must outlive that call.
        caller = std::thread([this, &queue] {
            queue.dispatch([this] {
                started = true;
                while (!release)
                    std::this_thread::sleep_for(1ms);
                done = true;
            });
        });
    }
    void queueLaterWork(SerialQueue &queue)
    {
        queue.async([this] {
            // Stored before laterRan, so that whoever sees laterRan set also sees the final value
            // of this flag.
            laterRanEarly = !done;
            laterRan = true;
        });
    }
    ~DispatchedWork()
    {
        // Releasing comes before joining, or a test left early by a failed check would wait here
        // forever.
        release = true;
        if (caller.joinable())
            caller.join();
    }
};

} // namespace

void SerialQueueTest::workWaitsForDispatchedWorkThatRuns()
{
    // Ready and due work submitted meanwhile waits for it, and then runs without another nudge.
    {
        SerialQueue queue("quenlith.test");
        // Released on the way out, before the queue waits for it.
        DispatchedWork work;
        std::atomic<bool> delayedRan = false;
        work.dispatchTo(queue);
        // Without this wait the later work could reach the queue first and run ahead of the
        // dispatched work.
        QTRY_VERIFY(work.started.load());
        work.queueLaterWork(queue);
        queue.asyncAfter(1ms, [&] { delayedRan = true; });
        // Long enough for the 1 ms item to fall due while the queue is still held.
        std::this_thread::sleep_for(30ms);
        QVERIFY(!work.laterRan);
        work.release = true;
        QTRY_VERIFY(delayedRan.load());
        QVERIFY(work.laterRan);
        QVERIFY(!work.laterRanEarly);
        work.caller.join();
    }

    // The destructor waits for dispatched work that still runs and drains what is behind it.
    DispatchedWork work;
    // Declared after work, so on an early return it is joined first and its thread never writes to
    // a destroyed release flag.
    std::jthread releaser;
    {
        SerialQueue queue("quenlith.test");
        work.dispatchTo(queue);
        // Released from elsewhere while the destructor waits, whatever happens here.
        releaser = std::jthread([&] {
            std::this_thread::sleep_for(100ms);
            work.release = true;
        });
        QTRY_VERIFY(work.started.load());
        work.queueLaterWork(queue);
    }
    QVERIFY(work.done);
    QVERIFY(work.laterRan);
    QVERIFY(!work.laterRanEarly);
    releaser.join();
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
    // Linux keeps 15 characters of a thread name plus the terminating null, so the 21 characters
    // given above are cut after the hyphen.
    QCOMPARE(QByteArray(name), QByteArray("quenlith.audio-"));
}

void SerialQueueTest::delayedWorkRunsByDueTimeAndCanBeCancelled()
{
    std::mutex mutex;
    std::vector<QString> order;
    // Returns the work instead of running it, which is why the late item below calls the result
    // itself. The tag is copied; mutex and order are shared by reference.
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
        // The wait has to be inside the block, as the destructor would cancel items not yet due.
        // Three records are expected, not four, because one item was cancelled.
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
        // Keeps the queue busy, so that the items behind it are still waiting when the destructor
        // begins.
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
        // reset() sets the unique_ptr to null before it deletes the queue, so the running work
        // needs a plain pointer taken beforehand.
        SerialQueue *raw = queue.get();
        raw->async([&, raw] {
            std::this_thread::sleep_for(50ms); // the destructor has begun by now
            raw->async([&] { lateRan = true; });
            late = raw->asyncAfter(0ms, [&] { lateRan = true; });
        });
        // Gives the queue's thread time to start the work; work still waiting would meet the
        // destructor differently.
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
    // The result shows the order: 1 doubled is 2, whereas doubling first would leave 0 and then 1.
    queue.sync([&] { value *= 2; });
    QCOMPARE(value, 2);
}

QTEST_GUILESS_MAIN(SerialQueueTest)
#include "SerialQueueTest.moc"
