/*
 * Adapts the audio settings' volume for QML and keeps the popover's open state. The volume is not
 * cached here: reads and writes go straight to the settings, whose change signal refreshes the
 * derived texts and icon. Pointer and click events meet in one setter for the open state, with
 * closing after a pointer exit delayed through the scheduler.
 */
#include "shell/overlay/VolumeHoverControl.h"

#include "engine/AudioOutputSettings.h"
#include "platform/core/MainScheduler.h"

#include <QPointer>

#include <chrono>
#include <cmath>

VolumeHoverControl::VolumeHoverControl(AudioOutputSettings &settings, MainScheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_scheduler(scheduler)
{
    // Forwards the settings' signal, so changes made elsewhere reach QML too; the setter emits
    // nothing itself.
    connect(&m_settings, &AudioOutputSettings::volumeChanged, this, &VolumeHoverControl::volumeChanged);
}

VolumeHoverControl::~VolumeHoverControl()
{
    m_dismissWorkItem.cancel();
}

float VolumeHoverControl::volume() const
{
    return m_settings.volume();
}

void VolumeHoverControl::setVolume(float volume)
{
    m_settings.setVolume(volume);
}

QString VolumeHoverControl::percentText() const
{
    return QString::number(percent(volume())) + QLatin1Char('%');
}

QString VolumeHoverControl::accessibleValue() const
{
    return QString::number(percent(volume())) + QStringLiteral(" процентов");
}

QString VolumeHoverControl::tooltip()
{
    return QStringLiteral("Громкость перевода");
}

QString VolumeHoverControl::accessibleName()
{
    return QStringLiteral("Громкость перевода");
}

QString VolumeHoverControl::speakerIcon(float volume)
{
    // Only exact zero gets the slash: 0.004 still shows one wave although its text rounds to "0%".
    if (volume == 0)
        return QStringLiteral("speaker.slash.fill");
    if (volume < 0.34F)
        return QStringLiteral("speaker.wave.1.fill");
    if (volume < 0.67F)
        return QStringLiteral("speaker.wave.2.fill");
    return QStringLiteral("speaker.wave.3.fill");
}

int VolumeHoverControl::percent(float volume)
{
    return int(std::lround(double(volume) * 100.0));
}

void VolumeHoverControl::pointerEntered()
{
    // Dropping the pending close first lets the pointer cross from chip to popover within 280 ms
    // without the popover closing.
    cancelDismiss();
    setPresented(true);
}

void VolumeHoverControl::pointerLeft()
{
    scheduleDismiss();
}

void VolumeHoverControl::toggle()
{
    setPresented(!m_isPresented);
}

void VolumeHoverControl::scheduleDismiss()
{
    cancelDismiss();
    QPointer<VolumeHoverControl> self(this);
    m_dismissWorkItem = m_scheduler.asyncAfter(std::chrono::milliseconds(280), [self] {
        if (self)
            self->setPresented(false);
    });
}

void VolumeHoverControl::setPresented(bool presented)
{
    // A delayed close that finds the popover already closed by a click emits no signal.
    if (m_isPresented == presented)
        return;
    m_isPresented = presented;
    Q_EMIT isPresentedChanged();
}

void VolumeHoverControl::cancelDismiss()
{
    m_dismissWorkItem.cancel();
    m_dismissWorkItem = {};
}
