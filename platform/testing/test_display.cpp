// The test process's own X server, started at the first test that asks for the display.
#include "xvfb_server.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct server_holder {
    TestDisplay display;
    bool started = false;
    ~server_holder() { stop_test_display(display); }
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
        }
    }
    EXPECT_EQ(holder.display.error, "");
    return holder.display;
}
