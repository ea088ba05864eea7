// Report object properties by number: what the layout's property dialogs read and change,
// translated between the dialog's values (list indexes, check-box states, numbers, texts) and
// the fields and flag bits of the definition object records.
#include <cstring>
#include <string>

#include "dialog_items.h"
#include "dlg_internal.h"
#include "ymbdlg.h"

using namespace dlg;

namespace {

// Boilerplate TYPE of each object type code 3..20 (-1: not a boilerplate code).
struct type_code {
    // The number a dialog uses for the type, as read and written by property 1.
    int32_t code;
    // The value kept in the boilerplate record's type field.
    uint8_t type;
};
// Searched by type when reading and by code when writing, so both columns must stay free of
// duplicates.
const type_code kBoilerplateCodes[] = {{3, 5}, {4, 51}, {5, 2}, {6, 4}, {7, 1}, {8, 3}, {9, 0}, {17, 52}, {20, 53}};

// A frame is 11 while its direction is 0 and 12 otherwise. Code 8 is the table's entry for type 3
// and also the fallback for unlisted types and kinds.
int32_t object_type_code(const defobj_header *h)
{
    switch (h->kind) {
    case DEFK_LAYOUT_GROUP: return 2;
    case DEFK_FRAME: return reinterpret_cast<const defobj_frame *>(h)->direction ? 12 : 11;
    case DEFK_FIELD: return 13;
    case DEFK_ANCHOR: return 14;
    case DEFK_MATRIX: return 16;
    case DEFK_GRAPHICS: return 18;
    case DEFK_BUTTON: return 19;
    case DEFK_BOILERPLATE:
        for (const type_code &c : kBoilerplateCodes)
            if (c.type == reinterpret_cast<const defobj_boilerplate *>(h)->type)
                return c.code;
        return 8;
    default: return 8;
    }
}

void set_object_type_code(defobj_header *h, int32_t code)
{
    switch (code) {
    case 2: h->kind = DEFK_LAYOUT_GROUP; return;
    case 11:
        h->kind = DEFK_FRAME;
        // Direction is the only thing that tells code 11 from 12 in object_type_code, so it must
        // become 0 here.
        reinterpret_cast<defobj_frame *>(h)->direction = 0;
        return;
    case 12: h->kind = DEFK_FRAME; return;
    case 13: h->kind = DEFK_FIELD; return;
    case 14: h->kind = DEFK_ANCHOR; return;
    case 16: h->kind = DEFK_MATRIX; return;
    case 18: h->kind = DEFK_GRAPHICS; return;
    case 19: h->kind = DEFK_BUTTON; return;
    // The remaining codes come from the table; one that is not in it, such as 10, leaves the
    // record unchanged.
    default:
        for (const type_code &c : kBoilerplateCodes)
            if (c.code == code) {
                h->kind = DEFK_BOILERPLATE;
                reinterpret_cast<defobj_boilerplate *>(h)->type = c.type;
            }
        return;
    }
}

// Two flag bits coded as one index: only a -> 0, only b -> 1, neither -> 2, both -> 3.
int32_t pair_index(uint32_t flags, uint32_t a, uint32_t b)
{
    // For the pair 8 and 4, flags 0x8 give 0, 0x4 give 1, 0x0 give 2 and 0xC give 3.
    const bool has_a = flags & a, has_b = flags & b;
    return has_a && has_b ? 3 : has_a ? 0 : has_b ? 1 : 2;
}

// The inverse of pair_index. Index 2 and any number outside 0 to 3 set neither bit.
uint32_t pair_bits(int32_t index, uint32_t a, uint32_t b)
{
    return index == 0 ? a : index == 1 ? b : index == 3 ? (a | b) : 0;
}

// The first matching test wins, so the order decides when several bits are set: 0x600 gives 0, not
// 1. No bit at all reads as 4, the same as 0x100.
int32_t format_code(uint32_t f)
{
    if (f & 0x400) return 0;
    if (f & 0x200) return 1;
    if (f & 0x1000) return 2;
    if (f & 0x100) return 4;
    if (f & 0x800) return 5;
    if (f & 0x10000000) return 3;
    return 4;
}

// The inverse of format_code. Code 4 and unknown codes give 0x100, so there is no code that leaves
// all format bits clear.
uint32_t format_bits(int32_t code)
{
    switch (code) {
    case 0: return 0x400;
    case 1: return 0x200;
    case 2: return 0x1000;
    case 3: return 0x10000000;
    case 5: return 0x800;
    default: return 0x100;
    }
}

// Only the upper four bits count: 0x93 is masked to 0x90 and gives 2. Unlisted combinations read
// as 4.
int32_t alignment_code(uint8_t a)
{
    switch (a & 0xF0) {
    case 0x40: return 0;
    case 0xC0: return 1;
    case 0x90: return 2;
    case 0xA0: return 3;
    case 0x10: return 4;
    case 0x20: return 5;
    default: return 4;
    }
}

// The value sits in the upper half of the byte, ready to be combined with the lower half that
// callers preserve. A code out of range gives 0x10, which reads back as 4.
uint8_t alignment_nibble(int32_t code)
{
    const uint8_t nibbles[6] = {0x40, 0xC0, 0x90, 0xA0, 0x10, 0x20};
    return code >= 0 && code < 6 ? nibbles[code] : 0x10;
}

// Null for every other kind. Fields have an alignment too, but in the stored column ALIGNMENT, so
// callers treat them separately. The pointer is good only while the record is locked.
uint8_t *alignment_of(defobj_header *h)
{
    return h->kind == DEFK_BOILERPLATE ? &reinterpret_cast<defobj_boilerplate *>(h)->alignment : nullptr;
}

// Null tells callers that the kind has no such value; they then neither read nor write it.
uint16_t *min_widows_of(defobj_header *h)
{
    switch (h->kind) {
    case DEFK_BOILERPLATE: return &reinterpret_cast<defobj_boilerplate *>(h)->min_widows;
    case DEFK_FRAME: return &reinterpret_cast<defobj_frame *>(h)->min_widows;
    case DEFK_FIELD: return &reinterpret_cast<defobj_field *>(h)->min_widows;
    default: return nullptr;
    }
}

// The flag bit of the single-bit properties.
uint32_t single_bit(int32_t number)
{
    // Zero doubles as "not a single-bit property", which is how both get_property and set_property
    // decide whether to go on to their other cases.
    switch (number) {
    case 14: return 0x20000000;
    case 15: return 0x10000;
    case 16: return 0x20000;
    case 17: return 0x80000000;
    case 18: return 0x40000;
    case 24: return 0x10000000;
    case 402: return 0x2000;
    default: return 0;
    }
}

// The kind is part of the choice: 300 on a frame names a column, while 300 on a field gives null
// and ends up matching nothing.
const char *stored_column(int32_t number, uint8_t kind)
{
    switch (number) {
    case 300: return kind == DEFK_FRAME ? "GROUP_ID" : nullptr;
    case 302: return kind == DEFK_FRAME ? "BETWEEN_Y" : nullptr;
    case 303: return kind == DEFK_FRAME ? "BETWEEN_X" : nullptr;
    case 400: return kind == DEFK_FIELD ? "SOURCE_ID" : nullptr;
    case 702: return kind == DEFK_GRAPHICS ? "GROUP_ID" : nullptr;
    default: return nullptr;
    }
}

// The value starts at 0, so a lookup that does not fill it in reads as 0.
uint32_t stored(run_context *rc, defobj_header *h, const char *column)
{
    uint32_t value = 0;
    defobj_stored_int_get(rc, h, column, &value);
    return value;
}

// Writes a result through the caller's untyped pointer. The property number alone decides the
// type, so the caller must pass the address of an int32_t, an int16_t or a char pointer to match.
struct property_io {
    run_context *rc;
    defobj_header *h;
    void *out;
    void put32(int32_t v) { *static_cast<int32_t *>(out) = v; }
    // Writes two bytes only; an int32_t behind the pointer would keep its other half.
    void put16(int32_t v) { *static_cast<int16_t *>(out) = static_cast<int16_t>(v); }
    // Hands the caller a string to release. A missing text comes out as an empty string instead of
    // null.
    void put_text(defhandle *handle)
    {
        char *text = nullptr;
        if (handle)
            fe_dm_get_string(rc, &text, handle);
        *static_cast<char **>(out) = text ? text : rmem_strdup(rc, "");
    }
    // Turns an object id into that object's name for display. Id 0, an unknown id and a nameless
    // object all give an empty string.
    void put_name_of(uint32_t item_id)
    {
        defhandle *named = item_id ? defobj_find_by_id(rc, rc->current_module, item_id) : nullptr;
        std::string text;
        if (named) {
            // The name is copied into a local string while the record is locked. The unlock
            // follows even if the lock gave no record, as in dlg_get_object_property.
            void *record = defobj_lock_parts(rc, named);
            if (auto *nh = static_cast<defobj_header *>(record); nh && nh->name) {
                char *copy = nullptr;
                fe_dm_get_string(rc, &copy, nh->name);
                text = copy ? copy : "";
                fe_free_string(rc, &copy);
            }
            defobj_unlock_parts(rc, named);
        }
        *static_cast<char **>(out) = rmem_strdup(rc, text.c_str());
    }
};

// Tries the single-bit flags first, then the stored columns, the properties common to all kinds
// and last those of the object's own kind. A number that fits none of them leaves out untouched,
// so the caller should initialize it.
void get_property(run_context *rc, defhandle *object, defobj_header *h, int32_t number, void *out)
{
    property_io io{rc, h, out};
    const uint32_t f = h->format_flags;
    if (const uint32_t bit = single_bit(number)) {
        io.put32((f & bit) ? 1 : 0);
        return;
    }
    if (const char *column = stored_column(number, h->kind)) {
        io.put32(static_cast<int32_t>(stored(rc, h, column)));
        return;
    }
    switch (number) {
    case 0: io.put_text(h->name); return;
    case 1: io.put32(object_type_code(h)); return;
    case 10: {
        // Placement is read from the resolved flags, not from the object's own format_flags, which
        // is why the object's handle is needed here.
        const uint32_t resolved = defobj_get_flags_resolved(rc, rc->current_module, object);
        io.put32((resolved & DEF_PLACE_ALL) ? 1 : (resolved & DEF_PLACE_HEADER) ? 2 : (resolved & DEF_PLACE_TRAILER) ? 3 : 0);
        return;
    }
    case 11: io.put32(pair_index(f, 8, 4)); return;
    case 12: io.put32(pair_index(f, 2, 1)); return;
    case 13: io.put32(format_code(f)); return;
    case 20: io.put_text(h->pre_code); return;
    case 21: io.put_text(h->post_code); return;
    case 22:
        // A field's alignment comes from its stored column and a boilerplate's from its record;
        // other kinds report 4.
        if (h->kind == DEFK_FIELD)
            io.put32(alignment_code(static_cast<uint8_t>(stored(rc, h, "ALIGNMENT"))));
        else
            io.put32(alignment_of(h) ? alignment_code(*alignment_of(h)) : 4);
        return;
    case 23:
        if (uint16_t *w = min_widows_of(h))
            io.put16(*w);
        return;
    }
    if (h->kind == DEFK_FRAME) {
        auto *frame = reinterpret_cast<defobj_frame *>(h);
        const uint16_t d = frame->direction;
        switch (number) {
        // Bit 4 selects the pair 0 and 1, split by 0x100; otherwise bit 1 selects 2 and 3, split
        // by 0x400. So 0x104 gives 1, 0x401 gives 3, and a direction with neither bit gives 2.
        case 301: io.put16((d & 4) ? ((d & 0x100) ? 1 : 0) : (d & 1) ? ((d & 0x400) ? 3 : 2) : 2); return;
        case 304: io.put16(frame->max_lines); return;
        case 305: io.put32((d & 0x1000) ? 1 : 0); return;
        }
    }
    if (h->kind == DEFK_FIELD) {
        auto *field = reinterpret_cast<defobj_field *>(h);
        switch (number) {
        case 401: io.put_text(field->mask); return;
        case 404: io.put32((field->pgn_flags & 1) ? 1 : 0); return;
        case 405: io.put32((field->pgn_flags & 2) ? 1 : 0); return;
        case 406: io.put32((field->pgn_flags & 4) ? 1 : 0); return;
        case 407: io.put16(field->pgn_start); return;
        case 408: io.put16(field->pgn_incr); return;
        case 409: io.put32(field->pgn_reset); return;
        }
    }
    if (h->kind == DEFK_BOILERPLATE) {
        auto *bp = reinterpret_cast<defobj_boilerplate *>(h);
        switch (number) {
        case 500: io.put_text(bp->linkedfile); return;
        case 502: {
            // Stored types 1, 2 and 3 have list indexes 0, 2 and 3; everything else shares index
            // 1. Setting the property has to allow for that.
            const uint32_t g = bp->type == 52 ? stored(rc, h, "GRAPH_TYPE") : 0;
            io.put32(bp->type != 52 ? 0 : g == 1 ? 0 : g == 2 ? 2 : g == 3 ? 3 : 1);
            return;
        }
        }
    }
    // The matrix properties can only be read: set_property has no branch for this kind.
    if (h->kind == DEFK_MATRIX) {
        auto *m = reinterpret_cast<defobj_matrix *>(h);
        switch (number) {
        case 600: io.put_name_of(m->down_id); return;
        case 601: io.put_name_of(m->across_id); return;
        case 602: io.put_name_of(stored(rc, h, "GROUP_ID")); return;
        }
    }
    if (h->kind == DEFK_GRAPHICS) {
        auto *g = reinterpret_cast<defobj_graphics *>(h);
        switch (number) {
        case 700: io.put_text(g->zb_dname); return;
        case 701: io.put_text(g->zb_qname); return;
        }
    }
    if (h->kind == DEFK_BUTTON) {
        auto *b = reinterpret_cast<defobj_button *>(h);
        // Type and source together encode one choice of three: type 4 is property 802, any other
        // type with a nonzero source is 800, and with source 0 it is 801. Exactly one of the three
        // reads 1.
        const uint32_t source = stored(rc, h, "SOURCE");
        switch (number) {
        case 800: io.put32(b->type != 4 && source != 0 ? 1 : 0); return;
        case 801: io.put32(b->type != 4 && source == 0 ? 1 : 0); return;
        case 802: io.put32(b->type == 4 ? 1 : 0); return;
        case 803: io.put_text(b->srcfile); return;
        case 804: io.put32(b->type != 4 && source == 0 ? (b->type == 2 ? 1 : b->type == 3 ? 2 : 0) : 0); return;
        case 805: io.put32(static_cast<int32_t>(source)); return;
        case 806: io.put32(stored(rc, h, "ICONIC") ? 1 : 0); return;
        case 807: io.put_text(b->lookstr); return;
        }
    }
}

// The handle is replaced only when the call returns one, so a failure keeps the old handle. A null
// value is stored as empty text.
void set_text(run_context *rc, defhandle **handle, intptr_t value)
{
    const char *text = reinterpret_cast<const char *>(value);
    if (defhandle *made = fe_dm_set_string(rc, *handle, text ? text : ""))
        *handle = made;
}

// Takes an integer or, for text properties, a string pointer in value. Numbers that do not apply
// to the object's kind change nothing.
void set_property(run_context *rc, defobj_header *h, int32_t number, intptr_t value)
{
    const int32_t v = static_cast<int32_t>(value);
    uint32_t &f = h->format_flags;
    // Property 24 is read only. Its bit is the one format_bits gives for format code 3, so it
    // changes through property 13.
    if (number == 24)
        return;
    if (const uint32_t bit = single_bit(number)) {
        f = v ? (f | bit) : (f & ~bit);
        return;
    }
    if (const char *column = stored_column(number, h->kind)) {
        defobj_stored_int_set(rc, h, column, static_cast<uint32_t>(v));
        return;
    }
    switch (number) {
    case 1: set_object_type_code(h, v); return;
    case 10:
        // All three placement bits go first, so at most one is set afterwards. Value 0 or an
        // unknown value leaves none.
        f &= ~(DEF_PLACE_ALL | DEF_PLACE_HEADER | DEF_PLACE_TRAILER);
        f |= v == 1 ? DEF_PLACE_ALL : v == 2 ? DEF_PLACE_HEADER : v == 3 ? DEF_PLACE_TRAILER : 0u;
        return;
    case 11: f = (f & ~0xCu) | pair_bits(v, 8, 4); return;
    case 12: f = (f & ~0x3u) | pair_bits(v, 2, 1); return;
    // The mask covers all six format bits, 0x100 to 0x1000 and 0x10000000. A leftover bit could
    // win in format_code and hide the new choice.
    case 13: f = (f & ~(0x1F00u | 0x10000000u)) | format_bits(v); return;
    case 20: set_text(rc, &h->pre_code, value); return;
    case 21: set_text(rc, &h->post_code, value); return;
    case 22:
        // The lower four bits are kept: 0x93 set to code 1 becomes 0xC3. The field branch does the
        // same through its stored column.
        if (uint8_t *a = alignment_of(h))
            *a = static_cast<uint8_t>((*a & 0x0F) | alignment_nibble(v));
        else if (h->kind == DEFK_FIELD)
            defobj_stored_int_set(rc, h, "ALIGNMENT",
                                  (stored(rc, h, "ALIGNMENT") & 0x0F) | alignment_nibble(v));
        return;
    case 23:
        if (uint16_t *w = min_widows_of(h))
            *w = static_cast<uint16_t>(v);
        return;
    }
    if (h->kind == DEFK_FRAME) {
        auto *frame = reinterpret_cast<defobj_frame *>(h);
        switch (number) {
        case 301: {
            // Bit 0x1000 belongs to property 305 and survives; the other direction bits are
            // replaced. The codes are those that reading 301 maps back to 0 to 3, and an index
            // outside that range is ignored.
            const uint16_t keep = frame->direction & 0x1000;
            const uint16_t codes[4] = {4, 0x104, 1, 0x401};
            if (v >= 0 && v < 4)
                frame->direction = static_cast<uint16_t>(keep | codes[v]);
            return;
        }
        case 304: frame->max_lines = static_cast<int16_t>(v); return;
        case 305: frame->direction = static_cast<uint16_t>(v ? (frame->direction | 0x1000) : (frame->direction & ~0x1000)); return;
        }
    }
    if (h->kind == DEFK_FIELD) {
        auto *field = reinterpret_cast<defobj_field *>(h);
        // Sets or clears one page-numbering bit and leaves the others as they are.
        auto flag = [&](uint16_t bit) { field->pgn_flags = static_cast<uint16_t>(v ? (field->pgn_flags | bit) : (field->pgn_flags & ~bit)); };
        switch (number) {
        case 401: set_text(rc, &field->mask, value); return;
        case 404: flag(1); return;
        case 405: flag(2); return;
        case 406: flag(4); return;
        case 407: field->pgn_start = static_cast<int16_t>(v); return;
        case 408: field->pgn_incr = static_cast<int16_t>(v); return;
        case 409: field->pgn_reset = v; return;
        }
    }
    if (h->kind == DEFK_BOILERPLATE) {
        auto *bp = reinterpret_cast<defobj_boilerplate *>(h);
        switch (number) {
        case 500: set_text(rc, &bp->linkedfile, value); return;
        case 502:
            if (bp->type == 52) {
                const uint32_t now = stored(rc, h, "GRAPH_TYPE");
                // Index 1 stands for several stored types, so a present type from 4 to 9 is kept
                // and anything else becomes 10: a stored 7 stays 7, a stored 2 turns into 10. An
                // index outside 0 to 3 writes the present type back.
                const uint32_t graph = v == 0 ? 1 : v == 1 ? ((now >= 4 && now <= 9) ? now : 10) : v == 2 ? 2 : v == 3 ? 3 : now;
                defobj_stored_int_set(rc, h, "GRAPH_TYPE", graph);
            }
            return;
        }
    }
    if (h->kind == DEFK_GRAPHICS) {
        auto *g = reinterpret_cast<defobj_graphics *>(h);
        switch (number) {
        case 700: set_text(rc, &g->zb_dname, value); return;
        case 701: set_text(rc, &g->zb_qname, value); return;
        }
    }
    if (h->kind == DEFK_BUTTON) {
        auto *b = reinterpret_cast<defobj_button *>(h);
        // Read once before the switch, so 804 and 805 judge the button as it was when the call
        // began.
        const uint32_t source = stored(rc, h, "SOURCE");
        auto set_source = [&](uint32_t s) { defobj_stored_int_set(rc, h, "SOURCE", s); };
        switch (number) {
        case 800:
            // Zero is ignored: the choice is left by setting 801 or 802. The nonzero source makes
            // 800 read 1 and lets a following 805 take effect.
            if (v) {
                b->type = 0;
                set_source(100);
            }
            return;
        // Like 802, this acts whatever the value is, so it is meant for the option being chosen.
        // It also resets the type to 0, which 804 waits for.
        case 801: b->type = 0; set_source(0); return;
        case 802: b->type = 4; set_source(0); return;
        case 803: set_text(rc, &b->srcfile, value); return;
        case 804:
            // Works only while the type is 0, so 801 has to come first. Then value 1 gives type 2,
            // which reads back as 1; a second 804 changes nothing until 801 resets the type.
            if (b->type == 0 && source == 0)
                b->type = v == 1 ? 2 : v == 2 ? 3 : 1;
            return;
        case 805:
            // Needs 800 set beforehand, which leaves type 0 and a nonzero source. The value is the
            // id of the object that becomes the new source.
            if (b->type == 0 && source != 0) {
                set_source(static_cast<uint32_t>(v));
                // Stays 1 if the object is not found or its FILE_TYPE is neither 11 nor 12; those
                // two turn it into 2 and 3.
                b->type = 1;
                if (defhandle *named = defobj_find_by_id(rc, rc->current_module, static_cast<uint32_t>(v))) {
                    if (auto *nh = static_cast<defobj_header *>(defobj_lock_parts(rc, named))) {
                        const uint32_t file_type = stored(rc, nh, "FILE_TYPE");
                        if (file_type == 11 || file_type == 12)
                            b->type = file_type == 11 ? 2 : 3;
                    }
                    defobj_unlock_parts(rc, named);
                }
            }
            return;
        case 806: defobj_stored_int_set(rc, h, "ICONIC", v == 1 ? 1 : 0); return;
        case 807: set_text(rc, &b->lookstr, value); return;
        }
    }
}

}  // namespace

// Returns 1 on success and 0 when the record cannot be locked or an error is pending after the
// read. What out must point to depends on the number, as property_io writes it.
int32_t dlg_get_object_property(run_context *rc, defhandle *object, int32_t number, void *out)
{
    auto *h = static_cast<defobj_header *>(defobj_lock_parts(rc, object));
    if (!h) {
        defobj_unlock_parts(rc, object);
        // Sets an error only when the failed lock left none, so show_pending has something to show
        // and a more exact error is not overwritten.
        if (!pending(rc))
            err_set_pending(rc, 1, 0);
        show_pending(rc);
        return 0;
    }
    get_property(rc, object, h, number, out);
    defobj_unlock_parts(rc, object);
    return pending(rc) ? 0 : 1;
}

namespace {

// The module's name list that holds a named object's entry (the lists the definition's attach
// keeps): 1 queries and links, 2 groups, 3 columns, 4 the layout's objects, 5 the form's.
int32_t name_list_number(const defobj_header *h)
{
    // Zero means the kind has no name list, and rename_object then does nothing. Kinds with format
    // code are split by whether the object is in the parameter form.
    switch (h->kind) {
    case DEFK_QUERY:
    case DEFK_LINK: return 1;
    case DEFK_GROUP: return 2;
    case DEFK_COLUMN: return 3;
    default: return defkind_has_format_code(h->kind) ? ((h->format_flags & DEF_IN_PARAM_FORM) ? 5 : 4) : 0;
    }
}

// Property 0: the object takes the new name through its entry of the module's name list,
// which keeps its order; the check pass has found the name free.
void rename_object(run_context *rc, defhandle *object, const char *name)
{
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, object));
    if (!h)
        return;
    // Everything needed from the record is copied before the unlock, because the list work below
    // runs with this lock released.
    defhandle *entry = h->name_entry;
    const int32_t number = name_list_number(h);
    const std::string old = defmem_text(rc, h->name);
    defmem_unlock(rc, object);
    ca_list *names = number && rc->current_module ? defobj_get_child_list(rc, rc->current_module, number) : nullptr;
    // An unchanged name stops here, so the entry is not moved for nothing. The comparison is
    // exact, so a change of case alone counts as a new name.
    if (!names || !entry || !name || old == name)
        return;
    deflist_rename_entry(rc, names, entry, name);
    defobj_move_attachment(rc, entry, object);
}

}  // namespace

// The name takes its own path because it lives in the module's name list as well; the other
// properties go to set_property with the record locked. Returns 0 if an error is pending
// afterwards.
int32_t dlg_set_object_property(run_context *rc, defhandle *object, int32_t number, intptr_t value)
{
    if (number == 0) {
        if (rc->current_module)
            defobj_mark_modified(rc, rc->current_module);
        if (auto *h = static_cast<defobj_header *>(defmem_lock(rc, object))) {
            h->state |= DEFS_CHANGED;
            // Unlocked before the rename, which takes and releases its own lock on the object.
            defmem_unlock(rc, object);
        }
        rename_object(rc, object, reinterpret_cast<const char *>(value));
        return pending(rc) ? 0 : 1;
    }
    auto *h = static_cast<defobj_header *>(defobj_lock_parts(rc, object));
    if (!h) {
        defobj_unlock_parts(rc, object);
        if (!pending(rc))
            err_set_pending(rc, 1, 0);
        show_pending(rc);
        return 0;
    }
    if (rc->current_module)
        defobj_mark_modified(rc, rc->current_module);
    // Module and object are marked before the property is set, so they count as changed even if
    // the number or value turns out to have no effect.
    h->state |= DEFS_CHANGED;
    set_property(rc, h, number, value);
    defobj_unlock_parts(rc, object);
    return pending(rc) ? 0 : 1;
}
