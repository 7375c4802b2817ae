/*
 * Picks the colour for a mark in the system tray from two sources: the colour the tray publishes
 * as an X property, and the pixels at the edges of a picture of the icon. The X queries end in
 * parseColors, which needs no connection. markColor joins both sources by measuring the requested
 * colour against those pixels and falling back to black or white. No state is kept between calls.
 */
#include "platform/x11/SystemTrayColors.h"

#include "platform/x11/XcbQueries.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

std::optional<QColor> SystemTrayColors::requestedColor(xcb_connection_t *connection, int screen)
{
    if (!connection || screen < 0)
        return std::nullopt;
    const std::string selectionName = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    const xcb_atom_t selection = XcbQueries::internAtom(connection, selectionName.c_str());
    const xcb_atom_t colors = XcbQueries::internAtom(connection, "_NET_SYSTEM_TRAY_COLORS");
    if (selection == XCB_ATOM_NONE || colors == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_selection_owner_reply_t *owner
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const xcb_window_t tray = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(owner);
    if (tray == XCB_WINDOW_NONE)
        return std::nullopt;
    // The length 12 counts 32-bit units, so one request covers the whole value. A property of
    // another type comes back with no value bytes, which parseColors then rejects as too short.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, tray, colors, XCB_ATOM_CARDINAL, 0, 12), nullptr);
    std::optional<QColor> color;
    if (reply && reply->format == 32) {
        const auto *words = static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
        // The byte length divided by 4 gives the words. The span points into the reply, so parsing
        // has to finish before the reply is freed.
        color = parseColors({words, std::size_t(xcb_get_property_value_length(reply)) / 4});
    }
    std::free(reply);
    return color;
}

std::optional<QColor> SystemTrayColors::requestedColor()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11)
        return std::nullopt;
    // The tray icon lives on the display's first X screen: desktops run one X screen over all
    // their monitors.
    return requestedColor(x11->connection(), 0);
}

std::optional<QColor> SystemTrayColors::parseColors(std::span<const std::uint32_t> value)
{
    if (value.size() < 12)
        return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i) {
        // Checked before the casts below, because quint16 would wrap: 0x10000 would turn into 0.
        if (value[i] > 0xffff)
            return std::nullopt;
    }
    return QColor::fromRgba64(quint16(value[0]), quint16(value[1]), quint16(value[2]));
}

namespace {
constexpr int band = 2;

// The tray's own pixels in a picture of the icon's place: its top and bottom two rows.
bool showsTheTray(const QImage &icon)
{
    // With band 2 this asks for 5 rows, so the two bands never overlap and at least one row lies
    // between them.
    return icon.width() >= 1 && icon.height() >= 2 * band + 1;
}

template<typename Visit> void visitTrayPixels(const QImage &icon, Visit visit)
{
    // For a height of 22 these are rows 0, 1, 20 and 21. The list must stay in step with band,
    // since contrastingColor divides by 2 * band rows.
    for (int y : {0, 1, icon.height() - 2, icon.height() - 1}) {
        for (int x = 0; x < icon.width(); ++x)
            visit(icon.pixelColor(x, y));
    }
}

double relativeLuminance(const QColor &color)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}
} // namespace

std::optional<QColor> SystemTrayColors::contrastingColor(const QImage &icon)
{
    if (!showsTheTray(icon))
        return std::nullopt;
    double lightness = 0;
    visitTrayPixels(icon, [&lightness](const QColor &pixel) { lightness += pixel.lightnessF(); });
    // The divisor is the number of visited pixels, 88 for a width of 22. A mean of exactly 0.5
    // gives white.
    return lightness / (2 * band * icon.width()) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

double SystemTrayColors::contrastRatio(const QColor &a, const QColor &b)
{
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    // The 0.05 keeps the divisor above zero for black; white on black gives 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

std::optional<QColor> SystemTrayColors::markColor(std::optional<QColor> requested, const QImage &icon)
{
    if (!showsTheTray(icon))
        return requested;
    if (requested) {
        // The requested colour has to stand out against every part of the tray's background there
        // (a gradient, a border line): the lowest contrast counts.
        double lowest = 21;
        visitTrayPixels(
            icon, [&](const QColor &pixel) { lowest = std::min(lowest, contrastRatio(*requested, pixel)); });
        // Black on a uniform #353535 reaches only about 1.7, so it is dropped and the dark
        // background yields white.
        if (lowest >= minimumContrast)
            return requested;
    }
    return contrastingColor(icon);
}
