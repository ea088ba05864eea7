// What the object model asks of the editor through its context's editor calls and the editor
// serves itself: a new object made as an undoable create in the window's document, a loaded
// palette's colours, a document's page size and zoom, a switch of its panes' layout direction,
// and the editor's state given back when the host is done with the context.
#include "hfk_text.h"
#include "kolvane.h"
#include "vgi_dialogs.h"
#include "vgi_editor.h"

namespace {

const vgi_layout_view *current_pane(ui_view *document_view) {
    const auto *doc = document_view ? static_cast<const vgi_document *>(uivrgi(document_view)) : nullptr;
    return doc && doc->current_pane ? static_cast<const vgi_layout_view *>(uivrgi(doc->current_pane)) : nullptr;
}

// The page of the document's current pane in pixels at its zoom, and that zoom.
vg_status view_size(vg_context *, void *window, int32_t *width, int32_t *height, int16_t *shift) {
    const vgi_layout_view *lv = current_pane(static_cast<ui_view *>(window));
    if (!lv)
        return VG_NULL_OBJECT;
    *width = lv->page_width;
    *height = lv->page_height;
    *shift = lv->zoom;
    return 0;
}

// The panes show the page the other way round: the reading-direction record takes the mirror
// width of the current pane, and every pane paints again.
vg_status switch_views(vg_context *ctx, void *window, int32_t) {
    auto *doc = window ? static_cast<vgi_document *>(uivrgi(static_cast<ui_view *>(window))) : nullptr;
    const vgi_layout_view *lv = current_pane(static_cast<ui_view *>(window));
    if (!doc || !lv)
        return 0;
    if (ctx->direction)
        ctx->direction->view_width = lv->page_width - 2 * lv->base_x;
    for (ui_view *pane : doc->panes)
        if (const auto *p = pane ? static_cast<const vgi_layout_view *>(uivrgi(pane)) : nullptr)
            uivwad(ctx->util.toolkit, p->content, nullptr);
    return 0;
}

vg_status create_object(vg_context *ctx, vg_object *parent, void *record, void *window) {
    return vgichd(ctx, parent, 19, VGI_DO, record, static_cast<ui_view *>(window));
}

vg_status map_colours(vg_context *ctx, ui_colour *values, uint16_t count, vg_object *a, vg_object *b, int install) {
    return vgiocm(ctx, values, count, a, b, install);
}

void release(vg_context *ctx) {
    vgiode(ctx);
    vgdmsh(ctx);
}

} // namespace

extern "C" void vgi_serve_editor_calls(vg_context *ctx) {
    ctx->editor.create_object = create_object;
    ctx->editor.map_colours = map_colours;
    ctx->editor.release = release;
    ctx->editor.view_size = view_size;
    ctx->editor.switch_views = switch_views;
    vgi_serve_alert_calls(ctx);
    // Re-wrapping, and the text files of the text object's import and export, are the text
    // tool's; the host names the files through the editor's file choice.
    vgtt_install(ctx, ctx->editor.choose_text_file, ctx->editor.choose_text_file_data);
}
