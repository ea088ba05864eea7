// String records: lengths, the null test, equality, copies, and the formatter with its cap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "counting_memory.h"
#include "hasquel.h"

namespace {

// Checks the string record calls and the small formatter with memory callbacks that keep a count
// of live blocks. Texts produced by the copy calls are owned by the test, which releases them
// through the context, and TearDown requires the count to be back at zero. The format helper runs
// the formatter in a marked buffer and returns what it wrote.
class StringRecords : public ::testing::Test {
protected:
    int live = 0;
    graphics_context ctx{};
    void SetUp() override {
        use_counting_memory(ctx, live);
    }
    void TearDown() override { EXPECT_EQ(live, 0); }
    std::string format(int32_t size, const char *f, std::initializer_list<const char *> s,
                       std::initializer_list<int32_t> i) {
        char buffer[64];
        // The marks reveal a write past the given size. The size must be below 64, since
        // buffer[size] is read afterwards, and at least 1, so that a NUL ends the result.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(vguspr(&ctx, buffer, size, f, s.size() ? s.begin() : nullptr, static_cast<int32_t>(s.size()),
                         i.size() ? i.begin() : nullptr, static_cast<int32_t>(i.size())),
                  0u);
        EXPECT_EQ(buffer[size], '#') << "nothing is written past the buffer";
        return buffer;
    }
};

TEST_F(StringRecords, LengthsAndNullRecords) {
    char abc[] = "abc", empty[] = "", x[] = "x";
    // Length -1 means that the text is measured up to its NUL. A length of 0 makes a record null
    // even though its text is "x".
    const vg_string measured{abc, -1, 0}, null_text{nullptr, -1, 0}, empty_text{empty, -1, 0}, zero{x, 0, 0};
    EXPECT_EQ(vgusln(&ctx, &measured), 3);
    EXPECT_EQ(vgusln(&ctx, &null_text), 0);
    EXPECT_TRUE(vgusnl(&ctx, &empty_text));
    EXPECT_TRUE(vgusnl(&ctx, &zero));
    EXPECT_TRUE(vgusnl(&ctx, nullptr));
    EXPECT_FALSE(vgusnl(&ctx, &measured));
}

TEST_F(StringRecords, EqualityComparesTheCountedBytes) {
    char ab[] = "ab", abx[] = "abX", empty[] = "";
    // b counts two bytes of "abX" and so equals a, although the charsets differ. A null text and
    // an empty one are not equal, though both have length 0.
    const vg_string a{ab, 2, 1}, b{abx, 2, 2}, null_text{nullptr, 0, 0}, empty_text{empty, 0, 0}, longer{abx, -1, 0};
    EXPECT_TRUE(vguseq(&ctx, &a, &b));
    EXPECT_FALSE(vguseq(&ctx, &null_text, &empty_text));
    EXPECT_TRUE(vguseq(&ctx, &null_text, &null_text));
    EXPECT_FALSE(vguseq(&ctx, &a, &longer));
}

TEST_F(StringRecords, CopiesInAndOut) {
    char abc[] = "abc";
    const vg_string source{abc, -1, 7};
    vg_string copy{};
    EXPECT_EQ(vgusu2u(&ctx, &source, &copy), 0u);
    EXPECT_STREQ(copy.text, "abc");
    EXPECT_NE(copy.text, abc);
    // The copy keeps the -1 and does not store the measured length 3.
    EXPECT_EQ(copy.length, -1);
    EXPECT_EQ(copy.charset, 7u);
    const vg_string two{abc, 2, 0};
    // copy still owns "abc" here and the test does not release it, so the count in TearDown also
    // covers how vgusrp deals with the old text.
    EXPECT_EQ(vgusrp(&ctx, &two, &copy), 0u);
    EXPECT_STREQ(copy.text, "ab");
    char *out = nullptr;
    EXPECT_EQ(vgusu2t(&ctx, &copy, &out), 0u);
    EXPECT_STREQ(out, "ab");
    ctx.release(ctx.user_data, out);
    ctx.release(ctx.user_data, copy.text);
    EXPECT_EQ(vgust2u(&ctx, "hello", &copy), 0u);
    EXPECT_EQ(copy.length, 5);
    EXPECT_EQ(copy.charset, 0u);
    ctx.release(ctx.user_data, copy.text);
    EXPECT_EQ(vgust2u(&ctx, nullptr, &copy), 0u);
    EXPECT_EQ(copy.text, nullptr);
    const vg_string null_text{nullptr, -1, 3};
    EXPECT_EQ(vgusu2u(&ctx, &null_text, &copy), 0u);
    EXPECT_EQ(copy.text, nullptr);
    EXPECT_EQ(copy.charset, 3u);
}

TEST_F(StringRecords, FormatterMatchesConversionsInOrderAndKeepsToTheBuffer) {
    EXPECT_EQ(format(32, "%s-%d", {"x"}, {5}), "x-5");
    // With no argument left, the percent sign is dropped and the letter is copied as text.
    EXPECT_EQ(format(32, "%s-%d", {"x"}, {}), "x-d");
    // A character other than s after the percent sign takes the next integer, even a second
    // percent sign. In "%ld" below the l takes it and the d stays as text.
    EXPECT_EQ(format(32, "100%%", {}, {7}), "1007");
    // A null string prints nothing but uses up its place in the list.
    EXPECT_EQ(format(32, "%s%s", {nullptr, "b"}, {}), "b");
    EXPECT_EQ(format(32, "%ld|%s", {}, {-42}), "-42d|s");
    EXPECT_EQ(format(32, "trailing %", {}, {1}), "trailing ");
    EXPECT_EQ(format(4, "abcdef", {}, {}), "abc"); // three bytes and the NUL
    EXPECT_EQ(format(6, "%s!", {"long text"}, {}), "long ");
    EXPECT_EQ(format(5, "n=%d", {}, {123456}), "n=12");
    EXPECT_EQ(format(1, "abc", {}, {}), "");
    char untouched = '#';
    // With size 0 there is no room even for the NUL, so nothing is written and the call still
    // succeeds.
    EXPECT_EQ(vguspr(&ctx, &untouched, 0, "abc", nullptr, 0, nullptr, 0), 0u);
    EXPECT_EQ(untouched, '#');
}

} // namespace
