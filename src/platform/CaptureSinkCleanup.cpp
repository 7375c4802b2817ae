/*
 * Removes the null sinks that capture leaves on the PulseAudio server and moves the streams
 * playing into them elsewhere. The owner's pid is part of the sink name, so the server's own
 * module list shows whose sink each one is and no separate record is needed. restore() cleans up
 * for one owner; sweepDeadOwners() applies it to owners whose process no longer runs.
 */
#include "platform/CaptureSinkCleanup.h"

#include "platform/ProcessTree.h"
#include "platform/PulseConnection.h"

#include <QRegularExpression>

#include <set>

namespace {

// PulseAudio resolves this name to whatever sink is the default at that moment.
const QString defaultSink = QStringLiteral("@DEFAULT_SINK@");

// The owners named by the null-sink modules on the server, each with its module indexes.
std::map<qint64, std::vector<uint32_t>> captureModules(PulseConnection &connection)
{
    // Must stay in step with sinkName(). The name has to be a whole argument:
    // "sink_name=quenlith_capture_4242 rate=48000" gives 4242, while "quenlith_capture_4242b" does
    // not match.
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

} // namespace

QString CaptureSinkCleanup::sinkName(qint64 ownerPid)
{
    return QStringLiteral("quenlith_capture_") + QString::number(ownerPid);
}

int CaptureSinkCleanup::restore(
    PulseConnection &connection, qint64 ownerPid, const std::map<uint32_t, QString> &origins)
{
    const QString name = sinkName(ownerPid);
    // Streams refer to their sink by index, so the name is first turned into indexes.
    std::set<uint32_t> sinks;
    for (const auto &sink : connection.sinks()) {
        if (sink.name == name)
            sinks.insert(sink.index);
    }
    int moved = 0;
    for (const auto &input : connection.sinkInputs()) {
        if (!sinks.count(input.sink))
            continue;
        const auto origin = origins.find(input.index);
        // A stream with no recorded origin, or an empty one, goes to the default sink.
        const QString target = origin != origins.end() && !origin->second.isEmpty() ? origin->second : defaultSink;
        // The second attempt covers a recorded sink that can no longer take the stream. Either way
        // a moved stream counts once.
        if (connection.moveSinkInput(input.index, target) || connection.moveSinkInput(input.index, defaultSink))
            ++moved;
    }
    // Unloading comes after the moves, because it removes the sink the streams were playing into.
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
    // The map is complete before the loop starts, so the unloading inside restore() does not
    // disturb the iteration.
    for (const auto &[owner, modules] : captureModules(connection)) {
        if (owner == ownPid || ProcessTree::isRunning(owner))
            continue;
        // No origins are passed, as what a dead process remembered cannot be asked for.
        restore(connection, owner);
        ++swept;
    }
    return swept;
}
