// A dialog whose content view owns pop-up lists and records the ids they report.
#pragma once

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dostrim.h"
#include "run_command.h"
#include "win.h"
#include "xvfb_server.h"

// Lets a test drive pop-up lists inside a live dialog. The constructor starts the window system
// and makes a dialog with one owning view, whose callback collects chosen ids. A test builds
// entries from strings, delivers events through a helper that also pumps, and finds the open list
// by its screen position. The destructor takes the window down first and the systems after it.
enum : uint32_t { K_ENTER = 13, K_ESC = 27, K_UP = 38, K_DOWN = 40 };

struct popup_program {
    ut_context *ctx = utcnc();
    ui_window *window = nullptr;
    ui_view *owner = nullptr;
    std::vector<uintptr_t> chosen;   // the ids of event UCPM_CHOSEN, in order
    std::vector<std::string> texts;
    std::vector<ucpm_entry> entries;
    std::vector<ucpm_entry *> pointers;

    static int heard(ut_context *, ui_event *event, void *user)
    {
        if (event->word[0] == UCPM_CHOSEN)
            static_cast<popup_program *>(user)->chosen.push_back(event->word[2]);
        return 0;
    }

    explicit popup_program(const char *title)
    {
        ssuiapst(0x400000, 0, 1);
        uiapst(ctx, nullptr);
        uiwsst(ctx, nullptr);
        window = uiwnzCreateDialog(ctx, title, 300, 240);
        ui_view_attrs a{};
        a.mask = 0x1 | 0x4 | 0x10 | 0x40000000 | 0x80000000u;
        a.callback = heard;
        // The view keeps this address, so a copy of the object would still have its events
        // recorded in the original.
        a.user_data = this;
        a.width = 300;
        a.height = 240;
        a.event_mask = 0xF;
        a.mask2 = 0x1;
        a.mapped = 1;
        if (window)
            owner = uivwc(ctx, uidnvc(), uiwngc(ctx, window), &a, nullptr);
    }
    ~popup_program()
    {
        if (window)
            uiwnd(ctx, window);
        pump();
        uiwssh(ctx);
        uiapsh(ctx);
        EXPECT_EQ(utcnd(ctx), 0);
    }
    // Entries by text; "-" is a separator. Ids count from 100.
    ucpm_list list(const std::vector<std::string> &items)
    {
        // The entries point into these strings and the returned list into pointers, so the next
        // call of list() invalidates an earlier list.
        texts = items;
        entries.assign(items.size(), ucpm_entry{});
        pointers.clear();
        for (size_t i = 0; i < items.size(); ++i) {
            entries[i].kind = items[i] == "-" ? 3 : 1;
            // A separator uses up an id too: in {"Open", "-", "Close"}, "Close" is 102.
            entries[i].id = uint16_t(100 + i);
            entries[i].text = ui_string{const_cast<char *>(texts[i].c_str()), int32_t(texts[i].size()), 0};
            pointers.push_back(&entries[i]);
        }
        return ucpm_list{int32_t(items.size()), pointers.data()};
    }
    void pump()
    {
        int quit = 0;
        uiwsrnb(ctx, &quit);
    }
    template <typename F> bool until(F done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Asked once more, so a condition met by the last pump counts even at the deadline.
        return done();
    }
    void send(ui_view *to, uint32_t code, uintptr_t w2, uintptr_t w3)
    {
        ui_event e{};
        e.word[0] = code;
        e.word[1] = reinterpret_cast<uintptr_t>(to);
        e.word[2] = w2;
        e.word[3] = w3;
        uiedvw(ctx, to, &e);
        pump();
    }
    // The content view of the list window standing at a point of the owning view.
    ui_view *list_view(int16_t x = 20, int16_t y = 20)
    {
        ui_point at{int16_t(x + 5), int16_t(y + 2)}, screen{};
        uivwtd(ctx, owner, &at, &screen);
        for (win_window *w = win_window_from_point(screen.x, screen.y); w; w = win_parent(w))
            if (ui_window *top = uizutGetParamProp(w))
                return top == window ? nullptr : uiwngc(ctx, top);
        return nullptr;
    }
};
