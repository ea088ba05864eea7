// A serving program for the tests: serves "double" (twice its number, after a callback to the
// caller), "echo" (its number), and "serve_many" (serves calls until as many as its argument
// have been served). QUENDAL_PEER_SINGLE=0 makes it serve every initiation.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jorvane.h"
#include "message_sides.h"
#include "provider_sides.h"

namespace {

int served = 0;

int32_t double_service(snnl_manager_vector *vector, void *, int32_t, int32_t argc, char **argv) {
    ++served;
    if (argc < 2) return 1;
    std::string note = std::string("got:") + argv[1];
    snnlpmsnd(snnl_process_of(vector), nullptr, 0, 0, note.data(), static_cast<uint32_t>(note.size()), nullptr, nullptr);
    return 2 * std::atoi(argv[1]);
}

int32_t echo_service(snnl_manager_vector *, void *, int32_t, int32_t argc, char **argv) {
    ++served;
    return argc < 2 ? 1 : std::atoi(argv[1]);
}

int32_t serve_many(snnl_manager_vector *vector, void *, int32_t, int32_t argc, char **argv) {
    int wanted = argc < 2 ? 1 : std::atoi(argv[1]);
    snnl_os_record *os = snnlpmgsc(snnl_process_of(vector));
    while (served < wanted) snnslp_pump(os, -1);
    return 0;
}

// Reads the caller's rows and succeeds only when they are the provider's table.
int32_t check_rows(snnl_manager_vector *vector, void *block, int32_t mode, int32_t argc, char **argv) {
    int32_t r = read_remote(vector, block, mode, argc, argv);
    return r == static_cast<int32_t>(checksum(TableProvider::text())) ? 0 : (r ? r : -9);
}

const snnl_service_row table[] = {
    {"double", &double_service, "", 1, 0},
    {"echo", &echo_service, "", 1, 0},
    {"serve_many", &serve_many, "", 1, 0},
    {"nnmsini", reinterpret_cast<snnl_entry>(&nnmsini), "", 1, 0},
    {"ask_peer", &ask_and_report, "", 1, 0},
    {"nnitini", reinterpret_cast<snnl_entry>(&nnitini), "", 1, 0},
    {"read_peer", &check_rows, "", 1, 0},
    {"", nullptr, "", 0x8000, 0},
};

}  // namespace

int main(int argc, char **argv) {
    // A program of the suite that ends before it could answer anybody.
    if (const char *end = std::getenv("QUENDAL_PEER_END"); end && std::strcmp(end, "1") == 0) return 3;
    snnl_session_context context;
    snnl_session_record record;
    snnl_interface_record interface;
    ssnnslsini(&record, &context, table);
    if (int32_t r = snnslsgif(&record, &interface, 0)) return r;
    const char *single = std::getenv("QUENDAL_PEER_SINGLE");
    snnxpcsfc(&record, nullptr, single && std::strcmp(single, "0") == 0 ? 0 : 1);
    std::string first = argc > 1 && std::strcmp(argv[1], SNNL_START_MARKER) != 0 ? argv[1] : "echo";
    // The service to run replaces the program's own name.
    std::vector<char *> args(argv, argv + argc);
    args[0] = first.data();
    if (argc > 1 && args[1] == argv[1] && std::strcmp(argv[1], SNNL_START_MARKER) != 0) args.erase(args.begin() + 1);
    args.push_back(nullptr);
    return snnlslmai(&record, &interface, static_cast<int32_t>(args.size() - 1), args.data());
}
