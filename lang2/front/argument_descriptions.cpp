// The argument descriptions a host shows as the parameter lists of the subprograms a unit
// offers to callers: each subprogram of a package specification, or a stand-alone procedure or
// function, recorded argument by argument in the unit's library-cache object, composite
// arguments followed by their components one level deeper.
#include "front.h"
#include "internal_errors.h"
#include "semantic_internal.h"

#include "diana.h"
#include "library_cache.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Argument type codes by standard-type-cache entry.
const uint16_t type_codes[12] = {252, 12, 2, 29, 1, 96, 8, 23, 106, 69, 29, 24};

// The values are bits of one mask: an IN argument with a default is 5, and an IN OUT argument is
// 12. FLAG_TABLE and FLAG_RECORD mark a composite's own entry and are taken off for its
// components.
enum { FLAG_DEFAULT = 1, FLAG_TABLE = 2, FLAG_IN = 4, FLAG_OUT = 8, FLAG_RECORD = 16 };

// The whole-number value of a bound: a literal's text, or the value the analysis gave it.
int32_t bound_value(psi_engine_context *ectx, uint32_t bound)
{
    // A missing bound, or one that is not a numeric literal node, counts as 0, so the length,
    // precision or scale taken from it is 0 as well.
    if (!bound || trekin(ectx, bound) != D_NUMERI)
        return 0;
    const char *text = ptg_tx(ectx, &pl_diana, bound, L_NUMREP);
    if (text && *text)
        return static_cast<int32_t>(std::strtol(text, nullptr, 10));
    return static_cast<int32_t>(phd_node_value(ectx, bound));
}

// The type a type mark names: a subtype indication's own node, a type's or subtype's definition.
uint32_t type_of_mark(psi_engine_context *ectx, uint32_t mark)
{
    if (!mark)
        return 0;
    // A constrained mark is returned whole, because its constraint carries the length or precision
    // that the argument record needs. Following the name to its definition would lose it.
    if (trekin(ectx, mark) == D_CONSTR)
        return mark;
    const uint32_t decl = ph2_held_nd(ectx, mark, S_DEFN);
    return ph2_held_nd(ectx, decl, S_T_SPEC);
}

// Whether the type comes from a subtype or type named FLOAT, along its parent chain.
bool derives_from_float(psi_engine_context *ectx, uint32_t type)
{
    const auto named_float = [&](uint32_t decl) {
        // The name sits on the declaration's identifier node, so a declaration is first exchanged
        // for that node. Nodes of any other kind have no name to compare and answer false.
        if (decl && (trekin(ectx, decl) == D_SUBTYP || trekin(ectx, decl) == D_TYPE))
            decl = ptg_nd(ectx, &pl_diana, decl, A_ID);
        const char *name = decl && (trekin(ectx, decl) == DI_SUBTY || trekin(ectx, decl) == DI_TYPE)
                               ? ptg_tx(ectx, &pl_diana, decl, L_SYMREP)
                               : nullptr;
        return name && strcasecmp(name, "FLOAT") == 0;
    };
    // The step limit ends the search should the parent chain lead back to itself.
    for (int steps = 0; type && steps < 1000; ++steps, type = phd_parent_type(ectx, type)) {
        if (named_float(ph2_held_nd(ectx, type, A_UP)))
            return true;
        // A constrained type is also checked through the type it names, since FLOAT may appear
        // there rather than in the declaration above it.
        if (trekin(ectx, type) == D_CONSTR && named_float(ph2_held_nd(ectx, ptg_nd(ectx, &pl_diana, type, A_NAME), S_DEFN)))
            return true;
    }
    return false;
}

void describe(psi_engine_context *ectx, pl_library_unit *unit, const pci_argument_record &r)
{
    // The signed scale is passed as an unsigned byte, so -127 goes out as 129.
    kglain(ectx->kctx, unit->object, nullptr, r.name, r.name_length, r.position, r.level, r.type_code, r.length,
           r.precision, static_cast<uint8_t>(r.scale), r.radix, r.flags);
}

} // namespace

extern "C" {

// Records one argument and moves record->position on by one, however many components it has.
// Components are described through a separate copy one level deeper, by recursion here or in
// pcikar_record_parameters, so the caller's level and numbering stay intact.
void pcikar_record_argument(psi_engine_context *ectx, uint32_t type, pci_argument_record *record)
{
    pl_library_unit *unit = ectx->unit;
    int32_t family = 0;
    uint8_t predefined = 0;
    uint32_t constraint = 0, word = 0;
    const uint32_t base = type ? phd_type_family_walk(ectx, type, &family, &predefined, &constraint, &word, 0) : 0;
    const uint32_t base_kind = base ? trekin(ectx, base) : 0;
    // An absent type has base kind 0 and so takes this branch, where it is recorded with type code
    // 0.
    if (base_kind != D_ARRAY && base_kind != Q_TABLE && base_kind != D_RECORD && base_kind != Q_CURSOR) {
        record->length = 0;
        record->precision = 0;
        record->scale = 0;
        record->radix = 0;
        // The bounds test protects the 12-entry table; a type that is not predefined, or a family
        // outside the table, gets code 0.
        record->type_code = predefined && family >= 0 && family < 12 ? type_codes[family] : 0;
        const uint32_t range = constraint && trekin(ectx, constraint) == D_RANGE ? constraint : 0;
        if (range && predefined && family == PH2_TC_NUMBER) {
            record->length = 22;
            record->radix = 10;
            // With both bounds the first is the precision and the second the scale: bounds 10 and
            // 2 give precision 10, scale 2. Without a first bound the type must come from FLOAT;
            // the second bound is then the precision, and scale -127 marks the case.
            if (const uint32_t first = ptg_nd(ectx, &pl_diana, range, A_EXP1)) {
                record->precision = static_cast<uint8_t>(bound_value(ectx, first));
                record->scale = static_cast<int8_t>(bound_value(ectx, ptg_nd(ectx, &pl_diana, range, A_EXP2)));
            } else {
                if (!derives_from_float(ectx, type))
                    pppjmp(ectx, INTERNAL_ARGUMENT_TYPE_NOT_FLOAT, type, 0);
                record->scale = -127;
                record->precision = static_cast<uint8_t>(bound_value(ectx, ptg_nd(ectx, &pl_diana, range, A_EXP2)));
            }
        } else if (range && predefined &&
                   (family == PH2_TC_VARCHAR2 || family == PH2_TC_CHAR || family == PH2_TC_LONG ||
                    family == PH2_TC_RAW || family == PH2_TC_MLSLABEL || family == PH2_TC_ROWID)) {
            // For these types the upper bound of the range is the length: a VARCHAR2 with upper
            // bound 30 is recorded with length 30.
            record->length = static_cast<uint32_t>(bound_value(ectx, ptg_nd(ectx, &pl_diana, range, A_EXP2)));
        }
        describe(ectx, unit, *record);
        ++record->position;
        return;
    }
    pci_argument_record parts = *record;
    record->type_code = base_kind == Q_CURSOR ? 102 : 0;
    if (base_kind == D_ARRAY)
        record->flags |= FLAG_TABLE;
    else if (base_kind != Q_CURSOR)
        record->flags |= FLAG_RECORD;
    record->length = 0;
    record->precision = 0;
    record->scale = 0;
    record->radix = 0;
    describe(ectx, unit, *record);
    ++record->position;
    // Components inherit the mode and default bits but not the composite marks: an IN table with
    // flags 6 passes on 4.
    parts.flags = static_cast<uint8_t>(record->flags & ~(FLAG_TABLE | FLAG_RECORD));
    parts.level = static_cast<uint16_t>(record->level + 1);
    parts.position = 1;
    parts.name = nullptr;
    parts.name_length = 0;
    if (base_kind == D_ARRAY) {
        // A table has one component, its element type, recorded without a name at position 1 of
        // the next level.
        pcikar_record_argument(ectx, ptg_nd(ectx, &pl_diana, base, A_NAME), &parts);
    } else if (base_kind == Q_CURSOR) {
        // A cursor type without a return type describes no row.
        if (const uint32_t row = type_of_mark(ectx, ptg_nd(ectx, &pl_diana, base, A_NAME_V)))
            pcikar_record_argument(ectx, phd_predef_ancestor(ectx, row), &parts);
    } else {
        // The fields of a record are walked as if they were a parameter list, which supplies their
        // names and numbers them from 1.
        pcikar_record_parameters(ectx, base, &parts);
    }
}

void pcikar_record_parameters(psi_engine_context *ectx, uint32_t list, pci_argument_record *record)
{
    for (lis_cell *c = list ? ptglnd(ectx, &pl_diana, list, AS_LIST) : nullptr; c; c = c->next) {
        const auto element = static_cast<uint32_t>(c->value);
        const uint32_t designator = ph2_held_nd(ectx, element, A_D_);
        // Subprogram declarations in the list are not arguments; they are skipped without using up
        // a position.
        if (trekin(ectx, element) == D_S_DECL && designator &&
            (trekin(ectx, designator) == DI_PROC || trekin(ectx, designator) == DI_FUNCT))
            continue;
        const auto id = static_cast<uint32_t>(lis_first_value(ectx, ptglnd(ectx, &pl_diana, element, AS_ID)));
        const char *name = id ? ptg_tx(ectx, &pl_diana, id, L_SYMREP) : nullptr;
        record->name = name;
        record->name_length = static_cast<uint8_t>(name ? std::strlen(name) : 0);
        switch (id ? trekin(ectx, id) : 0) {
        case DI_IN:
            // Only an IN parameter is examined for an initial expression, so FLAG_DEFAULT never
            // goes with FLAG_OUT here.
            record->flags = static_cast<uint8_t>(FLAG_IN | (ptg_nd(ectx, &pl_diana, id, S_INIT_E) ? FLAG_DEFAULT : 0));
            break;
        case DI_IN_OU:
            record->flags = FLAG_IN | FLAG_OUT;
            break;
        case DI_OUT:
            record->flags = FLAG_OUT;
            break;
        // A record's field has no mode of its own, so the flags inherited from the enclosing
        // argument stay in place.
        default:
            break;
        }
        // A record's fields are typed by their declaration.
        uint32_t type = ph2_held_nd(ectx, id, S_OBJ_TY);
        if (!type)
            type = ph2_held_nd(ectx, element, A_TYPE_S);
        // This call also advances the position, so the loop must not do it again.
        pcikar_record_argument(ectx, type, record);
    }
}

void pcikar_record_subprogram(psi_engine_context *ectx, uint32_t subprogram, pci_argument_record *record,
                              int stand_alone)
{
    const uint32_t designator = ptg_nd(ectx, &pl_diana, subprogram, A_D_);
    const uint32_t spec = ph2_held_nd(ectx, designator, S_SPEC);
    const uint32_t parameters = spec ? ptg_nd(ectx, &pl_diana, spec, AS_P_) : 0;
    const bool has_parameters = parameters && ptglnd(ectx, &pl_diana, parameters, AS_LIST);
    const bool function = spec && trekin(ectx, spec) == D_F_;
    // A stand-alone procedure without parameters leaves no entry at all, whereas a package's
    // subprogram without parameters still gets one from kglasi below.
    if (stand_alone && !function && !has_parameters)
        return;
    const char *name = stand_alone ? nullptr : ptg_tx(ectx, &pl_diana, designator, L_SYMREP);
    // The subprogram must be entered before its arguments: the later kglain calls carry the unit's
    // object but no subprogram name, so only the order ties them to it.
    kglasi(ectx->kctx, ectx->unit->object, name, static_cast<uint8_t>(name ? std::strlen(name) : 0));
    // The same record serves every subprogram of a package, so what the previous one left must be
    // cleared.
    std::memset(record, 0, sizeof *record);
    if (function) {
        record->flags = FLAG_OUT;
        // The return value takes position 0 and has no name, so parameters start at 1 either way:
        // a function with two parameters records positions 0, 1 and 2.
        record->position = 0;
        pcikar_record_argument(ectx, type_of_mark(ectx, ptg_nd(ectx, &pl_diana, spec, A_NAME_V)), record);
    }
    record->position = 1;
    pcikar_record_parameters(ectx, parameters, record);
}

int32_t pcikar_record_args(psi_engine_context *ectx, pl_library_unit *unit)
{
    const uint32_t body = ptg_nd(ectx, &pl_diana, pl_udp(ectx, unit), A_UNIT_B);
    const uint32_t kind = body ? trekin(ectx, body) : 0;
    // Answers 5 when the unit has no library-cache object or is neither a package specification
    // nor a subprogram body; nothing is recorded then.
    if (!unit->object || (kind != D_P_DECL && kind != D_S_BODY))
        return 5;
    pci_argument_record record{};
    if (kind == D_S_BODY) {
        pcikar_record_subprogram(ectx, body, &record, 1);
        return 0;
    }
    const uint32_t spec = ptg_nd(ectx, &pl_diana, body, A_PACKAG);
    const uint32_t decls = spec ? ptg_nd(ectx, &pl_diana, spec, AS_DECL1) : 0;
    for (lis_cell *c = decls ? ptglnd(ectx, &pl_diana, decls, AS_LIST) : nullptr; c; c = c->next)
        if (trekin(ectx, static_cast<uint32_t>(c->value)) == D_S_DECL)
            pcikar_record_subprogram(ectx, static_cast<uint32_t>(c->value), &record, 0);
    return 0;
}

} // extern "C"
