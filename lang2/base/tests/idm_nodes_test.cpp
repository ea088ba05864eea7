// IDM nodes and their text: fresh nodes, the kind checks, and node graphs (shared nodes,
// a cycle, nulls) written as IDM text and read back equal; malformed text and graphs end
// in 79210 and 79214.
#include "engine_fixture.h"

#include <cstring>
#include <map>

namespace {

// Kind 1: a u8, a u16, a u32 and two pointers; kind 2: a u32 and one pointer.
struct item {
    // Both node types keep the kind as their first two bytes, so code holding an untyped node can
    // read it before knowing which layout follows. Moving it would break same_graph, and the field
    // tables below leave it out because it is no ordinary field.
    uint16_t kind;
    uint8_t small;
    uint16_t half;
    uint32_t word;
    item *left;
    item *right;
};
struct leaf {
    uint16_t kind;
    uint32_t word;
    item *back;
};

// The order of the entries is the order of the lines in the text: values and pointers are matched
// by position, not by name. A kind 2 node with word 7 and a null pointer reads "K 2", "V 7", "N".
const pbb_field item_fields[] = {{PBB_U8, offsetof(item, small)},
                                 {PBB_U16, offsetof(item, half)},
                                 {PBB_U32, offsetof(item, word)},
                                 {PBB_POINTER, offsetof(item, left)},
                                 {PBB_POINTER, offsetof(item, right)}};
const pbb_field leaf_fields[] = {{PBB_U32, offsetof(leaf, word)}, {PBB_POINTER, offsetof(leaf, back)}};
// The kind number is the index into this table. Row 0 is an empty placeholder that keeps kinds 1
// and 2 at their own indexes, and the count of 3 in the description includes it.
const pbb_kind kinds[] = {{0, nullptr, 0}, {sizeof(item), item_fields, 5}, {sizeof(leaf), leaf_fields, 2}};
const pbb_description description = {kinds, 3};

struct Idm : EngineFixture {
    // May raise a kernel error, so callers run it inside raised(). The two pointers are left alone
    // because a fresh node is zero-filled, which makes them null.
    item *new_item(uint8_t small, uint16_t half, uint32_t word)
    {
        auto *n = static_cast<item *>(idm_node_new(&ectx, 1, sizeof(item)));
        n->small = small;
        n->half = half;
        n->word = word;
        return n;
    }
    std::string text(void *root)
    {
        std::string out;
        EXPECT_EQ(raised([&] {
                      // The two trailing nulls are the read position and end, which only the
                      // reader in parse needs; writing uses the buffer alone.
                      pbb_text_state w{&ectx, {}, nullptr, nullptr};
                      bamini(&ectx, LIS_CALL_HEAP, &w.buffer);
                      pbbgtf_collect(&ectx, root, &description, pbb_text_writer, &w);
                      // The text is copied out inside the protected body, while the local state
                      // that holds the buffer is still in scope.
                      out.assign(reinterpret_cast<const char *>(w.buffer.start),
                                 reinterpret_cast<const char *>(w.buffer.cursor));
                  }),
                  0);
        return out;
    }
    // Returns null on any error. A kernel error other than 6544 leaves the code at 0 but also
    // leaves root null, so a caller has to check the pointer as well as the code.
    void *parse(const std::string &t, int32_t *error = nullptr)
    {
        void *root = nullptr;
        const int32_t e = internal([&] {
            // The reader works directly on the bytes of t up to an explicit end, so t has to stay
            // alive and unchanged during the read.
            pbb_text_state r{&ectx, {}, reinterpret_cast<const unsigned char *>(t.data()),
                             reinterpret_cast<const unsigned char *>(t.data()) + t.size()};
            root = pbb_read_sequences(&ectx, &description, pbb_text_reader, &r);
        });
        if (error)
            *error = e;
        return e ? nullptr : root;
    }
};

// Two graphs are equal when a walk of both pairs their nodes one to one.
bool same_graph(const void *a, const void *b, std::map<const void *, const void *> &paired)
{
    if (!a || !b)
        return a == b;
    if (auto p = paired.find(a); p != paired.end())
        return p->second == b;
    // The pair is recorded before descending. With a cycle such as root, right, root, the walk
    // would otherwise never end; here the second visit finds the entry and only compares the
    // partner.
    paired[a] = b;
    uint16_t ka, kb;
    std::memcpy(&ka, a, 2);
    std::memcpy(&kb, b, 2);
    if (ka != kb)
        return false;
    if (ka == 2) {
        const auto *x = static_cast<const leaf *>(a), *y = static_cast<const leaf *>(b);
        return x->word == y->word && same_graph(x->back, y->back, paired);
    }
    // Every kind other than 2 is read as an item, so this walk fits only graphs built from the two
    // kinds above.
    const auto *x = static_cast<const item *>(a), *y = static_cast<const item *>(b);
    return x->small == y->small && x->half == y->half && x->word == y->word && same_graph(x->left, y->left, paired) &&
           same_graph(x->right, y->right, paired);
}

TEST_F(Idm, NewNodesAreZeroedAndChecked)
{
    void *n = nullptr;
    // Seven bytes are asked for and eight are checked: two of kind and six of zero.
    ASSERT_EQ(raised([&] { n = idm_node_new(&ectx, 42, 7); }), 0);
    uint16_t kind;
    std::memcpy(&kind, n, 2);
    EXPECT_EQ(kind, 42);
    const unsigned char *bytes = static_cast<const unsigned char *>(n);
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(bytes[i], 0) << "rounded up to 8 and zero-filled";
    EXPECT_EQ(idm_node_check(&ectx, n, 42), n);
    // Null passes whatever kind is asked for, so a check can sit in front of an optional pointer.
    EXPECT_EQ(idm_node_check(&ectx, nullptr, 5), nullptr);
    EXPECT_EQ(pdechk(&ectx, n, 42), n);
    // The three checks behave alike on a match but each raises its own number on a mismatch, which
    // tells from the error which check refused.
    EXPECT_EQ(internal([&] { idm_node_check(&ectx, n, 43); }), 74901);
    EXPECT_EQ(internal([&] { pdechk(&ectx, n, 43); }), 79001);
    EXPECT_EQ(pdt_item_check(&ectx, n, 42), n);
    EXPECT_EQ(pdt_item_check(&ectx, nullptr, 7), nullptr);
    EXPECT_EQ(internal([&] { pdt_item_check(&ectx, n, 43); }), 75901);
}

TEST_F(Idm, GraphWrittenAsTextReadsBackEqual)
{
    item *root = nullptr;
    ASSERT_EQ(raised([&] {
                  // The values sit high in their fields: 200 would turn negative in a signed byte,
                  // and the other two are the largest their widths hold.
                  root = new_item(200, 65535, 0xFFFFFFFF);
                  item *shared = new_item(1, 2, 3);
                  root->left = shared;
                  root->right = new_item(4, 5, 6);
                  root->right->left = shared;        // met a second time: a reference
                  root->right->right = root;         // a cycle back to the root
                  auto *l = static_cast<leaf *>(idm_node_new(&ectx, 2, sizeof(leaf)));
                  l->word = 77;
                  l->back = root->right;
                  // A leaf is stored through an item pointer. This holds up only because readers
                  // go by the kind in the node and not by the declared pointer type.
                  shared->right = reinterpret_cast<item *>(l);
              }),
              0);
    const std::string t = text(root);
    EXPECT_EQ(t.substr(0, 4), "K 1\n");
    EXPECT_NE(t.find("R 1\n"), std::string::npos) << "the cycle is a reference to node 1";
    int32_t error = 0;
    void *back = parse(t, &error);
    ASSERT_EQ(error, 0);
    std::map<const void *, const void *> paired;
    EXPECT_TRUE(same_graph(root, back, paired));
    // Root, shared, right and the leaf make four nodes, although seven pointer fields were
    // followed or found null.
    EXPECT_EQ(paired.size(), 4u);
    // Writing the graph that was read gives the same text, so the node numbers follow the walk and
    // not the addresses.
    EXPECT_EQ(text(back), t);
}

TEST_F(Idm, MalformedTextAndGraphsAreRefused)
{
    // 79214 stands for text that cannot be followed, such as a bad reference or an early end;
    // 79210 for a kind or line that does not fit the description.
    struct {
        const char *what;
        std::string text;
        int32_t error;
    } cases[] = {
        {"a reference to a node not yet read", "K 2\nV 1\nR 2\n", 79214},
        {"reference 0", "K 2\nV 1\nR 0\n", 79214},
        {"text that ends inside a node", "K 1\nV 1\n", 79214},
        {"a line that is no field", "K 2\nV 1\nX\n", 79214},
        {"a kind the description lacks", "K 9\n", 79210},
        {"kind 0", "K 0\n", 79210},
        {"a value where a pointer stands", "K 2\nV 1\nV 2\n", 79210},
        {"a pointer where a value stands", "K 2\nN\nN\n", 79210},
        {"a value past 32 bits", "K 2\nV 4294967296\nN\n", 79214},
        {"a missing line end", "K 2\nV 1\nN", 79214},
    };
    for (const auto &c : cases) {
        int32_t error = 0;
        parse(c.text, &error);
        EXPECT_EQ(error, c.error) << c.what;
    }
    int32_t error = 0;
    // The well-formed neighbour of the kind 2 cases above is accepted, so each refusal there comes
    // from the one thing changed.
    ASSERT_NE(parse("K 2\nV 7\nN\n", &error), nullptr);
    EXPECT_EQ(error, 0);
    void *stray = nullptr;
    ASSERT_EQ(raised([&] { stray = idm_node_new(&ectx, 9, 8); }), 0);
    // The writer gets a null state here, so the unknown kind has to be refused before anything is
    // written.
    EXPECT_EQ(internal([&] { pbbgtf_collect(&ectx, stray, &description, pbb_text_writer, nullptr); }), 79210);
    EXPECT_EQ(internal([&] { pbbgtf_collect(&ectx, nullptr, &description, pbb_text_writer, nullptr); }), 79210);
}

} // namespace
