// The program's session parts against the realtime double and the private test sound server: the
// client made after a player runs its connection on the player's thread, so a translated chunk that
// arrives there is played there, and the player runs no thread of its own for it.

#include "RealtimeServiceDouble.h"

#include "ManualClock.h"
#include "ManualMainScheduler.h"
#include "engine/SessionPlayer.h"
#include "engine/SystemSessionComponents.h"
#include "engine/TranslatorClient.h"
#include "platform/core/Config.h"

#include <QDir>
#include <QFile>
#include <QSslConfiguration>
#include <QTest>
#include <QThread>

#include <mutex>

namespace {

// The names of this process's threads.
QStringList threadNames()
{
    QStringList names;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    return names;
}

} // namespace

class SystemSessionComponentsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void translatedChunkIsPlayedOnTheConnectionsThread();
};

void SystemSessionComponentsTest::translatedChunkIsPlayedOnTheConnectionsThread()
{
    Config config = Config::defaults();
    config.extraCAFile = RealtimeServiceDouble::caFile();
    QString error;
    QVERIFY2(config.installExtraCertificateAuthorities(&error), qPrintable(error));
    ManualClock clock;
    ManualMainScheduler scheduler(clock);
    RealtimeServiceDouble service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    SystemSessionComponents components(service.hostAndPort(), scheduler);

    const std::shared_ptr<SessionPlayer> player = components.makePlayer();
    std::mutex mutex;
    QList<QThread *> arrivedOn;
    QList<QThread *> playedOn;
    player->setOnLevel([&](float) {
        std::lock_guard lock(mutex);
        playedOn << QThread::currentThread();
    });
    const std::shared_ptr<TranslatorClient> client = components.makeSyncClient(
        QStringLiteral("ek_test"), QStringLiteral("gpt-realtime-translate"), QStringLiteral("de"));
    client->onAudio = [&](const QByteArray &pcm16) {
        {
            std::lock_guard lock(mutex);
            arrivedOn << QThread::currentThread();
        }
        player->enqueue(pcm16);
    };
    client->connect();
    QVERIFY(service.waitForFrames(1));
    for (int i = 0; i < 3; ++i)
        service.sendAudioDelta(QStringLiteral("session.output_audio.delta"), QByteArray(4800, '\x10'));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            std::lock_guard lock(mutex);
            return playedOn.size() == 3;
        }(),
        5000);
    QTRY_VERIFY_WITH_TIMEOUT(player->pendingSeconds() > 0.1, 5000);
    {
        std::lock_guard lock(mutex);
        QCOMPARE(arrivedOn.size(), 3);
        for (QThread *thread : std::as_const(playedOn)) {
            QCOMPARE(thread, arrivedOn.first());
            QVERIFY(thread != QThread::currentThread());
        }
    }
    // Neither the player's own sound-server thread nor a second one for the connection.
    const QStringList names = threadNames();
    QVERIFY2(!names.contains(QStringLiteral("quenlith.play-io")), qPrintable(names.join(u',')));
    QVERIFY2(!names.contains(QStringLiteral("realtime.sync")), qPrintable(names.join(u',')));
    QVERIFY2(names.contains(QStringLiteral("quenlith.sessio")), qPrintable(names.join(u',')));
    client->disconnect();
    player->stop();
}

QTEST_GUILESS_MAIN(SystemSessionComponentsTest)
#include "SystemSessionComponentsTest.moc"
