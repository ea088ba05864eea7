// Each query of a report becomes one query manager statement for the run: the query's text,
// its data links carried out either as conditions the query manager writes into the SELECT
// text or as sort keys by which the data cache matches parent and child records, the ORDER
// BY text made from the query's sort keys, and the array size.
//
// A query whose rows the calling product passes as a data parameter gets a data cursor of
// the tools integration instead, with descriptors for its select positions.
//
// Entry points: rtq_open_statement, rtq_close_data_cursor, rtq_add_break_sort_key,
// rtq_build_order_by, rtq_link_operator_code.
#include <stdio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ca_sqltok.h"
#include "definition.h"
#include "jorvane.h"
#include "mm_segment.h"
#include "query_files.h"
#include "run_model.h"
#include "k25_messages.h"

namespace {

enum { TOKEN_BIND_MARKER = 391 };

// The names that follow a bind marker in a query text.
std::vector<std::string> rtq_collect_bind_names(ca_context *context, const char *text, int32_t dialect)
{
    std::vector<std::string> names;
    // A bind marker is a colon, so a text without one need not be scanned.
    ca_token_stream *tokens = nullptr;
    if (!context || !std::strchr(text, ':') || qm_tokenize(context, text, dialect, &tokens) != 0 || !tokens)
        return names;
    const int32_t n = calpnitems(context, tokens->tokens);
    for (int32_t i = 0; i + 1 < n; ++i) {
        const auto *t = reinterpret_cast<const ca_token *>(calpitem(context, tokens->tokens, i));
        const auto *next = reinterpret_cast<const ca_token *>(calpitem(context, tokens->tokens, i + 1));
        if (t->type == TOKEN_BIND_MARKER && next->type == CAKA_IDENTIFIER)
            names.emplace_back(tokens->text + next->offset, next->length);
    }
    cakpdestroy(context, tokens);
    return names;
}

// The link's parent column is one of the query text's bind variables.
bool rtq_column_is_bound(const rtm_column &parent, const std::vector<std::string> &bound)
{
    return std::any_of(bound.begin(), bound.end(),
                       [&](const std::string &b) { return strcasecmp(b.c_str(), parent.display_name.c_str()) == 0; });
}

// The query was attached to the synthetic query of a cross product.
bool rtq_query_is_matrix_child(const rtm_query &query)
{
    return query.attached_to && query.attached_to->kind == RTO_CROSS_QUERY;
}

int32_t dialect_of(int32_t server_kind) { return server_kind == 7 ? 1 : server_kind == 6 ? 2 : 0; }

// A compound query's link conditions go into every branch, each naming the column by the
// text its own branch selects (a column's own name is the result's, which a branch that
// aliases its table need not know). Each column by select position takes its item's text in every branch, when
// every branch has as many items as the query's select list.
int32_t rtq_select_list_columns(rtm_model &model, const std::string &text, const std::vector<rtm_column *> &by_position)
{
    std::vector<std::vector<std::string>> branches;
    auto collect = [](void *user, uint32_t branch, uint16_t position, const char *item) {
        auto &b = *static_cast<std::vector<std::vector<std::string>> *>(user);
        if (branch >= b.size())
            b.resize(branch + 1);
        if (position > b[branch].size())
            b[branch].resize(position);
        b[branch][position - 1] = item;
    };
    const uint32_t r = qm_compound_select_items(model.session, model.context, model.memory, text.c_str(),
                                                model.parameters, dialect_of(model.server_kind), collect, &branches);
    if (r == 2)
        return rtm_fail(model.rc, K25_QUERYS_TEXT_CANNOT_BE_READ);
    if (r || branches.size() < 2)
        return 0;
    for (const std::vector<std::string> &b : branches)
        if (b.size() != by_position.size())
            return 0;
    for (size_t p = 0; p < by_position.size(); ++p) {
        if (!by_position[p])
            continue;
        for (const std::vector<std::string> &b : branches)
            by_position[p]->branch_names.push_back(b[p]);
    }
    return 0;
}

char *context_text(ca_context *context, const std::string &s)
{
    auto *t = static_cast<char *>(context->allocate(context, s.size() + 1));
    if (t)
        std::memcpy(t, s.c_str(), s.size() + 1);
    return t;
}

const char *op_text(uint16_t code)
{
    switch (code) {
    case ROS_OP_GT: return ">";
    case ROS_OP_LT: return "<";
    case ROS_OP_EQ: return "=";
    case ROS_OP_LIKE: return "LIKE";
    case ROS_OP_NOT_GT: return "NOT >";
    case ROS_OP_NOT_LT: return "NOT <";
    case ROS_OP_NOT_EQ: return "NOT =";
    case ROS_OP_NOT_LIKE: return "NOT LIKE";
    default: return "?";
    }
}

struct Link {
    std::vector<std::string> columns;  // the child column's text in each branch of the query
    std::string parameter;  // the parent column's name
    uint16_t op;
    uint8_t clause;
};

void free_conditions(ca_context *context, ros_condition *conditions, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        ros_condition &c = conditions[i];
        if (c.columns) {
            for (int32_t k = 0; k < calpnitems(context, c.columns); ++k)
                std::free(reinterpret_cast<void *>(calpitem(context, c.columns, k)));
            calpdestroy(context, c.columns);
        }
        std::free(c.parameter);
    }
    std::free(conditions);
}

// The descriptors the data cursor fills: one per select position, named by the column's
// select expression, text (long text for a long column) of the column's width.
void make_data_columns(rtm_query &query, std::vector<nndt_column *> &by_position)
{
    uint16_t count = 0;
    for (rtm_column *c : query.keys.columns)
        if (c->kind == RTM_COL_DATABASE)
            count = std::max(count, c->select_position);
    by_position.assign(count, nullptr);
    for (rtm_column *c : query.keys.columns) {
        if (c->kind != RTM_COL_DATABASE || !c->select_position || by_position[c->select_position - 1])
            continue;
        auto *d = new nndt_column;
        d->type = c->value_type == 8 ? 8 : 1;
        d->name = strdup(c->name.c_str());
        d->max_size = c->width;
        d->value = static_cast<uint8_t *>(calloc(size_t(c->width) + 1, 1));
        by_position[c->select_position - 1] = d;
        query.data_columns.push_back(d);
    }
}

}  // namespace

void rtq_close_data_cursor(rtm_model &, rtm_query &query)
{
    if (query.data_cursor)
        nndtfre(query.data_cursor, 0);
    query.data_cursor = nullptr;
    for (nndt_column *d : query.data_columns) {
        std::free(d->name);
        std::free(d->value);
        delete d;
    }
    query.data_columns.clear();
}

uint16_t rtq_link_operator_code(uint8_t op)
{
    const bool negated = op & 0x01;
    if (op & 0x08)
        return negated ? ((op & 0x02) ? 1 : 6) : ((op & 0x02) ? 7 : 0);
    if (op & 0x04)
        return negated ? ((op & 0x02) ? 0 : 7) : ((op & 0x02) ? 6 : 1);
    if (op & 0x02)
        return negated ? 8 : 2;
    if (op & 0x10)
        return negated ? 11 : 5;
    // No comparison bit: an equality, the designer's default link.
    return negated ? 8 : 2;
}

namespace {

// The position of a column's column in its group's column array, -1 when it is not there.
ptrdiff_t rtq_link_column_index(const rtm_column *column, const rtm_group &g)
{
    const auto at = std::find(g.columns.begin(), g.columns.end(), column);
    return at == g.columns.end() ? -1 : at - g.columns.begin();
}

// Where a new key of `level` goes in an index whose keys stand in ascending level order: a
// group's keys of one level keep its column order.
size_t rtq_sort_key_position(const rtm_column *column, const rtm_group *g, uint16_t level, const rtm_cache_index &x)
{
    for (size_t i = x.keys.size(); i-- > 0;) {
        const rtm_sort_key &k = x.keys[i];
        if (k.level > level)
            continue;
        if (k.level < level || !g)
            return i + 1;
        const ptrdiff_t theirs = rtq_link_column_index(k.column, *g), mine = rtq_link_column_index(column, *g);
        if (theirs >= 0 && (mine < 0 || theirs < mine))
            return i + 1;
    }
    return 0;
}

}  // namespace

int32_t rtq_add_break_sort_key(rtm_model &, rtm_query &query, rtm_column *column, uint16_t order, uint16_t code,
                               uint16_t level, rtm_column *link)
{
    std::vector<uint16_t> targets;
    rtm_group *g = column->owner_class == RTM_OWNER_GROUP ? column->group : nullptr;
    if (!g || g->query != &query) {
        for (uint16_t i = 0; i < query.keys.indexes.size(); ++i)
            targets.push_back(i);
    } else {
        targets = g->level_indexes;
        if (g->cross && g->cross->query == &query && std::find(targets.begin(), targets.end(), 0) == targets.end())
            targets.push_back(0);
    }
    for (uint16_t t : targets) {
        if (t >= query.keys.indexes.size())
            return -1;
        rtm_cache_index &x = query.keys.indexes[t];
        const size_t at = rtq_sort_key_position(column, g, level, x);
        rtm_sort_key key;
        key.column = column;
        key.key_length = 0;
        key.code = code;
        key.value_type = column->value_type;
        key.level = level;
        key.order = order;
        key.link = link;
        x.keys.insert(x.keys.begin() + static_cast<std::ptrdiff_t>(at), key);
        x.depth = std::max<uint16_t>(x.depth, static_cast<uint16_t>(level + 1));
    }
    return 0;
}

std::string rtq_build_order_by(const rtm_model &, const rtm_key_set &keys, uint16_t lowest)
{
    std::string text;
    if (keys.indexes.empty())
        return text;
    char item[32];
    for (const rtm_sort_key &k : keys.indexes[0].keys) {
        if (k.level < lowest || !k.column || k.column->kind != RTM_COL_DATABASE || !k.column->select_position)
            continue;
        snprintf(item, sizeof item, k.code == 19 ? "%u ASC," : "%u DESC,", k.column->select_position);
        text += item;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

namespace {

// The query's rows come from the calling product: no text and no connection are looked for,
// links need the select items' branch names, which a data parameter does not give.
int32_t open_data_cursor(rtm_model &model, rtm_query &query, const char *data_parameter)
{
    run_context *rc = model.rc;
    const char *name = query.definition->name.c_str();
    query.fed_by_data = 1;
    if (query.first_group)
        query.first_group->fed_by_data = 1;
    uint32_t width = 0;
    for (rtm_column *c : query.keys.columns)
        width += c->width;
    query.array_size = width ? std::max<uint32_t>(std::min<uint32_t>(model.array_option * 1024, 65535) / width, 1) : 1;
    query.array_size = std::min<uint32_t>(query.array_size, 128);
    if (query.link_child)
        return rtm_fail(rc, K25_QUERY_TAKES_ITS_ROWS_FROM_DATA, name);
    model.statement_texts[query.name].array_size = query.array_size;
    std::vector<nndt_column *> by_position;
    make_data_columns(query, by_position);
    if (rc->busy)
        rc->busy(rc, 0, 1);
    const uint32_t r = nndtnew(model.context, model.context, data_parameter, model.data_caller, model.data_source,
                               static_cast<uint16_t>(query.array_size), static_cast<uint16_t>(by_position.size()),
                               by_position.empty() ? nullptr : by_position.data(), &query.data_cursor);
    if (rc->busy)
        rc->busy(rc, 0, 0);
    if (r == NNDT_COLUMN_COUNT || r == NNDT_NO_MATCH)
        return rtm_fail(rc, K25_DATA_PARAMETER_PASSED_FOR_QUERY_DOES, name);
    if (r == NNDT_NO_MEMORY)
        return rtm_fail(rc, K25_THERE_IS_NOT_ENOUGH_MEMORY_FOR_77, name);
    if (r) {
        err_set_pending(rc, ERR_KIND_COMMON, r);
        return static_cast<int32_t>(r);
    }
    return 0;
}

// The query's database columns by select position, for the query manager to fetch into: each
// is entered in the model's values under its name in the report (upper case), by which bind
// references and links of other queries name it, and by which no other query's column goes.
int32_t make_statement_columns(rtm_model &model, rtm_query &query, std::vector<ros_column *> &by_position)
{
    ca_context *ctx = model.context;
    uint16_t count = 0;
    for (rtm_column *c : query.keys.columns)
        if (c->kind == RTM_COL_DATABASE)
            count = std::max(count, c->select_position);
    by_position.assign(count, nullptr);
    for (rtm_column *c : query.keys.columns) {
        if (c->kind != RTM_COL_DATABASE || !c->select_position)
            continue;
        const std::string key = rtm_upper_name(c->display_name);
        if (ros_column *shared = by_position[c->select_position - 1]) {
            // A second column of the report over the same select item answers to its own name.
            if (model.parameters)
                if (uint32_t e = cauplsput(ctx, model.parameters, nullptr, 0, key.c_str(),
                                           reinterpret_cast<uintptr_t>(shared))) {
                    err_set_pending(model.rc, ERR_KIND_COMMON, e);
                    return static_cast<int32_t>(e);
                }
            continue;
        }
        auto *v = static_cast<ros_column *>(ctx->allocate(ctx, sizeof(ros_column)));
        if (!v)
            return 271504897;
        *v = ros_column{};
        by_position[c->select_position - 1] = v;
        v->type = c->value_type;
        v->external_type = c->external_type;
        v->width = c->width;
        v->caller_position = c->select_position;
        v->name = context_text(ctx, key);
        v->display_name = context_text(ctx, c->display_name);
        v->expression = context_text(ctx, c->name);
        if (!v->name || !v->display_name || !v->expression)
            return 271504897;
        if (uint64_t(v->width) + 1 <= 0xFFFF) {
            v->capacity = v->width + 1;
            v->value = ctx->allocate(ctx, v->capacity);
        } else {
            v->capacity = model.long_chunk;
            v->value = mmmmsa(static_cast<ut_context *>(ctx->rem_context), model.long_chunk, nullptr);
            v->in_segment = 1;
        }
        if (!v->value)
            return 271504897;
        if (model.parameters)
            if (uint32_t e = cauplsput(ctx, model.parameters, nullptr, 0, v->name, reinterpret_cast<uintptr_t>(v))) {
                err_set_pending(model.rc, ERR_KIND_COMMON, e);
                return static_cast<int32_t>(e);
            }
    }
    return 0;
}

// Frees columns the query manager did not take, each name entered for them first.
void free_statement_columns(rtm_model &model, rtm_query &query, std::vector<ros_column *> &by_position)
{
    ca_context *ctx = model.context;
    for (rtm_column *c : query.keys.columns) {
        if (c->kind != RTM_COL_DATABASE || !c->select_position || c->select_position > by_position.size() ||
            !model.parameters)
            continue;
        const std::string key = rtm_upper_name(c->display_name);
        const uintptr_t v = reinterpret_cast<uintptr_t>(by_position[c->select_position - 1]);
        if (v && cauplsget(ctx, model.parameters, key.c_str()) == v)
            cauplsremove(ctx, model.parameters, key.c_str());
    }
    for (ros_column *v : by_position) {
        if (!v)
            continue;
        if (v->in_segment && v->value)
            mmmmsf(static_cast<ut_context *>(ctx->rem_context), static_cast<mmmm_segment *>(v->value));
        else
            ctx->free(ctx, v->value);
        ctx->free(ctx, v->name);
        ctx->free(ctx, v->display_name);
        ctx->free(ctx, v->expression);
        ctx->free(ctx, v);
    }
    by_position.clear();
}

// A failed statement becomes the run's pending error. The query manager keeps its message's
// arguments (the name of a bind variable without a value, the counts that differ) on the error
// stack of the session's own context, where the run's messages do not look: they become the
// message's arguments, so that the message says what failed.
int32_t statement_failure(rtm_model &model, uint32_t code)
{
    run_context *rc = model.rc;
    const ca_error_entry *top = caxerget(model.context, -1);
    if (top && top->code == code)
        for (int32_t i = 0; i < top->nparams && i < 10; ++i)
            err_set_message_arg(rc, i, top->params[i] ? top->params[i] : "", 1);
    err_set_pending(rc, ERR_KIND_COMMON, code);
    return static_cast<int32_t>(code);
}

}  // namespace

int32_t rtq_open_statement(rtm_model &model, rtm_query &query, const char *data_parameter)
{
    run_context *rc = model.rc;
    const rtm_defobj *d = query.definition;
    if (!d)
        return -1;
    if (data_parameter)
        return open_data_cursor(model, query, data_parameter);
    std::string text;
    if (const char *ext = d->t("EXT_QUERY"); ext && *ext) {
        text = rtm_read_external_query(rc, ext);
    } else if (const char *own = d->t("QUERY_TEXT")) {
        text = own;
    }
    if (text.empty())
        return rtm_fail(rc, K25_QUERY_HAS_NO_SELECT_STATEMENT, d->name.c_str());
    const char *net = d->t("NET_LOGON");
    const bool has_connect = (net && *net) || (rc->connect_string && *rc->connect_string);
    if (!has_connect && !model.logon)
        return rtm_fail(rc, K25_THERE_IS_NO_DATABASE_CONNECTION_FOR);

    uint32_t width = 0;
    for (rtm_column *c : query.keys.columns)
        width += c->width;
    query.array_size = width ? std::max<uint32_t>(model.array_option * 1024 / width, 1) : 1;

    std::vector<Link> conditions;
    // The text's bind variables, read once: the links need them before the statement does.
    std::vector<std::string> bound;
    bool have_bound = false;
    if (query.link_child) {
        std::vector<rtm_column *> by_position;
        for (rtm_column *c : query.keys.columns) {
            if (c->kind != RTM_COL_DATABASE || !c->select_position)
                continue;
            if (c->select_position > by_position.size())
                by_position.resize(c->select_position);
            if (!by_position[c->select_position - 1])
                by_position[c->select_position - 1] = c;
        }
        if (!by_position.empty() && by_position[0] && by_position[0]->branch_names.empty())
            if (int32_t r = rtq_select_list_columns(model, text, by_position))
                return r;
        bound = rtq_collect_bind_names(model.context, text.c_str(), dialect_of(model.server_kind));
        have_bound = true;
        for (uint32_t lid : model.def->links) {
            const rtm_defobj &l = *model.def->find(lid);
            const rtm_defobj *child = model.def->find(static_cast<uint32_t>(l.n("CHILD_ID")));
            if (!child || child->n("QUERY_ID") != query.item_id || !l.n("P_COLUMN") || !l.n("C_COLUMN"))
                continue;
            const uint8_t clause = static_cast<uint8_t>(l.n("CLAUSE"));
            if ((clause & 0x8) && dialect_of(model.server_kind) != 2)
                return rtm_fail(rc, K25_QUERY_LINKS_ITS_ROWS_THROUGH_START, d->name.c_str());
            rtm_column *parent = rtm_find_column_by_id(model, static_cast<int32_t>(l.n("P_COLUMN")));
            rtm_column *child_column = rtm_find_column_by_id(model, static_cast<int32_t>(l.n("C_COLUMN")));
            if (!parent || !child_column)
                return -1;
            const uint16_t op = rtq_link_operator_code(static_cast<uint8_t>(l.n("OPERATOR")));
            if (rtq_query_is_matrix_child(query) && (clause & 0x1) && op == ROS_OP_EQ && !d->n("MAX_ROWS") &&
                !rtq_column_is_bound(*parent, bound)) {
                if (int32_t r = rtq_add_break_sort_key(model, query, parent, 1, 19, 0, child_column))
                    return r;
                query.merged_by_cache = 1;
                continue;
            }
            std::vector<std::string> columns = child_column->branch_names;
            if (columns.empty())
                columns.push_back(child_column->name);
            conditions.push_back({columns, parent->display_name, op, clause});
        }
    }
    const std::string order_by = query.merged_by_cache ? "" : rtq_build_order_by(model, query.keys, query.link_child);

    query.text = text;
    query.bind_names = have_bound ? std::move(bound)
                                  : rtq_collect_bind_names(model.context, text.c_str(), dialect_of(model.server_kind));
    for (const Link &l : conditions)
        query.bind_names.push_back(l.parameter);

    rtm_model::statement_text &shown = model.statement_texts[query.name];
    shown.order_by = order_by;
    shown.array_size = query.array_size;
    for (const Link &l : conditions)
        shown.conditions.push_back(l.columns.front() + " " + op_text(l.op) + " :" + l.parameter);
    if (!model.session)
        return 0;

    ca_context *ctx = model.context;
    auto *o = static_cast<ros_options *>(ctx->allocate(ctx, sizeof(ros_options)));
    if (!o)
        return 271504897;
    if (net && *net)
        o->connect = context_text(ctx, net);
    else
        o->logon = model.logon;
    if (!conditions.empty()) {
        o->condition_count = static_cast<uint16_t>(conditions.size());
        o->conditions = static_cast<ros_condition *>(ctx->allocate(ctx, conditions.size() * sizeof(ros_condition)));
        for (size_t i = 0; i < conditions.size(); ++i) {
            ros_condition &c = o->conditions[i];
            c.columns = calpcreate(ctx, 0, nullptr);
            for (const std::string &column : conditions[i].columns)
                calpinsert(ctx, c.columns, -2, reinterpret_cast<uintptr_t>(context_text(ctx, column)));
            c.parameter = context_text(ctx, conditions[i].parameter);
            c.op = conditions[i].op;
            c.where = conditions[i].clause & 0x1;
            c.start_with = (conditions[i].clause & 0x8) ? 1 : 0;
            c.having = (conditions[i].clause & 0x2) ? 1 : 0;
        }
    }
    if (d->n("MAX_ROWS")) {
        o->flags |= ROS_OPT_MAX_ROWS;
        o->max_rows = static_cast<uint32_t>(d->n("MAX_ROWS"));
    }
    o->flags |= ROS_OPT_ARRAY_SIZE | ROS_OPT_SERVER_KIND | ROS_OPT_LONG_CHUNK | ROS_OPT_DIALECT | ROS_OPT_COLUMN_FLAGS;
    o->array_size = query.array_size;
    if (!order_by.empty()) {
        o->flags |= ROS_OPT_ORDER_BY;
        o->order_by = context_text(ctx, order_by);
    }
    o->server_kind = model.server_kind;
    o->long_chunk = model.long_chunk;
    o->dialect = dialect_of(model.server_kind);
    o->column_flags = ROS_COL_CLOSE_AT_END;
    // A debugging run has the database read the text as written before the report rewrites
    // it, so a statement it cannot take is named in the database's own words, and matches the
    // report's columns by name, warning of one narrower than what the query selects.
    if (rc->options && rc->options->rundebug)
        o->column_flags |= ROS_COL_PARSE_FIRST | ROS_COL_BY_NAME | ROS_COL_WARN_NARROW;
    std::vector<ros_column *> columns;
    if (int32_t e = make_statement_columns(model, query, columns)) {
        free_statement_columns(model, query, columns);
        free_conditions(ctx, o->conditions, o->condition_count);
        std::free(o->connect);
        std::free(o->order_by);
        std::free(o);
        return e;
    }
    if (rc->busy)
        rc->busy(rc, 0, 1);
    ros_statement *st = nullptr;
    uint32_t r = rosnew(model.session, ctx, model.memory, model.parameters, text.c_str(), o,
                        static_cast<uint16_t>(columns.size()), columns.empty() ? nullptr : columns.data(), &st, 0);
    if (rc->busy)
        rc->busy(rc, 0, 0);
    if (r == ROS_MSG_NARROW && st) {
        // A column narrower than what the query selects is a warning, said at once; the
        // statement stays open.
        for (const ca_error_entry *top = caxerget(ctx, -1); top && top->code == ROS_MSG_NARROW; top = caxerget(ctx, -1)) {
            err_set_message_arg(rc, 0, top->nparams > 0 && top->params[0] ? top->params[0] : "", 1);
            char said[512];
            int32_t size = sizeof said;
            err_format_message(rc, K25_COLUMN_OF_REPORT_IS_NARROWER_THAN, nullptr, 1, said, &size);
            err_emit_message(rc, said);
            caxerpop(ctx);
        }
        r = 0;
    }
    if (r || !st) {
        if (!st) {
            free_statement_columns(model, query, columns);
            free_conditions(ctx, o->conditions, o->condition_count);
            std::free(o->connect);
            std::free(o->order_by);
            std::free(o);
        }
        return statement_failure(model, r);
    }
    query.statement = st;
    return 0;
}

int32_t rtq_collect_read_columns(rtm_model &model, rtm_query &query)
{
    std::vector<rtm_column *> read;
    auto column_named = [&](const std::string &name) -> rtm_column * {
        auto found = model.by_name.find(rtm_upper_name(name));
        return found == model.by_name.end() ? nullptr : found->second;
    };
    for (const std::string &name : query.bind_names)
        if (rtm_column *c = column_named(name))
            rtm_list_add_unique(read, c);
    // A lexical reference pastes a column's text into the statement: it must name a
    // character or long column.
    ca_list *pieces = nullptr;
    if (rosplx(model.session, model.context, model.memory, query.text.c_str(), &pieces) == 0 && pieces) {
        int32_t result = 0;
        for (int32_t i = 0; i < calpnitems(model.context, pieces) && !result; ++i) {
            const auto *piece = reinterpret_cast<const ros_lexical_piece *>(calpitem(model.context, pieces, i));
            if (piece->kind != ROS_PIECE_REFERENCE)
                continue;
            rtm_column *c = column_named(piece->text);
            if (!c || (c->value_type != 1 && c->value_type != 8))
                result = rtm_fail(model.rc, K25_OBJECT_IS_USED_BY_REPORT_BUT);
            else
                rtm_list_add_unique(read, c);
        }
        rofrlx(model.session, model.context, model.memory, pieces);
        if (result)
            return result;
    }
    query.computed.clear();
    bool added = false;
    if (query.sort_columns && !query.keys.indexes.empty())
        for (const rtm_sort_key &k : query.keys.indexes[0].keys)
            if (k.link && k.column->computation >= 0) {
                rtq_add_computed_column(k.column, query);
                added = true;
            }
    for (rtm_column *c : read) {
        rtq_add_computed_column(c, query);
        added = true;
        if (query.link_child && c->owner_class == RTM_OWNER_GROUP)
            if (int32_t r = rtq_add_break_sort_key(model, query, c, 1, 19, 0, nullptr))
                return r;
    }
    if (query.link_child && !added) {
        rtm_column *one = rtm_add_constant_column(model);
        return rtq_add_break_sort_key(model, query, one, 1, 19, 0, nullptr);
    }
    return 0;
}
