// Calls in the tree: the visible declarations of a called name, the description of its actuals
// handed to overload resolution, the rewrite of the resolved call (its subprogram, its arguments
// in formal order with defaults, its result type), and the comparisons against a list or range.
#include "semantic_internal.h"
#include "internal_errors.h"

#include <cstring>
#include <strings.h>

namespace {

// Takes a call from its written name to a node that names one subprogram and holds its arguments
// in formal order. ph2_resolve_call drives this: ph2_call_candidates gathers declarations,
// ph2ovl_resolve picks one, and ph2_set_normal_args records the choice in the tree. Only then do
// the checks for calls inside SQL run, since they read the result type just stored.
// ph2_check_comparison is a separate entry that relies on ph2_unify_types for a common type. Nodes
// are 32-bit numbers whose upper 16 bits select the unit, and 0 means no node.
bool overloadable(uint32_t kind)
{
    return kind == D_DEF_OP || kind == DI_FUNCT || kind == DI_PROC || kind == QI_CURSO;
}

lis_cell *cell(psi_engine_context *ectx, uint32_t value, lis_cell *next)
{
    return lis_new_value_cell(ectx, static_cast<lis_cell_store *>(ectx->list_cells), value, next);
}

// The declarations of the name beside the one it resolved to: a selected name's in the list
// that declares it, a simple name's in every region it is visible from.
lis_cell *overloads_of(ph2_context *ctx, uint32_t name, uint32_t designator)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t first = ptg_nd(ectx, &pl_diana, designator, S_DEFN);
    if (!first)
        return nullptr;
    // A name that stands for something other than a subprogram, operator or cursor cannot have
    // overloads, so its one declaration is the whole answer and no search is made.
    if (!overloadable(trekin(ectx, first)))
        return cell(ectx, first, nullptr);
    const std::string key = ph2_name_key(ectx, designator);
    lis_cell *out = nullptr, *tail = nullptr;
    // Appends at the tail, which keeps the order in which declarations were found, and drops an id
    // already listed. The same declaration may be met more than once, and a duplicate would look
    // like a second candidate to overload resolution.
    const auto add = [&](uint32_t id) {
        for (lis_cell *c = out; c; c = c->next)
            if (c->value == id)
                return;
        lis_cell *c = cell(ectx, id, nullptr);
        (tail ? tail->next : out) = c;
        tail = c;
    };
    if (trekin(ectx, name) == D_S_ED) {
        // Two steps up from the identifier: first its declaration node, then the list that
        // declaration stands in. All overloads reached through a selected name are taken from that
        // one list.
        const uint32_t decl = ph2_held_nd(ectx, first, A_UP);
        const uint32_t list = ph2_held_nd(ectx, decl, A_UP);
        for (const lis_cell *c = list ? ptglnd(ectx, &pl_diana, list, AS_LIST) : nullptr; c; c = c->next) {
            // Only subprograms overload: the region's types, variables and pragmas are passed over.
            const uint32_t k = trekin(ectx, static_cast<uint32_t>(c->value));
            if (k != D_S_DECL && k != D_S_BODY)
                continue;
            const uint32_t id = ph2_decl_id(ectx, static_cast<uint32_t>(c->value));
            if (id && overloadable(trekin(ectx, id)) && ph2_name_key(ectx, id) == key)
                add(id);
        }
    } else {
        for (const lis_cell *c = hsh_find_name_all(ectx, key.c_str(), ctx->symbols, 1, ctx->current_region,
                                                   ctx->base_symbols);
             c; c = c->next)
            if (overloadable(trekin(ectx, static_cast<uint32_t>(c->value))))
                add(static_cast<uint32_t>(c->value));
    }
    // The search can come back empty, for instance when no entry matches the key. The declaration
    // the name already resolved to is then the only candidate, so the result is not empty once
    // S_DEFN is set.
    if (!out)
        add(first);
    // A body completing a declaration in view is that declaration, not a second candidate.
    for (lis_cell **at = &out; *at;) {
        // An entry is dropped when its parent is a body and another entry still in the list is a
        // declaration of the same subprogram. With a declaration and a body of one procedure
        // listed, only the declaration stays; a body without a declaration remains.
        const auto id = static_cast<uint32_t>((*at)->value);
        const uint32_t body = ph2_held_nd(ectx, id, A_UP);
        bool completes = false;
        for (lis_cell *c = out; c && !completes && body && trekin(ectx, body) == D_S_BODY; c = c->next) {
            const uint32_t other = ph2_held_nd(ectx, static_cast<uint32_t>(c->value), A_UP);
            completes = c->value != id && other && trekin(ectx, other) == D_S_DECL && ph2_same_subprogram(ctx, other, body);
        }
        if (completes)
            *at = (*at)->next;
        else
            at = &(*at)->next;
    }
    return out;
}

// Follows an actual down to the thing it names and classifies it: 3 for variables and IN OUT
// parameters, 2 for OUT parameters, 7 for binds, 1 for everything else. An element a(i) of a
// variable a goes from the indexed node to its name, then to the declaration, and gives 3. Bit 4
// is set for binds alone, and ph2_set_normal_args tests it.
uint32_t actual_flags(ph2_context *ctx, uint32_t actual)
{
    psi_engine_context *ectx = ctx->ectx;
    // The step limit ends the walk if nodes refer back to each other. Running out of steps or
    // meeting node 0 gives 1, the class of a plain value.
    for (int steps = 0; actual && steps < 1000; ++steps) {
        const uint32_t kind = trekin(ectx, actual);
        if (kind == D_ASSOC)
            actual = ptg_nd(ectx, &pl_diana, actual, A_ACTUAL);
        else if (kind == D_INDEXE)
            actual = ptg_nd(ectx, &pl_diana, actual, A_NAME);
        else if (kind == D_S_ED || kind == DI_U_NAM || kind == Q_LINK) {
            const uint32_t d = ptg_nd(ectx, &pl_diana, phd_final_designator(ectx, actual), S_DEFN);
            if (!d)
                return 1;
            actual = d;
            const uint32_t dk = trekin(ectx, d);
            if (dk == DI_IN_OU || dk == DI_VAR)
                return 3;
            if (dk == DI_OUT)
                return 2;
            if (dk == QI_BIND_)
                return 7;
            return 1;
        } else if (kind == Q_BIND || kind == QI_BIND_)
            return 7;
        else if (kind == DI_IN_OU || kind == DI_VAR)
            return 3;
        else if (kind == DI_OUT)
            return 2;
        else
            return 1;
    }
    return 1;
}

uint32_t predefined(ph2_context *ctx, int entry)
{
    return ph2_predef_spec(ctx->ectx, entry);
}

} // namespace

extern "C" {

// Returns the number of candidates and stores their array in *candidates. With a result of 0 the
// out pointer is not written, so the caller has to initialise it, as ph2_resolve_call does.
uint16_t ph2_call_candidates(ph2_context *ctx, uint32_t name, uint32_t **candidates)
{
    psi_engine_context *ectx = ctx->ectx;
    ctx->collecting_candidates = 1;
    const uint32_t saved_link = ctx->database_link;
    // A name with a database link is taken apart: the link goes into the context for the lookups
    // that follow, and the search continues with the name beneath it.
    if (name && trekin(ectx, name) == Q_LINK) {
        ctx->database_link = ptg_nd(ectx, &pl_diana, name, A_ID);
        name = ph2_resolved_attr(ctx, name, A_NAME);
    }
    lis_cell *list = nullptr;
    switch (name ? trekin(ectx, name) : 0) {
    case D_S_ED:
    case D_USED_B:
    case DI_U_NAM:
    case DI_U_BLT:
        // The name is resolved only if it has no declaration yet. The designator is fetched again
        // for overloads_of, because resolving may have changed what it leads to.
        if (!ptg_nd(ectx, &pl_diana, phd_final_designator(ectx, name), S_DEFN))
            ph2_resolve_name(ctx, name);
        list = overloads_of(ctx, name, phd_final_designator(ectx, name));
        break;
    case D_USED_O:
        list = ph2_lookup_operator(ctx, name);
        break;
    case Q_BIND:
        ph2_error(ctx, 110, 3, name, 57);
        return 0;
    default:
        // Node 0 ends up here too, since the switch treats a missing name as kind 0.
        pppjmp(ectx, INTERNAL_CALL_DEFINITION_KIND, name, 0);
    }
    uint16_t count = 0;
    for (const lis_cell *c = list; c; c = c->next)
        ++count;
    if (!count)
        return 0;
    *candidates = static_cast<uint32_t *>(ph2_call_alloc(ectx, sizeof(uint32_t) * count, count > 8 ? "ph2ogc:cands" : "ph2ogc"));
    uint16_t i = 0;
    for (const lis_cell *c = list; c; c = c->next)
        (*candidates)[i++] = static_cast<uint32_t>(c->value);
    ctx->collecting_candidates = 0;
    ctx->database_link = saved_link;
    return count;
}

void ph2_set_normal_args(ph2_context *ctx, uint32_t call, uint32_t chosen, uint16_t actual_count,
                         const uint32_t *flags, const uint16_t *positions, const uint16_t *sql_types,
                         const uint32_t *passing, uint16_t formal_count, int32_t relation)
{
    (void)sql_types;
    (void)relation;
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t designator = phd_final_designator(ectx, ph2_resolved_attr(ctx, call, A_NAME));
    pip_store_nd(ectx, &pl_diana, designator, S_DEFN, chosen);
    ph2_note_dependency(ctx, pk_unit_of_node(ectx, call), pk_unit_of_node(ectx, chosen));
    ph2_standard_choice facts;
    // The header, operator code and special flag depend on the chosen declaration and are kept per
    // choice, so later calls of the same subprogram skip these tree reads.
    if (!ph2_known_choice(ectx, chosen, facts)) {
        facts.header = ph2_held_nd(ectx, chosen, S_SPEC) ? ph2_held_nd(ectx, chosen, S_SPEC)
                                                         : ph2_held_nd(ectx, ph2_held_nd(ectx, chosen, A_UP), A_HEADER);
        facts.op = ph2_held_u4(ectx, facts.header, S_OPERAT);
        facts.special = phd_special_builtin(ectx, chosen, call) != 0;
        ph2_keep_choice(ectx, chosen, facts);
    }
    const uint32_t header = facts.header;
    const uint32_t op = facts.op;
    // The two tests together cover bits 16 to 31 of the code, so every value from 65536 up is a
    // builtin: 65536 >> 16 is 1, while 65535 gives 0 and is an ordinary subprogram.
    const bool builtin = ((op >> 16) & 0xFF) || op > 16777215;
    bool used_builtin = false;
    if (builtin && !facts.special) {
        const uint32_t kind = trekin(ectx, designator);
        phd_copy_attrs(ectx, &pl_diana, designator, kind == DI_U_NAM ? DI_U_BLT : D_USED_B);
        // The kind is read back after the change because only a D_USED_B designator qualifies for
        // the integer result rule further down.
        used_builtin = trekin(ectx, designator) == D_USED_B;
    }
    auto *normal = static_cast<uint32_t *>(ph2_call_alloc(ectx, sizeof(uint32_t) * formal_count, formal_count > 20 ? "ph2oss:snor" : "ph2oss"));
    uint16_t i = 0;
    for (const lis_cell *c = ptglnd(ectx, &pl_diana, ptg_nd(ectx, &pl_diana, call, AS_P_ASS), AS_LIST);
         c && i < actual_count; c = c->next, ++i) {
        uint32_t actual = static_cast<uint32_t>(c->value);
        if (trekin(ectx, actual) == D_ASSOC)
            actual = ptg_nd(ectx, &pl_diana, actual, A_ACTUAL);
        // positions[i] is the formal that actual i was matched to. For formals (a, b) and a call
        // f(b => x, a => y), the positions are 1 and 0, so normal becomes y, x.
        if (positions[i] < formal_count)
            normal[positions[i]] = actual;
        if (flags[i] & 4) {
            // The two low passing bits are turned into the use recorded for the bind: 1 is marked
            // as 2, 2 as 1, and 0 or 3 as 3.
            const uint32_t p = passing[i] & 3;
            ph2_mark_bind_use(ctx, actual, p == 1 ? 2 : p == 2 ? 1 : 3);
        }
    }
    const lis_cell *params = header ? ptglnd(ectx, &pl_diana, ptg_nd(ectx, &pl_diana, header, AS_P_), AS_LIST) : nullptr;
    // The parameter list is walked in step with the formals, and a place still 0 receives the
    // default expression from the declaration. This relies on ph2_call_alloc returning zeroed
    // memory. The default node itself is entered, not a copy, so it is shared with the declaration
    // and other calls.
    for (uint16_t k = 0; k < formal_count; ++k, params = params ? params->next : nullptr)
        if (!normal[k] && params)
            normal[k] = ptg_nd(ectx, &pl_diana, static_cast<uint32_t>(params->value), A_EXP_VO);
    const uint32_t list_node = pid_alloc_node(ectx, &pl_diana, DS_EXP, static_cast<uint16_t>(call >> 16));
    lis_cell *head = nullptr;
    // Cells are added at the front, so running from the last formal to the first leaves the list
    // in formal order without a tail pointer.
    for (uint16_t k = formal_count; k > 0; --k)
        head = cell(ectx, normal[k - 1], head);
    pip_store_ls(ectx, &pl_diana, list_node, AS_LIST, head);
    if (trekin(ectx, call) == D_F_CALL) {
        // Only function calls need a result type, so it is looked up on the first such call and
        // then added to the facts kept for this choice. A constrained result type is first reduced
        // to the name beneath the constraint.
        if (!facts.result_known) {
            const uint32_t mark = header ? ptg_nd(ectx, &pl_diana, header, A_NAME_V) : 0;
            const uint32_t result_designator = mark && trekin(ectx, mark) == D_CONSTR
                                                   ? phd_final_designator(ectx, ptg_nd(ectx, &pl_diana, mark, A_NAME))
                                                   : mark ? phd_final_designator(ectx, mark) : 0;
            facts.result = 0;
            if (result_designator && trekin(ectx, result_designator) == D_ATTRIB) {
                facts.result = ph2_held_nd(ectx, result_designator, S_EXP_TY);
            } else if (const uint32_t def = ph2_held_nd(ectx, result_designator, S_DEFN)) {
                const uint32_t dk = trekin(ectx, def);
                facts.result = dk == DI_TYPE || dk == DI_SUBTY ? ph2_held_nd(ectx, def, S_T_SPEC)
                                                               : ph2_held_nd(ectx, def, S_BASE_T);
            }
            facts.result_known = true;
            ph2_keep_choice(ectx, chosen, facts);
        }
        // A local copy, because the integer rule below depends on the operands of this one call.
        // Writing it back to facts would pass the narrower type on to other calls of the same
        // operator.
        uint32_t result = facts.result;
        const char *optext = ph2_text_of(ectx, designator);
        if (used_builtin && result && trekin(ectx, result) == Q_NUMBER && formal_count <= 2 && formal_count > 0 &&
            (std::strcmp(optext, "+") == 0 || std::strcmp(optext, "-") == 0 || std::strcmp(optext, "*") == 0)) {
            const uint32_t qro = predefined(ctx, PH2_TC_QRO_INTEGER), bin = predefined(ctx, PH2_TC_BINARY_INTEGER);
            const auto family = [&](uint32_t e) { return e ? phd_predef_family_spec(ectx, ph2_name_type(ctx, e)) : 0; };
            // The second operand matters only when the first is an integer.
            const uint32_t a = family(normal[0]);
            const uint32_t b = formal_count == 2 && (a == qro || a == bin) ? family(normal[1]) : 0;
            // Arithmetic declared to give NUMBER is narrowed to QRO_INTEGER when the operands are
            // integers and at least one is QRO_INTEGER. QRO_INTEGER + BINARY_INTEGER is narrowed;
            // BINARY_INTEGER + BINARY_INTEGER and a unary minus on BINARY_INTEGER keep NUMBER.
            if ((formal_count == 1 && a == qro) ||
                (formal_count == 2 && ((a == qro && b == qro) || (a == qro && b == bin) || (a == bin && b == qro))))
                result = qro;
        }
        if (result)
            pip_store_nd(ectx, &pl_diana, call, S_EXP_TY, result);
    }
    pip_store_nd(ectx, &pl_diana, call, S_NORMARGLIST, list_node);
}

// Types, names, lengths, flags, positions and passing modes are parallel arrays indexed by the
// actual's place in the call. Overload resolution fills the last two, and the rewrite uses them
// with the same index.
void ph2_resolve_call(ph2_context *ctx, uint32_t call, uint32_t context_flags)
{
    psi_engine_context *ectx = ctx->ectx;
    const lis_cell *actuals = ptglnd(ectx, &pl_diana, ptg_nd(ectx, &pl_diana, call, AS_P_ASS), AS_LIST);
    uint32_t *candidates = nullptr;
    const uint16_t candidate_count = ph2_call_candidates(ctx, ph2_resolved_attr(ctx, call, A_NAME), &candidates);
    uint16_t n = 0;
    for (const lis_cell *c = actuals; c; c = c->next)
        ++n;
    const bool big = n > 20;
    auto *types = static_cast<uint32_t *>(ph2_call_alloc(ectx, sizeof(uint32_t) * n, big ? "ph2orc:diana_types" : "ph2orc"));
    auto *names = static_cast<const char **>(ph2_call_alloc(ectx, sizeof(char *) * n, big ? "ph2orc:assoc_names" : "ph2orc"));
    auto *lengths = static_cast<int32_t *>(ph2_call_alloc(ectx, sizeof(int32_t) * n, big ? "ph2orc:assoc_lengths" : "ph2orc"));
    auto *flags = static_cast<uint32_t *>(ph2_call_alloc(ectx, sizeof(uint32_t) * n, big ? "ph2orc:arg_flags" : "ph2orc"));
    auto *positions = static_cast<uint16_t *>(ph2_call_alloc(ectx, sizeof(uint16_t) * n, big ? "ph2orc:out_ords" : "ph2orc"));
    auto *passing = static_cast<uint32_t *>(ph2_call_alloc(ectx, sizeof(uint32_t) * n, big ? "ph2orc:out_arg_flags" : "ph2orc"));
    uint16_t i = 0;
    for (const lis_cell *c = actuals; c; c = c->next, ++i) {
        uint32_t actual = static_cast<uint32_t>(c->value);
        // A positional actual has an empty name of length 0; only a named association carries the
        // formal's name to overload resolution.
        names[i] = "";
        lengths[i] = 0;
        if (trekin(ectx, actual) == D_ASSOC) {
            names[i] = ph2_text_of(ectx, ptg_nd(ectx, &pl_diana, actual, A_D_));
            lengths[i] = static_cast<int32_t>(std::strlen(names[i]));
            actual = ptg_nd(ectx, &pl_diana, actual, A_ACTUAL);
        }
        types[i] = ph2_name_type(ctx, actual);
        // The literal NULL has no type of its own, so its node stands in the type's place.
        // Overload resolution can then tell it from an actual whose type is unknown, which stays
        // 0.
        if (!types[i] && actual && trekin(ectx, actual) == D_NULL_A)
            types[i] = actual;
        flags[i] = actual_flags(ctx, static_cast<uint32_t>(c->value));
    }
    uint32_t chosen = 0;
    uint16_t formal_count = 0;
    int32_t relation = 0;
    // The SQL type codes are one per formal, which may outnumber the actuals.
    uint16_t formals_room = ph2_most_formals(ectx, candidates, candidate_count);
    if (n > formals_room)
        formals_room = n;
    auto *sql_types = static_cast<uint16_t *>(ph2_call_alloc(ectx, sizeof(uint16_t) * formals_room, big ? "ph2orc:out_sqlts" : "ph2orc"));
    const int32_t result = ph2ovl_resolve(ectx, &ctx->call_candidates, call, nullptr, context_flags, candidates,
                                          candidate_count, n, types, nullptr, names, lengths, flags, &chosen,
                                          positions, sql_types, passing, &formal_count, &relation);
    // Results from 2 up mean that no call was settled: the compilation is marked as failed and the
    // call node is left without its normalised arguments. Results above 2 raise 6540 as well.
    if (result >= 2) {
        ctx->status = -101;
        ectx->compile_failed = 1;
        if (result > 2)
            kgesec0(ectx->kctx, nullptr, 6540);
        return;
    }
    ph2_set_normal_args(ctx, call, chosen, n, flags, positions, sql_types, passing, formal_count, relation);
    // The remaining checks concern calls inside SQL to subprograms declared outside the base unit.
    // Those declared in the base unit itself may take or return any type here.
    if (!ctx->sql_clause || (chosen >> 16) == ectx->base_unit_slot)
        return;
    const uint32_t boolean = predefined(ctx, PH2_TC_BOOLEAN);
    for (const lis_cell *c = actuals; c; c = c->next) {
        uint32_t actual = static_cast<uint32_t>(c->value);
        if (trekin(ectx, actual) == D_ASSOC)
            actual = ptg_nd(ectx, &pl_diana, actual, A_ACTUAL);
        if (!actual || trekin(ectx, actual) == D_NULL_A)
            continue;
        const uint32_t root = phd_expr_predef_ancestor(ectx, actual);
        // A type passes if its root is declared in the base unit and is not BOOLEAN. A root of 0,
        // where no type is known, is let through.
        if (root == boolean || (root && (root >> 16) != ectx->base_unit_slot))
            ph2_error(ctx, 425, 3, actual, 77);
    }
    if (const uint32_t type = ph2_held_nd(ectx, call, S_EXP_TY)) {
        const uint32_t root = phd_predef_ancestor(ectx, type);
        if (root == boolean || (root && (root >> 16) != ectx->base_unit_slot))
            ph2_error(ctx, 425, 3, call, 78);
    }
}

// Finds one type that all the given types can be brought to, or 0. Unknown types and NULL literals
// place no demand on it. Types under one root get their nearest common ancestor; types under
// different roots are tried against the predefined ones.
uint32_t ph2_unify_types(psi_engine_context *ectx, const uint32_t *types, uint32_t count, uint32_t *flags)
{
    if (flags)
        *flags = 0;
    const auto is_null = [&](uint32_t t) { return !t || trekin(ectx, t) == D_NULL_A; };
    uint32_t first = 0, root = 0;
    bool same_root = true;
    for (uint32_t i = 0; i < count; ++i) {
        if (is_null(types[i]))
            continue;
        const uint32_t r = phd_predef_ancestor(ectx, types[i]);
        if (!first) {
            first = types[i];
            root = r;
        } else if (r != root) {
            same_root = false;
        }
    }
    if (same_root) {
        // Nothing but NULLs or unknown types was given, so VARCHAR2 is the answer.
        if (!first)
            return ph2_predef_spec(ectx, PH2_TC_VARCHAR2);
        // Climbs from the first type and stops at the first ancestor found on every other chain.
        // If B is a subtype of A and A of NUMBER, then {B, A} fails at B, because A's chain does
        // not contain it, and gives A.
        for (uint32_t t = first; t; t = phd_parent_type(ectx, t)) {
            bool on_all = true;
            for (uint32_t i = 0; i < count && on_all; ++i) {
                if (is_null(types[i]))
                    continue;
                bool found = false;
                // The step limit is needed because a root may be its own parent; the outer loop
                // tests for that case explicitly.
                for (uint32_t u = types[i], steps = 0; u && !found && steps < 1000; u = phd_parent_type(ectx, u), ++steps)
                    found = u == t;
                on_all = found;
            }
            if (on_all)
                return t;
            if (phd_parent_type(ectx, t) == t)
                break;
        }
        return 0;
    }
    // One place for each of the entries 0 to 10 tried below, so raising the loop's bound means
    // enlarging both this array and exact.
    uint32_t qualifying[11];
    int q = 0;
    for (int entry = 0; entry <= 10; ++entry) {
        const uint32_t p = ph2_predef_spec(ectx, entry);
        if (!p || phd_predef_ancestor(ectx, p) != p)
            continue;
        bool all = true;
        for (uint32_t i = 0; i < count && all; ++i) {
            if (is_null(types[i]))
                continue;
            uint8_t group = 0;
            int32_t code = 0;
            // The caller's flags are passed in this round only. The second round passes null, so
            // testing for exact matches adds nothing to what conversion_check later sees.
            all = ph2_type_match(ectx, types[i], p, &group, &code, flags) > 0;
        }
        if (all)
            qualifying[q++] = p;
    }
    // NUMBER, BINARY_INTEGER and QRO_INTEGER are roots of their own yet one group, as are the
    // character types: values of one group reach all of its members, which would leave no
    // single qualifier. The group's widest member they all reach without conversion is meant.
    uint32_t exact[11];
    int e = 0;
    for (int k = 0; k < q; ++k) {
        bool all = true;
        for (uint32_t i = 0; i < count && all; ++i) {
            uint8_t group = 0;
            int32_t code = 0;
            all = is_null(types[i]) || ph2_type_match(ectx, types[i], qualifying[k], &group, &code, nullptr) == 2;
        }
        if (all)
            exact[e++] = qualifying[k];
    }
    // The order decides when several exact matches remain. For a NUMBER beside a QRO_INTEGER,
    // whose roots differ, NUMBER is among the exact matches and is taken before the others are
    // considered.
    for (const int widest : {PH2_TC_NUMBER, PH2_TC_VARCHAR2, PH2_TC_DATE})
        for (int k = 0; k < e && e > 1; ++k)
            if (exact[k] == ph2_predef_spec(ectx, widest))
                return exact[k];
    if (e == 1)
        return exact[0];
    if (q == 1)
        return qualifying[0];
    // With two types left, the one that is not VARCHAR2 wins; if neither is VARCHAR2, the lower
    // entry wins. Three or more leave the choice open and give 0.
    if (q == 2) {
        const uint32_t varchar = ph2_predef_spec(ectx, PH2_TC_VARCHAR2);
        if (qualifying[0] == varchar)
            return qualifying[1];
        return qualifying[0];
    }
    return 0;
}

// Handles an operator call or a membership test whose right side is a range, a list or a subquery.
// Each form has its own rule: a range or list must share a type with the left side, while a
// subquery is checked only by its number of columns.
void ph2_check_comparison(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t boolean = predefined(ctx, PH2_TC_BOOLEAN);
    const uint32_t kind = trekin(ectx, node);
    uint32_t left = 0, right = 0;
    const auto conversion_check = [&](uint32_t flags) {
        // Error 306 needs both bits. A comparison whose conversions set just one of them is
        // accepted.
        if ((flags & 0x2000) && (flags & 0x4000))
            ph2_error_image(ctx, 306, 3, node, 0, node);
    };
    const auto type_of = [&](uint32_t e) {
        const uint32_t t = ph2_name_type(ctx, e);
        return t ? t : e && trekin(ectx, e) == D_NULL_A ? e : 0;
    };
    if (kind == D_F_CALL) {
        // Stored before the right side is examined, because the list branches return without
        // reaching the assignment at the end.
        pip_store_nd(ectx, &pl_diana, node, S_EXP_TY, boolean);
        const char *op = ph2_text_of(ectx, phd_final_designator(ectx, ph2_resolved_attr(ctx, node, A_NAME)));
        static const char *const ops[] = {"=", "!=", "<", ">", "<=", ">=", "=ALL", "!=ALL", "<ALL", ">ALL", "<=ALL",
                                          ">=ALL", "ANY", "=ANY", "!=ANY", ">ANY", "<ANY", ">=ANY", "<=ANY", "SOME",
                                          "=SOME", "!=SOME", ">SOME", "<SOME", ">=SOME", "<=SOME"};
        bool known = false;
        for (const char *o : ops)
            known = known || strcasecmp(o, op) == 0;
        if (!known)
            ph2_error(ctx, 412, 3, node, 0);
        const lis_cell *a = ptglnd(ectx, &pl_diana, ptg_nd(ectx, &pl_diana, node, AS_P_ASS), AS_LIST);
        if (!a || !a->next || a->next->next)
            ph2_error_text(ctx, 306, 3, node, 0, op);
        left = static_cast<uint32_t>(a->value);
        right = static_cast<uint32_t>(a->next->value);
    } else if (kind == D_MEMBER) {
        left = ptg_nd(ectx, &pl_diana, node, A_EXP);
        right = ptg_nd(ectx, &pl_diana, node, A_TYPE_R);
        if (right && trekin(ectx, right) == D_RANGE) {
            // The tested value and both bounds are unified together, so the range gets a single
            // base type that suits all three.
            const uint32_t types[3] = {type_of(left), type_of(ptg_nd(ectx, &pl_diana, right, A_EXP1)),
                                       type_of(ptg_nd(ectx, &pl_diana, right, A_EXP2))};
            uint32_t flags = 0;
            const uint32_t unified = ph2_unify_types(ectx, types, 3, &flags);
            if (!unified)
                ph2_error(ctx, 392, 3, node, 12);
            pip_store_nd(ectx, &pl_diana, right, S_BASE_T, unified);
            conversion_check(flags);
            return;
        }
    } else {
        pppjmp(ectx, INTERNAL_CALL_KIND, node, 0);
    }
    const uint32_t right_kind = right ? trekin(ectx, right) : 0;
    const bool list = right_kind == D_AGGREG || right_kind == DS_EXP;
    if (list) {
        const lis_cell *elements = ptglnd(ectx, &pl_diana, right, AS_LIST);
        const uint32_t left_kind = left ? trekin(ectx, left) : 0;
        if (left_kind != D_AGGREG && left_kind != DS_EXP) {
            // Starts at 1 for the left side. x IN (1, 2, 3) unifies four types, with x in place 0.
            uint32_t count = 1;
            for (const lis_cell *c = elements; c; c = c->next)
                ++count;
            auto *types = static_cast<uint32_t *>(ph2_call_alloc(ectx, sizeof(uint32_t) * count, count > 20 ? "ph2odd:unify" : "ph2odd"));
            types[0] = type_of(left);
            uint32_t i = 1;
            for (const lis_cell *c = elements; c; c = c->next)
                types[i++] = type_of(static_cast<uint32_t>(c->value));
            uint32_t flags = 0;
            const uint32_t unified = ph2_unify_types(ectx, types, count, &flags);
            if (!unified)
                ph2_error_image(ctx, 383, 3, node, 0, left);
            conversion_check(flags);
            // The right side may be one of two node kinds, so the type is stored only if ph2_holds
            // finds the attribute on it.
            if (ph2_holds(ectx, right, S_EXP_TY))
                pip_store_nd(ectx, &pl_diana, right, S_EXP_TY, unified);
            return;
        }
        // The left side is itself a list, so every element on the right must be a row of the same
        // width. This is checked for all rows before any column is compared.
        const lis_cell *columns = ptglnd(ectx, &pl_diana, left, AS_LIST);
        uint32_t width = 0, rows = 0;
        for (const lis_cell *c = columns; c; c = c->next)
            ++width;
        for (const lis_cell *r = elements; r; r = r->next) {
            const auto row = static_cast<uint32_t>(r->value);
            const uint32_t rk = trekin(ectx, row);
            uint32_t w = 0;
            for (const lis_cell *c = rk == D_AGGREG || rk == DS_EXP ? ptglnd(ectx, &pl_diana, row, AS_LIST) : nullptr; c; c = c->next)
                ++w;
            if ((rk != D_AGGREG && rk != DS_EXP) || w != width)
                ph2_error(ctx, 412, 3, row, 0);
            ++rows;
        }
        uint32_t unified = 0;
        auto *types = static_cast<uint32_t *>(ph2_call_alloc(ectx, sizeof(uint32_t) * (rows + 1), rows + 1 > 20 ? "ph2odd:unify" : "ph2odd"));
        uint32_t column = 0;
        // Types are unified column by column, reusing one array of rows + 1 places. For (a, b) IN
        // ((1, 2), (3, 4)) the first pass takes a, 1, 3 and the second b, 2, 4.
        for (const lis_cell *c = columns; c; c = c->next, ++column) {
            types[0] = type_of(static_cast<uint32_t>(c->value));
            uint32_t i = 1;
            for (const lis_cell *r = elements; r; r = r->next) {
                const lis_cell *e = ptglnd(ectx, &pl_diana, static_cast<uint32_t>(r->value), AS_LIST);
                for (uint32_t k = 0; k < column && e; ++k)
                    e = e->next;
                types[i++] = e ? type_of(static_cast<uint32_t>(e->value)) : 0;
            }
            uint32_t flags = 0;
            unified = ph2_unify_types(ectx, types, rows + 1, &flags);
            if (!unified)
                ph2_error_image(ctx, 383, 3, node, 0, static_cast<uint32_t>(c->value));
            conversion_check(flags);
        }
        if (ph2_holds(ectx, right, S_EXP_TY))
            pip_store_nd(ectx, &pl_diana, right, S_EXP_TY, unified);
        return;
    }
    if (right_kind != Q_SUBQUE)
        ph2_error(ctx, 411, 3, node, 0);
    // A subquery's select list is compared with the left side by its count here; its columns'
    // types come from the query's own analysis.
    const uint32_t query = ph2_held_nd(ectx, right, A_EXP);
    const uint32_t items = query ? ph2_held_nd(ectx, query, AS_EXP) : 0;
    uint32_t count = 0;
    for (const lis_cell *c = items ? ptglnd(ectx, &pl_diana, items, AS_LIST) : nullptr; c; c = c->next)
        ++count;
    const uint32_t left_kind = left ? trekin(ectx, left) : 0;
    uint32_t width = 1;
    if (left_kind == D_AGGREG || left_kind == DS_EXP) {
        width = 0;
        for (const lis_cell *c = ptglnd(ectx, &pl_diana, left, AS_LIST); c; c = c->next)
            ++width;
    }
    // A count of 0 means that no select list was found, and the check is skipped. Otherwise the
    // count must equal the left side's width, which is 1 for a single expression. Membership
    // reports 326 at the subquery, an operator 411 at the whole comparison.
    if (count && count != width)
        ph2_error(ctx, kind == D_MEMBER ? 326 : 411, 3, kind == D_MEMBER ? right : node, 0);
    if (kind == D_F_CALL)
        pip_store_nd(ectx, &pl_diana, node, S_EXP_TY, boolean);
}

} // extern "C"
