// Symbol tables: hashing, chain order, scoped searches, the outer searches and the filter.
#include "quarro_session.h"

#include "langsupport.h"

#include <gtest/gtest.h>

namespace {

struct Symbols : ::testing::Test {
    TestSession t;
    runtime_session *s = t.s;
    library_unit *u = plicre(s, plislf(s), "P");
    TreeBuilder b{s, u->slot};
    symbol_table *table = nullptr;

    void SetUp() override
    {
        table = hshnew(s, u->slot, 20, 2);
        u->symbols = table;
        ASSERT_EQ(hshaly(s, table, 0), 1);
        ASSERT_EQ(hshaly(s, table, 1), 2);
        ASSERT_EQ(hshaly(s, table, 2), 3);  // the capacity of 2 doubles here
    }

    uint32_t declare(const char *name, int32_t scope, int32_t kind = 164, symbol_table *in = nullptr)
    {
        uint32_t n = b.text_node(kind, name);
        hshput(s, name, n, scope, 0, in ? in : table);
        return n;
    }

    std::vector<uint32_t> nodes(lis_cell *l)
    {
        std::vector<uint32_t> out;
        for (; l; l = l->next)
            out.push_back(static_cast<uint32_t>(l->element));
        return out;
    }
};

TEST_F(Symbols, HashIsCaseBlindAndFollowsItsFormula)
{
    EXPECT_EQ(hshhsh(s, "AB", 100), (2u * 65 + 66) % 100);
    EXPECT_EQ(hshhsh(s, "emp", 97), hshhsh(s, "EMP", 97));
    EXPECT_EQ(hshhsh(s, "", 7), 0u);
    EXPECT_EQ(table->scope_capacity, 4);
    EXPECT_EQ(table->scope_count, 3);
    EXPECT_TRUE(hshlen(s, table, 1, 3));
    EXPECT_FALSE(hshlen(s, table, 3, 1));
    EXPECT_TRUE(hshlen(s, table, 0, 2));
    EXPECT_EQ(check_of(s, [&] { hshnew(s, u->slot, 20, 0); }), 801);
}

TEST_F(Symbols, ChainsStaySortedByScopeNewestFirst)
{
    uint32_t a = declare("X", 1), bnode = declare("X", 3), c = declare("X", 1), d = declare("X", 2);
    hsh_entry *e = table->buckets[hshhsh(s, "X", 20)];
    std::vector<uint32_t> order;
    for (; e; e = e->next)
        order.push_back(e->node);
    EXPECT_EQ(order, (std::vector<uint32_t>{bnode, d, c, a}));
}

TEST_F(Symbols, ScopedSearchFindsTheInnermostVisibleDeclaration)
{
    uint32_t outer = declare("X", 1), inner = declare("X", 3);
    EXPECT_EQ(nodes(hshget(s, "X", table, 1, 3, nullptr)), std::vector<uint32_t>{inner});
    EXPECT_EQ(nodes(hshget(s, "X", table, 1, 2, nullptr)), std::vector<uint32_t>{outer});
    // Kind 3 stays at its own scope and does not consult the extra table.
    symbol_table *extra = hshnew(s, u->slot, 5, 1);
    hshaly(s, extra, 0);
    uint32_t elsewhere = b.text_node(164, "X");
    hshput(s, "X", elsewhere, 1, 0, extra);
    EXPECT_TRUE(nodes(hshget(s, "X", table, 3, 2, extra)).empty());
    EXPECT_EQ(nodes(hshget(s, "Y", table, 1, 2, extra)), std::vector<uint32_t>{});
    uint32_t y = b.text_node(164, "Y");
    hshput(s, "Y", y, 1, 0, extra);
    EXPECT_EQ(nodes(hshget(s, "Y", table, 1, 2, extra)), std::vector<uint32_t>{y});
    hsh_entry *k = hshgbk(s, "X", table, 1, 3, nullptr);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->node, inner);
}

TEST_F(Symbols, NamesOfSiblingUnitsAreFoundAtScopeZero)
{
    library_unit *q = plicre(s, plislf(s), "Q");
    TreeBuilder qb(s, q->slot);
    hsh_default(s, q);
    uint32_t there = qb.text_node(164, "Z");
    hshput(s, "Z", there, 0, 0, q->symbols);
    EXPECT_EQ(nodes(hshget(s, "Z", table, 1, 3, nullptr)), std::vector<uint32_t>{there});

    // A unit whose root holds a package declaration is skipped.
    uint32_t root = qb.node(28);
    qb.set_node(root, 1, qb.node(108));
    q->root = root;
    EXPECT_TRUE(nodes(hshget(s, "Z", table, 1, 3, nullptr)).empty());
}

TEST_F(Symbols, CompletedDeclarationsGiveWayToOthers)
{
    auto completed = [&](const char *name) {
        uint32_t n = b.text_node(66, name);
        b.set_node(n, 3, b.node(5));
        return n;
    };
    library_unit *q = plicre(s, plislf(s), "Q");
    TreeBuilder qb(s, q->slot);
    hsh_default(s, q);
    uint32_t c1 = completed("F"), c2 = completed("F");
    hshput(s, "F", c1, 0, 0, q->symbols);
    hshput(s, "F", c2, 0, 0, q->symbols);
    EXPECT_EQ(nodes(hshget(s, "F", table, 1, 1, nullptr)).size(), 2u);
    uint32_t plain = b.text_node(66, "F");
    hshput(s, "F", plain, 0, 0, q->symbols);
    EXPECT_EQ(nodes(hshget(s, "F", table, 1, 1, nullptr)), std::vector<uint32_t>{plain});
}

TEST_F(Symbols, StandardTypesComeFromStandardsTable)
{
    library_unit *standard = plproo(s);
    TreeBuilder sb(s, standard->slot);
    symbol_table *st = standard->symbols;
    hshaly(s, st, 0);
    s->units->standard = st;
    auto type = [&](const char *name) {
        uint32_t d = sb.text_node(32, name);
        uint32_t t = sb.node(174);
        sb.set_node(d, 1, t);
        hshput(s, name, d, 1, 0, st);
        return t;
    };
    uint32_t character = type("CHAR"), number = type("NUMBER"), date = type("DATE");
    EXPECT_EQ(hshgot(s, 2), number);
    EXPECT_EQ(hshgot(s, 68), number);
    EXPECT_EQ(hshgot(s, 1), character);
    EXPECT_EQ(hshgot(s, 12), date);
    EXPECT_EQ(check_of(s, [&] { hshgot(s, 10); }), 504);
    EXPECT_EQ(check_of(s, [&] { hsh_find_ordinal(s, table, 77); }), 503);
}

TEST_F(Symbols, AScopeMapContinuesASearchInTheParentTable)
{
    library_unit *spec = plicre(s, plislf(s), "S");
    TreeBuilder sb(s, spec->slot);
    symbol_table *st = hshnew(s, spec->slot, 20, 4);
    spec->symbols = st;
    hshaly(s, st, 0);
    uint32_t declared = sb.text_node(164, "V");
    hshput(s, "V", declared, 1, 0, st);
    table->parent = st;
    hshals(s, table);
    table->scope_map[1] = 1;  // this table's scope 1 continues scope 1 of the package specification
    EXPECT_EQ(nodes(hshget(s, "V", table, 1, 1, nullptr)), std::vector<uint32_t>{declared});
    EXPECT_EQ(nodes(hshget(s, "V", table, 1, 3, nullptr)), std::vector<uint32_t>{declared});
}

}  // namespace

namespace {

TEST_F(Symbols, TheBodyDeclarationCompletesTheSpecifications)
{
    library_unit *spec = plicre(s, plislf(s), "S");
    TreeBuilder sb(s, spec->slot);
    symbol_table *st = hshnew(s, spec->slot, 13, 2);
    spec->symbols = st;
    hshaly(s, st, 0);
    uint32_t declared = sb.text_node(66, "F");
    hshput(s, "F", declared, 1, 0, st);

    uint32_t completing = b.text_node(66, "F");
    b.set_node(completing, 9, declared);
    EXPECT_EQ(check_of(s, [&] { hshbod(s, declared, st, table); }), 507);
    table->parent = st;
    hshals(s, table);
    EXPECT_EQ(check_of(s, [&] { hshbod(s, declared, st, table); }), 508);
    table->scope_map[1] = 1;
    EXPECT_EQ(check_of(s, [&] { hshbod(s, declared, st, table); }), 510);
    hshput(s, "F", completing, 1, 0, table);
    EXPECT_EQ(qro_guarded(s, 0u, [&] { return hshbod(s, declared, st, table); }), completing);
    EXPECT_EQ(check_of(s, [&] { hshbod(s, 0, st, table); }), 505);
    EXPECT_EQ(check_of(s, [&] { hshbod(s, completing, st, table); }), 506);
    // Slot 9 lies in the package specification: it is mapped back into this unit.
    EXPECT_EQ(qro_guarded(s, 0u, [&] { return trecfi(s, completing); }), completing);
}

}  // namespace

namespace {

TEST(SymbolHash, MultiByteNamesHashByTheirUpperCaseCharacters)
{
    TestSession t;
    runtime_session *s = t.s;
    std::vector<unsigned char> memory(ls_env_size());
    auto *env = reinterpret_cast<ls_env *>(memory.data());
    ASSERT_EQ(ls_env_init(env, "AMERICAN_AMERICA.UTF8"), 0);
    const ls_handle *saved_language = s->language;
    ls_env *saved_env = s->language_env;
    s->language = ls_env_default_handle(env);
    s->language_env = env;
    EXPECT_EQ(hshhsh(s, "caf\xc3\xa9", 1000003), hshhsh(s, "CAF\xc3\x89", 1000003));
    // E acute upper-cases to code 0xC389 in this set.
    uint32_t expected = 0;
    for (uint32_t v : {uint32_t('C'), uint32_t('A'), uint32_t('F'), 0xC389u})
        expected = (2 * expected + v) % 1000003;
    EXPECT_EQ(hshhsh(s, "caf\xc3\xa9", 1000003), expected);
    s->language = saved_language;
    s->language_env = saved_env;
    ls_env_end(env);
}

}  // namespace

namespace {

TEST_F(Symbols, ScopeParentsThatLoopEndInADamageCheck)
{
    declare("W", 3);
    table->parents[1] = 2;  // 2 -> 1 -> 2 -> ...: what a damaged image can hold
    EXPECT_EQ(check_of(s, [&] { hshget(s, "W", table, 1, 2, nullptr); }), QRO_CHECK_DAMAGED_IMAGE);
}

}  // namespace
