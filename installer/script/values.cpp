// Installer values: boxes interned in the context for data that are not objects, objects
// tagged in place, and the identity, sameness, order, type names and log form every other
// part of the script language relies on.
#include "pendrax_internal.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace pendrax;

namespace {

// Indexed by type code, so the order must follow the YVVL_ constants. yvvltn relies on LIST being
// the last entry.
const char *const kTypeNames[] = {"VOID", "FAILURE", "BOOLEAN", "ATOM", "NUMBER", "VOLUMEMAP", "STRING",
                                  "OPTIONAL", "ANY", "SIGNAL", "GROUP", "PRODUCT", "REGISTRY", "LIST"};

// For data with no header of their own, such as a truth value. Interning gives equal data the same
// box, which is what lets yvvleq compare by address.
yvvl boxed(yvmmctx *context, uint32_t type, void *datum)
{
    return yvmhtg1(context, type, datum, 1);
}

yvvl tagged(yvmmctx *context, uint32_t type, void *payload)
{
    return yvmhtg1(context, type, payload, 0);
}

// A box yields what it holds, while an object tagged in place is its own payload and comes back
// unchanged. The box of true yields the word 1, the box of false a null pointer.
void *datum_of(yvvl value)
{
    return is_boxed(value) ? box_datum(value) : value;
}

bool numeric(uint32_t type)
{
    return type == YVVL_NUMBER || type == YVVL_VOLUMEMAP;
}

// A VOLUMEMAP's first word is its total; a NUMBER's payload is its value.
uint32_t number_of(yvvl value)
{
    void *payload = datum_of(value);
    if (is_immediate(payload))
        return 0;
    uint32_t number;
    // Copying the bytes reads the word without assuming the payload's alignment or type.
    std::memcpy(&number, payload, sizeof number);
    return number;
}

}  // namespace

extern "C" {

// The type sits in the low four bits of the header. An immediate value has no header to read, so
// it counts as VOID before any memory is touched.
uint32_t yvvltp(yvvl value)
{
    return is_immediate(value) ? uint32_t(YVVL_VOID) : (header_of(value) & 0x0F);
}

// These three kinds carry no datum; the type alone is their meaning.
yvvl yvvlmf(yvmmctx *context) { return boxed(context, YVVL_FAILURE, nullptr); }
yvvl yvvlmo(yvmmctx *context) { return boxed(context, YVVL_OPTIONAL, nullptr); }
yvvl yvvlmy(yvmmctx *context) { return boxed(context, YVVL_ANY, nullptr); }
// Any non-zero flag becomes 1, so a flag of 8 gives the same box as a flag of 1. yvvlgr depends on
// this, as it tests for exactly 1.
yvvl yvvlmb(yvmmctx *context, uint32_t flag)
{
    return boxed(context, YVVL_BOOLEAN, reinterpret_cast<void *>(uintptr_t(flag ? 1 : 0)));
}
yvvl yvvlma(yvmmctx *context, void *atom) { return boxed(context, YVVL_ATOM, atom); }
yvvl yvvlmn(yvmmctx *context, void *number) { return tagged(context, YVVL_NUMBER, number); }
yvvl yvvlmm(yvmmctx *context, void *map) { return tagged(context, YVVL_VOLUMEMAP, map); }
yvvl yvvlmg(yvmmctx *context, void *group) { return tagged(context, YVVL_GROUP, group); }
yvvl yvvlmp(yvmmctx *context, void *product) { return tagged(context, YVVL_PRODUCT, product); }
yvvl yvvlmr(yvmmctx *context, void *registration) { return tagged(context, YVVL_REGISTRY, registration); }
yvvl yvvlms(yvmmctx *context, void *string) { return tagged(context, YVVL_STRING, string); }
yvvl yvvlme(yvmmctx *context, void *signal) { return tagged(context, YVVL_SIGNAL, signal); }
yvvl yvvlml(yvmmctx *context, void *list) { return tagged(context, YVVL_LIST, list); }

// The result for false is null, as it is for a box without a datum, so callers must check the type
// before they follow the pointer.
void *yvvlgd(yvmmctx *, yvvl value)
{
    return is_immediate(value) ? value : datum_of(value);
}

int32_t yvvliv(yvmmctx *, yvvl value) { return yvvltp(value) == YVVL_VOID; }
int32_t yvvlib(yvmmctx *, yvvl value) { return yvvltp(value) == YVVL_BOOLEAN; }
int32_t yvvlia(yvmmctx *, yvvl value) { return yvvltp(value) == YVVL_ATOM; }
int32_t yvvlis(yvmmctx *, yvvl value) { return yvvltp(value) == YVVL_STRING; }
// Accepts a volume map as well as a number, because a map stands for its total wherever a number
// is read. yvvlim tells the two apart.
int32_t yvvlin(yvmmctx *, yvvl value) { return numeric(yvvltp(value)); }
int32_t yvvlio(yvmmctx *, yvvl value) { return yvvltp(value) == YVVL_OPTIONAL; }
int32_t yvvlil(yvmmctx *, yvvl value) { return yvvltp(value) == YVVL_LIST; }
int32_t yvvlim(yvmmctx *, yvvl value) { return yvvltp(value) == YVVL_VOLUMEMAP; }
int32_t yvvlig(yvmmctx *, yvvl value) { return yvvltp(value) == YVVL_GROUP; }
int32_t yvvlip(yvmmctx *, yvvl value) { return yvvltp(value) == YVVL_PRODUCT; }
int32_t yvvlir(yvmmctx *, yvvl value) { return yvvltp(value) == YVVL_REGISTRY; }

// Booleans as plain words: 1 is true, anything else false.
uint32_t yvblmk(yvmmctx *, uint32_t flag) { return flag ? 1 : 0; }
uint32_t yvblmt(yvmmctx *) { return 1; }
uint32_t yvblmf(yvmmctx *) { return 0; }
// These tests compare with exactly 1 or 0. A word of 2 is neither true for yvblit nor false for
// yvblif, though yvblnt reports it as not true.
int32_t yvblit(yvmmctx *, uintptr_t value) { return value == 1; }
int32_t yvblif(yvmmctx *, uintptr_t value) { return value == 0; }
int32_t yvblnt(yvmmctx *, uintptr_t value) { return value != 1; }
int32_t yvbleq(yvmmctx *, uintptr_t first, uintptr_t second) { return first == second; }

// Numbers and strings get a new object, which is registered in the name space when one is given.
// Without a name space this method registers the copy nowhere. Callers can't count on a new
// address, since other kinds may come back as they are.
yvvl yvvlcp(yvmmctx *context, void *name_space, yvvl value)
{
    uint32_t type = yvvltp(value);
    void *datum = datum_of(value);
    yvvl copy;
    switch (type) {
    case YVVL_BOOLEAN:
    case YVVL_ATOM:
        return yvmhtg1(context, type, datum, 0);
    case YVVL_NUMBER:
        copy = yvvlmn(context, yvnmcp(context, datum));
        break;
    case YVVL_STRING:
        copy = yvvlms(context, yvsgcp(context, datum));
        break;
    default:
        // The model's objects (volume maps, signals, groups, products, registrations, lists)
        // bring their own copies with the pieces that make them.
        return value;
    }
    if (name_space && !is_boxed(copy))
        yvnsao(context, static_cast<yvnsspace *>(name_space), copy);
    return copy;
}

yvvl yvvlrt(yvmmctx *, void *, yvvl value) { return value; }

// Boxes are left alone because they are interned and other holders may share them. Kinds without a
// case here are not released by this call.
void yvvlds(yvmmctx *context, yvvl value)
{
    if (is_immediate(value) || is_boxed(value))
        return;
    switch (yvvltp(value)) {
    case YVVL_NUMBER:
        yvnmds(context, value);
        break;
    case YVVL_STRING:
        yvsgds(context, value);
        break;
    case YVVL_LIST:
        // One cell: the other cells and the elements are registered values of their own.
        yvmhfr(context, value);
        break;
    default:
        break;
    }
}

// Hashes the low 32 bits of the address, which fits the identity in yvvleq but not the sameness in
// yvvlsm: two strings with equal text may fall into different buckets. ANY is hashed by its own
// address too, so a bucket search can't rely on it as a wildcard.
uint32_t yvvlhs(yvmmctx *context, yvvl value, uint32_t buckets)
{
    return yvmhhs(context, uint32_t(reinterpret_cast<uintptr_t>(value)), buckets);
}

// Identity, except that ANY equals everything. The relation is therefore not transitive: two
// different strings both equal ANY but not each other.
int32_t yvvleq(yvmmctx *, yvvl first, yvvl second)
{
    if (yvvltp(first) == YVVL_ANY || yvvltp(second) == YVVL_ANY)
        return 1;
    return first == second;
}

// Compares by content where yvvleq compares by address, with ANY again matching everything.
int32_t yvvlsm(yvmmctx *context, yvvl first, yvvl second)
{
    uint32_t a = yvvltp(first), b = yvvltp(second);
    if (a == YVVL_ANY || b == YVVL_ANY)
        return 1;
    // Different types are the same only when both are numeric: a NUMBER of 5 matches a VOLUMEMAP
    // whose total is 5.
    if (a != b)
        return numeric(a) && numeric(b) && number_of(first) == number_of(second);
    void *x = datum_of(first), *y = datum_of(second);
    switch (a) {
    case YVVL_BOOLEAN:
    case YVVL_ATOM:
        return x == y;
    case YVVL_NUMBER:
    case YVVL_VOLUMEMAP:
        return number_of(first) == number_of(second);
    case YVVL_STRING:
        return yvsgsm(context, x, y);
    default:
        // Kinds without content are the same by type alone, so any two void values match. The
        // remaining objects, lists included, are the same only if they are one object; elements
        // are not compared.
        return first == second || a == YVVL_VOID || a == YVVL_FAILURE || a == YVVL_OPTIONAL;
    }
}

// Numbers and volume maps are compared by value before types are looked at, so a map with total 7
// is greater than a number 5. Other mixed pairs are ordered by type code, which gives values of
// different kinds a fixed order.
int32_t yvvlgr(yvmmctx *context, void *, yvvl first, yvvl second)
{
    uint32_t a = yvvltp(first), b = yvvltp(second);
    if (numeric(a) && numeric(b))
        return number_of(first) > number_of(second);
    if (a != b)
        return a > b;
    void *x = datum_of(first), *y = datum_of(second);
    switch (a) {
    case YVVL_BOOLEAN:
        // True is greater than false; every other pair of booleans gives 0.
        return x == reinterpret_cast<void *>(1) && y == nullptr;
    case YVVL_ATOM:
    case YVVL_STRING:
        return yvsggr(context, x, y);
    default:
        // Kinds without an order give 0 in both directions, so a sort sees them as ties.
        return 0;
    }
}

// Tells whether two values may be compared or exchanged by type: equal types, ANY on either side,
// or two numeric ones.
int32_t yvvltc(yvmmctx *, yvvl first, yvvl second)
{
    uint32_t a = yvvltp(first), b = yvvltp(second);
    return a == b || a == YVVL_ANY || b == YVVL_ANY || (numeric(a) && numeric(b));
}

// The buffer needs at least 10 bytes, for the nine letters of VOLUMEMAP and the terminator. The
// returned length leaves the terminator out.
uint32_t yvvltn(yvmmctx *context, yvvl value, char *buffer)
{
    if (!usable(context)) {
        buffer[0] = '\0';
        return 0;
    }
    // The header can hold codes beyond the table, and these fall back to the first name.
    const char *name = kTypeNames[yvvltp(value) <= YVVL_LIST ? yvvltp(value) : 0];
    std::strcpy(buffer, name);
    return uint32_t(std::strlen(name));
}

// Writes a value at its natural width and returns the first non-zero stream status. Kinds without
// a case write nothing and still return 0.
int32_t yvvllg(yvmmctx *context, yvflstream *stream, yvvl value)
{
    if (!usable(context))
        return 5;
    void *datum = datum_of(value);
    switch (yvvltp(value)) {
    case YVVL_BOOLEAN:
        return yvflpt(stream, datum ? "true" : "false");
    case YVVL_ATOM: {
        int32_t status = yvflpc(stream, '\'');
        return status ? status : yvflpt(stream, yvsgrd(context, datum));
    }
    case YVVL_NUMBER:
    case YVVL_VOLUMEMAP: {
        // The largest 32-bit number has ten digits, so sixteen bytes hold it with its terminator.
        char digits[16];
        std::snprintf(digits, sizeof digits, "%u", number_of(value));
        return yvflpt(stream, digits);
    }
    case YVVL_STRING: {
        int32_t status = yvflpc(stream, '"');
        if (!status)
            status = yvflpt(stream, yvsgrd(context, datum));
        return status ? status : yvflpc(stream, '"');
    }
    // Only the signal's name is written. A caller that wants its value must fetch it, as
    // trace_script does for a returned one.
    case YVVL_SIGNAL: {
        int32_t status = yvflpc(stream, '\'');
        return status ? status : yvflpt(stream, yvsgrd(context, yvsnga(context, value)));
    }
    // The list is written twice over: as "..." in the first section and with its elements in the
    // second.
    case YVVL_LIST: {
        int32_t status = yvflpt(stream, "[$<<b\"...\">>$$<<d");
        // The walk ends at the empty list or at the first failed write. Elements go through this
        // method again, so nested lists bring sections of their own.
        for (void *cell = datum; !status && !yvlsmt(context, cell); cell = yvlscd(context, cell)) {
            if (cell != datum)
                status = yvflpc(stream, ',');
            if (!status)
                status = yvvllg(context, stream, yvlsca(context, cell));
        }
        return status ? status : yvflpt(stream, ">>$]");
    }
    default:
        return 0;
    }
}

namespace {
// Handed to the list code as a callback, together with element_writer, so that lists measure and
// write their elements by the same rules as single values.
void element_width(yvmmctx *context, yvvl element, uint16_t *slots, uint32_t flags)
{
    yvvlwl(context, element, slots, flags);
}
int32_t element_writer(yvmmctx *context, yvflstream *stream, yvvl element, uint16_t *slots, uint32_t flags)
{
    return yvvlwr(context, stream, element, slots, flags);
}
// Fills up to the width and does not cut: 4 written of 6 adds two blanks, 8 written of 6 adds
// none.
int32_t pad(yvflstream *stream, uint32_t written, uint32_t width)
{
    for (; written < width; ++written)
        if (int32_t status = yvflpw(stream))
            return status;
    return 0;
}
}  // namespace

// Measures what yvvlwr will write, so each case here must agree with its counterpart there. Slot 0
// is the value's own width; a signal keeps its name's width there and its value's widths from slot
// 1 on.
void yvvlwl(yvmmctx *context, yvvl value, uint16_t *widths, uint32_t flags)
{
    std::fill(widths, widths + 13, uint16_t(0));
    if (!usable(context))
        return;
    void *datum = datum_of(value);
    switch (yvvltp(value)) {
    case YVVL_BOOLEAN:
        // The lengths of "true" and "false".
        widths[0] = datum ? 4 : 5;
        break;
    case YVVL_ATOM:
        // One more than the text, for the leading quote.
        widths[0] = uint16_t(yvsgln(context, datum) + 1);
        break;
    case YVVL_NUMBER:
    case YVVL_VOLUMEMAP: {
        uint16_t digits = yvubd4(number_of(value));
        // Flag 2 asks for at least two digits, so 7 is measured as 2 because it will be written as
        // 07.
        widths[0] = (flags & 2) && digits < 2 ? 2 : digits;
        break;
    }
    case YVVL_STRING:
        widths[0] = uint16_t(yvsgwd(context, datum, flags));
        break;
    case YVVL_SIGNAL:
        widths[0] = uint16_t(yvsgln(context, yvsnga(context, value)) + 1);
        yvvlwl(context, yvsngv(context, value), widths + 1, flags);
        // The value's own thirteenth slot has no room; a signal's value is never that wide.
        break;
    case YVVL_LIST:
        widths[0] = yvlswd(context, datum, flags, 13, element_width);
        break;
    default:
        break;
    }
}

// Writes a value into a column of the given widths. Words are padded behind and numbers in front,
// so numbers line up at their last digit.
int32_t yvvlwr(yvmmctx *context, yvflstream *stream, yvvl value, uint16_t *widths, uint32_t flags)
{
    if (!usable(context))
        return 5;
    void *datum = datum_of(value);
    uint32_t width = widths[0];
    switch (yvvltp(value)) {
    case YVVL_BOOLEAN: {
        int32_t status = yvflpt(stream, datum ? "true" : "false");
        return status ? status : pad(stream, datum ? 4 : 5, width);
    }
    case YVVL_ATOM: {
        int32_t status = yvflpc(stream, '\'');
        if (!status)
            status = yvflpt(stream, yvsgrd(context, datum));
        return status ? status : pad(stream, yvsgln(context, datum) + 1, width);
    }
    case YVVL_NUMBER:
    case YVVL_VOLUMEMAP: {
        uint32_t n = number_of(value);
        uint32_t digits = yvubd4(n), shown = (flags & 2) && digits < 2 ? 2 : digits;
        // With flag 2 and a width of 4, the number 7 gets two blanks and then 07.
        if (int32_t status = pad(stream, shown, width))
            return status;
        char text[16];
        std::snprintf(text, sizeof text, (flags & 2) ? "%02u" : "%u", n);
        return yvflpt(stream, text);
    }
    case YVVL_STRING:
        return yvsgwr(context, stream, datum, width, flags);
    case YVVL_SIGNAL: {
        int32_t status = yvflpc(stream, '\'');
        if (!status)
            status = yvflpt(stream, yvsgrd(context, yvsnga(context, value)));
        if (!status)
            status = pad(stream, yvsgln(context, yvsnga(context, value)) + 1, width);
        // The blank separates the padded name from the signal's value, which is written with the
        // widths that begin at slot 1.
        if (!status)
            status = yvflpw(stream);
        return status ? status : yvvlwr(context, stream, yvsngv(context, value), widths + 1, flags);
    }
    case YVVL_LIST:
        return yvlswr(context, stream, datum, uint16_t(width), flags, 13, element_width, element_writer);
    default:
        // A value with nothing to show still fills its column, so whatever follows on the line
        // stays aligned.
        return pad(stream, 0, width);
    }
}

// Dates: a cell holding a 32-bit calendar time.
void *yvdamk(yvmmctx *context)
{
    if (!usable(context))
        return nullptr;
    int32_t now = 0;
    yvsdgd(&now);
    void *date = yvmhml(context, 4, "date");
    if (date)
        std::memcpy(date, &now, 4);
    return date;
}

void yvdads(yvmmctx *context, void *date)
{
    if (!is_immediate(date))
        yvmhfr(context, date);
}

// The buffer must hold 21 bytes. The sortable form takes 19 characters; the other takes 20 with a
// two-letter %p. The sortable fields run from year to second at fixed width, so comparing the
// texts compares the local times. An immediate date gives an empty text and 0.
uint32_t yvdaup(yvmmctx *, void *date, char *buffer, int32_t sortable)
{
    buffer[0] = '\0';
    if (is_immediate(date))
        return 0;
    int32_t seconds;
    std::memcpy(&seconds, date, 4);
    time_t when = time_t(seconds);
    struct tm parts;
    if (!localtime_r(&when, &parts))
        return 0;
    return uint32_t(std::strftime(buffer, 21, sortable ? "%Y.%m.%d.%H.%M.%S" : "%m/%d/%y %I:%M:%S %p", &parts));
}

int32_t yvdawr(yvmmctx *context, yvflstream *stream, void *date, uint32_t width, uint32_t)
{
    if (!usable(context))
        return 5;
    char text[32];
    uint32_t length = yvdaup(context, date, text, 0);
    // The two quotes count towards the width: a text of 20 characters takes 22 columns, so a width
    // of 25 puts three blanks in front. An immediate date has no quotes and leaves the column
    // blank.
    uint32_t own = is_immediate(date) ? 0 : length + 2;
    if (int32_t status = pad(stream, own, width))
        return status;
    if (is_immediate(date))
        return 0;
    int32_t status = yvflpc(stream, '"');
    if (!status)
        status = yvflpt(stream, text);
    return status ? status : yvflpc(stream, '"');
}

void yvvdds(yvmmctx *, yvvl) {}
int32_t yvvdsm(yvmmctx *, yvvl, yvvl) { return 0; }

}  // extern "C"
