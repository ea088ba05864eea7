// In-place editing of a node's text item: a text field (or pop list, or combo box) over the
// item in every pane, kept in step while the user types, the new text validated by the node's class (event 0x8014) and
// the fields hidden again (event 0x8019). A class that refuses the text keeps the edit open.
//
// Entry points: vuskeed, vusksf, vuskef, vuskval, vusksev, vusket, vuskepe, vuskepa, vusketm.
#include "outliner_internal.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kolvane_controls.h"

namespace vusk {
namespace {

// Five bits choose the editor: 0x4 a plain text field, 0x800 a text field with the "..." button,
// 0x200 and 0x1000 a pop list, 0x400 a combo box.
constexpr uint32_t EDIT_FLAGS = 0x1E04;
// Re-entry guards for vuskval and vuskef. Both dispatch events to the node's class, and a nested
// call made while the bit is set returns 0 at once.
constexpr uint32_t OF_VALIDATING = 0x80000, OF_ENDING = 0x100000;

int field_handler(ut_context *context, ui_event *event, void *user)
{
    // field_of makes a view only where the pane's slot is null, so a slot still naming a destroyed
    // view would be handed out again. The destroyed view arrives in word[1].
    if (event->word[0] == UIEV_DESTROY) {
        forget_view(static_cast<vusk_outliner *>(user), reinterpret_cast<ui_view *>(event->word[1]));
        return 0;
    }
    return vusket(context, event, static_cast<vusk_outliner *>(user));
}

// The pane's text field, made on first use over the pane's content and hidden until an edit.
ui_view *field_of(ut_context *context, vusk_outliner *o, int pane)
{
    vusk_pane &p = o->panes[pane];
    if (!p.field && p.content) {
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE | UIVA_EVENT_MASK;
        v.callback = field_handler;
        v.user_data = o;
        // Placeholder size; vusksf sets the real position and size before it maps the field.
        v.width = 10;
        v.height = 10;
        v.event_mask = 0xF;
        ui_field_attrs f{};
        f.mask = 0x8;
        f.editable = 1;
        p.field = uific(context, p.content, &v, &f);
    }
    return p.field;
}

int button_handler(ut_context *context, ui_event *event, void *user)
{
    if (event->word[0] == UIEV_DESTROY) {
        forget_view(static_cast<vusk_outliner *>(user), reinterpret_cast<ui_view *>(event->word[1]));
        return 0;
    }
    return vuskepb(context, event, static_cast<vusk_outliner *>(user));
}

// The pane's "..." button, made on first use beside the field and hidden until an edit.
ui_view *button_of(ut_context *context, vusk_outliner *o, int pane)
{
    vusk_pane &p = o->panes[pane];
    // A pane without content gets no button and null comes back, which vusksf tolerates for the
    // button but not for the editor itself.
    if (!p.button && p.content) {
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE | UIVA_EVENT_MASK;
        v.callback = button_handler;
        v.user_data = o;
        v.width = o->button_width;
        v.height = 10;
        v.event_mask = 0xF;
        ui_pushb_attrs b{};
        b.mask = 0x1;
        b.label = ui_string{const_cast<char *>("..."), 3, 0};
        p.button = uipbc(context, p.content, &v, &b);
    }
    return p.button;
}

int poplist_handler(ut_context *context, ui_event *event, void *user)
{
    if (event->word[0] == UIEV_DESTROY) {
        forget_view(static_cast<vusk_outliner *>(user), reinterpret_cast<ui_view *>(event->word[1]));
        return 0;
    }
    return vuskepe(context, event, static_cast<vusk_outliner *>(user));
}

// An entry text the pop list hands over in application memory, taken and freed.
std::string take_entry(ut_context *context, ui_string *entry)
{
    std::string text;
    // A negative length means the text is NUL-terminated. The copy comes before the free, and the
    // pointer is cleared so the entry cannot be used or freed twice. A null text gives an empty
    // string.
    if (entry->text) {
        text.assign(entry->text, entry->length < 0 ? std::strlen(entry->text) : size_t(entry->length));
        uiapcfr(context, entry->text);
        entry->text = nullptr;
    }
    return text;
}

bool pop_kind(uint32_t kind) { return (kind & (0x200 | 0x400 | 0x1000)) != 0; }

// The pane's pop list (or, for typed texts, combo box), made on first use like the field.
ui_view *poplist_of(ut_context *context, vusk_outliner *o, int pane, bool combo)
{
    vusk_pane &p = o->panes[pane];
    // A reference to the slot, so the assignment below stores the new view in the pane. Combo box
    // and pop list have separate slots, and a pane can hold both once edits of both kinds have
    // been run.
    ui_view *&slot = combo ? p.combo : p.poplist;
    if (!slot && p.content) {
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE | UIVA_EVENT_MASK;
        v.callback = poplist_handler;
        v.user_data = o;
        v.width = 10;
        v.height = 10;
        v.event_mask = 0xF;
        ui_poplist_attrs a{};
        a.mask = 0x4 | (combo ? 0x8 : 0);
        a.style = combo ? 1 : 0;
        a.editable = combo ? 1 : 0;
        slot = uiplc(context, p.content, &v, &a);
    }
    return slot;
}

// Maps edit flags to a widget, making it if needed. 0x400 decides between combo box and plain pop
// list; kinds without a pop bit get the text field. Null means the pane has no content or the
// widget could not be made.
ui_view *editor_of(ut_context *context, vusk_outliner *o, int pane, uint32_t kind)
{
    if (!pop_kind(kind))
        return field_of(context, o, pane);
    return poplist_of(context, o, pane, (kind & 0x400) != 0);
}

// Finds the pane whose pop list or combo box is this view, or -1. The null test matters because
// unused slots are null too and would otherwise match a null view.
int pane_of_poplist(const vusk_outliner *o, ui_view *view)
{
    for (int i = 0; i < o->pane_count; ++i)
        if (view && (o->panes[i].poplist == view || o->panes[i].combo == view))
            return i;
    return -1;
}

int pane_of_field(const vusk_outliner *o, ui_view *view)
{
    for (int i = 0; i < o->pane_count; ++i)
        if (o->panes[i].field && o->panes[i].field == view)
            return i;
    return -1;
}

// Maps or unmaps any of the editor widgets, buttons and lists included; the mask limits the change
// to the mapped state, so position and size stay as they were.
void show_field(ut_context *context, ui_view *field, int on)
{
    ui_view_attrs v{};
    v.mask = UIVA_MASK2;
    v.mask2 = UIVA2_MAPPED;
    v.mapped = on;
    uivws(context, field, &v);
}

std::string field_text(ut_context *context, ui_view *field)
{
    ui_field_attrs f{};
    f.mask = 0x20;
    // A failed query gives an empty string, the same result as an empty field.
    if (uifig(context, field, &f) != 0)
        return {};
    std::string text = f.value.text ? std::string(f.value.text, f.value.length < 0 ? std::strlen(f.value.text)
                                                                                    : size_t(f.value.length))
                                    : std::string();
    uifif(context, &f);
    return text;
}

void set_field_text(ut_context *context, ui_view *field, const std::string &text, int32_t limit, int select_all)
{
    ui_field_attrs f{};
    // The value and the length limit are written on each call, the selection only with 0x40. A
    // limit of 0 or less is passed as 0. The value points into the caller's string, which must
    // outlive the call.
    f.mask = 0x20 | 0x10 | (select_all ? 0x40 : 0);
    f.value = ui_string{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
    f.maxlen = limit > 0 ? limit : 0;
    f.fselect = 0;
    f.lselect = -1;
    uifis(context, field, &f);
}

std::string item_text(const vusk_item &it)
{
    if (!it.text.text)
        return {};
    return it.text.length < 0 ? std::string(it.text.text) : std::string(it.text.text, size_t(it.text.length));
}

}  // namespace

// The edit flags of the node's first item that carries any.
uint32_t edit_kind_of(const vusk_node *n)
{
    // Flags are taken from one item only, not merged across the node; 0 means nothing in the node
    // can be edited, and vusksf then refuses.
    for (int32_t i = 0; i < n->item_count; ++i)
        if (n->items[i].flags & EDIT_FLAGS)
            return n->items[i].flags & EDIT_FLAGS;
    return 0;
}

}  // namespace vusk

using namespace vusk;

extern "C" {

// Starts an edit on one item: works out the rectangle and hands it to vusksf with the item's text
// and its editor_value as the length limit. Returns vusksf's status, or 0 without starting
// anything when the index names no editable text item.
int vuskeed(ut_context *context, ui_view *view, vusk_node *node, int32_t index)
{
    vusk_outliner *o = record_of(context, view);
    if (!o || !node)
        return 0;
    o->flags &= ~OF_EDIT_LEFT;
    // Index 7 stands for "no particular item" and selects the first item of kind 1 with an edit
    // flag. If there is none, index stays -1 and the range check below returns.
    if (index == 7) {
        index = -1;
        for (int32_t i = 0; i < node->item_count; ++i)
            if (node->items[i].kind == 1 && (node->items[i].flags & EDIT_FLAGS)) {
                index = i;
                break;
            }
    }
    if (index < 0 || index >= node->item_count)
        return 0;
    const vusk_item &it = node->items[index];
    if (it.kind != 1 || !(it.flags & EDIT_FLAGS))
        return 0;
    // requested_item is how the index reaches vusksf, which has no parameter for it. vusksf moves
    // it to edited_item, but can return before that, so it is put back to 7 after the call as
    // well.
    o->requested_item = index;
    const vusk_pane &p = o->panes[o->current_pane];
    // By default the field runs from the item's left edge to the right edge of the visible pane.
    // With visible_width 300, base_x 10, origin_x -50 and an item at x 120, the item shows at 80
    // and the width is 220. It never drops below 1.
    vusk_rect r{it.x, it.y, std::max<int32_t>(1, p.visible_width - (it.x - (-p.base_x - p.origin_x))), it.height};
    // In this state the field covers just the item. Moving x left by m and widening by m keeps the
    // right edge: x 40, width 60 becomes x 38, width 62, both ending at 100.
    if (o->update_state & 0x200) {
        const int32_t m = o->look == 3 ? 0 : 2;
        r.width = it.width + m;
        r.x -= m;
    } else if (o->kind == 5 && it.editor_value > 0) {
        // Here editor_value counts characters, so 12 with an average width of 7 gives a field 84
        // wide.
        r.width = int32_t(it.editor_value) * o->fonts[node->font_index & 1].average_width;
    } else if (o->kind == 6 && (it.flags & 0x4)) {
        r.width -= o->text_inset;
    }
    const std::string text = item_text(it);
    const int status = vusksf(context, view, node, &r, text.c_str(), int32_t(text.size()), nullptr,
                              int32_t(it.editor_value), 1);
    o->requested_item = 7;
    return status;
}

// Opens the editors over the given rectangle. Returns 0 once the edit is running and 1 if it did
// not start. The rectangle is in the item's coordinates; each pane's base and origin are added
// here.
int vusksf(ut_context *context, ui_view *view, vusk_node *node, const vusk_rect *rect, const char *text,
           int32_t length, ui_font *font, int32_t limit, int select_all)
{
    vusk_outliner *o = record_of(context, view);
    if (!o || !node || !rect)
        return 1;
    // Only one edit runs at a time. The open one is validated and ended first, and if its class
    // refuses the text the new edit does not start and the old one stays.
    if (o->editing && vuskef(context, view, 1, 0) != 0)
        return 1;
    const uint32_t kind = edit_kind_of(node);
    if (!kind)
        return 1;
    // Event 0x8013 asks the class for permission before any edit state changes. The answer starts
    // at 1 and only 0 refuses.
    int32_t may = 1;
    dispatch(context, o, 0x8013, node, 0, 0, 0, nullptr, 0, 1, &may);
    if (may == 0)
        return 1;
    o->editing = 1;
    o->edited_node = node;
    o->edit_kind = kind;
    // Consumes the index left by vuskeed and resets it to 7, so that a later direct call does not
    // inherit this item.
    o->edited_item = o->requested_item;
    o->requested_item = 7;
    o->edit_x = rect->x;
    o->edit_y = rect->y;
    std::string copy = text ? std::string(text, length < 0 ? std::strlen(text) : size_t(length)) : std::string();
    // Only the text field kinds cut the initial text: with a limit of 8, an 11-byte text starts as
    // its first 8 bytes. A limit of 0 or less means no limit.
    if ((kind & (0x4 | 0x800)) && limit > 0 && int32_t(copy.size()) > limit)
        copy.resize(size_t(limit));
    o->edit_length = int32_t(copy.size());
    // A person types a value of any length the caller allows, not only as long as the old one.
    o->edit_limit = limit > 0 ? limit : 0;
    o->select_all = select_all;
    for (int i = 0; i < o->pane_count; ++i) {
        ui_view *field = editor_of(context, o, i, kind);
        if (!field) {
            o->editing = 0;
            o->edited_node = nullptr;
            return 1;
        }
        const vusk_pane &p = o->panes[i];
        if (pop_kind(kind)) {
            const int32_t a = o->fonts[node->font_index & 1].average_width;
            // The list starts this far left of the item and is widened by the same amount, so its
            // right edge stays put. With average width 7 and kind 0x200, widen is 6: an item at
            // 50, 80 wide, gets a list at 44, 86 wide, ending at 130.
            const int32_t widen = (kind & 0x1000) ? a : a - 1;
            const int32_t x = rect->x + p.base_x + p.origin_x - widen, y = node->bounds.y + p.base_y + p.origin_y;
            // View positions are stored as int16_t, so a place outside 0 to 32767 cannot be given.
            // This pane's editor is then left unplaced and unmapped, while the loop goes on with
            // the other panes.
            if (x < 0 || x > 32767 || y < 0 || y > 32767)
                continue;
            ui_view_attrs v{};
            v.mask = UIVA_POSITION | UIVA_SIZE;
            v.x = int16_t(x);
            v.y = int16_t(y);
            v.width = int16_t(std::min<int32_t>(32767, std::max<int32_t>(1, rect->width + widen)));
            v.height = int16_t(std::max<int32_t>(1, node->bounds.height));
            uivws(context, field, &v);
            ui_poplist_attrs pl{};
            pl.mask = 0x1 | 0x2;
            pl.itemcnt = node->value_count;
            pl.items = node->values;
            pl.valueindex = node->value_index;
            // Index -1 means the value is not one of the list's entries. Only a combo box can show
            // such a text, so it is passed as the user item.
            if ((kind & 0x400) && node->value_index == -1) {
                pl.mask |= 0x10;
                pl.useritem = ui_string{const_cast<char *>(copy.c_str()), int32_t(copy.size()), 0};
            }
            uipls(context, field, &pl);
            show_field(context, field, 1);
            continue;
        }
        const int32_t x = rect->x + p.base_x + p.origin_x - 2, y = rect->y + p.base_y + p.origin_y;
        if (x < 0 || x > 32767 || y < 0 || y > 32767)
            continue;
        ui_view_attrs v{};
        v.mask = UIVA_POSITION | UIVA_SIZE;
        v.x = int16_t(x);
        v.y = int16_t(y);
        // The 2 makes up for the left shift of x. For kind 0x800 the button's width is cut off the
        // end: a rectangle 200 wide with a 20 wide button gives a field of 182, and field and
        // button together end where the rectangle does.
        v.width = int16_t(std::min<int32_t>(32767, rect->width + 2 - ((kind & 0x800) ? o->button_width : 0)));
        v.height = int16_t(std::max<int32_t>(1, rect->height));
        // For this kind the field fills the full height of the node instead of the item's own
        // height.
        if (o->kind == 7) {
            v.y = int16_t(node->bounds.y + p.base_y + p.origin_y);
            v.height = int16_t(node->bounds.height);
        }
        uivws(context, field, &v);
        // Without a font from the caller, as when vuskeed calls, the field's font is not touched.
        if (font) {
            ui_view_attrs fv{};
            fv.mask = UIVA_FONT;
            fv.font = reinterpret_cast<void *>(font);
            uivws(context, field, &fv);
        }
        set_field_text(context, field, copy, o->edit_limit, select_all);
        show_field(context, field, 1);
        if (kind & 0x800) {
            if (ui_view *button = button_of(context, o, i)) {
                ui_view_attrs b{};
                b.mask = UIVA_POSITION | UIVA_SIZE;
                // The button starts exactly where the field ends, using the values just given to
                // the field, but takes its top and height from the node.
                b.x = int16_t(std::min<int32_t>(32767, v.x + v.width));
                b.y = int16_t(node->bounds.y + p.base_y + p.origin_y);
                b.width = o->button_width;
                b.height = int16_t(std::max<int32_t>(1, node->bounds.height));
                uivws(context, button, &b);
                show_field(context, button, 1);
            }
        }
    }
    // The focus goes in last, after the editors have been placed, filled and mapped, and only to
    // the editor of the current pane.
    if (ui_view *editor = pop_kind(kind) ? ((kind & 0x400) ? o->panes[o->current_pane].combo
                                                            : o->panes[o->current_pane].poplist)
                                         : o->panes[o->current_pane].field)
        uifst(context, editor);
    return 0;
}

// Hands the edited text to the node's class without closing anything. Returns 1 only when the
// class answers 0; no edit, a nested call and an unchanged text all return 0.
int vuskval(ut_context *context, ui_view *view)
{
    vusk_outliner *o = record_of(context, view);
    if (!o || !o->editing || (o->flags & OF_VALIDATING))
        return 0;
    o->flags |= OF_VALIDATING;
    int result = 0;
    ui_view *field = o->panes[o->current_pane].field;
    vusk_node *n = o->edited_node;
    if (pop_kind(o->edit_kind) && n) {
        ui_view *list = (o->edit_kind & 0x400) ? o->panes[0].combo : o->panes[0].poplist;
        int32_t index = -1;
        ui_string entry{};
        if (list && uiplci(context, list, &index, &entry) == 0) {
            const std::string text = take_entry(context, &entry);
            // The index is stored before the event goes out, so the class already finds the new
            // value in the node while it validates.
            n->value_index = index;
            // A typed text has no entry to be looked up by later, so it is kept here; vuskepe uses
            // it to restore the combo box.
            if (index == -1)
                o->combo_text = text;
            // an entry already handed over (chosen, stepped to, or typed and taken) is not
            // edited again when the edit ends
            const int32_t item = o->edited_item >= 0 && o->edited_item < n->item_count ? o->edited_item : -1;
            if (item < 0 || item_text(n->items[item]) != text) {
                int32_t answer = 1;
                const intptr_t params[3] = {index, reinterpret_cast<intptr_t>(text.c_str()), intptr_t(text.size())};
                dispatch(context, o, 0x8014, n, 0, 0, 0, nullptr, 0, 1, &answer, params, 3);
                if (answer == 0)
                    result = 1;
            }
        }
        // The pane may still have a text field from an earlier edit. Clearing the pointer keeps
        // its old text from being validated as well.
        field = nullptr;
    }
    if (field && n) {
        const std::string text = field_text(context, field);
        // An edited_item outside the node's range becomes -1. There is then no old text to compare
        // with, and the field's text is sent even if nobody changed it.
        const int32_t item = o->edited_item >= 0 && o->edited_item < n->item_count ? o->edited_item : -1;
        const bool same = item >= 0 && item_text(n->items[item]) == text;
        if (!same) {
            int32_t answer = 1;
            const intptr_t params[3] = {n->value_index, reinterpret_cast<intptr_t>(text.c_str()),
                                        intptr_t(text.size())};
            dispatch(context, o, 0x8014, n, 0, 0, 0, nullptr, 0, 1, &answer, params, 3);
            if (answer == 0)
                result = 1;
        }
    }
    o->flags &= ~OF_VALIDATING;
    return result;
}

// Ends the edit. With validate 0 the text is dropped without event 0x8014; with validate and force
// both set the class sees the text but cannot keep the edit open. Returns 1 only on a refusal, 0
// also when no edit is running.
int vuskef(ut_context *context, ui_view *view, int validate, int force)
{
    vusk_outliner *o = record_of(context, view);
    if (!o || !o->editing || (o->flags & OF_ENDING))
        return 0;
    o->flags |= OF_ENDING;
    if (validate && vuskval(context, view) != 0 && !force) {
        // The edit goes on after a refusal, so the guard must be cleared here too, or no later
        // call could end it.
        o->flags &= ~OF_ENDING;
        return 1;
    }
    // While the outliner is being destroyed its views are neither unmapped nor given the focus;
    // only the edit state is cleared and the class notified.
    const bool destroying = (o->update_state & US_DESTROYING) != 0;
    if (!destroying)
        for (int i = 0; i < o->pane_count; ++i)
            for (ui_view *editor : {o->panes[i].field, o->panes[i].poplist, o->panes[i].combo, o->panes[i].button})
                if (editor)
                    show_field(context, editor, 0);
    // Kept in a local because edited_node is cleared before the class gets 0x8019. Its handler
    // thus finds no edit running, and can start a new one.
    vusk_node *n = o->edited_node;
    o->editing = 0;
    o->edited_node = nullptr;
    if (!destroying && o->panes[o->current_pane].content)
        uifst(context, o->panes[o->current_pane].content);
    if (n) {
        vuskod_AddDamage(context, o, n, 1);
        node_dispatch(context, o, 0x8019, n, 0, nullptr);
    }
    o->flags &= ~OF_ENDING;
    return 0;
}

// Puts the item's current text back into the text fields during an edit, keeping the length limit
// and selecting nothing. Pop lists are left alone. Returns 1 if the edited item is not known.
int vusksev(ut_context *context, vusk_outliner *o)
{
    if (!o || !o->editing)
        return 0;
    vusk_node *n = o->edited_node;
    if (!o->edit_kind || !n || o->edited_item < 0 || o->edited_item >= n->item_count)
        return 1;
    const std::string text = item_text(n->items[o->edited_item]);
    for (int i = 0; i < o->pane_count; ++i)
        if (o->panes[i].field)
            set_field_text(context, o->panes[i].field, text, o->edit_limit, 0);
    return 0;
}

int vusket(ut_context *context, ui_event *event, vusk_outliner *o)
{
    if (!o || !event)
        return 0;
    const int pane = pane_of_field(o, reinterpret_cast<ui_view *>(event->word[1]));
    if (pane < 0)
        return 0;
    ui_view *field = o->panes[pane].field;
    switch (event->word[0]) {
    case UIEV_FOCUS_PATH_IN:
        // vuskval reads the text field of the current pane, so the pane that gains the focus must
        // become the current one.
        o->current_pane = pane;
        // Works once per edit: the first focus selects the whole text, later ones leave the
        // selection alone. The text is read and written back because set_field_text sets value and
        // selection together.
        if (o->select_all) {
            set_field_text(context, field, field_text(context, field), o->edit_limit, 1);
            o->select_all = 0;
        }
        return 0;
    case UIEV_FOCUS_PATH_OUT:
        sensitivity(context, o, 0);
        return 0;
    case UIEV_KEY: {
        const uint32_t symbol = uikycts(context, uint32_t(event->word[3]));
        // Saved first because vuskef clears edited_node, and the node still has to be redrawn
        // after the switch on the key.
        vusk_node *n = o->edited_node;
        // A nonzero word[7] marks a key already handled. Depending on the kind, this key sends
        // 0x8047 as the button does, validates and leaves the edit open (outliner kinds 6 and 7),
        // or validates and ends it.
        if (symbol == 1 && !event->word[7]) {
            event->word[7] = 1;
            if (o->edit_kind & 0x800) {
                int32_t answer = 0;
                const intptr_t params[3] = {0, 1, 0};
                dispatch(context, o, 0x8047, n, 0, 0, 0, nullptr, 0, 0, &answer, params, 3);
            } else if (o->kind == 6 || o->kind == 7) {
                vuskval(context, o->view);
            } else {
                vuskef(context, o->view, 1, 0);
            }
        } else if (symbol == 4) {
            event->word[7] = 1;
            // Ends without validating, so the class never receives the typed text and the item
            // keeps its old one.
            vuskef(context, o->view, 0, 1);
        } else {
            return 0;
        }
        if (n)
            vuskod_AddDamage(context, o, n, 1);
        return 1;
    }
    case UIEV_FIELD_CHANGED: {
        const std::string text = field_text(context, field);
        o->edit_length = int32_t(text.size());
        // The field being typed in already holds the text and is skipped, which leaves its caret
        // and selection alone.
        for (int i = 0; i < o->pane_count; ++i)
            if (i != pane && o->panes[i].field)
                set_field_text(context, o->panes[i].field, text, 0, 0);
        return 0;
    }
    default:
        return 0;
    }
}

// Steps the list to the next or previous entry and hands the new value to the class. Returns 1 if
// it stepped, 0 for other kinds, a missing list or an empty one.
int vuskepa(ut_context *context, ui_view *view, int forward)
{
    vusk_outliner *o = record_of(context, view);
    if (!o || !(o->edit_kind == 0x200 || (o->edit_kind == 0x400 && o->editing)))
        return 0;
    ui_view *list = o->edit_kind == 0x400 ? o->panes[0].combo : o->panes[0].poplist;
    if (!list)
        return 0;
    int32_t index = -1;
    uiplci(context, list, &index, nullptr);
    // The count must be positive before the step below, which divides by it.
    const int32_t count = uiplgc(context, list);
    if (count <= 0)
        return 0;
    // The step wraps at both ends and treats -1 as outside the list. With 3 entries, forward goes
    // from 2 to 0 and from -1 to 0; backward goes from 0 or -1 to 2.
    if (forward)
        index = index == -1 ? 0 : (index + 1) % count;
    else
        index = index <= 0 ? count - 1 : index - 1;
    ui_poplist_attrs pl{};
    pl.mask = 0x2;
    pl.valueindex = index;
    uipls(context, list, &pl);
    if (vusk_node *n = o->edited_node) {
        n->value_index = index;
        ui_string entry{};
        uiplgi(context, list, index, &entry);
        const std::string text = take_entry(context, &entry);
        int32_t answer = 1;
        const intptr_t params[3] = {index, reinterpret_cast<intptr_t>(text.c_str()), intptr_t(text.size())};
        // The answer is not read here. If the item's text still differs from the entry when the
        // edit ends with validation, vuskval sends it again and acts on the answer.
        dispatch(context, o, 0x8014, n, 0, 0, 0, nullptr, 0, 1, &answer, params, 3);
    }
    return 1;
}

int vuskepb(ut_context *context, ui_event *event, vusk_outliner *o)
{
    if (!o || !event || !o->editing || !o->edited_node)
        return 0;
    bool pressed = event->word[0] == UIEV_BUTTON_PRESSED;
    // The key with symbol 1 works like a press of the button, unless word[7] shows it was already
    // handled. Either way the edit stays open.
    if (event->word[0] == UIEV_KEY && uikycts(context, uint32_t(event->word[3])) == 1 && !event->word[7]) {
        event->word[7] = 1;
        pressed = true;
    }
    if (!pressed)
        return 0;
    int32_t answer = 0;
    const intptr_t params[3] = {0, 1, 0};
    dispatch(context, o, 0x8047, o->edited_node, 0, 0, 0, nullptr, 0, 0, &answer, params, 3);
    return 1;
}

int vuskepe(ut_context *context, ui_event *event, vusk_outliner *o)
{
    if (!o || !event)
        return 0;
    ui_view *list = reinterpret_cast<ui_view *>(event->word[1]);
    if (pane_of_poplist(o, list) < 0)
        return 0;
    vusk_node *n = o->edited_node;
    switch (event->word[0]) {
    case UIEV_KEY: {
        const uint32_t symbol = uikycts(context, uint32_t(event->word[3]));
        if (symbol == 1 && !event->word[7]) {
            event->word[7] = 1;
            return vuskepa(context, o->view, 1);
        }
        // These two keys first set the list back to the value stored in the node, including a
        // typed text for a combo box, and then pass the event on to vuskeke.
        if ((symbol == 10 || symbol == 11) && n) {
            ui_poplist_attrs pl{};
            pl.mask = 0x2;
            pl.valueindex = n->value_index;
            if (n->value_index == -1 && list == o->panes[pane_of_poplist(o, list)].combo) {
                pl.mask |= 0x10;
                pl.useritem = ui_string{const_cast<char *>(o->combo_text.c_str()), int32_t(o->combo_text.size()), 0};
            }
            uipls(context, list, &pl);
            return vuskeke(context, o->view, event);
        }
        return 0;
    }
    case UIEV_POPLIST_VALUE: {
        int32_t index = -1;
        ui_string entry{};
        uiplci(context, list, &index, &entry);
        // taken before anything else: the text is ours to free even when nothing changed
        const std::string text = take_entry(context, &entry);
        if (!n || index == n->value_index)
            return 0;
        n->value_index = index;
        // A typed text is only stored here; it reaches the class through vuskval. A chosen entry
        // is sent at once.
        if (index == -1) {
            o->combo_text = text;
        } else {
            int32_t answer = 1;
            const intptr_t params[3] = {index, reinterpret_cast<intptr_t>(text.c_str()), intptr_t(text.size())};
            dispatch(context, o, 0x8014, n, 0, 0, 0, nullptr, 0, 1, &answer, params, 3);
        }
        return 0;
    }
    case UIEV_POPLIST_USER_ITEM: {
        ui_string entry{};
        // Index -1 asks for the typed text instead of a list entry. Saving it lets the combo box
        // be filled again later.
        if (uiplgi(context, list, -1, &entry) == 0)
            o->combo_text = take_entry(context, &entry);
        return 0;
    }
    default:
        return 0;
    }
}

void vusketm(void) {}

}  // extern "C"
