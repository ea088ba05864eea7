// Bind variables of a session, the bind references program units keep to them, and the
// engine-callback table through which the language engines reach variables, program units
// and the database.
//
// Entry points: depbvcreate/get/set/destroy/lookup/find, depbrcreate/get/set/destroy/copy/
// find/invalidate, depcbinit/set/get and the default entries depcb0bvref .. depcb10fetch.
//
// Invariants: (1) a variable's number is its 1-based position in the session's list; a
// destroyed variable leaves a hole that the next creation fills; (2) a value never runs past
// its buffer: writes are cut to the capacity, strings keep room for their terminator.
#include "model_internal.h"

#include "db.h"

#include <cstring>
#include <string>

// One variable of the session's list. It owns name, text2 and value, which free_variable releases
// together with the record, so pointers obtained through depbvget or the callbacks die with it.
struct dep_bindvar {
    char *name;
    int32_t type;
    uint8_t *value;
    char *text2;
    // 0 means the variable has a value. A new variable starts at -1, and depbvset copies value
    // bytes only when the indicator it is given is 0.
    int16_t indicator;
    // Usable bytes in value. The extra byte that strings get for their terminator is not counted
    // here.
    uint32_t capacity;
    uint32_t length;
    uint32_t attribute;
    // Written from outside through the address depcb5bvfdefine hands out. It becomes the
    // variable's length only when depcb6bvafterf runs.
    uint16_t returned_length;
    int16_t precision;
    int16_t scale;
};

namespace {

// depbvcreate refuses DEP_BV_VARCHAR2, so a variable can take that type only later, through
// depbvset.
bool is_string(int32_t type) { return type == DEP_BV_STRING || type == DEP_BV_VARCHAR2; }

// Leaves the session's list alone: a caller that frees a listed variable must also clear its slot,
// as depbvdestroy does.
void free_variable(ca_context *c, dep_bindvar *v)
{
    dep_free(c, v->name);
    dep_free(c, v->text2);
    dep_free(c, v->value);
    dep_free(c, v);
}

} // namespace

// Builds a variable from the request fields whose mask bits are set and uses defaults for the
// rest. It returns null on a bad type, a name already in use or a failed allocation, and number is
// written only on success.
dep_bindvar *depbvcreate(ca_context *c, dep_session *session, depbv_request *r, int32_t *number)
{
    dep_session_context *cx = dep_cx(session);
    const uint32_t m = r->mask;
    int32_t type = (m & 0x4) ? r->type : DEP_BV_NUMBER;
    if (type != DEP_BV_NUMBER && type != DEP_BV_STRING && type != DEP_BV_DATE) {
        caxer0push(c, DEPBV_ERR_TYPE);
        return nullptr;
    }
    const char *name = (m & 0x1) && r->name ? r->name : "foo";
    // The given length counts only when both name bits are set and a name is present; otherwise
    // the name runs to its terminator.
    std::string wanted(name, (m & 0x1) && (m & 0x2) && r->name ? r->name_length : std::strlen(name));
    if (depbvfind(c, session, wanted.c_str(), nullptr)) {
        caxer1push(c, DEPBV_ERR_EXISTS, wanted.c_str());
        return nullptr;
    }
    auto *v = static_cast<dep_bindvar *>(dep_alloc(c, sizeof(dep_bindvar)));
    if (!v)
        return nullptr;
    v->type = type;
    v->indicator = -1;
    v->attribute = (m & 0x400) ? r->attribute : 2;
    // Numbers always get 23 bytes and dates 7, whatever was asked. A string gets the requested
    // capacity, or 256 when none or 0 is given.
    v->capacity = type == DEP_BV_NUMBER ? 23 : type == DEP_BV_DATE ? 7 : ((m & 0x100) && r->capacity ? r->capacity : 256);
    if (m & 0x4000)
        v->precision = r->precision;
    if (m & 0x8000)
        v->scale = r->scale;
    v->name = dep_strdup(c, wanted.c_str());
    // A string of capacity 10 gets 11 bytes, so depbvset can still put the terminator at value[10]
    // when the text fills it.
    v->value = static_cast<uint8_t *>(dep_alloc(c, v->capacity + (is_string(type) ? 1 : 0)));
    if ((m & 0x10) && r->text2)
        v->text2 = dep_strdup(c, r->text2, (m & 0x20) ? static_cast<int64_t>(r->text2_length) : -1);
    // A missing text2 is a failure only when the request carried one to copy.
    bool ok = v->name && v->value && (!(m & 0x10) || !r->text2 || v->text2);
    // The first hole takes the new variable; without one it goes to the end.
    int32_t position = -1;
    // With slots {v1, 0, v3} the search stops at index 1, and the new variable gets number 2.
    for (int32_t i = 0; ok && i < calpnitems(c, cx->bind_variables); ++i)
        if (calpitem(c, cx->bind_variables, i) == 0) {
            position = i;
            break;
        }
    if (ok) {
        uintptr_t item = reinterpret_cast<uintptr_t>(v);
        ok = position >= 0 ? calpreplace(c, cx->bind_variables, position, item) == 0
                           : calpinsert(c, cx->bind_variables, -2, item) == 0;
        if (position < 0)
            position = calpnitems(c, cx->bind_variables) - 1;
    }
    // The variable did not get into the list, so nothing else refers to it and it can be freed
    // whole.
    if (!ok) {
        free_variable(c, v);
        return nullptr;
    }
    if (number)
        *number = position + 1;
    return v;
}

// Fills only the request fields whose mask bits are set. The value pointer and the two addresses
// lead into the variable itself, so writes through them change it, and they must not be used after
// depbvdestroy.
uint32_t depbvget(ca_context *c, dep_bindvar *v, depbv_request *r)
{
    const uint32_t m = r->mask;
    if (m & 0x1) {
        if (cau_copytext(c, &r->name, &r->name_length, (m & 0x2) != 0, v->name))
            return caxercode(c);
    } else if (m & 0x2) {
        r->name_length = static_cast<uint32_t>(std::strlen(v->name));
    }
    if (m & 0x4)
        r->type = v->type;
    if (m & 0x8)
        r->value = v->value;
    if (m & 0x10) {
        if (cau_copytext(c, &r->text2, &r->text2_length, (m & 0x20) != 0, v->text2))
            return caxercode(c);
    } else if (m & 0x20) {
        r->text2_length = v->text2 ? static_cast<uint32_t>(std::strlen(v->text2)) : 0;
    }
    if (m & 0x40)
        r->indicator = v->indicator;
    if (m & 0x80)
        r->indicator_address = &v->indicator;
    if (m & 0x100)
        r->capacity = v->capacity;
    if (m & 0x200)
        r->length = v->length;
    if (m & 0x400)
        r->attribute = v->attribute;
    if (m & 0x1000)
        r->returned_length = v->returned_length;
    if (m & 0x2000)
        r->returned_length_address = &v->returned_length;
    if (m & 0x4000)
        r->precision = v->precision;
    if (m & 0x8000)
        r->scale = v->scale;
    return 0;
}

// Applies the selected fields in order and stops at the first failed copy; fields set before that
// point stay changed.
uint32_t depbvset(ca_context *c, dep_bindvar *v, depbv_request *r)
{
    const uint32_t m = r->mask;
    if ((m & 0x1) && r->name) {
        // The new copy is made before the old name is freed, so a failed allocation leaves the
        // variable with its old name.
        char *name = dep_strdup(c, r->name, (m & 0x2) ? static_cast<int64_t>(r->name_length) : -1);
        if (!name)
            return caxercode(c);
        dep_free(c, v->name);
        v->name = name;
    }
    if (m & 0x4)
        v->type = r->type;
    // Keeps the pointer itself rather than copying bytes. free_variable will later pass it to
    // dep_free, so it has to come from the matching allocator.
    if (m & 0x8)
        v->value = r->value;
    if (m & 0x10) {
        char *text = r->text2 ? dep_strdup(c, r->text2, (m & 0x20) ? static_cast<int64_t>(r->text2_length) : -1)
                              : nullptr;
        if (r->text2 && !text)
            return caxercode(c);
        dep_free(c, v->text2);
        v->text2 = text;
    }
    if (m & 0x40)
        v->indicator = r->indicator;
    // With capacity 256, a length of 300 is stored as 256.
    if (m & 0x200)
        v->length = r->length < v->capacity ? r->length : v->capacity;
    if (m & 0x400)
        v->attribute = r->attribute;
    // The copying form of set. A non-zero indicator changes only the indicator; the old bytes and
    // length stay behind it.
    if (m & 0x800) {
        v->indicator = r->indicator;
        if (r->indicator == 0) {
            uint32_t n = r->length < v->capacity ? r->length : v->capacity;
            // memmove allows the source to lie inside the variable's own buffer, whose address
            // depbvget gives out.
            if (n && r->value)
                std::memmove(v->value, r->value, n);
            v->length = n;
            if (is_string(v->type))
                v->value[n] = 0;
        }
    }
    return 0;
}

// Frees the variables and skips the holes, but not the list, whose slots still hold the old
// pointers afterwards.
void dep_bindvars_free(ca_context *c, ca_list *variables)
{
    for (int32_t i = 0; i < calpnitems(c, variables); ++i)
        if (auto *v = reinterpret_cast<dep_bindvar *>(calpitem(c, variables, i)))
            free_variable(c, v);
}

// Zeroes the slot instead of deleting it, so later variables keep their numbers, then invalidates
// the program units that refer to this number. A variable that is not in the list is just freed.
uint32_t depbvdestroy(ca_context *c, dep_session *session, dep_bindvar *v)
{
    dep_session_context *cx = dep_cx(session);
    int32_t index = calpfind(c, cx->bind_variables, reinterpret_cast<uintptr_t>(v));
    if (index >= 0) {
        calpreplace(c, cx->bind_variables, index, 0);
        uint32_t number = static_cast<uint32_t>(index + 1);
        depbrinvalidate(c, session, &number, 1, nullptr);
    }
    free_variable(c, v);
    // The result of depbrinvalidate shows up only through the error stack, and errors that were
    // there before the call count as well.
    return caxernerrors(c) ? caxercode(c) : 0;
}

// Returns null for a number outside 1 to the list's size and also for a hole; no error is pushed.
dep_bindvar *depbvlookup(ca_context *c, dep_session *session, int32_t number)
{
    dep_session_context *cx = dep_cx(session);
    if (number < 1 || number > calpnitems(c, cx->bind_variables))
        return nullptr;
    return reinterpret_cast<dep_bindvar *>(calpitem(c, cx->bind_variables, number - 1));
}

// Holes are skipped, and names are compared by dep_casecmp under the session's context. number may
// be null and is left untouched when nothing matches.
dep_bindvar *depbvfind(ca_context *c, dep_session *session, const char *name, int32_t *number)
{
    dep_session_context *cx = dep_cx(session);
    for (int32_t i = 0; i < calpnitems(c, cx->bind_variables); ++i) {
        auto *v = reinterpret_cast<dep_bindvar *>(calpitem(c, cx->bind_variables, i));
        if (v && dep_casecmp(cx, v->name, name) == 0) {
            if (number)
                *number = i + 1;
            return v;
        }
    }
    return nullptr;
}

// ---- Bind references

dep_bindref *depbrcreate(ca_context *c, depbr_request *r)
{
    auto *b = static_cast<dep_bindref *>(dep_alloc(c, sizeof(dep_bindref)));
    if (!b)
        return nullptr;
    // Fields left out of the mask default to number 0 and word 2.
    b->number = (r->mask & 0x1) ? r->number : 0;
    b->word = (r->mask & 0x2) ? r->word : 2;
    return b;
}

uint32_t depbrget(ca_context *, dep_bindref *b, depbr_request *r)
{
    if (r->mask & 0x1)
        r->number = b->number;
    if (r->mask & 0x2)
        r->word = b->word;
    return 0;
}

uint32_t depbrset(ca_context *, dep_bindref *b, depbr_request *r)
{
    if (r->mask & 0x1)
        b->number = r->number;
    if (r->mask & 0x2)
        b->word = r->word;
    return 0;
}

uint32_t depbrdestroy(ca_context *c, dep_bindref *b)
{
    dep_free(c, b);
    return 0;
}

// pair[0] is the variable number and pair[1] the word; mask 0x3 selects both.
dep_bindref *depbrcopy(ca_context *c, const uint32_t pair[2])
{
    depbr_request r{0x3, pair[0], pair[1]};
    return depbrcreate(c, &r);
}

// A hit also moves the list's cursor to the entry found. A null list counts as empty, but its
// entries are dereferenced untested, so the list must hold no zero slots.
dep_bindref *depbrfind(ca_context *c, ca_list *list, uint32_t number)
{
    for (int32_t i = 0; list && i < calpnitems(c, list); ++i) {
        auto *b = reinterpret_cast<dep_bindref *>(calpitem(c, list, i));
        if (b->number == number) {
            list->cursor = i;
            return b;
        }
    }
    return nullptr;
}

// Invalidates each program unit of the session that refers to at least one of the given numbers,
// except units in leave_out. The first failure ends the walk, leaving later units as they were.
uint32_t depbrinvalidate(ca_context *c, dep_session *session, const uint32_t *numbers, int32_t count,
                         ca_list *leave_out)
{
    depcx_request q{};
    q.mask0 = 0x10;
    if (depcxget(session, &q))
        return caxercode(c);
    for (int32_t i = 0; i < calpnitems(c, q.units); ++i) {
        auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, q.units, i));
        if (leave_out && calpismember(c, leave_out, reinterpret_cast<uintptr_t>(u)))
            continue;
        deppu_request refs{};
        refs.mask1 = 0x80000000u;
        refs.mask2 = 0x2;
        if (deppuget(c, u, &refs))
            return caxercode(c);
        bool uses = false;
        // Stops at the first number the unit refers to; one is enough to invalidate it.
        for (int32_t k = 0; !uses && k < count; ++k)
            uses = depbrfind(c, refs.bind_refs, numbers[k]) != nullptr;
        if (uses && deppuinvalidate(c, u, 1, 1))
            return caxercode(c);
    }
    return 0;
}

// ---- The engine-callback table and its default entries

namespace {

// Shared by the callbacks that take a number: the error is pushed here, and they return the
// matching code.
dep_bindvar *variable_or_error(ca_context *c, dep_session *s, int32_t number)
{
    dep_bindvar *v = depbvlookup(c, s, number);
    if (!v)
        caxer0push(c, DEPCB_ERR_NUMBER);
    return v;
}

// Execute and fetch run a cursor of the session's connection: the cursor word points at the
// cursor's number there. Without a connection they say that no database is connected.
constexpr int32_t not_connected = 3114;

upi_logon_area *session_connection(dep_session *s)
{
    dep_session_context *cx = dep_cx(s);
    return cx ? static_cast<upi_logon_area *>(cx->connection) : nullptr;
}

} // namespace

// Executes the cursor once, or once per row of its bound arrays for `rows` above 1.
int32_t depcb9execute(ca_context *, dep_session *s, uintptr_t, void *cursor, uintptr_t rows)
{
    upi_logon_area *lda = session_connection(s);
    if (!lda)
        return not_connected;
    int number = *static_cast<const int *>(cursor);
    // rows of 0 or 1 both mean a single execution. The cursor word is read only after the
    // connection check, so it need not be valid without a connection.
    return rows > 1 ? upiexn(lda, number, static_cast<int>(rows), 0) : upiexe(lda, number);
}

// Fetches `count` rows (one when count is below 2) into the cursor's defines.
int32_t depcb10fetch(ca_context *, dep_session *s, uintptr_t, void *cursor, uintptr_t, int32_t count)
{
    upi_logon_area *lda = session_connection(s);
    if (!lda)
        return not_connected;
    int number = *static_cast<const int *>(cursor);
    return count > 1 ? upifcn(lda, number, count) : upifch(lda, number);
}

namespace {

// Mask bit of each slot in depcbset/depcbget: the lookup entry's bit is out of sequence.
constexpr uint32_t slot_bits[DEPCB_SLOTS] = {0x1, 0x2, 0x4, 0x100, 0x8, 0x10, 0x20, 0x40, 0x80, 0x200, 0x400};

} // namespace

// An unknown name gives number 0 and an error code, but unlike the callbacks that take a number it
// pushes nothing on the error stack.
int32_t depcb0bvref(ca_context *c, dep_session *s, uintptr_t, const char *name, uintptr_t, int32_t *number)
{
    *number = 0;
    return depbvfind(c, s, name, number) ? 0 : static_cast<int32_t>(DEPCB_ERR_NAME);
}

int32_t depcb1bvdir(ca_context *, dep_session *, uintptr_t, int32_t, int32_t) { return 0; }

int32_t depcb2bvinfo(ca_context *c, dep_session *s, uintptr_t, int32_t number, int32_t *type, uint32_t *capacity,
                     uint32_t *attribute, int32_t *zero)
{
    dep_bindvar *v = variable_or_error(c, s, number);
    if (!v)
        return static_cast<int32_t>(DEPCB_ERR_NUMBER);
    *type = v->type;
    *capacity = v->capacity;
    *attribute = v->attribute;
    *zero = 0;
    return 0;
}

int32_t depcb8bvlookup(ca_context *c, dep_session *s, uintptr_t, int32_t number, depbv_request *r)
{
    dep_bindvar *v = variable_or_error(c, s, number);
    return v ? static_cast<int32_t>(depbvget(c, v, r)) : static_cast<int32_t>(DEPCB_ERR_NUMBER);
}

// Gives out the variable's own buffer and indicator address, not copies.
int32_t depcb3bvget(ca_context *c, dep_session *s, uintptr_t, int32_t number, uint8_t **value, uint32_t *length,
                    int16_t **indicator)
{
    dep_bindvar *v = variable_or_error(c, s, number);
    if (!v)
        return static_cast<int32_t>(DEPCB_ERR_NUMBER);
    *value = v->value;
    *length = v->length;
    *indicator = &v->indicator;
    return 0;
}

int32_t depcb4bvset(ca_context *c, dep_session *s, uintptr_t, int32_t number, const uint8_t *value,
                    uint32_t length, const int16_t *indicator)
{
    dep_bindvar *v = variable_or_error(c, s, number);
    if (!v)
        return static_cast<int32_t>(DEPCB_ERR_NUMBER);
    // Goes through depbvset's copying form, so the value is cut to the capacity and strings are
    // terminated. A null indicator pointer counts as 0, meaning that a value is present.
    depbv_request r{};
    r.mask = 0x800;
    r.value = const_cast<uint8_t *>(value);
    r.length = length;
    r.indicator = indicator ? *indicator : 0;
    return static_cast<int32_t>(depbvset(c, v, &r));
}

// First half of a fetch: hands out the buffer, its capacity and the addresses for the returned
// length and indicator. After the fetch, depcb6bvafterf must run to make the returned length
// current.
int32_t depcb5bvfdefine(ca_context *c, dep_session *s, uintptr_t, int32_t number, uint8_t **value,
                        uint32_t *capacity, uint16_t **returned, int16_t **indicator)
{
    dep_bindvar *v = variable_or_error(c, s, number);
    if (!v)
        return static_cast<int32_t>(DEPCB_ERR_NUMBER);
    *value = v->value;
    *capacity = v->capacity;
    *returned = &v->returned_length;
    *indicator = &v->indicator;
    return 0;
}

int32_t depcb6bvafterf(ca_context *c, dep_session *s, uintptr_t, int32_t number)
{
    dep_bindvar *v = variable_or_error(c, s, number);
    if (!v)
        return static_cast<int32_t>(DEPCB_ERR_NUMBER);
    // The database writes no more than the capacity it was given; keep to it regardless.
    v->length = v->returned_length < v->capacity ? v->returned_length : v->capacity;
    return 0;
}

// Searches from the current namespace outwards through its parents, so an inner unit hides an
// outer one of the same name and kind. Only then is depns02alfind asked.
dep_progunit *depcb7pufind(ca_context *, dep_session *s, uintptr_t, const char *name, uint32_t kind)
{
    dep_session_context *cx = dep_cx(s);
    for (dep_namespace *ns = cx->current; ns; ns = ns->parent)
        if (dep_progunit *u = depns05pufind(s, ns, name, kind))
            return u;
    return depns02alfind(s, cx->current, name, kind, 0, 0);
}

depcb_table *depcbinit(depcb_table *t, int lookup)
{
    // The order here fixes the slot numbers and must stay in step with slot_bits. Without lookup,
    // slot 3 is left null.
    void *defaults[DEPCB_SLOTS] = {
        reinterpret_cast<void *>(&depcb0bvref),    reinterpret_cast<void *>(&depcb1bvdir),
        reinterpret_cast<void *>(&depcb2bvinfo),   lookup ? reinterpret_cast<void *>(&depcb8bvlookup) : nullptr,
        reinterpret_cast<void *>(&depcb3bvget),    reinterpret_cast<void *>(&depcb4bvset),
        reinterpret_cast<void *>(&depcb5bvfdefine), reinterpret_cast<void *>(&depcb6bvafterf),
        reinterpret_cast<void *>(&depcb7pufind),   reinterpret_cast<void *>(&depcb9execute),
        reinterpret_cast<void *>(&depcb10fetch),
    };
    std::memcpy(t->entries, defaults, sizeof defaults);
    return t;
}

uint32_t depcbset(ca_context *, depcb_table *t, const depcb_request *r)
{
    // The bit is taken from slot_bits, not from the index: 0x100 selects slot 3 and 0x8 slot 4. A
    // null entry whose bit is set clears its slot.
    for (int i = 0; i < DEPCB_SLOTS; ++i)
        if (r->mask & slot_bits[i])
            t->entries[i] = r->entries[i];
    return 0;
}

// The reverse of depcbset: entries whose bits are not set keep what the caller had in them.
uint32_t depcbget(ca_context *, const depcb_table *t, depcb_request *r)
{
    for (int i = 0; i < DEPCB_SLOTS; ++i)
        if (r->mask & slot_bits[i])
            r->entries[i] = t->entries[i];
    return 0;
}
