// Bidirectional lines for character mode, checked against the fribidi program on
// ISO-8859-8 text (Hebrew letters from 0xE0), and the line conversions around the
// reordering: printing order, whole-line reversal, printer character set.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "definition.h"
#include "page_fixture.h"
#include "run_command.h"

namespace {

// The result starts as question marks, so a position that bidi_reorder leaves out shows up in a
// comparison. The working map has one element more than the text, which keeps it non-empty for an
// empty text; the map handed back is cut to the text's length.
std::string reorder(const std::string &text, uint32_t flags, std::vector<uint16_t> *map = nullptr)
{
    std::string visual(text.size(), '?');
    std::vector<uint16_t> m(text.size() + 1);
    bidi_reorder(reinterpret_cast<const unsigned char *>(text.data()), static_cast<int32_t>(text.size()),
                 reinterpret_cast<unsigned char *>(visual.data()), m.data(), flags);
    if (map)
        *map = std::vector<uint16_t>(m.begin(), m.begin() + text.size());
    return visual;
}

// Runs the external program on a file holding the one line. --nopad and --nobreak keep the output
// free of right alignment and wrapping, which the 300-byte line below depends on.
std::string fribidi(const TemporaryFolder &folder, const std::string &text, bool rtl)
{
    std::string name = folder.file("line.txt");
    // The unnamed stream is destroyed at the end of the statement, so the file is closed before
    // the command reads it.
    std::ofstream(name, std::ios::binary) << text << "\n";
    int status = 0;
    std::string out = run_command(std::string("fribidi --charset ISO8859-8 --nopad --nobreak ") +
                                      (rtl ? "--rtl " : "--ltr ") + name,
                                  &status);
    EXPECT_EQ(status, 0) << "fribidi is installed by scripts/setup";
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

}  // namespace

TEST(CharBidi, ReportLinesReorderAsFribidiDoes)
{
    TemporaryFolder folder("fmtpage-bidi");
    const std::string hebrew = "\xe0\xe1\xe2", other = "\xf9\xec\xe5\xed";
    struct Line {
        std::string text;
        bool ltr, rtl;  // the paragraph directions checked
    } lines[] = {
        {"abc", true, true},
        {hebrew + " (12.50)", false, true},
        {"abc " + hebrew + " def", true, true},
        {hebrew + " 12 " + other, true, true},
        {"Total: 1,234.50 " + hebrew, true, true},
        {"[" + hebrew + "] " + other + " 3.5", false, true},
        {other + " <" + hebrew + ">", true, true},
        {"Page 3 of 10", true, true},
        {"Name: " + hebrew + " " + other + ", 42 items", false, true},
    };
    // In the three lines without ltr a number follows the last Hebrew letters, where the
    // left-to-right result departs from fribidi's; the next test pins that down.
    for (const Line &line : lines) {
        if (line.ltr) {
            EXPECT_EQ(reorder(line.text, 0), fribidi(folder, line.text, false)) << line.text << " (left to right)";
        }
        if (line.rtl) {
            EXPECT_EQ(reorder(line.text, BIDI_RTL_PARAGRAPH), fribidi(folder, line.text, true))
                << line.text << " (right to left)";
        }
    }
}

TEST(CharBidi, InALeftToRightParagraphWhatFollowsARightToLeftRunKeepsItsPlace)
{
    // Unlike the full algorithm, brackets and numbers after a right-to-left run stay where
    // they are written: the printer's lines come out as before.
    EXPECT_EQ(reorder("\xe0\xe1\xe2 (12.50)", 0), "\xe2\xe1\xe0 (12.50)");
    // The closing bracket stands between Hebrew letters, so it joins their run, moves with it and
    // is mirrored to "[". The opening bracket and 3.5 lie outside the run and stay.
    EXPECT_EQ(reorder("[\xe0\xe1] \xf9 3.5", 0), "[\xf9 [\xe1\xe0 3.5");
}

TEST(CharBidi, MapGivesTheLogicalPositionOfEveryVisualOne)
{
    std::vector<uint16_t> map;
    std::string visual = reorder("\xe0\xe1 (12.50)", BIDI_RTL_PARAGRAPH, &map);
    EXPECT_EQ(visual, "(12.50) \xe1\xe0");
    // Visual position 0 shows logical byte 9: the closing bracket comes first, mirrored to "(".
    // The number's bytes 4 to 8 keep their order, and the rest counts down to 0.
    EXPECT_EQ(map, (std::vector<uint16_t>{9, 4, 5, 6, 7, 8, 3, 2, 1, 0}));
}

TEST(CharBidi, ArabicRulesTakeFewerSignsIntoNumbers)
{
    const std::string line = "\xc7 1+2 1:30 .5";
    EXPECT_EQ(reorder(line, BIDI_RTL_PARAGRAPH), ".5 1:30 1+2 \xc7");
    // With the flag the plus no longer joins 1 and 2 into one number, so the two are laid out
    // right to left as "2+1", while the colon still holds 1:30 together.
    EXPECT_EQ(reorder(line, BIDI_RTL_PARAGRAPH | BIDI_ARABIC_NUMBERS), ".5 1:30 2+1 \xc7");
    EXPECT_EQ(reorder("\xc7 5-3 1$2", BIDI_RTL_PARAGRAPH), "1$2 5-3 \xc7");
    EXPECT_EQ(reorder("\xc7 5-3 1$2", BIDI_RTL_PARAGRAPH | BIDI_ARABIC_NUMBERS), "1$2 3-5 \xc7");
}

TEST(CharBidi, LongLinesUseAllocatedBuffersWithTheSameResult)
{
    PageRun run;
    TemporaryFolder folder("fmtpage-bidi");
    run.settings.nls_flags = CHR_NLS_RTL_LOCALE | CHR_NLS_HEBREW | CHR_NLS_LOGICAL_ORDER;
    run.settings.report_direction = 1;
    std::string line;
    // Each piece has 12 bytes, so 25 of them make exactly 300 and the resize cuts nothing.
    while (line.size() < 300)
        line += "\xe0\xe1\xe2 (12.50) ";
    line.resize(300);
    std::vector<unsigned char> attributes(300);
    // Each attribute marks its byte's position modulo 7. The text repeats every 12 bytes, which is
    // no multiple of 7, so the same character in neighbouring pieces carries different marks.
    for (size_t i = 0; i < 300; ++i)
        attributes[i] = static_cast<unsigned char>(i % 7);
    std::string text = line;
    int32_t changed = 0;
    // The conversion works in place on a copy, so the logical text remains for fribidi and the map
    // below. The object is right to left in a left-to-right report, so no page reversal follows
    // the reordering.
    ASSERT_EQ(chr_visual_line(run.rc, &run.settings, reinterpret_cast<unsigned char *>(text.data()),
                              attributes.data(), 300, 2, &changed),
              0u);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(text, fribidi(folder, line, true));
    std::vector<uint16_t> map;
    reorder(line, BIDI_RTL_PARAGRAPH, &map);
    // Visual position k must carry the mark of the logical byte shown there, which proves that
    // attributes move with their characters.
    for (size_t k = 0; k < 300; ++k)
        ASSERT_EQ(attributes[k], map[k] % 7) << k;
}

TEST(CharBidi, VisualLineReversesAndConvertsForThePrinter)
{
    PageRun run;
    unsigned char table[256];
    // Bytes from 0xE0 move down by 0x60, so 0xE0 becomes 0x80 and 0xE1 becomes 0x81; lower bytes
    // map to themselves.
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(i >= 0xE0 ? i - 0x60 : i);
    struct Case {
        uint32_t flags;
        int32_t direction, report;
        const char *expected;
        std::vector<unsigned char> attributes;
    } cases[] = {
        // Reordered for a right-to-left object, then reversed for the mirrored page.
        {CHR_NLS_RTL_LOCALE | CHR_NLS_LOGICAL_ORDER, 2, 2, "\xe0\xe1 x", {1, 2, 3, 4}},
        // Stored visually: a left-to-right object on a right-to-left page is reversed.
        {CHR_NLS_RTL_LOCALE | CHR_NLS_VISUAL_ORDER, 1, 2, "x \xe1\xe0", {4, 3, 2, 1}},
        // Contextual layout without shaping: the printer does it all.
        {CHR_NLS_RTL_LOCALE | CHR_NLS_LOGICAL_ORDER | CHR_NLS_CONTEXT_LAYOUT, 2, 2, "\xe0\xe1 x", {1, 2, 3, 4}},
        {CHR_NLS_RTL_LOCALE | CHR_NLS_LOGICAL_ORDER | CHR_NLS_PRINTER_CHARSET, 2, 1, "x \x81\x80", {4, 3, 2, 1}},
    };
    // In the first case reordering turns the text round and the page reversal turns it back, so
    // text and attributes end as they began. The last case has a left-to-right report, so the
    // reordered text stays as it is and its bytes are then converted.
    for (const Case &c : cases) {
        run.settings.nls_flags = c.flags;
        run.settings.report_direction = c.report;
        // The table is set for each case, yet the first three expect unchanged letters: without
        // CHR_NLS_PRINTER_CHARSET it has no effect.
        run.settings.printer_charset = table;
        std::string text = "\xe0\xe1 x";
        unsigned char attributes[] = {1, 2, 3, 4};
        int32_t changed = 0;
        ASSERT_EQ(chr_visual_line(run.rc, &run.settings, reinterpret_cast<unsigned char *>(text.data()), attributes,
                                  4, c.direction, &changed),
                  0u);
        EXPECT_EQ(text, c.expected) << c.flags;
        EXPECT_EQ(std::vector<unsigned char>(attributes, attributes + 4), c.attributes) << c.flags;
    }
}

TEST(CharBidi, ConvertLineTextReordersOnlyItsPart)
{
    PageRun run;
    run.settings.nls_flags = CHR_NLS_RTL_LOCALE | CHR_NLS_LOGICAL_ORDER;
    run.settings.report_direction = 2;
    std::string chars = "|\xe0\xe1 ab|";
    unsigned char attributes[] = {9, 1, 2, 3, 4, 5, 9};
    auto *cells = reinterpret_cast<unsigned char *>(chars.data());
    // The last two arguments are the first cell and the one after the last: 3, 4 covers just the
    // blank, which has nothing to trade places with.
    ASSERT_EQ(chr_convert_line_text(run.rc, &run.settings, cells, attributes, 3, 4), 0u);
    EXPECT_EQ(chars, "|\xe0\xe1 ab|");
    // This covers cells 1 to 5, so the bars and their attributes stay. The part is reordered but
    // not reversed, though the report is right to left.
    ASSERT_EQ(chr_convert_line_text(run.rc, &run.settings, cells, attributes, 1, 6), 0u);
    EXPECT_EQ(chars, "|ab \xe1\xe0|");
    EXPECT_EQ(std::vector<unsigned char>(attributes, attributes + 7), (std::vector<unsigned char>{9, 4, 5, 3, 2, 1, 9}));
}

// In a left-to-right report a field and a boilerplate set right to left print as fribidi
// lays their texts out in a right-to-left paragraph, and the others as in a left-to-right
// one; an object without a direction of its own takes the report's, which is the layout's
// setting when it has one; other kinds of object are left to right.
TEST(CharBidi, EachObjectPrintsInItsOwnDirectionOrTheReports)
{
    PageRun run;
    defhandle *module = defmod_new(run.rc, "directions", 1);
    ASSERT_NE(module, nullptr);
    auto object = [&](int32_t kind, int32_t direction) {
        defhandle *h = nullptr;
        defobj_create(run.rc, module, kind, &h);
        EXPECT_NE(h, nullptr);
        // Direction 0 leaves BIDI_DIR unset, so the object falls back on the report's direction.
        if (direction) {
            auto *o = static_cast<defobj_header *>(defobj_lock_parts(run.rc, h));
            EXPECT_EQ(defobj_stored_int_set(run.rc, o, "BIDI_DIR", uint32_t(direction)), 1);
            defobj_unlock_parts(run.rc, h);
        }
        return h;
    };
    defhandle *layout = static_cast<defobj_module *>(defmem_lock(run.rc, module))->layout;
    defmem_unlock(run.rc, module);
    auto report_direction = [&](uint32_t direction) {
        auto *l = static_cast<defobj_header *>(defobj_lock_parts(run.rc, layout));
        EXPECT_EQ(defobj_stored_int_set(run.rc, l, "BIDI_DIR", direction), 1);
        defobj_unlock_parts(run.rc, layout);
    };
    const std::string hebrew = "\xe0\xe1\xe2", other = "\xf9\xec\xe5\xed";
    struct Case {
        defhandle *object;
        std::string text;
        // 1 is left to right and 2 right to left. The frame expects 1 in both reports despite its
        // own setting of 2.
        int32_t in_ltr_report, in_rtl_report;
    } cases[] = {
        {object(DEFK_FIELD, 2), "Total " + hebrew + " 12.50", 2, 2},
        {object(DEFK_BOILERPLATE, 2), "Name: " + hebrew + " " + other + ", 42 items", 2, 2},
        {object(DEFK_FIELD, 1), "abc " + hebrew + " def", 1, 1},
        {object(DEFK_BOILERPLATE, 0), hebrew + " 12 " + other, 1, 2},
        {object(DEFK_FIELD, 0), "Page 3 of " + hebrew, 1, 2},
        {object(DEFK_FRAME, 2), "", 1, 1},
    };
    run_set_current_module_parts(run.rc, module);
    run.settings.nls_flags = CHR_NLS_RTL_LOCALE | CHR_NLS_HEBREW | CHR_NLS_LOGICAL_ORDER;
    run.settings.report_direction = 1;
    report_direction(1);
    for (const Case &c : cases) {
        const int32_t direction = obj_text_direction(run.rc, c.object);
        EXPECT_EQ(direction, c.in_ltr_report) << c.text;
        if (c.text.empty())
            continue;
        std::string line = c.text;
        std::vector<unsigned char> attributes(line.size(), 0);
        int32_t changed = 0;
        ASSERT_EQ(chr_visual_line(run.rc, &run.settings, reinterpret_cast<unsigned char *>(line.data()),
                                  attributes.data(), int32_t(line.size()), direction, &changed),
                  0u);
        EXPECT_EQ(line, fribidi(run.folder, c.text, direction == 2)) << c.text;
    }
    // Just the layout's setting changes here. run.settings.report_direction is still 1, so a 2
    // from an object without its own direction shows that the layout's setting comes first.
    report_direction(2);
    for (const Case &c : cases)
        EXPECT_EQ(obj_text_direction(run.rc, c.object), c.in_rtl_report) << c.text;
    // A null object gives left to right even while the layout says 2.
    EXPECT_EQ(obj_text_direction(run.rc, nullptr), 1);
    // The run lets go of the module before it is freed.
    run_set_current_module_parts(run.rc, nullptr);
    defmod_free(run.rc, module);
}
