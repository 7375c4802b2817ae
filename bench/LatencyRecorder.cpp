/*
 * Collects timestamps under one mutex and turns them into latency percentiles. Captured chunks are
 * linked by number: chunkLeftChunker hands it out, stamp and readStamp carry it inside the audio
 * bytes, and the later marks use it to find their entry. Translated chunks carry no such number,
 * so report pairs arrivals with heard ends by order, corrected by the small cyclic code of each
 * end. Both paths then go through summarize, while trace prints the raw marks without any pairing.
 */
#include "LatencyRecorder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>

namespace {

// Marks a stamped chunk, so that a frame without a stamp is never read as one.
constexpr char stampMagic[4] = {'Q', 'L', 'A', 'T'};

double milliseconds(LatencyRecorder::Nanos from, LatencyRecorder::Nanos to)
{
    return double(to - from) / 1e6;
}

} // namespace

LatencyRecorder::Nanos LatencyRecorder::now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The number is the chunk's index in m_captured, which is only appended to, so it stays valid for
// handedToClient and frameReceived.
std::uint32_t LatencyRecorder::chunkLeftChunker(Nanos at, qsizetype bytes)
{
    std::lock_guard lock(m_mutex);
    m_captured.push_back({at, bytes, std::nullopt, std::nullopt});
    return std::uint32_t(m_captured.size() - 1);
}

void LatencyRecorder::handedToClient(std::uint32_t sequence, Nanos at)
{
    std::lock_guard lock(m_mutex);
    // The first mark wins, and a number that was never handed out is ignored.
    if (sequence < m_captured.size() && !m_captured[sequence].handedAt)
        m_captured[sequence].handedAt = at;
}

void LatencyRecorder::frameReceived(std::uint32_t sequence, Nanos at)
{
    std::lock_guard lock(m_mutex);
    if (sequence < m_captured.size() && !m_captured[sequence].receivedAt)
        m_captured[sequence].receivedAt = at;
}

void LatencyRecorder::translatedChunkArrived(Nanos at)
{
    std::lock_guard lock(m_mutex);
    m_arrivedAt.push_back(at);
}

void LatencyRecorder::chunkPlayed(Nanos playedAt, Nanos seenAt, int code)
{
    std::lock_guard lock(m_mutex);
    m_played.push_back({playedAt, seenAt, code});
}

void LatencyRecorder::sessionStopping(Nanos at)
{
    std::lock_guard lock(m_mutex);
    m_stoppingAt = at;
}

LatencyRecorder::Report LatencyRecorder::report(Nanos from, Nanos until) const
{
    std::lock_guard lock(m_mutex);
    Report report;

    std::vector<double> capture;
    std::vector<double> intake;
    std::map<qsizetype, int> sizes;
    int lost = 0;
    for (const Captured &chunk : m_captured) {
        // The window is half open and judged by when the chunk left, so a chunk leaving just
        // before its end counts even if its frame arrives later.
        if (chunk.leftAt < from || chunk.leftAt >= until)
            continue;
        ++sizes[chunk.bytes];
        if (chunk.receivedAt)
            capture.push_back(milliseconds(chunk.leftAt, *chunk.receivedAt));
        else
            ++lost;
        if (chunk.handedAt)
            intake.push_back(milliseconds(chunk.leftAt, *chunk.handedAt));
    }
    int mostFrequent = 0;
    // The map runs from small to large sizes and the comparison is strict, so a tie goes to the
    // smaller size.
    for (const auto &[bytes, count] : sizes) {
        if (count > mostFrequent) {
            mostFrequent = count;
            report.chunkBytes = bytes;
        }
    }
    report.capture = summarize(capture);
    report.captureIntake = summarize(intake);
    if (lost > 0)
        report.problem = QStringLiteral("%1 chunks of the window never reached the service").arg(lost);

    // The player keeps the chunks' order, so the ends heard follow the arrivals; each end's code
    // (its chunk's number modulo codeCount) keeps the pairing right across an end that was heard
    // broken (no valid code: a dropout inside the chunk) or not heard at all. A dropout can also
    // cut one burst in two pieces that each read as a shorter code: the first then takes a later
    // chunk's place, and the next end seems heard before its chunk arrived. So an end heard before
    // its chunk arrived undoes the pairing before it, and both count as broken.
    struct Pairing {
        std::size_t chunk;
        // Kept so that undoing the pairing can also restore the expected chunk and the missed
        // count.
        int skipped;
        double playbackMs;
        double seenMs;
    };
    std::vector<Pairing> pairings;
    std::size_t next = 0;
    for (const Played &played : m_played) {
        if (m_stoppingAt && played.playedAt >= *m_stoppingAt)
            continue;
        if (played.code < 0 || played.code >= codeCount) {
            // The expected chunk does not advance here; the next valid code reveals the gap and
            // counts this chunk as missed too.
            ++report.brokenEnds;
            continue;
        }
        // The distance from the expected code to the heard one, 0 to 2. With next = 4 the expected
        // code is 1; hearing 0 gives (0 - 1 + 3) % 3 = 2, so the end belongs to chunk 6.
        const int skipped = (played.code - int(next % codeCount) + codeCount) % codeCount;
        const std::size_t chunk = next + std::size_t(skipped);
        if (chunk >= m_arrivedAt.size()) {
            report.problem = QStringLiteral("a chunk end was heard that never arrived");
            break;
        }
        if (played.playedAt < m_arrivedAt[chunk]) {
            ++report.brokenEnds;
            if (!pairings.empty()) {
                const Pairing undone = pairings.back();
                pairings.pop_back();
                // Returns to the chunk expected before the undone pairing: one that went from 4 to
                // chunk 6 with 2 skipped gives 6 - 2 = 4, and its 2 missed ends are taken back.
                // The current end is dropped, not paired again.
                next = undone.chunk - std::size_t(undone.skipped);
                report.missedEnds -= undone.skipped;
                ++report.brokenEnds;
            }
            continue;
        }
        report.missedEnds += skipped;
        pairings.push_back({chunk, skipped, milliseconds(m_arrivedAt[chunk], played.playedAt),
            milliseconds(m_arrivedAt[chunk], played.seenAt)});
        next = chunk + 1;
    }
    std::vector<double> playback;
    std::vector<double> seen;
    for (const Pairing &pairing : pairings) {
        // Taken whether or not chunk 0 lies in the window, since the stream's opening usually
        // precedes it.
        if (pairing.chunk == 0)
            report.firstPlaybackMs = pairing.playbackMs;
        const Nanos arrivedAt = m_arrivedAt[pairing.chunk];
        if (arrivedAt >= from && arrivedAt < until) {
            playback.push_back(pairing.playbackMs);
            seen.push_back(pairing.seenMs);
        }
    }
    // Every chunk of the window must have been heard: the window ends well before the player stops.
    for (std::size_t i = next; i < m_arrivedAt.size() && report.problem.isEmpty(); ++i) {
        // Only chunks after the last pairing are checked, as those skipped earlier are already in
        // missedEnds. The loop condition keeps a problem found before.
        if (m_arrivedAt[i] >= from && m_arrivedAt[i] < until)
            report.problem = QStringLiteral("translated chunk %1 of the window was never heard").arg(i);
    }
    report.playback = summarize(playback);
    report.playbackSeen = summarize(seen);
    return report;
}

QByteArray LatencyRecorder::trace(Nanos origin) const
{
    std::lock_guard lock(m_mutex);
    const auto at = [origin](std::optional<Nanos> mark) {
        return mark ? QByteArray::number(milliseconds(origin, *mark), 'f', 3) : QByteArray("-");
    };
    QByteArray text;
    for (std::size_t i = 0; i < m_captured.size(); ++i) {
        const Captured &chunk = m_captured[i];
        text += "capture " + QByteArray::number(qulonglong(i)) + ' ' + at(chunk.leftAt) + ' ' + at(chunk.handedAt) + ' '
            + at(chunk.receivedAt) + '\n';
    }
    // Runs to the longer list and pairs purely by position, so after a missed end the played times
    // on a line belong to a later chunk than the arrival.
    for (std::size_t i = 0; i < std::max(m_arrivedAt.size(), m_played.size()); ++i) {
        const auto arrived = i < m_arrivedAt.size() ? std::optional(m_arrivedAt[i]) : std::nullopt;
        const auto played = i < m_played.size() ? std::optional(m_played[i].playedAt) : std::nullopt;
        const auto seen = i < m_played.size() ? std::optional(m_played[i].seenAt) : std::nullopt;
        text += "playback " + QByteArray::number(qulonglong(i)) + ' ' + at(arrived) + ' ' + at(played) + ' ' + at(seen)
            + '\n';
    }
    return text;
}

// Overwrites audio with the 4 marker bytes, then the number with its lowest byte first: 258 is
// stored as 2, 1, 0, 0.
void LatencyRecorder::stamp(QByteArray &chunk, std::uint32_t sequence)
{
    if (chunk.size() < 8)
        return;
    char *data = chunk.data();
    std::memcpy(data, stampMagic, 4);
    for (int i = 0; i < 4; ++i)
        data[4 + i] = char((sequence >> (8 * i)) & 0xff);
}

std::optional<std::uint32_t> LatencyRecorder::readStamp(const QByteArray &chunk)
{
    if (chunk.size() < 8 || std::memcmp(chunk.constData(), stampMagic, 4) != 0)
        return std::nullopt;
    // Each byte passes through uint8_t because a signed char of 0x80 or more would otherwise
    // extend its sign over the higher bytes.
    std::uint32_t sequence = 0;
    for (int i = 0; i < 4; ++i)
        sequence |= std::uint32_t(std::uint8_t(chunk[4 + i])) << (8 * i);
    return sequence;
}

LatencyRecorder::Summary LatencyRecorder::summarize(std::vector<double> &milliseconds)
{
    Summary summary;
    summary.count = int(milliseconds.size());
    // An empty set keeps all figures at 0, so count tells it apart from a real latency of 0; it
    // also keeps rank and back() off an empty vector.
    if (milliseconds.empty())
        return summary;
    std::sort(milliseconds.begin(), milliseconds.end());
    // Needs the sorted order. For 10 values, p50 has rank 5 and reads index 4, while p99 has
    // ceil(9.9) = 10 and reads the largest. The lower bound of 1 keeps the subtraction from
    // wrapping below index 0.
    const auto rank = [&milliseconds](double percent) {
        const auto index = std::size_t(std::ceil(percent / 100.0 * double(milliseconds.size())));
        return milliseconds[std::max<std::size_t>(index, 1) - 1];
    };
    summary.p50Ms = rank(50);
    summary.p99Ms = rank(99);
    summary.maxMs = milliseconds.back();
    return summary;
}
