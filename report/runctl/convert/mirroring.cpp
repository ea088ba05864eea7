// Left-to-right mirroring of a report's layout and parameter form: every placed object's
// horizontal position is reflected inside the width of the area it belongs to, with the
// points, angles and edge attachments that have a horizontal sense.
//
// Entry point: conv_mirror_layout.
#include <cstdint>
#include <vector>

#include "conv.h"
#include "definition.h"

namespace {

// Sorts the module's placed objects into layout and form lists, then reflects each about the width
// of its own area and marks it changed. Boilerplate and anchors have helpers of their own because
// they carry points, angles or edges besides a position; the other kinds only move. The current
// module stays locked throughout, and an error on the common-area stack ends the work between two
// objects, leaving earlier ones mirrored.
bool placed_kind(uint8_t kind)
{
    return kind == DEFK_BOILERPLATE || kind == DEFK_GRAPHICS || kind == DEFK_FRAME || kind == DEFK_MATRIX ||
           kind == DEFK_FIELD || kind == DEFK_ANCHOR || kind == DEFK_BUTTON;
}

// The point array of an object: pairs of 32-bit x, y.
int32_t *points_of(run_context *rc, defhandle *points)
{
    // A non-null result is a held lock, which the caller must release with defmem_unlock on the
    // same handle.
    return points ? static_cast<int32_t *>(defmem_lock(rc, points)) : nullptr;
}

void mirror_boilerplate(run_context *rc, defobj_boilerplate *b, int32_t width, bool in_form)
{
    uint32_t angle = 0;
    // The angle is signed 16-bit inside a 32-bit attribute: 90 becomes -90, stored as 65446. A
    // zero or absent angle is left alone.
    if (defobj_stored_int_get(rc, &b->h, "ROTANGLE", &angle) && (int16_t)angle != 0)
        defobj_stored_int_set(rc, &b->h, "ROTANGLE", (uint32_t)(uint16_t)(-(int16_t)angle));
    // The old right edge becomes the new left edge: in width 100, x 10 with wd 30 moves to 60.
    // Reflecting again gives 10 back.
    b->h.x = width - b->h.x - b->h.wd;
    if (b->num_points == 0 || !b->points) return;
    int32_t *p = points_of(rc, b->points);
    if (!p) return;
    const uint32_t n = b->num_points;
    auto origin = [&] {
        // Here p[2] acts as an extent, not a second position, so it is subtracted like wd and
        // keeps its value.
        if (n >= 2) p[0] = width - p[2] - p[0];
    };
    switch (b->type) {
    case 0: case 3: case 4: case 5: case 52: origin(); break;
    case 53:
        if (!in_form) origin();
        break;
    case 1:
        for (uint32_t i = 0; i < n; ++i) p[2 * i] = width - p[2 * i];
        break;
    case 2:
        for (uint32_t i = 0; i < n && i < 2; ++i) p[2 * i] = width - p[2 * i];
        break;
    case 51: {
        // Both values are read before origin() overwrites p[0]. The fourth point's x is reflected
        // within the old extent: p[0] 10, p[2] 30 and p[6] 25 give 15, whatever the area's width.
        const int32_t x0 = p[0], x1 = n >= 2 ? p[2] : 0;
        origin();
        if (n >= 4) p[6] = x0 + x1 - p[6];
        break;
    }
    default: break;
    }
    defmem_unlock(rc, b->points);
}

void mirror_anchor(run_context *rc, defobj_anchor *a, int32_t width)
{
    static const char *const kEnds[2][2] = {{"HEAD_EDGE", "HEAD_PCT"}, {"TAIL_EDGE", "TAIL_PCT"}};
    for (const auto &end : kEnds) {
        uint32_t edge = 0, pct = 0;
        defobj_stored_int_get(rc, &a->h, end[0], &edge);
        // Edges 1 and 2 trade places and keep their percentage. On other edges the distance along
        // the edge flips instead, 30 becoming 70, but only if a percentage is stored.
        if (edge == 1 || edge == 2) {
            defobj_stored_int_set(rc, &a->h, end[0], edge == 1 ? 2 : 1);
        } else if (defobj_stored_int_get(rc, &a->h, end[1], &pct)) {
            defobj_stored_int_set(rc, &a->h, end[1], 100 - pct);
        }
    }
    if (!a->points) return;
    int32_t *p = points_of(rc, a->points);
    if (!p) return;
    for (uint32_t i = 0; i < a->num_points; ++i) p[2 * i] = width - p[2 * i];
    defmem_unlock(rc, a->points);
}

}  // namespace

void conv_mirror_layout(run_context *rc)
{
    defhandle *module = rc->current_module;
    auto *m = module ? static_cast<defobj_module *>(defmem_lock(rc, module)) : nullptr;
    if (!m) return;
    auto *layout = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
    auto *form = static_cast<defobj_param_form *>(defmem_lock(rc, m->param_form));
    // The widths are copied out so that both parts can be unlocked before the objects are visited;
    // a part that cannot be locked counts as width 0.
    const int32_t margin = layout ? layout->page_wid * layout->x_panels : 0;
    const int32_t page = layout ? layout->page_wid : 0;
    const int32_t body = layout ? layout->maxbody_acr * layout->body_wid : 0;
    const int32_t form_width = form ? form->form_wid : 0;
    if (layout) defmem_unlock(rc, m->layout);
    if (form) defmem_unlock(rc, m->param_form);
    // The layout's objects first, then the parameter form's, each in list order.
    std::vector<defhandle *> layout_objects, form_objects;
    for (int32_t i = 0; m->all_objects && i < calpnitems(rc->ca, m->all_objects); ++i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, m->all_objects, i));
        auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
        // Handles are kept rather than pointers, because each object is unlocked here and locked
        // again with its parts when its turn comes.
        if (o && placed_kind(o->kind)) (o->format_flags & DEF_IN_PARAM_FORM ? form_objects : layout_objects).push_back(h);
        if (o) defmem_unlock(rc, h);
    }
    for (int pass = 0; pass < 2; ++pass) {
        const bool in_form = pass == 1;
        for (defhandle *h : in_form ? form_objects : layout_objects) {
            if (caxernerrors(rc->ca) > 0) {
                err_pending_from_common_area(rc);
                err_report_pending(rc);
                defmem_unlock(rc, module);
                return;
            }
            int32_t width = form_width;
            if (!in_form) {
                uint32_t region = defobj_get_flags_resolved(rc, module, h);
                // With a page 8 wide and 2 panels across, an object placed on all regions reflects
                // within 16, one in the header or trailer within 8, and the rest within the body
                // width times its count across.
                width = region == DEF_PLACE_ALL ? margin
                        : region == DEF_PLACE_HEADER || region == DEF_PLACE_TRAILER ? page
                                                                                     : body;
            }
            auto *o = static_cast<defobj_header *>(defobj_lock_parts(rc, h));
            if (!o) break;
            // In the form pass these two kinds keep their position and are not marked changed.
            if (in_form && (o->kind == DEFK_MATRIX || o->kind == DEFK_ANCHOR)) {
                defobj_unlock_parts(rc, h);
                continue;
            }
            if (o->kind == DEFK_BOILERPLATE)
                mirror_boilerplate(rc, reinterpret_cast<defobj_boilerplate *>(o), width, in_form);
            else if (o->kind == DEFK_ANCHOR)
                mirror_anchor(rc, reinterpret_cast<defobj_anchor *>(o), width);
            else
                o->x = width - o->x - o->wd;
            o->state |= DEFS_CHANGED;
            defobj_unlock_parts(rc, h);
        }
    }
    defmem_unlock(rc, module);
}
