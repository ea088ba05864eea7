// A private X server for the tests of what windows show on a display: Xvfb, started once per
// test process on a display number it picks itself, stopped when the process ends.
#pragma once

#include <string>
#include <sys/types.h>

struct TestDisplay {
    std::string name;      // ":N", also put in DISPLAY
    pid_t pid = -1;        // the server's process
    std::string error;     // why it did not start (empty when it did)
};

// A server of the caller's own (to stop with stop_test_display), for a test that must kill it
// or needs a screen resolution or size of its own (dpi 0: the server's default).
TestDisplay start_test_display(int depth = 24, int dpi = 0, int width = 1280, int height = 1024);
void stop_test_display(TestDisplay &display);

// The process's test display, started at the first call with a screen of 1280 x 1024 at the
// given depth: sets DISPLAY to it and WIN_DISPLAY to "x11", so the window system puts its
// windows there, until the test that called it ends (or the suite, called from its set-up):
// then both are as they were. A server that cannot start is a test failure (never a skip):
// `error` says why.
const TestDisplay &test_display(int depth = 24);
