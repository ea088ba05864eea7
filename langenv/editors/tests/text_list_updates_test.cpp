// Text list updates against a real list box: one change reaches the list as that change and
// keeps the selection; more than one replaces every item; the owner always hears of it.
#include "deue.h"
#include "../../ui/tests/ui_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The results point into the strings of `items` and own nothing, so `items` must outlive them
// unchanged. Lengths are given explicitly.
std::vector<ui_string> strings(const std::vector<std::string> &items)
{
    std::vector<ui_string> out;
    for (const std::string &s : items)
        out.push_back(ui_string{const_cast<char *>(s.c_str()), int32_t(s.size()), 0});
    return out;
}

int32_t diff(const std::vector<std::string> &w, const std::vector<std::string> &c, int32_t *i, int32_t *j)
{
    auto ws = strings(w), cs = strings(c);
    // Starts at a value that no case expects, so a diff that leaves the code unwritten fails the
    // comparison.
    int32_t code = -1;
    deutldiff1(nullptr, ws.data(), cs.data(), int32_t(ws.size()), int32_t(cs.size()), 0, 0, &code, i, j);
    return code;
}

TEST(TextListDiff, FindsTheOneChangeOrGivesUp)
{
    // Code 0 is equal, 1 an insertion, 2 a replacement, 3 a deletion and 4 more than one change.
    // `i` indexes the wanted list and `j` the current one: "x" put between "a" and "b" gives 1
    // with both at 1. An expected -1 means the index isn't checked.
    struct Case {
        std::vector<std::string> wanted, current;
        int32_t code, i, j;
    } cases[] = {
        {{"a", "b"}, {"a", "b"}, 0, -1, -1},
        {{"a", "b", "c"}, {"a", "b"}, 1, 2, 2},
        {{"x", "a", "b"}, {"a", "b"}, 1, 0, 0},
        {{"a", "x", "b"}, {"a", "b"}, 1, 1, 1},
        {{"a", "b"}, {"a", "x", "b"}, 3, -1, 1},
        {{"a"}, {"a", "b"}, 3, -1, 1},
        {{"a", "y", "c"}, {"a", "b", "c"}, 2, 1, 1},
        {{"y", "z", "c"}, {"a", "b", "c"}, 4, -1, -1},
        {{"a", "b", "c", "d"}, {"a", "b"}, 4, -1, -1},
        {{}, {"a", "b"}, 4, -1, -1},
    };
    for (const Case &k : cases) {
        int32_t i = -1, j = -1;
        EXPECT_EQ(diff(k.wanted, k.current, &i, &j), k.code) << k.wanted.size() << " " << k.current.size();
        if (k.i >= 0) {
            EXPECT_EQ(i, k.i);
        }
        if (k.j >= 0) {
            EXPECT_EQ(j, k.j);
        }
    }
}

struct Noted {
    int32_t list_events = 0;
};

// Counts just the list's own event; `data` is the fixture's `noted`, which is still alive when
// TearDown closes the window.
int count_events(ut_context *, ui_event *event, void *data)
{
    if (event->word[0] == 4203)
        ++static_cast<Noted *>(data)->list_events;
    return 0;
}

class TextListUpdate : public testing::Test {
protected:
    UiHost host;
    ut_context *t = host.toolkit;
    ca_context *c = host.c;
    ui_window *window = nullptr;
    ui_view *list = nullptr;
    Noted noted;

    void SetUp() override
    {
        window = host.window(200, 200);
        ui_view_attrs va{};
        va.mask = 0x1 | 0x4 | 0x10;
        va.callback = count_events;
        va.user_data = &noted;
        va.width = 180;
        va.height = 180;
        ui_tlist_attrs la{};
        la.mask = 0x1;
        la.selectstyle = 1;
        list = uitlc(t, uiwngc(t, window), &va, &la);
        ASSERT_NE(list, nullptr);
        set({"alpha", "beta", "gamma"});
    }
    void TearDown() override { uiwnd(t, window); }
    // Updates the list and then runs the queue, since the list event is posted: without that, a
    // count read right after would miss it.
    void set(const std::vector<std::string> &items)
    {
        auto s = strings(items);
        ASSERT_EQ(deutlupdate(c, t, list, s.data(), int32_t(s.size())), 0u);
        int quit = 0;
        uiwsrnb(t, &quit);
    }
    std::vector<std::string> items()
    {
        std::vector<std::string> out;
        for (int32_t k = 0, n = uitlgc(t, list); k < n; ++k) {
            ui_string s{};
            uitlgi(t, list, k, &s);
            // A negative length would turn into a huge size_t, so it is taken as 0.
            out.emplace_back(s.text, size_t(s.length < 0 ? 0 : s.length));
        }
        return out;
    }
};

TEST_F(TextListUpdate, OneReplacementKeepsTheSelectionAndEveryUpdateIsHeard)
{
    // Selects "beta", the very item replaced next. That update is a single change (code 2 at index
    // 1); replacing all items instead would not keep the selection.
    ASSERT_EQ(uitlse(t, list, 1), 0);
    // Taken after SetUp has filled the list, so the events of that filling don't count towards the
    // two expected below.
    const int32_t before = noted.list_events;
    set({"alpha", "BETA", "gamma"});
    EXPECT_EQ(items(), (std::vector<std::string>{"alpha", "BETA", "gamma"}));
    EXPECT_EQ(deutliselect(c, t, list, 1), 1);
    EXPECT_EQ(deutlnselect(c, t, list), 1);
    set({"alpha", "BETA", "gamma"});
    EXPECT_GE(noted.list_events, before + 2) << "an unchanged list still posts its list event";
}

// Each step starts from the list the step before left: "delta" goes in at index 2, "alpha" goes
// out at index 0, and then "x", "y" against three items is more than one change and replaces
// everything.
TEST_F(TextListUpdate, InsertionsDeletionsAndRebuilds)
{
    set({"alpha", "beta", "delta", "gamma"});
    EXPECT_EQ(items(), (std::vector<std::string>{"alpha", "beta", "delta", "gamma"}));
    set({"beta", "delta", "gamma"});
    EXPECT_EQ(items(), (std::vector<std::string>{"beta", "delta", "gamma"}));
    set({"x", "y"});
    EXPECT_EQ(items(), (std::vector<std::string>{"x", "y"}));
    // A null array is accepted with a count of 0 and empties the list; two items going at once is
    // again more than one change.
    ASSERT_EQ(deutlupdate(c, t, list, nullptr, 0), 0u);
    EXPECT_TRUE(items().empty());
}

}  // namespace
