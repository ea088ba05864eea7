// A run context over a started toolkit with its window system (headless) and resource
// manager, for the tests of the run windows.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "kolvane.h"
#include "rem.h"
#include "run_context.h"
#include "ut_context.h"
#include "win.h"

class RunWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 1);
        // Where the runner finds its user-interface resource file, as brisolt sets it.
        setenv("QUENDAL_YMB_RESOURCES", (std::string(QUENDAL_TEST_HOME) + "/ym.res").c_str(), 1);
        win_use_manual_clock();
        tk = utcnc();
        ASSERT_NE(tk, nullptr);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(tk, nullptr), 0);
        ASSERT_EQ(uiwsst(tk, nullptr), 0);
        rem_startup start{};
        ASSERT_EQ(remsu(tk, &start), 0);
        rc = run_context_create(2);
        ASSERT_NE(rc, nullptr);
        rc->store_context = tk;
    }
    void TearDown() override
    {
        if (rc) {
            rc->store_context = nullptr;
            run_context_destroy(rc);
        }
        if (tk) {
            remsd(tk);
            uiwssh(tk);
            while (tk->slot[UT_SLOT_APPLICATION])
                uiapsh(tk);
            utcnd(tk);
        }
    }
    // Lets the toolkit take what is queued.
    void settle()
    {
        int quit = 0;
        uiwsrnb(tk, &quit);
    }

    ut_context *tk = nullptr;
    run_context *rc = nullptr;
};
