#include "platform/x11/X11DesktopEvents.h"

#include "platform/x11/XcbQueries.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using XcbQueries::internAtom;
using XcbQueries::selectionOwned;

struct X11DesktopEvents::State {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t currentDesktop = XCB_ATOM_NONE;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t compositorSelection = XCB_ATOM_NONE;
    xcb_atom_t traySelection = XCB_ATOM_NONE;
    xcb_atom_t trayColors = XCB_ATOM_NONE;
    // The tray's owner window whose properties are followed; none without a tray.
    xcb_window_t trayOwner = XCB_WINDOW_NONE;
    // The XFixes selection-notify event's code; 0 without the extension.
    std::uint8_t selectionNotify = 0;
    bool compositing = false;
    std::unique_ptr<QSocketNotifier> notifier;

    ~State()
    {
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
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return;
    }
    m_state->connection = connection;
    m_state->root = screens.data->root;
    m_state->currentDesktop = internAtom(connection, "_NET_CURRENT_DESKTOP");
    m_state->activeWindow = internAtom(connection, "_NET_ACTIVE_WINDOW");
    m_state->compositorSelection
        = internAtom(connection, ("_NET_WM_CM_S" + QByteArray::number(screenNumber)).constData());
    m_state->traySelection
        = internAtom(connection, ("_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber)).constData());
    m_state->trayColors = internAtom(connection, "_NET_SYSTEM_TRAY_COLORS");

    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, m_state->root, XCB_CW_EVENT_MASK, &mask);

    // A compositor that quits leaves translucent windows drawn black; its selection's owner is
    // the one sign of its going (or of a new one's coming) that every compositor gives.
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (xfixes && xfixes->present && m_state->compositorSelection != XCB_ATOM_NONE) {
        // The extension answers nothing before the client has said which version it speaks.
        std::free(xcb_xfixes_query_version_reply(connection,
            xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
        for (const xcb_atom_t selection : {m_state->compositorSelection, m_state->traySelection}) {
            if (selection == XCB_ATOM_NONE)
                continue;
            xcb_xfixes_select_selection_input(connection, m_state->root, selection,
                XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                    | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                    | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        }
        m_state->selectionNotify = std::uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    }
    xcb_flush(connection);
    m_state->compositing = selectionOwned(m_state->connection, m_state->compositorSelection);
    followTrayOwner();

    m_state->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    connect(m_state->notifier.get(), &QSocketNotifier::activated, this, &X11DesktopEvents::readEvents);
    // The owner's answer above may have brought events along into xcb's queue, where the socket
    // notifier does not see them.
    QMetaObject::invokeMethod(this, &X11DesktopEvents::readEvents, Qt::QueuedConnection);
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
    // Followed from the selection's events. Asking the server here would read events into xcb's
    // queue behind the socket notifier's back, where they would wait for the next unrelated one.
    if (m_state->selectionNotify != 0)
        return m_state->compositing;
    return selectionOwned(m_state->connection, m_state->compositorSelection);
}

void X11DesktopEvents::followTrayOwner()
{
    if (m_state->traySelection == XCB_ATOM_NONE)
        return;
    xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
        m_state->connection, xcb_get_selection_owner(m_state->connection, m_state->traySelection), nullptr);
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    if (owner == m_state->trayOwner)
        return;
    // Only this connection's own interest in the window: the tray's and other clients' stay.
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    const std::uint32_t properties = XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (m_state->trayOwner != XCB_WINDOW_NONE)
        xcb_change_window_attributes(m_state->connection, m_state->trayOwner, XCB_CW_EVENT_MASK, &none);
    if (owner != XCB_WINDOW_NONE)
        xcb_change_window_attributes(m_state->connection, owner, XCB_CW_EVENT_MASK, &properties);
    xcb_flush(m_state->connection);
    m_state->trayOwner = owner;
}

void X11DesktopEvents::readEvents()
{
    bool desktopChanged = false;
    bool activeChanged = false;
    bool trayChanged = false;
    const bool wasCompositing = m_state->compositing;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_state->connection)) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (m_state->selectionNotify != 0 && type == m_state->selectionNotify) {
            // The event names the new owner; a destroyed owner window or a closed owner client
            // leaves none.
            const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
            if (notify->selection == m_state->compositorSelection) {
                m_state->compositing = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER
                    && notify->owner != XCB_WINDOW_NONE;
            } else if (notify->selection == m_state->traySelection) {
                trayChanged = true;
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            if (notify->window == m_state->root && notify->atom == m_state->currentDesktop)
                desktopChanged = true;
            else if (notify->window == m_state->root && notify->atom == m_state->activeWindow)
                activeChanged = true;
            else if (notify->window == m_state->trayOwner && notify->atom == m_state->trayColors)
                trayChanged = true;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_state->connection)) {
        // The server went away: stop listening rather than spin on a dead socket.
        m_state->notifier->setEnabled(false);
    }
    // One signal per burst: a workspace switch rewrites both properties at once.
    if (desktopChanged)
        Q_EMIT currentDesktopChanged();
    if (activeChanged)
        Q_EMIT activeWindowChanged();
    // A compositor replacing another one changes the owner without changing the answer.
    if (m_state->compositing != wasCompositing)
        Q_EMIT compositingChanged();
    if (trayChanged) {
        // Asking for the new owner reads any events that came meanwhile into xcb's queue: read on.
        followTrayOwner();
        QMetaObject::invokeMethod(this, &X11DesktopEvents::readEvents, Qt::QueuedConnection);
        Q_EMIT systemTrayChanged();
    }
}
