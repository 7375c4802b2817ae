/*
 * Holds the plan table and reads a user's plan from the account metadata. catalog() turns the
 * compile-time rows into values in one language, currentPlanID() reduces whatever the metadata
 * says to an id of the table, and current() joins the two. The ids tie these steps together, so a
 * new plan needs both a row and a place in currentPlanID().
 */
#include "mainwindow/pages/SubscriptionPlan.h"

#include "engine/LocalizedText.h"

#include <array>

namespace {

struct PlanTexts {
    QStringView id;
    QStringView name;
    LocalizedText price;
    LocalizedText allowance;
    // The fixed size backs the promise of four feature lines per plan, as catalog() copies them
    // one for one.
    std::array<LocalizedText, 4> features;
};

// The plans in the order the page shows them, Russian then English.
constexpr std::array<PlanTexts, 3> planTable {{
    {u"free", u"FREE", {u"0 ₽", u"$0"}, {u"30 минут / мес", u"30 min / mo"},
        {{{u"Все источники звука", u"All audio sources"}, {u"14 языков", u"14 languages"},
            {u"Обновляется каждый месяц", u"Renews every month"}, {u"Без карты", u"No card required"}}}},
    {u"start", u"START", {u"1 990 ₽ / мес", u"$19 / mo"}, {u"5 часов / мес", u"5 hours / mo"},
        {{{u"Всё из FREE", u"Everything in FREE"}, {u"Покупка дополнительных часов", u"Additional hours available"},
            {u"Перенос до 5 часов", u"Roll over up to 5 hours"},
            {u"Паузы не входят в лимит", u"Paused time is not counted"}}}},
    {u"pro", u"PRO", {u"4 990 ₽ / мес", u"$49 / mo"}, {u"15 часов / мес", u"15 hours / mo"},
        {{{u"Всё из START", u"Everything in START"}, {u"Скидка на дополнительные часы", u"Discounted additional hours"},
            {u"Перенос до 15 часов", u"Roll over up to 15 hours"}, {u"Приоритетная поддержка", u"Priority support"}}}},
}};

} // namespace

QList<SubscriptionPlan> SubscriptionPlan::catalog(bool russian)
{
    QList<SubscriptionPlan> plans;
    for (const PlanTexts &texts : planTable) {
        QStringList features;
        for (const LocalizedText &feature : texts.features)
            features << feature.in(russian);
        // The braces fill SubscriptionPlan in the order its members are declared. The first four
        // are all QString, so swapping two of them would still compile and show the wrong text.
        plans.append({texts.id.toString(), texts.name.toString(), texts.price.in(russian), texts.allowance.in(russian),
            features});
    }
    return plans;
}

QString SubscriptionPlan::currentPlanID(const std::optional<SupabaseUser> &user)
{
    const QString free = QStringLiteral("free");
    // Each level is optional, and the checks run from the outside in, so no empty optional is
    // dereferenced.
    if (!user || !user->userMetadata || !user->userMetadata->plan)
        return free;
    // Lower case but never trimmed: " pro" is an unknown text and counts as FREE.
    const QString candidate = user->userMetadata->plan->toLower();
    // "PRO" becomes "pro" and is accepted. "free" needs no test, since it leaves by the same
    // return as an unknown text.
    if (candidate == u"start" || candidate == u"pro")
        return candidate;
    return free;
}

SubscriptionPlan SubscriptionPlan::current(const std::optional<SupabaseUser> &user, bool russian)
{
    const QList<SubscriptionPlan> plans = catalog(russian);
    const QString id = currentPlanID(user);
    for (const SubscriptionPlan &plan : plans) {
        if (plan.id == id)
            return plan;
    }
    // currentPlanID() returns just ids that are in the table, so the loop finds a match; this
    // return covers a table and id check that have drifted apart, and gives FREE, the first row.
    return plans.first();
}
