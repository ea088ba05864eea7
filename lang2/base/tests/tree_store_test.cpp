// The tree store over real unit parts: kind numbers, how values, texts and node references
// are kept, sequences, the accessors' errors, kind changes, positions in messages, walks,
// comparisons, and the types of the standard type cache with their conversions.
#include "engine_fixture.h"
#include "held_attributes.h"

#include <cstring>
#include <functional>
#include <map>

namespace {

using TreeStore = EngineFixture;

// Reads element n of a part as stored, past the accessors, so that tests can check the
// representation itself. It fits parts with four-byte elements only.
uint32_t part_u32(pl_library_unit *unit, int part, uint32_t n)
{
    auto *a = static_cast<par_array *>(unit->sets[PK_SET_DIANA].parts[part].data);
    uint32_t v;
    std::memcpy(&v, bam_get_ptr(nullptr, a, n), 4);
    return v;
}

// The number of elements, reserved ones included, and so also the index the next stored element
// will get. Tests read it before a store to know where the value will land.
uint32_t part_count(pl_library_unit *unit, int part)
{
    return static_cast<par_array *>(unit->sets[PK_SET_DIANA].parts[part].data)->next_free;
}

TEST(TreeKinds, NumbersTheUnitBodiesAndTheEndsAsStored)
{
    const std::map<std::string, uint32_t> fixed = {
        {"D_ABORT", 1},   {"D_BLOCK", 17},   {"D_F_BODY", 33},  {"D_LABELE", 70}, {"D_P_BODY", 86},
        {"D_P_DECL", 88}, {"D_S_BODY", 104}, {"D_S_DECL", 106}, {"Q_CREATE", 198}, {"QS_SET_C", 249}};
    std::map<std::string, uint32_t> seen;
    // Kind numbers start at 1. The names must be at most eight characters long and distinct, as
    // emplace reports a repeated name by returning false.
    for (uint32_t k = 1; k <= PL_KIND_COUNT; ++k) {
        const std::string name = pl_diana.kind_names[k];
        EXPECT_LE(name.size(), 8u) << name;
        EXPECT_TRUE(seen.emplace(name, k).second) << name << " twice";
    }
    // A name missing from the table is created here with number 0, which matches none of the
    // expected numbers, so it fails as well.
    for (const auto &[name, number] : fixed)
        EXPECT_EQ(seen[name], number) << name;
    // Ties the enumeration constants to the positions in the table; if one list shifts without the
    // other, nodes would be read as the wrong kind.
    EXPECT_EQ(D_BLOCK, 17);
    EXPECT_EQ(Q_CREATE, 198);
    EXPECT_STREQ(pl_diana.attribute_names[L_SYMREP], "L_SYMREP");
}

TEST_F(TreeStore, NewUnitHoldsItsReservedElementsAndPartNumbers)
{
    pl_library_unit *unit = new_unit("P1", 11);
    // Elements each part holds before anything is stored. A part whose element size is 0 is not an
    // array and is left out of the comparison below, so its entry in this list has no effect.
    const uint32_t reserved[PL_IDL_PARTS] = {1, 1, 3, 1, 1, 1, 0, 0, 0, 0, 0, 3, 1, 1, 1, 1, 1, 0, 1};
    for (int n = 0; n < PL_IDL_PARTS; ++n) {
        pl_part_ref *ref = pkdlrf(&ectx, unit, PK_SET_DIANA, n);
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(ref->number, static_cast<uint32_t>(n));
        if (ref->element_size) {
            EXPECT_EQ(part_count(unit, n), reserved[n]) << n;
        }
    }
    EXPECT_EQ(*static_cast<uint8_t *>(pkdlrf(&ectx, unit, PK_SET_DIANA, PL_RDID)->data), 0) << "package body";
    EXPECT_EQ(pkdlrf(&ectx, unit, PK_SET_PPCODE, PL_STR), nullptr) << "a set not prepared";
    EXPECT_EQ(pl_udp(&ectx, unit), 0u);
    EXPECT_EQ(slot(unit), 1) << "slot 0 is the no-unit entry";
}

// An attribute's word has 15 bits for a number. A larger one goes to a part of its own, and the
// word then holds that element's index with the top bit set: if the part has 5 elements, storing
// 32768 gives the word 0x8005 and element 5 holds 32768.
TEST_F(TreeStore, NumbersAbove32767GoToTheOverflowPart)
{
    pl_library_unit *unit = new_unit();
    const uint32_t n = node(unit, D_NUMERI);
    struct {
        uint32_t value;
        bool inline_word;
    } cases[] = {{0, true}, {1, true}, {32767, true}, {32768, false}, {0xFFFFFFFF, false}, {0x80000000, false}};
    for (const auto &c : cases) {
        // Taken anew for each case, because the large values before it have added elements.
        const uint32_t overflow_before = part_count(unit, PL_DKP);
        ASSERT_EQ(raised([&] { pip_store_u4(&ectx, &pl_diana, n, S_VALUE, c.value); }), 0);
        const uint16_t word = ptg_u2(&ectx, &pl_diana, n, S_VALUE);
        if (c.inline_word) {
            EXPECT_EQ(word, c.value);
            EXPECT_EQ(part_count(unit, PL_DKP), overflow_before);
        } else {
            EXPECT_EQ(word, 0x8000 | overflow_before) << c.value;
            EXPECT_EQ(part_u32(unit, PL_DKP, overflow_before), c.value);
        }
        EXPECT_EQ(ptg_u4(&ectx, &pl_diana, n, S_VALUE), c.value);
        EXPECT_EQ(phd_node_value(&ectx, n), c.value);
    }
    // A negative number has its top bits set, so as an unsigned value it is above 32767 and takes
    // the overflow way too; the signed read must bring it back as -5.
    ASSERT_EQ(raised([&] { pip_store_s4(&ectx, &pl_diana, n, S_VALUE, -5); }), 0);
    EXPECT_EQ(ptg_s4(&ectx, &pl_diana, n, S_VALUE), -5);
    EXPECT_EQ(pid_encode_value(&ectx, n, 32767), 32767);
    EXPECT_EQ(pid_encode_value(&ectx, n, 40000) & 0x8000, 0x8000);
}

TEST_F(TreeStore, TextsAreInternedOncePerUnit)
{
    pl_library_unit *unit = new_unit();
    const uint32_t a = node(unit, DI_VAR);
    const uint32_t b = node(unit, D_USED_O);
    ASSERT_EQ(raised([&] {
                  pip_store_tx(&ectx, &pl_diana, a, L_SYMREP, "COUNTER");
                  pip_store_tx(&ectx, &pl_diana, b, L_SYMREP, "COUNTER");
              }),
              0);
    // The word holds the index of the text, so equal words mean that both nodes share one stored
    // text.
    EXPECT_EQ(ptg_u2(&ectx, &pl_diana, a, L_SYMREP), ptg_u2(&ectx, &pl_diana, b, L_SYMREP));
    EXPECT_EQ(part_count(unit, PL_STR), 2u) << "element 0 and the one text";
    EXPECT_STREQ(ptg_tx(&ectx, &pl_diana, b, L_SYMREP), "COUNTER");
    // Enough texts to rebuild the index several times; each keeps its element.
    std::vector<uint32_t> index(3000);
    ASSERT_EQ(raised([&] {
                  pl_part_ref *texts = pkdlrf(&ectx, unit, PK_SET_DIANA, PL_STR);
                  for (int i = 0; i < 3000; ++i)
                      index[i] = pid_intern_text(&ectx, texts, ("T" + std::to_string(i)).c_str());
                  // The second round must find the old elements and add none, which the count
                  // below confirms: element 0, COUNTER and the 3000 new texts make 3002.
                  for (int i = 0; i < 3000; ++i)
                      EXPECT_EQ(pid_intern_text(&ectx, texts, ("T" + std::to_string(i)).c_str()), index[i]);
                  EXPECT_EQ(pid_intern_text(&ectx, texts, "COUNTER"), ptg_u2(&ectx, &pl_diana, a, L_SYMREP));
              }),
              0);
    EXPECT_EQ(part_count(unit, PL_STR), 3002u);
    EXPECT_STREQ(ptg_tx(&ectx, &pl_diana, a, L_SYMREP), "COUNTER");
    // A null text empties the attribute; it reads back as null, not as an empty string.
    ASSERT_EQ(raised([&] { pip_store_tx(&ectx, &pl_diana, a, L_SYMREP, nullptr); }), 0);
    EXPECT_EQ(ptg_tx(&ectx, &pl_diana, a, L_SYMREP), nullptr);
}

TEST_F(TreeStore, NodeOfAnotherUnitIsKeptByDependencyPosition)
{
    pl_library_unit *other = new_unit("OTHER");
    const uint32_t target = node(other, DI_VAR);
    pl_library_unit *unit = new_unit("MAIN");
    const uint32_t use = node(unit, D_USED_O);
    const uint32_t local = node(unit, DI_VAR);
    // A reference within the unit is just the node number in the word, with the top bit clear.
    ASSERT_EQ(raised([&] { pip_store_nd(&ectx, &pl_diana, use, S_DEFN, local); }), 0);
    EXPECT_EQ(ptg_u2(&ectx, &pl_diana, use, S_DEFN), local & 0xFFFF) << "same unit: the node number";
    // The index of the next element in the part for references to other units; the word will hold
    // it with the top bit set, as with large numbers.
    const uint32_t refs = part_count(unit, PL_XAT);
    ASSERT_EQ(raised([&] { pip_store_nd(&ectx, &pl_diana, use, S_DEFN, target); }), 0);
    EXPECT_EQ(ptg_u2(&ectx, &pl_diana, use, S_DEFN), 0x8000 | refs);
    ASSERT_EQ(unit->dependency_count, 1);
    EXPECT_EQ(unit->dependencies[0], other);
    // The stored element has the position in the dependency list, counted from 1, in the high half
    // and the node number in the low half. The read below turns the position back into the slot
    // and returns the full node id.
    EXPECT_EQ(part_u32(unit, PL_XAT, refs), (1u << 16) | (target & 0xFFFF)) << "position 1, never the slot";
    EXPECT_EQ(ptg_nd(&ectx, &pl_diana, use, S_DEFN), target);
    EXPECT_EQ(pk_unit_of_node(&ectx, ptg_nd(&ectx, &pl_diana, use, S_DEFN)), other);
    // Here the answer is an index counted from 0, while the stored position and pl_don count from
    // 1: the same unit is 0 in one and 1 in the other.
    EXPECT_EQ(pk_dep_index(&ectx, unit, slot(other)), 0) << "found, not appended again";
    EXPECT_EQ(pl_don(&ectx, unit, 1, 5), other);
}

TEST_F(TreeStore, SequencesKeepTheirElementsInOrder)
{
    pl_library_unit *other = new_unit("OTHER");
    const uint32_t foreign = node(other, DI_VAR);
    pl_library_unit *unit = new_unit();
    const uint32_t seq = node(unit, DS_ID);
    const uint32_t owner = node(unit, D_VAR);
    // The foreign node stands in the middle, so a sequence has to keep a reference to another unit
    // between two local ones without upsetting the order.
    std::vector<uint32_t> ids = {node(unit, DI_VAR), foreign, node(unit, DI_VAR)};
    ASSERT_EQ(raised([&] {
                  lis_cell *list = nullptr;
                  // Each new cell goes in front of the list, so the elements are added from last
                  // to first.
                  for (auto it = ids.rbegin(); it != ids.rend(); ++it)
                      list = lis_new_value_cell(&ectx, static_cast<lis_cell_store *>(ectx.list_cells), *it, list);
                  pip_store_ls(&ectx, &pl_diana, seq, AS_LIST, list);
                  pip_store_nd(&ectx, &pl_diana, owner, AS_ID, seq);
              }),
              0);
    EXPECT_EQ(ptgsln(&ectx, seq), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ptgend(&ectx, &pl_diana, seq, i), ids[i]);
    // The list can be read from the sequence node itself or through a node whose attribute leads
    // to it; both ways must give the same elements.
    std::vector<uint32_t> direct, through;
    ASSERT_EQ(raised([&] {
                  for (lis_cell *c = ptglnd(&ectx, &pl_diana, seq, AS_LIST); c; c = c->next)
                      direct.push_back(static_cast<uint32_t>(c->value));
                  for (lis_cell *c = ptglnd(&ectx, &pl_diana, owner, AS_ID); c; c = c->next)
                      through.push_back(static_cast<uint32_t>(c->value));
              }),
              0);
    EXPECT_EQ(direct, ids);
    EXPECT_EQ(through, ids);
    EXPECT_EQ(ptgsln(&ectx, node(unit, DS_ID)), 0) << "an empty sequence";
    // The null node counts as an empty sequence when asked for its length, but asking it for an
    // element is an internal error, 2610. An index outside 0 to 2 on a real sequence is the
    // ordinary error 1403.
    EXPECT_EQ(ptgsln(&ectx, 0), 0);
    EXPECT_EQ(raised([&] { ptgend(&ectx, &pl_diana, seq, 3); }), 1403);
    EXPECT_EQ(raised([&] { ptgend(&ectx, &pl_diana, seq, -1); }), 1403);
    EXPECT_EQ(internal([&] { ptgend(&ectx, &pl_diana, 0, 0); }), 2610);
}

TEST_F(TreeStore, PagedSequenceBecomesTheNodesSequence)
{
    pl_library_unit *unit = new_unit();
    const uint32_t seq = node(unit, DS_ID);
    std::vector<uint32_t> ids;
    for (int i = 0; i < 40; ++i)
        ids.push_back(node(unit, DI_VAR));
    ASSERT_EQ(raised([&] {
                  idl_seq_heap sh;
                  ptmm(&sh, ectx.kctx, ectx.call_heap, &ectx);
                  // The 4 is the size of an element, a node id; elements are passed by address for
                  // that reason.
                  idl_sequence *s = idlseq_new(&sh, 4);
                  // Storing the empty sequence leaves the node as it was, so the later store of 40
                  // elements still starts from a fresh node.
                  idlseq_to_array(&ectx, &pl_diana, seq, AS_LIST, s);
                  EXPECT_EQ(ptgsln(&ectx, seq), 0) << "an empty sequence stores nothing";
                  for (uint32_t id : ids)
                      idlseq_append(&sh, s, &id);
                  idlseq_to_array(&ectx, &pl_diana, seq, AS_LIST, s);
              }),
              0);
    ASSERT_EQ(ptgsln(&ectx, seq), 40) << "elements past the first page of 16 too";
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(ptgend(&ectx, &pl_diana, seq, i), ids[i]);
}

TEST_F(TreeStore, AccessorsCheckNodesAndAttributes)
{
    pl_library_unit *unit = new_unit();
    const uint32_t n = node(unit, D_ASSIGN);
    // A node id has the unit's slot in its high half and the node number in the low half. Slot and
    // unit are real here, but the unit has far fewer than 999 nodes.
    const uint32_t missing = (static_cast<uint32_t>(slot(unit)) << 16) | 999;
    // Reads fail with 26xx and stores with 27xx, and the last digit tells why: 1 for a node or
    // attribute number that cannot be used, 2 for a value the node's kind lacks, 3 for a node
    // reference it lacks. ptkin tells its three failures apart by slot past the table, empty slot
    // and node past the unit.
    struct {
        const char *what;
        std::function<void()> call;
        int32_t error;
    } cases[] = {
        {"read of a node past the unit", [&] { ptg_nd(&ectx, &pl_diana, missing, A_NAME); }, 2601},
        {"read of attribute 0", [&] { ptg_u2(&ectx, &pl_diana, n, 0); }, 2601},
        {"read of the null node", [&] { ptg_tx(&ectx, &pl_diana, 0, L_SYMREP); }, 2601},
        {"value the kind lacks", [&] { ptg_u4(&ectx, &pl_diana, n, S_VALUE); }, 2602},
        {"node the kind lacks", [&] { ptg_nd(&ectx, &pl_diana, n, S_DEFN); }, 2603},
        {"store into the null node", [&] { pip_store_u4(&ectx, &pl_diana, 0, A_NAME, 1); }, 2701},
        {"store of a value the kind lacks", [&] { pip_store_u2(&ectx, &pl_diana, n, S_LAYER, 1); }, 2702},
        {"store of a node the kind lacks", [&] { pip_store_nd(&ectx, &pl_diana, n, S_DEFN, n); }, 2703},
        {"store of a node into a node past the unit", [&] { pip_store_nd(&ectx, &pl_diana, missing, A_NAME, n); }, 2701},
        {"store of a byte the kind lacks", [&] { pip_store_u1(&ectx, &pl_diana, n, S_LAYER, 1); }, 2702},
        {"store of a large value the kind lacks", [&] { pip_store_u4(&ectx, &pl_diana, n, S_VALUE, 1u << 20); }, 2702},
        {"line of a node past the unit", [&] { phd_set_line(&ectx, missing, 3); }, 2701},
        {"column of the null node", [&] { phd_set_column(&ectx, 0, 3); }, 2701},
        {"held node of a node past the unit", [&] { pl_held_nd(&ectx, missing, A_NAME); }, 1802},
        {"held text of a node past the unit", [&] { pl_held_tx(&ectx, missing, L_SYMREP); }, 1802},
        {"held value of a node past the unit", [&] { pl_held_u4(&ectx, missing, S_VALUE); }, 1802},
        {"kind of a slot past the table", [&] { ptkin(&ectx, &pl_diana, 0x7FFF0001); }, 1721},
        {"kind of the no-unit slot", [&] { ptkin(&ectx, &pl_diana, 0x00000001); }, 1722},
        {"kind of a node past the unit", [&] { ptkin(&ectx, &pl_diana, missing); }, 1723},
        {"slot of the null node", [&] { pid_attr_slot(&ectx, &pl_diana, 0, A_NAME); }, 1801},
        {"slot of a node without kind", [&] { pid_attr_slot(&ectx, &pl_diana, missing, A_NAME); }, 1802},
        {"required attribute absent", [&] { pid_require_attr(&ectx, &pl_diana, n, S_DEFN); }, 1702},
    };
    for (const auto &c : cases)
        EXPECT_EQ(internal(c.call), c.error) << c.what;
    EXPECT_EQ(ptkin(&ectx, &pl_diana, n), static_cast<uint32_t>(D_ASSIGN));
    // The held accessors are for callers that do not know the kind: where ptg_nd raises 2603 or
    // 2601, they answer 0. A node past the unit is still an error for them, as the table above
    // shows.
    EXPECT_EQ(pl_held_nd(&ectx, n, S_DEFN), 0u) << "a kind without the attribute holds nothing";
    EXPECT_EQ(pl_held_nd(&ectx, 0, A_NAME), 0u);
    EXPECT_EQ(trekin(&ectx, 0), 0u);
    EXPECT_EQ(pid_attr_slot(&ectx, &pl_diana, n, A_EXP) & 0xFF, 1u);
    // 0 stands for an attribute the kind lacks. pid_require_attr turns that same case into an
    // error and otherwise hands back the node it was given.
    EXPECT_EQ(pid_attr_slot(&ectx, &pl_diana, n, S_DEFN), 0u);
    EXPECT_EQ(pid_require_attr(&ectx, &pl_diana, n, A_NAME), n);
}

TEST_F(TreeStore, FlagsMergeAndSmallValuesStoreInPlace)
{
    pl_library_unit *unit = new_unit();
    const uint32_t n = node(unit, DI_VAR);
    ASSERT_EQ(raised([&] {
                  // Merging sets bits and keeps those already there: 0x1 and then 0x10000 read
                  // back as 0x10001. The second flag lies above 16 bits, so the attribute must
                  // keep a full 32-bit value.
                  pip_merge_flags(&ectx, &pl_diana, n, S_ADDRES, 0x1);
                  pip_merge_flags(&ectx, &pl_diana, n, S_ADDRES, 0x10000);
                  pip_store_u1(&ectx, &pl_diana, n, S_LAYER, 200);
              }),
              0);
    EXPECT_EQ(ptg_b4(&ectx, &pl_diana, n, S_ADDRES), 0x10001u);
    EXPECT_EQ(pig_fetch_u1(&ectx, &pl_diana, n, S_LAYER), 200);
    // A 16-bit store keeps the word as it is: -2 becomes 0xFFFE, and the top bit is part of the
    // number here, not a mark for the overflow part. It must therefore be read back with a 16-bit
    // accessor.
    ASSERT_EQ(raised([&] { pip_store_s2(&ectx, &pl_diana, n, S_LAYER, -2); }), 0);
    EXPECT_EQ(ptg_u2(&ectx, &pl_diana, n, S_LAYER), 0xFFFE);
    int cell = 5;
    // The attribute takes the bare address, which must come back unchanged; the thing it points to
    // is never read.
    ASSERT_EQ(raised([&] { pip_store_pt(&ectx, &pl_diana, n, S_FRAME, &cell); }), 0);
    EXPECT_EQ(static_cast<void *>(ptg_ls(&ectx, &pl_diana, n, S_FRAME)), static_cast<void *>(&cell));
}

TEST_F(TreeStore, KindChangeKeepsSharedSlotsAndResetsTheRest)
{
    pl_library_unit *unit = new_unit();
    const uint32_t n = node(unit, D_USED_O);
    // Created right after n, so that a kind change writing beyond n's own slots would show up in
    // this node.
    const uint32_t defn = node(unit, DI_VAR);
    ASSERT_EQ(raised([&] {
                  pip_store_tx(&ectx, &pl_diana, n, L_SYMREP, "X");
                  pip_store_nd(&ectx, &pl_diana, n, S_DEFN, defn);
                  pip_store_u2(&ectx, &pl_diana, n, S_LAYER, 3);
                  pip_store_nd(&ectx, &pl_diana, n, A_UP, defn);
                  // Changes the kind of n in place. Its node id stays valid, so references to n
                  // need no update. Attributes both kinds have must keep their values even if
                  // their slots are in different places.
                  phd_copy_attrs(&ectx, &pl_diana, n, DI_VAR);
              }),
              0);
    EXPECT_EQ(trekin(&ectx, n), static_cast<uint32_t>(DI_VAR));
    EXPECT_STREQ(ptg_tx(&ectx, &pl_diana, n, L_SYMREP), "X");
    EXPECT_EQ(ptg_nd(&ectx, &pl_diana, n, S_DEFN), defn);
    EXPECT_EQ(ptg_u2(&ectx, &pl_diana, n, S_LAYER), 3);
    EXPECT_EQ(ptg_nd(&ectx, &pl_diana, n, A_UP), defn);
    EXPECT_EQ(ptg_nd(&ectx, &pl_diana, n, S_OBJ_TY), 0u) << "a slot the old kind lacked starts empty";
    EXPECT_EQ(ptg_nd(&ectx, &pl_diana, defn, A_UP), 0u) << "the neighbour's slots are untouched";
    // The new kind has no L_SYMREP, so reading the text is now an error, while the parent link
    // lives on through both changes.
    ASSERT_EQ(raised([&] { phd_copy_attrs(&ectx, &pl_diana, n, D_NULL_A); }), 0);
    EXPECT_EQ(ptg_nd(&ectx, &pl_diana, n, A_UP), defn);
    EXPECT_EQ(internal([&] { ptg_tx(&ectx, &pl_diana, n, L_SYMREP); }), 2602);
}

TEST_F(TreeStore, MessagesStandAtTheNodesLineAndColumn)
{
    pl_library_unit *other = new_unit("OTHER");
    const uint32_t foreign = node(other, D_ASSIGN);
    pl_library_unit *unit = new_unit("MAIN");
    const uint32_t n = node(unit, D_ASSIGN);
    ASSERT_EQ(raised([&] {
                  phd_set_line(&ectx, n, 12);
                  phd_set_column(&ectx, n, 7);
                  // The foreign node gets a line too, so the 0 expected for its message shows that
                  // the position was withheld and not merely unset.
                  phd_set_line(&ectx, foreign, 40);
              }),
              0);
    EXPECT_EQ(phdgln(&ectx, n), 12);
    EXPECT_EQ(phdgco(&ectx, n), 7);
    // Drops messages collected so far, so that the counts and indexes below cover only the calls
    // that follow.
    seen.clear();
    pcm_error_at_node(&ectx, 103, 1, n, "x", nullptr, nullptr, nullptr);
    pcm_error_at_node(&ectx, 103, 1, foreign, "x", nullptr, nullptr, nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].line, 12);
    EXPECT_EQ(seen[0].column, 7);
    EXPECT_EQ(seen[1].line, 0) << "a node outside the unit being compiled";
    EXPECT_EQ(seen[1].column, 0);
    seen.clear();
    // The internal error puts out a message at the node before it raises: the caller sees 6544,
    // and the number 2299 appears only in the text of message 801.
    EXPECT_EQ(raised([&] { pppjmp(&ectx, 2299, n, 0); }), 6544);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].number, 801);
    EXPECT_EQ(seen[0].line, 12);
    EXPECT_EQ(seen[0].text, "Internal error [2299]");
}

// A small block: D_BLOCK with a statement sequence of an assignment and an if.
struct small_tree {
    // block is the root and stms its statement sequence, holding assign and then cond. target and
    // value are the two children of assign; cond gets no children.
    uint32_t block, stms, assign, target, value, cond;
};

// Two trees built with the same name are equal in content but share no nodes, which the comparison
// tests need; another name changes a single text deep in the tree.
small_tree build(EngineFixture &f, pl_library_unit *unit, const char *name)
{
    small_tree t;
    t.block = f.node(unit, D_BLOCK);
    t.stms = f.node(unit, DS_STM);
    t.assign = f.node(unit, D_ASSIGN);
    t.target = f.node(unit, D_USED_O);
    t.value = f.node(unit, D_NUMERI);
    t.cond = f.node(unit, D_IF);
    EXPECT_EQ(f.raised([&] {
                  auto *cells = static_cast<lis_cell_store *>(f.ectx.list_cells);
                  lis_cell *list = lis_new_value_cell(&f.ectx, cells, t.assign,
                                                      lis_new_value_cell(&f.ectx, cells, t.cond, nullptr));
                  pip_store_ls(&f.ectx, &pl_diana, t.stms, AS_LIST, list);
                  pip_store_nd(&f.ectx, &pl_diana, t.block, AS_STM, t.stms);
                  pip_store_nd(&f.ectx, &pl_diana, t.assign, A_NAME, t.target);
                  pip_store_nd(&f.ectx, &pl_diana, t.assign, A_EXP, t.value);
                  pip_store_tx(&f.ectx, &pl_diana, t.target, L_SYMREP, name);
                  // 70000 does not fit in 15 bits, so the node's word merely refers to the
                  // overflow part. A comparison of trees has to look at the value behind it.
                  pip_store_u4(&f.ectx, &pl_diana, t.value, S_VALUE, 70000);
                  // Parent links are set by hand. A statement's parent is the sequence node, not
                  // the block, so going up from target passes assign, stms and block.
                  for (uint32_t child : {t.stms, t.assign, t.cond})
                      pip_store_nd(&f.ectx, &pl_diana, child, A_UP, child == t.stms ? t.block : t.stms);
                  pip_store_nd(&f.ectx, &pl_diana, t.target, A_UP, t.assign);
                  pip_store_nd(&f.ectx, &pl_diana, t.value, A_UP, t.assign);
              }),
              0);
    return t;
}

TEST_F(TreeStore, WalkVisitsEachNodeBeforeItsChildren)
{
    pl_library_unit *unit = new_unit();
    const small_tree t = build(*this, unit, "X");
    std::vector<uint32_t> order;
    ASSERT_EQ(raised([&] {
                  // The walk keeps its place in a state that is created, pointed at a root,
                  // stepped until it answers 0, and freed.
                  ptf_state *walk = ptf_state_new(&ectx);
                  ptf_state_set(&ectx, walk, t.block);
                  for (uint32_t n; (n = ptf_state_next(&ectx, walk)) != 0;)
                      order.push_back(n);
                  ptf_state_free(&ectx, walk);
              }),
              0);
    // Children in attribute order: A_EXP comes before A_NAME.
    const std::vector<uint32_t> expect = {t.block, t.stms, t.assign, t.value, t.target, t.cond};
    EXPECT_EQ(order, expect);
}

TEST_F(TreeStore, EnclosingDesignatorAndEqualTrees)
{
    pl_library_unit *unit = new_unit();
    const small_tree a = build(*this, unit, "X");
    const small_tree b = build(*this, unit, "X");
    const small_tree c = build(*this, unit, "Y");
    // The number before the kinds says how many follow. The search goes up through A_UP and stops
    // at the first node of any of these kinds: here D_LOOP is not met and D_BLOCK is, three steps
    // up.
    EXPECT_EQ(phd_find_enclosing(&ectx, &pl_diana, a.target, 2, D_LOOP, D_BLOCK), a.block);
    // The starting node itself is tested first. If the top is reached without a match, the answer
    // is 0, as in the next check.
    EXPECT_EQ(phd_find_enclosing(&ectx, &pl_diana, a.target, 1, D_USED_O), a.target);
    EXPECT_EQ(phd_find_enclosing(&ectx, &pl_diana, a.target, 1, D_LOOP), 0u);
    EXPECT_TRUE(phd_trees_equal(&ectx, &pl_diana, a.block, b.block, 0, 1));
    EXPECT_FALSE(phd_trees_equal(&ectx, &pl_diana, a.block, c.block, 0, 1));
    // The roots differ in kind, D_ASSIGN against D_IF, which is enough to make the trees unequal.
    EXPECT_FALSE(phd_trees_equal(&ectx, &pl_diana, a.assign, a.cond, 0, 1));
    const uint32_t selected = node(unit, D_S_ED);
    const uint32_t linked = node(unit, Q_LINK);
    ASSERT_EQ(raised([&] {
                  // The selector is not the name itself but a link to it, so finding the final
                  // designator takes two steps: from selected through A_D_CHAR to linked, and
                  // through A_NAME to the target. A node that is neither comes back unchanged.
                  pip_store_nd(&ectx, &pl_diana, selected, A_D_CHAR, linked);
                  pip_store_nd(&ectx, &pl_diana, linked, A_NAME, a.target);
              }),
              0);
    EXPECT_EQ(phd_final_designator(&ectx, selected), a.target);
    EXPECT_EQ(phd_final_designator(&ectx, a.value), a.value);
}

TEST_F(TreeStore, QualifiersStripToTheRecordOrTheSelector)
{
    pl_library_unit *unit = new_unit();
    const uint32_t record_type = node(unit, D_RECORD);
    const uint32_t number_type = node(unit, D_INTEGE);
    const uint32_t record_var = node(unit, D_USED_O);
    const uint32_t package = node(unit, D_USED_O);
    const uint32_t field = node(unit, D_USED_O);
    const uint32_t item = node(unit, D_USED_O);
    const uint32_t of_record = node(unit, D_S_ED);
    const uint32_t of_package = node(unit, D_S_ED);
    const uint32_t indexed = node(unit, D_INDEXE);
    const uint32_t linked = node(unit, Q_LINK);
    ASSERT_EQ(raised([&] {
                  // The variable's type is a subtype, and the record is found only through its
                  // S_BASE_T. A check of the direct type alone would miss it and treat the name as
                  // a package's.
                  const uint32_t sub = node(unit, D_CONSTR);
                  pip_store_nd(&ectx, &pl_diana, sub, S_BASE_T, record_type);
                  pip_store_nd(&ectx, &pl_diana, record_var, S_EXP_TY, sub);
                  pip_store_nd(&ectx, &pl_diana, package, S_EXP_TY, number_type);
                  pip_store_nd(&ectx, &pl_diana, of_record, A_NAME, record_var);
                  pip_store_nd(&ectx, &pl_diana, of_record, A_D_CHAR, field);
                  pip_store_nd(&ectx, &pl_diana, of_package, A_NAME, package);
                  pip_store_nd(&ectx, &pl_diana, of_package, A_D_CHAR, item);
                  pip_store_nd(&ectx, &pl_diana, indexed, A_NAME, of_record);
                  pip_store_nd(&ectx, &pl_diana, linked, A_NAME, indexed);
              }),
              0);
    // For a selection the type of the prefix decides: a record gives the prefix, anything else the
    // selector. Links and indexing are taken off first, so linked leads to indexed, then to
    // of_record, and ends at record_var. A plain name and 0 are returned as they are.
    struct {
        uint32_t name, expect;
    } cases[] = {{of_record, record_var}, {of_package, item}, {indexed, record_var}, {linked, record_var},
                 {field, field}, {0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(phd_strip_qualifiers(&ectx, c.name), c.expect) << c.name;
}

// STANDARD with the twelve predefined declarations, each over a type spec of its own, and
// the cache filled from them.
struct Types : EngineFixture {
    // Full node ids of the type specs, while the cache beside it keeps 16-bit numbers of the
    // declarations that lead to them. The same index serves both.
    uint32_t specs[12] = {};
    uint16_t cache[12] = {};
    pl_library_unit *standard = nullptr;

    void SetUp() override
    {
        EngineFixture::SetUp();
        standard = new_unit("STANDARD", 9);
        for (int i = 0; i < 12; ++i) {
            const uint32_t decl = node(standard, DI_TYPE);
            specs[i] = node(standard, D_INTEGE);
            ASSERT_EQ(raised([&] { pip_store_nd(&ectx, &pl_diana, decl, S_T_SPEC, specs[i]); }), 0);
            cache[i] = static_cast<uint16_t>(decl & 0xFFFF);
        }
        // The engine reads this array through the pointer, so a test can change an entry and the
        // next call sees it. The entries lack the unit slot, hence the base unit slot set with it,
        // from which full node ids can be formed.
        ectx.instance->type_cache = cache;
        ectx.base_unit_slot = slot(standard);
    }
    void TearDown() override
    {
        // The cache belongs to the fixture, not to the engine, so it is taken away before the base
        // class clears up.
        ectx.instance->type_cache = nullptr;
        EngineFixture::TearDown();
    }
    // A subtype two steps below the family's spec.
    uint32_t subtype_of(int family)
    {
        // The low subtype reaches the family's spec only by way of mid, so code that follows a
        // single S_BASE_T step would find no family. Each call makes two new nodes.
        const uint32_t mid = node(standard, D_CONSTR);
        const uint32_t low = node(standard, D_CONSTR);
        EXPECT_EQ(raised([&] {
                      pip_store_nd(&ectx, &pl_diana, mid, S_BASE_T, specs[family]);
                      pip_store_nd(&ectx, &pl_diana, low, S_BASE_T, mid);
                  }),
                  0);
        return low;
    }
};

TEST_F(Types, ConversionCodesFollowTheFamilies)
{
    // The values are the cache indexes of the families, so their order must match the cache. The
    // twelfth entry is not tried in this test.
    enum { BOOL, DATE, NUM, BI, VC2, CHR, LONG, RAW, MLS, ROWID, QI };
    // Holds only the pairs that need a conversion; a pair not found here is expected to give 0.
    // BOOL and ROWID appear in none.
    std::map<std::pair<int, int>, int> expect;
    for (int to : {VC2, CHR, LONG})
        expect[{DATE, to}] = 1223;
    for (int to : {BI, QI})
        expect[{NUM, to}] = 213;
    for (int to : {VC2, CHR, LONG})
        expect[{NUM, to}] = 212;
    for (int from : {BI, QI}) {
        expect[{from, NUM}] = 319;
        for (int to : {VC2, CHR, LONG})
            expect[{from, to}] = 320;
    }
    // LONG is missing from the sources on purpose of the check: DATE to LONG has a code, but LONG
    // to anything is 0. The same goes for RAW and MLS below, which convert to VC2 and CHR but not
    // to LONG.
    for (int from : {VC2, CHR}) {
        expect[{from, DATE}] = 110;
        expect[{from, NUM}] = 109;
        expect[{from, BI}] = 111;
        expect[{from, QI}] = 111;
        expect[{from, RAW}] = 2301;
        expect[{from, MLS}] = 402;
    }
    for (int to : {VC2, CHR}) {
        expect[{RAW, to}] = 2302;
        expect[{MLS, to}] = 401;
    }
    // All 121 pairs are tried, with the source given as a subtype and the target as the spec
    // itself, so the source's family has to be worked out every time.
    for (int a = 0; a < 11; ++a)
        for (int b = 0; b < 11; ++b) {
            const auto found = expect.find({a, b});
            EXPECT_EQ(phd_conversion_code(&ectx, subtype_of(a), specs[b]), found == expect.end() ? 0 : found->second)
                << a << " to " << b;
        }
    // No conversion is asked for when the source type is absent, when it is the null literal, or
    // when the target has no base type and thus belongs to no family.
    EXPECT_EQ(phd_conversion_code(&ectx, 0, specs[NUM]), 0);
    const uint32_t null_literal = node(standard, D_NULL_A);
    EXPECT_EQ(phd_conversion_code(&ectx, null_literal, specs[VC2]), 0);
    EXPECT_EQ(phd_conversion_code(&ectx, specs[NUM], node(standard, D_CONSTR)), 0) << "no family";
}

TEST_F(Types, FamiliesAncestorsAndPredefinedCodes)
{
    const uint32_t sub = subtype_of(2);
    // Both start at values the call must not leave in place, so the checks show that it wrote
    // them.
    int32_t family = -1;
    uint8_t has = 0;
    EXPECT_EQ(phd_type_family(&ectx, sub, &family, &has), specs[2]);
    EXPECT_EQ(family, 2);
    EXPECT_EQ(has, 1);
    EXPECT_EQ(phd_predef_family_spec(&ectx, sub), specs[2]);
    EXPECT_EQ(phd_predef_ancestor(&ectx, sub), specs[2]);
    EXPECT_EQ(phd_predef_class(&ectx, sub), 2);
    EXPECT_EQ(phd_predef_type_spec(&ectx, 1), specs[1]);
    // Several type codes share one cache entry: 1, 5 and 9 all lead to entry 4. An entry of -1
    // marks a code without a predefined type, for which the answer must be 0.
    const struct {
        int32_t code;
        int entry;
    } codes[] = {{1, 4},  {5, 4},  {9, 4},   {2, 2},   {4, 2},  {6, 2},  {7, 2},  {91, 2}, {3, 10},
                 {68, 10}, {8, 6}, {94, 6},  {11, 9},  {12, 1}, {15, 7}, {23, 7}, {24, 11}, {95, 11},
                 {96, 5},  {97, 5}, {106, 8}, {0, -1},  {10, -1}, {200, -1}};
    for (const auto &c : codes) {
        // The expected id is put together as the engine has to do it: the slot of STANDARD in the
        // high half and the cached number in the low half.
        const uint32_t want =
            c.entry < 0 ? 0 : (static_cast<uint32_t>(slot(standard)) << 16) | cache[c.entry];
        EXPECT_EQ(ph2_predef_type_by_code(&ectx, c.code), want) << c.code;
    }
    // A cache entry of 0 means that the declaration was not found. Asking for its type spec is
    // then an internal error, not an answer of 0.
    cache[3] = 0;
    EXPECT_EQ(internal([&] { phd_predef_type_spec(&ectx, 3); }), 1432);
}

} // namespace
