// usage-rows: the usage rows exactly as the client sends them. Signs in to an in-process backend
// double, uploads a fixed set of records through the real account manager and prints the body the
// double received for POST /rest/v1/translation_sessions, unchanged, followed by a newline. The
// database test (scripts/test-database.sh) stores that body with the statement PostgREST runs.
// Exit 0 with the body on stdout; 1 with the reason on stderr.
//
// The records cover what the table must take: fractional and zero durations, dates with and
// without milliseconds (one given in local time, so that a non-UTC TZ shows the conversion to Z),
// the three kinds of source, a Cyrillic source name, an application without a name, and a session
// during which the clock was set back.

#include "BackendDouble.h"
#include "MemoryKeychain.h"
#include "account/SupabaseAuthManager.h"
#include "platform/core/SystemClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

QList<TranslationSessionRecord> records()
{
    const auto record = [](const char *id, QDateTime started, QDateTime ended, double duration, const char *sourceID,
                            QString sourceName, const char *sourceLanguage, const char *targetLanguage) {
        return TranslationSessionRecord {QUuid::fromString(QString::fromLatin1(id)), std::move(started),
            std::move(ended), duration, QString::fromLatin1(sourceID), std::move(sourceName),
            QString::fromLatin1(sourceLanguage), QString::fromLatin1(targetLanguage)};
    };
    return {
        record("6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F", utc("2025-03-01T09:15:42.120Z"), utc("2025-03-01T09:47:03.985Z"),
            1831.625, "mic", QStringLiteral("MICROPHONE"), "Auto", "Russian"),
        record("0B6E3C9A-7D21-4F58-9A3B-5C4D2E1F0A9B", utc("2025-03-02T23:59:59.999Z").toLocalTime(),
            utc("2025-03-03T00:10:00.000Z").toLocalTime(), 0.1, "system", QStringLiteral("SYSTEM AUDIO"), "English",
            "German"),
        record("A4C1E7B2-3F60-4D8E-B5A9-1C2D3E4F5A6B", utc("2025-03-04T12:00:00.001Z"), utc("2025-03-04T12:20:34.567Z"),
            1234.5678901, "app:4242", QStringLiteral("ТЕКСТОВЫЙ РЕДАКТОР"), "Russian", "English"),
        record("D9E8F7A6-B5C4-4D3E-A2F1-0E9D8C7B6A59", utc("2025-03-05T08:00:00.500Z"), utc("2025-03-05T08:00:00.500Z"),
            0, "app:77", QString(), "Auto", "Japanese"),
        // The wall clock was set back an hour during this one.
        record("3C2B1A09-8F7E-4D6C-9B5A-493827160504", utc("2025-03-06T10:00:00.250Z"), utc("2025-03-06T09:00:00.250Z"),
            12.75, "mic", QStringLiteral("MICROPHONE"), "Auto", "French"),
    };
}

QCoro::Task<void> upload(
    SupabaseAuthManager &manager, QString email, QString password, QString *failure, QEventLoop *loop)
{
    try {
        co_await manager.signIn(email, password);
        co_await manager.uploadTranslationSessions(records());
    } catch (const SupabaseAuthError &error) {
        *failure = error.description();
    }
    loop->quit();
}

int fail(const QString &why)
{
    std::fprintf(stderr, "usage-rows: %s\n", qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    BackendDouble backend;
    if (!backend.start())
        return fail(QStringLiteral("the backend double cannot listen"));
    const QString email = QStringLiteral("usage-rows@example.com");
    const QString password = QStringLiteral("usage-rows-password");
    backend.addUser(email, password);

    MemoryKeychain keychain;
    SupabaseAuthManager::Settings settings;
    settings.backendBaseURL = backend.baseURL();
    settings.publishableAPIKey = backend.publishableKey();
    SupabaseAuthManager manager(nullptr, &keychain, &SystemClock::shared(), settings);
    {
        QEventLoop restoring;
        QObject::connect(&manager, &SupabaseAuthManager::isCheckingSessionChanged, &restoring, &QEventLoop::quit);
        if (manager.isCheckingSession())
            restoring.exec();
    }

    QString failure;
    QEventLoop loop;
    auto task = upload(manager, email, password, &failure, &loop);
    if (!task.isReady())
        loop.exec();
    if (!failure.isEmpty())
        return fail(failure);

    const QList<BackendDouble::Request> uploads = backend.requests(QStringLiteral("/rest/v1/translation_sessions"));
    if (uploads.size() != 1)
        return fail(QStringLiteral("expected one upload, the backend received %1").arg(uploads.size()));
    const QByteArray &body = uploads.constFirst().body;
    std::fwrite(body.constData(), 1, size_t(body.size()), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
