// The bounded wait of a test for something another process or thread brings about (a socket
// that takes connections, a log's line, a job's end, a window a program shows): the condition
// asked again and again until it holds or the time is up, so a test that would otherwise wait
// for ever fails with its reason.
#pragma once

#include <chrono>
#include <thread>

// Asks `done` every `step_ms` until it holds, at most `seconds`; whether it did.
template <typename Done> bool wait_until(Done done, int seconds = 30, int step_ms = 5)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
    }
    return true;
}
