/*
 * Checks how version texts are parsed and how the parsed versions compare. Each test slot runs
 * once for every row of the table built by its _data function. The parsing rows pair an input with
 * its canonical text, or with a null string where the input must be refused. The ordering rows
 * give the expected sign, and each pair is compared in both directions and for equality.
 */
#include "platform/core/AppVersion.h"

#include <QTest>

class AppVersionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parses_data();
    void parses();
    void orders_data();
    void orders();
};

void AppVersionTest::parses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("canonical"); // null: refused

    QTest::newRow("two parts") << "1.2"
                               << "1.2";
    // The canonical text keeps the number of parts: "1.2.0" isn't shortened to "1.2", though the
    // two compare equal in orders().
    QTest::newRow("three parts") << "1.2.0"
                                 << "1.2.0";
    QTest::newRow("one part with v") << "v1"
                                     << "1";
    QTest::newRow("capital V") << "V2.0"
                               << "2.0";
    QTest::newRow("surrounding space") << "  1.10\n"
                                       << "1.10";
    QTest::newRow("leading zeros") << "01.002"
                                   << "1.2";
    // Nine digits is the longest part accepted here, and 999999999 still fits a signed 32-bit
    // integer.
    QTest::newRow("nine digits") << "999999999"
                                 << "999999999";
    QTest::newRow("eight parts") << "1.2.3.4.5.6.7.8"
                                 << "1.2.3.4.5.6.7.8";
    // Refused rows need QString(), not "": parses() tests isNull(), and an empty string isn't
    // null.
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("only v") << "v" << QString();
    QTest::newRow("blank") << "   " << QString();
    QTest::newRow("trailing dot") << "1.2." << QString();
    QTest::newRow("leading dot") << ".1" << QString();
    QTest::newRow("double dot") << "1..2" << QString();
    QTest::newRow("pre-release suffix") << "1.2.0-beta" << QString();
    QTest::newRow("build suffix") << "1.2+5" << QString();
    QTest::newRow("letters") << "latest" << QString();
    QTest::newRow("inner space") << "1. 2" << QString();
    QTest::newRow("negative") << "-1.0" << QString();
    // 4294967296 is 2^32, which would wrap to 0 in 32 bits.
    QTest::newRow("ten digits would overflow") << "4294967296" << QString();
    QTest::newRow("nine parts") << "1.2.3.4.5.6.7.8.9" << QString();
    // These are digits to Unicode, but only ASCII digits may count.
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("\u0661.\u0662") << QString();
    QTest::newRow("two v") << "vv1" << QString();
}

void AppVersionTest::parses()
{
    QFETCH(QString, text);
    QFETCH(QString, canonical);
    const std::optional<AppVersion> version = AppVersion::parse(text);
    if (canonical.isNull()) {
        QVERIFY2(!version, qPrintable(text));
        return;
    }
    QVERIFY2(version, qPrintable(text));
    QCOMPARE(version->toString(), canonical);
}

void AppVersionTest::orders_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<int>("order"); // sign of left <=> right

    // As numbers 10 is above 9, while as text "1.10" sorts before "1.9".
    QTest::newRow("numeric, not textual") << "1.10"
                                          << "1.9" << 1;
    QTest::newRow("missing part is zero") << "1.2"
                                          << "1.2.0" << 0;
    QTest::newRow("trailing zeros") << "2"
                                    << "2.0.0.0" << 0;
    QTest::newRow("extra non-zero part") << "1.2.0.1"
                                         << "1.2" << 1;
    QTest::newRow("major wins") << "2.0"
                                << "1.99.99" << 1;
    QTest::newRow("v prefix ignored") << "v1"
                                      << "1.0" << 0;
    QTest::newRow("older") << "0.1.0"
                           << "0.2" << -1;
    QTest::newRow("leading zeros") << "1.02"
                                   << "1.2" << 0;
    // The two parts differ by 1 in nine digits, a difference that single-precision floats would
    // lose.
    QTest::newRow("large components") << "1.999999999"
                                      << "1.999999998" << 1;
}

void AppVersionTest::orders()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(int, order);
    const auto a = AppVersion::parse(left);
    const auto b = AppVersion::parse(right);
    // Both texts must parse before the optionals are dereferenced below.
    QVERIFY(a && b);
    const auto result = *a <=> *b;
    // Reduces the comparison result to -1, 0 or 1 so that it can be checked against the table's
    // int.
    QCOMPARE(result < 0 ? -1 : (result > 0 ? 1 : 0), order);
    // The reverse comparison and equality must agree, or "newest" would depend on feed order.
    const auto reverse = *b <=> *a;
    QCOMPARE(reverse < 0 ? -1 : (reverse > 0 ? 1 : 0), -order);
    // Equality has to follow the ordering and not the text: "1.2" and "1.2.0" are equal although
    // they print differently.
    QCOMPARE(*a == *b, order == 0);
}

QTEST_APPLESS_MAIN(AppVersionTest)
#include "AppVersionTest.moc"
