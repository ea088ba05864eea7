// The editor document (view class "vgid"): the graphics editor's main view in a window. It
// holds the drawing being edited, the status line and the drawing area with one to four panes,
// passes the editor's events between the panes, the status line and the tools, and splits and
// joins the panes when a split box is dragged.
#include "layout_internal.h"
#include "kolvane_dialogs.h"
#include "rem_ui.h"
#include "vgi_dialogs.h"
#include "vgi_menus.h"

using namespace vgi;

namespace {

// A dragged bar must end more than this far from both edges to make or move a split. In an area
// 400 wide, positions 76 to 324 qualify; others leave an unsplit pane alone or join the panes of
// an existing split.
constexpr int16_t kSplitMargin = 75;

uint32_t normalise(ut_context *tk, void *attrs) { return uivru(tk, static_cast<ui_view_attrs *>(attrs)); }

// A zero status is not passed on, so a later success can't disturb an error gathered earlier.
vg_status merge(vg_status &into, vg_status s) {
    if (s)
        vgehfk(&into, s);
    return into;
}

// Works out both rectangles from view_size, status_height and the palette strip, so those must be
// current before a call. With a view of 800 by 600, a status line of 24 and a strip of 44, the
// drawing area is 756 by 576 at x 44 and the status line starts at y 576.
void layout_children(ut_context *tk, vgi_document *doc) {
    const int16_t w = doc->view_size[0], h = doc->view_size[1];
    // The palette strip, while it shows, takes the left edge beside the drawing area.
    const int16_t strip = doc->palette_container && doc->palette_container_rect[1] >= 0 ? doc->palette_container_rect[2] : 0;
    doc->status_rect[0] = 0;
    doc->status_rect[1] = int16_t(h - doc->status_height);
    doc->status_rect[2] = w;
    doc->status_rect[3] = doc->status_height;
    doc->drawing_area_rect[0] = strip;
    doc->drawing_area_rect[1] = 0;
    doc->drawing_area_rect[2] = int16_t(w - strip);
    doc->drawing_area_rect[3] = int16_t(h - doc->status_height);
    place(tk, doc->drawing_area, strip, 0, doc->drawing_area_rect[2], doc->drawing_area_rect[3]);
    place(tk, doc->status_view, 0, doc->status_rect[1], w, doc->status_height);
}

void geometry(ut_context *tk, ui_view *view, int16_t out[4]) {
    ui_view_attrs a = view_request(0x14);
    uivrg(tk, view, &a);
    out[0] = a.x;
    out[1] = a.y;
    out[2] = a.width;
    out[3] = a.height;
}

// Both fields get the value and the mask bit picks the one that counts, so one helper serves
// either split box.
void set_box(ut_context *tk, ui_view *pane, uint32_t bit, uint8_t on) {
    vgi_layout_attrs a{};
    a.mask = bit;
    a.split_h = a.split_v = on;
    vgils(tk, pane, &a);
}

// The rectangle is in drawing area coordinates, and the new pane takes its settings from the
// source. The result is null when the pane can't be made, so callers test it before they change
// its boxes.
ui_view *new_pane(ut_context *, vgi_document *doc, ui_view *source, int x, int y, int w, int h) {
    ui_view_attrs va = view_request(0x14);
    va.x = int16_t(x);
    va.y = int16_t(y);
    va.width = int16_t(w);
    va.height = int16_t(h);
    return vgidvm(doc->ctx, doc->drawing_area, doc->view, &va, source);
}

// The slot is a reference, so the document's own entry is cleared with the pane. current_pane is
// dropped first, or it would still name the pane while the toolkit takes it down. The survivor
// goes to vgilfv only if the document is left without a current pane.
void destroy_pane(ut_context *tk, vgi_document *doc, ui_view *&slot, ui_view *survivor) {
    if (!slot)
        return;
    if (doc->current_pane == slot)
        doc->current_pane = nullptr;
    uivwd(tk, slot);
    slot = nullptr;
    if (!doc->current_pane && survivor)
        if (vgi_layout_view *lv = layout_of(survivor))
            vgilfv(tk, lv, survivor);
}

} // namespace

extern "C" {

// Finds the class by name and makes it only if it is not there yet, so repeated calls give the
// same class. The clipboard formats are registered before that; if this fails no class is made,
// and a later call tries again.
ui_view_class *vgidt(ut_context *tk) {
    ui_string name{const_cast<char *>("vgid"), -1, 0};
    if (ui_view_class *found = uivcfd(tk, &name))
        return found;
    if (vgc_register_clipboard_formats(tk) != 0)
        return nullptr;
    ui_class_attrs attrs{};
    attrs.mask = 0x6F & ~0x10;
    attrs.name = name;
    attrs.create = vgidic;
    attrs.set = vgilig;
    attrs.normalise = normalise;
    attrs.event = vgidie;
    return uivcc(tk, &attrs);
}

ui_view *vgidc(ut_context *tk, ui_view_class *cls, ui_view *parent, const ui_view_attrs *view_attrs,
               const vgi_document_attrs *attrs) {
    if (!cls)
        cls = vgidt(tk);
    return cls ? uivwc(tk, cls, parent, view_attrs, const_cast<vgi_document_attrs *>(attrs)) : nullptr;
}

// Create callback of the class. It returns null when the context is absent or the record or view
// can't be made. Later errors are gathered in status and reported through the error hook, while
// the view is still returned.
ui_view *vgidic(ut_context *tk, ui_view_class *cls, ui_view *parent, void *view_attrs_in, void *attrs_in, int) {
    const auto *attrs = static_cast<const vgi_document_attrs *>(attrs_in);
    if (!attrs || !(attrs->mask & VGI_DA_CONTEXT) || !attrs->ctx)
        return nullptr;
    vg_context *ctx = attrs->ctx;
    void *block = nullptr;
    if (vg_alloc(ctx, &block, sizeof(vgi_document)) || !block)
        return nullptr;
    auto *doc = static_cast<vgi_document *>(block);
    // The zeros matter: later code tests null pointers in this record to see which views, lists
    // and dialogs exist.
    std::memset(doc, 0, sizeof *doc);
    // Right to left the toolkit view reads that way too, and the views made inside it with it.
    const auto *given = static_cast<const ui_view_attrs *>(view_attrs_in);
    // The reading order is added to a copy, which leaves the caller's attributes untouched. It is
    // declared outside the branch because given may point to it until the view is made; vgidii
    // still gets the originals.
    ui_view_attrs reading{};
    if (right_to_left(ctx)) {
        if (given)
            reading = *given;
        reading.mask |= UIVA_MASK2;
        reading.mask2 |= UIVA2_READING_ORDER;
        reading.reading_order = 2;
        given = &reading;
    }
    ui_view *view = uivrc(tk, cls, doc, parent, given);
    if (!view) {
        // The view's destroy event normally frees the record, but without a view no such event
        // will come.
        vg_free(ctx, doc);
        return nullptr;
    }
    vg_status status = vgidii(tk, view, attrs, static_cast<const ui_view_attrs *>(view_attrs_in));
    // The palette strip at the left, the drawing area with the panes beside it and the status
    // line below both. A context without tool modes (a viewer's) has no palette to show.
    if (ctx->modes && ctx->palette_slot_count)
        merge(status, vgiism(tk, doc, view));
    // The first pass settles the rectangles before the drawing area and the status line are made;
    // the second places the views that the calls between have attached to the document.
    layout_children(tk, doc);
    merge(status, vgiicm(tk, doc, view));
    merge(status, vgiitm(tk, doc, view));
    layout_children(tk, doc);
    if (doc->palette_container)
        uivwmt(tk, doc->palette_container);
    if (doc->drawing_area)
        uivwmt(tk, doc->drawing_area);
    if (doc->status_view)
        uivwmp(tk, doc->status_view);
    // Comes after the parts are made, because the palette and status settings act on existing
    // views and would be skipped without them.
    merge(status, vgidis(tk, view, attrs, 1));
    // A document with its own panes starts with one that fills the drawing area from the main
    // slot; split state 0 means there is no bar yet.
    if ((attrs->mask & VGI_DA_OWN_PANES) && attrs->own_panes && doc->drawing_area) {
        ui_view_attrs va = view_request(0x14);
        va.width = doc->drawing_area_rect[2];
        va.height = doc->drawing_area_rect[3];
        ui_view *pane = vgidvm(ctx, doc->drawing_area, view, &va, nullptr);
        doc->panes[0] = pane;
        doc->current_pane = pane;
        doc->panes[1] = doc->panes[2] = doc->panes[3] = nullptr;
        doc->split_state = 0;
    }
    if (status && ctx->error_hook)
        ctx->error_hook(status, ctx->error_hook_data);
    return view;
}

// Sets the record's size and defaults. Three attributes are mandatory, each with its own error
// code: context, text file dialog and drawing. The drawing is tested last, so the rest of the
// record is filled in even when it is missing.
vg_status vgidii(ut_context *tk, ui_view *view, const vgi_document_attrs *attrs, const ui_view_attrs *view_attrs) {
    vgi_document *doc = document_of(view);
    if (!(attrs->mask & VGI_DA_CONTEXT))
        return 0xDFFF05E0u;
    doc->ctx = attrs->ctx;
    if (!(attrs->mask & VGI_DA_TEXT_FILE_DIALOG))
        return 0xDFFF05E1u;
    doc->text_file_dialog = attrs->text_file_dialog;
    doc->text_file_dialog_data = attrs->text_file_dialog_data;
    if (attrs->mask & VGI_DA_MODULE_BROWSE) {
        doc->module_browse = attrs->module_browse;
        doc->module_browse_data = attrs->module_browse_data;
    }
    doc->view = view;
    vg_context *ctx = doc->ctx;
    if (view_attrs && (view_attrs->mask & 0x10)) {
        doc->view_size[0] = view_attrs->width;
        doc->view_size[1] = view_attrs->height;
    } else {
        ui_view_attrs size = view_request(0x10);
        uivrg(tk, view, &size);
        doc->view_size[0] = size.width;
        doc->view_size[1] = size.height;
    }
    doc->creation_size[0] = doc->view_size[0];
    doc->creation_size[1] = doc->view_size[1];
    // Tool slots: each mode with an icon in its palette slot; the lowest occupied one is current.
    const uint32_t slots = ctx->palette_slot_count;
    if (slots) {
        void *block = nullptr;
        if (const vg_status s = vg_alloc(ctx, &block, sizeof(vgi_tool_slot) * slots))
            return s;
        doc->tool_slots = static_cast<vgi_tool_slot *>(block);
        std::memset(doc->tool_slots, 0, sizeof(vgi_tool_slot) * slots);
        int32_t lowest = -1;
        for (uint32_t m = 0; ctx->modes && m < ctx->mode_count; ++m) {
            const vg_mode_row &row = ctx->modes[m];
            // The top byte of the flags is the slot number, laid out in two columns of 22 by 22
            // cells. Slot 5 is odd, so x is 22, and 5 / 2 * 22 gives y 44: right column, third
            // row. If two modes name the same slot, the later one keeps it.
            const uint32_t palette_slot = (row.flags >> 24) & 0xFF;
            if (!row.icon || palette_slot >= slots)
                continue;
            vgi_tool_slot &slot = doc->tool_slots[palette_slot];
            slot.mode = m;
            slot.icon = row.icon;
            slot.x = int16_t(palette_slot % 2 ? 22 : 0);
            slot.y = int16_t(palette_slot / 2 * 22);
            slot.width = slot.height = 22;
            if (lowest < 0 || int32_t(palette_slot) < lowest)
                lowest = int32_t(palette_slot);
        }
        // With no occupied slot, the current slot and mode stay at the zero of the cleared record.
        if (lowest >= 0) {
            doc->current_slot = doc->return_slot = uint32_t(lowest);
            doc->current_mode = doc->tool_slots[lowest].mode;
        }
    }
    // A lock below 2 is one-shot: without a palette, vgidie goes back to selection when a command
    // is done, unless the mode is sticky.
    doc->tool_lock = 1;
    doc->tool_slot_size[0] = doc->tool_slot_size[1] = 22;
    // Sizes are fractions, value over divisor. The page is counted in inches, here 8 by 10, but
    // the drawing below in drawing units, 15 by 20 inches' worth.
    doc->page_width = 8;
    doc->page_width_divisor = 1;
    doc->page_height = 10;
    doc->page_height_divisor = 1;
    doc->font = vgilfi(tk, 8);
    doc->status_metric = 20;
    doc->status_text_width = 1;
    doc->byte_1 = 1;
    doc->focus_flags = 3;
    doc->section_third = 14;
    if (attrs->mask & VGI_DA_STATUS_HEIGHT) {
        doc->status_height = attrs->status_height;
    } else {
        // One and a half times the font height, but at least 24: a font of 20 gives 30, a font of
        // 12 gives 24. Without a font the height stays 0 and the minimum applies.
        ui_font_metrics m{};
        m.mask = 1;
        if (doc->font)
            uifngm(tk, doc->font, &m);
        doc->status_height = int16_t(m.height * 3 / 2 > 24 ? m.height * 3 / 2 : 24);
    }
    if (attrs->mask & VGI_DA_OWN_PANES)
        doc->own_panes = attrs->own_panes;
    if (attrs->mask & VGI_DA_PANE_UNIT)
        doc->pane_unit = attrs->pane_unit;
    doc->drawing_width = uint32_t(15 * ctx->util.units_per_inch_x);
    doc->drawing_height = uint32_t(20 * ctx->util.units_per_inch_y);
    doc->drawing_width_divisor = doc->drawing_height_divisor = 1;
    doc->drawing_limits[0] = doc->drawing_limits[1] = 0x7FFFFFF;
    layout_children(tk, doc);
    if (!(attrs->mask & VGI_DA_DRAWING) || !attrs->drawing)
        return 0xDFFF05E2u;
    doc->drawing = attrs->drawing;
    return 0;
}

vg_status vgids(ut_context *tk, ui_view *view, const vgi_document_attrs *attrs) {
    return vgidis(tk, view, attrs, 0);
}

// Applies the fields named in the mask and leaves the others alone. Creation and later changes
// take the same path, as the creation flag has no effect here. A missing record or attribute block
// is accepted with status 0.
vg_status vgidis(ut_context *tk, ui_view *view, const vgi_document_attrs *a, int creation) {
    vgi_document *doc = document_of(view);
    if (!doc || !a)
        return 0;
    const uint32_t m = a->mask;
    if (m & VGI_DA_CONTEXT) doc->ctx = a->ctx;
    if (m & VGI_DA_DRAWING) doc->drawing = a->drawing;
    // A top of -1 in the container's rectangle marks a hidden strip, 0 or more a shown one. The
    // block runs just when the wanted state differs, so asking for the present state moves
    // nothing.
    if ((m & VGI_DA_PALETTE_SHOWN) && doc->palette_container &&
        (a->palette_shown != 0) != (doc->palette_container_rect[1] >= 0)) {
        // The strip goes or comes back, and the drawing area takes or gives up its width.
        const int16_t old_w = doc->drawing_area_rect[2], old_h = doc->drawing_area_rect[3];
        // The old area size had to be read before this, since layout_children overwrites it and
        // the panes are scaled from old to new. The marker must also change before the layout,
        // which takes the strip's width from it.
        doc->palette_container_rect[1] = a->palette_shown ? 0 : -1;
        a->palette_shown ? uivwmt(tk, doc->palette_container) : uivwut(tk, doc->palette_container);
        layout_children(tk, doc);
        if (doc->own_panes) {
            vgidrz(tk, doc, old_w, doc->drawing_area_rect[2], old_h, doc->drawing_area_rect[3]);
        } else {
            // word[1] is left out because vgidio fills in the receiver. Without its own panes, the
            // document leaves the resizing to the views in the drawing area.
            ui_event e{};
            e.word[0] = VGI_EVENT_AREA_RESIZED;
            e.word[2] = uint32_t(old_w);
            e.word[3] = uint32_t(old_h);
            e.word[4] = uint32_t(doc->drawing_area_rect[2]);
            e.word[5] = uint32_t(doc->drawing_area_rect[3]);
            vgidio(tk, doc, &e, doc->drawing_area);
        }
    }
    if ((m & VGI_DA_STATUS_SHOWN) && doc->status_view)
        a->status_shown ? uivwmp(tk, doc->status_view) : uivwun(tk, doc->status_view);
    bool recount = false;
    if (m & VGI_DA_DRAWING_SIZE) {
        // The order must match drawing_size, which holds width, divisor, height, divisor, as vgidg
        // returns it. Values equal to the stored ones cause no recount.
        uint32_t *fields[4] = {&doc->drawing_width, &doc->drawing_width_divisor, &doc->drawing_height,
                               &doc->drawing_height_divisor};
        for (int i = 0; i < 4; ++i)
            if (*fields[i] != a->drawing_size[i]) {
                *fields[i] = a->drawing_size[i];
                recount = true;
            }
    }
    if (m & VGI_DA_PAGE_SIZE) {
        uint32_t *fields[4] = {&doc->page_width, &doc->page_width_divisor, &doc->page_height,
                               &doc->page_height_divisor};
        for (int i = 0; i < 4; ++i)
            if (*fields[i] != a->page_size[i]) {
                *fields[i] = a->page_size[i];
                recount = true;
            }
    }
    if (recount && doc->ctx) {
        // Pages across: ceiling of drawing width / page width, both in drawing units.
        auto pages = [](uint64_t drawing, uint64_t drawing_divisor, uint64_t page, uint64_t page_divisor,
                        uint64_t upi) -> uint32_t {
            // Adding den - 1 makes the integer division round up. A drawing 15 inches wide at 100
            // units per inch is 1500 units; for pages of 8 inches den is 800, and 2299 / 800 gives
            // 2 pages. A page size of zero gives 0 pages rather than a division by zero.
            const uint64_t num = drawing * page_divisor, den = drawing_divisor * page * upi;
            return den ? uint32_t((num + den - 1) / den) : 0;
        };
        vg_context *ctx = doc->ctx;
        doc->pages_across = pages(doc->drawing_width, doc->drawing_width_divisor ? doc->drawing_width_divisor : 1,
                                  doc->page_width, doc->page_width_divisor, uint64_t(ctx->util.units_per_inch_x));
        doc->pages_down = pages(doc->drawing_height, doc->drawing_height_divisor ? doc->drawing_height_divisor : 1,
                                doc->page_height, doc->page_height_divisor, uint64_t(ctx->util.units_per_inch_y));
        // Sent after both counts are stored, so a pane that asks for them while handling the event
        // gets the new ones.
        ui_event e{};
        e.word[0] = VGI_EVENT_PAGE_CHANGED;
        vgidio(tk, doc, &e, doc->drawing_area);
    }
    if (m & VGI_DA_TEXT_FILE_DIALOG) {
        doc->text_file_dialog = a->text_file_dialog;
        doc->text_file_dialog_data = a->text_file_dialog_data;
    }
    if (m & VGI_DA_MODULE_BROWSE) {
        doc->module_browse = a->module_browse;
        doc->module_browse_data = a->module_browse_data;
    }
    if (m & VGI_DA_ORIENTATION)
        doc->orientation = a->orientation;
    if (m & VGI_DA_PRINTER) {
        doc->printer_callback = a->printer_callback;
        doc->printer_data = a->printer_data;
    }
    if (m & VGI_DA_PANE_ACTIVATION_OFF)
        doc->pane_activation_off = a->pane_activation_off;
    (void)creation;
    return 0;
}

// The counterpart of vgidis: it fills in the fields the mask asks for and leaves the rest as the
// caller had them. Views and pointers are handed out as the document holds them, so the caller
// does not come to own them.
vg_status vgidg(ut_context *tk, ui_view *view, vgi_document_attrs *a) {
    vgi_document *doc = document_of(view);
    if (!doc || !a)
        return 0;
    const uint32_t m = a->mask;
    if (m & VGI_DA_PALETTE_VIEW) a->palette_view = doc->palette_view;
    if (m & VGI_DA_STATUS_VIEW) a->status_view = doc->status_view;
    if (m & VGI_DA_DRAWING_AREA) a->drawing_area = doc->drawing_area;
    if (m & VGI_DA_CONTEXT) a->ctx = doc->ctx;
    if (m & VGI_DA_DRAWING) a->drawing = doc->drawing;
    if (m & VGI_DA_PANE_UNIT) a->pane_unit = doc->pane_unit;
    if (m & VGI_DA_PAGES) {
        a->pages_across = doc->pages_across;
        a->pages_down = doc->pages_down;
    }
    if (m & VGI_DA_PAGE_SIZE) {
        a->page_size[0] = doc->page_width;
        a->page_size[1] = doc->page_width_divisor;
        a->page_size[2] = doc->page_height;
        a->page_size[3] = doc->page_height_divisor;
    }
    if (m & VGI_DA_VIEW_SIZE) {
        a->view_size[0] = doc->view_size[0];
        a->view_size[1] = doc->view_size[1];
    }
    if (m & VGI_DA_STATUS_HEIGHT) a->status_height = doc->status_height;
    if (m & VGI_DA_DRAWING_SIZE) {
        a->drawing_size[0] = doc->drawing_width;
        a->drawing_size[1] = doc->drawing_width_divisor;
        a->drawing_size[2] = doc->drawing_height;
        a->drawing_size[3] = doc->drawing_height_divisor;
    }
    if (m & VGI_DA_STATUS_SHOWN) {
        // Whether the status line shows is not stored in the document; the toolkit is asked if the
        // view is mapped. Having no status view counts as not shown.
        ui_view_attrs shown = view_request(0x80000000u);
        shown.mask2 = 1;
        if (doc->status_view)
            uivrg(tk, doc->status_view, &shown);
        a->status_shown = uint8_t(doc->status_view && shown.mapped ? 1 : 0);
    }
    if (m & VGI_DA_OWN_PANES) a->own_panes = doc->own_panes;
    if (m & VGI_DA_TEXT_FILE_DIALOG) {
        a->text_file_dialog = doc->text_file_dialog;
        a->text_file_dialog_data = doc->text_file_dialog_data;
    }
    if (m & VGI_DA_MODULE_BROWSE) {
        a->module_browse = doc->module_browse;
        a->module_browse_data = doc->module_browse_data;
    }
    if (m & VGI_DA_PANE_ACTIVATION_OFF) a->pane_activation_off = doc->pane_activation_off;
    if (m & VGI_DA_ORIENTATION) a->orientation = doc->orientation;
    if (m & VGI_DA_PALETTE_SHOWN) a->palette_shown = uint8_t(doc->palette_container && doc->palette_container_rect[1] >= 0);
    if (m & VGI_DA_PRINTER) {
        a->printer_callback = doc->printer_callback;
        a->printer_data = doc->printer_data;
    }
    return 0;
}

vg_status vgidu(void) { return 0; }
vg_status vgidf(void) { return 0; }

// Looks in three places: the content view itself, its direct children, and last the document named
// by the content's first child if that is a layout view. The result is null when the class was
// never registered.
ui_view *vgidgev(ut_context *tk, ui_window *window) {
    ui_string name{const_cast<char *>("vgid"), -1, 0};
    ui_view_class *cls = uivcfd(tk, &name);
    ui_view *content = window ? uiwngc(tk, window) : nullptr;
    if (!cls || !content)
        return nullptr;
    if (uivwgc(tk, content) == cls)
        return content;
    for (ui_view *child = uivwgt(tk, content); child; child = uivwgb(tk, child))
        if (uivwgc(tk, child) == cls)
            return child;
    vgi_layout_view *lv = layout_of(uivwgt(tk, content));
    return lv ? lv->document_view : nullptr;
}

vgi_document *vgidgew(ut_context *tk, ui_window *window) { return document_of(vgidgev(tk, window)); }

// A lone child of the drawing area is the answer even if it was never made current; otherwise it
// is the current pane. A window with no document gives the first child of its content.
ui_view *vgidgfl(ut_context *tk, ui_window *window) {
    vgi_document *doc = vgidgew(tk, window);
    if (!doc)
        return window ? uivwgt(tk, uiwngc(tk, window)) : nullptr;
    ui_view *first = doc->drawing_area ? uivwgt(tk, doc->drawing_area) : nullptr;
    if (first && !uivwgb(tk, first))
        return first;
    return doc->current_pane;
}

// Gives the main slot whichever pane is current; in a split document that is the lower right pane.
ui_view *vgidglw(ut_context *tk, ui_window *window) {
    vgi_document *doc = vgidgew(tk, window);
    if (doc)
        return doc->panes[0];
    return window ? uivwgt(tk, uiwngc(tk, window)) : nullptr;
}

ui_view *vgidgfw(ut_context *tk, ui_window *window) {
    vgi_document *doc = vgidgew(tk, window);
    return doc ? doc->current_pane : nullptr;
}

// The new node goes to the head of the list. Duplicates are not checked: a view registered twice
// gets each forwarded event twice and needs two calls of vgidn. The nodes belong to the document,
// whose destroy event frees those still listed.
vg_status vgidr(ut_context *, ui_view *document_view, ui_view *view) {
    vgi_document *doc = document_of(document_view);
    if (!doc)
        return 0;
    void *block = nullptr;
    if (const vg_status s = vg_alloc(doc->ctx, &block, sizeof(vgi_view_node)))
        return s;
    auto *node = static_cast<vgi_view_node *>(block);
    node->view = view;
    node->next = doc->registered_views;
    doc->registered_views = node;
    return 0;
}

// Walks the links rather than the nodes, so removing the head needs no special case. One call
// removes one entry and returns before the freed node could be read again. An unknown view or a
// missing document gives the error code.
vg_status vgidn(ut_context *, ui_view *document_view, ui_view *view) {
    vgi_document *doc = document_of(document_view);
    for (vgi_view_node **p = doc ? &doc->registered_views : nullptr; p && *p; p = &(*p)->next)
        if ((*p)->view == view) {
            vgi_view_node *gone = *p;
            *p = gone->next;
            vg_free(doc->ctx, gone);
            return 0;
        }
    return 0x5FFF0136u;
}

int vgidir(ut_context *, vgi_document *doc, ui_view *view) {
    for (vgi_view_node *n = doc ? doc->registered_views : nullptr; n; n = n->next)
        if (n->view == view)
            return 1;
    return 0;
}

// Writes each receiver into word[1] of the caller's event, so a caller that still needs the
// original passes a copy. The next sibling is read after the handler has run, so a handler must
// not destroy the view it was called for.
void vgidio(ut_context *tk, vgi_document *, ui_event *event, ui_view *view) {
    for (ui_view *child = view ? uivwgt(tk, view) : nullptr; child; child = uivwgb(tk, child)) {
        event->word[1] = reinterpret_cast<uintptr_t>(child);
        uiedvw(tk, child, event);
    }
}

// Works as vgidio does, for the registered views. The link is read after the handler, so a view
// must not unregister itself while it handles the event.
void vgidiv(ut_context *tk, vgi_document *doc, ui_event *event) {
    for (vgi_view_node *n = doc ? doc->registered_views : nullptr; n; n = n->next) {
        event->word[1] = reinterpret_cast<uintptr_t>(n->view);
        uiedvw(tk, n->view, event);
    }
}

// The text is copied, with null taken as an empty string, and ownership of the content record
// travels with the event: the receiver has to free it, as vgidie does when there is no status
// line. If memory runs out, no message is sent.
void vgiddm(vg_context *ctx, ui_view *view, const char *text) {
    void *block = nullptr, *copy = nullptr;
    const size_t length = text ? std::strlen(text) : 0;
    if (vg_alloc(ctx, &block, sizeof(vgi_status_content)) || !block)
        return;
    if (vg_alloc(ctx, &copy, length + 1) || !copy) {
        vg_free(ctx, block);
        return;
    }
    std::memcpy(copy, text ? text : "", length + 1);
    auto *content = static_cast<vgi_status_content *>(block);
    content->text = static_cast<char *>(copy);
    content->count = 0;
    content->items = nullptr;
    ui_event e{};
    e.word[0] = VGI_EVENT_READOUT;
    e.word[1] = reinterpret_cast<uintptr_t>(view);
    e.word[2] = reinterpret_cast<uintptr_t>(content);
    uiedvw(ctx->util.toolkit, view, &e);
}

// Makes a pane from default settings, over which those of the source pane are laid if there is
// one. The document's first pane has no source; a pane added by a split copies the one it was
// split from.
ui_view *vgidvm(vg_context *ctx, ui_view *drawing_area, ui_view *document_view, const ui_view_attrs *view_attrs,
                ui_view *source) {
    ut_context *tk = ctx->util.toolkit;
    vgi_document *doc = document_of(document_view);
    vgi_layout_attrs a{};
    a.mask = VGI_LA_DOCUMENT_VIEW | VGI_LA_GRID_MULTIPLIER | VGI_LA_SNAP_SUBDIVISIONS | VGI_LA_GRID_UNIT |
             VGI_LA_RULER_UNIT | VGI_LA_RULER_DIVISIONS | VGI_LA_RULER_SUBDIVISIONS | VGI_LA_ZOOM | VGI_LA_RULERS |
             VGI_LA_GRID | VGI_LA_PAGE_LINES | VGI_LA_FOLLOWS_RESIZE | VGI_LA_SCROLL_BARS | VGI_LA_GUIDES |
             VGI_LA_SNAP | VGI_LA_BACKGROUND | VGI_LA_ALTERNATE | VGI_LA_SCOPE | VGI_LA_SPLIT_H | VGI_LA_SPLIT_V;
    a.document_view = document_view;
    a.grid_multiplier = 1;
    a.snap_subdivisions = 4;
    a.grid_unit = a.ruler_unit = doc ? doc->pane_unit : 0;
    a.ruler_divisions = 2;
    a.ruler_subdivisions = 5;
    a.zoom = 0;
    a.rulers_shown = a.grid_shown = a.page_lines_shown = a.follows_resize = a.has_scroll_bars = a.guides_shown = 1;
    a.snap = 0;
    a.background_pattern = 0;
    a.alternate_pattern = 13;
    a.background_scope = 1;
    // Both split boxes start out on; vgidvu then turns off the one whose bar another pane already
    // controls.
    a.split_h = a.split_v = 1;
    // The patterns and split boxes keep their defaults. The custom unit is added to the mask only
    // here, as the defaults hold no value for it.
    if (vgi_layout_view *from = layout_of(source)) {
        a.mask |= VGI_LA_CUSTOM_UNIT;
        a.grid_multiplier = from->grid_multiplier;
        a.snap_subdivisions = from->snap_subdivisions;
        a.grid_unit = from->grid_unit;
        a.ruler_unit = from->ruler_unit;
        a.ruler_divisions = from->ruler_divisions;
        a.ruler_subdivisions = from->ruler_subdivisions;
        a.zoom = from->zoom;
        a.rulers_shown = from->rulers_shown;
        a.grid_shown = from->grid_shown;
        a.page_lines_shown = from->page_lines_shown;
        a.guides_shown = from->guides_shown;
        a.snap = from->snap;
        a.custom_unit[0] = from->custom_h_denominator;
        a.custom_unit[1] = from->custom_h_numerator;
        a.custom_unit[2] = from->custom_v_denominator;
        a.custom_unit[3] = from->custom_v_numerator;
    }
    ui_view_attrs va = view_request(0x10);
    va.width = view_attrs ? view_attrs->width : 100;
    va.height = view_attrs ? view_attrs->height : 100;
    ui_view *pane = vgilc(tk, nullptr, drawing_area, &va, &a);
    if (!pane)
        return nullptr;
    vgi_layout_view *lv = layout_of(pane);
    lv->grid_multiplier = a.grid_multiplier; // the creation record's values stand at zoom 0 too
    recompute_page(lv);
    uivwmt(tk, pane);
    if (view_attrs)
        vgidvd(tk, pane, view_attrs->x, view_attrs->y, view_attrs->width, view_attrs->height);
    if (source) {
        vgillc(tk, ctx, source, pane);
        if (vgi_layout_view *from = layout_of(source)) {
            // The copy shows what its source shows, from the same place.
            vgilsp(tk, pane, from->scroll_x, 1);
            vgilsp(tk, pane, from->scroll_y, 0);
        }
    }
    return pane;
}

// The casts through uint16_t stop sign extension into the wider words: an x of -1 arrives as
// 0xFFFF, so the receiver has to read it back as 16 bits.
void vgidvd(ut_context *tk, ui_view *view, int16_t x, int16_t y, int16_t width, int16_t height) {
    ui_event e{};
    e.word[0] = VGI_EVENT_SET_GEOMETRY;
    e.word[1] = reinterpret_cast<uintptr_t>(view);
    e.word[2] = uint16_t(x);
    e.word[3] = uint16_t(y);
    e.word[4] = uint16_t(width);
    e.word[5] = uint16_t(height);
    uiedvw(tk, view, &e);
}

// Scales the panes to a new area size, keeping the bars in proportion. Slot 0 is the main pane at
// the lower right, 1 lower left, 2 upper left, 3 upper right. Left widths and upper heights are
// scaled and their neighbours take the remainder, so rounding leaves no gap. From 400 to 600 wide,
// a left pane of 150 becomes 225 and main gets x 225 and width 375.
void vgidrz(ut_context *tk, vgi_document *doc, int32_t ow, int32_t nw, int32_t oh, int32_t nh) {
    // Guards the divisions below; without an old extent there is no proportion to keep.
    if (ow <= 0 || oh <= 0)
        return;
    int16_t g[4][4] = {};
    for (int i = 0; i < 4; ++i)
        if (doc->panes[i])
            geometry(tk, doc->panes[i], g[i]);
    ui_view *main = doc->panes[0], *lower_left = doc->panes[1], *upper_left = doc->panes[2],
            *upper_right = doc->panes[3];
    int32_t ul_w = 0, ul_h = 0, ll_w = 0, ur_h = 0;
    if (upper_left) {
        ul_w = g[2][2] * nw / ow;
        ul_h = g[2][3] * nh / oh;
        vgidvd(tk, upper_left, 0, 0, int16_t(ul_w), int16_t(ul_h));
    }
    if (lower_left) {
        // Split state 1 means an upper row above a lower one, 2 a left column beside a right one.
        // In state 1 an undivided upper row is a single pane in the upper right slot, so the lower
        // left pane starts beneath it; in state 2 an undivided left column starts at 0.
        const int32_t y = upper_left ? ul_h : (doc->split_state == 1 && upper_right ? nh * g[3][3] / oh : 0);
        ll_w = g[1][2] * nw / ow;
        vgidvd(tk, lower_left, 0, int16_t(y), int16_t(ll_w), int16_t(nh - y));
    }
    if (upper_right) {
        // In state 1 an undivided upper row spans the whole width from x 0; in state 2 the upper
        // right pane begins where the full-height left column ends.
        const int32_t x = upper_left ? ul_w : (doc->split_state == 2 && lower_left ? ll_w : 0);
        ur_h = g[3][3] * nh / oh;
        vgidvd(tk, upper_right, int16_t(x), 0, int16_t(nw - x), int16_t(ur_h));
    }
    if (main) {
        const int32_t x = lower_left ? ll_w : 0, y = upper_right ? ur_h : 0;
        vgidvd(tk, main, int16_t(x), int16_t(y), int16_t(nw - x), int16_t(nh - y));
    }
}

// Handles a split box dropped at position P. The pane, the bar's direction and the split state
// together pick a case; in it a usable P makes or moves a bar, and any other P removes a bar that
// exists. When a join takes the main pane away, a neighbour moves into its slot.
void vgidvu(ut_context *tk, vg_context *, vgi_document *doc, const ui_event *request) {
    ui_event end{};
    end.word[0] = VGI_EVENT_END_TEXT_EDIT;
    vgidio(tk, doc, &end, doc->drawing_area);
    const int horizontal_bar = request->word[2] != 0;
    auto *pane = reinterpret_cast<ui_view *>(request->word[3]);
    const int32_t P = int16_t(request->word[4]);
    const int32_t W = doc->drawing_area_rect[2], H = doc->drawing_area_rect[3], T = kSplitMargin;
    // These are references into doc->panes, so an assignment such as main = lower_left moves a
    // pane to another slot of the document.
    ui_view *&main = doc->panes[0], *&lower_left = doc->panes[1], *&upper_left = doc->panes[2],
            *&upper_right = doc->panes[3];
    auto usable = [&](int32_t bound) { return T < P && P < bound - T; };
    // The first split. The new pane takes the left or upper part and main keeps the rest: at P 300
    // in an area 800 wide, the left pane gets width 300 and main x 300 and width 500. Main loses
    // its box for that direction, because from now on the new pane's box moves the bar.
    if (pane == main && doc->split_state == 0) {
        if (!horizontal_bar && usable(W)) {
            lower_left = new_pane(tk, doc, main, 0, 0, P, H);
            vgidvd(tk, main, int16_t(P), 0, int16_t(W - P), int16_t(H));
            set_box(tk, main, VGI_LA_SPLIT_V, 0);
            doc->split_state = 2;
        } else if (horizontal_bar && usable(H)) {
            upper_right = new_pane(tk, doc, main, 0, 0, W, P);
            vgidvd(tk, main, 0, int16_t(P), int16_t(W), int16_t(H - P));
            set_box(tk, main, VGI_LA_SPLIT_H, 0);
            doc->split_state = 1;
        }
        return;
    }
    // In state 2 the vertical bar runs the full height, so both panes of a column move together,
    // each keeping its own y and height.
    if (pane == lower_left && doc->split_state == 2 && !horizontal_bar) {
        if (usable(W)) {
            for (ui_view *left : {lower_left, upper_left})
                if (left) {
                    int16_t g[4];
                    geometry(tk, left, g);
                    vgidvd(tk, left, 0, g[1], int16_t(P), g[3]);
                }
            for (ui_view *right : {main, upper_right})
                if (right) {
                    int16_t g[4];
                    geometry(tk, right, g);
                    vgidvd(tk, right, int16_t(P), g[1], int16_t(W - P), g[3]);
                }
            return;
        }
        // Join the columns: the left one survives when the bar went to the right edge.
        if (P >= W - T) {
            ui_view *survivor = lower_left;
            // The right column is destroyed before its slots are overwritten. Then the left panes
            // move over, lower left into main and upper left into upper right; without that the
            // main slot would stay null.
            destroy_pane(tk, doc, main, survivor);
            destroy_pane(tk, doc, upper_right, survivor);
            main = lower_left;
            lower_left = nullptr;
            upper_right = upper_left;
            upper_left = nullptr;
        } else {
            destroy_pane(tk, doc, lower_left, main);
            destroy_pane(tk, doc, upper_left, main);
        }
        // The height of an upper pane that remains is read before the moves and sets where main
        // starts; 0 means the area goes back to a single pane.
        const int32_t upper_h = upper_right ? [&] { int16_t g[4]; geometry(tk, upper_right, g); return int32_t(g[3]); }() : 0;
        if (upper_right)
            vgidvd(tk, upper_right, 0, 0, int16_t(W), int16_t(upper_h));
        vgidvd(tk, main, 0, int16_t(upper_h), int16_t(W), int16_t(H - upper_h));
        set_box(tk, main, VGI_LA_SPLIT_V, 1);
        // Main may offer a horizontal split again only when no upper pane is left, since that
        // pane's own box moves the remaining bar.
        set_box(tk, main, VGI_LA_SPLIT_H, upper_right ? 0 : 1);
        if (upper_right) {
            set_box(tk, upper_right, VGI_LA_SPLIT_V, 1);
            set_box(tk, upper_right, VGI_LA_SPLIT_H, 1);
        }
        doc->split_state = upper_right ? 1 : 0;
        if (!doc->current_pane)
            if (vgi_layout_view *lv = layout_of(main))
                vgilfv(tk, lv, main);
        return;
    }
    // The mirror case, for the full-width bar of state 1. Heights change while each pane keeps its
    // x and width, so the two rows may be divided at different places.
    if (pane == upper_right && horizontal_bar && doc->split_state != 2) {
        if (usable(H)) {
            for (ui_view *top : {upper_left, upper_right})
                if (top) {
                    int16_t g[4];
                    geometry(tk, top, g);
                    vgidvd(tk, top, g[0], 0, g[2], int16_t(P));
                }
            for (ui_view *bottom : {lower_left, main})
                if (bottom) {
                    int16_t g[4];
                    geometry(tk, bottom, g);
                    vgidvd(tk, bottom, g[0], int16_t(P), g[2], int16_t(H - P));
                }
            return;
        }
        if (P >= H - T) {
            ui_view *survivor = upper_right;
            // The lower row goes first, then the upper panes drop into the lower slots: upper
            // right becomes main and upper left becomes lower left.
            destroy_pane(tk, doc, main, survivor);
            destroy_pane(tk, doc, lower_left, survivor);
            main = upper_right;
            upper_right = nullptr;
            lower_left = upper_left;
            upper_left = nullptr;
        } else {
            destroy_pane(tk, doc, upper_right, main);
            destroy_pane(tk, doc, upper_left, main);
        }
        const int32_t left_w = lower_left ? [&] { int16_t g[4]; geometry(tk, lower_left, g); return int32_t(g[2]); }() : 0;
        if (lower_left) {
            vgidvd(tk, lower_left, 0, 0, int16_t(left_w), int16_t(H));
            set_box(tk, lower_left, VGI_LA_SPLIT_V, 1);
            set_box(tk, lower_left, VGI_LA_SPLIT_H, 1);
        }
        vgidvd(tk, main, int16_t(left_w), 0, int16_t(W - left_w), int16_t(H));
        set_box(tk, main, VGI_LA_SPLIT_H, 1);
        set_box(tk, main, VGI_LA_SPLIT_V, lower_left ? 0 : 1);
        // A left pane that remains is now a full-height column, hence state 2.
        doc->split_state = lower_left ? 2 : 0;
        if (!doc->current_pane)
            if (vgi_layout_view *lv = layout_of(main))
                vgilfv(tk, lv, main);
        return;
    }
    // The cases from here on concern the shorter bar within one row or column, which needs the
    // dragged pane's own rectangle.
    int16_t g[4];
    geometry(tk, pane, g);
    const int32_t x = g[0], y = g[1], w = g[2], h = g[3];
    // After a join the survivor may have taken a slot whose pane had the focus.
    const auto refocus = [&] {
        if (!doc->current_pane)
            if (vgi_layout_view *lv = layout_of(main))
                vgilfv(tk, lv, main);
    };
    // Divides the lower row. The new pane loses its horizontal box, because the bar above it is
    // moved by the upper right pane.
    if (pane == main && doc->split_state == 1 && !horizontal_bar && !lower_left) {
        if (usable(w)) {
            lower_left = new_pane(tk, doc, main, 0, y, P, h);
            vgidvd(tk, main, int16_t(P), int16_t(y), int16_t(w - P), int16_t(h));
            set_box(tk, main, VGI_LA_SPLIT_V, 0);
            if (lower_left)
                set_box(tk, lower_left, VGI_LA_SPLIT_H, 0);
        }
        return;
    }
    // Divides the right column. The new pane sits above main at the same x and loses its vertical
    // box, since the lower left pane moves that bar.
    if (pane == main && doc->split_state == 2 && horizontal_bar && !upper_right) {
        if (usable(h)) {
            upper_right = new_pane(tk, doc, main, x, 0, w, P);
            vgidvd(tk, main, int16_t(x), int16_t(P), int16_t(w), int16_t(h - P));
            set_box(tk, main, VGI_LA_SPLIT_H, 0);
            if (upper_right)
                set_box(tk, upper_right, VGI_LA_SPLIT_V, 0);
        }
        return;
    }
    if (pane == lower_left && doc->split_state == 1 && !horizontal_bar) {
        // Main's rectangle is read now because a join may destroy main, while its y and height are
        // still needed to place the survivor.
        int16_t m[4];
        geometry(tk, main, m);
        if (usable(W)) {
            vgidvd(tk, lower_left, 0, m[1], int16_t(P), m[3]);
            vgidvd(tk, main, int16_t(P), m[1], int16_t(W - P), m[3]);
            return;
        }
        // Join the lower row: the left pane survives when the bar went to the right edge.
        if (P >= W - T) {
            destroy_pane(tk, doc, main, lower_left);
            main = lower_left;
            lower_left = nullptr;
        } else {
            destroy_pane(tk, doc, lower_left, main);
        }
        vgidvd(tk, main, 0, m[1], int16_t(W), m[3]);
        set_box(tk, main, VGI_LA_SPLIT_V, 1);
        refocus();
        return;
    }
    // Divides the left column, which has the full height until now, so H is the bound. The
    // vertical box stays on the lower left pane and is turned off on the new one.
    if (pane == lower_left && doc->split_state == 2 && horizontal_bar && !upper_left) {
        if (usable(H)) {
            upper_left = new_pane(tk, doc, lower_left, 0, 0, w, P);
            vgidvd(tk, lower_left, 0, int16_t(P), int16_t(w), int16_t(H - P));
            set_box(tk, lower_left, VGI_LA_SPLIT_H, 0);
            if (upper_left)
                set_box(tk, upper_left, VGI_LA_SPLIT_V, 0);
        }
        return;
    }
    // Moves the bar inside the upper row alone; the lower row keeps its own division.
    if (pane == upper_left && doc->split_state == 1 && !horizontal_bar) {
        if (usable(W)) {
            vgidvd(tk, upper_left, 0, 0, int16_t(P), int16_t(h));
            if (upper_right)
                vgidvd(tk, upper_right, int16_t(P), 0, int16_t(W - P), int16_t(h));
            return;
        }
        // Join the upper row; the survivor takes the upper right's place.
        if (P >= W - T) {
            destroy_pane(tk, doc, upper_right, upper_left);
            // The single pane of an undivided upper row lives in the upper right slot, which is
            // where the other cases and vgidrz look for it.
            upper_right = upper_left;
        } else {
            destroy_pane(tk, doc, upper_left, upper_right);
        }
        upper_left = nullptr;
        // The row's one pane gets both boxes back: the horizontal one moves the bar below it, the
        // vertical one can divide the row again.
        if (upper_right) {
            vgidvd(tk, upper_right, 0, 0, int16_t(W), int16_t(h));
            set_box(tk, upper_right, VGI_LA_SPLIT_H, 1);
            set_box(tk, upper_right, VGI_LA_SPLIT_V, 1);
        }
        refocus();
        return;
    }
    // The same for the left column, whose single pane lives in the lower left slot.
    if (pane == upper_left && doc->split_state == 2 && horizontal_bar) {
        if (usable(H)) {
            vgidvd(tk, upper_left, 0, 0, int16_t(w), int16_t(P));
            if (lower_left)
                vgidvd(tk, lower_left, 0, int16_t(P), int16_t(w), int16_t(H - P));
            return;
        }
        // Join the left column; the survivor takes the lower left's place.
        if (P >= H - T) {
            destroy_pane(tk, doc, lower_left, upper_left);
            lower_left = upper_left;
        } else {
            destroy_pane(tk, doc, upper_left, lower_left);
        }
        upper_left = nullptr;
        if (lower_left) {
            vgidvd(tk, lower_left, 0, 0, int16_t(w), int16_t(H));
            set_box(tk, lower_left, VGI_LA_SPLIT_H, 1);
            set_box(tk, lower_left, VGI_LA_SPLIT_V, 1);
        }
        refocus();
        return;
    }
    if (pane == upper_right && doc->split_state == 2 && horizontal_bar) {
        int16_t m[4];
        geometry(tk, main, m);
        if (usable(H)) {
            vgidvd(tk, upper_right, m[0], 0, m[2], int16_t(P));
            vgidvd(tk, main, m[0], int16_t(P), m[2], int16_t(H - P));
            return;
        }
        // Join the right column; the survivor becomes the main pane.
        if (P >= H - T) {
            destroy_pane(tk, doc, main, upper_right);
            main = upper_right;
        } else {
            destroy_pane(tk, doc, upper_right, main);
        }
        upper_right = nullptr;
        vgidvd(tk, main, m[0], 0, m[2], int16_t(H));
        set_box(tk, main, VGI_LA_SPLIT_H, 1);
        // The vertical box comes back only without a left column; otherwise the lower left pane
        // moves that bar.
        set_box(tk, main, VGI_LA_SPLIT_V, lower_left ? 0 : 1);
        refocus();
        return;
    }
    // Divides the upper row. The upper right pane becomes the right part and gives up its vertical
    // box to the new pane, which in turn has no horizontal box, as that one stays with the upper
    // right.
    if (pane == upper_right && doc->split_state != 2 && !horizontal_bar && !upper_left) {
        if (usable(W)) {
            upper_left = new_pane(tk, doc, upper_right, 0, 0, P, h);
            vgidvd(tk, upper_right, int16_t(P), 0, int16_t(W - P), int16_t(h));
            set_box(tk, upper_right, VGI_LA_SPLIT_V, 0);
            if (upper_left)
                set_box(tk, upper_left, VGI_LA_SPLIT_H, 0);
        }
        return;
    }
    // Any other box and state leaves the panes as they are.
}

namespace {

// The codes must stay consecutive, because clipboard_command uses code - EVENT_CUT as an index:
// paste gives 4113 - 4111 = 2 and so row 23.
enum { EVENT_CUT = 4111, EVENT_COPY = 4112, EVENT_PASTE = 4113, EVENT_CLEAR = 4114 };

// The toolkit's cut, copy, paste and clear as commands 14, 31, 23 and 8 on the current pane's
// active layer; paste keeps inside the pane's page and is told its visible centre, both in
// drawing units.
void clipboard_command(vg_context *ctx, vgi_document *doc, uint32_t code) {
    vgi_layout_view *lv = layout_of(doc->current_pane);
    // Without a current pane or an active layer there is nothing to act on, and the command is
    // dropped without an error.
    if (!ctx || !lv || !lv->active_layer)
        return;
    static const uint8_t rows[] = {14, 31, 23, 8};
    const uint8_t row = rows[code - EVENT_CUT];
    vg_paste_argument paste{};
    // The page size is converted at zoom 0, while the centre comes from the scroll position and so
    // passes the zoom negated. Scroll 200 with 600 visible puts the centre at 500 before
    // conversion.
    vgunsc(lv->page_width0, ctx->util.units_per_inch_x, ctx->dpi_x, 0, &paste.limits.width);
    vgunsc(lv->page_height0, ctx->util.units_per_inch_y, ctx->dpi_y, 0, &paste.limits.height);
    vgunsc(lv->scroll_x + lv->visible_width / 2, ctx->util.units_per_inch_x, ctx->dpi_x, int16_t(-lv->zoom),
           &paste.centre.x);
    vgunsc(lv->scroll_y + lv->visible_height / 2, ctx->util.units_per_inch_y, ctx->dpi_y, int16_t(-lv->zoom),
           &paste.centre.y);
    // Only paste takes an argument. It lives on this stack frame, so the command must not keep a
    // pointer to it.
    const vg_status status = vgichd(ctx, lv->active_layer, row, VGI_DO, row == 23 ? &paste : nullptr, doc->view);
    if (status && ctx->error_hook)
        ctx->error_hook(status, ctx->error_hook_data);
}

// Control and X, C or V, and the Delete key: the Edit menu's cut, copy, paste and clear.
uint32_t clipboard_key(ut_context *tk, vg_context *ctx, const ui_event *key) {
    const uint32_t character = uint32_t(key->word[4]), modifiers = uint32_t(key->word[5]);
    const uint32_t virtual_key = uint32_t(key->word[3]) & 0xFF;
    if (!(modifiers & (UIKY_CONTROL | UIKY_ALT | UIKY_SHIFT)) &&
        uikycts(ctx && ctx->util.toolkit ? ctx->util.toolkit : tk, uint32_t(key->word[3])) == 17)
        return EVENT_CLEAR;
    // Control together with Alt is refused, because some keyboard layouts type ordinary characters
    // with that pair.
    if ((modifiers & (UIKY_CONTROL | UIKY_ALT)) != UIKY_CONTROL)
        return 0;
    // The key may arrive as a letter in either case, as its control code or as a virtual key. For
    // C these are 'c', 'C', 3 and 67.
    auto is = [&](char letter) {
        return character == uint32_t(letter) || character == uint32_t(letter - 'a' + 'A') ||
               character == uint32_t(letter - 'a' + 1) || virtual_key == uint32_t(letter - 'a' + 'A');
    };
    return is('x') ? EVENT_CUT : is('c') ? EVENT_COPY : is('v') ? EVENT_PASTE : 0;
}

} // namespace

// Event handler of the class. The document acts on some events itself and passes others to the
// panes, the registered views, the palette or the status line. Apart from a popup choice, which
// returns the window's answer, the result is 0.
int vgidie(ut_context *tk, ui_view *view, void *record, ui_event *event) {
    auto *doc = static_cast<vgi_document *>(record);
    if (!doc)
        return 0;
    vg_context *ctx = doc->ctx;
    const uint32_t code = uint32_t(event->word[0]);
    switch (code) {
    case UIEV_DESTROY: {
        if (!ctx)
            return 0;
        palette_release(tk, doc);
        popups_release(tk, doc);
        vg_free(ctx, doc->tool_slots);
        if (doc->status_content) {
            vg_free(ctx, doc->status_content->text);
            vg_free(ctx, doc->status_content->items);
            vg_free(ctx, doc->status_content);
        }
        while (vgi_view_node *n = doc->registered_views) {
            doc->registered_views = n->next;
            vg_free(ctx, n);
        }
        if (doc->colour_dialog)
            uicdd(tk, doc->colour_dialog);
        // An open layers dialog works on this document: it goes with it.
        if (ui_window *layers = doc->layers_dialog) {
            ui_window_attrs bound{};
            bound.mask = UIWA_CALLBACK;
            // The dialog's record is fetched while its window still exists and released once the
            // window has been destroyed, so it stays valid during the closing.
            void *record = uiwng(tk, layers, &bound) == 0 ? bound.user_data : nullptr;
            remuwse(tk, layers, 1, nullptr, nullptr);
            remuwdp(tk, layers);
            uiwnd(tk, layers);
            vgi_layers_dialog_release(tk, ctx, record);
        }
        if (vgi_menu_observer *observer = doc->attribute_observer) {
            vg_free(ctx, observer->snapshot);
            vg_free(ctx, observer);
        }
        // Freed last, since the steps above read their pointers from this record.
        vg_free(ctx, doc);
        return 0;
    }
    case UIEV_VIEW_ACTIVATED:
        if (!uivwid(view) && (doc->focus_flags & 2))
            uitgta(tk, view);
        return 0;
    case EVENT_CUT:
    case EVENT_COPY:
    case EVENT_PASTE:
    case EVENT_CLEAR:
        clipboard_command(ctx, doc, code);
        return 0;
    case UIEV_KEY:
        event->word[1] = reinterpret_cast<uintptr_t>(view);
        // Clipboard keys are taken out first and marked in word[7]; other keys go on to vgikeh.
        if (const uint32_t command = clipboard_key(tk, ctx, event)) {
            clipboard_command(ctx, doc, command);
            event->word[7] = 1;
            return 0;
        }
        vgikeh(tk, event, ctx);
        return 0;
    case UIEV_RESIZE: {
        if (uivwid(view))
            return 0;
        ui_view_attrs size = view_request(0x10);
        uivrg(tk, view, &size);
        // Read before layout_children replaces them, as the panes need both old and new size to
        // keep their proportions.
        const int16_t old_w = doc->drawing_area_rect[2], old_h = doc->drawing_area_rect[3];
        doc->view_size[0] = size.width;
        doc->view_size[1] = size.height;
        layout_children(tk, doc);
        if (doc->palette_container) {
            ui_event e{};
            e.word[0] = VGI_EVENT_PALETTE_RESIZED;
            e.word[1] = reinterpret_cast<uintptr_t>(doc->palette_container);
            e.word[2] = uint32_t(uint16_t(size.height - doc->status_height));
            uiedvw(tk, doc->palette_container, &e);
        }
        if (doc->own_panes)
            vgidrz(tk, doc, old_w, doc->drawing_area_rect[2], old_h, doc->drawing_area_rect[3]);
        else {
            ui_event e{};
            e.word[0] = VGI_EVENT_AREA_RESIZED;
            e.word[2] = uint32_t(old_w);
            e.word[3] = uint32_t(old_h);
            e.word[4] = uint32_t(doc->drawing_area_rect[2]);
            e.word[5] = uint32_t(doc->drawing_area_rect[3]);
            vgidio(tk, doc, &e, doc->drawing_area);
        }
        uivwad(tk, doc->status_view, nullptr);
        return 0;
    }
    case VGI_EVENT_COMMAND_UPDATE: {
        // vgidio overwrites word[1], so the registered views get a fresh copy and not the one the
        // panes' round has altered. The update record is shared through the pointer in word[2] and
        // stays with the sender.
        ui_event copy = *event;
        vgidio(tk, doc, &copy, doc->drawing_area);
        copy = *event;
        vgidiv(tk, doc, &copy);
        return 0;
    }
    case VGI_EVENT_READOUT:
        // The status line takes over the content record with the event; when there is none, the
        // record is freed here.
        if (doc->status_view) {
            uiedvw(tk, doc->status_view, event);
        } else if (auto *content = reinterpret_cast<vgi_status_content *>(event->word[2])) {
            vg_free(ctx, content->text);
            vg_free(ctx, content->items);
            vg_free(ctx, content);
        }
        return 0;
    case VGI_EVENT_ACTIVATE_PANE: {
        auto *pane = reinterpret_cast<ui_view *>(event->word[2]);
        // A request for the pane that is already current ends here, which also stops a loop should
        // the focus change at the end ask for activation again.
        if (!pane || pane == doc->current_pane || uivwid(pane))
            return 0;
        if (doc->current_pane)
            vgiltb(tk, doc->current_pane);
        doc->current_pane = pane;
        follow_mirror(layout_of(pane));
        vgi_layout_attrs a{};
        a.mask = VGI_LA_BACKGROUND | VGI_LA_ALTERNATE;
        a.background_pattern = 0;
        a.alternate_pattern = 13;
        vgils(tk, pane, &a);
        // The menus' layout-option marks follow the new pane.
        if (doc->pane_observers) {
            zom_event changed{};
            changed.kind = 6;
            zomntf(tk, doc->pane_observers, 0, &changed);
        }
        // Focus moves last, so that handlers it sets off find current_pane and the pane's settings
        // already in place.
        uifst(tk, pane);
        return 0;
    }
    case VGI_EVENT_COMMAND_DONE:
    case VGI_EVENT_SELECT_MODE:
        // The palette switches the mode and shows it; without a palette strip the document
        // itself takes a one-shot tool back to selection.
        if (doc->palette_view) {
            uiedvw(tk, doc->palette_view, event);
            return 0;
        }
        // The tool stays selected if the lock is 2 or more or its mode is sticky.
        if (code == VGI_EVENT_COMMAND_DONE && ctx && ctx->modes && doc->tool_lock < 2 &&
            !ctx->modes[uint8_t(doc->current_mode)].sticky)
            doc->current_mode = VG_MODE_OBJECT_SELECTION;
        if (code == VGI_EVENT_SELECT_MODE)
            doc->current_mode = uint32_t(event->word[2]);
        return 0;
    case VGI_EVENT_SPLIT:
        vgidvu(tk, ctx, doc, event);
        return 0;
    case UIEV_POPUP_CHOSEN:
        // An item of a context menu shown over the document is a menu command of its window,
        // whose menu handler takes the view's commands as it takes its bar's.
        if (ui_window *window = uivwgw(tk, view))
            return uiedwn(tk, window, event);
        return 0;
    case VGI_EVENT_SHOW_TRACKER:
    case VGI_EVENT_HIDE_TRACKER:
    case VGI_EVENT_HIDE_ALL_TRACKERS:
    case VGI_EVENT_HANDLES:
    case VGI_EVENT_RESHAPE_HANDLES:
    case VGI_EVENT_LAYERS_REMOVED: {
        // The tool's feedback, and the selection handles a command hides before it runs and
        // shows again after, are drawn in every pane that shows its layer; a removed layer
        // leaves every pane, not only the one whose dialog removed it.
        ui_event copy = *event;
        vgidio(tk, doc, &copy, doc->drawing_area);
        return 0;
    }
    default:
        return 0;
    }
}

} // extern "C"
