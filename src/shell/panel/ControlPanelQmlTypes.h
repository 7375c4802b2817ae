#pragma once

/**
 * @brief Registers the control panel's view under the QML module "Quenlith" 1.0: the uncreatable
 * `ControlPanelController` (made by the delegate for each opening) and the panel's QML resources
 * (qrc:/quenlith/shell/ControlPanelView.qml and the pieces it uses).
 *
 * Call once on the GUI thread, after `registerThemeQmlTypes()` and before the panel is loaded;
 * further calls do nothing.
 */
void registerControlPanelQmlTypes();
