/*
 * Wires one `AppState` to the doubles and drives it through a session. Main-queue work waits until
 * the scheduler is run, so the steps run it themselves and a test sees their effects on return.
 */
#include "ModelFixture.h"

#include <QThreadPool>

ModelFixture::ModelFixture()
    : settings(std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat))
{ }

ModelFixture::~ModelFixture()
{
    // Pool jobs call into `windowHelper`, so they must end before the members are destroyed.
    QThreadPool::globalInstance()->waitForDone();
    model.reset();
    watch.watch(nullptr);
}

QString ModelFixture::settingsPath() const
{
    return dir.filePath(QStringLiteral("Quenlith.conf"));
}

AppState &ModelFixture::make()
{
    model.reset();
    watch.watch(nullptr);
    model = std::make_unique<AppState>(
        AppState::Services {secrets, usage, components, clock, scheduler, *settings, applications, tabs, &overlay});
    watch.watch(model.get());
    return *model;
}

AppState &ModelFixture::relaunch()
{
    model.reset();
    watch.watch(nullptr);
    // Pending changes are written out before the settings object is replaced.
    settings->sync();
    settings = std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat);
    return make();
}

void ModelFixture::finishTabJobs()
{
    QThreadPool::globalInstance()->waitForDone();
    runMain();
}

void ModelFixture::runMain()
{
    scheduler.runPending();
}

QStringList ModelFixture::lockViolations() const
{
    return watch.violations();
}

FakeTranslatorClient &ModelFixture::lastClient()
{
    return *components.clients.back();
}

FakePlayer &ModelFixture::lastPlayer()
{
    return *components.players.back();
}

FakeCapturer &ModelFixture::lastCapturer()
{
    return *components.capturers.back();
}

void ModelFixture::answerSecret(const QString &secret)
{
    // The first run lets a queued request reach `secrets`, as the index below needs at least one;
    // the second handles what the answer queued.
    runMain();
    secrets.succeed(secrets.requests.size() - 1, secret);
    runMain();
}

void ModelFixture::confirm()
{
    lastClient().onConnected();
    runMain();
}

void ModelFixture::startConnected()
{
    model->toggle();
    answerSecret();
    confirm();
}

void ModelFixture::recordSession(std::chrono::milliseconds active)
{
    startConnected();
    scheduler.advance(active);
    model->toggle();
    runMain();
}

void ModelFixture::captureLevel(float level)
{
    // Time moves first, so levels sent in a row arrive 34 ms apart.
    scheduler.advance(std::chrono::milliseconds(34));
    lastCapturer().level(level);
    runMain();
}
