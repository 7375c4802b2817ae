/*
 * Allocates the one level block that readers and writers share, starting silent.
 */
#include "engine/AudioMeterState.h"

AudioMeterState::AudioMeterState(QObject *parent)
    : QObject(parent)
    , m_levels(std::make_shared<Levels>())
{ }
