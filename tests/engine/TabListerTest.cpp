// The browser-tab rules without a browser: the keyword test, the reading of a listing answer, the
// helper's arguments and the delivery of answers, and the model's selection decisions.

#include "engine/TabLister.h"
#include "ManualClock.h"
#include "ManualMainScheduler.h"
#include "engine/BrowserTabRules.h"

#include <QMutex>
#include <QTest>

#include <atomic>

// Lets a list of tabs be a column of the data table below.
Q_DECLARE_METATYPE(QList<BrowserTab>)

class TabListerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recognisesBrowsersByKeyword_data();
    void recognisesBrowsersByKeyword();
    void readsTheListingAnswer_data();
    void readsTheListingAnswer();
    void dropsAnAnswerThatIsNotUtf8();
    void listsThroughTheHelperAndAnswersOnTheMainQueueOnce();
    void activatesThroughTheHelperInTheBackground();
    void tabIdentity();
    void listsOnlyTheSelectedBrowser();
    void dropsAnAnswerForAnotherSelection();
    void keepsTheChosenTabOnlyWhileTheAnswerHoldsIt();
};

// The rows pin down a plain search for keywords inside the id and the name, ignoring case. It is
// deliberately loose about word limits, so some programs that are not browsers count as browsers
// too.
void TabListerTest::recognisesBrowsersByKeyword_data()
{
    QTest::addColumn<QString>("bundleID");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("browser");
    QTest::newRow("chrome by id and name") << "google-chrome"
                                           << "Google Chrome" << true;
    QTest::newRow("keyword in the id only") << "com.brave.Browser"
                                            << "Brave" << true;
    // An empty id must not prevent a match on the name.
    QTest::newRow("keyword in the name only, any case") << ""
                                                        << "VIVALDI" << true;
    QTest::newRow("opera") << "opera"
                           << "Opera" << true;
    QTest::newRow("yandex") << "yandex-browser"
                            << "Yandex" << true;
    QTest::newRow("edge") << "microsoft-edge"
                          << "Microsoft Edge" << true;
    QTest::newRow("comet") << ""
                           << "Comet" << true;
    QTest::newRow("safari") << ""
                            << "Safari" << true;
    // "Research" holds the letters "arc", and that is enough for a match.
    QTest::newRow("arc inside a word") << "org.example.Research"
                                       << "Research Notes" << true;
    // The same with "edge" at the end of "Knowledge".
    QTest::newRow("edge inside a word") << ""
                                        << "Knowledge Base" << true;
    // The id has no keyword here; the word "Browser" in the name makes the match.
    QTest::newRow("the word browser") << "org.gnome.Epiphany"
                                      << "Web Browser" << true;
    // Glued together, the two texts would read "arc". With a space between them they read "ar c",
    // which doesn't match.
    QTest::newRow("not across the joining space") << "ar"
                                                  << "c" << false;
    QTest::newRow("firefox has no keyword") << "firefox-esr"
                                            << "Firefox ESR" << false;
    // The two words share only "chrom", so the keyword is "chrome" in full and not a shorter stem.
    QTest::newRow("chromium is not chrome") << "chromium"
                                            << "Chromium" << false;
    QTest::newRow("a player") << "org.videolan.VLC"
                              << "VLC media player" << false;
    QTest::newRow("nothing") << ""
                             << "" << false;
}

// The process number 42 is arbitrary; the expected result follows from id and name.
void TabListerTest::recognisesBrowsersByKeyword()
{
    QFETCH(QString, bundleID);
    QFETCH(QString, name);
    QFETCH(bool, browser);
    QCOMPARE(TabLister::isBrowser(AppInfo {42, bundleID, name}), browser);
}

// A line holds two whole numbers and a title, separated by tabs. A line that breaks this form is
// dropped by itself, and the good lines around it are kept in order.
void TabListerTest::readsTheListingAnswer_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QList<BrowserTab>>("tabs");
    QTest::newRow("one line") << "1\t2\tNews\n" << QList<BrowserTab> {{1, 2, "News"}};
    // The end of the text closes the last line as well as a line feed does.
    QTest::newRow("no final line feed") << "1\t1\tA\n2\t1\tB" << QList<BrowserTab> {{1, 1, "A"}, {2, 1, "B"}};
    QTest::newRow("empty lines left out") << "\n\n1\t1\tA\n\n" << QList<BrowserTab> {{1, 1, "A"}};
    // Only the first two tabs separate parts. The rest, with its own tab in front of "Mail", is
    // the title and is then trimmed at both ends.
    QTest::newRow("title trimmed of spaces and tabs") << "3\t4\t \t Mail  \t\n" << QList<BrowserTab> {{3, 4, "Mail"}};
    // A title with nothing left after trimming is replaced, so the user has something to read in
    // the list.
    QTest::newRow("blank title") << "1\t1\t   \n" << QList<BrowserTab> {{1, 1, "untitled"}};
    QTest::newRow("empty title") << "1\t1\t\n" << QList<BrowserTab> {{1, 1, "untitled"}};
    // A third tab belongs to the title, and trimming touches only the ends.
    QTest::newRow("tab inside the title kept") << "1\t1\tleft\tright\n" << QList<BrowserTab> {{1, 1, "left\tright"}};
    // QString::trimmed() would remove both the no-break space and the carriage return, so it can't
    // replace the narrower trimming expected here.
    QTest::newRow("other white space kept") << "1\t1\t\u00a0Page\r\n" << QList<BrowserTab> {{1, 1, "\u00a0Page\r"}};
    // Either sign is accepted, and a negative number is not out of range.
    QTest::newRow("signs") << "+1\t-2\tSigned\n" << QList<BrowserTab> {{1, -2, "Signed"}};
    QTest::newRow("first part not a number") << "x\t1\tNo\n1\t1\tYes\n" << QList<BrowserTab> {{1, 1, "Yes"}};
    QTest::newRow("second part not a number") << "1\t1a\tNo\n" << QList<BrowserTab> {};
    // Numbers, unlike titles, are not trimmed: one space in front costs the whole line.
    QTest::newRow("space before a number") << " 1\t1\tNo\n" << QList<BrowserTab> {};
    QTest::newRow("sign alone") << "-\t1\tNo\n" << QList<BrowserTab> {};
    QTest::newRow("empty number") << "\t1\tNo\n" << QList<BrowserTab> {};
    // U+0663 is a digit in Unicode, but only ASCII digits count.
    QTest::newRow("non-ASCII digits") << "\u0663\t1\tNo\n" << QList<BrowserTab> {};
    // Both ends of the 64-bit range must be read exactly. The lower one has a magnitude one
    // greater than the upper, so reading the digits as a positive number and negating it would
    // overflow.
    QTest::newRow("largest number") << "9223372036854775807\t-9223372036854775808\tEdge\n"
                                    << QList<BrowserTab> {{std::numeric_limits<qint64>::max(),
                                           std::numeric_limits<qint64>::min(), "Edge"}};
    // One above the largest value: the line is dropped, with no wrapping or clamping.
    QTest::newRow("number too large") << "9223372036854775808\t1\tNo\n" << QList<BrowserTab> {};
    // Without a second tab there is no title part, and the line goes. An empty title after a
    // second tab, as in a row above, is kept.
    QTest::newRow("one tab only") << "1\tTitle\n2\t1\tOk\n" << QList<BrowserTab> {{2, 1, "Ok"}};
    QTest::newRow("no tab at all") << "garbage\n" << QList<BrowserTab> {};
    QTest::newRow("nothing") << "" << QList<BrowserTab> {};
}

void TabListerTest::readsTheListingAnswer()
{
    QFETCH(QString, output);
    QFETCH(QList<BrowserTab>, tabs);
    QCOMPARE(TabLister::parseTabs(output), tabs);
}

// Decoding is all or nothing, unlike the reading of lines. A lone byte e9 is not valid UTF-8, so
// the whole text becomes empty and even the good second line is lost.
void TabListerTest::dropsAnAnswerThatIsNotUtf8()
{
    QCOMPARE(TabLister::decodeOutput("1\t1\tCaf\xc3\xa9\n"), QStringLiteral("1\t1\tCafé\n"));
    QCOMPARE(TabLister::decodeOutput("1\t1\tCaf\xe9\n2\t1\tOk\n"), QString());
}

// Follows one listing from the helper call on a background thread, through parsing, to the
// completion on the main queue. The manual queue runs nothing by itself, so the test can look at
// the state before and after delivery.
void TabListerTest::listsThroughTheHelperAndAnswersOnTheMainQueueOnce()
{
    ManualClock clock;
    ManualMainScheduler mainQueue(clock);
    // The helper function may run on another thread than the test, so the record of calls is
    // guarded.
    QMutex mutex;
    QList<QStringList> calls;
    TabLister lister(
        [&](const QStringList &arguments) {
            QMutexLocker lock(&mutex);
            calls.append(arguments);
            return QByteArray("1\t1\tFirst\nnoise\n2\t1\tSecond\n");
        },
        mainQueue);

    int completions = 0;
    QList<BrowserTab> answer;
    Qt::HANDLE completionThread = nullptr;
    lister.listTabs(AppInfo {4242, "google-chrome", "Google Chrome"}, [&](QList<BrowserTab> tabs) {
        ++completions;
        answer = tabs;
        completionThread = QThread::currentThreadId();
    });
    // Nothing is delivered until the main queue runs, however long the background work takes.
    QTRY_COMPARE(mainQueue.pendingCount(), 1);
    // The answer is already waiting in the queue here, so a zero shows that the worker did not
    // call the completion directly.
    QCOMPARE(completions, 0);
    mainQueue.runPending();
    QCOMPARE(completions, 1);
    QCOMPARE(completionThread, QThread::currentThreadId());
    QCOMPARE(answer, (QList<BrowserTab> {{1, 1, "First"}, {2, 1, "Second"}}));
    // One helper run with the process number as decimal text.
    QCOMPARE(calls, (QList<QStringList> {{"list", "4242"}}));
    // A second delivery left in the queue would show up in the count now.
    mainQueue.runPending();
    QCOMPARE(completions, 1);
}

// The helper receives the process number, then the tab's two numbers in the order of BrowserTab:
// 77, 2, 5. The title is not passed on.
void TabListerTest::activatesThroughTheHelperInTheBackground()
{
    ManualClock clock;
    ManualMainScheduler mainQueue(clock);
    QMutex mutex;
    QList<QStringList> calls;
    std::atomic<bool> ranOnThisThread = false;
    const Qt::HANDLE testThread = QThread::currentThreadId();
    TabLister lister(
        [&](const QStringList &arguments) {
            // Held until the function returns, so whoever sees the call in the list also finds the
            // thread flag settled.
            QMutexLocker lock(&mutex);
            calls.append(arguments);
            if (QThread::currentThreadId() == testThread)
                ranOnThisThread = true;
            return QByteArray("ignored");
        },
        mainQueue);
    lister.activate(BrowserTab {2, 5, "Mail"}, AppInfo {77, "vivaldi", "Vivaldi"});
    // The macro evaluates its expression again and again while it waits, so the lambda takes the
    // lock and copies the list each time.
    QTRY_COMPARE(([&] {
        QMutexLocker lock(&mutex);
        return calls;
    }()),
        (QList<QStringList> {{"activate", "77", "2", "5"}}));
    QVERIFY(!ranOnThisThread);
    QCOMPARE(mainQueue.pendingCount(), 0); // activation reports nothing
}

// The id is made of the two numbers only, while equality also compares the title: a tab whose
// title changed keeps its id but is no longer equal. Equal tabs must hash alike.
void TabListerTest::tabIdentity()
{
    const BrowserTab tab {2, 5, "Mail"};
    QCOMPARE(tab.id(), QStringLiteral("2:5"));
    QCOMPARE((BrowserTab {-1, 10, "x"}).id(), QStringLiteral("-1:10"));
    QVERIFY(tab == (BrowserTab {2, 5, "Mail"}));
    QVERIFY(tab != (BrowserTab {2, 5, "Other"}));
    QCOMPARE(qHash(tab), qHash(BrowserTab {2, 5, "Mail"}));
}

// Covers the choice of what to list: the selected application itself if it is a browser, otherwise
// nothing.
void TabListerTest::listsOnlyTheSelectedBrowser()
{
    const AppInfo chrome {10, "google-chrome", "Google Chrome"};
    QCOMPARE(BrowserTabRules::browserToList(chrome), std::optional<AppInfo>(chrome));
    QCOMPARE(BrowserTabRules::browserToList(AppInfo {11, "org.videolan.VLC", "VLC"}), std::nullopt);
    QCOMPARE(BrowserTabRules::browserToList(std::nullopt), std::nullopt); // microphone or system audio

    // Any change of source drops the chosen tab, also from one application to another; picking the
    // same source again keeps it.
    QVERIFY(BrowserTabRules::sourceChangeClearsTab("mic", "app:10"));
    QVERIFY(BrowserTabRules::sourceChangeClearsTab("app:10", "app:11"));
    QVERIFY(!BrowserTabRules::sourceChangeClearsTab("app:10", "app:10"));
}

// The process number alone ties an answer to the selection. The second argument is the process
// that was asked about, and with nothing selected any answer to it is stale.
void TabListerTest::dropsAnAnswerForAnotherSelection()
{
    const AppInfo chrome {10, "google-chrome", "Google Chrome"};
    QVERIFY(!BrowserTabRules::isStaleAnswer(chrome, 10));
    // The same process under a refreshed name is still the selection.
    QVERIFY(!BrowserTabRules::isStaleAnswer(AppInfo {10, "google-chrome", "Chrome"}, 10));
    QVERIFY(BrowserTabRules::isStaleAnswer(AppInfo {11, "brave", "Brave"}, 10));
    QVERIFY(BrowserTabRules::isStaleAnswer(std::nullopt, 10));
}

// The selection is held as an id and looked up among the new tabs.
void TabListerTest::keepsTheChosenTabOnlyWhileTheAnswerHoldsIt()
{
    const QList<BrowserTab> tabs {{1, 1, "A"}, {2, 3, "B"}};
    QCOMPARE(BrowserTabRules::selectedTabAfterAnswer(QStringLiteral("2:3"), tabs), std::optional<QString>("2:3"));
    // The same numbers swapped name another tab, so the selection is cleared, as it is by an empty
    // answer.
    QCOMPARE(BrowserTabRules::selectedTabAfterAnswer(QStringLiteral("3:2"), tabs), std::nullopt);
    QCOMPARE(BrowserTabRules::selectedTabAfterAnswer(QStringLiteral("2:3"), {}), std::nullopt);
    QCOMPARE(BrowserTabRules::selectedTabAfterAnswer(std::nullopt, tabs), std::nullopt);
}

QTEST_GUILESS_MAIN(TabListerTest)
#include "TabListerTest.moc"
