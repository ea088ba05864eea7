// The serving program of bench_calls: "take" returns the length of its text argument; "stop"
// ends the program after its reply. It serves every initiation (single-conversation flag 0).
#include <cstring>
#include <vector>

#include "jorvane.h"

namespace {

bool stopping = false;

int32_t take(snnl_manager_vector *, void *, int32_t, int32_t argc, char **argv) {
    return argc < 2 ? -1 : static_cast<int32_t>(std::strlen(argv[1]));
}

int32_t stop(snnl_manager_vector *, void *, int32_t, int32_t, char **) {
    stopping = true;
    return 0;
}

int32_t serve(snnl_manager_vector *vector, void *, int32_t, int32_t, char **) {
    snnl_os_record *os = snnlpmgsc(snnl_process_of(vector));
    while (!stopping) snnslp_pump(os, -1);
    return 0;
}

const snnl_service_row table[] = {
    {"take", &take, "", 1, 0},
    {"stop", &stop, "", 1, 0},
    {"serve", &serve, "", 1, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

}  // namespace

int main(int argc, char **argv) {
    snnl_session_context context;
    snnl_session_record record;
    snnl_interface_record interface;
    ssnnslsini(&record, &context, table);
    snnslsgif(&record, &interface, 0);
    snnxpcsfc(&record, nullptr, 0);
    char name[] = "serve";
    std::vector<char *> args(argv, argv + argc);
    args[0] = name;
    args.push_back(nullptr);
    return snnlslmai(&record, &interface, argc, args.data());
}
