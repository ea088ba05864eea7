// Symbol tables over real units: which declaration a name finds from a region, the further
// scope units and the base table behind the unit's own regions, a body's specification
// regions, growth of the region arrays, the errors, and the standard type cache filled
// from STANDARD's table.
#include "engine_fixture.h"

#include <algorithm>

namespace {

// Each helper makes its engine call inside raised and expects 0, so an unexpected error fails the
// test at the helper. They use EXPECT, since ASSERT cannot stand in a function that returns a
// value; after a failure the helper still returns its default.
struct SymbolTables : EngineFixture {
    // Keeps the list's order, which some tests rely on to see which declaration is newest. A null
    // list gives an empty vector.
    std::vector<uint32_t> values(const lis_cell *list)
    {
        std::vector<uint32_t> v;
        for (; list; list = list->next)
            v.push_back(static_cast<uint32_t>(list->value));
        return v;
    }
    hsh_table *table(pl_library_unit *unit, int16_t regions = 8)
    {
        hsh_table *t = nullptr;
        EXPECT_EQ(raised([&] { t = hsh_new_table(&ectx, unit, 31, regions); }), 0);
        return t;
    }
    // Opens a region under parent and returns its number. Numbers run from 1 in order of creation;
    // a parent of 0 makes an outermost region.
    int32_t region(hsh_table *t, int32_t parent)
    {
        int32_t r = 0;
        EXPECT_EQ(raised([&] { r = hsh_grow_tables(&ectx, t, parent); }), 0);
        return r;
    }
    // The new node must come from the unit that owns t; a node of another unit is refused with
    // error 902, as ErrorsAndChains shows. The 0 before t means that the declaration opens no
    // region of its own.
    uint32_t declare(pl_library_unit *unit, hsh_table *t, const char *name, int32_t in)
    {
        const uint32_t n = node(unit, DI_VAR);
        EXPECT_EQ(raised([&] { hsh_put_symbol(&ectx, name, n, in, 0, t); }), 0);
        return n;
    }
    std::vector<uint32_t> find(const char *name, const hsh_table *t, int mode, int32_t in,
                               const hsh_table *base = nullptr)
    {
        std::vector<uint32_t> v;
        EXPECT_EQ(raised([&] { v = values(hsh_find_name(&ectx, name, t, mode, in, base)); }), 0);
        return v;
    }
};

TEST_F(SymbolTables, NearerRegionWins)
{
    pl_library_unit *unit = new_unit("P");
    hsh_table *t = table(unit);
    // The regions form a tree: 1 at the top, 2 and 4 under it, and 3 under 2.
    const int32_t outer = region(t, 0);
    const int32_t inner = region(t, outer);
    const int32_t innermost = region(t, inner);
    const int32_t sibling = region(t, outer);
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(innermost, 3);
    const uint32_t a = declare(unit, t, "X", outer);
    const uint32_t b = declare(unit, t, "X", inner);
    const uint32_t other = declare(unit, t, "Y", inner);
    // The search climbs by parent, not by number. From region 3, which has no X, it reaches 2 and
    // finds b; from region 4 it goes straight to 1 and finds a, although 2 lies between them in
    // number.
    struct {
        int32_t from;
        uint32_t expect;
    } cases[] = {{innermost, b}, {inner, b}, {outer, a}, {sibling, a}};
    for (const auto &c : cases)
        EXPECT_EQ(find("X", t, 2, c.from), std::vector<uint32_t>{c.expect}) << "from region " << c.from;
    EXPECT_EQ(find("Y", t, 2, innermost), std::vector<uint32_t>{other});
    EXPECT_TRUE(find("Y", t, 2, sibling).empty());
    EXPECT_TRUE(find("Z", t, 2, innermost).empty());
    EXPECT_EQ(find("X", t, 1, innermost), std::vector<uint32_t>{a}) << "mode 1 reads region 1";
    // Two declarations of one name in one region: both, the newest first.
    const uint32_t a2 = declare(unit, t, "X", outer);
    EXPECT_EQ(find("X", t, 2, sibling), (std::vector<uint32_t>{a2, a}));
    std::vector<uint32_t> all;
    // With mode 2 and region 0 the declarations of all regions come back. Their order is not part
    // of the check, so both sides are sorted.
    ASSERT_EQ(raised([&] { all = values(hsh_find_name_all(&ectx, "X", t, 2, 0, nullptr)); }), 0);
    std::sort(all.begin(), all.end());
    std::vector<uint32_t> expect = {a, b, a2};
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(all, expect);
    // Mode 3 reads just the region given: a and a2 in the parent region stay out.
    ASSERT_EQ(raised([&] { all = values(hsh_find_name_all(&ectx, "X", t, 3, inner, nullptr)); }), 0);
    EXPECT_EQ(all, std::vector<uint32_t>{b});
    // Mode 1 means something else here than in hsh_find_name: there it read region 1 alone, here
    // it climbs 3, 2, 1 and collects every match on the way.
    ASSERT_EQ(raised([&] { all = values(hsh_find_name_all(&ectx, "X", t, 1, innermost, nullptr)); }), 0);
    EXPECT_EQ(all, (std::vector<uint32_t>{b, a2, a})) << "every scope, inner first";
    EXPECT_EQ(hsh_find_first(&ectx, "X", t, 3, inner, nullptr), b);
}

TEST_F(SymbolTables, FurtherScopeUnitsInOrderThenTheBaseTable)
{
    pl_library_unit *first = new_unit("U1");
    hsh_table *t1 = table(first);
    region(t1, 0);
    // The first unit has no X, so the search has to go on to the second, and the unit passed over
    // must not become a dependency.
    declare(first, t1, "OTHER", 1);
    pl_library_unit *second = new_unit("U2");
    hsh_table *t2 = table(second);
    region(t2, 0);
    region(t2, 1);
    const uint32_t in_second = declare(second, t2, "X", 1);
    declare(second, t2, "DEEP", 2);
    pl_library_unit *third = new_unit("U3");
    hsh_table *t3 = table(third);
    region(t3, 0);
    // A second X further down the list; finding it would show that the search did not stop at the
    // first unit that answers.
    declare(third, t3, "X", 1);
    pl_library_unit *standard = new_unit("STANDARD");
    hsh_table *base = table(standard);
    region(base, 0);
    const uint32_t in_base = declare(standard, base, "BASE", 1);

    pl_library_unit *unit = new_unit("MAIN");
    hsh_table *own = table(unit);
    region(own, 0);
    // The list ends at the null entry. It is a local array, so the context's pointer to it is
    // cleared before the test returns.
    pl_library_unit *further[] = {first, second, third, nullptr};
    ectx.further_scope_units = further;
    EXPECT_EQ(find("X", own, 2, 1, base), std::vector<uint32_t>{in_second});
    ASSERT_EQ(unit->dependency_count, 1) << "the unit that answered is a dependency";
    EXPECT_EQ(unit->dependencies[0], second);
    EXPECT_TRUE(find("DEEP", own, 2, 1, base).empty()) << "only region 1 of a further unit";
    EXPECT_EQ(find("BASE", own, 2, 1, base), std::vector<uint32_t>{in_base});
    // The same name in the unit's own region now hides the base table's declaration.
    const uint32_t shadow = declare(unit, own, "BASE", 1);
    EXPECT_EQ(find("BASE", own, 2, 1, base), std::vector<uint32_t>{shadow});
    ectx.further_scope_units = nullptr;
}

TEST_F(SymbolTables, BodySearchesItsSpecificationRegion)
{
    pl_library_unit *spec_unit = new_unit("PK", 9);
    hsh_table *spec = table(spec_unit);
    region(spec, 0);
    const uint32_t in_spec = declare(spec_unit, spec, "V", 1);
    pl_library_unit *body_unit = new_unit("PK", 11);
    hsh_table *body = table(body_unit);
    const int32_t r = region(body, 0);
    // The link has two halves: the specification's table, and for each region of the body the
    // region of that table to search with it. The lookup starts in a new region 2, climbs to 1 and
    // from there crosses to region 1 of the specification.
    body->specification = spec;
    body->spec_regions[r] = 1;
    EXPECT_EQ(find("V", body, 2, region(body, r)), std::vector<uint32_t>{in_spec});
}

TEST_F(SymbolTables, RegionArraysDoubleWhenFull)
{
    pl_library_unit *unit = new_unit("P");
    hsh_table *t = table(unit, 2);
    // Counts the region arrays alive in the unit's heap by their tag in a heap dump. The printed
    // text is cleared first, or an earlier dump would be counted again.
    auto tagged = [&] {
        host.printed.clear();
        kghdmp(&host.ctx, unit->sets[PK_SET_DIANA].heap, 0);
        size_t n = 0;
        for (size_t at = host.printed.find("HSHIMA: grow hs"); at != std::string::npos;
             at = host.printed.find("HSHIMA: grow hs", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(tagged(), 2u);
    int32_t last = 0;
    // Nine nested regions in a table with room for two: the capacity goes 2, 4, 8, 16.
    for (int i = 0; i < 9; ++i)
        last = region(t, last);
    EXPECT_EQ(t->region_count, 9);
    EXPECT_EQ(t->region_capacity, 16);
    EXPECT_EQ(tagged(), 2u) << "the old arrays are freed";
    // Every region from 9 down to 2 must still name the one before it as parent, so the links
    // survived each move to larger arrays.
    for (int32_t r = 9, parent = 8; r > 1; --r, --parent)
        EXPECT_EQ(t->parents[r], parent);
    const uint32_t deep = declare(unit, t, "X", 1);
    EXPECT_EQ(find("X", t, 2, 9), std::vector<uint32_t>{deep});
}

TEST_F(SymbolTables, ErrorsAndChains)
{
    pl_library_unit *unit = new_unit("P");
    pl_library_unit *other = new_unit("Q");
    hsh_table *t = table(unit);
    // Made with room for no regions; such a table cannot grow and answers 501.
    hsh_table *empty = table(other, 0);
    const int32_t r1 = region(t, 0);
    const int32_t r2 = region(t, r1);
    const int32_t r3 = region(t, r1);
    const uint32_t foreign = node(other, DI_VAR);
    EXPECT_EQ(internal([&] { hsh_put_symbol(&ectx, "X", foreign, r1, 0, t); }), 902);
    EXPECT_EQ(internal([&] { hsh_grow_tables(&ectx, empty, 0); }), 501);
    // Asks whether region lies on the way from current up to the top, current included. Region 0
    // counts as above r2, the sibling r3 does not, and a current of 0 contains nothing.
    struct {
        int32_t region, current;
        int expect;
    } chains[] = {{0, r2, 1}, {r1, r2, 1}, {r2, r2, 1}, {r3, r2, 0}, {r2, r1, 0}, {r1, 0, 0}};
    for (const auto &c : chains)
        EXPECT_EQ(hsh_chain_contains(&ectx, t, c.region, c.current), c.expect) << c.region << " in " << c.current;
    const uint32_t layered = node(unit, DI_VAR);
    ASSERT_EQ(raised([&] { hsh_put_symbol(&ectx, "L", layered, r2, r2, t); }), 0);
    EXPECT_EQ(ptg_u2(&ectx, &pl_diana, layered, S_LAYER), r2) << "the own region is the node's layer";
    // This declaration bears the unit's own name, P, and is the one hsh_decode_unit_ids returns.
    const uint32_t unit_id = declare(unit, t, "P", r1);
    EXPECT_EQ(hsh_decode_unit_ids(&ectx, unit), unit_id);
}

TEST_F(SymbolTables, TypeCacheIsFilledFromStandardOnce)
{
    pl_library_unit *standard = new_unit("STANDARD", 9);
    standard->owner = const_cast<char *>("SYS");
    hsh_table *t = table(standard);
    region(t, 0);
    std::vector<uint32_t> decls;
    // The names in scmfst count from 1, the cache from 0. The ninth name is left undeclared: its
    // cache entry must be 0, and the fill must still succeed.
    for (int i = 1; i <= 12; ++i)
        decls.push_back(i == 9 ? 0 : declare(standard, t, scmfst[i], 1));
    EXPECT_EQ(ectx.instance->type_cache, nullptr);
    int answer = 0;
    ASSERT_EQ(raised([&] { answer = psi_fill_type_cache(&ectx, 0); }), 0);
    EXPECT_EQ(answer, 1);
    ASSERT_NE(ectx.instance->type_cache, nullptr);
    // An entry keeps the low 16 bits, the node number without the unit slot.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(ectx.instance->type_cache[i], decls[i] & 0xFFFF) << scmfst[i + 1];
    EXPECT_EQ(ectx.scope_table, t);
    EXPECT_EQ(psi_scope_first(&ectx, "NUMBER"), decls[2]);
    // The newest declaration of a name is found first, so a refill would take this one; the old
    // entry staying put proves that a plain call does not look again.
    const uint32_t again = declare(standard, t, "BOOLEAN", 1);
    ASSERT_EQ(raised([&] { answer = psi_fill_type_cache(&ectx, 0); }), 0);
    EXPECT_EQ(ectx.instance->type_cache[0], decls[0] & 0xFFFF) << "filled once unless a refill is asked";
    ASSERT_EQ(raised([&] { answer = psi_fill_type_cache(&ectx, 1); }), 0);
    EXPECT_EQ(ectx.instance->type_cache[0], again & 0xFFFF);
    standard->name = const_cast<char *>("NOT STANDARD");
    ASSERT_EQ(raised([&] { answer = psi_fill_type_cache(&ectx, 1); }), 0);
    EXPECT_EQ(answer, 0) << "STANDARD not found";
}

intptr_t letters_s(psi_engine_context *, uint32_t, ...)
{
    return reinterpret_cast<intptr_t>("S");
}

TEST_F(SymbolTables, OptionSLeavesTheCacheUnfilled)
{
    // With this callback answering S, the fill reports success even though a refill is asked, but
    // leaves both the cache and the scope table unset.
    callbacks[0] = letters_s;
    int answer = 0;
    ASSERT_EQ(raised([&] { answer = psi_fill_type_cache(&ectx, 1); }), 0);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(ectx.instance->type_cache, nullptr);
    EXPECT_EQ(ectx.scope_table, nullptr);
}

} // namespace
