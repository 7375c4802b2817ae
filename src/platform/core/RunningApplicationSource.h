#pragma once

#include <QList>
#include <QString>

/**
 * @brief Where the list of running applications comes from: the desktop session in the program,
 * a fixed list in tests. Called on the GUI thread.
 */
class RunningApplicationSource
{
public:
    /** @brief One running application as the session shows it. */
    struct Candidate {
        qint32 pid = 0;
        /** @brief The desktop entry's id, empty when no entry belongs to the program. */
        QString desktopEntryId;
        /** @brief The entry's localized name, else the window class or the process name; may be
         * empty when nothing names the program. */
        QString name;

        friend bool operator==(const Candidate &, const Candidate &) = default;
    };

    virtual ~RunningApplicationSource() = default;

    /** @brief The applications running now, in the session's own order, each process once. */
    [[nodiscard]] virtual QList<Candidate> runningApplications() = 0;
};
