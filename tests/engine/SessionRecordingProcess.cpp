// A test program that records sessions into a settings file, as a second program of the same user
// does beside the first:
//   quenlith-session-recording SETTINGS COUNT
// makes a model on the engine's doubles with SETTINGS as its settings file, prints "ready", waits
// for a line on its input, then records COUNT sessions of 1 s each and prints "done".

#include "ModelFixture.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

using namespace std::chrono_literals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const int count = std::atoi(argv[2]);
    ModelFixture f;
    f.settings = std::make_unique<QSettings>(QString::fromLocal8Bit(argv[1]), QSettings::IniFormat);
    AppState &model = f.make();
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    for (int i = 0; i < count; ++i) {
        f.recordSession(1s);
        // Past the toggle's guard before the next start.
        f.scheduler.advance(1s);
    }
    std::fputs(model.completedSessionCount() >= count ? "done\n" : "missing\n", stdout);
    std::fflush(stdout);
    return 0;
}
