// Generic item properties: the reader and writer of the bits and settings of an item's
// definition behind the property built-ins, with their refusals; whether an item may change
// in a record now; the refresh of pending items; the item ring routines.
//
// Entry points: iffix_get_item_property, iffix_set_item_property, iffix_call_item_method2,
// iffix_item_changeable, iffix_value_settable, iffix_refresh_items, iffix_update_block_navigable,
// iffix_move_target_off_item, iffix_reset_item_statements, iffrf_* ring routines.
//
// The normal pair of an item (enabled 0x8, navigable 0x20) is exchanged with its query pair
// (0x10, 0x1000) while its block is in enter-query mode, so the live bits always sit at 0x8 and
// 0x20; the reader and writer speak of the normal-mode settings and translate through
// exchanged().
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "iffix.h"
#include "ict.h"
#include "ifz.h"

namespace {

// ---- where an item stands

ifbk *owner(pifgc c, const iffi_item *item) { return iffix_item_block(c, item); }

// A missing block or a block without runtime state counts as normal mode, so the four helpers
// below then answer the plain normal or query bit.
bool exchanged(const ifbk *block) { return block && block->runtime && block->runtime->query_mode; }
uint32_t enabled_bit(const ifbk *b) { return exchanged(b) ? IFFI_QUERY_ENABLED : IFFI_ENABLED; }
uint32_t navigable_bit(const ifbk *b) { return exchanged(b) ? IFFI_QUERY_NAVIGABLE : IFFI_NAVIGABLE; }
// The query setting is the live one in enter-query mode: query_enabled_bit then answers 0x8 and
// enabled_bit 0x10. Code that means "the live bit", such as iffix_item_changeable, tests
// IFFI_ENABLED directly instead.
uint32_t query_enabled_bit(const ifbk *b) { return exchanged(b) ? IFFI_ENABLED : IFFI_QUERY_ENABLED; }
uint32_t query_navigable_bit(const ifbk *b) { return exchanged(b) ? IFFI_NAVIGABLE : IFFI_QUERY_NAVIGABLE; }

bool current_item(pifgc c, const iffi_item *item) { return c->current_run && c->current_run->item == item; }
// The two bits give three states: neither means no update, IFFI_UPDATEABLE alone means any fetched
// value may be updated, and both together limit updates to values that were null when fetched.
// This is true for the middle state.
bool fully_updateable(uint32_t f) { return (f & IFFI_UPDATEABLE) && !(f & IFFI_UPDATE_NULL); }

ifrc_record *current_record(const ifbk *block) { return block && block->runtime ? block->runtime->current : nullptr; }

// iffi_fdn is the item's index into the record's values; a negative or too large index answers
// nullptr, which callers must test. The pointer leads into the record's own vector, so it must be
// fetched again after any call that may resize that vector.
iffr_value *value_of(ifrc_record *record, const iffi_item *item)
{
    if (!record || item->iffi_fdn < 0 || size_t(item->iffi_fdn) >= record->values.size()) return nullptr;
    return &record->values[size_t(item->iffi_fdn)];
}

void redisplay(pifgc c, iffi_item *item)
{
    // The mark is set before the type's routine runs, so the routine finds it set, and an item
    // whose type has no such routine still carries it.
    item->iffi_flg |= IFFI_REDISPLAY;
    if (const iffix_item_type *t = iffix_item_type_of(c, item); t && t->redisplay) t->redisplay(c, item);
}

void refresh(pifgc c, iffi_item *item, bool changed)
{
    // The reader of the flags can tell a changed property from a mere redraw: the QUERYABLE and
    // NAVIGABLE settings pass false here and leave IFFI_PROPERTY_CHANGED alone.
    if (changed) item->iffi_flg |= IFFI_PROPERTY_CHANGED;
    redisplay(c, item);
}

// Puts an item on its block's list of pending items.
void make_pending(iffi_item *item) { item->iffi_flg |= IFFI_PENDING; }

// Answers 0, the same as success, so "return refuse(...)" reports the refusal through the message
// alone. Places where the caller has to see a failure call it and then return 1 themselves.
int32_t refuse(pifgc c, int32_t index, const ifbk *block, const iffi_item *item)
{
    ifzmsg_issue(c, index, block ? block->name : "", item->name);
    return 0;
}

// A property that does not apply to the item: message 266 with the property's label.
int32_t not_applicable(pifgc c, uint32_t label)
{
    const char *text = ifz_message_text(c, label);
    // The label is copied before the next message call, so it doesn't depend on storage that the
    // message routines own.
    const std::string kept = text ? text : "";
    ifzmsg_issue(c, 266, kept.c_str());
    return 0;
}

// ---- answers as text

struct answer {
    // May be null; size is then 0 and nothing is written through it.
    char *text;
    // Receives the number of characters kept, without the terminator. It must not be null, which
    // the reader ensures by pointing it at a local.
    size_t *length;
    // Capacity of text including the terminator, taken before *length is overwritten with the
    // result.
    size_t size;
    void put(const char *value) const
    {
        const size_t n = value ? std::strlen(value) : 0;
        // One byte is kept for the terminator and longer values are cut without an error: with
        // size 5, "FALSE" has n = 5, so kept = 4 and the caller gets "FALS" with length 4. With
        // size 0 the length is 0 as well, and a null value gives an empty text.
        const size_t kept = size ? (n < size ? n : size - 1) : 0;
        if (size) {
            if (kept) std::memcpy(text, value, kept);
            text[kept] = '\0';
        }
        *length = kept;
    }
    void flag(bool on) const { put(on ? "TRUE" : "FALSE"); }
    void number(long value) const
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%ld", value);
        put(buffer);
    }
};

// Positions and sizes are stored as integers and divided by the form's scale for the answer.
// Without a form, or with character cells, the stored integer goes out as it is.
void geometry(pifgc c, const answer &a, int32_t stored)
{
    const iffm *form = c->ifgc_cfm;
    if (!form || form->instance.character_cells) return a.number(stored);
    // A scale of zero is replaced by 1 to avoid the division by zero. With a scale of 100, a
    // stored 150 is answered as "1.500".
    const double scale = form->instance.scale ? form->instance.scale : 1;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", 3, stored / scale);
    a.put(buffer);
}

// Maps a property code to the message number of its label. 0 means there is no label, and the
// reader then hands back an empty one.
int32_t label_of(int32_t code)
{
    switch (code) {
    case IFFI_PROP_ITEM_NAME:
    case IFFI_PROP_RING_POSITION:
    case IFFI_PROP_X_POS:
    case IFFI_PROP_Y_POS:
    case IFFI_PROP_WIDTH:
    case IFFI_PROP_HEIGHT:
    case IFFI_PROP_ENTERABLE:
    case IFFI_PROP_DISPLAYED:
    case IFFI_PROP_AUTO_HINT:
    case IFFI_PROP_HINT_TEXT:
    case IFFI_PROP_BASE_TABLE:
    case IFFI_PROP_PRIMARY_KEY:
    case IFFI_PROP_UPDATEABLE:
    case IFFI_PROP_QUERYABLE:
    case IFFI_PROP_REQUIRED:
    case IFFI_PROP_UPDATE_NULL:
    case IFFI_PROP_ENABLED:
    case IFFI_PROP_VISUAL_ATTRIBUTE:
    case IFFI_PROP_BLOCK_NAME:
    case IFFI_PROP_ITEM_CANVAS:
    case IFFI_PROP_DATATYPE:
    case IFFI_PROP_MAX_LENGTH:
    case IFFI_PROP_AUTO_NAVIGATE:
    // These labels lie at a fixed offset from the property code, so renumbering one of these codes
    // also moves its label.
    case IFFI_PROP_BORDER_BEVEL: return 4000 + code;
    case IFFI_PROP_NAVIGABLE: return 4028;
    case IFFI_PROP_NOT_WRITTEN_1:
    case IFFI_PROP_QUERY_ONLY:
    case IFFI_PROP_UPDATE_ALLOWED:
    case IFFI_PROP_UPDATE_PERMISSION:
    case IFFI_PROP_INSERT_ALLOWED:
    // The labels follow the codes' distance from IFFI_PROP_NOT_WRITTEN_1, which itself gets 4029;
    // a code one higher gets 4030. The codes have to keep their spacing for the labels to match.
    case IFFI_PROP_ITEM_IS_VALID: return 4029 + code - IFFI_PROP_NOT_WRITTEN_1;
    case IFFI_PROP_UPDATE_COLUMN: return 6030;
    case IFFI_PROP_RECORDS_DISPLAYED: return 4036;
    case IFFI_PROP_DIRECTION: return 4035;
    case IFFI_PROP_ALTERABLE_PLUS: return 4037;
    case IFFI_PROP_ENTERABLE_PLUS: return 4038;
    case IFFI_PROP_CASE_INSENSITIVE_QUERY: return 6005;
    case IFFI_PROP_ALIGNMENT: return 6009;
    case IFFI_PROP_ITEM_DEFAULT_VALUE: return 6015;
    case IFFI_PROP_LOCK_RECORD_ON_CHANGE: return 6024;
    case IFFI_PROP_CURRENT_RECORD_ATTRIBUTE: return 4041;
    default: return 0;
    }
}

// Turns the null that the ring routines return at either end into an empty name.
const char *ring_name(const iffi_item *item) { return item ? item->name : ""; }

// The number after the first "PAGE_" of a canvas name.
long page_of(const char *canvas)
{
    const char *at = canvas ? std::strstr(canvas, "PAGE_") : nullptr;
    // The 5 skips "PAGE_": a canvas "MAIN_PAGE_12" gives 12, and "PAGE_3_TOP" gives 3 because
    // strtol stops at the first non-digit. A name without the mark, or without digits after it,
    // gives 0.
    return at ? std::strtol(at + 5, nullptr, 10) : 0;
}

// ---- the block's item rules

bool any_primary_key(const ifbk *block)
{
    // The items form a ring, so the walk ends when the next item is the head again; the null test
    // also covers an empty block. The other item walks of this kind follow the same pattern.
    for (const iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next)
        if (i->iffi_flg & IFFI_PRIMARY_KEY) return true;
    return false;
}

// Tells whether at least one item would still be written. ROWID items don't count, nor does an
// item carrying either of the two not-written bits.
bool any_written(const ifbk *block)
{
    for (const iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next)
        if (!(i->iffi_flg & (IFFI_ROWID | IFFI_NOT_WRITTEN_1 | IFFI_NOT_WRITTEN_2))) return true;
    return false;
}

bool primary_key_mode(const ifbk *block)
{
    // True when the block relies on primary key items, either through its IFBK_CHECKS_KEY flag or
    // through a key mode other than the unique key. The PRIMARY_KEY setting uses it to keep at
    // least one key item in such a block.
    return block->runtime && ((block->runtime->idy & IFBK_CHECKS_KEY) || block->runtime->key_mode != IFBK_UNIQUE_KEY);
}

// The statement cursors of a block are closed so that its statements are built again.
void close_statements(pifgc c, ifbk *block, bool with_query)
{
    if (!block || !block->runtime || !c->database) return;
    // Without with_query the loop starts at 1 and leaves cursor 0 open. With no database there are
    // no cursors to reset and the function has already returned.
    for (int32_t k = with_query ? 0 : 1; k < IFBK_CURSORS; ++k) ifkzqn_cursor_reset(c, &block->runtime->cursors[k], 2, 1);
}

// The visual attribute a text names: none for "DEFAULT" or no text; false when unknown.
bool find_attribute(pifgc c, const char *text, size_t length, const char **found)
{
    *found = nullptr;
    // Success with a null result is a valid answer here: it tells the caller to remove the
    // attribute. "DEFAULT" is matched in exactly this upper-case spelling.
    if (!text || !length || (length == 7 && std::strncmp(text, "DEFAULT", 7) == 0)) return true;
    const iffm *form = c->ifgc_cfm;
    for (int32_t k = 0; form && k < form->visual_attribute_count; ++k) {
        const char *name = form->visual_attributes[k];
        // The result points at the form's own copy of the name and not at the caller's text, so
        // items can keep the pointer after the text is gone, as long as the form's table stays.
        if (ics_compare(c->common, name, std::strlen(name), text, length, 1) == 0) return *found = name, true;
    }
    return false;
}

void set_bits(uint32_t &word, uint32_t bits, bool on) { word = on ? (word | bits) : (word & ~bits); }

// A rectangle a canvas can show: no negative position or size.
bool fits(const iffi_item *item)
{
    // All four values are tested whichever one was set, because the caller stores the new value in
    // the item first. Zero is accepted.
    return item->x_position >= 0 && item->y_position >= 0 && item->display_width >= 0 && item->display_height >= 0;
}

// Stores first, checks the whole rectangle, and rolls back if it doesn't fit. From position 10, 20
// a request for 5, -1 is written, fails in fits(), is put back to 10, 20, issues the message and
// answers 1. A null second means that one value changes and b is ignored.
int32_t set_geometry(pifgc c, iffi_item *item, int32_t *first, int32_t *second, int32_t a, int32_t b, int32_t message)
{
    const int32_t old_first = *first, old_second = second ? *second : 0;
    *first = a;
    if (second) *second = b;
    if (!fits(item)) {
        *first = old_first;
        if (second) *second = old_second;
        refuse(c, message, owner(c, item), item);
        return 1;
    }
    // Nothing is drawn here; the item is marked pending and iffix_refresh_items picks it up later.
    item->iffi_flg |= IFFI_GEOMETRY_CHANGED;
    make_pending(item);
    return 0;
}

// The item a text names in the same block, optionally after the block's name and a point.
iffi_item *named_item(pifgc c, const ifbk *block, const char *text, size_t length)
{
    std::string upper(text ? text : "", text ? length : 0);
    for (char &ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    const size_t bl = block->length ? block->length : std::strlen(block->name);
    // Removes a leading block name: for block "ORDERS" (bl = 6), "orders.id" becomes "ORDERS.ID",
    // has a point at index 6 and is cut to "ID". The size test demands at least one character
    // after the point, so "ORDERS." stays whole and is looked up as it is.
    if (upper.size() > bl + 1 && upper[bl] == '.' && upper.compare(0, bl, block->name, bl) == 0) upper.erase(0, bl + 1);
    // The limit of 30 applies after the block name is gone, so a qualified name doesn't lose part
    // of the item name.
    if (upper.size() > 30) upper.resize(30);
    iffih found = nullptr;
    if (iffi_find_item_in_block(c, block, upper.c_str(), upper.size(), &found, nullptr) != 0) return nullptr;
    return found;
}

int32_t set_updateable(pifgc c, ifbk *block, iffi_item *item, bool on)
{
    uint32_t &f = item->iffi_flg;
    // The conditions are tested for switching on alone; switching off goes through whatever the
    // item's state.
    if (on && !(f & enabled_bit(block))) return refuse(c, 137, block, item);
    if (on && (f & IFFI_NO_UPDATE)) return refuse(c, 143, block, item);
    const uint32_t before = f;
    // Also lifts the null-only limit from an item that had it. An item that is already fully
    // updateable keeps its bits, so the comparison with before skips the redraw.
    if (on && !fully_updateable(f)) f = (f | IFFI_UPDATEABLE) & ~IFFI_UPDATE_NULL;
    // IFFI_UPDATE_NULL has a meaning only together with IFFI_UPDATEABLE, so both go at once.
    if (!on && (f & IFFI_UPDATEABLE)) f &= ~(IFFI_UPDATEABLE | IFFI_UPDATE_NULL);
    if (f != before) refresh(c, item, true);
    return 0;
}

// ALTERABLE_PLUS (62) and ENTERABLE_PLUS (63).
int32_t set_alterable(pifgc c, ifbk *block, iffi_item *item, bool on, bool enterable)
{
    uint32_t &f = item->iffi_flg;
    // A hidden or disabled item can't be made alterable; message 365 covers both cases.
    if (on && (!(f & IFFI_DISPLAYED) || !(f & enabled_bit(block)))) return refuse(c, 365, block, item);
    if (on && (f & IFFI_NO_UPDATE)) return refuse(c, 143, block, item);
    bool marked = false;
    // Updating and inserting are switched as a pair. If one of them is missing, both are set
    // again; switching off likewise acts when either is present.
    if (on && !(fully_updateable(f) && (f & IFFI_INSERT_ALLOWED))) {
        f = (f | IFFI_UPDATEABLE | IFFI_INSERT_ALLOWED | IFFI_PROPERTY_CHANGED) & ~IFFI_UPDATE_NULL;
        marked = true;
    } else if (!on && (f & (IFFI_UPDATEABLE | IFFI_INSERT_ALLOWED))) {
        f = (f & ~(IFFI_UPDATEABLE | IFFI_UPDATE_NULL | IFFI_INSERT_ALLOWED)) | IFFI_PROPERTY_CHANGED;
        marked = true;
    }
    // ENTERABLE_PLUS adds navigation to the pair. The bit is changed before the block's flag is
    // recomputed, because switching off makes iffix_update_block_navigable search the items for
    // another navigable one.
    if (enterable && bool(f & navigable_bit(block)) != on) {
        set_bits(f, navigable_bit(block), on);
        iffix_update_block_navigable(c, block, item, on);
        marked = true;
    }
    // One redraw covers both steps, and a request that changes nothing causes none.
    if (marked) redisplay(c, item);
    return 0;
}

} // namespace

// Uses the item's own block pointer when set, and otherwise searches the items of every block of
// the form, preferring the running form to c->ifgc_cfm. Answers nullptr if no block holds the
// item, so callers have to allow for a missing block.
ifbk *iffix_item_block(pifgc c, const iffi_item *item)
{
    if (item->iffi_own) return item->iffi_own;
    const iffm *form = c->current_run && c->current_run->form ? c->current_run->form : c->ifgc_cfm;
    if (!form || !form->blocks) return nullptr;
    ifbk *b = form->blocks;
    do {
        // The inner walk compares addresses, so the very same item must be in the ring; an item of
        // the same name doesn't match.
        for (iffi_item *i = b->items; i; i = i->next == b->items ? nullptr : i->next)
            if (i == item) return b;
        b = b->next;
    } while (b && b != form->blocks);
    return nullptr;
}

// ---- the item-type method table

const iffix_item_type *iffix_item_type_of(pifgc c, const iffi_item *item)
{
    // kind_word indexes the table, hence the range test. A row may still be empty, so callers test
    // both the result and the method they want.
    if (!item || item->kind_word < 0 || item->kind_word >= IFFI_TYPE_ROWS) return nullptr;
    return c->item_types[item->kind_word];
}

void iffix_register_item_type(pifgc c, int32_t type, const iffix_item_type *methods)
{
    // Stores the pointer itself, so the method table must live as long as the context uses it. A
    // type out of range is ignored without a message, and a second registration replaces the
    // first.
    if (type >= 0 && type < IFFI_TYPE_ROWS) c->item_types[type] = methods;
}

// ---- reading

int32_t iffix_get_item_property(pifgc c, iffih item, int32_t code, char *text, size_t *length, char *label,
                                size_t *label_size)
{
    size_t ignored = 0;
    if (!length) length = &ignored;
    // The capacity has to be read from *length here, because the next lines turn the same variable
    // into the result length. With *length = 31 on entry the answer holds up to 30 characters.
    const answer a{text, length, text ? *length : 0};
    if (text && *length) text[0] = '\0';
    *length = 0;
    // By now text and length already describe an empty answer, so a caller that ignores the 1
    // doesn't read old contents.
    if (!item) return 1;
    // label_size works like length, capacity in and characters kept out. The label is filled
    // before the code is checked, so a code without one gets an empty label.
    if (label && label_size && *label_size) {
        label[0] = '\0';
        const int32_t number = label_of(code);
        const char *l = number ? ifz_message_text(c, uint32_t(number)) : nullptr;
        std::snprintf(label, *label_size, "%s", l ? l : "");
        *label_size = std::strlen(label);
    }
    ifbk *block = owner(c, item);
    const uint32_t f = item->iffi_flg;
    const uint32_t nav = navigable_bit(block), en = enabled_bit(block);
    switch (code) {
    case IFFI_PROP_ITEM_NAME: a.put(item->name); break;
    case IFFI_PROP_RING_POSITION: a.number(block ? iffi_ring_position(c, item, block) : 0); break;
    case IFFI_PROP_X_POS: geometry(c, a, item->x_position); break;
    case IFFI_PROP_Y_POS: geometry(c, a, item->y_position); break;
    case IFFI_PROP_WIDTH:
    case IFFI_PROP_DISPLAY_WIDTH: geometry(c, a, item->display_width); break;
    case IFFI_PROP_HEIGHT: geometry(c, a, item->display_height); break;
    // In enter-query mode being navigable is enough; otherwise the item must also allow inserts,
    // since being enterable means that the user can type a new value.
    case IFFI_PROP_ENTERABLE: a.flag(exchanged(block) ? bool(f & nav) : (f & nav) && (f & IFFI_INSERT_ALLOWED)); break;
    case IFFI_PROP_DISPLAYED: a.flag(f & IFFI_DISPLAYED); break;
    case IFFI_PROP_AUTO_HINT: a.flag(f & IFFI_AUTO_HINT); break;
    case IFFI_PROP_HINT_TEXT: a.put(item->hint); break;
    case IFFI_PROP_BASE_TABLE: a.flag(f & IFFI_BASE_TABLE); break;
    case IFFI_PROP_PRIMARY_KEY: a.flag(f & IFFI_PRIMARY_KEY); break;
    case IFFI_PROP_UPDATEABLE:
    case IFFI_PROP_UPDATE_ALLOWED: a.flag(fully_updateable(f)); break;
    case IFFI_PROP_QUERYABLE: a.flag(f & query_navigable_bit(block)); break;
    case IFFI_PROP_REQUIRED: a.flag(f & IFFI_REQUIRED); break;
    case IFFI_PROP_UPDATE_NULL: a.flag(f & IFFI_UPDATE_NULL); break;
    case IFFI_PROP_ENABLED: a.flag(f & en); break;
    case IFFI_PROP_VISUAL_ATTRIBUTE: a.put(item->visual_attribute ? item->visual_attribute : "DEFAULT"); break;
    case IFFI_PROP_BLOCK_NAME: a.put(block ? block->name : ""); break;
    case IFFI_PROP_ITEM_CANVAS: a.put(item->canvas); break;
    case IFFI_PROP_DATATYPE: a.put(ict_type_name(c->common, item->datatype, ICT_QUERY_NAME)); break;
    case IFFI_PROP_MAX_LENGTH: a.number(long(item->width)); break;
    case IFFI_PROP_AUTO_NAVIGATE: a.flag(f & IFFI_AUTO_NAVIGATE); break;
    case IFFI_PROP_BORDER_BEVEL:
        // 0 and 1 have their own names; every other stored value reads as "LOWERED".
        a.put(item->border_bevel == 0 ? "NONE" : item->border_bevel == 1 ? "RAISED" : "LOWERED");
        break;
    case IFFI_PROP_NAVIGABLE: a.flag(f & nav); break;
    case IFFI_PROP_NEXTFIELD:
    case IFFI_PROP_NEXTITEM: a.put(ring_name(iffrf_ring_next(c, item))); break;
    case IFFI_PROP_PREVIOUSFIELD:
    case IFFI_PROP_PREVIOUSITEM: {
        const iffi_item *p = iffrf_ring_previous(c, item);
        // A ROWID item is not reported as the previous item; the answer is then empty, as for the
        // first item of the block.
        a.put(p && !(p->iffi_flg & IFFI_ROWID) ? p->name : "");
        break;
    }
    case IFFI_PROP_NOT_WRITTEN_1: a.flag(f & IFFI_NOT_WRITTEN_1); break;
    case IFFI_PROP_QUERY_ONLY: a.flag(f & IFFI_NOT_WRITTEN_2); break;
    case IFFI_PROP_UPDATE_PERMISSION: a.flag(!(f & IFFI_NO_UPDATE)); break;
    case IFFI_PROP_INSERT_ALLOWED: a.flag(f & IFFI_INSERT_ALLOWED); break;
    case IFFI_PROP_ITEM_IS_VALID: {
        const iffr_value *v = value_of(current_record(block), item);
        // With no current record or no value for the item, the answer stays empty, which differs
        // from "FALSE". UPDATE_COLUMN below answers "FALSE" in that case.
        if (v) a.flag(v->iffr_flg & IFFR_VALID);
        break;
    }
    case IFFI_PROP_UPDATE_COLUMN: {
        const iffr_value *v = value_of(current_record(block), item);
        a.flag(v && (v->iffr_flg & IFFR_COLUMN));
        break;
    }
    case IFFI_PROP_NEXT_NAVIGATION_ITEM:
        // A link set through the property wins over the ring order; without one the ring neighbour
        // is named, or an empty text at the end of the ring.
        a.put(item->next_navigation ? item->next_navigation->name : ring_name(iffrf_ring_next(c, item)));
        break;
    case IFFI_PROP_PREVIOUS_NAVIGATION_ITEM:
        a.put(item->previous_navigation ? item->previous_navigation->name : ring_name(iffrf_ring_previous(c, item)));
        break;
    case IFFI_PROP_RECORDS_DISPLAYED:
        // The item's own count comes first, with 0 meaning none set; then the block's window count
        // applies.
        a.number(item->records_displayed ? item->records_displayed : block ? block->window.count : 0);
        break;
    case IFFI_PROP_PAGE: a.number(page_of(item->canvas)); break;
    case IFFI_PROP_DATABASE_VALUE: {
        ifrc_record *r = current_record(block);
        if (!r) break;
        // Prefers the value in the record's saved image to the current one. A negative iffi_fdn
        // becomes a huge size_t and fails the bound, and value_of then rejects it too, so the
        // answer stays empty.
        const bool image = (r->flags & IFRC_HAS_IMAGE) && size_t(item->iffi_fdn) < r->image.size();
        const iffr_value *v = image ? &r->image[size_t(item->iffi_fdn)] : value_of(r, item);
        if (v && v->present) a.put(v->text.c_str());
        break;
    }
    case IFFI_PROP_DIRECTION:
        a.put(item->direction == 1 ? "LEFT_TO_RIGHT" : item->direction == 2 ? "RIGHT_TO_LEFT" : "DEFAULT");
        break;
    case IFFI_PROP_ALTERABLE_PLUS: a.flag((f & IFFI_INSERT_ALLOWED) && fully_updateable(f)); break;
    case IFFI_PROP_ENTERABLE_PLUS: a.flag((f & IFFI_INSERT_ALLOWED) && fully_updateable(f) && (f & nav)); break;
    case IFFI_PROP_CASE_INSENSITIVE_QUERY: a.flag(f & IFFI_CASE_INSENSITIVE); break;
    case IFFI_PROP_ALIGNMENT: {
        static const char *const kAlign[] = {"CENTER", "LEFT", "RIGHT", "START", "END"};
        const int32_t align = item->alignment;
        // The range test protects the table index, and any unknown code reads as "START".
        // IFFI_ALIGN_START is left out of the named ones because it ends at the same text anyway.
        const bool named = align >= IFFI_ALIGN_CENTER && align <= IFFI_ALIGN_END && align != IFFI_ALIGN_START;
        a.put(named ? kAlign[align] : "START");
        break;
    }
    case IFFI_PROP_LOCK_RECORD_ON_CHANGE: a.flag(f & IFFI_CONTROL_WRITES); break;
    case IFFI_PROP_CURRENT_RECORD_ATTRIBUTE:
        a.put(item->current_record_attribute ? item->current_record_attribute : "DEFAULT");
        break;
    // 9005 stands for an unsupported property, the same value that iffix_call_item_method2 looks
    // for. The answer text stays empty.
    default: return 9005;
    }
    return 0;
}

// ---- writing

int32_t iffix_set_item_property(pifgc c, iffih item, int32_t code, int32_t flag, const char *text, size_t length,
                                int32_t first, int32_t second)
{
    // The item must not be null, since owner() reads it at once. The block can be null, and the
    // cases below that use its fields allow for that.
    ifbk *block = owner(c, item);
    // A reference and not a copy, so bits that helpers such as set_updateable change on the item
    // are visible here too.
    uint32_t &f = item->iffi_flg;
    const bool on = flag != 0;
    const uint32_t nav = navigable_bit(block), en = enabled_bit(block);
    switch (code) {
    case IFFI_PROP_X_POS: return set_geometry(c, item, &item->x_position, nullptr, first, 0, 211);
    case IFFI_PROP_Y_POS: return set_geometry(c, item, &item->y_position, nullptr, first, 0, 211);
    case IFFI_PROP_WIDTH: return set_geometry(c, item, &item->display_width, nullptr, first, 0, 275);
    case IFFI_PROP_HEIGHT: return set_geometry(c, item, &item->display_height, nullptr, first, 0, 275);
    case IFFI_PROP_POSITION: return set_geometry(c, item, &item->x_position, &item->y_position, first, second, 211);
    case IFFI_PROP_ITEM_SIZE:
        return set_geometry(c, item, &item->display_width, &item->display_height, first, second, 275);
    case IFFI_PROP_ENTERABLE:
        // The item the cursor is in can't be switched in either direction, so the test doesn't
        // look at the flag.
        if (current_item(c, item)) return refuse(c, 135, block, item);
        if (on && !(f & IFFI_DISPLAYED)) return refuse(c, 140, block, item);
        // Switching on also enables the item. Switching off leaves it enabled but takes away
        // navigation, insert, both update bits and REQUIRED, which would otherwise demand a value
        // nobody can enter.
        if (on)
            f |= nav | IFFI_INSERT_ALLOWED | en;
        else
            f &= ~(nav | IFFI_INSERT_ALLOWED | IFFI_UPDATEABLE | IFFI_UPDATE_NULL | IFFI_REQUIRED);
        iffix_update_block_navigable(c, block, item, on);
        refresh(c, item, true);
        return 0;
    case IFFI_PROP_DISPLAYED:
    case IFFI_PROP_DISPLAYED_PLUS:
        if (current_item(c, item)) return refuse(c, 136, block, item);
        set_bits(f, IFFI_DISPLAYED, on);
        // Hiding clears both the normal and the query pair, so it doesn't matter whether they are
        // exchanged at the moment. The bits go first because the block's flag and the new target
        // depend on which items are still navigable.
        if (!on) {
            f &= ~(IFFI_ENABLED | IFFI_QUERY_ENABLED | IFFI_NAVIGABLE | IFFI_UPDATEABLE | IFFI_UPDATE_NULL |
                   IFFI_REQUIRED | IFFI_QUERY_NAVIGABLE);
            iffix_update_block_navigable(c, block, item, 0);
            iffix_move_target_off_item(c, block, item);
        }
        f |= IFFI_PROPERTY_CHANGED;
        redisplay(c, item);
        // Showing an item with plain DISPLAYED brings back the visible bit alone, although hiding
        // had cleared the others. DISPLAYED_PLUS also restores enabled and navigable, except for
        // display items.
        if (code == IFFI_PROP_DISPLAYED_PLUS && on && item->kind_word != IFFI_DISPLAY_ITEM) {
            f |= en | nav;
            iffix_update_block_navigable(c, block, item, 1);
            // Images, buttons and chart items stop at enabled and navigable; the other types also
            // become queryable, updateable and insertable.
            if (item->kind_word != IFFI_IMAGE && item->kind_word != IFFI_BUTTON && item->kind_word != IFFI_CHART_ITEM) {
                f |= query_enabled_bit(block) | query_navigable_bit(block);
                // A forbidden update is reported but doesn't end the call: the item still becomes
                // insertable.
                if (f & IFFI_NO_UPDATE)
                    refuse(c, 143, block, item);
                else
                    f = (f | IFFI_UPDATEABLE) & ~IFFI_UPDATE_NULL;
                f |= IFFI_INSERT_ALLOWED | IFFI_PROPERTY_CHANGED;
            }
        }
        return 0;
    case IFFI_PROP_AUTO_HINT: set_bits(f, IFFI_AUTO_HINT, on); return 0;
    case IFFI_PROP_PRIMARY_KEY:
        if (on) {
            f |= IFFI_PRIMARY_KEY;
        } else {
            // The bit is cleared first so that any_primary_key looks at the remaining items. If
            // this was the last key item of a block that needs one, the bit is put back and
            // message 233 is issued.
            f &= ~IFFI_PRIMARY_KEY;
            if (block && primary_key_mode(block) && !any_primary_key(block)) {
                f |= IFFI_PRIMARY_KEY;
                refuse(c, 233, block, item);
            }
        }
        // The statements depend on which items form the key, so all cursors are closed, cursor 0
        // included.
        close_statements(c, block, true);
        return 0;
    case IFFI_PROP_UPDATEABLE:
    case IFFI_PROP_UPDATE_ALLOWED: return set_updateable(c, block, item, on);
    case IFFI_PROP_QUERYABLE:
        if (on && !(f & IFFI_DISPLAYED)) return refuse(c, 141, block, item);
        set_bits(f, query_enabled_bit(block) | query_navigable_bit(block), on);
        // In enter-query mode the query pair is live, so the item has just stopped being navigable
        // and can't remain the navigation target. In normal mode its live bits are untouched.
        if (!on && exchanged(block)) iffix_move_target_off_item(c, block, item);
        refresh(c, item, false);
        return 0;
    case IFFI_PROP_REQUIRED:
        if (on && !(f & en)) return refuse(c, 139, block, item);
        // A value can be demanded only where it can be changed, so the item must be updateable as
        // well as enabled; each has its own message.
        if (on && !(f & IFFI_UPDATEABLE)) return refuse(c, 142, block, item);
        set_bits(f, IFFI_REQUIRED, on);
        return 0;
    case IFFI_PROP_UPDATE_NULL: {
        if (on && !(f & en)) return refuse(c, 138, block, item);
        if (on && (f & IFFI_NO_UPDATE)) return refuse(c, 144, block, item);
        const uint32_t before = f;
        // Switching on sets both bits even if the item wasn't updateable before. Switching off
        // clears both, so the item ends up not updateable at all; full update has to be set again
        // through UPDATEABLE.
        if (on && !(f & IFFI_UPDATE_NULL)) f |= IFFI_UPDATEABLE | IFFI_UPDATE_NULL;
        if (!on && (f & IFFI_UPDATE_NULL)) f &= ~(IFFI_UPDATEABLE | IFFI_UPDATE_NULL);
        if (f != before) refresh(c, item, true);
        return 0;
    }
    case IFFI_PROP_ENABLED:
        if (current_item(c, item)) return refuse(c, 171, block, item);
        if (on && !(f & IFFI_DISPLAYED)) return refuse(c, 172, block, item);
        if (exchanged(block)) {
            // The live bits are the query pair: the normal pair sits at 0x10 and 0x1000.
            const bool button = item->kind_word == IFFI_BUTTON;
            // For most items this changes the stored normal setting at 0x10, which takes effect
            // when the block leaves enter-query mode. A button is switched at the live 0x8
            // instead, so it reacts at once.
            if (on) {
                f |= button ? IFFI_ENABLED : IFFI_QUERY_ENABLED;
            } else {
                if (button) f &= ~IFFI_ENABLED;
                // IFFI_QUERY_NAVIGABLE holds the normal-mode navigable setting here. The live bit
                // at 0x20 stays as it is, so the target isn't moved, unlike in the normal-mode
                // branch.
                f &= ~(IFFI_QUERY_ENABLED | IFFI_UPDATEABLE | IFFI_UPDATE_NULL | IFFI_REQUIRED | IFFI_QUERY_NAVIGABLE);
                iffix_update_block_navigable(c, block, item, 0);
            }
        } else if (on) {
            f |= IFFI_ENABLED;
        } else {
            // The query pair is kept: an item disabled in normal mode can still be used in
            // enter-query mode.
            f &= ~(IFFI_ENABLED | IFFI_NAVIGABLE | IFFI_UPDATEABLE | IFFI_UPDATE_NULL | IFFI_REQUIRED);
            iffix_update_block_navigable(c, block, item, 0);
            iffix_move_target_off_item(c, block, item);
        }
        refresh(c, item, true);
        return 0;
    case IFFI_PROP_VISUAL_ATTRIBUTE:
    case IFFI_PROP_CURRENT_RECORD_ATTRIBUTE: {
        // The attribute belongs to what is drawn, so an item without a canvas is refused with 1,
        // while an unknown attribute name is refused with 0.
        if (!item->canvas) {
            refuse(c, 134, block, item);
            return 1;
        }
        const char *attribute = nullptr;
        if (!find_attribute(c, text, length, &attribute)) return refuse(c, 102, block, item);
        if (code == IFFI_PROP_VISUAL_ATTRIBUTE) {
            item->visual_attribute = attribute;
        } else if (block) {
            // The block's chain of items with a current-record attribute.
            const bool had = item->current_record_attribute != nullptr;
            item->current_record_attribute = attribute;
            // Linked at the head on the change from none to some. Replacing one attribute by
            // another leaves the chain alone; linking the item a second time would make the chain
            // loop.
            if (!had && attribute) {
                item->next_with_attribute = block->attribute_items;
                block->attribute_items = item;
            } else if (had && !attribute) {
                // Walks the links and not the items, so removing the head needs no special case:
                // at then points to block->attribute_items itself.
                for (iffi_item **at = &block->attribute_items; *at; at = &(*at)->next_with_attribute)
                    if (*at == item) {
                        *at = item->next_with_attribute;
                        break;
                    }
                item->next_with_attribute = nullptr;
            }
        }
        f |= IFFI_ATTRIBUTE_CHANGED;
        make_pending(item);
        return 0;
    }
    case IFFI_PROP_AUTO_NAVIGATE: set_bits(f, IFFI_AUTO_NAVIGATE, on); return 0;
    case IFFI_PROP_NAVIGABLE:
        if (on && !(f & IFFI_DISPLAYED)) return refuse(c, 173, block, item);
        // A navigable item must be displayed and enabled, checked in this order with a message for
        // each.
        if (on && !(f & en)) return refuse(c, 174, block, item);
        set_bits(f, nav, on);
        iffix_update_block_navigable(c, block, item, on);
        refresh(c, item, false);
        return 0;
    case IFFI_PROP_NOT_WRITTEN_1:
    case IFFI_PROP_QUERY_ONLY:
        set_bits(f, code == IFFI_PROP_NOT_WRITTEN_1 ? IFFI_NOT_WRITTEN_1 : IFFI_NOT_WRITTEN_2, on);
        // Message 345 is a notice and not a refusal: the bit is already set and stays set. It
        // appears when no item of the block would be written any more, unless the runtime carries
        // both persistent flags tested here.
        if (on && block && !any_written(block) &&
            !(block->runtime && (block->runtime->persistent & (IFBK_NAVIGABLE_ITEM | IFBK_ROWID_REPLACED)) ==
                                    (IFBK_NAVIGABLE_ITEM | IFBK_ROWID_REPLACED)))
            refuse(c, 345, block, item);
        return 0;
    case IFFI_PROP_UPDATE_PERMISSION:
        // The stored bit is the reverse of the property: permission off sets IFFI_NO_UPDATE.
        set_bits(f, IFFI_NO_UPDATE, !on);
        close_statements(c, block, true);
        // Withdrawing the permission also takes away the update setting. Granting it gives nothing
        // back; UPDATEABLE has to be switched on separately afterwards.
        if (!on) return set_updateable(c, block, item, false);
        return 0;
    case IFFI_PROP_INSERT_ALLOWED:
        if (on && (!(f & IFFI_DISPLAYED) || !(f & en))) return refuse(c, 365, block, item);
        set_bits(f, IFFI_INSERT_ALLOWED, on);
        refresh(c, item, true);
        return 0;
    case IFFI_PROP_ITEM_IS_VALID: {
        ifrc_record *r = current_record(block);
        iffr_value *v = value_of(r, item);
        if (!v) return 0;
        // Marking the item valid leaves the record's own state alone. Marking it invalid also
        // clears the record's valid flag, since a record with an invalid item can't count as
        // valid.
        if (on) {
            v->iffr_flg |= IFFR_VALID;
        } else {
            r->flags &= ~IFRC_VALID;
            v->iffr_flg &= uint8_t(~IFFR_VALID);
        }
        return 0;
    }
    case IFFI_PROP_UPDATE_COLUMN: {
        ifrc_record *r = current_record(block);
        iffr_value *v = value_of(r, item);
        if (!v) return 0;
        // Removing the mark needs no change to be started and is possible even while the record is
        // being filled.
        if (!on) {
            v->iffr_flg &= uint8_t(~IFFR_COLUMN);
            return 0;
        }
        // The refusal shows up as failure code 703 on the run, not in the return value, which
        // stays 0.
        if (!iffix_value_settable(c, block, r, item)) {
            if (c->current_run) c->current_run->failure_code = 703;
            return 0;
        }
        // A record that is still being filled gets the mark alone. Otherwise the change must be
        // begun first; if that fails, the answer is 1 and the value stays unmarked.
        if (!(r->flags & IFRC_FILLING)) {
            if (ifkupd_begin_change(c, block, r, item, 1, 1, 1)) return 1;
            ifkupd_mark_changed(c, block, r, item);
            // The calls above work on the record, so the value is looked up again rather than
            // trusting the earlier pointer.
            v = value_of(r, item);
        }
        v->iffr_flg |= IFFR_COLUMN;
        return 0;
    }
    case IFFI_PROP_NEXT_NAVIGATION_ITEM:
    case IFFI_PROP_PREVIOUS_NAVIGATION_ITEM: {
        // The link can lead only to an item of the same block. If the name isn't found, the old
        // link stays and the call answers 0 after the message.
        iffi_item *found = block ? named_item(c, block, text, length) : nullptr;
        if (!found) {
            ifzmsg_issue(c, 0, std::string(text ? text : "", text ? length : 0).c_str());
            return 0;
        }
        (code == IFFI_PROP_NEXT_NAVIGATION_ITEM ? item->next_navigation : item->previous_navigation) = found;
        return 0;
    }
    case IFFI_PROP_ALTERABLE_PLUS: return set_alterable(c, block, item, on, false);
    case IFFI_PROP_ENTERABLE_PLUS: return set_alterable(c, block, item, on, true);
    case IFFI_PROP_CASE_INSENSITIVE_QUERY:
        // Case-insensitive queries make sense for character data alone, so other datatypes are
        // refused with the property's label.
        if (item->datatype != ICT_ALPHA && item->datatype != ICT_CHAR) return not_applicable(c, 6005);
        set_bits(f, IFFI_CASE_INSENSITIVE, on);
        return 0;
    case IFFI_PROP_LOCK_RECORD_ON_CHANGE:
        if (item->kind_word != IFFI_TEXT_ITEM) return not_applicable(c, 6024);
        set_bits(f, IFFI_CONTROL_WRITES, on);
        return 0;
    // An unknown code answers 1 here, while the reader answers 9005.
    default: return 1;
    }
}

int32_t iffix_call_item_method2(pifgc c, iffih item, int32_t code, int32_t flag, const char *text, size_t length,
                                int32_t first, int32_t second)
{
    // A null item or one with a negative type is passed over as if the call had succeeded.
    if (!item || item->kind_word < 0) return 0;
    ifbk *block = owner(c, item);
    if (!item->canvas) {
        refuse(c, 134, block, item);
        return 1;
    }
    const iffix_item_type *type = iffix_item_type_of(c, item);
    // A type without a setter and a setter that doesn't know the property both end up as 9005,
    // which becomes message 213 and the answer 1. Any other answer goes to the caller unchanged.
    const int32_t answer = type && type->set_property
                               ? type->set_property(c, item, code, flag, text, length, first, second)
                               : 9005;
    if (answer == 9005) {
        ifzmsg_issue(c, 213);
        return 1;
    }
    return answer;
}

// ---- whether an item may change now

int32_t iffix_item_changeable(pifgc c, const ifrc_record *record, const iffi_item *item)
{
    if (!record || !item) return 0;
    const ifbk *block = owner(c, item);
    const ifbk_runtime *rt = block ? block->runtime : nullptr;
    // Tests the live bit at 0x8, so in enter-query mode it is the query setting that decides.
    if (!(item->iffi_flg & IFFI_ENABLED)) return 0;
    // The block's mark limits base table items alone; control items go on to the tests below.
    if ((item->iffi_flg & IFFI_BASE_TABLE) && rt && !(rt->marks & IFBK_RECORDS_MAY_CHANGE)) return 0;
    const uint8_t permissions = rt ? rt->permissions : 0;
    // Fetched records follow the update rules and all others the insert rules. With
    // IFFI_UPDATE_NULL set, an item fetched with a value answers 0, and one fetched as null
    // answers 1 through IFFR_NULL_WHEN_FETCHED.
    if (record->flags & IFRC_FROM_DATABASE) {
        if (!(item->iffi_flg & IFFI_UPDATEABLE) || (permissions & IFBK_NO_UPDATE)) return 0;
        if (item->iffi_flg & IFFI_UPDATE_NULL) {
            const iffr_value *v = item->iffi_fdn >= 0 && size_t(item->iffi_fdn) < record->values.size()
                                      ? &record->values[size_t(item->iffi_fdn)]
                                      : nullptr;
            return v && (v->iffr_flg & IFFR_NULL_WHEN_FETCHED);
        }
        return 1;
    }
    if ((item->iffi_flg & IFFI_INSERT_ALLOWED) && !(permissions & IFBK_NO_INSERT)) return 1;
    // Where inserting is not allowed, the item can still be changed in enter-query mode, because
    // there the user types query conditions.
    return rt && rt->query_mode;
}

int32_t iffix_value_settable(pifgc, const ifbk *block, const ifrc_record *record, const iffi_item *item)
{
    if (!item || !record) return 1;
    const bool fetch_trigger = block && block->runtime && (block->runtime->persistent & IFBK_FETCH_TRIGGER);
    // Refuses in one case: a base table item of a record being filled, in a block without a fetch
    // trigger. The fetch itself supplies that value. With a fetch trigger the trigger has to be
    // able to set it.
    return !((item->iffi_flg & IFFI_BASE_TABLE) && (record->flags & IFRC_FILLING) && !fetch_trigger);
}

// ---- refresh, the block's navigable flag and the target

int32_t iffix_refresh_items(pifgc c, iffih item, int32_t whole_ring)
{
    if (!item) return 0;
    // Refreshes one item. An item that is neither displayed nor marked IFFI_REFRESHED isn't drawn:
    // it loses its pending mark, and in a whole-ring refresh it is marked as deferred.
    auto one = [&](iffi_item *i, bool ring) {
        uint32_t &f = i->iffi_flg;
        if (f & (IFFI_DISPLAYED | IFFI_REFRESHED)) {
            if (const iffix_item_type *t = iffix_item_type_of(c, i); t && t->redisplay) t->redisplay(c, i);
            // Cleared after the type's routine has run, so the routine can still see which marks
            // led to the call.
            f &= ~(IFFI_REDISPLAY | IFFI_PROPERTY_CHANGED | IFFI_PENDING | IFFI_REFRESH_DEFERRED);
        } else {
            if (ring) f |= IFFI_REFRESH_DEFERRED;
            f &= ~IFFI_PENDING;
        }
    };
    if (whole_ring) {
        // Starts after the given item and stops on reaching it, so that item itself isn't
        // refreshed: in a ring A, B, C started at A, this handles B and C, pending or not.
        for (iffi_item *i = item->next; i && i != item; i = i->next) one(i, true);
        return 0;
    }
    // The pending items of the ring the item starts.
    iffi_item *i = item;
    // Here the starting item is included, hence the loop that tests at its end.
    do {
        if (i->iffi_flg & IFFI_PENDING) one(i, false);
        i = i->next;
    } while (i && i != item);
    return 0;
}

// Keeps the block's summary bit 0x100, which tells that some item is navigable. The item's own
// bits must be changed before the call, since switching off looks at the items as they are now.
void iffix_update_block_navigable(pifgc c, ifbk *block, iffih, int32_t flag)
{
    if (!block || !block->runtime) return;
    uint32_t &p = block->runtime->persistent;
    if (flag) {
        // One navigable item is enough, so switching on needs no search.
        p |= 0x100;
        return;
    }
    bool any = false;
    // In enter-query mode the live bit is read straight from each item. In normal mode the ring
    // routine finds the candidate, and its bit is tested again before it counts.
    if (exchanged(block)) {
        for (iffi_item *i = block->items; i && !any; i = i->next == block->items ? nullptr : i->next)
            any = i->iffi_flg & IFFI_NAVIGABLE;
    } else {
        iffi_item *first = iffrf_first_navigable_item(c, block);
        any = first && (first->iffi_flg & IFFI_NAVIGABLE);
    }
    if (!any) p &= ~0x100u;
}

// Acts only if the item is the pending navigation target; otherwise the target stays.
void iffix_move_target_off_item(pifgc c, ifbk *block, iffih item)
{
    ifxc *run = c->current_run;
    if (!run || !block || run->target_item != item) return;
    int32_t wrapped = 0;
    iffi_item *next = iffrf_next_navigable_item(c, block, item, &wrapped);
    // Getting the same item back means that the search went round the ring without finding another
    // one, so the target is cleared.
    run->target_item = next == item ? nullptr : next;
}

// Closes the block's cursors apart from cursor 0 and, if asked, also switches property 13 off
// through the common setter, whose answer is passed on.
int32_t iffix_reset_item_statements(pifgc c, iffih item, ifbk *block, int32_t not_updateable)
{
    close_statements(c, block, false);
    return not_updateable ? iffix_set_item_property(c, item, 13, 0, nullptr, 0, 0, 0) : 0;
}

// ---- the item ring

iffih iffrf_first_visible_entry(pifgc, ifbk *block)
{
    // ROWID items are skipped; a block that is empty or holds nothing else answers nullptr.
    for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next)
        if (!(i->iffi_flg & IFFI_ROWID)) return i;
    return nullptr;
}

// Runs through the whole ring and answers the last item that isn't a ROWID item. The head isn't
// considered, so a block with a single item answers nullptr.
iffih iffrf_next_visible_entry(pifgc c, ifbk *block)
{
    iffi_item *head = block->items, *last = nullptr;
    if (!head) return nullptr;
    for (iffi_item *i = head->next; i && i != head; i = i->next)
        if (!(i->iffi_flg & IFFI_ROWID)) last = i;
    (void)c;
    return last;
}

// Makes the ring look like a list: the last item has no next one, although its link leads back to
// the head. If the block is unknown, the end can't be recognised and the link is followed as it
// is.
iffih iffrf_ring_next(pifgc c, iffih item)
{
    ifbk *block = owner(c, item);
    if (!item->next || (block && item->next == block->items)) return nullptr;
    return item->next;
}

// Walks from the head until the link leads to the item, so the cost grows with the item's
// position. The first item, an item without a block and an item not in the ring answer nullptr.
iffih iffrf_ring_previous(pifgc c, iffih item)
{
    ifbk *block = owner(c, item);
    if (!block || item == block->items) return nullptr;
    iffi_item *p = block->items;
    while (p && p->next != item && p->next != block->items) p = p->next;
    return p && p->next == item ? p : nullptr;
}
