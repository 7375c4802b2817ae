// The window helper executable end to end on a bare X server, with this test playing the window
// manager: which windows it lists and how, which activation requests it sends, and what it
// refuses.

#include "platform/desktop/WindowHelper.h"
#include "FakeWindowManager.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString helperPath = QStringLiteral(QUENLITH_WINDOW_HELPER);
// No processes stand behind these two numbers; they are only written on the fake windows, and the
// helper compares them with the pid it is asked for.
constexpr qint32 browserPid = 424201;
constexpr qint32 otherPid = 424202;

// The defaults describe a helper that never finished: -1 is none of the exit codes the tests
// expect.
struct Run {
    int exitCode = -1;
    QByteArray output;
};

// Runs the executable directly, past the WindowHelper class, because the exit code matters here. A
// helper that does not start or takes longer than 10 seconds gives the default Run.
Run runHelper(
    const QStringList &arguments, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess helper;
    helper.setProcessEnvironment(environment);
    helper.start(helperPath, arguments);
    if (!helper.waitForFinished(10000))
        return {};
    return {helper.exitCode(), helper.readAllStandardOutput()};
}

// The two titles are optional so that a window can carry either one, or none; an absent title is a
// different case from an empty one.
FakeWindowManager::Window window(qint32 pid, std::optional<QByteArray> netName, std::optional<QByteArray> wmName = {})
{
    FakeWindowManager::Window w;
    w.pid = pid;
    w.instanceName = "navigator";
    w.className = "Browser";
    w.netName = std::move(netName);
    w.wmName = std::move(wmName);
    return w;
}

} // namespace

class WindowHelperTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void listsTheProcessWindowsInClientListOrder();
    void activatesTheChosenWindow();
    void refusesWhatNamesNoWindow_data();
    void refusesWhatNamesNoWindow();
    void answersNothingWithoutAnXServer();
    void answersNothingWhenTheHelperIsMissing();
    void dropsAnOverlongAnswer_data();
    void dropsAnOverlongAnswer();

private:
    std::unique_ptr<FakeWindowManager> m_wm;
    // The X ids in the order the windows were added, counted from 0 and including windows the
    // helper does not list.
    QList<quint32> m_ids;
};

void WindowHelperTest::initTestCase()
{
    m_wm = std::make_unique<FakeWindowManager>();
    QVERIFY2(m_wm->isConnected(), "needs the X server of scripts/with-test-services.sh");
    FakeWindowManager::Window dock = window(browserPid, QByteArray("Panel"));
    dock.dock = true;
    // The order matters to the tests below. For the browser's pid, the positions 0, 3, 4, 5, 6 and
    // 7 become the windows 1 to 6; position 1 belongs to the other process and position 2 is the
    // dock.
    m_ids = m_wm->addAll({
        window(browserPid, QByteArray("Первое окно — Browser")), window(otherPid, QByteArray("Someone else")), dock,
        window(browserPid, std::nullopt, QByteArray("Caf\xe9")), // only a Latin-1 WM_NAME
        window(browserPid, QByteArray("left\tright")),           // a tab stays in the title
        window(browserPid, QByteArray("two\nlines\r")),          // line breaks must not split the entry
        window(browserPid, QByteArray("bad \xff byte")),         // invalid UTF-8 is replaced
        window(browserPid, std::nullopt),                        // no title at all
    });
}

void WindowHelperTest::listsTheProcessWindowsInClientListOrder()
{
    const QByteArray output = WindowHelper(helperPath).run({QStringLiteral("list"), QString::number(browserPid)});
    // One line for each window: its number, its tab, then the title, with tabs between them. A
    // reader may split only at the first two tabs, since the third title has one of its own. The
    // Latin-1 byte e9 comes out as the UTF-8 pair c3 a9, the invalid ff as the replacement
    // character ef bf bd, and both line breaks of "two\nlines\r" as spaces.
    const QByteArray expected
        = "1\t1\t\xd0\x9f\xd0\xb5\xd1\x80\xd0\xb2\xd0\xbe\xd0\xb5 \xd0\xbe\xd0\xba\xd0\xbd\xd0\xbe "
          "\xe2\x80\x94 Browser\n"
          "2\t1\tCaf\xc3\xa9\n"
          "3\t1\tleft\tright\n"
          "4\t1\ttwo lines \n"
          "5\t1\tbad \xef\xbf\xbd byte\n"
          "6\t1\t\n";
    QCOMPARE(output, expected);

    // The numbering starts anew for each process: this window was added second but is the first of
    // its pid.
    QCOMPARE(WindowHelper(helperPath).run({QStringLiteral("list"), QString::number(otherPid)}),
        QByteArray("1\t1\tSomeone else\n"));
    // A pid without windows gives an empty answer.
    QCOMPARE(WindowHelper(helperPath).run({QStringLiteral("list"), QStringLiteral("424299")}), QByteArray());
}

void WindowHelperTest::activatesTheChosenWindow()
{
    // Window 3 of the browser is the fifth managed window: the other process's window and the
    // panel do not count.
    const Run run = runHelper(
        {QStringLiteral("activate"), QString::number(browserPid), QStringLiteral("3"), QStringLiteral("1")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.output, QByteArray());
    const std::optional<FakeWindowManager::Activation> activation = m_wm->waitForActivation(5s);
    QVERIFY(activation);
    // Position 4 counted from 0, the window titled with a tab.
    QCOMPARE(activation->window, m_ids.at(4));
    QCOMPARE(activation->source, 2u); // a direct user request, which focus-stealing prevention lets through
}

// Exit code 1 means a well-formed request for something that is not there, 2 a request that cannot
// be read as one.
void WindowHelperTest::refusesWhatNamesNoWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    const QString pid = QString::number(browserPid);
    QTest::newRow("second tab of a one-tab window") << QStringList {"activate", pid, "1", "2"} << 1;
    // The browser has six listed windows, so 7 is the first number past the end.
    QTest::newRow("window past the end") << QStringList {"activate", pid, "7", "1"} << 1;
    QTest::newRow("window of another process") << QStringList {"activate", "424299", "1", "1"} << 1;
    QTest::newRow("window zero") << QStringList {"activate", pid, "0", "1"} << 2;
    QTest::newRow("negative window") << QStringList {"activate", pid, "-1", "1"} << 2;
    QTest::newRow("window not a number") << QStringList {"activate", pid, "1;x", "1"} << 2;
    QTest::newRow("pid with trailing text") << QStringList {"list", pid + "abc"} << 2;
    // This is 2^32 + 1. Cut to 32 bits it would become pid 1, so it has to be refused, not
    // shortened.
    QTest::newRow("pid too large") << QStringList {"list", "4294967297"} << 2;
    QTest::newRow("missing pid") << QStringList {"list"} << 2;
    QTest::newRow("extra argument") << QStringList {"list", pid, "1"} << 2;
    QTest::newRow("unknown command") << QStringList {"close", pid} << 2;
    QTest::newRow("no arguments") << QStringList {} << 2;
}

void WindowHelperTest::refusesWhatNamesNoWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    const Run run = runHelper(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.output, QByteArray());
    // A refusal must also leave the windows alone. The wait is short because it runs to its end in
    // each row that passes.
    QVERIFY(!m_wm->waitForActivation(100ms));
}

void WindowHelperTest::answersNothingWithoutAnXServer()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without DISPLAY the helper has no server to connect to; the request itself is well formed,
    // so the exit code is 1 and not 2.
    environment.remove(QStringLiteral("DISPLAY"));
    const Run run = runHelper({QStringLiteral("list"), QString::number(browserPid)}, environment);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.output, QByteArray());
}

// A helper that cannot be started looks to the caller just like one that lists nothing.
void WindowHelperTest::answersNothingWhenTheHelperIsMissing()
{
    QCOMPARE(WindowHelper(QStringLiteral("/nonexistent/quenlith-windows"))
                 .run({QStringLiteral("list"), QStringLiteral("1")}),
        QByteArray());
}

void WindowHelperTest::dropsAnOverlongAnswer_data()
{
    // A stand-in helper that prints the given bytes; the answer is read up to the limit, no further.
    QTest::addColumn<QString>("script");
    QTest::addColumn<qsizetype>("expectedSize");
    const QString limit = QString::number(WindowHelper::maxOutputBytes);
    // The limit itself is still allowed, and the answer comes back whole. One byte more drops all
    // of it: the expected size is 0, not the limit, because a list cut in the middle could end in
    // half a title.
    QTest::newRow("at the limit") << QStringLiteral("head -c %1 /dev/zero").arg(limit) << WindowHelper::maxOutputBytes;
    QTest::newRow("one byte past") << QStringLiteral("head -c %1 /dev/zero; printf x").arg(limit) << qsizetype(0);
    QTest::newRow("endless") << QStringLiteral("yes") << qsizetype(0);
}

void WindowHelperTest::dropsAnOverlongAnswer()
{
    QFETCH(QString, script);
    QFETCH(qsizetype, expectedSize);
    // The warning is expected in the rows that drop the answer, and the test fails if it does not
    // come. The text has to match exactly, number included.
    if (expectedSize == 0)
        QTest::ignoreMessage(QtWarningMsg,
            qPrintable(QStringLiteral("the window helper printed more than %1 bytes; its answer is dropped")
                           .arg(WindowHelper::maxOutputBytes)));
    QElapsedTimer timer;
    timer.start();
    // The time limit of 20 seconds is longer than the 10 checked below. An endless answer that was
    // stopped only by the time limit would therefore fail the test.
    const QByteArray output = WindowHelper(QStringLiteral("/bin/sh"), 20s).run({QStringLiteral("-c"), script});
    QCOMPARE(output.size(), expectedSize);
    QVERIFY2(timer.elapsed() < 10000, "an endless answer is cut off, not waited for");
}

QTEST_GUILESS_MAIN(WindowHelperTest)
#include "WindowHelperTest.moc"
