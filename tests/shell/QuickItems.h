#pragma once

// Finding items of a Qt Quick scene the way the views' tests do: through the visual tree, which
// also holds what loaders and repeaters made.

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

} // namespace QuickItems
