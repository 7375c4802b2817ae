/*
 * Routes sound between the capture, client and player threads under one connection lock. Captured
 * chunks enter through takeChunk, which drops them, holds them in the resume buffer or sends them,
 * depending on the running, suspended and ready flags. Translated chunks go to the player, and the
 * level steps record when sound was last heard or played, from which silenceExceeds judges
 * standby. A connection is set with setClient and opened by sendResumeBuffer; suspend and close
 * hand the client back to the caller.
 */
#include "engine/SessionDataPath.h"

#include "engine/EngineLogging.h"
#include "engine/SessionPlayer.h"
#include "engine/TranslatorClient.h"

#include "platform/core/Clock.h"

#include <algorithm>
#include <mutex>

namespace {
constexpr qint64 levelPushIntervalMs = 33;
constexpr qint64 telemetryIntervalMs = 5000;

/** Moves the time in @p at later by @p byMs, but never past @p nowMs. */
void moveLater(std::atomic<qint64> &at, qint64 byMs, qint64 nowMs)
{
    qint64 seen = at.load();
    // A failed exchange reloads `seen`, so the target is worked out again from the newer time.
    // With 1000 stored, byMs 500 and nowMs 1200 the result is 1200; a stored time already past
    // nowMs stays as it is.
    while (!at.compare_exchange_weak(seen, std::min(seen + byMs, std::max(seen, nowMs)))) { }
}
} // namespace

SessionDataPath::SessionDataPath(std::shared_ptr<ConnectionLock> lock, const Clock &clock,
    std::shared_ptr<AudioMeterState::Levels> levels, std::shared_ptr<SessionPlayer> player)
    : m_lock(std::move(lock))
    , m_clock(clock)
    , m_levels(std::move(levels))
    , m_player(std::move(player))
{
    const QDateTime now = m_clock.now();
    m_lastInputTelemetryAt = now;
    // Silence is counted from creation, so a session that starts quiet gets the full standby
    // delay.
    m_lastHeardMs = m_lastPlayedMs = now.toMSecsSinceEpoch();
}

void SessionDataPath::takeChunk(const QByteArray &chunk)
{
    QString lateLine;
    QString telemetryLine;
    // Under the connection lock: holds the chunk back until the client is ready, or sends it.
    const auto take = [this, &chunk, &telemetryLine] {
        if (!m_clientReady) {
            m_resumeBuffer.push_back(chunk);
            if (m_resumeBuffer.size() > resumeBufferLimit)
                m_resumeBuffer.pop_front();
            return;
        }
        if (m_client)
            m_client->sendAudio(chunk);
        m_sentAudioBytesSinceTelemetry += chunk.size();
        const QDateTime now = m_clock.now();
        if (m_lastInputTelemetryAt.msecsTo(now) >= telemetryIntervalMs) {
            telemetryLine = QStringLiteral("input: sent ") + QString::number(m_sentAudioBytesSinceTelemetry / 1024)
                + QStringLiteral(" KB PCM16 in the last 5s");
            m_sentAudioBytesSinceTelemetry = 0;
            m_lastInputTelemetryAt = now;
        }
    };
    {
        std::lock_guard lock(*m_lock);
        if (!m_running)
            return;
        // Sound that piled up while the program was stopped is not sent, only what is recent.
        const auto late = m_lateCapture.take(SessionPlayer::secondsOf(chunk), m_clock.now());
        if (late.pauseSeconds) {
            lateLine = QStringLiteral("input: ") + QString::number(*late.pauseSeconds, 'f', 1)
                + QStringLiteral("s of capture arrived at once after a pause — what is older than ")
                + QString::number(LateCaptureFilter::lateLimit.count()) + QStringLiteral("s dropped");
        }
        // The late filter above has seen the chunk even in standby, where it is then discarded
        // instead of buffered.
        if (late.keep && !m_suspended)
            take();
    }
    // Logged once the lock is released.
    if (!lateLine.isEmpty())
        qCInfo(lcAudio).noquote() << lateLine;
    if (!telemetryLine.isEmpty())
        qCInfo(lcRealtime).noquote() << telemetryLine;
}

bool SessionDataPath::takeTranslatedAudio(const QByteArray &chunk)
{
    std::optional<double> dropped;
    {
        std::lock_guard lock(*m_lock);
        // close() clears m_running and m_player together under this lock, so past this check the
        // player has not been taken away.
        if (!m_running)
            return false;
        dropped = m_player->enqueueKeepingUp(chunk);
    }
    if (dropped)
        qCInfo(lcAudio).noquote() << QStringLiteral("backlog ") + QString::number(*dropped, 'f', 1)
                + QStringLiteral("s > 10s — flushed");
    // Stored before the flag is exchanged: the main thread clears the flag and then reads the
    // time, so a chunk racing with it either shows in the time or makes this return true.
    m_lastTranslatedAudioMs.store(m_clock.now().toMSecsSinceEpoch());
    return !m_translatingShown.exchange(true);
}

bool SessionDataPath::passesThrottle(std::atomic<qint64> &lastPushMs) const
{
    const qint64 now = m_clock.now().toMSecsSinceEpoch();
    // The push times start at half the lowest qint64, which lets the first level through without
    // the subtraction overflowing.
    if (now - lastPushMs.load(std::memory_order_relaxed) <= levelPushIntervalMs)
        return false;
    lastPushMs.store(now, std::memory_order_relaxed);
    return true;
}

bool SessionDataPath::takeCaptureLevel(float level)
{
    // A throttled level skips the sound gate too, so it does not move m_lastHeardMs.
    if (!passesThrottle(m_lastInputLevelPushMs))
        return false;
    m_levels->input.store(level, std::memory_order_relaxed);
    // The main thread hears of a level only when it may wake the session or send it to standby.
    const qint64 now = m_clock.now().toMSecsSinceEpoch();
    if (level > soundGateLevel) {
        // This store and the read of m_suspended need their default sequentially consistent order;
        // relaxed, a sound could be missed by both threads.
        m_lastHeardMs = now;
        return m_suspended;
    }
    return !m_suspended && silenceExceeds(now, m_lastHeardMs);
}

void SessionDataPath::takePlayedLevel(float level)
{
    // Played translation keeps the session awake but never wakes it: nothing for the main thread
    // to do, the island reads the level when it draws.
    if (!passesThrottle(m_lastOutputLevelPushMs))
        return;
    m_levels->output.store(level, std::memory_order_relaxed);
    if (level > soundGateLevel)
        m_lastPlayedMs = m_clock.now().toMSecsSinceEpoch();
}

bool SessionDataPath::silenceExceeds(qint64 nowMs, qint64 heardMs) const
{
    const qint64 lastSoundMs = std::max(heardMs, m_lastPlayedMs.load());
    // The later of the two sounds counts and the limit is exclusive: 8000 ms of silence is not
    // enough, 8001 ms is.
    return double(nowMs - lastSoundMs) / 1000.0 > standbyAfterSilence;
}

void SessionDataPath::skipStall(qint64 byMs, qint64 nowMs)
{
    moveLater(m_lastHeardMs, byMs, nowMs);
    moveLater(m_lastPlayedMs, byMs, nowMs);
}

void SessionDataPath::setClient(std::shared_ptr<TranslatorClient> client)
{
    std::lock_guard lock(*m_lock);
    m_client = std::move(client);
}

void SessionDataPath::setNotReady()
{
    std::lock_guard lock(*m_lock);
    m_clientReady = false;
}

bool SessionDataPath::sendResumeBuffer()
{
    std::lock_guard lock(*m_lock);
    if (m_suspended)
        return false;
    // Held until the whole buffer has gone out: no chunk of the intake can overtake it.
    m_clientReady = true;
    if (m_client) {
        for (const QByteArray &chunk : m_resumeBuffer)
            m_client->sendAudio(chunk);
    }
    m_resumeBuffer.clear();
    return true;
}

std::shared_ptr<TranslatorClient> SessionDataPath::suspend()
{
    std::lock_guard lock(*m_lock);
    m_suspended = true;
    m_clientReady = false;
    // Emptied so that sound from before standby is not sent after the session resumes.
    m_resumeBuffer.clear();
    return std::exchange(m_client, nullptr);
}

bool SessionDataPath::resume()
{
    std::lock_guard lock(*m_lock);
    // m_clientReady stays false from suspend(), so new chunks gather in the buffer until
    // sendResumeBuffer runs.
    return m_suspended.exchange(false);
}

std::pair<std::shared_ptr<TranslatorClient>, std::shared_ptr<SessionPlayer>> SessionDataPath::close()
{
    std::lock_guard lock(*m_lock);
    m_running = false;
    m_clientReady = false;
    m_resumeBuffer.clear();
    return {std::exchange(m_client, nullptr), std::exchange(m_player, nullptr)};
}

int SessionDataPath::resumeBufferCount() const
{
    std::lock_guard lock(*m_lock);
    return int(m_resumeBuffer.size());
}
