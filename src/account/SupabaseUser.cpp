/*
 * Converts the account record and its nested metadata between JSON and plain values. Reading is
 * all or nothing: one listed key of the wrong type yields no value, while optional fields that are
 * absent stay unset and are left out again on writing.
 */
#include "account/SupabaseUser.h"

#include "account/StrictJson.h"

std::optional<SupabaseUserMetadata> SupabaseUserMetadata::fromJson(const QJsonObject &object)
{
    bool ok = true;
    SupabaseUserMetadata metadata;
    metadata.plan = strictjson::optionalText(object, "plan", ok);
    if (!ok)
        return std::nullopt;
    return metadata;
}

QJsonObject SupabaseUserMetadata::toJson() const
{
    QJsonObject object;
    if (plan)
        object.insert(QStringLiteral("plan"), *plan);
    return object;
}

std::optional<SupabaseUser> SupabaseUser::fromJson(const QJsonObject &object)
{
    // One flag serves all the reads here, so it is tested once, after them.
    bool ok = true;
    const auto id = strictjson::requiredText(object, "id", ok);
    SupabaseUser user;
    user.email = strictjson::optionalText(object, "email", ok);
    user.createdAt = strictjson::optionalText(object, "created_at", ok);
    if (const auto metadata = strictjson::optionalObject(object, "user_metadata", ok)) {
        // Unreadable metadata rejects the whole user: {"id":"a","user_metadata":{"plan":5}} gives
        // nullopt, not a user without a plan.
        user.userMetadata = SupabaseUserMetadata::fromJson(*metadata);
        if (!user.userMetadata)
            return std::nullopt;
    }
    if (!ok || !id)
        return std::nullopt;
    user.id = *id;
    return user;
}

QJsonObject SupabaseUser::toJson() const
{
    QJsonObject object {{QStringLiteral("id"), id}};
    if (email)
        object.insert(QStringLiteral("email"), *email);
    if (createdAt)
        object.insert(QStringLiteral("created_at"), *createdAt);
    // Metadata without a plan is still written, as an empty object.
    if (userMetadata)
        object.insert(QStringLiteral("user_metadata"), userMetadata->toJson());
    return object;
}
