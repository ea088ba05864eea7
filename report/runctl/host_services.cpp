// The run's registration with its tools-integration host: the service block, its session on
// the host's integration interface "nnitini" (a remote data source over the conversation with
// the caller, through which the run's messages go back) and the callback table registered
// there, the start of the services the run may start, the reply texts a started service
// hands back, and the growing argument vectors of a service start.
//
// The data callbacks read the data parameters of the graphics display being run; the
// graphics batch entry reads the display's rows through them.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "runctl.h"

namespace {

// A block reaches the callbacks below as an untyped user pointer handed back by the host, so the
// magic is the test that it really is a service block. Null gives false too, which lets callers
// pass rc->services unchecked.
bool valid(const svc_service_block *block)
{
    return block && block->magic == SVC_BLOCK_MAGIC;
}

// The table stores untyped entries, so nothing checks that Fn matches the function at that index.
// Each OP_ index must be paired with its own nnip_..._fn type.
template <typename Fn>
Fn operation(const snnl_function_table *table, int index)
{
    return reinterpret_cast<Fn>(const_cast<void *>(table->entries[index]));
}

// Positions in the integration's function table. The highest is 4, which is why
// svc_register_services refuses a table with fewer than five entries.
enum { OP_RUN = 0, OP_OPEN_SOURCE = 1, OP_REGISTER = 2, OP_CLOSE_SOURCE = 3, OP_UNREGISTER = 4 };

// Entries five and six: calls the run does not answer.
int32_t svc_unsupported_call(void *, char *, uint32_t *, char *, uint32_t *)
{
    return int32_t(SVC_BAD_BLOCK);
}

// Overload of the function above: in fill_callbacks the type of the table member being assigned
// selects which of the two is stored, so a changed signature here stops that assignment from
// compiling.
int32_t svc_unsupported_call(void *, const char *, uint16_t *, const nnip_list_entry **)
{
    return int32_t(SVC_BAD_BLOCK);
}

// Adapter from the host's text pairs to svc_text. Only pointers and lengths are copied; the
// characters stay the caller's until svc_host_append_message joins them into the reply.
int32_t append_texts(void *user, uint32_t number, uint16_t count, const nnip_text *texts)
{
    std::vector<svc_text> converted;
    try {
        for (uint16_t i = 0; i < count; ++i)
            converted.push_back({texts[i].text, texts[i].length});
    } catch (const std::bad_alloc &) {
        // The exception is turned into a status here because the caller is the host's integration
        // layer, reached through a plain function pointer.
        return int32_t(SVC_BAD_BLOCK);
    }
    return int32_t(svc_host_append_message(static_cast<svc_service_block *>(user), int32_t(number), count,
                                           converted.data()));
}

// The host passes `first` before `second`, while the svc_ functions take `second` before `first`;
// the swap in the call below is deliberate and must be kept.
int32_t describe_one(void *user, const char *name, uint16_t column, uint32_t *length, uint8_t *type, char *buffer,
                     uint32_t *name_length, uint8_t *first, uint8_t *second)
{
    // The host counts name bytes in 32 bits, svc_describe_data_column in 16. Clamping keeps a
    // large buffer large: 70000 becomes 65535, where a bare cast would give 4464.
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

// The number after the name and the byte array after the sizes are ignored, so values are
// delivered as the display supplies them, with no conversion.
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

// The data parameter of that name in the display being run, compared as the language
// compares names (without regard to case).
const svc_data_parameter *find_data_parameter(const svc_service_block *block, const char *name)
{
    // A null display or name skips the loop and gives null, which callers report as
    // SVC_NO_PARAMETER. If two parameters share a name, the first one wins.
    const svc_display_state *d = block->display;
    for (uint16_t i = 0; d && name && i < d->parameter_count; ++i)
        if (d->parameters[i].name && strcasecmp(d->parameters[i].name, name) == 0)
            return &d->parameters[i];
    return nullptr;
}

void describe(const svc_data_column &c, uint32_t *length, uint8_t *type, char *buffer, uint16_t *name_length,
              uint8_t *second, uint8_t *first)
{
    *length = c.length;
    *type = c.type;
    *second = c.second;
    *first = c.first;
    // *name_length is the buffer's capacity on entry and the number of bytes of the name on
    // return. A 12-character name with room for 8 yields 8 bytes, and no terminator is written, so
    // the reader must use the length.
    const size_t n = std::min<size_t>(std::strlen(c.name ? c.name : ""), *name_length);
    if (buffer && n)
        std::memcpy(buffer, c.name, n);
    *name_length = uint16_t(n);
}

// The parameter's next record into the buffers, each value cut to its buffer's size.
uint32_t fetch_row(const svc_data_parameter &p, uint16_t columns, const uint32_t *sizes, void **buffers,
                   uint32_t *lengths, int8_t *indicators)
{
    // next() moves to the record before any value is read: negative means failure, zero the end,
    // positive a record. A value() failure further down therefore comes after the record has been
    // consumed.
    const int32_t moved = p.next(p.user);
    if (moved < 0)
        return SVC_BAD_BLOCK;
    if (moved == 0)
        return SVC_NO_MORE_RECORDS;
    for (uint16_t c = 0; c < columns; ++c) {
        const void *bytes = nullptr;
        uint32_t length = 0;
        int32_t is_null = 0;
        if (p.value(p.user, c, &bytes, &length, &is_null) != 0)
            return SVC_BAD_BLOCK;
        // A null value is marked by indicator 1 and length 0, and its buffer is left untouched. A
        // cut value is not marked: 20 bytes into a buffer of 8 give length 8 and indicator 0.
        indicators[c] = is_null ? 1 : 0;
        lengths[c] = is_null ? 0 : std::min(length, sizes[c]);
        if (lengths[c] && buffers[c] && bytes)
            std::memcpy(buffers[c], bytes, lengths[c]);
    }
    return 0;
}

void fill_callbacks(svc_service_block *block)
{
    nnip_provider &table = block->callbacks;
    // The table lives inside the block and points back at it, so a block must neither move nor be
    // copied while its table is in use.
    table.user = block;
    // Must equal the number of callbacks assigned below.
    table.count = 8;
    table.describe_one = describe_one;
    table.describe = describe_many;
    table.fetch_one = fetch_one;
    table.fetch_rows = fetch_many;
    table.get_two_texts = svc_unsupported_call;
    table.get_list = svc_unsupported_call;
    table.put_texts = append_texts;
    table.put_buffer = svc_convert_units;
}

// Pushes the code on the run's error stack and returns it, so an error path can be a single return
// statement.
uint32_t fail(run_context *rc, uint32_t code)
{
    caxer0push(rc->ca, code);
    return code;
}

} // namespace

// Resets every field without releasing anything, so a block still holding a reply text has to go
// through svc_block_free first.
void svc_block_init(run_context *rc, svc_service_block *block)
{
    *block = svc_service_block{};
    block->magic = SVC_BLOCK_MAGIC;
    block->rc = rc;
    // Names 0 and 1 are the services svc_start_service accepts as an index; name 2 is the symbol
    // it looks up to run the graphics batch inside this process.
    block->service_names[0] = "zqn_ym20_run";
    block->service_names[1] = "zqn_zb20_batch";
    block->service_names[2] = "zb20batchinit";
    block->flags = 6;
}

// Releases the reply text only, not the block itself. Clearing the pointer makes a repeated call
// harmless and also tells svc_host_append_message that a new reply begins.
void svc_block_free(svc_service_block *block)
{
    if (valid(block) && block->reply_text) {
        rmem_free(block->rc, block->reply_text);
        block->reply_text = nullptr;
    }
}

// Uses the caller's block or, given null, takes one from the host's heap. The block is attached to
// rc before the session is opened, so after an error 72 svc_unregister can still undo whatever
// steps were completed.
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
    // Set after svc_block_init, which would have reset it. It decides whether svc_unregister gives
    // the block's memory back to the host.
    block->allocated = allocated;
    rc->services = block;
    snnl_process *self = snnl_process_of(host);
    block->integration = snnlpmldi(self, "nnitini");
    if (!block->integration || block->integration->count < 5)
        return fail(rc, 72);
    auto *record = static_cast<nnip_record *>(block->integration->owner);
    // Storage for the session, owned by this block and returned in svc_unregister. If it cannot be
    // had, the open call is skipped and the null session leads to the error below.
    block->session_base = snnlcmall(snnl_context_manager_of(host), 64);
    block->session = block->session_base ? operation<nnip_open_source_fn>(block->integration, OP_OPEN_SOURCE)(
                                                record, host, block->session_base, 0)
                                          : nullptr;
    if (!block->session)
        return fail(rc, 72);
    fill_callbacks(block);
    if (operation<nnip_register_fn>(block->integration, OP_REGISTER)(record, &block->callbacks, 0) != 0)
        return fail(rc, 72);
    // Set only once the host has accepted the table, so that svc_unregister never withdraws a
    // registration that was not made.
    block->registered = true;
    block->graphics_batch = nullptr;
    return 0;
}

// Undoes svc_register_services in reverse: callbacks, session, session storage, then the block.
// Each step is tested, so a partly completed registration is handled, and a second call finds no
// block and returns 0.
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
        // The host pointer is read out first because the block holding it is destroyed before its
        // memory is released.
        snnl_manager_vector *host = block->host;
        block->~svc_service_block();
        snnslmfre(snnl_heap_of(host), block);
    }
    return 0;
}

// Starts service 0 or 1 and returns 0 or an error already pushed: 73 for another index, 74 when
// there is no valid block or the start fails.
uint32_t svc_start_service(run_context *rc, int32_t index, int32_t argc, char **argv, int32_t asynchronous)
{
    if (index != 0 && index != 1)
        return fail(rc, 73);
    svc_service_block *block = rc->services;
    if (!valid(block))
        return fail(rc, 74);
    // Status and text of an earlier start are dropped here, so what the block holds afterwards
    // belongs to this start alone.
    block->reply_status = 0;
    svc_block_free(block);
    // The graphics batch runs in this process when the process has its entry (looked up
    // once); otherwise a registration (flags 6) starts it through the host, and a run of its
    // own (flags clear) has nothing to start it with.
    if (index == 1 && !asynchronous) {
        if (!block->batch_looked_up) {
            // Set before the lookup, so a missing symbol is remembered as well and dlsym runs once
            // per block.
            block->batch_looked_up = true;
            block->batch_entry = reinterpret_cast<svc_batch_entry>(dlsym(RTLD_DEFAULT, block->service_names[2]));
        }
        if (block->batch_entry)
            return block->batch_entry(argc, argv, &block->callbacks, block->display) != 0 ? fail(rc, 74) : 0;
        // Flags 6 have bit 4 set and go on to the host; the flags 0 of a block made by
        // svc_run_service stop here.
        if (!(block->flags & 4))
            return fail(rc, 74);
    }
    if (!block->integration)
        return fail(rc, 74);
    // Only a synchronous graphics batch receives the data callbacks, since it reads the display's
    // rows through them; other starts get null.
    const nnip_provider *table = index == 1 && !asynchronous ? &block->callbacks : nullptr;
    auto *record = static_cast<nnip_record *>(block->integration->owner);
    const int32_t started = operation<nnip_run_fn>(block->integration, OP_RUN)(
        record, block->service_names[index], argc, argv, 0, table, asynchronous);
    if (index == 1)
        block->graphics_batch = block->integration;
    return started != 0 ? fail(rc, 74) : 0;
}

// Runs a service synchronously with `state` as the display its callbacks read. Without a
// registered block it uses a temporary one on the stack, which has no integration: service 1 can
// then run only through the in-process entry, and service 0 ends in error 74.
uint32_t svc_run_service(run_context *rc, int32_t service, int32_t count, char **vector, void *state)
{
    svc_service_block own;
    svc_service_block *block = rc->services;
    if (!valid(block)) {
        svc_block_init(rc, &own);
        own.flags = 0;
        fill_callbacks(&own);
        block = &own;
        rc->services = block;
    }
    block->display = static_cast<svc_display_state *>(state);
    const uint32_t status = svc_start_service(rc, service, count, vector, 0);
    // The display is the caller's and is attached only for the duration of the start; later data
    // callbacks find no parameter.
    block->display = nullptr;
    if (block == &own) {
        svc_block_free(&own);
        // The temporary block ends with this function, so rc must not keep pointing at it. Its
        // reply text has just been freed and is not available to the caller.
        rc->services = nullptr;
    }
    return status;
}

// Sends a message to the host over the open session. A run without one has nobody to tell, and
// that counts as success. The texts must be non-null and terminated, as their lengths come from
// strlen.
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
    // A null reply_text marks the first message of a reply, and only that one sets the status.
    // Texts "a" and "b" with status 5, then "c" with status 7, leave "a\nb\nc" and status 5.
    std::string reply = block->reply_text ? block->reply_text : "";
    if (!block->reply_text)
        block->reply_status = status;
    for (int32_t i = 0; i < count; ++i) {
        if (!reply.empty())
            reply += '\n';
        reply.append(texts[i].text, texts[i].length);
    }
    // The joined copy is made before the old text is freed, so when memory runs out the block
    // keeps its previous reply.
    char *copy = rmem_strdup(rc, reply.c_str());
    if (!copy)
        return SVC_BAD_BLOCK;
    rmem_free(rc, block->reply_text);
    block->reply_text = copy;
    return 0;
}

uint32_t svc_describe_data_column(svc_service_block *block, const char *name, uint16_t column, uint32_t *length,
                                  uint8_t *type, char *buffer, uint16_t *name_length, uint8_t *second,
                                  uint8_t *first)
{
    if (!valid(block))
        return SVC_BAD_BLOCK;
    const svc_data_parameter *p = find_data_parameter(block, name);
    if (!p)
        return SVC_NO_PARAMETER;
    // Columns are numbered from 1: column 1 is columns[0], and 0 is out of range.
    if (column < 1 || column > p->column_count)
        return SVC_OUT_OF_RANGE;
    describe(p->columns[column - 1], length, type, buffer, name_length, second, first);
    return 0;
}

uint32_t svc_describe_data_columns(svc_service_block *block, const char *name, uint16_t first_column, uint16_t *count,
                                   uint32_t *lengths, uint8_t *types, char **names, uint32_t *name_lengths,
                                   uint8_t *second, uint8_t *first)
{
    if (!valid(block))
        return SVC_BAD_BLOCK;
    const svc_data_parameter *p = find_data_parameter(block, name);
    if (!p)
        return SVC_NO_PARAMETER;
    if (first_column < 1 || first_column > p->column_count)
        return SVC_OUT_OF_RANGE;
    // Cuts the request to the columns that exist: with 5 columns, first_column 4 and a count of
    // 10, n is 2. The range check above keeps the subtraction from going below 1. The output
    // arrays are filled from index 0, whatever the first column.
    const uint16_t n = std::min<uint16_t>(*count, uint16_t(p->column_count - first_column + 1));
    for (uint16_t i = 0; i < n; ++i) {
        uint16_t name_length = uint16_t(std::min<uint32_t>(name_lengths[i], 0xFFFF));
        describe(p->columns[first_column - 1 + i], &lengths[i], &types[i], names[i], &name_length, &second[i],
                 &first[i]);
        name_lengths[i] = name_length;
    }
    *count = n;
    return 0;
}

uint32_t svc_fetch_data_row(svc_service_block *block, const char *name, uint16_t columns, const uint32_t *sizes,
                            void **buffers, uint32_t *lengths, int8_t *indicators)
{
    if (!valid(block))
        return SVC_BAD_BLOCK;
    const svc_data_parameter *p = find_data_parameter(block, name);
    if (!p)
        return SVC_NO_PARAMETER;
    // Fewer columns than the parameter has are allowed; the leading ones are then delivered.
    if (columns > p->column_count)
        return SVC_OUT_OF_RANGE;
    return fetch_row(*p, columns, sizes, buffers, lengths, indicators);
}

uint32_t svc_fetch_data_rows(svc_service_block *block, const char *name, uint16_t columns, uint16_t *rows,
                             const uint32_t *sizes, void **buffers, uint32_t *lengths, int8_t *indicators)
{
    if (!valid(block))
        return SVC_BAD_BLOCK;
    // *rows carries the number asked for in and the number fetched out. Zeroing it before the
    // lookup makes the error returns below report no rows.
    const uint16_t asked = *rows;
    *rows = 0;
    const svc_data_parameter *p = find_data_parameter(block, name);
    if (!p)
        return SVC_NO_PARAMETER;
    if (columns > p->column_count)
        return SVC_OUT_OF_RANGE;
    // Row r's buffers follow those of the rows before it, `columns` to a row.
    for (uint16_t r = 0; r < asked; ++r) {
        // The cast comes before the multiplication because two 16-bit values multiply as int,
        // which 65535 * 65535 would overflow. With 4 columns, row 2 starts at element 8.
        const size_t at = size_t(r) * columns;
        const uint32_t status = fetch_row(*p, columns, sizes, buffers + at, lengths + at, indicators + at);
        // Running out partway is a success with a short count: asked for 10 with 3 left, the call
        // returns 0 and *rows is 3. Only a call that gets no row at all returns
        // SVC_NO_MORE_RECORDS.
        if (status == SVC_NO_MORE_RECORDS)
            return *rows ? 0 : status;
        // On a failure *rows still counts the complete rows fetched before it.
        if (status)
            return status;
        ++*rows;
    }
    return 0;
}

// Units go to the graphics layer on the display's graphics context, which a run does not
// have: the conversion fails.
// The graphics layer has no unit conversion to pass the numbers to: the entry named for it is
// the full unpack of a transferred drawing, whose arguments are no numbers and a unit. So the
// callback answers its failure to every caller.
int32_t svc_convert_units(void *, const nnip_buffer_chain *, const nnip_put_column *, uint16_t, const nnip_put_row *,
                          uint16_t, const nnip_long_value *, uint16_t)
{
    return int32_t(SVC_BAD_BLOCK);
}
