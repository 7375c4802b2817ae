#include "platform/x11/GlobalClickMonitor.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

template<typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template<typename Reply> ReplyPtr<Reply> owned(Reply *reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

// Deeper than any real window tree; only guards against a tree that changes while it is walked.
constexpr int maxWindowTreeDepth = 64;

constexpr std::uint32_t leftButton = 1;
constexpr std::uint32_t rightButton = 3;

} // namespace

struct GlobalClickMonitor::X {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_NONE;
    std::uint8_t xinputOpcode = 0;
    xcb_atom_t wmState = XCB_NONE;
    QSocketNotifier *notifier = nullptr;

    ~X()
    {
        delete notifier;
        if (connection)
            xcb_disconnect(connection);
    }

    void selectRawPresses(bool on)
    {
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask {};
        mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
        mask.head.mask_len = 1;
        mask.bits = on ? XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS : 0;
        xcb_input_xi_select_events(connection, root, 1, &mask.head);
        xcb_flush(connection);
    }

    [[nodiscard]] bool hasWmState(xcb_window_t window) const
    {
        const auto reply = owned(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
        return reply && reply->type != XCB_NONE;
    }

    // The root's child that holds @p window when only window-manager frames stand between them;
    // none when the window sits inside another client's window (a tray icon in a panel).
    [[nodiscard]] xcb_window_t frameOf(xcb_window_t window) const
    {
        xcb_window_t current = window;
        for (int depth = 0; depth < maxWindowTreeDepth; ++depth) {
            const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr));
            if (!tree || tree->parent == XCB_NONE)
                return XCB_NONE;
            if (tree->parent == root)
                return current;
            if (hasWmState(tree->parent))
                return XCB_NONE;
            current = tree->parent;
        }
        return XCB_NONE;
    }

    // The windows under the pointer from the root's child down to the deepest one.
    [[nodiscard]] std::vector<xcb_window_t> pointerPath() const
    {
        std::vector<xcb_window_t> path;
        xcb_window_t current = root;
        for (int depth = 0; depth < maxWindowTreeDepth; ++depth) {
            const auto pointer
                = owned(xcb_query_pointer_reply(connection, xcb_query_pointer(connection, current), nullptr));
            if (!pointer || !pointer->same_screen || pointer->child == XCB_NONE)
                break;
            path.push_back(pointer->child);
            current = pointer->child;
        }
        return path;
    }

    [[nodiscard]] xcb_window_t inputFocus() const
    {
        const auto focus = owned(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        return focus ? focus->focus : xcb_window_t(XCB_NONE);
    }
};

GlobalClickMonitor::GlobalClickMonitor(WindowList ownWindows, QObject *parent)
    : OutsideClickMonitor(parent)
    , m_ownWindows(std::move(ownWindows))
    , m_watchesActivation(qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
{
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application)
        return;
    connect(
        application, &QGuiApplication::applicationStateChanged, this, &GlobalClickMonitor::onApplicationStateChanged);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;

    auto x = std::make_unique<X>();
    int screenNumber = 0;
    x->connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(x->connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x->connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return;
    x->root = screens.data->root;

    const xcb_query_extension_reply_t *xinput = xcb_get_extension_data(x->connection, &xcb_input_id);
    if (!xinput || !xinput->present)
        return;
    x->xinputOpcode = xinput->major_opcode;
    // Raw events reach every client that selected them even while another client holds a grab
    // (from version 2.1), which is what a press in a menu or a dragged window needs.
    const auto version = owned(
        xcb_input_xi_query_version_reply(x->connection, xcb_input_xi_query_version(x->connection, 2, 2), nullptr));
    if (!version || version->major_version < 2)
        return;

    const char name[] = "WM_STATE";
    const auto atom = owned(xcb_intern_atom_reply(
        x->connection, xcb_intern_atom(x->connection, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    if (!atom)
        return;
    x->wmState = atom->atom;

    x->notifier = new QSocketNotifier(xcb_get_file_descriptor(x->connection), QSocketNotifier::Read);
    x->notifier->setEnabled(false);
    connect(x->notifier, &QSocketNotifier::activated, this, &GlobalClickMonitor::readEvents);
    m_x = std::move(x);
}

GlobalClickMonitor::~GlobalClickMonitor()
{
    stop();
}

bool GlobalClickMonitor::isAvailable() const
{
    return m_x != nullptr;
}

void GlobalClickMonitor::start()
{
    if (m_active)
        return;
    m_active = true;
    if (!m_x)
        return;
    m_x->selectRawPresses(true);
    m_x->notifier->setEnabled(true);
}

void GlobalClickMonitor::stop()
{
    if (!m_active)
        return;
    m_active = false;
    if (!m_x)
        return;
    m_x->notifier->setEnabled(false);
    m_x->selectRawPresses(false);
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_x->connection))
        std::free(event);
}

void GlobalClickMonitor::setWatchesActivation(bool watches)
{
    m_watchesActivation = watches;
}

void GlobalClickMonitor::readEvents()
{
    if (!m_x)
        return;
    const QPointer<GlobalClickMonitor> alive(this);
    // The round trips of one press may queue the next events inside xcb, where the notifier
    // cannot see them: read until xcb has nothing left.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_x->connection)) {
        bool press = false;
        if ((event->response_type & 0x7F) == XCB_GE_GENERIC) {
            const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
            if (generic->extension == m_x->xinputOpcode && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                const auto *raw = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event);
                press = raw->detail == leftButton || raw->detail == rightButton;
            }
        }
        std::free(event);
        if (!press || !m_active || pointerIsOverOwnWindow())
            continue;
        Q_EMIT clickedOutside();
        // A receiver may stop or even delete the monitor.
        if (!alive || !m_x)
            return;
    }
    if (xcb_connection_has_error(m_x->connection)) {
        // The X server went away; nothing more will come. The notifier is in its own signal here,
        // so the connection goes on the next turn of the event loop.
        m_x->notifier->setEnabled(false);
        QMetaObject::invokeMethod(
            this, [this] { m_x.reset(); }, Qt::QueuedConnection);
    }
}

bool GlobalClickMonitor::pointerIsOverOwnWindow()
{
    const QList<WId> own = m_ownWindows ? m_ownWindows() : QList<WId>();
    if (own.isEmpty())
        return false;
    const std::vector<xcb_window_t> path = m_x->pointerPath();
    if (path.empty())
        return false;
    const std::unordered_set<xcb_window_t> ownSet(own.begin(), own.end());
    for (xcb_window_t window : path) {
        if (ownSet.contains(window))
            return true;
    }
    for (xcb_window_t window : ownSet) {
        if (m_x->frameOf(window) == path.front())
            return true;
    }
    return false;
}

bool GlobalClickMonitor::focusIsOnOwnWindow()
{
    if (!m_x || !m_ownWindows)
        return false;
    const xcb_window_t focus = m_x->inputFocus();
    const QList<WId> own = m_ownWindows();
    return focus != XCB_NONE && own.contains(WId(focus));
}

void GlobalClickMonitor::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (!m_active || !m_watchesActivation || state != Qt::ApplicationInactive)
        return;
    // Qt calls the application inactive when a window's focus-out finds no focus-in within its
    // wait, which a busy event loop can miss while the focus moves between two of our windows:
    // the X server says where the focus is now.
    if (focusIsOnOwnWindow())
        return;
    Q_EMIT clickedOutside();
}
