// The record-group built-ins of form code: finding, creating (empty or from a query),
// populating and deleting a form's groups, their columns, rows, cells and selection. A group
// is named by its id (run-time groups negative), a column by (group id << 16) + position.
#include <cstring>

#include "builtin_values.h"
#include "ca_check.h"
#include "icrg.h"
#include "ifpfu_groups.h"
#include "ifz.h"

namespace {

enum : int32_t { kNoAction = 2, kTruncated = 3 };
enum : int32_t { kCharColumn = 1300, kDateColumn = 1301, kNumberColumn = 1302, kLongColumn = 1303 };

icrg_group **chain_of(pifgc e) { return e->ifgc_cfm ? &e->ifgc_cfm->groups : nullptr; }

icrg_group *by_id(pifgc e, int32_t id)
{
    icrg_group **head = chain_of(e);
    icrg_group *g = nullptr;
    if (head) ic_find_group_by_id(e->common, id, *head, &g);
    return g;
}

// A group name is an object name of at most 30 characters not yet used by a group.
bool name_free(pifgc e, const std::string &name)
{
    if (name.empty() || name.size() > 30) return false;
    if (ics_valid_name_length(e->common, name.c_str(), name.size(), 0) != name.size()) return false;
    icrg_group *g = nullptr;
    icrg_group **head = chain_of(e);
    return !(head && ic_find_group_by_name(e->common, name.c_str(), name.size(), *head, &g) == 0);
}

void append(pifgc e, icrg_group *g)
{
    icrg_group **at = chain_of(e);
    while (*at) at = &(*at)->next;
    *at = g;
}

std::string upper(pifgc e, const std::string &name)
{
    std::string out(name.size() + 1, '\0');
    ics_copy_fold(e->common, out.data(), name.c_str(), name.size(), 1, 1);
    out.resize(std::strlen(out.c_str()));
    return out;
}

int32_t fail(pifgc e, int32_t row, const char *argument = nullptr)
{
    if (argument)
        ifzmsg_issue(e, row, argument);
    else
        ifzmsg_issue(e, row);
    return 1;
}

// The group and column position of a column id.
icrg_group *column_group(pifgc e, int32_t column_id, int32_t *position)
{
    *position = column_id & 0xFFFF;
    return by_id(e, column_id >> 16);
}

int32_t populate(pifgc e, icrg_group *g, ibfrun_value *out, const std::string *query)
{
    int32_t error = 0;
    const int32_t s = query ? ifpfu_populate_with_query(e, g, query->data(), query->size(), &error)
                            : ifpfu_populate_group(e, g, &error);
    if (s == 0 || s == ICRG_NO_ROWS) {
        ifkr_group_flag4_set(g, 1);
        out[0].integer = s == ICRG_NO_ROWS ? 1403 : 0;
        return 0;
    }
    if (error != 0 && error != 1403) {
        // A database error is the result: the built-in itself succeeds.
        out[0].integer = error;
        return 0;
    }
    return fail(e, 249);
}

}  // namespace

int32_t ibrg_run_group_builtin(ipgch, pifgc e, int32_t code, ibfrun_value *in, ibfrun_value *out)
{
    hicgc c = e->common;
    switch (code) {
    case IBFRUN_FIND_GROUP: {
        icrg_group **head = chain_of(e);
        icrg_group *g = nullptr;
        if (!head || ic_find_group_by_name(c, in[0].text.c_str(), in[0].text.size(), *head, &g)) {
            out[0].null = 1;
            return 1;
        }
        return icrg_get_id(c, g, &out[0].integer);
    }
    case IBFRUN_FIND_COLUMN_C_TO_I: {
        const size_t dot = in[0].text.find('.');
        icrg_group **head = chain_of(e);
        icrg_group *g = nullptr;
        int32_t position = 0;
        if (dot == std::string::npos || !head ||
            ic_find_group_by_name(c, in[0].text.c_str(), dot, *head, &g) ||
            icrg_column_index(c, g, in[0].text.c_str() + dot + 1, in[0].text.size() - dot - 1, &position)) {
            out[0].null = 1;
            return 1;
        }
        out[0].integer = int32_t(uint32_t(g->id) << 16) + position;
        return 0;
    }
    case IBFRUN_CREATE_GROUP: case IBFRUN_CREATE_GROUP_FROM_QUERY: {
        if (!chain_of(e) || !name_free(e, in[0].text)) return fail(e, 245, in[0].text.c_str());
        const std::string name = upper(e, in[0].text);
        icrg_group *g = nullptr;
        const int32_t s = code == IBFRUN_CREATE_GROUP ? icrg_create(c, name.c_str(), name.size(), &g)
                                                      : ifpfu_create_query_group(e, name.c_str(), name.size(), &g,
                                                                                 in[1].text.c_str(), in[1].text.size());
        if (s != 0) return fail(e, 245, in[0].text.c_str());
        append(e, g);
        out[0].integer = g->id;
        return 0;
    }
    case IBFRUN_DELETE_GROUP: {
        icrg_group *g = in[0].integer > 0 ? nullptr : by_id(e, in[0].integer);
        if (!g) return fail(e, 248);
        ifpfu_delete_group(e, g, 1);
        return 0;
    }
    case IBFRUN_POPULATE_GROUP: case IBFRUN_POPULATE_GROUP_WITH_QUERY: {
        icrg_group *g = by_id(e, in[0].integer);
        if (!g) return fail(e, 249);
        return populate(e, g, out, code == IBFRUN_POPULATE_GROUP_WITH_QUERY ? &in[1].text : nullptr);
    }
    case IBFRUN_ADD_GROUP_COLUMN: {  // (id, type, name, width)
        icrg_group *g = by_id(e, in[0].integer);
        if (!g || in[2].text.size() > 30) return fail(e, 252);
        int32_t kind, width;
        switch (in[1].integer) {
        case kCharColumn: kind = ICRG_CHAR, width = in[3].null ? 0 : in[3].integer; break;
        case kDateColumn: kind = ICRG_DATE, width = 8; break;
        case kNumberColumn: kind = ICRG_NUMBER, width = 23; break;
        case kLongColumn: kind = ICRG_LONG, width = -1; break;
        default: return fail(e, 252);
        }
        const int32_t s = icrg_add_column(c, g, kind, in[2].text.c_str(), in[2].text.size(), width, 0);
        if (s != 0) {
            out[0].integer = s;
            return fail(e, 252);
        }
        out[0].integer = int32_t(uint32_t(g->id) << 16) + g->icrg_col;
        return 0;
    }
    case IBFRUN_ADD_GROUP_ROW: {
        icrg_group *g = by_id(e, in[0].integer);
        if (!g) return fail(e, 253);
        const int32_t row = in[1].integer == -2 ? g->row_count + 1 : in[1].integer;
        if (icrg_add_row_values(c, g, row, 0, nullptr)) return fail(e, 253);
        ifkr_group_flag4_set(g, 1);
        return 0;
    }
    case IBFRUN_DELETE_GROUP_ROW: {
        icrg_group *g = by_id(e, in[0].integer);
        if (!g) return fail(e, 250);
        const int32_t s = in[1].integer == -1 ? icrg_delete_rows(c, g) : icrg_delete_row(c, g, in[1].integer);
        if (s) return fail(e, 250);
        ifkr_group_flag4_set(g, 1);
        return 0;
    }
    case IBFRUN_GET_GROUP_ROW_COUNT: {
        icrg_group *g = by_id(e, in[0].integer);
        if (!g) return fail(e, 258);
        out[0].integer = icrg_row_count(c, g);
        return 0;
    }
    case IBFRUN_RESET_GROUP_SELECTION: {
        icrg_group *g = by_id(e, in[0].integer);
        if (!g) return fail(e, 251);
        icrg_clear_marks(c, g);
        return 0;
    }
    case IBFRUN_SET_GROUP_SELECTION: case IBFRUN_UNSET_GROUP_SELECTION: {
        icrg_group *g = by_id(e, in[0].integer);
        const int32_t row = code == IBFRUN_SET_GROUP_SELECTION ? 261 : 333;
        if (!g) return fail(e, row);
        if ((code == IBFRUN_SET_GROUP_SELECTION ? icrg_mark_row : icrg_unmark_row)(c, g, in[1].integer))
            return fail(e, row);
        return 0;
    }
    case IBFRUN_GET_GROUP_SELECTION_COUNT: {
        icrg_group *g = by_id(e, in[0].integer);
        if (!g) return fail(e, 259);
        out[0].integer = icrg_mark_count(c, g);
        return 0;
    }
    case IBFRUN_GET_GROUP_SELECTION: {
        icrg_group *g = by_id(e, in[0].integer);
        if (!g || icrg_marked_row(c, g, in[1].integer, &out[0].integer)) return fail(e, 260);
        return 0;
    }
    case IBFRUN_GET_GROUP_CHAR_CELL: case IBFRUN_GET_GROUP_DATE_CELL: case IBFRUN_GET_GROUP_NUMBER_CELL: {
        int32_t position = 0;
        icrg_group *g = column_group(e, in[0].integer, &position);
        if (!g) return fail(e, 257);
        int32_t kind = code == IBFRUN_GET_GROUP_CHAR_CELL   ? ICRG_CHAR
                       : code == IBFRUN_GET_GROUP_DATE_CELL ? ICRG_DATE
                                                            : ICRG_NUMBER;
        icrg_column *col = position >= 1 && position <= g->icrg_col ? icrg_column_at(c, g, position) : nullptr;
        if (kind == ICRG_CHAR && col && col->datatype == ICRG_LONG) kind = ICRG_LONG;
        const void *value = nullptr;
        size_t length = 0;
        if (icrg_get_cell_value(c, g, position, in[1].integer, &value, &length, kind)) return fail(e, 257);
        if (!value) {
            out[0].null = 1;
            return 0;
        }
        if (kind == ICRG_LONG) length = strnlen(static_cast<const char *>(value), length);
        if (kind == ICRG_CHAR || kind == ICRG_LONG) {
            out[0].text.assign(static_cast<const char *>(value), length);
            out[0].null = length == 0;
            if (int32_t(length) > out[0].maximum) {
                out[0].text.clear();
                out[0].null = 1;
                return kTruncated;
            }
        } else if (kind == ICRG_DATE) {
            std::memcpy(out[0].date, value, length < 7 ? length : 7);
        } else {
            out[0].number_length = uint32_t(length < 21 ? length : 21);
            std::memcpy(out[0].number, value, out[0].number_length);
        }
        return 0;
    }
    case IBFRUN_SET_GROUP_CHAR_CELL: case IBFRUN_SET_GROUP_DATE_CELL: case IBFRUN_SET_GROUP_NUMBER_CELL: {
        int32_t position = 0;
        icrg_group *g = column_group(e, in[0].integer, &position);
        if (!g) return 1;
        icrg_column *col = position >= 1 && position <= g->icrg_col ? icrg_column_at(c, g, position) : nullptr;
        int32_t s;
        if (code == IBFRUN_SET_GROUP_CHAR_CELL) {
            const int32_t kind = col && col->datatype == ICRG_LONG ? ICRG_LONG : ICRG_CHAR;
            s = icrg_set_cell_value(c, g, position, in[1].integer, in[2].text.data(), kind,
                                    in[2].null ? 0 : in[2].text.size());
        } else if (code == IBFRUN_SET_GROUP_DATE_CELL) {
            s = icrg_set_cell_value(c, g, position, in[1].integer, in[2].date, ICRG_DATE, in[2].null ? 0 : 7);
        } else {
            s = icrg_set_cell_value(c, g, position, in[1].integer, in[2].number, ICRG_NUMBER,
                                    in[2].null ? 0 : in[2].number_length);
        }
        if (s) return 1;
        ifkr_group_flag4_set(g, 1);
        return 0;
    }
    case IBFRUN_GET_GROUP_RECORD_NUMBER_ID: case IBFRUN_GET_GROUP_RECORD_NUMBER_IC:
    case IBFRUN_GET_GROUP_RECORD_NUMBER_IO: {
        int32_t position = 0;
        icrg_group *g = column_group(e, in[0].integer, &position);
        if (!g) return 1;
        icrg_column *col = position >= 1 && position <= g->icrg_col ? icrg_column_at(c, g, position) : nullptr;
        int32_t s;
        if (code == IBFRUN_GET_GROUP_RECORD_NUMBER_IC) {
            const int32_t kind = col && col->datatype == ICRG_LONG ? ICRG_LONG : ICRG_CHAR;
            s = icrg_find_row(c, g, position, in[1].text.data(), kind, in[1].null ? 0 : in[1].text.size(),
                              &out[0].integer);
        } else if (code == IBFRUN_GET_GROUP_RECORD_NUMBER_ID) {
            s = icrg_find_row(c, g, position, in[1].date, ICRG_DATE, in[1].null ? 0 : 7, &out[0].integer);
        } else {
            s = icrg_find_row(c, g, position, in[1].number, ICRG_NUMBER, in[1].null ? 0 : in[1].number_length,
                              &out[0].integer);
        }
        return s ? 1 : 0;
    }
    default:
        return kNoAction;
    }
}
