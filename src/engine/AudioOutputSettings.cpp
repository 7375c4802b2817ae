#include "engine/AudioOutputSettings.h"

AudioOutputSettings::AudioOutputSettings(float volume, QObject *parent)
    : QObject(parent)
    , m_volume(volume)
{ }

void AudioOutputSettings::setVolume(float volume)
{
    m_volume = volume;
    // Every write emits volumeChanged, the same value again included; the model's connection drops repeats.
    Q_EMIT volumeChanged(volume);
}
