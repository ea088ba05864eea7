// The help entry point and the upper-case copy used by the font lookup.
#include "../../gui/tests/toolkit_fixture.h"

#include <cstring>
#include <string>

namespace {

using SmallServices = Toolkit;

TEST_F(SmallServices, HelpIsNotOffered)
{
    EXPECT_EQ(uihpin(), 14);
    uisssh();
}

TEST_F(SmallServices, UpperCaseCopyFitsTheBufferWithItsZeroByte)
{
    struct {
        const char *text;
        int32_t length;
        int32_t size;
        const char *expected;
    } cases[] = {
        {"Arial Narrow", -1, 64, "ARIAL NARROW"},
        {"Arial Narrow", 5, 64, "ARIAL"},
        {"Courier", -1, 8, "COURIER"},   // seven bytes and the zero fill eight exactly
        {"Courier", -1, 4, "COU"},       // cut: the zero byte stays inside the buffer
        {"caf\xe9 \xff\x9a", -1, 16, "CAF\xc9 \x9f\x8a"},
        {"", -1, 4, ""},
    };
    for (const auto &c : cases) {
        std::string buffer(size_t(c.size) + 4, '#');
        int32_t count = uitmzUpperCaseCopy(context, c.text, c.length, 0, buffer.data(), c.size);
        EXPECT_EQ(count, int32_t(std::strlen(c.expected))) << c.text;
        EXPECT_STREQ(buffer.c_str(), c.expected) << c.text;
        EXPECT_EQ(buffer.substr(size_t(c.size)), "####") << c.text;
    }
    char one[1] = {'#'};
    EXPECT_EQ(uitmzUpperCaseCopy(context, "x", -1, 0, one, 0), 0);
    EXPECT_EQ(one[0], '#');
    EXPECT_EQ(uitmzUpperCaseCopy(context, nullptr, -1, 0, one, 1), 0);
}

}  // namespace
