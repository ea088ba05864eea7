// The menu state observers: the command manager registers them on its nodes, and the
// dispatcher (code 3) and the document (code 6 on a new current pane, 5 while a click-by-click
// tool draws) notify them. They keep the Undo/Redo item, the items that need a selection, the
// layout options' check marks and the context's current attributes in step with the drawing.
//
//   vgincm  the Undo/Redo item after any command
//   vginsl  the selection changed: object items, edit commands, attributes of the selected one
//   vginst  attributes a command changed on the one selected object become the current ones
//   vgined  layout-option check marks and the edit-mode items
#include <cstring>
#include <string>

#include "kolvane.h"
#include "kolvane_controls.h"
#include "rem.h"
#include "vgi_dialogs.h"
#include "vgi_menus.h"

namespace {

// The same number reaches vgimeh as a command, where it runs undo_or_redo.
enum : uint16_t { kUndoItem = 32784 };

// The two texts of the Undo/Redo item, looked up once per context and kept behind ctx->menu_labels
// until vgi_menu_labels_free.
struct labels {
    std::string undo, redo;
};

// Looks a text up in the message resources. A failed lookup yields VGI_MESSAGE_NOT_FOUND, so the
// menu item still gets a label; a found message without text yields an empty string.
std::string message(vg_context *ctx, const char *name) {
    vg_string s{};
    std::string text = VGI_MESSAGE_NOT_FOUND;
    if (vgusgr(vgu_graphics_context(ctx), "vgi", name, vgvq, &s) == 0) {
        // A negative length marks a zero-terminated text, which is measured here; otherwise the
        // given length counts. The characters are copied before the toolkit frees s.text.
        text = s.text ? std::string(s.text, s.length < 0 ? std::strlen(s.text) : size_t(s.length)) : "";
        if (s.text)
            remcfr(ctx->util.toolkit, s.text);
    }
    return text;
}

// The first call builds the labels and later calls reuse them. The reference stays good until
// vgi_menu_labels_free, after which the next call looks the messages up again.
labels &labels_of(vg_context *ctx) {
    if (!ctx->menu_labels)
        ctx->menu_labels = new labels{message(ctx, "undo"), message(ctx, "redo")};
    return *static_cast<labels *>(ctx->menu_labels);
}

vgi_menu_observer *record_of(void *observer) { return static_cast<vgi_menu_observer *>(observer); }

// The window holding the document's drawing area (the document's own without one).
ui_window *window_of(ut_context *tk, const vgi_document *doc) {
    ui_view *v = doc->drawing_area ? doc->drawing_area : doc->view;
    return v ? uivwgw(tk, v) : nullptr;
}

// Mask 0x100 limits the change to the enabled state. A null window is skipped, so the
// application-wide item can still be set when the document has no window.
void enable(ut_context *tk, ui_window *window, uint16_t item, bool on, bool application) {
    ui_menu_item_record r{};
    r.mask = 0x100;
    r.enabled = on ? 1 : 0;
    if (window)
        uiwnsi(tk, window, item, &r);
    if (application)
        uiwssi(tk, item, &r);
}

// Mask 0x200 limits the change to the check mark. The window is passed on untested; vgined returns
// early without one.
void check(ut_context *tk, ui_window *window, uint16_t item, bool on) {
    ui_menu_item_record r{};
    r.mask = 0x200;
    r.state = on ? 1 : 0;
    uiwnsi(tk, window, item, &r);
}

// Asks for the item's id (0x2) and enabled state (0x100). The caller must still look at r->mask to
// learn whether the enabled state came back.
bool has_item(ut_context *tk, ui_window *window, uint16_t item, ui_menu_item_record *r) {
    *r = ui_menu_item_record{};
    r->mask = 0x2 | 0x100;
    return uiwngi(tk, window, item, r) == 0;
}

const vgi_layout_view *current_pane(const vgi_document *doc) {
    return doc && doc->current_pane ? static_cast<const vgi_layout_view *>(uivrgi(doc->current_pane)) : nullptr;
}

// vgined does not use this test: for it kind 1 is a reason to set the check marks, and kind 2
// alone is dropped at once.
bool ignored(const zom_event *event) { return event->kind == 1 || event->kind == 2; }

// Reads one class's part of an object's attributes into the current ones; the mask limits
// the fields (0: all that class has).
void read_class(vg_context *ctx, vg_object *o, uint8_t cls, uint32_t mask) {
    // In the cases that test r.mask after vg_get, the mask tells which fields came back, and the
    // others keep the context's value. A fatal vg_get leaves the context untouched.
    switch (cls) {
    case VG_CLASS_HEADER: {
        vgoh_record r{};
        // 0x1FFD is bits 0 and 2 to 12; bit 1 is not asked for and has no field below.
        r.mask = mask ? mask : 0x1FFD;
        if (vg_is_fatal(vg_get(ctx, o, &r, cls)))
            return;
        if (r.mask & 0x1)
            ctx->default_line_width = r.line_width;
        const uint8_t bytes[6] = {r.edge_colour, r.edge_background, r.edge_pattern,
                                  r.fill_colour, r.fill_background, r.fill_pattern};
        // Bits 0x4 to 0x80 stand for the six bytes in array order: i = 0 tests 0x4 for the edge
        // colour, i = 5 tests 0x80 for the fill pattern. The order of bytes[] must therefore
        // follow the mask bits.
        for (int i = 0; i < 6; ++i)
            if (r.mask & (0x4u << i))
                ctx->default_attributes[i] = bytes[i];
        if (r.mask & 0x100)
            ctx->default_attributes[6] = r.dash;
        if (r.mask & 0x200)
            ctx->default_cap = r.cap;
        if (r.mask & 0x400)
            ctx->default_join = r.join;
        if (r.mask & 0x800)
            ctx->default_transfer = r.transfer;
        if (r.mask & 0x1000)
            ctx->default_3d_style = r.style_3d;
        return;
    }
    case VG_CLASS_ARC: {
        vgoa_record r{};
        // A limiting mask may name none of this class's fields. Mask 0x1, for example, becomes 0
        // here and the next line returns before vg_get is asked for nothing.
        r.mask = mask ? mask & 0x6 : 0x6;
        if (!r.mask || vg_is_fatal(vg_get(ctx, o, &r, cls)))
            return;
        if (r.mask & 0x2)
            ctx->default_arc_closed = r.closed;
        if (r.mask & 0x4)
            ctx->default_arc_fill = r.fill_shape;
        return;
    }
    case VG_CLASS_LINE: {
        vgol_record r{};
        r.mask = 0x4;
        if ((mask && !(mask & 0x4)) || vg_is_fatal(vg_get(ctx, o, &r, cls)))
            return;
        ctx->default_arrowhead = r.arrowheads;
        return;
    }
    case VG_CLASS_OVAL: {
        vgoo_record r{};
        r.mask = 0x2;
        if ((mask && !(mask & 0x2)) || vg_is_fatal(vg_get(ctx, o, &r, cls)))
            return;
        ctx->default_oval_rx = r.rx;
        ctx->default_oval_ry = r.ry;
        return;
    }
    case VG_CLASS_IMAGE: {
        vgoi_record r{};
        r.mask = mask ? mask & 0x30 : 0x30;
        if (!r.mask || vg_is_fatal(vg_get(ctx, o, &r, cls)))
            return;
        if (r.mask & 0x10)
            ctx->default_render_mode = int16_t(r.render_mode);
        if (r.mask & 0x20)
            ctx->default_dither = r.dither;
        return;
    }
    case VG_CLASS_TEXT: {
        // The runs and their fonts are not asked for: a new text keeps the context's font.
        vgot_record r{};
        r.mask = mask ? mask & 0x80F4 : 0x80F4;
        if (!r.mask || vg_is_fatal(vg_get(ctx, o, &r, cls)))
            return;
        if (r.mask & 0x4) {
            ctx->default_spacing_mode = r.spacing_mode;
            ctx->default_custom_spacing = r.custom_spacing;
        }
        if (r.mask & 0x10)
            ctx->default_halign = r.halign;
        if (r.mask & 0x20)
            ctx->default_valign = r.valign;
        if (r.mask & 0x40)
            ctx->default_justification = r.justification;
        if (r.mask & 0x80)
            ctx->default_placement = r.placement;
        // The direction occupies bits 0x0C of text_direction_bits. The remaining bits are carried
        // over, as in vgi_attributes_restore.
        if (r.mask & 0x8000)
            ctx->text_direction_bits = uint8_t((ctx->text_direction_bits & ~0x0Cu) | (r.direction & 0x0C));
        vgotcf(ctx, &r);
        return;
    }
    case VG_CLASS_SYMBOL: {
        vgos_record r{};
        r.mask = 0x4;
        if ((mask && !(mask & 0x4)) || vg_is_fatal(vg_get(ctx, o, &r, cls)))
            return;
        ctx->default_symbol_size = r.size_code;
        return;
    }
    default:
        return;
    }
}

// The classes whose parts make up the current attributes. vgi_attributes_of and vginst both walk
// this list, so a class added here also needs a case in read_class and in part_mask.
constexpr uint8_t kAttributeClasses[] = {VG_CLASS_HEADER, VG_CLASS_ARC, VG_CLASS_LINE, VG_CLASS_OVAL,
                                         VG_CLASS_IMAGE,  VG_CLASS_TEXT, VG_CLASS_SYMBOL};

// Padding bytes are compared as well, so both sides must have been filled by vgi_attributes_save.
bool same(const vgi_attribute_snapshot &a, const vgi_attribute_snapshot &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The mask of one class's part in a saved attribute record of class `cls`: the header part
// leads every shape's record, a class's own mask follows it.
uint32_t part_mask(const void *record, uint8_t part, uint8_t cls) {
    // Here 0 means that the record has nothing for this part, while read_class takes 0 as all
    // fields. vginst must therefore skip a zero mask rather than pass it on. An image record
    // yields 0 for its header part.
    if (part == VG_CLASS_HEADER)
        return cls == VG_CLASS_IMAGE ? 0 : static_cast<const vgoh_record *>(record)->mask;
    if (part != cls)
        return 0;
    switch (part) {
    case VG_CLASS_ARC: return static_cast<const vgoa_record *>(record)->mask;
    case VG_CLASS_LINE: return static_cast<const vgol_record *>(record)->mask;
    case VG_CLASS_OVAL: return static_cast<const vgoo_record *>(record)->mask;
    case VG_CLASS_IMAGE: return static_cast<const vgoi_record *>(record)->mask;
    case VG_CLASS_TEXT: return static_cast<const vgot_record *>(record)->mask;
    case VG_CLASS_SYMBOL: return static_cast<const vgos_record *>(record)->mask;
    default: return 0;
    }
}

// Null without a document, a current pane, a layout view or an active layer; the observers then
// leave the attributes alone.
vg_object *active_layer(const vgi_document *doc) {
    const vgi_layout_view *lv = current_pane(doc);
    return lv ? lv->active_layer : nullptr;
}

} // namespace

extern "C" {

// The pointer is cleared so that a later labels_of builds new labels instead of using freed ones.
// Calling this without labels does nothing.
void vgi_menu_labels_free(vg_context *ctx) {
    delete static_cast<labels *>(ctx->menu_labels);
    ctx->menu_labels = nullptr;
}

void vgi_attributes_save(const vg_context *ctx, vgi_attribute_snapshot *s) {
    // Cleared first, so that two snapshots of the same attributes compare equal byte for byte.
    std::memset(s, 0, sizeof *s);
    // The field names do not all match what they hold: dash_style carries the 3D style, while the
    // dash travels as element 6 of attributes. The context's default font is not part of a
    // snapshot.
    s->line_width = ctx->default_line_width;
    std::memcpy(s->attributes, ctx->default_attributes, sizeof s->attributes);
    s->cap = ctx->default_cap;
    s->join = ctx->default_join;
    s->transfer = ctx->default_transfer;
    s->dash_style = ctx->default_3d_style;
    s->arc_fill = ctx->default_arc_fill;
    s->arc_closed = ctx->default_arc_closed;
    s->arrowheads = ctx->default_arrowhead;
    s->rounding_x = ctx->default_oval_rx;
    s->rounding_y = ctx->default_oval_ry;
    s->render_mode = ctx->default_render_mode;
    s->dither = ctx->default_dither;
    s->symbol_size = ctx->default_symbol_size;
    // The positions are a private agreement with vgi_attributes_restore, which reads text[0] to
    // text[6] in this order. Of the direction bits just 0x0C are stored, so changes to the others
    // do not make two snapshots differ.
    const uint8_t text[7] = {ctx->default_text_colour,   ctx->default_halign,
                             ctx->default_valign,        ctx->default_justification,
                             ctx->default_placement,     uint8_t(ctx->text_direction_bits & 0x0C),
                             ctx->default_spacing_mode};
    std::memcpy(s->text, text, sizeof text);
    // Same agreement as for text: vgi_attributes_restore reads these five back by position.
    const int32_t values[5] = {ctx->default_wrap, ctx->default_rewrap, ctx->default_scale_wrap,
                               ctx->default_scale_fonts, ctx->default_text_hidden};
    std::memcpy(s->text_values, values, sizeof values);
    s->distance = ctx->default_custom_spacing;
}

// The mirror of vgi_attributes_save; an attribute added to one must be added to the other, or a
// save and restore pair would lose it. Menus and palette are not updated here, which is left to
// vgi_menus_refresh.
void vgi_attributes_restore(vg_context *ctx, const vgi_attribute_snapshot *s) {
    ctx->default_line_width = s->line_width;
    std::memcpy(ctx->default_attributes, s->attributes, sizeof s->attributes);
    ctx->default_cap = s->cap;
    ctx->default_join = s->join;
    ctx->default_transfer = s->transfer;
    ctx->default_3d_style = s->dash_style;
    ctx->default_arc_fill = s->arc_fill;
    ctx->default_arc_closed = s->arc_closed;
    ctx->default_arrowhead = s->arrowheads;
    ctx->default_oval_rx = s->rounding_x;
    ctx->default_oval_ry = s->rounding_y;
    ctx->default_render_mode = s->render_mode;
    ctx->default_dither = s->dither;
    ctx->default_symbol_size = s->symbol_size;
    ctx->default_text_colour = s->text[0];
    ctx->default_halign = s->text[1];
    ctx->default_valign = s->text[2];
    ctx->default_justification = s->text[3];
    ctx->default_placement = s->text[4];
    ctx->text_direction_bits = uint8_t((ctx->text_direction_bits & ~0x0Cu) | (s->text[5] & 0x0C));
    ctx->default_spacing_mode = s->text[6];
    ctx->default_wrap = s->text_values[0];
    ctx->default_rewrap = s->text_values[1];
    ctx->default_scale_wrap = s->text_values[2];
    ctx->default_scale_fonts = s->text_values[3];
    ctx->default_text_hidden = s->text_values[4];
    ctx->default_custom_spacing = s->distance;
}

// Takes over the object's attributes, part by part, for the classes vglsup accepts for its class.
// Values of the other classes stay current, so selecting a line does not disturb the text
// settings.
void vgi_attributes_of(vg_context *ctx, vg_object *o) {
    for (uint8_t cls : kAttributeClasses)
        if (vglsup(ctx, cls, o->cls))
            read_class(ctx, o, cls, 0);
}

void vgi_menus_refresh(vg_context *ctx, vgi_document *doc) {
    ut_context *tk = ctx->util.toolkit;
    // The menu marks need a window; the palette and the pop-ups below are still refreshed without
    // one.
    if (ui_window *w = window_of(tk, doc))
        vgimup(ctx, w);
    // The palette strip shows the current attributes in its indicator, and each open pop-up
    // marks the current cell: both follow the attributes just taken.
    if (doc->palette_container && doc->palette_container_rect[1] >= 0)
        vgiibs(tk, doc);
    for (int i = 0; i < 4; ++i) {
        ui_window *w = doc->popups[i];
        // A closed pop-up has no window and one without content has nobody to tell; both are
        // passed over.
        ui_view *content = w ? uivwgt(tk, uiwngc(tk, w)) : nullptr;
        if (!content)
            continue;
        ui_event changed{};
        changed.word[0] = VGI_EVENT_ATTRIBUTES_CHANGED;
        changed.word[1] = reinterpret_cast<uintptr_t>(doc);
        uiedvw(tk, content, &changed);
    }
}

void vgincm(ut_context *tk, zom_event *event, void *observer) {
    if (ignored(event))
        return;
    vgi_menu_observer *o = record_of(observer);
    vg_context *ctx = o->ctx;
    const labels &l = labels_of(ctx);
    const vg_command_record *pending = ctx->pending_command;
    // undo_or_redo makes the same test on the pending command, so the label shown and the action
    // taken agree. No pending command gives a disabled Undo.
    const bool redo = pending && pending->state == VG_COMMAND_UNDONE;
    const std::string &text = redo ? l.redo : l.undo;
    ui_menu_item_record r{};
    r.mask = 0x8 | 0x20 | 0x100;
    // The label points into the cached string without copying it, which works because labels_of
    // keeps the strings beyond this call.
    r.label = ui_string{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
    r.mnemonic = redo ? 'R' : 'U';
    r.enabled = pending ? 1 : 0;
    if (ui_window *w = window_of(tk, o->document))
        uiwnsi(tk, w, kUndoItem, &r);
    uiwssi(tk, kUndoItem, &r);
}

void vginsl(ut_context *tk, zom_event *event, void *observer) {
    if (ignored(event))
        return;
    // Done before the early returns below, so the Undo/Redo item is updated even when there is no
    // active layer.
    vgincm(tk, event, observer);
    vgi_menu_observer *o = record_of(observer);
    vg_context *ctx = o->ctx;
    vgi_document *doc = o->document;
    vg_object *layer = active_layer(doc);
    int32_t count = 0;
    if (!layer || vg_is_fatal(vgutsc(vgu_graphics_context(ctx), layer, &count, 1)))
        return;
    const uint32_t now = uint32_t(count), last = o->selection_count;
    // The items depend on whether anything is selected, not on how much. Going from 0 to 3 objects
    // enables them and from 3 to 0 disables them, while 3 to 1 changes nothing here.
    if ((now != 0) != (last != 0)) {
        ui_window *w = window_of(tk, doc);
        static const uint16_t items[] = {28681, 28685, 28686, 28687, 28688, 28689, 28690,
                                         28708, 28725, 28691, 28692, 28720};
        for (uint16_t item : items)
            enable(tk, w, item, now != 0, item == 28681);
        if (doc->focus_flags & 1) {
            if (now != 0)
                uiseta(tk, doc->view);
            else
                uiserl(tk, doc->view);
        }
    }
    // Compared with the state at the end, so that the menus, palette and pop-ups are redrawn only
    // when an attribute really changed.
    vgi_attribute_snapshot before{};
    vgi_attributes_save(ctx, &before);
    void *first = nullptr;
    if (now != 0) {
        // With exactly one object selected before, the context holds that object's attributes and
        // the snapshot the earlier ones, which must not be overwritten. Selecting A, then B, then
        // nothing saves once, before A, and restores that state at the end.
        if (last == 0 || last > 1)
            vgi_attributes_save(ctx, o->snapshot);
        if (!vg_is_fatal(vgutfs(vgu_graphics_context(ctx), layer, &first, 1)) && first)
            vgi_attributes_of(ctx, static_cast<vg_object *>(first));
    } else if (last == 1) {
        vgi_attributes_restore(ctx, o->snapshot);
    }
    // Called before the second snapshot, so attributes the hook changes also lead to a refresh. It
    // gets a null object when nothing is selected.
    if (ctx->selection_hook)
        ctx->selection_hook(ctx, static_cast<vg_object *>(first), ctx->selection_hook_data);
    vgi_attribute_snapshot after{};
    vgi_attributes_save(ctx, &after);
    if (!same(before, after))
        vgi_menus_refresh(ctx, doc);
    // Stored last, because the comparisons above need the previous count. vginst relies on it to
    // know that a single object is selected.
    o->selection_count = now;
}

void vginst(ut_context *tk, zom_event *event, void *observer) {
    if (ignored(event))
        return;
    vgincm(tk, event, observer);
    vgi_menu_observer *o = record_of(observer);
    vg_context *ctx = o->ctx;
    const vg_command_record *pending = ctx->pending_command;
    vg_object *layer = active_layer(o->document);
    // A command without kept records gives no masks, and with several objects selected there is no
    // single source of attributes.
    if (o->selection_count != 1 || !pending || !pending->array || pending->count == 0 || !layer)
        return;
    // The first object record the command kept: its masks say what the command changed.
    const void *changed = nullptr;
    // Null entries are passed over: in an array of null, null, record, the third is used.
    for (uint32_t i = 0; i < pending->count && !changed; ++i)
        changed = static_cast<void *const *>(pending->array)[i];
    void *first = nullptr;
    if (!changed || vg_is_fatal(vgutfs(vgu_graphics_context(ctx), layer, &first, 1)) || !first)
        return;
    auto *object = static_cast<vg_object *>(first);
    const uint8_t cls = pending->cls;
    for (uint8_t part : kAttributeClasses) {
        // The part must fit both the class the command worked on and the selected object's class.
        // A text command on a selected line can thus pass on a shared part at most.
        if (!vglsup(ctx, part, cls) || !vglsup(ctx, part, object->cls))
            continue;
        const uint32_t mask = part_mask(changed, part, cls);
        if (mask == 0)
            continue;
        // The fields the command set go into the snapshot as well, so that they stay current
        // when the selection ends; the snapshot's other fields are left as they were.
        vgi_attribute_snapshot current{};
        // read_class writes to the context, so the snapshot is swapped in, given the changed
        // fields and stored back, and then the context is put back and given the same fields. If
        // the snapshot has width 1 and dash 2 and the command set width 3, it ends with width 3
        // and dash 2. Swapping in another order would mix the two states.
        vgi_attributes_save(ctx, &current);
        vgi_attributes_restore(ctx, o->snapshot);
        read_class(ctx, object, part, mask);
        vgi_attributes_save(ctx, o->snapshot);
        vgi_attributes_restore(ctx, &current);
        read_class(ctx, object, part, mask);
    }
    // For a command just done from the menu, set_attribute has already called vgimup, so the
    // refresh is left to the other states, such as an undo.
    if (pending->state != VG_COMMAND_DONE)
        vgi_menus_refresh(ctx, o->document);
}

void vgined(ut_context *tk, zom_event *event, void *observer) {
    if (event->kind == 2)
        return;
    vgi_menu_observer *o = record_of(observer);
    ui_window *w = window_of(tk, o->document);
    if (!w)
        return;
    // Kind 5 flips the four items: a disabled one is enabled and an enabled one disabled. Item
    // 29443 is also the one vgimeh looks at, and while it is disabled vgimeh refuses menu
    // commands.
    if (event->kind == 5) {
        for (uint16_t item : {29440, 29441, 29442, 29443}) {
            ui_menu_item_record r{};
            if (has_item(tk, w, item, &r) && r.id == item)
                enable(tk, w, item, (r.mask & 0x100) && r.enabled == 0, false);
        }
        return;
    }
    // Kinds 1 and 6 read the pane's layout options afresh; other kinds leave the check marks
    // alone.
    if (event->kind != 1 && event->kind != 6)
        return;
    const vgi_document *doc = o->document;
    if (!doc->current_pane)
        return;
    vgi_layout_attrs a{};
    a.mask = VGI_LA_RULERS | VGI_LA_GUIDES | VGI_LA_GRID | VGI_LA_SNAP | VGI_LA_PAGE_LINES;
    // If the options cannot be read the marks stay as they were, rather than showing the zeroed
    // record.
    if (vgilg(tk, doc->current_pane, &a) != 0)
        return;
    check(tk, w, 28695, a.rulers_shown);
    check(tk, w, 28696, a.guides_shown);
    check(tk, w, 28697, a.grid_shown);
    check(tk, w, 28698, a.snap);
    check(tk, w, 28717, a.page_lines_shown);
}

} // extern "C"
