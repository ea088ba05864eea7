// A test's program in a process of its own, started afresh from the test program itself: for a
// test that forks the program it drives (a shell on the display) out of the test process, where
// a child merely forked inherits everything the test process's earlier cases set up — above
// all the window system they chose and opened, headless or a display connection that two
// processes cannot share.
#pragma once

#include <sys/types.h>

#include <string>

// Starts the test program again in `folder` running the current test alone, with `variable` set
// to `value` in its environment and its standard output dropped; -1 when no process starts. The
// program started sees the variable from a `FreshProcessRole` before any test runs.
pid_t start_fresh_process(const std::string &folder, const char *variable, const std::string &value);

// Registered once per variable (a test source's global): in the program started again, its
// set-up calls `role(value)` before any test runs, and `role` must not return.
class FreshProcessRole {
public:
    FreshProcessRole(const char *variable, void (*role)(const char *value));
};
