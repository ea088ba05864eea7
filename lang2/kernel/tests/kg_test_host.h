// The test host of narbolt: a kg context with a service vector whose print, trace and log
// entries collect text, whose events come from a table, and whose latches are pthread
// mutexes; extents come from the C library through the callback array's first pair.
#pragma once

#include "narbolt.h"

#include <map>
#include <string>

struct kg_test_host {
    kg_context ctx{};                    // first, so that callbacks find the host from it
    kg_service_vector vector{};
    int32_t event_word = 0;
    int32_t latching_enabled = 1;
    uint32_t clock = 0;
    std::map<int32_t, int32_t> events;
    std::string printed;                 // print entry and trace writer
    std::string error_log;
    int dumps = 0;
    int flushes = 0;
    // A dump entry that raises an internal error, to test the nesting limit.
    bool dump_raises = false;

    kg_test_host();
    kg_test_host(const kg_test_host &) = delete;
    kg_test_host &operator=(const kg_test_host &) = delete;

    static kg_test_host &of(kg_context *ctx) { return *reinterpret_cast<kg_test_host *>(ctx); }
    void set_event(int32_t event, int32_t level)
    {
        events[event] = level;
        event_word = 1;
    }
};
