/*
 * Runs a libpulse context on a threaded main loop and turns its callback replies into blocking
 * calls. A request is issued with the loop locked, `await` sleeps on the loop's condition (which
 * drops the lock), the loop thread runs the reply callback that fills a local of the waiting
 * caller, and a signal wakes that caller. The connection must be ready before the introspection,
 * module and move calls do anything; otherwise they return an empty or failed result at once.
 * `m_context` and `m_onStateChange` are shared between the owner's thread and the loop thread,
 * with the loop's lock as their guard.
 */
#include "platform/sound/PulseConnection.h"

#include <sys/time.h>

PulseConnection::Locker::Locker(PulseConnection &connection)
    : m_connection(connection)
{
    pa_threaded_mainloop_lock(m_connection.m_loop);
}

PulseConnection::Locker::~Locker()
{
    pa_threaded_mainloop_unlock(m_connection.m_loop);
}

PulseConnection::PulseConnection(const QString &clientName, const std::string &threadName)
    : m_loop(pa_threaded_mainloop_new())
    , m_clientName(clientName)
{
    // The cut at 15 leaves room for the terminating null in Linux's 16-byte thread names;
    // "capture-guard" has 13 characters and stays whole.
    pa_threaded_mainloop_set_name(m_loop, threadName.substr(0, 15).c_str());
    pa_threaded_mainloop_start(m_loop);
}

// The context goes first, under the lock, while the loop still runs. The inner scope then gives
// the lock back, because stopping joins the loop thread, which needs the lock to finish: a caller
// still holding a Locker here would deadlock.
PulseConnection::~PulseConnection()
{
    {
        Locker lock(*this);
        disconnect();
    }
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

pa_mainloop_api *PulseConnection::api() const
{
    return pa_threaded_mainloop_get_api(m_loop);
}

bool PulseConnection::isReady() const
{
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

int PulseConnection::connectAsync(const QString &server, std::function<void(pa_context_state_t)> onStateChange)
{
    // Must come before the new handler is stored, since disconnecting also clears
    // `m_onStateChange`.
    disconnect();
    m_onStateChange = std::move(onStateChange);
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, m_clientName.toUtf8().constData());
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "quenlith");
    m_context = pa_context_new_with_proplist(api(), m_clientName.toUtf8().constData(), properties);
    pa_proplist_free(properties);
    if (!m_context)
        return PA_ERR_INTERNAL;
    // Installed before the connect call so that no state change is missed, not even those made
    // during that call.
    pa_context_set_state_callback(m_context, &PulseConnection::contextStateCallback, this);
    const QByteArray serverName = server.toUtf8();
    // A null server selects libpulse's default, and NOAUTOSPAWN keeps the attempt from starting a
    // sound daemon. On failure the context stays in place, so that `lastError` can still read its
    // code.
    if (pa_context_connect(
            m_context, server.isEmpty() ? nullptr : serverName.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr)
        < 0)
        return lastError();
    return 0;
}

int PulseConnection::connectAndWait(const QString &server, std::chrono::milliseconds timeout)
{
    bool settled = false;
    const int started = connectAsync(server, [this, &settled](pa_context_state_t state) {
        // The states on the way (connecting, authorizing, setting the name) count as good but not
        // ready, so the wait goes on through them; READY, FAILED and TERMINATED end it.
        if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state)) {
            settled = true;
            signal();
        }
    });
    if (started != 0) {
        // Drops the handler too, which holds a reference to `settled` in this frame.
        disconnect();
        return started;
    }

    waitUntil([&settled] { return settled; }, timeout);

    // The state callback captured locals of this frame; later state changes must not reach them.
    m_onStateChange = nullptr;
    if (isReady())
        return 0;
    // Read before the disconnect below, after which `lastError` could only answer
    // PA_ERR_CONNECTIONTERMINATED.
    const int error = settled ? lastError() : int(PA_ERR_TIMEOUT);
    disconnect();
    // Zero means connected to the caller, so a failure that left no error code is reported as
    // unknown.
    return error == 0 ? int(PA_ERR_UNKNOWN) : error;
}

void PulseConnection::setOnStateChange(std::function<void(pa_context_state_t)> onStateChange)
{
    m_onStateChange = std::move(onStateChange);
}

void PulseConnection::disconnect()
{
    if (!m_context)
        return;
    // Both callbacks are detached first because disconnecting moves the context to TERMINATED,
    // which would otherwise reach the owner's handler as if the server had been lost. A subscribe
    // callback can have been set by an owner through `context()`.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
    m_onStateChange = nullptr;
}

int PulseConnection::lastError() const
{
    return m_context ? pa_context_errno(m_context) : int(PA_ERR_CONNECTIONTERMINATED);
}

QString PulseConnection::errorText(int code)
{
    return QString::fromUtf8(pa_strerror(code));
}

void PulseConnection::signal()
{
    pa_threaded_mainloop_signal(m_loop, 0);
}

void PulseConnection::waitUntil(const std::function<bool()> &done)
{
    // The condition is shared by all waits on this loop, so a wake-up may be meant for something
    // else; the predicate is tested again after each one, and before the first sleep.
    while (!done())
        pa_threaded_mainloop_wait(m_loop);
}

bool PulseConnection::waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    // Lives on this stack frame and is written by the timer on the loop thread, so the timer has
    // to be freed before the function returns.
    struct Timeout {
        PulseConnection *connection;
        bool expired = false;
    } expiry {this};
    timeval due {};
    pa_gettimeofday(&due);
    // libpulse counts in microseconds: a timeout of 10 ms adds 10000 to the current time.
    pa_timeval_add(&due, pa_usec_t(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count()));
    pa_time_event *timer = api()->time_new(
        api(), &due,
        [](pa_mainloop_api *, pa_time_event *, const timeval *, void *userdata) {
            auto *state = static_cast<Timeout *>(userdata);
            state->expired = true;
            state->connection->signal();
        },
        &expiry);
    waitUntil([&] { return done() || expiry.expired; });
    api()->time_free(timer);
    // Asked once more, so that a condition met just as the timer fired still counts as success.
    return done();
}

bool PulseConnection::await(pa_operation *operation)
{
    if (!operation)
        return false;
    pa_operation_set_state_callback(
        operation, [](pa_operation *, void *userdata) { static_cast<PulseConnection *>(userdata)->signal(); }, this);
    // The lock has been held since the request was issued, so the reply cannot slip in between
    // this check and the wait, which releases the lock atomically.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(m_loop);
    // DONE means only that the server answered; whether it agreed is what the request's own
    // callback stores. After a cancellation that callback does not run, and the caller's preset
    // result stands.
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    return done;
}

// Runs on the loop thread with the lock held. The handler may be empty, as it is after
// `connectAndWait`.
void PulseConnection::contextStateCallback(pa_context *context, void *userdata)
{
    auto *self = static_cast<PulseConnection *>(userdata);
    if (self->m_onStateChange)
        self->m_onStateChange(pa_context_get_state(context));
}

qint64 PulseConnection::pidProperty(const pa_proplist *properties, const char *key)
{
    const char *value = properties ? pa_proplist_gets(properties, key) : nullptr;
    if (!value)
        return 0;
    bool ok = false;
    const qint64 pid = QByteArray(value).toLongLong(&ok);
    // Zero stands for no process: "1234" gives 1234, while "12x", "0" and "-5" all give 0.
    return ok && pid > 0 ? pid : 0;
}

std::optional<PulseConnection::ServerInfo> PulseConnection::serverInfo()
{
    if (!isReady())
        return std::nullopt;
    std::optional<ServerInfo> result;
    await(pa_context_get_server_info(
        m_context,
        [](pa_context *, const pa_server_info *info, void *userdata) {
            auto *out = static_cast<std::optional<ServerInfo> *>(userdata);
            // A null info means the request failed; the result then stays empty.
            if (!info)
                return;
            ServerInfo server;
            server.serverName = QString::fromUtf8(info->server_name ? info->server_name : "");
            server.defaultSinkName = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
            server.defaultSourceName = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
            server.sampleSpec = info->sample_spec;
            *out = server;
        },
        &result));
    return result;
}

std::vector<PulseConnection::SinkInfo> PulseConnection::sinks()
{
    std::vector<SinkInfo> result;
    if (!isReady())
        return result;
    await(pa_context_get_sink_info_list(
        m_context,
        [](pa_context *, const pa_sink_info *info, int eol, void *userdata) {
            // Called once per sink with `eol` 0, then once more without an entry: positive at the
            // end, negative on an error. The strings are copied because `info` is valid only
            // during the call. The list queries below follow the same pattern, and an error leaves
            // whatever was collected before it.
            if (eol || !info)
                return;
            SinkInfo sink;
            sink.index = info->index;
            sink.name = QString::fromUtf8(info->name);
            sink.monitorSourceName = QString::fromUtf8(info->monitor_source_name ? info->monitor_source_name : "");
            sink.sampleSpec = info->sample_spec;
            static_cast<std::vector<SinkInfo> *>(userdata)->push_back(sink);
        },
        &result));
    return result;
}

std::vector<PulseConnection::SinkInputInfo> PulseConnection::sinkInputs()
{
    std::vector<SinkInputInfo> result;
    if (!isReady())
        return result;
    await(pa_context_get_sink_input_info_list(
        m_context,
        [](pa_context *, const pa_sink_input_info *info, int eol, void *userdata) {
            if (eol || !info)
                return;
            SinkInputInfo input;
            input.index = info->index;
            // May be PA_INVALID_INDEX while the stream is linked to no sink;
            // `CaptureSinkCleanup::restore` relies on seeing that value.
            input.sink = info->sink;
            input.client = info->client;
            input.pid = pidProperty(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
            input.name = QString::fromUtf8(info->name ? info->name : "");
            static_cast<std::vector<SinkInputInfo> *>(userdata)->push_back(input);
        },
        &result));
    return result;
}

namespace {
PulseConnection::ClientInfo clientFrom(const pa_client_info &info)
{
    PulseConnection::ClientInfo client;
    client.index = info.index;
    client.pid = PulseConnection::pidProperty(info.proplist, PA_PROP_APPLICATION_PROCESS_ID);
    client.securityPid = PulseConnection::pidProperty(info.proplist, "pipewire.sec.pid");
    return client;
}
} // namespace

std::optional<PulseConnection::ClientInfo> PulseConnection::clientInfo(uint32_t index)
{
    // A stream without a client carries PA_INVALID_INDEX, which is answered here without asking
    // the server.
    if (!isReady() || index == PA_INVALID_INDEX)
        return std::nullopt;
    std::optional<ClientInfo> result;
    await(pa_context_get_client_info(
        m_context, index,
        [](pa_context *, const pa_client_info *info, int eol, void *userdata) {
            if (eol || !info)
                return;
            *static_cast<std::optional<ClientInfo> *>(userdata) = clientFrom(*info);
        },
        &result));
    return result;
}

std::vector<PulseConnection::ClientInfo> PulseConnection::clients()
{
    std::vector<ClientInfo> result;
    if (!isReady())
        return result;
    await(pa_context_get_client_info_list(
        m_context,
        [](pa_context *, const pa_client_info *info, int eol, void *userdata) {
            if (eol || !info)
                return;
            static_cast<std::vector<ClientInfo> *>(userdata)->push_back(clientFrom(*info));
        },
        &result));
    return result;
}

std::vector<PulseConnection::ModuleInfo> PulseConnection::modules()
{
    std::vector<ModuleInfo> result;
    if (!isReady())
        return result;
    await(pa_context_get_module_info_list(
        m_context,
        [](pa_context *, const pa_module_info *info, int eol, void *userdata) {
            if (eol || !info)
                return;
            ModuleInfo module;
            module.index = info->index;
            module.name = QString::fromUtf8(info->name ? info->name : "");
            // Kept as the one unparsed string given at load time; the capture cleanup searches it
            // for the sink name.
            module.argument = QString::fromUtf8(info->argument ? info->argument : "");
            static_cast<std::vector<ModuleInfo> *>(userdata)->push_back(module);
        },
        &result));
    return result;
}

uint32_t PulseConnection::loadModule(const QString &name, const QString &argument)
{
    if (!isReady())
        return PA_INVALID_INDEX;
    // Preset to the failure value, which therefore also covers a cancelled request.
    uint32_t index = PA_INVALID_INDEX;
    await(pa_context_load_module(
        m_context, name.toUtf8().constData(), argument.toUtf8().constData(),
        [](pa_context *, uint32_t loaded, void *userdata) { *static_cast<uint32_t *>(userdata) = loaded; }, &index));
    return index;
}

namespace {
// Reply callback shared by unloading and moving; `userdata` is the caller's `ok`, which starts
// false and so also covers requests that get no answer.
void storeSuccess(pa_context *, int success, void *userdata)
{
    *static_cast<bool *>(userdata) = success != 0;
}
} // namespace

bool PulseConnection::unloadModule(uint32_t index)
{
    if (!isReady())
        return false;
    bool ok = false;
    await(pa_context_unload_module(m_context, index, &storeSuccess, &ok));
    return ok;
}

// The name goes to the server as it is, so "@DEFAULT_SINK@" is resolved there. True means the move
// was accepted; under PipeWire the stream may arrive a little later, which `restore` waits for.
bool PulseConnection::moveSinkInput(uint32_t sinkInput, const QString &sinkName)
{
    if (!isReady())
        return false;
    bool ok = false;
    await(pa_context_move_sink_input_by_name(m_context, sinkInput, sinkName.toUtf8().constData(), &storeSuccess, &ok));
    return ok;
}
