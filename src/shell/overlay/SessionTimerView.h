#pragma once

#include "platform/core/WorkItem.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

class AppState;
class Clock;
class MainScheduler;

/**
 * @brief The island's session time: the model's active seconds plus the open segment, as
 * "07:05" or "1:00:00", recomputed once a second while the island is shown.
 *
 * The tick is delayed work on the main scheduler, armed only while `shown` is true, so a hidden
 * island costs nothing and tests move time with a manual scheduler.
 *
 * QML: reached through `IslandModel.timer` (properties `text`, `accessibleName`). Made by its
 * island model. GUI thread. The model, the clock and the scheduler are not owned and outlive it.
 */
class SessionTimerView : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its island model")
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName CONSTANT)

public:
    SessionTimerView(AppState &state, const Clock &clock, MainScheduler &scheduler, QObject *parent = nullptr);
    ~SessionTimerView() override;

    /** @brief Starts (true) or stops (false) the one-second tick. */
    void setShown(bool shown);
    [[nodiscard]] bool isShown() const { return m_shown; }

    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] static QString accessibleName();

    /** @brief @p seconds as displayed: whole seconds, at least 0; "mm:ss" below an hour, else "h:mm:ss". */
    [[nodiscard]] static QString formatted(double seconds);

Q_SIGNALS:
    void textChanged();

private:
    void refresh();
    void arm();

    AppState &m_state;
    const Clock &m_clock;
    MainScheduler &m_scheduler;
    bool m_shown = false;
    WorkItem m_tick;
    QString m_text;
};
