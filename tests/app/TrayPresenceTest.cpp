// The tray's presence on its own, on the test desktop (its XEmbed tray) and the test bus, where a
// watcher of the test's plays the StatusNotifierItem host's panel: which icon shows, when, and when
// the application menu offers the panel instead.

#include "app/TrayPresence.h"
#include "FakeStatusNotifierWatcher.h"
#include "app/ApplicationMenu.h"
#include "platform/desktop/StatusNotifierItem.h"

#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QTest>

#include <chrono>
#include <memory>

class TrayPresenceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void theXEmbedIconWaitsForAWatchersAnswerAboutItsHost_data();
    void theXEmbedIconWaitsForAWatchersAnswerAboutItsHost();
    void theItemNamesTheMarkOfARunningSession();
};

void TrayPresenceTest::initTestCase()
{
    QVERIFY2(QSystemTrayIcon::isSystemTrayAvailable(), "the test desktop has an XEmbed tray");
}

void TrayPresenceTest::theXEmbedIconWaitsForAWatchersAnswerAboutItsHost_data()
{
    QTest::addColumn<bool>("xembedTray");
    QTest::addColumn<bool>("watcher");
    // The watcher's host comes this long after the start; negative: none comes.
    QTest::addColumn<int>("hostAfterMs");
    QTest::addColumn<bool>("showsXEmbedIcon");
    QTest::newRow("no watcher: the XEmbed icon at once") << true << false << -1 << true;
    // From Qt 6.5 on, Qt's icon speaks to any watcher on the bus rather than to the XEmbed tray, so
    // with no host it would show nowhere: the menu offers the panel instead.
    QTest::newRow("a watcher without a host: the XEmbed icon after the wait (the panel in the menu from Qt 6.5)")
        << true << true << -1 << (QT_VERSION < QT_VERSION_CHECK(6, 5, 0));
    // Both trays (Xfce): the icon never shows first, and Qt's would speak to the host from then on.
    QTest::newRow("a host that answers in the wait: only the item") << true << true << 300 << false;
    QTest::newRow("neither tray: the menu offers the panel") << false << true << -1 << false;
}

void TrayPresenceTest::theXEmbedIconWaitsForAWatchersAnswerAboutItsHost()
{
    QFETCH(bool, xembedTray);
    QFETCH(bool, watcher);
    QFETCH(int, hostAfterMs);
    QFETCH(bool, showsXEmbedIcon);
    FakeStatusNotifierWatcher panel(QStringLiteral("tray-watcher"));
    if (watcher)
        QVERIFY(panel.start());
    ApplicationMenu menu(!xembedTray);
    TrayPresence tray(TrayPresence::Services {menu, xembedTray});

    tray.start(false);
    const bool waits = xembedTray && watcher;
    QCOMPARE(tray.xembedIcon() != nullptr, showsXEmbedIcon && !waits);
    // Until the wait is over nothing more shows but the item a host announces.
    const auto waitEnds = TrayPresence::hostAnswerTime.count() - 100;
    QElapsedTimer started;
    started.start();
    while (started.elapsed() < waitEnds) {
        if (hostAfterMs >= 0 && started.elapsed() >= hostAfterMs && !panel.isHostRegistered())
            panel.setHostRegistered(true);
        QTest::qWait(20);
        if (waits)
            QVERIFY2(!tray.xembedIcon(), qPrintable(QStringLiteral("at %1 ms").arg(started.elapsed())));
    }
    QTest::qWait(500);
    QCOMPARE(tray.xembedIcon() != nullptr, showsXEmbedIcon);
    QCOMPARE(tray.statusNotifierItem() != nullptr, hostAfterMs >= 0);
    QCOMPARE(menu.hasPanelItem(), !showsXEmbedIcon && hostAfterMs < 0);
    if (tray.xembedIcon())
        QTRY_VERIFY(tray.xembedIconPlace().has_value());

    // A host that showed the item from the start leaves: no XEmbed icon comes, the menu offers the panel.
    if (hostAfterMs >= 0) {
        panel.setHostRegistered(false);
        QTRY_COMPARE(tray.statusNotifierItem(), nullptr);
        QTest::qWait(300);
        QCOMPARE(tray.xembedIcon(), nullptr);
        QVERIFY(menu.hasPanelItem());
    }
}

void TrayPresenceTest::theItemNamesTheMarkOfARunningSession()
{
    FakeStatusNotifierWatcher panel(QStringLiteral("tray-watcher"));
    QVERIFY(panel.start());
    panel.setHostRegistered(true);
    ApplicationMenu menu(false);
    TrayPresence tray(TrayPresence::Services {menu, true});
    tray.start(true);
    QTRY_VERIFY(tray.statusNotifierItem());
    QCOMPARE(tray.statusNotifierItem()->iconName(), QStringLiteral("quenlith-session-symbolic"));
    tray.setRunning(false);
    QCOMPARE(tray.statusNotifierItem()->iconName(), QStringLiteral("quenlith-symbolic"));
    tray.setRunning(true);
    QCOMPARE(tray.statusNotifierItem()->iconName(), QStringLiteral("quenlith-session-symbolic"));
}

QTEST_MAIN(TrayPresenceTest)
#include "TrayPresenceTest.moc"
