// The tool palette beside an editor document's drawing: a strip in a scrolling container with
// the mode buttons of the tool mode list in two columns, the attribute indicator (samples of
// the current edge, fill and text attributes and the current symbol) and the attribute buttons
// that open the pop-up palettes. A mode button's press records the lock state (a double click
// keeps a one-shot tool current); its release, the toolbar's command, reaches the document as
// event 32795, on which the palette switches the mode; event 32779 returns from a one-shot
// tool to the selection mode it came from.
//
//   vgiism  the scrolling container (vgiise: scroll arrows, 20 ms repeat, resizes)
//   vgiibm  the palette view with its toolbars (vgiibe: presses, mode switches, painting)
//   vgiibs, vgiibd  the attribute indicator; vgiibi a mode button's icon; vgiibp hit test;
//   vgiibu  relayout and relabel; vgiicpbh the attribute buttons; vgiicm, vgiice the drawing area
#include <cstdio>
#include <string>
#include <vector>

#include "layout_internal.h"
#include "rem.h"

using namespace vgi;

namespace {

// The strip is exactly two button columns wide with their shared pixel counted once: 22 + 22 - 1 =
// 43.
constexpr int16_t kStripWidth = 43, kAttributeRow = 22;
// The mode buttons: 22 units square in columns 22 units wide (the second overlapping the first
// by one), one unit apart below a 3-unit margin, as the toolbar places them.
constexpr int16_t kColumnWidth = 22, kButtonPitch = 23, kButtonTop = 3, kBevel = 2;
// The arrow area is kept free at the top and at the bottom of the container while the palette
// scrolls, and the scroll step is the distance moved on one timer tick.
constexpr int16_t kArrowArea = 10, kScrollStep = 32;
constexpr uint32_t kScrollRepeat = 20;
// The ids of the attribute buttons count down from this one, so the fourth button has 30972.
constexpr uint16_t kAttributeButtonFirst = 30975;

// These are indexes into the document's sections, whose four numbers are left, top, width and
// height. The indexes without a name still take part in the stacking that vgiism does.
enum section { MODES = 0, INDICATOR = 1, ATTRIBUTE_BUTTONS = 4, SYMBOLS = 6 };

// A section that is absent has a top of -1; its height may still be set, so test with this before
// using the height.
bool has(const vgi_document *doc, int s) { return doc->sections[s][1] >= 0; }

// The result is null without a context or a mode table and for a mode past the table's end, so
// callers test it before they read a routine, an icon or a flag.
const vg_mode_row *row_of(const vg_context *ctx, uint32_t mode) {
    return ctx && ctx->modes && mode < ctx->mode_count ? &ctx->modes[mode] : nullptr;
}

// The number of mode buttons: the occupied palette slots.
uint32_t button_count(const vgi_document *doc) {
    // Slots without an icon are gaps and are not counted. A document without a slot table has no
    // buttons, since the loop then does not start.
    uint32_t n = 0;
    for (uint32_t s = 0; doc->tool_slots && s < doc->ctx->palette_slot_count; ++s)
        n += doc->tool_slots[s].icon ? 1 : 0;
    return n;
}

// The palette slot that shows a mode, or -1.
int32_t slot_of_mode(const vgi_document *doc, uint32_t mode) {
    // The first slot with an icon wins if a mode stands in more than one. Callers must test for -1
    // before they use the result as an index, because their slot numbers are unsigned.
    for (uint32_t s = 0; doc->tool_slots && s < doc->ctx->palette_slot_count; ++s)
        if (doc->tool_slots[s].icon && doc->tool_slots[s].mode == mode)
            return int32_t(s);
    return -1;
}

// A "vgi" string resource as text; empty when the file or the name is missing.
bool resource_text(vg_context *ctx, const std::string &name, std::string &out) {
    vg_string s{};
    if (vgusgr(vgu_graphics_context(ctx), "vgi", name.c_str(), vgvq, &s) != 0 || !s.text)
        return false;
    // The text is copied before the resource's own block is released on the next line. A negative
    // length means that the text ends at its null character.
    out.assign(s.text, s.length < 0 ? std::strlen(s.text) : size_t(s.length));
    remcfr(ctx->util.toolkit, s.text);
    return true;
}

// Cuts the file part off an icon name to leave the name its label is stored under:
// "<hasquel>vgiibl" becomes "vgiibl". A name without a '>' comes back unchanged and null stays
// null. The result points into the argument and lives only as long as it does.
const char *bare_name(const char *icon) {
    const char *close = icon ? std::strchr(icon, '>') : nullptr;
    return close ? close + 1 : icon;
}

const char *pattern_text(const vg_context *ctx, uint8_t pattern) {
    vg_string name{};
    vgpnl(const_cast<graphics_context *>(&ctx->util), pattern, &name);
    return name.text ? name.text : "solid";
}

// A rectangle filled in a pattern of two context colours; a part that is not drawn in the
// document's two transparent colours.
void fill_with(ut_context *tk, const vgi_document *doc, const ui_rect &r, uint8_t pattern, uint8_t fg, uint8_t bg) {
    const vg_context *ctx = doc->ctx;
    if (pattern == VG_PATTERN_TRANSPARENT)
        set_pen(tk, doc->transparent_colours[0], "transparent", doc->transparent_colours[1]);
    else
        set_pen(tk, colour_index(ctx, fg), pattern_text(ctx, pattern), colour_index(ctx, bg));
    uiofrt(tk, &r);
}

// The indicator and its samples painted again: the parts of the palette view that no toolbar
// covers (a toolbar's own window paints itself).
void repaint_indicator(ut_context *tk, vgi_document *doc) {
    if (!doc->palette_view || !has(doc, INDICATOR))
        return;
    // Two areas are needed because the samples lie below the indicator section. The second is 21
    // units wide, up to where the attribute toolbar begins, and 22 * 4 + 4 = 92 high, enough for
    // four sample rows.
    const int16_t top = doc->sections[INDICATOR][1], h = doc->sections[INDICATOR][3];
    const ui_rect indicator{0, top, kStripWidth, h};
    const ui_rect samples{0, int16_t(top + h), 21, int16_t(kAttributeRow * 4 + 4)};
    uivwad(tk, doc->palette_view, &indicator);
    uivwad(tk, doc->palette_view, &samples);
}

// Makes a mode current: the old mode's exit and the new one's enter routine, the buttons
// swapped; false when a routine refused.
bool switch_mode(ut_context *tk, vgi_document *doc, uint32_t mode) {
    vg_context *ctx = doc->ctx;
    const uint32_t from = doc->current_mode;
    const vg_mode_row *old_row = row_of(ctx, from), *new_row = row_of(ctx, mode);
    // Choosing the mode that is already current runs neither routine but still goes through the
    // button update below, which brings the slot and the button's look into line.
    if (from != mode) {
        if (old_row && old_row->exit)
            if (const vg_status s = old_row->exit(ctx, doc->view, ctx->active_tool)) {
                vgeerh(ctx, s);
                return false;
            }
        if (new_row && new_row->enter)
            if (const vg_status s = new_row->enter(ctx, doc->view, ctx->active_tool)) {
                vgeerh(ctx, s);
                return false;
            }
    }
    // Slots and buttons change only from here on, after the routines have agreed, so a refusal
    // leaves the document's current mode and slot as they were.
    const int32_t new_slot = slot_of_mode(doc, mode);
    // Only a sticky mode is remembered as the place to return to. Going from a selection mode to
    // one one-shot tool and then to another therefore still leads back to the selection mode.
    if (old_row && old_row->sticky && slot_of_mode(doc, from) >= 0)
        doc->return_slot = uint32_t(slot_of_mode(doc, from));
    if (slot_of_mode(doc, from) >= 0)
        vgiibi(tk, doc, uint32_t(slot_of_mode(doc, from)), 0);
    doc->current_mode = mode;
    // A mode without a button becomes current too, and current_slot then keeps its earlier value.
    // That is why the mode event compares the slot as well as the mode.
    if (new_slot >= 0) {
        doc->current_slot = uint32_t(new_slot);
        vgiibi(tk, doc, uint32_t(new_slot), 1);
    }
    // The buttons' new looks are drawn with the palette beneath them: the indicator below is
    // painted again with it.
    repaint_indicator(tk, doc);
    return true;
}

// A document without a view or window, or a mode row without a cursor name, leaves the cursor as
// it is.
void set_cursor(ut_context *tk, vgi_document *doc, const char *cursor) {
    ui_window *window = doc->view ? uivwgw(tk, doc->view) : nullptr;
    if (!window || !cursor)
        return;
    ui_window_attrs a{};
    a.mask = UIWA_CURSOR;
    a.cursor_name = ui_string{const_cast<char *>(cursor), int32_t(std::strlen(cursor)), 0};
    uiwns(tk, window, &a);
}

constexpr const char *kBlankIcon = "<hasquel>vgiibl";

// Whether the toolbar will find a mode's icon (it asks with its size letter added).
bool icon_found(ut_context *tk, const char *icon) {
    // The name must outlive the lookup, because the string record below only points into it.
    const std::string name = std::string(icon) + "M";
    const ui_string s{const_cast<char *>(name.c_str()), int32_t(name.size()), 0};
    int16_t w = 0, h = 0;
    return uiicgs(tk, nullptr, &s, &w, &h) == 0;
}

// The mode toolbar item of a palette slot: its toolbar (even slots the first column) and id.
ui_view *toolbar_of(const vgi_document *doc, uint32_t slot) { return doc->mode_toolbars[slot % 2]; }

// Builds one toolbar item whose texts are copies of the arguments, so the caller's strings may go
// out of scope at once. The item and its texts belong to the caller, who gives them back through
// free_items. Null means that the item itself could not be allocated.
ui_menu_item_record *new_item(ut_context *tk, uint16_t id, const char *icon, const std::string &label,
                              const std::string &help, bool selected, bool enabled) {
    auto *item = static_cast<ui_menu_item_record *>(uiapcal(tk, sizeof(ui_menu_item_record)));
    if (!item)
        return nullptr;
    std::memset(item, 0, sizeof *item);
    item->mask = 1819;
    item->type = 2;
    item->id = id;
    auto copy = [&](const std::string &text, ui_string &into) {
        char *block = static_cast<char *>(uiapcal(tk, text.size() + 1));
        if (block)
            std::memcpy(block, text.c_str(), text.size() + 1);
        into = ui_string{block, int32_t(text.size()), 0};
    };
    copy(icon, item->icon);
    copy(label, item->label);
    item->state = selected ? 1 : 0;
    item->enabled = enabled ? 1 : 0;
    item->startgroup = 0;
    // The help bit is added to the mask only when there is a help text, so an item without one
    // leaves its help field zeroed and unannounced.
    if (!help.empty()) {
        item->mask |= 0x4000;
        copy(help, item->help);
    }
    return item;
}

// Null places are skipped, so a list that was only partly built can be passed. vgiibm calls this
// on its failure paths too, once the toolbars have been tried.
void free_items(ut_context *tk, ui_menu_item_record **items, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (items[i]) {
            uiapcfr(tk, items[i]->icon.text);
            uiapcfr(tk, items[i]->label.text);
            uiapcfr(tk, items[i]->help.text);
            uiapcfr(tk, items[i]);
        }
}

// Both kinds of toolbar are made here, and the caller's mask says which view attributes count. The
// inner size is set equal to the outer one. The mode columns use the default bevel and the
// attribute buttons pass 1.
ui_view *make_toolbar(ut_context *tk, ui_view *parent, int16_t x, int16_t y, int16_t w, int16_t h,
                      ui_event_callback callback, void *data, ui_menu_item_record **items, int32_t count, uint32_t mask,
                      int16_t bevel = kBevel) {
    ui_view_attrs va = view_request(mask);
    va.callback = callback;
    va.user_data = data;
    va.x = x;
    va.y = y;
    va.width = w;
    va.height = h;
    va.inner_width = uint16_t(w);
    va.inner_height = uint16_t(h);
    // Mode 2: the toolbar handles its presses and its handler hears them too.
    va.mode = 2;
    va.bordered = 0;
    va.event_mask = 0xF;
    ui_toolbar_attrs ta{};
    ta.mask = 0x1 | 0x4 | 0x8;
    ta.menu.nitems = count;
    ta.menu.items = items;
    ta.showlabels = 1;
    ta.bevelwd = bevel;
    return uitbc(tk, parent, &va, &ta);
}

// The palette's place in its container: below the top arrow area while the arrows show.
void place_palette(ut_context *tk, vgi_document *doc, int16_t top) {
    // Only the top varies between callers: kArrowArea or a scrolled position while the arrows
    // show, and 1 when the palette fits. The size comes from palette_rect, so that must be up to
    // date first.
    place(tk, doc->palette_view, 1, top, doc->palette_rect[2], doc->palette_rect[3]);
}

// Adds up the sections that are present. With ten slots the mode buttons take 5 * 23 + 3 = 118 and
// the indicator 43; four rows of 22 bring the sum to 249, or three rows to 227 when there are no
// symbols.
int16_t palette_height(const vgi_document *doc) {
    int16_t h = 0;
    if (has(doc, MODES))
        h = int16_t(h + doc->sections[MODES][3]);
    if (has(doc, INDICATOR))
        h = int16_t(h + doc->sections[INDICATOR][3]);
    h = int16_t(h + kAttributeRow * (has(doc, SYMBOLS) ? 4 : 3));
    return h;
}

void stop_timer(ut_context *tk, vgi_document *doc) {
    // The timer is cancelled before it is destroyed, and the pointer is cleared so that a second
    // call does nothing and the tick handler can tell that scrolling has ended.
    if (doc->palette_timer) {
        uitmca(tk, doc->palette_timer);
        uitmd(tk, doc->palette_timer);
        doc->palette_timer = nullptr;
    }
}

// The palette's current top inside the container.
int16_t palette_top(ut_context *tk, const vgi_document *doc) {
    // The position is read back from the view, not from palette_rect, because scrolling moves the
    // view without recording its new top there.
    ui_view_attrs a = view_request(0x4);
    uivrg(tk, doc->palette_view, &a);
    return a.y;
}

} // namespace

namespace vgi {

// A palette view that goes before its document: the document keeps no pointer to it.
bool forget_palette_view(vgi_document *doc, const ui_event *event) {
    // The four event handlers call this before anything else and return when it says true. It is
    // true for any destroy event with a document, even if the view is none of the six, so handlers
    // never act on a destroy event themselves.
    if (!doc || uint32_t(event->word[0]) != UIEV_DESTROY)
        return false;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    for (ui_view **v : {&doc->palette_container, &doc->palette_view, &doc->mode_toolbars[0], &doc->mode_toolbars[1],
                        &doc->attribute_toolbar, &doc->drawing_area})
        if (*v == view)
            *v = nullptr;
    return true;
}

// The timer goes first because its callback data is the document. Views that were never made, or
// that forget_palette_view has already dropped, are null and are skipped.
void palette_release(ut_context *tk, vgi_document *doc) {
    stop_timer(tk, doc);
    for (ui_view *v : {doc->palette_container, doc->palette_view, doc->mode_toolbars[0], doc->mode_toolbars[1],
                       doc->attribute_toolbar, doc->drawing_area}) {
        if (!v)
            continue;
        ui_view_attrs none = view_request(0x1);
        uivrs(tk, v, &none);
    }
}

} // namespace vgi

extern "C" {

vg_status vgiipm(void) { return 0; }
vg_status vgiiym(void) { return 0; }

// Builds the palette in an order that matters: colours and section tops first, then the container,
// then vgiibm, which reads the sections to place its toolbars, and last vgiibu, which settles the
// height and decides whether the arrows are needed.
vg_status vgiism(ut_context *tk, vgi_document *doc, ui_view *parent) {
    vgi_register_icons(tk);
    vgi_register_symbol_icons(doc->ctx);
    ui_window *window = uivwgw(tk, parent);
    doc->transparent_colours[0] = uiwnfc(tk, window, 0, 0, 0);
    // "transparent" fills in the second colour: the strip's own grey shows through.
    doc->transparent_colours[1] = uiwnfc(tk, window, 0xC000, 0xC000, 0xC000);
    // Sections of the strip from the top: mode buttons, indicator, three attribute rows (the
    // attribute buttons beside them) and the symbol row when the context has symbols.
    const uint32_t slots = doc->ctx->palette_slot_count;
    // The slot count is rounded up to whole rows of two, so nine slots give five rows and a height
    // of 5 * 23 + 3 = 118.
    const int16_t heights[7] = {int16_t((slots + 1) / 2 * kButtonPitch + kButtonTop), 43, 0, kAttributeRow, kAttributeRow,
                                kAttributeRow, 0};
    int16_t y = 0;
    // Each top is the sum of the heights before it. For a first height of 118 the tops are 0, 118,
    // 161, 161, 183, 205 and 227.
    for (int s = 0; s < 7; ++s) {
        doc->sections[s][0] = 0;
        doc->sections[s][1] = y;
        doc->sections[s][2] = kStripWidth;
        doc->sections[s][3] = heights[s];
        y = int16_t(y + heights[s]);
    }
    // The symbol row is last, so its height can be filled in after the loop without moving another
    // section. Without symbols its top becomes -1, which is what has() tests.
    doc->sections[SYMBOLS][3] = kAttributeRow;
    if (!doc->ctx->symbol_count)
        doc->sections[SYMBOLS][1] = -1;
    const int16_t available = int16_t(doc->view_size[1] - doc->status_height);
    const int16_t stacked = palette_height(doc);
    doc->palette_container_rect[0] = doc->palette_container_rect[1] = 0;
    doc->palette_container_rect[2] = kStripWidth;
    doc->palette_container_rect[3] = available;
    doc->palette_rect[0] = 0;
    doc->palette_rect[1] = 0;
    doc->palette_rect[2] = kStripWidth;
    doc->palette_rect[3] = stacked;
    ui_view_attrs a = view_request(0xCC035 | 0x40000000);
    a.callback = vgiise;
    a.user_data = doc;
    // The container starts one pixel outside its parent and is two higher than the space
    // available. The resize event in vgiise repeats these numbers and has to stay in step with
    // them.
    a.x = -1;
    a.y = -1;
    a.width = int16_t(kStripWidth + 1);
    a.height = int16_t(available + 2);
    a.foreground = doc->transparent_colours[0];
    a.background = uiwnfc(tk, window, 0xC000, 0xC000, 0xC000);
    a.bordered = 1;
    a.border_width = 1;
    a.event_mask = 0xF;
    ui_drawn_attrs d{};
    doc->palette_container = uidnc(tk, parent, &a, &d);
    if (!doc->palette_container)
        return VGI_VIEW_NOT_MADE;
    const vg_status status = vgiibm(tk, doc);
    // The value 1 sends vgiibu down its layout branch. It runs after vgiibm because that sets the
    // height of the mode section from the buttons actually present.
    doc->palette_redraw = 1;
    vgiibu(tk, doc);
    return status;
}

// Fills the palette view in two stages: the mode buttons as two toolbars side by side, then the
// attribute buttons as a third one. The items are built first, handed to the toolbars and then
// freed. The first error stops further toolbars from being made and is returned; what was already
// made stays in the document.
vg_status vgiibm(ut_context *tk, vgi_document *doc) {
    vg_context *ctx = doc->ctx;
    ui_view_attrs a = view_request(0x40075 | 0x40000000);
    a.callback = vgiibe;
    a.user_data = doc;
    a.x = 1;
    a.y = 1;
    a.width = doc->palette_rect[2];
    a.height = doc->palette_rect[3];
    a.bordered = 0;
    a.flag_a = 1;
    a.event_mask = 0xF;
    ui_drawn_attrs d{};
    doc->palette_view = uidnc(tk, doc->palette_container, &a, &d);
    if (!doc->palette_view)
        return VGI_VIEW_NOT_MADE;
    const uint32_t count = button_count(doc);
    // The first column takes the odd button: nine buttons make five rows and four.
    const int32_t rows[2] = {int32_t((count + 1) / 2), int32_t(count / 2)};
    std::vector<ui_menu_item_record *> column[2];
    column[0].assign(size_t(rows[0]), nullptr);
    column[1].assign(size_t(rows[1]), nullptr);
    vg_status status = 0;
    for (uint32_t s = 0; doc->tool_slots && s < ctx->palette_slot_count; ++s) {
        const vgi_tool_slot &slot = doc->tool_slots[s];
        if (!slot.icon)
            continue;
        // Slot s lies in row s / 2 of column s % 2, so slot 5 is the third button of the second
        // column. toolbar_of and the hit test in vgiibp use the same arrangement, and a change
        // here must be made in both.
        const size_t r = s / 2;
        if (r >= column[s % 2].size())
            continue;
        std::string label, help;
        // A missing label is tolerated and leaves the button's text empty, unlike the attribute
        // buttons below, where it is an error.
        resource_text(ctx, bare_name(slot.icon), label);
        const bool has_help = resource_text(ctx, std::string(bare_name(slot.icon)) + "_help", help);
        // The id carries the mode, not the slot. vgiibi and the relabelling in vgiibu find the
        // button again by adding the same base to the mode.
        column[s % 2][r] = new_item(tk, uint16_t(VGI_MODE_BUTTON_BASE + slot.mode),
                                    icon_found(tk, slot.icon) ? slot.icon : kBlankIcon, label,
                                    has_help ? help : std::string(), slot.mode == doc->current_mode, true);
        if (!column[s % 2][r])
            status = 0x9FFF0001u;
    }
    // Empty places of a column keep their row: a blank, disabled item stands in for them (the
    // toolbar leaves out a button whose icon it cannot find, which would move the rest up).
    for (int c = 0; c < 2; ++c)
        for (auto &item : column[c])
            if (!item)
                item = new_item(tk, 0, kBlankIcon, "", "", false, false);
    // An item that could not be allocated has set the status by now, and then neither column is
    // made.
    for (int c = 0; c < 2 && !status; ++c) {
        const int16_t x = int16_t(c == 0 ? 0 : kColumnWidth - 1);
        // A column without rows gets no toolbar. With a single button the second pointer is not
        // set here, so code that uses toolbar_of has to allow for null, as vgiibi does.
        if (rows[c] > 0)
            doc->mode_toolbars[c] = make_toolbar(tk, doc->palette_view, x, 0, kColumnWidth,
                                                 int16_t(rows[c] * kButtonPitch + kButtonTop), vgiibe, doc,
                                                 column[c].data(), rows[c], 0x4004200D);
        if (rows[c] > 0 && !doc->mode_toolbars[c])
            status = VGI_VIEW_NOT_MADE;
    }
    // The items are freed whether or not the toolbars were made, and before the early return
    // below.
    for (int c = 0; c < 2; ++c)
        free_items(tk, column[c].data(), int32_t(column[c].size()));
    if (status)
        return status;
    doc->sections[MODES][3] = int16_t(rows[0] * kButtonPitch + kButtonTop);
    // The attribute buttons: edge, fill and text colour, and the symbol with a symbol section.
    static const char *const labels[4] = {"vgiicp7", "vgiicp8", "vgiicp9", "vgiicp10"};
    static const char *const icons[4] = {"<hasquel>vgicpf", "<hasquel>vgicpe", "<hasquel>vgicpt", "<hasquel>vgicps"};
    ui_menu_item_record *items[4] = {};
    // Three buttons, or four with symbols. vgiicpbh works out the same number when the toolbar
    // appears, so the two must agree.
    const int32_t wanted = !has(doc, ATTRIBUTE_BUTTONS) ? 0 : has(doc, SYMBOLS) ? 4 : 3;
    for (int i = 0; i < wanted && !status; ++i) {
        std::string label;
        if (!resource_text(ctx, labels[i], label))
            status = VGI_VIEW_NOT_MADE;
        else if (!(items[i] = new_item(tk, uint16_t(kAttributeButtonFirst - i), icons[i], label, "", false, true)))
            status = 0x9FFF0001u;
        if (items[i])
            items[i]->type = 0;
    }
    if (!status && wanted) {
        // The buttons start at the lower edge of the indicator, beside the samples. At x 21 with a
        // width of 22 they end at 43, the strip's right edge.
        const int16_t top = int16_t(doc->sections[INDICATOR][1] + doc->sections[INDICATOR][3]);
        doc->attribute_toolbar = make_toolbar(tk, doc->palette_view, 21, top, 22, int16_t(wanted * kAttributeRow),
                                              vgiicpbh, doc, items, wanted, 0x42015 | 0x40000000 | 0x8, 1);
        if (!doc->attribute_toolbar)
            status = VGI_VIEW_NOT_MADE;
    }
    free_items(tk, items, 4);
    return status;
}

// Brings one mode button to the wanted look by reading its present state and icon and sending only
// what differs. An empty slot, a missing toolbar or a mode without a row is passed over silently,
// so callers need not check these. The lock look depends on tool_lock, which must be set before
// the call.
void vgiibi(ut_context *tk, vgi_document *doc, uint32_t button, int selected) {
    vg_context *ctx = doc->ctx;
    if (!doc->tool_slots || button >= ctx->palette_slot_count || !doc->tool_slots[button].icon)
        return;
    ui_view *toolbar = toolbar_of(doc, button);
    const uint32_t mode = doc->tool_slots[button].mode;
    const vg_mode_row *row = row_of(ctx, mode);
    if (!toolbar || !row)
        return;
    const uint16_t id = uint16_t(VGI_MODE_BUTTON_BASE + mode);
    ui_menu_item_record now{};
    now.mask = 0x10 | 0x200;
    if (uitbgi(tk, toolbar, id, &now) != 0)
        return;
    // A mode whose icon is missing keeps the blank one it was given.
    std::string icon = icon_found(tk, row->icon) ? row->icon : kBlankIcon;
    // The locked look is for a one-shot tool that a double click keeps current. A sticky mode
    // stays current anyway and keeps its plain icon, as does a tool for which no icon with the
    // added letter is found.
    if (selected && doc->tool_lock == 2 && !row->sticky && icon_found(tk, (icon + "l").c_str()))
        icon += "l";
    ui_menu_item_record change{};
    if (now.state != (selected ? 1 : 0)) {
        change.mask |= 0x200;
        change.state = selected ? 1 : 0;
    }
    // The icon name is copied out before uitbif takes back the record it lies in; the comparison
    // below needs it afterwards.
    const std::string shown = now.icon.text ? std::string(now.icon.text, now.icon.length < 0
                                                                             ? std::strlen(now.icon.text)
                                                                             : size_t(now.icon.length))
                                            : std::string();
    uitbif(tk, &now);
    if (shown != icon) {
        change.mask |= 0x10;
        change.icon = ui_string{const_cast<char *>(icon.c_str()), int32_t(icon.size()), 0};
    }
    // A button that already looks right is left alone, which spares a needless redraw.
    if (!change.mask)
        return;
    // If the change is refused while it carries an icon, it is sent once more with the row's plain
    // icon. A state change in the same record is thus tried again too.
    if (uitbsi(tk, toolbar, id, &change) != 0 && (change.mask & 0x10)) {
        change.icon = ui_string{const_cast<char *>(row->icon), int32_t(std::strlen(row->icon)), 0};
        uitbsi(tk, toolbar, id, &change);
    }
}

// Turns a point in the palette view's own coordinates into a slot number, the indicator's code or
// -1 for nothing. Slots without an icon count as nothing.
int32_t vgiibp(ut_context *, vgi_document *doc, int16_t x, int16_t y) {
    if (has(doc, MODES) && y >= 0 && y < doc->sections[MODES][3] && x >= 0 && x < kStripWidth) {
        // The shared pixel at x 21 belongs to the second column.
        const int32_t column = x < kColumnWidth - 1 ? 0 : 1;
        if (y < kButtonTop)
            return -1;
        // For a point at (30, 50) the column is 1 and the row (50 - 3) / 23 = 2, which gives slot
        // 2 * 2 + 1 = 5. The margin was ruled out above because a negative y offset would round
        // towards row 0.
        const int32_t slot = (y - kButtonTop) / kButtonPitch * 2 + column;
        if (doc->tool_slots && slot < int32_t(doc->ctx->palette_slot_count) && doc->tool_slots[slot].icon)
            return slot;
        return -1;
    }
    if (has(doc, INDICATOR) && y >= doc->sections[INDICATOR][1] &&
        y < doc->sections[INDICATOR][1] + doc->sections[INDICATOR][3])
        return VGI_PALETTE_INDICATOR;
    return -1;
}

// Does the work that palette_redraw asks for: 1 lays the palette out again, 2 renews the button
// labels, and another value does nothing. The request is cleared as the work starts, so repeated
// update events cost nothing.
void vgiibu(ut_context *tk, vgi_document *doc) {
    if (doc->palette_redraw == 1) {
        doc->palette_redraw = 0;
        const int16_t h = palette_height(doc);
        doc->palette_rect[3] = h;
        ui_view_attrs size = view_request(0x10);
        size.width = doc->palette_rect[2];
        size.height = h;
        uivrs(tk, doc->palette_view, &size);
        const int16_t container = doc->palette_container_rect[3];
        // The palette is moved only when scrolling starts or stops, so one that is already
        // scrolled keeps its position. One unit of overhang is accepted: a palette 249 high fits a
        // container of 248 but scrolls in one of 247.
        if (container < h - 1 && !doc->palette_scrolls) {
            doc->palette_scrolls = 1;
            doc->palette_rect[1] = kArrowArea;
            place_palette(tk, doc, kArrowArea);
        } else if (container >= h - 1 && doc->palette_scrolls) {
            doc->palette_scrolls = 0;
            doc->palette_rect[1] = 0;
            place_palette(tk, doc, 1);
        }
        uivwad(tk, doc->palette_container, nullptr);
    } else if (doc->palette_redraw == 2) {
        doc->palette_redraw = 0;
        vg_context *ctx = doc->ctx;
        for (uint32_t s = 0; doc->tool_slots && s < ctx->palette_slot_count; ++s) {
            const vgi_tool_slot &slot = doc->tool_slots[s];
            const vg_mode_row *row = row_of(ctx, slot.mode);
            if (!slot.icon || !row)
                continue;
            std::string label;
            resource_text(ctx, bare_name(row->icon), label);
            ui_menu_item_record change{};
            // Only the label is announced, so the button keeps its icon and its pressed state. The
            // text is local to this turn of the loop and the record merely points to it.
            change.mask = 0x8;
            change.label = ui_string{const_cast<char *>(label.c_str()), int32_t(label.size()), 0};
            uitbsi(tk, toolbar_of(doc, s), uint16_t(VGI_MODE_BUTTON_BASE + slot.mode), &change);
        }
    }
}

// Paints the indicator at once instead of waiting for an expose event. The painting is bracketed
// by uivwdb and uivwde, and when the first fails nothing is drawn and the second is not called.
// vgiibd ignores its event, so an empty one will do.
void vgiibs(ut_context *tk, vgi_document *doc) {
    if (!doc->palette_view || uivwdb(tk, doc->palette_view) != 0)
        return;
    ui_event e{};
    vgiibd(tk, doc, &e);
    uivwde(tk);
}

// Paints from the back to the front: the whole section in the fill attributes, a smaller square in
// the edge attributes, a letter T in the text colour, then the frames of the samples and the
// symbol. The samples repeat the same attributes one by one below. The caller must have made the
// palette view the place to draw.
void vgiibd(ut_context *tk, vgi_document *doc, ui_event *) {
    if (!has(doc, INDICATOR))
        return;
    const vg_context *ctx = doc->ctx;
    const uint8_t *a = ctx->default_attributes; // edge fg, edge bg, edge pattern, fill fg, fill bg, fill pattern
    const int16_t top = doc->sections[INDICATOR][1], w = doc->sections[INDICATOR][2], h = doc->sections[INDICATOR][3];
    // The drawing attributes changed below are saved here, then put back and freed at the end. The
    // only early return comes before this, so the two stay paired.
    ui_gc_attrs saved{};
    saved.mask = 0x1C;
    uigrg(tk, &saved);
    const ui_rect area{0, top, w, h};
    fill_with(tk, doc, area, a[5], a[3], a[4]);
    const bool buttons = has(doc, ATTRIBUTE_BUTTONS);
    // A sample is 16 units square and sits one unit inside its 18-unit frame; rows are 21 apart.
    // With the section at 118 and 43 high, the first sample starts at y 165 and its frame at 164.
    auto sample = [&](int row) {
        return ui_rect{3, int16_t(top + h + 3 + row * 21 + 1), 16, 16};
    };
    if (buttons)
        fill_with(tk, doc, sample(1), a[5], a[3], a[4]);
    // A fifth is left free on each side: 43 / 5 = 8, so the inner square starts at 8 and is 43 -
    // 16 = 27 wide.
    const ui_rect inner{int16_t(w / 5), int16_t(top + h / 5), int16_t(w - 2 * (w / 5)), int16_t(h - 2 * (h / 5))};
    fill_with(tk, doc, inner, a[2], a[0], a[1]);
    if (buttons)
        fill_with(tk, doc, sample(0), a[2], a[0], a[1]);
    set_pen(tk, colour_index(ctx, ctx->default_text_colour));
    if (buttons) {
        const ui_rect s = sample(2);
        uiofrt(tk, &s);
    }
    // The bar and the stem form the T. In a square of 27 starting at x 8, the bar covers x 12 to
    // 30 and the stem 19 to 23, so both are centred on 21.
    const ui_rect bar{int16_t(inner.x + 4), int16_t(inner.y + 5), int16_t(inner.width - 8), 5};
    const ui_rect stem{int16_t(inner.x + inner.width / 2 - 2), int16_t(inner.y + 5), 5, int16_t(inner.height - 8)};
    uiofrt(tk, &bar);
    uiofrt(tk, &stem);
    set_pen(tk, doc->transparent_colours[0]);
    const int rows = buttons ? (has(doc, SYMBOLS) ? 4 : 3) : 0;
    for (int r = 0; r < rows; ++r) {
        const ui_rect frame{2, int16_t(top + h + 3 + r * 21), 18, 18};
        uiort(tk, &frame);
    }
    // The symbol is drawn only when the symbol row exists and the current symbol lies within the
    // table; otherwise its frame stays empty. The square is first filled with the background
    // colour so that the previous symbol does not show through.
    if (rows == 4 && ctx->current_symbol < ctx->symbol_count && ctx->symbol_names) {
        const ui_rect inside{3, int16_t(top + h + 3 + 3 * 21 + 1), 16, 16};
        set_pen(tk, doc->transparent_colours[1]);
        uiofrt(tk, &inside);
        const std::string icon = std::string("<hasquel>") + ctx->symbol_names[ctx->current_symbol] + "s";
        const ui_string name{const_cast<char *>(icon.c_str()), int32_t(icon.size()), 0};
        uioic(tk, &name, 4, int16_t(inside.y + 1));
    }
    uigrs(tk, &saved);
    uigrf(tk, &saved);
}

// Serves the palette view and both mode toolbars, so the view in the event need not be the palette
// itself. A press only records the lock state; the switch comes later with the mode event, and
// switch_mode then draws the button using that lock state.
int vgiibe(ut_context *tk, ui_event *event, void *record) {
    auto *doc = static_cast<vgi_document *>(record);
    if (vgi::forget_palette_view(doc, event))
        return 0;
    if (!doc || !doc->ctx)
        return 0;
    vg_context *ctx = doc->ctx;
    const uint32_t code = uint32_t(event->word[0]);
    switch (code) {
    case UIEV_UPDATE:
        vgiibu(tk, doc);
        return 0;
    case UIEV_BUTTON_DOWN: {
        // A tracked gesture keeps the palette unless its mode lets the palette work meanwhile.
        if (ctx->active_tool) {
            // The first byte of the active tool's record is the mode it works in, and the upper
            // flag byte of that mode's row says whether the palette may answer.
            const vg_mode_row *tracking = row_of(ctx, *static_cast<uint8_t *>(ctx->active_tool));
            if (!tracking || !(tracking->flags & 0xFF00))
                return 0;
        }
        ui_point at{int16_t(event->word[2]), int16_t(event->word[3])};
        auto *from = reinterpret_cast<ui_view *>(event->word[1]);
        if (from && from != doc->palette_view) {
            // A press in a toolbar comes in that toolbar's coordinates, while the hit test expects
            // the palette's. Going through screen coordinates turns x 5 in the second column into
            // x 26; without this it would be taken for the first column.
            ui_point screen{};
            uivwtd(tk, from, &at, &screen);
            uivwfd(tk, doc->palette_view, &screen, &at);
        }
        const int32_t hit = vgiibp(tk, doc, at.x, at.y);
        if (hit < 0 || hit == VGI_PALETTE_INDICATOR || ctx->active_tool)
            return 0;
        // Three or more clicks count as a double click, so the lock is either 1 or 2 after a
        // press.
        const uint8_t clicks = uint8_t(event->word[5] > 1 ? 2 : 1);
        if (uint32_t(hit) == doc->current_slot && clicks == doc->tool_lock)
            return 0;
        doc->tool_lock = clicks;
        // Only the current button is redrawn here, to gain or lose its locked look. Another button
        // is drawn when its mode event arrives.
        if (uint32_t(hit) == doc->current_slot)
            vgiibi(tk, doc, doc->current_slot, 1);
        return 0;
    }
    case UIEV_EXPOSE:
        if (reinterpret_cast<ui_view *>(event->word[1]) == doc->palette_view || !event->word[1])
            vgiibd(tk, doc, event);
        return 0;
    case UIEV_SHOWN:
        // Shown on the screen at last: the indicator is painted there whole.
        if (reinterpret_cast<ui_view *>(event->word[1]) == doc->palette_view)
            repaint_indicator(tk, doc);
        return 0;
    case VGI_EVENT_SELECT_MODE: {
        const uint32_t mode = uint32_t(event->word[2]);
        // The slot is compared too, because a mode without a button can have left current_slot
        // pointing elsewhere. The cursor changes only after a switch that was not refused.
        if (mode != doc->current_mode || slot_of_mode(doc, mode) != int32_t(doc->current_slot))
            if (switch_mode(tk, doc, mode))
                if (const vg_mode_row *row = row_of(ctx, mode))
                    set_cursor(tk, doc, row->cursor);
        return 0;
    }
    case VGI_EVENT_COMMAND_DONE: {
        if (!doc->tool_slots || doc->return_slot >= ctx->palette_slot_count)
            return 0;
        const uint32_t previous = doc->tool_slots[doc->return_slot].mode;
        const vg_mode_row *back = row_of(ctx, previous), *now = row_of(ctx, doc->current_mode);
        // The return needs a one-shot tool that is current without a lock and a sticky mode to go
        // back to. After a single click the tool gives way when its command is done; after a
        // double click tool_lock is 2 and it stays.
        if (!back || !now || !back->sticky || now->sticky || doc->tool_lock >= 2)
            return 0;
        if (switch_mode(tk, doc, previous))
            set_cursor(tk, doc, back->cursor);
        return 0;
    }
    case VGI_EVENT_ATTRIBUTES_CHANGED:
        vgiibs(tk, doc);
        return 0;
    default:
        return 0;
    }
}

// Serves the attribute toolbar. When the toolbar appears, its number of buttons is matched to the
// sections; a press is turned into a row and passed to vgiicpru to open the pop-up palette.
int vgiicpbh(ut_context *tk, ui_event *event, void *record) {
    auto *doc = static_cast<vgi_document *>(record);
    if (vgi::forget_palette_view(doc, event))
        return 0;
    if (!doc)
        return 0;
    switch (uint32_t(event->word[0])) {
    case UIEV_CREATED:
    case UIEV_SHOWN: {
        // As many buttons as the sections ask for: none, three, or four with the symbol.
        if (!doc->attribute_toolbar || reinterpret_cast<ui_view *>(event->word[1]) != doc->attribute_toolbar)
            return 0;
        const int32_t wanted = !has(doc, ATTRIBUTE_BUTTONS) ? 0 : has(doc, SYMBOLS) ? 4 : 3;
        ui_toolbar_attrs a{};
        a.mask = 0x1;
        if (uitbg(tk, doc->attribute_toolbar, &a) != 0)
            return 0;
        // The number can only go down, since just the items fetched above are at hand: four with
        // three wanted become three, while two stay two. The fetched record is freed only after
        // the call that uses its items.
        if (a.menu.nitems != wanted) {
            ui_toolbar_attrs fewer{};
            fewer.mask = 0x1;
            fewer.menu.items = a.menu.items;
            fewer.menu.nitems = a.menu.nitems < wanted ? a.menu.nitems : wanted;
            uitbs(tk, doc->attribute_toolbar, &fewer);
            doc->palette_redraw = 1;
            vgiibu(tk, doc);
        }
        uitbf(tk, &a);
        return 0;
    }
    case UIEV_BUTTON_DOWN: {
        if (!has(doc, ATTRIBUTE_BUTTONS) || !doc->attribute_toolbar)
            return 0;
        const int16_t x = int16_t(event->word[2]), y = int16_t(event->word[3]);
        // The attribute buttons lie one per attribute row, 21 units apart below a 3-unit margin.
        const int32_t item = y < kButtonTop ? -1 : (y - kButtonTop) / 21;
        const int32_t kinds[4] = {1, 2, 3, 4};
        if (item < 0 || item > 3 || (item == 3 && !has(doc, SYMBOLS)))
            return 0;
        vgiicpru(doc, x, y, doc->attribute_toolbar, kinds[item], 0);
        return 0;
    }
    default:
        return 0;
    }
}

// Serves the container and is also its timer's callback. A press in the container starts the
// timer, ticks move the palette, and the release stops it. The palette view lies inside the
// container and moves behind its arrow areas.
int vgiise(ut_context *tk, ui_event *event, void *record) {
    auto *doc = static_cast<vgi_document *>(record);
    if (vgi::forget_palette_view(doc, event))
        return 0;
    if (!doc)
        return 0;
    const int16_t container = doc->palette_container_rect[3];
    switch (uint32_t(event->word[0])) {
    case UIEV_BUTTON_DOWN: {
        if (!doc->palette_scrolls)
            return 0;
        if (doc->ctx->active_tool) {
            const vg_mode_row *tracking = row_of(doc->ctx, *static_cast<uint8_t *>(doc->ctx->active_tool));
            if (!tracking || !(tracking->flags & 0xFF00))
                return 0;
        }
        const int16_t y = int16_t(event->word[3]);
        // The half of the container that was pressed decides the direction: with a height of 200,
        // y 50 scrolls up and y 150 down.
        doc->palette_direction = y < container / 2 ? -1 : 1;
        // A press while the timer is running only changes the direction. The first move comes with
        // the first tick, not with the press itself.
        if (!doc->palette_timer) {
            ui_timer_attrs t{};
            t.mask = 0x1;
            t.callback = vgiise;
            t.user_data = doc;
            doc->palette_timer = uitmc(tk, &t);
            if (doc->palette_timer)
                uitmsc(tk, doc->palette_timer, kScrollRepeat);
        }
        return 0;
    }
    case UIEV_TIMER: {
        // A tick that arrives after the timer was stopped is ignored.
        if (!doc->palette_timer)
            return 0;
        const int16_t top = palette_top(tk, doc);
        // Up shows what lies above: the palette moves down until its top meets the arrow area;
        // down moves it up until its bottom meets the lower arrow area.
        const int16_t highest = int16_t(container - kArrowArea - doc->palette_rect[3]);
        int16_t next = int16_t(top + (doc->palette_direction < 0 ? kScrollStep : -kScrollStep));
        if (next > kArrowArea)
            next = kArrowArea;
        if (next < highest)
            next = highest;
        if (next != top)
            place_palette(tk, doc, next);
        // The next tick is requested even when the palette has reached its limit, so the timer
        // runs until the button is released and follows a change of direction.
        uitmsc(tk, doc->palette_timer, kScrollRepeat);
        return 0;
    }
    case UIEV_BUTTON_UP:
        stop_timer(tk, doc);
        return 0;
    case UIEV_EXPOSE: {
        // Without scrolling there are no arrow areas, and the container has nothing of its own to
        // paint.
        if (!doc->palette_scrolls)
            return 0;
        set_pen(tk, doc->transparent_colours[0]);
        const ui_rect upper{0, 0, int16_t(kStripWidth + 1), kArrowArea};
        const ui_rect lower{0, int16_t(container - kArrowArea + 2), int16_t(kStripWidth + 1), kArrowArea};
        uiort(tk, &upper);
        uiort(tk, &lower);
        for (const char *icon : {"<hasquel>vgiiu1", "<hasquel>vgiiu2"}) {
            const ui_string name{const_cast<char *>(icon), int32_t(std::strlen(icon)), 0};
            // Character 14 is the digit that ends the icon's name, and it chooses the left or the
            // right place. The index counts the file part as well, so a name of another length
            // would break the choice.
            uioic(tk, &name, int16_t(icon[14] == '1' ? 4 : 22), -3);
        }
        for (const char *icon : {"<hasquel>vgiid1", "<hasquel>vgiid2"}) {
            const ui_string name{const_cast<char *>(icon), int32_t(std::strlen(icon)), 0};
            uioic(tk, &name, int16_t(icon[14] == '1' ? 4 : 22), int16_t(container - kArrowArea - 1));
        }
        return 0;
    }
    case VGI_EVENT_PALETTE_RESIZED: {
        const int16_t h = int16_t(event->word[2]);
        // The new height is stored first because later presses, ticks and exposes take the
        // container's height from here.
        doc->palette_container_rect[3] = h;
        place(tk, doc->palette_container, -1, -1, kStripWidth + 1, h + 2);
        // Starting and stopping use different limits so that the arrows have room. A palette of
        // 249 starts to scroll below 249 and stops only from 269 on, which is its height plus two
        // arrow areas; in between, the present state is kept.
        if (!doc->palette_scrolls && h < doc->palette_rect[3]) {
            doc->palette_scrolls = 1;
            place_palette(tk, doc, kArrowArea);
        } else if (doc->palette_scrolls && h >= doc->palette_rect[3] + 2 * kArrowArea) {
            doc->palette_scrolls = 0;
            place_palette(tk, doc, 1);
        }
        uivwad(tk, doc->palette_container, nullptr);
        return 0;
    }
    default:
        return 0;
    }
}

// The drawing area takes its place from drawing_area_rect, which must be filled in before the
// call. Later size changes reach the view through vgiice.
vg_status vgiicm(ut_context *tk, vgi_document *doc, ui_view *parent) {
    ui_view_attrs a = view_request(0x1C0035 | 0x40000000);
    a.callback = vgiice;
    a.user_data = doc;
    a.x = doc->drawing_area_rect[0];
    a.y = doc->drawing_area_rect[1];
    a.width = doc->drawing_area_rect[2];
    a.height = doc->drawing_area_rect[3];
    a.bordered = 0;
    a.border_width = 0;
    a.border_style = 0;
    a.event_mask = 0xF;
    ui_drawn_attrs d{};
    doc->drawing_area = uidnc(tk, parent, &a, &d);
    return doc->drawing_area ? 0 : VGI_VIEW_NOT_MADE;
}

int vgiice(ut_context *tk, ui_event *event, void *record) {
    auto *doc = static_cast<vgi_document *>(record);
    if (vgi::forget_palette_view(doc, event))
        return 0;
    if (!doc || uint32_t(event->word[0]) != VGI_EVENT_AREA_RESIZED)
        return 0;
    ui_view_attrs size = view_request(0x10);
    // The event's width and height are each one less than the view's size: 199 makes the view 200
    // wide. The position is not touched.
    size.width = int16_t(int16_t(event->word[4]) + 1);
    size.height = int16_t(int16_t(event->word[5]) + 1);
    uivrs(tk, doc->drawing_area, &size);
    return 0;
}

} // extern "C"
