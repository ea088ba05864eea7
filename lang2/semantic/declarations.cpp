// Declarations of a block or package: objects and constants with their initial values,
// subtypes, enumeration, integer, record and index-table types, subprogram specifications and
// the bodies that complete them.
#include "semantic_internal.h"
#include "internal_errors.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <strings.h>

namespace {

const char *symbol(psi_engine_context *ectx, uint32_t node)
{
    const char *t = node ? ptg_tx(ectx, &pl_diana, node, L_SYMREP) : nullptr;
    return t ? t : "";
}

// Two fields without names (a query's unnamed items) never clash.
bool same_name(psi_engine_context *ectx, uint32_t a, uint32_t b)
{
    return *symbol(ectx, a) && strcasecmp(symbol(ectx, a), symbol(ectx, b)) == 0;
}

bool is_not_null(psi_engine_context *ectx, uint32_t type_mark)
{
    return type_mark && trekin(ectx, type_mark) == D_CONSTR && pig_fetch_u1(ectx, &pl_diana, type_mark, A_NOT_NU);
}

// Objects and constants: every identifier belongs to the current frame; a constant needs its
// value, and a NOT NULL variable outside a table's columns needs one too.
void object_decl(ph2_context *ctx, uint32_t decl)
{
    psi_engine_context *ectx = ctx->ectx;
    const bool constant = trekin(ectx, decl) == D_CONSTA;
    const uint32_t value = ptg_nd(ectx, &pl_diana, decl, A_OBJECT);
    uint32_t type_mark = ptg_nd(ectx, &pl_diana, decl, A_TYPE_S);
    const uint32_t up = ptg_nd(ectx, &pl_diana, decl, A_UP);
    if (type_mark && trekin(ectx, type_mark) != Q_TABLE)
        type_mark = ph2_subtype_indication(ctx, decl, A_TYPE_S);
    ph2_check_bounds(ctx, type_mark);
    // A package's own state cannot hold a cursor variable; a record type's field is no state.
    const uint8_t unit_kind = ectx->unit ? ectx->unit->kind : 0;
    const bool field = up && trekin(ectx, up) == D_RECORD;
    if (ctx->current_region == 1 && !field && (unit_kind == 9 || unit_kind == 11) &&
        ph2_type_has_cursor(ctx, type_mark))
        ph2_error(ctx, 994, 3, decl, 0);
    if (!constant && !value && is_not_null(ectx, type_mark) && !(up && trekin(ectx, up) == Q_TABLE))
        ph2_error(ctx, 218, 2, decl, 0);
    // The value is seen before the names it initialises are declared.
    if (value) {
        const bool typed = type_mark && trekin(ectx, type_mark) != Q_TABLE;
        lis_cell *expected =
            typed ? lis_new_value_cell(ectx, static_cast<lis_cell_store *>(ectx->list_cells), type_mark, nullptr) : nullptr;
        ph2_analyse_expr(ctx, value, decl, A_OBJECT, typed, expected, nullptr);
    }
    for (lis_cell *c = ptglnd(ectx, &pl_diana, decl, AS_ID); c; c = c->next) {
        const uint32_t id = static_cast<uint32_t>(c->value);
        const uint32_t kind = trekin(ectx, id);
        if (kind == DI_COMP_ && up && trekin(ectx, up) == D_RECORD) {
            // A field is no name of the region, but its selections take its type.
            if (type_mark && trekin(ectx, type_mark) != Q_TABLE)
                pip_store_nd(ectx, &pl_diana, id, S_OBJ_TY, type_mark);
            continue;
        }
        if (kind != DI_VAR && kind != DI_CONST)
            pppjmp(ectx, INTERNAL_SEMANTIC_NOT_OBJECT, id, 0);
        pip_store_nd(ectx, &pl_diana, id, S_FRAME, ctx->frame_owner);
        pip_store_nd(ectx, &pl_diana, id, S_OBJ_DE, decl);
        if (type_mark && trekin(ectx, type_mark) != Q_TABLE)
            pip_store_nd(ectx, &pl_diana, id, S_OBJ_TY, type_mark);
        ph2_declare_name(ctx, id);
        if (constant && !value)
            ph2_error_image(ctx, 322, 3, id, 0, id);
    }
}

// The index of an index table must name a type or subtype of the BINARY_INTEGER family; a
// name of another family loses its definition. Without STANDARD no family is known and the
// check passes the index by.
void index_table(ph2_context *ctx, uint32_t type)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t index = ptg_nd(ectx, &pl_diana, type, A_CONSTD);
    ph2_subtype_indication(ctx, type, A_NAME);
    if (!ph2_predef_spec(ectx, PH2_TC_BINARY_INTEGER))
        return;
    const uint32_t decl = index && trekin(ectx, index) == DI_U_NAM ? ph2_resolve_type_mark(ctx, index, 3) : 0;
    const uint32_t kind = decl ? trekin(ectx, decl) : 0;
    if (kind == DI_TYPE || kind == DI_SUBTY) {
        if (ph2_predef_entry(ctx, ptg_nd(ectx, &pl_diana, decl, S_T_SPEC)) == PH2_TC_BINARY_INTEGER)
            return;
        pip_store_nd(ectx, &pl_diana, index, S_DEFN, 0);
    }
    ph2_error(ctx, 315, 3, index, 0);
}

// Enumeration literals take their places from 0 and are declared beside their type.
void enumeration(ph2_context *ctx, uint32_t type)
{
    psi_engine_context *ectx = ctx->ectx;
    int32_t position = 0;
    for (lis_cell *c = ptglnd(ectx, &pl_diana, type, AS_LIST); c; c = c->next, ++position) {
        const uint32_t literal = static_cast<uint32_t>(c->value);
        if (trekin(ectx, literal) != DI_ENUM)
            pppjmp(ectx, INTERNAL_TYPE_NOT_LITERAL, 0, 0);
        pip_store_s4(ectx, &pl_diana, literal, S_POS, position);
        pip_store_s4(ectx, &pl_diana, literal, S_REP, position);
        pip_store_nd(ectx, &pl_diana, literal, S_OBJ_TY, type);
        ph2_declare_name(ctx, literal);
    }
}

// While STANDARD itself is analysed, each predefined type is known from its declaration on.
void note_predefined(ph2_context *ctx, uint32_t decl)
{
    psi_engine_context *ectx = ctx->ectx;
    if (ectx->base_unit_slot && (decl >> 16) == ectx->base_unit_slot)
        psi_scope_table(ectx, ectx->unit, 1);
}

} // namespace

// Whether a type is a cursor type, or an index table or record that holds one.
extern "C" int ph2_type_has_cursor(ph2_context *ctx, uint32_t type)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t ancestor = type ? phd_predef_ancestor(ectx, type) : 0;
    switch (ancestor ? trekin(ectx, ancestor) : 0) {
    case Q_CURSOR:
        return 1;
    case D_ARRAY:
        return ph2_type_has_cursor(ctx, ptg_nd(ectx, &pl_diana, ancestor, A_NAME));
    case D_RECORD:
        for (lis_cell *c = ptglnd(ectx, &pl_diana, ancestor, AS_LIST); c; c = c->next)
            if (ph2_type_has_cursor(ctx, ptg_nd(ectx, &pl_diana, static_cast<uint32_t>(c->value), A_TYPE_S)))
                return 1;
        return 0;
    default:
        return 0;
    }
}

// Whether a type holds itself, through the elements of index tables and the fields of records
// (outer: the type the walk started from, 0 at the start).
extern "C" int ph2_type_is_recursive(ph2_context *ctx, uint32_t type, uint32_t outer)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t ancestor = type ? phd_predef_ancestor(ectx, type) : 0;
    if (!ancestor)
        return 0;
    if (outer && (type == outer || ancestor == outer))
        return 1;
    const uint32_t start = outer ? outer : ancestor;
    switch (trekin(ectx, ancestor)) {
    case D_ARRAY:
        return ph2_type_is_recursive(ctx, ptg_nd(ectx, &pl_diana, ancestor, A_NAME), start);
    case D_RECORD:
        for (lis_cell *c = ptglnd(ectx, &pl_diana, ancestor, AS_LIST); c; c = c->next)
            if (ph2_type_is_recursive(ctx, ptg_nd(ectx, &pl_diana, static_cast<uint32_t>(c->value), A_TYPE_S), start))
                return 1;
        return 0;
    default:
        return 0;
    }
}

namespace {

// The identifier of the first field whose name an earlier field of the record has, or 0.
uint32_t repeated_field(ph2_context *ctx, uint32_t record)
{
    psi_engine_context *ectx = ctx->ectx;
    const auto first = [&](lis_cell *f) {
        return static_cast<uint32_t>(lis_first_value(ectx, ptglnd(ectx, &pl_diana, f->value, AS_ID)));
    };
    for (lis_cell *a = ptglnd(ectx, &pl_diana, record, AS_LIST); a; a = a->next)
        for (lis_cell *b = a->next; b; b = b->next)
            if (same_name(ectx, first(a), first(b)))
                return first(b);
    return 0;
}

} // namespace

// Whether no two fields of a record share the text of their first identifiers.
extern "C" int ph2_fields_unique(ph2_context *ctx, uint32_t record)
{
    return repeated_field(ctx, record) == 0;
}

namespace {

// A record's fields are all analysed before two of one name are refused.
void record_type(ph2_context *ctx, uint32_t record)
{
    psi_engine_context *ectx = ctx->ectx;
    for (lis_cell *c = ptglnd(ectx, &pl_diana, record, AS_LIST); c; c = c->next) {
        if (trekin(ectx, static_cast<uint32_t>(c->value)) != D_VAR)
            pppjmp(ectx, INTERNAL_TYPE_FIELD_NOT_VARIABLE, static_cast<uint32_t>(c->value), 0);
        object_decl(ctx, static_cast<uint32_t>(c->value));
    }
    if (const uint32_t field = repeated_field(ctx, record))
        ph2_error_image(ctx, 410, 3, record, 0, field);
}

} // namespace

extern "C" void ph2_analyse_type_def(ph2_context *ctx, uint32_t type)
{
    psi_engine_context *ectx = ctx->ectx;
    switch (type ? trekin(ectx, type) : 0) {
    case D_ARRAY:
        index_table(ctx, type);
        break;
    case D_RECORD:
        record_type(ctx, type);
        break;
    case DS_ENUM_:
        enumeration(ctx, type);
        break;
    case D_INTEGE:
        ph2_analyse_range(ctx, ptg_nd(ectx, &pl_diana, type, A_RANGE));
        pip_store_nd(ectx, &pl_diana, type, S_BASE_T, type);
        pip_store_nd(ectx, &pl_diana, type, S_T_STRU, ph2_predef_spec(ectx, PH2_TC_BINARY_INTEGER));
        break;
    case Q_CURSOR:
        // The row a cursor type returns: a type's name, or a table's or cursor's %ROWTYPE.
        if (const uint32_t returned = ptg_nd(ectx, &pl_diana, type, A_NAME_V)) {
            if (trekin(ectx, returned) == D_ATTRIB)
                ph2_attribute_type(ctx, returned);
            else
                ph2_resolve_type_mark(ctx, returned, 3);
        }
        break;
    case D_ATTRIB:
        pppjmp(ectx, INTERNAL_TYPE_ATTRIBUTE, type, 0);
        break;
    default:
        // The database's own types and subtype indications are complete as they stand.
        break;
    }
}

extern "C" void ph2_analyse_type_decl(ph2_context *ctx, uint32_t decl)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t id = ptg_nd(ectx, &pl_diana, decl, A_ID);
    pip_store_nd(ectx, &pl_diana, id, S_FRAME, ctx->frame_owner);
    ph2_declare_name(ctx, id);
    uint32_t type = ptg_nd(ectx, &pl_diana, decl, A_TYPE_S);
    const uint32_t kind = type ? trekin(ectx, type) : 0;
    // The type is complete even when a check below abandons its declaration.
    pip_store_nd(ectx, &pl_diana, id, S_T_SPEC, type);
    const bool in_standard = ectx->base_unit_slot && (decl >> 16) == ectx->base_unit_slot;
    if (!in_standard && (kind == Q_CHAR || kind == Q_DATE || kind == Q_NUMBER))
        ph2_error_text(ctx, 504, 3, type, 0, kind == Q_CHAR ? "CHAR" : kind == Q_DATE ? "DATE" : "NUMBER");
    if (kind == DI_U_NAM || kind == D_S_ED || kind == D_CONSTR || kind == Q_LINK) {
        type = ph2_subtype_indication(ctx, decl, A_TYPE_S);
        pip_store_nd(ectx, &pl_diana, id, S_T_SPEC, type);
    }
    ph2_analyse_type_def(ctx, type);
    // A type that holds itself stays incomplete.
    if (ph2_type_is_recursive(ctx, type, 0)) {
        pip_store_nd(ectx, &pl_diana, decl, A_TYPE_S, 0);
        pip_store_nd(ectx, &pl_diana, id, S_T_SPEC, 0);
    }
    note_predefined(ctx, decl);
}

namespace {

// A subtype names its indication as its type.
void subtype_decl(ph2_context *ctx, uint32_t decl)
{
    psi_engine_context *ectx = ctx->ectx;
    // Only STANDARD constrains a subtype when the host's letters, if it gives them, hold neither 6 nor 8.
    const uint32_t indication = ptg_nd(ectx, &pl_diana, decl, A_CONSTD);
    const bool constrained = indication && trekin(ectx, indication) == D_CONSTR &&
                             ptg_nd(ectx, &pl_diana, indication, A_CONSTT);
    const bool compiling_standard = ectx->unit && ectx->unit->name && strcasecmp(ectx->unit->name, "STANDARD") == 0;
    const bool in_standard = ectx->base_unit_slot && (decl >> 16) == ectx->base_unit_slot;
    const char *letters = ph2_host_letters(ectx);
    if (constrained && !compiling_standard && !in_standard && letters && !std::strchr(letters, '6') &&
        !std::strchr(letters, '8'))
        ph2_error(ctx, 506, 3, decl, 0);
    const uint32_t id = ptg_nd(ectx, &pl_diana, decl, A_ID);
    if (!id || trekin(ectx, id) != DI_SUBTY)
        pppjmp(ectx, INTERNAL_SEMANTIC_NOT_SUBTYPE, decl, 0);
    pip_store_nd(ectx, &pl_diana, id, S_FRAME, ctx->frame_owner);
    ph2_declare_name(ctx, id);
    pip_store_nd(ectx, &pl_diana, id, S_T_SPEC, ph2_subtype_indication(ctx, decl, A_CONSTD));
    note_predefined(ctx, decl);
}

} // namespace

namespace {

// The text of a type mark as a profile compares it: a constraint does not count.
const char *mark_text(psi_engine_context *ectx, uint32_t mark)
{
    if (mark && trekin(ectx, mark) == D_CONSTR)
        mark = ptg_nd(ectx, &pl_diana, mark, A_NAME);
    return tre_image_text(ectx, mark);
}

// Two headers with the same modes and type marks, parameter by parameter, and the same
// result type: the second declares no new overload.
bool same_profile(psi_engine_context *ectx, uint32_t a, uint32_t b)
{
    if (!a || !b || trekin(ectx, a) != trekin(ectx, b))
        return false;
    if (trekin(ectx, a) == D_F_ &&
        strcasecmp(mark_text(ectx, ptg_nd(ectx, &pl_diana, a, A_NAME_V)),
                   mark_text(ectx, ptg_nd(ectx, &pl_diana, b, A_NAME_V))) != 0)
        return false;
    const auto params = [&](uint32_t h) {
        return ptg_nd(ectx, &pl_diana, h, AS_P_) ? ptglnd(ectx, &pl_diana, h, AS_P_) : nullptr;
    };
    lis_cell *x = params(a), *y = params(b);
    for (; x && y; x = x->next, y = y->next) {
        const auto p = static_cast<uint32_t>(x->value), q = static_cast<uint32_t>(y->value);
        if (trekin(ectx, p) != trekin(ectx, q) ||
            lis_count(ectx, ptglnd(ectx, &pl_diana, p, AS_ID)) != lis_count(ectx, ptglnd(ectx, &pl_diana, q, AS_ID)) ||
            strcasecmp(mark_text(ectx, ptg_nd(ectx, &pl_diana, p, A_NAME)),
                       mark_text(ectx, ptg_nd(ectx, &pl_diana, q, A_NAME))) != 0)
            return false;
    }
    return !x && !y;
}

// The subprogram declarations and bodies of each declaration list, by upper-case name, in
// list order; and for STANDARD's pragmas, each list's items by position and the headers of
// its declarations by upper-case name, each with its item's position.
struct spec_index {
    std::unordered_map<uint32_t, std::unordered_map<std::string, std::vector<uint32_t>>> lists;
    struct header_list {
        std::unordered_map<uint32_t, size_t> position;
        std::unordered_map<std::string, std::vector<std::pair<size_t, uint32_t>>> headers;
    };
    std::unordered_map<uint32_t, header_list> headers;
};

std::string upper(const char *text)
{
    std::string key(text ? text : "");
    for (char &c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return key;
}

} // namespace

uint32_t ph2_header_named_before(ph2_context *ctx, uint32_t list, uint32_t item, const char *name)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!list || !name)
        return 0;
    auto *index = static_cast<spec_index *>(ctx->spec_index);
    if (!index)
        ctx->spec_index = index = new spec_index;
    auto known = index->headers.find(list);
    if (known == index->headers.end()) {
        // Read once per list: the designators, their texts and the headers are what the
        // parser made, which the analysis does not change. Kept only once read whole.
        spec_index::header_list made;
        size_t at = 0;
        for (const lis_cell *c = ptglnd(ectx, &pl_diana, list, AS_LIST); c; c = c->next, ++at) {
            const auto decl = static_cast<uint32_t>(c->value);
            made.position.emplace(decl, at);
            const uint32_t designator = ph2_holds(ectx, decl, A_D_) ? ptg_nd(ectx, &pl_diana, decl, A_D_) : 0;
            const char *text = designator ? ptg_tx(ectx, &pl_diana, designator, L_SYMREP) : nullptr;
            if (text && ph2_holds(ectx, decl, A_HEADER))
                made.headers[upper(text)].push_back({at, ptg_nd(ectx, &pl_diana, decl, A_HEADER)});
        }
        known = index->headers.emplace(list, std::move(made)).first;
    }
    const auto same = known->second.headers.find(upper(name));
    if (same == known->second.headers.end())
        return 0;
    const auto where = known->second.position.find(item);
    const size_t before = where == known->second.position.end() ? SIZE_MAX : where->second;
    uint32_t header = 0;
    for (const auto &[at, h] : same->second) {
        if (at >= before)
            break;
        header = h;
    }
    return header;
}

extern "C" {

void ph2_release_spec_index(ph2_context *ctx)
{
    delete static_cast<spec_index *>(ctx->spec_index);
    ctx->spec_index = nullptr;
}

// A body completes the first earlier specification of its name and profile in the same list;
// a specification that already has its body makes this body a second one. The designator of
// the specification, or 0 when there is none.
uint32_t ph2_match_spec(ph2_context *ctx, uint32_t body, uint32_t designator, uint32_t header)
{
    psi_engine_context *ectx = ctx->ectx;
    uint32_t list = ptg_nd(ectx, &pl_diana, body, A_UP);
    if (list && trekin(ectx, list) == D_BLOCK)
        list = ptg_nd(ectx, &pl_diana, list, AS_ITEM);
    if (!list || (trekin(ectx, list) != DS_ITEM && trekin(ectx, list) != DS_DECL))
        return 0;
    // The subprograms of a list are indexed by name once: a block of many subprograms would
    // otherwise compare each body with every item before it.
    const char *name = symbol(ectx, designator);
    if (!*name)
        return 0;
    const uint32_t designator_kind = trekin(ectx, designator);
    auto *index = static_cast<spec_index *>(ctx->spec_index);
    if (!index)
        ctx->spec_index = index = new spec_index;
    auto known = index->lists.find(list);
    if (known == index->lists.end()) {
        auto &by_name = index->lists[list];
        for (const lis_cell *c = ptglnd(ectx, &pl_diana, list, AS_LIST); c; c = c->next) {
            const auto item = static_cast<uint32_t>(c->value);
            const uint32_t kind = trekin(ectx, item);
            if (kind == D_S_DECL || kind == D_S_BODY)
                by_name[upper(symbol(ectx, ptg_nd(ectx, &pl_diana, item, A_D_)))].push_back(item);
        }
        known = index->lists.find(list);
    }
    const auto same = known->second.find(upper(name));
    if (same == known->second.end())
        return 0;
    for (const uint32_t earlier : same->second) {
        if (earlier == body)
            break;
        const uint32_t kind = trekin(ectx, earlier);
        const uint32_t other = ptg_nd(ectx, &pl_diana, earlier, A_D_);
        if (trekin(ectx, other) != designator_kind ||
            !same_profile(ectx, ptg_nd(ectx, &pl_diana, earlier, A_HEADER), header))
            continue;
        if (kind == D_S_BODY || ptg_nd(ectx, &pl_diana, other, S_BODY))
            ph2_error_image(ctx, 305, 3, body, 28, designator);
        return other;
    }
    return 0;
}

// The body's designator and its specification's share the specification's header; the
// specification in this unit learns its body.
void ph2_link_spec_body(ph2_context *ctx, uint32_t designator, uint32_t specification, uint32_t header,
                        uint32_t block)
{
    psi_engine_context *ectx = ctx->ectx;
    if (ph2_holds(ectx, designator, S_FIRST))
        pip_store_nd(ectx, &pl_diana, designator, S_FIRST, specification);
    const uint32_t spec_header = ph2_held_nd(ectx, specification, S_SPEC);
    if (!spec_header && !ph2_holds(ectx, designator, S_SPEC))
        pppjmp(ectx, INTERNAL_SEMANTIC_NO_SPECIFICATION_HEADER, designator, 0);
    if (ph2_holds(ectx, designator, S_SPEC))
        pip_store_nd(ectx, &pl_diana, designator, S_SPEC, spec_header ? spec_header : header);
    if (ph2_holds(ectx, designator, S_BODY))
        pip_store_nd(ectx, &pl_diana, designator, S_BODY, block);
    if (specification != designator && pk_unit_of_node(ectx, specification) == ectx->unit &&
        ph2_holds(ectx, specification, S_BODY))
        pip_store_nd(ectx, &pl_diana, specification, S_BODY, block);
}

uint32_t ph2_bind_body(ph2_context *ctx, uint32_t body)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t kind = body ? trekin(ectx, body) : 0;
    if (kind != D_S_BODY && kind != Q_C_BODY)
        pppjmp(ectx, INTERNAL_SEMANTIC_BODY_KIND, body, 0);
    const uint32_t designator = ptg_nd(ectx, &pl_diana, body, A_D_);
    const uint32_t header = ptg_nd(ectx, &pl_diana, body, A_HEADER);
    const uint32_t specification = ph2_match_spec(ctx, body, designator, header);
    ph2_link_spec_body(ctx, designator, specification ? specification : designator, header,
                       ptg_nd(ectx, &pl_diana, body, A_BLOCK_));
    return specification ? specification : designator;
}

} // extern "C"

extern "C" {

void ph2_analyse_subprog_decl(ph2_context *ctx, uint32_t decl)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t id = ptg_nd(ectx, &pl_diana, decl, A_D_);
    pip_store_nd(ectx, &pl_diana, id, S_FRAME, ctx->frame_owner);
    if (ph2_holds(ectx, id, S_SPEC))
        pip_store_nd(ectx, &pl_diana, id, S_SPEC, ptg_nd(ectx, &pl_diana, decl, A_HEADER));
    ph2_declare_name(ctx, id);
    // The parameters belong to a region of the subprogram's own.
    ph2_enter_region(ctx);
    pip_store_u2(ectx, &pl_diana, id, S_LAYER, static_cast<uint16_t>(ctx->current_region));
    ph2_analyse_formals(ctx, ptg_nd(ectx, &pl_diana, decl, A_HEADER));
    ph2_leave_region(ctx);
}

void ph2_analyse_cursor_body(ph2_context *ctx, uint32_t cursor)
{
    psi_engine_context *ectx = ctx->ectx;
    // The query sees the parameters; its row is the cursor's row type.
    const uint32_t block = ph2_held_nd(ectx, cursor, A_BLOCK_);
    const uint32_t statements = block ? ph2_held_nd(ectx, block, AS_STM) : 0;
    for (lis_cell *c = statements ? ptglnd(ectx, &pl_diana, statements, AS_LIST) : nullptr; c; c = c->next)
        if (trekin(ectx, static_cast<uint32_t>(c->value)) == Q_SQL_ST)
            ph2_analyse_sql_guarded(ctx, static_cast<uint32_t>(c->value));
}

void ph2_analyse_decl(ph2_context *ctx, uint32_t decl)
{
    psi_engine_context *ectx = ctx->ectx;
    switch (trekin(ectx, decl)) {
    case D_VAR:
    case D_CONSTA:
        object_decl(ctx, decl);
        break;
    case D_TYPE:
        ph2_analyse_type_decl(ctx, decl);
        break;
    case D_SUBTYP:
        subtype_decl(ctx, decl);
        break;
    case D_EXCEPT:
        for (lis_cell *c = ptglnd(ectx, &pl_diana, decl, AS_ID); c; c = c->next) {
            pip_store_nd(ectx, &pl_diana, static_cast<uint32_t>(c->value), S_FRAME, ctx->frame_owner);
            pip_store_nd(ectx, &pl_diana, static_cast<uint32_t>(c->value), S_BLOCK, ctx->innermost_block);
            ph2_declare_name(ctx, static_cast<uint32_t>(c->value));
        }
        break;
    case D_PRAGMA:
        // STANDARD's own pragmas describe its built-in subprograms.
        if (ectx->unit && ectx->unit->name && strcasecmp(ectx->unit->name, "STANDARD") == 0)
            ph2_analyse_base_pragma(ctx, decl);
        else
            ph2_analyse_pragma(ctx, decl);
        break;
    case D_S_DECL:
        ph2_analyse_subprog_decl(ctx, decl);
        break;
    case Q_C_DECL:
    case Q_C_BODY: {
        // A cursor is named in its block; its parameters and return type in a region of its own.
        const uint32_t id = ptg_nd(ectx, &pl_diana, decl, A_D_);
        pip_store_nd(ectx, &pl_diana, id, S_FRAME, ctx->frame_owner);
        ph2_declare_name(ctx, id);
        ph2_enter_region(ctx);
        ph2_analyse_formals(ctx, ptg_nd(ectx, &pl_diana, decl, A_HEADER));
        ph2_check_cursor_return(ctx, decl);
        if (trekin(ectx, decl) == Q_C_DECL)
            ph2_analyse_cursor_decl(ctx, decl);
        if (trekin(ectx, decl) == Q_C_BODY)
            ph2_analyse_cursor_body(ctx, decl);
        ph2_leave_region(ctx);
        break;
    }
    case D_S_BODY:
        ph2_bind_body(ctx, decl);
        ph2_declare_name(ctx, ptg_nd(ectx, &pl_diana, decl, A_D_));
        ph2_analyse_subprog_body(ctx, decl);
        break;
    default:
        break;
    }
}

void ph2_analyse_basic_decl(ph2_context *ctx, uint32_t decl)
{
    ph2_analyse_decl(ctx, decl);
}

void ph2_view_columns(ph2_context *ctx, uint32_t view, lis_cell *select_list)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!view)
        return;
    // A column's type is the object type of what its item names (a star's column is the
    // table's own), else the item's expression type.
    const auto type_of = [&](uint32_t item) -> uint32_t {
        if (item && trekin(ectx, item) == Q_ALIAS_)
            item = ptg_nd(ectx, &pl_diana, item, A_NAME);
        while (item && trekin(ectx, item) == D_S_ED)
            item = ptg_nd(ectx, &pl_diana, item, A_D_CHAR);
        const uint32_t kind = item ? trekin(ectx, item) : 0;
        const uint32_t declaration = kind == DI_VAR                  ? item
                                     : ph2_holds(ectx, item, S_DEFN) ? ptg_nd(ectx, &pl_diana, item, S_DEFN)
                                                                     : 0;
        if (declaration && ph2_holds(ectx, declaration, S_OBJ_TY))
            if (const uint32_t type = ptg_nd(ectx, &pl_diana, declaration, S_OBJ_TY))
                return type;
        return item ? ph2_name_type(ctx, item) : 0;
    };
    if (ptg_nd(ectx, &pl_diana, view, AS_ID)) {
        const lis_cell *item = select_list;
        for (lis_cell *c = ptglnd(ectx, &pl_diana, view, AS_ID); c; c = c->next, item = item ? item->next : nullptr) {
            if (!item)
                pppjmp(ectx, INTERNAL_SEMANTIC_VIEW_COLUMN_COUNT, view, 0);
            const auto column = static_cast<uint32_t>(c->value);
            if (const uint32_t type = type_of(static_cast<uint32_t>(item->value)))
                pip_store_nd(ectx, &pl_diana, column, S_OBJ_TY, type);
            pip_store_s4(ectx, &pl_diana, column, S_ADDRES, -1);
        }
        if (item)
            pppjmp(ectx, INTERNAL_SEMANTIC_VIEW_COLUMN_COUNT, view, 0);
        return;
    }
    // Without a column list each select item names a column: a selected name by its selector,
    // an aliased item by its alias, a star's column by its own name; any other item leaves its
    // column unnamed.
    lis_cell *columns = nullptr, **tail = &columns;
    auto *store = static_cast<lis_cell_store *>(ectx->list_cells);
    const uint32_t list = pid_alloc_node(ectx, &pl_diana, DS_ID, static_cast<uint16_t>(view >> 16));
    for (const lis_cell *c = select_list; c; c = c->next) {
        uint32_t item = static_cast<uint32_t>(c->value);
        while (item && trekin(ectx, item) == D_S_ED)
            item = ptg_nd(ectx, &pl_diana, item, A_D_CHAR);
        const uint32_t kind = item ? trekin(ectx, item) : 0;
        const char *text =
            kind == DI_U_NAM || kind == Q_ALIAS_ || kind == DI_VAR ? ptg_tx(ectx, &pl_diana, item, L_SYMREP) : nullptr;
        const uint32_t column = pid_alloc_node(ectx, &pl_diana, DI_VAR, static_cast<uint16_t>(view >> 16));
        phd_set_line(ectx, column, phdgln(ectx, view));
        phd_set_column(ectx, column, phdgco(ectx, view));
        pip_store_nd(ectx, &pl_diana, column, A_UP, list);
        if (text) {
            pip_store_tx(ectx, &pl_diana, column, L_SYMREP, text);
            ph2_declare_name(ctx, column);
        }
        if (const uint32_t type = type_of(static_cast<uint32_t>(c->value)))
            pip_store_nd(ectx, &pl_diana, column, S_OBJ_TY, type);
        pip_store_s4(ectx, &pl_diana, column, S_ADDRES, -1);
        *tail = lis_new_value_cell(ectx, store, column, nullptr);
        tail = &(*tail)->next;
    }
    pip_store_ls(ectx, &pl_diana, list, AS_LIST, columns);
    pip_store_nd(ectx, &pl_diana, list, A_UP, view);
    pip_store_nd(ectx, &pl_diana, view, AS_ID, list);
}

void ph2_analyse_schema_object(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    ctx->sql_clause = 0;
    const uint32_t object = ptg_nd(ectx, &pl_diana, node, A_EXP);
    uint32_t name = ptg_nd(ectx, &pl_diana, node, A_NAME);
    if (name && trekin(ectx, name) == D_S_ED)
        name = ptg_nd(ectx, &pl_diana, name, A_D_CHAR);
    if (ph2_holds(ectx, name, S_ADDRES))
        pip_store_s4(ectx, &pl_diana, name, S_ADDRES, -1);
    if (ph2_holds(ectx, name, S_OBJ_TY))
        pip_store_nd(ectx, &pl_diana, name, S_OBJ_TY, object);
    const uint32_t kind = object ? trekin(ectx, object) : 0;
    if (kind != Q_SEQUE && kind != Q_TABLE && kind != Q_VIEW)
        return;
    // The object's own region holds its columns.
    ph2_enter_region(ctx);
    if (kind == Q_TABLE) {
        for (lis_cell *c = ptglnd(ectx, &pl_diana, object, AS_LIST); c; c = c->next) {
            const auto column = static_cast<uint32_t>(c->value);
            object_decl(ctx, column);
            for (lis_cell *i = ptglnd(ectx, &pl_diana, column, AS_ID); i; i = i->next)
                pip_store_s4(ectx, &pl_diana, static_cast<uint32_t>(i->value), S_ADDRES, -1);
        }
    } else if (kind == Q_VIEW) {
        // The view's query is analysed as any query; its row gives the columns their types.
        ph2_view_columns(ctx, object, ph2_analyse_query(ctx, ptg_nd(ectx, &pl_diana, object, A_EXP)));
    }
    ph2_leave_region(ctx);
}

uint32_t ph2_analyse_formals(ph2_context *ctx, uint32_t header)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t kind = header ? trekin(ectx, header) : 0;
    if (header && ptg_nd(ectx, &pl_diana, header, AS_P_))
        for (lis_cell *p = ptglnd(ectx, &pl_diana, header, AS_P_); p; p = p->next) {
            const auto parameter = static_cast<uint32_t>(p->value);
            uint32_t mark = ptg_nd(ectx, &pl_diana, parameter, A_NAME);
            if (mark && trekin(ectx, mark) == D_CONSTR)
                mark = ptg_nd(ectx, &pl_diana, mark, A_NAME);
            // The mark is seen from where the subprogram is declared, not from inside it.
            const int16_t inside = ctx->current_region;
            ctx->current_region = ctx->symbols->parents[inside] ? ctx->symbols->parents[inside] : inside;
            const uint32_t declaration = ph2_resolve_type_mark(ctx, mark, 3);
            ctx->current_region = inside;
            const uint32_t declared = declaration ? trekin(ectx, declaration) : 0;
            const uint32_t type =
                declared == DI_TYPE || declared == DI_SUBTY ? ptg_nd(ectx, &pl_diana, declaration, S_T_SPEC) : 0;
            if (ptg_nd(ectx, &pl_diana, parameter, A_EXP_VO)) {
                // A default is seen from where the subprogram is declared, as its mark is.
                lis_cell *expected =
                    type ? lis_new_value_cell(ectx, static_cast<lis_cell_store *>(ectx->list_cells), type, nullptr) : nullptr;
                ctx->current_region = ctx->symbols->parents[inside] ? ctx->symbols->parents[inside] : inside;
                ph2_analyse_expr(ctx, ptg_nd(ectx, &pl_diana, parameter, A_EXP_VO), parameter, A_EXP_VO, type != 0,
                                 expected, nullptr);
                ctx->current_region = inside;
            }
            const uint32_t value = ptg_nd(ectx, &pl_diana, parameter, A_EXP_VO);
            const uint32_t mode = trekin(ectx, parameter);
            for (lis_cell *c = ptglnd(ectx, &pl_diana, parameter, AS_ID); c; c = c->next) {
                const auto id = static_cast<uint32_t>(c->value);
                if (value && (mode == D_OUT || mode == D_IN_OUT))
                    ph2_error_image(ctx, 230, 2, parameter, 0, id);
                pip_store_nd(ectx, &pl_diana, id, S_OBJ_TY, type);
                pip_store_nd(ectx, &pl_diana, id, S_FRAME, ctx->frame_owner);
                pip_store_nd(ectx, &pl_diana, id, S_FIRST, id);
                if (trekin(ectx, id) == DI_IN)
                    pip_store_nd(ectx, &pl_diana, id, S_INIT_E, value);
                ph2_declare_name(ctx, id);
            }
        }
    if (kind != D_F_ && kind != Q_CURSOR)
        return 0;
    const uint32_t result = ptg_nd(ectx, &pl_diana, header, A_NAME_V);
    // A cursor's %ROWTYPE row is typed here, where the cursor is declared: a cursor declared
    // without its query has no other row, for the units that fetch from it.
    if (result && kind == Q_CURSOR && trekin(ectx, result) == D_ATTRIB) {
        const int16_t inside = ctx->current_region;
        ctx->current_region = ctx->symbols->parents[inside] ? ctx->symbols->parents[inside] : inside;
        ph2_attribute_type(ctx, result);
        ctx->current_region = inside;
        return 0;
    }
    return result ? ph2_resolve_type_mark(ctx, result, 3) : 0;
}

int ph2_same_subprogram(ph2_context *ctx, uint32_t declaration, uint32_t body)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t a = ptg_nd(ectx, &pl_diana, declaration, A_D_), b = ptg_nd(ectx, &pl_diana, body, A_D_);
    return a && b && trekin(ectx, a) == trekin(ectx, b) && same_name(ectx, a, b) &&
           same_profile(ectx, ptg_nd(ectx, &pl_diana, declaration, A_HEADER), ptg_nd(ectx, &pl_diana, body, A_HEADER));
}

void ph2_check_spec_bodies(ph2_context *ctx, uint32_t specification, uint32_t body)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!body || trekin(ectx, body) != D_BLOCK)
        pppjmp(ectx, INTERNAL_SEMANTIC_NOT_BLOCK, body, 0);
    if (!specification || trekin(ectx, specification) != D_P_SPEC)
        pppjmp(ectx, INTERNAL_SEMANTIC_NOT_PACKAGE_SPECIFICATION, specification, 0);
    const uint32_t declarations = ptg_nd(ectx, &pl_diana, specification, AS_DECL1);
    const uint32_t items = ptg_nd(ectx, &pl_diana, body, AS_ITEM);
    for (lis_cell *d = declarations ? ptglnd(ectx, &pl_diana, declarations, AS_LIST) : nullptr; d; d = d->next) {
        const auto declaration = static_cast<uint32_t>(d->value);
        if (trekin(ectx, declaration) != D_S_DECL)
            continue;
        const uint32_t id = ptg_nd(ectx, &pl_diana, declaration, A_D_);
        const uint32_t kind = id ? trekin(ectx, id) : 0;
        // A subprogram bound to an interface or to a built-in has its body elsewhere.
        const uint32_t op = ph2_held_u4(ectx, ptg_nd(ectx, &pl_diana, declaration, A_HEADER), S_OPERAT);
        if ((kind != DI_PROC && kind != DI_FUNCT) || ph2_held_u4(ectx, id, S_LOCATI) != 0 ||
            (op & 0x00FF0000u) != 0 || op > 16777215u)
            continue;
        bool found = false;
        for (lis_cell *i = items ? ptglnd(ectx, &pl_diana, items, AS_LIST) : nullptr; i && !found; i = i->next)
            found = trekin(ectx, static_cast<uint32_t>(i->value)) == D_S_BODY &&
                    ph2_same_subprogram(ctx, declaration, static_cast<uint32_t>(i->value));
        if (!found)
            ph2_error_image(ctx, 323, 2, id, 0, id);
    }
}

} // extern "C"

extern "C" uint32_t ph2_make_call(ph2_context *ctx, uint32_t name, uint32_t designator_kind)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t name_kind = name ? trekin(ectx, name) : 0;
    if (name_kind != D_S_ED && name_kind != DI_U_NAM)
        pppjmp(ectx, INTERNAL_SEMANTIC_CALL_NAME, name, 0);
    uint32_t kind = 0;
    if (designator_kind == DI_FUNCT || designator_kind == DI_PROC)
        kind = D_F_CALL;
    else if (designator_kind == QI_CURSO)
        kind = Q_C_CALL;
    else
        pppjmp(ectx, INTERNAL_SEMANTIC_CALL_KIND, name, 0);
    const auto slot = static_cast<uint16_t>(name >> 16);
    const uint32_t call = pid_alloc_node(ectx, &pl_diana, kind, slot);
    const uint32_t params = pid_alloc_node(ectx, &pl_diana, DS_P_ASS, slot);
    phd_set_line(ectx, call, phdgln(ectx, name));
    phd_set_column(ectx, call, phdgco(ectx, name));
    pip_store_nd(ectx, &pl_diana, call, A_UP, ptg_nd(ectx, &pl_diana, name, A_UP));
    pip_store_nd(ectx, &pl_diana, call, A_NAME, name);
    pip_store_nd(ectx, &pl_diana, name, A_UP, call);
    pip_store_nd(ectx, &pl_diana, call, AS_P_ASS, params);
    pip_store_nd(ectx, &pl_diana, params, A_UP, call);
    return call;
}
