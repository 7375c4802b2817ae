/*
 * Watches the X root window and reports changes of the current desktop and the active window as Qt
 * signals. The constructor opens its own xcb connection, asks for property changes on the root and
 * hooks the socket into the event loop, which then calls readEvents(). If a step before that
 * fails, the state keeps a null connection, which isAvailable() and isCompositing() both check.
 */
#include "platform/X11DesktopEvents.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {
xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    // The 0 asks the server to create a missing atom, so watching works even if the window manager
    // first sets the property later. A failed request leaves XCB_ATOM_NONE, and free() accepts the
    // null reply.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.constData()), nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply)
        atom = reply->atom;
    std::free(reply);
    return atom;
}
} // namespace

struct X11DesktopEvents::State {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t currentDesktop = XCB_ATOM_NONE;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t compositorSelection = XCB_ATOM_NONE;
    std::unique_ptr<QSocketNotifier> notifier;

    ~State()
    {
        // The notifier has to go first, since it watches the socket that xcb_disconnect() closes.
        notifier.reset();
        if (connection)
            xcb_disconnect(connection);
    }
};

X11DesktopEvents::X11DesktopEvents(QObject *parent)
    : DesktopEvents(parent)
    , m_state(std::make_unique<State>())
{
    // Only on the xcb platform: an offscreen or Wayland program has no X windows to keep on top.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    int screenNumber = 0;
    // A connection separate from Qt's keeps the event mask and the event queue apart from those Qt
    // uses. xcb_connect() returns an object even on failure, so the error is tested separately and
    // the object still has to be released.
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen named by the display: ":0.1" gives screenNumber 1 and so one step. If
    // the screens run out, rem is 0 and setup stops below.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return;
    }
    // Stored once the checks have passed; from here on State owns the connection and closes it.
    m_state->connection = connection;
    m_state->root = screens.data->root;
    m_state->currentDesktop = internAtom(connection, "_NET_CURRENT_DESKTOP");
    m_state->activeWindow = internAtom(connection, "_NET_ACTIVE_WINDOW");
    // The compositor's selection is per screen: screen 0 gives "_NET_WM_CM_S0".
    m_state->compositorSelection = internAtom(connection, "_NET_WM_CM_S" + QByteArray::number(screenNumber));

    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, m_state->root, XCB_CW_EVENT_MASK, &mask);
    // xcb buffers requests, so without the flush the event mask could stay unsent and no
    // notifications would arrive.
    xcb_flush(connection);

    m_state->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    connect(m_state->notifier.get(), &QSocketNotifier::activated, this, &X11DesktopEvents::readEvents);
}

X11DesktopEvents::~X11DesktopEvents() = default;

bool X11DesktopEvents::isAvailable() const
{
    return m_state->connection != nullptr;
}

bool X11DesktopEvents::isCompositing() const
{
    if (!m_state->connection || m_state->compositorSelection == XCB_ATOM_NONE)
        return false;
    // A running compositor owns this selection. The server is asked at each call, which waits for
    // its reply, so a compositor started or stopped later is noticed.
    xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
        m_state->connection, xcb_get_selection_owner(m_state->connection, m_state->compositorSelection), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

void X11DesktopEvents::readEvents()
{
    bool desktopChanged = false;
    bool activeChanged = false;
    // The notifier signals a readable socket, not one event, so the queue is emptied here. Each
    // event is allocated by xcb and has to be freed.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_state->connection)) {
        // The top bit marks events sent by another client; masking it off leaves the event type.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            if (notify->window == m_state->root && notify->atom == m_state->currentDesktop)
                desktopChanged = true;
            else if (notify->window == m_state->root && notify->atom == m_state->activeWindow)
                activeChanged = true;
        }
        std::free(event);
    }
    // xcb_poll_for_event() returns null both for an empty queue and for a broken connection, so
    // the two are told apart here.
    if (xcb_connection_has_error(m_state->connection)) {
        // The server went away: stop listening rather than spin on a dead socket.
        m_state->notifier->setEnabled(false);
    }
    // One signal per burst: a workspace switch rewrites both properties at once.
    if (desktopChanged)
        Q_EMIT currentDesktopChanged();
    // When both changed, listeners hear of the desktop first. Several rewrites of the same
    // property in one burst still give one signal.
    if (activeChanged)
        Q_EMIT activeWindowChanged();
}
