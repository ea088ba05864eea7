// The runner with a stand-in for the report's own run behind the output seam, so that the
// tests can run brisolt as a process end to end. The stand-in writes a small PDF-like file
// to the destination, and on request:
//   PROBE_SQL   runs one statement on the run's connection first (as a report trigger would);
//   PROBE_FAIL  then answers message 3000, a failed run;
//   PROBE_WAIT  a folder: creates "running" there and waits for "release" before it ends;
//   PROBE_PARAM a parameter's name: its value is written to the destination between the
//               markers "<<" and ">>".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "db.h"
#include "definition.h"
#include "run_context.h"
#include "runctl.h"

namespace {

bool exists(const std::string &path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

int32_t probe_output(run_context *rc, const run_output_request *request)
{
    if (const char *sql = std::getenv("PROBE_SQL")) {
        auto *lda = static_cast<upi_logon_area *>(rc->database);
        int cursor = 0;
        if (!lda || upiopn(lda, &cursor, 0) != 0 || upipse(lda, cursor, sql, -1) != 0)
            return 3000;
        upicls(lda, cursor);
    }
    if (const char *wait = std::getenv("PROBE_WAIT")) {
        std::fclose(std::fopen((std::string(wait) + "/running").c_str(), "w"));
        // Bounded, so that a test that never releases cannot hang the suite.
        for (int i = 0; i < 6000 && !exists(std::string(wait) + "/release"); ++i)
            usleep(10000);
    }
    if (std::getenv("PROBE_FAIL"))
        return 3000;
    FILE *out = std::fopen(request->desname ? request->desname : "", "wb");
    if (!out)
        return 3000;
    std::fprintf(out, "%%PDF-1.4\n%% probe output, copies %d\n%%%%EOF\n", request->copies);
    if (const char *name = std::getenv("PROBE_PARAM")) {
        const char *value = run_param_get(rc, request->module, name);
        std::fprintf(out, "<<%s>>", value ? value : "(none)");
    }
    std::fclose(out);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 0);
    static const run_program_services program{probe_output, nullptr, nullptr, nullptr};
    return brisolt_main(argc, argv, &program);
}
