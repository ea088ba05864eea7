// Feeds a run request's arguments (NUL-separated) to the request reader and, when they name
// no command file, through the run-request service of a server with a stand-in runner.
#include <cstdint>
#include <string>
#include <vector>

#include "server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    }
    if (parts.size() > 64)
        return 0;
    std::vector<const char *> argv;
    for (const auto &p : parts)
        argv.push_back(p.c_str());
    srv_request request;
    if (srv_read_request(static_cast<int32_t>(argv.size()), argv.data(), &request) != 0 || !request.cmdfile.empty())
        return 0;
    server_state state;
    srv_state_init(&state);
    state.clock = [] { return std::string("now\n"); };
    state.runner.logon = [](const std::string &, void **handle) {
        static int logon;
        *handle = &logon;
        return 0;
    };
    state.runner.rollback = [](void *) { return 0; };
    state.runner.logoff = [](void *) {};
    state.runner.run = [](server_state *s, const server_job &, void *) { return srv_pump(s); };
    srv_run_request(&state, static_cast<int32_t>(argv.size()), argv.data(), size % 2 == 0);
    srv_run_events(&state);
    srv_state_free(&state);
    return 0;
}
