// Matrix layouts expanded for a run: every cross-tab (matrices sharing down or across
// repeating frames) is checked, and its frames are replaced by a generated grid of a copy of
// each down frame, one cell frame per across frame in each band, "CR_frame" fillers for the
// gaps beside the across frames, and the anchors that chain them. Generated objects are
// marked temporary (state 0x08), replaced frames and joined matrices 0x10; the purge after
// the model build takes the generated ones out again.
//
// Entry points: matrix_expand_layout, matrix_expand_group.
#include <algorithm>

#include "definition.h"
#include "definition_view.h"
#include "run_context.h"
#include "k25_messages.h"

namespace {

enum : uint32_t { PLACEMENT = 0x0C008000 };
enum : uint8_t { REPLACED = 0x10, GENERATED = 0x08 };

struct Box {
    int64_t left, top, right, bottom;
};

Box box_of(const rtm_defobj &o)
{
    return {o.n("X"), o.n("Y"), o.n("X") + o.n("WD"), o.n("Y") + o.n("HT")};
}

struct Expansion {
    run_context *rc;
    rtm_definition &def;
    uint32_t placement = 0;

    // Puts a generated frame into the display order just before (or after) its source.
    void place(uint32_t id, uint32_t source, bool after)
    {
        auto &list = def.layout_objects;
        auto at = std::find(list.begin(), list.end(), source);
        if (at != list.end() && after)
            ++at;
        list.insert(at, id);
    }

    rtm_defobj &frame(const rtm_defobj &source, const std::string &name, int64_t x, int64_t y, int64_t wd, int64_t ht,
                      int64_t format, int64_t direction, bool after)
    {
        const uint32_t id = def.next_id();
        rtm_defobj &f = def.add(DEFK_FRAME, id, name.c_str());
        for (const char *column : {"GROUP_ID", "MIN_WIDOWS", "MIN_ORPHAN", "MAX_LINES", "BETWEEN_X", "BETWEEN_Y", "PAGE",
                                   "CONTINUED", "RESERVED", "TAG"})
            f.num[column] = source.n(column);
        f.format_trigger = source.format_trigger;
        f.num["X"] = x;
        f.num["Y"] = y;
        f.num["WD"] = wd;
        f.num["HT"] = ht;
        f.num["FORMATFLAG"] = format;
        f.num["DIRECTION"] = direction;
        f.num["SOURCE_FRAME"] = source.item_id;
        f.state = GENERATED;
        def.frames.push_back(id);
        place(id, source.item_id, after);
        return f;
    }

    const rtm_defobj *tag_of(uint32_t object) const
    {
        auto it = def.tags.find(static_cast<uint32_t>(def.find(object)->n("TAG")));
        return it == def.tags.end() ? nullptr : &it->second;
    }

    // The display tag of a cell of across frame `j` in a band enclosed by down frame
    // `enclosing` (-1: the outermost band): the look of the first matrix of an enclosing down
    // frame and an across frame from Aj outward, else Aj's own, with a line or fill part left
    // empty (pattern 255) taken from the later matches and then, inside a down frame, from the
    // across frames; a tag of that look, made for the run when the layout has none.
    int64_t matrix_cell_tag(const std::vector<uint32_t> &matrices, const std::vector<uint32_t> &down,
                            const std::vector<uint32_t> &across, ptrdiff_t enclosing, size_t j)
    {
        const rtm_defobj *base = nullptr;
        rtm_defobj look;
        auto fill_in = [&](const rtm_defobj *t) {
            if (!t)
                return;
            for (const char *part : {"LINE", "FILL"})
                if (look.n((std::string(part) + "PAT").c_str()) == 255)
                    for (const char *field : {"PAT", "FORE", "BACK"}) {
                        const std::string column = std::string(part) + field;
                        look.num[column] = t->n(column.c_str());
                    }
        };
        for (ptrdiff_t k = enclosing; k >= 0; --k)
            for (ptrdiff_t a = static_cast<ptrdiff_t>(j); a >= 0; --a)
                for (uint32_t m : matrices) {
                    const rtm_defobj &mo = *def.find(m);
                    if (static_cast<uint32_t>(mo.n("DOWN_ID")) != down[static_cast<size_t>(k)] ||
                        static_cast<uint32_t>(mo.n("ACROSS_ID")) != across[static_cast<size_t>(a)])
                        continue;
                    const rtm_defobj *t = tag_of(m);
                    if (!base && t) {
                        base = t;
                        look = *t;
                    } else {
                        fill_in(t);
                    }
                }
        if (!base) {
            base = tag_of(across[j]);
            if (!base)
                return def.find(across[j])->n("TAG");
            look = *base;
        }
        if (enclosing >= 0)
            for (ptrdiff_t a = static_cast<ptrdiff_t>(j); a >= 0; --a)
                fill_in(tag_of(across[static_cast<size_t>(a)]));
        return tag_with_look(look, *base);
    }

    // A display tag of the look with the base tag's colour-map texts: one the layout has, else
    // one made for the run.
    int64_t tag_with_look(const rtm_defobj &look, const rtm_defobj &base)
    {
        auto without_id = [](rtm_columns<int64_t> columns) {
            columns.erase("ITEMID");
            return columns;
        };
        for (const auto &[id, t] : def.tags)
            if (without_id(t.num) == without_id(look.num) && t.text == base.text)
                return id;
        const uint32_t id = std::max(def.next_id(), def.tags.rbegin()->first + 1);
        rtm_defobj &made = def.tags[id];
        made = look;
        made.item_id = id;
        made.text = base.text;
        made.num["ITEMID"] = id;
        made.state = GENERATED;
        return id;
    }

    // The copy of a down frame: printing down, from its top to the bottom of the innermost one.
    rtm_defobj &matrix_make_down_frame(const rtm_defobj &dk, int64_t bottom, int64_t format)
    {
        const Box d = box_of(dk);
        return frame(dk, dk.name, d.left, d.top, d.right - d.left, bottom - d.top, format, 0x1001, false);
    }

    // A cell of a band: an across frame's copy printing across, from its left edge to the
    // innermost across frame's right one; `inner` for the band over the innermost down frame.
    rtm_defobj &matrix_make_cell_frame(const rtm_defobj &aj, int64_t right, int64_t top, int64_t bottom, int64_t format,
                                       bool inner, int64_t tag)
    {
        const Box a = box_of(aj);
        rtm_defobj &cell =
            frame(aj, aj.name, a.left, top, right - a.left, bottom - top, format, inner ? 4 | 0x1000 : 4, false);
        cell.num["TAG"] = tag;
        return cell;
    }

    void matrix_make_anchor(uint32_t head, int head_edge, int64_t hx, int64_t hy, uint32_t tail, int tail_edge,
                            int64_t tx, int64_t ty)
    {
        const uint32_t id = def.next_id();
        rtm_defobj &a = def.add(DEFK_ANCHOR, id);
        a.num = {{"HEAD_ID", head}, {"TAIL_ID", tail},   {"HEAD_EDGE", head_edge}, {"TAIL_EDGE", tail_edge},
                 {"HEAD_PCT", 0},   {"TAIL_PCT", 0},     {"NUM_POINTS", 2},        {"HEAD_X", hx},
                 {"HEAD_Y", hy},    {"TAIL_X", tx},      {"TAIL_Y", ty}};
        a.state = GENERATED;
        def.anchors.push_back(id);
    }

    // A "CR_frame" beside a cell, anchored to it by its kind: 1 to the left, 2 to the right.
    // It keeps the cell's source frame.
    void matrix_make_filler_frame(const rtm_defobj &cell, int kind, int64_t left, int64_t top, int64_t right,
                                  int64_t bottom, int64_t format, uint32_t look_of)
    {
        const rtm_defobj &source = *def.find(static_cast<uint32_t>(cell.n("SOURCE_FRAME")));
        std::string name = "CR_frame";
        for (int n = 1; std::any_of(def.objects.begin(), def.objects.end(),
                                    [&](const auto &o) { return o.second.name == name; });
             ++n)
            name = "CR_frame" + std::to_string(n);
        rtm_defobj &f = frame(source, name, left, top, right - left, bottom - top, format, 0, true);
        // A filler shows neither line nor fill.
        if (const rtm_defobj *t = tag_of(look_of)) {
            rtm_defobj look = *t;
            look.num["LINEPAT"] = look.num["FILLPAT"] = 255;
            f.num["TAG"] = tag_with_look(look, *t);
        }
        const Box c = box_of(cell), b = box_of(f);
        if (kind == 1)
            matrix_make_anchor(cell.item_id, 1, c.left, c.top, f.item_id, 2, b.right - 1, b.top);
        else if (kind == 2)
            matrix_make_anchor(cell.item_id, 2, c.right - 1, c.top, f.item_id, 1, b.left, b.top);
        else
            matrix_make_anchor(cell.item_id, 3, c.left, c.top, f.item_id, 3, b.left, b.top);
    }
};

// A cross-product group made of one query's line of groups: each group of the line is a
// dimension of its own.
bool one_query_member(const rtm_definition &def, const rtm_defobj &g)
{
    auto x = def.hierarchy.find(static_cast<uint32_t>(g.n("PRODUCT_ID")));
    return g.n("PRODUCT_ID") && x != def.hierarchy.end() && x->second.one_query;
}

// The outermost group of a frame's group along parents of the same query or cross product.
const rtm_defobj *outermost_group(const rtm_definition &def, const rtm_defobj &frame)
{
    const rtm_defobj *g = dm_find_live_object(def, static_cast<uint32_t>(frame.n("GROUP_ID")), DEFK_GROUP);
    for (int guard = 0; g && guard < 10000; ++guard) {
        const rtm_defobj *p = dm_find_live_object(def, static_cast<uint32_t>(g->n("PARENT_ID")), DEFK_GROUP);
        if (!p || !(p->n("QUERY_ID") == g->n("QUERY_ID") || (p->n("QUERY_ID") && p->n("PRODUCT_ID") == g->n("PRODUCT_ID"))))
            break;
        if (one_query_member(def, *g) && p->n("PRODUCT_ID") == g->n("PRODUCT_ID"))
            break;
        g = p;
    }
    return g;
}

bool inside(const Box &inner, const Box &outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

}  // namespace

int32_t matrix_expand_group(run_context *rc, rtm_definition &def, const std::vector<uint32_t> &matrices)
{
    Expansion e{rc, def};
    std::vector<uint32_t> across, down;
    const rtm_defobj &first = *def.find(matrices[0]);
    e.placement = static_cast<uint32_t>(first.n("FORMATFLAG")) & PLACEMENT;
    int64_t smallest_across = INT64_MAX;
    for (uint32_t m : matrices) {
        const rtm_defobj &mo = *def.find(m);
        if ((static_cast<uint32_t>(mo.n("FORMATFLAG")) & PLACEMENT) != e.placement)
            return rtm_fail(rc, K25_REPEATING_FRAMES_OF_MATRIX_MUST_BE, mo.name.c_str());
        const uint32_t a = static_cast<uint32_t>(mo.n("ACROSS_ID"));
        if (std::find(across.begin(), across.end(), a) != across.end())
            continue;
        rtm_defobj *f = def.find(a);
        if (!f)
            return rtm_fail(rc, K25_MATRIX_NEEDS_VERTICAL_AND_HORIZONTAL_REPEATING, mo.name.c_str());
        if ((static_cast<uint32_t>(f->n("FORMATFLAG")) & PLACEMENT) != e.placement)
            return rtm_fail(rc, K25_REPEATING_FRAMES_OF_MATRIX_MUST_BE, mo.name.c_str());
        f->state |= REPLACED;
        across.push_back(a);
        smallest_across = std::min(smallest_across, f->n("DISP_ORDER"));
    }
    for (uint32_t m : matrices) {
        const uint32_t d = static_cast<uint32_t>(def.find(m)->n("DOWN_ID"));
        if (std::find(down.begin(), down.end(), d) != down.end())
            continue;
        rtm_defobj *f = def.find(d);
        if (!f)
            return rtm_fail(rc, K25_MATRIX_NEEDS_VERTICAL_AND_HORIZONTAL_REPEATING, def.find(m)->name.c_str());
        f->state |= REPLACED;
        if (f->n("DISP_ORDER") > smallest_across)
            return rtm_fail(rc, K25_VERTICAL_FRAMES_OF_MATRIX_MUST_COME);
        if ((static_cast<uint32_t>(f->n("FORMATFLAG")) & PLACEMENT) != e.placement)
            return rtm_fail(rc, K25_REPEATING_FRAMES_OF_MATRIX_MUST_BE, def.find(m)->name.c_str());
        down.push_back(d);
    }
    auto by_order = [&](uint32_t a, uint32_t b) { return def.find(a)->n("DISP_ORDER") < def.find(b)->n("DISP_ORDER"); };
    std::stable_sort(across.begin(), across.end(), by_order);
    std::stable_sort(down.begin(), down.end(), by_order);
    for (const auto *list : {&across, &down})
        for (size_t i = 1; i < list->size(); ++i)
            if (!inside(box_of(*def.find((*list)[i])), box_of(*def.find((*list)[i - 1]))))
                return rtm_fail(rc, K25_OBJECT_MUST_LIE_INSIDE_OBJECT, def.find((*list)[i])->name.c_str(),
                                def.find((*list)[i - 1])->name.c_str());
    const Box ia = box_of(*def.find(across.back())), id = box_of(*def.find(down.back()));
    if (ia.left < id.left || ia.right > id.right || id.top < ia.top || id.bottom > ia.bottom)
        return rtm_fail(rc, K25_INNERMOST_REPEATING_FRAMES_OF_MATRIX_DO, first.name.c_str());
    std::vector<const rtm_defobj *> down_tops, across_tops;
    for (auto [list, tops] : {std::pair{&down, &down_tops}, std::pair{&across, &across_tops}})
        for (uint32_t f : *list) {
            const rtm_defobj *g = outermost_group(def, *def.find(f));
            if (!g)
                return rtm_fail(rc, K25_REPEATING_FRAME_NEEDS_GROUP_THAT_IS, def.find(f)->name.c_str());
            tops->push_back(g);
        }
    for (const rtm_defobj *d : down_tops)
        if (std::find(across_tops.begin(), across_tops.end(), d) != across_tops.end())
            return rtm_fail(rc, K25_FRAMES_OF_MATRIX_SHOW_GROUPS_OF, first.name.c_str());

    const uint32_t P = e.placement;
    const Box outer_across = box_of(*def.find(across[0])), outer_down = box_of(*def.find(down[0]));
    Box cursor{outer_down.left, outer_across.top, outer_down.right, outer_across.bottom};
    const int64_t R = ia.right, B = id.bottom;
    uint32_t previous_copy = 0;
    int64_t last_copy_format = 0;
    // One band of cells across the grid, from `top` (or each across frame's top, whichever is
    // lower) to `bottom`, chained from `head` and with fillers beside the across frames.
    auto band = [&](size_t k, int64_t top, int64_t bottom_limit, bool below, uint32_t copy, const Box &dk) {
        int64_t running_top = top, limit = cursor.right;
        uint32_t previous = 0;
        for (size_t j = 0; j < across.size(); ++j) {
            const rtm_defobj &aj = *def.find(across[j]);
            const Box a = box_of(aj);
            const int64_t band_top = below ? dk.bottom : std::max(running_top, a.top);
            const int64_t band_bottom = below ? std::min(bottom_limit, a.bottom) : dk.top;
            const bool innermost = j + 1 == across.size();
            int64_t format = P | 0x100 | (innermost ? 0 : 0x01);
            if (below && j == 0)
                format = P | 0x800 | (innermost ? 0 : 0x01);
            rtm_defobj &cell =
                e.matrix_make_cell_frame(aj, R, band_top, band_bottom, format, false,
                                         e.matrix_cell_tag(matrices, down, across, static_cast<ptrdiff_t>(k) - 1, j));
            const Box c = box_of(cell);
            if (!previous) {
                if (below)
                    e.matrix_make_anchor(copy, 4, dk.left, dk.bottom - 1, cell.item_id, 3, c.left, c.top);
                else
                    e.matrix_make_anchor(copy, 3, dk.left, dk.top, cell.item_id, 3, c.left, c.top);
            } else {
                const Box p = box_of(*def.find(previous));
                e.matrix_make_anchor(previous, 3, p.left, p.top, cell.item_id, 3, c.left, c.top);
            }
            // Fillers look like the down frame around the band, or the across frame before.
            const uint32_t down_look = down[k == 0 ? 0 : k - 1];
            if (j == 0 && cursor.left < a.left)
                e.matrix_make_filler_frame(cell, 1, cursor.left, band_top, a.left, band_bottom, P | 0x400, down_look);
            if (a.right < limit) {
                const int64_t filler_top = (!below && k == 0) ? running_top : band_top;
                e.matrix_make_filler_frame(cell, 2, a.right, filler_top, limit, band_bottom, P | 0x800,
                                           j == 0 ? down_look : across[j - 1]);
                limit = a.right;
            }
            running_top = band_top;
            previous = cell.item_id;
        }
    };
    for (size_t k = 0; k < down.size(); ++k) {
        const rtm_defobj &dk = *def.find(down[k]);
        const Box d = box_of(dk);
        const bool innermost = k + 1 == down.size();
        const int64_t format = P | (dk.n("FORMATFLAG") & 0x0C) | 0x103 | (innermost ? 0 : 0x04);
        rtm_defobj &copy = e.matrix_make_down_frame(dk, B, format);
        copy.flags |= 0x10;
        if (innermost)
            copy.state |= 0x40;
        if (previous_copy) {
            const Box p = box_of(*def.find(previous_copy));
            e.matrix_make_anchor(previous_copy, 3, p.left, p.top, copy.item_id, 3, d.left, d.top);
        }
        const uint32_t copy_id = copy.item_id;
        if (cursor.top < d.top)
            band(k, cursor.top, 0, false, copy_id, d);
        if (d.bottom < cursor.bottom)
            band(k, 0, cursor.bottom, true, copy_id, d);
        cursor = d;
        previous_copy = copy_id;
        last_copy_format = format;
    }
    // The innermost band: one cell per across frame over the innermost down frame.
    int64_t limit = cursor.right;
    uint32_t previous = 0;
    for (size_t j = 0; j < across.size(); ++j) {
        const rtm_defobj &aj = *def.find(across[j]);
        const Box a = box_of(aj);
        const bool innermost = j + 1 == across.size();
        const int64_t format = P | (last_copy_format & 0x0C) | 0x100 | (innermost ? 0 : 0x01);
        rtm_defobj &cell = e.matrix_make_cell_frame(
            aj, R, id.top, id.bottom, format, true,
            e.matrix_cell_tag(matrices, down, across, static_cast<ptrdiff_t>(down.size()) - 1, j));
        cell.flags |= 0x10;
        const Box c = box_of(cell);
        if (!previous)
            e.matrix_make_anchor(previous_copy, 3, id.left, id.top, cell.item_id, 3, c.left, c.top);
        else {
            const Box p = box_of(*def.find(previous));
            e.matrix_make_anchor(previous, 3, p.left, p.top, cell.item_id, 3, c.left, c.top);
        }
        if (a.right < limit) {
            e.matrix_make_filler_frame(cell, 2, a.right, id.top, limit, id.bottom, P | (format & (0x0C | 0x01)) | 0x800,
                                       j == 0 ? down.back() : across[j - 1]);
            limit = a.right;
        }
        previous = cell.item_id;
    }
    return 0;
}

int32_t matrix_expand_layout(run_context *rc, rtm_definition &def)
{
    for (uint32_t m : def.matrices) {
        const rtm_defobj &mo = *def.find(m);
        for (uint32_t a : def.anchors) {
            const rtm_defobj &ao = *def.find(a);
            if (ao.state & RTM_STATE_REMOVED)
                continue;
            const int64_t head = ao.n("HEAD_ID"), tail = ao.n("TAIL_ID");
            if (mo.item_id == head || mo.item_id == tail)
                return rtm_fail(rc, K25_MATRIX_CANNOT_BE_END_OF_ANCHOR, mo.name.c_str());
            for (int64_t f : {mo.n("DOWN_ID"), mo.n("ACROSS_ID")})
                if (f == head || f == tail)
                    return rtm_fail(rc, K25_REPEATING_FRAME_OF_MATRIX_CANNOT_BE, mo.name.c_str());
        }
    }
    const std::vector<uint32_t> matrices = def.matrices;
    for (size_t i = 0; i < matrices.size(); ++i) {
        rtm_defobj &mi = *def.find(matrices[i]);
        if (mi.state & REPLACED)
            continue;
        std::vector<uint32_t> tab{matrices[i]};
        for (size_t member = 0; member < tab.size(); ++member) {
            const rtm_defobj &mm = *def.find(tab[member]);
            for (size_t later = i + 1; later < matrices.size(); ++later) {
                rtm_defobj &ml = *def.find(matrices[later]);
                if (!(ml.state & REPLACED) &&
                    (ml.n("DOWN_ID") == mm.n("DOWN_ID") || ml.n("ACROSS_ID") == mm.n("ACROSS_ID"))) {
                    ml.state |= REPLACED;
                    tab.push_back(ml.item_id);
                }
            }
        }
        if (int32_t r = matrix_expand_group(rc, def, tab))
            return r;
    }
    return 0;
}
