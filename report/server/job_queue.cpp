// The job queue and the job runner: the timer event takes the first waiting job, runs it and
// posts the next event while jobs remain; hooks and the pump keep the current job's state and
// progress code up to date and carry the cancel request into the running report.
//
// Job states: 1 waiting (queued), 0 running (taken; again with each new progress code),
// 3 while the parameter form is up, 2 when the output is shown or finished. A job leaves the
// queue once srv_run_job returns, whatever its outcome; one that failed keeps its message for
// the journal's end record.
#include <cstdio>

#include "server.h"

server_job *srv_current_job(server_state *state)
{
    if (state->sync_job_running)
        return &state->sync_job;
    return state->queue.empty() ? nullptr : state->queue.front();
}

void srv_post_timer(server_state *state)
{
    state->timer_pending = true;
    state->timer_posts += 1;
}

void srv_run_events(server_state *state)
{
    while (state->timer_pending && !state->quit) {
        state->timer_pending = false;
        srv_ws_callback(state, SRV_EVENT_TIMER);
    }
}

void srv_ws_callback(server_state *state, int32_t event)
{
    if (event == SRV_EVENT_TIMER && !state->queue_job_running && !state->sync_job_running &&
        srv_run_queue_head(state))
        state->quit = true;
}

int32_t srv_run_queue_head(server_state *state)
{
    if (state->queue.empty())
        return state->exit_when_empty;
    state->queue_job_running = true;
    server_job *job = state->queue.front();
    job->state = SRV_JOB_RUNNING;
    job->progress = 0;
    srv_refresh_jobs(state);
    srv_run_job(state, job);
    // No synchronous job runs beside a queued one, so line 0 is the job just run.
    srv_remove_job(state, 0);
    // Refreshed before the flag drops: the window gathers this change with the next job's.
    srv_refresh_jobs(state);
    state->queue_job_running = false;
    if (state->queue.empty())
        return state->exit_when_empty;
    srv_post_timer(state);
    return 0;
}

int32_t srv_run_job(server_state *state, server_job *job)
{
    srv_log_line(state, srv_message(SRV_MSG_JOB_START, job->name.c_str(), state->clock().c_str()));
    const size_t first_line = state->log.size();
    void *logon = nullptr;
    int32_t result = srv_logon_for_job(state, job->userid, &logon);
    if (result == 0 && state->cancel_request != 2 && state->runner.run)
        result = state->runner.run(state, *job, logon);
    job->result = result;
    job->result_text.clear();
    if (result) {
        // A result the run has reported itself, with its arguments, is not repeated; its line
        // is the failure the job ends with. A run that said why it failed in another message
        // (a validation trigger that raised ends the run with 546, having said the language's
        // report of it) ends with the last message it said. Only a failure nobody said is
        // logged here.
        char prefix[16];
        snprintf(prefix, sizeof prefix, "KVX-%04d: ", static_cast<int>(result));
        const std::string *said = nullptr;
        for (size_t i = first_line; i < state->log.size(); ++i) {
            if (state->log[i].rfind(prefix, 0) == 0) {
                said = &state->log[i];
                break;
            }
            if (state->log[i].rfind("KVX-", 0) == 0)
                said = &state->log[i];
        }
        if (said)
            job->result_text = *said;
        else {
            job->result_text = prefix + srv_message(result);
            srv_log_line(state, job->result_text);
        }
    }
    state->cancel_request = 0;
    // A job that failed did not finish: it keeps the state it failed in until it leaves the
    // list.
    if (!result && job->state != SRV_JOB_SHOWN) {
        job->state = SRV_JOB_SHOWN;
        job->progress = 0;
    }
    srv_log_line(state, srv_message(SRV_MSG_JOB_END, job->name.c_str(), state->clock().c_str()));
    return result;
}

void srv_remove_job(server_state *state, int32_t line)
{
    auto &queue = state->queue;
    if (line >= 0) {
        int32_t index = state->sync_job_running ? line - 1 : line;
        if (index >= 0 && index < static_cast<int32_t>(queue.size())) {
            srv_journal_done(state, *queue[index]);
            delete queue[index];
            queue.erase(queue.begin() + index);
            if (state->window.selected == line)
                state->window.selected = -1;
            else if (state->window.selected > line)
                state->window.selected -= 1;
        }
    } else if (line == -1) {
        size_t keep = state->sync_job_running ? 0 : 1;
        while (queue.size() > keep) {
            srv_journal_done(state, *queue.back());
            delete queue.back();
            queue.pop_back();
        }
        state->window.selected = -1;
    }
    srv_set_drag(state, -1);
}

int32_t srv_pump(server_state *state)
{
    if (state->message_pump)
        state->message_pump(state);
    return state->cancel_request == 2 ? SRV_MSG_CANCELLED : 0;
}

void srv_job_status(server_state *state, int32_t code)
{
    server_job *job = srv_current_job(state);
    if (!code || !job || code == job->progress)
        return;
    job->state = SRV_JOB_RUNNING;
    job->progress = code;
    srv_refresh_jobs(state);
}

void srv_hook_param_form(server_state *state)
{
    if (server_job *job = srv_current_job(state)) {
        job->state = SRV_JOB_PARAM_FORM;
        srv_refresh_jobs(state);
    }
}

void srv_hook_preview(server_state *state)
{
    if (server_job *job = srv_current_job(state)) {
        job->state = SRV_JOB_SHOWN;
        srv_refresh_jobs(state);
    }
}

void srv_job_output_end(server_state *state)
{
    if (server_job *job = srv_current_job(state)) {
        job->state = SRV_JOB_SHOWN;
        job->progress = 0;
        srv_refresh_jobs(state);
    }
    state->cancel_request = 0;
}
