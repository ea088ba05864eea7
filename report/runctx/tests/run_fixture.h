// A run context over a fresh common-area context for the run-context tests, with the
// run's messages collected in a list instead of written anywhere.
#pragma once

#include <string>
#include <vector>

#include "run_context.h"

struct TestRun {
    run_context *rc;
    explicit TestRun(int type = 2, bool collect = true) : rc(run_context_create(type))
    {
        if (collect)
            rc->message_list = calpcreate(rc->ca, 0, nullptr);
    }
    ~TestRun() { run_context_destroy(rc); }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; rc->message_list && i < calpnitems(rc->ca, rc->message_list); ++i)
            out.push_back(reinterpret_cast<const char *>(calpitem(rc->ca, rc->message_list, i)));
        return out;
    }
};
