#include "mainwindow/pages/StatisticsModel.h"

#include "engine/AppState.h"
#include "mainwindow/dashboard/DashboardFigures.h"
#include "platform/core/Clock.h"

#include <QTimeZone>

namespace {

QString choose(bool russian, const char16_t *ru, const char16_t *en)
{
    return QString::fromUtf16(russian ? ru : en);
}

} // namespace

StatisticsModel::StatisticsModel(QObject *parent)
    : DashboardPageModel(parent)
{
    rebuild();
}

QString StatisticsModel::title() const
{
    return choose(isRussian(), u"Статистика", u"Statistics");
}

QString StatisticsModel::subtitle() const
{
    return choose(isRussian(), u"Локальная статистика переводов на этом компьютере",
        u"Local translation statistics on this computer");
}

QString StatisticsModel::totalTimeCaption() const
{
    return choose(isRussian(), u"ОБЩЕЕ ВРЕМЯ", u"TOTAL TIME");
}

QString StatisticsModel::sessionsCaption() const
{
    return choose(isRussian(), u"СЕАНСЫ", u"SESSIONS");
}

QString StatisticsModel::statusCaption() const
{
    return choose(isRussian(), u"ТЕКУЩИЙ СТАТУС", u"CURRENT STATUS");
}

QString StatisticsModel::chartTitle() const
{
    return choose(isRussian(), u"Активность", u"Activity");
}

QString StatisticsModel::chartCaption() const
{
    if (m_texts.hasSessions)
        return choose(isRussian(), u"Фактическое активное время перевода за последние 12 дней.",
            u"Actual active translation time over the last 12 days.");
    return choose(isRussian(), u"График заполнится после первых завершённых сеансов.",
        u"The chart will fill after your first completed sessions.");
}

QList<double> StatisticsModel::chartSeconds() const
{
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
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (AppState *model = state()) {
        texts.sessions = QString::number(model->completedSessionCount());
        texts.hasSessions = model->completedSessionCount() != 0;
        texts.statusLabel = model->statusLabel();
        texts.points = DashboardFigures::dailyUsagePoints(model->sessionHistory(), clock().now(), zone);
    } else {
        texts.statusLabel = Strings::forLanguage(UILanguage::ru).statusText(EngineStatus::idle);
        texts.points = DashboardFigures::dailyUsagePoints({}, clock().now(), zone);
    }
    for (const DailyUsagePoint &point : texts.points) {
        texts.labels.append(DashboardFigures::dayLabel(point.date, russian, zone));
        texts.bars.append(
            texts.labels.last() + QStringLiteral(": ") + DashboardFigures::formatDuration(point.seconds, russian));
    }
    // The days counted, and today's time, which is the last bar.
    const QString today
        = DashboardFigures::formatDuration(texts.points.isEmpty() ? 0 : texts.points.last().seconds, russian);
    texts.summary = russian ? QString::number(texts.points.size()) + QStringLiteral(" дней, сегодня ") + today
                            : QString::number(texts.points.size()) + QStringLiteral(" days, today ") + today;
    if (texts == m_texts)
        return false;
    m_texts = std::move(texts);
    return true;
}
