// The layout OLE object class (class 20): a rectangle whose object lives in the report's object
// storage and, for the store, in its boilerplate's embedded compound file. No object server
// runs on this system, so every object is static: a picture another program copied, kept with
// its cached presentation, which the editor shows as its box and the batch runner prints.
//
//   lay_ole_object_create   create slot: refused (0x5FFF006D) without the run's OLE, without
//                           the report's object holder or without the dialog's choice
//   conv_ole_insert_object_dialog, conv_ole_create_from_dialog, conv_local_free
//                           the insert-object dialog of the OLE tool and the object it chose
//   lay_ole_object_destroy  destroy slot: the object's hold on its storage goes with it
//   lay_ole_object_convert  convert slot: a copy written for the clipboard keeps its object, a
//                           paste or duplicate gives the new object the one it copies
//   lay_ole_object_follow   a pasted or duplicated object's boilerplate takes that object
//   lay_ole_object_attach   the new boilerplate takes the object (from lay_object_created)
//   lay_draw_object         draw: the rectangle, then the picture the object caches in its box
//   lay_ole_object_scale, lay_ole_object_highlight  the rectangle's, for the class
//   lay_ole_static_picture  a static object's compound file from a device-independent bitmap
//   lay_paste_picture       Ctrl+V of a bitmap: a new OLE boilerplate holding it
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "layout_editor.h"

#include <fstream>
#include <iterator>

#include "class_slots.h"
#include "compound_file.h"
#include "definition.h"
#include "hfk_commands.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "ole_container.h"
#include "ole_storage.h"
#include "run_context.h"
#include "vgi_editor.h"
#include "win.h"
#include "win_dc.h"
#include "win_dialogs.h"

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

// The bitmap a static object's storage caches as its presentation: the header's format must be
// a device-independent bitmap and the length must hold; empty otherwise.
std::vector<uint8_t> cached_picture(const uint8_t *bytes, size_t size)
{
    std::vector<uint8_t> dib;
    cf_storage *stg = bytes && size ? cf_open_memory(bytes, size, 0) : nullptr;
    cf_stream *s = stg ? cf_stream_open(stg, "\x02OlePres000") : nullptr;
    const int64_t length = s ? cf_stream_size(s) : 0;
    if (length > 40 && length < (int64_t(1) << 28)) {
        std::vector<uint8_t> presentation(size_t(length), 0);
        if (cf_stream_read(s, 0, presentation.data(), presentation.size()) == long(presentation.size()) &&
            get32(presentation.data() + 4) == 8 && uint32_t(get32(presentation.data() + 36)) <= presentation.size() - 40)
            dib.assign(presentation.begin() + 40, presentation.begin() + 40 + get32(presentation.data() + 36));
    }
    if (s)
        cf_stream_release(s);
    if (stg)
        cf_release(stg);
    int32_t w = 0, h = 0;
    if (!dib_size(dib, &w, &h))
        dib.clear();
    return dib;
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
    defhandle *d = lay_definition_of(e, o);
    ut_context *tk = ctx->util.toolkit;
    if (!d || !tk)
        return drawn;
    auto it = e->ole_pictures.find(d);
    if (it == e->ole_pictures.end()) {
        std::vector<uint8_t> dib;
        if (auto *b = static_cast<defobj_boilerplate *>(defmem_lock(rc, d))) {
            if (b->embedded)
                dib = cached_picture(static_cast<const uint8_t *>(defmem_lock(rc, b->embedded)), b->embedded_len);
            if (b->embedded)
                defmem_unlock(rc, b->embedded);
            defmem_unlock(rc, d);
        }
        it = e->ole_pictures.emplace(d, std::move(dib)).first;
    }
    std::vector<uint8_t> &dib = it->second;
    vg_rect box{};
    if (dib.empty() || failed(vgucrt(t, &o->geometric, &box)) || box.width <= 0 || box.height <= 0)
        return drawn;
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
        const ui_image_rect to{int16_t(box.x), int16_t(box.y), int16_t(std::min(box.width, 32767)),
                               int16_t(std::min(box.height, 32767))};
        uiimzDrawSource(tk, source, nullptr, nullptr, &to);
        uiimsd(tk, source);
    }
    win_dc_destroy(device);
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

int32_t conv_ole_insert_object_dialog(run_context *, lay_insert_request **out)
{
    *out = nullptr;
    char text[512] = {};
    if (!win_take_dialog_text(text, sizeof text))
        return 0;
    const std::string answer(text);
    const size_t space = answer.find(' ');
    const std::string verb = answer.substr(0, space), name = space == std::string::npos ? "" : answer.substr(space + 1);
    if (name.empty() || (verb != "new" && verb != "file" && verb != "link"))
        return 0;
    auto *r = new (std::nothrow) lay_insert_request;
    if (!r)
        return 0;
    r->flags = verb == "new" ? 2 : verb == "link" ? 8 : 0;
    r->name = name;
    *out = r;
    return 0;
}

void conv_local_free(lay_insert_request **block)
{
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
            if (r->flags & 2)
                result = OleCreate(ole_guid{}, nullptr, &object);
            else if (r->flags & 8)
                result = OleCreateLinkToFile(r->name.c_str(), nullptr, &object);
            else
                result = OleCreateFromFile(r->name.c_str(), nullptr, &object);
            message = ole_map_hresult(rc, result < 0 ? result : int32_t(0x80004005), 4003);
        }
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
    if (lay_editor *e = lay_editor_of(ctx))
        e->ole_objects.erase(o);
    const vg_class &rectangle = lay_class_table(nullptr)[VG_CLASS_RECTANGLE];
    return rectangle.de ? rectangle.de(ctx, o) : 0;
}

namespace {

// The object an OLE layout object holds: the one waiting for its definition, else its
// boilerplate's embedded file.
std::vector<uint8_t> object_of(lay_editor *e, const vg_object *o, uint32_t *item)
{
    *item = 0;
    auto it = e->ole_objects.find(const_cast<vg_object *>(o));
    if (it != e->ole_objects.end())
        return it->second;
    std::vector<uint8_t> out;
    defhandle *d = lay_definition_of(e, o);
    if (auto *b = d ? static_cast<defobj_boilerplate *>(defmem_lock(e->rc, d)) : nullptr) {
        *item = b->h.item_id;
        if (b->embedded) {
            const auto *p = static_cast<const uint8_t *>(defmem_lock(e->rc, b->embedded));
            if (p)
                out.assign(p, p + b->embedded_len);
            defmem_unlock(e->rc, b->embedded);
        }
        defmem_unlock(e->rc, d);
    }
    return out;
}

}  // namespace

vg_status lay_ole_object_convert(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind)
{
    const vg_status s = vgorcn(src, o, dst, result, kind);
    if (failed(s) || !*result)
        return s;
    if (kind == 1 || kind == 4) {
        // Written for the clipboard: the object is kept by its boilerplate's item, for the
        // paste that copies it.
        if (lay_editor *e = lay_editor_of(src)) {
            uint32_t item = 0;
            std::vector<uint8_t> bytes = object_of(e, o, &item);
            if (item && !bytes.empty())
                e->ole_kept[item] = std::move(bytes);
        }
    } else if (kind == 3) {
        lay_editor *from = lay_editor_of(src), *to = lay_editor_of(dst);
        uint32_t item = 0;
        if (from && to) {
            std::vector<uint8_t> bytes = object_of(from, o, &item);
            if (!bytes.empty())
                to->ole_objects[static_cast<vg_object *>(*result)] = std::move(bytes);
        }
    }
    return s;
}

int32_t lay_ole_object_follow(lay_editor *e, vg_object *o, defhandle *object)
{
    if (e->ole_objects.count(o))
        return lay_ole_object_attach(e, o, object);
    auto *b = static_cast<defobj_boilerplate *>(defmem_lock(e->rc, object));
    if (!b)
        return 0;
    const bool holds = b->embedded != nullptr;
    const uint32_t item = b->h.item_id;
    defmem_unlock(e->rc, object);
    if (holds)
        return 0;
    // A pasted copy: the object of the boilerplate it was copied from.
    for (const auto &[source, made] : e->copies)
        if (made == item) {
            auto kept = e->ole_kept.find(source);
            if (kept == e->ole_kept.end())
                return 0;
            e->ole_objects[o] = kept->second;
            return lay_ole_object_attach(e, o, object);
        }
    return 0;
}

int32_t lay_ole_object_attach(lay_editor *e, vg_object *o, defhandle *object)
{
    auto it = e->ole_objects.find(o);
    if (it == e->ole_objects.end())
        return 0;
    run_context *rc = e->rc;
    const std::vector<uint8_t> bytes = std::move(it->second);
    e->ole_objects.erase(it);
    defhandle *copy = defmem_alloc(rc, bytes.size());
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
    const uint32_t item = b->h.item_id;
    defmem_unlock(rc, object);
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
