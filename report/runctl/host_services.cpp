// The run's registration with its tools-integration host: the service block, its session on
// the host's integration interface "nnitini" (a remote data source over the conversation with
// the caller, through which the run's messages go back) and the callback table registered
// there, the start of the services the run may start, the reply texts a started service
// hands back, and the growing argument vectors of a service start.
//
// The data callbacks read the data parameters of the run's graphics display. A run has no
// display yet (the runtime user interface is not built), so there is no data parameter to
// find: describe and fetch answer "no data parameter of that name", and unit conversion,
// like the graphics system's buffers, needs the display's graphics context and fails.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "runctl.h"

namespace {

bool valid(const svc_service_block *block)
{
    return block && block->magic == SVC_BLOCK_MAGIC;
}

template <typename Fn>
Fn operation(const snnl_function_table *table, int index)
{
    return reinterpret_cast<Fn>(const_cast<void *>(table->entries[index]));
}

enum { OP_RUN = 0, OP_OPEN_SOURCE = 1, OP_REGISTER = 2, OP_CLOSE_SOURCE = 3, OP_UNREGISTER = 4 };

// Entries five and six: calls the run does not answer.
int32_t svc_unsupported_call(void *, char *, uint32_t *, char *, uint32_t *)
{
    return int32_t(SVC_BAD_BLOCK);
}

int32_t svc_unsupported_call(void *, const char *, uint16_t *, const nnip_list_entry **)
{
    return int32_t(SVC_BAD_BLOCK);
}

int32_t append_texts(void *user, uint32_t number, uint16_t count, const nnip_text *texts)
{
    std::vector<svc_text> converted;
    try {
        for (uint16_t i = 0; i < count; ++i)
            converted.push_back({texts[i].text, texts[i].length});
    } catch (const std::bad_alloc &) {
        return int32_t(SVC_BAD_BLOCK);
    }
    return int32_t(svc_host_append_message(static_cast<svc_service_block *>(user), int32_t(number), count,
                                           converted.data()));
}

int32_t describe_one(void *user, const char *name, uint16_t column, uint32_t *length, uint8_t *type, char *buffer,
                     uint32_t *name_length, uint8_t *first, uint8_t *second)
{
    uint16_t short_length = uint16_t(*name_length > 0xFFFF ? 0xFFFF : *name_length);
    const uint32_t r = svc_describe_data_column(static_cast<svc_service_block *>(user), name, column, length, type,
                                                buffer, &short_length, second, first);
    *name_length = short_length;
    return int32_t(r);
}

int32_t describe_many(void *user, const char *name, uint16_t first_column, uint16_t *count, uint32_t *lengths,
                      uint8_t *types, char **names, uint32_t *name_lengths, uint8_t *first, uint8_t *second)
{
    return int32_t(svc_describe_data_columns(static_cast<svc_service_block *>(user), name, first_column, count,
                                             lengths, types, names, name_lengths, second, first));
}

int32_t fetch_one(void *user, const char *name, uint32_t, uint16_t columns, const uint32_t *sizes, const uint8_t *,
                  void **buffers, uint32_t *lengths, int8_t *indicators)
{
    return int32_t(svc_fetch_data_row(static_cast<svc_service_block *>(user), name, columns, sizes, buffers, lengths,
                                      indicators));
}

int32_t fetch_many(void *user, const char *name, uint32_t, uint16_t columns, uint16_t *rows, const uint32_t *sizes,
                   const uint8_t *, void **buffers, uint32_t *lengths, int8_t *indicators)
{
    return int32_t(svc_fetch_data_rows(static_cast<svc_service_block *>(user), name, columns, rows, sizes, buffers,
                                       lengths, indicators));
}

// The data parameter of that name in the run's graphics display: none while runs have no
// display.
bool find_data_parameter(svc_service_block *block, const char *name)
{
    (void)block;
    (void)name;
    return false;
}

uint32_t fail(run_context *rc, uint32_t code)
{
    caxer0push(rc->ca, code);
    return code;
}

} // namespace

void svc_block_init(run_context *rc, svc_service_block *block)
{
    *block = svc_service_block{};
    block->magic = SVC_BLOCK_MAGIC;
    block->rc = rc;
    block->service_names[0] = "zqn_ym20_run";
    block->service_names[1] = "zqn_zb20_batch";
    block->service_names[2] = "zb20batchinit";
    block->flags = 6;
}

void svc_block_free(svc_service_block *block)
{
    if (valid(block) && block->reply_text) {
        rmem_free(block->rc, block->reply_text);
        block->reply_text = nullptr;
    }
}

uint32_t svc_register_services(run_context *rc, snnl_manager_vector *host, svc_service_block *block)
{
    bool allocated = false;
    if (!block) {
        void *memory = host ? snnslmall(snnl_heap_of(host), sizeof(svc_service_block)) : nullptr;
        if (!memory)
            return fail(rc, 71);
        block = new (memory) svc_service_block;
        allocated = true;
    }
    svc_block_init(rc, block);
    block->host = host;
    block->allocated = allocated;
    rc->services = block;
    snnl_process *self = snnl_process_of(host);
    block->integration = snnlpmldi(self, "nnitini");
    if (!block->integration || block->integration->count < 5)
        return fail(rc, 72);
    auto *record = static_cast<nnip_record *>(block->integration->owner);
    block->session_base = snnlcmall(snnl_context_manager_of(host), 64);
    block->session = block->session_base ? operation<nnip_open_source_fn>(block->integration, OP_OPEN_SOURCE)(
                                                record, host, block->session_base, 0)
                                          : nullptr;
    if (!block->session)
        return fail(rc, 72);
    nnip_provider &table = block->callbacks;
    table.user = block;
    table.count = 8;
    table.describe_one = describe_one;
    table.describe = describe_many;
    table.fetch_one = fetch_one;
    table.fetch_rows = fetch_many;
    table.get_two_texts = svc_unsupported_call;
    table.get_list = svc_unsupported_call;
    table.put_texts = append_texts;
    table.put_buffer = svc_convert_units;
    if (operation<nnip_register_fn>(block->integration, OP_REGISTER)(record, &table, 0) != 0)
        return fail(rc, 72);
    block->registered = true;
    block->graphics_batch = nullptr;
    return 0;
}

uint32_t svc_unregister(run_context *rc)
{
    svc_service_block *block = rc->services;
    if (!valid(block))
        return 0;
    svc_block_free(block);
    if (block->integration) {
        auto *record = static_cast<nnip_record *>(block->integration->owner);
        if (block->registered)
            operation<nnip_unregister_fn>(block->integration, OP_UNREGISTER)(record, 0, &block->callbacks);
        if (block->session)
            operation<nnip_close_source_fn>(block->integration, OP_CLOSE_SOURCE)(record, 0, &block->session);
    }
    if (block->session_base)
        snnlcmfre(snnl_context_manager_of(block->host), block->session_base);
    rc->services = nullptr;
    if (block->allocated) {
        snnl_manager_vector *host = block->host;
        block->~svc_service_block();
        snnslmfre(snnl_heap_of(host), block);
    }
    return 0;
}

uint32_t svc_start_service(run_context *rc, int32_t index, int32_t argc, char **argv, int32_t asynchronous)
{
    if (index != 0 && index != 1)
        return fail(rc, 73);
    svc_service_block *block = rc->services;
    if (!valid(block) || !block->integration)
        return 74;  // a run without a host has nothing to start through
    block->reply_status = 0;
    svc_block_free(block);
    // The graphics batch runs in this process only when the registration's flags ask for it,
    // which a registration never does (its flags are 6): every start goes through the host.
    const nnip_provider *table = index == 1 && !asynchronous ? &block->callbacks : nullptr;
    auto *record = static_cast<nnip_record *>(block->integration->owner);
    const int32_t started = operation<nnip_run_fn>(block->integration, OP_RUN)(
        record, block->service_names[index], argc, argv, 0, table, asynchronous);
    if (index == 1)
        block->graphics_batch = block->integration;
    return started != 0 ? fail(rc, 74) : 0;
}

int32_t svc_tell_host(run_context *rc, int32_t code, int32_t count, const char *const *texts)
{
    svc_service_block *block = rc->services;
    if (!valid(block) || !block->session || !block->session->put_texts)
        return 0;
    std::vector<nnip_text> pairs;
    try {
        for (int32_t i = 0; i < count; ++i)
            pairs.push_back({texts[i], uint32_t(std::strlen(texts[i]))});
    } catch (const std::bad_alloc &) {
        return int32_t(0x102ED601);
    }
    return block->session->put_texts(block->session->user, uint32_t(code), uint16_t(count), pairs.data());
}

uint32_t svc_host_append_message(svc_service_block *block, int32_t status, int32_t count, const svc_text *texts)
{
    if (!valid(block))
        return SVC_BAD_BLOCK;
    run_context *rc = block->rc;
    std::string reply = block->reply_text ? block->reply_text : "";
    if (!block->reply_text)
        block->reply_status = status;
    for (int32_t i = 0; i < count; ++i) {
        if (!reply.empty())
            reply += '\n';
        reply.append(texts[i].text, texts[i].length);
    }
    char *copy = rmem_strdup(rc, reply.c_str());
    if (!copy)
        return SVC_BAD_BLOCK;
    rmem_free(rc, block->reply_text);
    block->reply_text = copy;
    return 0;
}

uint32_t svc_describe_data_column(svc_service_block *block, const char *name, uint16_t, uint32_t *, uint8_t *, char *,
                                  uint16_t *, uint8_t *, uint8_t *)
{
    if (!valid(block))
        return SVC_BAD_BLOCK;
    return find_data_parameter(block, name) ? SVC_BAD_BLOCK : SVC_NO_PARAMETER;
}

uint32_t svc_describe_data_columns(svc_service_block *block, const char *name, uint16_t, uint16_t *, uint32_t *,
                                   uint8_t *, char **, uint32_t *, uint8_t *, uint8_t *)
{
    if (!valid(block))
        return SVC_BAD_BLOCK;
    return find_data_parameter(block, name) ? SVC_BAD_BLOCK : SVC_NO_PARAMETER;
}

uint32_t svc_fetch_data_row(svc_service_block *block, const char *name, uint16_t, const uint32_t *, void **,
                            uint32_t *, int8_t *)
{
    if (!valid(block))
        return SVC_BAD_BLOCK;
    return find_data_parameter(block, name) ? SVC_BAD_BLOCK : SVC_NO_PARAMETER;
}

uint32_t svc_fetch_data_rows(svc_service_block *block, const char *name, uint16_t, uint16_t *rows, const uint32_t *,
                             void **, uint32_t *, int8_t *)
{
    if (!valid(block))
        return SVC_BAD_BLOCK;
    *rows = 0;
    return find_data_parameter(block, name) ? SVC_BAD_BLOCK : SVC_NO_PARAMETER;
}

uint32_t svc_append_arg(run_context *rc, const char *argument, int32_t *count, char ***vector)
{
    auto **grown = static_cast<char **>(*vector ? rmem_realloc(rc, *vector, sizeof(char *) * (*count + 1))
                                                : rmem_alloc(rc, sizeof(char *)));
    if (!grown)
        return 0x102ED601;
    grown[(*count)++] = const_cast<char *>(argument);
    *vector = grown;
    return 0;
}

uint32_t svc_join_args(run_context *rc, int32_t count, const char *const *texts, char **out)
{
    std::string joined;
    for (int32_t i = 0; i < count; ++i)
        joined += texts[i] ? texts[i] : "";
    *out = rmem_strdup(rc, joined.c_str());
    return *out ? 0 : 0x102ED601;
}

// Units go to the graphics layer on the display's graphics context, which a run does not
// have: the conversion fails.
int32_t svc_convert_units(void *, const nnip_buffer_chain *, const nnip_put_column *, uint16_t, const nnip_put_row *,
                          uint16_t, const nnip_long_value *, uint16_t)
{
    return int32_t(SVC_BAD_BLOCK);
}
