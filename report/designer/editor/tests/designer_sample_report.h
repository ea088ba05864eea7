// The fixture of the designer display suites that start from the sample report: the sample
// database and a copy of the sample report in a folder of the test's own, the designer started
// there as a person starts it and the copy opened through File > Open.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "designer_steps.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "xvfb_server.h"

struct DesignerOnTheSampleReport : ::testing::Test {
    TemporaryFolder dir{"designer-sample"};
    std::string report = dir.str() + "/edited.rex";
    pid_t pid = -1;
    std::string main;

    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        ASSERT_TRUE(make_sample_database(dir));
        run_command("cp " + std::string(QUENDAL_SAMPLES) + "/demo.rex " + report);
        pid = launch_designer(dir);
        main = window_named("^Tarvex Designer$");
        ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
        ASSERT_TRUE(through_location(main, 48, report, "^Open$")) << "the sample report did not open";
    }
    void TearDown() override { end_designer(pid); }
};
