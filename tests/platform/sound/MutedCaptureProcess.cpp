// A test program that runs a muted capture until it is killed or told to stop:
//   quenlith-muted-capture GUARD [PID]
// captures every stream (or PID's process tree) with the source muted and the capture guard
// GUARD, prints "capturing" once chunks arrive, and stops cleanly at a line "stop" on its input.

#include "engine/AppAudioCapturer.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    std::optional<AppInfo> target;
    if (argc > 2)
        target = AppInfo {std::atoi(argv[2]), QString(), QStringLiteral("Target")};
    std::atomic<bool> announced = false;
    AppAudioCapturer capturer(target, true, {}, QString::fromLocal8Bit(argv[1]));
    capturer.start(
        [&](const QByteArray &) {
            if (!announced.exchange(true)) {
                std::fputs("capturing\n", stdout);
                std::fflush(stdout);
            }
        },
        [](float) {},
        [](const QString &failure) {
            std::fprintf(stdout, "failed %s\n", qPrintable(failure));
            std::fflush(stdout);
        });
    std::string line;
    while (std::getline(std::cin, line) && line != "stop") { }
    capturer.stop();
    return 0;
}
