// Purity: what a subprogram, cursor, built-in or package initialisation may do to package and
// database state, as five flag bits found by walking its tree and the trees of what it calls,
// and the RESTRICT_REFERENCES assertions of a package specification checked against its body.
#include "semantic_internal.h"
#include "internal_errors.h"

#include "tree_internal.h"

#include <cstring>
#include <strings.h>

namespace {

// A set bit means the effect may happen. The low four, 0x0F, are effects that can be restricted;
// OUT_FORMAL describes the header and is kept apart by masking wherever effects are combined or
// compared.
constexpr uint32_t READS_PACKAGE = 0x1, WRITES_PACKAGE = 0x2, READS_DATABASE = 0x4, WRITES_DATABASE = 0x8, OUT_FORMAL = 0x10;

// The kind of the unit that holds a node, or 0 when there is none. The code below treats 9 as a
// package specification and 11 as a package body.
uint8_t unit_state(psi_engine_context *ectx, uint32_t node)
{
    pl_library_unit *unit = node ? pk_unit_of_node(ectx, node) : nullptr;
    return unit ? unit->kind : 0;
}

bool on_list(const lis_cell *list, uint32_t node)
{
    for (; list; list = list->next)
        if (list->value == node)
            return true;
    return false;
}

// The header of a subprogram or cursor identifier.
uint32_t header_of(psi_engine_context *ectx, uint32_t id)
{
    // An identifier without its own S_SPEC is taken through its parent node, which holds the
    // header in A_HEADER.
    if (const uint32_t spec = ph2_held_nd(ectx, id, S_SPEC))
        return spec;
    return ph2_held_nd(ectx, ph2_held_nd(ectx, id, A_UP), A_HEADER);
}

bool has_out_formal(psi_engine_context *ectx, uint32_t id)
{
    const uint32_t kind = id ? trekin(ectx, id) : 0;
    // Cursors and other kinds answer false, so a cursor never gets the OUT_FORMAL bit.
    if (kind != DI_FUNCT && kind != DI_PROC)
        return false;
    const uint32_t header = header_of(ectx, id);
    for (const lis_cell *p = header && ph2_holds(ectx, header, AS_P_) ? ptglnd(ectx, &pl_diana, header, AS_P_) : nullptr; p;
         p = p->next) {
        const uint32_t mode = trekin(ectx, static_cast<uint32_t>(p->value));
        if (mode == D_OUT || mode == D_IN_OUT)
            return true;
    }
    return false;
}

uint32_t builtin_purity(psi_engine_context *ectx, uint32_t id)
{
    const char *name = ph2_text_of(ectx, id);
    for (const char *n : {"USERENV", "USER", "UID", "SYSDATE"})
        if (std::strcmp(n, name) == 0)
            return READS_DATABASE;
    for (const char *n : {"SET_TRANSACTION_USE", "COMMIT", "COMMIT_CM", "SAVEPOINT", "ROLLBACK", "ROLLBACK_SV", "ROLLBACK_NR"})
        if (std::strcmp(n, name) == 0)
            return WRITES_DATABASE;
    if (std::strcmp(name, "SQLERR") == 0 || std::strcmp(name, "SQLERRM") == 0)
        return WRITES_PACKAGE | READS_PACKAGE;
    return 0;
}

bool is_own_specification(psi_engine_context *ectx, pl_library_unit *unit);

// The body designator that completes a subprogram of the specification of the package body
// being compiled: same name and as many formals; 0 for none.
uint32_t completing_body(psi_engine_context *ectx, uint32_t id)
{
    // Only a designator from the specification of the body being compiled can be completed here,
    // so other units are turned away before the body's items are searched.
    if (!is_own_specification(ectx, pk_unit_of_node(ectx, id)))
        return 0;
    const auto formals = [&](uint32_t designator) {
        const uint32_t header = header_of(ectx, designator);
        int n = 0;
        for (const lis_cell *p = header && ph2_holds(ectx, header, AS_P_) ? ptglnd(ectx, &pl_diana, header, AS_P_) : nullptr;
             p; p = p->next)
            ++n;
        return n;
    };
    // The items are reached from the root of the compiled unit through its body and that body's
    // block. A missing step gives 0 and leaves nothing to search.
    const uint32_t root = pl_udp(ectx, ectx->unit);
    const uint32_t block = ph2_held_nd(ectx, ph2_held_nd(ectx, root, A_UNIT_B), A_BLOCK_);
    const uint32_t items = ph2_held_nd(ectx, block, AS_ITEM);
    for (const lis_cell *c = items ? ptglnd(ectx, &pl_diana, items, AS_LIST) : nullptr; c; c = c->next) {
        const auto item = static_cast<uint32_t>(c->value);
        const uint32_t designator = trekin(ectx, item) == D_S_BODY ? ph2_held_nd(ectx, item, A_D_) : 0;
        // The kind is compared as well, so a function does not stand in for a procedure of the
        // same name. The first item that fits is taken.
        if (designator && trekin(ectx, designator) == trekin(ectx, id) &&
            strcasecmp(ph2_text_of(ectx, designator), ph2_text_of(ectx, id)) == 0 && formals(designator) == formals(id))
            return designator;
    }
    return 0;
}

// Bits are only ever added to flags. Reading and writing say how a name met at this point is used,
// visited chains the callees now being walked, and own is nonzero during package initialisation,
// when the package's own state does not count.
void walk(psi_engine_context *ectx, uint32_t node, uint32_t *flags, int reading, int writing, lis_cell *visited, int own);

// For operands that are evaluated whatever surrounds them: the caller's direction is replaced by a
// plain read.
void walk_read(psi_engine_context *ectx, uint32_t node, uint32_t *flags, lis_cell *visited, int own)
{
    walk(ectx, node, flags, 1, 0, visited, own);
}

// Whether a unit is the specification of the package body being compiled.
bool is_own_specification(psi_engine_context *ectx, pl_library_unit *unit)
{
    if (!ectx->unit || !unit || unit->kind != 9)
        return false;
    // The recorded specification is tried first. Failing that, a specification counts when its
    // name equals that of the package body at the root of the compiled unit.
    if (unit == ectx->unit->specification)
        return true;
    const uint32_t root = pl_udp(ectx, ectx->unit);
    const uint32_t body = root ? ph2_held_nd(ectx, root, A_UNIT_B) : 0;
    const uint32_t id = body && trekin(ectx, body) == D_P_BODY ? ph2_held_nd(ectx, body, A_ID) : 0;
    return id && unit->name && strcasecmp(ph2_text_of(ectx, id), unit->name) == 0;
}

// A name's definition lies in a unit whose state says what a read or write of it touches.
void name_rule(psi_engine_context *ectx, uint32_t name, uint32_t *flags, int reading, int writing, lis_cell *visited,
               int own)
{
    uint32_t designator = name;
    // Links are stepped through to the name they stand for before its kind is tested.
    while (designator && trekin(ectx, designator) == Q_LINK)
        designator = ptg_nd(ectx, &pl_diana, designator, A_NAME);
    // The prefix of a selected name is judged as well, but never as written: in an assignment to
    // a.b only the final name is the target.
    if (designator && trekin(ectx, designator) == D_S_ED)
        walk(ectx, ptg_nd(ectx, &pl_diana, designator, A_NAME), flags, reading, 0, visited, own);
    designator = designator ? phd_final_designator(ectx, designator) : 0;
    const uint32_t definition = ph2_held_nd(ectx, designator, S_DEFN);
    pl_library_unit *unit = definition ? pk_unit_of_node(ectx, definition) : nullptr;
    // A name without a definition, or whose definition belongs to no unit, adds nothing.
    if (!unit)
        return;
    const uint8_t state = unit->kind;
    const auto database = [&] {
        if (reading)
            *flags |= READS_DATABASE;
        if (writing)
            *flags |= WRITES_DATABASE;
    };
    // Kinds 0 to 3, 5 and 6, and kind 4 below, count as database objects, so the direction of use
    // alone picks the flag.
    if (state <= 3 || state == 5 || state == 6) {
        database();
        return;
    }
    if (state == 4) {
        database();
        return;
    }
    // Past this point only package specifications and bodies are left; other kinds hold no state
    // that is tracked.
    if (state != 9 && state != 11)
        return;
    if (state == 11) {
        // Only a body's own package variables are its state.
        const uint32_t decl = ph2_held_nd(ectx, definition, A_UP);
        // A variable identifier not declared by a D_VAR, such as a formal, is not package state
        // and leaves here.
        if (trekin(ectx, definition) != DI_VAR || !decl || trekin(ectx, decl) != D_VAR)
            return;
        if (own && unit == ectx->unit)
            return;
    }
    // While initialisation is walked, the package may set up its own variables, in specification
    // or body, without that counting as an effect.
    if (own && (unit == ectx->unit || is_own_specification(ectx, unit)))
        return;
    // The high half of a node number is its unit slot. Names of the base unit are not package
    // state; calls into it are judged by builtin_purity.
    if ((definition >> 16) == ectx->base_unit_slot)
        return;
    // Types, exceptions, subprograms and other definitions hold no value that can be read or
    // written.
    if (trekin(ectx, definition) != DI_VAR && trekin(ectx, definition) != DI_CONST)
        return;
    // The specification of the body being compiled asserts nothing over its own body.
    const bool own_specification = is_own_specification(ectx, unit);
    // Touching another package's variable can run that package's initialisation, so whatever its
    // own assertion leaves open is added to the plain read or write.
    if (state == 9 && unit != ectx->unit && !own_specification)
        *flags |= ph2_package_asserted_purity(ectx, pl_udp(ectx, unit));
    if (reading)
        *flags |= READS_PACKAGE;
    if (writing)
        *flags |= WRITES_PACKAGE;
}

// A call adds the effects of evaluating its arguments, judged by the mode of each formal, and then
// the effects of the callee itself.
void call_rule(psi_engine_context *ectx, uint32_t call, uint32_t *flags, lis_cell *visited, int own)
{
    const uint32_t name = ptg_nd(ectx, &pl_diana, call, A_NAME);
    const uint32_t designator = name ? phd_final_designator(ectx, name) : 0;
    const uint32_t callee = ph2_held_nd(ectx, designator, S_DEFN);
    const char *text = ph2_text_of(ectx, designator);
    // A sequence's NEXTVAL and CURRVAL arrive in the form of a call but have no body; reading the
    // name before the point stands for the whole access.
    if (name && trekin(ectx, name) == D_S_ED && (!std::strcmp(text, "NEXTVAL") || !std::strcmp(text, "CURRVAL"))) {
        walk_read(ectx, ptg_nd(ectx, &pl_diana, name, A_NAME), flags, visited, own);
        return;
    }
    const uint32_t header = callee ? header_of(ectx, callee) : 0;
    const lis_cell *formal = header && ph2_holds(ectx, header, AS_P_) ? ptglnd(ectx, &pl_diana, header, AS_P_) : nullptr;
    const uint32_t normal = ph2_held_nd(ectx, call, S_NORMARGLIST);
    // The S_NORMARGLIST list is used in place of the written arguments when the call holds one,
    // because formals are paired with actuals by position below.
    const uint32_t actual_list = normal ? normal : ph2_held_nd(ectx, call, AS_P_ASS);
    for (const lis_cell *a = actual_list ? ptglnd(ectx, &pl_diana, actual_list, AS_LIST) : nullptr; a; a = a->next) {
        uint32_t actual = static_cast<uint32_t>(a->value);
        if (actual && trekin(ectx, actual) == D_ASSOC)
            actual = ptg_nd(ectx, &pl_diana, actual, A_ACTUAL);
        // An actual with no formal left to pair with, or a callee without a known header, is
        // treated as IN and only read.
        const uint32_t mode = formal ? trekin(ectx, static_cast<uint32_t>(formal->value)) : static_cast<uint32_t>(D_IN);
        // An IN actual is read, an OUT actual is written, and an IN OUT actual is both.
        walk(ectx, actual, flags, mode != D_OUT, mode == D_OUT || mode == D_IN_OUT, visited, own);
        if (formal)
            formal = formal->next;
    }
    // This stops recursion from running forever. If A calls B and B calls A, the second A is
    // skipped, since the walk of A already under way collects its effects. The new cell lives in
    // this frame and is linked ahead of the caller's list, so it disappears once the callee is
    // done.
    if (callee && !on_list(visited, callee)) {
        lis_cell extended = {callee, visited};
        *flags |= ph2_purity_of(ectx, callee, &extended);
    }
}

void walk(psi_engine_context *ectx, uint32_t node, uint32_t *flags, int reading, int writing, lis_cell *visited, int own)
{
    // A zero node is accepted, so the cases below can hand on an absent child without testing it.
    if (!node)
        return;
    const uint32_t kind = trekin(ectx, node);
    switch (kind) {
    case D_ASSIGN:
        // The target is walked as written and not read, so an assignment to a package variable
        // gives WRITES_PACKAGE alone.
        walk(ectx, ptg_nd(ectx, &pl_diana, node, A_NAME), flags, 0, 1, visited, own);
        walk_read(ectx, ptg_nd(ectx, &pl_diana, node, A_EXP), flags, visited, own);
        return;
    case D_F_:
    case D_P_:
    case Q_CURSOR:
        // From a header or cursor only the expressions its formals carry are walked; the formals'
        // names and types touch no state.
        for (const lis_cell *p = ph2_holds(ectx, node, AS_P_) ? ptglnd(ectx, &pl_diana, node, AS_P_) : nullptr; p; p = p->next)
            walk_read(ectx, ph2_held_nd(ectx, static_cast<uint32_t>(p->value), A_EXP_VO), flags, visited, own);
        return;
    case D_F_CALL:
    case D_P_CALL:
    case Q_C_CALL:
        call_rule(ectx, node, flags, visited, own);
        return;
    case D_RAISE:
        // Raising names an exception, which holds no state.
        return;
    case D_FOR:
    case D_REVERS:
        walk_read(ectx, ph2_held_nd(ectx, node, A_D_R_), flags, visited, own);
        return;
    case D_GOTO:
        walk_read(ectx, ph2_held_nd(ectx, node, A_NAME), flags, visited, own);
        return;
    case D_INDEXE:
        // The indexed object keeps the direction of use while the subscripts are read: storing
        // into t(i) writes t and reads i.
        walk(ectx, ph2_held_nd(ectx, node, A_NAME), flags, reading, writing, visited, own);
        walk_read(ectx, ph2_held_nd(ectx, node, AS_EXP), flags, visited, own);
        walk_read(ectx, ph2_held_nd(ectx, node, AS_P_ASS), flags, visited, own);
        return;
    case D_RETURN:
        walk_read(ectx, ph2_held_nd(ectx, node, A_EXP_VO), flags, visited, own);
        return;
    case D_VAR:
        // A declaration's effect is that of its initial value; the declared name itself is not
        // treated as written.
        walk_read(ectx, ph2_held_nd(ectx, node, A_OBJECT), flags, visited, own);
        return;
    case D_WHILE:
    case Q_SET_CL:
        walk_read(ectx, ph2_held_nd(ectx, node, A_EXP), flags, visited, own);
        return;
    case Q_ALIAS_:
        walk(ectx, ph2_held_nd(ectx, node, A_NAME), flags, reading, writing, visited, own);
        return;
    case D_S_ED:
    case DI_U_NAM:
    case Q_LINK:
        name_rule(ectx, node, flags, reading, writing, visited, own);
        return;
    case DS_FORUP:
    // Locking rows for update counts as a database write even inside a query that otherwise only
    // reads.
    case DS_UPDNW:
        *flags |= WRITES_DATABASE;
        return;
    case Q_SQL_ST: {
        const uint32_t statement = ph2_held_nd(ectx, node, A_STM);
        switch (statement ? trekin(ectx, statement) : 0) {
        case Q_SELECT:
            walk_read(ectx, ph2_held_nd(ectx, statement, A_EXP), flags, visited, own);
            // The INTO targets are walked as writes, so selecting into a package variable adds
            // WRITES_PACKAGE to what the query reads.
            walk(ectx, ph2_held_nd(ectx, statement, AS_INTO_), flags, 0, 1, visited, own);
            return;
        case Q_INSERT:
            // The table goes through name_rule as a write, which gives WRITES_DATABASE from its
            // unit's kind. The values or the query supplying the rows are read.
            walk(ectx, ph2_held_nd(ectx, statement, A_NAME), flags, 0, 1, visited, own);
            walk_read(ectx, ph2_held_nd(ectx, statement, A_EXP), flags, visited, own);
            walk_read(ectx, ph2_held_nd(ectx, statement, AS_EXP), flags, visited, own);
            return;
        case Q_UPDATE:
            walk_read(ectx, ph2_held_nd(ectx, statement, AS_SET_C), flags, visited, own);
            walk(ectx, ph2_held_nd(ectx, statement, A_NAME), flags, 0, 1, visited, own);
            walk_read(ectx, ph2_held_nd(ectx, statement, A_EXP_VO), flags, visited, own);
            return;
        case Q_DELETE:
            walk(ectx, ph2_held_nd(ectx, statement, A_NAME), flags, 0, 1, visited, own);
            walk_read(ectx, ph2_held_nd(ectx, statement, A_EXP_VO), flags, visited, own);
            return;
        case Q_LOCK_T:
            *flags |= WRITES_DATABASE;
            return;
        default:
            // COMMIT, ROLLBACK and SAVEPOINT written as statements change the database too.
            if (statement && (trekin(ectx, statement) == Q_COMMIT || trekin(ectx, statement) == Q_ROLLBA ||
                              trekin(ectx, statement) == Q_SAVEPO))
                *flags |= WRITES_DATABASE;
            return;
        }
    }
    default:
        break;
    }
    // Any other node: its structural children in the same unit, with the current flags.
    const uint8_t *attrs = pl_kind_attributes(kind);
    // The attribute list of a kind ends at the first zero.
    for (int i = 0; attrs[i]; ++i) {
        const uint32_t attr = attrs[i];
        if (attr == AS_LIST) {
            // A child whose high half differs lies in another unit. It is left alone, so that the
            // walk stays within the tree of this one.
            for (int32_t e = 0; e < ptgsln(ectx, node); ++e)
                if (const uint32_t child = ptgend(ectx, &pl_diana, node, e))
                    if ((child >> 16) == (node >> 16))
                        walk(ectx, child, flags, reading, writing, visited, own);
        } else if (attr != A_UP && pl_diana.attribute_names[attr][0] == 'A') {
            // Attributes whose names start with A hold the tree's structure, and the others are
            // not followed. A_UP is left out because it leads back to the parent and the walk
            // would never end.
            const uint32_t child = ptg_nd(ectx, &pl_diana, node, attr);
            if (child && (child >> 16) == (node >> 16))
                walk(ectx, child, flags, reading, writing, visited, own);
        }
    }
}

} // namespace

extern "C" {

// Starts from every effect allowed and lets each restriction clear one bit. WNDS with WNPS leaves
// 0x05, reads of both kinds; a word that is none of the four changes nothing.
uint32_t ph2_pragma_purity(psi_engine_context *ectx, uint32_t pragma)
{
    const uint32_t id = ptg_nd(ectx, &pl_diana, pragma, A_ID);
    if (!id || trekin(ectx, id) != DI_U_NAM)
        pppjmp(ectx, INTERNAL_PRAGMA_NOT_NAMED, pragma, 0);
    const lis_cell *arguments = ph2_held_nd(ectx, pragma, AS_P_ASS) ? ptglnd(ectx, &pl_diana, pragma, AS_P_ASS) : nullptr;
    const uint32_t first = arguments ? static_cast<uint32_t>(arguments->value) : 0;
    if (!first || trekin(ectx, first) != DI_U_NAM)
        pppjmp(ectx, INTERNAL_PRAGMA_NOT_SUBPROGRAM, pragma, 0);
    uint32_t flags = 0x0F;
    for (const lis_cell *a = arguments->next; a; a = a->next) {
        // A restriction is written as a name or as a string.
        const char *text = ph2_text_of(ectx, static_cast<uint32_t>(a->value));
        if (!strcasecmp(text, "WNDS"))
            flags &= ~WRITES_DATABASE;
        else if (!strcasecmp(text, "WNPS"))
            flags &= ~WRITES_PACKAGE;
        else if (!strcasecmp(text, "RNPS"))
            flags &= ~READS_PACKAGE;
        else if (!strcasecmp(text, "RNDS"))
            flags &= ~READS_DATABASE;
    }
    // When the name has no definition yet, has_out_formal is given 0 and the bit stays clear.
    if (has_out_formal(ectx, ph2_held_nd(ectx, phd_final_designator(ectx, first), S_DEFN)))
        flags |= OUT_FORMAL;
    return flags;
}

uint32_t ph2_find_purity_pragma(psi_engine_context *ectx, uint32_t subprogram)
{
    const uint32_t kind = subprogram ? trekin(ectx, subprogram) : 0;
    if (kind != DI_PROC && kind != DI_FUNCT && kind != QI_CURSO)
        pppjmp(ectx, INTERNAL_PRAGMA_NOT_SUBPROGRAM, subprogram, 0);
    // Only members of a package specification can carry the assertion, so a subprogram with
    // another frame gets 0 rather than an error.
    const uint32_t package = ph2_held_nd(ectx, subprogram, S_FRAME);
    if (!package || trekin(ectx, package) != DI_PACKA || unit_state(ectx, package) != 9)
        return 0;
    const uint32_t spec = ph2_held_nd(ectx, package, S_SPEC);
    const uint32_t decls = ph2_held_nd(ectx, spec, AS_DECL1);
    for (const lis_cell *c = decls ? ptglnd(ectx, &pl_diana, decls, AS_LIST) : nullptr; c; c = c->next) {
        const auto d = static_cast<uint32_t>(c->value);
        if (trekin(ectx, d) != D_PRAGMA || strcasecmp(ph2_text_of(ectx, ptg_nd(ectx, &pl_diana, d, A_ID)), "RESTRICT_REFERENCES") != 0)
            continue;
        const lis_cell *arguments = ptglnd(ectx, &pl_diana, d, AS_P_ASS);
        const uint32_t first = arguments ? static_cast<uint32_t>(arguments->value) : 0;
        if (!first || trekin(ectx, first) != DI_U_NAM)
            pppjmp(ectx, INTERNAL_PRAGMA_NOT_NAMED, d, 0);
        // The match is on the resolved node and not on the text, so overloads sharing a name are
        // told apart.
        if (ph2_held_nd(ectx, first, S_DEFN) == subprogram)
            return d;
    }
    return 0;
}

// The caller must already have put the subprogram on visited, as ph2_purity_flags and call_rule
// do; otherwise a recursive call would walk the body once more.
uint32_t ph2_purity_of(psi_engine_context *ectx, uint32_t subprogram, lis_cell *visited)
{
    uint32_t node = subprogram;
    const uint32_t kind = node ? trekin(ectx, node) : 0;
    // A table has no body to examine, so it is judged as a read of the node.
    if (kind == Q_TABLE) {
        uint32_t flags = 0;
        walk_read(ectx, node, &flags, visited, 0);
        return flags;
    }
    // A use of a name is replaced by its definition first, since the checks below accept only
    // definitions.
    if (kind == DI_U_NAM || kind == D_USED_B || kind == D_USED_O || kind == DI_U_BLT)
        node = ph2_held_nd(ectx, node, S_DEFN);
    const uint32_t k = node ? trekin(ectx, node) : 0;
    if (k != D_DEF_OP && k != DI_FUNCT && k != DI_PROC && k != QI_CURSO)
        pppjmp(ectx, INTERNAL_PRAGMA_NOT_SUBPROGRAM, subprogram, 0);
    const uint32_t spec = header_of(ectx, node);
    const bool located = ph2_held_u4(ectx, node, S_LOCATI) != 0;
    // Either the identifier or its header may show that the callee belongs to the base unit; its
    // purity then comes from the fixed name lists.
    if ((node >> 16) == ectx->base_unit_slot || (spec && (spec >> 16) == ectx->base_unit_slot))
        return builtin_purity(ectx, node);
    uint32_t body = ph2_held_nd(ectx, node, S_BODY);
    if (!body) {
        // A subprogram of the specification whose body is being compiled has its body here.
        if (const uint32_t completion = completing_body(ectx, node))
            body = ph2_held_nd(ectx, completion, A_UP);
    }
    // S_BODY may hold the block directly or a node that contains it in A_BLOCK_.
    const uint32_t block = body && trekin(ectx, body) == D_BLOCK ? body : ph2_held_nd(ectx, body, A_BLOCK_);
    if (!block || trekin(ectx, block) != D_BLOCK) {
        // Without a block to walk, an assertion is the next best source. D_DEF_OP is kept out
        // because ph2_find_purity_pragma raises an internal error for that kind.
        const uint32_t pragma = (spec || located) && k != D_DEF_OP ? ph2_find_purity_pragma(ectx, node) : 0;
        if (pragma)
            return (ph2_pragma_purity(ectx, pragma) & 0x0F) | (has_out_formal(ectx, node) ? OUT_FORMAL : 0);
        // A subprogram with a location whose header lies in a package body is taken to have no
        // effects, leaving only the OUT_FORMAL bit to work out.
        if (located && unit_state(ectx, spec) == 11)
            return has_out_formal(ectx, node) ? OUT_FORMAL : 0;
        // Nothing is known about the callee, so every effect and OUT_FORMAL are assumed; a caller
        // with any restriction then fails its check.
        return 0x1F;
    }
    uint32_t flags = 0;
    // The header comes along for the default expressions of its formals. Both walks start with no
    // direction of use, as each statement sets its own for its operands.
    walk(ectx, spec, &flags, 0, 0, visited, 0);
    walk(ectx, block, &flags, 0, 0, visited, 0);
    // Callees' results were merged into flags with their OUT_FORMAL bits, so that bit is cleared
    // and worked out afresh from this subprogram's own header.
    return (flags & 0x0F) | (has_out_formal(ectx, node) ? OUT_FORMAL : 0);
}

uint32_t ph2_purity_flags(psi_engine_context *ectx, uint32_t subprogram)
{
    // The list starts with the subprogram itself, so a direct call to itself is not walked again.
    lis_cell visited = {subprogram, nullptr};
    return ph2_purity_of(ectx, subprogram, &visited);
}

void ph2_purity_walk(psi_engine_context *ectx, uint32_t node, uint32_t *flags, int reading, int writing,
                     lis_cell *visited, int own)
{
    walk(ectx, node, flags, reading, writing, visited, own);
}

uint32_t ph2_package_asserted_purity(psi_engine_context *ectx, uint32_t root)
{
    // The package's own RESTRICT_REFERENCES names the package; without one it may do anything.
    const uint32_t body = ph2_held_nd(ectx, root, A_UNIT_B);
    // Only a root that holds a package declaration has declarations to search; for any other, no
    // effect is ruled out.
    const uint32_t spec = body && trekin(ectx, body) == D_P_DECL ? ph2_held_nd(ectx, body, A_PACKAG) : 0;
    const uint32_t decls = ph2_held_nd(ectx, spec, AS_DECL1);
    for (const lis_cell *c = decls ? ptglnd(ectx, &pl_diana, decls, AS_LIST) : nullptr; c; c = c->next) {
        const auto d = static_cast<uint32_t>(c->value);
        if (trekin(ectx, d) != D_PRAGMA || strcasecmp(ph2_text_of(ectx, ptg_nd(ectx, &pl_diana, d, A_ID)), "RESTRICT_REFERENCES") != 0)
            continue;
        const lis_cell *arguments = ptglnd(ectx, &pl_diana, d, AS_P_ASS);
        const uint32_t first = arguments ? static_cast<uint32_t>(arguments->value) : 0;
        const uint32_t named = ph2_held_nd(ectx, first, S_DEFN);
        // The result is ORed into a caller's effects in name_rule, so just the four effect bits
        // are given out.
        if (named && trekin(ectx, named) == DI_PACKA)
            return ph2_pragma_purity(ectx, d) & 0x0F;
    }
    return 0x0F;
}

// Initialisation consists of the initial values of variables in the specification and the body,
// followed by the body's statements. Walking with own set exempts the package's own variables, but
// only in this code itself: subprograms it calls are walked by ph2_purity_of with own at 0.
uint32_t ph2_package_init_purity(ph2_context *ctx, uint32_t specification, uint32_t block)
{
    psi_engine_context *ectx = ctx->ectx;
    uint32_t flags = 0;
    const auto values = [&](uint32_t list) {
        for (const lis_cell *c = list ? ptglnd(ectx, &pl_diana, list, AS_LIST) : nullptr; c; c = c->next) {
            const auto d = static_cast<uint32_t>(c->value);
            // Variables without an initial value contribute nothing. Values are walked as reads,
            // with no callee yet in progress.
            if (trekin(ectx, d) == D_VAR && ph2_held_nd(ectx, d, A_OBJECT))
                walk(ectx, ph2_held_nd(ectx, d, A_OBJECT), &flags, 1, 0, nullptr, 1);
        }
    };
    values(ph2_held_nd(ectx, specification, AS_DECL1));
    values(ph2_held_nd(ectx, block, AS_ITEM));
    if (const uint32_t statements = ph2_held_nd(ectx, block, AS_STM))
        walk(ectx, statements, &flags, 0, 0, nullptr, 1);
    // Drops the OUT_FORMAL bits that called subprograms may have added.
    return flags & 0x0F;
}

// Finds the declaration by searching the specification of the cursor's package for the Q_C_DECL
// that holds this identifier. ph2_check_restrict_refs needs it for a cursor whose A_UP is empty.
uint32_t ph2_cursor_decl_of(ph2_context *ctx, uint32_t cursor)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!cursor || trekin(ectx, cursor) != QI_CURSO)
        return 0;
    const uint32_t package = ph2_held_nd(ectx, cursor, S_FRAME);
    const uint32_t decls = ph2_held_nd(ectx, ph2_held_nd(ectx, package, S_SPEC), AS_DECL1);
    for (const lis_cell *c = decls ? ptglnd(ectx, &pl_diana, decls, AS_LIST) : nullptr; c; c = c->next) {
        const auto d = static_cast<uint32_t>(c->value);
        if (trekin(ectx, d) == Q_C_DECL && ph2_held_nd(ectx, d, A_D_) == cursor)
            return d;
    }
    return 0;
}

void ph2_check_restrict_refs(ph2_context *ctx, uint32_t specification, uint32_t block)
{
    psi_engine_context *ectx = ctx->ectx;
    if (!block || trekin(ectx, block) != D_BLOCK)
        pppjmp(ectx, INTERNAL_SEMANTIC_NOT_BLOCK, block, 0);
    if (!specification || trekin(ectx, specification) != D_P_SPEC)
        pppjmp(ectx, INTERNAL_SEMANTIC_NOT_PACKAGE_SPECIFICATION, specification, 0);
    bool package_known = false;
    uint32_t package_purity = 0;
    const auto package_flags = [&] {
        if (!package_known)
            package_purity = ph2_package_init_purity(ctx, specification, block);
        package_known = true;
        return package_purity;
    };
    const uint32_t decls = ph2_held_nd(ectx, specification, AS_DECL1);
    for (const lis_cell *c = decls ? ptglnd(ectx, &pl_diana, decls, AS_LIST) : nullptr; c; c = c->next) {
        const auto pragma = static_cast<uint32_t>(c->value);
        if (trekin(ectx, pragma) != D_PRAGMA ||
            strcasecmp(ph2_text_of(ectx, ptg_nd(ectx, &pl_diana, pragma, A_ID)), "RESTRICT_REFERENCES") != 0)
            continue;
        const lis_cell *arguments = ptglnd(ectx, &pl_diana, pragma, AS_P_ASS);
        const uint32_t first = arguments ? static_cast<uint32_t>(arguments->value) : 0;
        if (!first || trekin(ectx, first) != DI_U_NAM)
            pppjmp(ectx, INTERNAL_SEMANTIC_NOT_BLOCK, pragma, 0);
        uint32_t named = ph2_held_nd(ectx, first, S_DEFN);
        if (!named) {
            // The specification's analysis leaves the name as written: it names the package
            // or the latest subprogram or cursor of that name declared before the pragma.
            const uint32_t package = ph2_held_nd(ectx, ph2_held_nd(ectx, specification, A_UP), A_ID);
            // The package's own name is tried first; when it matches, the search through earlier
            // declarations is skipped.
            const bool package_named = package && strcasecmp(ph2_text_of(ectx, package), ph2_text_of(ectx, first)) == 0;
            if (package_named)
                named = package;
            for (const lis_cell *e = decls ? ptglnd(ectx, &pl_diana, decls, AS_LIST) : nullptr; e && e != c && !package_named;
                 e = e->next) {
                const uint32_t designator = ph2_held_nd(ectx, static_cast<uint32_t>(e->value), A_D_);
                if (designator && strcasecmp(ph2_text_of(ectx, designator), ph2_text_of(ectx, first)) == 0)
                    named = designator;
            }
        }
        const uint32_t allowed = ph2_pragma_purity(ectx, pragma);
        if (named && trekin(ectx, named) == DI_PACKA) {
            // What is left is done but not allowed. With WNDS alone allowed is 0x07, so an
            // initialisation of 0x0C leaves 0x08, the database write, and gives 452.
            if (package_flags() & ~allowed)
                ph2_error_image(ctx, 452, 3, pragma, 0, first);
            continue;
        }
        // A nonzero location, such as interface_pragma stores, exempts the subprogram from the
        // check against a body.
        if (!named || ph2_held_u4(ectx, named, S_LOCATI) != 0)
            continue;
        uint32_t declaration = ph2_held_nd(ectx, named, A_UP);
        if (!declaration)
            declaration = ph2_cursor_decl_of(ctx, named);
        if (!declaration)
            ph2_error_image(ctx, 452, 3, pragma, 0, first);
        const uint32_t dk = trekin(ectx, declaration);
        // Only subprogram and cursor declarations can be matched with a body below.
        if (dk != D_S_DECL && dk != Q_C_DECL)
            continue;
        const uint32_t items = ph2_held_nd(ectx, block, AS_ITEM);
        for (const lis_cell *i = items ? ptglnd(ectx, &pl_diana, items, AS_LIST) : nullptr; i; i = i->next) {
            const auto body = static_cast<uint32_t>(i->value);
            const uint32_t bk = trekin(ectx, body);
            // ph2_same_subprogram pairs the declaration with its body, so other items, including
            // bodies of other overloads, are passed over.
            if ((bk != D_S_BODY && bk != Q_C_BODY) || !ph2_same_subprogram(ctx, declaration, body))
                continue;
            // A first call can also run the package's initialisation, so its effects count against
            // each restricted subprogram.
            const uint32_t actual = ph2_purity_flags(ectx, ph2_held_nd(ectx, body, A_D_)) | package_flags();
            if (actual & ~allowed & 0x0F)
                ph2_error_image(ctx, 452, 3, body, 0, first);
        }
    }
}

} // extern "C"
