// The overview and statistics pages in the real main window, offscreen: a signed-in user's plan
// read from the account on the local backend double, the engine model on its doubles, the VIEW
// PLANS button clicked, the chart and the figures laid out, the once-a-second figure running only
// while the window is shown, and every text and button named for assistive technologies.

#include "engine/EngineSettings.h"
#include "mainwindow/MainWindowRig.h"
#include "mainwindow/pages/DailyUsageChart.h"
#include "mainwindow/pages/OverviewModel.h"
#include "mainwindow/pages/StatisticsModel.h"
#include "theme/OutsideText.h"
#include "theme/QuickItems.h"

#include <QAccessible>
#include <QDir>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimeZone>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString email = QStringLiteral("pages@example.org");
const QString password = QStringLiteral("secret words");

TranslationSessionRecord record(const QDateTime &end, double duration, const QString &id, const QString &name)
{
    return {QUuid::createUuid(), end.addSecs(-qint64(duration)), end, duration, id, name, QStringLiteral("Auto"),
        QStringLiteral("German")};
}

} // namespace

class OverviewPagesViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void overviewShowsTheAccountsPlanAndViewPlansOpensTheSubscription();
    void statisticsShowsTheChartAndTicksOnlyWhileShown();
    void sidebarFadesThePagesAndViewPlansSwapsThemAtOnce();
    void everyTextAndButtonIsNamed();
    void sessionNamesAreDrawnAsTheyCame_data();
    void sessionNamesAreDrawnAsTheyCame();

private:
    void openSignedIn(const QString &section);
    [[nodiscard]] QQuickItem *item(const QString &objectName) const;
    [[nodiscard]] QString text(const QString &objectName) const;
    template<typename Model> [[nodiscard]] Model *pageModel() const;
    void click(const QString &objectName);
    void shoot(const QString &name);

    BackendDouble m_backend;
    // No picture is ever chosen on these pages: the rig's chooser answers a cancel.
    std::unique_ptr<MainWindowRig> m_rig;
    OutsideText::AddressTrap m_trap;
};

void OverviewPagesViewTest::initTestCase()
{
    QVERIFY(m_backend.start());
    m_backend.addUser(email, password, true, QJsonObject {{QStringLiteral("plan"), QStringLiteral("PRO")}});
}

void OverviewPagesViewTest::init()
{
    m_rig = std::make_unique<MainWindowRig>(m_backend);
    m_rig->engine.clock.set(QDateTime(QDate(2026, 1, 1), QTime(14, 0), QTimeZone::utc()));
    // Three sessions from an earlier run, the newest an application's.
    const QDateTime end = m_rig->engine.clock.now().addSecs(-2 * 3600);
    const QList<TranslationSessionRecord> history {
        record(end, 7384, QStringLiteral("app:4242"), QStringLiteral("PLAYER")),
        record(end.addDays(-1), 600, QStringLiteral("mic"), QStringLiteral("MICROPHONE")),
        record(end.addDays(-4), 45, QStringLiteral("system"), QStringLiteral("SYSTEM AUDIO")),
    };
    QSettings &settings = *m_rig->engine.settings;
    settings.setValue(EngineSettings::sessionHistoryKey, TranslationSessionRecord::encodeHistory(history));
    settings.setValue(EngineSettings::totalTranslationSecondsKey, 7384.0 + 600 + 45);
    settings.setValue(EngineSettings::completedSessionCountKey, 3);
    settings.setValue(EngineSettings::lastSessionAtKey, end);
    settings.setValue(EngineSettings::uiLanguageKey, QStringLiteral("en"));
    m_rig->engine.make();
}

void OverviewPagesViewTest::cleanup()
{
    m_rig.reset();
}

void OverviewPagesViewTest::openSignedIn(const QString &section)
{
    SupabaseAuthManager &auth = m_rig->makeAccount();
    QTRY_VERIFY(!auth.isCheckingSession());
    QCoro::waitFor(auth.signIn(email, password));
    QVERIFY(auth.user());

    m_rig->makeRoot().selectSection(section);
    QVERIFY(m_rig->open(QSize(1100, 860)));
    QTRY_COMPARE(m_rig->root->screen(), QStringLiteral("dashboard"));
    QTRY_VERIFY(item(section == u"overview" ? QStringLiteral("planCard") : QStringLiteral("chartCard")));
    m_rig->settle();
}

QQuickItem *OverviewPagesViewTest::item(const QString &objectName) const
{
    return m_rig->item(objectName);
}

QString OverviewPagesViewTest::text(const QString &objectName) const
{
    QQuickItem *target = item(objectName);
    return target ? target->property("text").toString() : QString();
}

namespace {
// The model of type Model that the page in @p loader shows, if it is that page.
template<typename Model> Model *modelOf(const QQuickItem *loader)
{
    const QObject *content = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    if (!content)
        return nullptr;
    const QMetaObject *meta = content->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        if (auto *model = qobject_cast<Model *>(meta->property(i).read(content).value<QObject *>()))
            return model;
    }
    return nullptr;
}
} // namespace

template<typename Model> Model *OverviewPagesViewTest::pageModel() const
{
    return modelOf<Model>(item(QStringLiteral("page")));
}

void OverviewPagesViewTest::click(const QString &objectName)
{
    QQuickItem *target = item(objectName);
    QVERIFY2(target && target->isVisible(), qPrintable(objectName));
    m_rig->settle();
    QTest::mouseClick(m_rig->window.get(), Qt::LeftButton, {},
        target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
}

void OverviewPagesViewTest::shoot(const QString &name)
{
    // Pictures to look at beside the layout, only when asked for (QUENLITH_TEST_SHOTS=folder).
    const QString folder = qEnvironmentVariable("QUENLITH_TEST_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    m_rig->window->grabWindow().save(folder + QStringLiteral("/dashboard-") + name + QStringLiteral(".png"));
}

void OverviewPagesViewTest::overviewShowsTheAccountsPlanAndViewPlansOpensTheSubscription()
{
    openSignedIn(QStringLiteral("overview"));
    OverviewModel *overview = pageModel<OverviewModel>();
    QVERIFY(overview);
    QCOMPARE(overview->state(), m_rig->engine.model.get());
    QCOMPARE(overview->auth(), m_rig->auth.get());
    QVERIFY(overview->isShown());

    QCOMPARE(text(QStringLiteral("planLine")), QStringLiteral("PRO plan"));
    QCOMPARE(overview->planAllowance(), QStringLiteral("15 hours / mo"));
    QCOMPARE(text(QStringLiteral("headline")), QStringLiteral("Ready to translate"));
    QCOMPARE(item(QStringLiteral("translationTime"))->property("value").toString(), QStringLiteral("2 h 13 min"));
    QCOMPARE(item(QStringLiteral("completedSessions"))->property("value").toString(), QStringLiteral("3"));
    QCOMPARE(item(QStringLiteral("languagePair"))->property("value").toString(), QStringLiteral("Auto → English"));

    // Three rows, a hairline between each two, the newest first.
    QList<QQuickItem *> rows;
    int dividers = 0;
    for (QQuickItem *candidate : QuickItems::descendants(m_rig->window->contentItem())) {
        if (candidate->objectName() == u"activityRow")
            rows << candidate;
        if (candidate->objectName() == u"activityDivider" && candidate->isVisible())
            ++dividers;
    }
    QCOMPARE(rows.size(), 3);
    QCOMPARE(dividers, 2);
    QVERIFY(rows.at(0)->y() < rows.at(1)->y());
    QCOMPARE(rows.at(0)->property("session").toMap().value("title").toString(), QStringLiteral("PLAYER  ·  2 h 3 min"));
    QVERIFY(!item(QStringLiteral("activityEmpty"))->isVisible());

    // The top row: the status card takes what the 270-wide plan card leaves, both 196 high.
    QQuickItem *status = item(QStringLiteral("statusCard"));
    QQuickItem *plan = item(QStringLiteral("planCard"));
    QCOMPARE(plan->width(), 270.0);
    QCOMPARE(plan->height(), 196.0);
    QCOMPARE(status->height(), 196.0);
    QCOMPARE(status->width() + 18 + 270, item(QStringLiteral("page"))->width());
    shoot(QStringLiteral("overview"));

    click(QStringLiteral("viewPlansButton"));
    QTRY_COMPARE(m_rig->root->selection(), QStringLiteral("subscription"));
}

void OverviewPagesViewTest::statisticsShowsTheChartAndTicksOnlyWhileShown()
{
    openSignedIn(QStringLiteral("statistics"));
    StatisticsModel *statistics = pageModel<StatisticsModel>();
    QVERIFY(statistics);
    auto *chart = qobject_cast<DailyUsageChart *>(item(QStringLiteral("chart")));
    QVERIFY(chart);
    QCOMPARE(chart->seconds(), statistics->chartSeconds());
    QCOMPARE(chart->labels(), statistics->chartLabels());
    QCOMPARE(chart->height(), 112.0);
    // Today (1 January) has the application's session, the 31st the microphone's.
    QCOMPARE(chart->seconds().last(), 7384.0);
    QCOMPARE(chart->seconds().at(10), 600.0);
    QCOMPARE(chart->labels().last(), QStringLiteral("1"));
    QCOMPARE(
        text(QStringLiteral("chartCaption")), QStringLiteral("Actual active translation time over the last 12 days."));
    shoot(QStringLiteral("statistics"));

    // A screen reader hears what the chart shows, then each day's bar in order.
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(chart);
    QVERIFY(spoken);
    QCOMPARE(spoken->role(), QAccessible::Chart);
    QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("12 days, today 2 h 3 min"));
    QStringList bars;
    for (QAccessibleInterface *node : QuickItems::accessibleDescendants(spoken)) {
        if (node->role() == QAccessible::StaticText) {
            bars << node->text(QAccessible::Name);
            // Over its own column of the chart.
            QVERIFY(spoken->rect().contains(node->rect()));
        }
    }
    QCOMPARE(bars.size(), 12);
    QCOMPARE(bars.first(), QStringLiteral("21: 0 sec"));
    QCOMPARE(bars.at(7), QStringLiteral("28: 45 sec"));
    QCOMPARE(bars.at(10), QStringLiteral("31: 10 min"));
    QCOMPARE(bars.last(), QStringLiteral("1: 2 h 3 min"));

    m_rig->engine.startConnected();
    QVERIFY(statistics->isTicking());
    const QString before = item(QStringLiteral("totalTime"))->property("value").toString();
    m_rig->engine.scheduler.advance(61s);
    QCOMPARE(before, QStringLiteral("2 h 13 min"));
    QCOMPARE(item(QStringLiteral("totalTime"))->property("value").toString(), QStringLiteral("2 h 14 min"));
    QCOMPARE(item(QStringLiteral("currentStatus"))->property("value").toString(),
        Strings::en().statusText(EngineStatus::listening));

    m_rig->window->hide();
    QTRY_VERIFY(!m_rig->root->isShown());
    QVERIFY(!statistics->isTicking());
    m_rig->window->show();
    QTRY_VERIFY(statistics->isTicking());

    // Leaving the page stops its tick, and the page goes.
    m_rig->root->selectSection(QStringLiteral("overview"));
    QVERIFY(!statistics->isTicking());
    QVERIFY(pageModel<OverviewModel>());
    QTRY_VERIFY(!modelOf<StatisticsModel>(item(QStringLiteral("leavingPage"))));
}

namespace {
// The selection bar of the sidebar button of @p section.
QQuickItem *selectionBar(QQuickWindow &window, const QString &section)
{
    QQuickItem *button = QuickItems::find(window, QStringLiteral("section-") + section);
    if (!button)
        return nullptr;
    for (QQuickItem *candidate : QuickItems::descendants(button)) {
        if (candidate->objectName() == u"selectionBar")
            return candidate;
    }
    return nullptr;
}
} // namespace

void OverviewPagesViewTest::sidebarFadesThePagesAndViewPlansSwapsThemAtOnce()
{
    openSignedIn(QStringLiteral("overview"));
    // Low enough for every page to scroll.
    m_rig->window->resize(1100, 420);
    m_rig->settle();
    QQuickItem *area = item(QStringLiteral("pageArea"));
    QVERIFY(area);
    const auto contentY = [area] { return area->property("contentY").toReal(); };
    const auto scrollTo = [area](qreal y) { area->setProperty("contentY", y); };
    QVERIFY(area->property("contentHeight").toReal() > area->height() + 120);
    scrollTo(120);

    // A sidebar button: for 0.18 s the old page fades out over the new one fading in, and the bars
    // grow and shrink; the page area stays scrolled where it was.
    click(QStringLiteral("section-statistics"));
    QCOMPARE(m_rig->root->selection(), QStringLiteral("statistics"));
    QQuickItem *leaving = item(QStringLiteral("leavingPage"));
    QVERIFY(leaving && leaving->isVisible());
    QVERIFY(modelOf<OverviewModel>(leaving));
    QVERIFY(item(QStringLiteral("page"))->opacity() < 1);
    QVERIFY(selectionBar(*m_rig->window, QStringLiteral("statistics"))->scale() < 1);
    QVERIFY(selectionBar(*m_rig->window, QStringLiteral("overview"))->scale() > 0.001);
    QTRY_VERIFY(!item(QStringLiteral("leavingPage")) || !item(QStringLiteral("leavingPage"))->isVisible());
    QCOMPARE(item(QStringLiteral("page"))->opacity(), 1.0);
    QVERIFY(pageModel<StatisticsModel>());
    QTRY_COMPARE(selectionBar(*m_rig->window, QStringLiteral("statistics"))->scale(), 1.0);
    QCOMPARE(contentY(), 120.0);

    // VIEW PLANS: the subscription page and its bar at once, nothing fading.
    click(QStringLiteral("section-overview"));
    QTRY_VERIFY(!item(QStringLiteral("leavingPage")) || !item(QStringLiteral("leavingPage"))->isVisible());
    QTRY_COMPARE(selectionBar(*m_rig->window, QStringLiteral("overview"))->scale(), 1.0);
    scrollTo(120);
    click(QStringLiteral("viewPlansButton"));
    QCOMPARE(m_rig->root->selection(), QStringLiteral("subscription"));
    QVERIFY(!item(QStringLiteral("leavingPage")) || !item(QStringLiteral("leavingPage"))->isVisible());
    QCOMPARE(item(QStringLiteral("page"))->opacity(), 1.0);
    QVERIFY(item(QStringLiteral("planCard-pro")));
    QCOMPARE(selectionBar(*m_rig->window, QStringLiteral("subscription"))->scale(), 1.0);
    QCOMPARE(selectionBar(*m_rig->window, QStringLiteral("subscription"))->opacity(), 1.0);
    QVERIFY(!selectionBar(*m_rig->window, QStringLiteral("overview"))->isVisible());
    // As far down as the new page reaches, once it is laid out.
    QTRY_COMPARE(contentY(), std::min(120.0, area->property("contentHeight").toReal() - area->height()));
    QVERIFY(contentY() > 0);
}

void OverviewPagesViewTest::everyTextAndButtonIsNamed()
{
    openSignedIn(QStringLiteral("overview"));
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(item(QStringLiteral("viewPlansButton")));
    QVERIFY(button);
    QCOMPARE(button->role(), QAccessible::Button);
    QCOMPARE(button->text(QAccessible::Name), QStringLiteral("VIEW PLANS  →"));
    QVERIFY(button->actionInterface());
    QVERIFY(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(m_rig->root->selection(), QStringLiteral("subscription"));

    // Back on the overview: its headline, figures and rows are readable texts, its drawings hidden.
    m_rig->root->selectSection(QStringLiteral("overview"));
    QTRY_VERIFY(item(QStringLiteral("planCard")));
    QStringList names;
    for (QQuickItem *candidate : QuickItems::descendants(m_rig->window->contentItem())) {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(candidate);
        if (node && node->role() == QAccessible::StaticText)
            names << node->text(QAccessible::Name);
    }
    for (const char *expected : {"PRO plan", "15 hours / mo", "TRANSLATION TIME", "2 h 13 min", "PLAYER  ·  2 h 3 min",
             "Auto → German", "Microphone"}) {
        QVERIFY2(names.contains(QString::fromUtf8(expected)), expected);
    }
}

void OverviewPagesViewTest::sessionNamesAreDrawnAsTheyCame_data()
{
    OutsideText::addRows("name", m_trap);
}

// A session keeps the name its application gave; the history file brings it back as it was
// written, and the overview shows it so.
void OverviewPagesViewTest::sessionNamesAreDrawnAsTheyCame()
{
    QFETCH(QString, name);
    QVERIFY(m_trap.isListening());
    const QDateTime end = m_rig->engine.clock.now().addSecs(-600);
    m_rig->engine.settings->setValue(EngineSettings::sessionHistoryKey,
        TranslationSessionRecord::encodeHistory({record(end, 65, QStringLiteral("app:77"), name)}));
    m_rig->engine.settings->setValue(EngineSettings::lastSessionAtKey, end);
    m_rig->engine.relaunch();
    openSignedIn(QStringLiteral("overview"));

    // The row's title is the name and the session's length.
    QQuickItem *shown = nullptr;
    for (QQuickItem *candidate : QuickItems::descendants(item(QStringLiteral("activityRow")))) {
        if (candidate->property("text").toString().startsWith(name + QStringLiteral("  ·  ")))
            shown = candidate;
    }
    QVERIFY(shown);
    QVERIFY(OutsideText::drawnAsItCame(shown, shown->property("text").toString()));
    QVERIFY(OutsideText::nothingFetched(*m_rig->qml, m_rig->window->contentItem(), m_trap));
}

QTEST_MAIN(OverviewPagesViewTest)
#include "OverviewPagesViewTest.moc"
