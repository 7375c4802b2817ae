#pragma once

#include "FakeUrlOpener.h"

#include "ManualMainScheduler.h"
#include "platform/update/UpdateFeedSource.h"
#include "platform/update/UpdateUserDriver.h"
#include "platform/update/UpdaterController.h"

#include "LogCapture.h"

#include <QList>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

// Doubles of the updater's outside world, shared by the controller's and the update manager's tests.

/** @brief Keeps every fetch open until the test answers it. */
class FakeFeedSource final : public UpdateFeedSource
{
public:
    void fetch(const QUrl &url, Done done) override
    {
        requests.append(url);
        pending.append(std::move(done));
        if (onFetch)
            onFetch();
    }
    void answer(const QByteArray &body) { pending.takeFirst()({body, QString()}); }
    void fail(const QString &error) { pending.takeFirst()({std::nullopt, error}); }

    QList<QUrl> requests;
    QList<Done> pending;
    std::function<void()> onFetch;
};

/** @brief Records each dialog; the test presses its buttons. */
class FakeUserDriver final : public UpdateUserDriver
{
public:
    void show(const Dialog &dialog, Done done) override
    {
        shown.append(dialog);
        pending.append(std::move(done));
    }
    void press(bool accepted) { pending.takeFirst()(accepted); }

    QList<Dialog> shown;
    QList<Done> pending;
};

/** @brief A feed offering @p versions, each with the release page https://quenlith.example/<version>. */
inline QByteArray feedOffering(const QStringList &versions)
{
    QByteArray items;
    for (const QString &version : versions)
        items += "<item><title>Quenlith " + version.toUtf8() + "</title><link>https://quenlith.example/"
            + version.toUtf8() + "</link><q:version>" + version.toUtf8() + "</q:version></item>";
    return R"(<rss version="2.0" xmlns:q="urn:quenlith:update"><channel>)" + items + "</channel></rss>";
}

/** @brief The updater's services on a manual clock, a private settings file and the fakes above. */
struct UpdaterRig {
    ManualClock clock;
    ManualMainScheduler scheduler {clock};
    QTemporaryDir dir;
    QSettings settings {dir.filePath(QStringLiteral("Quenlith.conf")), QSettings::IniFormat};
    FakeFeedSource source;
    FakeUserDriver driver;
    FakeUrlOpener opener;
    /** @brief The updater's log lines. */
    LogCapture log;

    UpdaterController::Services services() { return {&source, &driver, &opener, &clock, &scheduler, &settings}; }
    static UpdaterController::Options options(const QString &runningVersion = QStringLiteral("1.0.0"))
    {
        UpdaterController::Options options;
        options.feedURL = QUrl(QStringLiteral("http://127.0.0.1:9/feed.xml"));
        options.runningVersion = runningVersion;
        options.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        return options;
    }
};
