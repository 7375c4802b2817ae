#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/**
 * @brief One connection to an X server, read the way a window manager publishes its managed
 * windows (EWMH): the client list of the default screen with each window's process id, class and
 * title, and the request that asks the window manager to activate a window.
 *
 * Plain C++ without Qt, so that the small window helper executable can use it too. Not
 * thread-safe: one thread owns an instance; any thread may create its own.
 */
class EwmhDisplay
{
public:
    /** @brief One managed top-level window as the window manager lists it. */
    struct Client {
        std::uint32_t window = 0;
        /** @brief _NET_WM_PID, 0 when the window does not say. */
        std::int32_t pid = 0;
        /** @brief The two halves of WM_CLASS (instance name and class name); empty when unset. */
        std::string instanceName;
        std::string className;
        /** @brief _NET_WM_NAME, else WM_NAME (Latin-1 converted), as UTF-8 with invalid bytes
         * replaced; only filled when titles were asked for. */
        std::string title;
        /** @brief A panel or the desktop background rather than an application window. */
        bool isDockOrDesktop = false;
    };

    /** @brief One image of a window's _NET_WM_ICON: width x height pixels, ARGB, rows top down. */
    struct Icon {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<std::uint32_t> argb;
    };

    /**
     * @brief Connects to @p displayName (nullptr: $DISPLAY).
     * @return nullptr when there is no X server to talk to.
     */
    static std::unique_ptr<EwmhDisplay> open(const char *displayName = nullptr);
    ~EwmhDisplay();

    EwmhDisplay(const EwmhDisplay &) = delete;
    EwmhDisplay &operator=(const EwmhDisplay &) = delete;

    /** @brief The windows of _NET_CLIENT_LIST in its order (the order they were mapped). */
    [[nodiscard]] std::vector<Client> clients(bool withTitles);

    /** @brief Every _NET_WM_ICON image of the managed windows of process @p pid, the windows in
     * client-list order; empty when none of them carries one. */
    [[nodiscard]] std::vector<Icon> windowIcons(std::int32_t pid);

    /** @brief The images of a _NET_WM_ICON value of @p words 32-bit words (width, height, pixels,
     * repeated); a truncated or empty image ends the list. */
    [[nodiscard]] static std::vector<Icon> parseIcons(const std::uint32_t *data, std::size_t words);

    /**
     * @brief Asks the window manager to activate @p window (raise it, switch to its desktop and
     * focus it) as a direct user request, and waits until the server has taken the request.
     */
    void requestActivation(std::uint32_t window);

    /** @brief Makes @p bytes valid UTF-8 by replacing each invalid sequence with U+FFFD. */
    [[nodiscard]] static std::string sanitizedUtf8(const std::string &bytes);

private:
    struct State;
    explicit EwmhDisplay(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};
