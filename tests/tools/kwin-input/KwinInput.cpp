// Gives KWin a user's pointer and keys through its fake input protocol (org_kde_kwin_fake_input)
// on the Wayland display: they reach Plasma's panel and native Wayland windows, which XTest on
// XWayland does not.
//
//   kwin-input
//
// Reads one command a line from standard input and answers "ok" (or "error: ...") on standard
// output once the compositor has taken it:
//   click X Y [BUTTON]   moves the pointer to X, Y (screen coordinates) and clicks (1 left, 3 right)
//   key KEYSYM...        presses and releases each key, e.g. key 0xff54 0xff0d (Down, Return)
// It answers "ok" once when it is ready.

#include "fake-input-client-protocol.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace {

struct Globals {
    org_kde_kwin_fake_input *input = nullptr;
};

void announced(void *data, wl_registry *registry, std::uint32_t name, const char *interface, std::uint32_t version)
{
    auto *globals = static_cast<Globals *>(data);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        globals->input = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}

void withdrawn(void *, wl_registry *, std::uint32_t)
{ }

const wl_registry_listener registryListener {announced, withdrawn};

// The keys a test presses, from their X keysyms to the kernel's key codes.
const std::map<unsigned long, std::uint32_t> keys {
    {0xff0d, KEY_ENTER}, {0xff1b, KEY_ESC}, {0xff52, KEY_UP}, {0xff54, KEY_DOWN}, {0xff09, KEY_TAB}, {0x20, KEY_SPACE}};

void pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

int main()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::cout << "error: no Wayland display" << std::endl;
        return 1;
    }
    Globals globals;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.input) {
        std::cout << "error: the compositor offers no fake input (version 4)" << std::endl;
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(globals.input, "kwin-input", "the desktop test's pointer and keys");
    wl_display_roundtrip(display);
    std::cout << "ok" << std::endl;

    const std::map<int, std::uint32_t> buttons {{1, BTN_LEFT}, {2, BTN_MIDDLE}, {3, BTN_RIGHT}};
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        bool understood = false;
        if (command == "click") {
            int x = 0, y = 0, button = 1;
            if (words >> x >> y) {
                if (!(words >> button))
                    button = 1;
                if (const auto found = buttons.find(button); found != buttons.end()) {
                    org_kde_kwin_fake_input_pointer_motion_absolute(
                        globals.input, wl_fixed_from_int(x), wl_fixed_from_int(y));
                    wl_display_roundtrip(display);
                    pause(150);
                    org_kde_kwin_fake_input_button(globals.input, found->second, WL_POINTER_BUTTON_STATE_PRESSED);
                    wl_display_roundtrip(display);
                    pause(50);
                    org_kde_kwin_fake_input_button(globals.input, found->second, WL_POINTER_BUTTON_STATE_RELEASED);
                    wl_display_roundtrip(display);
                    pause(100);
                    understood = true;
                }
            }
        } else if (command == "key") {
            std::string keysym;
            understood = true;
            while (understood && words >> keysym) {
                const auto found = keys.find(std::stoul(keysym, nullptr, 0));
                if (found == keys.end()) {
                    understood = false;
                    break;
                }
                for (const auto state : {WL_KEYBOARD_KEY_STATE_PRESSED, WL_KEYBOARD_KEY_STATE_RELEASED}) {
                    org_kde_kwin_fake_input_keyboard_key(globals.input, found->second, state);
                    wl_display_roundtrip(display);
                    pause(50);
                }
            }
        }
        if (wl_display_get_error(display) != 0) {
            std::cout << "error: the compositor closed the connection" << std::endl;
            return 1;
        }
        std::cout << (understood ? "ok" : "error: unknown command " + line) << std::endl;
    }
    wl_display_disconnect(display);
    return 0;
}
