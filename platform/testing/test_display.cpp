// The test process's own X server, started at the first test that asks for the display. The
// process holds a connection to it for its whole life: Xvfb starts itself anew whenever its last
// client leaves, as between two cases, and refuses connections meanwhile, so that a case's first
// search, key map change or xdotool call could fail at once on a loaded machine. The X library
// is loaded only then, so that a test program that never asks for the display links none.
#include "xvfb_server.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {

struct server_holder {
    TestDisplay display;
    void *library = nullptr;
    xcb_connection_t *held = nullptr;
    bool started = false;

    // 0 when held, else why not.
    const char *hold()
    {
        library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return "the X library cannot be loaded";
        auto connect = reinterpret_cast<xcb_connection_t *(*)(const char *, int *)>(dlsym(library, "xcb_connect"));
        auto has_error = reinterpret_cast<int (*)(xcb_connection_t *)>(dlsym(library, "xcb_connection_has_error"));
        if (!connect || !has_error)
            return "the X library cannot be loaded";
        held = connect(display.name.c_str(), nullptr);
        return has_error(held) ? "the test display refuses connections" : nullptr;
    }
    ~server_holder()
    {
        if (held)
            reinterpret_cast<void (*)(xcb_connection_t *)>(dlsym(library, "xcb_disconnect"))(held);
        stop_test_display(display);
        if (library)
            dlclose(library);
    }
};

}  // namespace

const TestDisplay &test_display(int depth)
{
    static server_holder holder;
    if (!holder.started) {
        holder.started = true;
        holder.display = start_test_display(depth);
        if (holder.display.error.empty()) {
            setenv("DISPLAY", holder.display.name.c_str(), 1);
            setenv("WIN_DISPLAY", "x11", 1);
            if (const char *why = holder.hold())
                holder.display.error = why;
        }
    }
    EXPECT_EQ(holder.display.error, "");
    return holder.display;
}
