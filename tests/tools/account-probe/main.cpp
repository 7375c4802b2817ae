// account-probe COMMAND [ARGS]: drives the real account manager (backend from
// QUENLITH_BACKEND_URL / QUENLITH_PUBLISHABLE_KEY, the Secret Service keychain) and prints one
// JSON line {"ok", "result", "error", "authenticated", "user"}. Exit 0 when the command ran,
// 2 on wrong usage.

#include "account/AuthKeychain.h"
#include "account/SupabaseAuthManager.h"
#include "platform/core/Config.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <functional>

namespace {

// Maps one command line to one asynchronous call on the shared account manager and prints how it
// ended. The arguments are checked first, then the manager is given time to finish its session
// check, and the command is bound to a function that returns a task with a JSON value. Small
// adapters bring the differing manager calls to that one type, and a single coroutine awaits the
// task, stores its value or error and ends the event loop. Problems found before the operation
// exit with 2 and print no JSON, while account and keychain errors are reported in the JSON line
// with exit code 0.
int usage(const char *why)
{
    std::fprintf(stderr,
        "account-probe: %s\nusage: account-probe restore | sign-in EMAIL PASSWORD | sign-up EMAIL PASSWORD |\n"
        "  verify EMAIL CODE | resend EMAIL | sign-out | secret MODE LANGCODE VOICE | upload FILE | plan ID\n",
        why);
    return 2;
}

// Both members start as null. A null error is what main() prints as "ok": true, so an operation
// without a value succeeds with both still null.
struct Outcome {
    QJsonValue result = QJsonValue::Null;
    QJsonValue error = QJsonValue::Null;
};

// The four keys are present whatever the error; a part that does not apply is passed as null.
QJsonObject errorJson(const QString &kind, const QString &description, QJsonValue status, QJsonValue code)
{
    return QJsonObject {{QStringLiteral("kind"), kind}, {QStringLiteral("description"), description},
        {QStringLiteral("status"), status}, {QStringLiteral("code"), code}};
}

// The operation is taken by value, so the callable and its captures live in the coroutine frame
// across suspensions. The outcome and the loop are plain pointers and must outlive the coroutine;
// main() keeps both on its stack.
QCoro::Task<void> run(std::function<QCoro::Task<QJsonValue>()> operation, Outcome *outcome, QEventLoop *loop)
{
    try {
        outcome->result = co_await operation();
    } catch (const SupabaseAuthError &error) {
        // Indexed by the numeric value of the error kind, so the strings must stay in the order of
        // the enumerators, with one string for each.
        static const char *kinds[] = {"server", "network", "invalidResponse"};
        const bool server = error.kind() == SupabaseAuthError::Kind::server;
        outcome->error = errorJson(QString::fromLatin1(kinds[int(error.kind())]), error.description(),
            server ? QJsonValue(error.status()) : QJsonValue(QJsonValue::Null),
            error.code() ? QJsonValue(*error.code()) : QJsonValue(QJsonValue::Null));
    } catch (const AuthKeychain::KeychainError &error) {
        outcome->error = errorJson(
            QStringLiteral("keychain"), QString::fromUtf8(error.what()), error.status, QJsonValue(QJsonValue::Null));
    }
    // If the operation completes without suspending, this runs before loop.exec() and does not
    // stop a later exec(). That is why main() looks at isReady() first.
    loop->quit();
}

// Adapts a task without a value to the common result type. An exception from the task passes
// through co_await and reaches the handlers in run().
QCoro::Task<QJsonValue> nothing(QCoro::Task<void> task)
{
    co_await task;
    co_return QJsonValue(QJsonValue::Null);
}

// The strings are taken by value because the coroutine may outlive the caller's temporaries. The
// email is added only when the account still needs confirmation.
QCoro::Task<QJsonValue> signUp(SupabaseAuthManager *manager, QString email, QString password)
{
    const SignUpOutcome outcome = co_await manager->signUp(email, password);
    QJsonObject result;
    if (outcome.kind == SignUpOutcome::Kind::signedIn) {
        result.insert(QStringLiteral("outcome"), QStringLiteral("signedIn"));
    } else {
        result.insert(QStringLiteral("outcome"), QStringLiteral("needsConfirmation"));
        result.insert(QStringLiteral("email"), outcome.email);
    }
    co_return result;
}

QCoro::Task<QJsonValue> secret(SupabaseAuthManager *manager, TranslationMode mode, QString language, QString voice)
{
    const QString value = co_await manager->realtimeClientSecret(mode, language, voice);
    co_return QJsonValue(value);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage("no command");
    const QString command = args.takeFirst();
    // The exact count is enforced here, which keeps the args.at() calls below in bounds: "secret"
    // has 3 arguments, so indexes 0 to 2 exist.
    const QHash<QString, int> arity {{QStringLiteral("restore"), 0}, {QStringLiteral("sign-in"), 2},
        {QStringLiteral("sign-up"), 2}, {QStringLiteral("verify"), 2}, {QStringLiteral("resend"), 1},
        {QStringLiteral("sign-out"), 0}, {QStringLiteral("secret"), 3}, {QStringLiteral("upload"), 1},
        {QStringLiteral("plan"), 1}};
    if (!arity.contains(command))
        return usage("unknown command");
    if (args.size() != arity.value(command))
        return usage("wrong number of arguments");

    std::optional<TranslationMode> mode;
    QList<TranslationSessionRecord> records;
    // The && keeps args.at(0) from being read for commands that have no arguments, and the
    // assignment leaves the parsed mode for the operation below.
    if (command == u"secret" && !(mode = translationModeFromRaw(args.at(0))))
        return usage("MODE is sync or voice");
    // The file is read and decoded before the manager is touched, so a bad file ends as wrong
    // usage without any request to the backend.
    if (command == u"upload") {
        QFile file(args.at(0));
        if (!file.open(QIODevice::ReadOnly))
            return usage("FILE cannot be read");
        const auto history = TranslationSessionRecord::decodeHistory(file.readAll());
        if (!history)
            return usage("FILE is not a stored session history");
        records = *history;
    }

    const Config &config = Config::shared();
    QString caError;
    // Comes before the manager is first asked for, so the certificates are installed by the time
    // this program uses it.
    if (!config.installExtraCertificateAuthorities(&caError))
        return usage(qPrintable(caError));

    SupabaseAuthManager &manager = SupabaseAuthManager::shared();
    {
        QEventLoop restoring;
        QObject::connect(&manager, &SupabaseAuthManager::isCheckingSessionChanged, &restoring, &QEventLoop::quit);
        // Wait only while the check is still running: if it is already over, the signal that ends
        // this loop might not come again. Without the wait, a command could run before the stored
        // sign-in is known.
        if (manager.isCheckingSession())
            restoring.exec();
    }

    // The lambdas capture by value and run only when run() calls them. Dereferencing mode is valid
    // because the "secret" branch is reached only after it parsed. "restore" has an empty
    // operation, as the wait above already did the work, and the final else can only be "plan"
    // since unknown commands were rejected.
    std::function<QCoro::Task<QJsonValue>()> operation;
    SupabaseAuthManager *m = &manager;
    if (command == u"restore")
        operation = [] { return nothing([]() -> QCoro::Task<void> { co_return; }()); };
    else if (command == u"sign-in")
        operation = [=] { return nothing(m->signIn(QString(args.at(0)), QString(args.at(1)))); };
    else if (command == u"sign-up")
        operation = [=] { return signUp(m, QString(args.at(0)), QString(args.at(1))); };
    else if (command == u"verify")
        operation = [=] { return nothing(m->verifySignupOTP(QString(args.at(0)), QString(args.at(1)))); };
    else if (command == u"resend")
        operation = [=] { return nothing(m->resendSignupOTP(QString(args.at(0)))); };
    else if (command == u"sign-out")
        operation = [=] { return nothing(m->signOut()); };
    else if (command == u"secret")
        operation = [=] { return secret(m, *mode, QString(args.at(1)), QString(args.at(2))); };
    else if (command == u"upload")
        operation = [=] { return nothing(m->uploadTranslationSessions(QList<TranslationSessionRecord>(records))); };
    else
        operation = [=] { return nothing(m->updatePlan(QString(args.at(0)))); };

    Outcome outcome;
    QEventLoop loop;
    bool finished = false;
    // The coroutine starts running inside this call and returns at its first suspension, or
    // already complete.
    auto task = run(operation, &outcome, &loop);
    finished = task.isReady();
    if (!finished)
        loop.exec();

    // The sign-in state is read after the operation, so it shows the effect of the command, such
    // as no user after "sign-out".
    const QJsonObject line {
        {QStringLiteral("ok"), outcome.error.isNull()},
        {QStringLiteral("result"), outcome.result},
        {QStringLiteral("error"), outcome.error},
        {QStringLiteral("authenticated"), manager.isAuthenticated()},
        {QStringLiteral("user"), manager.user() ? QJsonValue(manager.user()->toJson()) : QJsonValue(QJsonValue::Null)},
    };
    std::fputs(QJsonDocument(line).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 0;
}
