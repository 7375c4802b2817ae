#include "engine/AudioMeterState.h"

void AudioMeterState::setInput(float level)
{
    if (m_input == level)
        return;
    m_input = level;
    Q_EMIT inputChanged();
}

void AudioMeterState::setOutput(float level)
{
    if (m_output == level)
        return;
    m_output = level;
    Q_EMIT outputChanged();
}
