// A window's raster once everything queued for it is handled and its controls are painted:
// taken when it stays the same over three rounds of the loop (a busy machine paints late).
#pragma once

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "kolvane.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"

inline void settle_raster(ut_context *application, win_window *system)
{
    TemporaryFolder folder("forms-settle");
    const std::string png = folder.file("now.png");
    std::string last;
    for (int round = 0, same = 0; round < 100 && same < 3; ++round) {
        for (int i = 0; i < 5; ++i) {
            int quit = 0;
            uiwsrnb(application, &quit);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        win_display_flush();
        win_dc_write_png(win_window_raster(system), png.c_str());
        std::ifstream in(png, std::ios::binary);
        const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        same = now == last ? same + 1 : 0;
        last = now;
    }
}
