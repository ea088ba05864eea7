// What the object model asks of the editor through its context's editor calls and the editor
// serves itself: a new object made as an undoable create in the window's document, a loaded
// palette's colours, and the editor's state given back when the host is done with the context.
#include "vgi_editor.h"

namespace {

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
}
