// For a test that runs a program's window loop itself (the program's libraries in the test's
// own process): runs that loop until the program has shown and drawn what it was asked to and
// dealt with everything the display sent it. The loop answers the idle ping of
// wait_until_all_idle() (window_manager.h) once it finds nothing left to do, so a second
// thread sends the ping while this one keeps the loop going.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "window_manager.h"

// `pump` runs the loop once without blocking. False when no answer came in `timeout_ms`.
template <typename Pump> bool settle_loop(Pump pump, int timeout_ms = 20000)
{
    std::atomic<bool> done{false};
    bool answered = false;
    std::thread ping([&] {
        answered = wait_until_all_idle(timeout_ms);
        done = true;
    });
    while (!done) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ping.join();
    return answered;
}
