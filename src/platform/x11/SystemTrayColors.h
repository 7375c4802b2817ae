#pragma once

#include <QColor>
#include <QImage>

#include <cstdint>
#include <optional>
#include <span>

struct xcb_connection_t;

/**
 * @brief The colour of a mark drawn into an XEmbed system tray: the "normal" colour the tray asks
 * its icons for in _NET_SYSTEM_TRAY_COLORS where it sets one that stands out against the tray's
 * own background, else black or white, whichever stands out. (Xfce 4.20's tray asks for its
 * theme's black text colour on a #353535 panel.)
 *
 * The program's palette says nothing about the tray, which another process draws: a dark panel
 * under a light application theme is common. GUI thread only (Qt's X connection).
 */
class SystemTrayColors
{
public:
    /** @brief The normal colour the tray of screen @p screen asks for; none: no tray, or it sets none. */
    [[nodiscard]] static std::optional<QColor> requestedColor(xcb_connection_t *connection, int screen);
    /** @brief The same on Qt's own X connection, for the display's first screen; none off X11. */
    [[nodiscard]] static std::optional<QColor> requestedColor();

    /**
     * @brief The normal colour of a _NET_SYSTEM_TRAY_COLORS value: twelve CARDINALs, the normal,
     * error, warning and success colours as red, green and blue of 16 bits each. None when the
     * value is shorter or a channel is out of range.
     */
    [[nodiscard]] static std::optional<QColor> parseColors(std::span<const std::uint32_t> value);

    /**
     * @brief Black on a light background, white on a dark one, from the mean lightness of the top
     * and bottom two rows of @p icon, a picture of the screen where the tray placed the icon: the
     * mark, wider than high and centred, leaves the tray's own pixels there. None for a picture
     * lower than 5 pixels.
     */
    [[nodiscard]] static std::optional<QColor> contrastingColor(const QImage &icon);

    /**
     * @brief The mark's colour on the tray pictured in @p icon (as for contrastingColor): the colour
     * @p requested by the tray where it stands out against the tray's background there by a contrast
     * ratio of at least minimumContrast, else contrastingColor. Where the picture tells nothing,
     * the requested colour; none when there is neither.
     */
    [[nodiscard]] static std::optional<QColor> markColor(std::optional<QColor> requested, const QImage &icon);

    /** @brief The contrast a mark needs against its background to be seen (WCAG's for graphics). */
    static constexpr double minimumContrast = 3.0;
    /** @brief The contrast ratio of two colours, 1 to 21, from their relative luminance (WCAG 2). */
    [[nodiscard]] static double contrastRatio(const QColor &a, const QColor &b);
};
