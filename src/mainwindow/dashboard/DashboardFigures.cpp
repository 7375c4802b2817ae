/*
 * Turns usage totals, dates, capture sources and session records into the numbers and bilingual
 * text a dashboard shows. The functions keep no state between calls: time, zone and language
 * arrive as arguments, so equal inputs give equal results. Relative dates first go through a
 * calendar breakdown that picks one unit, and ICU then words it. The daily points bucket the
 * history by local calendar day, using the caller's zone rather than the machine's.
 */
#include "mainwindow/dashboard/DashboardFigures.h"

#include "engine/AppState.h"
#include "engine/CaptureSource.h"
#include "engine/Localization.h"
#include "engine/LocalizedText.h"
#include "platform/records/TranslationSessionRecord.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The figures' own words, Russian then English; dates and relative times are ICU's.
constexpr struct FigureTexts {
    LocalizedText seconds {u"сек", u"sec"};
    LocalizedText minutes {u"мин", u"min"};
    LocalizedText hours {u"ч", u"h"};
    LocalizedText microphone {u"Микрофон", u"Microphone"};
    LocalizedText system {u"Система", u"System"};
} kFigureTexts {};

icu::Locale interfaceLocale(bool isRussian)
{
    return isRussian ? icu::Locale("ru", "RU") : icu::Locale("en", "US");
}

QString fromIcu(const icu::UnicodeString &text)
{
    // Both classes store UTF-16, so the cast only renames the unit type; QString copies the units,
    // so the result outlives `text`.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

// The largest whole count of steps from `from` that does not pass `to`, starting the search at a
// guess that is never too small by more than the calendar's irregularity (one step).
template<typename Step> qint64 wholeSteps(const QDateTime &from, const QDateTime &to, qint64 guess, Step step)
{
    // Dates in reverse order can give a negative guess; the search starts no lower than zero.
    qint64 count = std::max<qint64>(0, guess);
    // Each try steps from the original date, not from the previous result: January 31 plus two
    // months is March 31, while two chained single months would end on March 28.
    while (count > 0 && step(from, count) > to)
        --count;
    while (step(from, count + 1) <= to)
        ++count;
    return count;
}

// The value is a magnitude without direction; the caller supplies the sign.
struct CalendarDifference {
    qint64 value = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
};

// The first unit that is not zero when the span from `earlier` to `later` is taken apart into
// years, months, weeks, days, hours, minutes and seconds, each from what the larger ones leave.
CalendarDifference largestUnit(const QDateTime &earlier, const QDateTime &later)
{
    // Subtracting year numbers can overshoot: from December 31 to January 1 the guess is 1, but
    // adding a year passes the later date, so the count drops to 0.
    const qint64 years = wholeSteps(earlier, later, later.date().year() - earlier.date().year(),
        [](const QDateTime &from, qint64 n) { return from.addYears(int(n)); });
    if (years > 0)
        return {years, UDAT_REL_UNIT_YEAR};
    const qint64 months = wholeSteps(earlier, later,
        (later.date().year() - earlier.date().year()) * 12 + later.date().month() - earlier.date().month(),
        [](const QDateTime &from, qint64 n) { return from.addMonths(int(n)); });
    if (months > 0)
        return {months, UDAT_REL_UNIT_MONTH};
    // Years and months are both zero by now, so the days can be counted from the start date with
    // no remainder to carry.
    const qint64 days = wholeSteps(earlier, later, earlier.date().daysTo(later.date()),
        [](const QDateTime &from, qint64 n) { return from.addDays(n); });
    if (days >= 7)
        return {days / 7, UDAT_REL_UNIT_WEEK};
    if (days > 0)
        return {days, UDAT_REL_UNIT_DAY};
    // Less than one calendar day is left, so elapsed seconds decide. On a 25-hour day, noon to
    // 11:30 the next morning is 88200 seconds and gives 24 hours.
    const qint64 seconds = earlier.secsTo(later);
    if (seconds >= 3600)
        return {seconds / 3600, UDAT_REL_UNIT_HOUR};
    if (seconds >= 60)
        return {seconds / 60, UDAT_REL_UNIT_MINUTE};
    return {seconds, UDAT_REL_UNIT_SECOND};
}

} // namespace

double DashboardFigures::totalUsage(const AppState &state, const QDateTime &at)
{
    double openSegment = 0;
    const QDateTime openedAt = state.activeUsageSegmentStartedAt();
    // An invalid start means no segment is open and adds nothing; a start later than `at` is
    // clamped so that it cannot lower the total.
    if (openedAt.isValid())
        openSegment = std::max(0.0, double(openedAt.msecsTo(at)) / 1000.0);
    // The three parts must not overlap, or the same time would be counted twice.
    return state.totalTranslationSeconds() + state.currentSessionActiveSeconds() + openSegment;
}

QString DashboardFigures::formatDuration(double seconds, bool isRussian)
{
    // Beyond 2^63 the whole number would not fit; such sums never occur.
    const qint64 whole = std::isfinite(seconds) && seconds > 0 && seconds < 9.2e18 ? qint64(std::trunc(seconds)) : 0;
    const QString sec = kFigureTexts.seconds.in(isRussian);
    const QString min = kFigureTexts.minutes.in(isRussian);
    const QString hours = kFigureTexts.hours.in(isRussian);
    if (whole <= 59)
        return QString::number(whole) + u' ' + sec;
    if (whole < 3600)
        return QString::number(whole / 60) + u' ' + min;
    // Units are cut, not rounded, and hours never roll over into days: 3725 seconds gives 1 hour
    // and 62 % 60 = 2 minutes, 90000 gives 25 hours and 0 minutes.
    return QString::number(whole / 3600) + u' ' + hours + u' ' + QString::number((whole / 60) % 60) + u' ' + min;
}

QString DashboardFigures::relativeDate(
    const QDateTime &date, const QDateTime &now, bool isRussian, const QTimeZone &zone)
{
    // Both moments go to the same zone because calendar steps follow local dates and that zone's
    // clock changes.
    const QDateTime local = date.toTimeZone(zone);
    const QDateTime reference = now.toTimeZone(zone);
    const bool past = local < reference;
    // `largestUnit` needs the earlier moment first, so the arguments swap for future dates.
    const CalendarDifference difference = past ? largestUnit(local, reference) : largestUnit(reference, local);

    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(
        interfaceLocale(isRussian), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return {};
    // A negative offset (a negative zero too) reads as the past: "0 seconds ago" just after a session.
    const double offset = past ? -double(difference.value) : double(difference.value);
    icu::UnicodeString text;
    // The numeric form keeps a count in the text, such as "1 day ago" where the other form may say
    // "yesterday".
    formatter.formatNumeric(offset, difference.unit, text, status);
    return U_SUCCESS(status) ? fromIcu(text) : QString();
}

QString DashboardFigures::dayLabel(const QDateTime &date, bool isRussian, const QTimeZone &zone)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString(u"d"), interfaceLocale(isRussian), status);
    if (U_FAILURE(status))
        return {};
    // The formatter takes ownership of the zone object. Without this call it would use the
    // process's default zone and could show a neighbouring day near midnight.
    formatter.adoptTimeZone(icu::TimeZone::createTimeZone(toIcu(QString::fromUtf8(zone.id()))));
    icu::UnicodeString text;
    formatter.format(UDate(date.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}

QString DashboardFigures::sourceName(const CaptureSource &source, bool isRussian)
{
    switch (source.kind()) {
    case CaptureSource::Kind::microphone:
        return kFigureTexts.microphone.in(isRussian);
    case CaptureSource::Kind::systemAudio:
        return kFigureTexts.system.in(isRussian);
    case CaptureSource::Kind::app:
        break;
    }
    return source.appInfo().name;
}

QString DashboardFigures::sourceLabel(const TranslationSessionRecord &record, bool isRussian)
{
    // Built-in sources are named from their ID in the current language, so old records follow a
    // language switch; others keep the name stored in the record.
    if (record.sourceID == u"mic")
        return kFigureTexts.microphone.in(isRussian);
    if (record.sourceID == u"system")
        return kFigureTexts.system.in(isRussian);
    return record.sourceName;
}

QString DashboardFigures::languageRoute(const QString &source, const QString &target, const Strings &strings)
{
    return strings.displayName(source) + QStringLiteral(" → ") + strings.displayName(target);
}

QList<DailyUsagePoint> DashboardFigures::dailyUsagePoints(
    const QList<TranslationSessionRecord> &history, const QDateTime &now, const QTimeZone &zone)
{
    const QDate today = now.toTimeZone(zone).date();
    QList<DailyUsagePoint> points;
    points.reserve(chartDays);
    // Counting down from `chartDays - 1` to 0 puts the oldest day first and today last.
    for (int k = chartDays - 1; k >= 0; --k) {
        const QDate day = today.addDays(-k);
        // The day's first moment, not its 00:00: where midnight falls in a clock change, that hour
        // does not exist.
        const QDateTime start = day.startOfDay(zone);
        // The end is the next day's own start, not 24 hours later, so 23-hour and 25-hour days are
        // covered exactly.
        const QDateTime end = day.addDays(1).startOfDay(zone);
        if (!start.isValid() || !end.isValid())
            continue;
        double seconds = 0;
        for (const TranslationSessionRecord &record : history) {
            // The half-open range puts a session ending exactly at midnight in the new day only.
            // The whole duration goes to the day it ended: 1200 seconds ending at 00:10 all count
            // there.
            if (record.endedAt >= start && record.endedAt < end)
                seconds += record.duration;
        }
        // A day without sessions still gets a point, with zero seconds.
        points.append({start, seconds});
    }
    return points;
}
