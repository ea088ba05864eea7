// Helpers shared by the phase-2 sources: attributes that only some kinds of node hold.
#pragma once

#include "semantic.h"

#include "diana.h"
#include "held_attributes.h"

#include <cstring>
#include <string>

// Whether the node's kind holds the attribute.
inline bool ph2_holds(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    return node && (pid_attr_slot(ectx, &pl_diana, node, attribute) & 0xFF) == 1;
}

// The node an attribute links to, 0 for a kind that does not hold it.
inline uint32_t ph2_held_nd(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    return pl_held_nd(ectx, node, attribute);
}

// The attribute's value, 0 for a kind that does not hold it.
inline uint32_t ph2_held_u4(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    return pl_held_u4(ectx, node, attribute);
}

// The entries of the standard type cache, in its order.
enum {
    PH2_TC_BOOLEAN,
    PH2_TC_DATE,
    PH2_TC_NUMBER,
    PH2_TC_BINARY_INTEGER,
    PH2_TC_VARCHAR2,
    PH2_TC_CHAR,
    PH2_TC_LONG,
    PH2_TC_RAW,
    PH2_TC_MLSLABEL,
    PH2_TC_ROWID,
    PH2_TC_QRO_INTEGER,
    PH2_TC_LONG_RAW
};

// The type of a standard-type-cache entry; 0 while STANDARD is not there to give it.
inline uint32_t ph2_predef_spec(psi_engine_context *ectx, int entry)
{
    const psi_instance_record *inst = ectx->instance;
    if (entry < 0 || entry > PH2_TC_LONG_RAW || !inst || !inst->type_cache || !inst->type_cache[entry])
        return 0;
    const uint32_t decl = (static_cast<uint32_t>(ectx->base_unit_slot) << 16) | inst->type_cache[entry];
    return ptg_nd(ectx, &pl_diana, decl, S_T_SPEC) ? phd_predef_type_spec(ectx, entry) : 0;
}

// The standard-type-cache entry of a type's family; -1 for a type outside them.
int32_t ph2_predef_entry(ph2_context *ctx, uint32_t type);
// Analyses the subtype indication a parent holds in the attribute; a bare type mark is first
// wrapped into an indication of its own. Returns the indication (or the node held there).
uint32_t ph2_subtype_indication(ph2_context *ctx, uint32_t parent, uint32_t attribute);

// A unary sign over a numeric literal folded into a literal of its own, typed BINARY_INTEGER
// with its value, to stand where the call stood; 0 when the call is no such sign.
uint32_t ph2_fold_sign(ph2_context *ctx, uint32_t call);

// A field declaration's first identifier.
inline uint32_t ph2_first_identifier(psi_engine_context *ectx, uint32_t decl)
{
    if (!ph2_holds(ectx, decl, AS_ID))
        return 0;
    const lis_cell *ids = ptglnd(ectx, &pl_diana, decl, AS_ID);
    uint32_t id = ids ? static_cast<uint32_t>(ids->value) : 0;
    if (id && trekin(ectx, id) == DS_ID) {
        const lis_cell *inner = ptglnd(ectx, &pl_diana, id, AS_LIST);
        id = inner ? static_cast<uint32_t>(inner->value) : 0;
    }
    return id;
}

// The host's option letters (slot 0), null when the host gives none.
inline const char *ph2_host_letters(psi_engine_context *ectx)
{
    psi_host_callback slot = ectx->process && ectx->process->callbacks ? ectx->process->callbacks[0] : nullptr;
    return slot ? reinterpret_cast<const char *>(slot(ectx, ectx->host_handle)) : nullptr;
}

// Whether the session asks for notes on what the language standard leaves out (option P).
inline bool ph2_flagging(psi_engine_context *ectx)
{
    return ectx->session && ectx->session->option_p == 1;
}

// A node's own text (L_SYMREP), "" for a kind that holds none.
inline const char *ph2_text_of(psi_engine_context *ectx, uint32_t node)
{
    const char *t = pl_held_tx(ectx, node, L_SYMREP);
    return t ? t : "";
}

// Work memory of one compile step, from the call heap and freed with it.
inline void *ph2_call_alloc(psi_engine_context *ectx, size_t size, const char *tag)
{
    return kghalp(ectx->kctx, ectx->call_heap, static_cast<uint32_t>(size ? size : 1), 1, nullptr, tag);
}

// The text a name is looked up by: its own in upper case.
std::string ph2_name_key(psi_engine_context *ectx, uint32_t node);

// What a subprogram of STANDARD gives each call that chooses it, read once per compile step
// while STANDARD cannot change: its header, the header's operator word, whether it is one of
// the built-ins with a count of their own, and (once a function call has asked) its result type.
struct ph2_standard_choice {
    uint32_t header = 0;
    uint32_t op = 0;
    bool special = false;
    bool result_known = false;
    uint32_t result = 0;
};
// Copies the record kept for the chosen subprogram into `facts`: false when none is kept.
// A record is kept only for a subprogram of STANDARD while STANDARD's types are held.
bool ph2_known_choice(psi_engine_context *ectx, uint32_t chosen, ph2_standard_choice &facts);
void ph2_keep_choice(psi_engine_context *ectx, uint32_t chosen, const ph2_standard_choice &facts);
// The header of the latest declaration before the item in the declaration list whose
// designator is named so (any case), 0 for none; an item outside the list looks at all of it.
uint32_t ph2_header_named_before(ph2_context *ctx, uint32_t list, uint32_t item, const char *name);
// The most formals any of the candidates declares.
uint16_t ph2_most_formals(psi_engine_context *ectx, const uint32_t *candidates, uint16_t count);
