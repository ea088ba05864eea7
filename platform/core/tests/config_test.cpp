// Configuration-variable lookup from the environment and the platform query.
#include "core.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

TEST(ConfigGet, ReadsEnvironmentValueWithoutTerminator)
{
    setenv("QUENDAL_CORE_T1", "TRUE", 1);
    char buf[4];
    int status = -7;
    // The name is given by length: trailing characters beyond it are not part of it.
    EXPECT_EQ(core_config_get(&status, "QUENDAL_CORE_T1xyz", 15, buf, sizeof buf), 4);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::memcmp(buf, "TRUE", 4), 0);
}

TEST(ConfigGet, MissingEmptyAndTooShort)
{
    unsetenv("QUENDAL_CORE_NONE");
    char buf[8] = "unset";
    int status = 0;
    EXPECT_EQ(core_config_get(&status, "QUENDAL_CORE_NONE", 17, buf, sizeof buf), CORE_CONFIG_MISSING);
    EXPECT_NE(status, 0);
    EXPECT_STREQ(buf, "unset");

    setenv("QUENDAL_CORE_EMPTY", "", 1);
    EXPECT_EQ(core_config_get(&status, "QUENDAL_CORE_EMPTY", 18, buf, sizeof buf), CORE_CONFIG_EMPTY);
    EXPECT_EQ(status, 0);

    setenv("QUENDAL_CORE_LONG", "abcdefghi", 1);
    EXPECT_EQ(core_config_get(&status, "QUENDAL_CORE_LONG", 17, buf, sizeof buf), CORE_CONFIG_TOO_SHORT);
    EXPECT_NE(status, 0);
    EXPECT_EQ(core_config_get(nullptr, "", 0, buf, sizeof buf), CORE_CONFIG_MISSING);
}

TEST(Platform, IsNtFamily)
{
    EXPECT_EQ(core_platform_kind(), CORE_PLATFORM_NT);
}
