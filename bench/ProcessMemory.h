#pragma once

// The memory another process holds, read from /proc: what the figures of the whole program report
// after a user's journey through it.

#include <QByteArray>
#include <QtGlobal>

/** Memory of one process at one moment, in KiB; -1 where /proc did not say. */
struct ProcessMemory {
    /** Resident set (VmRSS): every page in RAM, shared library pages counted in full. */
    qint64 residentKiB = -1;
    /** The resident set's peak over the process's life (VmHWM). */
    qint64 peakResidentKiB = -1;
    /** Proportional set (Pss of smaps_rollup): shared pages divided among the processes sharing them. */
    qint64 proportionalKiB = -1;
};

/** @brief The memory of process @p pid now. */
[[nodiscard]] ProcessMemory processMemory(qint64 pid);

/** @brief The value in kB of the line "@p key: N kB" of a /proc status-like @p text; -1 when absent. */
[[nodiscard]] qint64 kibibytesOf(const QByteArray &text, const QByteArray &key);
