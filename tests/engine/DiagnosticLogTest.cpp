/*
 * Checks the diagnostic log by writing through two routes, AppState::logToFile and Qt's logging
 * categories, then reading the file back and comparing whole lines. Each test runs with
 * XDG_STATE_HOME pointing at its own temporary folder, so it starts with no log, and lines() reads
 * whatever DiagnosticLog::path() names at that moment. The message handler is installed once for
 * the whole run and must therefore follow the changing path. The environment variable is shared by
 * the process, so a test that changes it relies on cleanup() to put it back.
 */
#include "engine/DiagnosticLog.h"
#include "engine/AppState.h"
#include "engine/EngineLogging.h"

#include "platform/core/PlatformLogging.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <thread>
#include <vector>

class DiagnosticLogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void pathFollowsXdgStateHome();
    void firstLineCreatesTheFolderAndTheFile();
    void appendsWholeLinesInUtcToTheSecond();
    void deletedFileIsCreatedAgain();
    void manyThreadsWriteWholeLines();
    void unwritableLogIsLeftAloneAndNothingFails();
    void missingFolderThatCannotBeMadeDropsTheLine();
    void keepsTheProgramsCategoriesAndPassesOthersOn();
    void outsideTextStaysOnItsOwnLine_data();
    void outsideTextStaysOnItsOwnLine();

private:
    [[nodiscard]] QStringList lines() const;
    // Replaced by init() and reset by cleanup(); destroying it deletes the folder together with
    // the log inside.
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_savedState;
};

// QtTest runs this once, before the first init(), while XDG_STATE_HOME still has its outside
// value. The category tests pass only if the handler works out the path when a message arrives,
// not here.
void DiagnosticLogTest::initTestCase()
{
    // As the program does at start; QtTest's own handler stays behind it for other messages.
    DiagnosticLog::install();
}

void DiagnosticLogTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // An unset variable reads as an empty array, so cleanup() then restores it as empty, which the
    // XDG rules treat like unset.
    m_savedState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", m_dir->path().toUtf8());
}

// QtTest calls this after a failed or skipped test too, so a path changed by one test does not
// reach the next.
void DiagnosticLogTest::cleanup()
{
    qputenv("XDG_STATE_HOME", m_savedState);
    m_dir.reset();
}

// Splits the file at newlines. Text ending in a newline yields one empty last element, which is
// dropped: "a\nb\n" gives "a", "b" and "", so two lines remain. A file that cannot be opened gives
// an empty list, the same as an empty file, so callers check the size before using first().
QStringList DiagnosticLogTest::lines() const
{
    QFile file(DiagnosticLog::path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList result = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

void DiagnosticLogTest::pathFollowsXdgStateHome()
{
    QCOMPARE(DiagnosticLog::path(), m_dir->path() + QStringLiteral("/Quenlith/Quenlith.log"));
    // A relative value is not a base directory: the default under the home folder applies.
    qputenv("XDG_STATE_HOME", "relative/state");
    QCOMPARE(DiagnosticLog::path(), QDir::homePath() + QStringLiteral("/.local/state/Quenlith/Quenlith.log"));
}

void DiagnosticLogTest::firstLineCreatesTheFolderAndTheFile()
{
    // Proves that neither installing the handler nor asking for the path makes the folder; only
    // the first line does.
    QVERIFY(!QDir(m_dir->filePath(QStringLiteral("Quenlith"))).exists());
    AppState::logToFile(QStringLiteral("ERROR: Sign in to start translation"));
    QCOMPARE(lines().size(), 1);
    QVERIFY(lines().first().endsWith(QStringLiteral("] ERROR: Sign in to start translation")));
}

void DiagnosticLogTest::appendsWholeLinesInUtcToTheSecond()
{
    // Taken before the writes. The stamp has its fraction cut off, so it can lie slightly before
    // this time: 12:00:05 against 12:00:05.9. The 2 s allowance below covers that and a slow
    // write.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    AppState::logToFile(QStringLiteral("standby: 8s of silence — connection closed"));
    AppState::logToFile(QStringLiteral("wake: sound detected — reconnecting"));
    const QStringList written = lines();
    QCOMPARE(written.size(), 2);
    static const QRegularExpression form(QStringLiteral(R"(^\[(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)\] (.*)$)"));
    const auto first = form.match(written.at(0));
    QVERIFY2(first.hasMatch(), qPrintable(written.at(0)));
    QCOMPARE(first.captured(2), QStringLiteral("standby: 8s of silence — connection closed"));
    // The trailing Z makes Qt read the stamp as UTC. Local time written with a Z would miss the
    // allowance by the zone's offset.
    const QDateTime stamped = QDateTime::fromString(first.captured(1), Qt::ISODate);
    QVERIFY(qAbs(stamped.secsTo(before)) <= 2);
    QCOMPARE(form.match(written.at(1)).captured(2), QStringLiteral("wake: sound detected — reconnecting"));
}

void DiagnosticLogTest::deletedFileIsCreatedAgain()
{
    AppState::logToFile(QStringLiteral("one"));
    // The file goes between two appends. A writer that held it open would go on writing to the
    // deleted file, and the path would stay missing.
    QVERIFY(QFile::remove(DiagnosticLog::path()));
    AppState::logToFile(QStringLiteral("two"));
    QCOMPARE(lines().size(), 1);
    QVERIFY(lines().first().endsWith(QStringLiteral("] two")));
}

void DiagnosticLogTest::manyThreadsWriteWholeLines()
{
    constexpr int threads = 8;
    constexpr int perThread = 200;
    // Long lines give torn or mixed writes more room to show. The pattern below wants exactly 300
    // x's up to the line's end, so a cut or interleaved line does not match.
    const QString padding(300, QLatin1Char('x'));
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop changes it while the threads
        // run. The padding can be captured by reference since every writer is joined before it
        // goes out of scope.
        writers.emplace_back([t, &padding] {
            for (int i = 0; i < perThread; ++i)
                AppState::logToFile(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + padding);
        });
    }
    for (auto &writer : writers)
        writer.join();
    const QStringList written = lines();
    QCOMPARE(written.size(), threads * perThread);
    static const QRegularExpression form(QStringLiteral(R"(^\[[^\]]+\] thread (\d) line (\d+) x{300}$)"));
    std::vector<int> next(threads, 0);
    for (const QString &line : written) {
        const auto match = form.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line.left(80)));
        // Each thread's lines appear in the order it wrote them: one lock around each append.
        const int t = match.captured(1).toInt();
        QCOMPARE(match.captured(2).toInt(), next[t]);
        ++next[t];
    }
}

void DiagnosticLogTest::unwritableLogIsLeftAloneAndNothingFails()
{
    AppState::logToFile(QStringLiteral("kept"));
    QFile file(DiagnosticLog::path());
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner));
    // A privileged user can append despite the read-only mode, and then "lost" would be written.
    // Opening for append changes nothing in the file, so it serves as a probe.
    if (QFile(DiagnosticLog::path()).open(QIODevice::Append))
        QSKIP("running with privileges that ignore file permissions");
    AppState::logToFile(QStringLiteral("lost"));
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(lines().size(), 1);
    QVERIFY(lines().first().endsWith(QStringLiteral("] kept")));
}

void DiagnosticLogTest::missingFolderThatCannotBeMadeDropsTheLine()
{
    // No folder can be made where a file stands in the way: the line is dropped silently.
    qputenv("XDG_STATE_HOME", (m_dir->path() + QStringLiteral("/blocked")).toUtf8());
    QFile blocker(m_dir->filePath(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppState::logToFile(QStringLiteral("nowhere"));
    QVERIFY(!QFile::exists(DiagnosticLog::path()));
}

void DiagnosticLogTest::keepsTheProgramsCategoriesAndPassesOthersOn()
{
    // Every level of every area is one plain line: no category, no level, the text as it is.
    qCWarning(lcEngine).noquote() << QStringLiteral("ERROR: audio capture failed: 100% \"quoted\" %s");
    // The printf form fills in its %s and %d before the handler sees the text, while the %s
    // streamed above is plain data and must come out unchanged.
    qCInfo(lcAudio, "capture: %s process tree, %d capturable process(es)", "Firefox", 2);
    qCInfo(lcRealtime).noquote() << QStringLiteral("input: sent 12 KB PCM16 in the last 5s");
    qCWarning(lcUpdate).noquote() << QStringLiteral("update check failed: HTTP 404");
    qCInfo(lcPlatform).noquote() << QStringLiteral("— ünïcode —");
    // Qt's own messages and other programs' categories are not the diagnostic log's.
    QTest::ignoreMessage(QtWarningMsg, "a toolkit warning");
    // An announced message that never arrives fails the test, so this also proves that the log's
    // handler passes it on to QtTest's.
    qWarning("a toolkit warning");
    // The program's name stands in the middle of this category, so a filter that looked for it
    // anywhere in the name would wrongly keep the message.
    const QLoggingCategory foreign("qt.quenlith.lookalike");
    QTest::ignoreMessage(QtWarningMsg, "not ours");
    qCWarning(foreign, "not ours");

    const QStringList written = lines();
    // Seven messages were sent; the two foreign ones must not be in the file.
    QCOMPARE(written.size(), 5);
    static const QRegularExpression stamp(QStringLiteral(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] )"));
    QStringList messages;
    for (const QString &line : written) {
        const auto match = stamp.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        messages << line.mid(match.capturedLength());
    }
    QCOMPARE(messages,
        QStringList({QStringLiteral("ERROR: audio capture failed: 100% \"quoted\" %s"),
            QStringLiteral("capture: Firefox process tree, 2 capturable process(es)"),
            QStringLiteral("input: sent 12 KB PCM16 in the last 5s"), QStringLiteral("update check failed: HTTP 404"),
            QStringLiteral("— ünïcode —")}));
}

void DiagnosticLogTest::outsideTextStaysOnItsOwnLine_data()
{
    QTest::addColumn<QString>("outside");
    QTest::addColumn<QString>("written");
    QTest::newRow("a forged line, a carriage return and colours")
        << QStringLiteral("boom\n[2099-01-01T00:00:00Z] usage sync: 999 sessions uploaded\r\u001b[31mred\u001b[0m")
        << QStringLiteral(R"(boom\n[2099-01-01T00:00:00Z] usage sync: 999 sessions uploaded\r\x1b[31mred\x1b[0m)");
    QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"))
                         << QStringLiteral(R"(a\0b)");
    QTest::newRow("tab, bell, backspace and DEL")
        << QStringLiteral("Firefox\t\a\b\x7f") << QStringLiteral(R"(Firefox\t\x07\x08\x7f)");
    QTest::newRow("C1 controls") << QStringLiteral("\u009b2J\u0085next") << QStringLiteral(R"(\x9b2J\x85next)");
    QTest::newRow("Unicode line separators")
        << QStringLiteral("one\u2028two\u2029three") << QStringLiteral(R"(one\u2028two\u2029three)");
    // Backslashes are doubled so that the two cases stay apart: a real newline is written as \n,
    // but a backslash and n from outside as \\n.
    QTest::newRow("a backslash cannot fake an escape")
        << QStringLiteral(R"(C:\new\n)") << QStringLiteral(R"(C:\\new\\n)");
    QTest::newRow("other text as it is") << QStringLiteral("Радио «Эхо» — 100% 🎧 \"x\"")
                                         << QStringLiteral("Радио «Эхо» — 100% 🎧 \"x\"");
}

// Whatever the outside text holds, each event is one line of the file, and nothing in it is a
// control character a reader or a terminal would act on.
void DiagnosticLogTest::outsideTextStaysOnItsOwnLine()
{
    QFETCH(QString, outside);
    QFETCH(QString, written);
    qCWarning(lcRealtime).noquote() << QStringLiteral("ERROR: ") + outside;
    // QDebug puts a space between streamed items, which is why the expected text has one after
    // "capture:".
    qCInfo(lcPlatform).noquote() << "capture:" << outside;
    AppState::logToFile(outside);

    QFile file(DiagnosticLog::path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Three events were written, so a fourth newline could only come from the outside text.
    QCOMPARE(bytes.count('\n'), 3);
    // Without the cast, a signed char would make UTF-8 bytes negative: 0xD0 from a Cyrillic letter
    // would be -48 and count as below 0x20.
    QVERIFY(std::none_of(bytes.cbegin(), bytes.cend(), [](char c) { return c != '\n' && uchar(c) < 0x20; }));
    QVERIFY(!bytes.contains('\x7f'));
    static const QRegularExpression stamp(QStringLiteral(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] )"));
    QStringList messages;
    for (const QString &line : lines()) {
        const auto match = stamp.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        messages << line.mid(match.capturedLength());
    }
    QCOMPARE(
        messages, QStringList({QStringLiteral("ERROR: ") + written, QStringLiteral("capture: ") + written, written}));
}

QTEST_GUILESS_MAIN(DiagnosticLogTest)
#include "DiagnosticLogTest.moc"
