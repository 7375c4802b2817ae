/*
 * Answers `--version`, or sets up the application and its configuration and runs the event loop
 * until something asks it to quit.
 */
#include "BuildInfo.h"
#include "platform/Config.h"
#include "platform/UnixSignalWatcher.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // Handled before any Qt object exists, so the version prints even without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Quenlith %s\n", quenlith::buildinfo::version);
            return 0;
        }
    }

    // Overlay panels are placed and raised per screen, which needs X11 (or XWayland).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // The platform plugin is chosen while this object is constructed, so the variable above must
    // be set by now.
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quenlith"));
    QApplication::setApplicationName(QStringLiteral("Quenlith"));
    QApplication::setApplicationVersion(QString::fromLatin1(quenlith::buildinfo::version));
    QApplication::setDesktopFileName(QStringLiteral("app.quenlith.Quenlith"));
    // Hiding or closing the last window must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    const Config &config = Config::shared();
    QString caError;
    if (!config.installExtraCertificateAuthorities(&caError)) {
        std::fprintf(stderr, "quenlith: configuration: %s\n", qPrintable(caError));
        return 2;
    }

    // Termination signals become an ordinary quit: `exec()` returns and the locals of `main` are
    // destroyed in order.
    UnixSignalWatcher signals({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&signals, &UnixSignalWatcher::received, &app, [] { QApplication::quit(); });

    return QApplication::exec();
}
