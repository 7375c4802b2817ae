// A user's whole journey through the program on the test desktop (two monitors, openbox, the tint2
// tray, picom, the accessibility bus, the test sound server, the Secret Service) against the local
// backend and realtime doubles. It acts only as a user can: it finds controls by role and name in
// the accessibility tree, presses them with real pointer clicks and keys, reads the screen through
// the same tree (and, for the drawn chart, its pixels), and listens to the test speakers.
//
// The steps build on each other in order; once one fails, the later ones are skipped. A
// screenshot of every screen passed is saved into QUENLITH_TEST_SHOTS (default: a folder in the
// build tree).
//
// One file, though long: the steps are one journey, each starting where the one before it ended.

#include "AccessibilityDriver.h"
#include "DesktopInput.h"
#include "ProgramHarness.h"
#include "SoundCheck.h"

#include "account/AuthKeychain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <tuple>

namespace {

using Control = AccessibilityDriver::Control;
using Match = AccessibilityDriver::Match;

const QString email = QStringLiteral("journey@example.org");
const QString password = QStringLiteral("long enough words");
// The realtime double "translates" every loud chunk into this tone, so that the speakers can tell
// translation from the captured player (playerTone).
constexpr double translationTone = 660;
constexpr double playerTone = 1500;
// Both at a tenth of full scale: loud enough to hear, and the island's waveform still moves.
constexpr double toneAmplitude = 0.1;
constexpr double heard = 0.02;
constexpr double silent = 0.005;
const QString transcript = QStringLiteral("Guten Tag, wie geht es Ihnen?");
// The test microphone of this journey: a sink of its own whose monitor is the default source, so
// that removing it leaves the shared test microphone alone.
const QString micSink = QStringLiteral("journey_microphone");
// The two monitors the screen is split into (left is primary).
const QRect leftMonitor(0, 0, 1280, 1080);
const QRect rightMonitor(1280, 0, 640, 1080);

int run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!ProgramHarness::waitForEnd(process, 15000))
        return -1;
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool hasCyrillic(const QString &text)
{
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return cyrillic.match(text).hasMatch();
}

} // namespace

class JourneyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void firstStartShowsTheSignInScreen();
    void signingUpTakesTheEmailCode();
    void aMicrophoneSessionInGerman();
    void theDashboardCountsTheSession();
    void anApplicationSourceWithItsOwnSoundMuted();
    void switchingTheInterfaceLanguage();
    void aRestartKeepsTheSignInAndTheSelections();
    void theRealtimeServiceRefusingTheSecret();
    void theMicrophoneRemovedDuringASession();
    void signingOutFromTheProfile();
    void theBackendUnreachableAtSignIn();

private:
    void launch(int settleMs = 0);
    bool quitFromTheTray();
    QList<QRect> programWindows();
    QRect trayIcon();
    bool clickTray(int button);
    bool panelShows();
    bool openPanel();
    bool closePanel();
    /** @brief Saves the screen, @p settleMs after the last change (the end of its animations). */
    void shot(const QString &name, int settleMs = 400);
    /** @brief Whether @p name shows, every such control with the checked state @p checked. */
    bool showsChecked(const QString &role, const QString &name, bool checked);
    /** @brief The name of the control that follows the one named @p caption in tree order. */
    QString valueAfter(const QString &caption);
    void answerTranslation(int connection);
    bool addMicrophone();
    void removeMicrophone();

    ProgramHarness m_harness;
    AccessibilityDriver m_user;
    std::unique_ptr<ProgramHarness::Launch> m_launch;
    QProcess m_monitors;
    QProcess m_player;
    QProcess m_speech;
    QTemporaryDir m_files;
    QString m_shots;
    int m_shotIndex = 0;
    QString m_lastShot;
    QString m_micModule;
    QString m_defaultSource;
    QSet<int> m_announced;
    QHash<int, qint64> m_tonePosition;
    bool m_broken = false;
    bool m_skipped = false;
    QElapsedTimer m_clock;
    QElapsedTimer m_stepClock;
};

void JourneyTest::initTestCase()
{
    m_clock.start();
    if (!ProgramHarness::servicesAvailable() || qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        QSKIP("needs the test services (scripts/with-test-services.sh)");
    QVERIFY(m_files.isValid());
    m_shots = qEnvironmentVariable("QUENLITH_TEST_SHOTS", QStringLiteral(QUENLITH_DEFAULT_SHOTS));
    QVERIFY(QDir().mkpath(m_shots));
    for (const QString &old : QDir(m_shots).entryList({QStringLiteral("*.png")}, QDir::Files))
        QFile::remove(QDir(m_shots).filePath(old));

    QVERIFY(m_harness.backend().start());
    QVERIFY2(m_harness.service().start(), qPrintable(m_harness.service().errorString()));
    connect(&m_harness.service(), &RealtimeServiceDouble::frameReceived, this, &JourneyTest::answerTranslation);
    AuthKeychain().remove();

    // Two monitors side by side, as Qt sees two screens.
    m_monitors.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_monitors.start(QStringLiteral(QUENLITH_MONITOR_SPLIT), {});
    QVERIFY(m_monitors.waitForStarted(5000));
    for (const QByteArray &command :
        {QByteArrayLiteral("set left 1280 1080 0 0 output\n"), QByteArrayLiteral("set right 640 1080 1280 0\n")}) {
        m_monitors.write(command);
        QDeadlineTimer answered(10000);
        while (!m_monitors.canReadLine() && !answered.hasExpired())
            m_monitors.waitForReadyRead(100);
        QCOMPARE(m_monitors.readLine().trimmed(), QByteArrayLiteral("ok"));
    }
    QVERIFY(addMicrophone());

    // Ten seconds of speech for the microphone, and a player's steady tone.
    QVERIFY(SoundCheck::synthesize(QStringLiteral("Good morning. How are you today? The weather is fine, and the "
                                                  "train is on time. Good morning. How are you today?"),
        m_files.filePath(QStringLiteral("speech.wav"))));
    QVERIFY(SoundCheck::writeWav(
        m_files.filePath(QStringLiteral("tone.wav")), SoundCheck::tone(playerTone, 120, toneAmplitude)));

    QVERIFY2(m_user.start(QStringLiteral(QUENLITH_ATSPI_DRIVER)), qPrintable(m_user.lastError()));
}

void JourneyTest::cleanupTestCase()
{
    for (QProcess *process : {&m_player, &m_speech}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    if (m_launch && m_launch->program.state() != QProcess::NotRunning) {
        ::kill(pid_t(m_launch->program.processId()), SIGTERM);
        if (!ProgramHarness::waitForEnd(m_launch->program, 15000))
            m_launch->program.kill();
    }
    removeMicrophone();
    if (m_monitors.state() != QProcess::NotRunning) {
        m_monitors.closeWriteChannel();
        m_monitors.waitForFinished(5000);
    }
    AuthKeychain().remove();
    qInfo("the journey took %.1f s; screenshots in %s", double(m_clock.elapsed()) / 1000, qPrintable(m_shots));
}

void JourneyTest::init()
{
    m_stepClock.start();
    m_skipped = m_broken;
    if (m_skipped)
        QSKIP("an earlier step of the journey failed");
    // Cleared again when the step passes.
    m_broken = true;
}

void JourneyTest::cleanup()
{
    if (!m_skipped && !QTest::currentTestFailed())
        m_broken = false;
    qInfo("the step took %.1f s", double(m_stepClock.elapsed()) / 1000);
}

// --- helpers -----------------------------------------------------------------------------------

void JourneyTest::launch(int settleMs)
{
    if (!m_launch)
        m_launch = std::make_unique<ProgramHarness::Launch>();
    QVERIFY(m_harness.launch(*m_launch, QStringLiteral(QUENLITH_PROGRAM), {}, QProcess::ForwardedChannels, settleMs));
}

QList<QRect> JourneyTest::programWindows()
{
    QList<QRect> windows;
    for (const auto &[id, rect] : ProgramHarness::visibleWindows(m_launch->program))
        windows.append(rect);
    return windows;
}

QRect JourneyTest::trayIcon()
{
    // The icon is the program's small window embedded in the tray at the bottom of the screen.
    for (int attempt = 0; attempt < 50; ++attempt) {
        for (const QRect &window : programWindows()) {
            if (window.width() >= 16 && window.width() <= 32 && window.height() >= 16 && window.height() <= 32
                && window.top() >= 1080 - 32)
                return window;
        }
        ProgramHarness::serve(100);
    }
    return {};
}

bool JourneyTest::clickTray(int button)
{
    const QRect icon = trayIcon();
    return !icon.isNull()
        && run(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y()),
                   QStringLiteral("click"), QString::number(button)})
        == 0;
}

bool JourneyTest::panelShows()
{
    return !m_user.find(QStringLiteral("push button"), QStringLiteral("выход"), Match::exact, 0).isEmpty()
        || !m_user.find(QStringLiteral("push button"), QStringLiteral("quit"), Match::exact, 0).isEmpty();
}

bool JourneyTest::openPanel()
{
    if (panelShows())
        return true;
    if (!clickTray(1))
        return false;
    QDeadlineTimer deadline(10000);
    while (!panelShows() && !deadline.hasExpired())
        ProgramHarness::serve(50);
    return panelShows();
}

bool JourneyTest::closePanel()
{
    if (!panelShows())
        return true;
    if (!clickTray(1))
        return false;
    QDeadlineTimer deadline(10000);
    while (panelShows() && !deadline.hasExpired())
        ProgramHarness::serve(50);
    return !panelShows();
}

bool JourneyTest::quitFromTheTray()
{
    // Qt leaves popup menus out of the accessibility tree, so the tray menu is worked by keys as a
    // user can: its last item, "Завершить Quenlith", is one Up away once it shows.
    const qsizetype before = programWindows().size();
    if (!clickTray(3))
        return false;
    QDeadlineTimer deadline(10000);
    while (programWindows().size() <= before && !deadline.hasExpired())
        ProgramHarness::serve(50);
    if (programWindows().size() <= before)
        return false;
    shot(QStringLiteral("tray-menu"));
    if (!DesktopInput::key(QStringLiteral("Up")) || !DesktopInput::key(QStringLiteral("Return")))
        return false;
    return ProgramHarness::waitForEnd(m_launch->program, 15000)
        && m_launch->program.exitStatus() == QProcess::NormalExit && m_launch->program.exitCode() == 0;
}

void JourneyTest::shot(const QString &name, int settleMs)
{
    ProgramHarness::serve(settleMs);
    const QString path
        = QDir(m_shots).filePath(QStringLiteral("%1-%2.png").arg(++m_shotIndex, 2, 10, QChar('0')).arg(name));
    m_lastShot = path;
    if (run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}) != 0)
        qWarning("could not save the screenshot %s", qPrintable(path));
}

bool JourneyTest::showsChecked(const QString &role, const QString &name, bool checked)
{
    const QList<Control> found = m_user.find(role, name);
    return !found.isEmpty()
        && std::all_of(found.cbegin(), found.cend(), [checked](const Control &c) { return c.checked == checked; });
}

QString JourneyTest::valueAfter(const QString &caption)
{
    const QList<Control> nodes = m_user.texts();
    for (qsizetype i = 0; i + 1 < nodes.size(); ++i) {
        if (nodes.at(i).name == caption)
            return nodes.at(i + 1).name;
    }
    return {};
}

void JourneyTest::answerTranslation(int connection)
{
    RealtimeServiceDouble &service = m_harness.service();
    const RealtimeServiceDouble::Frame &frame = service.connection(connection).frames.last();
    if (frame.type() != u"session.input_audio_buffer.append")
        return;
    const QByteArray pcm = QByteArray::fromBase64(frame.json().value(u"audio").toString().toLatin1());
    if (SoundCheck::rms(pcm) < 0.01)
        return;
    // Loud input comes back as the translation tone of the same length, the first time with a line
    // of translated text.
    qint64 &position = m_tonePosition[connection];
    service.sendAudioDelta(QStringLiteral("session.output_audio.delta"),
        SoundCheck::tonePiece(translationTone, position, pcm.size() / 2, toneAmplitude), connection);
    position += pcm.size() / 2;
    if (!m_announced.contains(connection)) {
        m_announced.insert(connection);
        service.sendJson({{QStringLiteral("type"), QStringLiteral("session.output_transcript.delta")},
                             {QStringLiteral("delta"), transcript}},
            connection);
    }
}

bool JourneyTest::addMicrophone()
{
    QByteArray info;
    if (run(QStringLiteral("pactl"), {QStringLiteral("get-default-source")}, &info) != 0)
        return false;
    m_defaultSource = QString::fromUtf8(info.trimmed());
    QByteArray module;
    if (run(QStringLiteral("pactl"),
            {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + micSink,
                QStringLiteral("norewinds=1"), QStringLiteral("rate=48000"), QStringLiteral("channels=2"),
                QStringLiteral("sink_properties=device.description=Journey_microphone")},
            &module)
        != 0)
        return false;
    m_micModule = QString::fromUtf8(module.trimmed());
    return run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), micSink + QStringLiteral(".monitor")})
        == 0;
}

void JourneyTest::removeMicrophone()
{
    if (!m_micModule.isEmpty())
        run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), m_micModule});
    m_micModule.clear();
    if (!m_defaultSource.isEmpty())
        run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), m_defaultSource});
}

// --- the journey --------------------------------------------------------------------------------

void JourneyTest::firstStartShowsTheSignInScreen()
{
    launch();
    // With nothing in the keychain the restore ends within the first frames: the loading view
    // shows at most briefly, then the sign-in screen.
    QVERIFY2(!m_user.find(QStringLiteral("heading"), QStringLiteral("Вход"), Match::exact, 30).isEmpty(),
        qPrintable(m_user.lastError()));
    QVERIFY(!m_user.find(QStringLiteral("label"), QStringLiteral("Продолжите работу в Quenlith"), Match::exact, 0)
                 .isEmpty());
    shot(QStringLiteral("sign-in"));
}

void JourneyTest::signingUpTakesTheEmailCode()
{
    QVERIFY2(
        m_user.press(QStringLiteral("push button"), QStringLiteral("Регистрация")), qPrintable(m_user.lastError()));
    QVERIFY(!m_user.find(QStringLiteral("heading"), QStringLiteral("Регистрация")).isEmpty());
    // A screen reader hears each field by its caption, then its placeholder.
    for (const auto &[role, caption, placeholder] : {
             std::tuple {QStringLiteral("text"), QStringLiteral("EMAIL"), QStringLiteral("name@example.com")},
             std::tuple {
                 QStringLiteral("password text"), QStringLiteral("ПАРОЛЬ"), QStringLiteral("Минимум 8 символов")},
         }) {
        const QList<AccessibilityDriver::Control> fields = m_user.find(role, caption);
        QVERIFY2(fields.size() == 1, qPrintable(caption + QLatin1Char(' ') + m_user.lastError()));
        QCOMPARE(fields.first().description, placeholder);
    }
    QVERIFY2(m_user.press(QStringLiteral("text"), QStringLiteral("EMAIL")), qPrintable(m_user.lastError()));
    QVERIFY(DesktopInput::type(email));
    QVERIFY2(m_user.press(QStringLiteral("password text"), QStringLiteral("ПАРОЛЬ")), qPrintable(m_user.lastError()));
    QVERIFY(DesktopInput::type(password));
    QVERIFY2(m_user.press(QStringLiteral("check box"), QStringLiteral("Я принимаю"), Match::prefix),
        qPrintable(m_user.lastError()));
    shot(QStringLiteral("sign-up"));
    QVERIFY2(
        m_user.press(QStringLiteral("push button"), QStringLiteral("СОЗДАТЬ АККАУНТ")), qPrintable(m_user.lastError()));

    // The code step, for the address as typed.
    QVERIFY2(!m_user.find(QStringLiteral("heading"), QStringLiteral("Код подтверждения")).isEmpty(),
        qPrintable(m_user.lastError()));
    QVERIFY(!m_user
                 .find(QStringLiteral("label"), QStringLiteral("Введите шестизначный код, отправленный на ") + email,
                     Match::prefix, 0)
                 .isEmpty());
    const std::optional<QString> code = m_harness.backend().pendingCode(email);
    QVERIFY(code.has_value());
    shot(QStringLiteral("code-step"));

    const QString wrong = *code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
    QVERIFY2(m_user.press(QStringLiteral("text"), QStringLiteral("КОД ИЗ ПИСЬМА")), qPrintable(m_user.lastError()));
    QVERIFY(DesktopInput::type(wrong));
    QVERIFY2(m_user.press(QStringLiteral("push button"), QStringLiteral("ПОДТВЕРДИТЬ И ВОЙТИ")),
        qPrintable(m_user.lastError()));
    const QString codeError = QStringLiteral("Код неверный или истёк. Проверьте его либо запросите новый.");
    QVERIFY2(!m_user.find(QStringLiteral("label"), codeError).isEmpty(), qPrintable(m_user.lastError()));
    shot(QStringLiteral("code-wrong"));

    // Typing the right code over the wrong one clears the error; confirming opens the overview.
    QVERIFY2(m_user.press(QStringLiteral("text"), QStringLiteral("КОД ИЗ ПИСЬМА")), qPrintable(m_user.lastError()));
    QVERIFY(DesktopInput::key(QStringLiteral("ctrl+a")));
    QVERIFY(DesktopInput::type(*code));
    QVERIFY2(m_user.gone(QStringLiteral("label"), codeError, Match::exact, 5), qPrintable(m_user.lastError()));
    QVERIFY2(m_user.press(QStringLiteral("push button"), QStringLiteral("ПОДТВЕРДИТЬ И ВОЙТИ")),
        qPrintable(m_user.lastError()));
    QVERIFY2(
        !m_user.find(QStringLiteral("heading"), QStringLiteral("Обзор")).isEmpty(), qPrintable(m_user.lastError()));
    QCOMPARE(valueAfter(QStringLiteral("ЗАВЕРШЁННЫЕ СЕАНСЫ")), QStringLiteral("0"));
    shot(QStringLiteral("overview-new"));
}

void JourneyTest::aMicrophoneSessionInGerman()
{
    QVERIFY(openPanel());
    QVERIFY2(m_user.press(QStringLiteral("page tab"), QStringLiteral("МИК")), qPrintable(m_user.lastError()));
    QVERIFY2(m_user.press(QStringLiteral("push button"), QStringLiteral("английский")), qPrintable(m_user.lastError()));
    QVERIFY2(m_user.press(QString(), QStringLiteral("Немецкий"), Match::contains), qPrintable(m_user.lastError()));
    QVERIFY(!m_user.find(QStringLiteral("push button"), QStringLiteral("немецкий")).isEmpty());
    shot(QStringLiteral("panel-ready"));

    const int connections = m_harness.service().connectionCount();
    QVERIFY2(
        m_user.press(QStringLiteral("push button"), QStringLiteral("[ ▶ СТАРТ ]")), qPrintable(m_user.lastError()));
    QVERIFY(m_harness.service().waitForConnections(connections + 1, 15000));
    QVERIFY(!m_user.find(QStringLiteral("push button"), QStringLiteral("[ ■ СТОП ]")).isEmpty());

    // One island at the bottom of each monitor.
    const QList<Control> stops = m_user.find(QStringLiteral("push button"), QStringLiteral("Остановить перевод"));
    QCOMPARE(stops.size(), 2);
    QSet<int> monitors;
    for (const Control &stop : stops) {
        QVERIFY2(stop.rect.bottom() > 1080 - 200, qPrintable(QStringLiteral("a stop chip at y %1").arg(stop.rect.y())));
        monitors.insert(leftMonitor.contains(stop.rect) ? 0 : rightMonitor.contains(stop.rect) ? 1 : -1);
    }
    QCOMPARE(monitors, (QSet<int> {0, 1}));

    // Speech into the microphone comes back as the translated line and as sound on the speakers.
    m_speech.start(QStringLiteral("paplay"),
        {QStringLiteral("--device=") + micSink, m_files.filePath(QStringLiteral("speech.wav"))});
    QVERIFY(m_speech.waitForStarted(5000));
    QVERIFY2(
        !m_user.find(QStringLiteral("label"), transcript, Match::contains).isEmpty(), qPrintable(m_user.lastError()));
    const QByteArray speakers = SoundCheck::record(QStringLiteral("speakers"), 1500);
    QVERIFY2(SoundCheck::loudestAt(speakers, translationTone) > heard,
        qPrintable(QStringLiteral("translation at %1").arg(SoundCheck::loudestAt(speakers, translationTone))));
    QVERIFY(!m_user.find(QStringLiteral("label"), QStringLiteral("ПЕРЕВОЖУ")).isEmpty());
    shot(QStringLiteral("island-translating"));

    // The session time counts.
    const QList<Control> before = m_user.find(QStringLiteral("label"), QStringLiteral("Время перевода"));
    QVERIFY(!before.isEmpty());
    ProgramHarness::serve(2100);
    const QList<Control> after = m_user.find(QStringLiteral("label"), QStringLiteral("Время перевода"));
    QVERIFY(!after.isEmpty());
    QVERIFY2(after.first().description > before.first().description,
        qPrintable(before.first().description + QStringLiteral(" then ") + after.first().description));

    // Collapse and expand.
    QVERIFY2(
        m_user.press(QStringLiteral("push button"), QStringLiteral("Скрыть панель")), qPrintable(m_user.lastError()));
    QVERIFY2(m_user.gone(QStringLiteral("push button"), QStringLiteral("Остановить перевод")),
        qPrintable(m_user.lastError()));
    QCOMPARE(m_user.find(QStringLiteral("push button"), QStringLiteral("Показать панель")).size(), 2);
    shot(QStringLiteral("island-collapsed"));
    QVERIFY2(
        m_user.press(QStringLiteral("push button"), QStringLiteral("Показать панель")), qPrintable(m_user.lastError()));
    QCOMPARE(m_user.find(QStringLiteral("push button"), QStringLiteral("Остановить перевод")).size(), 2);

    // Dimming: on by default; the chip switches it off and on again.
    QVERIFY2(m_user.press(QStringLiteral("push button"), QStringLiteral("Затемнение экрана")),
        qPrintable(m_user.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(
        showsChecked(QStringLiteral("push button"), QStringLiteral("Затемнение экрана"), false), 5000);
    shot(QStringLiteral("island-undimmed"));
    QVERIFY2(m_user.press(QStringLiteral("push button"), QStringLiteral("Затемнение экрана")),
        qPrintable(m_user.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(
        showsChecked(QStringLiteral("push button"), QStringLiteral("Затемнение экрана"), true), 5000);
    shot(QStringLiteral("island-dimmed"));

    // The stop chip ends the session and the island goes.
    QVERIFY2(m_user.press(QStringLiteral("push button"), QStringLiteral("Остановить перевод")),
        qPrintable(m_user.lastError()));
    QVERIFY(m_harness.service().waitForClosed(-1, 10000));
    QVERIFY2(m_user.gone(QStringLiteral("push button"), QStringLiteral("Остановить перевод")),
        qPrintable(m_user.lastError()));
    QVERIFY(!m_user.find(QStringLiteral("push button"), QStringLiteral("[ ▶ СТАРТ ]")).isEmpty());
    ProgramHarness::waitForEnd(m_speech, 20000);
}

void JourneyTest::theDashboardCountsTheSession()
{
    QVERIFY(closePanel());
    QVERIFY2(m_user.gone(QStringLiteral("push button"), QStringLiteral("[ ▶ СТАРТ ]")), qPrintable(m_user.lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(valueAfter(QStringLiteral("ЗАВЕРШЁННЫЕ СЕАНСЫ")), QStringLiteral("1"), 10000);
    QVERIFY(!m_user.find(QStringLiteral("label"), QStringLiteral("Микрофон  ·  "), Match::prefix).isEmpty());
    shot(QStringLiteral("overview-one-session"));

    QVERIFY2(m_user.press(QStringLiteral("push button"), QStringLiteral("Статистика")), qPrintable(m_user.lastError()));
    QVERIFY(!m_user.find(QStringLiteral("heading"), QStringLiteral("Статистика")).isEmpty());
    // The page's figures reach the accessibility tree a moment after its heading.
    QTRY_COMPARE_WITH_TIMEOUT(valueAfter(QStringLiteral("СЕАНСЫ")), QStringLiteral("1"), 10000);
    shot(QStringLiteral("statistics"));

    // Today's bar is the last of the chart's twelve and the only one in the accent colour. The chart
    // is drawn, so its pixels tell: it lies between the card's title and its caption, which is as
    // wide as the chart.
    const QList<Control> title = m_user.find(QStringLiteral("label"), QStringLiteral("Активность"));
    const QList<Control> caption = m_user.find(QStringLiteral("label"), QStringLiteral("Фактическое"), Match::prefix);
    QVERIFY(!title.isEmpty() && !caption.isEmpty());
    const QImage screen(m_lastShot);
    QVERIFY(!screen.isNull());
    const QRect chart(QPoint(caption.first().rect.left(), title.first().rect.bottom()),
        QPoint(caption.first().rect.right(), caption.first().rect.top()));
    int firstAccent = -1;
    int lastAccent = -1;
    for (int x = chart.left(); x <= chart.right(); ++x) {
        for (int y = chart.top(); y <= chart.bottom(); ++y) {
            // Theme.accent, rgb(255, 79, 163).
            const QColor pixel = screen.pixelColor(x, y);
            if (pixel.red() > 230 && qAbs(pixel.green() - 79) < 25 && qAbs(pixel.blue() - 163) < 25) {
                firstAccent = firstAccent < 0 ? x : firstAccent;
                lastAccent = x;
                break;
            }
        }
    }
    const int column = chart.width() / 12;
    QVERIFY2(firstAccent >= chart.right() - column && lastAccent - firstAccent > column / 2,
        qPrintable(QStringLiteral("accent from x %1 to %2 in a chart from %3 to %4")
                       .arg(firstAccent)
                       .arg(lastAccent)
                       .arg(chart.left())
                       .arg(chart.right())));

    // The session's record reached the backend once.
    const QList<QJsonObject> rows = m_harness.backend().usageRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(u"source_id").toString(), QStringLiteral("mic"));
    QVERIFY2(m_user.press(QStringLiteral("push button"), QStringLiteral("Обзор")), qPrintable(m_user.lastError()));
}

void JourneyTest::anApplicationSourceWithItsOwnSoundMuted()
{
    // A player with a name of its own, playing a steady tone on the speakers.
    m_player.start(QStringLiteral("bash"),
        {QStringLiteral("-c"), QStringLiteral("exec -a tone-player paplay \"$0\""),
            m_files.filePath(QStringLiteral("tone.wav"))});
    QVERIFY(m_player.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(
        SoundCheck::loudestAt(SoundCheck::record(QStringLiteral("speakers"), 500), playerTone) > heard, 10000);

    QVERIFY(openPanel());
    QVERIFY2(m_user.press(QStringLiteral("page tab"), QStringLiteral("ПРИЛОЖЕНИЯ")), qPrintable(m_user.lastError()));
    QVERIFY2(m_user.press(QStringLiteral("push button"), QStringLiteral("TONE-PLAYER"), Match::exact),
        qPrintable(m_user.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(showsChecked(QStringLiteral("push button"), QStringLiteral("TONE-PLAYER"), true), 5000);
    shot(QStringLiteral("panel-application"));

    const int connections = m_harness.service().connectionCount();
    QVERIFY2(
        m_user.press(QStringLiteral("push button"), QStringLiteral("[ ▶ СТАРТ ]")), qPrintable(m_user.lastError()));
    QVERIFY(m_harness.service().waitForConnections(connections + 1, 15000));
    // Its own sound off: the speakers carry only the translation.
    QVERIFY2(m_user.press(QStringLiteral("push button"), QStringLiteral("Оригинальный звук приложения")),
        qPrintable(m_user.lastError()));
    // Muted, the chip says so to a screen reader: its value, after its name.
    QVERIFY2(!m_user.find(QStringLiteral("push button"), QStringLiteral("Выключен"), Match::description, 5).isEmpty(),
        qPrintable(m_user.lastError()));
    ProgramHarness::serve(1000);
    const QByteArray captured = SoundCheck::record(QStringLiteral("speakers"), 1500);
    QVERIFY2(SoundCheck::loudestAt(captured, translationTone) > heard,
        qPrintable(QStringLiteral("translation at %1").arg(SoundCheck::loudestAt(captured, translationTone))));
    QVERIFY2(SoundCheck::loudestAt(captured, playerTone) < silent,
        qPrintable(QStringLiteral("the player at %1").arg(SoundCheck::loudestAt(captured, playerTone))));
    shot(QStringLiteral("island-application-muted"));

    // After stop the player is heard again.
    QVERIFY2(m_user.press(QStringLiteral("push button"), QStringLiteral("Остановить перевод")),
        qPrintable(m_user.lastError()));
    QVERIFY(m_harness.service().waitForClosed(-1, 10000));
    ProgramHarness::serve(1000);
    const QByteArray released = SoundCheck::record(QStringLiteral("speakers"), 1500);
    QVERIFY2(SoundCheck::loudestAt(released, playerTone) > heard,
        qPrintable(QStringLiteral("the player at %1").arg(SoundCheck::loudestAt(released, playerTone))));
    QVERIFY2(SoundCheck::loudestAt(released, translationTone) < silent,
        qPrintable(QStringLiteral("translation at %1").arg(SoundCheck::loudestAt(released, translationTone))));
}

void JourneyTest::switchingTheInterfaceLanguage()
{
    QVERIFY(openPanel());
    QVERIFY(!m_user.find(QStringLiteral("push button"), QStringLiteral("[ ▶ СТАРТ ]")).isEmpty());
    const QList<Control> russian = m_user.texts();
    QStringList before;
    for (const Control &control : russian) {
        if (hasCyrillic(control.name))
            before << control.name;
    }
    QVERIFY2(before.size() > 20, qPrintable(before.join(u'|')));

    QVERIFY2(m_user.press(QStringLiteral("push button"), QStringLiteral("EN")), qPrintable(m_user.lastError()));
    QVERIFY(!m_user.find(QStringLiteral("push button"), QStringLiteral("[ ▶ START ]")).isEmpty());
    QStringList left;
    QStringList names;
    for (const Control &control : m_user.texts()) {
        names << control.name;
        if (hasCyrillic(control.name))
            left << control.name;
    }
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("still Russian: ") + left.join(u'|')));
    for (const QString &english :
        {QStringLiteral("AUDIO SOURCE"), QStringLiteral("TRANSLATION"), QStringLiteral("quit"),
            QStringLiteral("Overview"), QStringLiteral("SECTIONS"), QStringLiteral("COMPLETED SESSIONS")})
        QVERIFY2(names.contains(english), qPrintable(english));
    shot(QStringLiteral("english"));
}

void JourneyTest::aRestartKeepsTheSignInAndTheSelections()
{
    QVERIFY(quitFromTheTray());
    // The stored session is checked at the backend, which answers late: the loading view shows
    // meanwhile, then the dashboard, and never the sign-in screen.
    m_harness.backend().delayAnswers("GET", QStringLiteral("/auth/v1/user"), 4000);
    launch();
    // The loading view is the main window with the brand alone (its mark and dots are drawn only).
    bool loadingSeen = false;
    bool signInSeen = false;
    bool dashboard = false;
    QDeadlineTimer deadline(30000);
    while (!dashboard && !deadline.hasExpired()) {
        QSet<QString> mainWindow;
        for (const Control &control : m_user.texts()) {
            signInSeen = signInSeen || (control.role == u"heading" && control.name == u"Log in");
            dashboard = dashboard || (control.role == u"heading" && control.name == u"Overview");
            if (control.window == u"Quenlith" && control.role != u"frame" && control.role != u"menu bar")
                mainWindow.insert(control.name);
        }
        if (!loadingSeen && mainWindow == QSet<QString> {QStringLiteral("QUENLITH")}) {
            loadingSeen = true;
            shot(QStringLiteral("loading"), 0);
        }
    }
    QVERIFY(loadingSeen);
    QVERIFY(dashboard);
    QVERIFY(!signInSeen);
    shot(QStringLiteral("overview-restored"));

    // The panel opens on the application, German and English as they were.
    QVERIFY(openPanel());
    QVERIFY(!m_user.find(QStringLiteral("push button"), QStringLiteral("[ ▶ START ]")).isEmpty());
    const QList<Control> apps = m_user.find(QStringLiteral("page tab"), QStringLiteral("APPS"));
    QVERIFY(!apps.isEmpty());
    QVERIFY(apps.first().selected);
    QVERIFY(showsChecked(QStringLiteral("push button"), QStringLiteral("TONE-PLAYER"), true));
    QVERIFY(!m_user.find(QStringLiteral("push button"), QStringLiteral("german")).isEmpty());
    shot(QStringLiteral("panel-restored"));
}

void JourneyTest::theRealtimeServiceRefusingTheSecret()
{
    m_harness.service().setRefuseHandshakes(true);
    const int refused = m_harness.service().refusedCount();
    QVERIFY2(
        m_user.press(QStringLiteral("push button"), QStringLiteral("[ ▶ START ]")), qPrintable(m_user.lastError()));
    const QList<Control> card = m_user.find(QStringLiteral("label"), QStringLiteral("ERR  "), Match::prefix);
    m_harness.service().setRefuseHandshakes(false);
    QVERIFY2(!card.isEmpty(), qPrintable(m_user.lastError()));
    QVERIFY(m_harness.service().refusedCount() > refused);
    QVERIFY(!m_user.find(QStringLiteral("label"), QStringLiteral("ERROR")).isEmpty());
    QVERIFY(!m_user.find(QStringLiteral("push button"), QStringLiteral("[ ▶ START ]")).isEmpty());
    qInfo("the error card reads %s", qPrintable(card.first().name));
    shot(QStringLiteral("panel-realtime-refused"));
}

void JourneyTest::theMicrophoneRemovedDuringASession()
{
    QVERIFY2(m_user.press(QStringLiteral("page tab"), QStringLiteral("MIC")), qPrintable(m_user.lastError()));
    const int connections = m_harness.service().connectionCount();
    QVERIFY2(
        m_user.press(QStringLiteral("push button"), QStringLiteral("[ ▶ START ]")), qPrintable(m_user.lastError()));
    QVERIFY(m_harness.service().waitForConnections(connections + 1, 15000));
    // The previous error is cleared by the start.
    QVERIFY2(m_user.gone(QStringLiteral("label"), QStringLiteral("ERR  "), Match::prefix, 5),
        qPrintable(m_user.lastError()));
    ProgramHarness::serve(500);

    // The microphone goes, and the desktop's other one becomes the default input. Either the
    // capture follows it (the sound server moves the recording) and the session goes on, or the
    // session ends with the capture's failure on the error card; never a session that runs on
    // without sound and without a word.
    removeMicrophone();
    ProgramHarness::serve(1500);
    const QList<Control> card = m_user.find(QStringLiteral("label"), QStringLiteral("ERR  "), Match::prefix, 0);
    if (!card.isEmpty()) {
        qInfo("the error card reads %s", qPrintable(card.first().name));
        QVERIFY(!m_user.find(QStringLiteral("push button"), QStringLiteral("[ ▶ START ]")).isEmpty());
        shot(QStringLiteral("panel-microphone-removed"));
        return;
    }
    QVERIFY(!m_user.find(QStringLiteral("push button"), QStringLiteral("[ ■ STOP ]"), Match::exact, 0).isEmpty());
    m_speech.start(QStringLiteral("paplay"),
        {QStringLiteral("--device=microphone"), m_files.filePath(QStringLiteral("speech.wav"))});
    QVERIFY(m_speech.waitForStarted(5000));
    QVERIFY2(
        !m_user.find(QStringLiteral("label"), QStringLiteral("TRANSLATING")).isEmpty(), qPrintable(m_user.lastError()));
    const QByteArray speakers = SoundCheck::record(QStringLiteral("speakers"), 1500);
    QVERIFY2(SoundCheck::loudestAt(speakers, translationTone) > heard,
        qPrintable(QStringLiteral("translation at %1").arg(SoundCheck::loudestAt(speakers, translationTone))));
    shot(QStringLiteral("panel-microphone-removed"));
    const qsizetype recorded = ProgramHarness::historyOnDisk(*m_launch).size();
    QVERIFY2(m_user.press(QStringLiteral("push button"), QStringLiteral("[ ■ STOP ]")), qPrintable(m_user.lastError()));
    QVERIFY(!m_user.find(QStringLiteral("push button"), QStringLiteral("[ ▶ START ]")).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(ProgramHarness::historyOnDisk(*m_launch).size(), recorded + 1, 10000);
    m_speech.kill();
    m_speech.waitForFinished(5000);
}

void JourneyTest::signingOutFromTheProfile()
{
    QVERIFY(closePanel());
    QVERIFY2(m_user.press(QStringLiteral("push button"), QStringLiteral("Profile")), qPrintable(m_user.lastError()));
    QVERIFY(!m_user.find(QStringLiteral("label"), email).isEmpty());
    shot(QStringLiteral("profile"));
    QVERIFY2(m_user.press(QStringLiteral("push button"), QStringLiteral("SIGN OUT")), qPrintable(m_user.lastError()));
    QVERIFY(!m_user.find(QStringLiteral("heading"), QStringLiteral("Log in")).isEmpty());
    shot(QStringLiteral("signed-out"));
}

void JourneyTest::theBackendUnreachableAtSignIn()
{
    QVERIFY(quitFromTheTray());
    // A port that nothing listens on.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    m_launch->overrides.insert(QStringLiteral("QUENLITH_BACKEND_URL"), QStringLiteral("http://127.0.0.1:%1").arg(port));
    launch();
    QVERIFY(!m_user.find(QStringLiteral("heading"), QStringLiteral("Log in"), Match::exact, 30).isEmpty());
    QVERIFY2(m_user.press(QStringLiteral("text"), QStringLiteral("EMAIL")), qPrintable(m_user.lastError()));
    QVERIFY(DesktopInput::type(email));
    QVERIFY2(m_user.press(QStringLiteral("password text"), QStringLiteral("PASSWORD")), qPrintable(m_user.lastError()));
    QVERIFY(DesktopInput::type(password));
    QVERIFY2(m_user.press(QStringLiteral("push button"), QStringLiteral("LOG IN")), qPrintable(m_user.lastError()));
    QVERIFY2(!m_user
                  .find(QStringLiteral("label"),
                      QStringLiteral("Could not connect to your account. Check your details and connection."))
                  .isEmpty(),
        qPrintable(m_user.lastError()));
    shot(QStringLiteral("sign-in-unreachable"));
    QVERIFY(quitFromTheTray());
}

QTEST_GUILESS_MAIN(JourneyTest)
#include "JourneyTest.moc"
