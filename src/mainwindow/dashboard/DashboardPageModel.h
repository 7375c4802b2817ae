#pragma once

#include "engine/AppState.h"
#include "platform/core/WorkItem.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

class Clock;
class InterfaceLanguage;
class MainScheduler;

/**
 * @brief What the overview and the statistics pages share: the live usage figure, the
 * recent-activity card, and the rule that the page's texts are rebuilt from the engine model
 * whenever it publishes a change while the page is in view, and when the page comes into view.
 *
 * Changes are gathered and rebuilt once per turn of the main queue, so a recorded session, which
 * publishes several properties in a row, shows its figures together. A page out of view ignores
 * them and is built as it comes into view, so a page no one opens costs nothing, at start-up
 * either. The usage figure is recomputed once a second only while `shown` is true and a session
 * runs (no segment can be open otherwise); no timer runs at any other time.
 *
 * QML: the base of `OverviewModel` and `StatisticsModel` (properties `shown`, `isRussian`,
 * `usageTime`, `ticking`, `activityTitle`, `activityEmptyText`, `activityRows`). Made with the
 * engine model, the interface language, the clock and the main queue it runs on, none of them
 * owned, all of which must outlive the page model; its maker keeps `shown` current. GUI thread only.
 */
class DashboardPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the base of the page models")
    /**
     * @brief The page is in view on a shown window; the once-a-second figure runs only then, and a
     * page coming into view is rebuilt, so that its relative dates are of that moment.
     */
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
    /** @brief Whether the once-a-second tick is armed. */
    Q_PROPERTY(bool ticking READ isTicking NOTIFY tickingChanged)
    Q_PROPERTY(bool isRussian READ isRussian NOTIFY textsChanged)
    /** @brief The translation time so far, the running session's open segment included. */
    Q_PROPERTY(QString usageTime READ usageTime NOTIFY usageTimeChanged)
    Q_PROPERTY(QString activityTitle READ activityTitle NOTIFY textsChanged)
    Q_PROPERTY(QString activityEmptyText READ activityEmptyText NOTIFY textsChanged)
    /**
     * @brief The newest three sessions, newest first, as maps with "id", "title" (source and
     * duration), "route" (the languages), "date" (relative) and "divider" (all but the last row).
     */
    Q_PROPERTY(QVariantList activityRows READ activityRows NOTIFY textsChanged)

public:
    /** @brief At most this many sessions are shown on the activity card. */
    static constexpr int activityRowLimit = 3;

    ~DashboardPageModel() override;

    /** @brief The engine model the page reads. */
    [[nodiscard]] AppState *state() const { return &m_state; }
    [[nodiscard]] bool isShown() const { return m_shown; }
    /** @brief Called by the page's maker as the page comes into view and leaves it. */
    void setShown(bool shown);
    [[nodiscard]] bool isTicking() const { return m_ticking; }
    [[nodiscard]] bool isRussian() const;

    [[nodiscard]] QString usageTime() const { return m_usageTime; }
    [[nodiscard]] QString activityTitle() const;
    [[nodiscard]] QString activityEmptyText() const;
    [[nodiscard]] QVariantList activityRows() const { return m_activityRows; }

Q_SIGNALS:
    void shownChanged();
    void tickingChanged();
    void usageTimeChanged();
    /** @brief Some text of the page changed with a rebuild. */
    void textsChanged();

protected:
    /**
     * @brief Watches @p state from now on and speaks @p language; the page is first built as it
     * comes into view.
     */
    DashboardPageModel(AppState &state, InterfaceLanguage &language, const Clock &clock, MainScheduler &scheduler,
        QObject *parent = nullptr);

    /** @brief Recomputes the page's own texts; true when any of them changed. */
    virtual bool rebuildPage() = 0;
    /** @brief Rebuilds the page after every published change of @p source (until it is unwatched). */
    void watch(QObject *source);
    void unwatch(QObject *source);
    /** @brief Rebuilds at once, emitting `textsChanged` when anything changed. */
    void rebuild();

    [[nodiscard]] const Clock &clock() const { return m_clock; }

private Q_SLOTS:
    void publishedChange();

private:
    void updateTicking();
    void arm();
    void refreshUsage();
    [[nodiscard]] QVariantList buildActivityRows() const;

    AppState &m_state;
    InterfaceLanguage &m_language;
    const Clock &m_clock;
    MainScheduler &m_scheduler;
    bool m_shown = false;
    bool m_rebuildPending = false;
    bool m_ticking = false;
    bool m_builtRussian = true;
    WorkItem m_tick;
    QString m_usageTime;
    QVariantList m_activityRows;
};
