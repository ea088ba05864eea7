// Drawings and pictures placed in an object's frame: a given drawing, a drawing file or a
// column's image is put into a group, fitted into the frame inside the object's border by the
// object's sizing kinds, moved to the frame and given the object's frame rectangle in front.
#include "graphics_display.h"
#include "images.h"
#include "layout_graphics.h"
#include "page.h"
#include "run_context.h"

namespace {

bool failed(vg_status s)
{
    return s >= 0xC0000000u;
}

// The group's geometry box and outer box, brought up to date.
bool read_boxes(vg_context *ctx, vg_object *group, vg_rect *geometry, vg_rect *outer)
{
    if (failed(vg_boxes(ctx, group, 3)))
        return false;
    vgob_record r{};
    r.mask = 0x10 | 0x20;
    if (failed(vg_get(ctx, group, &r, VG_CLASS_BASE)))
        return false;
    *geometry = r.geometric;
    *outer = r.drawn;
    return true;
}

// Scales the group about its geometry box's origin to the fitted size. A drawing whose
// texts or line ends do not scale exactly can come out larger: its target then shrinks to
// 95/100 of itself, six scalings at most.
bool scale_to(vg_context *ctx, vg_object *group, vg_rect geometry, int32_t width, int32_t height, vg_rect *outer)
{
    vgob_record flags{};
    flags.mask = 0x100 | 0x200;
    flags.flag[0] = 0;
    flags.flag[1] = 1;
    if (failed(vg_set(ctx, group, &flags, VG_CLASS_BASE)))
        return false;
    const vg_point fixed{geometry.x, geometry.y};
    int32_t target_w = width, target_h = height;
    for (int scalings = 0; scalings < 6; ++scalings) {
        const vg_point from{geometry.x + geometry.width, geometry.y + geometry.height};
        const vg_point to{geometry.x + target_w, geometry.y + target_h};
        if (failed(vg_scale(ctx, group, &fixed, &from, &to)) || !read_boxes(ctx, group, &geometry, outer))
            return false;
        if (geometry.width <= width && geometry.height <= height)
            break;
        target_w = int32_t(int64_t(target_w) * 95 / 100);
        target_h = int32_t(int64_t(target_h) * 95 / 100);
    }
    return true;
}

}  // namespace

uint32_t gdisp_place_drawing(run_context *rc, const gdisp_picture_object *object, int32_t mode, const void *source,
                             const vg_point *position, vg_object **out, vg_context *ctx)
{
    *out = nullptr;
    const int32_t b = object->border_width;
    vg_rect frame{position->x + b / 2, position->y + b / 2, object->width - b, object->height - b};
    vg_object *group = nullptr;
    if (failed(gob_create_base_object(ctx, object->user_word, VG_CLASS_GROUP, &group)) || !group) {
        caxer0push(rc->ca, GOB_GRAPHICS_FAILURE);
        return GOB_GRAPHICS_FAILURE;
    }
    uint32_t code = 0;
    if (mode == GDISP_PLACE_FILE) {
        code = img_fill_from_file(rc, ctx, object->image_names, group, static_cast<const char *>(source),
                                  object->linked_kind, object->image_width, object->image_height);
    } else if (mode == GDISP_PLACE_COLUMN) {
        code = img_fill_from_column(rc, ctx, group, static_cast<const img_column_value *>(source),
                                    object->image_width, object->image_height);
    } else {
        vg_object *given = const_cast<vg_object *>(static_cast<const vg_object *>(source));
        if (given && failed(vgogsa(ctx, group, &given, 1, 0)))
            code = GOB_GRAPHICS_FAILURE;
    }
    bool ok = code == 0;
    if (ok) {
        // Texts of the drawing scale their fonts with it.
        vgot_record texts{};
        texts.mask = 0x2000;
        texts.scale_fonts = 1;
        vg_rect geometry{}, outer{};
        ok = !failed(vg_set(ctx, group, &texts, VG_CLASS_TEXT)) && read_boxes(ctx, group, &geometry, &outer);
        if (ok && geometry.width > 0 && geometry.height > 0) {
            const int32_t dw = outer.width - geometry.width, dh = outer.height - geometry.height;
            frame.width -= dw;
            frame.height -= dh;
            int32_t fitted_w = 0, fitted_h = 0;
            pic_fit_rule(rc, object->horizontal, object->vertical, geometry.width, geometry.height, &frame.width,
                         &frame.height, &fitted_w, &fitted_h);
            if (fitted_w != geometry.width || fitted_h != geometry.height)
                ok = scale_to(ctx, group, geometry, fitted_w, fitted_h, &outer);
            frame.width += dw;
            frame.height += dh;
        }
        if (ok) {
            const vg_point offset{frame.x - outer.x, frame.y - outer.y};
            ok = !failed(vg_move(ctx, group, &offset));
        }
        if (ok) {
            const vg_rect whole{position->x, position->y, object->width, object->height};
            vg_object *rect = nullptr;
            vgoh_record line{};
            line.mask = 0x1;
            line.line_width = b;
            ok = !failed(gob_create_bounding_rect(ctx, group, &whole)) &&
                 !failed(gob_get_group_child(rc, ctx, group, 0, &rect)) && rect &&
                 !failed(vg_set(ctx, rect, &line, VG_CLASS_HEADER));
        }
        if (!ok) {
            code = GOB_GRAPHICS_FAILURE;
            caxer0push(rc->ca, code);
        }
    }
    if (code) {
        caxersavestack(rc->ca);
        ctx->util.classes[group->cls].de(ctx, group);
        caxerrestorestack(rc->ca);
        return code;
    }
    *out = group;
    return 0;
}

uint32_t gdisp_empty_box(run_context *rc, const gdisp_picture_object *object, const gob_look *look,
                         const vg_point *position, vg_object **out, vg_context *ctx)
{
    // Expanding and fixed sizes keep the design size; contracting and variable ones shrink
    // to nothing.
    const vg_rect box{position->x, position->y,
                      object->horizontal == 0 || object->horizontal == 2 ? object->width : 0,
                      object->vertical == 0 || object->vertical == 2 ? object->height : 0};
    return gob_create_rect(rc, object->user_word, look, object->border_width, &box, out, ctx);
}
