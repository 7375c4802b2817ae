#include "mainwindow/pages/OverviewModel.h"

#include "account/SupabaseAuthManager.h"
#include "account/SupabaseUser.h"
#include "engine/AppState.h"
#include "mainwindow/dashboard/DashboardFigures.h"
#include "mainwindow/pages/SubscriptionPlan.h"
#include "platform/core/Clock.h"

#include <QTimeZone>

namespace {

QString choose(bool russian, const char16_t *ru, const char16_t *en)
{
    return QString::fromUtf16(russian ? ru : en);
}

} // namespace

OverviewModel::OverviewModel(QObject *parent)
    : DashboardPageModel(parent)
{
    rebuild();
}

void OverviewModel::setAuth(SupabaseAuthManager *auth)
{
    if (m_auth == auth)
        return;
    if (m_auth)
        unwatch(m_auth);
    m_auth = auth;
    if (m_auth)
        watch(m_auth);
    Q_EMIT authChanged();
    rebuild();
}

QString OverviewModel::title() const
{
    return choose(isRussian(), u"Обзор", u"Overview");
}

QString OverviewModel::subtitle() const
{
    return choose(isRussian(), u"Состояние Quenlith и данные вашего аккаунта", u"Quenlith status and account data");
}

QString OverviewModel::headline() const
{
    if (m_texts.isRunning)
        return choose(isRussian(), u"Перевод активен", u"Translation is active");
    return choose(isRussian(), u"Готов к переводу", u"Ready to translate");
}

QString OverviewModel::hint() const
{
    return choose(isRussian(), u"Быстрое управление источником, языком и голосом находится в панели zorv в трее.",
        u"Source, language and voice controls remain in the zorv panel in the system tray.");
}

QString OverviewModel::sourceCaption() const
{
    return choose(isRussian(), u"ИСТОЧНИК", u"SOURCE");
}

QString OverviewModel::languageCaption() const
{
    return choose(isRussian(), u"ЯЗЫК", u"LANGUAGE");
}

QString OverviewModel::planCaption() const
{
    return choose(isRussian(), u"ПОДПИСКА", u"SUBSCRIPTION");
}

QString OverviewModel::planName() const
{
    return m_texts.planID.toUpper();
}

QString OverviewModel::planLine() const
{
    return isRussian() ? QStringLiteral("Тариф ") + planName() : planName() + QStringLiteral(" plan");
}

QString OverviewModel::planAllowance() const
{
    for (const SubscriptionPlan &plan : SubscriptionPlan::catalog(isRussian())) {
        if (plan.id == m_texts.planID)
            return plan.allowance;
    }
    return {};
}

QString OverviewModel::viewPlansLabel() const
{
    return choose(isRussian(), u"ПОСМОТРЕТЬ ПЛАНЫ  →", u"VIEW PLANS  →");
}

QString OverviewModel::translationTimeCaption() const
{
    return choose(isRussian(), u"ВРЕМЯ ПЕРЕВОДА", u"TRANSLATION TIME");
}

QString OverviewModel::sessionsCaption() const
{
    return choose(isRussian(), u"ЗАВЕРШЁННЫЕ СЕАНСЫ", u"COMPLETED SESSIONS");
}

QString OverviewModel::lastSessionCaption() const
{
    return choose(isRussian(), u"ПОСЛЕДНИЙ СЕАНС", u"LAST SESSION");
}

QString OverviewModel::planID(const std::optional<SupabaseUser> &user)
{
    return SubscriptionPlan::currentPlanID(user);
}

bool OverviewModel::rebuildPage()
{
    Texts texts;
    const bool russian = isRussian();
    if (m_auth)
        texts.planID = planID(m_auth->user());
    if (AppState *model = state()) {
        texts.status = model->status();
        texts.isRunning = model->isRunning();
        texts.sourceName = DashboardFigures::sourceName(model->selectedSource(), russian);
        texts.languageRoute
            = DashboardFigures::languageRoute(model->sourceLanguage(), model->targetLanguage(), model->loc());
        texts.completedSessions = QString::number(model->completedSessionCount());
        const QDateTime last = model->lastSessionAt();
        texts.lastSession = last.isValid()
            ? DashboardFigures::relativeDate(last, clock().now(), russian, QTimeZone::systemTimeZone())
            : choose(russian, u"Нет данных", u"No data");
    } else {
        texts.lastSession = choose(russian, u"Нет данных", u"No data");
    }
    if (texts == m_texts)
        return false;
    m_texts = std::move(texts);
    return true;
}
