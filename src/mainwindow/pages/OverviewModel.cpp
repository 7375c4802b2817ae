/*
 * Builds the texts of the overview page from two kinds of source. Figures and names that come from
 * the engine and the account manager are gathered by `rebuildPage()` into one `Texts` snapshot,
 * and their getters read only that snapshot, so they describe the same moment. Captions are not
 * stored: their getters pick them from a constant table in the interface language at each call.
 * The plan getters join the two, starting from the plan id in the snapshot.
 */
#include "mainwindow/pages/OverviewModel.h"

#include "account/SupabaseAuthManager.h"
#include "account/SupabaseUser.h"
#include "engine/AppState.h"
#include "engine/LocalizedText.h"
#include "mainwindow/dashboard/DashboardFigures.h"
#include "mainwindow/pages/SubscriptionPlan.h"
#include "platform/core/Clock.h"

#include <QTimeZone>

namespace {

// The page's texts, Russian then English.
constexpr struct OverviewTexts {
    LocalizedText title {u"Обзор", u"Overview"};
    LocalizedText subtitle {u"Состояние Quenlith и данные вашего аккаунта", u"Quenlith status and account data"};
    LocalizedText translationActive {u"Перевод активен", u"Translation is active"};
    LocalizedText readyToTranslate {u"Готов к переводу", u"Ready to translate"};
    LocalizedText hint {u"Быстрое управление источником, языком и голосом находится в панели zorv в трее.",
        u"Source, language and voice controls remain in the zorv panel in the system tray."};
    LocalizedText sourceCaption {u"ИСТОЧНИК", u"SOURCE"};
    LocalizedText languageCaption {u"ЯЗЫК", u"LANGUAGE"};
    LocalizedText planCaption {u"ПОДПИСКА", u"SUBSCRIPTION"};
    LocalizedText viewPlansLabel {u"ПОСМОТРЕТЬ ПЛАНЫ  →", u"VIEW PLANS  →"};
    LocalizedText translationTimeCaption {u"ВРЕМЯ ПЕРЕВОДА", u"TRANSLATION TIME"};
    LocalizedText sessionsCaption {u"ЗАВЕРШЁННЫЕ СЕАНСЫ", u"COMPLETED SESSIONS"};
    LocalizedText lastSessionCaption {u"ПОСЛЕДНИЙ СЕАНС", u"LAST SESSION"};
    LocalizedText noData {u"Нет данных", u"No data"};
    // The placeholder takes the upper-case plan name from `planLine()`: the id "pro" reads "Тариф
    // PRO" or "PRO plan". Both languages need it, since arg() fills whichever text was picked.
    LocalizedText planTitle {u"Тариф %1", u"%1 plan"};
} kOverviewTexts {};

} // namespace

OverviewModel::OverviewModel(AppState &state, InterfaceLanguage &language, SupabaseAuthManager &auth,
    const Clock &clock, MainScheduler &scheduler, QObject *parent)
    : DashboardPageModel(state, language, clock, scheduler, parent)
    , m_auth(auth)
{
    // The base class is given the engine state but not the account manager, so this page adds it
    // itself; without this line a changed user would not refresh the plan.
    watch(&m_auth);
}

QString OverviewModel::title() const
{
    return kOverviewTexts.title.in(isRussian());
}

QString OverviewModel::subtitle() const
{
    return kOverviewTexts.subtitle.in(isRussian());
}

QString OverviewModel::headline() const
{
    // Reads the snapshot, not the live engine, so the headline agrees with the status taken in the
    // same rebuild.
    if (m_texts.isRunning)
        return kOverviewTexts.translationActive.in(isRussian());
    return kOverviewTexts.readyToTranslate.in(isRussian());
}

QString OverviewModel::hint() const
{
    return kOverviewTexts.hint.in(isRussian());
}

QString OverviewModel::sourceCaption() const
{
    return kOverviewTexts.sourceCaption.in(isRussian());
}

QString OverviewModel::languageCaption() const
{
    return kOverviewTexts.languageCaption.in(isRussian());
}

QString OverviewModel::planCaption() const
{
    return kOverviewTexts.planCaption.in(isRussian());
}

QString OverviewModel::planName() const
{
    return m_texts.planID.toUpper();
}

QString OverviewModel::planLine() const
{
    return kOverviewTexts.planTitle.in(isRussian()).arg(planName());
}

QString OverviewModel::planAllowance() const
{
    // The catalog is asked for in the current language, so the allowance comes back translated,
    // while the id it is matched by is compared exactly, case included. An id with no entry gives
    // an empty text.
    for (const SubscriptionPlan &plan : SubscriptionPlan::catalog(isRussian())) {
        if (plan.id == m_texts.planID)
            return plan.allowance;
    }
    return {};
}

QString OverviewModel::viewPlansLabel() const
{
    return kOverviewTexts.viewPlansLabel.in(isRussian());
}

QString OverviewModel::translationTimeCaption() const
{
    return kOverviewTexts.translationTimeCaption.in(isRussian());
}

QString OverviewModel::sessionsCaption() const
{
    return kOverviewTexts.sessionsCaption.in(isRussian());
}

QString OverviewModel::lastSessionCaption() const
{
    return kOverviewTexts.lastSessionCaption.in(isRussian());
}

QString OverviewModel::planID(const std::optional<SupabaseUser> &user)
{
    return SubscriptionPlan::currentPlanID(user);
}

bool OverviewModel::rebuildPage()
{
    // Filled apart from `m_texts`, so that the old snapshot is still whole for the comparison
    // below.
    Texts texts;
    const bool russian = isRussian();
    texts.planID = planID(m_auth.user());
    const AppState &model = *state();
    texts.status = model.status();
    texts.isRunning = model.isRunning();
    texts.sourceName = DashboardFigures::sourceName(model.selectedSource(), russian);
    texts.languageRoute = DashboardFigures::languageRoute(model.sourceLanguage(), model.targetLanguage(), model.loc());
    texts.completedSessions = QString::number(model.completedSessionCount());
    const QDateTime last = model.lastSessionAt();
    // The text depends on the current time too, so a later rebuild can give a different one for
    // the same session. An invalid date is replaced here and never reaches the date formatter.
    texts.lastSession = last.isValid()
        ? DashboardFigures::relativeDate(last, clock().now(), russian, QTimeZone::systemTimeZone())
        : kOverviewTexts.noData.in(russian);
    // The comparison covers every member of `Texts`, so a field added there is included by itself.
    // False speaks only for the snapshot: the captions are not part of it.
    if (texts == m_texts)
        return false;
    m_texts = std::move(texts);
    return true;
}
