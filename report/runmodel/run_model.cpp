// The run-time model of one report run: the checks before the run, the run-time groups and
// queries made from the group hierarchy, a run-time column for every column, parameter and
// hidden key, the column computations with their dependencies, kinds and evaluation orders,
// the cache key sets of the data cache, and each query's statement.
//
// Entry points: rtm_build_runtime_model, rtm_release_runtime_model. The build's steps, in
// order: the hierarchy and checks (data_model_check.cpp, layout_check.cpp), report-level
// columns, the group tree, the group columns, the reference index, the program units'
// column references, the computation steps (resolve, cycles, summary and formula kinds, in
// use, attach, expand, cross kinds, prepare), the hidden columns and key sets with the
// statements (query_statements.cpp), the
// self-reference check of queries, and the dimension matching of cross-product groups.
//
// The run-time groups and queries are made here in place of the engine's run-time object
// constructor: each is kept by item id in the model and answers what the build asks of it
// (group instance, attach, enclosure) through plain fields and the helpers below.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "ca_cmdline.h"
#include "ca_context.h"
#include "core.h"
#include "definition.h"
#include "run_model.h"
#include "k25_messages.h"

// A group counts as enclosing itself, because the walk starts at the lower group and not at its
// parent. The source check of summaries relies on this, as a summary may read a column of its own
// group. With a null lower group the answer is false. A caller that needs strict enclosure
// compares the two first, as rtm_ask_depends_on_group does.
bool group_encloses(const rtm_group *high, const rtm_group *low)
{
    for (const rtm_group *g = low; g; g = g->parent)
        if (g == high)
            return true;
    return false;
}

std::string rtm_upper_name(std::string s)
{
    // The cast to unsigned char is needed because toupper is undefined for a negative char, which
    // a byte above 127 can be. The string is upper-cased byte by byte. The result is the key form
    // of column names, unit names and parameter names, so a lookup has to pass its name through
    // here too.
    for (char &ch : s)
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    return s;
}

namespace {

// The working set of one build, handed by reference to every step. It holds references to the
// model and the definition, so both must outlive it. An empty kept_instances makes build_steps
// build the layout's regions afresh instead of through the kept trees.
struct Build {
    run_context *rc;
    rtm_model &m;
    rtm_definition &def;
    // The instance trees kept with the ordering the build took or made, when it keeps one.
    std::shared_ptr<rtm_kept_instances> kept_instances = {};
};

// Whatever the cancel callback returns, if not zero, becomes the result of the step that polled
// and so of the whole build. A run without a callback polls as zero and is not interrupted.
int32_t rtm_run_poll(run_context *rc) { return rc->cancel_check ? rc->cancel_check(rc) : 0; }

}  // namespace

int32_t rtm_create_debug_list(run_context *rc)
{
    // The list is made only when the run asks for debugging and the context has none yet, so a
    // second build on the same context goes on with the first one's list. A failure is both pushed
    // on the context's error stack and returned.
    if (!rc->options || !rc->options->rundebug || rc->debug_list)
        return 0;
    if (!(rc->debug_list = calpcreate(rc->ca, 0, nullptr))) {
        caxer0push(rc->ca, 0x102ED601u);
        return static_cast<int32_t>(0x102ED601u);
    }
    return 0;
}

namespace {

void rtm_add_column_sorted(rtm_model &m, rtm_column *c)
{
    // The columns are kept in two stretches: definition columns by rising item id, then the
    // temporary ones and those with a negative id. With 3, 8 and a temporary 9 in the list, a new
    // 5 goes between 3 and 8, and a new 12 goes before the temporary 9. A temporary column itself
    // goes to the end.
    const bool temporary = c->definition && (c->definition->state & RTM_STATE_TEMPORARY);
    auto at = m.columns.end();
    if (!temporary)
        at = std::find_if(m.columns.begin(), m.columns.end(), [&](const rtm_column *x) {
            return x->item_id < 0 || static_cast<uint32_t>(x->item_id) > static_cast<uint32_t>(c->item_id) ||
                   (x->definition && (x->definition->state & RTM_STATE_TEMPORARY));
        });
    m.columns.insert(at, c);
}

rtm_column *new_column(rtm_model &m)
{
    // The model owns each column through its own heap allocation, so the raw pointers held by
    // groups, queries, computations and the sorted list stay good while the owning list grows.
    m.owned_columns.push_back(std::make_unique<rtm_column>());
    return m.owned_columns.back().get();
}

// A column with a null value starts with it as its value, as the query manager gives a
// fetched null.
void take_null_value(rtm_column *c)
{
    // An empty null_value means the definition gives none, and the column's value and indicator
    // stay as they were.
    if (c->null_value.empty())
        return;
    c->value = c->null_value;
    c->value_length = static_cast<uint32_t>(c->value.size());
    // Zero marks the value as present. enter_parameter_values takes every other indicator as null.
    c->null_indicator = 0;
}

void register_name(rtm_model &m, rtm_column *c) { m.by_name.emplace(rtm_upper_name(c->display_name), c); }

// Value type, external type and width from DATA_TYPE.
void rtcol_set_value_type(const rtm_defobj &d, rtm_column *c)
{
    const int64_t type = d.n("DATA_TYPE");
    // The width can be raised below. A number gets at least the 23 bytes that
    // rtcol_convert_initial_value may produce and a date at least its 7, so a number column with
    // WIDTH 10 ends with 23. Types 4 and 6 without a width get 0x7FFFFFFE, which the buffer sizing
    // treats as the ceiling and does not add to.
    uint32_t width = static_cast<uint32_t>(d.n("WIDTH"));
    switch (type) {
    case 0: c->value_type = 1; c->external_type = 96; break;
    case 1: c->value_type = 2; c->external_type = 2; width = std::max<uint32_t>(width, 23); break;
    case 2: c->value_type = 12; c->external_type = 12; width = std::max<uint32_t>(width, 7); break;
    case 4: c->value_type = 8; c->external_type = 8; if (!width) width = 0x7FFFFFFE; break;
    case 5: c->value_type = 23; c->external_type = 23; break;
    case 6: c->value_type = 24; c->external_type = 24; if (!width) width = 0x7FFFFFFE; break;
    default: c->value_type = 1; c->external_type = 1; break;
    }
    // A database column may be fetched in another external type than the one its value type
    // implies. The value type stays as set above, and the conversions of this build go by that
    // one.
    if (d.n("SOURCE") == 0 && d.n("ODATA_TYPE"))
        c->external_type = static_cast<uint8_t>(d.n("ODATA_TYPE"));
    c->width = width;
}

rtm_computation &new_computation(rtm_model &m, rtm_column *c, uint8_t kind)
{
    // The index stored in the computation and in its column is the position in the model's list,
    // so entries must not be removed or reordered once made. The reference returned is good until
    // the next computation is added, as the list may then move. A caller that adds more in between
    // has to fetch its own again by index.
    rtm_computation comp;
    comp.index = static_cast<uint16_t>(m.computations.size());
    comp.kind = kind;
    comp.column = c;
    comp.value_width = c->width;
    comp.accumulates = kind != 43 && kind != 60;
    c->computation = comp.index;
    m.computations.push_back(std::move(comp));
    return m.computations.back();
}

// Common fields of a column made from a definition.
rtm_column *column_from_definition(Build &b, const rtm_defobj &d, uint8_t owner_class, rtm_group *group)
{
    rtm_column *c = new_column(b.m);
    c->from_definition = 1;
    c->definition = &d;
    c->item_id = static_cast<int32_t>(d.item_id);
    c->deref_id = static_cast<int32_t>(d.n("DEREF_ID"));
    c->reset_id = static_cast<int32_t>(d.n("RESET_ID"));
    c->name = c->display_name = d.name;
    c->owner_class = owner_class;
    c->group = group;
    rtcol_set_value_type(d, c);
    // One byte more than the width leaves room for a text's terminator, except at the ceiling of
    // 0x7FFFFFFE, which is kept as it is.
    c->buffer_size = c->width + (c->width < 0x7FFFFFFE ? 1 : 0);
    c->file_type = rtcol_file_type_code(d.n("FILE_TYPE"));
    // The item id and the definition must be set before this call, because the place in the sorted
    // list depends on the id and on the definition's temporary state.
    rtm_add_column_sorted(b.m, c);
    register_name(b.m, c);
    return c;
}

// ---- Report-level columns and parameters ----------------------------------------------

// A column's null value or a parameter's text in the column's type. A text that is not a
// value of that type (a number column's NULL_VALUE "abc") stops the build with a message that
// names the column and the text, unless the conversion has said what failed itself.
int32_t convert_value(Build &b, const rtm_defobj &d, const char *text, rtm_column *c, std::vector<uint8_t> &out,
                      uint32_t buffer_size)
{
    // The pending flag is sampled before the conversion so that the general message is raised only
    // for a failure that nobody has described. If an error was pending already, or the conversion
    // set one, that error stays and only the code is passed on.
    const uint32_t pending = b.rc->pending_flags & ERR_PENDING_SET;
    const int32_t e = rtcol_convert_initial_value(b.rc, text, d.t("INPUT_MASK"), c->value_type, buffer_size,
                                                  b.m.current_date, out);
    if (e && !pending && !(b.rc->pending_flags & ERR_PENDING_SET))
        return rtm_fail(b.rc, K25_COLUMN_VALUE_IS_NOT_VALUE_OF, d.name.c_str(), text);
    return e;
}

// A parameter's width counts letters, as its field on the form and the check of a value given
// on the command line count them: its value holds that many letters of the session's character
// set, whatever their bytes, so that a value let in is never cut.
uint32_t parameter_buffer_size(run_context *rc, const rtm_column *c, const char *text)
{
    // A text of no more bytes than the width cannot hold more letters than the width, so it needs
    // no measuring. With width 5 and a text of five three-byte letters, the length 15 exceeds 5,
    // the letters are measured as 15 bytes and the result is 16, where the plain size would be 6.
    // The result is at least the width plus one.
    const size_t length = strlen(text);
    if (c->value_type != 1 || !rc->ca || !rc->ca->langp || c->width >= 0x7FFFFFFE || length <= c->width)
        return c->width + 1;
    esv_iter it;
    esv_iter_open(text, static_cast<uint32_t>(std::min<size_t>(length, 0xFFFFFFFEu)), &it, rc->ca->langp);
    return std::max<uint32_t>(esv_iter_word_length(&it, c->width, &rc->ca->global), c->width) + 1;
}

// Builds one report-level column by its SOURCE: 2 and 3 are parameters, which take their value
// from the run's settings and return early without a computation. Source 4 is a placeholder, and
// the rest are formulas or summaries, which get a computation whose dependencies are filled in by
// later steps.
int32_t rtm_build_report_columns(Build &b, const rtm_defobj &d, const rtm_build_settings &s)
{
    rtm_column *c = column_from_definition(b, d, RTM_OWNER_REPORT, nullptr);
    const int64_t source = d.n("SOURCE");
    const char *null_text = d.t("NULL_VALUE");
    // The word &date, in any letter case, stands for the run's date. Its seven bytes are copied as
    // they are, without a conversion by the column's data type, so settings.current_date must hold
    // at least seven bytes.
    if (source == 3 && null_text && strcasecmp(null_text, "&date") == 0)
        c->null_value.assign(s.current_date, s.current_date + 7);
    else if (int32_t e = convert_value(b, d, null_text, c, c->null_value, c->width + 1))
        return e;
    if (source == 2 || source == 3) {
        c->kind = source == 3 ? RTM_COL_USER_PARAM : RTM_COL_SYSTEM_PARAM;
        // Room for width letters of the session's character set, for whoever sizes a copy of
        // the value by the column's buffer.
        const uint32_t letter = c->value_type == 1 && b.rc->ca && b.rc->ca->langp ? b.rc->ca->langp->max_char_bytes : 1;
        // The bound keeps width times letter size plus one below the ceiling. A width of 30 with
        // letters of up to 4 bytes gives a buffer of 121, and a width too large for the product
        // keeps the buffer size it had.
        if (letter > 1 && c->width < (0x7FFFFFFEu - 1) / letter)
            c->buffer_size = c->width * letter + 1;
        // The run's parameter values are query manager values by name (a character value).
        const ros_column *p = s.parameters ? reinterpret_cast<const ros_column *>(
                                                 cauplsget(b.rc->ca, s.parameters, rtm_upper_name(d.name).c_str()))
                                           : nullptr;
        // A parameter that is missing, has no value or carries a non-zero indicator counts as not
        // given. Its value is then left alone. The definition's null value stays in null_value and
        // does not become the value, since take_null_value is not reached for parameters.
        const char *text = p && p->value && p->indicator == 0 ? static_cast<const char *>(p->value) : nullptr;
        // Three system parameters carry the run's number-format characters.
        if (source == 2) {
            // An empty text falls back to the defaults, just as a missing one does. The currency
            // keeps its whole text, while the other two keep just the first byte.
            const bool empty = !text || !*text;
            if (d.item_id == 95)
                b.m.currency = empty ? "$" : text;
            else if (d.item_id == 94)
                b.m.thousands = empty ? ',' : text[0];
            else if (d.item_id == 93)
                b.m.decimal = empty ? '.' : text[0];
        }
        if (text && source == 3 && strcasecmp(text, "&date") == 0) {
            c->value.assign(s.current_date, s.current_date + 7);
            c->value_length = 7;
            c->null_indicator = 0;
        } else if (text) {
            if (int32_t e = convert_value(b, d, text, c, c->value, parameter_buffer_size(b.rc, c, text)))
                return e;
            c->value_length = static_cast<uint32_t>(c->value.size());
            // The conversion can succeed and still give no value, for an empty text or for a date
            // that does not fit its mask. Such a parameter is null and gets the indicator 255.
            c->null_indicator = c->value.empty() ? 255 : 0;
        }
        return 0;
    }
    take_null_value(c);
    const bool placeholder = source == 4;
    // The operator's code becomes the computation's kind. Code 0 means no summary function and
    // makes the column a formula, while a placeholder has kind 6 whatever its operator says.
    const uint8_t fn = placeholder ? 6 : rtcol_summary_function_code(d.n("OPERATOR"));
    c->kind = placeholder ? RTM_COL_PLACEHOLDER : fn ? RTM_COL_SUMMARY : RTM_COL_FORMULA;
    rtm_computation &comp = new_computation(b.m, c, fn);
    if (!placeholder && d.n("SOURCE_ID"))
        comp.dependency_ids.push_back(static_cast<uint32_t>(d.n("SOURCE_ID")));
    // A program unit turns a formula into kind 100, whose dependencies come from the unit's
    // references. A placeholder keeps kind 6 and just remembers the unit.
    if ((d.n("FLAGS") & 0x10) && d.formula_unit) {
        if (!placeholder) {
            c->kind = RTM_COL_UNIT_FORMULA;
            comp.kind = 100;
        }
        comp.unit = d.formula_unit;
    }
    // This test stands last because a reset at the page overrides the kind and the owner chosen
    // above, for unit formulas and placeholders as well.
    if (d.n("RESET_ID") == 2) {
        c->kind = RTM_COL_PAGE;
        c->owner_class = RTM_OWNER_PAGE;
    }
    return 0;
}

// ---- Run-time groups and queries -------------------------------------------------------

// A cross-product group over one query's line of groups.
bool one_query_product(const Build &b, uint32_t group)
{
    // An id that the hierarchy does not hold gives false, so callers may pass a PRODUCT_ID without
    // first testing that the group has one.
    auto found = b.def.hierarchy.find(group);
    return found != b.def.hierarchy.end() && found->second.one_query;
}

// The query a group's records come from: a cross-product group over one query's line of
// groups takes the query of its first member; any other cross-product group has none.
int64_t rtm_group_query_id(const Build &b, const rtm_defobj &d)
{
    if (d.n("CROSS_PROD") && one_query_product(b, d.item_id))
        return b.def.find(b.def.hierarchy.at(d.item_id).first_member)->n("QUERY_ID");
    return d.n("QUERY_ID");
}

// The cross product over this query's line of groups, 0 when it has none.
uint32_t rtm_find_product_group(const Build &b, int64_t query_id)
{
    for (uint32_t x : b.def.xprod_groups)
        if (one_query_product(b, x) && b.def.find(b.def.hierarchy.at(x).first_member)->n("QUERY_ID") == query_id)
            return x;
    return 0;
}

rtm_query *rtm_build_query_record(Build &b, int64_t query_id, const rtm_defobj &group)
{
    // A cross product without a query of its own gets a stand-alone query under the negative of
    // its group id. Group 12, for example, gives query -12, which cannot meet a real query's id. A
    // real query is made on its first group and found again by id for the others.
    const int32_t id = query_id ? static_cast<int32_t>(query_id) : -static_cast<int32_t>(group.item_id);
    auto found = b.m.query_by_id.find(id);
    if (found != b.m.query_by_id.end())
        return found->second;
    b.m.queries.push_back(std::make_unique<rtm_query>());
    rtm_query *q = b.m.queries.back().get();
    q->item_id = id;
    if (!query_id) {
        q->kind = RTO_CROSS_QUERY;
        q->name = "XProduct";
    } else {
        q->definition = b.def.find(static_cast<uint32_t>(query_id));
        q->name = q->definition ? q->definition->name : "";
        // One cache index for the records and the cells, and one per dimension of a cross
        // product over this query's line of groups, walked for its distinct keys.
        if (const uint32_t x = rtm_find_product_group(b, query_id))
            for (uint32_t m = b.def.hierarchy.at(x).first_member; m; m = b.def.hierarchy.at(m).next)
                ++q->levels;
        // A query whose group is the child of a link starts its groups at level 1, because
        // rtm_build_group_tree takes link_child as the first level. match_dimensions then leaves
        // out the sort keys on the level below it.
        for (uint32_t l : b.def.links) {
            const rtm_defobj *child = b.def.find(static_cast<uint32_t>(b.def.find(l)->n("CHILD_ID")));
            if (child && child->n("QUERY_ID") == query_id)
                q->link_child = 1;
        }
        // The indexes are sized here because the number of levels is final only after the loop
        // over the cross product's members, which adds one for each of them.
        q->keys.indexes.resize(q->levels);
        for (rtm_cache_index &x : q->keys.indexes)
            x.word = 1;
    }
    q->level_slots.resize(q->levels);
    b.m.query_by_id[id] = q;
    return q;
}

rtm_group *rtm_build_group_record(Build &b, const rtm_defobj &d)
{
    b.m.groups.push_back(std::make_unique<rtm_group>());
    rtm_group *g = b.m.groups.back().get();
    g->definition = &d;
    g->item_id = static_cast<int32_t>(d.item_id);
    g->name = d.name;
    g->kind = d.n("CROSS_PROD") ? RTO_CROSS_GROUP : RTO_GROUP;
    if (g->kind == RTO_CROSS_GROUP)
        b.m.has_cross_products = 1;
    // The group is registered before anything below it is built. The members of a cross product
    // look up their product by id, and that works because the product comes first.
    b.m.group_by_id[g->item_id] = g;
    return g;
}

// Makes the groups of one sibling chain and, by recursion, all that lies below them, parents
// first. The level counts down from the query's first group, the depth is the slot a lowest group
// takes in its query, and the indexes are the cache indexes the group takes part in. A group whose
// query differs from its parent's starts these afresh.
int32_t rtm_build_group_tree(Build &b, uint32_t chain, rtm_query *parent_query, rtm_group *parent, uint16_t level,
                             std::vector<uint16_t> indexes, uint16_t depth)
{
    const uint16_t original_level = level, original_depth = depth;
    const std::vector<uint16_t> given = indexes;
    for (uint32_t id = chain; id; id = b.def.hierarchy.at(id).next) {
        if (int32_t r = rtm_run_poll(b.rc))
            return r;
        const rtm_defobj &d = *b.def.find(id);
        rtm_group *g = rtm_build_group_record(b, d);
        g->parent = parent;
        std::vector<uint16_t> mine = indexes.empty() ? std::vector<uint16_t>{0} : indexes;
        uint16_t lvl = level, dep = depth;
        rtm_query *q = parent_query;
        const int64_t query_id = rtm_group_query_id(b, d);
        // A new query begins at a top group, where the query changes from parent to child, and at
        // a cross product that has no query. In each case the values inherited from the parent no
        // longer apply.
        if (!parent_query || parent_query->item_id != query_id || (!query_id && g->kind == RTO_CROSS_GROUP)) {
            q = rtm_build_query_record(b, query_id, d);
            // Parents are built before their children, so the first group seen for a query is its
            // topmost one. The self-reference check compares queries by these first groups.
            if (!q->first_group)
                q->first_group = g;
            // The first group of a query takes part in each of the query's cache indexes. Groups
            // below it inherit the list until a cross product splits it.
            mine.clear();
            for (uint16_t i = 0; i < q->levels; ++i)
                mine.push_back(i);
            if (parent_query && q->kind == RTO_QUERY && parent_query->kind == RTO_CROSS_QUERY)
                q->attached_to = parent_query;
            lvl = q->link_child;
            dep = 0;
        }
        if (g->kind == RTO_CROSS_GROUP) {
            // A cross product over one query's groups has its cells in index 0. One without a
            // query has no cache index at all, so its list stays empty.
            mine.clear();
            if (q->kind == RTO_QUERY)
                mine.push_back(0);
            dep = 0;
        } else {
            // A group is taken as its query's lowest until a child turns out to read the same
            // query. The lowest group holds the plain records, so it gets no break sort keys later
            // and is the one that fills a level slot.
            g->lowest = 1;
            // A cross product over this query's line of groups takes its records from it too.
            for (uint32_t c = b.def.hierarchy.at(id).first_child; c; c = b.def.hierarchy.at(c).next)
                if (rtm_group_query_id(b, *b.def.find(c)) == d.n("QUERY_ID"))
                    g->lowest = 0;
            // A dimension of a one-query cross product breaks on its keys: the cells below
            // the cross product are the query's lowest group.
            if (one_query_product(b, static_cast<uint32_t>(d.n("PRODUCT_ID"))))
                g->lowest = 0;
        }
        g->query = q;
        g->level = lvl;
        g->level_indexes = mine;
        if (g->lowest && dep < q->level_slots.size())
            q->level_slots[dep] = g;
        // The group joins its product's dimensions in the order the tree is walked. That position
        // is what the dimension maps store, so the list must not be reordered afterwards.
        if (int64_t x = d.n("PRODUCT_ID")) {
            auto cross = b.m.group_by_id.find(static_cast<int32_t>(x));
            if (cross != b.m.group_by_id.end()) {
                g->cross = cross->second;
                cross->second->dimensions.push_back(g);
            }
        }
        // A break column computed by a unit or given a null value is noted on the query's first
        // group. rtm_attach_computations reads the flag of the group at hand when it adds that
        // group's break sort keys. One such column is enough, hence the break.
        if (!g->lowest)
            for (uint32_t cid : d.parts) {
                const rtm_defobj *col = b.def.find(cid);
                if ((col->n("FLAGS") & 0x01) &&
                    (((col->n("FLAGS") & 0x10) && col->formula_unit) || col->has_text("NULL_VALUE"))) {
                    q->first_group->break_source = 1;
                    break;
                }
            }
        const rtm_group_links &links = b.def.hierarchy.at(id);
        // The first member of the product starts at index 1 and depth 1 and stays on the product's
        // own level. The groups below the product hold its cells and go one level deeper with
        // index 0. Members are built before the cells.
        if (g->kind == RTO_CROSS_GROUP) {
            if (int32_t r = rtm_build_group_tree(b, links.first_member, q, g, lvl, {1}, 1))
                return r;
            if (int32_t r = rtm_build_group_tree(b, links.first_child, q, g, static_cast<uint16_t>(lvl + 1), {0}, 0))
                return r;
        } else if (int32_t r =
                       rtm_build_group_tree(b, links.first_child, q, g, static_cast<uint16_t>(lvl + 1), mine, dep)) {
            return r;
        }
        // The next sibling starts again from what this chain was given.
        level = original_level;
        depth = original_depth;
        indexes = given;
        if (links.next) {
            const rtm_defobj *next = b.def.find(links.next);
            if (!next->n("CROSS_PROD") && next->n("PRODUCT_ID")) {
                indexes = {static_cast<uint16_t>(original_depth + 1)};
                depth = static_cast<uint16_t>(original_depth + 1);
            }
        }
    }
    return 0;
}

// ---- Group columns ----------------------------------------------------------------------

std::vector<uint32_t> prod_order(Build &b, const rtm_defobj &d)
{
    return defid_parse_list(b.rc, b.def, d.t("PROD_ORDER"), 0);
}

// A reset or compute-at group must enclose the column's group.
bool encloses_column(Build &b, const rtm_defobj &d, rtm_group *g, int64_t id)
{
    // Ids 1 and 2 are the report and the page. They are no groups and have no entry in
    // group_by_id, so they are accepted before the lookup.
    if (id == 1 || id == 2)
        return true;
    auto found = b.m.group_by_id.find(static_cast<int32_t>(id));
    if (found == b.m.group_by_id.end())
        return false;
    rtm_group *reset = found->second;
    // For a column of the product itself, a dimension lies below the group and could not pass the
    // enclosure test. Instead the dimension must be listed in the column's product order.
    if (g->kind == RTO_CROSS_GROUP && reset->cross) {
        std::vector<uint32_t> order = prod_order(b, d);
        return std::find(order.begin(), order.end(), static_cast<uint32_t>(id)) != order.end();
    }
    // A column in the cells may reset at a dimension, though the dimension is not among its
    // ancestors. The product above both stands in for the dimension in the test.
    if (!g->cross && reset->cross)
        reset = reset->cross;
    return group_encloses(reset, g);
}

rtm_group *group_of_column(Build &b, uint32_t column)
{
    // A null result means the column is unknown or belongs to no group, as report-level columns
    // do. The callers take it as a source that cannot be reached from a group.
    const rtm_defobj *c = b.def.find(column);
    if (!c)
        return nullptr;
    auto found = b.m.group_by_id.find(static_cast<int32_t>(c->n("GROUP_ID")));
    return found == b.m.group_by_id.end() ? nullptr : found->second;
}

int32_t rtcol_create_percent_operands(Build &b, rtm_computation &p_comp, const rtm_defobj &p, rtm_group *pg);

// Makes one group column and, unless it is a database column or a system parameter, its
// computation. The column joins its group before the checks run, so a failed check leaves it in
// the model, and the failing build then drops the model as a whole.
int32_t rtcol_create_group_column(Build &b, const rtm_defobj &d, rtm_group *g)
{
    rtm_column *c = column_from_definition(b, d, RTM_OWNER_GROUP, g);
    g->columns.push_back(c);
    if (int32_t e = convert_value(b, d, d.t("NULL_VALUE"), c, c->null_value, c->width + 1))
        return e;
    take_null_value(c);
    const int64_t source = d.n("SOURCE");
    const char *name = d.name.c_str();
    if (source == 0) {
        c->kind = RTM_COL_DATABASE;
        // The select expression replaces the name but not the display name, so lookups by name and
        // messages still use the column's own name. Without a select element the position and the
        // name stay as they were.
        if (const rtm_defobj *e = b.def.find(static_cast<uint32_t>(d.n("SOURCE_ID")))) {
            c->select_position = static_cast<uint16_t>(e->n("SEL_ORDER"));
            if (const char *expr = e->t("EXPR"))
                c->name = expr;
        }
        return 0;
    }
    if (source == 2) {
        c->kind = RTM_COL_SYSTEM_PARAM;
        return 0;
    }
    const uint8_t fn = rtcol_summary_function_code(d.n("OPERATOR"));
    rtm_computation *comp = &new_computation(b.m, c, fn);
    if (source == 4) {
        comp->kind = 6;
        comp->active = 1;
        c->kind = RTM_COL_PLACEHOLDER;
        comp->unit = d.formula_unit;
    } else if ((d.n("FLAGS") & 0x10) && d.formula_unit) {
        comp->kind = 100;
        c->kind = RTM_COL_UNIT_FORMULA;
        comp->unit = d.formula_unit;
    } else {
        if (!encloses_column(b, d, g, d.n("RESET_ID")))
            return rtm_fail(b.rc, K25_RESET_GROUP_OF_COLUMN_DOES_NOT, name);
        if (fn != 0 || d.n("SOURCE_ID")) {
            // The source of a summary must lie in the column's own group or in a group below it. A
            // source at report level has no group and is refused here.
            rtm_group *sg = group_of_column(b, static_cast<uint32_t>(d.n("SOURCE_ID")));
            if (!sg || !group_encloses(g, sg))
                return rtm_fail(b.rc, K25_SOURCE_COLUMN_OF_CANNOT_BE_REACHED, name);
            // Two columns of the same product must run along matching dimensions. If the column's
            // order ends with its reset group, each group in it must occur somewhere in the
            // source's order: A, B with reset B passes over B, A, C. Otherwise the order must be
            // the beginning of the source's: A passes over A, B, while B does not.
            if (g->kind == RTO_CROSS_GROUP && sg == g) {
                std::vector<uint32_t> mine = prod_order(b, d);
                std::vector<uint32_t> theirs = prod_order(b, *b.def.find(static_cast<uint32_t>(d.n("SOURCE_ID"))));
                bool ok;
                if (!mine.empty() && mine.back() == d.n("RESET_ID"))
                    ok = std::all_of(mine.begin(), mine.end(), [&](uint32_t x) {
                        return std::find(theirs.begin(), theirs.end(), x) != theirs.end();
                    });
                else
                    ok = theirs.size() >= mine.size() && std::equal(mine.begin(), mine.end(), theirs.begin());
                if (!ok)
                    return rtm_fail(b.rc, K25_PRODUCT_ORDER_OF_COLUMN_DOES_NOT, name);
            }
            comp->dependency_ids.push_back(static_cast<uint32_t>(d.n("SOURCE_ID")));
        }
        // A formula starts inactive and is switched on by rtm_mark_in_use once something uses it.
        // Summaries that do not reset at the page are active from the start.
        if (fn == 0) {
            comp->active = 0;
            c->kind = RTM_COL_FORMULA;
        } else if (fn == 44) {
            if (!encloses_column(b, d, g, d.n("COMPUTE_ID")))
                return rtm_fail(b.rc, K25_COMPUTE_AT_GROUP_OF_COLUMN_DOES, name);
            // The index is kept because the call below adds computations, which can move the list
            // and leave comp pointing at freed memory. It is fetched again right after.
            const uint16_t index = comp->index;
            if (int32_t r = rtcol_create_percent_operands(b, b.m.computations[index], d, g))
                return r;
            comp = &b.m.computations[index];
            comp->active = 1;
            c->kind = d.n("COMPUTE_ID") == 2 ? RTM_COL_PAGE : RTM_COL_SUMMARY;
        } else if (d.n("RESET_ID") == 2) {
            comp->active = 0;
            c->kind = RTM_COL_PAGE;
        } else {
            comp->active = 1;
            c->kind = RTM_COL_SUMMARY;
        }
    }
    // Whatever kind was chosen above, a computed column of a cross product is worked out with the
    // cells and becomes a summary, formulas and placeholders included. Page-level kinds are
    // refused instead. Database columns returned earlier and are not touched.
    if (g->kind == RTO_CROSS_GROUP) {
        if (c->kind == RTM_COL_PAGE || c->kind == RTM_COL_CROSS_SUMMARY)
            return rtm_fail(b.rc, K25_COLUMN_OF_CROSS_PRODUCT_GROUP_CANNOT, c->display_name.c_str());
        c->kind = RTM_COL_SUMMARY;
        comp->active = 1;
    }
    return 0;
}

// The two hidden sums of a percent of total: H1 the total at COMPUTE_ID, H2 the part at the
// column's own reset group (none when the source lies outside the column's group and the
// column resets at its own group).
int32_t rtcol_create_percent_operands(Build &b, rtm_computation &p_comp, const rtm_defobj &p, rtm_group *pg)
{
    const uint32_t s_id = p_comp.dependency_ids.empty() ? 0 : p_comp.dependency_ids[0];
    const rtm_defobj *s = b.def.find(s_id);
    if (!s)
        return rtm_fail(b.rc, K25_SOURCE_COLUMN_OF_CANNOT_BE_REACHED, p.name.c_str());
    // The position is taken now because each hidden sum adds a computation, after which p_comp may
    // no longer be valid. The end of the function reaches the computation through this index.
    const uint16_t p_index = p_comp.index;
    // A summary of a cross product says by its product order which dimensions it runs along.
    auto make = [&](int64_t group_id, int64_t reset_id, const char *prod_order) -> rtm_column * {
        // The new id is one above the highest in the definition, so it cannot meet an existing
        // object. This needs the object table to be ordered by id.
        uint32_t id = b.def.objects.rbegin()->first + 1;
        char text[16];
        snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(id));
        rtm_defobj &h = b.def.add(DEFK_COLUMN, id, text);
        // The temporary state sorts the column behind the real ones and marks the object so that
        // it can be taken out of the definition again when the build ends.
        h.state = RTM_STATE_TEMPORARY;
        h.num = {{"OPERATOR", 1}, {"SOURCE", 1}, {"SOURCE_ID", s->item_id}, {"DATA_TYPE", 1},
                 {"WIDTH", s->n("WIDTH")}, {"PRECISION", s->n("PRECISION")}, {"SCALE", s->n("SCALE")}};
        // A total at the page is a report-level column that resets at the page, since the page
        // itself has no group to hold it.
        if (group_id == 2) {
            group_id = 1;
            reset_id = 2;
        }
        h.num["GROUP_ID"] = group_id;
        h.num["RESET_ID"] = reset_id;
        if (prod_order)
            h.text["PROD_ORDER"] = prod_order;
        rtm_column *c = column_from_definition(b, h, group_id <= 1 ? RTM_OWNER_REPORT : RTM_OWNER_GROUP, nullptr);
        rtm_computation &comp = new_computation(b.m, c, 1);
        comp.dependency_ids.push_back(s->item_id);
        comp.active = 1;
        c->kind = reset_id == 2 ? RTM_COL_PAGE : RTM_COL_SUMMARY;
        // The column was made without a group because the group depends on the id settled above.
        // It is joined to the group here, and a sum for the page gets the page as its owner
        // instead.
        if (group_id > 1) {
            auto g = b.m.group_by_id.find(static_cast<int32_t>(group_id));
            if (g != b.m.group_by_id.end()) {
                c->group = g->second;
                g->second->columns.push_back(c);
            }
        } else if (reset_id == 2) {
            c->owner_class = RTM_OWNER_PAGE;
        }
        return c;
    };
    const char *own_order = pg->kind == RTO_CROSS_GROUP ? p.t("PROD_ORDER") : nullptr;
    // A total at a dimension of the percentage's own cross product runs along its product
    // order up to that dimension.
    const std::vector<uint32_t> order = own_order ? prod_order(b, p) : std::vector<uint32_t>{};
    // With the product order A, B, C and the total at B, the total is a column of the percentage's
    // own group with the order A, B. If the compute-at group is not listed, or the percentage is
    // not in a cross product, the total belongs to the compute-at group itself.
    const auto at = std::find(order.begin(), order.end(), static_cast<uint32_t>(p.n("COMPUTE_ID")));
    rtm_column *h1 = nullptr;
    if (at != order.end()) {
        const std::string up_to = defid_format_list(b.def, std::vector<uint32_t>(order.begin(), at + 1), 0);
        h1 = make(p.n("GROUP_ID"), p.n("COMPUTE_ID"), up_to.c_str());
    } else {
        h1 = make(p.n("COMPUTE_ID"), p.n("COMPUTE_ID"), nullptr);
    }
    rtm_group *sg = group_of_column(b, s_id);
    rtm_column *h2 = nullptr;
    if (!(p.n("RESET_ID") == p.n("GROUP_ID") && !(sg && group_encloses(pg, sg))))
        h2 = make(p.n("GROUP_ID"), p.n("RESET_ID"), own_order);
    rtm_computation &comp = b.m.computations[p_index];
    // The order matters: the part comes first and the total second, and rtm_order_by_group skips
    // the second operand of kind 44. Where no second sum was made, the source column itself is the
    // part.
    comp.dependency_ids = {static_cast<uint32_t>(h2 ? h2->item_id : static_cast<int32_t>(s_id)),
                           static_cast<uint32_t>(h1->item_id)};
    return 0;
}

int32_t rtm_build_group_columns(Build &b, uint32_t chain)
{
    // This walk is separate from the one that builds the tree because a column's reset, source or
    // compute-at group can lie anywhere in it. Every group must already be in group_by_id when the
    // columns are checked and when a hidden sum is added to another group.
    for (uint32_t id = chain; id; id = b.def.hierarchy.at(id).next) {
        rtm_group *g = b.m.group_by_id.at(static_cast<int32_t>(id));
        for (uint32_t col : b.def.find(id)->parts)
            if (int32_t r = rtcol_create_group_column(b, *b.def.find(col), g))
                return r;
        const rtm_group_links &links = b.def.hierarchy.at(id);
        if (int32_t r = rtm_build_group_columns(b, links.first_member))
            return r;
        if (int32_t r = rtm_build_group_columns(b, links.first_child))
            return r;
    }
    return 0;
}

// ---- Computations ----------------------------------------------------------------------

int32_t rtm_check_arity(Build &b, const rtm_computation &c)
{
    const size_t n = c.dependency_ids.size();
    const uint8_t k = c.kind;
    const char *name = c.column->display_name.c_str();
    // The listed kinds read exactly one column and kind 44 reads two. A placeholder, kind 6, may
    // have any number of setters, none included, as long as all have the same owner and group. Any
    // other kind is refused. Kind 100 does not come here, since rtm_resolve_dependencies handles
    // it apart.
    if (k <= 5 || k == 11 || k == 12 || (k >= 21 && k <= 25) || k == 41 || k == 42)
        return n == 1 ? 0 : rtm_fail(b.rc, K25_COLUMN_READS_WRONG_NUMBER_OF_COLUMNS, name);
    if (k == 44)
        return n == 2 ? 0 : rtm_fail(b.rc, K25_COLUMN_READS_WRONG_NUMBER_OF_COLUMNS, name);
    if (k == 6) {
        for (rtm_column *d : c.dependencies)
            if (d->owner_class != c.dependencies[0]->owner_class || d->group != c.dependencies[0]->group)
                return rtm_fail(b.rc, K25_COLUMNS_THAT_SET_PLACEHOLDER_BELONG_TO, name);
        return 0;
    }
    return rtm_fail(b.rc, K25_COLUMN_HAS_SUMMARY_FUNCTION_THAT_IS, name);
}

rtm_column *by_reference(const rtm_model &m, int32_t id)
{
    // The range test spares a lookup for ids that no column can have. The range and the index are
    // filled in build_steps after the last group column and before the first unit is looked at.
    if (id < m.lowest_ref || id > m.highest_ref)
        return nullptr;
    const auto found = m.reference_index.find(id);
    return found == m.reference_index.end() ? nullptr : found->second;
}

// A column a unit refers to joins the list once; an id the reference index lacks is kept.
void rtm_add_referenced_column(const rtm_model &m, int32_t id, std::vector<int32_t> &unknown,
                               std::vector<rtm_column *> &list)
{
    if (rtm_column *col = by_reference(m, id))
        rtm_list_add_unique(list, col);
    else
        unknown.push_back(id);
}

// An id that names no column: a warning shown at once, or, for the last one, the error.
int32_t rtm_report_unknown_reference(run_context *rc, const rtm_defobj &unit, int32_t id, bool last)
{
    char number[16];
    snprintf(number, sizeof number, "%ld", static_cast<long>(id));
    const std::string source = qrounit_get_source(rc, unit);
    if (last)
        return rtm_fail(rc, K25_PROGRAM_UNIT_REFERS_TO_COLUMN_BY, source.c_str(), number);
    err_set_message_arg(rc, 0, source.c_str(), 1);
    err_set_message_arg(rc, 1, number, 1);
    char text[512];
    int32_t size = sizeof text;
    err_format_message(rc, K25_PROGRAM_UNIT_REFERS_TO_COLUMN_BY, nullptr, 1, text, &size);
    err_emit_message(rc, text);
    return 0;
}

}  // namespace

rtm_unit_ref *rtm_add_program_unit_ref(rtm_model &model, uint32_t unit)
{
    // The same unit may be added several times, once for each place that uses it, because kind,
    // owner and column differ. Each reference is allocated on its own, so the pointers kept in
    // trigger_refs and in the computations survive later additions.
    auto ref = std::make_unique<rtm_unit_ref>();
    ref->unit = unit;
    ref->definition = model.def->find(unit);
    model.unit_refs.push_back(std::move(ref));
    return model.unit_refs.back().get();
}

int32_t rtm_release_unit_ref(run_context *rc, rtm_unit_ref &ref, const rtm_unit_compiler *compiler)
{
    // The compiler is asked to release code just when there is some. Since the code pointer is
    // cleared right after, a second call does not release it again.
    if (ref.code && compiler && compiler->release)
        compiler->release(compiler->data, rc, ref);
    ref.code = nullptr;
    ref.reads.clear();
    ref.assigns.clear();
    ref.definition = nullptr;
    return 0;
}

namespace {

// The columns a program unit reads and assigns: the references its compiled code lists, with
// those of the units it calls, or without a compiled unit the ones its definition keeps.
int32_t rtm_collect_unit_references(Build &b, rtm_unit_ref &ref, const rtm_compiled_unit *compiled = nullptr)
{
    if (int32_t r = rtm_run_poll(b.rc))
        return r;
    const rtm_defobj *unit = ref.definition;
    if (!unit)
        return 0;
    std::vector<int32_t> unknown;
    if (compiled) {
        // Access 0 is a read, 1 an assignment and 2 both, so a column with access 2 joins both
        // lists. References made through called units count as the unit's own, and the
        // dependencies therefore see them too.
        for (const auto *list : {&compiled->references, &compiled->called_references})
            for (auto [id, access] : *list) {
                if (access == 0 || access == 2)
                    rtm_add_referenced_column(b.m, id, unknown, ref.reads);
                if (access == 1 || access == 2)
                    rtm_add_referenced_column(b.m, id, unknown, ref.assigns);
            }
    } else {
        for (int32_t id : unit->reads)
            rtm_add_referenced_column(b.m, id, unknown, ref.reads);
        for (int32_t id : unit->assigns)
            rtm_add_referenced_column(b.m, id, unknown, ref.assigns);
    }
    // All unknown ids are reported before the build stops. With 7 and 9 unknown, 7 is shown as a
    // warning and 9 becomes the error that is returned, so even a single unknown id ends the
    // build.
    for (size_t i = 0; i < unknown.size(); ++i)
        if (int32_t r = rtm_report_unknown_reference(b.rc, *unit, unknown[i], i + 1 == unknown.size()))
            return r;
    return 0;
}

// A report trigger (named by message text `number`) reads only report-level columns that are
// neither page-level nor cross summaries; the one after the report sets none, the other two
// only report-level ones.
int32_t rtm_check_trigger_columns(Build &b, int32_t number, const rtm_unit_ref &ref)
{
    const std::vector<rtm_column *> &reads = ref.reads, &assigns = ref.assigns;
    const char *trigger = msg_text(b.rc, number);
    for (const rtm_column *c : reads)
        if (c->owner_class != RTM_OWNER_REPORT || c->kind == RTM_COL_PAGE || c->kind == RTM_COL_CROSS_SUMMARY)
            return rtm_fail(b.rc, K25_READS_WHICH_IS_NOT_REPORT_LEVEL, trigger, c->display_name.c_str());
    // Triggers are numbered from 10040 in the order of trigger_refs, so 10042 is the third one.
    if (number == 10042 && !assigns.empty())
        return rtm_fail(b.rc, K25_THIS_REPORT_TRIGGER_CANNOT_SET_COLUMNS);
    for (const rtm_column *c : assigns)
        if (c->owner_class != RTM_OWNER_REPORT)
            return rtm_fail(b.rc, K25_SETS_WHICH_IS_NOT_REPORT_LEVEL, trigger, c->display_name.c_str());
    return 0;
}

// Each reference, from the last to the first, compiled in the run's language environment: a unit without compiled code is 1247; its name enters the model's
// unit table; its columns are collected from what the compile reports.
int32_t rtm_compile_references(Build &b, const rtm_unit_compiler &compiler)
{
    // The list is walked backwards, so what was registered last is compiled first.
    // rtm_compile_report_units and build_steps register in an order that relies on this.
    for (size_t i = b.m.unit_refs.size(); i-- > 0;) {
        rtm_unit_ref &ref = *b.m.unit_refs[i];
        if (!ref.definition)
            continue;
        rtm_compiled_unit compiled;
        if (int32_t r = compiler.compile(compiler.data, b.rc, b.m, ref, compiled))
            return r;
        if (!compiled.compiled)
            return rtm_fail(b.rc, K25_PROGRAM_UNIT_OF_REPORT_HAS_NO);
        ref.name = compiled.name;
        b.m.units_by_name[rtm_upper_name(compiled.name)] = &ref;
        if (int32_t r = rtm_collect_unit_references(b, ref, &compiled))
            return r;
        if (int32_t r = rtm_run_poll(b.rc))
            return r;
    }
    return 0;
}

// Registers the units of triggers, computed columns, group filters and the module, and then finds
// out which columns each one reads and assigns. The layout's units were registered before this
// call and so are compiled last. rtm_resolve_dependencies needs the read and assign lists this
// leaves.
int32_t rtm_compile_report_units(Build &b)
{
    for (int i = 0; i < 3; ++i)
        if (b.def.triggers[i]) {
            rtm_unit_ref *ref = rtm_add_program_unit_ref(b.m, b.def.triggers[i]);
            ref->kind = 7 + i;
            b.m.trigger_refs[i] = ref;
        }
    if (int32_t r = rtm_run_poll(b.rc))
        return r;
    for (rtm_computation &c : b.m.computations)
        if (c.unit) {
            // The computation keeps its reference, through which the dependency step reaches the
            // unit's reads and assigns.
            c.unit_ref = rtm_add_program_unit_ref(b.m, c.unit);
            c.unit_ref->kind = 4;
            c.unit_ref->column = c.column;
            c.unit_ref->owner = c.column ? c.column->name : std::string();
        }
    for (auto &g : b.m.groups)
        if (g->definition && g->definition->n("GLF_TYPE") == 1 && g->definition->filter_unit) {
            rtm_unit_ref *ref = rtm_add_program_unit_ref(b.m, g->definition->filter_unit);
            ref->kind = 2;
            ref->owner = g->name;
        }
    // The module's own units come last, so that they are compiled first: the units above may
    // call them, and their list is compiled in its own order (a package's specification
    // before its body).
    for (size_t i = b.def.module_units.size(); i-- > 0;)
        if (const rtm_defobj *unit = b.def.find(b.def.module_units[i])) {
            // Two reversals restore the module's own order. With units S and B in the list, B is
            // registered first and S second, and the backward compile takes S and then B.
            rtm_unit_ref *ref = rtm_add_program_unit_ref(b.m, unit->item_id);
            ref->kind = static_cast<int32_t>(unit->n("TYPE"));
        }
    const rtm_unit_compiler *compiler = b.m.compiler;
    // Without a compiler that can both bind and compile, the columns come from the reads and
    // assigns kept in the definition. Nothing is compiled and no unit table is filled.
    const bool compiles = compiler && compiler->bind && compiler->compile && !b.m.unit_refs.empty();
    int32_t previous = 1;
    bool switched = false;
    int32_t r = 0;
    if (compiles) {
        b.m.unit_tables = true;
        b.m.units_by_name.reserve(2 * b.m.unit_refs.size());
        // The earlier state is handed back through previous and matters just when the binding
        // succeeded, which switched records. If the binding itself fails, the restore below is
        // given 1 instead.
        if ((r = compiler->bind(compiler->data, b.rc, b.m, &previous)) == 0) {
            switched = true;
            r = rtm_compile_references(b, *compiler);
        }
    } else {
        for (auto &ref : b.m.unit_refs)
            if ((r = rtm_collect_unit_references(b, *ref)) != 0)
                break;
    }
    // The trigger checks need the read and assign lists, so they are left out as soon as an
    // earlier step has failed.
    for (int i = 0; i < 3 && !r; ++i)
        if (b.m.trigger_refs[i])
            r = rtm_check_trigger_columns(b, 10040 + i, *b.m.trigger_refs[i]);
    // A failed compile leaves the callbacks as they were, and the error stack with them.
    if (r && compiles && compiler->restore)
        compiler->restore(compiler->data, b.rc, switched ? previous : 1);
    return r;
}

void rtm_register_format_trigger(Build &b, const rtm_defobj &o)
{
    char key[24];
    // Format triggers are filed under the plain object id and button actions under the id with a B
    // before it. Button 12 can therefore have both, as 12 and B12, in the same table.
    snprintf(key, sizeof key, "%ld", static_cast<long>(o.item_id));
    rtm_unit_ref *ref = rtm_add_program_unit_ref(b.m, o.format_trigger);
    ref->kind = 5;
    ref->owner = o.name;
    b.m.layout_units[key] = ref->unit;
}

// A button that runs a program unit needs one.
int32_t rtm_register_button_action(Build &b, const rtm_defobj &button)
{
    // Buttons of any other type run no program unit and need no entry.
    if (button.n("TYPE") != 4)
        return 0;
    if (!button.action_unit)
        return rtm_fail(b.rc, K25_BUTTON_OF_REPORT_THAT_RUNS_PROGRAM);
    char key[24];
    snprintf(key, sizeof key, "B%ld", static_cast<long>(button.item_id));
    rtm_unit_ref *ref = rtm_add_program_unit_ref(b.m, button.action_unit);
    ref->kind = 13;
    ref->owner = button.name;
    b.m.layout_units[key] = ref->unit;
    return 0;
}

// The layout's units by the object they belong to, where its instances find them.
int32_t rtm_register_layout_units(Build &b)
{
    b.m.layout.named_capacity = b.def.layout_objects.size();
    for (const auto *list : {&b.def.frames, &b.def.fields, &b.def.boilerplate, &b.def.graphics, &b.def.buttons})
        for (uint32_t id : *list)
            if (const rtm_defobj *o = b.def.find(id); o && o->format_trigger)
                rtm_register_format_trigger(b, *o);
    for (uint32_t id : b.def.buttons)
        if (const rtm_defobj *button = b.def.find(id))
            if (int32_t r = rtm_register_button_action(b, *button))
                return r;
    return 0;
}

int32_t rtm_resolve_dependencies(Build &b)
{
    // The first pass fills the dependencies of each computation by its kind: 100 from its unit, 6
    // from its unit and from the formulas that set it, the others from the ids in the definition.
    // The second pass checks the placeholders, whose lists are complete only when every formula
    // has been seen.
    for (rtm_computation &c : b.m.computations) {
        static const std::vector<rtm_column *> none;
        const std::vector<rtm_column *> &unit_reads = c.unit_ref ? c.unit_ref->reads : none;
        const std::vector<rtm_column *> &unit_assigns = c.unit_ref ? c.unit_ref->assigns : none;
        if (c.kind == 100) {
            // A placeholder depends on the formula that sets it, so the formula has to be computed
            // first. The edge is entered in the placeholder's computation and not in the one being
            // visited.
            for (rtm_column *a : unit_assigns)
                if ((a->kind == RTM_COL_PLACEHOLDER || a->kind == RTM_COL_ENGINE) && a->computation >= 0) {
                    rtm_computation &pc = b.m.computations[static_cast<size_t>(a->computation)];
                    pc.dependency_ids.push_back(static_cast<uint32_t>(c.column->item_id));
                    pc.dependencies.push_back(c.column);
                }
            for (rtm_column *r : unit_reads) {
                // A placeholder that the formula both sets and reads is left out of what the
                // formula reads. Otherwise the placeholder would depend on the formula and the
                // formula on the placeholder, and the cycle check would refuse the report.
                const bool assigned_placeholder =
                    (r->kind == RTM_COL_PLACEHOLDER || r->kind == RTM_COL_ENGINE) &&
                    std::find(unit_assigns.begin(), unit_assigns.end(), r) != unit_assigns.end();
                if (r != c.column && !assigned_placeholder) {
                    c.dependency_ids.push_back(static_cast<uint32_t>(r->item_id));
                    c.dependencies.push_back(r);
                }
            }
        } else if (c.kind == 6) {
            for (rtm_column *r : unit_reads)
                if (r != c.column) {
                    c.dependency_ids.push_back(static_cast<uint32_t>(r->item_id));
                    c.dependencies.push_back(r);
                }
        } else {
            if (int32_t r = rtm_check_arity(b, c))
                return r;
            // The list can be cleared here because no other computation adds to these kinds. A
            // placeholder's list must not be cleared, since formulas visited earlier may already
            // have entered themselves.
            c.dependencies.clear();
            for (uint32_t id : c.dependency_ids)
                c.dependencies.push_back(rtm_find_column_by_id(b.m, static_cast<int32_t>(id)));
            // An id that names no column of the model stops the build with -1 and without a
            // message of its own.
            if (std::find(c.dependencies.begin(), c.dependencies.end(), nullptr) != c.dependencies.end())
                return -1;
        }
    }
    for (rtm_computation &c : b.m.computations) {
        if (c.kind != 6)
            continue;
        if (int32_t r = rtm_check_arity(b, c))
            return r;
        for (rtm_column *d : c.dependencies) {
            // Each column a placeholder depends on must be a program-unit formula. That also
            // covers the columns read by the placeholder's own unit, as they are in the same list.
            if (d->computation < 0 || b.m.computations[static_cast<size_t>(d->computation)].kind != 100)
                return rtm_fail(b.rc, K25_PLACEHOLDER_CAN_BE_SET_ONLY_BY, c.column->display_name.c_str());
            // resolve_kind reads this mark and makes such a formula a summary, so it is no longer
            // treated as a value of the record.
            b.m.computations[static_cast<size_t>(d->computation)].assigns_placeholder = 1;
        }
    }
    return 0;
}

const std::vector<rtm_column *> &deps_of(const rtm_model &m, const rtm_column *c)
{
    // A column without a computation shares one empty list, so callers can loop over the result
    // without a test. The reference points into the model and must not be held while computations
    // are added.
    static const std::vector<rtm_column *> none;
    return c->computation < 0 ? none : m.computations[static_cast<size_t>(c->computation)].dependencies;
}

bool cycle_from(const rtm_model &m, rtm_column *c, std::vector<rtm_column *> &path)
{
    // The path holds the columns between the start and this one, and meeting one of them again is
    // a cycle. The test comes before the one for placeholders, so a placeholder already on the
    // path is still found, while one that is not ends the search.
    if (std::find(path.begin(), path.end(), c) != path.end())
        return true;
    if (c->kind == RTM_COL_PLACEHOLDER || c->kind == RTM_COL_ENGINE)
        return false;
    path.insert(path.begin(), c);
    for (rtm_column *d : deps_of(m, c))
        if (cycle_from(m, d, path))
            return true;
    // The path is put back as it was before the caller tries its next dependency. When a cycle was
    // found it is left alone, because the whole search ends there.
    path.erase(path.begin());
    return false;
}

int32_t rtm_check_cycles(Build &b)
{
    // The search starts once from every column, with that column on the path. Later steps walk the
    // dependencies by recursion without a guard of their own, as rtm_column_depends_on does, and
    // rely on this check having passed.
    for (rtm_column *c : b.m.columns) {
        std::vector<rtm_column *> path;
        path.push_back(c);
        for (rtm_column *d : deps_of(b.m, c))
            if (cycle_from(b.m, d, path))
                return rtm_fail(b.rc, K25_COLUMN_REFERS_TO_ITSELF_THROUGH_COLUMNS, c->display_name.c_str());
    }
    return 0;
}

void rtm_propagate_summary_kinds(Build &b)
{
    // A summary of the whole report that reads a page-level value or a cross summary becomes a
    // cross summary itself. Just the direct dependencies are looked at here.
    // rtm_propagate_cross_kinds covers the indirect ones once their lists exist.
    for (rtm_column *c : b.m.columns)
        if (c->kind == RTM_COL_SUMMARY && c->owner_class == RTM_OWNER_REPORT && c->computation >= 0 &&
            b.m.computations[static_cast<size_t>(c->computation)].kind != 100)
            for (rtm_column *d : deps_of(b.m, c))
                if (d->kind == RTM_COL_PAGE || d->kind == RTM_COL_CROSS_SUMMARY)
                    c->kind = RTM_COL_CROSS_SUMMARY;
}

// What a column's kind means for the formula that reads it. When determined is false the kind does
// not bind the reader, which then looks at whether the column comes from another query.
struct KindResult {
    bool determined;
    uint8_t kind;
};

KindResult resolve_kind(Build &b, rtm_column *c)
{
    // Settles the kind of a program-unit formula from the kinds of what it reads, going down
    // through other unit formulas first. Columns of all other kinds answer at once and are not
    // changed.
    switch (c->kind) {
    case RTM_COL_PAGE:
    case RTM_COL_CROSS_SUMMARY:
        return {true, c->kind};
    case RTM_COL_SUMMARY:
    case RTM_COL_PLACEHOLDER:
        return {true, RTM_COL_SUMMARY};
    case RTM_COL_UNIT_FORMULA:
        break;
    case 0:
    case 3:
    case 5:
    case 6:
    case 11:
        if (c->group && c->group->query && c->group->query->kind == RTO_CROSS_QUERY)
            return {true, RTM_COL_SUMMARY};
        return {false, c->kind};
    default:
        return {true, c->kind};
    }
    // The formula kind is set before the dependencies are visited. That also takes the column out
    // of the loop in rtm_resolve_formula_kinds, so a formula already settled as another's
    // dependency is not settled twice.
    c->kind = RTM_COL_FORMULA;
    rtm_computation &comp = b.m.computations[static_cast<size_t>(c->computation)];
    // A formula in a cross product belongs to its cells, and one that sets a placeholder has to
    // run with the summaries. Both are summaries whatever they read.
    if ((c->group && c->group->kind == RTO_CROSS_GROUP) || comp.assigns_placeholder) {
        c->kind = RTM_COL_SUMMARY;
        return {true, c->kind};
    }
    KindResult last{false, c->kind};
    bool settled = false;
    for (rtm_column *d : comp.dependencies) {
        KindResult r = resolve_kind(b, d);
        last = r;
        if (r.determined) {
            const uint8_t k = r.kind;
            // A weaker kind does not replace a stronger one: a page-level formula stays so when it
            // also reads a summary, and a cross summary stays so over a summary or a page-level
            // value. A report-level formula is not made a summary by reading one.
            const bool keep = (c->owner_class == RTM_OWNER_REPORT && k == RTM_COL_SUMMARY) ||
                              (c->kind == RTM_COL_PAGE && k == RTM_COL_SUMMARY) ||
                              (c->kind == RTM_COL_CROSS_SUMMARY && (k == RTM_COL_SUMMARY || k == RTM_COL_PAGE));
            if (!keep) {
                c->kind = k;
                settled = true;
            }
            // A formula written at report level that reads a page-level value changes with each
            // page, so the page becomes its owner.
            if (k == RTM_COL_PAGE && c->owner_class == RTM_OWNER_REPORT)
                c->owner_class = RTM_OWNER_PAGE;
        } else if (d->group && c->group && d->group->query != c->group->query) {
            // The bit is set when the formula would otherwise be worked out per record but reads a
            // record of another query. It becomes a summary, and the bit still makes
            // rtm_attach_computations store it among the query's record columns.
            if (c->kind == RTM_COL_FORMULA)
                c->derived |= 1;
            c->kind = RTM_COL_SUMMARY;
            settled = true;
        }
    }
    if (settled) {
        if (c->kind == RTM_COL_SUMMARY)
            comp.accumulates = 1;
        return {true, c->kind};
    }
    // Nothing the formula reads has fixed its kind, so it stays a formula, and its reader is given
    // the answer of the last dependency. Without dependencies that answer is an undetermined
    // formula.
    return last;
}

void rtm_resolve_formula_kinds(Build &b)
{
    for (rtm_column *c : b.m.columns)
        if (c->kind == RTM_COL_UNIT_FORMULA)
            resolve_kind(b, c);
}

void rtm_mark_in_use(rtm_model &m, rtm_column *c)
{
    // The mark is set before the dependencies are followed, so a column reached by several ways is
    // handled once and the recursion ends.
    if (c->in_use)
        return;
    c->in_use = 1;
    if (c->computation < 0)
        return;
    rtm_computation &comp = m.computations[static_cast<size_t>(c->computation)];
    comp.active = 1;
    for (rtm_column *d : comp.dependencies)
        rtm_mark_in_use(m, d);
}

// The dimension map of a cross-product summary: the groups its PROD_ORDER lists, in that
// order, marked up to and including its reset group (none marked when the reset group is
// not listed), then the dimension groups it does not list.
void rtm_build_dimension_map(Build &b, rtm_group &g, const rtm_defobj &column)
{
    // Take the dimensions A, B and C at positions 0, 1 and 2, the product order B, A and a reset
    // at B. B is listed and marked, A is listed but not marked as it follows the reset, and C is
    // added unlisted, giving positions 1, 0, 2. Listed ids that are no dimension are passed over.
    std::vector<rtm_dimension_entry> map;
    const std::vector<uint32_t> listed = prod_order(b, column);
    const int64_t reset = column.n("RESET_ID");
    bool before_reset = true, reset_listed = false;
    for (uint32_t id : listed) {
        for (uint16_t p = 0; p < g.dimensions.size(); ++p)
            if (g.dimensions[p]->item_id == static_cast<int32_t>(id)) {
                map.push_back({p, 1, static_cast<uint8_t>(before_reset)});
                break;
            }
        if (id == reset) {
            before_reset = false;
            reset_listed = true;
        }
    }
    if (!reset_listed)
        for (rtm_dimension_entry &e : map)
            e.up_to_reset = 0;
    for (uint16_t p = 0; p < g.dimensions.size(); ++p)
        if (std::none_of(map.begin(), map.end(), [&](const rtm_dimension_entry &e) { return e.position == p; }))
            map.push_back({p, 0, 0});
    // The map is added in step with the group's summaries: the n-th map belongs to the n-th
    // summary. rtm_compute_depths finds a summary's map by that position.
    g.dimension_maps.push_back(map);
}

int32_t rtm_attach_computations(Build &b)
{
    // Hands each column to the lists it is worked with: the query's record columns and break sort
    // keys, the group's summaries, the reset lists, the query's formula order and the page
    // computations. The kinds must be settled by now, as they decide between these lists.
    for (rtm_column *c : b.m.columns) {
        rtm_group *g = c->owner_class == RTM_OWNER_GROUP ? c->group : nullptr;
        const int64_t flags = c->definition ? c->definition->n("FLAGS") : 0;
        if (g) {
            rtm_query *q = g->query;
            // These columns are stored with each record of the query. Only a stored column can be
            // a sort key, so a break column of any other kind above the lowest group is an error.
            const bool record = c->kind == RTM_COL_DATABASE || c->kind == RTM_COL_FORMULA ||
                                (c->kind == RTM_COL_SUMMARY && (c->derived & 1)) || c->kind == RTM_COL_ENGINE;
            if (record) {
                q->keys.columns.push_back(c);
                if (!g->lowest && (flags & 0x01))
                    if (int32_t r = rtq_add_break_sort_key(b.m, *q, c, (g->break_source || g->cross) ? 1 : 0,
                                                           (flags & 0x02) ? 54 : 19, g->level, nullptr))
                        return r;
            } else if (!g->lowest && (flags & 0x01)) {
                return rtm_fail(b.rc, K25_COLUMN_CANNOT_BE_BREAK_COLUMN,
                                c->definition ? c->definition->name.c_str() : "");
            }
        }
        if (!c->in_use || c->computation < 0) {
            if (c->owner_class == RTM_OWNER_REPORT && c->kind == RTM_COL_PAGE && c->in_use && c->computation >= 0)
                b.m.page_computations.push_back(static_cast<uint16_t>(c->computation));
            continue;
        }
        rtm_computation &comp = b.m.computations[static_cast<size_t>(c->computation)];
        if (g && (c->kind == RTM_COL_SUMMARY || c->kind == RTM_COL_PLACEHOLDER) && comp.accumulates) {
            // The summary and, in a cross product, its dimension map are added together, which
            // keeps both lists at the same length.
            g->summaries.push_back(comp.index);
            if (g->kind == RTO_CROSS_GROUP)
                rtm_build_dimension_map(b, *g, *c->definition);
            // The group that resets it keeps it; the report (1) and the page (2) are no group.
            if (c->kind != RTM_COL_PLACEHOLDER) {
                // A percentage is kept by the group it stands in, while any other summary is kept
                // by the group it resets at. The resets collected here are what
                // rtm_build_reset_records later turns into records.
                const int64_t reset = comp.kind == 44 && c->definition ? c->definition->n("GROUP_ID") : c->reset_id;
                auto holder = b.m.group_by_id.find(static_cast<int32_t>(reset));
                if (reset > 2 && holder != b.m.group_by_id.end())
                    holder->second->resets.push_back(comp.index);
            }
        }
        if (g && (c->kind == RTM_COL_FORMULA || c->kind == RTM_COL_ENGINE))
            rtm_order_insert_index(b.m, g->query->formula_order, comp);
        if (c->kind == RTM_COL_PAGE)
            b.m.page_computations.push_back(comp.index);
    }
    return 0;
}

int32_t rtm_expand_dependencies_of(Build &b, rtm_computation &c, rtm_column *d, std::vector<rtm_column *> &path)
{
    // Adds everything below d to the indirect list. If A reads B and B reads C, then A's list
    // holds C, while B is already a direct dependency. A column reached by two ways appears twice.
    // The path guards the recursion, and meeting a column on it again returns 1241.
    for (rtm_column *dd : deps_of(b.m, d)) {
        if (std::find(path.begin(), path.end(), dd) != path.end())
            return 1241;
        c.indirect.push_back(dd);
        path.push_back(dd);
        if (int32_t r = rtm_expand_dependencies_of(b, c, dd, path))
            return r;
        path.pop_back();
    }
    return 0;
}

int32_t rtm_expand_dependencies(Build &b)
{
    for (rtm_computation &c : b.m.computations) {
        std::vector<rtm_column *> path{c.column};
        c.indirect.clear();
        for (rtm_column *d : c.dependencies)
            if (d->computation >= 0)
                if (rtm_expand_dependencies_of(b, c, d, path))
                    return rtm_fail(b.rc, K25_COLUMN_REFERS_TO_ITSELF_THROUGH_COLUMNS, c.column->display_name.c_str());
        // A formula may read a group column if that group encloses its own. A formula worked out
        // per record may also read any other column of the same query, since both are then in the
        // same record. A formula at report or page level may not read group columns at all.
        if (c.kind == 100)
            for (rtm_column *d : c.dependencies) {
                if (d->owner_class != RTM_OWNER_GROUP)
                    continue;
                const rtm_column *col = c.column;
                const bool ok = col->owner_class == RTM_OWNER_GROUP &&
                                ((col->kind == RTM_COL_FORMULA && col->group->query == d->group->query) ||
                                 group_encloses(d->group, col->group));
                if (!ok)
                    return rtm_fail(b.rc, K25_FORMULA_CANNOT_READ_COLUMN_OF_ANOTHER, col->display_name.c_str(),
                                    d->display_name.c_str());
            }
    }
    return 0;
}

void rtm_propagate_cross_kinds(Build &b)
{
    for (rtm_computation &c : b.m.computations) {
        // Each page-level value or cross summary keeps a list of the summaries that read it, in an
        // order in which each stands after those it depends on. Unit formulas are not entered.
        if (c.kind != 100)
            for (rtm_column *d : c.dependencies)
                if ((d->kind == RTM_COL_PAGE || d->kind == RTM_COL_CROSS_SUMMARY) && d->computation >= 0)
                    rtm_order_insert_index(b.m, b.m.computations[static_cast<size_t>(d->computation)].readers, c);
        rtm_column *col = c.column;
        // The indirect list is searched, so the rule now reaches through any number of columns in
        // between. It needs rtm_expand_dependencies to have run.
        auto any = [&](std::initializer_list<uint8_t> kinds) {
            return std::any_of(c.indirect.begin(), c.indirect.end(), [&](const rtm_column *x) {
                return std::find(kinds.begin(), kinds.end(), x->kind) != kinds.end();
            });
        };
        if (c.kind != 100 && col->owner_class == RTM_OWNER_REPORT && col->kind == RTM_COL_SUMMARY &&
            any({RTM_COL_PAGE, RTM_COL_CROSS_SUMMARY}))
            col->kind = RTM_COL_CROSS_SUMMARY;
        if (c.kind != 100 && col->owner_class == RTM_OWNER_PAGE && col->kind == RTM_COL_PAGE &&
            any({RTM_COL_CROSS_SUMMARY}))
            col->kind = RTM_COL_CROSS_SUMMARY;
    }
}

// A group column computed by a program unit hands its result back through a formula handle
// over its value buffer; it gets one the first time a summary order takes it.
int32_t rtm_give_formula_handle(Build &b, rtm_computation &c)
{
    // The handle keeps the address of the value buffer, so the buffer must have its final size
    // before this is called and must not be resized afterwards. A computation that has a handle
    // keeps it.
    if (c.formula)
        return 0;
    rtm_formula_descriptor descriptor;
    descriptor.value = c.value.data();
    c.formula = rtformula_create(b.rc, descriptor);
    return c.formula ? 0 : 271504897;
}

// The summary and page orders of groups: summaries and placeholders go into the order of the
// group whose columns they read, page-level columns into its page order.
int32_t rtm_order_by_group(Build &b, rtm_computation &c)
{
    rtm_column *col = c.column;
    // A formula of a group goes into the summary order of its own group. Page-level and cross
    // kinds have their place in page_level_order already and are left out here.
    if (c.kind == 100 && col->owner_class == RTM_OWNER_GROUP && col->group) {
        if (col->kind == RTM_COL_PAGE || col->kind == RTM_COL_CROSS_SUMMARY)
            return 0;
        rtm_order_insert_index(b.m, col->group->summary_order, c);
        return rtm_give_formula_handle(b, c);
    }
    for (size_t i = 0; i < c.dependencies.size(); ++i) {
        // The second operand of a percentage is its total. Skipping it enters the percentage just
        // with the group of its part.
        if (c.kind == 44 && i == 1)
            continue;
        rtm_column *d = c.dependencies[i];
        if (d->owner_class != RTM_OWNER_GROUP || !d->group)
            continue;
        if ((col->kind == RTM_COL_SUMMARY || col->kind == RTM_COL_PLACEHOLDER) && c.accumulates) {
            rtm_order_insert_index(b.m, d->group->summary_order, c);
            // A summary over a unit formula reads the formula's result through its handle, so the
            // formula needs one even where it did not enter a summary order itself.
            if (d->computation >= 0) {
                rtm_computation &dc = b.m.computations[static_cast<size_t>(d->computation)];
                if (dc.kind == 100)
                    if (int32_t r = rtm_give_formula_handle(b, dc))
                        return r;
            }
        } else if (col->kind == RTM_COL_PAGE && d->kind != RTM_COL_PAGE && d->kind != RTM_COL_CROSS_SUMMARY) {
            rtm_order_insert_index(b.m, d->group->page_order, c);
        }
    }
    return 0;
}

int32_t rtm_prepare_computations(Build &b)
{
    // This pass places each active computation in the order for its owner and kind and gives it
    // its value buffer. Insertion goes by dependencies, so within an order a value comes after
    // those it reads.
    for (rtm_computation &c : b.m.computations) {
        if (!c.active)
            continue;
        rtm_column *col = c.column;
        if (col->owner_class == RTM_OWNER_REPORT && col->kind == RTM_COL_FORMULA)
            rtm_order_insert_index(b.m, b.m.report_formula_order, c);
        else if (col->owner_class == RTM_OWNER_GROUP && col->group &&
                 (col->kind == RTM_COL_PAGE || col->kind == RTM_COL_CROSS_SUMMARY))
            rtm_order_insert_index(b.m, col->group->page_level_order, c);
        else if (col->owner_class == RTM_OWNER_PAGE)
            rtm_order_insert_index(b.m, b.m.page_level_order, c);
        else if (col->owner_class == RTM_OWNER_REPORT && col->kind == RTM_COL_CROSS_SUMMARY)
            rtm_order_insert_index(b.m, b.m.report_level_order, c);
        // The widest operand sets the computation's value width.
        if (c.kind == 6 || c.kind == 100 || c.dependencies.empty()) {
            c.value_width = 1;
        } else {
            uint32_t w = 0;
            // A text needs one byte more than its width for the terminator. Over a text of width
            // 30 and a number of width 23 the result is 31.
            for (rtm_column *d : c.dependencies)
                w = std::max<uint32_t>(w, d->width + ((d->value_type == 1 || d->value_type == 8) ? 1 : 0));
            // The width is capped at 65535, so an operand without a limit does not ask for a
            // buffer of its nominal size.
            c.value_width = w > 65534 ? 65535 : w;
        }
        c.value.assign(c.value_width, 0);
    }
    // Formula handles point into the buffers: every buffer is made before the first handle.
    for (rtm_computation &c : b.m.computations) {
        if (!c.active)
            continue;
        const rtm_column *col = c.column;
        if (int32_t r = rtm_order_by_group(b, c))
            return r;
        // The cursor is bound to the same value buffer that the formula handle points at, so both
        // work on one value, and the buffer has to stay in place for the life of the cursor.
        const rtm_cursor_descriptor descriptor{c.kind, col->value_type, col->width, c.value_width, c.unit_ref};
        if (int32_t r = rtcursor_create(b.rc, descriptor, c.cursor))
            return r;
        if (int32_t r = rtcursor_bind(b.rc, c.cursor, c.value))
            return r;
    }
    return 0;
}

// One more than the deepest computed dependency (a placeholder as deep as it), 0 without
// one; -1 while a dependency's depth is not known yet.
int16_t rtm_depth_of_dependencies(const rtm_model &m, const rtm_computation &c)
{
    // A summary of a database column has depth 0, since the column has no computation, and a
    // summary of that summary has 1. A placeholder set by a formula of depth 2 has depth 2 as
    // well, because setting it is no step of its own.
    int16_t depth = 0;
    for (const rtm_column *d : c.dependencies) {
        if (d->computation < 0)
            continue;
        const int16_t dd = m.computations[static_cast<size_t>(d->computation)].depth;
        if (dd < 0)
            return -1;
        depth = std::max<int16_t>(depth, static_cast<int16_t>(dd + (c.kind == 6 ? 0 : 1)));
    }
    return depth;
}

void rtm_compute_depths(rtm_model &m)
{
    for (rtm_computation &c : m.computations)
        c.depth = -1;
    // Each pass settles the computations whose dependencies are all known, and the loop ends when
    // a pass settles none. As cycles were refused earlier, every computation gets a depth,
    // whatever the order of the list.
    for (bool changed = true; changed;) {
        changed = false;
        for (rtm_computation &c : m.computations) {
            if (c.depth >= 0)
                continue;
            const int16_t depth = rtm_depth_of_dependencies(m, c);
            if (depth >= 0) {
                c.depth = depth;
                changed = true;
            }
        }
    }
    // A deep computation over cross-product summaries counts along the dimensions of the
    // summary with the most listed groups.
    for (rtm_computation &c : m.computations) {
        c.dimension = -1;
        c.dimension_count = 0;
        c.dimension_counters.clear();
        // The kinds named here and computations of depth 0 or 1 keep dimension -1 and no counters.
        if (c.kind == 0 || c.kind == 44 || c.kind == 100 || c.depth <= 1)
            continue;
        // Starting at -1 lets a summary with no listed group be chosen when there is no better
        // one. Of several with the same number of listed groups the first is kept.
        int best = -1;
        for (rtm_column *d : c.dependencies) {
            if (!d->group || d->group->kind != RTO_CROSS_GROUP || d->computation < 0)
                continue;
            const rtm_group &g = *d->group;
            // The position among the group's summaries is also the position of the dimension map,
            // and it is the position that is stored in c.dimension.
            const auto at = std::find(g.summaries.begin(), g.summaries.end(), static_cast<uint16_t>(d->computation));
            if (at == g.summaries.end() || static_cast<size_t>(at - g.summaries.begin()) >= g.dimension_maps.size())
                continue;
            const size_t position = static_cast<size_t>(at - g.summaries.begin());
            const auto &map = g.dimension_maps[position];
            const int listed = static_cast<int>(std::count_if(map.begin(), map.end(), [](const rtm_dimension_entry &e) {
                return e.listed != 0;
            }));
            if (listed > best) {
                best = listed;
                c.dimension = static_cast<int16_t>(position);
                c.dimension_count = static_cast<uint16_t>(listed);
            }
        }
        c.dimension_counters.assign(c.dimension_count, 0);
    }
}

void rtm_set_reset_classes(rtm_model &m)
{
    for (rtm_computation &c : m.computations) {
        const rtm_column *col = c.column;
        // A computation that belongs to a group is classed by whether the group is a cross
        // product. One owned by the page gets 5 and everything else 4, so this step needs the
        // owners in their final state.
        if (col->owner_class == RTM_OWNER_GROUP && col->group)
            c.reset_class = col->group->kind == RTO_CROSS_GROUP ? 1 : 3;
        else
            c.reset_class = col->owner_class == RTM_OWNER_PAGE ? 5 : 4;
    }
}

// Reset records: where each computation's result is reset and kept. A group's summaries are
// kept under its instances, unless a program-unit formula or a two-operand summary is a page
// or cross summary: those go to the page's or the report's records.
rtm_reset_record rtm_new_reset_record(const rtm_model &m, uint16_t index, uint8_t level, rtm_group *object)
{
    const rtm_computation &c = m.computations[index];
    rtm_reset_record r;
    r.computation = index;
    // Kinds 100 and 44 have scope 1 and, when a group holds them, also list the group of each
    // dependency. The list runs parallel to the dependencies, with a null entry for one that is in
    // no group, so an index into one fits the other.
    r.scope = (c.kind == 100 || c.kind == 44) ? 1 : 2;
    r.level = level;
    r.object = object;
    if (r.scope == 1 && object)
        for (const rtm_column *d : c.dependencies)
            r.groups.push_back(d->owner_class == RTM_OWNER_GROUP ? d->group : nullptr);
    return r;
}

void rtm_build_reset_records(rtm_model &m)
{
    // Needs the resets from rtm_attach_computations, the two orders from rtm_prepare_computations
    // and the final kinds. The reset level set here says where the result is kept: 3 under the
    // group, 2 with the page and 1 with the report. The records of each list are ordered by
    // dependency.
    for (auto &g : m.groups)
        for (uint16_t index : g->resets) {
            rtm_computation &c = m.computations[index];
            const bool two_sided = c.kind == 100 || c.kind == 44;
            if (two_sided && c.column->kind == RTM_COL_CROSS_SUMMARY) {
                c.reset_level = 1;
                rtm_order_insert_entry(m, m.report_resets, rtm_new_reset_record(m, index, 3, g.get()));
            } else if (two_sided && c.column->kind == RTM_COL_PAGE) {
                c.reset_level = 2;
                rtm_order_insert_entry(m, m.page_resets, rtm_new_reset_record(m, index, 3, g.get()));
            } else {
                c.reset_level = 3;
                rtm_order_insert_entry(m, g->reset_records, rtm_new_reset_record(m, index, 3, g.get()));
            }
        }
    // A cross summary owned by the page is kept with the report, because its value has to outlast
    // a single page. Just the page-level ones go to the page's records.
    for (uint16_t index : m.page_level_order) {
        rtm_computation &c = m.computations[index];
        if (c.column->kind == RTM_COL_CROSS_SUMMARY) {
            c.reset_level = 1;
            rtm_order_insert_entry(m, m.report_resets, rtm_new_reset_record(m, index, 2, nullptr));
        } else if (c.column->kind == RTM_COL_PAGE) {
            c.reset_level = 2;
            rtm_order_insert_entry(m, m.page_resets, rtm_new_reset_record(m, index, 2, nullptr));
        }
    }
    for (uint16_t index : m.report_level_order) {
        rtm_computation &c = m.computations[index];
        if (c.column->kind == RTM_COL_CROSS_SUMMARY) {
            c.reset_level = 1;
            rtm_order_insert_entry(m, m.report_resets, rtm_new_reset_record(m, index, 1, nullptr));
        }
    }
}

// ---- Query self-reference check -----------------------------------------------------------

// The queries of the group columns among the columns.
void rtm_collect_column_groups(const std::vector<rtm_column *> &columns, std::vector<const rtm_query *> &out)
{
    // A query is added once for each column, so it can occur several times. The caller only
    // searches the result, so that does no harm.
    for (const rtm_column *d : columns)
        if (d->owner_class == RTM_OWNER_GROUP && d->group && d->group->query)
            out.push_back(d->group->query);
}

// The queries of the group columns a computed column reads, directly or through others.
std::vector<const rtm_query *> rtm_collect_dependency_groups(const rtm_computation &comp)
{
    // The indirect list must have been filled by rtm_expand_dependencies, or reads made through
    // other columns would be missed.
    std::vector<const rtm_query *> out;
    rtm_collect_column_groups(comp.dependencies, out);
    rtm_collect_column_groups(comp.indirect, out);
    return out;
}

// A query lies above another when its first group encloses the other's: the other's rows
// are fetched for each of its own.
bool rtm_ask_depends_on_group(const rtm_query &q, const rtm_query &other)
{
    // group_encloses holds for a group and itself, so the inequality is needed to make this
    // strict. The caller tests for the same query separately.
    return q.first_group && other.first_group && other.first_group != q.first_group &&
           group_encloses(q.first_group, other.first_group);
}

// A query may not read a computed column that depends on its own rows, or on the rows of a
// query fetched for each of them.
int32_t rtm_visit_self_reference(Build &b, const rtm_query &q)
{
    for (rtm_column *c : q.computed) {
        if (!(c->kind == 1 || c->kind == 2 || c->kind == 7 || c->kind == 9 || c->kind == 10) || c->computation < 0)
            continue;
        // A match on the query itself or on one below it would mean that the query needs rows
        // before it can fetch them. The named message is used for a query that has a definition,
        // the other for one made for a cross product.
        const std::vector<const rtm_query *> read =
            rtm_collect_dependency_groups(b.m.computations[static_cast<size_t>(c->computation)]);
        if (std::any_of(read.begin(), read.end(),
                        [&](const rtm_query *r) { return r == &q || rtm_ask_depends_on_group(q, *r); }))
            return q.definition ? rtm_fail(b.rc, K25_QUERY_READS_COMPUTED_COLUMN_THAT_DEPENDS_1251, q.name.c_str())
                                : rtm_fail(b.rc, K25_QUERY_READS_COMPUTED_COLUMN_THAT_DEPENDS_1250);
    }
    return 0;
}

// The computed columns a group's program-unit filter reads are read by the group's query.
int32_t rtm_visit_filter_columns(Build &b, rtm_group &g)
{
    if (!g.definition || g.definition->n("GLF_TYPE") != 1 || !g.definition->filter_unit || !g.query)
        return 0;
    // One unit can be the filter of several groups, so the owner's name is compared as well as the
    // unit. Kind 2 is what rtm_compile_report_units gives to filters.
    auto ref = std::find_if(b.m.unit_refs.begin(), b.m.unit_refs.end(), [&](const auto &r) {
        return r->kind == 2 && r->unit == g.definition->filter_unit && r->owner == g.name;
    });
    if (ref == b.m.unit_refs.end())
        return 0;
    // rtq_add_computed_column does not look for duplicates, so a column that the query's statement
    // reads already is skipped here.
    for (rtm_column *c : (*ref)->reads)
        if (std::find(g.query->computed.begin(), g.query->computed.end(), c) == g.query->computed.end())
            rtq_add_computed_column(c, *g.query);
    return 0;
}

int32_t rtm_walk_filter_columns(Build &b)
{
    // Runs after the statements have been opened and before rtm_walk_group_checks, so that the
    // self-reference check also sees the columns read through filters.
    for (auto &g : b.m.groups)
        if (int32_t r = rtm_visit_filter_columns(b, *g))
            return r;
    return 0;
}

int32_t rtm_visit_nothing(Build &, const rtm_query &) { return 0; }

// Every query is visited by each visitor of the table in turn.
int32_t rtm_walk_group_checks(Build &b)
{
    static int32_t (*const visitors[])(Build &, const rtm_query &) = {rtm_visit_nothing, rtm_visit_self_reference};
    for (auto *visit : visitors)
        for (auto &q : b.m.queries)
            if (int32_t r = visit(b, *q))
                return r;
    return 0;
}

// ---- Hidden columns, key sets and $DATE --------------------------------------------------

int32_t rtm_take_synthetic_id(rtm_model &m) { return --m.next_synthetic; }

rtm_column *rtm_add_hidden_column(rtm_model &m, const char *name)
{
    // The hidden columns are four-byte values that start at zero. They take synthetic ids, which
    // count downwards, and go straight to the end of the list. They are not entered in by_name,
    // and several share a name, as the keys of cross products do.
    rtm_column *c = new_column(m);
    c->value_type = c->external_type = 3;
    c->kind = RTM_COL_HIDDEN;
    c->width = c->buffer_size = c->value_length = 4;
    c->value.assign(4, 0);
    c->item_id = rtm_take_synthetic_id(m);
    c->in_use = 1;
    c->name = c->display_name = name;
    c->owner_class = RTM_OWNER_REPORT;
    m.columns.push_back(c);
    return c;
}

rtm_sort_key rtm_sort_key_init(rtm_column *c)
{
    // Length 4 and type 3 match the hidden columns made by rtm_add_hidden_column, so a change to
    // one needs the same change to the other. The code 19 is also what a break column gets when
    // its flag 0x02 is not set.
    rtm_sort_key k;
    k.column = c;
    k.key_length = 4;
    k.code = 19;
    k.value_type = 3;
    k.level = 0;
    k.order = 1;
    return k;
}

rtm_key_set fixed_key_set(const std::vector<rtm_column *> &record, const std::vector<rtm_column *> &keys)
{
    // The set has a single index, whose keys follow the order of the list given, and that order
    // decides how the records are sorted.
    rtm_key_set s;
    s.columns = record;
    rtm_cache_index x;
    x.depth = 1;
    for (rtm_column *c : keys)
        x.keys.push_back(rtm_sort_key_init(c));
    s.indexes.push_back(x);
    return s;
}

// Records by group: GROUPID, RECORDNO, CALID.
rtm_key_set rtm_keyset_records(rtm_column *const hidden[5])
{
    // The positions in hidden follow the names in rtm_build_data_cache. FILPOS is carried in the
    // record but is no key, and PAGENO is left out of this set altogether.
    return fixed_key_set({hidden[0], hidden[2], hidden[3], hidden[4]}, {hidden[2], hidden[3], hidden[4]});
}

// Records by page: PAGENO, GROUPID, RECORDNO, CALID.
rtm_key_set rtm_keyset_pages(rtm_column *const hidden[5])
{
    return fixed_key_set({hidden[0], hidden[1], hidden[2], hidden[3], hidden[4]},
                         {hidden[1], hidden[2], hidden[3], hidden[4]});
}

// One key set per cross-product group: FILPOS and a key for each dimension and three more.
void rtm_keysets_cross_products(Build &b, std::vector<rtm_key_set> &sets, int32_t &n, rtm_column *filpos)
{
    for (uint32_t x : b.def.xprod_groups) {
        rtm_group *g = b.m.group_by_id.at(static_cast<int32_t>(x));
        // With two dimensions there are five keys, and the record has six columns, FILPOS first.
        const size_t d = g->dimensions.size();
        std::vector<rtm_column *> keys;
        for (size_t k = 0; k < d + 3; ++k)
            keys.push_back(rtm_add_hidden_column(b.m, "XPRDKEY"));
        std::vector<rtm_column *> record{filpos};
        record.insert(record.end(), keys.begin(), keys.end());
        sets.push_back(fixed_key_set(record, keys));
        // The depth must be changed before the set is copied into the group, or the group's copy
        // would keep the 1 that fixed_key_set gives.
        sets.back().indexes[0].depth = 0;
        g->cross_keys = sets.back();
        // The number is the set's position in the list. It holds because the counter starts at the
        // two fixed sets and goes up with every set added, here and in rtm_keysets_queries.
        g->key_set_number = n++;
    }
}

// One key set per query, from its statement and the columns it reads.
int32_t rtm_keysets_queries(Build &b, std::vector<rtm_key_set> &sets, int32_t &n)
{
    // The calling product's data parameters: pairs of query name and parameter name.
    ca_list *pairs = b.rc->keywords ? caclgv(b.rc->ca, b.rc->keywords, msg_text(b.rc, K25_QUERIES)) : nullptr;
    const int32_t pair_items = pairs ? calpnitems(b.rc->ca, pairs) : 0;
    for (uint32_t qid : b.def.queries) {
        auto found = b.m.query_by_id.find(static_cast<int32_t>(qid));
        // A query that no group took has no run-time record, and the build ends with -1.
        if (found == b.m.query_by_id.end())
            return -1;
        rtm_query &q = *found->second;
        // Names stand at even positions with their parameters right after, so the loop goes by two
        // and ignores a last name without a partner. The first match wins. A query fed by a data
        // parameter is opened with it and collects no read columns.
        const char *data_parameter = nullptr;
        for (int32_t i = 0; i + 1 < pair_items && !data_parameter; i += 2)
            if (defobj_compare_texts(b.rc, reinterpret_cast<const char *>(calpitem(b.rc->ca, pairs, i)),
                                     q.name.c_str()) == 0)
                data_parameter = reinterpret_cast<const char *>(calpitem(b.rc->ca, pairs, i + 1));
        if (int32_t r = rtq_open_statement(b.m, q, data_parameter))
            return r;
        if (!data_parameter)
            if (int32_t r = rtq_collect_read_columns(b.m, q))
                return r;
        // The set is copied, so the query's keys must be complete by now. Keys added to the query
        // later would not reach the model's list.
        sets.push_back(q.keys);
        q.key_set_number = n++;
    }
    return 0;
}

void rtm_add_date_column(rtm_model &m)
{
    // This column has no definition object. It is added after enter_parameter_values has run, so
    // it is not put in the parameter list although its kind is that of a system parameter. It
    // stands at the end of the list whatever its id, which rtm_find_column_by_id allows because it
    // searches from start to end.
    rtm_column *c = new_column(m);
    c->name = c->display_name = "$DATE";
    c->kind = RTM_COL_SYSTEM_PARAM;
    c->owner_class = RTM_OWNER_REPORT;
    c->value_type = c->external_type = 12;
    c->width = c->buffer_size = c->value_length = 7;
    c->null_indicator = 0;
    c->item_id = 3;
    c->in_use = 1;
    c->value = m.current_date;
    m.columns.push_back(c);
    register_name(m, c);
}

int32_t rtm_build_data_cache(Build &b)
{
    // A report without queries gets neither hidden columns nor key sets, but it still gets the
    // date column.
    if (!b.def.queries.empty()) {
        rtm_column *hidden[5];
        const char *const names[5] = {"FILPOS", "PAGENO", "GROUPID", "RECORDNO", "CALID"};
        for (int i = 0; i < 5; ++i)
            hidden[i] = rtm_add_hidden_column(b.m, names[i]);
        std::vector<rtm_key_set> sets{rtm_keyset_records(hidden), rtm_keyset_pages(hidden)};
        // Two sets are in the list already, by record and by page, so the sets that follow are
        // numbered from 2.
        int32_t n = 2;
        rtm_keysets_cross_products(b, sets, n, hidden[0]);
        if (int32_t r = rtm_keysets_queries(b, sets, n))
            return r;
        b.m.key_sets = std::move(sets);
    }
    rtm_add_date_column(b.m);
    return 0;
}

// Every sort key of a cross-product group's query index j must match one of index 0.
int32_t match_dimensions(Build &b)
{
    for (uint32_t x : b.def.xprod_groups) {
        rtm_group *g = b.m.group_by_id.at(static_cast<int32_t>(x));
        rtm_query *q = g->query;
        // A cross product over several queries has a query record of its own without a cache index
        // to compare, so just the products over one query are checked.
        if (!q || q->kind != RTO_QUERY || q->keys.indexes.empty())
            continue;
        const auto &first = q->keys.indexes[0].keys;
        for (size_t j = 1; j < q->keys.indexes.size(); ++j)
            for (const rtm_sort_key &k : q->keys.indexes[j].keys) {
                // Keys on a level below link_child come before the query's own groups and need no
                // partner in index 0. In a query that is not a link's child the bound is 0 and
                // nothing is skipped.
                if (k.level < q->link_child)
                    continue;
                if (std::none_of(first.begin(), first.end(), [&](const rtm_sort_key &f) {
                        return f.level == k.level && f.column == k.column;
                    }))
                    return rtm_fail(b.rc, K25_SORT_KEYS_OF_CROSS_PRODUCT_GROUP, g->name.c_str());
            }
    }
    return 0;
}

// The steps that order a view for a page: the group hierarchy, the page and layout checks and
// the layout ordering. They read only the view, the output kind and the page options, and
// write only the view (and, failing, the pending error), so a kept view's runs with the same
// page take the view as the first of them left it.
int32_t order_definition(Build &b, const rtm_build_settings &s, rtm_page_size &page)
{
    rtm_kept_ordering *kept = b.def.kept_ordering.get();
    if (kept)
        for (const rtm_kept_ordering::entry &e : kept->entries)
            if (e.bitmap == s.bitmap && e.option_wid == s.option_wid && e.option_hgt == s.option_hgt &&
                e.printed == (b.rc->mode_value != 0)) {
                // The list of orderings is moved aside first. The stored view carries no list, so
                // assigning it would drop the list, and with it the very entry that is being read.
                // It is put back after the copy.
                std::shared_ptr<rtm_kept_ordering> keep = std::move(b.def.kept_ordering);
                b.def = *e.ordered;
                b.def.kept_ordering = std::move(keep);
                b.kept_instances = e.instances;
                page = {e.page_wid, e.page_hgt, e.body_wid, e.body_hgt};
                return rtm_run_poll(b.rc);
            }
    if (s.kept_view)
        b.def = *s.kept_view;
    // The flags are compared after the steps. If one of them has left something pending, the
    // ordering is not kept, so the next run repeats the steps and reports it again.
    const uint32_t pending = b.rc->pending_flags;
    // The hierarchy comes first, because the later steps and the group tree read it. The geometry
    // check then fills the page sizes that the layout check needs, and the ordering works on a
    // layout that has passed.
    if (int32_t r = dm_build_group_hierarchy(b.rc, b.def, 1))
        return r;
    if (int32_t r = rtm_run_poll(b.rc))
        return r;
    if (int32_t r = rtm_check_page_geometry(b.rc, b.def, s.bitmap, s.option_wid, s.option_hgt, &page))
        return r;
    if (int32_t r = laycheck_validate_layout(b.rc, b.def, page.page_wid, page.page_hgt, page.body_wid, page.body_hgt))
        return r;
    if (int32_t r = rtm_run_poll(b.rc))
        return r;
    if (int32_t r = layout_order_objects(b.rc, b.def, 0, s.bitmap))
        return r;
    if (kept && b.rc->pending_flags == pending) {
        rtm_kept_ordering::entry e{s.bitmap,      s.option_wid,  s.option_hgt,  b.rc->mode_value != 0,
                                   page.page_wid, page.page_hgt, page.body_wid, page.body_hgt, nullptr, nullptr};
        auto ordered = std::make_shared<rtm_definition>(b.def);
        // The copy must not share the list it is stored in, or the list and the copy would keep
        // each other alive.
        ordered->kept_ordering.reset();
        e.ordered = std::move(ordered);
        // The entry and this build share one holder for the instance trees. This build passes it
        // to rtinst_build_regions_kept, and a later run with the same page gets it from the entry.
        e.instances = rtinst_new_kept_instances();
        b.kept_instances = e.instances;
        // A server asked for ever new page sizes keeps the latest few, not one per size.
        if (kept->entries.size() >= rtm_kept_ordering::kLimit)
            kept->entries.erase(kept->entries.begin());
        kept->entries.push_back(std::move(e));
    }
    return rtm_run_poll(b.rc);
}

// The parameters' typed values become the values their bind references (":P_JOB") bind and
// their lexical references ("&P_WHERE") paste: a bind is a value the database compares, never
// text of the statement, and a number or date parameter binds as a number or a date. A null
// parameter binds an empty value.
int32_t enter_parameter_values(Build &b)
{
    rtm_model &m = b.m;
    if (!m.parameters)
        return 0;
    // At this point the list holds just the report-level columns, so exactly the definition's
    // parameters are entered. The parameter list stores pointers to the entries, and those must
    // stay alive until rtm_release_runtime_model takes them out.
    for (rtm_column *c : m.columns) {
        if (c->kind != RTM_COL_USER_PARAM && c->kind != RTM_COL_SYSTEM_PARAM)
            continue;
        auto v = std::make_unique<rtm_model::parameter_value>();
        v->name = rtm_upper_name(c->name);
        const bool present = c->null_indicator == 0;
        // The length is limited to the bytes there are, so a value_length that is too large cannot
        // make the copy run over. For a null parameter it is 0, and the buffer then holds the
        // terminator alone.
        const uint32_t n = present ? std::min<uint32_t>(c->value_length, static_cast<uint32_t>(c->value.size())) : 0;
        v->buffer.assign(c->value.begin(), c->value.begin() + n);
        // Room for a text's terminator, present or not.
        v->buffer.push_back(0);
        ros_column &e = v->entry;
        e.type = c->value_type;
        e.external_type = c->external_type;
        e.width = c->width;
        // The entry points into the name and the buffer of the same object, so neither may change
        // from here on. Moving the unique_ptr below does not move the object and keeps these
        // pointers good.
        e.name = v->name.data();
        e.value = v->buffer.data();
        e.capacity = static_cast<uint32_t>(v->buffer.size());
        // A text is measured up to its terminator, while a number or a date uses all its bytes
        // because a zero byte can be part of it. A value of five letters and a terminator has n at
        // 6 and gets the length 5.
        e.value_length = c->value_type == ROS_TYPE_CHAR || c->value_type == ROS_TYPE_LONG
                             ? static_cast<uint32_t>(strnlen(reinterpret_cast<const char *>(v->buffer.data()), n))
                             : n;
        e.indicator = present ? 0 : 255;
        if (uint32_t r = cauplsput(m.context, m.parameters, nullptr, 0, e.name, reinterpret_cast<uintptr_t>(&e))) {
            err_set_pending(b.rc, ERR_KIND_COMMON, r);
            return static_cast<int32_t>(r);
        }
        m.parameter_values.push_back(std::move(v));
    }
    return 0;
}

int32_t build_steps(Build &b, const rtm_build_settings &s)
{
    // The steps depend on each other's results, so their order is fixed: the ordered view, the
    // report columns with the parameter values, the groups, the group columns, the units and then
    // the computations. The first result that is not zero ends the build.
    if (int32_t r = rtm_create_debug_list(b.rc))
        return r;
    rtm_page_size page;
    if (int32_t r = order_definition(b, s, page))
        return r;
    for (uint32_t c : b.def.report_columns)
        if (int32_t r = rtm_build_report_columns(b, *b.def.find(c), s))
            return r;
    if (int32_t r = enter_parameter_values(b))
        return r;
    if (int32_t r = rtm_build_group_tree(b, b.def.first_top, nullptr, nullptr, 0, {}, 0))
        return r;
    // The two lists run parallel: the query at a position is that of the top group at the same
    // position, so a query with two top groups appears twice.
    for (uint32_t g = b.def.first_top; g; g = b.def.hierarchy.at(g).next) {
        rtm_group *rg = b.m.group_by_id.at(static_cast<int32_t>(g));
        b.m.top_groups.push_back(rg);
        b.m.top_queries.push_back(rg->query);
    }
    if (int32_t r = rtm_build_group_columns(b, b.def.first_top))
        return r;
    if (int32_t r = rtm_register_layout_units(b))
        return r;
    if (int32_t r = rtm_run_poll(b.rc))
        return r;
    // The reference index: columns by the id program code refers to them by.
    b.m.lowest_ref = static_cast<int32_t>(b.def.decurref_id);
    b.m.highest_ref = 0;
    // The range is found first and the index filled after it. Columns without a positive id cannot
    // be referred to by program code and are left out. Of two columns with the same id the later
    // one stays in the index.
    for (rtm_column *c : b.m.columns)
        if (c->deref_id > 0) {
            b.m.lowest_ref = std::min(b.m.lowest_ref, c->deref_id);
            b.m.highest_ref = std::max(b.m.highest_ref, c->deref_id);
        }
    if (b.m.highest_ref >= b.m.lowest_ref)
        for (rtm_column *c : b.m.columns)
            if (c->deref_id > 0)
                b.m.reference_index[c->deref_id] = c;
    if (int32_t r = rtm_compile_report_units(b))
        return r;
    // Each step reads what those before it left. The cycle check must come before the recursive
    // walks, the kinds before the columns are attached, the indirect lists before the cross kinds,
    // and the statements before the filter columns and the self-reference check. After each step
    // the run may be cancelled.
    const std::function<int32_t()> steps[] = {
        [&] { return rtm_resolve_dependencies(b); },
        [&] { return rtm_check_cycles(b); },
        [&] {
            rtm_propagate_summary_kinds(b);
            return 0;
        },
        [&] {
            rtm_resolve_formula_kinds(b);
            return 0;
        },
        [&] {
            // The marking starts from every column, so each one is in use afterwards and each
            // computation active, formulas that began inactive included.
            for (rtm_column *c : b.m.columns)
                rtm_mark_in_use(b.m, c);
            return 0;
        },
        [&] { return rtm_attach_computations(b); },
        [&] { return rtm_expand_dependencies(b); },
        [&] {
            rtm_propagate_cross_kinds(b);
            return 0;
        },
        [&] { return rtm_prepare_computations(b); },
        [&] { return rtm_build_data_cache(b); },
        [&] { return rtm_walk_filter_columns(b); },
        [&] { return rtm_walk_group_checks(b); },
    };
    for (const auto &step : steps) {
        if (int32_t r = step())
            return r;
        if (int32_t r = rtm_run_poll(b.rc))
            return r;
    }
    if (b.m.has_cross_products)
        rtm_compute_depths(b.m);
    rtm_set_reset_classes(b.m);
    rtm_build_page_layout(b.m, b.def, page);
    if (int32_t r = b.kept_instances ? rtinst_build_regions_kept(b.m, b.m.layout, *b.kept_instances)
                                     : rtinst_build_regions(b.m, b.m.layout))
        return r;
    if (int32_t r = rtm_run_poll(b.rc))
        return r;
    // Comes after the depths and reset classes, and needs the page-level and report-level orders
    // to be complete.
    rtm_build_reset_records(b.m);
    if (int32_t r = rtm_run_poll(b.rc))
        return r;
    // The hidden sums of percentages point at temporary objects, which leave the definition when
    // the build ends. Clearing the pointers of all columns keeps the finished model from reading
    // any definition object through them.
    for (rtm_column *c : b.m.columns)
        c->definition = nullptr;
    for (auto &ref : b.m.unit_refs)
        ref->definition = nullptr;
    return match_dimensions(b);
}

}  // namespace

void rtm_build_page_layout(rtm_model &m, rtm_definition &def, const rtm_page_size &size)
{
    // Works out the page in the units of the output. A missing cell size is first derived from the
    // page and stored in the definition's layout, so later readers of that layout see it as well.
    rtm_layout_view &l = def.layout;
    if (l.units != DEFUNIT_CHAR && (l.char_wid <= 0 || l.char_hgt <= 0)) {
        // 80 columns by 66 lines on 8.5 by 11 inches, 21 by 29.7 centimetres or 520 by 672
        // points, in ten-thousandths of the unit.
        const int64_t w = defunit_from_internal(l.units, l.page_wid, 4);
        const int64_t h = defunit_from_internal(l.units, l.page_hgt, 4);
        const int64_t across = l.units == DEFUNIT_INCH ? 85000 : l.units == DEFUNIT_CM ? 210000 : 5200000;
        const int64_t down = l.units == DEFUNIT_INCH ? 110000 : l.units == DEFUNIT_CM ? 297000 : 6720000;
        if (l.units == DEFUNIT_INCH || l.units == DEFUNIT_CM || l.units == DEFUNIT_POINT) {
            // A page 8.5 inches wide gives 85000 * 80 / 85000 = 80 columns, and one 11 inches wide
            // gives 110000 * 80 / 85000 = 103, as the division drops the rest.
            l.char_wid = static_cast<int32_t>(w * 80 / across);
            l.char_hgt = static_cast<int32_t>(h * 66 / down);
        }
    }
    rtm_page_layout &p = m.page;
    // In character mode every length becomes character cells of the layout's grid.
    p.scaled = !m.bitmap && l.units != DEFUNIT_CHAR && l.page_wid > 0 && l.page_hgt > 0;
    // Widths scale by the cells across the layout's page and heights by the lines down it. In
    // bitmap or character units the length passes through unchanged. The ratio comes from the
    // definition's page and not from the size chosen for the run.
    auto across = [&](int64_t v) {
        return p.scaled ? hfk_scale_units(m.rc, static_cast<int32_t>(v), l.char_wid, l.page_wid)
                        : static_cast<int32_t>(v);
    };
    auto down = [&](int64_t v) {
        return p.scaled ? hfk_scale_units(m.rc, static_cast<int32_t>(v), l.char_hgt, l.page_hgt)
                        : static_cast<int32_t>(v);
    };
    p.panels_across = static_cast<uint16_t>(l.x_panels);
    p.panels_down = static_cast<uint16_t>(l.y_panels);
    // A report without header or trailer pages still counts as having one of each.
    p.header_pages = std::max<uint16_t>(l.headers, 1);
    p.trailer_pages = std::max<uint16_t>(l.trailers, 1);
    p.panel_origins.clear();
    for (const auto &[x, y] : l.panel_origins)
        p.panel_origins.push_back({across(x), down(y)});
    const std::pair<int32_t, int32_t> first = l.panel_origins.empty() ? std::pair<int32_t, int32_t>{0, 0}
                                                                       : l.panel_origins[0];
    p.page_wid = across(size.page_wid);
    p.page_hgt = down(size.page_hgt);
    // The body reaches from the first panel's origin as far as the unscaled body does.
    p.body_wid = across(int64_t{size.body_wid} + first.first) - across(first.first);
    // Both ends are scaled and then subtracted. Scaling the length by itself could round
    // differently from the positions and put the edge in another cell.
    p.body_hgt = down(int64_t{size.body_hgt} + first.second) - down(first.second);
    p.portrait = (l.orient & 0x04) ? 0 : 1;
}

rtm_column *rtm_add_constant_column(rtm_model &m)
{
    rtm_column *c = new_column(m);
    c->item_id = rtm_take_synthetic_id(m);
    // The synthetic id is printed as an unsigned 32-bit number, so an id of -5 gives the name
    // 4294967291. The column is not entered in by_name, and its value is the single character 1
    // without a terminator.
    char text[16];
    snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(static_cast<uint32_t>(c->item_id)));
    c->name = c->display_name = text;
    c->value_type = c->external_type = 1;
    c->width = 2;
    c->buffer_size = 3;
    c->value = {'1'};
    c->value_length = 1;
    c->null_indicator = 0;
    c->owner_class = RTM_OWNER_REPORT;
    c->in_use = 1;
    c->source_state = 1;
    c->kind = RTM_COL_SYSTEM_PARAM;
    m.columns.push_back(c);
    return c;
}

uint8_t rtcol_file_type_code(int64_t file_type)
{
    // A file type that is not listed, 0 included, gives 0.
    switch (file_type) {
    case 1: return 1;
    case 2: return 4;
    case 3: return 3;
    case 4: return 2;
    default: return 0;
    }
}

int32_t rtcol_convert_initial_value(run_context *rc, const char *text, const char *mask, uint8_t value_type,
                                    uint32_t buffer_size, const std::vector<uint8_t> &current_date,
                                    std::vector<uint8_t> &value)
{
    // An empty result together with a zero return means no value, and the callers turn that into a
    // null. It comes from a missing or empty text, a number that the mask leaves empty, or a date
    // that does not fit its mask.
    value.clear();
    if (!text || !*text)
        return 0;
    if (value_type == 2) {
        // The mask turns the text into a plain number here. The buffer must live as long as text
        // is used, since text is pointed at it below.
        char plain[128];
        // The mask parser is the formatter's, installed when its run starts; before that the
        // text is read as a plain number.
        if (mask && *mask && rc->parse_number_mask) {
            int32_t valid = 0;
            if (uint32_t e = util_parse_formatted_value(rc, text, mask, plain, sizeof plain, &valid))
                return static_cast<int32_t>(e);
            text = plain;
            if (!*text)
                return 0;
        }
        uint8_t number[23];
        size_t length = 0, used = 0;
        if (int e = core_text_to_number(text, strlen(text), number, &length, &used))
            return e;
        // The copy is bounded by the length reported, by the buffer and by what the caller allows.
        // Number columns are at least 23 wide, so for them the caller's limit does not cut.
        value.assign(number, number + std::min<size_t>({length, sizeof number, buffer_size}));
        return 0;
    }
    if (value_type == 12) {
        if (current_date.size() < 7)
            return -1;
        // The buffer starts as the run's current date, and the conversion then works on it. A
        // shorter current date is refused above, as it could not fill the seven bytes.
        uint8_t date[8] = {};
        std::copy(current_date.begin(), current_date.begin() + 7, date);
        // A text that does not fit the mask leaves the value empty.
        if (rtdate_from_text(rc, text, mask, date, 0))
            value.assign(date, date + 7);
        return 0;
    }
    if (!buffer_size)
        return 0;
    // The buffer holds width bytes; a letter of several bytes that does not fit whole is left
    // out rather than cut, which would leave bytes that are no letter at all.
    const size_t length = strlen(text);
    // With a buffer of 6 and three letters of three bytes each, n starts at 5. The first letter
    // fits, the second would reach 6, so n becomes 3 and the value is one letter and its
    // terminator. Without language data the text is cut at the byte.
    size_t n = std::min<size_t>(length, buffer_size - 1);
    if (n < length && rc && rc->ca && rc->ca->langp) {
        esv_iter it;
        esv_iter_open(text, static_cast<uint32_t>(std::min<size_t>(length, 0xFFFFFFFEu)), &it, rc->ca->langp);
        size_t whole = 0;
        while (const uint32_t bytes = esv_iter_advance(&it, &rc->ca->global)) {
            if (whole + bytes > n)
                break;
            whole += bytes;
        }
        n = whole;
    }
    value.assign(text, text + n);
    // The terminator is part of the value, so a text's size here is one more than its bytes. A
    // text that was given therefore has a value that is not empty, even if no letter fitted.
    value.push_back(0);
    return 0;
}

uint8_t rtcol_summary_function_code(int64_t op)
{
    // The position is the definition's operator and the entry is the kind the computation gets, so
    // operator 9 becomes kind 44, the percentage. Operators outside 1 to 12 give 0, which callers
    // read as no summary function.
    static const uint8_t codes[13] = {0, 1, 2, 45, 3, 4, 5, 11, 12, 44, 43, 41, 42};
    return op >= 1 && op <= 12 ? codes[op] : 0;
}

void rtm_list_add_unique(std::vector<rtm_column *> &list, rtm_column *column)
{
    // The order of first appearance is kept, and the dependency lists built from these reads
    // follow it.
    if (std::find(list.begin(), list.end(), column) == list.end())
        list.push_back(column);
}

void rtq_add_computed_column(rtm_column *column, rtm_query &query)
{
    // Columns without a computation, such as database columns and parameters, are passed over.
    // Duplicates are not looked for, so that is up to the caller.
    if (column->computation >= 0)
        query.computed.push_back(column);
}

rtm_column *rtm_find_column_by_id(const rtm_model &model, int32_t item_id)
{
    // The search goes from start to end because the list is not sorted throughout: temporary and
    // synthetic columns stand at its end. Callers must expect null for an unknown id.
    for (rtm_column *c : model.columns)
        if (c->item_id == item_id)
            return c;
    return nullptr;
}

int32_t rtm_column_depends_on(const rtm_model &model, const rtm_column *a, const rtm_column *b)
{
    // The search follows direct and indirect dependencies but does not go through a placeholder,
    // though it can find one as b. It keeps no record of where it has been, so it ends only
    // because rtm_check_cycles has refused cycles.
    if (!a || a->computation < 0 || a->kind == RTM_COL_PLACEHOLDER || a->kind == RTM_COL_ENGINE)
        return 0;
    for (const rtm_column *d : model.computations[static_cast<size_t>(a->computation)].dependencies)
        if (d == b || rtm_column_depends_on(model, d, b))
            return 1;
    return 0;
}

void rtm_order_insert_index(const rtm_model &model, std::vector<uint16_t> &order, const rtm_computation &c)
{
    if (c.kind == 6) {
        order.push_back(c.index);
        return;
    }
    // The new entry goes right after the last one it depends on. With X and Y in the order and a
    // new one that reads X, the result is X, new, Y. One that depends on nothing in the order goes
    // to the front, ahead of entries that may read it. Placeholders are added at the end instead.
    size_t at = 0;
    for (size_t i = 0; i < order.size(); ++i)
        if (rtm_column_depends_on(model, c.column, model.computations[order[i]].column))
            at = i + 1;
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), c.index);
}

void rtm_order_insert_entry(const rtm_model &model, std::vector<rtm_reset_record> &list, rtm_reset_record record)
{
    const rtm_column *column = model.computations[record.computation].column;
    // The same rule as in rtm_order_insert_index, but for reset records and without the exception
    // for placeholders.
    size_t at = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (rtm_column_depends_on(model, column, model.computations[list[i].computation].column))
            at = i + 1;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(record));
}

// The swap with an empty list gives the memory back, which clear would not have to do.
void rtq_free_bind_names(rtm_query &query) { std::vector<std::string>().swap(query.bind_names); }

void rtm_release_lists(rtm_model &model, rtm_query &query)
{
    if (query.statement)
        rofree(model.session, query.statement, 1, nullptr);
    // The pointer is cleared so that a second release, for instance from the destructor after an
    // explicit call, does not free the statement again.
    query.statement = nullptr;
    rtq_free_bind_names(query);
    rtq_close_data_cursor(model, query);
}

void rtm_release_page_layout(rtm_model &model)
{
    // Each region's instances destroy the graphics objects the formatter's side made for them.
    for (std::unique_ptr<rti_instance> &region : model.layout.regions)
        rtinst_free_tree(model.rc, region);
    model.layout.named.clear();
}

void rtm_release_runtime_model(rtm_model &model)
{
    // An entry is removed just when the list still holds this model's own. If another run has
    // since put its value under the same name, that one stays. The removal must come before the
    // values are freed, because the list points into them.
    for (auto &v : model.parameter_values)
        if (model.parameters && cauplsget(model.context, model.parameters, v->name.c_str()) ==
                                    reinterpret_cast<uintptr_t>(&v->entry))
            cauplsremove(model.context, model.parameters, v->name.c_str());
    model.parameter_values.clear();
    for (auto &q : model.queries)
        rtm_release_lists(model, *q);
    // The compiled code is released before the references themselves go, since the call needs
    // their code pointer and the model's compiler.
    for (auto &ref : model.unit_refs)
        rtm_release_unit_ref(model.rc, *ref, model.compiler);
    model.unit_refs.clear();
    for (rtm_computation &c : model.computations)
        rtformula_free(model.rc, c.formula);
    rtm_release_page_layout(model);
}

// The destructor releases whatever is still held, so a build that fails half way cleans up simply
// by dropping its model.
rtm_model::~rtm_model() { rtm_release_runtime_model(*this); }

namespace {

// An empty model over the definition with what the run hands the build.
std::unique_ptr<rtm_model> rtm_create_model(run_context *rc, rtm_definition &def, const rtm_build_settings &settings)
{
    auto m = std::make_unique<rtm_model>();
    m->rc = rc;
    // The model keeps a pointer to the definition and does not own it, so the definition must not
    // be destroyed or moved while the model needs it. The date is copied, and seven bytes are read
    // from the settings.
    m->def = &def;
    m->current_date.assign(settings.current_date, settings.current_date + 7);
    m->session = settings.session;
    m->context = settings.context ? settings.context : rc->ca;
    // Texts the query manager makes for the model are released with the C allocator.
    static ro_memory plain_memory{std::free, std::realloc};
    m->memory = settings.memory ? settings.memory : &plain_memory;
    m->logon = settings.logon;
    m->array_option = settings.array_option;
    m->parameters = settings.parameters;
    m->server_kind = settings.server_kind;
    m->data_source = settings.data_source;
    m->data_caller = settings.data_caller;
    m->compiler = settings.units;
    m->bitmap = settings.bitmap;
    m->run_flags = settings.run_flags;
    return m;
}

}  // namespace

int32_t rtm_build_runtime_model(run_context *rc, rtm_definition &def, const rtm_build_settings &settings,
                                std::unique_ptr<rtm_model> &out)
{
    // A model the caller still holds in out is released before the new one is begun. After a
    // failure out stays empty.
    out.reset();
    std::unique_ptr<rtm_model> m = rtm_create_model(rc, def, settings);
    Build b{rc, *m, def};
    int32_t r = build_steps(b, settings);
    // The model is destroyed before the temporary objects are taken out of the definition, as its
    // columns and unit references may still point at them at this stage. A successful build has
    // cleared those pointers itself.
    if (r) {
        for (rtm_column *c : m->columns)
            c->definition = nullptr;
        m.reset();
    }
    // The objects made for the run leave the definition again, success or not.
    defmod_purge_marked_objects(def);
    if (!r)
        out = std::move(m);
    return r;
}
