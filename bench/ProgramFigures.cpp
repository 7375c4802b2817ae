// program-figures: the figures of the whole program on this machine, in one table, each beside its
// goal where one is set.
//
//   bench/program-figures.sh [--quick] [--starts N] [--runs N] [--seconds N] [--pictures DIR]
//   build/bench/program-figures [the same] [--program PATH]   (when the test services already run)
//
// Against the local backend and realtime doubles, on the test desktop, it takes:
//   1. the time from the program's start (the moment its process is spawned) to the main window's
//      first frame and to its content on the screen: polled every 5 ms from outside, through the
//      window manager's client list and the composited screen's pixels: the first frame is the
//      first picture in the window's place that is drawn (not of one colour, and nine in ten of its
//      pixels unlike both the desktop there before and the grey of the empty window that the
//      compositor shows until the program draws); the content is the first picture with the accent-filled language
//      button, which the dashboard's sidebar and the sign-in header have and the loading view has not. With a stored
//      sign-in (the dashboard) and without (the sign-in screen), the median of N starts each;
//   2. its memory after a user's journey: the stored sign-in restored, a session from the
//      microphone (fed a steady tone) with the island shown, stopped from the island's stop chip,
//      the dashboard's pages opened one by one; VmRSS and the proportional set (Pss of
//      /proc/PID/smaps_rollup), and the same just after the dashboard first showed;
//   3. then its CPU with the main window hidden, idle: user + system time of all threads over the
//      measured wall time in % of one core, with the GUI thread's and all threads' wake-ups
//      (context switches) a second;
//   4. its CPU in a session with the island shown and the main window hidden, the microphone fed
//      a tone, and over the same spell the same session in session-probe beside it, the same model
//      with the null overlay and no windows: what the island adds.
// The CPU figures are taken in R runs and given as their median (the machine may be shared).
// --quick is a smoke run: one start of each kind, one run, short spells. --pictures DIR keeps the
// pictures the first start of each kind was timed by, to check by eye what the poll took for a
// first frame and for the content.
// It exits 1 when a step fails; the table goes to the standard output, the progress to errors.

#include "ProbeSession.h"
#include "ProcessMemory.h"
#include "ProcessSample.h"
#include "ProgramHarness.h"
#include "TestTone.h"
#include "WindowPicture.h"

#include "account/AuthKeychain.h"
#include "platform/x11/EwmhDisplay.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QSysInfo>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The goals set for the program: its first frame and the dashboard on the screen after its start,
// its memory after the journey, and what the session island may add to a session's CPU.
constexpr double firstFrameGoalMs = 500;
constexpr double dashboardGoalMs = 800;
constexpr double residentGoalBytes = 120e6;
constexpr double islandGoalPercent = 1;

// The accent-filled language button covers some 1500 pixels; antialiased edges and the mark's
// thin accent strokes stay far below this.
constexpr int contentAccentPixels = 400;

// Wait after an action before a spell is measured: the windows settle, the doubles answer.
constexpr int settleMs = 3000;

struct Options {
    int starts = 5;
    int runs = 3;
    int spellMs = 60000;
    int journeySessionMs = 20000;
    QString program;
    QString pictures;
};

void progress(const QString &what)
{
    std::fprintf(stderr, "program-figures: %s\n", qPrintable(what));
}

int fail(const QString &what)
{
    progress(what);
    return 1;
}

// "412 ms" for one value, "412 ms (median of 5: 398, 405, 412, 430, 451)" for more.
QString medianOf(const std::vector<double> &values, const char *unit, int decimals)
{
    QString text = QStringLiteral("%1 %2").arg(median(values), 0, 'f', decimals).arg(QLatin1String(unit));
    if (values.size() < 2)
        return text;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    QStringList each;
    for (const double value : sorted)
        each << QString::number(value, 'f', decimals);
    return text + QStringLiteral(" (median of %1: %2)").arg(values.size()).arg(each.join(QStringLiteral(", ")));
}

QString mebibytes(qint64 kib)
{
    return kib < 0 ? QStringLiteral("?") : QString::number(double(kib) / 1024.0, 'f', 1);
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() < 3 ? QStringLiteral("?") : QString::fromLatin1(fields[0] + ' ' + fields[1] + ' ' + fields[2]);
}

QString processorName()
{
    QFile file(QStringLiteral("/proc/cpuinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("model name"))
            return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
    }
    return QStringLiteral("?");
}

// Ends the program as the desktop session would and checks that it ended cleanly.
bool quit(ProgramHarness::Launch &launch)
{
    ::kill(pid_t(launch.program.processId()), SIGTERM);
    return ProgramHarness::waitForEnd(launch.program, 15000) && launch.program.exitStatus() == QProcess::NormalExit
        && launch.program.exitCode() == 0;
}

/** The program on the test desktop, watched from outside through the X server. */
class Desktop
{
public:
    bool open()
    {
        m_display = EwmhDisplay::open();
        m_screen = QGuiApplication::primaryScreen();
        return m_display && m_screen;
    }

    [[nodiscard]] QImage wholeScreen() const { return screenPicture(*m_screen, m_screen->geometry()); }

    struct Appearance {
        double listedMs = 0;
        double firstFrameMs = 0;
        double contentMs = 0;
    };

    // Where the pictures of the next watch go ("" for none): the window when it is first listed,
    // its first frame and its content, to check by eye what the figures took.
    void keepPictures(const QString &prefix) { m_picturePrefix = prefix; }

    // Polls the main window of @p pid from @p since until its content shows; the doubles answer
    // between two looks. @p before is the screen as it was before the program started.
    std::optional<Appearance> watchAppearance(qint64 pid, const QElapsedTimer &since, const QImage &before)
    {
        const QString prefix = std::exchange(m_picturePrefix, QString());
        const auto keep = [&prefix](const QImage &picture, const char *name) {
            if (!prefix.isEmpty())
                picture.save(prefix + QLatin1String(name));
        };
        Appearance seen;
        bool listed = false;
        std::optional<QRgb> emptyColour;
        bool drawn = false;
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            if (const auto frame = mainWindowOf(*m_display, pid)) {
                const double at = double(since.nsecsElapsed()) / 1e6;
                const QImage picture = screenPicture(*m_screen, *frame);
                if (!listed) {
                    listed = true;
                    seen.listedMs = at;
                    emptyColour = soleColour(picture);
                    keep(picture, "listed.png");
                }
                if (!drawn && showsDrawnWindow(picture, before.copy(*frame), emptyColour)) {
                    drawn = true;
                    seen.firstFrameMs = at;
                    keep(picture, "first-frame.png");
                }
                if (accentPixels(picture) >= contentAccentPixels) {
                    seen.contentMs = at;
                    if (!drawn)
                        seen.firstFrameMs = at;
                    keep(picture, "content.png");
                    return seen;
                }
            }
            ProgramHarness::serve(5);
        }
        return std::nullopt;
    }

private:
    std::unique_ptr<EwmhDisplay> m_display;
    QScreen *m_screen = nullptr;
    QString m_picturePrefix;
};

struct StartFigures {
    std::vector<double> listedMs;
    std::vector<double> firstFrameMs;
    std::vector<double> contentMs;
};

// Starts the program and watches its main window come up; nothing when it could not start or did
// not show within 30 s.
std::optional<Desktop::Appearance> launchAndWatch(
    ProgramHarness &harness, Desktop &desktop, const Options &options, ProgramHarness::Launch &launch)
{
    const QImage before = desktop.wholeScreen();
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (!harness.launch(launch, options.program, {}, QProcess::ForwardedErrorChannel, 0))
        return std::nullopt;
    return desktop.watchAppearance(launch.program.processId(), sinceStart, before);
}

bool timeStarts(
    ProgramHarness &harness, Desktop &desktop, const Options &options, const char *kind, StartFigures &figures)
{
    for (int start = 0; start < options.starts; ++start) {
        if (start == 0 && !options.pictures.isEmpty())
            desktop.keepPictures(QDir(options.pictures).filePath(QLatin1String(kind) + QLatin1Char('-')));
        // The last run's windows are gone from the composited screen.
        ProgramHarness::serve(1000);
        ProgramHarness::Launch launch;
        const auto seen = launchAndWatch(harness, desktop, options, launch);
        if (!quit(launch) || !seen)
            return false;
        figures.listedMs.push_back(seen->listedMs);
        figures.firstFrameMs.push_back(seen->firstFrameMs);
        figures.contentMs.push_back(seen->contentMs);
    }
    return true;
}

// The CPU use and wake-ups of spells of one kind, a value per spell.
struct Spells {
    std::vector<double> cpu;
    std::vector<double> guiWakeups;
    std::vector<double> allWakeups;
    QString threads; // the busiest threads of the last spell

    // Measures the process @p pid for @p ms, the test services served meanwhile.
    void measure(qint64 pid, const QElapsedTimer &clock, int ms)
    {
        const Sample from = sample(pid, clock);
        ProgramHarness::serve(ms);
        record(pid, from, sample(pid, clock));
    }

    // Keeps the spell of the process @p pid from @p from to @p to.
    void record(qint64 pid, const Sample &from, const Sample &to)
    {
        cpu.push_back(cpuPercent(from, to));
        guiWakeups.push_back(wakeupsPerSecond(from, to, pid));
        allWakeups.push_back(allWakeupsPerSecond(from, to));
        threads = busiestThreads(from, to);
    }
};

struct JourneyFigures {
    ProcessMemory atStart;
    ProcessMemory afterJourney;
    Spells idle;
};

bool press(ProgramHarness &harness, const QString &role, const QString &name)
{
    if (harness.press(role, name))
        return true;
    progress(QStringLiteral("could not press the %1 \"%2\"").arg(role, name));
    return false;
}

bool pressMenu(ProgramHarness &harness, const QString &item)
{
    return press(harness, QStringLiteral("menu bar"), QStringLiteral("Quenlith"))
        && press(harness, QStringLiteral("menu item"), item);
}

bool tonePlays(const TestTone &tone)
{
    if (!tone.isPlaying())
        progress(QStringLiteral("could not play a tone into the test microphone"));
    return tone.isPlaying();
}

// Starts a session from the program's menu and hides the main window, so that only the island
// (and the vignette) shows. @p connection is the session's connection to the realtime double.
bool startSessionAndHide(ProgramHarness &harness, int &connection)
{
    connection = harness.service().connectionCount();
    if (!pressMenu(harness, QStringLiteral("Запустить перевод"))
        || !harness.service().waitForConnections(connection + 1, 15000))
        return false;
    return pressMenu(harness, QStringLiteral("Скрыть Quenlith"));
}

// The island's stop chip ends the session on @p connection (the latest one unless given), once the
// model takes a toggle again.
bool stopFromTheIsland(ProgramHarness &harness, int connection = -1)
{
    return press(harness, QStringLiteral("push button"), QStringLiteral("Остановить перевод"))
        && harness.service().waitForClosed(connection, 10000);
}

bool runJourney(ProgramHarness &harness, Desktop &desktop, const Options &options, JourneyFigures &figures)
{
    ProgramHarness::Launch launch;
    if (!launchAndWatch(harness, desktop, options, launch)) {
        progress(QStringLiteral("the dashboard did not show within 30 s"));
        return false;
    }
    const qint64 pid = launch.program.processId();
    ProgramHarness::serve(settleMs);
    figures.atStart = processMemory(pid);

    {
        const TestTone tone;
        if (!tonePlays(tone))
            return false;
        const int connections = harness.service().connectionCount();
        if (!pressMenu(harness, QStringLiteral("Запустить перевод"))
            || !harness.service().waitForConnections(connections + 1, 15000))
            return false;
        ProgramHarness::serve(options.journeySessionMs);
        if (!stopFromTheIsland(harness))
            return false;
    }
    for (const char *page : {"Статистика", "Профиль", "Подписка", "Обзор"}) {
        if (!press(harness, QStringLiteral("push button"), QString::fromUtf8(page)))
            return false;
        ProgramHarness::serve(1000);
    }
    ProgramHarness::serve(settleMs);
    figures.afterJourney = processMemory(pid);

    if (!pressMenu(harness, QStringLiteral("Скрыть Quenlith")))
        return false;
    ProgramHarness::serve(settleMs);
    QElapsedTimer clock;
    clock.start();
    for (int run = 0; run < options.runs; ++run) {
        progress(QStringLiteral("idle, main window hidden: spell %1 of %2").arg(run + 1).arg(options.runs));
        figures.idle.measure(pid, clock, options.spellMs);
    }
    return quit(launch) && ProgramHarness::historyOnDisk(launch).size() == 1;
}

struct SessionFigures {
    Spells island;
    Spells probe;
    std::vector<double> added;
};

// The program's session with the island and, beside it over the same spell, session-probe's, so
// that the load of the machine weighs on both alike.
bool runSession(ProgramHarness &harness, Desktop &desktop, const Options &options, SessionFigures &figures)
{
    ProgramHarness::Launch launch;
    int connection = -1;
    // The dashboard shows once the stored sign-in is restored: a session can start.
    if (!launchAndWatch(harness, desktop, options, launch) || !startSessionAndHide(harness, connection))
        return false;
    const qint64 pid = launch.program.processId();
    ProbeSession probe(harness);
    if (!probe.start(QStringLiteral(QUENLITH_SESSION_PROBE), settleMs + options.spellMs + 5000))
        return false;
    ProgramHarness::serve(settleMs);
    QElapsedTimer clock;
    clock.start();
    const ProbeSession::Beside spell = probe.measureBeside(pid, clock, options.spellMs);
    figures.island.record(pid, spell.otherFrom, spell.otherTo);
    figures.probe.record(probe.pid(), spell.probeFrom, spell.probeTo);
    figures.added.push_back(figures.island.cpu.back() - figures.probe.cpu.back());
    return probe.finish() && stopFromTheIsland(harness, connection) && quit(launch);
}

bool runSessions(ProgramHarness &harness, Desktop &desktop, const Options &options, SessionFigures &figures)
{
    const TestTone tone;
    if (!tonePlays(tone))
        return false;
    for (int run = 0; run < options.runs; ++run) {
        progress(QStringLiteral("session with the island beside the null overlay's: run %1 of %2")
                     .arg(run + 1)
                     .arg(options.runs));
        if (!runSession(harness, desktop, options, figures))
            return false;
    }
    return true;
}

void row(const QString &figure, const QString &measured, const QString &goal)
{
    std::printf("| %s | %s | %s |\n", qPrintable(figure), qPrintable(measured), qPrintable(goal));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Measures the figures of the whole program."));
    parser.addHelpOption();
    const QCommandLineOption quickOption(
        QStringLiteral("quick"), QStringLiteral("A smoke run: one start of each kind, one run, short spells."));
    const QCommandLineOption startsOption(QStringLiteral("starts"),
        QStringLiteral("Starts timed with and without a stored sign-in."), QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption runsOption(
        QStringLiteral("runs"), QStringLiteral("Runs of each CPU figure."), QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Length of each CPU spell."),
        QStringLiteral("N"), QStringLiteral("60"));
    const QCommandLineOption picturesOption(QStringLiteral("pictures"),
        QStringLiteral("Keeps the pictures the first start of each kind was timed by in DIR."), QStringLiteral("DIR"));
    const QCommandLineOption programOption(QStringLiteral("program"), QStringLiteral("The program to measure."),
        QStringLiteral("PATH"), QStringLiteral(QUENLITH_PROGRAM));
    parser.addOptions({quickOption, startsOption, runsOption, secondsOption, picturesOption, programOption});
    parser.process(app);

    Options options;
    options.program = parser.value(programOption);
    options.pictures = parser.value(picturesOption);
    if (!options.pictures.isEmpty() && !QDir().mkpath(options.pictures))
        return fail(QStringLiteral("cannot make the folder %1").arg(options.pictures));
    const bool quick = parser.isSet(quickOption);
    bool startsOk = false;
    bool runsOk = false;
    bool secondsOk = false;
    options.starts = parser.value(startsOption).toInt(&startsOk);
    options.runs = parser.value(runsOption).toInt(&runsOk);
    const double spellSeconds = parser.value(secondsOption).toDouble(&secondsOk);
    if (!startsOk || options.starts < 1 || options.starts > 50 || !runsOk || options.runs < 1 || options.runs > 20)
        return fail(QStringLiteral("--starts takes 1 to 50, --runs 1 to 20"));
    if (!secondsOk || spellSeconds < 1 || spellSeconds > 3600)
        return fail(QStringLiteral("--seconds takes a number of seconds from 1 to 3600"));
    options.spellMs = int(spellSeconds * 1000);
    if (quick) {
        options.starts = parser.isSet(startsOption) ? options.starts : 1;
        options.runs = parser.isSet(runsOption) ? options.runs : 1;
        options.spellMs = parser.isSet(secondsOption) ? options.spellMs : 5000;
        options.journeySessionMs = 5000;
    }

    if (!ProgramHarness::servicesAvailable() || qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return fail(QStringLiteral("needs the test services: run bench/program-figures.sh"));
    Desktop desktop;
    if (!desktop.open())
        return fail(QStringLiteral("no X display to watch"));
    ProgramHarness harness;
    QString error;
    if (!harness.start(QStringLiteral("figures@example.org"), QStringLiteral("secret words"), &error))
        return fail(error);

    const QString loadBefore = loadAverage();
    const QDateTime began = QDateTime::currentDateTime();
    StartFigures dashboardStarts;
    JourneyFigures journey;
    SessionFigures sessions;
    StartFigures signInStarts;
    const auto measureAll = [&]() -> QString {
        progress(QStringLiteral("%1 starts with a stored sign-in").arg(options.starts));
        if (!timeStarts(harness, desktop, options, "dashboard", dashboardStarts))
            return QStringLiteral("a start with a stored sign-in did not show the dashboard, or did not end cleanly");
        progress(QStringLiteral("the journey"));
        if (!runJourney(harness, desktop, options, journey))
            return QStringLiteral("the journey did not run through");
        if (!runSessions(harness, desktop, options, sessions))
            return QStringLiteral("a session did not run through");
        // Nobody signed in: the program opens on the sign-in screen.
        AuthKeychain().remove();
        progress(QStringLiteral("%1 starts with nobody signed in").arg(options.starts));
        if (!timeStarts(harness, desktop, options, "sign-in", signInStarts))
            return QStringLiteral(
                "a start with nobody signed in did not show the sign-in screen, or did not end cleanly");
        return {};
    };
    const QString failure = measureAll();
    AuthKeychain().remove();
    if (!failure.isEmpty())
        return fail(failure);

    const double spell = double(options.spellMs) / 1000.0;
    const char *backend
        = qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")
        ? "the program's own choice"
        : "forced from the environment";
    std::printf("Figures of the whole program%s, %s\n", quick ? " (quick smoke run)" : "",
        qPrintable(began.toString(Qt::ISODate)));
    std::printf("%s, %d cores, %s; test desktop Xvfb 1920x1080 with openbox, tint2, picom; scene graph: %s\n",
        qPrintable(processorName()), int(std::thread::hardware_concurrency()),
        qPrintable(QSysInfo::prettyProductName()), backend);
    std::printf("load average before %s, after %s (the machine may be shared: each CPU figure is the median of %d "
                "run%s)\n\n",
        qPrintable(loadBefore), qPrintable(loadAverage()), options.runs, options.runs == 1 ? "" : "s");

    const QString none = QStringLiteral("none set");
    // The goals of the lean-session work, each judged on the median beside it.
    const auto atMost = [](double value, double limit, const QString &limitText) {
        return QStringLiteral("at most %1 (%2)")
            .arg(limitText, value <= limit ? QStringLiteral("met") : QStringLiteral("missed"));
    };
    row(QStringLiteral("figure"), QStringLiteral("measured"), QStringLiteral("goal"));
    row(QStringLiteral("---"), QStringLiteral("---"), QStringLiteral("---"));
    const auto listed = [](const StartFigures &starts) {
        return QStringLiteral("; window listed by the window manager at %1 ms").arg(median(starts.listedMs), 0, 'f', 0);
    };
    row(QStringLiteral("start to the main window's first frame, stored sign-in (the loading view)"),
        medianOf(dashboardStarts.firstFrameMs, "ms", 0) + listed(dashboardStarts),
        atMost(median(dashboardStarts.firstFrameMs), firstFrameGoalMs, QStringLiteral("500 ms")));
    row(QStringLiteral("start to the dashboard on the screen"), medianOf(dashboardStarts.contentMs, "ms", 0),
        atMost(median(dashboardStarts.contentMs), dashboardGoalMs, QStringLiteral("800 ms")));
    row(QStringLiteral("start to the main window's first frame, nobody signed in"),
        medianOf(signInStarts.firstFrameMs, "ms", 0) + listed(signInStarts),
        atMost(median(signInStarts.firstFrameMs), firstFrameGoalMs, QStringLiteral("500 ms")));
    row(QStringLiteral("start to the sign-in screen on the screen"), medianOf(signInStarts.contentMs, "ms", 0), none);
    row(QStringLiteral("memory after the journey (%1 s session, four pages): VmRSS / PSS")
            .arg(options.journeySessionMs / 1000),
        QStringLiteral("%1 MiB / %2 MiB (peak VmRSS %3 MiB; with the dashboard just shown %4 / %5 MiB)")
            .arg(mebibytes(journey.afterJourney.residentKiB), mebibytes(journey.afterJourney.proportionalKiB),
                mebibytes(journey.afterJourney.peakResidentKiB), mebibytes(journey.atStart.residentKiB),
                mebibytes(journey.atStart.proportionalKiB)),
        atMost(double(journey.afterJourney.residentKiB) * 1024, residentGoalBytes,
            QStringLiteral("120 MB VmRSS (%1 MiB)").arg(residentGoalBytes / 1024 / 1024, 0, 'f', 1)));
    row(QStringLiteral("CPU idle after the journey, main window hidden (%1 s)").arg(spell),
        medianOf(journey.idle.cpu, "% of one core", 2), none);
    const double idleGui = median(journey.idle.guiWakeups);
    row(QStringLiteral("wake-ups idle, main window hidden"),
        QStringLiteral("GUI thread %1/s, all threads %2/s")
            .arg(idleGui, 0, 'f', 1)
            .arg(median(journey.idle.allWakeups), 0, 'f', 1),
        QStringLiteral("no frame timer: GUI thread under 10/s (%1)")
            .arg(idleGui < 10 ? QStringLiteral("met") : QStringLiteral("missed")));
    row(QStringLiteral("CPU in a session, island shown, main window hidden (%1 s, 440 Hz tone)").arg(spell),
        medianOf(sessions.island.cpu, "% of one core", 2), none);
    row(QStringLiteral("wake-ups in that session"),
        QStringLiteral("GUI thread %1/s, all threads %2/s")
            .arg(median(sessions.island.guiWakeups), 0, 'f', 1)
            .arg(median(sessions.island.allWakeups), 0, 'f', 1),
        none);
    row(QStringLiteral("the same session with the null overlay (session-probe)"),
        medianOf(sessions.probe.cpu, "% of one core", 2)
            + QStringLiteral("; wake-ups: main thread %1/s, all threads %2/s")
                  .arg(median(sessions.probe.guiWakeups), 0, 'f', 1)
                  .arg(median(sessions.probe.allWakeups), 0, 'f', 1),
        QStringLiteral("at most 0.6 x the Node client of the same protocol, measured beside it by "
                       "bench/session-cpu.sh"));
    const double added = median(sessions.added);
    row(QStringLiteral("what the island adds"), medianOf(sessions.added, "% of one core", 2),
        atMost(added, islandGoalPercent, QStringLiteral("1 % of one core")));
    std::printf("\nbusiest threads idle: %s\nbusiest threads in the session: %s\n", qPrintable(journey.idle.threads),
        qPrintable(sessions.island.threads));
    return 0;
}
