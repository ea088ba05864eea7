// A running headless toolkit with the resource manager's UI-object layer, a dialog to hold the
// controls under test and a recorder of the events their owner hears.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "quorvel_controls.h"

// Starts a toolkit, a resource registry and a window before each test, and takes them down in
// reverse order. Views made with owned() report to record, which appends to events, and heard_of
// picks from that list by code. Events still waiting reach the list through drain, so it runs
// before a check that depends on them.
struct heard_event {
    uint32_t code;
    ui_view *view;
    uintptr_t words[6];
};

class ControlFixture : public ::testing::Test {
protected:
    ut_context *ctx = nullptr;
    ui_window *window = nullptr;
    rem_node *root = nullptr;
    std::vector<heard_event> events;
    bool right_to_left = false;

    static int record(ut_context *, ui_event *event, void *user)
    {
        auto *self = static_cast<ControlFixture *>(user);
        // Words 0 and 1 become code and view, so words[0] of the record is word[2] of the event.
        heard_event h{uint32_t(event->word[0]), reinterpret_cast<ui_view *>(event->word[1]), {}};
        for (int i = 0; i < 6; ++i)
            h.words[i] = event->word[2 + i];
        self->events.push_back(h);
        return 0;
    }

    void SetUp() override
    {
        // Must be in place before the toolkit starts. It is taken away again after uiwsst, as the
        // environment is shared by later tests in the process.
        if (right_to_left)
            setenv("WIN_USER_LANGUAGE", "1", 1);
        ctx = utcnc();
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(ctx, nullptr), 0);
        ui_ws_attrs ws{};
        ASSERT_EQ(uiwsst(ctx, &ws), 0);
        if (right_to_left)
            unsetenv("WIN_USER_LANGUAGE");
        rem_startup s{};
        s.mask = 0x08;   // views are named in the resource manager's own registry
        ASSERT_EQ(remsu(ctx, &s), 0);
        ASSERT_EQ(remusu(ctx), 0);
        ASSERT_EQ(remucsi(ctx), 0);
        root = remncr(ctx);
        window = uiwnzCreateDialog(ctx, "controls", 400, 300);
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override
    {
        // A failed assertion ends SetUp early, possibly before there is a window.
        if (window)
            uiwnd(ctx, window);
        // Lets the views' end be handled while the context and this fixture, which record writes
        // to, still exist.
        drain();
        remndy(ctx, root, "");
        remusd(ctx);
        remsd(ctx);
        uiwssh(ctx);
        uiapsh(ctx);
        EXPECT_EQ(utcnd(ctx), 0);
    }

    void drain()
    {
        int quit = 0;
        uiwsrnb(ctx, &quit);
    }

    ui_view *content() { return uiwngc(ctx, window); }

    // A drawn view of an outer size at a place.
    ui_view *drawn(ui_view *parent, int16_t width, int16_t height, int16_t x = 0, int16_t y = 0)
    {
        ui_view_attrs a{};
        // The 0x4 bit goes with x and y and 0x10 with the outer size; the inner size has a bit of
        // its own, 0x8.
        a.mask = 0x4 | 0x10;
        a.x = x;
        a.y = y;
        a.width = width;
        a.height = height;
        ui_drawn_attrs d{};
        ui_view *v = uidnc(ctx, parent, &a, &d);
        EXPECT_NE(v, nullptr);
        uivwmp(ctx, v);
        return v;
    }

    // View attributes that give the recording callback.
    ui_view_attrs owned()
    {
        ui_view_attrs a{};
        a.mask = 0x1;
        a.callback = record;
        // A plain pointer to the fixture, so views with this callback must be gone before the
        // fixture is.
        a.user_data = this;
        return a;
    }

    ui_rect geometry(ui_view *view)
    {
        ui_view_attrs g{};
        g.mask = 0x4 | 0x10;
        uivwg(ctx, view, &g);
        return ui_rect{g.x, g.y, g.width, g.height};
    }

    std::pair<int, int> inner(ui_view *view)
    {
        ui_view_attrs g{};
        g.mask = 0x8;
        uivwg(ctx, view, &g);
        return {g.inner_width, g.inner_height};
    }

    // Gives copies in order of arrival, counted since the test began or last cleared events.
    std::vector<heard_event> heard_of(uint32_t code)
    {
        std::vector<heard_event> found;
        for (const heard_event &h : events)
            if (h.code == code)
                found.push_back(h);
        return found;
    }

    // Borrows the characters, which must outlive the result; the length leaves out the closing
    // zero.
    static ui_string text(const char *t) { return ui_string{const_cast<char *>(t), int32_t(std::strlen(t)), 0}; }
};
