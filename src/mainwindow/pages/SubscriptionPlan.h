#pragma once

#include "account/SupabaseUser.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

/**
 * @brief One subscription plan as the dashboard shows it, and the plan table with the reading of
 * the signed-in user's plan, shared by the subscription page and the overview's plan card.
 *
 * A plain value, usable on any thread. The texts are in the interface language asked for; `id` and
 * `name` are the same in both languages.
 */
struct SubscriptionPlan {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString price MEMBER price CONSTANT)
    Q_PROPERTY(QString allowance MEMBER allowance CONSTANT)
    Q_PROPERTY(QStringList features MEMBER features CONSTANT)

public:
    /** @brief The id stored in the user's metadata: "free", "start" or "pro". */
    QString id;
    QString name;
    QString price;
    /** @brief The monthly allowance, for example "5 hours / mo". */
    QString allowance;
    /** @brief Always four lines. */
    QStringList features;

    friend bool operator==(const SubscriptionPlan &, const SubscriptionPlan &) = default;

    /** @brief FREE, START and PRO in this order, in Russian when @p russian is set, else English. */
    [[nodiscard]] static QList<SubscriptionPlan> catalog(bool russian);
    /**
     * @brief The user's plan id: the metadata's plan in lower case (never trimmed) when it is one of
     * the three ids; "free" for anything else and for a missing user, metadata or plan.
     */
    [[nodiscard]] static QString currentPlanID(const std::optional<SupabaseUser> &user);
    /** @brief The plan of the catalogue whose id is `currentPlanID(user)`. */
    [[nodiscard]] static SubscriptionPlan current(const std::optional<SupabaseUser> &user, bool russian);
};

Q_DECLARE_METATYPE(SubscriptionPlan)
