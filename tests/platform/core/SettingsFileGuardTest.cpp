/*
 * Checks that a settings file above a size limit is renamed out of the way and that any other is
 * left alone. The guard's path must be the one QSettings uses, or it would watch a file that is
 * never read. The tests judge moveAsideIfOversized() by its return value, the files left behind
 * and the lines caught by LogCapture. The failing rename is provoked on a small tmpfs made
 * read-only, and that test is skipped where none can be mounted.
 */
#include "platform/core/SettingsFileGuard.h"

#include "LogCapture.h"
#include "TestFiles.h"
#include "TmpfsMount.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
/** A file of @p size bytes at @p path (sparse: it takes no room). */
void makeFile(const QString &path, qint64 size)
{
    testfiles::write(path, QByteArray());
    QVERIFY(QFile::resize(path, size));
}
} // namespace

class SettingsFileGuardTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void userFileIsTheOneQSettingsReads();
    void movesAsideOnlyAnOversizedFile_data();
    void movesAsideOnlyAnOversizedFile();
    void fileThatCannotBeMovedStays();

private:
    // A member, so that the folder lasts as long as the test object and is deleted with it.
    QTemporaryDir m_config;
};

void SettingsFileGuardTest::initTestCase()
{
    // Before the first QSettings object of the process, which takes the folder once.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void SettingsFileGuardTest::userFileIsTheOneQSettingsReads()
{
    const QString expected = m_config.filePath(QStringLiteral("Quenlith/Quenlith.conf"));
    QCOMPARE(SettingsFileGuard::nativeUserFile(QStringLiteral("Quenlith"), QStringLiteral("Quenlith")), expected);
    QCOMPARE(QSettings(QStringLiteral("Quenlith"), QStringLiteral("Quenlith")).fileName(), expected);
}

void SettingsFileGuardTest::movesAsideOnlyAnOversizedFile_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("olderAside");
    QTest::addColumn<bool>("moved");
    constexpr qint64 limit = SettingsFileGuard::maximumSize;
    // -1 means that no file is created, since 0 is a real size with its own row.
    QTest::newRow("no file") << qint64(-1) << false << false;
    QTest::newRow("empty") << qint64(0) << false << false;
    // The limit itself is still allowed and one byte more is not. The older file set aside must
    // survive when nothing is moved.
    QTest::newRow("at the limit") << limit << true << false;
    QTest::newRow("a byte above") << limit + 1 << false << true;
    QTest::newRow("150 MB, an older one aside") << qint64(150'000'000) << true << true;
}

void SettingsFileGuardTest::movesAsideOnlyAnOversizedFile()
{
    QFETCH(qint64, size);
    QFETCH(bool, olderAside);
    QFETCH(bool, moved);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quenlith.conf"));
    const QString aside = SettingsFileGuard::asidePath(path);
    QCOMPARE(aside, dir.filePath(QStringLiteral("Quenlith.conf.bad")));
    if (size >= 0)
        makeFile(path, size);
    if (olderAside)
        testfiles::write(aside, "older");

    // Starts after the files are prepared, so that the guard's own lines are the ones counted.
    LogCapture logs;
    QCOMPARE(SettingsFileGuard::moveAsideIfOversized(path), moved);
    QCOMPARE(QFileInfo::exists(path), size >= 0 && !moved);
    if (moved) {
        // The size also proves that an older file set aside, five bytes long here, has been
        // replaced.
        QCOMPARE(QFileInfo(aside).size(), size);
        QCOMPARE(logs.lines().size(), 1);
        QVERIFY2(
            logs.lines().first().contains(QStringLiteral("moved aside as ") + aside), qPrintable(logs.lines().first()));
    } else {
        QCOMPARE(QFileInfo::exists(aside), olderAside);
        QCOMPARE(logs.lines(), QStringList());
    }
}

void SettingsFileGuardTest::fileThatCannotBeMovedStays()
{
    QString why;
    const auto disk = TmpfsMount::mount(64 * 1024, &why);
    if (!disk)
        QSKIP(qPrintable(why));
    const QString path = disk->filePath(QStringLiteral("Quenlith.conf"));
    // Created before the mount turns read-only, as it could not be afterwards. Being sparse, it
    // does not need its full size in the 64 KiB mount.
    makeFile(path, SettingsFileGuard::maximumSize + 1);
    QVERIFY(disk->setReadOnly(true));
    LogCapture logs;
    QVERIFY(!SettingsFileGuard::moveAsideIfOversized(path));
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(logs.lines().size(), 1);
    QVERIFY2(logs.lines().first().contains(QStringLiteral("could not be moved aside (Read-only file system)")),
        qPrintable(logs.lines().first()));
    QVERIFY(disk->setReadOnly(false));
}

QTEST_GUILESS_MAIN(SettingsFileGuardTest)
#include "SettingsFileGuardTest.moc"
