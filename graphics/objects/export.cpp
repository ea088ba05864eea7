// Export of objects to images: the objects are drawn with their own draw operations into a
// toolkit pixmap covering their joint drawn box plus a margin, and the pixmap is written
// through the image-file layer to a file or a memory segment.
//
//   vgexobs  the core      vgexob  one object to a file      vgexobly  listed group members
#include <cstring>
#include <vector>

#include "kolvane.h"
#include "mm_image.h"
#include "objects_internal.h"

using namespace hfk;

namespace {

// The mask tells the image layer which optional fields count: a compression of 0 or a colour model
// of -1 leaves its bit out. The request borrows the path or segment, so both must outlive its use.
mmoi_write_request request_of(const vg_export_target &d) {
    mmoi_write_request w{};
    w.mask = MMOI_RQ_VALID | MMOI_RQ_CODE;
    if (d.kind == 1) {
        w.storage.kind = MMRP_SEGMENT;
        w.storage.u.segment = static_cast<mmmm_segment *>(d.segment);
    } else {
        w.storage.kind = MMRP_FILE;
        w.storage.u.path.text = const_cast<char *>(d.path);
        w.storage.u.path.length = -1;
    }
    std::memcpy(w.code, d.format, 4);
    if (d.compression) {
        w.mask |= MMOI_WQ_CODEC;
        w.codec = d.compression;
    }
    if (d.colour_model != -1) {
        w.mask |= MMOI_WQ_KIND;
        w.kind = d.colour_model;
    }
    return w;
}

vg_export_target target_of(const char *path, void *segment, const char *format, uint16_t compression, int32_t model) {
    vg_export_target d{};
    d.kind = segment ? 1 : 2;
    d.segment = segment;
    d.path = path;
    // The format is a four-byte code, not a string: strncpy pads a shorter name with zeros, and a
    // full four bytes carry no terminator, which is why request_of copies it by size.
    std::strncpy(d.format, format ? format : "", 4);
    d.compression = compression;
    d.colour_model = model;
    return d;
}

} // namespace

vg_status vgexobs(vg_context *ctx, vg_object *const *objects, int32_t count, const vg_view_transform *t,
                  void *target_image, const vg_export_target *descriptor, int16_t margin) {
    if (count <= 0)
        return 0;
    ut_context *tk = ctx->util.toolkit;
    vg_rect area{};
    for (int32_t i = 0; i < count; ++i) {
        vg_boxes(ctx, objects[i], 3);
        if (i == 0) {
            area = objects[i]->drawn;
        } else {
            // The union is written into area itself, so the box so far goes in as a copy.
            const vg_rect a = area;
            vgucun(&area, &a, &objects[i]->drawn);
        }
    }
    int32_t m = margin;
    // From 9999 up the value is no margin: the box is stretched back to the origin instead. A box
    // at x 30 of width 100 becomes one at 0 of width 130.
    if (m >= 9999) {
        area.width += area.x;
        area.height += area.y;
        area.x = area.y = 0;
        m = 0;
    }
    vg_status acc = 0;
    const vg_point corner{area.x, area.y}, extent{area.width, area.height};
    vg_point dc{}, dsize{};
    // Same scale but zero offsets, since an extent must be scaled without being moved.
    const vg_view_transform size_only{t->y_numerator, t->y_denominator, t->x_numerator, t->x_denominator,
                                      t->scale_exponent, 0, 0};
    if (merge(acc, vgucpt(t, &corner, &dc, 1)) || merge(acc, vgucpt(&size_only, &extent, &dsize, 1)))
        return acc;
    // The exported size in drawing units: the margin taken back through the view's horizontal
    // scale, on both sides.
    int32_t back = 0;
    if (merge(acc, vgunsc(m, t->x_denominator, t->x_numerator, int16_t(-t->scale_exponent), &back)))
        return acc;
    // With a margin of 10 and a horizontal scale of 2 to 1, back is 5 and the width grows by 10
    // units. Both sizes are set before the early returns below.
    ctx->export_width = 2 * back + area.width;
    ctx->export_height = 2 * back + area.height;
    if (dsize.x == 0 || dsize.y == 0)
        return acc;
    // Pixmap sizes are 16-bit, so this test must come before the casts: 32700 with a margin of 40
    // makes 32780 and is refused.
    if (dsize.x + 2 * m > 32767 || dsize.y + 2 * m > 32767)
        return VG_TOOLKIT_FAILED;

    ui_pixmap_request pr{};
    pr.mask = 0x1;
    pr.width = int16_t(dsize.x + 2 * m);
    pr.height = int16_t(dsize.y + 2 * m);
    if (ctx->palette && ctx->palette->colour_map) {
        pr.mask |= 0x2;
        pr.palette = static_cast<ui_palette *>(ctx->palette->colour_map);
    }
    ui_surface *pixmap = uipmc(tk, &pr);
    if (!pixmap)
        return VG_TOOLKIT_FAILED;
    ui_image_source *picture = nullptr;
    ui_image_sink *target = static_cast<ui_image_sink *>(target_image);
    bool opened = false;
    // Every exit once the pixmap exists goes through here. A target handed in by the caller is
    // left to the caller; only one opened here is released.
    auto finish = [&](vg_status s) {
        uipmd(tk, pixmap);
        if (picture)
            uiimsd(tk, picture);
        if (opened && target)
            uiimkd(tk, target);
        return s;
    };

    uisfdb(tk, pixmap);
    ui_string solid{const_cast<char *>("solid"), 5, 0};
    uigrsp(tk, &solid);
    if (ctx->palette && ctx->palette->colour_indexes)
        uigrsf(tk, ctx->palette->colour_indexes[1]);
    const ui_rect whole{0, 0, pr.width, pr.height};
    // Painting the whole pixmap first gives the margin and the gaps between objects a defined
    // colour.
    uiofrt(tk, &whole);
    // Moves the joint box's corner to the margin: a corner at 50 with a margin of 10 gives -40, so
    // it lands on pixel 10.
    uigrso(tk, int16_t(m - dc.x), int16_t(m - dc.y));
    for (int32_t i = 0; i < count; ++i) {
        const vg_status s = vg_draw(ctx, objects[i], &area, t);
        if (s != 0) {
            // Drawing on the pixmap is ended on the failing path too, before finish destroys it.
            uisfde(tk);
            return finish(s);
        }
    }
    uisfde(tk);

    if (!target) {
        const mmoi_write_request w = request_of(*descriptor);
        target = mmoikc(tk, &w);
        opened = true;
    }
    if (!target)
        return finish(VG_NO_WRITER);
    picture = uiimpsc(tk, pixmap);
    if (!picture)
        return finish(VG_IMAGE_READ_FAILED);
    if (uiimcp(tk, target, picture, nullptr, nullptr, nullptr) != 0) {
        // A second attempt is made only if the colour model was left open as -1 and the target was
        // opened here, so that it can be opened anew with a model chosen from the picture.
        if (!descriptor || descriptor->colour_model != -1 || !opened)
            return finish(VG_EXPORT_WRITE_FAILED);
        uiimkd(tk, target);
        vg_export_target chosen = *descriptor;
        chosen.colour_model = vgoict(ctx, picture, descriptor->format, descriptor->compression);
        const mmoi_write_request w = request_of(chosen);
        // Overwrites the handle released above; if this yields null, finish skips the release.
        target = mmoikc(tk, &w);
        if (!target || uiimcp(tk, target, picture, nullptr, nullptr, nullptr) != 0)
            return finish(VG_EXPORT_WRITE_FAILED);
    }
    return finish(acc);
}

vg_status vgexob(vg_context *ctx, vg_object *o, const vg_view_transform *t, const char *path, int unsupported,
                 const char *format, uint16_t compression, int32_t colour_model, int16_t margin) {
    if (unsupported)
        return VG_EXPORT_UNSUPPORTED;
    const vg_export_target d = target_of(path, nullptr, format, compression, colour_model);
    return vgexobs(ctx, &o, 1, t, nullptr, &d, margin);
}

vg_status vgexobly(vg_context *ctx, vg_object *group, const vg_object_node *list, const vg_view_transform *t,
                   const char *destination, int unsupported, const char *format, uint16_t compression,
                   int32_t colour_model, int16_t margin, void *memory_target) {
    if (unsupported)
        return VG_EXPORT_UNSUPPORTED;
    // The class test must precede the cast to vg_group below. Anything but a group returns 0 with
    // nothing written.
    if (!list || !group || !vglsup(ctx, VG_CLASS_GROUP, group->cls))
        return 0;
    const bool to_memory = destination && std::strcmp(destination, "to_memory") == 0;
    const vg_export_target d = target_of(to_memory ? nullptr : destination, to_memory ? memory_target : nullptr, format,
                                         compression, colour_model);
    const auto *g = reinterpret_cast<const vg_group *>(group);
    if (g->count == 0)
        return 0;
    std::vector<vg_object *> chosen;
    // The group's order decides, not the list's: members A, B, C with a list of C, A give A, C.
    // Listed objects outside the group are ignored, and the break keeps an object listed twice
    // from being drawn twice.
    for (int32_t i = 0; i < g->count; ++i)
        for (const vg_object_node *n = list; n; n = n->next)
            if (n->object == g->members[i]) {
                chosen.push_back(g->members[i]);
                break;
            }
    return vgexobs(ctx, chosen.data(), int32_t(chosen.size()), t, nullptr, &d, margin);
}
