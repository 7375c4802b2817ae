#pragma once

#include "engine/AppInfo.h"
#include "engine/BrowserTab.h"

#include <QList>
#include <QString>

#include <optional>

/**
 * @brief The decisions of the model's source and tab selection that need no model: when a source
 * change lists tabs again, which application to list, whether a listing answer still belongs to
 * the selection, and what becomes of the chosen tab. Pure functions; any thread.
 *
 * "The selected application" is the `AppInfo` of `AppState::selectedSource` when that is an
 * application source, none for the microphone and the system audio.
 */
class BrowserTabRules
{
public:
    /** @brief After a write of `selectedSourceID` (which is stored in any case): only a changed
     * value clears the chosen tab and lists the tabs again. */
    [[nodiscard]] static bool sourceChangeClearsTab(const QString &previousID, const QString &newID);

    /** @brief The application whose tabs `refreshTabs()` lists: the selected application when it is
     * a browser; none means the tab list is emptied at once. */
    [[nodiscard]] static std::optional<AppInfo> browserToList(const std::optional<AppInfo> &selectedApp);

    /** @brief A listing answer for the process @p listedPid arrives: it is dropped when the
     * selected application is no longer one with that pid. */
    [[nodiscard]] static bool isStaleAnswer(const std::optional<AppInfo> &selectedAppNow, qint32 listedPid);

    /** @brief The chosen tab once an accepted answer @p tabs is published: kept when a tab of the
     * answer has its id, none otherwise. */
    [[nodiscard]] static std::optional<QString> selectedTabAfterAnswer(
        const std::optional<QString> &selectedTabID, const QList<BrowserTab> &tabs);
};
