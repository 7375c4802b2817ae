/*
 * Checks how the model lists and selects what it captures: microphone, system audio or an
 * application, and for a browser one of its tabs. Selecting a browser asks the window helper for
 * its tabs in a background job, and the answer reaches the model only when the main scheduler
 * runs. Most tests therefore select first, then finish the tab jobs and then look at the model.
 * The helper's recorded runs show which listings and activations took place.
 */
#include "ModelFixture.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace std::chrono_literals;

using Candidate = RunningApplicationSource::Candidate;

class AppStateSourcesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refreshAppsListsNamedApplicationsButThisOne();
    void applicationSourceCapturesItsProcessTree();
    void sameSourceAgainKeepsTheTab();
    void otherSourceClearsTheTabAndListsAgain();
    void answersForAnotherSelectionAreDropped();
    void answerWithoutTheChosenTabClearsIt();
    void chosenTabIsBroughtForwardAtStart_data();
    void chosenTabIsBroughtForwardAtStart();
};

namespace {
// The process id ties the pieces together: it returns in the source id "app:4242" and in the
// helper's "list 4242".
const Candidate browser {4242, QStringLiteral("com.google.Chrome"), QStringLiteral("Google Chrome")};

// Lists the browser among the running applications and selects it; its window helper will answer
// @p windows when asked for its tabs.
void selectBrowser(ModelFixture &f, AppState &model, const QByteArray &windows)
{
    // The order matters. The helper's answer is set before the selection that asks for it, and the
    // list is refreshed first so that the id belongs to a known application.
    f.applications.candidates = {browser};
    f.windowHelper.answer(4242, windows);
    model.refreshApps();
    model.setSelectedSourceID(QStringLiteral("app:4242"));
}
const Candidate editor {512, QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")};
} // namespace

void AppStateSourcesTest::refreshAppsListsNamedApplicationsButThisOne()
{
    ModelFixture f;
    AppState &model = f.make();
    const qint32 own = qint32(QCoreApplication::applicationPid());
    // Covers each case of the filter: process 7 has no identifier but a name and stays, process 8
    // has neither and is dropped, and the test's own process is dropped although it has both.
    f.applications.candidates = {editor, {7, QString(), QStringLiteral("audacious")}, {8, QString(), QString()},
        {own, QStringLiteral("app.quenlith.Quenlith"), QStringLiteral("Quenlith")}, browser};
    QSignalSpy changed(&model, &AppState::runningAppsChanged);
    model.refreshApps();
    QCOMPARE(changed.count(), 1);
    // The list is sorted by name without regard to case: "audacious" comes before "Google Chrome",
    // while a plain comparison would put the lower-case name last.
    const QList<AppInfo> expected {{7, QString(), QStringLiteral("audacious")},
        {4242, QStringLiteral("com.google.Chrome"), QStringLiteral("Google Chrome")},
        {512, QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")}};
    QCOMPARE(model.runningApps(), expected);
    const QList<CaptureSource> sources = model.availableSources();
    // Microphone and system audio come first, followed by the three applications in their sorted
    // order, so source 3 is application 1, the browser.
    QCOMPARE(sources.size(), 5);
    QCOMPARE(sources.at(0).id(), QStringLiteral("mic"));
    QCOMPARE(sources.at(1).id(), QStringLiteral("system"));
    QCOMPARE(sources.at(3), CaptureSource::app(expected.at(1)));
}

void AppStateSourcesTest::applicationSourceCapturesItsProcessTree()
{
    ModelFixture f;
    AppState &model = f.make();
    f.applications.candidates = {editor};
    model.refreshApps();
    model.setSelectedSourceID(QStringLiteral("app:512"));
    QCOMPARE(model.selectedSource(), CaptureSource::app(model.runningApps().first()));
    f.startConnected();
    QCOMPARE(f.lastCapturer().target, std::optional(model.runningApps().first()));
    f.scheduler.advance(2s);
    model.toggle();
    QCOMPARE(model.sessionHistory().first().sourceID, QStringLiteral("app:512"));
    // The record keeps the name in capitals, unlike the application list.
    QCOMPARE(model.sessionHistory().first().sourceName, QStringLiteral("TEXT EDITOR"));
    // A text editor is no browser: no tab listing ever ran.
    f.finishTabJobs();
    // The jobs are finished first; otherwise a listing still under way could go unnoticed.
    QVERIFY(f.windowHelper.runs().isEmpty());
}

void AppStateSourcesTest::sameSourceAgainKeepsTheTab()
{
    ModelFixture f;
    AppState &model = f.make();
    selectBrowser(f, model, "1\t1\tNews\n2\t1\tMail\n");
    f.finishTabJobs();
    QCOMPARE(model.browserTabs().size(), 2);
    model.setSelectedTabID(QStringLiteral("2:1"));
    // The number of runs so far is the baseline: choosing the same source again must not add a
    // listing.
    const int runs = int(f.windowHelper.runs().size());
    // The stored id is overwritten by hand, so finding "app:4242" there afterwards proves that the
    // second selection wrote it again, even though it left the tab alone.
    f.settings->setValue("sourceID", "marker");
    model.setSelectedSourceID(QStringLiteral("app:4242"));
    f.finishTabJobs();
    QCOMPARE(model.selectedTabID(), QStringLiteral("2:1"));
    QCOMPARE(int(f.windowHelper.runs().size()), runs);
    QCOMPARE(f.settings->value("sourceID").toString(), QStringLiteral("app:4242"));
}

void AppStateSourcesTest::otherSourceClearsTheTabAndListsAgain()
{
    ModelFixture f;
    AppState &model = f.make();
    // Each line of the answer holds window, tab and title, parted by tabs. The second title is
    // only spaces and has to show up as "untitled".
    selectBrowser(f, model, "1\t1\tNews\n1\t2\t   \n");
    f.finishTabJobs();
    QCOMPARE(f.windowHelper.runs(), QStringList {"list 4242"});
    QCOMPARE(model.browserTabs().at(1).title, QStringLiteral("untitled"));
    model.setSelectedTabID(QStringLiteral("1:1"));
    model.setSelectedSourceID(QStringLiteral("mic"));
    // Leaving the browser drops both the chosen tab and the list, since their numbers mean nothing
    // for another source.
    QVERIFY(model.selectedTabID().isNull());
    QVERIFY(model.browserTabs().isEmpty());
}

void AppStateSourcesTest::answersForAnotherSelectionAreDropped()
{
    ModelFixture f;
    AppState &model = f.make();
    selectBrowser(f, model, "1\t1\tNews\n");
    // The background work is done but its answer still waits for the main scheduler. Changing the
    // source in this gap makes the answer belong to an old selection by the time runMain()
    // delivers it.
    QThreadPool::globalInstance()->waitForDone();
    model.setSelectedSourceID(QStringLiteral("system")); // the user moved on before the answer
    f.runMain();
    QVERIFY(model.browserTabs().isEmpty());
}

void AppStateSourcesTest::answerWithoutTheChosenTabClearsIt()
{
    ModelFixture f;
    AppState &model = f.make();
    selectBrowser(f, model, "1\t1\tNews\n1\t2\tMail\n");
    f.finishTabJobs();
    model.setSelectedTabID(QStringLiteral("1:2"));
    // The next listing no longer has tab "1:2". Refreshing the applications also lists the
    // selected browser's tabs again, and the choice is cleared because the new answer lacks it.
    f.windowHelper.answer(4242, "1\t1\tNews\n");
    model.refreshApps();
    f.finishTabJobs();
    QCOMPARE(model.browserTabs().size(), 1);
    QVERIFY(model.selectedTabID().isNull());
}

void AppStateSourcesTest::chosenTabIsBroughtForwardAtStart_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QStringList>("runs");
    // The chosen id "2:1" is split into window 2 and tab 1 for the activation, after the process
    // id.
    QTest::newRow("matching tab") << "2:1" << QStringList {"list 4242", "activate 4242 2 1"};
    // An id that is not in the list is accepted as the choice, but it leads to no activation and
    // does not keep the session from starting.
    QTest::newRow("no tab matches") << "9:9" << QStringList {"list 4242"};
    QTest::newRow("no tab chosen") << QString() << QStringList {"list 4242"};
}

void AppStateSourcesTest::chosenTabIsBroughtForwardAtStart()
{
    QFETCH(QString, tab);
    QFETCH(QStringList, runs);
    ModelFixture f;
    AppState &model = f.make();
    selectBrowser(f, model, "1\t1\tNews\n2\t1\tMail\n");
    f.finishTabJobs();
    model.setSelectedTabID(tab);
    model.toggle();
    // Checked before the tab jobs are finished, so capture does not wait for the tab to come
    // forward.
    QVERIFY(f.lastCapturer().started);
    f.finishTabJobs();
    // The exact list also shows that starting a session causes no second listing.
    QCOMPARE(f.windowHelper.runs(), runs);
}

QTEST_GUILESS_MAIN(AppStateSourcesTest)
#include "AppStateSourcesTest.moc"
