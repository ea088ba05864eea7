// A calling program for the tests: `jorvane_caller SERVICE ARGUMENT EXPECTED` calls the service,
// which the peer program serves, and exits 0 when the result is EXPECTED.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jorvane.h"

namespace {

int32_t run_call(snnl_manager_vector *vector, void *, int32_t, int32_t argc, char **argv) {
    if (argc != 4) return 2;
    char *args[] = {argv[2]};
    int32_t result = snnlpmcal(snnl_process_of(vector), argv[1], 0, 1, args, nullptr, 0, nullptr);
    if (result != std::atoi(argv[3])) {
        std::fprintf(stderr, "jorvane_caller: %s(%s) gave %d\n", argv[1], argv[2], result);
        return 1;
    }
    return 0;
}

const snnl_service_row table[] = {
    {"run_call", &run_call, "", 1, 0},
    {"echo", nullptr, "jorvane_peer", 2, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

}  // namespace

int main(int argc, char **argv) {
    snnl_session_context context;
    snnl_session_record record;
    snnl_interface_record interface;
    ssnnslsini(&record, &context, table);
    if (int32_t r = snnslsgif(&record, &interface, 0)) return r;
    snnxpcsfc(&record, nullptr, 1);
    char name[] = "run_call";
    argv[0] = name;
    return snnlslmai(&record, &interface, argc, argv);
}
