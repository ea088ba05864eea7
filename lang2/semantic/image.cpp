// Source images of tree nodes for messages: a name or literal is its own text in the tree, a
// compound name (selected component, remote name, attribute) is joined into a buffer of the
// call heap that grows in steps of 100 bytes and dies with the compile step.
#include "semantic.h"

#include "diana.h"

#include <cstring>

namespace {

// Turns a tree node into the short text that an error message quotes. The entry point strips
// parentheses, reduces a call or indexed component to the name it applies to, and calls itself on
// both sides of a compound name to join the pieces. Other kinds give stored text or a fixed
// string. Where there is nothing to quote the result is empty or a placeholder, not null, so
// callers can use it directly.
const uint32_t image_step = 100;

struct image_buffer {
    psi_engine_context *ectx;
    char *text = nullptr;
    uint32_t size = 0;
    uint32_t used = 0;

    void append(const char *piece)
    {
        const uint32_t n = static_cast<uint32_t>(std::strlen(piece));
        // The extra 1 is the terminator, which used leaves out. A first piece of 250 characters
        // needs 251 bytes, so the loop runs three times, to 100, 200 and 300; one of 99 fits the
        // first block.
        while (used + n + 1 > size) {
            const uint32_t grown = size + image_step;
            auto *next = static_cast<char *>(kghalp(ectx->kctx, ectx->call_heap, grown, 1, nullptr,
                                                    text ? "TREIMB: STRCAT" : "TREIMB: TEXT"));
            if (text)
                std::memcpy(next, text, used + 1);
            text = next;
            size = grown;
        }
        // Starts on the old terminator and copies the new one, so text stays a complete string
        // between calls.
        std::memcpy(text + used, piece, n + 1);
        used += n;
    }
};

bool is_named(uint32_t kind)
{
    switch (kind) {
    case D_DEF_OP: case D_PARM_F: case D_STRING: case D_USED_B: case D_USED_C: case D_USED_O:
    case DI_ARGUM: case DI_ATTR_: case DI_COMP_: case DI_CONST: case DI_DSCRM: case DI_ENUM: case DI_EXCEP:
    case DI_FORM: case DI_FUNCT: case DI_TYPE: case DI_U_ALY: case DI_U_BLT: case DI_U_NAM: case DI_U_OBJ:
    case DI_VAR: case Q_BIND: case QI_BIND_: case QI_CURSO: case QI_DATAB: case QI_SCHEM: case QI_TABLE:
        return true;
    default:
        // Depends on the numeric order of the kinds: one numbered between these two counts as
        // named without being listed.
        return kind >= DI_IN && kind <= DI_SUBTY;
    }
}

const char *text_of(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    const char *t = ptg_tx(ectx, &pl_diana, node, attribute);
    // append measures its piece with strlen, so a missing text must become an empty string.
    return t ? t : "";
}

} // namespace

extern "C" const char *tre_image_text(psi_engine_context *ectx, uint32_t node)
{
    if (!node)
        return "";
    while (trekin(ectx, node) == D_PARENT)
        node = ptg_nd(ectx, &pl_diana, node, A_EXP);
    if (!node)
        return "";
    uint32_t kind = trekin(ectx, node);
    // Arguments and subscripts are dropped: f(x) reads as f.
    if (kind == D_F_CALL || kind == D_P_CALL || kind == Q_C_CALL || kind == Q_F_CALL || kind == Q_OPEN_S ||
        kind == D_INDEXE)
        return tre_image_text(ectx, ptg_nd(ectx, &pl_diana, node, A_NAME));
    const char *separator = kind == Q_LINK ? "@" : kind == D_S_ED ? "." : kind == D_ATTRIB ? "%" : nullptr;
    if (separator) {
        image_buffer b{ectx};
        // For a.b.c the inner call returns a.b from its own buffer, copied here before the dot and
        // c follow.
        b.append(tre_image_text(ectx, ptg_nd(ectx, &pl_diana, node, A_NAME)));
        b.append(separator);
        b.append(tre_image_text(ectx, ptg_nd(ectx, &pl_diana, node, kind == D_S_ED ? A_D_CHAR : A_ID)));
        return b.text;
    }
    if (kind == D_COMP_U) {
        const uint32_t body = ptg_nd(ectx, &pl_diana, node, A_UNIT_B);
        // Kind 0 marks an absent body and ends at the placeholder.
        const uint32_t bk = body ? trekin(ectx, body) : 0;
        if (bk == D_P_BODY || bk == D_P_DECL)
            return text_of(ectx, ptg_nd(ectx, &pl_diana, body, A_ID), L_SYMREP);
        if (bk == D_S_BODY)
            return text_of(ectx, ptg_nd(ectx, &pl_diana, body, A_D_), L_SYMREP);
        return "<expression>";
    }
    if (is_named(kind))
        return text_of(ectx, node, L_SYMREP);
    if (kind == D_NULL_A)
        return " NULL";
    if (kind == D_NUMERI)
        return text_of(ectx, node, L_NUMREP);
    return "<expression>";
}
