// The control panel's view offscreen, on the real model (its doubles) and a real account manager
// on the local backend double: the face follows the account, the usage upload starts at appearance
// and on a change to another user, the start/stop button starts a real session, the language
// switch changes every text at once, and the error card shows the engine's message exactly.

#include "BackendDouble.h"
#include "FakeAppIconSource.h"
#include "MemoryKeychain.h"
#include "ModelFixture.h"
#include "StoredSignIn.h"
#include "account/SupabaseAuthManager.h"
#include "account/SupabaseAuthRecords.h"
#include "engine/EngineErrorText.h"
#include "shell/panel/AppIconProvider.h"
#include "shell/panel/AppIconSource.h"
#include "shell/panel/ControlPanelController.h"
#include "theme/OutsideText.h"
#include "theme/QuickItems.h"
#include "theme/SteppedAnimations.h"
#include "theme/Theme.h"

#include "platform/core/SystemClock.h"

#include <QAccessible>
#include <QDir>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// initTestCase registers both addresses with this one password, which is why signIn needs only the
// address.
const QString email = QStringLiteral("panel@example.org");
const QString password = QStringLiteral("secret words");
const QString otherEmail = QStringLiteral("other@example.org");

using QuickItems::descendants;

// The accessible names of the visible items of a face, in tree order.
QStringList visibleNames(QQuickItem *root)
{
    QStringList names;
    // Items without a text property give an invalid variant, which turns into an empty string and
    // is left out below. isVisible is the effective state, so an item inside a hidden parent is
    // skipped even when its own flag is set.
    for (QQuickItem *item : descendants(root)) {
        if (!item->isVisible())
            continue;
        const QString name = item->property("text").toString();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

} // namespace

// Drives the panel's QML view in a window of its own and checks what it shows and what it asks of
// the model. A test first calls makeAccount, then signIn or storeSession where it needs a user,
// and open last, since open dereferences both the account manager and the fixture's model. The
// backend, the keychain object and the address trap live as long as the class; the rest is built
// anew for each test. The model's work is moved on with the fixture's runMain and scheduler, the
// account's by running the event loop.
class ControlPanelViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void loadingFaceUntilTheRestoreEndsThenOneUpload();
    void signedOutFaceOpensTheMainWindow();
    void signedInFaceAndSignOutWhileOpen();
    void signInAgainStartsTheSourceSectionAnew();
    void uploadAtAppearanceAndOnAnotherUser();
    void startStopRunsASession();
    void languageSwitchChangesEveryTextAtOnce();
    void errorCardShowsTheMessageExactly();
    void errorCardIsDrawnAsItCame_data();
    void errorCardIsDrawnAsItCame();
    void scrolledSectionsEndSixteenAboveTheFooterRule();
    void languageButtonsEaseIntoTheirNewLook();
    void startStopFillEasesOnlyOnHover();
    void quitTooLongKeepsItsGapFromTheSwitch();
    void scrollBarAndTooltipsAreDark();

private:
    void makeAccount();
    void signIn(const QString &address);
    void storeSession(const QString &address);
    void open();
    [[nodiscard]] QQuickItem *item(const QString &objectName) const;
    [[nodiscard]] QString face() const;
    void click(const QString &objectName);
    void shoot(const QString &name);
    void checkLanguageTooltips();
    void finishUploads();
    void chooseBrowserWithTabs();
    void failWithMessage(const QString &message);

    BackendDouble m_backend;
    std::unique_ptr<ModelFixture> m_fixture;
    // The account manager gets a pointer to this object, so it stays in place and only its
    // contents are cleared between tests; a session left in it would sign the next test's manager
    // in.
    MemoryKeychain m_keychain;
    std::unique_ptr<SupabaseAuthManager> m_auth;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<ControlPanelController> m_controller;
    std::unique_ptr<QQuickWindow> m_window;
    int m_mainWindowRequests = 0;
    int m_quits = 0;
    // Index of the first entry of usage.calls that finishUploads has not ended yet. It belongs to
    // one fixture and so returns to zero in init.
    std::size_t m_finishedUploads = 0;
    // A member because the data function fills the rows with it and the test itself, run later for
    // each row, asks it what was fetched.
    OutsideText::AddressTrap m_trap;
};

void ControlPanelViewTest::initTestCase()
{
    // When this fails, Qt Test runs none of the test functions, so they may take a running backend
    // with both users for granted.
    QVERIFY(m_backend.start());
    m_backend.addUser(email, password);
    m_backend.addUser(otherEmail, password);
}

void ControlPanelViewTest::init()
{
    // Two tests also call init themselves at the start of each pass of a loop. On the first pass
    // this replaces the fixture that Qt Test's own call has just made, which is possible because
    // no account or view refers to it yet.
    m_fixture = std::make_unique<ModelFixture>();
    m_fixture->make();
    m_keychain.data.reset();
    m_mainWindowRequests = 0;
    m_quits = 0;
    m_finishedUploads = 0;
}

void ControlPanelViewTest::cleanup()
{
    // The order follows who uses whom: the window owns the view, which was given the controller,
    // the manager and the model; the controller was built on the manager and the model. Releasing
    // one of these earlier would leave the view's bindings with a destroyed object. On pointers
    // that are already empty, as after a test that called cleanup itself, this does nothing.
    m_window.reset();
    m_controller.reset();
    m_engine.reset();
    m_auth.reset();
    m_fixture.reset();
}

void ControlPanelViewTest::makeAccount()
{
    // The manager looks for a stored session only once the event loop runs. Tests that are not
    // about the loading face therefore wait for isCheckingSession to turn false before they go on.
    m_auth = std::make_unique<SupabaseAuthManager>(nullptr, &m_keychain, &SystemClock::shared(),
        SupabaseAuthManager::Settings {m_backend.baseURL(), m_backend.publishableKey()});
}

void ControlPanelViewTest::signIn(const QString &address)
{
    // waitFor spins the event loop until the coroutine ends, so the user is signed in when this
    // returns. A failed check here leaves only this helper: the calling test is marked as failed
    // but goes on.
    QCoro::waitFor(m_auth->signIn(address, password));
    QVERIFY(m_auth->isAuthenticated());
}

// A sign-in stored by an earlier run, which the next manager restores.
void ControlPanelViewTest::storeSession(const QString &address)
{
    // Has to come before makeAccount, so that the session is already there when the manager starts
    // looking for it.
    m_keychain.data = storedSignIn(m_backend, address);
    QVERIFY(m_keychain.data);
}

void ControlPanelViewTest::open()
{
    m_engine = std::make_unique<QQmlEngine>();
    // The sections' application cards show their placeholder: no icon comes from the desktop here.
    AppIconProvider::addTo(*m_engine, std::make_shared<FakeAppIconSource>());
    // The two callbacks stand in for opening the main window and for quitting: they only count, so
    // a click on either can be checked without side effects.
    m_controller = std::make_unique<ControlPanelController>(
        *m_fixture->model, *m_auth, [this] { ++m_mainWindowRequests; }, [this] { ++m_quits; });
    m_window = std::make_unique<QQuickWindow>();
    // The height matters to the tests that scroll: with the browser's tabs listed, the sections
    // have to be taller than the region left for them.
    m_window->resize(340, 520);
    QQmlComponent component(
        m_engine.get(), QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quenlith/Shell/ControlPanelView.qml")));
    // A qrc address is loaded synchronously, so the component is either ready or in error here and
    // needs no waiting.
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    // Initial properties are set before the creation completes, so the view's bindings find the
    // model, the manager and the controller on their first evaluation.
    QObject *object
        = component.createWithInitialProperties({{QStringLiteral("state"), QVariant::fromValue(m_fixture->model.get())},
            {QStringLiteral("auth"), QVariant::fromValue(m_auth.get())},
            {QStringLiteral("controller"), QVariant::fromValue(m_controller.get())}});
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *root = qobject_cast<QQuickItem *>(object);
    // The two parents do different work: the parent item puts the view into the window's scene,
    // the object parent makes the window own it. Without the second, resetting the window would
    // not delete the view.
    root->setParentItem(m_window->contentItem());
    root->setParent(m_window.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

QQuickItem *ControlPanelViewTest::item(const QString &objectName) const
{
    // The faces are made by a loader, so the visual tree, not the object tree, holds them.
    return QuickItems::find(*m_window, objectName);
}

QString ControlPanelViewTest::face() const
{
    // Gives an empty string when none of the three is on show, which can happen while one face
    // makes way for another; after a change of account the tests therefore poll this with
    // QTRY_COMPARE.
    for (const char *name : {"loadingFace", "signedOutFace", "signedInFace"}) {
        if (QQuickItem *found = item(QLatin1String(name)); found && found->isVisible())
            return QLatin1String(name);
    }
    return {};
}

void ControlPanelViewTest::click(const QString &objectName)
{
    QQuickItem *target = item(objectName);
    QVERIFY2(target, qPrintable(objectName));
    // The press goes to the window at the item's middle and not to the item itself, so hit testing
    // decides who gets it, as with a real pointer. An item 100 wide and 46 high at (20, 30) in the
    // scene is pressed at (70, 53).
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
}

// For looking at beside the layout; not part of the checks.
void ControlPanelViewTest::shoot(const QString &name)
{
    // Pictures to look at beside the layout, only when asked for (QUENLITH_TEST_SHOTS=folder).
    const QString folder = qEnvironmentVariable("QUENLITH_TEST_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    m_window->grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The language buttons' tooltips are fixed, whatever the interface language.
void ControlPanelViewTest::checkLanguageTooltips()
{
    for (const auto &[code, tooltip] : {std::pair {"RU", "Русский"}, std::pair {"EN", "English"}}) {
        // Read through the accessibility interface, where the tooltip's text is the button's
        // description, so no pointer has to rest on the button. The object name is put together
        // from the code: RU gives languageRU.
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(item(QLatin1String("language") + code));
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), QLatin1String(code));
        QCOMPARE(button->text(QAccessible::Description), QString::fromUtf8(tooltip));
    }
}

// Ends the uploads in flight, so that the model takes the next one.
void ControlPanelViewTest::finishUploads()
{
    m_fixture->runMain();
    // Starts after the calls ended before, so none is finished twice: with one ended and three
    // recorded, calls 1 and 2 are finished. The size is read again on each pass, so a call added
    // meanwhile is ended as well.
    for (std::size_t i = m_finishedUploads; i < m_fixture->usage.calls.size(); ++i)
        m_fixture->usage.finish(i);
    m_finishedUploads = m_fixture->usage.calls.size();
    m_fixture->runMain();
}

void ControlPanelViewTest::loadingFaceUntilTheRestoreEndsThenOneUpload()
{
    m_fixture->recordSession(2s);
    finishUploads();
    // Counted after the recorded session's own uploads have ended, so the comparisons below see
    // only what the view causes.
    const auto uploadsBefore = m_fixture->usage.calls.size();
    storeSession(email);
    makeAccount();
    // The restore has not begun: the event loop has not run since the manager was made.
    QVERIFY(m_auth->isCheckingSession());
    open();
    QCOMPARE(face(), QStringLiteral("loadingFace"));
    shoot(QStringLiteral("loading"));
    // Gives an upload the chance to start while the session is still being checked; without this
    // run the unchanged count would prove nothing.
    m_fixture->runMain();
    QCOMPARE(m_fixture->usage.calls.size(), uploadsBefore);

    // Polling runs the event loop, and that is what lets the restore begin and end.
    QTRY_COMPARE(face(), QStringLiteral("signedInFace"));
    m_fixture->runMain();
    QCOMPARE(m_fixture->usage.calls.size(), uploadsBefore + 1);
}

void ControlPanelViewTest::signedOutFaceOpensTheMainWindow()
{
    makeAccount();
    QTRY_VERIFY(!m_auth->isCheckingSession());
    open();
    QCOMPARE(face(), QStringLiteral("signedOutFace"));
    QCOMPARE(item(QStringLiteral("openLogin"))->height(), 46.0);
    shoot(QStringLiteral("signed-out-ru"));
    click(QStringLiteral("openLogin"));
    QCOMPARE(m_mainWindowRequests, 1);
}

void ControlPanelViewTest::signedInFaceAndSignOutWhileOpen()
{
    makeAccount();
    QTRY_VERIFY(!m_auth->isCheckingSession());
    open();
    QCOMPARE(face(), QStringLiteral("signedOutFace"));
    signIn(email);
    QTRY_COMPARE(face(), QStringLiteral("signedInFace"));
    shoot(QStringLiteral("signed-in-ru"));

    // Taken while signed in, so that the comparison after the sign-out shows whether leaving the
    // account started an upload.
    const auto uploads = m_fixture->usage.calls.size();
    QCoro::waitFor(m_auth->signOut());
    QTRY_COMPARE(face(), QStringLiteral("signedOutFace"));
    m_fixture->runMain();
    QCOMPARE(m_fixture->usage.calls.size(), uploads);
    click(QStringLiteral("openLogin"));
    QCOMPARE(m_mainWindowRequests, 1);
}

// A sign-in again within one opening builds the signed-in face anew, and its source section starts
// as a new one: the tab of the selected source, and no card hovered (the cards that had the
// pointer went with the face without reporting its leave).
void ControlPanelViewTest::signInAgainStartsTheSourceSectionAnew()
{
    // With no application to pick, opening the applications tab cannot change the selected source.
    // The tab and the source then disagree, and only because of that does the return to the
    // microphone tab below show a fresh start.
    m_fixture->applications.candidates.clear();
    makeAccount();
    QTRY_VERIFY(!m_auth->isCheckingSession());
    signIn(email);
    open();
    QTRY_COMPARE(face(), QStringLiteral("signedInFace"));
    // The section belongs to the controller, not to the face: the same object is read before the
    // sign-out and after the second sign-in, so its state has to be reset on purpose.
    SourceSectionModel *section = m_controller->sourceSection();
    QCOMPARE(section->tab(), SourceSectionModel::Tab::Mic);
    // No application runs: the applications tab shows, the microphone stays selected.
    click(QStringLiteral("tab2"));
    QCOMPARE(section->tab(), SourceSectionModel::Tab::Apps);
    QCOMPARE(m_fixture->model->selectedSourceID(), QStringLiteral("mic"));
    // Set directly and never followed by a leave, which is the state a card leaves behind when it
    // is destroyed under the pointer.
    section->hoverEntered(QStringLiteral("app:512"));

    QCoro::waitFor(m_auth->signOut());
    QTRY_COMPARE(face(), QStringLiteral("signedOutFace"));
    signIn(email);
    QTRY_COMPARE(face(), QStringLiteral("signedInFace"));
    QCOMPARE(section->tab(), SourceSectionModel::Tab::Mic);
    QVERIFY(section->hoveredID().isEmpty());
    // The card is looked up on each try, since the new face may still be building; the first half
    // guards the second against a null item.
    QTRY_VERIFY(item(QStringLiteral("micCard")) && item(QStringLiteral("micCard"))->isVisible());
}

void ControlPanelViewTest::uploadAtAppearanceAndOnAnotherUser()
{
    m_fixture->recordSession(2s);
    makeAccount();
    QTRY_VERIFY(!m_auth->isCheckingSession());
    signIn(email);
    finishUploads();
    const auto before = m_fixture->usage.calls.size();

    open();
    m_fixture->runMain();
    QCOMPARE(m_fixture->usage.calls.size(), before + 1);
    // Ends the first upload so that the next check means something: with one still in flight the
    // model would take no other, and the count would stay the same whatever appeared does.
    finishUploads();
    // Calling the appearance again (a re-shown view) is no second appearance.
    m_controller->appeared();
    m_fixture->runMain();
    QCOMPARE(m_fixture->usage.calls.size(), before + 1);

    // Sign-out starts nothing; the next user, whoever it is, is a change.
    QCoro::waitFor(m_auth->signOut());
    m_fixture->runMain();
    QCOMPARE(m_fixture->usage.calls.size(), before + 1);
    finishUploads();
    signIn(otherEmail);
    m_fixture->runMain();
    // One upload from the opening and one from the change of user make two; the sign-out between
    // them added none.
    QCOMPARE(m_fixture->usage.calls.size(), before + 2);
}

void ControlPanelViewTest::startStopRunsASession()
{
    makeAccount();
    QTRY_VERIFY(!m_auth->isCheckingSession());
    signIn(email);
    open();
    // The pointer is kept through the start and the stop, so the texts below have to change on
    // this very button.
    QQuickItem *button = item(QStringLiteral("startStop"));
    QCOMPARE(button->property("text").toString(), QStringLiteral("[ ▶ СТАРТ ]"));
    QCOMPARE(button->property("filled").toBool(), false);

    click(QStringLiteral("startStop"));
    m_fixture->runMain();
    QVERIFY(m_fixture->model->isRunning());
    QCOMPARE(m_fixture->secrets.requests.size(), std::size_t(1));
    QCOMPARE(button->property("text").toString(), QStringLiteral("[ ■ СТОП ]"));
    QCOMPARE(button->property("filled").toBool(), true);
    shoot(QStringLiteral("running-ru"));

    // Within the model's guard a second press is ignored; after it, the press stops.
    click(QStringLiteral("startStop"));
    m_fixture->runMain();
    QVERIFY(m_fixture->model->isRunning());
    // Moves the fixture's scheduler past the guard without real waiting. The other tests that
    // toggle the model a second time do the same first, or their toggle would be ignored.
    m_fixture->scheduler.advance(700ms);
    click(QStringLiteral("startStop"));
    m_fixture->runMain();
    QVERIFY(!m_fixture->model->isRunning());
    QCOMPARE(button->property("text").toString(), QStringLiteral("[ ▶ СТАРТ ]"));
}

void ControlPanelViewTest::languageSwitchChangesEveryTextAtOnce()
{
    struct Face {
        const char *name;
        bool signedIn;
        QStringList russian;
        QStringList english;
    };
    const QList<Face> faces {
        {"signed out", false,
            {QStringLiteral("QUENLITH"), QStringLiteral("Нужен аккаунт"),
                QStringLiteral("Войдите или зарегистрируйтесь в основном окне Quenlith, чтобы начать перевод."),
                QStringLiteral("ОТКРЫТЬ ВХОД")},
            {QStringLiteral("QUENLITH"), QStringLiteral("Account required"),
                QStringLiteral("Log in or create an account in the main Quenlith window to start translating."),
                QStringLiteral("OPEN LOGIN")}},
        {"signed in", true,
            {QStringLiteral("QUENLITH"), QStringLiteral("ОЖИДАНИЕ"), QStringLiteral("[ ▶ СТАРТ ]"),
                QStringLiteral("RU"), QStringLiteral("EN"), QStringLiteral("выход")},
            {QStringLiteral("QUENLITH"), QStringLiteral("IDLE"), QStringLiteral("[ ▶ START ]"), QStringLiteral("RU"),
                QStringLiteral("EN"), QStringLiteral("quit")}},
    };
    for (const Face &f : faces) {
        init();
        makeAccount();
        QTRY_VERIFY(!m_auth->isCheckingSession());
        if (f.signedIn)
            signIn(email);
        m_fixture->model->setUiLanguage(UILanguage::ru);
        open();
        // The same face is read before and after the switch, with no waiting in between, so its
        // texts have to change in place and at once.
        QQuickItem *root = item(QLatin1String(f.signedIn ? "signedInFace" : "signedOutFace"));
        QVERIFY2(root, f.name);
        for (const QString &text : f.russian)
            QVERIFY2(visibleNames(root).contains(text),
                qPrintable(QString::fromLatin1(f.name) + QStringLiteral(": ") + text));

        // The signed-in face is switched with its own button, so the click is tested too; the
        // signed-out pass sets the language on the model.
        if (f.signedIn) {
            checkLanguageTooltips();
            click(QStringLiteral("languageEN"));
            checkLanguageTooltips();
        } else {
            m_fixture->model->setUiLanguage(UILanguage::en);
        }
        QCOMPARE(m_fixture->model->uiLanguage(), UILanguage::en);
        const QStringList names = visibleNames(root);
        for (const QString &text : f.english)
            QVERIFY2(names.contains(text), qPrintable(QString::fromLatin1(f.name) + QStringLiteral(": ") + text));
        // Texts that are the same in both languages are exempt: RU stands in both lists and stays,
        // while ОЖИДАНИЕ is only in the Russian one and has to be gone.
        for (const QString &text : f.russian) {
            if (!f.english.contains(text))
                QVERIFY2(!names.contains(text),
                    qPrintable(QString::fromLatin1(f.name) + QStringLiteral(" still shows ") + text));
        }
        // The spaces of the face's name become hyphens, so "signed out" is saved as signed-out-en.
        shoot(QStringLiteral("%1-en").arg(QLatin1String(f.name)).replace(u' ', u'-'));
        cleanup();
    }
}

void ControlPanelViewTest::errorCardShowsTheMessageExactly()
{
    makeAccount();
    QTRY_VERIFY(!m_auth->isCheckingSession());
    signIn(email);
    m_fixture->model->setUiLanguage(UILanguage::en);
    open();
    QQuickItem *card = item(QStringLiteral("errorCard"));
    QVERIFY(card && !card->isVisible());

    // The model's own failure of a start without a sign-in, as the engine writes it.
    m_fixture->model->toggle();
    // The start's request for a secret has to be made before it can be failed by its index, and
    // the failure needs a run of its own to reach the model.
    m_fixture->runMain();
    m_fixture->secrets.failWith(0, QStringLiteral("Sign in to start translation"));
    m_fixture->runMain();
    QTRY_VERIFY(card->isVisible());
    QCOMPARE(item(QStringLiteral("errorText"))->property("text").toString(),
        QStringLiteral("ERR  Sign in to start translation"));
    shoot(QStringLiteral("error-en"));

    // Cleared at the next start.
    m_fixture->scheduler.advance(700ms);
    m_fixture->model->toggle();
    m_fixture->runMain();
    QVERIFY(!card->isVisible());
}

// A running browser chosen as the source, listing three tabs in two windows.
void ControlPanelViewTest::chooseBrowserWithTabs()
{
    m_fixture->applications.candidates = {{4242, QStringLiteral("com.google.Chrome"), QStringLiteral("Google Chrome")}};
    // One line for each tab, its fields divided by tabulators: the first column tells the two
    // windows apart, the last is the title. The answer is set under the process number of the
    // candidate above, before the application is selected as app:4242, so that it is there when
    // the tabs are asked for.
    m_fixture->windowHelper.answer(4242, "1\t1\tNews\n1\t3\tMail\n2\t1\tDocs\n");
    m_fixture->model->refreshApps();
    m_fixture->model->setSelectedSourceID(QStringLiteral("app:4242"));
    m_fixture->finishTabJobs();
    QCOMPARE(m_fixture->model->browserTabs().size(), 3);
}

// A session that fails at its start with @p message, as the engine reports it.
void ControlPanelViewTest::failWithMessage(const QString &message)
{
    m_fixture->model->toggle();
    m_fixture->runMain();
    // Index 0 is the fixture's first request, so this works for the first start after init and not
    // for a later one.
    m_fixture->secrets.failWith(0, message);
    m_fixture->runMain();
    QCOMPARE(m_fixture->model->errorMessage(), EngineErrorText::secretFailureLead.toString() + message);
}

void ControlPanelViewTest::scrolledSectionsEndSixteenAboveTheFooterRule()
{
    // Taller than the region either way: the browser's tab list, and the error card under it.
    for (const bool withError : {false, true}) {
        init();
        makeAccount();
        QTRY_VERIFY(!m_auth->isCheckingSession());
        signIn(email);
        chooseBrowserWithTabs();
        if (withError)
            failWithMessage(QStringLiteral("Sign in to start translation"));
        open();
        QQuickItem *scroll = item(QStringLiteral("sections"));
        QQuickItem *stack = item(QStringLiteral("sectionStack"));
        QVERIFY(scroll && stack);
        // The item that ends the stack differs: the error card, when there is one, comes below the
        // language section.
        QQuickItem *last = item(QLatin1String(withError ? "errorCard" : "languageSection"));
        QVERIFY(last && last->isVisible());
        auto *flickable = scroll->property("contentItem").value<QQuickItem *>();
        QVERIFY(flickable);
        // Makes sure there is something to scroll; with content that fits, the position of the end
        // would say nothing about the padding.
        QTRY_VERIFY(flickable->property("contentHeight").toReal() > scroll->height());

        // The furthest position is the content's height less the visible height: 600 in a region
        // of 400 scrolls to 200. The last item's lower edge then has to lie at 384, 16 above the
        // region's end.
        flickable->setProperty("contentY", flickable->property("contentHeight").toReal() - flickable->height());
        QTRY_COMPARE(scroll->mapFromItem(last, QPointF(0, last->height())).y(), scroll->height() - 16);
        // The stack's top padding is the same 16 at the other end.
        flickable->setProperty("contentY", 0);
        QTRY_COMPARE(scroll->mapFromItem(stack, QPointF(0, 0)).y(), 16.0);
        shoot(QLatin1String(withError ? "scrolled-end-error" : "scrolled-end-tabs"));
        cleanup();
    }
}

void ControlPanelViewTest::languageButtonsEaseIntoTheirNewLook()
{
    makeAccount();
    QTRY_VERIFY(!m_auth->isCheckingSession());
    signIn(email);
    m_fixture->model->setUiLanguage(UILanguage::ru);
    open();
    QQuickItem *english = item(QStringLiteral("languageEN"));
    QVERIFY(english);
    // Looks the rectangle up in the visual tree at each call, so the colour is the current one.
    // Without such a child it returns an invalid colour, which equals neither of the expected
    // ones.
    const auto fill = [](QQuickItem *button) {
        for (QQuickItem *child : descendants(button)) {
            if (child->objectName() == u"fill")
                return child->property("color").value<QColor>();
        }
        return QColor();
    };
    QCOMPARE(fill(english), QColor::fromRgbF(1, 1, 1, 0.055));

    click(QStringLiteral("languageEN"));
    QCOMPARE(m_fixture->model->uiLanguage(), UILanguage::en);
    // The button that was there takes the accent over 0.15 s; a new one would show it at once.
    QCOMPARE(item(QStringLiteral("languageEN")), english);
    QVERIFY(fill(english) != Theme::accent());
    QTRY_COMPARE(fill(english), Theme::accent());
    // The button that lost the choice has to return to the same resting fill the other one had at
    // the start.
    QTRY_COMPARE(fill(item(QStringLiteral("languageRU"))), QColor::fromRgbF(1, 1, 1, 0.055));
}

void ControlPanelViewTest::startStopFillEasesOnlyOnHover()
{
    makeAccount();
    QTRY_VERIFY(!m_auth->isCheckingSession());
    signIn(email);
    open();
    QQuickItem *button = item(QStringLiteral("startStop"));
    // rgb() drops the alpha and rounds to eight bits a channel, so the comparisons with the
    // theme's colours do not fail on tiny floating-point differences.
    const auto fill = [this] { return item(QStringLiteral("startStopFill"))->property("color").value<QColor>().rgb(); };
    SteppedAnimations clock;
    clock.install();
    QCOMPARE(fill(), Theme::bg().rgb());

    // A session that starts or ends changes the look at once.
    m_fixture->model->toggle();
    m_fixture->runMain();
    QVERIFY(m_fixture->model->isRunning());
    // No animation step was made since the toggle, so a fill that eased here would still show the
    // old colour.
    QCOMPARE(fill(), Theme::text().rgb());
    m_fixture->scheduler.advance(700ms);
    m_fixture->model->toggle();
    m_fixture->runMain();
    QVERIFY(!m_fixture->model->isRunning());
    QCOMPARE(fill(), Theme::bg().rgb());

    // The pointer fills it over 0.12 s.
    QTest::mouseMove(m_window.get(), button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    QTRY_VERIFY(button->property("effectiveHover").toBool());
    // 60 ms is half of the 120, where the colour has to lie between its two ends. Another 70 makes
    // 130, just past the end, where it has to be the full one.
    clock.step(60);
    QVERIFY(fill() != Theme::bg().rgb() && fill() != Theme::text().rgb());
    clock.step(70);
    QCOMPARE(fill(), Theme::text().rgb());
    QCOMPARE(button->scale(), 1.015);
    clock.uninstall();
}

void ControlPanelViewTest::quitTooLongKeepsItsGapFromTheSwitch()
{
    makeAccount();
    QTRY_VERIFY(!m_auth->isCheckingSession());
    signIn(email);
    open();
    QQuickItem *quit = item(QStringLiteral("quit"));
    QQuickItem *english = item(QStringLiteral("languageEN"));
    QVERIFY(quit && english);
    quit->setProperty("text", QStringLiteral("a quit label far longer than the row has room for"));
    // The row's spacing of 10, the flexible space of at least 8, the spacing of 10.
    QTRY_COMPARE(quit->mapToScene(QPointF(0, 0)).x() - english->mapToScene(QPointF(english->width(), 0)).x(), 28.0);
    // The label is cut short instead of pushing into the gap, which is measured from the right
    // edge of EN to the left edge of the label.
    QVERIFY(quit->property("truncated").toBool());
}

void ControlPanelViewTest::scrollBarAndTooltipsAreDark()
{
    makeAccount();
    QTRY_VERIFY(!m_auth->isCheckingSession());
    signIn(email);
    // The tab list makes the sections overflow, which gives the scroll bar a handle to look at.
    chooseBrowserWithTabs();
    open();
    // The mean white level of a rectangle of the window's picture.
    const auto level = [](const QImage &image, const QRect &area) {
        // Sums the grey values from 0 to 255 and scales the mean to 0..1: four pixels of 51 give
        // 204 / (4 * 255) = 0.2. The edges of a QRect are inclusive, hence the <=. The area must
        // not be empty, and scene and picture coordinates agree only at a pixel ratio of 1.
        double sum = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                sum += qGray(image.pixel(x, y));
        }
        return sum / (area.width() * area.height() * 255.0);
    };
    const auto sceneRect = [](QQuickItem *item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    };

    QQuickItem *bar = nullptr;
    for (QQuickItem *candidate : descendants(item(QStringLiteral("sections")))) {
        // The type is compared by its class name because Qt Quick Controls keeps the class in a
        // private header.
        if (candidate->inherits("QQuickScrollBar") && candidate->isVisible()
            && candidate->property("orientation").value<Qt::Orientation>() == Qt::Vertical)
            bar = candidate;
    }
    QVERIFY(bar);
    auto *handle = bar->property("contentItem").value<QQuickItem *>();
    QVERIFY(handle && handle->width() > 0 && handle->height() > 0);
    const double handleLevel = level(m_window->grabWindow(), sceneRect(handle));
    QVERIFY2(handleLevel < 0.45, qPrintable(QStringLiteral("the scroll bar's handle is light: %1").arg(handleLevel)));

    QTest::mouseMove(m_window.get(), item(QStringLiteral("languageRU"))->mapToScene(QPointF(10, 10)).toPoint());
    QObject *tooltip = nullptr;
    // A popup is an object but no visual item, so walking the items alone misses it. The window's
    // object tree is searched first, then the children of each visual item, since what a loader
    // made may hang outside that tree. The property opened turns true only when the popup is fully
    // open, so its colour is not measured during a transition. The assignment inside the condition
    // keeps the tooltip found by the last try.
    QTRY_VERIFY((tooltip = [this]() -> QObject * {
        for (QObject *candidate : m_window->findChildren<QObject *>(QStringLiteral("tooltip"))) {
            if (candidate->property("opened").toBool())
                return candidate;
        }
        for (QQuickItem *candidate : descendants(m_window->contentItem())) {
            for (QObject *child : candidate->children()) {
                if (child->objectName() == u"tooltip" && child->property("opened").toBool())
                    return child;
            }
        }
        return nullptr;
    }()));
    QCOMPARE(tooltip->property("text").toString(), QStringLiteral("Русский"));
    auto *background = tooltip->property("background").value<QQuickItem *>();
    QVERIFY(background);
    const QImage shown = m_window->grabWindow();
    shoot(QStringLiteral("tooltip-dark"));
    QVERIFY2(level(shown, sceneRect(background)) < 0.35, "the tooltip is light");
}

void ControlPanelViewTest::errorCardIsDrawnAsItCame_data()
{
    OutsideText::addRows("message", m_trap);
}

// A failure's message comes from the services; the card shows it as they wrote it, after the
// interface's own words.
void ControlPanelViewTest::errorCardIsDrawnAsItCame()
{
    QFETCH(QString, message);
    // With a trap that does not listen, the check at the end that nothing was fetched would pass
    // without meaning anything.
    QVERIFY(m_trap.isListening());
    makeAccount();
    QTRY_VERIFY(!m_auth->isCheckingSession());
    signIn(email);
    open();
    failWithMessage(message);
    QTRY_VERIFY(item(QStringLiteral("errorCard"))->isVisible());
    // Only the interface's own words depend on the language; the service's message has to remain,
    // unchanged, as the end of the text.
    const QString card = EngineErrorText::localized(m_fixture->model->errorMessage(), m_fixture->model->uiLanguage());
    QVERIFY(card.endsWith(message));
    QVERIFY(OutsideText::drawnAsItCame(item(QStringLiteral("errorText")), QStringLiteral("ERR  ") + card));
    QVERIFY(OutsideText::nothingFetched(*m_engine, m_window->contentItem(), m_trap));
}

QTEST_MAIN(ControlPanelViewTest)
#include "ControlPanelViewTest.moc"
