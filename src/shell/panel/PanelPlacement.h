#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

/**
 * @brief Where the control panel drops down: centred under the tray icon, at least 8 points inside
 * both side edges of the visible frame (the right edge wins on a screen narrower than the panel),
 * its top edge 6 points below the icon. Linux panels often sit at the bottom of the screen: when
 * the panel would then reach below the visible frame it opens 6 points above the icon instead, and
 * it is kept inside the visible frame vertically. A plain function of its arguments.
 */
class PanelPlacement
{
public:
    static constexpr QSize panelSize {340, 520};
    static constexpr int sideMargin = 8;
    static constexpr int iconGap = 6;

    /**
     * @param icon the tray icon's geometry in global coordinates; none when the tray does not tell,
     *        and then the panel opens at @p pointer as if the icon were a point there
     * @param visibleFrame the available geometry of the icon's (or pointer's) screen
     * @return the panel's top-left corner in global coordinates
     */
    [[nodiscard]] static QPoint origin(const std::optional<QRect> &icon, QPoint pointer, const QRect &visibleFrame);

    /**
     * @brief Where a desktop keeps its status icons, to stand for the tray icon when neither its
     * place nor the pointer can be trusted: the right end of the strip the desktop's bar takes
     * from @p screen (@p available is what it leaves), at the top when it takes one there (GNOME's
     * bar), else at the bottom; with no bar at all, the top right corner of @p screen.
     */
    [[nodiscard]] static QRect statusArea(const QRect &screen, const QRect &available);
};
