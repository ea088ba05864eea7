// The raster of a modal window, taken inside its own run: a thread timer of the running
// thread writes the active window's raster once it stays the same over three ticks, so that
// a person's thread can then take the screen's picture of it before answering it.
#pragma once

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>

#include "run_command.h"
#include "win.h"
#include "win_dc.h"

namespace modal_raster {

inline std::atomic<int> ready{0};
inline std::string title, path, last;
inline int same = 0;

inline intptr_t tick(win_window *, uint32_t, uintptr_t id, uint32_t)
{
    win_window *active = win_get_active();
    if (ready || !active || !win_get_text(active) || title != win_get_text(active)) return 0;
    win_display_flush();
    if (win_dc_write_png(win_window_raster(active), path.c_str()) != 0) return 0;
    std::ifstream in(path, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    same = now == last ? same + 1 : 0;
    last = now;
    if (same >= 3) {
        win_kill_thread_timer(id);
        ready = 1;
    }
    return 0;
}

// Watches for the window of this title on the calling thread; its raster goes to the path.
inline void watch(const std::string &window_title, const std::string &raster)
{
    title = window_title, path = raster, last.clear(), same = 0, ready = 0;
    win_set_thread_timer(100, tick);
}

// On the person's thread: whether the raster came within the seconds.
inline bool wait(int seconds)
{
    for (int i = 0; i < seconds * 20 && !ready; ++i) run_command("sleep 0.05");
    return ready;
}

}  // namespace modal_raster
