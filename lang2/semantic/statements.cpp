// Statements: nested blocks, loops, IF and CASE arms, labelled statements, assignment targets,
// and the checks of EXIT, RETURN and RAISE against the loops, function and handler around them.
#include "semantic_internal.h"
#include "internal_errors.h"

#include <cstring>
#include <strings.h>

namespace {

void arms(ph2_context *ctx, uint32_t arm_list)
{
    psi_engine_context *ectx = ctx->ectx;
    for (lis_cell *c = ptglnd(ectx, &pl_diana, arm_list, AS_LIST); c; c = c->next) {
        const uint32_t arm = static_cast<uint32_t>(c->value);
        if (ph2_held_nd(ectx, arm, A_EXP_VO))
            ph2_analyse_condition(ctx, arm, A_EXP_VO, 2);
        const uint32_t saved = ctx->statement_scope;
        ctx->statement_scope = arm;
        if (ptg_nd(ectx, &pl_diana, arm, AS_STM))
            ph2_analyse_stmts(ctx, ptg_nd(ectx, &pl_diana, arm, AS_STM));
        ctx->statement_scope = saved;
    }
}

// The labelled statement an EXIT's label names: the nearest enclosing one of that name.
uint32_t labelled(psi_engine_context *ectx, uint32_t from, const char *name)
{
    for (uint32_t up = ptg_nd(ectx, &pl_diana, from, A_UP); up; up = ptg_nd(ectx, &pl_diana, up, A_UP)) {
        if (trekin(ectx, up) != D_LABELE)
            continue;
        for (lis_cell *c = ptglnd(ectx, &pl_diana, up, AS_ID); c; c = c->next) {
            const char *label = ptg_tx(ectx, &pl_diana, static_cast<uint32_t>(c->value), L_SYMREP);
            if (label && strcasecmp(label, name) == 0)
                return up;
        }
    }
    return 0;
}

// A statement list holds the label when one of its statements carries it.
bool list_has_label(psi_engine_context *ectx, uint32_t list, const char *name)
{
    for (lis_cell *c = list ? ptglnd(ectx, &pl_diana, list, AS_LIST) : nullptr; c; c = c->next)
        for (uint32_t s = static_cast<uint32_t>(c->value); s && trekin(ectx, s) == D_LABELE;
             s = ptg_nd(ectx, &pl_diana, s, A_STM))
            for (lis_cell *l = ptglnd(ectx, &pl_diana, s, AS_ID); l; l = l->next) {
                const char *label = ptg_tx(ectx, &pl_diana, static_cast<uint32_t>(l->value), L_SYMREP);
                if (label && strcasecmp(label, name) == 0)
                    return true;
            }
    return false;
}

// A GOTO may reach a label of its own statement list or of any list around it, backward or
// forward; a label inside a loop, block or arm that does not hold the GOTO is refused at the
// label, and a label the unit does not have at all is an undeclared name.
void goto_stmt(ph2_context *ctx, uint32_t stmt)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t name = ptg_nd(ectx, &pl_diana, stmt, A_NAME);
    const char *text = name ? ptg_tx(ectx, &pl_diana, name, L_SYMREP) : nullptr;
    if (!text)
        pppjmp(ectx, INTERNAL_SEMANTIC_LABEL_NO_TEXT, stmt, 0);
    for (uint32_t up = ptg_nd(ectx, &pl_diana, stmt, A_UP); up; up = ptg_nd(ectx, &pl_diana, up, A_UP)) {
        if (trekin(ectx, up) == DS_STM && list_has_label(ectx, up, text))
            return;
        if (trekin(ectx, up) != DS_STM && ph2_holds(ectx, up, AS_STM) &&
            list_has_label(ectx, ptg_nd(ectx, &pl_diana, up, AS_STM), text))
            return;
    }
    ptf_state *walk = ptf_state_new(ectx);
    ptf_state_set(ectx, walk, pl_udp(ectx, ectx->unit));
    for (uint32_t n = ptf_state_next(ectx, walk); n; n = ptf_state_next(ectx, walk)) {
        if (trekin(ectx, n) != D_LABELE)
            continue;
        for (lis_cell *l = ptglnd(ectx, &pl_diana, n, AS_ID); l; l = l->next) {
            const char *label = ptg_tx(ectx, &pl_diana, static_cast<uint32_t>(l->value), L_SYMREP);
            if (label && strcasecmp(label, text) == 0) {
                ptf_state_free(ectx, walk);
                ph2_error_image(ctx, 375, 3, n, 48, name);
            }
        }
    }
    ptf_state_free(ectx, walk);
    ph2_error_image(ctx, 201, 3, name, 0, name);
}

uint32_t predefined_boolean(ph2_context *ctx)
{
    return ph2_predef_spec(ctx->ectx, PH2_TC_BOOLEAN);
}

// CASE needs a host whose option letters, when it gives them, hold "{".
void case_stmt(ph2_context *ctx, uint32_t stmt)
{
    psi_engine_context *ectx = ctx->ectx;
    const char *letters = ph2_host_letters(ectx);
    if (letters && !std::strchr(letters, '{'))
        ph2_error(ctx, 379, 3, stmt, 50);
    // A selector's choices are values of its type; without one each choice is a condition.
    const uint32_t selector = ptg_nd(ectx, &pl_diana, stmt, A_EXP);
    uint32_t wanted = predefined_boolean(ctx);
    if (selector) {
        ph2_analyse_expr(ctx, selector, stmt, A_EXP, 0, nullptr, nullptr);
        wanted = ph2_name_type(ctx, ptg_nd(ectx, &pl_diana, stmt, A_EXP));
    }
    const uint32_t arms = ptg_nd(ectx, &pl_diana, stmt, AS_ALTER);
    for (lis_cell *a = arms ? ptglnd(ectx, &pl_diana, arms, AS_LIST) : nullptr; a; a = a->next) {
        const uint32_t choices = ph2_held_nd(ectx, static_cast<uint32_t>(a->value), AS_CHOIC);
        for (lis_cell *c = choices ? ptglnd(ectx, &pl_diana, choices, AS_LIST) : nullptr; c; c = c->next) {
            const auto choice = static_cast<uint32_t>(c->value);
            if (!choice || trekin(ectx, choice) == D_OTHERS)
                continue;
            lis_cell *expected =
                wanted ? lis_new_value_cell(ectx, static_cast<lis_cell_store *>(ectx->list_cells), wanted, nullptr) : nullptr;
            ph2_analyse_expr(ctx, choice, choices, AS_LIST, wanted != 0, expected, c);
        }
    }
    const uint32_t saved = ctx->statement_scope;
    const uint32_t alternatives = ptg_nd(ectx, &pl_diana, stmt, AS_ALTER);
    if (alternatives) {
        ctx->statement_scope = alternatives;
        ph2_analyse_alternatives(ctx, alternatives);
    }
    ctx->statement_scope = saved;
}

void exit_stmt(ph2_context *ctx, uint32_t stmt)
{
    psi_engine_context *ectx = ctx->ectx;
    if (ptg_nd(ectx, &pl_diana, stmt, A_EXP_VO))
        ph2_analyse_condition(ctx, stmt, A_EXP_VO, 2);
    const uint32_t name = ptg_nd(ectx, &pl_diana, stmt, A_NAME_V);
    if (name) {
        const char *text = ptg_tx(ectx, &pl_diana, name, L_SYMREP);
        const uint32_t target = text ? labelled(ectx, stmt, text) : 0;
        if (target) {
            const uint32_t what = ptg_nd(ectx, &pl_diana, target, A_STM);
            if (!what || trekin(ectx, what) != D_LOOP)
                ph2_error_image(ctx, 373, 3, stmt, 53, name);
            pip_store_nd(ectx, &pl_diana, stmt, S_STM, what);
            return;
        }
        // The front end keeps no loop labels: a label it did not keep names an enclosing loop.
    }
    if (!ctx->innermost_loop)
        ph2_error(ctx, 376, 3, stmt, 80);
    if (!name)
        pip_store_nd(ectx, &pl_diana, stmt, S_STM, ctx->innermost_loop);
}

void return_stmt(ph2_context *ctx, uint32_t stmt)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t value = ptg_nd(ectx, &pl_diana, stmt, A_EXP_VO);
    if (value && !ctx->function_result_type)
        ph2_error(ctx, 372, 3, stmt, 56);
    // A bare call `f(x)` is still the parser's D_APPLY here: the expression analysis makes it a
    // function call or an element.
    if (value && !tre_is_expr_kind(trekin(ectx, value)) && trekin(ectx, value) != D_APPLY)
        pppjmp(ectx, INTERNAL_SEMANTIC_RETURN_VALUE, stmt, 0);
    if (!value && ctx->function_result_type)
        ph2_error(ctx, 503, 2, stmt, 0);
    if (value) {
        // The function's result is held as its type mark or subtype indication.
        const uint32_t mark = ctx->function_result_type;
        // A %TYPE or %ROWTYPE result is the attribute analysis's to type.
        const uint32_t mark_kind = mark ? trekin(ectx, mark) : 0;
        const uint32_t type = mark_kind == D_CONSTR                             ? mark
                              : mark_kind == DI_U_NAM || mark_kind == D_S_ED ? ph2_name_type(ctx, mark)
                                                                              : 0;
        lis_cell *expected =
            type ? lis_new_value_cell(ectx, static_cast<lis_cell_store *>(ectx->list_cells), type, nullptr) : nullptr;
        ph2_analyse_expr(ctx, value, stmt, A_EXP_VO, type != 0, expected, nullptr);
        ph2_check_not_out_formal(ctx, ptg_nd(ectx, &pl_diana, stmt, A_EXP_VO));
    }
}

// The value of an assignment reaches its target's type.
void assignment(ph2_context *ctx, uint32_t stmt)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t target = ph2_resolved_attr(ctx, stmt, A_NAME);
    if (target && trekin(ectx, target) == D_APPLY)
        ph2_analyse_expr(ctx, target, stmt, A_NAME, 0, nullptr, nullptr);
    ph2_check_target(ctx, ph2_resolved_attr(ctx, stmt, A_NAME), 0);
    const uint32_t type = ph2_name_type(ctx, ptg_nd(ectx, &pl_diana, stmt, A_NAME));
    lis_cell *expected =
        type ? lis_new_value_cell(ectx, static_cast<lis_cell_store *>(ectx->list_cells), type, nullptr) : nullptr;
    ph2_analyse_expr(ctx, ptg_nd(ectx, &pl_diana, stmt, A_EXP), stmt, A_EXP, type != 0, expected, nullptr);
    ph2_check_not_out_formal(ctx, ph2_resolved_attr(ctx, stmt, A_EXP));
}

// The targets of a FETCH or of a SELECT's INTO list.
void into_list(ph2_context *ctx, uint32_t stmt)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t list = ptg_nd(ectx, &pl_diana, stmt, AS_INTO_);
    if (!list)
        return;
    const uint8_t saved = ctx->in_into_list;
    ctx->in_into_list = 1;
    for (lis_cell *c = ptglnd(ectx, &pl_diana, list, AS_LIST); c; c = c->next)
        ph2_analyse_into_target(ctx, static_cast<uint32_t>(c->value), nullptr);
    ctx->in_into_list = saved;
}

} // namespace

extern "C" void ph2_analyse_stmt(ph2_context *ctx, uint32_t stmt)
{
    psi_engine_context *ectx = ctx->ectx;
    switch (trekin(ectx, stmt)) {
    case D_BLOCK:
        ph2_analyse_block(ctx, stmt);
        break;
    case D_LABELE: {
        // A label is declared where its statement stands; a block's labels qualify the names the
        // block declares, so they own the block's region as a subprogram's name owns its own.
        const uint32_t inner = ptg_nd(ectx, &pl_diana, stmt, A_STM);
        const uint32_t ids = ptg_nd(ectx, &pl_diana, stmt, AS_ID);
        for (lis_cell *c = ids ? ptglnd(ectx, &pl_diana, ids, AS_LIST) : nullptr; c; c = c->next)
            ph2_declare_name(ctx, static_cast<uint32_t>(c->value));
        if (inner && trekin(ectx, inner) == D_BLOCK) {
            ph2_enter_region(ctx);
            for (lis_cell *c = ids ? ptglnd(ectx, &pl_diana, ids, AS_LIST) : nullptr; c; c = c->next)
                pip_store_u2(ectx, &pl_diana, static_cast<uint32_t>(c->value), S_LAYER,
                             static_cast<uint16_t>(ctx->current_region));
            ph2_analyse_block_nested(ctx, inner);
            ph2_leave_region(ctx);
        } else if (inner) {
            ph2_analyse_stmt(ctx, inner);
        }
        break;
    }
    case D_LOOP: {
        const uint32_t saved_loop = ctx->innermost_loop, saved_scope = ctx->statement_scope;
        ctx->innermost_loop = stmt;
        ctx->statement_scope = stmt;
        // A FOR loop's index is declared in a region of the loop's own.
        const uint32_t head = ptg_nd(ectx, &pl_diana, stmt, A_ITERAT);
        const bool counted = head && (trekin(ectx, head) == D_FOR || trekin(ectx, head) == D_REVERS);
        if (head && trekin(ectx, head) == D_WHILE)
            ph2_analyse_condition(ctx, head, A_EXP, 2);
        if (counted) {
            // The range is seen from outside the loop, before its index is declared; a query's
            // rows are the SQL analysis's.
            const uint32_t range = ptg_nd(ectx, &pl_diana, head, A_D_R_);
            const uint32_t range_kind = range ? trekin(ectx, range) : 0;
            uint32_t range_type = 0;
            if (range_kind == Q_SELECT || range_kind == Q_BINARY) {
                range_type = ph2_analyse_loop_query(ctx, range);
            } else {
                // The bounds are expressions like any other: their calls and names resolved.
                if (range_kind == D_RANGE)
                    for (const uint32_t attribute : {A_EXP1, A_EXP2})
                        if (ptg_nd(ectx, &pl_diana, range, attribute))
                            ph2_analyse_expr(ctx, ptg_nd(ectx, &pl_diana, range, attribute), range, attribute, false,
                                             nullptr, nullptr);
                range_type = ph2_analyse_discrete(ctx, range, head, A_D_R_);
            }
            ph2_enter_region(ctx);
            // The index takes the family of its range's bounds, or a cursor's row.
            const uint32_t index = ptg_nd(ectx, &pl_diana, head, A_ID);
            if (range_type && trekin(ectx, range_type) == D_RECORD && !ph2_fields_unique(ctx, range_type))
                ph2_error(ctx, 402, 3, index ? index : stmt, 79);
            if (range_type && index && ph2_holds(ectx, index, S_OBJ_TY))
                pip_store_nd(ectx, &pl_diana, index, S_OBJ_TY, range_type);
            if (index && ph2_holds(ectx, index, S_FRAME))
                pip_store_nd(ectx, &pl_diana, index, S_FRAME, ctx->frame_owner);
            ph2_declare_name(ctx, index);
        }
        if (ptg_nd(ectx, &pl_diana, stmt, AS_STM))
            ph2_analyse_stmts(ctx, ptg_nd(ectx, &pl_diana, stmt, AS_STM));
        if (counted)
            ph2_leave_region(ctx);
        ctx->innermost_loop = saved_loop;
        ctx->statement_scope = saved_scope;
        break;
    }
    case D_IF:
        arms(ctx, stmt);
        break;
    case D_CASE:
        case_stmt(ctx, stmt);
        break;
    case D_GOTO:
        goto_stmt(ctx, stmt);
        break;
    case D_ASSIGN:
        assignment(ctx, stmt);
        break;
    case D_P_CALL:
        ph2_analyse_proc_call(ctx, stmt);
        break;
    case Q_FETCH_:
        into_list(ctx, stmt);
        ph2_analyse_cursor_stmt(ctx, stmt);
        break;
    case Q_OPEN_S:
    case Q_CLOSE_:
        ph2_analyse_cursor_stmt(ctx, stmt);
        break;
    case Q_SQL_ST:
        ph2_analyse_sql_guarded(ctx, stmt);
        break;
    case D_EXIT:
        exit_stmt(ctx, stmt);
        break;
    case D_RETURN:
        return_stmt(ctx, stmt);
        break;
    case D_PRAGMA:
        ph2_analyse_pragma(ctx, stmt);
        break;
    case D_RAISE:
        if (!ptg_nd(ectx, &pl_diana, stmt, A_NAME_V) && !ctx->in_handler)
            ph2_error(ctx, 367, 3, stmt, 52);
        // The exception raised, so that its declaration (in another unit too) is known.
        if (const uint32_t name = ptg_nd(ectx, &pl_diana, stmt, A_NAME_V))
            ph2_resolve_name(ctx, name);
        break;
    default:
        break;
    }
}
