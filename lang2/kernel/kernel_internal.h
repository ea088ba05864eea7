// What the kernel's files share and callers do not see: the host's print, the event
// checks, the nested dump, and the facility codes that stand in when none is given.
#pragma once

#include "narbolt.h"

#include <cstdarg>

// Memory checkers are told about the kernel's deliberate looks at memory it does not own
// (dumps, readability probes, undo logs of words never written); outside valgrind these
// requests cost nothing.
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#else
#define VALGRIND_MAKE_MEM_DEFINED(address, length) ((void)0)
#define VALGRIND_DISABLE_ERROR_REPORTING ((void)0)
#define VALGRIND_ENABLE_ERROR_REPORTING ((void)0)
#endif

namespace kg {

// The vector's print entry, when the host gave one.
void print(kg_context *ctx, const char *format, ...) __attribute__((format(printf, 2, 3)));

inline bool events_on(const kg_context *ctx)
{
    return ctx->event_word && *ctx->event_word && ctx->vector && ctx->vector->event_level;
}

// The level the host set for an event, 0 while events are off.
inline int32_t event_level(kg_context *ctx, int32_t event)
{
    return events_on(ctx) ? ctx->vector->event_level(ctx, event) : 0;
}

inline int32_t internal_code(const kg_context *ctx, const kg_message_facility *f)
{
    return f ? f->internal_code : static_cast<int32_t>(ctx->vector->default_internal_code);
}

inline int32_t fatal_code(const kg_context *ctx, const kg_message_facility *f)
{
    return f ? f->fatal_code : static_cast<int32_t>(ctx->vector->default_fatal_code);
}

// The host's dump at level 3, nested at most eight deep; past that the text is printed.
void nested_dump(kg_context *ctx, const char *limit_text);

// Copies bytes the kernel looks at on purpose without owning them (memory around a dump's
// address, the bytes before an extent): hidden from the memory checkers. The source must
// be readable (kg_memory_unreadable).
void read_unchecked(void *destination, const void *source, size_t length);

// The arguments of an entry, collected for rendering: at most eight.
struct entry_arguments {
    const char *text[8];
    size_t length[8];
    size_t count;
};
void collect_arguments(const kg_error_entry &entry, entry_arguments &out);

// The decimal digits of an unsigned 32-bit number, without a terminator; their count.
size_t unsigned_digits(uint32_t value, char out[10]);

} // namespace kg
