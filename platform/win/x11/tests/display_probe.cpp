// A program for the tests of how the display is chosen, which happens once per process: it
// makes one top-level window (after win_use_headless when its argument asks) and says whether
// it was made and whether it went on a display; with "wait" it then runs its loop until the
// window is closed, so a test can take the server away under it.
#include "win.h"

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
    if (argc > 1 && std::strcmp(argv[1], "wait") == 0) {
        win_msg msg;
        while (win_is_window(window) && win_wait(&msg))
            win_dispatch(&msg);
    }
    win_destroy(window);
    return 0;
}
