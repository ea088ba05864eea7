// Date values read from text with date masks, and format-mask checks, with their messages.
#include <gtest/gtest.h>

#include <cstring>

#include "runmodel_fixture.h"

namespace {

TEST(DateValues, AmpersandDateInAnyCaseIsAcceptedAndLeavesTheValueAlone)
{
    ModelRun run;
    // The 0xAB fill makes a write show: the text is accepted with 1, yet all eight bytes must
    // still read 0xAB afterwards. A caller therefore can't tell from the result alone that a date
    // was stored.
    uint8_t value[8];
    std::memset(value, 0xAB, sizeof value);
    EXPECT_EQ(rtdate_from_text(run.rc, "&DaTe", "YYYY", value, 1), 1);
    for (uint8_t b : value)
        EXPECT_EQ(b, 0xAB);
}

TEST(DateValues, TextsAreReadWithTheirMaskOrTheDefault)
{
    ModelRun run;
    uint8_t value[8] = {};
    ASSERT_EQ(rtdate_from_text(run.rc, "2026-12-17", "YYYY-MM-DD", value, 1), 1);
    // The database's date form: century and year plus 100, month, day, hours to seconds plus 1.
    const uint8_t expected[8] = {120, 126, 12, 17, 1, 1, 1, 0};
    // For 2026 the first two bytes are 20 + 100 = 120 and 26 + 100 = 126, and midnight is stored
    // as 1, 1, 1. The eighth byte is compared too.
    EXPECT_EQ(std::memcmp(value, expected, 8), 0);
    // A null mask and an empty one both select the default, which reads day, month name and
    // two-digit year.
    ASSERT_EQ(rtdate_from_text(run.rc, "17-DEC-26", nullptr, value, 1), 1);
    EXPECT_EQ(value[2], 12);
    EXPECT_EQ(value[3], 17);
    ASSERT_EQ(rtdate_from_text(run.rc, "17-DEC-26", "", value, 1), 1);
    EXPECT_TRUE(run.messages().empty());
}

TEST(DateValues, RefusedTextsAndMasksAreReportedOnlyWhenAsked)
{
    ModelRun run;
    uint8_t value[8] = {};
    EXPECT_EQ(rtdate_from_text(run.rc, "17/12/2026", "YYYY-MM-DD", value, 0), 0);
    EXPECT_TRUE(run.messages().empty());
    EXPECT_EQ(rtdate_from_text(run.rc, "17/12/2026", "YYYY-MM-DD", value, 1), 0);
    const std::string shown = run.messages();
    // Searching backwards from position 0 makes this a starts-with test, so the KVX line must come
    // first and the ZQN text may follow anywhere.
    EXPECT_EQ(shown.rfind("KVX-0613: The value does not match the format mask YYYY-MM-DD.", 0), 0u) << shown;
    EXPECT_NE(shown.find("ZQN-"), std::string::npos) << shown;
}

TEST(DateValues, MaskChecks)
{
    ModelRun run;
    EXPECT_EQ(rtdate_check_mask(run.rc, "DD.MM.YYYY HH24:MI", 1), 1);
    EXPECT_EQ(rtdate_check_mask(run.rc, "9G999D99", 2), 1);
    EXPECT_TRUE(run.messages().empty());
    // DD passes as a date mask, so the refusal comes from kind 3, and it leaves no message even
    // though messages are asked for.
    EXPECT_EQ(rtdate_check_mask(run.rc, "DD", 3), 0);
    EXPECT_TRUE(run.messages().empty());
    EXPECT_EQ(rtdate_check_mask(run.rc, "99Q99", 2), 0);
    EXPECT_EQ(run.messages().rfind("KVX-0612: The format mask is not valid.", 0), 0u) << run.messages();
}

}  // namespace
