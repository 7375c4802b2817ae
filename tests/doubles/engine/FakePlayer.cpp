#include "FakePlayer.h"

#include "ConnectionLockWatch.h"

FakePlayer::FakePlayer(ConnectionLockWatch &watch)
    : m_watch(watch)
{ }

void FakePlayer::setOnLevel(LevelHandler onLevel)
{
    level = std::move(onLevel);
}

void FakePlayer::setOnFailure(FailureHandler onFailure)
{
    failure = std::move(onFailure);
}

void FakePlayer::enqueue(const QByteArray &pcm16)
{
    {
        std::lock_guard lock(m_mutex);
        m_enqueuedSinceFlush += secondsOf(pcm16);
    }
    note(QStringLiteral("enqueue ") + QString::fromLatin1(pcm16));
}

void FakePlayer::flush()
{
    {
        std::lock_guard lock(m_mutex);
        m_flushAsked = true;
        m_enqueuedSinceFlush = 0;
    }
    note(QStringLiteral("flush"));
}

void FakePlayer::stop()
{
    m_watch.forbidden("player stop");
    note(QStringLiteral("stop"));
}

void FakePlayer::setVolume(float volume)
{
    note(QStringLiteral("volume ") + QString::number(volume));
}

double FakePlayer::pendingSeconds() const
{
    std::lock_guard lock(m_mutex);
    return m_pending;
}

double FakePlayer::queuedSeconds() const
{
    std::lock_guard lock(m_mutex);
    return m_flushAsked ? m_enqueuedSinceFlush : m_pending;
}

void FakePlayer::setPendingSeconds(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_pending = seconds;
    m_flushAsked = false;
}

QStringList FakePlayer::calls() const
{
    std::lock_guard lock(m_mutex);
    // A copy of its own: a shared one would be released on the test's thread while `note`, on the
    // client's thread, sees it unshared through Qt's relaxed reference-count check and grows the
    // same buffer in place.
    return QStringList(m_calls.cbegin(), m_calls.cend());
}

void FakePlayer::note(const QString &call)
{
    std::lock_guard lock(m_mutex);
    m_calls << call;
}
