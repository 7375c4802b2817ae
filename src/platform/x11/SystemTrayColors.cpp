#include "platform/x11/SystemTrayColors.h"

#include "platform/x11/XcbQueries.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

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
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, tray, colors, XCB_ATOM_CARDINAL, 0, 12), nullptr);
    std::optional<QColor> color;
    if (reply && reply->format == 32) {
        const auto *words = static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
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
        if (value[i] > 0xffff)
            return std::nullopt;
    }
    return QColor::fromRgba64(quint16(value[0]), quint16(value[1]), quint16(value[2]));
}

std::optional<QColor> SystemTrayColors::contrastingColor(const QImage &icon)
{
    constexpr int band = 2;
    if (icon.width() < 1 || icon.height() < 2 * band + 1)
        return std::nullopt;
    double lightness = 0;
    for (int y : {0, 1, icon.height() - 2, icon.height() - 1}) {
        for (int x = 0; x < icon.width(); ++x)
            lightness += icon.pixelColor(x, y).lightnessF();
    }
    return lightness / (2 * band * icon.width()) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}
