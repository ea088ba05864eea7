// The debugger as built-ins: the routines a debugger package binds into its built-in vector,
// each reading its arguments from the value cells of its slots and writing its results into
// fresh cells, by position. A context or a unit travels as a 4-byte handle of the session's
// handle table (pbb_handle), never as an address.
//
// Entry points: pbbbe, pbbbl, pbbrb, pbbeb, pbbdb, pbbpbs, pbbspf, pbbgpf, pbbgln, pbbsd,
// pbbcd, pbbpfp, pbbhs, pbbpsr, pbbpsl, pbbpbt, pbbwdm, pbbptv, pbbgtf, pbb_set_value,
// pbb_get_scalar; pbb_handle and pbb_pointer.
#include "debugger.h"
#include "internal_errors.h"
#include "disassembler.h"

#include "narbolt.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Handles run from 1 to HANDLES. TEXT caps a short text result in bytes, and the fixed buffers are
// declared one longer for the ending zero.
enum { HANDLES = 256, TEXT = 1000, SNAPSHOT_TEXT = 32768 };

// Entry i belongs to handle i + 1, and a null entry counts as free, so pbb_handle relies on a new
// table starting out all zero.
struct handle_table {
    void *pointers[HANDLES];
};

// The table hangs off the session, so all contexts of one session share the same handles. With
// make false a session without a table yields null, so a mere lookup allocates nothing.
handle_table *handles(psi_engine_context *ectx, bool make)
{
    auto *t = static_cast<handle_table *>(ectx->session->debugger_area);
    if (!t && make) {
        t = static_cast<handle_table *>(kghalf(ectx->kctx, ectx->session_heap, sizeof(handle_table), 1, nullptr,
                                               "PBB: handles"));
        ectx->session->debugger_area = t;
    }
    return t;
}

// Called before a routine touches its slots: the callers then index them by fixed position with no
// further check, so they rely on pppjmp not coming back after a mismatch.
void count(pei_context *ictx, uint16_t got, uint16_t want, int32_t error)
{
    if (got != want)
        pppjmp(ictx->ectx, error, 0, 0);
}

// The machine address of slot i, where a result cell's address goes.
uint32_t slot_at(pei_context *ictx, uint32_t *slots, uint32_t i)
{
    // The address is an offset from the start of the context's memory, so slots must point into
    // that memory. With slots at offset 512, slot 3 gives 512 + 3 * 4 = 524.
    return static_cast<uint32_t>(reinterpret_cast<uint8_t *>(slots + i) - ictx->memory.bytes);
}

// False means the cell gave no integer. Callers treat that as a missing argument and put null or
// an error status in their result slots.
bool integer(pei_context *ictx, uint32_t *slots, uint32_t i, int32_t &v)
{
    return pegisc(ictx, slots[i], &v) == 0;
}

// The bytes are copied by their explicit length, so they need no ending zero and t no longer
// depends on the cell. On failure t keeps what it had, which lets callers pass an empty string and
// read an optional argument without testing the result.
bool text(pei_context *ictx, uint32_t *slots, uint32_t i, std::string &t)
{
    const uint8_t *bytes = nullptr;
    uint32_t length = 0;
    if (pegich(ictx, slots[i], &bytes, &length) != 0)
        return false;
    t.assign(reinterpret_cast<const char *>(bytes), length);
    return true;
}

// Takes the slot's own address, not the cell address held in it, because the slot is to receive a
// fresh cell. An indicator of -1 marks the result null and 0 marks it present.
void put_integer(pei_context *ictx, uint32_t *slots, uint32_t i, int32_t v, bool null = false)
{
    pisosc(ictx, slot_at(ictx, slots, i), v, null ? -1 : 0);
}

void put_text(pei_context *ictx, uint32_t *slots, uint32_t i, const std::string &t, bool null = false)
{
    pisoch(ictx, slot_at(ictx, slots, i), reinterpret_cast<const uint8_t *>(t.data()), static_cast<uint32_t>(t.size()),
           null ? -1 : 0);
}

// Null covers an unreadable argument, a handle out of range and a session with no table, so
// callers need one test. A negative argument such as -1 turns into 4294967295 and fails the range
// check in pbb_pointer. T must be the type whose address was given to pbb_handle, since the cast
// goes through void.
template <class T>
T *pointer(pei_context *ictx, uint32_t *slots, uint32_t i)
{
    int32_t h = 0;
    if (!integer(ictx, slots, i, h))
        return nullptr;
    return static_cast<T *>(pbb_pointer(ictx->ectx, static_cast<uint32_t>(h)));
}

// A print callback whose data must be a std::string. Each call appends at most 1023 characters,
// the room in line less its ending zero.
void collect(void *data, const char *format, ...)
{
    char line[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    *static_cast<std::string *>(data) += line;
}

// Has the same signature as collect, so either can serve as a print callback. It ignores its data,
// and the callers flush stdout once their output is complete.
void to_stdout(void *, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vprintf(format, ap);
    va_end(ap);
}

// Slot 0 holds the unit's handle and slot 1 the line or entry number. The breakpoint number goes
// to slot 2 and the status to slot 3. Both results are written on every path: without a usable
// unit or number they are 0 and PBB_NULL_ARGUMENT.
void set_breakpoint(pei_context *ictx, uint16_t n, uint32_t *slots, int32_t error, bool line)
{
    count(ictx, n, 4, error);
    pl_library_unit *unit = pointer<pl_library_unit>(ictx, slots, 0);
    int32_t where = 0;
    uint32_t number = 0;
    int32_t status = PBB_NULL_ARGUMENT;
    if (unit && integer(ictx, slots, 1, where))
        status = line ? pbbline(ictx->ectx, unit, static_cast<uint32_t>(where), &number)
                      : pbbentry(ictx->ectx, unit, static_cast<uint32_t>(where), &number);
    put_integer(ictx, slots, 2, static_cast<int32_t>(number));
    put_integer(ictx, slots, 3, status);
}

// Slot 0 holds the breakpoint number and slot 1 receives the operation's status, or
// PBB_NULL_ARGUMENT when no number could be read, in which case the operation isn't called.
void on_number(pei_context *ictx, uint16_t n, uint32_t *slots, int32_t error,
               int32_t (*operation)(psi_engine_context *, uint32_t))
{
    count(ictx, n, 2, error);
    int32_t number = 0;
    put_integer(ictx, slots, 1,
                integer(ictx, slots, 0, number) ? operation(ictx->ectx, static_cast<uint32_t>(number)) : PBB_NULL_ARGUMENT);
}

// The first match in the session's unit order wins. An empty owner matches any owner, but an empty
// link matches only units without one. So name "P" with owner and link both empty finds the first
// local "P", whoever owns it. Null entries and units without a name are passed over.
pl_library_unit *unit_named(psi_engine_context *ectx, const std::string &name, const std::string &owner,
                            const std::string &link)
{
    psi_session_record *s = ectx->session;
    for (uint32_t i = 0; s && i < s->unit_count; ++i) {
        pl_library_unit *u = s->units[i];
        if (u && u->name && name == u->name && (owner.empty() || owner == (u->owner ? u->owner : "")) &&
            link == (u->link ? u->link : ""))
            return u;
    }
    return nullptr;
}

const char *kind_name(int32_t space, bool cursors)
{
    switch (space) {
    case 1: return "procedure/package";
    case 2: return "package body";
    case 3: return cursors ? "trigger" : "??unknown type??";
    case 0: return cursors ? "cursor" : "??unknown type??";
    default: return "??unknown type??";
    }
}

} // namespace

extern "C" {

// The same pointer gets the same handle again: the first new pointer gets 1, the next 2, and
// asking for the first once more gives 1. The result is 0 for a null pointer and also when the
// table is full.
uint32_t pbb_handle(psi_engine_context *ectx, void *p)
{
    if (!p)
        return 0;
    handle_table *t = handles(ectx, true);
    for (uint32_t i = 0; i < HANDLES; ++i)
        if (t->pointers[i] == p)
            return i + 1;
    // Runs after the whole table has been searched, so that a pointer already present isn't
    // entered twice.
    for (uint32_t i = 0; i < HANDLES; ++i)
        if (!t->pointers[i]) {
            t->pointers[i] = p;
            return i + 1;
        }
    return 0;
}

// The inverse of pbb_handle. Handle 0, the "no object" value, fails the range check and comes back
// as null.
void *pbb_pointer(psi_engine_context *ectx, uint32_t handle)
{
    handle_table *t = handles(ectx, false);
    return t && handle >= 1 && handle <= HANDLES ? t->pointers[handle - 1] : nullptr;
}

// These five share two bodies. Each passes its own error number, which count raises when the
// number of slots is wrong.
void pbbbe(pei_context *ictx, uint16_t n, uint32_t *slots) { set_breakpoint(ictx, n, slots, 80121, false); }
void pbbbl(pei_context *ictx, uint16_t n, uint32_t *slots) { set_breakpoint(ictx, n, slots, 80122, true); }
void pbbrb(pei_context *ictx, uint16_t n, uint32_t *slots) { on_number(ictx, n, slots, 80126, pbbdelete); }
void pbbeb(pei_context *ictx, uint16_t n, uint32_t *slots) { on_number(ictx, n, slots, 80123, pbbenable); }
void pbbdb(pei_context *ictx, uint16_t n, uint32_t *slots) { on_number(ictx, n, slots, 80124, pbbdisable); }

void pbbpbs(pei_context *ictx, uint16_t n, uint32_t *slots)
{
    count(ictx, n, 1, 80112);
    std::string listing;
    pfrpbs(ictx->ectx, collect, &listing);
    // A longer listing is cut: of 1500 bytes the first 1000 are returned.
    put_text(ictx, slots, 0, listing.substr(0, TEXT));
}

void pbbspf(pei_context *ictx, uint16_t n, uint32_t *slots)
{
    count(ictx, n, 3, 80119);
    pei_context *target = pointer<pei_context>(ictx, slots, 0);
    int32_t flags = 0;
    if (!target || !integer(ictx, slots, 1, flags)) {
        put_integer(ictx, slots, 2, 0, true);
        return;
    }
    // PBB_FLAGS_SET is added to whatever the caller passed, and the value pbbfset returns becomes
    // the result.
    put_integer(ictx, slots, 2, static_cast<int32_t>(pbbfset(target, static_cast<uint32_t>(flags) | PBB_FLAGS_SET)));
}

// The context's flags go to the slot behind its argument.
void pbbgpf(pei_context *ictx, uint16_t n, uint32_t *slots)
{
    count(ictx, n, 2, 80120);
    pei_context *target = pointer<pei_context>(ictx, slots, 0);
    put_integer(ictx, slots, 1, target ? static_cast<int32_t>(pbbfget(target)) : 0, !target);
}

// Slot 1 is a bit mask choosing what to fetch, slots 2 to 8 take the values and slot 9 the status.
void pbbgln(pei_context *ictx, uint16_t n, uint32_t *slots)
{
    count(ictx, n, 10, 80114);
    pei_context *target = pointer<pei_context>(ictx, slots, 0);
    int32_t bits = 0;
    if (!target || !integer(ictx, slots, 1, bits)) {
        for (uint32_t i = 2; i < 9; ++i)
            put_integer(ictx, slots, i, 0, true);
        put_integer(ictx, slots, 9, PBB_NULL_ARGUMENT);
        return;
    }
    // Element 0 carries the mask and the rest start at zero, so a field pbbget leaves alone reads
    // as 0 or a null unit. The cast to 32 bits keeps a negative mask from spreading into the upper
    // half of a wider element.
    uintptr_t request[8] = {static_cast<uint32_t>(bits)};
    const int32_t status = pbbget(target, request);
    // A value is null unless its bit was asked for. With bits = 6 slots 2 and 3 are filled, while
    // slot 4 and the unit's slots 5 to 8 are null.
    put_integer(ictx, slots, 2, static_cast<int32_t>(request[2]), !(bits & 2));
    put_integer(ictx, slots, 3, static_cast<int32_t>(request[3]), !(bits & 4));
    put_integer(ictx, slots, 4, static_cast<int32_t>(request[4]), !(bits & 8));
    const auto *unit = reinterpret_cast<const pl_library_unit *>(request[5]);
    // The unit comes with bit 8 and counts only if it has a name. A named unit lacking an owner or
    // link gives empty text there, not null.
    const bool named = (bits & 8) && unit && unit->name;
    put_integer(ictx, slots, 5, 1, !named);
    put_text(ictx, slots, 6, named ? unit->name : "", !named);
    put_text(ictx, slots, 7, named && unit->owner ? unit->owner : "", !named);
    put_text(ictx, slots, 8, named && unit->link ? unit->link : "", !named);
    put_integer(ictx, slots, 9, status);
}

// There is no result slot: a mode that can't be read or lies outside 0 to 2 leaves the session's
// mode as it was. The starting -1 fails the range check by itself.
void pbbsd(pei_context *ictx, uint16_t n, uint32_t *slots)
{
    count(ictx, n, 1, 80117);
    int32_t mode = -1;
    if (integer(ictx, slots, 0, mode) && mode >= 0 && mode <= 2 && ictx->ectx->session)
        ictx->ectx->session->session_mode = static_cast<uint8_t>(mode);
}

// This routine and the next raise their internal error at once, without looking at their slots.
void pbbcd(pei_context *ictx, uint16_t, uint32_t *) { pppjmp(ictx->ectx, INTERNAL_DEBUG_BUILTIN_NOT_HERE, 0, 0); }
void pbbpfp(pei_context *ictx, uint16_t, uint32_t *) { pppjmp(ictx->ectx, INTERNAL_DEBUG_PROFILE_NOT_HERE, 0, 0); }

void pbbhs(pei_context *ictx, uint16_t, uint32_t *slots)
{
    int32_t space = 0;
    std::string name, owner;
    if (!integer(ictx, slots, 0, space) || !text(ictx, slots, 1, name)) {
        put_integer(ictx, slots, 4, 0, true);
        return;
    }
    // The owner is optional: if it can't be read it stays empty, and unit_named then accepts any
    // owner.
    text(ictx, slots, 2, owner);
    pl_library_unit *unit = unit_named(ictx->ectx, name, owner, "");
    put_integer(ictx, slots, 4, static_cast<int32_t>(pbb_handle(ictx->ectx, unit)), !unit);
}

// Prints to standard output and writes no result slot, so success and failure show only in the
// printed text.
void pbbpsr(pei_context *ictx, uint16_t n, uint32_t *slots)
{
    count(ictx, n, 6, 80023);
    int32_t space = 0, line = 0, around = 0;
    std::string name, owner, link;
    if (!text(ictx, slots, 0, name) || !integer(ictx, slots, 1, space) || !integer(ictx, slots, 2, line) ||
        !text(ictx, slots, 3, owner) || !integer(ictx, slots, 5, around)) {
        std::printf("\n(Null args: no source)\n");
        return;
    }
    // The link isn't among the required arguments above. Left empty, it restricts the search to
    // units without a link.
    text(ictx, slots, 4, link);
    std::printf("(Asking KGL for %s %s.%s", kind_name(space, true), owner.c_str(), name.c_str());
    if (!link.empty())
        std::printf("@%s", link.c_str());
    std::printf("...)\n");
    pl_library_unit *unit = unit_named(ictx->ectx, name, owner, link);
    uint32_t stopped = 0, last = 0;
    // The unit is tested first, so pfrdlr isn't called without one. A missing unit and a false
    // return end in the same message.
    if (!unit || !pfrdlr(ictx->ectx, nullptr, 0, unit, to_stdout, nullptr, 0, 0, static_cast<uint32_t>(around),
                         around != 0, static_cast<uint32_t>(line), 0, 0, &stopped, &last)) {
        std::printf("(squawk!: no source) ");
        std::printf("%s.%s line %d (namespace %d)\n", owner.c_str(), name.c_str(), line, space);
    }
    std::fflush(stdout);
}

// The results are interleaved with the arguments: slots 5, 7 and 8 are written, while slot 6 is
// the limit read as input.
void pbbpsl(pei_context *ictx, uint16_t n, uint32_t *slots)
{
    count(ictx, n, 9, 80113);
    pei_context *target = pointer<pei_context>(ictx, slots, 0);
    int32_t first = 0, last = 0, around = 0, mark = 0, limit = 0;
    if (!target || !integer(ictx, slots, 1, first) || !integer(ictx, slots, 2, last) ||
        !integer(ictx, slots, 3, around) || !integer(ictx, slots, 4, mark) || !integer(ictx, slots, 6, limit)) {
        put_text(ictx, slots, 5, "", true);
        put_integer(ictx, slots, 7, 0, true);
        put_integer(ictx, slots, 8, 0, true);
        return;
    }
    char buffer[TEXT + 1];
    uint32_t left = 0, final_line = 0;
    pbb_source_lines(target, static_cast<uint32_t>(first), static_cast<uint32_t>(last), static_cast<uint32_t>(around),
                     mark, static_cast<uint32_t>(limit), buffer, sizeof buffer, &left, &final_line);
    // The buffer is passed as a C string, so it relies on pbb_source_lines ending the text with a
    // zero within its 1001 bytes.
    put_text(ictx, slots, 5, buffer);
    put_integer(ictx, slots, 7, static_cast<int32_t>(left));
    put_integer(ictx, slots, 8, static_cast<int32_t>(final_line));
}

void pbbpbt(pei_context *ictx, uint16_t n, uint32_t *slots)
{
    count(ictx, n, 2, 80116);
    pei_context *target = pointer<pei_context>(ictx, slots, 0);
    if (!target) {
        put_text(ictx, slots, 1, "", true);
        return;
    }
    char buffer[TEXT + 1];
    pbb_backtrace(target, buffer, sizeof buffer);
    put_text(ictx, slots, 1, buffer);
}

// A text that can't be read prints nothing and reports nothing, as there is no slot for a status.
void pbbwdm(pei_context *ictx, uint16_t n, uint32_t *slots)
{
    count(ictx, n, 1, 80115);
    std::string t;
    if (text(ictx, slots, 0, t))
        pbb_message_line(ictx->ectx, t.data(), static_cast<uint32_t>(t.size()));
}

void pbbptv(pei_context *ictx, uint16_t n, uint32_t *slots)
{
    count(ictx, n, 1, 80022);
    std::string t;
    if (!text(ictx, slots, 0, t)) {
        std::printf("\n<<<------ Couldnt read ICD parameter  ----->>>\n");
        std::fflush(stdout);
        return;
    }
    pbb_print_snapshot_text(ictx->ectx, t.data(), static_cast<uint32_t>(t.size()), to_stdout, nullptr);
    std::fflush(stdout);
}

// Slot 6 is the snapshot version the caller wants. Slots 7, 8 and 9 receive the text, a version
// and the status.
void pbbgtf(pei_context *ictx, uint16_t n, uint32_t *slots)
{
    count(ictx, n, 10, 80110);
    pei_context *target = pointer<pei_context>(ictx, slots, 0);
    int32_t top = 0, frames = 0, wanted = 1;
    if (!target || !integer(ictx, slots, 1, top) || !integer(ictx, slots, 2, frames)) {
        put_text(ictx, slots, 7, "", true);
        put_integer(ictx, slots, 8, 0, true);
        put_integer(ictx, slots, 9, PBV_UNREADABLE);
        return;
    }
    // The return value is ignored because the version is optional: the 1 set above is relied on to
    // stand when none can be read.
    integer(ictx, slots, 6, wanted);
    // A negative version is refused before any snapshot is made, and is handed back in slot 8
    // beside PBV_VERSION.
    if (wanted < 0) {
        put_text(ictx, slots, 7, "", true);
        put_integer(ictx, slots, 8, wanted);
        put_integer(ictx, slots, 9, PBV_VERSION);
        return;
    }
    std::string buffer(SNAPSHOT_TEXT + 1, '\0');
    uint32_t length = 0;
    const int32_t status = pbb_snapshot_text(target, static_cast<uint32_t>(top), static_cast<uint32_t>(frames),
                                             buffer.data(), static_cast<uint32_t>(buffer.size()), &length);
    // PBV_TOO_LONG still counts as made: the part that fitted is returned, and the status tells
    // the caller it was cut.
    const bool made = status == PBV_OK || status == PBV_TOO_LONG;
    put_text(ictx, slots, 7, buffer.substr(0, length), !made);
    // A made snapshot reports version 1. Otherwise the wanted version is echoed, with 0 replaced
    // by 1: after a failure, wanted 3 gives 3 and wanted 0 gives 1.
    put_integer(ictx, slots, 8, made ? 1 : (wanted ? wanted : 1));
    put_integer(ictx, slots, 9, status);
}

// Slot 2 holds the whole assignment as one text, which pbvset takes apart. Slot 3 gets its status,
// or 1 when an argument is missing.
void pbb_set_value(pei_context *ictx, uint16_t n, uint32_t *slots)
{
    count(ictx, n, 4, 80111);
    pei_context *target = pointer<pei_context>(ictx, slots, 0);
    int32_t frame = 0;
    std::string assignment;
    if (!target || !integer(ictx, slots, 1, frame) || !text(ictx, slots, 2, assignment)) {
        put_integer(ictx, slots, 3, 1);
        return;
    }
    put_integer(ictx, slots, 3,
                pbvset(target, static_cast<uint32_t>(frame), assignment.data(), static_cast<uint32_t>(assignment.size())));
}

void pbb_get_scalar(pei_context *ictx, uint16_t n, uint32_t *slots)
{
    count(ictx, n, 6, 80127);
    pei_context *target = pointer<pei_context>(ictx, slots, 0);
    int32_t frame = 0;
    std::string name, format;
    if (!target || !text(ictx, slots, 1, name) || !integer(ictx, slots, 3, frame)) {
        put_text(ictx, slots, 2, "", true);
        put_integer(ictx, slots, 5, 1);
        return;
    }
    // The format is optional. Without one pbvgetscalar gets a null pointer and length 0, which
    // keeps "no format" distinct from an empty one.
    const bool formatted = text(ictx, slots, 4, format);
    char buffer[TEXT + 1];
    const int32_t status =
        pbvgetscalar(target, name.data(), static_cast<uint32_t>(name.size()), buffer, sizeof buffer,
                     static_cast<uint32_t>(frame), formatted ? format.data() : nullptr,
                     formatted ? static_cast<uint32_t>(format.size()) : 0);
    // The buffer is read only after PBV_OK. With any other status the text is null and slot 5 says
    // why.
    put_text(ictx, slots, 2, status == PBV_OK ? buffer : "", status != PBV_OK);
    put_integer(ictx, slots, 5, status);
}

} // extern "C"
