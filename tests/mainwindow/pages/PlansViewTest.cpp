// The subscription, payments and profile pages and the update banner, loaded offscreen on a real
// root and account manager over the local backend double: the buttons clicked as a user would, what
// each shows afterwards, the table's columns, the names every control offers to accessibility, and
// the pages reached through the dashboard's own frame.

#include "PlansFixture.h"
#include "mainwindow/pages/ProfileAvatarImage.h"
#include "mainwindow/pages/ProfilePageModel.h"
#include "mainwindow/pages/SubscriptionPageModel.h"
#include "platform/update/UpdateDoubles.h"
#include "shell/update/UpdateManager.h"
#include "theme/OutsideText.h"
#include "theme/QuickItems.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The shared accounts keep their plan for the whole run: the pro one is only used where nothing
// changes its plan or where the change is refused. A test that really switches a plan adds its own
// account.
const QString proEmail = QStringLiteral("view-pro@example.org");
const QString freeEmail = QStringLiteral("view-free@example.org");

// The pages come from the QML module compiled into the program, so a wrong file name shows up as a
// component that is not ready, and load() then returns null.
QString pageUrl(const QString &file)
{
    return QStringLiteral("qrc:/qt-project.org/imports/Quenlith/MainWindow/") + file;
}

} // namespace

// One backend double serves the whole run, while each test builds its own rig on top of it. A test
// first calls start() with an account, then load() for a single page or the rig's open() for the
// whole window, and only then item(), textOf() or click(), which all work on that rig. Accounts,
// stored settings and the backend's record of requests outlive a test, so tests clear what they
// depend on.
class PlansViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test runs this after each test function and after each data row, also when a check has
    // failed.
    void cleanup();

    void subscriptionButtonSwitchesThePlan();
    void failedSwitchShowsTheErrorInThePageFooter();
    void paymentsDescriptionTakesTheWidthLeft();
    void profileNameTypedIsShownAndStored();
    void theDisplayNameWrapsInADefaultSizedWindow();
    void profileTextsAreDrawnAsTheyCame_data();
    void profileTextsAreDrawnAsTheyCame();
    void avatarButtonChoosesAPictureAndSignOutEndsTheSession();
    void bannerShowsOnlyWithAVersionAndItsButtonsWork();
    void everyButtonIsNamedByItsText();
    void bannerCardTakesTheClicksOverTheSignInScreen();
    void framesSidebarOpensEachPage();
    void pictureFillsTheSquareCroppedEvenly_data();
    void pictureFillsTheSquareCroppedEvenly();
    void pictureIsClippedToTheRoundedSquare();

private:
    // A failed check in this helper or in click() returns from the helper only; the calling test
    // goes on, with the failure already recorded.
    void start(const QString &email);
    // Returns null when the page can't be created or the window is not exposed, so callers wrap it
    // in QVERIFY before they touch any item.
    QQuickItem *load(const QString &file, QSize size = QSize(1000, 760));
    [[nodiscard]] QQuickItem *item(const QString &objectName) const;
    [[nodiscard]] QString textOf(const QString &objectName) const;
    void click(const QString &objectName);
    void shoot(const QString &name);

    // Declared before the rig, which is built on it, so that it is destroyed after the rig.
    BackendDouble m_backend;
    QTemporaryDir m_home;
    std::unique_ptr<PlansFixture> m_rig;
    OutsideText::AddressTrap m_trap;
};

void PlansViewTest::initTestCase()
{
    // The application's own settings and picture file go to a private folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Quenlith"));
    // A QSettings made without arguments finds its file by these two names, so they are set before
    // the first one is created. The path set next likewise counts only for objects created later.
    QCoreApplication::setApplicationName(QStringLiteral("Quenlith"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.filePath(QStringLiteral("config")));
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
    QVERIFY(m_backend.start());
    PlansFixture::addUser(m_backend, proEmail, QJsonObject {{QStringLiteral("plan"), QStringLiteral("pro")}});
    PlansFixture::addUser(m_backend, freeEmail);
}

void PlansViewTest::cleanup()
{
    // The window, the engine and the root go away between tests, so no page or session carries
    // over into the next one.
    m_rig.reset();
}

void PlansViewTest::start(const QString &email)
{
    m_rig = std::make_unique<PlansFixture>(m_backend);
    // The tests compare English captions, so the language is set rather than taken from the
    // machine.
    m_rig->setRussian(false);
    // An empty address starts without a session, which is how the banner tests get the sign-in
    // state.
    QVERIFY(m_rig->start(email));
}

QQuickItem *PlansViewTest::load(const QString &file, QSize size)
{
    QQuickWindow &window = m_rig->makeWindow(size);
    // The main window's backdrop colour, so the pictures show the page as it is seen.
    window.setColor(QColor(0x0b, 0x0b, 0x0c));
    // A qrc address is local and loads synchronously, so readiness can be checked on the next line
    // without waiting.
    QQmlComponent component(m_rig->qml.get(), QUrl(pageUrl(file)));
    if (!component.isReady()) {
        qWarning() << component.errorString();
        return nullptr;
    }
    // The root is handed over as an initial property, so it is in place before the page's bindings
    // first run; setting it after creation would let them run once without it.
    QObject *object
        = component.createWithInitialProperties({{QStringLiteral("root"), QVariant::fromValue(m_rig->root.get())}});
    // The cast gives null both when creation failed and when the file's top object is not a visual
    // item.
    auto *page = qobject_cast<QQuickItem *>(object);
    if (!page) {
        qWarning() << component.errorString();
        return nullptr;
    }
    // The two parents do different jobs: the parent item puts the page into the scene, and the
    // QObject parent makes the window own it. The component can therefore go out of scope here
    // while the page lives as long as its window.
    page->setParentItem(window.contentItem());
    page->setParent(&window);
    // Placed as the frame places a page: padded 28, as wide as the area allows.
    page->setPosition(QPointF(28, 28));
    // 28 is taken off on either side: a window 1000 wide gives a page 944 wide. The height is left
    // to the page itself.
    page->setWidth(size.width() - 56);
    window.show();
    // Clicks and grabbed pictures need a window that is really on show, so the page is handed out
    // only after that.
    if (!QTest::qWaitForWindowExposed(&window))
        return nullptr;
    return page;
}

QQuickItem *PlansViewTest::item(const QString &objectName) const
{
    return m_rig->item(objectName);
}

QString PlansViewTest::textOf(const QString &objectName) const
{
    QQuickItem *found = item(objectName);
    // A missing item gives a text such as "<no planFooter>", so the comparison fails with the name
    // in its message instead of crashing on a null pointer.
    return found ? found->property("text").toString() : QStringLiteral("<no %1>").arg(objectName);
}

void PlansViewTest::click(const QString &objectName)
{
    // The centre is computed from the item's geometry, so pending changes have to be worked off
    // first or the click could land where the item used to be.
    m_rig->settle();
    QQuickItem *target = item(objectName);
    QVERIFY2(target, qPrintable(objectName));
    // A hidden item still has a position and a size; without this check the click would go to
    // whatever lies at that place.
    QVERIFY2(target->isVisible(), qPrintable(objectName));
    // Scene coordinates are the window's own coordinates, which is what mouseClick expects. The
    // click goes through normal delivery, so an item lying on top receives it.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_rig->window.get(), Qt::LeftButton, {}, centre.toPoint());
}

void PlansViewTest::shoot(const QString &name)
{
    // Pictures to look at beside the layout, only when asked for (QUENLITH_TEST_SHOTS=folder).
    const QString folder = qEnvironmentVariable("QUENLITH_TEST_SHOTS");
    if (folder.isEmpty())
        return;
    m_rig->settle();
    // This also succeeds when the folder already exists. A shot named "banner" ends up as
    // plans-banner.png in it.
    QDir().mkpath(folder);
    m_rig->window->grabWindow().save(folder + QStringLiteral("/plans-") + name + QStringLiteral(".png"));
}

void PlansViewTest::subscriptionButtonSwitchesThePlan()
{
    // The switch stays stored on the backend for the rest of the run, so it is done on an account
    // no other test uses.
    const QString email = QStringLiteral("view-switch@example.org");
    PlansFixture::addUser(m_backend, email);
    start(email);
    QVERIFY(load(QStringLiteral("SubscriptionPage.qml")));
    shoot(QStringLiteral("subscription-free"));
    // These pointers are read again after the switch, so the cards must change in place and not be
    // created anew.
    QQuickItem *free = item(QStringLiteral("planCard-free"));
    QQuickItem *pro = item(QStringLiteral("planCard-pro"));
    QVERIFY(free && pro);
    QVERIFY(free->property("accented").toBool());
    QVERIFY(!pro->property("accented").toBool());
    // Three equal cards at least 360 high, 14 apart.
    QQuickItem *start = item(QStringLiteral("planCard-start"));
    QCOMPARE(free->width(), pro->width());
    QVERIFY(free->height() >= 360);
    // Both x values are relative to the same parent, so the difference is the gap between
    // neighbouring cards.
    QCOMPARE(start->x() - (free->x() + free->width()), 14.0);

    // The current plan's button takes no click.
    m_backend.clearRequests();
    click(QStringLiteral("planButton-free"));
    // There is no signal for a request that is not sent, so a wrong one is given a moment to
    // arrive before the list is checked.
    QTest::qWait(50);
    QVERIFY(m_backend.requests(QStringLiteral("/auth/v1/user")).isEmpty());

    // Holding the answer back for 300 ms keeps the working state up long enough to be seen; an
    // instant answer could end it before the first check.
    m_backend.delayAnswers("PUT", QStringLiteral("/auth/v1/user"), 300);
    click(QStringLiteral("planButton-pro"));
    QTRY_VERIFY(m_rig->auth->isWorking());
    m_rig->settle();
    shoot(QStringLiteral("subscription-working"));
    // The dots are read on a button that was not clicked: the working state shows on other plans
    // too, not just on the chosen one.
    QCOMPARE(item(QStringLiteral("planButton-start"))->property("label").toString(), QStringLiteral("• • •"));
    QTRY_VERIFY(!m_rig->auth->isWorking());
    QTRY_VERIFY(pro->property("accented").toBool());
    QVERIFY(!free->property("accented").toBool());
    QCOMPARE(item(QStringLiteral("planButton-pro"))->property("label").toString(), QStringLiteral("CURRENT PLAN"));
    // The requests were cleared before the click on the current plan, so this count covers both
    // clicks: none from the first and one from the second.
    QCOMPARE(m_backend.requests(QStringLiteral("/auth/v1/user")).size(), 1);
    shoot(QStringLiteral("subscription-pro"));
}

void PlansViewTest::failedSwitchShowsTheErrorInThePageFooter()
{
    start(proEmail);
    QVERIFY(load(QStringLiteral("SubscriptionPage.qml")));
    const QString note
        = QStringLiteral("Your selected plan is saved to your account. Payments and charges are not connected yet.");
    QCOMPARE(textOf(QStringLiteral("planFooter")), note);
    // The message in the refused answer is the very text expected in the footer below, so the page
    // must show the backend's words rather than its own.
    m_backend.forceAnswer("PUT", QStringLiteral("/auth/v1/user"), 503, R"({"msg":"Try again later"})");
    click(QStringLiteral("planButton-start"));
    QTRY_COMPARE(textOf(QStringLiteral("planFooter")), QStringLiteral("Try again later"));
    QCOMPARE(m_rig->root->planUpdateError(), std::optional(QStringLiteral("Try again later")));
    // A refused switch leaves the accent on the old plan; the page must not move it ahead of the
    // answer.
    QVERIFY(item(QStringLiteral("planCard-pro"))->property("accented").toBool());
    shoot(QStringLiteral("subscription-failed"));

    // The failure belongs to the root: a new page shows it still.
    QVERIFY(load(QStringLiteral("SubscriptionPage.qml")));
    QCOMPARE(textOf(QStringLiteral("planFooter")), QStringLiteral("Try again later"));
}

void PlansViewTest::paymentsDescriptionTakesTheWidthLeft()
{
    start(freeEmail);
    QQuickItem *page = load(QStringLiteral("PaymentsPage.qml"));
    QVERIFY(page);
    m_rig->settle();
    shoot(QStringLiteral("payments"));
    QQuickItem *columns = item(QStringLiteral("paymentsColumns"));
    QVERIFY(columns);
    QList<QQuickItem *> captions;
    for (QQuickItem *child : columns->childItems()) {
        // The text type has no public C++ header, so it is recognised by class name. Other
        // children are skipped, and the captions keep the order in which the row holds them, which
        // the indexes below rely on.
        if (child->inherits("QQuickText"))
            captions << child;
    }
    QCOMPARE(captions.size(), 4);
    QCOMPARE(captions.at(0)->width(), 150.0);
    QCOMPARE(captions.at(2)->width(), 130.0);
    QCOMPARE(captions.at(3)->width(), 120.0);
    const qreal spacing = columns->property("spacing").toReal();
    // The three fixed columns take 150 + 130 + 120 = 400, and four captions have three gaps. A row
    // 900 wide with a spacing of 10 would leave 900 - 400 - 30 = 470 for the description.
    QCOMPARE(captions.at(1)->width(), columns->width() - 400 - 3 * spacing);
    // The table fills the page, and the empty state is at least 250 high below the divider.
    QQuickItem *table = item(QStringLiteral("paymentsTable"));
    QCOMPARE(table->width(), page->width());
    // Apart from the height of the caption row the sum is 305. It is a lower bound, so the table
    // may be taller.
    QVERIFY(table->height() >= 40 + columns->height() + 14 + 1 + 250);
}

void PlansViewTest::profileNameTypedIsShownAndStored()
{
    // The settings file is shared by all tests of the run, and a name left in it would hide the
    // fallback name checked first.
    QSettings().remove(QLatin1String(ProfilePageModel::profileNameKey));
    start(freeEmail);
    QVERIFY(load(QStringLiteral("ProfilePage.qml")));
    QCOMPARE(textOf(QStringLiteral("displayName")), QStringLiteral("Quenlith profile"));
    QCOMPARE(textOf(QStringLiteral("identityEmail")), freeEmail);
    QCOMPARE(textOf(QStringLiteral("emailField")), freeEmail);
    QCOMPARE(item(QStringLiteral("deviceCard"))->width(), 320.0);

    click(QStringLiteral("profileNameInput"));
    // Key events go to the item with active focus, so typing before the field has it would lose
    // letters.
    QTRY_VERIFY(item(QStringLiteral("profileNameInput"))->hasActiveFocus());
    for (const char key : {'A', 'd', 'a'})
        QTest::keyClick(m_rig->window.get(), key);
    // There is no waiting here: the shown name and the stored one must both follow the keys at
    // once.
    QCOMPARE(textOf(QStringLiteral("displayName")), QStringLiteral("Ada"));
    QCOMPARE(QSettings().value(QLatin1String(ProfilePageModel::profileNameKey)).toString(), QStringLiteral("Ada"));
    shoot(QStringLiteral("profile-named"));
    // One Backspace for each letter of "Ada", which leaves the field empty and brings the fallback
    // back.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(m_rig->window.get(), Qt::Key_Backspace);
    QCOMPARE(textOf(QStringLiteral("displayName")), QStringLiteral("Quenlith profile"));
    // A removed key and a stored empty string both read as an empty string, so either way of
    // clearing the name passes.
    QCOMPARE(QSettings().value(QLatin1String(ProfilePageModel::profileNameKey)).toString(), QString());

    // Switching the language changes the fallback while the page is open.
    m_rig->setRussian(true);
    QCOMPARE(textOf(QStringLiteral("displayName")), QStringLiteral("Профиль Quenlith"));
    shoot(QStringLiteral("profile-ru"));

    // The field is known by its visible caption, its placeholder describing it, in either language.
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(item(QStringLiteral("profileNameInput")));
    QVERIFY(field);
    QCOMPARE(field->role(), QAccessible::EditableText);
    QCOMPARE(field->text(QAccessible::Name), QStringLiteral("ИМЯ"));
    QCOMPARE(field->text(QAccessible::Description), QStringLiteral("Введите имя"));
}

void PlansViewTest::theDisplayNameWrapsInADefaultSizedWindow()
{
    QSettings().remove(QLatin1String(ProfilePageModel::profileNameKey));
    start(freeEmail);
    // The page area of the 980 point wide main window: less the sidebar and its divider.
    QVERIFY(load(QStringLiteral("ProfilePage.qml"), QSize(980 - 221, 680)));
    // The page is 703 wide here, 759 less 28 on either side. Whether the name fits is known only
    // after layout.
    m_rig->settle();
    QQuickItem *name = item(QStringLiteral("displayName"));
    QVERIFY(name);
    QCOMPARE(name->property("text").toString(), QStringLiteral("Quenlith profile"));
    // A cut-off name is what fails here. The line count below accepts one line as well as several,
    // since font widths differ between machines.
    QVERIFY(!name->property("truncated").toBool());
    QVERIFY(name->property("lineCount").toInt() >= 1);
    shoot(QStringLiteral("profile-default-width"));
}

void PlansViewTest::profileTextsAreDrawnAsTheyCame_data()
{
    // The rows are made with the same trap that the test later asks about fetches.
    OutsideText::addRows("text", m_trap);
}

// The name comes from the settings, the address from the account and the device facts from the
// system: each is shown as it came.
void PlansViewTest::profileTextsAreDrawnAsTheyCame()
{
    QFETCH(QString, text);
    // A trap that isn't listening could not notice a fetch, and the last check would then prove
    // nothing.
    QVERIFY(m_trap.isListening());
    // Stored before the page exists, so the page finds the name in the settings as it would after
    // a restart.
    QSettings().setValue(QLatin1String(ProfilePageModel::profileNameKey), text);
    const QString address = text + QStringLiteral("@example.org");
    // The address contains the row's text, so every row signs in with an account of its own.
    PlansFixture::addUser(m_backend, address);
    start(address);
    QQuickItem *page = load(QStringLiteral("ProfilePage.qml"));
    QVERIFY(page);
    auto *profile = page->property("profile").value<ProfilePageModel *>();
    QVERIFY(profile);
    // The machine's real facts are replaced by the row's text, the computer first and the system
    // second.
    profile->setDeviceFacts({text, text + QStringLiteral(" · Linux")});
    m_rig->settle();

    // Finds the value in a row by its content, as the row may hold other texts too. The value must
    // not be empty: an item without a text property reads as an empty string and would match.
    const auto valueIn = [this](const QString &row, const QString &value) -> QQuickItem * {
        for (QQuickItem *child : QuickItems::descendants(item(row))) {
            if (child->property("text").toString() == value)
                return child;
        }
        return nullptr;
    };
    QVERIFY(OutsideText::drawnAsItCame(item(QStringLiteral("displayName")), text));
    QVERIFY(OutsideText::drawnAsItCame(item(QStringLiteral("identityEmail")), address));
    QVERIFY(OutsideText::drawnAsItCame(item(QStringLiteral("emailField")), address));
    QVERIFY(OutsideText::drawnAsItCame(valueIn(QStringLiteral("computerRow"), text), text));
    QVERIFY(OutsideText::drawnAsItCame(
        valueIn(QStringLiteral("systemRow"), text + QStringLiteral(" · Linux")), text + QStringLiteral(" · Linux")));
    QVERIFY(OutsideText::nothingFetched(*m_rig->qml, page, m_trap));
    // Keeps the odd name from later tests. A failed check above skips this line, which is why
    // tests that need the fallback name also remove the key at their start.
    QSettings().remove(QLatin1String(ProfilePageModel::profileNameKey));
}

void PlansViewTest::avatarButtonChoosesAPictureAndSignOutEndsTheSession()
{
    start(freeEmail);
    QQuickItem *page = load(QStringLiteral("ProfilePage.qml"));
    QVERIFY(page);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("photo.png"));
    QImage photo(640, 400, QImage::Format_ARGB32);
    photo.fill(QColor(40, 120, 200));
    QVERIFY(photo.save(source));
    int asked = 0;
    // Stands in for the file dialog, which a test can't operate. The counter shows that one click
    // asks exactly once.
    m_rig->pickPicture = [&] {
        ++asked;
        return source;
    };
    QVERIFY(page->property("profile").value<ProfilePageModel *>());
    // No picture has been chosen yet, so the image item is there but hidden; its becoming visible
    // is the sign that the choice went through.
    QVERIFY(!item(QStringLiteral("avatarImage"))->isVisible());

    click(QStringLiteral("avatarButton"));
    QCOMPARE(asked, 1);
    QTRY_VERIFY(item(QStringLiteral("avatarImage"))->isVisible());
    // The chosen file is 640 by 400, yet the page holds a 512 by 512 image, so the picture is made
    // square before it is shown.
    QCOMPARE(item(QStringLiteral("avatarImage"))->property("image").value<QImage>().size(), QSize(512, 512));
    shoot(QStringLiteral("profile-picture"));

    // As with the plan switch, the delay keeps the working state observable, here for the button's
    // accessible name.
    m_backend.delayAnswers("POST", QStringLiteral("/auth/v1/logout"), 300);
    click(QStringLiteral("signOutButton"));
    QTRY_VERIFY(m_rig->auth->isWorking());
    m_rig->settle();
    QAccessibleInterface *signOut = QAccessible::queryAccessibleInterface(item(QStringLiteral("signOutButton")));
    QVERIFY(signOut);
    QCOMPARE(signOut->text(QAccessible::Name), QStringLiteral("• • •"));
    QTRY_COMPARE(m_rig->root->screen(), QStringLiteral("signIn"));
}

void PlansViewTest::bannerShowsOnlyWithAVersionAndItsButtonsWork()
{
    start(QString());
    UpdaterRig updater;
    UpdateManager manager(updater.services(), UpdaterRig::options());
    // Given to the root before the banner is created, so the banner finds the manager from its
    // first binding on.
    m_rig->root->setUpdates(&manager);
    QQuickItem *banner = load(QStringLiteral("UpdateBanner.qml"), QSize(520, 200));
    QVERIFY(banner);
    // Placed as the window places it: its own size, 18 from the top and right edges.
    banner->setSize(QSizeF(banner->implicitWidth(), banner->implicitHeight()));
    // With the width of 440 checked below, the left edge is at 520 - 18 - 440 = 62.
    banner->setPosition(QPointF(520 - 18 - banner->implicitWidth(), 18));
    QVERIFY(!banner->isVisible());

    manager.setAvailableVersion(QStringLiteral("2.0"));
    QVERIFY(banner->isVisible());
    QCOMPARE(banner->width(), 440.0);
    QCOMPARE(textOf(QStringLiteral("updateVersionLine")), QStringLiteral("Quenlith 2.0"));
    shoot(QStringLiteral("banner"));

    // LATER moves it out over 0.18 s; it is gone afterwards and takes no clicks.
    click(QStringLiteral("updateLaterButton"));
    // The version is gone at once while the banner is still visible, so its visibility can't
    // simply follow the version: it has to last until the movement ends.
    QVERIFY(manager.availableVersion().isNull());
    QVERIFY(banner->isVisible());
    QTRY_VERIFY(!banner->isVisible());
    QVERIFY(updater.source.requests.isEmpty());

    // UPDATE removes it at once and starts the check.
    manager.setAvailableVersion(QStringLiteral("2.0"));
    QVERIFY(banner->isVisible());
    click(QStringLiteral("updateNowButton"));
    // Checked without waiting, unlike after LATER: this way out has no movement.
    QVERIFY(!banner->isVisible());
    // No request had been made up to the LATER check, so this one comes from the UPDATE click.
    QCOMPARE(updater.source.requests.size(), 1);
}

void PlansViewTest::everyButtonIsNamedByItsText()
{
    start(proEmail);
    struct Case {
        QString file;
        QString button;
        QString name;
    };
    UpdaterRig updater;
    UpdateManager manager(updater.services(), UpdaterRig::options());
    m_rig->root->setUpdates(&manager);
    // The banner shows only with a version, so one is set before its two cases are loaded.
    manager.setAvailableVersion(QStringLiteral("3.1"));
    const QList<Case> cases {
        {QStringLiteral("SubscriptionPage.qml"), QStringLiteral("planButton-free"), QStringLiteral("SELECT PLAN")},
        {QStringLiteral("SubscriptionPage.qml"), QStringLiteral("planButton-pro"), QStringLiteral("CURRENT PLAN")},
        {QStringLiteral("ProfilePage.qml"), QStringLiteral("signOutButton"), QStringLiteral("SIGN OUT")},
        {QStringLiteral("ProfilePage.qml"), QStringLiteral("avatarButton"), QStringLiteral("Change profile photo")},
        {QStringLiteral("UpdateBanner.qml"), QStringLiteral("updateLaterButton"), QStringLiteral("LATER")},
        {QStringLiteral("UpdateBanner.qml"), QStringLiteral("updateNowButton"), QStringLiteral("UPDATE")},
    };
    // Each case loads its page afresh, so no case depends on the one before. The plan captions
    // expect the pro account: its own button reads CURRENT PLAN and the free one SELECT PLAN.
    for (const Case &entry : cases) {
        QVERIFY(load(entry.file));
        QQuickItem *button = item(entry.button);
        QVERIFY2(button, qPrintable(entry.button));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY2(accessible, qPrintable(entry.button));
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), entry.name);
    }
}

void PlansViewTest::bannerCardTakesTheClicksOverTheSignInScreen()
{
    start(QString());
    UpdaterRig updater;
    UpdateManager manager(updater.services(), UpdaterRig::options());
    m_rig->root->setUpdates(&manager);
    // Opens the whole window instead of one page, because the test is about what lies over what.
    QVERIFY(m_rig->open(QSize(980, 680)));
    QTRY_COMPARE(m_rig->root->screen(), QStringLiteral("signIn"));
    QTRY_VERIFY(item(QStringLiteral("languageRU")));
    // English must be the current language here, since the check after the click takes unchanged
    // English as proof that RU was not reached.
    m_rig->setRussian(false);
    manager.setAvailableVersion(QStringLiteral("2.0"));
    m_rig->settle();
    shoot(QStringLiteral("banner-over-sign-in"));

    // The banner's card lies over the language switch: a click on the card's padding, above its
    // buttons and over the RU button, lands on the card and nowhere else.
    const auto sceneRect = [this](const QString &name) {
        QQuickItem *found = item(name);
        // A missing item gives an empty rectangle, which contains no point, so the checks on the
        // click point fail cleanly.
        return found ? found->mapRectToScene(QRectF(0, 0, found->width(), found->height())) : QRectF();
    };
    const QRectF russian = sceneRect(QStringLiteral("languageRU"));
    const QRectF card = sceneRect(QStringLiteral("updateBanner"));
    const QRectF later = sceneRect(QStringLiteral("updateLaterButton"));
    const QRectF update = sceneRect(QStringLiteral("updateNowButton"));
    // Halfway between the lower of the two top edges and the top of LATER. With RU starting at 20,
    // the card at 18 and LATER at 60, y would be (20 + 60) / 2 = 40. The two checks below confirm
    // that the real layout leaves such a spot.
    const QPointF under(russian.center().x(), (std::max(russian.top(), card.top()) + later.top()) / 2);
    QVERIFY(russian.contains(under) && card.contains(under));
    QVERIFY(!later.contains(under) && !update.contains(under));
    QTest::mouseClick(m_rig->window.get(), Qt::LeftButton, {}, under.toPoint());
    m_rig->settle();
    QCOMPARE(m_rig->engine.model->uiLanguage(), UILanguage::en);
    // The version is still offered, so the click on the padding did not dismiss the banner either.
    QVERIFY(!manager.availableVersion().isNull());
    QQuickItem *banner = item(QStringLiteral("updateBanner"));

    // On its way out the card keeps its version line; once gone, the switch is reached again.
    click(QStringLiteral("updateLaterButton"));
    QVERIFY(manager.availableVersion().isNull());
    QVERIFY(banner->isVisible());
    // The manager has no version any more, so the banner must hold on to the text itself while it
    // moves out.
    QCOMPARE(textOf(QStringLiteral("updateVersionLine")), QStringLiteral("Quenlith 2.0"));
    QTRY_VERIFY(!banner->isVisible());
    // The same point as before, now with nothing over it. That the language changes proves the
    // point does lie on the RU button and that the card alone had stopped the first click.
    QTest::mouseClick(m_rig->window.get(), Qt::LeftButton, {}, under.toPoint());
    QTRY_COMPARE(m_rig->engine.model->uiLanguage(), UILanguage::ru);
}

void PlansViewTest::framesSidebarOpensEachPage()
{
    start(proEmail);
    QVERIFY(m_rig->open(QSize(1100, 760)));
    QTRY_COMPARE(m_rig->root->screen(), QStringLiteral("dashboard"));

    // Pairs each section with an item found on its page, whose presence shows that the page was
    // loaded.
    const QList<std::pair<QString, QString>> pages {
        {QStringLiteral("subscription"), QStringLiteral("planCard-pro")},
        {QStringLiteral("payments"), QStringLiteral("paymentsTable")},
        {QStringLiteral("profile"), QStringLiteral("identityCard")},
    };
    for (const auto &[section, marker] : pages) {
        // The section is chosen through the root, and the frame has to react by loading the page,
        // which may take a moment; hence the waiting check.
        m_rig->root->selectSection(section);
        QTRY_VERIFY2(item(marker), qPrintable(section));
        shoot(QStringLiteral("frame-") + section);
    }
}

void PlansViewTest::pictureFillsTheSquareCroppedEvenly_data()
{
    QTest::addColumn<QSizeF>("picture");
    QTest::addColumn<QSizeF>("frame");
    QTest::addColumn<QRectF>("source");
    // The frame is square, so the largest centred square is taken: its side is 400, and (640 -
    // 400) / 2 = 120 is cut off at the left and at the right.
    QTest::newRow("wide") << QSizeF(640, 400) << QSizeF(76, 76) << QRectF(120, 0, 400, 400);
    QTest::newRow("tall") << QSizeF(400, 640) << QSizeF(76, 76) << QRectF(0, 120, 400, 400);
    QTest::newRow("square") << QSizeF(512, 512) << QSizeF(76, 76) << QRectF(0, 0, 512, 512);
    // The crop depends on the proportions alone: a side of 10 and (20 - 10) / 2 = 5 cut on either
    // side, even though the result has to be enlarged.
    QTest::newRow("smaller than the frame") << QSizeF(20, 10) << QSizeF(76, 76) << QRectF(5, 0, 10, 10);
    // A default QSizeF is invalid, with both sides at -1, and must give an empty rectangle rather
    // than a negative one.
    QTest::newRow("no picture") << QSizeF() << QSizeF(76, 76) << QRectF();
}

void PlansViewTest::pictureFillsTheSquareCroppedEvenly()
{
    QFETCH(QSizeF, picture);
    QFETCH(QSizeF, frame);
    QTEST(ProfileAvatarImage::coveringSource(picture, frame), "source");
}

void PlansViewTest::pictureIsClippedToTheRoundedSquare()
{
    // Left half red, right half blue: the centred crop keeps both, the corners stay clear.
    QImage picture(640, 400, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    // The temporary painter ends with this statement, so the picture is complete before it is
    // drawn from.
    QPainter(&picture).fillRect(0, 0, 320, 400, Qt::red);
    QImage canvas(76, 76, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this the corners could not be tested for
    // transparency.
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&canvas);
        ProfileAvatarImage::draw(painter, QSizeF(76, 76), picture, 15);
    }
    // The centre of this pixel is about 20.5 from the point (15, 15), more than the radius of 15,
    // so it lies outside the rounded corner.
    QCOMPARE(canvas.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(canvas.pixelColor(75, 75).alpha(), 0);
    // The crop runs from 120 to 520 and the colours meet at 320, its middle, which lands at 38 on
    // the canvas. 10 and 65 lie well away from that seam, where smoothing could mix the colours.
    QCOMPARE(canvas.pixelColor(10, 38), QColor(Qt::red));
    QCOMPARE(canvas.pixelColor(65, 38), QColor(Qt::blue));
    // In the middle of the top edge the outline is straight, so the picture must reach the edge
    // there at full opacity.
    QCOMPARE(canvas.pixelColor(38, 1).alpha(), 255);
}

// Creates the application object and runs the private slots in the order they are declared. The
// class is declared in this source file, so its moc output has to be included after it.
QTEST_MAIN(PlansViewTest)
#include "PlansViewTest.moc"
