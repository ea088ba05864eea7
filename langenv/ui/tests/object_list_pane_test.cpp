// The object list pane on a headless pop-up list: rows follow the sorted items, the choice
// maps back to the object, single inserts and deletes keep rows and items in step, and the
// owner hears the list's value event through the chained callback.
#include "deu.h"
#include "kolvane_controls.h"
#include "ui_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks that a pop-up list and the sorted items behind it stay matched, and who frees what. Owner
// stands on the far side of the callbacks: fill delivers copies of its names, label makes the row
// texts, release frees items and chained records value events, each counting its calls. The
// fixture wires them to a fresh list, and the tests then compare rows, items and counters. Items
// and labels come from the context's allocator, so either side can free them.
struct Owner {
    std::vector<std::string> names;  // what the fill callback delivers, already sorted
    int labels = 0, freed = 0, values = 0, filled = 0;
    // Starts at a value that is no row number, so a recorded row stands out.
    int32_t last_value = -2;
};

// The extra byte carries the terminator: "A" takes two bytes.
char *copy(ca_context *c, const std::string &s)
{
    auto *p = static_cast<char *>(c->allocate(c, s.size() + 1));
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// Position -2 appends, so the items keep the order of names, which must already be sorted. Each
// call makes new copies, so a refresh never hands out an item that release has freed.
uint32_t fill(ca_context *c, ca_list *items, uintptr_t data)
{
    auto *o = reinterpret_cast<Owner *>(data);
    ++o->filled;
    for (const std::string &s : o->names)
        calpinsert(c, items, -2, reinterpret_cast<uintptr_t>(copy(c, s)));
    return 0;
}

// The brackets tell a row's text from its item's text, so a test can see that the label was used.
char *label(ca_context *c, ut_context *, ui_view *, uintptr_t item, uintptr_t data)
{
    ++reinterpret_cast<Owner *>(data)->labels;
    return copy(c, "<" + std::string(reinterpret_cast<const char *>(item)) + ">");
}

uint32_t release(ca_context *c, uintptr_t item, uintptr_t data)
{
    ++reinterpret_cast<Owner *>(data)->freed;
    c->free(c, reinterpret_cast<void *>(item));
    return 0;
}

int chained(ut_context *, ui_event *event, void *data)
{
    auto *o = static_cast<Owner *>(data);
    if (event->word[0] == UIEV_POPLIST_VALUE) {
        ++o->values;
        o->last_value = static_cast<int32_t>(static_cast<intptr_t>(event->word[2]));
    }
    return 0;
}

// owner is declared after host and is therefore destroyed before it. The pane has to be cleared in
// TearDown, while release can still write to the counters.
class ObjectList : public testing::Test {
protected:
    UiHost host{nullptr, nullptr};
    ut_context *t = host.toolkit;
    ca_context *c = host.c;
    ui_window *window = nullptr;
    ui_view *list = nullptr;
    Owner owner;

    void SetUp() override
    {
        ASSERT_NE(host.ui, nullptr);
        window = host.window(300, 200);
        ui_view_attrs v{};
        v.mask = 0x4 | 0x10;
        v.width = 200;
        v.height = 24;
        ui_poplist_attrs p{};
        list = uiplc(t, uiwngc(t, window), &v, &p);
        ASSERT_NE(list, nullptr);
        deuob_request r{};
        r.mask = 0x2 | 0x4 | 0x8 | 0x10;
        r.fill = fill;
        // All four callbacks get the same address, so owner must stay in place for as long as the
        // pane can call them.
        r.fill_data = r.label_data = r.free_data = r.chained_data = reinterpret_cast<uintptr_t>(&owner);
        r.label = label;
        r.free_item = release;
        r.chained = chained;
        ASSERT_EQ(deuobinit(host.ui, list, &r), 0u);
    }
    void TearDown() override
    {
        // A null list means the test destroyed the pane itself. Otherwise clear comes first,
        // because it releases the items, while destroy leaves them allocated.
        if (list) {
            EXPECT_EQ(deuobclear(t, list), 0u);
            EXPECT_EQ(deuobdestroy(t, list), 0u);
        }
        uiwnd(t, window);
    }
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        for (int32_t i = 0, n = uiplgc(t, list); i < n; ++i) {
            ui_string s{};
            uiplgi(t, list, i, &s);
            // A negative length marks a text that ends at its terminator, so it is measured here.
            out.emplace_back(s.text, s.length < 0 ? std::strlen(s.text) : size_t(s.length));
        }
        return out;
    }
    // Sets the row on the list control directly, without going through the pane's own selection
    // call.
    void select_row(int32_t row)
    {
        ui_poplist_attrs a{};
        a.mask = 0x2;
        a.valueindex = row;
        ASSERT_EQ(uipls(t, list, &a), 0);
    }
    int32_t shown_row()
    {
        ui_poplist_attrs a{};
        a.mask = 0x2;
        uiplg(t, list, &a);
        return a.valueindex;
    }
    std::string text(uintptr_t item) { return item ? reinterpret_cast<const char *>(item) : "(none)"; }
    uintptr_t item(int32_t i)
    {
        deuob_request r{};
        r.mask = 0x1;
        deuobget(t, list, &r);
        return calpitem(c, r.items, i);
    }
    // A fixed number of rounds ends whether or not an event arrives.
    void pump()
    {
        int quit = 0;
        for (int i = 0; i < 3; ++i)
            uiwsrnb(t, &quit);
    }
};

TEST_F(ObjectList, AnEmptyListGivesNoneForSelectionNextAndPrevious)
{
    ASSERT_EQ(deuobrefresh(t, list), 0u);
    // Preset to a non-zero value, so that the zero below proves the call wrote its result.
    uintptr_t got = 1;
    EXPECT_EQ(deuobgselection(t, list, &got), 0u);
    EXPECT_EQ(got, 0u);
    got = 1;
    EXPECT_EQ(deuobgnext(t, list, &got), 0u);
    EXPECT_EQ(got, 0u);
    got = 1;
    EXPECT_EQ(deuobgprev(t, list, &got), 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(rows().empty());
}

TEST_F(ObjectList, RefreshShowsEachItemByItsLabelAndFreesTheOldItemsAndLabels)
{
    owner.names = {"ALPHA", "BETA", "GAMMA"};
    ASSERT_EQ(deuobrefresh(t, list), 0u);
    EXPECT_EQ(rows(), (std::vector<std::string>{"<ALPHA>", "<BETA>", "<GAMMA>"}));
    EXPECT_EQ(owner.labels, 3);
    ASSERT_EQ(deuobrefresh(t, list), 0u);
    // The second refresh released the three copies of the first. Its own three are still listed,
    // hence 3 and not 6.
    EXPECT_EQ(owner.freed, 3);
    EXPECT_EQ(owner.filled, 2);
    EXPECT_EQ(rows().size(), 3u);
}

TEST_F(ObjectList, TheSelectedRowMapsToItsItemAndNextAndPreviousLeaveTheSelection)
{
    owner.names = {"A", "B", "C"};
    ASSERT_EQ(deuobrefresh(t, list), 0u);
    struct Case {
        int32_t selected;
        const char *selection, *next, *previous;
    };
    for (const Case &k : {Case{0, "A", "B", "(none)"},
                          Case{1, "B", "C", "A"}, Case{2, "C", "(none)", "B"}}) {
        select_row(k.selected);
        uintptr_t got = 0;
        ASSERT_EQ(deuobgselection(t, list, &got), 0u);
        EXPECT_EQ(text(got), k.selection) << k.selected;
        ASSERT_EQ(deuobgnext(t, list, &got), 0u);
        EXPECT_EQ(text(got), k.next) << k.selected;
        ASSERT_EQ(deuobgprev(t, list, &got), 0u);
        EXPECT_EQ(text(got), k.previous) << k.selected;
        // Looking up the neighbours must not move the choice: with row 2 selected, next gives none
        // and previous gives B, and row 2 is still shown.
        EXPECT_EQ(shown_row(), k.selected);
    }
}

TEST_F(ObjectList, SettingTheSelectionFindsTheItemByOrderAndFallsBackToRowZero)
{
    owner.names = {"A", "B", "C"};
    ASSERT_EQ(deuobrefresh(t, list), 0u);
    // Both keys are local arrays, so a match has to come from comparing texts, not addresses. "BB"
    // sorts between B and C but is not listed.
    char c_key[] = "C", missing[] = "BB";
    ASSERT_EQ(deuobsselection(t, list, reinterpret_cast<uintptr_t>(c_key), 0), 0u);
    EXPECT_EQ(shown_row(), 2);
    // Gives 1 for the item that is selected, and 0 for another item or for null.
    EXPECT_EQ(deuobiselect(t, list, reinterpret_cast<uintptr_t>(c_key)), 1);
    EXPECT_EQ(deuobiselect(t, list, item(0)), 0);
    EXPECT_EQ(deuobiselect(t, list, 0), 0);
    // Row 2 is shown before this call, so ending on row 0 shows the fallback at work.
    ASSERT_EQ(deuobsselection(t, list, reinterpret_cast<uintptr_t>(missing), 0), 0u);
    EXPECT_EQ(shown_row(), 0);
    select_row(2);
    ASSERT_EQ(deuobsselection(t, list, 0, 0), 0u);
    EXPECT_EQ(shown_row(), 0);
    // Without this, a value event still waiting would go unseen and the zero count would prove
    // nothing.
    pump();
    EXPECT_EQ(owner.values, 0);
}

TEST_F(ObjectList, ANotifiedSelectionReachesTheOwnerAsTheListsValueEvent)
{
    owner.names = {"A", "B"};
    ASSERT_EQ(deuobrefresh(t, list), 0u);
    char b[] = "B";
    // The last argument asks for the owner to be told. "B" is row 1, which is the value the event
    // brings.
    ASSERT_EQ(deuobsselection(t, list, reinterpret_cast<uintptr_t>(b), 1), 0u);
    pump();
    EXPECT_EQ(owner.values, 1);
    EXPECT_EQ(owner.last_value, 1);
}

TEST_F(ObjectList, SingleInsertsAndDeletesKeepRowsAndItemsInStep)
{
    owner.names = {"B", "D"};
    ASSERT_EQ(deuobrefresh(t, list), 0u);
    // The inserts below cover the middle, the front and the end: B D becomes B C D, then A B C D,
    // then A B C D E.
    char *a = copy(c, "A"), *cc = copy(c, "C"), *e = copy(c, "E");
    ASSERT_EQ(deuob1insert(t, list, reinterpret_cast<uintptr_t>(cc)), 0u);
    ASSERT_EQ(deuob1insert(t, list, reinterpret_cast<uintptr_t>(a)), 0u);
    ASSERT_EQ(deuob1insert(t, list, reinterpret_cast<uintptr_t>(e)), 0u);
    EXPECT_EQ(rows(), (std::vector<std::string>{"<A>", "<B>", "<C>", "<D>", "<E>"}));
    // An item equal to a listed one changes nothing.
    char again[] = "C";
    // An unchanged label count shows that the duplicate is turned away before a row text is made.
    // again is not allocated, so the pane must not keep it: clearing would pass it to release.
    const int labels = owner.labels;
    ASSERT_EQ(deuob1insert(t, list, reinterpret_cast<uintptr_t>(again)), 0u);
    EXPECT_EQ(owner.labels, labels);
    EXPECT_EQ(rows().size(), 5u);
    // Deleting takes out the row and the item; the item itself stays the owner's.
    ASSERT_EQ(deuob1delete(t, list, reinterpret_cast<uintptr_t>(cc)), 0u);
    EXPECT_EQ(rows(), (std::vector<std::string>{"<A>", "<B>", "<D>", "<E>"}));
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ("<" + text(item(i)) + ">", rows()[size_t(i)]);
    char absent[] = "Q";
    ASSERT_EQ(deuob1delete(t, list, reinterpret_cast<uintptr_t>(absent)), 0u);
    EXPECT_EQ(rows().size(), 4u);
    EXPECT_EQ(owner.freed, 0);
    // The delete did not call release, so the test frees this item. The ones still listed are
    // freed when TearDown clears the pane.
    c->free(c, cc);
}

TEST_F(ObjectList, DestroyingThePaneLeavesItsItemsToTheOwner)
{
    owner.names = {"A"};
    ASSERT_EQ(deuobrefresh(t, list), 0u);
    // Fetched while the pane still exists, since item reads through it. The pointer outlives the
    // pane and is freed at the end of the test.
    const uintptr_t kept = item(0);
    ASSERT_EQ(deuobdestroy(t, list), 0u);
    list = nullptr;
    EXPECT_EQ(owner.freed, 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(kept), "A");
    c->free(c, reinterpret_cast<void *>(kept));
}

TEST_F(ObjectList, WithoutCallbacksItemsAreTextsInTheLanguagesOrder)
{
    ui_view_attrs v{};
    v.mask = 0x10;
    v.width = 100;
    v.height = 24;
    ui_poplist_attrs p{};
    ui_view *plain = uiplc(t, uiwngc(t, window), &v, &p);
    // With a null request there is no fill, label or release callback, so the pane shows and
    // orders the texts itself.
    ASSERT_EQ(deuobinit(host.ui, plain, nullptr), 0u);
    for (const char *s : {"mango", "apple", "kiwi"})
        ASSERT_EQ(deuob1insert(t, plain, reinterpret_cast<uintptr_t>(copy(c, s))), 0u);
    std::vector<std::string> shown;
    for (int32_t i = 0; i < uiplgc(t, plain); ++i) {
        ui_string s{};
        uiplgi(t, plain, i, &s);
        shown.emplace_back(s.text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"apple", "kiwi", "mango"}));
    // Clearing frees the texts through the allocator (the leak check sees none left).
    ASSERT_EQ(deuobclear(t, plain), 0u);
    EXPECT_EQ(uiplgc(t, plain), 0);
    EXPECT_EQ(deuobdestroy(t, plain), 0u);
}

TEST_F(ObjectList, AViewThatIsNoObjectListIsRefused)
{
    ui_view_attrs v{};
    ui_poplist_attrs p{};
    // A working list control that was never passed to deuobinit.
    ui_view *bare = uiplc(t, uiwngc(t, window), &v, &p);
    uintptr_t got = 0;
    EXPECT_EQ(deuobrefresh(t, bare), DEUCX_ERR_NO_SESSION);
    EXPECT_EQ(deuobgselection(t, bare, &got), DEUCX_ERR_NO_SESSION);
    // The answer is 0, the same as for an item that is not selected. The item value 1 is no usable
    // address, so it must not be read as a text.
    EXPECT_EQ(deuobiselect(t, bare, 1), 0);
}

}  // namespace
