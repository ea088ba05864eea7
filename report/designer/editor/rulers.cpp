// The rulers of an editor window and the shell's page frame: the rulers follow the extent of
// the selection (or of one object) and the printable area of the shell's printer, which
// printer set-up reads into the shell in drawing units. The ruler items themselves are the
// shell's (view_items.cpp there), which the layout editor reaches too.
//
// Entry points: disp_update_selection_rulers, disp_page_setup_from_printer,
// disp_show_ole_geometry.
#include <algorithm>

#include "report_editor.h"

#include "kolvane_dialogs.h"
#include "kolvane_drawing.h"
#include "layout_editor.h"
#include "run_context.h"
#include "vgi_document.h"
#include "ymbsh.h"

namespace {

constexpr int32_t kUnitsPerInch = 8192;

void walk_bounds(vg_context *ctx, vg_object *o)
{
    if (!o)
        return;
    if (o->cls == VG_CLASS_GROUP) {
        auto *g = reinterpret_cast<vg_group *>(o);
        for (int32_t i = 0; i < g->count; ++i)
            walk_bounds(ctx, g->members[i]);
    }
    if (const vg_class &c = ctx->util.classes[o->cls]; c.bb)
        c.bb(ctx, o, 2);
}

}  // namespace

void disp_update_selection_rulers(run_context *rc, shell_document_record *document)
{
    pform_editor *e = pform_editor_of(document);
    if (!e)
        return;
    (void)rc;
    walk_bounds(&e->field.graphics, e->root);
    gob_set_ruler_items(&e->field.graphics, nullptr, e->window, 0, 0);
}

int32_t disp_page_setup_from_printer(run_context *rc)
{
    shell_record *shell = rc->ui_shell;
    if (!shell)
        return 0;
    ut_context *tk = static_cast<ut_context *>(rc->store_context);
    auto *printer = static_cast<ui_surface *>(shell->printer);
    std::fill(shell->page_frame, shell->page_frame + 4, 0);
    if (printer) {
        ui_printer_attrs page{};
        page.mask = UIPRA_PAGE_SIZE | UIPRA_OFFSET;
        if (const int status = uiprg(tk, printer, &page); status != 0) {
            err_set_pending(rc, 2, uint32_t(status));
            return 2;
        }
        ui_surface_info info{};
        info.mask = UISFI_RESOLUTION;
        if (const int status = uisfg(tk, printer, &info); status != 0) {
            err_set_pending(rc, 2, uint32_t(status));
            return 2;
        }
        // Device units to drawing units: the view of a drawing at the printer's resolution.
        const vg_view_transform t{info.y_resolution, kUnitsPerInch, info.x_resolution, kUnitsPerInch, 0, 0, 0};
        const vg_view_rect area{page.offset_x, page.offset_y, page.page_width, page.page_height};
        vg_rect frame{};
        if (const vg_status s = vgucrf(&t, &frame, &area); vg_is_fatal(s)) {
            err_set_pending(rc, 8, s);
            return int32_t(s);
        }
        shell->page_frame[0] = std::max(frame.x, 0);
        shell->page_frame[1] = std::max(frame.y, 0);
        shell->page_frame[2] = frame.width;
        shell->page_frame[3] = frame.height;
    }
    // Every open display's rulers show the new page.
    for (int32_t i = 0; shell->displays && i + 1 < calpnitems(rc->ca, shell->displays); i += 2) {
        auto *e = reinterpret_cast<pform_editor *>(calpitem(rc->ca, shell->displays, i));
        gob_set_ruler_items(&e->field.graphics, nullptr, e->window, 1, 0);
    }
    return 0;
}

void disp_show_ole_geometry(run_context *rc, void *display, void *graphic_object, int32_t current_window,
                            int32_t first, int32_t second)
{
    shell_record *shell = rc ? rc->ui_shell : nullptr;
    for (int32_t i = 0; shell && shell->documents && i < calpnitems(rc->ca, shell->documents); ++i) {
        auto *document = reinterpret_cast<shell_document_record *>(calpitem(rc->ca, shell->documents, i));
        vg_context *ctx = nullptr;
        ui_window *window = nullptr;
        // The display is one of a document's editors: its parameter form or its layout. A
        // module's objects are in display mode in the designer, so the layout's rulers are
        // never asked for the page frame, which only the form's record knows the run of.
        if (pform_editor *e = pform_editor_of(document); e && &e->field.graphics == display) {
            ctx = &e->field.graphics;
            window = e->window;
        } else if (auto *l = static_cast<lay_editor *>(document->editor_words[1]);
                   l && l->display && &l->display->graphics == display) {
            ctx = &l->display->graphics;
            window = l->window;
        }
        if (!ctx)
            continue;
        if (current_window)
            window = shell->active_window;
        gob_get_object_geometry(ctx, static_cast<vg_object *>(graphic_object), window, first, 1, second);
        return;
    }
}
