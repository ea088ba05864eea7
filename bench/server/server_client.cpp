// The benchmark's requesting program: `bench_server_client COUNT SECONDS-FILE ARGUMENT...`
// hands COUNT runs to the background server, one call each without waiting for the run; "%d"
// in an argument becomes the run's number, and the last run asks the server to quit once its
// queue is empty. The seconds from the first call to the last run's completion (the server's
// own time for the runs, without its start or this program's) go to SECONDS-FILE.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jorvane.h"

namespace {

bool completed = false;
int32_t completion_code = -1;
int32_t note_completion(void *, const snnl_identity *, int32_t code, void *)
{
    completed = true;
    completion_code = code;
    return 0;
}

int32_t print_message(void *, const snnl_identity *, int32_t, const void *data, uint32_t length, void *)
{
    fprintf(stderr, "%.*s\n", static_cast<int>(length), static_cast<const char *>(data));
    return 0;
}

int32_t request(snnl_manager_vector *vector, void *, int32_t, int32_t argc, char **argv)
{
    if (argc < 4)
        return 2;
    snnl_process *process = snnl_process_of(vector);
    snnl_os_record *os = snnlpmgsc(process);
    const int runs = atoi(argv[1]);
    const auto start = std::chrono::steady_clock::now();
    for (int run = 1; run <= runs; ++run) {
        std::vector<std::string> texts;
        for (int i = 3; i < argc; ++i) {
            std::string arg = argv[i];
            if (size_t at = arg.find("%d"); at != std::string::npos)
                arg.replace(at, 2, std::to_string(run));
            texts.push_back(arg);
        }
        if (run == runs)
            texts.push_back("exitwhenempty=Yes");
        std::vector<char *> args;
        for (auto &text : texts)
            args.push_back(text.data());
        completed = false;
        if (!snnlpmacl(process, "zqn_ym20_run", 0, static_cast<int32_t>(args.size()), args.data(), &print_message,
                       &note_completion, 1, nullptr))
            return snnl_result(process);
        while (!completed)
            snnslp_pump(os, -1);
        if (completion_code != 0)
            return completion_code;
    }
    FILE *clock = fopen(argv[2], "w");
    if (!clock)
        return 2;
    fprintf(clock, "%.6f\n", std::chrono::duration<double>(start.time_since_epoch()).count());
    return fclose(clock) == 0 ? 0 : 2;
}

const snnl_service_row kTable[] = {
    {"request", &request, "", 1, 0},
    {"zqn_ym20_run", nullptr, "cardovix", 2, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

}  // namespace

int main(int argc, char **argv)
{
    snnl_session_context context;
    snnl_session_record record;
    snnl_interface_record interface;
    ssnnslsini(&record, &context, kTable);
    if (int32_t r = snnslsgif(&record, &interface, 0))
        return r;
    snnxpcsfc(&record, nullptr, 1);
    char name[] = "request";
    argv[0] = name;
    return snnlslmai(&record, &interface, argc, argv);
}
