// Tests of the syntax tree store and the tree walk: the description tables, the word encoding
// read back through the engine base's readers, kind changes, the size limits, the type of a
// node, and the walk's order, skipping, filtering and depth.
#include "lurvick.h"
#include "quarro_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Fixture that gives each test its own session and one fresh unit, so node numbers, text indexes
// and pool counts start from a known state. The helpers run engine calls inside qro_guarded or
// check_of, because a failing call leaves its caller early instead of returning an error.
struct Tree : ::testing::Test {
    TestSession t{false};
    runtime_session *s = t.s;
    pci_host_record host{};
    int32_t slot = 0;

    void SetUp() override
    {
        // The walk's filter tests hang their tables on this host record later. It is a member of
        // the fixture, so the session's pointer to it holds for the whole test.
        s->host_record = &host;
        slot = qro_guarded(s, 0, [&] {
            int32_t n = scmalu(s);
            scmidb(s, n);
            return n;
        });
        // A fatal failure here keeps the test body from running. The helpers also rely on a slot
        // above 0, since node() uses 0 for "no unit given".
        ASSERT_GT(slot, 0);
    }

    // A second unit for references that leave the unit.
    int32_t other_unit()
    {
        // The caller passes the result to node() as `in`; a node made there differs from the
        // fixture's own nodes in its upper 16 bits.
        return qro_guarded(s, 0, [&] {
            int32_t n = scmalu(s);
            scmidb(s, n);
            return n;
        });
    }

    // Makes a node without a position. With `in` left at 0 it goes to the fixture's unit.
    uint32_t node(int32_t kind, int32_t in = 0)
    {
        return qro_guarded(s, 0u, [&] { return tre_new_node(s, kind, in ? in : slot); });
    }
    // Makes a node and writes its spelling to slot 11, so the kind must have that slot. The text
    // goes through tre_set_text, which is for texts the caller keeps; the tests here pass string
    // literals.
    uint32_t name(int32_t kind, const char *text)
    {
        uint32_t n = node(kind);
        qro_guarded(s, 0, [&] {
            tre_set_text(s, n, text, 11, L_SYMREP);
            return 0;
        });
        return n;
    }
    // Writes one reference and expects no check to be raised. The attribute is passed as 0, so the
    // slot alone says where the reference goes. Target 0 clears the slot again.
    void link(uint32_t n, int32_t at, uint32_t target)
    {
        EXPECT_EQ(check_of(s, [&] { tre_set_node(s, n, target, at, 0); }), 0);
    }
    // Builds a list in the unit's own cells and returns its handle. No items give 0, which is the
    // empty list.
    uintptr_t list(std::vector<uint32_t> items)
    {
        lis_cell *head = nullptr;
        symbol_table *table = qro_unit(s, slot)->symbols;
        // The cells come from the unit's symbol table, so one is made on first use and shared by
        // later lists.
        if (!table)
            table = qro_unit(s, slot)->symbols = hshnew(s, slot, 100, 20);
        // lisins puts a cell in front of the given head, so the items go in backwards: for {x, y}
        // first y, then x before it, which leaves x at the head.
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            head = lisins(s, &table->cells, *it, head);
        return reinterpret_cast<uintptr_t>(head);
    }
    // For kinds that keep their AS_LIST in slot 4, such as DS_ID and DS_STM.
    void set_list(uint32_t n, std::vector<uint32_t> items)
    {
        uintptr_t l = list(std::move(items));
        EXPECT_EQ(check_of(s, [&] { tre_set_list(s, n, l, 4, AS_LIST); }), 0);
    }
    // Reads the 16-bit word as stored, before any reader decodes it, so a test can tell a direct
    // value from a pool reference.
    uint32_t raw_word(uint32_t n, int32_t at)
    {
        library_unit *u = qro_unit(s, slot);
        uint32_t first = bpa_get16(&u->tree[TREE_BASES], n & 0xFFFF);
        // ptabin counts positions from 1, hence the -1: slot 0 of a D_BINARY has position 2 and so
        // lies at first + 1. For a slot the kind lacks ptabin gives 0, which would address the
        // word before the node, so ask for existing slots of nodes in the fixture's unit.
        return bpa_get16(&u->tree[TREE_VALUES], first + static_cast<uint32_t>(ptabin(trekin(s, n), at)) - 1);
    }
    uint32_t words() { return bpa_count(&qro_unit(s, slot)->tree[TREE_VALUES]); }

    // Collects the nodes in the order the walk gives them. Key -1 walks without a filter. A
    // skip_after of 0 matches nothing, because the loop ends at node 0.
    std::vector<uint32_t> walk(uint32_t root, int32_t key = -1, uint32_t skip_after = 0)
    {
        std::vector<uint32_t> seen;
        qro_guarded(s, 0, [&] {
            ptf_walk *w = ptfcre(s);
            ptfbeg(s, root, w, key, 0, 0);
            for (uint32_t n = ptfnxt(s, 0, w); n; n = ptfnxt(s, n, w)) {
                seen.push_back(n);
                // The skip applies to the node given last, so it has to come before the next
                // ptfnxt, which would otherwise go down to the children.
                if (n == skip_after)
                    ptfskp(s, w);
            }
            ptffre(s, w);
            return 0;
        });
        return seen;
    }
    std::string dump(uint32_t root)
    {
        std::string text;
        qro_guarded(s, 0, [&] {
            text = tre_dump(s, root);
            return 0;
        });
        return text;
    }
};

// Checks the tables in both directions: from a kind's entries to slots and positions, and from
// each slot back to a position. The readers and the writers both depend on the two agreeing.
TEST(TreeTables, DescribeEveryKindConsistently)
{
    int32_t entries = 1;  // entry 0 belongs to no kind
    int32_t widest = 0;
    // The range runs past the last kind, 226, so numbers without a kind are checked too; they must
    // have no entries.
    for (int32_t kind = 0; kind < 248; ++kind) {
        int32_t count = ptacnt(kind);
        entries += count;
        widest = std::max(widest, count);
        std::set<int32_t> slots;
        for (int32_t i = 0; i < count; ++i) {
            // A kind's entries lie side by side from ptadao(kind) on, and entry i describes the
            // node's word i + 1. The expectation on ptabin below holds the tables to that.
            int32_t attribute = ptatya(ptadao(kind) + i);
            int32_t at = ptaa2b(attribute);
            ASSERT_LT(at, 12) << kind;
            EXPECT_NE(ptatyp(attribute), 0) << attribute;
            EXPECT_TRUE(slots.insert(at).second) << "kind " << kind << " repeats slot " << at;
            EXPECT_EQ(ptabin(kind, at), i + 1) << kind;
        }
        EXPECT_EQ(static_cast<int32_t>(slots.size()), count);
        // A slot the kind does not use must give position 0. Real positions start at 1, so 0 can
        // stand for "no such slot".
        for (int32_t at = 0; at < 12; ++at) {
            if (!slots.count(at)) {
                EXPECT_EQ(ptabin(kind, at), 0) << kind << " slot " << at;
            }
        }
    }
    // Entry 0 plus 567 attribute places. The sum changes as soon as a kind gains or loses an
    // attribute.
    EXPECT_EQ(entries, 568);
    // DI_FUNCTION has this width: its slot 8 is at position 12, as the rows below show. The test
    // of the full value store counts on these 12 words.
    EXPECT_EQ(widest, 12);
    // The rows the runtime's readers name: operator, left and right operand of a binary
    // condition; prefix and selector of a selected name; the parts of a variable declaration.
    struct {
        // Slot and position are different numbers: a binary condition's left operand has slot 1
        // and is the first word, while its operator has slot 0 and is the second.
        int32_t kind, slot, position;
    } rows[] = {{D_BINARY, 0, 2},   {D_BINARY, 1, 1},   {D_BINARY, 2, 3},  {D_SELECTED, 0, 2},
                {D_SELECTED, 7, 3}, {D_SELECTED, 8, 1}, {D_VAR, 0, 3},     {D_VAR, 1, 2},
                {D_VAR, 2, 1},      {DI_FUNCTION, 11, 1}, {DI_FUNCTION, 8, 12}};
    for (auto r : rows)
        EXPECT_EQ(ptabin(r.kind, r.slot), r.position) << r.kind << " slot " << r.slot;
    // Kinds that own no words, with 227 as a number just past the last kind.
    for (int32_t kind : {2, 3, 4, 6, 8, 21, 41, 99, 130, 149, 152, 165, 166, 201, 227})
        EXPECT_EQ(ptacnt(kind), 0) << kind;
}

TEST_F(Tree, NewNodesStartEmptyAndNodeZeroIsNeverMade)
{
    uint32_t first = node(D_NULL_STM);
    // The unit's slot is the upper half and the count within the unit the lower half, starting at
    // 1. In slot 3 the first node would be 0x30001.
    EXPECT_EQ(first, static_cast<uint32_t>(slot) << 16 | 1);
    uint32_t words_before = words();
    uint32_t var = node(DI_VAR);
    // The words of a kind are taken in one go when the node is made, seven for DI_VAR. The
    // D_NULL_STM before it took none.
    EXPECT_EQ(words(), words_before + 7);
    EXPECT_EQ(trekin(s, var), DI_VAR);
    EXPECT_EQ(tregnt(s, var, 11), nullptr);
    EXPECT_EQ(tregnn(s, var, 4), 0u);
    EXPECT_EQ(tresln(s, var), 0u);
    EXPECT_EQ(tresco(s, var), 0u);
    EXPECT_EQ(check_of(s, [&] { tre_set_position(s, var, 12, 7); }), 0);
    EXPECT_EQ(tresln(s, var), 12u);
    EXPECT_EQ(tresco(s, var), 7u);
    EXPECT_EQ(trekin(s, 0), 0);
    EXPECT_EQ(tregnn(s, 0, 4), 0u);
    // A kind without attributes owns no words and has no slot.
    EXPECT_EQ(ptacnt(D_NULL_STM), 0);
    // Reading a slot the kind lacks quietly gives 0, while writing to it raises a check, as the
    // last line shows.
    for (int32_t at = 0; at < 12; ++at)
        EXPECT_EQ(tregns(s, first, at), 0);
    EXPECT_EQ(check_of(s, [&] { tre_set_node(s, first, var, 8, A_NAME); }), TRE_CHECK_NO_SLOT);
}

TEST_F(Tree, NodeReferencesStayInTheUnitOrGoThroughTheRemotePool)
{
    uint32_t assign = node(D_ASSIGN);
    uint32_t target = name(DI_USED_NAME, "X");
    link(assign, 8, target);
    // Inside a unit the lower 16 bits are enough; the reader puts the unit's slot back on top.
    EXPECT_EQ(raw_word(assign, 8), target & 0xFFFF);
    EXPECT_EQ(tregnn(s, assign, 8), target);

    int32_t elsewhere = other_unit();
    uint32_t far = node(DI_VAR, elsewhere);
    link(assign, 5, far);
    // A set top bit marks a word that refers to a pool. It is needed here because the 16-bit word
    // has no room for the other unit's slot.
    EXPECT_GE(raw_word(assign, 5), 0x8000u);
    EXPECT_EQ(tregnn(s, assign, 5), far);
    link(assign, 5, 0);
    EXPECT_EQ(tregnn(s, assign, 5), 0u);
    // Slot 8 exists in D_ASSIGN, so the slot check passes and the value type is what gets refused.
    EXPECT_EQ(check_of(s, [&] { tre_set_text(s, assign, "X", 8, A_NAME); }), TRE_CHECK_NOT_A_NUMBER);
}

TEST_F(Tree, NumbersAreWordsUntilTheyNeedTheLongPool)
{
    uint32_t var = node(DI_VAR);
    struct {
        int32_t value;
        // A word keeps its top bit as the pool mark, so 0x7FFF is the largest number stored
        // directly. 0x8000 would fit 16 bits but would read as a pool reference, and -1 has the
        // top bit set as well.
        bool pooled;
    } cases[] = {{0, false}, {1, false}, {0x7FFF, false}, {0x8000, true}, {-1, true}, {0x12345678, true}};
    for (auto c : cases) {
        EXPECT_EQ(check_of(s, [&] { tre_set_num32(s, var, c.value, 0, S_ADDRESS); }), 0);
        EXPECT_EQ(raw_word(var, 0) >= 0x8000, c.pooled) << c.value;
        EXPECT_EQ(tregns(s, var, 0), c.value);
    }
    // Long numbers: L_DEFAULT; short numbers: A_NOT_NULL; 32-bit values: C_OFFSET.
    EXPECT_EQ(check_of(s, [&] { tre_set_number(s, var, 70000, 3, L_DEFAULT); }), 0);
    EXPECT_EQ(tregnu(s, var, 3), 70000u);
    uint32_t constrained = node(D_CONSTRAINED);
    EXPECT_EQ(check_of(s, [&] { tre_set_number(s, constrained, 2, 1, A_NOT_NULL); }), 0);
    EXPECT_EQ(tregnu(s, constrained, 1), 2u);
    // 0x9000 also fits 16 bits but has the top bit set, so this shows that the 32-bit writer and
    // reader keep it apart from a pool reference.
    EXPECT_EQ(check_of(s, [&] { tre_set_value32(s, var, 0x9000, 10, C_OFFSET); }), 0);
    EXPECT_EQ(tregnb(s, var, 10), 0x9000u);
    EXPECT_EQ(check_of(s, [&] { tre_set_number(s, var, 1, 10, C_OFFSET); }), TRE_CHECK_NOT_A_NUMBER);
    // A handle always takes a long-pool element, however small.
    uint32_t wrapper = node(Q_SQL_STM);
    EXPECT_EQ(check_of(s, [&] { tre_set_handle(s, wrapper, 3, 0, C_SQL); }), 0);
    EXPECT_GE(raw_word(wrapper, 0), 0x8000u);
    EXPECT_EQ(tregnp(s, wrapper, 0), 3u);

    // S_OPERATOR collects its flags in one long-pool element.
    uint32_t function = node(D_FUNCTION);
    EXPECT_EQ(check_of(s, [&] { tre_set_number(s, function, 0x1000, 0, S_OPERATOR); }), 0);
    // Counted after the first write. 0x1000 would fit a word, yet it already has its pool element;
    // otherwise the second write, which is too large for a word, would add one.
    uint32_t pool = bpa_count(&qro_unit(s, slot)->tree[TREE_LARGE]);
    EXPECT_EQ(check_of(s, [&] { tre_set_number(s, function, 0x20000, 0, S_OPERATOR); }), 0);
    EXPECT_EQ(bpa_count(&qro_unit(s, slot)->tree[TREE_LARGE]), pool);
    // The second write adds its bits to the first: 0x1000 | 0x20000 = 0x21000. Other number
    // attributes are replaced by a new value.
    EXPECT_EQ(tregnu(s, function, 0), 0x21000u);

    // A static value above 0x7FFF is stored through tre_word_of and decoded by tregdk.
    uint32_t literal = node(D_NUMERIC_LITERAL);
    // tre_word_of does the encoding, so the word passed to the setter below is already a finished
    // one. A small value such as 5 comes back unchanged.
    uint32_t word = qro_guarded(s, 0u, [&] { return tre_word_of(s, literal, 100000); });
    EXPECT_EQ(check_of(s, [&] { tre_set_number(s, literal, word, 3, S_VALUE); }), 0);
    EXPECT_EQ(tregdk(s, literal), 100000u);
    EXPECT_EQ(qro_guarded(s, 0u, [&] { return tre_word_of(s, literal, 5); }), 5u);
}

TEST_F(Tree, TextsAreInternedOncePerUnitAndCaseSensitively)
{
    library_unit *u = qro_unit(s, slot);
    uint32_t a = qro_guarded(s, 0u, [&] { return tre_intern_text(s, &u->tree[TREE_TEXTS], "abc"); });
    uint32_t b = qro_guarded(s, 0u, [&] { return tre_intern_text(s, &u->tree[TREE_TEXTS], "abc"); });
    uint32_t c = qro_guarded(s, 0u, [&] { return tre_intern_text(s, &u->tree[TREE_TEXTS], "ABC"); });
    // Indexes start at 1 in a new unit. Index and stored word are the same number, as the raw_word
    // comparison below shows.
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(c, 2u);
    uint32_t n = name(DI_USED_NAME, "abc");
    EXPECT_EQ(raw_word(n, 11), a);
    EXPECT_STREQ(tregnt(s, n, 11), "abc");
    // A null text clears the slot and reads back as null, not as "".
    EXPECT_EQ(check_of(s, [&] { tre_set_text(s, n, nullptr, 11, L_SYMREP); }), 0);
    EXPECT_EQ(tregnt(s, n, 11), nullptr);
}

TEST_F(Tree, TextsTheCallerDoesNotKeepAreSharedWhenKnownAndCopiedWhenNew)
{
    uint32_t kept = name(DI_USED_NAME, "abc");
    const char *stored = tregnt(s, kept, 11);
    char buffer[8] = "abc";
    uint32_t n = node(DI_USED_NAME);
    EXPECT_EQ(check_of(s, [&] { tre_set_text_copy(s, n, buffer, 11, L_SYMREP); }), 0);
    EXPECT_EQ(raw_word(n, 11), raw_word(kept, 11));
    // The pointers are compared, not the characters: the known text is shared and the buffer's
    // address is not kept.
    EXPECT_EQ(tregnt(s, n, 11), stored);

    std::strcpy(buffer, "xyz");
    EXPECT_EQ(check_of(s, [&] { tre_set_text_copy(s, n, buffer, 11, L_SYMREP); }), 0);
    // Overwriting the buffer after the call proves that the new text was copied; a kept pointer
    // would now read "changed".
    std::strcpy(buffer, "changed");
    EXPECT_STREQ(tregnt(s, n, 11), "xyz");

    // Made with its text in one step: the same tree as a new node given the text after.
    std::strcpy(buffer, "xyz");
    uint32_t made = qro_guarded(s, 0u, [&] { return tre_new_text_node(s, DI_USED_NAME, slot, 4, 9, buffer, 11); });
    buffer[0] = 'q';
    EXPECT_EQ(trekin(s, made), DI_USED_NAME);
    EXPECT_EQ(raw_word(made, 11), raw_word(n, 11));
    EXPECT_STREQ(tregnt(s, made, 11), "xyz");
    EXPECT_EQ(tresln(s, made), 4u);
    EXPECT_EQ(tresco(s, made), 9u);
    // A null text is allowed and leaves the new node without a text.
    uint32_t empty = qro_guarded(s, 0u, [&] { return tre_new_text_node(s, D_USED_OP, slot, 0, 0, nullptr, 11); });
    EXPECT_EQ(tregnt(s, empty, 11), nullptr);

    // The one-step maker must raise the same checks as the separate setter. Slots run from 0 to
    // 11, so 12 exists in no kind.
    struct {
        int32_t kind;
        int32_t at;
        int32_t check;
    } misuse[] = {{D_NULL_STM, 11, TRE_CHECK_NO_SLOT},  // a kind without the slot
                  {D_ASSIGN, 8, TRE_CHECK_NOT_A_NUMBER},  // a node slot, not a text
                  {DI_USED_NAME, 12, TRE_CHECK_NO_SLOT}};
    for (auto c : misuse)
        EXPECT_EQ(check_of(s, [&] { tre_new_text_node(s, c.kind, slot, 0, 0, "abc", c.at); }), c.check) << c.kind;
}

TEST_F(Tree, ListsRoundTripIncludingLongListHandles)
{
    uint32_t ids = node(DS_ID);
    uint32_t x = name(DI_VAR, "X"), y = name(DI_VAR, "Y");
    set_list(ids, {x, y});
    auto *cells = reinterpret_cast<lis_cell *>(tregnl(s, ids, 4));
    ASSERT_EQ(lisnum(s, cells), 2);
    EXPECT_EQ(cells->element, x);
    EXPECT_EQ(cells->next->element, y);

    uint32_t used = name(DI_USED_NAME, "X");
    uintptr_t types = list({x});
    EXPECT_EQ(check_of(s, [&] { tre_set_list(s, used, types, 6, S_EXP_TYPES); }), 0);
    lis_cell *back = qro_guarded(s, static_cast<lis_cell *>(nullptr), [&] { return tre_long_list(s, used, 6); });
    // The same head comes back, so the long list was stored by reference and its cells were not
    // copied.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(back), types);
    EXPECT_EQ(check_of(s, [&] { tre_set_list(s, ids, 0, 4, AS_LIST); }), 0);
    EXPECT_EQ(tregnl(s, ids, 4), 0u);
}

TEST_F(Tree, KindChangesKeepWordsInPlaceAndFreeTheSurplus)
{
    // A used name becomes a defining identifier and keeps its spelling (L_SYMREP first).
    uint32_t n = name(DI_USED_NAME, "COUNTER");
    // The words stay where they are, and the new kind's positions are read over them. The spelling
    // survives because it is the first word in both kinds; DI_VAR needs seven words where the used
    // name had five.
    EXPECT_EQ(check_of(s, [&] { tre_set_kind(s, n, DI_VAR); }), 0);
    EXPECT_EQ(trekin(s, n), DI_VAR);
    EXPECT_STREQ(tregnt(s, n, 11), "COUNTER");

    // Five words to four keeps all five; five to three frees two, which the next node of a
    // two-word kind takes.
    uint32_t four = node(DI_USED_NAME);
    // This node takes the end of the store, so the one before it is an inner block when its kind
    // changes.
    node(D_NULL_ACCESS);
    uint32_t before = words();
    EXPECT_EQ(check_of(s, [&] { tre_set_kind(s, four, DI_USED_OBJECT); }), 0);
    node(D_ASSOC);
    // D_ASSOC had to take two new words: the single surplus word stayed with the node.
    EXPECT_EQ(words(), before + 2);

    uint32_t five = node(DI_USED_NAME);
    node(D_NULL_ACCESS);
    before = words();
    EXPECT_EQ(check_of(s, [&] { tre_set_kind(s, five, D_USED_OP); }), 0);
    EXPECT_EQ(ptacnt(D_USED_OP), 3);
    uint32_t two = node(D_ASSOC);
    EXPECT_EQ(words(), before);
    library_unit *u = qro_unit(s, slot);
    // The freed pair lies behind the three words kept, so the new node starts at the old base + 3.
    EXPECT_EQ(bpa_get16(&u->tree[TREE_BASES], two & 0xFFFF), bpa_get16(&u->tree[TREE_BASES], five & 0xFFFF) + 3);

    // Growing a node that does not end the store moves it to a new block of zero words.
    uint32_t grown = name(DI_USED_NAME, "G");
    node(D_NULL_ACCESS);
    EXPECT_EQ(check_of(s, [&] { tre_set_kind(s, grown, DI_FUNCTION); }), 0);
    EXPECT_STREQ(tregnt(s, grown, 11), "G");
    // Slot 8 is the twelfth word of a DI_FUNCTION, well behind the five that were carried over, so
    // it must read as empty.
    EXPECT_EQ(tregnn(s, grown, 8), 0u);
    link(grown, 8, n);
    EXPECT_EQ(tregnn(s, grown, 8), n);
}

TEST_F(Tree, TheTypeOfANodeFollowsItsDefinitions)
{
    // (R.V) where V names a variable of a constrained type: the constraint's base type.
    uint32_t base = node(D_NUMBER_TYPE);
    uint32_t constrained = node(D_CONSTRAINED);
    link(constrained, 4, base);
    uint32_t var = name(DI_VAR, "V");
    link(var, 4, constrained);
    uint32_t used = name(DI_USED_NAME, "V");
    link(used, 2, var);
    uint32_t selected = node(D_SELECTED);
    link(selected, 0, used);
    uint32_t parens = node(D_PARENTHESIZED);
    link(parens, 5, selected);
    // The path is parentheses, selector of the selected name (slot 0), its definition (slot 2),
    // the variable's type (slot 4) and from the constrained type to its base (slot 4).
    EXPECT_EQ(qro_guarded(s, 0u, [&] { return tree_type_of(s, parens); }), base);
    // Without the constrained type in between, the same path ends one step earlier and gives the
    // same answer.
    link(var, 4, base);
    EXPECT_EQ(qro_guarded(s, 0u, [&] { return tree_type_of(s, parens); }), base);

    // A call of a function: S_DEFN > S_SPEC > A_NAME_VOID > S_DEFN > S_TYPE_SPEC.
    uint32_t result = node(D_CHAR_TYPE);
    uint32_t type_id = name(DI_TYPE, "T");
    link(type_id, 1, result);
    uint32_t mark = name(DI_USED_NAME, "T");
    link(mark, 2, type_id);
    uint32_t header = node(D_FUNCTION);
    link(header, 2, mark);
    uint32_t function = name(DI_FUNCTION, "F");
    link(function, 4, header);
    uint32_t call = name(DI_USED_NAME, "F");
    link(call, 2, function);
    EXPECT_EQ(qro_guarded(s, 0u, [&] { return tree_type_of(s, call); }), result);

    EXPECT_EQ(check_of(s, [&] { tree_type_of(s, node(D_NULL_STM)); }), TRE_CHECK_NO_TYPE);
}

TEST_F(Tree, AFullValueStoreAbandonsTheUnitWithMessage123)
{
    int32_t made = 0;
    int32_t check = check_of(s, [&] {
        // The loop has no end of its own; tre_new_node leaves it when the store is full. `made`
        // lives outside the lambda and is raised after a successful call, so it does not count the
        // failing one.
        for (;; ++made)
            tre_new_node(s, DI_FUNCTION, slot);
    });
    EXPECT_EQ(check, 0);  // abandoned without an internal check
    // With 12 words a node this is 65533 / 12 = 5461 nodes, with one word left over that no
    // further node fits into.
    EXPECT_EQ(made, (65536 - 3) / 12);
    ASSERT_FALSE(t.host.messages.empty());
    EXPECT_EQ(t.host.messages.back().number, TRE_MSG_TOO_LARGE);
    EXPECT_EQ(t.host.messages.back().kind, 4);
}

TEST_F(Tree, NodesPastNumber32767AreStillReachedAndTheNodeIdNeverOverflows)
{
    uint32_t label = node(D_LABELED);
    uint32_t last = 0;
    for (int i = 0; i < 0x8000; ++i)
        last = node(D_NULL_STM);
    // The label is node 1, so after 0x8000 more the last one is 0x8001. That number has the top
    // bit set, which in a stored word marks a pool, so the reference must still be read back as
    // this node.
    ASSERT_EQ(last & 0xFFFF, 0x8001u);
    link(label, 1, last);
    EXPECT_EQ(tregnn(s, label, 1), last);
    int32_t made = 0;
    int32_t check = check_of(s, [&] {
        for (;; ++made)
            tre_new_node(s, D_NULL_STM, slot);
    });
    EXPECT_EQ(check, 0);
    // The numbers 0x8002 to 0xFFFF are left, 32766 nodes. D_NULL_STM owns no words, so the node
    // numbers run out here and not the value store.
    EXPECT_EQ(made, 0x10000 - 0x8002);
    EXPECT_EQ(t.host.messages.back().number, TRE_MSG_TOO_LARGE);
}

TEST_F(Tree, AFullLongPoolAbandonsTheUnitInsteadOfWrappingItsIndex)
{
    // Every large value takes a new long-pool element; a word can name 32767 of them.
    uint32_t var = node(DI_VAR);
    int32_t written = 0;
    int32_t check = check_of(s, [&] {
        for (;; ++written)
            tre_set_number(s, var, 70000 + static_cast<uint32_t>(written), 3, L_DEFAULT);
    });
    EXPECT_EQ(check, 0);
    // The elements 1 to 0x7FFF can be named, 32767 in all.
    EXPECT_EQ(written, 0x8000 - 1);  // element 0 is reserved
    EXPECT_EQ(t.host.messages.back().number, TRE_MSG_TOO_LARGE);
    // The last successful write had written = 0x7FFE; the one that failed left the slot as it was.
    EXPECT_EQ(tregnu(s, var, 3), 70000u + 0x7FFE);
}

// A small tree: BEGIN X := 1 .. 2; END with a handler list holding a null element.
struct WalkTree : Tree {
    uint32_t block, stms, assign, target, range, low, high, defn;

    void SetUp() override
    {
        // The base set-up comes first, since node() needs the unit's slot.
        Tree::SetUp();
        block = node(D_BLOCK);
        stms = node(DS_STM);
        assign = node(D_ASSIGN);
        target = name(DI_USED_NAME, "X");
        range = node(D_RANGE);
        low = node(D_NUMERIC_LITERAL);
        high = node(D_NUMERIC_LITERAL);
        defn = name(DI_VAR, "X");
        qro_guarded(s, 0, [&] {
            tre_set_text(s, low, "1", 0, L_NUMREP);
            tre_set_text(s, high, "2", 0, L_NUMREP);
            return 0;
        });
        link(block, 2, stms);
        // The null elements stand at both ends, so the walk has to step over one before it reaches
        // the statement and over another before it finishes.
        set_list(stms, {0, assign, 0});
        link(assign, 8, target);
        link(assign, 5, range);
        link(range, 1, low);
        link(range, 2, high);
        link(range, 4, defn);   // S_BASE_TYPE: semantic, never followed
        link(target, 2, defn);  // S_DEFN: semantic, never followed
    }
};

TEST_F(WalkTree, NodesComeBeforeTheirChildrenInStoredOrder)
{
    // The null elements and the definition, which two nodes refer to, do not appear.
    EXPECT_EQ(walk(block), (std::vector<uint32_t>{block, stms, assign, target, range, low, high}));
    EXPECT_EQ(walk(range), (std::vector<uint32_t>{range, low, high}));
    uint32_t leaf = node(D_NULL_STM);
    EXPECT_EQ(walk(leaf), std::vector<uint32_t>{leaf});
}

TEST_F(WalkTree, SkipLeavesOutTheChildrenOfTheLastNode)
{
    EXPECT_EQ(walk(block, -1, assign), (std::vector<uint32_t>{block, stms, assign}));
    // Skipping after a leaf changes nothing: the children are left out, not the siblings that
    // follow.
    EXPECT_EQ(walk(block, -1, target), (std::vector<uint32_t>{block, stms, assign, target, range, low, high}));
}

TEST_F(WalkTree, TheKindFilterPrunesWholeSubtrees)
{
    // No table at all, or an empty one: only the root.
    EXPECT_EQ(walk(block, 7), std::vector<uint32_t>{block});
    ptf_filter_table empty{8, 0, nullptr};
    host.filters = &empty;
    host.filter_count = 1;
    EXPECT_EQ(walk(block, 7), std::vector<uint32_t>{block});

    // Entries for the kinds that pass under key 7, each placed at its code's home entry or
    // the next free one, as the search expects.
    std::vector<ptf_filter_entry> entries(16);
    auto add = [&](int32_t kind, int32_t value) {
        // The code mixes kind and key into 16 bits. Its top four bits, 0 to 15, choose the home
        // entry among the 16, which matches the 12 given to the table below.
        int32_t code = (kind * 7 * PTF_FILTER_FACTOR) & 0xFFFF;
        uint32_t at = static_cast<uint32_t>(code) >> 12;
        // Code 0 marks a free entry. With four kinds in 16 entries the search for one must end.
        while (entries[at].code)
            at = (at + 1) % 16;
        entries[at] = {code, static_cast<int16_t>(kind), value};
    };
    add(DS_STM, 1);
    add(D_ASSIGN, 1);
    add(DI_USED_NAME, 1);
    add(D_RANGE, 0);  // present but refusing
    ptf_filter_table table{12, 16, entries.data()};
    host.filters = &table;
    // The root has no entry and is still given: the filter is asked about nodes below it. D_RANGE
    // is refused, and its two literals go with it although nothing asked about them.
    EXPECT_EQ(walk(block, 7), (std::vector<uint32_t>{block, stms, assign, target}));
    // ptfflt takes the key already multiplied by the factor, unlike ptfbeg, which gets the plain
    // key.
    EXPECT_EQ(qro_guarded(s, 0, [&] { return ptfflt(s, assign, 7 * PTF_FILTER_FACTOR, 0); }), 1);
    EXPECT_EQ(qro_guarded(s, 0, [&] { return ptfflt(s, range, 7 * PTF_FILTER_FACTOR, 0); }), 0);

    // A table without an empty entry ends its search after one round instead of spinning.
    std::vector<ptf_filter_entry> full(4, ptf_filter_entry{1, static_cast<int16_t>(D_NULL_STM), 1});
    ptf_filter_table crowded{0, 4, full.data()};
    host.filters = &crowded;
    EXPECT_EQ(qro_guarded(s, 0, [&] { return ptfflt(s, assign, 7 * PTF_FILTER_FACTOR, 0); }), 0);
}

TEST_F(WalkTree, MisuseEndsInTheWalksChecks)
{
    ptf_walk *w = qro_guarded(s, static_cast<ptf_walk *>(nullptr), [&] { return ptfcre(s); });
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(check_of(s, [&] {
        ptfbeg(s, block, w, -1, 0, 1);
        ptfnxt(s, 0, w);
    }), PTF_CHECK_MODE);
    EXPECT_EQ(check_of(s, [&] {
        ptfbeg(s, low, w, -1, 0, 0);
        EXPECT_EQ(ptfnxt(s, 0, w), low);
        EXPECT_EQ(ptfnxt(s, low, w), 0u);
        // The 0 before this was the end of the walk. Asking once more without a new ptfbeg is a
        // misuse and ends in a check.
        ptfnxt(s, 0, w);
    }), 1002);
    // Restarting gives the whole walk again.
    EXPECT_EQ(check_of(s, [&] {
        ptfbeg(s, range, w, -1, 0, 0);
        EXPECT_EQ(ptfnxt(s, 0, w), range);
        ptfbeg(s, range, w, -1, 0, 0);
        EXPECT_EQ(ptfnxt(s, 0, w), range);
        // The second call also passes 0 as the previous node and still moves on to the first
        // child, so the position is held in the walk itself.
        EXPECT_EQ(ptfnxt(s, 0, w), low);
    }), 0);
    qro_guarded(s, 0, [&] {
        ptffre(s, w);
        return 0;
    });
}

TEST_F(WalkTree, DumpShowsTheShapeWithLexicalValues)
{
    // Each level indents by two, and a child's line starts with the attribute that leads to it.
    // Null list elements and semantic references leave no line.
    EXPECT_EQ(dump(block), "D_BLOCK\n"
                           "  AS_STM DS_STM\n"
                           "    AS_LIST D_ASSIGN\n"
                           "      A_NAME DI_USED_NAME X\n"
                           "      A_EXP D_RANGE\n"
                           "        A_EXP1 D_NUMERIC_LITERAL 1\n"
                           "        A_EXP2 D_NUMERIC_LITERAL 2\n");
}

TEST_F(Tree, ADeepChainIsWalkedWithoutRecursion)
{
    // 60000 nested renamings, one word each: far deeper than any C stack would allow.
    uint32_t top = node(D_RENAMES), below = top;
    for (int i = 0; i < 60000; ++i) {
        uint32_t next = node(D_RENAMES);
        link(below, 8, next);
        below = next;
    }
    size_t count = 0;
    int32_t deepest = 0;
    qro_guarded(s, 0, [&] {
        ptf_walk *w = ptfcre(s);
        ptfbeg(s, top, w, -1, 0, 0);
        for (uint32_t n = ptfnxt(s, 0, w); n; n = ptfnxt(s, n, w)) {
            ++count;
            deepest = std::max(deepest, ptf_depth(w));
        }
        ptffre(s, w);
        return 0;
    });
    EXPECT_EQ(count, 60001u);
    // Depth counts the root as 1, so in an unbranched chain it equals the number of nodes.
    EXPECT_EQ(deepest, 60001);
}

}  // namespace
