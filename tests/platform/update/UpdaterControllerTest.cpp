/*
 * Drives the updater through whole check sessions without network, windows or real time. A test
 * advances the manual clock to make checks fall due, answers the fetch that the fake source holds
 * open, presses a button of the recorded dialog, and compares what reached the delegate, the URL
 * opener, the log and the settings. The order matters, since a fetch must be open before it is
 * answered and a dialog shown before it is pressed. The rig is declared ahead of the controller in
 * the tests, so the services outlive the controller that points to them. The last test covers the
 * dialog texts alone.
 */
#include "platform/update/UpdaterController.h"
#include "platform/update/UpdateDialogTexts.h"
#include "platform/update/UpdateDoubles.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

/** Records the delegate traffic as lines, answering as configured. */
class RecordingDelegate final : public UpdaterDelegate
{
public:
    // The defaults describe a program that shows scheduled finds itself, so by default a dialog
    // appears only for a check the user started.
    bool gentle = true;
    bool handleScheduled = false;
    // Calls are kept in order as text, so one list comparison covers which calls came, their
    // arguments and their sequence.
    QStringList calls;

    bool supportsGentleScheduledUpdateReminders() const override { return gentle; }
    bool shouldHandleShowingScheduledUpdate(const UpdateFeed::Item &) const override { return handleScheduled; }
    void willHandleShowingUpdate(bool handled, const UpdateFeed::Item &update, CheckState state) override
    {
        // Gives lines such as "willHandle handled 1.2 user" or "willHandle unhandled 1.10
        // scheduled".
        calls << QStringLiteral("willHandle %1 %2 %3")
                     .arg(handled ? "handled" : "unhandled", update.displayVersion,
                         state.userInitiated ? "user" : "scheduled");
    }
    void didReceiveUserAttention(const UpdateFeed::Item &update) override
    {
        calls << QStringLiteral("attention ") + update.displayVersion;
    }
    void willFinishUpdateSession() override { calls << QStringLiteral("finish"); }
};

} // namespace

class UpdaterControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstCheckAfterAMinuteThenDaily();
    void restartHonoursTheLastCheck_data();
    void restartHonoursTheLastCheck();
    void failedScheduledCheckWaitsADay();
    void startingTwiceSchedulesOnce();
    void scheduledFindGoesToTheDelegate_data();
    void scheduledFindGoesToTheDelegate();
    void scheduledCheckWithoutUpdateIsSilent();
    void userCheckShowsItsResult_data();
    void userCheckShowsItsResult();
    void userCheckDuringAScheduledCheckShowsThatResult();
    void scheduledTickDuringAUserCheckFetchesNothingMore();
    void answerAfterTheControllerIsGoneIsIgnored();
    void dialogTextsFollowTheLocale_data();
    void dialogTextsFollowTheLocale();
};

void UpdaterControllerTest::firstCheckAfterAMinuteThenDaily()
{
    UpdaterRig rig;
    UpdaterController updater(rig.services(), UpdaterRig::options(), nullptr);
    const QDateTime started = rig.clock.now();
    updater.start();

    // Stopping one millisecond short and then stepping over the limit pins the delay to exactly 60
    // seconds.
    rig.scheduler.advance(59999ms);
    QCOMPARE(rig.source.requests.size(), 0);
    rig.scheduler.advance(1ms);
    QCOMPARE(rig.source.requests.size(), 1);
    QCOMPARE(rig.source.requests.first(), UpdaterRig::options().feedURL);
    // The fetch is still unanswered here, so the time is stored when the check starts and not when
    // it succeeds.
    QCOMPARE(rig.settings.value(UpdaterController::lastCheckTimeKey).toDateTime(), started.addSecs(60));
    // Offers just the running version, which is no update, so the day passes without a dialog.
    rig.source.answer(feedOffering({"1.0.0"}));

    rig.scheduler.advance(24h - 1ms);
    QCOMPARE(rig.source.requests.size(), 1);
    rig.scheduler.advance(1ms);
    QCOMPARE(rig.source.requests.size(), 2);
    rig.source.answer(feedOffering({}));
    rig.scheduler.advance(24h);
    QCOMPARE(rig.source.requests.size(), 3);
    // The checks fall at 60, 86460 and 172860 seconds after the start, and the stored time is that
    // of the third, which is still open.
    QCOMPARE(rig.settings.value(UpdaterController::lastCheckTimeKey).toDateTime(), started.addSecs(60 + 2 * 86400));
    QVERIFY(rig.driver.shown.isEmpty());
}

void UpdaterControllerTest::restartHonoursTheLastCheck_data()
{
    // A qint64 is an offset from the start in seconds, an invalid variant stores nothing, and
    // another type is stored as it is.
    QTest::addColumn<QVariant>("lastCheck");     // relative seconds as a date, or another stored value
    QTest::addColumn<qint64>("firstCheckAfter"); // seconds after start

    QTest::newRow("never checked") << QVariant() << qint64(60);
    // 3600 of the 86400 seconds have passed, so 82800 remain.
    QTest::newRow("an hour ago") << QVariant(qint64(-3600)) << qint64(86400 - 3600);
    // Only 30 seconds of the day remain, but a check never comes sooner than 60 seconds after the
    // start.
    QTest::newRow("just under a day ago") << QVariant(qint64(-86400 + 30)) << qint64(60);
    QTest::newRow("exactly a day ago") << QVariant(qint64(-86400)) << qint64(60);
    QTest::newRow("a week ago") << QVariant(qint64(-7 * 86400)) << qint64(60);
    QTest::newRow("a second ago") << QVariant(qint64(-1)) << qint64(86399);
    // Counting a day from a future time would put the check off for four days, so such a value is
    // treated as if there were none.
    QTest::newRow("in the future (clock set back)") << QVariant(qint64(3 * 86400)) << qint64(60);
    QTest::newRow("not a date") << QVariant(QStringLiteral("yesterday")) << qint64(60);
}

void UpdaterControllerTest::restartHonoursTheLastCheck()
{
    QFETCH(QVariant, lastCheck);
    QFETCH(qint64, firstCheckAfter);
    UpdaterRig rig;
    const QDateTime start = rig.clock.now();
    // The offset becomes a date only here, because it is relative to the rig's clock, which the
    // data function does not have.
    if (lastCheck.typeId() == QMetaType::LongLong)
        rig.settings.setValue(UpdaterController::lastCheckTimeKey, start.addSecs(lastCheck.toLongLong()));
    else if (lastCheck.isValid())
        rig.settings.setValue(UpdaterController::lastCheckTimeKey, lastCheck);
    // What a restart reads comes from the file, not from the writer's cache.
    rig.settings.sync();
    QSettings reread(rig.settings.fileName(), QSettings::IniFormat);
    UpdaterController::Services services = rig.services();
    // The controller reads through the second settings object, while the rig's own one was used
    // for writing.
    services.settings = &reread;

    UpdaterController updater(services, UpdaterRig::options(), nullptr);
    updater.start();
    QCOMPARE(updater.nextScheduledCheck(), start.addSecs(firstCheckAfter));
    rig.scheduler.advance(std::chrono::seconds(firstCheckAfter) - 1ms);
    QCOMPARE(rig.source.requests.size(), 0);
    rig.scheduler.advance(1ms);
    QCOMPARE(rig.source.requests.size(), 1);
}

// A failure counts as the day's check: it is logged, shows no dialog and brings no early retry.
// Both kinds are covered, a fetch that fails and a body that is not well-formed.
void UpdaterControllerTest::failedScheduledCheckWaitsADay()
{
    UpdaterRig rig;
    UpdaterController updater(rig.services(), UpdaterRig::options(), nullptr);
    updater.start();
    rig.scheduler.advance(60s);
    rig.source.fail(QStringLiteral("the update feed could not be fetched (ConnectionRefusedError)"));
    QCOMPARE(rig.log.lines(),
        QStringList {
            QStringLiteral("update check failed: the update feed could not be fetched (ConnectionRefusedError)")});
    QVERIFY(rig.driver.shown.isEmpty());

    rig.scheduler.advance(24h - 1ms);
    QCOMPARE(rig.source.requests.size(), 1);
    // A single pending task is the next daily check; a retry would show up as a second one.
    QCOMPARE(rig.scheduler.pendingCount(), 1);
    rig.scheduler.advance(1ms);
    QCOMPARE(rig.source.requests.size(), 2);
    rig.source.answer("<rss><channel>");
    QCOMPARE(rig.log.lines().size(), 2);
    // Only the start of the line is compared, as the parser's own detail may follow it.
    QVERIFY2(rig.log.lines().last().startsWith(QLatin1String("update check failed: the feed is not well-formed XML")),
        qPrintable(rig.log.lines().last()));
}

void UpdaterControllerTest::startingTwiceSchedulesOnce()
{
    UpdaterRig rig;
    UpdaterController updater(rig.services(), UpdaterRig::options(), nullptr);
    updater.start();
    rig.scheduler.advance(30s);
    // Comes halfway through the first minute, so a restarted countdown and a second one would both
    // be noticed.
    updater.start();
    QVERIFY(updater.isStarted());
    QCOMPARE(rig.scheduler.pendingCount(), 1);
    rig.scheduler.advance(30s);
    QCOMPARE(rig.source.requests.size(), 1);
    // Now 90 seconds after the first start, which is when a countdown begun by the second start
    // would run out.
    rig.scheduler.advance(30s);
    QCOMPARE(rig.source.requests.size(), 1);
}

// The dialog is left to the program only if it supports gentle reminders and declines the dialog
// for this find. Without gentle reminders, its answer about handling does not matter.
void UpdaterControllerTest::scheduledFindGoesToTheDelegate_data()
{
    QTest::addColumn<bool>("gentle");
    QTest::addColumn<bool>("handleScheduled");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("dialogs");

    // There is no attention line and no dialog, since the program has only been told of the find.
    QTest::newRow("program shows it") << true << false << QStringList {"willHandle unhandled 1.10 scheduled"} << 0;
    QTest::newRow("program asks for the dialog")
        << true << true << QStringList {"willHandle handled 1.10 scheduled", "attention 1.10"} << 1;
    QTest::newRow("no gentle reminders") << false << false
                                         << QStringList {"willHandle handled 1.10 scheduled", "attention 1.10"} << 1;
}

void UpdaterControllerTest::scheduledFindGoesToTheDelegate()
{
    QFETCH(bool, gentle);
    QFETCH(bool, handleScheduled);
    QFETCH(QStringList, calls);
    QFETCH(int, dialogs);
    UpdaterRig rig;
    RecordingDelegate delegate;
    delegate.gentle = gentle;
    delegate.handleScheduled = handleScheduled;
    UpdaterController updater(rig.services(), UpdaterRig::options("1.9"), &delegate);
    updater.start();
    rig.scheduler.advance(60s);
    // The running version is 1.9, so 1.10 is the one to report although it is neither first nor
    // last in the feed.
    rig.source.answer(feedOffering({"1.2", "1.10", "1.9"}));
    // Compared before a button is pressed, so the expected lists hold no "finish" yet.
    QCOMPARE(delegate.calls, calls);
    QCOMPARE(rig.driver.shown.size(), dialogs);
    // Pressing takes the first waiting answer, so it is possible only where a dialog was shown.
    if (dialogs) {
        rig.driver.press(false);
        QCOMPARE(delegate.calls.last(), QStringLiteral("finish"));
        QVERIFY(rig.opener.opened.isEmpty());
    }
}

void UpdaterControllerTest::scheduledCheckWithoutUpdateIsSilent()
{
    UpdaterRig rig;
    RecordingDelegate delegate;
    UpdaterController updater(rig.services(), UpdaterRig::options("2.0"), &delegate);
    updater.start();
    rig.scheduler.advance(60s);
    // 2.0.0 equals the running 2.0 and 1.10 is below it, so there is nothing to offer.
    rig.source.answer(feedOffering({"1.10", "2.0.0"}));
    // Not even a "finish" is expected, as no update session was shown.
    QVERIFY(delegate.calls.isEmpty());
    QVERIFY(rig.driver.shown.isEmpty());
    QVERIFY(rig.log.lines().isEmpty());
}

// A check the user asked for has to end in one dialog whatever comes of it: an update, no update
// or a failure. Failures are logged as well, hence the last column.
void UpdaterControllerTest::userCheckShowsItsResult_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QVariant>("answer"); // a body, or a failure text as a string list
    QTest::addColumn<bool>("press");
    QTest::addColumn<QString>("dialogTitle");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("logLines");

    const QVariant twoReleases = feedOffering({"1.1", "1.2"});
    QTest::newRow("update, open the page")
        << "1.0" << twoReleases << true << "A new version of Quenlith is available"
        << "https://quenlith.example/1.2" << QStringList {"willHandle handled 1.2 user", "attention 1.2", "finish"}
        << 0;
    QTest::newRow("update, later") << "1.0" << twoReleases << false << "A new version of Quenlith is available"
                                   << QString()
                                   << QStringList {"willHandle handled 1.2 user", "attention 1.2", "finish"} << 0;
    // The button is accepted here too, but only the dialog for a found update opens a page.
    QTest::newRow("up to date") << "1.2.0" << twoReleases << true << "Quenlith is up to date" << QString()
                                << QStringList {"finish"} << 0;
    QTest::newRow("unreachable") << "1.0" << QVariant(QStringList {"the update feed answered HTTP 503"}) << true
                                 << "Could not check for updates" << QString() << QStringList {"finish"} << 1;
    QTest::newRow("malformed") << "1.0" << QVariant(QByteArray("<html>")) << true << "Could not check for updates"
                               << QString() << QStringList {"finish"} << 1;
    // The feed is good, but "dev" cannot be compared with it, so the result is a failure and not
    // "up to date".
    QTest::newRow("running version unreadable")
        << "dev" << twoReleases << true << "Could not check for updates" << QString() << QStringList {"finish"} << 1;
}

void UpdaterControllerTest::userCheckShowsItsResult()
{
    QFETCH(QString, running);
    QFETCH(QVariant, answer);
    QFETCH(bool, press);
    QFETCH(QString, dialogTitle);
    QFETCH(QString, opened);
    QFETCH(QStringList, calls);
    QFETCH(int, logLines);
    UpdaterRig rig;
    RecordingDelegate delegate;
    UpdaterController updater(rig.services(), UpdaterRig::options(running), &delegate);

    updater.checkForUpdates();
    QVERIFY(updater.isChecking());
    // The variant's type tells the two kinds of answer apart: a string list carries the failure
    // text, a byte array the body.
    if (answer.typeId() == QMetaType::QStringList)
        rig.source.fail(answer.toStringList().first());
    else
        rig.source.answer(answer.toByteArray());
    // The check is over as soon as its answer is handled, even though the dialog is still open.
    QVERIFY(!updater.isChecking());
    QCOMPARE(rig.driver.shown.size(), 1);
    QCOMPARE(rig.driver.shown.first().title, dialogTitle);
    // Has to come before the comparisons below, because the page opens and "finish" is recorded
    // only once the dialog is answered.
    rig.driver.press(press);
    QCOMPARE(rig.opener.opened, opened.isEmpty() ? QList<QUrl> {} : QList<QUrl> {QUrl(opened)});
    QCOMPARE(delegate.calls, calls);
    QCOMPARE(rig.log.lines().size(), logLines);
    // A check the user started does not move the schedule.
    QVERIFY(!rig.settings.contains(UpdaterController::lastCheckTimeKey));
    // start() was not called, so a pending task could only have come from the user's check.
    QCOMPARE(rig.scheduler.pendingCount(), 0);
}

// A user's request joins a check already under way and turns it into a user check, so its result
// is shown without a second fetch.
void UpdaterControllerTest::userCheckDuringAScheduledCheckShowsThatResult()
{
    UpdaterRig rig;
    RecordingDelegate delegate;
    UpdaterController updater(rig.services(), UpdaterRig::options(), &delegate);
    updater.start();
    rig.scheduler.advance(60s);
    updater.checkForUpdates();
    QCOMPARE(rig.source.requests.size(), 1);
    rig.source.answer(feedOffering({"3.0"}));
    // With the delegate's defaults, a scheduled find would read "unhandled ... scheduled" and show
    // no dialog, so this line proves the switch.
    QCOMPARE(delegate.calls.first(), QStringLiteral("willHandle handled 3.0 user"));
    QCOMPARE(rig.driver.shown.size(), 1);
}

// The reverse case: the scheduled time comes while a user's check is open. The tick must not fetch
// again, and the user still gets a dialog, here for an empty feed.
void UpdaterControllerTest::scheduledTickDuringAUserCheckFetchesNothingMore()
{
    UpdaterRig rig;
    UpdaterController updater(rig.services(), UpdaterRig::options(), nullptr);
    updater.start();
    // One second short of the first scheduled check, so that the next step makes it fall due while
    // the fetch is open.
    rig.scheduler.advance(59s);
    updater.checkForUpdates();
    rig.scheduler.advance(1s);
    QCOMPARE(rig.source.requests.size(), 1);
    rig.source.answer(feedOffering({}));
    QCOMPARE(rig.driver.shown.size(), 1);
    // The skipped tick still counts as the day's check.
    QCOMPARE(updater.nextScheduledCheck(), rig.clock.now().addDays(1));
}

// The fetch's callback stays with the source after the controller is destroyed, so a late answer
// must find out that its receiver is gone.
void UpdaterControllerTest::answerAfterTheControllerIsGoneIsIgnored()
{
    UpdaterRig rig;
    RecordingDelegate delegate;
    {
        // The inner scope destroys the controller while both a fetch and a scheduled check are
        // outstanding.
        UpdaterController updater(rig.services(), UpdaterRig::options(), &delegate);
        updater.start();
        updater.checkForUpdates();
    }
    rig.source.answer(feedOffering({"9.0"}));
    // Two days would cover the first scheduled check and a daily one after it, so the unchanged
    // request count shows that the schedule ended with the controller.
    rig.scheduler.advance(48h);
    QVERIFY(delegate.calls.isEmpty());
    QVERIFY(rig.driver.shown.isEmpty());
    QCOMPARE(rig.source.requests.size(), 1);
}

// Russian is the only translation among these locales, and the others get the English texts.
void UpdaterControllerTest::dialogTextsFollowTheLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("foundTitle");
    QTest::addColumn<QString>("foundText");
    QTest::addColumn<QString>("openButton");
    QTest::addColumn<QString>("laterButton");
    QTest::addColumn<QString>("upToDateText");

    QTest::newRow("Russian")
        << QLocale(QLocale::Russian, QLocale::Russia) << QStringLiteral("Доступна новая версия Quenlith")
        << QStringLiteral("Вышла версия Quenlith 1.2, у вас установлена 1.0. Скачать её можно на странице загрузки.")
        << QStringLiteral("Открыть страницу загрузки") << QStringLiteral("Позже")
        << QStringLiteral("У вас последняя версия Quenlith (1.0).");
    const QString englishText
        = QStringLiteral("Quenlith 1.2 is out; you have 1.0. You can get it from the download page.");
    // Ukrainian is listed to show that a related language does not fall into the Russian branch,
    // and the C locale covers a system with no language set.
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German),
             QLocale(QLocale::Ukrainian), QLocale::c()})
        QTest::newRow(qPrintable(locale.name()))
            << locale << QStringLiteral("A new version of Quenlith is available") << englishText
            << QStringLiteral("Open the download page") << QStringLiteral("Later")
            << QStringLiteral("You have the latest version of Quenlith (1.0).");
}

void UpdaterControllerTest::dialogTextsFollowTheLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, foundTitle);
    QFETCH(QString, foundText);
    QFETCH(QString, openButton);
    QFETCH(QString, laterButton);
    QFETCH(QString, upToDateText);
    const UpdateDialogTexts texts(locale);
    const UpdateUserDriver::Dialog found = texts.updateFound(QStringLiteral("1.2"), QStringLiteral("1.0"));
    QCOMPARE(found.title, foundTitle);
    QCOMPARE(found.text, foundText);
    QCOMPARE(found.acceptButton, openButton);
    QCOMPARE(found.rejectButton, laterButton);
    const UpdateUserDriver::Dialog upToDate = texts.upToDate(QStringLiteral("1.0"));
    QCOMPARE(upToDate.text, upToDateText);
    // An empty reject label stands for a dialog with a single button, since there is nothing to
    // decline.
    QVERIFY(upToDate.rejectButton.isEmpty());
    const UpdateUserDriver::Dialog failed = texts.checkFailed();
    QVERIFY(!failed.title.isEmpty() && !failed.text.isEmpty() && failed.rejectButton.isEmpty());
    // The Russian label is written in Cyrillic letters, so the two strings look alike but do not
    // compare equal.
    QCOMPARE(failed.acceptButton, texts.isRussian() ? QStringLiteral("ОК") : QStringLiteral("OK"));
}

// Runs the tests under a core application without a GUI, which is enough because the dialogs and
// the URL opener are fakes.
QTEST_GUILESS_MAIN(UpdaterControllerTest)
#include "UpdaterControllerTest.moc"
