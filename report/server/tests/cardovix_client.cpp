// A requesting program for the tests: `cardovix_client wait|nowait ARGUMENT...` calls the
// run-request service of the running server with the arguments, waiting for the run or not,
// prints every message the server hands back and exits with the service's result.
// `cardovix_client many N wait|nowait ARGUMENT...` makes N such requests in turn, "#" in an
// argument replaced by the request's number, printing "result NUMBER RC" after each, and
// exits 0. `cardovix_client --help` prints these forms and starts nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jorvane.h"

namespace {

int32_t print_message(void *, const snnl_identity *, int32_t, const void *data, uint32_t length, void *)
{
    printf("%.*s\n", static_cast<int>(length), static_cast<const char *>(data));
    fflush(stdout);
    return 0;
}

bool completed = false;
int32_t completion_code = -1;
int32_t note_completion(void *, const snnl_identity *, int32_t code, void *)
{
    completed = true;
    completion_code = code;
    return 0;
}

int32_t one_request(snnl_process *process, int32_t argc, char **argv);

int32_t request(snnl_manager_vector *vector, void *, int32_t, int32_t argc, char **argv)
{
    if (argc < 2)
        return 2;
    snnl_process *process = snnl_process_of(vector);
    if (strcmp(argv[1], "many") == 0 && argc >= 4) {
        const int n = atoi(argv[2]);
        for (int i = 0; i < n; ++i) {
            std::vector<std::string> words;
            for (int32_t k = 3; k < argc; ++k) {
                std::string w = argv[k];
                for (size_t at; (at = w.find('#')) != std::string::npos;)
                    w.replace(at, 1, std::to_string(i));
                words.push_back(w);
            }
            std::vector<char *> args{argv[0]};
            for (std::string &w : words)
                args.push_back(w.data());
            completed = false;
            const int32_t rc = one_request(process, int32_t(args.size()), args.data());
            printf("result %d %d\n", i, rc);
            fflush(stdout);
        }
        return 0;
    }
    return one_request(process, argc, argv);
}

int32_t one_request(snnl_process *process, int32_t argc, char **argv)
{
    if (strcmp(argv[1], "wait") == 0)
        return snnlpmcal(process, "zqn_ym20_run", 0, argc - 2, argv + 2, &print_message, 0, nullptr);
    if (!snnlpmacl(process, "zqn_ym20_run", 0, argc - 2, argv + 2, &print_message, &note_completion, 1, nullptr))
        return snnl_result(process);
    snnl_os_record *os = snnlpmgsc(process);
    while (!completed)
        snnslp_pump(os, -1);
    return completion_code;
}

// The program serving the run requests: the probe server unless CARDOVIX_SERVER names another.
snnl_service_row kTable[] = {
    {"request", &request, "", 1, 0},
    {"zqn_ym20_run", nullptr, "cardovix_probe", 2, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

}  // namespace

int main(int argc, char **argv)
{
    snnl_session_context context;
    snnl_session_record record;
    snnl_interface_record interface;
    // Asking how to call it starts no server, which would outlive the call holding its output.
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        puts("usage: cardovix_client wait|nowait ARGUMENT...\n"
             "       cardovix_client many N wait|nowait ARGUMENT...");
        return 0;
    }
    if (const char *server = getenv("CARDOVIX_SERVER"); server && *server)
        kTable[1].alias = server;
    ssnnslsini(&record, &context, kTable);
    if (int32_t r = snnslsgif(&record, &interface, 0))
        return r;
    snnxpcsfc(&record, nullptr, 1);
    char name[] = "request";
    argv[0] = name;
    return snnlslmai(&record, &interface, argc, argv);
}
