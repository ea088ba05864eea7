// The job runner over run control. A logon is a run context of its own (program type 7)
// holding the database connection; each job runs in a new run context of type 7 that shares
// that connection and its record-store toolkit (whose application the logon keeps started),
// its options parsed from the job's arguments, and what the logon set up once for its jobs:
// the search-path lists, the checked temporary folder and the session set-up (the product
// profile's page limit).
// The running report's activity callbacks are the server's (its pump is the report's cancel
// check, so the status window's cancel reaches it between rows; its progress is the job's
// status); a synchronous job's run keeps its own behind them (srv_chain_pump,
// srv_chain_status, srv_chain_end).
//
// An arriving request is parsed against the runtime's keyword list before it is taken, on a
// run context the server keeps until it stops. The list a request that passes was parsed into
// is kept for its job, whose run takes it instead of parsing the same line a second time; the
// list of one refused is given back as built for the next request.
//
// Before a kept logon serves the next job, its transaction is rolled back and the session's
// own state (temporary tables, session settings, cursors, session locks) is dropped: one
// requester's session never reaches another's job. Its language session serves all its jobs
// (started once, its built-in packages loaded and the connection's stub table checked once),
// each job borrowing it and giving it back reset as a new one would start.
#include <deque>
#include <utility>

#include "bridge.h"
#include "ca_cmdline.h"
#include "db.h"
#include "report_run.h"
#include "runctl.h"
#include "server_runner.h"

namespace {

server_state *server_of(run_context *rc)
{
    return static_cast<server_state *>(rc->cancel_data);
}

// A queued job's activity callbacks, with the server state as their data word: the server's
// pump (so a cancel from the status window reaches the report between rows), the job's status
// from the run's progress, and the end of its output, after which the run reports to nobody.
int32_t job_pump(run_context *rc)
{
    return server_of(rc) ? srv_pump(server_of(rc)) : 0;
}

void job_status(run_context *rc, int32_t code, int32_t)
{
    if (server_of(rc))
        srv_job_status(server_of(rc), code);
}

void job_output_end(run_context *rc)
{
    if (server_of(rc))
        srv_job_output_end(server_of(rc));
    rc->cancel_data = nullptr;
    rc->cancel_check = nullptr;
    rc->progress = nullptr;
    rc->finish = nullptr;
}

// Before the job's output starts: a synchronous job's run keeps its own callbacks behind the
// server's chained ones, a queued job's run gets the server's.
void srv_hook_output_start(server_state *state, run_context *rc)
{
    if (state->sync_job_running) {
        state->kept_activity = {rc->cancel_check, rc->cancel_data, rc->progress, rc->finish};
        rc->cancel_check = srv_chain_pump;
        rc->progress = srv_chain_status;
        rc->finish = srv_chain_end;
    } else {
        rc->cancel_check = job_pump;
        rc->progress = job_status;
        rc->finish = job_output_end;
    }
    rc->cancel_data = state;
}

// The run's messages go into the server's log between the job's start and end lines.
void take_messages(server_state *state, run_context *rc)
{
    while (rc->message_list && calpnitems(rc->ca, rc->message_list) > 0) {
        auto *text = reinterpret_cast<char *>(calpitem(rc->ca, rc->message_list, 0));
        calpdelete(rc->ca, rc->message_list, 0);
        srv_log_line(state, text);
        rmem_free(rc, text);
    }
}

int32_t logon(server_state *state, const std::string &userid, void **handle)
{
    char empty[] = "";
    char *line[] = {empty};
    run_context *rc = nullptr;
    const bool ready = run_init(nullptr, nullptr, RUN_TYPE_SERVER, 1, nullptr, 0, 0, line, &rc) != 0;
    // The program's services, which the jobs' runs take from their logon.
    if (ready)
        rc->program = static_cast<const run_program_services *>(state->program);
    if (!ready || !fe_logon(rc, userid.c_str()) || !rc->database) {
        if (rc)
            take_messages(state, rc);
        run_cleanup(rc, nullptr, 0);
        return SRV_MSG_LOGON_FAILED;
    }
    // The logon's toolkit serves all its jobs: its application stays started between them.
    if (!prt_keep_graphics(rc)) {
        run_cleanup(rc, nullptr, 0);
        return SRV_MSG_LOGON_FAILED;
    }
    *handle = rc;
    return 0;
}

int32_t rollback(void *handle)
{
    auto *rc = static_cast<run_context *>(handle);
    return upidss(static_cast<upi_logon_area *>(rc->database)) == 0 ? 0 : 1;
}

void logoff(void *handle)
{
    auto *rc = static_cast<run_context *>(handle);
    // The language session the logon kept for its jobs closes its cursors while still logged on.
    qro_bridge_destroy(rc);
    prt_release_graphics(rc);
    run_cleanup(rc, nullptr, 0);
}

// The server's own run context, the keyword list built on it, and the readings of the requests
// that passed, each with its arguments, for their jobs' runs (the oldest first; a few
// kilobytes each, so a queue of thousands keeps only the last few hundred). A job whose
// reading is not there (one of those, a job from the journal) parses its line itself.
struct request_check {
    static constexpr size_t kKeptReadings = 256;
    run_context *rc = nullptr;
    ca_list *keywords = nullptr;
    std::deque<std::pair<std::vector<std::string>, ca_list *>> readings;

    request_check() = default;
    request_check(const request_check &) = delete;
    request_check &operator=(const request_check &) = delete;
    ~request_check()
    {
        if (rc) {
            cmdl_free_value_list(rc->ca, keywords);
            for (auto &reading : readings)
                cmdl_free_value_list(rc->ca, reading.second);
        }
        run_cleanup(rc, nullptr, 0);
    }
    // The reading of a request with these arguments, taken out of the kept ones; none when
    // there is none.
    ca_list *take(const std::vector<std::string> &args)
    {
        for (auto it = readings.begin(); it != readings.end(); ++it)
            if (it->first == args) {
                ca_list *list = it->second;
                readings.erase(it);
                return list;
            }
        return nullptr;
    }
};

int32_t run(server_state *state, const server_job &job, void *handle, request_check *kept)
{
    auto *parent = static_cast<run_context *>(handle);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("cardovix"));
    for (const std::string &arg : job.args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    run_context *rc = nullptr;
    int32_t result = 0;
    constexpr uint32_t kShared = RUN_SHARE_CONNECTION | RUN_SHARE_TOOLKIT | RUN_SHARE_SETUP;
    parent->parsed_keywords = kept ? kept->take(job.args) : nullptr;
    const int32_t started = run_init(nullptr, nullptr, RUN_TYPE_SERVER, 1, parent, kShared,
                                     static_cast<int32_t>(argv.size() - 1), argv.data(), &rc);
    // A run that failed before it read its line left the reading to its caller.
    if (parent->parsed_keywords) {
        cmdl_free_value_list(parent->ca, parent->parsed_keywords);
        parent->parsed_keywords = nullptr;
    }
    if (!started) {
        result = SRV_MSG_BAD_REQUEST;
    } else if (!rc->options || !rc->options->report) {
        result = SRV_MSG_NO_REPORT;
    } else if (qroenv_lend_session(parent, rc) != 0) {
        result = SRV_MSG_NO_MEMORY;
    } else {
        srv_hook_output_start(state, rc);
        result = run_report(rc);
        if (result == 0)
            srv_job_output_end(state);
        state->kept_activity = {};
        // The language session goes back to the logon however the run ended.
        qro_bridge_destroy(rc);
    }
    if (rc)
        take_messages(state, rc);
    run_cleanup(rc, parent, kShared);
    return result;
}

int32_t check(server_state *state, request_check *kept, const std::vector<std::string> &args)
{
    if (!kept->rc) {
        char empty[] = "";
        char *line[] = {empty};
        if (!run_init(nullptr, nullptr, RUN_TYPE_SERVER, 1, nullptr, 0, 0, line, &kept->rc)) {
            if (kept->rc)
                take_messages(state, kept->rc);
            run_cleanup(kept->rc, nullptr, 0);
            kept->rc = nullptr;
            return SRV_MSG_NO_MEMORY;
        }
    }
    if (!kept->keywords && !(kept->keywords = srv_run_keywords(kept->rc)))
        return SRV_MSG_NO_MEMORY;
    // Joined as the job's run joins its arguments, behind a program name the join passes over.
    std::vector<const char *> argv{"cardovix"};
    for (const std::string &arg : args)
        argv.push_back(arg.c_str());
    ca_context *ca = kept->rc->ca;
    char *line = caclmo(ca, static_cast<int>(argv.size()), argv.data());
    if (!line)
        return SRV_MSG_NO_MEMORY;
    // Keywords the list lacks are the report's own parameters, which its run judges.
    ca_parse_error *error = caclps(ca, line, kept->keywords, 1);
    ca->free(ca, line);
    const bool failed = error || caxercode(ca) != 0;
    cacledestroy(ca, error);
    caxerclear(ca);
    if (failed) {
        cmdl_clear_parsed_values(ca, kept->keywords);
        return SRV_MSG_BAD_REQUEST;
    }
    // The job's run reads what this parse found; the next request is parsed into a list built
    // anew.
    kept->readings.emplace_back(args, std::exchange(kept->keywords, nullptr));
    if (kept->readings.size() > request_check::kKeptReadings) {
        cmdl_free_value_list(ca, kept->readings.front().second);
        kept->readings.pop_front();
    }
    return 0;
}

}  // namespace

ca_list *srv_run_keywords(run_context *rc)
{
    // A job's run (program type 7) reads the runtime's table with the same value words.
    return cmdl_build_keyword_list(rc, RUN_TYPE_RUNTIME);
}

int32_t srv_chain_pump(run_context *rc)
{
    server_state *state = server_of(rc);
    if (!state)
        return 0;
    int32_t result = 0;
    if (state->kept_activity.pump) {
        rc->cancel_data = state->kept_activity.data;
        result = state->kept_activity.pump(rc);
        rc->cancel_data = state;
    }
    // The server's pump serves the requests and window commands that arrive meanwhile, as the
    // thread's message pump would.
    const int32_t own = srv_pump(state);
    return result ? result : own;
}

void srv_chain_status(run_context *rc, int32_t code, int32_t value)
{
    server_state *state = server_of(rc);
    if (!state)
        return;
    if (state->kept_activity.status) {
        rc->cancel_data = state->kept_activity.data;
        state->kept_activity.status(rc, code, value);
        rc->cancel_data = state;
    }
    srv_job_status(state, code);
}

void srv_chain_end(run_context *rc)
{
    server_state *state = server_of(rc);
    if (!state)
        return;
    if (state->kept_activity.end) {
        rc->cancel_data = state->kept_activity.data;
        state->kept_activity.end(rc);
        rc->cancel_data = state;
    }
    state->kept_activity = {};
    job_output_end(rc);
}

void srv_use_run_control(server_state *state)
{
    state->runner.logon = [state](const std::string &userid, void **handle) { return logon(state, userid, handle); };
    state->runner.rollback = rollback;
    state->runner.logoff = logoff;
    auto kept = std::make_shared<request_check>();
    state->runner.run = [kept](server_state *s, const server_job &job, void *handle) {
        return run(s, job, handle, kept.get());
    };
    state->runner.check = [state, kept](const std::vector<std::string> &args) { return check(state, kept.get(), args); };
}
