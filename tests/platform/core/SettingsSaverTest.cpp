/*
 * Checks that a failed save loses neither the old file nor the new values, and that the saver
 * reports each change between failing and working. A small tmpfs is filled or made read-only to
 * make QSettings fail for real, then restored so that the next save can succeed. Results are read
 * from disk, not from the QSettings under test, since that one returns its values whether or not
 * they were written.
 */
#include "platform/core/SettingsSaver.h"

#include "TmpfsMount.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
QByteArray contents(const QString &path)
{
    // A file that cannot be opened gives the same empty array as an empty file.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/** What a new process would read from @p path: QSettings keeps a file it read once in memory. */
QVariantHash onDisk(const QString &path)
{
    QTemporaryDir copy;
    const QString copied = copy.filePath(QStringLiteral("copy.conf"));
    QFile::copy(path, copied);
    QSettings settings(copied, QSettings::IniFormat);
    // Collected by value, because the copy is deleted when the function returns.
    QVariantHash values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}
} // namespace

class SettingsSaverTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failedWritesKeepTheFileAndTheValues_data();
    void failedWritesKeepTheFileAndTheValues();
    void firstWriteOnAFullDisk();
};

void SettingsSaverTest::failedWritesKeepTheFileAndTheValues_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full disk") << false << "its disk is full";
    QTest::newRow("read-only file system") << true << "its file system is read-only";
}

void SettingsSaverTest::failedWritesKeepTheFileAndTheValues()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, reason);
    QString why;
    const auto disk = TmpfsMount::mount(256 * 1024, &why);
    if (!disk)
        QSKIP(qPrintable(why));
    const QString path = disk->filePath(QStringLiteral("Quenlith.conf"));
    QSettings settings(path, QSettings::IniFormat);
    SettingsSaver saver(settings);
    settings.setValue("volume", 0.4);
    settings.setValue("history", QByteArray(32 * 1024, 'h'));
    QCOMPARE(saver.save(), SettingsSaver::Outcome::written);
    const QByteArray before = contents(path);

    QVERIFY(readOnly ? disk->setReadOnly(true) : disk->fill());
    // Length and letter both differ from the first value, so old and new content cannot be
    // mistaken for each other.
    settings.setValue("history", QByteArray(40 * 1024, 'i'));
    QCOMPARE(saver.save(), SettingsSaver::Outcome::failed);
    QCOMPARE(saver.failureReason(), reason);
    settings.setValue("volume", 0.5);
    // Only the first failure in a row is reported as failed. The first success after it is
    // writtenAgain, and the one after that plain written, so a caller can announce each change
    // once.
    QCOMPARE(saver.save(), SettingsSaver::Outcome::stillFailing);
    QCOMPARE(saver.failedSaves(), 2);
    // The old file is whole, and no half-written copy or lock is left beside it.
    QCOMPARE(contents(path), before);
    QStringList left {QStringLiteral("Quenlith.conf")};
    // Filling the disk leaves a hidden file in the mount, so it is expected in that row. entryList
    // sorts by name, which puts it first.
    if (!readOnly)
        left.prepend(QStringLiteral(".filler"));
    QCOMPARE(QDir(disk->path()).entryList(QDir::Files | QDir::Hidden), left);
    // Still readable in this process as written.
    QCOMPARE(settings.value("volume").toDouble(), 0.5);

    QVERIFY(readOnly ? disk->setReadOnly(false) : disk->free());
    QCOMPARE(saver.save(), SettingsSaver::Outcome::writtenAgain);
    QCOMPARE(saver.failedSaves(), 0);
    const QVariantHash written = onDisk(path);
    // Both values were set while saving failed; one successful save brings them all to disk.
    QCOMPARE(written.value("volume").toDouble(), 0.5);
    QCOMPARE(written.value("history").toByteArray(), QByteArray(40 * 1024, 'i'));
    QCOMPARE(saver.save(), SettingsSaver::Outcome::written);

    // A later failure is noticed again, though QSettings's own status kept the first error.
    QVERIFY(readOnly ? disk->setReadOnly(true) : disk->fill());
    settings.setValue("volume", 0.6);
    QCOMPARE(saver.save(), SettingsSaver::Outcome::failed);
    QVERIFY(readOnly ? disk->setReadOnly(false) : disk->free());
}

void SettingsSaverTest::firstWriteOnAFullDisk()
{
    QString why;
    const auto disk = TmpfsMount::mount(64 * 1024, &why);
    if (!disk)
        QSKIP(qPrintable(why));
    QVERIFY(disk->fill());
    // The folder does not exist yet, so the first save has to create it as well as the file.
    const QString path = disk->filePath(QStringLiteral("Quenlith/Quenlith.conf"));
    QSettings settings(path, QSettings::IniFormat);
    SettingsSaver saver(settings);
    settings.setValue("sourceID", "mic");
    QCOMPARE(saver.save(), SettingsSaver::Outcome::failed);
    // No file or an empty one is accepted, but not a partly written one.
    QVERIFY(!QFile::exists(path) || contents(path).isEmpty());
    QVERIFY(disk->free());
    // The outcome means success after a failure, even though nothing had been written before.
    QCOMPARE(saver.save(), SettingsSaver::Outcome::writtenAgain);
    QCOMPARE(onDisk(path).value("sourceID").toString(), QStringLiteral("mic"));
}

QTEST_GUILESS_MAIN(SettingsSaverTest)
#include "SettingsSaverTest.moc"
