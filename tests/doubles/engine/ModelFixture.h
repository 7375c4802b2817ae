#pragma once

#include "ConnectionLockWatch.h"
#include "FakeClientSecretProvider.h"
#include "FakeComponentFactory.h"
#include "FakeDiagnosticLog.h"
#include "FakeOverlay.h"
#include "FakeRunningApplications.h"
#include "FakeUsageUploader.h"
#include "FakeWindowHelper.h"

#include "engine/AppState.h"
#include "engine/TabLister.h"

#include "ManualClock.h"
#include "ManualMainScheduler.h"

#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

/**
 * @brief A model on the engine's doubles, with its own settings file, a manual clock and a manual
 * main queue, and the steps of a usual session.
 *
 * Owns the doubles and the model (made by `make`, none before). GUI thread only; it waits for the
 * tab lister's pool jobs before it goes.
 */
struct ModelFixture {
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    ManualClock clock;
    ManualMainScheduler scheduler {clock};
    ConnectionLockWatch watch;
    FakeClientSecretProvider secrets {watch};
    FakeUsageUploader usage {watch};
    FakeComponentFactory components {watch};
    FakeOverlay overlay {watch};
    FakeRunningApplications applications;
    FakeWindowHelper windowHelper;
    TabLister tabs {[this](const QStringList &arguments) { return windowHelper.run(arguments); }, scheduler};
    FakeDiagnosticLog logs {watch};
    std::unique_ptr<AppState> model;

    ModelFixture();
    ~ModelFixture();

    [[nodiscard]] QString settingsPath() const;

    /** @brief A new model on the doubles, in place of any earlier one. */
    AppState &make();
    /** @brief Re-reads the settings file, as a new launch would. */
    AppState &relaunch();

    /** @brief Lets the tab lister's background jobs finish and delivers their answers. */
    void finishTabJobs();
    /** @brief Runs the main-queue work that is due now (hops, tasks starting). */
    void runMain();

    [[nodiscard]] QStringList lockViolations() const;

    [[nodiscard]] FakeTranslatorClient &lastClient();
    [[nodiscard]] FakePlayer &lastPlayer();
    [[nodiscard]] FakeCapturer &lastCapturer();

    /** @brief Answers the newest secret request and runs the main queue. */
    void answerSecret(const QString &secret = QStringLiteral("secret"));
    /** @brief The newest client confirms its session. */
    void confirm();
    /** @brief Toggle on, answer, confirm: a session in LISTENING. */
    void startConnected();
    /** @brief A whole session that was connected for @p active, stopped by the toggle, its hops run. */
    void recordSession(std::chrono::milliseconds active);
    /** @brief A capture level through the capturer's handler, after the throttle's interval. */
    void captureLevel(float level);
};
