// What the two rulers of a layout window are told of an object's place: each ruler's callback
// taken over for the case, every event 32769 (its outer box in words 2 to 5) kept before the
// ruler's own callback has it, and the rulers' callbacks given back when the case ends.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "kolvane.h"

struct ruler_boxes_heard {
    struct ruler {
        ui_view *view = nullptr;
        ui_event_callback callback = nullptr;
        void *data = nullptr;
        std::vector<std::array<int64_t, 4>> boxes;
    };
    ut_context *tk = nullptr;
    ruler rulers[2];

    ruler_boxes_heard() = default;
    ruler_boxes_heard(const ruler_boxes_heard &) = delete;
    ruler_boxes_heard &operator=(const ruler_boxes_heard &) = delete;

    // The horizontal and the vertical ruler heard from now on.
    void listen(ut_context *context, ui_view *horizontal, ui_view *vertical)
    {
        tk = context;
        ui_view *views[2] = {horizontal, vertical};
        for (int i = 0; i < 2; ++i) {
            ruler &r = rulers[i];
            ui_view_attrs a{};
            a.mask = UIVA_CALLBACK;
            ASSERT_EQ(uivwg(tk, views[i], &a), 0);
            r.callback = a.callback;
            r.data = a.user_data;
            a.callback = [](ut_context *tk, ui_event *event, void *data) {
                auto *h = static_cast<ruler *>(data);
                if (event->word[0] == 32769)
                    h->boxes.push_back({int32_t(event->word[2]), int32_t(event->word[3]), int32_t(event->word[4]),
                                        int32_t(event->word[5])});
                return h->callback ? h->callback(tk, event, h->data) : 0;
            };
            a.user_data = &r;
            ASSERT_EQ(uivws(tk, views[i], &a), 0);
            r.view = views[i];
        }
    }

    ~ruler_boxes_heard()
    {
        for (ruler &r : rulers)
            if (r.view) {
                ui_view_attrs a{};
                a.mask = UIVA_CALLBACK;
                a.callback = r.callback;
                a.user_data = r.data;
                uivws(tk, r.view, &a);
            }
    }
};
