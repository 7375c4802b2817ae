/*
 * Finds application icons in two ways: by desktop entry, through an icon name and the icon theme
 * or a file, and by process id, from the images its X11 windows carry. A null image means that
 * nothing was found. One mutex covers both the name lookup and the display connection, which is
 * opened at the first window request and then kept.
 */
#include "shell/panel/SystemAppIconSource.h"

#include "platform/desktop/SystemRunningApplications.h"
#include "platform/x11/EwmhDisplay.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>

// The flag keeps a null display name apart from an empty one, which the byte array alone would not
// show once its data is passed on.
SystemAppIconSource::SystemAppIconSource(SystemRunningApplications &applications, const char *displayName)
    : m_applications(applications)
    , m_displayName(displayName ? QByteArray(displayName) : QByteArray())
    , m_hasDisplayName(displayName != nullptr)
{ }

SystemAppIconSource::~SystemAppIconSource() = default;

bool SystemAppIconSource::isRunning(qint32 pid)
{
    // Zero and negative ids are refused before the process's directory under /proc is looked for.
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/") + QString::number(pid));
}

QImage SystemAppIconSource::desktopEntryIcon(const QString &desktopEntryId, int pixelSize)
{
    if (desktopEntryId.isEmpty())
        return {};
    QString iconName;
    {
        std::lock_guard lock(m_mutex);
        iconName = m_applications.iconName(desktopEntryId);
    }
    // The lock is already released here, so loading and scaling an icon does not hold up a window
    // icon request on another thread.
    return themeIcon(iconName, pixelSize);
}

QImage SystemAppIconSource::themeIcon(const QString &iconName, int pixelSize)
{
    if (iconName.isEmpty())
        return {};
    // The Icon key is either a theme name or an absolute file (desktop-entry rules).
    const QIcon icon = QDir::isAbsolutePath(iconName) ? (QFileInfo::exists(iconName) ? QIcon(iconName) : QIcon())
                                                      : QIcon::fromTheme(iconName);
    if (icon.isNull())
        return {};
    const QSize size(pixelSize, pixelSize);
    // actualSize() may be smaller than asked: a theme with only 48 pixels for a request of 64
    // gives 48, which is scaled up below to an exact square.
    const QImage image = icon.pixmap(icon.actualSize(size)).toImage();
    if (image.isNull())
        return {};
    return image.size() == size ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage SystemAppIconSource::windowIcon(qint32 pid, int pixelSize)
{
    std::lock_guard lock(m_mutex);
    if (!m_displayTried) {
        // Set before the attempt, so a display that fails to open is not tried again and later
        // calls return a null image at once.
        m_displayTried = true;
        m_display = EwmhDisplay::open(m_hasDisplayName ? m_displayName.constData() : nullptr);
    }
    if (!m_display)
        return {};
    const std::vector<EwmhDisplay::Icon> icons = m_display->windowIcons(pid);
    // The smallest image at least as large as asked for, else the largest.
    const EwmhDisplay::Icon *best = nullptr;
    for (const auto &icon : icons) {
        // The shorter side decides, so a wide but low image does not count as large enough.
        const std::uint32_t side = std::min(icon.width, icon.height);
        if (!best) {
            best = &icon;
            continue;
        }
        const std::uint32_t bestSide = std::min(best->width, best->height);
        const auto wanted = std::uint32_t(pixelSize);
        const bool fits = side >= wanted;
        const bool bestFits = bestSide >= wanted;
        // For 32 wanted and sides 16, 128, 48: 128 replaces 16 because it fits, then 48 replaces
        // 128 as the smaller fit. With only 16 and 24, 24 wins as the larger.
        if ((fits && (!bestFits || side < bestSide)) || (!fits && !bestFits && side > bestSide))
            best = &icon;
    }
    if (!best)
        return {};
    // The pixels are copied into an image that owns them, since the icon list ends with this call.
    // The size stays the window's own, unlike themeIcon(), which scales to the size asked for.
    QImage image(int(best->width), int(best->height), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = QRgb(best->argb[std::size_t(y) * best->width + std::size_t(x)]);
    }
    return image;
}
