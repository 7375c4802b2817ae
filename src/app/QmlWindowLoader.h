#pragma once

#include <QVariantMap>

#include <memory>

class QQmlEngine;
class QQuickWindow;

/**
 * @brief Makes a program window from its QML: the program's own windows are part of it, so one
 * that does not load is a fault of the build, and ends the program with the component's errors.
 *
 * GUI thread only. The engine is not owned; the window made is the caller's.
 */
class QmlWindowLoader
{
public:
    /** @brief The window that @p url describes, made in @p engine with its initial @p properties. */
    [[nodiscard]] static std::unique_ptr<QQuickWindow> load(
        QQmlEngine &engine, const char *url, const QVariantMap &properties = {});
};
