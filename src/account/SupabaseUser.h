#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

/**
 * @brief The account's metadata as the backend keeps it; only the plan id is read.
 *
 * A plain value, usable on any thread. Other keys of the backend's metadata object are ignored on
 * reading and never written back.
 */
struct SupabaseUserMetadata {
    Q_GADGET
    Q_PROPERTY(QString plan READ planText)

public:
    /** @brief Whatever plan text the backend returned; none when absent or null. */
    std::optional<QString> plan;

    [[nodiscard]] QString planText() const { return plan.value_or(QString()); }

    friend bool operator==(const SupabaseUserMetadata &, const SupabaseUserMetadata &) = default;

    /** @brief Strict decoding: "plan" must be text when present and not null. */
    [[nodiscard]] static std::optional<SupabaseUserMetadata> fromJson(const QJsonObject &object);
    /** @brief Writes "plan" only while it is present. */
    [[nodiscard]] QJsonObject toJson() const;
};

/**
 * @brief The signed-in account as the backend describes it: id, e-mail, creation text, metadata.
 *
 * A plain value, usable on any thread. Equality compares all four fields. `createdAt` is kept as
 * the backend sends it and never parsed. The Q_GADGET properties let QML read a published user:
 * absent optional fields read as empty text.
 */
struct SupabaseUser {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString email READ emailText)
    Q_PROPERTY(QString createdAt READ createdAtText)
    Q_PROPERTY(QString plan READ planText)

public:
    QString id;
    std::optional<QString> email;
    std::optional<QString> createdAt;
    std::optional<SupabaseUserMetadata> userMetadata;

    [[nodiscard]] QString emailText() const { return email.value_or(QString()); }
    [[nodiscard]] QString createdAtText() const { return createdAt.value_or(QString()); }
    /** @brief The raw plan text of the metadata, empty when there is none. */
    [[nodiscard]] QString planText() const { return userMetadata ? userMetadata->planText() : QString(); }

    friend bool operator==(const SupabaseUser &, const SupabaseUser &) = default;

    /**
     * @brief Strict decoding of the keys "id" (required text), "email", "created_at" (text or
     * null) and "user_metadata" (object or null); other keys are ignored, and a listed key with
     * another JSON type makes the whole record unreadable.
     */
    [[nodiscard]] static std::optional<SupabaseUser> fromJson(const QJsonObject &object);
    /** @brief The same keys, empty optional fields omitted. */
    [[nodiscard]] QJsonObject toJson() const;
};

Q_DECLARE_METATYPE(SupabaseUser)
