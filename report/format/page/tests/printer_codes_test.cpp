// Printer codes: lists parsed from reference texts (numbers, bracketed forms, field values),
// instance overrides, and codes inside a text placed where their run ended on the page.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "page_fixture.h"

namespace {

// Stands in for the fields a reference can name. The table carries a pointer to this very object,
// which find casts back, so a copied Fields would still look names up in the one it was copied
// from.
struct Fields {
    std::map<std::string, int16_t> values;
    uint32_t failure = 0;
    prcode_name_table table{&find, this};
    static bool find(void *data, const char *name, int16_t *code, uint32_t *status)
    {
        // Keys in values have to be upper case, since the name is raised before the lookup:
        // "&<bold>" finds "BOLD".
        auto *self = static_cast<Fields *>(data);
        std::string upper(name);
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        auto it = self->values.find(upper);
        // False with the status untouched means an unknown name; false with a status set means a
        // known field that could not be read.
        if (it == self->values.end())
            return false;
        if (self->failure) {
            *status = self->failure;
            return false;
        }
        *code = it->second;
        return true;
    }
};

std::vector<uint16_t> codes_of(const prcode_list *list)
{
    // A null list and an empty one both come out as an empty vector, so a test that cares about
    // the difference must check the pointer itself.
    return list ? std::vector<uint16_t>(list->codes, list->codes + list->count) : std::vector<uint16_t>{};
}

}  // namespace

// An unknown name ends the parse without an error and keeps what came before, so "&12 &nosuch &34"
// gives only 12. An unclosed bracket loses just its own code. The field value -1 becomes 65535 in
// the unsigned list, and 99999999999 also gives 65535 rather than its low 16 bits, 59391.
TEST(PrinterCodes, TextsOfReferencesBecomeLists)
{
    PageRun run;
    Fields fields;
    fields.values = {{"BOLD", 27}, {"RESET_1", -1}};
    struct Case {
        const char *text;
        std::vector<uint16_t> codes;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"&12 &34", {12, 34}},
        {"&<7>&<bold>  &reset_1", {7, 27, 65535}},
        {"&12 &nosuch &34", {12}},
        {"&<12 &5", {5}},
        {"&99999999999", {65535}},
    };
    for (const Case &c : cases) {
        prcode_list *list = nullptr;
        ASSERT_EQ(prcode_parse(run.rc, c.text, &fields.table, &list), 0u) << c.text;
        EXPECT_EQ(codes_of(list), c.codes) << c.text;
        prcode_list_free(run.rc, list);
    }
}

// Unlike an unknown name, a failing field returns its status to the caller. The list still holds
// the code read before it, so it has to be freed on this path too.
TEST(PrinterCodes, AFieldThatCannotBeReadStopsTheParse)
{
    PageRun run;
    Fields fields;
    fields.values = {{"CODE", 3}};
    fields.failure = 108;
    prcode_list *list = nullptr;
    EXPECT_EQ(prcode_parse(run.rc, "&1 &code &2", &fields.table, &list), 108u);
    EXPECT_EQ(codes_of(list), (std::vector<uint16_t>{1}));
    prcode_list_free(run.rc, list);
}

TEST(PrinterCodes, InstanceTextsOverrideTheObjectsAndAbsentTextsGiveNoList)
{
    PageRun run;
    prcode_list *before = nullptr, *after = nullptr;
    // The object's texts come first, then the instance's: "&2 &3" replaces "&1" entirely instead
    // of being added to it.
    ASSERT_EQ(prcode_build_lists(run.rc, "&1", nullptr, "&2 &3", nullptr, nullptr, &before, &after), 0u);
    EXPECT_EQ(codes_of(before), (std::vector<uint16_t>{2, 3}));
    EXPECT_EQ(after, nullptr);
    ASSERT_EQ(prcode_build_lists(run.rc, "&1", "&4", nullptr, nullptr, nullptr, &before, &after), 0u);
    EXPECT_EQ(codes_of(before), (std::vector<uint16_t>{1}));
    EXPECT_EQ(codes_of(after), (std::vector<uint16_t>{4}));
    prcode_list *copy = nullptr;
    ASSERT_EQ(prcode_list_copy(run.rc, after, &copy), 0u);
    EXPECT_EQ(codes_of(copy), (std::vector<uint16_t>{4}));
    prcode_list_free(run.rc, copy);
    prcode_list_free(run.rc, before);
    prcode_list_free(run.rc, after);
}

namespace {

struct Placed {
    int32_t row, column;
    uint16_t number;
    bool operator==(const Placed &o) const { return row == o.row && column == o.column && number == o.number; }
};

std::vector<Placed> placed(const page_buffer *p)
{
    std::vector<Placed> out;
    for (uint32_t i = 0; i < p->code_count; ++i) {
        // Codes placed from inside a text are stored as kind 2; those round an object are 1 before
        // it and 0 after it.
        EXPECT_EQ(p->codes[i].kind, 2);
        out.push_back({p->codes[i].row, p->codes[i].column, p->codes[i].number});
    }
    return out;
}

// One line of text with its style runs. The segment and the line's cursor point into this object's
// own text and runs, so it must stay where it was built while they are in use.
struct CodedText {
    std::string text;
    std::vector<chr_style_run> runs;
    chr_segment segment;
    chr_line line{};
    CodedText(const std::string &t, std::vector<chr_style_run> r, int32_t width, int32_t gaps)
        : text(t), runs(std::move(r))
    {
        // The zero-length run closes the list. It is added before the segment takes runs.data(),
        // because growing the vector could move its storage.
        runs.push_back({0, 0});
        segment = {reinterpret_cast<const unsigned char *>(text.data()), runs.data()};
        line.byte_length = static_cast<uint16_t>(text.size());
        line.cursor = segment.text;
        line.run_left = runs[0].length;
        // The width counts the cells justification adds: "a b c d" has 7 bytes, so a width of 9
        // leaves 2 cells to share among its gaps.
        line.width = width;
        line.gaps = gaps;
    }
};

}  // namespace

TEST(PrinterCodes, ACodeAtTheEndOfARightAlignedLineLandsAtTheRightEdge)
{
    PageRun run;
    page_buffer *p = run.page(20, 5);
    ASSERT_EQ(page_set_current(run.rc, p), 0u);
    CodedText t("TOTAL", {{1, 5}}, 5, 0);
    chr_text_code code{0, 0, 7};
    // The line is 5 wide in a space of 10, so it is shifted by 5. Starting at column 2, the code
    // after its 5 letters lands at 2 + 5 + 5 = 12.
    ASSERT_EQ(chr_place_text_printer_codes(run.rc, p, &code, 1, &t.segment, &t.line, 1, 10, CHR_TEXT_RIGHT, 2, 1, 0),
              0u);
    EXPECT_EQ(t.line.offset, 5);
    EXPECT_EQ(placed(p), (std::vector<Placed>{{1, 12, 7}}));
    EXPECT_EQ(page_attribute_row(p, 1)[12] & 0x10, 0x10);
    // Mirrored, the line starts at x and the column is mirrored within the page.
    ASSERT_EQ(chr_place_text_printer_codes(run.rc, p, &code, 1, &t.segment, &t.line, 1, 10, CHR_TEXT_RIGHT, 2, 2, 1),
              0u);
    EXPECT_EQ(t.line.offset, 0);
    // The page keeps the first call's code, so both are listed. Unshifted, the second falls at 2 +
    // 5 = 7, which mirrors to 12.
    EXPECT_EQ(placed(p), (std::vector<Placed>{{1, 12, 7}, {2, 20 - 1 - 7, 7}}));
    page_destroy(run.rc, p);
}

TEST(PrinterCodes, JustifiedGapsMoveTheCodesAndRowsOutsideThePageAreSkipped)
{
    PageRun run;
    page_buffer *p = run.page(30, 4);
    ASSERT_EQ(page_set_current(run.rc, p), 0u);
    // 3 gaps, 2 extra cells: the gaps take 1, 1 and 0.
    CodedText three("a b c d", {{1, 3}, {2, 4}}, 9, 3);
    // The code follows the first run, "a b": 3 letters and blanks plus the 1 cell its gap took put
    // it at column 4.
    chr_text_code after_b{0, 0, 5};
    ASSERT_EQ(chr_place_text_printer_codes(run.rc, p, &after_b, 1, &three.segment, &three.line, 1, 9, 0, 0, 0, 0), 0u);
    // 4 gaps, 1 extra cell: only the fourth gap takes it.
    CodedText four("a b c d e", {{1, 7}, {2, 2}}, 10, 4);
    // The second number picks the run the code follows. Three gaps lie within the first run and
    // take nothing, so 8 stays at column 7; 9 comes after the widened fourth gap, at 9 + 1 = 10.
    chr_text_code both[] = {{0, 0, 8}, {0, 1, 9}};
    ASSERT_EQ(chr_place_text_printer_codes(run.rc, p, both, 2, &four.segment, &four.line, 1, 10, 0, 0, 1, 0), 0u);
    // Lines below the page's rows place nothing.
    CodedText below("x", {{1, 1}}, 1, 0);
    chr_text_code lost{0, 0, 3};
    // The page has rows 0 to 3, so a line at row 4 is skipped and the call still succeeds.
    ASSERT_EQ(chr_place_text_printer_codes(run.rc, p, &lost, 1, &below.segment, &below.line, 1, 5, 0, 0, 4, 0), 0u);
    EXPECT_EQ(placed(p), (std::vector<Placed>{{0, 4, 5}, {1, 7, 8}, {1, 10, 9}}));
    page_destroy(run.rc, p);
}

// An object's codes go on every row of its rectangle, those before it at its first column and
// those after it at the column after its last; a right-to-left page printed mirrored has them
// at the mirrored edges.
TEST(PrinterCodes, AnObjectsCodesEncloseEachRowOfItsRectangle)
{
    struct Code {
        int32_t row, column, kind;
        uint16_t number;
        bool operator==(const Code &o) const
        {
            return row == o.row && column == o.column && kind == o.kind && number == o.number;
        }
    };
    for (bool mirrored : {false, true}) {
        PageRun run;
        if (mirrored) {
            // The settings are handed over when the page is created, so the direction is changed
            // before that.
            run.settings.nls_flags = CHR_NLS_RTL_LOCALE;
            run.settings.report_direction = 2;
        }
        page_buffer *p = run.page(20, 5);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(page_set_current(run.rc, p), 0u);
        prcode_list *before = nullptr, *after = nullptr;
        ASSERT_EQ(prcode_build_lists(run.rc, "&12 &<13>", "&14", nullptr, nullptr, nullptr, &before, &after), 0u);
        // Columns 3 to 8 and rows 1 to 3, with both ends exclusive: only rows 1 and 2 get codes.
        const chr_rect rect{3, 8, 1, 3};
        ASSERT_EQ(page_insert_printer_codes(run.rc, p, before, after, &rect), 0u);
        // Edges are mirrored here, not cells: on a page 20 wide, 3 to 8 becomes 20 - 8 = 12 to 20
        // - 3 = 17. The codes before the object stay at the lower column.
        const int32_t left = mirrored ? 12 : 3, right = mirrored ? 17 : 8;
        std::vector<Code> got;
        for (uint32_t i = 0; i < p->code_count; ++i)
            got.push_back({p->codes[i].row, p->codes[i].column, p->codes[i].kind, p->codes[i].number});
        // Within a row the codes before the object keep their list order and precede the one after
        // it.
        EXPECT_EQ(got, (std::vector<Code>{{1, left, 1, 12}, {1, left, 1, 13}, {1, right, 0, 14},
                                          {2, left, 1, 12}, {2, left, 1, 13}, {2, right, 0, 14}}))
            << mirrored;
        // A cell that holds a code is also marked by bit 0x10 in the page's attribute row.
        EXPECT_EQ(page_attribute_row(p, 2)[right] & 0x10, 0x10);
        prcode_list_free(run.rc, before);
        prcode_list_free(run.rc, after);
        page_destroy(run.rc, p);
    }
}
