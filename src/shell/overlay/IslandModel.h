#pragma once

#include "engine/AppState.h"
#include "shell/overlay/IslandTooltip.h"
#include "shell/overlay/SessionTimerView.h"
#include "shell/overlay/VolumeHoverControl.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

class Clock;
class MainScheduler;

/**
 * @brief What the island shows and does for one model: the chips' symbols, tooltips and
 * accessibility texts (Russian only, as the island has no English face), the status and transcript
 * texts, and the actions of the chips and of the collapse button. The session time, the volume
 * chip and the tooltips are its parts `timer`, `volume` and `tooltip`; no tooltip shows while the
 * volume popover is open, since both take the place above the island.
 *
 * `shown` is bound by the view to its window being on screen; the session time ticks only then.
 * `shown`, the tooltip and the popover are one island's, so every island window has a model of
 * its own.
 *
 * QML type `IslandModel`, not creatable: made by the overlay controller with each island window,
 * which hands it to the view (its `model`) and discards it after the window. GUI thread. Owns
 * its parts; the model, the clock and the scheduler are not owned and outlive it.
 */
class IslandModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the overlay for each island")
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(SessionTimerView *timer READ timer CONSTANT)
    Q_PROPERTY(VolumeHoverControl *volume READ volume CONSTANT)
    Q_PROPERTY(IslandTooltip *tooltip READ tooltip CONSTANT)

    Q_PROPERTY(bool collapsed READ isCollapsed NOTIFY collapsedChanged)
    Q_PROPERTY(QString collapseSymbol READ collapseSymbol NOTIFY collapsedChanged)
    Q_PROPERTY(QString collapseTooltip READ collapseTooltip NOTIFY collapsedChanged)
    Q_PROPERTY(QString collapseAccessibleName READ collapseAccessibleName NOTIFY collapsedChanged)

    Q_PROPERTY(bool statusBright READ isStatusBright NOTIFY statusChanged)
    Q_PROPERTY(QString transcriptText READ transcriptText NOTIFY transcriptChanged)

    Q_PROPERTY(bool dimmingOn READ isDimmingOn NOTIFY dimmingChanged)
    Q_PROPERTY(QString dimmingSymbol READ dimmingSymbol NOTIFY dimmingChanged)
    Q_PROPERTY(QString dimmingTooltip READ dimmingTooltip NOTIFY dimmingChanged)
    Q_PROPERTY(QString dimmingAccessibleValue READ dimmingAccessibleValue NOTIFY dimmingChanged)
    Q_PROPERTY(QString dimmingAccessibleName READ dimmingAccessibleName CONSTANT)
    Q_PROPERTY(QString dimmingCaption READ dimmingCaption CONSTANT)

    Q_PROPERTY(bool sourceMuted READ isSourceMuted NOTIFY sourceChanged)
    Q_PROPERTY(bool sourceChipEnabled READ isSourceChipEnabled NOTIFY sourceChanged)
    Q_PROPERTY(QString sourceTooltip READ sourceTooltip NOTIFY sourceChanged)
    Q_PROPERTY(QString sourceAccessibleValue READ sourceAccessibleValue NOTIFY sourceChanged)
    Q_PROPERTY(QString sourceAccessibleName READ sourceAccessibleName CONSTANT)

    Q_PROPERTY(QString stopText READ stopText CONSTANT)

public:
    IslandModel(AppState &state, const Clock &clock, MainScheduler &scheduler, QObject *parent = nullptr);
    ~IslandModel() override;

    [[nodiscard]] AppState &state() const { return m_state; }
    [[nodiscard]] bool isShown() const { return m_shown; }
    void setShown(bool shown);
    [[nodiscard]] SessionTimerView *timer() const { return m_timer; }
    [[nodiscard]] VolumeHoverControl *volume() const { return m_volume; }
    [[nodiscard]] IslandTooltip *tooltip() const { return m_tooltip; }

    [[nodiscard]] bool isCollapsed() const;
    [[nodiscard]] QString collapseSymbol() const;
    [[nodiscard]] QString collapseTooltip() const;
    [[nodiscard]] QString collapseAccessibleName() const;

    /** @brief Whether the status text is drawn bright: only while translating. */
    [[nodiscard]] bool isStatusBright() const;
    /** @brief The transcript on one line (line breaks become spaces), or "· · ·" while it is empty. */
    [[nodiscard]] QString transcriptText() const;

    [[nodiscard]] bool isDimmingOn() const;
    [[nodiscard]] QString dimmingSymbol() const;
    [[nodiscard]] QString dimmingTooltip() const;
    [[nodiscard]] QString dimmingAccessibleValue() const;
    [[nodiscard]] static QString dimmingAccessibleName();
    [[nodiscard]] static QString dimmingCaption();

    [[nodiscard]] bool isSourceMuted() const;
    /** @brief False for the microphone, which is never muted. */
    [[nodiscard]] bool isSourceChipEnabled() const;
    [[nodiscard]] QString sourceTooltip() const;
    [[nodiscard]] QString sourceAccessibleValue() const;
    [[nodiscard]] static QString sourceAccessibleName();

    /** @brief The stop chip's tooltip and accessibility label. */
    [[nodiscard]] static QString stopText();

    /** @brief The collapse button. */
    Q_INVOKABLE void toggleCollapsed();
    /** @brief The dimming chip. */
    Q_INVOKABLE void toggleDimming();
    /** @brief The source-sound chip; does nothing while the microphone is selected. */
    Q_INVOKABLE void toggleSourceMuted();
    /** @brief The stop chip: the model's start/stop toggle. */
    Q_INVOKABLE void stop();

Q_SIGNALS:
    void shownChanged();
    void collapsedChanged();
    void statusChanged();
    void transcriptChanged();
    void dimmingChanged();
    void sourceChanged();

private:
    AppState &m_state;
    bool m_shown = false;
    SessionTimerView *m_timer;
    VolumeHoverControl *m_volume;
    IslandTooltip *m_tooltip;
};
