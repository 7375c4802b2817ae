#include "engine/AudioPlayer.h"

#include "engine/AudioLevel.h"
#include "engine/EngineLogging.h"
#include "engine/SessionThread.h"

#include <glib.h>
#include <pthread.h>
#include <pulse/glib-mainloop.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// libpulse's GLib source handles one event (a socket, a timer or a deferred step) per dispatch, and
// GLib keeps a source that may not recurse out of the poll while it is dispatched: it takes the
// source's descriptors out of the context and puts them back, and each of the two changes wakes
// the context through its wake-up descriptor, so every event cost two more writes and one more
// turn of the loop. Nothing on the loop's thread runs a nested loop (no step here waits), so the
// source may as well be marked as able to recurse, which skips that. The loop object starts with
// its GSource (libpulse's own layout since its GLib binding exists); it is only touched when it
// names the context it was made for.
void letLoopSourceRecurse(pa_glib_mainloop *mainloop, GMainContext *context)
{
    if (!mainloop)
        return;
    auto *source = reinterpret_cast<GSource *>(mainloop);
    if (g_source_get_context(source) == context)
        g_source_set_can_recurse(source, TRUE);
}

constexpr int sampleRate = 24000;
// What the stream asks of the server, in microseconds: the device's share of the latency, how much
// must have played before the server asks for more, and what starts a stream without a trigger.
constexpr pa_usec_t playbackDeviceLatency = 30 * PA_USEC_PER_MSEC;
constexpr pa_usec_t playbackRequestSize = 400 * PA_USEC_PER_MSEC;
constexpr pa_usec_t playbackPrebuffer = 80 * PA_USEC_PER_MSEC;
// Gains above unity keep samples below this level linear and bend louder ones smoothly towards
// full scale instead of clipping them.
constexpr float limiterKnee = 0.8f;

float limit(float sample)
{
    const float magnitude = std::abs(sample);
    if (magnitude <= limiterKnee)
        return sample;
    const float room = 1.0f - limiterKnee;
    const float bent = limiterKnee + room * std::tanh((magnitude - limiterKnee) / room);
    return std::copysign(bent, sample);
}

} // namespace

/** A GLib main loop on a thread of its own, for a player without a session's thread. */
class AudioPlayer::OwnLoop
{
public:
    OwnLoop()
        : m_context(g_main_context_new())
        , m_loop(g_main_loop_new(m_context, FALSE))
        , m_thread([this] {
            pthread_setname_np(pthread_self(), "quenlith.play-io");
            g_main_context_push_thread_default(m_context);
            g_main_loop_run(m_loop);
            g_main_context_pop_thread_default(m_context);
        })
    { }
    ~OwnLoop()
    {
        // The owner has posted its last work, which ends the loop.
        m_thread.join();
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }
    OwnLoop(const OwnLoop &) = delete;
    OwnLoop &operator=(const OwnLoop &) = delete;

    [[nodiscard]] GMainContext *context() const { return m_context; }
    [[nodiscard]] std::thread::id id() const { return m_thread.get_id(); }
    void quit() { g_main_loop_quit(m_loop); }

private:
    GMainContext *m_context;
    GMainLoop *m_loop;
    std::thread m_thread;
};

/**
 * The player's state. Its libpulse objects, callbacks and the members below "Loop thread only"
 * belong to the loop's thread; libpulse calls back with `this`, which lives until the last step,
 * `close`, has let go of every libpulse object.
 */
struct AudioPlayer::Stream : std::enable_shared_from_this<AudioPlayer::Stream> {
    enum class State { closed, connecting, open };

    Stream(QString serverName, std::shared_ptr<SessionThread> sessionThread, const OwnLoop *ownLoop)
        : server(std::move(serverName))
        , context(g_main_context_ref(ownLoop ? ownLoop->context() : sessionThread->glibContext()))
        , own(ownLoop)
        , session(std::move(sessionThread))
    { }
    ~Stream() { g_main_context_unref(context); }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    // Fixed at construction.
    const QString server;
    GMainContext *const context;
    // The player's own loop when it has one; read while the player lives.
    const OwnLoop *const own;
    // The session's thread, held until `close` has run; loop thread only once the player is gone.
    std::shared_ptr<SessionThread> session;

    // Any thread.
    std::atomic<int> waiting = 0; // steps posted to the loop that have not started yet
    std::atomic<bool> released = false;

    mutable std::mutex lock;
    // The backlog as of `pendingAt`, and whether the server was playing it down then: between two
    // readings of the server's timing it runs down with the clock. Guarded by `lock`.
    double pending = 0;
    std::chrono::steady_clock::time_point pendingAt;
    bool draining = false;
    // Flushes asked for and not yet done, and what was enqueued since the last one was asked:
    // until they are done, the backlog above still holds what they drop. Guarded by `lock`.
    int flushesAsked = 0;
    double enqueuedSinceFlush = 0;

    // Loop thread only.
    pa_glib_mainloop *mainloop = nullptr;
    pa_context *server_ = nullptr;
    pa_stream *stream = nullptr;
    pa_time_event *deadline = nullptr;
    State state = State::closed;
    bool busy = false; // a step runs
    // Counts the attempts to open the stream, so that a late notice of an earlier one is told apart.
    unsigned attempt = 0;
    // The server holds a stream that has not started or has run dry until its prebuffer fills; a
    // trigger starts it at once.
    bool waitingToStart = true;
    bool writtenSinceTrigger = false;
    float gain = gainForVolume(0.2f);
    LevelHandler onLevel;
    FailureHandler onFailure;
    std::vector<float> samples;
    // Converted chunks that wait for the stream to open, oldest first.
    std::deque<std::vector<float>> held;

    [[nodiscard]] bool onLoopThread() const
    {
        return own ? std::this_thread::get_id() == own->id() : session->isCurrent();
    }

    // Posts @p work to the loop; it runs after everything posted before it.
    void post(std::function<void()> work)
    {
        auto *box = new std::function<void()>(std::move(work));
        GSource *source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()> *>(data))();
                return G_SOURCE_REMOVE;
            },
            box, [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
        g_source_attach(source, context);
        g_source_unref(source);
    }

    // Runs @p work on the loop in call order: at once when called there with nothing waiting.
    void run(std::function<void(Stream &)> work)
    {
        if (mayRunNow())
            step(work);
        else
            later(std::move(work));
    }

    // Whether a step may run at once: on the loop's thread, with nothing waiting there and no step
    // under way (a handler that calls the player from inside a step waits its turn).
    [[nodiscard]] bool mayRunNow() const
    {
        return onLoopThread() && !busy && waiting.load(std::memory_order_acquire) == 0;
    }

    void step(const std::function<void(Stream &)> &work)
    {
        busy = true;
        work(*this);
        busy = false;
    }

    // Runs @p work on the loop after what waits there, as a step of its own (never at once):
    // libpulse's callbacks use it for what tears down the objects calling them.
    void later(std::function<void(Stream &)> work)
    {
        waiting.fetch_add(1, std::memory_order_acq_rel);
        post([self = shared_from_this(), work = std::move(work)] {
            self->waiting.fetch_sub(1, std::memory_order_acq_rel);
            if (!self->released.load(std::memory_order_acquire))
                self->step(work);
        });
    }

    [[nodiscard]] double pendingAtLocked(std::chrono::steady_clock::time_point now) const
    {
        if (!draining)
            return pending;
        const double played = std::chrono::duration<double>(now - pendingAt).count();
        return std::max(0.0, pending - played);
    }

    void setPending(double seconds, bool playing)
    {
        std::lock_guard guard(lock);
        pending = seconds;
        pendingAt = std::chrono::steady_clock::now();
        draining = playing;
    }

    void reportLevel(float level) const
    {
        if (onLevel)
            onLevel(level);
    }

    void enqueue(const QByteArray &pcm16)
    {
        const qsizetype frames = pcm16.size() / 2;
        if (frames < 1)
            return;
        samples.resize(size_t(frames));
        const auto *bytes = reinterpret_cast<const unsigned char *>(pcm16.constData());
        for (qsizetype i = 0; i < frames; ++i) {
            const auto value = int16_t(uint16_t(bytes[2 * i]) | uint16_t(bytes[2 * i + 1]) << 8);
            samples[size_t(i)] = float(value) / 32768.0f;
        }
        reportLevel(AudioLevel::of(samples.data(), samples.size()));
        for (float &sample : samples)
            sample = gain > 1.0f ? limit(sample * gain) : sample * gain;
        if (state == State::open) {
            write(samples);
            return;
        }
        held.push_back(samples);
        if (state == State::closed)
            open();
    }

    void write(const std::vector<float> &chunk)
    {
        pa_stream_write(stream, chunk.data(), chunk.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
        writtenSinceTrigger = true;
        const double duration = double(chunk.size()) / sampleRate;
        {
            std::lock_guard guard(lock);
            const auto now = std::chrono::steady_clock::now();
            pending = pendingAtLocked(now) + duration;
            pendingAt = now;
        }
        // Starts playback at once instead of waiting for the server's prebuffer to fill. Only a
        // stream that waits needs it: every trigger costs a round trip and makes the client library
        // ask for fresh timing several times over, which on a chunk every few tens of milliseconds
        // would be most of the player's wake-ups.
        if (waitingToStart) {
            startPlayback();
            std::lock_guard guard(lock);
            draining = true;
        }
    }

    void startPlayback()
    {
        waitingToStart = false;
        writtenSinceTrigger = false;
        if (pa_operation *operation = pa_stream_trigger(stream, nullptr, nullptr))
            pa_operation_unref(operation);
    }

    void flush()
    {
        if (state == State::closed)
            return;
        // What waits for the stream would have been flushed with what the server holds.
        held.clear();
        if (state == State::open) {
            if (pa_operation *operation = pa_stream_flush(stream, nullptr, nullptr))
                pa_operation_unref(operation);
            // A flush leaves the stream's timing unknown; asked for again before the next write, the
            // answer counts that write's data in the backlog the server reports. Neither is waited
            // for: the server handles them, and the writes after them, in order.
            if (pa_operation *operation = pa_stream_update_timing_info(stream, nullptr, nullptr))
                pa_operation_unref(operation);
            // The server prebuffers a flushed stream again.
            waitingToStart = true;
        }
        setPending(0, false);
        reportLevel(0);
    }

    void stop()
    {
        if (state != State::closed) {
            close();
            held.clear();
        }
        setPending(0, false);
        reportLevel(0);
    }

    // Connects to the server and opens the stream; the held chunks are written once it is open.
    void open()
    {
        state = State::connecting;
        const unsigned current = ++attempt;
        if (!mainloop) {
            mainloop = pa_glib_mainloop_new(context);
            letLoopSourceRecurse(mainloop, context);
        }
        pa_mainloop_api *api = pa_glib_mainloop_get_api(mainloop);
        pa_proplist *properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Quenlith");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "quenlith");
        server_ = pa_context_new_with_proplist(api, "Quenlith", properties);
        pa_proplist_free(properties);
        if (!server_) {
            failLater(current, PA_ERR_INTERNAL);
            return;
        }
        pa_context_set_state_callback(
            server_, [](pa_context *, void *data) { static_cast<Stream *>(data)->serverChanged(); }, this);
        timeval due {};
        pa_timeval_add(pa_gettimeofday(&due), pa_usec_t(connectTimeout.count()) * PA_USEC_PER_MSEC);
        deadline = api->time_new(
            api, &due,
            [](pa_mainloop_api *, pa_time_event *, const timeval *, void *data) {
                auto *self = static_cast<Stream *>(data);
                self->failLater(self->attempt, PA_ERR_TIMEOUT);
            },
            this);
        const QByteArray name = server.toUtf8();
        if (pa_context_connect(server_, server.isEmpty() ? nullptr : name.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr)
            < 0)
            failLater(current, pa_context_errno(server_));
    }

    void serverChanged()
    {
        const pa_context_state_t now = pa_context_get_state(server_);
        if (now == PA_CONTEXT_READY && state == State::connecting && !stream)
            openStream();
        else if (!PA_CONTEXT_IS_GOOD(now))
            failedOrLost(pa_context_errno(server_));
    }

    void openStream()
    {
        const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, sampleRate, 1};
        stream = pa_stream_new(server_, "Translation", &spec, nullptr);
        if (!stream) {
            failLater(attempt, pa_context_errno(server_));
            return;
        }
        pa_stream_set_state_callback(
            stream, [](pa_stream *, void *data) { static_cast<Stream *>(data)->streamChanged(); }, this);
        // The server plays from a 30 ms device buffer and asks for more each time `minreq` has
        // played (and after each write that finds its queue run empty). The player writes every
        // chunk as it arrives and never waits to be asked, so a backlog is asked for rarely: the
        // target length grows by twice the larger `minreq`, which leaves the device's share,
        // (tlength - 2 minreq) / 2, where it was.
        const auto bytes = [&spec](pa_usec_t usec) { return uint32_t(pa_usec_to_bytes(usec, &spec)); };
        pa_buffer_attr attributes {};
        attributes.maxlength = attributes.fragsize = uint32_t(-1);
        attributes.minreq = bytes(playbackRequestSize);
        attributes.tlength = bytes(2 * playbackDeviceLatency + 2 * playbackRequestSize);
        attributes.prebuf = bytes(playbackPrebuffer);
        // Not monotonic: a flush rewinds the stream's indices, and a clock held from going back
        // would then hide that much of the next chunks from the backlog.
        const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
            | PA_STREAM_ADJUST_LATENCY | PA_STREAM_NOT_MONOTONIC);
        if (pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) < 0)
            failLater(attempt, pa_context_errno(server_));
    }

    void streamChanged()
    {
        const pa_stream_state_t now = pa_stream_get_state(stream);
        if (now == PA_STREAM_READY && state == State::connecting)
            opened();
        else if (!PA_STREAM_IS_GOOD(now))
            failedOrLost(pa_context_errno(server_));
    }

    void opened()
    {
        freeDeadline();
        state = State::open;
        // A stream that ran dry waits for its prebuffer again. A chunk written while the server's
        // notice was on its way waits too: start it now; the next chunk starts the stream otherwise.
        pa_stream_set_underflow_callback(
            stream,
            [](pa_stream *, void *data) {
                auto *self = static_cast<Stream *>(data);
                if (self->writtenSinceTrigger)
                    self->startPlayback();
                self->waitingToStart = true;
            },
            this);
        // The client library asks for the stream's timing by itself (automatic timing updates) and
        // more often after a start, an underflow or a flush: each answer refreshes the backlog. In
        // between it runs down with the clock, which keeps the loop asleep while the stream plays.
        pa_stream_set_latency_update_callback(
            stream, [](pa_stream *, void *data) { static_cast<Stream *>(data)->refreshPending(); }, this);
        waitingToStart = true;
        const std::deque<std::vector<float>> chunks = std::exchange(held, {});
        for (const std::vector<float> &chunk : chunks)
            write(chunk);
    }

    void refreshPending()
    {
        if (pa_stream_get_state(stream) != PA_STREAM_READY)
            return;
        pa_usec_t latency = 0;
        int negative = 0;
        // Fails while the timing is being re-established (after a flush): the last value stands.
        if (pa_stream_get_latency(stream, &latency, &negative) != 0)
            return;
        const pa_timing_info *timing = pa_stream_get_timing_info(stream);
        setPending(negative ? 0.0 : double(latency) / double(PA_USEC_PER_SEC), timing && timing->playing);
    }

    // A failure seen in a libpulse callback: handled as a step of its own, once the callback is over.
    void failedOrLost(int error)
    {
        if (state == State::connecting)
            failLater(attempt, error);
        else if (state == State::open)
            later([current = attempt, error](Stream &self) { self.lost(current, error); });
    }

    void failLater(unsigned current, int error)
    {
        later([current, error](Stream &self) { self.failed(current, error); });
    }

    // The stream could not be opened: the chunk it was for is dropped, and the next one tries again.
    void failed(unsigned current, int error)
    {
        if (current != attempt || state != State::connecting)
            return;
        close();
        const QString failure
            = QStringLiteral("audio output failed to start: ") + QString::fromUtf8(pa_strerror(error));
        // Plain text, never a format string: the server's error text is outside input.
        qCWarning(lcAudio).noquote() << QStringLiteral("Quenlith: ") + failure;
        if (onFailure)
            onFailure(failure);
        if (!held.empty())
            held.pop_front();
        if (!held.empty())
            open();
    }

    // The server went away or ended the stream while it played: the next chunk opens it again.
    void lost(unsigned current, int error)
    {
        if (current != attempt || state != State::open)
            return;
        close();
        qCWarning(lcAudio).noquote() << QStringLiteral("Quenlith: audio output lost: ")
                + QString::fromUtf8(pa_strerror(error));
        setPending(0, false);
        reportLevel(0);
    }

    void freeDeadline()
    {
        if (!deadline)
            return;
        pa_mainloop_api *api = pa_glib_mainloop_get_api(mainloop);
        api->time_free(deadline);
        deadline = nullptr;
    }

    // Lets go of the stream and the server; nothing of them calls back afterwards.
    void close()
    {
        freeDeadline();
        if (stream) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream, nullptr, nullptr);
            pa_stream_set_latency_update_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        if (server_) {
            pa_context_set_state_callback(server_, nullptr, nullptr);
            pa_context_disconnect(server_);
            pa_context_unref(server_);
            server_ = nullptr;
        }
        state = State::closed;
    }

    // The player's last step on the loop: everything let go, the loop's thread too.
    void finish()
    {
        close();
        held.clear();
        if (mainloop) {
            pa_glib_mainloop_free(mainloop);
            mainloop = nullptr;
        }
        session.reset();
    }
};

AudioPlayer::AudioPlayer(QString server, std::shared_ptr<SessionThread> thread)
{
    // Without a thread, or on one whose event loop runs no GLib sources, the player runs its own.
    if (!thread || !thread->glibContext()) {
        thread.reset();
        m_ownLoop = std::make_unique<OwnLoop>();
    }
    m_stream = std::make_shared<Stream>(std::move(server), std::move(thread), m_ownLoop.get());
}

AudioPlayer::~AudioPlayer()
{
    m_stream->released.store(true, std::memory_order_release);
    if (!m_ownLoop) {
        if (m_stream->mayRunNow())
            m_stream->finish();
        else
            m_stream->post([stream = m_stream] { stream->finish(); });
        return;
    }
    m_stream->post([stream = m_stream, loop = m_ownLoop.get()] {
        stream->finish();
        loop->quit();
    });
    // Joins the loop's thread, which ends with that last step.
    m_ownLoop.reset();
}

float AudioPlayer::gainForVolume(float volume)
{
    if (std::isnan(volume) || volume <= 0.001f)
        return 0.0f;
    // 20 log10(v / 0.2) dB, as a factor; the full setting 1.0 and above is +13.98 dB.
    return std::min(volume, 1.0f) / 0.2f;
}

void AudioPlayer::enqueue(const QByteArray &pcm16)
{
    {
        std::lock_guard guard(m_stream->lock);
        if (m_stream->flushesAsked > 0)
            m_stream->enqueuedSinceFlush += secondsOf(pcm16);
    }
    m_stream->run([pcm16](Stream &stream) { stream.enqueue(pcm16); });
}

void AudioPlayer::flush()
{
    {
        std::lock_guard guard(m_stream->lock);
        ++m_stream->flushesAsked;
        m_stream->enqueuedSinceFlush = 0;
    }
    m_stream->run([](Stream &stream) {
        stream.flush();
        std::lock_guard guard(stream.lock);
        --stream.flushesAsked;
    });
}

void AudioPlayer::stop()
{
    m_stream->run([](Stream &stream) { stream.stop(); });
}

void AudioPlayer::setVolume(float volume)
{
    m_stream->run([volume](Stream &stream) { stream.gain = gainForVolume(volume); });
}

void AudioPlayer::setOnLevel(LevelHandler onLevel)
{
    m_stream->run([onLevel = std::move(onLevel)](Stream &stream) mutable { stream.onLevel = std::move(onLevel); });
}

void AudioPlayer::setOnFailure(FailureHandler onFailure)
{
    m_stream->run(
        [onFailure = std::move(onFailure)](Stream &stream) mutable { stream.onFailure = std::move(onFailure); });
}

double AudioPlayer::pendingSeconds() const
{
    std::lock_guard guard(m_stream->lock);
    return m_stream->pendingAtLocked(std::chrono::steady_clock::now());
}

double AudioPlayer::queuedSeconds() const
{
    std::lock_guard guard(m_stream->lock);
    return m_stream->flushesAsked > 0 ? m_stream->enqueuedSinceFlush
                                      : m_stream->pendingAtLocked(std::chrono::steady_clock::now());
}
