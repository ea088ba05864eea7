// The screen of an alert window taken by the tests when a key for it arrives: its raster as a
// PNG, with its title and size.
#pragma once

#include <string>

#include "kolvane.h"
#include "win.h"
#include "win_dc.h"

struct snapshot {
    std::string path;
    std::string title;
    int width = 0, height = 0;
};

inline void *snapshot_on_keys(ut_context *context, snapshot *shot)
{
    ui_hook_range keys{WIN_KEYDOWN, WIN_KEYDOWN};
    return ui0mcbr(
        context,
        [](ut_context *, const void *message, void *user) {
            auto *s = static_cast<snapshot *>(user);
            auto *msg = static_cast<const win_msg *>(message);
            win_window *top = msg->window;
            while (win_parent(top))
                top = win_parent(top);
            s->title = win_get_text(top);
            win_get_rect(top, nullptr, nullptr, &s->width, &s->height);
            win_dc_write_png(win_window_raster(top), s->path.c_str());
            return 0;
        },
        shot, &keys);
}
