// session-probe: runs the engine's model without windows for one session and prints what changes.
//
//   session-probe [--source ID] [--target NAME] [--seconds N]
//
// Uses the configured backend and realtime host (QUENLITH_BACKEND_URL, QUENLITH_REALTIME_HOST, ...,
// an extra trusted authority from QUENLITH_EXTRA_CA_FILE) and the stored sign-in. Waits for the
// account restore, selects the source id (default "mic") and target language (default the stored
// one), toggles a session on and prints one JSON line per change, with "t" in seconds since the
// start: {"t":..,"status": raw value}, {"t":..,"error": text}, {"t":..,"transcript": text},
// {"t":..,"log": line}. After N seconds (default 20) it toggles the session off, waits for the
// upload and prints {"record": the stored form of the new record, or null}, then exits 0.

#include "account/SupabaseAuthManager.h"
#include "app/ProgramServices.h"
#include "engine/AppState.h"
#include "engine/DiagnosticLog.h"
#include "platform/core/Config.h"
#include "platform/core/PlatformLogging.h"
#include "platform/desktop/UnixSignalWatcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QScopeGuard>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <mutex>

namespace {
class Printer
{
public:
    explicit Printer(const QElapsedTimer &clock)
        : m_clock(clock)
    { }

    /** One line {"t":.., key: value}; any thread. */
    void event(const QString &key, const QJsonValue &value)
    {
        std::lock_guard lock(m_mutex);
        QJsonObject line {{QStringLiteral("t"), double(m_clock.nsecsElapsed() / 1000000) / 1000.0}, {key, value}};
        print(line);
    }
    void print(const QJsonObject &object)
    {
        std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

private:
    const QElapsedTimer &m_clock;
    std::mutex m_mutex;
};

// Log lines are written to the log file as always, and printed.
Printer *logPrinter = nullptr;
QtMessageHandler logFileHandler = nullptr;
void printAndLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (logPrinter && isProgramLogCategory(context.category))
        logPrinter->event(QStringLiteral("log"), message);
    logFileHandler(type, context, message);
}

int usageError(const QString &message)
{
    std::fprintf(stderr, "session-probe: %s\n", qPrintable(message));
    return 2;
}
} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer clock;
    clock.start();
    DiagnosticLog::install();
    // The application list asks the X server when there is one; the probe shows no window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quenlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Quenlith"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Runs one translation session and prints what changes."));
    parser.addHelpOption();
    const QCommandLineOption sourceOption(
        QStringLiteral("source"), QStringLiteral("Source id."), QStringLiteral("ID"), QStringLiteral("mic"));
    const QCommandLineOption targetOption(
        QStringLiteral("target"), QStringLiteral("Target language (English name)."), QStringLiteral("NAME"));
    const QCommandLineOption secondsOption(
        QStringLiteral("seconds"), QStringLiteral("Session length."), QStringLiteral("N"), QStringLiteral("20"));
    parser.addOptions({sourceOption, targetOption, secondsOption});
    parser.process(app);
    bool ok = false;
    const double seconds = parser.value(secondsOption).toDouble(&ok);
    if (!ok || seconds < 0 || seconds > 24 * 3600)
        return usageError(QStringLiteral("--seconds takes a number of seconds"));

    const Config &config = Config::shared();
    QString caError;
    if (!config.installExtraCertificateAuthorities(&caError))
        return usageError(caError);

    Printer printer(clock);
    logPrinter = &printer;
    const auto forgetPrinter = qScopeGuard([] { logPrinter = nullptr; });
    logFileHandler = qInstallMessageHandler(printAndLog);
    ProgramServices services;
    AppState model(services.engineServices());
    QObject::connect(&model, &AppState::statusChanged, &model,
        [&] { printer.event(QStringLiteral("status"), rawValue(model.status())); });
    QObject::connect(&model, &AppState::errorMessageChanged, &model, [&] {
        if (!model.errorMessage().isNull())
            printer.event(QStringLiteral("error"), model.errorMessage());
    });
    QObject::connect(&model, &AppState::transcriptChanged, &model,
        [&] { printer.event(QStringLiteral("transcript"), model.transcript()); });

    UnixSignalWatcher signals({SIGTERM, SIGINT});
    QObject::connect(&signals, &UnixSignalWatcher::received, &app, [&] {
        model.stop();
        QCoreApplication::exit(1);
    });

    const qsizetype recordsBefore = model.sessionHistory().size();
    const QString firstBefore = recordsBefore ? model.sessionHistory().first().id.toString() : QString();
    const auto finish = [&] {
        QJsonValue record = QJsonValue::Null;
        if (!model.sessionHistory().isEmpty() && model.sessionHistory().first().id.toString() != firstBefore)
            record = model.sessionHistory().first().toStoredJson();
        printer.print(QJsonObject {{QStringLiteral("record"), record}});
        QCoreApplication::exit(0);
    };
    const auto endSession = [&] {
        // A session that already ended (a failure) is not started again.
        if (model.isRunning()) {
            model.toggle();
            if (model.isRunning())
                model.stop(); // within the toggle guard of a very short session
        }
        // The upload starts as its own task right after the stop; wait until it has ended.
        auto *wait = new QTimer(&model);
        QObject::connect(wait, &QTimer::timeout, &model, [&, wait] {
            if (model.isSyncingUsage())
                return;
            wait->stop();
            finish();
        });
        QTimer::singleShot(0, &model, [wait] { wait->start(20); });
    };
    const auto begin = [&] {
        model.refreshApps();
        model.setSelectedSourceID(parser.value(sourceOption));
        if (parser.isSet(targetOption))
            model.setTargetLanguage(parser.value(targetOption));
        model.toggle();
        QTimer::singleShot(qint64(seconds * 1000), &model, endSession);
    };

    SupabaseAuthManager &account = services.account();
    if (account.isCheckingSession()) {
        QObject::connect(&account, &SupabaseAuthManager::isCheckingSessionChanged, &model, [&] {
            if (!account.isCheckingSession())
                begin();
        });
    } else {
        QTimer::singleShot(0, &model, begin);
    }
    return QCoreApplication::exec();
}
