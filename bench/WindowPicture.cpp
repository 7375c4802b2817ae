/*
 * Finds a process's main window through the window list and the X server, grabs the screen there,
 * and judges the grabbed pixels. The rectangle from mainWindowOf can go to screenPicture, whose
 * image the other functions examine. Those convert to RGB32 first and compare colours with the
 * alpha byte masked off, so an image in another format works too. No state is kept between calls.
 */
#include "WindowPicture.h"

#include "platform/x11/EwmhDisplay.h"
#include "theme/Theme.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// Where X window @p window lies on the screen, borders left out.
std::optional<QRect> screenRect(std::uint32_t window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    // The reply is malloc'd by xcb and is null when the request fails, for instance because the
    // window closed after it was listed.
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    if (!geometry)
        return std::nullopt;
    // Geometry positions are relative to the parent, which may be a window manager's frame, so the
    // window's own corner (0, 0) is translated to root coordinates.
    const std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, geometry->root, 0, 0), nullptr),
        &std::free);
    if (!origin)
        return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

} // namespace

std::optional<QRect> mainWindowOf(EwmhDisplay &display, qint64 pid)
{
    for (const EwmhDisplay::Client &client : display.clients(true)) {
        if (client.pid != pid || client.title != "Quenlith")
            continue;
        // The tray's icon carries the program's name too.
        if (const auto rect = screenRect(client.window); rect && rect->width() >= 200)
            return rect;
    }
    return std::nullopt;
}

QImage screenPicture(QScreen &screen, const QRect &area)
{
    return screen.grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

int accentPixels(const QImage &picture)
{
    const QRgb accent = Theme::accent().rgb() & 0xffffff;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            count += (row[x] & 0xffffff) == accent ? 1 : 0;
    }
    return count;
}

std::optional<QRgb> soleColour(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    // A null image has no pixel (0, 0) to read, so it yields no colour.
    if (rgb.isNull())
        return std::nullopt;
    const QRgb first = rgb.pixel(0, 0) & 0xffffff;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if ((row[x] & 0xffffff) != first)
                return std::nullopt;
        }
    }
    return first;
}

bool showsDrawnWindow(const QImage &picture, const QImage &before, std::optional<QRgb> emptyColour)
{
    const QImage now = picture.convertToFormat(QImage::Format_RGB32);
    const QImage then = before.convertToFormat(QImage::Format_RGB32);
    if (now.isNull() || now.size() != then.size() || soleColour(now))
        return false;
    // Without an empty colour the value is 0x1000000, whose bit 24 no masked pixel has, so nothing
    // matches it. A given colour must come without alpha, as soleColour returns it.
    const QRgb empty = emptyColour.value_or(0x1000000) & 0x1ffffff;
    qint64 undrawn = 0;
    for (int y = 0; y < now.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(now.constScanLine(y));
        const auto *old = reinterpret_cast<const QRgb *>(then.constScanLine(y));
        for (int x = 0; x < now.width(); ++x) {
            const QRgb pixel = row[x] & 0xffffff;
            undrawn += pixel == (old[x] & 0xffffff) || pixel == empty ? 1 : 0;
        }
    }
    // An 800 by 600 picture has 480000 pixels, so it passes with 47999 undrawn ones and fails at
    // 48000.
    return undrawn * 10 < qint64(now.width()) * now.height();
}
