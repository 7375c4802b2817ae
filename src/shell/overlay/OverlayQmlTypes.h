#pragma once

/**
 * @brief Registers the session overlay's types under the QML module "Quenlith" 1.0: the painted
 * `VignetteView`, the uncreatable `OverlayController`, and the overlay's QML resources
 * (qrc:/quenlith/overlay/IslandPlaceholder.qml, the island window's content until the island view
 * is built in).
 *
 * Call once on the GUI thread, after `registerThemeQmlTypes()` and before the overlay is shown;
 * further calls do nothing.
 */
void registerOverlayQmlTypes();
