// The one test host of the Quarro engine and runtime tests, fuzz targets and benchmarks: a
// system operations table over the C heap that records every message (number, kind, line),
// refuses allocations past `fail_after`, and answers the runtime's database, interrupt and
// unit-loading calls from fields a test sets.
#pragma once

#include "quarro_engine.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct HostMessage {
    int32_t number, kind, line;
    std::string text;
};

struct TestHost {
    system_operations_table ops{};
    std::vector<HostMessage> messages;
    std::string options = "";

    // Allocation and reallocation both fail once `allocations` reaches `fail_after`.
    size_t allocations = 0;
    size_t fail_after = SIZE_MAX;

    // Unit loading: without a loader a unit is not found; stored units are kept as
    // "code:name:length".
    std::function<int32_t(runtime_session *, qro_image_reader *, const char *, int32_t, library_unit **)> loader;
    std::vector<std::string> stored;

    // The database connection, its status area and message texts by return code.
    uint32_t connection = 0;
    uint8_t status_area[40] = {};
    std::map<int32_t, std::string> error_texts;

    int32_t interrupt_flag = 0;                          // the interrupt word
    std::function<void(runtime_session *)> on_interrupt;  // called while the word is set

    TestHost();
    TestHost(const TestHost &) = delete;
    TestHost &operator=(const TestHost &) = delete;

    bool saw(const std::string &text) const;
    std::vector<std::string> texts(int32_t kind) const;
};
