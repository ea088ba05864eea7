// The navigator's follow-up of a parameter-form selection, over a shell with one navigator
// and an object-tree table that holds the nodes the lookups may find.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "graphics_context.h"
#include "hfk_objects.h"
#include "objtree.h"
#include "runctl.h"
#include "ymbdlg.h"
#include "ymbsh.h"

namespace {

const int kHome = setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 0);

class NavigatorFollow : public ::testing::Test {
protected:
    run_context *rc = nullptr;
    disp_context *graphics = nullptr;
    vg_object *root = nullptr;
    objtree_navigator navigator{0, &navigator};
    dlg_drawing_display display{};

    void SetUp() override
    {
        std::vector<std::string> args{"brisolt", "batch=yes"};
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        ASSERT_EQ(run_init(nullptr, nullptr, RUN_TYPE_RUNTIME, 0, nullptr, 0, int(argv.size()), argv.data(), &rc), 1);
        ASSERT_NE(shell_record_create(rc), nullptr);
        ASSERT_NE(tree_table_create(rc), nullptr);
        ASSERT_EQ(disp_create_for_run(rc, &graphics), 1);
        vgog_record group{};
        group.base.mask = 0x80;
        group.base.cls = VG_CLASS_GROUP;
        ASSERT_EQ(vg_create(&graphics->graphics, &root, &group), 0u);
        display.rc = rc;
        display.graphics = &graphics->graphics;
        display.root = root;
    }
    void TearDown() override
    {
        if (root)
            vg_destroy(&graphics->graphics, root);
        if (graphics)
            disp_free_context(rc, graphics);
        if (rc->ui_shell && rc->ui_shell->navigators)
            calpdestroy(rc->ca, rc->ui_shell->navigators);
        tree_table_free(rc);
        shell_record_destroy(rc);
        run_cleanup(rc, nullptr, 0);
    }
    void bind_navigator()
    {
        rc->ui_shell->navigators = calpcreate(rc->ca, 0, nullptr);
        ASSERT_EQ(calpinsert(rc->ca, rc->ui_shell->navigators, -2, reinterpret_cast<uintptr_t>(&navigator)), 0);
    }
    // A heading node of the navigator's view in the table, as the navigator would enter it.
    void add_heading(uint8_t kind)
    {
        auto *node = static_cast<shell_tree_node *>(rmem_alloc(rc, sizeof(shell_tree_node)));
        ASSERT_NE(node, nullptr);
        *node = shell_tree_node{navigator.view, rc->current_module, kind, nullptr, node, nullptr};
        shell_tree_node *&head = rc->ui_shell->tree_table->buckets[tree_table_bucket(rc, navigator.view, nullptr, nullptr, kind)];
        node->next = head;
        head = node;
    }
};

// Events 1 and 2 come back as they are; another event without a current document does
// nothing.
TEST_F(NavigatorFollow, TheListenerPassesEvents1And2Back)
{
    EXPECT_EQ(nav_param_form_selection_listener(1, rc), 1);
    EXPECT_EQ(nav_param_form_selection_listener(2, rc), 2);
    EXPECT_EQ(nav_param_form_selection_listener(3, rc), 0);
    EXPECT_EQ(rc->pending_flags, 0u);
}

// With nothing selected the report's node is looked up and, when it has none, the parameter
// form's heading; without a navigator, or while it is busy, nothing is.
TEST_F(NavigatorFollow, NothingSelectedLooksUpTheReportThenTheFormHeading)
{
    EXPECT_EQ(nav_follow_display_selection(rc, &display, root, 102), 0) << "no navigator";
    ASSERT_NO_FATAL_FAILURE(bind_navigator());
    EXPECT_EQ(nav_follow_display_selection(rc, &display, root, 102), 2) << "59, then 64";
    EXPECT_EQ(navigator.flags & OBJTREE_NAVIGATOR_BUSY, 0u);
    ASSERT_NO_FATAL_FAILURE(add_heading(59));
    EXPECT_EQ(nav_follow_display_selection(rc, &display, root, 102), 1) << "the report's node is found";
    // A second change that arrives while one is followed is dropped, and the bit stays.
    navigator.flags |= OBJTREE_NAVIGATOR_BUSY;
    EXPECT_EQ(nav_follow_display_selection(rc, &display, root, 102), 0);
    EXPECT_NE(navigator.flags & OBJTREE_NAVIGATOR_BUSY, 0u);
    EXPECT_EQ(rc->pending_flags, 0u);
}

}  // namespace
