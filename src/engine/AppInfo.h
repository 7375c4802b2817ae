#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

/**
 * @brief A running application that can be captured: its process id, desktop-entry id (empty when
 * it has none) and display name. A plain value, usable on any thread.
 */
struct AppInfo {
    qint32 pid = 0;
    QString bundleID;
    QString name;

    /** @brief "app:" followed by the decimal pid. */
    [[nodiscard]] QString id() const { return QStringLiteral("app:") + QString::number(pid); }

    friend bool operator==(const AppInfo &, const AppInfo &) = default;
};

inline size_t qHash(const AppInfo &app, size_t seed = 0)
{
    return qHashMulti(seed, app.pid, app.bundleID, app.name);
}

Q_DECLARE_METATYPE(AppInfo)
