// Overload resolution and calls: whether a value of one type serves where another is expected
// (same family group, implicit conversion, not at all), the choice of the one subprogram a
// call means among its visible declarations, the rewrite of a resolved call into formal order
// with defaults filled in, and the comparisons whose right side is a list or a range.
#include "semantic_internal.h"
#include "internal_errors.h"

#include <vector>
#include <unordered_map>
#include <cstring>
#include <strings.h>

namespace {

// Family rows: bit n stands for family n of the target. Row A is the same group, row B what
// an implicit conversion reaches.
const uint32_t same_group[12] = {0x1, 0x2, 0x40C, 0x40C, 0x2F0, 0x2F0, 0x2F0, 0x2F0, 0x100, 0x2F0, 0x40C, 0};
// A value's family picks the row and the target's family picks the bit, in both tables. The two
// are read together: ph2_type_match asks same_group first, but even a family of the same group
// matches only if its bit is in this row too. From family 6 to family 9, same_group has 0x2F0,
// which holds bit 9, while this row has 0xF0, which does not, so the pair fails.
const uint32_t convertible[12] = {0x1, 0x72, 0x47C, 0x47C, 0x7FE, 0x7FE, 0xF0, 0xF0, 0x130, 0x230, 0x47C, 0};
const uint32_t CHARACTER_FAMILIES = 0x2F0, DATE_FAMILY = 0x2;

// Bits gathered in formal_slot::match. Some class the actual (literal, NULL, named), some tell
// what the type match needed, and some mark faults that report turns into messages. Bit 31 must
// stay free here, because the actual_classes entries use it as their "known" mark.
enum : uint32_t {
    M_POSITION = 0x1, M_NAMED = 0x2, M_DEFAULT = 0x4, M_BASE_DIFFERS = 0x8, M_CONVERSION = 0x10, M_NULL = 0x20,
    M_NUMERIC_LITERAL = 0x40, M_INTEGER = 0x80, M_DECIMAL = 0x100, M_STRING = 0x200, M_ENUM = 0x400,
    M_TO_CHARACTER = 0x800, M_TO_DATE = 0x1000, M_FROM_DATE = 0x2000, M_FROM_NUMBER = 0x4000,
    M_NULL_COMPOSITE = 0x8000, M_TABLE_ELEMENTS = 0x10000, M_NOT_WRITABLE = 0x20000, M_NOT_READABLE = 0x40000,
    M_NAMED_VARIADIC = 0x80000, M_POSITIONAL_AFTER_NAMED = 0x100000, M_NO_SUCH_FORMAL = 0x200000,
    M_NAMED_TWICE = 0x400000, M_NOT_ASSIGNABLE = 0x1000000, M_INCOMPATIBLE = 0x2000000, M_CURSOR = 0x4000000,
    M_PACKAGE_DEFAULT = 0x8000000
};
// Bits of candidate_slot::status. ST_OUT is the mask of what takes a candidate out of the running.
// It holds ST_TIE_DROPPED but not ST_CONVERSION (0x100), since a candidate that needs conversions
// can still win when none matches exactly.
enum : uint16_t {
    ST_MISMATCH = 0x1, ST_NOT_PROCEDURE = 0x2, ST_NOT_FUNCTION = 0x4, ST_COUNT = 0x8, ST_TIE_DROPPED = 0x20,
    ST_NOT_FIRST = 0x40, ST_CONVERSION = 0x100, ST_NOT_CALLABLE = 0x200, ST_OUT = 0x27F
};

bool composite(psi_engine_context *ectx, uint32_t type)
{
    const uint32_t kind = type ? trekin(ectx, type) : 0;
    return kind == D_ARRAY || kind == D_RECORD || kind == Q_CURSOR;
}

// Gives -1 for a missing type, a type without a family and a family outside 0 to 10. Callers may
// therefore use any result that is not negative as a row of the family tables and as a shift
// count.
int32_t family_of(psi_engine_context *ectx, uint32_t type)
{
    int32_t family = -1;
    uint8_t has = 0;
    if (type)
        phd_type_family(ectx, type, &family, &has);
    return has && family >= 0 && family <= 10 ? family : -1;
}

uint32_t root_of(psi_engine_context *ectx, uint32_t type)
{
    return type ? phd_predef_ancestor(ectx, type) : 0;
}

// Walks the two field lists in step and answers 2 or 0, never 1: a record cannot be converted
// field by field, so one field pair that needs a conversion spoils the whole match. Names of
// fields play no part. Lists of unequal length fail, because one cursor is left over at the end,
// and two empty lists match.
int fields_match(psi_engine_context *ectx, uint32_t a, uint32_t b)
{
    const lis_cell *x = ptglnd(ectx, &pl_diana, a, AS_LIST), *y = ptglnd(ectx, &pl_diana, b, AS_LIST);
    int all_exact = 1;
    for (; x && y; x = x->next, y = y->next) {
        if (!x->value)
            pppjmp(ectx, INTERNAL_OVERLOAD_FIRST_EMPTY, a, 0);
        if (!y->value)
            pppjmp(ectx, INTERNAL_OVERLOAD_SECOND_EMPTY, b, 0);
        // A field declaration is typed by its identifier.
        const auto field = [&](uint32_t f) {
            const uint32_t id = ph2_first_identifier(ectx, f);
            return phd_predef_family_spec(ectx, phd_type_of(ectx, id ? id : f));
        };
        const uint32_t ta = field(static_cast<uint32_t>(x->value)), tb = field(static_cast<uint32_t>(y->value));
        uint8_t group = 0;
        int32_t code = 0;
        const int level = ph2_type_match(ectx, ta, tb, &group, &code, nullptr);
        if (level == 0)
            return 0;
        // Types of one group may still carry a conversion code between them, so level 2 alone is
        // not enough for a field.
        if (level != 2 || phd_conversion_code(ectx, ta, tb) != 0)
            all_exact = 0;
    }
    return x || y ? 0 : all_exact ? 2 : 0;
}

// The working record of one resolution, from the call heap.
struct formal_slot {
    uint16_t actual;      // 1-based, 0 for the default
    uint32_t passed_type;
    // Bit 1 says the actual can be read, bit 2 that it can be written, bit 4 that rank should
    // compare array elements instead of whole types. A default gets 1, as it can only be read.
    uint16_t passed_flags;
    uint32_t formal_type;
    uint32_t match;
    uint32_t mode;        // D_IN, D_IN_OUT, D_OUT
    uint32_t formal;      // the formal's declaration node
};
struct candidate_slot {
    uint32_t node;
    uint16_t status;
    // For a variadic candidate this is the number of actuals, not the number of declared formals.
    uint16_t formal_count;
    formal_slot *formals;
};
struct ovl_record {
    const char *name;
    uint32_t call;
    // Bit 1 asks for a function, bit 2 for a procedure. At least one must be set when there are
    // candidates, or rank raises an internal error.
    uint32_t context;
    uint16_t actual_count;
    const uint32_t *actual_nodes;
    const uint32_t *actual_types;
    // Each actual's class against its own type, worked out when a candidate first takes it:
    // it is the same for every candidate. Bit 31 of an entry marks it known.
    uint32_t *actual_classes;
    const char *const *actual_names;
    const int32_t *name_lengths;
    const uint32_t *actual_flags;
    uint16_t candidate_count;
    candidate_slot *candidates;
    // An index into candidates that means something only while solutions is 1. During rank it
    // merely holds the last match seen.
    int16_t chosen;
    uint16_t solutions;
    // Set when no candidate matched exactly, which lets those marked ST_CONVERSION into the
    // tie-breaks.
    uint8_t conversion_pass;
};

// The header of a subprogram identifier: its S_SPEC, else the header of its declaration.
uint32_t header_of(psi_engine_context *ectx, uint32_t id)
{
    if (const uint32_t spec = ph2_held_nd(ectx, id, S_SPEC))
        return spec;
    return ph2_held_nd(ectx, ph2_held_nd(ectx, id, A_UP), A_HEADER);
}

// The upper 16 bits of a node number are the slot of the unit it lives in, so this needs no access
// to the tree. Node 0 belongs to no unit and gives false.
bool in_base_unit(psi_engine_context *ectx, uint32_t node)
{
    return node && (node >> 16) == ectx->base_unit_slot;
}

// The class bits an actual's own node gives (named, a literal, NULL); false for a named
// actual without its value, which takes no bits of its type.
bool node_class(psi_engine_context *ectx, uint32_t actual, uint32_t &bits)
{
    bits = 0;
    if (actual && trekin(ectx, actual) == D_ASSOC) {
        bits = M_NAMED;
        actual = ptg_nd(ectx, &pl_diana, actual, A_ACTUAL);
        // The caller sees M_NAMED alone here. actual_class then stops before it looks at the type,
        // and standard_call_key records the case with bit 31.
        if (!actual)
            return false;
    }
    switch (actual ? trekin(ectx, actual) : 0) {
    case D_INTEGE:
    case D_U_INTE:
        bits |= M_NUMERIC_LITERAL | M_INTEGER;
        break;
    case D_NULL_A:
        bits |= M_NULL;
        break;
    case D_NUMERI:
        bits |= M_NUMERIC_LITERAL | M_DECIMAL;
        break;
    case D_STRING:
        bits |= M_STRING;
        break;
    case DS_ENUM_:
        bits |= M_ENUM;
        break;
    default:
        break;
    }
    return true;
}

// Joins what the node says with what the type says. A literal 3 gets M_NUMERIC_LITERAL and
// M_INTEGER from its node, and a variable in the NUMBER family gets only M_DECIMAL, from its type.
// The literal bit thus comes from the node alone, which is how rank tells a literal from a
// variable of the same type.
uint32_t actual_class(psi_engine_context *ectx, uint32_t actual, uint32_t type)
{
    uint32_t bits = 0;
    if (!node_class(ectx, actual, bits))
        return bits;
    // The "type" may itself be a NULL literal's node: match_ordinary passes the default expression
    // as the type when it is a NULL without one.
    if (type && trekin(ectx, type) == D_NULL_A)
        bits |= M_NULL;
    else if (type) {
        const int32_t family = family_of(ectx, type);
        if (family == PH2_TC_BINARY_INTEGER)
            bits |= M_INTEGER;
        else if (family == PH2_TC_NUMBER)
            bits |= M_DECIMAL;
        if (trekin(ectx, root_of(ectx, type)) == Q_CURSOR)
            bits |= M_CURSOR;
    }
    return bits;
}

// Walks the whole default expression and stops at the first used name whose definition is a
// variable framed by a package. The walk state is released on both outcomes, since the loop ends
// through its condition and not by a return.
bool default_uses_package_var(psi_engine_context *ectx, uint32_t expression)
{
    if (!expression)
        return false;
    ptf_state *walk = ptf_state_new(ectx);
    ptf_state_set(ectx, walk, expression);
    bool found = false;
    for (uint32_t n = ptf_state_next(ectx, walk); n && !found; n = ptf_state_next(ectx, walk)) {
        if (trekin(ectx, n) != DI_U_NAM)
            continue;
        const uint32_t d = ptg_nd(ectx, &pl_diana, n, S_DEFN);
        const uint32_t frame = d && trekin(ectx, d) == DI_VAR ? ph2_held_nd(ectx, d, S_FRAME) : 0;
        found = frame && trekin(ectx, frame) == DI_PACKA;
    }
    ptf_state_free(ectx, walk);
    return found;
}

void take_actual(psi_engine_context *ectx, ovl_record &r, formal_slot &f, uint16_t i, uint32_t extra)
{
    f.actual = static_cast<uint16_t>(i + 1);
    f.passed_type = r.actual_types[i];
    f.passed_flags = static_cast<uint16_t>(r.actual_flags[i]);
    // A reference into the shared array, so that the class worked out for the first candidate is
    // kept for the later ones. The mark in bit 31 is needed because a class of 0 is a valid
    // result, and it is masked off before the bits go into match.
    uint32_t &known = r.actual_classes[i];
    if (!(known & 0x80000000u))
        known = 0x80000000u | actual_class(ectx, r.actual_nodes ? r.actual_nodes[i] : 0, f.passed_type);
    f.match |= extra | (known & 0x7FFFFFFFu);
}

// A formal as a candidate's header declares it: its declaration, type and mode.
struct declared_formal {
    uint32_t formal, type, mode;
};

// What a resolution hands its caller: the chosen subprogram, its formal count and type
// relation, each formal's SQL type code, and for each actual its formal's position and its
// passing flags (position 0xFFFF: the actual took no formal and its outputs stay as they were).
struct resolution {
    uint32_t chosen = 0;
    uint16_t formal_count = 0;
    int32_t relation = 0;
    std::vector<uint16_t> sql_types;
    std::vector<uint16_t> positions;
    std::vector<uint32_t> passing;
};

struct key_hash {
    size_t operator()(const std::vector<uint32_t> &key) const
    {
        // Folds the words in order, so the same words in another order normally hash differently.
        // A collision costs only time, because the map still compares whole keys.
        uint64_t h = 1469598103934665603ull;
        for (const uint32_t v : key)
            h = (h ^ v) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};

// The formals of STANDARD's subprograms, read once while STANDARD cannot change under the
// analysis (the engine context's type_step names that time), and the resolutions of calls
// whose candidates and actual types all lie in STANDARD: with nothing of the unit itself in
// sight, such a call ("+" over two NUMBERs, say) resolves the same way every time it is met.
struct standard_formals {
    // 0 means nothing is cached yet. standard_cache_of refuses a type_step of 0, so this start
    // value can never pass for a current step.
    uint32_t step = 0;
    std::unordered_map<uint32_t, std::vector<declared_formal>> by_candidate;
    std::unordered_map<std::vector<uint32_t>, resolution, key_hash> resolutions;
    // Facts about a chosen subprogram, stored by ph2_keep_choice and read back by
    // ph2_known_choice. This code only holds them and never looks inside.
    std::unordered_map<uint32_t, ph2_standard_choice> choices;
};
// Each thread has its own cache, so no lock is needed. Only the step number is compared, not the
// engine context, so a number must stand for one step within a thread.
thread_local standard_formals standard_cache;

// The cache for the engine context's compile step, emptied when the step is a new one; null
// while STANDARD's types are not held for the step.
standard_formals *standard_cache_of(psi_engine_context *ectx)
{
    if (ectx->type_specs_state != 2 || !ectx->type_step)
        return nullptr;
    // The maps are keyed by node numbers, which say nothing about another step's nodes. All three
    // are therefore emptied together, and before the new step number is stored.
    if (standard_cache.step != ectx->type_step) {
        standard_cache.by_candidate.clear();
        standard_cache.resolutions.clear();
        standard_cache.choices.clear();
        standard_cache.step = ectx->type_step;
    }
    return &standard_cache;
}

// Into the call heap, so that an error raised on the way leaves nothing behind.
uint16_t read_formals(psi_engine_context *ectx, uint32_t candidate, declared_formal **out)
{
    const uint32_t header = header_of(ectx, candidate);
    const lis_cell *params = header ? ptglnd(ectx, &pl_diana, ptg_nd(ectx, &pl_diana, header, AS_P_), AS_LIST) : nullptr;
    // An index table's method takes its table from the selection's prefix: its first formal
    // is not matched by an actual.
    const pl_library_unit *owner = pk_unit_of_node(ectx, candidate);
    if (params && owner && owner->name && strcasecmp(owner->name, "PLITBLM") == 0)
        params = params->next;
    // The list is walked twice, first to size the array and then to fill it. The array belongs to
    // the call heap, so whoever wants to keep the formals beyond the call must copy them, as
    // formals_of does for the cache.
    uint16_t n = 0;
    for (const lis_cell *p = params; p; p = p->next)
        ++n;
    *out = static_cast<declared_formal *>(ph2_call_alloc(ectx, sizeof(declared_formal) * n, "ph2os:PH2OALLOC"));
    uint16_t k = 0;
    for (const lis_cell *p = params; p; p = p->next, ++k) {
        const auto decl = static_cast<uint32_t>(p->value);
        // A formal's declaration holds a list of identifiers, of which the first gives the type.
        // The mode is simply the kind of the declaration node: D_IN, D_IN_OUT or D_OUT.
        const uint32_t id = static_cast<uint32_t>(lis_first_value(ectx, ptglnd(ectx, &pl_diana, ptg_nd(ectx, &pl_diana, decl, AS_ID), AS_LIST)));
        (*out)[k] = {decl, ph2_held_nd(ectx, id, S_OBJ_TY), trekin(ectx, decl)};
    }
    return n;
}

// Prepares a candidate's slots before any actual is placed. An ordinary subprogram gets one slot
// for each declared formal. A variadic one gets one slot for each actual, made by cutting the
// declared formals short or by repeating the last of them.
void formals_of(psi_engine_context *ectx, candidate_slot &c, uint16_t count_wanted, bool variadic)
{
    const uint32_t header = header_of(ectx, c.node);
    const declared_formal *declared_formals = nullptr;
    uint16_t declared = 0;
    standard_formals *cache = (c.node >> 16) == ectx->base_unit_slot ? standard_cache_of(ectx) : nullptr;
    if (cache) {
        auto known = cache->by_candidate.find(c.node);
        if (known == cache->by_candidate.end()) {
            declared_formal *read = nullptr;
            const uint16_t n = read_formals(ectx, c.node, &read);
            // The vector makes a lasting copy of the call heap's array. The pointer taken from it
            // below stays valid for the rest of this function, as nothing more is inserted.
            known = cache->by_candidate.emplace(c.node, std::vector<declared_formal>(read, read + n)).first;
        }
        declared_formals = known->second.data();
        declared = static_cast<uint16_t>(known->second.size());
    } else {
        declared_formal *read = nullptr;
        declared = read_formals(ectx, c.node, &read);
        declared_formals = read;
    }
    c.formal_count = variadic ? count_wanted : declared;
    // Sized for the larger of the two counts, so a variadic call with fewer actuals than declared
    // formals still has a slot for every declared one.
    c.formals = static_cast<formal_slot *>(
        ph2_call_alloc(ectx, sizeof(formal_slot) * (c.formal_count > declared ? c.formal_count : declared), "ph2os:PH2OALLOC"));
    const uint16_t taken = variadic && c.formal_count < declared ? c.formal_count : declared;
    for (uint16_t k = 0; k < taken; ++k) {
        c.formals[k].formal = declared_formals[k].formal;
        c.formals[k].formal_type = declared_formals[k].type;
        c.formals[k].mode = declared_formals[k].mode;
    }
    if (variadic && declared && c.formal_count > declared) {
        const bool decode = strcasecmp(ph2_text_of(ectx, c.node), "DECODE") == 0;
        const uint16_t group = decode ? 2 : 1;
        // Repeats the last formal, or the last pair for DECODE. With 4 declared formals and 7
        // actuals, DECODE's slots 4, 5 and 6 copy formals 2, 3 and 2. An ordinary variadic with 3
        // declared and 5 actuals copies formal 2 into slots 3 and 4.
        for (uint16_t s = declared; s < c.formal_count; ++s)
            c.formals[s] = c.formals[declared - group + (s - declared) % group];
        if (decode) {
            // The last slot of an extended DECODE is typed by the function's result instead of by
            // the copied pair, and is always an IN formal.
            const uint32_t result = ph2_held_nd(ectx, ptg_nd(ectx, &pl_diana, header, A_NAME_V), S_DEFN);
            c.formals[c.formal_count - 1].formal_type = result ? phd_type_of(ectx, result) : 0;
            c.formals[c.formal_count - 1].mode = D_IN;
        }
    }
}

// Places positional actuals first, then named ones, then defaults for the formals still empty. For
// p(1, c => 3) with formals a, b and c, a takes actual 1, c takes actual 2, and b keeps actual 0
// and needs a default. On a fault it marks the status and, where there is a slot to carry it, the
// match bit from which report picks its message.
void match_ordinary(psi_engine_context *ectx, ovl_record &r, candidate_slot &c)
{
    uint16_t i = 0;
    for (; i < r.actual_count; ++i) {
        // A name length above 0 is what marks an actual as named. The index i carries on into the
        // next loop from here.
        if (r.name_lengths[i] > 0)
            break;
        if (i >= c.formal_count) {
            c.status |= ST_COUNT;
            return;
        }
        take_actual(ectx, r, c.formals[i], i, M_POSITION);
    }
    for (; i < r.actual_count; ++i) {
        if (r.name_lengths[i] <= 0) {
            // The offending actual has no formal of its own, so its fault is recorded on the last
            // slot, where report will find it.
            formal_slot &f = c.formals[c.formal_count ? c.formal_count - 1 : 0];
            if (c.formal_count)
                f.match |= M_POSITIONAL_AFTER_NAMED;
            c.status |= ST_MISMATCH;
            return;
        }
        uint16_t k = 0;
        for (; k < c.formal_count; ++k) {
            const uint32_t id = static_cast<uint32_t>(lis_first_value(
                ectx, ptglnd(ectx, &pl_diana, ptg_nd(ectx, &pl_diana, c.formals[k].formal, AS_ID), AS_LIST)));
            const char *t = ph2_text_of(ectx, id);
            // Names are compared without regard to case, and the lengths must agree first, because
            // the actual's name is given by pointer and length. Without that test a formal "ab"
            // would accept the name "abc".
            if (strlen(t) == static_cast<size_t>(r.name_lengths[i]) && strncasecmp(t, r.actual_names[i], strlen(t)) == 0)
                break;
        }
        // This must come before the next test: with no formals k is 0 as well, and the slot k - 1
        // would lie before the array.
        if (!c.formal_count) {
            c.status |= ST_COUNT;
            return;
        }
        if (k == c.formal_count) {
            c.formals[k - 1].match |= M_NO_SUCH_FORMAL;
            c.status |= ST_MISMATCH;
            return;
        }
        // The formal is already filled, either by position, as in p(1, a => 2) with a first, or by
        // an earlier actual of the same name.
        if (c.formals[k].match & (M_POSITION | M_NAMED)) {
            c.formals[k].match |= M_NAMED_TWICE;
            c.status |= ST_MISMATCH;
            return;
        }
        take_actual(ectx, r, c.formals[k], i, M_NAMED);
    }
    for (uint16_t k = 0; k < c.formal_count; ++k) {
        formal_slot &f = c.formals[k];
        if (f.actual)
            continue;
        const uint32_t def = ptg_nd(ectx, &pl_diana, f.formal, A_EXP_VO);
        // Only an IN formal with a default expression may be left out. The loop goes on after a
        // miss, but ST_COUNT already rules the candidate out.
        if (f.mode != D_IN || !def) {
            c.status |= ST_COUNT;
            continue;
        }
        f.passed_type = phd_expr_type(ectx, def);
        // An untyped NULL default stands in for its own type, which ph2_type_match recognises by
        // its node kind and accepts for any target.
        if (!f.passed_type && trekin(ectx, def) == D_NULL_A)
            f.passed_type = def;
        f.passed_flags = 1;
        f.match |= M_DEFAULT | actual_class(ectx, def, f.passed_type) |
                   (default_uses_package_var(ectx, def) ? static_cast<uint32_t>(M_PACKAGE_DEFAULT) : 0u);
    }
}

// formals_of made one slot for each actual, so i is always in range. Repeated slots have no
// distinct names, so a named actual rules the candidate out.
void match_variadic(psi_engine_context *ectx, ovl_record &r, candidate_slot &c)
{
    for (uint16_t i = 0; i < r.actual_count; ++i) {
        if (r.name_lengths[i] > 0) {
            c.formals[i].match |= M_NAMED_VARIADIC;
            c.status |= ST_MISMATCH;
            return;
        }
        take_actual(ectx, r, c.formals[i], i, M_POSITION);
    }
}

// Strips constrained subtypes down to the base type. 0 means the type is not an array, which rank
// uses as its test before it compares elements.
uint32_t element_type(psi_engine_context *ectx, uint32_t type)
{
    while (type && trekin(ectx, type) == D_CONSTR)
        type = ph2_held_nd(ectx, type, S_BASE_T);
    return type && trekin(ectx, type) == D_ARRAY ? phd_type_of(ectx, ptg_nd(ectx, &pl_diana, type, A_NAME)) : 0;
}

// Works in stages: drop candidates of the wrong kind, grade the rest by their worst formal, fall
// back to conversions if none is exact, then try the tie-breaks in turn. It leaves solutions at 1
// with chosen set, at 0 for no match, or above 1 for an ambiguous call, and leaves all messages to
// report.
void rank(psi_engine_context *ectx, ovl_record &r)
{
    if (!(r.context & 3))
        pppjmp(ectx, INTERNAL_OVERLOAD_CONTEXT, r.call, 0);
    for (uint16_t n = 0; n < r.candidate_count; ++n) {
        candidate_slot &c = r.candidates[n];
        const uint32_t kind = trekin(ectx, c.node);
        if ((r.context & 2) && kind != DI_PROC)
            c.status |= ST_NOT_PROCEDURE;
        if ((r.context & 1) && kind != D_DEF_OP && kind != DI_FUNCT && kind != QI_CURSO)
            c.status |= ST_NOT_FUNCTION;
        // A subprogram can have several declaring nodes that share one S_FIRST. Only that first
        // one stays in, since otherwise a single subprogram would count as several solutions.
        if ((kind == DI_FUNCT || kind == DI_PROC || kind == QI_CURSO) && ph2_held_nd(ectx, c.node, S_FIRST) &&
            ph2_held_nd(ectx, c.node, S_FIRST) != c.node)
            c.status |= ST_NOT_FIRST;
    }
    for (uint16_t n = 0; n < r.candidate_count; ++n) {
        candidate_slot &c = r.candidates[n];
        if (c.status & ST_OUT)
            continue;
        // The level only goes down from 2, so it ends as the weakest match among the formals. A
        // candidate without formals keeps 2 and counts as exact.
        int level = 2;
        bool from_date = false, from_number = false;
        for (uint16_t k = 0; k < c.formal_count && level > 0; ++k) {
            formal_slot &f = c.formals[k];
            uint32_t value = f.passed_type, target = f.formal_type;
            if ((f.passed_flags & 4) && element_type(ectx, value) && element_type(ectx, target)) {
                if (phd_predef_family_spec(ectx, element_type(ectx, value)) !=
                    phd_predef_family_spec(ectx, element_type(ectx, target)))
                    f.match |= M_TABLE_ELEMENTS;
                // The roles are swapped on purpose of the comparison: the formal's element type is
                // now the value and the actual's element type the target. Both are read from the
                // slot again, since value and target still hold the array types until here.
                value = element_type(ectx, f.formal_type);
                target = element_type(ectx, f.passed_type);
            }
            if (f.mode == D_OUT || f.mode == D_IN_OUT) {
                // A fault of reading or writing does not lower the level. The candidate can still
                // be chosen, and report then names the actual at fault instead of claiming that no
                // declaration fits.
                if (!(f.passed_flags & 2))
                    f.match |= M_NOT_WRITABLE;
                else if (!ph2_type_compatible(ectx, target, value))
                    f.match |= M_NOT_ASSIGNABLE;
            }
            if ((f.mode == D_IN || f.mode == D_IN_OUT) && !(f.passed_flags & 1))
                f.match |= M_NOT_READABLE;
            if (!(f.match & M_NULL) && value && target &&
                phd_predef_family_spec(ectx, value) != phd_predef_family_spec(ectx, target)) {
                const uint32_t varchar = ph2_predef_spec(ectx, PH2_TC_VARCHAR2), number = ph2_predef_spec(ectx, PH2_TC_NUMBER);
                const bool both_varchar = root_of(ectx, value) == varchar && root_of(ectx, target) == varchar;
                // A numeric literal is at home in NUMBER whatever its own type, so it does not
                // count as a differing base. The last tie-break depends on this.
                const bool number_literal = root_of(ectx, target) == number && (f.match & M_NUMERIC_LITERAL);
                if (!both_varchar && !number_literal)
                    f.match |= M_BASE_DIFFERS;
            }
            uint8_t group = 0;
            int32_t code = 0;
            uint32_t flags = 0;
            // A formal or actual without a type gives 0 and so makes the candidate incompatible.
            const int l = value && target ? ph2_type_match(ectx, value, target, &group, &code, &flags) : 0;
            f.match |= flags;
            if (l == 1)
                f.match |= M_CONVERSION;
            else if (l == 0)
                f.match |= M_INCOMPATIBLE;
            else if (l != 2)
                pppjmp(ectx, INTERNAL_OVERLOAD_MATCH_LEVEL, r.call, 0);
            from_date = from_date || (flags & M_FROM_DATE);
            from_number = from_number || (flags & M_FROM_NUMBER);
            if (l < level)
                level = l;
        }
        // In STANDARD a declaration may not turn both a date and a number into characters to make
        // them meet. A DATE and a NUMBER given to two character formals would each match at level
        // 1, but the pair is refused here.
        if (in_base_unit(ectx, c.node) && level > 0 && from_date && from_number)
            level = 0;
        if (level == 0)
            c.status |= ST_MISMATCH;
        else if (level == 1)
            c.status |= ST_CONVERSION;
        else {
            ++r.solutions;
            r.chosen = static_cast<int16_t>(n);
        }
    }
    // Nothing was exact, so every candidate still in the running, all of which need some
    // conversion, counts as a solution. If there is just one it is already the answer.
    if (r.solutions == 0) {
        for (uint16_t n = 0; n < r.candidate_count; ++n)
            if (!(r.candidates[n].status & ST_OUT)) {
                ++r.solutions;
                r.chosen = static_cast<int16_t>(n);
            }
        r.conversion_pass = 1;
    }
    if (r.solutions <= 1)
        return;
    const auto in_running = [&](const candidate_slot &c) {
        // ST_OUT includes ST_TIE_DROPPED, so a candidate dropped by one tie-break is out of the
        // running for those that follow.
        return !(c.status & ST_OUT) && (r.conversion_pass || !(c.status & ST_CONVERSION));
    };
    // NULL tie-break: among the base unit's declarations, the one taking most NULLs as VARCHAR2.
    {
        int best = -1, best_score = 0, last = -1;
        bool decided = true;
        const uint32_t varchar = ph2_predef_spec(ectx, PH2_TC_VARCHAR2);
        for (uint16_t n = 0; n < r.candidate_count && decided; ++n) {
            const candidate_slot &c = r.candidates[n];
            if (!in_running(c))
                continue;
            // One candidate from outside the base unit, or one without any NULL actual, switches
            // this tie-break off for the whole call.
            if (!in_base_unit(ectx, c.node)) {
                decided = false;
                break;
            }
            int nulls = 0, score = 0;
            for (uint16_t k = 0; k < c.formal_count && k < r.actual_count; ++k)
                if (c.formals[k].match & M_NULL) {
                    ++nulls;
                    if (root_of(ectx, c.formals[k].formal_type) == varchar)
                        ++score;
                }
            if (!nulls) {
                decided = false;
                break;
            }
            last = n;
            if (score == 0)
                continue;
            if (score > best_score) {
                best_score = score;
                best = n;
            } else if (score == best_score) {
                decided = false;
            }
        }
        // With scores of 2 and 1 the first candidate wins. If no candidate takes a NULL as
        // VARCHAR2, the last one in the running is taken. Equal scores above 0 leave the choice to
        // the later tie-breaks.
        if (decided && (best >= 0 || last >= 0)) {
            r.chosen = static_cast<int16_t>(best >= 0 ? best : last);
            r.solutions = 1;
            return;
        }
    }
    // Conversion tie-break: the base unit's declaration that needs no conversion to a
    // character type, then none to DATE.
    for (uint16_t n = 0; n < r.candidate_count; ++n)
        if (in_running(r.candidates[n]) && !in_base_unit(ectx, r.candidates[n].node))
            return;
    // The second mask sees only what the first one left, because the drop is written into the
    // status. If the first mask leaves two candidates and one of these converts to DATE, the other
    // is chosen.
    for (const uint32_t mask : {static_cast<uint32_t>(M_TO_CHARACTER), static_cast<uint32_t>(M_TO_DATE)}) {
        int left = 0, only = -1;
        for (uint16_t n = 0; n < r.candidate_count; ++n) {
            candidate_slot &c = r.candidates[n];
            if (!in_running(c))
                continue;
            for (uint16_t k = 0; k < c.formal_count; ++k)
                if (c.formals[k].match & mask) {
                    c.status |= ST_TIE_DROPPED;
                    break;
                }
            if (!(c.status & ST_TIE_DROPPED)) {
                ++left;
                only = n;
            }
        }
        if (left == 1) {
            r.chosen = static_cast<int16_t>(only);
            r.solutions = 1;
            return;
        }
        // Every candidate has now been dropped, so the last tie-break finds none to weigh either
        // and the call stays ambiguous.
        if (left == 0)
            break;
    }
    // Both tie-breaks undecided: the base unit declares an operator for each numeric family
    // (NUMBER and BINARY_INTEGER are one group), so x < 3 or n + i match two of them exactly.
    // The one meant narrows no value of another family to an integer formal, then takes most
    // values in their own families (a literal counting as at home in NUMBER first); without
    // this such calls would all be ambiguous. Only a unique best decides.
    int fewest = -1, holders = 0;
    long fewest_key = 0;
    for (uint16_t n = 0; n < r.candidate_count; ++n) {
        candidate_slot &c = r.candidates[n];
        if (!in_running(c) || (c.status & ST_TIE_DROPPED) || !in_base_unit(ectx, c.node))
            continue;
        long narrowing = 0, differing = 0, other_family = 0;
        for (uint16_t k = 0; k < c.formal_count; ++k) {
            const formal_slot &f = c.formals[k];
            const int32_t to = family_of(ectx, f.formal_type);
            const int32_t from = f.passed_type && trekin(ectx, f.passed_type) != D_NULL_A ? family_of(ectx, f.passed_type) : -1;
            narrowing += from >= 0 && from != to && (to == PH2_TC_BINARY_INTEGER || to == PH2_TC_QRO_INTEGER);
            differing += (f.match & M_BASE_DIFFERS) ? 1 : 0;
            other_family += from >= 0 && from != to;
        }
        // The three counts are packed so that an earlier one outweighs the later ones, as long as
        // these stay below 1000. Take a NUMBER x and a literal 3 typed BINARY_INTEGER: the
        // operator over two NUMBERs gets 0, 0 and 1, a key of 1. The one over two BINARY_INTEGERs
        // narrows x and gets 1, 1 and 1, a key of 1001001. The smaller key wins.
        const long key = narrowing * 1000000 + differing * 1000 + other_family;
        if (fewest < 0 || key < fewest_key) {
            fewest = n;
            fewest_key = key;
            holders = 1;
        } else if (key == fewest_key) {
            ++holders;
        }
    }
    if (fewest >= 0 && holders == 1) {
        r.chosen = static_cast<int16_t>(fewest);
        r.solutions = 1;
    }
}

// The messages of a resolution (reported only: the caller escalates); 3 after any, else -1.
int32_t report(psi_engine_context *ectx, ovl_record &r)
{
    const uint32_t at = r.call;
    const auto say = [&](int32_t number, uint32_t node, const char *text) {
        pcm_error_at_node(ectx, number, 1, node ? node : at, text, nullptr, nullptr, nullptr);
    };
    if (r.candidate_count == 0) {
        say(313, at, r.name);
        return 3;
    }
    if (r.solutions > 1) {
        say(307, at, r.name);
        return 3;
    }
    if (r.solutions == 0) {
        bool procedure = false, function = false;
        for (uint16_t n = 0; n < r.candidate_count; ++n) {
            const uint32_t kind = trekin(ectx, r.candidates[n].node);
            procedure = procedure || kind == DI_PROC;
            function = function || kind == DI_FUNCT || kind == D_DEF_OP || kind == QI_CURSO;
        }
        if ((r.context & 2) && !procedure)
            say(221, at, r.name);
        else if ((r.context & 1) && !function)
            say(222, at, r.name);
        else if (r.candidate_count > 1)
            say(306, at, r.name);
        // Several candidates, or none of the wanted kind, end here with a general message. A
        // single candidate of the right kind goes on, so that its slots can tell what was wrong
        // with the call.
        if (r.candidate_count > 1 || (r.context & 2 && !procedure) || (r.context & 1 && !function))
            return 3;
    }
    const candidate_slot &c = r.candidates[r.solutions == 1 ? r.chosen : 0];
    // Without a solution the result is 3 from the start, so the caller stops even if none of the
    // slots carries a bit that has a message.
    int32_t result = r.solutions == 1 ? -1 : 3;
    if (c.status & ST_NOT_CALLABLE) {
        say(221, at, r.name);
        return 3;
    }
    // Tested before the slots, because after a wrong count some of them hold no actual and no
    // default.
    if (c.status & ST_COUNT) {
        say(306, at, r.name);
        return 3;
    }
    for (uint16_t k = 0; k < c.formal_count; ++k) {
        const formal_slot &f = c.formals[k];
        const uint32_t actual = f.actual && r.actual_nodes ? r.actual_nodes[f.actual - 1] : 0;
        // For a named actual the message should point at the value, not at the association around
        // it.
        const uint32_t value = actual && trekin(ectx, actual) == D_ASSOC ? ptg_nd(ectx, &pl_diana, actual, A_ACTUAL) : actual;
        // The order of these tests decides which fault is named when a formal has more than one.
        // Each formal gives at most one message, but several formals can each give theirs.
        if (f.match & (M_INCOMPATIBLE | M_NO_SUCH_FORMAL)) {
            say(306, at, r.name);
            result = 3;
        } else if (f.match & (M_NULL_COMPOSITE | M_NOT_READABLE)) {
            say(365, value, value ? tre_image_text(ectx, value) : r.name);
            result = 3;
        } else if (f.match & M_NOT_WRITABLE) {
            say(363, value, value ? tre_image_text(ectx, value) : r.name);
            result = 3;
        } else if (f.match & M_TABLE_ELEMENTS) {
            say(418, value, nullptr);
            result = 3;
        } else if (f.match & M_NAMED_TWICE) {
            say(703, at, nullptr);
            result = 3;
        } else if (f.match & M_POSITIONAL_AFTER_NAMED) {
            say(312, value, nullptr);
            result = 3;
        }
    }
    return result;
}

// The key of a call that STANDARD alone decides, false for any other: its context, its
// candidates, and each actual's type, flags and the class bits of its own node (the one thing
// of the actual's node a resolution reads when it succeeds; the rest of its class follows from
// its type). Named actuals go through the whole resolution.
bool standard_call_key(psi_engine_context *ectx, uint32_t call, uint32_t context_flags, const uint32_t *candidates,
                       uint16_t candidate_count, uint16_t actual_count, const uint32_t *actual_types,
                       const char *const *actual_names, const int32_t *name_lengths, const uint32_t *actual_flags,
                       std::vector<uint32_t> &key)
{
    // Callers that pass external codes have no actual types here, so a call of theirs with actuals
    // is never cached.
    if (!candidate_count || (actual_count && !actual_types))
        return false;
    for (uint16_t n = 0; n < candidate_count; ++n)
        if (!in_base_unit(ectx, candidates[n]))
            return false;
    for (uint16_t i = 0; i < actual_count; ++i)
        if (!in_base_unit(ectx, actual_types[i]) || (name_lengths && name_lengths[i] > 0) ||
            (actual_names && actual_names[i] && actual_names[i][0]))
            return false;
    std::vector<uint32_t> nodes;
    if (call)
        pl_held_sequence(ectx, call, AS_P_ASS, nodes);
    // For context 1, two candidates and two actuals the key has 3 + 2 + 6 = 11 words. Both counts
    // are part of it, so keys of different shapes cannot run into each other. The name is left out
    // because it serves only for messages, and a stored resolution had none.
    key.reserve(3u + candidate_count + 3u * actual_count);
    key.push_back(context_flags);
    key.push_back(candidate_count);
    key.insert(key.end(), candidates, candidates + candidate_count);
    key.push_back(actual_count);
    for (uint16_t i = 0; i < actual_count; ++i) {
        key.push_back(actual_types[i]);
        key.push_back(actual_flags[i]);
        uint32_t bits = 0;
        const bool typed = node_class(ectx, i < nodes.size() ? nodes[i] : 0, bits);
        key.push_back(typed ? bits : bits | 0x80000000u);
    }
    return true;
}

// The chosen candidate's outputs, worked out from its formals.
resolution resolution_of(psi_engine_context *ectx, const ovl_record &r, const candidate_slot &c)
{
    resolution res;
    res.chosen = c.node;
    res.formal_count = c.formal_count;
    int32_t code = 3;
    // 0 when phd_type_relation answers true, otherwise the code it leaves, which starts as 3.
    res.relation = phd_type_relation(ectx, c.node, &code) ? 0 : code;
    res.sql_types.resize(c.formal_count);
    res.positions.assign(r.actual_count, 0xFFFF);
    res.passing.assign(r.actual_count, 0);
    const uint32_t varchar = ph2_predef_spec(ectx, PH2_TC_VARCHAR2), chr = ph2_predef_spec(ectx, PH2_TC_CHAR);
    for (uint16_t k = 0; k < c.formal_count; ++k) {
        const formal_slot &f = c.formals[k];
        res.sql_types[k] = static_cast<uint16_t>(f.formal_type ? phd_predef_class(ectx, f.formal_type) : 0);
        if (!f.actual)
            continue;
        const uint16_t a = static_cast<uint16_t>(f.actual - 1);
        // The low two bits give the direction: 1 in, 2 out, 3 both. Then 8 is added for an
        // implicit conversion, 0x20 for different families and 0x10 for different constraints. An
        // IN formal reached by conversion from another family gives 1 | 8 | 0x20 = 0x29, before
        // any constraint bit.
        uint32_t p = f.mode == D_IN_OUT ? 3 : f.mode == D_OUT ? 2 : 1;
        if (f.match & M_CONVERSION)
            p |= 8;
        const uint32_t ff = f.formal_type ? phd_predef_family_spec(ectx, f.formal_type) : 0;
        const uint32_t vf = f.passed_type && trekin(ectx, f.passed_type) != D_NULL_A
                                ? phd_predef_family_spec(ectx, f.passed_type) : 0;
        // VARCHAR2 and CHAR are treated as one family here, in both directions. A NULL has no
        // family, so it never sets this bit or the next.
        if (ff && vf && ff != vf && !((ff == varchar && vf == chr) || (ff == chr && vf == varchar)))
            p |= 0x20;
        if (ff && vf && ph2_held_nd(ectx, ff, S_CONSTR) && ph2_held_nd(ectx, vf, S_CONSTR) &&
            ph2_held_nd(ectx, ff, S_CONSTR) != ph2_held_nd(ectx, vf, S_CONSTR))
            p |= 0x10;
        if (a < r.actual_count) {
            res.positions[a] = k;
            res.passing[a] = p;
        }
    }
    return res;
}

// Any output pointer may be null. The sql_types array must have room for one entry per formal,
// which for a variadic means one per actual, while positions and passing need one entry per
// actual.
void give(const resolution &res, uint32_t *chosen, uint16_t *positions, uint16_t *sql_types, uint32_t *passing,
          uint16_t *formal_count, int32_t *relation)
{
    if (chosen)
        *chosen = res.chosen;
    if (formal_count)
        *formal_count = res.formal_count;
    if (relation)
        *relation = res.relation;
    if (sql_types)
        std::copy(res.sql_types.begin(), res.sql_types.end(), sql_types);
    for (size_t a = 0; a < res.positions.size(); ++a) {
        if (res.positions[a] == 0xFFFF)
            continue;
        if (positions)
            positions[a] = res.positions[a];
        if (passing)
            passing[a] = res.passing[a];
    }
}

} // namespace

extern "C" {

// Answers 2 for a match without conversion, 1 for one through an implicit conversion, 0 for none.
// Types that both have a family are settled by the tables; the others by their root types and
// structure. The bits are added to *flags and not assigned, so the caller must start it at a known
// value. All three output pointers may be null.
int ph2_type_match(psi_engine_context *ectx, uint32_t value, uint32_t target, uint8_t *group, int32_t *conversion,
                   uint32_t *flags)
{
    uint8_t g = 1;
    int32_t code = 0;
    uint32_t bits = 0;
    int level = 0;
    if (value && trekin(ectx, value) == D_NULL_A) {
        const uint32_t kind = target ? trekin(ectx, target) : 0;
        // NULL matches every target at level 2. A target that is composite, or constrained over a
        // composite, or whose S_NOT_NU is 2, is only marked: rank can then still choose the
        // candidate and report the NULL itself, while ph2_type_compatible turns the mark into a
        // refusal.
        if (composite(ectx, target) ||
            (kind == D_CONSTR && (composite(ectx, ph2_held_nd(ectx, target, S_T_STRU)) ||
                                  ph2_held_u4(ectx, target, S_NOT_NU) == 2)))
            bits |= M_NULL_COMPOSITE;
        level = 2;
    } else if (value && target) {
        const int32_t vf = family_of(ectx, value), tf = family_of(ectx, target);
        if (vf >= 0 && tf >= 0) {
            if (same_group[vf] & (1u << tf)) {
                level = (convertible[vf] & (1u << tf)) ? 2 : 0;
            } else {
                g = 0;
                if (convertible[vf] & (1u << tf)) {
                    // The conversion code is the target's family plus one, so 0 is left to mean no
                    // conversion: target family 4 gives 5.
                    code = tf + 1;
                    level = 1;
                    if ((1u << tf) & CHARACTER_FAMILIES) {
                        bits |= M_TO_CHARACTER;
                        const uint32_t date = ph2_predef_spec(ectx, PH2_TC_DATE),
                                       number = ph2_predef_spec(ectx, PH2_TC_NUMBER);
                        uint8_t g2 = 0;
                        int32_t c2 = 0;
                        // Calls itself to learn whether the value is a date or a number. These
                        // inner calls aim at DATE and NUMBER, not at a character family, so they
                        // do not come back to this branch.
                        if (ph2_type_match(ectx, value, date, &g2, &c2, nullptr) == 2)
                            bits |= M_FROM_DATE;
                        else if (ph2_type_match(ectx, value, number, &g2, &c2, nullptr) == 2)
                            bits |= M_FROM_NUMBER;
                    }
                    if ((1u << tf) & DATE_FAMILY)
                        bits |= M_TO_DATE;
                }
            }
        } else {
            const uint32_t rv = root_of(ectx, value), rt = root_of(ectx, target);
            const uint32_t kv = rv ? trekin(ectx, rv) : 0, kt = rt ? trekin(ectx, rt) : 0;
            if (rv && rv == rt) {
                level = 2;
            } else if (kv == Q_CURSOR && kt == Q_CURSOR &&
                       (!ptg_nd(ectx, &pl_diana, rv, A_NAME_V) || !ptg_nd(ectx, &pl_diana, rt, A_NAME_V))) {
                // Two different cursor types match only when at least one of them has no A_NAME_V.
                // If both have one, the roots must be the same.
                level = 2;
            } else if (kv == D_ARRAY && kt == D_ARRAY) {
                const uint32_t ev = ptg_nd(ectx, &pl_diana, rv, A_NAME), et = ptg_nd(ectx, &pl_diana, rt, A_NAME);
                // Arrays with different roots can match only if at least one element has no A_NAME
                // of its own. Even then the elements must match exactly and without a conversion
                // code.
                if (!ph2_held_nd(ectx, ev, A_NAME) || !ph2_held_nd(ectx, et, A_NAME)) {
                    uint8_t g2 = 0;
                    int32_t c2 = 0;
                    // A host array's element is a subtype itself, with no mark to name it.
                    const uint32_t ta = phd_type_of(ectx, ev), tb = phd_type_of(ectx, et);
                    const uint32_t a = ta ? ta : ev, b = tb ? tb : et;
                    level = ph2_type_match(ectx, a, b, &g2, &c2, nullptr) == 2 && phd_conversion_code(ectx, a, b) == 0
                                ? 2 : 0;
                }
            } else if ((kv == D_RECORD || kv == Q_TABLE) && (kt == D_RECORD || kt == Q_TABLE)) {
                const bool row = [&] {
                    const uint32_t uv = ph2_held_nd(ectx, rv, A_UP), ut = ph2_held_nd(ectx, rt, A_UP);
                    return (uv && trekin(ectx, uv) == Q_SELECT) || (ut && trekin(ectx, ut) == Q_SELECT);
                }();
                // Two declared records with different roots never match, even with identical
                // fields. The fields are compared only when a table is involved or one of the
                // records comes from a Q_SELECT.
                level = kv == D_RECORD && kt == D_RECORD && !row ? 0 : fields_match(ectx, rv, rt);
            } else {
                g = 0;
            }
        }
    }
    if (group)
        *group = g;
    if (conversion)
        *conversion = code;
    if (flags)
        *flags |= bits;
    return level;
}

// For tests of one value against one target, where no report follows: a NULL that its target
// cannot take gives 0 here, although ph2_type_match answers 2. Otherwise the level is passed on as
// it is, so 1 still means that a conversion is needed.
int ph2_type_compatible(psi_engine_context *ectx, uint32_t value, uint32_t target)
{
    uint8_t group = 0;
    int32_t code = 0;
    uint32_t flags = 0;
    const int level = ph2_type_match(ectx, value, target, &group, &code, &flags);
    return flags & M_NULL_COMPOSITE ? 0 : level;
}

// Returns -1 with the outputs filled in, or 3 after a message, in which case the outputs are
// untouched. The order is fixed: look in the cache, build the record, place the actuals of each
// candidate, rank, report, and only then hand out and store the result.
int32_t ph2ovl_resolve(psi_engine_context *ectx, void **record_slot, uint32_t call, const char *name,
                       uint32_t context_flags, const uint32_t *candidates, uint16_t candidate_count,
                       uint16_t actual_count, const uint32_t *actual_types, const uint8_t *external_codes,
                       const char *const *actual_names, const int32_t *name_lengths, const uint32_t *actual_flags,
                       uint32_t *chosen, uint16_t *positions, uint16_t *sql_types, uint32_t *passing,
                       uint16_t *formal_count, int32_t *relation)
{
    // With actuals, exactly one of actual_types and external_codes must be given: both or neither
    // makes the two negations equal and raises the internal error.
    if (actual_count && (!actual_flags || !actual_types == !external_codes))
        pppjmp(ectx, INTERNAL_OVERLOAD_ARGUMENT_FLAGS, call, 0);
    std::vector<uint32_t> key;
    standard_formals *cache = standard_cache_of(ectx);
    if (cache && !standard_call_key(ectx, call, context_flags, candidates, candidate_count, actual_count, actual_types,
                                    actual_names, name_lengths, actual_flags, key))
        cache = nullptr;
    if (cache) {
        if (const auto known = cache->resolutions.find(key); known != cache->resolutions.end()) {
            // A hit leaves *record_slot as it was, so a caller must not expect a fresh record
            // after every success.
            give(known->second, chosen, positions, sql_types, passing, formal_count, relation);
            return -1;
        }
    }
    ovl_record *r = record_slot && *record_slot ? static_cast<ovl_record *>(*record_slot) : nullptr;
    if (!r) {
        r = static_cast<ovl_record *>(ph2_call_alloc(ectx, sizeof(ovl_record), "ph2ovldf"));
        if (record_slot)
            *record_slot = r;
    }
    // The caller's slot may hold the record of an earlier call, whose solutions, chosen and
    // conversion_pass would otherwise leak into this one.
    std::memset(r, 0, sizeof *r);
    r->call = call;
    r->context = context_flags;
    r->actual_count = actual_count;
    r->candidate_count = candidate_count;
    if (name)
        r->name = name;
    else if (call)
        r->name = ph2_text_of(ectx, phd_final_designator(ectx, ptg_nd(ectx, &pl_diana, call, A_NAME)));
    else
        r->name = candidate_count ? ph2_text_of(ectx, candidates[0]) : "";
    auto *nodes = static_cast<uint32_t *>(ph2_call_alloc(ectx, sizeof(uint32_t) * actual_count, "ph2os:PH2OALLOC"));
    auto *types = static_cast<uint32_t *>(ph2_call_alloc(ectx, sizeof(uint32_t) * actual_count, "ph2os:PH2OALLOC"));
    uint16_t i = 0;
    for (const lis_cell *c = call ? ptglnd(ectx, &pl_diana, ptg_nd(ectx, &pl_diana, call, AS_P_ASS), AS_LIST) : nullptr;
         c && i < actual_count; c = c->next)
        nodes[i++] = static_cast<uint32_t>(c->value);
    for (i = 0; i < actual_count; ++i) {
        if (actual_types) {
            types[i] = actual_types[i];
            continue;
        }
        // An external code names the predefined type's declaration; its type is what matches.
        const uint32_t declaration = ph2_predef_type_by_code(ectx, external_codes[2 * i]);
        types[i] = declaration && ph2_holds(ectx, declaration, S_T_SPEC) ? ptg_nd(ectx, &pl_diana, declaration, S_T_SPEC)
                                                                         : declaration;
    }
    static const char *const no_name = "";
    static const int32_t no_length = 0;
    // Without a call node there are no actual nodes, and each actual is classed by its type alone.
    r->actual_nodes = call ? nodes : nullptr;
    r->actual_types = types;
    r->actual_classes = static_cast<uint32_t *>(ph2_call_alloc(ectx, sizeof(uint32_t) * actual_count, "ph2os:PH2OALLOC"));
    // Clears bit 31 of every entry, so that take_actual works out each class afresh for this call.
    std::memset(r->actual_classes, 0, sizeof(uint32_t) * actual_count);
    r->actual_names = actual_names ? actual_names : nullptr;
    r->name_lengths = name_lengths;
    r->actual_flags = actual_flags;
    auto *names = static_cast<const char **>(ph2_call_alloc(ectx, sizeof(char *) * actual_count, "ph2os:PH2OALLOC"));
    auto *lengths = static_cast<int32_t *>(ph2_call_alloc(ectx, sizeof(int32_t) * actual_count, "ph2os:PH2OALLOC"));
    for (i = 0; i < actual_count; ++i) {
        // From here on every actual has a name pointer and a length, so the matching code needs no
        // null tests. A length of 0 makes the actual positional.
        names[i] = actual_names && actual_names[i] ? actual_names[i] : no_name;
        lengths[i] = name_lengths ? name_lengths[i] : no_length;
    }
    r->actual_names = names;
    r->name_lengths = lengths;
    r->candidates = static_cast<candidate_slot *>(
        ph2_call_alloc(ectx, sizeof(candidate_slot) * candidate_count, "ph2os:PH2OALLOC"));
    for (uint16_t n = 0; n < candidate_count; ++n) {
        candidate_slot &c = r->candidates[n];
        c.node = candidates[n];
        const uint32_t kind = c.node ? trekin(ectx, c.node) : 0;
        if (kind != D_DEF_OP && kind != D_USED_B && kind != DI_FUNCT && kind != DI_PROC && kind != QI_CURSO)
            c.status |= ST_NOT_CALLABLE;
        // A candidate that cannot be called keeps its place in the list, so that it still counts
        // as a candidate when report chooses its message, but its actuals are not matched.
        if (c.status & ST_OUT) {
            c.formals = static_cast<formal_slot *>(ph2_call_alloc(ectx, sizeof(formal_slot), "ph2os:PH2OALLOC"));
            continue;
        }
        const bool variadic = phd_special_builtin(ectx, c.node, call) != 0;
        formals_of(ectx, c, actual_count, variadic);
        if (variadic)
            match_variadic(ectx, *r, c);
        else
            match_ordinary(ectx, *r, c);
    }
    // With no candidates rank is skipped, along with its check of the context bits, and report
    // gives message 313.
    if (candidate_count)
        rank(ectx, *r);
    const int32_t reported = report(ectx, *r);
    if (reported >= 2)
        return reported;
    if (r->solutions != 1 || r->chosen < 0 || r->chosen >= candidate_count)
        pppjmp(ectx, INTERNAL_OVERLOAD_NOT_ONE_SOLUTION, call, 0);
    const resolution res = resolution_of(ectx, *r, r->candidates[r->chosen]);
    give(res, chosen, positions, sql_types, passing, formal_count, relation);
    // Only a successful resolution gets here, so a failing call is resolved and reported anew each
    // time. The key is moved from and must not be used after this.
    if (cache)
        cache->resolutions.emplace(std::move(key), res);
    return -1;
}

int32_t pciovl_lookup_name(psi_engine_context *ectx, const char *name, uint32_t length, uint32_t context_flags,
                           const uint32_t *candidates, uint16_t candidate_count, uint16_t actual_count,
                           const uint8_t *external_codes, const char *const *actual_names,
                           const int32_t *name_lengths, const uint32_t *actual_flags, uint32_t *chosen,
                           uint16_t *positions, uint16_t *sql_types, uint32_t *passing, uint16_t *formal_count,
                           int32_t *relation)
{
    // The interface resolves by the first 49 characters; candidates whose names agree only
    // there are told apart by their whole names, so that a longer name never picks another's.
    char buffer[50];
    // At most 49 characters and the closing zero fit the buffer. A name of 60 characters is cut to
    // 49 here, but is still compared in full below.
    const uint32_t n = length < 49 ? length : 49;
    std::memcpy(buffer, name ? name : "", n);
    buffer[n] = 0;
    uint32_t *kept = static_cast<uint32_t *>(ph2_call_alloc(ectx, sizeof(uint32_t) * candidate_count, "ph2os:PH2OALLOC"));
    uint16_t count = 0;
    for (uint16_t k = 0; k < candidate_count; ++k) {
        const char *t = ph2_text_of(ectx, candidates[k]);
        // A name of up to 49 characters was not cut, so all the candidates are kept without a
        // further test.
        if (length <= 49 || (strlen(t) == length && strncasecmp(t, name, length) == 0))
            kept[count++] = candidates[k];
    }
    // Without this a long name that no candidate bears in full would go on with an empty list and
    // be reported as 313 instead.
    if (length > 49 && count == 0 && candidate_count) {
        pcm_error_at_node(ectx, 307, 1, 0, buffer, nullptr, nullptr, nullptr);
        return 3;
    }
    // There is no call node, so the classes come from the types that the external codes name.
    return ph2ovl_resolve(ectx, nullptr, 0, buffer, context_flags, kept, count, actual_count, nullptr,
                          external_codes, actual_names, name_lengths, actual_flags, chosen, positions, sql_types,
                          passing, formal_count, relation);
}

} // extern "C"

// False means that nothing is known, and facts is then left as it was. That covers subprograms
// outside the base unit and times when STANDARD is not held for the step.
bool ph2_known_choice(psi_engine_context *ectx, uint32_t chosen, ph2_standard_choice &facts)
{
    standard_formals *cache = in_base_unit(ectx, chosen) ? standard_cache_of(ectx) : nullptr;
    if (!cache)
        return false;
    const auto known = cache->choices.find(chosen);
    if (known == cache->choices.end())
        return false;
    facts = known->second;
    return true;
}

// Does nothing when the choice cannot be cached, so callers need not test first. A second call for
// the same subprogram replaces the earlier facts.
void ph2_keep_choice(psi_engine_context *ectx, uint32_t chosen, const ph2_standard_choice &facts)
{
    if (standard_formals *cache = in_base_unit(ectx, chosen) ? standard_cache_of(ectx) : nullptr)
        cache->choices[chosen] = facts;
}

// The largest number of formals among the candidates, 0 for an empty list. It uses the cache where
// formals_of has already filled it, but never fills it itself.
uint16_t ph2_most_formals(psi_engine_context *ectx, const uint32_t *candidates, uint16_t count)
{
    uint16_t most = 0;
    standard_formals *cache = standard_cache_of(ectx);
    for (uint16_t k = 0; k < count; ++k) {
        uint16_t m = 0;
        const std::vector<declared_formal> *declared = nullptr;
        if (cache && in_base_unit(ectx, candidates[k]))
            if (const auto known = cache->by_candidate.find(candidates[k]); known != cache->by_candidate.end())
                declared = &known->second;
        if (declared) {
            m = static_cast<uint16_t>(declared->size());
        } else {
            // Counted in the tree, without building the list.
            const uint32_t header = header_of(ectx, candidates[k]);
            const uint32_t formals = header ? ptg_nd(ectx, &pl_diana, header, AS_P_) : 0;
            // This count includes the first formal that read_formals skips for PLITBLM, so for
            // such a method it is one higher than the number of formals that actuals can take.
            m = static_cast<uint16_t>(formals ? ptgsln(ectx, formals) : 0);
        }
        if (m > most)
            most = m;
    }
    return most;
}
