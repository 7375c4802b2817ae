#pragma once

#include "mainwindow/dashboard/DailyUsagePoint.h"
#include "mainwindow/dashboard/DashboardPageModel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtQmlIntegration/qqmlintegration.h>

/**
 * @brief Every text and figure of the dashboard's statistics page: total time, sessions, engine
 * status, the twelve-day chart's data and labels, and the recent-activity card.
 *
 * The days are taken in the process's time zone at each rebuild (any published change of the engine
 * model), so a recorded session shows at once; no timer moves the chart at midnight. Only the total
 * time runs once a second while shown (see `DashboardPageModel`).
 *
 * QML type `StatisticsModel`, made and owned by the main window's root, which the page reads it
 * from (`root.statisticsPage`) and which keeps `shown` current. GUI thread only; the engine model,
 * the clock and the queue are not owned and outlive the model.
 */
class StatisticsModel : public DashboardPageModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY textsChanged)
    Q_PROPERTY(QString totalTimeCaption READ totalTimeCaption NOTIFY textsChanged)
    Q_PROPERTY(QString sessionsCaption READ sessionsCaption NOTIFY textsChanged)
    Q_PROPERTY(QString sessions READ sessions NOTIFY textsChanged)
    Q_PROPERTY(QString statusCaption READ statusCaption NOTIFY textsChanged)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY textsChanged)
    Q_PROPERTY(QString chartTitle READ chartTitle NOTIFY textsChanged)
    Q_PROPERTY(QString chartCaption READ chartCaption NOTIFY textsChanged)
    /** @brief The seconds of each chart day, oldest first. */
    Q_PROPERTY(QList<double> chartSeconds READ chartSeconds NOTIFY textsChanged)
    /** @brief The day of the month under each bar, in the interface language. */
    Q_PROPERTY(QStringList chartLabels READ chartLabels NOTIFY textsChanged)
    /** @brief What the chart shows, for assistive technologies: "12 days, today 11 sec". */
    Q_PROPERTY(QString chartSummary READ chartSummary NOTIFY textsChanged)
    /** @brief Each bar for assistive technologies, oldest first: its day and its time, "16: 11 sec". */
    Q_PROPERTY(QStringList chartBars READ chartBars NOTIFY textsChanged)

public:
    StatisticsModel(AppState &state, InterfaceLanguage &language, const Clock &clock, MainScheduler &scheduler,
        QObject *parent = nullptr);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString totalTimeCaption() const;
    [[nodiscard]] QString sessionsCaption() const;
    [[nodiscard]] QString sessions() const { return m_texts.sessions; }
    [[nodiscard]] QString statusCaption() const;
    [[nodiscard]] QString statusLabel() const { return m_texts.statusLabel; }
    [[nodiscard]] QString chartTitle() const;
    [[nodiscard]] QString chartCaption() const;

    /** @brief The twelve days of the chart as of the last rebuild, oldest first. */
    [[nodiscard]] const QList<DailyUsagePoint> &dailyUsagePoints() const { return m_texts.points; }
    [[nodiscard]] QList<double> chartSeconds() const;
    [[nodiscard]] QStringList chartLabels() const { return m_texts.labels; }
    [[nodiscard]] QString chartSummary() const { return m_texts.summary; }
    [[nodiscard]] QStringList chartBars() const { return m_texts.bars; }

protected:
    bool rebuildPage() override;

private:
    struct Texts {
        QString sessions = QStringLiteral("0");
        bool hasSessions = false;
        QString statusLabel;
        QList<DailyUsagePoint> points;
        QStringList labels;
        QString summary;
        QStringList bars;

        friend bool operator==(const Texts &, const Texts &) = default;
    };

    Texts m_texts;
};
