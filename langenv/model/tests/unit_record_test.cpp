// The program-unit record's fields as the get call answers them, each set up through the
// model's own calls; units in dependency order; the compiler's reader over a unit's pieces
// and its messages placed on the piece they belong to.
#include "host_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

deppu_request got(HostSession &h, dep_progunit *u, uint32_t mask1, uint32_t mask2 = 0)
{
    deppu_request r{};
    r.mask1 = mask1 | (mask2 ? 0x80000000u : 0u);
    r.mask2 = mask2;
    EXPECT_EQ(deppuget(h.context, u, &r), 0u) << h.stack();
    return r;
}

bool holds(HostSession &h, ca_list *list, dep_progunit *u)
{
    for (int32_t i = 0; list && i < calpnitems(h.context, list); ++i)
        if (reinterpret_cast<dep_progunit *>(calpitem(h.context, list, i)) == u)
            return true;
    return false;
}

const char *const kSpec = "PACKAGE counter IS\n total QRO_INTEGER := 10;\n PROCEDURE bump;\nEND;\n";
const char *const kBody = "PACKAGE BODY counter IS\n PROCEDURE bump IS\n BEGIN\n  total := total + 1;\n END;\nEND;\n";
const char *const kUser = "PROCEDURE main IS\nBEGIN\n counter.bump;\nEND;\n";

TEST(UnitRecord, EachFieldReadsBackWhatTheModelsCallsMade)
{
    HostSession h(nullptr);
    dep_progunit *spec = h.unit(kSpec), *body = h.unit(kBody), *user = h.unit(kUser);
    // Before any compile: no code, no messages, nothing depends on anything.
    EXPECT_EQ(got(h, user, 0x200000).compiled_flag, 0);
    EXPECT_EQ(got(h, user, 0, 0x10).has_code, 0);
    for (dep_progunit *u : {spec, body, user})
        ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);

    deppu_request set{};
    set.mask1 = 0x40;
    set.client_value = 0xC0FFEE;
    ASSERT_EQ(deppuset(h.context, user, &set), 0u);
    deppu_request created{};
    created.mask1 = 0x1 | 0x80000000u;
    created.mask2 = 0x1000000;
    created.main_text = const_cast<char *>("PROCEDURE hv IS BEGIN NULL; END;\n");
    created.host_value = 77;
    dep_progunit *valued = deppucreate(h.context, h.session, &created);
    ASSERT_NE(valued, nullptr);
    dep_progunit *broken = h.unit("PROCEDURE broken IS BEGIN x := ; END;\n");
    EXPECT_NE(deppucompile(h.context, broken), 0u);
    caxerclear(h.context);

    struct Case {
        const char *field;
        int64_t value, expected;
    } cases[] = {
        {"messages of a failed compile", calpnitems(h.context, got(h, broken, 0x20).messages) > 0, 1},
        {"client value", got(h, user, 0x40).client_value, 0xC0FFEE},
        {"compiled", got(h, user, 0x200000).compiled_flag, 1},
        {"compiled after a failed compile", got(h, broken, 0x200000).compiled_flag, 1},
        {"depends on what it uses", holds(h, got(h, user, 0x400000).depends_on, spec), 1},
        {"dependants, made now", holds(h, got(h, spec, 0x800000).dependants, user), 1},
        {"no clash", got(h, user, 0x1000000).no_clash, 1},
        {"has code", got(h, user, 0, 0x10).has_code, 1},
        {"failed compile has no code", got(h, broken, 0, 0x10).has_code, 0},
        {"no package state before a run", got(h, spec, 0, 0x2000).instantiated, 0},
        {"no module before a run", got(h, spec, 0, 0x1000).module_instances, 0},
        {"not a built-in unit's code", got(h, spec, 0, 0x8000).builtin_library_unit, 0},
        {"host value", got(h, valued, 0, 0x1000000).host_value, 77},
    };
    for (const Case &k : cases)
        EXPECT_EQ(k.value, k.expected) << k.field;

    // A run makes the package's state.
    HostSession::Outcome o = h.run(kUser);
    ASSERT_EQ(o.run, 0u) << h.stack();
    EXPECT_EQ(got(h, spec, 0, 0x2000).instantiated, 1);
    EXPECT_EQ(got(h, spec, 0, 0x1000).module_instances, 1);

    // An open copy has its original's code until it is edited; the base unit's own fields
    // are refused on it.
    dep_progunit *copy = deppuopen(h.context, user);
    ASSERT_NE(copy, nullptr) << h.stack();
    EXPECT_EQ(got(h, copy, 0, 0x10).has_code, 1);
    for (uint32_t mask1 : {0x800000u, 0x10u}) {
        deppu_request r{};
        r.mask1 = mask1;
        EXPECT_EQ(deppuget(h.context, copy, &r), DEPPU_ERR_BASE_ONLY) << mask1;
    }
    for (uint32_t mask1 : {0x1000u, 0x10u}) {
        deppu_request r{};
        r.mask1 = mask1;
        r.chain_text = const_cast<char *>("attached");
        EXPECT_EQ(deppuset(h.context, copy, &r), 2u) << mask1;
        EXPECT_EQ(caxercode(h.context), DEPPU_ERR_BASE_ONLY) << mask1;
    }
    caxerclear(h.context);
    EXPECT_EQ(deppuzero(h.context, copy), user);
    // The base unit takes an attached text.
    deppu_request attach{};
    attach.mask1 = 0x1000;
    attach.chain_text = const_cast<char *>("kept beside");
    ASSERT_EQ(deppuset(h.context, user, &attach), 0u);
    deppu_request text = got(h, user, 0x1000);
    EXPECT_STREQ(text.chain_text, "kept beside");
    h.context->free(h.context, text.chain_text);
    deppucancel(h.context, copy);
}

// Every unit after the ones it uses: a specification before its body, a package before its
// user, whatever the order given.
TEST(UnitRecord, UnitsSortIntoDependencyOrder)
{
    HostSession h(nullptr);
    dep_progunit *spec = h.unit(kSpec), *body = h.unit(kBody), *user = h.unit(kUser);
    for (dep_progunit *u : {spec, body, user})
        ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    ca_list *given = calpcreate(h.context, 0, nullptr);
    for (dep_progunit *u : {user, body, spec})
        calpinsert(h.context, given, -2, reinterpret_cast<uintptr_t>(u));
    ca_list *sorted = deppusort(h.context, given);
    ASSERT_NE(sorted, nullptr);
    std::vector<dep_progunit *> order;
    for (int32_t i = 0; i < calpnitems(h.context, sorted); ++i)
        order.push_back(reinterpret_cast<dep_progunit *>(calpitem(h.context, sorted, i)));
    ASSERT_EQ(order.size(), 3u);
    auto at = [&](dep_progunit *u) { return std::find(order.begin(), order.end(), u) - order.begin(); };
    EXPECT_LT(at(spec), at(body));
    EXPECT_LT(at(spec), at(user));
    calpdestroy(h.context, sorted);
    calpdestroy(h.context, given);
}

// The reader walks prefix, source and suffix, then ends; messages land on the piece that holds
// their position, counted inside it.
TEST(UnitRecord, ReaderAndMessagesFollowTheUnitsPieces)
{
    HostSession h(nullptr);
    dep_progunit *u = h.unit("xy\nz");
    deppu_request pieces{};
    pieces.mask1 = 0x100 | 0x400;
    pieces.head_text = const_cast<char *>("AB\n");
    pieces.tail_text = const_cast<char *>("T");
    ASSERT_EQ(deppuset(h.context, u, &pieces), 0u) << h.stack();
    int32_t owned = 0;
    char *full = deppugsource(h.context, u, &owned);
    EXPECT_STREQ(full, "AB\nxy\nzT");
    EXPECT_EQ(owned, 1);
    h.context->free(h.context, full);
    int32_t lines = 0, columns = 0;
    ASSERT_EQ(depputextsize(h.context, "ab\ncd\nxyz", &lines, &columns), 0u);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(columns, 3);

    // The compile reads the three pieces as one text (it compiles only so), and then the
    // reader is at its end.
    dep_progunit *split = h.unit(" BEGIN\n NULL;\n");
    deppu_request around{};
    around.mask1 = 0x100 | 0x400;
    around.head_text = const_cast<char *>("PROCEDURE split IS\n");
    around.tail_text = const_cast<char *>("END;\n");
    ASSERT_EQ(deppuset(h.context, split, &around), 0u) << h.stack();
    ASSERT_EQ(deppucompile(h.context, split), 0u) << h.messages(split);
    EXPECT_EQ(deppunextchar(nullptr, split), -1);
    EXPECT_EQ(deppunextchar(nullptr, nullptr), -1);

    dep_progunit *m = h.unit("one line");
    deppu_request head{};
    head.mask1 = 0x100 | 0x400;
    head.head_text = const_cast<char *>("prefix\n");
    head.tail_text = const_cast<char *>("suffix");
    ASSERT_EQ(deppuset(h.context, m, &head), 0u);
    struct Case {
        int32_t line, column;
        uint32_t piece;
        int32_t at_line, at_column;
    } cases[] = {
        {1, 3, DEPPU_PIECE_PREFIX, 1, 3},
        {2, 1, DEPPU_PIECE_SOURCE, 1, 1},
        {2, 8, DEPPU_PIECE_SOURCE, 1, 8},
        {2, 10, DEPPU_PIECE_SUFFIX, 1, 2},
        {0, 0, DEPPU_PIECE_PREFIX, 1, 1},
    };
    for (const Case &k : cases)
        ASSERT_EQ(deppucmsg(h.context, m, 100, 0, k.line, k.column, "placed"), 0u);
    ca_list *messages = got(h, m, 0x20).messages;
    ASSERT_EQ(calpnitems(h.context, messages), 5);
    for (int32_t i = 0; i < 5; ++i) {
        depmg_request r{};
        r.mask = 0x4 | 0x8 | 0x40;
        depmgget(h.context, reinterpret_cast<dep_message *>(calpitem(h.context, messages, i)), &r);
        EXPECT_EQ(r.host_word, cases[i].piece) << i;
        EXPECT_EQ(r.line, cases[i].at_line) << i;
        EXPECT_EQ(r.column, cases[i].at_column) << i;
    }
    // A message of number 0 after one marked 0x7FFF is not kept.
    ASSERT_EQ(deppucmsg(h.context, m, 7, 0x7FFF, 1, 1, "last"), 0u);
    ASSERT_EQ(deppucmsg(h.context, m, 0, 0, 1, 1, "dropped"), 0u);
    EXPECT_EQ(calpnitems(h.context, got(h, m, 0x20).messages), 6);

    // Printed through the session, each message shows.
    ca_list *out = deiinoutput(h.session);
    const int32_t before = calpnitems(h.context, out);
    ASSERT_EQ(deppuprintmsgs(h.context, m), 0u);
    std::string shown;
    for (int32_t i = before; i < calpnitems(h.context, out); ++i)
        shown += reinterpret_cast<const char *>(calpitem(h.context, out, i));
    size_t count = 0;
    for (size_t at = shown.find("placed"); at != std::string::npos; at = shown.find("placed", at + 1))
        ++count;
    EXPECT_EQ(count, 5u) << shown;
    EXPECT_NE(shown.find("last"), std::string::npos) << shown;
}

} // namespace
