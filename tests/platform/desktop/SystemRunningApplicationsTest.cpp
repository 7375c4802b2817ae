// The desktop session's running applications with real parts: windows published the way a window
// manager does on the test X server, streams playing into the test sound server, desktop entries
// in temporary XDG data folders, and real child processes behind them.

#include "platform/desktop/SystemRunningApplications.h"
#include "FakeWindowManager.h"
#include "platform/core/ProcessInfo.h"
#include "platform/core/TestFiles.h"
#include "platform/sound/SinkInputProcesses.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace std::chrono_literals;
using Candidate = RunningApplicationSource::Candidate;

namespace {

using testfiles::write;

// Reads the child pids from the kernel's list for the process's main thread. A process that has
// ended, or a list that cannot be opened, gives an empty result, which the caller's polling treats
// as not there yet.
QList<qint32> childrenOf(qint32 pid)
{
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    QList<qint32> children;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &word : file.readAll().split(' ')) {
            // The list ends with a space, so "4242 4243 " splits into two pids and an empty word
            // that must not become pid 0.
            if (!word.trimmed().isEmpty())
                children.append(word.trimmed().toInt());
        }
    }
    return children;
}

FakeWindowManager::Window window(qint32 pid, const QByteArray &instanceName, const QByteArray &className)
{
    FakeWindowManager::Window w;
    w.pid = pid;
    w.instanceName = instanceName;
    w.className = className;
    w.netName = QByteArray("a window");
    return w;
}

} // namespace

class SystemRunningApplicationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void listsWindowedThenPlayingApplicationsNamedByTheirEntries();
    void listsOnlyTheSoundServersClientsWithoutAnXServer();
    void answersNothingWithoutASoundServer();

private:
    // The process stays owned by m_children; the returned pointer is for looking only, and is null
    // when the program did not start within 5 seconds.
    QProcess *spawn(const QString &program, const QStringList &arguments, const QString &pidProperty = {});
    bool waitForSinkInputs(const QList<qint32> &pids);

    QTemporaryDir m_dataHome;
    QTemporaryDir m_dataDirs;
    std::vector<std::unique_ptr<QProcess>> m_children;
    // They are not QProcess children of this test, and killing the outer shell does not end them.
    QList<qint32> m_extraPids; // grandchildren, ended by pid
    std::unique_ptr<FakeWindowManager> m_wm;

    qint32 m_browser = 0;  // windowed, named by its entry's StartupWMClass
    qint32 m_terminal = 0; // windowed, no entry: named by its window class
    qint32 m_helper = 0;   // the terminal's child with the same executable, playing sound
    qint32 m_sleeper = 0;  // the helper's child with another executable, playing sound
    qint32 m_player = 0;   // plays sound with nothing but its process name
    qint32 m_panel = 0;    // owns only a dock window
};

// PULSE_PROP overrides the properties of a sound client's stream. With a pidProperty, paplay plays
// under another process's id, so a shell or a sleep can appear to make sound.
QProcess *SystemRunningApplicationsTest::spawn(
    const QString &program, const QStringList &arguments, const QString &pidProperty)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!pidProperty.isEmpty())
        environment.insert(QStringLiteral("PULSE_PROP"), QStringLiteral("application.process.id=") + pidProperty);
    process->setProcessEnvironment(environment);
    process->start(program, arguments);
    if (!process->waitForStarted(5000))
        return nullptr;
    m_children.push_back(std::move(process));
    return m_children.back().get();
}

// Asks the sound server up to 100 times, 50 ms apart, until it reports exactly these pids in this
// order. A missing stream, an extra one or another order all count as not ready.
bool SystemRunningApplicationsTest::waitForSinkInputs(const QList<qint32> &pids)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::vector<qint32> now = SinkInputProcesses::query();
        if (QList<qint32>(now.begin(), now.end()) == pids)
            return true;
        QTest::qWait(50);
    }
    return false;
}

void SystemRunningApplicationsTest::initTestCase()
{
    m_wm = std::make_unique<FakeWindowManager>();
    QVERIFY2(m_wm->isConnected(), "needs the X server of scripts/with-test-services.sh");

    write(m_dataHome.filePath("applications/org.example.Browser.desktop"),
        "[Desktop Entry]\nType=Application\nName=Example Browser\nName[ru]=Пример браузера\n"
        "StartupWMClass=ExampleBrowser\nIcon=org.example.Browser\nExec=example-browser %U\n");
    // The same file name in a folder of lower rank: the entry in the data home hides it, so
    // "Shadowed" must not turn up in any answer.
    write(m_dataDirs.filePath("applications/org.example.Browser.desktop"),
        "[Desktop Entry]\nType=Application\nName=Shadowed\nStartupWMClass=ExampleBrowser\n");
    write(m_dataDirs.filePath("applications/sleeper.desktop"),
        "[Desktop Entry]\nType=Application\nName=Sleeper\nExec=sleep 1000\n");
    // Set before any SystemRunningApplications is made, since the tests build it from the
    // environment. The locale is what makes Name[ru] win over Name.
    qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
    qputenv("XDG_DATA_DIRS", m_dataDirs.path().toUtf8());
    qputenv("LC_ALL", "ru_RU.UTF-8");

    m_browser = qint32(spawn("sleep", {"60"})->processId());
    m_panel = qint32(spawn("sleep", {"60"})->processId());
    // Builds three generations: a shell, a second shell in the background, and a sleep below that.
    // "wait" keeps the outer shell alive, and the "true" after the sleep keeps the inner shell
    // from turning itself into the sleep, which would lose one generation.
    QProcess *terminal = spawn("sh", {"-c", "sh -c 'sleep 60; true' & wait"});
    QVERIFY(terminal);
    m_terminal = qint32(terminal->processId());
    // Started means only that the outer shell runs. The other two appear a little later, so their
    // pids can be read only once both levels are there.
    QTRY_VERIFY(childrenOf(m_terminal).size() == 1 && childrenOf(childrenOf(m_terminal).at(0)).size() == 1);
    m_helper = childrenOf(m_terminal).at(0);
    m_sleeper = childrenOf(m_helper).at(0);
    m_extraPids = {m_sleeper, m_helper};
    // The helper counts as part of the terminal because both run the same executable, so the
    // listing test rests on this being true.
    QCOMPARE(ProcessInfo::executablePath(m_helper), ProcessInfo::executablePath(m_terminal));

    // Raw zero bytes without an end: the streams are silent and last until the processes are
    // killed.
    const QStringList silence {"--raw", "/dev/zero"};
    QVERIFY(spawn("paplay", silence, QString::number(m_helper)));
    // Each stream is awaited before the next one starts. This fixes their order in the sound
    // server, and the expected lists below depend on it.
    QVERIFY(waitForSinkInputs({m_helper}));
    QVERIFY(spawn("paplay", silence, QString::number(m_sleeper)));
    QVERIFY(waitForSinkInputs({m_helper, m_sleeper}));
    // No pid is given here, so the stream carries paplay's own.
    QProcess *player = spawn("paplay", silence);
    QVERIFY(player);
    m_player = qint32(player->processId());
    QVERIFY(waitForSinkInputs({m_helper, m_sleeper, m_player}));

    // The dock, the window without a pid and the one whose process does not exist must all be left
    // out of the listing.
    FakeWindowManager::Window dock = window(m_panel, "panel", "Panel");
    dock.dock = true;
    FakeWindowManager::Window anonymous = window(0, "anon", "Anonymous");
    m_wm->addAll({
        window(m_terminal, "xterm", "XTerm"), dock, anonymous,
        window(0x7FFFFFF0, "ghost", "Ghost"), // a pid that runs nowhere here
        window(m_browser, "example", "ExampleBrowser"),
        window(m_terminal, "xterm", "XTerm"), // a second window of the same process
        window(m_player, "player", "Player"), // plays and has a window: listed once
    });
}

// The grandchildren are killed by pid first, then the processes this test started itself, each
// awaited so that none outlives the test.
void SystemRunningApplicationsTest::cleanupTestCase()
{
    for (qint32 pid : m_extraPids)
        ::kill(pid, SIGKILL);
    for (auto &child : m_children) {
        child->kill();
        child->waitForFinished(5000);
    }
}

void SystemRunningApplicationsTest::listsWindowedThenPlayingApplicationsNamedByTheirEntries()
{
    SystemRunningApplications applications; // the environment's folders and locale
    // Windowed applications come first, in the order of their windows, then those that only play.
    // The terminal and the player have no entry and take their window class as name; the browser
    // is matched by its StartupWMClass, and the sleeper by the program in its entry's Exec line.
    const QList<Candidate> expected {
        {m_terminal, {}, "XTerm"}, {m_browser, "org.example.Browser", "Пример браузера"}, {m_player, {}, "Player"},
        {m_sleeper, "sleeper", "Sleeper"}, // m_helper plays for the terminal and is not listed
    };
    QCOMPARE(applications.runningApplications(), expected);
    QCOMPARE(applications.iconName("org.example.Browser"), QStringLiteral("org.example.Browser"));
    // The sleeper's entry has no Icon line, which gives an empty name.
    QCOMPARE(applications.iconName("sleeper"), QString());
}

void SystemRunningApplicationsTest::listsOnlyTheSoundServersClientsWithoutAnXServer()
{
    // No X server answers on this display, so only the streams are left, in the order they were
    // started. With no terminal window to belong to, the helper is listed itself as "sh", and the
    // player falls back from its window class to its process name, "paplay".
    SystemRunningApplications applications(DesktopEntryIndex::fromEnvironment(), {}, ":4711");
    const QList<Candidate> expected {
        {m_helper, {}, "sh"},
        {m_sleeper, "sleeper", "Sleeper"},
        {m_player, {}, "paplay"},
    };
    QCOMPARE(applications.runningApplications(), expected);
}

void SystemRunningApplicationsTest::answersNothingWithoutASoundServer()
{
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse-socket");
    // The query is given a limit of two seconds, and a server that cannot be reached gives an
    // empty list.
    const std::vector<qint32> pids = SinkInputProcesses::query(2s);
    // Put back before the check, because a failing QVERIFY leaves the function at once.
    qputenv("PULSE_SERVER", server);
    QVERIFY(pids.empty());
}

QTEST_GUILESS_MAIN(SystemRunningApplicationsTest)
#include "SystemRunningApplicationsTest.moc"
