// The engine's side of tools integration: one integration context per runtime invocation,
// the start and end of the integration services, the parts of the context other code asks
// for by kind, and running another product (forms, graphics, reports, the book viewer) by
// its product code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ifgc.h"

struct iigc_context;
// The host's services as the calling tool's environment record gives them: its allocator and
// its service table, each operation called with the host's user argument first.
struct iigc_allocator {
    void *user;
    void *(*allocate)(void *user, size_t size);
};
struct iigc_host {
    void *user;
    const struct iigc_service *(*find_service)(void *user, const char *name);
    void (*report_failure)(void *user, unsigned char area[12]);
    int32_t (*release_service)(void *user, const char *name);
    int32_t (*ask_service)(void *user, const char *name);
    int32_t (*register_value)(void *user, const char *name, void *value);
    // An entry by name that is no service (the graphics batch entry): its first word and function.
    const struct iigc_batch_entry *(*find_entry)(void *user, const char *name);
};
struct iigc_environment {
    void *words[2];
    iigc_allocator *allocator;
    iigc_host *host;
};
// The integration service's entry table, each operation called with its handle first.
struct iigc_service {
    void *handle;
    int32_t (*run)(void *handle, const char *service, int32_t count, char **vector, int32_t zero, void *descriptor,
                   int32_t asynchronous);
    void *(*open_session)(void *handle, iigc_environment *environment, iigc_context *context, int32_t size,
                          int32_t zero);
    int32_t (*start)(void *handle, void *descriptor, int32_t zero);
    int32_t (*end_session)(void *handle, int32_t zero, void *session);
    int32_t (*stop)(void *handle, int32_t zero, void *descriptor);
};
struct iigc_batch_entry {
    void *first;
    int32_t (*function)(void *first, int32_t count, char **vector, void *descriptor);
};

struct iigc_context {
    uint8_t type_code;  // 7
    const iigc_service *entries;
    void *descriptor[10];  // the context, the count 8, the eight start values
    int32_t started;
    void *session;
    void *object_a, *object_b;
    int32_t value;
    iigc_environment *environment;
    pifgc engine;
    int32_t registered;
};

// Run request flags.
enum : uint32_t {
    IIGC_VALID = 0x01, IIGC_PARAMETERS = 0x02, IIGC_SYNCHRONOUS = 0x04, IIGC_BATCH = 0x08, IIGC_APPLICATION = 0x10,
    IIGC_DATABASE = 0x20, IIGC_START_VALUES = 0x40, IIGC_DEBUG = 0x80,
};
// A product's base code in a run request, by the product constant that names the product.
enum : int32_t { IIGC_MERROW = 100, IIGC_OSTREL = 200, IIGC_TARVEX = 300, IIGC_SABRIN = 400, IIGC_SABRIN20 = 500 };
struct iigc_run_request {
    uint32_t flags = 0;
    int32_t product = 0;
    char **parameters = nullptr;
    int32_t count = 0;
    int32_t synchronous = 0;
    int32_t batch = 0;
    void *application = nullptr;
    void *database = nullptr;
    void *start_values[8]{};
};

void *iigc_context_object(iigc_context *context, int32_t kind);
void iigc_set_context_object(iigc_context *context, int32_t kind, void *object);
const iigc_service *iigc_context_entries(iigc_context *context, int32_t kind);
// The parts and values of a context the calls below give by kind.
enum : int32_t { IIGC_DESCRIPTOR = 4, IIGC_SESSION = 6, IIGC_ENGINE = 8, IIGC_ENVIRONMENT = 12 };
enum : int32_t { IIGC_TYPE_CODE = 1, IIGC_STARTED = 5, IIGC_VALUE = 10, IIGC_REGISTERED = 11 };
void *iigc_context_part(iigc_context *context, int32_t kind);
int32_t iigc_set_context_part(void *context, int32_t kind, void *value);
int32_t iigc_context_value(iigc_context *context, int32_t kind);
void iigc_set_context_value(iigc_context *context, int32_t kind, int32_t value);
int32_t iigc_create_integration_context(iigc_environment *environment, void *storage, iigc_context **out);
int32_t iigc_start_integration(iigc_context *context, void *const start_values[8]);
int32_t iigc_stop_integration(iigc_context *context);
void iigc_end_integration(iigc_context *context);
int32_t iigc_run_product(iigc_context *context, const iigc_run_request *request);
int32_t iigc_integration_ready();
// The environment record of a runtime started as a service of the tools-integration layer,
// made from the manager vector the layer hands the service; null when none can be made. Freed
// at the end of the invocation with every block its allocator gave (the integration context).
iigc_environment *iigc_host_environment_create(void *manager_vector);
void iigc_host_environment_free(iigc_environment *environment);
int32_t iigc_interface_level();
