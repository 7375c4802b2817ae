/*
 * Builds the list of running applications in two passes: first the processes with windows, then
 * the sound server's clients that the first pass did not cover. Both passes drop processes that do
 * not run here and prefer the name of a matching desktop entry. The first pass leaves behind the
 * listed pids and their executables, which the second needs to skip duplicates and helper
 * processes, so the order of the passes matters.
 */
#include "platform/desktop/SystemRunningApplications.h"

#include "platform/core/ProcessInfo.h"
#include "platform/core/ProcessTree.h"
#include "platform/sound/SinkInputProcesses.h"
#include "platform/x11/EwmhDisplay.h"

#include <QHash>
#include <QSet>

#include <memory>

// The display name is copied, so the caller's pointer need not outlive the call. The flag keeps
// nullptr apart from an empty name, because constData() of a null QByteArray is not nullptr.
SystemRunningApplications::SystemRunningApplications(
    DesktopEntryIndex desktopEntries, SoundClients soundClients, const char *displayName)
    : m_desktopEntries(std::move(desktopEntries))
    , m_soundClients(soundClients ? std::move(soundClients) : [] { return SinkInputProcesses::query(); })
    , m_displayName(displayName ? QByteArray(displayName) : QByteArray())
    , m_hasDisplayName(displayName != nullptr)
{ }

SystemRunningApplications &SystemRunningApplications::shared()
{
    static SystemRunningApplications applications;
    return applications;
}

QString SystemRunningApplications::iconName(const QString &desktopEntryId)
{
    const DesktopEntryIndex::Entry *entry = m_desktopEntries.entry(desktopEntryId);
    return entry ? entry->icon : QString();
}

QList<RunningApplicationSource::Candidate> SystemRunningApplications::runningApplications()
{
    QList<Candidate> result;
    QHash<qint32, QString> listedExecutables; // pid -> executable, of the windowed applications
    QSet<qint32> listed;

    // A window's _NET_WM_PID is only worth anything when that process runs here.
    std::unique_ptr<EwmhDisplay> display = EwmhDisplay::open(m_hasDisplayName ? m_displayName.constData() : nullptr);
    if (display) {
        // One candidate per process: its first window supplies the class names, and the separate
        // list keeps the window order, which a QHash does not.
        QHash<qint32, EwmhDisplay::Client> firstWindow;
        QList<qint32> order;
        for (EwmhDisplay::Client &client : display->clients(false)) {
            if (client.pid <= 0 || client.isDockOrDesktop || firstWindow.contains(client.pid))
                continue;
            firstWindow.insert(client.pid, client);
            order.append(client.pid);
        }
        for (qint32 pid : order) {
            if (!ProcessTree::isRunning(pid))
                continue;
            const EwmhDisplay::Client &window = firstWindow[pid];
            const QString className = QString::fromUtf8(window.className);
            const QString instanceName = QString::fromUtf8(window.instanceName);
            const QStringList executables = ProcessInfo::executableNames(pid);
            Candidate candidate;
            candidate.pid = pid;
            if (const DesktopEntryIndex::Entry *entry = m_desktopEntries.match(className, instanceName, executables)) {
                candidate.desktopEntryId = entry->id;
                candidate.name = entry->name;
            }
            // Reached without a matching entry or with one whose name is empty; the window class
            // then comes before the process name.
            if (candidate.name.isEmpty())
                candidate.name = !className.isEmpty() ? className : ProcessInfo::displayName(pid);
            result.append(candidate);
            listed.insert(pid);
            listedExecutables.insert(pid, ProcessInfo::executablePath(pid));
        }
    }

    for (qint32 pid : m_soundClients()) {
        // The set also grows in this loop, so a pid reported twice is listed once.
        if (pid <= 0 || listed.contains(pid) || !ProcessTree::isRunning(pid))
            continue;
        // A helper process of a windowed application plays that application's sound.
        const QString executable = ProcessInfo::executablePath(pid);
        bool helper = false;
        QSet<qint32> visited;
        // The walk up the parents stops at pid 1 or below; the visited set ends it if parents that
        // change meanwhile lead back to a pid already seen.
        for (qint32 ancestor = qint32(ProcessTree::parentProcessID(pid)); ancestor > 1 && !visited.contains(ancestor);
             ancestor = qint32(ProcessTree::parentProcessID(ancestor))) {
            visited.insert(ancestor);
            auto it = listedExecutables.constFind(ancestor);
            // Ancestry alone is not enough. If windowed process 100 runs /opt/app, its grandchild
            // 120 running /opt/app is skipped, but /usr/bin/player started from 100 is listed on
            // its own. An empty path does not count as a match.
            if (it != listedExecutables.constEnd() && !executable.isEmpty() && *it == executable) {
                helper = true;
                break;
            }
        }
        if (helper)
            continue;
        Candidate candidate;
        candidate.pid = pid;
        if (const DesktopEntryIndex::Entry *entry = m_desktopEntries.match({}, {}, ProcessInfo::executableNames(pid))) {
            candidate.desktopEntryId = entry->id;
            candidate.name = entry->name;
        }
        if (candidate.name.isEmpty())
            candidate.name = ProcessInfo::displayName(pid);
        result.append(candidate);
        listed.insert(pid);
    }
    return result;
}
