#include "engine/AudioOutputSettings.h"

AudioOutputSettings::AudioOutputSettings(float volume, QObject *parent)
    : QObject(parent)
    , m_volume(volume)
{ }

void AudioOutputSettings::setVolume(float volume)
{
    m_volume = volume;
    // Every write is announced, like a published value; the model's subscription drops repeats.
    Q_EMIT volumeChanged(volume);
}
