// The structural walk over a unit: blocks with their items, statements and handlers, and
// subprogram and package bodies and specifications, each in a declarative region of its own,
// with the frame level of each subprogram and package and the result type RETURN checks.
#include "semantic_internal.h"
#include "internal_errors.h"

namespace {

// A subprogram or package identifier gets its frame level; what is declared inside it gets
// it as its frame owner. Errors unwind by long jumps, so nothing here relies on destructors.
void enter_frame(ph2_context *ctx, uint32_t id)
{
    psi_engine_context *ectx = ctx->ectx;
    if (ph2_holds(ectx, id, C_FRAME_))
        pip_store_u1(ectx, &pl_diana, id, C_FRAME_, ctx->nesting_level);
    pip_store_nd(ectx, &pl_diana, id, S_FRAME, ctx->frame_owner);
    ++ctx->nesting_level;
    ctx->frame_owner = id;
}

// Compiling STANDARD itself keeps six application nodes at the head of its analysed tree for
// the code generator; nothing refers to them here.
void ph2_reserve_base_nodes(ph2_context *ctx, uint32_t body)
{
    const uint16_t slot = static_cast<uint16_t>(body >> 16);
    for (int i = 0; i < 6; ++i)
        pid_alloc_node(ctx->ectx, &pl_diana, D_APPLY, slot);
}

} // namespace

extern "C" {

// Items, statements and handlers of a block, in the current region.
void ph2_analyse_block_nested(ph2_context *ctx, uint32_t block)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t saved_block = ctx->innermost_block, saved_scope = ctx->statement_scope;
    ctx->innermost_block = block;
    ctx->statement_scope = block;
    pip_store_nd(ectx, &pl_diana, block, S_BLOCK, saved_block);
    if (ptg_nd(ectx, &pl_diana, block, AS_ITEM))
        ph2_analyse_items(ctx, ptg_nd(ectx, &pl_diana, block, AS_ITEM));
    if (ptg_nd(ectx, &pl_diana, block, AS_STM))
        ph2_analyse_stmts(ctx, ptg_nd(ectx, &pl_diana, block, AS_STM));
    const uint32_t handlers = ptg_nd(ectx, &pl_diana, block, AS_ALTER);
    if (handlers) {
        const uint8_t saved_handler = ctx->in_handler;
        ctx->in_handler = 1;
        ph2_analyse_alternatives(ctx, handlers);
        ctx->in_handler = saved_handler;
        ph2_sort_handlers(ctx, block, nullptr);
    }
    ctx->innermost_block = saved_block;
    ctx->statement_scope = saved_scope;
}

void ph2_analyse_subprog_body(ph2_context *ctx, uint32_t body)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t id = ptg_nd(ectx, &pl_diana, body, A_D_);
    const uint32_t header = ptg_nd(ectx, &pl_diana, body, A_HEADER);
    const uint32_t saved_result = ctx->function_result_type, saved_loop = ctx->innermost_loop;
    const uint8_t saved_handler = ctx->in_handler;
    const uint32_t saved_owner = ctx->frame_owner;
    const uint8_t saved_level = ctx->nesting_level;
    enter_frame(ctx, id);
    ctx->function_result_type =
        header && trekin(ectx, header) == D_F_ ? ptg_nd(ectx, &pl_diana, header, A_NAME_V) : 0;
    ctx->innermost_loop = 0;
    ctx->in_handler = 0;
    ph2_enter_region(ctx);
    pip_store_u2(ectx, &pl_diana, id, S_LAYER, static_cast<uint16_t>(ctx->current_region));
    ph2_analyse_formals(ctx, header);
    const uint32_t block = ptg_nd(ectx, &pl_diana, body, A_BLOCK_);
    if (block)
        ph2_analyse_block_nested(ctx, block);
    ph2_leave_region(ctx);
    ctx->function_result_type = saved_result;
    ctx->innermost_loop = saved_loop;
    ctx->in_handler = saved_handler;
    ctx->frame_owner = saved_owner;
    ctx->nesting_level = saved_level;
}

void ph2_analyse_package_spec(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t id = ptg_nd(ectx, &pl_diana, node, A_ID);
    const uint32_t saved_owner = ctx->frame_owner;
    const uint8_t saved_level = ctx->nesting_level;
    enter_frame(ctx, id);
    ph2_enter_region(ctx);
    // The package owns its region, where its own name also stands for the units naming it.
    pip_store_u2(ectx, &pl_diana, id, S_LAYER, static_cast<uint16_t>(ctx->current_region));
    ph2_declare_name(ctx, id);
    const uint32_t spec = ptg_nd(ectx, &pl_diana, node, A_PACKAG);
    if (spec && ptg_nd(ectx, &pl_diana, spec, AS_DECL1))
        ph2_analyse_decls(ctx, ptg_nd(ectx, &pl_diana, spec, AS_DECL1));
    pip_store_s4(ectx, &pl_diana, id, S_ADDRES, ctx->package_item_counter);
    ph2_leave_region(ctx);
    ctx->frame_owner = saved_owner;
    ctx->nesting_level = saved_level;
}

// The specification a package body completes: STANDARD's, or the stored unit of its name
// (which reports a name it cannot find). The body's outermost region continues the
// specification's, so that what the specification declares is seen in the body.
uint32_t ph2_find_spec(ph2_context *ctx, uint32_t id)
{
    psi_engine_context *ectx = ctx->ectx;
    if (const uint32_t first = ph2_held_nd(ectx, id, S_FIRST))
        return first;
    const std::string key = ph2_name_key(ectx, id);
    uint32_t spec = ctx->base_symbols ? hsh_find_first(ectx, key.c_str(), ctx->base_symbols, 1, 1, nullptr) : 0;
    if (!spec && ectx->base_unit_slot)
        spec = ph2_find_unit(ctx, id, 0, 21, 1, nullptr, 0, 4096);
    if (!spec) {
        if (ectx->base_unit_slot)
            ph2_error_image(ctx, 304, 3, id, 26, id);
        return 0;
    }
    if (trekin(ectx, spec) != trekin(ectx, id))
        ph2_error_image(ctx, 305, 3, id, 26, id);
    ph2_note_dependency(ctx, ectx->unit, pk_unit_of_node(ectx, spec));
    // The body's instantiation is found from its specification's when the package is run.
    if (ectx->unit && !ectx->unit->specification)
        ectx->unit->specification = pk_unit_of_node(ectx, spec);
    const pl_part_ref *ref = pkdlrf(ectx, pk_unit_of_node(ectx, spec), PK_SET_DIANA, PL_SHSH);
    ctx->symbols->specification = ref && ref->data ? *static_cast<hsh_table *const *>(ref->data) : nullptr;
    pip_store_nd(ectx, &pl_diana, id, S_FIRST, spec);
    ctx->package_item_counter = ptg_s4(ectx, &pl_diana, spec, S_ADDRES);
    return spec;
}

void ph2_analyse_package_body(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t id = ptg_nd(ectx, &pl_diana, node, A_ID);
    const uint32_t saved_owner = ctx->frame_owner;
    const uint8_t saved_level = ctx->nesting_level;
    const uint32_t spec = ctx->region_count == 0 ? ph2_find_spec(ctx, id) : 0;
    enter_frame(ctx, id);
    ph2_enter_region(ctx);
    if (spec && ctx->symbols->specification)
        ctx->symbols->spec_regions[ctx->current_region] =
            static_cast<int16_t>(ptg_u2(ectx, &pl_diana, spec, S_LAYER));
    const uint32_t block = ptg_nd(ectx, &pl_diana, node, A_BLOCK_);
    if (block)
        ph2_analyse_block_nested(ctx, block);
    ph2_leave_region(ctx);
    // Each subprogram the specification declares needs its body here.
    const uint32_t declared = spec ? ptg_nd(ectx, &pl_diana, spec, A_UP) : 0;
    if (block && declared && trekin(ectx, declared) == D_P_DECL) {
        ph2_check_spec_bodies(ctx, ptg_nd(ectx, &pl_diana, declared, A_PACKAG), block);
        ph2_check_restrict_refs(ctx, ptg_nd(ectx, &pl_diana, declared, A_PACKAG), block);
    }
    ctx->frame_owner = saved_owner;
    ctx->nesting_level = saved_level;
}

void ph2_analyse_f_decl(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!node || trekin(ectx, node) != D_F_DECL)
        pppjmp(ectx, INTERNAL_SEMANTIC_NOT_FORM_DECLARATION, node, 0);
    ph2_enter_region(ctx);
    const uint32_t id = ptg_nd(ectx, &pl_diana, node, A_ID);
    if (!id || trekin(ectx, id) != DI_FORM)
        pppjmp(ectx, INTERNAL_SEMANTIC_FORM_NOT_NAMED, node, 0);
    const uint32_t header = ptg_nd(ectx, &pl_diana, node, A_HEADER);
    pip_store_nd(ectx, &pl_diana, id, S_FIRST, id);
    pip_store_nd(ectx, &pl_diana, id, S_SPEC, header);
    pip_store_nd(ectx, &pl_diana, id, S_FRAME, ctx->frame_owner);
    // The form owns its region, as a package its own, so that its body continues it.
    pip_store_u2(ectx, &pl_diana, id, S_LAYER, static_cast<uint16_t>(ctx->current_region));
    ph2_declare_name(ctx, id);
    if (header && ph2_holds(ectx, header, AS_P_))
        ph2_analyse_formals(ctx, header);
    const uint32_t form = header && ph2_holds(ectx, header, A_FORM_D) && ptg_nd(ectx, &pl_diana, header, A_FORM_D)
                              ? ptg_nd(ectx, &pl_diana, header, A_FORM_D)
                              : header;
    const uint32_t kind = form ? trekin(ectx, form) : 0;
    if (kind == D_F_SPEC) {
        for (uint32_t attribute : {AS_DECL1, AS_DECL2})
            if (const uint32_t list = ptg_nd(ectx, &pl_diana, form, attribute))
                ph2_analyse_decls(ctx, list);
    } else if (kind != D_RENAME && kind != D_REN_EX) {
        pppjmp(ectx, INTERNAL_SEMANTIC_RENAMING, node, 0);
    }
    ph2_leave_region(ctx);
}

void ph2_analyse_f_body(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!node || trekin(ectx, node) != D_F_BODY)
        pppjmp(ectx, INTERNAL_SEMANTIC_NOT_FORM_BODY, node, 0);
    const uint32_t id = ptg_nd(ectx, &pl_diana, node, A_ID);
    const uint32_t spec = ph2_find_spec(ctx, id);
    if (!spec)
        pppjmp(ectx, INTERNAL_SEMANTIC_FORM_NO_SPECIFICATION, node, 0);
    if (pk_unit_of_node(ectx, spec) == ectx->unit && spec != id)
        pppjmp(ectx, INTERNAL_SEMANTIC_FORM_SPECIFICATION_HERE, node, 0);
    const uint32_t header = ptg_nd(ectx, &pl_diana, node, A_HEADER);
    const uint32_t block = ptg_nd(ectx, &pl_diana, node, A_BLOCK_);
    ph2_link_spec_body(ctx, id, spec, header, block);
    const uint32_t saved_owner = ctx->frame_owner;
    const uint8_t saved_level = ctx->nesting_level;
    enter_frame(ctx, id);
    ph2_enter_region(ctx);
    if (ctx->symbols->specification)
        ctx->symbols->spec_regions[ctx->current_region] = static_cast<int16_t>(ptg_u2(ectx, &pl_diana, spec, S_LAYER));
    if (header && ph2_holds(ectx, header, AS_P_))
        ph2_analyse_formals(ctx, header);
    if (block) {
        const uint32_t saved_result = ctx->function_result_type;
        ctx->function_result_type = 0;
        ph2_analyse_block_nested(ctx, block);
        ctx->function_result_type = saved_result;
    } else {
        // A stub: the body is compiled on its own later.
        const uint32_t designator = ptg_nd(ectx, &pl_diana, node, A_D_);
        const uint32_t named = designator ? designator : id;
        const uint32_t stub = pid_alloc_node(ectx, &pl_diana, D_STUB, static_cast<uint16_t>(node >> 16));
        for (uint32_t i : {named, ph2_held_nd(ectx, named, S_FIRST)})
            if (i && ph2_holds(ectx, i, S_BODY)) {
                pip_store_nd(ectx, &pl_diana, i, S_BODY, stub);
                if (ph2_holds(ectx, i, S_STUB))
                    pip_store_nd(ectx, &pl_diana, i, S_STUB, named);
            }
        if (ph2_holds(ectx, named, C_FRAME_))
            pip_store_u1(ectx, &pl_diana, named, C_FRAME_, saved_level);
    }
    ph2_leave_region(ctx);
    ctx->frame_owner = saved_owner;
    ctx->nesting_level = saved_level;
}

void ph2_analyse_block(ph2_context *ctx, uint32_t block)
{
    ph2_enter_region(ctx);
    ph2_analyse_block_nested(ctx, block);
    ph2_leave_region(ctx);
}

void ph2_analyse_body(ph2_context *ctx, uint32_t body)
{
    psi_engine_context *ectx = ctx->ectx;
    if (body && ectx->base_unit_slot && (body >> 16) == ectx->base_unit_slot)
        ph2_reserve_base_nodes(ctx, body);
    switch (body ? trekin(ectx, body) : 0) {
    case D_BLOCK:
        ph2_analyse_block(ctx, body);
        break;
    case D_LABELE:
        ph2_analyse_stmt(ctx, body);
        break;
    case D_S_BODY: {
        // A subprogram unit is its own specification.
        const uint32_t id = ptg_nd(ectx, &pl_diana, body, A_D_);
        ph2_link_spec_body(ctx, id, id, ptg_nd(ectx, &pl_diana, body, A_HEADER), ptg_nd(ectx, &pl_diana, body, A_BLOCK_));
        // The unit's own name is seen inside it, so that it may call itself.
        ph2_enter_region(ctx);
        ph2_declare_name(ctx, id);
        ph2_analyse_subprog_body(ctx, body);
        ph2_leave_region(ctx);
        break;
    }
    case D_P_DECL:
        ph2_analyse_package_spec(ctx, body);
        break;
    case D_P_BODY:
        ph2_analyse_package_body(ctx, body);
        break;
    case D_F_DECL: {
        const uint32_t id = ptg_nd(ectx, &pl_diana, body, A_ID);
        const uint32_t saved_owner = ctx->frame_owner;
        ctx->frame_owner = id;
        pip_store_u1(ectx, &pl_diana, body, C_FRAME_, ctx->nesting_level);
        ph2_analyse_f_decl(ctx, body);
        ctx->frame_owner = saved_owner;
        break;
    }
    case D_F_BODY:
        ph2_analyse_f_body(ctx, body);
        break;
    case Q_CREATE:
        ph2_analyse_schema_object(ctx, body);
        break;
    default:
        // A single SQL statement is the SQL analysis's.
        break;
    }
}

// A cursor's return type must be a record or a table's row, and a cursor with a query selects
// one item for each of its fields. Whether each item fits its field is the expression
// analysis's to say.
void ph2_check_cursor_return(ph2_context *ctx, uint32_t cursor)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t kind = cursor ? trekin(ectx, cursor) : 0;
    if (kind != Q_C_BODY && kind != Q_C_DECL)
        pppjmp(ectx, INTERNAL_SEMANTIC_NOT_CURSOR, cursor, 0);
    const uint32_t header = ptg_nd(ectx, &pl_diana, cursor, A_HEADER);
    const uint32_t result = header ? ph2_resolved_attr(ctx, header, A_NAME_V) : 0;
    // A ROWTYPE or TYPE attribute is typed by the attribute analysis.
    if (!result || trekin(ectx, result) == D_ATTRIB)
        return;
    uint32_t fields = 0;
    const uint32_t result_kind = trekin(ectx, result);
    if (result_kind == Q_TABLE || result_kind == D_RECORD) {
        fields = result;
    } else {
        const uint32_t designator = phd_final_designator(ectx, result);
        const uint32_t designator_kind = designator ? trekin(ectx, designator) : 0;
        if (designator_kind != DI_U_NAM && designator_kind != D_CONSTR)
            pppjmp(ectx, INTERNAL_SEMANTIC_RESULT_DESIGNATOR, result, 0);
        uint32_t type = 0;
        if (designator_kind == DI_U_NAM) {
            const uint32_t definition = ptg_nd(ectx, &pl_diana, designator, S_DEFN);
            // Without STANDARD a mark may stay unresolved; the check passes it by.
            if (!definition)
                return;
            if (trekin(ectx, definition) != DI_TYPE && trekin(ectx, definition) != DI_SUBTY)
                ph2_error(ctx, 125, 3, result, 101);
            type = phd_predef_ancestor(ectx, ptg_nd(ectx, &pl_diana, definition, S_T_SPEC));
        } else {
            type = ph2_held_nd(ectx, designator, S_T_STRU);
        }
        if (type && (trekin(ectx, type) == D_RECORD || trekin(ectx, type) == Q_TABLE))
            fields = type;
    }
    if (!fields)
        ph2_error(ctx, 320, 3, result, 37);
    const uint32_t block = kind == Q_C_BODY ? ptg_nd(ectx, &pl_diana, cursor, A_BLOCK_) : 0;
    const uint32_t statements = block ? ptg_nd(ectx, &pl_diana, block, AS_STM) : 0;
    const uint32_t statement = statements ? static_cast<uint32_t>(lis_first_value(ectx, ptglnd(ectx, &pl_diana, statements, AS_LIST))) : 0;
    uint32_t select = statement && trekin(ectx, statement) == Q_SQL_ST ? ptg_nd(ectx, &pl_diana, statement, A_STM) : 0;
    while (select && (trekin(ectx, select) == Q_SELECT || trekin(ectx, select) == Q_BINARY))
        select = ptg_nd(ectx, &pl_diana, select, trekin(ectx, select) == Q_SELECT ? A_EXP : A_EXP1);
    if (!select || trekin(ectx, select) != Q_EXPR_S)
        return;
    const uint32_t items = ptg_nd(ectx, &pl_diana, select, AS_EXP);
    const int32_t selected = items ? lis_count(ectx, ptglnd(ectx, &pl_diana, items, AS_LIST)) : 0;
    if (selected != lis_count(ectx, ptglnd(ectx, &pl_diana, fields, AS_LIST)))
        ph2_error_image(ctx, 400, 3, cursor, 36, ptg_nd(ectx, &pl_diana, cursor, A_D_));
}

} // extern "C"
