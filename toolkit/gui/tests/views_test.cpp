// View classes and views: the class list, masked get/set errors, names, the tree's show
// and hide, destruction order, stacking, the leaf walk and focus events.
#include "toolkit_fixture.h"

#include "gui_internal.h"

#include <algorithm>

namespace {

// One event as a view's callback saw it. The code comes from word 0 of the event and the view from
// word 1. The view pointer is only compared with others here, not followed, so an entry may
// outlive the view it names, as the destruction test needs.
struct log_entry {
    uint32_t code;
    ui_view *view;
};
// Filled by log_events in the order of delivery. It is a global because the callback is a plain
// function that gets no pointer to the test. Events reach it when a test calls drain(), so tests
// that count events usually drain first and then clear it, which drops what creating and showing
// the views had queued.
std::vector<log_entry> g_events;

int log_events(ut_context *, ui_event *event, void *)
{
    g_events.push_back({uint32_t(event->word[0]), reinterpret_cast<ui_view *>(event->word[1])});
    return 0;
}

class Views : public Toolkit {
protected:
    void SetUp() override
    {
        // The base setup runs first, so whatever it may log is gone before a test starts.
        Toolkit::SetUp();
        g_events.clear();
    }
    // Makes a hidden 40 by 10 view that logs its events. No position is selected, so siblings made
    // this way lie on top of each other at their parent's origin, which the stacking and pointer
    // tests rely on.
    ui_view *make(ui_view *parent, const char *name = nullptr)
    {
        ui_view_attrs attrs{};
        // Bit 0x1 selects the callback and bit 0x10 the size. A field whose bit is missing is not
        // taken from the record.
        attrs.mask = 0x1 | 0x10;
        attrs.callback = log_events;
        attrs.width = 40;
        attrs.height = 10;
        if (name) {
            // The name belongs to the second mask, and that mask is read only when bit 31 of the
            // first one is set. The length -1 goes with a zero-terminated text; lookups elsewhere
            // use both -1 and a counted length.
            attrs.mask |= 0x80000000u;
            attrs.mask2 = 0x40;
            attrs.name = ui_string{const_cast<char *>(name), -1, 0};
        }
        return uivwc(context, uidnvc(), parent, &attrs, nullptr);
    }
    // Picks one view's codes out of the shared log and keeps their order, so a test can compare a
    // whole sequence without the events of parents and siblings getting in.
    std::vector<uint32_t> codes_for(ui_view *view) const
    {
        std::vector<uint32_t> out;
        for (const log_entry &e : g_events)
            if (e.view == view)
                out.push_back(e.code);
        return out;
    }
};

TEST_F(Views, ClassListFindsTheLatestAndRefusesBuiltIns)
{
    ui_class_attrs attrs{};
    attrs.mask = UIVCA_NAME;
    attrs.name = ui_string{const_cast<char *>("gauge"), -1, 0};
    // The same record is used twice on purpose. Two classes may carry one name, and the lookup by
    // name then gives the one made last.
    ui_view_class *first = uivcc(context, &attrs);
    ui_view_class *second = uivcc(context, &attrs);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(uivcfd(context, &attrs.name), second);

    ui_class_attrs empty{};
    ui_view_class *bare = uivcc(context, &empty);
    ui_class_attrs got{};
    // On a get the mask says which fields to fill in. The class was made from an empty record, so
    // these are the defaults: 3, -1, 0 and 0.
    got.mask = UIVCA_CHILD_CAPACITY | UIVCA_EVENT_MASK | UIVCA_RESERVED | UIVCA_ACCEPTS;
    ASSERT_EQ(uivcg(context, bare, &got), 0);
    EXPECT_EQ(got.child_capacity, 3);
    EXPECT_EQ(got.event_mask, -1);
    EXPECT_EQ(got.reserved, 0);
    EXPECT_EQ(got.accepts_zero, 0);

    // Deleting the newer class uncovers the older one of the same name, so the lookup must answer
    // first again and not null.
    EXPECT_EQ(uivcd(context, second), 0);
    EXPECT_EQ(uivcfd(context, &attrs.name), first);
    // The built-in class can't be deleted, which gives 9, but it can be unregistered. That works
    // once; the second call finds nothing to undo and gives 4117, so the order of these lines
    // matters.
    EXPECT_EQ(uivcrg(context, uidnvc()), 0);
    EXPECT_EQ(uivcd(context, uidnvc()), 9);
    EXPECT_EQ(ssuivcUnregister(context, uidnvc()), 0);
    EXPECT_EQ(ssuivcUnregister(context, uidnvc()), 4117);
}

TEST_F(Views, SetRefusesBitsThatOnlyGetReports)
{
    ui_view *view = make(uiwnzTopView(root));
    ASSERT_NE(view, nullptr);
    // Each bit is tried alone in a fresh record. Tried together, one refused bit would hide that
    // another had been let through.
    const uint32_t refused[] = {0x2, 0x40, 0x40000, 0x200000, 0x400000, 0x800000, 0x1000000,
                                0x8000000, 0x10000000};
    for (uint32_t bit : refused) {
        ui_view_attrs attrs{};
        attrs.mask = bit;
        EXPECT_EQ(uivws(context, view, &attrs), 4) << std::hex << bit;
    }
    ui_view_attrs second{};
    second.mask = 0x80000000u;
    second.mask2 = 0x40;
    EXPECT_EQ(uivws(context, view, &second), 4) << "names are given at creation only";
    ui_view_attrs passes{};
    // These two bits are accepted although 0x1000000 and 0x8000000 on either side of them are
    // refused, so the check goes bit by bit and not by a range.
    passes.mask = 0x2000000 | 0x4000000;
    EXPECT_EQ(uivws(context, view, &passes), 0);

    ui_view_attrs inner{};
    // Both sizes are selected at once, 30 by 5 for the inner and 99 by 99 for the outer. The view
    // has been given no border, so the outer width read back is the inner 30 itself.
    inner.mask = 0x8 | 0x10;
    inner.inner_width = 30;
    inner.inner_height = 5;
    inner.width = 99;
    inner.height = 99;
    ASSERT_EQ(uivws(context, view, &inner), 0);
    ui_view_attrs got{};
    // Bit 0x1000000 was refused by the set above; on a get it is valid and reports the role.
    got.mask = 0x10 | 0x1000000;
    ASSERT_EQ(uivwg(context, view, &got), 0);
    EXPECT_EQ(got.width, 30) << "the inner size wins over the outer size";
    EXPECT_EQ(got.role, 4);
    EXPECT_EQ(uivwd(context, uiwnzTopView(root)), 8) << "window parts refuse destruction";

    ui_view_attrs mode{};
    mode.mask = 0x2000;
    // Modes 0 and 1 are taken in other tests; 3 is out of range and fails with 1.
    mode.mode = 3;
    EXPECT_EQ(uivws(context, view, &mode), 1);
}

TEST_F(Views, ChildrenWaitForTheirParentToBeShown)
{
    ui_view *parent = make(uiwnzTopView(root));
    ui_view *child = make(parent);
    // The child is shown before its parent on purpose. The request is kept, and the child appears
    // with the parent without a second call for it.
    uivwmp(context, child);
    ui_view_attrs shown{};
    // The shown bit can only be read. The same record serves all the reads below, since each get
    // writes the field anew.
    shown.mask = 0x800000;
    ASSERT_EQ(uivwg(context, child, &shown), 0);
    EXPECT_EQ(shown.shown, 0) << "hidden parent: the child only waits";
    uivwmp(context, parent);
    ASSERT_EQ(uivwg(context, child, &shown), 0);
    EXPECT_EQ(shown.shown, 1);
    // Hiding the parent doesn't withdraw the child's own request, which is why showing the parent
    // again is enough to bring the child back.
    uivwun(context, parent);
    ASSERT_EQ(uivwg(context, child, &shown), 0);
    EXPECT_EQ(shown.shown, 0);
    uivwmp(context, parent);
    ASSERT_EQ(uivwg(context, child, &shown), 0);
    EXPECT_EQ(shown.shown, 1) << "hidden with its parent, back with it";
}

TEST_F(Views, DestructionDeliversChildrenFirstAndTheNameIsForgotten)
{
    ui_view *parent = make(uiwnzTopView(root), "panel");
    ui_view *a = make(parent, "a");
    ui_view *b = make(parent);
    ui_string name{const_cast<char *>("panel"), -1, 0};
    // A null scope puts no limit on the search. With a view as the scope only names below it
    // count, so looking for a from its sibling b finds nothing.
    EXPECT_EQ(uivwfn(context, nullptr, &name), parent);
    // The length is counted here while the view was named with -1, so the two ways of giving a
    // length must match each other.
    ui_string a_name{const_cast<char *>("a"), 1, 0};
    EXPECT_EQ(uivwfn(context, parent, &a_name), a);
    EXPECT_EQ(uivwfn(context, b, &a_name), nullptr) << "outside the scope";
    drain();
    g_events.clear();
    ASSERT_EQ(uivwd(context, parent), 0);
    // The second call comes before the queue is drained, while the first destruction is still
    // under way. It reports success and adds no second event: parent stands only once in the list
    // expected below.
    EXPECT_EQ(uivwd(context, parent), 0) << "already being destroyed";
    drain();
    std::vector<ui_view *> destroyed;
    for (const log_entry &e : g_events)
        if (e.code == UIEV_DESTROY)
            destroyed.push_back(e.view);
    EXPECT_EQ(destroyed, (std::vector<ui_view *>{a, b, parent}));
    // The lookup goes by text, so the pointer to the destroyed view isn't used again as an
    // argument.
    EXPECT_EQ(uivwfn(context, nullptr, &name), nullptr);
}

TEST_F(Views, StackingMovesAmongSiblingsOnly)
{
    ui_view *top = uiwnzTopView(root);
    ui_view *a = make(top);
    ui_view *b = make(top);
    ui_view *c = make(top);
    // From the bottom the order is a, b, c. This makes it c, a, b, and the next move makes it c,
    // b, a. A last argument of 0 makes the leaf walk go down the stack, and 1 makes it go up.
    EXPECT_EQ(uivwia(context, c, nullptr), 0);   // to the bottom
    EXPECT_EQ(uiznvFindLeafWithFlags(a, 0, 0), c) << "c now stands below a";
    EXPECT_EQ(uivwib(context, a, nullptr), 0);   // to the top
    EXPECT_EQ(uiznvFindLeafWithFlags(b, 0, 1), a);
    // Placing a view relative to itself is allowed and does nothing. The window part and a are not
    // siblings, so that pair is refused with 16.
    EXPECT_EQ(uivwia(context, a, a), 0);
    EXPECT_EQ(uivwia(context, top, a), 16);
}

TEST_F(Views, LeafWalkWrapsInsideThePartAndSkipsContainers)
{
    ui_view *top = uiwnzTopView(root);
    ui_view *a = make(top);
    ui_view *group = make(top);
    ui_view *g1 = make(group);
    ui_view *g2 = make(group);
    ui_view *z = make(top);
    // In tree order the walk sees a, group, g1, g2, z. The group has children and is passed over
    // for its first leaf. None of these views has been shown, so with flags of 0 hidden leaves
    // count too.
    EXPECT_EQ(uiznvFindLeafWithFlags(a, 0, 1), g1);
    EXPECT_EQ(uiznvFindLeafWithFlags(g2, 0, 1), z);
    EXPECT_EQ(uiznvFindLeafWithFlags(z, 0, 1), a) << "wraps inside the window part";
    EXPECT_EQ(uiznvFindLeafWithFlags(a, 0, 0), z);
    // No view here meets this flag, so the walk goes all the way round and gives back its starting
    // point instead of null. A caller has to compare the result with the start to notice that.
    EXPECT_EQ(uiznvFindLeafWithFlags(a, 0x80000000u, 1), a) << "no match: the start";
}

TEST_F(Views, FocusEventsWalkToTheCommonAncestor)
{
    ui_view *top = uiwnzTopView(root);
    ui_view *left = make(top);
    ui_view *l1 = make(left);
    ui_view *right = make(top);
    ui_view *r1 = make(right);
    drain();
    // The views are still hidden; setting the focus directly takes them all the same, unlike the
    // search for the first focusable view, which skips hidden branches.
    ASSERT_EQ(uifst(context, l1), 0);
    drain();
    g_events.clear();
    ASSERT_EQ(uifst(context, r1), 0);
    drain();
    std::vector<std::pair<uint32_t, ui_view *>> seen;
    for (const log_entry &e : g_events)
        if (e.code == UIEV_FOCUS_PATH_IN || e.code == UIEV_FOCUS_PATH_OUT)
            seen.push_back({e.code, e.view});
    // Leaving goes upward from l1 to left, and entering goes downward from right to r1. The
    // ancestor they share, top, was not made with the logging callback, so only the four views
    // made here can appear in the list.
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, ui_view *>>{
                        {UIEV_FOCUS_PATH_OUT, l1}, {UIEV_FOCUS_PATH_OUT, left},
                        {UIEV_FOCUS_PATH_IN, right}, {UIEV_FOCUS_PATH_IN, r1}}));
    g_events.clear();
    ASSERT_EQ(uifst(context, r1), 0);
    drain();
    EXPECT_TRUE(g_events.empty()) << "the focus view again queues nothing";
    EXPECT_EQ(uifso(context, nullptr), r1);
    // Clearing the focus takes it out of the branch up to the window's part view.
    ASSERT_EQ(gui::uifszClearFocus(context, root), 0);
    drain();
    // The event log needs no clearing at this point, because it was just found empty; only the
    // list built from it has to be emptied.
    seen.clear();
    for (const log_entry &e : g_events)
        if (e.code == UIEV_FOCUS_PATH_IN || e.code == UIEV_FOCUS_PATH_OUT)
            seen.push_back({e.code, e.view});
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, ui_view *>>{{UIEV_FOCUS_PATH_OUT, r1},
                                                                  {UIEV_FOCUS_PATH_OUT, right}}));
    EXPECT_EQ(uifso(context, nullptr), nullptr);
    EXPECT_EQ(uifsoit(context, nullptr, 0), nullptr) << "nor is it remembered for the part";
}

TEST_F(Views, FirstFocusableSkipsHiddenBranchesAndNonTabStops)
{
    ui_view *top = uiwnzTopView(root);
    // This view and its child get no show call, so the whole branch must be passed over although
    // it comes first in the tree.
    ui_view *hidden = make(top);
    make(hidden);
    ui_view *no_tab = make(top);
    ui_view_attrs attrs{};
    attrs.mask = 0x400;
    attrs.tab_stop = 0;
    ASSERT_EQ(uivws(context, no_tab, &attrs), 0);
    ui_view *wanted = make(top);
    // This view is shown, so the cleared tab stop is the one thing that can rule it out. It stands
    // before the wanted view, so a search that ignored tab stops would stop here.
    uivwmp(context, no_tab);
    uivwmp(context, wanted);
    ASSERT_EQ(uifsr(context, nullptr), 0);
    EXPECT_EQ(uifso(context, nullptr), wanted);
}

// The arrow keys' walk: flag C begins a group, the walk wraps inside the group, takes views
// that are not tab stops and skips disabled ones.
TEST_F(Views, FocusChildWalksRoundTheFocusViewsGroup)
{
    ui_view *top = uiwnzTopView(root);
    ui_view *v[6];
    for (ui_view *&view : v) {
        view = make(top);
        uivwmp(context, view);
    }
    ui_view_attrs attrs{};
    attrs.mask = 0x800;
    attrs.flag_c = 1;
    // groups: v0 | v1 v2 v3 | v4 v5, v2 not a tab stop, v3 disabled
    for (ui_view *first : {v[0], v[1], v[4]})
        ASSERT_EQ(uivws(context, first, &attrs), 0);
    // The record is used again with another mask. The flag_c left in it from before has no effect,
    // because its bit is no longer selected.
    attrs.mask = 0x400;
    attrs.tab_stop = 0;
    ASSERT_EQ(uivws(context, v[2], &attrs), 0);
    attrs.mask = 0x1000;
    attrs.enabled = 0;
    ASSERT_EQ(uivws(context, v[3], &attrs), 0);
    struct { int from; int forward; int to; } cases[] = {
        {1, 1, 2},   // onto a view that is no tab stop
        {2, 1, 1},   // past the disabled end, round to the group's first
        {1, 0, 2},   // backward from the first: the group's last that can take the focus
        {2, 0, 1},
        {4, 1, 5}, {5, 1, 4}, {4, 0, 5},
        {0, 1, 0},   // a group of one keeps the focus
        {0, 0, 0},
    };
    for (const auto &c : cases) {
        // Each case sets its own starting view, so a wrong step in one case does not shift the
        // cases after it.
        ASSERT_EQ(uifst(context, v[c.from]), 0);
        uiznvzFocusChild(context, root, c.forward);
        EXPECT_EQ(uifso(context, root), v[c.to]) << "from " << c.from << (c.forward ? " forward" : " backward");
    }
    // The Right key walks the group; Tab takes only tab stops across groups.
    ASSERT_EQ(uifst(context, v[1]), 0);
    drain();
    // Key 39 is Right. It moves from v1 to v2 although v2 is no tab stop.
    win_key_input(WIN_KEYDOWN, 39, 0);
    drain();
    EXPECT_EQ(uifso(context, root), v[2]);
    // Key 9 is Tab. From v2 it passes the disabled v3 and goes on to v4 in the next group, where
    // another Right would have gone round to v1.
    win_key_input(WIN_KEYDOWN, 9, 0);
    drain();
    EXPECT_EQ(uifso(context, root), v[4]);
}

TEST_F(Views, AccessorsWalkTheTreeAndWindowPartsHaveNoParent)
{
    ui_view *top = uiwnzTopView(root);
    ui_view *first = make(top);
    ui_view *last = make(top);
    EXPECT_EQ(uivwgp(context, first), top);
    EXPECT_EQ(uivwgp(context, top), nullptr) << "a window part stands on its window";
    // One call gives the topmost child and the other the sibling just below a view, so together
    // they visit the children from top to bottom and end with null.
    EXPECT_EQ(uivwgt(context, top), last);
    EXPECT_EQ(uivwgb(context, last), first);
    EXPECT_EQ(uivwgb(context, first), nullptr);
    EXPECT_EQ(uivwgcn(first), context);
    EXPECT_EQ(uivwid(first), 0);
    EXPECT_EQ(uivwgw(context, first), root);
    // The three functions share one signature, which the braced list needs to compile. Each
    // refuses a missing third argument with 14.
    for (auto call : {uivwcg, uivwcs, uivwch})
        EXPECT_EQ(call(context, first, nullptr), 14);
    // Timers are suspended only on the consumer family of the platform; here it is the NT one.
    EXPECT_EQ(ssuitmsu(context), 2);
    EXPECT_EQ(ssuitmre(context), 2);
}

TEST_F(Views, SyntheticEventsNeedTheClassToAgree)
{
    ui_view *view = make(uiwnzTopView(root));
    ui_synthetic request{0x1099, view, 1, 0};
    EXPECT_EQ(uivwsf(context, &request), 0) << "drawn views accept nonzero values (0xCF)";
    // An empty record gives a class that reports accepts_zero as 0. A view of that class is then
    // sent the value 0, and the send is refused with 10.
    ui_class_attrs strict{};
    ui_view_class *plain = uivcc(context, &strict);
    ui_view_attrs attrs{};
    attrs.mask = 0x10;
    attrs.width = 5;
    attrs.height = 5;
    ui_view *other = uivwc(context, plain, uiwnzTopView(root), &attrs, nullptr);
    ui_synthetic refused{0x1099, other, 0, 0};
    EXPECT_EQ(uivwsf(context, &refused), 10);
}

}  // namespace

namespace {

TEST_F(Views, MnemonicsFocusTheMatchOrTheViewAfterALabel)
{
    ui_view *top = uiwnzTopView(root);
    ui_view *first = make(top);
    ui_view *label = make(top);
    ui_view *field = make(top);
    ui_view *other = make(top);
    for (ui_view *v : {first, label, field, other})
        uivwmp(context, v);
    ui_view_attrs attrs{};
    // The label gets a mnemonic and is made unable to take the focus in one call. A match on such
    // a view passes the focus on to the next one, here field.
    attrs.mask = 0x100 | 0x200;
    attrs.mnemonic = 'N';
    attrs.focusable = 0;
    ASSERT_EQ(uivws(context, label, &attrs), 0);
    // The mask is cut down to the mnemonic. The record still holds focusable as 0, and selecting
    // that too would keep the focus from reaching this view.
    attrs.mask = 0x100;
    attrs.mnemonic = 'o';
    ASSERT_EQ(uivws(context, other, &attrs), 0);
    ASSERT_EQ(uifst(context, first), 0);

    ui_event key{};
    key.word[0] = UIEV_KEY;
    // Word 4 carries the character. Case is ignored both ways: n finds the label's N, and O finds
    // the o set on the last view.
    key.word[4] = 'n';
    EXPECT_EQ(uifsmne(context, &key), 1);
    EXPECT_EQ(uifso(context, nullptr), field) << "the label's mnemonic focuses the view after it";
    key.word[4] = 'O';
    EXPECT_EQ(uifsmne(context, &key), 1);
    EXPECT_EQ(uifso(context, nullptr), other);
    key.word[4] = 'z';
    EXPECT_EQ(uifsmne(context, &key), 0);
    // With these two bits passed the answer is 0, although a view with the mnemonic o exists and
    // was found just before.
    EXPECT_EQ(uiznvzFindMnemonic(context, root, 0x4 | 0x8, 'o'), 0);
}

TEST_F(Views, PushButtonNotificationsQueueThePress)
{
    ui_view *button = make(uiwnzTopView(root));
    drain();
    g_events.clear();
    // The notification code sits in the high word of the last argument. All three calls return 0,
    // yet only two presses are queued, so the return value doesn't tell whether an event came of
    // the call.
    EXPECT_EQ(uipbzCommandNotify(context, button, 0), 0);
    EXPECT_EQ(uipbzCommandNotify(context, button, 5u << 16), 0);
    EXPECT_EQ(uipbzCommandNotify(context, button, 7u << 16), 0);
    drain();
    EXPECT_EQ(codes_for(button), (std::vector<uint32_t>{UIEV_BUTTON_PRESSED, UIEV_BUTTON_PRESSED}));
}

}  // namespace

namespace {

TEST_F(Views, MouseMessagesBecomeButtonEventsWithTheToolkitFocus)
{
    ui_view *view = make(uiwnzTopView(root));
    uivwmp(context, view);
    // Mouse input is fed to the platform window behind the view, so the whole path from system
    // message to toolkit event is exercised.
    auto *system = static_cast<win_window *>(ui0mgvh(context, view));
    drain();
    g_events.clear();
    win_mouse_input(system, WIN_LBUTTONUP, 1, 1);   // a release of a button not held
    win_mouse_input(system, WIN_LBUTTONDOWN, 3, 4);
    win_mouse_input(system, WIN_LBUTTONUP, 3, 4);
    drain();
    std::vector<uint32_t> codes = codes_for(view);
    // The press also moves the focus into the view, which adds a focus path event. It is taken out
    // here so that the comparison covers only the view's own focus event and the buttons.
    codes.erase(std::remove_if(codes.begin(), codes.end(),
                               [](uint32_t c) { return c == UIEV_FOCUS_PATH_IN; }),
                codes.end());
    // The list begins with the focus event, which shows that the first release, with no button
    // held, queued nothing. The focus arrives before the press that caused it.
    EXPECT_EQ(codes, (std::vector<uint32_t>{UIEV_FOCUS_IN, UIEV_BUTTON_DOWN, UIEV_BUTTON_UP}));
    EXPECT_EQ(win_get_capture(), nullptr) << "the last release gives the capture back";

    // A right click asks for the context menu once the button is up.
    g_events.clear();
    win_mouse_input(system, WIN_RBUTTONDOWN, 3, 4);
    win_mouse_input(system, WIN_RBUTTONUP, 3, 4);
    drain();
    // No focus event this time, since the view has had the focus since the left click.
    EXPECT_EQ(codes_for(view), (std::vector<uint32_t>{UIEV_BUTTON_DOWN, UIEV_BUTTON_UP, UIEV_CONTEXT_CLICK}));

    ui_view_attrs mode{};
    mode.mask = 0x2000;
    mode.mode = 1;
    ASSERT_EQ(uivws(context, view, &mode), 0);
    g_events.clear();
    win_mouse_input(system, WIN_RBUTTONDOWN, 3, 4);
    win_mouse_input(system, WIN_RBUTTONUP, 3, 4);
    drain();
    EXPECT_EQ(codes_for(view), (std::vector<uint32_t>{UIEV_BUTTON_DOWN, UIEV_CONTEXT_CLICK}))
        << "instance mode keeps the old right-button table";
}

}  // namespace

namespace {

// A callback that answers. It echoes the size it was asked about, so the test can see what reached
// the view, and it returns values by writing into the request or the event itself, where the
// sender reads them.
int answer_queries(ut_context *, ui_event *event, void *)
{
    if (event->word[0] == UIEV_SIZE_QUERY) {
        auto *request = reinterpret_cast<ui_size_request *>(event->word[2]);
        request->answer[0] = request->width;
        request->answer[1] = request->height;
    }
    if (event->word[0] == UIEV_SYNTH_GET)
        event->word[3] = 77;
    return 0;
}

TEST_F(Views, CoordinatesSizeQueriesSyntheticSendsAndTitles)
{
    ui_view_attrs attrs{};
    // The border has to be asked for at creation: its bit, 0x40000, is among those a later set
    // refuses.
    attrs.mask = 0x1 | 0x4 | 0x10 | 0x40000 | 0x100;
    attrs.callback = answer_queries;
    attrs.x = 30;
    attrs.y = 40;
    attrs.width = 100;
    attrs.height = 50;
    attrs.mnemonic = 'x';
    attrs.bordered = 1;
    ui_view *view = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
    ASSERT_NE(view, nullptr);
    ui_point point{5, 6}, screen{}, back{};
    // The view stands at 30, 40, so the point 5, 6 inside it becomes 35, 46 on the screen. The
    // call below must undo exactly that.
    uivwtd(context, view, &point, &screen);
    EXPECT_EQ(screen.x, 35) << "the root window stands at the screen's origin";
    EXPECT_EQ(screen.y, 46);
    uivwfd(context, view, &screen, &back);
    EXPECT_EQ(back.x, 5);
    EXPECT_EQ(back.y, 6);

    ui_size_request request{20, 0, {}};
    ASSERT_EQ(uivwgr(context, view, &request), 0);
    // This holds both borders together. With a border of 1, say, the width 20 reaches the view as
    // 18, is echoed as 18 and comes back as 20, while the height 0 is passed on as 0 and comes
    // back as 2.
    int16_t border = int16_t(2 * win_system_metric(WIN_METRIC_BORDER));
    EXPECT_EQ(request.answer[0], 20) << "less twice the border, then plus it again";
    EXPECT_EQ(request.answer[1], border) << "the unconstrained 0 reached the view as 0";

    EXPECT_EQ(uivwsrg(context, view, nullptr), 77);
    EXPECT_EQ(uivwsrn(context, view), UIEV_CAPTURE_END) << "an unanswered send gives 4144";

    ui_string title{const_cast<char *>("Exit"), -1, 0};
    // The view's mnemonic is x, so the window text gets an ampersand before the first x of the
    // title, which is how the platform marks the letter to underline.
    ASSERT_EQ(uivwzSetTitle(context, view, &title), 0);
    EXPECT_STREQ(win_get_text(static_cast<win_window *>(ui0mgvh(context, view))), "E&xit");

    ui_view_attrs request_attrs{};
    request_attrs.mask = 0xFFFFFFFFu;
    request_attrs.mask2 = 0xFFFFFFFFu;
    // The two masks are answered in different ways: the first is the return value, the second is
    // cut down in the record. Of the first mask 0x80000, 0x200000, 0x800000 and 0x4000000 are
    // missing; 0x800000 is the shown bit, which can only be read.
    EXPECT_EQ(uivwu(context, uidnvc(), &request_attrs), 0xFB57FFFFu);
    EXPECT_EQ(request_attrs.mask2, 0xFF3u);
}

}  // namespace

namespace {

TEST_F(Views, AHiddenViewScrollsWhenItIsShown)
{
    ui_view_attrs attrs{};
    attrs.mask = 0x10 | 0x40;
    attrs.width = 100;
    attrs.height = 100;
    attrs.scrollable = 1;
    ui_view *view = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
    // The child gets no show call, so it is still hidden when the contents are shifted at the end.
    ui_view *child = make(view);
    ui_view_attrs scroll{};
    scroll.mask = 0x80;
    scroll.scroll_x = -20;
    scroll.scroll_y = -5;
    // The view is hidden when the scroll is asked for. The get reports the new offset at once,
    // while the coordinate conversion keeps using the old one until the view is shown.
    ASSERT_EQ(uivws(context, view, &scroll), 0);
    ui_view_attrs got{};
    got.mask = 0x80 | 0x200000;
    ASSERT_EQ(uivwg(context, view, &got), 0);
    EXPECT_EQ(got.scroll_x, -20) << "the requested offset is reported";
    ui_point origin{0, 0}, screen{};
    uivwtd(context, view, &origin, &screen);
    EXPECT_EQ(screen.x, 0) << "hidden: the contents have not moved yet";
    uivwmp(context, view);
    uivwtd(context, view, &origin, &screen);
    EXPECT_EQ(screen.x, -20) << "shown: the pending scroll happens";
    EXPECT_EQ(screen.y, -5);

    // The child was given no position, so the -10 read back comes from this call alone. The -5 of
    // the earlier scroll doesn't show in the child's own position.
    uivwshc(context, view, 0, -10, 1);
    ui_view_attrs child_attrs{};
    child_attrs.mask = 0x4;
    ASSERT_EQ(uivwg(context, child, &child_attrs), 0);
    EXPECT_EQ(child_attrs.y, -10) << "mode 1 moves hidden children too";
}

}  // namespace

namespace {

TEST_F(Views, ThePlatformFocusMovesTheWindowsFocus)
{
    ui_view *view = make(uiwnzTopView(root));
    uivwmp(context, view);
    win_set_focus(static_cast<win_window *>(ui0mgvh(context, view)));
    // The focus has already changed before the queue is drained; only the events about it wait.
    EXPECT_EQ(uifso(context, nullptr), view);
    drain();
    std::vector<uint32_t> codes = codes_for(view);
    // Exactly one event may arrive. The toolkit's answer to the platform's focus change must not
    // come round as a second change.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), uint32_t(UIEV_FOCUS_PATH_IN)), 1);
}

}  // namespace

TEST_F(Views, TheSelectionHasOneOwnerPerWindowAndDiesWithIt)
{
    ui_view *first = make(uiwnzTopView(root)), *second = make(uiwnzTopView(root));
    drain();
    g_events.clear();
    EXPECT_EQ(uiseow(context, root), nullptr);
    ASSERT_EQ(uiseta(context, first), 0);
    EXPECT_EQ(uiseow(context, root), first);
    // Taking the selection needs no release by the earlier owner. That owner is told it lost the
    // selection, and the new one hears nothing.
    ASSERT_EQ(uiseta(context, second), 0);
    EXPECT_EQ(uiseow(context, root), second);
    drain();
    EXPECT_EQ(codes_for(first), std::vector<uint32_t>{UIEV_SELECTION_LOST});
    EXPECT_TRUE(codes_for(second).empty());
    // Success is reported even when the caller isn't the owner, so the result alone doesn't show
    // that anything was released.
    EXPECT_EQ(uiserl(context, first), 0);  // not the owner: nothing happens
    EXPECT_EQ(uiseow(context, root), second);
    ASSERT_EQ(uivwd(context, second), 0);
    drain();
    EXPECT_EQ(uiseow(context, root), nullptr) << "a destroyed owner leaves no dangling owner";
    ASSERT_EQ(uiseta(context, first), 0);
    ASSERT_EQ(uiserl(context, first), 0);
    EXPECT_EQ(uiseow(context, root), nullptr);
    // The log is cleared after the release but before the queue is drained. The event expected
    // below can therefore only be the one the release left waiting in the queue.
    g_events.clear();
    drain();
    EXPECT_EQ(codes_for(first), std::vector<uint32_t>{UIEV_SELECTION_LOST});
}

namespace {

// The cursor over a view: the application's busy cursor first, then the arrow for a
// display-only view; an ordinary view leaves the cursor to its control.
TEST_F(Views, SetCursorShowsTheApplicationsCursorThenTheDisplayOnlyArrow)
{
    ui_view *view = make(uiwnzTopView(root));
    ASSERT_NE(view, nullptr);
    auto *system = static_cast<win_window *>(ui0mgvh(context, view));
    win_cursor *cross = win_system_cursor(WIN_CURSOR_CROSS);
    // A result of 1 means the message was answered and a cursor set; 0 leaves the cross that stood
    // before. The last row has both reasons at once, and the busy cursor wins.
    struct { int busy; int32_t mode; intptr_t result; int cursor; } cases[] = {
        {0, 0, 0, WIN_CURSOR_CROSS}, {0, 1, 1, WIN_CURSOR_ARROW}, {1, 0, 1, WIN_CURSOR_WAIT},
        {1, 1, 1, WIN_CURSOR_WAIT}};
    for (const auto &c : cases) {
        ui_view_attrs attrs{};
        attrs.mask = 0x2000;
        attrs.mode = c.mode;
        ASSERT_EQ(uivws(context, view, &attrs), 0);
        uiwsbs(context, c.busy);
        // The cross is put back in every round, so a cursor left by the round before can't pass
        // for the right answer.
        win_set_cursor(cross);
        EXPECT_EQ(win_send(system, WIN_SETCURSOR, 0, 0), c.result) << c.busy << c.mode;
        EXPECT_EQ(win_get_cursor(), win_system_cursor(c.cursor)) << c.busy << c.mode;
    }
    // The busy state was set on the context and not on the view, so it is switched off again here.
    uiwsbs(context, 0);
}

// A mode change of the system (a modal loop starting) ends the view's capture.
TEST_F(Views, CancelModeReleasesTheViewsCapture)
{
    ui_view *view = make(uiwnzTopView(root));
    ASSERT_NE(view, nullptr);
    auto *system = static_cast<win_window *>(ui0mgvh(context, view));
    // The capture is taken straight from the platform, with no button press before it, so what is
    // tested is the message alone.
    win_set_capture(system);
    win_send(system, WIN_CANCELMODE, 0, 0);
    EXPECT_EQ(win_get_capture(), nullptr);
}

}  // namespace

namespace {

struct context_click {
    ui_view *view;
    uint32_t x, y, modifiers;
};
// SetUp does not clear this list; the one test that uses it empties it before each case.
std::vector<context_click> g_clicks;

// Word 1 is the view, words 2 and 3 the position within that view, and word 6 the modifier keys.
// Every other event is dropped, so the count of entries is the count of menu requests.
int log_context_clicks(ut_context *, ui_event *event, void *)
{
    if (event->word[0] == UIEV_CONTEXT_CLICK)
        g_clicks.push_back({reinterpret_cast<ui_view *>(event->word[1]), uint32_t(event->word[2]),
                            uint32_t(event->word[3]), uint32_t(event->word[6])});
    return 0;
}

// The context menu is asked for by a right click, the Applications key or Shift+F10: a
// container gets it at its origin from the keyboard, and hands a click over one of its shown
// children to that child, in the child's coordinates; with Alt the keys ask for nothing.
TEST_F(Views, TheContextMenuGoesToTheViewUnderThePointerOrTheFocus)
{
    ui_view_attrs attrs{};
    attrs.mask = 0x1 | 0x4 | 0x10;
    attrs.callback = log_context_clicks;
    attrs.width = 40;
    attrs.height = 10;
    ui_view *parent = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
    // The record is used again for the child, which lies at 20, 2 in its parent and is 10 by 5.
    // The click at 23, 4 is therefore inside it, at 3, 2 in its own coordinates, and the one at 5,
    // 6 misses it.
    attrs.x = 20;
    attrs.y = 2;
    attrs.width = 10;
    attrs.height = 5;
    ui_view *child = uivwc(context, uidnvc(), parent, &attrs, nullptr);
    ASSERT_TRUE(parent && child);
    // The child gets no show call of its own, so this call on the parent has to cover it.
    uivwmt(context, parent);
    uivwmp(context, uiwnzTopView(root));
    drain();
    auto *system = static_cast<win_window *>(ui0mgvh(context, parent));
    // Key input goes to the window with the platform focus, so the parent needs it before the key
    // cases.
    win_set_focus(system);
    drain();

    // One way of asking for the menu and what should come of it. Key 16 is Shift and 18 is Alt.
    // Each key case lists the releases as well as the presses, so no key stays held into the next
    // case.
    struct click_case {
        const char *what;
        std::vector<std::pair<uint32_t, uint32_t>> keys;   // message, key
        int x, y;                                          // a right click there when keys is empty
        ui_view *view;
        uint32_t vx, vy, modifiers;
        bool asked;
    } cases[] = {
        {"Applications key", {{WIN_KEYDOWN, WIN_VK_APPS}, {WIN_KEYUP, WIN_VK_APPS}}, 0, 0, parent, 0, 0, 0, true},
        {"Shift+F10", {{WIN_KEYDOWN, 16}, {WIN_SYSKEYDOWN, WIN_VK_F10}, {WIN_SYSKEYUP, WIN_VK_F10}, {WIN_KEYUP, 16}},
         0, 0, parent, 0, 0, UIKY_SHIFT, true},
        {"F10 alone", {{WIN_SYSKEYDOWN, WIN_VK_F10}, {WIN_SYSKEYUP, WIN_VK_F10}}, 0, 0, nullptr, 0, 0, 0, false},
        {"Alt with the Applications key",
         {{WIN_SYSKEYDOWN, 18}, {WIN_KEYDOWN, WIN_VK_APPS}, {WIN_KEYUP, WIN_VK_APPS}, {WIN_SYSKEYUP, 18}},
         0, 0, nullptr, 0, 0, 0, false},
        {"right click over the child", {}, 23, 4, child, 3, 2, 0, true},
        {"right click beside the child", {}, 5, 6, parent, 5, 6, 0, true},
    };
    for (const click_case &c : cases) {
        g_clicks.clear();
        if (c.keys.empty()) {
            // The platform packs a position with y in the high word and x in the low one: 23, 4
            // becomes 0x00040017. The message goes to the parent's window even for the point over
            // the child, so the child can only get the request by being handed it.
            win_default_proc(system, WIN_RBUTTONUP, 0, intptr_t((uint32_t(c.y) << 16) | uint32_t(c.x)));
        } else {
            // One key at a time: the key state is the platform's at the time each is read.
            for (const auto &[message, key] : c.keys) {
                win_key_input(message, key, 0);
                drain();
            }
        }
        drain();
        // This has to stop the test on a wrong count, because the checks below read the first
        // entry.
        ASSERT_EQ(g_clicks.size(), c.asked ? 1u : 0u) << c.what;
        if (!c.asked)
            continue;
        EXPECT_EQ(g_clicks[0].view, c.view) << c.what;
        EXPECT_EQ(g_clicks[0].x, c.vx) << c.what;
        EXPECT_EQ(g_clicks[0].y, c.vy) << c.what;
        EXPECT_EQ(g_clicks[0].modifiers, c.modifiers) << c.what;
    }
}

}  // namespace

// A copy of an attribute record takes both masks and only the fields they select; strings are
// shared with the source.
TEST_F(Views, AttributeCopiesTakeTheSelectedFieldsAndShareStrings)
{
    char pattern[] = "Gray";
    char name[] = "panel";
    ui_view_attrs source{};
    // The bits select the size, the mode, the pattern and, through bit 31, the second mask with
    // the name.
    source.mask = 0x10 | 0x2000 | 0x10000 | 0x80000000u;
    source.width = 40;
    source.height = 12;
    source.mode = 2;
    source.x = 7;   // not selected
    source.pattern = ui_string{pattern, 4, 0};
    source.mask2 = 0x40;
    source.name = ui_string{name, 5, 0};
    source.dimmed = 1;   // not selected
    ui_view_attrs copy{};
    // The source holds 7 and 1 in these two fields but selects neither. A value of -3 that
    // survives proves the copy left them alone.
    copy.x = -3;
    copy.dimmed = -3;
    uivwzCopyAttrSet(context, &copy, &source);
    EXPECT_EQ(copy.mask, source.mask);
    EXPECT_EQ(copy.mask2, 0x40u);
    EXPECT_EQ(copy.width, 40);
    EXPECT_EQ(copy.height, 12);
    EXPECT_EQ(copy.mode, 2);
    // Comparing char pointers this way compares addresses and not text. The copy points at the
    // source's own characters, so it is good only as long as they are.
    EXPECT_EQ(copy.pattern.text, pattern);
    EXPECT_EQ(copy.name.text, name);
    EXPECT_EQ(copy.x, -3);
    EXPECT_EQ(copy.dimmed, -3);

    // The second mask and the name are still set in the source, so the empty ones in the copy come
    // from the missing bit 31 alone.
    source.mask = 0x10;   // without bit 31 the second mask is not read
    ui_view_attrs first{};
    uivwzCopyAttrSet(context, &first, &source);
    EXPECT_EQ(first.mask2, 0u);
    EXPECT_EQ(first.name.text, nullptr);
}

// The generic event entry hands an event to the application when the view asked for its
// group and either the view's event mode is not 0 or the control left the event alone.
TEST_F(Views, TheGenericEventEntryDeliversWhatTheViewAskedFor)
{
    ui_view *view = make(uiwnzTopView(root));
    ASSERT_NE(view, nullptr);
    ui_view_attrs keys_only{};
    keys_only.mask = 0x40000000;
    keys_only.event_mask = 8;   // the key group
    ASSERT_EQ(uivws(context, view, &keys_only), 0);
    const struct {
        uint32_t code;
        int32_t mode;
        // A 1 says the control has dealt with the event. In mode 0 the entry then returns 8 and
        // the application hears nothing; in mode 1 the event is delivered all the same.
        int dispatch;
        int result;   // -1: delivered
    } cases[] = {
        {UIEV_KEY, 0, 0, -1}, {UIEV_KEY, 0, 1, 8}, {UIEV_KEY, 1, 1, -1},
        {UIEV_BUTTON_DOWN, 1, 0, 1},   // the pointer group was not asked for
    };
    for (const auto &c : cases) {
        ui_view_attrs mode{};
        mode.mask = 0x2000;
        mode.mode = c.mode;
        ASSERT_EQ(uivws(context, view, &mode), 0);
        g_events.clear();
        ui_event event{};
        event.word[0] = c.code;
        event.word[1] = reinterpret_cast<uintptr_t>(view);
        int result = uivrcep(context, view, &event, c.dispatch);
        // There is no drain before this check: the entry calls the view's callback directly and
        // does not queue the event.
        bool delivered = codes_for(view) == std::vector<uint32_t>{c.code};
        EXPECT_EQ(delivered, c.result == -1) << c.code << " mode " << c.mode << " flag " << c.dispatch;
        if (c.result != -1) {
            EXPECT_EQ(result, c.result) << c.code;
        }
    }
}

// A pending update is framed by whole-view damage: the view's tree before its update, the
// view and the ancestors its damage goes on to after it.
TEST_F(Views, APendingUpdateIsFramedByWholeViewDamage)
{
    ui_view *view = make(uiwnzTopView(root));
    ASSERT_NE(view, nullptr);
    uivwmp(context, view);
    // Showing the view brings events of its own, so they are delivered and dropped before the
    // update is asked for.
    drain();
    g_events.clear();
    uivwup(context, view);
    uivwup(context, view);   // once on the list
    drain();
    EXPECT_EQ(codes_for(view), (std::vector<uint32_t>{UIEV_DAMAGE_TREE, UIEV_UPDATE, UIEV_DAMAGE}));
}

// Dimming a view marks its descendants dimmed through it, down to a descendant dimmed itself;
// undimming clears the mark again unless an ancestor still dims the view.
TEST_F(Views, DimmingMarksTheDescendantsDownToOneDimmedItself)
{
    ui_view *outer = make(uiwnzTopView(root));
    ui_view *parent = make(outer);
    ui_view *child = make(parent);
    ui_view *grandchild = make(child);
    ui_view *own = make(parent);
    ui_view *below_own = make(own);
    // Sets a view's own dimming. The field is chosen by bit 0x80 of the second mask, which needs
    // bit 31 of the first. A failed assertion leaves only the lambda, not the test.
    auto dim = [&](ui_view *view, int32_t dimmed) {
        ui_view_attrs attrs{};
        attrs.mask = 0x80000000u;
        attrs.mask2 = 0x80;
        attrs.dimmed = dimmed;
        ASSERT_EQ(uivws(context, view, &attrs), 0);
    };
    // Reads the internal state directly. Bit 0x2 says that an ancestor dims the view and tells
    // nothing about the view's own dimming, which is why parent itself doesn't have it after being
    // dimmed.
    auto through = [](ui_view *view) { return (view->state & 0x2) != 0; };
    // Dimming own first marks below_own through it. Dimming parent then marks child, grandchild
    // and own.
    dim(own, 1);
    dim(parent, 1);
    EXPECT_TRUE(through(child) && through(grandchild) && through(own) && through(below_own));
    EXPECT_FALSE(through(parent));
    // This marks parent as dimmed through outer. When parent's own dimming is then removed, the
    // mark is still there, so the views below have to keep theirs.
    dim(outer, 1);
    dim(parent, 0);
    EXPECT_TRUE(through(child)) << "the parent is still dimmed through its own parent";
    // Now the marks go from parent, child, grandchild and own. The walk ends at own, which is
    // still dimmed itself, so below_own rightly keeps its mark.
    dim(outer, 0);
    EXPECT_FALSE(through(parent) || through(child) || through(grandchild) || through(own));
    EXPECT_TRUE(through(below_own)) << "the walk stops at a view dimmed itself";
}

namespace {

// The window under a point is the one the toolkit stacks highest there: a view placed just
// above one sibling stays below the sibling over both.
TEST_F(Views, ThePointerFindsTheViewTheToolkitStacksOnTop)
{
    ui_view *top = uiwnzTopView(root);
    ui_view *a = make(top);
    ui_view *b = make(top);
    ui_view *c = make(top);
    for (ui_view *v : {a, b, c})
        uivwmp(context, v);
    drain();
    const auto system = [&](ui_view *v) { return static_cast<win_window *>(ui0mgvh(context, v)); };
    // The three views have the same place and size, so one point converted through a's window lies
    // inside all of them, and only the stacking decides which window is found.
    const auto under = [&] {
        int x = 5, y = 5;
        win_client_to_screen(system(a), &x, &y);
        return win_window_from_point(x, y);
    };
    ASSERT_EQ(under(), system(c)) << "the last made lies on top";
    // With a sibling given, uivwia puts a view just above it and uivwib just below it. With null
    // the ends are the other way round: uivwia goes to the bottom and uivwib to the top.
    ASSERT_EQ(uivwia(context, a, b), 0);   // b, a, c from the bottom
    EXPECT_EQ(under(), system(c));
    ASSERT_EQ(uivwib(context, b, c), 0);   // a, b, c
    EXPECT_EQ(under(), system(c));
    ASSERT_EQ(uivwib(context, a, nullptr), 0);   // b, c, a
    EXPECT_EQ(under(), system(a));
    ASSERT_EQ(uivwia(context, a, nullptr), 0);   // a, b, c
    EXPECT_EQ(under(), system(c));
    // The topmost view changes although b wasn't the one moved: c goes down to just below b, which
    // leaves b on top.
    ASSERT_EQ(uivwib(context, c, b), 0);   // a, c, b
    EXPECT_EQ(under(), system(b));
}

}  // namespace

namespace {

// What the grab view heard: the presses elsewhere its class was told of, and the messages
// its system window was sent.
struct grab_log {
    int presses = 0;
    std::vector<std::pair<uint32_t, intptr_t>> messages;
    win_proc saved = nullptr;
} g_grab;

// This handler belongs to the class and not to a view. The grab view is created without a
// callback, so the class is where the news of a press arrives.
int grab_class_event(ut_context *, ui_view *, void *, ui_event *event)
{
    if (event->word[0] == UIEV_PRESS_ELSEWHERE)
        ++g_grab.presses;
    return 0;
}

// Stands in front of the window's own procedure and passes every message on to it, so the view
// goes on working as usual. For a resize it keeps lparam, the window concerned; for an activation
// it keeps wparam, 1 or 0.
intptr_t grab_window_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == UIWN_RESIZED)
        g_grab.messages.push_back({message, lparam});
    if (message == WIN_ACTIVATEAPP)
        g_grab.messages.push_back({message, intptr_t(wparam)});
    return g_grab.saved(window, message, wparam, lparam);
}

// The grab view with its flag set hears of a press in another view of its window, not of one
// inside it or in another window; it hears of a window's new size and of the application's
// activation, and nothing of any of these while its flag is clear or once it is gone.
TEST_F(Views, TheGrabViewHearsOfPressesElsewhereResizesAndTheApplicationsActivation)
{
    ui_class_attrs attrs{};
    attrs.mask = UIVCA_NAME | UIVCA_EVENT;
    attrs.name = ui_string{const_cast<char *>("grabbing"), -1, 0};
    attrs.event = grab_class_event;
    ui_view_class *grabbing = uivcc(context, &attrs);
    ASSERT_NE(grabbing, nullptr);
    ui_view_attrs size{};
    size.mask = 0x10;
    size.width = 40;
    size.height = 30;
    ui_view *top = uiwnzTopView(root);
    ui_view *grab = uivwc(context, grabbing, top, &size, nullptr);
    ASSERT_NE(grab, nullptr);
    ui_view *inside = make(grab);
    ui_view *beside = make(top);
    ui_window *other_window = uiwnzCreateDialog(context, "other", 100, 100);
    ASSERT_NE(other_window, nullptr);
    // This view belongs to a different window, for the case where a press must not be told because
    // it is outside the grab view's window.
    ui_view *far = make(uiwnzContentView(other_window));
    for (ui_view *v : {grab, inside, beside, far})
        uivwmp(context, v);
    ASSERT_EQ(uiwnsh(context, other_window), 0);
    drain();
    const auto system = [&](ui_view *v) { return static_cast<win_window *>(ui0mgvh(context, v)); };
    // The log is reset before the old procedure is stored in it. The other way round, the reset
    // would wipe that pointer, and the next message would be passed to null.
    g_grab = grab_log{};
    g_grab.saved = win_set_proc(system(grab), grab_window_proc);

    // A pair of messages sent to one view, and how many presses the grab view should be told of.
    // In the last row a mouse move takes the place of the press, so only a release follows.
    struct press {
        const char *what;
        int active;
        ui_view *view;
        uint32_t down, up;
        int told;
    };
    const press presses[] = {
        {"a press beside the grab view", 1, beside, WIN_LBUTTONDOWN, WIN_LBUTTONUP, 1},
        {"a right press beside it", 1, beside, WIN_RBUTTONDOWN, WIN_RBUTTONUP, 1},
        {"a press in a view inside it", 1, inside, WIN_LBUTTONDOWN, WIN_LBUTTONUP, 0},
        {"a press on the grab view itself", 1, grab, WIN_LBUTTONDOWN, WIN_LBUTTONUP, 0},
        {"a press in another window", 1, far, WIN_LBUTTONDOWN, WIN_LBUTTONUP, 0},
        {"a press beside it while its flag is clear", 0, beside, WIN_LBUTTONDOWN, WIN_LBUTTONUP, 0},
        {"a release alone", 1, beside, WIN_MOUSEMOVE, WIN_LBUTTONUP, 0},
    };
    for (const press &p : presses) {
        SCOPED_TRACE(p.what);
        // The flag is set for each case, so the one case with a clear flag does not affect the
        // case after it.
        uiapzSetGrab(context, grab, p.active);
        g_grab.presses = 0;
        win_mouse_input(system(p.view), p.down, 3, 3);
        win_mouse_input(system(p.view), p.up, 3, 3);
        drain();
        EXPECT_EQ(g_grab.presses, p.told);
    }

    // The windows' sizes and the application's activation reach its system window.
    for (int active : {1, 0}) {
        SCOPED_TRACE(active ? "flag set" : "flag clear");
        uiapzSetGrab(context, grab, active);
        g_grab.messages.clear();
        ui_window_attrs resized{};
        resized.mask = 0x20;
        // The width is 151 in the first round and 150 in the second. With equal sizes the second
        // round would change nothing, and its silence would prove nothing about the flag.
        resized.width = 150 + active;
        resized.height = 120;
        ASSERT_EQ(uiwns(context, other_window, &resized), 0);
        drain();
        // Activating no window takes the activation away from the application, and the next line
        // gives it back, so both directions are seen.
        win_activate(nullptr);
        win_activate(uiwnzSystemWindow(other_window));
        drain();
        using told = std::vector<std::pair<uint32_t, intptr_t>>;
        if (!active) {
            EXPECT_EQ(g_grab.messages, told{});
            continue;
        }
        ASSERT_FALSE(g_grab.messages.empty());
        // The size was changed and drained before the activation, so its message must be the first
        // one kept.
        EXPECT_EQ(g_grab.messages.front(), (std::pair<uint32_t, intptr_t>{UIWN_RESIZED, intptr_t(other_window)}));
        told activations;
        for (const auto &m : g_grab.messages)
            if (m.first == WIN_ACTIVATEAPP)
                activations.push_back(m);
        ASSERT_FALSE(activations.empty());
        // Only the first and the last activation message are compared, so more of them in between
        // do not matter.
        EXPECT_EQ(activations.front().second, 0) << "the application lost its activation first";
        EXPECT_EQ(activations.back().second, 1);
    }

    // The loop ended with the flag clear. It is set again, and the variable below starts at 1, so
    // that the 0 read at the end can only come from the view's destruction.
    uiapzSetGrab(context, grab, 1);
    ASSERT_EQ(uivwd(context, grab), 0);
    drain();
    int active = 1;
    EXPECT_EQ(uiapzGrab(context, &active), nullptr) << "a view that goes takes the grab with it";
    EXPECT_EQ(active, 0);
    ASSERT_EQ(uiwnd(context, other_window), 0);
    drain();
}

}  // namespace
