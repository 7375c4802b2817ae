// The subscription, payments and profile pages' models and the update banner's, on a real root: the
// plan table and the reading of the user's plan, the cards' captions and buttons, the plan change
// through the local backend double (success, failure, and the buttons while it runs), the profile's
// stored name, e-mail, picture and sign-out, the banner over the update manager's doubles, and the
// root that makes them all and tells the pages when they are in view.
//
// One file, though long: every case here shares the one root that makes these models.

#include "PlansFixture.h"
#include "mainwindow/dashboard/DashboardModel.h"
#include "mainwindow/dashboard/UpdateBannerModel.h"
#include "mainwindow/pages/OverviewModel.h"
#include "mainwindow/pages/PaymentsPageModel.h"
#include "mainwindow/pages/ProfilePageModel.h"
#include "mainwindow/pages/StatisticsModel.h"
#include "mainwindow/pages/SubscriptionPageModel.h"
#include "mainwindow/pages/SubscriptionPlan.h"
#include "platform/update/UpdateDoubles.h"
#include "shell/update/UpdateManager.h"

#include "account/ProfileAvatarStore.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The backend double lives for the whole run, so a plan changed by one case is what the next case
// finds. A case that changes a plan either adds an address of its own or puts the plan back at its
// end.
const QString proEmail = QStringLiteral("pro@example.org");
const QString plainEmail = QStringLiteral("plain@example.org");

// The card at the given index as a map copied out of the model, so it has to be fetched again
// after a change. The index must lie inside the list, since at() checks no more than an assertion
// does.
QVariantMap card(const SubscriptionPageModel &model, int index)
{
    return model.plans().at(index).toMap();
}

// One field of each card, in the order of the plans, as text. A boolean comes out as "true" or
// "false" and a key the card lacks as an empty string, so a single list comparison covers the
// whole row of cards and a misspelt key fails instead of passing unseen.
QStringList column(const SubscriptionPageModel &model, const char *key)
{
    QStringList values;
    for (const QVariant &plan : model.plans())
        values << plan.toMap().value(QLatin1String(key)).toString();
    return values;
}

// Two levels of absence: std::nullopt gives a user with no metadata, while an empty inner optional
// gives metadata that holds no plan. A plain string fills both levels, so an empty string is a
// plan that is present but has no text.
SupabaseUser userWith(std::optional<std::optional<QString>> metadataPlan)
{
    SupabaseUser user;
    user.id = QStringLiteral("u1");
    if (metadataPlan)
        user.userMetadata = SupabaseUserMetadata {*metadataPlan};
    return user;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and takes the rows for a case from
// the slot of the same name ending in _data. The cases that need a root build their own
// PlansFixture, so the windows' models start fresh while the users on the backend double carry
// over.
class PlansModelsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void planTableInBothLanguages_data();
    void planTableInBothLanguages();
    void currentPlanIsNormalised_data();
    void currentPlanIsNormalised();

    void cardsMarkTheCurrentPlan();
    void languageSwitchChangesEveryTextButTheNames();
    void planChangeDisablesEveryButtonThenFollowsTheUser();
    void failedPlanChangeKeepsThePlanAndShowsTheError_data();
    void failedPlanChangeKeepsThePlanAndShowsTheError();
    void currentOrUnknownPlanSendsNothing();

    void paymentsColumnsAndEmptyState();

    void profileNameIsStoredAndShownWithItsFallback();
    void profileShowsTheAccountEmailOrADash();
    void profilePictureFollowsTheStore();
    void signOutShowsBulletsUntilTheUserIsGone();
    void deviceRowsAndVersion();

    void bannerFollowsTheAnnouncedVersion();
    void bannerActionsClearTheVersion();

    void rootMakesEveryModelOnItsOwnParts();
    void onlyTheSelectedPageOfAShownDashboardIsInView();

private:
    // Shared by the cases and started once; each fixture takes it by reference, so it has to
    // outlive them.
    BackendDouble m_backend;
};

// Runs once before the first case. If the backend does not start, the failed check here makes Qt
// Test skip the cases, which could not sign in anyway.
void PlansModelsTest::initTestCase()
{
    QVERIFY(m_backend.start());
    // addUser gives both users the password "secret words", which the last case types again to
    // sign in a second time.
    PlansFixture::addUser(m_backend, proEmail, QJsonObject {{QStringLiteral("plan"), QStringLiteral("PRO")}});
    // No metadata, so this account has no plan at all, which is read as FREE.
    PlansFixture::addUser(m_backend, plainEmail);
}

// ---- plan table ----------------------------------------------------------------------------------

void PlansModelsTest::planTableInBothLanguages_data()
{
    // The column names are the link to the case: QFETCH takes the variable's name and QTEST the
    // quoted one, so a rename has to be made in both places. The values of a row must follow the
    // order of the columns.
    QTest::addColumn<bool>("russian");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("allowance");
    QTest::addColumn<QStringList>("features");

    // Qt Test turns a bare literal into a QString read as UTF-8, so the Cyrillic and the rouble
    // sign can stand here as they are.
    QTest::newRow("free ru") << true << 0 << "free"
                             << "FREE"
                             << "0 ₽"
                             << "30 минут / мес"
                             << QStringList {
                                    "Все источники звука", "14 языков", "Обновляется каждый месяц", "Без карты"};
    QTest::newRow("start ru") << true << 1 << "start"
                              << "START"
                              << "1 990 ₽ / мес"
                              << "5 часов / мес"
                              << QStringList {"Всё из FREE", "Покупка дополнительных часов", "Перенос до 5 часов",
                                     "Паузы не входят в лимит"};
    QTest::newRow("pro ru") << true << 2 << "pro"
                            << "PRO"
                            << "4 990 ₽ / мес"
                            << "15 часов / мес"
                            << QStringList {"Всё из START", "Скидка на дополнительные часы", "Перенос до 15 часов",
                                   "Приоритетная поддержка"};
    QTest::newRow("free en") << false << 0 << "free"
                             << "FREE"
                             << "$0"
                             << "30 min / mo"
                             << QStringList {
                                    "All audio sources", "14 languages", "Renews every month", "No card required"};
    QTest::newRow("start en") << false << 1 << "start"
                              << "START"
                              << "$19 / mo"
                              << "5 hours / mo"
                              << QStringList {"Everything in FREE", "Additional hours available",
                                     "Roll over up to 5 hours", "Paused time is not counted"};
    QTest::newRow("pro en") << false << 2 << "pro"
                            << "PRO"
                            << "$49 / mo"
                            << "15 hours / mo"
                            << QStringList {"Everything in START", "Discounted additional hours",
                                   "Roll over up to 15 hours", "Priority support"};
}

// The catalogue is asked for directly, without a root or an account, because the table depends on
// the language alone.
void PlansModelsTest::planTableInBothLanguages()
{
    QFETCH(bool, russian);
    QFETCH(int, index);
    const QList<SubscriptionPlan> plans = SubscriptionPlan::catalog(russian);
    // Has to come before the access by index: a failed comparison leaves the case here, where at()
    // on a shorter list would stop the whole program.
    QCOMPARE(plans.size(), 3);
    const SubscriptionPlan &plan = plans.at(index);
    // QTEST compares with the value the current row holds in the named column, so no local
    // variable is needed for it.
    QTEST(plan.id, "id");
    QTEST(plan.name, "name");
    QTEST(plan.price, "price");
    QTEST(plan.allowance, "allowance");
    QTEST(plan.features, "features");
    // Ordinary spaces inside the thousands, never a no-break space.
    QVERIFY(!plan.price.contains(QChar(0x00a0)));
}

void PlansModelsTest::currentPlanIsNormalised_data()
{
    // The user is optional in the column type itself, so that being signed out is a row like the
    // others.
    QTest::addColumn<std::optional<SupabaseUser>>("user");
    QTest::addColumn<QString>("expected");

    // No user at all, as opposed to the next two rows, where there is a user who lacks first the
    // metadata and then the plan inside it.
    QTest::newRow("signed out") << std::optional<SupabaseUser>() << "free";
    QTest::newRow("no metadata") << std::optional(userWith(std::nullopt)) << "free";
    QTest::newRow("no plan") << std::optional(userWith(std::optional<QString>())) << "free";
    QTest::newRow("pro") << std::optional(userWith(QStringLiteral("pro"))) << "pro";
    // Letter case is ignored: "PRO" and "pro" give the same id, as do "Start" and "start" in the
    // next row.
    QTest::newRow("PRO") << std::optional(userWith(QStringLiteral("PRO"))) << "pro";
    QTest::newRow("Start") << std::optional(userWith(QStringLiteral("Start"))) << "start";
    QTest::newRow("FREE") << std::optional(userWith(QStringLiteral("FREE"))) << "free";
    // Case is folded but spaces are not trimmed, so " pro" matches no plan and falls back to free,
    // just as an unknown word does.
    QTest::newRow("leading space") << std::optional(userWith(QStringLiteral(" pro"))) << "free";
    QTest::newRow("other text") << std::optional(userWith(QStringLiteral("enterprise"))) << "free";
    QTest::newRow("empty text") << std::optional(userWith(QString())) << "free";
}

void PlansModelsTest::currentPlanIsNormalised()
{
    QFETCH(std::optional<SupabaseUser>, user);
    QFETCH(QString, expected);
    // The three readings have to agree: the id alone, the English plan's id and the Russian plan's
    // name. The name is the id in capitals in both languages, so "start" is expected back as
    // "START".
    QCOMPARE(SubscriptionPlan::currentPlanID(user), expected);
    QCOMPARE(SubscriptionPlan::current(user, false).id, expected);
    QCOMPARE(SubscriptionPlan::current(user, true).name, expected.toUpper());
}

// ---- subscription page ---------------------------------------------------------------------------

void PlansModelsTest::cardsMarkTheCurrentPlan()
{
    // The fixture has already made the engine model in its constructor, so the language can be set
    // before start() makes the account and the root. It is set outright because the texts below
    // are compared word for word.
    PlansFixture rig(m_backend);
    rig.setRussian(false);
    // For a given address start() succeeds when the session check has ended with the user signed
    // in. It waits up to ten seconds for that, so the plan is known once it returns true.
    QVERIFY(rig.start(proEmail));
    // Declared after the rig and so destroyed before it, which matters because the model works on
    // the rig's root.
    SubscriptionPageModel model(*rig.root);

    QCOMPARE(model.currentPlanID(), QStringLiteral("pro"));
    QCOMPARE(column(model, "current"), (QStringList {"false", "false", "true"}));
    // The corner shows the allowance in capitals, "30 min / mo" becoming "30 MIN / MO", except on
    // the current plan's card, where the words for the current plan take its place.
    QCOMPARE(column(model, "corner"), (QStringList {"30 MIN / MO", "5 HOURS / MO", "CURRENT PLAN"}));
    QCOMPARE(column(model, "mark"), (QStringList {"[·]", "[·]", "[x]"}));
    QCOMPARE(column(model, "buttonLabel"), (QStringList {"SELECT PLAN", "SELECT PLAN", "CURRENT PLAN"}));
    // The current plan's button is disabled because choosing it again would change nothing.
    QCOMPARE(column(model, "buttonEnabled"), (QStringList {"true", "true", "false"}));
    QCOMPARE(model.title(), QStringLiteral("Subscription"));
    QCOMPARE(model.subtitle(), QStringLiteral("Your current plan and upcoming Quenlith plans"));
    QVERIFY(!model.footerIsError());
    QCOMPARE(model.footer(),
        QStringLiteral("Your selected plan is saved to your account. Payments and charges are not connected yet."));

    // A user without a plan counts as FREE.
    PlansFixture plain(m_backend);
    // A second rig runs beside the first on the same backend, each with its own session. The
    // language is left alone here since the flags compared below do not depend on it.
    QVERIFY(plain.start(plainEmail));
    SubscriptionPageModel plainModel(*plain.root);
    QCOMPARE(column(plainModel, "current"), (QStringList {"true", "false", "false"}));
}

void PlansModelsTest::languageSwitchChangesEveryTextButTheNames()
{
    PlansFixture rig(m_backend);
    rig.setRussian(false);
    QVERIFY(rig.start(proEmail));
    SubscriptionPageModel model(*rig.root);
    // The spies must exist before the switch, as they record what is emitted from their creation
    // on.
    QSignalSpy plans(&model, &SubscriptionPageModel::plansChanged);
    QSignalSpy texts(&model, &SubscriptionPageModel::textsChanged);
    QSignalSpy footer(&model, &SubscriptionPageModel::footerChanged);

    rig.setRussian(true);
    // One emission or several are both fine here; what counts is that each of the three groups of
    // properties tells its readers to look again.
    QVERIFY(!plans.isEmpty());
    QVERIFY(!texts.isEmpty());
    QVERIFY(!footer.isEmpty());
    // The names are the part that must not move: they are the same in Russian, while prices,
    // corners and buttons change around them.
    QCOMPARE(column(model, "name"), (QStringList {"FREE", "START", "PRO"}));
    QCOMPARE(column(model, "price"), (QStringList {"0 ₽", "1 990 ₽ / мес", "4 990 ₽ / мес"}));
    QCOMPARE(column(model, "corner"), (QStringList {"30 МИНУТ / МЕС", "5 ЧАСОВ / МЕС", "ТЕКУЩИЙ ПЛАН"}));
    QCOMPARE(column(model, "buttonLabel"), (QStringList {"ВЫБРАТЬ ПЛАН", "ВЫБРАТЬ ПЛАН", "ТЕКУЩИЙ ПЛАН"}));
    // The features travel inside the card as a string list, so they are reached through card()
    // instead of column(), which reads single texts.
    QCOMPARE(
        card(model, 0).value(QStringLiteral("features")).toStringList().first(), QStringLiteral("Все источники звука"));
    QCOMPARE(model.title(), QStringLiteral("Подписка"));
    QCOMPARE(model.subtitle(), QStringLiteral("Текущий тариф и будущие планы Quenlith"));
    QCOMPARE(model.footer(),
        QStringLiteral("Выбранный план сохраняется в аккаунте. Платежи и списания пока не подключены."));
}

void PlansModelsTest::planChangeDisablesEveryButtonThenFollowsTheUser()
{
    // This case leaves its user on START, so it has an address of its own and does not disturb the
    // accounts the other cases share.
    const QString email = QStringLiteral("switch@example.org");
    PlansFixture::addUser(m_backend, email, QJsonObject {{QStringLiteral("plan"), QStringLiteral("free")}});
    PlansFixture rig(m_backend);
    rig.setRussian(false);
    QVERIFY(rig.start(email));
    // Set before the model is made, so the check below also shows that a new page picks up a
    // failure the root already holds.
    rig.root->setPlanUpdateError(QStringLiteral("an older failure"));
    SubscriptionPageModel model(*rig.root);
    QVERIFY(model.footerIsError());
    // Forgets the requests made so far, so that the count at the end covers the plan change alone.
    m_backend.clearRequests();
    // The answer is held back for 300 ms to keep the change running while the buttons are looked
    // at. Without the delay the checks in the middle would depend on how fast the double replies.
    m_backend.delayAnswers("PUT", QStringLiteral("/auth/v1/user"), 300);

    // Returns before the answer is in; the lines up to the wait look at the state in between, with
    // the event loop not yet run.
    model.selectPlan(QStringLiteral("start"));
    // The old failure goes at once, before the answer.
    QVERIFY(!rig.root->hasPlanUpdateError());
    QVERIFY(!model.footerIsError());
    QVERIFY(rig.auth->isWorking());
    // The bullets replace the label on each card, the current one included, and not just on the
    // card that was chosen.
    QCOMPARE(column(model, "buttonLabel"), (QStringList {"• • •", "• • •", "• • •"}));
    QCOMPARE(column(model, "buttonEnabled"), (QStringList {"false", "false", "false"}));
    // A second choice while the first runs sends nothing more.
    model.selectPlan(QStringLiteral("pro"));

    // Runs the event loop until the answer has arrived. The plan and labels are read after it, as
    // they follow the user the backend sends back and not the click.
    QTRY_VERIFY(!rig.auth->isWorking());
    QCOMPARE(model.currentPlanID(), QStringLiteral("start"));
    QCOMPARE(column(model, "buttonLabel"), (QStringList {"SELECT PLAN", "CURRENT PLAN", "SELECT PLAN"}));
    // One request for two choices: the second call came while the first was running and was
    // dropped, not queued. The body then shows that the first choice was the one sent.
    QCOMPARE(m_backend.requests(QStringLiteral("/auth/v1/user")).size(), 1);
    QVERIFY(m_backend.requests(QStringLiteral("/auth/v1/user")).first().body.contains("\"start\""));
    QVERIFY(!rig.root->hasPlanUpdateError());
}

void PlansModelsTest::failedPlanChangeKeepsThePlanAndShowsTheError_data()
{
    // The body is what the backend answers with and is used when the keychain works; the keychain
    // row leaves it empty.
    QTest::addColumn<bool>("keychainFails");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("backend refuses") << false << "Plan storage is down"
                                     << QByteArray(R"({"msg":"Plan storage is down"})");
    // A failure without words is still a failure: the footer shows its empty text, not the note.
    QTest::newRow("backend refuses without words") << false << "" << QByteArray(R"({"msg":""})");
    // The 7 in the expected text is the status the case sets in failSave, so the two have to be
    // changed together. The text goes through fromUtf8 for its curly apostrophe.
    QTest::newRow("keychain refuses")
        << true << QString::fromUtf8("The operation couldn’t be completed. (AuthKeychain.KeychainError status 7.)")
        << QByteArray();
}

// Each row follows the same path: a change that fails, the failure on show, a language switch, a
// change that succeeds, and the way back to PRO.
void PlansModelsTest::failedPlanChangeKeepsThePlanAndShowsTheError()
{
    QFETCH(bool, keychainFails);
    QFETCH(QString, expected);
    QFETCH(QByteArray, body);
    PlansFixture rig(m_backend);
    rig.setRussian(false);
    QVERIFY(rig.start(proEmail));
    SubscriptionPageModel model(*rig.root);
    // The change can fail in two places, at the backend, which answers 500 with the row's body, or
    // on this computer, where the keychain refuses to save. Both must end in the same state on the
    // page.
    if (keychainFails)
        rig.keychain.failSave = 7;
    else
        m_backend.forceAnswer("PUT", QStringLiteral("/auth/v1/user"), 500, body);
    QSignalSpy footer(&model, &SubscriptionPageModel::footerChanged);

    model.selectPlan(QStringLiteral("free"));
    QTRY_VERIFY(!rig.auth->isWorking());
    // The comparison is between optionals on purpose: an empty text that is present means a
    // failure without words, while no value means no failure. Comparing plain strings would mix
    // the two up.
    QCOMPARE(rig.root->planUpdateError(), std::optional(expected));
    QVERIFY(model.footerIsError());
    QCOMPARE(model.footer(), expected);
    QVERIFY(!footer.isEmpty());
    // The plan shown is still the user's and not the one asked for, so a failed change never looks
    // as if it had worked.
    QCOMPARE(model.currentPlanID(), QStringLiteral("pro"));
    // The failure shows unchanged in either language.
    rig.setRussian(true);
    // The error is kept as the text it arrived as, so unlike the note that normally fills the
    // footer it is not translated.
    QCOMPARE(model.footer(), expected);

    // The next change removes it at once.
    rig.keychain.failSave.reset();
    // The choice succeeds from here on: the keychain's failure has been lifted above, and the
    // forced 500 was meant for the first request.
    model.selectPlan(QStringLiteral("start"));
    QVERIFY(!model.footerIsError());
    QTRY_VERIFY(!rig.auth->isWorking());
    QCOMPARE(model.currentPlanID(), QStringLiteral("start"));
    // Back to PRO, for the other tests that sign in as this user.
    model.selectPlan(QStringLiteral("pro"));
    QTRY_COMPARE(model.currentPlanID(), QStringLiteral("pro"));
}

void PlansModelsTest::currentOrUnknownPlanSendsNothing()
{
    PlansFixture rig(m_backend);
    QVERIFY(rig.start(proEmail));
    SubscriptionPageModel model(*rig.root);
    // A marker: a change that really starts removes the old failure at once, so if this text is
    // still there at the end, none was started.
    rig.root->setPlanUpdateError(QStringLiteral("kept"));
    m_backend.clearRequests();
    // The current plan, the same id in capitals, an id that is not in the table and no id at all.
    // Each must be turned down before it reaches the account.
    for (const QString &id : {QStringLiteral("pro"), QStringLiteral("PRO"), QStringLiteral("enterprise"), QString()})
        model.selectPlan(id);
    QVERIFY(!rig.auth->isWorking());
    QCOMPARE(rig.root->planUpdateError(), std::optional(QStringLiteral("kept")));
    // Lets the event loop run for a moment, so that a request sent by mistake has time to reach
    // the double. An empty list checked straight away would prove little.
    QTest::qWait(50);
    QVERIFY(m_backend.requests(QStringLiteral("/auth/v1/user")).isEmpty());
}

// ---- payments page -------------------------------------------------------------------------------

void PlansModelsTest::paymentsColumnsAndEmptyState()
{
    PlansFixture rig(m_backend);
    rig.setRussian(false);
    // An empty address means signed out, and start() then counts it as success that nobody is
    // authenticated.
    QVERIFY(rig.start(QString()));
    // Takes the root's language object and not the root, as the page shows no account data.
    PaymentsPageModel model(rig.root->language());
    // Joins each column's caption and width into one text, such as "DATE/150", so a comparison
    // covers the order, the words and the widths together. It asks the model anew on each call and
    // so can be used again after the language switch.
    const auto columns = [&model] {
        QStringList all;
        for (const QVariant &column : model.columns()) {
            const QVariantMap map = column.toMap();
            all << map.value(QStringLiteral("caption")).toString() + QLatin1Char('/')
                    + map.value(QStringLiteral("width")).toString();
        }
        return all;
    };
    QCOMPARE(columns(), (QStringList {"DATE/150", "DESCRIPTION/0", "AMOUNT/130", "STATUS/120"}));
    QCOMPARE(model.title(), QStringLiteral("Payments"));
    QCOMPARE(model.subtitle(), QStringLiteral("Transaction history and documents"));
    QCOMPARE(model.emptyTitle(), QStringLiteral("No payments yet"));
    QCOMPARE(model.emptyText(),
        QStringLiteral("Payments, refunds and documents will appear here after a paid subscription is connected."));
    QCOMPARE(model.emptySymbol(), QStringLiteral("doc.text.magnifyingglass"));

    QSignalSpy texts(&model, &PaymentsPageModel::textsChanged);
    rig.setRussian(true);
    // Exactly one signal for the whole switch, although the title, the captions and the empty
    // state change together.
    QCOMPARE(texts.size(), 1);
    // The captions are translated while the widths stay the same.
    QCOMPARE(columns(), (QStringList {"ДАТА/150", "ОПИСАНИЕ/0", "СУММА/130", "СТАТУС/120"}));
    QCOMPARE(model.title(), QStringLiteral("Платежи"));
    QCOMPARE(model.subtitle(), QStringLiteral("История операций и документы"));
    QCOMPARE(model.emptyTitle(), QStringLiteral("Платежей пока нет"));
    QCOMPARE(model.emptyText(),
        QStringLiteral("Здесь появятся оплаты, возвраты и документы после подключения платной подписки."));
}

// ---- profile page --------------------------------------------------------------------------------

void PlansModelsTest::profileNameIsStoredAndShownWithItsFallback()
{
    PlansFixture rig(m_backend);
    rig.setRussian(false);
    QVERIFY(rig.start(plainEmail));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quenlith.conf"));
    // Held by a pointer so that the object can later be replaced by a second one on the same file,
    // which stands for the next launch.
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);

    ProfilePageModel model(*rig.root, rig.avatars);
    // The model gets a plain pointer and writes through it; the test keeps ownership.
    model.setSettings(settings.get());
    QCOMPARE(model.profileName(), QString());
    // The stored name is empty, and the fallback appears in the displayed name alone. It is never
    // written to the settings, which is why it can follow the language on the next lines.
    QCOMPARE(model.displayName(), QStringLiteral("Quenlith profile"));
    rig.setRussian(true);
    QCOMPARE(model.displayName(), QStringLiteral("Профиль Quenlith"));

    QSignalSpy shown(&model, &ProfilePageModel::displayNameChanged);
    model.setProfileName(QStringLiteral("Ада"));
    // One change of the name gives one signal.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(model.displayName(), QStringLiteral("Ада"));
    // The name is in the settings as soon as it is set, with no separate step to save it.
    QCOMPARE(settings->value(QLatin1String(ProfilePageModel::profileNameKey)).toString(), QStringLiteral("Ада"));
    // Spaces are a name and are shown as they are; only an empty text brings the fallback back.
    model.setProfileName(QStringLiteral("   "));
    QCOMPARE(model.displayName(), QStringLiteral("   "));
    model.setProfileName(QString());
    QCOMPARE(model.displayName(), QStringLiteral("Профиль Quenlith"));

    // Kept for the next launch, whoever signs in.
    model.setProfileName(QStringLiteral("Grace"));
    // Writes the pending changes to disk before a second object opens the file. The order matters,
    // as that object is created before the old one is destroyed by the assignment.
    settings->sync();
    // The old settings object is gone after this line, and the first model still points to it, so
    // the rest of the case works with new models.
    settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    PlansFixture other(m_backend);
    // A different account on purpose: the name belongs to the computer and not to the user, so it
    // has to show here as well.
    QVERIFY(other.start(proEmail));
    ProfilePageModel next(*other.root, other.avatars);
    next.setSettings(settings.get());
    QCOMPARE(next.profileName(), QStringLiteral("Grace"));
    QCOMPARE(next.displayName(), QStringLiteral("Grace"));

    // A value that is not text counts as no name.
    settings->setValue(QLatin1String(ProfilePageModel::profileNameKey), 42);
    // The number is read back through the object that stored it, where it is still an integer.
    // Reopened from the INI file it would come back as text and the case would test nothing.
    ProfilePageModel foreign(*other.root, other.avatars);
    foreign.setSettings(settings.get());
    QCOMPARE(foreign.profileName(), QString());
}

void PlansModelsTest::profileShowsTheAccountEmailOrADash()
{
    PlansFixture rig(m_backend);
    rig.setRussian(false);
    QVERIFY(rig.start(proEmail));
    PlansFixture signedOut(m_backend);
    QVERIFY(signedOut.start(QString()));
    // A temporary model is enough here, since the dash is read once and nothing is observed.
    QCOMPARE(ProfilePageModel(*signedOut.root, signedOut.avatars).email(), QStringLiteral("—"));
    ProfilePageModel model(*rig.root, rig.avatars);
    QCOMPARE(model.email(), proEmail);

    QCOMPARE(model.title(), QStringLiteral("Profile"));
    QCOMPARE(model.subtitle(), QStringLiteral("Your Supabase account and Quenlith profile"));
    QCOMPARE(model.nameCaption(), QStringLiteral("NAME"));
    QCOMPARE(model.namePlaceholder(), QStringLiteral("Enter your name"));
    QCOMPARE(model.emailCaption(), QStringLiteral("EMAIL"));
    QCOMPARE(model.avatarLabel(), QStringLiteral("Change profile photo"));
    QCOMPARE(model.storageNote(),
        QStringLiteral(
            "Your email is linked to Supabase. Your name and photo are currently stored only on this computer."));
    // The same model gives the other language's texts, so they are looked up when asked for and
    // not fixed when the model is made.
    rig.setRussian(true);
    QCOMPARE(model.title(), QStringLiteral("Профиль"));
    QCOMPARE(model.subtitle(), QStringLiteral("Аккаунт Supabase и данные профиля Quenlith"));
    QCOMPARE(model.nameCaption(), QStringLiteral("ИМЯ"));
    QCOMPARE(model.namePlaceholder(), QStringLiteral("Введите имя"));
    // This caption is the same in both languages, so it is no sign of a missed translation.
    QCOMPARE(model.emailCaption(), QStringLiteral("EMAIL"));
    QCOMPARE(model.avatarLabel(), QStringLiteral("Изменить фото профиля"));
    QCOMPARE(model.storageNote(),
        QStringLiteral(
            "Email связан с аккаунтом Supabase. Имя и фотография пока сохраняются только на этом компьютере."));
}

void PlansModelsTest::profilePictureFollowsTheStore()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("chosen.png"));
    // Wider than high, so the size check at the end shows that the store makes a square out of it.
    QImage picture(300, 200, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(source));
    QString chosen;
    int beeps = 0;
    // The store stands on its own with a file in the temporary folder, and its two callbacks read
    // the variables above by reference. Those are declared first so that they outlive it.
    ProfileAvatarStore store(
        dir.filePath(QStringLiteral("avatar/profile-avatar.png")), [&chosen] { return chosen; }, [&beeps] { ++beeps; });

    PlansFixture rig(m_backend);
    QVERIFY(rig.start(QString()));
    ProfilePageModel model(*rig.root, store);
    QVERIFY(!model.hasAvatar());
    // Made before the first choice, so the cancelled one is counted too and has to leave it at
    // zero.
    QSignalSpy changed(&model, &ProfilePageModel::avatarChanged);

    model.chooseImage(); // cancelled
    QVERIFY(!model.hasAvatar());
    QCOMPARE(changed.size(), 0);

    chosen = source;
    model.chooseImage();
    // One signal from two choices: a cancel tells nobody anything.
    QCOMPARE(changed.size(), 1);
    QVERIFY(model.hasAvatar());
    // The chosen picture was 300 by 200; what the page gets is the store's fixed square.
    QCOMPARE(model.avatar().size(), QSize(ProfileAvatarStore::side, ProfileAvatarStore::side));
    // Neither the cancel nor the readable picture may beep.
    QCOMPARE(beeps, 0);
}

void PlansModelsTest::signOutShowsBulletsUntilTheUserIsGone()
{
    PlansFixture rig(m_backend);
    rig.setRussian(false);
    QVERIFY(rig.start(plainEmail));
    ProfilePageModel model(*rig.root, rig.avatars);
    // Read in English first and again after the switch, so the label is known in both languages
    // before the bullets replace it.
    QCOMPARE(model.signOutLabel(), QStringLiteral("SIGN OUT"));
    QVERIFY(model.canSignOut());
    rig.setRussian(true);
    QCOMPARE(model.signOutLabel(), QStringLiteral("ВЫЙТИ"));
    // Holds the logout open for 300 ms, long enough to see the bullets and the disabled button. It
    // has to be set before signOut() sends its request.
    m_backend.delayAnswers("POST", QStringLiteral("/auth/v1/logout"), 300);
    QSignalSpy working(&model, &ProfilePageModel::workingChanged);

    model.signOut();
    QVERIFY(rig.auth->isWorking());
    QCOMPARE(model.signOutLabel(), QStringLiteral("• • •"));
    QVERIFY(!model.canSignOut());
    QVERIFY(!working.isEmpty());
    // Two waits, so the case does not depend on whether the user goes before or after the work is
    // marked as finished.
    QTRY_VERIFY(!rig.auth->isAuthenticated());
    QTRY_VERIFY(!rig.auth->isWorking());
    // The root reacts to the lost user by itself and leaves the dashboard; the profile model is
    // still alive and falls back to the dash.
    QCOMPARE(rig.root->screen(), QStringLiteral("signIn"));
    QCOMPARE(model.email(), QStringLiteral("—"));
}

void PlansModelsTest::deviceRowsAndVersion()
{
    PlansFixture rig(m_backend);
    rig.setRussian(false);
    QVERIFY(rig.start(QString()));
    ProfilePageModel model(*rig.root, rig.avatars);
    QCOMPARE(model.deviceTitle(), QStringLiteral("This device"));
    QCOMPARE(model.computerCaption(), QStringLiteral("COMPUTER"));
    QCOMPARE(model.versionCaption(), QStringLiteral("VERSION"));
    QCOMPARE(model.systemCaption(), QStringLiteral("SYSTEM"));
    rig.setRussian(true);
    QCOMPARE(model.deviceTitle(), QStringLiteral("Это устройство"));
    QCOMPARE(model.computerCaption(), QStringLiteral("КОМПЬЮТЕР"));
    QCOMPARE(model.versionCaption(), QStringLiteral("ВЕРСИЯ"));
    QCOMPARE(model.systemCaption(), QStringLiteral("СИСТЕМА"));

    QSignalSpy device(&model, &ProfilePageModel::deviceChanged);
    model.setDeviceFacts(
        {QStringLiteral("Ada's laptop"), QStringLiteral("Debian GNU/Linux 12 (bookworm) · Linux 6.1")});
    // Both facts arrive in one call and give one signal.
    QCOMPARE(device.size(), 1);
    QCOMPARE(model.computerName(), QStringLiteral("Ada's laptop"));
    QCOMPARE(model.systemVersion(), QStringLiteral("Debian GNU/Linux 12 (bookworm) · Linux 6.1"));
    // An empty computer name is replaced by "Linux", so the row is never blank, while the system
    // line is shown as given.
    model.setDeviceFacts({QString(), QStringLiteral("Linux 6.1")});
    QCOMPARE(model.computerName(), QStringLiteral("Linux"));

    // The same version as the sidebar's, "1.1.0" without one.
    QCOMPARE(model.version(), QStringLiteral("1.1.0"));
    // The version is read from the application when asked for, so the model made earlier shows the
    // new value without being told.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.3.1"));
    QCOMPARE(model.version(), QStringLiteral("2.3.1"));
    // The application's version belongs to the whole process, so it is cleared again or the cases
    // that follow would run with 2.3.1.
    QCoreApplication::setApplicationVersion(QString());
}

// ---- update banner -------------------------------------------------------------------------------

void PlansModelsTest::bannerFollowsTheAnnouncedVersion()
{
    PlansFixture rig(m_backend);
    rig.setRussian(false);
    QVERIFY(rig.start(QString()));
    // Made while the root has no update manager, so the banner has to cope without one and notice
    // it when it comes.
    UpdateBannerModel model(*rig.root);
    QVERIFY(!model.isShown());
    QCOMPARE(model.versionLine(), QString());

    // The manager arrives after the banner.
    UpdaterRig updater;
    UpdateManager manager(updater.services(), UpdaterRig::options());
    QSignalSpy version(&model, &UpdateBannerModel::versionChanged);
    rig.root->setUpdates(&manager);
    // Attaching a manager is not enough to show the banner; it takes a version as well.
    QVERIFY(!model.isShown());
    manager.setAvailableVersion(QStringLiteral("2.0"));
    // At least one signal, since attaching the manager may count as a change in its own right.
    QVERIFY(version.size() >= 1);
    QVERIFY(model.isShown());
    QCOMPARE(model.caption(), QStringLiteral("UPDATE AVAILABLE"));
    QCOMPARE(model.versionLine(), QStringLiteral("Quenlith 2.0"));
    QCOMPARE(model.laterLabel(), QStringLiteral("LATER"));
    QCOMPARE(model.updateLabel(), QStringLiteral("UPDATE"));

    rig.setRussian(true);
    QCOMPARE(model.caption(), QStringLiteral("ДОСТУПНО ОБНОВЛЕНИЕ"));
    QCOMPARE(model.laterLabel(), QStringLiteral("ПОЗЖЕ"));
    QCOMPARE(model.updateLabel(), QStringLiteral("ОБНОВИТЬ"));
    // The version line is the product name and the number, the same in both languages.
    QCOMPARE(model.versionLine(), QStringLiteral("Quenlith 2.0"));

    // The manager clearing the version itself hides the banner too; the line keeps its text for
    // the banner on its way out, and follows the next announcement.
    manager.setAvailableVersion(QString());
    QVERIFY(!model.isShown());
    QCOMPARE(model.versionLine(), QStringLiteral("Quenlith 2.0"));
    // A new version brings the banner's line up to date: "Quenlith 2.0", kept through the hiding,
    // gives way to "Quenlith 2.1".
    manager.setAvailableVersion(QStringLiteral("2.1"));
    QCOMPARE(model.versionLine(), QStringLiteral("Quenlith 2.1"));
}

void PlansModelsTest::bannerActionsClearTheVersion()
{
    PlansFixture rig(m_backend);
    QVERIFY(rig.start(QString()));
    UpdaterRig updater;
    UpdateManager manager(updater.services(), UpdaterRig::options());
    // The manager is attached before the banner is made, the other way round from the case above,
    // so both orders are covered.
    rig.root->setUpdates(&manager);
    UpdateBannerModel model(*rig.root);

    manager.setAvailableVersion(QStringLiteral("1.5"));
    model.later();
    // The version is cleared in the manager itself and not merely hidden by the banner, which is
    // why the banner shows again when the same version is announced once more.
    QVERIFY(manager.availableVersion().isNull());
    QVERIFY(!model.isShown());
    // Putting the update off must not ask the feed. The empty list also makes the count of one at
    // the end belong to the update alone.
    QVERIFY(updater.source.requests.isEmpty());
    // Nothing is kept: the next announcement shows again.
    manager.setAvailableVersion(QStringLiteral("1.5"));
    QVERIFY(model.isShown());

    // UPDATE clears the version before the check the user started asks the feed.
    QString versionWhenFetching = QStringLiteral("not fetched");
    // Runs at the moment of the fetch and notes the version the manager holds just then. The
    // variable starts with a text that is not null, so the check below also fails if no fetch
    // takes place.
    updater.source.onFetch = [&] { versionWhenFetching = manager.availableVersion(); };
    model.update();
    QVERIFY(versionWhenFetching.isNull());
    QVERIFY(!model.isShown());
    QCOMPARE(updater.source.requests.size(), 1);
}

// ---- the root's models ---------------------------------------------------------------------------

void PlansModelsTest::rootMakesEveryModelOnItsOwnParts()
{
    PlansFixture rig(m_backend);
    rig.setRussian(false);
    QVERIFY(rig.start(proEmail));
    MainWindowModel &root = *rig.root;
    // Compares addresses: the pages must sit on the very engine model and account of the rig, not
    // on others with the same values.
    QCOMPARE(root.overviewPage()->state(), rig.engine.model.get());
    QCOMPARE(root.overviewPage()->auth(), rig.auth.get());
    QCOMPARE(root.statisticsPage()->state(), rig.engine.model.get());

    // Each follows the root's language and account from the start, with nothing attached later
    // (the overview once the window shows it, or its rebuild has had its turn of the root's queue).
    root.setShown(true);
    // Gives the queue its turn by hand, so the overview's figures are rebuilt at a known point
    // instead of after a wait.
    rig.engine.runMain();
    QCOMPARE(root.dashboard()->brandSubtitle(), QStringLiteral("ACCOUNT"));
    QCOMPARE(root.overviewPage()->planName(), QStringLiteral("PRO"));
    QCOMPARE(root.subscriptionPage()->currentPlanID(), QStringLiteral("pro"));
    QCOMPARE(root.profilePage()->email(), proEmail);
    // This rig has no update manager attached, and the banner exists all the same and stays
    // hidden.
    QVERIFY(!root.updateBanner()->isShown());
    rig.setRussian(true);
    QCOMPARE(root.dashboard()->brandSubtitle(), QStringLiteral("ЛИЧНЫЙ КАБИНЕТ"));
    QCOMPARE(root.profilePage()->title(), QStringLiteral("Профиль"));
    QCOMPARE(root.updateBanner()->laterLabel(), QStringLiteral("ПОЗЖЕ"));
    // The sidebar's language switch writes the root's model.
    root.dashboard()->chooseLanguage(QStringLiteral("EN"));
    // The choice in the sidebar ends up in the engine's model, the same place setRussian() writes
    // to, so there is one language for the whole window.
    QCOMPARE(rig.engine.model->uiLanguage(), UILanguage::en);

    // The profile's picture is the root's store's.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("chosen.png"));
    QImage picture(40, 40, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    QVERIFY(picture.save(source));
    // Answers the rig's file chooser with the picture just saved, in place of a dialog.
    rig.pickPicture = [&source] { return source; };
    root.profilePage()->chooseImage();
    // Asked of the store and then of the page, to show that the two share one picture.
    QVERIFY(rig.avatars.hasImage());
    QVERIFY(root.profilePage()->hasAvatar());

    // The pages' figures run on the root's queue: a published change is rebuilt on its turn.
    QSignalSpy texts(root.overviewPage(), &DashboardPageModel::textsChanged);
    rig.engine.model->setTargetLanguage(QStringLiteral("German"));
    // Nothing has changed yet right after the setter: the rebuild is waiting in the queue. This is
    // the half of the check that would fail if the page were rebuilt on the spot.
    QCOMPARE(texts.count(), 0);
    rig.engine.runMain();
    // One turn of the queue gives one rebuild and one signal, after which the new language pair
    // can be read.
    QCOMPARE(texts.count(), 1);
    QCOMPARE(root.overviewPage()->languageRoute(), QStringLiteral("Auto → German"));
}

void PlansModelsTest::onlyTheSelectedPageOfAShownDashboardIsInView()
{
    PlansFixture rig(m_backend);
    QVERIFY(rig.start(proEmail));
    MainWindowModel &root = *rig.root;
    OverviewModel &overview = *root.overviewPage();
    StatisticsModel &statistics = *root.statisticsPage();
    // The names of the pages that think they are in view, as a list, so that two at once would
    // show up as clearly as none.
    const auto inView = [&] {
        QStringList pages;
        if (overview.isShown())
            pages << QStringLiteral("overview");
        if (statistics.isShown())
            pages << QStringLiteral("statistics");
        return pages;
    };

    QCOMPARE(root.screen(), QStringLiteral("dashboard"));
    QVERIFY(inView().isEmpty()); // the window not yet shown
    root.setShown(true);
    // The overview is the section selected at the start, so showing the window is enough to bring
    // it into view.
    QCOMPARE(inView(), QStringList {"overview"});
    root.selectSection(QStringLiteral("statistics"));
    QCOMPARE(inView(), QStringList {"statistics"});
    // Leads to the subscription page, which is neither of the two watched here, so the list
    // becomes empty although the window is still shown.
    root.viewPlans();
    QVERIFY(inView().isEmpty());
    // Chosen again before hiding, so that the return of "statistics" below shows a kept selection
    // and not the default one.
    root.selectSection(QStringLiteral("statistics"));
    root.setShown(false);
    QVERIFY(inView().isEmpty());
    root.setShown(true);
    QCOMPARE(inView(), QStringList {"statistics"});

    // Signed out, the selection is kept but no page is shown; the next sign-in shows it again.
    QCoro::waitFor(rig.auth->signOut());
    // Waits because the root may change its screen a little after the sign-out itself has
    // finished.
    QTRY_COMPARE(root.screen(), QStringLiteral("signIn"));
    QVERIFY(inView().isEmpty());
    // A real sign-in with the password, where start() restored a stored session; the root has to
    // come back to the dashboard on this path too.
    QCoro::waitFor(rig.auth->signIn(proEmail, QStringLiteral("secret words")));
    QTRY_COMPARE(root.screen(), QStringLiteral("dashboard"));
    QCOMPARE(inView(), QStringList {"statistics"});
}

// Makes the application object and runs the cases. The class is declared in a source file and not
// in a header, so the code generated for its Q_OBJECT has to be included after it.
QTEST_MAIN(PlansModelsTest)
#include "PlansModelsTest.moc"
