// A run of program type 2 set up from an argument vector as the runner does it, with the
// messages it collected readable before the clean-up.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "runctl.h"

// The runs find the design-time resources the build installed.
inline const int kInstalledHome = setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 0);

struct InitRun {
    run_context *rc = nullptr;
    int32_t ready = 0;
    explicit InitRun(std::vector<std::string> args, int32_t type = RUN_TYPE_RUNTIME, int32_t bitmap = 1)
    {
        args.insert(args.begin(), "brisolt");
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        ready = run_init(nullptr, nullptr, type, bitmap, nullptr, 0, static_cast<int32_t>(argv.size()), argv.data(), &rc);
    }
    ~InitRun()
    {
        // The messages are the test's to read; the clean-up must not write them anywhere.
        drain();
        run_cleanup(rc, nullptr, 0);
    }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; rc && rc->message_list && i < calpnitems(rc->ca, rc->message_list); ++i)
            out.push_back(reinterpret_cast<const char *>(calpitem(rc->ca, rc->message_list, i)));
        return out;
    }
    std::string joined() const
    {
        std::string all;
        for (const std::string &m : messages())
            all += m + "\n";
        return all;
    }
    void drain()
    {
        while (rc && rc->message_list && calpnitems(rc->ca, rc->message_list) > 0) {
            rmem_free(rc, reinterpret_cast<void *>(calpitem(rc->ca, rc->message_list, 0)));
            calpdelete(rc->ca, rc->message_list, 0);
        }
    }
};
