#pragma once

#include "mainwindow/dashboard/DailyUsagePoint.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

class AppState;
class CaptureSource;
struct Strings;
struct TranslationSessionRecord;

/**
 * @brief The figures and texts that the dashboard's pages share: the usage up to a moment, the
 * duration text, relative dates and day labels in the interface language, the source and language
 * names, and the twelve-day usage series.
 *
 * Stateless: every function is pure in its arguments (dates in, texts out), so that the pages'
 * rules are tested on any time zone and any moment. Callable from any thread; the ICU formatters
 * are made per call and never shared.
 */
class DashboardFigures
{
public:
    /** @brief How many days the usage series covers, today included. */
    static constexpr int chartDays = 12;

    /**
     * @brief Seconds of translation up to @p at: the recorded total, the running session's closed
     * segments and its open segment up to @p at (none before the segment's start).
     */
    [[nodiscard]] static double totalUsage(const AppState &state, const QDateTime &at);

    /**
     * @brief "N sec" below a minute, "N min" below an hour, "H h M min" from an hour on (hours are
     * never folded into days), from the seconds truncated toward zero; Russian "сек", "мин", "ч".
     * Non-finite or negative input shows as 0 sec.
     */
    [[nodiscard]] static QString formatDuration(double seconds, bool isRussian);

    /**
     * @brief @p date relative to @p now in full words ("3 hours ago", "через 2 дня"), in ru_RU or
     * en_US. The unit is the largest calendar unit (years, months, weeks, days, hours, minutes,
     * seconds) of the difference in @p zone that is not zero; seconds when all are.
     */
    [[nodiscard]] static QString relativeDate(
        const QDateTime &date, const QDateTime &now, bool isRussian, const QTimeZone &zone);

    /** @brief The day of the month of @p date in @p zone, without a leading zero, in ru_RU or en_US. */
    [[nodiscard]] static QString dayLabel(const QDateTime &date, bool isRussian, const QTimeZone &zone);

    /** @brief "Микрофон" / "Microphone", "Система" / "System", or the application's name as it is. */
    [[nodiscard]] static QString sourceName(const CaptureSource &source, bool isRussian);
    /** @brief The record's source by its id: the microphone and the system by name, else its stored name. */
    [[nodiscard]] static QString sourceLabel(const TranslationSessionRecord &record, bool isRussian);
    /** @brief The two languages' display names in @p strings joined by " → ". */
    [[nodiscard]] static QString languageRoute(const QString &source, const QString &target, const Strings &strings);

    /**
     * @brief The usage of each of the last twelve calendar days in @p zone, oldest first, today
     * last. Each day runs from its first moment to the next day's (a day that changes the clock is
     * 23 or 25 hours long); a session counts wholly on the day its end falls in.
     */
    [[nodiscard]] static QList<DailyUsagePoint> dailyUsagePoints(
        const QList<TranslationSessionRecord> &history, const QDateTime &now, const QTimeZone &zone);
};
