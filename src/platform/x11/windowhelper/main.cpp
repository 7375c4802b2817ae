// quenlith-windows: lists and activates the top-level windows of one process, for the tab chooser.
//
//   quenlith-windows list PID                 one line per window: N TAB 1 TAB title LF
//   quenlith-windows activate PID WINDOW TAB  asks the window manager to activate window WINDOW
//
// Windows are the window manager's managed windows (_NET_CLIENT_LIST, in mapping order) whose
// _NET_WM_PID is PID, panels and desktop backgrounds left out; each counts as one tab, numbered
// from 1. Arguments are plain numbers; nothing here is interpreted as code. Exit status: 0 done,
// 1 no X server or no such window or tab, 2 bad arguments.

#include "platform/x11/EwmhDisplay.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::optional<long long> positiveNumber(std::string_view text)
{
    long long value = 0;
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value <= 0)
        return std::nullopt;
    return value;
}

std::vector<EwmhDisplay::Client> windowsOf(EwmhDisplay &display, long long pid, bool withTitles)
{
    std::vector<EwmhDisplay::Client> own;
    for (EwmhDisplay::Client &client : display.clients(withTitles)) {
        if (client.pid == pid && !client.isDockOrDesktop)
            own.push_back(std::move(client));
    }
    return own;
}

int usage()
{
    std::fputs("usage: quenlith-windows list PID | activate PID WINDOW TAB\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const bool list = args.size() == 2 && args[0] == "list";
    const bool activate = args.size() == 4 && args[0] == "activate";
    if (!list && !activate)
        return usage();
    const std::optional<long long> pid = positiveNumber(args[1]);
    if (!pid || *pid > 0x7FFFFFFF)
        return usage();
    std::optional<long long> window, tab;
    if (activate) {
        window = positiveNumber(args[2]);
        tab = positiveNumber(args[3]);
        if (!window || !tab)
            return usage();
    }

    std::unique_ptr<EwmhDisplay> display = EwmhDisplay::open();
    if (!display)
        return 1;

    if (list) {
        const std::vector<EwmhDisplay::Client> windows = windowsOf(*display, *pid, true);
        std::string out;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            std::string title = windows[i].title;
            // The answer is line-based: a line break inside a title must not start a new entry.
            for (char &c : title) {
                if (c == '\n' || c == '\r')
                    c = ' ';
            }
            out += std::to_string(i + 1) + "\t1\t" + title + "\n";
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    // Every window holds exactly one tab.
    const std::vector<EwmhDisplay::Client> windows = windowsOf(*display, *pid, false);
    if (*tab != 1 || *window > (long long)windows.size())
        return 1;
    display->requestActivation(windows[std::size_t(*window - 1)].window);
    return 0;
}
