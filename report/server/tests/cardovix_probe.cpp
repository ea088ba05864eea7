// The server program with a stand-in runner, for the tests: a job writes "NAME.out" in the
// current folder holding its arguments (its user id left out) and the number of its logon.
// A job whose arguments hold HOLD=FILE pumps until that file exists, as a long query would.
// The file's last line tells whether the server's status window exists during the job.
#include <unistd.h>

#include <cstdio>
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
        for (const auto &arg : job.args)
            if (arg.rfind("HOLD=", 0) == 0)
                hold = arg.substr(5);
        while (!hold.empty() && access(hold.c_str(), F_OK) != 0) {
            if (int32_t r = srv_pump(s))
                return r;
            usleep(1000);
        }
        if (int32_t r = srv_pump(s))
            return r;
        FILE *out = fopen((job.name + ".out").c_str(), "w");
        if (!out)
            return 1803;
        for (const auto &arg : job.args)
            if (arg.compare(0, 7, "userid=") != 0 && arg.compare(0, 7, "USERID=") != 0)
                fprintf(out, "%s\n", arg.c_str());
        fprintf(out, "logon %d\n", *static_cast<int *>(logon));
        fprintf(out, "status window %s\n", s->window.shown ? "made" : "none");
        fclose(out);
        srv_job_output_end(s);
        return 0;
    };
}

}  // namespace

int main(int argc, char **argv)
{
    return srv_service_dispatch(argc, argv, &setup, nullptr);
}
