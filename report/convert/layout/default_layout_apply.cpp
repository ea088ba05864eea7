// The default layout applied from the layout editor: the dialog's choices written into the
// data model, the editor's objects stored, the text attributes and character cell of the new
// objects, the generator run on the area the tool gave (with the offer to use the whole
// region when it does not fit), and the region's graphic objects built again.
#include <algorithm>

#include "layout_editor.h"

#include "converter.h"
#include "definition.h"
#include "hfk_commands.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "run_context.h"
#include "runctl.h"
#include "ymbsh.h"

namespace {

// Turns one accepted set of dialog settings into finished layout objects. Control enters at
// dflt_dialog_apply, which records the style in the data model, stores the editor's present
// objects, asks dflt_text_attributes for a display tag, a cell size and a font, and runs
// dflt_generate until it gives a final result or the user declines. A nonzero result is carried
// into the layout's object list by take_generated_objects, and lay_rebuild_region builds the
// region from that list. The order matters, since the rebuild destroys the region's graphic
// objects and knows only what the definition holds.
enum { TAG_TEXTFORE = 1, TAG_LINEPAT = 3, TAG_LINEFORE = 4, TAG_LINEBACK = 5, TAG_FILLPAT = 6, TAG_FILLFORE = 7,
       TAG_FILLBACK = 8, TAG_DASH = 17, TAG_CAP = 18, TAG_JOIN = 19 };

// Generator style codes by the dialog's style index.
const int32_t kStyleCodes[6] = {DFLT_TABULAR, DFLT_MASTER_DETAIL, DFLT_FORM, DFLT_FORM_LETTER, DFLT_MAILING_LABEL,
                                DFLT_MATRIX};

// Indexed by the editor's region number, 0 to 3; region 0 adds no placing bit to the generator
// call.
const uint32_t kRegionBits[4] = {0, DEF_PLACE_ALL, DEF_PLACE_HEADER, DEF_PLACE_TRAILER};

// Reports the message at once and then clears the pending kind, code and flags, so that a later
// test for a pending error does not find this one again.
void show(run_context *rc, int32_t number)
{
    err_set_pending(rc, 4, uint32_t(number));
    err_report_pending(rc);
    rc->pending_kind = 0;
    rc->pending_code = 0;
    rc->pending_flags = 0;
}

// The generator's new objects join the module's list of all objects; the layout's own list,
// from which the editor builds its regions, takes those it does not hold yet, in that order
// (frames before what they hold).
void take_generated_objects(run_context *rc, lay_editor *e)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, e->module));
    ca_list *module_objects = m ? m->all_objects : nullptr;
    if (m)
        defmem_unlock(rc, e->module);
    auto *l = static_cast<defobj_layout *>(defmem_lock(rc, e->layout));
    ca_list *layout_objects = l ? l->lists[DEFLAYOUT_ALL] : nullptr;
    // A layout without a list gets an empty one here, while its record is still locked, because
    // the new pointer is written into that record.
    if (l && !layout_objects)
        layout_objects = l->lists[DEFLAYOUT_ALL] = calpcreate(rc->ca, 0, nullptr);
    if (l)
        defmem_unlock(rc, e->layout);
    if (!module_objects || !layout_objects)
        return;
    for (int32_t i = 0; i < calpnitems(rc->ca, module_objects); ++i) {
        auto *d = reinterpret_cast<defhandle *>(calpitem(rc->ca, module_objects, i));
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
        if (!h)
            continue;
        const uint8_t kind = h->kind;
        // Detached, excluded and parameter-form objects stay out of the layout's list. Kind and
        // state are copied out because h is not to be read after the unlock.
        const bool live = !(h->state & (DEFS_DETACHED | DEFS_EXCLUDED)) && !(h->format_flags & DEF_IN_PARAM_FORM);
        defmem_unlock(rc, d);
        const bool layout_kind = kind == DEFK_BOILERPLATE || kind == DEFK_GRAPHICS || kind == DEFK_FRAME ||
                                 kind == DEFK_MATRIX || kind == DEFK_FIELD || kind == DEFK_ANCHOR ||
                                 kind == DEFK_BUTTON;
        // The search keeps the list free of duplicates, so a second run adds only handles that are
        // new. A failed insert becomes a pending error and ends the walk; the objects taken so far
        // stay in the list.
        if (layout_kind && live && calpfind(rc->ca, layout_objects, uintptr_t(d)) < 0 &&
            calpinsert(rc->ca, layout_objects, -2, uintptr_t(d)) != 0) {
            err_pending_from_common_area(rc);
            return;
        }
    }
}

}  // namespace

// The result is null both without an editor and for a region outside 0 to 3.
vg_object *lay_region_group(vg_context *ctx, int32_t region)
{
    lay_editor *e = lay_editor_of(ctx);
    return e && region >= 0 && region < 4 ? e->groups[region] : nullptr;
}

// Replaces the region's graphic objects with new ones built from the layout's list. Changes not
// yet stored in the definition are lost, so the caller stores them first, as dflt_dialog_apply
// does. Without a current editor, or for a region outside 0 to 3, nothing happens.
void lay_rebuild_region(run_context *rc, int32_t region)
{
    lay_editor *e = rc->ui_shell && rc->ui_shell->current
                        ? static_cast<lay_editor *>(rc->ui_shell->current->editor_words[1])
                        : nullptr;
    if (!e || region < 0 || region > 3)
        return;
    vg_context *ctx = &e->display->graphics;
    // The pending command refers to objects about to go: it is committed first.
    if (ctx->pending_command) {
        const uint8_t row = ctx->pending_command->row;
        if (row < ctx->command_count && ctx->commands[row].commit)
            ctx->commands[row].commit(ctx, e->root);
        // The commit may have ended the command itself, so the pointer is tested again before the
        // command is closed here.
        if (ctx->pending_command)
            vgcfoh(ctx);
    }
    auto *g = reinterpret_cast<vg_group *>(e->groups[region]);
    // The members are copied out first, so that neither the removal nor the destruction walks the
    // group's own array while it changes. The panel group is left where it is.
    std::vector<vg_object *> old;
    for (int32_t i = 0; i < g->count; ++i)
        if (g->members[i] != e->panel_group)
            old.push_back(g->members[i]);
    // The objects leave the group before they are destroyed; otherwise the group would hold
    // pointers to freed objects.
    if (!old.empty())
        vgogcd(ctx, e->groups[region], old.data(), int32_t(old.size()), 0);
    for (vg_object *o : old)
        vg_destroy(ctx, o);
    ca_list *all = nullptr;
    if (auto *l = static_cast<defobj_layout *>(defmem_lock(rc, e->layout))) {
        all = l->lists[DEFLAYOUT_ALL];
        defmem_unlock(rc, e->layout);
    }
    lay_build_region_objects(ctx, all, region);
    ctx->changed = 0;
    if (e->view && rc->store_context)
        uivwad(static_cast<ut_context *>(rc->store_context), e->view, nullptr);
}

// Returns the display tag for the new objects and fills in the cell size and font. The font is the
// editor's default even when use_editor is 0; without an editor it is null, the cell stays 1 by 1
// and the current module is used.
defhandle *dflt_text_attributes(run_context *rc, lay_editor *e, int32_t use_editor, int32_t *cell_width,
                                int32_t *cell_height, ui_font **font)
{
    // Indexed by the TAG_ values, the highest of which is 19, hence 20 entries; tags not assigned
    // below stay 0.
    uint16_t attributes[20] = {};
    int32_t pen_width = 0;
    uint32_t flags = 0;
    *font = e ? static_cast<ui_font *>(e->display->graphics.default_font) : nullptr;
    if (use_editor && e) {
        const vg_context &g = e->display->graphics;
        attributes[TAG_LINEFORE] = g.default_attributes[0];
        attributes[TAG_LINEBACK] = g.default_attributes[1];
        attributes[TAG_LINEPAT] = g.default_attributes[2];
        attributes[TAG_FILLFORE] = g.default_attributes[3];
        attributes[TAG_FILLBACK] = g.default_attributes[4];
        attributes[TAG_FILLPAT] = g.default_attributes[5];
        attributes[TAG_DASH] = g.default_attributes[6];
        attributes[TAG_CAP] = g.default_cap;
        attributes[TAG_JOIN] = g.default_join;
        attributes[TAG_TEXTFORE] = g.default_text_colour;
        pen_width = g.default_line_width;
        flags = uint32_t(g.default_3d_style);
    } else {
        // Without the editor's settings the new objects have no edge and no fill.
        attributes[TAG_TEXTFORE] = 0;
        attributes[TAG_LINEPAT] = 255;
        attributes[TAG_LINEFORE] = 0;
        attributes[TAG_LINEBACK] = 1;
        attributes[TAG_FILLPAT] = 255;
        attributes[TAG_FILLFORE] = 0;
        attributes[TAG_FILLBACK] = 1;
        attributes[TAG_DASH] = 0;
        attributes[TAG_CAP] = 0;
        attributes[TAG_JOIN] = 32;
    }
    defhandle *module = e ? e->module : rc->current_module;
    defhandle *tag = defobj_find_display_tag(rc, module, attributes, nullptr, nullptr, nullptr, pen_width, flags);
    // The cell: the layout's character cell in cell layouts, else the font's.
    *cell_width = *cell_height = 1;
    // A page 81920 wide with 80 characters across gives a cell 1024 wide. The tests for positive
    // counts also guard the divisions.
    if (e && (e->run_flags & 0x100) && e->char_width > 0 && e->char_height > 0) {
        *cell_width = e->page_width / e->char_width;
        *cell_height = e->page_height / e->char_height;
    } else if (e && *font && rc->store_context) {
        ui_font_metrics m{};
        m.mask = 0x140;
        uifngm(static_cast<ut_context *>(rc->store_context), *font, &m);
        // Font sizes are scaled from dots to 8192 units an inch, and 1 is added after the division
        // cuts off the fraction: 8 dots at 96 dpi give 682 + 1 = 683.
        const int32_t dpi = e->dpi > 0 ? e->dpi : 96;
        *cell_width = m.maximum_width * 8192 / dpi + 1;
        *cell_height = m.line_spacing * 8192 / dpi + 1;
    }
    return tag;
}

// Returns 0 when nothing was generated: bad settings, a failed store, a generator result of 0 or a
// declined offer. The style is checked first because it indexes kStyleCodes.
int32_t dflt_dialog_apply(run_context *rc, const dflt_dialog_settings *settings)
{
    lay_editor *e = lay_get_editor(rc);
    if (!e || !settings || settings->style < 0 || settings->style > 5)
        return 0;
    defobj_mark_modified(rc, e->module);
    if (auto *m = static_cast<defobj_module *>(defmem_lock(rc, e->module))) {
        defhandle *model = m->data_model;
        defmem_unlock(rc, e->module);
        if (auto *d = model ? static_cast<defobj_header *>(defmem_lock(rc, model)) : nullptr) {
            // The style code shares one number with two flags, 0x4000 for the editor's attributes
            // and 0x8000 for the report level; the dialog splits them again when it opens.
            uint32_t type = uint32_t(kStyleCodes[settings->style]);
            if (settings->use_editor_attributes)
                type |= 0x4000;
            if (settings->include_report_level)
                type |= 0x8000;
            defobj_stored_int_set(rc, d, "DFLT_TYPE", type);
            d->state |= DEFS_CHANGED;
            defmem_unlock(rc, model);
        }
    }
    // This must come before the generator and the rebuild, because the rebuild drops the region's
    // graphic objects and restores only stored ones.
    if (lay_store_layout_in_definition(rc, e->document, 1))
        return 0;
    int32_t cell_width = 1, cell_height = 1;
    ui_font *font = nullptr;
    defhandle *tag = dflt_text_attributes(rc, e, settings->use_editor_attributes, &cell_width, &cell_height, &font);
    const dflt_font_record measure{static_cast<ut_context *>(rc->store_context), 8192, e->dpi > 0 ? e->dpi : 96};
    dflt_rect rect{settings->rect[0], settings->rect[1], settings->rect[2], settings->rect[3]};
    const uint32_t region = kRegionBits[std::clamp(e->region, 0, 3)];
    int32_t result = 0;
    // The editor shows the layout on a display: the generator lays out in the layout's units.
    const int32_t display = rc->display;
    // The old value is put back after the loop, so every way out of the loop has to be a break and
    // not a return.
    rc->display = 1;
    for (;;) {
        result = dflt_generate(rc, kStyleCodes[settings->style], &rect, region, tag, cell_width, cell_height, font,
                               font ? &measure : nullptr);
        if (result != 2)
            break;
        // Result 2 means that the area is too small. If the rectangle is already open there is
        // nothing larger to offer, so the message ends the attempt.
        if (rect.width == DFLT_OPEN) {
            show(rc, 1108);
            result = 0;
            break;
        }
        const int32_t answer = fe_alert(rc, 2, 20136, nullptr, 20100, 10307, 0, 1, 0, nullptr);
        if (answer == 1) {
            // Only the width and height are opened; x and y stay as the tool gave them, and the
            // generator runs again.
            rect.width = rect.height = DFLT_OPEN;
            continue;
        }
        if (answer == 2) {
            result = 0;
            break;
        }
    }
    rc->display = display;
    if (result) {
        // The new handles must be in the layout's list before the rebuild, which reads that list
        // alone.
        take_generated_objects(rc, e);
        lay_rebuild_region(rc, e->region);
        if (e->document && e->document->listeners)
            shell_listeners_fire_arg(rc, e->document->listeners, DEFK_LAYOUT, e->module, 1);
    }
    return result;
}
