// The test host's service-vector entries.
#include "kg_test_host.h"

#include <cstdarg>
#include <cstdio>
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

void host_dump(kg_context *ctx, int32_t)
{
    kg_test_host &host = kg_test_host::of(ctx);
    ++host.dumps;
    if (host.dump_raises)
        kgeric0(ctx, nullptr, 1);
}

void host_terminate(kg_context *)
{
    std::fputs("terminated by the kernel\n", stderr);
    _exit(3);
}

} // namespace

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
    ctx.vector = &vector;
    ctx.event_word = &event_word;
    ctx.latching_enabled = &latching_enabled;
    ctx.clock_word = &clock;
    ctx.page_size = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
    kgefpi(&ctx);
}
