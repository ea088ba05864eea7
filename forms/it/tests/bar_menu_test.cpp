// The bar menu on the headless window system: items from the owner's callbacks, keys typed
// into its window through the window system's input, the owner's key table turning them into
// functions, confirmations handed to the choice callback, and the refusals of bad item sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/test_host.h"
#include "icvbaf.h"
#include "it.h"
#include "kolvane.h"
#include "win.h"

namespace {

struct owner {
    std::vector<std::string> labels;
    std::vector<uint8_t> enabled;
    std::vector<std::string> hints;
    int32_t current = 1;
    int32_t count_override = -1;
    std::vector<uint32_t> keys;  // virtual keys typed once the window has the focus
    std::vector<int32_t> choices;
    int32_t answer = 1;  // what the choice callback gives (1: the item number + 100)
    int32_t fetches = 0;
};

int32_t items(void *data, itlm_bar_item *out, int32_t level)
{
    auto *o = static_cast<owner *>(data);
    if (level != 0) return 0;
    if (!out) return o->count_override >= 0 ? o->count_override : int32_t(o->labels.size());
    for (size_t i = 0; i < o->labels.size(); ++i) {
        out[i].enabled = o->enabled.empty() ? 1 : o->enabled[i];
        out[i].text = o->labels[i].c_str();
        out[i].length = int32_t(o->labels[i].size());
        out[i].mnemonic = 0;
        out[i].hint = i < o->hints.size() ? o->hints[i].c_str() : "";
        out[i].hint_length = i < o->hints.size() ? int32_t(o->hints[i].size()) : 0;
    }
    if (o->fetches++ == 0)
        for (uint32_t k : o->keys) {
            win_key_input(WIN_KEYDOWN, k, 0);
            win_key_input(WIN_KEYUP, k, 0);
        }
    return o->current;
}

int32_t choice(void *data, int32_t item)
{
    auto *o = static_cast<owner *>(data);
    o->choices.push_back(item);
    return o->answer == 1 ? item + 100 : o->answer;
}

// The owner's key table: Return confirms, Escape leaves, the arrows move, letters are
// mnemonics.
int32_t key(void *, const ui_event *event)
{
    switch (event->word[3]) {
    case 0x0D: return 1000;
    case 0x1B: return 1001;
    case 0x25: return 1403;
    case 0x27: return 1404;
    default: return event->word[4] ? 1402 : 1400;
    }
}

struct BarMenu : ::testing::Test {
    forms_contexts f;
    hicgc c = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.common;
        ASSERT_EQ(icvbaf_start_ui(c, 0x36F, 0, nullptr, "Menus", nullptr, nullptr, 1), 0);
    }
    void TearDown() override { icvbaf_shutdown_ui(c); }
    int32_t run(owner &o) { return itlm_run_bar_menu(c, "Actions", 7, items, choice, key, &o, 10, 10, 400); }
};

TEST_F(BarMenu, ReturnConfirmsTheCurrentItemAndArrowsWrapOverDisabledOnes)
{
    owner o;
    o.labels = {"Save", "Print", "Quit"};
    o.enabled = {1, 0, 1};
    o.keys = {0x25, 0x0D};  // left from the first wraps to the last enabled item
    EXPECT_EQ(run(o), 103);
    EXPECT_EQ(o.choices, std::vector<int32_t>{3});
    owner right;
    right.labels = {"Save", "Print", "Quit"};
    right.enabled = {1, 0, 1};
    right.keys = {0x27, 0x0D};  // right skips the disabled item
    EXPECT_EQ(run(right), 103);
}

TEST_F(BarMenu, EscapeLeavesAndRunningOutOfInputLeavesToo)
{
    owner o;
    o.labels = {"Save", "Quit"};
    o.keys = {0x1B};
    EXPECT_EQ(run(o), -8);
    EXPECT_TRUE(o.choices.empty());
    owner idle;
    idle.labels = {"Save", "Quit"};
    EXPECT_EQ(run(idle), -8);
}

TEST_F(BarMenu, ASingleItemsMnemonicConfirmsAtOnce)
{
    owner o;
    o.labels = {"Save", "Print", "Quit"};
    o.keys = {'P'};
    win_key_input(WIN_CHAR, 'p', 'p');  // nothing has the focus yet: dropped
    EXPECT_EQ(run(o), 102);
    EXPECT_EQ(o.choices, std::vector<int32_t>{2});
    owner none;
    none.labels = {"Save", "Print", "Quit"};
    none.keys = {'Z', 0x0D};  // a letter no item has changes nothing
    EXPECT_EQ(run(none), 101);
}

TEST_F(BarMenu, AChoiceOfZeroFetchesTheItemsAgain)
{
    owner o;
    o.labels = {"Save", "Quit"};
    o.answer = -1;  // continue: the menu stays, input runs out, the menu is left
    o.keys = {0x0D, 0x0D};
    EXPECT_EQ(run(o), -8);
    EXPECT_EQ(o.choices, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(o.fetches, 1);
    owner again;
    again.labels = {"Save", "Quit"};
    again.answer = 0;
    again.keys = {0x0D};
    EXPECT_EQ(run(again), -8);
    EXPECT_EQ(again.fetches, 2);
}

TEST_F(BarMenu, BadItemSetsAreRefused)
{
    struct Case {
        int32_t count;
        int32_t current;
        std::vector<uint8_t> enabled;
        int32_t result;
    } cases[] = {
        {251, 1, {}, -9}, {0, 1, {}, -4}, {250, 1, {}, -8}, {3, 2, {1, 0, 1}, -3}, {3, 4, {}, -3},
    };
    for (const Case &k : cases) {
        owner o;
        for (int32_t i = 0; i < std::min(k.count, 250); ++i) o.labels.push_back("Item" + std::to_string(i));
        o.count_override = k.count;
        o.current = k.current;
        o.enabled = k.enabled;
        EXPECT_EQ(run(o), k.result) << k.count << " items, current " << k.current;
    }
}

}  // namespace
