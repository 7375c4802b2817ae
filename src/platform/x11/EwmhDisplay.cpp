/*
 * Talks to an X server through XCB: it lists the window manager's client windows, reads their
 * icons and asks for a window to be activated. open() connects and resolves the EWMH atoms, then
 * hands both to the object in a State that the other calls share and that releases them at the
 * end. Property reads are split into ask(), which sends, and takeReply(), which waits, so that
 * clients() can send many before waiting. A reply's type and format are checked with has() before
 * its value is read.
 */
#include "platform/x11/EwmhDisplay.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <cstring>

// Owns the connection and the atom table. Because the destructor copes with a half-finished setup,
// open() can return early at any step without cleaning up by hand.
struct EwmhDisplay::State {
    xcb_connection_t *connection = nullptr;
    xcb_ewmh_connection_t ewmh {};
    int screen = 0;
    bool atomsReady = false;

    ~State()
    {
        // The flag is set only after the atom replies have arrived, so a table that was never
        // completed is not wiped.
        if (atomsReady)
            xcb_ewmh_connection_wipe(&ewmh);
        if (connection)
            xcb_disconnect(connection);
    }
};

namespace {

// Owns one reply of libxcb, which hands out malloc'd memory.
struct PropertyReply {
    xcb_get_property_reply_t *reply = nullptr;
    explicit PropertyReply(xcb_get_property_reply_t *r)
        : reply(r)
    { }
    // A null reply is fine here, since free() ignores null.
    ~PropertyReply() { std::free(reply); }
    PropertyReply(const PropertyReply &) = delete;
    PropertyReply &operator=(const PropertyReply &) = delete;

    // Must be true before the value is read. A property that is absent comes back as a reply with
    // no type and no length, and one of another type comes back without its value, so a non-null
    // reply alone proves nothing.
    [[nodiscard]] bool has(xcb_atom_t type, std::uint8_t format) const
    {
        return reply && reply->type == type && reply->format == format && xcb_get_property_value_length(reply) > 0;
    }
    // Needs a non-null reply. The length is passed explicitly, so zero bytes inside the value are
    // kept; clients() relies on this to split the window class.
    [[nodiscard]] std::string bytes() const
    {
        const auto *data = static_cast<const char *>(xcb_get_property_value(reply));
        return std::string(data, std::size_t(xcb_get_property_value_length(reply)));
    }
};

// Blocks until the answer to this cookie is there. The result is built in the return statement, so
// it needs no copy although copying is deleted.
PropertyReply takeReply(xcb_connection_t *connection, xcb_get_property_cookie_t cookie)
{
    xcb_generic_error_t *error = nullptr;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, &error);
    std::free(error); // a window that went away meanwhile simply has no properties
    return PropertyReply(reply);
}

// Only sends the request. maxWords counts units of four bytes, so 1024 allows up to 4096 bytes; a
// longer value is cut there.
xcb_get_property_cookie_t ask(
    xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint32_t maxWords)
{
    return xcb_get_property(connection, 0, window, property, type, 0, maxWords);
}

// Each Latin-1 byte is its own code point, so bytes from 0x80 up become two UTF-8 bytes. For
// example 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9. Doubling the reserve covers the worst
// case.
std::string latin1ToUtf8(const std::string &latin1)
{
    std::string out;
    out.reserve(latin1.size() * 2);
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace

std::unique_ptr<EwmhDisplay> EwmhDisplay::open(const char *displayName)
{
    auto state = std::make_unique<State>();
    state->connection = xcb_connect(displayName, &state->screen);
    // xcb_connect reports failure through a connection object in an error state, so the null test
    // alone would not notice it. That object still has to be disconnected, which State does.
    if (!state->connection || xcb_connection_has_error(state->connection))
        return nullptr;
    xcb_intern_atom_cookie_t *cookies = xcb_ewmh_init_atoms(state->connection, &state->ewmh);
    if (!cookies || !xcb_ewmh_init_atoms_replies(&state->ewmh, cookies, nullptr))
        return nullptr;
    state->atomsReady = true;
    // clients() indexes the screen table with this number unchecked, so it is verified once here.
    if (state->screen < 0 || state->screen >= state->ewmh.nb_screens)
        return nullptr;
    return std::unique_ptr<EwmhDisplay>(new EwmhDisplay(std::move(state)));
}

EwmhDisplay::EwmhDisplay(std::unique_ptr<State> state)
    : m_state(std::move(state))
{ }

EwmhDisplay::~EwmhDisplay() = default;

// Returns one entry for each listed window, in list order, even if the window has gone since; its
// fields then keep their defaults. Without a readable client list the result is empty.
std::vector<EwmhDisplay::Client> EwmhDisplay::clients(bool withTitles)
{
    xcb_connection_t *c = m_state->connection;
    xcb_ewmh_connection_t &ewmh = m_state->ewmh;
    const xcb_window_t root = ewmh.screens[m_state->screen]->root;

    std::vector<xcb_window_t> windows;
    {
        // Dividing by 4 keeps the requested size in bytes within 32 bits while asking for
        // practically the whole list.
        PropertyReply list = takeReply(c, ask(c, root, ewmh._NET_CLIENT_LIST, XCB_ATOM_WINDOW, UINT32_MAX / 4));
        if (list.has(XCB_ATOM_WINDOW, 32)) {
            const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(list.reply));
            windows.assign(ids, ids + xcb_get_property_value_length(list.reply) / 4);
        }
    }

    // Every question goes out before the first answer is read: one round trip for all windows.
    struct Pending {
        xcb_get_property_cookie_t pid, wmClass, type, netName, wmName;
    };
    std::vector<Pending> pending;
    pending.reserve(windows.size());
    for (xcb_window_t w : windows) {
        // Zeroed because the two title cookies stay unset without withTitles. The reading loop
        // tests the same flag, so an unset cookie is never waited for.
        Pending p {};
        p.pid = ask(c, w, ewmh._NET_WM_PID, XCB_ATOM_CARDINAL, 1);
        p.wmClass = ask(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
        p.type = ask(c, w, ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32);
        if (withTitles) {
            p.netName = ask(c, w, ewmh._NET_WM_NAME, ewmh.UTF8_STRING, 1024);
            p.wmName = ask(c, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 1024);
        }
        pending.push_back(p);
    }

    std::vector<Client> result;
    result.reserve(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        Client client;
        client.window = windows[i];
        {
            PropertyReply pid = takeReply(c, pending[i].pid);
            if (pid.has(XCB_ATOM_CARDINAL, 32))
                client.pid = std::int32_t(*static_cast<const std::uint32_t *>(xcb_get_property_value(pid.reply)));
        }
        {
            PropertyReply wmClass = takeReply(c, pending[i].wmClass);
            if (wmClass.has(XCB_ATOM_STRING, 8)) {
                const std::string bytes = wmClass.bytes();
                // The value holds two zero-terminated strings. "xterm\0XTerm\0" has its first zero
                // at 5, giving instance "xterm" and class "XTerm". With no zero at all, everything
                // becomes the instance name and the class is left alone.
                const std::size_t nul = bytes.find('\0');
                client.instanceName = bytes.substr(0, nul);
                if (nul != std::string::npos) {
                    const std::string rest = bytes.substr(nul + 1);
                    client.className = rest.substr(0, rest.find('\0'));
                }
            }
        }
        {
            PropertyReply type = takeReply(c, pending[i].type);
            if (type.has(XCB_ATOM_ATOM, 32)) {
                const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(type.reply));
                const int count = xcb_get_property_value_length(type.reply) / 4;
                // A window may list several types, so all are looked at and one match is enough.
                for (int a = 0; a < count; ++a) {
                    if (atoms[a] == ewmh._NET_WM_WINDOW_TYPE_DOCK || atoms[a] == ewmh._NET_WM_WINDOW_TYPE_DESKTOP)
                        client.isDockOrDesktop = true;
                }
            }
        }
        if (withTitles) {
            // Both names are collected even though one is used, because both were requested. The
            // UTF-8 name wins; it is still sanitized, since a client can store any bytes and the
            // size limit may cut a character in half.
            PropertyReply netName = takeReply(c, pending[i].netName);
            PropertyReply wmName = takeReply(c, pending[i].wmName);
            if (netName.has(ewmh.UTF8_STRING, 8))
                client.title = sanitizedUtf8(netName.bytes());
            else if (wmName.has(XCB_ATOM_STRING, 8))
                client.title = latin1ToUtf8(wmName.bytes());
            else if (wmName.reply && wmName.reply->format == 8 && xcb_get_property_value_length(wmName.reply) > 0)
                client.title = sanitizedUtf8(wmName.bytes()); // UTF8_STRING or compound text: best effort
        }
        result.push_back(std::move(client));
    }
    return result;
}

std::vector<EwmhDisplay::Icon> EwmhDisplay::windowIcons(std::int32_t pid)
{
    xcb_connection_t *c = m_state->connection;
    std::vector<Icon> icons;
    // Titles are not needed here, so their requests are spared. Icons of all the process's
    // matching windows are gathered into one list.
    for (const Client &client : clients(false)) {
        if (client.pid != pid || client.isDockOrDesktop)
            continue;
        // Icons are small; 4 MiB of words is far more than any real one needs.
        PropertyReply reply
            = takeReply(c, ask(c, client.window, m_state->ewmh._NET_WM_ICON, XCB_ATOM_CARDINAL, 1024 * 1024));
        if (!reply.has(XCB_ATOM_CARDINAL, 32))
            continue;
        const auto *words = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.reply));
        std::vector<Icon> found
            = parseIcons(words, std::size_t(xcb_get_property_value_length(reply.reply)) / sizeof(std::uint32_t));
        for (Icon &icon : found)
            icons.push_back(std::move(icon));
    }
    return icons;
}

// The data is a run of icons, each a width, a height and then width * height pixels. With the
// seven words 2, 1, p, q, 1, 1, r the first icon takes words 0 to 3, the second 4 to 6, and the
// loop ends at 7. The pixels are copied, so the icons outlive the reply.
std::vector<EwmhDisplay::Icon> EwmhDisplay::parseIcons(const std::uint32_t *data, std::size_t words)
{
    std::vector<Icon> icons;
    std::size_t at = 0;
    // at never passes words, so this unsigned subtraction cannot wrap.
    while (words - at >= 2) {
        const std::uint64_t width = data[at];
        const std::uint64_t height = data[at + 1];
        // Multiplied in 64 bits: 65536 * 65536 would be 0 in 32 bits and slip past the size check.
        const std::uint64_t pixels = width * height;
        // A bad size hides where the next icon would start, so reading stops and the icons found
        // so far are kept.
        if (width == 0 || height == 0 || pixels > words - at - 2)
            break;
        Icon icon;
        icon.width = std::uint32_t(width);
        icon.height = std::uint32_t(height);
        icon.argb.assign(data + at + 2, data + at + 2 + pixels);
        icons.push_back(std::move(icon));
        at += 2 + std::size_t(pixels);
    }
    return icons;
}

// Only asks; the window manager decides, and no outcome is reported back.
void EwmhDisplay::requestActivation(std::uint32_t window)
{
    xcb_ewmh_request_change_active_window(
        &m_state->ewmh, m_state->screen, window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, XCB_NONE);
    // A round trip: once it is answered the server has handed the request to the window manager.
    std::free(xcb_get_input_focus_reply(m_state->connection, xcb_get_input_focus(m_state->connection), nullptr));
}

// Copies valid UTF-8 unchanged and puts U+FFFD in place of each byte that does not begin a valid
// sequence.
std::string EwmhDisplay::sanitizedUtf8(const std::string &bytes)
{
    static const char replacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        std::size_t length = 0;
        std::uint32_t min = 0;
        if (c < 0x80) {
            out.push_back(char(c));
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            min = 0x10000;
        }
        // A stray continuation byte leaves length at 0 and fails here, as does a sequence running
        // past the end, so the loop below stays within the input.
        bool valid = length > 0 && i + length <= n;
        // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and
        // 4. For 0xC3 0xA9 that is 3, then (3 << 6) | 0x29 = 0xE9.
        std::uint32_t code = length > 0 ? std::uint32_t(c & (0x7F >> length)) : 0;
        for (std::size_t k = 1; valid && k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (s[i + k] & 0x3F);
        }
        // min rejects overlong forms: 0xC0 0x80 decodes to 0, below 0x80. Surrogates and values
        // above the Unicode range are refused too.
        if (valid && (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        if (valid) {
            out.append(bytes, i, length);
            i += length;
        } else {
            out.append(replacement);
            // Advances by one byte only, so a good character after a broken lead survives: 0xC3
            // 0x41 becomes U+FFFD followed by "A".
            ++i;
        }
    }
    return out;
}
