// The prompt for the next volume through the real dialog library, headless with scripted keys:
// the text's composition, Cancel, and the typed path made the product home.
#include "pendrax_model.h"

#include "bexolm.h"
#include "win_dialog_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class VolumePrompt : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QUENDAL_INSTALLER_RESOURCES", QUENDAL_DIALOG_RESOURCES, 1);
        setenv("ZQNINST", ULSMERE_MSG_DIR, 1);
        ASSERT_EQ(LoadBexolmRes("us"), 0);
        session.context = yvmmst();
        std::strcpy(session.language, "AMERICAN_AMERICA.WE8ISO8859P1");
        ASSERT_EQ(yvininit(&session, nullptr), 0);
        messages = yvnlsmk();
        ASSERT_EQ(yvnlinw(messages), 0);
        session.messages = messages;
        session.dialogs = yvdlggc(nullptr);
        session.m_suffix = "M";
        session.k_suffix = "K";
    }
    void TearDown() override
    {
        win_dialog_script_clear();
        yvdlgdc(session.dialogs);
        yvnlsh_Shutdown(messages);
        yvsdfm(session.product_home);
        yvinds(session.context, session.record);
        yvmmds(session.context);
        FreeBexolmRes();
        unsetenv("ZQNINST");
    }
    yvinsession session{};
    yvnlhandle *messages = nullptr;
};

TEST_F(VolumePrompt, TheTypedPathBecomesTheProductHome)
{
    char path[260] = "D:\\old";
    int32_t cancelled = 9;
    win_dialog_script_clear();
    win_dialog_script_type(1010, "E:\\disk2\\");
    win_dialog_script_click(1);
    ASSERT_EQ(yvumvl(&session, path, "DISK2", 2, "nt", &cancelled, 2), 0);
    EXPECT_EQ(cancelled, 0);
    EXPECT_STREQ(path, "E:\\disk2") << "the trailing backslash normalised";
    ASSERT_NE(session.product_home, nullptr);
    EXPECT_STREQ(session.product_home, "E:\\disk2");

    win_dialog_script_clear();
    win_dialog_script_click(2);
    ASSERT_EQ(yvumvl(&session, path, "DISK3", 3, "nt", &cancelled, 0), 0);
    EXPECT_EQ(cancelled, 1);
    EXPECT_STREQ(path, "E:\\disk2") << "Cancel keeps the path";
    EXPECT_EQ(session.message_failure, 0u);

    // Without its message the prompt is not shown: the failure is noted once, the scripted
    // click is left for the next dialog.
    session.messages = nullptr;
    win_dialog_script_clear();
    win_dialog_script_click(2);
    EXPECT_NE(yvumvl(&session, path, "DISK4", 4, "nt", &cancelled, 1), 0);
    EXPECT_EQ(session.message_failure, 1u);
    session.messages = messages;
    char *text = nullptr;
    EXPECT_EQ(yvdlgvl(session.dialogs, "left", "", 0, &text), 1) << "the click was still queued";
}

}  // namespace
