// Messages and the check exit, node lists, and reading trees through the tree access calls.
#include "quarro_session.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives the error exit, the message calls, the pooled node lists and the tree readers through a
// TestSession, and checks what they return or report. Expected failures run inside check_of, which
// turns an aborted call into its check number and gives 0 when none was raised, or inside
// qro_guarded, which gives a chosen value instead. What the user would have seen is then read from
// t.host.messages. Tree tests build nodes with a TreeBuilder bound to a unit's slot, so that unit
// must exist before the builder.
struct Engine : ::testing::Test {
    TestSession t;
    runtime_session *s = t.s;
};

TEST_F(Engine, OnlyTheFirstCheckNamesItsNumber)
{
    // The first pppjmp reports 1234 by number and throws. The second, raised while that abort is
    // handled, adds only the general closing text, yet check_of still gets its number, 99.
    EXPECT_EQ(check_of(s, [&] {
                  try {
                      pppjmp(s, 1234);
                  } catch (const qro_abort &) {
                      s->status = 1476;  // what the call had set keeps over the second check
                      pppjmp(s, 99);
                  }
              }),
              99);
    // An ASSERT, because with fewer than two messages the unsigned m.size() - 2 would wrap and
    // index outside the vector.
    ASSERT_GE(t.host.messages.size(), 2u);
    const auto &m = t.host.messages;
    EXPECT_EQ(m[m.size() - 2].text, "Quarro Check #1234. Please inform your Quendal Representative");
    EXPECT_EQ(m[m.size() - 2].kind, 5);
    EXPECT_EQ(m.back().text, "terminated due to previous errors");
    EXPECT_EQ(s->status, 1476);
    EXPECT_EQ(s->failure, 1);
}

TEST_F(Engine, MessagesAreFormattedAndBoundedAt500Characters)
{
    // The inserted text holds a %s itself and must come out unchanged, so it has to be handled as
    // data and not as a second format string.
    qro_guarded(s, 0, [&] { return pcmsg2(s, 0, 4, 3, 7, 0, "as %s it is"); });
    EXPECT_EQ(t.host.messages.back().text, "as %s it is");
    EXPECT_EQ(t.host.messages.back().number, 0);
    EXPECT_EQ(s->messages, nullptr);  // number 0 needs no message file

    std::string exact(500, 'x');
    // The limit is inclusive: 500 characters are sent whole and raise no check, while 501 end in
    // check 50301.
    EXPECT_EQ(check_of(s, [&] { pcmsg2(s, 0, 4, 0, 0, 0, exact.c_str()); }), 0);
    EXPECT_EQ(t.host.messages.back().text.size(), 500u);
    std::string over(501, 'x');
    EXPECT_EQ(check_of(s, [&] { pcmsg2(s, 0, 4, 0, 0, 0, over.c_str()); }), 50301);

    qro_guarded(s, 0, [&] { return pcmsg2(s, 900, 3, 0, 0, 0, "DBMS_X"); });
    EXPECT_EQ(t.host.messages.back().text, "Body of package DBMS_X could not be found");
    // The first numbered message opens the message file; the later pcmsg5 call, which inserts a
    // number instead of a text, must find the same pointer and not open another.
    ls_msgfile *opened = s->messages;
    ASSERT_NE(opened, nullptr);
    qro_guarded(s, 0, [&] { return pcmsg5(s, 900, 3, 0, 0, 0, 42); });
    EXPECT_EQ(s->messages, opened);
    EXPECT_EQ(t.host.messages.back().text, "Body of package 42 could not be found");
}

TEST_F(Engine, NodeListsTakeCellsFromTheirPool)
{
    library_unit *u = plislf(s);
    lis_pool pool;
    pool.heap = &u->heap;
    lisini(s, &pool);
    lis_cell *l = nullptr;
    for (int i = 0; i < 50; ++i)
        l = lisins(s, &pool, static_cast<uintptr_t>(i), l);
    // Fifty inserts use up the free cells exactly, so the next one has to fetch more: 25 arrive,
    // one holds the value 50, and 24 stay free.
    EXPECT_EQ(pool.free, nullptr);
    hep_block *before = u->heap.block;
    uint8_t *free_before = u->heap.free_ptr;
    l = lisins(s, &pool, 50, l);
    EXPECT_EQ(lisnum(s, pool.free), 24);
    // The pointer difference means something only inside one block, so a change of block is tested
    // first and accepted by itself.
    EXPECT_TRUE(u->heap.block != before || u->heap.free_ptr - free_before == 25 * sizeof(lis_cell));
    EXPECT_EQ(lisnum(s, l), 51);
    // 7 is already in the list, so lissin adds nothing and returns the same head.
    EXPECT_EQ(lissin(s, &pool, 7, l), l);

    // Each insert puts its value in front, so nesting gives a, b, c. Copying gives the reverse
    // order, which is why c comes first below.
    lis_cell *abc = lisins(s, &pool, 'a', lisins(s, &pool, 'b', lisins(s, &pool, 'c', nullptr)));
    lis_cell *cba = liscpy(s, &pool, abc);
    EXPECT_EQ(lisfst(s, cba), 'c');
    EXPECT_EQ(lisfst(s, lislst(s, cba)), 'b');
    EXPECT_EQ(lisapp(s, nullptr, nullptr), nullptr);
    EXPECT_EQ(lisapp(s, abc, nullptr), abc);
    EXPECT_EQ(lisnum(s, nullptr), 0);
    EXPECT_EQ(check_of(s, [&] { lisfst(s, nullptr); }), 1002);
    EXPECT_EQ(check_of(s, [&] { lislst(s, nullptr); }), 1003);
    EXPECT_EQ(check_of(s, [&] { liscap(s, nullptr); }), 1002);
}

struct Trees : Engine {
    library_unit *u = nullptr;
    library_unit *other = nullptr;

    void SetUp() override
    {
        // Two units are needed so that a node in one can refer to a node in the other. The ASSERTs
        // stop a test before it would read the slot of a null unit.
        u = plicre(s, plislf(s), "P");
        other = plicre(s, plislf(s), "Q");
        ASSERT_NE(u, nullptr);
        ASSERT_NE(other, nullptr);
    }
};

TEST_F(Trees, ReadersFollowTheDescriptionTables)
{
    TreeBuilder b(s, u->slot), ob(s, other->slot);
    uint32_t far = ob.text_node(157, "FAR");
    uint32_t left = b.text_node(157, "A");
    uint32_t and_op = b.node(11);
    uint32_t cond = b.node(19, 12, 4);
    b.set_node(cond, 0, and_op);
    b.set_node(cond, 1, left);
    b.set_node(cond, 2, far);
    b.set_value(cond, 3, 0x9000);  // id 182: returned without resolving
    uint32_t type = b.node(164);
    b.set_value(type, 0, 0xFFFFFFFFu);  // -1 through the large values

    EXPECT_EQ(trekin(s, cond), 19);
    EXPECT_EQ(tregnn(s, cond, 1), left);
    EXPECT_EQ(tregnn(s, cond, 0), and_op);
    EXPECT_EQ(tregnn(s, cond, 2), far);  // another unit's node, through the references
    // The upper 16 bits of a node number are its unit's slot, so the result shows that the
    // reference led to the other unit.
    EXPECT_EQ(tregnn(s, cond, 2) >> 16, static_cast<uint32_t>(other->slot));
    EXPECT_STREQ(tregnt(s, left, 11), "A");
    EXPECT_EQ(tregnu(s, cond, 3), 0x8001u);  // the stored index, unresolved
    EXPECT_EQ(tregdk(s, cond), 0x9000u);
    EXPECT_EQ(tregns(s, type, 0), -1);
    // The 12 and 4 given to b.node for this condition come back here.
    EXPECT_EQ(tresln(s, cond), 12u);
    EXPECT_EQ(tresco(s, cond), 4u);

    // Node 0 stands for no node: the attribute readers answer zero or null, but tresco and tresln
    // end in checks of their own.
    EXPECT_EQ(trekin(s, 0), 0);
    EXPECT_EQ(tregnn(s, 0, 1), 0u);
    EXPECT_EQ(tregnt(s, 0, 11), nullptr);
    EXPECT_EQ(tregnl(s, 0, 4), 0u);
    EXPECT_EQ(tregnu(s, 0, 3), 0u);
    EXPECT_EQ(check_of(s, [&] { tresco(s, 0); }), 1111);
    EXPECT_EQ(check_of(s, [&] { tresln(s, 0); }), 1112);
    EXPECT_EQ(check_of(s, [&] { trekin(s, u->slot << 16 | 999); }), QRO_CHECK_DAMAGED_IMAGE);

    EXPECT_STREQ(tresym(s, left), "A");
    EXPECT_STREQ(tresym(s, b.text_node(103, "42")), "42");
    EXPECT_STREQ(tresym(s, cond), "<expression>");
    EXPECT_TRUE(treexp(s, cond));
    EXPECT_FALSE(tresqs(s, cond));
}

TEST_F(Trees, ComparisonIgnoresOnlyTheSkippedAttributes)
{
    TreeBuilder b(s, u->slot);
    // Builds a new condition on each call, so equal results come from comparing contents and not
    // node numbers.
    auto condition = [&](const char *l, const char *r, uint32_t semantic) {
        uint32_t c = b.node(19);
        b.set_node(c, 0, b.node(11));
        b.set_node(c, 1, b.text_node(157, l));
        b.set_node(c, 2, b.text_node(157, r));
        b.set_value(c, 7, semantic);  // id 163: past the structural attributes
        return c;
    };
    uint32_t a = condition("X", "Y", 1), same = condition("X", "Y", 2), differs = condition("X", "Z", 1);
    EXPECT_TRUE(trecmp(s, a, same));
    EXPECT_FALSE(trecmp(s, a, differs));
    EXPECT_TRUE(trecmp(s, 0, 0));
    EXPECT_FALSE(trecmp(s, a, 0));
}

TEST_F(Trees, PredicatesAndProgramLevelCodes)
{
    TreeBuilder b(s, u->slot);
    // treism needs both the kind and the name: NVL fails on its name, and the kind 66 DECODE on
    // its kind.
    uint32_t decode = b.text_node(39, "DECODE");
    uint32_t other_fn = b.text_node(39, "NVL");
    uint32_t not_fn = b.text_node(66, "DECODE");
    EXPECT_TRUE(treism(s, decode));
    EXPECT_FALSE(treism(s, other_fn));
    EXPECT_FALSE(treism(s, not_fn));
    EXPECT_TRUE(trefor(s, b.node(183)));
    EXPECT_TRUE(tre_is_subprogram(s, not_fn));

    // An inner kind of 0 means the code follows from the node's own kind. Kind 175 takes it from
    // the child in attribute 1, so an inner 225 gives 26.
    struct Case {
        int32_t kind, inner, code;
    } cases[] = {{108, 0, 151}, {109, 0, 152}, {213, 0, 170}, {175, 173, 3}, {175, 225, 26}, {175, 218, 44}};
    for (const auto &c : cases) {
        uint32_t n = b.node(c.kind);
        if (c.inner)
            b.set_node(n, 1, b.node(c.inner));
        EXPECT_EQ(treplt(s, n), c.code) << c.kind;
    }
    uint32_t wrapped = b.node(94);
    b.set_node(wrapped, 1, b.node(100));
    EXPECT_EQ(treplt(s, wrapped), 163);
    uint32_t odd = b.node(175);
    b.set_node(odd, 1, b.node(5));
    EXPECT_EQ(check_of(s, [&] { treplt(s, odd); }), 1508);
    EXPECT_EQ(check_of(s, [&] { treplt(s, b.node(5)); }), 1509);

    lis_pool pool;
    pool.heap = &u->heap;
    lisini(s, &pool);
    // tressl accepts a list of exactly one cell: empty and longer lists have separate checks, and
    // the tail of the two-cell list yields its value 2.
    EXPECT_EQ(check_of(s, [&] { tressl(s, nullptr); }), 1511);
    lis_cell *two = lisins(s, &pool, 1, lisins(s, &pool, 2, nullptr));
    EXPECT_EQ(check_of(s, [&] { tressl(s, two); }), 1512);
    EXPECT_EQ(tressl(s, two->next), 2u);
}

TEST_F(Trees, DeclarationOfAReference)
{
    TreeBuilder b(s, u->slot);
    uint32_t decl = b.text_node(164, "EMP");
    uint32_t holder = b.node(5);
    b.set_list(holder, 4, {decl});
    uint32_t ref = b.node(163);
    b.set_node(ref, 2, holder);
    EXPECT_EQ(treiod(s, ref), decl);
    uint32_t two = b.node(5);
    // Naming the same declaration twice still makes two entries, and treiod accepts only a single
    // one.
    b.set_list(two, 4, {decl, decl});
    uint32_t bad = b.node(163);
    b.set_node(bad, 2, two);
    EXPECT_EQ(check_of(s, [&] { treiod(s, bad); }), 1504);
    EXPECT_EQ(treiod(s, b.node(5)), 0u);
}

}  // namespace
