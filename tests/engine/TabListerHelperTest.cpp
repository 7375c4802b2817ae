// Browser tabs end to end: the real window helper as the child process, this test playing the
// window manager on the test X server, answers on the real main queue.

#include "FakeWindowManager.h"
#include "engine/TabLister.h"
#include "platform/core/QtMainScheduler.h"
#include "platform/desktop/WindowHelper.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// The fake windows merely claim this number. The next number owns one window of another program,
// and the one after that owns none.
constexpr qint32 browserPid = 515151;

FakeWindowManager::Window window(qint32 pid, const QByteArray &title)
{
    FakeWindowManager::Window w;
    w.pid = pid;
    w.instanceName = "google-chrome";
    w.className = "Google-chrome";
    w.netName = title;
    return w;
}

} // namespace

class TabListerHelperTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void listsEveryWindowOfALongListAsOneTab();
    void bringsTheChosenTabForward();
    void activatesNothingForATabThatIsGone();
    void answersAnEmptyListForAnApplicationWithoutWindows();

private:
    QList<BrowserTab> listOnce(const AppInfo &app);

    // Filled once in initTestCase() and shared by the tests, which change neither the windows nor
    // the two lists.
    std::unique_ptr<FakeWindowManager> m_wm;
    std::unique_ptr<TabLister> m_lister;
    // Runs parallel to m_titles once the other program's window is taken out: index i belongs to
    // the tab whose first number is i + 1.
    QList<quint32> m_ids;
    QList<QByteArray> m_titles;
    const AppInfo m_browser {browserPid, "google-chrome", "Google Chrome"};
};

void TabListerHelperTest::initTestCase()
{
    m_wm = std::make_unique<FakeWindowManager>();
    QVERIFY2(m_wm->isConnected(), "needs the X server of scripts/with-test-services.sh");
    // The lister gets the real helper as a plain function from arguments to output, and the shared
    // main queue, so its answers need a running event loop.
    m_lister = std::make_unique<TabLister>([helper = WindowHelper(QStringLiteral(QUENLITH_WINDOW_HELPER))](
                                               const QStringList &arguments) { return helper.run(arguments); },
        QtMainScheduler::shared());

    // Far more than a pipe holds (64 KiB): the answer must be read while the helper writes it.
    QList<FakeWindowManager::Window> windows;
    // Each title but one takes a little over 250 bytes, so 400 of them come to about 100 KB.
    for (int i = 0; i < 400; ++i) {
        // The leading spaces are there to be trimmed from the answer, and the dash is a multi-byte
        // character that must survive the pipe.
        QByteArray title = "  Tab " + QByteArray::number(i + 1) + " — " + QByteArray(240, 'x');
        // One blank title, at index 7, has to come back as "untitled".
        if (i == 7)
            title = "   ";
        m_titles.append(title);
        windows.append(window(browserPid, title));
        // Stands between the browser's second and third windows. If it were counted, every later
        // tab number would be one too high.
        if (i == 1)
            windows.append(window(browserPid + 1, "another program"));
    }
    // The ids are used in the order of the windows added, so index 2 is the window inserted after
    // the first two.
    m_ids = m_wm->addAll(windows);
    m_ids.removeAt(2); // the other program's window
}

// Turns the asynchronous listing into a plain call. The checks sit in lambdas returning nothing
// because the test macros leave by a bare return, which a function with a result can't contain; a
// failed check therefore ends only its lambda.
QList<BrowserTab> TabListerHelperTest::listOnce(const AppInfo &app)
{
    int completions = 0;
    QList<BrowserTab> answer;
    m_lister->listTabs(app, [&](QList<BrowserTab> tabs) {
        ++completions;
        answer = std::move(tabs);
    });
    // The completion only ever runs on this (the main) thread, from its event loop.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 10000); }();
    // Keeps the event loop running a little longer, so that a second completion would be counted.
    QTest::qWait(50);
    [&] { QCOMPARE(completions, 1); }();
    return answer;
}

// The first number counts the browser's windows from 1 and the second is 1 throughout, as each
// window stands for one tab.
void TabListerHelperTest::listsEveryWindowOfALongListAsOneTab()
{
    const QList<BrowserTab> tabs = listOnce(m_browser);
    QCOMPARE(tabs.size(), 400);
    for (int i = 0; i < tabs.size(); ++i) {
        const QString title = i == 7 ? QStringLiteral("untitled") : QString::fromUtf8(m_titles[i]).trimmed();
        QCOMPARE(tabs[i], (BrowserTab {i + 1, 1, title}));
    }
}

// Tab 3 is the browser's third window but the fourth one added, so the activated id shows that the
// other program's window was skipped.
void TabListerHelperTest::bringsTheChosenTabForward()
{
    m_lister->activate(BrowserTab {3, 1, "Tab 3"}, m_browser);
    const std::optional<FakeWindowManager::Activation> activation = m_wm->waitForActivation(10s);
    QVERIFY(activation);
    QCOMPARE(activation->window, m_ids.at(2));
}

// Each window has only tab 1, and window 401 is one past the end. Proving that nothing happens
// takes the full second of waiting.
void TabListerHelperTest::activatesNothingForATabThatIsGone()
{
    m_lister->activate(BrowserTab {1, 2, "no such tab"}, m_browser);
    m_lister->activate(BrowserTab {401, 1, "no such window"}, m_browser);
    QVERIFY(!m_wm->waitForActivation(1s));
}

// "Research" contains the keyword "arc", so the empty answer can't be put down to the name.
// listOnce() also demands that the completion still runs.
void TabListerHelperTest::answersAnEmptyListForAnApplicationWithoutWindows()
{
    QCOMPARE(listOnce(AppInfo {browserPid + 2, "org.example.Research", "Research"}), QList<BrowserTab> {});
}

QTEST_GUILESS_MAIN(TabListerHelperTest)
#include "TabListerHelperTest.moc"
