// Latching and undo logging of recoverable heaps, their recovery by kghcln, the heap
// initialisation calls and the report every heap inconsistency prints before it signals.
//
// Entry points: kghing, kghinp, kghevt, kghcln.
//
// States of the recovery state (only meaningful under the heap latch):
//  1. idle: no heap, counts 0 (kghing, end of every bracket);
//  2. in operation: heap set, the heap's operation code nonzero, logs filling as words
//     change (begin, then the logged stores of heap.cpp);
//  3. committed: counts back to 0 inside an operation that goes on (commit), so that
//     nothing before that point is undone;
//  4. cut short: an error left state 2; kghcln undoes or completes by operation code and
//     returns to 1.
// A log that would overflow raises 17115 at once rather than write past its end.
#include "heap_internal.h"

#include <cstdio>

using namespace kgh;

namespace kgh {

// Saves a word's old value before the caller changes it. The kind picks one of three fixed-size
// logs.
void log_word(kg_context *ctx, log_kind kind, void *address, uint64_t old_value, uint32_t width)
{
    kg_heap_recovery_state &r = ctx->global->recovery;
    int32_t *count;
    kgh_log_entry *log;
    int32_t capacity;
    switch (kind) {
    case header_log: count = &r.header_count; log = r.header_log; capacity = KGH_HEADER_LOG; break;
    case previous_log: count = &r.previous_count; log = r.previous_log; capacity = KGH_PREVIOUS_LOG; break;
    default: count = &r.link_count; log = r.link_log; capacity = KGH_LINK_LOG; break;
    }
    if (*count >= capacity)
        internal_error(ctx, r.heap, 17115, address);
    log[*count] = {address, old_value, width};
    // The old value may come from memory never written; marking the copy defined keeps Valgrind
    // quiet when it is restored or printed.
    VALGRIND_MAKE_MEM_DEFINED(&log[*count].old_value, sizeof old_value);
    // Raised only after the entry is complete, so an undo reads no half-written entry.
    ++*count;
    if (ctx->global->step_hook)
        ctx->global->step_hook(ctx, r.header_count + r.previous_count + r.link_count);
}

// Only the outermost bracket takes the latch; nested ones raise the depth. The checks come after
// the latch, and each begin must be matched by an end.
void begin(kg_context *ctx, kg_heap *h, int where, void *address)
{
    if (h->recoverable && ctx->global) {
        if (ctx->latch_nesting == 0)
            ctx->vector->latch_get(ctx, ctx->global->heap_latch, 1, address, ctx->global->where[where]);
        ctx->latch_nesting += 1;
        ctx->global->recovery.heap = h;
    }
    if (ctx->check_flags)
        pre_operation_checks(ctx, h, static_cast<chunk *>(address));
}

void commit(kg_context *ctx)
{
    if (!ctx->global)
        return;
    kg_heap_recovery_state &r = ctx->global->recovery;
    r.header_count = r.previous_count = r.link_count = 0;
}

void end(kg_context *ctx, kg_heap *h)
{
    // Cleared before the logs are emptied: if an error comes between the two, kghcln finds code 0
    // and undoes nothing.
    h->operation = 0;
    if (!h->recoverable || !ctx->global)
        return;
    commit(ctx);
    ctx->global->recovery.result = nullptr;
    ctx->latch_nesting -= 1;
    if (ctx->latch_nesting == 0 && ctx->vector->latch_free)
        ctx->vector->latch_free(ctx, ctx->global->heap_latch);
}

namespace {

void restore(const kgh_log_entry *log, int32_t count)
{
    // Newest entry first, so that a word logged twice ends with its oldest value. For a word that
    // went from 5 to 6 to 7, the entries 5 and 6 are written back as 6, then 5.
    for (int32_t i = count - 1; i >= 0; --i)
        std::memcpy(log[i].address, &log[i].old_value, log[i].width);
}

} // namespace

// Order is kept within each log but not between them, so a word must be logged under one kind
// throughout an operation. The counts drop only at the end, which lets an interrupted undo be
// repeated.
void undo(kg_context *ctx)
{
    kg_heap_recovery_state &r = ctx->global->recovery;
    restore(r.header_log, r.header_count);
    restore(r.link_log, r.link_count);
    restore(r.previous_log, r.previous_count);
    r.header_count = r.link_count = r.previous_count = 0;
}

// Prints the report, recovers the heap if its latch is held, then signals. A call made while a
// report is running only prints and returns, so the code after such a call can still run.
void internal_error(kg_context *ctx, kg_heap *h, int32_t number, const void *address)
{
    const int32_t nesting = ctx->latch_nesting;
    const uint32_t flags = ctx->check_flags;
    ctx->check_flags = 0;
    const unsigned long a = reinterpret_cast<unsigned long>(address);
    auto dump_around = [&] {
        if (!a)
            return;
        kg::print(ctx, "***** Dump of memory around addr 0x%lx: \n", a);
        // Starts 512 bytes before the address but not below zero: address 300 gives a dump of 812
        // bytes from 0, address 4096 one of 1024 bytes from 3584.
        const char *from = a < 512 ? nullptr : static_cast<const char *>(address) - 512;
        const size_t length = static_cast<size_t>(a + 512 - reinterpret_cast<unsigned long>(from));
        kghmemdmp(ctx, ctx->vector->print, from, length);
    };
    if (ctx->heap_error_recursion) {
        // The first report sets the depth to 1 and each nested one adds 1, so beyond 5 the error
        // is signalled at once instead of printing deeper.
        if (ctx->heap_error_recursion > 5)
            kgesic1(ctx, ctx->default_facility, number, 0, static_cast<int32_t>(a));
        ++ctx->heap_error_recursion;
        kg::print(ctx, "**** Recursive heap error: %d addr=0x%lx, ds=%lx\n", number, a,
                  reinterpret_cast<unsigned long>(h));
        dump_around();
        --ctx->heap_error_recursion;
        ctx->check_flags = flags;
        return;
    }
    ctx->heap_error_recursion = 1;
    kg::print(ctx, "********** Internal heap ERROR %d addr=0x%lx *********\n\n", number, a);
    dump_around();
    if (h && h->recoverable && ctx->global && nesting > 0) {
        kg_heap_recovery_state &r = ctx->global->recovery;
        kg::print(ctx, "Recovery state: ds=%lx rtn=%lx *rtn=%lx szo=%d hdo=%d off=%d\n",
                  reinterpret_cast<unsigned long>(r.heap), reinterpret_cast<unsigned long>(r.result),
                  r.result ? reinterpret_cast<unsigned long>(*r.result) : 0ul, r.header_count, r.previous_count,
                  r.link_count);
        auto list = [&](const char *title, const kgh_log_entry *log, int32_t n) {
            kg::print(ctx, "%s", title);
            for (int32_t i = 0; i < n; ++i)
                kg::print(ctx, "  %lx %lx\n", reinterpret_cast<unsigned long>(log[i].address),
                          static_cast<unsigned long>(log[i].old_value));
        };
        list(" Szo:\n", r.header_log, r.header_count);
        list(" Hdo:\n", r.previous_log, r.previous_count);
        list(" Off:\n", r.link_log, r.link_count);
        kg::print(ctx, " Hla: %ld\n", static_cast<long>(nesting));
        // The dump comes before kghcln so that it shows the heap as the error left it, not as
        // recovery repaired it.
        heap_dump(ctx, h, false, true);
        kghcln(ctx, nullptr, nullptr);
        ctx->latch_nesting = 0;
        // Released once whatever the depth was, since nested brackets took the latch only once.
        if (ctx->vector->latch_free)
            ctx->vector->latch_free(ctx, ctx->global->heap_latch);
    } else {
        if (h)
            heap_dump(ctx, h, false, true);
        kg::print(ctx, " Hla: %ld\n\n", static_cast<long>(nesting));
    }
    // Reset before signalling, so that the next error gets a full report again.
    ctx->heap_error_recursion = 0;
    ctx->check_flags = flags;
    kgesic1(ctx, ctx->default_facility, number, 0, static_cast<int32_t>(a));
    kgepop(ctx, ctx->default_facility, kg::internal_code(ctx, ctx->default_facility));
}

} // namespace kgh

extern "C" {

void kgh_internal_error(kg_context *ctx, kg_heap *h, int32_t number, const void *address)
{
    internal_error(ctx, h, number, address);
    kgepop(ctx, ctx->default_facility, kg::internal_code(ctx, ctx->default_facility));
}

void kghing(kg_context *ctx)
{
    // All zero is the idle state: no heap, no child and empty logs.
    std::memset(&ctx->global->recovery, 0, sizeof ctx->global->recovery);
}

void kghevt(kg_context *ctx)
{
    ctx->check_flags = kg::events_on(ctx)
                           ? static_cast<uint32_t>(ctx->vector->event_level(ctx, static_cast<int32_t>(ctx->vector->heap_check_event)))
                           : 0;
}

void kghinp(kg_context *ctx, uint32_t page_size)
{
    ctx->latch_nesting = 0;
    ctx->page_size = page_size;
    ctx->object_text = nullptr;
    ctx->object_length = 0;
    kghevt(ctx);
}

void kghcln(kg_context *ctx, void *, void *)
{
    // Recovery runs with the heap latch already held. A depth of 1 keeps begin, in the calls made
    // below, from taking it again.
    ctx->latch_nesting = 1;
    ctx->check_flags = 0;
    kg_heap_recovery_state &r = ctx->global->recovery;
    if (r.header_count >= KGH_HEADER_LOG || r.link_count >= KGH_LINK_LOG || r.previous_count >= KGH_PREVIOUS_LOG)
        internal_error(ctx, r.heap, 17115, nullptr);
    auto recover = [&](kg_heap *h, bool as_child) {
        switch (h->operation) {
        case 0:
            break;
        case 1:
            if (h->new_extent) {
                auto *e = static_cast<extent *>(h->new_extent);
                // If the new extent is not yet at the head of the chain, the partial linking is
                // undone and kghaex adds it afresh; otherwise only its owner needs setting.
                if (h->extents != h->new_extent) {
                    undo(ctx);
                    e->owner = h;
                    kghaex(ctx, h, h->new_extent, h->new_extent_size);
                } else {
                    e->owner = h;
                }
                h->new_extent = nullptr;
            }
            break;
        case 2:
            // A result already delivered means the operation got far enough to stand; without one
            // it is undone.
            if (!(r.result && *r.result))
                undo(ctx);
            r.result = nullptr;
            r.operation_flags = 0;
            break;
        case 3:
            // The test is the reverse of code 2: here a result word set to null marks the
            // operation as done.
            if (!(r.result && *r.result == nullptr))
                undo(ctx);
            r.result = nullptr;
            r.operation_flags = 0;
            break;
        case 6:
            if (!as_child) {
                h->operation = 0;
                kghfrh(ctx, h);
                break;
            }
            [[fallthrough]];
        case 9:
            // The recurrent flags the rebalance cleared are not logged: undo, then do it again.
            if (as_child)
                internal_error(ctx, h, 17156, h);
            undo(ctx);
            // rebalance puts back the code it found, so this must be 0 first or the heap would be
            // left with code 9.
            h->operation = 0;
            rebalance_lru(ctx, h);
            break;
        case 4:
        case 5:
        case 7:
        case 8:
            // Of these codes only 5 is accepted for a child heap; the others raise 17156.
            if (as_child && h->operation != 5)
                internal_error(ctx, h, 17156, h);
            undo(ctx);
            break;
        default:
            kg::print(ctx, "\nBad heap recovery opcode: %d\n", h->operation);
            // internal_error may call kghcln itself; with the code cleared first, that call does
            // not land in this case again.
            h->operation = 0;
            internal_error(ctx, h, 17108, h);
        }
        h->operation = 0;
    };
    if (r.heap)
        recover(r.heap, false);
    // The child is recovered after the main heap, and skipped if it is the same heap, whose logs
    // have been dealt with.
    if (r.child && r.child != r.heap)
        recover(r.child, true);
    r.child = nullptr;
    r.header_count = r.previous_count = r.link_count = 0;
    r.result = nullptr;
    // Sets the check flags from the events again, as they were switched off above for the
    // recovery.
    kghevt(ctx);
    ctx->latch_nesting = 0;
}

} // extern "C"
