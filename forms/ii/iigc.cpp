// Tools-integration glue and product runs. Entry points: iigc_create_integration_context,
// iigc_start_integration, iigc_stop_integration, iigc_end_integration, iigc_run_product, the
// accessors by kind, iigc_integration_ready, iigc_interface_level.
//
// States of a context: made (session open) -> registered (the toolkit application and the
// database handle named to the host, by the first run) -> started (the start descriptor handed
// to the service) -> ended. A later run registers and starts nothing again.
#include "iigc.h"

#include <cstring>
#include <vector>

#include "ca_check.h"

namespace {

constexpr const char *kSource = "ii/iigc";

const char *service_name(const iigc_run_request &r)
{
    const bool batch = (r.flags & IIGC_BATCH) && r.batch;
    switch (r.product) {
    case IIGC_MERROW: return (r.flags & IIGC_DEBUG) ? "zqn_yl40_rund" : "zqn_yl40_run";
    case IIGC_OSTREL: return batch ? "zqn_zb20_batch" : "zqn_zb20_run";
    case IIGC_TARVEX: return "zqn_ym20_run";
    case IIGC_SABRIN:
    case IIGC_SABRIN20: return "zqn_zk21_run";
    default: return nullptr;
    }
}

}  // namespace

void *iigc_context_object(iigc_context *c, int32_t kind)
{
    IFZ_CHECK(kind == 2 || kind == 9, kSource);
    return kind == 2 ? c->object_a : c->object_b;
}

void iigc_set_context_object(iigc_context *c, int32_t kind, void *object)
{
    IFZ_CHECK(kind == 2 || kind == 9, kSource);
    (kind == 2 ? c->object_a : c->object_b) = object;
}

const iigc_service *iigc_context_entries(iigc_context *c, int32_t kind)
{
    IFZ_CHECK(kind == 3, kSource);
    return c->entries;
}

void *iigc_context_part(iigc_context *c, int32_t kind)
{
    switch (kind) {
    case IIGC_DESCRIPTOR: return c->descriptor;
    case IIGC_SESSION: return c->session;
    case IIGC_ENGINE: return c->engine;
    case IIGC_ENVIRONMENT: return c->environment;
    default: IFZ_CHECK(!"kind of a context part", kSource); return nullptr;
    }
}

int32_t iigc_set_context_part(void *context, int32_t kind, void *value)
{
    auto *c = static_cast<iigc_context *>(context);
    IFZ_CHECK(kind == 8, kSource);
    if (!c || c->type_code != 7) return 1;
    c->engine = static_cast<pifgc>(value);
    return 0;
}

int32_t iigc_context_value(iigc_context *c, int32_t kind)
{
    switch (kind) {
    case IIGC_TYPE_CODE: return int8_t(c->type_code);
    case IIGC_STARTED: return c->started;
    case IIGC_VALUE: return c->value;
    case IIGC_REGISTERED: return c->registered;
    default: IFZ_CHECK(!"kind of a context value", kSource); return 0;
    }
}

void iigc_set_context_value(iigc_context *c, int32_t kind, int32_t value)
{
    IFZ_CHECK(kind == 10, kSource);
    c->value = value;
}

int32_t iigc_create_integration_context(iigc_environment *environment, void *storage, iigc_context **out)
{
    *out = nullptr;
    if (!environment || !environment->host) return 4000;
    void *memory = storage;
    if (!memory) {
        if (!environment->allocator || !environment->allocator->allocate) return 4000;
        memory = environment->allocator->allocate(environment->allocator->user, sizeof(iigc_context));
        if (!memory) return 4000;
    }
    auto *c = static_cast<iigc_context *>(memory);
    *c = iigc_context{};
    c->type_code = 7;
    c->environment = environment;
    iigc_host *host = environment->host;
    c->entries = host->find_service ? host->find_service(host->user, "nnitini") : nullptr;
    if (!c->entries) {
        unsigned char area[12] = {};
        if (host->report_failure) host->report_failure(host->user, area);
        return 4000;
    }
    c->session = c->entries->open_session ? c->entries->open_session(c->entries->handle, environment, c, 56, 0) : nullptr;
    if (!c->session) return 4000;
    c->started = 0;
    c->registered = 0;
    *out = c;
    return 0;
}

int32_t iigc_start_integration(iigc_context *c, void *const start_values[8])
{
    if (!c || c->started) return 1;
    c->descriptor[0] = c;
    c->descriptor[1] = reinterpret_cast<void *>(uintptr_t(8));
    for (int32_t i = 0; i < 8; ++i) c->descriptor[2 + i] = start_values ? start_values[i] : nullptr;
    if (c->entries->start(c->entries->handle, c->descriptor, 0) != 0) return 4001;
    c->started = 1;
    return 0;
}

int32_t iigc_stop_integration(iigc_context *c)
{
    if (!c || !c->started) return 1;
    if (c->entries->stop(c->entries->handle, 0, c->descriptor) != 0) return 4001;
    c->started = 0;
    return 0;
}

void iigc_end_integration(iigc_context *c)
{
    if (!c || c->type_code != 7) return;
    if (c->entries && c->entries->end_session) c->entries->end_session(c->entries->handle, 0, c->session);
    iigc_host *host = c->environment ? c->environment->host : nullptr;
    if (host && host->release_service) host->release_service(host->user, "nnitini");
}

int32_t iigc_run_product(iigc_context *c, const iigc_run_request *r)
{
    if (!c || c->type_code != 7 || !r) return 1;
    iigc_host *host = c->environment->host;
    if (!(r->flags & IIGC_VALID)) return 1;
    char **parameters = (r->flags & IIGC_PARAMETERS) ? r->parameters : nullptr;
    const int32_t count = (r->flags & IIGC_PARAMETERS) ? r->count : 0;
    const int32_t synchronous = (r->flags & IIGC_SYNCHRONOUS) ? r->synchronous : 0;
    if (!c->registered) {
        if (host->register_value(host->user, "zqn_zm2", (r->flags & IIGC_APPLICATION) ? r->application : nullptr) != 0 ||
            host->register_value(host->user, "zqn_dbs", (r->flags & IIGC_DATABASE) ? r->database : nullptr) != 0)
            return 1;
        c->registered = 1;
    }
    if (!c->started) {
        void *const none[8] = {};
        if (const int32_t status = iigc_start_integration(c, (r->flags & IIGC_START_VALUES) ? r->start_values : none))
            return status;
    }
    const char *service = service_name(*r);
    if (!service) return 4002;
    const int32_t known = host->ask_service ? host->ask_service(host->user, service) : 1;
    if (known || r->product != 200)
        return c->entries->run(c->entries->handle, service, count, parameters, 0, c->descriptor, synchronous ? 0 : 1)
                   ? 4001
                   : 0;
    // A graphics run the host does not serve goes through the graphics product's batch entry.
    const iigc_batch_entry *entry = host->find_entry ? host->find_entry(host->user, "zb20batchinit") : nullptr;
    if (!entry || !entry->function) return 4001;
    std::vector<char *> vector;
    if (count > 0) {
        vector.push_back(const_cast<char *>(service));
        for (int32_t i = 0; i < count && i < 255; ++i) vector.push_back(parameters[i]);
    }
    return entry->function(entry->first, int32_t(vector.size()), vector.data(), c->descriptor) ? 4001 : 0;
}

int32_t iigc_integration_ready() { return 1; }

int32_t iigc_interface_level() { return 2; }
