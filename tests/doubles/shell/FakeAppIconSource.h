#pragma once

#include "shell/panel/AppIconSource.h"

#include <QHash>
#include <QSet>
#include <QStringList>

/**
 * @brief Icons as a test sets them: per pid whether it runs, per entry and per pid an image or
 * none (at first nothing runs and there are no images, so every card shows its placeholder).
 * Records each image asked for as "entry <id> <size>" or "window <pid> <size>".
 *
 * On the thread that loads the images, the GUI thread for the panel's synchronous images; shared
 * by the test and the icon provider.
 */
class FakeAppIconSource final : public AppIconSource
{
public:
    bool isRunning(qint32 pid) override;
    QImage desktopEntryIcon(const QString &id, int pixelSize) override;
    QImage windowIcon(qint32 pid, int pixelSize) override;

    QSet<qint32> running;
    QHash<QString, QImage> entryIcons;
    QHash<qint32, QImage> windowIcons;
    QStringList asked;
};
