// Semantic analysis of the SQL statements of a unit: tables are described by the host from the
// target database and become row types, names inside a statement are tried as columns of the
// statement's tables (and the pseudo-columns ROWID, ROWLABEL, ROWNUM and LEVEL) before the
// ordinary resolution, and INTO, VALUES and SET lists are checked against their targets. A
// failing statement is reported as "SQL Statement ignored" and the analysis goes on.
#include "semantic/semantic_internal.h"

#include <cstring>

namespace ph2 {

namespace {

// Leaves the SQL context as it found it, however the statement ends.
struct SqlContext {
    Pass &p;
    bool sql;
    int32_t mode;
    size_t from;
    SqlContext(Pass &p_) : p(p_), sql(p_.sql), mode(p_.sql_mode), from(p_.from.size()) {}
    ~SqlContext()
    {
        p.sql = sql;
        p.sql_mode = mode;
        p.from.resize(from);
    }
};

}  // namespace

Decl *Pass::ph2_table_unit(const std::string &schema, const std::string &table)
{
    std::string key = schema.empty() ? table : schema + "." + table;
    auto it = tables.find(key);
    if (it != tables.end())
        return it->second;
    const pci_host_record *host = pci_host(s);
    if (!host || !host->describe_table)
        return nullptr;
    pci_column columns[256];
    int32_t n = host->describe_table(s, schema.c_str(), table.c_str(), columns, 256);
    if (n < 0)
        return nullptr;
    Type *row = new_type(TK::Row, key);
    scopes.push_back(std::make_unique<Scope>());
    row->fields = scopes.back().get();
    for (int32_t i = 0; i < n && i < 256; ++i) {
        const pci_column &c = columns[i];
        Type *t;
        if (c.type == 2) {
            t = new_type(TK::Number, "NUMBER");
            t->precision = c.precision > 0 ? c.precision : -1;
            t->scale = c.precision > 0 ? c.scale : -1000;
        } else if (c.type == 12) {
            t = new_type(TK::Date, "DATE");
        } else {
            t = new_type(TK::Char, "CHAR");
            t->length = c.length;
        }
        std::string name(c.name, strnlen(c.name, sizeof c.name));
        Decl *d = new_decl(DK::Column, name, 0);
        d->type = t;
        row->fields->enter(name, d);
        row->field_order.push_back(d);
    }
    Decl *d = new_decl(DK::Table, table, 0);
    d->type = row;
    d->database = true;
    tables[key] = d;
    ph2_depend(table, schema, 5);
    return d;
}

Decl *Pass::ph2_table_ref(uint32_t ref, std::string *alias)
{
    if (kind(ref) == Q_TABLE_REF) {
        *alias = sym(node(ref, A_NAME_VOID));
        ref = node(ref, A_NAME);
    }
    if (kind(ref) == Q_LINK)
        ref = node(ref, A_NAME);
    std::string schema, table;
    if (kind(ref) == D_SELECTED && kind(node(ref, A_NAME)) == DI_USED_NAME) {
        schema = sym(node(ref, A_NAME));
        table = sym(node(ref, A_DESIGNATOR_CHAR));
    } else if (kind(ref) == DI_USED_NAME) {
        table = sym(ref);
    } else {
        return nullptr;
    }
    if (alias->empty())
        *alias = table;
    Decl *t = ph2_table_unit(schema, table);
    if (!t)
        report_at(356, 3, ref, table);
    return t;
}

// A name as a column of the tables of the current query blocks, innermost first; the first
// table that has it wins, a second one in the same block makes it ambiguous (358) unless it is
// ROWNUM or LEVEL, which are then taken as ordinary names.
Decl *Pass::ph2_column(uint32_t name)
{
    if (from.empty())
        return nullptr;
    auto pseudo = [&](const std::string &n) -> Decl * {
        Type *t = nullptr;
        if (n == "ROWID" || n == "ROWLABEL") {
            t = new_type(TK::Char, "CHAR");
            t->length = n == "ROWID" ? 18 : 255;
        } else if (n == "ROWNUM" || n == "LEVEL") {
            t = new_type(TK::Number, "NUMBER");
        }
        if (!t)
            return nullptr;
        Decl *d = new_decl(DK::Column, n, name);
        d->type = t;
        return d;
    };
    if (kind(name) == D_SELECTED) {
        uint32_t prefix = node(name, A_NAME);
        if (kind(prefix) == D_SELECTED)
            return nullptr;
        std::string p = sym(prefix), c = sym(node(name, A_DESIGNATOR_CHAR));
        for (auto block = from.rbegin(); block != from.rend(); ++block)
            for (const TableUse &u : *block)
                if (u.alias == p || u.table->name == p) {
                    std::vector<Decl *> found = lookup_in(u.table->type->fields, c);
                    if (!found.empty())
                        return found.front();
                    if (Decl *d = pseudo(c))
                        return d;
                    report_at(414, 3, node(name, A_DESIGNATOR_CHAR), c, p);
                }
        return nullptr;
    }
    if (kind(name) != DI_USED_NAME)
        return nullptr;
    std::string n = sym(name);
    for (auto block = from.rbegin(); block != from.rend(); ++block) {
        Decl *hit = nullptr;
        for (const TableUse &u : *block) {
            std::vector<Decl *> found = lookup_in(u.table->type->fields, n);
            Decl *d = found.empty() ? pseudo(n) : found.front();
            if (!d)
                continue;
            if (hit) {
                if (n == "ROWNUM" || n == "LEVEL")
                    return nullptr;
                report_at(358, 3, name, n);
            }
            hit = d;
        }
        if (hit)
            return hit;
    }
    return nullptr;
}

// A select item's type: its expression's (an item written with an alias holds it as its name).
Type *Pass::ph2_item_type(uint32_t item)
{
    return ph2_type_expression(kind(item) == Q_TABLE_REF ? node(item, A_NAME) : item);
}

// A "*" (or "t.*") in a select list: one item per column of the table, each standing at the
// star.
void Pass::ph2_star_columns(const Decl *table, uint32_t star, std::vector<uint32_t> &items, std::vector<Type *> *types)
{
    for (Decl *c : table->type->field_order) {
        items.push_back(star);
        types->push_back(c->type);
    }
}

// `t.column` standing where the star `t.*` was written.
uint32_t Pass::star_column(uint32_t star, const std::string &column)
{
    int32_t slot = static_cast<int32_t>(star >> 16);
    uint32_t line = tresln(s, star), at = tresco(s, star);
    uint32_t table = tre_new_text_node(s, DI_USED_NAME, slot, line, at, sym(node(star, A_NAME)).c_str(),
                                       ptaa2b(L_SYMREP));
    uint32_t name = tre_new_text_node(s, DI_USED_NAME, slot, line, at, column.c_str(), ptaa2b(L_SYMREP));
    uint32_t selected = tre_new_node(s, D_SELECTED, slot, line, at);
    tre_set_node(s, selected, table, ptaa2b(A_NAME), A_NAME);
    tre_set_node(s, selected, name, ptaa2b(A_DESIGNATOR_CHAR), A_DESIGNATOR_CHAR);
    return selected;
}

// UPDATE ... SET (a, b) = (SELECT ...): as many select items as target columns (406), each
// fitting its column (384).
void Pass::ph2_subquery_targets(const std::vector<uint32_t> &targets, uint32_t subquery, const Decl *table)
{
    std::vector<Type *> items;
    ph2_query_columns(subquery, &items);
    if (items.size() != targets.size())
        ph2_report0(406, 3, subquery);
    level = -1;
    for (size_t i = 0; i < items.size(); ++i) {
        uint32_t n = targets[i];
        uint32_t c = kind(n) == D_SELECTED ? node(n, A_DESIGNATOR_CHAR) : n;
        Type *column = lookup_in(table->type->fields, symbol(c)).front()->type;
        if (!ph2_compatible(items[i], column, true, false)) {
            level = 0;
            report_at(384, 3, n, sym(c));
        }
    }
    level = 0;
}

// The select list of a query with its item types; the query block's tables are the column
// search start while it is analysed.
std::vector<uint32_t> Pass::ph2_query_columns(uint32_t query, std::vector<Type *> *types, uint32_t order_by)
{
    if (kind(query) == Q_SUBQUERY)
        query = node(query, A_EXP);
    if (kind(query) == Q_SET_OP) {
        std::vector<Type *> left, right;
        std::vector<uint32_t> l = ph2_query_columns(node(query, A_EXP1), &left);
        std::vector<uint32_t> r = ph2_query_columns(node(query, A_EXP2), &right);
        for (size_t i = 0; i < l.size() && i < r.size(); ++i) {
            Type *a = ph2_base_type(left[i]), *b = ph2_base_type(right[i]);
            if (a->kind != TK::Null && b->kind != TK::Null && a->kind != TK::Unknown && b->kind != TK::Unknown &&
                a != b)
                ph2_report0(399, 3, r[i]);
        }
        if (l.size() != r.size())
            report_at(398, 3, l.size() > r.size() ? l[r.size()] : r[l.size()]);
        *types = left;
        return l;
    }
    uint32_t block = node(query, A_EXP);
    from.emplace_back();
    for (uint32_t ref : list(node(block, AS_FROM), AS_LIST)) {
        std::string alias;
        if (Decl *t = ph2_table_ref(ref, &alias))
            from.back().push_back({alias, t});
    }
    if (uint32_t w = node(block, A_WHERE))
        ph2_expression(w, t_boolean);
    for (uint32_t g : list(node(block, AS_GROUP_BY), AS_LIST))
        ph2_expression(g);
    if (uint32_t h = node(block, A_HAVING))
        ph2_expression(h, t_boolean);
    if (uint32_t c = node(block, A_CONNECT_BY))
        ph2_type_expression(c);
    std::vector<uint32_t> items;
    std::vector<uint32_t> written = list(node(query, AS_EXP), AS_LIST);
    // A select list in parentheses is refused, and its elements are taken as the items.
    if (!written.empty() && kind(written.front()) == D_AGGREGATE) {
        ph2_report0(486, 2, written.front());
        written = list(written.front(), AS_LIST);
    }
    if (written.empty()) {
        for (const TableUse &u : from.back())
            ph2_star_columns(u.table, 0, items, types);
    }
    // A table's star is written out as that table's columns, so that the statement's text,
    // the columns it fetches and a row made of it see one item per column.
    std::vector<uint32_t> spelled;
    bool expanded = false;
    for (uint32_t item : written) {
        uint32_t e = kind(item) == Q_TABLE_REF ? node(item, A_NAME) : item;
        if (kind(e) == D_SELECTED && kind(node(e, A_DESIGNATOR_CHAR)) == D_ALL) {
            uint32_t prefix = node(e, A_NAME);
            std::string p = sym(prefix);
            bool found = false;
            const bool spell = writes_tree() && kind(prefix) == DI_USED_NAME;
            for (const TableUse &u : from.back())
                if (u.alias == p || u.table->name == p) {
                    found = true;
                    if (!spell) {
                        ph2_star_columns(u.table, e, items, types);
                        continue;
                    }
                    for (const Decl *c : u.table->type->field_order) {
                        uint32_t column = star_column(e, c->name);
                        spelled.push_back(column);
                        items.push_back(column);
                        types->push_back(ph2_item_type(column));
                    }
                    expanded = true;
                }
            if (!spell || !found)
                spelled.push_back(item);
            if (!found)
                ph2_report0(209, 2, 0);
            continue;
        }
        spelled.push_back(item);
        items.push_back(item);
        types->push_back(ph2_item_type(item));
    }
    if (expanded) {
        uint32_t select_list = node(query, AS_EXP);
        lis_pool *cells = &qro_unit(s, static_cast<int32_t>(select_list >> 16))->symbols->cells;
        lis_cell *l = nullptr;
        for (auto it = spelled.rbegin(); it != spelled.rend(); ++it)
            l = lisins(s, cells, *it, l);
        tre_set_list(s, select_list, reinterpret_cast<uintptr_t>(l), ptaa2b(AS_LIST), AS_LIST);
    }
    // ORDER BY sees the same tables as the select list.
    for (uint32_t o : list(order_by, AS_LIST))
        ph2_type_expression(kind(o) == Q_ORDER_ITEM ? node(o, A_EXP) : o);
    from.pop_back();
    return items;
}

Type *Pass::row_of_select(uint32_t select)
{
    std::vector<Type *> types;
    uint32_t query = node(select, A_EXP);
    SqlContext keep(*this);
    sql = true;
    sql_mode = 1;
    std::vector<uint32_t> items =
        ph2_query_columns(query, &types, kind(query) == Q_QUERY_SPEC ? node(select, AS_ORDER_BY) : 0);
    Type *row = new_type(TK::Record, "");
    scopes.push_back(std::make_unique<Scope>());
    row->fields = scopes.back().get();
    uint32_t q = query;
    while (kind(q) == Q_SET_OP)
        q = node(q, A_EXP1);
    std::vector<uint32_t> written = list(node(q, AS_EXP), AS_LIST);
    for (size_t i = 0; i < types.size(); ++i) {
        std::string name;
        uint32_t item = i < items.size() ? items[i] : 0;
        if (kind(item) == Q_TABLE_REF)
            name = sym(node(item, A_NAME_VOID));
        else if (kind(item) == DI_USED_NAME || kind(item) == DI_USED_BLTN)
            name = sym(item);
        else if (kind(item) == D_SELECTED)
            name = sym(node(item, A_DESIGNATOR_CHAR));
        Decl *d = new_decl(DK::Column, name, item);
        d->type = types[i];
        if (!name.empty())
            row->fields->enter(name, d);
        row->field_order.push_back(d);
    }
    return row;
}

// The record the code generator lays out: a D_RECORD of the unit with one D_VAR per select
// item, whose identifier is named as the row's field and typed with the item's type, the
// type itself standing as the component's type. Objects of it are records of their own: the
// row's fields keep standing for the select items, as a cursor FOR loop's record reads them.
Type *Pass::cursor_row_record(Decl *cursor, uint32_t near)
{
    if (auto known = cursor_records.find(cursor); known != cursor_records.end())
        return known->second;
    Type *t = new_type(TK::Record, "");
    scopes.push_back(std::make_unique<Scope>());
    t->fields = scopes.back().get();
    const int32_t slot = static_cast<int32_t>(near >> 16);
    const uint32_t line = tresln(s, near), column = tresco(s, near);
    std::vector<uint32_t> components;
    for (Decl *f : cursor->row->field_order) {
        const uint32_t id =
            writes_tree() ? tre_new_text_node(s, DI_VAR, slot, line, column, f->name.c_str(), ptaa2b(L_SYMREP)) : 0;
        Decl *c = new_decl(DK::Column, f->name, id);
        c->type = f->type;
        if (!f->name.empty())
            t->fields->enter(f->name, c);
        t->field_order.push_back(c);
        if (!id)
            continue;
        object_type(id, f->type);
        const uint32_t component = tre_new_node(s, D_VAR, slot, line, column);
        tre_set_node(s, component, list_node(DS_ID, near, {id}), ptaa2b(AS_ID), AS_ID);
        if (Type *b = f->type ? ph2_base_type(f->type) : nullptr; b && b->node)
            tre_set_node(s, component, b->node, ptaa2b(A_TYPE_SPEC), A_TYPE_SPEC);
        components.push_back(component);
    }
    if (writes_tree() && !components.empty())
        t->node = list_node(D_RECORD, near, components);
    return cursor_records[cursor] = t;
}

// INTO targets against select items: a single record target stands for its fields.
void Pass::into_list(const std::vector<Type *> &items, uint32_t into, bool fetch)
{
    std::vector<uint32_t> targets = kind(into) == DS_NAME || kind(into) == D_AGGREGATE ? list(into, AS_LIST)
                                                                                       : std::vector<uint32_t>{into};
    std::vector<Type *> target_types;
    bool components = false;  // a single record target stands for its components
    bool saved_sql = sql;
    sql = false;
    if (targets.size() == 1) {
        uint32_t t = targets[0];
        int32_t k = kind(t);
        if (k != DI_USED_NAME && k != D_SELECTED && k != Q_BIND)
            ph2_report0(403, 3, t);
        if (!is_bind(t)) {
            std::vector<Decl *> found = ph2_resolve(t, false);
            Decl *d = found.front();
            if (d->kind == DK::LoopParam)
                ph2_report0(403, 3, t);
            if (d->kind == DK::Package || (d->kind == DK::Table))
                report_at(387, 3, t, d->name);
            Type *b = ph2_base_type(d->type);
            if (b->kind == TK::Record || b->kind == TK::Row) {
                components = true;
                for (Decl *f : b->field_order)
                    target_types.push_back(f->type);
            } else {
                target_types.push_back(ph2_assign_target(t));
                check_target(t);
            }
        } else {
            target_types.push_back(ph2_assign_target(t));
        }
    } else {
        for (uint32_t t : targets) {
            int32_t k = kind(t);
            if (k != DI_USED_NAME && k != D_SELECTED && k != Q_BIND)
                ph2_report0(403, 3, t);
            target_types.push_back(ph2_assign_target(t));
            check_target(t);
        }
    }
    sql = saved_sql;
    if (items.size() != target_types.size())
        report_at(fetch ? 394 : 393, 3, into);
    level = -1;
    for (size_t i = 0; i < items.size(); ++i)
        if (!ph2_compatible(items[i], target_types[i], true, false)) {
            level = 0;
            report_at(fetch ? 386 : 385, 3, targets.size() == 1 ? targets[0] : targets[i]);
        } else if (!components && i < targets.size() && table_selected.count(targets[i])) {
            // A column of a table is no place a program writes a value into.
            report_at(387, 2, targets[i], sym(node(targets[i], A_DESIGNATOR_CHAR)));
        }
    level = 0;
}

Type *Pass::select_into(uint32_t select)
{
    std::vector<Type *> items;
    sql = true;
    sql_mode = 1;
    uint32_t query = node(select, A_EXP);
    ph2_query_columns(query, &items, kind(query) == Q_QUERY_SPEC ? node(select, AS_ORDER_BY) : 0);
    sql = false;
    sql_mode = 0;
    uint32_t into = node(select, AS_INTO);
    if (into && !list(into, AS_LIST).empty())
        into_list(items, into, false);
    return nullptr;
}

// The target table of DELETE, UPDATE or INSERT, which becomes the column search start; a
// missing one is 356.
Decl *Pass::ph2_dml_table(uint32_t ref)
{
    std::string alias;
    Decl *t = ph2_table_ref(ref, &alias);
    if (!t)
        ph2_report_sym(356, 3, ref);
    from.push_back({{alias, t}});
    return t;
}

void Pass::sql_body(uint32_t stm)
{
    switch (kind(stm)) {
    case Q_SELECT_STM:
        select_into(stm);
        return;
    case Q_DELETE: case Q_UPDATE: case Q_INSERT: {
        sql = true;
        sql_mode = 1;
        Decl *t = ph2_dml_table(node(stm, A_NAME));
        if (kind(stm) == Q_INSERT) {
            std::vector<uint32_t> columns = list(node(stm, AS_NAME), AS_LIST);
            std::vector<Type *> column_types;
            for (size_t i = 0; i < columns.size(); ++i) {
                for (size_t j = 0; j < i; ++j)
                    if (sym(columns[i]) == sym(columns[j]))
                        ph2_report_sym(408, 2, columns[i]);
                std::vector<Decl *> c = lookup_in(t->type->fields, symbol(columns[i]));
                if (c.empty())
                    ph2_report_sym(390, 3, columns[i]);
                column_types.push_back(c.front()->type);
            }
            if (columns.empty())
                for (Decl *c : t->type->field_order)
                    column_types.push_back(c->type);
            from.back().clear();
            sql_mode = 4;
            uint32_t values = node(stm, A_EXP);
            if (kind(values) == D_AGGREGATE) {
                std::vector<uint32_t> v = list(values, AS_LIST);
                if (v.size() != column_types.size())
                    ph2_report0(395, 3, values);
                for (size_t i = 0; i < v.size(); ++i)
                    ph2_expression(v[i], ph2_base_type(column_types[i]), true);
            } else if (values) {
                std::vector<Type *> items;
                sql_mode = 1;
                ph2_query_columns(values, &items);
                if (items.size() != column_types.size())
                    ph2_report0(396, 3, values);
                level = -1;
                for (size_t i = 0; i < items.size(); ++i)
                    if (!ph2_compatible(items[i], column_types[i], true, false)) {
                        level = 0;
                        ph2_report0(385, 3, values);
                    }
                level = 0;
            }
            return;
        }
        if (kind(stm) == Q_UPDATE) {
            std::vector<uint32_t> targets;
            for (uint32_t clause : list(node(stm, AS_SET), AS_LIST)) {
                uint32_t target = node(clause, A_NAME);
                std::vector<uint32_t> names =
                    kind(target) == D_AGGREGATE ? list(target, AS_LIST) : std::vector<uint32_t>{target};
                Type *ct = t_unknown;
                for (uint32_t n : names) {
                    uint32_t c = kind(n) == D_SELECTED ? node(n, A_DESIGNATOR_CHAR) : n;
                    std::vector<Decl *> found = lookup_in(t->type->fields, symbol(c));
                    if (found.empty())
                        report_at(391, 3, n, sym(c));
                    ct = found.front()->type;
                    for (uint32_t earlier : targets)
                        if (sym(earlier) == sym(c))
                            report_at(408, 2, n, sym(c));
                    targets.push_back(c);
                }
                uint32_t value = node(clause, A_EXP);
                if (kind(value) == Q_SUBQUERY) {
                    ph2_subquery_targets(names, value, t);
                } else if (value) {
                    ph2_expression(value, ph2_base_type(ct), true);
                }
            }
        }
        uint32_t where = node(stm, A_EXP_VOID);
        if (kind(where) == Q_CURRENT_OF) {
            std::vector<Decl *> found = ph2_resolve(node(where, A_NAME), false);
            if (found.front()->kind != DK::Cursor)
                report_at(413, 3, where, found.front()->name);
            if (!found.front()->for_update)
                report_at(404, 3, where, found.front()->name);
        } else if (where) {
            ph2_expression(where, t_boolean);
        }
        return;
    }
    case Q_OPEN: case Q_FETCH: case Q_CLOSE: {
        uint32_t name = node(stm, A_NAME);
        std::vector<Decl *> cursors = ph2_cursor_candidates(ph2_resolve(name, true));
        Decl *c = cursors.empty() ? nullptr : cursors.back();
        if (!c)
            ph2_report_sym(341, 3, name);
        if (kind(stm) == Q_OPEN)
            cursor_call(stm, name, node(stm, AS_PARAM_ASSOC), c);
        if (kind(stm) == Q_FETCH) {
            std::vector<Type *> items;
            if (c->row)
                for (Decl *f : c->row->field_order)
                    items.push_back(f->type);
            uint32_t into = node(stm, A_ID);
            if (!into)
                into = node(stm, AS_INTO);
            if (c->row && into)
                into_list(items, into, true);
        }
        return;
    }
    case Q_CREATE_TABLE: case Q_DROP_TABLE: case Q_COMMIT: case Q_ROLLBACK: case Q_SAVEPOINT: case Q_LOCK_TABLE:
        return;
    default:
        // What the parser wrapped but is no SQL statement, such as the call of STANDARD's
        // COMMIT that COMMIT WORK is, is analysed as the statement it is.
        ph2_statement(stm);
        return;
    }
}

int32_t Pass::ph2_sql_statement(uint32_t wrapper)
{
    SqlContext keep(*this);
    int32_t saved_level = level;
    try {
        sql_body(node(wrapper, A_STM));
    } catch (const Abandon &) {
        level = 0;
        note(-1, wrapper, "SQL Statement ignored");
        return 1;
    }
    level = saved_level;
    return 0;
}

}  // namespace ph2
