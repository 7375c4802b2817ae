// The program's entry point and its composition: the real services, the account manager and the
// model on them, the session overlay, the application delegate with its windows, one instance per
// user.

#include "BuildInfo.h"
#include "account/ProfileAvatarStore.h"
#include "app/AppDelegate.h"
#include "app/ProgramServices.h"
#include "app/QuickRendererChoice.h"
#include "engine/AppState.h"
#include "engine/DiagnosticLog.h"
#include "engine/EngineLogging.h"
#include "engine/RealtimeConnection.h"
#include "mainwindow/MainWindowModel.h"
#include "shell/ShellLogging.h"
#include "shell/overlay/OverlayController.h"
#include "shell/update/UpdateManager.h"

#include "platform/core/Config.h"
#include "platform/core/QtMainScheduler.h"
#include "platform/core/SystemClock.h"
#include "platform/core/TerminalOutput.h"
#include "platform/desktop/DesktopUrlOpener.h"
#include "platform/desktop/SingleInstance.h"
#include "platform/desktop/UnixSignalWatcher.h"
#include "platform/sound/CaptureGuard.h"
#include "platform/x11/EwmhDisplay.h"
#include "platform/x11/X11DesktopEvents.h"
#include "platform/x11/X11WindowHints.h"

#include <QApplication>
#include <QFileInfo>
#include <QQmlEngine>
#include <QSystemTrayIcon>
#include <QTimer>

#include <csignal>
#include <cstring>

namespace {
// How long the end of the program waits for the realtime service to confirm the close.
constexpr std::chrono::seconds realtimeCloseLimit {1};

const char usage[] = "Usage: quenlith [--panel | --translate | --version | --help]\n"
                     "Translates speech live and speaks the translation.\n"
                     "\n"
                     "  --panel      open or close the control panel (of the running Quenlith, if any)\n"
                     "  --translate  start translating (in the running Quenlith, if any)\n"
                     "  --version    print the version and exit\n"
                     "  --help       print this text and exit\n";

// Overlay panels are placed and raised per screen, which needs X11 (or XWayland); without any
// display the toolkit would abort, so say so in one line instead.
bool hasGraphicalSession()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") && EwmhDisplay::open() != nullptr;
}
// Where tray hosts find the program's theme icons besides their theme: nowhere else once it is
// installed, the build folder's copy while it runs from there.
QString trayIconThemePath()
{
    const QString installed = QCoreApplication::applicationDirPath()
        + QStringLiteral("/../share/icons/hicolor/symbolic/apps/quenlith-symbolic.svg");
    if (QFileInfo::exists(installed))
        return {};
    const QString built = QString::fromUtf8(quenlith::buildinfo::buildIconsDir);
    return QFileInfo::exists(built + QStringLiteral("/hicolor/symbolic/apps/quenlith-symbolic.svg")) ? built
                                                                                                     : QString();
}
} // namespace

int main(int argc, char *argv[])
{
    // First, so that no line of the start-up is lost. What the program prints for the person who
    // started it goes through TerminalOutput instead.
    DiagnosticLog::install();

    SingleInstance::Request request = SingleInstance::Request::show;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            TerminalOutput::print(QStringLiteral("Quenlith %1\n").arg(QLatin1String(quenlith::buildinfo::version)));
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            TerminalOutput::print(QString::fromUtf8(usage));
            return 0;
        }
        if (std::strcmp(argv[i], "--panel") == 0) {
            request = SingleInstance::Request::panel;
            continue;
        }
        if (std::strcmp(argv[i], "--translate") == 0) {
            request = SingleInstance::Request::translate;
            continue;
        }
        TerminalOutput::printError(QStringLiteral("quenlith: unknown argument ") + QString::fromLocal8Bit(argv[i])
            + QLatin1Char('\n') + QString::fromUtf8(usage));
        return 2;
    }

    // The launcher's token, before the toolkit takes it for its own first window: a second start
    // hands it to the running program, whose window answers this launch.
    const QByteArray activationToken = SingleInstance::launchActivationToken();

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (!hasGraphicalSession()) {
        TerminalOutput::printError(
            QStringLiteral("quenlith: no graphical session: cannot reach an X display (DISPLAY)\n"));
        return 1;
    }

    // The program's widgets are the tray's menu and its dialogs, which draw with QPainter alone:
    // as OpenGL-capable windows they would load the whole OpenGL driver for a menu.
    QApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quenlith"));
    QApplication::setApplicationName(QStringLiteral("Quenlith"));
    QApplication::setApplicationVersion(QString::fromLatin1(quenlith::buildinfo::version));
    QApplication::setDesktopFileName(QStringLiteral("app.quenlith.Quenlith"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Caught before the rest of the set-up, which takes a while on a loaded machine: a signal that
    // arrives meanwhile waits in the watcher's pipe and ends the program through the event loop
    // like any later one, instead of killing it half set up.
    UnixSignalWatcher signals({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&signals, &UnixSignalWatcher::received, &app, [] { QApplication::quit(); });

    const Config &config = Config::shared();
    QString caError;
    if (!config.installExtraCertificateAuthorities(&caError)) {
        TerminalOutput::printError(QStringLiteral("quenlith: configuration: ") + caError + QLatin1Char('\n'));
        return 2;
    }

    SingleInstance instance(SingleInstance::defaultSocketPath(), QtMainScheduler::shared());
    switch (instance.listen()) {
    case SingleInstance::ListenResult::listening:
        break;
    case SingleInstance::ListenResult::alreadyRunning: {
        const std::optional<bool> answered
            = SingleInstance::sendToRunning({request, activationToken}, instance.socketPath());
        if (answered == true)
            return 0;
        TerminalOutput::printError(QStringLiteral("quenlith: another Quenlith is running but did not answer\n"));
        return 1;
    }
    case SingleInstance::ListenResult::failed:
        // Still usable, only without the hand-over of a second start.
        qCWarning(lcShell).noquote() << QStringLiteral("single instance unavailable: ") + instance.errorString();
        break;
    }

    // An earlier run that died during a muted capture, together with its guard, would keep
    // applications on its private sink; a short-lived helper restores them off the GUI thread.
    if (!CaptureGuard::sweepDetached())
        qCWarning(lcAudio).noquote() << QStringLiteral("capture: the capture guard could not be started");

    // Before the first Qt Quick window: on a software rasteriser only the software scene graph
    // keeps the island's animations cheap.
    QuickRendererChoice::apply();

    // The engine, the desktop's events and the session overlay outlive the model, which ends a
    // running session (and so hides the overlay) when it goes.
    QQmlEngine engine;
    X11DesktopEvents desktopEvents;
    OverlayController overlay(engine, SystemClock::shared(), QtMainScheduler::shared(), desktopEvents);
    ProgramServices services;
    services.installShared();
    services.model().setOverlay(&overlay);

    // The main window's content lives as long as the window, which is only ever hidden.
    DesktopUrlOpener urlOpener;
    MainWindowModel mainWindow(services.model(), services.language(), services.account(), SystemClock::shared(),
        QtMainScheduler::shared(), urlOpener, ProfileAvatarStore::shared());

    // Made with the menu that calls it; its schedule starts at the end of the launch.
    UpdateManager &updates = UpdateManager::shared();
    mainWindow.setUpdates(&updates);
    AppDelegate::Services delegateServices {services.model(), services.account(), services.settings(), engine,
        [&updates] { updates.checkForUpdatesFromMenu(); }, [&updates] { updates.startUpdater(); },
        QSystemTrayIcon::isSystemTrayAvailable(), MainWindowModel::viewUrl(), &mainWindow};
    delegateServices.trayIconThemePath = trayIconThemePath();
    delegateServices.desktopEvents = &desktopEvents;
    AppDelegate delegate(std::move(delegateServices));

    const auto answer = [&delegate](SingleInstance::Request asked, const QByteArray &activationToken) {
        switch (asked) {
        case SingleInstance::Request::show:
            delegate.applicationShouldHandleReopen(delegate.hasVisibleWindows());
            break;
        case SingleInstance::Request::panel:
            delegate.panelRequested(activationToken);
            break;
        case SingleInstance::Request::translate:
            delegate.startTranslation();
            break;
        }
        // Whatever it asked for is shown: the launcher's busy feedback ends.
        X11WindowHints::endLaunch(activationToken);
    };
    QObject::connect(&instance, &SingleInstance::requested, &delegate, answer);

    // Every way out runs the delegate's termination once the event loop ends: the Quit item,
    // Ctrl+Q, SIGTERM/SIGINT/SIGHUP (caught from the start, see above), the session manager's
    // request to quit. Its earlier request to commit data (a logout that may be cancelled, a
    // checkpoint) only saves: the program and its session go on.
    delegate.followApplication(app);

    delegate.applicationDidFinishLaunching();
    // The main window is shown at every start already; the other requests come on top.
    if (request != SingleInstance::Request::show)
        QTimer::singleShot(0, &delegate, [answer, request] { answer(request, {}); });
    const int status = QApplication::exec();
    // The session the termination ended says goodbye to the service before the process goes,
    // instead of leaving it a connection that just drops.
    if (!RealtimeConnection::closeAllAndWait(realtimeCloseLimit))
        qCWarning(lcRealtime).noquote() << QStringLiteral("realtime: the service did not confirm the close in time");
    return status;
}
