// The server program with a stand-in runner, for the tests: a job writes "NAME.out" in the
// current folder holding its arguments (its user id left out) and the number of its logon.
// A job whose arguments hold HOLD=FILE pumps until that file exists, as a long query would;
// SLEEP=MS makes it pump for that many milliseconds first. The file is written under a
// private name and renamed, as a report's output is.
// The file's last line tells whether the server's status window exists during the job.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "server_service.h"

namespace {

int logons = 0;
int slots[64];

void setup(server_state *state)
{
    state->runner.logon = [](const std::string &, void **handle) -> int32_t {
        slots[logons % 64] = logons + 1;
        *handle = &slots[logons++ % 64];
        return 0;
    };
    state->runner.rollback = [](void *) -> int32_t { return 0; };
    state->runner.logoff = [](void *) {};
    state->runner.run = [](server_state *s, const server_job &job, void *logon) -> int32_t {
        std::string hold;
        int sleep_ms = 0;
        for (const auto &arg : job.args) {
            if (arg.rfind("HOLD=", 0) == 0)
                hold = arg.substr(5);
            if (arg.rfind("SLEEP=", 0) == 0)
                sleep_ms = atoi(arg.c_str() + 6);
        }
        for (int i = 0; i < sleep_ms; ++i) {
            if (int32_t r = srv_pump(s))
                return r;
            usleep(1000);
        }
        while (!hold.empty() && access(hold.c_str(), F_OK) != 0) {
            if (int32_t r = srv_pump(s))
                return r;
            usleep(1000);
        }
        if (int32_t r = srv_pump(s))
            return r;
        const std::string partial = "." + job.name + ".partial";
        FILE *out = fopen(partial.c_str(), "w");
        if (!out)
            return 1803;
        for (const auto &arg : job.args)
            if (arg.compare(0, 7, "userid=") != 0 && arg.compare(0, 7, "USERID=") != 0)
                fprintf(out, "%s\n", arg.c_str());
        fprintf(out, "logon %d\n", *static_cast<int *>(logon));
        fprintf(out, "status window %s\n", s->window.shown ? "made" : "none");
        fclose(out);
        if (rename(partial.c_str(), (job.name + ".out").c_str()) != 0)
            return 1803;
        srv_job_output_end(s);
        return 0;
    };
}

}  // namespace

int main(int argc, char **argv)
{
    return srv_service_dispatch(argc, argv, &setup, nullptr);
}
