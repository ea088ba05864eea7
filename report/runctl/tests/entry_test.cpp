// The program's start in the test process: the start-up box with the toolkit's texts or its
// built-in ones, the message queue's size tried downwards, and the test-run word taken off
// the command line with the run's end broadcast to the top-level windows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run_fixture.h"
#include "temporary_folder.h"
#include "win.h"

namespace {

// Runs the whole program in a folder of its own; its standard error.
std::string run_program(std::vector<std::string> args, int32_t *result)
{
    TemporaryFolder dir("brisolt-entry");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.str());
    args.insert(args.begin(), "brisolt");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    testing::internal::CaptureStderr();
    *result = brisolt_main(static_cast<int>(argv.size()), argv.data(), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    std::filesystem::current_path(before);
    return err;
}

intptr_t quiet_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    return win_default_proc(window, message, wparam, lparam);
}

// The registered messages queued for the window, as (message, word) pairs.
std::vector<std::pair<uint32_t, uintptr_t>> registered_messages(win_window *window)
{
    std::vector<std::pair<uint32_t, uintptr_t>> out;
    win_msg msg{};
    while (win_peek(&msg, 0, 0, 1))
        if (msg.window == window && msg.message >= 0xC000)
            out.emplace_back(msg.message, msg.wparam);
    return out;
}

TEST(StartupBox, ShowsTheToolkitsTextsElseTheBuiltInOnes)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(fatal_startup_box(901), 0);
    EXPECT_EQ(fatal_startup_box(900), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Fatal Error: Unable to allocate message queue\nFatal Error: Unable to allocate application stack.\n");

    // No message file: the same words, from the program itself.
    TemporaryFolder empty("brisolt-nomsg");
    const std::string kept = std::getenv("QUENDAL_MSG_DIR") ? std::getenv("QUENDAL_MSG_DIR") : "";
    setenv("QUENDAL_MSG_DIR", empty.str().c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(fatal_startup_box(901), 1);
    EXPECT_EQ(fatal_startup_box(7), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Fatal Error: Unable to allocate message queue\n");
    if (kept.empty())
        unsetenv("QUENDAL_MSG_DIR");
    else
        setenv("QUENDAL_MSG_DIR", kept.c_str(), 1);
}

TEST(StartupBox, NoMessageQueueEndsTheStartWithExitOne)
{
    int32_t result = 0;
    win_limit_message_queue(0);
    std::string err = run_program({"report=nothing", "batch=yes"}, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(err, "Fatal Error: Unable to allocate message queue\n");

    // A system that takes 95 messages but not 96 runs the program as usual (to the missing
    // userid).
    win_limit_message_queue(95);
    err = run_program({"report=nothing", "batch=yes"}, &result);
    win_limit_message_queue(-1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(err.find("Fatal Error"), std::string::npos) << err;
    EXPECT_NE(err.find("KVX-0309"), std::string::npos) << err;
}

TEST(TestRun, TheWordIsTakenOffAndTheEndIsBroadcast)
{
    ASSERT_EQ(win_register_class("entry_test_top", quiet_proc), 0);
    win_window *top = win_create("entry_test_top", "driver", 0, 0, 0, 10, 10, nullptr);
    ASSERT_NE(top, nullptr);
    const uint32_t exit_message = win_register_message("WM_QUENDAL_EXIT_ZQNTST");
    ASSERT_GE(exit_message, 0xC000u);
    registered_messages(top);

    int32_t result = 0;
    std::string err = run_program({"zqntst", "report=nothing", "batch=yes"}, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(err.find("zqntst"), std::string::npos) << "the word reached the run: " << err;
    EXPECT_NE(err.find("KVX-0309"), std::string::npos) << err;
    EXPECT_EQ(registered_messages(top), (std::vector<std::pair<uint32_t, uintptr_t>>{{exit_message, 0xDDDD}}));

    // The word with more letters is an ordinary argument, and no test run.
    err = run_program({"zqntstx", "report=nothing", "batch=yes"}, &result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(registered_messages(top).empty());

    win_destroy(top);
    win_unregister_class("entry_test_top");
}

// Only a row of the service table without an alias program is chosen by the first argument
// (in the runner the engine worker's), which then leaves the vector; any other first argument
// stays an ordinary argument of the run service.
TEST(ServiceChoice, TheFirstArgumentChoosesOnlyARowWithoutAnAliasProgram)
{
    struct Case {
        std::vector<std::string> args;
        const char *service;
        int32_t count;
        const char *first;
    } cases[] = {
        {{"brisolt", "zqn_ym20_3tng", "a=b"}, "zqn_ym20_3tng", 2, "zqn_ym20_3tng"},
        {{"brisolt", "zqn_ym20_runw", "a=b"}, "zqn_ym20_runw", 3, "brisolt"},
        {{"brisolt", "zqn_ym20_run"}, "zqn_ym20_runw", 2, "brisolt"},
        {{"brisolt", "nnitini"}, "zqn_ym20_runw", 2, "brisolt"},
        {{"brisolt"}, "zqn_ym20_runw", 1, "brisolt"},
    };
    for (Case &c : cases) {
        std::vector<char *> argv;
        for (std::string &a : c.args)
            argv.push_back(a.data());
        int32_t count = static_cast<int32_t>(argv.size());
        char **vector = argv.data();
        EXPECT_STREQ(svc_select_service(&count, &vector), c.service) << c.args.size();
        EXPECT_EQ(count, c.count);
        EXPECT_STREQ(vector[0], c.first);
    }
}

} // namespace
