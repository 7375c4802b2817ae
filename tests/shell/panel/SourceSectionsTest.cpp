// The control panel's source and target-language sections on their models, offscreen.
// One file, though long: the sections share one scene, one model fixture and one icon source.

#include "FakeAppIconSource.h"
#include "ModelFixture.h"

#include "platform/x11/EwmhDisplay.h"
#include "shell/panel/AppIconProvider.h"
#include "shell/panel/SourceSectionModel.h"
#include "shell/panel/TargetLanguageMenuModel.h"
#include "theme/OutsideText.h"
#include "theme/QmlScene.h"
#include "theme/SteppedAnimations.h"
#include "theme/Theme.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using Candidate = RunningApplicationSource::Candidate;
using Tab = SourceSectionModel::Tab;

namespace {

// The pid in front is what the tests build source IDs from: pid 512 is selected as "app:512", and
// the browser as "app:4242". The second field is the desktop entry ID and the third the display
// name, which also decides the order of the cards.
const Candidate editor {512, QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")};
const Candidate browser {4242, QStringLiteral("com.google.Chrome"), QStringLiteral("Google Chrome")};

// The two required properties have to be supplied when the root is created, under exactly these
// names; load() does so. The column's 308 plus a margin of 16 on each side makes 340, the width of
// the window load() opens. The object names are what find() looks for.
const QByteArray scene = R"(
import QtQuick
import Quenlith.Theme
import Quenlith.Shell

Rectangle {
    id: root
    required property SourceSectionModel sources
    required property TargetLanguageMenuModel languages
    width: 340; height: 520
    color: Theme.bg
    Column {
        x: 16; y: 16; width: 308
        spacing: 18
        AudioSourceSection { objectName: "sourceSection"; model: root.sources }
        TargetLanguageSection { objectName: "languageSection"; model: root.languages }
    }
}
)";

// A one-colour image, so that a single pixel tells which icon came back. A new QImage of a given
// size holds undefined pixels, hence the fill.
QImage solid(QColor color, int side = 4)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// The model with an editor and a browser running, the browser listing three tabs in two windows.
AppState &makeModel(ModelFixture &f, const QString &sourceID = QStringLiteral("mic"))
{
    // Listed here with the editor first. The model sorts by name, so the browser still ends up in
    // row 0 and the editor in row 1.
    f.applications.candidates = {editor, browser};
    // Each line is window, tab and title, parted by tab characters. Window and tab make the tab's
    // ID, so the Mail line becomes "1:3".
    f.windowHelper.answer(4242, "1\t1\tNews\n1\t3\tMail\n2\t1\tDocs\n");
    AppState &model = f.make();
    // The list is filled before the source is chosen, so that an "app:" ID can be matched with an
    // application in it.
    model.refreshApps();
    model.setSelectedSourceID(sourceID);
    // A browser's tabs are delivered as queued work. Running it here means that a test starting on
    // "app:4242" has its tab list before the scene is built.
    f.finishTabJobs();
    return model;
}

} // namespace

// Most tests go the same way: fixture() makes a fresh fixture, makeModel() fills its AppState,
// load() puts the two section models and the QML scene on top, and then real mouse events are sent
// to the window and the outcome is read from the state, the section models and the items. The
// tests of menu texts, flags and icons work on the classes directly and need no scene. A call to
// fixture() replaces the previous fixture, so it must come once per test and before anything is
// built on it.
class SourceSectionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot after every test function and after each data row, also when a check
    // has failed.
    void cleanup();

    void appearanceShowsTheTabOfTheSelectedSource_data();
    void appearanceShowsTheTabOfTheSelectedSource();
    void tabClicksWriteTheirSource();
    void appsTabSelectsTheFirstApplicationOnlyWhenNoneIsChosen_data();
    void appsTabSelectsTheFirstApplicationOnlyWhenNoneIsChosen();
    void cardsFollowSelectionAndHover();
    void browserListAppearsChoosesTabsAndGoes();
    void namesAndTitlesAreDrawnAsTheyCame_data();
    void namesAndTitlesAreDrawnAsTheyCame();
    void everyControlIsDisabledWhileASessionRuns();
    void browserRowTitlesLeaveRoomForTheMarkOnlyWhenChosen();
    void fixedHeightsHoldTheirLine();
    void cardHoverAndSelectionEaseAtTheirOwnPace();
    void hoverGoesWithTheCardsWhenTheListChanges();
    void targetMenuOffersEveryLanguageButAuto();
    void targetMenuFollowsTheInterfaceLanguage();
    void targetMenuItemSetsTheTarget();
    void flags_data();
    void flags();
    void iconLookupOrder_data();
    void iconLookupOrder();
    void iconAddressesCarryPidAndEntry();
    void windowIconValuesAreParsed();

private:
    // The model's fixture, kept until the sections made on it are gone.
    ModelFixture &fixture() { return *(m_fixture = std::make_unique<ModelFixture>()); }
    // Returns the scene's root, or null when the QML did not load; callers check it before using
    // find() or click(), which need the scene.
    QQuickItem *load(AppState &model);
    template<typename T = QQuickItem> T *find(const QString &name)
    {
        // The first item of that name decides: if it is not a T, the cast gives null and the
        // search goes no further.
        for (QQuickItem *item : items()) {
            if (item->objectName() == name)
                return qobject_cast<T *>(item);
        }
        // Reached when no item in the window has the name; it covers objects that belong to the
        // root without being in the visual tree. Null when that fails too.
        return m_scene->root()->findChild<T *>(name);
    }
    // The visual tree: a repeater's delegates are items of its parent, not its QObject children.
    QList<QQuickItem *> items(QQuickItem *from = nullptr)
    {
        QList<QQuickItem *> all;
        // Starting at the window's content item rather than the root also takes in whatever is
        // shown in the window beside the root.
        QList<QQuickItem *> pending {from ? from : m_scene->window().contentItem()};
        while (!pending.isEmpty()) {
            // Taking from the front and appending children at the back walks the tree level by
            // level, so a parent is listed before its children.
            QQuickItem *item = pending.takeFirst();
            all << item;
            pending << item->childItems();
        }
        return all;
    }
    void click(QQuickItem *item);
    void shoot(const QString &name);

    // Shared by the scenes of all tests and left alone by cleanup(). The icon tests make a source
    // of their own, because they compare the full record of what was asked.
    std::shared_ptr<FakeAppIconSource> m_icons = std::make_shared<FakeAppIconSource>();
    // These four are declared in the order they depend on each other, so the implicit destruction,
    // which runs backwards, also takes the scene first and the fixture last.
    std::unique_ptr<ModelFixture> m_fixture;
    std::unique_ptr<SourceSectionModel> m_sources;
    std::unique_ptr<TargetLanguageMenuModel> m_languages;
    std::unique_ptr<QmlScene> m_scene;
    // A member because the data function hands it to the rows and the test function later asks the
    // same trap whether anything was fetched.
    OutsideText::AddressTrap m_trap;
};

void SourceSectionsTest::cleanup()
{
    // The order matters: the scene's bindings read the section models, and those hold on to the
    // AppState that the fixture keeps. Taking the fixture down first would leave both with
    // dangling references. Tests without a scene leave some pointers null, and resetting those
    // does nothing.
    m_scene.reset();
    m_sources.reset();
    m_languages.reset();
    m_fixture.reset();
}

QQuickItem *SourceSectionsTest::load(AppState &model)
{
    // The panel's controller makes them with the panel; here the test does.
    m_sources = std::make_unique<SourceSectionModel>(model);
    m_languages = std::make_unique<TargetLanguageMenuModel>(model);
    m_scene = std::make_unique<QmlScene>(QSize(340, 520));
    // The image provider must be known to the engine before the QML is loaded, since the cards
    // request their icons as soon as they are created.
    AppIconProvider::addTo(m_scene->engine(), m_icons);
    // The models are passed as plain pointers; the unique pointers in this class remain their
    // owners and must outlive the scene.
    QQuickItem *root = m_scene->load(scene,
        {{QStringLiteral("sources"), QVariant::fromValue(m_sources.get())},
            {QStringLiteral("languages"), QVariant::fromValue(m_languages.get())}});
    if (root) {
        m_scene->window().show();
        // Mouse events and polishing need a window that is really shown. A timeout gives a warning
        // and no failure, so the message in the log can explain a later check that fails.
        if (!QTest::qWaitForWindowExposed(&m_scene->window()))
            qWarning() << "window not exposed";
    }
    return root;
}

void SourceSectionsTest::click(QQuickItem *item)
{
    // A failed QVERIFY leaves the function it stands in, here click() alone. The test is marked as
    // failed, but its remaining lines still run.
    QVERIFY(item);
    // The click goes to a point of the window and not to the item, so Qt's own hit testing decides
    // who gets it, and a disabled control is tested as a user would meet it. An item of 100 by 40
    // at scene position (16, 16) is clicked at (66, 36).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&m_scene->window(), Qt::LeftButton, {}, centre.toPoint());
}

void SourceSectionsTest::shoot(const QString &name)
{
    // Pictures to look at beside the layout, only when asked for (QUENLITH_TEST_SHOTS=folder).
    const QString dir = qEnvironmentVariable("QUENLITH_TEST_SHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    m_scene->window().grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void SourceSectionsTest::appearanceShowsTheTabOfTheSelectedSource_data()
{
    // Each row gives the ID to select and the tab that must then be open when the scene first
    // appears.
    QTest::addColumn<QString>("sourceID");
    QTest::addColumn<Tab>("tab");
    QTest::newRow("microphone") << "mic" << Tab::Mic;
    QTest::newRow("system audio") << "system" << Tab::System;
    QTest::newRow("running application") << "app:512" << Tab::Apps;
    // An application that quit resolves to the microphone.
    QTest::newRow("quit application") << "app:999" << Tab::Mic;
}

void SourceSectionsTest::appearanceShowsTheTabOfTheSelectedSource()
{
    QFETCH(QString, sourceID);
    QFETCH(Tab, tab);
    ModelFixture &f = fixture();
    AppState &model = makeModel(f, sourceID);
    QVERIFY(load(model));
    auto *section = find<QQuickItem>(QStringLiteral("sourceSection"));
    QVERIFY(section);
    auto *vm = m_sources.get();
    QVERIFY(vm);
    // Checked without waiting, as nothing has been clicked: the tab has to follow from the
    // selected source alone.
    QCOMPARE(vm->tab(), tab);
    QVERIFY(vm->hoveredID().isNull());
    // The three checks together demand that one source's content is shown and the other two are
    // hidden.
    QCOMPARE(find(QStringLiteral("micCard"))->isVisible(), tab == Tab::Mic);
    QCOMPARE(find(QStringLiteral("systemCard"))->isVisible(), tab == Tab::System);
    QCOMPARE(find(QStringLiteral("appStrip"))->isVisible(), tab == Tab::Apps);
    // The highlight sits behind the visible tab from the start, without sliding there.
    QCOMPARE(find(QStringLiteral("tabHighlight"))->x(), find(QStringLiteral("tab%1").arg(int(tab)))->x());
    // The row's name becomes part of the file name with its spaces replaced: "system audio" is
    // saved as appearance-system-audio.png.
    shoot(QStringLiteral("appearance-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
}

void SourceSectionsTest::tabClicksWriteTheirSource()
{
    ModelFixture &f = fixture();
    AppState &model = makeModel(f);
    QVERIFY(load(model));
    auto *vm = m_sources.get();

    click(find(QStringLiteral("tab1")));
    // The state changes within the click itself and is compared at once; the items below may take
    // some frames to follow, so those checks poll.
    QCOMPARE(model.selectedSourceID(), QStringLiteral("system"));
    QCOMPARE(vm->tab(), Tab::System);
    QTRY_VERIFY(find(QStringLiteral("systemCard"))->isVisible());
    QTRY_VERIFY(!find(QStringLiteral("micCard"))->isVisible());
    // The highlight slides after a click, so the positions are equal only once it has arrived.
    QTRY_COMPARE(find(QStringLiteral("tabHighlight"))->x(), find(QStringLiteral("tab1"))->x());

    // The microphone tab writes its id even when it is the id already selected.
    click(find(QStringLiteral("tab0")));
    // Planted straight in the settings, behind the model's back. If the second click were skipped
    // because "mic" is already selected, the marker would still be there at the end.
    f.settings->setValue("sourceID", "marker");
    click(find(QStringLiteral("tab0")));
    QCOMPARE(model.selectedSourceID(), QStringLiteral("mic"));
    QCOMPARE(f.settings->value("sourceID").toString(), QStringLiteral("mic"));
}

void SourceSectionsTest::appsTabSelectsTheFirstApplicationOnlyWhenNoneIsChosen_data()
{
    QTest::addColumn<QString>("sourceID");
    QTest::addColumn<bool>("appsRunning");
    QTest::addColumn<QString>("expected");
    // The list is sorted by name: Google Chrome comes before Text Editor.
    QTest::newRow("from the microphone") << "mic" << true << "app:4242";
    // Coming from a source that is not an application, the tab picks row 0 of the sorted list, the
    // browser.
    QTest::newRow("from the system audio") << "system" << true << "app:4242";
    // The editor is in row 1, so a tab that picked the first application regardless would change
    // this to "app:4242".
    QTest::newRow("application already chosen") << "app:512" << true << "app:512";
    // An ID whose application is gone still counts as a choice and is kept, although the section
    // opens on the microphone for it.
    QTest::newRow("chosen application quit") << "app:999" << true << "app:999";
    // With an empty list there is nothing to pick, so the source stays as it was while the tab
    // itself still opens.
    QTest::newRow("nothing running") << "system" << false << "system";
}

void SourceSectionsTest::appsTabSelectsTheFirstApplicationOnlyWhenNoneIsChosen()
{
    QFETCH(QString, sourceID);
    QFETCH(bool, appsRunning);
    QFETCH(QString, expected);
    // makeModel() has already put two applications in the list. Clearing the candidates afterwards
    // shows whether the click reads them again: without a refresh the row count below would be 2
    // and not 0.
    ModelFixture &f = fixture();
    AppState &model = makeModel(f, sourceID);
    // The tab refreshes the list: what runs now is what counts.
    if (!appsRunning)
        f.applications.candidates.clear();
    QVERIFY(load(model));
    click(find(QStringLiteral("tab2")));
    QCOMPARE(model.selectedSourceID(), expected);
    auto *vm = m_sources.get();
    // The open tab is kept apart from the selected source. In the "nothing running" row the source
    // is still "system" here.
    QCOMPARE(vm->tab(), Tab::Apps);
    QCOMPARE(vm->apps()->rowCount(), appsRunning ? 2 : 0);
}

void SourceSectionsTest::cardsFollowSelectionAndHover()
{
    ModelFixture &f = fixture();
    AppState &model = makeModel(f, QStringLiteral("app:512"));
    QVERIFY(load(model));
    auto *vm = m_sources.get();
    AppCardListModel *cards = vm->apps();
    // Reads one role of a card straight from the list model, which answers at once, whereas the
    // card on screen eases towards the value.
    const auto role = [cards](int row, AppCardListModel::Role r) { return cards->data(cards->index(row), r); };
    // The model hands out the name in capitals; the candidate carries "Google Chrome".
    QCOMPARE(role(0, AppCardListModel::NameRole).toString(), QStringLiteral("GOOGLE CHROME"));
    QCOMPARE(role(0, AppCardListModel::SelectedRole).toBool(), false);
    QCOMPARE(role(1, AppCardListModel::SelectedRole).toBool(), true);

    QQuickItem *chrome = find(QStringLiteral("app:4242"));
    QVERIFY(chrome);
    // The point lies within the card. The hover thus comes from a real pointer move through the
    // QML, not from a call to the model.
    QTest::mouseMove(&m_scene->window(), chrome->mapToScene(QPointF(40, 30)).toPoint());
    QTRY_COMPARE(vm->hoveredID(), QStringLiteral("app:4242"));
    // The role holds the target scale as soon as the hover is known; the item reaches it some
    // frames later, so the next check waits.
    QCOMPARE(role(0, AppCardListModel::CardScaleRole).toDouble(), 1.03);
    QTRY_COMPARE(chrome->scale(), 1.03);
    // Leaving one card for another: the new card keeps the hover whatever order the two report in.
    vm->hoverEntered(QStringLiteral("app:512"));
    // The late report from the card that was left must not clear the hover, since by now it
    // belongs to another ID.
    vm->hoverLeft(QStringLiteral("app:4242"));
    QCOMPARE(vm->hoveredID(), QStringLiteral("app:512"));

    click(chrome);
    QCOMPARE(model.selectedSourceID(), QStringLiteral("app:4242"));
    QCOMPARE(role(0, AppCardListModel::SelectedRole).toBool(), true);
    QCOMPARE(role(1, AppCardListModel::SelectedRole).toBool(), false);
    shoot(QStringLiteral("apps-browser"));
}

void SourceSectionsTest::browserListAppearsChoosesTabsAndGoes()
{
    ModelFixture &f = fixture();
    AppState &model = makeModel(f, QStringLiteral("app:512"));
    QVERIFY(load(model));
    QQuickItem *list = find(QStringLiteral("browserTabs"));
    // The editor is selected and has no tabs to list.
    QVERIFY(!list->isVisible());

    click(find(QStringLiteral("app:4242")));
    // The tabs arrive later on the main queue; only then is the list shown.
    QVERIFY(!list->isVisible());
    // Runs the queued listing. The checks after it do not wait, so the list has to be visible as
    // soon as the rows are in.
    f.finishTabJobs();
    QVERIFY(list->isVisible());
    QVERIFY(find(QStringLiteral("tabHint"))->isVisible());

    auto *vm = m_sources.get();
    BrowserTabListModel *rows = vm->tabRows();
    // One row for "all tabs" plus the three from makeModel(): row 1 is "1:1", row 2 is "1:3" and
    // row 3 is "2:1".
    QCOMPARE(rows->rowCount(), 4);
    const auto row = [rows](int r, BrowserTabListModel::Role role) { return rows->data(rows->index(r), role); };
    QCOMPARE(row(0, BrowserTabListModel::TitleRole).toString(), QStringLiteral("ВСЕ ВКЛАДКИ"));
    // With no tab chosen the "all tabs" row counts as the selected one and carries the filled
    // marker; the other rows have the hollow one.
    QCOMPARE(row(0, BrowserTabListModel::MarkerRole).toString(), QStringLiteral("█"));
    QCOMPARE(row(2, BrowserTabListModel::TabIdRole).toString(), QStringLiteral("1:3"));
    QCOMPARE(row(2, BrowserTabListModel::MarkerRole).toString(), QStringLiteral("◦"));

    QList<QQuickItem *> rowItems;
    for (QQuickItem *item : items(list)) {
        // Asking an item for a property it lacks gives an invalid variant, which tells rows from
        // other items. The "all tabs" row passes too: its ID is empty, but the property exists.
        if (item->property("tabId").isValid())
            rowItems << item;
    }
    QCOMPARE(rowItems.size(), 4);
    // The rows are placed at the next polish after the list appeared.
    QTRY_VERIFY(rowItems.at(3)->y() > rowItems.at(2)->y() && rowItems.at(2)->y() > rowItems.at(1)->y());
    // Sorted from top to bottom, so that an index here means the same row as in the model.
    std::sort(rowItems.begin(), rowItems.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
    click(rowItems.at(2));
    QCOMPARE(model.selectedTabID(), QStringLiteral("1:3"));
    QCOMPARE(row(2, BrowserTabListModel::SelectedRole).toBool(), true);
    QCOMPARE(row(0, BrowserTabListModel::SelectedRole).toBool(), false);
    shoot(QStringLiteral("browser-tabs"));
    click(rowItems.at(0));
    // The "all tabs" row clears the choice: the ID is null, not merely some other string.
    QVERIFY(model.selectedTabID().isNull());
    QCOMPARE(row(0, BrowserTabListModel::SelectedRole).toBool(), true);

    // Leaving for the microphone hides the list in the same step, with no job to wait for.
    click(find(QStringLiteral("tab0")));
    QVERIFY(!list->isVisible());
    QVERIFY(!vm->showsBrowserTabs());
}

void SourceSectionsTest::namesAndTitlesAreDrawnAsTheyCame_data()
{
    OutsideText::addRows("text", m_trap);
}

// An application names itself and a web page titles its window: both are shown as they came.
void SourceSectionsTest::namesAndTitlesAreDrawnAsTheyCame()
{
    QFETCH(QString, text);
    QVERIFY(m_trap.isListening());
    ModelFixture &f = fixture();
    // makeModel() is not used here because the outside text has to stand in for both the browser's
    // name and a tab's title.
    f.applications.candidates = {editor, Candidate {browser.pid, browser.desktopEntryId, text}};
    f.windowHelper.answer(browser.pid, QStringLiteral("1\t1\t%1\n").arg(text).toUtf8());
    AppState &model = f.make();
    model.refreshApps();
    // Starting on the editor makes the click on the browser's card the thing that asks for the
    // tabs.
    model.setSelectedSourceID(QStringLiteral("app:512"));
    QVERIFY(load(model));
    click(find(QStringLiteral("app:4242")));
    f.finishTabJobs();
    QVERIFY(find(QStringLiteral("browserTabs"))->isVisible());

    // Finds a visible text by its exact content. The type is matched by its name because Qt keeps
    // the QQuickText class out of its public headers.
    const auto shown = [this](const QString &wanted) -> QQuickItem * {
        for (QQuickItem *item : items()) {
            if (item->inherits("QQuickText") && item->property("text").toString() == wanted)
                return item;
        }
        return nullptr;
    };
    // The card shows the name in capitals and the tab row shows the title unchanged, so the two
    // searches look for different strings.
    QVERIFY(OutsideText::drawnAsItCame(shown(text.toUpper()), text.toUpper()));
    QVERIFY(OutsideText::drawnAsItCame(shown(text), text));
    // Comes last, after both texts have been put on screen, as a fetch could only be set off by
    // showing them.
    QVERIFY(OutsideText::nothingFetched(m_scene->engine(), m_scene->root(), m_trap));
}

void SourceSectionsTest::everyControlIsDisabledWhileASessionRuns()
{
    ModelFixture &f = fixture();
    AppState &model = makeModel(f, QStringLiteral("app:4242"));
    QVERIFY(load(model));
    // The session starts after the scene is loaded, so the controls have to react to the change
    // and not just begin disabled.
    f.startConnected();
    QVERIFY(model.isRunning());
    auto *vm = m_sources.get();
    QVERIFY(!vm->controlsEnabled());

    // Names are collected instead of failing on the first one, so the message lists every control
    // that stayed enabled.
    QStringList enabled;
    for (QQuickItem *item : items()) {
        const QString name = item->objectName();
        // The length of 4 admits "tab0" to "tab2" and keeps out other names with the same
        // beginning, such as "tabHint" and "tabHighlight".
        const bool control = name.startsWith(QLatin1String("tab")) && name.size() == 4;
        if ((control || item->property("tabId").isValid() || name == u"targetMenuButton") && item->isEnabled())
            enabled << name + item->property("tabId").toString();
    }
    QVERIFY2(enabled.isEmpty(), qPrintable(enabled.join(u',')));
    // The button inside a card is what gets disabled. The card around it must go on reporting
    // hover, which the checks below rely on.
    for (const char *card : {"button:app:4242", "button:app:512"}) {
        QQuickItem *button = find(QString::fromLatin1(card));
        QVERIFY(button && !button->isEnabled());
    }

    // Clicks change nothing; a hovered card keeps its size.
    click(find(QStringLiteral("tab0")));
    click(find(QStringLiteral("app:512")));
    QCOMPARE(model.selectedSourceID(), QStringLiteral("app:4242"));
    QCOMPARE(vm->tab(), Tab::Apps);
    QQuickItem *editorCard = find(QStringLiteral("app:512"));
    QTest::mouseMove(&m_scene->window(), editorCard->mapToScene(QPointF(40, 30)).toPoint());
    // The hover is recorded during the session as well; just its effect on the size is held back.
    // That is why the card can grow later without another move.
    QTRY_COMPARE(vm->hoveredID(), QStringLiteral("app:512"));
    QCOMPARE(editorCard->scale(), 1.0);
    // Called directly, past the disabled controls: the models themselves must refuse a change
    // while the session runs.
    vm->selectTab(Tab::Mic);
    vm->selectApp(QStringLiteral("app:512"));
    QCOMPARE(model.selectedSourceID(), QStringLiteral("app:4242"));
    auto *languages = m_languages.get();
    QVERIFY(!languages->isEnabled());
    // "English" is the target the model starts with, so an unchanged value shows that the choice
    // was refused.
    languages->choose(QStringLiteral("German"));
    QCOMPARE(model.targetLanguage(), QStringLiteral("English"));
    shoot(QStringLiteral("running"));

    // The session ends (past the toggle's repeat guard): the hovered card grows again.
    f.scheduler.advance(std::chrono::seconds(1));
    // The toggle ends the running session, and the queued main work must run before the controls
    // can be expected to be enabled again.
    model.toggle();
    f.runMain();
    QVERIFY(vm->controlsEnabled());
    // The pointer has not moved since the session ended. The card grows because its ID is still
    // the hovered one and scaling is allowed again.
    QTRY_COMPARE(editorCard->scale(), 1.03);
}

void SourceSectionsTest::browserRowTitlesLeaveRoomForTheMarkOnlyWhenChosen()
{
    ModelFixture &f = fixture();
    AppState &model = makeModel(f);
    // Replaces the short titles from makeModel() before the browser is selected, since selecting
    // it is what requests the tabs.
    f.windowHelper.answer(4242,
        "1\t1\tA title far too long to fit in one row of the browser list, cut at its end\n"
        "1\t2\tAnother title far too long to fit in one row of the list, cut at its end\n");
    model.setSelectedSourceID(QStringLiteral("app:4242"));
    f.finishTabJobs();
    model.setSelectedTabID(QStringLiteral("1:1"));
    QVERIFY(load(model));
    QTRY_VERIFY(find(QStringLiteral("browserTabs"))->isVisible());
    int checked = 0;
    for (QQuickItem *row : items(find(QStringLiteral("browserTabs")))) {
        // Passes over items that are not rows and the "all tabs" row, whose ID is empty.
        if (!row->property("tabId").isValid() || row->property("tabId").toString().isEmpty())
            continue;
        QQuickItem *title = nullptr;
        QQuickItem *mark = nullptr;
        // The title is known by its object name, the mark by having a "shown" property.
        for (QQuickItem *child : row->childItems()) {
            if (child->objectName() == u"rowTitle")
                title = child;
            else if (child->property("shown").isValid())
                mark = child;
        }
        QVERIFY(title && mark);
        // For example, in a row 300 wide with a mark 12 wide, the title must end at 282 when the
        // row is not chosen and at 262 when it is.
        const bool chosen = row->property("selected").toBool();
        QCOMPARE(chosen, row->property("tabId").toString() == u"1:1");
        // Padding 10, the flexible space, the spacing 8 before it, and only on the chosen row the
        // mark with its spacing.
        QTRY_COMPARE(title->x() + title->width(), row->width() - 18 - (chosen ? mark->width() + 8 : 0));
        // Makes sure the title really was cut. A text that fitted would say nothing about the room
        // left for it.
        QVERIFY(title->property("truncated").toBool());
        ++checked;
    }
    // Without this count the test would also pass if the loop had found no rows at all.
    QCOMPARE(checked, 2);
    shoot(QStringLiteral("browser-tabs-long"));
}

void SourceSectionsTest::fixedHeightsHoldTheirLine()
{
    ModelFixture &f = fixture();
    AppState &model = makeModel(f, QStringLiteral("app:4242"));
    QVERIFY(load(model));
    QTRY_VERIFY(find(QStringLiteral("browserTabs"))->isVisible());
    QQuickItem *row = nullptr;
    // No break: the last row found is kept, and any one of them serves for measuring a height.
    for (QQuickItem *item : items(find(QStringLiteral("browserTabs")))) {
        if (item->property("tabId").isValid())
            row = item;
    }
    struct Case {
        const char *name;
        QQuickItem *item;
        // The space above and below added together, so 14 stands for both sides of the tab and not
        // for each.
        double verticalPadding;
    };
    // Each is its line (the tallest text in it) and its padding above and below, not less.
    const QList<Case> cases {
        {"source tab", find(QStringLiteral("tab0")), 14},
        {"browser-tab row", row, 10},
        {"target menu", find(QStringLiteral("targetMenuButton")), 20},
    };
    for (const Case &c : cases) {
        QVERIFY2(c.item, c.name);
        double line = 0;
        // Takes the tallest visible text anywhere inside the control. Hidden texts take no part in
        // the height.
        for (QQuickItem *item : items(c.item)) {
            if (item->inherits("QQuickText") && item->isVisible())
                line = std::max(line, item->implicitHeight());
        }
        QVERIFY2(line > 0, c.name);
        // The line is rounded up to a whole pixel first: a line of 15.4 in the source tab gives 16
        // + 14 = 30.
        QCOMPARE(c.item->height(), std::ceil(line) + c.verticalPadding);
    }
}

void SourceSectionsTest::cardHoverAndSelectionEaseAtTheirOwnPace()
{
    ModelFixture &f = fixture();
    AppState &model = makeModel(f, QStringLiteral("app:512"));
    QVERIFY(load(model));
    QQuickItem *chrome = find(QStringLiteral("app:4242"));
    QVERIFY(chrome);
    // Looks the fill up again on each call and reads its colour as it is at that moment, in the
    // middle of an animation if need be.
    const auto fill = [this, chrome](const char *name) {
        for (QQuickItem *item : items(chrome)) {
            if (item->objectName() == QLatin1String(name))
                return item->property("color").value<QColor>();
        }
        return QColor();
    };
    // The colour the hover fill must have once it has fully faded in.
    const QColor shade = QColor::fromRgbF(0.05, 0.05, 0.05);
    // From here on animations advance by the steps given below and not by real time. It is
    // installed before the pointer moves, so that the hover starts on this clock.
    SteppedAnimations clock;
    clock.install();

    QTest::mouseMove(&m_scene->window(), chrome->mapToScene(QPointF(40, 30)).toPoint());
    QTRY_VERIFY(chrome->property("hovered").toBool());
    // At 100 ms the hover fill is still on its way and at 125 ms it has arrived, which puts its
    // duration between the two.
    clock.step(100);
    QVERIFY(fill("hoverFill") != shade);
    clock.step(25);
    // Compared as 8-bit values: QColor's own equality also looks at finer components and would
    // reject colours that are the same on screen.
    QCOMPARE(fill("hoverFill").rgba(), shade.rgba());
    QCOMPARE(chrome->scale(), 1.03);

    click(chrome);
    QCOMPARE(model.selectedSourceID(), QStringLiteral("app:4242"));
    // The same 125 ms that completed the hover must not complete the selection. It has to be done
    // 30 ms later, at 155 ms, so the two cannot share one duration.
    clock.step(125);
    QVERIFY(fill("selectionFill").rgba() != Theme::panel().rgba());
    clock.step(30);
    QCOMPARE(fill("selectionFill").rgba(), Theme::panel().rgba());
    clock.uninstall();
}

void SourceSectionsTest::hoverGoesWithTheCardsWhenTheListChanges()
{
    ModelFixture &f = fixture();
    AppState &model = makeModel(f, QStringLiteral("app:4242"));
    QVERIFY(load(model));
    auto *vm = m_sources.get();
    // The pointer on the second card, the editor's.
    QQuickItem *editorCard = find(QStringLiteral("app:512"));
    // Until the cards are laid out the second one may still sit at 0, and a pointer position
    // worked out from that would land on the first card.
    QTRY_VERIFY(editorCard->x() > 0);
    // Kept in window coordinates, so it stays the same place on screen when the cards move beneath
    // it.
    const QPoint pointer = editorCard->mapToScene(QPointF(40, 30)).toPoint();
    QTest::mouseMove(&m_scene->window(), pointer);
    QTRY_COMPARE(vm->hoveredID(), QStringLiteral("app:512"));

    // The browser quits: the editor's card moves into the first place, away from the pointer.
    f.applications.candidates = {editor};
    model.refreshApps();
    QCOMPARE(vm->apps()->rowCount(), 1);
    // No mouse event was sent between the refresh and this check, so the hover has to be dropped
    // by the list change itself.
    QVERIFY(vm->hoveredID().isEmpty());
    // Looked up afresh, because a changed list may have replaced the items and an old pointer
    // could then be dangling.
    editorCard = find(QStringLiteral("app:512"));
    QVERIFY(editorCard);
    QTRY_COMPARE(editorCard->x(), 0.0);
    // Confirms the setup: the pointer now lies outside the moved card, so a scale of 1.0 is the
    // right one.
    QVERIFY(!editorCard->contains(editorCard->mapFromScene(pointer)));
    QCOMPARE(editorCard->scale(), 1.0);

    // The browser is back and the editor under the pointer again: the next move gives it the hover.
    f.applications.candidates = {editor, browser};
    model.refreshApps();
    QTRY_VERIFY(find(QStringLiteral("app:512"))->x() > 0);
    // One pixel to the side, so that the window sees a real change of position while the pointer
    // stays on the same card.
    QTest::mouseMove(&m_scene->window(), pointer + QPoint(1, 0));
    QTRY_COMPARE(vm->hoveredID(), QStringLiteral("app:512"));
    QTRY_COMPARE(find(QStringLiteral("app:512"))->scale(), 1.03);
}

void SourceSectionsTest::targetMenuOffersEveryLanguageButAuto()
{
    ModelFixture &f = fixture();
    AppState &model = f.make();
    // Stands on the stack, so it is gone before cleanup() destroys the fixture it refers to. No
    // scene is needed.
    TargetLanguageMenuModel vm(model);
    const QVariantList items = vm.items();
    QCOMPARE(items.size(), 14);
    QStringList names;
    for (const QVariant &item : items)
        names << item.toMap().value(QStringLiteral("name")).toString();
    // The full list begins with "Auto"; mid(1) drops it, and the menu must keep the order of the
    // rest.
    QCOMPARE(names, AppState::languages().mid(1));
    // A title is the flag, two spaces and the language's name in the interface language, which is
    // Russian unless a test changes it.
    QCOMPARE(items.at(1).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("🇺🇸  Английский"));
    QCOMPARE(vm.sourceFlag(), QStringLiteral("🌐"));
    QCOMPARE(vm.sourceLabel(), QStringLiteral("авто"));

    // Neither "Auto" nor an unknown name may become the target; both calls leave the "English" the
    // model began with.
    vm.choose(QStringLiteral("Auto"));
    vm.choose(QStringLiteral("Klingon"));
    QCOMPARE(model.targetLanguage(), QStringLiteral("English"));
    vm.choose(QStringLiteral("Japanese"));
    QCOMPARE(model.targetLanguage(), QStringLiteral("Japanese"));
    QCOMPARE(vm.targetFlag(), QStringLiteral("🇯🇵"));
    // The label beside the flag is in lower case, unlike the titles in the menu.
    QCOMPARE(vm.targetLabel(), QStringLiteral("японский"));
}

void SourceSectionsTest::targetMenuFollowsTheInterfaceLanguage()
{
    ModelFixture &f = fixture();
    AppState &model = f.make();
    TargetLanguageMenuModel vm(model);
    // The spies are connected before the language changes, as they record only what is emitted
    // afterwards.
    QSignalSpy texts(&vm, &TargetLanguageMenuModel::textsChanged);
    QSignalSpy target(&vm, &TargetLanguageMenuModel::targetChanged);
    model.setUiLanguage(UILanguage::en);
    QVERIFY(texts.count() >= 1);
    // The target is still English, but its label is worded in the interface language, so this
    // signal has to be sent as well. At least one emission is asked for; the exact number is left
    // open.
    QVERIFY(target.count() >= 1);
    QCOMPARE(vm.targetLabel(), QStringLiteral("english"));
    QCOMPARE(vm.sourceLabel(), QStringLiteral("auto"));
    QCOMPARE(vm.sectionTitle(), QStringLiteral("TRANSLATION"));
    // Items keep the display names as they are.
    QCOMPARE(vm.items().at(1).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("🇺🇸  English"));
}

void SourceSectionsTest::targetMenuItemSetsTheTarget()
{
    ModelFixture &f = fixture();
    AppState &model = makeModel(f);
    QVERIFY(load(model));
    QQuickItem *button = find(QStringLiteral("targetMenuButton"));
    click(button);
    // Searched as a plain object, because popups in Qt Quick Controls are not items themselves.
    QObject *menu = m_scene->root()->findChild<QObject *>(QStringLiteral("targetMenu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    QQuickItem *german = nullptr;
    // The entry may not exist until the menu has opened, so the lookup is repeated until it gives
    // something other than null.
    QTRY_VERIFY((german = find(QStringLiteral("language_German"))));
    QCOMPARE(german->property("text").toString(), QStringLiteral("🇩🇪  Немецкий"));
    shoot(QStringLiteral("target-menu"));
    QQuickItem *item = german;
    QVERIFY(item);
    // click() aims at the centre worked out from the item's size, so the entry must have its
    // layout before it is clicked.
    QTRY_VERIFY(item->isVisible() && item->width() > 0);
    click(item);
    QTRY_COMPARE(model.targetLanguage(), QStringLiteral("German"));
    QTRY_VERIFY(!menu->property("opened").toBool());
}

void SourceSectionsTest::flags_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    // The country code whose letters make up each flag. "Auto" is left out, as its sign is not
    // built from a country code.
    const QList<std::pair<const char *, const char *>> table {{"Russian", "RU"}, {"English", "US"}, {"Spanish", "ES"},
        {"German", "DE"}, {"French", "FR"}, {"Italian", "IT"}, {"Portuguese", "PT"}, {"Chinese", "CN"},
        {"Japanese", "JP"}, {"Korean", "KR"}, {"Ukrainian", "UA"}, {"Turkish", "TR"}, {"Arabic", "SA"},
        {"Hindi", "IN"}};
    for (const auto &[language, code] : table)
        QTest::newRow(language) << QString::fromLatin1(language) << QString::fromLatin1(code);
}

void SourceSectionsTest::flags()
{
    QFETCH(QString, language);
    QFETCH(QString, code);
    // Each half of a flag takes two UTF-16 units, so the string is turned into whole code points
    // before they are counted.
    const QList<uint> ucs4 = TargetLanguageMenuModel::flag(language).toUcs4();
    QCOMPARE(ucs4.size(), 2);
    // Regional indicator letters run from U+1F1E6 for A. For "DE", D is 3 further on, U+1F1E9, and
    // E is 4 further on, U+1F1EA.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(ucs4.at(i), uint(0x1F1E6 + (code.at(i).unicode() - 'A')));
    // The 14 languages of the table and "Auto".
    QCOMPARE(TargetLanguageMenuModel::flags().size(), 15);
    QCOMPARE(TargetLanguageMenuModel::flag(QStringLiteral("Auto")), QStringLiteral("🌐"));
    QCOMPARE(TargetLanguageMenuModel::flag(QStringLiteral("Klingon")), QStringLiteral("⚑"));
}

void SourceSectionsTest::iconLookupOrder_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("entryIcon");
    QTest::addColumn<bool>("windowIcon");
    QTest::addColumn<AppIconProvider::Origin>("origin");
    QTest::addColumn<QStringList>("asked");
    // What the fake source records when both places are asked, in order: the desktop entry with
    // its ID and size, then the window with its pid and size.
    const QStringList both {"entry org.example.Player 52", "window 77 52"};
    QTest::newRow("desktop entry first") << true << true << true << AppIconProvider::Origin::desktopEntry
                                         << QStringList {"entry org.example.Player 52"};
    // Without an icon for the entry the window is asked next, so both questions are on record.
    QTest::newRow("then the window") << true << false << true << AppIconProvider::Origin::window << both;
    QTest::newRow("then the placeholder") << true << false << false << AppIconProvider::Origin::placeholder << both;
    // Both icons are there to be had, yet nothing may be asked for a process that no longer runs;
    // hence the empty record.
    QTest::newRow("process gone") << false << true << true << AppIconProvider::Origin::placeholder << QStringList();
}

void SourceSectionsTest::iconLookupOrder()
{
    QFETCH(bool, running);
    QFETCH(bool, entryIcon);
    QFETCH(bool, windowIcon);
    QFETCH(AppIconProvider::Origin, origin);
    QFETCH(QStringList, asked);
    // A new source for each row, so the record of questions starts empty.
    auto icons = std::make_shared<FakeAppIconSource>();
    if (running)
        icons->running << 77;
    if (entryIcon)
        icons->entryIcons.insert(QStringLiteral("org.example.Player"), solid(Qt::red, 52));
    if (windowIcon)
        icons->windowIcons.insert(77, solid(Qt::blue, 52));
    AppIconProvider provider(icons);
    const AppIconProvider::Icon icon = provider.lookup(77, QStringLiteral("org.example.Player"), 52);
    QCOMPARE(icon.origin, origin);
    QCOMPARE(icons->asked, asked);
    // Holds for the placeholder too: it is drawn at the size asked for.
    QCOMPARE(icon.image.size(), QSize(52, 52));
    if (origin == AppIconProvider::Origin::placeholder) {
        // The dashed frame in the dim grey, nothing in the corners.
        QCOMPARE(icon.image.pixelColor(0, 0).alpha(), 0);
        // Looks for one nearly opaque pixel anywhere, stopping at the first, so the test does not
        // depend on where the dashes fall.
        bool drawn = false;
        for (int y = 0; y < 52 && !drawn; ++y)
            for (int x = 0; x < 52 && !drawn; ++x)
                drawn = icon.image.pixelColor(x, y).alpha() > 200;
        QVERIFY(drawn);
    }
}

void SourceSectionsTest::iconAddressesCarryPidAndEntry()
{
    // The slash and the space are there on purpose: the entry ID has to come through the address
    // whole, although a slash also separates it from the pid.
    const AppInfo app {77, QStringLiteral("org.example/odd name"), QStringLiteral("Player")};
    const QString source = AppCardListModel::iconSource(app);
    QVERIFY(source.startsWith(QLatin1String("image://appicon/77/")));
    auto icons = std::make_shared<FakeAppIconSource>();
    icons->running << 77;
    icons->entryIcons.insert(app.bundleID, solid(Qt::green, 39));
    AppIconProvider provider(icons);
    QSize size;
    // The QML engine strips the scheme and the provider's name before it calls requestImage(), so
    // the test does the same by hand.
    const QImage image = provider.requestImage(source.mid(QStringLiteral("image://appicon/").size()), &size, {39, 39});
    // The recorded ID has its slash and space again, which shows that the address was turned back
    // into the original.
    QCOMPARE(icons->asked, QStringList {"entry org.example/odd name 39"});
    QCOMPARE(size, QSize(39, 39));
    QCOMPARE(image.pixelColor(5, 5), QColor(Qt::green));
}

void SourceSectionsTest::windowIconValuesAreParsed()
{
    // Two images (2x1 and 1x1), then one that claims more pixels than the value holds.
    const std::vector<std::uint32_t> words {2, 1, 0xFFFF0000, 0xFF00FF00, 1, 1, 0x80000000, 4, 4, 1, 2};
    // Each image is a width, a height and then width times height pixels. The first uses four
    // words and the second three; the last claims 4 x 4 = 16 pixels with two words left, so it is
    // dropped while the two before it are kept.
    const auto icons = EwmhDisplay::parseIcons(words.data(), words.size());
    QCOMPARE(icons.size(), std::size_t(2));
    QCOMPARE(icons.at(0).width, 2u);
    QCOMPARE(icons.at(0).argb, (std::vector<std::uint32_t> {0xFFFF0000, 0xFF00FF00}));
    QCOMPARE(icons.at(1).argb, (std::vector<std::uint32_t> {0x80000000}));
    // A single word cannot hold both a width and a height, so there is no image.
    QVERIFY(EwmhDisplay::parseIcons(words.data(), 1).empty());
    // A width of 0 ends the parsing: the complete 1x1 image after it is not returned either.
    const std::vector<std::uint32_t> empty {0, 5, 1, 1, 7};
    QVERIFY(EwmhDisplay::parseIcons(empty.data(), empty.size()).empty());
}

// Supplies main() with a GUI application, which the window and the QML scene need. The moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(SourceSectionsTest)
#include "SourceSectionsTest.moc"
