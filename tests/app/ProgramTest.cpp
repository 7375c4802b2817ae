// The program as a user starts it: its version and help, a clean quit on SIGTERM, a refusal to
// start with a malformed configuration or without a graphical session, a settings file too large
// to read, and, on the test desktop, one instance per user that a second start hands its request to.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

// Runs the built program as a child process and judges it by its exit code, output, files and
// windows. Nothing in this process has to answer the child, so the blocking QProcess waits are
// enough. The exit codes expected here are 0 for a normal end, 1 without a graphical session and 2
// for a bad argument or configuration.
class ProgramTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void printsItsVersion();
    void quitsCleanlyOnSigterm();
    void refusesAMalformedConfiguration();
    void answersHelpAndVersionWithoutADisplay();
    void refusesToStartWithoutAGraphicalSession_data();
    void refusesToStartWithoutAGraphicalSession();
    void refusesAnUnknownArgument();
    void startsFromTheDefaultsBesideAnOversizedSettingsFile();
    void aSecondStartShowsTheHiddenWindowAndTogglesThePanel();
};

namespace {
// The environment of a user with a private runtime folder and settings: no other instance of the
// program can answer there.
struct UserSession {
    // Both folders are deleted with this object, so a test reads the files in them while it is
    // still in scope.
    QTemporaryDir runtime;
    QTemporaryDir config;
    // Starts as a copy of the test's own environment. Tests add their variables to it before they
    // hand it to a process, since QProcess takes a copy.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    UserSession()
    {
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    }
};

// Failures are not reported: a tool that cannot start or finds nothing gives an empty string.
// Trimming drops the final newline, so a single window id can be passed on as an argument.
QString runTool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// The visible windows of process @p pid with their geometry, as the window manager sees them.
QList<QRect> visibleWindows(qint64 pid)
{
    QList<QRect> windows;
    // Skipping empty parts turns empty output into no ids at all, not one empty id.
    const QStringList ids = runTool(
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        const QString shell = runTool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        // The multiline option lets ^ and $ match at each line, so from `X=120` and `Y=45` on
        // separate lines, value("Y") gives 45. The optional minus covers windows partly off the
        // screen. A missing line gives 0, so a window that has just gone becomes an empty
        // rectangle, which neither size check below accepts.
        const auto value = [&](const char *name) {
            const QRegularExpression line(
                QStringLiteral("^%1=(-?\\d+)$").arg(QLatin1String(name)), QRegularExpression::MultilineOption);
            return line.match(shell).captured(1).toInt();
        };
        windows << QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
    }
    return windows;
}

// Only an exact size matches, and the first such window wins.
std::optional<QRect> windowOfSize(qint64 pid, QSize size)
{
    for (const QRect &window : visibleWindows(pid)) {
        if (window.size() == size)
            return window;
    }
    return std::nullopt;
}

// The main window: its 980 x 680 content under the menu bar.
std::optional<QRect> mainWindowOf(qint64 pid)
{
    for (const QRect &window : visibleWindows(pid)) {
        // The menu bar's height depends on font and style, so up to 60 pixels are allowed for it:
        // 980 x 706 matches, while 980 x 680 and the 340 x 520 panel do not.
        if (window.width() == 980 && window.height() > 680 && window.height() <= 680 + 60)
            return window;
    }
    return std::nullopt;
}

// Using the first instance's environment gives the new process the same runtime folder, which is
// how it can reach that instance. A process that fails to start or does not end in time gives -1,
// which fails a comparison with 0.
int runSecondStart(const UserSession &session, const QStringList &arguments)
{
    QProcess second;
    second.setProcessEnvironment(session.env);
    second.start(QStringLiteral(QUENLITH_PROGRAM), arguments);
    if (!second.waitForFinished(10000))
        return -1;
    return second.exitCode();
}
} // namespace

void ProgramTest::printsItsVersion()
{
    QProcess program;
    program.start(QStringLiteral(QUENLITH_PROGRAM), {QStringLiteral("--version")});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
    // Only the prefix is compared, so a new 0.x release does not break the test.
    QVERIFY(QString::fromUtf8(program.readAllStandardOutput()).startsWith(QStringLiteral("Quenlith 0.")));
}

void ProgramTest::quitsCleanlyOnSigterm()
{
    QProcess program;
    UserSession session;
    session.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(session.env);
    program.start(QStringLiteral(QUENLITH_PROGRAM), {});
    QVERIFY(program.waitForStarted(10000));
    // False here means still running after 1.5 s. The pause also gives the program time to come up
    // before the signal is sent.
    QVERIFY(!program.waitForFinished(1500)); // it keeps running on its own
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(10000));
    // A process killed by SIGTERM's default action would be reported as CrashExit, so NormalExit
    // shows that the program handled the signal and left by itself.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void ProgramTest::refusesAMalformedConfiguration()
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The variable takes a host, and this value carries a scheme and a path.
    env.insert(QStringLiteral("QUENLITH_REALTIME_HOST"), QStringLiteral("wss://bad/host"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUENLITH_PROGRAM), {});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 2);
    const QString error = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(error.contains(QStringLiteral("QUENLITH_REALTIME_HOST")), qPrintable(error));
    // The complaint must name the variable exactly once, so a message printed twice fails too.
    QCOMPARE(error.count(QStringLiteral("QUENLITH_REALTIME_HOST")), 1);
}

void ProgramTest::answersHelpAndVersionWithoutADisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    // An inherited platform such as offscreen would need no display and so would hide a failure
    // here.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const QString &argument : {QStringLiteral("--help"), QStringLiteral("--version")}) {
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QUENLITH_PROGRAM), {argument});
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(!program.readAllStandardOutput().isEmpty());
    }
}

void ProgramTest::refusesToStartWithoutAGraphicalSession_data()
{
    QTest::addColumn<QString>("display");
    // The empty string stands for removing the variable, not for setting it to nothing.
    QTest::newRow("no DISPLAY") << QString();
    QTest::newRow("a DISPLAY nobody serves") << QStringLiteral(":97");
}

void ProgramTest::refusesToStartWithoutAGraphicalSession()
{
    QFETCH(QString, display);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Either of these, if inherited, could give Qt a way to start without the X display under
    // test.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (display.isEmpty())
        env.remove(QStringLiteral("DISPLAY"));
    else
        env.insert(QStringLiteral("DISPLAY"), display);
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUENLITH_PROGRAM), {});
    QVERIFY(program.waitForFinished(10000));
    // Qt aborts the process when no platform plugin can start, which would show as CrashExit.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit); // no abort, no core
    QCOMPARE(program.exitCode(), 1);
    const QString error = QString::fromUtf8(program.readAllStandardError());
    // One newline means one line in all, so extra messages from Qt beside the program's own fail
    // the test.
    QCOMPARE(error.count(QLatin1Char('\n')), 1);
    QVERIFY2(error.contains(QStringLiteral("no graphical session")), qPrintable(error));
}

void ProgramTest::refusesAnUnknownArgument()
{
    QProcess program;
    program.start(QStringLiteral(QUENLITH_PROGRAM), {QStringLiteral("--frobnicate")});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 2);
    QVERIFY(program.readAllStandardError().contains("--frobnicate"));
}

void ProgramTest::startsFromTheDefaultsBesideAnOversizedSettingsFile()
{
    UserSession session;
    const QString state = session.config.filePath(QStringLiteral("state"));
    // Puts the log under the temporary folder, where the end of the test can read it without
    // touching the user's own.
    session.env.insert(QStringLiteral("XDG_STATE_HOME"), state);
    session.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString settings = session.config.filePath(QStringLiteral("Quenlith/Quenlith.conf"));
    // QFile does not create missing folders, so the settings folder has to exist before the file
    // is opened.
    QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
    QFile oversized(settings);
    QVERIFY(oversized.open(QIODevice::WriteOnly));
    // The padding alone is 5,242,880 bytes. The volume of 0.5 differs from the default of 0.2
    // expected below, so the value found after the quit tells whether this file was read.
    oversized.write("[General]\ntranslationVolume=0.5\ntranslationVolumeScaleVersion=2\npadding="
        + QByteArray(5 * 1024 * 1024, 'x') + "\n");
    oversized.close();
    // Taken after the close, when the buffered data has reached the disk.
    const qint64 size = QFileInfo(settings).size();

    QProcess program;
    program.setProcessEnvironment(session.env);
    program.start(QStringLiteral(QUENLITH_PROGRAM), {});
    QVERIFY(program.waitForStarted(10000));
    QVERIFY(!program.waitForFinished(1500));
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);

    // Kept whole beside the new file, which holds none of it: the program never read it and wrote
    // its default volume at the quit.
    QCOMPARE(QFileInfo(settings + QStringLiteral(".bad")).size(), size);
    QSettings written(settings, QSettings::IniFormat);
    // The padding key would turn up here if the old content had been carried over into the new
    // file.
    QVERIFY(!written.contains(QStringLiteral("padding")));
    const double volume = written.value(QStringLiteral("translationVolume")).toDouble();
    // Compared with a tolerance, as the number has been through text and back.
    QVERIFY2(qAbs(volume - 0.2) < 1e-6, qPrintable(QString::number(volume)));
    QFile log(state + QStringLiteral("/Quenlith/Quenlith.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(
        QString::fromUtf8(log.readAll()).count(QStringLiteral("moved aside as ") + settings + QStringLiteral(".bad")),
        1);
}

void ProgramTest::aSecondStartShowsTheHiddenWindowAndTogglesThePanel()
{
    UserSession session;
    // xdotool sees only X windows, so an inherited platform must not decide where this one opens.
    session.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess first;
    first.setProcessEnvironment(session.env);
    first.start(QStringLiteral(QUENLITH_PROGRAM), {});
    QVERIFY(first.waitForStarted(10000));
    const qint64 pid = first.processId();

    QTRY_VERIFY_WITH_TIMEOUT(mainWindowOf(pid).has_value(), 15000);
    // Remembered before hiding, to compare the position and size after the window returns.
    const QRect placed = *mainWindowOf(pid);

    // Ctrl+H in the main window hides it; the program keeps running.
    const QString id = runTool(
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
    // The key press below names no window and goes to whichever has the focus, so the main window
    // is activated first and --sync waits until it is. The search may list several ids; the first
    // is used.
    runTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id.section(QLatin1Char('\n'), 0, 0)});
    runTool({QStringLiteral("key"), QStringLiteral("ctrl+h")});
    QTRY_VERIFY_WITH_TIMEOUT(!mainWindowOf(pid).has_value(), 10000);
    // A program that had quit would show no window either, so this tells hiding from ending.
    QCOMPARE(first.state(), QProcess::Running);

    // A plain second start hands over and ends; the window is back where it was.
    QCOMPARE(runSecondStart(session, {}), 0);
    // The second process may end before the first has redrawn anything, so window changes are
    // polled for and not checked once.
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowOf(pid).has_value(), 10000);
    QCOMPARE(*mainWindowOf(pid), placed);

    // --panel opens the control panel, and a second --panel closes it.
    const QSize panelSize(340, 520);
    QCOMPARE(runSecondStart(session, {QStringLiteral("--panel")}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(windowOfSize(pid, panelSize).has_value(), 10000);
    // The same request as before: whether it opens or closes the panel depends on the state the
    // first instance holds, so the order of these two calls matters.
    QCOMPARE(runSecondStart(session, {QStringLiteral("--panel")}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!windowOfSize(pid, panelSize).has_value(), 10000);

    ::kill(pid_t(pid), SIGTERM);
    QVERIFY(first.waitForFinished(10000));
    QCOMPARE(first.exitCode(), 0);
}

QTEST_GUILESS_MAIN(ProgramTest)
#include "ProgramTest.moc"
