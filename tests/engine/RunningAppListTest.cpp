// The application list as the user sees it: which applications are left out and how the rest is
// sorted; and, with the real session on the test servers, that this program never lists itself.

#include "engine/RunningAppList.h"
#include "FakeWindowManager.h"
#include "platform/desktop/SystemRunningApplications.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using Candidate = RunningApplicationSource::Candidate;

// The data table stores its cells by meta type: addColumn and QFETCH below need both list types
// known to it.
Q_DECLARE_METATYPE(QList<Candidate>)
Q_DECLARE_METATYPE(QList<AppInfo>)

class RunningAppListTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepsNamedOtherApplicationsSortedByName_data();
    void keepsNamedOtherApplicationsSortedByName();
    void neverListsThisProgram();
};

// Each row pairs what a session could report with the exact list expected from select(). The order
// of the expected list counts as much as its content.
void RunningAppListTest::keepsNamedOtherApplicationsSortedByName_data()
{
    QTest::addColumn<QList<Candidate>>("candidates");
    QTest::addColumn<QList<AppInfo>>("apps");
    // Must equal the literal 100 that the test function passes to select() as this program's
    // process number.
    constexpr qint32 own = 100;
    // Plain code-point order would put capitals first: Alpha, Delta, beta, gamma. Ignoring case,
    // beta comes before Delta.
    QTest::newRow("case does not order") << QList<Candidate> {{1, "b", "beta"}, {2, "a", "Alpha"}, {3, "c", "gamma"},
        {4, "d",
            "Delta"}} << QList<AppInfo> {{2, "a", "Alpha"}, {1, "b", "beta"}, {4, "d", "Delta"}, {3, "c", "gamma"}};
    // The three spellings compare equal, so 5, 6, 7 must stay in that order, which an unstable
    // sort could upset. Atlas moves from last to first, which shows that sorting took place.
    QTest::newRow("equal names keep the session's order")
        << QList<Candidate> {{5, "x", "editor"}, {6, "y", "Editor"}, {7, "z", "EDITOR"}, {8, "w", "Atlas"}}
        << QList<AppInfo> {{8, "w", "Atlas"}, {5, "x", "editor"}, {6, "y", "Editor"}, {7, "z", "EDITOR"}};
    // The name decides, not the id: process 9 has neither and goes, while process 10 has no id but
    // a name and stays. Process 100 goes although it has both.
    QTest::newRow("this program and unnamed ones left out") << QList<Candidate> {{own, "org.quenlith", "Quenlith"},
        {9, "", ""}, {10, "", "paplay"}} << QList<AppInfo> {{10, "", "paplay"}};
    // By code points both "eagle" and "Éclair" would follow "Zebra", and capital É would follow
    // small e only by accident of its number.
    QTest::newRow("localized order, not code points") << QList<Candidate> {{1, "", "Zebra"}, {2, "", "Éclair"},
        {3, "", "eagle"}, {4, "", "Яндекс"}, {5, "", "Браузер"}}
                                                      << QList<AppInfo> {{3, "", "eagle"}, {2, "", "Éclair"},
                                                             {1, "", "Zebra"}, {5, "", "Браузер"}, {4, "", "Яндекс"}};
    QTest::newRow("nothing") << QList<Candidate> {} << QList<AppInfo> {};
}

// The locale is fixed because the sort order depends on it; the machine's own setting must not
// change the result.
void RunningAppListTest::keepsNamedOtherApplicationsSortedByName()
{
    QFETCH(QList<Candidate>, candidates);
    QFETCH(QList<AppInfo>, apps);
    QCOMPARE(RunningAppList::select(candidates, 100, QLocale(QLocale::English, QLocale::UnitedStates)), apps);
}

// Offers this process to the session in two ways, as the owner of a window and as the owner of a
// playback stream, and then checks that select() removes it while the other program stays.
void RunningAppListTest::neverListsThisProgram()
{
    FakeWindowManager wm;
    QVERIFY2(wm.isConnected(), "needs the X server of scripts/with-test-services.sh");
    // Supplies a second process number that belongs to a live process. It has to outlast the
    // checks below.
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(other.waitForStarted());
    const qint32 ownPid = qint32(QCoreApplication::applicationPid());
    FakeWindowManager::Window mine {ownPid, "quenlith", "Quenlith", QByteArray("Quenlith"), std::nullopt, false};
    FakeWindowManager::Window theirs {
        qint32(other.processId()), "viewer", "Viewer", QByteArray("Viewer"), std::nullopt, false};
    wm.addAll({mine, theirs});

    // With an empty directory for application entries no installed entry can match, so the
    // expected id is empty and the name is "Viewer", as on the window.
    QTemporaryDir noEntries;
    SystemRunningApplications session(DesktopEntryIndex({noEntries.path()}, {}), [ownPid] {
        return std::vector<qint32> {ownPid}; // its own playback stream
    });
    // The session has to report this process first; otherwise the comparison after it would pass
    // without select() having removed anything.
    const QList<Candidate> candidates = session.runningApplications();
    QVERIFY(std::any_of(candidates.begin(), candidates.end(), [&](const Candidate &c) { return c.pid == ownPid; }));
    QCOMPARE(RunningAppList::select(candidates, ownPid), (QList<AppInfo> {{qint32(other.processId()), "", "Viewer"}}));
    other.kill();
    other.waitForFinished();
}

QTEST_GUILESS_MAIN(RunningAppListTest)
#include "RunningAppListTest.moc"
