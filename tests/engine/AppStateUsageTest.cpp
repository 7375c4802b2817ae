/*
 * Drives AppState through whole sessions on a fake clock and checks which seconds count as
 * translation, what the history and settings keep, and when the history is uploaded. Time counts
 * only inside a segment, which opens when the service confirms the connection and closes on
 * standby, stop or error. The segments add up to the session's duration, and ending a session that
 * had one puts a record at the front of the history, raises the totals and starts an upload.
 * f.scheduler.advance moves the clock and runs timers that fall due, while f.clock moves the time
 * alone.
 */
#include "ModelFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace std::chrono_literals;

class AppStateUsageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void segmentsCountOnlyConnectedTime();
    void sessionThatNeverConnectedLeavesNoTrace();
    void historyKeepsTheNewest500();
    void storedForm();
    void uploadNeverRunsTwiceAtOnce();
    void failedUploadIsLogged();
    void emptyHistoryStartsNoUpload();
    void clockSetBackAddsNothing();
    void secondConfirmationKeepsTheSegmentStart();
    void silentServiceEndsTheTimeAtItsLastFrame();
    void timeTheProgramDidNotRunIsNotCounted_data();
    void timeTheProgramDidNotRunIsNotCounted();
};

// Two connected segments with a standby between them, in one session: 30.034 s and 20 s are
// counted, while the 60 s of standby and both waits for a connection are not.
void AppStateUsageTest::segmentsCountOnlyConnectedTime()
{
    ModelFixture f;
    AppState &model = f.make();
    const QDateTime started = f.clock.now();
    model.toggle();
    f.scheduler.advance(2s); // waiting for the secret and the service: not counted
    f.answerSecret();
    f.confirm();
    // The segment opens at the confirmation, 2 s after the toggle that started the session.
    QCOMPARE(model.activeUsageSegmentStartedAt(), f.clock.now());
    f.scheduler.advance(30s);
    f.lastPlayer().level(0.0f);
    f.captureLevel(0.0f); // more than 8 s since the start's sound: standby after 30 s connected
    QCOMPARE(model.status(), EngineStatus::standby);
    QVERIFY(!model.activeUsageSegmentStartedAt().isValid());
    const double afterFirst = model.currentSessionActiveSeconds();
    // captureLevel itself takes 34 ms on the clock, hence 30.034 rather than 30.
    QVERIFY(qAbs(afterFirst - 30.034) < 0.001);
    f.scheduler.advance(60s);
    f.captureLevel(0.5f); // wake
    f.scheduler.advance(3s);
    f.answerSecret();
    f.confirm();
    f.scheduler.advance(20s);
    model.toggle();
    QCOMPARE(model.sessionHistory().size(), 1);
    const TranslationSessionRecord &record = model.sessionHistory().first();
    // Only the 20 s after the second confirmation are added, so the duration is about 50.034 s
    // although some 115 s passed between startedAt and endedAt. The tolerance allows for rounding
    // in the sum.
    QVERIFY2(qAbs(record.duration - (afterFirst + 20)) < 1e-9, qPrintable(QString::number(record.duration)));
    // The record starts at the toggle, not at the first confirmation, so endedAt minus startedAt
    // can't stand in for the duration.
    QCOMPARE(record.startedAt, started);
    QCOMPARE(record.endedAt, f.clock.now());
    QCOMPARE(model.completedSessionCount(), 1);
    QCOMPARE(model.totalTranslationSeconds(), record.duration);
    QCOMPARE(model.lastSessionAt(), f.clock.now());
    QCOMPARE(model.currentSessionActiveSeconds(), 0.0);
    QVERIFY(!model.currentSessionStartedAt().isValid());
    // Stored with the statistics.
    QCOMPARE(f.settings->value("completedSessionCount").toLongLong(), 1);
    QCOMPARE(f.settings->value("totalTranslationSeconds").toDouble(), record.duration);
    QCOMPARE(f.settings->value("lastSessionAt").toDateTime(), f.clock.now());
}

// The secret arrives but the service never confirms, so no segment opens. A stop then writes no
// record, raises no total and starts no upload.
void AppStateUsageTest::sessionThatNeverConnectedLeavesNoTrace()
{
    ModelFixture f;
    AppState &model = f.make();
    model.toggle();
    f.answerSecret();
    f.scheduler.advance(5s);
    model.toggle();
    QVERIFY(model.sessionHistory().isEmpty());
    QCOMPARE(model.completedSessionCount(), 0);
    f.runMain();
    QVERIFY(f.usage.calls.empty());
    QVERIFY(!f.settings->contains("translationSessionHistory"));
}

void AppStateUsageTest::historyKeepsTheNewest500()
{
    ModelFixture f;
    QList<TranslationSessionRecord> history;
    for (int i = 0; i < 500; ++i) {
        const QDateTime at = f.clock.now().addSecs(-1000 + i);
        // Prepending gives the stored order, newest first: i = 499 ends up at index 0 and i = 0 at
        // index 499.
        history.prepend({QUuid::createUuid(), at, at.addSecs(1), 1.0, "mic", "MICROPHONE", "Auto", "English"});
    }
    // The settings are filled before relaunch, because the model has to find them there when it
    // starts.
    f.settings->setValue("translationSessionHistory", TranslationSessionRecord::encodeHistory(history));
    f.settings->setValue("completedSessionCount", 500);
    f.settings->setValue("totalTranslationSeconds", 500.0);
    AppState &model = f.relaunch();
    QCOMPARE(model.sessionHistory().size(), 500);
    f.startConnected();
    f.scheduler.advance(4s);
    model.toggle();
    QCOMPARE(model.sessionHistory().size(), 500);
    QCOMPARE(model.completedSessionCount(), 501);
    // The totals go on from their stored values and are not summed from the list: 500 + 4 s and
    // 500 + 1 sessions, although the list still holds 500 records.
    QCOMPARE(model.totalTranslationSeconds(), 504.0);
    // The new record takes index 0 and moves the others down by one, so the former index 498 is
    // now last and the former 499 has dropped out.
    QCOMPARE(model.sessionHistory().at(1), history.first());
    QCOMPARE(model.sessionHistory().last(), history.at(498)); // the oldest is gone
    const auto stored
        = TranslationSessionRecord::decodeHistory(f.settings->value("translationSessionHistory").toByteArray());
    // The size is checked first because a failed QCOMPARE leaves the function, which keeps first()
    // from running on an empty list.
    QCOMPARE(stored->size(), 500);
    QCOMPARE(stored->first(), model.sessionHistory().first());
}

// Pins the bytes and field types in the settings, since histories already stored must stay
// readable. A change of key, letter case or time unit shows up here.
void AppStateUsageTest::storedForm()
{
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    f.scheduler.advance(1500ms);
    model.toggle();
    // Writes pending changes out before the file is opened through a second QSettings object.
    f.settings->sync();
    QSettings reread(f.settingsPath(), QSettings::IniFormat);
    const QByteArray data = reread.value("translationSessionHistory").toByteArray();
    // Compact JSON has no white space between its parts. The check covers the values too, so it
    // needs a source name and languages without spaces.
    QVERIFY(!data.contains(' ') && !data.contains('\n'));
    const QJsonArray array = QJsonDocument::fromJson(data).array();
    QCOMPARE(array.size(), 1);
    const QJsonObject object = array.first().toObject();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical whatever the order
    // of insertion.
    QCOMPARE(object.keys(),
        (QStringList {
            "duration", "endedAt", "id", "sourceID", "sourceLanguage", "sourceName", "startedAt", "targetLanguage"}));
    // QUuid prints lower-case letters and braces by default. The stored id has neither, and its
    // fixed 4 and [89AB] are the marks of a random UUID.
    static const QRegularExpression upperUuid(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    QVERIFY(upperUuid.match(object.value("id").toString()).hasMatch());
    // 2026-01-01 00:00:00 UTC is 788 918 400 s after 1 January 2001.
    QVERIFY(object.value("startedAt").isDouble());
    QCOMPARE(object.value("startedAt").toDouble(), 788918400.0);
    QCOMPARE(object.value("endedAt").toDouble(), 788918401.5);
    QCOMPARE(object.value("duration").toDouble(), 1.5);
}

// One upload at a time: requests made while one is open are dropped, and nothing is lost because
// each upload carries the whole history.
void AppStateUsageTest::uploadNeverRunsTwiceAtOnce()
{
    ModelFixture f;
    AppState &model = f.make();
    f.recordSession(1s);
    QCOMPARE(f.usage.calls.size(), std::size_t(1));
    QCOMPARE(f.usage.calls[0].records, model.sessionHistory());
    QVERIFY(model.isSyncingUsage());

    // A second session recorded while the first upload runs: its upload is dropped, not queued.
    f.scheduler.advance(1s);
    f.recordSession(1s);
    // Asking directly is dropped as well, not just the request that follows a recorded session.
    model.syncUsageWithAccount();
    f.runMain();
    QCOMPARE(f.usage.calls.size(), std::size_t(1));
    QCOMPARE(model.sessionHistory().size(), 2);

    f.usage.finish(0);
    QVERIFY(!model.isSyncingUsage());
    model.syncUsageWithAccount();
    f.runMain();
    // Finishing the first upload starts no other by itself; the second call comes from the
    // explicit request, and it brings both records.
    QCOMPARE(f.usage.calls.size(), std::size_t(2));
    QCOMPARE(f.usage.calls[1].records, model.sessionHistory());
    QVERIFY(f.logs.lines().filter(QStringLiteral("usage sync")).isEmpty());
    QVERIFY(f.lockViolations().isEmpty());
}

// A failure clears the syncing flag, so a later upload can start, and leaves the record in the
// history for it to carry.
void AppStateUsageTest::failedUploadIsLogged()
{
    ModelFixture f;
    AppState &model = f.make();
    f.recordSession(1s);
    f.usage.finish(0, QStringLiteral("The Internet connection appears to be offline."));
    QCOMPARE(f.logs.lines().filter(QStringLiteral("usage sync")),
        QStringList {QStringLiteral("usage sync failed: The Internet connection appears to be offline.")});
    QVERIFY(!model.isSyncingUsage());
    QCOMPARE(model.sessionHistory().size(), 1);
}

void AppStateUsageTest::emptyHistoryStartsNoUpload()
{
    ModelFixture f;
    AppState &model = f.make();
    model.syncUsageWithAccount();
    f.runMain();
    QVERIFY(f.usage.calls.empty());
    QVERIFY(!model.isSyncingUsage());
}

// The segment would end an hour before it began. Its length is held at 0 instead of becoming
// -3600, and the session still gets a record because it was connected.
void AppStateUsageTest::clockSetBackAddsNothing()
{
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    f.clock.set(f.clock.now().addSecs(-3600));
    model.stop();
    QCOMPARE(model.sessionHistory().size(), 1);
    QCOMPARE(model.sessionHistory().first().duration, 0.0);
}

// A repeated confirmation leaves the open segment alone. If it moved the start, the first 3 s
// would be lost and the duration would be 1.0 instead of 4.0.
void AppStateUsageTest::secondConfirmationKeepsTheSegmentStart()
{
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    const QDateTime opened = model.activeUsageSegmentStartedAt();
    f.scheduler.advance(3s);
    f.confirm();
    QCOMPARE(model.activeUsageSegmentStartedAt(), opened);
    f.scheduler.advance(1s);
    model.toggle();
    QCOMPARE(model.sessionHistory().first().duration, 4.0);
}

// The service fell silent 10 s into the session and the link was given up 16 s later: the time
// nobody heard is neither counted nor uploaded.
void AppStateUsageTest::silentServiceEndsTheTimeAtItsLastFrame()
{
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    const QDateTime lastFrame = f.clock.now().addSecs(10);
    // No capture level arrives during these 26 s, so the silence rule, which acts on levels, does
    // not send the session to standby first.
    f.scheduler.advance(26s);
    // Reported ahead of the error that ends the session, so the segment can close at the last
    // frame: 10 s are counted, not 26.
    f.lastClient().onSilent(lastFrame);
    f.lastClient().onError(QStringLiteral("connection lost: the service has not answered for 16 s"));
    f.runMain();
    QCOMPARE(model.status(), EngineStatus::error);
    QCOMPARE(model.sessionHistory().size(), 1);
    QCOMPARE(model.sessionHistory().first().duration, 10.0);
    QCOMPARE(model.totalTranslationSeconds(), 10.0);
    QCOMPARE(f.usage.calls.size(), size_t(1));
}

// Counting the jump as well would give 19 s in the first row and 15 s in the second.
void AppStateUsageTest::timeTheProgramDidNotRunIsNotCounted_data()
{
    QTest::addColumn<bool>("stopAtOnce");
    QTest::addColumn<double>("counted");
    QTest::newRow("noticed by the main thread's check") << false << 9.0;
    QTest::newRow("noticed by a stop right after it") << true << 5.0;
}

// 5 s connected, then the program stopped for 10 s (the clock jumps, nothing ran meanwhile):
// those 10 s are not translation, whether the session goes on for 4 s more or is stopped at once.
void AppStateUsageTest::timeTheProgramDidNotRunIsNotCounted()
{
    QFETCH(bool, stopAtOnce);
    QFETCH(double, counted);
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    f.scheduler.advance(5s);
    // Moves the clock without running any timer, which is how a suspended program looks to the
    // model when it continues.
    f.clock.advance(10s);
    if (!stopAtOnce) {
        f.runMain();
        QCOMPARE(model.currentSessionActiveSeconds(), 5.0);
        // The check closes the segment at its 5 s and opens another at the present time, so the
        // next 4 s bring the sum to 9.
        QCOMPARE(model.activeUsageSegmentStartedAt(), f.clock.now());
        f.scheduler.advance(4s);
    }
    // With stopAtOnce nothing has run since the jump, so the stop itself must leave out the 10 s.
    model.toggle();
    QCOMPARE(model.sessionHistory().size(), 1);
    QCOMPARE(model.sessionHistory().first().duration, counted);
    QCOMPARE(model.totalTranslationSeconds(), counted);
}

// Runs the slots under a QCoreApplication, without a GUI. The .moc include has to follow because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(AppStateUsageTest)
#include "AppStateUsageTest.moc"
