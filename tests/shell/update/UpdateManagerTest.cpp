/*
 * Drives the update manager through its whole life on test doubles: a scheduler whose time moves
 * only when a test advances it, a feed that replies when told to, and a dialog driver that records
 * what it was shown. A check goes from the scheduler or the menu to the feed, and what it finds
 * reaches the manager's version only after one more queued step. Tests therefore answer the feed
 * first and run the pending work second, and look at the version between the two where that order
 * matters. The message box tests use real widgets instead, and the last one looks at the shared
 * manager.
 */
#include "shell/update/UpdateManager.h"
#include "platform/update/UpdateDoubles.h"
#include "shell/update/MessageBoxUpdateUserDriver.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {
// Starts the updater and lets its first scheduled check find version 1.5 for the banner.
void announceScheduledFind(UpdaterRig &rig, UpdateManager &manager)
{
    manager.startUpdater();
    rig.scheduler.advance(60s);
    // The feed can be answered only after the clock has reached the first check at 60 s. The
    // answer alone changes nothing in the manager; running the pending work delivers it.
    rig.source.answer(feedOffering({"1.5"}));
    rig.scheduler.runPending();
}
} // namespace

class UpdateManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scheduledFindIsAnnouncedOnTheMainQueue();
    void userStartedCheckNeverSetsTheVersion();
    void startingTwiceStartsOnce();
    void menuCheckClearsTheShownVersionFirst();
    void userAttentionAndSessionEndClearTheVersion();
    void hopAfterTheManagerIsGoneDoesNothing();
    void bannerClearsTheVersion();
    void messageBoxReportsTheButtonPressed();
    void newMessageBoxReplacesTheOpenOne();
    void sharedIsMadeOnceAndNotStarted();
};

// The version is read three times: before the start, after the feed's answer and after the queued
// step. It must still be null at the second reading, which shows that the announcement is not made
// from inside the feed's callback.
void UpdateManagerTest::scheduledFindIsAnnouncedOnTheMainQueue()
{
    UpdaterRig rig;
    UpdateManager manager(rig.services(), UpdaterRig::options());
    QSignalSpy changed(&manager, &UpdateManager::availableVersionChanged);
    QVERIFY(manager.availableVersion().isNull());
    manager.startUpdater();
    rig.scheduler.advance(60s);
    // Of the two versions on offer the higher one is announced, and its text keeps the leading v
    // of the feed.
    rig.source.answer(feedOffering({"v1.2", "1.1"}));
    QVERIFY(manager.availableVersion().isNull());
    rig.scheduler.runPending();
    QCOMPARE(manager.availableVersion(), QStringLiteral("v1.2"));
    QCOMPARE(changed.size(), 1);
    // Announced in the window, never by a dialog.
    QVERIFY(rig.driver.shown.isEmpty());
}

// The result of a check the user asked for goes to a dialog. The spy's count of zero says more
// than the null version at the end: it also rules out a version that was set and then cleared
// again.
void UpdateManagerTest::userStartedCheckNeverSetsTheVersion()
{
    UpdaterRig rig;
    UpdateManager manager(rig.services(), UpdaterRig::options());
    QSignalSpy changed(&manager, &UpdateManager::availableVersionChanged);
    manager.checkForUpdatesFromMenu();
    rig.source.answer(feedOffering({"2.0"}));
    rig.scheduler.runPending();
    QCOMPARE(rig.driver.shown.size(), 1);
    rig.driver.press(false);
    rig.scheduler.runPending();
    QVERIFY(manager.availableVersion().isNull());
    QCOMPARE(changed.size(), 0);
}

void UpdateManagerTest::startingTwiceStartsOnce()
{
    UpdaterRig rig;
    UpdateManager manager(rig.services(), UpdaterRig::options());
    QSignalSpy started(&manager, &UpdateManager::hasStartedChanged);
    QVERIFY(!manager.hasStarted());
    QCOMPARE(rig.scheduler.pendingCount(), 0);
    manager.startUpdater();
    manager.startUpdater();
    QVERIFY(manager.hasStarted());
    QCOMPARE(started.size(), 1);
    QCOMPARE(rig.scheduler.pendingCount(), 1);
    // Two minutes are well past the first check at 60 s and far short of the next daily one, so a
    // second request here would mean that the second start had scheduled a check of its own.
    rig.scheduler.advance(2min);
    QCOMPARE(rig.source.requests.size(), 1);
}

void UpdateManagerTest::menuCheckClearsTheShownVersionFirst()
{
    UpdaterRig rig;
    UpdateManager manager(rig.services(), UpdaterRig::options());
    announceScheduledFind(rig, manager);
    QCOMPARE(manager.availableVersion(), QStringLiteral("1.5"));

    // The starting text is not null, so the test also fails if the menu check returns without
    // having fetched anything.
    QString versionWhenFetching = QStringLiteral("not fetched");
    // Reads the version at the very moment of the fetch. Looking only after the call could not
    // tell clearing before the fetch from clearing after it.
    rig.source.onFetch = [&] { versionWhenFetching = manager.availableVersion(); };
    manager.checkForUpdatesFromMenu();
    QVERIFY(versionWhenFetching.isNull());
    QVERIFY(manager.availableVersion().isNull());
}

void UpdateManagerTest::userAttentionAndSessionEndClearTheVersion()
{
    UpdaterRig rig;
    UpdateManager manager(rig.services(), UpdaterRig::options());
    announceScheduledFind(rig, manager);
    QCOMPARE(manager.availableVersion(), QStringLiteral("1.5"));

    // A check started through the updater itself (not the menu) shows the dialog; the attention
    // notice clears the banner's version.
    manager.updater().checkForUpdates();
    rig.source.answer(feedOffering({"1.5"}));
    QCOMPARE(manager.availableVersion(), QStringLiteral("1.5"));
    rig.scheduler.runPending();
    QVERIFY(manager.availableVersion().isNull());

    // The attention notice has just cleared the version, so it is put back by hand to let the end
    // of the session clear it on its own account.
    manager.setAvailableVersion(QStringLiteral("1.5"));
    // Accepting opens the download page at once, while the version is cleared only by the pending
    // work that follows.
    rig.driver.press(true);
    QCOMPARE(rig.opener.opened, QList<QUrl> {QUrl(QStringLiteral("https://quenlith.example/1.5"))});
    rig.scheduler.runPending();
    QVERIFY(manager.availableVersion().isNull());
}

void UpdateManagerTest::hopAfterTheManagerIsGoneDoesNothing()
{
    UpdaterRig rig;
    // Held by pointer so that it can be destroyed in mid-test while the rig, with the work still
    // queued in it, lives on.
    auto manager = std::make_unique<UpdateManager>(rig.services(), UpdaterRig::options());
    manager->startUpdater();
    rig.scheduler.advance(60s);
    rig.source.answer(feedOffering({"1.5"}));
    QCOMPARE(rig.scheduler.pendingCount(), 2); // the next daily check and the hop
    manager.reset();
    rig.scheduler.runPending();
    // Two days reach past the next daily check, so the count of one shows that neither the queued
    // step nor the timer left behind starts another fetch.
    rig.scheduler.advance(48h);
    QCOMPARE(rig.source.requests.size(), 1);
}

void UpdateManagerTest::bannerClearsTheVersion()
{
    UpdaterRig rig;
    UpdateManager manager(rig.services(), UpdaterRig::options());
    QSignalSpy changed(&manager, &UpdateManager::availableVersionChanged);
    // Setting by name returns true only for a property the class declares, so this also checks
    // that the version can be written through the meta-object.
    QVERIFY(manager.setProperty("availableVersion", QStringLiteral("1.5")));
    QCOMPARE(manager.availableVersion(), QStringLiteral("1.5"));
    manager.setProperty("availableVersion", QString());
    QVERIFY(manager.availableVersion().isNull());
    // The version is null already, so this third write must not signal: the two changes counted
    // are null to 1.5 and 1.5 to null.
    manager.setAvailableVersion(QString());
    QCOMPARE(changed.size(), 2);
}

void UpdateManagerTest::messageBoxReportsTheButtonPressed()
{
    const UpdateDialogTexts texts(QLocale(QLocale::English));
    for (const bool open : {true, false}) {
        MessageBoxUpdateUserDriver driver;
        QList<bool> answers;
        driver.show(texts.updateFound(QStringLiteral("1.2"), QStringLiteral("1.0")),
            [&](bool accepted) { answers << accepted; });
        QMessageBox *box = driver.currentBox();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("A new version of Quenlith is available"));
        QPushButton *button = nullptr;
        // The button is looked up by its English text, which is why the locale is fixed above, and
        // the order of the buttons does not matter.
        for (QAbstractButton *candidate : box->buttons()) {
            if (candidate->text() == (open ? QStringLiteral("Open the download page") : QStringLiteral("Later")))
                button = qobject_cast<QPushButton *>(candidate);
        }
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // Comparing the whole list also catches an answer that is reported twice.
        QCOMPARE(answers, QList<bool> {open});
        QTRY_VERIFY(!driver.currentBox());
    }
}

void UpdateManagerTest::newMessageBoxReplacesTheOpenOne()
{
    const UpdateDialogTexts texts(QLocale(QLocale::Russian));
    MessageBoxUpdateUserDriver driver;
    QList<bool> first;
    QList<bool> second;
    driver.show(texts.checkFailed(), [&](bool accepted) { first << accepted; });
    QPointer<QMessageBox> old = driver.currentBox();
    QCOMPARE(old->buttons().size(), 1);
    driver.show(texts.upToDate(QStringLiteral("1.0")), [&](bool accepted) { second << accepted; });
    // Showing the second box answers the first with false before the call returns. The old box
    // itself may be deleted later by the event loop, hence the wait on the guarded pointer.
    QCOMPARE(first, QList<bool> {false});
    QTRY_VERIFY(!old);
    QCOMPARE(driver.currentBox()->informativeText(), QStringLiteral("У вас последняя версия Quenlith (1.0)."));
    driver.currentBox()->buttons().first()->click();
    QCOMPARE(second, QList<bool> {true});
    QCOMPARE(first.size(), 1);
}

void UpdateManagerTest::sharedIsMadeOnceAndNotStarted()
{
    UpdateManager &shared = UpdateManager::shared();
    QCOMPARE(&UpdateManager::shared(), &shared);
    QVERIFY(!shared.hasStarted());
    QVERIFY(!shared.updater().isStarted());
    QVERIFY(shared.availableVersion().isNull());
    // The application owns the shared manager and so deletes it when it is destroyed itself.
    QCOMPARE(shared.parent(), QCoreApplication::instance());
}

QTEST_MAIN(UpdateManagerTest)
#include "UpdateManagerTest.moc"
