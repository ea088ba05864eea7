// The layout class table: the graphics library's eleven classes, then the report's layout
// object classes (frames, repeating frames, fields, anchors, page outlines, matrices,
// linked-file boilerplate, graphics documents, buttons, OLE objects) on the rectangle, text
// and polygon classes, with the editor's create, set, draw, move, scale, rotate and bounds
// slots where the report adds to the library. Built once and never written.
#include "layout_editor.h"

#include "class_slots.h"
#include "definition.h"
#include "graphics_classes.h"
#include "ymbdlg.h"
#include "ymbsh.h"

namespace {

// Display objects pick as if they were filled and edged (the runtime's picks of the standard
// shapes); a layout class picks with the library class it is built on.
vg_status pick_inside(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit)
{
    const uint8_t cls = o ? o->cls : 0;
    if (cls >= VG_CLASS_COUNT && o) {
        const uint8_t base = uint8_t(lay_class_table(nullptr)[cls].parent_and_id & 0xFF);
        o->cls = base;
        const vg_status s = disp_pick_inside_filled(ctx, o, p, t, hit);
        o->cls = cls;
        return s;
    }
    return disp_pick_inside_filled(ctx, o, p, t, hit);
}

vg_status pick_near(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit)
{
    const uint8_t cls = o ? o->cls : 0;
    if (cls >= VG_CLASS_COUNT && o) {
        const uint8_t base = uint8_t(lay_class_table(nullptr)[cls].parent_and_id & 0xFF);
        o->cls = base;
        const vg_status s = disp_pick_near_filled(ctx, o, p, t, hit);
        o->cls = cls;
        return s;
    }
    return disp_pick_near_filled(ctx, o, p, t, hit);
}

void editor_slots(vg_class &c)
{
    c.cr = lh_layout_create;
    c.st = lh_layout_set;
    c.dr = lh_layout_draw;
    c.mv = lh_layout_move;
    c.sc = lh_layout_scale;
    c.ro = lh_layout_rotate;
    c.bb = lh_layout_bounds;
}

struct layout_class_table {
    vg_class rows[LAY_CLASS_COUNT];
    layout_class_table()
    {
        for (int i = 0; i < VG_CLASS_COUNT; ++i)
            rows[i] = hfkast[i];
        for (int i = VG_CLASS_ARC; i <= VG_CLASS_TEXT; ++i)
            editor_slots(rows[i]);
        for (int i = VG_CLASS_ARC; i <= VG_CLASS_SYMBOL; ++i)
            if (i != VG_CLASS_IMAGE) {
                rows[i].pi = pick_inside;
                rows[i].pn = pick_near;
            }
        struct own_row {
            const char *name;
            uint8_t base;
        };
        static const own_row own[int(LAY_CLASS_COUNT) - int(VG_CLASS_COUNT)] = {
            {"ymblm", VG_CLASS_RECTANGLE}, {"ymblr", VG_CLASS_RECTANGLE}, {"ymblf", VG_CLASS_TEXT},
            {"ymbla", VG_CLASS_POLYGON},   {"ymbln", VG_CLASS_RECTANGLE}, {"ymblx", VG_CLASS_RECTANGLE},
            {"ymblw", VG_CLASS_TEXT},      {"ymblh", VG_CLASS_RECTANGLE}, {ymbly, VG_CLASS_TEXT},
            {ymbll, VG_CLASS_RECTANGLE},
        };
        for (int i = VG_CLASS_COUNT; i < LAY_CLASS_COUNT; ++i) {
            const own_row &r = own[i - VG_CLASS_COUNT];
            vg_class &c = rows[i];
            c = hfkast[r.base];
            c.name = r.name;
            c.parent_and_id = uint32_t(r.base) | (uint32_t(r.base) << 8);
            c.pi = pick_inside;
            c.pn = pick_near;
            // The page outline keeps the rectangle's own create and set: it has no definition.
            if (i == LAY_CLASS_PAGE_OUTLINE) {
                c.dr = lay_draw_page_outline;
                c.mv = lay_move_page_outline;
                c.sc = lay_scale_page_outline;
                c.bb = lay_panel_object_bounds;
                c.ro = lh_layout_rotate;
                continue;
            }
            editor_slots(c);
            if (i == LAY_CLASS_ANCHOR) {
                c.dr = lh_anchor_draw;
                c.bb = lh_anchor_bounds;
                c.hl = lh_anchor_handles;
            }
            if (i == LAY_CLASS_FIELD) {
                c.cn = lh_field_convert;
                c.de = lh_field_destroy;
            }
            if (i == LAY_CLASS_FILE_LINK) {
                c.cn = lh_file_link_convert;
                c.de = lh_file_link_destroy;
            }
            if (i == LAY_CLASS_OLE) {
                c.cr = lay_ole_object_create;
                c.de = lay_ole_object_destroy;
                c.cn = lay_ole_object_convert;
                c.hl = lay_ole_object_highlight;
            }
        }
    }
};

const layout_class_table &table()
{
    static const layout_class_table t;
    return t;
}

}  // namespace

const vg_class *lay_class_table(uint8_t *count)
{
    if (count)
        *count = LAY_CLASS_COUNT;
    return table().rows;
}

int32_t lay_class_of_kind(run_context *rc, defhandle *object)
{
    int32_t cls = 0;
    if (!dlg_get_object_property(rc, object, 1, &cls))
        return 0;
    return cls;
}
