// The main window's root, offscreen and on the test desktop with real input, on the real model (its doubles) and a real
// account manager on the local backend double: the gate between the loading view, the sign-in screen and the dashboard;
// the usage upload once per newly signed-in user; a new user's sign-up with the e-mail code and a returning user's
// sign-in typed into the real fields; the card's geometry at the window's minimum size; and nothing animating while the
// window is hidden.
//
// One file, though long: every case drives the same root window on the same account double.

#include "account/SupabaseAuthRecords.h"
#include "mainwindow/MainWindowModel.h"
#include "mainwindow/MainWindowRig.h"
#include "mainwindow/auth/AuthViewModel.h"
#include "mainwindow/dashboard/DashboardModel.h"
#include "platform/x11/DesktopInput.h"
#include "theme/QuickItems.h"
#include "theme/SteppedAnimations.h"
#include "theme/Theme.h"

#include <QAccessible>
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString email = QStringLiteral("window@example.org");
const QString password = QStringLiteral("secret words");
const QString otherEmail = QStringLiteral("other@example.org");

} // namespace

class MainWindowViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void withoutStoredSessionLoadingThenSignInAndNoUpload();
    void storedSessionOpensTheDashboardWithOneUpload();
    void aStoredSessionTheBackendRefusedIsExplained();
    void eachNewSignedInUserUploadsOnceAndSignOutStartsAfresh();
    void newUserSignsUpWithTheCodeTypedIntoTheFields();
    void returningUserSignsInWithTheKeyboard();
    void minimumSizeKeepsTheCardNarrowAndScrollsWithoutABar();
    void hiddenWindowRunsNoAnimation();
    void modeSwitchAndConsentAnimateTheFormsRows();
    void everyControlIsNamedAndTheDecorationHidden();
    void dashboardFrameFollowsTheSelectionLanguageAndSession();
    void pageSelectionSurvivesSignOut();
    void languageButtonsEaseIntoTheirNewLook_data();
    void languageButtonsEaseIntoTheirNewLook();
    void dashboardSectionsAsATable();

private:
    void storeSession(const QString &address);
    void open(QSize size = QSize(980, 680));
    [[nodiscard]] QQuickItem *item(const QString &objectName) const;
    [[nodiscard]] QString screen() const { return m_rig->root->screen(); }
    void click(const QString &objectName);
    void typeInto(const QString &objectName, const QString &text);
    void typeKeys(const QString &text);
    void pressKey(Qt::Key key);
    void clickAt(QPointF scenePoint);
    [[nodiscard]] static bool realInput() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
    void shoot(const QString &name);
    void finishUploads();

    BackendDouble m_backend;
    // No picture is ever chosen here: the rig's chooser answers a cancel.
    std::unique_ptr<MainWindowRig> m_rig;
    std::size_t m_finishedUploads = 0;
    QString m_firstScreen;
};

void MainWindowViewTest::initTestCase()
{
    QVERIFY(m_backend.start());
    m_backend.addUser(email, password);
    m_backend.addUser(otherEmail, password);
}

void MainWindowViewTest::init()
{
    m_rig = std::make_unique<MainWindowRig>(m_backend);
    m_rig->engine.make();
    m_finishedUploads = 0;
    m_backend.setEmailConfirmationRequired(true);
}

void MainWindowViewTest::cleanup()
{
    m_rig.reset();
}

// A sign-in stored by an earlier run, which the next manager restores.
void MainWindowViewTest::storeSession(const QString &address)
{
    QVERIFY(m_rig->storeSignIn(address));
}

void MainWindowViewTest::open(QSize size)
{
    m_firstScreen = m_rig->makeRoot().screen();
    QVERIFY(m_rig->open(size));
    m_rig->window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_rig->window.get()));
}

QQuickItem *MainWindowViewTest::item(const QString &objectName) const
{
    // The screens are made by a loader, so the visual tree, not the object tree, holds them.
    return m_rig->item(objectName);
}

void MainWindowViewTest::click(const QString &objectName)
{
    QQuickItem *target = item(objectName);
    QVERIFY2(target, qPrintable(objectName));
    QVERIFY2(target->isVisible(), qPrintable(objectName));
    m_rig->settle();
    clickAt(target->mapToScene(QPointF(target->width() / 2, target->height() / 2)));
}

// On the test desktop the pointer and the keys go through the X server, as a user's do.
void MainWindowViewTest::clickAt(QPointF scenePoint)
{
    if (realInput()) {
        QVERIFY(DesktopInput::press(m_rig->window->mapToGlobal(scenePoint.toPoint())));
        return;
    }
    QTest::mouseClick(m_rig->window.get(), Qt::LeftButton, {}, scenePoint.toPoint());
}

void MainWindowViewTest::typeKeys(const QString &text)
{
    if (realInput()) {
        QVERIFY(DesktopInput::type(text));
        return;
    }
    for (const QChar character : text)
        QTest::keyClick(m_rig->window.get(), character.toLatin1());
}

void MainWindowViewTest::pressKey(Qt::Key key)
{
    if (realInput()) {
        QVERIFY(DesktopInput::key(key == Qt::Key_Return ? QStringLiteral("Return") : QStringLiteral("BackSpace")));
        return;
    }
    QTest::keyClick(m_rig->window.get(), key);
}

// A click on the field's frame, away from its text, then the keys one by one.
void MainWindowViewTest::typeInto(const QString &objectName, const QString &text)
{
    QQuickItem *input = item(objectName);
    QVERIFY2(input, qPrintable(objectName));
    QQuickItem *frame = input->parentItem();
    m_rig->settle();
    clickAt(frame->mapToScene(QPointF(frame->width() - 3, 3)));
    QTRY_VERIFY2(input->hasActiveFocus(), qPrintable(objectName));
    typeKeys(text);
}

void MainWindowViewTest::shoot(const QString &name)
{
    // Pictures to look at beside the layout, only when asked for (QUENLITH_TEST_SHOTS=folder).
    const QString folder = qEnvironmentVariable("QUENLITH_TEST_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    m_rig->window->grabWindow().save(folder + QStringLiteral("/mainwindow-") + name + QStringLiteral(".png"));
}

// Ends the uploads in flight, so that the model takes the next one.
void MainWindowViewTest::finishUploads()
{
    m_rig->engine.runMain();
    for (std::size_t i = m_finishedUploads; i < m_rig->engine.usage.calls.size(); ++i)
        m_rig->engine.usage.finish(i);
    m_finishedUploads = m_rig->engine.usage.calls.size();
    m_rig->engine.runMain();
}

namespace {
struct Accessible {
    QAccessible::Role role;
    QString name;
    QAccessible::State state;
    QString className;
    QString value;
    QString description;
};

QList<Accessible> accessibleTree(QAccessibleInterface *node)
{
    QList<Accessible> all;
    if (!node || node->state().invisible)
        return all;
    QAccessibleValueInterface *value = node->valueInterface();
    all << Accessible {node->role(), node->text(QAccessible::Name), node->state(),
        node->object() ? QString::fromLatin1(node->object()->metaObject()->className()) : QString(),
        value ? value->currentValue().toString() : node->text(QAccessible::Value),
        node->text(QAccessible::Description)};
    for (int i = 0; i < node->childCount(); ++i)
        all << accessibleTree(node->child(i));
    return all;
}

std::optional<Accessible> named(const QList<Accessible> &tree, QAccessible::Role role, const QString &name)
{
    for (const Accessible &node : tree) {
        if (node.role == role && node.name == name)
            return node;
    }
    return std::nullopt;
}
} // namespace

void MainWindowViewTest::withoutStoredSessionLoadingThenSignInAndNoUpload()
{
    m_rig->engine.recordSession(2s);
    finishUploads();
    const auto uploads = m_rig->engine.usage.calls.size();
    m_rig->makeAccount();
    QVERIFY(m_rig->auth->isCheckingSession());
    open();
    QCOMPARE(m_firstScreen, QStringLiteral("loading"));

    QTRY_COMPARE(screen(), QStringLiteral("signIn"));
    QVERIFY(m_rig->root->authView());
    QTRY_VERIFY(item(QStringLiteral("authCard")));
    m_rig->engine.runMain();
    QCOMPARE(m_rig->engine.usage.calls.size(), uploads);
}

void MainWindowViewTest::storedSessionOpensTheDashboardWithOneUpload()
{
    m_rig->engine.recordSession(2s);
    finishUploads();
    const auto uploads = m_rig->engine.usage.calls.size();
    storeSession(email);
    m_rig->makeAccount();
    open();
    QCOMPARE(m_firstScreen, QStringLiteral("loading"));
    shoot(QStringLiteral("loading"));
    // Nothing goes up while the stored session is being restored. How far the restore has come by
    // now is the machine's: on a loaded one it may be over while the window was being activated.
    const bool restoring = !m_rig->auth->user();
    m_rig->engine.runMain();
    if (restoring)
        QCOMPARE(m_rig->engine.usage.calls.size(), uploads);

    // Neither the sign-in screen nor its state is ever made on the way.
    bool sawSignIn = false;
    connect(m_rig->root.get(), &MainWindowModel::screenChanged, this,
        [&] { sawSignIn |= m_rig->root->authView() != nullptr; });
    QTRY_COMPARE(screen(), QStringLiteral("dashboard"));
    QVERIFY(!sawSignIn);
    m_rig->engine.runMain();
    QCOMPARE(m_rig->engine.usage.calls.size(), uploads + 1);
}

void MainWindowViewTest::aStoredSessionTheBackendRefusedIsExplained()
{
    // Left by an earlier run, and refused since: its access token expired, its refresh token spent.
    storeSession(email);
    m_backend.expireAccessTokens();
    m_backend.revokeRefreshTokens();
    m_rig->makeAccount();
    open();
    m_rig->engine.runMain();
    QTRY_COMPARE(screen(), QStringLiteral("signIn"));
    QTRY_VERIFY(item(QStringLiteral("errorMessage"))->isVisible());
    QCOMPARE(item(QStringLiteral("errorMessage"))->property("text").toString(),
        QStringLiteral("Сессия истекла, войдите снова."));
    shoot(QStringLiteral("session-ended"));
}

void MainWindowViewTest::eachNewSignedInUserUploadsOnceAndSignOutStartsAfresh()
{
    m_rig->engine.recordSession(2s);
    m_rig->makeAccount();
    open();
    QTRY_COMPARE(screen(), QStringLiteral("signIn"));
    finishUploads();
    const auto uploads = m_rig->engine.usage.calls.size();
    m_rig->root->authView()->setEmail(QStringLiteral("typed@example.org"));

    QCoro::waitFor(m_rig->auth->signIn(email, password));
    QTRY_COMPARE(screen(), QStringLiteral("dashboard"));
    m_rig->engine.runMain();
    QCOMPARE(m_rig->engine.usage.calls.size(), uploads + 1);
    finishUploads();

    QCoro::waitFor(m_rig->auth->signOut());
    QTRY_COMPARE(screen(), QStringLiteral("signIn"));
    m_rig->engine.runMain();
    QCOMPARE(m_rig->engine.usage.calls.size(), uploads + 1);
    // The sign-in screen starts again from its initial values.
    QVERIFY(m_rig->root->authView()->email().isEmpty());

    QCoro::waitFor(m_rig->auth->signIn(otherEmail, password));
    QTRY_COMPARE(screen(), QStringLiteral("dashboard"));
    m_rig->engine.runMain();
    QCOMPARE(m_rig->engine.usage.calls.size(), uploads + 2);
}

void MainWindowViewTest::newUserSignsUpWithTheCodeTypedIntoTheFields()
{
    const QString newEmail = QStringLiteral("new.user@example.org");
    m_rig->makeAccount();
    open();
    QTRY_COMPARE(screen(), QStringLiteral("signIn"));
    QTRY_VERIFY(item(QStringLiteral("switchMode")));
    m_rig->engine.model->setUiLanguage(UILanguage::en);

    click(QStringLiteral("switchMode"));
    QTRY_VERIFY(m_rig->root->authView()->isSignup());
    // The consent row has come in.
    QTRY_COMPARE(item(QStringLiteral("consentReveal"))->property("progress").toReal(), 1.0);
    typeInto(QStringLiteral("email"), newEmail);
    pressKey(Qt::Key_Return);
    QTRY_VERIFY(item(QStringLiteral("password"))->hasActiveFocus());
    typeKeys(password);
    QTRY_COMPARE(m_rig->root->authView()->password(), password);
    // Without consent Return only says what is missing.
    pressKey(Qt::Key_Return);
    QTRY_VERIFY(item(QStringLiteral("errorMessage"))->isVisible());
    QCOMPARE(item(QStringLiteral("errorMessage"))->property("text").toString(),
        QStringLiteral("Accept the privacy policy and terms of use."));
    click(QStringLiteral("consent"));
    QTRY_VERIFY(m_rig->root->authView()->acceptedTerms());
    QTRY_VERIFY(!m_rig->root->authView()->hasError());
    // The error row folds away and the button below it moves up: click it where it comes to rest.
    QTRY_COMPARE(item(QStringLiteral("errorReveal"))->property("progress").toReal(), 0.0);
    shoot(QStringLiteral("signup-en"));

    click(QStringLiteral("submit"));
    QTRY_VERIFY(m_rig->root->authView()->isConfirming());
    QTRY_VERIFY(item(QStringLiteral("code"))->hasActiveFocus());
    shoot(QStringLiteral("code-step-en"));
    // The code field is known by its caption too, its placeholder describing it.
    const std::optional<Accessible> codeField
        = named(accessibleTree(QAccessible::queryAccessibleInterface(m_rig->window.get())), QAccessible::EditableText,
            QStringLiteral("CODE FROM EMAIL"));
    QVERIFY(codeField);
    QCOMPARE(codeField->description, QStringLiteral("000000"));
    const std::optional<QString> code = m_backend.pendingCode(newEmail);
    QVERIFY(code);

    // A wrong code shows the code's error; typing again clears it.
    const QString wrong = code->at(0) == QLatin1Char('1') ? QStringLiteral("222222") : QStringLiteral("111111");
    typeKeys(wrong);
    pressKey(Qt::Key_Return);
    QTRY_VERIFY(m_rig->root->authView()->hasError());
    QCOMPARE(m_rig->root->authView()->errorMessage(),
        QStringLiteral("The code is incorrect or expired. Check it or request a new one."));
    shoot(QStringLiteral("code-wrong-en"));

    // Once the countdown is over "Send again" is a link; while a call runs it keeps that look and
    // only takes no click.
    m_rig->engine.scheduler.advance(60s);
    QQuickItem *resend = item(QStringLiteral("resend"));
    QTRY_COMPARE(resend->property("text").toString(), QStringLiteral("Send again"));
    const QColor linkColour = resend->property("color").value<QColor>();
    QVERIFY(resend->property("font").value<QFont>().underline());
    QVERIFY(resend->isEnabled());
    m_backend.delayAnswers("POST", QStringLiteral("/auth/v1/verify"), 400);
    m_rig->root->authView()->verifyConfirmationCode();
    QVERIFY(m_rig->auth->isWorking());
    m_rig->settle();
    shoot(QStringLiteral("code-verifying-en"));
    QCOMPARE(resend->property("color").value<QColor>(), linkColour);
    QVERIFY(resend->property("font").value<QFont>().underline());
    QVERIFY(!resend->isEnabled());
    QTRY_VERIFY(!m_rig->auth->isWorking());
    QTRY_VERIFY(m_rig->root->authView()->hasError());
    QVERIFY(resend->isEnabled());

    for (int i = 0; i < 6; ++i)
        pressKey(Qt::Key_Backspace);
    QTRY_VERIFY(!m_rig->root->authView()->hasError());
    // A seventh digit is dropped.
    typeKeys(*code + QStringLiteral("9"));
    QTRY_COMPARE(m_rig->root->authView()->confirmationCode(), *code);
    QCOMPARE(item(QStringLiteral("code"))->property("text").toString(), *code);

    click(QStringLiteral("confirm"));
    QTRY_COMPARE(screen(), QStringLiteral("dashboard"));
    QVERIFY(m_rig->auth->isAuthenticated());
}

void MainWindowViewTest::returningUserSignsInWithTheKeyboard()
{
    m_rig->makeAccount();
    open();
    QTRY_COMPARE(screen(), QStringLiteral("signIn"));
    QTRY_VERIFY(item(QStringLiteral("email")));
    typeInto(QStringLiteral("email"), email);
    typeInto(QStringLiteral("password"), QStringLiteral("wrong words"));
    pressKey(Qt::Key_Return);
    QTRY_VERIFY(m_rig->root->authView()->hasError());
    QCOMPARE(m_rig->root->authView()->errorMessage(), QStringLiteral("Неверный email или пароль."));
    shoot(QStringLiteral("login-error-ru"));

    if (realInput())
        QVERIFY(DesktopInput::key(QStringLiteral("ctrl+a")));
    else
        QTest::keySequence(m_rig->window.get(), QKeySequence::SelectAll);
    typeKeys(password);
    QTRY_COMPARE(m_rig->root->authView()->password(), password);
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(screen(), QStringLiteral("dashboard"));
}

void MainWindowViewTest::minimumSizeKeepsTheCardNarrowAndScrollsWithoutABar()
{
    m_rig->makeAccount();
    open(QSize(860, 580));
    QTRY_COMPARE(screen(), QStringLiteral("signIn"));
    QTRY_VERIFY(item(QStringLiteral("authCard")));
    shoot(QStringLiteral("minimum-size"));
    QQuickItem *card = item(QStringLiteral("authCard"));
    QCOMPARE(card->width(), 410.0);
    const QPointF cardCentre = card->mapToScene(QPointF(card->width() / 2, 0));
    QCOMPARE(cardCentre.x(), 430.0);

    // The card does not fit below the mark: the content scrolls, and nothing shows a bar.
    QQuickItem *flickable = card->parentItem()->parentItem()->parentItem();
    QVERIFY(flickable->inherits("QQuickFlickable"));
    QVERIFY(flickable->property("contentHeight").toReal() > flickable->height());
    for (QQuickItem *candidate : QuickItems::descendants(m_rig->window->contentItem()))
        QVERIFY(!candidate->inherits("QQuickScrollBar"));
    const QPointF over(430, 300);
    if (realInput()) {
        for (int notch = 0; notch < 3; ++notch)
            QVERIFY(DesktopInput::press(m_rig->window->mapToGlobal(over.toPoint()), 5));
    } else {
        QWheelEvent wheel(over, m_rig->window->mapToGlobal(over), QPoint(), QPoint(0, -360), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_rig->window.get(), &wheel);
    }
    QTRY_VERIFY(flickable->property("contentY").toReal() > 0);
}

void MainWindowViewTest::hiddenWindowRunsNoAnimation()
{
    m_rig->makeAccount();
    open();
    QTRY_COMPARE(screen(), QStringLiteral("signIn"));
    QTRY_VERIFY(m_rig->root->isShown());
    QVERIFY(m_rig->root->authView()->property("shown").toBool());
    QList<QQuickItem *> animated;
    for (QQuickItem *candidate : QuickItems::descendants(m_rig->window->contentItem())) {
        if (candidate->property("animating").isValid())
            animated << candidate;
    }
    QVERIFY(!animated.isEmpty());
    for (QQuickItem *mark : animated)
        QTRY_VERIFY2(mark->property("animating").toBool(), mark->metaObject()->className());

    m_rig->window->hide();
    QTRY_VERIFY(!m_rig->root->isShown());
    QVERIFY(!m_rig->root->authView()->property("shown").toBool());
    for (QQuickItem *mark : animated)
        QTRY_VERIFY2(!mark->property("animating").toBool(), mark->metaObject()->className());
}

void MainWindowViewTest::everyControlIsNamedAndTheDecorationHidden()
{
    m_rig->makeAccount();
    open();
    QTRY_COMPARE(screen(), QStringLiteral("signIn"));
    QTRY_VERIFY(item(QStringLiteral("switchMode")));
    m_rig->engine.model->setUiLanguage(UILanguage::en);
    click(QStringLiteral("switchMode"));
    QTRY_VERIFY(m_rig->root->authView()->isSignup());
    QTRY_COMPARE(item(QStringLiteral("consentReveal"))->property("progress").toReal(), 1.0);
    m_rig->settle();

    QList<Accessible> tree = accessibleTree(QAccessible::queryAccessibleInterface(m_rig->window.get()));
    const struct {
        QAccessible::Role role;
        QString name;
    } expected[] = {
        {QAccessible::Heading, QStringLiteral("Create account")},
        {QAccessible::CheckBox, QStringLiteral("I accept the privacy policy and terms of use.")},
        {QAccessible::Link, QStringLiteral("privacy policy")},
        {QAccessible::Link, QStringLiteral("terms of use")},
        {QAccessible::Button, QStringLiteral("CREATE ACCOUNT")},
        {QAccessible::Button, QStringLiteral("Log in")},
        {QAccessible::Button, QStringLiteral("RU")},
        {QAccessible::Button, QStringLiteral("EN")},
    };
    for (const auto &[role, name] : expected)
        QVERIFY2(named(tree, role, name), qPrintable(name));
    // Each field is named by its visible caption and described by its placeholder; only the
    // password field is one, and it holds no text of its own.
    const struct {
        QString caption;
        QString placeholder;
        bool secret;
    } fields[] = {
        {QStringLiteral("EMAIL"), QStringLiteral("name@example.com"), false},
        {QStringLiteral("PASSWORD"), QStringLiteral("At least 8 characters"), true},
    };
    for (const auto &[caption, placeholder, secret] : fields) {
        const std::optional<Accessible> field = named(tree, QAccessible::EditableText, caption);
        QVERIFY2(field, qPrintable(caption));
        QCOMPARE(field->description, placeholder);
        QCOMPARE(bool(field->state.passwordEdit), secret);
        QCOMPARE(field->value, QString());
    }
    QCOMPARE(std::count_if(tree.cbegin(), tree.cend(),
                 [](const Accessible &node) { return node.role == QAccessible::EditableText; }),
        2);
    QVERIFY(!named(tree, QAccessible::CheckBox, QStringLiteral("I accept the privacy policy and terms of use."))
                 ->state.checked);
    for (const Accessible &node : tree) {
        for (const char *decoration : {"AuthSideSignalField", "DashboardBackground", "RadialGlow", "AuthGlassCard",
                 "AnimatedAsciiZorv", "ZorvGlyph", "LanguageFlag"})
            QVERIFY2(!node.className.startsWith(QLatin1String(decoration)), decoration);
    }

    // A typed address is its field's value, the name stays the caption; the password shows in the
    // tree only as its mask.
    typeInto(QStringLiteral("email"), QStringLiteral("a@b.c"));
    typeInto(QStringLiteral("password"), password);
    click(QStringLiteral("consent"));
    QTRY_VERIFY(m_rig->root->authView()->canSubmit());
    m_rig->settle();
    tree = accessibleTree(QAccessible::queryAccessibleInterface(m_rig->window.get()));
    QCOMPARE(named(tree, QAccessible::EditableText, QStringLiteral("EMAIL"))->value, QStringLiteral("a@b.c"));
    const std::optional<Accessible> secret = named(tree, QAccessible::EditableText, QStringLiteral("PASSWORD"));
    QVERIFY(secret);
    QCOMPARE(secret->value, QString(password.size(), QChar(u'•')));
    // The caret is in the password field, and the tree says so of the field it presents.
    QVERIFY(secret->state.focused);
    QVERIFY(named(tree, QAccessible::CheckBox, QStringLiteral("I accept the privacy policy and terms of use."))
                ->state.checked);
    for (const Accessible &node : tree) {
        QVERIFY(!node.name.contains(password));
        QVERIFY(!node.value.contains(password));
    }

    // A link pressed by an assistive technology opens its page and leaves the box as it was.
    QAccessibleInterface *terms = nullptr;
    for (QAccessibleInterface *node :
        QuickItems::accessibleDescendants(QAccessible::queryAccessibleInterface(m_rig->window.get()))) {
        if (node->role() == QAccessible::Link && node->text(QAccessible::Name) == QLatin1String("terms of use")
            && node->actionInterface())
            terms = node;
    }
    QVERIFY(terms && terms->actionInterface());
    m_rig->opener.opened.clear();
    terms->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(m_rig->opener.opened.size(), 1);
    QCOMPARE(m_rig->opener.opened.first().path().section(QLatin1Char('/'), -1), QStringLiteral("terms"));
    QVERIFY(m_rig->root->authView()->acceptedTerms());
}

// The mode switch fades and folds the consent row in, cross-fades the title, and the consent box
// fades the error row out with its words; a refused sign-up shows its error at once.
void MainWindowViewTest::modeSwitchAndConsentAnimateTheFormsRows()
{
    m_rig->makeAccount();
    open();
    QTRY_COMPARE(screen(), QStringLiteral("signIn"));
    QTRY_VERIFY(item(QStringLiteral("formTitle")));
    m_rig->engine.model->setUiLanguage(UILanguage::en);
    AuthViewModel &form = *m_rig->root->authView();
    QQuickItem *consent = item(QStringLiteral("consentReveal"));
    QQuickItem *error = item(QStringLiteral("errorReveal"));
    QVERIFY(consent && error);
    QVERIFY(!consent->isVisible());
    QQuickItem *leavingTitle = nullptr;
    for (QQuickItem *candidate : QuickItems::descendants(item(QStringLiteral("formTitle")))) {
        if (candidate->objectName() == u"leavingText")
            leavingTitle = candidate;
    }
    QVERIFY(leavingTitle && !leavingTitle->isVisible());

    form.switchMode();
    QVERIFY(consent->property("progress").toReal() < 1);
    // The view's own lengths: the mode switch eases over 200 ms, the consent box over 160 ms.
    QCOMPARE(consent->property("duration").toInt(), 200);
    QVERIFY(leavingTitle->isVisible());
    QCOMPARE(leavingTitle->property("text").toString(), QStringLiteral("Log in"));
    QTRY_COMPARE(consent->property("progress").toReal(), 1.0);
    QTRY_VERIFY(!leavingTitle->isVisible());
    QCOMPARE(item(QStringLiteral("formTitle"))->property("text").toString(), QStringLiteral("Create account"));

    form.setEmail(QStringLiteral("fade@example.org"));
    form.setPassword(password);
    form.submit();
    QCOMPARE(error->property("progress").toReal(), 1.0);
    m_rig->settle();
    shoot(QStringLiteral("signup-refused-en"));
    const QString refusal = QStringLiteral("Accept the privacy policy and terms of use.");
    form.toggleConsent();
    QVERIFY(!form.hasError());
    QVERIFY(error->isVisible());
    QCOMPARE(error->property("duration").toInt(), 160);
    QCOMPARE(item(QStringLiteral("errorMessage"))->property("text").toString(), refusal);
    QTRY_VERIFY(!error->isVisible());

    // Back to the log-in form: the consent row folds away, the title cross-fades back.
    form.switchMode();
    QVERIFY(consent->isVisible());
    QCOMPARE(leavingTitle->property("text").toString(), QStringLiteral("Create account"));
    QTRY_VERIFY(!consent->isVisible());
}

namespace {
// The texts of the visible items under @p root, in tree order.
QStringList visibleTexts(QQuickItem *root)
{
    QStringList texts;
    for (QQuickItem *item : QuickItems::descendants(root)) {
        if (item->isVisible() && item->inherits("QQuickText"))
            texts << item->property("text").toString();
    }
    return texts;
}
} // namespace

void MainWindowViewTest::dashboardFrameFollowsTheSelectionLanguageAndSession()
{
    storeSession(email);
    m_rig->makeAccount();
    open(QSize(860, 580));
    QTRY_COMPARE(screen(), QStringLiteral("dashboard"));
    QTRY_VERIFY(item(QStringLiteral("pageArea")));
    m_rig->settle();
    shoot(QStringLiteral("dashboard-ru"));

    // The sidebar keeps 220 and the divider 1; the page fills the rest less its padding.
    QQuickItem *area = item(QStringLiteral("pageArea"));
    QQuickItem *page = item(QStringLiteral("page"));
    QCOMPARE(area->width(), 639.0);
    QCOMPARE(page->width(), 583.0);
    QCOMPARE(page->mapToScene(QPointF(0, 0)).x(), 221.0 + 28);

    QVERIFY(visibleTexts(m_rig->window->contentItem()).contains(QStringLiteral("РАЗДЕЛЫ")));
    QCOMPARE(m_rig->root->selection(), QStringLiteral("overview"));
    click(QStringLiteral("section-statistics"));
    QTRY_COMPARE(m_rig->root->selection(), QStringLiteral("statistics"));
    click(QStringLiteral("section-statistics"));
    QCOMPARE(m_rig->root->selection(), QStringLiteral("statistics"));

    click(QStringLiteral("languageEN"));
    QTRY_COMPARE(m_rig->engine.model->uiLanguage(), UILanguage::en);
    const QStringList english = visibleTexts(m_rig->window->contentItem());
    for (const char *text : {"SECTIONS", "ACCOUNT", "Overview", "Statistics", "INTERFACE LANGUAGE", "STATUS",
             "Controls are available in the system tray", "VERSION"})
        QVERIFY2(english.contains(QLatin1String(text)), text);
    QVERIFY(!english.contains(QStringLiteral("РАЗДЕЛЫ")));
    QCOMPARE(item(QStringLiteral("appVersion"))->property("text").toString(), DashboardModel::appVersion());

    // A session started elsewhere shows in the status row.
    const QString idle = item(QStringLiteral("statusLabel"))->property("text").toString();
    m_rig->engine.startConnected();
    QTRY_VERIFY(item(QStringLiteral("statusLabel"))->property("text").toString() != idle);
    QCOMPARE(item(QStringLiteral("statusLabel"))->property("text").toString(), m_rig->engine.model->statusLabel());
    m_rig->settle();
    shoot(QStringLiteral("dashboard-running-en"));
    m_rig->engine.model->toggle();
    m_rig->engine.runMain();

    // Wider than the column: the padded page stays 1180 wide and centred.
    m_rig->window->resize(1700, 800);
    QTRY_COMPARE(item(QStringLiteral("page"))->width(), 1124.0);
    QCOMPARE(item(QStringLiteral("page"))->mapToScene(QPointF(0, 0)).x(), 221.0 + (1479.0 - 1180.0) / 2 + 28);
}

void MainWindowViewTest::pageSelectionSurvivesSignOut()
{
    m_rig->makeAccount();
    open();
    QTRY_COMPARE(screen(), QStringLiteral("signIn"));
    QCoro::waitFor(m_rig->auth->signIn(email, password));
    QTRY_COMPARE(screen(), QStringLiteral("dashboard"));
    QTRY_VERIFY(item(QStringLiteral("section-profile")));
    click(QStringLiteral("section-profile"));
    QTRY_COMPARE(m_rig->root->selection(), QStringLiteral("profile"));
    QCoro::waitFor(m_rig->auth->signOut());
    QTRY_COMPARE(screen(), QStringLiteral("signIn"));
    QCoro::waitFor(m_rig->auth->signIn(email, password));
    QTRY_COMPARE(screen(), QStringLiteral("dashboard"));
    QCOMPARE(m_rig->root->selection(), QStringLiteral("profile"));
}

void MainWindowViewTest::languageButtonsEaseIntoTheirNewLook_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("sign-in screen") << false;
    QTest::newRow("dashboard") << true;
}

// The button that was there takes the accent over its ease-out; a button made anew for the other
// language would show it at once.
void MainWindowViewTest::languageButtonsEaseIntoTheirNewLook()
{
    QFETCH(bool, signedIn);
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("the test's animation clock drives the offscreen platform's render loop only");
    m_rig->engine.model->setUiLanguage(UILanguage::ru);
    if (signedIn)
        storeSession(email);
    m_rig->makeAccount();
    open();
    QTRY_COMPARE(screen(), signedIn ? QStringLiteral("dashboard") : QStringLiteral("signIn"));
    QTRY_VERIFY(item(QStringLiteral("languageEN")));
    const QPointer<QQuickItem> english = item(QStringLiteral("languageEN"));
    const auto fill = [](QQuickItem *button) {
        const QList<QQuickItem *> parts = QuickItems::descendants(button);
        return parts.isEmpty() ? QColor() : parts.first()->property("color").value<QColor>();
    };
    QVERIFY(fill(english) != Theme::accent());

    // The animations stand still until the test moves their clock on.
    SteppedAnimations animations;
    animations.install();
    click(QStringLiteral("languageEN"));
    QTRY_COMPARE(m_rig->engine.model->uiLanguage(), UILanguage::en);
    m_rig->settle();
    QVERIFY(english);
    QCOMPARE(item(QStringLiteral("languageEN")), english.data());
    QVERIFY(fill(english) != Theme::accent());
    animations.step(200);
    QCOMPARE(fill(english), Theme::accent());
}

void MainWindowViewTest::dashboardSectionsAsATable()
{
    const struct {
        const char *name;
        const char *russian;
        const char *english;
        const char *symbol;
    } rows[] = {
        {"overview", "Обзор", "Overview", "square.grid.2x2"},
        {"profile", "Профиль", "Profile", "person.crop.square"},
        {"statistics", "Статистика", "Statistics", "chart.bar.xaxis"},
        {"subscription", "Подписка", "Subscription", "creditcard"},
        {"payments", "Платежи", "Payments", "list.bullet.rectangle"},
    };
    QStringList names;
    for (const auto &row : rows) {
        names << QLatin1String(row.name);
        QCOMPARE(DashboardModel::sectionTitle(QLatin1String(row.name), true), QString::fromUtf8(row.russian));
        QCOMPARE(DashboardModel::sectionTitle(QLatin1String(row.name), false), QLatin1String(row.english));
        QCOMPARE(DashboardModel::sectionSymbol(QLatin1String(row.name)), QLatin1String(row.symbol));
    }
    QCOMPARE(MainWindowModel::sections(), names);
    // Only the exact raw names are pages.
    QVERIFY(DashboardModel::sectionTitle(QStringLiteral("Overview"), false).isEmpty());
    m_rig->makeAccount();
    open();
    QTRY_COMPARE(screen(), QStringLiteral("signIn"));
    m_rig->root->selectSection(QStringLiteral("Overview"));
    QCOMPARE(m_rig->root->selection(), QStringLiteral("overview"));
    m_rig->root->selectSection(QStringLiteral("payments"));
    QCOMPARE(m_rig->root->selection(), QStringLiteral("payments"));
}

QTEST_MAIN(MainWindowViewTest)
#include "MainWindowViewTest.moc"
