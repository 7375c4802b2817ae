#pragma once

// Finding items of a Qt Quick scene the way the views' tests do: through the visual tree, which
// also holds what loaders and repeaters made.

#include <QAccessible>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace QuickItems {

/** Every item below @p root, in tree order. */
inline QList<QQuickItem *> descendants(QQuickItem *root)
{
    QList<QQuickItem *> all;
    for (QQuickItem *child : root->childItems()) {
        all << child;
        all << descendants(child);
    }
    return all;
}

/** The first item of @p window named @p objectName; none when there is none. */
inline QQuickItem *find(QQuickWindow &window, const QString &objectName)
{
    for (QQuickItem *candidate : descendants(window.contentItem())) {
        if (candidate->objectName() == objectName)
            return candidate;
    }
    return nullptr;
}

/** What assistive technologies see below @p node (itself left out), in tree order. */
inline QList<QAccessibleInterface *> accessibleDescendants(QAccessibleInterface *node)
{
    QList<QAccessibleInterface *> all;
    for (int i = 0; node && i < node->childCount(); ++i) {
        if (QAccessibleInterface *child = node->child(i)) {
            all << child;
            all << accessibleDescendants(child);
        }
    }
    return all;
}

/** The objects behind what assistive technologies see of @p window. */
inline QList<QObject *> accessibleObjects(QWindow &window)
{
    QList<QObject *> objects;
    for (QAccessibleInterface *node : accessibleDescendants(QAccessible::queryAccessibleInterface(&window)))
        objects << node->object();
    return objects;
}

} // namespace QuickItems
