// The environment's cue cards on a headless toolkit: the cue-card file found by its kind in
// the product's folders, the viewer started and the player made once however often the cue
// cards are opened, a card's help request shown as help on its topic, and the viewer stopped
// when the UI context goes.
#include "deu.h"
#include "lumbrisk.h"
#include "run_command.h"
#include "sde.h"
#include "temporary_folder.h"
#include "ui_host.h"
#include "ui_internal.h"
#include "ut_quark.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char *kCards = R"({"entries": [
  {"kind": "card", "name": "start", "body": [
    {"text": "Welcome. "},
    {"tag": 514, "attrs": [[1028, "Editing units"], [1281, 3]]}, {"text": "Help"}, {"end": 514}]}
]})";

std::vector<std::string> g_topics;

uint32_t help_seen(ca_context *, uintptr_t, uint32_t, uintptr_t argument, uintptr_t)
{
    g_topics.emplace_back(reinterpret_cast<const char *>(argument));
    return 0;
}

class CueCards : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(host.ui, nullptr);
        std::filesystem::create_directories(folder.path() / "cue");
        const std::string description = folder.file("cards.json");
        std::ofstream(description) << kCards;
        int status = 0;
        run_command(std::string("python3 ") + DEU_MAKE_CCML + " " + description + " " +
                        (folder.path() / "cue" / "zj15.ccb").string(),
                    &status);
        ASSERT_EQ(status, 0);
        setenv("QDL_zj", folder.str().c_str(), 1);
        g_topics.clear();
    }
    void TearDown() override { unsetenv("QDL_zj"); }
    bool viewer_running() const { return host.toolkit->slot[UT_SLOT_CUE_CARDS] != nullptr; }

    TemporaryFolder folder{"elverash_cues"};
    UiHost host;
    deu_context *ui = host.ui;
    ca_context *c = host.c;
};

TEST_F(CueCards, TheCueCardFileIsFoundByItsKindInTheProductsFolders)
{
    char path[512];
    ASSERT_EQ(sdehfget(c, path, sizeof path, 28), 0u);
    EXPECT_EQ(std::filesystem::path(path), folder.path() / "cue" / "zj15.ccb");
    const int32_t before = caxernerrors(c);
    unsetenv("QDL_zj");
    EXPECT_EQ(sdehfget(c, path, sizeof path, 28), SDEHF_ERR_NOT_FOUND);
    EXPECT_EQ(caxernerrors(c), before + 1);
    EXPECT_EQ(path[0], '\0');
}

TEST_F(CueCards, OpeningTwiceStartsTheViewerAndMakesThePlayerOnce)
{
    EXPECT_FALSE(viewer_running());
    ASSERT_EQ(deucccreate(ui), 0u);
    EXPECT_TRUE(viewer_running());
    uicc_card *player = ui->cue_player;
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(deucccreate(ui), 0u);
    EXPECT_EQ(ui->cue_player, player);

    // the player names the file, the environment's product and release and the window title
    uicc_card_attrs a{};
    a.mask = 0xF;
    ASSERT_EQ(uiccg(host.toolkit, player, &a), 0);
    EXPECT_EQ(std::filesystem::path(a.file_name.text), folder.path() / "cue" / "zj15.ccb");
    EXPECT_STREQ(a.product, "zj");
    EXPECT_STREQ(a.version, "15");
    EXPECT_STREQ(a.title.text, "Cue Cards");
    EXPECT_EQ(a.callback_data, ui);
    uiccf(host.toolkit, &a);

    // one start: a single shutdown stops the viewer
    ASSERT_EQ(deuccdestroy(ui), 0u);
    EXPECT_EQ(ui->cue_player, nullptr);
    EXPECT_FALSE(viewer_running());
    EXPECT_EQ(deuccdestroy(ui), 0u);
}

TEST_F(CueCards, ACardsHelpRequestShowsHelpOnItsTopic)
{
    caob_attributes o{};
    o.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY;
    o.event_mask = DEUCX_OB_HELP;
    o.callback = help_seen;
    o.key = 1;
    ASSERT_EQ(caobappend(c, ui->observers, &o), 0u);
    ASSERT_EQ(deucccreate(ui), 0u);
    uicc_card_attrs a{};
    a.mask = 0x4;
    ASSERT_EQ(uiccg(host.toolkit, ui->cue_player, &a), 0);
    ASSERT_NE(a.callback, nullptr);
    // the viewer's host-command event as a card's help button posts it
    ut_tkstring topic{const_cast<char *>("Editing units"), -1, 0};
    ut_quark quark = nullptr;
    ASSERT_EQ(utqks2q(host.toolkit, &topic, &quark, 1, 1), 0);
    ui_event e{};
    e.word[0] = UICC_EV_HOST_COMMAND;
    e.word[1] = reinterpret_cast<uintptr_t>(ui->cue_player);
    e.word[2] = reinterpret_cast<uintptr_t>(quark);
    a.callback(host.toolkit, &e, a.callback_data);
    ASSERT_EQ(g_topics.size(), 1u);
    EXPECT_EQ(g_topics[0], "Editing units");
    // the end of a display asks for no help
    e.word[0] = UICC_EV_DISPLAY_ENDED;
    a.callback(host.toolkit, &e, a.callback_data);
    EXPECT_EQ(g_topics.size(), 1u);
    utqkd(host.toolkit, quark);
    caobremove(c, ui->observers, 1);
}

TEST_F(CueCards, WithoutACueCardFileTheViewerStaysStartedAndTheErrorIsReturned)
{
    unsetenv("QDL_zj");
    EXPECT_EQ(deucccreate(ui), SDEHF_ERR_NOT_FOUND);
    EXPECT_EQ(ui->cue_player, nullptr);
    EXPECT_TRUE(viewer_running());
}

TEST(CueCardsAtTheEnd, DestroyingTheUiContextStopsTheViewerAndNeverOpenedDoesNothing)
{
    TemporaryFolder folder{"elverash_cues"};
    {
        UiHost never;
        ASSERT_NE(never.ui, nullptr);
        EXPECT_FALSE(never.toolkit->slot[UT_SLOT_CUE_CARDS]);
    }
    UiHost host;
    ASSERT_NE(host.ui, nullptr);
    unsetenv("QDL_zj");
    deucccreate(host.ui);  // the viewer starts even though no file is found
    ASSERT_TRUE(host.toolkit->slot[UT_SLOT_CUE_CARDS]);
    ut_context *t = host.toolkit;
    EXPECT_EQ(deucxdestroy(host.ui), 0u);
    host.ui = nullptr;
    EXPECT_FALSE(t->slot[UT_SLOT_CUE_CARDS]);
}

}  // namespace
