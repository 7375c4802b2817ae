#pragma once

#include <QByteArray>
#include <QList>

#include <chrono>
#include <optional>

struct xcb_connection_t;

/**
 * @brief Plays the window manager's part on a bare X server (Xvfb) for tests: creates windows with
 * the properties a client sets (_NET_WM_PID, WM_CLASS, _NET_WM_NAME or WM_NAME, the window type),
 * publishes them in _NET_CLIENT_LIST on the root window, and watches for _NET_ACTIVE_WINDOW
 * requests. Removes its windows and the list when destroyed. Test thread only.
 */
class FakeWindowManager
{
public:
    struct Window {
        qint32 pid = 0; // 0: no _NET_WM_PID
        QByteArray instanceName;
        QByteArray className;
        std::optional<QByteArray> netName; // _NET_WM_NAME, UTF-8
        std::optional<QByteArray> wmName;  // WM_NAME, Latin-1 (type STRING)
        bool dock = false;
    };
    struct Activation {
        quint32 window = 0;
        quint32 source = 0;
    };

    FakeWindowManager();
    ~FakeWindowManager();
    FakeWindowManager(const FakeWindowManager &) = delete;
    FakeWindowManager &operator=(const FakeWindowManager &) = delete;

    [[nodiscard]] bool isConnected() const { return m_connection != nullptr; }

    /** @brief Creates the window and appends it to _NET_CLIENT_LIST; returns its id. */
    quint32 add(const Window &window);
    /** @brief Adds many windows with one list update (cheaper for long lists). */
    QList<quint32> addAll(const QList<Window> &windows);

    /** @brief The next _NET_ACTIVE_WINDOW request sent to the root window within @p timeout. */
    std::optional<Activation> waitForActivation(std::chrono::milliseconds timeout);

private:
    quint32 create(const Window &window);
    void publish();
    quint32 atom(const char *name);

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    QList<quint32> m_windows;
};
