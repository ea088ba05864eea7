// The job runner over run control. A logon is a run context of its own (program type 7)
// holding the database connection; each job runs in a new run context of type 7 that shares
// that connection and its record-store toolkit (whose application the logon keeps started),
// its options parsed from the job's arguments.
// The running report's cancel check is the server's pump, so the status window's cancel
// reaches it between rows.
//
// Before a kept logon serves the next job, its transaction is rolled back and the session's
// own state (temporary tables, session settings, cursors, session locks) is dropped: one
// requester's session never reaches another's job.
#include "db.h"
#include "report_run.h"
#include "runctl.h"
#include "server_runner.h"

namespace {

// The running job's cancel check: the pump of the server whose job it is.
int32_t job_pump(run_context *rc)
{
    return rc->cancel_data ? srv_pump(static_cast<server_state *>(rc->cancel_data)) : 0;
}

// Before the job's output starts: the running report's cancel check becomes the server's
// pump, so a cancel from the status window reaches it.
void srv_hook_output_start(server_state *state, run_context *rc)
{
    rc->cancel_check = job_pump;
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
    prt_release_graphics(static_cast<run_context *>(handle));
    run_cleanup(static_cast<run_context *>(handle), nullptr, 0);
}

int32_t run(server_state *state, const server_job &job, void *handle)
{
    auto *parent = static_cast<run_context *>(handle);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("cardovix"));
    for (const std::string &arg : job.args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    run_context *rc = nullptr;
    int32_t result = 0;
    if (!run_init(nullptr, nullptr, RUN_TYPE_SERVER, 1, parent, RUN_SHARE_CONNECTION | RUN_SHARE_TOOLKIT,
                  static_cast<int32_t>(argv.size() - 1), argv.data(), &rc)) {
        result = SRV_MSG_BAD_REQUEST;
    } else if (!rc->options || !rc->options->report) {
        result = SRV_MSG_NO_REPORT;
    } else {
        srv_hook_output_start(state, rc);
        result = run_report(rc);
        if (result == 0)
            srv_job_output_end(state);
    }
    if (rc)
        take_messages(state, rc);
    run_cleanup(rc, parent, RUN_SHARE_CONNECTION | RUN_SHARE_TOOLKIT);
    return result;
}

}  // namespace

void srv_use_run_control(server_state *state)
{
    state->runner.logon = [state](const std::string &userid, void **handle) { return logon(state, userid, handle); };
    state->runner.rollback = rollback;
    state->runner.logoff = logoff;
    state->runner.run = run;
}
