#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QString>

#include <memory>

class AppIconSource;
class QQmlEngine;

/**
 * @brief The image provider "appicon": `image://appicon/<pid>/<desktop entry id>` is the icon of a
 * running application, looked up in this order: the desktop entry's icon through the icon theme,
 * else the icon the application's window carries, else the placeholder symbol "app.dashed" drawn
 * in `Theme.dim` at 0.66 of the side. No icon at all for a process that no longer runs.
 *
 * The requested size is the side in device pixels (the view passes its side times the device
 * pixel ratio); 26 when none is asked. Images are answered on the calling thread (the panel loads
 * them synchronously, on the GUI thread). Owned by the QML engine it is added to; it shares its
 * source.
 */
class AppIconProvider : public QQuickImageProvider
{
public:
    /** @brief Which step of the lookup gave the image. */
    enum class Origin {
        desktopEntry,
        window,
        placeholder,
    };

    struct Icon {
        Origin origin = Origin::placeholder;
        QImage image;
    };

    explicit AppIconProvider(std::shared_ptr<AppIconSource> source);

    /**
     * @brief Adds the provider "appicon" to @p engine (owned by it) unless it has one already.
     * @param icons where application icons come from; none: the desktop session's
     *
     * GUI thread, before the panel's sections are loaded.
     */
    static void addTo(QQmlEngine &engine, std::shared_ptr<AppIconSource> icons = {});

    /** @brief The icon of the application @p pid with desktop entry @p desktopEntryId, @p pixelSize square. */
    [[nodiscard]] Icon lookup(qint32 pid, const QString &desktopEntryId, int pixelSize) const;

    /** @brief The placeholder symbol, @p pixelSize square. */
    [[nodiscard]] static QImage placeholder(int pixelSize);

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    std::shared_ptr<AppIconSource> m_source;
};
