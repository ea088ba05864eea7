// The debugger's navigator tree on a real outline view of the headless toolkit: the four group
// nodes, the cells a node shows, deletions and edits told to the debugger, and the parameter
// lists found by handle.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "dostrim.h"
#include "forms/test_host.h"
#include "ip.h"
#include "kolvane.h"

namespace {

// Init callback of the root's class: it gives the node a single text item, "Runtime", so the tree
// has a root before any navigator exists. The mask bit 0x10 goes with the item fields here, and
// cells() asks for the items with the same bit.
int root_init(ut_context *, ui_view *, vusk_class *, vusk_node *, void *, intptr_t, vusk_node_attrs *attrs)
{
    attrs->mask |= 0x10;
    attrs->item_count = 1;
    attrs->items[0] = vusk_item{};
    attrs->items[0].kind = 1;
    attrs->items[0].flags = 0x1;
    attrs->items[0].text = ui_string{const_cast<char *>("Runtime"), -1, 0};
    return 0;
}

// Fixture that builds an outline holding only a root node. Each test opens the navigator itself,
// so nav stays null until then, and node() must not be called before that.
struct Navigator : ::testing::Test {
    forms_contexts f;
    std::unique_ptr<forms_toolkit> toolkit;
    ut_context *ctx = nullptr;
    ui_view *outline = nullptr;
    vusk_node *root = nullptr;
    ipdb_navigator *nav = nullptr;
    std::vector<std::tuple<int32_t, std::string, std::string>> told;

    static void heard(ipdb_navigator *, uintptr_t word, int32_t code, const char *text, const char *value)
    {
        reinterpret_cast<Navigator *>(word)->told.emplace_back(code, text ? text : "", value ? value : "<none>");
    }
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        toolkit = std::make_unique<forms_toolkit>(f.engine);
        ctx = toolkit->context;
        ASSERT_NE(toolkit->view, nullptr);
        ui_view_attrs base{};
        base.mask = 0x4 | 0x10;
        base.width = 300;
        base.height = 200;
        outline = vuskc(ctx, toolkit->view, &base, nullptr);
        ASSERT_NE(outline, nullptr);
        vusk_class_attrs c{};
        c.mask = 0x1 | 0x10;
        c.name = "runtime";
        c.init = root_init;
        root = vusknc(ctx, outline, vuskcc(ctx, outline, &c), nullptr, nullptr, 1);
        ASSERT_NE(root, nullptr);
        vusk_attrs a{};
        a.mask = 0x10;
        a.root = root;
        ASSERT_EQ(vusks(ctx, outline, &a), 0);
    }
    // The navigator closes before its outline goes: the nodes the outline frees afterwards must
    // not reach the closed record.
    void TearDown() override
    {
        // A test that stopped before the navigator opened leaves nav null, and there is nothing to
        // close.
        if (nav) ipdb_nav_close(f.common, nav);
        // f outlives the toolkit, so the application pointer in its common record is cleared
        // before the toolkit is destroyed.
        f.common->application = nullptr;
        toolkit.reset();
    }
    // The fixture's own address travels as the request's word; heard() is static and casts it back
    // to reach told.
    ipdb_nav_request request() { return {outline, heard, reinterpret_cast<uintptr_t>(this)}; }
    // Adds a node of the navigator's column class under parent, with a fresh navigator record as
    // the node's data.
    vusk_node *node(vusk_node *parent, int32_t kind, const char *name, const char *value, const char *key)
    {
        return vusknc(ctx, outline, nav->column, ipdb_nav_new_node(kind, name, value, key), parent, 1);
    }
    // Reads a node's items back from the outline as strings: an item of kind 3 becomes "[+]" and
    // an item without text becomes "".
    std::vector<std::string> cells(vusk_node *n)
    {
        vusk_node_attrs a{};
        a.mask = 0x10;
        vusknga(ctx, outline, n, &a);
        std::vector<std::string> out;
        for (int32_t i = 0; i < a.item_count; ++i)
            out.push_back(a.items[i].kind == 3 ? "[+]" : a.items[i].text.text ? a.items[i].text.text : "");
        return out;
    }
    std::string label(vusk_node *n) { return cells(n).empty() ? "" : cells(n)[0]; }
};

TEST_F(Navigator, OpensItsGroupsOnceUnderTheRoot)
{
    ipdb_nav_request none{nullptr, nullptr, 0};
    // A request without an outline is refused with 1.
    EXPECT_EQ(ipdb_nav_open(f.common, &none, &nav), 1);
    ipdb_nav_request r = request();
    ASSERT_EQ(ipdb_nav_open(f.common, &r, &nav), 0);
    std::vector<std::string> groups;
    // Step 0 goes from the root to its first child and step 3 from a node to its next sibling;
    // null ends the walk.
    for (vusk_node *n = vuskngn(ctx, outline, root, 0); n; n = vuskngn(ctx, outline, n, 3)) groups.push_back(label(n));
    EXPECT_EQ(groups, (std::vector<std::string>{"Modules", "Global Variables", "System Variables",
                                                "Command Line Parameters"}));
    // Opened again with its column in the outline: only a missing group is made again.
    vusknd(ctx, outline, nav->globals);
    // Deleting the node clears the navigator's pointer to it, so no stale group is left when it is
    // opened again.
    EXPECT_EQ(nav->globals, nullptr);
    vusk_class *column = nav->column;
    ASSERT_EQ(ipdb_nav_open(f.common, &r, &nav), 0);
    EXPECT_EQ(nav->column, column);
    groups.clear();
    for (vusk_node *n = vuskngn(ctx, outline, root, 0); n; n = vuskngn(ctx, outline, n, 3)) groups.push_back(label(n));
    // The remade group goes in last, so "Global Variables" moves from second place to fourth.
    EXPECT_EQ(groups, (std::vector<std::string>{"Modules", "System Variables", "Command Line Parameters",
                                                "Global Variables"}));
}

TEST_F(Navigator, NodesShowTheirValuesAndTellTheDebuggerOfChanges)
{
    ipdb_nav_request r = request();
    ASSERT_EQ(ipdb_nav_open(f.common, &r, &nav), 0);
    vusk_node *module = node(nav->modules, IPDB_NAV_MODULE, "ORDERS", "", nullptr);
    vusk_node *item = node(module, IPDB_NAV_ITEM, "ORDERS.STATUS", "O", "ORDERS.STATUS");
    vusk_node *level = node(nav->system, IPDB_NAV_SYSTEM, "MESSAGE_LEVEL", "0", "SYSTEM.MESSAGE_LEVEL");
    // The module was made with an empty value, so it shows its name alone, with no " = " cell.
    EXPECT_EQ(cells(module), (std::vector<std::string>{"ORDERS"}));
    EXPECT_EQ(cells(item), (std::vector<std::string>{"[+]", "ORDERS.STATUS", " = ", "O"}));
    ASSERT_EQ(ipdb_nav_set_value(f.common, nav, level, "25", 1, 1), 0);
    EXPECT_EQ(cells(level), (std::vector<std::string>{"MESSAGE_LEVEL", " = ", "25"}));
    // An edited system variable is told with code 6 and its key.
    vusk_event e{};
    e.code = 32788;
    e.view = outline;
    e.node = level;
    const std::string typed = "10";
    // The event carries only a pointer to the typed text, so the string must live until the
    // callbacks have run.
    e.param[1] = reinterpret_cast<intptr_t>(typed.c_str());
    vuskcde(ctx, outline, nav->column, &e);
    // This row has no "[+]" cell, so its value is at index 2; in the item's row above it is at
    // index 3.
    EXPECT_EQ(cells(level)[2], "10");
    // A deleted item is told with code 9; a deleted system node frees its value array.
    vusknd(ctx, outline, item);
    nav->system_values = static_cast<vusk_node **>(sif_alloc(4 * sizeof(vusk_node *)));
    vusknd(ctx, outline, nav->system);
    EXPECT_EQ(nav->system, nullptr);
    EXPECT_EQ(nav->system_values, nullptr);
    // Stops the test before told[0] and told[1] are read if fewer than two reports came; later
    // ones are allowed.
    ASSERT_GE(told.size(), 2u);
    // The first report is the edit to "10", which shows that setting "25" through
    // ipdb_nav_set_value told the debugger nothing.
    EXPECT_EQ(told[0], std::make_tuple(6, std::string("SYSTEM.MESSAGE_LEVEL"), std::string("10")));
    // For a deletion the text is the item's value, "O", not its key "ORDERS.STATUS", and the value
    // is null.
    EXPECT_EQ(told[1], std::make_tuple(9, std::string("O"), std::string("<none>")));
}

TEST_F(Navigator, ParameterListsAndTheirParametersAreFoundByHandle)
{
    ipdb_nav_request r = request();
    ASSERT_EQ(ipdb_nav_open(f.common, &r, &nav), 0);
    vusk_node *list = node(nav->parameters, IPDB_NAV_LIST, "DEFAULT", "", nullptr);
    vusk_node *p = node(list, IPDB_NAV_PARAMETER, "CITY", "Paris", "CITY");
    // The node already sits under the list's node in the tree, but that does not count: handle 100
    // must first be registered with ipdb_nav_add_list.
    EXPECT_EQ(ipdb_nav_add_param(f.common, nav, 7, 100, p), 1) << "no such list yet";
    ASSERT_EQ(ipdb_nav_add_list(f.common, nav, 100, list), 0);
    ASSERT_EQ(ipdb_nav_add_param(f.common, nav, 7, 100, p), 0);
    EXPECT_EQ(ipdb_nav_find_list(f.common, nav, 100), list);
    EXPECT_EQ(ipdb_nav_find_param(f.common, nav, 7, 100), p);
    // List 100 exists, but parameter handle 8 was never added to it, so the lookup gives null.
    EXPECT_EQ(ipdb_nav_find_param(f.common, nav, 8, 100), nullptr);
    // Deleting the parameter's node forgets it; deleting the list's node forgets the list.
    vusknd(ctx, outline, p);
    EXPECT_EQ(ipdb_nav_find_param(f.common, nav, 7, 100), nullptr);
    vusknd(ctx, outline, list);
    EXPECT_EQ(ipdb_nav_find_list(f.common, nav, 100), nullptr);
    EXPECT_TRUE(told.empty()) << "parameters and lists are the navigator's own";
}

} // namespace
