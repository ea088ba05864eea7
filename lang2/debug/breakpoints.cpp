// Breakpoints and stepping: the session's breakpoint table, the breakpoint byte planted into
// the code a debugged context runs (its memory holds its own copy of the unit's pages), the
// step window of a line, and the list of debugged contexts the interpreter keeps.
//
// Invariants:
//  1. A local, enabled entry with a nonzero offset has byte 255 at that offset in every
//     running context of its unit; the byte goes back only when no other such entry of the
//     unit has the same offset.
//  2. Entry 0 of the table holds its capacity; numbers are indexes 1 .. capacity - 1; an entry
//     with flags 0 is free and is taken again first.
//
// Entry points: pbbline, pbbentry, pbbdelete, pbbenable, pbbdisable, pfrpbs, pbbfset, pbbget,
// pbb_set_step_window, pbb_frame_step, pbb_reapply; the interpreter calls pbb_run_started and
// pbb_run_ended around a debugged run.
#include "debugger.h"
#include "internal_errors.h"
#include "remote.h"

#include "narbolt.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Raised through pppjmp, not returned. The first three come up while a breakpoint byte is planted
// or taken out, and guarded turns them into the calling entry point's failure status;
// ABORT_REFUSED leaves pbbabort_rpc unguarded.
enum { SHARED_PAGE = 78102, NOT_PLANTED = 78103, NO_UNIT = 78104, ABORT_REFUSED = 78105 };
// GROWTH is both the first capacity and the increment. As entry 0 is not a breakpoint, a new table
// offers numbers 1 to 4, and one that has grown once offers 1 to 9.
enum { GROWTH = 5, INLINE_NAME = 75 };

// One debugged run. pbb_run_started allocates the cell and pbb_run_ended frees it; the context it
// points to is not owned by the list. New cells go to the front, so following next leads to runs
// that started earlier.
struct cell {
    pei_context *ictx;
    cell *next;
};

// The capacity here and the copy in entries[0].offset have to change together.
struct table_head {
    uint32_t capacity;
    pbb_entry *entries;
};

uint32_t le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

table_head *head(psi_engine_context *ectx)
{
    return ectx->session ? static_cast<table_head *>(ectx->session->breakpoints) : nullptr;
}

// Creates the table on first use and needs a session, since the result is stored there. Nothing
// here writes the flags of the new entries, so their being free depends on the allocation coming
// back zeroed.
table_head *table(psi_engine_context *ectx)
{
    table_head *t = head(ectx);
    if (t)
        return t;
    kg_context *k = ectx->kctx;
    t = static_cast<table_head *>(kghalf(k, ectx->session_heap, sizeof(table_head), 1, nullptr, "PL: PLIUBPT"));
    t->capacity = GROWTH;
    t->entries = static_cast<pbb_entry *>(
        kghalf(k, ectx->session_heap, GROWTH * sizeof(pbb_entry), 1, nullptr, "PL: PLIUBPT"));
    t->entries[0].offset = GROWTH;
    ectx->session->breakpoints = t;
    return t;
}

// Name, owner and link are stored back to back with no terminator, so the three lengths alone mark
// the end: name P1 and owner APP are kept as P1APP with lengths 2, 3 and 0.
std::string name_text(const pbb_entry &e)
{
    const char *text = e.long_name ? e.long_name : e.inline_name;
    return std::string(text, e.name_length + e.owner_length + e.link_length);
}

bool same_name(const pbb_entry &e, const pl_library_unit *u)
{
    // The joined text is ambiguous by itself: AB with owner C and A with owner BC both give ABC.
    // That is why the three lengths are compared as well. A null part counts as empty.
    auto len = [](const char *s) { return s ? std::strlen(s) : 0; };
    const std::string want = std::string(u->name ? u->name : "") + (u->owner ? u->owner : "") + (u->link ? u->link : "");
    return e.named && e.name_length == len(u->name) && e.owner_length == len(u->owner) &&
           e.link_length == len(u->link) && name_text(e) == want;
}

// The session's unit that the entry names (the library cache of this engine is its unit table).
pl_library_unit *unit_of(psi_engine_context *ectx, const pbb_entry &e)
{
    // Entries carry a name and no unit pointer, so the unit is looked up afresh for each
    // operation. Null means that no unit in the session has that name now, and callers must handle
    // it.
    psi_session_record *s = ectx->session;
    for (uint32_t i = 0; s && i < s->unit_count; ++i)
        if (pl_library_unit *u = s->units[i]; u && same_name(e, u))
            return u;
    return nullptr;
}

// The line table of a unit's code descriptor: count and first entry, 0 without one.
uint32_t line_table(psi_engine_context *ectx, pl_library_unit *unit, const uint8_t **at)
{
    const pl_part_ref *d = pmc_part(ectx, unit, PMC_PART_DESCRIPTOR);
    if (!d || d->size < PMC_DESCRIPTOR_HEADER)
        return 0;
    const uint8_t *p = static_cast<const uint8_t *>(d->data);
    if (le32(p) != PMC_DESCRIPTOR_VERSION)
        return 0;
    const uint32_t count = le32(p + 20) & 0xffff, offset = le32(p + 24);
    // The offset is tested first so that the subtraction cannot wrap, and dividing avoids
    // multiplying an untested count. With size 100 and offset 84, 16 bytes remain: a count of 2
    // passes and 3 is refused.
    if (offset > d->size || count > (d->size - offset) / 8)
        return 0;
    *at = p + offset;
    return count;
}

// Turns a line or entry number into a code offset, with 0 meaning that there is none. Callers and
// plant rely on that 0, so a real breakpoint cannot sit at offset 0.
uint32_t resolve(psi_engine_context *ectx, pl_library_unit *unit, uint32_t flags, uint32_t number)
{
    if (flags & PBB_LINE) {
        const uint8_t *lines = nullptr;
        const uint32_t n = line_table(ectx, unit, &lines);
        // Each record is 8 bytes, the code offset followed by a word whose low 16 bits are the
        // line. The first match wins, so a line with several records stops at the one listed
        // first.
        for (uint32_t i = 0; i < n; ++i)
            if ((le32(lines + 8 * i + 4) & 0xffff) == number)
                return le32(lines + 8 * i);
        return 0;
    }
    const pl_part_ref *entries = pmc_part(ectx, unit, PMC_PART_ENTRIES);
    const pl_part_ref *count = pmc_part(ectx, unit, PMC_PART_RECORDS);
    if (!entries || !count || number == 0 || number > le32(static_cast<const uint8_t *>(count->data)) ||
        12 * number > entries->size)
        return 0;
    // Entry numbers start at 1 and records are 12 bytes long, so entry 3 is read at byte 24.
    const uint32_t offset = le32(static_cast<const uint8_t *>(entries->data) + 12 * (number - 1));
    // A stored 0 is passed on as 0; adding 6 to it would make a missing entry look like code at
    // offset 6.
    return offset ? offset + 6 : 0;
}

// The byte of the context's own copy of the code at a code offset, or null.
uint8_t *code_byte(pei_context *ictx, uint32_t offset)
{
    const pmc_memory &m = ictx->memory;
    const uint32_t page = offset / PMC_PAGE_SIZE;
    if (!m.bytes || page >= m.page_count)
        return nullptr;
    // A page record is 24 bytes: the page's address in the context's memory, then at 8 the code
    // offset it starts with and at 12 its length.
    const uint8_t *e = m.bytes + m.page_table + 24 * page;
    const uint32_t base = le32(e), start = le32(e + 8), length = le32(e + 12);
    // One unsigned comparison covers both ends. With start 100 and length 50, offset 150 gives 50
    // and is refused, while offset 90 wraps to a huge value and is refused too.
    if (offset - start >= length)
        return nullptr;
    return pmc_at(ictx, base + offset - start, 1);
}

cell *debugged(psi_engine_context *ectx)
{
    return ectx->process ? static_cast<cell *>(ectx->process->debugged_contexts) : nullptr;
}

// Planting twice does no harm: the old byte is not saved here, because pbb_original_byte reads it
// from the unit's own code when it is needed. Free, disabled, remote and unresolved entries are
// passed over.
void plant(pei_context *ictx, const pbb_entry &e)
{
    if (!e.flags || (e.flags & (PBB_DISABLED | PBB_REMOTE)) || !e.offset)
        return;
    if (uint8_t *b = code_byte(ictx, e.offset))
        *b = PMC_BREAKPOINT;
}

void plant_everywhere(psi_engine_context *ectx, pl_library_unit *unit, const pbb_entry &e)
{
    if (!unit)
        pppjmp(ectx, NO_UNIT, 0, 0);
    for (cell *c = debugged(ectx); c; c = c->next)
        if (c->ictx->unit == unit)
            plant(c->ictx, e);
}

// Needs an existing table and a checked number. It ignores the entry's own flags, so pbbdisable
// may mark the entry first, but it does read the offset, so that must still be in place.
void remove_patch(psi_engine_context *ectx, pl_library_unit *unit, uint32_t number)
{
    table_head *t = head(ectx);
    const pbb_entry &e = t->entries[number];
    if (!e.offset)
        return;
    // Two entries can share one byte, for instance a line and an entry point that both resolve to
    // offset 40. While the other one is active the byte has to stay, or that breakpoint would
    // silently stop working.
    for (uint32_t i = 1; i < t->capacity; ++i) {
        const pbb_entry &o = t->entries[i];
        if (i != number && o.flags && !(o.flags & (PBB_DISABLED | PBB_REMOTE)) && o.offset == e.offset &&
            unit_of(ectx, o) == unit)
            return;
    }
    for (cell *c = debugged(ectx); c; c = c->next) {
        if (c->ictx->unit != unit)
            continue;
        uint8_t *b = code_byte(c->ictx, e.offset);
        if (!b)
            pppjmp(ectx, SHARED_PAGE, 0, 0);
        // The original is written back only over a byte that is still the breakpoint; anything
        // else means the context's copy and the table disagree, and that is raised as an error.
        if (*b != PMC_BREAKPOINT)
            pppjmp(ectx, NOT_PLANTED, 0, 0);
        *b = static_cast<uint8_t>(pbb_original_byte(c->ictx, e.offset));
    }
}

// Without a host callback the result is 0, the same as success, and the request is left as it was.
// Callers zero the array beforehand, so an answer slot then reads as 0.
int32_t command(psi_engine_context *ectx, uintptr_t *request)
{
    psi_host_callback host =
        ectx->process && ectx->process->callbacks ? ectx->process->callbacks[PBB_COMMAND_SLOT] : nullptr;
    return host ? static_cast<int32_t>(host(ectx, ectx->host_handle, request)) : 0;
}

int32_t set(psi_engine_context *ectx, pl_library_unit *unit, uint32_t kind, uint32_t value, uint32_t *number)
{
    *number = 0;
    if (!unit)
        return PBB_NULL_ARGUMENT;
    uint32_t offset = 0, host_id = 0, flags = kind;
    // Units with this flag are handled by the host: slot 7 carries the unit, slot 8 the line or
    // entry number, and slot 9 brings back the host's own identifier. The local offset stays 0 for
    // them, so nothing is planted here.
    if (unit->flags & 2) {
        uintptr_t request[18] = {kind == PBB_LINE ? 21u : 22u, 0};
        request[7] = reinterpret_cast<uintptr_t>(unit);
        request[8] = value;
        if (const int32_t r = command(ectx, request))
            return r;
        host_id = static_cast<uint32_t>(request[9]);
        flags |= PBB_REMOTE;
    } else {
        offset = resolve(ectx, unit, kind, value);
        if (!offset)
            return PBB_NO_CODE;
    }
    if (!unit->name)
        return PBB_NO_NAME;
    // Fetched only after the target has been resolved, so a request for a line without code does
    // not create a table.
    table_head *t = table(ectx);
    uint32_t n = 1;
    while (n < t->capacity && t->entries[n].flags)
        ++n;
    if (n == t->capacity) {
        // Full: five more entries, free, behind the ones there are.
        kg_context *k = ectx->kctx;
        const uint32_t grown = t->capacity + GROWTH;
        auto *entries =
            static_cast<pbb_entry *>(kghalf(k, ectx->session_heap, grown * sizeof(pbb_entry), 1, nullptr, "PL: PLIUBPT"));
        // The copy takes the long_name pointers along, so the new array now owns those buffers and
        // only the old array itself is freed. Pointers into the old array are dead from here on.
        std::memcpy(entries, t->entries, t->capacity * sizeof(pbb_entry));
        kghfrf(k, ectx->session_heap, t->entries, "PL: PLIUBPT");
        t->entries = entries;
        t->capacity = grown;
        // The copied entry 0 still holds the former capacity. After growth from 5 to 10, n is 5,
        // the first of the new free entries.
        entries[0].offset = grown;
    }
    // Bound only now, because growth may have moved the array.
    pbb_entry &e = t->entries[n];
    e.offset = offset;
    e.flags = flags;
    e.number = value;
    e.host_id = host_id;
    const std::string name = unit->name, owner = unit->owner ? unit->owner : "", link = unit->link ? unit->link : "";
    const std::string text = name + owner + link;
    e.name_length = static_cast<uint32_t>(name.size());
    e.owner_length = static_cast<uint8_t>(owner.size());
    e.link_length = static_cast<uint8_t>(link.size());
    e.namespace_ = 1;
    e.body_bit = unit->kind == 11 ? 2 : 0;
    // A freed entry keeps its long_name buffer, and a later breakpoint in the same slot uses it
    // again, even for a short name, since name_text prefers long_name whenever it is set.
    const uint32_t room = e.long_name ? e.long_capacity : uint32_t{INLINE_NAME};
    if (text.size() > room) {
        if (e.long_name)
            kghfrf(ectx->kctx, ectx->session_heap, e.long_name, "PBB:CD");
        // The 30 spare bytes save reallocations: an 80-byte text gets a buffer of 110, which then
        // serves any text up to that length.
        e.long_capacity = static_cast<uint32_t>(text.size()) + 30;
        e.long_name = static_cast<char *>(kghalf(ectx->kctx, ectx->session_heap, e.long_capacity, 0, nullptr, "PBB:CD"));
    }
    std::memcpy(e.long_name ? e.long_name : e.inline_name, text.data(), text.size());
    e.named = 1;
    if (!(flags & PBB_REMOTE))
        plant_everywhere(ectx, unit, e);
    *number = n;
    return PBB_OK;
}

// Runs body under the kernel's error protection, so that an error raised with pppjmp inside it
// comes back as the status failed instead of unwinding into the debugger. The body's own result
// gets out through the captured status.
template <class Body>
int32_t guarded(psi_engine_context *ectx, int32_t failed, Body body)
{
    int32_t status = failed;
    if (kge_protected(ectx->kctx, [&] { status = body(); }, [&](int) {}))
        return failed;
    return status;
}

// A number that names an entry in use, or the status that says why not.
int32_t check(psi_engine_context *ectx, uint32_t number)
{
    // Number 0 is refused because that entry holds the capacity. The table must exist before its
    // entries are read, so a session that has set no breakpoint gets PBB_BAD_NUMBER for any
    // number.
    table_head *t = head(ectx);
    if (!t || number == 0 || number >= t->capacity)
        return PBB_BAD_NUMBER;
    return t->entries[number].flags ? PBB_OK : PBB_FREE_SLOT;
}

// The code offset of a register block's PC.
uint32_t pc_offset(pei_context *ictx, const uint32_t *regs, uint32_t page)
{
    // The reverse of code_byte: the PC is an address in the context's memory. With PC 5010 on a
    // page at address 5000 whose code starts at 4096, the result is 4106. A page outside the table
    // gives 0.
    const pmc_memory &m = ictx->memory;
    if (!m.bytes || page >= m.page_count)
        return 0;
    const uint8_t *e = m.bytes + m.page_table + 24 * page;
    return regs[PMC_PC] - le32(e) + le32(e + 8);
}

} // namespace

extern "C" {

// Reads the unit's code part, which planting leaves alone because it writes to the contexts'
// copies. An offset outside the code is raised as an error, so the result is a byte value from 0
// to 255.
int32_t pbb_original_byte(pei_context *ictx, uint32_t offset)
{
    const pl_part_ref *code = ictx->unit ? pmc_part(ictx->ectx, ictx->unit, PMC_PART_CODE) : nullptr;
    if (!code || offset >= code->size)
        pppjmp(ictx->ectx, INTERNAL_RUNTIME_ADDRESS, 0, 0);
    return static_cast<const uint8_t *>(code->data)[offset];
}

int32_t pbbline(psi_engine_context *ectx, pl_library_unit *unit, uint32_t line, uint32_t *number)
{
    return guarded(ectx, PBB_NO_CODE, [&] { return set(ectx, unit, PBB_LINE, line, number); });
}

int32_t pbbentry(psi_engine_context *ectx, pl_library_unit *unit, uint32_t entry, uint32_t *number)
{
    return guarded(ectx, PBB_NO_CODE, [&] { return set(ectx, unit, PBB_ENTRY, entry, number); });
}

int32_t pbbdelete(psi_engine_context *ectx, uint32_t number)
{
    if (const int32_t r = check(ectx, number))
        return r;
    return guarded(ectx, PBB_BAD_NUMBER, [&]() -> int32_t {
        pbb_entry &e = head(ectx)->entries[number];
        pl_library_unit *unit = unit_of(ectx, e);
        int32_t status = PBB_OK;
        // The entry is freed even though its unit can no longer be found; the status just tells
        // the caller so.
        if (!unit) {
            status = PBB_UNIT_GONE;
        } else if (e.flags & PBB_REMOTE) {
            uintptr_t request[18] = {4, 0};
            request[7] = reinterpret_cast<uintptr_t>(unit);
            request[9] = e.host_id;
            // If the host refuses, the entry stays in use, so that the deletion can be tried
            // again.
            if ((status = command(ectx, request)) != 0)
                return status;
        } else if (!(e.flags & PBB_DISABLED)) {
            remove_patch(ectx, unit, number);
        }
        // Cleared last, since remove_patch needs the offset. If it raises an error, this point is
        // not reached and the entry remains. The name buffer is kept for the slot's next use.
        e.flags = 0;
        e.offset = 0;
        return status;
    });
}

int32_t pbbenable(psi_engine_context *ectx, uint32_t number)
{
    if (const int32_t r = check(ectx, number))
        return r;
    return guarded(ectx, PBB_BAD_NUMBER, [&]() -> int32_t {
        pbb_entry &e = head(ectx)->entries[number];
        if (!(e.flags & PBB_DISABLED))
            return PBB_OK;
        if (e.flags & PBB_REMOTE) {
            uintptr_t request[18] = {7, 0};
            request[9] = e.host_id;
            const int32_t r = command(ectx, request);
            e.flags &= ~static_cast<uint32_t>(PBB_DISABLED);
            return r;
        }
        // The flag has to go before planting, because plant passes over disabled entries.
        e.flags &= ~static_cast<uint32_t>(PBB_DISABLED);
        pl_library_unit *unit = unit_of(ectx, e);
        if (!unit)
            return PBB_UNIT_GONE;
        // An offset of 0 is left by pbb_reapply when the line or entry had no code at that time.
        // It is looked up again here; if it is still 0, the entry is enabled but nothing is
        // planted.
        if (!e.offset)
            e.offset = resolve(ectx, unit, e.flags, e.number);
        plant_everywhere(ectx, unit, e);
        return PBB_OK;
    });
}

int32_t pbbdisable(psi_engine_context *ectx, uint32_t number)
{
    if (const int32_t r = check(ectx, number))
        return r;
    return guarded(ectx, PBB_BAD_NUMBER, [&]() -> int32_t {
        pbb_entry &e = head(ectx)->entries[number];
        if (e.flags & PBB_DISABLED)
            return PBB_OK;
        e.flags |= PBB_DISABLED;
        if (e.flags & PBB_REMOTE) {
            uintptr_t request[18] = {5, 0};
            request[9] = e.host_id;
            return command(ectx, request);
        }
        // With the unit gone there is no code to restore, and disabling still succeeds.
        if (pl_library_unit *unit = unit_of(ectx, e))
            remove_patch(ectx, unit, number);
        return PBB_OK;
    });
}

// The array is lent, not copied, and stays valid until a new breakpoint makes the table grow.
// Index 0 is included in the capacity but is not a breakpoint.
const pbb_entry *pbb_table(psi_engine_context *ectx, uint32_t *capacity)
{
    table_head *t = head(ectx);
    *capacity = t ? t->capacity : 0;
    return t ? t->entries : nullptr;
}

void pfrpbs(psi_engine_context *ectx, pbb_print print, void *data)
{
    table_head *t = head(ectx);
    if (!t) {
        print(data, "No breakpoints currently set\n");
        return;
    }
    for (uint32_t n = 1; n < t->capacity; ++n) {
        const pbb_entry &e = t->entries[n];
        print(data, "%2d.  ", static_cast<int>(n));
        if (!e.flags) {
            print(data, "unused\n");
            continue;
        }
        std::string name = name_text(e).substr(0, e.name_length);
        if (name.empty())
            name = "<ANONYMOUS>";
        const char *kind = (e.flags & PBB_ENTRY) ? "Entry" : (e.flags & PBB_LINE) ? "Line" : "???";
        print(data, "%s,  %s %2d  [offset %3d] ", name.c_str(), kind, static_cast<int>(e.number),
              static_cast<int>(e.offset));
        if (e.flags & PBB_REMOTE)
            print(data, "[Remote, entry %2d]", static_cast<int>(e.host_id));
        if (e.flags & PBB_DISABLED)
            print(data, "Disabled.  ");
        print(data, "\n");
    }
}

// Also gives the flags to the runs behind this one in the list, which started earlier, so that
// stepping carries on when control returns to them. In a list C, B, A, a call for B changes B and
// A and leaves C alone. A context not in the list changes by itself.
uint32_t pbbfset(pei_context *ictx, uint32_t flags)
{
    ictx->flags = flags;
    bool after = false;
    for (cell *c = debugged(ictx->ectx); c; c = c->next) {
        if (after)
            c->ictx->flags = flags;
        after = after || c->ictx == ictx;
    }
    return flags;
}

uint32_t pbbfget(pei_context *ictx) { return ictx->flags; }

uint32_t pbbset(pei_context *ictx, const uint32_t *request)
{
    if (request[0] & 1)
        pbbfset(ictx, request[1]);
    return 0;
}

// The bits of request[0] choose the answers: 1 puts the flags in slot 1, 2 the call depth in slot
// 2, 4 the breakpoint number in slot 3, and 8 the line in slot 4 and the unit in slot 5.
int32_t pbbget(pei_context *ictx, uintptr_t *request)
{
    psi_engine_context *ectx = ictx->ectx;
    const uintptr_t bits = request[0];
    // While the interpreter has published live registers, the saved ones may be behind, so the
    // live ones and the live page take precedence.
    const uint32_t *regs = ictx->live_registers ? ictx->live_registers : ictx->registers;
    const uint32_t page = ictx->live_page ? *ictx->live_page : ictx->page;
    if (bits & 1)
        request[1] = ictx->flags;
    if (bits == 1)
        return 0;
    uint32_t depth_base = 0;
    if (ictx->debug_call_depth == 1 || ictx->debug_call_depth == 2) {
        uintptr_t ask[18] = {9, 0};
        // Slot 5 serves as input here, before it is overwritten below: when it is 0, the host is
        // not asked for the line and unit.
        ask[7] = bits & (request[5] ? ~0u : ~8u);
        for (int i = 12; i < 18; ++i)
            ask[i] = 0;
        if (const int32_t r = command(ectx, ask))
            return r;
        depth_base = static_cast<uint32_t>(ask[8]);
    }
    if (bits & 2) {
        uint32_t depth = depth_base;
        bool after = false;
        // Counts the frames of this context and of the runs that started before it, on top of the
        // host's depth. With 3 frames here, 2 in an earlier run and a base of 1, the depth is 6.
        // Newer runs are skipped.
        for (cell *c = debugged(ectx); c; c = c->next) {
            if (c->ictx != ictx && !after)
                continue;
            after = true;
            const uint32_t *r = c->ictx->live_registers ? c->ictx->live_registers : c->ictx->registers;
            for (uint32_t record = r[PMC_ST]; record;) {
                ++depth;
                const uint8_t *p = pmc_at(c->ictx, record + PMC_FRAME_PREVIOUS, 4);
                record = p ? le32(p) : 0;
            }
        }
        if (!after)
            for (uint32_t record = regs[PMC_ST]; record;) {
                ++depth;
                const uint8_t *p = pmc_at(ictx, record + PMC_FRAME_PREVIOUS, 4);
                record = p ? le32(p) : 0;
            }
        request[2] = depth;
    }
    const uint32_t offset = pc_offset(ictx, regs, page);
    if (bits & 4) {
        request[3] = 0;
        if (table_head *t = head(ectx))
            for (uint32_t n = 1; n < t->capacity; ++n) {
                const pbb_entry &e = t->entries[n];
                // The unit is compared too, because the same offset exists in many units. If
                // several entries share the spot, the lowest number is reported; 0 means that the
                // context is not at an active local breakpoint.
                if (e.flags && !(e.flags & (PBB_DISABLED | PBB_REMOTE)) && e.offset == offset &&
                    unit_of(ectx, e) == ictx->unit) {
                    request[3] = n;
                    break;
                }
            }
    }
    if (bits & 8) {
        request[5] = reinterpret_cast<uintptr_t>(ictx->unit);
        request[4] = pfrfln(ictx, regs, page);
    }
    return 0;
}

pei_context *pbb_lu_to_plio(psi_engine_context *ectx, pl_library_unit *unit)
{
    for (cell *c = debugged(ectx); c; c = c->next)
        if (c->ictx->unit == unit)
            return c->ictx;
    return nullptr;
}

void pbbabort_rpc(pei_context *ictx)
{
    psi_engine_context *ectx = ictx->ectx;
    const bool debugged_run = ictx->kind == PEI_KIND_INDEPENDENT || (ectx->session && ectx->session->session_mode == 2);
    if ((ictx->debug_call_depth == 1 || ictx->debug_call_depth == 2) && debugged_run && ectx->process &&
        ectx->process->callbacks && ectx->process->callbacks[PBB_COMMAND_SLOT]) {
        ictx->debug_call_depth = 2;
        uintptr_t request[18] = {3, 120};
        request[7] = reinterpret_cast<uintptr_t>(ictx);
        request[8] = 8192;
        if (command(ectx, request))
            pppjmp(ectx, ABORT_REFUSED, 0, 0);
        ictx->in_remote_call = 0;
    }
    // A call the debugger drives in mode 2 is made to its end: the marshalling again while it
    // is interrupted.
    auto *r = static_cast<per_remote_state *>(ictx->debug_remote_record);
    if (r && r->remote_debug_mode == PRI_MODE_DRIVEN) {
        if (r->descriptor) {
            ictx->registers[PMC_AP] = ictx->registers[PMC_FP];
            uint32_t pairs[20] = {};
            // The cursors live on this stack frame, two words for each of the 10 places, and are
            // lent to the record for the duration of the loop. They are taken back below, before
            // the array goes out of scope.
            r->ref_cursors = pairs;
            r->ref_capacity = 10;
            r->ref_count = 0;
            // Each interruption means that the call has not finished, so it is resumed until
            // prirpc reports something else.
            while (prirpc(ictx, r->descriptor, r) == PRI_INTERRUPTED) {
            }
            r->ref_cursors = nullptr;
            r->ref_capacity = r->ref_count = 0;
        }
        r->remote_debug_mode = PRI_MODE_NORMAL;
        r->ictx = nullptr;
        ictx->in_remote_call = 0;
        ictx->debug_waiting = 0;
    }
    ictx->flags = 0;
    ictx->debug_call_depth = 0;
}

// Plants the session's breakpoints into one context's memory. Run it again whenever that memory
// gets a new copy of the code, as the bytes planted earlier are not in it.
void pbb_reapply(pei_context *ictx)
{
    psi_engine_context *ectx = ictx->ectx;
    table_head *t = head(ectx);
    if (!t || !ictx->unit)
        return;
    for (uint32_t n = 1; n < t->capacity; ++n) {
        pbb_entry &e = t->entries[n];
        if (!e.flags || (e.flags & PBB_REMOTE) || !same_name(e, ictx->unit))
            continue;
        // The number is what the user asked for, and the offset is only derived from it, so it is
        // worked out anew for the unit as it is now. Disabled entries are updated as well, but
        // plant skips them.
        e.offset = resolve(ectx, ictx->unit, e.flags, e.number);
        plant(ictx, e);
    }
}

void pbb_run_started(pei_context *ictx)
{
    psi_engine_context *ectx = ictx->ectx;
    if (!ectx->process)
        return;
    auto *c = static_cast<cell *>(kghalf(ectx->kctx, ectx->session_heap, sizeof(cell), 1, nullptr, "PBB: debugged"));
    c->ictx = ictx;
    c->next = debugged(ectx);
    ectx->process->debugged_contexts = c;
    pbb_reapply(ictx);
}

void pbb_run_ended(pei_context *ictx)
{
    psi_engine_context *ectx = ictx->ectx;
    if (!ectx->process)
        return;
    // Walking by the address of the link lets the first cell and a later one be unlinked in the
    // same way. Only the newest cell of the context is removed, so each start needs its own end.
    for (cell **at = reinterpret_cast<cell **>(&ectx->process->debugged_contexts); *at; at = &(*at)->next)
        if ((*at)->ictx == ictx) {
            cell *gone = *at;
            *at = gone->next;
            kghfrf(ectx->kctx, ectx->session_heap, gone, "PBB: debugged");
            return;
        }
}

void pbb_set_step_window(pei_context *ictx, const uint32_t *regs, uint32_t page)
{
    psi_engine_context *ectx = ictx->ectx;
    const uint32_t offset = pc_offset(ictx, regs, page);
    const uint8_t *lines = nullptr;
    const uint32_t n = ictx->unit ? line_table(ectx, ictx->unit, &lines) : 0;
    const pl_part_ref *code = ictx->unit ? pmc_part(ectx, ictx->unit, PMC_PART_CODE) : nullptr;
    const uint32_t end = code ? code->size : 0;
    // These values stand when the PC lies before the first line record: the window then runs from
    // 0 to that record, or over the whole code if there are no lines.
    uint32_t start = 0, stop = n ? le32(lines) : end;
    // Searching backwards finds the last record at or before the PC, which relies on ascending
    // offsets. With records at 10, 24 and 40 and a code size of 60, offset 30 gives the window 24
    // to 40 and offset 50 gives 40 to 60.
    for (uint32_t i = n; i-- > 0;)
        if (le32(lines + 8 * i) <= offset) {
            start = le32(lines + 8 * i);
            stop = i + 1 < n ? le32(lines + 8 * (i + 1)) : end;
            break;
        }
    ictx->step_start = start;
    ictx->step_end = stop;
    ictx->step_count = 1;
}

void pbb_frame_step(pei_context *ictx, uint32_t mode, uint32_t record)
{
    uint8_t *flags = pmc_at(ictx, record + PMC_FRAME_STEP_FLAGS, 4);
    if (!flags)
        return;
    uint32_t f = le32(flags);
    bool stop = false;
    // Stepping into marks the frame with bits 1 and 4 and opens a new step window at once,
    // whatever mode says.
    if (ictx->flags & PBB_STEP_INTO) {
        f |= 5;
        stop = true;
    } else if (mode & 1) {
        f = (f | 1) & ~4u;
        // The count is of frame events still to pass: 1 stops at this one, 3 at the third.
        // pbb_set_step_window then puts it back to 1.
        stop = --ictx->step_count <= 0;
    } else if (f & 4) {
        // Bit 4, left in the frame by an earlier step, is handed over to the context as a step
        // request and cleared, so it takes effect once.
        ictx->flags |= PBB_STEP_INTO;
        f &= ~4u;
    } else {
        ictx->flags &= ~static_cast<uint32_t>(PBB_STEP_INTO);
    }
    std::memcpy(flags, &f, 4);
    if (stop) {
        const uint32_t *regs = ictx->live_registers ? ictx->live_registers : ictx->registers;
        pbb_set_step_window(ictx, regs, ictx->live_page ? *ictx->live_page : ictx->page);
    }
}

uint32_t pbzchk(psi_engine_context *ectx, pei_context *ictx)
{
    // A unit is debuggable when its code can be read: in this engine every session unit
    // with m-code is the session's own.
    const bool ok = ictx->unit && pmc_part(ectx, ictx->unit, PMC_PART_CODE);
    // The answer is kept in the context as 1 or 2, while the caller gets 1 or 0.
    ictx->debug_state = ok ? 1 : 2;
    return ok ? 1 : 0;
}

} // extern "C"
