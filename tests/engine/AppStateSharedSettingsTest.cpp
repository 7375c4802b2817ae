// Sessions recorded by two programs of the same user into one settings file: two processes of
// the test's own, each a model on the engine's doubles. On its own, as the thread sanitizer's
// build cannot start threads once a multi-threaded test has started a process.

#include "platform/records/TranslationSessionRecord.h"

#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <array>

class AppStateSharedSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoProgramsRecordingAtOnceKeepEverySession();
};

// Two programs of the same user record sessions into one settings file at the same time, each
// from the file as it read it at its start: no session is lost from the history or the counts.
void AppStateSharedSettingsTest::twoProgramsRecordingAtOnceKeepEverySession()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Quenlith/Quenlith.conf"));
    constexpr int each = 25;
    std::array<QProcess, 2> writers;
    for (QProcess &writer : writers) {
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QStringLiteral(SESSION_RECORDING_PROCESS), {file, QString::number(each)});
    }
    for (QProcess &writer : writers) {
        QVERIFY(writer.waitForReadyRead(10000));
        QCOMPARE(writer.readLine().trimmed(), QByteArray("ready"));
    }
    for (QProcess &writer : writers)
        writer.write("go\n");
    for (QProcess &writer : writers) {
        QVERIFY(writer.waitForFinished(30000));
        QCOMPARE(writer.exitCode(), 0);
        QCOMPARE(writer.readAll().trimmed(), QByteArray("done"));
    }

    QSettings onDisk(file, QSettings::IniFormat);
    QCOMPARE(onDisk.value("completedSessionCount").toLongLong(), 2 * each);
    QCOMPARE(onDisk.value("totalTranslationSeconds").toDouble(), 2.0 * each);
    const auto history
        = TranslationSessionRecord::decodeHistory(onDisk.value("translationSessionHistory").toByteArray());
    QVERIFY(history);
    QSet<QUuid> ids;
    for (const TranslationSessionRecord &record : *history)
        ids.insert(record.id);
    QCOMPARE(history->size(), 2 * each);
    QCOMPARE(ids.size(), 2 * each);
}

QTEST_GUILESS_MAIN(AppStateSharedSettingsTest)
#include "AppStateSharedSettingsTest.moc"
