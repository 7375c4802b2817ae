/*
 * Creates a window from a QML URL and passes its ownership to the caller, or ends the process.
 */
#include "app/QmlWindowLoader.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

std::unique_ptr<QQuickWindow> QmlWindowLoader::load(QQmlEngine &engine, const char *url, const QVariantMap &properties)
{
    QQmlComponent component(&engine, QUrl(QString::fromLatin1(url)));
    QObject *object = component.createWithInitialProperties(properties);
    auto *window = qobject_cast<QQuickWindow *>(object);
    // Null both when creation failed and when the root object is no window.
    if (!window)
        qFatal("%s: %s", url, qPrintable(component.errorString()));
    return std::unique_ptr<QQuickWindow>(window);
}
