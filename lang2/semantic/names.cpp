// Names in the unit's own regions: each declared identifier enters the unit's symbol table in
// the region it is declared in, and a simple used name resolves to the nearest declaration of
// its text. Names of STANDARD and of stored units are not resolved here; such a name stays
// without a definition and checks that need one pass it by.
#include "semantic_internal.h"

#include "langsupport.h"

#include <cctype>
#include <string>

namespace {

// Identifiers compare in upper case, letter by letter in the session's language (the
// instance's default language when the engine context names none).
std::string key_of(psi_engine_context *ectx, uint32_t node)
{
    const char *text = node ? ptg_tx(ectx, &pl_diana, node, L_SYMREP) : nullptr;
    const ls_handle *language = ectx->language ? ectx->language
                                               : ectx->instance ? ectx->instance->default_language : nullptr;
    std::string key;
    for (const char *p = text ? text : ""; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        key += static_cast<char>(c >= 0x80 ? c : language ? ls_to_upper(c, language, ectx->language_env) : toupper(c));
    }
    return key;
}

bool overloadable(uint32_t kind)
{
    return kind == D_DEF_OP || kind == DI_FORM || kind == DI_FUNCT || kind == DI_PROC || kind == QI_CURSO;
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

uint32_t ph2_resolve_name(ph2_context *ctx, uint32_t name)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!name || trekin(ectx, name) != DI_U_NAM)
        return 0;
    const std::string key = key_of(ectx, name);
    lis_cell *found = hsh_find_name(ectx, key.c_str(), ctx->symbols, 0, ctx->current_region, ctx->base_symbols);
    if (!found)
        return 0;
    const uint32_t first = static_cast<uint32_t>(found->value);
    if (found->next && !overloadable(trekin(ectx, first)))
        ph2_error_image(ctx, 371, 3, name, 0, name);
    if (ph2_holds(ectx, name, S_DEFN))
        pip_store_nd(ectx, &pl_diana, name, S_DEFN, first);
    return first;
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
        pppjmp(ectx, 20602, name, 0);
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

void ph2_check_target(ph2_context *ctx, uint32_t name, int32_t out)
{
    psi_engine_context *ectx = ctx->ectx;
    const int32_t e = out ? 403 : 363;
    uint32_t at = name;
    for (;;) {
        // An application is an indexed component until expression analysis says otherwise.
        uint32_t kind = at ? trekin(ectx, at) : 0;
        if (kind == D_APPLY)
            kind = D_INDEXE;
        if (kind == D_S_ED) {
            const uint32_t prefix = ptg_nd(ectx, &pl_diana, at, A_NAME);
            if (prefix && (trekin(ectx, prefix) == D_INDEXE || trekin(ectx, prefix) == D_APPLY)) {
                at = prefix;
                continue;
            }
            break;
        }
        if (kind != D_INDEXE && kind != DI_U_NAM && kind != DI_VAR && kind != Q_BIND)
            ph2_error_image(ctx, e, 3, at, 0, at);
        if (kind != D_INDEXE)
            break;
        at = ptg_nd(ectx, &pl_diana, at, A_NAME);
    }
    if (!at || trekin(ectx, at) != DI_U_NAM)
        return;
    const uint32_t definition = ph2_resolve_name(ctx, at);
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
    default:
        break;
    }
}

} // extern "C"
