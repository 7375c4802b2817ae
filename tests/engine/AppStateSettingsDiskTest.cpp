/*
 * Checks that recorded sessions survive a disk that refuses writes for a while. A small file
 * system of the test's own is filled or made read-only between sessions, and the records the model
 * holds are compared with those in the file. The fixture's scheduler stands in for time, so the
 * one-minute retry is reached by advancing it. The log has to tell of the failure once and of the
 * recovery once, however many sessions fall in between.
 */
#include "ModelFixture.h"
#include "TmpfsMount.h"

#include "engine/EngineSettings.h"

#include <QFile>
#include <QTest>

using namespace std::chrono_literals;

namespace {
/** The records a new launch would read from @p path: this process keeps what it read in memory. */
qsizetype historyOnDisk(const QString &path)
{
    // QSettings objects on the same path share their values within a process, so the file is
    // copied and read under a new path.
    QTemporaryDir copy;
    const QString copied = copy.filePath(QStringLiteral("copy.conf"));
    if (!QFile::copy(path, copied))
        return -1;
    QSettings settings(copied, QSettings::IniFormat);
    const auto history
        = TranslationSessionRecord::decodeHistory(settings.value(EngineSettings::sessionHistoryKey).toByteArray());
    // A result of -1 means the file could not be copied or its history not decoded, which keeps
    // both apart from an empty history's 0.
    return history ? history->size() : -1;
}
} // namespace

class AppStateSettingsDiskTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessionsReachTheDiskOnceItTakesThem_data();
    void sessionsReachTheDiskOnceItTakesThem();
};

// The reasons are compared word for word with the end of the logged message.
void AppStateSettingsDiskTest::sessionsReachTheDiskOnceItTakesThem_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full disk") << false << "its disk is full";
    QTest::newRow("read-only file system") << true << "its file system is read-only";
}

void AppStateSettingsDiskTest::sessionsReachTheDiskOnceItTakesThem()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, reason);
    QString why;
    // Made before the fixture, whose settings object writes when it goes.
    const auto disk = TmpfsMount::mount(256 * 1024, &why);
    // Where the file system cannot be mounted, the test is skipped with the reason and does not
    // fail.
    if (!disk)
        QSKIP(qPrintable(why));
    ModelFixture f;
    const QString path = disk->filePath(QStringLiteral("Quenlith.conf"));
    // The settings are exchanged before make() builds the model, so the model works on the file on
    // the small disk.
    f.settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    AppState &model = f.make();
    // A second apart: the toggle takes no second press sooner.
    const auto session = [&f](std::chrono::milliseconds active) {
        f.scheduler.advance(1s);
        f.recordSession(active);
    };
    session(3s);
    // A first session on the healthy disk gives the count that has to stay intact during the
    // failure.
    QCOMPARE(historyOnDisk(path), 1);

    QVERIFY(readOnly ? disk->setReadOnly(true) : disk->fill());
    session(4s);
    session(5s);
    // Both later sessions are in memory, three in all, while the file still holds the one written
    // before.
    QCOMPARE(model.sessionHistory().size(), 3);
    QCOMPARE(historyOnDisk(path), 1);
    const QString failed
        = QStringLiteral("settings: could not write %1 (%2): kept in memory and tried again every minute")
              .arg(path, reason);
    // Two sessions failed to reach the disk, yet one line is expected: the failure is not logged
    // again for each attempt.
    QCOMPARE(f.logs.lines().filter(QStringLiteral("settings: ")), QStringList {failed});

    // The disk is back: within a minute everything is written, without another session.
    QVERIFY(readOnly ? disk->setReadOnly(false) : disk->free());
    // Fifty seconds fall short of the retry and the next ten reach it, so the count goes from 1
    // straight to 3.
    f.scheduler.advance(50s);
    QCOMPARE(historyOnDisk(path), 1);
    f.scheduler.advance(10s);
    QCOMPARE(historyOnDisk(path), 3);
    const QString again = QStringLiteral("settings: written to %1 again").arg(path);
    QCOMPARE(f.logs.lines().filter(QStringLiteral("settings: ")), (QStringList {failed, again}));
    session(6s);
    QCOMPARE(historyOnDisk(path), 4);
    // Five more minutes pass without a new line, so the retries fall silent after the recovery.
    f.scheduler.advance(5min);
    QCOMPARE(f.logs.lines().filter(QStringLiteral("settings: ")).size(), 2);

    // The model goes before the settings it works on, and both go while the disk is still mounted.
    f.model.reset();
    f.settings.reset();
}

QTEST_GUILESS_MAIN(AppStateSettingsDiskTest)
#include "AppStateSettingsDiskTest.moc"
