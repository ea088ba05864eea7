// Expressions: every expression node gets its type (S_EXP_TY) in place; applications become
// calls or indexed components, a name of a parameterless function or cursor becomes its call,
// literals are typed and encoded, a sign over a numeric literal folds into one literal, and
// calls and operators go to call resolution.
#include "semantic_internal.h"
#include "internal_errors.h"

#include "numdate.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

// Callers compare node types with this result by ==, so a given entry has to yield the same node
// each time it is asked for.
uint32_t predefined(ph2_context *ctx, int entry)
{
    return ph2_predef_spec(ctx->ectx, entry);
}

// An expression sits either in a list cell or in an attribute of its parent, and the cell wins
// when both are given. Analysis may swap the node there for a call or a folded literal, so callers
// read the place again through here instead of trusting the handle they started with. Without a
// cell or a parent the answer is 0.
uint32_t node_at(psi_engine_context *ectx, uint32_t parent, uint32_t attribute, lis_cell *cell)
{
    return cell ? static_cast<uint32_t>(cell->value) : parent ? ptg_nd(ectx, &pl_diana, parent, attribute) : 0;
}

// The writing side of node_at, with the same precedence. A write to a cell changes just the list
// in memory: whoever fetched the list must store it back with pip_store_ls after its loop, as
// ph2_analyse_actuals does, or the replacement does not reach the tree.
void put_at(psi_engine_context *ectx, uint32_t parent, uint32_t attribute, lis_cell *cell, uint32_t node)
{
    if (cell)
        cell->value = node;
    else if (parent)
        pip_store_nd(ectx, &pl_diana, parent, attribute, node);
}

// A type of 0 or a node kind without S_EXP_TY is passed over, so callers may hand in an unresolved
// type, and a type stored earlier is not wiped by a 0.
void store_type(psi_engine_context *ectx, uint32_t node, uint32_t type)
{
    if (type && ph2_holds(ectx, node, S_EXP_TY))
        pip_store_nd(ectx, &pl_diana, node, S_EXP_TY, type);
}

// The number pool of a literal's unit: its part 14, one pointer to a number form an element.
uint32_t pool_append(psi_engine_context *ectx, uint32_t node, unsigned char *form)
{
    // The pool keeps the pointer itself and not the bytes behind it, so the form must live as long
    // as the unit. ph2_literal_to_number therefore allocates it from the unit's own Diana heap.
    pl_library_unit *unit = pk_unit_of_node(ectx, node);
    pl_part_ref *ref = unit ? pkdlrf(ectx, unit, PK_SET_DIANA, PL_NUM) : nullptr;
    // A literal that must store its number cannot go on without a pool, so this is an internal
    // error; pool_entry answers the same condition with null.
    if (!ref || !ref->data)
        pppjmp(ectx, INTERNAL_SEMANTIC_NO_NUMBERS, node, 0);
    auto *pool = static_cast<par_array *>(ref->data);
    // Index 0 is not handed out: in a fresh pool, where next_free is 0, the first form gets index
    // 1 and next_free becomes 2.
    const uint32_t index = pool->next_free ? pool->next_free : 1;
    // The check comes before the element's address is taken, and it is given index + 1, the value
    // next_free has once the element is in use.
    parchk(ectx, pool, index + 1);
    *static_cast<unsigned char **>(bam_get_ptr(ectx, pool, index)) = form;
    pool->next_free = index + 1;
    return index;
}

// Turns an index from pool_append back into the form's pointer. These are the pool's own bytes,
// shared with the literal that owns them, so a caller that wants to change the number copies it
// first, as ph2_fold_unary_sign does.
unsigned char *pool_entry(psi_engine_context *ectx, uint32_t node, uint32_t index)
{
    pl_library_unit *unit = pk_unit_of_node(ectx, node);
    pl_part_ref *ref = unit ? pkdlrf(ectx, unit, PK_SET_DIANA, PL_NUM) : nullptr;
    if (!ref || !ref->data)
        return nullptr;
    return *static_cast<unsigned char **>(bam_get_ptr(ectx, static_cast<par_array *>(ref->data), index));
}

// Makes a numeric literal in the same unit as like, whose slot is the upper 16 bits of the node
// handle: 0x00030012 lies in slot 3. Position and A_UP are taken over from like, so messages on
// the new node point at the same source place. Type and value are left for the caller to set.
uint32_t new_literal(psi_engine_context *ectx, uint32_t like, const char *text)
{
    const uint32_t literal = pid_alloc_node(ectx, &pl_diana, D_NUMERI, static_cast<uint16_t>(like >> 16));
    phd_set_line(ectx, literal, phdgln(ectx, like));
    phd_set_column(ectx, literal, phdgco(ectx, like));
    pip_store_tx(ectx, &pl_diana, literal, L_NUMREP, text);
    pip_store_nd(ectx, &pl_diana, literal, A_UP, ptg_nd(ectx, &pl_diana, like, A_UP));
    return literal;
}

// The type of a string is built for that one literal: a VARCHAR2 constrained by a range whose
// upper bound is the string's length. For 'abc' the chain is S_EXP_TY to D_CONSTR to D_RANGE to a
// literal of value 3.
void string_literal(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    const char *text = ph2_text_of(ectx, node);
    pl_library_unit *unit = pk_unit_of_node(ectx, node);
    pl_part_ref *texts = unit ? pkdlrf(ectx, unit, PK_SET_DIANA, PL_STR) : nullptr;
    // The value is the encoded result of interning the text in the unit's string part. Where the
    // unit has no such part the literal still gets its type below, just no S_VALUE.
    if (texts && ph2_holds(ectx, node, S_VALUE))
        pip_store_u2(ectx, &pl_diana, node, S_VALUE,
                     pid_encode_value(ectx, node, pid_intern_text(ectx, texts, text)));
    const auto slot = static_cast<uint16_t>(node >> 16);
    // This literal is the upper bound. Its number is in S_VALUE, set below; its L_NUMREP is the
    // string's own text, so the length must not be read from there.
    const uint32_t length = new_literal(ectx, node, text);
    pip_store_nd(ectx, &pl_diana, length, S_EXP_TY, predefined(ctx, PH2_TC_BINARY_INTEGER));
    pip_store_u2(ectx, &pl_diana, length, S_VALUE,
                 pid_encode_value(ectx, length, static_cast<uint32_t>(std::strlen(text))));
    const uint32_t range = pid_alloc_node(ectx, &pl_diana, D_RANGE, slot);
    pip_store_nd(ectx, &pl_diana, range, A_EXP2, length);
    pip_store_nd(ectx, &pl_diana, range, S_BASE_T, predefined(ctx, PH2_TC_BINARY_INTEGER));
    const uint32_t constrained = pid_alloc_node(ectx, &pl_diana, D_CONSTR, slot);
    pip_store_nd(ectx, &pl_diana, constrained, A_CONSTT, range);
    // The same range hangs under both A_CONSTT and S_CONSTR. Code that looks for the bounds of a
    // constrained type goes through S_CONSTR, as ph2_analyse_attribute does for LAST.
    pip_store_nd(ectx, &pl_diana, constrained, S_CONSTR, range);
    pip_store_nd(ectx, &pl_diana, constrained, S_BASE_T, predefined(ctx, PH2_TC_VARCHAR2));
    pip_store_nd(ectx, &pl_diana, constrained, S_T_STRU, predefined(ctx, PH2_TC_CHAR));
    pip_store_nd(ectx, &pl_diana, node, S_EXP_TY, constrained);
}

// S_VALUE has two meanings, told apart by the type stored beside it. For BINARY_INTEGER it encodes
// the integer itself, so 42 stores 42; for NUMBER it encodes an index into the unit's number pool,
// so 4.2 stores the place of its form. A reader must look at S_EXP_TY before it uses the value.
void numeric_literal(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t type = ph2_numeric_literal_type(ctx, node);
    pip_store_nd(ectx, &pl_diana, node, S_EXP_TY, type);
    if (type == predefined(ctx, PH2_TC_BINARY_INTEGER))
        pip_store_u2(ectx, &pl_diana, node, S_VALUE,
                     pid_encode_value(ectx, node, static_cast<uint32_t>(ph2_literal_to_int(ctx, node))));
    else
        pip_store_u2(ectx, &pl_diana, node, S_VALUE, pid_encode_value(ectx, node, ph2_literal_to_number(ctx, node)));
}

// The type a type mark or subtype indication stands for.
uint32_t mark_type(ph2_context *ctx, uint32_t mark)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t kind = mark ? trekin(ectx, mark) : 0;
    // Nodes of these kinds are type specifications already and stand for themselves; anything else
    // is taken as a name whose type has to be looked up.
    if (kind == D_CONSTR || kind == D_ARRAY || kind == D_RECORD || kind == Q_CURSOR)
        return mark;
    return mark ? ph2_name_type(ctx, mark) : 0;
}

// The index-table type of an indexed component's prefix, 0 when it is none.
uint32_t prefix_table(ph2_context *ctx, uint32_t name)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t entity = ph2_name_attr_of(ctx, name);
    const uint32_t kind = entity ? trekin(ectx, entity) : 0;
    // The entity may itself be a type, because ph2_name_attr_of answers a call with its result
    // type and not with a definition. If neither test below applies, it is used as it is.
    uint32_t type = entity;
    if (kind == QI_BIND_ || kind == D_F_CALL)
        type = ph2_held_nd(ectx, entity, S_EXP_TY);
    else if (ph2_holds(ectx, entity, S_OBJ_TY))
        type = ph2_held_nd(ectx, entity, S_OBJ_TY);
    // The ancestor is tested and not the declared type, so a variable of a subtype of an index
    // table counts as a table too.
    const uint32_t root = type ? phd_predef_ancestor(ectx, type) : 0;
    return root && trekin(ectx, root) == D_ARRAY ? root : 0;
}

// Whether a node is a name that denotes a table, view, synonym or sequence entity.
bool stored_object_entity(psi_engine_context *ectx, uint32_t entity)
{
    pl_library_unit *unit = entity ? pk_unit_of_node(ectx, entity) : nullptr;
    if (!unit)
        return false;
    // What the entity itself is does not matter here: the kind of the unit that holds it decides.
    const uint8_t state = unit->kind;
    return (state >= 1 && state <= 6) || state == 10;
}

// Handles a name that stands as an expression by itself. If it denotes a function, procedure or
// cursor, a call without arguments takes its place and is handed back through *analysed, because
// the caller's handle still points to the old name. For a variable or a column *analysed keeps the
// value the caller gave it.
void name_analysis(ph2_context *ctx, uint32_t node, uint32_t parent, uint32_t attribute, lis_cell *cell,
                   uint32_t *analysed)
{
    psi_engine_context *ectx = ctx->ectx;
    // Inside a query a name is first a column of its tables.
    if (ctx->query_scope && ph2_resolve_column(ctx, node))
        return;
    ph2_resolve_name(ctx, node);
    const uint32_t kind = trekin(ectx, node);
    const uint32_t defn = ph2_held_nd(ectx, node, S_DEFN);
    const uint32_t defn_kind = defn ? trekin(ectx, defn) : 0;
    // A type is a name but has no value, so it is refused as an expression. This test sees the
    // plain name; the last part of a qualified one is tested further down.
    if (kind == DI_U_NAM && (defn_kind == DI_TYPE || defn_kind == DI_SUBTY))
        ph2_error(ctx, 330, 3, node, 0);
    if (kind == DI_U_NAM && ctx->sql_clause && defn_kind == DI_ENUM)
        ph2_error_image(ctx, 382, 3, node, 0, node);
    ph2_check_unit_ref(ctx, node);
    if (kind == Q_BIND) {
        // Just the direct parent is looked at: a bind that hangs immediately below a call is not
        // marked here.
        const uint32_t pk = parent ? trekin(ectx, parent) : 0;
        if (pk != D_F_CALL && pk != D_P_CALL)
            ph2_mark_bind_use(ctx, node, 2);
        return;
    }
    uint32_t designator = node;
    if (kind == D_S_ED) {
        designator = ptg_nd(ectx, &pl_diana, node, A_D_CHAR);
        const uint32_t d = ph2_held_nd(ectx, designator, S_DEFN);
        const uint32_t dk = d ? trekin(ectx, d) : 0;
        // ROWID is the name of a subtype and also a value, so a qualified name ending in it is let
        // through; any other type at the end of a qualified name gets the same error as a plain
        // one.
        if (designator && trekin(ectx, designator) == DI_U_NAM &&
            (dk == DI_TYPE || (dk == DI_SUBTY && strcmp(ph2_text_of(ectx, d), "ROWID") != 0)))
            ph2_error(ctx, 330, 3, designator, 0);
    }
    const uint32_t h = ph2_held_nd(ectx, designator, S_DEFN);
    switch (h ? trekin(ectx, h) : 0) {
    case DI_FUNCT:
    case QI_CURSO:
    case DI_PROC: {
        const uint32_t call = ph2_make_call(ctx, node, trekin(ectx, h));
        // The call goes into the tree at the place the name held, which is a cell or a parent's
        // attribute. Inside parentheses that place is the innermost D_PARENT, so the parentheses
        // survive.
        put_at(ectx, parent, attribute, cell, call);
        *analysed = call;
        // A cursor's call has a kind of its own, and ph2_analyse_call reports error 320 for
        // whatever is not a D_F_CALL, so it must not be sent there.
        if (trekin(ectx, call) != Q_C_CALL)
            ph2_analyse_call(ctx, call);
        if (ctx->sql_clause && ph2_is_sql_banned_call(ctx, h))
            ph2_error_image(ctx, 231, 3, node, 0, node);
        break;
    }
    case DI_PACKA:
        ph2_error_image(ctx, 226, 3, node, 0, node);
        break;
    case DI_IN: {
        const uint32_t frame = ph2_held_nd(ectx, h, S_FRAME);
        const uint32_t body = ph2_held_nd(ectx, frame, S_BODY);
        // A formal whose frame is a package is a package cursor's, which its query reads.
        if (frame && trekin(ectx, frame) != DI_PACKA && (!body || (ph2_held_nd(ectx, body, S_BLOCK) &&
                                ph2_held_nd(ectx, body, S_BLOCK) == ctx->innermost_block)))
            ph2_error(ctx, 227, 3, node, 0);
        break;
    }
    default:
        break;
    }
}

// A name over a database link standing alone: resolved under its link, a function or procedure
// it denotes is called without arguments, the call over the link as an application makes it.
// Anything else is no expression of a known type.
void remote_name_analysis(ph2_context *ctx, uint32_t node, uint32_t parent, uint32_t attribute, lis_cell *cell,
                          uint32_t *analysed)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t name = ptg_nd(ectx, &pl_diana, node, A_NAME);
    const uint32_t name_kind = name ? trekin(ectx, name) : 0;
    // A plain or a selected name can be resolved under the link. Other forms go to
    // ph2_analyse_call, which reports 320, since this node is a Q_LINK and not a call.
    if (name_kind != DI_U_NAM && name_kind != D_S_ED) {
        ph2_analyse_call(ctx, node);
        return;
    }
    // The link is passed to name resolution through the shared context and not as an argument. It
    // is set around this one lookup and put back at once, so that names met later are not searched
    // under it.
    const uint32_t saved_link = ctx->database_link;
    ctx->database_link = ptg_nd(ectx, &pl_diana, node, A_ID);
    ph2_resolve_name(ctx, name);
    ctx->database_link = saved_link;
    ph2_check_unit_ref(ctx, name);
    const uint32_t designator = phd_final_designator(ectx, name);
    const uint32_t h = ph2_held_nd(ectx, designator, S_DEFN);
    const uint32_t h_kind = h ? trekin(ectx, h) : 0;
    if (h_kind != DI_FUNCT && h_kind != DI_PROC) {
        ph2_analyse_call(ctx, node);
        return;
    }
    // The call is made on the name and then set over the link, which it names instead.
    const uint32_t call = ph2_make_call(ctx, name, h_kind);
    // The tree was parent, link, name and becomes parent, call, link, name. ph2_make_call was
    // given just the name, so the links in both directions are set by hand: the call goes up to
    // the link's old parent and names the link, the link goes up to the call, and the name goes up
    // to the link.
    pip_store_nd(ectx, &pl_diana, call, A_UP, ptg_nd(ectx, &pl_diana, node, A_UP));
    pip_store_nd(ectx, &pl_diana, call, A_NAME, node);
    pip_store_nd(ectx, &pl_diana, node, A_UP, call);
    pip_store_nd(ectx, &pl_diana, name, A_UP, node);
    put_at(ectx, parent, attribute, cell, call);
    *analysed = call;
    ph2_analyse_call(ctx, call);
    if (ctx->sql_clause && ph2_is_sql_banned_call(ctx, h))
        ph2_error_image(ctx, 231, 3, node, 0, node);
}

// An application's denotation: a subprogram makes it a call, an index table an indexed
// component; anything else is no application.
void application(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    // Saved because the link of this prefix applies to the prefix alone. It has to be put back on
    // both paths below before the call or component is built.
    const uint32_t saved_link = ctx->database_link;
    uint32_t f = ph2_resolved_attr(ctx, node, A_NAME);
    uint32_t g = 0;
    if (f && trekin(ectx, f) == Q_LINK) {
        ctx->database_link = ptg_nd(ectx, &pl_diana, f, A_ID);
        f = ptg_nd(ectx, &pl_diana, f, A_NAME);
        if (f && trekin(ectx, f) == D_ATTRIB)
            ph2_error(ctx, 419, 3, f, 0);
    }
    // In f(1)(2) the prefix f(1) is an application too. It is analysed first, in its place under
    // this node's A_NAME, and then read again from there because it may have been replaced.
    if (f && trekin(ectx, f) == D_APPLY) {
        ph2_analyse_expr_node(ctx, f, node, A_NAME, nullptr);
        // ph2_analyse_expr_node clears the link when it starts, so the saved value is restored
        // after it and not before.
        ctx->database_link = saved_link;
        f = ptg_nd(ectx, &pl_diana, node, A_NAME);
        if (trekin(ectx, f) == D_F_CALL)
            g = f;
        else
            // An indexed component applied once more denotes nothing that can be applied.
            ph2_error_image(ctx, 222, 3, f, 0, f);
    } else {
        const uint32_t fk = f ? trekin(ectx, f) : 0;
        // A prefix of any other kind is treated as an internal error and not as a mistake in the
        // program being compiled.
        if (fk != DI_U_NAM && fk != D_S_ED && fk != Q_BIND)
            pppjmp(ectx, INTERNAL_EXPRESSION_NAME_KIND, node, 0);
        ph2_resolve_name(ctx, f);
        ctx->database_link = saved_link;
        ph2_check_unit_ref(ctx, f);
        const uint32_t designator = phd_final_designator(ectx, f);
        g = ph2_held_nd(ectx, designator, S_DEFN);
        // Judged by what the name denotes: a function of the unit is refused inside SQL, an
        // element of the unit's index table is a value the statement binds.
        if (ctx->sql_clause && ph2_is_sql_banned_call(ctx, g))
            ph2_error_image(ctx, 231, 3, designator, 0, designator);
    }
    // For a plain prefix g is the definition the name resolved to, for a nested application it is
    // the inner call itself. A name that resolved to nothing leaves g at 0 and ends in the default
    // branch with error 222.
    switch (g ? trekin(ectx, g) : 0) {
    case DI_FUNCT:
    case D_DEF_OP:
    case DI_PROC: {
        // A procedure is given the function call kind as well, since ph2_reclassify_apply does not
        // accept D_P_CALL as a result.
        ph2_reclassify_apply(ctx, node, D_F_CALL);
        pl_library_unit *unit = ectx->unit;
        const uint32_t current = ctx->current_node ? trekin(ectx, ctx->current_node) : 0;
        // In a unit of kind 9 a declaration of a variable or constant may not call a function of
        // that same unit. The message is put on the declaration, not on the call.
        if (unit && unit->kind == 9 && pk_unit_of_node(ectx, g) == unit && (current == D_VAR || current == D_CONSTA))
            ph2_error_image(ctx, 492, 3, ctx->current_node, 0, ctx->current_node);
        break;
    }
    case DI_VAR:
    case DI_CONST:
    case DI_IN:
    case DI_IN_OU:
    case DI_OUT:
    case QI_BIND_:
    case D_F_CALL: {
        const uint32_t gk = trekin(ectx, g);
        // Binds and calls carry their type as expressions do, in S_EXP_TY; declared objects carry
        // it in S_OBJ_TY.
        const uint32_t type = gk == QI_BIND_ || gk == D_F_CALL ? ph2_held_nd(ectx, g, S_EXP_TY) : ph2_held_nd(ectx, g, S_OBJ_TY);
        const uint32_t root = type ? phd_predef_ancestor(ectx, type) : 0;
        // With v an index table, v(1) becomes an indexed component. With v a NUMBER variable the
        // same text gets error 224, because a value that is no table cannot be applied.
        if (root && trekin(ectx, root) == D_ARRAY)
            ph2_reclassify_apply(ctx, node, D_INDEXE);
        else
            ph2_error_image(ctx, 224, 3, f, 0, f);
        break;
    }
    default:
        ph2_error_image(ctx, 222, 3, f, 0, f);
    }
}

} // namespace

extern "C" {

// Entry point for an expression at a known place: a list cell, or an attribute of its parent. Both
// the analysis and the folding may put another node there, so node is read again after each, while
// first keeps the written node for messages. With check set, expected must hold exactly one type;
// without it, expected may be null. A caller that passes a cell has to store its list afterwards.
void ph2_analyse_expr(ph2_context *ctx, uint32_t node, uint32_t parent, uint32_t attribute, int check,
                      lis_cell *expected, lis_cell *cell)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t first = node;
    ph2_analyse_expr_node(ctx, node, parent, attribute, cell);
    node = node_at(ectx, parent, attribute, cell);
    // Folding has to come second: ph2_analyse_expr_node types the literal under the sign and then
    // returns, leaving the sign's call without a type until it is replaced here.
    if (ph2_fold_unary_sign(ctx, node, parent, attribute, cell))
        node = node_at(ectx, parent, attribute, cell);
    if (!check)
        return;
    if (ph2_list_count(ctx, expected) != 1)
        pppjmp(ectx, INTERNAL_EXPECTED_NOT_ONE_TYPE, first, 0);
    const uint32_t target = ph2_list_nth(ctx, expected, 1);
    uint32_t type = ph2_name_type(ctx, node);
    // NULL has no type node of its own, so the node stands in for its type and the compatibility
    // test judges it. Other expressions that still have no type are not checked.
    if (!type && node && trekin(ectx, node) == D_NULL_A)
        type = node;
    if (type && !ph2_types_compatible(ctx, node, type, target))
        ph2_error_image(ctx, 382, 3, first, 0, node);
}

// The operand is fetched again from its attribute before it is marked, because the analysis may
// have replaced the node passed in. This works for attributes; an operand held in a list goes
// through ph2_analyse_expr with its cell.
void ph2_analyse_operand(ph2_context *ctx, uint32_t node, uint32_t parent, uint32_t attribute, uint32_t usage)
{
    ph2_analyse_expr(ctx, node, parent, attribute, 0, nullptr, nullptr);
    ph2_mark_bind_use(ctx, ptg_nd(ctx->ectx, &pl_diana, parent, attribute), usage);
}

// An expectation of 1 asks for BINARY_INTEGER and any other value for BOOLEAN. The expected type
// is wrapped in a list of one cell, the form in which ph2_analyse_expr demands it.
void ph2_analyse_condition(ph2_context *ctx, uint32_t node, uint32_t attribute, int expectation)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t type = predefined(ctx, expectation == 1 ? PH2_TC_BINARY_INTEGER : PH2_TC_BOOLEAN);
    lis_cell *expected = lis_new_value_cell(ectx, static_cast<lis_cell_store *>(ectx->list_cells), type, nullptr);
    ph2_analyse_expr(ctx, ptg_nd(ectx, &pl_diana, node, attribute), node, attribute, 1, expected, nullptr);
}

// Works in stages. The first switch finishes the kinds that need no name or call resolution and
// sets tail_only; the second turns names and applications into calls or indexed components; the
// end spreads the type found over the parentheses around the expression.
void ph2_analyse_expr_node(ph2_context *ctx, uint32_t node, uint32_t parent, uint32_t attribute, lis_cell *cell)
{
    psi_engine_context *ectx = ctx->ectx;
    // Each expression starts without a database link, so a link on an outer name does not reach
    // into its arguments. A caller that still needs its link must restore it afterwards, as
    // application does.
    ctx->database_link = 0;
    if (!node)
        return;
    const uint32_t outer = node;
    uint32_t inner_parent = parent, inner_attribute = attribute;
    lis_cell *inner_cell = cell;
    // Parentheses are walked through to the expression inside. From then on the place to replace
    // is the A_EXP of the innermost D_PARENT, not the caller's cell: for (f) the call goes inside
    // the parentheses, and the outer place keeps its node.
    while (trekin(ectx, node) == D_PARENT) {
        inner_parent = node;
        inner_attribute = A_EXP;
        inner_cell = nullptr;
        node = ptg_nd(ectx, &pl_diana, node, A_EXP);
        if (!node)
            return;
    }
    uint32_t analysed = node;
    bool tail_only = false;
    switch (trekin(ectx, node)) {
    case D_AGGREG:
    case DS_EXP: {
        lis_cell *list = ptglnd(ectx, &pl_diana, node, AS_LIST);
        // Replacements of elements land in the cells of this list, and the store after the loop
        // brings them into the tree.
        for (lis_cell *c = list; c; c = c->next)
            ph2_analyse_expr(ctx, static_cast<uint32_t>(c->value), node, AS_LIST, 0, nullptr, c);
        pip_store_ls(ectx, &pl_diana, node, AS_LIST, list);
        tail_only = true;
        break;
    }
    case D_ALLOCA:
    case D_CONVER:
    case D_QUALIF:
        pppjmp(ectx, INTERNAL_EXPRESSION_CONVERSION, node, 0);
        break;
    case D_APPLY:
    case D_F_CALL: {
        const uint32_t name = ph2_resolved_attr(ctx, node, A_NAME);
        // Asked before the test for a group function, so that SUM(x) outside SQL is reported with
        // 204 and is not taken for a call of an ordinary function.
        if (!ctx->sql_clause && ph2_is_sql_only_name(ctx, name))
            ph2_error_image(ctx, 204, 3, name, 0, name);
        // A result of 0 means the name is no group function and the node is untouched; it then
        // goes through the second stage like any other call.
        if (ctx->sql_clause && ph2_analyse_group_function(ctx, node))
            tail_only = true;
        break;
    }
    case D_BINARY:
        // Both operands must be BOOLEAN and the result is BOOLEAN too, so the type is stored
        // directly and no operator is looked up.
        ph2_analyse_condition(ctx, node, A_EXP1, 2);
        ph2_analyse_condition(ctx, node, A_EXP2, 2);
        store_type(ectx, node, predefined(ctx, PH2_TC_BOOLEAN));
        tail_only = true;
        break;
    case D_MEMBER: {
        ph2_analyse_operand(ctx, ptg_nd(ectx, &pl_diana, node, A_EXP), node, A_EXP, 2);
        const uint32_t right = ptg_nd(ectx, &pl_diana, node, A_TYPE_R);
        // A range has its two bounds analysed as separate operands. Anything else on the right is
        // analysed as one expression and may be replaced, which is why it is read again below.
        if (right && trekin(ectx, right) == D_RANGE) {
            ph2_analyse_operand(ctx, ptg_nd(ectx, &pl_diana, right, A_EXP1), right, A_EXP1, 2);
            ph2_analyse_operand(ctx, ptg_nd(ectx, &pl_diana, right, A_EXP2), right, A_EXP2, 2);
        } else if (right) {
            ph2_analyse_expr(ctx, right, node, A_TYPE_R, 0, nullptr, nullptr);
        }
        const uint32_t listed = ptg_nd(ectx, &pl_diana, node, A_TYPE_R);
        // Done just when flagging is on: each listed element that is not static gets a note of its
        // own, and the analysis goes on as before.
        if (listed && ph2_flagging(ectx) && (trekin(ectx, listed) == DS_EXP || trekin(ectx, listed) == D_AGGREG))
            for (const lis_cell *c = ptglnd(ectx, &pl_diana, listed, AS_LIST); c; c = c->next)
                if (!ph2_is_static_expr(ctx, static_cast<uint32_t>(c->value)))
                    pcm_note_at_node(ectx, 1467, static_cast<uint32_t>(c->value), nullptr);
        ph2_start_resolution(ctx, node, 1);
        tail_only = true;
        break;
    }
    case D_NULL_A:
        // No type is stored for NULL; both the end of this method and ph2_analyse_expr let the
        // node itself serve as its type.
        tail_only = true;
        break;
    case D_NUMERI:
        numeric_literal(ctx, node);
        tail_only = true;
        break;
    case D_STRING:
        string_literal(ctx, node);
        tail_only = true;
        break;
    case Q_SUBQUE:
        ph2_analyse_subquery(ctx, node);
        tail_only = true;
        break;
    case Q_F_CALL: {
        // COUNT(DISTINCT a) and the like are SQL's alone.
        const uint32_t name = ptg_nd(ectx, &pl_diana, node, A_NAME);
        // The order of the two tests matters: outside SQL the group function must not be analysed,
        // just reported. Inside SQL the same error goes to a name that is no group function.
        if (!ctx->sql_clause || !ph2_analyse_group_function(ctx, node))
            ph2_error_image(ctx, 204, 3, name, 0, name);
        tail_only = true;
        break;
    }
    default:
        // Catches names written without arguments, such as ROWNUM or LEVEL, which are not
        // applications and so miss the test above.
        if (!ctx->sql_clause && ph2_is_sql_only_name(ctx, node))
            ph2_error_image(ctx, 204, 3, node, 0, node);
        break;
    }
    // A sign over a numeric literal is no call: the caller folds it into a literal.
    if (!tail_only && trekin(ectx, node) == D_F_CALL && ph2_signed_literal(ctx, node)) {
        const uint32_t operand = static_cast<uint32_t>(
            lis_first_value(ectx, ptglnd(ectx, &pl_diana, ptg_nd(ectx, &pl_diana, node, AS_P_ASS), AS_LIST)));
        // The literal is typed now because ph2_fold_unary_sign works from its type and value when
        // the caller gets control back.
        numeric_literal(ctx, operand);
        return;
    }
    if (!tail_only) {
        // This changes the node's kind in place, so the switch below reads the kind afresh: a
        // D_APPLY arrives there as a D_F_CALL or a D_INDEXE.
        if (trekin(ectx, node) == D_APPLY)
            application(ctx, node);
        switch (trekin(ectx, node)) {
        case D_ATTRIB:
            ph2_analyse_attribute(ctx, node);
            break;
        // Nothing is left to do: ph2_reclassify_apply stored the element type and checked the
        // index when it made this kind.
        case D_INDEXE:
            break;
        case D_S_ED:
        case DI_U_NAM:
        case Q_BIND:
            name_analysis(ctx, node, inner_parent, inner_attribute, inner_cell, &analysed);
            break;
        case Q_F_CALL:
            break;
        case Q_LINK: remote_name_analysis(ctx, node, inner_parent, inner_attribute, inner_cell, &analysed); break;
        default:
            // Calls, those made by application among them, are resolved here. A kind that is no
            // expression at all ends in the error 320 of ph2_analyse_call.
            ph2_analyse_call(ctx, node);
            break;
        }
    }
    // The two differ when parentheses were walked through or a name was replaced by its call. A
    // name that stands without parentheses and stayed as it was is not checked here.
    if (analysed != outer)
        ph2_check_not_out_formal(ctx, analysed);
    uint32_t type = ph2_name_type(ctx, analysed);
    if (!type && trekin(ectx, analysed) == D_NULL_A)
        type = analysed;
    // Walks from the outermost parenthesis inwards and stops at the first node that is none. For
    // ((x)) two nodes get the type of x, and what each one encloses is marked in case it is a
    // bind.
    for (uint32_t p = outer; p && trekin(ectx, p) == D_PARENT; p = ptg_nd(ectx, &pl_diana, p, A_EXP)) {
        store_type(ectx, p, type);
        ph2_mark_bind_use(ctx, ptg_nd(ectx, &pl_diana, p, A_EXP), 2);
    }
}

// Gives a function call its type. EXISTS and the sequence values are typed directly, since their
// result does not depend on choosing a subprogram; other calls have their actuals analysed and
// then go to resolution.
void ph2_analyse_call(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!node || trekin(ectx, node) != D_F_CALL)
        ph2_error(ctx, 320, 3, node, 0);
    // A call with a type has been through here before. Going on would analyse its actuals a second
    // time, although they may already have been replaced by calls or folded literals.
    if (ph2_held_nd(ectx, node, S_EXP_TY))
        return;
    const uint32_t name = ptg_nd(ectx, &pl_diana, node, A_NAME);
    const lis_cell *actuals = ptglnd(ectx, &pl_diana, ptg_nd(ectx, &pl_diana, node, AS_P_ASS), AS_LIST);
    // Zero for an ordinary function, so each use of op below is guarded by this variable.
    const uint32_t operator_name = name && trekin(ectx, name) == D_USED_O ? name : 0;
    const char *op = ph2_text_of(ectx, operator_name);
    // EXISTS takes a subquery as its first actual and nothing else there. The query is analysed
    // for its own sake; the result is BOOLEAN whatever it selects.
    if (operator_name && strcasecmp(op, "EXISTS") == 0) {
        if (!actuals || trekin(ectx, static_cast<uint32_t>(actuals->value)) != Q_SUBQUE)
            ph2_error(ctx, 326, 3, node, 0);
        ph2_analyse_subquery(ctx, static_cast<uint32_t>(actuals->value));
        pip_store_nd(ectx, &pl_diana, node, S_EXP_TY, predefined(ctx, PH2_TC_BOOLEAN));
    } else {
        uint32_t g = name && trekin(ectx, name) == Q_LINK ? ptg_nd(ectx, &pl_diana, name, A_NAME) : name;
        // The link, if there is one, and the qualifiers are stripped, so that the tests below look
        // at the last name alone.
        g = phd_final_designator(ectx, g);
        const char *gt = ph2_text_of(ectx, g);
        const uint32_t gd = ph2_held_nd(ectx, g, S_DEFN);
        pl_library_unit *gu = gd ? pk_unit_of_node(ectx, gd) : nullptr;
        // The name alone does not decide: it must be defined in a unit of kind 6. A function
        // someone happens to call NEXTVAL in a package takes the ordinary path below.
        if ((strcasecmp(gt, "CURRVAL") == 0 || strcasecmp(gt, "NEXTVAL") == 0) && gu && gu->kind == 6) {
            if (actuals)
                ph2_error_image(ctx, 306, 3, node, 0, g);
            pip_store_nd(ectx, &pl_diana, node, S_EXP_TY, predefined(ctx, PH2_TC_NUMBER));
        } else {
            const uint32_t gk = g ? trekin(ectx, g) : 0;
            if (gk == DI_U_NAM || gk == D_USED_B || gk == D_USED_O || gk == DI_U_BLT) {
                // For a qualified name the last part is looked at. If that part is itself a call
                // that has its type, there is nothing left to resolve here.
                const uint32_t n = name && trekin(ectx, name) == D_S_ED ? ptg_nd(ectx, &pl_diana, name, A_D_CHAR) : name;
                if (n && trekin(ectx, n) == D_F_CALL && ph2_held_nd(ectx, n, S_EXP_TY))
                    return;
                // The actuals come first because resolution relies on the types, and on the
                // replaced nodes, that this step puts in place.
                ph2_analyse_actuals(ctx, node);
                ph2_start_resolution(ctx, node, 1);
            }
        }
    }
    if (operator_name && ctx->query_table_expression &&
        (strcasecmp(op, "IS NULL") == 0 || strcasecmp(op, "IS NOT NULL") == 0)) {
        const uint32_t first = actuals ? static_cast<uint32_t>(actuals->value) : 0;
        const uint32_t fk = first ? trekin(ectx, first) : 0;
        // A note and no error: inside a query's table expression, a null test on anything but a
        // plain or aliased name is pointed out. The call keeps the type it got above.
        if (fk != DI_U_NAM && fk != Q_ALIAS_)
            pcm_note_at_node(ectx, 1455, node, nullptr);
    }
    if (operator_name && ph2_flagging(ectx) &&
        (strcasecmp(op, "LIKE") == 0 || strcasecmp(op, "NOT LIKE") == 0 || strcasecmp(op, "NOT_LIKE") == 0))
        ph2_check_like_operand(ctx, node);
}

// Unlike ph2_analyse_call there is no test for earlier work, so a statement's call should come
// here once. Flag 2 tells resolution that this is a procedure call; expressions pass 1.
void ph2_analyse_proc_call(ph2_context *ctx, uint32_t call)
{
    ph2_analyse_actuals(ctx, call);
    ph2_start_resolution(ctx, call, 2);
}

void ph2_analyse_actuals(ph2_context *ctx, uint32_t call)
{
    psi_engine_context *ectx = ctx->ectx;
    // Two cases that look alike: a node kind that cannot hold arguments is an internal error,
    // while a call whose argument attribute is empty simply has none.
    if (!call || !ph2_holds(ectx, call, AS_P_ASS))
        pppjmp(ectx, INTERNAL_CALL_NO_ARGUMENTS, call, 0);
    const uint32_t list_node = ptg_nd(ectx, &pl_diana, call, AS_P_ASS);
    if (!list_node)
        return;
    lis_cell *list = ptglnd(ectx, &pl_diana, list_node, AS_LIST);
    for (lis_cell *c = list; c; c = c->next) {
        const auto actual = static_cast<uint32_t>(c->value);
        // With named notation, as in p(a => x), the value hangs in the association's A_ACTUAL. A
        // replacement goes there, and the list cell keeps the association; a positional actual is
        // replaced in the cell itself.
        if (actual && trekin(ectx, actual) == D_ASSOC)
            ph2_analyse_expr(ctx, ptg_nd(ectx, &pl_diana, actual, A_ACTUAL), actual, A_ACTUAL, 0, nullptr, nullptr);
        else
            ph2_analyse_expr(ctx, actual, list_node, AS_LIST, 0, nullptr, c);
    }
    pip_store_ls(ectx, &pl_diana, list_node, AS_LIST, list);
}

// Chooses between the two checks for operands: memberships and calls with a subquery or a list
// among their actuals go to ph2_check_comparison, everything else to ph2_resolve_call. The actuals
// must have been analysed before.
void ph2_start_resolution(ph2_context *ctx, uint32_t node, uint32_t flag)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t kind = trekin(ectx, node);
    if (kind == D_MEMBER) {
        ph2_check_comparison(ctx, node);
        return;
    }
    if (kind == D_F_CALL) {
        const uint32_t designator = phd_final_designator(ectx, ptg_nd(ectx, &pl_diana, node, A_NAME));
        // ROWID takes its type from its own definition and needs no choice among subprograms. It
        // still gets an argument list node, with nothing in it, so that S_NORMARGLIST is filled.
        if (ph2_held_nd(ectx, designator, S_DEFN) && strcasecmp(ph2_text_of(ectx, designator), "ROWID") == 0) {
            pip_store_nd(ectx, &pl_diana, node, S_EXP_TY, phd_expr_type(ectx, designator));
            const uint32_t list = pid_alloc_node(ectx, &pl_diana, DS_EXP, static_cast<uint16_t>(node >> 16));
            pip_store_nd(ectx, &pl_diana, node, S_NORMARGLIST, list);
            return;
        }
        bool compared = false;
        for (const lis_cell *c = ptglnd(ectx, &pl_diana, ptg_nd(ectx, &pl_diana, node, AS_P_ASS), AS_LIST); c; c = c->next) {
            const uint32_t k = trekin(ectx, static_cast<uint32_t>(c->value));
            // A subquery or a list has no single scalar type to match against a parameter, so the
            // call is checked as a comparison and ordinary resolution is skipped. The loop runs on
            // after a match, so two such actuals mean two checks.
            if (k == Q_SUBQUE || k == D_AGGREG || k == DS_EXP) {
                ph2_check_comparison(ctx, node);
                compared = true;
            }
        }
        if (compared)
            return;
    }
    ph2_resolve_call(ctx, node, flag);
}

// Changes the kind of an application in place and returns the same node, so handles and parent
// links held elsewhere stay good. A choice can become nothing but a DS_D_RAN; an application, a
// function call or a cursor call may become any of the four kinds accepted below.
uint32_t ph2_reclassify_apply(ph2_context *ctx, uint32_t node, uint32_t kind)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t old = trekin(ectx, node);
    if (old == DS_CHOIC) {
        if (kind != DS_D_RAN)
            pppjmp(ectx, INTERNAL_CHOICE_NOT_RANGE, node, 0);
    } else if (old != D_APPLY && old != D_F_CALL && old != Q_C_CALL) {
        pppjmp(ectx, INTERNAL_APPLY_KIND, node, 0);
    }
    if (kind == D_P_CALL)
        pppjmp(ectx, INTERNAL_APPLY_PROCEDURE_CALL, node, 0);
    if (kind != D_INDEXE && kind != D_F_CALL && kind != DS_D_RAN && kind != Q_C_CALL)
        pppjmp(ectx, INTERNAL_APPLY_RESULT_KIND, node, 0);
    // The kinds keep their name and actuals in attributes of their own.
    const uint32_t name = ph2_held_nd(ectx, node, A_NAME);
    // Read before the kind changes, since the arguments sit in AS_P_ASS for some kinds and in
    // AS_EXP for others. After phd_copy_attrs they go into whichever attribute the new kind has,
    // unless the copy has already filled it.
    const uint32_t actuals = ph2_held_nd(ectx, node, AS_P_ASS) ? ph2_held_nd(ectx, node, AS_P_ASS) : ph2_held_nd(ectx, node, AS_EXP);
    phd_copy_attrs(ectx, &pl_diana, node, kind);
    if (ph2_holds(ectx, node, A_NAME) && !ptg_nd(ectx, &pl_diana, node, A_NAME))
        pip_store_nd(ectx, &pl_diana, node, A_NAME, name);
    if (ph2_holds(ectx, node, AS_P_ASS) && !ptg_nd(ectx, &pl_diana, node, AS_P_ASS))
        pip_store_nd(ectx, &pl_diana, node, AS_P_ASS, actuals);
    else if (ph2_holds(ectx, node, AS_EXP) && !ptg_nd(ectx, &pl_diana, node, AS_EXP))
        pip_store_nd(ectx, &pl_diana, node, AS_EXP, actuals);
    if (kind == D_INDEXE) {
        // The table is found through the node's A_NAME, so this has to follow the refilling of the
        // attributes above.
        const uint32_t table = prefix_table(ctx, ptg_nd(ectx, &pl_diana, node, A_NAME));
        if (!table)
            ph2_error(ctx, 308, 3, node, 0);
        // The A_NAME of the table type is the mark of its element type. The component is given the
        // family type of that element, and stays without a type if the mark cannot be resolved.
        const uint32_t element = mark_type(ctx, ptg_nd(ectx, &pl_diana, table, A_NAME));
        store_type(ectx, node, element ? phd_predef_family_spec(ectx, element) : 0);
        ph2_check_index(ctx, node);
    }
    return node;
}

void ph2_check_index(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t list_node = ph2_holds(ectx, node, AS_EXP) ? ptg_nd(ectx, &pl_diana, node, AS_EXP)
                                                              : ph2_held_nd(ectx, node, AS_P_ASS);
    lis_cell *list = list_node ? ptglnd(ectx, &pl_diana, list_node, AS_LIST) : nullptr;
    // An index table takes exactly one index: t() gets error 355 and t(1, 2) error 316. The code
    // below uses the first cell without another test, so it depends on these errors not coming
    // back.
    if (!list)
        ph2_error(ctx, 355, 3, node, 0);
    if (list->next)
        ph2_error(ctx, 316, 3, node, 0);
    const uint32_t table = prefix_table(ctx, ptg_nd(ectx, &pl_diana, node, A_NAME));
    const uint32_t index_mark = table ? ph2_held_nd(ectx, table, A_CONSTD) : 0;
    // BINARY_INTEGER is the index type unless the table names another. Where the declaration holds
    // a range or an attribute instead of a type name, this default stands.
    uint32_t index_type = predefined(ctx, PH2_TC_BINARY_INTEGER);
    if (index_mark && trekin(ectx, index_mark) != D_RANGE && trekin(ectx, index_mark) != D_ATTRIB) {
        const uint32_t type = mark_type(ctx, index_mark);
        // Reduced to its family before the test below, so a subtype is judged by the type it
        // belongs to; a table indexed by any other family gets error 315.
        index_type = type ? phd_predef_family_spec(ectx, type) : index_type;
    }
    if (index_type != predefined(ctx, PH2_TC_BINARY_INTEGER))
        ph2_error(ctx, 315, 3, static_cast<uint32_t>(list->value), 0);
    lis_cell *expected =
        lis_new_value_cell(ectx, static_cast<lis_cell_store *>(ectx->list_cells), index_type, nullptr);
    // The index is checked against that one type and may be replaced in its cell, for instance
    // when i is a function that becomes a call; the store after this keeps the new node.
    ph2_analyse_expr(ctx, static_cast<uint32_t>(list->value), list_node, AS_LIST, 1, expected, list);
    pip_store_ls(ectx, &pl_diana, list_node, AS_LIST, list);
}

uint32_t ph2_numeric_literal_type(ph2_context *ctx, uint32_t node)
{
    const char *text = ptg_tx(ctx->ectx, &pl_diana, node, L_NUMREP);
    // A point or an exponent makes a NUMBER even when the value is whole: 1e2 and 5.0 are no
    // integers here. A literal without text is a NUMBER as well.
    if (!text || std::strpbrk(text, ".eE"))
        return predefined(ctx, PH2_TC_NUMBER);
    // Leading zeros would spoil the count of digits: 0000000007 has ten characters but counts as
    // one digit. A literal of zeros alone ends with length 0 and is an integer.
    while (*text == '0')
        ++text;
    const size_t n = std::strlen(text);
    // Up to nine digits fit in 32 bits, as the largest is 999999999. With ten digits on both
    // sides, comparing as text gives the same order as comparing as numbers, so 2147483647 is
    // still an integer and 2147483648 becomes a NUMBER. No conversion is needed and nothing can
    // overflow.
    if (n <= 9 || (n == 10 && std::strcmp(text, "2147483647") <= 0))
        return predefined(ctx, PH2_TC_BINARY_INTEGER);
    return predefined(ctx, PH2_TC_NUMBER);
}

void ph2_text_to_number(const char *text, unsigned char *destination, uint32_t n)
{
    // The conversion is given this cleared area and not the destination, whose size it does not
    // know. At most n bytes are then copied, and no more than the area holds, so bytes after the
    // form are zero.
    uint8_t area[48] = {};
    numdate::evnchn(text ? text : "", area, sizeof area);
    std::memcpy(destination, area, n < sizeof area ? n : sizeof area);
}

// The digits go through the number form and not through a parser of their own, so integers and
// numbers are read by the same conversion. A nonzero status, for a value the integer cannot take,
// is reported as error 325 on the literal.
int32_t ph2_literal_to_int(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    const char *text = ptg_tx(ectx, &pl_diana, node, L_NUMREP);
    unsigned char form[30] = {};
    ph2_text_to_number(text, form, sizeof form);
    int status = 0;
    const int32_t value = numdate::evnnb4(form, &status);
    if (status)
        ph2_error_image(ctx, 325, 3, node, 0, node);
    return value;
}

uint32_t ph2_literal_to_number(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    const char *text = ptg_tx(ectx, &pl_diana, node, L_NUMREP);
    uint8_t area[48] = {};
    ph2_text_to_number(text, area, sizeof area);
    // The copy is bounded by the converted form's own length byte, never past the area.
    const uint32_t n = static_cast<uint32_t>(area[0]) + 1u;
    pl_library_unit *unit = pk_unit_of_node(ectx, node);
    // Taken from the unit's heap because the pool keeps this pointer for as long as the unit
    // lives. The first byte of a form counts the bytes after it: a length byte of 3 means 4 bytes
    // to allocate and copy.
    auto *form = static_cast<unsigned char *>(
        kghalp(ectx->kctx, unit ? unit->sets[PK_SET_DIANA].heap : ectx->call_heap, n, 1, nullptr, "PH2CNV: to Quendal Number"));
    std::memcpy(form, area, n);
    return pool_append(ectx, node, form);
}

// A short way for up to four digits with an optional minus, which folded literals carry in their
// text: "-12" is read as 12 and returned as -12. Four digits reach 9999 at most, so the sum cannot
// overflow. Longer texts and those with other characters go through the number form.
int32_t ph2_small_literal_value(ph2_context *ctx, uint32_t node)
{
    const char *text = ptg_tx(ctx->ectx, &pl_diana, node, L_NUMREP);
    const char *digits = text && *text == '-' ? text + 1 : text;
    const size_t n = digits ? std::strlen(digits) : 0;
    if (digits && n < 5 && std::strspn(digits, "0123456789") == n) {
        int32_t v = 0;
        for (const char *p = digits; *p; ++p)
            v = v * 10 + (*p - '0');
        return digits != text ? -v : v;
    }
    return ph2_literal_to_int(ctx, node);
}

// Puts one literal in place of a sign's call and its operand, and returns 1 when the place was
// changed, so that the caller reads it again. A sign of 1 is the minus; any other nonzero sign
// keeps text and value as they are.
int ph2_fold_unary_sign(ph2_context *ctx, uint32_t node, uint32_t parent, uint32_t attribute, lis_cell *cell)
{
    psi_engine_context *ectx = ctx->ectx;
    const int sign = node ? ph2_signed_literal(ctx, node) : 0;
    if (!sign)
        return 0;
    const uint32_t operand = static_cast<uint32_t>(
        lis_first_value(ectx, ptglnd(ectx, &pl_diana, ptg_nd(ectx, &pl_diana, node, AS_P_ASS), AS_LIST)));
    // As a rule the operand was typed by ph2_analyse_expr_node. Typing it twice would append its
    // number to the pool a second time.
    if (!ph2_held_nd(ectx, operand, S_EXP_TY))
        numeric_literal(ctx, operand);
    const uint32_t type = ptg_nd(ectx, &pl_diana, operand, S_EXP_TY);
    const char *digits = ptg_tx(ectx, &pl_diana, operand, L_NUMREP);
    const char *text = digits ? digits : "";
    if (sign == 1) {
        pl_library_unit *unit = pk_unit_of_node(ectx, node);
        // For 4.2 the size is 3 + 2 = 5: the minus, three characters and a closing zero. The copy
        // takes n - 2 bytes, so the closing zero has to come with the chunk.
        const size_t n = std::strlen(text) + 2;
        auto *minus = static_cast<char *>(kghalp(ectx->kctx, unit ? unit->sets[PK_SET_DIANA].heap : ectx->call_heap,
                                                 static_cast<uint32_t>(n), 1, nullptr, "PH2IOF: Unary minus case"));
        minus[0] = '-';
        std::memcpy(minus + 1, text, n - 2);
        text = minus;
    }
    const uint32_t folded = new_literal(ectx, node, text);
    // The type is the operand's, settled before the sign was applied: -2147483648 stays a NUMBER,
    // because 2147483648 alone does not fit an integer.
    pip_store_nd(ectx, &pl_diana, folded, S_EXP_TY, type);
    if (type == predefined(ctx, PH2_TC_BINARY_INTEGER)) {
        // An operand of this type lies between 0 and 2147483647, so its negation fits as well.
        const auto value = static_cast<int32_t>(phd_node_value(ectx, operand));
        pip_store_u2(ectx, &pl_diana, folded, S_VALUE,
                     pid_encode_value(ectx, folded, static_cast<uint32_t>(sign == 1 ? -value : value)));
    } else {
        unsigned char *form = pool_entry(ectx, operand, phd_node_value(ectx, operand));
        // The new literal gets a pool entry of its own. Under a plus it points to the same form as
        // the operand's entry; under a minus the entry is redirected below.
        const uint32_t index = pool_append(ectx, folded, form);
        if (sign == 1 && form) {
            uint8_t v[numdate::EVN_VALUE_SIZE + 2] = {};
            // The negation works on this copy. Changing the pool's bytes directly would change the
            // operand's own number too.
            std::memcpy(v, form, form[0] + 1u < sizeof v ? form[0] + 1u : sizeof v);
            numdate::evnneg(v);
            // The negated form may be a byte longer (its terminator): it gets its own chunk.
            pl_library_unit *unit = pk_unit_of_node(ectx, node);
            auto *neg = static_cast<unsigned char *>(kghalp(ectx->kctx, unit ? unit->sets[PK_SET_DIANA].heap : ectx->call_heap,
                                                            v[0] + 1u, 1, nullptr, "PH2CNV: to Quendal Number"));
            std::memcpy(neg, v, v[0] + 1u);
            pl_library_unit *fu = pk_unit_of_node(ectx, folded);
            *static_cast<unsigned char **>(bam_get_ptr(ectx, static_cast<par_array *>(pkdlrf(ectx, fu, PK_SET_DIANA, PL_NUM)->data), index)) = neg;
        }
        pip_store_u2(ectx, &pl_diana, folded, S_VALUE, pid_encode_value(ectx, folded, index));
    }
    put_at(ectx, parent, attribute, cell, folded);
    return 1;
}

// Types an attribute that yields a value: LAST of a type, or one of the four cursor attributes.
// TYPE and ROWTYPE, which yield types, are the business of ph2_attribute_type and would get error
// 208 here.
void ph2_analyse_attribute(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!node || trekin(ectx, node) != D_ATTRIB)
        pppjmp(ectx, INTERNAL_SEMANTIC_NOT_ATTRIBUTE, node, 0);
    const uint32_t attribute = ptg_nd(ectx, &pl_diana, node, A_ID);
    const uint32_t prefix = ptg_nd(ectx, &pl_diana, node, A_NAME);
    if (ctx->sql_clause)
        ph2_error(ctx, 229, 3, attribute, 0);
    const char *text = ph2_text_of(ectx, attribute);
    const bool cursor_attribute = !strcasecmp(text, "NOTFOUND") || !strcasecmp(text, "FOUND") ||
                                  !strcasecmp(text, "ISOPEN") || !strcasecmp(text, "ROWCOUNT");
    // SQL% is the implicit cursor of the last SQL statement, which no declaration names.
    const bool implicit = prefix && trekin(ectx, prefix) == DI_U_NAM && !strcasecmp(ph2_text_of(ectx, prefix), "SQL") &&
                          !ptg_nd(ectx, &pl_diana, prefix, S_DEFN);
    if (implicit && !cursor_attribute)
        ph2_error_image(ctx, 207, 3, attribute, 0, attribute);
    uint32_t designator = 0;
    // The implicit cursor has no declaration, so trying to resolve its name is skipped; so is the
    // check below that the prefix is a cursor.
    if (!implicit && prefix) {
        ph2_resolve_name(ctx, prefix);
        designator = trekin(ectx, prefix) == D_S_ED ? ptg_nd(ectx, &pl_diana, prefix, A_D_CHAR) : prefix;
    }
    const uint32_t definition = ph2_held_nd(ectx, designator, S_DEFN);
    const uint32_t kind = definition ? trekin(ectx, definition) : 0;
    // Handled before the cursor attributes because its prefix must be a type, which the cursor
    // tests below would refuse.
    if (!strcasecmp(text, "LAST")) {
        if (kind != DI_TYPE && kind != DI_SUBTY)
            ph2_error_image(ctx, 309, 3, designator, 0, designator);
        const uint32_t spec = ph2_held_nd(ectx, definition, S_T_SPEC);
        // The bounds are kept in different attributes: a constrained type has its range in
        // S_CONSTR, an integer type in A_RANGE. A specification of another kind gives no range and
        // leads to error 311.
        const uint32_t range = spec && trekin(ectx, spec) == D_CONSTR ? ph2_held_nd(ectx, spec, S_CONSTR)
                               : spec && trekin(ectx, spec) == D_INTEGE ? ph2_held_nd(ectx, spec, A_RANGE)
                                                                        : 0;
        if (!range || trekin(ectx, range) != D_RANGE)
            ph2_error_image(ctx, 311, 3, designator, 0, designator);
        store_type(ectx, node, ph2_held_nd(ectx, range, S_BASE_T));
        if (const uint32_t upper = ph2_held_nd(ectx, range, A_EXP2))
            if (ph2_holds(ectx, node, S_VALUE) && ph2_holds(ectx, upper, S_VALUE))
                pip_store_u2(ectx, &pl_diana, node, S_VALUE, ptg_u2(ectx, &pl_diana, upper, S_VALUE));
        return;
    }
    if (!cursor_attribute)
        ph2_error_image(ctx, 208, 3, attribute, 0, attribute);
    if (!implicit) {
        // A declared cursor is accepted for what it is; anything else must be an object whose type
        // goes back to a cursor type, that is, a cursor variable.
        const uint32_t type = kind == QI_CURSO ? 0 : ph2_held_nd(ectx, definition, S_OBJ_TY);
        const uint32_t root = type ? phd_predef_ancestor(ectx, type) : 0;
        if (kind != QI_CURSO && !(root && trekin(ectx, root) == Q_CURSOR))
            ph2_error_image(ctx, 324, 3, designator ? designator : node, 0, designator ? designator : node);
    }
    store_type(ectx, node, predefined(ctx, !strcasecmp(text, "ROWCOUNT") ? PH2_TC_BINARY_INTEGER : PH2_TC_BOOLEAN));
}

uint32_t ph2_percent_type(ph2_context *ctx, uint32_t prefix)
{
    psi_engine_context *ectx = ctx->ectx;
    if (ctx->sql_clause)
        pppjmp(ectx, INTERNAL_SEMANTIC_ROW_ATTRIBUTE_IN_SQL, prefix, 0);
    const uint32_t saved_link = ctx->database_link;
    // Set for the time of the lookup, so that the name is resolved as one inside SQL would be.
    // Setting it to 0 afterwards restores the old value, since the test above has shown that it
    // was 0.
    ctx->sql_clause = 8;
    if (prefix && trekin(ectx, prefix) == Q_LINK) {
        ctx->database_link = ptg_nd(ectx, &pl_diana, prefix, A_ID);
        prefix = ptg_nd(ectx, &pl_diana, prefix, A_NAME);
    }
    ph2_resolve_name(ctx, prefix);
    ctx->database_link = saved_link;
    ctx->sql_clause = 0;
    const uint32_t definition = ph2_held_nd(ectx, phd_final_designator(ectx, prefix), S_DEFN);
    // A constant or a formal parameter has another kind of definition and gets error 206.
    if (!definition || trekin(ectx, definition) != DI_VAR)
        ph2_error_image(ctx, 206, 3, prefix, 0, prefix);
    return ph2_expr_type(ctx, definition, prefix);
}

uint32_t ph2_cursor_row_type(ph2_context *ctx, uint32_t cursor)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!cursor || trekin(ectx, cursor) != QI_CURSO)
        pppjmp(ectx, INTERNAL_SEMANTIC_NOT_CURSOR_NAME, cursor, 0);
    // A cursor with its query has the query's row; one declared without it, its return type.
    const uint32_t decl = ph2_held_nd(ectx, cursor, A_UP);
    const uint32_t block = decl && trekin(ectx, decl) == Q_C_BODY ? ph2_held_nd(ectx, decl, A_BLOCK_) : 0;
    if (block) {
        const uint32_t statements = ph2_held_nd(ectx, block, AS_STM);
        uint32_t first = statements ? static_cast<uint32_t>(lis_first_value(ectx, ptglnd(ectx, &pl_diana, statements, AS_LIST))) : 0;
        // The select may be wrapped in a statement node, which is opened first. A cursor body
        // whose first statement is anything else is an internal error.
        if (first && trekin(ectx, first) == Q_SQL_ST)
            first = ptg_nd(ectx, &pl_diana, first, A_STM);
        if (!first || trekin(ectx, first) != Q_SELECT)
            pppjmp(ectx, INTERNAL_SEMANTIC_CURSOR_NOT_SELECT, cursor, 0);
        // The row may still be 0 here; ph2_percent_rowtype reports that as error 341.
        return ph2_held_nd(ectx, first, S_OBJ_TY);
    }
    const uint32_t header = ph2_held_nd(ectx, decl, A_HEADER);
    const uint32_t result = ph2_held_nd(ectx, header, A_NAME_V);
    if (!result)
        pppjmp(ectx, INTERNAL_SEMANTIC_CURSOR_NO_RESULT, cursor, 0);
    // A constrained result names the type it is built on in S_T_STRU; any other is a name to look
    // up. Either way the row returned is the ancestor type, not a subtype.
    const uint32_t type = trekin(ectx, result) == D_CONSTR ? ph2_held_nd(ectx, result, S_T_STRU) : ph2_name_type(ctx, result);
    return type ? phd_predef_ancestor(ectx, type) : 0;
}

uint32_t ph2_percent_rowtype(ph2_context *ctx, uint32_t prefix)
{
    psi_engine_context *ectx = ctx->ectx;
    if (ctx->sql_clause)
        pppjmp(ectx, INTERNAL_SEMANTIC_ATTRIBUTE_IN_SQL, prefix, 0);
    // prefix is about to lose its link, but ph2_row_table needs the name as it was written, so
    // that is kept in written.
    const uint32_t saved_link = ctx->database_link, written = prefix;
    if (prefix && trekin(ectx, prefix) == Q_LINK) {
        ctx->database_link = ptg_nd(ectx, &pl_diana, prefix, A_ID);
        prefix = ptg_nd(ectx, &pl_diana, prefix, A_NAME);
    }
    // A name the unit does not declare is a stored table, found as a FROM item is.
    const uint32_t first = prefix && trekin(ectx, prefix) == D_S_ED ? ptg_nd(ectx, &pl_diana, prefix, A_NAME) : prefix;
    if (first && trekin(ectx, first) == DI_U_NAM && !ph2_lookup_declared(ctx, first) && ectx->base_unit_slot) {
        // A table over a database link is never loaded: its lookup reports it.
        const uint32_t table = ph2_row_table(ctx, written);
        ctx->database_link = saved_link;
        return table;
    }
    ph2_resolve_name(ctx, prefix);
    ctx->database_link = saved_link;
    const uint32_t definition = ph2_held_nd(ectx, phd_final_designator(ectx, prefix), S_DEFN);
    // Without STANDARD a name may stay unresolved; the declaration handles the missing type.
    if (!definition)
        return 0;
    const uint32_t kind = trekin(ectx, definition);
    if (kind == QI_TABLE)
        pppjmp(ectx, INTERNAL_SEMANTIC_TABLE_ATTRIBUTE, prefix, 0);
    if (kind == QI_CURSO) {
        const uint32_t row = ph2_cursor_row_type(ctx, definition);
        if (!row)
            ph2_error_image(ctx, 341, 3, prefix, 0, definition);
        // A query may select two columns of the same name, but in a record the two fields could
        // not be told apart, so such a row is refused with 402.
        if (trekin(ectx, row) == D_RECORD && !ph2_fields_unique(ctx, row))
            ph2_error(ctx, 402, 3, prefix, 0);
        return row;
    }
    if (tre_is_object_kind(ectx, definition) && kind != DI_EXCEP) {
        const uint32_t object_type = ph2_held_nd(ectx, definition, S_OBJ_TY);
        const uint32_t root = object_type ? phd_predef_ancestor(ectx, object_type) : 0;
        const uint32_t root_kind = root ? trekin(ectx, root) : 0;
        // A stored table, view, synonym or sequence shows up as a DI_VAR whose type is the object
        // itself, and that type is the row.
        if (kind == DI_VAR && (root_kind == Q_SEQUE || root_kind == Q_SYNON || root_kind == Q_TABLE || root_kind == Q_VIEW))
            return root;
        if (root_kind == Q_CURSOR) {
            // A cursor variable's row is its cursor type's return type; without one there is none.
            const uint32_t result = ptg_nd(ectx, &pl_diana, root, A_NAME_V);
            const uint32_t type = result ? ph2_name_type(ctx, result) : 0;
            const uint32_t row = type ? phd_predef_ancestor(ectx, type) : 0;
            return row && (trekin(ectx, row) == D_RECORD || trekin(ectx, row) == Q_TABLE) ? row : 0;
        }
    }
    ph2_error_image(ctx, 310, 3, prefix, 0, prefix);
    return 0;
}

uint32_t ph2_attribute_type(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!node || trekin(ectx, node) != D_ATTRIB)
        pppjmp(ectx, INTERNAL_SEMANTIC_NOT_ATTRIBUTE_CALL, node, 0);
    const uint32_t attribute = ptg_nd(ectx, &pl_diana, node, A_ID);
    const char *text = ph2_text_of(ectx, attribute);
    uint32_t type = 0;
    if (!strcasecmp(text, "TYPE"))
        type = ph2_percent_type(ctx, ptg_nd(ectx, &pl_diana, node, A_NAME));
    else if (!strcasecmp(text, "ROWTYPE"))
        type = ph2_percent_rowtype(ctx, ptg_nd(ectx, &pl_diana, node, A_NAME));
    else
        ph2_error_image(ctx, 208, 3, attribute, 0, attribute);
    // A type of 0 is returned to the caller but not stored, so the node stays open until the
    // declaration deals with it.
    store_type(ectx, node, type);
    return type;
}

// Returns 1 when the node was a group function and now has its type, and 0 with the tree untouched
// when it is something else, so the caller can go on with ordinary resolution.
int ph2_analyse_group_function(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t name = ptg_nd(ectx, &pl_diana, node, A_NAME);
    // A qualified name is no group function: a function MAX of a package, written with its
    // package, is resolved as any other.
    if (!name || trekin(ectx, name) != DI_U_NAM)
        return 0;
    static const char *const numeric[] = {"COUNT", "SUM", "AVG", "STDDEV", "VARIANCE"};
    const char *text = ph2_text_of(ectx, name);
    bool is_numeric = false;
    for (const char *n : numeric)
        is_numeric = is_numeric || strcasecmp(n, text) == 0;
    const bool extreme = strcasecmp(text, "MIN") == 0 || strcasecmp(text, "MAX") == 0;
    if (!is_numeric && !extreme)
        return 0;
    // A group function over the rows: its argument (a star for COUNT) is an expression of the
    // query; MIN and MAX keep their argument's type, the others are numbers.
    if (trekin(ectx, node) == Q_F_CALL) {
        ph2_analyse_expr(ctx, ptg_nd(ectx, &pl_diana, node, A_EXP_VO), node, A_EXP_VO, 0, nullptr, nullptr);
        // Read again because the argument may have been replaced, and MIN and MAX take their type
        // from the node that now stands there.
        const uint32_t argument = ptg_nd(ectx, &pl_diana, node, A_EXP_VO);
        store_type(ectx, node, extreme ? ph2_name_type(ctx, argument) : predefined(ctx, PH2_TC_NUMBER));
        return 1;
    }
    const uint32_t actuals = ptg_nd(ectx, &pl_diana, node, AS_P_ASS);
    lis_cell *list = actuals ? ptglnd(ectx, &pl_diana, actuals, AS_LIST) : nullptr;
    // Exactly one argument is allowed. The lines below use the first cell untested, so they depend
    // on this error not coming back.
    if (!list || list->next)
        ph2_error_image(ctx, 306, 3, node, 0, name);
    // The star is no expression and must not be analysed. It is accepted for COUNT alone; SUM(*)
    // gets error 306.
    if (trekin(ectx, static_cast<uint32_t>(list->value)) != D_ALL)
        ph2_analyse_expr(ctx, static_cast<uint32_t>(list->value), actuals, AS_LIST, 0, nullptr, list);
    else if (strcasecmp(text, "COUNT") != 0)
        ph2_error_image(ctx, 306, 3, node, 0, name);
    pip_store_ls(ectx, &pl_diana, actuals, AS_LIST, list);
    const uint32_t argument = static_cast<uint32_t>(list->value);
    // MAX of a VARCHAR2 column is a VARCHAR2, while COUNT of the same column is a NUMBER.
    const uint32_t type = extreme ? ph2_name_type(ctx, argument) : predefined(ctx, PH2_TC_NUMBER);
    store_type(ectx, node, type);
    return 1;
}

int ph2_types_compatible(ph2_context *ctx, uint32_t node, uint32_t source, uint32_t target)
{
    (void)node;
    return ph2_type_compatible(ctx->ectx, source, target) != 0;
}

void ph2_check_list_types(ph2_context *ctx, lis_cell *expressions, lis_cell *targets)
{
    psi_engine_context *ectx = ctx->ectx;
    // The lists are walked in step up to the end of the shorter one. A difference in length is not
    // reported here, so the caller has to compare the counts if it matters.
    for (; expressions && targets; expressions = expressions->next, targets = targets->next) {
        const auto e = static_cast<uint32_t>(expressions->value);
        const uint32_t type = ph2_expr_type(ctx, e, e);
        const uint32_t target = phd_type_of(ectx, static_cast<uint32_t>(targets->value));
        // A target may be an object or a type. Where phd_type_of finds no type for it, the target
        // itself is taken as the type.
        if (!ph2_types_compatible(ctx, e, type, target ? target : static_cast<uint32_t>(targets->value)))
            ph2_error_image(ctx, 381, 3, e, 0, e);
    }
}

int ph2_is_sql_only_name(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    if (node && trekin(ectx, node) == Q_F_CALL)
        node = ptg_nd(ectx, &pl_diana, node, A_NAME);
    const uint32_t kind = node ? trekin(ectx, node) : 0;
    if (kind != D_DEF_OP && kind != D_USED_B && kind != D_USED_O && kind != DI_FUNCT && kind != DI_U_BLT &&
        kind != DI_U_NAM)
        return 0;
    // PRIOR, STANDARD's operator of a hierarchical query, names the parent row's column: outside
    // SQL there is no row, and no code could stand for it.
    static const char *const names[] = {"DECODE", "EXISTS", "DUMP", "=ANY", "!=ANY", "<ANY", ">ANY", ">=ANY",
                                        "<=ANY", "VSIZE", "LEVEL", "ROWID", "ROWLABEL", "ROWNUM", "MIN", "MAX",
                                        "AVG", "STDDEV", "VARIANCE", "SUM", "COUNT", "PRIOR"};
    // Every name the analysis meets is asked about: only those of a first letter in the list
    // are compared whole (bit 5 folds an ASCII letter's case and is set in the signs' codes).
    const char *text = ph2_text_of(ectx, node);
    const int first = static_cast<unsigned char>(text[0]) | 0x20;
    for (const char *n : names)
        if ((static_cast<unsigned char>(n[0]) | 0x20) == first && strcasecmp(n, text) == 0)
            return 1;
    return 0;
}

// Answers whether SQL must refuse a function. Refused are functions of the unit being compiled,
// and SQLERRM and SQLCODE from the base unit; functions of other units pass. Kinds that name no
// function, and names without a definition, are not refused.
int ph2_is_sql_banned_call(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t kind = node ? trekin(ectx, node) : 0;
    uint32_t definition = 0;
    if (kind == D_DEF_OP || kind == DI_FUNCT)
        definition = node;
    else if (kind == D_USED_B || kind == D_USED_O || kind == DI_U_BLT || kind == DI_U_NAM)
        definition = ph2_held_nd(ectx, node, S_DEFN);
    else
        return 0;
    const char *text = ph2_text_of(ectx, node);
    // The upper half of the handle is the slot of the defining unit. Of all the functions in the
    // base unit these two are refused, and the rest pass here without the tests below.
    if (definition && (definition >> 16) == ectx->base_unit_slot)
        return strcasecmp(text, "SQLERRM") == 0 || strcasecmp(text, "SQLCODE") == 0;
    if (strcasecmp(text, "NEXTVAL") == 0 || strcasecmp(text, "CURRVAL") == 0)
        return 0;
    if (!definition)
        return 0;
    if (pk_unit_of_node(ectx, definition) != ectx->unit)
        return 0;
    // In STANDARD's own body a function completing its specification's (UID) is the
    // specification's, whose name SQL answers; its body is linked to it only after the
    // analysis of the body's statements.
    if (ectx->unit && ectx->unit->name && std::strcmp(ectx->unit->name, "STANDARD") == 0)
        return 0;
    const uint32_t body = ph2_held_nd(ectx, pl_udp(ectx, ectx->unit), A_UNIT_B);
    // If the unit's body is a subprogram body and this definition hangs directly under it, the
    // function is the unit itself and not one nested inside it, so it is not refused.
    if (body && trekin(ectx, body) == D_S_BODY && ph2_held_nd(ectx, definition, A_UP) == body)
        return 0;
    return 1;
}

// Follows a name to what it stands for. The answer is a definition for most names but a type for a
// call, so callers such as prefix_table must be ready for both.
uint32_t ph2_name_attr_of(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    // The limit ends the walk with 0 if the name links should form a circle.
    for (int steps = 0; node && steps < 10000; ++steps) {
        switch (trekin(ectx, node)) {
        case D_S_ED: {
            const uint32_t prefix = ptg_nd(ectx, &pl_diana, node, A_NAME);
            // For a.b the walk goes on to b. For t(i).f it goes to the prefix t(i) and from there
            // to t, so the answer is the table and not the field.
            node = prefix && trekin(ectx, prefix) == D_INDEXE ? prefix : ptg_nd(ectx, &pl_diana, node, A_D_CHAR);
            break;
        }
        case D_INDEXE:
        case Q_LINK:
            node = ptg_nd(ectx, &pl_diana, node, A_NAME);
            break;
        case Q_ALIAS_:
            node = ptg_nd(ectx, &pl_diana, node, A_NAME);
            break;
        case D_F_CALL:
            return ph2_held_nd(ectx, node, S_EXP_TY);
        default:
            return ph2_held_nd(ectx, node, S_DEFN);
        }
    }
    return 0;
}

void ph2_check_unit_ref(ph2_context *ctx, uint32_t name)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t kind = name ? trekin(ectx, name) : 0;
    // Inside SQL a table may be named freely; the check is for names in program text.
    if (ctx->sql_clause || (kind != D_S_ED && kind != DI_U_NAM))
        return;
    uint32_t innermost = name;
    // Goes to the leftmost part: for a.b.c that is a. If a denotes a stored object, the whole name
    // reaches into it.
    while (innermost && trekin(ectx, innermost) == D_S_ED)
        innermost = ptg_nd(ectx, &pl_diana, innermost, A_NAME);
    const uint32_t ik = innermost ? trekin(ectx, innermost) : 0;
    // An element of an index table (the analysis may leave t(i) an application) is a program
    // value, whose fields name columns only as its %ROWTYPE describes them.
    if (ik == D_INDEXE || ik == D_F_CALL || ik == D_APPLY)
        return;
    // The leftmost name's definition is preferred. If it has none, the entity is looked for
    // through the whole name.
    uint32_t entity = ik == DI_U_NAM ? ph2_held_nd(ectx, innermost, S_DEFN) : 0;
    if (!entity)
        entity = ph2_name_attr_of(ctx, name);
    if (stored_object_entity(ectx, entity))
        ph2_error_image(ctx, 357, 3, name, 0, innermost);
}

// An empty cell is an internal error here, so the count equals the number of usable values.
// ph2_list_nth, by contrast, steps over empty cells.
uint32_t ph2_list_count(ph2_context *ctx, const lis_cell *list)
{
    uint32_t n = 0;
    for (; list; list = list->next, ++n)
        if (!list->value)
            pppjmp(ctx->ectx, INTERNAL_LIST_EMPTY_CELL, ctx->current_node, 0);
    return n;
}

// Positions count from 1 and include just cells with a value. A position past the end, or 0, gives
// 0.
uint32_t ph2_list_nth(ph2_context *ctx, const lis_cell *list, uint32_t n)
{
    (void)ctx;
    for (uint32_t k = 0; list; list = list->next)
        if (list->value && ++k == n)
            return static_cast<uint32_t>(list->value);
    return 0;
}

// Takes the nth cell, counted from 1, out of the list and puts it on the store's free chain. For n
// = 1 the head itself goes, so the caller must continue with the list returned; its old pointer
// would then lead into the free chain.
lis_cell *ph2_list_release_cell(ph2_context *ctx, lis_cell *list, uint32_t n)
{
    psi_engine_context *ectx = ctx->ectx;
    // Points at the link that leads to the cell and not at the cell, so removing the head needs no
    // case of its own: for n = 1 the link is the local list variable.
    lis_cell **at = &list;
    for (uint32_t k = 1; k < n; ++k) {
        if (!*at)
            pppjmp(ectx, INTERNAL_LIST_TOO_SHORT, ctx->current_node, 0);
        if (!(*at)->value)
            pppjmp(ectx, INTERNAL_LIST_EMPTY_ELEMENT, ctx->current_node, 0);
        at = &(*at)->next;
    }
    if (!*at)
        pppjmp(ectx, INTERNAL_LIST_TOO_SHORT, ctx->current_node, 0);
    lis_cell *gone = *at;
    *at = gone->next;
    auto *store = static_cast<lis_cell_store *>(ectx->list_cells);
    // The cell's next link is reused for the free chain, so the list had to be joined around the
    // cell before this.
    gone->next = store->free;
    gone->value = 0;
    store->free = gone;
    return list;
}

} // extern "C"
