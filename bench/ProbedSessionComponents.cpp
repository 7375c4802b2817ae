/*
 * Wraps the parts a session is built from so that a recorder learns when each chunk passes them,
 * while the parts themselves do the work. A microphone chunk gets a number as it leaves the
 * capturer, and the client wrapper reads that number back just before sending. Translated chunks
 * are marked when they reach the player. The wrappers hold the recorder by reference, so it has to
 * outlive them.
 */
#include "ProbedSessionComponents.h"

namespace {

// Gives each captured chunk its number, written into the audio itself, so that later points can
// recognise the same chunk without any other channel between them.
class StampingCapturer final : public SessionCapturer
{
public:
    StampingCapturer(std::unique_ptr<SessionCapturer> inner, LatencyRecorder &recorder)
        : m_inner(std::move(inner))
        , m_recorder(recorder)
    { }

    void start(ChunkHandler onChunk, LevelHandler onLevel, FailureHandler onFailure) override
    {
        // The handler holds the recorder's address and not this wrapper, so it depends only on the
        // recorder being alive when a chunk is delivered.
        LatencyRecorder *recorder = &m_recorder;
        // Runs where the chunker hands the chunk on: the mark is its moment of leaving.
        auto stamped = [recorder, onChunk = std::move(onChunk)](const QByteArray &chunk) {
            const LatencyRecorder::Nanos at = LatencyRecorder::now();
            // The incoming chunk is const; the number goes into a copy, and that copy is what the
            // engine receives.
            QByteArray numbered = chunk;
            // The recorder notes the departure and returns the number in one call, so a chunk is
            // known to it before anything further along can report that number.
            LatencyRecorder::stamp(numbered, recorder->chunkLeftChunker(at, chunk.size()));
            onChunk(numbered);
        };
        m_inner->start(std::move(stamped), std::move(onLevel), std::move(onFailure));
    }
    void stop() override { m_inner->stop(); }
    void setSourceMuted(bool muted) override { m_inner->setSourceMuted(muted); }

private:
    std::unique_ptr<SessionCapturer> m_inner;
    LatencyRecorder &m_recorder;
};

// The engine's client behind a mark of each chunk handed to it: the point between the engine's
// intake (its queue hop and its lock) and the client's own work (framing, the socket's thread).
class MarkingClient final : public TranslatorClient
{
public:
    MarkingClient(std::shared_ptr<TranslatorClient> inner, LatencyRecorder &recorder)
        : m_inner(std::move(inner))
        , m_recorder(recorder)
    { }

    void connect() override
    {
        // The client takes its callbacks over when it connects: hand the engine's on first.
        m_inner->onAudio = onAudio;
        // Assigned at this moment only: a callback set on the wrapper later does not reach the
        // inner client until the next connect.
        m_inner->onTranscriptDelta = onTranscriptDelta;
        m_inner->onInputActivity = onInputActivity;
        m_inner->onConnected = onConnected;
        m_inner->onError = onError;
        m_inner->onSegmentStart = onSegmentStart;
        m_inner->connect();
    }
    void disconnect() override { m_inner->disconnect(); }
    void sendAudio(const QByteArray &pcm16) override
    {
        // The time is taken before the number is looked up, so the lookup does not add to the
        // engine's share.
        const LatencyRecorder::Nanos at = LatencyRecorder::now();
        // A chunk without a readable number is still sent, just not marked.
        if (const auto sequence = LatencyRecorder::readStamp(pcm16))
            m_recorder.handedToClient(*sequence, at);
        m_inner->sendAudio(pcm16);
    }

private:
    std::shared_ptr<TranslatorClient> m_inner;
    LatencyRecorder &m_recorder;
};

// Marks the arrival of each translated chunk before the inner player gets it, so queueing in the
// player falls after the mark. Everything else goes straight through.
class MarkingPlayer final : public SessionPlayer
{
public:
    MarkingPlayer(std::shared_ptr<SessionPlayer> inner, LatencyRecorder &recorder)
        : m_inner(std::move(inner))
        , m_recorder(recorder)
    { }

    void setOnLevel(LevelHandler onLevel) override { m_inner->setOnLevel(std::move(onLevel)); }
    void setOnFailure(FailureHandler onFailure) override { m_inner->setOnFailure(std::move(onFailure)); }
    void enqueue(const QByteArray &pcm16) override
    {
        // Called from the client's delivery of the delta, right after it was decoded.
        m_recorder.translatedChunkArrived(LatencyRecorder::now());
        m_inner->enqueue(pcm16);
    }
    void flush() override { m_inner->flush(); }
    void stop() override { m_inner->stop(); }
    void setVolume(float volume) override { m_inner->setVolume(volume); }
    [[nodiscard]] double pendingSeconds() const override { return m_inner->pendingSeconds(); }
    [[nodiscard]] double queuedSeconds() const override { return m_inner->queuedSeconds(); }

private:
    std::shared_ptr<SessionPlayer> m_inner;
    LatencyRecorder &m_recorder;
};

} // namespace

ProbedSessionComponents::ProbedSessionComponents(SessionComponentFactory &inner, LatencyRecorder &recorder)
    : m_inner(inner)
    , m_recorder(recorder)
{ }

std::shared_ptr<TranslatorClient> ProbedSessionComponents::makeSyncClient(
    const QString &apiKey, const QString &model, const QString &targetLanguage)
{
    return std::make_shared<MarkingClient>(m_inner.makeSyncClient(apiKey, model, targetLanguage), m_recorder);
}

std::shared_ptr<TranslatorClient> ProbedSessionComponents::makeVoiceClient(
    const QString &apiKey, const QString &model, const QString &voice, const QString &targetLanguage)
{
    // Both kinds of client get the same wrapper, so the mark means the same in either mode.
    return std::make_shared<MarkingClient>(m_inner.makeVoiceClient(apiKey, model, voice, targetLanguage), m_recorder);
}

std::unique_ptr<SessionCapturer> ProbedSessionComponents::makeMicCapturer()
{
    return std::make_unique<StampingCapturer>(m_inner.makeMicCapturer(), m_recorder);
}

std::unique_ptr<SessionCapturer> ProbedSessionComponents::makeAppCapturer(
    const std::optional<AppInfo> &target, bool sourceMuted)
{
    // Handed out unwrapped: chunks from this capturer are not numbered here, and the recorder is
    // not told when they leave.
    return m_inner.makeAppCapturer(target, sourceMuted);
}

std::shared_ptr<SessionPlayer> ProbedSessionComponents::makePlayer()
{
    return std::make_shared<MarkingPlayer>(m_inner.makePlayer(), m_recorder);
}
