#pragma once

#include <memory>

class AppIconSource;
class QQmlEngine;

/**
 * @brief Registers the control panel's source and language sections under the QML module
 * "Quenlith" 1.0 (`SourceSectionModel`, `TargetLanguageMenuModel`, and the list models they hand
 * out), makes qrc:/quenlith/shell/AudioSourceSection.qml and TargetLanguageSection.qml available,
 * and adds the image provider "appicon" to @p engine (unless it already has one).
 *
 * @param icons where application icons come from; none: the desktop session's
 *
 * GUI thread, after `registerThemeQmlTypes()` and before the sections are loaded. The types are
 * registered once per process; the provider once per engine (owned by it).
 */
void registerSourceSectionQmlTypes(QQmlEngine &engine, std::shared_ptr<AppIconSource> icons = {});
