#pragma once

// Local doubles of everything the model talks to, and a fixture that builds a model on them with a
// manual clock and main queue. Every double notes a call made while the calling thread holds the
// model's connection lock where the lock rules forbid it; `ModelFixture::lockViolations()` lists them.

#include "engine/AppState.h"
#include "engine/ClientSecretProvider.h"
#include "engine/SessionCapturer.h"
#include "engine/SessionComponentFactory.h"
#include "engine/SessionOverlay.h"
#include "engine/SessionPlayer.h"
#include "engine/TabLister.h"
#include "engine/TranslatorClient.h"
#include "engine/UsageUploader.h"

#include "LogCapture.h"

#include "platform/ManualClock.h"
#include "platform/ManualMainScheduler.h"
#include "platform/RunningApplicationSource.h"

#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/** Who may look at the model's lock: set once the model exists. */
struct LockWatch {
    AppState *model = nullptr;
    mutable std::mutex mutex;
    QStringList violations;

    /** Notes @p call when it runs under the connection lock. */
    void forbidden(const char *call)
    {
        if (model && model->isConnectionLockHeldByCurrentThread()) {
            std::lock_guard lock(mutex);
            violations << QString::fromLatin1(call) + QStringLiteral(" under the connection lock");
        }
    }
    /** Notes @p call when it runs without the connection lock. */
    void required(const char *call)
    {
        if (model && !model->isConnectionLockHeldByCurrentThread()) {
            std::lock_guard lock(mutex);
            violations << QString::fromLatin1(call) + QStringLiteral(" without the connection lock");
        }
    }
};

class FakeSecretProvider final : public ClientSecretProvider
{
public:
    struct Request {
        TranslationMode mode;
        QString code;
        QString voice;
        Completion completion;
        bool answered = false;
    };

    explicit FakeSecretProvider(LockWatch &watch)
        : m_watch(watch)
    { }

    void requestClientSecret(
        TranslationMode mode, const QString &code, const QString &voice, Completion completion) override
    {
        m_watch.forbidden("realtimeClientSecret");
        requests.push_back({mode, code, voice, std::move(completion)});
    }

    void succeed(std::size_t index, const QString &secret)
    {
        auto &request = requests.at(index);
        request.answered = true;
        request.completion(ClientSecretOutcome {secret, {}});
    }
    void failWith(std::size_t index, const QString &text)
    {
        auto &request = requests.at(index);
        request.answered = true;
        request.completion(ClientSecretOutcome {std::nullopt, text});
    }

    std::vector<Request> requests;

private:
    LockWatch &m_watch;
};

class FakeUploader final : public UsageUploader
{
public:
    struct Call {
        QList<TranslationSessionRecord> records;
        Completion completion;
    };

    explicit FakeUploader(LockWatch &watch)
        : m_watch(watch)
    { }

    void uploadTranslationSessions(const QList<TranslationSessionRecord> &records, Completion completion) override
    {
        m_watch.forbidden("uploadTranslationSessions");
        calls.push_back({records, std::move(completion)});
    }
    void finish(std::size_t index, const std::optional<QString> &failure = std::nullopt)
    {
        calls.at(index).completion(failure);
    }

    std::vector<Call> calls;

private:
    LockWatch &m_watch;
};

class FakeClient final : public TranslatorClient
{
public:
    FakeClient(LockWatch &watch, TranslationMode mode, QString apiKey, QString model, QString voice, QString target)
        : mode(mode)
        , apiKey(std::move(apiKey))
        , model(std::move(model))
        , voice(std::move(voice))
        , targetLanguage(std::move(target))
        , m_watch(watch)
    { }

    void connect() override
    {
        m_watch.forbidden("connect");
        ++connectCount;
    }
    void disconnect() override
    {
        m_watch.forbidden("disconnect");
        ++disconnectCount;
    }
    void sendAudio(const QByteArray &pcm16) override
    {
        m_watch.required("sendAudio");
        std::lock_guard lock(m_mutex);
        m_sent.push_back(pcm16);
    }

    [[nodiscard]] std::vector<QByteArray> sent() const
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }

    const TranslationMode mode;
    const QString apiKey;
    const QString model;
    const QString voice;
    const QString targetLanguage;
    int connectCount = 0;
    int disconnectCount = 0;

private:
    LockWatch &m_watch;
    mutable std::mutex m_mutex;
    std::vector<QByteArray> m_sent;
};

class FakeCapturer final : public SessionCapturer
{
public:
    FakeCapturer(LockWatch &watch, bool isMicrophone, std::optional<AppInfo> target, bool sourceMuted)
        : isMicrophone(isMicrophone)
        , target(std::move(target))
        , initialSourceMuted(sourceMuted)
        , m_watch(watch)
    { }

    void start(ChunkHandler onChunk, LevelHandler onLevel, FailureHandler onFailure) override
    {
        m_watch.forbidden("capturer start");
        chunk = std::move(onChunk);
        level = std::move(onLevel);
        failure = std::move(onFailure);
        started = true;
    }
    void stop() override
    {
        m_watch.forbidden("capturer stop");
        stopped = true;
        if (stopCounter)
            ++*stopCounter;
    }
    void setSourceMuted(bool muted) override
    {
        m_watch.forbidden("setSourceMuted");
        mutedCalls.push_back(muted);
    }

    const bool isMicrophone;
    const std::optional<AppInfo> target;
    const bool initialSourceMuted;
    bool started = false;
    bool stopped = false;
    int *stopCounter = nullptr;
    std::vector<bool> mutedCalls;
    ChunkHandler chunk;
    LevelHandler level;
    FailureHandler failure;

private:
    LockWatch &m_watch;
};

class FakePlayer final : public SessionPlayer
{
public:
    explicit FakePlayer(LockWatch &watch)
        : m_watch(watch)
    { }

    void setOnLevel(LevelHandler onLevel) override { level = std::move(onLevel); }
    void setOnFailure(FailureHandler onFailure) override { failure = std::move(onFailure); }
    void enqueue(const QByteArray &pcm16) override { note(QStringLiteral("enqueue ") + QString::fromLatin1(pcm16)); }
    void flush() override { note(QStringLiteral("flush")); }
    void stop() override
    {
        m_watch.forbidden("player stop");
        note(QStringLiteral("stop"));
    }
    void setVolume(float volume) override { note(QStringLiteral("volume ") + QString::number(volume)); }
    [[nodiscard]] double pendingSeconds() const override
    {
        std::lock_guard lock(m_mutex);
        return m_pending;
    }

    void setPendingSeconds(double seconds)
    {
        std::lock_guard lock(m_mutex);
        m_pending = seconds;
    }
    [[nodiscard]] QStringList calls() const
    {
        std::lock_guard lock(m_mutex);
        // A copy of its own: a shared one would be released on the test's thread while `note`, on
        // the client's thread, sees it unshared through Qt's relaxed reference-count check and
        // grows the same buffer in place.
        return QStringList(m_calls.cbegin(), m_calls.cend());
    }

    LevelHandler level;
    /** Called as the player's queue would when its stream cannot start. */
    FailureHandler failure;

private:
    void note(const QString &call)
    {
        std::lock_guard lock(m_mutex);
        m_calls << call;
    }

    LockWatch &m_watch;
    mutable std::mutex m_mutex;
    double m_pending = 0;
    QStringList m_calls;
};

class FakeComponents final : public SessionComponentFactory
{
public:
    explicit FakeComponents(LockWatch &watch)
        : m_watch(watch)
    { }

    std::shared_ptr<TranslatorClient> makeSyncClient(
        const QString &apiKey, const QString &model, const QString &targetLanguage) override
    {
        clients.push_back(
            std::make_shared<FakeClient>(m_watch, TranslationMode::sync, apiKey, model, QString(), targetLanguage));
        return clients.back();
    }
    std::shared_ptr<TranslatorClient> makeVoiceClient(
        const QString &apiKey, const QString &model, const QString &voice, const QString &targetLanguage) override
    {
        clients.push_back(
            std::make_shared<FakeClient>(m_watch, TranslationMode::voice, apiKey, model, voice, targetLanguage));
        return clients.back();
    }
    std::unique_ptr<SessionCapturer> makeMicCapturer() override
    {
        auto capturer = std::make_unique<FakeCapturer>(m_watch, true, std::nullopt, false);
        capturer->stopCounter = &capturerStops;
        capturers.push_back(capturer.get());
        return capturer;
    }
    std::unique_ptr<SessionCapturer> makeAppCapturer(const std::optional<AppInfo> &target, bool sourceMuted) override
    {
        auto capturer = std::make_unique<FakeCapturer>(m_watch, false, target, sourceMuted);
        capturer->stopCounter = &capturerStops;
        capturers.push_back(capturer.get());
        return capturer;
    }
    std::shared_ptr<SessionPlayer> makePlayer() override
    {
        players.push_back(std::make_shared<FakePlayer>(m_watch));
        return players.back();
    }

    std::vector<std::shared_ptr<FakeClient>> clients;
    /** Owned by the model; valid only while the model keeps them (until its stop). */
    std::vector<FakeCapturer *> capturers;
    std::vector<std::shared_ptr<FakePlayer>> players;
    int capturerStops = 0;

private:
    LockWatch &m_watch;
};

class RecordingOverlay final : public SessionOverlay
{
public:
    explicit RecordingOverlay(LockWatch &watch)
        : m_watch(watch)
    { }

    void show(AppState &state) override
    {
        m_watch.forbidden("overlay show");
        calls << QStringLiteral("show");
        shownFor = &state;
    }
    void hide() override
    {
        m_watch.forbidden("overlay hide");
        calls << QStringLiteral("hide");
    }

    QStringList calls;
    AppState *shownFor = nullptr;

private:
    LockWatch &m_watch;
};

/** Collects the program's log lines from any thread, noting each one logged under the connection lock. */
class LogRecorder
{
public:
    explicit LogRecorder(LockWatch &watch)
        : m_capture([&watch](const QString &) { watch.forbidden("log"); })
    { }

    [[nodiscard]] QStringList lines() const { return m_capture.lines(); }
    [[nodiscard]] int count(const QString &line) const { return m_capture.count(line); }

private:
    LogCapture m_capture;
};

/** The desktop session's applications, as the test sets them. */
class FakeApplications final : public RunningApplicationSource
{
public:
    QList<Candidate> runningApplications() override { return candidates; }
    QList<Candidate> candidates;
};

/** The window helper's side of the tab lister: answers listings, records every run. Any thread. */
class FakeWindowHelper
{
public:
    QByteArray run(const QStringList &arguments)
    {
        std::lock_guard lock(m_mutex);
        m_runs << arguments.join(QLatin1Char(' '));
        return m_answers.value(arguments.value(1));
    }
    void answer(qint32 pid, const QByteArray &output)
    {
        std::lock_guard lock(m_mutex);
        m_answers[QString::number(pid)] = output;
    }
    [[nodiscard]] QStringList runs() const
    {
        std::lock_guard lock(m_mutex);
        return m_runs;
    }

private:
    mutable std::mutex m_mutex;
    QHash<QString, QByteArray> m_answers;
    QStringList m_runs;
};

/** A model on doubles, with its own settings file, manual clock and manual main queue. */
struct ModelFixture {
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    ManualClock clock;
    ManualMainScheduler scheduler {clock};
    LockWatch watch;
    FakeSecretProvider secrets {watch};
    FakeUploader usage {watch};
    FakeComponents components {watch};
    RecordingOverlay overlay {watch};
    FakeApplications applications;
    FakeWindowHelper windowHelper;
    TabLister tabs {[this](const QStringList &arguments) { return windowHelper.run(arguments); }, scheduler};
    LogRecorder logs {watch};
    std::unique_ptr<AppState> model;

    ModelFixture() { settings = std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat); }
    ~ModelFixture()
    {
        QThreadPool::globalInstance()->waitForDone();
        model.reset();
        watch.model = nullptr;
    }

    [[nodiscard]] QString settingsPath() const { return dir.filePath(QStringLiteral("Quenlith.conf")); }

    AppState &make()
    {
        model.reset();
        watch.model = nullptr;
        model = std::make_unique<AppState>(
            AppState::Services {secrets, usage, components, clock, scheduler, *settings, applications, tabs, &overlay});
        watch.model = model.get();
        return *model;
    }

    /** Re-reads the settings file, as a new launch would. */
    AppState &relaunch()
    {
        model.reset();
        watch.model = nullptr;
        settings->sync();
        settings = std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat);
        return make();
    }

    /** Lets the tab lister's background jobs finish and delivers their answers. */
    void finishTabJobs()
    {
        QThreadPool::globalInstance()->waitForDone();
        runMain();
    }

    /** Runs the main-queue work that is due now (hops, tasks starting). */
    void runMain() { scheduler.runPending(); }

    [[nodiscard]] QStringList lockViolations() const
    {
        std::lock_guard lock(watch.mutex);
        return watch.violations;
    }

    // Convenience for the usual session: toggled on, secret answered, service confirmed.
    [[nodiscard]] FakeClient &lastClient() { return *components.clients.back(); }
    [[nodiscard]] FakePlayer &lastPlayer() { return *components.players.back(); }
    [[nodiscard]] FakeCapturer &lastCapturer() { return *components.capturers.back(); }

    /** Answers the newest secret request and runs the main queue. */
    void answerSecret(const QString &secret = QStringLiteral("secret"))
    {
        runMain();
        secrets.succeed(secrets.requests.size() - 1, secret);
        runMain();
    }
    /** The newest client confirms its session. */
    void confirm()
    {
        lastClient().onConnected();
        runMain();
    }
    /** Toggle on, answer, confirm: a session in LISTENING. */
    void startConnected()
    {
        model->toggle();
        answerSecret();
        confirm();
    }
    /** A whole session that was connected for @p active, stopped by the toggle, its hops run. */
    void recordSession(std::chrono::milliseconds active)
    {
        startConnected();
        scheduler.advance(active);
        model->toggle();
        runMain();
    }
    /** A capture level through the capturer's handler, after the throttle's interval. */
    void captureLevel(float level)
    {
        scheduler.advance(std::chrono::milliseconds(34));
        lastCapturer().level(level);
        runMain();
    }
};
