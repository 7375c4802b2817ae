#pragma once

// What the test desktop shows of the program's main window, read from the X server from outside
// the program: where the window manager placed it, and whether its pixels hold a drawn picture or
// the program's accent colour. Shared by the measurements that time the window's first frames.

#include <QImage>
#include <QRect>

#include <optional>

class EwmhDisplay;
class QScreen;

/**
 * @brief Where the main window of process @p pid lies on the screen, borders left out, once the
 * window manager lists it; needs a QGuiApplication on the xcb platform.
 */
[[nodiscard]] std::optional<QRect> mainWindowOf(EwmhDisplay &display, qint64 pid);

/** @brief The pixels the screen shows in @p area (the composited picture, as a user sees it). */
[[nodiscard]] QImage screenPicture(QScreen &screen, const QRect &area);

/** @brief How many pixels of @p picture are exactly the program's accent colour. */
[[nodiscard]] int accentPixels(const QImage &picture);

/** @brief The one colour every pixel of @p picture has, if it has one (RGB, alpha dropped). */
[[nodiscard]] std::optional<QRgb> soleColour(const QImage &picture);

/**
 * @brief Whether @p picture holds a drawn window rather than an empty one: not of one colour, and
 * nine in ten of its pixels unlike both @p before (the same area before the window was there) and
 * @p emptyColour (what the screen shows of the window before the program draws into it: a window
 * with only its menu bar drawn is not drawn yet).
 */
[[nodiscard]] bool showsDrawnWindow(const QImage &picture, const QImage &before, std::optional<QRgb> emptyColour);
