// Text fitting in character mode (columns) and bitmap mode (Liberation Sans through the
// toolkit's FreeType measurement): word, hyphen and character breaks, tabs, asterisk fill,
// room codes, line limits, continuation across pages and clipping of bounded objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ca_context.h"
#include "format.h"
#include "kolvane.h"
#include "numdate.h"
#include "run_model.h"
#include "ut_context.h"

namespace {

struct Fit {
    run_context *rc = run_context_create(2);
    fmt_state state;
    txt_object object{};
    lout_text out{};
    txt_position end{};
    int32_t placed = 0, complete = 0, width = 0, height = 0;

    explicit Fit(bool character_mode, ut_context *toolkit = nullptr)
    {
        fmt_state_init(&state);
        state.character_mode = character_mode;
        state.single_byte = character_mode;
        state.toolkit = toolkit;
        rc->formatter_state = &state;
        object.name = "F_TEXT";
        object.horizontal = SIZE_VARIABLE;
        object.vertical = SIZE_VARIABLE;
        object.no_line_limit = 1;
    }
    ~Fit()
    {
        text_free_segments(rc, out.segments, out.segment_count);
        lout_text_free_lines(rc, &out);
        fmt_state_free(rc, &state);
        run_context_destroy(rc);
    }
    void text(std::vector<std::string> pieces, ui_font *font = nullptr)
    {
        out.segments = static_cast<txt_segment *>(rc->ca->allocate(rc->ca, pieces.size() * sizeof(txt_segment)));
        out.segment_count = static_cast<uint16_t>(pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i)
            ASSERT_EQ(txt_segment_make(rc, &out.segments[i], pieces[i].data(), pieces[i].size(), font), 0u);
    }
    uint32_t fit(int32_t w, int32_t h, txt_position start = {})
    {
        return txtfit_fit_text(rc, &object, &out, w, h, 0, &start, &end, &placed, &complete,
                               &width, &height);
    }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> r;
        for (uint16_t i = 0; i < out.line_count; ++i) {
            const txt_line &l = out.lines[i];
            r.emplace_back(l.scanner.text + l.scanner.offset, l.chars);
        }
        return r;
    }
};

using lines_t = std::vector<std::string>;

TEST(TextFit, CharacterModeBreaksAfterBlanksAndHyphensAndInsideLongWords)
{
    struct Row {
        const char *text;
        int32_t width;
        lines_t lines;
    } rows[] = {
        {"the quick brown fox", 10, {"the quick ", "brown fox"}},
        {"well-known words", 7, {"well-", "known ", "words"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"a  b", 2, {"a ", "b"}},
        {"short", 80, {"short"}},
    };
    for (const Row &r : rows) {
        Fit f(true);
        f.text({r.text});
        ASSERT_EQ(f.fit(r.width, 66), 0u);
        EXPECT_EQ(f.lines(), r.lines) << r.text;
        EXPECT_EQ(f.complete, 1) << r.text;
        EXPECT_EQ(f.placed, 1);
        EXPECT_EQ(f.height, int32_t(r.lines.size())) << r.text;
    }
}

TEST(TextFit, OneLineTextGivesOneLineAndFixedWidthReportsTheRoom)
{
    Fit f(true);
    f.text({"hello"});
    ASSERT_EQ(f.fit(20, 5), 0u);
    EXPECT_EQ(f.out.line_count, 1);
    EXPECT_EQ(f.out.lines[0].width, 5);
    EXPECT_EQ(f.width, 5);
    EXPECT_EQ(f.complete, 1);
    f.object.horizontal = SIZE_FIXED;
    ASSERT_EQ(f.fit(20, 5), 0u);
    EXPECT_EQ(f.width, 20);
}

TEST(TextFit, TabsBecomeBlanksToTheNextMultipleOfEight)
{
    // Two characters then a tab: six blanks; eight characters then a tab: eight blanks.
    Fit f(true);
    f.text({"ab\tcd", "abcdefgh\tx"});
    ASSERT_EQ(f.fit(40, 10), 0u);
    EXPECT_EQ(f.lines(), (lines_t{"ab      cd", "abcdefgh        x"}));
    EXPECT_EQ(f.out.segments[0].runs[0].count, 10);
    Fit bitmap_like(true);
    bitmap_like.state.character_mode = 0;
    bitmap_like.text({"a\tb"});
    bitmap_like.fit(1000, 1000);
    EXPECT_STREQ(bitmap_like.out.segments[0].text, "a b");
}

TEST(TextFit, NumbersThatDoNotFitBecomeAsterisks)
{
    Fit f(true);
    f.object.numeric_overflow = 1;
    f.text({"123456789", "0"});
    ASSERT_EQ(f.fit(5, 1), 0u);
    EXPECT_EQ(f.lines(), (lines_t{"*****"}));
    EXPECT_EQ(f.complete, 1);
    // The second segment went with the asterisk fill; the leak check at exit would catch its
    // text and runs if they stayed behind.
    EXPECT_EQ(f.out.segment_count, 1);
}

// A field's value is made in one block, its lines' texts and runs inside it: fitting grows a
// line's text for its tabs and drops lines for an asterisk fill as it does with any text, a
// text grown out of the block grows again in a block of its own, and the sanitizer's checks at
// free and at exit see every block go once.
// A character field of 40 characters whose column's value each call sets and makes into the
// fitting's segments (those there are its last value's).
struct CharacterField {
    rtm_column column{};
    fmt_lobj field{};
    CharacterField()
    {
        column.value_type = 1;
        column.null_indicator = 0;
        field.kind = LOBJ_FIELD;
        field.source_kind = SRC_COLUMN;
        field.source = &column;
    }
    void operator()(Fit &f, const char *text)
    {
        column.value.assign(text, text + std::strlen(text) + 1);
        column.value_length = static_cast<uint32_t>(column.value.size());
        int32_t has_value = 0;
        ASSERT_EQ(fldval_column_segments(f.rc, &field, 40, 40, &f.out.segments, &f.out.segment_room,
                                         &f.out.segment_count, &has_value),
                  0u);
        ASSERT_EQ(has_value, 1);
    }
};

TEST(TextFit, AFieldsValueInOneBlockFitsAsAnyText)
{
    CharacterField value;
    const struct {
        const char *value;
        uint32_t numeric_overflow;
        int32_t width;
        lines_t lines;
    } cases[] = {
        {"ab\tcd\nabcdefgh\tx", 0, 40, {"ab      cd", "abcdefgh        x"}},
        {"123456789\n0", 1, 5, {"*****"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        Fit f(true);
        f.object.numeric_overflow = c.numeric_overflow;
        value(f, c.value);
        ASSERT_EQ(f.fit(c.width, 10), 0u);
        EXPECT_EQ(f.lines(), c.lines);
    }
    Fit f(true);
    value(f, "ab");
    for (uint32_t size : {16u, 64u})
        ASSERT_EQ(txt_segment_grow_text(f.rc, &f.out.segments[0], size), 0u);
    EXPECT_STREQ(f.out.segments[0].text, "ab");
    EXPECT_EQ(f.out.segments[0].capacity, 64u);
}

// A field's next value is made in the block its last one left when it fits there, whatever
// fitting did to the last one (a text grown for its tabs, lines dropped for an asterisk
// fill), and in a new block when it does not; each value's lines are its own.
TEST(TextFit, AFieldsNextValueIsMadeInTheBlockOfItsLast)
{
    CharacterField value;
    Fit f(true);
    const struct {
        const char *value;
        uint32_t numeric_overflow;
        int32_t width;
        lines_t lines;
        bool same_block;
    } values[] = {
        {"ab\tcd\nabcdefgh\tx", 0, 40, {"ab      cd", "abcdefgh        x"}, false},
        {"xy", 0, 40, {"xy"}, true},
        {"123456789\n0", 1, 5, {"*****"}, true},
        {"", 0, 40, {""}, true},
        {"a value of many more bytes than before\nand a second line after it", 0, 40,
         {"a value of many more bytes than before", "and a second line after it"}, false},
        {"z\tz", 0, 40, {"z       z"}, true},
    };
    for (const auto &v : values) {
        SCOPED_TRACE(v.value);
        const txt_segment *last = f.out.segments;
        value(f, v.value);
        EXPECT_EQ(f.out.segments == last, v.same_block);
        f.object.numeric_overflow = v.numeric_overflow;
        ASSERT_EQ(f.fit(v.width, 10), 0u);
        EXPECT_EQ(f.lines(), v.lines);
    }
}

// A character value's lines, as its bytes come from the column: cut at line feeds, up to its
// first zero byte (a stored terminator counted in a value of type 1 and not shown), one line
// most often, each line a segment of its own.
TEST(TextFit, ACharacterValuesLinesEndAtLineFeedsAndItsFirstZero)
{
    const struct {
        uint16_t type;
        std::string bytes;
        lines_t lines;
    } cases[] = {
        {1, std::string("ab\0", 3), {"ab"}},
        {1, std::string("ab\0cd\0", 6), {"ab"}},
        {1, std::string("ab\ncd\0", 6), {"ab", "cd"}},
        {1, std::string("ab\n\0", 4), {"ab", ""}},
        {1, std::string("\0", 1), {""}},
        {1, std::string("a\nb\0c\nd\0", 8), {"a", "b"}},
        {23, std::string("abc", 3), {"abc"}},
        {23, std::string("ab\0", 3), {"ab"}},
        {23, std::string("\nab", 3), {"", "ab"}},
    };
    Fit f(true);
    rtm_column column{};
    column.null_indicator = 0;
    fmt_lobj field{};
    field.kind = LOBJ_FIELD;
    field.source_kind = SRC_COLUMN;
    field.source = &column;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        column.value_type = c.type;
        column.value.assign(c.bytes.begin(), c.bytes.end());
        column.value_length = static_cast<uint32_t>(c.bytes.size());
        int32_t has_value = 0;
        ASSERT_EQ(fldval_column_segments(f.rc, &field, 40, 40, &f.out.segments, &f.out.segment_room,
                                         &f.out.segment_count, &has_value),
                  0u);
        EXPECT_EQ(has_value, 1);
        lines_t lines;
        for (uint16_t i = 0; i < f.out.segment_count; ++i)
            lines.push_back(f.out.segments[i].text);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(TextFit, NoRoomGivesCodesAndKeepsThePosition)
{
    struct Row {
        int32_t width, height, code;
    } rows[] = {{0, 5, 1}, {5, 0, 2}, {0, 0, 3}};
    for (const Row &r : rows) {
        Fit f(true);
        f.text({"text"});
        txt_position start{0, 2, 0, 2};
        ASSERT_EQ(f.fit(r.width, r.height, start), 0u);
        EXPECT_EQ(f.state.unfit_code, r.code);
        EXPECT_STREQ(f.state.unfit_object, "F_TEXT");
        EXPECT_EQ(f.placed, 0);
        EXPECT_EQ(f.complete, 0);
        EXPECT_EQ(f.end.offset, 2u);
    }
}

TEST(TextFit, LineLimitAndContinuationOnTheNextPage)
{
    Fit f(true);
    f.object.no_line_limit = 0;
    f.object.max_lines = 3;
    f.text({"one two three four five six"});
    ASSERT_EQ(f.fit(5, 66), 0u);
    EXPECT_EQ(f.lines(), (lines_t{"one ", "two ", "three"}));
    EXPECT_EQ(f.complete, 0);
    f.object.no_line_limit = 1;
    ASSERT_EQ(f.fit(5, 2), 0u);
    EXPECT_EQ(f.lines(), (lines_t{"one ", "two "}));
    EXPECT_EQ(f.complete, 0);
    txt_position next = f.end;
    EXPECT_EQ(next.offset, 8u);
    ASSERT_EQ(f.fit(5, 66, next), 0u);
    EXPECT_EQ(f.lines(), (lines_t{"three", "four ", "five ", "six"}));
    EXPECT_EQ(f.complete, 1);
}

TEST(TextFit, LongSegmentsContinuePastSixteenBitOffsets)
{
    // A continuation offset kept in 16 bits would wrap past 65535 bytes and restart the text.
    Fit f(true);
    std::string text;
    for (int i = 0; i < 50000; ++i)
        text += "ab ";
    f.text({text});
    txt_position at{};
    size_t placed = 0;
    for (int page = 0; page < 20; ++page) {
        ASSERT_EQ(f.fit(80, 500, at), 0u);
        for (uint16_t i = 0; i < f.out.line_count; ++i)
            placed += f.out.lines[i].chars;
        if (f.complete)
            break;
        ASSERT_GT(f.end.offset, at.offset);
        at = f.end;
    }
    EXPECT_EQ(f.complete, 1);
    EXPECT_GT(at.offset, 65535u);
    // Every character placed once, the blanks at line breaks skipped.
    EXPECT_LE(placed, text.size());
    EXPECT_GE(placed, text.size() - 50000 / 26 - 20);
}

TEST(TextFit, BoundedObjectsClipTheirLastLine)
{
    // Fixed both ways: the last line is filled to the width character by character and the
    // object is complete; with an expanding width it is clipped but not complete.
    for (uint16_t across : {SIZE_FIXED, SIZE_EXPAND}) {
        Fit f(true);
        f.object.horizontal = across;
        f.object.vertical = SIZE_FIXED;
        f.object.design_width = 8;
        f.object.design_height = 2;
        f.text({"alpha beta gamma delta"});
        ASSERT_EQ(f.fit(8, 2), 0u);
        EXPECT_EQ(f.lines(), (lines_t{"alpha ", "beta gam"}));
        EXPECT_EQ(f.out.clipped, 1);
        EXPECT_EQ(f.complete, across == SIZE_FIXED ? 1 : 0);
    }
}

TEST(TextFit, FullJustificationCountsGaps)
{
    Fit f(true);
    f.text({"aa bb cc dd"});
    ASSERT_EQ(txtfit_fit_text(f.rc, &f.object, &f.out, 9, 5, TXT_JUSTIFY, &f.end, &f.end,
                              &f.placed, &f.complete, &f.width, &f.height), 0u);
    ASSERT_EQ(f.lines(), (lines_t{"aa bb cc ", "dd"}));
    EXPECT_EQ(f.out.lines[0].gaps, 2);
    EXPECT_EQ(f.out.lines[0].width, 9);
    EXPECT_EQ(f.out.lines[1].gaps, 0);
}

TEST(TextFit, WideCharactersTakeTwoColumns)
{
    // A character run reads its texts in the run's set: UTF-8 here.
    Fit f(true);
    f.state.single_byte = 0;
    ASSERT_NE(esv_lang_set(f.rc->ca->langp, ESV_CHARSET_UTF8, 0, 0, &f.rc->ca->global), 0);
    f.text({"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E ok"});
    ASSERT_EQ(f.fit(5, 5), 0u);
    // The word is wider than the line: it breaks between characters, and the third character
    // starts the next line with the word after it.
    ASSERT_EQ(f.out.line_count, 2);
    EXPECT_EQ(f.out.lines[0].chars, 2u);
    EXPECT_EQ(f.out.lines[0].width, 4);
    EXPECT_EQ(f.out.lines[1].chars, 4u);
    EXPECT_EQ(f.out.lines[1].width, 5);
}

// Plain bytes are counted a word at a time: the cases put a character of two bytes, a
// terminator and the end of the length before, on and after each eight-byte step.
TEST(TextFit, CharactersAreCountedAndMeasuredOutWhereverTheFirstWideOneFalls)
{
    Fit f(false);
    const std::string e = "\xC3\xA9";  // one character of two bytes
    struct Row {
        std::string text;
        size_t length;        // the length given; the text's own when 0
        uint32_t characters;  // txt_char_count's answer
        uint32_t take;        // characters to measure out
        size_t bytes;         // txt_char_bytes's answer for them
    } rows[] = {
        {"", 0, 0, 3, 0},
        {"abcdefg", 0, 7, 7, 7},
        {"abcdefgh", 0, 8, 5, 5},
        {"abcdefghijklmnopq", 0, 17, 16, 16},
        {"abcdefghijklmnopq", 9, 9, 12, 9},
        {"abcdefg" + e + "hij", 0, 11, 8, 9},
        {"abcdefgh" + e + "ij", 0, 11, 9, 10},
        {"abcdefghijklmno" + e, 0, 16, 16, 17},
        {e + "abcdefghijkl", 0, 13, 2, 3},
        {"abcdefghijklmnop" + e + "q", 0, 18, 17, 18},
        {std::string("abcde\0ghijklmnop", 16), 16, 5, 9, 5},
        {std::string("abcdefghijk\0mnop", 16), 16, 11, 14, 11},
        {std::string("abc\0efgh", 8), 8, 3, 8, 3},
        {"abcdefg" + e, 0, 8, 9, 9},
    };
    for (const Row &r : rows) {
        const size_t length = r.length ? r.length : r.text.size();
        EXPECT_EQ(txt_char_count(f.rc, r.text.data(), length), r.characters) << r.text << " " << length;
        EXPECT_EQ(txt_char_bytes(f.rc, r.text.data(), length, r.take), r.bytes) << r.text << " " << r.take;
    }
}

class BitmapFit : public ::testing::Test {
protected:
    ut_context *toolkit = nullptr;
    ui_font *font = nullptr, *big = nullptr;
    void SetUp() override
    {
        toolkit = utcnc();
        ASSERT_NE(toolkit, nullptr);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(toolkit, nullptr), 0);
        font = font_of(1000);
        big = font_of(2000);
        ASSERT_NE(font, nullptr);
        ASSERT_NE(big, nullptr);
    }
    void TearDown() override
    {
        uiapsh(toolkit);
        utcnd(toolkit);
    }
    ui_font *font_of(int32_t size)
    {
        ui_font_request r{};
        r.mask = 0x2 | 0x4;
        r.face = ui_string{const_cast<char *>("Arial"), 5, 0};
        r.size = size;
        return uifnlk(toolkit, &r);
    }
    int32_t width_of(const char *text, ui_font *f) { return uitxma(toolkit, text, -1, f, 0, 1); }
};

TEST_F(BitmapFit, LinesAreMeasuredWithTheFont)
{
    Fit f(false, toolkit);
    f.text({"the quick brown fox jumps over the lazy dog"}, font);
    const int32_t w = width_of("the quick brown", font);
    ASSERT_EQ(f.fit(w, 1000), 0u);
    ASSERT_GE(f.out.line_count, 3);
    EXPECT_EQ(f.lines()[0], "the quick brown");
    EXPECT_EQ(f.out.lines[0].width, w);
    ui_font_metrics m{};
    m.mask = 0x1 | 0x2 | 0x20;
    uifngm(toolkit, font, &m);
    EXPECT_EQ(f.out.lines[0].baseline, m.ascent);
    EXPECT_EQ(f.out.lines[1].baseline, m.ascent * 2 + m.descent + m.external_leading);
    EXPECT_EQ(f.complete, 1);
}

TEST_F(BitmapFit, NumbersBecomeWidthOverStarWidthAsterisks)
{
    Fit f(false, toolkit);
    f.object.numeric_overflow = 1;
    f.text({"1234567890123"}, font);
    const int32_t star = width_of("*", font);
    ASSERT_GT(star, 0);
    const int32_t w = star * 4 + star / 2;
    ASSERT_EQ(f.fit(w, 1000), 0u);
    EXPECT_EQ(f.lines(), (lines_t{"****"}));
    EXPECT_EQ(f.out.lines[0].width, star * 4);
}

TEST_F(BitmapFit, EmptyTextIsOneEmptyLineOfTheFontsHeight)
{
    Fit f(false, toolkit);
    f.text({"", "x"}, font);
    ASSERT_EQ(f.fit(1000, 1000), 0u);
    ui_font_metrics m{};
    m.mask = 0x1 | 0x2 | 0x20;
    uifngm(toolkit, font, &m);
    ASSERT_EQ(f.out.line_count, 2);
    EXPECT_EQ(f.out.lines[0].chars, 0u);
    EXPECT_EQ(f.out.lines[1].baseline, m.ascent * 2 + m.descent + m.external_leading);
}

TEST_F(BitmapFit, RunsInTwoFontsMeasureAsTheirSum)
{
    Fit f(false, toolkit);
    f.text({"abc defg"}, font);
    f.out.segments[0].runs = static_cast<txt_run *>(
        f.rc->ca->reallocate(f.rc->ca, f.out.segments[0].runs, 3 * sizeof(txt_run)));
    f.out.segments[0].runs[0] = {font, 4};
    f.out.segments[0].runs[1] = {big, 4};
    f.out.segments[0].runs[2] = {big, 0};
    ASSERT_EQ(f.fit(5000, 1000), 0u);
    ASSERT_EQ(f.out.line_count, 1);
    EXPECT_EQ(f.out.lines[0].width, width_of("abc ", font) + width_of("defg", big));
    int32_t w, a, d, l;
    ASSERT_EQ(txtfit_measure_prefix(f.rc, 6, &f.out.lines[0], f.out.segments[0].runs, &w, &a, &d, &l), 0u);
    EXPECT_EQ(w, width_of("abc ", font) + width_of("de", big));
    ui_font_metrics m{};
    m.mask = 0x1;
    uifngm(toolkit, big, &m);
    EXPECT_EQ(a, m.ascent);
}

// The run keeps the metrics of the font it measured last: texts fitted in turn in two fonts
// of one run, under a vertical scale that changes, each stand on their own font's ascent.
TEST_F(BitmapFit, OneLineTextsInTurnTakeTheirOwnFontsHeight)
{
    ui_font_metrics small{}, large{};
    small.mask = large.mask = 0x1 | 0x2;
    uifngm(toolkit, font, &small);
    uifngm(toolkit, big, &large);
    ASSERT_NE(small.ascent, large.ascent);
    struct Row {
        ui_font *font;
        int32_t vertical;
        const ui_font_metrics &m;
    } rows[] = {{font, 1, small}, {big, 1, large}, {big, 2, large}, {font, 2, small}, {big, 1, large}};
    Fit f(false, toolkit);
    for (const Row &r : rows) {
        text_free_segments(f.rc, f.out.segments, f.out.segment_count);
        f.out.segments = nullptr;
        f.out.segment_count = 0;
        f.state.vertical_scale[0] = r.vertical;
        f.text({"12,345.00"}, r.font);
        ASSERT_EQ(f.fit(100000, 100000), 0u);
        ASSERT_EQ(f.out.line_count, 1);
        EXPECT_EQ(f.out.lines[0].baseline, r.m.ascent * r.vertical) << r.vertical;
        EXPECT_EQ(f.height, (r.m.ascent + r.m.descent) * r.vertical) << r.vertical;
    }
}

TEST_F(BitmapFit, TooLittleHeightNotesTheObject)
{
    Fit f(false, toolkit);
    f.text({"one two three four"}, font);
    ASSERT_EQ(f.fit(width_of("three", font), 3), 0u);
    EXPECT_EQ(f.placed, 0);
    EXPECT_EQ(f.state.unfit_code, 2);
}

// A number without a mask is formatted to as many characters as the field's width holds of
// its font's digits: a value with a fraction is rounded to that many, a whole part longer
// than that is asterisks across them, and the text fits the field; a text value is not cut
// by the field's width, and in character mode the width is the field's columns.
TEST_F(BitmapFit, ANumbersCharactersAreTheFieldsWidthInItsFontsDigits)
{
    Fit f(false, toolkit);
    const int32_t digit = width_of("0", font);
    ASSERT_GT(digit, 0);
    rtm_column column{};
    column.value_type = 2;
    column.null_indicator = 0;
    fmt_lobj field{};
    field.kind = LOBJ_FIELD;
    field.name = "F_AMOUNT";
    field.source_kind = SRC_COLUMN;
    field.source = &column;
    field.font = font;
    field.horizontal = SIZE_FIXED;
    field.width = digit * 6 + digit / 2;
    auto shown = [&](const char *number) {
        uint8_t n[numdate::EVN_VALUE_SIZE];
        numdate::evnchn(number, n, sizeof n);
        column.value.assign(n + 1, n + 1 + n[0]);
        column.value_length = n[0];
        txt_segment *segments = nullptr;
        uint32_t room = 0;
        uint16_t count = 0;
        int32_t has_value = 0;
        const uint32_t chars = fldval_field_chars(f.rc, &field);
        EXPECT_EQ(fldval_column_segments(f.rc, &field, chars, chars, &segments, &room, &count, &has_value), 0u);
        std::string text = count ? segments[0].text : "";
        text_free_segments(f.rc, segments, count);
        return text;
    };
    EXPECT_EQ(fldval_field_chars(f.rc, &field), 6u);
    const struct {
        const char *value, *text;
    } cases[] = {{"1619.673636", "1619.7"}, {"42", "42"}, {"-0.125", "-.125"}, {"1234567", "******"},
                 {"999999.5", "******"}, {"123456", "123456"}};
    for (const auto &c : cases) {
        const std::string text = shown(c.value);
        EXPECT_EQ(text, c.text) << c.value;
        EXPECT_LE(width_of(text.c_str(), font), field.width) << c.value;
    }
    rtm_column name{};
    name.value_type = 1;
    field.source = &name;
    EXPECT_EQ(fldval_field_chars(f.rc, &field), 0u);
    f.state.character_mode = 1;
    field.source = &column;
    field.width = 9;
    EXPECT_EQ(fldval_field_chars(f.rc, &field), 9u);
}

// Character cells of a bitmap output measured by their letters: a line takes the words whose
// width in the font stays within its cells' width (a word exactly as wide as the cells still
// fits), each line is one cell high, and a line's width is the cells it reaches into.
TEST_F(BitmapFit, CellsMeasuredByLettersHoldWhatFitsAndStackALineACell)
{
    constexpr int32_t kCells = 4;
    Fit f(true, toolkit);
    // Four cells are as wide as "WWWW": widths are taken four times over, a cell is its width.
    const int32_t room = width_of("WWWW", font);
    ASSERT_GT(room, width_of("llll llll", font));
    f.state.width_scale[0] = kCells;
    f.state.cell_width = room;
    const std::vector<std::string> words{"lilt", "mill", "will", "WWWW", "tilt", "ill"};
    std::string text;
    for (const std::string &w : words)
        text += (text.empty() ? "" : " ") + w;
    f.text({text}, font);
    ASSERT_EQ(f.fit(kCells, 100), 0u);
    lines_t expected;
    for (const std::string &w : words) {
        const std::string longer = expected.empty() ? w : expected.back() + " " + w;
        if (!expected.empty() && width_of(longer.c_str(), font) <= room)
            expected.back() = longer;
        else
            expected.push_back(w);
    }
    EXPECT_GT(expected.front().size(), size_t(kCells));
    EXPECT_NE(std::find(expected.begin(), expected.end(), "WWWW"), expected.end());
    lines_t shown;
    int32_t widest = 0;
    for (std::string line : f.lines()) {
        const int32_t reached = (kCells * width_of(line.c_str(), font) + room - 1) / room;
        EXPECT_EQ(f.out.lines[shown.size()].width, reached) << line;
        widest = std::max(widest, reached);
        line.erase(line.find_last_not_of(' ') + 1);
        shown.push_back(line);
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(f.height, int32_t(expected.size()));
    EXPECT_EQ(f.width, widest);
    EXPECT_EQ(f.complete, 1);
    // Without the cells' width the same text breaks by characters, a cell each.
    Fit cells(true, toolkit);
    cells.text({text}, font);
    ASSERT_EQ(cells.fit(kCells, 100), 0u);
    EXPECT_EQ(cells.lines()[0], "lilt");
}

// A text goes across a width as many whole times as its measured width allows, and at least
// once: also when it is wider than the width or measures nothing.
TEST_F(BitmapFit, ATextGoesAcrossAWidthAsManyWholeTimesAsItFitsAndAtLeastOnce)
{
    Fit f(false, toolkit);
    const int32_t w = width_of("ab", font);
    ASSERT_GT(w, 0);
    const txt_run runs[2] = {{font, 2}, {font, 0}};
    const txt_run none[2] = {{font, 0}, {font, 0}};
    const struct {
        const char *text;
        const txt_run *runs;
        int32_t width, count;
    } cases[] = {{"ab", runs, w * 3 + w / 2, 3}, {"ab", runs, w, 1}, {"ab", runs, w - 1, 1},
                 {"ab", runs, 0, 1}, {"", none, w * 5, 1}};
    for (const auto &c : cases) {
        int32_t count = -1;
        EXPECT_EQ(fmt_repetitions_across_width(f.rc, c.text, c.runs, c.width, &count), 0u);
        EXPECT_EQ(count, c.count) << c.text << " " << c.width;
    }
    Fit cells(true);
    int32_t count = 0;
    EXPECT_EQ(fmt_repetitions_across_width(cells.rc, "ab", runs, 7, &count), 0u);
    EXPECT_EQ(count, 3);
}

} // namespace
