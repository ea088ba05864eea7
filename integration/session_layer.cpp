// The session layer: a program hands it its service table and command line; it builds the
// memory, context and process managers, decides whether the program was started to serve one
// call of another program, and runs the chosen service as the first process.
//
// A program started to serve a call waits for it for the call wait (QUENDAL_CALL_WAIT_MS,
// default 120000 ms); when none comes it runs nothing and ends with 107, so that its starter
// and the user can tell a program that never served from one that did.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include "jorvane_internal.h"

uint32_t zqn_vector_ptr = 0;

namespace {

const char *product_name() { return "Quendal Process Integration"; }

// The served-here decision shared by the local lookup and the served-here test.
const snnl_service_row *served_row(const snnl_os_record *os, const char *name, uint32_t length) {
    for (const snnl_service_row *row = os->table; row && row->name && row->name[0]; ++row) {
        if (std::strlen(row->name) != length || std::memcmp(row->name, name, length) != 0) continue;
        if (!(row->kind & SNNL_SERVED)) return nullptr;
        if ((row->kind & SNNL_SERVED_ONCE) && os->once) return nullptr;
        return row;
    }
    return nullptr;
}

bool is_manager_name(const char *name, uint32_t length) {
    return length == 10 && std::memcmp(name, "snnslpcrcm", 11) == 0;
}

}  // namespace

int snnl_call_wait_ms() {
    if (const char *text = std::getenv("QUENDAL_CALL_WAIT_MS"); text && *text) {
        char *end = nullptr;
        long v = std::strtol(text, &end, 10);
        if (end && !*end && v >= 0 && v <= 86400000) return static_cast<int>(v);
    }
    return 120000;
}

int32_t snnslploc(snnl_os_record *os, const char *name, uint32_t length, snnl_entry *entry) {
    if (is_manager_name(name, length)) {
        os->status = {};
        *entry = &snnslpcrcm;
        return 0;
    }
    const snnl_service_row *row = served_row(os, name, length);
    if (!row || !row->entry) {
        os->status = {SNNL_NOT_FOUND, 0, 0};
        return SNNL_NOT_FOUND;
    }
    os->status = {};
    *entry = row->entry;
    if (row->kind & SNNL_SERVED_ONCE) os->once = true;
    return 0;
}

int32_t snnslpckr(snnl_os_record *os, const char *name, uint32_t length) {
    os->status = {};
    if (is_manager_name(name, length)) return 0;
    const snnl_service_row *row = served_row(os, name, length);
    return row && row->entry ? 0 : 1;
}

snnl_session_record *ssnnslsini(snnl_session_record *record, snnl_session_context *context,
                                const snnl_service_row *table) {
    *record = {};
    record->context = context;
    context->linked = 1;
    record->table = table;
    record->single_conversation = 1;
    return record;
}

int32_t snnslsgif(snnl_session_record *, snnl_interface_record *interface, uintptr_t) {
    interface->count = 3;
    interface->initialisers[0] = &snnlsmini;
    interface->initialisers[1] = &snnlcmini;
    interface->initialisers[2] = &snnlpmini;
    return 0;
}

uint32_t snnxpcsfc(snnl_session_record *record, snnl_start_hook hook, uint32_t single_conversation) {
    record->start_hook = hook;
    record->single_conversation = single_conversation;
    return single_conversation;
}

int32_t snnslsini(snnl_session_record *record, snnl_manager_vector *vector, uintptr_t) {
    vector->slot[8] = record->context;
    record->context->record = record;
    return 0;
}

const void *snnl_session_program(const snnl_manager_vector *vector) {
    auto *context = vector ? static_cast<const snnl_session_context *>(vector->slot[8]) : nullptr;
    return context && context->record ? context->record->program : nullptr;
}

int32_t snnlslmai(snnl_session_record *record, snnl_interface_record *interface, int32_t argc, char **argv) {
    auto *vector = new (std::nothrow) snnl_manager_vector;
    if (!vector) return SNNL_NO_MEMORY;
    snnslsini(record, vector, 0);
    for (uint32_t i = 0; i < interface->count && i < 3; ++i)
        if (int32_t r = interface->initialisers[i](vector, interface->word)) {
            // The managers made before the one that failed go with the program.
            snnl_layer_free(vector);
            delete vector;
            return r;
        }
    if (argc == 0) return 0;
    snnl_process *main = snnl_main_process(vector);
    snnl_os_record *os = snnlpmgsc(main);

    bool by_protocol = false;
    for (int32_t i = 0; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], SNNL_START_MARKER) == 0) {
            for (int32_t j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            argv[--argc] = nullptr;
            by_protocol = true;
            break;
        }
    os->call_arrived = false;
    os->waiting = false;
    int32_t result = 0;
    bool run = false;
    if (!by_protocol && record->single_conversation) {
        snnslp_close(os);
    }
    if (by_protocol && record->single_conversation) {
        os->waiting = true;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(snnl_call_wait_ms());
        while (!os->call_arrived) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            snnslp_pump(os, static_cast<int>(left.count()));
        }
        os->waiting = false;
        if (!os->call_arrived) result = SNNL_PROTOCOL;
    }
    if (os->call_arrived) {
        snnslp_serve_arrived(os);
    } else if (result == 0) {
        if (record->start_hook) {
            int32_t h = record->start_hook(&argc, argv);
            run = h == 0 || h == 1;
        } else {
            run = true;
        }
    }
    if (run) result = snnlpmcal(main, argv[0], 0, argc - 1, argv + 1, nullptr, 0, nullptr);
    snnl_status status;
    snnlpmgse(main, &status);
    snnslp_close(os);
    if (status.code) snnlpmtrm(main, 0);
    // The program ends after this: its managers go with it, so no memory is left behind.
    snnl_layer_free(vector);
    delete vector;
    return result;
}

void snnl_layer_free(snnl_manager_vector *vector) {
    if (!vector) return;
    snnl_process_manager_free(vector);
    if (snnl_context_manager *cm = snnl_context_manager_of(vector)) delete cm->global;
    if (snnl_heap *heap = snnl_heap_of(vector)) {
        if (auto *name = static_cast<snnl_product_name *>(vector->slot[9])) snnslmfre(heap->global, name);
        delete heap->global;
    }
    for (void *&slot : vector->slot)
        if (&slot != &vector->slot[8]) slot = nullptr;
}

int32_t snnxcal(int32_t argc, char **argv) {
    if (argc == 0 || !argv) return 1;
    static const snnl_service_row empty[] = {{nullptr, nullptr, nullptr, 0, 0}};
    auto *context = new (std::nothrow) snnl_session_context;
    auto *record = new (std::nothrow) snnl_session_record;
    snnl_interface_record interface;
    if (!context || !record || snnslsgif(record, &interface, 0) != 0) {
        delete context;
        delete record;
        return 1;
    }
    ssnnslsini(record, context, empty);
    return snnlslmai(record, &interface, argc, argv);
}

snnl_session_record *snnslsaiv(uint32_t, snnl_manager_vector **vector, snnl_session_record **record) {
    auto *v = new (std::nothrow) snnl_manager_vector;
    auto *context = new (std::nothrow) snnl_session_context;
    auto *r = new (std::nothrow) snnl_session_record;
    if (!v || !context || !r) {
        delete v;
        delete context;
        delete r;
        return nullptr;
    }
    ssnnslsini(r, context, nullptr);
    *vector = v;
    *record = r;
    return r;
}

void snnslsfiv(snnl_manager_vector *vector, snnl_session_record *record) {
    if (record) delete record->context;
    delete record;
    delete vector;
}

snnl_manager_vector *snnzqn_init() {
    snnl_manager_vector *vector = nullptr;
    snnl_session_record *record = nullptr;
    if (!snnslsaiv(sizeof(snnl_manager_vector), &vector, &record)) return nullptr;
    snnl_interface_record interface;
    snnslsgif(record, &interface, 0);
    snnslsini(record, vector, 0);
    for (uint32_t i = 0; i < 3; ++i)
        if (interface.initialisers[i](vector, interface.word) != 0) {
            snnl_layer_free(vector);
            snnslsfiv(vector, record);
            return nullptr;
        }
    auto *name = static_cast<snnl_product_name *>(snnslmall(snnl_heap_of(vector), sizeof(snnl_product_name)));
    if (!name) {
        snnl_layer_free(vector);
        snnslsfiv(vector, record);
        return nullptr;
    }
    *name = {0, 1, &product_name};
    vector->slot[9] = name;
    return vector;
}

void nnvq(const char **name, int16_t *a, int16_t *b, int16_t *c, int16_t *d, int16_t *e, int16_t *f) {
    *name = "Quendal Tools Integration Services";
    *a = 1;
    *b = 2;
    *c = 1;
    *d = 3;
    *e = 0;
    *f = 0;
}
