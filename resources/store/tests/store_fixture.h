// Shared fixture of the store tests: a temporary working directory (the shadow file and the
// trace file "ros.log" go to the current directory), a context with the store started, and
// small helpers to run tools and read files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "record_layer.h"
#include "ros.h"
#include "run_command.h"
#include "temporary_folder.h"

inline std::vector<char> slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), {});
}

inline void spit(const std::string &path, const std::vector<char> &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        old = getcwd(cwd, sizeof cwd);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        ctx = utcnc();
        ros_options o{};
        o.mask = rosOPT_FLAGS;
        o.flags = rosBE_FILE;
        ASSERT_EQ(rosini(ctx, &o), 1);
    }
    void TearDown() override
    {
        EXPECT_EQ(rostrm(ctx), 1);
        EXPECT_EQ(utcnd(ctx), 0);
        EXPECT_EQ(chdir(old.c_str()), 0);
    }

    std::string path(const std::string &name) const { return dir + "/" + name; }

    // Creates a store file through roscre (six built-in classes, shadowing as given).
    int32_t create(const std::string &file, bool nodup = true, bool shadow = true, const char *kind = "TS")
    {
        ros_options o{};
        o.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_NODUP | rosOPT_SHADOW | rosOPT_STORAGEKIND;
        o.flags = rosBE_FILE;
        o.filename = file.c_str();
        o.nodup = nodup;
        o.shadowing = shadow;
        o.storagekind = kind;
        return roscre(ctx, &o);
    }

    ros_store *open(const std::string &file, const char *mode = "w", const char *kind = "TS", ros_options *out = nullptr)
    {
        ros_options o{};
        o.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_OPENMODE | rosOPT_STORAGEKIND;
        o.flags = rosBE_FILE;
        o.filename = file.c_str();
        o.openmode = mode;
        o.storagekind = kind;
        ros_store *st = rosopn(ctx, &o);
        if (out) *out = o;
        return st;
    }

    TemporaryFolder folder{"store-test"};
    std::string dir = folder.str(), old;
    ut_context *ctx = nullptr;
};
