// Node trees: the start-up record, the name hash, path words of both walks and the node calls.
#include <cstring>

#include "rem_fixture.h"

namespace {

// Exercises the node tree calls on small trees built in memory: counted start and shut-down,
// setters and typed getters, path walking, naming, copying and moving. Nodes are reached by dotted
// paths relative to a given node, and the tests rely on creating calls and find calls treating the
// same path differently. Failures show as a null node or a nonzero code, in several places with
// the reason read from top_error right after the call. Destroying the root at the end of a test
// ends the use of the node pointers taken from it.
class NodeTest : public RemTest {};

// Uses a context of its own instead of the fixture, because the start count has to begin at zero.
// Three successful starts need three shut-downs: the slot keeps the same record through the first
// two and is null after the third.
TEST(RemStart, CountsStartsAndKeepsTheFirstSettings)
{
    ut_context *ctx = utcnc();
    remsd(ctx);  // never started: nothing happens
    rem_startup s{};
    ASSERT_EQ(remsu(ctx, &s), 0);
    void *record = ctx->slot[UT_SLOT_RESOURCE_MANAGER];
    rem_startup other{0x08, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(remsu(ctx, &other), 0);
    EXPECT_EQ(remsu(ctx, &s), 0);
    EXPECT_EQ(ctx->slot[UT_SLOT_RESOURCE_MANAGER], record);
    remsd(ctx);
    remsd(ctx);
    EXPECT_NE(ctx->slot[UT_SLOT_RESOURCE_MANAGER], nullptr);
    remsd(ctx);
    EXPECT_EQ(ctx->slot[UT_SLOT_RESOURCE_MANAGER], nullptr);
    EXPECT_EQ(utcnd(ctx), 0);
}

TEST_F(NodeTest, NameHashVersionAndErrorFrames)
{
    // The hash values are pinned, so a changed hash function shows up here even if lookups still
    // agree with themselves.
    EXPECT_EQ(remhsh(""), 0);
    EXPECT_EQ(remhsh("a"), 127);
    EXPECT_EQ(remhsh("ab"), 3);
    uint16_t v = 0, untouched = 99;
    // Null may be passed for the parts that are not wanted.
    remqv(ctx, &v, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(v, 2);
    uint16_t w[6];
    remqv(ctx, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5]);
    EXPECT_EQ(w[2], 7);
    EXPECT_EQ(untouched, 99);
    EXPECT_EQ(remcal(ctx, 0), nullptr);
    // remep hands back the code it records, which lets a caller report and return in one
    // statement.
    EXPECT_EQ(remep(ctx, 2101), 2101);
    EXPECT_EQ(utergpd(ctx), REM_FACILITY);
    EXPECT_EQ(top_error(), 2101);
}

TEST_F(NodeTest, SettersCreateTheWayAndTypedGettersCheckKinds)
{
    rem_node *root = remncr(ctx);
    ASSERT_NE(remnsbo(ctx, root, "a.b.c", 1), nullptr);
    EXPECT_EQ(remnty(ctx, root, "a"), REM_BOOLEAN);
    // The find walk does not pass a node that was never made a plain node.
    EXPECT_EQ(remnfd(ctx, root, "a.b.c"), nullptr);
    // a is a boolean leaf now; the walk went through it only because creating made it.
    ASSERT_NE(remnct(ctx, root, "a"), nullptr);
    // Making a again as a plain node leaves it with no children, so the old b and c are gone.
    EXPECT_EQ(remnnc(ctx, root, "a"), 0);
    EXPECT_EQ(remnfd(ctx, root, "a.b"), nullptr);

    ASSERT_NE(remnsu4(ctx, root, "Width", 640), nullptr);
    uint32_t w = 0;
    // Node names are found regardless of case.
    EXPECT_EQ(remngu4(ctx, root, "WIDTH", &w), 0);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(remnfd(ctx, root, "width"), remnfd(ctx, root, "Width"));

    // 65536 is one past the 16-bit range. The refusal comes without leaving an empty node behind,
    // as the find two lines down shows.
    EXPECT_EQ(remnsuw(ctx, root, "big", 65536), nullptr);
    EXPECT_EQ(top_error(), REM_OUT_OF_RANGE);
    EXPECT_EQ(remnfd(ctx, root, "big"), nullptr);
    EXPECT_EQ(remnsew(ctx, root, "big", -1), nullptr);
    EXPECT_EQ(remnssw(ctx, root, "big", 32768), nullptr);

    remnsuw(ctx, root, "word", 7);
    // Getters want the exact kind: 7 would fit in 32 bits, but a word node is not widened.
    EXPECT_EQ(remngu4(ctx, root, "word", &w), REM_WRONG_KIND);
    EXPECT_EQ(remngu4(ctx, root, "nothing", &w), 1);
    // The child count doubles as a status: -2 for a node that cannot have children, -1 for a
    // missing one, 0 for an empty plain node.
    EXPECT_EQ(remnnc(ctx, root, "word"), -2);
    EXPECT_EQ(remnnc(ctx, root, "nothing"), -1);

    std::string long_text(130, 'q');
    remnsc(ctx, root, "text", long_text.c_str());
    int32_t len = 0;
    char *block = nullptr;
    ASSERT_EQ(remngch(ctx, root, "text", &len, &block), 0);
    // remngch counts the terminator, 130 + 1, while remngcs below reports 130. Both hand over a
    // block that the caller frees with remcfr.
    EXPECT_EQ(len, 131);
    EXPECT_EQ(long_text, block);
    remcfr(ctx, block);
    ut_tkstring t;
    ASSERT_EQ(remngcs(ctx, root, "text", &t), 0);
    EXPECT_EQ(t.length, 130);
    EXPECT_EQ(t.charset, 1);
    remcfr(ctx, t.text);
    EXPECT_EQ(remney(ctx, root, "text"), 0);
    // An emptied node reads like a missing one.
    EXPECT_EQ(remngcs(ctx, root, "text", &t), 1);
    remndy(ctx, root, nullptr);
}

TEST_F(NodeTest, PathWords)
{
    rem_node *root = remncr(ctx);
    // A path word may have at most 31 characters.
    std::string w31(31, 'x'), w32(32, 'x');
    EXPECT_NE(remnsbo(ctx, root, w31.c_str(), 1), nullptr);
    EXPECT_EQ(remnsbo(ctx, root, w32.c_str(), 1), nullptr);
    EXPECT_EQ(top_error(), REM_BAD_PATH);

    rem_node *list = remncl(ctx, root, "l");
    rem_node *e1 = remnsu1(ctx, list, "@tail", 1);
    rem_node *e2 = remnsu1(ctx, list, "@tail", 2);
    rem_node *e3 = remnsu1(ctx, list, "@tail", 3);
    rem_node *e0 = remnsu1(ctx, list, "@head", 0);
    ASSERT_TRUE(e0 && e1 && e2 && e3);
    char path[64], *p = path;
    int32_t len;
    // With no room and no buffer the call reports the size error instead of writing.
    ASSERT_EQ(remnnm(ctx, list, e2, 0, &len, nullptr), REM_BUFFER_SMALL);
    ASSERT_EQ(remnnm(ctx, list, e2, sizeof path, &len, &p), 0);
    // Element ids grow by one per element made anywhere; positions do not address them.
    int id1 = std::atoi(path) - 1;
    EXPECT_EQ(remnfd(ctx, root, ("l." + std::to_string(id1)).c_str()), e1);
    // Blanks and a plus sign before the number are accepted. If e1 had id 5, the path would be "l.
    // +7" and lead to e3.
    EXPECT_EQ(remnfd(ctx, root, ("l. +" + std::to_string(id1 + 2)).c_str()), e3);
    EXPECT_EQ(remnfd(ctx, root, "l.@first"), e0);
    EXPECT_EQ(remnfd(ctx, root, "l.@last.@prev"), e2);
    EXPECT_EQ(remnfd(ctx, root, "l.@first.@next.@parent"), list);
    EXPECT_EQ(remnfd(ctx, root, "l.-1"), nullptr);
    EXPECT_EQ(top_error(), REM_BAD_PATH);
    // @tail names a place for a new element, so a find cannot use it.
    EXPECT_EQ(remnfd(ctx, root, "l.@tail"), nullptr);
    EXPECT_EQ(remnfd(ctx, root, "l.@bogus"), nullptr);
    EXPECT_EQ(remnfd(ctx, root, ("l." + std::to_string(id1) + ".name").c_str()), nullptr);
    EXPECT_EQ(top_error(), REM_WRONG_NODE);
    // An empty word ends the path, and what follows it is not looked up.
    EXPECT_EQ(remnfd(ctx, root, "l..ignored"), list);
    EXPECT_EQ(remnfd(ctx, root, ""), root);

    // @after is relative to the element itself, so the list now runs e0, e1, e2, mid, e3.
    rem_node *mid = remnsu1(ctx, e2, "@after", 9);
    EXPECT_EQ(remnfd(ctx, e2, "@next"), mid);
    EXPECT_EQ(remnfd(ctx, e3, "@prev"), mid);
    // The root is not a list and has no tail to add to.
    EXPECT_EQ(remnsu1(ctx, root, "@tail", 1), nullptr);
    EXPECT_EQ(top_error(), REM_BAD_PATH);
    EXPECT_EQ(remnnc(ctx, root, "l"), 5);

    // x and x.y are made as plain nodes first, otherwise a find could not walk through them.
    remnct(ctx, root, "x");
    remnct(ctx, root, "x.y");
    rem_node *deep = remnsbo(ctx, root, "x.y.z", 1);
    ASSERT_EQ(remnnm(ctx, root, deep, sizeof path, &len, &p), 0);
    EXPECT_STREQ(path, "x.y.z");
    EXPECT_EQ(len, 5);
    ASSERT_EQ(remnnm(ctx, deep, deep, sizeof path, &len, &p), 0);
    EXPECT_STREQ(path, "");
    // The first node must be the second one or lie above it.
    EXPECT_EQ(remnnm(ctx, deep, root, sizeof path, &len, &p), REM_WRONG_NODE);
    // "x.y.z" needs five characters and a terminator, more than the three bytes offered.
    EXPECT_EQ(remnnm(ctx, root, deep, 3, &len, &p), REM_BUFFER_SMALL);
    remndy(ctx, root, nullptr);
}

TEST_F(NodeTest, CopyAndMove)
{
    rem_node *root = remncr(ctx);
    remnct(ctx, root, "src");
    remnsu2(ctx, root, "src.x", 1);
    remnsc(ctx, root, "src.y", "why");
    ASSERT_EQ(remncp(ctx, root, "dst", root, "src"), 0);
    uint16_t x = 0;
    EXPECT_EQ(remngu2(ctx, root, "dst.x", &x), 0);
    EXPECT_EQ(x, 1);
    char buf[8];
    int32_t len;
    EXPECT_EQ(remnlc(ctx, root, "dst.y", sizeof buf, &len, buf), 0);
    EXPECT_STREQ(buf, "why");
    // A node cannot be copied to a place below itself.
    EXPECT_EQ(remncp(ctx, root, "src.x.under", root, "src"), 1);
    EXPECT_EQ(remncp(ctx, root, "dst", root, "missing"), REM_NO_NODE);

    remnct(ctx, root, "a");
    remnct(ctx, root, "a.b");
    remnsu4(ctx, root, "a.b.c", 5);
    // The source lies inside the target, so it has to survive the replacement of a: a.b.c with its
    // 5 ends up as a.c.
    ASSERT_EQ(remnmv(ctx, root, "a", root, "a.b"), 0);
    EXPECT_EQ(remnty(ctx, root, "a"), REM_PLAIN);
    uint32_t c = 0;
    EXPECT_EQ(remngu4(ctx, root, "a.c", &c), 0);
    EXPECT_EQ(c, 5u);
    EXPECT_EQ(remnfd(ctx, root, "a.b"), nullptr);
    // The reverse is refused, since a would end up beneath itself.
    EXPECT_EQ(remnmv(ctx, root, "a.c", root, "a"), 1);
    remndy(ctx, root, nullptr);
}

}  // namespace
