#pragma once

#include "account/SupabaseAuthManager.h"
#include "engine/EngineStatus.h"
#include "mainwindow/dashboard/DashboardPageModel.h"

#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

struct SupabaseUser;

/**
 * @brief Every text and figure of the dashboard's overview page: the engine's state on the status
 * card, the signed-in user's plan, the three figures and the recent-activity card.
 *
 * Rebuilt whenever the engine model or the account manager publishes a change; the relative dates
 * (the last session and the rows) are as of that rebuild. The translation time runs once a second
 * while shown (see `DashboardPageModel`).
 *
 * QML type `OverviewModel`, made and owned by the main window's root, which the page reads it from
 * (`root.overviewPage`) and which keeps `shown` current. GUI thread only; the account manager is
 * watched, not owned, and outlives the model, as do the engine model, the interface language, the
 * clock and the queue.
 */
class OverviewModel : public DashboardPageModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")

    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY textsChanged)
    Q_PROPERTY(EngineStatus status READ status NOTIFY textsChanged)
    Q_PROPERTY(QString headline READ headline NOTIFY textsChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY textsChanged)
    Q_PROPERTY(QString sourceCaption READ sourceCaption NOTIFY textsChanged)
    Q_PROPERTY(QString sourceName READ sourceName NOTIFY textsChanged)
    Q_PROPERTY(QString languageCaption READ languageCaption NOTIFY textsChanged)
    Q_PROPERTY(QString languageRoute READ languageRoute NOTIFY textsChanged)

    Q_PROPERTY(QString planCaption READ planCaption NOTIFY textsChanged)
    /** @brief The current plan's name: "FREE", "START" or "PRO". */
    Q_PROPERTY(QString planName READ planName NOTIFY textsChanged)
    Q_PROPERTY(QString planLine READ planLine NOTIFY textsChanged)
    Q_PROPERTY(QString planAllowance READ planAllowance NOTIFY textsChanged)
    Q_PROPERTY(QString viewPlansLabel READ viewPlansLabel NOTIFY textsChanged)

    Q_PROPERTY(QString translationTimeCaption READ translationTimeCaption NOTIFY textsChanged)
    Q_PROPERTY(QString sessionsCaption READ sessionsCaption NOTIFY textsChanged)
    Q_PROPERTY(QString completedSessions READ completedSessions NOTIFY textsChanged)
    Q_PROPERTY(QString lastSessionCaption READ lastSessionCaption NOTIFY textsChanged)
    Q_PROPERTY(QString lastSession READ lastSession NOTIFY textsChanged)

public:
    OverviewModel(AppState &state, InterfaceLanguage &language, SupabaseAuthManager &auth, const Clock &clock,
        MainScheduler &scheduler, QObject *parent = nullptr);

    /** @brief The account manager the plan comes from. */
    [[nodiscard]] SupabaseAuthManager *auth() const { return &m_auth; }

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] EngineStatus status() const { return m_texts.status; }
    [[nodiscard]] QString headline() const;
    [[nodiscard]] QString hint() const;
    [[nodiscard]] QString sourceCaption() const;
    [[nodiscard]] QString sourceName() const { return m_texts.sourceName; }
    [[nodiscard]] QString languageCaption() const;
    [[nodiscard]] QString languageRoute() const { return m_texts.languageRoute; }

    [[nodiscard]] QString planCaption() const;
    [[nodiscard]] QString planName() const;
    [[nodiscard]] QString planLine() const;
    [[nodiscard]] QString planAllowance() const;
    [[nodiscard]] QString viewPlansLabel() const;

    [[nodiscard]] QString translationTimeCaption() const;
    [[nodiscard]] QString sessionsCaption() const;
    [[nodiscard]] QString completedSessions() const { return m_texts.completedSessions; }
    [[nodiscard]] QString lastSessionCaption() const;
    [[nodiscard]] QString lastSession() const { return m_texts.lastSession; }

    /** @brief The user's plan id in lower case when it is "free", "start" or "pro"; else "free". */
    [[nodiscard]] static QString planID(const std::optional<SupabaseUser> &user);

protected:
    bool rebuildPage() override;

private:
    struct Texts {
        EngineStatus status = EngineStatus::idle;
        bool isRunning = false;
        QString sourceName;
        QString languageRoute;
        QString planID = QStringLiteral("free");
        QString completedSessions = QStringLiteral("0");
        QString lastSession;

        friend bool operator==(const Texts &, const Texts &) = default;
    };

    SupabaseAuthManager &m_auth;
    Texts m_texts;
};
