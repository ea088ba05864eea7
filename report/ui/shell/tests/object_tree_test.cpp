// The object-tree table: object nodes spread by handle, heading nodes by kind, and what each
// kind of lookup matches.
#include "shell_fixture.h"

namespace {

class TreeTable : public ShellRun {
protected:
    shell_tree_node nodes[4]{};
    void enter(shell_tree_node &n, void *view, defhandle *module, uint8_t kind, defhandle *object, void *value)
    {
        n = shell_tree_node{view, module, kind, object, value, nullptr};
        const int32_t b = tree_table_bucket(rc, view, module, object, kind);
        n.next = rc->ui_shell->tree_table->buckets[b];
        rc->ui_shell->tree_table->buckets[b] = &n;
    }
    void TearDown() override
    {
        // The nodes are the test's own: take them out before the table is freed.
        *rc->ui_shell->tree_table = shell_tree_table{};
        ShellRun::TearDown();
    }
};

TEST_F(TreeTable, BucketsAndLookupsByKind)
{
    ASSERT_NE(tree_table_create(rc), nullptr);
    auto *object = reinterpret_cast<defhandle *>(uintptr_t{0x12345678});
    auto *module = reinterpret_cast<defhandle *>(uintptr_t{0x1000});
    auto *other = reinterpret_cast<defhandle *>(uintptr_t{0x2000});
    int view = 0, value1 = 1, value2 = 2, value3 = 3;
    EXPECT_EQ(tree_table_bucket(rc, &view, module, object, 7), 0x5678 % 23);
    EXPECT_EQ(tree_table_bucket(rc, &view, module, object, 60), 60 % 23);
    // Nothing entered: kinds below 59 give an empty list, the others nothing.
    auto *none = static_cast<ca_list *>(tree_find_nodes(rc, &view, module, object, 7));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(calpnitems(rc->ca, none), 0);
    calpdestroy(rc->ca, none);
    EXPECT_EQ(tree_find_nodes(rc, &view, module, object, 60), nullptr);

    enter(nodes[0], &view, module, 7, object, &value1);
    enter(nodes[1], &view, module, 7, object, &value2);
    enter(nodes[2], &view, other, 60, nullptr, &value3);
    auto *both = static_cast<ca_list *>(tree_find_nodes(rc, &view, module, object, 7));
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(calpnitems(rc->ca, both), 2);
    calpdestroy(rc->ca, both);
    // Kind 60 is found whatever module and object it was entered with.
    EXPECT_EQ(tree_find_nodes(rc, &view, module, object, 60), &value3);
    int other_view = 0;
    EXPECT_EQ(tree_find_nodes(rc, &other_view, module, object, 60), nullptr);
}

}  // namespace
