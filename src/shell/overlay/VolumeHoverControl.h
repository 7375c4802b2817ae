#pragma once

#include "platform/core/WorkItem.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

class AudioOutputSettings;
class MainScheduler;

/**
 * @brief The island's volume chip: its speaker symbol, its texts, and whether its slider popover
 * is open. The pointer entering the chip or the popover opens it; leaving either closes it 0.28 s
 * later unless the pointer has entered one of them again in between; a click toggles it.
 *
 * QML: reached through `IslandModel.volume` (properties `volume` (read/write), `isPresented`,
 * `speakerIcon`, `audible`, `percentText`, `accessibleValue`, `tooltip`, `accessibleName`;
 * methods `pointerEntered()`, `pointerLeft()`, `toggle()`). Made by its island model. GUI thread.
 * The settings and the scheduler are not owned and outlive it.
 */
class VolumeHoverControl : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its island model")
    Q_PROPERTY(float volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool isPresented READ isPresented NOTIFY isPresentedChanged)
    Q_PROPERTY(QString speakerIcon READ speakerIcon NOTIFY volumeChanged)
    Q_PROPERTY(bool audible READ isAudible NOTIFY volumeChanged)
    Q_PROPERTY(QString percentText READ percentText NOTIFY volumeChanged)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY volumeChanged)
    Q_PROPERTY(QString tooltip READ tooltip CONSTANT)
    Q_PROPERTY(QString accessibleName READ accessibleName CONSTANT)

public:
    /** @brief The slider reads and writes @p settings. */
    VolumeHoverControl(AudioOutputSettings &settings, MainScheduler &scheduler, QObject *parent = nullptr);
    ~VolumeHoverControl() override;

    [[nodiscard]] float volume() const;
    void setVolume(float volume);
    [[nodiscard]] bool isPresented() const { return m_isPresented; }
    [[nodiscard]] QString speakerIcon() const { return speakerIcon(volume()); }
    [[nodiscard]] bool isAudible() const { return volume() > 0; }
    /** @brief The popover's text, e.g. "20%". */
    [[nodiscard]] QString percentText() const;
    /** @brief The chip's accessibility value, e.g. "20 процентов". */
    [[nodiscard]] QString accessibleValue() const;
    [[nodiscard]] static QString tooltip();
    [[nodiscard]] static QString accessibleName();

    /** @brief The symbol name for @p volume: slash at exactly 0, then one, two or three waves. */
    [[nodiscard]] static QString speakerIcon(float volume);
    /** @brief @p volume x 100, rounded to the nearest whole number. */
    [[nodiscard]] static int percent(float volume);

    /** @brief The pointer entered the chip or the popover: keep it open. */
    Q_INVOKABLE void pointerEntered();
    /** @brief The pointer left the chip or the popover: close it 0.28 s from now. */
    Q_INVOKABLE void pointerLeft();
    /** @brief A click on the chip. */
    Q_INVOKABLE void toggle();
    /** @brief Closes the popover 0.28 s from now, replacing any pending close. */
    void scheduleDismiss();

Q_SIGNALS:
    void volumeChanged();
    void isPresentedChanged();

private:
    void setPresented(bool presented);
    void cancelDismiss();

    AudioOutputSettings &m_settings;
    MainScheduler &m_scheduler;
    bool m_isPresented = false;
    WorkItem m_dismissWorkItem;
};
