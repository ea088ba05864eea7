// The calling tool's environment record as the tools-integration layer gives it to a runtime
// started as its service: the layer hands if4man its manager vector, and this record shows the
// layer's process services in the shape the integration glue reads (an allocator and a host
// service table whose integration service "nnitini" runs the other products' services).
// Entry points: iigc_host_environment_create, iigc_host_environment_free.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "iigc.h"
#include "jorvane.h"

namespace {

// One per invocation: the record, what it points to, and the blocks its allocator gave out
// (the integration context lives as long as the invocation and goes with the record).
struct host_link {
    iigc_environment environment{};
    iigc_allocator allocator{};
    iigc_host host{};
    iigc_service service{};
    snnl_process *process = nullptr;
    const snnl_function_table *integration = nullptr;  // the layer's "nnitini" operations
    void *session[9] = {};                              // the session record: its own handle first
    std::vector<void *> blocks;
};

host_link *link_of(void *user) { return static_cast<host_link *>(user); }

void *allocate(void *user, size_t size)
{
    host_link *l = link_of(user);
    void *block = std::calloc(1, size);
    if (!block) return nullptr;
    try {
        l->blocks.push_back(block);
    } catch (...) {
        std::free(block);
        return nullptr;
    }
    return block;
}

int32_t run(void *handle, const char *service, int32_t count, char **vector, int32_t mode, void *,
            int32_t asynchronous)
{
    host_link *l = link_of(handle);
    if (!l->integration || l->integration->count < 1) return 1;
    auto call = reinterpret_cast<nnip_run_fn>(const_cast<void *>(l->integration->entries[0]));
    return call(static_cast<nnip_record *>(l->integration->owner), service, count, vector, mode, nullptr,
                asynchronous);
}

void *open_session(void *handle, iigc_environment *, iigc_context *, int32_t, int32_t)
{
    host_link *l = link_of(handle);
    l->session[0] = l;
    return l->session;
}

// The layer's integration service needs no start or stop of its own: each run is a call.
int32_t start(void *, void *, int32_t) { return 0; }
int32_t end_session(void *, int32_t, void *) { return 0; }
int32_t stop(void *, int32_t, void *) { return 0; }

const iigc_service *find_service(void *user, const char *name)
{
    host_link *l = link_of(user);
    if (std::strcmp(name, "nnitini") != 0) return nullptr;
    if (!l->integration) l->integration = snnlpmldi(l->process, name);
    return l->integration ? &l->service : nullptr;
}

void report_failure(void *user, unsigned char area[12])
{
    snnl_status status;
    snnlpmgse(link_of(user)->process, &status);
    for (int i = 0; i < 4; ++i) {
        area[i] = uint8_t(status.code >> (8 * i));
        area[4 + i] = uint8_t(status.detail >> (8 * i));
        area[8 + i] = uint8_t(status.spare >> (8 * i));
    }
}

int32_t release_service(void *user, const char *name)
{
    host_link *l = link_of(user);
    l->integration = nullptr;
    return snnlpmdel(l->process, name);
}

int32_t ask_service(void *user, const char *name) { return snnlpmckr(link_of(user)->process, name); }

int32_t register_value(void *user, const char *name, void *value)
{
    return snnlpmscc(link_of(user)->process, name, reinterpret_cast<uintptr_t>(value));
}

}  // namespace

iigc_environment *iigc_host_environment_create(void *manager_vector)
{
    auto *vector = static_cast<snnl_manager_vector *>(manager_vector);
    snnl_process *process = vector ? snnl_process_of(vector) : nullptr;
    if (!process) return nullptr;
    auto *l = new (std::nothrow) host_link;
    if (!l) return nullptr;
    l->process = process;
    l->allocator = {l, &allocate};
    l->host.user = l;
    l->host.find_service = &find_service;
    l->host.report_failure = &report_failure;
    l->host.release_service = &release_service;
    l->host.ask_service = &ask_service;
    l->host.register_value = &register_value;
    l->service = {l, &run, &open_session, &start, &end_session, &stop};
    l->environment.words[0] = manager_vector;
    l->environment.allocator = &l->allocator;
    l->environment.host = &l->host;
    return &l->environment;
}

void iigc_host_environment_free(iigc_environment *environment)
{
    if (!environment) return;
    host_link *l = link_of(environment->allocator->user);
    for (void *block : l->blocks) std::free(block);
    delete l;
}
