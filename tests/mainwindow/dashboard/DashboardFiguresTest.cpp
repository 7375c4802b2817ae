// The dashboard's shared figures as pure functions: the duration text, relative dates and day
// labels through ICU in both interface languages, the source and language names, and the twelve
// calendar days of the usage chart, across month ends and a clock change.

#include "mainwindow/dashboard/DashboardFigures.h"
#include "engine/CaptureSource.h"
#include "engine/Localization.h"
#include "platform/records/TranslationSessionRecord.h"

#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace {

// The zone functions are handed a zone explicitly, so the expected values are written for a fixed
// zone and not for the local one of the machine that runs the tests.
const QTimeZone utc = QTimeZone::utc();
// Chosen because it changes its clocks: in 2026 forward on 29 March and back on 25 October. The id
// must be known to the time zone data Qt uses, since an unknown id gives an invalid zone.
const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));

// The numbers are wall-clock time in the given zone, not UTC. Seconds come after the zone, so a
// case that needs them has to name the zone as well.
QDateTime at(int year, int month, int day, int hour, int minute, const QTimeZone &zone = utc, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), zone);
}

// The start is worked back from the end in whole seconds, while the duration is stored uncut: an
// end at 00:10 with 1200 seconds starts at 23:50 the day before. The values are matched to the
// record's members by position, so their order matters.
TranslationSessionRecord endedAt(const QDateTime &end, double duration)
{
    return {QUuid::createUuid(), end.addSecs(-qint64(duration)), end, duration, QStringLiteral("mic"),
        QStringLiteral("MICROPHONE"), QStringLiteral("Auto"), QStringLiteral("English")};
}

} // namespace

// Qt Test runs the private slots and, before a test with a namesake ending in _data, calls that
// one to fill its rows. The present moment is an argument in these tests, so none of them reads
// the system clock.
class DashboardFiguresTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatDuration_data();
    void formatDuration();
    void relativeDate_data();
    void relativeDate();
    void relativeDateCountsCalendarDaysInTheUsersZone();
    void dayLabelIsTheDayOfMonthInTheZone_data();
    void dayLabelIsTheDayOfMonthInTheZone();
    void sourceAndLanguageNames();

    void twelveDaysOldestFirstEndingToday();
    void sessionsCountOnTheDayTheyEnded();
    void daysFollowTheCalendarAcrossAClockChange();
    void autumnDayIsTwentyFiveHoursLong();
};

void DashboardFiguresTest::formatDuration_data()
{
    // The rows sit on both sides of each change of unit. Values are cut down, not rounded, so 59.9
    // stays at 59 seconds and 3599 at 59 minutes.
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");
    QTest::newRow("nothing") << 0.0 << "0 sec"
                             << "0 сек";
    QTest::newRow("just under a minute") << 59.9 << "59 sec"
                                         << "59 сек";
    QTest::newRow("a minute") << 60.0 << "1 min"
                              << "1 мин";
    QTest::newRow("just under an hour") << 3599.0 << "59 min"
                                        << "59 мин";
    QTest::newRow("an hour") << 3600.0 << "1 h 0 min"
                             << "1 ч 0 мин";
    // 7384 is 2 x 3600 + 3 x 60 + 4; the 4 seconds left over are dropped once minutes are shown.
    QTest::newRow("hours and minutes") << 7384.0 << "2 h 3 min"
                                       << "2 ч 3 мин";
    QTest::newRow("a day is not folded") << 86400.0 << "24 h 0 min"
                                         << "24 ч 0 мин";
    // Five digits of hours are enough for a locale-aware number format to insert a separator,
    // which the text must not have.
    QTest::newRow("no grouping") << 3600.0 * 12345 << "12345 h 0 min"
                                 << "12345 ч 0 мин";
    // This row and the two after it expect the text for zero. NaN and infinity cannot be converted
    // to an integer with a defined result in C++, so they have to be caught before any such
    // conversion.
    QTest::newRow("negative") << -5.0 << "0 sec"
                              << "0 сек";
    QTest::newRow("not a number") << std::nan("") << "0 sec"
                                  << "0 сек";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "0 sec"
                              << "0 сек";
}

void DashboardFiguresTest::formatDuration()
{
    QFETCH(double, seconds);
    QFETCH(QString, english);
    QFETCH(QString, russian);
    // The flag selects the language: false for English, true for Russian.
    QCOMPARE(DashboardFigures::formatDuration(seconds, false), english);
    QCOMPARE(DashboardFigures::formatDuration(seconds, true), russian);
}

void DashboardFiguresTest::relativeDate_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");
    // Relative to 10 March 2026, 12:00 UTC.
    const QDateTime now = at(2026, 3, 10, 12, 0);
    // No difference at all takes the future form; the next row shows that half a second back is
    // enough for the past form, although its count is also 0.
    QTest::newRow("the same moment") << now << "in 0 seconds"
                                     << "через 0 секунд";
    QTest::newRow("half a second ago") << now.addMSecs(-500) << "0 seconds ago"
                                       << "0 секунд назад";
    QTest::newRow("seconds") << now.addSecs(-30) << "30 seconds ago"
                             << "30 секунд назад";
    // 3599 seconds back is one second short of an hour, and the minutes are cut down to 59.
    QTest::newRow("minutes") << now.addSecs(-59 * 60 - 59) << "59 minutes ago"
                             << "59 минут назад";
    QTest::newRow("hours") << now.addSecs(-3 * 3600) << "3 hours ago"
                           << "3 часа назад";
    // This falls on the previous calendar date, 9 March at 13:00, but a whole day has not passed,
    // so hours are still the unit.
    QTest::newRow("a day less an hour") << now.addSecs(-23 * 3600) << "23 hours ago"
                                        << "23 часа назад";
    QTest::newRow("a day") << at(2026, 3, 9, 12, 0) << "1 day ago"
                           << "1 день назад";
    // The distance is 6 days and 1 hour; the extra hour is dropped.
    QTest::newRow("six days") << at(2026, 3, 4, 11, 0) << "6 days ago"
                              << "6 дней назад";
    QTest::newRow("a week") << at(2026, 3, 3, 12, 0) << "1 week ago"
                            << "1 неделю назад";
    // February 2026 has 28 days, so this is also exactly four weeks. The same day of the month
    // counts as a month, which takes precedence over weeks.
    QTest::newRow("a month") << at(2026, 2, 10, 12, 0) << "1 month ago"
                             << "1 месяц назад";
    QTest::newRow("a year") << at(2025, 3, 10, 12, 0) << "1 year ago"
                            << "1 год назад";
    QTest::newRow("future") << at(2026, 3, 12, 12, 0) << "in 2 days"
                            << "через 2 дня";
}

void DashboardFiguresTest::relativeDate()
{
    QFETCH(QDateTime, date);
    QFETCH(QString, english);
    QFETCH(QString, russian);
    // Must stay the same moment as in the data function, because the rows' expected texts are
    // worked out from it.
    const QDateTime now = at(2026, 3, 10, 12, 0);
    QCOMPARE(DashboardFigures::relativeDate(date, now, false, utc), english);
    QCOMPARE(DashboardFigures::relativeDate(date, now, true, utc), russian);
}

// Whole days are counted on the user's calendar: across the spring clock change in Berlin, the same
// local time a day earlier is 23 hours away and still "1 day ago".
void DashboardFiguresTest::relativeDateCountsCalendarDaysInTheUsersZone()
{
    const QDateTime now = at(2026, 3, 29, 12, 0, berlin);
    const QDateTime dayBefore = at(2026, 3, 28, 12, 0, berlin);
    // Confirms that the zone data knows the clock change: noon on the 28th is 11:00 UTC and noon
    // on the 29th is 10:00 UTC. Without it the next two checks would prove nothing.
    QCOMPARE(dayBefore.secsTo(now), 23 * 3600);
    QCOMPARE(DashboardFigures::relativeDate(dayBefore, now, false, berlin), QStringLiteral("1 day ago"));
    // The same two moments give another answer when only the zone argument differs, so that
    // argument decides the calendar, not the zone carried by the dates.
    QCOMPARE(DashboardFigures::relativeDate(dayBefore, now, false, utc), QStringLiteral("23 hours ago"));
}

void DashboardFiguresTest::dayLabelIsTheDayOfMonthInTheZone_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QTimeZone>("zone");
    QTest::addColumn<QString>("label");
    QTest::newRow("no leading zero") << at(2026, 2, 1, 0, 0) << utc << "1";
    QTest::newRow("two digits") << at(2026, 1, 31, 0, 0) << utc << "31";
    // 23:30 UTC on the 31st is already the 1st in Berlin.
    QTest::newRow("the zone's day") << at(2026, 1, 31, 23, 30) << berlin << "1";
    // Midnight in Berlin on this date is 23:00 UTC on the 28th, so a label taken in UTC would read
    // 28.
    QTest::newRow("the zone's midnight") << at(2026, 3, 29, 0, 0, berlin) << berlin << "29";
}

void DashboardFiguresTest::dayLabelIsTheDayOfMonthInTheZone()
{
    QFETCH(QDateTime, date);
    QFETCH(QTimeZone, zone);
    QFETCH(QString, label);
    QCOMPARE(DashboardFigures::dayLabel(date, false, zone), label);
    QCOMPARE(DashboardFigures::dayLabel(date, true, zone), label);
}

void DashboardFiguresTest::sourceAndLanguageNames()
{
    const AppInfo player {4242, QStringLiteral("org.example.Player"), QStringLiteral("Player")};
    QCOMPARE(DashboardFigures::sourceName(CaptureSource::microphone(), true), QStringLiteral("Микрофон"));
    QCOMPARE(DashboardFigures::sourceName(CaptureSource::microphone(), false), QStringLiteral("Microphone"));
    QCOMPARE(DashboardFigures::sourceName(CaptureSource::systemAudio(), true), QStringLiteral("Система"));
    QCOMPARE(DashboardFigures::sourceName(CaptureSource::systemAudio(), false), QStringLiteral("System"));
    QCOMPARE(DashboardFigures::sourceName(CaptureSource::app(player), true), QStringLiteral("Player"));

    // The helper stores the id "mic" with the name "MICROPHONE". The labels expected next are the
    // localized ones, so the id decides and the stored name is not shown.
    TranslationSessionRecord record = endedAt(at(2026, 3, 10, 12, 0), 5);
    QCOMPARE(DashboardFigures::sourceLabel(record, false), QStringLiteral("Microphone"));
    QCOMPARE(DashboardFigures::sourceLabel(record, true), QStringLiteral("Микрофон"));
    // Only the id changes here; the stored name still says MICROPHONE, yet the label has to follow
    // the id.
    record.sourceID = QStringLiteral("system");
    QCOMPARE(DashboardFigures::sourceLabel(record, false), QStringLiteral("System"));
    // An app id has no localized name, so the stored name is shown unchanged in both languages.
    record.sourceID = QStringLiteral("app:4242");
    record.sourceName = QStringLiteral("PLAYER");
    QCOMPARE(DashboardFigures::sourceLabel(record, false), QStringLiteral("PLAYER"));
    QCOMPARE(DashboardFigures::sourceLabel(record, true), QStringLiteral("PLAYER"));

    const QString english = QStringLiteral("English");
    QCOMPARE(DashboardFigures::languageRoute(QStringLiteral("Auto"), english, Strings::en()),
        QStringLiteral("Auto → English"));
    const QString russian = DashboardFigures::languageRoute(QStringLiteral("Auto"), english, Strings::ru());
    QCOMPARE(russian,
        Strings::ru().languageNames.value(QStringLiteral("Auto")) + QStringLiteral(" → ")
            + Strings::ru().languageNames.value(english));
    // The comparison above takes its expected text from the string table itself, so this checks
    // separately that the English name does not remain in the Russian route.
    QVERIFY(!russian.contains(english));
    // A language without a translation keeps its own name. Only the part before the first space is
    // compared, which leaves the target language out.
    QCOMPARE(DashboardFigures::languageRoute(QStringLiteral("Klingon"), english, Strings::ru()).section(u' ', 0, 0),
        QStringLiteral("Klingon"));
}

void DashboardFiguresTest::twelveDaysOldestFirstEndingToday()
{
    const QDateTime now = at(2026, 2, 3, 15, 20);
    // An empty history still gives all twelve points, each with zero seconds, so the chart keeps
    // its full width.
    const QList<DailyUsagePoint> empty = DashboardFigures::dailyUsagePoints({}, now, utc);
    QCOMPARE(empty.size(), 12);
    QCOMPARE(empty.first().date, at(2026, 1, 23, 0, 0));
    QCOMPARE(empty.last().date, at(2026, 2, 3, 0, 0));
    QStringList labels;
    for (const DailyUsagePoint &point : empty) {
        QCOMPARE(point.seconds, 0.0);
        labels << DashboardFigures::dayLabel(point.date, false, utc);
    }
    // Nine days from January and three from February: today and the eleven days before it.
    QCOMPARE(labels.join(u' '), QStringLiteral("23 24 25 26 27 28 29 30 31 1 2 3"));
}

void DashboardFiguresTest::sessionsCountOnTheDayTheyEnded()
{
    // A session counts in full on the day it ended and is not split at midnight: the one that
    // began at 23:50 adds all its 1200 seconds to 10 March.
    const QDateTime now = at(2026, 3, 10, 9, 0);
    const QList<TranslationSessionRecord> history {
        endedAt(at(2026, 3, 10, 8, 0), 30),                                       // today
        endedAt(at(2026, 3, 10, 0, 0), 4),                                        // exactly at midnight: the new day
        endedAt(at(2026, 3, 10, 0, 10), 1200),                                    // began 23:50 the day before
        endedAt(at(2026, 3, 9, 23, 59, utc, 59), 7),                              // the last second of yesterday
        endedAt(at(2026, 3, 5, 12, 0), 3600), endedAt(at(2026, 3, 5, 18, 0), 10), // adds up with the one before
        endedAt(at(2026, 2, 27, 0, 0), 99),                                       // the oldest day shown
        endedAt(at(2026, 2, 26, 23, 59), 500),                                    // one day too old
        endedAt(at(2026, 3, 10, 10, 0), 77),                                      // after now, still today
    };
    const QList<DailyUsagePoint> points = DashboardFigures::dailyUsagePoints(history, now, utc);
    QCOMPARE(points.size(), 12);
    QCOMPARE(points.first().date, at(2026, 2, 27, 0, 0));
    QCOMPARE(points.first().seconds, 99.0);
    // The index is the number of days after the oldest, 27 February: 1 March is 2, 5 March is 6, 9
    // March is 10 and today is 11.
    QCOMPARE(points.at(6).date, at(2026, 3, 5, 0, 0));
    QCOMPARE(points.at(6).seconds, 3610.0);
    QCOMPARE(points.at(10).seconds, 7.0);
    QCOMPARE(points.last().seconds, 30.0 + 4 + 1200 + 77);
    double total = 0;
    for (const DailyUsagePoint &point : points)
        total += point.seconds;
    // The 500 seconds of the session that is too old are absent from the sum, so it is left out
    // and not added to the oldest day.
    QCOMPARE(total, 99.0 + 3610 + 7 + 30 + 4 + 1200 + 77);
}

// Berlin moves its clocks forward on 29 March 2026: that day runs from one local midnight to the
// next, 23 hours. Counting back whole 86 400-second days from today's midnight would start it an
// hour early, at 23:00 on the 28th, and take the 28th's late session.
void DashboardFiguresTest::daysFollowTheCalendarAcrossAClockChange()
{
    const QDateTime now = at(2026, 3, 30, 12, 0, berlin);
    const QList<TranslationSessionRecord> history {
        endedAt(at(2026, 3, 28, 23, 30, berlin), 11),
        endedAt(at(2026, 3, 29, 0, 30, berlin), 22),
        endedAt(at(2026, 3, 29, 23, 30, berlin), 33),
        endedAt(at(2026, 3, 30, 0, 10, berlin), 44),
    };
    const QList<DailyUsagePoint> points = DashboardFigures::dailyUsagePoints(history, now, berlin);
    QCOMPARE(points.size(), 12);
    const DailyUsagePoint &saturday = points.at(9);
    const DailyUsagePoint &sunday = points.at(10);
    const DailyUsagePoint &monday = points.at(11);
    QCOMPARE(saturday.date, at(2026, 3, 28, 0, 0, berlin));
    QCOMPARE(sunday.date, at(2026, 3, 29, 0, 0, berlin));
    QCOMPARE(monday.date, at(2026, 3, 30, 0, 0, berlin));
    QCOMPARE(sunday.date.secsTo(monday.date), 23 * 3600);
    QCOMPARE(saturday.seconds, 11.0);
    QCOMPARE(sunday.seconds, 22.0 + 33);
    QCOMPARE(monday.seconds, 44.0);
    // The list spans both UTC offsets, so each start is converted to Berlin time before checking
    // that it is local midnight.
    for (const DailyUsagePoint &point : points)
        QCOMPARE(point.date.toTimeZone(berlin).time(), QTime(0, 0));
}

void DashboardFiguresTest::autumnDayIsTwentyFiveHoursLong()
{
    const QDateTime now = at(2026, 10, 26, 8, 0, berlin);
    const QList<TranslationSessionRecord> history {
        endedAt(at(2026, 10, 25, 23, 45, berlin), 5), // 24 h 45 min after the 25th's midnight
        endedAt(at(2026, 10, 26, 0, 5, berlin), 6),
    };
    const QList<DailyUsagePoint> points = DashboardFigures::dailyUsagePoints(history, now, berlin);
    // Midnight on the 25th is 22:00 UTC the day before, at summer time; midnight on the 26th is
    // 23:00 UTC, at winter time.
    QCOMPARE(points.at(10).date.secsTo(points.at(11).date), 25 * 3600);
    // A day taken as 24 hours from midnight would end at 23:00 local time and push the 23:45
    // session into the 26th.
    QCOMPARE(points.at(10).seconds, 5.0);
    QCOMPARE(points.at(11).seconds, 6.0);
}

// These tests need no window system, so the main function sets up only a core application.
QTEST_GUILESS_MAIN(DashboardFiguresTest)
#include "DashboardFiguresTest.moc"
