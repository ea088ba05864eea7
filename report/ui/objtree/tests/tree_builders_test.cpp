// The object tree's builders over a small navigator of the test's own (a tree of nodes with
// their data records), on the demo report: the Group heading flat and nested, its
// placeholder, and the layout under the structure headings as the layout ordering places
// it. Without navigator operations, as in the runner, nothing is made and nothing fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "ca_list.h"
#include "definition.h"
#include "definition_store.h"
#include "objtree.h"
#include "runctl.h"
#include "ymbsh.h"

namespace {

const int kHome = setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 0);

// A navigator's nodes: children in order, each with its data record.
struct Node {
    Node *parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    std::string tag;
    objtree_node_data data{};
    int32_t state = 0;
    // What the user did with the node: opened it (1) or closed it (2), selected it; the
    // value of its attribute group 16.
    int32_t expansion = 0;
    bool selected = false;
    int32_t attribute16 = 0;
    std::string label, sort_label;
};

struct Navigator {
    Node root;
    uint32_t flags = 0;
    uint32_t options = 0;
    // The selection calls with their modes and the nodes made visible, in call order.
    std::vector<std::pair<Node *, int32_t>> selections;
    std::vector<Node *> shown;
};

Navigator *nav(void *view) { return static_cast<Navigator *>(view); }

void *add_node(ut_context *, void *, const char *tag, defhandle *, defhandle *, uint8_t, void *given, int32_t placement,
               int32_t)
{
    auto *at = static_cast<Node *>(given);
    Node *parent = placement == 1 ? at : at->parent;
    auto node = std::make_unique<Node>();
    node->parent = parent;
    node->tag = tag;
    Node *made = node.get();
    if (placement == 1) {
        parent->children.push_back(std::move(node));
    } else {
        auto &list = parent->children;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == at) {
                list.insert(list.begin() + long(i) + 1, std::move(node));
                break;
            }
    }
    return made;
}

void *first_child(ut_context *, void *, void *node)
{
    auto *n = static_cast<Node *>(node);
    return n->children.empty() ? nullptr : n->children.front().get();
}

// The next sibling of the node or of its nearest ancestor that has one.
Node *after_subtree(Node *n)
{
    for (; n && n->parent; n = n->parent) {
        auto &list = n->parent->children;
        for (size_t i = 0; i + 1 < list.size(); ++i)
            if (list[i].get() == n)
                return list[i + 1].get();
    }
    return nullptr;
}

void *next_node(ut_context *, void *, void *node, int32_t how)
{
    auto *n = static_cast<Node *>(node);
    if (how == 3 && !n->children.empty())
        return n->children.front().get();
    return after_subtree(n);
}

int32_t delete_node(ut_context *, void *, void *node)
{
    auto *n = static_cast<Node *>(node);
    auto &list = n->parent->children;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == n) {
            list.erase(list.begin() + long(i));
            return 0;
        }
    return 1;
}

objtree_node_data *node_data(ut_context *, void *, void *node)
{
    return &static_cast<Node *>(node)->data;
}

int32_t set_state(ut_context *, void *, void *node, int32_t state)
{
    static_cast<Node *>(node)->state = state;
    return 0;
}

uint32_t view_flags(ut_context *, void *view) { return nav(view)->flags; }
void set_view_flags(ut_context *, void *view, uint32_t flags) { nav(view)->flags = flags; }
uint32_t class_options(ut_context *, void *view, const char *) { return nav(view)->options; }

int32_t node_state(ut_context *, void *, void *node, int32_t *selected)
{
    *selected = static_cast<Node *>(node)->selected ? 1 : 0;
    return static_cast<Node *>(node)->expansion;
}
int32_t set_attribute16(ut_context *, void *, void *node, int32_t value)
{
    static_cast<Node *>(node)->attribute16 = value;
    return 0;
}
void select_node(ut_context *, void *view, void *node, int32_t mode)
{
    nav(view)->selections.emplace_back(static_cast<Node *>(node), mode);
}
void make_visible(ut_context *, void *view, void *node) { nav(view)->shown.push_back(static_cast<Node *>(node)); }

void *parent_of(ut_context *, void *, void *node) { return static_cast<Node *>(node)->parent; }

int32_t move_node(ut_context *, void *, void *node, void *relative, int32_t how)
{
    auto *n = static_cast<Node *>(node), *at = static_cast<Node *>(relative);
    auto &from = n->parent->children;
    auto i = std::find_if(from.begin(), from.end(), [&](const auto &c) { return c.get() == n; });
    std::unique_ptr<Node> moved = std::move(*i);
    from.erase(i);
    Node *parent = how == 0 ? at : at->parent;
    auto &to = parent->children;
    auto j = how == 0 ? to.begin() : std::find_if(to.begin(), to.end(), [&](const auto &c) { return c.get() == at; });
    if (how == 3)
        ++j;
    moved->parent = parent;
    to.insert(j, std::move(moved));
    return 0;
}

void set_label(ut_context *, void *, void *node, const char *label, const char *sort_label)
{
    auto *n = static_cast<Node *>(node);
    n->label = label;
    n->sort_label = sort_label;
    n->data.label = n->label.c_str();
    n->data.sort_label = n->sort_label.c_str();
}

const objtree_navigator_ops kOps{add_node,  first_child, next_node,      delete_node,   node_data,
                                 set_state, view_flags,  set_view_flags, class_options, node_state,
                                 set_attribute16, select_node, make_visible, parent_of, move_node, set_label};

// The children's tags, with the names of the objects they stand for.
std::vector<std::string> listed(run_context *rc, const Node *n)
{
    std::vector<std::string> out;
    for (const auto &c : n->children) {
        std::string name = c->data.object ? defmem_text(rc, static_cast<defobj_header *>(defmem_lock(rc, c->data.object))->name) : "";
        if (c->data.object)
            defmem_unlock(rc, c->data.object);
        out.push_back(name.empty() ? c->tag : c->tag + " " + name);
    }
    return out;
}

class TreeBuilders : public ::testing::Test {
protected:
    run_context *rc = nullptr;
    defhandle *module = nullptr;
    std::string folder;
    Navigator navigator;
    objtree_view view{0, 0, &navigator, &kOps};

    void SetUp() override
    {
        std::vector<std::string> args{"brisolt", "batch=yes"};
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        ASSERT_EQ(run_init(nullptr, nullptr, RUN_TYPE_RUNTIME, 0, nullptr, 0, int(argv.size()), argv.data(), &rc), 1);
        ASSERT_NE(shell_record_create(rc), nullptr);
        ASSERT_NE(tree_table_create(rc), nullptr);
        char name[] = "/tmp/objtree-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        module = defmod_read_text_file(rc, static_cast<ut_context *>(rc->store_context),
                                       (std::string(SAMPLES) + "/demo.rex").c_str(), folder.c_str());
        ASSERT_NE(module, nullptr);
        rc->current_module = module;
        // The host's own top heading, which the builders only find.
        Node *report = static_cast<Node *>(add_node(nullptr, nullptr, "Report:H:Report", nullptr, nullptr, 59,
                                                    &navigator.root, 1, 0));
        ASSERT_EQ(tree_table_enter(rc, &view, nullptr, 59, nullptr, report), 0);
    }
    void TearDown() override
    {
        rc->current_module = nullptr;
        if (module)
            defmod_free(rc, module);
        tree_table_free(rc);
        shell_record_destroy(rc);
        run_cleanup(rc, nullptr, 0);
        std::system(("rm -rf " + folder).c_str());
    }
    bool pending() const { return (rc->pending_flags & ERR_PENDING_SET) != 0; }
    Node *heading(uint8_t kind) { return static_cast<Node *>(tree_find_nodes(rc, &view, module, nullptr, kind)); }
    Node *top() { return navigator.root.children.front().get(); }
    defhandle *group(const char *name)
    {
        return defobj_find_by_name(rc, module, DEFK_GROUP, name);
    }
};

// The report node goes under the top heading, the data model under it, the Group heading
// under the data model; the flat form lists every group with its columns.
TEST_F(TreeBuilders, TheFlatGroupHeadingListsEveryGroupWithItsColumns)
{
    ASSERT_NE(objtree_add_node(rc, &view, module, 26, nullptr), nullptr);
    ASSERT_NE(objtree_add_node(rc, &view, module, 62, nullptr), nullptr);
    ASSERT_NE(objtree_add_node(rc, &view, module, 66, nullptr), nullptr);
    EXPECT_EQ(listed(rc, top()), (std::vector<std::string>{"Report:Tarvex DEMO"}));
    Node *groups = heading(66);
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->parent, heading(62));
    objtree_build_group_nodes(rc, &view, module, groups, 1);
    EXPECT_EQ(listed(rc, groups),
              (std::vector<std::string>{"Group:Tarvex G_DEPT", "Group:Tarvex G_JOB", "Group:Tarvex G_EMP"}));
    EXPECT_EQ(listed(rc, groups->children[2].get()),
              (std::vector<std::string>{"DatabaseColumn:Tarvex EMP_DEPT_ID", "DatabaseColumn:Tarvex EMP_NAME",
                                        "DatabaseColumn:Tarvex SALARY", "DatabaseColumn:Tarvex BONUS",
                                        "FormulaColumn:Tarvex CF_PAY"}));
    // Each node is found again through the object-tree table by its key.
    auto *found = static_cast<ca_list *>(tree_find_nodes(rc, &view, module, group("G_JOB"), 30));
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(calpnitems(rc->ca, found), 1);
    EXPECT_EQ(reinterpret_cast<Node *>(calpitem(rc->ca, found, 0)), groups->children[1].get());
    calpdestroy(rc->ca, found);
    EXPECT_FALSE(pending());
}

// The nested form puts G_EMP under G_JOB; a reset leaves a placeholder while one group lives,
// and none once every group is marked deleted.
TEST_F(TreeBuilders, TheNestedGroupHeadingFollowsTheHierarchyAndAResetKeepsItExpandable)
{
    objtree_add_node(rc, &view, module, 26, nullptr);
    objtree_add_node(rc, &view, module, 62, nullptr);
    Node *groups = static_cast<Node *>(objtree_add_node(rc, &view, module, 66, nullptr));
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(objtree_build_node_list(rc, &view, module, groups, 0, 0, nullptr), 1);
    EXPECT_EQ(listed(rc, groups), (std::vector<std::string>{"Group:Tarvex G_DEPT", "Group:Tarvex G_JOB"}));
    EXPECT_EQ(listed(rc, groups->children[1].get()), (std::vector<std::string>{"Group:Tarvex G_EMP"}));

    EXPECT_EQ(objtree_build_node_list(rc, &view, module, groups, 1, 0, nullptr), 0);
    EXPECT_EQ(listed(rc, groups), (std::vector<std::string>{"Dummy Node:Tarvex"}));
    EXPECT_TRUE(groups->data.flags & OBJTREE_NODE_PENDING);
    auto *gone = static_cast<ca_list *>(tree_find_nodes(rc, &view, module, group("G_EMP"), 30));
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(calpnitems(rc->ca, gone), 0) << "deleted nodes leave the table";
    calpdestroy(rc->ca, gone);

    for (const char *name : {"G_DEPT", "G_JOB", "G_EMP"}) {
        auto *g = static_cast<defobj_header *>(defmem_lock(rc, group(name)));
        g->state |= DEFS_DETACHED;
        defmem_unlock(rc, group(name));
    }
    EXPECT_EQ(objtree_build_node_list(rc, &view, module, groups, 1, 0, nullptr), 0);
    EXPECT_TRUE(groups->children.empty()) << "no live group, no placeholder";
    EXPECT_FALSE(pending());
}

// The layout structure: the department frame in the body holds its name and the job frame;
// the title and the page numbers are in the margin.
TEST_F(TreeBuilders, TheLayoutStructureFollowsTheLayoutOrdering)
{
    objtree_add_node(rc, &view, module, 26, nullptr);
    objtree_add_node(rc, &view, module, 62, nullptr);
    ASSERT_NE(objtree_add_node(rc, &view, module, 63, nullptr), nullptr);
    for (uint8_t kind : {88, 89, 90, 91})
        ASSERT_NE(objtree_add_node(rc, &view, module, kind, nullptr), nullptr) << int(kind);
    EXPECT_EQ(listed(rc, top()->children[0].get()),
              (std::vector<std::string>{"Data Model:H:Report", "Layout:H:Report"}));
    EXPECT_EQ(objtree_build_report_tree(rc, &view, module, 0, 1), 1);
    EXPECT_FALSE(heading(63)->data.flags & OBJTREE_NODE_PENDING);
    EXPECT_EQ(navigator.flags, 0u) << "redrawing is resumed";
    Node *body = heading(90);
    // The report total lies below the departments, outside every frame.
    ASSERT_EQ(listed(rc, body), (std::vector<std::string>{"Repeating Frame:Tarvex R_DEPT", "Field:Tarvex F_REPORT_PAY",
                                                          "Text Boilerplate:Tarvex B_REPORT_PAY"}));
    const std::vector<std::string> dept = listed(rc, body->children[0].get());
    EXPECT_NE(std::find(dept.begin(), dept.end(), "Field:Tarvex F_DEPT_NAME"), dept.end());
    EXPECT_NE(std::find(dept.begin(), dept.end(), "Repeating Frame:Tarvex R_JOB"), dept.end());
    const std::vector<std::string> margin = listed(rc, heading(91));
    EXPECT_NE(std::find(margin.begin(), margin.end(), "Text Boilerplate:Tarvex B_TITLE"), margin.end());
    EXPECT_NE(std::find(margin.begin(), margin.end(), "Field:Tarvex F_PAGE_NUMBER"), margin.end());
    EXPECT_TRUE(heading(88)->children.empty());

    // Built again, the structure is replaced, not added to; clear-only empties it and leaves
    // the heading pending.
    EXPECT_EQ(objtree_build_report_tree(rc, &view, module, 0, 1), 1);
    EXPECT_EQ(listed(rc, body).size(), 3u);
    EXPECT_EQ(objtree_build_report_tree(rc, &view, module, 1, 1), 0);
    EXPECT_TRUE(body->children.empty());
    EXPECT_TRUE(heading(63)->data.flags & OBJTREE_NODE_PENDING);
    EXPECT_FALSE(pending());
}

// The ordering reads the module in memory: with the temporary folder gone since the start,
// the structure is still built as it was.
TEST_F(TreeBuilders, TheLayoutStructureNeedsNoTemporaryFolder)
{
    for (uint8_t kind : {26, 62, 63, 88, 89, 90, 91})
        ASSERT_NE(objtree_add_node(rc, &view, module, kind, nullptr), nullptr) << int(kind);
    const char *was = std::getenv("TARVEX25_TMP");
    const std::string kept = was ? was : "";
    setenv("TARVEX25_TMP", (folder + "/gone").c_str(), 1);
    const int32_t built = objtree_build_report_tree(rc, &view, module, 0, 1);
    if (was)
        setenv("TARVEX25_TMP", kept.c_str(), 1);
    else
        unsetenv("TARVEX25_TMP");
    EXPECT_EQ(built, 1);
    EXPECT_FALSE(pending());
    EXPECT_FALSE(heading(63)->data.flags & OBJTREE_NODE_PENDING);
    EXPECT_EQ(listed(rc, heading(90)), (std::vector<std::string>{"Repeating Frame:Tarvex R_DEPT",
                                                                 "Field:Tarvex F_REPORT_PAY",
                                                                 "Text Boilerplate:Tarvex B_REPORT_PAY"}));
}

// A group removed from the data model loses its node and the nested Group heading is built
// again without it; the object-tree table forgets the node.
TEST_F(TreeBuilders, ARemovedGroupLeavesTheTreeAndTheGroupHeadingIsBuiltAgain)
{
    view.options = OBJTREE_NESTED_GROUPS;
    objtree_add_node(rc, &view, module, 26, nullptr);
    objtree_add_node(rc, &view, module, 62, nullptr);
    Node *groups = static_cast<Node *>(objtree_add_node(rc, &view, module, 66, nullptr));
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(objtree_build_node_list(rc, &view, module, groups, 0, 0, nullptr), 1);
    ASSERT_EQ(listed(rc, groups->children[1].get()), (std::vector<std::string>{"Group:Tarvex G_EMP"}));
    defhandle *emp = group("G_EMP");
    auto *g = static_cast<defobj_header *>(defmem_lock(rc, emp));
    g->state |= DEFS_DETACHED;
    defmem_unlock(rc, emp);
    const objtree_kind_handler *row = objtree_kind_handler_row(DEFK_GROUP);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->removed, nullptr);
    const objtree_notification note{module, emp};
    row->removed(rc, &view, DEFK_GROUP, &note);
    EXPECT_EQ(listed(rc, groups), (std::vector<std::string>{"Group:Tarvex G_DEPT", "Group:Tarvex G_JOB"}));
    EXPECT_TRUE(groups->children[1]->children.empty());
    auto *gone = static_cast<ca_list *>(tree_find_nodes(rc, &view, module, emp, 30));
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(calpnitems(rc->ca, gone), 0);
    calpdestroy(rc->ca, gone);
    EXPECT_EQ(view.options & OBJTREE_UPDATING, 0u) << "the update bit is cleared again";
    EXPECT_FALSE(pending());
}

// The parameter form added: its heading under the report with its four headings in their
// order, and its fields told to the listeners under their kind, which the rows registered for
// additions hear and put under the form's field heading; its boilerplate is told under 9.
TEST_F(TreeBuilders, AnAddedParameterFormGetsItsHeadingsAndItsFieldsNodes)
{
    objtree_add_node(rc, &view, module, 26, nullptr);
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    defhandle *form_h = m->param_form;
    defmem_unlock(rc, module);
    ASSERT_NE(form_h, nullptr);
    // A field of the layout moved onto the form stands for a form field.
    defhandle *field = defobj_find_by_name(rc, module, DEFK_FIELD, "F_DEPT_NAME");
    ASSERT_NE(field, nullptr);
    static_cast<defobj_header *>(defmem_lock(rc, field))->format_flags |= 0x10;
    defmem_unlock(rc, field);
    auto *form = static_cast<defobj_param_form *>(defmem_lock(rc, form_h));
    if (!form->lists[DEFFORM_FIELDS])
        form->lists[DEFFORM_FIELDS] = calpcreate(rc->ca, 0, nullptr);
    ASSERT_EQ(calpinsert(rc->ca, form->lists[DEFFORM_FIELDS], -2, reinterpret_cast<uintptr_t>(field)), 0);
    defmem_unlock(rc, form_h);

    shell_listener_list *list = shell_listeners_create(rc);
    shell_listener_registry *registry = shell_listener_registry_create(rc);
    ASSERT_NE(list, nullptr);
    rc->ui_shell->listeners = list;
    ASSERT_EQ(objtree_listen_for_additions(rc, &view, list, registry), 0u);
    static std::vector<int32_t> heard;
    heard.clear();
    const auto hear = [](run_context *, void *, int32_t event, void *) { heard.push_back(event); };
    ASSERT_EQ(shell_listeners_add_c(rc, list, registry, hear, nullptr, 56), 0u);

    const objtree_kind_handler *row = objtree_kind_handler_row(DEFK_PARAM_FORM);
    ASSERT_NE(row, nullptr);
    const objtree_notification note{module, form_h};
    row->added(rc, &view, DEFK_PARAM_FORM, &note);
    Node *form_heading = heading(64);
    ASSERT_NE(form_heading, nullptr);
    EXPECT_EQ(form_heading->parent, top()->children[0].get());
    std::vector<std::string> headings;
    for (const auto &c : form_heading->children)
        headings.push_back(c->tag);
    ASSERT_EQ(headings.size(), 4u);
    EXPECT_EQ(heard, (std::vector<int32_t>{56}));
    EXPECT_EQ(listed(rc, heading(96)), (std::vector<std::string>{"PF Field:Tarvex F_DEPT_NAME"}));
    EXPECT_EQ(form_heading->children[0].get(), heading(96)) << "the field heading comes first";
    EXPECT_FALSE(pending());

    shell_listeners_remove(rc, list, registry);
    rc->ui_shell->listeners = nullptr;
    shell_listeners_destroy(rc, list);
}

// The data model added: its headings in their order under the report, its queries and columns
// (told to the listeners, which reach the rows of their kinds) under their headings, the Group
// heading built and the links under theirs.
TEST_F(TreeBuilders, AnAddedDataModelFillsItsHeadingsThroughTheListeners)
{
    objtree_add_node(rc, &view, module, 26, nullptr);
    shell_listener_list *list = shell_listeners_create(rc);
    shell_listener_registry *registry = shell_listener_registry_create(rc);
    ASSERT_NE(list, nullptr);
    rc->ui_shell->listeners = list;
    ASSERT_EQ(objtree_listen_for_additions(rc, &view, list, registry), 0u);
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    const objtree_notification note{module, m->data_model};
    defmem_unlock(rc, module);
    objtree_kind_handler_row(DEFK_DATA_MODEL)->added(rc, &view, DEFK_DATA_MODEL, &note);
    Node *model = heading(62);
    ASSERT_NE(model, nullptr);
    std::vector<uint8_t> kinds;
    for (const auto &c : model->children)
        kinds.push_back(c->data.kind);
    EXPECT_EQ(kinds, (std::vector<uint8_t>{73, 74, 65, 66, 69, 70, 71, 72, 68}));
    EXPECT_EQ(listed(rc, heading(65)).size(), 2u) << "the demo's two queries";
    EXPECT_EQ(listed(rc, heading(66)),
              (std::vector<std::string>{"Group:Tarvex G_DEPT", "Group:Tarvex G_JOB", "Group:Tarvex G_EMP"}));
    const std::vector<std::string> database = listed(rc, heading(69));
    EXPECT_NE(std::find(database.begin(), database.end(), "DatabaseColumn:Tarvex EMP_NAME"), database.end());
    EXPECT_EQ(listed(rc, heading(70)), (std::vector<std::string>{"FormulaColumn:Tarvex CF_PAY"}));
    EXPECT_FALSE(heading(68)->children.empty()) << "the demo's links";
    EXPECT_FALSE(pending());
    shell_listeners_remove(rc, list, registry);
    rc->ui_shell->listeners = nullptr;
    shell_listeners_destroy(rc, list);
}

// The module told to the listeners builds the report's outline through the rows: the report
// node with its data model and parameter form headings filled, and the Report Triggers heading
// with its five trigger headings.
TEST_F(TreeBuilders, AnAddedReportModuleBuildsItsOutlineThroughTheRows)
{
    shell_listener_list *list = shell_listeners_create(rc);
    shell_listener_registry *registry = shell_listener_registry_create(rc);
    ASSERT_NE(list, nullptr);
    rc->ui_shell->listeners = list;
    ASSERT_EQ(objtree_listen_for_additions(rc, &view, list, registry), 0u);
    objtree_notification note{module, module};
    ASSERT_EQ(shell_listeners_fire(rc, list, DEFK_MODULE, &note), 0u);
    ASSERT_EQ(listed(rc, top()), (std::vector<std::string>{"Report:Tarvex DEMO"}));
    auto kinds = [](const Node *n) {
        std::vector<uint8_t> out;
        for (const auto &c : n->children)
            out.push_back(c->data.kind);
        return out;
    };
    const Node *report = top()->children[0].get();
    EXPECT_EQ(kinds(report), (std::vector<uint8_t>{62, 63, 64, 100}));
    EXPECT_EQ(kinds(report->children[3].get()), (std::vector<uint8_t>{101, 102, 103, 104, 105}));
    // The layout by kind: its twelve headings, each object under the heading of its kind.
    EXPECT_EQ(kinds(heading(63)), (std::vector<uint8_t>{77, 78, 79, 75, 82, 83, 86, 76, 80, 81, 84, 85}));
    EXPECT_EQ(listed(rc, heading(78)),
              (std::vector<std::string>{"Repeating Frame:Tarvex R_DEPT", "Repeating Frame:Tarvex R_JOB",
                                        "Repeating Frame:Tarvex R_EMP"}));
    const std::vector<std::string> fields = listed(rc, heading(79));
    EXPECT_NE(std::find(fields.begin(), fields.end(), "Field:Tarvex F_DEPT_NAME"), fields.end());
    const std::vector<std::string> texts = listed(rc, heading(82));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Text Boilerplate:Tarvex B_TITLE"), texts.end());
    // A change of the layout (code 2) makes its headings again: the same nodes, none twice.
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    const objtree_notification layout{module, m->layout};
    defmem_unlock(rc, module);
    objtree_kind_handler_row(DEFK_LAYOUT)->changed(rc, &view, DEFK_LAYOUT, &layout, 2);
    EXPECT_EQ(kinds(heading(63)), (std::vector<uint8_t>{77, 78, 79, 75, 82, 83, 86, 76, 80, 81, 84, 85}));
    EXPECT_EQ(listed(rc, heading(79)), fields);
    EXPECT_EQ(listed(rc, heading(82)), texts);
    EXPECT_EQ(kinds(heading(62)).size(), 9u);
    EXPECT_EQ(kinds(heading(64)), (std::vector<uint8_t>{96, 95, 97, 98}));
    EXPECT_EQ(view.options & OBJTREE_UPDATING, 0u);
    EXPECT_FALSE(pending());
    shell_listeners_remove(rc, list, registry);
    rc->ui_shell->listeners = nullptr;
    shell_listeners_destroy(rc, list);
}

// Shown by structure, the layout gets the four structure headings and stays pending until the
// navigator opens it; its objects then make no nodes by kind.
TEST_F(TreeBuilders, ALayoutShownByStructureIsLeftPendingWithItsFourHeadings)
{
    view.modes = OBJTREE_MODE_BY_STRUCTURE;
    shell_listener_list *list = shell_listeners_create(rc);
    shell_listener_registry *registry = shell_listener_registry_create(rc);
    ASSERT_NE(list, nullptr);
    rc->ui_shell->listeners = list;
    ASSERT_EQ(objtree_listen_for_additions(rc, &view, list, registry), 0u);
    objtree_notification note{module, module};
    ASSERT_EQ(shell_listeners_fire(rc, list, DEFK_MODULE, &note), 0u);
    Node *layout = heading(63);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(listed(rc, layout), (std::vector<std::string>{"Layout Struct Header:H:Report", "Layout Struct Trailer:H:Report",
                                                            "Layout Struct Body:H:Report", "Layout Struct Margin:H:Report"}));
    EXPECT_TRUE(layout->data.flags & OBJTREE_NODE_PENDING);
    for (const auto &c : layout->children)
        EXPECT_TRUE(c->children.empty()) << c->tag;
    EXPECT_FALSE(pending());
    shell_listeners_remove(rc, list, registry);
    rc->ui_shell->listeners = nullptr;
    shell_listeners_destroy(rc, list);
}

// The listener list of the shell with the rows' on-added entries registered, for the life of
// one test.
struct Listening {
    run_context *rc;
    shell_listener_list *list;
    shell_listener_registry *registry;
    Listening(run_context *r, objtree_view *view)
        : rc(r), list(shell_listeners_create(r)), registry(shell_listener_registry_create(r))
    {
        rc->ui_shell->listeners = list;
        EXPECT_EQ(objtree_listen_for_additions(rc, view, list, registry), 0u);
    }
    ~Listening()
    {
        shell_listeners_remove(rc, list, registry);
        rc->ui_shell->listeners = nullptr;
        shell_listeners_destroy(rc, list);
    }
};

// The node in a list of children that stands for the object with the name.
Node *child_named(run_context *rc, Node *parent, const std::string &name)
{
    for (const auto &c : parent->children)
        if (c->data.object &&
            defmem_text(rc, static_cast<defobj_header *>(defmem_lock(rc, c->data.object))->name) == name) {
            defmem_unlock(rc, c->data.object);
            return c.get();
        }
    return nullptr;
}

// The open structure, built again after a change of the layout, opens and selects again what
// the user had open and selected: the body heading, the department frame (open and selected)
// and the report total (selected), found in the new structure, shown, the first selected alone
// and the next added; the view's selection flags are as they were.
TEST_F(TreeBuilders, TheOpenStructureBuiltAgainKeepsItsOpenAndSelectedNodes)
{
    view.modes = OBJTREE_MODE_BY_STRUCTURE;
    view.options = OBJTREE_REBUILD_STRUCTURE | OBJTREE_STRUCTURE_EXPANDED;
    Listening listening(rc, &view);
    objtree_notification note{module, module};
    ASSERT_EQ(shell_listeners_fire(rc, listening.list, DEFK_MODULE, &note), 0u);
    ASSERT_EQ(objtree_build_report_tree(rc, &view, module, 0, 1), 1);
    Node *body = heading(90);
    ASSERT_NE(body, nullptr);
    heading(63)->expansion = 1;
    body->expansion = 1;
    Node *dept = child_named(rc, body, "R_DEPT");
    Node *total = child_named(rc, body, "F_REPORT_PAY");
    ASSERT_NE(dept, nullptr);
    ASSERT_NE(total, nullptr);
    dept->expansion = 1;
    dept->selected = true;
    total->selected = true;
    navigator.flags = 2048;

    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    const objtree_notification layout{module, m->layout};
    defmem_unlock(rc, module);
    objtree_kind_handler_row(DEFK_LAYOUT)->changed(rc, &view, DEFK_LAYOUT, &layout, 2);
    ASSERT_FALSE(pending());
    EXPECT_EQ(heading(90), body) << "the headings stay; their children are new";
    Node *dept2 = child_named(rc, body, "R_DEPT");
    Node *total2 = child_named(rc, body, "F_REPORT_PAY");
    ASSERT_NE(dept2, nullptr);
    ASSERT_NE(total2, nullptr);
    EXPECT_FALSE(dept2->selected) << "a node of the new structure";
    EXPECT_EQ(navigator.shown, (std::vector<Node *>{body, dept2, total2}));
    EXPECT_EQ(navigator.selections, (std::vector<std::pair<Node *, int32_t>>{{dept2, 1}, {total2, 4}}));
    EXPECT_EQ(navigator.flags, 2048u);
    EXPECT_FALSE(heading(63)->data.flags & OBJTREE_NODE_PENDING);
}

// The structure is only marked pending, its old nodes left, when the view does not rebuild it
// or the navigator shows the Layout heading closed.
TEST_F(TreeBuilders, AClosedOrNotRebuiltStructureIsOnlyMarkedPending)
{
    const struct {
        uint32_t options;
        int32_t expansion;
    } cases[] = {
        {OBJTREE_STRUCTURE_EXPANDED, 1},
        {OBJTREE_STRUCTURE_EXPANDED | OBJTREE_REBUILD_STRUCTURE, 2},
    };
    view.modes = OBJTREE_MODE_BY_STRUCTURE;
    Listening listening(rc, &view);
    objtree_notification note{module, module};
    ASSERT_EQ(shell_listeners_fire(rc, listening.list, DEFK_MODULE, &note), 0u);
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    const objtree_notification layout{module, m->layout};
    defmem_unlock(rc, module);
    for (const auto &c : cases) {
        view.options = c.options;
        ASSERT_EQ(objtree_build_report_tree(rc, &view, module, 0, 1), 1);
        Node *body = heading(90);
        Node *first = body->children.front().get();
        heading(63)->expansion = c.expansion;
        first->selected = true;
        objtree_kind_handler_row(DEFK_LAYOUT)->changed(rc, &view, DEFK_LAYOUT, &layout, 2);
        EXPECT_TRUE(heading(63)->data.flags & OBJTREE_NODE_PENDING) << c.options << " " << c.expansion;
        EXPECT_EQ(body->children.front().get(), first) << "nothing built";
        EXPECT_TRUE(navigator.selections.empty());
    }
    EXPECT_FALSE(pending());
}

// A program unit added marks the node it belongs to with 38 in its attribute group 16, and
// removed with 37: a report trigger its heading, a formula or format trigger the nodes of the
// object that owns it; a group filter or a frame's unit marks nothing. A button keeps its mark
// while another of its units is left.
TEST_F(TreeBuilders, ProgramUnitsMarkTheirNodesAddedAndRemoved)
{
    Listening listening(rc, &view);
    objtree_notification outline{module, module};
    ASSERT_EQ(shell_listeners_fire(rc, listening.list, DEFK_MODULE, &outline), 0u);
    const auto id = [&](int32_t kind, const char *name) {
        defhandle *o = defobj_find_by_name(rc, module, kind, name);
        uint32_t item = static_cast<defobj_header *>(defmem_lock(rc, o))->item_id;
        defmem_unlock(rc, o);
        return item;
    };
    const auto unit = [&](uint8_t type, uint32_t owner) {
        defhandle *u = nullptr;
        defobj_create(rc, module, DEFK_PROGRAM_UNIT, &u);
        auto *t = static_cast<defobj_text *>(defmem_lock(rc, u));
        t->type = type;
        t->object_id = owner;
        defmem_unlock(rc, u);
        return u;
    };
    Node *pay = child_named(rc, heading(70), "CF_PAY");
    Node *dept_name = child_named(rc, heading(79), "F_DEPT_NAME");
    Node *emp = child_named(rc, heading(66), "G_EMP");
    Node *dept = child_named(rc, heading(78), "R_DEPT");
    ASSERT_TRUE(pay && dept_name && emp && dept);
    const struct {
        uint8_t type;
        uint32_t owner;
        Node *marked;
    } cases[] = {
        {7, 0, heading(101)},
        {11, 0, heading(105)},
        {DEFPU_COLUMN_FORMULA, id(DEFK_COLUMN, "CF_PAY"), pay},
        {DEFPU_FORMAT_TRIGGER, id(DEFK_FIELD, "F_DEPT_NAME"), dept_name},
        {1, id(DEFK_GROUP, "G_EMP"), nullptr},
        {DEFPU_FRAME, id(DEFK_FRAME, "R_DEPT"), nullptr},
    };
    const objtree_kind_handler *row = objtree_kind_handler_row(DEFK_PROGRAM_UNIT);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->changed, nullptr);
    for (const auto &c : cases) {
        objtree_notification note{module, unit(c.type, c.owner)};
        ASSERT_EQ(shell_listeners_fire(rc, listening.list, DEFK_PROGRAM_UNIT, &note), 0u);
        if (c.marked) {
            EXPECT_EQ(c.marked->attribute16, 38) << int(c.type);
        }
        row->removed(rc, &view, DEFK_PROGRAM_UNIT, &note);
        if (c.marked) {
            EXPECT_EQ(c.marked->attribute16, 37) << int(c.type);
        }
    }
    EXPECT_EQ(emp->attribute16, 0);
    EXPECT_EQ(dept->attribute16, 0);

    defhandle *button = nullptr;
    defobj_create(rc, module, DEFK_BUTTON, &button);
    ASSERT_NE(button, nullptr);
    auto *node = static_cast<Node *>(objtree_add_node(rc, &view, module, 50, button));
    ASSERT_NE(node, nullptr);
    const uint32_t button_id = static_cast<defobj_header *>(defmem_lock(rc, button))->item_id;
    defmem_unlock(rc, button);
    defhandle *action = unit(DEFPU_BUTTON_ACTION, button_id), *trigger = unit(DEFPU_FORMAT_TRIGGER, button_id);
    auto *b = static_cast<defobj_button *>(defmem_lock(rc, button));
    b->action = action;
    b->h.format_trigger = trigger;
    defmem_unlock(rc, button);
    objtree_notification added{module, trigger};
    row->added(rc, &view, DEFK_PROGRAM_UNIT, &added);
    EXPECT_EQ(node->attribute16, 38);
    row->removed(rc, &view, DEFK_PROGRAM_UNIT, &added);
    EXPECT_EQ(node->attribute16, 38) << "the action is left";
    b = static_cast<defobj_button *>(defmem_lock(rc, button));
    b->h.format_trigger = nullptr;
    defmem_unlock(rc, button);
    objtree_notification last{module, action};
    row->removed(rc, &view, DEFK_PROGRAM_UNIT, &last);
    EXPECT_EQ(node->attribute16, 37);
    b = static_cast<defobj_button *>(defmem_lock(rc, button));
    b->action = nullptr;
    defmem_unlock(rc, button);
    EXPECT_FALSE(pending());
}

// An anchor added while the layout shows by structure is its cross-references: under the
// tail's node a heading keyed by the tail with the head as anchoring, under the head's node one
// keyed by the head with the tail as anchored; an implicit anchor (flag 8) gets the implicit
// kinds.
TEST_F(TreeBuilders, AnAnchorAddedToTheStructureCrossReferencesItsEnds)
{
    view.modes = OBJTREE_MODE_BY_STRUCTURE;
    Listening listening(rc, &view);
    objtree_notification outline{module, module};
    ASSERT_EQ(shell_listeners_fire(rc, listening.list, DEFK_MODULE, &outline), 0u);
    ASSERT_EQ(objtree_build_report_tree(rc, &view, module, 0, 1), 1);
    Node *dept = child_named(rc, heading(90), "R_DEPT");
    ASSERT_NE(dept, nullptr);
    Node *job = child_named(rc, dept, "R_JOB"), *name = child_named(rc, dept, "F_DEPT_NAME");
    ASSERT_TRUE(job && name);
    const auto id = [&](defhandle *o) {
        const uint32_t item = static_cast<defobj_header *>(defmem_lock(rc, o))->item_id;
        defmem_unlock(rc, o);
        return item;
    };
    defhandle *head = job->data.object, *tail = name->data.object;
    const struct {
        uint8_t flags;
        std::string anchoring, anchored;
    } cases[] = {
        {0, "XRefExtAnchoring:Tarvex R_JOB", "XRefExtAnchored:Tarvex F_DEPT_NAME"},
        {0x8, "XRefImpAnchoring:Tarvex R_JOB", "XRefImpAnchored:Tarvex F_DEPT_NAME"},
    };
    for (const auto &c : cases) {
        defhandle *anchor = nullptr;
        defobj_create(rc, module, DEFK_ANCHOR, &anchor);
        ASSERT_NE(anchor, nullptr);
        auto *a = static_cast<defobj_anchor *>(defmem_lock(rc, anchor));
        a->head_id = id(head);
        a->h.flags = c.flags;
        ASSERT_TRUE(defobj_stored_int_set(rc, &a->h, "TAIL_ID", id(tail)));
        defmem_unlock(rc, anchor);
        objtree_notification note{module, anchor};
        ASSERT_EQ(shell_listeners_fire(rc, listening.list, DEFK_ANCHOR, &note), 0u);
        Node *at_tail = static_cast<Node *>(tree_find_nodes(rc, &view, module, tail, 99));
        Node *at_head = static_cast<Node *>(tree_find_nodes(rc, &view, module, head, 99));
        ASSERT_TRUE(at_tail && at_head);
        EXPECT_EQ(at_tail->parent, name);
        EXPECT_EQ(at_head->parent, job);
        EXPECT_EQ(listed(rc, at_tail).back(), c.anchoring);
        EXPECT_EQ(listed(rc, at_head).back(), c.anchored);
    }
    EXPECT_EQ(listed(rc, static_cast<Node *>(tree_find_nodes(rc, &view, module, tail, 99))).size(), 2u)
        << "one heading per end";
    EXPECT_TRUE(heading(81) == nullptr) << "no Anchor heading by structure";
    EXPECT_FALSE(pending());
}

// A renamed object's nodes take the new name and their sorted place: a column renamed (code 1)
// moves among the columns of its heading; a group renamed in the flat Group heading moves
// among the groups, after its columns when they are listed with it; the report renamed is
// relabelled with its document's copy number.
TEST_F(TreeBuilders, ARenamedObjectIsRelabelledAndSortedAgain)
{
    Listening listening(rc, &view);
    objtree_notification outline{module, module};
    ASSERT_EQ(shell_listeners_fire(rc, listening.list, DEFK_MODULE, &outline), 0u);
    const auto labels = [](const Node *n) {
        std::vector<std::string> out;
        for (const auto &c : n->children)
            out.push_back(c->label);
        return out;
    };
    const auto rename = [&](defhandle *o, const char *name) {
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, o));
        defmem_free_clear(rc, &h->name);
        h->name = defmem_strdup(rc, name);
        defmem_unlock(rc, o);
    };
    Node *database = heading(69);
    ASSERT_NE(database, nullptr);
    ASSERT_EQ(labels(database), (std::vector<std::string>{"DEPT_ID", "DEPT_NAME", "JOB", "EMP_DEPT_ID", "EMP_NAME",
                                                          "SALARY", "BONUS"}));
    ASSERT_EQ(child_named(rc, database, "SALARY")->sort_label, "SALARY");

    // Each moves before the first sibling it does not sort after, else after the last.
    const struct {
        int32_t kind;
        const char *name, *renamed, *sort_label;
        uint8_t heading;
        std::vector<std::string> after;
    } cases[] = {
        {DEFK_COLUMN, "SALARY", "AA_SALARY", "AA_SALARY", 69,
         {"AA_SALARY", "DEPT_ID", "DEPT_NAME", "JOB", "EMP_DEPT_ID", "EMP_NAME", "BONUS"}},
        {DEFK_COLUMN, "JOB", "DEPT_IE", "DEPT_IE", 69,
         {"AA_SALARY", "DEPT_ID", "DEPT_IE", "DEPT_NAME", "EMP_DEPT_ID", "EMP_NAME", "BONUS"}},
        {DEFK_COLUMN, "BONUS", "zz_bonus", "ZZ_BONUS", 69,
         {"AA_SALARY", "DEPT_ID", "DEPT_IE", "DEPT_NAME", "EMP_DEPT_ID", "EMP_NAME", "zz_bonus"}},
        {DEFK_GROUP, "G_DEPT", "G_ZONE", "G_ZONE", 66, {"G_JOB", "G_EMP", "G_ZONE"}},
    };
    for (const auto &c : cases) {
        defhandle *o = defobj_find_by_name(rc, module, c.kind, c.name);
        ASSERT_NE(o, nullptr) << c.name;
        rename(o, c.renamed);
        objtree_notification note{module, o};
        objtree_kind_handler_row(uint8_t(c.kind))->changed(rc, &view, uint8_t(c.kind), &note, 1);
        EXPECT_EQ(labels(heading(c.heading)), c.after) << c.renamed;
        EXPECT_EQ(child_named(rc, heading(c.heading), c.renamed)->sort_label, c.sort_label);
    }
    // A column told of another change than its name (code 3) keeps its label.
    defhandle *emp_name = defobj_find_by_name(rc, module, DEFK_COLUMN, "EMP_NAME");
    rename(emp_name, "A_NAME");
    objtree_notification other{module, emp_name};
    objtree_kind_handler_row(DEFK_COLUMN)->changed(rc, &view, DEFK_COLUMN, &other, 3);
    EXPECT_NE(child_named(rc, database, "A_NAME"), nullptr);
    EXPECT_EQ(child_named(rc, database, "A_NAME")->label, "EMP_NAME");
    // A column listed under its group sorts before the groups beside it.
    Node *groups = heading(66);
    Node *job = child_named(rc, groups, "G_JOB");
    ASSERT_NE(job, nullptr);
    defhandle *salary = defobj_find_by_name(rc, module, DEFK_COLUMN, "AA_SALARY");
    auto *column_node = static_cast<Node *>(add_node(nullptr, nullptr, "DatabaseColumn:Tarvex", module, salary, 32,
                                                      job, 3, 1));
    set_label(nullptr, nullptr, column_node, "ZZZ", "ZZZ");
    column_node->data.kind = 32;
    ASSERT_EQ(tree_table_enter(rc, &view, module, 32, salary, column_node), 0);
    objtree_notification moved{module, salary};
    objtree_kind_handler_row(DEFK_COLUMN)->changed(rc, &view, DEFK_COLUMN, &moved, 1);
    EXPECT_EQ(groups->children.front().get(), column_node);
    EXPECT_EQ(column_node->label, "AA_SALARY");

    shell_document_record *document = shell_document_create(rc, module, "DEMO");
    ASSERT_NE(document, nullptr);
    document->instance = 2;
    objtree_kind_handler_row(DEFK_MODULE)->changed(rc, &view, DEFK_MODULE, &outline, 1);
    EXPECT_EQ(top()->children.front()->label, "DEMO (2)");
    EXPECT_FALSE(pending());
}

// With the columns shown under their groups and moved with them, a column given another group
// (code 2) moves under that group's node at its sorted place; without the moving bit it stays.
TEST_F(TreeBuilders, AColumnGivenAnotherGroupMovesUnderItsNode)
{
    objtree_add_node(rc, &view, module, 26, nullptr);
    objtree_add_node(rc, &view, module, 62, nullptr);
    Node *groups = static_cast<Node *>(objtree_add_node(rc, &view, module, 66, nullptr));
    ASSERT_NE(groups, nullptr);
    objtree_build_group_nodes(rc, &view, module, groups, 1);
    Node *job = child_named(rc, groups, "G_JOB"), *emp = child_named(rc, groups, "G_EMP");
    ASSERT_TRUE(job && emp);
    const uint32_t job_id = static_cast<defobj_header *>(defmem_lock(rc, group("G_JOB")))->item_id;
    defmem_unlock(rc, group("G_JOB"));
    const auto regroup = [&](const char *name) {
        defhandle *column = defobj_find_by_name(rc, module, DEFK_COLUMN, name);
        static_cast<defobj_column *>(defmem_lock(rc, column))->group_id = job_id;
        defmem_unlock(rc, column);
        return objtree_notification{module, column};
    };
    const auto labels = [](const Node *n) {
        std::vector<std::string> out;
        for (const auto &c : n->children)
            out.push_back(c->label);
        return out;
    };
    const objtree_kind_handler *row = objtree_kind_handler_row(DEFK_COLUMN);
    ASSERT_EQ(labels(job), (std::vector<std::string>{"JOB", "CS_JOB_PAY"}));

    view.options = OBJTREE_SHOW_COLUMNS_UNDER_GROUPS;
    objtree_notification note = regroup("BONUS");
    row->changed(rc, &view, DEFK_COLUMN, &note, 2);
    EXPECT_NE(child_named(rc, emp, "BONUS"), nullptr) << "not moved without the moving bit";

    // Each is placed before the first child it does not sort after, else after the last.
    view.options = OBJTREE_SHOW_COLUMNS_UNDER_GROUPS | OBJTREE_MOVE_CHANGED_COLUMNS;
    const struct {
        const char *name;
        std::vector<std::string> under_job;
    } cases[] = {
        {"BONUS", {"BONUS", "JOB", "CS_JOB_PAY"}},
        {"SALARY", {"BONUS", "JOB", "CS_JOB_PAY", "SALARY"}},
    };
    for (const auto &c : cases) {
        note = regroup(c.name);
        row->changed(rc, &view, DEFK_COLUMN, &note, 2);
        EXPECT_EQ(child_named(rc, emp, c.name), nullptr) << c.name;
        EXPECT_EQ(labels(job), c.under_job) << c.name;
        EXPECT_EQ(child_named(rc, job, c.name)->parent, job);
    }
    EXPECT_FALSE(pending());
}

// The runner's views have no navigator operations: nothing is made and no error arises.
TEST_F(TreeBuilders, WithoutANavigatorNothingIsBuiltAndNothingFails)
{
    objtree_view runner{};
    EXPECT_EQ(objtree_add_node(rc, &runner, module, 26, nullptr), nullptr);
    EXPECT_EQ(objtree_build_report_tree(rc, &runner, module, 0, 1), 0);
    objtree_build_group_nodes(rc, &runner, module, nullptr, 1);
    EXPECT_EQ(objtree_build_node_list(rc, &runner, module, nullptr, 1, 1, nullptr), 0);
    EXPECT_FALSE(pending());
}


// A cross-tab in the structure: the matrix report the default layout makes of years (across)
// and departments (down) gets one Matrix Structure heading in the group frame, its two
// repeating frames once each under Matrix Dimensions, and the grid's other objects under one
// Matrix Frequency Frames heading per pair of down and across frames they lie in: the cell's
// sum in both, a department's sum and name in the department only, a year's sum and the
// year in the year only. The layout ordering that puts the generated grid in place of the
// frames needs the group hierarchy first, without which the cross-tab of one query's line of
// groups was refused and no structure was built at all.
TEST_F(TreeBuilders, AMatrixGetsItsStructureDimensionsAndFrequencyHeadings)
{
    rc->current_module = nullptr;
    defmod_free(rc, module);
    module = defmod_read_text_file(rc, static_cast<ut_context *>(rc->store_context),
                                   (std::string(OBJTREE_FIXTURES) + "/matrix.rex").c_str(), folder.c_str());
    ASSERT_NE(module, nullptr);
    rc->current_module = module;
    for (uint8_t kind : {26, 62, 63, 88, 89, 90, 91})
        ASSERT_NE(objtree_add_node(rc, &view, module, kind, nullptr), nullptr) << int(kind);
    ASSERT_EQ(objtree_build_report_tree(rc, &view, module, 0, 1), 1);
    EXPECT_FALSE(pending());
    ASSERT_EQ(listed(rc, heading(90)), (std::vector<std::string>{"Frame:Tarvex M_MATRIX_GRPFR"}));
    Node *group = heading(90)->children[0].get();
    EXPECT_EQ(listed(rc, group), (std::vector<std::string>{"Frame:Tarvex M_DEPT_HDR", "Frame:Tarvex M_YEAR_HDR",
                                                           "Matrix Structure:H:Report R_DEPT"}));
    Node *structure = group->children[2].get();
    ASSERT_EQ(structure->children.size(), 5u);
    EXPECT_EQ(structure->children[0]->tag, "Matrix Dimensions:H:Report");
    EXPECT_EQ(listed(rc, structure->children[0].get()),
              (std::vector<std::string>{"Repeating Frame:Tarvex R_DEPT", "Repeating Frame:Tarvex R_YEAR"}));
    // Each object of the grid once, under the heading of its pair.
    auto frequency_of = [&](const std::string &object) -> const Node * {
        const Node *found = nullptr;
        int times = 0;
        for (size_t i = 1; i < structure->children.size(); ++i) {
            const Node *h = structure->children[i].get();
            EXPECT_EQ(h->tag, "Matrix Frequency Frames:H:Report");
            for (const std::string &l : listed(rc, h))
                if (l.substr(l.find(' ') + 1) == object) {
                    found = h;
                    ++times;
                }
        }
        EXPECT_EQ(times, 1) << object;
        return found;
    };
    const Node *cell = frequency_of("F_CS_CELL"), *dept = frequency_of("F_DEPT"), *year = frequency_of("F_YR");
    EXPECT_TRUE(cell && dept && year && cell != dept && cell != year && dept != year);
    EXPECT_EQ(frequency_of("F_CS_DEPT"), dept);
    EXPECT_EQ(frequency_of("F_CS_YEAR"), year);
    // The headings are entered under their keys: the structure and dimensions under the
    // department frame they open with.
    defhandle *r_dept = defobj_find_by_name(rc, module, DEFK_FRAME, "R_DEPT");
    EXPECT_EQ(tree_find_nodes(rc, &view, module, r_dept, 92), structure);
    EXPECT_EQ(tree_find_nodes(rc, &view, module, r_dept, 93), structure->children[0].get());
    // Built again, the structure is replaced, not added to.
    ASSERT_EQ(objtree_build_report_tree(rc, &view, module, 0, 1), 1);
    ASSERT_EQ(heading(90)->children.size(), 1u);
    EXPECT_EQ(heading(90)->children[0]->children.size(), 3u);
}

}  // namespace
