// Names: each declared identifier enters the unit's symbol table in the region it is declared
// in; a simple used name resolves to the nearest declaration of its text in the unit, then in
// STANDARD, then to the stored unit it names; a selected component resolves its selector in
// the region its prefix denotes: a package's, an index table's methods in PLITBLM, a record's
// fields. A prefix whose type is not known yet leaves the selector without a definition.
#include "semantic_internal.h"
#include "internal_errors.h"

#include "langsupport.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Identifiers compare in upper case, letter by letter in the session's language (the
// instance's default language when the engine context names none).
std::string key_of(psi_engine_context *ectx, uint32_t node)
{
    const char *text = node ? ptg_tx(ectx, &pl_diana, node, L_SYMREP) : nullptr;
    std::string key(text ? std::strlen(text) + 1 : 1, '\0');
    key.resize(pk_convert_name(ectx, key.data(), static_cast<uint32_t>(key.size()), node));
    // Every spelling of "not equal" names STANDARD's one operator "!=".
    if (key == "<>" || key == "~=" || key == "^=")
        key = "!=";
    return key;
}

} // namespace

std::string ph2_name_key(psi_engine_context *ectx, uint32_t node)
{
    return key_of(ectx, node);
}

namespace {

bool overloadable(uint32_t kind)
{
    return kind == D_DEF_OP || kind == DI_FORM || kind == DI_FUNCT || kind == DI_PROC || kind == QI_CURSO;
}

bool is_object(uint32_t kind)
{
    return kind == DI_CONST || kind == DI_ENUM || kind == DI_ITERA || kind == DI_IN || kind == DI_IN_OU ||
           kind == DI_OUT || kind == DI_VAR || kind == DI_COMP_;
}

// The declarations of a name in the unit's regions from the current one outward, then in
// STANDARD; a name declared twice in its region as other than subprograms is refused.
// Keys of the identifiers met, by the interned text they are spelt with: a unit names the same
// few identifiers over and over, and each key is made letter by letter in the session's language.
// A direct-mapped table in the call heap; an entry is trusted only when its text is the same.
struct name_key {
    const char *text;      // the interned text it was made from
    char *source;          // a copy of that text
    char *key;
    uint32_t length;
};
constexpr uint32_t NAME_KEY_SLOTS = 512;

std::string cached_key_of(ph2_context *ctx, uint32_t name)
{
    psi_engine_context *ectx = ctx->ectx;
    const char *text = name ? ptg_tx(ectx, &pl_diana, name, L_SYMREP) : nullptr;
    if (!text)
        return key_of(ectx, name);
    auto *slots = static_cast<name_key *>(ctx->name_keys);
    if (!slots) {
        slots = static_cast<name_key *>(ph2_call_alloc(ectx, sizeof(name_key) * NAME_KEY_SLOTS, "ph2nky"));
        std::memset(slots, 0, sizeof(name_key) * NAME_KEY_SLOTS);
        ctx->name_keys = slots;
    }
    name_key &e = slots[(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text) >> 3) * 2654435761u) >> 23];
    if (e.text == text && std::strcmp(e.source, text) == 0)
        return std::string(e.key, e.length);
    std::string key = key_of(ectx, name);
    const size_t n = std::strlen(text);
    auto *copy = static_cast<char *>(ph2_call_alloc(ectx, n + 1 + key.size() + 1, "ph2nky"));
    std::memcpy(copy, text, n + 1);
    std::memcpy(copy + n + 1, key.c_str(), key.size() + 1);
    e = {text, copy, copy + n + 1, static_cast<uint32_t>(key.size())};
    return key;
}

uint32_t lookup(ph2_context *ctx, uint32_t name)
{
    psi_engine_context *ectx = ctx->ectx;
    std::string key = cached_key_of(ctx, name);
    // Inside the SQL clauses whose names are columns, schema objects or select items, the row
    // identifier is the pseudo-column, which STANDARD declares under "ROWID " (with a blank no
    // source name can have); elsewhere the word names the type.
    if ((ctx->sql_clause & 11) && key == "ROWID")
        key = "ROWID ";
    lis_cell *found = hsh_find_name(ectx, key.c_str(), ctx->symbols, 0, ctx->current_region, ctx->base_symbols);
    if (!found)
        return 0;
    const uint32_t first = static_cast<uint32_t>(found->value);
    if (found->next && !overloadable(trekin(ectx, first)))
        ph2_error_image(ctx, 371, 3, name, 0, name);
    return first;
}

uint32_t symbol_table_of(psi_engine_context *ectx, uint32_t node, hsh_table **table)
{
    pl_library_unit *unit = pk_unit_of_node(ectx, node);
    const pl_part_ref *ref = unit ? pkdlrf(ectx, unit, PK_SET_DIANA, PL_SHSH) : nullptr;
    *table = ref && ref->data ? *static_cast<hsh_table *const *>(ref->data) : nullptr;
    return *table != nullptr;
}

// The selector's declaration in the region of the table, that region only.
uint32_t select_in(ph2_context *ctx, uint32_t selector, const hsh_table *table, int32_t region)
{
    psi_engine_context *ectx = ctx->ectx;
    const std::string key = key_of(ectx, selector);
    lis_cell *found = table ? hsh_find_name_all(ectx, key.c_str(), table, 3, region, nullptr) : nullptr;
    if (!found)
        ph2_error_image(ctx, 302, 3, selector, 0, selector);
    const auto first = static_cast<uint32_t>(found->value);
    pip_store_nd(ectx, &pl_diana, selector, S_DEFN, first);
    return first;
}

} // namespace

extern "C" {

void ph2_declare_name(ph2_context *ctx, uint32_t id)
{
    psi_engine_context *ectx = ctx->ectx;
    const std::string key = key_of(ectx, id);
    if (!key.empty())
        hsh_put_symbol(ectx, key.c_str(), id, ctx->current_region, 0, ctx->symbols);
}

uint32_t ph2_find_unit(ph2_context *ctx, uint32_t name, uint32_t link, int32_t selection1, int32_t selection2,
                       uint32_t *word, uint8_t mode, uint16_t access)
{
    psi_engine_context *ectx = ctx->ectx;
    // A selected component names the unit by its innermost prefix and that prefix's selector.
    uint32_t second = 0;
    while (name && trekin(ectx, name) == D_S_ED) {
        const uint32_t prefix = ptg_nd(ectx, &pl_diana, name, A_NAME);
        second = ptg_nd(ectx, &pl_diana, name, A_D_CHAR);
        name = prefix;
    }
    const std::string first_text = key_of(ectx, name), second_text = key_of(ectx, second),
                      link_text = key_of(ectx, link);
    const pk_name_part first = {first_text.c_str(), phdgln(ectx, name), phdgco(ectx, name)};
    const pk_name_part selector = {second_text.c_str(), second ? phdgln(ectx, second) : 0,
                                   second ? phdgco(ectx, second) : 0};
    const pk_name_part remote = {link_text.c_str(), link ? phdgln(ectx, link) : 0, link ? phdgco(ectx, link) : 0};
    int32_t used = 0;
    pl_library_unit *unit = pk_resolve_name_parts(ectx, &first, second ? &selector : nullptr, link ? &remote : nullptr,
                                                  selection1, selection2, 0, 0, &used, access, mode);
    if (word)
        *word = static_cast<uint32_t>(used);
    if (!unit)
        return 0;
    if (const uint32_t id = hsh_decode_unit_ids(ectx, unit))
        return id;
    // A stored table or view declares no name of its own: it stands for what it creates.
    const uint32_t root = pl_udp(ectx, unit);
    const uint32_t body = root ? ph2_held_nd(ectx, root, A_UNIT_B) : 0;
    return body && trekin(ectx, body) == Q_CREATE ? ph2_held_nd(ectx, body, A_EXP) : 0;
}

void ph2_check_unit_access(ph2_context *ctx, pl_library_unit *unit, const uint8_t *columns, uint16_t access,
                           uint32_t node)
{
    static const int32_t messages[4] = {0, 904, 201, 905};
    const int32_t answer = pkprv(ctx->ectx, unit, columns, access, node);
    if (answer < 1 || answer > 3)
        return;
    std::string name = unit && unit->owner && *unit->owner ? std::string(unit->owner) + "." : "";
    name += unit && unit->name ? unit->name : "";
    ph2_error_text(ctx, messages[answer], 3, node, 0, name.c_str());
}

void ph2_note_dependency(ph2_context *ctx, pl_library_unit *referencing, pl_library_unit *referenced)
{
    if (referencing && referenced && referencing != referenced)
        pk_dependency_state(ctx->ectx, referencing, referenced);
}

pl_library_unit *ph2_plitblm_unit(ph2_context *ctx)
{
    psi_engine_context *ectx = ctx->ectx;
    const pk_name_part name = {scmfst[22], 0, 0};
    int32_t used = 0;
    return pk_resolve_name_parts(ectx, &name, nullptr, nullptr, 21, 1, 0, 0, &used, 4096, 0);
}

uint32_t ph2_resolve_compound(ph2_context *ctx, uint32_t node, ph2_lookup_record *record)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t selector = ptg_nd(ectx, &pl_diana, node, A_D_CHAR);
    const uint32_t prefix = ptg_nd(ectx, &pl_diana, node, A_NAME);
    if (!selector || trekin(ectx, selector) != DI_U_NAM)
        pppjmp(ectx, INTERNAL_SELECTOR_NOT_NAME, node, 0);
    record->selector = selector;
    if (const uint32_t known = ptg_nd(ectx, &pl_diana, selector, S_DEFN))
        return known;
    const uint32_t prefix_kind = prefix ? trekin(ectx, prefix) : 0;
    uint32_t d = 0;
    if (prefix_kind == DI_U_NAM) {
        d = ptg_nd(ectx, &pl_diana, prefix, S_DEFN);
        if (!d)
            d = lookup(ctx, prefix);
        if (!d) {
            // owner.unit names the unit by both parts; unit.item by the first.
            uint32_t used = 0;
            d = ph2_find_unit(ctx, node, 0, 21, 1, &used, 0, 4096);
            if (!d) {
                ctx->status = -101;
                ectx->compile_failed = 1;
                kgesec0(ectx->kctx, nullptr, 6540);
            }
            ph2_note_dependency(ctx, ectx->unit, pk_unit_of_node(ectx, d));
            record->two_part = used == 2;
            if (record->two_part) {
                pip_store_nd(ectx, &pl_diana, selector, S_DEFN, d);
                return record->result = d;
            }
        }
        pip_store_nd(ectx, &pl_diana, prefix, S_DEFN, d);
        // A function without parameters that returns a record is called, not qualified.
        const uint32_t header = trekin(ectx, d) == DI_FUNCT ? ph2_held_nd(ectx, d, A_UP) : 0;
        const uint32_t spec = header ? ph2_held_nd(ectx, header, A_HEADER) : 0;
        const uint32_t result = spec && trekin(ectx, spec) == D_F_ ? ptg_nd(ectx, &pl_diana, spec, A_NAME_V) : 0;
        const uint32_t result_type = ph2_held_nd(ectx, ph2_held_nd(ectx, result, S_DEFN), S_T_SPEC);
        if (result_type && trekin(ectx, result_type) == D_RECORD &&
            (!ptg_nd(ectx, &pl_diana, spec, AS_P_) || !ptglnd(ectx, &pl_diana, spec, AS_P_)))
            ph2_error_image(ctx, 509, 3, node, 0, prefix);
    } else if (prefix_kind == D_S_ED) {
        d = ph2_resolve_compound(ctx, prefix, record);
    }
    // An element of an index table of records, t(i).f: the element's record type selects.
    uint32_t element_scope = 0;
    if (prefix_kind == D_APPLY || prefix_kind == D_INDEXE) {
        const uint32_t table = ptg_nd(ectx, &pl_diana, prefix, A_NAME);
        if (table && trekin(ectx, table) == DI_U_NAM) {
            d = ptg_nd(ectx, &pl_diana, table, S_DEFN);
            if (!d && (d = lookup(ctx, table)) != 0)
                pip_store_nd(ectx, &pl_diana, table, S_DEFN, d);
        } else if (table && trekin(ectx, table) == D_S_ED) {
            // A package's table, pkg.t(i).f, is the package's item its selector names.
            ph2_lookup_record inner = *record;
            inner.name = table;
            d = ptg_nd(ectx, &pl_diana, ptg_nd(ectx, &pl_diana, table, A_D_CHAR), S_DEFN);
            if (!d)
                d = ph2_resolve_compound(ctx, table, &inner);
        }
        const uint32_t type = d && is_object(trekin(ectx, d)) ? phd_predef_ancestor(ectx, ph2_held_nd(ectx, d, S_OBJ_TY)) : 0;
        uint32_t mark = type && trekin(ectx, type) == D_ARRAY ? ptg_nd(ectx, &pl_diana, type, A_NAME) : 0;
        if (mark && trekin(ectx, mark) == D_CONSTR)
            mark = ptg_nd(ectx, &pl_diana, mark, A_NAME);
        uint32_t element = mark ? phd_type_of(ectx, mark) : 0;
        if (!element && mark) {
            // A mark another unit declares, pkg.t, is defined by its selector.
            const uint32_t named = trekin(ectx, mark) == D_S_ED ? ptg_nd(ectx, &pl_diana, mark, A_D_CHAR) : mark;
            const uint32_t declared = ph2_held_nd(ectx, named, S_DEFN);
            const uint32_t dk = declared ? trekin(ectx, declared) : 0;
            element = dk == DI_TYPE || dk == DI_SUBTY ? ph2_held_nd(ectx, declared, S_T_SPEC)
                      : trekin(ectx, mark) == D_ATTRIB ? ph2_held_nd(ectx, mark, S_EXP_TY) : 0;
        }
        element_scope = element ? phd_predef_ancestor(ectx, element) : 0;
        // A table's %ROWTYPE element selects the table's columns, as a record of that row does.
        const uint32_t element_kind = element_scope ? trekin(ectx, element_scope) : 0;
        if (element_kind != D_RECORD && element_kind != Q_TABLE && element_kind != Q_VIEW)
            return record->result = 0;
    }
    record->result = d;
    if (!d)
        return 0;
    uint32_t kind = trekin(ectx, d);
    if (kind == DI_EXCEP)
        ph2_error_text(ctx, 706, 3, node, 0, tre_image_text(ectx, d));
    uint32_t scope = d;
    // A stored table's own identifier is qualified by the SQL analysis; a row object by its row.
    const uint32_t own_type = kind == DI_VAR ? ph2_held_nd(ectx, d, S_OBJ_TY) : 0;
    const bool table_identifier = own_type && (trekin(ectx, own_type) == Q_TABLE || trekin(ectx, own_type) == Q_VIEW);
    if (element_scope) {
        scope = element_scope;
        kind = trekin(ectx, scope);
    } else if (is_object(kind)) {
        // An object selects by its type; a type not known yet selects nothing.
        scope = phd_predef_ancestor(ectx, ph2_held_nd(ectx, d, S_OBJ_TY));
        if (!scope)
            return 0;
        kind = trekin(ectx, scope);
    }
    hsh_table *table = nullptr;
    switch (kind) {
    case D_ARRAY: {
        if (!ctx->table_methods_unit)
            ctx->table_methods_unit = ph2_plitblm_unit(ctx);
        if (!ctx->table_methods_unit) {
            ctx->status = -101;
            ectx->compile_failed = 1;
            kgesec0(ectx->kctx, nullptr, 6540);
        }
        ph2_note_dependency(ctx, ectx->unit, ctx->table_methods_unit);
        const pl_part_ref *ref = pkdlrf(ectx, ctx->table_methods_unit, PK_SET_DIANA, PL_SHSH);
        return record->result = select_in(ctx, selector, *static_cast<hsh_table *const *>(ref->data), 1);
    }
    case D_RECORD: {
        // A field by its first identifier's text.
        const std::string key = key_of(ectx, selector);
        for (lis_cell *c = ptglnd(ectx, &pl_diana, scope, AS_LIST); c; c = c->next) {
            const auto field = static_cast<uint32_t>(
                lis_first_value(ectx, ptglnd(ectx, &pl_diana, static_cast<uint32_t>(c->value), AS_ID)));
            if (key_of(ectx, field) == key) {
                pip_store_nd(ectx, &pl_diana, selector, S_DEFN, field);
                return record->result = field;
            }
        }
        ph2_error_image(ctx, 302, 3, selector, 0, selector);
        return 0;
    }
    case Q_TABLE:
    case Q_VIEW: {
        if (table_identifier)
            return 0;
        // A table's or view's row selects its columns.
        const std::string key = key_of(ectx, selector);
        for (lis_cell *i = ph2_record_field_names(ctx, scope); i; i = i->next)
            if (key_of(ectx, static_cast<uint32_t>(i->value)) == key) {
                pip_store_nd(ectx, &pl_diana, selector, S_DEFN, static_cast<uint32_t>(i->value));
                return record->result = static_cast<uint32_t>(i->value);
            }
        ph2_error_image(ctx, 302, 3, selector, 0, selector);
        return 0;
    }
    case DI_PROC:
    case DI_FUNCT:
    case DI_LABEL: {
        // A subprogram or label qualifies names only from inside its own region.
        const int32_t layer = ptg_u2(ectx, &pl_diana, scope, S_LAYER);
        if (!layer)
            return 0;
        if (pk_unit_of_node(ectx, scope) != ectx->unit || !hsh_chain_contains(ectx, ctx->symbols, layer, ctx->current_region))
            ph2_error_image(ctx, kind == DI_LABEL ? 219 : 225, 3, node, 0, scope);
        return record->result = select_in(ctx, selector, ctx->symbols, layer);
    }
    case DI_PACKA:
        if (!symbol_table_of(ectx, scope, &table))
            return 0;
        return record->result = select_in(ctx, selector, table, ptg_u2(ectx, &pl_diana, scope, S_LAYER));
    default:
        // The row types of tables, cursors and attributes are the SQL analysis's to select from.
        if (kind == D_ATTRIB || kind == Q_CURSOR || kind == QI_CURSO)
            return 0;
        ph2_error_image(ctx, 487, 3, node, 0, prefix);
        return 0;
    }
}


uint32_t ph2_lookup_declared(ph2_context *ctx, uint32_t name)
{
    return lookup(ctx, name);
}

uint32_t ph2_resolve_simple(ph2_context *ctx, uint32_t name, ph2_lookup_record *record)
{
    psi_engine_context *ectx = ctx->ectx;
    if (const uint32_t known = ptg_nd(ectx, &pl_diana, name, S_DEFN))
        return record->result = known;
    uint32_t first = lookup(ctx, name);
    record->stored_unit_mode = first ? 0 : record->stored_unit_mode;
    // Without STANDARD a predefined name cannot be told from an undeclared one.
    if (!first && !ectx->base_unit_slot)
        return 0;
    if (!first) {
        // A name no region declares is a stored unit; the lookup reports one it cannot find.
        first = ph2_find_unit(ctx, name, 0, 21, 1, nullptr, record->stored_unit_mode, record->access_options);
        if (!first) {
            ctx->status = -101;
            ectx->compile_failed = 1;
            kgesec0(ectx->kctx, nullptr, 6540);
        }
    }
    // The flagging mode notes the standard's type names that a unit declares itself.
    const char *letters = ph2_host_letters(ectx);
    if (letters && std::strchr(letters, 'P') && (first >> 16) != ectx->base_unit_slot) {
        const std::string key = key_of(ectx, name);
        if (key == "CHAR" || key == "CHARACTER" || key == "INTEGER")
            ph2_error(ctx, 1407, 0, name, 0);
    }
    ph2_note_dependency(ctx, ectx->unit, pk_unit_of_node(ectx, first));
    ph2_put_type_attr(ctx, name, first, S_DEFN);
    return record->result = first;
}

uint32_t ph2_resolve_name(ph2_context *ctx, uint32_t name)
{
    psi_engine_context *ectx = ctx->ectx;
    ph2_lookup_record record;
    std::memset(&record, 0, sizeof record);
    record.name = name;
    record.access_options = 4096;
    record.region = ctx->current_region;
    record.symbols = ctx->symbols;
    const uint32_t kind = name ? trekin(ectx, name) : 0;
    if (kind == D_S_ED)
        return ph2_resolve_compound(ctx, name, &record);
    if (kind != DI_U_NAM)
        return 0;
    return ph2_resolve_simple(ctx, name, &record);
}

uint32_t ph2_resolve_type_mark(ph2_context *ctx, uint32_t name, int32_t mode)
{
    psi_engine_context *ectx = ctx->ectx;
    if (mode != 3)
        pppjmp(ectx, mode >= 1 && mode <= 4 ? 20601 : 20603, name, 0);
    switch (name ? trekin(ectx, name) : 0) {
    case D_ALL:
    case D_C_ATTR:
    case D_F_CALL:
    case D_INDEXE:
    case D_SLICE:
    case D_USED_C:
    case Q_BIND:
        pppjmp(ectx, INTERNAL_SEMANTIC_NAME_KIND, name, 0);
        break;
    case D_ATTRIB:
        // Typed by the attribute analysis.
        return 0;
    default:
        break;
    }
    return ph2_resolve_name(ctx, name);
}

void ph2_put_type_attr(ph2_context *ctx, uint32_t node, uint32_t declaration, uint32_t attribute)
{
    psi_engine_context *ectx = ctx->ectx;
    if ((ectx->host_flags & (1u << 23)) && declaration && trekin(ectx, declaration) == DI_SUBTY) {
        const uint32_t character = ph2_predef_spec(ectx, PH2_TC_CHAR);
        const psi_instance_record *inst = ectx->instance;
        if (character && ptg_nd(ectx, &pl_diana, declaration, S_T_SPEC) == character)
            declaration = (static_cast<uint32_t>(ectx->base_unit_slot) << 16) | inst->type_cache[PH2_TC_VARCHAR2];
    }
    pip_store_nd(ectx, &pl_diana, node, attribute, declaration);
}

} // extern "C"

namespace {

// A column of a created table or a table-row type: a variable without an address of its own.
bool is_column(psi_engine_context *ectx, uint32_t declaration)
{
    return declaration && trekin(ectx, declaration) == DI_VAR && ptg_s4(ectx, &pl_diana, declaration, S_ADDRES) == -1;
}

bool denotes_column(psi_engine_context *ectx, uint32_t node)
{
    const uint32_t kind = node ? trekin(ectx, node) : 0;
    if (kind == D_S_ED) {
        const uint32_t prefix = ptg_nd(ectx, &pl_diana, node, A_NAME);
        const uint32_t selector = prefix && trekin(ectx, prefix) == D_S_ED ? ptg_nd(ectx, &pl_diana, prefix, A_D_CHAR) : 0;
        return is_column(ectx, ph2_held_nd(ectx, prefix, S_DEFN)) || is_column(ectx, ph2_held_nd(ectx, selector, S_DEFN));
    }
    return kind == DI_U_NAM && is_column(ectx, ptg_nd(ectx, &pl_diana, node, S_DEFN));
}

// The walk a written name and an OUT actual share: every node down the name must be of a kind
// that can be written, through indexed components to what they index (and, for a target,
// through a field of an indexed element to the element); a column is never written here.
// Returns the node the walk ended at.
uint32_t walk_written(ph2_context *ctx, uint32_t name, int32_t e, bool through_fields)
{
    psi_engine_context *ectx = ctx->ectx;
    uint32_t at = name;
    for (int steps = 0; at && steps < 100000; ++steps) {
        // An application is an indexed component until expression analysis says otherwise.
        uint32_t kind = trekin(ectx, at);
        if (kind == D_APPLY)
            kind = D_INDEXE;
        if (kind == D_S_ED && through_fields) {
            const uint32_t prefix = ptg_nd(ectx, &pl_diana, at, A_NAME);
            if (prefix && (trekin(ectx, prefix) == D_INDEXE || trekin(ectx, prefix) == D_APPLY)) {
                at = prefix;
                continue;
            }
        }
        if (kind != D_INDEXE && kind != D_S_ED && kind != DI_U_NAM && kind != DI_VAR && kind != Q_BIND)
            ph2_error_image(ctx, e, 3, at, 0, at);
        if (kind != D_INDEXE)
            break;
        at = ptg_nd(ectx, &pl_diana, at, A_NAME);
    }
    if (at && trekin(ectx, at) != DI_VAR && denotes_column(ectx, at))
        ph2_error_image(ctx, e, 3, at, 0, at);
    return at;
}

// The declaration a written name ends at: a selected component is written through its
// selector; 0 when the walk did not end at a name.
uint32_t written_declaration(ph2_context *ctx, uint32_t *at, int32_t e)
{
    psi_engine_context *ectx = ctx->ectx;
    if (*at && trekin(ectx, *at) == D_S_ED) {
        ph2_resolve_name(ctx, *at);
        *at = ptg_nd(ectx, &pl_diana, *at, A_D_CHAR);
    }
    if (!*at || trekin(ectx, *at) != DI_U_NAM)
        return 0;
    const uint32_t definition = ph2_resolve_name(ctx, *at);
    if (definition && !is_object(trekin(ectx, definition)) && trekin(ectx, definition) != DI_EXCEP)
        ph2_error_image(ctx, e, 3, *at, 0, *at);
    return definition;
}

} // namespace

extern "C" {

void ph2_check_target(ph2_context *ctx, uint32_t name, int32_t out)
{
    psi_engine_context *ectx = ctx->ectx;
    const int32_t e = out ? 403 : 363;
    uint32_t at = walk_written(ctx, name, e, true);
    const uint32_t definition = written_declaration(ctx, &at, e);
    switch (definition ? trekin(ectx, definition) : 0) {
    case DI_ITERA: {
        // The index of a cursor loop is a record and may be written; a numeric index not.
        const uint32_t loop = ptg_nd(ectx, &pl_diana, definition, A_UP);
        const uint32_t range = loop ? ptg_nd(ectx, &pl_diana, loop, A_D_R_) : 0;
        if (!range || trekin(ectx, range) == D_RANGE)
            ph2_error_image(ctx, e, 3, at, 0, at);
        break;
    }
    case DI_CONST:
    case DI_ENUM:
    case DI_EXCEP:
    case DI_IN:
        ph2_error_image(ctx, e, 3, at, 0, at);
        break;
    case DI_VAR: {
        // A sequence, synonym, table or view is named, never written.
        const uint32_t type = ph2_held_nd(ectx, definition, S_OBJ_TY);
        const uint32_t type_kind = type ? trekin(ectx, type) : 0;
        if (type_kind == Q_SEQUE || type_kind == Q_SYNON || type_kind == Q_TABLE || type_kind == Q_VIEW)
            ph2_error_image(ctx, e, 3, at, 0, at);
        break;
    }
    default:
        break;
    }
}

void ph2_check_out_actual(ph2_context *ctx, uint32_t name)
{
    uint32_t at = walk_written(ctx, name, 403, false);
    written_declaration(ctx, &at, 403);
}

void ph2_check_not_out_formal(ph2_context *ctx, uint32_t name)
{
    psi_engine_context *ectx = ctx->ectx;
    while (name && (trekin(ectx, name) == D_INDEXE || trekin(ectx, name) == D_APPLY))
        name = ptg_nd(ectx, &pl_diana, name, A_NAME);
    if (name && trekin(ectx, name) == D_S_ED) {
        ph2_resolve_name(ctx, name);
        name = ptg_nd(ectx, &pl_diana, name, A_D_CHAR);
    }
    if (!name || trekin(ectx, name) != DI_U_NAM)
        return;
    const uint32_t definition = ph2_resolve_name(ctx, name);
    if (definition && trekin(ectx, definition) == DI_OUT)
        ph2_error_image(ctx, 365, 3, name, 0, name);
}

uint32_t ph2_resolved_attr(ph2_context *ctx, uint32_t node, uint32_t attribute)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t value = ptg_nd(ectx, &pl_diana, node, attribute);
    if (!value || trekin(ectx, node) == Q_ALIAS_)
        return value;
    // A string literal selects nothing, nor is anything selected from one.
    uint32_t at = value;
    for (int steps = 0; at && trekin(ectx, at) == D_S_ED && steps < 100000; ++steps) {
        const uint32_t selector = ptg_nd(ectx, &pl_diana, at, A_D_CHAR);
        if (selector && trekin(ectx, selector) == D_STRING)
            ph2_error_image(ctx, 201, 3, at, 0, at);
        at = ptg_nd(ectx, &pl_diana, at, A_NAME);
        if (at && trekin(ectx, at) == D_STRING)
            ph2_error_image(ctx, 201, 3, at, 0, at);
    }
    return value;
}

lis_cell *ph2_lookup_operator(ph2_context *ctx, uint32_t op)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!op || trekin(ectx, op) != D_USED_O)
        pppjmp(ectx, INTERNAL_OPERATOR_NOT_USED_OPERATOR, op, 0);
    const std::string key = cached_key_of(ctx, op);
    return hsh_find_name_all(ectx, key.c_str(), ctx->symbols, 1, ctx->current_region, ctx->base_symbols);
}

void ph2_mark_bind_use(ph2_context *ctx, uint32_t name, uint32_t use)
{
    psi_engine_context *ectx = ctx->ectx;
    while (name && (trekin(ectx, name) == D_INDEXE || trekin(ectx, name) == D_APPLY))
        name = ptg_nd(ectx, &pl_diana, name, A_NAME);
    if (!name || trekin(ectx, name) != Q_BIND)
        return;
    pip_store_u4(ectx, &pl_diana, name, S_IN_OUT, ptg_u4(ectx, &pl_diana, name, S_IN_OUT) | use);
    const uint32_t declaration = ptg_nd(ectx, &pl_diana, name, S_DEFN);
    if (!declaration || !ph2_holds(ectx, declaration, S_IN_OUT))
        return;
    const uint32_t declared = ptg_u4(ectx, &pl_diana, declaration, S_IN_OUT);
    // The use is kept even when the host forbids it, so the host learns the bind's mode.
    pip_store_u4(ectx, &pl_diana, declaration, S_IN_OUT, declared | use);
    if ((declared & 128) && (use & 1))
        ph2_error_image(ctx, 902, 2, name, 0, name);
}

uint32_t ph2_bind_type(ph2_context *ctx, uint32_t bind, uint32_t use)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t declaration = ptg_nd(ectx, &pl_diana, bind, S_DEFN);
    const uint32_t type = ph2_held_nd(ectx, declaration, S_EXP_TY);
    if (type && ph2_holds(ectx, bind, S_EXP_TY))
        ph2_put_type_attr(ctx, bind, type, S_EXP_TY);
    if (use && !ctx->collecting_candidates)
        ph2_mark_bind_use(ctx, bind, use);
    return type;
}

lis_cell *ph2_analyse_into_target(ph2_context *ctx, uint32_t target, lis_cell *out)
{
    psi_engine_context *ectx = ctx->ectx;
    uint32_t type = 0;
    switch (target ? trekin(ectx, target) : 0) {
    case D_ALL:
    case D_ATTRIB:
    case D_C_ATTR:
    case D_SLICE:
    case D_USED_C:
        ph2_error(ctx, 308, 3, target, 0);
        break;
    case D_F_CALL:
        pppjmp(ectx, INTERNAL_SEMANTIC_FUNCTION_CALL_TARGET, target, 0);
        break;
    case Q_BIND:
        type = ph2_bind_type(ctx, target, 1);
        break;
    case D_APPLY:
    case D_INDEXE: {
        // An element of a table: its table must be an object; a bind's elements are written.
        const uint32_t table = ptg_nd(ectx, &pl_diana, target, A_NAME);
        const uint32_t declaration = table && trekin(ectx, table) != Q_BIND ? ph2_resolve_name(ctx, table) : 0;
        if (declaration && (!is_object(trekin(ectx, declaration)) || trekin(ectx, declaration) == DI_EXCEP))
            ph2_error_image(ctx, 321, 3, target, 0, declaration);
        ph2_mark_bind_use(ctx, target, 1);
        break;
    }
    default: {
        const uint32_t declaration = ph2_resolve_name(ctx, target);
        if (declaration && !is_object(trekin(ectx, declaration)))
            ph2_error_image(ctx, 321, 3, target, 0, declaration);
        type = ph2_held_nd(ectx, declaration, S_OBJ_TY);
        break;
    }
    }
    return lis_new_value_cell(ectx, static_cast<lis_cell_store *>(ectx->list_cells), type, out);
}

} // extern "C"
