// The clipboard's formats, states and transfers, and plain text with its line ends.
#include <cstring>
#include <string>

#include "toolkit_fixture.h"

namespace {

ui_string name(const char *text, int32_t set = 31)
{
    return ui_string{const_cast<char *>(text), int32_t(std::strlen(text)), set};
}

using Clipboard = Toolkit;

TEST_F(Clipboard, FormatsRegisterOnceAndBuiltInsKeepTheirCodes)
{
    ui_string text = name("quendal_text"), code = name("UITX"), other = name("ABCD");
    EXPECT_EQ(uiclrg(context, &text, &code, 1), 0);
    EXPECT_EQ(uiclrg(context, &text, &code, 2), 1);
    EXPECT_EQ(uiclrg(context, &text, &other, 1), 1);
    ui_string mine = name("my_format"), five = name("ABCDE");
    EXPECT_EQ(uiclrg(context, &mine, &five, 1), 1);
    EXPECT_EQ(uiclrg(context, &mine, &other, 0), 1);
    EXPECT_EQ(uiclrg(context, nullptr, &other, 1), 1);
    EXPECT_EQ(uiclrg(context, &mine, &other, 1), 0);
    EXPECT_EQ(uiclrg(context, &mine, &code, 3), 0);  // a user format takes the second code
}

TEST_F(Clipboard, StreamsInPiecesThroughTheStates)
{
    ui_string mine = name("my_format"), code = name("MINE");
    ASSERT_EQ(uiclrg(context, &mine, &code, 1), 0);
    EXPECT_EQ(uiclwb(context, &mine, 10), 9);  // not open
    ASSERT_EQ(uiclop(context, nullptr), 0);
    EXPECT_EQ(uiclop(context, nullptr), 0);
    ASSERT_EQ(uiclcr(context), 0);
    ui_string unknown = name("unknown");
    EXPECT_EQ(uiclwb(context, &unknown, 10), 4115);
    EXPECT_EQ(uiclrb(context, &mine, nullptr), 4114);
    ASSERT_EQ(uiclwb(context, &mine, 10), 0);
    EXPECT_EQ(uiclwo(context, "0123456789A", 11), 8);
    EXPECT_EQ(uiclwo(context, "01234", 5), 0);
    EXPECT_EQ(uiclwo(context, "56789", 5), 0);
    ASSERT_EQ(uiclwe(context), 0);
    int32_t size = -1;
    ASSERT_EQ(uiclrb(context, &mine, &size), 0);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(uiclop(context, nullptr), 9);
    char buffer[4];
    int32_t got = -1;
    std::string all;
    for (int32_t expected : {4, 4, 2, 0}) {
        ASSERT_EQ(uiclrf(context, buffer, 4, &got), 0);
        EXPECT_EQ(got, expected);
        all.append(buffer, size_t(got));
    }
    EXPECT_EQ(all, "0123456789");
    EXPECT_EQ(uiclre(context), 0);
    // closing while writing discards the block
    ASSERT_EQ(uiclwb(context, &mine, 3), 0);
    ASSERT_EQ(uiclwo(context, "xyz", 3), 0);
    ASSERT_EQ(uiclcl(context), 0);
    ASSERT_EQ(uiclop(context, nullptr), 0);
    ASSERT_EQ(uiclrb(context, &mine, &size), 0);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(uiclcl(context), 0);
    EXPECT_EQ(uiclcl(context), 0);
}

TEST_F(Clipboard, TextGoesWithCarriageReturnsAndComesBackWithout)
{
    EXPECT_EQ(uitxclw(context, "a\nb", 0, -1), 9);
    ASSERT_EQ(uiclop(context, nullptr), 0);
    ASSERT_EQ(uitxclw(context, "a\nb\r\nc", 31, -1), 0);
    int32_t length = -1;
    ASSERT_EQ(uitxcls(context, &length), 0);
    EXPECT_EQ(length, 7);  // "a\r\nb\r\nc"
    EXPECT_NE(uitxcla(context), 0);
    char buffer[16] = {};
    int32_t set = 0;
    ASSERT_EQ(uitxclr(context, buffer, &set, sizeof buffer, &length), 0);
    EXPECT_EQ(std::string(buffer, size_t(length)), "a\nb\nc");
    EXPECT_EQ(set, 31);
    ASSERT_EQ(uitxclr(context, buffer, &set, 2, &length), 0);
    EXPECT_EQ(length, 2);
    ASSERT_EQ(uiclcr(context), 0);
    EXPECT_EQ(uitxclr(context, buffer, &set, sizeof buffer, &length), 4114);
    ASSERT_EQ(uiclcl(context), 0);
}

}  // namespace
