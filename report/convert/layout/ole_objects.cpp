// The layout OLE object class (class 20): a rectangle whose object lives in the report's object
// storage and, for the store, in its boilerplate's embedded compound file, kept with its cached
// presentation, which the editor shows in its box and the batch runner prints. An object of a
// class the machine registered can be converted to another class through its Object menu; the
// boilerplate then takes the tenant's new form when the layout is stored.
//
//   lay_ole_object_create   create slot: refused (0x5FFF006D) without the run's OLE, without
//                           the report's object holder or without the dialog's choice
//   conv_ole_insert_object_dialog, conv_ole_create_from_dialog, conv_local_free
//                           the insert-object dialog of the OLE tool and the object it chose
//   lay_ole_object_destroy  destroy slot: the object's hold on its storage goes with it
//   lay_ole_object_convert  convert slot: a copy written for the clipboard keeps its tenant, a
//                           paste rebuilds it and a duplicate clones it for the new object
//   conv_ole_keep_tenant, conv_ole_create_object, conv_ole_clone_object, ole_addref_copy
//                           tenants kept in the run's OLE state, rebuilt and copied
//   conv_ole_draw_object, conv_ole_user_type_narrow, conv_ole_release_view
//                           a tenant drawn in a layout view, its type name, its site released
//   lay_ole_object_follow   a new object waiting beside its graphic object is attached
//   lay_ole_object_attach   the new boilerplate takes the object (from lay_object_created)
//   lay_draw_object         draw: the rectangle, then the picture the object caches in its box
//   lay_ole_object_scale, lay_ole_object_highlight  the rectangle's, for the class
//   lay_ole_keep_objects    each boilerplate takes its tenant's object when that changed
//   lay_ole_static_picture  a static object's compound file from a device-independent bitmap
//   lay_paste_picture       Ctrl+V of a bitmap: a new OLE boilerplate holding it
//   lay_ole_site_of, gob_collect_ole_objects
//                           in the designer each OLE layout object is bound to its tenant
//                           in the report's container, which walks a display's tenants
//                           through the layout objects the editor's regions hold
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "layout_editor.h"

#include <fstream>
#include <iterator>

#include "ca_context.h"
#include "ca_list.h"
#include "class_slots.h"
#include "compound_file.h"
#include "definition.h"
#include "hfk_commands.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "ole_classes.h"
#include "ole_container.h"
#include "ole_dialogs.h"
#include "ole_objects.h"
#include "ole_pictures.h"
#include "ole_storage.h"
#include "run_context.h"
#include "vgi_editor.h"
#include "win.h"
#include "win_dc.h"
#include "win_dialogs.h"
#include "win_metafile.h"
#include "win_storage.h"
#include "ymbmenu.h"
#include "ymbsh.h"

namespace {

bool failed(vg_status s) { return vg_is_fatal(s) != 0; }

// The class id of a static device-independent bitmap, as the object's storage records it.
const uint8_t kStaticDib[16] = {0x16, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};

void put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

int32_t get32(const uint8_t *p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

// The width and height in pixels of a bitmap's header (a height below 0 is a top-down
// bitmap); false when the bytes are no bitmap of a size one can show.
bool dib_size(const std::vector<uint8_t> &dib, int32_t *width, int32_t *height)
{
    if (dib.size() < 40 || get32(dib.data()) < 40 || size_t(get32(dib.data())) > dib.size())
        return false;
    *width = get32(dib.data() + 4);
    const int32_t h = get32(dib.data() + 8);
    *height = h < 0 ? -h : h;
    return *width > 0 && *width <= 32767 && *height > 0 && *height <= 32767;
}

vg_status shown(run_context *rc, int32_t kind, uint32_t code)
{
    if (!rc)
        return 0;
    if (code && !(rc->pending_flags & ERR_PENDING_SET))
        err_set_pending(rc, kind, code);
    if (rc->pending_flags & ERR_PENDING_SET) {
        err_report_pending(rc);
        rc->pending_kind = 0;
        rc->pending_code = 0;
        rc->pending_flags = 0;
        err_free_saved_stack(rc, &rc->saved_error);
    }
    return 0;
}

defobj_module *lock_module(run_context *rc, defhandle *module)
{
    return module ? static_cast<defobj_module *>(defmem_lock(rc, module)) : nullptr;
}

// The aspect a stored object is shown in, as the tenant info beside its streams keeps it.
uint32_t stored_aspect(cf_storage *stg)
{
    uint8_t info[56] = {};
    long read = 0;
    if (cf_stream *s = cf_stream_open(stg, "\x03Tenant Info")) {
        read = cf_stream_read(s, 0, info, sizeof info);
        cf_stream_release(s);
    }
    return ole_tenant_info_aspect(info, uint32_t(std::max(read, 0L)));
}

// The picture an object's storage caches of the aspect it is shown in: a bitmap (a metafile
// played at its extent), with the metafile's bits when another aspect than the content (an
// icon) is cached as one; an empty bitmap when it caches none that can be shown.
lay_ole_picture cached_picture(const uint8_t *bytes, size_t size)
{
    lay_ole_picture picture;
    if (cf_storage *stg = bytes && size ? cf_open_memory(bytes, size, 0) : nullptr) {
        picture.aspect = stored_aspect(stg);
        char name[] = "\x02OlePres000";
        for (; picture.aspect != 1 && picture.metafile.empty() && name[10] <= '9'; ++name[10]) {
            cf_stream *s = cf_stream_open(stg, name);
            const int64_t length = s ? cf_stream_size(s) : 0;
            std::vector<uint8_t> cached(length > 16 && length < (int64_t(1) << 24) ? size_t(length) : 0);
            if (!cached.empty() && cf_stream_read(s, 0, cached.data(), cached.size()) == long(cached.size()) &&
                fmt_ole_presentation_aspect(cached.data(), uint32_t(cached.size())) == picture.aspect &&
                get32(cached.data() + 4) == 3) {
                // After the target device: aspect, index, advise flags, reserved, the extent, the
                // metafile's length and its bits.
                const size_t at = 8 + size_t(get32(cached.data() + 8)) + 24;
                const uint32_t bits = at + 4 <= cached.size() ? uint32_t(get32(cached.data() + at)) : 0;
                if (bits && bits <= cached.size() - at - 4)
                    picture.metafile.assign(cached.begin() + long(at) + 4, cached.begin() + long(at) + 4 + bits);
            }
            if (s)
                cf_stream_release(s);
        }
        cf_release(stg);
    }
    std::vector<uint8_t> file;
    if (bytes && size <= UINT32_MAX && fmt_ole_object_picture(bytes, uint32_t(size), &file) == 0 && file.size() > 14)
        picture.dib.assign(file.begin() + 14, file.end());
    int32_t w = 0, h = 0;
    if (!dib_size(picture.dib, &w, &h)) {
        picture.dib.clear();
        picture.metafile.clear();
    }
    return picture;
}

// The outline Show Objects gives a tenant: one pixel in the window's foreground, two pixels
// inside the object's box. Drawn only on a window, never into a picture or onto paper.
void draw_outline(lay_editor *e, ut_context *tk, const vg_rect &box)
{
    void *window = nullptr, *dc = nullptr;
    shell_get_view_surface(e->view, &window, &dc);
    if (!dc || box.width <= 4 || box.height <= 4)
        return;
    const int32_t foreground = uigrgf(tk);
    const ui_string solid{const_cast<char *>("solid"), -1, 0};
    uigrsp(tk, &solid);
    uigrsf(tk, int32_t(e->pixels[0]));
    uigrsw(tk, 1);
    const int16_t left = int16_t(box.x + 2), top = int16_t(box.y + 2);
    const int16_t right = int16_t(std::min(box.x + box.width - 3, 32767)),
                  bottom = int16_t(std::min(box.y + box.height - 3, 32767));
    ui_point outline[5] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    uiopln(tk, outline, 5);
    uigrsf(tk, foreground);
}

}  // namespace

vg_status lay_ole_object_scale(vg_context *ctx, vg_object *o, const vg_point *fixed, const vg_point *from,
                               const vg_point *to)
{
    // The picture is drawn into whatever box the object has: its extent is the box.
    return vgorsc(ctx, o, fixed, from, to);
}

vg_status lay_ole_object_highlight(vg_context *ctx, vg_object *o, const vg_point *size, int32_t kind,
                                   const vg_view_transform *t)
{
    return vgorhl(ctx, o, size, kind, t);
}

vg_status lay_draw_object(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *t)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return LAY_HIDDEN;
    const vg_status drawn = vgordr(ctx, o, area, t);
    lay_editor *e = lay_editor_of(ctx);
    if (failed(drawn) || !e)
        return drawn;
    run_context *rc = e->rc;
    defhandle *d = lay_shown_definition(e, o);
    ut_context *tk = ctx->util.toolkit;
    if (!d || !tk)
        return drawn;
    // The designer's tenant of the object says whether its outline shows, and the aspect it is
    // shown in: switched (by Convert), the boilerplate takes the tenant's new form first.
    ole_tenant *site = lay_definition_of(e, o) ? lay_ole_site_of(e, o) : nullptr;
    auto it = e->ole_pictures.find(d);
    if (site && it != e->ole_pictures.end() && it->second.aspect != site->format.aspect) {
        lay_ole_keep_objects(e);
        it = e->ole_pictures.find(d);
    }
    if (it == e->ole_pictures.end()) {
        lay_ole_picture picture;
        if (auto *b = static_cast<defobj_boilerplate *>(defmem_lock(rc, d))) {
            if (b->embedded)
                picture = cached_picture(static_cast<const uint8_t *>(defmem_lock(rc, b->embedded)), b->embedded_len);
            if (b->embedded)
                defmem_unlock(rc, b->embedded);
            defmem_unlock(rc, d);
        }
        it = e->ole_pictures.emplace(d, std::move(picture)).first;
    }
    lay_ole_picture &picture = it->second;
    std::vector<uint8_t> played;
    vg_rect box{};
    if (failed(vgucrt(t, &o->geometric, &box)) || box.width <= 0 || box.height <= 0)
        return drawn;
    vg_rect shown = box;
    int32_t picture_width = 0, picture_height = 0;
    if (picture.aspect != 1 && dib_size(picture.dib, &picture_width, &picture_height)) {
        // Another aspect than the content (an icon) keeps its picture's proportions, at the
        // box's top left, as a page prints it; a metafile is played at that size, so that its
        // label is drawn in a font of that size.
        fmt_ole_fit_picture(picture_width, picture_height, &shown.width, &shown.height);
        win_metafile *mf = picture.metafile.empty() || shown.width > 4096 || shown.height > 4096
                               ? nullptr
                               : win_metafile_from_bits(picture.metafile.data(), picture.metafile.size());
        if (win_dc *canvas = mf ? win_dc_create(shown.width, shown.height) : nullptr) {
            win_metafile_play(canvas, mf, 0, 0, shown.width, shown.height);
            played = win_dc_to_dib(canvas);
            win_dc_destroy(canvas);
        }
        if (mf)
            win_metafile_delete(mf);
    }
    std::vector<uint8_t> &dib = played.empty() ? picture.dib : played;
    const bool outlined = site && (site->state & TENANT_SHOW_OUTLINE);
    if (dib.empty()) {
        if (outlined)
            draw_outline(e, tk, box);
        return drawn;
    }
    // The bitmap is read as a device-independent one: the context only lends its depth.
    win_dc *device = win_dc_create(1, 1);
    if (!device)
        return drawn;
    const int32_t header = get32(dib.data());
    const int32_t bits = uint16_t(dib[14] | dib[15] << 8);
    int32_t entries = get32(dib.data() + 32);
    if (entries == 0 && bits <= 8)
        entries = 1 << bits;
    const size_t offset = size_t(header) + size_t(std::max(entries, 0)) * 4;
    ui_device_bitmap bitmap{};
    bitmap.dc = device;
    bitmap.dib_header = dib.data();
    bitmap.dib_bits = offset < dib.size() ? dib.data() + offset : nullptr;
    bitmap.kind = 0;
    bitmap.flags = 0x20;
    if (ui_image_source *source = bitmap.dib_bits ? uiimzDeviceBitmapSource(tk, &bitmap) : nullptr) {
        const ui_image_rect to{int16_t(shown.x), int16_t(shown.y), int16_t(std::min(shown.width, 32767)),
                               int16_t(std::min(shown.height, 32767))};
        uiimzDrawSource(tk, source, nullptr, nullptr, &to);
        uiimsd(tk, source);
    }
    win_dc_destroy(device);
    if (outlined)
        draw_outline(e, tk, box);
    return drawn;
}

std::vector<uint8_t> lay_ole_static_picture(const std::vector<uint8_t> &dib)
{
    int32_t width = 0, height = 0;
    if (!dib_size(dib, &width, &height))
        return {};
    cf_storage *stg = cf_create_memory();
    if (!stg)
        return {};
    // The presentation: clipboard format (a device-independent bitmap), target device,
    // aspect (content), item index, advise flags, reserved, the extent in hundredths of a
    // millimetre at 96 pixels an inch, then the bitmap with its length.
    std::vector<uint8_t> presentation;
    for (uint32_t w : {0xFFFFFFFFu, 8u, 4u, 1u, 0xFFFFFFFFu, 2u, 0u})
        put32(presentation, w);
    put32(presentation, uint32_t(int64_t(width) * 2540 / 96));
    put32(presentation, uint32_t(int64_t(height) * 2540 / 96));
    put32(presentation, uint32_t(dib.size()));
    presentation.insert(presentation.end(), dib.begin(), dib.end());
    std::vector<uint8_t> out;
    cf_stream *s = nullptr;
    if (cf_set_class(stg, kStaticDib) == 0 && (s = cf_stream_create(stg, "\x02OlePres000")) &&
        cf_stream_write(s, 0, presentation.data(), presentation.size()) == long(presentation.size())) {
        cf_stream_release(s);
        s = nullptr;
        void *bytes = nullptr;
        size_t size = 0;
        if (cf_image(stg, &bytes, &size) == 0 && bytes) {
            out.assign(static_cast<uint8_t *>(bytes), static_cast<uint8_t *>(bytes) + size);
            std::free(bytes);
        }
    }
    if (s)
        cf_stream_release(s);
    cf_release(stg);
    return out;
}

namespace {

// A compound file in memory, filled by fill and committed: its bytes, or nothing with the
// object layer's result when the storage could not be made, filled or committed.
template <typename Fill> std::vector<uint8_t> compound_bytes(Fill fill, HRESULT *result)
{
    std::vector<uint8_t> out;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 0);
    IStorage *stg = nullptr;
    ILockBytes *bytes = nullptr;
    HRESULT r = memory ? ole_storage_on_global(memory, 0, 0x11012, &stg, &bytes) : int32_t(OLE_E_OUTOFMEMORY);
    if (r >= 0)
        r = fill(stg);
    if (r >= 0)
        r = stg->Commit(0);
    if (stg)
        stg->Release();
    if (bytes)
        bytes->Release();
    if (r >= 0) {
        const auto *p = static_cast<const uint8_t *>(GlobalLock(memory));
        if (p)
            out.assign(p, p + GlobalSize(memory));
        GlobalUnlock(memory);
    }
    if (memory)
        GlobalFree(memory);
    if (result)
        *result = r;
    return out;
}

// The object a file embeds, made in a compound file of its own (the object's storage, as a
// boilerplate keeps it): empty, with the object layer's result, when it makes none.
std::vector<uint8_t> embedded_file(const std::string &file, HRESULT *result)
{
    return compound_bytes(
        [&](IStorage *stg) {
            void *object = nullptr;
            const HRESULT r = OleCreateFromFile(file.c_str(), stg, &object);
            if (object)
                static_cast<IOleObject *>(object)->Release();
            return r;
        },
        result);
}

// A new object of the class, as its server makes it.
std::vector<uint8_t> new_object(const GUID &clsid, HRESULT *result)
{
    return compound_bytes(
        [&](IStorage *stg) {
            void *object = nullptr;
            const HRESULT r = OleCreate(clsid, stg, &object);
            if (object)
                static_cast<IOleObject *>(object)->Release();
            return r;
        },
        result);
}

// The object shown as an icon: its cache keeps the icon picture as the icon aspect's
// presentation beside its content, and its tenant info says the icon aspect is the one shown.
// The object as it was when the picture cannot be kept.
std::vector<uint8_t> shown_as_icon(const std::vector<uint8_t> &object, void *icon)
{
    IStorage *stg = nullptr;
    std::vector<uint8_t> out;
    if (win_stg_open_memory(object.data(), object.size(), 0x12, &stg) < 0)
        return object;
    uint8_t info[56];
    ole_tenant_info_record({0, nullptr, 4, -1, 0}, info);
    IStream *s = nullptr;
    uint32_t written = 0;
    HRESULT r = OleStdSetIconInCache(stg, icon);
    if (r >= 0)
        r = stg->CreateStream("\x03Tenant Info", 0x1012, &s);
    if (r >= 0)
        r = s->Write(info, sizeof info, &written);
    if (s)
        s->Release();
    void *image = nullptr;
    size_t size = 0;
    if (r >= 0 && stg->Commit(0) >= 0 && win_stg_image(stg, &image, &size) >= 0 && image)
        out.assign(static_cast<uint8_t *>(image), static_cast<uint8_t *>(image) + size);
    std::free(image);
    stg->Release();
    return out.empty() ? object : out;
}

}  // namespace

int32_t conv_ole_insert_object_dialog(run_context *rc, lay_insert_request **out)
{
    *out = nullptr;
    char text[512] = {};
    std::string verb, name;
    void *icon = nullptr;
    if (win_take_dialog_text(text, sizeof text)) {
        const std::string answer(text);
        const size_t space = answer.find(' ');
        verb = answer.substr(0, space);
        name = space == std::string::npos ? "" : answer.substr(space + 1);
    } else {
        // The OLE user-interface library's dialog over the toolkit's current window.
        char file[256] = {};
        ole_ui_insert_object record{};
        record.size = 120;
        record.flags = OLEUI_IO_SHOWHELP | OLEUI_IO_SELECTCREATENEW;
        ui_window *current = nullptr;
        auto *toolkit = rc ? static_cast<ut_context *>(rc->store_context) : nullptr;
        if (toolkit && uiwsgr(toolkit, &current) == 0 && current)
            record.owner = shell_get_hwnd(rc, current);
        record.file = file;
        record.file_capacity = 255;
        const int32_t ended = OleUIInsertObject(&record);
        if (ended == OLEUI_OK && (record.flags & OLEUI_IO_CHECKDISPLAYASICON))
            icon = record.icon;
        else
            OleUIMetafilePictIconFree(record.icon);
        if (ended != OLEUI_OK)
            return 0;
        if (record.flags & OLEUI_IO_SELECTCREATENEW) {
            verb = "new";
            name = ole_guid_text(record.clsid);
        } else {
            verb = record.flags & OLEUI_IO_CHECKLINK ? "link" : "file";
            name = file;
        }
    }
    auto *r = name.empty() || (verb != "new" && verb != "file" && verb != "link") ? nullptr
                                                                                : new (std::nothrow) lay_insert_request;
    if (!r) {
        OleUIMetafilePictIconFree(icon);
        return 0;
    }
    r->flags = (verb == "new" ? 2 : verb == "link" ? 8 : 0) | (icon ? 0x10 : 0);
    r->name = name;
    r->icon = icon;
    *out = r;
    return 0;
}

void conv_local_free(lay_insert_request **block)
{
    if (*block)
        OleUIMetafilePictIconFree((*block)->icon);
    delete *block;
    *block = nullptr;
}

int32_t conv_ole_create_from_dialog(vg_context *ctx, vg_object *, lay_insert_request **block, uint32_t, void *,
                                    std::vector<uint8_t> *out)
{
    out->clear();
    lay_editor *e = lay_editor_of(ctx);
    run_context *rc = e ? e->rc : nullptr;
    lay_insert_request *r = *block;
    int32_t message = 0;
    if (!r || !rc || !rc->ole) {
        message = rc ? ole_map_hresult(rc, int32_t(0x8000FFFF), 4003) : 4003;
    } else if (!r->picture.empty()) {
        *out = std::move(r->picture);
    } else {
        void *object = nullptr;
        HRESULT result = 0;
        std::vector<uint8_t> file;
        if (!(r->flags & (2 | 8))) {
            std::ifstream in(r->name, std::ios::binary);
            file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // A bitmap file is embedded as the picture it holds; anything else needs its server.
        if (file.size() > 14 && file[0] == 'B' && file[1] == 'M')
            *out = lay_ole_static_picture(std::vector<uint8_t>(file.begin() + 14, file.end()));
        if (out->empty()) {
            GUID clsid{};
            if (r->flags & 2) {
                if (ole_guid_parse(r->name.c_str(), &clsid))
                    *out = new_object(clsid, &result);
                else
                    result = int32_t(OLE_REGDB_E_CLASSNOTREG);
            } else if (r->flags & 8)
                result = OleCreateLinkToFile(r->name.c_str(), nullptr, &object);
            else
                *out = embedded_file(r->name, &result);
            if (out->empty())
                message = ole_map_hresult(rc, result < 0 ? result : int32_t(0x80004005), 4003);
        }
        if (!out->empty() && (r->flags & 0x10) && r->icon)
            *out = shown_as_icon(*out, r->icon);
    }
    conv_local_free(block);
    return message;
}

vg_status lay_ole_object_create(vg_context *ctx, vg_object **out, void *record)
{
    *out = nullptr;
    lay_editor *e = lay_editor_of(ctx);
    auto *r = static_cast<lay_ole_record *>(record);
    run_context *rc = e ? e->rc : nullptr;
    defobj_module *m = rc ? lock_module(rc, e->module) : nullptr;
    const bool holder = m && m->ole_holder;
    if (m)
        defmem_unlock(rc, e->module);
    if (!r || r->rect.header.base.cls != LAY_CLASS_OLE || !rc || !rc->ole || !holder || !r->dialog_result) {
        if (r && r->rect.header.base.cls == LAY_CLASS_OLE)
            conv_local_free(&r->dialog_result);
        return LAY_REFUSED;
    }
    vgor_record rect = r->rect;
    if (rect.box.width <= 0 || rect.box.height <= 0) {
        rect.box.width = LAY_DEFAULT_WIDTH;
        rect.box.height = LAY_DEFAULT_HEIGHT;
    }
    vg_object *o = nullptr;
    const vg_status s = vgorcr(ctx, &o, &rect);
    if (failed(s) || !o) {
        conv_local_free(&r->dialog_result);
        shown(rc, 8, failed(s) ? s : LAY_REFUSED);
        return LAY_REFUSED;
    }
    std::vector<uint8_t> object;
    const int32_t message = conv_ole_create_from_dialog(ctx, o, &r->dialog_result, 0, nullptr, &object);
    if (message || object.empty()) {
        // The container's messages are on the common-area stack, under the operation's.
        if (message)
            err_pending_from_common_area(rc);
        shown(rc, 11, 4003);
        const vg_class &rectangle = lay_class_table(nullptr)[VG_CLASS_RECTANGLE];
        if (rectangle.de)
            rectangle.de(ctx, o);
        return LAY_REFUSED;
    }
    // The object waits beside its graphic object until its definition is made.
    e->ole_objects[o] = std::move(object);
    *out = o;
    return 0;
}

vg_status lay_ole_object_destroy(vg_context *ctx, vg_object *o)
{
    if (lay_editor *e = lay_editor_of(ctx)) {
        e->ole_objects.erase(o);
        lay_ole_release_site(e, o);
    }
    const vg_class &rectangle = lay_class_table(nullptr)[VG_CLASS_RECTANGLE];
    return rectangle.de ? rectangle.de(ctx, o) : 0;
}

// ---- Tenants of layout objects -------------------------------------------------------------
// The report's object storage holds every OLE boilerplate's object as "Tenant <item>"; the
// clipboard and duplicate paths reach it as a tenant of the report's container.

int32_t conv_ole_keep_tenant(run_context *rc, ole_object_holder *holder, ole_tenant *tenant)
{
    if (!rc)
        return 4006;
    ole_container_state *ole = rc->ole;
    if (!ole || !holder)
        return ole_map_hresult(rc, int32_t(OLE_E_FAIL), 4006);
    if (!ole->kept) {
        ole->kept = ole_list_create(rc);
        ole->kept_count = 0;
        ole->kept_next = 0;
        if (!ole->kept)
            return ole_map_hresult(rc, int32_t(OLE_E_OUTOFMEMORY), 4006);
    }
    // The memory block outlives its storage: the kept list owns it.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 0);
    IStorage *stg = nullptr;
    ILockBytes *bytes = nullptr;
    HRESULT r = memory ? ole_storage_on_global(memory, 0, 0x11012, &stg, &bytes) : int32_t(OLE_E_OUTOFMEMORY);
    if (r >= 0)
        r = ole_tenant_save_substorage(tenant, nullptr, stg);
    if (r >= 0)
        r = stg->Commit(0);
    HGLOBAL kept = nullptr;
    if (r >= 0)
        r = GetHGlobalFromILockBytes(bytes, &kept);
    if (r >= 0 && ole_list_append(rc, ole->kept, kept) != 0)
        r = int32_t(OLE_E_OUTOFMEMORY);
    if (stg)
        stg->Release();
    if (bytes)
        bytes->Release();
    if (r < 0) {
        if (memory)
            GlobalFree(memory);
        return ole_map_hresult(rc, r, 4006);
    }
    ++ole->kept_count;
    return 0;
}

int32_t conv_ole_create_object(run_context *rc, ole_object_holder *holder, uint32_t item, ole_tenant **out)
{
    *out = nullptr;
    ole_container_state *ole = rc ? rc->ole : nullptr;
    if (!rc)
        return 4007;
    if (!ole || !holder || !ole->kept || ole->kept_count <= 0)
        return ole_map_hresult(rc, int32_t(OLE_E_UNEXPECTED), 4007);
    auto memory = reinterpret_cast<HGLOBAL>(calpitem(rc->ca, ole->kept, ole->kept_next));
    if (++ole->kept_next >= ole->kept_count)
        ole->kept_next = 0;
    HRESULT r = ole_storage_ensure(ole, holder);
    if (r >= 0 && !holder->storage)
        r = int32_t(OLE_E_FAIL);
    IStorage *stg = nullptr;
    if (r >= 0)
        r = ole_storage_on_global(memory, 0, 0x10012, &stg, nullptr);
    if (r >= 0) {
        r = ole_copy_storage_stream(item, stg, holder->storage);
        stg->Release();
    }
    if (r < 0)
        return ole_map_hresult(rc, r, 4007);
    // The copy is the report's object now: its tenant, as a loaded report's.
    const int32_t message = ole_tenant_load(holder, item, out);
    return message ? ole_map_hresult(rc, int32_t(OLE_E_FAIL), 4007) : 0;
}

int32_t conv_ole_clone_object(ole_object_holder *holder, uint32_t item, ole_tenant *source, ole_tenant **out)
{
    *out = nullptr;
    if (!holder)
        return 0;
    run_context *rc = holder->rc;
    if (!source)
        return ole_map_hresult(rc, int32_t(OLE_E_UNEXPECTED), 4006);
    HRESULT r = ole_storage_ensure(rc->ole, holder);
    ole_tenant *copy = nullptr;
    if (r >= 0)
        r = tenant_clone_as(source, holder, item, &copy);
    if (r < 0) {
        if (copy)
            ole_tenant_release_ref(&copy, 0, holder->storage);
        return ole_map_hresult(rc, r, 4006);
    }
    tenant_set_show_objects(copy, holder->container ? holder->container->show_objects : 0);
    *out = copy;
    return 0;
}

void ole_addref_copy(ole_tenant *tenant, ole_tenant **out)
{
    if (tenant)
        tenant_add_report_ref(tenant);
    *out = tenant;
}

void conv_ole_draw_object(vg_context *ctx, vg_object *o, const vg_rect *, ui_view *view, ole_tenant *tenant)
{
    // An object server drawing may ask for the drawing again: one runs at a time.
    static bool busy = false;
    lay_editor *e = lay_editor_of(ctx);
    if (busy || !e || !tenant || !view)
        return;
    busy = true;
    // The view may sit inside a larger window (the tool palette at its left): the drawing
    // goes into the window's pixels, offset by where the view lies in it.
    vg_view_transform t = lay_view_transform(e);
    void *window = shell_get_view_hwnd(e->rc, view);
    auto *tk = static_cast<ut_context *>(e->rc->store_context);
    for (ui_view *v = view; tk && v && ui0mgvh(tk, v) == window;) {
        ui_view_attrs place{};
        place.mask = 0x2 | 0x4;
        if (uivwg(tk, v, &place) != 0)
            break;
        t.x_origin += place.x;
        t.y_origin += place.y;
        v = place.parent;
    }
    int32_t transform[7];
    static_assert(sizeof transform == sizeof t, "a view transform is seven words");
    std::memcpy(transform, &t, sizeof transform);
    ole_tenant_draw_in_view(tenant, ctx, o, window, transform);
    busy = false;
}

int32_t conv_ole_user_type_narrow(ole_tenant *tenant, int32_t form, char *buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = 0;
    if (!tenant)
        return 0;
    // The names are kept in the system's one narrow character set already.
    const uint32_t which = form == 2 ? 3 : form == 1 ? 2 : 1;
    return int32_t(ole_tenant_copy_wide_name(tenant, which, buffer, std::min<uint32_t>(size, 255)));
}

void conv_ole_release_view(ole_tenant *site)
{
    if (site)
        site->view_released = 1;
}

void lay_ole_clipboard_begin(run_context *rc)
{
    ole_container_state *ole = rc ? rc->ole : nullptr;
    if (!ole || !ole->kept)
        return;
    for (int32_t i = 0; i < calpnitems(rc->ca, ole->kept); ++i)
        GlobalFree(reinterpret_cast<HGLOBAL>(calpitem(rc->ca, ole->kept, i)));
    calpclear(rc->ca, ole->kept);
    ole->kept_count = 0;
    ole->kept_next = 0;
}

namespace {

ole_object_holder *holder_of(lay_editor *e)
{
    defobj_module *m = e ? lock_module(e->rc, e->module) : nullptr;
    ole_object_holder *holder = m ? m->ole_holder : nullptr;
    if (m)
        defmem_unlock(e->rc, e->module);
    return holder;
}

uint32_t item_of(lay_editor *e, defhandle *d)
{
    auto *h = d ? static_cast<defobj_header *>(defmem_lock(e->rc, d)) : nullptr;
    const uint32_t item = h ? h->item_id : 0;
    if (h)
        defmem_unlock(e->rc, d);
    return item;
}

// What the tenant operations left pending is shown at once: the library goes on.
void said(run_context *rc, int32_t message)
{
    if (message) {
        err_pending_from_common_area(rc);
        shown(rc, 11, uint32_t(message));
    }
}

// The tenant of an OLE layout object's boilerplate, loaded from the report's storage; none
// when it holds none.
ole_tenant *tenant_of(lay_editor *e, const vg_object *o)
{
    ole_object_holder *holder = holder_of(e);
    // A bound tenant is the object's one opening of its sub-storage: it is shared.
    auto *object = const_cast<vg_object *>(o);
    if (ole_tenant *site = holder && holder->container ? ole_tenant_of_object(holder->container, object) : nullptr) {
        tenant_add_report_ref(site);
        return site;
    }
    const uint32_t item = item_of(e, lay_definition_of(e, o));
    ole_tenant *t = nullptr;
    if (holder && item)
        said(e->rc, ole_tenant_load(holder, item, &t));
    return t;
}

// The bytes a boilerplate keeps of its object; empty when it keeps none.
std::vector<uint8_t> embedded_of(lay_editor *e, defhandle *d)
{
    std::vector<uint8_t> out;
    auto *b = d ? static_cast<defobj_boilerplate *>(defmem_lock(e->rc, d)) : nullptr;
    if (b && b->embedded) {
        if (const auto *p = static_cast<const uint8_t *>(defmem_lock(e->rc, b->embedded)))
            out.assign(p, p + b->embedded_len);
        defmem_unlock(e->rc, b->embedded);
    }
    if (b)
        defmem_unlock(e->rc, d);
    return out;
}

// A tenant's sub-storage as the whole compound file a boilerplate stores: the object's own
// streams, without the container's notes on a tenant shown as its content, which a loaded
// report's object never carries either; one shown otherwise (as an icon) keeps its aspect.
std::vector<uint8_t> bytes_of(ole_tenant *t)
{
    return compound_bytes(
        [&](IStorage *stg) {
            const HRESULT r = ole_tenant_save_substorage(t, nullptr, stg);
            if (r >= 0 && t->format.aspect == 1)
                stg->DestroyElement("\x03Tenant Info");
            return r;
        },
        nullptr);
}

// The boilerplate keeps the object's bytes for the store: 1 when it could not.
int32_t set_embedded(lay_editor *e, defhandle *object, const std::vector<uint8_t> &bytes)
{
    run_context *rc = e->rc;
    defhandle *copy = bytes.empty() ? nullptr : defmem_alloc(rc, bytes.size());
    void *p = copy ? defmem_lock(rc, copy) : nullptr;
    auto *b = p ? static_cast<defobj_boilerplate *>(defmem_lock(rc, object)) : nullptr;
    if (!b) {
        if (p)
            defmem_unlock(rc, copy);
        if (copy)
            defmem_free(rc, copy);
        return 1;
    }
    std::memcpy(p, bytes.data(), bytes.size());
    defmem_unlock(rc, copy);
    if (b->embedded)
        defmem_free(rc, b->embedded);
    b->embedded = copy;
    b->embedded_len = uint32_t(bytes.size());
    b->ole_lfid = b->h.item_id;
    b->h.state |= DEFS_CHANGED;
    defmem_unlock(rc, object);
    e->ole_pictures.erase(object);
    e->ole_kept_classes.erase(object);
    return 0;
}

bool document_is_open(lay_editor *e)
{
    shell_record *shell = e->rc->ui_shell;
    for (int32_t i = 0; shell && shell->documents && i < calpnitems(e->rc->ca, shell->documents); ++i)
        if (reinterpret_cast<shell_document_record *>(calpitem(e->rc->ca, shell->documents, i)) == e->document)
            return true;
    return false;
}

// A pasted or duplicated object's boilerplate takes the tenant made for it.
void take_tenant(lay_editor *e, defhandle *d, ole_tenant *t)
{
    if (t && set_embedded(e, d, bytes_of(t)))
        shown(e->rc, 11, 4006);
}

}  // namespace

namespace {
ole_tenant *bind_site(lay_editor *e, ole_object_holder *holder, vg_object *o, defhandle *d);
}  // namespace

ole_tenant *lay_ole_site_of(lay_editor *e, vg_object *o)
{
    ole_object_holder *holder = holder_of(e);
    ole_container *c = holder ? holder->container : nullptr;
    if (!c || !o)
        return nullptr;
    if (ole_tenant *bound = ole_tenant_of_object(c, o))
        return bound;
    return bind_site(e, holder, o, lay_definition_of(e, o));
}

namespace {

}  // namespace

int32_t lay_ole_keep_objects(lay_editor *e)
{
    ole_object_holder *holder = e ? holder_of(e) : nullptr;
    ole_container *c = holder ? holder->container : nullptr;
    if (!c || c->list_mode)
        return 0;
    int32_t changed = 0;
    void *cursor = nullptr;
    ole_tenant *t = nullptr;
    while (container_next_tenant(c, &cursor, &t)) {
        auto *o = static_cast<vg_object *>(t->graphic_object);
        defhandle *d = o ? lay_definition_of(e, o) : nullptr;
        if (!d)
            continue;
        // Only a conversion changes an object here (no server edits one), and it changes the
        // class or the aspect shown: they alone are compared, so that storing a layout copies
        // no object.
        GUID now{};
        if (!t->storage || ReadClassStg(t->storage, &now) < 0)
            continue;
        std::vector<uint8_t> tenant_class(16);
        std::memcpy(tenant_class.data(), &now.Data1, 4);
        std::memcpy(tenant_class.data() + 4, &now.Data2, 2);
        std::memcpy(tenant_class.data() + 6, &now.Data3, 2);
        std::memcpy(tenant_class.data() + 8, now.Data4, 8);
        tenant_class.push_back(uint8_t(t->format.aspect));
        auto kept = e->ole_kept_classes.find(d);
        if (kept == e->ole_kept_classes.end()) {
            std::vector<uint8_t> stored(17, 0);
            stored[16] = 1;
            const std::vector<uint8_t> bytes = embedded_of(e, d);
            if (cf_storage *stg = bytes.empty() ? nullptr : cf_open_memory(bytes.data(), bytes.size(), 0)) {
                cf_get_class(stg, stored.data());
                stored[16] = uint8_t(stored_aspect(stg));
                cf_release(stg);
            }
            kept = e->ole_kept_classes.emplace(d, stored).first;
        }
        if (kept->second == tenant_class)
            continue;
        const std::vector<uint8_t> bytes = bytes_of(t);
        if (!bytes.empty() && !set_embedded(e, d, bytes)) {
            e->ole_kept_classes[d] = tenant_class;
            ++changed;
        }
    }
    return changed;
}

// The right button in the layout: the context menu of an OLE object (its Object item, Links
// and Show Objects), of the selection, or of the layout with nothing selected.
int32_t lay_context_menu(ut_context *, ui_event *event, void *editor)
{
    auto *e = static_cast<lay_editor *>(editor);
    if (!e || !event)
        return 0;
    auto *first = reinterpret_cast<vg_object *>(event->word[8]);
    const bool ole = first && first->cls == LAY_CLASS_OLE && lay_ole_site_of(e, first);
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    const disp_view_event shown{view ? view : e->view, int16_t(event->word[2]), int16_t(event->word[3]),
                                ole ? LAY_CLASS_OLE : 0, first};
    disp_view_event_handler(e->rc, &shown, nullptr);
    return 0;
}

namespace {

// Only the designer's container (display mode) keeps a tenant for each layout object, and only
// for a boilerplate that holds an object; a hidden object (deleted, kept for its undo) has none.
ole_tenant *bind_site(lay_editor *e, ole_object_holder *holder, vg_object *o, defhandle *d)
{
    ole_container *c = holder->container;
    run_context *rc = e->rc;
    if ((o->flags & VG_FLAG_HIDDEN) || c->list_mode || !rc->ole || o->cls != LAY_CLASS_OLE || !d || !holder->storage ||
        embedded_of(e, d).empty())
        return nullptr;
    ole_tenant *t = nullptr;
    const int32_t depth = caxernerrors(rc->ca);
    if (ole_tenant_load(holder, item_of(e, d), &t) != 0 || !t) {
        // An object that does not load is drawn from its bytes as before; nothing to say
        // at every paint.
        while (caxernerrors(rc->ca) > depth)
            caxerpop(rc->ca);
        return nullptr;
    }
    void *window = e->view ? shell_get_view_hwnd(rc, e->view) : nullptr;
    tenant_bind(t, o, window, c);
    c->display = &e->display->graphics;
    if (window)
        c->display_window = window;
    const vg_view_transform view = lay_view_transform(e);
    std::memcpy(c->transform, &view, sizeof c->transform);
    ole_set_object_collector(rc, gob_collect_ole_objects);
    vg_context *ctx = &e->display->graphics;
    if (!ctx->context_menu_hook) {
        ctx->context_menu_hook = lay_context_menu;
        ctx->context_menu_data = e;
    }
    return t;
}

}  // namespace

void lay_ole_release_site(lay_editor *e, vg_object *o)
{
    // An editor closed after its document holds no tenant: they went with the container.
    ole_object_holder *holder = e && e->module && document_is_open(e) ? holder_of(e) : nullptr;
    ole_container *c = holder ? holder->container : nullptr;
    ole_tenant *t = c ? ole_tenant_of_object(c, o) : nullptr;
    if (!t)
        return;
    t->graphic_object = nullptr;
    ole_tenant_release_ref(&t, 0, nullptr);
    if (c->display == &e->display->graphics) {
        bool left = false;
        for (int32_t i = 0; i < c->member_count && !left; ++i)
            left = c->members[i]->graphic_object != nullptr;
        if (!left) {
            c->display = nullptr;
            c->display_window = nullptr;
        }
    }
}

namespace {

// The layout editor whose display this is, among the open documents' editors; none for
// another program's display.
lay_editor *layout_of_display(void *display)
{
    run_context *rc = run_current();
    shell_record *shell = rc ? rc->ui_shell : nullptr;
    for (int32_t i = 0; shell && shell->documents && i < calpnitems(rc->ca, shell->documents); ++i) {
        auto *document = reinterpret_cast<shell_document_record *>(calpitem(rc->ca, shell->documents, i));
        auto *e = document ? static_cast<lay_editor *>(document->editor_words[1]) : nullptr;
        if (e && e->display && &e->display->graphics == display)
            return e;
    }
    return nullptr;
}

vg_status keep_ole(graphics_context *, void *object, void *, int *accept)
{
    *accept = static_cast<vg_object *>(object)->cls == LAY_CLASS_OLE;
    return 0;
}

struct collection {
    lay_editor *editor;
    ca_list *list;
};

vg_status append_ole(graphics_context *, void *object, void *data, void *, int *stop)
{
    auto *c = static_cast<collection *>(data);
    auto *o = static_cast<vg_object *>(object);
    *stop = 0;
    if (o->flags & VG_FLAG_HIDDEN)
        return 0;
    // Every object of the drawing has its tenant by the time the walk reaches it.
    lay_ole_site_of(c->editor, o);
    if (!c->list)
        c->list = ole_list_create(c->editor->rc);
    if (!c->list || ole_list_append(c->editor->rc, c->list, o) != 0)
        return VG_POOL_NO_MEMORY;
    return 0;
}

}  // namespace

int32_t gob_collect_ole_objects(void *display, ca_list **list)
{
    *list = nullptr;
    lay_editor *e = layout_of_display(display);
    if (!e)
        return -1;
    collection c{e, nullptr};
    for (vg_object *group : e->groups)
        if (group && failed(vgutef(&e->display->graphics.util, group, keep_ole, append_ole, nullptr, &c, nullptr, 0))) {
            ole_list_destroy(e->rc, c.list);
            return 1;
        }
    *list = c.list;
    return 0;
}

void lay_ole_draw_pressed(lay_editor *e, vg_object *o)
{
    if (!e || !o || o->cls != LAY_CLASS_OLE || !e->rc->ole)
        return;
    if (ole_tenant *site = lay_ole_site_of(e, o)) {
        conv_ole_draw_object(&e->display->graphics, o, &o->drawn, e->view, site);
        return;
    }
    ole_tenant *t = tenant_of(e, o);
    conv_ole_draw_object(&e->display->graphics, o, &o->drawn, e->view, t);
    ole_tenant_release_ref(&t, 0, nullptr);
}

int32_t lay_ole_type_name(lay_editor *e, vg_object *o, char *buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = 0;
    if (!e || !o || o->cls != LAY_CLASS_OLE || !e->rc->ole)
        return 0;
    if (ole_tenant *site = lay_ole_site_of(e, o))
        return conv_ole_user_type_narrow(site, 0, buffer, size);
    ole_tenant *t = tenant_of(e, o);
    const int32_t n = conv_ole_user_type_narrow(t, 0, buffer, size);
    ole_tenant_release_ref(&t, 0, nullptr);
    return n;
}

vg_status lay_ole_object_convert(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind)
{
    const vg_status s = vgorcn(src, o, dst, result, kind);
    if (failed(s) || !*result)
        return s;
    if (kind == 1 || kind == 4) {
        // Written for the clipboard: the object is kept, in the order written, for the paste.
        lay_editor *e = lay_editor_of(src);
        if (ole_tenant *t = e && e->rc->ole ? tenant_of(e, o) : nullptr) {
            said(e->rc, conv_ole_keep_tenant(e->rc, holder_of(e), t));
            ole_tenant_release_ref(&t, 0, nullptr);
        }
    } else if (kind == 2 || kind == 5) {
        lay_editor *e = lay_editor_of(dst);
        auto *made = static_cast<vg_object *>(*result);
        defhandle *d = e ? lay_definition_of(e, made) : nullptr;
        ole_container_state *ole = e ? e->rc->ole : nullptr;
        if (d && ole && ole->kept_count > 0) {
            ole_tenant *t = nullptr;
            said(e->rc, conv_ole_create_object(e->rc, holder_of(e), item_of(e, d), &t));
            take_tenant(e, d, t);
            ole_tenant_release_ref(&t, 0, nullptr);
        }
    } else if (kind == 3) {
        lay_editor *from = lay_editor_of(src), *to = lay_editor_of(dst);
        auto *made = static_cast<vg_object *>(*result);
        defhandle *source = from ? lay_definition_of(from, o) : nullptr;
        defhandle *target = to ? lay_definition_of(to, made) : nullptr;
        if (from && to && !to->suppress && to->rc->ole && holder_of(to)) {
            auto pending = from->ole_objects.find(o);
            if (pending != from->ole_objects.end() || !target) {
                // Without its definition yet, the copy waits for it beside its graphic object.
                std::vector<uint8_t> bytes =
                    pending != from->ole_objects.end() ? pending->second : embedded_of(from, source);
                if (!bytes.empty())
                    to->ole_objects[made] = std::move(bytes);
            } else if (ole_tenant *t = tenant_of(from, o)) {
                ole_tenant *copy = nullptr;
                if (source == target)
                    ole_addref_copy(t, &copy);
                else
                    said(to->rc, conv_ole_clone_object(holder_of(to), item_of(to, target), t, &copy));
                if (copy && source != target)
                    take_tenant(to, target, copy);
                ole_tenant_release_ref(&copy, 0, nullptr);
                ole_tenant_release_ref(&t, 0, nullptr);
            }
        }
    }
    return s;
}

int32_t lay_ole_object_follow(lay_editor *e, vg_object *o, defhandle *object)
{
    return e->ole_objects.count(o) ? lay_ole_object_attach(e, o, object) : 0;
}

int32_t lay_ole_object_attach(lay_editor *e, vg_object *o, defhandle *object)
{
    auto it = e->ole_objects.find(o);
    if (it == e->ole_objects.end())
        return 0;
    run_context *rc = e->rc;
    const std::vector<uint8_t> bytes = std::move(it->second);
    e->ole_objects.erase(it);
    if (set_embedded(e, object, bytes))
        return 1;
    const uint32_t item = item_of(e, object);
    // The report's object storage holds it under the boilerplate's item, as a loaded report's.
    defobj_module *m = lock_module(rc, e->module);
    int32_t message = 0;
    if (m && rc->ole_calls && rc->ole_calls->object_from_store)
        message = rc->ole_calls->object_from_store(rc, m, item, bytes.data(), bytes.size());
    if (m)
        defmem_unlock(rc, e->module);
    if (message) {
        err_set_pending(rc, 11, uint32_t(message));
        return 1;
    }
    // Its definition is not the object's yet: the new boilerplate's tenant joins through it.
    if (ole_object_holder *holder = holder_of(e); holder && holder->container)
        bind_site(e, holder, o, object);
    return 0;
}

int32_t lay_paste_picture(lay_editor *e)
{
    if (!e || !e->root)
        return 0;
    // Objects of the drawing on the clipboard are the graphics library's to paste.
    const bool opened = win_clipboard_open() != 0;
    size_t size = 0;
    const bool drawing = win_clipboard_get(win_clipboard_register("hfk_object"), nullptr) != nullptr;
    const auto *dib = drawing ? nullptr : static_cast<const uint8_t *>(win_clipboard_get(WIN_CF_DIB, &size));
    std::vector<uint8_t> bitmap;
    if (dib)
        bitmap.assign(dib, dib + size);
    if (opened)
        win_clipboard_close();
    int32_t width = 0, height = 0;
    if (!dib_size(bitmap, &width, &height))
        return 0;
    vg_context *ctx = &e->display->graphics;
    auto *request = new (std::nothrow) lay_insert_request;
    void *p = nullptr;
    if (request)
        request->picture = lay_ole_static_picture(bitmap);
    if (!request || request->picture.empty() || failed(vg_alloc(ctx, &p, sizeof(lay_ole_record))) || !p) {
        conv_local_free(&request);
        shown(e->rc, 8, 0xDFFF0002u);
        return 1;
    }
    // The picture keeps its size at 96 pixels an inch, an eighth of an inch in from the
    // region's corner, as a paste of objects lands beside what is there.
    auto *r = new (p) lay_ole_record{};
    r->rect.header.base.mask = 0x80;
    r->rect.header.base.cls = LAY_CLASS_OLE;
    r->rect.mask = 0x1;
    r->rect.box = {1024, 1024, int32_t(int64_t(width) * 8192 / 96), int32_t(int64_t(height) * 8192 / 96)};
    r->dialog_result = request;
    lay_run_command(e, LAY_CMD_CREATE, VGI_DO, r);
    conv_local_free(&r->dialog_result);
    vg_free(ctx, r);
    return 1;
}
