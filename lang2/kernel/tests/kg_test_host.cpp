// The test host's service-vector entries.
#include "kg_test_host.h"

#include "library_cache.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void host_print(kg_context *ctx, const char *format, ...)
{
    char line[4096];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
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
    return found == events.end() ? 0 : found->second;
}

void host_dump(kg_context *ctx, int32_t level)
{
    kg_test_host &host = kg_test_host::of(ctx);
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

int lc_parent_get(kg_context *, void *latch, const char *, int, uint32_t)
{
    return pthread_mutex_lock(static_cast<pthread_mutex_t *>(latch)) == 0;
}

void lc_parent_free(kg_context *, void *latch, const char *)
{
    pthread_mutex_unlock(static_cast<pthread_mutex_t *>(latch));
}

void lc_init_latch(kg_context *, void *, void *latch)
{
    pthread_mutex_init(static_cast<pthread_mutex_t *>(latch), nullptr);
}

int lc_name_check(kg_context *ctx, const kgl_name *name)
{
    return kg_test_host::of(ctx).fixed_names.count(std::string(name->name, name->name_length)) != 0;
}

size_t lc_local_name(kg_context *ctx, char *buffer)
{
    const std::string &name = kg_test_host::of(ctx).local_name;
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
        host.signal_in_extent = 0;
        kgesec0(ctx, nullptr, code);
    }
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
    static const uint32_t sizes[16] = {0, 16, 32, 48, 64, 96, 128, 192, 256, 512, 1024, 2048, 4096, 8192, 16384, 65536};
    uint32_t kinds[16];
    for (uint32_t &k : kinds)
        k = KGH_KIND_FREEABLE;
    kghini(&ctx, top(), extent_size, nullptr, 28, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 16, sizes, kinds, options,
           "top-most PGA");
    ctx.top_heap = top();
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
    vector.heap_callbacks = &record;
    vector.page_protect = host_protect;
    vector.lc_get_child_latch = lc_child_get;
    vector.lc_free_child_latch = host_latch_free;
    vector.lc_get_parent_latch = lc_parent_get;
    vector.lc_free_parent_latch = lc_parent_free;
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
}
