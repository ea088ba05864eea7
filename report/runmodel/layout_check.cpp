// The checks of a report's page and layout before a run: the page geometry with the
// page-size option, and the walk over every layout object, which also counts the header and
// trailer pages. The first fault is the run's pending error, naming the object.
//
// Entry points: rtm_check_page_geometry, laycheck_validate_layout, hfk_scale_units.
#include <stdint.h>

#include "definition.h"
#include "hasquel.h"
#include "run_model.h"
#include "k25_messages.h"

// On failure the error is made pending and 0 comes back, so the return value alone does not tell a
// failure from a result of 0.
int32_t hfk_scale_units(run_context *rc, int32_t value, int32_t by, int32_t over)
{
    int32_t out = 0;
    const vg_status status = vgunsc(value, by, over, 0, &out);
    // Just statuses with both top bits set count as failures; lower ones let the result through.
    if (status >= 0xC0000000u) {
        err_set_pending(rc, ERR_KIND_COMMON, status);
        return 0;
    }
    return out;
}

namespace {

// Three bits compared as one set: the two frames of a matrix, and the two ends of an anchor, must
// agree in all of them.
enum : uint32_t { PLACEMENT_BITS = 0xC008000 };

// Carried through all the lists of one validation. The two counts are running maxima over the
// objects, not sums.
struct Walk {
    run_context *rc;
    rtm_definition &def;
    int32_t page_hgt;
    uint16_t headers = 0, trailers = 0;
};

// The kinds an anchor may join. An anchor is not among them, so anchors cannot be chained.
bool has_format_code(int32_t kind)
{
    return kind == DEFK_BOILERPLATE || kind == DEFK_GRAPHICS || kind == DEFK_FRAME || kind == DEFK_MATRIX ||
           kind == DEFK_FIELD || kind == DEFK_BUTTON;
}

// A unit an object names must be a live program unit of the type its role takes.
int32_t defobj_check_program_unit(run_context *rc, const rtm_definition &def, const rtm_defobj &o, uint32_t unit,
                                  int64_t unit_type)
{
    // The lookup gives null when there is no such live unit, and that ends in the same message as
    // a unit of the wrong type.
    const rtm_defobj *u = dm_find_live_object(def, unit, DEFK_PROGRAM_UNIT);
    return u && u->n("TYPE") == unit_type ? 0 : rtm_fail(rc, K25_PROGRAM_UNIT_OF_IS_MISSING_OR, o.name.c_str());
}

// Size, placement options, format trigger and header and trailer pages.
int32_t laycheck_common(Walk &w, const rtm_defobj &o)
{
    const char *name = o.name.c_str();
    const int64_t type = o.n("TYPE");
    // Boilerplate of a type other than 0, 50, 51 and 52 may have no width or height: type 1 with
    // HT 0 passes, type 51 with HT 0 does not.
    const bool exempt = o.kind == DEFK_BOILERPLATE && type != 0 && type != 50 && type != 51 && type != 52;
    if (!exempt && (o.n("WD") <= 0 || o.n("HT") <= 0))
        return rtm_fail(w.rc, K25_OBJECT_MUST_BE_WIDER_AND_TALLER, name);
    const uint32_t f = static_cast<uint32_t>(o.n("FORMATFLAG"));
    // Flag 0x20000000 with 0x800 or 0x1000 also needs 0x10000000: 0x20000800 is refused,
    // 0x30000800 passes.
    if ((f & 0x20000000) && (f & (0x800 | 0x1000)) && !(f & 0x10000000))
        return rtm_fail(w.rc, K25_PAGE_PLACEMENT_OF_NEEDS_OPTION_OF, name);
    if ((f & 0x40000) && (f & 0x10000))
        return rtm_fail(w.rc, K25_OBJECT_CANNOT_BOTH_KEEP_WITH_ITS, name);
    // Zero means the object has no format trigger. One that is named must be a unit of type 5.
    if (o.format_trigger)
        if (int32_t r = defobj_check_program_unit(w.rc, w.def, o, o.format_trigger, 5))
            return r;
    // The height test also guards the division below.
    if ((f & (DEF_PLACE_HEADER | DEF_PLACE_TRAILER)) && w.page_hgt > 0) {
        // The page on which the object's lower edge falls, counted from 1: Y 1000 and HT 500 on a
        // page 1000 high give 1500 / 1000 + 1 = 2. The deepest object sets the count.
        uint16_t pages = static_cast<uint16_t>((o.n("Y") + o.n("HT")) / w.page_hgt + 1);
        if ((f & DEF_PLACE_HEADER) && pages > w.headers)
            w.headers = pages;
        if ((f & DEF_PLACE_TRAILER) && pages > w.trailers)
            w.trailers = pages;
    }
    return 0;
}

// The low twelve bits hold the direction. Bit 0x1000 is a modifier, so 0x1001 repeats and 0x1000
// alone does not.
bool is_repeating(const rtm_defobj &o) { return (o.n("DIRECTION") & 0x0FFF) != 0; }

int32_t text_wrap(Walk &w, const rtm_defobj &o)
{
    return o.n("TEXT_WRAP") < 5 ? 0 : rtm_fail(w.rc, K25_FIELD_OR_TEXT_HAS_LINE_WRAPPING, o.name.c_str());
}

// Frames that do not repeat have nothing more to prove. check_matrix relies on the group test made
// here for those that do.
int32_t check_frame(Walk &w, const rtm_defobj &o)
{
    if (!is_repeating(o))
        return 0;
    const rtm_defobj *g = dm_find_live_object(w.def, static_cast<uint32_t>(o.n("GROUP_ID")), DEFK_GROUP);
    if (!g || g->n("CROSS_PROD"))
        return rtm_fail(w.rc, K25_REPEATING_FRAME_NEEDS_GROUP_THAT_IS, o.name.c_str());
    if (o.n("BETWEEN_X") < 0 || o.n("BETWEEN_Y") < 0)
        return rtm_fail(w.rc, K25_SPACING_BETWEEN_RECORDS_OF_REPEATING_FRAME, o.name.c_str());
    const int64_t d = o.n("DIRECTION");
    const int64_t f = o.n("FORMATFLAG");
    // Bit 0x1000 goes with direction 1 or 4 alone, and each bars two format flags. So 0x1002 is
    // refused, 0x1001 is refused with flag 0x04 but passes with 0x01.
    if ((d & 0x1000) && !((d == 0x1001 && !(f & (0x04 | 0x08))) || (d == 0x1004 && !(f & (0x01 | 0x02)))))
        return rtm_fail(w.rc, K25_REPEATING_FRAME_HAS_DIRECTION_THAT_IS, o.name.c_str());
    return 0;
}

// SOURCE_ID has three readings: 3 needs no column, 10 to 15 are page numbers with a reset rule,
// and any other value is the id of a column.
int32_t check_field(Walk &w, const rtm_defobj &o)
{
    const int64_t source = o.n("SOURCE_ID");
    if (source == 3)
        return text_wrap(w, o);
    if (source >= 10 && source <= 15) {
        const int64_t reset = o.n("PGN_RESET");
        // A reset of 1 names no frame. Any other value must be the id of a live repeating frame
        // from the layout's own list.
        if (reset != 1) {
            bool found = false;
            for (uint32_t id : w.def.frames)
                if (id == reset) {
                    const rtm_defobj *f = dm_find_live_object(w.def, id, DEFK_FRAME);
                    found = f && is_repeating(*f);
                }
            if (!found)
                return rtm_fail(w.rc, K25_PAGE_NUMBERS_OF_FIELD_MUST_RESET, o.name.c_str());
        }
        return text_wrap(w, o);
    }
    const rtm_defobj *c = dm_find_live_object(w.def, static_cast<uint32_t>(source), DEFK_COLUMN);
    if (!c)
        return rtm_fail(w.rc, K25_FIELD_HAS_NO_SOURCE_COLUMN_OR, o.name.c_str());
    const int64_t ft = c->n("FILE_TYPE"), dt = c->n("DATA_TYPE");
    // The restriction concerns file types 11 and 12 alone; they are refused when the column has
    // flag 0x40 or a data type from 4 to 6.
    if ((ft == 11 || ft == 12) && ((c->n("FLAGS") & 0x40) || dt == 4 || dt == 5 || dt == 6))
        return rtm_fail(w.rc, K25_FIELD_CANNOT_SHOW_COLUMNS_FILE_CONTENTS, o.name.c_str());
    return text_wrap(w, o);
}

int32_t check_boilerplate(Walk &w, const rtm_defobj &o)
{
    const int64_t type = o.n("TYPE");
    if (type == 0) {
        // Type 0 is made of text segments: there must be at least one, and each must be live.
        if (o.parts.empty())
            return rtm_fail(w.rc, K25_BOILERPLATE_HAS_NO_TEXT, o.name.c_str());
        for (uint32_t s : o.parts)
            if (!dm_find_live_object(w.def, s, DEFK_TEXT_SEGMENT))
                return rtm_fail(w.rc, K25_BOILERPLATE_IS_NOT_VALID, o.name.c_str());
        return text_wrap(w, o);
    }
    // These types need nothing beyond the common checks.
    if ((type >= 1 && type <= 5) || type == 50 || type == 51 || type == 53)
        return 0;
    if (type == 52) {
        // Type 52 takes its content from a linked file. Its graph type must lie in 1 to 10, and
        // just graph type 1 is held to the line-wrap rule.
        const int64_t g = o.n("GRAPH_TYPE");
        if (g < 1 || g > 10)
            return rtm_fail(w.rc, K25_BOILERPLATE_IS_NOT_VALID, o.name.c_str());
        if (!o.has_text("LINKEDFILE"))
            return rtm_fail(w.rc, K25_LINKED_BOILERPLATE_NAMES_NO_FILE, o.name.c_str());
        return g == 1 ? text_wrap(w, o) : 0;
    }
    return rtm_fail(w.rc, K25_BOILERPLATE_IS_NOT_VALID, o.name.c_str());
}

// Null stands for an id that is not in the frame list, a frame that is not live or one with
// another direction. The mask lets 0x1001 match direction 1.
const rtm_defobj *frame_of_direction(const rtm_definition &def, int64_t id, int64_t direction)
{
    for (uint32_t f : def.frames)
        if (f == id) {
            const rtm_defobj *o = dm_find_live_object(def, f, DEFK_FRAME);
            if (o && (o->n("DIRECTION") & 0x0FFF) == direction)
                return o;
        }
    return nullptr;
}

// Must run after the frames have been checked: both frames found here repeat, so check_frame has
// already shown that their groups are live and not cross products.
int32_t check_matrix(Walk &w, const rtm_defobj &o)
{
    const char *name = o.name.c_str();
    const rtm_defobj *down = frame_of_direction(w.def, o.n("DOWN_ID"), 1);
    const rtm_defobj *across = frame_of_direction(w.def, o.n("ACROSS_ID"), 4);
    if (!down || !across)
        return rtm_fail(w.rc, K25_MATRIX_NEEDS_VERTICAL_AND_HORIZONTAL_REPEATING, name);
    const rtm_defobj *dg = w.def.find(static_cast<uint32_t>(down->n("GROUP_ID")));
    const rtm_defobj *ag = w.def.find(static_cast<uint32_t>(across->n("GROUP_ID")));
    // Both groups must name the same product, and 0 does not count as one.
    if (!dg || !ag || !dg->n("PRODUCT_ID") || dg->n("PRODUCT_ID") != ag->n("PRODUCT_ID"))
        return rtm_fail(w.rc, K25_REPEATING_FRAMES_OF_MATRIX_MUST_SHOW, name);
    if ((down->n("FORMATFLAG") & PLACEMENT_BITS) != (across->n("FORMATFLAG") & PLACEMENT_BITS))
        return rtm_fail(w.rc, K25_REPEATING_FRAMES_OF_MATRIX_MUST_BE, name);
    const int64_t dt = down->n("Y"), db = dt + down->n("HT"), dl = down->n("X"), dr = dl + down->n("WD");
    const int64_t at = across->n("Y"), ab = at + across->n("HT"), al = across->n("X"), ar = al + across->n("WD");
    // The down frame must lie within the across frame vertically, and the across frame within the
    // down frame horizontally; the matrix is their overlap. With down at X 0, Y 20, WD 100, HT 50
    // and across at X 30, Y 0, WD 60, HT 90, the matrix must be X 30, Y 20, WD 60, HT 50.
    if (dt < at || db > ab || al < dl || ar > dr || o.n("X") != al || o.n("Y") != dt || o.n("WD") != across->n("WD") ||
        o.n("HT") != down->n("HT"))
        return rtm_fail(w.rc, K25_MATRIX_MUST_COVER_EXACTLY_WHERE_ITS, name);
    return 0;
}

int32_t check_graphics(Walk &w, const rtm_defobj &o)
{
    // A document with a query name must have a group. Without one the group is not looked at, but
    // its maps may not have column type 1.
    const bool query = o.has_text("ZB_QNAME");
    if (query) {
        const rtm_defobj *g = dm_find_live_object(w.def, static_cast<uint32_t>(o.n("GROUP_ID")), DEFK_GROUP);
        if (!g || g->n("CROSS_PROD"))
            return rtm_fail(w.rc, K25_GRAPHICS_DOCUMENT_NEEDS_GROUP_THAT_IS, o.name.c_str());
    }
    for (uint32_t id : o.parts) {
        const rtm_defobj *m = dm_find_live_object(w.def, id, DEFK_COLUMN_MAP);
        // ITEMID ties a map to its document, so a map belonging to another document is refused
        // even if it is listed here.
        if (!m || m->n("ITEMID") != o.item_id || (!query && m->n("ZB_COLTYPE") == 1))
            return rtm_fail(w.rc, K25_GRAPHICS_DOCUMENT_IS_NOT_VALID, o.name.c_str());
        if (!dm_find_live_object(w.def, static_cast<uint32_t>(m->n("GUQ_COLID")), DEFK_COLUMN))
            return rtm_fail(w.rc, K25_COLUMN_MAP_OF_GRAPHICS_DOCUMENT_NAMES, o.name.c_str());
    }
    return 0;
}

int32_t check_button(Walk &w, const rtm_defobj &o)
{
    const int64_t type = o.n("TYPE");
    if (type == 0 || type > 4)
        return rtm_fail(w.rc, K25_BUTTON_IS_NOT_VALID, o.name.c_str());
    // Type 4 needs neither a column nor a file.
    if (type == 4)
        return 0;
    // A nonzero SOURCE decides by itself; the file name is looked at just when there is no source
    // column.
    if (o.n("SOURCE")) {
        if (!dm_find_live_object(w.def, static_cast<uint32_t>(o.n("SOURCE")), DEFK_COLUMN))
            return rtm_fail(w.rc, K25_FIELD_HAS_NO_SOURCE_COLUMN_OR, o.name.c_str());
    } else if (!o.has_text("SRCFILE")) {
        return rtm_fail(w.rc, K25_BUTTON_NAMES_NO_FILE, o.name.c_str());
    }
    return 0;
}

int32_t check_anchor(Walk &w, const rtm_defobj &o)
{
    // Positions along an edge go up to 100, or up to 1000000 when the layout is in character
    // units.
    const int64_t most = w.def.layout.units == DEFUNIT_CHAR ? 1000000 : 100;
    // Resolves one end from its three columns. A missing object, a kind that cannot be anchored,
    // an edge outside 1 to 4 and a position out of range all give null, and so share one message.
    auto end = [&](const char *id, const char *edge, const char *pct) -> const rtm_defobj * {
        const rtm_defobj *x = dm_find_live_object(w.def, static_cast<uint32_t>(o.n(id)));
        if (!x || !has_format_code(x->kind) || o.n(edge) < 1 || o.n(edge) > 4 || o.n(pct) > most || o.n(pct) < 0)
            return nullptr;
        return x;
    };
    const rtm_defobj *head = end("HEAD_ID", "HEAD_EDGE", "HEAD_PCT");
    if (!head)
        return rtm_fail(w.rc, K25_ANCHOR_MUST_JOIN_TWO_OBJECTS_OF);
    // This is asked of the head alone; a tail with the same flag passes.
    if (head->n("FORMATFLAG") & 0x2000)
        return rtm_fail(w.rc, K25_OBJECT_PLACED_ON_EVERY_PAGE_CANNOT);
    const rtm_defobj *tail = end("TAIL_ID", "TAIL_EDGE", "TAIL_PCT");
    if (!tail)
        return rtm_fail(w.rc, K25_ANCHOR_MUST_JOIN_TWO_OBJECTS_OF);
    // Comparing addresses is enough, because both ends are looked up in the same definition.
    if (head == tail)
        return rtm_fail(w.rc, K25_ANCHOR_CANNOT_JOIN_OBJECT_TO_ITSELF);
    if ((head->n("FORMATFLAG") & PLACEMENT_BITS) != (tail->n("FORMATFLAG") & PLACEMENT_BITS))
        return rtm_fail(w.rc, K25_TWO_OBJECTS_OF_ANCHOR_MUST_BE);
    return 0;
}

// The common signature that lets one list walker serve every kind.
typedef int32_t (*kind_check)(Walk &, const rtm_defobj &);

// Stops at the first fault. The wrong argument is the message for an entry that is absent, of
// another kind or removed; an absent one has no name to report.
int32_t defobj_list_for_each(Walk &w, const std::vector<uint32_t> &list, int32_t kind, int32_t wrong, kind_check check)
{
    for (uint32_t id : list) {
        const rtm_defobj *o = w.def.find(id);
        if (!o || o->kind != kind || (o->state & RTM_STATE_REMOVED))
            return rtm_fail(w.rc, wrong, o ? o->name.c_str() : nullptr);
        // Anchors skip the common checks, which ask for a size. For other kinds these come before
        // the kind's own check, so a size fault is reported first.
        if (kind != DEFK_ANCHOR)
            if (int32_t r = laycheck_common(w, *o))
                return r;
        if (int32_t r = check(w, *o))
            return r;
    }
    return 0;
}

// Largest page size by unit, in ten-thousandths of the unit: 512 inches.
const int32_t kLargestPage[5] = {4194304, 5120000, 13128205, 0, 368640000};
// The limit in internal units, for the printed area in each direction. It equals the entry for
// unit 0 above.
const int32_t kLargestInternal = 4194304;

}  // namespace

// Fills out just on success. The option size counts when both of its sides are positive; otherwise
// the definition's own size is used. The definition is not changed.
int32_t rtm_check_page_geometry(run_context *rc, const rtm_definition &def, int32_t bitmap, int32_t option_wid,
                                int32_t option_hgt, rtm_page_size *out)
{
    const rtm_layout_view &l = def.layout;
    if (l.page_wid < 1 || l.page_hgt < 1)
        return rtm_fail(rc, K25_REPORTS_PAGE_SIZE_IS_NOT_VALID);
    if (l.body_wid < 1 || l.body_hgt < 1)
        return rtm_fail(rc, K25_BODY_OF_REPORTS_PAGE_MUST_BE);
    if (l.body_wid > l.page_wid || l.body_hgt > l.page_hgt)
        return rtm_fail(rc, K25_BODY_OF_REPORT_DOES_NOT_FIT);
    // Later limits multiply by the panel counts, so both must be at least 1 by then.
    if (l.x_panels < 1 || l.y_panels < 1)
        return rtm_fail(rc, K25_REPORT_NEEDS_AT_LEAST_ONE_PANEL);
    rtm_page_size s{l.page_wid, l.page_hgt, l.body_wid, l.body_hgt};
    if (option_wid > 0 && option_hgt > 0) {
        int64_t w = option_wid, h = option_hgt;
        // Without bitmap output the option counts characters in ten-thousandths: 800000 is 80
        // characters, and anything below 10000 becomes 0 and is refused.
        if (!bitmap) {
            w /= 10000;
            h /= 10000;
            if (w < 1 || h < 1)
                return rtm_fail(rc, K25_REPORTS_PAGE_SIZE_IS_NOT_VALID);
            if (l.units != DEFUNIT_CHAR) {
                // Both are divisors in the next step.
                if (l.char_wid < 1 || l.char_hgt < 1)
                    return rtm_fail(rc, K25_REPORTS_PAGE_SIZE_IS_NOT_VALID);
                // Scales the page by the ratio of characters asked for to characters defined: a
                // page 65536 wide with 80 characters, asked for 132, becomes 65536 * 132 / 80 =
                // 108134. The product is taken at 64 bits since it can exceed 32.
                w = int64_t(l.page_wid) * w / l.char_wid;
                h = int64_t(l.page_hgt) * h / l.char_hgt;
            }
        } else {
            // A unit outside the table is treated as 0, the internal unit.
            const int32_t unit = l.units >= 0 && l.units <= 4 ? l.units : 0;
            // The limit holds for all panels of a direction together and is tested in the option's
            // unit, before conversion. Unit 3 has a limit of 0, so any option size is refused for
            // it.
            if (w * l.x_panels > kLargestPage[unit] || h * l.y_panels > kLargestPage[unit])
                return rtm_fail(rc, K25_REPORTS_PAGE_SIZE_IS_NOT_VALID);
            if (unit) {
                w = defunit_to_internal(unit, static_cast<uint32_t>(w), 4);
                h = defunit_to_internal(unit, static_cast<uint32_t>(h), 4);
            }
        }
        // Tested before the casts below, which would otherwise cut the value.
        if (w > INT32_MAX || h > INT32_MAX)
            return rtm_fail(rc, K25_REPORTS_PAGE_SIZE_IS_NOT_VALID);
        s.page_wid = static_cast<int32_t>(w);
        s.page_hgt = static_cast<int32_t>(h);
        // The body changes by as much as the page differs from the print size, so the margins keep
        // their width. A body of 57344 with a print width of 65536 and a new width of 60000
        // becomes 51808.
        const int64_t bw = int64_t(l.body_wid) + (w - l.print_wid), bh = int64_t(l.body_hgt) + (h - l.print_hgt);
        if (bw < 1 || bh < 1)
            return rtm_fail(rc, K25_BODY_OF_REPORTS_PAGE_MUST_BE);
        // The sum can pass 32 bits when the print size is small, so it is capped rather than
        // refused.
        s.body_wid = static_cast<int32_t>(std::min<int64_t>(bw, INT32_MAX));
        s.body_hgt = static_cast<int32_t>(std::min<int64_t>(bh, INT32_MAX));
    } else if (rc->mode_value != 0) {
        // The printed area is the page times the panels in each direction: the height counts
        // the panels down.
        if (int64_t(l.page_wid) * l.x_panels > kLargestInternal || int64_t(l.page_hgt) * l.y_panels > kLargestInternal)
            return rtm_fail(rc, K25_REPORTS_PAGE_SIZE_IS_NOT_VALID);
    }
    *out = s;
    return 0;
}

// Page and body sizes are arguments, so a caller can pass those worked out by
// rtm_check_page_geometry instead of the definition's own.
int32_t laycheck_validate_layout(run_context *rc, rtm_definition &def, int32_t page_wid, int32_t page_hgt,
                                 int32_t body_wid, int32_t body_hgt)
{
    // The body must fit at every panel origin. The sums are taken at 64 bits so that a large
    // origin cannot wrap round and pass.
    for (const auto &[x, y] : def.layout.panel_origins)
        if (x < 0 || y < 0 || int64_t(x) + body_wid > page_wid || int64_t(y) + body_hgt > page_hgt)
            return rtm_fail(rc, K25_BODY_OF_REPORT_DOES_NOT_FIT);
    Walk w{rc, def, page_hgt};
    // Frames come first because the matrix check depends on them. Each later list is walked just
    // if all before it passed, which keeps the first fault as the one reported.
    int32_t r = defobj_list_for_each(w, def.frames, DEFK_FRAME, 1279, check_frame);
    if (!r)
        r = defobj_list_for_each(w, def.fields, DEFK_FIELD, 1280, check_field);
    if (!r)
        r = defobj_list_for_each(w, def.boilerplate, DEFK_BOILERPLATE, 1281, check_boilerplate);
    if (!r)
        r = defobj_list_for_each(w, def.matrices, DEFK_MATRIX, 1282, check_matrix);
    if (!r)
        r = defobj_list_for_each(w, def.graphics, DEFK_GRAPHICS, 1283, check_graphics);
    if (!r)
        r = defobj_list_for_each(w, def.buttons, DEFK_BUTTON, 1343, check_button);
    if (!r)
        r = defobj_list_for_each(w, def.anchors, DEFK_ANCHOR, 1240, check_anchor);
    // Stored even after a fault, when the counts cover just the objects walked up to it; use them
    // when the result is 0.
    def.layout.headers = w.headers;
    def.layout.trailers = w.trailers;
    return r;
}
