// The phase-2 driver: sets up the semantic context of a unit, runs the analysis of its parts
// under a kernel error frame, and runs each element of a declaration, item or statement list
// under a frame of its own, so that an error abandons that element only.
#include "semantic_internal.h"
#include "internal_errors.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool is_reported_error(int code)
{
    return code == 6540 || code == 6544;
}

// Runs one element of a guarded list. A reported or internal error ends the element with the
// list's message at the element's place; any other kernel error goes on outward.
template <class Body>
void guarded(ph2_context *ctx, uint32_t element, int32_t message, Body body)
{
    psi_engine_context *ectx = ctx->ectx;
    ctx->current_node = element;
    const int code = kge_protected(ectx->kctx, body, [](int) {});
    if (code == 0)
        return;
    ctx->status = -101;
    ectx->compile_failed = 1;
    if (!is_reported_error(code))
        kgerse(ectx->kctx);
    kgeres(ectx->kctx);
    ectx->pending_error = 0;
    pcm_emit_message(ectx, 0, 3, phdgln(ectx, element), phdgco(ectx, element), 0, ph2_driver_text(message), nullptr,
                     nullptr, nullptr);
    ctx->sql_clause = 0;
    ctx->collecting_candidates = 0;
}

template <class Each>
void each_element(ph2_context *ctx, uint32_t list, Each each)
{
    if (!list)
        pppjmp(ctx->ectx, INTERNAL_NO_POINTER, ctx->current_node, 0);
    for (lis_cell *c = ptglnd(ctx->ectx, &pl_diana, list, AS_LIST); c; c = c->next)
        each(static_cast<uint32_t>(c->value));
}

// A type declaration whose identifier never got its full type.
void check_incomplete_type(ph2_context *ctx, uint32_t decl)
{
    psi_engine_context *ectx = ctx->ectx;
    if (trekin(ectx, decl) != D_TYPE)
        return;
    const uint32_t id = ptg_nd(ectx, &pl_diana, decl, A_ID);
    if (ptg_nd(ectx, &pl_diana, id, S_T_SPEC) != 0)
        return;
    if (ectx->session && (ectx->session->capability_flags & 4))
        return;
    ph2_error_image(ctx, 311, 3, decl, 44, id);
}

// Identifies the columns of a created table or view by their place, from 0.
void number_columns(ph2_context *ctx, uint32_t body)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t object = ptg_nd(ectx, &pl_diana, body, A_EXP);
    const uint32_t kind = object ? trekin(ectx, object) : 0;
    lis_cell *columns = nullptr;
    if (kind == Q_TABLE)
        columns = ptglnd(ectx, &pl_diana, object, AS_LIST);
    else if (kind == Q_VIEW)
        columns = ptg_nd(ectx, &pl_diana, object, AS_ID) ? ptglnd(ectx, &pl_diana, object, AS_ID) : nullptr;
    else
        pppjmp(ectx, INTERNAL_SEMANTIC_TABLE_KIND, body, 0);
    uint32_t offset = 0;
    for (lis_cell *c = columns; c; c = c->next, ++offset) {
        uint32_t id = static_cast<uint32_t>(c->value);
        if (kind == Q_TABLE)
            id = static_cast<uint32_t>(lis_first_value(ectx, ptglnd(ectx, &pl_diana, id, AS_ID)));
        if (trekin(ectx, id) != DI_VAR)
            pppjmp(ectx, INTERNAL_SEMANTIC_COLUMN_NOT_VARIABLE, id, 0);
        pip_store_u4(ectx, &pl_diana, id, C_OFFSET, offset);
    }
}

} // namespace

extern "C" {

const char *ph2_driver_text(int32_t code)
{
    switch (code) {
    case PH2_MSG_UNIT_TERMINATED: return "Compilation unit analysis terminated";
    case PH2_MSG_DECLARATION_IGNORED: return "Declaration ignored";
    case PH2_MSG_ITEM_IGNORED: return "Item ignored";
    case PH2_MSG_STATEMENT_IGNORED: return "Statement ignored";
    default: return nullptr;
    }
}

int32_t ph2_context_init(psi_engine_context *ectx, ph2_context *ctx, pl_library_unit *unit)
{
    if (unit != ectx->unit)
        pppjmp(ectx, INTERNAL_SEMANTIC_OTHER_UNIT, 0, 0);
    ctx->ectx = ectx;
    pl_part_ref *part = pkdlrf(ectx, unit, PK_SET_DIANA, PL_SHSH);
    ph2_require_ptr(ectx, part);
    ctx->symbols = *static_cast<hsh_table **>(part->data);
    if (!ctx->symbols)
        ctx->symbols = hsh_new_table(ectx, unit, 64, 16);
    ctx->region_count = 0;
    ctx->function_result_type = 0;
    ctx->nesting_level = 0;
    ctx->frame_owner = 0;
    ctx->sql_clause = 0;
    ctx->in_handler = 0;
    ctx->in_into_list = 0;
    ctx->package_item_counter = 0;
    ctx->current_region = 1;
    // STANDARD's own names are the unit's; every other unit falls back on them.
    ctx->base_symbols = trel2d(ectx, unit) == ectx->base_unit_slot ? nullptr
                                                                     : static_cast<const hsh_table *>(ectx->scope_table);
    const uint32_t root = pl_udp(ectx, unit);
    if (root && trekin(ectx, ptg_nd(ectx, &pl_diana, root, A_UNIT_B)) == D_S_BODY)
        --ctx->nesting_level;
    return 0;
}

uint32_t ph2_declare_bind(ph2_context *ctx, uint32_t bind, uint16_t position)
{
    psi_engine_context *ectx = ctx->ectx;
    psi_host_callback describe =
        ectx->process && ectx->process->callbacks ? ectx->process->callbacks[PH2_BIND_DECLARE_SLOT] : nullptr;
    if (!describe)
        return 0;
    uint32_t type = 0, length = 0, word = 0;
    int32_t precision = 0, scale = 0;
    uint8_t flags = 0;
    reinterpret_cast<ph2_describe_bind_fn>(describe)(ectx, ectx->host_handle, static_cast<uint32_t>(position), &type,
                                                     &length, &flags, &word, &precision, &scale);
    const uint32_t declaration = pid_alloc_node(ectx, &pl_diana, QI_BIND_, static_cast<uint16_t>(bind >> 16));
    pip_store_tx(ectx, &pl_diana, declaration, L_SYMREP, ptg_tx(ectx, &pl_diana, bind, L_SYMREP));
    pip_store_u2(ectx, &pl_diana, declaration, S_VALUE, position);
    // A bind the host flags 2 must not be written.
    pip_store_u4(ectx, &pl_diana, declaration, S_IN_OUT, (flags & 2) ? 128 : 0);
    const uint32_t subtype = ph2_column_subtype(ctx, static_cast<int32_t>(type), static_cast<int32_t>(length), bind,
                                                static_cast<int16_t>(precision),
                                                static_cast<int16_t>(scale));
    // A bind the host describes with a capacity is a host array: an index table of the
    // described elements, keyed from 1. Its elements are values of the subtype's base type;
    // the subtype, which holds the described length, stands beside it.
    if (word) {
        const uint32_t table = pid_alloc_node(ectx, &pl_diana, D_ARRAY, static_cast<uint16_t>(bind >> 16));
        pip_store_nd(ectx, &pl_diana, table, A_NAME, subtype);
        pip_store_nd(ectx, &pl_diana, declaration, S_OBJ_TY, table);
        pip_store_nd(ectx, &pl_diana, declaration, S_EXP_TY, table);
        return declaration;
    }
    // The bind is an object of the constrained subtype; as a value it has its base type.
    pip_store_nd(ectx, &pl_diana, declaration, S_OBJ_TY, subtype);
    const uint32_t base = ptg_nd(ectx, &pl_diana, subtype, S_BASE_T);
    pip_store_nd(ectx, &pl_diana, declaration, S_EXP_TY, base ? base : subtype);
    return declaration;
}

int32_t ph2_analyse_unit(ph2_context *ctx, pl_library_unit *unit)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t root = pl_udp(ectx, unit);
    if (!root || trekin(ectx, root) != D_COMP_U)
        pppjmp(ectx, INTERNAL_SEMANTIC_NOT_COMPILATION_UNIT, root, 0);
    // The unit's binds, each declared once, in the order they first stand in the unit, which
    // gives their positions from 1; every use refers to its declaration.
    std::vector<std::pair<std::string, uint32_t>> binds;
    if (ectx->process && ectx->process->callbacks && ectx->process->callbacks[PH2_BIND_DECLARE_SLOT]) {
        ptf_state *walk = ptf_state_new(ectx);
        ptf_state_set(ectx, walk, root);
        std::vector<uint32_t> uses;
        for (uint32_t n = ptf_state_next(ectx, walk); n; n = ptf_state_next(ectx, walk))
            if (trekin(ectx, n) == Q_BIND)
                uses.push_back(n);
        ptf_state_free(ectx, walk);
        // In source order.
        std::stable_sort(uses.begin(), uses.end(), [&](uint32_t a, uint32_t b) {
            const uint32_t la = phdgln(ectx, a), lb = phdgln(ectx, b);
            return la != lb ? la < lb : phdgco(ectx, a) < phdgco(ectx, b);
        });
        for (uint32_t use : uses) {
            const std::string key = ph2_name_key(ectx, use);
            auto found = std::find_if(binds.begin(), binds.end(), [&](const auto &b) { return b.first == key; });
            if (found == binds.end()) {
                binds.push_back({key, ph2_declare_bind(ctx, use, static_cast<uint16_t>(binds.size() + 1))});
                found = binds.end() - 1;
            }
            pip_store_nd(ectx, &pl_diana, use, S_DEFN, found->second);
            // Each use has its declaration's type from the start, for the calls that take it.
            if (found->second)
                pip_store_nd(ectx, &pl_diana, use, S_EXP_TY, ptg_nd(ectx, &pl_diana, found->second, S_EXP_TY));
        }
    }
    const uint32_t body = ptg_nd(ectx, &pl_diana, root, A_UNIT_B);
    if (ptg_nd(ectx, &pl_diana, root, AS_PRAGM))
        for (lis_cell *c = ptglnd(ectx, &pl_diana, root, AS_PRAGM); c; c = c->next)
            ph2_analyse_pragma(ctx, static_cast<uint32_t>(c->value));
    ph2_analyse_body(ctx, body);
    if (body && trekin(ectx, body) == Q_CREATE) {
        const uint32_t object = ptg_nd(ectx, &pl_diana, body, A_EXP);
        const uint32_t kind = object ? trekin(ectx, object) : 0;
        if (kind == Q_TABLE || kind == Q_VIEW)
            number_columns(ctx, body);
    }
    if (ctx->status != 0)
        return -101;
    // The host learns each bind's mode: how the unit uses it, 2 (read) when it does not.
    psi_host_callback mode =
        ectx->process && ectx->process->callbacks ? ectx->process->callbacks[PH2_BIND_MODE_SLOT] : nullptr;
    for (const auto &b : binds)
        if (mode && b.second) {
            const uint32_t used = ptg_u4(ectx, &pl_diana, b.second, S_IN_OUT);
            mode(ectx, ectx->host_handle, static_cast<uint32_t>(ptg_u2(ectx, &pl_diana, b.second, S_VALUE)),
                 used ? used : 2u);
        }
    return -1;
}

int32_t ph2_run_guarded(psi_engine_context *ectx, pl_library_unit *unit)
{
    ph2_context ctx;
    std::memset(&ctx, 0, sizeof ctx);
    int32_t result = -101;
    const int code = kge_protected(ectx->kctx, [&] {
        ph2_context_init(ectx, &ctx, unit);
        result = ph2_analyse_unit(&ctx, unit);
    }, [](int) {});
    ph2_release_spec_index(&ctx);
    if (code == 0)
        return result;
    ectx->compile_failed = 1;
    if (!is_reported_error(code))
        kgerse(ectx->kctx);
    kgeres(ectx->kctx);
    ectx->pending_error = 0;
    pcm_emit_message(ectx, 0, 3, 0, 0, 0, ph2_driver_text(PH2_MSG_UNIT_TERMINATED), nullptr, nullptr, nullptr);
    return -101;
}

void ph2_analyse_decls(ph2_context *ctx, uint32_t list)
{
    each_element(ctx, list, [&](uint32_t d) {
        guarded(ctx, d, PH2_MSG_DECLARATION_IGNORED, [&] { ph2_analyse_basic_decl(ctx, d); });
    });
    each_element(ctx, list, [&](uint32_t d) {
        guarded(ctx, d, PH2_MSG_DECLARATION_IGNORED, [&] { check_incomplete_type(ctx, d); });
    });
    ctx->current_node = 0;
}

void ph2_analyse_items(ph2_context *ctx, uint32_t list)
{
    psi_engine_context *ectx = ctx->ectx;
    each_element(ctx, list, [&](uint32_t d) {
        guarded(ctx, d, PH2_MSG_ITEM_IGNORED, [&] { ph2_analyse_decl(ctx, d); });
    });
    each_element(ctx, list, [&](uint32_t d) {
        guarded(ctx, d, PH2_MSG_ITEM_IGNORED, [&] {
            if (trekin(ectx, d) == D_S_DECL) {
                const uint32_t id = ptg_nd(ectx, &pl_diana, d, A_D_);
                const uint32_t kind = id ? trekin(ectx, id) : 0;
                const uint32_t header = ptg_nd(ectx, &pl_diana, d, A_HEADER);
                const uint32_t op = ph2_held_u4(ectx, header, S_OPERAT);
                const bool elsewhere =
                    ph2_held_u4(ectx, id, S_LOCATI) != 0 || (op & 0x00FF0000u) != 0 || op > 16777215u;
                if ((kind == DI_PROC || kind == DI_FUNCT) && ptg_nd(ectx, &pl_diana, id, S_BODY) == 0 && !elsewhere)
                    ph2_error_image(ctx, 328, 2, d, 7, id);
            }
            check_incomplete_type(ctx, d);
        });
    });
    ctx->current_node = 0;
}

void ph2_analyse_stmts(ph2_context *ctx, uint32_t list)
{
    each_element(ctx, list, [&](uint32_t s) {
        guarded(ctx, s, PH2_MSG_STATEMENT_IGNORED, [&] { ph2_analyse_stmt(ctx, s); });
    });
    ctx->current_node = 0;
}

void ph2_enter_region(ph2_context *ctx)
{
    const int32_t parent = ctx->region_count ? ctx->current_region : 0;
    ctx->current_region = static_cast<int16_t>(hsh_grow_tables(ctx->ectx, ctx->symbols, parent));
    ctx->region_count = ctx->symbols->region_count;
}

void ph2_leave_region(ph2_context *ctx)
{
    const int16_t parent = ctx->symbols->parents[ctx->current_region];
    ctx->current_region = parent ? parent : 1;
}

} // extern "C"
