/*
 * Feeds the statistics page from one snapshot, m_texts. rebuildPage() reads the engine model,
 * derives the figures into a fresh Texts value and replaces the snapshot when something differs,
 * so the session count, the bars and the summary that the getters return come from the same
 * rebuild. The fixed captions stay outside the snapshot: they are looked up in the text table at
 * each call, in the language then current.
 */
#include "mainwindow/pages/StatisticsModel.h"

#include "engine/AppState.h"
#include "engine/LocalizedText.h"
#include "mainwindow/dashboard/DashboardFigures.h"
#include "platform/core/Clock.h"

#include <QTimeZone>

namespace {

// The page's texts, Russian then English.
constexpr struct StatisticsTexts {
    LocalizedText title {u"Статистика", u"Statistics"};
    LocalizedText subtitle {
        u"Локальная статистика переводов на этом компьютере", u"Local translation statistics on this computer"};
    LocalizedText totalTimeCaption {u"ОБЩЕЕ ВРЕМЯ", u"TOTAL TIME"};
    LocalizedText sessionsCaption {u"СЕАНСЫ", u"SESSIONS"};
    LocalizedText statusCaption {u"ТЕКУЩИЙ СТАТУС", u"CURRENT STATUS"};
    LocalizedText chartTitle {u"Активность", u"Activity"};
    // The 12 is written into the text, while the summary inserts the number of points it was
    // given. A change of the chart's length has to change this caption by hand.
    LocalizedText chartCaptionFilled {u"Фактическое активное время перевода за последние 12 дней.",
        u"Actual active translation time over the last 12 days."};
    LocalizedText chartCaptionEmpty {u"График заполнится после первых завершённых сеансов.",
        u"The chart will fill after your first completed sessions."};
    // The days counted, then today's time.
    LocalizedText chartSummary {u"%1 дней, сегодня %2", u"%1 days, today %2"};
} kStatisticsTexts {};

} // namespace

// The snapshot is not built here. Until rebuildPage() first runs, the getters answer from the
// defaults of Texts: "0" sessions, no points and the caption of an empty chart.
StatisticsModel::StatisticsModel(
    AppState &state, InterfaceLanguage &language, const Clock &clock, MainScheduler &scheduler, QObject *parent)
    : DashboardPageModel(state, language, clock, scheduler, parent)
{ }

QString StatisticsModel::title() const
{
    return kStatisticsTexts.title.in(isRussian());
}

QString StatisticsModel::subtitle() const
{
    return kStatisticsTexts.subtitle.in(isRussian());
}

QString StatisticsModel::totalTimeCaption() const
{
    return kStatisticsTexts.totalTimeCaption.in(isRussian());
}

QString StatisticsModel::sessionsCaption() const
{
    return kStatisticsTexts.sessionsCaption.in(isRussian());
}

QString StatisticsModel::statusCaption() const
{
    return kStatisticsTexts.statusCaption.in(isRussian());
}

QString StatisticsModel::chartTitle() const
{
    return kStatisticsTexts.chartTitle.in(isRussian());
}

QString StatisticsModel::chartCaption() const
{
    // Follows the flag in the snapshot rather than the live model, so the caption agrees with the
    // session count shown beside it.
    if (m_texts.hasSessions)
        return kStatisticsTexts.chartCaptionFilled.in(isRussian());
    return kStatisticsTexts.chartCaptionEmpty.in(isRussian());
}

QList<double> StatisticsModel::chartSeconds() const
{
    // Keeps the order of the points, so entry i belongs to the same day as entry i of the labels
    // and the bars.
    QList<double> seconds;
    seconds.reserve(m_texts.points.size());
    for (const DailyUsagePoint &point : m_texts.points)
        seconds.append(point.seconds);
    return seconds;
}

bool StatisticsModel::rebuildPage()
{
    Texts texts;
    const bool russian = isRussian();
    // Read once per rebuild and used for both the grouping into days and the day labels; two
    // different zones could put a session under the wrong date.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const AppState &model = *state();
    texts.sessions = QString::number(model.completedSessionCount());
    texts.hasSessions = model.completedSessionCount() != 0;
    texts.statusLabel = model.statusLabel();
    texts.points = DashboardFigures::dailyUsagePoints(model.sessionHistory(), clock().now(), zone);
    // One label and one bar are added per point in the same pass, which keeps the three lists
    // equally long. A point on the 16th with 11 seconds gives the label "16" and the bar "16: 11
    // sec"; the bar reads the label just appended, so the label has to come first.
    for (const DailyUsagePoint &point : texts.points) {
        texts.labels.append(DashboardFigures::dayLabel(point.date, russian, zone));
        texts.bars.append(
            texts.labels.last() + QStringLiteral(": ") + DashboardFigures::formatDuration(point.seconds, russian));
    }
    // The days counted, and today's time, which is the last bar.
    const QString today
        = DashboardFigures::formatDuration(texts.points.isEmpty() ? 0 : texts.points.last().seconds, russian);
    // Twelve points with 11 seconds in the last give "12 days, today 11 sec". Both values go into
    // one arg() call, which fills the places in a single pass and never searches the inserted text
    // for place markers.
    texts.summary = kStatisticsTexts.chartSummary.in(russian).arg(QString::number(texts.points.size()), today);
    // The result tells the caller whether the snapshot changed. The captions are not compared, but
    // the summary is worded differently in each language, so a language switch gives a difference
    // even when the figures stay the same.
    if (texts == m_texts)
        return false;
    m_texts = std::move(texts);
    return true;
}
