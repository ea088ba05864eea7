// The server's tools-integration side: the service table, the program's dispatch, the server
// service that publishes the server state and runs the event loop, and the run-request
// service through which other programs hand in their runs.
//
// The event loop is the program's socket loop with the status window's events: it serves
// arriving calls and the window's events and, whenever the timer event is pending, works the
// queue. A running report pumps the same loop through srv_pump, so requests and window
// commands arrive inside a running job as well. A loop of the window's own (its menu held
// open, the About box) hands out only window messages and timers, so a thread timer serves the
// connections and works the queue while one runs. The window exists in every run; on this
// platform's headless toolkit nothing shows it.
#include <strings.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "jorvane.h"
#include "server_service.h"
#include "status_window.h"
#include "win.h"

namespace {

// The connections tell nothing of the window's input, nor the window of theirs: the socket
// loop waits this long for a call before it looks at the window again, and a loop of the
// window's own (a menu held open) serves the connections this often.
constexpr uint32_t kServeInterval = 20;

void serve_connections(snnl_os_record *os)
{
    while (snnslp_pump(os, 0) == 0) {
    }
}

// What the serving timer serves; one server runs in a process.
struct serving {
    server_state *state;
    snnl_os_record *os;
};
serving g_serving;

intptr_t serve_from_timer(win_window *, uint32_t, uintptr_t, uint32_t)
{
    serve_connections(g_serving.os);
    // A running job's own pump serves its requests, and its end posts the next event.
    server_state *state = g_serving.state;
    if (!state->queue_job_running && !state->sync_job_running)
        srv_run_events(state);
    return 0;
}

// What the program's dispatch hands its server service through the session: the set-up of
// a new server state and the services of its jobs' runs.
struct carried_program {
    srv_server_setup setup;
    const void *program;
};

int32_t srv_server_entry(snnl_manager_vector *vector, void *, int32_t flag, int32_t argc, char **argv)
{
    if (flag)
        return SRV_REFUSED;
    // argv[0] is the service's own name.
    const bool launched = argc == 3 && strcasecmp(argv[2], SRV_START_MODE) == 0;
    snnl_process *process = snnl_process_of(vector);
    snnl_os_record *os = snnlpmgsc(process);
    server_state state;
    srv_state_init(&state);
    // Every log line goes to the run log as it is made, as every background run's messages do.
    state.log_file = "tarvex.log";
    // The jobs a server that was killed or stopped had accepted and not finished run first.
    state.journal_file = "cardovix.journal/cardovix.queue";
    if (int32_t r = srv_journal_recover(&state))
        srv_log_line(&state, "KVX-0082: " + srv_message(r));
    if (auto *carried = static_cast<const carried_program *>(snnl_session_program(vector))) {
        state.program = carried->program;
        if (carried->setup)
            carried->setup(&state);
    }
    // Looking at the connections is a system call, and a running report asks for the pump far
    // more often than a caller could tell: it looks at most once a millisecond.
    state.message_pump = [os, last = std::chrono::steady_clock::time_point()](server_state *pumped) mutable {
        const auto now = std::chrono::steady_clock::now();
        if (now - last < std::chrono::milliseconds(1))
            return;
        last = now;
        serve_connections(os);
        srv_dispatch_window_events(pumped);
    };
    if (srv_start_ui(&state, "Tarvex", 0x02507301, launched) != 0) {
        srv_state_free(&state);
        return SRV_REFUSED;
    }
    snnlpmscc(process, SRV_PUBLICATION, 0);
    if (snnlpmscc(process, SRV_PUBLICATION, reinterpret_cast<uintptr_t>(&state)) != 0) {
        srv_stop_ui(&state);
        srv_state_free(&state);
        return SRV_REFUSED;
    }
    g_serving = {&state, os};
    const uintptr_t timer = win_set_thread_timer(kServeInterval, serve_from_timer);
    while (!state.quit) {
        srv_dispatch_window_events(&state);
        if (state.quit)
            break;
        if (state.timer_pending)
            srv_run_events(&state);
        else
            snnslp_pump(os, int(kServeInterval));
    }
    if (timer)
        win_kill_thread_timer(timer);
    srv_stop_ui(&state);
    snnlpmscc(process, SRV_PUBLICATION, 0);
    srv_state_free(&state);
    return 0;
}

int32_t run_request_entry(snnl_manager_vector *vector, void *, int32_t flag, int32_t argc, char **argv)
{
    if (flag)
        return SRV_REFUSED;
    snnl_process *process = snnl_process_of(vector);
    auto *state = reinterpret_cast<server_state *>(snnlpmgcc(process, SRV_PUBLICATION));
    if (!state)
        return SRV_REFUSED;
    bool waits = snnslp_call_mode(snnlpmgsc(process)) == 0;
    // A rejection goes back to this request's caller, whatever runs at the moment.
    auto outer = state->answer;
    state->answer = [process](int32_t, const std::string &text) {
        snnlpmsnd(process, nullptr, 0, 0, text.data(), static_cast<uint32_t>(text.size()), nullptr, nullptr);
    };
    // The arguments after the service name; argv[0] is the service's own name.
    std::vector<const char *> args(argv + 1, argv + argc);
    int32_t result = srv_run_request(state, static_cast<int32_t>(args.size()), args.data(), waits);
    state->answer = outer;
    return result;
}

const snnl_service_row kServices[] = {
    {"nnitini", reinterpret_cast<snnl_entry>(&nnitini), "", 1, 0},
    {"nnmsini", reinterpret_cast<snnl_entry>(&nnmsini), "", 1, 0},
    {SRV_SERVICE_SERVER, &srv_server_entry, "", 1, 0},
    {SRV_SERVICE_RUN, &run_request_entry, "", 1, 0},
    {nullptr, nullptr, "", 0, 0},
};

}  // namespace

int32_t srv_service_dispatch(int32_t argc, char **argv, srv_server_setup setup, const void *program)
{
    const carried_program carried{setup, program};
    snnl_session_context context;
    snnl_session_record record;
    snnl_interface_record interface;
    ssnnslsini(&record, &context, kServices);
    record.program = &carried;
    if (int32_t r = snnslsgif(&record, &interface, 0))
        return r;
    // One server serves every caller: it answers every initiation.
    snnxpcsfc(&record, nullptr, 0);
    char service[] = SRV_SERVICE_SERVER;
    char mode[] = SRV_START_MODE;
    char marker[] = SRV_LAUNCH_MARKER;
    std::vector<char *> args;
    if (argc == 2 && strcasecmp(argv[1], SRV_LAUNCH_MARKER) == 0) {
        args = {service, marker, mode};
    } else {
        args.assign(argv, argv + argc);
        args[0] = service;
    }
    args.push_back(nullptr);
    return snnlslmai(&record, &interface, static_cast<int32_t>(args.size() - 1), args.data());
}
