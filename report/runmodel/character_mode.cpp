// Conversion of a report to character mode: the page measured in character cells, every
// position and size rescaled from the old page to the new one, graphics turned into boxes
// (when the layout allows it) or dropped, anchors recomputed, and the parameter form moved
// onto one page grid.
//
// Entry points: conv_rescale_report, layout_compute_anchor_points.
#include <algorithm>

#include "definition.h"
#include "definition_view.h"
#include "run_context.h"
#include "run_model.h"

namespace {

// A value on the old extent moved to the new one.
int64_t scale(run_context *rc, int64_t v, int64_t now, int64_t old)
{
    // With an old extent of zero there is no ratio to apply, so the value comes back unchanged.
    return old ? hfk_scale_units(rc, static_cast<int32_t>(v), static_cast<int32_t>(now), static_cast<int32_t>(old)) : v;
}

// One pair of grids, old and new. The report page and the parameter form each get their own, and
// both must be filled in before the stored page or form size is overwritten.
struct Extents {
    run_context *rc;
    int64_t old_w, old_h, new_w, new_h;
};

void rescale_box(rtm_definition &def, rtm_defobj &o, const Extents &e)
{
    // Both corners are scaled and the size is their difference, so two boxes that met at one edge
    // still meet after rounding: an edge at 100 gives the same cell whether it ends one box or
    // starts the next. Scaling WD by itself could open gaps or overlaps.
    const int64_t x = scale(e.rc, o.n("X"), e.new_w, e.old_w), y = scale(e.rc, o.n("Y"), e.new_h, e.old_h);
    const int64_t wd = scale(e.rc, o.n("X") + o.n("WD"), e.new_w, e.old_w) - x;
    const int64_t ht = scale(e.rc, o.n("Y") + o.n("HT"), e.new_h, e.old_h) - y;
    o.num["X"] = x;
    o.num["Y"] = y;
    // A size that rounds down to nothing is kept at one cell, so no object vanishes from the page.
    o.num["WD"] = wd > 0 ? wd : 1;
    o.num["HT"] = ht > 0 ? ht : 1;
    o.state |= 0x02;
    def.changed = 1;
}

// Takes an object out of its lists with every anchor that ends at it.
void remove_object(rtm_definition &def, uint32_t id, std::vector<uint32_t> &list)
{
    auto out = [&](std::vector<uint32_t> &l, uint32_t x) { l.erase(std::remove(l.begin(), l.end(), x), l.end()); };
    // The loop walks a copy, because it erases from def.anchors as it goes.
    const std::vector<uint32_t> anchors = def.anchors;
    for (uint32_t a : anchors) {
        const rtm_defobj &ao = *def.find(a);
        if (ao.n("HEAD_ID") == id || ao.n("TAIL_ID") == id) {
            out(def.anchors, a);
            out(def.layout_objects, a);
            def.objects.erase(a);
        }
    }
    out(list, id);
    out(def.layout_objects, id);
    def.objects.erase(id);
}

// Boilerplate, last to first: text, lines, boxes and linked text stay; any other graphic
// becomes a box when the layout allows it and is dropped otherwise.
void convert_boilerplate(rtm_definition &def, std::vector<uint32_t> &list, const Extents &e)
{
    const bool boxes = def.run_flags & 0x200;
    // Walking backwards lets remove_object take out the current entry without shifting those still
    // to be visited.
    for (size_t i = list.size(); i-- > 0;) {
        rtm_defobj &b = *def.find(list[i]);
        const int64_t type = b.n("TYPE");
        if (!(type == 0 || type == 2 || type == 3 || (type == 52 && b.n("GRAPH_TYPE") == 1))) {
            b.text.erase("LINKEDFILE");
            if (!boxes) {
                remove_object(def, b.item_id, list);
                continue;
            }
            b.num["TYPE"] = 3;
        }
        rescale_box(def, b, e);
        // Must follow rescale_box, which sets both sizes. The shorter side of a line becomes one
        // cell: 40 by 3 turns into 40 by 1, and a tie is treated as horizontal.
        if (b.n("TYPE") == 2) {
            if (b.n("WD") < b.n("HT"))
                b.num["WD"] = 1;
            else
                b.num["HT"] = 1;
        }
        for (const char *column : {"NUM_POINTS", "CLOSE", "ARCFILL", "ARROWSTYLE", "ROTANGLE"})
            b.num[column] = 0;
    }
}

// Graphics documents and buttons become box boilerplate in their place, or are dropped.
void replace_by_boxes(rtm_definition &def, std::vector<uint32_t> &list, const Extents &e)
{
    const bool boxes = def.run_flags & 0x200;
    for (size_t i = list.size(); i-- > 0;) {
        const uint32_t id = list[i];
        if (!boxes) {
            remove_object(def, id, list);
            continue;
        }
        rtm_defobj &o = *def.find(id);
        // The object is rescaled first, so the position and size copied into the new box are
        // already in character cells.
        rescale_box(def, o, e);
        const uint32_t box_id = def.next_id();
        rtm_defobj &box = def.add(DEFK_BOILERPLATE, box_id, o.name.c_str());
        for (const char *column : {"TAG", "DISP_ORDER", "FORMATFLAG", "X", "Y", "WD", "HT", "PAGE"})
            box.num[column] = o.n(column);
        box.num["TYPE"] = 3;
        box.num["MIN_WIDOWS"] = 1;
        box.num["MIN_ORPHAN"] = 0;
        box.num["MAX_LINES"] = -1;
        box.num["ALIGNMENT"] = 0;
        box.num["TEXT_WRAP"] = 1;
        box.state = 0x02;
        // The box takes over the slot of the old id in layout_objects, which keeps its place in
        // the layout order.
        std::replace(def.layout_objects.begin(), def.layout_objects.end(), id, box_id);
        def.boilerplate.push_back(box_id);
        def.objects.erase(id);
    }
    list.clear();
}

}  // namespace

// Derives both end points of an anchor from the current boxes of the objects it joins, so those
// must be up to date first. The percentages are expected in millionths of the edge. An end whose
// object is not found stays at 0, 0.
void layout_compute_anchor_points(rtm_definition &def, rtm_defobj &a)
{
    auto point = [&](const char *id, const char *edge, const char *pct, int64_t &x, int64_t &y) {
        const rtm_defobj *o = def.find(static_cast<uint32_t>(a.n(id)));
        if (!o)
            return;
        const int64_t e = a.n(edge), p = a.n(pct);
        if (e == 3 || e == 4) {
            // Edges 3 and 4 are top and bottom, where the percentage runs across the width;
            // otherwise it runs down the height. WD - 1 keeps the full percentage on the last
            // cell, and 500000 rounds to the nearest: X 5, WD 11 and 400000 give 5 + 4 = 9.
            x = o->n("X") + ((o->n("WD") - 1) * p + 500000) / 1000000;
            y = e == 3 ? o->n("Y") : o->n("Y") + o->n("HT") - 1;
        } else {
            y = o->n("Y") + ((o->n("HT") - 1) * p + 500000) / 1000000;
            x = e == 1 ? o->n("X") : o->n("X") + o->n("WD") - 1;
        }
    };
    int64_t hx = 0, hy = 0, tx = 0, ty = 0;
    point("HEAD_ID", "HEAD_EDGE", "HEAD_PCT", hx, hy);
    point("TAIL_ID", "TAIL_EDGE", "TAIL_PCT", tx, ty);
    a.num["NUM_POINTS"] = 2;
    a.num["HEAD_X"] = hx;
    a.num["HEAD_Y"] = hy;
    a.num["TAIL_X"] = tx;
    a.num["TAIL_Y"] = ty;
}

int32_t conv_rescale_report(run_context *rc, rtm_definition &def, int32_t page_wid, int32_t page_hgt, int32_t form_wid,
                            int32_t form_hgt)
{
    def.changed = 1;
    for (auto &[id, o] : def.objects)
        if (o.kind == DEFK_COLUMN) {
            o.state |= 0x02;
            const char *initial = o.t("NULL_VALUE");
            // Only an initial value equal to message 22056 is swapped, so any other value in that
            // column stays as it is.
            if (id == 99 && initial && defobj_compare_texts(rc, initial, msg_text(rc, 22056)) == 0)
                o.text["NULL_VALUE"] = msg_text(rc, 22051);
        }
    rtm_layout_view &l = def.layout;
    // One unusable dimension discards both arguments. The layout's own character size is used
    // then, and if either half of that is zero both become 80 by 66.
    if (page_wid <= 0 || page_hgt <= 0) {
        if (!l.char_wid || !l.char_hgt) {
            l.char_wid = 80;
            l.char_hgt = 66;
        }
        page_wid = l.char_wid;
        page_hgt = l.char_hgt;
    }
    // Copied before the next lines overwrite the page size; afterwards old and new would be equal
    // and nothing would scale.
    const Extents e{rc, l.page_wid, l.page_hgt, page_wid, page_hgt};
    l.page_wid = l.print_wid = page_wid;
    l.page_hgt = l.print_hgt = page_hgt;
    if (!l.panel_origins.empty()) {
        auto &[x, y] = l.panel_origins[0];
        // x and y refer to the stored origin, so the new origin waits in nx and ny until the body
        // size, which needs the old one, has been worked out from its far edge.
        const int64_t nx = scale(e.rc, x, e.new_w, e.old_w), ny = scale(e.rc, y, e.new_h, e.old_h);
        l.body_wid = static_cast<int32_t>(scale(e.rc, x + l.body_wid, e.new_w, e.old_w) - nx);
        l.body_hgt = static_cast<int32_t>(scale(e.rc, y + l.body_hgt, e.new_h, e.old_h) - ny);
        x = static_cast<int32_t>(nx);
        y = static_cast<int32_t>(ny);
        for (size_t i = 1; i < l.panel_origins.size(); ++i) {
            l.panel_origins[i].first = static_cast<int32_t>(scale(e.rc, l.panel_origins[i].first, e.new_w, e.old_w));
            l.panel_origins[i].second = static_cast<int32_t>(scale(e.rc, l.panel_origins[i].second, e.new_h, e.old_h));
        }
    }
    for (uint32_t id : def.frames) {
        rtm_defobj &f = *def.find(id);
        rescale_box(def, f, e);
        if (f.n("DIRECTION"))
            for (auto [column, now, old] : {std::tuple{"BETWEEN_Y", e.new_h, e.old_h}, std::tuple{"BETWEEN_X", e.new_w, e.old_w}})
                if (int64_t v = f.n(column))
                    f.num[column] = scale(e.rc, defunit_to_internal(l.units, static_cast<uint32_t>(v), 4), now, old);
    }
    l.units = DEFUNIT_CHAR;
    for (const auto *list : {&def.fields, &def.matrices})
        for (uint32_t id : *list)
            rescale_box(def, *def.find(id), e);
    for (uint32_t id : def.anchors) {
        rtm_defobj &a = *def.find(id);
        // Turns a percentage into the millionths that layout_compute_anchor_points expects, so 50
        // becomes 500000. A second pass over the same anchors would multiply again.
        a.num["HEAD_PCT"] = a.n("HEAD_PCT") * 10000;
        a.num["TAIL_PCT"] = a.n("TAIL_PCT") * 10000;
        layout_compute_anchor_points(def, a);
    }
    // Boilerplate goes first because replace_by_boxes appends its finished boxes to
    // def.boilerplate; converting afterwards would rescale those boxes a second time.
    convert_boilerplate(def, def.boilerplate, e);
    replace_by_boxes(def, def.graphics, e);
    replace_by_boxes(def, def.buttons, e);

    rtm_form_view &f = def.form;
    if (form_wid <= 0 || form_hgt <= 0) {
        if (!f.char_wid || !f.char_hgt) {
            f.char_wid = 80;
            f.char_hgt = 24;
        }
        form_wid = f.char_wid;
        form_hgt = f.char_hgt;
    }
    f.units = DEFUNIT_CHAR;
    for (const auto *list : {&f.fields, &f.boilerplate})
        for (uint32_t id : *list) {
            rtm_defobj &o = *def.find(id);
            o.marks |= 0x10;
            // The page number becomes zero-based and Y is reduced by the height of the pages
            // before it. With a form height of 100, page 3 and Y 250 become page 2 and Y 50. This
            // needs the old form height, so it runs before form_hgt is replaced and before the
            // rescaling below.
            const int64_t page = o.n("PAGE") - 1;
            o.num["PAGE"] = page;
            o.num["Y"] = o.n("Y") - int64_t(f.form_hgt) * page;
        }
    const Extents fe{rc, f.form_wid, f.form_hgt, form_wid, form_hgt};
    f.form_wid = form_wid;
    f.form_hgt = form_hgt;
    for (uint32_t id : f.fields)
        rescale_box(def, *def.find(id), fe);
    convert_boilerplate(def, f.boilerplate, fe);
    return 0;
}
