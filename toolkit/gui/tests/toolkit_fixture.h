// A started toolkit for the tests: context block, instance values, application and window
// system, with the window-system events recorded and the platform clock stopped.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "kolvane.h"
#include "ut_context.h"
#include "win.h"

struct recorded_event {
    uint32_t code;
    void *target;
    uintptr_t word2, word3, word4, word5;
};

class Toolkit : public ::testing::Test {
protected:
    ut_context *context = nullptr;
    ui_window *root = nullptr;
    const char *language = nullptr;   // the language to start with, when not the default
    bool three_d = false;             // the window system started with the 3-D look
    std::vector<recorded_event> ws_events;

    static int record_ws(ut_context *, ui_event *event, void *user)
    {
        auto *self = static_cast<Toolkit *>(user);
        self->ws_events.push_back({uint32_t(event->word[0]), reinterpret_cast<void *>(event->word[1]),
                                   event->word[2], event->word[3], event->word[4], event->word[5]});
        return 0;
    }

    void SetUp() override
    {
        win_use_manual_clock();
        context = utcnc();
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ui_application_attrs application{};
        application.mask = language ? 0x8000 : 0;
        application.language = ui_string{const_cast<char *>(language), -1, 0};
        ASSERT_EQ(uiapst(context, language ? &application : nullptr), 0);
        ui_ws_attrs attrs{};
        attrs.mask = three_d ? 0x1 | 0x4000 : 0x1;
        attrs.three_d = three_d ? 1 : 0;
        attrs.callback = record_ws;
        attrs.user_data = this;
        ASSERT_EQ(uiwsst(context, &attrs), 0);
        ASSERT_EQ(uiwsgr(context, &root), 0);
        ASSERT_NE(root, nullptr);
    }

    void TearDown() override
    {
        EXPECT_EQ(uiwssh(context), 0);
        EXPECT_EQ(uiapsh(context), 0);
        EXPECT_EQ(utcnd(context), 0);
    }

    // Runs non-blocking passes until the loop has nothing left to do.
    void drain()
    {
        int quit = 0;
        ASSERT_EQ(uiwsrnb(context, &quit), 0);
    }

    bool ws_saw(uint32_t code) const
    {
        for (const recorded_event &e : ws_events)
            if (e.code == code)
                return true;
        return false;
    }
};
