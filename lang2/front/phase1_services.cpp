// What the parser and the analysis ask of a parsed unit: the statement code of its body, the
// class of the body, the identifier a declaration declares, and predicates on node kinds.
#include "front.h"
#include "internal_errors.h"

#include "diana.h"

#include <cstring>
#include <initializer_list>

namespace {

// Reads one attribute of a node in the pl_diana tree. The classifiers below take a node's kind
// from trekin, follow an attribute to a child through this function, and choose their answer from
// the child's kind. Where a node or attribute may be missing they test for zero before going
// further down, and kinds they don't expect go to pppjmp with an internal error number and the
// node at hand.
uint32_t nd(psi_engine_context *ectx, uint32_t node, uint32_t attribute) { return ptg_nd(ectx, &pl_diana, node, attribute); }

// A labelled or named statement stands for the statement it labels.
uint32_t unlabelled(psi_engine_context *ectx, uint32_t node)
{
    // Labels can nest, so the walk goes down one A_STM at a time until the kind is neither
    // D_LABELE nor D_NAMED_. The bound of 1000 steps ends the loop even on a chain that never
    // reaches a plain statement. The node reached by then is returned, and a missing statement
    // gives 0.
    for (int depth = 0; node && depth < 1000; ++depth) {
        const uint32_t kind = trekin(ectx, node);
        if (kind != D_LABELE && kind != D_NAMED_)
            return node;
        node = nd(ectx, node, A_STM);
    }
    return node;
}

bool one_of(uint32_t kind, std::initializer_list<uint32_t> kinds)
{
    for (uint32_t k : kinds)
        if (k == kind)
            return true;
    return false;
}

} // namespace

extern "C" {

uint16_t ph1_kind_code(psi_engine_context *ectx, uint32_t body)
{
    // The code describes the statement under the labels: "<<l>> begin null; end;" gets 168, the
    // same as the bare block. ph2_unit_body_kind doesn't unwrap labels and answers 6 for that
    // unit, but 5 for the bare one.
    body = unlabelled(ectx, body);
    struct code {
        uint32_t kind;
        uint16_t value;
    };
    static const code plain[] = {
        {D_P_BODY, 151}, {D_P_DECL, 152}, {D_SUBUNI, 153}, {D_S_BODY, 154}, {D_S_DECL, 155}, {Q_DATABA, 156},
        {D_VAR, 157},    {DI_FORM, 158},  {D_IF, 159},     {D_ASSIGN, 160}, {D_P_CALL, 161}, {D_CASE, 162},
        {D_NULL_S, 163}, {D_RAISE, 164},  {D_LOOP, 165},   {Q_OPEN_S, 166}, {Q_FETCH_, 167}, {D_BLOCK, 168},
        {Q_CLOSE_, 169}, {D_DECL, 170},   {Q_EXP, 3},
    };
    const uint32_t kind = trekin(ectx, body);
    for (const code &c : plain)
        if (c.kind == kind)
            return c.value;
    // A CREATE is told apart by what its A_EXP creates, so Q_CREATE isn't in the plain table. A
    // created table shares 157 with D_VAR, so the code alone doesn't separate the two.
    if (kind == Q_CREATE) {
        switch (trekin(ectx, nd(ectx, body, A_EXP))) {
        case Q_VIEW: return 171;
        case Q_SEQUE: return 172;
        case Q_SYNON: return 173;
        case Q_TABLE: return 157;
        default: pppjmp(ectx, INTERNAL_PHASE1_OBJECT_KIND, body, 0);
        }
        return 0;
    }
    // An SQL statement is wrapped in Q_SQL_ST, and its code comes from the statement under A_STM.
    // For "delete from t;" the outer kind is Q_SQL_ST and the inner one Q_DELETE, which gives 7.
    // Q_FETCH_ and D_P_CALL have the same codes here as in the plain table, so wrapping doesn't
    // change their answer.
    if (kind == Q_SQL_ST) {
        static const code sql[] = {{Q_CREATE, 1}, {Q_INSERT, 2},  {Q_SELECT, 3},  {Q_UPDATE, 6},
                                   {Q_DELETE, 7}, {Q_DROP_S, 12}, {Q_LOCK_T, 26}, {Q_GENSQL, 44},
                                   {Q_SAVEPO, 46}, {Q_FETCH_, 167}, {D_P_CALL, 161}};
        const uint32_t inner = trekin(ectx, nd(ectx, body, A_STM));
        for (const code &c : sql)
            if (c.kind == inner)
                return c.value;
        pppjmp(ectx, INTERNAL_PHASE1_NO_INNER_BODY, body, 0);
        return 0;
    }
    pppjmp(ectx, INTERNAL_PHASE1_NO_BODY, body, 0);
    return 0;
}

uint8_t ph2_unit_body_kind(psi_engine_context *ectx, uint32_t root)
{
    // The root has to be a compilation unit, because the body is read from its A_UNIT_B attribute.
    if (trekin(ectx, root) != D_COMP_U)
        pppjmp(ectx, INTERNAL_PHASE1_NOT_COMPILATION_UNIT, root, 0);
    const uint32_t body = nd(ectx, root, A_UNIT_B);
    const uint32_t kind = trekin(ectx, body);
    switch (kind) {
    case Q_CREATE:
        switch (trekin(ectx, nd(ectx, body, A_EXP))) {
        case Q_TABLE: return 1;
        case Q_SYNON: return 2;
        case Q_SEQUE: return 3;
        case Q_VIEW: return 4;
        default: pppjmp(ectx, INTERNAL_PHASE1_OBJECT_CLASS, body, 0);
        }
        return 0;
    case D_BLOCK: return 5;
    case D_P_DECL: return 7;
    case D_P_BODY: return 8;
    case D_S_DECL: return 9;
    case D_S_BODY: return 10;
    // A declaration counts as a table, class 1, when its first item has a type of kind Q_TABLE. An
    // empty list, an item without a type or another type gives 11. Only item 0 is looked at.
    case D_DECL: {
        const uint32_t items = nd(ectx, body, AS_ITEM);
        if (items && ptgsln(ectx, items) > 0) {
            const uint32_t first = ptgend(ectx, &pl_diana, items, 0);
            // The slot is checked before the read because the first item can be of a kind that has
            // no A_TYPE_S. A zero low byte is taken to mean that the attribute is absent.
            if (pid_attr_slot(ectx, &pl_diana, first, A_TYPE_S) & 0xFF) {
                const uint32_t type = nd(ectx, first, A_TYPE_S);
                if (type && trekin(ectx, type) == Q_TABLE)
                    return 1;
            }
        }
        return 11;
    }
    default:
        // The remaining statement kinds share class 6. D_LABELE and D_NAMED_ are among them, so a
        // labelled block ends here and not at D_BLOCK.
        if (one_of(kind, {D_ASSIGN, D_CASE, D_EXIT, D_GOTO, D_IF, D_LABELE, D_LOOP, D_NAMED_, D_NULL_S, D_P_CALL,
                          D_RAISE, Q_SQL_ST}))
            return 6;
        pppjmp(ectx, INTERNAL_PHASE1_BODY_KIND, body, 0);
        return 0;
    }
}

uint8_t ph2_is_builtin_name(psi_engine_context *ectx, uint32_t node)
{
    // Only a D_DEF_OP node can match. An ordinary function that happens to be called GREATEST has
    // another kind and gives 0.
    if (!node || trekin(ectx, node) != D_DEF_OP)
        return 0;
    const char *text = ptg_tx(ectx, &pl_diana, node, L_SYMREP);
    if (!text)
        return 0;
    // The comparison is exact and case-sensitive, so the symbol text has to be in upper case to
    // match. Of the comparison operators only "=" and "!=" are listed.
    for (const char *name : {"GREATEST", "LEAST", "DECODE", "=", "GLB", "LUB", "!="})
        if (std::strcmp(text, name) == 0)
            return 1;
    return 0;
}

uint32_t ph2_decl_id(psi_engine_context *ectx, uint32_t node)
{
    uint32_t kind = trekin(ectx, node);
    // A D_DECL is a wrapper: it must hold exactly one item, and that item must be a D_VAR. Node
    // and kind are then replaced by the item's, so the switch below treats it like a D_VAR passed
    // in directly.
    if (kind == D_DECL) {
        const uint32_t items = nd(ectx, node, AS_ITEM);
        if (!items || ptgsln(ectx, items) != 1)
            pppjmp(ectx, INTERNAL_PHASE1_NOT_ONE_ITEM, node, 0);
        node = ptgend(ectx, &pl_diana, items, 0);
        kind = trekin(ectx, node);
        if (kind != D_VAR)
            pppjmp(ectx, INTERNAL_PHASE1_NOT_VARIABLE, node, 0);
    }
    switch (kind) {
    case D_VAR: {
        const uint32_t ids = nd(ectx, node, AS_ID);
        // The caller gets a single identifier, so a declaration naming two variables at once is an
        // internal error and not a choice of the first.
        if (!ids || ptgsln(ectx, ids) != 1)
            pppjmp(ectx, INTERNAL_PHASE1_NOT_ONE_NAME, node, 0);
        return ptgend(ectx, &pl_diana, ids, 0);
    }
    case D_F_BODY:
    case D_F_DECL:
    case D_P_BODY:
    case D_P_DECL:
    case Q_DATABA:
        return nd(ectx, node, A_ID);
    // Procedures and functions keep their identifier under A_D_, unlike the kinds above, which
    // keep it under A_ID.
    case D_S_BODY:
    case D_S_DECL:
        return nd(ectx, node, A_D_);
    default:
        pppjmp(ectx, INTERNAL_PHASE1_DECLARATION_KIND, node, 0);
        return 0;
    }
}

uint8_t ph2_selected_position(psi_engine_context *ectx, uint32_t node)
{
    uint32_t subject;
    if (trekin(ectx, node) == D_S_ED) {
        uint32_t prefix = nd(ectx, node, A_NAME);
        // In a name of three parts such as a.b.c the prefix is itself the selection a.b. Its last
        // part, b, is what c is selected from, so the definition is looked up there.
        if (prefix && trekin(ectx, prefix) == D_S_ED)
            prefix = nd(ectx, prefix, A_D_CHAR);
        // An element of an index table (t(i), which the analysis may leave an application) is
        // never a row a column is selected from.
        const uint32_t pk = prefix ? trekin(ectx, prefix) : 0;
        const uint32_t definition = prefix && pk != D_INDEXE && pk != D_APPLY ? nd(ectx, prefix, S_DEFN) : 0;
        // When the prefix isn't defined as a DI_VAR the subject falls back to the node itself.
        // That is a D_S_ED, so the final test answers 0.
        subject = definition && trekin(ectx, definition) == DI_VAR ? definition : node;
    } else {
        subject = (pid_attr_slot(ectx, &pl_diana, node, S_DEFN) & 0xFF) ? nd(ectx, node, S_DEFN) : 0;
    }
    // The kind is tested again because the other branch can bring in any definition, or none.
    // S_ADDRES is read only once the subject is known to be a DI_VAR, and -1 is the one value that
    // gives 1.
    return subject && trekin(ectx, subject) == DI_VAR && ptg_s4(ectx, &pl_diana, subject, S_ADDRES) == -1;
}

// The name the SQL text builder asks by.
uint8_t ph2_builtin_name_code(psi_engine_context *ectx, uint32_t node)
{
    return ph2_is_builtin_name(ectx, node);
}

// Takes a kind the caller has already read, as tre_is_named_kind does; the other tre_ predicates
// take a node and read the kind themselves.
uint8_t tre_is_expr_kind(uint32_t kind)
{
    return one_of(kind, {D_AGGREG, D_ALL, D_ALLOCA, D_ATTRIB, D_BINARY, D_C_ATTR, D_CONVER, D_F_CALL, D_INDEXE,
                         D_MEMBER, D_NULL_A, D_NUMERI, D_PARENT, D_PARM_C, D_QUALIF, D_S_ED, D_SLICE, D_STRING,
                         D_USED_C, DI_U_NAM, Q_BIND, Q_F_CALL, Q_SUBQUE});
}

uint8_t tre_is_object_kind(psi_engine_context *ectx, uint32_t node)
{
    return one_of(trekin(ectx, node), {DI_CONST, DI_ENUM, DI_EXCEP, DI_IN, DI_IN_OU, DI_ITERA, DI_OUT, DI_VAR, QI_BIND_});
}

uint8_t tre_is_target_kind(psi_engine_context *ectx, uint32_t node)
{
    return one_of(trekin(ectx, node), {D_INDEXE, D_S_ED, DI_U_NAM, DI_VAR, Q_BIND});
}

uint8_t tre_is_named_kind(uint32_t kind) { return one_of(kind, {D_DEF_OP, DI_FUNCT, DI_PROC, QI_CURSO}); }

uint8_t tre_is_call_kind(psi_engine_context *ectx, uint32_t node)
{
    return one_of(trekin(ectx, node), {D_F_CALL, D_P_CALL, D_PARM_C, Q_C_CALL, Q_OPEN_S});
}

// Differs from tre_is_name_kind in one entry: DI_FORM is accepted here, D_USED_O there. The two
// can't stand in for each other.
uint8_t tre_is_overloadable_kind(psi_engine_context *ectx, uint32_t node)
{
    return one_of(trekin(ectx, node), {D_DEF_OP, DI_FORM, DI_FUNCT, DI_PROC});
}

uint8_t tre_is_name_kind(psi_engine_context *ectx, uint32_t node)
{
    return one_of(trekin(ectx, node), {D_DEF_OP, D_USED_O, DI_FUNCT, DI_PROC});
}

} // extern "C"
