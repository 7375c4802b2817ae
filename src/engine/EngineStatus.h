#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

/** @brief What the engine is doing; raw values "IDLE" ... "ERROR" appear in the diagnostic log. */
enum class EngineStatus {
    idle,
    connecting,
    listening,
    translating,
    standby,
    error,
};

/** @brief "IDLE", "CONNECTING", "LISTENING", "TRANSLATING", "STANDBY" or "ERROR". */
[[nodiscard]] inline QString rawValue(EngineStatus status)
{
    switch (status) {
    case EngineStatus::idle:
        return QStringLiteral("IDLE");
    case EngineStatus::connecting:
        return QStringLiteral("CONNECTING");
    case EngineStatus::listening:
        return QStringLiteral("LISTENING");
    case EngineStatus::translating:
        return QStringLiteral("TRANSLATING");
    case EngineStatus::standby:
        return QStringLiteral("STANDBY");
    case EngineStatus::error:
        return QStringLiteral("ERROR");
    }
    return {};
}

/** @brief The status for exactly one of the six raw values; none for any other text. */
[[nodiscard]] inline std::optional<EngineStatus> engineStatusFromRaw(const QString &raw)
{
    for (auto status : {EngineStatus::idle, EngineStatus::connecting, EngineStatus::listening,
             EngineStatus::translating, EngineStatus::standby, EngineStatus::error}) {
        if (rawValue(status) == raw)
            return status;
    }
    return std::nullopt;
}

Q_DECLARE_METATYPE(EngineStatus)
