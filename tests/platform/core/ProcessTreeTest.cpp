// The /proc walk behind application capture: a real chain of shells (parent, child, grandchild)
// comes back root first and breadth first; parent chains and running checks agree with it.

#include "platform/core/ProcessTree.h"

#include <QProcess>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <set>

#include <unistd.h>

class ProcessTreeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void walksAChainOfProcesses();
    void endedAndUnknownProcessesAreNotRunning();
};

void ProcessTreeTest::walksAChainOfProcesses()
{
    // sh -> (sleep, sh -> sleep): two children of the root, one grandchild.
    QProcess root;
    root.start(
        QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30 & sh -c 'sleep 30 & wait' & wait")});
    QVERIFY(root.waitForStarted());
    auto cleanup = qScopeGuard([&] {
        for (qint64 pid : ProcessTree::descendantProcessIDs(root.processId())) {
            if (pid != root.processId())
                ::kill(pid_t(pid), SIGTERM);
        }
        root.kill();
        root.waitForFinished();
    });
    std::vector<qint64> tree;
    QTRY_VERIFY_WITH_TIMEOUT((tree = ProcessTree::descendantProcessIDs(root.processId())).size() == 4, 5000);
    QCOMPARE(tree.front(), root.processId());
    // Breadth first: the root's two children come before the grandchild, whose parent is the
    // inner shell.
    QCOMPARE(ProcessTree::parentProcessID(tree[1]), root.processId());
    QCOMPARE(ProcessTree::parentProcessID(tree[2]), root.processId());
    const qint64 grandchild = tree[3];
    QVERIFY(ProcessTree::parentProcessID(grandchild) == tree[1] || ProcessTree::parentProcessID(grandchild) == tree[2]);
    QVERIFY(ProcessTree::isInTree(grandchild, root.processId()));
    QVERIFY(!ProcessTree::isInTree(root.processId(), grandchild));
    QVERIFY(!ProcessTree::isInTree(getpid(), root.processId()));
    QCOMPARE(std::set<qint64>(tree.begin(), tree.end()).size(), tree.size());
    // A forked child bears its parent's name until it has run the new program.
    QTRY_COMPARE_WITH_TIMEOUT(ProcessTree::commandName(grandchild), QStringLiteral("sleep"), 5000);
}

void ProcessTreeTest::endedAndUnknownProcessesAreNotRunning()
{
    QVERIFY(ProcessTree::isRunning(getpid()));
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    QVERIFY(ended.waitForStarted());
    const qint64 pid = ended.processId();
    QVERIFY(pid > 0);
    QVERIFY(ended.waitForFinished());
    QVERIFY(!ProcessTree::isRunning(pid));
    QVERIFY(!ProcessTree::isRunning(0));
    QVERIFY(!ProcessTree::isRunning(-5));
    QCOMPARE(ProcessTree::parentProcessID(0), qint64(0));
    QCOMPARE(ProcessTree::descendantProcessIDs(pid), std::vector<qint64> {pid});
}

QTEST_GUILESS_MAIN(ProcessTreeTest)
#include "ProcessTreeTest.moc"
