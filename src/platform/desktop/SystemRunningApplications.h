#pragma once

#include "platform/core/RunningApplicationSource.h"
#include "platform/desktop/DesktopEntryIndex.h"

#include <chrono>
#include <functional>
#include <vector>

/**
 * @brief The running applications of this desktop session: the processes that own a managed
 * top-level window (EWMH _NET_CLIENT_LIST with _NET_WM_PID; panels and desktop backgrounds left
 * out) in the window manager's order, then those connected to the sound server, each named by its
 * desktop entry.
 *
 * A process that plays sound but only as a helper of a windowed application (a descendant running
 * the same executable, as browsers and Electron programs do) counts as that application and is not
 * listed twice. Without an X server only the sound server's clients are listed; without a sound
 * server only the windowed ones.
 *
 * Synchronous (a few round trips to the X server and the sound server, the desktop entries read
 * again only when their folders changed). Used on the GUI thread.
 */
class SystemRunningApplications final : public RunningApplicationSource
{
public:
    using SoundClients = std::function<std::vector<qint32>()>;

    /**
     * @param desktopEntries the entries to name the programs by
     * @param soundClients the pids playing through the sound server; default: `SinkInputProcesses`
     * @param displayName the X display (nullptr: $DISPLAY)
     */
    explicit SystemRunningApplications(DesktopEntryIndex desktopEntries = DesktopEntryIndex::fromEnvironment(),
        SoundClients soundClients = {}, const char *displayName = nullptr);

    /** @brief The instance the program uses (the environment's desktop entries and servers). */
    static SystemRunningApplications &shared();

    [[nodiscard]] QList<Candidate> runningApplications() override;

    /** @brief The icon name (for the icon theme) of the desktop entry @p desktopEntryId; empty
     * when there is none. */
    [[nodiscard]] QString iconName(const QString &desktopEntryId);

private:
    DesktopEntryIndex m_desktopEntries;
    SoundClients m_soundClients;
    QByteArray m_displayName;
    bool m_hasDisplayName = false;
};
