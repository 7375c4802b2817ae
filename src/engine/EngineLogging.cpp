/*
 * Defines the engine's logging categories, whose info threshold Qt's logging rules can override.
 */
#include "engine/EngineLogging.h"

Q_LOGGING_CATEGORY(lcEngine, "quenlith.engine", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAudio, "quenlith.audio", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRealtime, "quenlith.realtime", QtInfoMsg)
