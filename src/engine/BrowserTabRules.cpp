/*
 * Stateless comparisons on values the caller hands in, so the selection passed to the staleness
 * test must be the one current when the answer arrives.
 */
#include "engine/BrowserTabRules.h"

#include "engine/TabLister.h"

#include <algorithm>

bool BrowserTabRules::sourceChangeClearsTab(const QString &previousID, const QString &newID)
{
    return previousID != newID;
}

std::optional<AppInfo> BrowserTabRules::browserToList(const std::optional<AppInfo> &selectedApp)
{
    if (selectedApp && TabLister::isBrowser(*selectedApp))
        return selectedApp;
    return std::nullopt;
}

bool BrowserTabRules::isStaleAnswer(const std::optional<AppInfo> &selectedAppNow, qint32 listedPid)
{
    // A switch to the microphone or system audio leaves no application, which also makes the
    // answer stale.
    return !selectedAppNow || selectedAppNow->pid != listedPid;
}

std::optional<QString> BrowserTabRules::selectedTabAfterAnswer(
    const std::optional<QString> &selectedTabID, const QList<BrowserTab> &tabs)
{
    if (!selectedTabID)
        return std::nullopt;
    // Ids are positions, so "2:5" stays chosen while window 2 has a fifth tab, even under another
    // title.
    const bool present
        = std::any_of(tabs.begin(), tabs.end(), [&](const BrowserTab &tab) { return tab.id() == *selectedTabID; });
    return present ? selectedTabID : std::nullopt;
}
