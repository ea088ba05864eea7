// The status window's model without a window: the lines of the job list, their status texts,
// the cancel item, reordering by dragging and the window's commands. While a synchronous job
// runs, line 0 is that job and line k is queue entry k-1; otherwise line k is queue entry k.
// Line 0 is never moved or removed while its job runs: cancelling it goes through the
// cancel-request word.
#include <algorithm>

#include "server.h"

// With three queue entries the count is 4 while a synchronous job runs and 3 otherwise.
int32_t srv_line_count(const server_state *state)
{
    return static_cast<int32_t>(state->queue.size()) + (state->sync_job_running ? 1 : 0);
}

server_job *srv_line_job(server_state *state, int32_t line)
{
    if (state->sync_job_running) {
        if (line == 0)
            return &state->sync_job;
        line -= 1;
    }
    if (line < 0 || line >= static_cast<int32_t>(state->queue.size()))
        return nullptr;
    return state->queue[line];
}

std::string srv_status_text(const server_job &job)
{
    switch (job.state) {
    case SRV_JOB_WAITING: return srv_message(15003);
    case SRV_JOB_SHOWN: return srv_message(15004);
    case SRV_JOB_PARAM_FORM: return srv_message(15005);
    default: break;
    }
    // Progress counts only for a job in none of the three states above; a value outside -5 to 0 is
    // put into the text as a number.
    switch (job.progress) {
    case -5: return srv_message(14005);
    case -4: return srv_message(14003);
    case -3: return srv_message(14002);
    case -2: return srv_message(14001);
    case -1:
    case 0: return srv_message(14000);
    default: return srv_message(14004, std::to_string(job.progress).c_str());
    }
}

void srv_refresh_jobs(server_state *state)
{
    srv_window_model &w = state->window;
    // Kept before the assignments below, because the window's callback compares it with the new
    // value and replaces the menu item only when they differ.
    const int32_t old_cancel_item = w.cancel_item;
    if (w.selected == 0) {
        server_job *job = srv_current_job(state);
        bool ended = !job || job->state == SRV_JOB_SHOWN || job->state == SRV_JOB_PARAM_FORM;
        w.cancel_item = ended ? 1 : 0;
    } else {
        w.cancel_item = w.selected > 0 ? 2 : 3;
    }
    w.refreshes += 1;
    if (w.jobs_changed)
        w.jobs_changed(state, old_cancel_item);
}

void srv_refresh_log(server_state *state, int32_t toggle)
{
    srv_window_model &w = state->window;
    // Flipped before the callback runs, which reads the flag as the new state; a toggle of 0
    // reports changed log lines only.
    if (toggle)
        w.log_shown = !w.log_shown;
    if (w.log_changed)
        w.log_changed(state, toggle);
}

void srv_set_drag(server_state *state, int32_t index)
{
    state->window.drag = index;
}

void srv_select_line(server_state *state, int32_t line)
{
    srv_window_model &w = state->window;
    w.selected = line >= 0 && line < srv_line_count(state) ? line : -1;
    srv_refresh_jobs(state);
    if (w.selected > 0)
        srv_set_drag(state, w.selected);
}

void srv_drag_drop(server_state *state, int32_t boundary)
{
    srv_window_model &w = state->window;
    if (w.drag < 0)
        return;
    int32_t lines = srv_line_count(state);
    int32_t b = std::clamp(boundary, 1, std::max(lines, 1));
    int32_t s = w.selected;
    int32_t shift = state->sync_job_running ? 1 : 0;
    int32_t source = s - shift, target = -1, selected = s;
    if (b < s) {
        target = b - shift;
        selected = b;
    } else if (b > s + 1) {
        target = b - 1 - shift;
        selected = b - 1;
    }
    auto &queue = state->queue;
    int32_t size = static_cast<int32_t>(queue.size());
    // The first queued job never moves while it runs.
    int32_t first_movable = state->queue_job_running ? 1 : 0;
    if (target >= 0 && source >= first_movable && source < size && target >= first_movable && target < size) {
        server_job *job = queue[source];
        queue.erase(queue.begin() + source);
        queue.insert(queue.begin() + target, job);
        w.selected = selected;
    }
    srv_refresh_jobs(state);
    srv_set_drag(state, -1);
}

void srv_command(server_state *state, int32_t command)
{
    srv_window_model &w = state->window;
    switch (command) {
    case SRV_CMD_CANCEL:
        if (w.selected == 0 && (state->sync_job_running || state->queue_job_running)) {
            state->cancel_request = 2;
        } else if (w.selected >= 0) {
            srv_remove_job(state, w.selected);
            srv_refresh_jobs(state);
        }
        break;
    case SRV_CMD_LOG:
        srv_refresh_log(state, 1);
        break;
    case SRV_CMD_EXIT:
        if (!state->sync_job_running && !state->queue_job_running) {
            state->quit = true;
            break;
        }
        // Without a confirmation callback, exit is refused while a job runs.
        if (!state->confirm_exit || !state->confirm_exit(state))
            break;
        state->cancel_request = 2;
        srv_remove_job(state, -1);
        state->exit_when_empty = true;
        // A current job in this state does not hold up the exit: quit is set at once.
        if (server_job *job = srv_current_job(state); job && job->state == SRV_JOB_SHOWN)
            state->quit = true;
        break;
    default: break;
    }
}
