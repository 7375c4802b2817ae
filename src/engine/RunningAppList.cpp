/*
 * Filters the session's candidates into AppInfo entries in one pass, then sorts them with a
 * collator built for the call.
 */
#include "engine/RunningAppList.h"

#include <QCollator>

#include <algorithm>

QList<AppInfo> RunningAppList::select(
    const QList<RunningApplicationSource::Candidate> &candidates, qint32 ownPid, const QLocale &locale)
{
    QList<AppInfo> apps;
    for (const RunningApplicationSource::Candidate &candidate : candidates) {
        if (candidate.pid == ownPid || candidate.name.isEmpty())
            continue;
        apps.append(AppInfo {candidate.pid, candidate.desktopEntryId, candidate.name});
    }
    QCollator collator(locale);
    // With case ignored, "Notes" and "notes" compare equal, so the stable sort leaves them in
    // input order.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(apps.begin(), apps.end(),
        [&](const AppInfo &a, const AppInfo &b) { return collator.compare(a.name, b.name) < 0; });
    return apps;
}
