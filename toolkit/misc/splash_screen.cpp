// The splash screen the host programs show while they start: a bitmap of the program's own
// module, chosen for the display's depth, in a borderless window centred on the screen. One
// per process: the window class is registered by the first splash and refuses a second.
#include <algorithm>
#include <cstdio>

#include "kolvane.h"
#include "win.h"
#include "win_dc.h"

namespace {

constexpr const char *kSplashClass = "ui23Splash_W32";

win_window *g_splash_window = nullptr;
win_dc *g_splash_bitmap = nullptr;

// The depth whose bitmap is tried after this one; 0 ends the search.
int next_depth(int depth)
{
    switch (depth) {
    case 24: return 16;
    case 16: return 8;
    case 8: return 4;
    case 4: return 1;
    default: return 0;
    }
}

win_dc *splash_bitmap(uint32_t instance)
{
    // The headless display has one plane.
    int depth = std::min(win_display_depth(), 24);
    for (; depth > 0; depth = next_depth(depth)) {
        char name[32];
        std::snprintf(name, sizeof name, "uissSplashScreen%d", depth);
        if (win_dc *bitmap = win_load_bitmap(instance, name))
            return bitmap;
    }
    return nullptr;
}

}  // namespace

extern "C" {

intptr_t uisszSplashScreenWndProc(win_window *window, uint32_t message, uintptr_t wparam,
                                  intptr_t lparam)
{
    if (message == WIN_ERASEBKGND && g_splash_bitmap) {
        auto *dc = reinterpret_cast<win_dc *>(wparam);
        win_dc_blt(dc, 0, 0, win_dc_width(g_splash_bitmap), win_dc_height(g_splash_bitmap),
                   g_splash_bitmap, 0, 0, 13);
        return 1;
    }
    return win_default_proc(window, message, wparam, lparam);
}

int uisszShowSplash(uint32_t instance)
{
    win_dc *bitmap = splash_bitmap(instance);
    if (!bitmap)
        return 0;
    if (win_register_class(kSplashClass, uisszSplashScreenWndProc) != 0) {
        win_dc_destroy(bitmap);
        return 0;
    }
    int width = win_dc_width(bitmap), height = win_dc_height(bitmap);
    int x = (win_system_metric(WIN_METRIC_SCREEN_WIDTH) - width) / 2;
    int y = (win_system_metric(WIN_METRIC_SCREEN_HEIGHT) - height) / 2;
    g_splash_bitmap = bitmap;
    g_splash_window = win_create(kSplashClass, "", 0, x, y, width, height, nullptr);
    if (!g_splash_window) {
        win_dc_destroy(g_splash_bitmap);
        g_splash_bitmap = nullptr;
        return 0;
    }
    win_show(g_splash_window, 1);
    // Updating the window erases it at once, before the program's start-up goes on.
    win_dc *dc = win_get_dc(g_splash_window);
    if (!dc)
        return 0;
    win_send(g_splash_window, WIN_ERASEBKGND, reinterpret_cast<uintptr_t>(dc), 0);
    win_release_dc(g_splash_window, dc);
    win_validate(g_splash_window);
    return 1;
}

int uisshi(void)
{
    if (g_splash_window)
        win_destroy(g_splash_window);
    win_dc_destroy(g_splash_bitmap);
    g_splash_window = nullptr;
    g_splash_bitmap = nullptr;
    return 0;
}

}  // extern "C"
