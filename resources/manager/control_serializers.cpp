// The serializers of the toolkit's control classes: push button, check box, radio button,
// label, drawn view, scroll bar, scroll box, field, text edit, pop list, T-list and toolbar.
// Every class follows one shape (generic attributes under "genattrs", the class record's keys
// under "attrs"), driven by its key table; the departures of a class are its hooks below.
//
// Entry points: rem*sv, rem*sa, rem*lv, rem*la and the free entries of each class
// (remubsv ... remuqfr), remucsi (their registration), the part descriptions rem_area_*, and
// the text lists rem_texts_*.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "rem_ui_internal.h"

namespace {

// Declared ahead because the hook types below take a family by reference, while the struct itself
// has members of those types.
struct family;
using get_fn = int (*)(ut_context *, ui_view *, void *);
using done_fn = void (*)(ut_context *, void *);
using reduce_fn = void (*)(ut_context *, void *);
using create_fn = ui_view *(*)(ut_context *, ui_view *, const ui_view_attrs *, const void *);
// Extra keys beside the table: written after it, read after it.
using save_extra_fn = int32_t (*)(ut_context *, const family &, const void *record, rem_node *obj, rem_node *attrs);
using load_extra_fn = int32_t (*)(ut_context *, const family &, ui_palette *palette, void *record, uint32_t *mask,
                                  rem_node *obj, rem_node *attrs);
// After creation, for keys that only a live view takes.
using live_fn = int32_t (*)(ut_context *, const family &, ui_view *view, ui_view *parent, rem_node *obj);

// One control class described as data. save_view and load_view run the same steps for the classes
// and touch a record only through these members. The calls reduce, get, toolkit_free and create
// are made without a null test, so a family that uses those two functions must supply them; the
// three hooks and loaded_free may be null.
struct family {
    const char *name;
    int32_t code;
    // The bits requested from get when a live view is saved.
    uint32_t save_mask;
    const rem_key *keys;
    size_t key_count;
    size_t record_size;
    reduce_fn reduce;
    get_fn get;
    // Releases what get filled in, whereas loaded_free releases what load_attrs read from a node.
    // The two are not interchangeable.
    done_fn toolkit_free;
    create_fn create;
    save_extra_fn save_extra;
    load_extra_fn load_extra;
    live_fn live;
    done_fn loaded_free;   // null: no free entry
};

// Relies on each class record beginning with its 32-bit mask; the shared code knows nothing else
// about a record's layout.
uint32_t &mask_of(void *record)
{
    return *static_cast<uint32_t *>(record);
}

// Zeroed storage in which save_view and load_view build a record of whichever class they serve. A
// class record has to fit into 160 bytes and need no more than 16-byte alignment.
struct record_buffer {
    alignas(16) unsigned char bytes[160] = {};
};

// Writes the fields whose bits are set in the record's own mask, first by the key table, then by
// the class's hook.
int32_t save_attrs(ut_context *ctx, const family &f, const void *record, rem_node *start, const char *path)
{
    rem_node *obj = nullptr;
    rem_node *attrs = rem_attrs_node(ctx, start, path, &obj);
    if (!attrs) return f.code;
    const uint32_t mask = *static_cast<const uint32_t *>(record);
    if (rem_keys_write(ctx, attrs, f.keys, f.key_count, record, mask)) return f.code;
    // The hook gets the object node as well as "attrs", since the scroll box stores its content
    // beside "attrs" and not in it.
    return f.save_extra ? f.save_extra(ctx, f, record, obj, attrs) : 0;
}

// Reads a record from the object's "attrs" node and reports any failure as the class's own code.
// On success the caller owns the texts and lists the mask names and releases them through
// loaded_free.
int32_t load_attrs(ut_context *ctx, const family &f, ui_palette *palette, void *record, rem_node *start,
                   const char *path)
{
    rem_node *obj = remnfd(ctx, start, path);
    if (!obj) return f.code;
    // Set before "attrs" is looked up: an object without that node is valid and loads as a record
    // with nothing set.
    mask_of(record) = 0;
    rem_node *attrs = remnfd(ctx, obj, "attrs");
    if (!attrs) return 0;
    uint32_t mask = 0;
    int32_t r = rem_keys_read(ctx, attrs, f.keys, f.key_count, record, &mask);
    if (r == 0 && f.load_extra) r = f.load_extra(ctx, f, palette, record, &mask, obj, attrs);
    // Stored before the error test because loaded_free reads the mask to learn which texts were
    // allocated. Left at 0, a failure halfway would leak those already read.
    mask_of(record) = mask;
    if (r) {
        if (f.loaded_free) f.loaded_free(ctx, record);
        return f.code;
    }
    return 0;
}

// Saves the generic attributes first, then asks the view for its class record and writes that to
// the same object node. The temporary record is released whether or not the writing worked.
int32_t save_view(ut_context *ctx, const family &f, ui_view *view, rem_node *start, const char *path)
{
    if (int32_t r = remugsv(ctx, view, start, path)) return r;
    record_buffer buf;
    mask_of(buf.bytes) = f.save_mask;
    // Passes the request mask through the class's reduce call before get sees it.
    f.reduce(ctx, buf.bytes);
    if (f.get(ctx, view, buf.bytes) != 0) {
        remep(ctx, REM_TOOLKIT_REFUSED);
        return f.code;
    }
    int32_t r = save_attrs(ctx, f, buf.bytes, start, path);
    f.toolkit_free(ctx, buf.bytes);
    return r;
}

// Reads both attribute sets, creates the view from them, and only then applies what needs a live
// view. *view is null on every failure, including one after creation.
int32_t load_view(ut_context *ctx, const family &f, ui_view **view, ui_view *parent, rem_node *start,
                  const char *path)
{
    *view = nullptr;
    // Without a parent the palette is asked for with a null window.
    ui_palette *palette = uiwngp(ctx, parent ? uivwgw(ctx, parent) : nullptr);
    rem_generic_attrs generic{};
    if (int32_t r = remugla(ctx, palette, &generic, start, path)) return r;
    record_buffer buf;
    if (int32_t r = load_attrs(ctx, f, palette, buf.bytes, start, path)) {
        remugfr(ctx, &generic.view);
        return r;
    }
    *view = f.create(ctx, parent, &generic.view, buf.bytes);
    // The loaded texts and generic attributes are released before the result is tested, so a
    // refused creation gives them back as well.
    if (f.loaded_free) f.loaded_free(ctx, buf.bytes);
    remugfr(ctx, &generic.view);
    if (!*view) {
        remep(ctx, REM_TOOLKIT_REFUSED);
        return f.code;
    }
    // Only the value 1 maps the view here; the toolbar has its own rule in remuqlv.
    if (generic.mapped == 1) uivwmp(ctx, *view);
    // A class that sizes itself by its character width (labels, text edits) was saved with
    // the size it had: that size is given back over the one its width in characters gives.
    if (generic.view.mask & (UIVA_INNER_SIZE | UIVA_SIZE)) {
        ui_view_attrs size{};
        // Narrowed to the size bits, so that the second call changes nothing but the size.
        size.mask = generic.view.mask & (UIVA_INNER_SIZE | UIVA_SIZE);
        size.inner_width = generic.view.inner_width;
        size.inner_height = generic.view.inner_height;
        size.width = generic.view.width;
        size.height = generic.view.height;
        uivws(ctx, *view, &size);
    }
    if (f.live)
        if (int32_t r = f.live(ctx, f, *view, parent, remnfd(ctx, start, path))) {
            // A failed live step takes the view down again, so the caller never receives a
            // half-loaded one.
            uivwd(ctx, *view);
            *view = nullptr;
            return r;
        }
    return 0;
}

// ---- departures of the classes ----------------------------------------------------------------

int32_t checkbox_value(ut_context *ctx, const family &, ui_palette *, void *record, uint32_t *mask, rem_node *, rem_node *attrs)
{
    auto *r = static_cast<ui_checkbox_attrs *>(record);
    // The key table has already tried "value" as a word. Only if that failed is it read as a
    // boolean, so both stored forms load: a boolean 1 gives value 1 and sets bit 0x2.
    if (*mask & 0x2) return 0;
    int32_t flag;
    if (remngbo(ctx, attrs, "value", &flag) == 0) {
        r->value = flag;
        *mask |= 0x2;
    }
    return 0;
}

// A scroll bar refers to its target by pointer, which means nothing in a file, so the target's
// name is stored. A target without a name is passed over and the save still succeeds.
int32_t scrollee_write(ut_context *ctx, const family &f, const void *record, rem_node *, rem_node *attrs)
{
    auto *r = static_cast<const ui_scrollbar_attrs *>(record);
    if (!(r->mask & 0x80) || !r->scrollee) return 0;
    char name[REM_NAME_MAX + 1];
    remuvgn(ctx, r->scrollee, name);
    if (name[0] && !remnsc(ctx, attrs, "scrollee", name)) return f.code;
    return 0;
}

// Finds the target of a scroll bar by its name under the window's views, else leaves the bar
// waiting for a view of that name.
int32_t attach_scrollee(ut_context *ctx, ui_view *bar, const char *name, ui_view *const *scopes, int count,
                        int32_t code)
{
    // The scopes are tried in order and the first match wins, so a name that occurs in two of them
    // resolves to the earlier. Null scopes are skipped.
    ui_view *target = nullptr;
    for (int i = 0; i < count && !target; ++i)
        if (scopes[i]) target = remuvf(ctx, scopes[i], name);
    if (target) {
        ui_scrollbar_attrs a{};
        // Only the target's bit is set, which leaves the bar's other attributes alone.
        a.mask = 0x80;
        a.scrollee = target;
        if (uisbs(ctx, bar, &a) != 0) {
            remep(ctx, REM_TOOLKIT_REFUSED);
            return code;
        }
        return 0;
    }
    return remuszDefer(ctx, bar, name) ? code : 0;
}

// Runs once the bar exists, because the target is looked up among live views. A node without the
// "scrollee" key is no error.
int32_t scrollee_live(ut_context *ctx, const family &f, ui_view *view, ui_view *parent, rem_node *obj)
{
    char name[REM_NAME_MAX + 1];
    int32_t length;
    if (!obj || remnlc(ctx, obj, "attrs.scrollee", REM_NAME_MAX + 1, &length, name) != 0) return 0;
    // Ends the name inside the buffer even if the stored one fills it.
    name[REM_NAME_MAX] = 0;
    ui_window *window = parent ? uivwgw(ctx, parent) : nullptr;
    ui_window_attrs kinds{};
    kinds.mask = UIWA_VERTICAL_BAR_KIND | UIWA_HORIZONTAL_BAR_KIND;
    // The window's content is searched first; the areas from uiwngh and uiwngv are added only when
    // the matching bar kind is 3.
    ui_view *scopes[3] = {uiwngc(ctx, window), nullptr, nullptr};
    if (window && uiwng(ctx, window, &kinds) == 0) {
        if (kinds.horizontal_bar_kind == 3) scopes[1] = uiwngh(ctx, window);
        if (kinds.vertical_bar_kind == 3) scopes[2] = uiwngv(ctx, window);
        // Releases what the query filled, so it belongs only to the branch where the query
        // succeeded.
        uiwnf(ctx, &kinds);
    }
    return attach_scrollee(ctx, view, name, scopes, 3, f.code);
}

// Writes the content description carried by a record. The family's save mask, 0x37, does not ask
// for bit 0x8, so when a live box is saved the content is written by remuzsv instead.
int32_t scrollbox_write(ut_context *ctx, const family &f, const void *record, rem_node *obj, rem_node *)
{
    auto *r = static_cast<const ui_scrollbox_attrs *>(record);
    if (!(r->mask & 0x8)) return 0;
    ui_view_class_request area{r->contentclass, const_cast<ui_view_attrs *>(r->content), r->content_attrs};
    int32_t status = rem_area_write(ctx, nullptr, &area, obj, "contentclass", "content");
    return status ? f.code : 0;
}

// Moves the description that rem_area_read allocated into the record. From then on bit 0x8 marks
// it as owned, and scrollbox_free releases it.
int32_t scrollbox_read(ut_context *ctx, const family &f, ui_palette *palette, void *record, uint32_t *mask, rem_node *obj, rem_node *)
{
    auto *r = static_cast<ui_scrollbox_attrs *>(record);
    ui_view_class_request area{};
    bool read = false;
    if (int32_t status = rem_area_read(ctx, palette, &area, obj, "contentclass", "content", f.code, &read))
        return status;
    if (read) {
        r->contentclass = area.view_class;
        r->content = area.attrs;
        r->content_attrs = area.class_data;
        *mask |= 0x8;
    }
    return 0;
}

int32_t scrollbox_live(ut_context *ctx, const family &f, ui_view *view, ui_view *, rem_node *obj)
{
    // A box saved without content needs nothing more.
    if (!obj || !remnfd(ctx, obj, "content")) return 0;
    ui_view *content = uisxgc(ctx, view);
    if (!content) return f.code;
    // Loads the stored description into the content view the box has already made, rather than
    // creating another.
    return remgvlf(ctx, content, obj, "content");
}

// Releases the content description and the two labels, each only if its bit is set, and clears
// those bits so that a second call finds nothing.
void scrollbox_free(ut_context *ctx, void *record)
{
    auto *r = static_cast<ui_scrollbox_attrs *>(record);
    if (r->mask & 0x8) {
        ui_view_class_request area{r->contentclass, const_cast<ui_view_attrs *>(r->content), r->content_attrs};
        rem_area_free(ctx, &area);
        r->content = nullptr;
        r->content_attrs = nullptr;
        r->mask &= ~0x8u;
    }
    for (auto [bit, text] : {std::pair{0x10u, &r->hlabel}, std::pair{0x20u, &r->vlabel}})
        if (r->mask & bit) {
            remcfr(ctx, text->text);
            *text = ui_string{};
            r->mask &= ~bit;
        }
}

// The selection pair counts only as a real range, 0 <= first < last.
template <class T> void selection_check(T *r, uint32_t *mask)
{
    // First 0 and last 5 keep the bit; 3 and 3, or -1 and 4, clear it, and the control is created
    // without a selection.
    if ((*mask & 0x40) && !(r->fselect >= 0 && r->fselect < r->lselect)) *mask &= ~0x40u;
}

// The cursor position is applied once the control exists (cursor_live): its bit stays clear
// so that creation does not take it.
int32_t field_read(ut_context *, const family &, ui_palette *, void *record, uint32_t *mask, rem_node *, rem_node *)
{
    selection_check(static_cast<ui_field_attrs *>(record), mask);
    *mask &= ~0x4u;
    return 0;
}

// The same two steps as field_read, on the text edit's own record type.
int32_t tedit_read(ut_context *, const family &, ui_palette *, void *record, uint32_t *mask, rem_node *, rem_node *)
{
    selection_check(static_cast<ui_tedit_attrs *>(record), mask);
    *mask &= ~0x4u;
    return 0;
}

// Shared by the field and the text edit. The read hooks cleared the cursor bit, so the position is
// read from the node again. A missing or negative position leaves the cursor where it is.
int32_t cursor_live(ut_context *ctx, const family &f, ui_view *view, ui_view *, rem_node *obj)
{
    if (!obj) return f.code;
    int32_t position;
    if (remngs4(ctx, obj, "attrs.cursorpos", &position) != 0 || position < 0) return 0;
    uifst(ctx, view);
    // The family's code tells which of the two record types and set calls applies.
    if (f.code == REM_BAD_FIELD) {
        ui_field_attrs a{};
        a.mask = 0x4;
        a.cursorpos = position;
        uifis(ctx, view, &a);
    } else {
        ui_tedit_attrs a{};
        a.mask = 0x4;
        a.cursorpos = position;
        uites(ctx, view, &a);
    }
    return 0;
}

int32_t poplist_write(ut_context *ctx, const family &f, const void *record, rem_node *, rem_node *attrs)
{
    auto *r = static_cast<const ui_poplist_attrs *>(record);
    // The items are stored as a count and a list, which a key table cannot express, so they are
    // written apart from the other keys.
    if ((r->mask & 0x1) && rem_texts_write(ctx, attrs, "itemcnt", "items", r->items, r->itemcnt)) return f.code;
    using P = ui_poplist_attrs;
    static const rem_key rest[] = {
        REM_KEY("valueindex", RK_UWORD, 0x2, P, valueindex),
        REM_KEY("style", RK_UWORD, 0x4, P, style),
        REM_KEY("editable", RK_BOOL, 0x8, P, editable),
        REM_KEY("useritem", RK_TEXT, 0x10, P, useritem),
    };
    // The value is kept as an unsigned word: the user item (-1) as 65535, which names no item.
    P kept = *r;
    // Changed in a copy, because the caller's record is const and must keep its -1.
    if ((kept.mask & 0x2) && kept.valueindex == -1) kept.valueindex = 0xFFFF;
    return rem_keys_write(ctx, attrs, rest, 4, &kept, kept.mask) ? f.code : 0;
}

// Reads the items and the keys, then drops combinations that creation would not take. Index 2 with
// style 1 and a typed text keeps the index and the editable flag but loses the text.
int32_t poplist_read(ut_context *ctx, const family &, ui_palette *, void *record, uint32_t *mask, rem_node *, rem_node *attrs)
{
    auto *r = static_cast<ui_poplist_attrs *>(record);
    bool read = false;
    // Only a lack of memory comes back here, before the mask names any item.
    if (int32_t s = rem_texts_read(ctx, attrs, "itemcnt", "items", &r->items, &r->itemcnt, &read)) return s;
    if (read) *mask |= 0x1;
    using P = ui_poplist_attrs;
    static const rem_key rest[] = {
        REM_KEY("valueindex", RK_UWORD, 0x2, P, valueindex),
        REM_KEY("style", RK_UWORD, 0x4, P, style),
        REM_KEY("editable", RK_BOOL, 0x8, P, editable),
        REM_KEY("useritem", RK_TEXT, 0x10, P, useritem),
    };
    // The status is held until the end so that the corrections below also run after a partial
    // read, leaving mask and texts in agreement for poplist_free.
    const int32_t status = rem_keys_read(ctx, attrs, rest, 4, record, mask);
    // The user item's value, kept as 65535 (poplist_write).
    if ((*mask & 0x2) && r->valueindex == 0xFFFF) r->valueindex = -1;
    // An edit field reports its typed text beside the item it shows; the toolkit takes the
    // text only for the user item, so with an item shown the text goes.
    if ((*mask & 0x12) == 0x12 && r->valueindex != -1) {
        remcfr(ctx, r->useritem.text);
        r->useritem = ui_string{};
        *mask &= ~0x10u;
    }
    // The toolkit takes the edit bits only with the edit style; a drop-down list reports them
    // all the same, so a saved one carries them.
    if (!((*mask & 0x4) && r->style == 1)) {
        // The text has to be freed before its bit is cleared: poplist_free looks only at the bit
        // and would miss it.
        if (*mask & 0x10) {
            remcfr(ctx, r->useritem.text);
            r->useritem = ui_string{};
        }
        *mask &= ~0x18u;
    }
    return status;
}

// Bits 0x1 and 0x10 are the only ones with memory behind them.
void poplist_free(ut_context *ctx, void *record)
{
    auto *r = static_cast<ui_poplist_attrs *>(record);
    if (r->mask & 0x1) rem_texts_free(ctx, r->items, r->itemcnt);
    if (r->mask & 0x10) {
        remcfr(ctx, r->useritem.text);
        r->useritem = ui_string{};
    }
    r->mask &= ~0x11u;
}

// This class has no key table, so its whole record is written here: the style, the items, and the
// selected indexes as a count and a list.
int32_t tlist_write(ut_context *ctx, const family &f, const void *record, rem_node *, rem_node *attrs)
{
    auto *r = static_cast<const ui_tlist_attrs *>(record);
    if ((r->mask & 0x1) && !remnsuw(ctx, attrs, "selectstyle", uint32_t(r->selectstyle))) return f.code;
    if ((r->mask & 0x2) && rem_texts_write(ctx, attrs, "itemcnt", "items", r->items, r->itemcnt)) return f.code;
    if (r->mask & 0x4) {
        if (!remnsuw(ctx, attrs, "selectioncnt", uint32_t(r->selectioncnt))) return f.code;
        rem_node *list = remncl(ctx, attrs, "selections");
        if (!list) return f.code;
        // Each index is stored as an unsigned word at the tail, which keeps the order of the
        // array.
        for (int32_t i = 0; i < r->selectioncnt; ++i)
            if (!remnsuw(ctx, list, "@tail", uint32_t(r->selections[i]))) return f.code;
    }
    return 0;
}

// Each part sets its mask bit as soon as it is complete, so when a later part fails load_attrs can
// free the earlier ones through the mask.
int32_t tlist_read(ut_context *ctx, const family &, ui_palette *, void *record, uint32_t *mask, rem_node *, rem_node *attrs)
{
    auto *r = static_cast<ui_tlist_attrs *>(record);
    uint16_t style;
    if (remnguw(ctx, attrs, "selectstyle", &style) == 0) {
        r->selectstyle = style;
        *mask |= 0x1;
    }
    bool read = false;
    if (int32_t s = rem_texts_read(ctx, attrs, "itemcnt", "items", &r->items, &r->itemcnt, &read)) return s;
    if (read) *mask |= 0x2;
    uint16_t count;
    // A count of 0 leaves the bit clear, so an empty selection loads as no selection at all.
    if (remnguw(ctx, attrs, "selectioncnt", &count) == 0 && count > 0) {
        r->selections = static_cast<int32_t *>(remcal(ctx, sizeof(int32_t) * count));
        if (!r->selections) return remep(ctx, REM_NO_MEMORY);
        int32_t n = 0;
        rem_node *list = remnfd(ctx, attrs, "selections");
        for (rem_node *item = list ? remnfd(ctx, list, "@first") : nullptr; item && n < count;
             item = remnfd(ctx, item, "@next")) {
            uint16_t index;
            // An unreadable entry ends the list; the indexes before it are kept.
            if (remnguw(ctx, item, "", &index) != 0) break;
            r->selections[n++] = index;
        }
        // Records what was actually read: a stored count of 3 with two entries gives 2. The bit is
        // set even for 0, because the array is allocated and tlist_free must find it.
        r->selectioncnt = n;
        *mask |= 0x4;
    }
    return 0;
}

// The selection style, bit 0x1, owns no memory and stays as it is.
void tlist_free(ut_context *ctx, void *record)
{
    auto *r = static_cast<ui_tlist_attrs *>(record);
    if (r->mask & 0x2) rem_texts_free(ctx, r->items, r->itemcnt);
    if (r->mask & 0x4) {
        remcfr(ctx, r->selections);
        r->selections = nullptr;
        r->selectioncnt = 0;
    }
    r->mask &= ~0x6u;
}

int32_t toolbar_write(ut_context *ctx, const family &, const void *record, rem_node *, rem_node *attrs)
{
    auto *r = static_cast<const ui_toolbar_attrs *>(record);
    // The result of remums is passed on as it is, not turned into the toolbar's own code.
    if (r->mask & 0x1) return remums(ctx, &r->menu, attrs, "menu");
    return 0;
}

int32_t toolbar_read(ut_context *ctx, const family &, ui_palette *, void *record, uint32_t *mask, rem_node *, rem_node *attrs)
{
    auto *r = static_cast<ui_toolbar_attrs *>(record);
    // A menu that cannot be read counts as absent: the bit stays clear and the toolbar still
    // loads.
    if (remnfd(ctx, attrs, "menu") && remuml(ctx, &r->menu, attrs, "menu") == 0) *mask |= 0x1;
    return 0;
}

// ---- key tables -------------------------------------------------------------------------------

using PB = ui_pushb_attrs;
// Each table drives both directions, through rem_keys_write and rem_keys_read. Changing a key's
// name or kind therefore also affects the reading of nodes already stored.
const rem_key pushb_keys[] = {
    REM_KEY("label", RK_TEXT, 0x1, PB, label),
    REM_KEY("isdefault", RK_BOOL, 0x2, PB, isdefault),
    REM_KEY("iscancel", RK_BOOL, 0x4, PB, iscancel),
};
using CB = ui_checkbox_attrs;
// "value" is read here as a word; checkbox_value handles the boolean form.
const rem_key checkbox_keys[] = {
    REM_KEY("label", RK_TEXT, 0x1, CB, label),
    REM_KEY("value", RK_UWORD, 0x2, CB, value),
    REM_KEY("autoskip", RK_BOOL, 0x4, CB, autoskip),
    REM_KEY("style", RK_UWORD, 0x8, CB, style),
};
using RD = ui_radio_attrs;
// Rows need not follow the order of the bits, since each one names its own.
const rem_key radio_keys[] = {
    REM_KEY("label", RK_TEXT, 0x1, RD, label),
    REM_KEY("autotabstop", RK_BOOL, 0x4, RD, autotabstop),
    REM_KEY("value", RK_BOOL, 0x2, RD, value),
    REM_KEY("autocoordinate", RK_BOOL, 0x8, RD, autocoordinate),
};
using LB = ui_label_attrs;
// The label text is bit 0x2 here, not 0x1 as in the buttons; remulfr has to use the same bit.
const rem_key label_keys[] = {
    REM_KEY("alignment", RK_UWORD, 0x1, LB, alignment),
    REM_KEY("label", RK_TEXT, 0x2, LB, label),
    REM_KEY("cwidth", RK_UWORD, 0x4, LB, cwidth),
};
using DN = ui_drawn_attrs;
// The canvas width and height share bit 0x10, so they are two keys but one attribute.
const rem_key drawn_keys[] = {
    REM_KEY("autoscrolled", RK_BOOL, 0x1, DN, autoscrolled),
    REM_KEY("slowdraw", RK_BOOL, 0x2, DN, slowdraw),
    REM_PAIR("canvaswd", "canvasht", RK_GEOM, 0x10, DN, canvaswd, canvasht),
};
using SB = ui_scrollbar_attrs;
// Bit 0x80, the target view, has no row because a pointer cannot be stored; scrollee_write and
// scrollee_live deal with it.
const rem_key scrollbar_keys[] = {
    REM_KEY("thumbvalue", RK_S16, 0x1, SB, thumbvalue),
    REM_KEY("thumbsize", RK_U16, 0x2, SB, thumbsize),
    REM_PAIR("minimum", "maximum", RK_S16, 0x4, SB, minimum, maximum),
    REM_KEY("horizontal", RK_BOOL, 0x8, SB, horizontal),
    REM_KEY("reversedir", RK_BOOL, 0x10, SB, reversedir),
    REM_KEY("lineincrement", RK_U16, 0x20, SB, lineincrement),
    REM_KEY("pageincrement", RK_U16, 0x40, SB, pageincrement),
};
using SX = ui_scrollbox_attrs;
// Bit 0x8, the content, has no row either: it is a description of another view and goes through
// the scroll box hooks.
const rem_key scrollbox_keys[] = {
    REM_KEY("vsatype", RK_UWORD, 0x1, SX, vsatype),
    REM_KEY("hsatype", RK_UWORD, 0x2, SX, hsatype),
    REM_KEY("hlabel", RK_TEXT, 0x10, SX, hlabel),
    REM_KEY("vlabel", RK_TEXT, 0x20, SX, vlabel),
    REM_PAIR("contentwd", "contentht", RK_GEOM, 0x4, SX, contentwd, contentht),
};
using FI = ui_field_attrs;
// The cursor position is written through its row like the other keys, but field_read discards it
// after reading and cursor_live applies it later.
const rem_key field_keys[] = {
    REM_KEY("alignment", RK_UWORD, 0x1, FI, alignment),
    REM_KEY("cwidth", RK_UWORD, 0x2, FI, cwidth),
    REM_KEY("casefold", RK_UWORD, 0x400, FI, casefold),
    REM_KEY("cursorpos", RK_S32, 0x4, FI, cursorpos),
    REM_KEY("editable", RK_BOOL, 0x8, FI, editable),
    REM_KEY("maxlen", RK_S32, 0x10, FI, maxlen),
    REM_KEY("value", RK_TEXT, 0x20, FI, value),
    REM_PAIR("fselect", "lselect", RK_S32, 0x40, FI, fselect, lselect),
    REM_KEY("alwayshome", RK_BOOL, 0x80, FI, alwayshome),
    REM_KEY("secure", RK_BOOL, 0x100, FI, secure),
    REM_KEY("autoskip", RK_BOOL, 0x200, FI, autoskip),
    REM_KEY("rendered", RK_BOOL, 0x1000, FI, rendered),
    REM_KEY("typeovermode", RK_UWORD, 0x800, FI, typeovermode),
};
using TE = ui_tedit_attrs;
// Not interchangeable with the field's table: bit 0x100 is the height in characters here and
// "secure" there, and 0x200 is the wrap style here and "autoskip" there.
const rem_key tedit_keys[] = {
    REM_KEY("alignment", RK_UWORD, 0x1, TE, alignment),
    REM_KEY("cheight", RK_UWORD, 0x100, TE, cheight),
    REM_KEY("cwidth", RK_UWORD, 0x2, TE, cwidth),
    REM_KEY("cursorpos", RK_S32, 0x4, TE, cursorpos),
    REM_KEY("editable", RK_BOOL, 0x8, TE, editable),
    REM_KEY("maxlen", RK_S32, 0x10, TE, maxlen),
    REM_KEY("value", RK_TEXT, 0x20, TE, value),
    REM_PAIR("fselect", "lselect", RK_S32, 0x40, TE, fselect, lselect),
    REM_KEY("alwayshome", RK_BOOL, 0x80, TE, alwayshome),
    REM_KEY("wrapstyle", RK_UWORD, 0x200, TE, wrapstyle),
    REM_KEY("casefold", RK_UWORD, 0x400, TE, casefold),
    REM_KEY("typeovermode", RK_UWORD, 0x800, TE, typeovermode),
};
using TB = ui_toolbar_attrs;
// Bit 0x1, the menu, is a tree of its own and is left to toolbar_write and toolbar_read.
const rem_key toolbar_keys[] = {
    REM_KEY("iconsize", RK_UWORD, 0x2, TB, iconsize),
    REM_KEY("showlabels", RK_UWORD, 0x4, TB, showlabels),
    REM_KEY("bevelwd", RK_S16, 0x8, TB, bevelwd),
};

// Frees the listed text members of a record of type R. Each pair joins a mask bit to its member; a
// clear bit means the record holds no text there. Text and bit are reset together, so a repeated
// call is harmless.
template <class R> void free_texts(ut_context *ctx, void *record, std::initializer_list<std::pair<uint32_t, ui_string R::*>> texts)
{
    auto *r = static_cast<R *>(record);
    for (auto [bit, member] : texts)
        if (r->mask & bit) {
            remcfr(ctx, (r->*member).text);
            r->*member = ui_string{};
            r->mask &= ~bit;
        }
}

// Supplies the four members reduce, get, toolkit_free and create, in that order. The lambdas
// capture nothing, so they convert to plain function pointers, and each casts the untyped record
// back to the class's type. The reduce call receives only the mask, not the record.
#define REM_FAMILY_CALLS(T, u, g, fr, c)                                                                     \
    [](ut_context *x, void *r) { u(x, &static_cast<T *>(r)->mask); },                                         \
        [](ut_context *x, ui_view *v, void *r) { return g(x, v, static_cast<T *>(r)); },                      \
        [](ut_context *x, void *r) { fr(x, static_cast<T *>(r)); },                                           \
        [](ut_context *x, ui_view *p, const ui_view_attrs *a, const void *r) { return c(x, p, a, static_cast<const T *>(r)); }
// Expands to two initializers, the table and its row count. The argument must be an array, as
// sizeof on a pointer would give a wrong count.
#define REM_TABLE(t) t, sizeof t / sizeof *t

// The initializers are positional, so the three nulls are save_extra, load_extra and live, and the
// last entry frees the loaded record.
const family pushb_family{"pushb", REM_BAD_PUSHB, 0x7, REM_TABLE(pushb_keys), sizeof(PB),
                          REM_FAMILY_CALLS(PB, uipbu, uipbg, uipbf, uipbc), nullptr, nullptr, nullptr, remubfr};
const family checkbox_family{"checkbox", REM_BAD_CHECKBOX, 0xF, REM_TABLE(checkbox_keys), sizeof(CB),
                             REM_FAMILY_CALLS(CB, uicbu, uicbg, uicbf, uicbc), nullptr, checkbox_value, nullptr,
                             remuxfr};
const family radio_family{"radio", REM_BAD_RADIO, 0xF, REM_TABLE(radio_keys), sizeof(RD),
                          REM_FAMILY_CALLS(RD, uirdu, uirdg, uirdf, uirdc), nullptr, nullptr, nullptr, remurfr};
const family label_family{"label", REM_BAD_LABEL, 0x7, REM_TABLE(label_keys), sizeof(LB),
                          REM_FAMILY_CALLS(LB, uilbu, uilbg, uilbf, uilbc), nullptr, nullptr, nullptr, remulfr};
// The drawn view's record holds no text, so it needs no free function; 0x13 is the sum of its
// three bits.
const family drawn_family{"drawn", REM_BAD_DRAWN, 0x13, REM_TABLE(drawn_keys), sizeof(DN),
                          REM_FAMILY_CALLS(DN, uidnu, uidng, uidnf, uidnc), nullptr, nullptr, nullptr, nullptr};
// There is no read hook, so the target's bit stays clear at creation and is set on the live bar by
// scrollee_live.
const family scrollbar_family{"scrollbar", REM_BAD_SCROLLBAR, 0xFF, REM_TABLE(scrollbar_keys), sizeof(SB),
                              REM_FAMILY_CALLS(SB, uisbu, uisbg, uisbf, uisbc), scrollee_write, nullptr,
                              scrollee_live, nullptr};
// The box makes its own content, which follows its bars; the view-level load of "content"
// then gives that content its name, children and event pair. (A content made from the
// description would take the class record as its instance and would not follow the bars.)
ui_view *scrollbox_create(ut_context *ctx, ui_view *parent, const ui_view_attrs *generic, const ui_scrollbox_attrs *r)
{
    // The bit is cleared in a copy only. The original keeps it, and scrollbox_free still finds the
    // description to release.
    ui_scrollbox_attrs copy = *r;
    copy.mask &= ~0x8u;
    return uisxc(ctx, parent, generic, &copy);
}

// 0x37 is every bit of the box except 0x8, the content.
const family scrollbox_family{"scrollbox", REM_BAD_SCROLLBOX, 0x37, REM_TABLE(scrollbox_keys), sizeof(SX),
                              REM_FAMILY_CALLS(SX, uisxu, uisxg, uisxf, scrollbox_create), scrollbox_write,
                              scrollbox_read, scrollbox_live, remuzfr};
// 0x1FFF asks for thirteen bits, 0x1 to 0x1000, each of which has a row in field_keys.
const family field_family{"field", REM_BAD_FIELD, 0x1FFF, REM_TABLE(field_keys), sizeof(FI),
                          REM_FAMILY_CALLS(FI, uifiu, uifig, uifif, uific), nullptr, field_read,
                          cursor_live, remuffr};
const family tedit_family{"tedit", REM_BAD_TEDIT, 0xFFF, REM_TABLE(tedit_keys), sizeof(TE),
                          REM_FAMILY_CALLS(TE, uiteu, uiteg, uitef, uitec), nullptr, tedit_read,
                          cursor_live, remuhfr};
// No table and a row count of 0: the generic key calls have nothing to do and the hooks handle the
// whole record.
const family poplist_family{"poplist", REM_BAD_POPLIST, 0x1F, nullptr, 0, sizeof(ui_poplist_attrs),
                            REM_FAMILY_CALLS(ui_poplist_attrs, uiplu, uiplg, uiplf, uiplc), poplist_write,
                            poplist_read, nullptr, remuofr};
const family tlist_family{"tlist", REM_BAD_TLIST, 0x7, nullptr, 0, sizeof(ui_tlist_attrs),
                          REM_FAMILY_CALLS(ui_tlist_attrs, uitlu, uitlg, uitlf, uitlc), tlist_write, tlist_read,
                          nullptr, remutfr};
// Spelled out because uitbu takes the whole record, while REM_FAMILY_CALLS would pass it a pointer
// to the mask.
const family toolbar_family{"toolbar", REM_BAD_TOOLBAR, 0xF, REM_TABLE(toolbar_keys), sizeof(TB),
                            [](ut_context *x, void *r) { uitbu(x, static_cast<TB *>(r)); },
                            [](ut_context *x, ui_view *v, void *r) { return uitbg(x, v, static_cast<TB *>(r)); },
                            [](ut_context *x, void *r) { uitbf(x, static_cast<TB *>(r)); },
                            [](ut_context *x, ui_view *p, const ui_view_attrs *a, const void *r) {
                                return uitbc(x, p, a, static_cast<const TB *>(r));
                            },
                            toolbar_write, toolbar_read, nullptr, remuqfr};

}  // namespace

// Finds or creates the object node and its "attrs" node. Looking first matters: when a view is
// saved the generic attributes have already been written at this path, and the class's keys must
// join them.
rem_node *rem_attrs_node(ut_context *ctx, rem_node *start, const char *path, rem_node **object)
{
    rem_node *obj = remnfd(ctx, start, path);
    if (!obj) obj = remnct(ctx, start, path);
    if (!obj) return nullptr;
    if (object) *object = obj;
    rem_node *attrs = remnfd(ctx, obj, "attrs");
    return attrs ? attrs : remnct(ctx, obj, "attrs");
}

// Stores the count, then the texts in order. A null text is written as an empty one of length 0.
// The result is 1 on failure, not an error code; the callers turn it into their own.
int32_t rem_texts_write(ut_context *ctx, rem_node *node, const char *count_key, const char *list_key,
                        const ui_string *items, int32_t count)
{
    if (!remnsuw(ctx, node, count_key, uint32_t(count))) return 1;
    rem_node *list = remncl(ctx, node, list_key);
    if (!list) return 1;
    for (int32_t i = 0; i < count; ++i)
        if (!remnss(ctx, list, "@tail", items[i].text ? items[i].text : "", items[i].text ? items[i].length : 0,
                    items[i].charset))
            return 1;
    return 0;
}

// Counterpart of rem_texts_write. The items and the count are assigned only when *read becomes
// true, and the array then belongs to the caller, who frees it with rem_texts_free.
int32_t rem_texts_read(ut_context *ctx, rem_node *node, const char *count_key, const char *list_key,
                       ui_string **items, int32_t *count, bool *read)
{
    *read = false;
    uint16_t stored;
    // A missing count and a count of 0 look alike: both succeed with *read false.
    if (remnguw(ctx, node, count_key, &stored) != 0 || stored == 0) return 0;
    auto *array = static_cast<ui_string *>(remcal(ctx, sizeof(ui_string) * stored));
    if (!array) return remep(ctx, REM_NO_MEMORY);
    int32_t n = 0;
    rem_node *list = remnfd(ctx, node, list_key);
    for (rem_node *item = list ? remnfd(ctx, list, "@first") : nullptr; item && n < stored;
         item = remnfd(ctx, item, "@next")) {
        int32_t r = rem_ui_read_text(ctx, item, "", &array[n]);
        // Only a lack of memory fails the call. Any other error ends the list and keeps the texts
        // before it, so a count of 5 with three readable texts gives 3.
        if (r == REM_NO_MEMORY) {
            rem_texts_free(ctx, array, n);
            return r;
        }
        if (r) break;
        ++n;
    }
    *items = array;
    *count = n;
    *read = true;
    return 0;
}

// Takes both arguments by reference and resets them, so the record is not left pointing at freed
// memory.
void rem_texts_free(ut_context *ctx, ui_string *&items, int32_t &count)
{
    if (items)
        for (int32_t i = 0; i < count; ++i) remcfr(ctx, items[i].text);
    remcfr(ctx, items);
    items = nullptr;
    count = 0;
}

// Writes the description of a view that does not exist yet: the class name beside the node, then
// the generic and the class attributes in it. The first failure ends the sequence.
int32_t rem_area_write(ut_context *ctx, ui_palette *palette, const ui_view_class_request *area, rem_node *obj,
                       const char *class_key, const char *node_key)
{
    ui_string name{};
    if (int32_t r = remuvcn(ctx, area->view_class, &name)) return r;
    rem_class_registration reg{};
    reg.mask = 0x02;
    bool registered = remucsg(ctx, &name, &reg) == 0 && reg.save_attrs;
    int32_t r = 0;
    // A class without a registered save function writes nothing and still answers 0.
    if (registered) {
        if (!remnsc(ctx, obj, class_key, name.text)) r = 1;
        else if (area->attrs && (r = remugsa(ctx, palette, area->attrs, obj, node_key)) != 0) {
        } else if (area->class_data) r = reg.save_attrs(ctx, palette, area->class_data, obj, node_key);
    }
    // The name was allocated by remuvcn and is freed on every path from here.
    remcfr(ctx, name.text);
    return r;
}

// Rebuilds a description from its class name and node. It answers 0 with *read false if the node
// or name is missing or the class has no load function, and the caller's code if the class does
// not exist. On success the caller frees the result with rem_area_free.
int32_t rem_area_read(ut_context *ctx, ui_palette *palette, ui_view_class_request *area, rem_node *obj,
                      const char *class_key, const char *node_key, int32_t unknown, bool *read)
{
    *read = false;
    int32_t length;
    char *text = nullptr;
    if (!remnfd(ctx, obj, node_key) || remngch(ctx, obj, class_key, &length, &text) != 0 || !text) return 0;
    ui_string name{text, int32_t(std::strlen(text)), 0};
    ui_view_class *view_class = uivcfd(ctx, &name);
    rem_class_registration reg{};
    reg.mask = 0x30;
    bool registered = view_class && remucsg(ctx, &name, &reg) == 0 && reg.load_attrs;
    // Freed only after both lookups, because name borrows this text.
    remcfr(ctx, text);
    if (!view_class) return unknown;
    if (!registered) return 0;
    // Allocated as the larger generic record, although the result points at its view member.
    // rem_area_free passes that pointer to remcfr as the block's address, so view has to stay the
    // first member.
    auto *generic = static_cast<rem_generic_attrs *>(remcal(ctx, sizeof(rem_generic_attrs)));
    void *record = reg.size > 0 ? remcal(ctx, size_t(reg.size)) : nullptr;
    if (!generic || (reg.size > 0 && !record)) {
        remcfr(ctx, generic);
        remcfr(ctx, record);
        remep(ctx, REM_NO_MEMORY);
        return unknown;
    }
    *generic = rem_generic_attrs{};
    // Cleared so that the class's load function starts from an empty mask and null pointers.
    if (record) std::memset(record, 0, size_t(reg.size));
    int32_t r = remugla(ctx, palette, generic, obj, node_key);
    if (r == 0 && record) {
        r = reg.load_attrs(ctx, palette, record, obj, node_key);
        // Needed only when the class step fails, since the generic attributes have been read by
        // then.
        if (r) remugfr(ctx, &generic->view);
    }
    if (r) {
        remcfr(ctx, generic);
        remcfr(ctx, record);
        return r;
    }
    *area = ui_view_class_request{view_class, &generic->view, record};
    *read = true;
    return 0;
}

void rem_area_free(ut_context *ctx, ui_view_class_request *area)
{
    if (area->attrs) {
        remugfr(ctx, area->attrs);
        remcfr(ctx, area->attrs);
    }
    if (area->class_data) {
        // The contents are released by the class's own function before the block itself, so
        // view_class must still be the class the record was made for.
        remuvwfr(ctx, area->view_class, area->class_data);
        remcfr(ctx, area->class_data);
    }
    area->attrs = nullptr;
    area->class_data = nullptr;
}

// Generates the four registered entries of a class: save view, save attributes, load view and load
// attributes. The palette is unnamed in the attribute save because save_attrs takes none.
#define REM_ENTRIES(fam, sv, sa, lv, la)                                                                       \
    int32_t sv(ut_context *ctx, ui_view *view, rem_node *start, const char *path)                              \
    {                                                                                                          \
        return save_view(ctx, fam, view, start, path);                                                         \
    }                                                                                                          \
    int32_t sa(ut_context *ctx, ui_palette *, void *record, rem_node *start, const char *path)                 \
    {                                                                                                          \
        return save_attrs(ctx, fam, record, start, path);                                                      \
    }                                                                                                          \
    int32_t lv(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path)            \
    {                                                                                                          \
        return load_view(ctx, fam, view, parent, start, path);                                                 \
    }                                                                                                          \
    int32_t la(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path)          \
    {                                                                                                          \
        return load_attrs(ctx, fam, palette, record, start, path);                                             \
    }

extern "C" {

// The scroll box and the toolbar are missing from this list because their view-level entries are
// written by hand further down.
REM_ENTRIES(pushb_family, remubsv, remubsa, remublv, remubla)
REM_ENTRIES(checkbox_family, remuxsv, remuxsa, remuxlv, remuxla)
REM_ENTRIES(radio_family, remursv, remursa, remurlv, remurla)
REM_ENTRIES(label_family, remulsv, remulsa, remullv, remulla)
REM_ENTRIES(drawn_family, remudsv, remudsa, remudlv, remudla)
REM_ENTRIES(scrollbar_family, remussv, remussa, remuslv, remusla)
REM_ENTRIES(field_family, remufsv, remufsa, remuflv, remufla)
REM_ENTRIES(tedit_family, remuhsv, remuhsa, remuhlv, remuhla)
REM_ENTRIES(poplist_family, remuosv, remuosa, remuolv, remuola)
REM_ENTRIES(tlist_family, remutsv, remutsa, remutlv, remutla)

// The scroll box saves its content as a whole view tree beside its own record.
int32_t remuzsv(ut_context *ctx, ui_view *view, rem_node *start, const char *path)
{
    // The box's own record goes first, which also guarantees the object node looked up next.
    if (int32_t r = save_view(ctx, scrollbox_family, view, start, path)) return r;
    rem_node *obj = remnfd(ctx, start, path);
    ui_view *content = uisxgc(ctx, view);
    if (!obj || !content) return 0;
    ui_string name{};
    if (remuvcn(ctx, uivwgc(ctx, content), &name) != 0) return REM_BAD_SCROLLBOX;
    // rem_area_read needs this name as well as the "content" node; without it the content is
    // ignored on loading.
    bool written = remnsc(ctx, obj, "contentclass", name.text) != nullptr;
    remcfr(ctx, name.text);
    if (!written) return REM_BAD_SCROLLBOX;
    return remuvsv(ctx, content, obj, "content");
}
int32_t remuzsa(ut_context *ctx, ui_palette *, void *record, rem_node *start, const char *path)
{
    // Here the content comes from the record's bit 0x8 by way of scrollbox_write, not from a live
    // view.
    return save_attrs(ctx, scrollbox_family, record, start, path);
}
int32_t remuzlv(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path)
{
    return load_view(ctx, scrollbox_family, view, parent, start, path);
}
int32_t remuzla(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path)
{
    return load_attrs(ctx, scrollbox_family, palette, record, start, path);
}

int32_t remuqsv(ut_context *ctx, ui_view *view, rem_node *start, const char *path)
{
    return save_view(ctx, toolbar_family, view, start, path);
}
int32_t remuqsa(ut_context *ctx, ui_palette *, void *record, rem_node *start, const char *path)
{
    return save_attrs(ctx, toolbar_family, record, start, path);
}
// The toolbar maps whenever the mapped flag is not 0 and answers 2324 without an error of
// its own when it cannot be made.
int32_t remuqlv(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path)
{
    *view = nullptr;
    // Follows load_view's order with a typed record, but does not set the size again after
    // creation and has no live step.
    ui_palette *palette = uiwngp(ctx, parent ? uivwgw(ctx, parent) : nullptr);
    rem_generic_attrs generic{};
    if (int32_t r = remugla(ctx, palette, &generic, start, path)) return r;
    ui_toolbar_attrs record{};
    if (int32_t r = load_attrs(ctx, toolbar_family, palette, &record, start, path)) {
        remugfr(ctx, &generic.view);
        return r;
    }
    *view = uitbc(ctx, parent, &generic.view, &record);
    remuqfr(ctx, &record);
    remugfr(ctx, &generic.view);
    if (!*view) return REM_BAD_TOOLBAR;
    if (generic.mapped) uivwmp(ctx, *view);
    return 0;
}
int32_t remuqla(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path)
{
    return load_attrs(ctx, toolbar_family, palette, record, start, path);
}

// These functions serve twice: as the families' loaded_free and as the free entries registered
// with the classes. The bit in each pair must match the text's row in the key table.
void remubfr(ut_context *ctx, void *record) { free_texts<PB>(ctx, record, {{0x1, &PB::label}}); }
void remuxfr(ut_context *ctx, void *record) { free_texts<CB>(ctx, record, {{0x1, &CB::label}}); }
void remurfr(ut_context *ctx, void *record) { free_texts<RD>(ctx, record, {{0x1, &RD::label}}); }
void remulfr(ut_context *ctx, void *record) { free_texts<LB>(ctx, record, {{0x2, &LB::label}}); }
void remuzfr(ut_context *ctx, void *record) { scrollbox_free(ctx, record); }
void remuffr(ut_context *ctx, void *record) { free_texts<FI>(ctx, record, {{0x20, &FI::value}}); }
void remuhfr(ut_context *ctx, void *record) { free_texts<TE>(ctx, record, {{0x20, &TE::value}}); }
void remuofr(ut_context *ctx, void *record) { poplist_free(ctx, record); }
void remutfr(ut_context *ctx, void *record) { tlist_free(ctx, record); }
void remuqfr(ut_context *ctx, void *record)
{
    auto *r = static_cast<ui_toolbar_attrs *>(record);
    // The menu is the only part of a toolbar record with memory of its own.
    if (r->mask & 0x1) remumfr(ctx, &r->menu);
    r->mask &= ~0x1u;
}

// Registers each class with the toolkit and then its six entries and record size with the resource
// manager. The first failure returns 1 and leaves the classes before it registered.
int32_t remucsi(ut_context *ctx)
{
    struct row {
        const char *name;
        ui_view_class *view_class;
        rem_save_view_fn sv;
        rem_save_attrs_fn sa;
        rem_load_view_fn lv;
        rem_load_attrs_fn la;
        int32_t size;
        rem_free_attrs_fn fr;
    };
    // When the binding answers 0, the last row gets a null class and is skipped by the loop.
    const uintptr_t ole = rem_ole_bind(ctx);
    // Built on each call and not static, because most of the class pointers depend on the context.
    const row rows[] = {
        {"checkbox", uicbvc(ctx), remuxsv, remuxsa, remuxlv, remuxla, int32_t(sizeof(CB)), remuxfr},
        {"drawn", uidnvc(), remudsv, remudsa, remudlv, remudla, int32_t(sizeof(DN)), nullptr},
        {"field", uifivc(ctx), remufsv, remufsa, remuflv, remufla, int32_t(sizeof(FI)), remuffr},
        {"label", uilbvc(ctx), remulsv, remulsa, remullv, remulla, int32_t(sizeof(LB)), remulfr},
        {"poplist", uiplvc(ctx), remuosv, remuosa, remuolv, remuola, int32_t(sizeof(ui_poplist_attrs)), remuofr},
        {"pushb", uipbvc(ctx), remubsv, remubsa, remublv, remubla, int32_t(sizeof(PB)), remubfr},
        {"radio", uirdvc(ctx), remursv, remursa, remurlv, remurla, int32_t(sizeof(RD)), remurfr},
        {"scrollbar", uisbvc(ctx), remussv, remussa, remuslv, remusla, int32_t(sizeof(SB)), nullptr},
        {"scrollbox", uisxvc(ctx), remuzsv, remuzsa, remuzlv, remuzla, int32_t(sizeof(SX)), remuzfr},
        {"tedit", uitevc(ctx), remuhsv, remuhsa, remuhlv, remuhla, int32_t(sizeof(TE)), remuhfr},
        {"tlist", uitlvc(ctx), remutsv, remutsa, remutlv, remutla, int32_t(sizeof(ui_tlist_attrs)), remutfr},
        {"toolbar", uitbvc(ctx), remuqsv, remuqsa, remuqlv, remuqla, int32_t(sizeof(TB)), remuqfr},
        {"OleContainer", static_cast<ui_view_class *>(ole ? rem_ole_view_class(ctx, ole) : nullptr), remuysv,
         remuysa, remuylv, remuyla, int32_t(sizeof(rem_ole_attrs)), remuyfa},
    };
    for (const row &r : rows) {
        if (!r.view_class) continue;
        // The comma operator pushes the error and still returns 1 rather than the error number.
        if (uivcrg(ctx, r.view_class) != 0) return remep(ctx, REM_TOOLKIT_REFUSED), 1;
        // The sizes are those of this build's records, which hold real pointers.
        ui_string name{const_cast<char *>(r.name), -1, 0};
        // The mask 0x77 leaves out 0x08 and 0x80, while the fourth entry is given as null and the
        // last value as 0.
        rem_class_registration reg{0x77, r.sv, r.sa, r.lv, nullptr, r.la, r.size, r.fr, 0};
        if (remucss(ctx, &name, &reg) != 0) return 1;
    }
    return 0;
}

}  // extern "C"
