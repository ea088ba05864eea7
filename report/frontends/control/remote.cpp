// Remote runs of the control: its client of the report client services, one connection per
// run, the server lock around every server call, the synchronous and asynchronous workers,
// the output transfer, and the client services' answers turned into control status codes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "runs_internal.h"

ServerLock::ServerLock()
{
    const std::string name = path();
    fd_ = open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st{};
    if (fd_ >= 0 && (fstat(fd_, &st) != 0 || st.st_uid != getuid() || !S_ISREG(st.st_mode))) {
        close(fd_);
        fd_ = -1;
    }
    if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

ServerLock::~ServerLock()
{
    if (fd_ >= 0)
        close(fd_);
}

std::string ServerLock::path()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime && *runtime ? runtime : "/tmp";
    return folder + "/.TV-ActiveX-TarvexServerCall-" + std::to_string(getuid());
}

uint32_t MapClientError(uint32_t code)
{
    switch (code) {
    case 0: return 0;
    case 0xCC442984: case 0xCC442985: case 0xCC442989: case 0xCC44298D: return kCtlListenerNone;
    case 0xCC442986: case 0xCC44298A: return kCtlListenerBad;
    case 0xCC442987: return kCtlListenerBusy;
    case 0xCC442988: return kCtlTooManyConnections;
    case 0xCC44298B: return kCtlListenerNLS;
    case 0xCC442992: return kCtlServerIOFailed;
    case 0xCC442993: return kCtlClientIOFailed;
    case 0xCC442998: return kCtlNoSuchJob;
    case 0xCC442999: return kCtlJobRunning;
    case 0xCC44299A: return kCtlNoOutputTransfer;
    default: return kCtlFailed;
    }
}

uint32_t MapJobId(int32_t job)
{
    if (job > 0)
        return 0;
    static const uint32_t codes[] = {kCtlServerError, kCtlServerShutdown, kCtlBadCommandLine, kCtlBadReportName,
                                     kCtlBadDatabaseUser, kCtlBadSchedule, kCtlBadJobTolerance};
    return job >= -6 ? codes[-job] : kCtlFailed;
}

uint32_t MapJobStatus(const yulct_status_value *status)
{
    static const uint32_t codes[] = {kCtlNoSuchJob,     kCtlJobEnqueued,   kCtlJobOpeningReport,
                                     kCtlJobRunning,    kCtlJobFinished,   kCtlJobTerminated,
                                     kCtlJobCrashed,    kCtlJobCancelled,  kCtlServerShutdown};
    if (!status || status->tag < 0 || status->tag > 8)
        return kCtlFailed;
    return codes[status->tag];
}

uint32_t MapKillStatus(int32_t answer)
{
    switch (answer) {
    case 0: case 1: return 0;
    case 3: return kCtlSecurity;
    case 5: return kCtlNoSuchJob;
    case 6: return kCtlServerShutdown;
    case 7: return kCtlBadSchedule;
    case 9: return kCtlJobRunning;
    default: return kCtlFailed;
    }
}

namespace {

yulct_context *new_context(const std::string &language)
{
    yulct_create_parameters p;
    p.flags = 1 | 4 | 8;
    p.kind = 0;
    p.charset = language.c_str();
    p.slots = 128;
    yulct_context *context = nullptr;
    return yulctcr_Create(&p, &context) == 0 ? context : nullptr;
}

void store_reply(RunRecord &r, const yulct_status_value *status)
{
    if (!status || (status->tag != 4 && status->tag != 5) || !status->text || !*status->text)
        return;
    const std::string text = status->text;
    if (text.size() <= 3 * 1024) {
        std::lock_guard<std::mutex> hold(r.connection_lock);
        r.connection.reply = text;
    }
}

enum class call_kind { submit, poll };

uint32_t fetch_output(RunRecord &r)
{
    std::string name;
    {
        std::lock_guard<std::mutex> hold(r.connection_lock);
        name = r.output_name;
    }
    if (MakeLocalOutputName("tv", name) != 0)
        return kCtlLocalOutputNameBad;
    {
        std::lock_guard<std::mutex> hold(r.connection_lock);
        r.output_name = name;
    }
    if (!r.connection.context || r.connection.job <= 0)
        return kCtlNoOutputTransfer;
    const uint32_t e = yulctgo_GetOutput(r.connection.context, r.connection.slot, r.connection.job, name.c_str(), 1);
    return e == 0 ? 0 : (e == 0xCC442993 ? kCtlLocalOutputNameBad : MapClientError(e));
}

uint32_t server_call(RunRecord &r, call_kind kind)
{
    // A run ended before its call (terminated, or its time up) makes none: its worker ends it.
    if (!r.advance(1))
        return 0;
    ServerLock lock;
    if (!lock.held())
        return kCtlFailed;
    r.advance(2);
    uint32_t status = 0;
    RemoteConnection &c = r.connection;
    if (kind == call_kind::submit) {
        if (r.call_mode == 2) {
            int32_t job = 0;
            status = MapClientError(yulctra_RunReportAsync(c.context, c.slot, r.command_line.c_str(), &job));
            c.job = job;
            if (status == 0)
                status = MapJobId(job);
        } else {
            int32_t job = 0;
            const yulct_status_value *value = nullptr;
            status = MapClientError(yulctrs_RunReportSync(c.context, c.slot, r.command_line.c_str(), &job, &value));
            c.job = job;
            if (status == 0)
                status = MapJobId(job);
            if (status == 0) {
                status = MapJobStatus(value);
                store_reply(r, value);
            }
        }
    } else {
        if (c.job <= 0)
            return kCtlFailed;
        int32_t job_status = 0;
        const yulct_status_value *value = nullptr;
        status = MapClientError(yulctju_JobUpdate(c.context, c.slot, c.job, &job_status, &value));
        if (status == 0) {
            status = MapJobStatus(value);
            store_reply(r, value);
        }
    }
    r.set_result(status);
    if (status == kCtlJobFinished) {
        if (r.destination == 1) {
            r.advance(4);
            if (r.call_mode == 2 && r.frequency > 0)
                r.fire_progress(63);
            if (const uint32_t transfer = fetch_output(r)) {
                r.result.store(transfer);
                status = transfer;
            }
        } else if (r.destination == 7) {
            int32_t kind_of = 0;
            const char *name = nullptr;
            if (yulctgr_GetRemoteFileName(c.context, c.slot, c.job, &kind_of, &name) == 0 && name) {
                std::lock_guard<std::mutex> hold(r.connection_lock);
                r.output_name = std::string(name).substr(0, 128);
            }
        }
    }
    r.advance(ctl_failed(status) || r.call_mode != 2 ? 5 : 3);
    return status;
}

// A cancel goes over a connection of its own: the run's may be inside its call.
uint32_t kill_remote_job(RunRecord &r)
{
    if (r.connection.job <= 0)
        return kCtlFailed;
    yulct_context *context = new_context("AL24UTFFSS");
    if (!context)
        return kCtlFailed;
    int32_t slot = -1, answer = 0;
    uint32_t status = MapClientError(yulctco_Connect(context, r.connection.server.c_str(), &slot));
    if (status == 0) {
        status = MapClientError(yulctkj_KillJob(context, slot, r.connection.job, &answer));
        if (status == 0)
            status = MapKillStatus(answer);
        yulctdi_Disconnect(context, slot);
    }
    yulctde_Destroy(context);
    return status;
}

void end_by_request(RunRecord &r, uint32_t ending)
{
    // The kill is sent whatever the result already holds (a timeout has set it); a result
    // already failed stays. A synchronous job has no number until it ends: its call is cut
    // off instead, and the server cancels the job of a caller that left (SyncRunWorker).
    if (r.connection.job > 0)
        r.set_result(kill_remote_job(r));
    r.set_result(ending);
}

} // namespace

uint32_t CreateRemoteClient(const std::string &language, std::unique_ptr<RemoteClient> &client)
{
    auto made = std::make_unique<RemoteClient>();
    made->language = language;
    made->context = new_context(language);
    if (!made->context)
        return kCtlNoComm;
    client = std::move(made);
    return 0;
}

void DestroyRemoteClient(std::unique_ptr<RemoteClient> &client)
{
    if (client && client->context)
        yulctde_Destroy(client->context);
    client.reset();
}

uint32_t ConnectToServer(RemoteClient *client, const std::string &server, RemoteConnection &connection)
{
    if (!client || !client->context)
        return kCtlListenerNone;
    connection.context = new_context(client->language);
    if (!connection.context)
        return kCtlNoMemory;
    connection.server = server;
    const uint32_t status = MapClientError(yulctco_Connect(connection.context, server.c_str(), &connection.slot));
    // A synchronous run waits as long as the control's own time limit says (SyncRunWorker
    // cuts the call off there), and for ever without one: not the shorter wait the client
    // gives a caller without a limit of its own.
    if (status == 0)
        yulct_caller_ends_sync_runs(connection.context, connection.slot);
    if (status != 0) {
        yulctde_Destroy(connection.context);
        connection.context = nullptr;
        connection.slot = -1;
    }
    return status;
}

void DisconnectFromServer(RemoteConnection &connection)
{
    if (connection.context) {
        if (connection.slot >= 0)
            yulctdi_Disconnect(connection.context, connection.slot);
        yulctde_Destroy(connection.context);
    }
    connection.context = nullptr;
    connection.slot = -1;
}

void SyncRunWorker(RunRecord &r)
{
    std::atomic<bool> done{false};
    std::thread call([&r, &done] {
        server_call(r, call_kind::submit);
        done.store(true);
    });
    for (;;) {
        const int32_t state = r.state.load();
        if (state == 5)
            break;
        if (state == 6 || state == 7) {
            // The server names a synchronous job only when it ends, so it cannot be killed by
            // its number: the call still waiting is cut off, which ends its connection, and
            // the server cancels a synchronous job whose caller's connection ended. The
            // server lock the call holds is given back with it.
            if (!done.load())
                yulct_abort_call(r.connection.context, r.connection.slot);
            end_by_request(r, state == 6 ? kCtlTimeout : kCtlJobCancelled);
            break;
        }
        if (state != 0 && state != 1 && state != 2 && state != 4)
            break;
        for (int32_t waited = 0; waited < r.wait_interval() && !done.load(); waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        r.tick();
    }
    call.join();
}

void AsyncRunWorker(RunRecord &r)
{
    for (;;) {
        const int32_t state = r.state.load();
        if (state == 0)
            server_call(r, call_kind::submit);
        else if (state == 3)
            server_call(r, call_kind::poll);
        const int32_t now = r.state.load();
        if (now == 5 || now > 7)
            break;
        if (now == 6 || now == 7) {
            end_by_request(r, now == 6 ? kCtlTimeout : kCtlJobCancelled);
            break;
        }
        if (r.tick() && !ctl_failed(r.result.load()))
            for (int32_t waited = 0; waited < r.wait_interval() && r.state.load() == 3; waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
