// The editor's import and export commands as the menu and the report programs' image views
// call them: drawings and colour tables through the import and export dialogs, the drawing's
// shown layers gathered into a temporary group for export.
//
//   vgimim             import: 29184 a drawing, 29185 a colour table, 29186 an image
//   vgimex             export: 29188 the shown layers, 29189 the colour table, 29190 an image
//   vgimext, vgimexr   the temporary export group made and released
#include <cstring>
#include <vector>

#include "hfk_objects.h"
#include "kolvane.h"
#include "vgi_editor.h"
#include "vgi_image_commands.h"
#include "vgi_import_export.h"

namespace {

constexpr vg_status kMediaNotStarted = VG_TOOLKIT_FAILED;

vg_status open_dialog(graphics_context *ctx, void *view, const char *name, vgi_dialog_callback callback,
                      vgi_import_export_request *request) {
    return vgibsh(ctx, "vgi", name, view, callback, sizeof(vgi_import_export_dialog), request, 1, vgvq);
}

} // namespace

extern "C" vg_status vgimext(graphics_context *ctx, vg_object *drawing, ui_window *window, vg_object **group,
                             vg_object ***members, int32_t *count) {
    vg_context *vc = vgu_object_context(ctx);
    *group = nullptr;
    *members = nullptr;
    *count = 0;
    vgi_document *doc = window ? vgidgew(ctx->toolkit, window) : nullptr;
    ui_view *pane = doc ? doc->current_pane : nullptr;
    vgog_record gr{};
    gr.base.mask = 0x80;
    gr.base.cls = VG_CLASS_GROUP;
    gr.mask = 0x4;
    gr.clip = 2;
    if (const vg_status s = vg_create(vc, group, &gr))
        return s;
    auto *g = reinterpret_cast<vg_group *>(drawing);
    std::vector<vg_object *> kept;
    for (int32_t i = 0; g && i < g->count; ++i)
        if (!pane || vgillr(ctx->toolkit, pane, g->members[i]))
            kept.push_back(g->members[i]);
    if (kept.empty())
        return 0;
    // The group names the layers without owning them: its member array is set directly, and
    // vgimexr takes it away again before the group goes.
    void *block = nullptr;
    if (const vg_status s = ctx->allocate(ctx->user_data, &block, kept.size() * sizeof(vg_object *)))
        return s;
    std::memcpy(block, kept.data(), kept.size() * sizeof(vg_object *));
    auto *made = reinterpret_cast<vg_group *>(*group);
    made->members = static_cast<vg_object **>(block);
    made->count = int32_t(kept.size());
    *members = made->members;
    *count = made->count;
    made->base.geometric = drawing->geometric;
    made->base.drawn = drawing->drawn;
    return 0;
}

extern "C" vg_status vgimexr(graphics_context *ctx, vg_object *, vg_object *group, vg_object **, int32_t) {
    if (!group)
        return 0;
    auto *g = reinterpret_cast<vg_group *>(group);
    if (g->members)
        ctx->release(ctx->user_data, g->members);
    g->members = nullptr;
    g->count = 0;
    vg_destroy(vgu_object_context(ctx), group);
    return 0;
}

extern "C" vg_status vgimim(graphics_context *ctx, vgi_document *doc, ui_window *window, int32_t command,
                            vgi_import_export_request *request) {
    void *view = doc ? static_cast<void *>(doc->view) : static_cast<void *>(window ? uiwngc(ctx->toolkit, window) : nullptr);
    switch (command) {
    case VGI_IMPORT_DRAWING:
        request->kind = 0;
        return open_dialog(ctx, view, "vgibim", vgibim, request);
    case VGI_IMPORT_COLOURS:
        request->kind = 3;
        return open_dialog(ctx, view, "vgibim", vgibim, request);
    case VGI_IMPORT_IMAGE:
        // Images come in through the media library's import dialog, which this build does not
        // start.
        return kMediaNotStarted;
    default:
        request->kind = 2;
        return open_dialog(ctx, view, "vgibim", vgibim, request);
    }
}

extern "C" vg_status vgimex(graphics_context *ctx, vgi_document *doc, ui_window *window, int32_t command) {
    void *view = doc ? static_cast<void *>(doc->view) : static_cast<void *>(window ? uiwngc(ctx->toolkit, window) : nullptr);
    vgi_import_export_request request{};
    switch (command) {
    case VGI_EXPORT_DRAWING: {
        vg_object *group = nullptr, **members = nullptr;
        int32_t count = 0;
        vg_object *drawing = doc ? doc->drawing : nullptr;
        if (const vg_status s = vgimext(ctx, drawing, window, &group, &members, &count)) {
            vgimexr(ctx, drawing, group, members, count);
            return s;
        }
        request = {group, 0, 0};
        const vg_status s = open_dialog(ctx, view, "vgibex", vgibex, &request);
        vgimexr(ctx, drawing, group, members, count);
        return s;
    }
    case VGI_EXPORT_COLOURS:
        request = {nullptr, 3, 0};
        return open_dialog(ctx, view, "vgibex", vgibex, &request);
    case VGI_EXPORT_IMAGE:
        return kMediaNotStarted;
    default:
        request = {nullptr, 2, 0};
        return open_dialog(ctx, view, "vgibex", vgibex, &request);
    }
}
