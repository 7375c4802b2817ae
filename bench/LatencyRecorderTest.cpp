#include "LatencyRecorder.h"

#include <QTest>

#include <vector>

namespace {

using Nanos = LatencyRecorder::Nanos;

constexpr Nanos millisecond = 1'000'000;
// Translated chunks arrive every 100 ms and each one's end sounds 150 ms after it arrived.
constexpr Nanos chunkSpacing = 100 * millisecond;
constexpr Nanos playbackDelay = 150 * millisecond;

struct HeardEnd {
    Nanos at;
    int code;
};

// The end of chunk @p chunk as heard when nothing cut it.
HeardEnd cleanEnd(int chunk)
{
    return {chunk * chunkSpacing + playbackDelay, chunk % LatencyRecorder::codeCount};
}

std::vector<HeardEnd> cleanEnds(int first, int last)
{
    std::vector<HeardEnd> ends;
    for (int chunk = first; chunk <= last; ++chunk)
        ends.push_back(cleanEnd(chunk));
    return ends;
}

std::vector<HeardEnd> operator+(std::vector<HeardEnd> ends, const std::vector<HeardEnd> &more)
{
    ends.insert(ends.end(), more.begin(), more.end());
    return ends;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<HeardEnd>)

class LatencyRecorderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pairsHeardEndsWithArrivals_data();
    void pairsHeardEndsWithArrivals();
};

void LatencyRecorderTest::pairsHeardEndsWithArrivals_data()
{
    QTest::addColumn<std::vector<HeardEnd>>("ends");
    QTest::addColumn<int>("paired");
    QTest::addColumn<int>("broken");
    QTest::addColumn<int>("missed");
    QTest::addColumn<QString>("problem");
    // When the session was told to stop, in ms; -1: it was not, before the report.
    QTest::addColumn<qint64>("stoppingAtMs");

    QTest::newRow("every end heard") << cleanEnds(0, 5) << 6 << 0 << 0 << QString() << qint64(-1);
    QTest::newRow("an end not heard") << cleanEnds(0, 1) + cleanEnds(3, 5) << 5 << 0 << 1 << QString() << qint64(-1);
    QTest::newRow("an end heard without a code")
        << cleanEnds(0, 1) + std::vector<HeardEnd> {{cleanEnd(2).at, -1}} + cleanEnds(3, 5) << 5 << 1 << 1 << QString()
        << qint64(-1);
    // Chunk 2's burst (code 2) cut by a dropout: its pieces read as codes 0 and 1. The first takes
    // chunk 3's place, the second would be chunk 4's, which has not arrived yet.
    QTest::newRow("a burst cut in two pieces")
        << cleanEnds(0, 1) + std::vector<HeardEnd> {{320 * millisecond, 0}, {350 * millisecond, 1}} + cleanEnds(3, 5)
        << 5 << 2 << 1 << QString() << qint64(-1);
    QTest::newRow("an end of a chunk that never arrived")
        << cleanEnds(0, 6) << 6 << 0 << 0 << QStringLiteral("a chunk end was heard that never arrived") << qint64(-1);
    QTest::newRow("the window's last chunk never heard")
        << cleanEnds(0, 4) << 5 << 0 << 0 << QStringLiteral("translated chunk 5 of the window was never heard")
        << qint64(-1);
    // The stop cuts the stream where it is: a piece of a burst heard after it reads as any code,
    // here chunk 6's, which never came. Ends heard before the stop still have to pair.
    QTest::newRow("a piece of a burst cut by the stop")
        << cleanEnds(0, 5) + std::vector<HeardEnd> {{760 * millisecond, 0}} << 6 << 0 << 0 << QString() << qint64(700);
    QTest::newRow("an end of a chunk that never arrived, heard before the stop")
        << cleanEnds(0, 6) << 6 << 0 << 0 << QStringLiteral("a chunk end was heard that never arrived") << qint64(760);
}

// Six translated chunks arrive; the ends heard are paired with them by their codes and order, and
// every pairing's playback figure is the 150 ms the end sounded after its own chunk arrived.
void LatencyRecorderTest::pairsHeardEndsWithArrivals()
{
    QFETCH(std::vector<HeardEnd>, ends);
    QFETCH(int, paired);
    QFETCH(int, broken);
    QFETCH(int, missed);
    QFETCH(QString, problem);
    QFETCH(qint64, stoppingAtMs);

    LatencyRecorder recorder;
    for (int chunk = 0; chunk < 6; ++chunk)
        recorder.translatedChunkArrived(chunk * chunkSpacing);
    for (const HeardEnd &end : ends)
        recorder.chunkPlayed(end.at, end.at + millisecond, end.code);
    if (stoppingAtMs >= 0)
        recorder.sessionStopping(stoppingAtMs * millisecond);

    const LatencyRecorder::Report report = recorder.report(0, 6 * chunkSpacing);
    QCOMPARE(report.problem, problem);
    if (!problem.isEmpty())
        return;
    QCOMPARE(report.playback.count, paired);
    QCOMPARE(report.brokenEnds, broken);
    QCOMPARE(report.missedEnds, missed);
    QCOMPARE(report.playback.p50Ms, 150.0);
    QCOMPARE(report.playback.maxMs, 150.0);
    QCOMPARE(report.playbackSeen.maxMs, 151.0);
    QVERIFY(report.firstPlaybackMs.has_value());
    QCOMPARE(*report.firstPlaybackMs, 150.0);
}

QTEST_GUILESS_MAIN(LatencyRecorderTest)
#include "LatencyRecorderTest.moc"
