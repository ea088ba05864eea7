// Built-in units, handler observers and the number text of interface calls.
#include "db.h"
#include "model_fixture.h"
#include "numdate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(BuiltinUnits, TableGrowsFromTenToTwentyWithZeroedEntries)
{
    ModelSession m;
    static const uint8_t image[1] = {0};
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i)
        names.push_back("PKG" + std::to_string(i));
    for (int i = 1; i < 10; ++i) {
        depbu_descriptor d{0xD, names[static_cast<size_t>(i)].c_str(), 0, DEP_KIND_PACKAGE_BODY, image, 0, 0, 0};
        ASSERT_EQ(depburegister(m.session, &d), 0u);
    }
    int32_t count = 0, capacity = 0;
    const depbu_entry *table = depbutable(m.session, &count, &capacity);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(capacity, 10);
    depbu_descriptor eleventh{0xD, "EXTRA", 0, DEP_KIND_FUNCTION_SPEC, image, 0, 0, 0};
    ASSERT_EQ(depburegister(m.session, &eleventh), 0u);
    table = depbutable(m.session, &count, &capacity);
    EXPECT_EQ(count, 11);
    EXPECT_EQ(capacity, 20);
    EXPECT_STREQ(table[10].name, "EXTRA");
    EXPECT_EQ(table[10].kind, 2);  // a specification
    EXPECT_EQ(table[9].kind, 3);
    EXPECT_STREQ(table[10].owner, "SYSTEM");
    for (int i = 11; i < 20; ++i)
        EXPECT_EQ(table[i].name, nullptr);

    depbu_descriptor no_image{0x5, "X", 0, DEP_KIND_BLOCK, nullptr, 0, 0, 0};
    EXPECT_EQ(depburegister(m.session, &no_image), DEPBU_ERR_DESCRIPTOR);
    depbu_descriptor null_image{0xD, "X", 0, DEP_KIND_BLOCK, nullptr, 0, 0, 0};
    EXPECT_EQ(depburegister(m.session, &null_image), DEPBU_ERR_DESCRIPTOR);
    depbutable(m.session, &count, &capacity);
    EXPECT_EQ(count, 11);
}

TEST(BuiltinUnits, ProgramUnitSwitchMakesAUnitWithTheGivenLength)
{
    ModelSession m;
    static const uint8_t image[1] = {0};
    depbu_descriptor d{0x1 | 0x2 | 0x4 | 0x8 | 0x20, "TEXT_IO_AND_MORE", 7, DEP_KIND_PACKAGE_SPEC, image, 0, 1, 0};
    ASSERT_EQ(depburegister(m.session, &d), 0u);
    depcx_request q{};
    q.mask0 = DEPCX_MASK1_PRESENT;
    q.mask1 = 1u << 1;
    depcxget(m.session, &q);
    dep_progunit *u = depns05pufind(m.session, q.current_namespace, "TEXT_IO", 512);
    ASSERT_NE(u, nullptr);
    deppu_request g{};
    g.mask1 = 0x80000000u;
    g.mask2 = 0x200;
    deppuget(m.context, u, &g);
    EXPECT_EQ(g.builtin, 1);
}

TEST(HandlerObservers, OnePairPerHandleToldOnceAndRemoved)
{
    ModelSession m;
    static std::vector<std::pair<uintptr_t, uintptr_t>> told;
    told.clear();
    caob_attributes o{};
    o.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY;
    o.event_mask = 1;
    o.callback = [](ca_context *, uintptr_t key, uint32_t, uintptr_t subject, uintptr_t) -> uint32_t {
        told.push_back({key, subject});
        return 0;
    };
    o.key = 11;
    ASSERT_EQ(dephdaddobserver(m.context, m.session, 500, &o), 0u);
    o.key = 22;
    ASSERT_EQ(dephdaddobserver(m.context, m.session, 500, &o), 0u);
    o.key = 33;
    ASSERT_EQ(dephdaddobserver(m.context, m.session, 600, &o), 0u);
    EXPECT_EQ(dephdremobserver(m.context, m.session, 600, 33), 0u);
    EXPECT_EQ(dephdinvalidate(m.context, m.session, 500), 0u);
    EXPECT_EQ(told, (std::vector<std::pair<uintptr_t, uintptr_t>>{{11, 500}, {22, 500}}));
    EXPECT_EQ(dephdinvalidate(m.context, m.session, 500), 0u);
    EXPECT_EQ(told.size(), 2u);
}

TEST(HandlerObservers, InvalidatingTheConnectionForgetsItWithoutEndingAHostsConnection)
{
    ModelSession m;
    upi_logon_area connection{};  // the host's logon area, not logged on
    depcx_request c{};
    c.mask0 = 1u << 10;
    c.connection = &connection;
    ASSERT_EQ(depcxset(m.session, &c), 0u);
    EXPECT_EQ(dephdinvalidate(m.context, m.session, reinterpret_cast<uintptr_t>(&connection)), 0u);
    depcx_request g{};
    g.mask0 = 1u << 10;
    depcxget(m.session, &g);
    EXPECT_EQ(g.connection, nullptr);  // and the host's object is still its own (not freed)
}

TEST(CallServices, NumberTextWithoutLeadingBlanksOrTrailingFractionZeros)
{
    ca_context *c = caxcreate(nullptr);
    struct Case {
        const char *value;
        int width;
        const char *text;
    } cases[] = {{"12.5", 10, "12.5"}, {"42", 6, "42"}, {"-0.25", 8, "-.25"}};
    for (const Case &k : cases) {
        uint8_t number[24] = {};
        numdate::evnchn(k.value, number, sizeof number);
        char buffer[32];
        ASSERT_EQ(depcrnum2char(c, nullptr, number, buffer, k.width), 0u);
        EXPECT_STREQ(buffer, k.text) << k.value;
    }
    caxdestroy(c);
}
