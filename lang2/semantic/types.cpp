// Lengths of character types and precision and scale of NUMBER in a subtype indication: the
// written bounds are checked, NUMBER's missing scale becomes 0, and a VARCHAR2 without length
// is refused unless the CHAR compatibility option gives it length 1. Until subtype
// indications are resolved, the predefined type is told by the type mark's own text.
#include "semantic_internal.h"

#include <cstdlib>
#include <strings.h>

namespace {

enum family { OTHER, VARCHAR2_FAMILY, CHAR_FAMILY, NUMBER_FAMILY, FLOAT_FAMILY };

family family_of(psi_engine_context *ectx, uint32_t mark)
{
    if (!mark || trekin(ectx, mark) != DI_U_NAM)
        return OTHER;
    const char *text = ptg_tx(ectx, &pl_diana, mark, L_SYMREP);
    struct named {
        const char *name;
        family f;
    };
    static const named names[] = {
        {"VARCHAR2", VARCHAR2_FAMILY}, {"VARCHAR", VARCHAR2_FAMILY}, {"STRING", VARCHAR2_FAMILY},
        {"CHAR", CHAR_FAMILY},         {"CHARACTER", CHAR_FAMILY},   {"NUMBER", NUMBER_FAMILY},
        {"DECIMAL", NUMBER_FAMILY},    {"NUMERIC", NUMBER_FAMILY},   {"FLOAT", FLOAT_FAMILY},
        {"REAL", FLOAT_FAMILY},
    };
    for (const named &n : names)
        if (text && strcasecmp(text, n.name) == 0)
            return n.f;
    return OTHER;
}

// The value of a written bound: its literal's text, read as a whole number.
long bound_value(psi_engine_context *ectx, uint32_t literal, const char **text)
{
    const char *t = ptg_tx(ectx, &pl_diana, literal, L_NUMREP);
    *text = t ? t : "";
    return std::strtol(*text, nullptr, 10);
}

} // namespace

extern "C" void ph2_check_bounds(ph2_context *ctx, uint32_t spec)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!spec)
        return;
    if (trekin(ectx, spec) == DI_U_NAM) {
        // A bare type mark: only a VARCHAR2 needs a length of its own.
        if (family_of(ectx, spec) == VARCHAR2_FAMILY && !(ectx->host_flags & (1u << 23)))
            ph2_error_image(ctx, 215, 3, spec, 0, spec);
        return;
    }
    if (trekin(ectx, spec) != D_CONSTR)
        return;
    const uint32_t mark = ptg_nd(ectx, &pl_diana, spec, A_NAME);
    const uint32_t first = ptg_nd(ectx, &pl_diana, spec, A_CONSTT);
    const uint32_t second = ptg_nd(ectx, &pl_diana, spec, A_EXP2);
    const family f = family_of(ectx, mark);
    const char *text = "";
    if (f == VARCHAR2_FAMILY || f == CHAR_FAMILY) {
        if (first) {
            const long length = bound_value(ectx, first, &text);
            if (length < 1 || length > 32767)
                ph2_error_text(ctx, 215, 3, first, 0, text);
        } else if (f == VARCHAR2_FAMILY && !(ectx->host_flags & (1u << 23))) {
            ph2_error_image(ctx, 215, 3, spec, 0, mark);
        }
        return;
    }
    if (f == FLOAT_FAMILY && first && second)
        ph2_error_image(ctx, 510, 3, spec, 0, mark);
    if (f != NUMBER_FAMILY || !first)
        return;
    const long precision = bound_value(ectx, first, &text);
    if (precision < 1 || precision > (second ? 42 : 127))
        ph2_error_text(ctx, 216, 3, first, 0, text);
    if (second) {
        const long scale = bound_value(ectx, second, &text);
        if (scale < -84 || scale > 127)
            ph2_error_text(ctx, 217, 3, second, 0, text);
        return;
    }
    // NUMBER(p) is NUMBER(p, 0).
    const uint32_t zero = pid_alloc_node(ectx, &pl_diana, D_NUMERI, static_cast<uint16_t>(spec >> 16));
    pip_store_tx(ectx, &pl_diana, zero, L_NUMREP, "0");
    pip_store_nd(ectx, &pl_diana, zero, A_UP, spec);
    phd_set_line(ectx, zero, phdgln(ectx, first));
    phd_set_column(ectx, zero, phdgco(ectx, first));
    pip_store_nd(ectx, &pl_diana, spec, A_EXP2, zero);
}
