#pragma once

// Two round trips to the X server that several of the program's X11 pieces make, each on the
// connection it is given (Qt's own or one of their own). Blocking; call on the thread that uses
// the connection.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace XcbQueries {

/** The atom named @p name, made when the server has none yet; XCB_ATOM_NONE when it fails. */
inline xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

/** Whether some client owns the selection @p selection (for _NET_WM_CM_S<n>: a compositor runs). */
inline bool selectionOwned(xcb_connection_t *connection, xcb_atom_t selection)
{
    xcb_get_selection_owner_reply_t *reply
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

} // namespace XcbQueries
