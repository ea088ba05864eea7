// Columns and parameters reached by name: bind numbers and their types, and the precompiler's
// text entries with their conversions and refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "column_values.h"
#include "def_fixture.h"
#include "number_mask_stand_in.h"

namespace {

// Each test gets a fresh run with four parameters (source 3) and one other column, ENAME, which is
// never given a value. Types 0, 1 and 2 are used here for character, number and date, and the
// width of 10 on P_NAME and P_SAL is the limit that the refusal tests exceed by one character.
struct ColumnValues : testing::Test {
    DefRun run;
    defhandle *column(const char *name, uint16_t source, uint8_t type, uint32_t width, const char *mask = nullptr,
                      const char *initial = nullptr)
    {
        defhandle *h = run.create(DEFK_COLUMN, name);
        auto *c = run.at<defobj_column>(h);
        c->source = source;
        c->data_type = type;
        c->width = width;
        // The mask is copied into the run's own storage, and a column made without one keeps the
        // field as it was created.
        if (mask) c->input_mask = defmem_strdup(run.rc, mask);
        if (initial) c->null_value = defmem_strdup(run.rc, initial);
        return h;
    }
    void SetUp() override
    {
        column("P_NAME", 3, 0, 10);
        column("P_EMPTY", 3, 0, 10);
        column("P_SAL", 3, 1, 10);
        column("P_HIRED", 3, 2, 20, "DD-MON-YYYY");
        column("ENAME", 0, 0, 30);
        // The text entries take a run and a name but no module, so the run has to carry the
        // current one.
        run.rc->current_module = run.module;
        // The parameter list is built from columns that already exist, so it comes after they are
        // made and before values are set. A test that adds a parameter later builds it again.
        run_param_build_list(run.rc, run.module);
        run_param_set(run.rc, run.module, "P_NAME", "SMITH");
        run_param_set(run.rc, run.module, "P_EMPTY", "");
        run_param_set(run.rc, run.module, "P_SAL", "");
        run_param_set(run.rc, run.module, "P_HIRED", "17-DEC-2026");
    }
    // The value comes back as a pointer and a length, and the string is made from both. A null
    // pointer becomes "<null>", which keeps a missing value apart from an empty one.
    std::string get(const char *name, int16_t *indicator, int32_t *result)
    {
        char *text = nullptr;
        uint32_t length = 0;
        *result = rtcol_get_value_text(run.rc, name, &text, &length, indicator);
        return text ? std::string(text, length) : "<null>";
    }
    int32_t frame_code()
    {
        int32_t code = 0;
        errfr_get_code(run.rc, run.rc->error_frame, &code);
        return code;
    }
};

TEST_F(ColumnValues, BindNumbersAreGivenOnFirstReferenceAndKept)
{
    // Numbers follow the order of first reference, not of creation: P_SAL is the third column made
    // but is asked for first, so it gets 1.
    EXPECT_EQ(defobj_bind_number(run.rc, run.module, "P_SAL"), 1u);
    EXPECT_EQ(defobj_bind_number(run.rc, run.module, "ENAME"), 2u);
    EXPECT_EQ(defobj_bind_number(run.rc, run.module, "P_SAL"), 1u);
    // An unknown name gets 0 and uses up no number; 0 is refused as a bind number further down.
    EXPECT_EQ(defobj_bind_number(run.rc, run.module, "NOBODY"), 0u);
    int32_t type = 0, mode = 0;
    uint32_t length = 0;
    ASSERT_EQ(defobj_bind_info(run.rc, run.module, 1, &type, &length, &mode), 0u);
    // The bind type is not the column's own type code: a number column has data type 1 but binds
    // as 2. Its length is 23 whatever the width of 10, while the character column below binds with
    // its width, 30.
    EXPECT_EQ(type, 2);
    EXPECT_EQ(length, 23u);
    // The mode tells a parameter (2) from an ordinary column (0).
    EXPECT_EQ(mode, 2);
    ASSERT_EQ(defobj_bind_info(run.rc, run.module, 2, &type, &length, &mode), 0u);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(length, 30u);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(defobj_bind_info(run.rc, run.module, 0, &type, &length, &mode), RTCOL_UNKNOWN_BIND);
    // Only two numbers have been given out at this point, so 9 is as unknown as 0.
    EXPECT_EQ(defobj_bind_info(run.rc, run.module, 9, &type, &length, &mode), RTCOL_UNKNOWN_BIND);
}

TEST_F(ColumnValues, TextEntriesReadValuesInTheirForms)
{
    int16_t indicator = 0;
    int32_t result = 0;
    EXPECT_EQ(get("P_NAME", &indicator, &result), "SMITH");
    EXPECT_EQ(indicator, 0);
    // An empty character value is a value; an empty number is null.
    EXPECT_EQ(get("P_EMPTY", &indicator, &result), "");
    EXPECT_EQ(indicator, 0);
    EXPECT_EQ(get("P_SAL", &indicator, &result), "<null>");
    EXPECT_EQ(indicator, -1);
    // The date is kept as text under its mask, 17-DEC-2026, and handed out in a fixed form of 15
    // characters: a space, then year, month, day and a time of zeros.
    EXPECT_EQ(get("P_HIRED", &indicator, &result), " 20261217000000");
    EXPECT_EQ(result, 0);
    // ENAME exists but has no value, which fails with 728; a name that does not exist fails with
    // 2001.
    EXPECT_EQ(get("ENAME", &indicator, &result), "<null>");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(frame_code(), 728);
    EXPECT_EQ(get("NOBODY", &indicator, &result), "<null>");
    EXPECT_EQ(frame_code(), 2001);
}

TEST_F(ColumnValues, TextEntriesWriteValuesOrRefuseThem)
{
    EXPECT_EQ(rtcol_set_value_text(run.rc, "P_NAME", "JONES", 5, 0), 0);
    EXPECT_STREQ(run_param_get(run.rc, run.module, "P_NAME"), "JONES");
    // One character more than the width: refused, the old value stays.
    EXPECT_EQ(rtcol_set_value_text(run.rc, "P_NAME", "ABCDEFGHIJK", 11, 0), 1);
    EXPECT_EQ(frame_code(), 2005);
    EXPECT_STREQ(run_param_get(run.rc, run.module, "P_NAME"), "JONES");
    // Writing takes the same fixed form that reading gives, and the value is stored back under the
    // parameter's mask.
    EXPECT_EQ(rtcol_set_value_text(run.rc, "P_HIRED", " 20270105000000", 15, 0), 0);
    EXPECT_STREQ(run_param_get(run.rc, run.module, "P_HIRED"), "05-JAN-2027");
    EXPECT_EQ(rtcol_set_value_text(run.rc, "P_SAL", "12a", 3, 0), 1);
    EXPECT_EQ(frame_code(), 2007);
    // No formatter is set in this test, and the number is kept exactly as given.
    EXPECT_EQ(rtcol_set_value_text(run.rc, "P_SAL", "1250.5", 6, 0), 0);
    EXPECT_STREQ(run_param_get(run.rc, run.module, "P_SAL"), "1250.5");
    // A negative indicator writes null: the text "1" is ignored and the parameter becomes empty.
    EXPECT_EQ(rtcol_set_value_text(run.rc, "P_SAL", "1", 1, -1), 0);
    EXPECT_STREQ(run_param_get(run.rc, run.module, "P_SAL"), "");
    EXPECT_EQ(rtcol_set_value_text(run.rc, "NOBODY", "1", 1, 0), 1);
    // An unknown name is 2002 when writing but 2001 when reading.
    EXPECT_EQ(frame_code(), 2002);
}

// A number set from text is handed to the run's number formatting with the parameter's mask
// (empty for none) and kept as it comes back; a refusal there is 2007 with the old value kept.
TEST_F(ColumnValues, NumbersSetFromTextTakeTheFormOfTheirMask)
{
    column("P_PAY", 3, 1, 20, "9,999.99");
    run_param_build_list(run.rc, run.module);
    run_param_set(run.rc, run.module, "P_PAY", "5");
    // Stands for the formatter: "[mask|number]", and no number above 9999.
    run.rc->format_number_mask = [](run_context *, const char *mask, const char *number, char *out,
                                    size_t size) -> uint32_t {
        // The refusal code 1815 does not reach the caller, who sees 2007 in the error frame.
        if (std::strtod(number, nullptr) > 9999) return 1815;
        std::snprintf(out, size, "[%s|%s]", mask, number);
        return 0;
    };
    const struct {
        const char *name, *given, *kept;
    } rows[] = {{"P_PAY", "1234.5", "[9,999.99|1234.5]"}, {"P_SAL", "12", "[|12]"}};
    for (const auto &r : rows) {
        EXPECT_EQ(rtcol_set_value_text(run.rc, r.name, r.given, (uint32_t)std::strlen(r.given), 0), 0) << r.name;
        EXPECT_STREQ(run_param_get(run.rc, run.module, r.name), r.kept) << r.name;
    }
    EXPECT_EQ(rtcol_set_value_text(run.rc, "P_PAY", "12345", 5, 0), 1);
    EXPECT_EQ(frame_code(), 2007);
    EXPECT_STREQ(run_param_get(run.rc, run.module, "P_PAY"), "[9,999.99|1234.5]");
    // What the formatting makes must still fit the parameter.
    EXPECT_EQ(rtcol_set_value_text(run.rc, "P_SAL", "12.34567", 8, 0), 1);
    EXPECT_EQ(frame_code(), 2005);
    EXPECT_STREQ(run_param_get(run.rc, run.module, "P_SAL"), "[|12]");
    run.rc->format_number_mask = nullptr;
}

// A number typed against its input mask reaches the precompiler as the plain number; a value
// the mask does not read, or a run without the formatter's mask parser, fails with 2006.
TEST_F(ColumnValues, NumbersAreReadUnderTheirInputMask)
{
    // The mask is a quoted literal, No., followed by two digits.
    column("P_NO", 3, 1, 10, "\"No.\"99");
    run_param_build_list(run.rc, run.module);
    int16_t indicator = 0;
    int32_t result = 0;
    // Setting the parameter stores the text as it is; the mask matters only when the value is
    // read.
    run_param_set(run.rc, run.module, "P_NO", "No.12");
    EXPECT_EQ(get("P_NO", &indicator, &result), "<null>");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(frame_code(), 2006);

    // With the parser in place the same stored text now reads as 12, without its literal.
    run.rc->parse_number_mask = testmask::parse_number_mask;
    EXPECT_EQ(get("P_NO", &indicator, &result), "12");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(indicator, 0);
    // The bare number lacks the literal that the mask asks for, so it is refused although it is a
    // valid number.
    run_param_set(run.rc, run.module, "P_NO", "12");
    EXPECT_EQ(get("P_NO", &indicator, &result), "<null>");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(frame_code(), 2006);
    run.rc->parse_number_mask = nullptr;
}

}  // namespace
