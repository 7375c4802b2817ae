/*
 * Works as an X client with a connection of its own: windows are created under the root, their ids
 * gathered in `m_windows`, and the complete list is written to the root after each addition.
 * Activation requests arrive as events on the same connection, where `waitForActivation` picks
 * them out. The constructor may end without a connection, so `isConnected` has to be true before
 * windows are added or requests awaited.
 */
#include "FakeWindowManager.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

FakeWindowManager::FakeWindowManager()
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        // xcb hands back an object even for a failed connection, and it still has to be released;
        // `m_connection` stays null.
        if (connection)
            xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Screens can only be reached by stepping: display ":0.1" gives screen number 1, so one step
    // leads to the second root.
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    m_root = it.data->root;
    // Client messages sent to the root with this mask reach every client that selected it. Unlike
    // the redirect mask, it can be held by several clients at once.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
}

FakeWindowManager::~FakeWindowManager()
{
    if (!m_connection)
        return;
    // The list goes first, so it never names windows that are already destroyed.
    xcb_delete_property(m_connection, m_root, atom("_NET_CLIENT_LIST"));
    for (quint32 window : m_windows)
        xcb_destroy_window(m_connection, window);
    // Waiting for a reply sends the buffered requests and proves the server has handled them
    // before the connection closes.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    xcb_disconnect(m_connection);
}

quint32 FakeWindowManager::atom(const char *name)
{
    // The 0 asks the server to create the atom if it is new. Each call is a round trip, and a
    // failed one yields 0.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const quint32 value = reply ? reply->atom : 0;
    std::free(reply);
    return value;
}

quint32 FakeWindowManager::create(const Window &spec)
{
    const xcb_window_t window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 100, 100, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    if (spec.pid != 0) {
        const uint32_t pid = uint32_t(spec.pid);
        xcb_change_property(
            m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    if (!spec.instanceName.isEmpty() || !spec.className.isEmpty()) {
        // WM_CLASS is two null-terminated strings in a row: "app" and "App" make 8 bytes. A
        // missing one still contributes its terminator, which keeps the other in its place.
        const QByteArray wmClass = spec.instanceName + '\0' + spec.className + '\0';
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
            uint32_t(wmClass.size()), wmClass.constData());
    }
    // An empty but present name is written as an empty property; only an absent one leaves the
    // property out.
    if (spec.netName)
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
            uint32_t(spec.netName->size()), spec.netName->constData());
    if (spec.wmName)
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
            uint32_t(spec.wmName->size()), spec.wmName->constData());
    if (spec.dock) {
        const uint32_t type = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(
            m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
    }
    m_windows.append(window);
    return window;
}

void FakeWindowManager::publish()
{
    QList<uint32_t> ids(m_windows.begin(), m_windows.end());
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
        uint32_t(ids.size()), ids.constData());
    // Wait until the server has applied everything, so that another client sees it at once.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

quint32 FakeWindowManager::add(const Window &window)
{
    const quint32 id = create(window);
    publish();
    return id;
}

QList<quint32> FakeWindowManager::addAll(const QList<Window> &windows)
{
    QList<quint32> ids;
    for (const Window &window : windows)
        ids.append(create(window));
    publish();
    return ids;
}

std::optional<FakeWindowManager::Activation> FakeWindowManager::waitForActivation(std::chrono::milliseconds timeout)
{
    const quint32 activeWindow = atom("_NET_ACTIVE_WINDOW");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Events may already sit in xcb's own queue, where poll on the descriptor can't see them,
        // so the queue is emptied before waiting.
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            std::optional<Activation> found;
            // The top bit marks an event sent by another client: 0xA1 becomes 0x21, which is 33,
            // the client message code.
            if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                if (message->type == activeWindow)
                    found = Activation {message->window, message->data.data32[0]};
            }
            // The needed values are copied by now. Events that don't match are discarded, while
            // those behind a match stay queued for the next call.
            std::free(event);
            if (found)
                return found;
        }
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Checked after the queue is drained, so a zero timeout still finds a request that has
        // already arrived.
        if (left.count() <= 0 || xcb_connection_has_error(m_connection))
            return std::nullopt;
        // Any event can end this wait early; the loop then waits only for what remains until the
        // fixed deadline.
        pollfd fd {xcb_get_file_descriptor(m_connection), POLLIN, 0};
        ::poll(&fd, 1, int(left.count()));
    }
}
