// The tray's marks in the build folder, which a program run from there hands the tray hosts as its
// item's icon theme path: a host that searches that folder alone, as GNOME Shell 48's AppIndicator
// extension does, finds both marks there by theme name, in a theme of the folder's own.

#include "BuildInfo.h"

#include <QIcon>
#include <QTest>

class TrayIconThemeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void aLookupInTheFolderAloneFindsTheMark_data();
    void aLookupInTheFolderAloneFindsTheMark();
};

void TrayIconThemeTest::initTestCase()
{
    // Nothing but the build folder's copy: no system icon folders, no unthemed fallbacks.
    QIcon::setThemeSearchPaths({QString::fromUtf8(quenlith::buildinfo::buildIconsDir)});
    QIcon::setFallbackSearchPaths({});
    QIcon::setFallbackThemeName(QString());
    QIcon::setThemeName(QStringLiteral("hicolor"));
}

void TrayIconThemeTest::aLookupInTheFolderAloneFindsTheMark_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("idle") << QStringLiteral("quenlith-symbolic");
    QTest::newRow("during a session") << QStringLiteral("quenlith-session-symbolic");
}

void TrayIconThemeTest::aLookupInTheFolderAloneFindsTheMark()
{
    QFETCH(QString, name);
    QVERIFY2(QIcon::hasThemeIcon(name), qPrintable(name + QStringLiteral(" is not in the folder's theme")));
}

QTEST_MAIN(TrayIconThemeTest)
#include "TrayIconThemeTest.moc"
