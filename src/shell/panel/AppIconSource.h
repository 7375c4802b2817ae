#pragma once

#include <QImage>
#include <QString>

/**
 * @brief Where the icons of running applications come from: the desktop session in the program,
 * fixed images in tests. Each call answers one question; the order in which they are asked is
 * `AppIconProvider`'s. Called on the thread that loads the images (the GUI thread for the
 * panel's synchronous images); implementations guard their own connections.
 */
class AppIconSource
{
public:
    virtual ~AppIconSource() = default;

    /** @brief Whether process @p pid still runs. */
    [[nodiscard]] virtual bool isRunning(qint32 pid) = 0;
    /** @brief The icon of desktop entry @p desktopEntryId through the icon theme, about
     * @p pixelSize pixels square; null when the entry, its Icon key or the theme's image is missing. */
    [[nodiscard]] virtual QImage desktopEntryIcon(const QString &desktopEntryId, int pixelSize) = 0;
    /** @brief The icon a window of @p pid carries itself, the best fit for @p pixelSize; null when none. */
    [[nodiscard]] virtual QImage windowIcon(qint32 pid, int pixelSize) = 0;
};
