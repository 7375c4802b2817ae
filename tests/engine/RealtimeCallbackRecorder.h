#pragma once

#include "engine/TranslatorClient.h"

#include <QByteArray>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <mutex>

/**
 * @brief Installs the seven callbacks of a client and records each call as one line, in call order,
 * with the thread it came on: "audio:<hex>", "transcript:<text>", "input", "connected",
 * "error:<text>", "segment", "silent:<time, ISO 8601 with milliseconds>". Thread-safe; the test
 * reads on the GUI thread.
 */
class RealtimeCallbackRecorder
{
public:
    void install(TranslatorClient &client)
    {
        client.onAudio
            = [this](const QByteArray &pcm) { add(QStringLiteral("audio:") + QString::fromLatin1(pcm.toHex())); };
        client.onTranscriptDelta = [this](const QString &text) { add(QStringLiteral("transcript:") + text); };
        client.onInputActivity = [this] { add(QStringLiteral("input")); };
        client.onConnected = [this] { add(QStringLiteral("connected")); };
        client.onError = [this](const QString &text) { add(QStringLiteral("error:") + text); };
        client.onSegmentStart = [this] { add(QStringLiteral("segment")); };
        client.onSilent
            = [this](const QDateTime &at) { add(QStringLiteral("silent:") + at.toString(Qt::ISODateWithMs)); };
    }

    [[nodiscard]] QStringList events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    [[nodiscard]] QList<QThread *> threads() const
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

    /** @brief The events since the last `take()`, once @p count of them have arrived (or after a time-out). */
    QStringList take(int count, int timeoutMs = 5000)
    {
        (void)QTest::qWaitFor([&] { return pendingCount() >= count; }, timeoutMs);
        std::lock_guard lock(m_mutex);
        QStringList taken = m_events.mid(m_taken);
        m_taken = int(m_events.size());
        return taken;
    }

    /** @brief Waits until an event equal to @p last has arrived, then returns those before it since the last take. */
    QStringList takeUntil(const QString &last, int timeoutMs = 5000)
    {
        (void)QTest::qWaitFor(
            [&] {
                std::lock_guard lock(m_mutex);
                return m_events.mid(m_taken).contains(last);
            },
            timeoutMs);
        std::lock_guard lock(m_mutex);
        QStringList taken = m_events.mid(m_taken);
        m_taken = int(m_events.size());
        const qsizetype at = taken.indexOf(last);
        if (at >= 0)
            taken = taken.mid(0, at);
        else
            taken.append(QStringLiteral("<missing %1>").arg(last));
        return taken;
    }

private:
    int pendingCount() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_events.size()) - m_taken;
    }

    void add(const QString &event)
    {
        std::lock_guard lock(m_mutex);
        m_events.append(event);
        m_threads.append(QThread::currentThread());
    }

    mutable std::mutex m_mutex;
    QStringList m_events;
    QList<QThread *> m_threads;
    int m_taken = 0;
};
