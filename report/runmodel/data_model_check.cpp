// The data model check before a run and the group hierarchy: queries, select-list elements,
// groups, columns and data links are checked, then every group is linked under its parent
// group, each linked query's top group under the group its data link names, the members of
// each cross-product group under that group, and the sibling chains are sorted by position.
//
// Entry points: dmcheck_validate_data_model, dm_build_group_hierarchy, dm_sort_group_tree,
// dm_walk_group_tree.
#include <algorithm>

#include "definition.h"
#include "run_model.h"
#include "k25_messages.h"

namespace {

// State shared by the checks of one run. With full at 0 only the structure of queries, groups and
// links is tested, while columns, filters, triggers and query text are passed over.
struct Check {
    run_context *rc;
    rtm_definition &def;
    int32_t full;
};

// Gives a writable pointer, because the callers set marks on what they find; the definition itself
// is not const here, so the cast breaks no promise.
rtm_defobj *live(rtm_definition &def, int64_t id, int32_t kind)
{
    return const_cast<rtm_defobj *>(dm_find_live_object(def, static_cast<uint32_t>(id), kind));
}

bool unit_of_type(const rtm_definition &def, uint32_t unit, int64_t type)
{
    const rtm_defobj *u = dm_find_live_object(def, unit, DEFK_PROGRAM_UNIT);
    return u && u->n("TYPE") == type;
}

// A null group means a report-level column, whose GROUP_ID must be 1. The result is 0 when the
// column passes, otherwise what rtm_fail returned, which the callers hand straight up.
int32_t check_column(Check &c, uint32_t id, rtm_defobj *group, rtm_defobj *query)
{
    rtm_defobj *col = c.def.find(id);
    const int64_t group_id = group ? group->item_id : 1;
    if (!col || col->kind != DEFK_COLUMN || (col->state & RTM_STATE_REMOVED) || col->n("GROUP_ID") != group_id)
        return rtm_fail(c.rc, K25_COLUMN_IS_NOT_VALID, col ? col->name.c_str() : nullptr);
    const char *name = col->name.c_str();
    col->marks |= RTM_MARK_IN_USE;
    const int64_t source = col->n("SOURCE"), flags = col->n("FLAGS"), type = col->n("DATA_TYPE");
    const bool formula_flag = flags & 0x10;
    const bool cross = group && group->n("CROSS_PROD");
    // The class comes from SOURCE together with flag 0x10, and contradictory pairs are refused:
    // source 1 is a formula with the flag and a summary without it, while source 0 with the flag
    // or source 4 without it is invalid.
    enum { DB, SUMMARY, FORMULA, SYSTEM, USER, PLACEHOLDER } cls;
    if (source == 0 && !formula_flag)
        cls = DB;
    else if (source == 1)
        cls = formula_flag ? FORMULA : SUMMARY;
    else if (source == 2)
        cls = SYSTEM;
    else if (source == 3)
        cls = USER;
    else if (source == 4 && formula_flag)
        cls = PLACEHOLDER;
    else
        return rtm_fail(c.rc, K25_COLUMN_IS_NOT_VALID, name);
    // Database columns exist only inside a group, system and user columns only at report level.
    // The other classes may stand in either place.
    if ((cls == DB && !group) || ((cls == SYSTEM || cls == USER) && group))
        return rtm_fail(c.rc, K25_COLUMN_IS_NOT_VALID, name);
    switch (cls) {
    case DB: {
        // The element must already carry the in-use mark, which the query loop sets in full mode
        // before it checks the query's groups. Without that order every database column would fail
        // here.
        rtm_defobj *e = live(c.def, col->n("SOURCE_ID"), DEFK_ELEMENT);
        if (type > 10 || !e || !(e->marks & RTM_MARK_IN_USE) || !query || e->n("QUERYID") != query->item_id || cross)
            return rtm_fail(c.rc, K25_COLUMN_IS_NOT_VALID, name);
        if ((flags & 0x01) && (type == 4 || type == 6))
            return rtm_fail(c.rc, K25_COLUMN_CANNOT_BE_BREAK_COLUMN, name);
        break;
    }
    case SUMMARY: {
        rtm_defobj *src = live(c.def, col->n("SOURCE_ID"), DEFK_COLUMN);
        if (!src)
            return rtm_fail(c.rc, K25_SOURCE_COLUMN_OF_CANNOT_BE_REACHED, name);
        // Only records that the source is needed. The last pass of the validation fails if nothing
        // ever marked that column as in use, which also allows a source that is checked later than
        // its summary.
        src->marks |= RTM_MARK_REFERENCED;
        const int64_t op = col->n("OPERATOR"), st = src->n("DATA_TYPE");
        // Leaves the operators 1, 2, 4 to 9, 11 and 12.
        if (op == 0 || op == 3 || op == 10 || op >= 13 || op < 0)
            return rtm_fail(c.rc, K25_COLUMN_HAS_SUMMARY_FUNCTION_THAT_IS, name);
        bool ok = true;
        // Operators 4, 5, 7 and 8 hand on a source value, so the summary keeps type 1 or 2 and
        // takes type 0 for any other source. Operator 6 yields type 1 from any source, and the
        // rest need type 1 on both sides.
        if (op == 4 || op == 5 || op == 7 || op == 8)
            ok = (st == 1 || st == 2) ? type == st : type == 0;
        else if (op == 6)
            ok = type == 1;
        else
            ok = type == 1 && st == 1;
        if (!ok)
            return rtm_fail(c.rc, K25_DATA_TYPE_OF_SUMMARY_DOES_NOT, name);
        // Ids 1 and 2 are reserved levels rather than group objects, so they are settled before
        // the lookup. Level 2 is refused inside a cross-product group, and any other id must be a
        // live group.
        auto enclosing = [&](int64_t id, int32_t message) -> int32_t {
            if (id == 1)
                return 0;
            if (id == 2)
                return cross ? rtm_fail(c.rc, K25_COLUMN_OF_CROSS_PRODUCT_GROUP_CANNOT, name) : 0;
            return live(c.def, id, DEFK_GROUP) ? 0 : rtm_fail(c.rc, message, name);
        };
        if (int32_t r = enclosing(col->n("RESET_ID"), 1291))
            return r;
        if (op == 9)
            if (int32_t r = enclosing(col->n("COMPUTE_ID"), 1292))
                return r;
        if (flags & 0x01)
            return rtm_fail(c.rc, K25_COLUMN_CANNOT_BE_BREAK_COLUMN, name);
        break;
    }
    case FORMULA:
        if (type >= 3)
            return rtm_fail(c.rc, K25_COLUMN_IS_NOT_VALID, name);
        // A formula must have its program unit, whereas a placeholder below may go without one and
        // is tested only when it names one.
        if (!col->formula_unit)
            return rtm_fail(c.rc, K25_FORMULA_COLUMN_HAS_NO_PROGRAM_UNIT_1249, name);
        if (!unit_of_type(c.def, col->formula_unit, 4))
            return rtm_fail(c.rc, K25_PROGRAM_UNIT_OF_IS_MISSING_OR, name);
        break;
    case PLACEHOLDER:
        if (type >= 3)
            return rtm_fail(c.rc, K25_COLUMN_IS_NOT_VALID, name);
        if (cross)
            return rtm_fail(c.rc, K25_PLACEHOLDER_CANNOT_BE_IN_CROSS_PRODUCT, name);
        if (col->formula_unit && !unit_of_type(c.def, col->formula_unit, 4))
            return rtm_fail(c.rc, K25_PROGRAM_UNIT_OF_IS_MISSING_OR, name);
        if (flags & 0x01)
            return rtm_fail(c.rc, K25_COLUMN_CANNOT_BE_BREAK_COLUMN, name);
        break;
    case SYSTEM:
    case USER:
        if (type >= 3)
            return rtm_fail(c.rc, K25_COLUMN_IS_NOT_VALID, name);
        if (col->formula_unit && !unit_of_type(c.def, col->formula_unit, 12))
            return rtm_fail(c.rc, K25_PROGRAM_UNIT_OF_IS_MISSING_OR, name);
        break;
    }
    if (cross) {
        // Each group in the product order must be a member of this cross product and already
        // marked in use. Members belong to queries, so the queries have to be checked before the
        // cross-product groups.
        std::vector<uint32_t> order = defid_parse_list(c.rc, c.def, col->t("PROD_ORDER"), 0);
        if (order.empty())
            return rtm_fail(c.rc, K25_PRODUCT_ORDER_OF_COLUMN_IS_NOT, name);
        for (uint32_t g : order) {
            const rtm_defobj *m = dm_find_live_object(c.def, g, DEFK_GROUP);
            if (!m || !(m->marks & RTM_MARK_IN_USE) || m->n("PRODUCT_ID") != group->item_id)
                return rtm_fail(c.rc, K25_PRODUCT_ORDER_OF_COLUMN_IS_NOT, name);
        }
    }
    // Narrows what the summary case let through: at report level operator 9 is refused, and the
    // reset level can be only 1 or 2, not a group.
    if (!group && cls == SUMMARY) {
        if (col->n("OPERATOR") == 9)
            return rtm_fail(c.rc, K25_REPORT_LEVEL_SUMMARY_CANNOT_COMPUTE_PERCENT, name);
        if (col->n("RESET_ID") != 1 && col->n("RESET_ID") != 2)
            return rtm_fail(c.rc, K25_RESET_GROUP_OF_COLUMN_DOES_NOT, name);
    }
    const bool parameter = cls == SYSTEM || cls == USER;
    // Database columns are exempt from the width limit, and only system and user columns may carry
    // an input mask.
    if ((cls != DB && col->n("WIDTH") >= 65535) || (!parameter && col->has_text("INPUT_MASK")))
        return rtm_fail(c.rc, K25_COLUMN_IS_NOT_VALID, name);
    const int64_t ft = col->n("FILE_TYPE");
    // Without flag 0x40 the file type matters only for data types 4 to 6, where 2, 3 and 12 are
    // refused. With it the column must be of type 0, 7 or 8 and outside the parameters, and any
    // file type from 1 to 13 will do.
    if (!(flags & 0x40)) {
        if (type >= 4 && type <= 6 && !(ft == 1 || (ft >= 4 && ft <= 11) || ft == 13))
            return rtm_fail(c.rc, K25_FILE_TYPE_OF_COLUMN_IS_NOT, name);
    } else {
        if (parameter || !(type == 0 || type == 7 || type == 8))
            return rtm_fail(c.rc, K25_COLUMN_IS_NOT_VALID, name);
        if (ft < 1 || ft > 13)
            return rtm_fail(c.rc, K25_FILE_TYPE_OF_COLUMN_IS_NOT, name);
    }
    return 0;
}

// Serves both kinds of group: with a query the group must belong to it, with a null query it must
// be a cross-product group. The argument last tells whether it is the final group of its query.
int32_t check_group(Check &c, uint32_t id, rtm_defobj *query, bool last)
{
    rtm_defobj *g = c.def.find(id);
    if (!g || g->kind != DEFK_GROUP || (g->state & RTM_STATE_REMOVED))
        return rtm_fail(c.rc, K25_GROUP_IS_NOT_VALID, g ? g->name.c_str() : nullptr);
    const char *name = g->name.c_str();
    g->marks |= RTM_MARK_IN_USE;
    const bool cross = g->n("CROSS_PROD") != 0;
    // An ordinary group names the query being checked and is no cross product; a cross-product
    // group has the flag and a QUERY_ID of zero.
    if (query ? (g->n("QUERY_ID") != query->item_id || cross) : (!cross || g->n("QUERY_ID")))
        return rtm_fail(c.rc, K25_GROUP_IS_NOT_VALID, name);
    if (g->n("PARENT_ID")) {
        const rtm_defobj *p = dm_find_live_object(c.def, static_cast<uint32_t>(g->n("PARENT_ID")), DEFK_GROUP);
        // The parent must already be marked, so a query's group list has to name parents before
        // their children. It must also be of the same query.
        if (cross || !p || !(p->marks & RTM_MARK_IN_USE) || p->n("QUERY_ID") != g->n("QUERY_ID"))
            return rtm_fail(c.rc, K25_GROUP_IS_NOT_VALID, name);
    }
    if (c.full) {
        bool has_break = false;
        for (uint32_t col : g->parts) {
            if (int32_t r = check_column(c, col, g, query))
                return r;
            // The lookup cannot come back null here, since check_column has just accepted this
            // column.
            has_break |= (c.def.find(col)->n("FLAGS") & 0x01) != 0;
        }
        if (!cross && g->parts.empty())
            return rtm_fail(c.rc, K25_GROUP_HAS_NO_COLUMNS, name);
        // Each group except the last needs a break column to separate its records from the groups
        // below. With three groups in a query, the first two need one and the third may do
        // without.
        if (!cross && !last && !has_break)
            return rtm_fail(c.rc, K25_GROUP_NEEDS_BREAK_COLUMN, name);
    } else {
        // Unchecked, the group's columns are in use all the same: the links to them test that.
        for (uint32_t col : g->parts)
            if (rtm_defobj *o = c.def.find(col))
                o->marks |= RTM_MARK_IN_USE;
    }
    if (int64_t product = g->n("PRODUCT_ID")) {
        if (cross)
            return rtm_fail(c.rc, K25_GROUP_IS_BOTH_CROSS_PRODUCT_GROUP, name);
        rtm_defobj *x = live(c.def, product, DEFK_GROUP);
        if (!x || !x->n("CROSS_PROD"))
            return rtm_fail(c.rc, K25_GROUP_IS_NOT_VALID, name);
        // The cross-product group is only noted as needed here. If it is absent from
        // def.xprod_groups, it never gets the in-use mark and the final pass reports it.
        x->marks |= RTM_MARK_REFERENCED;
    }
    if (cross) {
        // Membership is stored on both sides and must agree: each group listed here has to name
        // this one in PRODUCT_ID, and cross products cannot be nested.
        for (uint32_t m : g->groups) {
            const rtm_defobj *member = c.def.find(m);
            if (!member || member->n("PRODUCT_ID") != g->item_id || member->n("CROSS_PROD"))
                return rtm_fail(c.rc, K25_GROUP_IS_BOTH_CROSS_PRODUCT_GROUP, name);
        }
        if (c.full && g->n("GLF_TYPE") != 0)
            return rtm_fail(c.rc, K25_CROSS_PRODUCT_GROUP_CANNOT_HAVE_FILTER, name);
    }
    if (c.full) {
        // Filter type 1 needs a program unit of type 2, and types 2 and 4 need an argument other
        // than zero. Type 3 is refused with the other unknown values.
        switch (g->n("GLF_TYPE")) {
        case 0:
            break;
        case 1:
            if (!g->filter_unit)
                return rtm_fail(c.rc, K25_GROUP_HAS_FILTER_OF_PROGRAM_UNIT, name);
            if (!unit_of_type(c.def, g->filter_unit, 2))
                return rtm_fail(c.rc, K25_PROGRAM_UNIT_OF_IS_MISSING_OR, name);
            break;
        case 2:
        case 4:
            if (!g->n("GLF_ARG"))
                return rtm_fail(c.rc, K25_FILTER_OF_GROUP_NEEDS_COUNT, name);
            break;
        default: return rtm_fail(c.rc, K25_GROUP_IS_NOT_VALID, name);
        }
    }
    return 0;
}

// Runs after all groups, because it relies on the in-use marks they leave on groups and columns. A
// zero P_COLUMN or C_COLUMN means that side names no column, and its column tests are skipped.
int32_t check_link(Check &c, uint32_t id)
{
    rtm_defobj *l = c.def.find(id);
    if (!l || l->kind != DEFK_LINK || (l->state & RTM_STATE_REMOVED))
        return rtm_fail(c.rc, K25_DATA_LINK_IS_NOT_VALID);
    l->marks |= RTM_MARK_IN_USE;
    const rtm_defobj *parent = dm_find_live_object(c.def, static_cast<uint32_t>(l->n("PARENT_ID")), DEFK_GROUP);
    if (!parent || !(parent->marks & RTM_MARK_IN_USE))
        return rtm_fail(c.rc, K25_DATA_LINK_IS_NOT_VALID);
    const rtm_defobj *pc = nullptr;
    if (l->n("P_COLUMN")) {
        pc = dm_find_live_object(c.def, static_cast<uint32_t>(l->n("P_COLUMN")), DEFK_COLUMN);
        bool ok = pc && (pc->marks & RTM_MARK_IN_USE);
        // A parent column normally sits in the parent group itself. When the parent is a cross
        // product, a column of one of its member groups is accepted as well.
        if (ok && pc->n("GROUP_ID") != parent->item_id) {
            const rtm_defobj *owner = c.def.find(static_cast<uint32_t>(pc->n("GROUP_ID")));
            ok = parent->n("CROSS_PROD") && owner && owner->n("PRODUCT_ID") == parent->item_id;
        }
        if (!ok)
            return rtm_fail(c.rc, K25_DATA_LINK_IS_NOT_VALID);
    }
    // The plain lookup serves only the message, so that a removed or otherwise unusable child can
    // still be named; the decision rests on lc.
    const rtm_defobj *child = c.def.find(static_cast<uint32_t>(l->n("CHILD_ID")));
    const rtm_defobj *lc = dm_find_live_object(c.def, static_cast<uint32_t>(l->n("CHILD_ID")), DEFK_GROUP);
    if (!lc || !(lc->marks & RTM_MARK_IN_USE) || lc->n("CROSS_PROD"))
        return rtm_fail(c.rc, K25_DATA_LINK_TO_GROUP_IS_NOT, child ? child->name.c_str() : nullptr);
    if (l->n("C_COLUMN")) {
        const rtm_defobj *cc = dm_find_live_object(c.def, static_cast<uint32_t>(l->n("C_COLUMN")), DEFK_COLUMN);
        const rtm_defobj *any = c.def.find(static_cast<uint32_t>(l->n("C_COLUMN")));
        if (!cc || !(cc->marks & RTM_MARK_IN_USE) || cc->n("GROUP_ID") != lc->item_id || cc->n("SOURCE") != 0)
            return rtm_fail(c.rc, K25_DATA_LINK_COLUMN_MUST_BE_DATABASE, any ? any->name.c_str() : nullptr);
    }
    if (parent->n("QUERY_ID") == lc->n("QUERY_ID"))
        return rtm_fail(c.rc, K25_DATA_LINK_JOINS_TWO_GROUPS_OF);
    // The parent side counts as its own product when it is the cross-product group, otherwise as
    // the product it is a member of. Products 30 and 31 clash, while a side without a product
    // passes this test.
    const int64_t pp = parent->n("CROSS_PROD") ? parent->item_id : parent->n("PRODUCT_ID");
    if (pp && lc->n("PRODUCT_ID") && pp != lc->n("PRODUCT_ID"))
        return rtm_fail(c.rc, K25_DATA_LINK_JOINS_GROUPS_OF_DIFFERENT);
    return 0;
}

}  // namespace

// Checks in the order the marks require: queries with their elements and groups, then
// cross-product groups, report-level columns and links. It stops at the first failure, leaving the
// marks set so far. Mode 0 gives the reduced check.
int32_t dmcheck_validate_data_model(run_context *rc, rtm_definition &def, int32_t mode)
{
    // Marks from an earlier run are cleared first; a stale in-use mark would let an object that
    // has left every list pass as present.
    for (auto &[id, o] : def.objects)
        if (o.kind == DEFK_QUERY || o.kind == DEFK_ELEMENT || o.kind == DEFK_GROUP || o.kind == DEFK_LINK ||
            o.kind == DEFK_COLUMN)
            o.marks &= static_cast<uint8_t>(~(RTM_MARK_IN_USE | RTM_MARK_REFERENCED));
    def.check_mode = mode;
    Check c{rc, def, mode != 0};
    if (c.full) {
        // A trigger may be absent, but one that is set must have the unit type of its slot, 7 for
        // the first up to 11 for the fifth.
        for (int i = 0; i < 5; ++i)
            if (def.triggers[i] && !unit_of_type(def, def.triggers[i], 7 + i))
                return rtm_fail(rc, K25_PROGRAM_UNIT_OF_IS_MISSING_OR, msg_text(rc, 10040 + i));
    }
    for (uint32_t qid : def.queries) {
        rtm_defobj *q = live(def, qid, DEFK_QUERY);
        if (!q)
            return rtm_fail(rc, K25_OBJECT_IN_DATA_MODELS_LIST_OF);
        q->marks |= RTM_MARK_IN_USE;
        const char *name = q->name.c_str();
        if (c.full) {
            if (!q->has_text("EXT_QUERY") && !q->has_text("QUERY_TEXT"))
                return rtm_fail(rc, K25_QUERY_HAS_NO_SELECT_STATEMENT, name);
            if (q->parts.empty())
                return rtm_fail(rc, K25_QUERY_HAS_NO_SELECT_LIST_ELEMENTS, name);
            for (uint32_t eid : q->parts) {
                rtm_defobj *e = live(def, eid, DEFK_ELEMENT);
                if (!e || e->n("QUERYID") != q->item_id)
                    return rtm_fail(rc, K25_SELECT_LIST_ELEMENT_OF_QUERY_IS, name);
                e->marks |= RTM_MARK_IN_USE;
            }
        }
        if (q->groups.empty())
            return rtm_fail(rc, K25_QUERY_HAS_NO_GROUPS, name);
        for (size_t i = 0; i < q->groups.size(); ++i)
            if (int32_t r = check_group(c, q->groups[i], q, i + 1 == q->groups.size()))
                return r;
    }
    for (uint32_t gid : def.xprod_groups)
        if (int32_t r = check_group(c, gid, nullptr, false))
            return r;
    if (c.full)
        for (uint32_t col : def.report_columns)
            if (int32_t r = check_column(c, col, nullptr, nullptr))
                return r;
    for (uint32_t lid : def.links)
        if (int32_t r = check_link(c, lid))
            return r;
    // Catches objects that something refers to but no list led to, such as a summary's source
    // column missing from its group's parts. It can only run last, when all marks are in place.
    for (const auto &[id, o] : def.objects)
        if ((o.kind == DEFK_COLUMN || o.kind == DEFK_LINK || o.kind == DEFK_GROUP || o.kind == DEFK_ELEMENT ||
             o.kind == DEFK_QUERY) &&
            (o.marks & RTM_MARK_REFERENCED) && !(o.marks & RTM_MARK_IN_USE))
            return rtm_fail(rc, K25_OBJECT_IS_USED_BY_REPORT_BUT);
    return 0;
}

namespace {

// Asking for an id that has no entry creates a blank one, so the chain walks test for 0 before
// they call this.
rtm_group_links &links_of(rtm_definition &def, uint32_t id) { return def.hierarchy[id]; }

// Adds the child at the end of the chain, so siblings stand in the order of the calls. The child's
// own prev and next are not cleared, so it must not be in another chain when it arrives.
void append_child(rtm_definition &def, uint32_t parent, uint32_t child)
{
    rtm_group_links &p = links_of(def, parent);
    links_of(def, child).parent = parent;
    if (!p.first_child) {
        p.first_child = child;
        return;
    }
    uint32_t last = p.first_child;
    while (links_of(def, last).next)
        last = links_of(def, last).next;
    links_of(def, last).next = child;
    links_of(def, child).prev = last;
}

// Members hang in a chain of their own from first_member, but use the same parent, prev and next
// fields as children. A group can therefore be in only one of the two chains at a time.
void append_member(rtm_definition &def, uint32_t cross, uint32_t member)
{
    rtm_group_links &x = links_of(def, cross);
    links_of(def, member).parent = cross;
    if (!x.first_member) {
        x.first_member = member;
        return;
    }
    uint32_t last = x.first_member;
    while (links_of(def, last).next)
        last = links_of(def, last).next;
    links_of(def, last).next = member;
    links_of(def, member).prev = last;
}

// Takes a group out of its parent's children chain.
void detach_child(rtm_definition &def, uint32_t g)
{
    // The group's own first_child is left alone, so everything below it moves along. In a chain 5,
    // 6, 7, taking out 6 joins 5 to 7, and taking out 5 makes 6 the first child.
    rtm_group_links &l = links_of(def, g);
    if (l.parent && links_of(def, l.parent).first_child == g)
        links_of(def, l.parent).first_child = l.next;
    if (l.prev)
        links_of(def, l.prev).next = l.next;
    if (l.next)
        links_of(def, l.next).prev = l.prev;
    l.parent = l.prev = l.next = 0;
}

// Members that are one line of parent and child groups of one query: the first group below
// the line without a cross product becomes the cross-product group's child, the cross-product
// group takes the top member's place and the members become its member chain. False when
// the members are not of that shape.
bool place_line_members(rtm_definition &def, uint32_t x)
{
    const std::vector<uint32_t> &members = def.find(x)->groups;
    // The caller has already refused a cross product with fewer than two members, so the first one
    // exists. No group is moved until both refusals below are passed, which lets the caller fall
    // back to its other method.
    const int64_t query = def.find(members[0])->n("QUERY_ID");
    auto is_member = [&](uint32_t g) { return std::find(members.begin(), members.end(), g) != members.end(); };
    uint32_t top = 0;
    for (uint32_t m : members) {
        if (def.find(m)->n("QUERY_ID") != query)
            return false;
        if (!is_member(links_of(def, m).parent))
            top = m;
    }
    uint32_t last = top;
    while (links_of(def, last).first_child && is_member(links_of(def, last).first_child))
        last = links_of(def, last).first_child;
    uint32_t below = links_of(def, last).first_child;
    while (below && def.find(below)->n("PRODUCT_ID"))
        below = links_of(def, below).first_child;
    if (!top || !below)
        return false;
    // Has to come before the line is taken apart, while below can still be unlinked from its old
    // parent and siblings.
    detach_child(def, below);
    const uint32_t above = links_of(def, top).parent;
    // The line is written down first, because the next loop cuts the first_child links by which it
    // is found.
    std::vector<uint32_t> line;
    for (uint32_t g = top; g; g = g == last ? 0 : links_of(def, g).first_child)
        line.push_back(g);
    // Data links recorded on the top member now apply to the cross-product group standing in its
    // place, so the later placement moves the whole group and not a single member.
    links_of(def, x).link_parents = links_of(def, top).link_parents;
    links_of(def, top).link_parents.clear();
    for (uint32_t g : line) {
        detach_child(def, g);
        links_of(def, g).first_child = 0;
    }
    if (above)
        append_child(def, above, x);
    for (uint32_t g : line)
        append_member(def, x, g);
    append_child(def, x, below);
    links_of(def, x).one_query = 1;
    return true;
}

// True when `low` lies at or below `high` following parents.
bool lies_below(rtm_definition &def, uint32_t low, uint32_t high)
{
    // A group counts as lying below itself, so a lone link parent passes the lowest-parent test.
    // The walk ends only because the parent links contain no circle.
    for (uint32_t g = low; g; g = links_of(def, g).parent)
        if (g == high)
            return true;
    return false;
}

// The head comes by reference, so the owner's first_child or def.first_top follows the new order.
// Sorting is by X, then Y, and equal positions keep their order; prev and next are then rewritten
// from the sorted list.
void sort_chain(rtm_definition &def, uint32_t &head)
{
    std::vector<uint32_t> chain;
    for (uint32_t g = head; g; g = links_of(def, g).next)
        chain.push_back(g);
    std::stable_sort(chain.begin(), chain.end(), [&](uint32_t a, uint32_t b) {
        const rtm_defobj *x = def.find(a), *y = def.find(b);
        return x->n("X") != y->n("X") ? x->n("X") < y->n("X") : x->n("Y") < y->n("Y");
    });
    head = chain.empty() ? 0 : chain[0];
    for (size_t i = 0; i < chain.size(); ++i) {
        links_of(def, chain[i]).prev = i ? chain[i - 1] : 0;
        links_of(def, chain[i]).next = i + 1 < chain.size() ? chain[i + 1] : 0;
    }
}

// Lists a group, then its members, then its children, each with everything below them, before
// going on to the next sibling.
void walk(const rtm_definition &def, uint32_t g, std::vector<uint32_t> &out)
{
    for (; g; g = def.hierarchy.at(g).next) {
        out.push_back(g);
        walk(def, def.hierarchy.at(g).first_member, out);
        walk(def, def.hierarchy.at(g).first_child, out);
    }
}

}  // namespace

// Sorts the top chain and the children of each group. Member chains are not touched and stay in
// the order in which the members were added.
void dm_sort_group_tree(rtm_definition &def)
{
    sort_chain(def, def.first_top);
    std::vector<uint32_t> groups;
    for (auto &[id, l] : def.hierarchy)
        groups.push_back(id);
    for (uint32_t g : groups)
        sort_chain(def, links_of(def, g).first_child);
}

// A start of 0 means the whole tree. With another start the walk also covers the siblings that
// follow it in its chain, not just the groups below it.
std::vector<uint32_t> dm_walk_group_tree(const rtm_definition &def, uint32_t start)
{
    std::vector<uint32_t> out;
    walk(def, start ? start : def.first_top, out);
    return out;
}

// Builds the tree in stages: parents within a query, links gathered at the chain tops, cross
// products, links between queries, the top chain and the sorting. A failure returns at once and
// can leave the hierarchy part-built, so it is usable only when the result is 0.
int32_t dm_build_group_hierarchy(run_context *rc, rtm_definition &def, int32_t mode)
{
    def.first_top = 0;
    def.hierarchy.clear();
    if (int32_t r = dmcheck_validate_data_model(rc, def, mode))
        return r;
    std::vector<uint32_t> groups;
    for (uint32_t q : def.queries)
        for (uint32_t g : def.find(q)->groups)
            groups.push_back(g);
    for (uint32_t x : def.xprod_groups)
        groups.push_back(x);
    // Gives every group a blank entry, including those that end up with no links at all.
    for (uint32_t g : groups)
        def.hierarchy[g] = rtm_group_links{};
    if (groups.empty())
        return 0;
    for (uint32_t g : groups) {
        const rtm_defobj *o = def.find(g);
        if (!o->n("CROSS_PROD") && o->n("PARENT_ID"))
            append_child(def, static_cast<uint32_t>(o->n("PARENT_ID")), g);
    }
    for (uint32_t l : def.links) {
        const rtm_defobj *link = def.find(l);
        uint32_t top = static_cast<uint32_t>(link->n("CHILD_ID"));
        // A link moves the whole chain of its child's query, so its parent is recorded on the top
        // group of that chain. Several links between the same two groups, as in a join on two
        // columns, leave a single entry.
        while (links_of(def, top).parent)
            top = links_of(def, top).parent;
        auto &parents = links_of(def, top).link_parents;
        uint32_t p = static_cast<uint32_t>(link->n("PARENT_ID"));
        if (std::find(parents.begin(), parents.end(), p) == parents.end())
            parents.push_back(p);
    }
    // Members of a cross product: each member's chain top goes under the cross-product group
    // with its data-link parents.
    for (uint32_t x : def.xprod_groups) {
        const rtm_defobj *xo = def.find(x);
        if (xo->groups.size() < 2)
            return rtm_fail(rc, K25_CROSS_PRODUCT_GROUP_NEEDS_AT_LEAST, xo->name.c_str());
        if (place_line_members(def, x))
            continue;
        for (uint32_t m : xo->groups) {
            uint32_t top = m;
            // Climbs to the highest group below x. If an earlier member of the same chain has
            // already put that top under x, there is nothing more to do for this one.
            while (links_of(def, top).parent && links_of(def, top).parent != x)
                top = links_of(def, top).parent;
            if (links_of(def, top).parent == x)
                continue;
            auto &mine = links_of(def, top).link_parents;
            auto &theirs = links_of(def, x).link_parents;
            // The links now belong to the cross product as a whole. Repeated parents in the joined
            // list do no harm, as the lowest-parent test gives the same answer for them.
            theirs.insert(theirs.end(), mine.begin(), mine.end());
            mine.clear();
            append_member(def, x, top);
            // From the top downwards along the first children, each group must be a member of x;
            // one that is not would be drawn into the cross product with the rest.
            for (uint32_t g = top; g; g = links_of(def, g).first_child)
                if (def.find(g)->n("PRODUCT_ID") != x)
                    return rtm_fail(rc, K25_GROUPS_OF_CROSS_PRODUCT_GROUP_MUST, xo->name.c_str());
        }
    }
    // Repeats until a pass places nothing, since each placement can settle another group. If 30
    // links to 10 and 20, which are still apart, it has no lowest parent; once 20 has been placed
    // under 10, the lowest is 20.
    for (bool placed_any = true; placed_any;) {
        placed_any = false;
        uint32_t left = 0;
        for (uint32_t g : groups) {
            auto &lp = links_of(def, g).link_parents;
            if (lp.empty())
                continue;
            // The lowest parent: the one that every other reaches by following parents.
            uint32_t lowest = 0;
            for (uint32_t candidate : lp) {
                bool all = true;
                for (uint32_t other : lp)
                    all &= lies_below(def, candidate, other);
                if (all)
                    lowest = candidate;
            }
            // Not an error yet, because a later pass may decide it. Only a pass that places
            // nothing makes the remembered group fail.
            if (!lowest) {
                left = g;
                continue;
            }
            const rtm_defobj *go = def.find(g), *po = def.find(lowest);
            const int64_t gp = go->n("PRODUCT_ID"), pp = po->n("PRODUCT_ID");
            if (pp != gp)
                return rtm_fail(rc, K25_GROUP_AND_ITS_PARENT_GROUP_BELONG, go->name.c_str());
            // Inside a cross product each group takes at most one child, and so does the
            // cross-product group itself in the next test.
            if (gp && links_of(def, lowest).first_child)
                return rtm_fail(rc, K25_GROUP_OF_CROSS_PRODUCT_ALREADY_HAS, go->name.c_str());
            if (po->n("CROSS_PROD") && links_of(def, lowest).first_child)
                return rtm_fail(rc, K25_CROSS_PRODUCT_GROUP_ALREADY_HAS_GROUP, po->name.c_str());
            // Placing g under one of its own descendants would close a circle, and loops that
            // follow parents, such as lies_below, would then never end.
            if (lies_below(def, lowest, g))
                return rtm_fail(rc, K25_DATA_LINK_WOULD_PLACE_GROUP_BELOW, go->name.c_str());
            append_child(def, lowest, g);
            lp.clear();
            placed_any = true;
        }
        if (!placed_any && left)
            return rtm_fail(rc, K25_GROUPS_CANNOT_BE_ARRANGED_IN_ONE, def.find(left)->name.c_str());
    }
    uint32_t last = 0;
    for (uint32_t g : groups) {
        // Groups without a parent form the top level, chained through the same next and prev
        // fields as siblings, with def.first_top as the head.
        if (links_of(def, g).parent)
            continue;
        if (!def.first_top)
            def.first_top = g;
        else {
            links_of(def, last).next = g;
            links_of(def, g).prev = last;
        }
        last = g;
    }
    // With no group at the top every group is left over: the message names the first.
    if (!def.first_top)
        return rtm_fail(rc, K25_GROUPS_CANNOT_BE_ARRANGED_IN_ONE,
                        groups.empty() ? "" : def.find(groups.front())->name.c_str());
    for (uint32_t x : def.xprod_groups) {
        const char *name = def.find(x)->name.c_str();
        // Counted again from the built chain, because two listed members that shared one chain top
        // were added as a single member. In mode 0 the count and the missing child are let pass.
        int members = 0;
        for (uint32_t m = links_of(def, x).first_member; m; m = links_of(def, m).next)
            ++members;
        if (mode && !links_of(def, x).first_child)
            return rtm_fail(rc, K25_CROSS_PRODUCT_GROUP_NEEDS_GROUP_BELOW, name);
        if (mode && members < 2)
            return rtm_fail(rc, K25_CROSS_PRODUCT_GROUP_NEEDS_AT_LEAST, name);
        // Follows the first children all the way down, in either mode: below a cross product no
        // group may be another cross product or a member of one.
        for (uint32_t g = links_of(def, x).first_child; g; g = links_of(def, g).first_child)
            if (def.find(g)->n("CROSS_PROD") || def.find(g)->n("PRODUCT_ID"))
                return rtm_fail(rc, K25_GROUP_BELOW_CROSS_PRODUCT_GROUP_CANNOT, name);
    }
    dm_sort_group_tree(def);
    // Report-level columns by diagram position, parameters kept last in their own order.
    std::vector<uint32_t> params, rest;
    for (uint32_t c : def.report_columns) {
        int64_t s = def.find(c)->n("SOURCE");
        (s == 2 || s == 3 ? params : rest).push_back(c);
    }
    std::stable_sort(rest.begin(), rest.end(), [&](uint32_t a, uint32_t b) {
        const rtm_defobj *x = def.find(a), *y = def.find(b);
        return x->n("X") != y->n("X") ? x->n("X") < y->n("X") : x->n("Y") < y->n("Y");
    });
    rest.insert(rest.end(), params.begin(), params.end());
    // Reached only on success, so a failed build leaves the column order as it was.
    def.report_columns = rest;
    return 0;
}
