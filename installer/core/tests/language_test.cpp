// Language handles over the built-in data: every name gives AMERICAN, AMERICA and US7ASCII,
// the items the message files and dates read, and the current handle's settings read once.
#include "ulsmere.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string item(const lxhnd *h, int code, size_t room = 64)
{
    char out[64] = "unchanged";
    lxhlinfo(h, code, out, room, nullptr);
    return out;
}

TEST(Language, BuiltInDataAnswersEveryName)
{
    lxctx context{};
    lxinitc(&context, nullptr, nullptr, 0);
    EXPECT_EQ(context.status, LX_STATUS_BUILT_IN);
    for (const char *name : {"", ".WE8ISO8859P1", " american _ america . us7ascii ", "FRENCH", "AMERICAN_AMERICA.us8"}) {
        lxhnd h{};
        ASSERT_EQ(lxhlntoid(name, std::string(name).size(), &h, &context), &h) << name;
        EXPECT_EQ(item(&h, 60), "AMERICAN") << name;
        EXPECT_EQ(item(&h, 61), "US");
        EXPECT_EQ(item(&h, 62), "US7ASCII");
        EXPECT_EQ(item(&h, 63), "AMERICA");
        EXPECT_TRUE(h.flags & LX_FLAG_AMERICAN);
        EXPECT_TRUE(h.flags & LX_FLAG_SINGLE_BYTE);
    }
    lxhnd h{};
    lxhlntoid("", 0, &h, &context);
    EXPECT_EQ(item(&h, 0), "SUNDAY");
    EXPECT_EQ(item(&h, 37), "DEC");
    EXPECT_EQ(item(&h, 44), ".");
    EXPECT_EQ(item(&h, 60, 4), "AME") << "cut to the destination";
    EXPECT_EQ(item(&h, 85), "") << "past the last item";
    EXPECT_EQ(item(nullptr, 60), "");
    EXPECT_EQ(item(&h, 60, 0), "unchanged");
    EXPECT_EQ(lxlterm(&context), 1);
}

TEST(Language, CurrentHandleIsRememberedUntilTheSettingsAreCleared)
{
    lxctx context{};
    lxinitc(&context, nullptr, nullptr, 0);
    setenv("NLS_LANG", "AMERICAN_AMERICA.US7ASCII", 1);
    lxhnd a{}, b{};
    ASSERT_TRUE(lxhcurrlangid(&a, &context));
    EXPECT_EQ(item(&a, 61), "US");
    sssetphclr();
    unsetenv("NLS_LANG");
    ASSERT_TRUE(lxhcurrlangid(&b, &context));
    EXPECT_EQ(item(&b, 61), "US");
    lxlterm(&context);
}

}  // namespace
