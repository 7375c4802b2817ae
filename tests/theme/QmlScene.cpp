/*
 * Compiles inline QML with the scene's own engine and hangs the item it makes on the hidden
 * window; a failed load logs why and gives null.
 */
#include "QmlScene.h"

#include <QQmlComponent>

QmlScene::QmlScene(QSize size, QColor colour)
    : m_window(std::make_unique<QQuickWindow>())
{
    m_window->setColor(colour);
    m_window->resize(size);
}

QmlScene::~QmlScene() = default;

QQuickItem *QmlScene::load(const QByteArray &qml, const QVariantMap &properties)
{
    QQmlComponent component(&m_engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/Scene.qml")));
    if (!component.isReady()) {
        qWarning() << component.errorString();
        return nullptr;
    }
    m_root.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
    if (!m_root) {
        qWarning() << component.errorString();
        return nullptr;
    }
    // Sets the visual parent only, which is what gets the root drawn; `m_root` still owns it.
    m_root->setParentItem(m_window->contentItem());
    return m_root.get();
}
