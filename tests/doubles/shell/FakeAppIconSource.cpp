/*
 * Answers icon lookups from containers the test fills, logging image requests first; an id or pid
 * without an entry gets a null image.
 */
#include "FakeAppIconSource.h"

bool FakeAppIconSource::isRunning(qint32 pid)
{
    return running.contains(pid);
}

QImage FakeAppIconSource::desktopEntryIcon(const QString &id, int pixelSize)
{
    asked << QStringLiteral("entry %1 %2").arg(id).arg(pixelSize);
    return entryIcons.value(id);
}

QImage FakeAppIconSource::windowIcon(qint32 pid, int pixelSize)
{
    asked << QStringLiteral("window %1 %2").arg(pid).arg(pixelSize);
    return windowIcons.value(pid);
}
