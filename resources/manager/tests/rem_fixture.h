// A context with the resource manager started, inside a temporary working directory (the
// store writes its shadow and trace files to the current directory).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "rem.h"
#include "temporary_folder.h"
#include "ut_error.h"

class RemTest : public ::testing::Test {
public:
    void SetUp() override
    {
        char cwd[4096];
        old = getcwd(cwd, sizeof cwd);
        ASSERT_EQ(chdir(dir.str().c_str()), 0);
        ctx = utcnc();
        rem_startup s{};
        ASSERT_EQ(remsu(ctx, &s), 0);
    }
    void TearDown() override
    {
        remsd(ctx);
        EXPECT_EQ(utcnd(ctx), 0);
        EXPECT_EQ(chdir(old.c_str()), 0);
    }
    // The error number of the frame on top of the error stack, 0 when it is empty.
    int32_t top_error()
    {
        return uterde(ctx) > 0 ? utergcd(ctx) : 0;
    }
    ut_context *ctx = nullptr;
    TemporaryFolder dir{"rem-test"};
    std::string old;
};
