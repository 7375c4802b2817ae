#include "platform/sound/CaptureSinkCleanup.h"

#include "platform/core/ProcessTree.h"
#include "platform/sound/PulseConnection.h"

#include <QRegularExpression>

#include <chrono>
#include <functional>
#include <set>

namespace {

const QString defaultSink = QStringLiteral("@DEFAULT_SINK@");

// The owners named by the null-sink modules on the server, each with its module indexes.
std::map<qint64, std::vector<uint32_t>> captureModules(PulseConnection &connection)
{
    static const QRegularExpression pattern(QStringLiteral("(?:^|\\s)sink_name=quenlith_capture_(\\d+)(?:\\s|$)"));
    std::map<qint64, std::vector<uint32_t>> owners;
    for (const auto &module : connection.modules()) {
        if (module.name != QLatin1String("module-null-sink"))
            continue;
        const QRegularExpressionMatch match = pattern.match(module.argument);
        if (match.hasMatch())
            owners[match.captured(1).toLongLong()].push_back(module.index);
    }
    return owners;
}

// How long the streams moved back get to arrive before the private sink goes. A session manager
// (WirePlumber) links a moved stream a moment after the move is confirmed; removing the sink while
// that link is still being made leaves the stream on no sink at all, and WirePlumber gives up
// relinking it after a few quick failures.
constexpr std::chrono::milliseconds landingTimeout {500};
constexpr std::chrono::milliseconds recheckInterval {10};

// Re-checks @p done every few milliseconds until it holds or @p timeout passes; the loop's lock is
// released in between.
bool waitFor(PulseConnection &connection, std::chrono::milliseconds timeout, const std::function<bool()> &done)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        (void)connection.waitUntil([] { return false; }, recheckInterval);
    }
    return true;
}

} // namespace

QString CaptureSinkCleanup::sinkName(qint64 ownerPid)
{
    return QStringLiteral("quenlith_capture_") + QString::number(ownerPid);
}

int CaptureSinkCleanup::restore(
    PulseConnection &connection, qint64 ownerPid, const std::map<uint32_t, QString> &origins)
{
    const QString name = sinkName(ownerPid);
    std::set<uint32_t> sinks;
    for (const auto &sink : connection.sinks()) {
        if (sink.name == name)
            sinks.insert(sink.index);
    }
    int moved = 0;
    std::set<uint32_t> returning;
    // No sink, nothing of this owner's to move: on a server restarted since the moves, the
    // indexes of the origins name other streams.
    const std::vector<PulseConnection::SinkInputInfo> inputs
        = sinks.empty() ? std::vector<PulseConnection::SinkInputInfo> {} : connection.sinkInputs();
    for (const auto &input : inputs) {
        const auto origin = origins.find(input.index);
        // A stream moved in a moment ago may still be between sinks (PipeWire reports no sink
        // until the session manager has linked it): it goes back too.
        const bool inTransit = input.sink == PA_INVALID_INDEX && origin != origins.end();
        if (!sinks.count(input.sink) && !inTransit)
            continue;
        const QString target = origin != origins.end() && !origin->second.isEmpty() ? origin->second : defaultSink;
        if (connection.moveSinkInput(input.index, target) || connection.moveSinkInput(input.index, defaultSink)) {
            ++moved;
            returning.insert(input.index);
        }
    }
    if (!returning.empty()) {
        (void)waitFor(connection, landingTimeout, [&] {
            for (const auto &input : connection.sinkInputs()) {
                if (returning.count(input.index) && (input.sink == PA_INVALID_INDEX || sinks.count(input.sink)))
                    return false;
            }
            return true;
        });
    }
    const auto modules = captureModules(connection);
    if (const auto found = modules.find(ownerPid); found != modules.end()) {
        for (uint32_t module : found->second)
            connection.unloadModule(module);
    }
    return moved;
}

int CaptureSinkCleanup::sweepDeadOwners(PulseConnection &connection, qint64 ownPid)
{
    int swept = 0;
    for (const auto &[owner, modules] : captureModules(connection)) {
        if (owner == ownPid || ProcessTree::isRunning(owner))
            continue;
        restore(connection, owner);
        ++swept;
    }
    return swept;
}
