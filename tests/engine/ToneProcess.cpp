// A test program that plays a steady sine on the default sink and can start a child of itself:
//   quenlith-tone-process FREQ [FREQ ...]
// plays the first frequency (0 = stays silent) and runs itself with the remaining ones, so one
// call builds a chain of parent, child and grandchild. Children end with their parent.

#include <pulse/simple.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (argc < 2)
        return 2;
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
    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, 48000, 1};
    int error = 0;
    pa_simple *player
        = pa_simple_new(nullptr, "quenlith-tone", PA_STREAM_PLAYBACK, nullptr, "tone", &spec, nullptr, nullptr, &error);
    if (!player)
        return 1;
    std::vector<float> block(4800);
    unsigned long long position = 0;
    for (;;) {
        for (float &sample : block)
            sample = 0.2f * float(std::sin(2 * std::numbers::pi * frequency * double(position++) / 48000.0));
        if (pa_simple_write(player, block.data(), block.size() * sizeof(float), &error) < 0)
            return 1;
    }
}
