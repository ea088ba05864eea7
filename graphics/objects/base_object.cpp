// The base object (class 0): the header every object starts with, the base part of the
// attribute records, and the header's stored form (16 bytes; 12 in version 20006).
//
//   vgobcr/vgobst/vgobgt/vgobcf  create, set, get, free a got record
//   vgobde                        destroy;  vgobmv/vgobsc/vgobro  dependency fix-ups
//   vgobcn                        to and from the stored form, copy between contexts
#include <cstring>

#include "objects_internal.h"

using namespace hfk;

namespace {

// Tells the objects that depend on this one how it changed (0 set, 1 move, 2 scale, 3 rotate);
// the areas they change join the context's changed area. Most objects have no links at all.
vg_status fix_up(vg_context *ctx, vg_object *o, int32_t kind) {
    return o->dependencies ? vgudfi(&ctx->util, o, uint8_t(kind)) : 0;
}

// Releases the text before the string that points to it, then clears the slot, so a second call
// does nothing.
void free_name(vg_context *ctx, vg_object *o) {
    if (!o->name)
        return;
    vg_free(ctx, o->name->text);
    vg_free(ctx, o->name);
    o->name = nullptr;
}

} // namespace

// Allocates the size the class table gives for the requested class, then lets vgobst apply the
// record. *out stays null unless everything succeeded.
vg_status vgobcr(vg_context *ctx, vg_object **out, void *record) {
    *out = nullptr;
    auto *r = static_cast<vgob_record *>(record);
    // The class is mandatory here, and its range is checked before it indexes the table.
    if (!(r->mask & 0x80) || r->cls >= ctx->class_count)
        return VG_NO_CLASS;
    const vg_class &c = ctx->util.classes[r->cls];
    void *p = nullptr;
    vg_status acc = 0;
    if (merge(acc, vg_alloc(ctx, &p, c.object_size)) || !p)
        return acc ? acc : vg_status(VG_POOL_NO_MEMORY);
    // The block has to be zero before vgobst runs, which tests o->name and o->dependencies and
    // would otherwise act on leftover bytes.
    if (!ctx->util.allocate_clears)
        std::memset(p, 0, c.object_size);
    auto *o = static_cast<vg_object *>(p);
    // Set before the record is applied, so a user number in the record replaces it.
    o->user_number = -1;
    // No boxes exist yet; the stale flags make the first request in vgobgt compute them.
    o->flags = VG_FLAG_GEOMETRY_STALE | VG_FLAG_DRAWN_STALE;
    o->cls = r->cls;
    o->tag = ctx->util.program_id;
    o->portable = portable_of(c);
    if (merge(acc, vgobst(ctx, o, record, o->cls))) {
        free_name(ctx, o);
        vg_free(ctx, o);
        return acc;
    }
    *out = o;
    return acc;
}

// Applies the fields selected by the mask and then notifies dependents. A name in the record is
// converted into the object's own copy, and the record's length and charset are overwritten on the
// way.
vg_status vgobst(vg_context *ctx, vg_object *o, void *record, uint8_t) {
    if (!o)
        return VG_NULL_OBJECT;
    auto *r = static_cast<vgob_record *>(record);
    vg_status acc = 0;
    if (r->mask & 0x1) {
        if (o->name) {
            vg_free(ctx, o->name->text);
            // The vg_string itself is kept for reuse. Clearing its text matters if the conversion
            // below stops early, since later code tests name->text.
            o->name->text = nullptr;
        }
        if (r->name.text) {
            r->name.length = int32_t(std::strlen(r->name.text));
            r->name.charset = ctx->charset;
            vg_string copy{};
            if (merge(acc, vgusu2u(&ctx->util, &r->name, &copy)))
                return acc;
            if (!o->name) {
                void *p = nullptr;
                if (merge(acc, vg_alloc(ctx, &p, sizeof(vg_string))) || !p) {
                    // The converted text has no owner yet, so it must be released when there is no
                    // string to hold it.
                    vg_free(ctx, copy.text);
                    return acc;
                }
                o->name = static_cast<vg_string *>(p);
            }
            *o->name = copy;
            o->name->charset = ctx->charset;
        } else {
            // A selected name with null text removes the object's name.
            free_name(ctx, o);
        }
    }
    if (r->mask & 0x8)
        o->user_number = r->user_number;
    if (r->mask & 0x40)
        o->application_handle = r->application;
    for (int i = 0; i < 5; ++i)
        if (r->mask & (0x100u << i)) {
            if (r->flag[i])
                o->flags |= uint8_t(1 << i);
            else
                o->flags &= uint8_t(~(1 << i));
        }
    if (r->mask & 0x80)
        o->cls = r->cls;
    // Comes last, so that dependents are told after all the base fields have changed.
    merge(acc, fix_up(ctx, o, 0));
    return acc;
}

// Fills the selected fields. The name is converted into text that the caller gives back with
// vgobcf; parent and dependencies are handed out exactly as the object holds them.
vg_status vgobgt(vg_context *ctx, vg_object *o, void *record, uint8_t) {
    if (!o)
        return VG_NULL_OBJECT;
    auto *r = static_cast<vgob_record *>(record);
    vg_status acc = 0;
    if (r->mask == 0)
        return 0;
    if (r->mask & 0x1) {
        // Emptied first, so vgobcf finds nothing to free when the object has no name.
        r->name = {nullptr, 0, 0};
        if (o->name && o->name->text && merge(acc, vgusu2u(&ctx->util, o->name, &r->name)))
            return acc;
    }
    if (r->mask & 0x2)
        r->parent = o->parent;
    if (r->mask & 0x4)
        r->dependencies = o->dependencies;
    if (r->mask & 0x8)
        r->user_number = o->user_number;
    if (r->mask & 0x10) {
        // Boxes are computed on demand: kind 1 refreshes the geometric box and kind 2 the drawn
        // one, each only while its own stale flag is set.
        if ((o->flags & VG_FLAG_GEOMETRY_STALE) && merge(acc, vg_boxes(ctx, o, 1)))
            return acc;
        r->geometric = o->geometric;
    }
    if (r->mask & 0x20) {
        if ((o->flags & VG_FLAG_DRAWN_STALE) && merge(acc, vg_boxes(ctx, o, 2)))
            return acc;
        r->drawn = o->drawn;
    }
    if (r->mask & 0x40)
        r->application = o->application_handle;
    if (r->mask & 0x80)
        r->cls = o->cls;
    for (int i = 0; i < 5; ++i)
        if (r->mask & (0x100u << i))
            r->flag[i] = (o->flags >> i) & 1;
    if (r->mask & 0x2000)
        r->tag = o->tag;
    if (r->mask & 0x4000)
        r->portable = o->portable;
    return acc;
}

// Expects a record filled by vgobgt with its mask unchanged, because mask bit 0x1 decides whether
// the text is released. Calling it twice is harmless, as the pointer is cleared.
vg_status vgobcf(vg_context *ctx, void *record) {
    auto *r = static_cast<vgob_record *>(record);
    if ((r->mask & 0x1) && r->name.text) {
        vg_free(ctx, r->name.text);
        r->name.text = nullptr;
        r->name.length = 0;
    }
    return 0;
}

vg_status vgobde(vg_context *ctx, vg_object *o) {
    free_name(ctx, o);
    // Its links go with it, so neither side keeps pointing at a freed object.
    vg_status acc = o->dependencies ? vgudfn(&ctx->util, o) : 0;
    // The hook runs while the object still exists, and only for a nonzero handle. If its status
    // stops the function, o is not freed, though its name is already gone.
    if (o->application_handle && ctx->destroy_hook && merge(acc, ctx->destroy_hook(ctx, o->application_handle)))
        return acc;
    o->cls = 255;
    vg_free(ctx, o);
    return acc;
}

// The base has no geometry of its own to change, so the points go unused here and in the scale and
// rotate versions; only the kind of change reaches the dependents.
vg_status vgobmv(vg_context *ctx, vg_object *o, const vg_point *) { return fix_up(ctx, o, 1); }
vg_status vgobsc(vg_context *ctx, vg_object *o, const vg_point *, const vg_point *, const vg_point *) {
    return fix_up(ctx, o, 2);
}
vg_status vgobro(vg_context *ctx, vg_object *o, const vg_point *, int32_t) { return fix_up(ctx, o, 3); }

vg_status vgobmu(vg_context *, vg_object *o, uint32_t *size, uint32_t alignment) {
    uint32_t n = sizeof(vg_object);
    if (o->name && o->name->text) {
        // A length of -1 marks zero-terminated text, and the terminator is then counted: "axis"
        // adds 5 with length -1 but 4 with length 4.
        const int32_t len = o->name->length == -1 ? int32_t(std::strlen(o->name->text)) + 1 : o->name->length;
        n += sizeof(vg_string) + uint32_t(len);
    }
    *size = alignment ? (n + alignment - 1) & ~(alignment - 1) : n;
    return 0;
}

// In-memory objects hold real pointers, so re-storing the parent and name slots leaves them
// as they are.
vg_status vgobta(vg_context *, vg_object *) { return 0; }

// Converts a non-empty name, then gives the context's hook a chance to convert what the
// application handle stands for. The hook is called for unnamed objects too.
vg_status vgobce(vg_context *ctx, vg_object *o) {
    vg_status acc = 0;
    if (o->name && o->name->text && o->name->length != 0) {
        vg_string converted{};
        if (merge(acc, vgusce(&ctx->util, &converted, o->name)))
            return acc;
        *o->name = converted;
    }
    if (ctx->charset_hook && merge(acc, ctx->charset_hook(ctx, o->application_handle)))
        return acc;
    return acc;
}

int vgobneq(vg_context *ctx, vg_object *o, const vg_string *name) {
    if (hidden(o))
        return 0;
    // An unnamed object is compared as a zero-length string, so vguseq never receives a null
    // string for it. Hidden objects match no name.
    vg_string none{nullptr, 0, 0};
    return vguseq(&ctx->util, o->name ? o->name : &none, name);
}

// Kinds 1 and 4 write the stored form, 2 and 5 read it back, and 3 copies the object into dst.
// Callers should pass *result as null: several early returns leave it untouched, and vgohcn tests
// it afterwards.
vg_status vgobcn(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind) {
    vg_status acc = 0;
    if (kind < 1 || kind > 5)
        return 0;
    if (kind == 1 || kind == 4) {
        uint8_t cls_index = 0;
        const vg_class *c = class_for(dst, o->cls, o->tag, o->portable, &cls_index);
        if (!c)
            return VG_NO_CLASS;
        uint8_t *rec = nullptr;
        uint32_t h = 0;
        if (merge(acc, stored_block(dst, c->stored_size, &rec, &h)) || !rec)
            return acc;
        // The program's own class index means something only to the program that made the object;
        // for another destination the portable class is written instead.
        put8(rec + 0, dst->util.program_id == o->tag ? o->cls : o->portable);
        put8(rec + 1, dst->util.program_id);
        put8(rec + 2, o->portable);
        // Boxes are not stored, so their stale flags are dropped here and both are set again on
        // reading.
        put8(rec + 3, o->flags & uint8_t(~(VG_FLAG_GEOMETRY_STALE | VG_FLAG_DRAWN_STALE)));
        put32(dst, rec + 4, uint32_t(o->user_number));
        uint32_t app = 0;
        if (src->convert_hook && merge(acc, src->convert_hook(src, o->application_handle, dst, &app, kind)))
            return acc;
        put32(dst, rec + 8, app);
        if (o->name && o->name->text) {
            // Unlike the size count in vgobmu, the terminator is left out: "axis" is stored as 4
            // bytes.
            const int32_t len = o->name->length == -1 ? int32_t(std::strlen(o->name->text)) : o->name->length;
            uint8_t *name = nullptr, *text = nullptr;
            uint32_t hn = 0, ht = 0;
            if (merge(acc, stored_block(dst, 8, &name, &hn)) || !name)
                return acc;
            if (len > 0 && (merge(acc, stored_block(dst, size_t(len), &text, &ht)) || !text))
                return acc;
            if (text)
                std::memcpy(text, o->name->text, size_t(len));
            // The 8-byte name block holds the text handle, the length and the charset, in that
            // order. Empty text gets no block and a handle of 0.
            put32(dst, name, ht);
            put16(dst, name + 4, uint16_t(len));
            put16(dst, name + 6, uint16_t(o->name->charset));
            put32(dst, rec + 12, hn);
        }
        *result = rec;
        return acc;
    }
    if (kind == 2 || kind == 5) {
        const auto *rec = reinterpret_cast<const uint8_t *>(o);
        // The base part must be in bounds before its first three bytes can be used to find the
        // class.
        if (!fits(src, rec, base_end(src)))
            return VG_BAD_STORED_RECORD;
        uint8_t index = 0;
        const vg_class *c = class_for(dst, rec[0], rec[1], rec[2], &index);
        if (!c)
            return VG_BAD_STORED_RECORD;
        const bool shape = vglsup(dst, VG_CLASS_HEADER, index);
        // Version 20006 has no user number (4 bytes), and shapes also lack the drawing-styles
        // byte, which makes 5.
        const uint32_t shorter = src->stored_version == 20006 ? (shape ? 5 : 4) : 0;
        // An image record before version 20015 lacks its last three bytes.
        const uint32_t older = (portable_of(*c) == VG_CLASS_IMAGE && src->stored_version < 20015) ? 3 : 0;
        // With the class known, the whole record is checked, less the bytes its version does not
        // have. The object's size is charged before any memory is allocated.
        if (!fits(src, rec, c->stored_size - shorter - older) || !charge(src, c->object_size))
            return VG_BAD_STORED_RECORD;
        void *p = nullptr;
        if (merge(acc, vg_alloc(dst, &p, c->object_size)) || !p)
            return acc;
        std::memset(p, 0, c->object_size);
        auto *obj = static_cast<vg_object *>(p);
        obj->cls = index;
        obj->tag = dst->util.program_id;
        obj->portable = portable_of(*c);
        obj->flags = uint8_t(rec[3] | VG_FLAG_GEOMETRY_STALE | VG_FLAG_DRAWN_STALE);
        obj->user_number = src->stored_version == 20006 ? -1 : int32_t(get32(src, rec + 4));
        const uint32_t b = base_end(src);
        *result = obj;
        // Counting back from the end of the base part serves both layouts: the handle is at 8 and
        // the name at 12 in a 16-byte base, at 4 and 8 in a 12-byte one.
        uint32_t app = get32(src, rec + b - 8);
        if (dst->convert_hook && merge(acc, dst->convert_hook(src, app, dst, &app, kind)))
            return acc;
        // Without a hook the stored handle is discarded rather than carried into a context that
        // cannot interpret it.
        obj->application_handle = dst->convert_hook ? app : 0;
        const uint32_t hn = get32(src, rec + b - 4);
        if (hn) {
            const uint8_t *name = read_block(src, hn, 8);
            if (!name)
                {
                merge(acc, VG_BAD_STORED_RECORD);
                return acc;
            }
            const uint16_t len = get16(src, name + 4);
            // A length of 0 is valid and has no text to read; the object then gets a name whose
            // text is null.
            const uint8_t *text = len ? read_block(src, get32(src, name), len) : nullptr;
            if (len && !text)
                {
                merge(acc, VG_BAD_STORED_RECORD);
                return acc;
            }
            void *n = nullptr;
            if (merge(acc, vg_alloc(dst, &n, sizeof(vg_string))) || !n)
                return acc;
            obj->name = static_cast<vg_string *>(n);
            *obj->name = {nullptr, -1, dst->charset};
            if (text) {
                void *t = nullptr;
                // Stored text has no terminator, so one extra byte is allocated and set to zero
                // below.
                if (merge(acc, vg_alloc(dst, &t, size_t(len) + 1)) || !t)
                    return acc;
                std::memcpy(t, text, len);
                static_cast<char *>(t)[len] = 0;
                *obj->name = {static_cast<char *>(t), len, get16(src, name + 6)};
            }
        }
        return acc;
    }
    // Kind 3: a copy in another context.
    uint8_t index = 0;
    const vg_class *c = class_for(dst, o->cls, o->tag, o->portable, &index);
    if (!c)
        return VG_NO_CLASS;
    void *p = nullptr;
    if (merge(acc, vg_alloc(dst, &p, c->object_size)) || !p)
        return acc;
    // Parent and dependencies stay zero from this, so the copy starts without links to the
    // source's neighbours.
    std::memset(p, 0, c->object_size);
    auto *obj = static_cast<vg_object *>(p);
    obj->geometric = o->geometric;
    obj->drawn = o->drawn;
    // The flags travel with the boxes, so a box that was up to date in the source is not
    // recomputed in the copy.
    obj->flags = o->flags;
    obj->cls = index;
    obj->tag = dst->util.program_id;
    obj->portable = o->portable;
    // The user number is not carried over; the copy starts with the same -1 as a new object.
    obj->user_number = -1;
    *result = obj;
    uint32_t app = o->application_handle;
    if (dst->convert_hook && merge(acc, dst->convert_hook(src, o->application_handle, dst, &app, kind)))
        return acc;
    obj->application_handle = dst->convert_hook ? app : 0;
    if (o->name && o->name->text) {
        void *n = nullptr;
        if (merge(acc, vg_alloc(dst, &n, sizeof(vg_string))) || !n)
            return acc;
        obj->name = static_cast<vg_string *>(n);
        *obj->name = {nullptr, 0, 0};
        merge(acc, vgusu2u(&dst->util, o->name, obj->name));
    }
    return acc;
}
