// Bind variables, bind references and the engine-callback table.
#include "model_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

dep_bindvar *make(ModelSession &m, const char *name, int32_t type, uint32_t capacity, int32_t *number)
{
    depbv_request r{};
    r.mask = 0x1 | 0x4 | (capacity ? 0x100 : 0);
    r.name = const_cast<char *>(name);
    r.type = type;
    r.capacity = capacity;
    return depbvcreate(m.context, m.session, &r, number);
}

dep_progunit *unit_using(ModelSession &m, const char *name, std::initializer_list<uint32_t> numbers)
{
    deppu_request r{};
    r.mask1 = 0x80000000u | 0x4000;
    r.name = const_cast<char *>(name);
    dep_progunit *u = deppucreate(m.context, m.session, &r);
    deppu_request refs{};
    refs.mask1 = 0x80000000u;
    refs.mask2 = 0x2;
    deppuget(m.context, u, &refs);
    for (uint32_t n : numbers) {
        uint32_t pair[2] = {n, 2};
        calpinsert(m.context, refs.bind_refs, -2, reinterpret_cast<uintptr_t>(depbrcopy(m.context, pair)));
    }
    return u;
}

} // namespace

TEST(BindVariable, CapacitiesByType)
{
    ModelSession m;
    struct Case {
        const char *name;
        int32_t type;
        uint32_t asked;
        uint32_t capacity;
    } cases[] = {
        {"N", DEP_BV_NUMBER, 0, 23},
        {"S", DEP_BV_STRING, 0, 256},
        {"S40", DEP_BV_STRING, 40, 40},
        {"D", DEP_BV_DATE, 0, 7},
    };
    for (const Case &c : cases) {
        int32_t number = 0;
        dep_bindvar *v = make(m, c.name, c.type, c.asked, &number);
        ASSERT_NE(v, nullptr) << c.name;
        depbv_request g{};
        g.mask = 0x100 | 0x40 | 0x400 | 0x4;
        depbvget(m.context, v, &g);
        EXPECT_EQ(g.capacity, c.capacity) << c.name;
        EXPECT_EQ(g.indicator, -1) << c.name;
        EXPECT_EQ(g.attribute, 2u) << c.name;
        EXPECT_EQ(g.type, c.type) << c.name;
    }
    int32_t number = 0;
    EXPECT_EQ(make(m, "V", DEP_BV_VARCHAR2, 0, &number), nullptr);
    EXPECT_EQ(caxercode(m.context), DEPBV_ERR_TYPE);
    EXPECT_EQ(make(m, "n", DEP_BV_NUMBER, 0, &number), nullptr);
    EXPECT_EQ(caxercode(m.context), DEPBV_ERR_EXISTS);
}

TEST(BindVariable, NumberingFillsTheHoleThatDestroyingLeaves)
{
    ModelSession m;
    int32_t n1 = 0, n2 = 0, n3 = 0, n4 = 0;
    make(m, "A", DEP_BV_NUMBER, 0, &n1);
    dep_bindvar *b = make(m, "B", DEP_BV_NUMBER, 0, &n2);
    make(m, "C", DEP_BV_NUMBER, 0, &n3);
    EXPECT_EQ(n1 + n2 + n3, 6);
    depbvdestroy(m.context, m.session, b);
    EXPECT_EQ(depbvlookup(m.context, m.session, 2), nullptr);
    EXPECT_EQ(depbvlookup(m.context, m.session, 0), nullptr);
    EXPECT_EQ(depbvlookup(m.context, m.session, 4), nullptr);
    dep_bindvar *d = make(m, "D", DEP_BV_NUMBER, 0, &n4);
    EXPECT_EQ(n4, 2);
    EXPECT_EQ(depbvlookup(m.context, m.session, 2), d);
    int32_t found = 0;
    EXPECT_EQ(depbvfind(m.context, m.session, "c", &found), depbvlookup(m.context, m.session, 3));
    EXPECT_EQ(found, 3);
}

TEST(BindVariable, ValuesAreCutToTheCapacity)
{
    ModelSession m;
    int32_t n = 0;
    dep_bindvar *s = make(m, "S", DEP_BV_STRING, 4, &n);
    depbv_request set{};
    set.mask = 0x800;
    set.value = reinterpret_cast<uint8_t *>(const_cast<char *>("abcdef"));
    set.length = 6;
    ASSERT_EQ(depbvset(m.context, s, &set), 0u);
    depbv_request g{};
    g.mask = 0x8 | 0x200 | 0x40;
    depbvget(m.context, s, &g);
    EXPECT_EQ(g.length, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(g.value)), "abcd");
    EXPECT_EQ(g.indicator, 0);

    // A non-zero indicator changes only the indicator.
    set.indicator = -1;
    set.value = reinterpret_cast<uint8_t *>(const_cast<char *>("zz"));
    set.length = 2;
    depbvset(m.context, s, &set);
    depbvget(m.context, s, &g);
    EXPECT_EQ(g.indicator, -1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(g.value)), "abcd");

    dep_bindvar *num = make(m, "N", DEP_BV_NUMBER, 0, &n);
    uint8_t digits[30];
    std::memset(digits, 0x7F, sizeof digits);
    set.indicator = 0;
    set.value = digits;
    set.length = 30;
    depbvset(m.context, num, &set);
    depbvget(m.context, num, &g);
    EXPECT_EQ(g.length, 23u);  // no terminator after a NUMBER
}

TEST(BindVariable, DestroyingInvalidatesExactlyTheUnitsThatUseIt)
{
    ModelSession m;
    int32_t ia = 0, ib = 0;
    dep_bindvar *va = make(m, "A", DEP_BV_NUMBER, 0, &ia);
    make(m, "B", DEP_BV_NUMBER, 0, &ib);
    const auto a = static_cast<uint32_t>(ia), b = static_cast<uint32_t>(ib);
    dep_progunit *uses_a = unit_using(m, "U1", {b, a});
    dep_progunit *uses_b = unit_using(m, "U2", {b});
    dep_progunit *none = unit_using(m, "U3", {});
    depbvdestroy(m.context, m.session, va);
    EXPECT_TRUE(deppuinvalidated(uses_a));
    EXPECT_FALSE(deppuinvalidated(uses_b));
    EXPECT_FALSE(deppuinvalidated(none));

    // A host's own numbers, leaving one unit out.
    ca_list *leave = calpcreate(m.context, 0, nullptr);
    calpinsert(m.context, leave, -2, reinterpret_cast<uintptr_t>(uses_b));
    uint32_t numbers[] = {b};
    EXPECT_EQ(depbrinvalidate(m.context, m.session, numbers, 1, leave), 0u);
    EXPECT_FALSE(deppuinvalidated(uses_b));
    calpdestroy(m.context, leave);
}

TEST(BindReference, DefaultsAndFind)
{
    ModelSession m;
    depbr_request r{0, 0, 0};
    dep_bindref *ref = depbrcreate(m.context, &r);
    depbr_request g{0x3, 9, 9};
    depbrget(m.context, ref, &g);
    EXPECT_EQ(g.number, 0u);
    EXPECT_EQ(g.word, 2u);
    depbrdestroy(m.context, ref);
}

TEST(EngineCallbacks, DefaultEntriesReachTheVariables)
{
    ModelSession m;
    int32_t n = 0;
    make(m, "TOTAL", DEP_BV_STRING, 8, &n);
    depcx_request q{};
    depcb_table table{};
    q.mask0 = 1u << 16;
    q.callbacks = &table;
    ASSERT_EQ(depcxget(m.session, &q), 0u);
    EXPECT_EQ(table.entries[3], nullptr);  // the lookup entry only for host lookup

    auto ref = reinterpret_cast<decltype(&depcb0bvref)>(table.entries[0]);
    int32_t number = -1;
    EXPECT_EQ(ref(m.context, m.session, 0, "total", 0, &number), 0);
    EXPECT_EQ(number, n);
    EXPECT_EQ(ref(m.context, m.session, 0, "missing", 0, &number), static_cast<int32_t>(DEPCB_ERR_NAME));
    EXPECT_EQ(number, 0);
    EXPECT_EQ(caxernerrors(m.context), 0);  // not pushed

    auto info = reinterpret_cast<decltype(&depcb2bvinfo)>(table.entries[2]);
    int32_t type = 0, zero = 1;
    uint32_t capacity = 0, attribute = 0;
    EXPECT_EQ(info(m.context, m.session, 0, n, &type, &capacity, &attribute, &zero), 0);
    EXPECT_EQ(type, DEP_BV_STRING);
    EXPECT_EQ(capacity, 8u);
    EXPECT_EQ(info(m.context, m.session, 0, 99, &type, &capacity, &attribute, &zero),
              static_cast<int32_t>(DEPCB_ERR_NUMBER));
    EXPECT_EQ(caxercode(m.context), DEPCB_ERR_NUMBER);

    auto set = reinterpret_cast<decltype(&depcb4bvset)>(table.entries[5]);
    int16_t indicator = 0;
    EXPECT_EQ(set(m.context, m.session, 0, n, reinterpret_cast<const uint8_t *>("0123456789"), 10, &indicator), 0);
    auto define = reinterpret_cast<decltype(&depcb5bvfdefine)>(table.entries[6]);
    uint8_t *value = nullptr;
    uint16_t *returned = nullptr;
    int16_t *ind = nullptr;
    EXPECT_EQ(define(m.context, m.session, 0, n, &value, &capacity, &returned, &ind), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(value)), "01234567");
    *returned = 3;
    auto after = reinterpret_cast<decltype(&depcb6bvafterf)>(table.entries[7]);
    EXPECT_EQ(after(m.context, m.session, 0, n), 0);
    auto get = reinterpret_cast<decltype(&depcb3bvget)>(table.entries[4]);
    uint32_t length = 0;
    EXPECT_EQ(get(m.context, m.session, 0, n, &value, &length, &ind), 0);
    EXPECT_EQ(length, 3u);

    // Replacing one entry by mask leaves the others.
    depcb_request r{};
    r.mask = 0x100;
    r.entries[3] = reinterpret_cast<void *>(&depcb8bvlookup);
    depcb_table copy = table;
    depcbset(m.context, &copy, &r);
    EXPECT_EQ(copy.entries[3], reinterpret_cast<void *>(&depcb8bvlookup));
    EXPECT_EQ(copy.entries[8], table.entries[8]);
}

TEST(EngineCallbacks, UnitFindSearchesTheCurrentNamespaceAndItsAncestors)
{
    ModelSession m;
    deppu_request r{};
    r.mask1 = 0x80000000u | 0x4000 | 0x10000;
    r.name = const_cast<char *>("HELPER");
    r.kind = DEP_KIND_FUNCTION_BODY;
    dep_progunit *helper = deppucreate(m.context, m.session, &r);
    depcx_request q{};
    q.mask0 = DEPCX_MASK1_PRESENT;
    q.mask1 = 1u << 3;
    depcxget(m.session, &q);
    depns_request nr{};
    nr.mask = 0x5;
    nr.name = const_cast<char *>("DOC");
    nr.parent = q.root_namespace;
    dep_namespace *doc = depnscreate(m.context, m.session, &nr);
    depnscurrent(m.context, doc);
    EXPECT_EQ(depcb7pufind(m.context, m.session, 0, "HELPER", 512), helper);
    EXPECT_EQ(depcb7pufind(m.context, m.session, 0, "HELPER", DEP_KIND_PACKAGE_SPEC), nullptr);
}
