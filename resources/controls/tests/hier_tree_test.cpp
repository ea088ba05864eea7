// The hierarchical tree: a lazily filled tree of nodes, its single and multiple selection as the
// owner hears it, paths by labels and names, rows from the font, mouse and keys through the
// window system, scroll bars, and owners that change the tree from inside its callbacks.
#include <functional>
#include <map>
#include <string>

#include "control_fixture.h"
#include "hier_tree_internal.h"
#include "temporary_folder.h"
#include "win.h"

namespace {

// Drives a tree view through its C interface and through injected mouse and key input, then
// compares what the owner callback heard with the tree's internal state. The owner records each
// event, runs an optional hook and answers node openings from a map, so the map becomes the tree
// one opening at a time. Input helpers drain the event queue before returning, which lets a test
// check results on the next line. Two global pointers connect the icon routine to the running
// test; they point at locals, so a test sets them back to null before it ends.
struct icon_call {
    ucht_node *node;
    ui_rect rect;
};
std::vector<icon_call> *icon_calls = nullptr;
std::function<void(ucht_node *)> *icon_hook = nullptr;

// The call is recorded before the hook runs, so a node that the hook deletes still shows up in the
// list. Drawing itself is left to uchtdic.
int32_t recording_icon(ut_context *ctx, ui_view *view, ucht_node *node, const ui_rect *icon, uint8_t type)
{
    if (icon_calls)
        icon_calls->push_back({node, *icon});
    if (icon_hook && *icon_hook)
        (*icon_hook)(node);
    return uchtdic(ctx, view, node, icon, type);
}

class Tree : public ControlFixture {
protected:
    ui_font *font = nullptr;
    // Line spacing of the font, which is also the height of a row: visible row n, counted from
    // zero, starts at n * line. The click positions and expected heights below are multiples of
    // it.
    int16_t line = 0;
    // Children the owner hands over when a node (by label; "" for the root) is opened.
    std::map<std::string, std::vector<std::string>> children;
    // When set, this takes the place of the children map as the answer to an opening.
    std::function<void(ucht_node *)> on_open;
    // Runs for every event, openings included, and before an opening is answered.
    std::function<void(ut_context *, ui_event *)> on_event;
    ui_view *tree = nullptr;

    static int owner(ut_context *ctx, ui_event *event, void *user)
    {
        auto *self = static_cast<Tree *>(user);
        // Recording comes first, so the event is already in the list when a hook changes the tree.
        record(ctx, event, user);
        if (self->on_event)
            self->on_event(ctx, event);
        if (event->word[0] != UCHT_NODE_OPEN)
            return 0;
        auto *view = reinterpret_cast<ui_view *>(event->word[1]);
        auto *node = reinterpret_cast<ucht_node *>(event->word[2]);
        if (self->on_open) {
            self->on_open(node);
            return 0;
        }
        // A node without label text, such as the root, looks up the key "". The length is used
        // because the label is a counted string.
        const std::string label = node->label.text ? std::string(node->label.text, size_t(node->label.length)) : "";
        auto found = self->children.find(label);
        // A node that already has children is not filled again, so closing and reopening it does
        // not double them.
        if (found == self->children.end() || node->first)
            return 0;
        std::vector<ucht_node_attrs> given;
        for (const std::string &c : found->second) {
            ucht_node_attrs a{};
            // A label that is itself a key of the map can be opened and gets type 3, any other is
            // a leaf of type 1. With {"", {"a", "b"}}, {"a", {"a1"}} node a gets 3, and b and a1
            // get 1. An opened node reads back as type 2.
            const bool open = self->children.count(c) > 0;
            a.mask = 0x1 | 0x4 | 0x2;
            a.label = text(c.c_str());
            a.name = text(c.c_str());
            a.type = open ? 3 : 1;
            given.push_back(a);
        }
        uchtnsc(ctx, view, node, given.data(), int32_t(given.size()));
        return 0;
    }

    void SetUp() override
    {
        ControlFixture::SetUp();
        ASSERT_EQ(uchtsu(ctx), 0);
        ui_font_request request{};
        request.mask = 0x2 | 0x4;
        request.face = text("Liberation Sans");
        request.size = 1000;
        font = uifnlk(ctx, &request);
        ASSERT_NE(font, nullptr);
        ui_font_metrics m{};
        m.mask = 0x40;
        ASSERT_EQ(uifngm(ctx, font, &m), 0);
        line = m.line_spacing;
    }

    // Builds and maps a view and makes it the one all helpers work on. A test that calls it in a
    // loop destroys the previous view first, because only the latest is kept in tree.
    ui_view *make(uint8_t selectstyle = 1, int height = 200, ucht_attrs extra = {})
    {
        ui_view_attrs a{};
        a.mask = 0x1 | 0x8 | 0x20000;
        a.callback = owner;
        a.user_data = this;
        a.inner_width = 200;
        a.inner_height = uint16_t(height);
        a.font = font;
        ucht_attrs t = extra;
        // The style bit is added to the caller's mask, so settings passed in extra stay in force
        // next to selectstyle.
        t.mask |= 0x080;
        t.selectstyle = selectstyle;
        tree = uchtc(ctx, content(), &a, &t);
        EXPECT_NE(tree, nullptr);
        uivwmp(ctx, tree);
        return tree;
    }

    ucht_tree *state() { return static_cast<ucht_tree *>(uivrgi(tree)); }

    // Looks a path up with the separator and path order the tree has at that moment, and gives
    // null when nothing matches.
    ucht_node *find(const char *path)
    {
        ui_string p = text(path);
        return uchtnfn(ctx, tree, &p);
    }

    std::string path_of(ucht_node *n)
    {
        // The returned string belongs to the caller, so its text is copied out before it is freed.
        ui_string *p = uchtnp(ctx, tree, n);
        std::string s(p->text, size_t(p->length));
        ucstrfree(ctx, p);
        return s;
    }

    // Labels of the announced list of the last selection event; "-" when none was heard.
    std::string announced()
    {
        // Heard words start at the event's third word: words[0] is the number of selected nodes
        // and words[1] the list. An empty list gives "", which differs from the "-" of no event at
        // all.
        auto heard = heard_of(UCHT_SELECTION);
        if (heard.empty())
            return "-";
        std::string out;
        auto **list = reinterpret_cast<ucht_node **>(heard.back().words[1]);
        // the list may have changed since, so read the tree's own list when it is the same one
        uint32_t count = 0;
        ucht_node **now = nullptr;
        uchtgs(ctx, tree, &count, &now);
        EXPECT_EQ(list, now);
        for (uint32_t i = 0; i < heard.back().words[0]; ++i)
            out += (i ? "," : "") + std::string(now[i]->label.text, size_t(now[i]->label.length));
        return out;
    }

    // uchtnoc toggles, so opening the same path a second time closes it. The method returns void
    // because ASSERT_EQ can only be used in such a function.
    void open(const char *path) { ASSERT_EQ(uchtnoc(ctx, tree, find(path)), 0); }

    win_window *system() { return static_cast<win_window *>(ui0mgvh(ctx, tree)); }
    // The x position is fixed and y alone picks the row: 2 lies in the first row, line + 2 in the
    // second. The button is released at the same spot whichever message began the press.
    void press(int y, uint32_t message = WIN_LBUTTONDOWN)
    {
        win_mouse_input(system(), message, 30, y);
        win_mouse_input(system(), WIN_LBUTTONUP, 30, y);
        drain();
    }
    void key(uint32_t virtual_key, uint32_t character = 0)
    {
        // Focus is set and its events drained before the key goes in, so that the key reaches this
        // tree.
        uifst(ctx, tree);
        drain();
        win_key_input(WIN_KEYDOWN, virtual_key, character);
        win_key_input(WIN_KEYUP, virtual_key, 0);
        drain();
    }
};

TEST_F(Tree, AnUnansweredFirstOpeningLeavesAnOpenEmptyRootOfOneRow)
{
    make();
    ucht_node *root = uchtngr(ctx, tree);
    // An opening without an answer still counts: the root is of type 2, open, though it has no
    // children.
    EXPECT_EQ(uchtngt(ctx, tree, root), 2);
    EXPECT_EQ(uchtngn(ctx, tree, root, 1), nullptr);
    EXPECT_EQ(state()->row_height, line);
    // The content height is one line more than the visible rows need, so a tree without any rows
    // still measures one line.
    EXPECT_EQ(state()->content_height, line);
    ASSERT_EQ(heard_of(UCHT_NODE_OPEN).size(), 1u);
    EXPECT_EQ(heard_of(UCHT_NODE_OPEN)[0].words[0], reinterpret_cast<uintptr_t>(root));
}

TEST_F(Tree, PathsAreLookedUpByNamesInEitherOrder)
{
    // The labels a and b occur both as parent and as child, so "a/b" finds a different node in
    // each order. With order 1 it is b under a; with order 2 the path starts at the leaf, so it is
    // a under b.
    children = {{"", {"a", "b"}}, {"a", {"b", "x"}}, {"b", {"a"}}, {"x", {"only"}}};
    struct {
        uint8_t order;
        const char *path;
        const char *parent;   // label of the found node's parent, "" for none found
        const char *label;
    } cases[] = {
        {1, "a/b", "a", "b"}, {2, "a/b", "b", "a"}, {1, "a", "", "a"},  {1, "a/x/only", "x", "only"},
        {2, "only/x/a", "x", "only"}, {1, "a/x/other", nullptr, nullptr}, {1, "c", nullptr, nullptr},
        {1, "a/b/c", nullptr, nullptr}, {1, "", nullptr, nullptr},
    };
    make();
    // The tree holds only what the owner has handed over, so the branches are opened before any
    // lookup. a has to come before a/x, since x exists only after a was filled.
    open("a");
    open("b");
    open("a/x");
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " order " + std::to_string(c.order));
        ucht_attrs order{};
        order.mask = 0x040;
        order.pathorder = c.order;
        ASSERT_EQ(uchts(ctx, tree, &order), 0);
        ucht_node *n = find(c.path);
        if (!c.label) {
            EXPECT_EQ(n, nullptr);
            continue;
        }
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(std::string(n->label.text), c.label);
        EXPECT_EQ(n->parent == state()->root ? std::string() : std::string(n->parent->label.text), c.parent);
        // The round trip runs under the same path order as the lookup, so path_of() has to write
        // the components in the order find() reads them.
        EXPECT_EQ(find(path_of(n).c_str()), n);
    }
}

TEST_F(Tree, ALongComponentAndAWideSeparatorAreScannedWhole)
{
    // 600 characters is well past 255. The last check looks up just the first 255 of them, which
    // would match if a component were cut at that length.
    const std::string long_name(600, 'q');
    children = {{"", {"top"}}, {"top", {long_name}}};
    ucht_attrs sep{};
    sep.mask = 0x020;
    sep.pathseparator = text("::");
    make(1, 200, sep);
    open("top");
    ucht_node *n = find(("top::" + long_name).c_str());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(path_of(n), "top::" + long_name);
    EXPECT_EQ(find(("top::" + long_name.substr(0, 255)).c_str()), nullptr);
}

TEST_F(Tree, ASingleSelectionAnnouncesOneNodeAndTakesItBackOnASecondSelect)
{
    children = {{"", {"a", "b", "c"}}};
    make(1);
    ASSERT_EQ(uchtns(ctx, tree, find("a")), 0);
    EXPECT_EQ(announced(), "a");
    ASSERT_EQ(uchtns(ctx, tree, find("b")), 0);
    EXPECT_EQ(announced(), "b");
    // uchtngs gives 1 for a node that is not selected and 3 for one that is. Selecting b has taken
    // the mark from a.
    EXPECT_EQ(uchtngs(ctx, tree, find("a")), 1);
    ASSERT_EQ(uchtns(ctx, tree, find("b")), 0);
    EXPECT_EQ(announced(), "");
    // Taking the selection back also drops the current node, not just the mark.
    EXPECT_EQ(state()->current, nullptr);

    // several set at once: all marked, the list holds the first in display order
    ucht_node *pick[] = {find("c"), find("a")};
    ucht_attrs s{};
    s.mask = 0x001;
    s.selection_count = 2;
    s.selection = pick;
    ASSERT_EQ(uchts(ctx, tree, &s), 0);
    EXPECT_EQ(announced(), "a");
    EXPECT_EQ(uchtngs(ctx, tree, find("c")), 3);
}

TEST_F(Tree, DisablingAndClosingTakeNodesOutOfTheList)
{
    children = {{"", {"a", "b"}}, {"a", {"a1", "a2"}}};
    make(2);
    open("a");
    ASSERT_EQ(uchtns(ctx, tree, find("a/a2")), 0);
    ASSERT_EQ(uchtns(ctx, tree, find("b")), 0);
    EXPECT_EQ(announced(), "a2,b");
    events.clear();
    // Only the parent is disabled, yet its selected child a2 leaves the list.
    ASSERT_EQ(uchtndi(ctx, tree, find("a")), 0);
    EXPECT_EQ(announced(), "b");
    ASSERT_EQ(uchtnen(ctx, tree, find("a")), 0);
    // Enabling a again does not bring the selection of a2 back: disabling cleared the mark instead
    // of hiding it. Enabling a second time returns 1.
    EXPECT_EQ(uchtngs(ctx, tree, find("a/a2")), 1);
    EXPECT_EQ(uchtnen(ctx, tree, find("a")), 1);

    // a selected node inside a closed subtree stays selected but leaves the list
    ASSERT_EQ(uchtns(ctx, tree, find("a/a1")), 0);
    EXPECT_EQ(announced(), "a1,b");
    // a is open here, so this call closes it, and type 3 confirms that.
    open("a");
    EXPECT_EQ(uchtngt(ctx, tree, find("a")), 3);
    events.clear();
    // Selecting only b clears the other nodes in the list, but a1 is hidden and not in it, so a1
    // keeps its mark.
    uchtnss(ctx, tree, find("b"));
    EXPECT_EQ(announced(), "b");
    EXPECT_EQ(uchtngs(ctx, tree, find("a/a1")), 3);
}

TEST_F(Tree, DeletingAClosedNodeFreesItsLoadedSubtreeAndTheCurrentNode)
{
    children = {{"", {"a", "b"}}, {"a", {"a1", "a2"}}, {"a1", {"deep"}}};
    make(2);
    open("a");
    open("a/a1");
    // The deepest node becomes the current one, so deleting a two levels above it must also reset
    // the current pointer.
    ASSERT_EQ(uchtns(ctx, tree, find("a/a1/deep")), 0);
    open("a");   // closed again, its nodes stay loaded
    ASSERT_EQ(state()->current, find("a/a1/deep"));
    events.clear();
    uchtnd(ctx, tree, find("a"));
    EXPECT_EQ(state()->current, nullptr);
    // The events were cleared before the deletion, so "" means that an empty list was really
    // announced; silence would give "-".
    EXPECT_EQ(announced(), "");
    ucht_node *root = uchtngr(ctx, tree);
    EXPECT_EQ(root->first, find("b"));
    EXPECT_EQ(root->last, find("b"));
    // b is the single row left, plus the extra line of the content height.
    EXPECT_EQ(state()->content_height, 2 * line);
    ASSERT_EQ(uchtns(ctx, tree, find("b")), 0);
    EXPECT_EQ(announced(), "b");
    // AddressSanitizer's leak check at the end of the run covers the freed subtree
}

TEST_F(Tree, InsertionBeforeAndAfterKeepsTheSiblingChain)
{
    children = {{"", {"b"}}};
    make();
    ucht_node_attrs a{};
    a.mask = 0x1 | 0x4;
    a.label = a.name = text("a");
    // Relation 3 means before and 4 means after, both for inserting here and for stepping to a
    // neighbour with uchtngn below.
    ucht_node *first = uchtni(ctx, tree, find("b"), 3, &a);
    a.label = a.name = text("c");
    ucht_node *last = uchtni(ctx, tree, find("b"), 4, &a);
    ASSERT_TRUE(first && last);
    EXPECT_EQ(uchtngr(ctx, tree)->first, first);
    EXPECT_EQ(uchtngr(ctx, tree)->last, last);
    EXPECT_EQ(uchtngn(ctx, tree, first, 4), find("b"));
    EXPECT_EQ(uchtngn(ctx, tree, last, 3), find("b"));
    // a, b and c stand at 0, line and 2 * line: the root has no row of its own.
    EXPECT_EQ(last->row_top, 2 * line);
    // An unknown relation is refused with null, and so is a sibling for the root, which has no
    // parent to hold one.
    EXPECT_EQ(uchtni(ctx, tree, find("b"), 5, &a), nullptr);
    EXPECT_EQ(uchtni(ctx, tree, uchtngr(ctx, tree), 4, &a), nullptr);
    EXPECT_EQ(uchtngm(ctx, tree, uchtngr(ctx, tree)), nullptr);
}

TEST_F(Tree, RowsStandALineApartWithIconsOnePixelInside)
{
    children = {{"", {"a", "b"}}, {"a", {"a1"}}};
    std::vector<icon_call> calls;
    icon_calls = &calls;
    // Both settings run on the same tree: with 1 the icon moves in with its level, with 0 it stays
    // at the left edge.
    for (int32_t iconindent : {1, 0}) {
        SCOPED_TRACE(iconindent);
        ucht_attrs extra{};
        extra.mask = 0x004 | 0x008;
        extra.icon = recording_icon;
        extra.iconindent = iconindent;
        make(1, 200, extra);
        open("a");
        // Mapping and opening may already have drawn icons, so the list is emptied before the full
        // redraw that is checked.
        calls.clear();
        uivwad(ctx, tree, nullptr);
        drain();
        ASSERT_GE(calls.size(), 3u);
        // No indent is given in extra, so a level is expected to be three character widths. The
        // draw order is a, a1, b, which makes calls[1] the one icon a level deeper.
        const int32_t step = 3 * state()->character_width;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(calls[i].rect.y, int16_t(i * size_t(line) + 1));
            EXPECT_EQ(calls[i].rect.width, line - 2);
            EXPECT_EQ(calls[i].rect.height, line - 2);
        }
        EXPECT_EQ(calls[1].rect.x, iconindent ? step + 1 : 1);
        EXPECT_EQ(calls[0].rect.x, 1);
        // The view goes before the next round makes another one in the same content area.
        uivwd(ctx, tree);
    }
    icon_calls = nullptr;
}

TEST_F(Tree, ClicksSelectAndAClickBelowTheRowsDeselects)
{
    children = {{"", {"a", "b"}}};
    make(2);
    press(line + 2);
    EXPECT_EQ(announced(), "b");
    press(line / 2);
    EXPECT_EQ(announced(), "a");
    // There are two rows, so 5 * line lies below both and hits no node.
    press(5 * line);
    EXPECT_EQ(announced(), "");
}

TEST_F(Tree, ADoubleClickOnALeafAsksToOpenItAndLeavesItALeaf)
{
    children = {{"", {"leaf"}}};
    make(1);
    // Drops the root's own opening from make(), so the single opening counted below is the one
    // from the double click.
    events.clear();
    press(2, WIN_LBUTTONDBLCLK);
    auto opened = heard_of(UCHT_NODE_OPEN);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].words[0], reinterpret_cast<uintptr_t>(find("leaf")));
    EXPECT_EQ(opened[0].words[1], 0u);
    EXPECT_EQ(uchtngt(ctx, tree, find("leaf")), 1);
}

TEST_F(Tree, UpAndDownWithoutACurrentNodeGoToTheEnds)
{
    children = {{"", {"a", "b", "c"}}};
    struct {
        uint32_t key;
        const char *expected;
    } cases[] = {{38, "c"}, {40, "a"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        make(1);
        // a is disabled, yet Down still stops on it: the keys move the current node without
        // skipping disabled ones.
        ASSERT_EQ(uchtndi(ctx, tree, find("a")), 0);
        events.clear();
        key(c.key);
        ASSERT_NE(state()->current, nullptr);
        EXPECT_EQ(std::string(state()->current->label.text), c.expected);
        uivwd(ctx, tree);
    }
    // On a fresh tree Down goes to a, then to b. The first Up returns to a and the second has
    // nowhere to go; it leaves a selected instead of taking the selection back.
    make(1);
    key(40);
    key(40);
    EXPECT_EQ(announced(), "b");
    key(38);
    key(38);
    EXPECT_EQ(announced(), "a");
}

TEST_F(Tree, ShiftClicksAndTheToggleKeyBuildAMultipleSelection)
{
    children = {{"", {"a", "b", "c"}}};
    make(2);
    press(2);
    EXPECT_EQ(announced(), "a");
    // Shift stays down until its own key-up, so both presses in between count as Shift clicks.
    win_key_input(WIN_KEYDOWN, 16, 0);
    press(2 * line + 2);
    EXPECT_EQ(announced(), "a,c");
    press(2);
    EXPECT_EQ(announced(), "c");
    // The Shift click took a out of the selection but still made it current, which is why the
    // toggle key below puts a back.
    EXPECT_EQ(std::string(state()->current->label.text), "a");
    win_key_input(WIN_KEYUP, 16, 0);
    drain();
    // "a" toggles the current node; Down moves the focus row without touching the selection
    key('A', 'a');
    EXPECT_EQ(announced(), "a,c");
    key(40);
    EXPECT_EQ(std::string(state()->current->label.text), "b");
    EXPECT_EQ(announced(), "a,c");
    key('A', 'a');
    EXPECT_EQ(announced(), "a,b,c");
    key('A', 'a');
    EXPECT_EQ(announced(), "a,c");
    // a click without Shift selects only that node
    press(line + 2);
    EXPECT_EQ(announced(), "b");
}

TEST_F(Tree, KeysOpenNodesUnlessTheOwnerKeepsTheKeyboard)
{
    children = {{"", {"a", "b"}}, {"a", {"a1"}}};
    make(1);
    // Down makes a the current node, and Enter (13) then opens that node.
    key(40);
    events.clear();
    key(13);
    EXPECT_EQ(uchtngt(ctx, tree, find("a")), 2);
    ASSERT_EQ(heard_of(UCHT_NODE_OPEN).size(), 1u);
    key('A', 'a');   // the toggle key means nothing to a single selection
    EXPECT_TRUE(heard_of(UCHT_SELECTION).empty());
    EXPECT_EQ(uchtngs(ctx, tree, find("a")), 3);
    uchtca(ctx, tree);
    EXPECT_EQ(uchtngt(ctx, tree, find("a")), 3);
    // Only a and b are visible again after uchtca, so the height is two rows plus the extra line.
    EXPECT_EQ(state()->content_height, 3 * line);

    ucht_attrs off{};
    off.mask = 0x010;
    off.handlekeys = 0;
    ASSERT_EQ(uchts(ctx, tree, &off), 0);
    // a is still current, so a handled Down would move on to b. Staying on a shows that the tree
    // ignored the key.
    key(40);
    EXPECT_EQ(std::string(state()->current->label.text), "a");
}

TEST_F(Tree, ClosingUpdatesTheVerticalBarAtOnceOpeningOnlyWithChildren)
{
    children = {{"", {"a"}}, {"a", {"a1", "a2", "a3"}}};
    make(1, 30);
    ui_view_attrs va{};
    ui_scrollbar_attrs sa{};
    sa.mask = 0x80;
    sa.scrollee = tree;
    ui_view *bar = uisbc(ctx, content(), &va, &sa);
    ASSERT_NE(bar, nullptr);
    drain();
    // Reads the maximum from the bar itself, so the checks see what the tree has told the bar and
    // not the tree's own height.
    auto maximum = [&] {
        ui_scrollbar_attrs g{};
        g.mask = 0x4;
        uisbg(ctx, bar, &g);
        return int(g.maximum);
    };
    EXPECT_EQ(maximum(), 2 * line);
    open("a");
    // a and its three children make four rows, and the extra line brings the maximum to 5 * line.
    EXPECT_EQ(maximum(), 5 * line);
    open("a");
    EXPECT_EQ(maximum(), 2 * line);
    // an opening the owner does not answer leaves the bar as it was
    children.clear();
    ucht_node_attrs a{};
    a.mask = 0x1 | 0x4 | 0x2;
    a.label = a.name = text("empty");
    a.type = 3;
    ucht_node *empty = uchtni(ctx, tree, find("a"), 4, &a);
    ASSERT_NE(empty, nullptr);
    // Taken after the insertion, so that only the effect of the opening is compared.
    const int before = maximum();
    ASSERT_EQ(uchtnoc(ctx, tree, empty), 0);
    // The node does turn open, type 2, even though no children came.
    EXPECT_EQ(uchtngt(ctx, tree, empty), 2);
    EXPECT_EQ(maximum(), before);
    uivwd(ctx, bar);
}

TEST_F(Tree, AResizeThatHidesTheCurrentRowScrollsItBack)
{
    children = {{"", {"a", "b", "c", "d", "e", "f"}}};
    make(1, 10 * line);
    ASSERT_EQ(uchtns(ctx, tree, find("f")), 0);
    ui_view_attrs size{};
    size.mask = 0x8;
    size.inner_width = 200;
    size.inner_height = uint16_t(2 * line);
    ASSERT_EQ(uivws(ctx, tree, &size), 0);
    drain();
    // f is row 5, so its lower edge is at 6 * line. A view of two lines has to start at 4 * line
    // to show it as its bottom row: with a line of 15 that is 75 - 30 + 15 = 60.
    EXPECT_EQ(state()->offset_y, 5 * line - 2 * line + line);
    size.inner_height = uint16_t(20 * line);
    ASSERT_EQ(uivws(ctx, tree, &size), 0);
    drain();
    // Twenty lines are more than the whole content, so nothing is left to scroll and the offset
    // returns to zero.
    EXPECT_EQ(state()->offset_y, 0);
}

TEST_F(Tree, AnOwnerThatDeletesThePressedNodeWhileItOpensEndsTheGesture)
{
    children = {{"", {"a", "b"}}};
    make(1);
    // Set after make(), because the root's opening would otherwise run it and hand the root to
    // uchtnd.
    on_open = [&](ucht_node *n) { uchtnd(ctx, tree, n); };
    events.clear();
    press(2, WIN_LBUTTONDBLCLK);
    EXPECT_TRUE(heard_of(UCHT_SELECTION).empty());
    EXPECT_EQ(find("a"), nullptr);
    EXPECT_EQ(uchtngr(ctx, tree)->first, find("b"));
    EXPECT_EQ(state()->current, nullptr);
}

TEST_F(Tree, AnOwnerThatDeletesTheShiftClickedNodeOnTheAnnouncementLeavesNoCurrentNode)
{
    children = {{"", {"a", "b"}}};
    make(2);
    press(2);
    win_key_input(WIN_KEYDOWN, 16, 0);
    on_open = nullptr;
    ucht_node *b = find("b");
    bool deleted = false;
    auto hook = [&](ut_context *, ui_event *event) {
        if (event->word[0] == UCHT_SELECTION && !deleted) {
            // The flag is set before the deletion, so an announcement sent from inside uchtnd does
            // not delete b a second time.
            deleted = true;
            uchtnd(ctx, tree, b);
        }
    };
    on_event = hook;
    press(line + 2);
    // The hook holds references to locals of this test, so it is removed before they go out of
    // scope.
    on_event = nullptr;
    win_key_input(WIN_KEYUP, 16, 0);
    drain();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(find("b"), nullptr);
    // b has been freed by now, so its pointer is compared but not followed.
    EXPECT_NE(state()->current, b);
}

TEST_F(Tree, AnIconRoutineThatDeletesItsNodeStopsTheDrawWalk)
{
    children = {{"", {"a", "b", "c"}}};
    std::vector<icon_call> calls;
    bool deleted = false;
    std::function<void(ucht_node *)> hook = [&](ucht_node *n) {
        if (!deleted) {
            deleted = true;
            uchtnd(ctx, tree, n);
        }
    };
    ucht_attrs extra{};
    extra.mask = 0x004;
    extra.icon = recording_icon;
    make(1, 200, extra);
    // The first drawing happens before the list and the hook are in place, so only the redraw
    // below is counted.
    drain();
    icon_calls = &calls;
    icon_hook = &hook;
    uivwad(ctx, tree, nullptr);
    drain();
    icon_hook = nullptr;
    icon_calls = nullptr;
    EXPECT_EQ(find("a"), nullptr);
    // the walk that freed "a" ends there; the damage of the deletion draws b and c once more
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].node, find("b"));
    EXPECT_EQ(calls[2].node, find("c"));
}

TEST_F(Tree, SettingsSurviveSaveAndLoad)
{
    // The view's settings go into the resource tree, from there to a file, back under another
    // name, and into a second view. The tree class is registered before the first of these steps.
    ASSERT_EQ(uchtreg(ctx), 0);
    ucht_attrs extra{};
    extra.mask = 0x002 | 0x008 | 0x010 | 0x020 | 0x040 | 0x100;
    extra.indent = 5;
    extra.iconindent = 0;
    extra.handlekeys = 0;
    extra.pathseparator = text("\\");
    extra.pathorder = 2;
    extra.vanishscroll = 1;
    make(2, 200, extra);
    ASSERT_EQ(remuvsv(ctx, tree, root, "tree"), 0);
    uint8_t stored = 0;
    EXPECT_EQ(remngu1(ctx, root, "tree.attrs.selectstyle", &stored), 0);
    EXPECT_EQ(stored, 2);
    // through a resource file on disk and back
    TemporaryFolder folder("htree");
    const std::string path = folder.file("tree.res");
    rem_file_request create{0x01, path.c_str(), 0, nullptr, nullptr, 0};
    rem_resource_file *file = remfcr(ctx, &create);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(remrcr(ctx, file, "tree", "view"), 0);
    ASSERT_EQ(remrsc(ctx, file, "tree", "view", root, "tree"), 0);
    ASSERT_EQ(remfco(ctx, file), 0);
    remfcl(ctx, file);
    rem_file_request reopen{0x03, path.c_str(), 0, nullptr, nullptr, 0};
    file = remfop(ctx, &reopen);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(remrgc(ctx, file, "tree", "view", root, "back"), 0);
    remfcl(ctx, file);
    ui_view *loaded = nullptr;
    ASSERT_EQ(remuvld(ctx, &loaded, content(), root, "back"), 0);
    ucht_attrs got{};
    // All settings except bit 0x001, the selection, which is not among the saved values compared
    // here.
    got.mask = 0x1FE;
    ASSERT_EQ(uchtg(ctx, loaded, &got), 0);
    EXPECT_EQ(got.indent, 5);
    EXPECT_EQ(got.iconindent, 0);
    EXPECT_EQ(got.handlekeys, 0);
    EXPECT_EQ(std::string(got.pathseparator.text, size_t(got.pathseparator.length)), "\\");
    EXPECT_EQ(got.pathorder, 2);
    EXPECT_EQ(got.selectstyle, 2);
    EXPECT_EQ(got.vanishscroll, 1);
    // No icon routine was set, so the loaded view has to come back with the standard one.
    EXPECT_EQ(got.icon, uchtdic);
    uchtf(ctx, &got);
}

}  // namespace
