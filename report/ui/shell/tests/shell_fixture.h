// A runner's run (program type 2) with its toolkit application and window system started
// headless and the shell record installed, as shell_main has them while its loop runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ca_list.h"
#include "rem.h"
#include "runctl.h"
#include "ymbsh.h"

inline const int kShellHome = setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 0);

// The messages a run collected, oldest first; taken out of the run.
inline std::vector<std::string> drain_run_messages(run_context *rc)
{
    std::vector<std::string> out;
    while (rc && rc->message_list && calpnitems(rc->ca, rc->message_list) > 0) {
        auto *text = reinterpret_cast<char *>(calpitem(rc->ca, rc->message_list, 0));
        out.push_back(text ? text : "");
        rmem_free(rc, text);
        calpdelete(rc->ca, rc->message_list, 0);
    }
    return out;
}

// A runtime-type run of these arguments with its toolkit application, window system, resource
// manager and shell record started headless.
inline void start_shell_run(std::vector<std::string> args, run_context *&rc, ut_context *&tk)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    ASSERT_EQ(run_init(nullptr, nullptr, RUN_TYPE_RUNTIME, 1, nullptr, 0, int32_t(argv.size()), argv.data(), &rc), 1);
    tk = static_cast<ut_context *>(rc->store_context);
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ASSERT_EQ(uiapst(tk, nullptr), 0);
    ASSERT_EQ(uiwsst(tk, nullptr), 0);
    rem_startup start{};
    ASSERT_EQ(remsu(tk, &start), 0);
    ASSERT_NE(shell_record_create(rc), nullptr);
}

// The shell record, resource manager, window system and application ended, then the run.
inline void stop_shell_run(run_context *rc, ut_context *tk)
{
    shell_record_destroy(rc);
    remsd(tk);
    EXPECT_EQ(uiwssh(tk), 0);
    EXPECT_EQ(uiapsh(tk), 0);
    drain_run_messages(rc);
    run_cleanup(rc, nullptr, 0);
}

class ShellRun : public ::testing::Test {
protected:
    run_context *rc = nullptr;
    ut_context *tk = nullptr;

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "report=a"}, rc, tk)); }
    void TearDown() override { stop_shell_run(rc, tk); }

    // The messages the run collected, oldest first; taken out of the run.
    std::vector<std::string> drain() { return drain_run_messages(rc); }

    bool pending() const { return (rc->pending_flags & ERR_PENDING_SET) != 0; }
    void clear_pending()
    {
        rc->pending_flags = 0;
        rc->pending_kind = 0;
        rc->pending_code = 0;
    }

    std::string title_of(ui_window *window)
    {
        ui_window_attrs attrs{};
        attrs.mask = 0x200;
        if (uiwng(tk, window, &attrs) != 0)
            return "?";
        std::string t = attrs.title.text ? std::string(attrs.title.text, size_t(attrs.title.length)) : "";
        uiwnf(tk, &attrs);
        return t;
    }
};
