// A test fixture over the language data that the generator writes into a temporary folder,
// with a context that has loaded it.
#pragma once

#include "language_internal.h"

#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using ulsm::Charset;
using ulsm::convert;
using ulsm::charset_by_name;

class LanguageData : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        data = new TemporaryFolder("ulsmere-nlb");
        int status = -1;
        run_command(std::string("'") + LXGEN + "' data " + data->str(), &status);
        ASSERT_EQ(status, 0);
    }
    static void TearDownTestSuite()
    {
        delete data;
        data = nullptr;
    }
    void SetUp() override
    {
        setenv("ZQN_NLS32", data->str().c_str(), 1);
        ASSERT_EQ(lxinitc(&context, nullptr, nullptr, 0), 1);
        ASSERT_EQ(context.status, LX_STATUS_GOOD);
    }
    void TearDown() override
    {
        lxlterm(&context);
        unsetenv("ZQN_NLS32");
        unsetenv("ZQN_NLS_PROFILE32");
    }
    const Charset *set(const char *name)
    {
        const Charset *c = charset_by_name(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    std::string convert_text(const std::string &in, const char *to, const char *from, size_t room = 0)
    {
        std::string out(room ? room : in.size() * 4 + 8, '\0');
        size_t n = convert(out.data(), set(to), out.size(), in.data(), set(from), in.size(), &context);
        out.resize(n);
        return out;
    }
    static inline TemporaryFolder *data = nullptr;
    lxctx context{};
};
