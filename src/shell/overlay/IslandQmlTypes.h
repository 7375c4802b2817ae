#pragma once

/**
 * @brief Registers the island under the QML module "Quenlith" 1.0 (`IslandModel`, `WaveformView`,
 * the uncreatable `SessionTimerView` and `VolumeHoverControl` it hands out, and the model's
 * uncreatable `AudioMeterState` and `AudioOutputSettings`) and makes
 * qrc:/quenlith/shell/IslandView.qml available.
 *
 * GUI thread, after `registerThemeQmlTypes()` and before the island is loaded; once per process
 * (later calls do nothing).
 */
void registerIslandQmlTypes();
