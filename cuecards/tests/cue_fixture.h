// The viewer's tests share this: a toolkit application with its window system, a folder for
// card files (written by make_ccml.py) and the preferences, and helpers that press and move
// the pointer on a card view as the window system would.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lumbrisk.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "viewer_internal.h"

class CueCards : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ssuiapst(7, 0, 1), 0);
        ASSERT_EQ(uiapst(cx, nullptr), 0);
        ASSERT_EQ(uiwsst(cx, nullptr), 0);
        setenv("CUE_PREFS", folder.str().c_str(), 1);
    }
    void TearDown() override
    {
        while (cx->slot[UT_SLOT_CUE_CARDS])
            ASSERT_EQ(uiccvsh(cx), 0);
        pump();
        unsetenv("CUE_PREFS");
        uiwssh(cx);
        while (cx->slot[UT_SLOT_APPLICATION])
            ASSERT_EQ(uiapsh(cx), 0);
        utcnd(cx);
    }
    std::string make(const std::string &json, const std::string &name = "cards")
    {
        const std::string description = folder.file(name + ".json"), out = folder.file(name + ".ccml");
        std::ofstream(description) << json;
        int status = 0;
        run_command(std::string("python3 ") + LUMBRISK_MAKE_CCML + " " + description + " " + out,
                    &status);
        EXPECT_EQ(status, 0);
        return out;
    }
    void pump()
    {
        int quit = 0;
        for (int i = 0; i < 5; ++i)
            uiwsrnb(cx, &quit);
    }
    template <typename F> bool until(F done, int milliseconds = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    uicc_card *card_for(const std::string &path, ui_event_callback callback = nullptr, void *data = nullptr)
    {
        uicc_card_attrs a{};
        a.mask = 0x1 | 0x2 | 0x4 | 0x8;
        a.file_name = ui_string{const_cast<char *>(path.c_str()), -1, 0};
        a.product = const_cast<char *>("zj");
        a.version = const_cast<char *>("10");
        a.callback = callback;
        a.callback_data = data;
        a.title = ui_string{const_cast<char *>("Cue Cards"), -1, 0};
        return uiccc(cx, &a);
    }
    static void pointer(ut_context *cx, ui_view *view, uint32_t code, int x, int y, uintptr_t button = 1,
                        uintptr_t held = 0)
    {
        ui_event e{};
        e.word[0] = code;
        e.word[1] = reinterpret_cast<uintptr_t>(view);
        e.word[2] = uint16_t(x);
        e.word[3] = uint16_t(y);
        if (code == UIEV_MOTION)
            e.word[5] = held;
        else
            e.word[4] = button;
        uiedvw(cx, view, &e);
    }
    // The middle of the first item of a kind (and, for text, with that text).
    static ui_point centre_of(ut_context *cx, ui_view *view, int kind, const std::string &text = "")
    {
        auto *v = lumbrisk::card_view_of(cx, view);
        for (const lumbrisk::cc_item &it : lumbrisk::card_view_items(v))
            if (it.kind == kind && (text.empty() || it.text.find(text) != std::string::npos))
                return {int16_t(it.x + it.ext_x + it.width / 2), int16_t(it.y + it.ext_y + it.height / 2)};
        return {-1, -1};
    }
    static bool enabled(ut_context *cx, ui_view *bar, uint16_t id)
    {
        ui_menu_item_record r{};
        r.mask = 0x100;
        r.enabled = 1;
        uitbgi(cx, bar, id, &r);
        return r.enabled != 0;
    }

    ut_context *cx = utcnc();
    TemporaryFolder folder{"cuecards"};
};
