#pragma once

#include <QUrl>

/**
 * @brief Registers the main window's content under the QML module "Quenlith" 1.0 (the uncreatable
 * `MainWindowModel` and `AuthViewModel`, the painted `RadialGlow`, `AuthGlassCard` and the
 * backdrops) and makes its views available under qrc:/quenlith/mainwindow/.
 *
 * GUI thread, after the shell's types are registered and before the main window is loaded; once
 * per process (later calls do nothing).
 */
void registerMainWindowQmlTypes();

/** @brief The root view of the main window's content; it takes a `MainWindowModel` as `model`. */
[[nodiscard]] QUrl mainWindowViewUrl();
