// Cursor statements: OPEN, FETCH and CLOSE find their cursor among all declarations of its
// name, OPEN ... FOR gives a cursor variable its query (which must yield the row its cursor
// type returns), and FETCH checks its INTO targets against the cursor's row. A cursor declared
// without its query must say what row it returns.
#include "semantic_internal.h"
#include "internal_errors.h"

namespace {

uint32_t nd(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    return ph2_held_nd(ectx, node, attribute);
}

// The cursor type a cursor variable is of; 0 for anything else.
uint32_t cursor_type_of(psi_engine_context *ectx, uint32_t definition)
{
    if (!definition || !tre_is_object_kind(ectx, definition))
        return 0;
    const uint32_t type = nd(ectx, definition, S_OBJ_TY);
    const uint32_t root = type ? phd_predef_ancestor(ectx, type) : 0;
    return root && trekin(ectx, root) == Q_CURSOR ? root : 0;
}

uint32_t count_of(const lis_cell *list)
{
    uint32_t n = 0;
    for (; list; list = list->next)
        ++n;
    return n;
}

// The name a cursor statement names its cursor by.
uint32_t cursor_name_of(psi_engine_context *ectx, uint32_t stmt)
{
    return trekin(ectx, stmt) == Q_OPEN_S ? nd(ectx, stmt, A_NAME) : nd(ectx, stmt, A_ID);
}

// The row of a query that OPEN ... FOR analysed: its row type's fields.
lis_cell *query_row(psi_engine_context *ectx, uint32_t sql)
{
    const uint32_t select = nd(ectx, sql, A_STM);
    const uint32_t row = select ? nd(ectx, select, S_OBJ_TY) : 0;
    return row && ph2_holds(ectx, row, AS_LIST) ? ptglnd(ectx, &pl_diana, row, AS_LIST) : nullptr;
}

// FETCH: the targets against the cursor's row (394 for a count that differs, 386 for a target
// of the wrong kind or type). A single record takes the row whole.
void check_fetch_into(ph2_context *ctx, uint32_t stmt, uint32_t cursor)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t into = nd(ectx, stmt, AS_INTO_);
    const lis_cell *targets = into ? ptglnd(ectx, &pl_diana, into, AS_LIST) : nullptr;
    uint32_t row_type = 0;
    if (const uint32_t cursor_type = cursor_type_of(ectx, cursor)) {
        // A cursor variable of a type without a return type fetches whatever it was opened for.
        const uint32_t result = nd(ectx, cursor_type, A_NAME_V);
        const uint32_t type = result ? ph2_name_type(ctx, result) : 0;
        row_type = type ? phd_predef_ancestor(ectx, type) : 0;
        if (!result)
            return;
    } else if (cursor && trekin(ectx, cursor) == QI_CURSO) {
        row_type = ph2_cursor_row_type(ctx, cursor);
        if (row_type)
            row_type = phd_predef_ancestor(ectx, row_type);
    }
    const uint32_t row_kind = row_type ? trekin(ectx, row_type) : 0;
    if (row_kind != D_RECORD && row_kind != Q_TABLE && row_kind != Q_VIEW)
        return;
    lis_cell *fields = ph2_record_field_names(ctx, row_type);
    const uint32_t count = count_of(targets);
    const lis_cell *f = fields;
    for (const lis_cell *t = targets; t; t = t->next) {
        const auto target = static_cast<uint32_t>(t->value);
        const uint32_t type = ph2_name_type(ctx, target);
        const uint32_t root = type ? phd_predef_ancestor(ectx, type) : 0;
        const uint32_t root_kind = root ? trekin(ectx, root) : 0;
        const bool record = root_kind == D_RECORD || root_kind == Q_TABLE || root_kind == Q_VIEW;
        if (record && count > 1)
            ph2_error_image(ctx, 386, 3, target, 0, target);
        if (record)
            return;
        if (!f) {
            ph2_error(ctx, 394, 3, stmt, 0);
            return;
        }
        const uint32_t source = nd(ectx, static_cast<uint32_t>(f->value), S_OBJ_TY);
        if (source && type && !ph2_types_compatible(ctx, target, source, type))
            ph2_error_image(ctx, 386, 3, target, 0, target);
        f = f->next;
    }
    if (f)
        ph2_error(ctx, 394, 3, stmt, 0);
}

} // namespace

extern "C" {

lis_cell *ph2_record_field_names(ph2_context *ctx, uint32_t type)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t root = type ? phd_predef_ancestor(ectx, type) : 0;
    const uint32_t kind = root ? trekin(ectx, root) : 0;
    // A view's row holds its column identifiers themselves.
    if (kind == Q_VIEW)
        return ptg_nd(ectx, &pl_diana, root, AS_ID) ? ptglnd(ectx, &pl_diana, root, AS_ID) : nullptr;
    if (kind != D_RECORD && kind != Q_TABLE)
        return nullptr;
    auto *store = static_cast<lis_cell_store *>(ectx->list_cells);
    lis_cell *head = nullptr, **tail = &head;
    for (const lis_cell *c = ptglnd(ectx, &pl_diana, root, AS_LIST); c; c = c->next)
        if (const uint32_t id = ph2_first_identifier(ectx, static_cast<uint32_t>(c->value))) {
            *tail = lis_new_value_cell(ectx, store, id, nullptr);
            tail = &(*tail)->next;
        }
    return head;
}

lis_cell *ph2_lookup_all_decls(ph2_context *ctx, uint32_t name)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t definition = nd(ectx, name, S_DEFN);
    const std::string key = ph2_name_key(ectx, definition ? definition : name);
    pl_library_unit *home = definition ? pk_unit_of_node(ectx, definition) : nullptr;
    lis_cell *found = nullptr;
    if (!home || home == ectx->unit) {
        found = hsh_find_name_all(ectx, key.c_str(), ctx->symbols, 2, ctx->current_region, ctx->base_symbols);
    } else {
        const pl_part_ref *ref = pkdlrf(ectx, home, PK_SET_DIANA, PL_SHSH);
        const hsh_table *table = ref && ref->data ? *static_cast<hsh_table *const *>(ref->data) : nullptr;
        found = table ? hsh_find_name_all(ectx, key.c_str(), table, 1, 1, nullptr) : nullptr;
    }
    if (!found)
        ph2_error_image(ctx, 313, 3, name, 0, name);
    return found;
}

lis_cell *ph2_collect_cursor_decls(ph2_context *ctx, uint32_t name)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t saved_link = ctx->database_link;
    if (name && trekin(ectx, name) == Q_LINK) {
        ctx->database_link = nd(ectx, name, A_ID);
        name = nd(ectx, name, A_NAME);
    }
    const uint32_t kind = name ? trekin(ectx, name) : 0;
    if (kind == D_S_ED) {
        ph2_resolve_name(ctx, name);
        name = nd(ectx, name, A_D_CHAR);
    } else if (kind == D_USED_B || kind == D_USED_O || kind == DI_U_NAM) {
        if (!nd(ectx, name, S_DEFN))
            ph2_resolve_name(ctx, name);
    } else {
        pppjmp(ectx, INTERNAL_CALL_NAME_KIND, name, 0);
    }
    lis_cell *found = ph2_lookup_all_decls(ctx, name);
    ctx->database_link = saved_link;
    return found;
}

lis_cell *ph2_filter_cursor_decls(ph2_context *ctx, lis_cell *candidates)
{
    psi_engine_context *ectx = ctx->ectx;
    // Cursors first in their order, then the cursor variables; nothing else. A cursor declared
    // ahead of its query is the one its body declares in that region: the body stands for both.
    auto *store = static_cast<lis_cell_store *>(ectx->list_cells);
    const auto declared_by = [&](uint32_t id) {
        const uint32_t up = id ? nd(ectx, id, A_UP) : 0;
        return up ? trekin(ectx, up) : 0u;
    };
    const auto ahead_of_body = [&](uint32_t d) {
        if (declared_by(d) != Q_C_DECL)
            return false;
        const uint32_t header = nd(ectx, nd(ectx, d, A_UP), A_HEADER);
        for (const lis_cell *c = candidates; c; c = c->next) {
            const auto other = static_cast<uint32_t>(c->value);
            if (other != d && trekin(ectx, other) == QI_CURSO && declared_by(other) == Q_C_BODY &&
                pk_unit_of_node(ectx, other) == pk_unit_of_node(ectx, d) &&
                lis_count(ectx, ptglnd(ectx, &pl_diana, header, AS_P_)) ==
                    lis_count(ectx, ptglnd(ectx, &pl_diana, nd(ectx, nd(ectx, other, A_UP), A_HEADER), AS_P_)))
                return true;
        }
        return false;
    };
    lis_cell *head = nullptr, **tail = &head;
    for (int pass = 0; pass < 2; ++pass)
        for (const lis_cell *c = candidates; c; c = c->next) {
            const auto d = static_cast<uint32_t>(c->value);
            const bool keep = pass == 0 ? trekin(ectx, d) == QI_CURSO && !ahead_of_body(d) : cursor_type_of(ectx, d) != 0;
            if (keep) {
                *tail = lis_new_value_cell(ectx, store, d, nullptr);
                tail = &(*tail)->next;
            }
        }
    return head;
}

lis_cell *ph2_cursor_decls_of(ph2_context *ctx, uint32_t stmt)
{
    psi_engine_context *ectx = ctx->ectx;
    uint32_t name = cursor_name_of(ectx, stmt);
    const uint32_t kind = name ? trekin(ectx, name) : 0;
    if (kind != DI_U_NAM && kind != D_S_ED && kind != Q_LINK)
        pppjmp(ectx, INTERNAL_SQL_CURSOR_NAME, stmt, 0);
    return ph2_filter_cursor_decls(ctx, ph2_collect_cursor_decls(ctx, name));
}

void ph2_analyse_cursor_stmt(ph2_context *ctx, uint32_t stmt)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t kind = trekin(ectx, stmt);
    const uint32_t name = cursor_name_of(ectx, stmt);
    if (!name)
        return;
    uint32_t cursor = 0;
    bool collected = false;
    if (trekin(ectx, name) == Q_BIND) {
        // A host's cursor is read and written by the statement.
        ph2_mark_bind_use(ctx, name, 2);
        ph2_mark_bind_use(ctx, name, 1);
        // OPEN :c FOR takes the query the host's cursor is to run, without an INTO list.
        const uint32_t passed = kind == Q_OPEN_S ? nd(ectx, stmt, AS_P_ASS) : 0;
        if (passed && trekin(ectx, passed) == Q_SQL_ST) {
            const uint32_t select = nd(ectx, passed, A_STM);
            if (select && ph2_holds(ectx, select, AS_INTO_))
                pip_store_nd(ectx, &pl_diana, select, AS_INTO_, 0);
            ph2_analyse_sql_guarded(ctx, passed);
        }
        return;
    }
    ph2_resolve_name(ctx, name);
    const uint32_t designator = phd_final_designator(ectx, name);
    cursor = nd(ectx, designator, S_DEFN);
    if (!cursor_type_of(ectx, cursor)) {
        lis_cell *cursors = ph2_cursor_decls_of(ctx, stmt);
        if (!cursors)
            ph2_error_image(ctx, 306, 3, stmt, 0, name);
        // Cursors with parameters are told apart by their actuals, the others not at all.
        if (cursors->next && !(kind == Q_OPEN_S && ph2_held_nd(ectx, stmt, AS_P_ASS)))
            ph2_error_image(ctx, 307, 3, stmt, 0, name);
        cursor = static_cast<uint32_t>(cursors->value);
        collected = true;
    }
    const uint32_t passed = kind == Q_OPEN_S ? nd(ectx, stmt, AS_P_ASS) : 0;
    const bool for_query = passed && trekin(ectx, passed) == Q_SQL_ST;
    if (kind == Q_OPEN_S) {
        const uint32_t cursor_type = cursor_type_of(ectx, cursor);
        if (cursor_type && for_query) {
            pip_store_nd(ectx, &pl_diana, designator, S_DEFN, cursor);
            const uint32_t select = nd(ectx, passed, A_STM);
            if (select && ph2_holds(ectx, select, AS_INTO_))
                pip_store_nd(ectx, &pl_diana, select, AS_INTO_, 0);
            ph2_analyse_sql_guarded(ctx, passed);
            // A parameter is opened by the caller, not here.
            if (trekin(ectx, cursor) == DI_IN || trekin(ectx, cursor) == DI_OUT)
                ph2_error(ctx, 361, 3, name, 0);
            // The query's row must be the row its cursor type returns, field by field.
            if (const uint32_t result = nd(ectx, cursor_type, A_NAME_V)) {
                const lis_cell *row = query_row(ectx, passed);
                const lis_cell *fields = ph2_record_field_names(ctx, ph2_name_type(ctx, result));
                bool fits = count_of(row) == count_of(fields);
                for (const lis_cell *r = row, *f = fields; fits && r && f; r = r->next, f = f->next) {
                    const uint32_t item = ph2_first_identifier(ectx, static_cast<uint32_t>(r->value));
                    const uint32_t a = nd(ectx, item, S_OBJ_TY);
                    const uint32_t b = nd(ectx, static_cast<uint32_t>(f->value), S_OBJ_TY);
                    if (a && b && ph2_type_compatible(ectx, a, b) == 0)
                        fits = false;
                }
                if (!fits)
                    ph2_error_image(ctx, 382, 3, passed, 0, passed);
            }
            return;
        }
        if (cursor_type)
            ph2_error_image(ctx, 382, 3, passed ? passed : stmt, 0, passed ? passed : name);
        if (for_query)
            ph2_error_image(ctx, 382, 3, name, 0, name);
    }
    if ((kind == Q_FETCH_ || kind == Q_CLOSE_) && !collected && cursor && trekin(ectx, cursor) == DI_OUT)
        ph2_error_image(ctx, 426, 3, name, 0, name);
    if (kind == Q_OPEN_S && passed)
        ph2_analyse_actuals(ctx, stmt);
    pip_store_nd(ectx, &pl_diana, designator, S_DEFN, cursor);
    if (kind == Q_FETCH_)
        check_fetch_into(ctx, stmt, cursor);
}

void ph2_analyse_cursor_decl(ph2_context *ctx, uint32_t decl)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!decl || trekin(ectx, decl) != Q_C_DECL)
        pppjmp(ectx, INTERNAL_SQL_NOT_CURSOR_DECLARATION, decl, 0);
    // Without its query a cursor's row is known by its return type alone.
    if (!nd(ectx, nd(ectx, decl, A_HEADER), A_NAME_V))
        ph2_error(ctx, 360, 3, decl, 0);
}

} // extern "C"
