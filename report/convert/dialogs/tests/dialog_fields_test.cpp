// The typed fields of the data-model dialogs: a column's width (with precision and scale for a
// Number), a group filter's count and a query's maximum rows, accepted or refused with the
// message the user sees.
#include <gtest/gtest.h>

#include "dmd_dialogs.h"
#include "run_context.h"

namespace {

// Each test gets a fresh context, made with the fixture and destroyed with it; no module or
// database is needed to parse a field.
struct Fields : ::testing::Test {
    run_context *rc = run_context_create(3);
    ~Fields() override { run_context_destroy(rc); }
    uint32_t message()
    {
        // Reading a message also clears it, so one table row cannot pass on the message of the row
        // before.
        const uint32_t code = (rc->pending_flags & ERR_PENDING_SET) ? rc->pending_code : 0;
        rc->pending_flags = 0;
        rc->pending_code = 0;
        return code;
    }
};

TEST_F(Fields, WidthsGiveDisplayWidthPrecisionAndScaleOrMessage505)
{
    // A Number's display width is its precision plus 2, and a negative scale adds its size:
    // "10,-3" gives 10 + 2 + 3 = 15. For a Long the precision keeps only the low 16 bits, 70000 -
    // 65536 = 4464, while the width stays whole. The scale 40000 does not fit 16 signed bits, and
    // the last row must be refused, not wrapped round.
    const struct {
        const char *text;
        int32_t datatype;
        int32_t ok, width, precision, scale;
    } cases[] = {
        {"10,2", DMD_TYPE_NUMBER, 1, 12, 10, 2},
        {"10,-3", DMD_TYPE_NUMBER, 1, 15, 10, -3},
        {" 8 , 0 ", DMD_TYPE_NUMBER, 1, 10, 8, 0},
        {"38", DMD_TYPE_NUMBER, 1, 40, 38, 0},
        {"10,2", DMD_TYPE_CHAR, 0, 0, 0, 0},
        {"0", DMD_TYPE_CHAR, 0, 0, 0, 0},
        {"", DMD_TYPE_CHAR, 0, 0, 0, 0},
        {"abc", DMD_TYPE_CHAR, 0, 0, 0, 0},
        {"20x", DMD_TYPE_CHAR, 0, 0, 0, 0},
        {"30", DMD_TYPE_CHAR, 1, 30, 30, 0},
        {"65535", DMD_TYPE_CHAR, 1, 65535, 65535, 0},
        {"65536", DMD_TYPE_CHAR, 0, 0, 0, 0},
        {"70000", DMD_TYPE_LONG, 1, 70000, uint16_t(70000), 0},
        {"70000", DMD_TYPE_LONG_RAW, 1, 70000, uint16_t(70000), 0},
        {"70000", DMD_TYPE_CHAR, 0, 0, 0, 0},
        {"10,40000", DMD_TYPE_NUMBER, 0, 0, 0, 0},
        {"10,", DMD_TYPE_NUMBER, 0, 0, 0, 0},
        {"-5", DMD_TYPE_CHAR, 0, 0, 0, 0},
        {"99999999999999999999999", DMD_TYPE_LONG, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        int32_t width = 0;
        uint16_t precision = 0;
        int16_t scale = 0;
        EXPECT_EQ(dmd_parse_width(rc, c.text, c.datatype, &width, &precision, &scale), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(width, c.width) << c.text;
            EXPECT_EQ(precision, c.precision) << c.text;
            EXPECT_EQ(scale, c.scale) << c.text;
            EXPECT_EQ(message(), 0u) << c.text;
        } else {
            EXPECT_EQ(message(), 505u) << c.text;
        }
    }
}

TEST_F(Fields, GroupCountsRunFrom0To65535)
{
    // Message 500 is for a whole number out of range, such as "-1" or "65536"; 509 is for text
    // that is no whole number, including "" and "1.5". A trailing blank is ignored.
    const struct {
        const char *text;
        int32_t ok;
        uint16_t count;
        uint32_t message;
    } cases[] = {{"0", 1, 0, 0}, {"65535", 1, 65535, 0}, {"65536", 0, 0, 500}, {"", 0, 0, 509},
                 {"-1", 0, 0, 500}, {"12 ", 1, 12, 0}, {"1.5", 0, 0, 509}};
    for (const auto &c : cases) {
        // No row expects 7, so an accepted text that leaves count unwritten fails.
        uint16_t count = 7;
        EXPECT_EQ(dmd_parse_group_count(rc, c.text, &count), c.ok) << c.text;
        EXPECT_EQ(message(), c.message) << c.text;
        if (c.ok) {
            EXPECT_EQ(count, c.count) << c.text;
        }
    }
}

TEST_F(Fields, MaximumRowsAreEmptyForNoLimitOrFrom1To32767)
{
    // Empty or blank text gives 0, which stands for no limit, yet a typed "0" is refused with 500.
    const struct {
        const char *text;
        int32_t ok, rows;
        uint32_t message;
    } cases[] = {{"", 1, 0, 0}, {"   ", 1, 0, 0}, {"1", 1, 1, 0}, {"32767", 1, 32767, 0},
                 {"0", 0, 0, 500}, {"32768", 0, 0, 500}, {"ten", 0, 0, 509}};
    for (const auto &c : cases) {
        // No row expects -9, so an accepted text must really have written rows.
        int32_t rows = -9;
        EXPECT_EQ(dmd_parse_max_rows(rc, c.text, &rows), c.ok) << c.text;
        EXPECT_EQ(message(), c.message) << c.text;
        if (c.ok) {
            EXPECT_EQ(rows, c.rows) << c.text;
        }
    }
}

}  // namespace
