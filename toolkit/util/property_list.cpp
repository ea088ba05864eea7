// Property lists: an array of entries (quark name, typed value), a free entry (type 0) being
// reused by the next new property. Values the list owns come from the memory manager through
// the list's string context; values handed out come from the caller's allocator through the
// caller's string context.
#include "ut_proplist.h"

#include "memory_layout.h"
#include "ut_memory.h"
#include "ut_string.h"

#include <cstdarg>
#include <cstring>
#include <vector>

namespace {

// Stays in force when a descriptor lacks the charset flag or carries 0 as its charset.
constexpr int32_t DEFAULT_CHARSET = 1;

// Whether an entry is free is told by value.type alone, so loops over the array test the type and
// not the name. An entry in use holds one quark reference, which clear_entry gives back.
struct Entry {
    ut_quark name;
    ut_prop_value value;
};

}  // namespace

struct ut_proplist {
    Entry *entries;
    int32_t count;  // free entries included
    // Serves text and strings copied out to the caller; built on the same allocate and free pair
    // as the fields below, so both must be settled before it is created.
    ut_string_context *caller_strings;
    ut_string_context *own_strings;
    void *allocator_context;
    ut_alloc_fn allocate;
    ut_free_fn free;
    // True while no complete allocate and free pair was given. utplg then reports null callbacks,
    // and utplop makes its copy without the allocator flag.
    bool default_allocator;
    // Handed to both string contexts at creation, and stands in for a string value's charset of 0
    // in comparisons.
    int32_t charset;
};

namespace {

// Where a copy goes: the list's own memory or the caller's.
struct Owner {
    ut_string_context *strings;
    void *allocator_context;
    ut_alloc_fn allocate;
    ut_free_fn free;
};

// Entries are filled and emptied through this side, so that a stored value goes back to the memory
// it came from.
Owner list_side(ut_context *context, const ut_proplist *list)
{
    return Owner{list->own_strings, context, quistal::mm::allocate_callback, quistal::mm::free_callback};
}

// Used for values handed out and again when utplpf frees them. The list must therefore still exist
// when the caller returns its values.
Owner caller_side(const ut_proplist *list)
{
    return Owner{list->caller_strings, list->allocator_context, list->allocate, list->free};
}

// Releases what the value's type says it holds and then resets the whole value to empty. A second
// call on the same value finds type 0 and does nothing, which lets failure paths call it freely.
void free_value(ut_context *context, const Owner &owner, ut_prop_value &v)
{
    switch (v.type) {
    case UTPL_TEXT:
        utsttfr(context, owner.strings, v.v.text);
        break;
    case UTPL_STRING:
        utstfre(context, owner.strings, &v.v.string);
        break;
    case UTPL_BYTES:
        if (v.v.bytes.data)
            owner.free(owner.allocator_context, v.v.bytes.data);
        break;
    // The list shares objects instead of copying them, so this drops the reference that copy_value
    // took; an object without a release callback is left alone.
    case UTPL_OBJECT:
        if (v.v.object && v.v.object->release)
            v.v.object->release(v.v.object);
        break;
    // A nested list is a complete list with its own string contexts, so utpld takes it down
    // whichever owner is given.
    case UTPL_LIST:
        if (v.v.list)
            utpld(context, v.v.list);
        break;
    default:
        break;
    }
    v = ut_prop_value{};
}

// Copies `in` into `out` for `owner`; on failure `out` is empty.
int copy_value(ut_context *context, const Owner &owner, const ut_prop_value &in, ut_prop_value &out)
{
    // This finishes the job for types without owned memory. For the pointer types it leaves `out`
    // aliasing `in` for a moment, so each case below must replace the pointer or take a reference.
    out = in;
    int status = 0;
    switch (in.type) {
    // An empty value marks a free entry, so it can't be stored as a property.
    case UTPL_EMPTY:
        status = UTPL_BAD_ARGUMENT;
        break;
    case UTPL_TEXT:
        status = utstdtt(context, owner.strings, &out.v.text, nullptr, in.v.text, -1);
        break;
    case UTPL_STRING: {
        // A local copy of the descriptor, because `in` is const; the characters themselves aren't
        // duplicated here.
        ut_tkstring source = in.v.string;
        status = utstdup(context, owner.strings, &out.v.string, &source);
        break;
    }
    case UTPL_BYTES:
        // Cleared before any early exit, so that a zero-sized value never keeps the source's
        // pointer and free_value has nothing to free for it.
        out.v.bytes.data = nullptr;
        if (in.v.bytes.size == 0)
            break;
        if (!in.v.bytes.data) {
            status = UTPL_BAD_ARGUMENT;
            break;
        }
        out.v.bytes.data = owner.allocate(owner.allocator_context, in.v.bytes.size);
        if (!out.v.bytes.data)
            status = UTPL_OUT_OF_MEMORY;
        else
            std::memcpy(out.v.bytes.data, in.v.bytes.data, in.v.bytes.size);
        break;
    case UTPL_OBJECT:
        if (in.v.object && in.v.object->add_reference)
            in.v.object->add_reference(in.v.object);
        break;
    case UTPL_LIST:
        // A null nested list is copied as null. Otherwise utplop with no operations gives a full
        // copy, which comes back here for each nested value.
        out.v.list = nullptr;
        if (in.v.list)
            status = utplop(context, &out.v.list, in.v.list, UTPL_OP_END);
        break;
    default:
        break;
    }
    // Resetting without freeing is right here, as a failed case has left nothing owned in `out`.
    // Callers rely on it: an entry whose copy failed counts as free again.
    if (status != 0)
        out = ut_prop_value{};
    return status;
}

// Names are matched by quark handle, not by spelling, and a null name matches nothing. The pointer
// returned points into the array, so it holds only until new_entry next grows that array.
Entry *find(ut_proplist *list, ut_quark name)
{
    if (!name)
        return nullptr;
    for (int32_t i = 0; i < list->count; ++i)
        if (list->entries[i].value.type != UTPL_EMPTY && list->entries[i].name == name)
            return &list->entries[i];
    return nullptr;
}

// Declared ahead because values_equal and list_within call each other for nested lists.
bool values_equal(ut_context *context, ut_proplist *list, const ut_prop_value &a, const ut_prop_value &b);

// Every property of `a` is in `b` with an equal value.
bool list_within(ut_context *context, ut_proplist *a, ut_proplist *b)
{
    for (int32_t i = 0; i < a->count; ++i) {
        const Entry &e = a->entries[i];
        if (e.value.type == UTPL_EMPTY)
            continue;
        Entry *other = find(b, e.name);
        if (!other || !values_equal(context, a, e.value, other->value))
            return false;
    }
    return true;
}

// Compares the union member that belongs to the type, and never converts between types: equal
// numbers under different types are unequal. `list` supplies the default charset and the string
// context for string values.
bool values_equal(ut_context *context, ut_proplist *list, const ut_prop_value &a, const ut_prop_value &b)
{
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case 2:
    case 7:
        return a.v.u8 == b.v.u8;
    case 3:
    case 8:
    case 16:
        return a.v.u16 == b.v.u16;
    case 1:
    case 4:
    case 5:
    case 6:
    case 9:
    case 10:
    case 11:
    case 14:
    case 15:
    case 19:
    case 24:
        return a.v.u32 == b.v.u32;
    // Floating-point equality: a NaN differs from itself, while 0.0 equals -0.0.
    case UTPL_DOUBLE:
        return a.v.f64 == b.v.f64;
    case 17:
        return std::memcmp(a.v.u16x2, b.v.u16x2, sizeof a.v.u16x2) == 0;
    case 18:
        return std::memcmp(a.v.u16x4, b.v.u16x4, sizeof a.v.u16x4) == 0;
    // Compared member by member, so padding in the structure can't make equal values differ.
    case 25:
        return a.v.mixed.u16 == b.v.mixed.u16 &&
               std::memcmp(a.v.mixed.u8x5, b.v.mixed.u8x5, sizeof a.v.mixed.u8x5) == 0;
    case 26:
        return a.v.u32x2[0] == b.v.u32x2[0] && a.v.u32x2[1] == b.v.u32x2[1];
    // Two null texts are equal, but a null text differs from an empty one; the test also keeps
    // null away from strcmp.
    case UTPL_TEXT:
        if (!a.v.text || !b.v.text)
            return a.v.text == b.v.text;
        return std::strcmp(a.v.text, b.v.text) == 0;
    case UTPL_STRING: {
        const ut_tkstring &x = a.v.string, &y = b.v.string;
        // A charset of 0 means the list's own. With a list charset of 1, a string marked 0 and one
        // marked 1 both give 1 and are compared as bytes.
        int32_t ix = x.charset ? x.charset : list->charset, iy = y.charset ? y.charset : list->charset;
        if (ix == iy || utcsiss(context, ix, iy) || utcsiss(context, iy, ix)) {
            // A negative length means null-terminated text. "abc" with length -1 and "abc" with
            // length 3 both give 3 and compare equal; null text counts as length 0, and memcmp is
            // then not called.
            size_t nx = !x.text ? 0 : x.length < 0 ? std::strlen(x.text) : size_t(x.length);
            size_t ny = !y.text ? 0 : y.length < 0 ? std::strlen(y.text) : size_t(y.length);
            return nx == ny && (nx == 0 || std::memcmp(x.text, y.text, nx) == 0);
        }
        // Reached when utcsiss accepts the pair of charsets in neither order, so a plain byte
        // comparison isn't used.
        return utstcmp(context, list->own_strings, &x, &y) == 0;
    }
    case UTPL_BYTES:
        return a.v.bytes.size == b.v.bytes.size &&
               (a.v.bytes.size == 0 || std::memcmp(a.v.bytes.data, b.v.bytes.data, a.v.bytes.size) == 0);
    // Identity, not content: two separate objects are unequal whatever they hold.
    case UTPL_OBJECT:
        return a.v.object == b.v.object;
    case UTPL_LIST:
        if (!a.v.list || !b.v.list)
            return !a.v.list && !b.v.list;
        return list_within(context, a.v.list, b.v.list);
    // Types without a case above compare unequal even to themselves, the empty type among them.
    default:
        return false;
    }
}

// Takes the entry out of use: its value freed, its quark reference released.
void clear_entry(ut_context *context, ut_proplist *list, Entry &e)
{
    // Values go before the name, and count stays as it is: the slot remains in the array with type
    // 0 for new_entry to find.
    free_value(context, list_side(context, list), e.value);
    utqkd(context, e.name);
    e.name = nullptr;
}

// An unused entry for a new property: the first free one, else the array grows by one.
Entry *new_entry(ut_context *context, ut_proplist *list)
{
    for (int32_t i = 0; i < list->count; ++i)
        if (list->entries[i].value.type == UTPL_EMPTY)
            return &list->entries[i];
    // The result is kept apart from list->entries, so on failure the list still has its old array
    // and count. On success the array may have moved, and earlier Entry pointers into it are
    // stale.
    void *grown = sutmmrl(context, list->entries, sizeof(Entry) * size_t(list->count + 1));
    if (!grown)
        return nullptr;
    list->entries = static_cast<Entry *>(grown);
    Entry *e = &list->entries[list->count++];
    *e = Entry{};
    return e;
}

// Makes an empty list holding users of the memory manager and the quark table.
int make_list(ut_context *context, ut_proplist **out, const ut_proplist_desc *descriptor)
{
    *out = nullptr;
    // Each later failure must undo the steps before it in reverse: first the quark table, then the
    // memory manager.
    if (sutmmst(context) != 0)
        return UTPL_NOT_MADE;
    uint32_t flags = descriptor ? descriptor->flags : 0;
    ut_quark_desc quarks{0, 0};
    if (flags & UTPL_DESC_CHARSET)
        quarks = ut_quark_desc{UTQK_DESC_CHARSET, descriptor->charset};
    if (utqkst(context, &quarks) != 0) {
        sutmmsh(context);
        return UTPL_NOT_MADE;
    }
    auto *list = static_cast<ut_proplist *>(sutmmal(context, sizeof(ut_proplist)));
    if (!list) {
        utqksh(context);
        sutmmsh(context);
        return UTPL_NOT_MADE;
    }
    *list = ut_proplist{nullptr, 0, nullptr, nullptr, context, quistal::mm::allocate_callback,
                        quistal::mm::free_callback, true, DEFAULT_CHARSET};
    // A charset of 0 is ignored here, which keeps the default.
    if ((flags & UTPL_DESC_CHARSET) && descriptor->charset)
        list->charset = descriptor->charset;
    // Taken as a pair or not at all. A descriptor with allocate but a null free leaves the default
    // callbacks in place, since memory from one allocator must not go to another's free.
    if ((flags & UTPL_DESC_ALLOCATOR) && descriptor->allocate && descriptor->free) {
        list->allocator_context = descriptor->allocator_context;
        list->allocate = descriptor->allocate;
        list->free = descriptor->free;
        list->default_allocator = false;
    }
    // Both contexts read the list's charset, and this one its allocator too, so they come after
    // the descriptor has been applied.
    ut_string_context_desc caller{UTST_DESC_ALLOCATOR | UTST_DESC_CHARSET | UTST_DESC_ALLOCATE_EMPTY,
                                  list->allocator_context, list->allocate, nullptr, list->free,
                                  nullptr, nullptr, list->charset, 1};
    ut_string_context_desc own{UTST_DESC_CHARSET | UTST_DESC_ALLOCATE_EMPTY, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, list->charset, 0};
    list->caller_strings = utstcnc(context, &caller);
    list->own_strings = utstcnc(context, &own);
    if (!list->caller_strings || !list->own_strings) {
        // The list is complete enough for utpld, which also gives up the quark table and memory
        // manager users; calling utqksh or sutmmsh here as well would release them twice.
        utpld(context, list);
        return UTPL_NOT_MADE;
    }
    *out = list;
    return 0;
}

// Accepts a null list, which contains nothing. In utplop a null list thus removes nothing as an
// exclusion, but empties the selection as a restriction.
bool in_list(ut_proplist *x, ut_quark name)
{
    return x && find(x, name) != nullptr;
}

}  // namespace

// Either the list is made with every given property or *list ends up null, a half-filled list
// being destroyed. A null `list` is the one failure that writes nothing.
extern "C" int utplc(ut_context *context, ut_proplist **list, const ut_proplist_desc *descriptor)
{
    if (!list)
        return UTPL_BAD_ARGUMENT;
    int status = make_list(context, list, descriptor);
    if (status != 0 || !descriptor || !(descriptor->flags & UTPL_DESC_PROPERTIES))
        return status;
    status = utplps(context, *list, descriptor->names, descriptor->values, descriptor->count, 1);
    if (status != 0) {
        utpld(context, *list);
        *list = nullptr;
    }
    return status;
}

extern "C" int utpld(ut_context *context, ut_proplist *list)
{
    if (!list)
        return 0;
    // Entries go first because freeing their text and strings needs own_strings. The list's own
    // block goes before sutmmsh, since it belongs to the memory manager.
    for (int32_t i = 0; i < list->count; ++i)
        if (list->entries[i].value.type != UTPL_EMPTY)
            clear_entry(context, list, list->entries[i]);
    sutmmfr(context, list->entries);
    utstcnd(context, list->caller_strings);
    utstcnd(context, list->own_strings);
    sutmmfr(context, list);
    utqksh(context);
    sutmmsh(context);
    return 0;
}

// Acts on the properties alone; a charset or allocator in the descriptor is ignored, both being
// fixed when the list is made.
extern "C" int utpls(ut_context *context, ut_proplist *list, const ut_proplist_desc *descriptor)
{
    if (!list || !descriptor)
        return UTPL_BAD_ARGUMENT;
    if (!(descriptor->flags & UTPL_DESC_PROPERTIES))
        return 0;
    return utplps(context, list, descriptor->names, descriptor->values, descriptor->count, 1);
}

// The flags are the request: each one set selects what is filled in. With the properties flag the
// arrays and values are the caller's, to be given back through utplf.
extern "C" int utplg(ut_context *context, ut_proplist *list, ut_proplist_desc *descriptor)
{
    if (!list || !descriptor)
        return UTPL_BAD_ARGUMENT;
    if (descriptor->flags & UTPL_DESC_CHARSET)
        descriptor->charset = list->charset;
    if (descriptor->flags & UTPL_DESC_ALLOCATOR) {
        descriptor->allocator_context = list->default_allocator ? nullptr : list->allocator_context;
        descriptor->allocate = list->default_allocator ? nullptr : list->allocate;
        descriptor->free = list->default_allocator ? nullptr : list->free;
    }
    if (!(descriptor->flags & UTPL_DESC_PROPERTIES))
        return 0;
    descriptor->names = nullptr;
    descriptor->values = nullptr;
    descriptor->count = 0;
    // Counted first because free entries are left out of the result. With count 5 and two entries
    // free, used is 3, and the arrays get indices 0 to 2 without gaps.
    int32_t used = 0;
    for (int32_t i = 0; i < list->count; ++i)
        used += list->entries[i].value.type != UTPL_EMPTY;
    // An empty list leaves both arrays null, which agrees with utplf doing nothing for a count of
    // 0.
    if (used == 0)
        return 0;
    auto *names = static_cast<ut_quark *>(list->allocate(list->allocator_context, sizeof(ut_quark) * size_t(used)));
    auto *values = static_cast<ut_prop_value *>(
        list->allocate(list->allocator_context, sizeof(ut_prop_value) * size_t(used)));
    if (!names || !values) {
        if (names)
            list->free(list->allocator_context, names);
        if (values)
            list->free(list->allocator_context, values);
        return UTPL_OUT_OF_MEMORY;
    }
    int32_t filled = 0;
    int status = 0;
    for (int32_t i = 0; i < list->count && status == 0; ++i) {
        const Entry &e = list->entries[i];
        if (e.value.type == UTPL_EMPTY)
            continue;
        status = copy_value(context, caller_side(list), e.value, values[filled]);
        // Advanced after both halves are in place, so indices below `filled` have a copied value
        // and a name. The slot of a failed copy isn't counted.
        if (status == 0)
            names[filled++] = utqkcp(context, e.name);
    }
    descriptor->names = names;
    descriptor->values = values;
    descriptor->count = filled;
    if (status != 0) {
        // utplf ignores a count of 0, so arrays with nothing in them have to be freed directly;
        // otherwise it frees the finished pairs and the arrays together.
        if (filled > 0) {
            utplf(context, list, descriptor);
        } else {
            list->free(list->allocator_context, names);
            list->free(list->allocator_context, values);
            descriptor->names = nullptr;
            descriptor->values = nullptr;
        }
    }
    return status;
}

// Undoes utplg on the same list, whose allocator provided the arrays. The flags and count must
// still be as utplg left them; afterwards the descriptor is empty, so a repeated call does
// nothing.
extern "C" int utplf(ut_context *context, ut_proplist *list, ut_proplist_desc *descriptor)
{
    if (!list || !descriptor)
        return UTPL_BAD_ARGUMENT;
    if (!(descriptor->flags & UTPL_DESC_PROPERTIES) || descriptor->count <= 0)
        return 0;
    if (descriptor->values) {
        // The values need the array to find them, so their contents are released before the array
        // itself.
        utplpf(context, list, descriptor->values, descriptor->count);
        list->free(list->allocator_context, descriptor->values);
    }
    if (descriptor->names) {
        for (int32_t i = descriptor->count - 1; i >= 0; --i)
            utqkd(context, descriptor->names[i]);
        list->free(list->allocator_context, descriptor->names);
    }
    descriptor->names = nullptr;
    descriptor->values = nullptr;
    descriptor->count = 0;
    return 0;
}

// Works through the names in order and stops at the first failure, leaving earlier properties set.
// For a name given twice the second value wins, because find then meets the entry just made. With
// `create` 0, an unknown name ends the call with UTPL_MISSING.
extern "C" int utplps(ut_context *context, ut_proplist *list, const ut_quark *names,
                      const ut_prop_value *values, int32_t count, int create)
{
    if (!list || count < 0 || (count > 0 && (!names || !values)))
        return UTPL_BAD_ARGUMENT;
    for (int32_t i = 0; i < count; ++i) {
        // Looked up afresh for each name, since new_entry may have moved the array in the previous
        // round.
        Entry *e = find(list, names[i]);
        if (!e) {
            if (!create)
                return UTPL_MISSING;
            // The quark reference is taken before an entry is claimed, so a failure here leaves
            // the array untouched; if no entry can be had, the reference is given back.
            ut_quark name = utqkcp(context, names[i]);
            if (!name)
                return UTPL_MISSING;
            e = new_entry(context, list);
            if (!e) {
                utqkd(context, name);
                return UTPL_OUT_OF_MEMORY;
            }
            e->name = name;
        } else {
            // The entry keeps its name and the reference it already holds; only the value is
            // replaced.
            free_value(context, list_side(context, list), e->value);
        }
        int status = copy_value(context, list_side(context, list), values[i], e->value);
        if (status != 0) {
            // The value is already empty, so this mainly releases the name. An existing property
            // whose new value can't be copied is therefore removed, not restored to its old value.
            clear_entry(context, list, *e);
            return status;
        }
    }
    return 0;
}

// A name that isn't in the list gives an empty value, not an error. If a copy fails, values before
// it are the caller's to free, the failing one is empty and later ones haven't been written.
extern "C" int utplpg(ut_context *context, ut_proplist *list, const ut_quark *names, ut_prop_value *values,
                      int32_t count)
{
    if (!list || count < 0 || (count > 0 && (!names || !values)))
        return UTPL_BAD_ARGUMENT;
    for (int32_t i = 0; i < count; ++i) {
        Entry *e = find(list, names[i]);
        if (!e) {
            values[i] = ut_prop_value{};
            continue;
        }
        int status = copy_value(context, caller_side(list), e->value, values[i]);
        if (status != 0)
            return status;
    }
    return 0;
}

// Stops at the first name not found, with earlier ones already removed. A name given twice is
// missing the second time, because the first pass cleared it.
extern "C" int utplpd(ut_context *context, ut_proplist *list, const ut_quark *names, int32_t count)
{
    if (!list || count < 0 || (count > 0 && !names))
        return UTPL_BAD_ARGUMENT;
    for (int32_t i = 0; i < count; ++i) {
        Entry *e = find(list, names[i]);
        if (!e)
            return UTPL_MISSING;
        clear_entry(context, list, *e);
    }
    return 0;
}

// Frees the contents and resets each value to empty, but not the array, which may be the caller's
// own storage.
extern "C" int utplpf(ut_context *context, ut_proplist *list, ut_prop_value *values, int32_t count)
{
    if (!list || count < 0 || (count > 0 && !values))
        return UTPL_BAD_ARGUMENT;
    for (int32_t i = 0; i < count; ++i)
        free_value(context, caller_side(list), values[i]);
    return 0;
}

// Builds a selection of entries from `source`, changes it by the operations from left to right,
// then copies what remains into a new list. Each operation code is followed by one argument, and
// the series must end with UTPL_OP_END. From {A, B, C}, leaving out B and then adding the names of
// {B, D} selects A, C, B, D, with B and D taken from the second list.
extern "C" int utplop(ut_context *context, ut_proplist **list, ut_proplist *source, ...)
{
    if (!list)
        return UTPL_BAD_ARGUMENT;
    *list = nullptr;
    if (!source)
        return UTPL_BAD_ARGUMENT;
    // Pointers into the arrays of `source` and the added lists, with nothing copied yet. They stay
    // valid while `made` grows, because that has an array of its own.
    std::vector<const Entry *> selection;
    for (int32_t i = 0; i < source->count; ++i)
        if (source->entries[i].value.type != UTPL_EMPTY)
            selection.push_back(&source->entries[i]);

    auto keep_if = [&selection](auto keep) {
        std::vector<const Entry *> kept;
        for (const Entry *e : selection)
            if (keep(e))
                kept.push_back(e);
        selection.swap(kept);
    };
    va_list args;
    va_start(args, source);
    for (bool more = true; more;) {
        switch (va_arg(args, int)) {
        case UTPL_OP_WITHOUT_NAMES_OF: {
            ut_proplist *x = va_arg(args, ut_proplist *);
            keep_if([x](const Entry *e) { return !in_list(x, e->name); });
            break;
        }
        case UTPL_OP_ADD_NAMES_OF: {
            ut_proplist *x = va_arg(args, ut_proplist *);
            for (int32_t i = 0; x && i < x->count; ++i) {
                const Entry &e = x->entries[i];
                if (e.value.type == UTPL_EMPTY)
                    continue;
                // The entry already selected wins, so a shared name keeps its present value and
                // the selection never holds a name twice.
                bool selected = false;
                for (const Entry *s : selection)
                    selected = selected || s->name == e.name;
                if (!selected)
                    selection.push_back(&e);
            }
            break;
        }
        case UTPL_OP_ONLY_NAMES_OF: {
            ut_proplist *x = va_arg(args, ut_proplist *);
            keep_if([x](const Entry *e) { return in_list(x, e->name); });
            break;
        }
        case UTPL_OP_ONLY_VALUE: {
            const ut_prop_value *v = va_arg(args, const ut_prop_value *);
            // A null value matches nothing and empties the selection.
            keep_if([&](const Entry *e) { return v && values_equal(context, source, e->value, *v); });
            break;
        }
        case UTPL_OP_WITHOUT_NAME: {
            ut_quark q = va_arg(args, ut_quark);
            for (size_t i = 0; i < selection.size(); ++i) {
                if (selection[i]->name == q) {
                    // Names are unique in the selection, so the search can end here; the indices
                    // after the erased element have also shifted.
                    selection.erase(selection.begin() + long(i));
                    break;
                }
            }
            break;
        }
        case UTPL_OP_ONLY_TYPE: {
            int32_t type = va_arg(args, int32_t);
            keep_if([type](const Entry *e) { return e->value.type == type; });
            break;
        }
        // UTPL_OP_END comes here, as does any code without a case, since the size of an unknown
        // argument couldn't be known.
        default:
            more = false;
            break;
        }
    }
    va_end(args);

    // The new list takes over the charset and allocator of `source`. The allocator flag is set
    // just for a caller's allocator, so that a copy of a default list is still marked as default.
    ut_proplist_desc like{UTPL_DESC_CHARSET | (source->default_allocator ? 0u : uint32_t(UTPL_DESC_ALLOCATOR)),
                          source->charset, nullptr, nullptr, 0,
                          source->allocator_context, source->allocate, source->free};
    ut_proplist *made = nullptr;
    if (make_list(context, &made, &like) != 0)
        return UTPL_OUT_OF_MEMORY;
    // Goes from last to first, so the new list has the reverse order: a selection A, C, B is
    // stored as B, C, A.
    for (auto it = selection.rbegin(); it != selection.rend(); ++it) {
        Entry *e = new_entry(context, made);
        if (!e || copy_value(context, list_side(context, made), (*it)->value, e->value) != 0) {
            utpld(context, made);
            return UTPL_OUT_OF_MEMORY;
        }
        // Set after the value has been copied. When the copy fails the entry is still free and has
        // no name, and utpld passes over it.
        e->name = utqkcp(context, (*it)->name);
    }
    *list = made;
    return 0;
}
