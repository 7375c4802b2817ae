/*
 * Answers icon requests by trying a shared icon source step by step and drawing a symbol when it
 * yields nothing. requestImage() parses the address and size, then lookup() picks the image and
 * records which step gave it. addTo() registers the provider with an engine.
 */
#include "shell/panel/AppIconProvider.h"

#include "shell/panel/AppIconSource.h"
#include "shell/panel/SystemAppIconSource.h"
#include "theme/SystemSymbols.h"
#include "theme/Theme.h"

#include "platform/desktop/SystemRunningApplications.h"

#include <QPainter>
#include <QQmlEngine>
#include <QUrl>

namespace {
// Used by lookup() for any side of zero or less.
constexpr int defaultSide = 26;
} // namespace

AppIconProvider::AppIconProvider(std::shared_ptr<AppIconSource> source)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , m_source(std::move(source))
{ }

void AppIconProvider::addTo(QQmlEngine &engine, std::shared_ptr<AppIconSource> icons)
{
    // A provider already registered stays in use, and the icons argument is then ignored.
    if (engine.imageProvider(QStringLiteral("appicon")))
        return;
    if (!icons)
        icons = std::make_shared<SystemAppIconSource>(SystemRunningApplications::shared());
    engine.addImageProvider(QStringLiteral("appicon"), new AppIconProvider(std::move(icons)));
}

AppIconProvider::Icon AppIconProvider::lookup(qint32 pid, const QString &desktopEntryId, int pixelSize) const
{
    const int side = pixelSize > 0 ? pixelSize : defaultSide;
    // Without a source, or for a pid that is not running, both icon steps are skipped and the
    // placeholder is returned.
    if (m_source && m_source->isRunning(pid)) {
        QImage image = m_source->desktopEntryIcon(desktopEntryId, side);
        if (!image.isNull())
            return {Origin::desktopEntry, image};
        image = m_source->windowIcon(pid, side);
        if (!image.isNull())
            return {Origin::window, image};
    }
    return {Origin::placeholder, placeholder(side)};
}

QImage AppIconProvider::placeholder(int pixelSize)
{
    QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before the symbol is drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = SystemSymbols::symbolFont(1);
    // A side of 26 gives 17.16, rounded to 17. The floor of 1 is there because QFont accepts only
    // pixel sizes above zero.
    font.setPixelSize(std::max(1, qRound(pixelSize * 0.66)));
    painter.setFont(font);
    painter.setPen(Theme::dim());
    painter.drawText(
        QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, SystemSymbols::lookup(QStringLiteral("app.dashed")));
    return image;
}

QImage AppIconProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // "1234/my%20app" gives pid 1234 and entry "my app". Without a slash the whole text is read as
    // the pid and the entry stays empty; text that is no number gives pid 0.
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    const qint32 pid = (slash < 0 ? id : id.left(slash)).toInt();
    const QString entry = slash < 0 ? QString() : QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8());
    // A request of 52 by 0 gives 52. An unset QSize is -1 by -1, which lookup() turns into the
    // default side.
    const int side = std::max(requestedSize.width(), requestedSize.height());
    QImage image = lookup(pid, entry, side).image;
    if (size)
        *size = image.size();
    return image;
}
