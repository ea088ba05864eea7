// The editor's import and export commands as the menu and the report programs' image views
// call them: drawings and colour tables through the import and export dialogs, images to and
// from files through the media library's image dialogs, the drawing's shown layers gathered
// into a temporary group for export.
//
//   vgimim             import: 29184 a drawing, 29185 a colour table, 29186 an image
//   vgimex             export: 29188 the shown layers, 29189 the colour table, 29190 an image
//   vgimext, vgimexr   the temporary export group made and released
#include <cstring>
#include <string>
#include <vector>

#include "hfk_objects.h"
#include "kolvane.h"
#include "rem.h"
#include "mm_image.h"
#include "mm_widgets.h"
#include "vgi_dialogs.h"
#include "vgi_document.h"
#include "vgi_editor.h"
#include "vgi_image_commands.h"
#include "vgi_import_export.h"
#include "vgi_module_browse.h"
#include "vgit.h"

namespace {

constexpr vg_status kMediaNotStarted = VG_TOOLKIT_FAILED;
constexpr vg_status kImageUnreadable = 0x5FFF01FBu;
constexpr vg_status kImageUnwritable = 0x5FFF01F7u;
constexpr uint32_t kDatabaseStorage = MMRP_RESERVED; // a media dialog's source or target: the database

// The media dialogs' database button: with a login and the host's module browse record, it
// runs the module browse for an image module and marks the dialog's source or target as the
// database (kind 32); the chosen name stays in the record.
struct database_button {
    graphics_context *ctx = nullptr;
    vgi_module_browse *record = nullptr;
    bool exporting = false;
    std::string label;
};

int32_t fetch_module(void *user, mmrp_descriptor *descriptor, int32_t *abandoned) {
    auto *b = static_cast<database_button *>(user);
    *abandoned = 1;
    if (!b->record)
        return 1;
    vgi_module_browse_attrs attrs{};
    attrs.mask = VGI_MB_MODE | VGI_MB_KIND | VGI_MB_TYPE | VGI_MB_QUALIFY | VGI_MB_NAME;
    attrs.mode = b->exporting ? 4 : 3;
    attrs.kind = 1;
    attrs.type = vg_string{const_cast<char *>("vg "), 3, 0};
    attrs.qualify = 1;
    if (vgidbst(b->ctx->toolkit, b->ctx, b->record, &attrs) != 0)
        return 12;
    int32_t cancelled = 1;
    if (const vg_status s = vgidbr(b->ctx->toolkit, b->ctx, b->record, &cancelled))
        vgeerh(vgu_object_context(b->ctx), s);
    if (cancelled || !b->record->name.text)
        return 0;
    *abandoned = 0;
    *descriptor = mmrp_descriptor{};
    descriptor->kind = kDatabaseStorage;
    return 0;
}

// The button, when the context is connected and the document's host gives a browse record.
bool offer_database(graphics_context *ctx, vgi_document *doc, bool exporting, database_button *b) {
    if (!ctx->database_logon || !ctx->connected_user || !doc)
        return false;
    auto provider = reinterpret_cast<vgi_module_browse_provider>(doc->module_browse);
    b->record = provider ? provider(doc->module_browse_data) : nullptr;
    if (!b->record)
        return false;
    b->ctx = ctx;
    b->exporting = exporting;
    vg_string label{};
    if (vgusgr(ctx, "vgi", "db", vgvq, &label) == 0 && label.text) {
        b->label.assign(label.text, size_t(vgusln(ctx, &label)));
        remcfr(ctx->toolkit, label.text);
    }
    return true;
}

vgit_location database_location(const graphics_context *ctx) {
    vgit_location location{};
    location.kind = VGIT_DATABASE_STORE;
    location.connect_words[0] = ctx->database_logon;
    location.connect_words[1] = "";
    return location;
}

template <typename Kind> void add_button(Kind *kind, database_button *b) {
    kind->mask |= MMIO_CLIENT | MMIO_CLIENT_ENABLED;
    kind->client_label = ut_tkstring{const_cast<char *>(b->label.c_str()), -1, 0};
    kind->fetch = fetch_module;
    kind->user = b;
    kind->client_enabled = 1;
}

// A file the image library cannot read may be a store file of the system's own format holding
// an image module: its one image, read from the module's long field, becomes an entry of the
// image table (*index). False when the file holds no such module or its image cannot be read.
bool stored_image(graphics_context *ctx, const mmoi_read_request &request, uint16_t *index) {
    if (request.storage.kind != MMRP_FILE || !request.storage.u.path.text)
        return false;
    if ((request.mask & MMOI_RQ_CODE) && request.code[0] && std::strcmp(request.code, "QNDL") != 0)
        return false;
    ut_context *tk = ctx->toolkit;
    vg_context *vc = vgu_object_context(ctx);
    const std::string path(request.storage.u.path.text, request.storage.u.path.length < 0
                                                            ? std::strlen(request.storage.u.path.text)
                                                            : size_t(request.storage.u.path.length));
    vgit_location location{};
    location.kind = VGIT_FILE_STORE;
    location.file_name = path.c_str();
    uint8_t product[8], modtype[8];
    vgitt2v(tk, product, "vg ");
    vgitt2v(tk, modtype, "image");
    ros_options options{};
    rosRArr *modules = nullptr;
    vg_status status = vgitgl(ctx, &options, &location, &modules, vgittmtb, product, modtype, nullptr, 1);
    if (status == 0 && modules && modules->count > 0) {
        const auto *module = static_cast<const vgit_module_row *>(modules->recP[0]);
        int32_t imageid = 0;
        status = vgitiid(vc, &location, module->owner, int32_t(module->modid), &imageid);
        if (!vg_is_fatal(status))
            vgehfk(&status, vgitli(vc, &location, module->owner, int32_t(module->modid), 0, imageid, index));
    } else if (status == 0) {
        status = kImageUnreadable;
    }
    if (modules)
        vgitfe(tk, location.store, modules, &vgitm0db);
    if (location.store)
        roscls(tk, location.store);
    return status == 0 && *index < vc->images->count && vc->images->entries[*index] &&
           vc->images->entries[*index]->image;
}

// The image file the user picks in the media library's import dialog, read through the image
// library, or the image module chosen through its database button, loaded into the image table
// (*index); null with *status 0 when the user cancelled.
ui_image_source *chosen_image(graphics_context *ctx, vgi_document *doc, uint16_t *index, bool *in_table,
                              vg_status *status) {
    ut_context *tk = ctx->toolkit;
    *status = 0;
    *in_table = false;
    // The widget library counts its users: started here, it is shut down again here.
    if (mmmwst(tk) != 0) {
        *status = kMediaNotStarted;
        return nullptr;
    }
    mmii_kind kind{};
    database_button button;
    if (offer_database(ctx, doc, false, &button))
        add_button(&kind, &button);
    mmio_dialog *dialog = mmiic(tk, nullptr, &kind);
    if (!dialog) {
        mmmwsd(tk);
        *status = kMediaNotStarted;
        return nullptr;
    }
    int32_t cancelled = 0;
    ui_image_source *image = nullptr;
    if (mmiiru(tk, dialog, &cancelled) != 0) {
        vgetk(tk, status);
    } else if (!cancelled) {
        mmii_kind got{};
        got.mask = MMIO_REQUEST;
        uiwsbs(tk, 1);
        if (mmiig(tk, dialog, &got) == 0) {
            if (got.request.storage.kind == kDatabaseStorage && button.record) {
                vg_context *vc = vgu_object_context(ctx);
                vgit_location location = database_location(ctx);
                *status = vgitlim(vc, &location, &button.record->name, index);
                if (location.store)
                    roscls(tk, location.store);
                if (*status == 0 && *index < vc->images->count && vc->images->entries[*index]) {
                    image = static_cast<ui_image_source *>(vc->images->entries[*index]->image);
                    *in_table = true;
                }
            } else if (!(image = mmoisc(tk, &got.request)) && stored_image(ctx, got.request, index)) {
                image = static_cast<ui_image_source *>(vgu_object_context(ctx)->images->entries[*index]->image);
                *in_table = true;
            }
            mmiif(tk, &got);
        }
        uiwsbs(tk, 0);
        // The image library refuses a file it cannot read without a word (an unsupported
        // kind of pixels among them), so the person who chose it is told here.
        if (!image && !*status) {
            *status = kImageUnreadable;
            vgiash(ctx, 3, 1, 1, "ok", "vgegimag", nullptr);
        }
    }
    mmiid(tk, dialog);
    mmmwsd(tk);
    return image;
}

// Command 29186: the chosen image becomes an entry of the context's image table and an image
// object made by command 19 on the current pane's active layer at the pane's scroll position,
// unless it lies past the drawing's limits and the user lets it go.
vg_status import_image(graphics_context *ctx, vgi_document *doc, const vgi_import_export_request *request) {
    ut_context *tk = ctx->toolkit;
    vg_context *vc = vgu_object_context(ctx);
    const vgi_layout_view *lv =
        doc && doc->current_pane ? static_cast<const vgi_layout_view *>(uivrgi(doc->current_pane)) : nullptr;
    // Without a pane there is no layer to receive the image: nothing is asked, and the caller
    // hears that the command could not run.
    if (!lv || !lv->active_layer)
        return kMediaNotStarted;
    vg_status status = 0;
    uint16_t index = 0;
    bool in_table = false;
    ui_image_source *image = chosen_image(ctx, doc, &index, &in_table, &status);
    if (!image)
        return status;
    if (!in_table)
        vgehfk(&status, vgoiin(vc, &index, image, nullptr));
    if (vg_is_fatal(status)) {
        uiimsd(tk, image);
        return status;
    }
    // Its size on the page: its pixels at its own resolution, the screen's when it has none,
    // as the image object sizes itself.
    ui_image_source_desc size{};
    size.mask = UI_IMS_SIZE;
    uiimsg(tk, image, &size);
    mmoi_property_record resolution{};
    resolution.mask = MMOI_PR_RESOLUTION;
    int32_t across = vc->dpi_x, down = vc->dpi_y;
    if (mmoistg(tk, image, &resolution) == 0) {
        if (resolution.horizontal)
            across = resolution.horizontal;
        if (resolution.vertical)
            down = resolution.vertical;
        if (resolution.unit == 1) {
            across = across * 254 / 100;
            down = down * 254 / 100;
        }
    }
    vg_rect area{0, 0, 0, 0};
    vgunsc(size.width, ctx->units_per_inch_x, across > 0 ? across : 96, 0, &area.width);
    vgunsc(size.height, ctx->units_per_inch_y, down > 0 ? down : 96, 0, &area.height);
    const vg_rect limits{0, 0, int32_t(doc->drawing_width / (doc->drawing_width_divisor ? doc->drawing_width_divisor : 1)),
                         int32_t(doc->drawing_height / (doc->drawing_height_divisor ? doc->drawing_height_divisor : 1))};
    const bool refuse = request && request->extent_rule;
    int32_t answer = 0;
    vguclim(vc, nullptr, &area, 1, nullptr, &limits, refuse ? "vgiaextn" : "vgiaexty", nullptr, &answer);
    if (answer == (refuse ? 1 : 4)) {
        // Let go: the toolkit image and its table entry.
        vg_image_entry *entry = vc->images->entries[index];
        vc->images->entries[index] = nullptr;
        vg_free(vc, entry);
        uiimsd(tk, image);
        return status;
    }
    if (vgimde(ctx, doc->view, VGI_IMPORT_IMAGE))
        return status;
    vgoi_record record{};
    record.base.mask = 0x80;
    record.base.cls = VG_CLASS_IMAGE;
    record.mask = 0x1 | 0x4;
    record.index = index;
    const int16_t shift = int16_t(-lv->zoom);
    vgunsc(lv->scroll_x, ctx->units_per_inch_x, vc->dpi_x, shift, &record.origin.x);
    vgunsc(lv->scroll_y, ctx->units_per_inch_y, vc->dpi_y, shift, &record.origin.y);
    vgehfk(&status, vc->editor.create_object ? vc->editor.create_object(vc, lv->active_layer, &record, doc->view)
                                             : kMediaNotStarted);
    return status;
}

vg_status open_dialog(graphics_context *ctx, void *view, const char *name, vgi_dialog_callback callback,
                      vgi_import_export_request *request) {
    return vgibsh(ctx, "vgi", name, view, callback, sizeof(vgi_import_export_dialog), request, 1, vgvq);
}

// Command 29190: the one selected image of the current pane's active layer written as an image
// file, or the selected objects drawn into a picture file, where the media library's image
// export dialog says.
vg_status export_image(graphics_context *ctx, vgi_document *doc) {
    ut_context *tk = ctx->toolkit;
    vg_context *vc = vgu_object_context(ctx);
    const vgi_layout_view *lv =
        doc && doc->current_pane ? static_cast<const vgi_layout_view *>(uivrgi(doc->current_pane)) : nullptr;
    if (!lv || !lv->active_layer)
        return kMediaNotStarted;
    std::vector<vg_object *> selected;
    const auto *layer = reinterpret_cast<const vg_group *>(lv->active_layer);
    for (int32_t i = 0; i < layer->count; ++i)
        if (layer->members[i]->flags & VG_FLAG_SELECTED)
            selected.push_back(layer->members[i]);
    vg_object *image_object = nullptr;
    if (selected.size() == 1 && vglsup(vc, VG_CLASS_IMAGE, selected[0]->cls))
        image_object = selected[0];
    if (mmmwst(tk) != 0)
        return kMediaNotStarted;
    mmie_kind kind{};
    database_button button;
    // Only an image goes to the database: a picture of several objects is a file.
    if (image_object && offer_database(ctx, doc, true, &button))
        add_button(&kind, &button);
    mmio_dialog *dialog = mmiec(tk, nullptr, &kind);
    if (!dialog) {
        mmmwsd(tk);
        return kMediaNotStarted;
    }
    vg_status status = 0;
    int32_t cancelled = 0;
    mmie_kind chosen{};
    chosen.mask = MMIO_REQUEST;
    bool have = false;
    if (mmieru(tk, dialog, &cancelled) != 0)
        vgetk(tk, &status);
    else if (!cancelled)
        have = mmieg(tk, dialog, &chosen) == 0;
    mmied(tk, dialog);
    mmmwsd(tk);
    if (!have)
        return status;
    const mmoi_write_request &request = chosen.request;
    uiwsbs(tk, 1);
    if (image_object && request.storage.kind == kDatabaseStorage && button.record) {
        const auto *io = reinterpret_cast<const vg_image_object *>(image_object);
        vg_image_entry *entry =
            vc->images && io->index < vc->images->count ? vc->images->entries[io->index] : nullptr;
        vgit_location location = database_location(ctx);
        vgehfk(&status, entry ? vgitsim(vc, &location, &button.record->name, io->index, entry->references, 0)
                              : kImageUnwritable);
        if (location.store)
            roscls(tk, location.store);
    } else if (image_object) {
        const auto *io = reinterpret_cast<const vg_image_object *>(image_object);
        vg_image_entry *entry =
            vc->images && io->index < vc->images->count ? vc->images->entries[io->index] : nullptr;
        ui_image_sink *sink = entry && entry->image ? mmoikc(tk, &request) : nullptr;
        if (!sink || uiimcp(tk, sink, static_cast<ui_image_source *>(entry->image), nullptr, nullptr, nullptr) != 0)
            vgehfk(&status, kImageUnwritable);
        if (sink)
            uiimkd(tk, sink);
    } else if (request.storage.kind == MMRP_FILE && request.storage.u.path.text) {
        // A picture of the selection at the screen's scale.
        const vg_view_transform t{vc->dpi_y, ctx->units_per_inch_y, vc->dpi_x, ctx->units_per_inch_x, 0, 0, 0};
        const std::string path(request.storage.u.path.text, request.storage.u.path.length < 0
                                                             ? std::strlen(request.storage.u.path.text)
                                                             : size_t(request.storage.u.path.length));
        vg_export_target target{};
        target.kind = 2;
        target.path = path.c_str();
        std::memcpy(target.format, request.code, sizeof target.format);
        target.compression = request.codec;
        target.colour_model = -1;
        vgehfk(&status, vgexobs(vc, selected.data(), int32_t(selected.size()), &t, nullptr, &target, 0));
    }
    uiwsbs(tk, 0);
    mmief(tk, &chosen);
    return status;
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
        return import_image(ctx, doc, request);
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
        return export_image(ctx, doc);
    default:
        request = {nullptr, 2, 0};
        return open_dialog(ctx, view, "vgibex", vgibex, &request);
    }
}
