// The outliner driven through the headless window system: its record and attributes, node
// classes and the dispatch order, nodes and display order, layout in the seven kinds, panes
// and their split bars, scrolling past 16-bit coordinates, painting into the window's raster,
// selection and the update-state word. The application allocator counts its blocks, so every
// test also shows that an outliner frees all it took.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dostrim.h"
#include "ut_keybind.h"
#include "outliner_internal.h"
#include "win.h"
#include "kolvane_drag.h"
#include "kolvane_controls.h"
#include "win_dc.h"

namespace {

// Blocks the application allocator has handed out and not yet got back. open() notes the value
// before it creates an outliner and close() compares it afterwards, so one block left over fails
// the test that caused it.
long g_blocks = 0;
void *count_alloc(void *, size_t size)
{
    ++g_blocks;
    return std::malloc(size);
}
void *count_realloc(void *, void *block, size_t size)
{
    // Only a reallocation from null makes a new block. Resizing an existing one replaces it, so
    // the count stays as it is.
    if (!block)
        ++g_blocks;
    return std::realloc(block, size);
}
void count_free(void *, void *block)
{
    // Freeing null is allowed and has to leave the count alone, otherwise it would hide a leaked
    // block.
    if (block)
        --g_blocks;
    std::free(block);
}

// What a node class hears, and how it answers.
struct Heard {
    std::vector<std::pair<uint32_t, std::string>> events;   // code, node label
    std::map<uint32_t, uint16_t> set_flags;                  // flags a handler sets per code
    std::map<uint32_t, int32_t> answers;                     // answers a handler gives per code
    std::map<std::string, std::pair<int, int>> sizes;        // measured sizes by label
    std::map<uint32_t, intptr_t> first_param;                // the last first parameter per code
    int frees = 0;
};

// Reads the label through the second item, which is where init_node puts the text. A null node
// gives an empty string, so the result of a query that found nothing can be compared without a
// check first.
const char *label_of(vusk_node *n) { return n ? n->items[1].text.text : ""; }

// Lays out each node as box slot plus text, the order that label_of() and the mouse tests depend
// on. The argument is the label; its pointer is stored without a copy, which is why the fixture
// keeps the strings in a vector that does not move them.
int init_node(ut_context *, ui_view *, vusk_class *, vusk_node *, void *argument, intptr_t, vusk_node_attrs *attrs)
{
    attrs->mask |= 0x10 | 0x01;
    attrs->item_count = 2;
    attrs->items[0] = vusk_item{};
    attrs->items[0].kind = 3;
    attrs->items[0].flags = 0x1;
    attrs->items[1] = vusk_item{};
    attrs->items[1].kind = 1;
    attrs->items[1].flags = 0x1 | 0x80;
    attrs->items[1].text = ui_string{static_cast<char *>(argument), -1, 0};
    attrs->user_data = 7;
    return 0;
}

// The handler of the common node class. It logs what it hears in the Heard record passed as user
// data, then answers as that record tells it to, so a test steers the class by filling maps
// instead of writing a handler of its own.
int handle_node(ut_context *, ui_view *, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *h = reinterpret_cast<Heard *>(user);
    const std::string label = label_of(e->node);
    // Painting, link and placement events are left out of the log. They are still counted in
    // first_param below and can still be answered through the maps.
    if (e->code != VUSK_PAINT && e->code != VUSK_LINK && e->code != VUSK_PLACED)
        h->events.push_back({e->code, label});
    if (e->code == VUSK_FREED)
        ++h->frees;
    h->first_param[e->code] = e->param[0];
    // Flag 0x1 marks an event as handled, which keeps the outliner from carrying out its default.
    // A test sets it for one code, for example VUSK_TOGGLE, and clears the map to get the default
    // back.
    if (auto f = h->set_flags.find(e->code); f != h->set_flags.end())
        e->flags |= f->second;
    // The answer is replaced only for codes with an entry; for the others the value that came with
    // the event stands, so a test has to state only the refusals it wants.
    if (auto a = h->answers.find(e->code); a != h->answers.end())
        e->answer = a->second;
    if (e->code == VUSK_MEASURE)
        if (auto s = h->sizes.find(label); s != h->sizes.end()) {
            // For a measure event the first parameter points to the bounds to fill in. The size
            // listed for the label is written there and the event marked as handled, so the layout
            // tests get exact heights that do not depend on a font.
            auto *bounds = reinterpret_cast<vusk_rect *>(e->param[0]);
            bounds->width = s->second.first;
            bounds->height = s->second.second;
            e->flags |= 0x1;
        }
    return 0;
}

// Runs an outliner in the root window with a counting allocator, one node class and an owner
// callback. SetUp stops short of creating the outliner: a test calls open(), perhaps with
// attributes, then make_root() and node(). It may call close() itself; otherwise TearDown does,
// and either way the block count is checked.
class Outliner : public ::testing::Test {
protected:
    ut_context *context = nullptr;
    ui_window *root = nullptr;
    ui_view *panel = nullptr;
    ui_view *view = nullptr;
    vusk_class *cls = nullptr;
    Heard heard;
    std::vector<uint32_t> owner_heard;
    // The extra parameter of the last user event or sensitivity event the owner saw. It may be a
    // pointer into the sender's data, so it is only good for comparison once the event is over.
    intptr_t owner_extra = 0;
    // Starts with all bits set, so that a reported word of zero differs from no report at all.
    uint32_t sensitivity = 0xFFFFFFFFu;
    std::vector<std::string> labels;   // stable texts for the nodes' items
    // The allocator's count just before open(), the value that close() expects to find again.
    long blocks_before = 0;

    // The callback shared by the views that shown_at() describes. It is static because the toolkit
    // takes a plain function, and it finds the fixture through the user pointer. Word 0 holds the
    // event code and, for the outliner's events, word 2 points to the vusk_event.
    static int owner(ut_context *, ui_event *event, void *user)
    {
        auto *self = static_cast<Outliner *>(user);
        self->owner_heard.push_back(uint32_t(event->word[0]));
        if ((event->word[0] == 0x8070 || event->word[0] == VUSK_SENSITIVITY) && event->word[2])
            self->owner_extra = reinterpret_cast<vusk_event *>(event->word[2])->param[3];
        // The word is copied while the event is being handled, because the pointer leads into the
        // sender's data.
        if (event->word[0] == VUSK_SENSITIVITY && self->owner_extra)
            self->sensitivity = *reinterpret_cast<uint32_t *>(self->owner_extra);
        return 0;
    }

    void SetUp() override
    {
        win_use_manual_clock();
        context = utcnc();
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        // The counting allocator is installed when the application starts, before any view exists.
        // A block taken through one allocator and returned through another would upset the count.
        ui_application_attrs app{};
        app.mask = 0x20;
        app.alloc = count_alloc;
        app.realloc = count_realloc;
        app.free = count_free;
        ASSERT_EQ(uiapst(context, &app), 0);
        ASSERT_EQ(uiwsst(context, nullptr), 0);
        ASSERT_EQ(uiwsgr(context, &root), 0);
        // The panel is larger than the outliner's usual 300 x 200, which leaves room below it for
        // the search field and the path list that later fixtures place at y 250.
        ui_view_attrs attrs = shown_at(0, 0, 600, 400);
        panel = uivwc(context, uidnvc(), uiwnzContentView(root), &attrs, nullptr);
        ASSERT_NE(panel, nullptr);
        drain();
        // Nodes point at the characters of these strings, so the vector must not grow past its
        // reserve while nodes live. The largest tree here has about 10,000 nodes, well inside it.
        labels.reserve(200000);
    }

    void TearDown() override
    {
        // A test that closed or destroyed its outliner has set view to null, and it is not
        // destroyed a second time. The panel goes after the outliner that stands on it.
        if (view)
            close();
        EXPECT_EQ(uivwd(context, panel), 0);
        drain();
        EXPECT_EQ(uiwssh(context), 0);
        EXPECT_EQ(uiapsh(context), 0);
        EXPECT_EQ(utcnd(context), 0);
    }

    ui_view_attrs shown_at(int x, int y, int width, int height)
    {
        ui_view_attrs attrs{};
        // Each bit makes the toolkit read one group of the fields below: 0x4 goes with the
        // position and 0x10 with the size, the two that open() takes out again when the outliner
        // is to choose its own size.
        attrs.mask = 0x1 | 0x4 | 0x10 | 0x40000000 | 0x80000000u;
        attrs.callback = owner;
        attrs.user_data = this;
        attrs.x = int16_t(x);
        attrs.y = int16_t(y);
        attrs.width = int16_t(width);
        attrs.height = int16_t(height);
        attrs.event_mask = 0xF;
        attrs.mask2 = 0x1;
        attrs.mapped = 1;
        return attrs;
    }

    // Runs the event loop until nothing is waiting. Destruction, painting and list notifications
    // are dispatched from here, so a test drains before it looks at their effects.
    void drain()
    {
        int quit = 0;
        ASSERT_EQ(uiwsrnb(context, &quit), 0);
    }

    // An outliner over the panel, sized when asked, with one node class.
    void open(vusk_attrs *attrs = nullptr, int width = 300, int height = 200, bool sized = true)
    {
        // The count is taken before the outliner is created, so its record, classes and nodes all
        // fall between this point and the check in close().
        blocks_before = g_blocks;
        ui_view_attrs base = shown_at(0, 0, width, height);
        // Without the position and size bits the width and height given above are not read.
        if (!sized)
            base.mask &= ~(0x4u | 0x10u);
        view = vuskc(context, panel, &base, attrs);
        ASSERT_NE(view, nullptr);
        vusk_class_attrs c{};
        c.mask = 0x1 | 0x8 | 0x10 | 0x20;
        c.name = "deopu";
        // The class carries the address of the fixture's Heard as an integer, and handle_node
        // casts it back. The fixture therefore has to outlive the class, which holds because
        // TearDown closes the outliner.
        c.user_data = reinterpret_cast<intptr_t>(&heard);
        c.init = init_node;
        c.handler = handle_node;
        cls = vuskcc(context, view, &c);
        ASSERT_NE(cls, nullptr);
        drain();
    }

    void close()
    {
        // The view is destroyed and the loop drained before the count is compared, since the
        // record is released only when the destruction is dispatched. Whatever a test got from the
        // application allocator has to be given back before this call.
        EXPECT_EQ(uivwd(context, view), 0);
        view = nullptr;
        drain();
        EXPECT_EQ(g_blocks, blocks_before);
    }

    vusk_outliner *record() { return vusk::record_of(context, view); }

    // Creates a node next to or below a relative. Position 1, the default, appends it as the last
    // child, so nodes made one after another appear in that order. A null relative makes a loose
    // node, which becomes the root once it is set as one.
    vusk_node *node(const std::string &label, vusk_node *relative, uint8_t position = 1)
    {
        // The label is stored first and the node gets a pointer to the stored copy. The caller's
        // string is often a temporary and would be gone before the node reads it.
        labels.push_back(label);
        return vusknc(context, view, cls, const_cast<char *>(labels.back().c_str()), relative, position);
    }

    vusk_node *make_root(bool hidden = false)
    {
        vusk_node *r = node("root", nullptr);
        vusk_attrs a{};
        a.mask = 0x10;
        a.root = r;
        EXPECT_EQ(vusks(context, view, &a), 0);
        // State 0x1 is the expanded bit and 0x2 the hidden bit. The root is opened here so that
        // its children take part in the layout.
        vusknsn(context, view, r, 0x1, 1);
        if (hidden)
            vusknsn(context, view, r, 0x2, 1);
        return r;
    }

    void set_kind(uint8_t kind)
    {
        vusk_attrs a{};
        a.mask = 0x1;
        a.direction = kind;
        ASSERT_EQ(vusks(context, view, &a), 0);
    }

    std::vector<std::string> order_of_selection()
    {
        // Passing null starts the query and passing a node asks for the one after it. The order is
        // the outliner's own, so this also shows the effect of the ascend attribute.
        std::vector<std::string> out;
        for (vusk_node *n = vuskgs(context, view, nullptr); n; n = vuskgs(context, view, n))
            out.push_back(label_of(n));
        return out;
    }
};

// ---- Record, attributes and lifecycle -------------------------------------------------------

TEST_F(Outliner, NewOutlinerIs25LargerThanItsEmptyContentWithOnePaneAndHiddenHandles)
{
    // Created without position and size bits, the outliner has to work out its own size: 0 for the
    // empty content plus 25 in each direction.
    open(nullptr, 0, 0, false);
    ui_view_attrs size{};
    size.mask = 0x10;
    uivwg(context, view, &size);
    vusk_attrs got{};
    got.mask = 0x1 | 0x2000;
    ASSERT_EQ(vuskg(context, view, &got), 0);
    EXPECT_EQ(got.content_width, 0);
    EXPECT_EQ(got.content_height, 0);
    EXPECT_EQ(size.width, 25);
    EXPECT_EQ(size.height, 25);
    EXPECT_EQ(got.direction, 4);
    EXPECT_EQ(record()->pane_count, 1);
    // The split handles exist from the start but stay unmapped, because no split mode was asked
    // for.
    for (ui_view *handle : {record()->vertical_handle, record()->horizontal_handle}) {
        ui_view_attrs shown{};
        shown.mask = 0x80000000u;
        shown.mask2 = 0x1;
        uivwg(context, handle, &shown);
        EXPECT_EQ(shown.mapped, 0);
    }
    EXPECT_EQ(record()->horizontal_scale, 1.0);
    EXPECT_EQ(record()->vertical_scale, 1.0);
}

TEST_F(Outliner, AnIndentSetOnceSurvivesFontChangesAndFontsBeforeItRecomputeIt)
{
    open();
    // box look (look 3, kind 4): 9 + (13 - 9) / 2 + 8
    EXPECT_EQ(record()->indent, 19);
    vusk_attrs a{};
    a.mask = 0x1000;
    a.indent = 31;
    ASSERT_EQ(vusks(context, view, &a), 0);
    // Setting fonts recomputes the values that derive from them. The indent was set by hand just
    // before and is exempt from that, while the scroll increment was never set and still follows
    // the first font.
    vusk_attrs fonts{};
    fonts.mask = 0x100000;
    fonts.fonts[0] = fonts.fonts[1] = uiwsgf(context);
    fonts.font_count = 2;
    ASSERT_EQ(vusks(context, view, &fonts), 0);
    EXPECT_EQ(record()->indent, 31);
    // the increments follow the first font until they are set
    EXPECT_EQ(record()->vsbincrement, record()->fonts[0].line_spacing);
    EXPECT_GT(record()->vsbincrement, 0);
}

TEST_F(Outliner, TheBoxLookFollowsTheKindInLookThree)
{
    open();
    EXPECT_TRUE(record()->flags & OF_BOX_LOOK);
    // The look stays at 3 throughout and only the kind changes. The flag and the box width that
    // goes with it, 10 without the box look and 9 with it, are worked out anew at each change and
    // not just at creation.
    set_kind(2);
    EXPECT_FALSE(record()->flags & OF_BOX_LOOK);
    EXPECT_EQ(record()->box_width, 10);
    set_kind(4);
    EXPECT_TRUE(record()->flags & OF_BOX_LOOK);
    EXPECT_EQ(record()->box_width, 9);
}

TEST_F(Outliner, UnknownMaskBitsAreIgnoredAndTheCallStillRefreshes)
{
    open();
    vusk_node *r = make_root();
    node("a", r);
    // Adding a node only marks the layout as out of date. The attribute call below does the
    // refresh even though none of its mask bits means anything to it, which is how the mark gets
    // cleared.
    EXPECT_EQ(record()->layout_dirty, 1);
    vusk_attrs a{};
    a.mask = 0x80000000u | 0x08000000u;
    EXPECT_EQ(vusks(context, view, &a), 0);
    EXPECT_EQ(record()->layout_dirty, 0);
    EXPECT_GT(record()->content_height, 0);
}

TEST_F(Outliner, DestroyingTheViewFreesEveryNodeThroughItsClassOnce)
{
    open();
    vusk_node *r = make_root();
    // Three parents with one child each and the root make seven nodes. The count is read after
    // close(), since the freed events come while the destruction is dispatched.
    for (int i = 0; i < 3; ++i)
        node("c" + std::to_string(i), node("p" + std::to_string(i), r));
    close();
    EXPECT_EQ(heard.frees, 7);
}

// A superclass or class that refuses its destruction while the outliner goes is freed anyway,
// once: the allocator's count returns to where it was (checked by close()).
TEST_F(Outliner, RefusingDestroyCallbacksDoNotStopTheOutlinersDestruction)
{
    open();
    // Static because the callbacks are lambdas without a capture, as a plain function pointer
    // requires. It is set to zero again on the next line, for the initialiser would not run a
    // second time if the test were repeated.
    static int asked = 0;
    asked = 0;
    vusk_superclass_attrs s{};
    s.mask = 0x1 | 0x10;
    s.name = "DE";
    // The comma expression counts the call and then returns 5. A result other than zero refuses
    // the destruction and comes back to the caller, and the superclass can still be found by its
    // name afterwards.
    s.destroy = [](ut_context *, ui_view *, vusk_superclass *, intptr_t) { return ++asked, 5; };
    vusk_superclass *de = vuskscr(context, view, &s);
    ASSERT_NE(de, nullptr);
    EXPECT_EQ(vusksdt(context, view, de), 5);
    EXPECT_EQ(vusksfd(context, view, "DE"), de);
    vusk_class_attrs c{};
    c.mask = 0x1 | 0x40;
    c.name = "deoxx";
    c.destroy = [](ut_context *, ui_view *, vusk_class *, intptr_t) { return ++asked, 5; };
    vusk_class *refusing = vuskcc(context, view, &c);
    EXPECT_EQ(vuskcd(context, view, refusing), 5);
    node("kept", make_root());
    close();
    // Each callback runs twice: once for the explicit destruction that it refuses, and once more
    // when the outliner goes and its refusal no longer counts. Two callbacks asked twice make
    // four.
    EXPECT_EQ(asked, 4);
}

// ---- Node classes and dispatch ----------------------------------------------------------------

TEST_F(Outliner, ClassNamesAreFoundWholeOnly)
{
    open();
    EXPECT_EQ(vuskcfd(context, view, "deopu"), cls);
    // "deo" is the beginning of "deopu" and still finds nothing, so the comparison takes in the
    // whole name. A null name finds nothing either.
    EXPECT_EQ(vuskcfd(context, view, "deo"), nullptr);
    EXPECT_EQ(vuskcfd(context, view, nullptr), nullptr);
    EXPECT_EQ(vuskcgo(context, cls), view);
}

TEST_F(Outliner, AHandledToggleIsNotCarriedOut)
{
    open();
    vusk_node *r = make_root();
    vusk_node *p = node("p", r);
    node("c", p);
    vusknsn(context, view, p, 0x1, 0);
    // With the handled flag set by the class, the toggle event ends there and the node stays
    // collapsed. Once the map is cleared, the same event reaches the default, which sets the
    // expanded bit.
    heard.set_flags[VUSK_TOGGLE] = 0x1;
    ASSERT_EQ(vuskese(context, view, p, VUSK_TOGGLE, 0, 0, 0, nullptr, 0, nullptr), 0);
    EXPECT_FALSE(p->state & 0x1);
    heard.set_flags.clear();
    ASSERT_EQ(vuskese(context, view, p, VUSK_TOGGLE, 0, 0, 0, nullptr, 0, nullptr), 0);
    EXPECT_TRUE(p->state & 0x1);
}

TEST_F(Outliner, UserEventsPassThroughToTheOwnerAndRingTheBellWhenUnclaimed)
{
    open();
    // Only the address of this variable matters. It goes in as the extra parameter and is compared
    // with what the owner received, which shows that the pointer was passed on unchanged.
    int marker = 0;
    const int before = win_beep_count();
    int32_t out[2] = {-1, -1};
    ASSERT_EQ(vuskese(context, view, nullptr, 0x8070, 0, 0, 0, &marker, 0, out), 0);
    EXPECT_EQ(win_beep_count() - before, 1);
    ASSERT_FALSE(owner_heard.empty());
    EXPECT_EQ(owner_heard.back(), 0x8070u);
    EXPECT_EQ(owner_extra, reinterpret_cast<intptr_t>(&marker));
    // a user event carries a selection array and the command flag
    EXPECT_TRUE(out[0] & 0x20);
}

TEST_F(Outliner, TheDefaultClassSeesEventsFirstUnlessItsSuperclassIsTheNodes)
{
    open();
    // Static for the sake of the lambda below, which can capture nothing because it is stored as a
    // plain function pointer.
    static std::vector<std::string> order;
    order.clear();
    vusk_class_attrs d{};
    d.mask = 0x1 | 0x20;
    d.name = "default";
    d.handler = [](ut_context *, ui_view *, vusk_class *, vusk_event *e, intptr_t) {
        if (e->code == 0x8070)
            order.push_back("default");
        return 0;
    };
    vusk_class *dc = vuskcc(context, view, &d);
    vusk_attrs a{};
    a.mask = 0x4000000;
    // The default class is asked before the node's own class, but only if the two have different
    // superclasses. At first both have none, which counts as equal, so the first event does not
    // reach it.
    a.default_class = dc;
    vusks(context, view, &a);
    vusk_node *n = node("n", make_root());
    heard.events.clear();
    vuskese(context, view, n, 0x8070, 0, 0, 0, nullptr, 0, nullptr);
    EXPECT_TRUE(order.empty());   // neither class has a superclass: the same one
    vusk_superclass_attrs s{};
    s.mask = 0x1;
    s.name = "other";
    // The superclass is assigned directly in the class record. From here on it differs from the
    // node class's null superclass, and the same event now reaches the default class.
    dc->superclass = vuskscr(context, view, &s);
    vuskese(context, view, n, 0x8070, 0, 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(order, std::vector<std::string>{"default"});
}

// ---- Nodes and display order --------------------------------------------------------------------

TEST_F(Outliner, ImpossibleAttachmentsFailAndTheNodeIsFreedAfterItsFreedEvent)
{
    open();
    vusk_node *loose = node("loose", nullptr);
    ASSERT_NE(loose, nullptr);
    struct Case {
        vusk_node *relative;
        uint8_t position;
    } cases[] = {{loose, 2}, {loose, 3}, {loose, 4}, {loose, 9}};
    // The loose node has no parent, and positions 2, 3 and 4 against it fail just as the unknown
    // position 9 does. A failed creation returns null but has already run the class's init, so the
    // half-made node must still get its one freed event.
    for (const Case &c : cases) {
        heard.frees = 0;
        EXPECT_EQ(node("x", c.relative, c.position), nullptr) << int(c.position);
        EXPECT_EQ(heard.frees, 1) << int(c.position);
    }
    EXPECT_EQ(vusknat(context, view, loose, 1, nullptr), 1);
    // a parentless node other than the root is its creator's to destroy
    vusknd(context, view, loose);
}

TEST_F(Outliner, PreOrderAndDisplayOrderWalks)
{
    open();
    vusk_node *r = make_root();
    // The declarators of one statement are evaluated from left to right, so a becomes the first
    // child and b the second. Many tests here rely on that for their sibling order.
    vusk_node *a = node("a", r), *b = node("b", r);
    vusk_node *a1 = node("a1", a), *a2 = node("a2", a);
    EXPECT_EQ(vuskngn(context, view, a1, 5), a);      // previous in pre-order of a first child
    EXPECT_EQ(vuskngn(context, view, b, 5), a2);      // the deepest last descendant before it
    EXPECT_EQ(vuskngn(context, view, b, 4), nullptr); // past the last node
    EXPECT_EQ(vuskngn(context, view, a2, 4), b);
    EXPECT_EQ(vuskngn(context, view, a, 7), b);       // a is collapsed: its children are skipped
    EXPECT_EQ(vuskngn(context, view, a, 8), nullptr);
    // Hiding a1 takes it out of the display order without detaching it, so the first shown child
    // of a is now a2.
    vusknsn(context, view, a1, 0x2, 1);
    EXPECT_EQ(vusknhn(context, view, a, 0), a2);      // first shown child
}

TEST_F(Outliner, VisibilityDependsOnAncestorsNotOnTheRoot)
{
    open();
    vusk_node *r = make_root();
    vusk_node *a = node("a", r), *a1 = node("a1", a), *a11 = node("a11", a1);
    // a1 is open but its parent a is not, so a11 is out of sight: each ancestor below the root has
    // to be expanded, not just the nearest one.
    vusknsn(context, view, a1, 0x1, 1);
    EXPECT_EQ(vuskniv(context, view, a11), 0);   // a is collapsed
    vusknsn(context, view, a, 0x1, 1);
    EXPECT_EQ(vuskniv(context, view, a11), 1);
    vusknsn(context, view, r, 0x1, 0);
    EXPECT_EQ(vuskniv(context, view, a11), 1);   // the root's own state does not matter
}

TEST_F(Outliner, DestroyingThePendingNodeMovesItToANeighbour)
{
    open();
    vusk_node *r = make_root();
    vusk_node *a = node("a", r), *b = node("b", r), *c = node("c", r);
    vusk_node *only = node("only", a);
    vuskuss(context, view, 0x1, 1);
    // the next sibling first, then the previous one, then the parent
    vusknd(context, view, a);
    EXPECT_EQ(record()->pending_node, b);
    vusknd(context, view, c);
    (void)only;
    // The pending node is set by hand to a last sibling. c2 has no sibling after it, so the one
    // before it, b, takes over.
    record()->pending_node = c = node("c2", r);
    vusknd(context, view, c);
    EXPECT_EQ(record()->pending_node, b);
    record()->pending_node = b;
    // b is the only child left, so there is no sibling on either side and the root becomes the
    // pending node.
    vusknd(context, view, b);
    EXPECT_EQ(record()->pending_node, r);
    vuskuss(context, view, 0, 1);
}

TEST_F(Outliner, CopyingStateBetweenDifferentShapesCopiesTheCommonPrefix)
{
    open();
    vusk_node *r = make_root();
    vusk_node *s = node("s", r), *t = node("t", r);
    vusk_node *s1 = node("s1", s), *s2 = node("s2", s), *s11 = node("s11", s1);
    vusk_node *t1 = node("t1", t);
    // Each source node gets a bit of its own, which shows in the copy where a state came from. s
    // pairs with t and s1 with t1; s2 and s11 find no partner, and the copy must not create nodes
    // for them.
    s->state = 0x1 | 0x200;
    s1->state = 0x1 | 0x400;
    s2->state = 0x800;
    s11->state = 0x1000;
    vusknce(context, view, s, t);
    EXPECT_EQ(t->state, 0x1u | 0x200u);
    EXPECT_EQ(t1->state, 0x1u | 0x400u);   // t1 has no children: s11 has no partner
    EXPECT_EQ(t1->first_child, nullptr);
}

TEST_F(Outliner, ExpandBoxStatesAndCollapsingASubtreeMovesTheSelectionUp)
{
    open();
    vusk_node *r = make_root();
    vusk_node *p = node("p", r), *c = node("c", p);
    // vuskngs tells the state of the expand box: 2 for a closed node with children, 1 for an open
    // one. Mode 3 of vuskne opens a node and mode 4 closes it.
    EXPECT_EQ(vuskngs(context, view, p), 2);
    EXPECT_EQ(vuskne(context, view, c, 3), 0);   // a leaf: nothing to expand
    EXPECT_EQ(vuskne(context, view, p, 3), 0);
    EXPECT_EQ(vuskngs(context, view, p), 1);
    vuskns(context, view, c, 1, 1);
    EXPECT_EQ(vusknis(context, view, c), 1);
    // Closing p would leave the selection on a node that can no longer be seen, so it moves from c
    // to p.
    vuskne(context, view, p, 4);
    EXPECT_EQ(vusknis(context, view, c), 0);
    EXPECT_EQ(vusknis(context, view, p), 1);
}

// A press on a pane: on the expand box the node opens and closes, on its text it is selected,
// and a double click there opens it too.
TEST_F(Outliner, ClicksOnAPaneOpenCloseAndSelectTheNodeUnderThem)
{
    open();
    vusk_node *r = make_root();
    vusk_node *p = node("parent", r), *c = node("child", p);
    (void)c;
    vuskrf(context, view, 1);
    const vusk_pane &pane = record()->panes[0];
    // Sends a press and a release to the middle of an item. Item positions are in outliner
    // coordinates, and base plus origin turns them into the pane's own. Both references stay bound
    // to live data, so a later press uses the positions of the layout at that time.
    auto press = [&](const vusk_item &it, int clicks) {
        ui_event e{};
        e.word[0] = UIEV_BUTTON_DOWN;
        e.word[1] = reinterpret_cast<uintptr_t>(pane.content);
        e.word[2] = uintptr_t(uint16_t(it.x + it.width / 2 + pane.base_x + pane.origin_x));
        e.word[3] = uintptr_t(uint16_t(it.y + it.height / 2 + pane.base_y + pane.origin_y));
        e.word[4] = 1;
        e.word[5] = uintptr_t(clicks);
        uiedvw(context, pane.content, &e);
        // The same event goes out again as the release, with the click count back at zero.
        e.word[0] = UIEV_BUTTON_UP;
        e.word[5] = 0;
        uiedvw(context, pane.content, &e);
    };
    ASSERT_EQ(vuskngs(context, view, p), 2);
    // The box flips on every single click, from 2 to 1 and back. A single click on the text
    // selects without touching the box, and only the double click at the end opens the node.
    press(p->items[0], 1);
    EXPECT_EQ(vuskngs(context, view, p), 1);
    press(p->items[0], 1);
    EXPECT_EQ(vuskngs(context, view, p), 2);
    press(p->items[1], 1);
    EXPECT_EQ(vusknis(context, view, p), 1);
    EXPECT_EQ(vuskngs(context, view, p), 2);
    press(p->items[1], 2);
    EXPECT_EQ(vuskngs(context, view, p), 1);
}

// ---- Layout ----------------------------------------------------------------------------------

TEST_F(Outliner, ContentHeightOf65024GivesVerticalScaleOneHalf)
{
    vusk_attrs a{};
    // Mask 0x40 goes with the two spacing values. With both at zero the content height is the
    // plain sum of the node heights, which lets the test hit an exact figure.
    a.mask = 0x40;
    a.inspwd = 0;
    a.inspht = 0;
    open(&a);
    vusk_node *r = make_root(true);
    heard.sizes["root"] = {0, 0};
    // 254 rows of 256 make 65024. The scroll range is limited to 32512, so the vertical scale
    // becomes 32512 / 65024 = 0.5, while the width of 50 fits and keeps the scale 1.0.
    for (int i = 0; i < 254; ++i) {
        const std::string label = "n" + std::to_string(i);
        heard.sizes[label] = {50, 256};
        node(label, r);
    }
    ASSERT_EQ(vuskrf(context, view, 1), 0);
    EXPECT_EQ(record()->content_height, 65024);
    EXPECT_DOUBLE_EQ(record()->vertical_scale, 0.5);
    EXPECT_DOUBLE_EQ(record()->horizontal_scale, 1.0);
}

TEST_F(Outliner, DisplayLevelOneLaysOutOnlyTheRoot)
{
    vusk_attrs a{};
    a.mask = 0x8;
    // One display level leaves room for the root alone, although the root is expanded and has a
    // child.
    a.displaylevel = 1;
    open(&a);
    vusk_node *r = make_root();
    vusk_node *c = node("c", r);
    ASSERT_EQ(vuskrf(context, view, 1), 0);
    EXPECT_EQ(record()->content_height, r->bounds.height);
    EXPECT_EQ(record()->bottom_node, c);   // visited, but given no room
    EXPECT_EQ(c->bounds.width, 0);
}

TEST_F(Outliner, AChildlessNodeLosesItsExpandedBitButTheRootKeepsIt)
{
    open();
    vusk_node *r = make_root();
    ASSERT_EQ(vuskrf(context, view, 1), 0);
    EXPECT_TRUE(r->state & 0x1);
    vusk_node *c = node("c", r);
    // The expanded bit is put on a leaf by hand. The next layout takes it away because there is
    // nothing below to show, whereas the childless root kept its own in the first layout.
    c->state |= 0x1;
    ASSERT_EQ(vuskrf(context, view, 1), 0);
    EXPECT_FALSE(c->state & 0x1);
}

// A shown root's spacing is not part of the content height: the list starts that much higher,
// so that its last row lies inside the content and can be scrolled to.
TEST_F(Outliner, TheLastRowOfAListWithAShownRootEndsWithTheContent)
{
    open();
    vusk_node *r = make_root();
    vusk_node *last = nullptr;
    for (int i = 0; i < 40; ++i)
        last = node("n" + std::to_string(i), r);
    // These are the three kinds that place nodes in a single column, where the last child of the
    // root is also the lowest row.
    for (uint8_t kind : {4, 6, 7}) {
        set_kind(kind);
        ASSERT_EQ(vuskrf(context, view, 1), 0);
        EXPECT_EQ(last->bounds.y + last->bounds.height, record()->toplefty + record()->content_height) << int(kind);
        EXPECT_EQ(r->bounds.y, record()->toplefty) << int(kind);
        // Scrolls pane 0 until the last row shows. Adding base and origin gives the row's bottom
        // edge in the pane, which may not lie below the visible height.
        vuskas(context, record(), 0, &last->bounds);
        const vusk_pane &p = record()->panes[0];
        EXPECT_LE(last->bounds.y + last->bounds.height + p.base_y + p.origin_y, p.visible_height) << int(kind);
    }
}

TEST_F(Outliner, AHiddenRootAddsNoIndentationInTheListTree)
{
    open();
    vusk_node *r = make_root();
    vusk_node *c = node("c", r);
    vuskrf(context, view, 1);
    // Copied now, because the layout after hiding the root overwrites the child's bounds. A shown
    // root moves its child right by the indent plus the horizontal spacing; a hidden one leaves it
    // at 0.
    const int32_t shown_x = c->bounds.x;
    vusknsn(context, view, r, 0x2, 1);
    vuskrf(context, view, 1);
    EXPECT_EQ(c->bounds.x, 0);
    EXPECT_EQ(shown_x, record()->indent + record()->inspwd);
}

TEST_F(Outliner, RootAlignTwoCentresANodeOverItsChildrenInTheChart)
{
    open();
    set_kind(2);
    vusk_attrs a{};
    a.mask = 0x2;
    a.rootalign = 2;
    vusks(context, view, &a);
    vusk_node *r = make_root();
    vusk_node *first = node("first child", r), *last = nullptr;
    node("second child", r);
    last = node("third child", r);
    vuskrf(context, view, 1);
    // The middle of the root is compared with the point halfway between the left edge of the first
    // child and the right edge of the last. Children from 0 to 140 give 70. Both halves are
    // integer divisions, hence the tolerance of one pixel.
    const int32_t centre = r->bounds.x + r->bounds.width / 2;
    const int32_t children = (first->bounds.x + last->bounds.x + last->bounds.width) / 2;
    EXPECT_LE(std::abs(centre - children), 1);
    EXPECT_GT(first->bounds.y, r->bounds.y + r->bounds.height);
}

// Every kind lays the same small tree out without overlapping boxes, and the kinds differ
// in where a child stands against its parent.
TEST_F(Outliner, EveryKindPlacesChildrenWhereItsRuleSays)
{
    open();
    vusk_node *r = make_root();
    vusk_node *a = node("alpha", r), *b = node("beta", r);
    node("a one", a);
    node("b one", b);
    // Both branches are opened so that each has a child with a place of its own in the layout.
    vusknsn(context, view, a, 0x1, 1);
    vusknsn(context, view, b, 0x1, 1);
    struct Case {
        uint8_t kind;
        bool child_right;   // the first child starts right of its parent's right edge
        bool child_below;   // the first child starts below its parent's bottom edge
    } cases[] = {{1, true, false}, {2, false, true}, {3, false, true}, {4, false, true},
                 {5, false, true}, {6, false, true}, {7, false, true}};
    for (const Case &c : cases) {
        set_kind(c.kind);
        ASSERT_EQ(vuskrf(context, view, 1), 0);
        const vusk_node *child = a->first_child;
        EXPECT_EQ(child->bounds.x >= a->bounds.x + a->bounds.width, c.child_right) << int(c.kind);
        EXPECT_EQ(child->bounds.y >= a->bounds.y + a->bounds.height, c.child_below) << int(c.kind);
        // Two boxes overlap only if their ranges meet on both axes at once, so the four
        // comparisons together describe an overlap and must not all hold.
        EXPECT_FALSE(a->bounds.x < b->bounds.x + b->bounds.width && b->bounds.x < a->bounds.x + a->bounds.width &&
                     a->bounds.y < b->bounds.y + b->bounds.height && b->bounds.y < a->bounds.y + a->bounds.height)
            << int(c.kind);
        EXPECT_GT(record()->content_width, 0);
    }
}

// ---- Panes and scrolling -----------------------------------------------------------------------

TEST_F(Outliner, ATreeFarTallerThan16BitCoordinatesScrollsToItsLastNode)
{
    // Spacing and root take no room here, so 1000 nodes of 100 add up to 100000, about three times
    // what a signed 16-bit coordinate can hold.
    vusk_attrs a{};
    a.mask = 0x40;
    a.inspwd = 0;
    a.inspht = 0;
    open(&a);
    vusk_node *r = make_root(true);
    heard.sizes["root"] = {0, 0};
    vusk_node *last = nullptr;
    for (int i = 0; i < 1000; ++i) {
        const std::string label = "n" + std::to_string(i);
        heard.sizes[label] = {80, 100};
        last = node(label, r);
    }
    ASSERT_EQ(vuskrf(context, view, 1), 0);
    ASSERT_EQ(record()->content_height, 100000);
    vuskas(context, record(), 0, &last->bounds);
    const vusk_pane &p = record()->panes[0];
    // The last node starts at 99900 in the outliner. Only the sum of base and origin brings it
    // back into the pane; neither part means anything by itself.
    const int32_t shown_at = last->bounds.y + p.base_y + p.origin_y;
    EXPECT_GE(shown_at, 0);
    EXPECT_LE(shown_at + last->bounds.height, p.visible_height);
    EXPECT_NE(p.base_y, 0);   // the base carries what the 16-bit origin cannot
    ui_scrollbar_attrs bar{};
    bar.mask = 0x1 | 0x4;
    uisbg(context, p.vertical_bar, &bar);
    // The bar's range stays at 32512 however tall the tree is; the vertical scale makes up for the
    // difference.
    EXPECT_EQ(bar.maximum, 32512);
}

TEST_F(Outliner, APaneLargerThanTheTreeShowsOffsetZeroAndADisabledBar)
{
    open();
    vusk_node *r = make_root();
    node("a", r);
    vuskrf(context, view, 1);
    // Asks for a vertical offset of -500 in a pane that already shows the whole tree. The request
    // is cut back to 0, and the bar, having nothing to scroll, is disabled.
    vuskac(context, record(), 0, record()->panes[0].visible_width, record()->panes[0].visible_height, 0, -500);
    vusk_attrs got{};
    got.mask = 0x2000;
    vuskg(context, view, &got);
    EXPECT_EQ(got.scroll_y, 0);
    ui_view_attrs enabled{};
    enabled.mask = 0x1000;
    uivwg(context, record()->panes[0].vertical_bar, &enabled);
    EXPECT_EQ(enabled.enabled, 0);
}

// Opens the outliner in its own SetUp with split mode 1 and 500 x 300 in size, so its tests start
// with a finished view and do not call open() themselves.
class SplitOutliner : public Outliner {
protected:
    // Drags a handle or a separator. The points are given in the outliner's coordinates and the
    // bar's position is subtracted, since a mouse event carries coordinates of the view it goes
    // to. The release uses the position read before the press.
    void press_and_release(ui_view *bar, int16_t from_x, int16_t from_y, int16_t to_x, int16_t to_y)
    {
        ui_view_attrs at{};
        at.mask = 0x4;
        uivwg(context, bar, &at);
        ui_event e{};
        e.word[0] = UIEV_BUTTON_DOWN;
        e.word[1] = reinterpret_cast<uintptr_t>(bar);
        e.word[2] = uint16_t(from_x - at.x);
        e.word[3] = uint16_t(from_y - at.y);
        e.word[4] = 1;
        e.word[5] = 1;
        uiedvw(context, bar, &e);
        e.word[0] = UIEV_BUTTON_UP;
        e.word[2] = uint16_t(to_x - at.x);
        e.word[3] = uint16_t(to_y - at.y);
        uiedvw(context, bar, &e);
        // The drain lets the new pane arrangement settle before the test reads the record.
        drain();
    }
    bool mapped(ui_view *v)
    {
        ui_view_attrs shown{};
        shown.mask = 0x80000000u;
        shown.mask2 = 0x1;
        uivwg(context, v, &shown);
        return shown.mapped != 0;
    }
    void SetUp() override
    {
        // The base sets up the window system and the panel on which open() below puts the
        // outliner.
        Outliner::SetUp();
        vusk_attrs a{};
        a.mask = 0x4000;
        a.splitmode = 1;
        open(&a, 500, 300);
    }
};

TEST_F(SplitOutliner, DraggingTheVerticalHandleSplitsAtTheReleasePointAndHidesTheOtherHandle)
{
    vusk_outliner *o = record();
    EXPECT_TRUE(mapped(o->vertical_handle));
    EXPECT_TRUE(mapped(o->horizontal_handle));
    press_and_release(o->vertical_handle, 2, 100, 200, 100);
    ASSERT_EQ(o->pane_count, 2);
    // The left pane ends exactly at the release point, the separator takes five pixels, and the
    // right pane runs from 205 to the full width of 500. Once the view is split this way, the
    // handle for the other direction is hidden.
    EXPECT_EQ(o->panes[0].x + o->panes[0].width, 200);
    EXPECT_EQ(o->panes[1].x, 205);
    EXPECT_EQ(o->panes[1].x + o->panes[1].width, 500);
    EXPECT_FALSE(mapped(o->horizontal_handle));
    EXPECT_TRUE(mapped(o->vertical_handle));
}

TEST_F(SplitOutliner, EightPanesHideBothHandlesAndTheSecondLastBarPastTheLastPaneRemovesIt)
{
    vusk_outliner *o = record();
    // Seven drags released at 60, 120 and so on up to 420 cut the view into eight panes. That is
    // the limit, so the handle that did the splitting disappears as well.
    for (int i = 0; i < 7; ++i)
        press_and_release(o->vertical_handle, 2, 100, int16_t(60 * (i + 1)), 100);
    ASSERT_EQ(o->pane_count, 8);
    EXPECT_FALSE(mapped(o->vertical_handle));
    EXPECT_FALSE(mapped(o->horizontal_handle));
    // Both widths are copied before the drag, because the pane records are rewritten when the last
    // pane goes.
    const int32_t before = o->panes[6].width, removed = o->panes[7].width;
    press_and_release(o->panes[6].separator, int16_t(o->panes[6].x + o->panes[6].width + 1), 100, 520, 100);
    ASSERT_EQ(o->pane_count, 7);
    // Releasing at 520 lies past the right edge at 500, so the last pane is squeezed out. Its
    // neighbour takes over its width and the five pixels of the separator between them: 55 and 75
    // would become 135.
    EXPECT_EQ(o->panes[6].width, before + removed + 5);
    EXPECT_EQ(o->panes[6].separator, nullptr);
    EXPECT_TRUE(mapped(o->vertical_handle));
}

// ---- Selection -----------------------------------------------------------------------------------

TEST_F(Outliner, RangeSelectionAcrossParentsWorksOnlyInTheListKinds)
{
    open();
    vusk_node *r = make_root();
    vusk_node *a = node("a", r), *b = node("b", r);
    node("a1", a);
    vusk_node *b1 = node("b1", b);
    // Opens the whole tree, so that b1 is a shown node and can be the end of a range.
    vuskne(context, view, r, 1);
    for (uint8_t kind : {1, 2, 3, 4, 5, 6, 7}) {
        set_kind(kind);
        vuskrf(context, view, 1);
        // Mode 1 replaces the selection, which also removes what the previous kind left behind,
        // and makes a the anchor. Mode 3 then extends from that anchor to b1.
        vuskns(context, view, a, 1, 1);
        vuskns(context, view, b1, 3, 1);
        const bool list = kind == 4 || kind == 6 || kind == 7;
        // the anchor's siblings before the end node: a and b (b lies above b1)
        EXPECT_EQ(vusknis(context, view, b), list ? 1 : 0) << int(kind);
        EXPECT_EQ(vusknis(context, view, b1), 0) << int(kind);
        EXPECT_EQ(vusknis(context, view, a), 1) << int(kind);
    }
}

TEST_F(Outliner, SelectingAListTogglesRepeatsAndQueriesComeInDisplayOrder)
{
    open();
    vusk_node *r = make_root();
    vusk_node *a = node("a", r), *b = node("b", r), *c = node("c", r);
    vuskrf(context, view, 1);
    // Naming the same node twice in one list selects it and deselects it again, so it ends up
    // unselected.
    vusk_node *twice[] = {b, b};
    EXPECT_EQ(vuskss(context, view, twice, 2), 0);
    EXPECT_EQ(vusknis(context, view, b), 0);
    // The list is given out of order on purpose; the query returns the nodes in the order in which
    // they are displayed.
    vusk_node *list[] = {c, a, b};
    vuskss(context, view, list, 3);
    EXPECT_EQ(order_of_selection(), (std::vector<std::string>{"a", "b", "c"}));
    vusk_attrs down{};
    down.mask = 0x8000;
    down.ascend = 0;
    vusks(context, view, &down);
    // Mode 2 toggles: the first call takes a out of the selection and the second puts it back. All
    // three are selected again, now reported from the bottom up because ascend is 0.
    vuskns(context, view, a, 2, 1);
    vuskns(context, view, a, 2, 1);
    EXPECT_EQ(order_of_selection(), (std::vector<std::string>{"c", "b", "a"}));
    int32_t count = 0;
    vusk_node **array = vuskgsa(context, view, &count, 0, 1, 0);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(count, 3);
    // The array has one entry more than the count, a closing null, so it can be walked either way.
    // It belongs to the caller, who returns it through vuskfre.
    EXPECT_EQ(array[3], nullptr);
    vuskfre(context, nullptr, array);
    EXPECT_EQ(vuskss(context, view, list, 0), 0);
}

TEST_F(Outliner, AClassRefusingMaySelectKeepsTheSelection)
{
    open();
    vusk_node *r = make_root();
    vusk_node *a = node("a", r), *b = node("b", r);
    vuskns(context, view, a, 1, 1);
    // The class now answers the question whether a node may be selected with no. The question has
    // to come before the old selection is dropped, or a refusal would leave nothing selected.
    heard.answers[VUSK_MAY_SELECT] = 0;
    vuskns(context, view, b, 1, 1);
    EXPECT_EQ(vusknis(context, view, a), 1);
    EXPECT_EQ(vusknis(context, view, b), 0);
    heard.answers.clear();
    vuskns(context, view, r, 1, 1);   // the root cannot be selected: single mode clears
    EXPECT_EQ(vuskgrs(context, view), nullptr);
}

TEST_F(Outliner, NodesDestroyedFromInsideAnEventLeaveNoFreedNodeBehind)
{
    open();
    vusk_node *r = make_root();
    // The victim and its view are static so that the handler, a lambda without a capture, can
    // reach them.
    static vusk_node *victim = nullptr;
    static ui_view *victim_view = nullptr;
    vusk_node *a = node("a", r);
    victim = node("b", r);
    victim_view = view;
    vuskns(context, view, victim, 1, 1);
    // Points the first pane's top node at the victim by hand. The destruction has to clear this
    // reference too, not only the selection and the repaint queue.
    record()->pane_top_node[0] = victim;
    vusk_class_attrs k{};
    k.mask = 0x1 | 0x10 | 0x20;
    k.name = "killer";
    k.init = init_node;
    k.handler = [](ut_context *ctx, ui_view *, vusk_class *, vusk_event *e, intptr_t) {
        if (e->code == VUSK_SELECTED && victim) {
            vusk_node *v = victim;
            // Cleared before the node is destroyed, so that another selection event arriving
            // meanwhile does not destroy it again.
            victim = nullptr;
            vusknd(ctx, victim_view, v);
        }
        return 0;
    };
    vusk_class *killer = vuskcc(context, view, &k);
    // Only a moves to the class with the destroying handler. b stays with the common class, so the
    // events of the two nodes can be told apart.
    a->node_class = killer;
    // selecting a deselects b first (queued for repaint), then a's class destroys b
    vuskns(context, view, a, 1, 1);
    EXPECT_EQ(victim, nullptr);
    EXPECT_EQ(record()->pane_top_node[0], nullptr);
    // Walks the queue of nodes waiting for a repaint. b was queued when it lost its selection, and
    // a leftover entry would lead the next paint to memory already freed.
    for (vusk_node *n = record()->pending_head; n; n = n->next_pending)
        EXPECT_NE(std::string(label_of(n)), "b");
    EXPECT_EQ(order_of_selection(), std::vector<std::string>{"a"});
    drain();
}

// The outliner's own view destroyed by a class from inside a selection event: the record and
// its nodes stay until the destruction is dispatched, then everything goes, once.
TEST_F(Outliner, AClassDestroyingTheOutlinerFromInsideAnEventFreesEverythingOnce)
{
    open();
    vusk_node *r = make_root();
    vusk_node *a = node("a", r);
    node("b", r);
    // Reached from the handler below, which has no capture. It is set to null after the first use
    // and so also tells the test that the handler ran.
    static ui_view *doomed = nullptr;
    doomed = view;
    vusk_class_attrs k{};
    k.mask = 0x1 | 0x10 | 0x20;
    k.name = "closer";
    k.init = init_node;
    k.handler = [](ut_context *ctx, ui_view *, vusk_class *, vusk_event *e, intptr_t) {
        if (e->code == VUSK_SELECTED && doomed) {
            uivwd(ctx, doomed);
            doomed = nullptr;
        }
        return 0;
    };
    a->node_class = vuskcc(context, view, &k);
    heard.frees = 0;
    // The handler destroys the view while this call is still working with the record, so the call
    // has to return normally and the release has to wait for the drain below.
    vuskns(context, view, a, 1, 1);
    EXPECT_EQ(doomed, nullptr);
    // The view is gone, so TearDown must not close it again. That skips the usual check in
    // close(), and the block count is compared here instead.
    view = nullptr;
    drain();
    EXPECT_EQ(heard.frees, 2);   // b and the root through the first class; a through its own
    EXPECT_EQ(g_blocks, blocks_before);
}

// ---- Superclasses and update state ---------------------------------------------------------------

TEST_F(Outliner, SuperclassesAreWalkedHeadFirstThenNewestAfterTheHead)
{
    open();
    static std::vector<std::string> walked;
    walked.clear();
    // Makes a superclass whose handler writes down its own name, so one broadcast shows the order
    // of the walk.
    auto make = [&](const char *name, uint32_t flags) {
        vusk_superclass_attrs s{};
        s.mask = 0x1 | 0x2 | 0x8;
        s.name = name;
        s.flags = flags;
        s.handler = [](ut_context *, ui_view *, vusk_superclass *sc, vusk_event *e, intptr_t) {
            if (e->code == 0x8070)
                walked.push_back(sc->name);
            return 0;
        };
        return vuskscr(context, view, &s);
    };
    make("A", 0);
    make("B", 0);
    make("C", 0);
    vusk::broadcast(context, record(), 0x8070, 0, 0, nullptr);
    // The first superclass becomes the head, and a later one goes directly behind it. After A come
    // B and then C, which pushes B back: A, C, B.
    EXPECT_EQ(walked, (std::vector<std::string>{"A", "C", "B"}));
    walked.clear();
    // Flag 0x1 puts a superclass at the head instead, in front of A, and leaves the rest of the
    // order as it was.
    make("H", 0x1);
    vusk::broadcast(context, record(), 0x8070, 0, 0, nullptr);
    EXPECT_EQ(walked, (std::vector<std::string>{"H", "A", "C", "B"}));
}

TEST_F(Outliner, IconEntriesWithoutASizeTakeTheToolkitsLimitedTo13)
{
    open();
    // The table is static because the superclass keeps using it: the sizes are written into these
    // entries, and the lookup below returns a pointer into this very array.
    static vusk_icon icons[2] = {{ui_string{const_cast<char *>("<dostrim.dll>vuskxo"), -1, 0}, 20, 0},
                                 {ui_string{const_cast<char *>("big"), -1, 0}, 40, 30}};
    vusk_superclass_attrs s{};
    s.mask = 0x20;
    s.icons = icons;
    s.icon_count = 2;
    vusk_superclass *sc = vuskscr(context, view, &s);
    ASSERT_NE(sc, nullptr);
    // The first entry has a width of 20 but no height, which counts as having no size. Both values
    // are replaced and limited to 13. The second has both and is left alone although it is larger.
    EXPECT_EQ(icons[0].width, 13);
    EXPECT_EQ(icons[0].height, 13);
    EXPECT_EQ(icons[1].width, 40);
    EXPECT_EQ(icons[1].height, 30);
    // Two icons have the indexes 0 and 1, so 2 is just past the end and gives null.
    EXPECT_EQ(vusksgi(context, view, sc, 2), nullptr);
    EXPECT_EQ(vusksgi(context, view, sc, 1), &icons[1]);
}

TEST_F(Outliner, ABatchEndsWithOneRefreshWhenItsLastBitIsCleared)
{
    open();
    vusk_node *r = make_root();
    // Each refresh sends the owner one sensitivity event, so counting these counts the refreshes.
    auto refreshes = [&] {
        return std::count(owner_heard.begin(), owner_heard.end(), uint32_t(VUSK_SENSITIVITY));
    };
    // Two separate bits hold the refresh back. Clearing the first is not enough while the second
    // is set; the five added nodes are laid out once, when the last bit goes.
    vuskuss(context, view, 0x1, 1);
    vuskuss(context, view, 0x4, 1);
    // The events from creating the root are dropped here, so that only those caused by ending the
    // batch are counted.
    owner_heard.clear();
    for (int i = 0; i < 5; ++i)
        node("n" + std::to_string(i), r);
    vuskuss(context, view, 0x1, 0);
    EXPECT_TRUE(vuskugs(context, view) & US_DEFER);
    EXPECT_EQ(refreshes(), 0);
    vuskuss(context, view, 0x4, 0);
    EXPECT_FALSE(vuskugs(context, view) & US_DEFER);
    EXPECT_EQ(refreshes(), 1);
    EXPECT_GT(record()->content_height, 5 * record()->inspht);
}

TEST_F(Outliner, TheSuspendBitSavesTheWordOnceAndTheFrozenBitResets)
{
    open();
    vuskuss(context, view, 0x1, 1);
    const uint32_t before = vuskugs(context, view);
    // Setting the suspend bit saves the current word and takes the batch bit out of it for the
    // time being.
    vuskuss(context, view, 0x10, 1);
    EXPECT_EQ(vuskugs(context, view) & 0x1, 0u);
    vuskuss(context, view, 0x40, 1);
    // The second setting must not save again. The word saved first comes back, so the 0x40 set in
    // between is gone afterwards; a second save would have kept it.
    vuskuss(context, view, 0x10, 1);
    vuskuss(context, view, 0x10, 0);
    EXPECT_EQ(vuskugs(context, view), before);
    // While the frozen bit is set, an attempt to start a batch has no effect on the word.
    vuskuss(context, view, 0x8, 1);
    vuskuss(context, view, 0x1, 1);
    EXPECT_EQ(vuskugs(context, view) & 0x1, 0u);
}

TEST_F(Outliner, TheSensitivityWordFollowsTheSelection)
{
    open();
    vusk_node *r = make_root();
    vusk_node *p = node("p", r);
    vusk_node *c = node("c", p);
    // Makes the outliner work out the word and send it to the owner, who stores the copy that is
    // checked here.
    vuskusm(context, view, 0);
    EXPECT_EQ(sensitivity, 0u);   // nothing selected: no pane, array or clipboard bits either
    // State bits are written directly to give the node a capability that shows up as one bit of
    // the word.
    p->state |= 0x200;
    c->state |= 0x20;   // a place: a selected child of the root stands for it in the array
    vuskns(context, view, p, 1, 1);
    // one node, collapsed with a child: closed box (0x4), 0x30, its 0x200 capability (0x1),
    // one node (0x100) and a grouped entry (0x30000)
    EXPECT_EQ(sensitivity, 0x4u | 0x30u | 0x1u | 0x100u | 0x30000u);
}

TEST(OutlinerHelpers, ScrollOffsetsSplitBetweenBaseAndA16BitOrigin)
{
    struct Case {
        int32_t base;
        int16_t offset;
        int32_t view, start, content;
        int moved;
    } cases[] = {
        {0, 0, 300, -1000, 100000, 0},
        {0, 0, 300, -40000, 100000, 1},
        {0, 0, 300, -99700, 100000, 1},
        {0, 0, 300, 0, 100, 0},
    };
    for (const Case &c : cases) {
        int32_t base = c.base;
        int16_t offset = c.offset;
        EXPECT_EQ(vuskuco(&base, &offset, c.view, c.start, c.content), c.moved) << c.start;
        // However the offset is divided, base and origin have to add up to the requested start;
        // the rest of the code uses only their sum.
        EXPECT_EQ(base + offset, c.start) << c.start;
    }
    vusk_rect a{0, 0, 10, 10}, b{5, 5, 10, 10}, out{};
    // The rectangles run from 0 to 10 and from 5 to 15. They share 5 to 10, which is 5 wide, and
    // together they cover 0 to 15.
    vuskurx(&out, &a, &b, 0);
    EXPECT_EQ(out.x, 5);
    EXPECT_EQ(out.width, 5);
    vuskurn(&out, &a, &b);
    EXPECT_EQ(out.width, 15);
    const char *title = nullptr;
    int32_t numbers[6];
    vuskugv(&title, numbers);
    EXPECT_STREQ(title, "Quendal Tools GUI Utilities");
    EXPECT_EQ(numbers[2], 4);
}

}  // namespace

// ---- Keys, commands and the mouse --------------------------------------------------------------

namespace {

// Sends a key to the first pane's content view, where the outliner listens for keys. Word 3
// carries the key code and word 5 the modifiers.
void send_key(ut_context *context, vusk_outliner *o, uint32_t code, uint32_t modifiers)
{
    ui_event e{};
    e.word[0] = UIEV_KEY;
    e.word[1] = reinterpret_cast<uintptr_t>(o->panes[0].content);
    e.word[3] = code;
    e.word[5] = modifiers;
    uiedvw(context, o->panes[0].content, &e);
}

enum : uint32_t { K_ENTER = 13, K_ESC = 27, K_LEFT = 37, K_UP = 38, K_RIGHT = 39, K_DOWN = 40, K_INSERT = 45 };

}  // namespace

TEST_F(Outliner, InKindTwoRightGoesToTheNextSiblingAndDownOpensAndMovesIn)
{
    open();
    vusk_node *r = make_root();
    vusk_node *a = node("a", r), *b = node("b", r);
    vusk_node *a1 = node("a1", a);
    set_kind(2);
    vuskrf(context, view, 1);
    vuskoe(context, record(), a, 1);
    send_key(context, record(), K_RIGHT, 0);
    EXPECT_EQ(order_of_selection(), std::vector<std::string>{"b"});
    // Right has moved the selection to b, so a is selected again before the next key. Down on a
    // closed node opens it and goes on to its first child in one step.
    vuskoe(context, record(), a, 1);
    send_key(context, record(), K_DOWN, 0);
    EXPECT_EQ(vuskngs(context, view, a), 1);
    EXPECT_EQ(order_of_selection(), std::vector<std::string>{"a1"});
    (void)b;
    (void)a1;
}

TEST_F(Outliner, LeftClosesTheParentShiftLeftOnlySelectsItControlLeftClosesTheWholeBranch)
{
    open();
    vusk_node *r = make_root();
    vusk_node *a = node("a", r);
    vusk_node *a1 = node("a1", a);
    // a1 needs a child of its own, otherwise it would have no expand box and the last check could
    // not see that it was closed.
    vusk_node *a1x = node("a1x", a1);
    (void)a1x;
    vusknsn(context, view, a, 0x1, 1);
    vuskrf(context, view, 1);
    vuskoe(context, record(), a1, 1);
    send_key(context, record(), K_LEFT, 0);
    EXPECT_EQ(order_of_selection(), std::vector<std::string>{"a"});
    EXPECT_EQ(vuskngs(context, view, a), 2);

    // The plain Left has closed a, so it is opened and laid out again before the same key is tried
    // with Shift.
    vusknsn(context, view, a, 0x1, 1);
    vuskrf(context, view, 1);
    vuskoe(context, record(), a1, 1);
    send_key(context, record(), K_LEFT, UIKY_SHIFT);
    EXPECT_EQ(order_of_selection(), std::vector<std::string>{"a"});
    EXPECT_EQ(vuskngs(context, view, a), 1);

    vusknsn(context, view, a1, 0x1, 1);
    vuskrf(context, view, 1);
    // No node is selected first: the selection is still on a from the step before. Control closes
    // a and also a1 below it, which had been opened for this.
    send_key(context, record(), K_LEFT, UIKY_CONTROL);
    EXPECT_EQ(vuskngs(context, view, a), 2);
    EXPECT_EQ(vuskngs(context, view, a1), 2);
}

TEST_F(Outliner, InsertWithTwoSelectedNodesIsRefusedWithOneBell)
{
    open();
    vusk_node *r = make_root();
    vusk_node *a = node("a", r), *b = node("b", r);
    vuskrf(context, view, 1);
    vuskoe(context, record(), a, 1);
    // The mode is written directly into the record so that the next selection adds b to a instead
    // of replacing it, as a click with Control would.
    record()->selection_mode = 2;
    vuskoe(context, record(), b, 1);
    heard.events.clear();
    const int before = win_beep_count();
    send_key(context, record(), K_INSERT, 0);
    EXPECT_EQ(win_beep_count() - before, 1);
    EXPECT_EQ(order_of_selection().size(), 2u);
    // The insert event 0x802D must not have reached any node's class: the command is refused as a
    // whole, with one bell and not one for each selected node.
    for (auto &[code, label] : heard.events)
        EXPECT_NE(code, 0x802Du) << label;
}

TEST_F(Outliner, ACutClearsTheSelectionForTheClassesAndGivesItBackWhenTheyLeftNothing)
{
    open();
    vusk_node *r = make_root();
    // The elements of a braced list are evaluated in order, so the nodes become siblings in the
    // order a, b, c.
    vusk_node *n[3] = {node("a", r), node("b", r), node("c", r)};
    vuskrf(context, view, 1);
    vuskoe(context, record(), n[0], 1);
    record()->selection_mode = 2;
    vuskoe(context, record(), n[1], 1);
    vuskoe(context, record(), n[2], 1);
    static std::vector<size_t> seen;
    seen.clear();
    // The node class claims the cut event but changes nothing in the tree, which is the case where
    // the old selection has to come back.
    heard.set_flags[0x8039] = 0x1;
    // a default class of its own superclass sees every node first
    vusk_superclass_attrs sa{};
    sa.mask = 0x1;
    sa.name = "cutters";
    vusk_class_attrs d{};
    d.mask = 0x4 | 0x20;
    d.superclass = vuskscr(context, view, &sa);
    d.handler = [](ut_context *context, ui_view *view, vusk_class *, vusk_event *e, intptr_t) {
        if (e->code == 0x8039) {
            size_t count = 0;
            // Counts the selection as a class sees it in the middle of the cut. It has to be 0 for
            // each of the three nodes, although all three are selected before and after the
            // command.
            for (vusk_node *s = vuskgs(context, view, nullptr); s; s = vuskgs(context, view, s))
                ++count;
            seen.push_back(count);
        }
        return 0;
    };
    vusk_attrs a{};
    a.mask = 0x4000000;
    a.default_class = vuskcc(context, view, &d);
    vusks(context, view, &a);
    EXPECT_EQ(vuskesv(context, record(), 0x8039, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(seen, (std::vector<size_t>{0, 0, 0}));
    EXPECT_EQ(order_of_selection().size(), 3u);
    // The batch bit is clear again, so the command has ended whatever deferral it used and later
    // changes are not held back.
    EXPECT_EQ(record()->update_state & 0x1, 0u);
}

TEST_F(Outliner, MenuCommandsAndKeyFunctionsNumberTheCommandsFromTheirBases)
{
    vusk_attrs attrs{};
    attrs.mask = 0x20000 | 0x40000;
    attrs.kbase = 500;
    // Menu identifiers from 100 to 110 belong to the outliner. 99 and 111 lie just outside and are
    // left to others with a result of 0; 100 is the first command and moves the selection from b
    // up to a.
    attrs.mbase = 100;
    attrs.mlast = 110;
    open(&attrs);
    vusk_node *r = make_root();
    vusk_node *a = node("a", r), *b = node("b", r);
    (void)a;
    vuskrf(context, view, 1);
    vuskoe(context, record(), b, 1);
    EXPECT_EQ(vuskemh(context, view, 99, nullptr, 0), 0);
    EXPECT_EQ(vuskemh(context, view, 111, nullptr, 0), 0);
    EXPECT_EQ(vuskemh(context, view, 100, nullptr, 0), 1);
    EXPECT_EQ(order_of_selection(), std::vector<std::string>{"a"});

    // a binding table whose F5 gives key function kbase + 20, past the ten commands
    ut_key k{};
    k.word[0] = 116;
    // The binding gives 520, which is the key base 500 plus 20. No built-in command has that
    // number, so the outliner passes the whole value on in event 0x8049.
    ut_binding one{UTBN_KEYS | UTBN_ACTION, &k, 1, {}, 520};
    ut_binding *list[1] = {&one};
    ut_binding_desc desc{UTBN_BINDINGS, list, 1};
    ut_binding_table *table = utbntc(context, &desc);
    ASSERT_NE(table, nullptr);
    ut_binding_state *state = utbnsc(context, table);
    vusk_attrs kb{};
    kb.mask = 0x80000;
    kb.key_bindings = state;
    vusks(context, view, &kb);
    heard.events.clear();
    send_key(context, record(), 116, 0);
    ASSERT_TRUE(heard.first_param.count(0x8049));
    EXPECT_EQ(heard.first_param[0x8049], 520);
    // The state was made from the table and goes before it.
    utbnsd(context, state);
    utbntd(context, table);
}

namespace {

// A button event on the first pane's content at a point in outliner coordinates.
void send_button(ut_context *context, vusk_outliner *o, uint32_t code, int32_t x, int32_t y, int clicks,
                 uint32_t modifiers)
{
    // The point is moved by base plus origin into the pane's own coordinates, so a test can take
    // positions straight from the node bounds. Unlike the lambda in the earlier click test, this
    // sends a press or a release alone, which lets a test look at what happens between them.
    const vusk_pane &p = o->panes[0];
    ui_event e{};
    e.word[0] = code;
    e.word[1] = reinterpret_cast<uintptr_t>(p.content);
    e.word[2] = uint16_t(x + p.base_x + p.origin_x);
    e.word[3] = uint16_t(y + p.base_y + p.origin_y);
    e.word[4] = 1;
    e.word[5] = uintptr_t(clicks);
    e.word[6] = modifiers;
    uiedvw(context, p.content, &e);
}

// Tells whether the class has heard a code since the log was last cleared. Painting, link and
// placement events are not logged by handle_node, so for those it would answer false in any case.
bool heard_code(const Heard &h, uint32_t code)
{
    for (auto &[c, label] : h.events)
        if (c == code)
            return true;
    return false;
}

}  // namespace

TEST_F(Outliner, APressBelowTheLastRowSelectsTheLastNodeInAListAndNothingInKindOne)
{
    // Each round opens and closes its own outliner, so the second kind starts without the
    // selection left by the first.
    for (uint8_t kind : {uint8_t(4), uint8_t(1)}) {
        open();
        vusk_node *r = make_root();
        node("a", r);
        vusk_node *b = node("b", r);
        set_kind(kind);
        vuskrf(context, view, 1);
        // 40 pixels below the last row there is no node. A list still takes this for its last row,
        // while kind 1, which has no rows in that sense, selects nothing.
        const int32_t below = b->bounds.y + b->bounds.height + 40;
        send_button(context, record(), UIEV_BUTTON_DOWN, 5, below, 1, 0);
        send_button(context, record(), UIEV_BUTTON_UP, 5, below, 0, 0);
        if (kind == 4)
            EXPECT_EQ(order_of_selection(), std::vector<std::string>{"b"});
        else
            EXPECT_TRUE(order_of_selection().empty());
        close();
    }
}

TEST_F(Outliner, ControlClickOnASelectedNodeDeselectsItOnlyAtTheRelease)
{
    open();
    vusk_node *r = make_root();
    vusk_node *a = node("a", r);
    vuskrf(context, view, 1);
    vuskoe(context, record(), a, 1);
    const int32_t x = a->items[1].x + 2, y = a->items[1].y + 2;
    send_button(context, record(), UIEV_BUTTON_DOWN, x, y, 1, UIKY_CONTROL);
    EXPECT_EQ(record()->selection_mode, 2);
    // The press only switches the mode to 2 and leaves the node selected, so that a drag could
    // still take it along. The release at the same point completes the click and deselects it.
    EXPECT_EQ(vusknis(context, view, a), 1);
    send_button(context, record(), UIEV_BUTTON_UP, x, y, 0, UIKY_CONTROL);
    EXPECT_EQ(vusknis(context, view, a), 0);
}

TEST_F(Outliner, ShiftOnAnExpandBoxSelectsTheNodeAloneAndTheReleaseOpensIt)
{
    open();
    vusk_node *r = make_root();
    vusk_node *a = node("a", r), *b = node("b", r);
    node("a1", a);
    vuskrf(context, view, 1);
    vuskoe(context, record(), b, 1);
    // Bound by reference, so the release further down uses the box's position at that moment.
    const vusk_item &box = a->items[0];
    send_button(context, record(), UIEV_BUTTON_DOWN, box.x + box.width / 2, box.y + box.height / 2, 1, UIKY_SHIFT);
    // With Shift the press selects a alone, which deselects b, but does not yet open it: the box
    // still reports closed. Opening waits for the release.
    EXPECT_EQ(order_of_selection(), std::vector<std::string>{"a"});
    EXPECT_EQ(vuskngs(context, view, a), 2);
    send_button(context, record(), UIEV_BUTTON_UP, box.x + box.width / 2, box.y + box.height / 2, 0, UIKY_SHIFT);
    EXPECT_EQ(vuskngs(context, view, a), 1);
}

TEST_F(Outliner, ADoublePressSelectsAndActivatesTheNode)
{
    open();
    vusk_node *r = make_root();
    vusk_node *a = node("a", r);
    vuskrf(context, view, 1);
    heard.events.clear();
    // The click count of 2 is carried by the press itself, so selecting and activating are both
    // done before the button comes up.
    send_button(context, record(), UIEV_BUTTON_DOWN, a->items[1].x + 2, a->items[1].y + 2, 2, 0);
    EXPECT_EQ(order_of_selection(), std::vector<std::string>{"a"});
    EXPECT_TRUE(heard_code(heard, VUSK_ACTIVATED));
    send_button(context, record(), UIEV_BUTTON_UP, a->items[1].x + 2, a->items[1].y + 2, 0, 0);
}

TEST_F(Outliner, WithoutXorDragNoDragStartsAndNoDropSiteIsRegistered)
{
    vusk_attrs attrs{};
    attrs.mask = 0x200;
    attrs.xordrag = 0;
    open(&attrs);
    vusk_node *r = make_root();
    vusk_node *a = node("a", r);
    vuskrf(context, view, 1);
    vuskoe(context, record(), a, 1);
    // The drag events go straight to vusked instead of through the window system, which lets the
    // test read the return value and the answer words of the event.
    ui_event e{};
    e.word[0] = UIEV_DD_BEGIN;
    e.word[1] = reinterpret_cast<uintptr_t>(record()->panes[0].content);
    EXPECT_EQ(vusked(context, &e, record()), 0);
    // Word 2 stays zero, so no drag object was handed back, and the record does not consider
    // itself dragging.
    EXPECT_EQ(e.word[2], 0u);
    EXPECT_EQ(record()->dragging, 0);
    e.word[0] = UIEV_DD_REGISTER;
    vusked(context, &e, record());
    // Without drag support the request to register ends with no drop site in the record.
    EXPECT_EQ(record()->drop_site, nullptr);
}

TEST_F(Outliner, ADropWhereTheLastDragOverAnswerWasNoSendsCancel)
{
    open();
    vusk_node *r = make_root();
    vusk_node *a = node("a", r);
    vuskrf(context, view, 1);
    heard.answers[0x8002] = 0;
    const vusk_pane &p = record()->panes[0];
    ui_event e{};
    e.word[0] = UIEV_DD_OVER;
    e.word[1] = reinterpret_cast<uintptr_t>(p.content);
    // Words 7 and 8 hold the pointer position in the pane; here it is a point on the text of a.
    e.word[7] = uint16_t(a->items[1].x + 2 + p.base_x + p.origin_x);
    e.word[8] = uint16_t(a->items[1].y + 2 + p.base_y + p.origin_y);
    e.word[9] = 1;
    heard.events.clear();
    vusked(context, &e, record());
    // The node's class answered no, and word 9 passes that on to the drag source as 0. The record
    // remembers the answer for the drop.
    EXPECT_EQ(e.word[9], 0u);
    EXPECT_TRUE(heard_code(heard, 0x8002));
    e.word[0] = UIEV_DD_DROP;
    e.word[9] = 2;
    vusked(context, &e, record());
    // The drop asked for action 2, but the last answer was no. Word 9 comes back as 3, the cancel
    // event 0x802C is sent, and the move event 0x8004 is not.
    EXPECT_EQ(e.word[9], 3u);
    EXPECT_TRUE(heard_code(heard, 0x802C) ||
                std::find(owner_heard.begin(), owner_heard.end(), 0x802Cu) != owner_heard.end());
    EXPECT_FALSE(heard_code(heard, 0x8004));
    EXPECT_EQ(record()->dragging, 0);

    // a node that takes the drop gets the move with the drop point
    heard.answers[0x8002] = 1;
    heard.events.clear();
    // The same event is used again, so the pointer still stands on a. Only the answer of the class
    // has changed.
    e.word[0] = UIEV_DD_OVER;
    vusked(context, &e, record());
    EXPECT_EQ(e.word[9], 1u);
    // The positive answer is kept in the record as 2, and the drop that follows acts on it by
    // sending the move.
    EXPECT_EQ(record()->drop_answer, 2);
    e.word[0] = UIEV_DD_DROP;
    vusked(context, &e, record());
    EXPECT_EQ(e.word[9], 0u);
    EXPECT_TRUE(heard_code(heard, 0x8004));
}

// ---- In-place editing --------------------------------------------------------------------------

namespace {

// Sends a plain key to any view, unlike send_key(), which goes to the pane. The editing tests use
// it to reach the field or the list that has been laid over the node.
void key_to(ut_context *context, ui_view *target, uint32_t code)
{
    ui_event e{};
    e.word[0] = UIEV_KEY;
    e.word[1] = reinterpret_cast<uintptr_t>(target);
    e.word[3] = code;
    uiedvw(context, target, &e);
}

std::string text_of(ut_context *context, ui_view *field)
{
    ui_field_attrs f{};
    f.mask = 0x20;
    uifig(context, field, &f);
    // The value carries a length, so the copy does not depend on a closing zero. It is made before
    // uifif releases the attributes the text belongs to.
    std::string s = f.value.text ? std::string(f.value.text, size_t(f.value.length)) : std::string();
    uifif(context, &f);
    return s;
}

void type_into(ut_context *context, ui_view *field, const std::string &text)
{
    ui_field_attrs f{};
    f.mask = 0x20;
    f.value = ui_string{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
    // Setting the value replaces the whole text. The change event is then sent by hand, so that
    // the outliner reacts as it does when the user types.
    uifis(context, field, &f);
    ui_event changed{};
    changed.word[0] = UIEV_FIELD_CHANGED;
    changed.word[1] = reinterpret_cast<uintptr_t>(field);
    uiedvw(context, field, &changed);
}

}  // namespace

// Makes a tree of two nodes whose text items can be edited in place. field() gives the edit field
// of a pane, which exists only once an edit has been started, so tests check it for null before
// using it.
class OutlinerEdit : public Outliner {
protected:
    vusk_node *a = nullptr, *b = nullptr;
    void make(uint8_t kind)
    {
        open();
        vusk_node *r = make_root();
        a = node("alpha", r);
        b = node("beta", r);
        // Flag 0x4 gives the text an edit field. Tests for other editors take it away and set
        // 0x200 for a pop list, 0x400 for a combo box or 0x800 for a field with a button.
        a->items[1].flags |= 0x4;
        b->items[1].flags |= 0x4;
        set_kind(kind);
        vuskrf(context, view, 1);
    }
    ui_view *field(int pane = 0) { return record()->panes[pane].field; }
};

TEST_F(OutlinerEdit, EscEndsTheEditWithoutValidationAndTellsTheClass)
{
    make(4);
    ASSERT_EQ(vuskeed(context, view, a, 7), 0);
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(text_of(context, field()), "alpha");
    type_into(context, field(), "gamma");
    // Events from starting the edit are dropped, so what follows was caused by the key.
    heard.events.clear();
    key_to(context, field(), K_ESC);
    EXPECT_EQ(record()->editing, 0);
    // Esc must not ask for validation (0x8014), or the class would take the abandoned text for a
    // new value. It is still told by 0x8019 that the edit is over.
    EXPECT_FALSE(heard_code(heard, 0x8014));
    EXPECT_TRUE(heard_code(heard, 0x8019));
}

TEST_F(OutlinerEdit, EnterValidatesAndClosesInKindFourButStaysOpenInKindSix)
{
    for (uint8_t kind : {uint8_t(4), uint8_t(6)}) {
        make(kind);
        ASSERT_EQ(vuskeed(context, view, a, 7), 0);
        type_into(context, field(), "gamma");
        heard.events.clear();
        key_to(context, field(), K_ENTER);
        EXPECT_TRUE(heard_code(heard, 0x8014)) << int(kind);
        EXPECT_EQ(record()->editing, kind == 6 ? 1 : 0) << int(kind);
        // In kind 6 the edit is still open after Enter, so it is ended here. This has to happen
        // before close(), as the next round opens a new outliner.
        vuskef(context, view, 0, 1);
        close();
    }
}

TEST_F(OutlinerEdit, ARefusedValidationKeepsTheFirstEditOpenWhenAnotherStarts)
{
    make(4);
    ASSERT_EQ(vuskeed(context, view, a, 7), 0);
    type_into(context, field(), "gamma");
    // The class now turns every validation down. Starting an edit on b has to finish the one on a
    // first, so the refusal makes the call return 1 and leaves a's field open with the typed text.
    heard.answers[0x8014] = 0;
    EXPECT_EQ(vuskeed(context, view, b, 7), 1);
    EXPECT_EQ(record()->edited_node, a);
    EXPECT_EQ(text_of(context, field()), "gamma");
    // With the refusal removed, the same call validates a, closes its field and moves on to b.
    heard.answers.erase(0x8014);
    EXPECT_EQ(vuskeed(context, view, b, 7), 0);
    EXPECT_EQ(record()->edited_node, b);
    vuskef(context, view, 0, 1);
}

TEST_F(OutlinerEdit, TypingInOnePanesFieldShowsTheTextInEveryPane)
{
    make(4);
    // The lower half of the 300 x 200 outliner becomes a second pane. Both panes show the same
    // node, and each lays its own field over it.
    ui_rect lower{0, 100, 300, 100};
    ASSERT_LT(vusksc(context, record(), &lower, 0), VUSK_PANES);
    ASSERT_EQ(record()->pane_count, 2);
    ASSERT_EQ(vuskeed(context, view, a, 7), 0);
    ASSERT_NE(field(1), nullptr);
    // The text goes into the first pane's field only; the outliner has to copy it to the other one
    // when the change is reported.
    type_into(context, field(0), "delta");
    EXPECT_EQ(text_of(context, field(1)), "delta");
    vuskef(context, view, 0, 1);
}

TEST_F(OutlinerEdit, AClickOnTheTextOfASelectedNodeStartsTheEdit)
{
    make(4);
    // The node has to be selected beforehand, for a first click on its text would only select it.
    vuskoe(context, record(), a, 1);
    const int32_t x = a->items[1].x + 2, y = a->items[1].y + 2;
    send_button(context, record(), UIEV_BUTTON_DOWN, x, y, 1, 0);
    send_button(context, record(), UIEV_BUTTON_UP, x, y, 0, 0);
    EXPECT_EQ(record()->editing, 1);
    EXPECT_EQ(record()->edited_node, a);
    vuskef(context, view, 0, 1);
}

TEST_F(Outliner, InABoxChartTheArrowsStepAlongTheRowAndDownTheColumns)
{
    open();
    vusk_node *r = make_root();
    vusk_node *a = node("a", r), *b = node("b", r), *c = node("c", r);
    vusk_node *b1 = node("b1", b), *b2 = node("b2", b), *b3 = node("b3", b);
    (void)a;
    (void)b1;
    (void)b3;
    vusknsn(context, view, b, 0x1, 1);
    set_kind(5);
    vuskrf(context, view, 1);
    // Each step stands alone: the start node is selected anew, one command is carried out, and the
    // label of the new selection is compared. A wrong step therefore does not spoil the ones after
    // it.
    struct step { vusk_node *from; uint32_t command; const char *to; };
    const step steps[] = {
        {a, 0x801E, "c"},     // the first box of the row wraps to the last
        {c, 0x801E, "b"},
        {b, 0x8020, "b3"},    // up from an open first-level box: its column's last box
        {b2, 0x8020, "b"},    // the first box below the row climbs back to it
        {b3, 0x8020, "b3"},   // two boxes down a column the parent is out of reach
        {b2, 0x801F, "b3"},
        {b3, 0x801F, "b"},    // the end of a column goes back up to the row
    };
    for (const step &s : steps) {
        vuskoe(context, record(), s.from, 1);
        // The command is issued directly, not through a key, so the test does not depend on which
        // keys are bound to it.
        vuskesv(context, record(), s.command, 0, 0, nullptr, 0);
        EXPECT_EQ(order_of_selection(), std::vector<std::string>{s.to})
            << label_of(s.from) << " " << std::hex << s.command;
    }
}

TEST_F(OutlinerEdit, AComboBoxWithATypedNewTextReportsIndexMinusOneAndKeepsTheText)
{
    make(4);
    // The plain edit flag is exchanged for the combo box flag, since the flag decides which of the
    // pane's editors is opened.
    a->items[1].flags = (a->items[1].flags & ~0x4u) | 0x400;
    char red[] = "red", green[] = "green";
    ui_string values[2] = {{red, 3, 0}, {green, 5, 0}};
    vusk_node_attrs na{};
    // The two bits go with the value list and the index of the current value. Index 1 is "green",
    // which the combo box has to show when it opens.
    na.mask = 0x80 | 0x100;
    na.values = values;
    na.value_count = 2;
    na.value_index = 1;
    ASSERT_EQ(vusknsa(context, view, a, &na), 0);
    ASSERT_EQ(vuskeed(context, view, a, 7), 0);
    ui_view *combo = record()->panes[0].combo;
    ASSERT_NE(combo, nullptr);
    // Starts at a value that no list would give, so a call that failed to write the index is
    // noticed.
    int32_t index = -2;
    ui_string shown{};
    ASSERT_EQ(uiplci(context, combo, &index, &shown), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(std::string(shown.text, size_t(shown.length)), "green");
    // The query hands its text over in application memory. It goes back through the application's
    // own free, or the block count would not come out even in close().
    uiapcfr(context, shown.text);
    // the user types a text that matches no entry
    char purple[] = "purple";
    ui_poplist_attrs typed{};
    typed.mask = 0x2 | 0x10;
    // An index of -1 says that the text is not one of the list's entries; the typed text itself
    // goes into the user item.
    typed.valueindex = -1;
    typed.useritem = ui_string{purple, 6, 0};
    ASSERT_EQ(uipls(context, combo, &typed), 0);
    ui_event e{};
    e.word[0] = UIEV_POPLIST_USER_ITEM;
    e.word[1] = reinterpret_cast<uintptr_t>(combo);
    uiedvw(context, combo, &e);
    EXPECT_EQ(record()->combo_text, "purple");
    heard.events.clear();
    EXPECT_EQ(vuskef(context, view, 1, 0), 0);
    ASSERT_TRUE(heard_code(heard, 0x8014));
    // The class learns from -1 that it has to take the text and not an entry. The same value is
    // stored in the node, while the text stays readable in the record after the edit has ended.
    EXPECT_EQ(heard.first_param[0x8014], -1);
    EXPECT_EQ(vusk::record_of(context, view)->combo_text, "purple");
    EXPECT_EQ(a->value_index, -1);
}

TEST_F(OutlinerEdit, EnterInThePopListStepsToTheNextEntryAndWrapsToTheFirst)
{
    make(4);
    a->items[1].flags = (a->items[1].flags & ~0x4u) | 0x200;
    char red[] = "red", green[] = "green";
    ui_string values[2] = {{red, 3, 0}, {green, 5, 0}};
    vusk_node_attrs na{};
    na.mask = 0x80 | 0x100;
    na.values = values;
    na.value_count = 2;
    na.value_index = 1;
    ASSERT_EQ(vusknsa(context, view, a, &na), 0);
    ASSERT_EQ(vuskeed(context, view, a, 7), 0);
    ui_view *list = record()->panes[0].poplist;
    ASSERT_NE(list, nullptr);
    heard.events.clear();
    // The second of two entries is current, so the next one is the first again: (1 + 1) % 2 = 0.
    // Another Enter leads back to 1, and each step is reported to the class without closing the
    // list.
    key_to(context, list, K_ENTER);
    EXPECT_EQ(a->value_index, 0);
    ASSERT_TRUE(heard_code(heard, 0x8014));
    EXPECT_EQ(heard.first_param[0x8014], 0);
    key_to(context, list, K_ENTER);
    EXPECT_EQ(a->value_index, 1);
    vuskef(context, view, 0, 1);
}

// Choosing an entry hands its text over in application memory whether or not the choice
// changed anything; the close() check of the block count shows each one was freed.
struct PopChoice {
    uint32_t editor;     // 0x200 pop list, 0x400 combo box
    int32_t chosen;      // the entry the person picks
    bool told;           // whether the node class hears the new value
};

// GoogleTest finds this by its name and parameter type and uses it to describe a failing case.
// Without it the parameter would be printed as raw bytes.
void PrintTo(const PopChoice &c, std::ostream *out)
{
    *out << (c.editor == 0x400 ? "combo box" : "pop list") << ", entry " << c.chosen;
}

// Joins the editing fixture with a parameter, so each combination of editor and entry runs as a
// test with an outliner of its own.
class OutlinerPopChoice : public OutlinerEdit, public ::testing::WithParamInterface<PopChoice> {};

TEST_P(OutlinerPopChoice, ChoosingAnEntryFreesItsTextAndTellsTheClassOnlyOfAChange)
{
    const PopChoice c = GetParam();
    make(4);
    a->items[1].flags = (a->items[1].flags & ~0x4u) | c.editor;
    char red[] = "red", green[] = "green", blue[] = "blue";
    ui_string values[3] = {{red, 3, 0}, {green, 5, 0}, {blue, 4, 0}};
    vusk_node_attrs na{};
    na.mask = 0x80 | 0x100;
    na.values = values;
    na.value_count = 3;
    na.value_index = 1;
    ASSERT_EQ(vusknsa(context, view, a, &na), 0);
    ASSERT_EQ(vuskeed(context, view, a, 7), 0);
    ui_view *list = c.editor == 0x400 ? record()->panes[0].combo : record()->panes[0].poplist;
    ASSERT_NE(list, nullptr);
    // Taken after the editor has opened, so the blocks it holds while open are part of the
    // starting value. Each round has to come back to exactly this figure.
    const long blocks = g_blocks;
    // The same entry is chosen three times. Only the first round can change the value, so with
    // entry 2 chosen over index 1 the class is told once and the two repeats stay silent.
    for (int again = 0; again < 3; ++again) {
        heard.events.clear();
        ui_poplist_attrs p{};
        p.mask = 0x2;
        p.valueindex = c.chosen;
        ASSERT_EQ(uipls(context, list, &p), 0);
        // the list announces its value through the event loop, as a pick in the list does
        ASSERT_EQ(uiplno(context, list), 0);
        drain();
        EXPECT_EQ(g_blocks, blocks) << "choice " << again;
        EXPECT_EQ(a->value_index, c.chosen);
        EXPECT_EQ(heard_code(heard, 0x8014), c.told && again == 0) << "choice " << again;
    }
    vuskef(context, view, 0, 1);
}

INSTANTIATE_TEST_SUITE_P(Entries, OutlinerPopChoice,
                         ::testing::Values(PopChoice{0x200, 1, false}, PopChoice{0x200, 2, true},
                                           PopChoice{0x400, 1, false}, PopChoice{0x400, 0, true}),
                         [](const ::testing::TestParamInfo<PopChoice> &i) {
                             // Builds readable names for the cases. GoogleTest accepts only
                             // letters, digits and underscores here, and each name has to be
                             // different.
                             return std::string(i.param.editor == 0x400 ? "Combo" : "PopList") +
                                    (i.param.told ? "AnotherEntry" : "TheSameEntry");
                         });

// ---- Path list, search and filter ---------------------------------------------------------

namespace {

// A filter class: a node passes when its text holds the extra text.
int filter_node(ut_context *, ui_view *, vusk_class *, vusk_event *e, intptr_t)
{
    // Answers only the filter question, and only if it brings a text. The match is a plain
    // substring search that respects case; flag 0x1 says that the answer is the class's own.
    if (e->code == 0x8016 && e->param[3]) {
        e->answer = std::strstr(label_of(e->node), reinterpret_cast<const char *>(e->param[3])) ? 1 : 0;
        e->flags |= 0x1;
    }
    return 0;
}

// Runs a shell command and returns what it prints. Long lines arrive in pieces of up to 255 bytes
// and are joined again; if the command cannot be started, the result is empty, which the caller
// treats as a failure.
std::string run(const std::string &command)
{
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    return out;
}

}  // namespace

// Ties an edit field to the outliner as its search field, so that typing into it moves the
// selection. The field is the test's own view below the outliner, not a part of it.
class OutlinerSearch : public Outliner {
protected:
    ui_view *field = nullptr;
    vusk_node *root_node = nullptr;
    void make()
    {
        open();
        root_node = make_root();
        ui_view_attrs v = shown_at(0, 250, 200, 24);
        ui_field_attrs f{};
        f.mask = 0x8;
        f.editable = 1;
        field = uific(context, panel, &v, &f);
        ASSERT_NE(field, nullptr);
        vusk_attrs a{};
        a.mask = 0x800000;
        a.search_field = field;
        ASSERT_EQ(vusks(context, view, &a), 0);
    }
    void TearDown() override
    {
        // The outliner goes first, since it still refers to the field. The field follows, and last
        // the base removes the panel on which both stood.
        if (view)
            close();
        if (field)
            uivwd(context, field);
        Outliner::TearDown();
    }
    std::string selected() { return label_of(vuskgs(context, view, nullptr)); }
    void clear_selection() { vuskdd(context, view, root_node, 1, 0); }
    // Types a text letter by letter, as a user does.
    void type_letters(const std::string &text)
    {
        // For "cafe" the field is set to "c", "ca", "caf" and "cafe" in turn, each with its own
        // change event, so the search runs once for each letter.
        for (size_t i = 1; i <= text.size(); ++i)
            type_into(context, field, text.substr(0, i));
    }
};

TEST_F(OutlinerSearch, EachTypedPrefixSelectsTheLineGrepFindsFirst)
{
    make();
    // a generated word list of 10,000 words in both cases, one a line
    std::string path = ::testing::TempDir() + "outliner_words.txt";
    FILE *out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    // The fixed seed gives the same list at each run, so a failure can be repeated. The arithmetic
    // is unsigned and wraps around without harm.
    uint32_t seed = 12345;
    auto next = [&] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7fff; };
    std::vector<std::string> words;
    for (int i = 0; i < 10000; ++i) {
        std::string w;
        // Words have three to nine letters, drawn from a to f in either case. So few letters
        // produce many shared beginnings, which makes it matter that the first match is found and
        // not just some match.
        const int length = 3 + int(next() % 7);
        for (int k = 0; k < length; ++k)
            w += char((next() % 2 ? 'a' : 'A') + next() % 6);
        words.push_back(w);
        std::fprintf(out, "%s\n", w.c_str());
    }
    std::fclose(out);
    for (const std::string &w : words)
        node(w, root_node);
    vuskrf(context, view, 1);
    std::vector<std::string> prefixes{"a", "Ab", "bca", "FED", "eeee", "cAfE"};
    // Beginnings taken from words in the list have at least one match, also near the end of the
    // file. A word of three letters is simply used whole.
    for (int i : {17, 4321, 9999})
        prefixes.push_back(words[size_t(i)].substr(0, 4));
    for (const std::string &prefix : prefixes) {
        // Each search has to begin at the top. A node still selected from the previous prefix
        // would be kept if it happened to match.
        clear_selection();
        type_letters(prefix);
        const std::string line = run("grep -n -m1 -i '^" + prefix + "' " + path);
        ASSERT_FALSE(line.empty()) << prefix;
        const size_t colon = line.find(':');
        // The output of grep looks like "12:abc" and a line end. Here the colon is at 2 and the
        // length is 7, so the substring starts at 3 and takes 7 - 2 - 2 = 3 characters, which
        // leaves out the line end.
        EXPECT_EQ(selected(), line.substr(colon + 1, line.size() - colon - 2)) << prefix;
        // The same word may occur twice in the list, so equal text is not enough. The position
        // among the siblings, counted from 1 as grep does, has to agree as well.
        long line_number = 1;
        for (vusk_node *c = root_node->first_child; c && c != vuskgs(context, view, nullptr); c = c->next)
            ++line_number;
        EXPECT_EQ(line_number, std::stol(line.substr(0, colon))) << prefix;
    }
    std::remove(path.c_str());
}

TEST_F(OutlinerSearch, AFurtherLetterMovesOnlyWhenTheSelectedNodeNoLongerMatches)
{
    make();
    node("alpha", root_node);
    node("alpine", root_node);
    node("Alps", root_node);
    vuskrf(context, view, 1);
    type_into(context, field, "al");
    EXPECT_EQ(selected(), "alpha");
    // "alpha" still begins with "alp", so the selection stays. The letter i rules it out and the
    // search moves to "alpine"; "alps" then finds "Alps", because case is ignored.
    type_into(context, field, "alp");
    EXPECT_EQ(selected(), "alpha");
    type_into(context, field, "alpi");
    EXPECT_EQ(selected(), "alpine");
    type_into(context, field, "alps");
    EXPECT_EQ(selected(), "Alps");
    EXPECT_EQ(record()->search_text, "alps");
    type_into(context, field, "");
    // Emptying the field also empties the remembered search text.
    EXPECT_EQ(record()->search_text, "");
}

TEST_F(OutlinerSearch, ASearchFromTheLastMatchWrapsToTheFirstFromTheRoot)
{
    make();
    node("ant", root_node);
    node("bee", root_node);
    vusk_node *last = node("anteater", root_node);
    vuskrf(context, view, 1);
    // The search starts behind "anteater", the last node. It runs off the end, begins again at the
    // root and finds "ant".
    EXPECT_EQ(label_of(vuskos(context, view, "an", last, 1, 1, 1)), std::string("ant"));
    EXPECT_EQ(selected(), "ant");
    // find next repeats the last typed text from the first selected node
    type_into(context, field, "an");
    ASSERT_EQ(selected(), "ant");
    // Find next takes up the remembered "an", passes over "bee" and reaches "anteater"; 0x8036
    // goes the other way, back to "ant".
    vuskesv(context, record(), 0x8035, 0, 0, nullptr, 0);
    EXPECT_EQ(selected(), "anteater");
    vuskesv(context, record(), 0x8036, 0, 0, nullptr, 0);
    EXPECT_EQ(selected(), "ant");
    EXPECT_EQ(vuskos(context, view, "zebra", nullptr, 1, 0, 1), nullptr);
}

TEST_F(OutlinerSearch, FilterMode3HidesAFolderWhoseChildrenAreAllHidden)
{
    make();
    vusk_class_attrs c{};
    c.mask = 0x1 | 0x10 | 0x20;
    c.name = "filt";
    c.init = init_node;
    c.handler = filter_node;
    vusk_class *filter = vuskcc(context, view, &c);
    ASSERT_NE(filter, nullptr);
    // Works like the fixture's node() but with the filtering class. The labels go into the same
    // vector, so the pointers stay valid in the same way.
    auto make_node = [&](const char *label, vusk_node *parent) {
        labels.push_back(label);
        return vusknc(context, view, filter, const_cast<char *>(labels.back().c_str()), parent, 1);
    };
    vusk_node *dfolder = make_node("d-folder", root_node);
    vusk_node *cat = make_node("cat", dfolder);
    vusk_node *cow = make_node("cow", dfolder);
    vusk_node *gfolder = make_node("gbox", root_node);
    vusk_node *dog = make_node("dog", gfolder);
    char d[] = "d";
    // In mode 3 a folder is judged by its children. "d-folder" contains a d and is hidden all the
    // same, since neither "cat" nor "cow" does; "gbox" has no d and stays because of "dog".
    EXPECT_EQ(vuskofn(context, view, nullptr, d, 3, 1), 0);
    EXPECT_TRUE(dfolder->state & 0x2);
    EXPECT_TRUE(cat->state & 0x2);
    EXPECT_TRUE(cow->state & 0x2);
    EXPECT_FALSE(gfolder->state & 0x2);
    EXPECT_FALSE(dog->state & 0x2);
    // mode 0 takes each node's own answer
    EXPECT_EQ(vuskofn(context, view, nullptr, d, 0, 1), 0);
    EXPECT_FALSE(dfolder->state & 0x2);
    // "gbox" fails on its own text and is hidden, while "dog" below it keeps its own state: hiding
    // a parent does not set the hidden bit of its children.
    EXPECT_TRUE(gfolder->state & 0x2);
    EXPECT_FALSE(dog->state & 0x2);
    // mode 2 shows the ancestors of a shown node
    EXPECT_EQ(vuskofn(context, view, nullptr, d, 2, 1), 0);
    EXPECT_FALSE(gfolder->state & 0x2);
}

// Connects a pop list that belongs to the test with the outliner, which fills it with the path to
// a node. entries() reads the list back, and titled() makes nodes with the item flag and state
// bits that the path tests need.
class OutlinerPathList : public Outliner {
protected:
    ui_view *list = nullptr;
    void make()
    {
        open();
        ui_view_attrs v = shown_at(0, 250, 200, 24);
        ui_poplist_attrs p{};
        list = uiplc(context, panel, &v, &p);
        ASSERT_NE(list, nullptr);
        vusk_attrs a{};
        a.mask = 0x2000000;
        a.path_list = list;
        ASSERT_EQ(vusks(context, view, &a), 0);
    }
    void TearDown() override
    {
        // the list is the caller's: it outlives the outliner that shows paths in it
        if (view)
            close();
        if (list)
            uivwd(context, list);
        Outliner::TearDown();
    }
    vusk_node *titled(const std::string &label, vusk_node *parent, uint32_t state = 0)
    {
        // State 0x20 marks a node as a place and 0x2 hides it. Both are set directly after the
        // creation, before any path is worked out.
        vusk_node *n = node(label, parent);
        n->items[1].flags |= 0x2;
        n->state |= state;
        return n;
    }
    std::vector<std::string> entries(int32_t *selected)
    {
        ui_poplist_attrs p{};
        p.mask = 0x1 | 0x2;
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that has one.
        EXPECT_EQ(uiplg(context, list, &p), 0);
        std::vector<std::string> out;
        for (int32_t i = 0; i < p.itemcnt; ++i)
            out.emplace_back(p.items[i].text, size_t(p.items[i].length));
        *selected = p.valueindex;
        // The strings have been copied by now, so the attributes can be released.
        uiplf(context, &p);
        return out;
    }
};

TEST_F(OutlinerPathList, ANodeBelowAPlaceIsListedUnderItsOwnPlaceAmongAllPlaces)
{
    make();
    vusk_node *r = make_root();
    vusk_node *top = titled("Top", r);
    titled("Places one", top, 0x20);
    vusk_node *second = titled("Places two", top, 0x20);
    titled("Hidden place", top, 0x20 | 0x2);
    vusk_node *sub = titled("sub", second);
    vusk_node *leaf = node("leaf", sub);
    // The leaf lies below "Places two". Both shown places are listed and the hidden one is left
    // out; the way down to the leaf follows its own place, two blanks deeper at each level, which
    // puts the leaf at index 3.
    vuskepl(context, record(), leaf);
    int32_t selected = -1;
    EXPECT_EQ(entries(&selected), (std::vector<std::string>{"Places one", "Places two", "  sub", "    leaf"}));
    EXPECT_EQ(selected, 3);
    // a node on no place: its own chain first, then the places
    vuskepl(context, record(), top);
    EXPECT_EQ(entries(&selected), (std::vector<std::string>{"Top", "Places one", "Places two"}));
    EXPECT_EQ(selected, 0);
    // choosing an entry selects its node
    vuskepl(context, record(), leaf);
    ui_poplist_attrs p{};
    p.mask = 0x2;
    p.valueindex = 2;
    ASSERT_EQ(uipls(context, list, &p), 0);
    ui_event chosen{};
    chosen.word[0] = UIEV_POPLIST_VALUE;
    chosen.word[1] = reinterpret_cast<uintptr_t>(list);
    // Word 2 is the chosen index. Entry 2 of the list is "  sub", so that node gets selected.
    chosen.word[2] = 2;
    uiedvw(context, list, &chosen);
    EXPECT_EQ(vuskgs(context, view, nullptr), sub);
    // a freed node leaves no entry behind
    vusknd(context, view, sub);
    for (vusk_node *n : record()->path_nodes)
        EXPECT_TRUE(n != sub && n != leaf);
}

// Texts beyond the path list's 2000-byte entries and the 44-byte folding buffers are cut
// between characters (a Shift JIS character is two bytes), never written past.
class OutlinerLongTexts : public OutlinerPathList, public ::testing::WithParamInterface<const char *> {};

TEST_P(OutlinerLongTexts, LongNamesAndSearchesAreCutBetweenCharacters)
{
    const char *saved = std::getenv("NLS_LANG");
    // Copied into a string of its own, because the pointer from getenv may no longer be valid once
    // setenv has changed the variable.
    const std::string old = saved ? saved : "";
    setenv("NLS_LANG", GetParam(), 1);
    make();
    // The variable is needed only while make() opens the outliner. It is put back before the first
    // check of this test, so a failing check cannot leave it changed for the tests that follow.
    if (saved)
        setenv("NLS_LANG", old.c_str(), 1);
    else
        unsetenv("NLS_LANG");
    const bool sjis = std::strstr(GetParam(), "SJIS") != nullptr;
    // One character of the set under test: two bytes in Shift JIS, one byte otherwise. The name is
    // filled with it up to 5000 bytes, far more than an entry can hold.
    const std::string unit = sjis ? "\x82\xa0" : "x";
    std::string name = "ab";
    while (name.size() < 5000)
        name += unit;
    vusk_node *r = make_root();
    vusk_node *place_holder = titled("Top", r);
    vusk_node *n = node(name, place_holder);
    vuskepl(context, record(), n);
    int32_t selected = -1;
    const std::vector<std::string> got = entries(&selected);
    ASSERT_EQ(got.size(), 2u);
    // An entry has 2000 bytes, one of them for the closing zero, which leaves 1999. Two blanks,
    // "ab" and two-byte characters always add up to an even number, so the Shift JIS text stops at
    // 1998 instead of splitting a character.
    EXPECT_EQ(got[1].size(), sjis ? 1998u : 1999u);
    EXPECT_EQ(got[1].substr(0, 4), "  ab");
    EXPECT_EQ(got[1].substr(got[1].size() - unit.size()), unit);
    // a 100-byte typed search against 5000-byte names
    const std::string typed = name.substr(0, 100);
    EXPECT_EQ(vuskos(context, view, typed.c_str(), nullptr, 1, 0, 1), n);
    // The folded comparison ignores case for the Latin letters and still has to match the
    // character after them, here with a text much shorter than the name.
    EXPECT_EQ(vusk::default_match(record(), n, ("AB" + unit).c_str()), 1);
}

INSTANTIATE_TEST_SUITE_P(CharacterSets, OutlinerLongTexts,
                         ::testing::Values("AMERICAN_AMERICA.WE8ISO8859P1", "AMERICAN_AMERICA.JA16SJIS"));

TEST_F(OutlinerEdit, TheButtonBesideAFieldOfFlag0x800SendsTheItemAction)
{
    make(6);
    // The flag replaces the plain edit flag and adds a button beside the field. The button sends
    // the item action 0x8047 and does not end the edit, which the test does itself.
    a->items[1].flags = (a->items[1].flags & ~0x4u) | 0x800;
    ASSERT_EQ(vuskeed(context, view, a, 7), 0);
    ui_view *button = record()->panes[0].button;
    ASSERT_NE(button, nullptr);
    ui_view_attrs shown{};
    shown.mask = 0x80000000u | 0x4 | 0x10;
    shown.mask2 = 0x1;
    ASSERT_EQ(uivwg(context, button, &shown), 0);
    EXPECT_EQ(shown.mapped, 1);
    EXPECT_EQ(shown.width, record()->button_width);
    heard.events.clear();
    ui_event pressed{};
    pressed.word[0] = UIEV_BUTTON_PRESSED;
    pressed.word[1] = reinterpret_cast<uintptr_t>(button);
    uiedvw(context, button, &pressed);
    EXPECT_TRUE(heard_code(heard, 0x8047));
    vuskef(context, view, 0, 1);
    // The button stays in existence after the edit, since it can still be queried; it is only
    // unmapped.
    ASSERT_EQ(uivwg(context, button, &shown), 0);
    EXPECT_EQ(shown.mapped, 0);
}

TEST_F(Outliner, AnItemActionGoesDownToTheChildrenThenBackToTheNode)
{
    open();
    vusk_node *r = make_root();
    vusk_node *p = node("folder", r);
    node("first", p);
    node("second", p);
    // The class answers 1 but does not set the handled flag, so the event counts as unclaimed and
    // the default goes on with it.
    heard.answers[0x8047] = 1;
    const int32_t extra[3] = {0, 1, 0};
    vuskns(context, view, p, 1, 0);
    heard.events.clear();
    // no handler claims the action: the default passes it down and back
    EXPECT_EQ(vuskesv(context, record(), 0x8047, 0, 0, const_cast<int32_t *>(extra), 0), 1);
    std::vector<std::string> order;
    // Other events of the selection and the action are skipped, which leaves the order in which
    // the nodes heard 0x8047: the folder, its two children, and the folder again.
    for (const auto &[code, label] : heard.events)
        if (code == 0x8047)
            order.push_back(label);
    EXPECT_EQ(order, (std::vector<std::string>{"folder", "first", "second", "folder"}));
    EXPECT_EQ(heard.first_param[0x8047], 0);
}
