// A test program that plays a steady sine on the default sink and can start a child of itself:
//   quenlith-tone-process FREQ [FREQ ...]
// plays the first frequency (0 = stays silent) and runs itself with the remaining ones, so one
// call builds a chain of parent, child and grandchild. Children end with their parent.
// "idle:FREQ" behaves like a paused player: connected to the sound server without a stream, each
// SIGUSR1 opens a stream playing FREQ or closes it again, keeping the connection.

#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

pa_simple *openPlayer()
{
    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, 48000, 1};
    int error = 0;
    return pa_simple_new(
        nullptr, "quenlith-tone", PA_STREAM_PLAYBACK, nullptr, "tone", &spec, nullptr, nullptr, &error);
}

bool play(pa_simple *player, double frequency, unsigned long long &position)
{
    std::vector<float> block(4800);
    for (float &sample : block)
        sample = 0.2f * float(std::sin(2 * std::numbers::pi * frequency * double(position++) / 48000.0));
    int error = 0;
    return pa_simple_write(player, block.data(), block.size() * sizeof(float), &error) >= 0;
}

// Connected without a stream until toggled; the client stays for the process's whole life.
int idle(double frequency)
{
    sigset_t toggle;
    sigemptyset(&toggle);
    sigaddset(&toggle, SIGUSR1);
    sigprocmask(SIG_BLOCK, &toggle, nullptr);
    pa_mainloop *loop = pa_mainloop_new();
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "quenlith-idle-player");
    if (!context || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return 1;
    while (pa_context_get_state(context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) || pa_mainloop_iterate(loop, 1, nullptr) < 0)
            return 1;
    }
    pa_simple *player = nullptr;
    unsigned long long position = 0;
    const timespec now {};
    for (;;) {
        int signal = 0;
        if (!player) {
            sigwait(&toggle, &signal);
            if (!(player = openPlayer()))
                return 1;
            continue;
        }
        if (sigtimedwait(&toggle, nullptr, &now) == SIGUSR1) {
            pa_simple_free(player);
            player = nullptr;
            continue;
        }
        if (!play(player, frequency, position))
            return 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (argc < 2)
        return 2;
    if (std::strncmp(argv[1], "idle:", 5) == 0)
        return idle(std::atof(argv[1] + 5));
    const double frequency = std::atof(argv[1]);
    if (argc > 2 && fork() == 0) {
        std::vector<char *> args {argv[0]};
        for (int i = 2; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execv("/proc/self/exe", args.data());
        _exit(127);
    }
    if (frequency <= 0) {
        for (;;)
            pause();
    }
    pa_simple *player = openPlayer();
    if (!player)
        return 1;
    unsigned long long position = 0;
    for (;;) {
        if (!play(player, frequency, position))
            return 1;
    }
}
