// Index-table B-trees against std::map: a million random puts, gets, deletes and
// next, prior and nth steps at small and larger fan-outs, elements inline and out of line;
// the fan-out rules; copies; and a heap left empty by freeing.
#include "engine_fixture.h"

#include <map>
#include <random>

namespace {

// Runs the same operations on a B-tree and on a std::map and compares the answers, with the map as
// the model of what the tree should hold. The fixture adds a heap that only the trees allocate
// from, so its use falling to zero shows that each node and element was given back. The random
// test mixes operations inside one protected body, then hands tree and model to agree for a full
// walk. The other tests cover creation limits, empty trees and copying between heaps. Calls that
// may raise run inside raised or internal, which also clear the error state for the next call.
struct Btree : EngineFixture {
    alignas(kg_heap) unsigned char tree_storage[KGH_HEAP_SIZE(4)];
    kg_heap *tree_heap = reinterpret_cast<kg_heap *>(tree_storage);

    void SetUp() override
    {
        // The base has to run first: it makes the top heap from which this heap draws its extents.
        EngineFixture::SetUp();
        static const uint32_t sizes[4] = {0, 64, 256, 1024};
        static const uint32_t kinds[4] = {KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE};
        kghini(&host.ctx, tree_heap, 8192, host.ctx.top_heap, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 4,
               sizes, kinds, 0, "index tables");
    }
    void TearDown() override
    {
        // The tree heap goes back before the base teardown, while the host context and its parent
        // heap are still in full use.
        kghfrh(&host.ctx, tree_heap);
        EngineFixture::TearDown();
    }
    plbt_tree *create(uint32_t size, uint32_t interior, uint32_t leaf, int out_of_line)
    {
        plbt_tree *t = nullptr;
        // A raise is reported as a test failure and leaves t null, so the caller gets null and not
        // a half-made tree.
        EXPECT_EQ(raised([&] { t = plbt_node_create(&ectx, tree_heap, &plbt_kgh_allocator, size, interior, leaf, out_of_line); }), 0);
        return t;
    }
};

// Every key in order through next and prior, and every position through nth.
void agree(psi_engine_context *ectx, plbt_tree *t, const std::map<int32_t, uint32_t> &model)
{
    // A failed ASSERT leaves only this function; the calling test carries on.
    ASSERT_EQ(plbt_count(ectx, t), model.size());
    if (model.empty())
        return;
    EXPECT_EQ(plbt_first_key(ectx, t), model.begin()->first);
    EXPECT_EQ(plbt_last_key(ectx, t), model.rbegin()->first);
    // k is advanced by the tree alone and compared with the map at each step, so one skipped or
    // repeated key shows at once.
    int32_t k = plbt_first_key(ectx, t);
    uint32_t position = 0;
    for (const auto &[key, value] : model) {
        ASSERT_EQ(k, key);
        EXPECT_EQ(plbt_nth_key(ectx, t, position++), key);
        EXPECT_EQ(*static_cast<uint32_t *>(plbtgt(ectx, t, key)), value);
        k = plbt_next_key(ectx, t, k);
    }
    EXPECT_EQ(k, model.rbegin()->first) << "next of the last key is the key itself";
    // The loop stops one short of the smallest key, which has no prior key in the map to compare
    // with.
    for (auto it = model.rbegin(); std::next(it) != model.rend(); ++it)
        ASSERT_EQ(plbt_prior_key(ectx, t, it->first), std::next(it)->first);
}

TEST_F(Btree, MillionRandomOperationsAgreeWithAMap)
{
    // The operations add up to one million. The first shape has 8001 possible keys for 400000
    // operations, so keys are put and deleted again and again at the smallest fan-out; the last
    // spreads 300000 operations over 400001 keys.
    struct {
        uint32_t interior, leaf;
        int out_of_line;
        int32_t range;
        int operations;
    } shapes[] = {{3, 3, 0, 4000, 400000}, {7, 5, 1, 20000, 300000}, {31, 63, 0, 200000, 300000}};
    // The fixed seed repeats a run with the same library. The key distribution is not fixed by the
    // C++ standard, so another library may draw other keys.
    std::mt19937 random(105);
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape.interior);
        plbt_tree *t = create(8, shape.interior, shape.leaf, shape.out_of_line);
        std::map<int32_t, uint32_t> model;
        std::uniform_int_distribution<int32_t> keys(-shape.range, shape.range);
        int failures = 0;
        ASSERT_EQ(raised([&] {
                      // Mismatches are counted and the loop ends once five are reached, which
                      // keeps a broken tree from flooding the output.
                      for (int i = 0; i < shape.operations && failures < 5; ++i) {
                          const int32_t key = keys(random);
                          switch (random() % 8) {
                          case 0: case 1: case 2: {
                              // plbtpt hands back the place for the element, and the caller writes
                              // the value there. A key already present is simply overwritten, as
                              // in the map.
                              auto *e = static_cast<uint32_t *>(plbtpt(&ectx, t, key));
                              *e = static_cast<uint32_t>(i);
                              model[key] = static_cast<uint32_t>(i);
                              break;
                          }
                          case 3: case 4:
                              // The key is often absent; the tree then has to change nothing and
                              // raise nothing, as erase does on the map.
                              plbt_delete_key(&ectx, t, key);
                              model.erase(key);
                              break;
                          case 5: {
                              auto *e = static_cast<uint32_t *>(plbtgt(&ectx, t, key));
                              const auto m = model.find(key);
                              // Presence is compared first. If the tree finds a key the map lacks,
                              // the left side is already true and m, which is then end(), is not
                              // dereferenced.
                              failures += (m == model.end()) != (e == nullptr) || (e && *e != m->second);
                              failures += plbt_exists(&ectx, t, key) != (m != model.end());
                              break;
                          }
                          case 6: {
                              // The key asked about need not be in the tree. With keys 1 and 5,
                              // next of 2 is 5 and next of 5 is 5 itself; prior mirrors this with
                              // the greatest smaller key.
                              const auto up = model.upper_bound(key);
                              failures += plbt_next_key(&ectx, t, key) != (up == model.end() ? key : up->first);
                              auto down = model.lower_bound(key);
                              failures += plbt_prior_key(&ectx, t, key) !=
                                          (down == model.begin() ? key : std::prev(down)->first);
                              break;
                          }
                          default:
                              failures += plbt_count(&ectx, t) != model.size();
                              // std::next walks the map one node at a time, so the nth check is
                              // made only at a few steps to keep the run short.
                              if (!model.empty() && i % 512 == 0) {
                                  const uint32_t p = random() % model.size();
                                  failures += plbt_nth_key(&ectx, t, p) != std::next(model.begin(), p)->first;
                              }
                          }
                      }
                  }),
                  0);
        EXPECT_EQ(failures, 0);
        agree(&ectx, t, model);
        EXPECT_GT(t->depth, 1u);
        // Keys go in ascending order, so the tree is emptied from its left edge. The full
        // comparison runs whenever the remaining size is a multiple of 997, which includes zero.
        ASSERT_EQ(raised([&] {
                      for (auto it = model.begin(); it != model.end();) {
                          plbt_delete_key(&ectx, t, it->first);
                          it = model.erase(it);
                          if (model.size() % 997 == 0)
                              agree(&ectx, t, model);
                      }
                  }),
                  0);
        EXPECT_EQ(plbt_count(&ectx, t), 0u);
        EXPECT_EQ(t->root, nullptr) << "the last delete shrinks the tree away";
        EXPECT_EQ(t->depth, 1u);
        plbt_free_tree(&ectx, t);
    }
    EXPECT_EQ(kghnsp(&host.ctx, tree_heap), 0u);
}

TEST_F(Btree, FanOutsAreCheckedAndMadeOdd)
{
    // Fan-outs below 3 are refused, the interior one with 78201 and the leaf one with 78202. Even
    // ones go up to the next odd number, as 4 and 6 become 5 and 7. The made values in the refused
    // rows are not looked at.
    struct {
        uint32_t interior, leaf;
        int32_t error;
        uint16_t made_interior, made_leaf;
    } cases[] = {{2, 5, 78201, 0, 0}, {0, 5, 78201, 0, 0}, {5, 2, 78202, 0, 0}, {5, 1, 78202, 0, 0},
                 {3, 3, 0, 3, 3},     {4, 6, 0, 5, 7},     {8, 3, 0, 9, 3}};
    for (const auto &c : cases) {
        plbt_tree *t = nullptr;
        EXPECT_EQ(internal([&] { t = plbt_node_create(&ectx, tree_heap, &plbt_kgh_allocator, 6, c.interior, c.leaf, 0); }),
                  c.error)
            << c.interior << "/" << c.leaf;
        if (c.error == 0) {
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->interior_fanout, c.made_interior);
            EXPECT_EQ(t->leaf_fanout, c.made_leaf);
            EXPECT_EQ(t->element_size, 8u) << "rounded up to a multiple of 4";
            EXPECT_EQ(t->depth, 1u);
            EXPECT_EQ(plbt_count(&ectx, t), 0u);
            EXPECT_EQ(plbt_next_key(&ectx, t, 5), 5) << "an empty tree answers the key itself";
            EXPECT_EQ(plbtgt(&ectx, t, 5), nullptr);
            plbt_free_tree(&ectx, t);
        }
    }
    plbt_free_tree(&ectx, nullptr);
    plbt_tree *t = create(4, 3, 3, 0);
    // Unlike next, nth has no key to fall back on, so position 0 of an empty tree raises.
    EXPECT_EQ(internal([&] { plbt_nth_key(&ectx, t, 0); }), 78279);
    plbt_free_tree(&ectx, t);
}

TEST_F(Btree, CopyIsEqualAndApartAndFindEntryGivesTheElement)
{
    for (int out_of_line = 0; out_of_line < 2; ++out_of_line) {
        plbt_tree *t = create(4, 5, 3, out_of_line);
        std::map<int32_t, uint32_t> model;
        ASSERT_EQ(raised([&] {
                      // 201 keys from -300 to 300. Negative products wrap in the same way in the
                      // tree and in the model, so they compare equal.
                      for (int32_t k = -300; k <= 300; k += 3) {
                          *static_cast<uint32_t *>(plbtpt(&ectx, t, k)) = static_cast<uint32_t>(k * 7);
                          model[k] = static_cast<uint32_t>(k * 7);
                      }
                  }),
                  0);
        // The copy gets a heap whose storage is local to this pass, so the heap has to be freed
        // before the pass ends.
        alignas(kg_heap) unsigned char other_storage[KGH_HEAP_SIZE(4)];
        auto *other = reinterpret_cast<kg_heap *>(other_storage);
        static const uint32_t sizes[4] = {0, 64, 256, 1024};
        static const uint32_t kinds[4] = {KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE};
        kghini(&host.ctx, other, 8192, host.ctx.top_heap, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 4, sizes,
               kinds, 0, "copies");
        plbt_tree *copy = nullptr;
        ASSERT_EQ(raised([&] { copy = plbt_copy_tree(&ectx, t, other, &plbt_kgh_allocator); }), 0);
        EXPECT_EQ(copy->depth, t->depth);
        agree(&ectx, copy, model);
        void *element = nullptr;
        // The entry found is the first one strictly above the key: 10 lies between 9 and 12, so
        // the answer is 12 with the element 12 * 7 = 84.
        EXPECT_EQ(plbt_find_entry(&ectx, copy, 10, &element), 12);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(*static_cast<uint32_t *>(element), 84u);
        // Nothing lies above 300, so the key comes back unchanged. The null element is what tells
        // this from a hit.
        EXPECT_EQ(plbt_find_entry(&ectx, copy, 300, &element), 300);
        EXPECT_EQ(element, nullptr);
        *static_cast<uint32_t *>(plbtgt(&ectx, copy, 0)) = 999;
        EXPECT_EQ(*static_cast<uint32_t *>(plbtgt(&ectx, t, 0)), 0u) << "the copy has elements of its own";
        // With the source gone, the second walk would fail if the copy still leaned on any of its
        // nodes or elements.
        plbt_free_tree(&ectx, t);
        agree(&ectx, copy, [&] {
            auto m = model;
            m[0] = 999;
            return m;
        }());
        plbt_free_tree(&ectx, copy);
        EXPECT_EQ(kghnsp(&host.ctx, other), 0u);
        kghfrh(&host.ctx, other);
    }
    EXPECT_EQ(kghnsp(&host.ctx, tree_heap), 0u);
}

} // namespace
