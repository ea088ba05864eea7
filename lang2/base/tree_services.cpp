// Services over the tree that analysis and code generation share: finding an enclosing
// node, stripping names to their designator, comparing subtrees, walking a tree, the
// engine's fixed texts, and the types of the tree: parent chains, the predefined families
// of the standard type cache and the run-time conversion between two families.
#include "tree_internal.h"
#include "internal_errors.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

namespace {

// The attribute's node when the node's kind has it, else 0: walks read optional links.
uint32_t link(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    return pl_link_nd(ectx, node, attribute);
}

const char *text_attr(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    return pl_link_tx(ectx, node, attribute);
}

// Families in the standard type cache's order; LONG RAW (11) has none of its own.
enum { F_BOOLEAN, F_DATE, F_NUMBER, F_BINARY_INTEGER, F_VARCHAR2, F_CHAR, F_LONG, F_RAW, F_MLSLABEL, F_ROWID,
       F_QRO_INTEGER, F_LONG_RAW };

// The run-time conversion from the row's family to the column's; 1 marks a pair that needs
// none although the families differ.
const uint16_t conversion_table[11][11] = {
    //        BOOL DATE NUM   BI    VC2   CHAR  LONG  RAW   MLS  ROWID QI
    /* BOOL */ {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* DATE */ {0, 1, 0, 0, 1223, 1223, 1223, 0, 0, 0, 0},
    /* NUM  */ {0, 0, 1, 213, 212, 212, 212, 0, 0, 0, 213},
    /* BI   */ {0, 0, 319, 1, 320, 320, 320, 0, 0, 0, 1},
    /* VC2  */ {0, 110, 109, 111, 1, 1, 1, 2301, 402, 0, 111},
    /* CHAR */ {0, 110, 109, 111, 1, 1, 1, 2301, 402, 0, 111},
    /* LONG */ {0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0},
    /* RAW  */ {0, 0, 0, 0, 2302, 2302, 0, 1, 0, 0, 0},
    /* MLS  */ {0, 0, 0, 0, 401, 401, 0, 0, 1, 0, 0},
    /* ROWID*/ {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
    /* QI   */ {0, 0, 319, 1, 320, 320, 320, 0, 0, 0, 1},
};

// The type spec of cache entry i, or 0 when the cache or the entry is empty.
uint32_t read_spec(psi_engine_context *ectx, int i)
{
    const psi_instance_record *inst = ectx->instance;
    if (!inst || !inst->type_cache || !inst->type_cache[i])
        return 0;
    const uint32_t decl = (static_cast<uint32_t>(ectx->base_unit_slot) << 16) | inst->type_cache[i];
    return link(ectx, decl, S_T_SPEC);
}

// The specs of the first n entries, read once per compile step where they cannot change
// (every type walk asks for them), else read into the caller's array.
const uint32_t *cached_specs(psi_engine_context *ectx, int n, uint32_t *local)
{
    if (ectx->type_specs_state == 2)
        return ectx->type_specs;
    const bool hold = ectx->type_specs_state == 1 && ectx->instance && ectx->instance->type_cache;
    uint32_t *out = hold ? ectx->type_specs : local;
    for (int i = 0; i < (hold ? 12 : n); ++i)
        out[i] = read_spec(ectx, i);
    if (hold) {
        static std::atomic<uint32_t> holds{0};
        ectx->type_specs_state = 2;
        ectx->type_step = ++holds;
        std::memset(ectx->type_walks, 0, sizeof ectx->type_walks);
    }
    return out;
}

uint32_t cached_spec(psi_engine_context *ectx, int i)
{
    return ectx->type_specs_state == 2 ? ectx->type_specs[i] : read_spec(ectx, i);
}

// Climbs from the type through its parents: the first predefined family met (-1: none), the
// first constraint and NOT NULL state met, and the chain's last type.
struct chain_walk {
    int family = -1;
    uint32_t constraint = 0;
    uint32_t not_null = 0;
    uint32_t root = 0;
};

chain_walk walk_chain(psi_engine_context *ectx, uint32_t type, int families, bool remember = true)
{
    chain_walk w;
    uint32_t local[12];
    const uint32_t *specs = cached_specs(ectx, families, local);
    for (int steps = 0; type && steps < 1000; ++steps) {
        if (remember && families <= 11 && ectx->type_specs_state == 2 && (type >> 16) == ectx->base_unit_slot) {
            // The rest of the chain lies in STANDARD: walked once per compile step (over the
            // eleven families; a walk that also asks for LONG RAW's walks on).
            uint32_t *m = ectx->type_walks[(type * 2654435761u) >> 26];
            if (m[0] != type) {
                const chain_walk rest = walk_chain(ectx, type, 11, false);
                m[0] = type;
                m[1] = rest.root;
                m[2] = rest.constraint;
                m[3] = rest.not_null;
                m[4] = static_cast<uint32_t>(rest.family + 1);
            }
            w.root = m[1];
            if (!w.constraint)
                w.constraint = m[2];
            if (!w.not_null)
                w.not_null = m[3];
            if (w.family < 0 && families)
                w.family = static_cast<int>(m[4]) - 1;
            return w;
        }
        w.root = type;
        for (int i = 0; w.family < 0 && i < families; ++i)
            if (specs[i] && specs[i] == type)
                w.family = i;
        uint32_t constraint = 0, not_null = 0, parent = 0;
        pl_type_links(ectx, type, &constraint, &not_null, &parent);
        if (!w.constraint)
            w.constraint = constraint;
        if (!w.not_null)
            w.not_null = not_null;
        type = parent == type ? 0 : parent;
    }
    return w;
}

} // namespace

namespace {

// Fixed texts by number. The numbers other code relies on are 13, 227 and 274; the rest keep
// the places they were given and are never renumbered.
struct fixed_texts {
    const char *text[280] = {};
    constexpr fixed_texts()
    {
        const char *const first[] = {"", "BOOLEAN", "DATE", "NUMBER", "BINARY_INTEGER", "VARCHAR2", "CHAR", "LONG",
                                     "RAW", "MLSLABEL", "ROWID", "QRO_INTEGER", "LONG RAW", "STANDARD", "GREATEST",
                                     "LEAST", "DECODE", "RESTRICT_REFERENCES", "WNDS", "WNPS", "RNDS", "RNPS",
                                     "PLITBLM", "TABLE_OF_ANY", "NEXTVAL", "CURRVAL", ".", "@", "%", "<expression>",
                                     " NULL", "%s", "LEAST_UB", "GREATEST_LB"};
        for (unsigned i = 0; i < sizeof first / sizeof first[0]; ++i)
            text[i] = first[i];
        text[227] = "SYS";
        text[274] = "QRO";
    }
};
constexpr fixed_texts fixed{};

} // namespace

extern "C" {

const char *const *const scmfst = fixed.text;

uint32_t phd_find_enclosing(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, int count, ...)
{
    uint32_t kinds[32];
    va_list ap;
    va_start(ap, count);
    for (int i = 0; i < count && i < 32; ++i)
        kinds[i] = va_arg(ap, uint32_t);
    va_end(ap);
    for (int steps = 0; node; ++steps) {
        const uint32_t kind = trekin(ectx, node);
        for (int i = 0; i < count && i < 32; ++i)
            if (kinds[i] == kind)
                return node;
        if (kind == 0 || steps > 0xFFFF)
            pppjmp(ectx, INTERNAL_TREE_PARENT_WALK, node, 0);
        if (pl_attribute_slot(kind, A_UP) < 0)
            pppjmp(ectx, INTERNAL_TREE_NO_PARENT_SLOT, node, 0);
        node = ptg_nd(ectx, desc, node, A_UP);
    }
    return 0;
}

uint32_t phd_final_designator(psi_engine_context *ectx, uint32_t name)
{
    for (;;) {
        const uint32_t kind = trekin(ectx, name);
        const uint32_t next = kind == D_S_ED ? link(ectx, name, A_D_CHAR) : kind == Q_LINK ? link(ectx, name, A_NAME) : 0;
        if (!next)
            return name;
        name = next;
    }
}

uint32_t phd_name_target(psi_engine_context *ectx, uint32_t name)
{
    for (uint32_t next; (next = link(ectx, name, A_NAME)) != 0;)
        name = next;
    const uint32_t defn = link(ectx, name, S_DEFN);
    return defn ? defn : name;
}

int phd_trees_equal(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t a, uint32_t b, int mode,
                    int flag)
{
    if (a == b)
        return 1;
    if (!a || !b)
        return 0;
    const uint32_t kind = trekin(ectx, a);
    if (kind != trekin(ectx, b))
        return 0;
    for (const uint8_t *p = pl_kind_attributes(kind); *p; ++p) {
        const uint32_t attr = *p;
        const char *name = desc->attribute_names[attr];
        if (attr == AS_LIST) {
            const int32_t n = ptgsln(ectx, a);
            if (n != ptgsln(ectx, b))
                return 0;
            for (int32_t i = 0; i < n; ++i)
                if (!phd_trees_equal(ectx, desc, ptgend(ectx, desc, a, i), ptgend(ectx, desc, b, i), mode, flag))
                    return 0;
        } else if (attr == A_UP) {
            continue;
        } else if (name[0] == 'A') {
            if (!phd_trees_equal(ectx, desc, ptg_nd(ectx, desc, a, attr), ptg_nd(ectx, desc, b, attr), mode, flag))
                return 0;
        } else if (name[0] == 'L') {
            const char *ta = ptg_tx(ectx, desc, a, attr);
            const char *tb = ptg_tx(ectx, desc, b, attr);
            if ((ta == nullptr) != (tb == nullptr) || (ta && std::strcmp(ta, tb) != 0))
                return 0;
        } else if (attr == S_VALUE) {
            if (ptg_u4(ectx, desc, a, attr) != ptg_u4(ectx, desc, b, attr))
                return 0;
        }
    }
    return 1;
}

// ---- Walks: depth first, a node before its children, children in attribute order and a
// sequence's elements in order. The back link A_UP is not followed.

struct ptf_state {
    uint32_t *stack;
    uint32_t depth;
    uint32_t capacity;
    kg_heap *heap;
};

ptf_state *ptf_state_new(psi_engine_context *ectx)
{
    ph2_require_ptr(ectx, ectx->call_heap);
    auto *s = static_cast<ptf_state *>(kghalf(ectx->kctx, ectx->call_heap, sizeof(ptf_state), 1, nullptr, "PTF walk"));
    s->heap = ectx->call_heap;
    return s;
}

namespace {

void push(psi_engine_context *ectx, ptf_state *s, uint32_t node)
{
    if (s->depth == s->capacity) {
        const uint32_t grown = s->capacity ? s->capacity * 2 : 64;
        auto *stack = static_cast<uint32_t *>(kghalf(ectx->kctx, s->heap, grown * 4, 0, nullptr, "PTF walk stack"));
        if (s->stack) {
            std::memcpy(stack, s->stack, s->depth * 4);
            kghfrf(ectx->kctx, s->heap, s->stack, "PTF walk stack");
        }
        s->stack = stack;
        s->capacity = grown;
    }
    s->stack[s->depth++] = node;
}

} // namespace

void ptf_state_set(psi_engine_context *ectx, ptf_state *state, uint32_t node)
{
    state->depth = 0;
    if (node)
        push(ectx, state, node);
}

uint32_t ptf_state_next(psi_engine_context *ectx, ptf_state *s)
{
    if (s->depth == 0)
        return 0;
    const uint32_t node = s->stack[--s->depth];
    const uint32_t kind = trekin(ectx, node);
    // Children go on in reverse so that they come off in order.
    const uint8_t *attrs = pl_kind_attributes(kind);
    int n = 0;
    while (attrs[n])
        ++n;
    for (int i = n - 1; i >= 0; --i) {
        const uint32_t attr = attrs[i];
        if (attr == AS_LIST) {
            for (int32_t e = ptgsln(ectx, node) - 1; e >= 0; --e)
                if (const uint32_t child = ptgend(ectx, &pl_diana, node, e))
                    push(ectx, s, child);
        } else if (attr != A_UP && pl_diana.attribute_names[attr][0] == 'A') {
            if (const uint32_t child = ptg_nd(ectx, &pl_diana, node, attr))
                push(ectx, s, child);
        }
    }
    return node;
}

void ptf_state_free(psi_engine_context *ectx, ptf_state *s)
{
    if (!s)
        return;
    if (s->stack)
        kghfrf(ectx->kctx, s->heap, s->stack, "PTF walk stack");
    kghfrf(ectx->kctx, s->heap, s, "PTF walk");
}

// ---- Types

uint32_t phd_expr_type(psi_engine_context *ectx, uint32_t node)
{
    if (const uint32_t t = link(ectx, node, S_EXP_TY))
        return t;
    return link(ectx, node, S_OBJ_TY);
}

uint32_t phd_type_of(psi_engine_context *ectx, uint32_t node)
{
    const uint32_t kind = trekin(ectx, node);
    if (kind == D_USED_N || kind == D_USED_O || kind == D_USED_B)
        return phd_type_of(ectx, link(ectx, node, S_DEFN));
    if (const uint32_t t = link(ectx, node, S_T_SPEC))
        return t;
    if (const uint32_t t = link(ectx, node, S_OBJ_TY))
        return t;
    return link(ectx, node, S_EXP_TY);
}

uint32_t phd_parent_type(psi_engine_context *ectx, uint32_t type)
{
    const uint32_t parent = link(ectx, type, S_BASE_T);
    return parent == type ? 0 : parent;
}

uint32_t phd_predef_ancestor(psi_engine_context *ectx, uint32_t type)
{
    return type ? walk_chain(ectx, type, 0).root : 0;
}

uint32_t phd_expr_predef_ancestor(psi_engine_context *ectx, uint32_t node)
{
    return phd_predef_ancestor(ectx, phd_expr_type(ectx, node));
}

uint32_t phd_predef_family_spec(psi_engine_context *ectx, uint32_t type)
{
    if (!type)
        return 0;
    const chain_walk w = walk_chain(ectx, type, 11);
    return w.family >= 0 ? cached_spec(ectx, w.family) : w.root;
}

uint32_t phd_expr_predef_spec(psi_engine_context *ectx, uint32_t node)
{
    uint32_t type = phd_expr_type(ectx, node);
    if (!type)
        type = phd_type_of(ectx, node);
    return phd_predef_family_spec(ectx, type);
}

uint32_t phd_type_family(psi_engine_context *ectx, uint32_t type, int32_t *family, uint8_t *has_family)
{
    const chain_walk w = walk_chain(ectx, type, 11);
    if (family)
        *family = w.family < 0 ? 0 : w.family;
    if (has_family)
        *has_family = w.family >= 0;
    return w.root;
}

uint32_t phd_type_family_walk(psi_engine_context *ectx, uint32_t type, int32_t *family, uint8_t *flag,
                              uint32_t *constraint, uint32_t *word, int)
{
    const chain_walk w = walk_chain(ectx, type, 11);
    if (family)
        *family = w.family < 0 ? 0 : w.family;
    if (flag)
        *flag = w.family >= 0;
    if (constraint)
        *constraint = w.constraint;
    if (word)
        *word = w.not_null;
    return w.root;
}

uint32_t phd_type_family_ext(psi_engine_context *ectx, uint32_t type, int32_t *cache_index, uint8_t *predefined,
                             uint32_t *constraint, uint32_t *not_null)
{
    const chain_walk w = walk_chain(ectx, type, 12);
    if (cache_index)
        *cache_index = w.family < 0 ? 0 : w.family;
    if (predefined)
        *predefined = w.family >= 0;
    if (constraint)
        *constraint = w.constraint;
    if (not_null)
        *not_null = w.not_null;
    return w.root;
}

uint32_t phd_base_type_of(psi_engine_context *ectx, uint32_t node)
{
    return link(ectx, phd_expr_type(ectx, node), S_BASE_T);
}

uint32_t phd_predef_type_spec(psi_engine_context *ectx, int32_t entry)
{
    const uint32_t spec = entry >= 0 && entry < 12 ? cached_spec(ectx, entry) : 0;
    if (!spec)
        pppjmp(ectx, INTERNAL_TREE_NO_SPECIFICATION, 0, 0);
    return spec;
}

uint32_t ph2_predef_type_by_code(psi_engine_context *ectx, int32_t code)
{
    int entry;
    switch (code) {
    case 1: case 5: case 9: entry = F_VARCHAR2; break;
    case 2: case 4: case 6: case 7: case 91: entry = F_NUMBER; break;
    case 3: case 68: entry = F_QRO_INTEGER; break;
    case 8: case 94: entry = F_LONG; break;
    case 11: entry = F_ROWID; break;
    case 12: entry = F_DATE; break;
    case 15: case 23: entry = F_RAW; break;
    case 24: case 95: entry = F_LONG_RAW; break;
    case 96: case 97: entry = F_CHAR; break;
    case 106: entry = F_MLSLABEL; break;
    default: return 0;
    }
    const psi_instance_record *inst = ectx->instance;
    if (!inst || !inst->type_cache || !inst->type_cache[entry])
        return 0;
    return (static_cast<uint32_t>(ectx->base_unit_slot) << 16) | inst->type_cache[entry];
}

int32_t phd_predef_class(psi_engine_context *ectx, uint32_t type)
{
    if (!type)
        return 0;
    static const int32_t classes[12] = {3, 12, 2, 3, 9, 1, 94, 23, 105, 11, 3, 23};
    const chain_walk w = walk_chain(ectx, type, 12);
    return w.family >= 0 ? classes[w.family] : 0;
}

int32_t phd_type_relation(psi_engine_context *, uint32_t, int32_t *code)
{
    if (code)
        *code = 3;
    return 0;
}

int32_t phd_special_builtin(psi_engine_context *ectx, uint32_t definition, uint32_t)
{
    const char *name = text_attr(ectx, definition, L_SYMREP);
    static const char *const names[5] = {"GREATEST", "LEAST", "LEAST_UB", "GREATEST_LB", "DECODE"};
    // Asked of every candidate of every call: most names start with another letter.
    if (!name || (name[0] != 'G' && name[0] != 'L' && name[0] != 'D'))
        return 0;
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(name, names[i]) == 0)
            return i + 1;
    return 0;
}

int32_t phd_conversion_code(psi_engine_context *ectx, uint32_t a, uint32_t b)
{
    if (a == b || !a || trekin(ectx, a) == D_NULL_A)
        return 0;
    const chain_walk wa = walk_chain(ectx, a, 11);
    const chain_walk wb = walk_chain(ectx, b, 11);
    if (wa.family < 0 || wb.family < 0 || wa.family == wb.family)
        return 0;
    const uint16_t code = conversion_table[wa.family][wb.family];
    return code == 1 ? 0 : code;
}

} // extern "C"

extern "C" {

void pk_noop_hook(psi_engine_context *, pl_library_unit *, const char *) {}

// A paged sequence of node ids stored as the node's sequence attribute, through a cell list
// on the call heap; nothing for an empty sequence.
void idlseq_to_array(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute,
                     const idl_sequence *seq)
{
    if (!seq || seq->last < 0)
        return;
    ph2_require_ptr(ectx, ectx->list_cells);
    auto *cells = static_cast<lis_cell_store *>(ectx->list_cells);
    lis_cell *list = nullptr;
    for (int32_t i = seq->last; i >= 0; --i) {
        uint32_t id;
        std::memcpy(&id, idlseq_element(seq, i), 4);
        list = lis_new_value_cell(ectx, cells, id, list);
    }
    pip_store_ls(ectx, desc, node, attribute, list);
}

} // extern "C"

extern "C" uint32_t phd_strip_qualifiers(psi_engine_context *ectx, uint32_t name)
{
    for (int steps = 0; name && steps < 0x10000; ++steps) {
        const uint32_t kind = trekin(ectx, name);
        if (kind == D_INDEXE || kind == Q_LINK) {
            name = link(ectx, name, A_NAME);
        } else if (kind == D_S_ED) {
            // A record's or a table row's field names the prefix; any other selected
            // component (a package's item, say) names its selector.
            const uint32_t prefix = link(ectx, name, A_NAME);
            const uint32_t type = phd_predef_ancestor(ectx, phd_expr_type(ectx, prefix));
            const uint32_t type_kind = trekin(ectx, type);
            name = type_kind == D_RECORD || type_kind == Q_TABLE ? prefix : link(ectx, name, A_D_CHAR);
        } else {
            break;
        }
    }
    return name;
}
