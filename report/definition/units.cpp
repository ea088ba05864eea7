// Layout units and page geometry. Positions and sizes are signed 32-bit counts of 1/8192
// inch; the layout and the parameter form also record the unit the designer shows. The
// conversions run in double precision and truncate toward zero, as stored definitions
// were written that way; code 3 (character cell) and unknown codes pass through unchanged.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "definition.h"
#include "k25_messages.h"

namespace {

// Zero or negative decimals give 1. The result is exact up to nine decimals, the largest power of
// ten that 32 bits hold.
uint32_t power_of_ten(int32_t decimals)
{
    uint32_t p = 1;
    for (int32_t i = 0; i < decimals; ++i)
        p *= 10u;
    return p;
}

// Going through 64 bits keeps the low 32 bits of a result that is too large for int32_t;
// converting the double directly would be undefined there. The fraction is dropped toward zero, so
// -1.5 becomes -1.
int32_t truncated(double value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(value)));
}

// 64 bits wide, because a page size multiplied by a panel or page count can exceed 32 bits.
struct area {
    int64_t width, height;
};

// The room an object may use depends on its placement. Header and trailer pages are one page wide
// and stack downward, so three header pages of 1000 by 1000 give 1000 by 3000. Any placement not
// named here is measured against the body, repeated across and down.
area available(const defobj_layout *l, uint32_t placement)
{
    switch (placement) {
    case DEF_PLACE_ALL: return {int64_t{l->page_wid} * l->x_panels, int64_t{l->page_hgt} * l->y_panels};
    case DEF_PLACE_HEADER: return {l->page_wid, int64_t{l->maxheaders} * l->page_hgt};
    case DEF_PLACE_TRAILER: return {l->page_wid, int64_t{l->page_hgt} * l->maxtrailers};
    default: return {int64_t{l->maxbody_acr} * l->body_wid, int64_t{l->maxbody_dwn} * l->body_hgt};
    }
}

} // namespace

// The order of the multiplications and divisions is part of the result: a difference in the last
// bit of the double can become a whole unit once the fraction is cut off, so rearranging a formula
// can change converted values.
int32_t defunit_to_internal(int32_t unit, uint32_t value, int32_t decimals)
{
    const double p = power_of_ten(decimals);
    const double v = value;
    switch (unit) {
    case DEFUNIT_INCH: return truncated(v * 8192 / p);
    case DEFUNIT_CM: return truncated(v * 8192 * 100 * (1.0 / 254) / p);
    case DEFUNIT_POINT: return truncated(v * 8192 * (1.0 / 72) / p);
    default: return static_cast<int32_t>(value);
    }
}

// The reverse of defunit_to_internal, for signed lengths. A round trip can lose up to the last
// shown decimal, since both directions truncate: 100 internal units shown as whole points give 0,
// which converts back to 0.
int32_t defunit_from_internal(int32_t unit, int32_t internal, int32_t decimals)
{
    const double p = power_of_ten(decimals);
    const double v = internal;
    switch (unit) {
    case DEFUNIT_INCH: return truncated(p * v * (1.0 / 8192));
    case DEFUNIT_CM: return truncated(p * v * 254 * (1.0 / 8192) * 0.01);
    case DEFUNIT_POINT: return truncated(v * 72 * p * (1.0 / 8192));
    default: return internal;
    }
}

// Scales by now / before and rounds halves away from zero: 5 scaled by 1 / 2 gives (5 + 1) / 2 =
// 3, and -5 gives -3. Adding the half with the sign of the product keeps both sides symmetric.
// Without a positive old size there is no ratio, and the value is returned as it is.
int32_t layout_scale_length(int32_t value, int32_t now, int32_t before)
{
    if (before <= 0)
        return value;
    const int64_t product = int64_t{value} * now;
    return static_cast<int32_t>((product >= 0 ? product + before / 2 : product - before / 2) / before);
}

// Each axis has its own ratio of new to old size. The unit matters only for the spacing of frames,
// which is stored in that unit; positions, sizes and points stay internal counts. A null list does
// nothing.
void layout_convert_object_units(run_context *rc, ca_list *objects, int32_t unit, int32_t new_width,
                                 int32_t old_width, int32_t new_height, int32_t old_height)
{
    auto across = [&](int32_t v) { return layout_scale_length(v, new_width, old_width); };
    auto down = [&](int32_t v) { return layout_scale_length(v, new_height, old_height); };
    // The points lie as x, y pairs in a block of their own, so count is the number of pairs and
    // not of integers. A missing block is passed over.
    auto points = [&](defhandle *h, uint32_t count) {
        auto *p = h ? static_cast<int32_t *>(defmem_lock(rc, h)) : nullptr;
        for (uint32_t i = 0; p && i < count; ++i) {
            p[2 * i] = across(p[2 * i]);
            p[2 * i + 1] = down(p[2 * i + 1]);
        }
        if (p)
            defmem_unlock(rc, h);
    };
    for (int32_t i = 0; objects && i < calpnitems(rc->ca, objects); ++i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, objects, i));
        auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
        if (!o)
            continue;
        // The right and bottom edges are scaled as the left and top are, so that objects
        // that meet keep meeting.
        const int32_t x = across(o->x), y = down(o->y);
        // Both edges have to be computed from the old x and y, so these are overwritten last. At a
        // ratio of 3 / 2, an object from 1 to 2 becomes 2 to 3, and its neighbour starting at 2
        // starts at 3. Scaling the width alone would round 1.5 to 2 and make them overlap.
        o->wd = across(o->x + o->wd) - x;
        o->ht = down(o->y + o->ht) - y;
        o->x = x;
        o->y = y;
        o->state |= DEFS_CHANGED;
        if (o->kind == DEFK_BOILERPLATE) {
            auto *b = reinterpret_cast<defobj_boilerplate *>(o);
            points(b->points, b->num_points);
        } else if (o->kind == DEFK_ANCHOR) {
            auto *a = reinterpret_cast<defobj_anchor *>(o);
            points(a->points, a->num_points);
        } else if (o->kind == DEFK_FRAME) {
            // The space between records is kept in ten-thousandths of the layout's unit.
            for (auto [column, horizontal] : {std::pair{"BETWEEN_X", true}, std::pair{"BETWEEN_Y", false}}) {
                uint32_t v = 0;
                // A spacing that is not stored, or is zero, is left alone, so no new entry is
                // created for it.
                if (defobj_stored_int_get(rc, o, column, &v) && v) {
                    const int32_t internal = horizontal ? across(static_cast<int32_t>(v)) : down(static_cast<int32_t>(v));
                    defobj_stored_int_set(rc, o, column, static_cast<uint32_t>(defunit_from_internal(unit, internal, 4)));
                }
            }
        }
        defmem_unlock(rc, h);
    }
}

// Looks through the layout's lists by type and stops at the first that is not empty. A module
// without a layout has no objects.
int32_t layout_has_objects(run_context *rc, defhandle *module)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    int32_t any = 0;
    if (m && m->layout) {
        auto *l = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
        for (int i = DEFLAYOUT_BOILERPLATE; l && i <= DEFLAYOUT_BUTTONS && !any; ++i)
            any = l->lists[i] && calpnitems(rc->ca, l->lists[i]) > 0;
        defmem_unlock(rc, m->layout);
    }
    defmem_unlock(rc, module);
    return any;
}

// Asks the layout's complete list instead of the separate lists that layout_has_objects walks. The
// module is needed only to fetch the layout's handle, so its lock ends before the layout's begins.
int32_t layout_scan_body_objects(run_context *rc, defhandle *module)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    defhandle *layout = m ? m->layout : nullptr;
    if (m)
        defmem_unlock(rc, module);
    auto *l = layout ? static_cast<defobj_layout *>(defmem_lock(rc, layout)) : nullptr;
    if (!l)
        return 0;
    const int32_t any = l->lists[DEFLAYOUT_ALL] && calpnitems(rc->ca, l->lists[DEFLAYOUT_ALL]) > 0;
    defmem_unlock(rc, layout);
    return any;
}

// The body grows or shrinks by the same amount as the page, which keeps the space around it: a
// body of 900 on a page of 1000 becomes 700 on a page of 800. Panel origins change only on an axis
// where the body would vanish.
void layout_shift_body_origin(run_context *rc, defobj_layout *layout, int32_t width, int32_t height,
                              int32_t margin)
{
    // The difference needs the old page size, so the body is adjusted before the page size is
    // replaced.
    layout->body_wid += width - layout->page_wid;
    layout->page_wid = width;
    layout->body_hgt += height - layout->page_hgt;
    layout->page_hgt = height;
    const int32_t panels = layout->x_panels * layout->y_panels;
    auto *origins = layout->panel_origins ? static_cast<int32_t *>(defmem_lock(rc, layout->panel_origins)) : nullptr;
    if (layout->body_wid <= 0) {
        // The margin is used only if it leaves some body. With 50 on a width of 400 the body is
        // 300 wide, but on a width of 100 nothing would remain, so the margin becomes 0 and the
        // body fills the page.
        int32_t g = 2 * margin < width ? margin : 0;
        layout->body_wid = width - 2 * g;
        // All panels share one body size, so a reset applies to each of them. Even entries are
        // horizontal origins, odd ones vertical.
        for (int32_t i = 0; origins && i < panels; ++i)
            origins[2 * i] = g;
    }
    if (layout->body_hgt <= 0) {
        int32_t g = 2 * margin < height ? margin : 0;
        layout->body_hgt = height - 2 * g;
        for (int32_t i = 0; origins && i < panels; ++i)
            origins[2 * i + 1] = g;
    }
    if (origins)
        defmem_unlock(rc, layout->panel_origins);
}

// Counts that are unchanged, zero or negative leave the layout as it is.
void layout_set_panel_counts(run_context *rc, defobj_layout *layout, int32_t across, int32_t down)
{
    if (across == layout->x_panels && down == layout->y_panels)
        return;
    if (across <= 0 || down <= 0)
        return;
    const int32_t old_across = layout->x_panels, old_down = layout->y_panels;
    // The new table is built aside because a panel's index depends on the number of panels across.
    // Going from 2 to 3 across, the first panel of the second row moves from index 2 to index 3,
    // so merely enlarging the block would mix up the panels. Without an old table all origins are
    // zero.
    std::vector<int32_t> table(static_cast<size_t>(across) * static_cast<size_t>(down) * 2);
    auto *old = layout->panel_origins ? static_cast<int32_t *>(defmem_lock(rc, layout->panel_origins)) : nullptr;
    for (size_t e = 0; old && e < table.size() / 2; ++e) {
        table[2 * e] = old[0];
        table[2 * e + 1] = old[1];
    }
    // Panels present in both the old and the new arrangement get their own origins back over the
    // default from the first panel; panels beyond the new counts are dropped.
    for (int32_t i = 0; old && i < across && i < old_across; ++i)
        for (int32_t j = 0; j < down && j < old_down; ++j) {
            table[2 * static_cast<size_t>(j * across + i)] = old[2 * (j * old_across + i)];
            table[2 * static_cast<size_t>(j * across + i) + 1] = old[2 * (j * old_across + i) + 1];
        }
    // The lock ends before the block is resized, and the block is locked again afterwards for a
    // fresh address.
    if (old)
        defmem_unlock(rc, layout->panel_origins);
    const size_t bytes = table.size() * sizeof(int32_t);
    defhandle *h = layout->panel_origins ? defmem_realloc(rc, layout->panel_origins, bytes) : defmem_alloc(rc, bytes);
    // If memory runs out, the handle and the counts stay as they were and still agree with each
    // other.
    if (!h)
        return;
    layout->panel_origins = h;
    auto *now = static_cast<int32_t *>(defmem_lock(rc, h));
    if (now)
        std::memcpy(now, table.data(), bytes);
    defmem_unlock(rc, h);
    layout->x_panels = across;
    layout->y_panels = down;
}

// Tests the module's objects against a layout that is only proposed, so a caller can refuse a
// change before making it. The first object that does not fit raises one message and ends the
// check with 0; a layout without objects passes.
int32_t layout_check_page_fit(run_context *rc, defhandle *module, const defobj_layout *proposed)
{
    ca_list *list = proposed->lists[DEFLAYOUT_ALL];
    for (int32_t k = 0; list && k < calpnitems(rc->ca, list); ++k) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, k));
        const uint32_t placement = defobj_get_flags_resolved(rc, module, h);
        const area a = available(proposed, placement);
        auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
        bool fits = true;
        // Layout groups, and objects that cannot be locked, are passed over as fitting.
        if (!o || o->kind == DEFK_LAYOUT_GROUP) {
        } else if (o->kind == DEFK_ANCHOR) {
            // An anchor is judged by its points, not by its x, y, width and height.
            auto *an = reinterpret_cast<defobj_anchor *>(o);
            auto *pts = an->points ? static_cast<int32_t *>(defmem_lock(rc, an->points)) : nullptr;
            for (int p = 0; pts && p < an->num_points && fits; ++p)
                fits = pts[2 * p] <= a.width && pts[2 * p + 1] <= a.height;
            if (pts)
                defmem_unlock(rc, an->points);
        } else {
            // The sum is taken in 64 bits so that a far position plus a size cannot wrap around
            // and seem to fit. Touching the edge counts as fitting.
            fits = int64_t{o->x} + o->wd <= a.width && int64_t{o->y} + o->ht <= a.height;
        }
        defmem_unlock(rc, h);
        if (!fits) {
            err_report_message(rc, K25_OBJECT_OF_LAYOUT_DOES_NOT_FIT, nullptr);
            return 0;
        }
    }
    return 1;
}

// The form's pages are treated as one strip, page_tot pages tall and one page wide. On two pages
// of 100, an object from 95 to 105 therefore passes although it crosses the page boundary.
int32_t paramform_check_objects_fit(run_context *rc, defhandle *, const defobj_param_form *proposed)
{
    ca_list *list = proposed->lists[DEFFORM_ALL];
    for (int32_t k = 0; list && k < calpnitems(rc->ca, list); ++k) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, k));
        auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
        bool fits = !o || o->kind == DEFK_LAYOUT_GROUP ||
                    (int64_t{o->x} + o->wd <= proposed->form_wid &&
                     int64_t{o->y} + o->ht <= int64_t{proposed->page_tot} * proposed->form_hgt);
        defmem_unlock(rc, h);
        if (!fits) {
            err_report_message(rc, K25_OBJECT_OF_PARAMETER_FORM_DOES_NOT, nullptr);
            return 0;
        }
    }
    return 1;
}

// Queries go into a grid of six slots per row, with each query's groups stacked beneath it.
// Without force, only objects lacking a width or height are positioned; with force, all of them
// are. bottoms holds, for each of the six columns, the y at which the next object may start, and
// carries over from call to call.
void dmdiag_place_queries(run_context *rc, ca_list *queries, int32_t first_slot, int32_t bottoms[6],
                          ca_list *placed, int32_t force)
{
    // Row height of the data model editor; a batch run has no editor.
    const int32_t row = 1228;
    int32_t a = first_slot;
    // The slot's distance along one endless row; 122880 is six slots of 20480. Slot 6 gives
    // 139264, so x is 139264 - 122880 = 16384 and y is 24576 + 8192 = 32768, the start of the
    // second row.
    int32_t b = a * 20480 + 16384;
    for (int32_t i = 0; queries && i < calpnitems(rc->ca, queries); ++i, ++a, b += 20480) {
        auto *qh = reinterpret_cast<defhandle *>(calpitem(rc->ca, queries, i));
        auto *q = static_cast<defobj_query *>(defmem_lock(rc, qh));
        if (!q)
            return;
        if (force || q->h.wd == 0 || q->h.ht == 0) {
            q->h.x = b % 122880;
            q->h.y = (b / 122880) * 24576 + 8192;
            q->h.wd = 8192;
            q->h.ht = 4096;
            // A tall stack of groups higher up in the column pushes the query down. Two groups
            // without columns under a query at y = 8192 end at 34484, so the query in the next row
            // starts there and not at 32768.
            if (bottoms[a % 6] > q->h.y)
                q->h.y = bottoms[a % 6];
        }
        // placed is indexed by slot, with 0 for an empty one, so it is filled up until slot a
        // exists and can be replaced.
        while (placed && calpnitems(rc->ca, placed) <= a)
            calpinsert(rc->ca, placed, -2, 0);
        if (placed)
            calpreplace(rc->ca, placed, a, reinterpret_cast<uintptr_t>(qh));
        int32_t y = q->h.y + q->h.ht + 6144;
        for (int32_t k = 0; q->groups && k < calpnitems(rc->ca, q->groups); ++k) {
            auto *gh = reinterpret_cast<defhandle *>(calpitem(rc->ca, q->groups, k));
            auto *g = static_cast<defobj_group *>(defmem_lock(rc, gh));
            if (!g)
                continue;
            // At most six columns count toward the height of a group.
            int32_t columns = g->columns ? calpnitems(rc->ca, g->columns) : 0;
            if (columns > 6)
                columns = 6;
            if (force || g->h.wd == 0 || g->h.ht == 0) {
                // A group is 819 wider than its query, so starting 409 further left centres it
                // below.
                g->h.x = (b - 409) % 122880;
                g->h.y = y;
                g->h.wd = 9011;
                g->h.ht = row * columns + 1882;
            }
            // 8026 is the fixed height 1882 plus a gap of 6144, the same gap as between query and
            // first group. The step is taken for groups that keep their position too.
            y += row * columns + 8026;
            bottoms[a % 6] = y;
            defmem_unlock(rc, gh);
        }
        defmem_unlock(rc, qh);
    }
}

namespace {

// A zero width or height marks an object that has not been placed yet.
bool has_no_size(const defobj_header *h) { return h->wd == 0 || h->ht == 0; }

}  // namespace

// Works in a fixed order: mark the objects, place queries with their groups, bring the queries of
// each matrix into one row, then draw the matrix boxes. The list that query_order returns is
// destroyed here on every path; if it is null, nothing is placed, though the objects are already
// marked.
void dmdiag_place_objects(run_context *rc, defhandle *module, dmdiag_query_order_fn query_order)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    if (!m)
        return;
    for (int32_t kind : {DEFK_QUERY, DEFK_ELEMENT, DEFK_GROUP, DEFK_COLUMN, DEFK_LINK})
        for (int32_t i = 0; m->kind_lists[kind] && i < calpnitems(rc->ca, m->kind_lists[kind]); ++i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, m->kind_lists[kind], i));
            if (auto *o = static_cast<defobj_header *>(defmem_lock(rc, h))) {
                o->state |= 0x02;
                defmem_unlock(rc, h);
            }
        }
    // Stays null if the data model cannot be locked, and both matrix passes then have nothing to
    // do.
    ca_list *cross = nullptr;
    if (auto *dm = static_cast<defobj_data_model *>(defmem_lock(rc, m->data_model))) {
        cross = dm->lists[4];
        defmem_unlock(rc, m->data_model);
    }
    defmem_unlock(rc, module);
    defobj_mark_modified(rc, module);

    ca_list *queries = query_order(rc, module);
    if (!queries)
        return;
    ca_list *placed = calpcreate(rc->ca, 0, nullptr);
    if (!placed) {
        calpdestroy(rc->ca, queries);
        err_set_pending(rc, ERR_KIND_COMMON, 0);
        return;
    }
    int32_t bottoms[6] = {};
    dmdiag_place_queries(rc, queries, 0, bottoms, placed, 0);
    calpdestroy(rc->ca, queries);

    // Returns a copy so that no lock is held while other objects are examined; its lists are still
    // those of the group itself.
    auto group_box = [&](defhandle *g) {
        auto *o = static_cast<defobj_group *>(defmem_lock(rc, g));
        defobj_group copy = *o;
        defmem_unlock(rc, g);
        return copy;
    };
    auto query_of = [&](uint32_t id) -> defhandle * {
        for (int32_t i = 0; m->kind_lists[DEFK_QUERY] && i < calpnitems(rc->ca, m->kind_lists[DEFK_QUERY]); ++i) {
            auto *q = reinterpret_cast<defhandle *>(calpitem(rc->ca, m->kind_lists[DEFK_QUERY], i));
            auto *o = static_cast<defobj_header *>(defmem_lock(rc, q));
            const bool found = o && o->item_id == id;
            defmem_unlock(rc, q);
            if (found)
                return q;
        }
        return nullptr;
    };
    const int32_t crosses = cross ? calpnitems(rc->ca, cross) : 0;
    // Members of one matrix whose queries lie in different rows move, together, to the first
    // row that is still free.
    for (int32_t x = 0; x < crosses; ++x) {
        auto *xh = reinterpret_cast<defhandle *>(calpitem(rc->ca, cross, x));
        const defobj_group xg = group_box(xh);
        // A matrix that already has a size keeps its place, and so do its members' queries.
        if (!has_no_size(&xg.h) || !xg.members)
            continue;
        std::vector<defhandle *> member_queries;
        std::vector<int32_t> slots;
        for (int32_t i = 0; i < calpnitems(rc->ca, xg.members); ++i) {
            defhandle *q = query_of(group_box(reinterpret_cast<defhandle *>(calpitem(rc->ca, xg.members, i))).query_id);
            if (!q)
                continue;
            // Several member groups can belong to one query, which must be moved only once.
            if (std::find(member_queries.begin(), member_queries.end(), q) == member_queries.end()) {
                member_queries.push_back(q);
                // The index in placed is the query's slot; a negative one means it was not found
                // there.
                slots.push_back(calpfind(rc->ca, placed, reinterpret_cast<uintptr_t>(q)));
            }
        }
        // Dividing by six gives the row: slots 4 and 5 share row 0 and stay, while 5 and 6 lie in
        // different rows and have to move.
        if (member_queries.empty() ||
            std::all_of(slots.begin(), slots.end(), [&](int32_t s) { return s / 6 == slots[0] / 6; }))
            continue;
        // With eight slots filled, slots 0 and 6 are taken and slot 12 lies past the end of the
        // list, so the queries go to row 2.
        int32_t row = 0;
        while (row * 6 < calpnitems(rc->ca, placed) && calpitem(rc->ca, placed, row * 6) != 0)
            ++row;
        ca_list *moving = calpcreate(rc->ca, 0, nullptr);
        if (!moving) {
            err_set_pending(rc, ERR_KIND_COMMON, 0);
            break;
        }
        for (size_t i = 0; i < member_queries.size(); ++i) {
            // The old slot is emptied first, so that a moved query does not appear in placed
            // twice.
            if (slots[i] >= 0)
                calpreplace(rc->ca, placed, slots[i], 0);
            calpinsert(rc->ca, moving, -2, reinterpret_cast<uintptr_t>(member_queries[i]));
        }
        // Force is needed because the first placement already gave these queries a size, and
        // without it they would stay where they are.
        dmdiag_place_queries(rc, moving, row * 6, bottoms, placed, 1);
        calpdestroy(rc->ca, moving);
    }
    // A matrix's box holds its member groups with a margin on every side.
    const int32_t margin = 2457;
    // A pass of its own, since moving the queries of a later matrix can still shift groups that an
    // earlier one contains.
    for (int32_t x = 0; x < crosses; ++x) {
        auto *xh = reinterpret_cast<defhandle *>(calpitem(rc->ca, cross, x));
        const defobj_group xg = group_box(xh);
        // Without members the limits below would keep their extreme starting values and give no
        // usable box.
        if (!has_no_size(&xg.h) || !xg.members || calpnitems(rc->ca, xg.members) == 0)
            continue;
        int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
        for (int32_t i = 0; i < calpnitems(rc->ca, xg.members); ++i) {
            const defobj_group g = group_box(reinterpret_cast<defhandle *>(calpitem(rc->ca, xg.members, i)));
            left = std::min<int64_t>(left, g.h.x);
            top = std::min<int64_t>(top, g.h.y);
            right = std::max<int64_t>(right, int64_t{g.h.x} + g.h.wd);
            bottom = std::max<int64_t>(bottom, int64_t{g.h.y} + g.h.ht);
        }
        auto *o = static_cast<defobj_header *>(defmem_lock(rc, xh));
        // For a single group at x = 15975 with width 9011, the box starts at 13518 and is 9011 + 2
        // * 2457 = 13925 wide.
        o->x = static_cast<int32_t>(left - margin);
        o->y = static_cast<int32_t>(top - margin);
        o->wd = static_cast<int32_t>(right - left + 2 * margin);
        o->ht = static_cast<int32_t>(bottom - top + 2 * margin);
        defmem_unlock(rc, xh);
    }
    calpdestroy(rc->ca, placed);
}
