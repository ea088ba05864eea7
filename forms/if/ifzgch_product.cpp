// The callbacks through which a product started by RUN_PRODUCT reaches back into the running
// form: its record groups described and fetched by name, the logon texts of the connection,
// its messages shown, and a drawing delivered into a chart item. Each answers a status word
// and never raises.
#include <cstring>

#include "icrg.h"
#include "ifz.h"
#include "parameter_lists.h"

namespace {

icrg_group *group_of(iigc_context *context, const char *name)
{
    pifgc e = context->engine;
    icrg_group *g = nullptr;
    if (!e || !e->ifgc_cfm || !name) return nullptr;
    ic_find_group_by_name(e->common, name, std::strlen(name), e->ifgc_cfm->groups, &g);
    return g;
}

bool context_ok(const iigc_context *context) { return context && context->type_code == 7 && context->engine; }

int32_t type_code(int32_t datatype)
{
    switch (datatype) {
    case ICRG_CHAR: return 1;
    case ICRG_DATE: return 12;
    case ICRG_NUMBER: return 2;
    default: return -1;
    }
}

int32_t describe(iigc_context *context, icrg_group *g, int32_t column, int32_t *width, int32_t *type, char *name,
                 int32_t *name_length, int32_t *first, int32_t *second)
{
    if (column < 1 || column > g->icrg_col) return IFZGCH_BAD_COLUMN;
    icrg_column *col = icrg_column_at(context->engine->common, g, column);
    if (!col) return IFZGCH_BAD_COLUMN;
    const int32_t code = type_code(col->datatype);
    if (code < 0 || col->name_length == 0 || col->name_length > *name_length) return IFZGCH_FAILED;
    std::memcpy(name, col->name, col->name_length);
    *name_length = col->name_length;
    *width = col->width;
    *type = code;
    *first = 0;
    *second = 1;
    return 0;
}

// Columns 1 to count of a row into one element each.
int32_t fetch(iigc_context *context, icrg_group *g, int32_t row, int32_t columns, const int32_t *capacities,
              int32_t *types, void **values, int32_t *lengths, int32_t *nulls)
{
    hicgc c = context->engine->common;
    for (int32_t k = 0; k < columns; ++k) {
        icrg_column *col = k + 1 <= g->icrg_col ? icrg_column_at(c, g, k + 1) : nullptr;
        if (!col) return IFZGCH_BAD_COLUMN;
        const int32_t code = type_code(col->datatype);
        if (code < 0) return IFZGCH_FAILED;
        types[k] = code;
    }
    for (int32_t k = 0; k < columns; ++k) {
        icrg_column *col = icrg_column_at(c, g, k + 1);
        const void *value = nullptr;
        size_t length = 0;
        if (icrg_get_cell_value(c, g, k + 1, row, &value, &length, col->datatype) != 0) return IFZGCH_FAILED;
        if (!value || length == 0) {
            nulls[k] = 1;
            continue;
        }
        nulls[k] = 0;
        const size_t n = length < size_t(capacities[k]) ? length : size_t(capacities[k]);
        std::memcpy(values[k], value, n);
        lengths[k] = int32_t(n);
    }
    return 0;
}

}  // namespace

int32_t ifzgch_product_describe_column(iigc_context *context, const char *group, int32_t column, int32_t *width,
                                       int32_t *type, char *name, int32_t *name_length, int32_t *first,
                                       int32_t *second)
{
    if (!context_ok(context) || !width || !type || !name || !name_length || *name_length <= 0 || !first ||
        !second)
        return IFZGCH_FAILED;
    icrg_group *g = group_of(context, group);
    if (!g) return IFZGCH_NO_GROUP;
    return describe(context, g, column, width, type, name, name_length, first, second);
}

int32_t ifzgch_product_describe_columns(iigc_context *context, const char *group, int32_t first_column,
                                        int32_t *count, int32_t *widths, int32_t *types, char **names,
                                        int32_t *name_lengths, int32_t *firsts, int32_t *seconds)
{
    if (!context_ok(context) || !count || !widths || !types || !names || !name_lengths || !firsts || !seconds)
        return IFZGCH_FAILED;
    icrg_group *g = group_of(context, group);
    if (!g) return IFZGCH_NO_GROUP;
    if (first_column < 1 || first_column > g->icrg_col) return IFZGCH_BAD_COLUMN;
    const int32_t last = first_column + *count - 1 < g->icrg_col ? first_column + *count - 1 : g->icrg_col;
    int32_t described = 0;
    for (int32_t column = first_column; column <= last; ++column, ++described) {
        const int32_t k = described;
        if (name_lengths[k] <= 0) return IFZGCH_FAILED;
        if (int32_t s = describe(context, g, column, &widths[k], &types[k], names[k], &name_lengths[k], &firsts[k],
                                 &seconds[k]))
            return s;
    }
    *count = described;
    return 0;
}

int32_t ifzgch_product_fetch_row(iigc_context *context, const char *group, int32_t row, int32_t columns,
                                 const int32_t *capacities, int32_t *types, void **values, int32_t *lengths,
                                 int32_t *nulls)
{
    if (!context_ok(context) || !capacities || !types || !values || !lengths || !nulls) return IFZGCH_FAILED;
    icrg_group *g = group_of(context, group);
    if (!g) return IFZGCH_NO_GROUP;
    if (columns < 1 || columns > g->icrg_col) return IFZGCH_BAD_COLUMN;
    if (g->row_count == 0) return IFZGCH_NO_ROWS;
    if (row < 1 || row > g->row_count) return IFZGCH_FAILED;
    return fetch(context, g, row, columns, capacities, types, values, lengths, nulls);
}

int32_t ifzgch_product_fetch_rows(iigc_context *context, const char *group, int32_t first_row, int32_t columns,
                                  int32_t *rows, const int32_t *capacities, int32_t *types, void **values,
                                  int32_t *lengths, int32_t *nulls)
{
    if (!context_ok(context) || !rows || !capacities || !types || !values || !lengths || !nulls)
        return IFZGCH_FAILED;
    icrg_group *g = group_of(context, group);
    if (!g) return IFZGCH_NO_GROUP;
    if (columns < 1 || columns > g->icrg_col) return IFZGCH_BAD_COLUMN;
    if (g->row_count == 0) return IFZGCH_NO_ROWS;
    if (first_row < 1 || first_row > g->row_count) return IFZGCH_FAILED;
    const int32_t last = first_row + *rows - 1 < g->row_count ? first_row + *rows - 1 : g->row_count;
    int32_t read = 0;
    for (int32_t row = first_row; row <= last; ++row, ++read) {
        const size_t at = size_t(read) * size_t(columns);
        if (int32_t s = fetch(context, g, row, columns, capacities + at, types + at, values + at, lengths + at,
                              nulls + at))
            return s;
    }
    *rows = read;
    return 0;
}

int32_t ifzgch_product_logon_texts(iigc_context *context, char *user, int32_t *user_length, char *password,
                                   int32_t *password_length)
{
    if (!context_ok(context) || !user || !user_length || !password || !password_length) return IFZGCH_FAILED;
    hicgc c = context->engine->common;
    const char *u = c->user_name ? c->user_name : "", *p = c->password ? c->password : "";
    *user_length = int32_t(std::strlen(u));
    *password_length = int32_t(std::strlen(p));
    std::memcpy(user, u, size_t(*user_length));
    std::memcpy(password, p, size_t(*password_length));
    return 0;
}

int32_t ifzgch_product_noop() { return 0; }

int32_t ifzgch_product_show_messages(iigc_context *context, void *, int32_t count, const ifzgch_message_text *texts)
{
    if (!context_ok(context)) return IFZGCH_BAD_CONTEXT;
    for (int32_t i = 0; i < count && texts; ++i) {
        std::string text(texts[i].text ? texts[i].text : "", size_t(texts[i].length > 0 ? texts[i].length : 0));
        ifzmsg_show_text(context->engine, text.c_str(), 1);
    }
    return 0;
}

int32_t ifzgch_product_deliver_chart(iigc_context *context, const void *, const void *, int32_t, void *, int32_t,
                                     uint32_t)
{
    if (!context_ok(context)) return IFZGCH_FAILED;
    // Chart items come with the item widgets: until then no form has one to draw into.
    if (!context->object_a) {
        ifzmsg_issue(context->engine, 320);
        return IFZGCH_FAILED;
    }
    if (!context->object_b) {
        ifzmsg_issue(context->engine, 265, "");
        return IFZGCH_FAILED;
    }
    return IFZGCH_FAILED;
}
