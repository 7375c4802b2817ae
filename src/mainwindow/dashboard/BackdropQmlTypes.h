#pragma once

/**
 * @brief Registers the main window's drawn backdrops under the QML module "Quenlith" 1.0:
 * `AuthSideSignalField` (the sign-in screen's animated side field) and `DashboardBackground`
 * (the backdrop behind every screen of the main window).
 *
 * GUI thread, before a scene that uses them is loaded; once per process (later calls do nothing).
 */
void registerBackdropQmlTypes();
