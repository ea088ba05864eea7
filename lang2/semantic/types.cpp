// Subtype indications: each gets its base type, its predefined member and its effective
// constraint from the type its mark names in STANDARD or the unit, and the lengths of
// character types and the precision and scale of NUMBER are checked and defaulted by the
// predefined type they belong to. Written bounds become a range of the indication.
#include "semantic_internal.h"
#include "internal_errors.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// A numeric literal made here, at the place of the node it stands for.
uint32_t literal(ph2_context *ctx, uint32_t at, const char *text, uint32_t type)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t n = pid_alloc_node(ectx, &pl_diana, D_NUMERI, static_cast<uint16_t>(at >> 16));
    pip_store_tx(ectx, &pl_diana, n, L_NUMREP, text);
    pip_store_nd(ectx, &pl_diana, n, A_UP, at);
    if (type)
        pip_store_nd(ectx, &pl_diana, n, S_EXP_TY, type);
    phd_set_line(ectx, n, phdgln(ectx, at));
    phd_set_column(ectx, n, phdgco(ectx, at));
    return n;
}

uint32_t new_range(ph2_context *ctx, uint32_t at, uint32_t base)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t r = pid_alloc_node(ectx, &pl_diana, D_RANGE, static_cast<uint16_t>(at >> 16));
    pip_store_nd(ectx, &pl_diana, r, A_UP, at);
    pip_store_nd(ectx, &pl_diana, r, S_BASE_T, base);
    phd_set_line(ectx, r, phdgln(ectx, at));
    phd_set_column(ectx, r, phdgco(ectx, at));
    return r;
}

// The predefined type of a standard-type-cache entry, 0 without STANDARD.
uint32_t predefined(ph2_context *ctx, int entry)
{
    return ph2_predef_spec(ctx->ectx, entry);
}

// Whether the mark's declaration, or one of the subtypes it is declared through, is named
// FLOAT: FLOAT's one bound is its binary precision, not a NUMBER precision.
bool through_float(psi_engine_context *ectx, uint32_t decl)
{
    for (int steps = 0; decl && steps < 1000; ++steps) {
        const uint32_t kind = trekin(ectx, decl);
        if (kind != DI_TYPE && kind != DI_SUBTY)
            return false;
        const char *text = ptg_tx(ectx, &pl_diana, decl, L_SYMREP);
        if (text && strcasecmp(text, "FLOAT") == 0)
            return true;
        const uint32_t spec = ptg_nd(ectx, &pl_diana, decl, S_T_SPEC);
        if (!spec || trekin(ectx, spec) != D_CONSTR)
            return false;
        decl = ph2_held_nd(ectx, ptg_nd(ectx, &pl_diana, spec, A_NAME), S_DEFN);
    }
    return false;
}

// The whole-number value of a written bound.
long bound_value(psi_engine_context *ectx, uint32_t bound, const char **text)
{
    const char *t = bound && trekin(ectx, bound) == D_NUMERI ? ptg_tx(ectx, &pl_diana, bound, L_NUMREP) : nullptr;
    *text = t ? t : "";
    return std::strtol(*text, nullptr, 10);
}

// The bounds the parser wrote on the indication itself become its range: NUMBER's are its
// precision and scale (a missing scale is 0), FLOAT's one bound and any other type's last
// bound its length.
void written_bounds(ph2_context *ctx, uint32_t spec, uint32_t mark, uint32_t decl, int family)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t first = ptg_nd(ectx, &pl_diana, spec, A_CONSTT);
    const uint32_t second = ptg_nd(ectx, &pl_diana, spec, A_EXP2);
    const uint32_t range = new_range(ctx, first, predefined(ctx, PH2_TC_NUMBER));
    uint32_t low = 0, high = 0;
    if (family == PH2_TC_NUMBER) {
        const bool is_float = through_float(ectx, decl);
        if (second) {
            if (is_float)
                ph2_error_image(ctx, 510, 3, spec, 0, mark);
            low = first;
            high = second;
        } else if (is_float) {
            high = first;
        } else {
            low = first;
            high = literal(ctx, first, "0", predefined(ctx, PH2_TC_NUMBER));
        }
    } else if (second) {
        low = first;
        high = second;
    } else {
        high = first;
    }
    pip_store_nd(ectx, &pl_diana, range, A_EXP1, low);
    pip_store_nd(ectx, &pl_diana, range, A_EXP2, high);
    if (low)
        pip_store_nd(ectx, &pl_diana, low, A_UP, range);
    pip_store_nd(ectx, &pl_diana, high, A_UP, range);
    pip_store_nd(ectx, &pl_diana, spec, A_EXP2, 0);
    pip_store_nd(ectx, &pl_diana, spec, A_CONSTT, range);
    pip_store_nd(ectx, &pl_diana, spec, S_CONSTR, range);
}

} // namespace

extern "C" {

uint32_t ph2_type_family(ph2_context *ctx, uint32_t type, uint32_t *member, uint32_t *constraint, uint32_t *not_null)
{
    psi_engine_context *ectx = ctx->ectx;
    int32_t entry = 0;
    uint8_t is_predefined = 0;
    uint32_t c = 0, n = 0;
    const uint32_t root = type ? phd_type_family_ext(ectx, type, &entry, &is_predefined, &c, &n) : 0;
    const uint32_t family = is_predefined ? ph2_predef_spec(ectx, entry) : root;
    if (member)
        *member = family;
    if (constraint)
        *constraint = c;
    if (not_null)
        *not_null = n;
    return family;
}

void ph2_analyse_range(ph2_context *ctx, uint32_t range)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!range)
        return;
    if (trekin(ectx, range) != D_RANGE)
        pppjmp(ectx, INTERNAL_TYPE_NOT_RANGE, range, 0);
    for (const uint32_t attribute : {A_EXP1, A_EXP2}) {
        const uint32_t bound = ptg_nd(ectx, &pl_diana, range, attribute);
        const uint32_t kind = bound ? trekin(ectx, bound) : 0;
        uint32_t replacement = 0;
        if (kind == D_STRING && ectx->base_unit_slot && (bound >> 16) == ectx->base_unit_slot) {
            // STANDARD writes some bounds as texts.
            replacement = ph2_number_from_string(ctx, bound);
        } else if (kind == D_F_CALL) {
            replacement = ph2_fold_sign(ctx, bound);
        }
        if (replacement) {
            pip_store_nd(ectx, &pl_diana, replacement, A_UP, range);
            pip_store_nd(ectx, &pl_diana, range, attribute, replacement);
        }
    }
    pip_store_nd(ectx, &pl_diana, range, S_BASE_T, predefined(ctx, PH2_TC_BINARY_INTEGER));
}

void ph2_analyse_subtype_ind(ph2_context *ctx, uint32_t spec)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!spec || trekin(ectx, spec) != D_CONSTR)
        pppjmp(ectx, INTERNAL_TYPE_NOT_CONSTRAINT, spec, 0);
    const uint32_t mark = ptg_nd(ectx, &pl_diana, spec, A_NAME);
    // The TYPE and ROWTYPE attributes are typed by the attribute analysis.
    if (mark && trekin(ectx, mark) == D_ATTRIB) {
        // The indication stands for the type the attribute gives, as a mark's would.
        if (const uint32_t type = ph2_attribute_type(ctx, mark)) {
            pip_store_nd(ectx, &pl_diana, spec, S_BASE_T, phd_predef_ancestor(ectx, type));
            pip_store_nd(ectx, &pl_diana, spec, S_T_STRU, phd_predef_family_spec(ectx, type));
        }
        return;
    }
    if (!mark)
        return;
    const uint32_t decl = ph2_resolve_type_mark(ctx, mark, 3);
    const uint32_t written = ptg_nd(ectx, &pl_diana, spec, A_CONSTT);
    pip_store_u4(ectx, &pl_diana, spec, S_NOT_NU, pig_fetch_u1(ectx, &pl_diana, spec, A_NOT_NU) ? 2 : 1);
    if (written)
        pip_store_nd(ectx, &pl_diana, spec, S_CONSTR, written);
    const uint32_t kind = decl ? trekin(ectx, decl) : 0;
    if (decl && kind != DI_TYPE && kind != DI_SUBTY && kind != D_MEMBER && kind != D_CONSTR)
        ph2_error_image(ctx, 488, 3, spec, 0, mark);
    if (!decl)
        return;
    const uint32_t type = kind == DI_TYPE || kind == DI_SUBTY ? ptg_nd(ectx, &pl_diana, decl, S_T_SPEC) : decl;
    uint32_t member = 0, inherited = 0, not_null = 0;
    const uint32_t family = ph2_type_family(ctx, type, &member, &inherited, &not_null);
    ph2_put_type_attr(ctx, spec, family, S_BASE_T);
    ph2_put_type_attr(ctx, spec, member, S_T_STRU);
    if (not_null == 2)
        pip_store_u4(ectx, &pl_diana, spec, S_NOT_NU, 2);
    const int entry = ph2_predef_entry(ctx, type);
    if (written && trekin(ectx, written) == D_NUMERI) {
        written_bounds(ctx, spec, mark, decl, ph2_predef_entry(ctx, phd_predef_ancestor(ectx, type)) == PH2_TC_NUMBER
                                                  ? PH2_TC_NUMBER
                                                  : entry);
    } else if (!written && entry == PH2_TC_MLSLABEL) {
        const uint32_t range = new_range(ctx, spec, predefined(ctx, PH2_TC_NUMBER));
        pip_store_nd(ectx, &pl_diana, range, A_EXP2, literal(ctx, spec, "255", predefined(ctx, PH2_TC_NUMBER)));
        pip_store_nd(ectx, &pl_diana, spec, A_CONSTT, range);
        pip_store_nd(ectx, &pl_diana, spec, S_CONSTR, range);
    } else if (written && trekin(ectx, written) == D_RANGE) {
        ph2_analyse_range(ctx, written);
    } else if (!written) {
        pip_store_nd(ectx, &pl_diana, spec, S_CONSTR, inherited);
    }
}

uint32_t ph2_column_subtype(ph2_context *ctx, int32_t code, int32_t length, uint32_t node, int16_t precision,
                            int16_t scale)
{
    psi_engine_context *ectx = ctx->ectx;
    const auto slot = static_cast<uint16_t>(trel2d(ectx, ectx->unit));
    const uint32_t spec = pid_alloc_node(ectx, &pl_diana, D_CONSTR, slot);
    if (code == 102) {
        const uint32_t cursor = pid_alloc_node(ectx, &pl_diana, Q_CURSOR, slot);
        pip_store_nd(ectx, &pl_diana, spec, S_BASE_T, cursor);
        pip_store_nd(ectx, &pl_diana, spec, S_T_STRU, cursor);
        return spec;
    }
    const uint32_t declaration = ph2_predef_type_by_code(ectx, code);
    if (!declaration)
        ph2_error(ctx, 422, 3, node, 0);
    uint32_t member = 0, constraint = 0, not_null = 0;
    const uint32_t type = ptg_nd(ectx, &pl_diana, declaration, S_T_SPEC);
    pip_store_nd(ectx, &pl_diana, spec, S_BASE_T, ph2_type_family(ctx, type, &member, &constraint, &not_null));
    pip_store_nd(ectx, &pl_diana, spec, S_T_STRU, member);
    pip_store_u4(ectx, &pl_diana, spec, S_NOT_NU, not_null ? not_null : 1);
    const int entry = ph2_predef_entry(ctx, member);
    const uint32_t integer = predefined(ctx, PH2_TC_BINARY_INTEGER);
    // A literal of the host's value: it has no text of its own.
    const auto value_literal = [&](int32_t value) {
        const uint32_t n = pid_alloc_node(ectx, &pl_diana, D_NUMERI, slot);
        pip_store_nd(ectx, &pl_diana, n, S_EXP_TY, integer);
        pip_store_u2(ectx, &pl_diana, n, S_VALUE, pid_encode_value(ectx, n, static_cast<uint32_t>(value)));
        return n;
    };
    if (entry == PH2_TC_CHAR || entry == PH2_TC_VARCHAR2 || entry == PH2_TC_RAW || entry == PH2_TC_MLSLABEL) {
        if (length < 0)
            pppjmp(ectx, INTERNAL_SEMANTIC_NEGATIVE_LENGTH, node, 0);
        const uint32_t range = new_range(ctx, spec, integer);
        pip_store_nd(ectx, &pl_diana, range, A_EXP2, value_literal(length));
        pip_store_nd(ectx, &pl_diana, spec, S_CONSTR, range);
    } else if (precision == 0 && scale == 0) {
        pip_store_nd(ectx, &pl_diana, spec, S_CONSTR, constraint);
    } else {
        const uint32_t range = new_range(ctx, spec, integer);
        pip_store_nd(ectx, &pl_diana, range, A_EXP1, value_literal(precision));
        pip_store_nd(ectx, &pl_diana, range, A_EXP2, value_literal(scale));
        pip_store_nd(ectx, &pl_diana, spec, S_CONSTR, range);
    }
    return spec;
}

void ph2_check_bounds(ph2_context *ctx, uint32_t spec)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!spec || trekin(ectx, spec) != D_CONSTR)
        return;
    const uint32_t mark = ptg_nd(ectx, &pl_diana, spec, A_NAME);
    const uint32_t base = ph2_held_nd(ectx, spec, S_BASE_T);
    const int ancestor = ph2_predef_entry(ctx, phd_predef_ancestor(ectx, base));
    const int family = ph2_predef_entry(ctx, base);
    const uint32_t written = ptg_nd(ectx, &pl_diana, spec, A_CONSTT);
    const uint32_t range = written && trekin(ectx, written) == D_RANGE ? written : 0;
    const char *text = "";
    if (ancestor == PH2_TC_VARCHAR2 && range) {
        const uint32_t length = ptg_nd(ectx, &pl_diana, range, A_EXP2);
        const long value = bound_value(ectx, length, &text);
        if (length && (value < 1 || value > 32767))
            ph2_error_text(ctx, 215, 3, length, 0, text);
        return;
    }
    if (ancestor == PH2_TC_VARCHAR2) {
        // An anchored type (%TYPE) carries the length of what it is anchored to, checked where
        // that was declared.
        if (mark && trekin(ectx, mark) == D_ATTRIB)
            return;
        // A length inherited through the mark's subtypes will do.
        uint32_t at = spec;
        for (int steps = 0; at && steps < 1000; ++steps) {
            const uint32_t constraint = ph2_held_nd(ectx, at, S_CONSTR);
            if (!constraint)
                break;
            if (trekin(ectx, constraint) == D_RANGE || ptg_nd(ectx, &pl_diana, at, A_CONSTT))
                return;
            const uint32_t decl = ph2_held_nd(ectx, ptg_nd(ectx, &pl_diana, at, A_NAME), S_DEFN);
            if (!decl || trekin(ectx, decl) != DI_SUBTY)
                break;
            at = ptg_nd(ectx, &pl_diana, decl, S_T_SPEC);
            if (!at || trekin(ectx, at) != D_CONSTR)
                break;
        }
        if (family == PH2_TC_CHAR || (ectx->host_flags & (1u << 23))) {
            const uint32_t r = new_range(ctx, spec, predefined(ctx, PH2_TC_BINARY_INTEGER));
            pip_store_nd(ectx, &pl_diana, r, A_EXP2, literal(ctx, spec, "1", 0));
            pip_store_nd(ectx, &pl_diana, spec, A_CONSTT, r);
            pip_store_nd(ectx, &pl_diana, spec, S_CONSTR, r);
        } else if (family != PH2_TC_ROWID) {
            ph2_error_image(ctx, 215, 3, spec, 0, mark);
        }
        return;
    }
    // Precision and scale come from a written list, whose range is NUMBER's; RANGE low .. high
    // is an integer range and bounds values, not digits.
    if (ancestor != PH2_TC_NUMBER || !range || ph2_held_nd(ectx, range, S_BASE_T) != predefined(ctx, PH2_TC_NUMBER))
        return;
    const uint32_t precision = ptg_nd(ectx, &pl_diana, range, A_EXP1);
    const uint32_t scale = ptg_nd(ectx, &pl_diana, range, A_EXP2);
    if (!precision)
        return;
    const long p = bound_value(ectx, precision, &text);
    if (p < 1 || p > (scale ? 42 : 127))
        ph2_error_text(ctx, 216, 3, precision, 0, text);
    if (scale) {
        const long s = bound_value(ectx, scale, &text);
        if (s < -84 || s > 127)
            ph2_error_text(ctx, 217, 3, scale, 0, text);
    }
}

} // extern "C"

int32_t ph2_predef_entry(ph2_context *ctx, uint32_t type)
{
    int32_t entry = 0;
    uint8_t is_predefined = 0;
    if (!type)
        return -1;
    phd_type_family_ext(ctx->ectx, type, &entry, &is_predefined, nullptr, nullptr);
    return is_predefined ? entry : -1;
}

uint32_t ph2_subtype_indication(ph2_context *ctx, uint32_t parent, uint32_t attribute)
{
    psi_engine_context *ectx = ctx->ectx;
    uint32_t spec = ptg_nd(ectx, &pl_diana, parent, attribute);
    if (!spec)
        return 0;
    const uint32_t kind = trekin(ectx, spec);
    if (kind == DI_U_NAM || kind == D_S_ED || kind == D_ATTRIB || kind == Q_LINK) {
        // A mark without constraint stands for an indication of its own.
        const uint32_t mark = spec;
        spec = pid_alloc_node(ectx, &pl_diana, D_CONSTR, static_cast<uint16_t>(mark >> 16));
        phd_set_line(ectx, spec, phdgln(ectx, mark));
        phd_set_column(ectx, spec, phdgco(ectx, mark));
        pip_store_nd(ectx, &pl_diana, spec, A_NAME, mark);
        pip_store_nd(ectx, &pl_diana, spec, A_UP, parent);
        pip_store_nd(ectx, &pl_diana, mark, A_UP, spec);
        pip_store_nd(ectx, &pl_diana, parent, attribute, spec);
    } else if (kind != D_CONSTR) {
        return spec;
    }
    ph2_analyse_subtype_ind(ctx, spec);
    return spec;
}

namespace {

// Phase 2 reports a type it needs and cannot know at the node the caller names, else at the
// node itself.
uint32_t known_or_missing(ph2_context *ctx, uint32_t type, uint32_t a, uint32_t b)
{
    if (!type)
        ph2_type_missing(ctx, a, b);
    return type;
}

// The type of a bound or choice as far as this phase knows it without the expression
// analysis: a literal's own type, or what a name denotes; 0 for anything else.
uint32_t known_type(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    switch (node ? trekin(ectx, node) : 0) {
    case D_NUMERI:
        if (!ph2_held_nd(ectx, node, S_EXP_TY) && predefined(ctx, PH2_TC_NUMBER))
            ph2_set_expr_type(ctx, node, predefined(ctx, PH2_TC_NUMBER));
        return ph2_held_nd(ectx, node, S_EXP_TY);
    case DI_U_NAM:
    case D_S_ED:
        return ph2_resolve_name(ctx, node) ? ph2_name_type(ctx, node) : 0;
    default:
        return 0;
    }
}

} // namespace

uint32_t ph2_fold_sign(ph2_context *ctx, uint32_t call)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!call || trekin(ectx, call) != D_F_CALL)
        return 0;
    const uint32_t op = ptg_nd(ectx, &pl_diana, call, A_NAME);
    if (op && trekin(ectx, op) == D_USED_O && !ptg_nd(ectx, &pl_diana, op, S_DEFN))
        if (lis_cell *candidates = ph2_lookup_operator(ctx, op))
            pip_store_nd(ectx, &pl_diana, op, S_DEFN, static_cast<uint32_t>(candidates->value));
    const int sign = ph2_signed_literal(ctx, call);
    if (!sign)
        return 0;
    const uint32_t operand =
        static_cast<uint32_t>(lis_first_value(ectx, ptglnd(ectx, &pl_diana, ptg_nd(ectx, &pl_diana, call, AS_P_ASS), AS_LIST)));
    const char *digits = ptg_tx(ectx, &pl_diana, operand, L_NUMREP);
    const std::string text = std::string(sign == 1 ? "-" : "") + (digits ? digits : "");
    const uint32_t folded = literal(ctx, call, text.c_str(), predefined(ctx, PH2_TC_BINARY_INTEGER));
    const auto value = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
    pip_store_u2(ectx, &pl_diana, folded, S_VALUE, pid_encode_value(ectx, folded, static_cast<uint32_t>(value)));
    pip_store_nd(ectx, &pl_diana, folded, A_UP, ptg_nd(ectx, &pl_diana, call, A_UP));
    return folded;
}

extern "C" {

void ph2_type_missing(ph2_context *ctx, uint32_t a, uint32_t b)
{
    ph2_error(ctx, 320, 3, b ? b : a, 0);
}

uint32_t ph2_expr_type(ph2_context *ctx, uint32_t a, uint32_t b)
{
    return known_or_missing(ctx, a ? phd_expr_type(ctx->ectx, a) : 0, a, b);
}

uint32_t ph2_type_of(ph2_context *ctx, uint32_t node)
{
    return ph2_expr_type(ctx, node, node);
}

uint32_t ph2_family_spec(ph2_context *ctx, uint32_t a, uint32_t b)
{
    return known_or_missing(ctx, a ? phd_predef_family_spec(ctx->ectx, a) : 0, a, b);
}

uint32_t ph2_predef_ancestor(ph2_context *ctx, uint32_t a, uint32_t b)
{
    return known_or_missing(ctx, a ? phd_predef_ancestor(ctx->ectx, a) : 0, a, b);
}

uint32_t ph2_expr_family(ph2_context *ctx, uint32_t a, uint32_t b)
{
    return known_or_missing(ctx, a ? phd_expr_predef_spec(ctx->ectx, a) : 0, a, b);
}

uint32_t ph2_expr_ancestor(ph2_context *ctx, uint32_t a, uint32_t b)
{
    psi_engine_context *ectx = ctx->ectx;
    if (const uint32_t ancestor = a ? phd_expr_predef_ancestor(ectx, a) : 0)
        return ancestor;
    // A cursor type not bound to a row type has no ancestor of its expression but its own.
    const uint32_t own = a ? phd_predef_ancestor(ectx, phd_expr_type(ectx, a)) : 0;
    if (own && trekin(ectx, own) == Q_CURSOR && !ptg_nd(ectx, &pl_diana, own, A_NAME_V))
        return own;
    ph2_type_missing(ctx, a, b);
    return 0;
}

void ph2_set_expr_type(ph2_context *ctx, uint32_t node, uint32_t type)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t kind = node ? trekin(ectx, node) : 0;
    switch (kind) {
    case D_MEMBER:
    case D_NULL_A:
    case DI_U_NAM:
    case DI_U_BLT:
    case D_USED_O:
    case D_USED_B:
    case D_USED_C:
        return;
    case D_ATTRIB:
    case D_F_CALL:
    case D_INDEXE:
    case D_NUMERI:
    case D_PARENT:
    case D_PARM_C:
    case D_S_ED:
    case D_STRING:
    case Q_BIND:
    case Q_F_CALL: {
        // A literal or bind may be retyped freely; anything else only to the database's own
        // number or character type, which an SQL context asks for.
        const uint32_t old = ptg_nd(ectx, &pl_diana, node, S_EXP_TY);
        const uint32_t new_kind = type ? trekin(ectx, type) : 0;
        if (old && old != type && new_kind != Q_NUMBER && new_kind != Q_CHAR && kind != D_NUMERI &&
            kind != D_STRING && kind != Q_BIND)
            pppjmp(ectx, INTERNAL_TYPE_CONVERSION, node, 0);
        ph2_put_type_attr(ctx, node, type, S_EXP_TY);
        return;
    }
    default:
        pppjmp(ectx, INTERNAL_TYPE_CONVERSION_KIND, node, 0);
    }
}

uint32_t ph2_name_type(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    uint32_t kind = 0;
    for (int steps = 0; node && steps < 1000; ++steps) {
        kind = trekin(ectx, node);
        if (kind == Q_LINK)
            node = ptg_nd(ectx, &pl_diana, node, A_NAME);
        else if (kind == D_S_ED)
            node = ptg_nd(ectx, &pl_diana, node, A_D_CHAR);
        else
            break;
    }
    if (!node)
        return 0;
    // The walk stopped at a node of this kind; after 1000 links it is read afresh.
    switch (kind == Q_LINK || kind == D_S_ED ? trekin(ectx, node) : kind) {
    case D_ATTRIB: {
        // By the attribute's own name: its prefix may be a selected name, which has no text.
        const std::string key = ph2_name_key(ectx, ptg_nd(ectx, &pl_diana, node, A_ID));
        if (key == "LAST" || key == "ROWCOUNT") {
            const uint32_t typed = ph2_held_nd(ectx, node, S_EXP_TY);
            return typed ? typed : predefined(ctx, PH2_TC_BINARY_INTEGER);
        }
        if (key == "TYPE")
            return ph2_name_type(ctx, ptg_nd(ectx, &pl_diana, node, A_NAME_V));
        return ph2_held_nd(ectx, node, S_EXP_TY);
    }
    case D_MEMBER:
        return predefined(ctx, PH2_TC_BOOLEAN);
    case D_NULL_A:
        return node;
    case Q_SUBQUE:
        return predefined(ctx, PH2_TC_NUMBER);
    case DI_U_BLT:
    case DI_U_NAM: {
        const uint32_t decl = ptg_nd(ectx, &pl_diana, node, S_DEFN);
        switch (decl ? trekin(ectx, decl) : 0) {
        case 0:
            return 0;
        case DI_TYPE:
            return ptg_nd(ectx, &pl_diana, decl, S_T_SPEC);
        case DI_SUBTY:
            return ph2_type_family(ctx, ptg_nd(ectx, &pl_diana, decl, S_T_SPEC), nullptr, nullptr, nullptr);
        case DI_FUNCT: {
            const uint32_t header = ph2_held_nd(ectx, ph2_held_nd(ectx, decl, A_UP), A_HEADER);
            const uint32_t mark = header && trekin(ectx, header) == D_F_ ? ptg_nd(ectx, &pl_diana, header, A_NAME_V) : 0;
            const uint32_t result = ph2_held_nd(ectx, mark && trekin(ectx, mark) == D_CONSTR
                                                          ? ptg_nd(ectx, &pl_diana, mark, A_NAME)
                                                          : mark,
                                                S_DEFN);
            return ph2_type_family(ctx, ph2_held_nd(ectx, result, S_T_SPEC), nullptr, nullptr, nullptr);
        }
        case DI_EXCEP:
            ph2_error_image(ctx, 705, 3, node, 0, node);
            return decl;
        default:
            return phd_expr_predef_spec(ectx, decl);
        }
    }
    default:
        return phd_predef_family_spec(ectx, ph2_held_nd(ectx, node, S_EXP_TY));
    }
}

uint32_t ph2_number_from_string(ph2_context *ctx, uint32_t string)
{
    psi_engine_context *ectx = ctx->ectx;
    const char *text = ptg_tx(ectx, &pl_diana, string, L_SYMREP);
    const uint32_t n = literal(ctx, string, text ? text : "", predefined(ctx, PH2_TC_BINARY_INTEGER));
    pip_store_nd(ectx, &pl_diana, n, A_UP, ptg_nd(ectx, &pl_diana, string, A_UP));
    // Only a whole number of 32 bits is a value here.
    char *end = nullptr;
    errno = 0;
    const long long value = text ? std::strtoll(text, &end, 10) : 0;
    if (!text || !*text || *end || errno || value < INT32_MIN || value > INT32_MAX)
        ph2_error_text(ctx, 325, 3, string, 0, text ? text : "");
    pip_store_u2(ectx, &pl_diana, n, S_VALUE, pid_encode_value(ectx, n, static_cast<uint32_t>(static_cast<int32_t>(value))));
    return n;
}

int ph2_signed_literal(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!node || trekin(ectx, node) != D_F_CALL)
        return 0;
    const uint32_t name = ptg_nd(ectx, &pl_diana, node, A_NAME);
    const uint32_t name_kind = name ? trekin(ectx, name) : 0;
    if (name_kind != D_USED_O && name_kind != D_USED_B)
        return 0;
    const char *text = ptg_tx(ectx, &pl_diana, name, L_SYMREP);
    if (!text || (std::strcmp(text, "-") != 0 && std::strcmp(text, "+") != 0))
        return 0;
    // STANDARD declares its operators as functions named by their symbol; a sign that nothing
    // declares yet (STANDARD's own first lines, or a session without STANDARD) is the
    // predefined one.
    const uint32_t decl = ptg_nd(ectx, &pl_diana, name, S_DEFN);
    const uint32_t decl_kind = decl ? trekin(ectx, decl) : 0;
    if (decl && decl_kind != D_DEF_OP && decl_kind != DI_FUNCT)
        return 0;
    const uint32_t params = ptg_nd(ectx, &pl_diana, node, AS_P_ASS);
    lis_cell *args = params ? ptglnd(ectx, &pl_diana, params, AS_LIST) : nullptr;
    if (!args || args->next || trekin(ectx, static_cast<uint32_t>(args->value)) != D_NUMERI)
        return 0;
    return text[0] == '-' ? 1 : 2;
}

uint32_t ph2_analyse_range_expr(ph2_context *ctx, uint32_t node)
{
    psi_engine_context *ectx = ctx->ectx;
    switch (node ? trekin(ectx, node) : 0) {
    case D_ATTRIB:
        ph2_error(ctx, 999, 3, node, 0);
        return 0;
    case D_C_ATTR:
        return 0;
    case D_RANGE: {
        ph2_analyse_range(ctx, node);
        for (const uint32_t attribute : {A_EXP1, A_EXP2}) {
            const uint32_t bound = ptg_nd(ectx, &pl_diana, node, attribute);
            // A bound whose type the analysis cannot know yet is passed by.
            const uint32_t type = known_type(ctx, bound);
            const int entry = type ? ph2_predef_entry(ctx, type) : -1;
            if (entry >= 0 && entry != PH2_TC_NUMBER && entry != PH2_TC_BINARY_INTEGER &&
                entry != PH2_TC_QRO_INTEGER)
                ph2_error_image(ctx, 364, 3, node, 0, bound);
        }
        return predefined(ctx, PH2_TC_BINARY_INTEGER);
    }
    default:
        pppjmp(ectx, INTERNAL_TYPE_DEFINITION_KIND, node, 0);
        return 0;
    }
}

uint32_t ph2_analyse_discrete(ph2_context *ctx, uint32_t node, uint32_t parent, uint32_t attribute)
{
    psi_engine_context *ectx = ctx->ectx;
    switch (node ? trekin(ectx, node) : 0) {
    case D_CONSTR:
        ph2_analyse_subtype_ind(ctx, node);
        return ph2_held_nd(ectx, node, S_BASE_T);
    case D_INDEX:
        ph2_resolve_type_mark(ctx, ptg_nd(ectx, &pl_diana, node, A_NAME), 3);
        return node;
    case D_APPLY:
    case D_F_CALL:
    case DI_U_NAM:
    case D_S_ED: {
        // A name or call over a cursor: the loop runs over the cursor's rows.
        const bool call = trekin(ectx, node) == D_APPLY || trekin(ectx, node) == D_F_CALL;
        const uint32_t name = call ? ptg_nd(ectx, &pl_diana, node, A_NAME) : node;
        const uint32_t decl = ph2_resolve_name(ctx, name);
        if (!decl)
            return 0;
        if (trekin(ectx, decl) != QI_CURSO) {
            const uint32_t type = phd_type_of(ectx, decl);
            return phd_predef_ancestor(ectx, type ? type : ph2_name_type(ctx, name));
        }
        if (!call)
            pip_store_nd(ectx, &pl_diana, parent, attribute, ph2_make_call(ctx, node, QI_CURSO));
        return ph2_cursor_row_type(ctx, decl);
    }
    default:
        return ph2_analyse_range_expr(ctx, node);
    }
}

} // extern "C"
