/*
 * Lists the processes behind the current playback streams with one throw-away connection, driven
 * by a plain main loop on the calling thread, so no locking is needed. Once the context is ready,
 * the stream list and the client list are requested together, and the loop ends when both are
 * complete, the connection fails or the deadline passes. Only then are the two joined into process
 * ids, because the lists may finish in either order.
 */
#include "platform/sound/SinkInputProcesses.h"

#include <QByteArray>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <map>
#include <optional>

namespace {

// State of one run, on the stack of `query` and handed to each callback as `userdata`; it must
// outlive the loop and the context.
struct Query {
    struct Stream {
        std::uint32_t index;
        std::uint32_t client;
        std::optional<qint32> pid;
    };
    std::vector<Stream> streams;
    std::map<std::uint32_t, qint32> clientPids;
    int pendingLists = 0;
    bool failed = false;
    bool timedOut = false;
    pa_mainloop *loop = nullptr;
};

// Text that is no number, does not fit 32 bits or is not positive counts as absent, so the stream
// falls back to its client's id.
std::optional<qint32> pidProperty(pa_proplist *properties)
{
    const char *text = properties ? pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint32 pid = QByteArray(text).toInt(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    return pid;
}

// Goes from 2 to 1 to 0, and the second list to end stops the loop.
void listDone(Query *query)
{
    if (--query->pendingLists == 0)
        pa_mainloop_quit(query->loop, 0);
}

void onSinkInput(pa_context *, const pa_sink_input_info *info, int eol, void *userdata)
{
    auto *query = static_cast<Query *>(userdata);
    if (eol) {
        // A failed list still counts as ended, or the loop would run on until the deadline.
        if (eol < 0)
            query->failed = true;
        listDone(query);
        return;
    }
    query->streams.push_back({info->index, info->client, pidProperty(info->proplist)});
}

void onClient(pa_context *, const pa_client_info *info, int eol, void *userdata)
{
    auto *query = static_cast<Query *>(userdata);
    // An error here is not marked as a failure: streams that carry their own id can still be
    // reported.
    if (eol) {
        listDone(query);
        return;
    }
    if (std::optional<qint32> pid = pidProperty(info->proplist))
        query->clientPids[info->index] = *pid;
}

void onState(pa_context *context, void *userdata)
{
    auto *query = static_cast<Query *>(userdata);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        // Set before the requests, whose callbacks count it down.
        query->pendingLists = 2;
        // Dropping our reference does not cancel the request; the context keeps its own until the
        // reply.
        pa_operation_unref(pa_context_get_sink_input_info_list(context, onSinkInput, query));
        pa_operation_unref(pa_context_get_client_info_list(context, onClient, query));
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        query->failed = true;
        pa_mainloop_quit(query->loop, 1);
        break;
    default:
        break;
    }
}

void onDeadline(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
{
    auto *query = static_cast<Query *>(userdata);
    query->timedOut = true;
    pa_mainloop_quit(query->loop, 1);
}

} // namespace

std::vector<qint32> SinkInputProcesses::query(std::chrono::milliseconds timeout)
{
    Query query;
    query.loop = pa_mainloop_new();
    if (!query.loop)
        return {};
    pa_mainloop_api *api = pa_mainloop_get_api(query.loop);
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Quenlith");
    pa_context *context = pa_context_new_with_proplist(api, "Quenlith", properties);
    pa_proplist_free(properties);

    struct timeval deadline {
    };
    pa_gettimeofday(&deadline);
    pa_timeval_add(&deadline, pa_usec_t(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count()));
    // Armed before connecting, so one time limit covers the connection and both lists.
    pa_time_event *timer = api->time_new(api, &deadline, onDeadline, &query);

    std::vector<qint32> pids;
    if (context) {
        pa_context_set_state_callback(context, onState, &query);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0)
            pa_mainloop_run(query.loop, nullptr);
        // Detached before disconnecting: the TERMINATED state that follows would make `onState`
        // set `failed` and discard a good result.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        if (!query.failed && !query.timedOut) {
            std::sort(query.streams.begin(), query.streams.end(),
                [](const Query::Stream &a, const Query::Stream &b) { return a.index < b.index; });
            for (const Query::Stream &stream : query.streams) {
                // The stream's own id wins over its client's. Streams 7 (pid 300), 9 (no pid,
                // client 4 with pid 200) and 12 (pid 300) give 300, 200.
                std::optional<qint32> pid = stream.pid;
                if (!pid) {
                    auto client = query.clientPids.find(stream.client);
                    if (client != query.clientPids.end())
                        pid = client->second;
                }
                if (pid && std::find(pids.begin(), pids.end(), *pid) == pids.end())
                    pids.push_back(*pid);
            }
        }
    }
    // The timer belongs to the loop and has to go before it.
    api->time_free(timer);
    pa_mainloop_free(query.loop);
    return pids;
}
