#pragma once

#include <QByteArray>
#include <QColor>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QVariantMap>

#include <memory>

/**
 * @brief A scene written as inline QML, hosted on a window of its own as the items' tests show one
 * offscreen or on the test desktop.
 *
 * Owns the engine, the window and the scene's root; the root goes first, then the window, then
 * the engine. The engine is there from the start, so that a test can add what the scene uses
 * (an image provider) before `load`. The window is left hidden. GUI thread only.
 */
class QmlScene
{
public:
    /** An empty window of @p size filled with @p colour. */
    explicit QmlScene(QSize size, QColor colour = Qt::white);
    ~QmlScene();

    QmlScene(const QmlScene &) = delete;
    QmlScene &operator=(const QmlScene &) = delete;

    /**
     * Makes @p qml's root with @p properties set from the start and puts it in the window; none,
     * with the reason in the log, when the QML does not compile or make an item.
     */
    QQuickItem *load(const QByteArray &qml, const QVariantMap &properties = {});

    [[nodiscard]] QQmlEngine &engine() { return m_engine; }
    [[nodiscard]] QQuickWindow &window() { return *m_window; }
    [[nodiscard]] QQuickItem *root() const { return m_root.get(); }

    /** The object of type T in the scene named @p name; none when there is none. */
    template<typename T> [[nodiscard]] T *find(const char *name) const
    {
        return m_root->findChild<T *>(QString::fromLatin1(name));
    }

private:
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_root;
};
