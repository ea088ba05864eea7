// Notes on embedded SQL that uses what the language standard leaves out: LIKE operands that
// are not character columns, ORDER BY items that are neither positions, select-list names nor
// columns, WHERE CURRENT OF a cursor that does not read the target, and subqueries that read
// the table their statement changes. The notes go through the note service, which keeps them
// only in flagging mode; they never change the result. ORDER BY after a set operation is a
// real error (423) in either mode.
#include "semantic_internal.h"
#include "internal_errors.h"

#include <cstring>
#include <strings.h>

namespace {

// Tests parsed SQL for particular forms by following tree nodes, which are plain numbers with 0
// for none. Tables are compared by entity, not by spelling: a FROM item is cut down to its name,
// and two names match when S_DEFN leads to the same node, so names must be resolved first.
// Statement conditions go from ph2_walk_expr_tree into walk, which descends through nested
// subqueries. Cursor checks go from ph2_note_current_of through ph2_check_cursor_query to
// ph2_check_from_list, gathering one found flag. The LIKE and ORDER BY checks stand apart, and the
// latter borrows ctx->query_table_expression and puts it back.
uint32_t nd(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    return ph2_held_nd(ectx, node, attribute);
}

lis_cell *list_of(psi_engine_context *ectx, uint32_t sequence)
{
    // A missing sequence or an absent list both give null, so a caller's loop over the cells
    // simply runs zero times.
    return sequence && ph2_holds(ectx, sequence, AS_LIST) ? ptglnd(ectx, &pl_diana, sequence, AS_LIST) : nullptr;
}

// A FROM item down to the name of its table.
uint32_t from_item_name(psi_engine_context *ectx, uint32_t item)
{
    // The alias has to come off before the link, because it wraps it: for emp@remote e the steps
    // are alias, link, name. Testing for the link first would leave an aliased remote table
    // standing at its Q_LINK node.
    if (item && trekin(ectx, item) == Q_ALIAS_)
        item = nd(ectx, item, A_NAME);
    if (item && trekin(ectx, item) == Q_LINK)
        item = nd(ectx, item, A_NAME);
    return item ? phd_final_designator(ectx, item) : 0;
}

// The entity a table name denotes once resolved.
uint32_t entity_of(psi_engine_context *ectx, uint32_t name)
{
    // 0 also comes back for a name that is not resolved yet, so callers must rule out 0 before
    // comparing two entities.
    return name ? nd(ectx, name, S_DEFN) : 0;
}

// The length a declared type allows, as written; null when the type has no length.
const char *declared_length(psi_engine_context *ectx, uint32_t type)
{
    uint32_t constraint = nd(ectx, type, S_CONSTR);
    if (!constraint)
        constraint = nd(ectx, type, A_CONSTT);
    if (!constraint)
        return nullptr;
    // The empty string means that a length exists but its figure is not available as text. A
    // caller comparing with "1" therefore treats it as a different length, while null means there
    // is nothing to compare.
    if (trekin(ectx, constraint) == Q_CHAR && nd(ectx, constraint, A_RANGE))
        return "";
    // A numeric constraint is itself the bound; otherwise the bound is taken from A_EXP2. A length
    // of 10 comes back as the text "10", not as a number.
    const uint32_t bound = trekin(ectx, constraint) == D_NUMERI ? constraint : nd(ectx, constraint, A_EXP2);
    if (!bound)
        return nullptr;
    const char *text = ph2_holds(ectx, bound, L_NUMREP) ? ptg_tx(ectx, &pl_diana, bound, L_NUMREP) : nullptr;
    return text ? text : "";
}

// The table expressions a query reads: each branch of a set operation.
template <class Each>
void each_table_expression(psi_engine_context *ectx, uint32_t query, Each each)
{
    // Wrappers can be nested in either order, so they are peeled until something else appears.
    // Branches of a set operation pass through here again by recursion.
    while (query && (trekin(ectx, query) == Q_SUBQUE || trekin(ectx, query) == Q_SELECT))
        query = nd(ectx, query, A_EXP);
    if (!query)
        return;
    // For SELECT a FROM t UNION SELECT b FROM u, the callback runs first for the expression
    // reading t, then for the one reading u. Longer chains unfold the same way, left before right.
    if (trekin(ectx, query) == Q_BINARY) {
        each_table_expression(ectx, nd(ectx, query, A_EXP1), each);
        each_table_expression(ectx, nd(ectx, query, A_EXP2), each);
        return;
    }
    if (trekin(ectx, query) == Q_EXPR_S)
        query = nd(ectx, query, A_EXP);
    each(query);
}

// Declared ahead because walk and look_at_subquery call each other.
void walk(ph2_context *ctx, uint32_t target, uint32_t node);

// A subquery's FROM items against the target, then its own condition.
void look_at_subquery(ph2_context *ctx, uint32_t target, uint32_t subquery)
{
    psi_engine_context *ectx = ctx->ectx;
    // Callers hand over whatever operand they find, so a plain value or a list ends here without
    // effect.
    if (!subquery || trekin(ectx, subquery) != Q_SUBQUE)
        return;
    // The same target is carried into each nested condition, so a subquery two levels down is
    // still compared with the table of the outer statement.
    each_table_expression(ectx, subquery, [&](uint32_t table_expression) {
        walk(ctx, target, table_expression);
        walk(ctx, target, nd(ectx, table_expression, A_WHERE));
    });
}

// Expects target to be a bare table name already reduced by from_item_name, since its S_DEFN is
// read directly. Left operands are handled by recursion and right operands by the loop, so a chain
// leaning to the right uses no extra stack.
void walk(ph2_context *ctx, uint32_t target, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    while (node) {
        const uint32_t kind = trekin(ectx, node);
        if (kind == Q_EXPR_S) {
            node = nd(ectx, node, A_EXP);
            continue;
        }
        if (kind == D_PARENT) {
            node = nd(ectx, node, A_EXP);
            continue;
        }
        switch (kind) {
        case D_BINARY:
            walk(ctx, target, nd(ectx, node, A_EXP1));
            node = nd(ectx, node, A_EXP2);
            continue;
        case D_F_CALL: {
            // An operator's subquery stands on its right, a function's as its only actual.
            const lis_cell *actuals = list_of(ectx, nd(ectx, node, AS_P_ASS));
            // With sal > (SELECT ...) there are two actuals and the second is examined; with a
            // single actual the first one is.
            const lis_cell *look = actuals && actuals->next ? actuals->next : actuals;
            if (look)
                look_at_subquery(ctx, target, static_cast<uint32_t>(look->value));
            return;
        }
        case D_MEMBER:
            look_at_subquery(ctx, target, nd(ectx, node, A_TYPE_R));
            return;
        case Q_SUBQUE:
            look_at_subquery(ctx, target, node);
            return;
        case Q_BINARY:
        case Q_SELECT:
            each_table_expression(ectx, node, [&](uint32_t t) { walk(ctx, target, t); });
            return;
        case Q_TBL_EX: {
            const uint32_t entity = entity_of(ectx, target);
            // The test on entity matters: an unresolved target gives 0, which would equal the 0 of
            // any unresolved FROM item and raise false notes. The loop does not stop at a match,
            // so a table listed twice is noted twice.
            for (const lis_cell *c = list_of(ectx, nd(ectx, node, AS_FROM)); c && entity; c = c->next) {
                const uint32_t item = from_item_name(ectx, static_cast<uint32_t>(c->value));
                if (item && entity_of(ectx, item) == entity)
                    pcm_note_at_node(ectx, 1708, item, nullptr);
            }
            return;
        }
        default:
            // Names, literals and the other leaves hold no subquery.
            return;
        }
    }
}

} // namespace

extern "C" {

// Answers 1 for literals and bind nodes, and for names that ph2_is_query_column does not claim as
// columns. Other kinds, and a node of 0, answer 0.
uint8_t ph2_is_static_expr(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    switch (node ? trekin(ectx, node) : 0) {
    case D_NUMERI:
    case D_STRING:
    case Q_BIND:
    case QI_BIND_:
        return 1;
    case DI_U_NAM:
    case D_S_ED:
    case Q_ALIAS_:
        // A variable of the unit inside SQL is a bind value.
        return !ph2_is_query_column(ctx, node);
    default:
        return 0;
    }
}

// A string literal counts at once; otherwise the node must lead to a simple name whose type is
// character based. Calls and other computed expressions answer 0, even when their result would be
// text.
uint8_t ph2_is_char_typed(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    if (node && trekin(ectx, node) == D_STRING)
        return 1;
    // Qualifiers and aliases can alternate, so both are stripped until neither remains.
    for (;;) {
        const uint32_t kind = node ? trekin(ectx, node) : 0;
        if (kind == D_S_ED)
            node = nd(ectx, node, A_D_CHAR);
        else if (kind == Q_ALIAS_)
            node = nd(ectx, node, A_NAME);
        else
            break;
    }
    if (!node || trekin(ectx, node) != DI_U_NAM)
        return 0;
    const uint32_t type = nd(ectx, nd(ectx, node, S_DEFN), S_OBJ_TY);
    if (!type)
        return 0;
    // Two routes lead to yes: the base type is a Q_CHAR node, or the type itself is one of the two
    // predefined character entries. The second is tried when the first does not settle it.
    const uint32_t base = nd(ectx, type, S_BASE_T);
    if (base && trekin(ectx, base) == Q_CHAR)
        return 1;
    const int32_t entry = ph2_predef_entry(ctx, type);
    return entry == PH2_TC_CHAR || entry == PH2_TC_VARCHAR2;
}

void ph2_check_like_operand(ph2_context *ctx, uint32_t call)
{
    psi_engine_context *ectx = ctx->ectx;
    const lis_cell *actuals = list_of(ectx, nd(ectx, call, AS_P_ASS));
    const uint32_t value = actuals ? static_cast<uint32_t>(actuals->value) : 0;
    const uint32_t pattern = actuals && actuals->next ? static_cast<uint32_t>(actuals->next->value) : 0;
    const uint32_t escape =
        actuals && actuals->next && actuals->next->next ? static_cast<uint32_t>(actuals->next->next->value) : 0;
    // The value must be both a column and character typed, whereas the pattern below needs only
    // the character type, so a variable is accepted there.
    if (value && !(ph2_is_query_column(ctx, value) && ph2_is_char_typed(ctx, value)))
        pcm_note_at_node(ectx, 1468, value, nullptr);
    if (pattern && !ph2_is_char_typed(ctx, pattern))
        pcm_note_at_node(ectx, 1469, pattern, nullptr);
    if (!escape)
        return;
    if (!ph2_is_char_typed(ctx, escape)) {
        pcm_note_at_node(ectx, 1470, escape, nullptr);
        return;
    }
    // A literal's length is measured directly: '\' passes, while '' and 'ab' are noted. Anything
    // else is judged by its declared type further down.
    if (trekin(ectx, escape) == D_STRING) {
        const char *text = ptg_tx(ectx, &pl_diana, escape, L_SYMREP);
        if (!text || std::strlen(text) != 1)
            pcm_note_at_node(ectx, 1470, escape, nullptr);
        return;
    }
    uint32_t name = escape;
    while (name && trekin(ectx, name) == D_S_ED)
        name = nd(ectx, name, A_D_CHAR);
    // The comparison is textual. A declared length of 1 passes, 10 is noted, and a type without a
    // length gives null and is left alone.
    const char *length = declared_length(ectx, nd(ectx, nd(ectx, name, S_DEFN), S_OBJ_TY));
    if (length && std::strcmp(length, "1") != 0)
        pcm_note_at_node(ectx, 1470, escape, nullptr);
}

void ph2_check_order_by(ph2_context *ctx, uint32_t select)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t query = nd(ectx, select, A_EXP);
    const uint32_t saved_query = ctx->query_table_expression;
    for (const lis_cell *c = list_of(ectx, nd(ectx, select, AS_ORDER)); c; c = c->next) {
        const uint32_t x = nd(ectx, static_cast<uint32_t>(c->value), A_EXP);
        // Positions leave before the set operation test, so ORDER BY 2 after a UNION raises no
        // error.
        if (!x || trekin(ectx, x) == D_NUMERI)
            continue;
        if (query && trekin(ectx, query) == Q_BINARY)
            ph2_error(ctx, 423, 3, x, 0);
        if (trekin(ectx, x) == DI_U_NAM) {
            const char *text = ph2_text_of(ectx, x);
            for (const lis_cell *i = list_of(ectx, nd(ectx, query, AS_EXP)); i; i = i->next) {
                const auto item = static_cast<uint32_t>(i->value);
                const uint32_t kind = trekin(ectx, item);
                const char *item_text = kind == Q_ALIAS_ || kind == DI_U_NAM ? ph2_text_of(ectx, item) : "";
                // Case is ignored and the first match wins. For SELECT sal pay ... ORDER BY PAY,
                // the item is bound to the select-list entry through S_DEFN, which also makes it
                // count as known below. Items without a simple name have empty text and are passed
                // over.
                if (*item_text && strcasecmp(item_text, text) == 0) {
                    pip_store_nd(ectx, &pl_diana, x, S_DEFN, item);
                    break;
                }
            }
            // The column lookup has to run against this query's own table expression, so the
            // context is switched for that one call and restored before the loop can continue.
            ctx->query_table_expression = nd(ectx, query, A_EXP);
            const bool known = ph2_is_query_column(ctx, x) || nd(ectx, x, S_DEFN);
            ctx->query_table_expression = saved_query;
            if (known)
                continue;
        }
        pcm_note_at_node(ectx, 1704, x, nullptr);
    }
    ctx->query_table_expression = saved_query;
}

// Sets found to 1 on a match and does not clear it, so the caller must start it at 0 and may
// collect over several calls. A node other than Q_TBL_EX is raised as an internal error.
void ph2_check_from_list(ph2_context *ctx, uint32_t target, uint32_t table_expression, uint8_t *found)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!table_expression || trekin(ectx, table_expression) != Q_TBL_EX)
        pppjmp(ectx, INTERNAL_STANDARD_NOT_TABLE_EXPRESSION, table_expression, 0);
    const uint32_t entity = entity_of(ectx, target);
    for (const lis_cell *c = list_of(ectx, nd(ectx, table_expression, AS_FROM)); c; c = c->next) {
        const uint32_t item = from_item_name(ectx, static_cast<uint32_t>(c->value));
        if (entity && item && entity_of(ectx, item) == entity)
            *found = 1;
    }
}

// One branch that reads the target is enough, as all branches share the flag. A query of another
// kind leaves it unchanged.
void ph2_check_cursor_query(ph2_context *ctx, uint32_t target, uint32_t query, uint8_t *found)
{
    psi_engine_context *ectx = ctx->ectx;
    while (query && trekin(ectx, query) == Q_BINARY) {
        ph2_check_cursor_query(ctx, target, nd(ectx, query, A_EXP1), found);
        query = nd(ectx, query, A_EXP2);
    }
    if (query && trekin(ectx, query) == Q_EXPR_S)
        ph2_check_from_list(ctx, target, nd(ectx, query, A_EXP), found);
}

void ph2_note_current_of(ph2_context *ctx, uint32_t target, uint32_t cursor)
{
    psi_engine_context *ectx = ctx->ectx;
    target = from_item_name(ectx, target);
    while (cursor && trekin(ectx, cursor) == D_S_ED)
        cursor = nd(ectx, cursor, A_D_CHAR);
    const uint32_t definition = nd(ectx, cursor, S_DEFN);
    // When the name does not resolve to a QI_CURSO node there is no query to inspect, so no note
    // is given.
    if (!definition || trekin(ectx, definition) != QI_CURSO)
        return;
    const uint32_t query = nd(ectx, ph2_cursor_select(ctx, definition), A_EXP);
    uint8_t found = 0;
    ph2_check_cursor_query(ctx, target, query, &found);
    if (!found)
        pcm_note_at_node(ectx, 1707, target, nullptr);
}

// Reduces the target once here, so that the recursion can compare entities without stripping
// aliases again.
void ph2_walk_expr_tree(ph2_context *ctx, uint32_t target, uint32_t start)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t name = from_item_name(ectx, target);
    if (name && start)
        walk(ctx, name, start);
}

// Returns the list held by the node's type, besides refusing arrays. Null can mean no type, an
// array already reported as 950, or a type without a list, so null alone does not prove that an
// error was raised.
lis_cell *ph2_reject_array(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t type = node ? phd_expr_predef_ancestor(ectx, node) : 0;
    if (type && trekin(ectx, type) == D_ARRAY) {
        // The error is placed on the current query's table expression when there is one, and on
        // the node itself otherwise.
        ph2_error(ctx, 950, 2, ctx->query_table_expression ? ctx->query_table_expression : node, 0);
        return nullptr;
    }
    return type ? list_of(ectx, type) : nullptr;
}

} // extern "C"
