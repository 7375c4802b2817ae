#include "mainwindow/pages/SubscriptionPlan.h"

namespace {

QString pick(bool russian, const char *ru, const char *en)
{
    return QString::fromUtf8(russian ? ru : en);
}

} // namespace

QList<SubscriptionPlan> SubscriptionPlan::catalog(bool russian)
{
    const auto text = [russian](const char *ru, const char *en) { return pick(russian, ru, en); };
    return {
        {QStringLiteral("free"), QStringLiteral("FREE"), text("0 ₽", "$0"), text("30 минут / мес", "30 min / mo"),
            {text("Все источники звука", "All audio sources"), text("14 языков", "14 languages"),
                text("Обновляется каждый месяц", "Renews every month"), text("Без карты", "No card required")}},
        {QStringLiteral("start"), QStringLiteral("START"), text("1 990 ₽ / мес", "$19 / mo"),
            text("5 часов / мес", "5 hours / mo"),
            {text("Всё из FREE", "Everything in FREE"),
                text("Покупка дополнительных часов", "Additional hours available"),
                text("Перенос до 5 часов", "Roll over up to 5 hours"),
                text("Паузы не входят в лимит", "Paused time is not counted")}},
        {QStringLiteral("pro"), QStringLiteral("PRO"), text("4 990 ₽ / мес", "$49 / mo"),
            text("15 часов / мес", "15 hours / mo"),
            {text("Всё из START", "Everything in START"),
                text("Скидка на дополнительные часы", "Discounted additional hours"),
                text("Перенос до 15 часов", "Roll over up to 15 hours"),
                text("Приоритетная поддержка", "Priority support")}},
    };
}

QString SubscriptionPlan::currentPlanID(const std::optional<SupabaseUser> &user)
{
    const QString free = QStringLiteral("free");
    if (!user || !user->userMetadata || !user->userMetadata->plan)
        return free;
    // Lower case but never trimmed: " pro" is an unknown text and counts as FREE.
    const QString candidate = user->userMetadata->plan->toLower();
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
    return plans.first();
}
