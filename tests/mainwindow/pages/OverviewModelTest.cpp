// The overview's and the statistics page's models on the engine model's doubles, with a manual
// clock and main queue: every text in both languages from a fresh installation on, the
// translation time that runs once a second only while shown during a session, the activity rows,
// the chart's days in the process's time zone, and the rebuild after each published change.

#include "mainwindow/pages/OverviewModel.h"
#include "MemoryKeychain.h"
#include "ModelFixture.h"
#include "account/SupabaseAuthManager.h"
#include "engine/EngineSettings.h"
#include "engine/InterfaceLanguage.h"
#include "mainwindow/pages/StatisticsModel.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <time.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The start is derived by stepping back from the end by the duration cut to whole seconds: an end
// at 12:00:00 with 7384 gives 09:56:56. Each call draws a fresh id, so records with equal times
// stay distinct. The languages are fixed to Auto and English, and a test that needs others
// overwrites the field afterwards.
TranslationSessionRecord record(const QDateTime &end, double duration, const QString &sourceID = QStringLiteral("mic"),
    const QString &sourceName = QStringLiteral("MICROPHONE"))
{
    return {QUuid::createUuid(), end.addSecs(-qint64(duration)), end, duration, sourceID, sourceName,
        QStringLiteral("Auto"), QStringLiteral("English")};
}

/** The process's time zone for one test, restored afterwards. */
class ProcessTimeZone
{
public:
    // Both saved values are read in the initialiser list, before the body overwrites TZ. The
    // separate flag is needed because qgetenv gives an empty array for an unset variable as well
    // as for an empty one.
    explicit ProcessTimeZone(const QByteArray &zone)
        : m_saved(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // The C library may keep the zone it read earlier, so it has to be told to read TZ again
        // after each change of the variable.
        tzset();
    }
    // Running as a destructor, the restore also happens when a failed QCOMPARE returns early from
    // the test, so the zone does not leak into the tests that follow. A variable that was unset is
    // unset again, not left behind as an empty string.
    ~ProcessTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // Meaningful together with m_had: an empty value here does not tell whether TZ existed.
    QByteArray m_saved;
    bool m_had;
};

/** A model on doubles and both page models on its clock and queue, nobody signed in. */
struct Pages {
    // Declared first because the keychain, the auth manager and the page models are destroyed in
    // reverse order, and the later members are handed this fixture's clock, queue and model.
    ModelFixture f;
    MemoryKeychain keychain;
    // Signed out with nothing stored, it sends nothing: the address is never reached.
    SupabaseAuthManager auth {nullptr, &keychain, &f.clock,
        SupabaseAuthManager::Settings {QStringLiteral("http://127.0.0.1:9"), QStringLiteral("publishable")}};
    // Stands before the two page models so that it outlives them: both are constructed with a
    // reference to it.
    std::unique_ptr<InterfaceLanguage> language;
    std::unique_ptr<OverviewModel> overview;
    std::unique_ptr<StatisticsModel> statistics;

    /** Stores what an earlier run recorded, before the model loads it. */
    void seed(const QList<TranslationSessionRecord> &history, double total, qint64 count)
    {
        // The history is expected newest first, since its first record supplies the time of the
        // last session below. The total and the count are stored as given and are not derived from
        // the records, so a test may let them differ, as the one with two long sessions and a
        // total of 0 does.
        f.settings->setValue(EngineSettings::sessionHistoryKey, TranslationSessionRecord::encodeHistory(history));
        f.settings->setValue(EngineSettings::totalTranslationSecondsKey, total);
        f.settings->setValue(EngineSettings::completedSessionCountKey, count);
        // An empty history has no first record to read, so the key for the last session stays
        // unwritten.
        if (!history.isEmpty())
            f.settings->setValue(EngineSettings::lastSessionAtKey, history.first().endedAt);
    }
    // Has to run before make() to count as a stored choice. Tests that leave it out get Russian
    // pages.
    void english() { f.settings->setValue(EngineSettings::uiLanguageKey, QStringLiteral("en")); }

    // Builds the engine model first, then the language that follows it, then the pages that use
    // both. Anything a test wants found in the settings must be written before this call. The
    // pages come up out of view, so show(true) is needed before they follow changes.
    void make()
    {
        f.make();
        // The earlier pages go before the language they speak.
        auto next = InterfaceLanguage::following(*f.model);
        overview = std::make_unique<OverviewModel>(*f.model, *next, auth, f.clock, f.scheduler);
        statistics = std::make_unique<StatisticsModel>(*f.model, *next, f.clock, f.scheduler);
        // Moving the pointer does not move the object, so the references both pages took to *next
        // stay valid.
        language = std::move(next);
    }
    // Switches both pages together. Tests about the view state of one page call setShown() on that
    // page instead.
    void show(bool shown)
    {
        overview->setShown(shown);
        statistics->setShown(shown);
    }
};

// Reads one field from each activity row, in row order. Values are compared as text, so a boolean
// divider arrives as "true" or "false", and a row lacking the field would give an empty string
// instead of being skipped.
QStringList rowField(const DashboardPageModel &page, const QString &field)
{
    QStringList values;
    for (const QVariant &row : page.activityRows())
        values << row.toMap().value(field).toString();
    return values;
}

} // namespace

// The page tests share one pattern: store settings, make() the pages, show them, drive the engine
// through the fixture, let the main queue run, then read the texts. Each builds its own Pages, so
// no settings, clock or history pass from one test to the next. Slots ending in _data supply the
// rows for the slot of the same name.
class OverviewModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshInstallation_data();
    void freshInstallation();
    void usageTimeStepsOnceASecondWhileShown();
    void usageTimeStandsStillInStandbyAndGrowsAfterTheWake();
    void noTickWhileHiddenOrIdle();
    void recordedSessionRebuildsFiguresRowsAndChart();
    void pageComingIntoViewRebuildsItsRelativeDates();
    void activityShowsTheNewestThreeWithDividersBetween_data();
    void activityShowsTheNewestThreeWithDividersBetween();
    void rowsNameTheSourceAndTheLanguagesInTheInterfaceLanguage();
    void statusAndHeadlineFollowTheEngine();
    void oldSessionsLeaveTheChartEmptyButTheCaptionCounts();
    void chartDaysFollowTheProcessTimeZone();
    void planIDIsNormalised_data();
    void planIDIsNormalised();
    void changesAreRebuiltOncePerTurnAndOnlyWhenTextsDiffer();
};

// The texts are listed in the order in which freshInstallation() calls the getters. A text added
// or moved here needs the same change there, or the lists are compared out of step.
void OverviewModelTest::freshInstallation_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QStringList>("overviewTexts");
    QTest::addColumn<QStringList>("statisticsTexts");
    QTest::newRow("english") << false
                             << QStringList {"Overview", "Quenlith status and account data", "Ready to translate",
                                    "Source, language and voice controls remain in the zorv panel in the system tray.",
                                    "SOURCE", "Microphone", "LANGUAGE", "Auto → English", "SUBSCRIPTION", "FREE",
                                    "FREE plan", "30 min / mo", "VIEW PLANS  →", "TRANSLATION TIME", "0 sec",
                                    "COMPLETED SESSIONS", "0", "LAST SESSION", "No data", "Recent activity",
                                    "Completed sessions will appear here after your first translation."}
                             << QStringList {"Statistics", "Local translation statistics on this computer",
                                    "TOTAL TIME", "0 sec", "SESSIONS", "0", "CURRENT STATUS", "IDLE", "Activity",
                                    "The chart will fill after your first completed sessions."};
    // Language names and the status text are taken from the string tables, so this row checks that
    // the page uses them, not how they are worded.
    QTest::newRow("russian") << true
                             << QStringList {"Обзор", "Состояние Quenlith и данные вашего аккаунта", "Готов к переводу",
                                    "Быстрое управление источником, языком и голосом находится в панели zorv в трее.",
                                    "ИСТОЧНИК", "Микрофон", "ЯЗЫК",
                                    Strings::ru().displayName("Auto") + " → " + Strings::ru().displayName("English"),
                                    "ПОДПИСКА", "FREE", "Тариф FREE", "30 минут / мес", "ПОСМОТРЕТЬ ПЛАНЫ  →",
                                    "ВРЕМЯ ПЕРЕВОДА", "0 сек", "ЗАВЕРШЁННЫЕ СЕАНСЫ", "0", "ПОСЛЕДНИЙ СЕАНС",
                                    "Нет данных", "Последняя активность",
                                    "Завершённые сеансы появятся здесь после первого запуска перевода."}
                             << QStringList {"Статистика", "Локальная статистика переводов на этом компьютере",
                                    "ОБЩЕЕ ВРЕМЯ", "0 сек", "СЕАНСЫ", "0", "ТЕКУЩИЙ СТАТУС",
                                    Strings::ru().statusText(EngineStatus::idle), "Активность",
                                    "График заполнится после первых завершённых сеансов."};
}

void OverviewModelTest::freshInstallation()
{
    QFETCH(bool, russian);
    QFETCH(QStringList, overviewTexts);
    QFETCH(QStringList, statisticsTexts);
    Pages p;
    // The Russian row stores no language at all and so also covers what the pages speak by
    // default.
    if (!russian)
        p.english();
    p.make();
    p.show(true);
    const OverviewModel &o = *p.overview;
    QCOMPARE(o.isRussian(), russian);
    const QStringList overviewShown {o.title(), o.subtitle(), o.headline(), o.hint(), o.sourceCaption(), o.sourceName(),
        o.languageCaption(), o.languageRoute(), o.planCaption(), o.planName(), o.planLine(), o.planAllowance(),
        o.viewPlansLabel(), o.translationTimeCaption(), o.usageTime(), o.sessionsCaption(), o.completedSessions(),
        o.lastSessionCaption(), o.lastSession(), o.activityTitle(), o.activityEmptyText()};
    // Comparing whole lists covers every text with one check, and a failure reports the index of
    // the first one that differs.
    QCOMPARE(overviewShown, overviewTexts);
    QVERIFY(o.activityRows().isEmpty());

    const StatisticsModel &s = *p.statistics;
    const QStringList statisticsShown {s.title(), s.subtitle(), s.totalTimeCaption(), s.usageTime(),
        s.sessionsCaption(), s.sessions(), s.statusCaption(), s.statusLabel(), s.chartTitle(), s.chartCaption()};
    QCOMPARE(statisticsShown, statisticsTexts);
    QCOMPARE(s.chartSeconds(), QList<double>(12, 0.0));
    QCOMPARE(s.chartLabels().size(), 12);
    // The manual clock starts on 1 January 2026 (UTC, the test's zone).
    QCOMPARE(s.chartLabels().first(), QStringLiteral("21"));
    // The 21st to the 31st of December are eleven days, and today, the 1st, is the twelfth and
    // last column.
    QCOMPARE(s.chartLabels().last(), QStringLiteral("1"));
    // What the chart says to a screen reader, in the interface language.
    QCOMPARE(
        s.chartSummary(), russian ? QStringLiteral("12 дней, сегодня 0 сек") : QStringLiteral("12 days, today 0 sec"));
    QCOMPARE(s.chartBars().size(), 12);
    // Each bar's text is its day label followed by that day's time, so an empty day still says
    // something.
    QCOMPARE(s.chartBars().last(), russian ? QStringLiteral("1: 0 сек") : QStringLiteral("1: 0 sec"));
}

// 61 seconds connected with nothing recorded before: the figure counts up one step a second and
// passes from 59 sec to 1 min.
void OverviewModelTest::usageTimeStepsOnceASecondWhileShown()
{
    Pages p;
    p.english();
    p.make();
    p.show(true);
    // Attached after the page is shown, so that only changes made by the session are counted.
    QSignalSpy steps(p.overview.get(), &DashboardPageModel::usageTimeChanged);
    p.f.startConnected();
    QVERIFY(p.overview->isTicking());
    QVERIFY(p.statistics->isTicking());
    QStringList seen;
    for (int second = 1; second <= 61; ++second) {
        // The clock moves one second at a time because the test wants every intermediate figure,
        // not just the last.
        p.f.scheduler.advance(1s);
        seen << p.overview->usageTime();
    }
    // The list counts from zero: index 0 holds second 1, index 58 second 59 and index 59 second
    // 60.
    QCOMPARE(seen.at(0), QStringLiteral("1 sec"));
    QCOMPARE(seen.at(58), QStringLiteral("59 sec"));
    QCOMPARE(seen.at(59), QStringLiteral("1 min"));
    QCOMPARE(seen.at(60), QStringLiteral("1 min"));
    // The 61st tick finds the text still at "1 min" and emits nothing, so 61 ticks give 60
    // signals.
    QCOMPARE(steps.count(), 60); // 1 .. 59 sec, then 1 min once
    QCOMPARE(p.statistics->usageTime(), QStringLiteral("1 min"));
}

void OverviewModelTest::usageTimeStandsStillInStandbyAndGrowsAfterTheWake()
{
    Pages p;
    p.english();
    p.make();
    p.show(true);
    p.f.startConnected();
    p.f.scheduler.advance(20s);
    // Silence on both sides, the player's and the capture's, is what puts the engine into standby
    // here.
    p.f.lastPlayer().level(0.0f);
    p.f.captureLevel(0.0f);
    QCOMPARE(p.f.model->status(), EngineStatus::standby);
    QCOMPARE(p.overview->usageTime(), QStringLiteral("20 sec"));
    p.f.scheduler.advance(30s);
    // The 30 seconds spent in standby do not count towards the translation time.
    QCOMPARE(p.overview->usageTime(), QStringLiteral("20 sec"));
    p.f.captureLevel(0.5f); // wake
    // The wake goes through the secret and the confirmation again, as a fresh start does, before
    // time counts on.
    p.f.answerSecret();
    p.f.confirm();
    p.f.scheduler.advance(45s);
    // The 20 seconds before standby and the 45 after the wake make 65, shown as whole minutes. Had
    // the wake started the count afresh, this would read "45 sec".
    QCOMPARE(p.overview->usageTime(), QStringLiteral("1 min"));
    QCOMPARE(p.statistics->usageTime(), QStringLiteral("1 min"));
}

void OverviewModelTest::noTickWhileHiddenOrIdle()
{
    Pages p;
    p.english();
    p.make();
    // Shown but idle: nothing can grow, so nothing is armed.
    const int idle = p.f.scheduler.pendingCount();
    p.show(true);
    QVERIFY(!p.overview->isTicking());
    QCOMPARE(p.f.scheduler.pendingCount(), idle);
    p.show(false);

    p.f.startConnected();
    QVERIFY(!p.overview->isTicking());
    const int running = p.f.scheduler.pendingCount();
    p.overview->setShown(true);
    // Coming into view during a session arms exactly one item, and leaving the view takes it out
    // of the queue again.
    QCOMPARE(p.f.scheduler.pendingCount(), running + 1);
    p.overview->setShown(false);
    QCOMPARE(p.f.scheduler.pendingCount(), running);
    QVERIFY(!p.overview->isTicking());

    // Hidden, the figure stays where it was; shown again, it catches up at once.
    const QString before = p.overview->usageTime();
    p.f.scheduler.advance(10s);
    QCOMPARE(p.overview->usageTime(), before);
    p.overview->setShown(true);
    // The scheduler has not advanced since the session started except for the 10 seconds out of
    // view, so these are the whole figure. It is right at once, without waiting for the first
    // tick.
    QCOMPARE(p.overview->usageTime(), QStringLiteral("10 sec"));

    // The session's end stops the tick even while shown.
    p.f.model->toggle();
    // The stop reaches the pages through the main queue, so the tick is checked after the queue
    // has run.
    p.f.runMain();
    QVERIFY(!p.overview->isTicking());
    QVERIFY(!p.statistics->isTicking());

    // A page model gone with its tick armed leaves a cancelled item behind, nothing that runs.
    p.f.scheduler.advance(1s); // past the toggle's guard
    p.f.startConnected();
    QVERIFY(p.overview->isTicking());
    p.overview.reset();
    // No check follows: the test passes if these seconds go by without a queued tick reaching the
    // destroyed page.
    p.f.scheduler.advance(3s);
}

void OverviewModelTest::recordedSessionRebuildsFiguresRowsAndChart()
{
    Pages p;
    p.english();
    p.make();
    p.show(true);
    QSignalSpy overviewTexts(p.overview.get(), &DashboardPageModel::textsChanged);
    p.f.recordSession(90s);
    // A session goes through several published changes, so the test asks for at least one signal
    // and does not fix their number.
    QVERIFY(overviewTexts.count() >= 1);
    QCOMPARE(p.overview->completedSessions(), QStringLiteral("1"));
    // 90 seconds are cut to "1 min" in the text, while the chart further down keeps the exact
    // 90.0.
    QCOMPARE(p.overview->usageTime(), QStringLiteral("1 min"));
    QCOMPARE(p.overview->headline(), QStringLiteral("Ready to translate"));
    QCOMPARE(rowField(*p.overview, "title"), QStringList {"Microphone  ·  1 min"});
    QCOMPARE(rowField(*p.overview, "route"), QStringList {"Auto → English"});
    QCOMPARE(p.statistics->sessions(), QStringLiteral("1"));
    QCOMPARE(p.statistics->chartSeconds().last(), 90.0);
    QCOMPARE(p.statistics->chartCaption(), QStringLiteral("Actual active translation time over the last 12 days."));

    // The relative dates are as of the rebuild: a later change refreshes them.
    p.f.scheduler.advance(3min);
    // Three minutes have passed, but time alone does not rebuild an idle page, so the old wording
    // stands.
    QCOMPARE(p.overview->lastSession(), QStringLiteral("in 0 seconds"));
    // Any change that leads to a rebuild would do. This one also shows that the route for the next
    // session moves to German.
    p.f.model->setTargetLanguage(QStringLiteral("German"));
    p.f.runMain();
    QCOMPARE(p.overview->lastSession(), QStringLiteral("3 minutes ago"));
    QCOMPARE(rowField(*p.overview, "date"), QStringList {"3 minutes ago"});
    QCOMPARE(p.overview->languageRoute(), QStringLiteral("Auto → German"));
}

// Made once for the window's whole life, a page out of view lets the engine's changes pass (a
// session's stream of them costs it nothing) and is rebuilt, dates included, as it comes into view.
void OverviewModelTest::pageComingIntoViewRebuildsItsRelativeDates()
{
    Pages p;
    p.english();
    p.make();
    QSignalSpy texts(p.overview.get(), &DashboardPageModel::textsChanged);
    p.f.recordSession(90s);
    p.f.runMain();
    // Although the queue has run, the hidden page has announced nothing and still shows the count
    // it was made with.
    QCOMPARE(texts.count(), 0);
    QCOMPARE(p.overview->completedSessions(), QStringLiteral("0"));
    p.f.scheduler.advance(3min);

    p.overview->setShown(true);
    // The rebuild happens inside setShown() itself, with no turn of the queue in between.
    QCOMPARE(texts.count(), 1);
    QCOMPARE(p.overview->completedSessions(), QStringLiteral("1"));
    QCOMPARE(p.overview->lastSession(), QStringLiteral("3 minutes ago"));
    QCOMPARE(rowField(*p.overview, "date"), QStringList {"3 minutes ago"});
    // Leaving the view changes nothing, and nothing changed since: no rebuild is announced.
    p.overview->setShown(false);
    p.overview->setShown(true);
    QCOMPARE(texts.count(), 1);
    // The statistics page never came into view: it still has the history it was made with.
    QCOMPARE(rowField(*p.statistics, "date"), QStringList {});
}

// The nth session lasts n seconds, so a title tells which session a row holds. The divider is true
// for rows with another below them and false for the last one shown.
void OverviewModelTest::activityShowsTheNewestThreeWithDividersBetween_data()
{
    QTest::addColumn<int>("recorded");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("dividers");
    QTest::newRow("one") << 1 << QStringList {"Microphone  ·  1 sec"} << QStringList {"false"};
    QTest::newRow("two") << 2 << QStringList {"Microphone  ·  2 sec", "Microphone  ·  1 sec"}
                         << QStringList {"true", "false"};
    QTest::newRow("ten") << 10 << QStringList {"Microphone  ·  10 sec", "Microphone  ·  9 sec", "Microphone  ·  8 sec"}
                         << QStringList {"true", "true", "false"};
}

void OverviewModelTest::activityShowsTheNewestThreeWithDividersBetween()
{
    QFETCH(int, recorded);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, dividers);
    Pages p;
    p.english();
    QList<TranslationSessionRecord> history;
    const QDateTime start(QDate(2025, 12, 31), QTime(8, 0), QTimeZone::utc());
    // Prepending keeps the newest first. The ends lie a minute apart from 08:01 on, so ten
    // sessions reach 08:10.
    for (int i = 1; i <= recorded; ++i)
        history.prepend(record(start.addSecs(i * 60), i));
    p.seed(history, recorded, recorded);
    p.make();
    p.show(true);
    // The rows come from the common base class, so both pages must give the same ones.
    for (const DashboardPageModel *page :
        {static_cast<DashboardPageModel *>(p.overview.get()), static_cast<DashboardPageModel *>(p.statistics.get())}) {
        QCOMPARE(rowField(*page, "title"), titles);
        QCOMPARE(rowField(*page, "divider"), dividers);
        QCOMPARE(rowField(*page, "id").first(), history.first().id.toString(QUuid::WithoutBraces));
    }
    // On 1 January even an end at 08:10 the day before lies at least 15 hours 50 minutes back, so
    // the hours are cut down and not rounded to 16.
    QCOMPARE(rowField(*p.overview, "date").first(), QStringLiteral("15 hours ago"));
    QCOMPARE(p.overview->lastSession(), QStringLiteral("15 hours ago"));
}

void OverviewModelTest::rowsNameTheSourceAndTheLanguagesInTheInterfaceLanguage()
{
    Pages p;
    const QDateTime end(QDate(2025, 12, 30), QTime(12, 0), QTimeZone::utc());
    // 7384 seconds are 2 hours, 3 minutes and 4 seconds; from an hour upwards the title drops the
    // seconds. An application's row keeps the name it was recorded with, while the system source
    // is named in the interface language.
    TranslationSessionRecord app = record(end, 7384, QStringLiteral("app:4242"), QStringLiteral("PLAYER"));
    // A language the string tables do not know has to pass through unchanged, in either interface
    // language.
    app.targetLanguage = QStringLiteral("Klingon");
    p.seed({app, record(end.addSecs(-60), 3600, QStringLiteral("system"), QStringLiteral("SYSTEM AUDIO"))}, 0, 2);
    p.make();
    p.show(true);
    QCOMPARE(rowField(*p.overview, "title"), (QStringList {"PLAYER  ·  2 ч 3 мин", "Система  ·  1 ч 0 мин"}));
    QCOMPARE(rowField(*p.overview, "route").first(),
        Strings::ru().displayName(QStringLiteral("Auto")) + QStringLiteral(" → Klingon"));
    // Noon on 30 December is at least a day and a half before 1 January, and the part day is
    // dropped.
    QCOMPARE(rowField(*p.overview, "date").first(), QStringLiteral("1 день назад"));

    QSignalSpy texts(p.overview.get(), &DashboardPageModel::textsChanged);
    p.f.model->setUiLanguage(UILanguage::en);
    p.f.runMain();
    // Titles, routes and dates all change, yet the switch is announced once. Records already
    // stored are worded anew because the rows are built from them at each rebuild.
    QCOMPARE(texts.count(), 1);
    QCOMPARE(rowField(*p.overview, "title"), (QStringList {"PLAYER  ·  2 h 3 min", "System  ·  1 h 0 min"}));
    QCOMPARE(rowField(*p.overview, "route").first(), QStringLiteral("Auto → Klingon"));
    QCOMPARE(rowField(*p.overview, "date").first(), QStringLiteral("1 day ago"));
    QCOMPARE(p.overview->title(), QStringLiteral("Overview"));
}

void OverviewModelTest::statusAndHeadlineFollowTheEngine()
{
    Pages p;
    p.english();
    p.make();
    p.show(true);
    p.f.model->toggle();
    p.f.runMain();
    QCOMPARE(p.overview->status(), EngineStatus::connecting);
    // The headline counts connecting as active already; only the status label tells connecting
    // from listening.
    QCOMPARE(p.overview->headline(), QStringLiteral("Translation is active"));
    QCOMPARE(p.statistics->statusLabel(), Strings::en().statusText(EngineStatus::connecting));
    p.f.answerSecret();
    p.f.confirm();
    QCOMPARE(p.overview->status(), EngineStatus::listening);
    QCOMPARE(p.statistics->statusLabel(), Strings::en().statusText(EngineStatus::listening));
    // Switching the language during a session must reword the page without disturbing the engine's
    // status.
    p.f.model->setUiLanguage(UILanguage::ru);
    p.f.runMain();
    QCOMPARE(p.statistics->statusLabel(), Strings::ru().statusText(EngineStatus::listening));
    QCOMPARE(p.overview->headline(), QStringLiteral("Перевод активен"));
    p.f.scheduler.advance(1s); // past the toggle's guard
    p.f.model->toggle();
    p.f.runMain();
    QCOMPARE(p.overview->headline(), QStringLiteral("Готов к переводу"));
    QCOMPARE(p.statistics->statusLabel(), Strings::ru().statusText(EngineStatus::idle));
}

void OverviewModelTest::oldSessionsLeaveTheChartEmptyButTheCaptionCounts()
{
    Pages p;
    p.english();
    // The manual clock's today is 1 January 2026; the 21st of December is the oldest day shown.
    const QDateTime tooOld(QDate(2025, 12, 20), QTime(23, 59), QTimeZone::utc());
    p.seed({record(tooOld, 600), record(tooOld.addDays(-3), 600)}, 1200, 2);
    p.make();
    p.show(true);
    QCOMPARE(p.statistics->chartSeconds(), QList<double>(12, 0.0));
    // The caption depends on there being a history, not on any bar having height, so it differs
    // from the one a fresh installation shows.
    QCOMPARE(p.statistics->chartCaption(), QStringLiteral("Actual active translation time over the last 12 days."));
    // The total comes from the stored 1200 seconds, whatever days the chart covers.
    QCOMPARE(p.statistics->usageTime(), QStringLiteral("20 min"));
}

// The chart's days are the user's calendar days: with the process in Berlin across the spring
// clock change, the 29th runs from its midnight to the 30th's, 23 hours later.
void OverviewModelTest::chartDaysFollowTheProcessTimeZone()
{
    // Declared before the pages, so the zone is in force while they are made and is restored after
    // they are gone.
    const ProcessTimeZone zone("Europe/Berlin");
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    // Confirms that Qt has taken up the new zone; without that, the checks below would say nothing
    // about Berlin.
    QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArrayLiteral("Europe/Berlin"));
    Pages p;
    p.english();
    // The ends lie close to midnight so that a wrong day boundary moves them. By UTC days the
    // 00:30 end falls on the 28th and the 00:10 end on the 29th, giving 33, 44 and 0. Counting 24
    // hours back from the 30th's midnight would start the 29th at 23:00 on the 28th and draw in
    // the 23:30 end. The three durations differ in every sum, so a failure shows which went
    // astray.
    p.seed({record(QDateTime(QDate(2026, 3, 30), QTime(0, 10), berlin), 44),
               record(QDateTime(QDate(2026, 3, 29), QTime(0, 30), berlin), 22),
               record(QDateTime(QDate(2026, 3, 28), QTime(23, 30), berlin), 11)},
        77, 3);
    p.make();
    p.show(true);
    // The pages were built for 1 January, and setting the clock does not notify them, so a
    // published change has to follow.
    p.f.clock.set(QDateTime(QDate(2026, 3, 30), QTime(12, 0), berlin));
    p.f.model->setVoice(QStringLiteral("cedar")); // any published change rebuilds
    p.f.runMain();
    const QList<DailyUsagePoint> points = p.statistics->dailyUsagePoints();
    QCOMPARE(points.size(), 12);
    // Twelve columns end with today, so those from index 9 on are the last three days.
    QCOMPARE(p.statistics->chartLabels().mid(9), (QStringList {"28", "29", "30"}));
    QCOMPARE(p.statistics->chartSeconds().mid(9), (QList<double> {11, 22, 44}));
    QCOMPARE(points.at(10).date.secsTo(points.at(11).date), 23 * 3600);
    QCOMPARE(points.at(11).date, QDateTime(QDate(2026, 3, 30), QTime(0, 0), berlin));
}

void OverviewModelTest::planIDIsNormalised_data()
{
    QTest::addColumn<QVariant>("plan");
    QTest::addColumn<QString>("id");
    QTest::newRow("no user") << QVariant() << "free";
    QTest::newRow("no metadata") << QVariant(QStringLiteral("<none>")) << "free";
    QTest::newRow("no plan") << QVariant(QStringLiteral("<absent>")) << "free";
    QTest::newRow("capitals") << QVariant(QStringLiteral("PRO")) << "pro";
    QTest::newRow("mixed case") << QVariant(QStringLiteral("Start")) << "start";
    // Letter case is ignored but spaces are not, so this counts as an unknown plan and falls back
    // to "free".
    QTest::newRow("not trimmed") << QVariant(QStringLiteral(" pro")) << "free";
    QTest::newRow("unknown") << QVariant(QStringLiteral("gold")) << "free";
}

void OverviewModelTest::planIDIsNormalised()
{
    QFETCH(QVariant, plan);
    QFETCH(QString, id);
    std::optional<SupabaseUser> user;
    // Each level is filled in only as far as the row asks, so planID() meets a missing user,
    // missing metadata and a missing plan separately.
    if (plan.isValid()) {
        user = SupabaseUser {QStringLiteral("u1"), {}, {}, {}};
        if (plan.toString() != u"<none>") {
            user->userMetadata = SupabaseUserMetadata {};
            if (plan.toString() != u"<absent>")
                user->userMetadata->plan = plan.toString();
        }
    }
    QCOMPARE(OverviewModel::planID(user), id);
}

void OverviewModelTest::changesAreRebuiltOncePerTurnAndOnlyWhenTextsDiffer()
{
    Pages p;
    p.english();
    p.make();
    p.show(true);
    QSignalSpy texts(p.overview.get(), &DashboardPageModel::textsChanged);
    p.f.model->setSourceLanguage(QStringLiteral("German"));
    p.f.model->setTargetLanguage(QStringLiteral("French"));
    QCOMPARE(texts.count(), 0); // gathered until the queue's turn
    p.f.runMain();
    // Both language changes end up in one rebuild, and the route shows the two together.
    QCOMPARE(texts.count(), 1);
    QCOMPARE(p.overview->languageRoute(), QStringLiteral("German → French"));
    // A change that moves no text of the page emits nothing.
    p.f.model->setDimmingEnabled(!p.f.model->dimmingEnabled());
    p.f.runMain();
    QCOMPARE(texts.count(), 1);
}

// The page models draw nothing, so a core application is enough and the test needs no display.
QTEST_GUILESS_MAIN(OverviewModelTest)
#include "OverviewModelTest.moc"
