#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <map>

class PulseConnection;

/**
 * @brief Undoes the mute move of a capture: the private null sink "quenlith_capture_<pid>" of a
 * process, the streams moved into it and the module that made it. Shared by the capturer's own
 * teardown, the guard process that outlives a killed program, and the sweep for sinks whose owner
 * is gone.
 *
 * Stateless. Every function takes a connection that is ready, with its loop locked, from a thread
 * other than the connection's loop thread.
 */
class CaptureSinkCleanup
{
public:
    /** @brief The sink's name for the process @p ownerPid. */
    [[nodiscard]] static QString sinkName(qint64 ownerPid);

    /**
     * @brief Moves every stream on @p ownerPid's sink back and unloads the sink's module. A stream
     * goes to its entry in @p origins (a sink name, or "@DEFAULT_SINK@"), else to the default
     * sink; when its own sink is gone, also to the default sink. A stream of @p origins that is
     * on no sink (still being moved in) goes back as well, but only while the sink is there: on a
     * server restarted since the moves (the sink gone with the old one) nothing is moved. The module
     * is unloaded once the streams have arrived, or after half a second. Returns the number of
     * streams moved back.
     */
    static int restore(PulseConnection &connection, qint64 ownerPid, const std::map<uint32_t, QString> &origins = {});

    /**
     * @brief Restores the sinks of owners that no longer run (never @p ownPid's). Returns the
     * number of sinks removed.
     */
    static int sweepDeadOwners(PulseConnection &connection, qint64 ownPid);
};
