// The composite controls' string functions against their published vectors, and the version.
#include <gtest/gtest.h>

#include <cstring>

#include "quorvel_controls.h"

namespace {

// Checks copying, appending, clearing and duplicating of ui_string records, and the version query.
// The string tests need a started toolkit, so SetUp creates the context before starting the
// application layer and TearDown undoes this in reverse, expecting the context to close with 0.
class Strings : public ::testing::Test {
protected:
    ut_context *ctx = nullptr;
    void SetUp() override
    {
        ctx = utcnc();
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(ctx, nullptr), 0);
    }
    void TearDown() override
    {
        uiapsh(ctx);
        EXPECT_EQ(utcnd(ctx), 0);
    }
};

TEST_F(Strings, CopiesMeasureZeroTerminatedSourcesAndNullTextsAreEmpty)
{
    char three[] = "abc";
    // A length of -1 has the copy measure the text, giving 3; the set 7 goes along.
    ui_string source{three, -1, 7}, copy{};
    ASSERT_EQ(ucstrcopy(ctx, &copy, &source), 0);
    EXPECT_EQ(copy.length, 3);
    EXPECT_EQ(copy.text[3], 0);
    EXPECT_EQ(copy.charset, 7);
    EXPECT_NE(copy.text, three);
    // Clearing drops the text but keeps the set.
    ucstrclear(ctx, &copy);
    EXPECT_EQ(copy.text, nullptr);
    EXPECT_EQ(copy.charset, 7);

    // The length 12 is ignored when the text is null, and the copy owns a real empty string
    // instead of a null pointer.
    ui_string null_text{nullptr, 12, 0}, empty{};
    ASSERT_EQ(ucstrcopy(ctx, &empty, &null_text), 0);
    ASSERT_NE(empty.text, nullptr);
    EXPECT_EQ(empty.length, 0);
    EXPECT_EQ(empty.text[0], 0);
    ucstrclear(ctx, &empty);

    ui_string cleared{nullptr, 9, 3};
    ucstrclear(ctx, &cleared);
    EXPECT_EQ(cleared.length, 0);
}

TEST_F(Strings, AppendsKeepTheDestinationSetAndCopyIntoANullDestination)
{
    char three[] = "abc", two[] = "de";
    ui_string destination{}, first{three, -1, 0}, second{two, 2, 5};
    ASSERT_EQ(ucstrcopy(ctx, &destination, &first), 0);
    // Makes the append measure its destination too: 3 + 2 = 5.
    destination.length = -1;
    ASSERT_EQ(ucstrappend(ctx, &destination, &second), 0);
    EXPECT_EQ(destination.length, 5);
    EXPECT_STREQ(destination.text, "abcde");
    EXPECT_EQ(destination.text[5], 0);
    EXPECT_EQ(destination.charset, 0);
    ucstrclear(ctx, &destination);

    // With no text of its own, the destination takes the set 5 from the source.
    ui_string fresh{nullptr, 0, 0};
    ASSERT_EQ(ucstrappend(ctx, &fresh, &second), 0);
    EXPECT_STREQ(fresh.text, "de");
    EXPECT_EQ(fresh.charset, 5);
    ucstrclear(ctx, &fresh);
}

TEST_F(Strings, DuplicatesAreFreedWithTheirRecord)
{
    char text[] = "xy";
    ui_string source{text, 2, 1};
    ui_string *copy = ucstrdup(ctx, &source);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->text, "xy");
    EXPECT_EQ(copy->length, 2);
    ucstrfree(ctx, copy);
}

TEST(Version, ReportsTheControlsVersionIntoTheGivenOuts)
{
    // Preset to 9 so that an out left unwritten would show. The null context and null outs must be
    // accepted.
    uint16_t a = 9, b = 9, c = 9, f = 9;
    ucqv(nullptr, &a, &b, &c, nullptr, nullptr, &f);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(c, 6);
    EXPECT_EQ(f, 0);
}

}  // namespace
