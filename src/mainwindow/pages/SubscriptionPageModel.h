#pragma once

#include "mainwindow/MainWindowModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>
#include <QtQmlIntegration/qqmlintegration.h>

class SupabaseAuthManager;

/**
 * @brief The subscription page's texts and rules: the three plan cards with the user's current
 * plan marked, the footer (the last failed plan change, else the note) and the plan change.
 *
 * QML type `SubscriptionPageModel`, made and owned by the main window's root, which the page reads
 * it from (`root.subscriptionPage`). Each entry of
 * `plans` is a map with `id`, `name`, `price`, `allowance`, `features` (four texts), `current`,
 * `corner` (the caption at the top right), `mark` ("[x]" or "[·]"), `buttonLabel` and
 * `buttonEnabled`; the list is rebuilt whenever the language, the user or the account's work
 * changes. The failure text lives in the root, so it outlives the page.
 *
 * GUI thread only. The root outlives the model; a plan change in flight when the root goes
 * finishes in the account manager and touches neither.
 */
class SubscriptionPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY textsChanged)
    Q_PROPERTY(QVariantList plans READ plans NOTIFY plansChanged)
    /** @brief The current plan's id: "free", "start" or "pro". */
    Q_PROPERTY(QString currentPlanID READ currentPlanID NOTIFY plansChanged)
    /** @brief The failure of the last plan change when there is one, else the note. */
    Q_PROPERTY(QString footer READ footer NOTIFY footerChanged)
    Q_PROPERTY(bool footerIsError READ footerIsError NOTIFY footerChanged)

public:
    explicit SubscriptionPageModel(MainWindowModel &root, QObject *parent = nullptr);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QVariantList plans() const;
    [[nodiscard]] QString currentPlanID() const;
    [[nodiscard]] QString footer() const;
    [[nodiscard]] bool footerIsError() const;

    /**
     * @brief Switches to the plan @p id through the account manager. The current plan, an unknown
     * id, or a change while the account works do nothing. Clears the root's failure text at once;
     * a failure writes its description there.
     */
    Q_INVOKABLE void selectPlan(const QString &id);

Q_SIGNALS:
    void textsChanged();
    void plansChanged();
    void footerChanged();

private:
    [[nodiscard]] bool isRussian() const;
    [[nodiscard]] bool isWorking() const;
    static QCoro::Task<> runPlanChange(QPointer<MainWindowModel> root, SupabaseAuthManager &auth, QString id);

    MainWindowModel &m_root;
};
