/*
 * Writes properties on the program's windows, sends client messages to the root window and queries
 * the server, nearly all of it over the connection Qt already holds. The public functions get that
 * connection from qtConnection() and do nothing, or return an empty or false answer, when it is
 * null. Both state setters go through addStates(), which merges with what the window already has,
 * while activate() takes its timestamp from serverTime() and the private connection that opens.
 * Nothing is kept between calls: atoms are looked up again by a blocking round trip. xcb buffers
 * requests, so a function that writes ends in a flush, its own or that of addStates().
 */
#include "platform/x11/X11WindowHints.h"

#include "platform/x11/XcbQueries.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace {
// Null when Qt runs on another platform than X11. The connection stays Qt's, so callers must not
// disconnect it or take events from it.
xcb_connection_t *qtConnection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

using XcbQueries::internAtom;

// The X server's time now: that of a property change made and seen on a connection of its own
// (Qt's hands its events to Qt alone). XCB_CURRENT_TIME when there is no server to ask, or when its
// answer does not come within half a second: the GUI thread waits here, and must not for ever.
xcb_timestamp_t serverTime()
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return time;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem > 0) {
        // A throwaway window of its own gives the property change a target that no other client
        // cares about. It is not mapped, so nothing appears on screen.
        const xcb_window_t window = xcb_generate_id(connection);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // The event mask is set at creation, before the property change below, or the server would
        // not report that change here. An input-only window must have depth 0 and border width 0.
        xcb_create_window(connection, 0, window, screens.data->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
            XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        // Appending zero bytes changes no content, yet the server still sends a PropertyNotify
        // stamped with its current time.
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(connection);
        // One deadline covers the whole wait: if an unrelated event arrives after 120 ms, the next
        // poll gets about 380 ms, not a fresh 500.
        const QDeadlineTimer deadline(500);
        for (bool seen = false; !seen && !xcb_connection_has_error(connection);) {
            xcb_generic_event_t *event = xcb_poll_for_event(connection);
            // xcb may already hold events it has read from the socket, so its queue is emptied
            // first and the socket is waited on only when that gives nothing. A timeout or a
            // failed poll leaves the time at XCB_CURRENT_TIME.
            if (!event) {
                const int left = int(deadline.remainingTime());
                pollfd socket {xcb_get_file_descriptor(connection), POLLIN, 0};
                if (left <= 0 || ::poll(&socket, 1, left) <= 0)
                    break;
                continue;
            }
            // The mask drops the top bit, which marks events sent by another client. An error
            // reply has type 0, so it is passed over and freed like other events.
            seen = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY;
            if (seen)
                time = reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
            std::free(event);
        }
    }
    // Closing the connection also destroys the window created on it.
    xcb_disconnect(connection);
    return time;
}

// Adds @p names to the window's _NET_WM_STATE, keeping the states already there.
void addStates(QWindow &window, std::initializer_list<const char *> names)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return;
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t property = internAtom(connection, "_NET_WM_STATE");
    std::vector<xcb_atom_t> states;
    // The length counts four-byte units, so this reads up to 64 atoms.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, property, XCB_ATOM_ATOM, 0, 64), nullptr);
    // A window without the property gives a reply of type none and format 0; the list then starts
    // empty and holds just the new names.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto *existing = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        // The value length is in bytes: 12 bytes are 3 atoms. They are copied because the reply is
        // freed next.
        states.assign(existing, existing + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    for (const char *name : names) {
        const xcb_atom_t atom = internAtom(connection, name);
        // Skipping atoms already listed makes repeated calls harmless; a name whose atom could not
        // be had is left out.
        if (atom != XCB_ATOM_NONE && std::find(states.begin(), states.end(), atom) == states.end())
            states.push_back(atom);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, property, XCB_ATOM_ATOM, 32,
        std::uint32_t(states.size()), states.data());
    xcb_flush(connection);
}
} // namespace

void X11WindowHints::asUtilityWindow(QWindow &window)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return;
    // The order matters: window managers take the first type in the list that they know.
    const std::uint32_t types[] = {internAtom(connection, "_NET_WM_WINDOW_TYPE_UTILITY"),
        internAtom(connection, "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"),
        internAtom(connection, "_NET_WM_WINDOW_TYPE_NORMAL")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()),
        internAtom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, std::size(types), types);
    xcb_flush(connection);
}

void X11WindowHints::activate(QWindow &window)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Zero-initialised, so the fields not set below go out as 0, among them the requestor's own
    // active window.
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.winId());
    message.type = internAtom(connection, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2; // a pager's request
    // This can block for up to half a second after connecting, and yields XCB_CURRENT_TIME if no
    // answer comes.
    message.data.data32[1] = serverTime();
    // The mask picks the receivers: clients that selected either kind of event on the root, which
    // is how the window manager gets it.
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

void X11WindowHints::setStartupId(QWindow &window, QByteArrayView startupId)
{
    xcb_connection_t *connection = qtConnection();
    // An empty id leaves a property already on the window untouched.
    if (!connection || startupId.isEmpty())
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()),
        internAtom(connection, "_NET_STARTUP_ID"), internAtom(connection, "UTF8_STRING"), 8,
        std::uint32_t(startupId.size()), startupId.data());
    xcb_flush(connection);
}

void X11WindowHints::endLaunch(QByteArrayView startupId)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection || startupId.isEmpty())
        return;
    // The startup notification protocol's message: its text, quoted, with its terminating NUL,
    // twenty bytes per client message to the root window, the first of type ..._BEGIN.
    QByteArray text = QByteArrayLiteral("remove: ID=\"");
    // Quotes and backslashes get a backslash in front, so a"b is sent as a\"b and the quote does
    // not end the value early.
    for (const char c : startupId) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    text += '"';
    text += '\0';
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t begin = internAtom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = internAtom(connection, "_NET_STARTUP_INFO");
    constexpr qsizetype chunk = 20;
    // A 30-byte id without escapes makes 12 + 30 + 2 = 44 bytes, sent as 20, 20 and 4: one message
    // of type begin, then two of type more.
    for (qsizetype sent = 0; sent < text.size(); sent += chunk) {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 8;
        message.window = root;
        message.type = sent == 0 ? begin : more;
        // The last piece may be shorter than 20 bytes; the rest of the zeroed message stays 0.
        std::memcpy(message.data.data8, text.constData() + sent, std::size_t(std::min(chunk, text.size() - sent)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&message));
    }
    xcb_flush(connection);
}

void X11WindowHints::showOnAllDesktops(QWindow &window)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return;
    const xcb_atom_t desktop = internAtom(connection, "_NET_WM_DESKTOP");
    const std::uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), desktop, XCB_ATOM_CARDINAL, 32,
        1, &allDesktops);
    // The flush inside addStates() also sends the desktop property queued above.
    addStates(window, {"_NET_WM_STATE_STICKY"});
}

void X11WindowHints::skipTaskbarAndPager(QWindow &window)
{
    // Both names go in one call, so the state list is read and rewritten once.
    addStates(window, {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
}

void X11WindowHints::withoutCompositorShadow(QWindow &window)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return;
    const xcb_atom_t shadow = internAtom(connection, "_COMPTON_SHADOW");
    const std::uint32_t none = 0;
    xcb_change_property(
        connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), shadow, XCB_ATOM_CARDINAL, 32, 1, &none);
    xcb_flush(connection);
}

QString X11WindowHints::windowManagerName()
{
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return {};
    // A missing property or one of another type gives an empty array. The length is in four-byte
    // units: 1 fetches one window id, 64 up to 256 bytes of name.
    const auto property = [connection](xcb_window_t window, xcb_atom_t name, xcb_atom_t type, std::uint32_t length) {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, name, type, 0, length), nullptr);
        QByteArray value;
        if (reply && reply->type == type)
            value = QByteArray(
                static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    };
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const QByteArray check = property(root, internAtom(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 1);
    // Without a supporting window manager the array is empty, so its size has to be checked before
    // the copy below.
    if (check.size() != sizeof(xcb_window_t))
        return {};
    xcb_window_t window = XCB_WINDOW_NONE;
    std::memcpy(&window, check.constData(), sizeof window);
    return QString::fromUtf8(
        property(window, internAtom(connection, "_NET_WM_NAME"), internAtom(connection, "UTF8_STRING"), 64));
}

bool X11WindowHints::isComposited(QWindow &window)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return false;
    // The screen number is the place of the window's root among the server's screens.
    xcb_get_geometry_reply_t *geometry
        = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_window_t(window.winId())), nullptr);
    if (!geometry)
        return false;
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    int screenNumber = 0;
    // Counting roots in server order gives the screen number: a window on the second root ends the
    // loop at 1 and asks about _NET_WM_CM_S1.
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem;
         xcb_screen_next(&screens), ++screenNumber) {
        if (screens.data->root == root)
            break;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
    const xcb_atom_t selection = internAtom(connection, name.constData());
    if (selection == XCB_ATOM_NONE)
        return false;
    return XcbQueries::selectionOwned(connection, selection);
}

void X11WindowHints::stackBelow(QWindow &window, QWindow &above)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return;
    // Up from the window to the root's child that holds it: the only kind of sibling the server
    // stacks an unmanaged top-level window against.
    auto current = xcb_window_t(above.winId());
    // With a frame around the window, the first pass climbs to the frame and the second finds the
    // root as its parent and stops there. The bound limits the round trips.
    for (int depth = 0; depth < 16; ++depth) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr);
        if (!tree)
            return;
        const bool topLevel = tree->parent == tree->root;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (topLevel)
            break;
        current = parent;
    }
    // The server reads the values in ascending order of their mask bits, so the sibling must come
    // before the stack mode.
    const std::uint32_t values[] = {current, XCB_STACK_MODE_BELOW};
    xcb_configure_window(
        connection, xcb_window_t(window.winId()), XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    xcb_flush(connection);
}
