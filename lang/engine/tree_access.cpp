// Reading the DIANA tree of a loaded unit: the node id names a unit slot (high half) and a
// node number (low half); the unit's paged parts hold kinds, attribute bases, 16-bit values
// and the side parts a value may point into. Integer elements are big-endian, as in images;
// every index is checked against its part, because trees arrive from outside in images.
#include "engine_internal.h"

#include <array>
#include <cstring>
#include <initializer_list>

namespace {

const uint8_t *element(runtime_session *s, const paged_part &p, uint32_t index, uint32_t size)
{
    uint64_t offset = static_cast<uint64_t>(index) * size;
    if (offset + size > p.length || !p.pages)
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    return bphba(&p, static_cast<uint32_t>(offset));
}

uint32_t get16(runtime_session *s, const paged_part &p, uint32_t index) { return be16(element(s, p, index, 2)); }
uint32_t get32(runtime_session *s, const paged_part &p, uint32_t index) { return be32(element(s, p, index, 4)); }
void *get_ptr(runtime_session *s, const paged_part &p, uint32_t index)
{
    void *v;
    std::memcpy(&v, element(s, p, index, QRO_PTR), QRO_PTR);
    return v;
}

// The 16-bit value of a slot, with the attribute id stored there (0 when the kind lacks it).
uint32_t raw_value(runtime_session *s, uint32_t node, int32_t slot, int32_t *id = nullptr)
{
    library_unit *u = tre_unit_of(s, node);
    pta_slot_entry e = pta_slot(tre_kind_in(s, u, node), slot);
    if (id)
        *id = e.attribute;
    if (e.position == 0)
        return 0;
    uint32_t base = get16(s, u->tree[TREE_BASES], node & 0xFFFF);
    return get16(s, u->tree[TREE_VALUES], base + e.position - 1u);
}

uint32_t large(runtime_session *s, uint32_t node, uint32_t v)
{
    return get32(s, tre_unit_of(s, node)->tree[TREE_LARGE], v - TREE_NODE_REF);
}

bool kind_in(int32_t kind, std::initializer_list<int32_t> kinds)
{
    for (int32_t k : kinds)
        if (k == kind)
            return true;
    return false;
}

// A cycle in a damaged tree must not spin forever: no honest chain is longer than a unit.
void step_guard(runtime_session *s, uint32_t &steps)
{
    if (++steps > 0x10000)
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
}

}  // namespace

int32_t trekin(runtime_session *s, uint32_t node)
{
    return node ? tre_kind_in(s, tre_unit_of(s, node), node) : 0;
}

uint32_t tregnn(runtime_session *s, uint32_t node, int32_t slot, int32_t)
{
    if (!node)
        return 0;
    uint32_t v = raw_value(s, node, slot);
    if (v == 0)
        return 0;
    if (v < TREE_NODE_REF)
        return (node & 0xFFFF0000u) | v;
    return get32(s, tre_unit_of(s, node)->tree[TREE_REFS], v - TREE_NODE_REF);
}

uint32_t tre_node_of_attribute(runtime_session *s, uint32_t node, int32_t attribute)
{
    if (!node)
        return 0;
    library_unit *u = tre_unit_of(s, node);
    const pta_slot_entry e = pta_slot(tre_kind_in(s, u, node), pta_slot_of(attribute));
    if (e.attribute != attribute || e.position == 0)
        return 0;
    const uint32_t base = get16(s, u->tree[TREE_BASES], node & 0xFFFF);
    const uint32_t v = get16(s, u->tree[TREE_VALUES], base + e.position - 1u);
    if (v == 0)
        return 0;
    if (v < TREE_NODE_REF)
        return (node & 0xFFFF0000u) | v;
    return get32(s, u->tree[TREE_REFS], v - TREE_NODE_REF);
}

const char *tregnt(runtime_session *s, uint32_t node, int32_t slot, int32_t)
{
    if (!node)
        return nullptr;
    uint32_t v = raw_value(s, node, slot);
    if (v == 0)
        return nullptr;
    return static_cast<const char *>(get_ptr(s, tre_unit_of(s, node)->tree[TREE_TEXTS], v));
}

uintptr_t tregnl(runtime_session *s, uint32_t node, int32_t slot, int32_t)
{
    if (!node)
        return 0;
    int32_t id = 0;
    uint32_t v = raw_value(s, node, slot, &id);
    if (v == 0)
        return 0;
    if (id == 60 || id == 189 || id == 191 || id == 194)
        return reinterpret_cast<uintptr_t>(get_ptr(s, tre_unit_of(s, node)->tree[TREE_LISTS], v));
    if (id == 184 || id == 186 || id == 251)
        return v < TREE_NODE_REF ? v : large(s, node, v);
    return 0;
}

uint32_t tregnu(runtime_session *s, uint32_t node, int32_t slot, int32_t)
{
    if (!node)
        return 0;
    int32_t id = 0;
    uint32_t v = raw_value(s, node, slot, &id);
    if (v == 0)
        return 0;
    if (id == 65 || id == 182 || id == 190 || id == 254)
        return v;
    return v < TREE_NODE_REF ? v : large(s, node, v);
}

int32_t tregns(runtime_session *s, uint32_t node, int32_t slot, int32_t)
{
    if (!node)
        return 0;
    uint32_t v = raw_value(s, node, slot);
    return static_cast<int32_t>(v < TREE_NODE_REF ? v : large(s, node, v));
}

uint32_t tregnb(runtime_session *s, uint32_t node, int32_t slot, int32_t id)
{
    return static_cast<uint32_t>(tregns(s, node, slot, id));
}

uint32_t tregnp(const void *record, uint32_t node, int32_t slot, int32_t id)
{
    return static_cast<uint32_t>(tregns(const_cast<runtime_session *>(static_cast<const runtime_session *>(record)),
                                        node, slot, id));
}

uint32_t tregdk(runtime_session *s, uint32_t node)
{
    if (!node)
        return 0;
    uint32_t v = raw_value(s, node, 3);
    return v < TREE_NODE_REF ? v : large(s, node, v);
}

uint32_t tresco(runtime_session *s, uint32_t node)
{
    if (!node)
        pppjmp(s, 1111);
    return get16(s, tre_unit_of(s, node)->tree[TREE_COLUMNS], node & 0xFFFF);
}

uint32_t tresln(runtime_session *s, uint32_t node)
{
    if (!node)
        pppjmp(s, 1112);
    return get16(s, tre_unit_of(s, node)->tree[TREE_LINES], node & 0xFFFF);
}

static bool compare(runtime_session *s, uint32_t a, uint32_t b, uint32_t depth)
{
    if (!a)
        return !b;
    if (!b)
        return false;
    int32_t kind = trekin(s, a);
    if (kind != trekin(s, b))
        return false;
    if (depth > 0x10000)
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    int32_t first = ptadao(kind);
    for (int32_t i = 0; i < ptacnt(kind); ++i) {
        int32_t id = ptatya(first + i);
        int32_t slot = ptaa2b(id);
        if ((id >= 1 && id <= 59) || (id >= 61 && id <= 119)) {
            if (!compare(s, tregnn(s, a, slot), tregnn(s, b, slot), depth + 1))
                return false;
        } else if (id == 60) {
            auto *la = reinterpret_cast<lis_cell *>(tregnl(s, a, slot));
            auto *lb = reinterpret_cast<lis_cell *>(tregnl(s, b, slot));
            for (; la && lb; la = la->next, lb = lb->next)
                if (!compare(s, static_cast<uint32_t>(la->element), static_cast<uint32_t>(lb->element), depth + 1))
                    return false;
            if (la || lb)
                return false;
        } else if (id == 120 || id == 122) {
            if (tregnu(s, a, slot) != tregnu(s, b, slot))
                return false;
        } else if (id == 121 || id == 123 || id == 124) {
            const char *ta = tregnt(s, a, slot), *tb = tregnt(s, b, slot);
            if ((ta == nullptr) != (tb == nullptr) || (ta && std::strcmp(ta, tb) != 0))
                return false;
        } else if (id >= 125 && id <= 149) {
            continue;
        } else {
            return true;
        }
    }
    return true;
}

bool trecmp(runtime_session *s, uint32_t a, uint32_t b) { return compare(s, a, b, 0); }

uint32_t treiod(runtime_session *s, uint32_t n)
{
    int32_t kind = trekin(s, n);
    if (kind_in(kind, {108, 109, 184, 186, 194}))
        return tregnn(s, n, 4);
    if (kind == 139 || kind == 140)
        return tregnn(s, n, 1);
    if (kind == 213) {
        auto *list = reinterpret_cast<lis_cell *>(tregnl(s, tregnn(s, n, 0), 4));
        if (lisnum(s, list) != 1)
            pppjmp(s, 1502);
        n = static_cast<uint32_t>(list->element);
        if (trekin(s, n) != 163)
            pppjmp(s, 1503);
    } else if (kind != 163) {
        return 0;
    }
    auto *list = reinterpret_cast<lis_cell *>(tregnl(s, tregnn(s, n, 2), 4));
    if (lisnum(s, list) > 1)
        pppjmp(s, 1504);
    return list ? static_cast<uint32_t>(list->element) : 0;
}

namespace {

// The kinds whose symbol is their own text, by kind number: a symbol is read for every name the
// semantic pass meets, so its kind is not searched for in a list.
constexpr std::array<bool, 256> kNamedKinds = [] {
    std::array<bool, 256> named{};
    for (int32_t k :
         {12,  16,  25,  32,  39,  44,  51,  54,  66,  75,  78,  85,  86,  90,  95,  102, 107, 110, 115, 118,
          119, 137, 142, 151, 156, 157, 158, 159, 160, 161, 162, 164, 170, 183, 195, 196, 202, 217, 222, 223})
        named[k] = true;
    return named;
}();

}  // namespace

const char *tresym(runtime_session *s, uint32_t n)
{
    if (!n)
        return "";
    uint32_t steps = 0;
    // Each node's kind is read once: the semantic pass names thousands of symbols at a start.
    int32_t kind = trekin(s, n);
    while (kind == 113) {
        step_guard(s, steps);
        n = tregnn(s, n, 5);
        kind = trekin(s, n);
    }
    if (kind == 65 || kind == 121 || kind == 200) {
        n = tregnn(s, n, 8);
        kind = trekin(s, n);
    }
    if (kind == 133) {
        n = tregnn(s, n, 0);
        kind = trekin(s, n);
    }
    if (kind >= 0 && kind < static_cast<int32_t>(kNamedKinds.size()) && kNamedKinds[kind]) {
        const char *t = tregnt(s, n, 11);
        return t ? t : "";
    }
    if (kind == 103) {
        const char *t = tregnt(s, n, 0);
        return t ? t : "";
    }
    return "<expression>";
}

bool treism(runtime_session *s, uint32_t n)
{
    if (trekin(s, n) != 39)
        return false;
    const char *t = tregnt(s, n, 11);
    if (!t)
        return false;
    for (const char *name : {"GREATEST", "LEAST", "DECODE", "=", "!="})
        if (std::strcmp(t, name) == 0)
            return true;
    return false;
}

uint32_t treirp(runtime_session *s, uint32_t n)
{
    if (trekin(s, n) == 133)
        n = tregnn(s, n, 0);
    uint32_t d = tregnn(s, n, 2);
    if (!d || trekin(s, d) == 223)
        return 0;
    uint32_t t = tregnn(s, d, 4);
    if (trekin(s, t) == 34)
        t = tregnn(s, t, 4);
    int32_t k = trekin(s, t);
    return k == 174 || k == 125 ? t : 0;
}

bool tredbo(runtime_session *s, uint32_t n)
{
    uint32_t d;
    if (trekin(s, n) == 133) {
        uint32_t prefix = tregnn(s, n, 8);
        if (trekin(s, prefix) == 133)
            prefix = tregnn(s, prefix, 0);
        d = tregnn(s, prefix, 2);
        if (trekin(s, d) != 164)
            return false;
    } else {
        d = tregnn(s, n, 2);
    }
    return trekin(s, d) == 164 && tregns(s, d, 0, 151) == -1;
}

bool trefor(runtime_session *s, uint32_t n)
{
    int32_t k = trekin(s, n);
    return k == 183 || trepro(k);
}

uint32_t trecfi(runtime_session *s, uint32_t n)
{
    uint32_t target = tregnn(s, n, 9);
    if ((target >> 16) == (n >> 16) || !target)
        return target;
    library_unit *here = tre_unit_of(s, n);
    library_unit *there = tre_unit_of(s, target);
    return hshbod(s, target, there->symbols, here->symbols);
}

uintptr_t tressl(runtime_session *s, lis_cell *list)
{
    if (!list)
        pppjmp(s, 1511);
    if (list->next)
        pppjmp(s, 1512);
    return list->element;
}

int32_t treplt(runtime_session *s, uint32_t n)
{
    int32_t kind = trekin(s, n);
    if (kind == 94 || kind == 87) {
        n = tregnn(s, n, 1);
        kind = trekin(s, n);
    }
    static const int32_t codes[][2] = {{14, 160},  {20, 168},  {22, 162},  {73, 159},  {88, 165},
                                       {100, 163}, {108, 151}, {109, 152}, {121, 161}, {123, 164},
                                       {139, 154}, {140, 155}, {143, 153}, {163, 157}, {183, 158},
                                       {189, 166}, {190, 167}, {191, 169}, {194, 156}, {213, 170}};
    for (const auto &c : codes)
        if (c[0] == kind)
            return c[1];
    if (kind == 175) {
        static const int32_t statements[][2] = {{121, 161}, {173, 3},  {179, 1},  {203, 7}, {205, 2},
                                                {208, 6},   {214, 12}, {218, 44}, {225, 26}};
        int32_t inner = trekin(s, tregnn(s, n, 1));
        for (const auto &c : statements)
            if (c[0] == inner)
                return c[1];
        pppjmp(s, 1508);
    }
    pppjmp(s, 1509);
}

uint32_t tre_decl_type(runtime_session *s, uint32_t n)
{
    uint32_t d = treiod(s, tregnn(s, n, 1));
    if (!d || trekin(s, d) == 164)
        return d;
    return tregnn(s, d, 4);
}

#define KIND_PREDICATE(name, ...)                                  \
    bool name(runtime_session *s, uint32_t n)                      \
    {                                                              \
        return kind_in(trekin(s, n), {__VA_ARGS__});               \
    }

KIND_PREDICATE(tresqs, 173, 179, 189, 190, 191, 203, 205, 208, 214, 218, 219, 220, 225)
KIND_PREDICATE(tretnm, 13, 34, 52, 57, 58, 83, 98, 125, 153, 154, 174, 177, 182, 221)
KIND_PREDICATE(treexp, 5, 7, 8, 17, 18, 19, 36, 65, 80, 91, 98, 103, 113, 122, 133, 135, 137, 158, 159, 197,
               200, 212, 217)
KIND_PREDICATE(treoid, 32, 51, 54, 75, 78, 85, 107, 164, 223)
KIND_PREDICATE(treqgs, 189, 190, 191, 211)
KIND_PREDICATE(treqbd, 133, 159, 164, 217)
KIND_PREDICATE(treost, 64, 120, 169, 188)
KIND_PREDICATE(trecal, 65, 121, 189, 211, 212)
KIND_PREDICATE(treovr, 66, 119, 183)
KIND_PREDICATE(tre_is_subprogram, 39, 66, 119, 162, 170)

bool trestc(runtime_session *s, uint32_t n)
{
    int32_t k = trekin(s, n);
    if (k == 94 || k == 87)
        k = trekin(s, tregnn(s, n, 1));
    return kind_in(k, {14, 20, 22, 73, 88, 100, 121, 123, 175, 189, 190, 191});
}

bool trepro(int32_t kind) { return kind_in(kind, {39, 66, 119, 170}); }
