#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

/**
 * @brief The marks of one latency run, taken on the threads where things happen, and the figures
 * made from them.
 *
 * Every mark is a time of the steady clock in nanoseconds (`now()`), so marks of different threads
 * compare directly. Two paths are measured:
 *  - capture: a chunk leaves the chunker (`chunkLeftChunker`, which numbers it) and its append
 *    frame reaches the realtime double (`frameReceived`, with the number read back from the frame);
 *  - playback: the n-th translated chunk reaches the engine's player (`translatedChunkArrived`) and
 *    the n-th chunk end is played (`chunkPlayed`); the order is the link, checked by a code each
 *    chunk carries (see `MarkerService::markerChunk`).
 *
 * Thread affinity: each mark function may be called from any thread (one mutex, held only to
 * append); `report` once the marks have stopped.
 */
class LatencyRecorder
{
public:
    using Nanos = std::int64_t;

    /** @brief Percentiles of one path, in milliseconds (nearest rank). */
    struct Summary {
        int count = 0;
        double p50Ms = 0;
        double p99Ms = 0;
        double maxMs = 0;
    };

    struct Report {
        /** @brief Chunk leaves the chunker to its frame received by the double. */
        Summary capture;
        /** @brief The first part of that: chunk leaves the chunker to its hand-over to the client. */
        Summary captureIntake;
        /** @brief Translated chunk reaches the player to its last sample played, as the server dates it. */
        Summary playback;
        /** @brief The same end, dated when the monitor's data reached this process. */
        Summary playbackSeen;
        /** @brief The first translated chunk, which opens the playback stream, to its end played. */
        std::optional<double> firstPlaybackMs;
        /** @brief The most frequent size of the window's chunks; 0 when none left the chunker. */
        qsizetype chunkBytes = 0;
        /** @brief Chunk ends heard without a valid code, or out of step with the arrivals: a
         * dropout cut the chunk's end. */
        int brokenEnds = 0;
        /** @brief Chunks whose end was never heard as such (their end was cut or lost). */
        int missedEnds = 0;
        /** @brief What makes the marks unusable; empty when they are sound. */
        QString problem;
    };

    [[nodiscard]] static Nanos now();

    /** @brief A chunk of @p bytes left the chunker at @p at; returns its number, from 0. */
    std::uint32_t chunkLeftChunker(Nanos at, qsizetype bytes);
    /** @brief The engine handed chunk @p sequence to the realtime client at @p at. */
    void handedToClient(std::uint32_t sequence, Nanos at);
    /** @brief The append frame of chunk @p sequence reached the realtime double at @p at. */
    void frameReceived(std::uint32_t sequence, Nanos at);
    /** @brief The next translated chunk reached the player at @p at. */
    void translatedChunkArrived(Nanos at);
    /**
     * @brief The next chunk's last sample was played at @p playedAt (the server's timing) and its
     * data reached this process at @p seenAt; @p code is the chunk's code as heard.
     */
    void chunkPlayed(Nanos playedAt, Nanos seenAt, int code);
    /**
     * @brief The session was told to stop at @p at. Its stop cuts the stream wherever it is, so an
     * end heard as played from then on may be a piece of a burst: the report leaves those out.
     */
    void sessionStopping(Nanos at);

    /**
     * @brief The figures of the chunks that left the chunker, or arrived, in [@p from, @p until).
     * A chunk of the window whose frame never arrived or that was never heard, and an end heard
     * of a chunk that never arrived, are problems: the marks cannot be paired. An end heard before
     * its chunk arrived is a piece of a cut burst: it and the pairing before it count as broken.
     * Ends played from the session's stop on are left out.
     */
    [[nodiscard]] Report report(Nanos from, Nanos until) const;

    /**
     * @brief Every mark as text, one chunk a line, times in ms since @p origin: "capture N left
     * handed received" and "playback N arrived played seen" (a missing mark is "-").
     */
    [[nodiscard]] QByteArray trace(Nanos origin) const;

    /** @brief Writes @p sequence into the first bytes of @p chunk (8 bytes; shorter chunks stay as they are). */
    static void stamp(QByteArray &chunk, std::uint32_t sequence);
    /** @brief The number `stamp` wrote, when @p chunk carries one. */
    [[nodiscard]] static std::optional<std::uint32_t> readStamp(const QByteArray &chunk);

    /** @brief Nearest-rank percentiles of @p milliseconds (sorted in place). */
    [[nodiscard]] static Summary summarize(std::vector<double> &milliseconds);

    /** @brief How many codes `MarkerService` cycles through: chunk n carries n modulo this. */
    static constexpr int codeCount = 3;

private:
    struct Played {
        Nanos playedAt;
        Nanos seenAt;
        int code;
    };

    mutable std::mutex m_mutex;
    struct Captured {
        Nanos leftAt;
        qsizetype bytes;
        std::optional<Nanos> handedAt;
        std::optional<Nanos> receivedAt;
    };

    std::vector<Captured> m_captured;
    std::vector<Nanos> m_arrivedAt;
    std::vector<Played> m_played;
    std::optional<Nanos> m_stoppingAt;
};
