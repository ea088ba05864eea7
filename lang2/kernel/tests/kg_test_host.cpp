// The test host's service-vector entries.
#include "kg_test_host.h"

#include "library_cache.h"

#include <cstdarg>
#include <cstddef>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Backs the kernel's service vector with test doubles that act on a kg_test_host, found by casting
// the context pointer because the context is the host's first member. The callbacks record calls
// in the host's counters and strings, and take scripted behaviour from its fields, such as
// refusals, raised codes and loaders. The constructor wires them into the vector and callback
// table before it registers the owner state objects. Heap work needs make_top afterwards, and join
// attaches a second host to the global area of one whose library cache has already started.
void host_print(kg_context *ctx, const char *format, ...)
{
    char line[4096];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    // The result is the length the full text needs, so 5000 is cut to the 4095 characters stored
    // before the terminator; a formatting error adds nothing.
    if (n > 0)
        kg_test_host::of(ctx).printed.append(line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
}

void host_trace(kg_context *ctx, const char *text, size_t length)
{
    kg_test_host::of(ctx).printed.append(text, length);
}

void host_log(kg_context *ctx, const char *text, size_t length)
{
    kg_test_host::of(ctx).error_log.append(text, length);
}

void host_flush(kg_context *ctx)
{
    ++kg_test_host::of(ctx).flushes;
}

int32_t host_event(kg_context *ctx, int32_t event)
{
    auto &events = kg_test_host::of(ctx).events;
    auto found = events.find(event);
    // An event that was never set has level 0, and looking it up adds no entry to the table.
    return found == events.end() ? 0 : found->second;
}

void host_dump(kg_context *ctx, int32_t level)
{
    kg_test_host &host = kg_test_host::of(ctx);
    // Counted and recorded before the optional raise, so a dump that raises still shows in both.
    ++host.dumps;
    host.dump_levels.push_back(level);
    if (host.dump_raises)
        kgeric0(ctx, nullptr, 1);
}

void host_terminate(kg_context *)
{
    std::fputs("terminated by the kernel\n", stderr);
    _exit(3);
}

int host_latch_get(kg_context *ctx, void *latch, int wait, void *, void *)
{
    auto *m = static_cast<pthread_mutex_t *>(latch);
    ++kg_test_host::of(ctx).latch_gets;
    // The result is 1 when the mutex was taken and 0 when it was not; a failed try still counts in
    // latch_gets.
    return wait ? pthread_mutex_lock(m) == 0 : pthread_mutex_trylock(m) == 0;
}

void host_latch_free(kg_context *, void *latch)
{
    pthread_mutex_unlock(static_cast<pthread_mutex_t *>(latch));
}

int lc_child_get(kg_context *ctx, void *latch, int, int32_t, uint32_t)
{
    ++kg_test_host::of(ctx).child_latch_gets;
    return pthread_mutex_lock(static_cast<pthread_mutex_t *>(latch)) == 0;
}

void lc_init_latch(kg_context *ctx, void *, void *latch)
{
    pthread_mutex_init(static_cast<pthread_mutex_t *>(latch), nullptr);
    // Front insertion lists latches in reverse order of initialisation: C, B, A initialised in
    // turn are kept as A, B, C, the order in which the parent get locks them.
    kg_test_host::of(ctx).child_latches.insert(kg_test_host::of(ctx).child_latches.begin(), latch);
}

// The parent latch holds the whole cache: it takes every child latch after itself, lowest
// first, as a process that holds it takes no child latch of its own.
int lc_parent_or_load_get(kg_context *ctx, void *latch, const char *, int, uint32_t)
{
    // This entry also accepts latches other than the parent, such as the load latch, and for those
    // it is a plain mutex lock.
    pthread_mutex_lock(static_cast<pthread_mutex_t *>(latch));
    if (latch == ctx->global->kgl_parent_latch)
        for (void *child : kg_test_host::of(ctx).child_latches)
            pthread_mutex_lock(static_cast<pthread_mutex_t *>(child));
    return 1;
}

void lc_parent_or_load_free(kg_context *ctx, void *latch, const char *)
{
    // Unlocks every listed child, so the list must not have changed since the matching get.
    if (latch == ctx->global->kgl_parent_latch)
        for (void *child : kg_test_host::of(ctx).child_latches)
            pthread_mutex_unlock(static_cast<pthread_mutex_t *>(child));
    pthread_mutex_unlock(static_cast<pthread_mutex_t *>(latch));
}

void lc_wait(kg_context *ctx, uint32_t seconds, uint32_t, kgl_handle *, void *, uint32_t)
{
    kg_test_host &host = kg_test_host::of(ctx);
    pthread_mutex_lock(&host.wait_mutex);
    ++host.waits;
    // The clock moves by the full wait even when a post ends it early, so timeouts can be reached
    // without real delay.
    host.clock += seconds;
    // A post that arrived before the wait is still pending in this flag, so the wait returns
    // without blocking instead of losing it.
    if (!host.posted && host.wait_slice_ms > 0) {
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        // The nanoseconds must stay below one second: 800,000,000 plus a 1500 ms slice gives
        // 2,300,000,000, which carries 2 seconds and leaves 300,000,000.
        until.tv_nsec += host.wait_slice_ms * 1000000L;
        until.tv_sec += until.tv_nsec / 1000000000L;
        until.tv_nsec %= 1000000000L;
        pthread_cond_timedwait(&host.wait_cond, &host.wait_mutex, &until);
    }
    // One wait uses up the pending post, and several posts before it count as one. Timeout, post
    // and spurious wake-up return alike, so the caller has to look at its own condition again.
    host.posted = false;
    pthread_mutex_unlock(&host.wait_mutex);
}

void lc_post(kg_context *, void *process, uint32_t)
{
    // The process is the host itself, as set in ctx.process and answered by lc_owner_process, so a
    // post reaches the waiter's host and not the poster's.
    auto *host = static_cast<kg_test_host *>(process);
    pthread_mutex_lock(&host->wait_mutex);
    host->posted = true;
    ++host->posts_received;
    pthread_cond_signal(&host->wait_cond);
    pthread_mutex_unlock(&host->wait_mutex);
}

void *lc_owner_process(kg_context *, void *owner)
{
    return static_cast<kg_test_host::owner *>(owner)->host;
}

int32_t lc_interrupt(kg_context *ctx)
{
    return kg_test_host::of(ctx).interrupt;
}

void lc_load_heaps(kg_context *ctx, kgl_handle *h, const kgl_load_request *request)
{
    kg_test_host &host = kg_test_host::of(ctx);
    ++host.loads;
    // Copied before the loader runs, so a test can inspect the request even if the loader raises.
    host.last_load = *request;
    if (host.loader)
        host.loader(h, h->object, request->heaps);
}

void lc_load_entry(kg_context *ctx, const kgl_name *name, uint8_t, int, int reason)
{
    kg_test_host &host = kg_test_host::of(ctx);
    if (host.load_entry)
        host.load_entry(name, reason);
}

int lc_resolve(kg_context *ctx, kgl_request *r, kgl_handle *current, kgl_handle *parent, uint32_t *state)
{
    kg_test_host &host = kg_test_host::of(ctx);
    // Without a resolver the step reports done at once.
    return host.resolver ? host.resolver(r, current, parent, state) : 1;
}

// A row's position is its type number: 0 to 3 are the owners registered by the constructor, and 4
// to 6 must agree with kgl_lock_type, kgl_pin_type and kgl_load_type.
const kgss_type state_types[] = {
    {KGSS_TYPE_OWNER, nullptr, "user"},       {KGSS_TYPE_OWNER, nullptr, "session"},
    {KGSS_TYPE_OWNER, nullptr, "call"},       {KGSS_TYPE_OWNER, nullptr, "transaction"},
    {0, kgllko, "library object lock"},       {0, kglpno, "library object pin"},
    {0, kglllo, "library object load lock"},
};
const kgss_type_table state_table{state_types, 7};

int lc_name_check(kg_context *ctx, const kgl_name *name)
{
    return kg_test_host::of(ctx).fixed_names.count(std::string(name->name, name->name_length)) != 0;
}

size_t lc_local_name(kg_context *ctx, char *buffer)
{
    const std::string &name = kg_test_host::of(ctx).local_name;
    // No terminator is written and the buffer's size is not known here; it must hold the whole
    // name, 11 bytes for the default.
    name.copy(buffer, name.size());
    return name.size();
}

void extent_allocate(kg_context *ctx, kg_heap *, uint32_t wanted, uint32_t, uint32_t *size_out, void **extent_out,
                     uint32_t, void *, const char *)
{
    kg_test_host &host = kg_test_host::of(ctx);
    host.last_extent_request = wanted;
    if (host.signal_in_extent) {
        int code = host.signal_in_extent;
        // Cleared before raising, so the code is raised once and the next request proceeds
        // normally.
        host.signal_in_extent = 0;
        kgesec0(ctx, nullptr, code);
    }
    // With refuse_extents at 2, the next two requests get a null extent with the size left unset,
    // and the third is served.
    if (host.refuse_extents > 0) {
        --host.refuse_extents;
        *extent_out = nullptr;
        return;
    }
    void *block = std::malloc(wanted);
    host.extents.insert(block);
    *extent_out = block;
    *size_out = wanted;
}

void extent_release(kg_context *ctx, kg_heap *, void *extent, uint32_t)
{
    // Forgotten before it is freed, so the destructor, which frees what is still listed, does not
    // free it twice.
    kg_test_host::of(ctx).extents.erase(extent);
    std::free(extent);
}

int host_protect(kg_context *, void *address, size_t length, int mode)
{
    const int prot = mode == 1 ? PROT_NONE : mode == 2 ? PROT_READ : PROT_READ | PROT_WRITE;
    return mprotect(address, length, prot);
}

} // namespace

kg_test_host::~kg_test_host()
{
    for (void *block : extents)
        std::free(block);
}

void kg_test_host::make_top(uint32_t extent_size, uint32_t options)
{
    // The 16 entries must match the count given to kghini and the bucket count that sizes
    // top_storage.
    static const uint32_t sizes[16] = {0, 16, 32, 48, 64, 96, 128, 192, 256, 512, 1024, 2048, 4096, 8192, 16384, 65536};
    uint32_t kinds[16];
    for (uint32_t &k : kinds)
        k = KGH_KIND_FREEABLE;
    kghini(&ctx, top(), extent_size, nullptr, 28, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 16, sizes, kinds, options,
           "top-most PGA");
    // Both pointers are set only here, so code that needs the top or session heap must run after
    // make_top.
    ctx.top_heap = top();
    instantiation.session_heap = top();
}

kg_test_host::kg_test_host()
{
    vector.print = host_print;
    vector.write_error_log = host_log;
    vector.write_trace = host_trace;
    vector.flush = host_flush;
    vector.event_level = host_event;
    vector.dump = host_dump;
    vector.terminate = host_terminate;
    vector.list_repair_event = 10020;
    vector.default_product = "narbolt";
    vector.default_facility = "ZQN";
    vector.default_language = "AMERICAN_AMERICA.US7ASCII";
    vector.default_internal_code = 600;
    vector.default_fatal_code = 603;
    vector.out_of_memory_error = 4030;
    vector.out_of_memory_object_error = 4031;
    vector.heap_check_event = 10235;
    vector.latch_get = host_latch_get;
    vector.latch_free = host_latch_free;
    // The record and other pointers set here aim into this same object, which is why a host cannot
    // be copied.
    vector.heap_callbacks = &record;
    vector.page_protect = host_protect;
    vector.lc_get_child_latch = lc_child_get;
    vector.lc_free_child_latch = host_latch_free;
    vector.lc_get_parent_latch = lc_parent_or_load_get;
    vector.lc_free_parent_latch = lc_parent_or_load_free;
    vector.lc_wait = lc_wait;
    vector.lc_post = lc_post;
    vector.lc_owner_process = lc_owner_process;
    vector.lc_interrupt_check = lc_interrupt;
    // These fields are byte offsets from the start of an owner, so the kernel can reach
    // host-defined members without knowing the struct.
    vector.lc_session_field = offsetof(owner, session_value);
    vector.lc_call_heap_field = offsetof(owner, call_heap);
    vector.lc_session_wait_field = offsetof(owner, waiting);
    vector.lc_deadlock_message = 4020;
    vector.lc_lock_timeout_message = 4021;
    vector.lc_pin_timeout_message = 4021;
    vector.lc_short_wait_timeout_message = 4022;
    vector.lc_cannot_load_message = 4023;
    // One routine fills every slot; a test's loader tells the cases apart by the handle it
    // receives.
    for (auto &routine : vector.lc_load_routines)
        routine = lc_load_heaps;
    vector.lc_load = lc_load_entry;
    vector.lc_resolve_step = lc_resolve;
    vector.kgi_session_list_field = offsetof(owner, instantiations);
    // The instantiation messages are the kernel file's texts, clear of the language's own 65xx.
    for (int i = 0; i < 8; ++i)
        vector.kgi_messages[i] = 4060 + i;
    vector.lc_init_latch = lc_init_latch;
    vector.lc_latch_size = sizeof(pthread_mutex_t);
    vector.lc_name_check = lc_name_check;
    vector.lc_local_name = lc_local_name;
    vector.lc_name_parse_messages[0] = 2012;
    vector.lc_name_parse_messages[1] = 2013;
    vector.lc_heap_check_event = 10235;
    global.kgl_parent_latch = &parent_latch;
    global.kgl_load_latch = &load_latch;
    table[7].routine = reinterpret_cast<kg_routine>(extent_allocate);
    table[8].routine = reinterpret_cast<kg_routine>(extent_release);
    global.heap_latch = &latch;
    ctx.global = &global;
    ctx.vector = &vector;
    ctx.event_word = &event_word;
    ctx.latching_enabled = &latching_enabled;
    ctx.clock_word = &clock;
    ctx.page_size = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
    kgefpi(&ctx);
    ctx.state_types = &state_table;
    ctx.process = this;
    ctx.kgi_state = &instantiation;
    global.kgl_lock_type = 4;
    global.kgl_pin_type = 5;
    global.kgl_load_type = 6;
    owner *owners[4] = {&user, &session, &call, &transaction};
    // The user has no parent, and session, call and transaction all hang under it, so it must be
    // registered first. The context gets the address of a cell holding the owner pointer, not the
    // pointer itself.
    for (uint8_t i = 0; i < 4; ++i) {
        kgss_object *parent = i == 0 ? nullptr : &user.state;
        kgssad(&ctx, i, &owners[i]->state, parent);
        owners[i]->host = this;
        owner_cells[i] = owners[i];
        ctx.owner_cells[i] = &owner_cells[i];
    }
    session.session_value = 0x5E55;
}

void kg_test_host::join(kg_test_host &first)
{
    // Must precede kglpgi, which works on the context's global area; the first host has to outlive
    // this one's use of it. The child list is copied so that a parent get here locks the same
    // mutexes, and latches initialised later would not appear in it.
    ctx.global = &first.global;
    child_latches = first.child_latches;
    kglpgi(&ctx);
}
