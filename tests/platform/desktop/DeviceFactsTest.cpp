// The computer's name from a machine-info file's text, with the host name when it gives none, and
// the system line from the product and kernel.

#include "platform/desktop/DeviceFacts.h"

#include <QTest>

// Checks DeviceFacts mostly through functions that take their input as arguments: the bytes of a
// machine-info file, a pair of names, or the parts of the system line. Tables of rows can thus
// cover cases that the test machine does not have. One last test asks for the facts of the running
// system and checks just what holds on any Linux machine.
class DeviceFactsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void prettyHostNameIsRead_data();
    void prettyHostNameIsRead();
    void computerNameFallsBackToTheHostName();
    void systemLineLeavesOutEmptyParts_data();
    void systemLineLeavesOutEmptyParts();
    void currentSystemGivesASystemLine();
};

void DeviceFactsTest::prettyHostNameIsRead_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");

    // An empty expected value means that the file names no computer, which is the case where
    // computerNameFrom() turns to the host name.
    QTest::newRow("empty file") << QByteArray() << QString();
    QTest::newRow("no such key") << QByteArray("CHASSIS=laptop\nDEPLOYMENT=production\n") << QString();
    QTest::newRow("double quotes") << QByteArray("PRETTY_HOSTNAME=\"Ada's Laptop\"\n") << "Ada's Laptop";
    // Inside single quotes, double quotes are ordinary characters. The last line also lacks a
    // newline and must still be read.
    QTest::newRow("single quotes") << QByteArray("PRETTY_HOSTNAME='Lab \"B\" box'") << "Lab \"B\" box";
    QTest::newRow("unquoted") << QByteArray("PRETTY_HOSTNAME=workstation") << "workstation";
    // In the raw literal the backslashes are part of the file; reading the value removes them and
    // keeps the quotes.
    QTest::newRow("escaped quote") << QByteArray(R"(PRETTY_HOSTNAME="The \"big\" one")") << "The \"big\" one";
    QTest::newRow("utf-8") << QByteArray("PRETTY_HOSTNAME=\"Ноутбук Ады\"") << "Ноутбук Ады";
    QTest::newRow("comments and blanks") << QByteArray(
        "# set by hostnamectl\n\n  PRETTY_HOSTNAME=\"Desk\"  \nICON_NAME=computer")
                                         << "Desk";
    QTest::newRow("commented out") << QByteArray("#PRETTY_HOSTNAME=\"Old\"\n") << QString();
    // Outside quotes a hash after a space starts a comment, and the space before it goes too; the
    // next row keeps the hash because it is quoted.
    QTest::newRow("trailing comment") << QByteArray("PRETTY_HOSTNAME=desk # the office one") << "desk";
    QTest::newRow("hash inside quotes") << QByteArray("PRETTY_HOSTNAME=\"Desk #2\"") << "Desk #2";
    // The key must match whole: a longer name with the same beginning or the same end does not
    // count.
    QTest::newRow("similar key") << QByteArray("PRETTY_HOSTNAME_OLD=x\nXPRETTY_HOSTNAME=y") << QString();
    // A value of nothing but spaces counts as no name.
    QTest::newRow("blank value") << QByteArray("PRETTY_HOSTNAME=\"  \"") << QString();
    QTest::newRow("last one wins") << QByteArray("PRETTY_HOSTNAME=a\nPRETTY_HOSTNAME=b") << "b";
    // The carriage return follows the closing quote and must neither end up in the name nor spoil
    // the unquoting.
    QTest::newRow("carriage returns") << QByteArray("PRETTY_HOSTNAME=\"Desk\"\r\n") << "Desk";
}

void DeviceFactsTest::prettyHostNameIsRead()
{
    QFETCH(QByteArray, file);
    // QTEST compares the result with the current row's "expected" column.
    QTEST(DeviceFacts::prettyHostName(file), "expected");
}

void DeviceFactsTest::computerNameFallsBackToTheHostName()
{
    QCOMPARE(DeviceFacts::computerNameFrom(QStringLiteral("Ada's Laptop"), QStringLiteral("ada-lt")),
        QStringLiteral("Ada's Laptop"));
    QCOMPARE(DeviceFacts::computerNameFrom(QString(), QStringLiteral("ada-lt")), QStringLiteral("ada-lt"));
    // A blank pretty name gives way to the host name just as a missing one does.
    QCOMPARE(DeviceFacts::computerNameFrom(QStringLiteral("  "), QStringLiteral("ada-lt")), QStringLiteral("ada-lt"));
    QCOMPARE(DeviceFacts::computerNameFrom(QString(), QString()), QString());
}

void DeviceFactsTest::systemLineLeavesOutEmptyParts_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("kernel");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("expected");

    // The kernel's type comes in lower case and is shown capitalized, followed by its version.
    QTest::newRow("all") << "Debian GNU/Linux 12 (bookworm)"
                         << "linux"
                         << "6.1.0-18-amd64"
                         << "Debian GNU/Linux 12 (bookworm) · Linux 6.1.0-18-amd64";
    // Without a product the separating dot goes as well.
    QTest::newRow("no product") << ""
                                << "linux"
                                << "6.1.0"
                                << "Linux 6.1.0";
    // A missing version leaves no trailing space behind.
    QTest::newRow("no kernel version") << "Fedora Linux 39"
                                       << "linux"
                                       << ""
                                       << "Fedora Linux 39 · Linux";
    QTest::newRow("nothing") << ""
                             << ""
                             << ""
                             << "";
}

void DeviceFactsTest::systemLineLeavesOutEmptyParts()
{
    QFETCH(QString, product);
    QFETCH(QString, kernel);
    QFETCH(QString, version);
    QTEST(DeviceFacts::systemVersionFrom(product, kernel, version), "expected");
}

void DeviceFactsTest::currentSystemGivesASystemLine()
{
    const DeviceFacts facts = DeviceFacts::current();
    // The version differs from machine to machine, so the test looks for the one word that a Linux
    // kernel contributes.
    QVERIFY(facts.systemVersion.contains(QStringLiteral("Linux")));
}

QTEST_GUILESS_MAIN(DeviceFactsTest)
#include "DeviceFactsTest.moc"
