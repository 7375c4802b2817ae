/*
 * Presents the plan cards and the footer from state held elsewhere: the account manager's user and
 * working flag, and the root's failure text. Nothing is cached here; the getters compute their
 * answers at each call, and the signals tell the page to read again. selectPlan() checks the
 * request, clears the old failure and starts a coroutine. A new failure is written to the root and
 * comes back to the page as footerChanged.
 */
#include "mainwindow/pages/SubscriptionPageModel.h"

#include "account/SupabaseAuthManager.h"
#include "engine/InterfaceLanguage.h"
#include "engine/LocalizedText.h"
#include "mainwindow/MainWindowModel.h"
#include "mainwindow/pages/SubscriptionPlan.h"

#include <QVariantMap>

#include <algorithm>

#include <exception>

namespace {

// The page's texts, Russian then English.
constexpr struct SubscriptionTexts {
    LocalizedText title {u"Подписка", u"Subscription"};
    LocalizedText subtitle {
        u"Текущий тариф и будущие планы Quenlith", u"Your current plan and upcoming Quenlith plans"};
    LocalizedText currentPlan {u"ТЕКУЩИЙ ПЛАН", u"CURRENT PLAN"};
    LocalizedText selectPlan {u"ВЫБРАТЬ ПЛАН", u"SELECT PLAN"};
    LocalizedText footer {u"Выбранный план сохраняется в аккаунте. Платежи и списания пока не подключены.",
        u"Your selected plan is saved to your account. Payments and charges are not connected yet."};
} kSubscriptionTexts {};

} // namespace

SubscriptionPageModel::SubscriptionPageModel(MainWindowModel &root, QObject *parent)
    : QObject(parent)
    , m_root(root)
{
    // All three signals are needed, since the titles, the cards and the footer note each contain
    // translated text.
    connect(&m_root.language(), &InterfaceLanguage::changed, this, [this] {
        Q_EMIT textsChanged();
        Q_EMIT plansChanged();
        Q_EMIT footerChanged();
    });
    connect(&m_root, &MainWindowModel::planUpdateErrorChanged, this, &SubscriptionPageModel::footerChanged);
    // The cards depend on the user for the current mark and on the working flag for the buttons,
    // so both signals refresh them. The pointer is used unchecked: the root must already have its
    // account manager when this model is made.
    SupabaseAuthManager *auth = m_root.auth();
    connect(auth, &SupabaseAuthManager::userChanged, this, &SubscriptionPageModel::plansChanged);
    connect(auth, &SupabaseAuthManager::isWorkingChanged, this, &SubscriptionPageModel::plansChanged);
}

bool SubscriptionPageModel::isRussian() const
{
    return m_root.language().isRussian();
}

bool SubscriptionPageModel::isWorking() const
{
    return m_root.auth()->isWorking();
}

QString SubscriptionPageModel::title() const
{
    return kSubscriptionTexts.title.in(isRussian());
}

QString SubscriptionPageModel::subtitle() const
{
    return kSubscriptionTexts.subtitle.in(isRussian());
}

QString SubscriptionPageModel::currentPlanID() const
{
    return SubscriptionPlan::currentPlanID(m_root.auth()->user());
}

QVariantList SubscriptionPageModel::plans() const
{
    // Language, working flag and current plan are read once before the loop, so the cards of one
    // list agree with each other.
    const bool russian = isRussian();
    const bool working = isWorking();
    const QString currentID = currentPlanID();
    const QString currentCaption = kSubscriptionTexts.currentPlan.in(russian);
    QVariantList cards;
    for (const SubscriptionPlan &plan : SubscriptionPlan::catalog(russian)) {
        // With "start" current and the account idle, START gets "[x]", the corner "CURRENT PLAN"
        // and a disabled button, while FREE gets "[·]", the corner "30 MIN / MO" and an enabled
        // "SELECT PLAN".
        const bool current = plan.id == currentID;
        QString buttonLabel = current ? currentCaption : kSubscriptionTexts.selectPlan.in(russian);
        // Comes after the normal caption is chosen, so during a request the dots replace it on the
        // current card too; the buttons are disabled for that time.
        if (working)
            buttonLabel = QStringLiteral("• • •");
        cards.append(QVariantMap {
            {QStringLiteral("id"), plan.id},
            {QStringLiteral("name"), plan.name},
            {QStringLiteral("price"), plan.price},
            {QStringLiteral("allowance"), plan.allowance},
            {QStringLiteral("features"), plan.features},
            {QStringLiteral("current"), current},
            {QStringLiteral("corner"), current ? currentCaption : plan.allowance.toUpper()},
            {QStringLiteral("mark"), current ? QStringLiteral("[x]") : QStringLiteral("[·]")},
            {QStringLiteral("buttonLabel"), buttonLabel},
            {QStringLiteral("buttonEnabled"), !current && !working},
        });
    }
    return cards;
}

QString SubscriptionPageModel::footer() const
{
    // The dereference relies on hasPlanUpdateError() being true exactly when the optional holds a
    // text.
    if (footerIsError())
        return *m_root.planUpdateError();
    return kSubscriptionTexts.footer.in(isRussian());
}

bool SubscriptionPageModel::footerIsError() const
{
    return m_root.hasPlanUpdateError();
}

void SubscriptionPageModel::selectPlan(const QString &id)
{
    // Repeats the rule behind buttonEnabled, because QML can call this method whatever state the
    // button is in.
    if (isWorking() || id == currentPlanID())
        return;
    // The language passed does not matter: just the ids are compared, and they are the same in
    // both.
    const QList<SubscriptionPlan> plans = SubscriptionPlan::catalog(false);
    if (std::none_of(plans.begin(), plans.end(), [&id](const SubscriptionPlan &plan) { return plan.id == id; }))
        return;
    // Has to come before the coroutine starts. A QCoro task runs at once up to its first
    // suspension, so clearing afterwards could wipe out a failure it had already reported.
    m_root.setPlanUpdateError(std::nullopt);
    // The root goes in as a QPointer and the id as a copy held by the coroutine, since this model
    // and the caller's string may be gone before it resumes.
    runPlanChange(&m_root, *m_root.auth(), id);
}

// Runs detached: the frame lives until the manager's request has ended. A success needs nothing
// here, since the manager publishes the updated user and the cards follow it.
QCoro::Task<> SubscriptionPageModel::runPlanChange(
    QPointer<MainWindowModel> root, SupabaseAuthManager &auth, QString id)
{
    std::exception_ptr failure;
    try {
        co_await auth.updatePlan(std::move(id));
    } catch (...) {
        // Nobody awaits the task, so an exception leaving it would reach no one; it is kept here
        // and turned into text below.
        failure = std::current_exception();
    }
    // Tested after the await because the root may have been destroyed meanwhile, which sets the
    // QPointer to null. The failure is then dropped.
    if (root && failure)
        root->setPlanUpdateError(
            SupabaseAuthError::describe(failure, SupabaseAuthError::invalidResponse().description()));
}
