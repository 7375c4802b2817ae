#pragma once

#include "engine/AppInfo.h"
#include "platform/core/RunningApplicationSource.h"

#include <QList>
#include <QLocale>

/**
 * @brief The applications the user can capture, as `AppState::runningApps` shows them: the
 * session's named applications other than this program, sorted by name without regard to case
 * (localized comparison, stable: equal names keep the session's order). `bundleID` is the desktop
 * entry's id, "" when the program has none. Pure; any thread.
 */
class RunningAppList
{
public:
    /**
     * @param candidates what the session reports, in its order
     * @param ownPid this program's pid, which is left out
     * @param locale the comparison's locale (the user's by default)
     */
    [[nodiscard]] static QList<AppInfo> select(
        const QList<RunningApplicationSource::Candidate> &candidates, qint32 ownPid, const QLocale &locale = QLocale());
};
