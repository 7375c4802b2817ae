#pragma once

#include "shell/panel/AppIconSource.h"

#include <QByteArray>

#include <memory>
#include <mutex>

class EwmhDisplay;
class SystemRunningApplications;

/**
 * @brief The desktop session's application icons: /proc for the process, the desktop entry's Icon
 * through the Qt icon theme (an absolute path as a file), and the windows' _NET_WM_ICON through the
 * X server (a connection opened on first use).
 *
 * Thread-safe: every call holds the instance's lock (the X connection is one thread's at a time).
 */
class SystemAppIconSource final : public AppIconSource
{
public:
    /**
     * @param applications names the desktop entries' icons; not owned, outlives the source
     * @param displayName the X display (nullptr: $DISPLAY)
     */
    explicit SystemAppIconSource(SystemRunningApplications &applications, const char *displayName = nullptr);
    ~SystemAppIconSource() override;

    [[nodiscard]] bool isRunning(qint32 pid) override;
    [[nodiscard]] QImage desktopEntryIcon(const QString &desktopEntryId, int pixelSize) override;
    [[nodiscard]] QImage windowIcon(qint32 pid, int pixelSize) override;

    /** @brief The image of the icon theme's (or file's) icon @p iconName at @p pixelSize; null when
     * the theme has none. */
    [[nodiscard]] static QImage themeIcon(const QString &iconName, int pixelSize);

private:
    std::mutex m_mutex;
    SystemRunningApplications &m_applications;
    QByteArray m_displayName;
    bool m_hasDisplayName = false;
    bool m_displayTried = false;
    std::unique_ptr<EwmhDisplay> m_display;
};
