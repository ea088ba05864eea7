// A report run from the designer and nothing edited leaves nothing for File > Exit to ask about;
// an edit made before the run still is asked about. The designer runs on a private X server as a
// person starts it; the report's file is compared byte for byte before and after.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "designer_sample_report.h"
#include "designer_steps.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

struct DesignerRunThenExit : DesignerOnTheSampleReport {
    void SetUp() override
    {
        DesignerOnTheSampleReport::SetUp();
        if (HasFatalFailure())
            return;
        // File > Layout (172): the layout drawn in the main window.
        ASSERT_TRUE(choose_from_menu(main, 20, 40, 172));
        ASSERT_TRUE(layout_drawn(main, dir.str() + "/layout.png")) << "the layout did not draw";
        ASSERT_TRUE(wait_until_idle(uint32_t(std::strtoul(main.c_str(), nullptr, 10))));
    }
    // File > Run Report (216): the runtime parameter form's Run Report (225, 11), the previewer
    // shown, its Close (408, 35).
    void run_to_the_previewer()
    {
        ASSERT_TRUE(choose_from_menu(main, 20, 40, 216));
        const std::string form = window_named("Runtime Parameter Form", 30);
        ASSERT_FALSE(form.empty()) << "Run Report showed no parameter form";
        ASSERT_TRUE(wait_until_idle(uint32_t(std::strtoul(form.c_str(), nullptr, 10))));
        run_command("xdotool mousemove --window " + form + " 225 11 click 1");
        const std::string previewer = window_named("Previewer", 60);
        ASSERT_FALSE(previewer.empty()) << "the run showed no previewer";
        ASSERT_TRUE(wait_until_idle(uint32_t(std::strtoul(previewer.c_str(), nullptr, 10))));
        run_command("xdotool mousemove --window " + previewer + " 408 35 click 1");
        ASSERT_TRUE(none_shown("Previewer", 20)) << "Close left the previewer open";
    }
};

// The sample's layout shown, the report run to the previewer and the previewer closed: File >
// Exit (286) ends the designer with no question, and the report's file is as it was.
TEST_F(DesignerRunThenExit, ARunWithNothingEditedLeavesNothingToAskAtExit)
{
    const std::string before = slurp(report);
    run_to_the_previewer();
    ASSERT_TRUE(choose_from_menu(main, 20, 40, 286));
    int status = -1;
    EXPECT_TRUE(designer_ended(pid, status, 30)) << (shown("^Tarvex$") ? "Exit asked a question" : "the designer did not end");
    EXPECT_EQ(status, 0) << slurp(dir.str() + "/said.txt");
    EXPECT_EQ(slurp(report), before) << "the report's file was written";
}

// The report total's field dragged (480, 289 to 576, 289) before the run: File > Exit asks
// whether to save; No (198, 88) ends the designer and leaves the file as it was.
TEST_F(DesignerRunThenExit, AnEditMadeBeforeTheRunIsStillAskedAboutAtExit)
{
    const std::string before = slurp(report);
    run_command("xdotool mousemove --window " + main + " 480 289 mousedown 1; " + kIdle + "; xdotool mousemove --window " +
                main + " 530 289; " + kIdle + "; xdotool mousemove --window " + main + " 576 289; " + kIdle +
                "; xdotool mouseup 1; " + kIdle);
    run_to_the_previewer();
    ASSERT_TRUE(choose_from_menu(main, 20, 40, 286));
    const std::string question = window_named("^Tarvex$", 20);
    ASSERT_FALSE(question.empty()) << "Exit did not ask about the dragged field";
    ASSERT_TRUE(wait_until_idle(uint32_t(std::strtoul(question.c_str(), nullptr, 10))));
    run_command("xdotool mousemove --window " + question + " 198 88 click 1");
    int status = -1;
    EXPECT_TRUE(designer_ended(pid, status, 30)) << "the designer did not end";
    EXPECT_EQ(status, 0) << slurp(dir.str() + "/said.txt");
    EXPECT_EQ(slurp(report), before) << "No wrote the report";
}

}  // namespace
