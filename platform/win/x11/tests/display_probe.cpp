// A program for the tests of how the display is chosen, which happens once per process: it
// makes one top-level window (after win_use_headless when its argument asks) and says whether
// it was made and whether it went on a display; with "wait" it then runs its loop until the
// window is closed, so a test can take the server away under it; with "picture PATH" it fills
// the window with colour steps, shows them and writes its raster there; with "clip" it puts
// bytes of a private format on the clipboard and serves them until it is ended, a minute at most.
#include "win.h"
#include "win_dc.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "headless") == 0)
        win_use_headless();
    win_register_class("probe", win_default_proc);
    win_window *window = win_create("probe", "probe", WIN_STYLE_VISIBLE, 0, 0, 100, 80, nullptr);
    std::printf("window=%d display=%d\n", window != nullptr, win_display_flush());
    std::fflush(stdout);
    if (argc > 2 && std::strcmp(argv[1], "picture") == 0 && window) {
        win_dc *dc = win_get_dc(window);
        for (int x = 0; x < 100; ++x)
            for (int y = 0; y < 80; ++y)
                win_dc_set_pixel(dc, x, y, uint32_t((x * 255 / 99) | ((y * 255 / 79) << 8) | (((x + y) * 255 / 178) << 16)));
        win_release_dc(window, dc);
        win_display_flush();
        win_dc_write_png(win_window_raster(window), argv[2]);
        std::printf("shown\n");
        std::fflush(stdout);
        char line[8];
        std::fgets(line, sizeof line, stdin);
    }
    if (argc > 1 && std::strcmp(argv[1], "clip") == 0) {
        const char rows[] = {'\x05', '\x00', 'r', 'o', 'w', 's'};
        win_clipboard_open();
        win_clipboard_empty();
        win_clipboard_set(win_clipboard_register("Quendal private rows"), rows, sizeof rows);
        win_clipboard_close();
        std::printf("set\n");
        std::fflush(stdout);
        win_set_thread_timer(60000, [](win_window *, uint32_t, uintptr_t, uint32_t) -> intptr_t {
            win_post_quit(0);
            return 0;
        });
        win_msg msg;
        while (win_wait(&msg))
            win_dispatch(&msg);
    }
    if (argc > 1 && std::strcmp(argv[1], "wait") == 0) {
        win_msg msg;
        while (win_is_window(window) && win_wait(&msg))
            win_dispatch(&msg);
    }
    win_destroy(window);
    return 0;
}
