// The PDF writer: files it writes are opened by qpdf, poppler's tools, mutool and ImageMagick;
// the operators of the graphics state and the numbering of objects are checked byte by byte.
#include "pdf_internal.h"

#include "hasquel.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Runs a command through the shell; the test fails when it exits non-zero.
std::string run(const std::string &command)
{
    std::string out;
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    // Without a pipe there is nothing to read or close, so the failure is recorded and an empty
    // text returned.
    if (!p) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    std::array<char, 4096> buffer;
    size_t n;
    // The output is read to its end before pclose, so a tool that writes a lot is not cut off by a
    // closed pipe.
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0)
        out.append(buffer.data(), n);
    int rc = pclose(p);
    EXPECT_EQ(rc, 0) << command << "\n" << out;
    return out;
}

// Reads in binary so that offsets in the string equal offsets in the file. A file that cannot be
// opened gives an empty string, and the searches in it then fail.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const pdf_box kLetter{0, 0, 612, 792};

// The usual course is begin, page, the operations under test, pdf_end_page and finish; only then
// is the file complete for the outside tools. Operators are checked earlier, straight from the
// writer's pending bytes.
class PdfWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = caxcreate(nullptr);
        ASSERT_NE(ctx, nullptr);
        ASSERT_EQ(pdf_writer_create(ctx, nullptr, nullptr, &w), 0u);
    }
    void TearDown() override
    {
        pdf_writer_destroy(w);
        caxdestroy(ctx);
    }
    // Only hands over the name. The file itself is opened when the first page begins, so a name
    // that cannot be opened passes here and fails there.
    void begin(const std::string &name)
    {
        path = folder.file(name);
        ASSERT_EQ(pdf_writer_set_name(w, path.c_str()), 0u);
    }
    // A page as the bitmap-mode run begins it: 1800 writer units per inch, y flipped.
    void page()
    {
        ASSERT_EQ(pdf_begin_page(w, &kLetter, &kLetter), 0u);
        pdf_set_units(w, 1800, 1, kLetter.height);
        // Taken after the page has begun and its units are set, so the first call of written()
        // leaves out what those steps wrote.
        mark = w->pending.size();
    }
    // What the operations wrote since the page began or the last call.
    std::string written()
    {
        // Holds only while the bytes since the mark are still pending. Once a piece has gone out
        // to the file the mark no longer fits, and a test has to count w->written as well and set
        // the mark anew.
        std::string s(w->pending.data() + mark, w->pending.size() - mark);
        mark = w->pending.size();
        return s;
    }
    void finish()
    {
        ASSERT_EQ(pdf_finish_document(w), 0u);
    }
    // Layout units: 8192 per inch.
    static int32_t in(double inches) { return static_cast<int32_t>(inches * 8192); }

    ca_context *ctx = nullptr;
    pdf_writer *w = nullptr;
    TemporaryFolder folder{"quendal-pdf"};
    std::string path;
    size_t mark = 0;
};

TEST_F(PdfWriter, OnePageNumbersItsObjectsAndEndsWithTwentyByteEntries)
{
    begin("one.pdf");
    page();
    ASSERT_EQ(pdf_end_page(w), 0u);
    finish();
    std::string pdf = slurp(path);
    // rfind with position 0 can match only at the very start, so this tests a prefix.
    EXPECT_EQ(pdf.rfind("%PDF-1.1\n", 0), 0u);
    // Eight objects make a table of nine entries, because entry 0 is the head of the free list.
    EXPECT_EQ(w->object_count, 8u);
    EXPECT_NE(pdf.find("xref\n0 9\n0000000000 65535 f \n"), std::string::npos);
    EXPECT_NE(pdf.find("/Size 9\n"), std::string::npos);
    // Every entry is 20 bytes and its offset points at "n 0 obj".
    size_t table = pdf.find("xref\n0 9\n") + 9;
    for (int n = 0; n <= 8; ++n) {
        // An entry is ten digits of offset, a space, five digits of generation, a space, a letter
        // and a two-byte line end: 20 bytes, so entry n starts at n * 20.
        std::string entry = pdf.substr(table + size_t(n) * 20, 20);
        EXPECT_EQ(entry.size(), 20u);
        EXPECT_EQ(entry.substr(18), " \n");
        if (n > 0) {
            long offset = std::stol(entry.substr(0, 10));
            // The compared length is the digits of the number plus 6 for " 0 obj", so 7 for object
            // 8.
            EXPECT_EQ(pdf.compare(size_t(offset), std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0)
                << "object " << n;
        }
    }
    // The page's stream length object holds the bytes between "stream\n" and "endstream".
    size_t start = pdf.find("stream\n") + 7, end = pdf.find("endstream");
    EXPECT_NE(pdf.find("8 0 obj\n" + std::to_string(end - start) + "\nendobj"), std::string::npos);
    // A page without text or pictures names the plain graphics set alone.
    EXPECT_NE(pdf.find("/ProcSet [ /PDF ]"), std::string::npos);
    EXPECT_NE(pdf.find("/Kids 4 0 R\n/Count 5 0 R"), std::string::npos);
    run("qpdf --check " + path);
}

TEST_F(PdfWriter, TwoPageReportIsReadByQpdfAndPoppler)
{
    begin("sales.pdf");
    // The size is in hundredths of a point, so 1200 is 12 points; the 1 makes the face italic and
    // the 7 makes it bold, as the names in the pdffonts output show.
    pdf_toolkit_font times{"Times New Roman", 1200, 1, 7};
    pdf_toolkit_font arial{"Arial", 1000, 1, 7};
    for (int p = 0; p < 2; ++p) {
        page();
        pdf_font_ref t{}, a{};
        // Fonts are registered again on every page, as a run does; the same face gets the same
        // slot.
        ASSERT_EQ(pdf_register_font(w, &times, &t), 0u);
        ASSERT_EQ(pdf_register_font(w, &arial, &a), 0u);
        pdf_point at{pdf_map_x(w, in(1)), pdf_map_y(w, in(1))};
        std::string heading = "Sales (page " + std::to_string(p + 1) + ")";
        ASSERT_EQ(pdf_show_text(w, heading.data(), heading.size(), t, at), 0u);
        // Both parentheses and the backslash need escaping in a PDF string, and the text must
        // still come back from pdftotext unchanged.
        std::string body = "a(b)c\\d total";
        pdf_point at2{pdf_map_x(w, in(1)), pdf_map_y(w, in(2))};
        ASSERT_EQ(pdf_show_text(w, body.data(), body.size(), a, at2), 0u);
        // Given in layout units as left, top, width and height, so it must be mapped to writer
        // units before it becomes a path.
        pdf_box rule{in(1), in(2.2), in(6.5), in(0.02)}, mapped;
        pdf_map_rect(w, &rule, &mapped);
        ASSERT_EQ(pdf_set_fill_color(w, {0, 0, 0}), 0u);
        ASSERT_EQ(pdf_rect_path(w, &mapped, PDF_PAINT_FILL, 1), 0u);
        ASSERT_EQ(pdf_end_page(w), 0u);
    }
    finish();
    std::string info = run("pdfinfo " + path);
    EXPECT_TRUE(std::regex_search(info, std::regex("PDF version: +1\\.1\\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +2\\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +612 x 792 pts"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Creator: +Kestor\\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Producer: +Quendal PDF driver\\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Title: +sales\\.pdf\\n"))) << info;
    // The standard date field is written beside the older one, so readers show the date.
    EXPECT_TRUE(std::regex_search(info, std::regex("CreationDate: +\\S"))) << info;
    EXPECT_NE(slurp(path).find("/CreatorDate ("), std::string::npos);
    run("qpdf --check " + path);

    std::string fonts = run("pdffonts " + path);
    EXPECT_TRUE(std::regex_search(fonts, std::regex("Times-BoldItalic +Type 1 +WinAnsi +no"))) << fonts;
    EXPECT_TRUE(std::regex_search(fonts, std::regex("Arial,BoldItalic +Type 1 +WinAnsi +no"))) << fonts;
    std::string pdf = slurp(path);
    EXPECT_NE(pdf.find("/FirstChar 24\n/LastChar 255\n"), std::string::npos);
    std::smatch widths;
    // Finds the first object that is nothing but a bracketed list of numbers, which is the table
    // of widths.
    ASSERT_TRUE(std::regex_search(pdf, widths, std::regex("obj\n\\[([-0-9 \n]*)\\]\nendobj")));
    std::istringstream numbers(widths[1].str());
    int count = 0;
    for (long v; numbers >> v;)
        ++count;
    // One width for each code from 24 to 255: 255 - 24 + 1 = 232.
    EXPECT_EQ(count, 232);

    std::string text = run("pdftotext -layout " + path + " -");
    EXPECT_NE(text.find("Sales (page 1)"), std::string::npos) << text;
    EXPECT_NE(text.find("Sales (page 2)"), std::string::npos) << text;
    EXPECT_NE(text.find("a(b)c\\d total"), std::string::npos) << text;
}

// The faces the window system draws the common ones with take the standard fonts' names, so
// readers draw them with the widths they were measured with and need no descriptor; another
// face keeps its measured widths. Text of the databases (UTF-8) reaches the page in the fonts'
// Windows ANSI set, and a character outside it shows as "?".
TEST_F(PdfWriter, LiberationFacesAreStandardFontsAndUtf8TextIsWinAnsiWithTheRestEmbedded)
{
    // Style 1 selects the slanted member of a family and weight 7 the bold one. Style 4 has no
    // standard counterpart, so that font gets a name with a suffix and its own widths; a face
    // outside the three families loses the spaces in its name.
    const struct {
        pdf_toolkit_font font;
        const char *name;
        bool standard;
    } cases[] = {
        {{"Liberation Mono", 1000, 0, 4}, "Courier", true},
        {{"Liberation Mono", 1000, 0, 7}, "Courier-Bold", true},
        {{"Liberation Mono", 1000, 1, 4}, "Courier-Oblique", true},
        {{"Liberation Mono", 1000, 1, 7}, "Courier-BoldOblique", true},
        {{"Liberation Sans", 1000, 0, 4}, "Helvetica", true},
        {{"Liberation Sans", 1000, 1, 7}, "Helvetica-BoldOblique", true},
        {{"Liberation Serif", 1000, 0, 4}, "Times-Roman", true},
        {{"Liberation Serif", 1000, 1, 4}, "Times-Italic", true},
        {{"Liberation Serif", 1000, 1, 7}, "Times-BoldItalic", true},
        {{"Liberation Serif", 1000, 4, 4}, "Times,Underline", false},
        {{"DejaVu Sans", 1000, 0, 4}, "DejaVuSans", false},
    };
    begin("faces.pdf");
    page();
    int line = 1;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        pdf_font_ref ref{};
        ASSERT_EQ(pdf_register_font(w, &k.font, &ref), 0u);
        const pdf_font_slot &slot = w->font_slots.items[ref.slot];
        EXPECT_STREQ(slot.name, k.name);
        EXPECT_EQ(slot.standard, k.standard ? 1 : 0);
        // A standard font carries no table of widths, and every other font must have one.
        EXPECT_EQ(slot.widths.empty(), k.standard);
        // The literal is broken before "a va" because a hex escape takes every hex digit that
        // follows: the letter a would otherwise become part of it. The text holds two-byte
        // letters, the euro sign, which the ANSI set has as byte 80 hex, and the root sign, which
        // it lacks.
        const std::string text = "M\xc3\xbcller \xc3\x98ster \xc3\x87" "a va \xe2\x82\xac 5 \xe2\x88\x9a";
        // Each case takes its own line, half an inch below the last, so eleven cases end at 5.5
        // inches.
        const pdf_point at{pdf_map_x(w, in(1)), pdf_map_y(w, in(0.5 * line++))};
        ASSERT_EQ(pdf_show_text(w, text.data(), text.size(), ref, at), 0u);
    }
    ASSERT_EQ(pdf_end_page(w), 0u);
    finish();
    const std::string pdf = slurp(path);
    // The set's characters in the standard font, the root sign (which the set lacks) in a font
    // of the machine that holds it, embedded.
    EXPECT_NE(pdf.find("(M\xfcller \xd8ster \xc7" "a va \x80 5 ) Tj"), std::string::npos);
    const std::string fonts = run("pdffonts " + path);
    // The blank after "Courier" keeps the plain face from being matched by "Courier-Bold".
    for (const char *name : {"Courier ", "Courier-BoldOblique", "Helvetica-BoldOblique", "Times-Roman", "Times-Italic"})
        EXPECT_NE(fonts.find(name), std::string::npos) << name << "\n" << fonts;
    // Only names at the start of a line are ruled out; an embedded subset may still contain the
    // face's name after its six-letter tag.
    EXPECT_EQ(fonts.find("\nLiberation"), std::string::npos) << fonts;
    // The tag of six capitals and a plus sign marks a subset, and the three yes columns stand for
    // embedded, subset and a map back to Unicode. That map lets pdftotext return the root sign.
    EXPECT_TRUE(std::regex_search(fonts, std::regex("\n[A-Z]{6}\\+\\S+ +CID TrueType +Identity-H +yes yes yes"))) << fonts;
    const std::string text = run("pdftotext -layout " + path + " -");
    EXPECT_NE(text.find("M\xc3\xbcller \xc3\x98ster \xc3\x87" "a va \xe2\x82\xac 5 \xe2\x88\x9a"), std::string::npos) << text;
}

// A font gets one slot for its face, style and weight, whichever font came just before it, and
// its own size each time; another style, weight or face gets another slot.
TEST_F(PdfWriter, EachFaceStyleAndWeightGetsOneSlot)
{
    const std::string courier = "Courier New";
    // The sizes 1200, 1000 and 900 of one face, style and weight all give slot 0, so size is no
    // part of the key. Returning to Arial after other fonts gives slot 1 again, which a comparison
    // with the latest slot alone would miss. A missing face has a slot of its own.
    const struct {
        pdf_toolkit_font font;
        uint16_t slot;
    } cases[] = {
        {{"Times New Roman", 1200, 1, 7}, 0}, {{"Times New Roman", 1000, 1, 7}, 0}, {{"Arial", 1000, 0, 4}, 1},
        {{"Times New Roman", 900, 1, 7}, 0},  {{"Times New Roman", 900, 0, 7}, 2},  {{"Times New Roman", 900, 0, 4}, 3},
        {{"Arial", 800, 0, 4}, 1},            {{courier.c_str(), 1000, 0, 4}, 4},    {{nullptr, 1000, 0, 4}, 5},
    };
    begin("slots.pdf");
    for (const auto &k : cases) {
        SCOPED_TRACE(k.font.face ? k.font.face : "(none)");
        pdf_font_ref ref{};
        ASSERT_EQ(pdf_register_font(w, &k.font, &ref), 0u);
        EXPECT_EQ(ref.slot, k.slot);
        EXPECT_EQ(ref.size, k.font.size / 100);  // points, at 72 writer units an inch
    }
    // The same face in another string is the same font.
    const std::string same = courier;
    // The pointer differs and the characters are equal, so the faces must be compared as text.
    pdf_toolkit_font again{same.c_str(), 1000, 0, 4};
    pdf_font_ref ref{};
    ASSERT_EQ(pdf_register_font(w, &again, &ref), 0u);
    EXPECT_EQ(ref.slot, 4);
    // Slots 0 to 5 are in use; registering the known face again added none.
    EXPECT_EQ(w->font_slots.count(), 6);
}

TEST_F(PdfWriter, WithoutPagesNoFileAndWithoutNameNoOutput)
{
    begin("none.pdf");
    // A document without pages is no error, but it leaves no file behind.
    EXPECT_EQ(pdf_finish_document(w), 0u);
    EXPECT_FALSE(std::filesystem::exists(path));

    // A null name is refused at once, and no page can begin after it.
    EXPECT_EQ(pdf_writer_set_name(w, nullptr), PDF_ERR_NAME);
    EXPECT_EQ(pdf_begin_page(w, &kLetter, &kLetter), PDF_ERR_NAME);
    // The folder in this name does not exist. Setting the name succeeds, and the error comes from
    // the page, where the file is opened.
    EXPECT_EQ(pdf_writer_set_name(w, (folder.file("missing") + "/x.pdf").c_str()), 0u);
    EXPECT_EQ(pdf_begin_page(w, &kLetter, &kLetter), PDF_ERR_NAME);
}

TEST_F(PdfWriter, ListsGrowByTheirSteps)
{
    EXPECT_EQ(w->offset_capacity, 512u);
    EXPECT_EQ(w->page_list_capacity, 20u);
    begin("many.pdf");
    // Twenty pages fill the first list, and the twenty-first makes it grow to 40.
    for (int p = 0; p < 21; ++p) {
        page();
        ASSERT_EQ(pdf_end_page(w), 0u);
    }
    EXPECT_EQ(w->page_list_capacity, 40u);
    // Object 512 still fits the first capacity, so growth must come with object 513 and not one
    // earlier. This document is never finished; TearDown destroys the writer as it is.
    while (w->object_count < 512)
        pdf_new_object(w);
    EXPECT_EQ(w->offset_capacity, 512u);
    pdf_new_object(w);
    EXPECT_EQ(w->object_count, 513u);
    EXPECT_EQ(w->offset_capacity, 1024u);
}

TEST_F(PdfWriter, TitleIsTheNameAfterItsLastSeparator)
{
    // The full path holds forward slashes from the folder and backslashes from this name. The
    // title starts after the last of them, and its parentheses are escaped like those of any
    // string.
    begin("C:\\out\\rep (1).pdf");
    page();
    ASSERT_EQ(pdf_end_page(w), 0u);
    finish();
    EXPECT_NE(slurp(path).find("/Title (rep \\(1\\).pdf)"), std::string::npos);
}

TEST_F(PdfWriter, StateOperatorsAreWrittenOnlyWhenTheyChange)
{
    begin("state.pdf");
    page();
    // The cases build on each other, since the writer remembers the last colour. Equal components
    // use the one-operand grey operator, others all three: 32768 / 65535 is written as 0.5000,
    // while exact 0 and 1 stay short.
    struct {
        pdf_rgb colour;
        const char *expected;
    } fills[] = {
        {{65535, 65535, 65535}, "1 g\n"},
        {{65535, 65535, 65535}, ""},
        {{0, 32768, 65535}, "0 0.5000 1 rg\n"},
        {{0, 0, 0}, "0 g\n"},
    };
    for (const auto &f : fills) {
        pdf_set_fill_color(w, f.colour);
        EXPECT_EQ(written(), f.expected);
    }
    // A box gives its top edge, and the operator wants the lower left corner. With 0.04 points to
    // a unit, x is 100 * 0.04 = 4.00 and y is (200 - 400) * 0.04 = -8.00.
    pdf_box clip{100, 200, 300, 400};
    pdf_set_clip_rect(w, &clip);
    EXPECT_EQ(written(), "4.00 -8.00 12.00 16.00 re W n\n");
    pdf_set_clip_rect(w, &clip);
    EXPECT_EQ(written(), "");
    // Restoring drops the clip and sets both colours back to black, so the writer must forget the
    // clip it remembers; the same rectangle is therefore written again.
    pdf_restore_state(w);
    pdf_set_clip_rect(w, &clip);
    EXPECT_EQ(written(), "Q 0 g 0 G\n4.00 -8.00 12.00 16.00 re W n\n");

    // Upper case RG sets the stroke colour, where the fills above used the lower case form. The
    // last argument packs cap, join and dash into one byte, 64 + 8 + 3 = 75, and a width of zero
    // is written and not skipped.
    pdf_apply_edge_style(w, {0, 0, 65535}, 0, uint8_t((2 << 5) | (1 << 3) | 3));
    EXPECT_EQ(written(), "0 0 1 RG\n0.00 w\n2 J\n2 j\n[4 1 2 2] 0 d\n");

    std::vector<pdf_point> points;
    // Points 25 units apart are exactly 1.00 point apart on the page.
    for (int i = 0; i < 12; ++i)
        points.push_back({i * 25, 0});
    pdf_open_polyline(w, points.data(), 12, PDF_PAINT_STROKE);
    std::string line = written();
    // The path breaks its line after every fifth segment: after 5.00, after 10.00 and once more
    // after the stroke operator, hence three line ends.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 3) << line;
    EXPECT_NE(line.find("5.00 0.00 l \n"), std::string::npos) << line;
    EXPECT_NE(line.find("10.00 0.00 l \n"), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 2), "S\n");
    ASSERT_EQ(pdf_end_page(w), 0u);
    finish();
    run("qpdf --check " + path);
}

TEST_F(PdfWriter, StringsEscapeTheirParenthesesAndBackslashesOnly)
{
    begin("strings.pdf");
    page();
    using namespace std::string_literals;
    // The length decides how much is written, not the end of the text: "abc(def" with length 4
    // stops after the parenthesis. The s suffix keeps a zero byte inside a string, and bytes above
    // 127 pass through unchanged.
    const struct {
        std::string text;
        size_t length;
        std::string expected;
    } cases[] = {
        {"plain", 5, "(plain)"},
        {"", 0, "()"},
        {"a(b)c", 5, "(a\\(b\\)c)"},
        {"\\", 1, "(\\\\)"},
        {"((", 2, "(\\(\\()"},
        {")end", 4, "(\\)end)"},
        {"end(", 4, "(end\\()"},
        {"abc(def", 4, "(abc\\()"},
        {"a\0b"s, 3, "(a\0b)"s},
        {"caf\xE9 (\xA3)", 8, "(caf\xE9 \\(\xA3\\))"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(pdf_write_string(w, c.text.data(), c.length), 0u);
        EXPECT_EQ(written(), c.expected);
    }
    // A string longer than a piece of the file still goes out whole, escapes and all.
    std::string big(70000, 'x');
    // Places a parenthesis at every thousandth byte, 70 in all, closing ones at even thousands and
    // opening ones at odd.
    for (size_t i = 0; i < big.size(); i += 1000)
        big[i] = i % 2000 ? '(' : ')';
    // Part of a string this long may leave the pending bytes while it is written, so the total of
    // written and pending bytes is compared and not the pending size alone.
    const uint32_t before = w->written + uint32_t(w->pending.size());
    EXPECT_EQ(pdf_write_string(w, big.data(), big.size()), 0u);
    // 70000 bytes, one backslash for each of the 70 parentheses and the two enclosing ones make
    // 70072.
    EXPECT_EQ(w->written + uint32_t(w->pending.size()) - before, big.size() + 70 + 2);
    // The earlier mark may no longer match the pending bytes, so it is set anew.
    mark = w->pending.size();
    ASSERT_EQ(pdf_end_page(w), 0u);
    finish();
    const std::string file = slurp(path);
    std::string escaped = "(";
    for (char c : big)
        escaped += c == '(' || c == ')' ? "\\"s + c : std::string(1, c);
    escaped += ')';
    EXPECT_NE(file.find(escaped), std::string::npos);
    run("qpdf --check " + path);
}

// Each line of text moves to its start, selects its font when that changed and shows its
// strings, in that order, a text of the set's characters outside ASCII as the set's bytes.
TEST_F(PdfWriter, ALineOfTextMovesThenSelectsItsFontThenShowsItsStrings)
{
    begin("lines.pdf");
    page();
    const pdf_toolkit_font sans_font{"Liberation Sans", 1000, 0, 4}, serif_font{"Liberation Serif", 1200, 0, 4};
    pdf_font_ref sans{}, serif{};
    ASSERT_EQ(pdf_register_font(w, &sans_font, &sans), 0u);
    ASSERT_EQ(pdf_register_font(w, &serif_font, &serif), 0u);
    // Each line depends on the one before, so the order of the cases matters. The first move
    // starts at the origin: 1080 * 0.04 = 43.20. Later ones are differences: from 18975 to 18375
    // is -600 units, or -24.00. A font is selected only when it changes, and in the line with two
    // runs it changes twice while the position is set once.
    const struct {
        std::vector<const char *> texts;
        std::vector<pdf_font_ref> fonts;
        pdf_point at;
        std::string expected;
    } lines[] = {
        {{"first"}, {sans}, {1080, 18975}, "BT\n43.20 759.00 TD\n/F0 10.00 Tf\n(first) Tj\n"},
        {{"same font"}, {sans}, {1080, 18375}, "0.00 -24.00 TD\n(same font) Tj\n"},
        {{"a(b)"}, {serif}, {2160, 18375}, "43.20 0.00 TD\n/F1 12.00 Tf\n(a\\(b\\)) Tj\n"},
        {{""}, {serif}, {2160, 18000}, "0.00 -15.00 TD\n() Tj\n"},
        {{"caf\xc3\xa9"}, {serif}, {2160, 17400}, "0.00 -24.00 TD\n(caf\xe9) Tj\n"},
        {{"x", "y"}, {sans, serif}, {2160, 16800}, "0.00 -24.00 TD\n/F0 10.00 Tf\n(x) Tj\n/F1 12.00 Tf\n(y) Tj\n"},
        {{"-1"}, {serif}, {-1, 16799}, "-86.44 -0.04 TD\n(-1) Tj\n"},
        {{"(caf\xc3\xa9)"}, {serif}, {-1, 16199}, "0.00 -24.00 TD\n(\\(caf\xe9\\)) Tj\n"},
        {{"x\\y"}, {serif}, {-1, 15599}, "0.00 -24.00 TD\n(x\\\\y) Tj\n"},
    };
    for (const auto &l : lines) {
        SCOPED_TRACE(l.expected);
        // Lengths count bytes of the UTF-8 text, so the accented word has 5, although only 4 reach
        // the page.
        std::vector<size_t> lengths;
        for (const char *t : l.texts)
            lengths.push_back(std::strlen(t));
        // Texts, lengths and fonts are parallel arrays, and the count applies to all three.
        ASSERT_EQ(pdf_show_text_runs(w, l.texts.data(), lengths.data(), l.fonts.data(), int(l.texts.size()), l.at), 0u);
        EXPECT_EQ(written(), l.expected);
    }
    ASSERT_EQ(pdf_end_page(w), 0u);
    finish();
    EXPECT_NE(run("pdftotext " + path + " -").find("caf\xc3\xa9"), std::string::npos);
}

// A byte to escape or a character outside ASCII is found wherever it stands in the text,
// those in the middle of a run of plain bytes as well as the first and last.
TEST_F(PdfWriter, AShownTextFindsWhatItMustEscapeOrConvertAtEveryPlace)
{
    begin("places.pdf");
    page();
    const pdf_toolkit_font sans_font{"Liberation Sans", 1000, 0, 4};
    pdf_font_ref sans{};
    ASSERT_EQ(pdf_register_font(w, &sans_font, &sans), 0u);
    // Pairs a character with the bytes shown for it. The empty pair checks plain text, where
    // nothing is to be found.
    const struct {
        std::string character, shown;
    } stops[] = {{"", ""}, {"(", "\\("}, {")", "\\)"}, {"\\", "\\\\"}, {"\xc3\xa9", "\xe9"}};
    for (const auto &stop : stops)
        for (size_t length = 0; length <= 19; ++length)
            for (size_t at = 0; at <= length; ++at) {
                // Lengths from 0 to 19 with the character at every position give 210 texts for
                // each one, so a search that takes several bytes at a time is tested at its
                // borders and in its remainder.
                const std::string before(at, 'a'), after(length - at, 'b');
                const std::string text = before + stop.character + after;
                const std::string expected = "(" + before + stop.shown + after + ") Tj\n";
                SCOPED_TRACE(text);
                ASSERT_EQ(pdf_show_text(w, text.data(), text.size(), sans, {1080, 18975}), 0u);
                const std::string shown = written();
                // Guards the subtraction in the next step, which would wrap round on a shorter
                // text.
                ASSERT_GE(shown.size(), expected.size());
                // Only the end is compared, because the text block, the move and the font
                // selection may stand before it.
                EXPECT_EQ(shown.substr(shown.size() - expected.size()), expected);
                // Without a character to place, every position would test the same thing, so one
                // text per length is enough.
                if (stop.character.empty())
                    break;
            }
    ASSERT_EQ(pdf_end_page(w), 0u);
    finish();
    run("qpdf --check " + path);
}

TEST_F(PdfWriter, BevelledRectangleWritesTheFullTopLeftPolygon)
{
    begin("bevel.pdf");
    page();
    pdf_set_line_width(w, 50);
    pdf_set_stroke_color(w, {0, 0, 0});
    // Discards the width and colour operators, so that only the path remains to be checked.
    written();
    // The top edge is at 20000 and the bottom at 18000. Half the line width of 50 is 25, which
    // puts the outer and inner corners at 25 on either side of each edge.
    pdf_box r{10000, 20000, 3000, 2000};
    pdf_rect_path(w, &r, PDF_PAINT_STROKE, 8);
    std::string s = written();
    // (10025, 19975) (10025, 18025) (9975, 17975) (9975, 20025) (13025, 20025) (12975, 19975) x 0.04.
    EXPECT_NE(s.find("401.00 799.00 m 401.00 721.00 l 399.00 719.00 l 399.00 801.00 l 521.00 801.00 l 519.00 799.00 l "
                     "\nh f*\n"),
              std::string::npos)
        << s;
    ASSERT_EQ(pdf_end_page(w), 0u);
    finish();
}

TEST_F(PdfWriter, ArcAcrossZeroIsOneCurve)
{
    begin("arc.pdf");
    page();
    // The arc goes from 350 to 10 degrees, 20 degrees through zero. Taking the difference without
    // the wrap would give -340 and a different number of curves.
    pdf_arc arc{350, 10, 0, 1000, 1000, 1000};
    pdf_arc_curves(w, &arc, 1);
    std::string s = written();
    // Counting the letter works because no other operator written here contains a "c".
    EXPECT_EQ(std::count(s.begin(), s.end(), 'c'), 1) << s;
    ASSERT_EQ(pdf_end_page(w), 0u);
    finish();
    run("qpdf --check " + path);
}

TEST_F(PdfWriter, MirroredPageMapsTheLeftEdgeToTheRight)
{
    begin("rtl.pdf");
    page();
    w->gs.mirror = 1;
    // The page is 612 * 1800 / 72 = 15300 units wide, and mirroring maps x to the width less x
    // less 1, so 0 becomes 15299.
    EXPECT_EQ(pdf_map_x(w, 0), 15299);
    ASSERT_EQ(pdf_end_page(w), 0u);
    finish();
}

TEST(PdfAscii85, PublishedVectors)
{
    const uint8_t zeros[4] = {0, 0, 0, 0};
    // Four zero bytes have the short form "z". A shorter group never uses it: one byte gives two
    // characters. No input gives an empty text, without even the end mark.
    EXPECT_EQ(pdf_ascii85_encode(zeros, 4), "z~>");
    EXPECT_EQ(pdf_ascii85_encode(zeros, 1), "!!~>");
    EXPECT_EQ(pdf_ascii85_encode(zeros, 0), "");
    const std::string man = "Man ";
    EXPECT_EQ(pdf_ascii85_encode(reinterpret_cast<const uint8_t *>(man.data()), 4), "9jqo^~>");
}

// Writes a portable pixmap or greymap that ImageMagick turns into the reference picture.
void write_pnm(const std::string &path, const char *magic, uint32_t width, uint32_t height, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    // The text header ends with the largest sample value, 255, and the samples follow as raw
    // bytes. The vector must hold three bytes a pixel for P6 and one for P5; this is not checked.
    out << magic << "\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

TEST_F(PdfWriter, PicturesComeBackIntact)
{
    // A width of 37 is no multiple of 8, so a bilevel row takes (37 + 7) / 8 = 5 bytes, the last
    // with three unused bits.
    const uint32_t W = 37, H = 23;
    std::vector<uint8_t> rgb(W * H * 3), rgb16(W * H * 6), index(W * H), bits(((W + 7) / 8) * H);
    std::vector<pdf_rgb> colours;
    for (int i = 0; i < 16; ++i)
        colours.push_back({uint16_t(i * 4369), uint16_t(65535 - i * 4369), uint16_t((i * 7 % 16) * 4369)});
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            size_t p = y * W + x;
            // The products stay within a byte, 36 * 7 = 252 and 22 * 11 = 242 at most; only the
            // blue one needs the mask.
            uint8_t r = uint8_t(x * 7), g = uint8_t(y * 11), b = uint8_t((x * y) & 255);
            rgb[p * 3] = r, rgb[p * 3 + 1] = g, rgb[p * 3 + 2] = b;
            uint8_t c[3] = {r, g, b};
            // The low byte of each 16-bit sample differs from the high one in several bits, so a
            // reader that takes the wrong byte shows up in the comparison.
            for (int k = 0; k < 3; ++k)
                rgb16[p * 6 + size_t(k) * 2] = c[k], rgb16[p * 6 + size_t(k) * 2 + 1] = uint8_t(c[k] ^ 0x5A);
            index[p] = uint8_t((x + y) % 16);
            // Bits fill a byte from its highest: column 10 is bit 0x20 of byte 1.
            if ((x / 3 + y) % 2)
                bits[y * ((W + 7) / 8) + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    // The third field tells the kinds apart: 2 for direct colour, 4 for colours from a table, 3
    // for bilevel. Row lengths are in bytes, and the pixel data stays in the vectors above, which
    // must outlive the page.
    pdf_image_pixels rgb_image{W, H, 2, 8, 24, rgb.data(), W * 3, nullptr, 0};
    pdf_image_pixels rgb16_image{W, H, 2, 16, 48, rgb16.data(), W * 6, nullptr, 0};
    pdf_image_pixels indexed{W, H, 4, 8, 8, index.data(), W, colours.data(), 16};
    pdf_image_pixels bilevel{W, H, 3, 1, 1, bits.data(), (W + 7) / 8, nullptr, 0};

    begin("pictures.pdf");
    page();
    // The last source box starts at column 3, not on a byte border, so its bits have to be shifted
    // when the part is cut out.
    struct {
        const pdf_image_pixels *image;
        pdf_box source;
    } shown[] = {
        {&rgb_image, {0, 0, int32_t(W), int32_t(H)}},
        {&indexed, {0, 0, int32_t(W), int32_t(H)}},
        {&rgb16_image, {0, 0, int32_t(W), int32_t(H)}},
        {&bilevel, {3, 2, 13, 9}},
    };
    int32_t y = 10000;
    for (const auto &s : shown) {
        pdf_image_desc d;
        d.image = s.image;
        d.source = s.source;
        // Registering comes first and works on the descriptor, which placing then uses to refer to
        // the picture.
        ASSERT_EQ(pdf_register_image(w, &d, 0), 0u);
        pdf_box at{2000, y, 2000, 1500};
        ASSERT_EQ(pdf_place_image(w, &at, &d), 0u);
        // Pictures 1500 units high at steps of 2000 do not overlap.
        y -= 2000;
    }
    ASSERT_EQ(pdf_end_page(w), 0u);
    finish();
    run("qpdf --check " + path);

    // The references: the same pixels through ImageMagick, the 16-bit one by its high bytes,
    // the bilevel crop as the columns 3 to 15 of rows 2 to 10.
    std::vector<uint8_t> palette_rgb(W * H * 3), crop(13 * 9);
    for (size_t p = 0; p < W * H; ++p) {
        const pdf_rgb &c = colours[index[p]];
        // The table's samples are multiples of 4369, or 0x1111, so both bytes of a sample are
        // alike and the high one loses nothing.
        palette_rgb[p * 3] = uint8_t(c.red >> 8), palette_rgb[p * 3 + 1] = uint8_t(c.green >> 8),
                      palette_rgb[p * 3 + 2] = uint8_t(c.blue >> 8);
    }
    for (uint32_t r = 0; r < 9; ++r)
        for (uint32_t c = 0; c < 13; ++c) {
            uint32_t x = 3 + c, yy = 2 + r;
            // A set bit is white in the reference.
            crop[r * 13 + c] = (bits[yy * ((W + 7) / 8) + x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
        }
    write_pnm(folder.file("ref-0.ppm"), "P6", W, H, rgb);
    write_pnm(folder.file("ref-1.ppm"), "P6", W, H, palette_rgb);
    write_pnm(folder.file("ref-2.ppm"), "P6", W, H, rgb);
    write_pnm(folder.file("ref-3.pgm"), "P5", 13, 9, crop);

    std::string list = run("pdfimages -list " + path);
    // The picture with 16 bits a sample must also come out with 8, which its reference relies on.
    EXPECT_TRUE(std::regex_search(list, std::regex("image +37 +23 +rgb +3 +8"))) << list;
    EXPECT_TRUE(std::regex_search(list, std::regex("image +37 +23 +index +1 +8"))) << list;
    // Only the 13 by 9 part is stored, not the whole picture with a clip over it.
    EXPECT_TRUE(std::regex_search(list, std::regex("image +13 +9 +gray +1 +1"))) << list;
    run("pdfimages -png " + path + " " + folder.file("got"));
    const char *refs[] = {"ref-0.ppm", "ref-1.ppm", "ref-2.ppm", "ref-3.pgm"};
    // pdfimages numbers its files from 000 in the order of the pictures, which is the order they
    // were placed in.
    for (int i = 0; i < 4; ++i) {
        std::string got = folder.file("got-00" + std::to_string(i) + ".png");
        std::string ae = run("compare -metric AE " + got + " " + folder.file(refs[i]) + " null: 2>&1 || true");
        // compare prints the number of differing pixels, so a text starting with 0 means that
        // there are none. Unlike the colours of drawn shapes, stored pixels get no leeway.
        EXPECT_EQ(ae.substr(0, 1), "0") << refs[i] << ": " << ae;
    }
}

TEST_F(PdfWriter, NamedPictureOnThreePagesIsOneObject)
{
    std::vector<uint8_t> grey(16 * 16);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uint8_t(i);
    pdf_image_pixels image{16, 16, 1, 8, 8, grey.data(), 16, nullptr, 0};
    begin("logo.pdf");
    for (int p = 0; p < 3; ++p) {
        page();
        // A new descriptor is used on every page, so nothing in it can carry the picture over from
        // the page before.
        pdf_image_desc d;
        d.image = &image;
        d.name = "logo";
        d.source = {0, 0, 16, 16};
        ASSERT_EQ(pdf_register_image(w, &d, 0), 0u);
        pdf_box at{1000, 20000, 1000, 1000};
        ASSERT_EQ(pdf_place_image(w, &at, &d), 0u);
        ASSERT_EQ(pdf_end_page(w), 0u);
    }
    finish();
    std::string pdf = slurp(path);
    size_t count = 0;
    for (size_t at = pdf.find("/Subtype /Image"); at != std::string::npos; at = pdf.find("/Subtype /Image", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
    std::smatch m;
    // Captures the name with its object number, so the count that follows proves that all three
    // pages refer to the same object.
    ASSERT_TRUE(std::regex_search(pdf, m, std::regex("/XObject << (/im\\d+ \\d+ 0 R) >>")));
    size_t listed = 0;
    for (size_t at = pdf.find(m[1].str()); at != std::string::npos; at = pdf.find(m[1].str(), at + 1))
        ++listed;
    EXPECT_EQ(listed, 3u);
    std::string list = run("pdfimages -list " + path);
    // The list has two header lines and one row for each page that uses the picture, so 2 + 3 = 5
    // lines, although one object is stored.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 5) << list;
    run("qpdf --check " + path);
}

TEST_F(PdfWriter, BookmarksMakeTheOutlineInNumberOrder)
{
    begin("outline.pdf");
    page();
    // The part before "#" is the place in the outline, the part after it the title. The marks are
    // out of order on purpose, "1#A" comes twice, and one has no number.
    const char *marks[] = {"1.2#B", "1#A", "2#C", "Plain", "1.1#X", "1#A2", "1#A"};
    int32_t y = 1000;
    for (const char *m : marks) {
        pdf_object_links links{nullptr, m, nullptr, nullptr};
        pdf_box bounds{1000, y, 1000, 500};
        ASSERT_EQ(pdf_register_object_links(w, &links, &bounds), 0u);
        y += 1000;
    }
    ASSERT_EQ(pdf_end_page(w), 0u);
    finish();
    run("qpdf --check " + path);
    std::string outline = run("mutool show " + path + " outline");
    std::vector<std::string> titles;
    std::regex item("\"([^\"]*)\"");
    for (std::sregex_iterator it(outline.begin(), outline.end(), item), end; it != end; ++it)
        titles.push_back((*it)[1].str());
    // The repeated mark appears once, while another title under the same number gets its own entry
    // after the children of the first. The mark without a number comes last.
    EXPECT_EQ(titles, (std::vector<std::string>{"A", "X", "B", "A2", "C", "Plain"})) << outline;
    // X and B sit one level below A.
    EXPECT_TRUE(std::regex_search(outline, std::regex("\\|\t\t\"X\""))) << outline;
}

TEST_F(PdfWriter, LinksGoToDestinationsAndActionTextsLaunchNothing)
{
    begin("links.pdf");
    page();
    // The four fields are the name of a destination, a bookmark, an action text and a link; each
    // of these objects uses one of them.
    pdf_object_links target{"Sales Total", nullptr, nullptr, nullptr};
    // A leading "#" points inside the document. The space becomes an underscore in the link and in
    // the destination alike, otherwise the two would not meet.
    pdf_object_links link{nullptr, nullptr, nullptr, "#Sales Total"};
    pdf_object_links web{nullptr, nullptr, nullptr, "http://example.org/a(b)"};
    pdf_object_links action{nullptr, nullptr, "notepad.exe  c:\\report.txt", nullptr};
    pdf_box bounds{8192, 8192, 8192, 2048};
    for (const auto *l : {&target, &link, &web, &action})
        ASSERT_EQ(pdf_register_object_links(w, l, &bounds), 0u);
    ASSERT_EQ(pdf_end_page(w), 0u);
    finish();
    std::string pdf = slurp(path);
    EXPECT_NE(pdf.find("/Sales_Total [6 0 R /XYZ 0 "), std::string::npos) << pdf;
    EXPECT_NE(pdf.find("/S /GoTo /D /Sales_Total"), std::string::npos);
    EXPECT_NE(pdf.find("/S /URI /URI (http://example.org/a\\(b\\))"), std::string::npos);
    // The action text leaves no trace in the file, neither as a launch action nor as plain text.
    EXPECT_EQ(pdf.find("/Launch"), std::string::npos);
    EXPECT_EQ(pdf.find("notepad"), std::string::npos);
    run("qpdf --check " + path);
}

} // namespace

namespace {

TEST_F(PdfWriter, NumbersAreWrittenAsPrintfWritesThem)
{
    begin("numbers.pdf");
    page();
    // Everything is gathered here and compared in a single step at the end, so the order of the
    // calls must follow the order of the appended text.
    std::string expected;
    for (int32_t v = -100000; v <= 100000; v += 499) {
        for (double scale : {0.04, 72.0 / 1800, 72.0 / 600, 1.0, 0.3}) {
            char buffer[48];
            std::snprintf(buffer, sizeof buffer, "%.2f ", v * scale);
            expected += buffer;
            pdf_put_fixed2(w, v * scale, ' ');
        }
    }
    // Values near a half in the third decimal, where the binary number decides: 1.005 is stored
    // slightly below and gives 1.00, 0.005 slightly above and gives 0.01. A small negative keeps
    // its sign as -0.00, and 1e20 is too large for a 64-bit integer.
    for (double v : {-0.001, 0.005, 0.015, 1.005, 2.675, -2.675, 1e20, -0.0, 0.004999999999999999, -0.004999999999999999,
                     12.344999999999999, 4503599627370.495, 9.995, 99.99, 100.0, 999999.99, 1234567.891, -98765432.1}) {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "%.2f ", v);
        expected += buffer;
        pdf_put_fixed2(w, v, ' ');
    }
    // An operator's operands in writer units, written together: at units an inch whose
    // hundredths of a point are whole, at ones whose are not, and at 64 an inch, where an odd
    // value's product with the scale is a rounding tie that printf must write.
    const int32_t operands[] = {1080, 0, -1, 2147483647, -2147483647 - 1, 18975, -100001, 7};
    // At 64 an inch the scale is 1.125, so 1 gives exactly 1.125 and is written 1.12, while 3
    // gives 3.375 and is written 3.38: ties go to the even digit.
    for (uint32_t units : {1800u, 600u, 72u, 7u, 1000u, 64u}) {
        pdf_set_units(w, units, 1, kLetter.height);
        for (int32_t v = -100000; v <= 100000; v += 499) {
            char buffer[48];
            std::snprintf(buffer, sizeof buffer, "%.2f l ", v * (72.0 / units));
            expected += buffer;
            pdf_put_points(w, &v, 1, "l ");
        }
        // The eight operands are passed one, two and four at a time, so each value stands at
        // different places in a group. A space follows every number, and the operator comes once
        // at the end.
        for (int count : {1, 2, 4})
            for (int at = 0; at + count <= 8; at += count) {
                for (int i = at; i < at + count; ++i) {
                    char buffer[48];
                    std::snprintf(buffer, sizeof buffer, "%.2f ", operands[i] * (72.0 / units));
                    expected += buffer;
                }
                expected += "TD\n";
                pdf_put_points(w, operands + at, count, "TD\n");
            }
    }
    EXPECT_EQ(written(), expected);
    pdf_end_page(w);
    finish();
}

// A drawing length maps to writer units as the scaled divide rounds its quotient, half away
// from zero, at units an inch on both sides of the shift's bound and for the extreme lengths.
TEST_F(PdfWriter, LengthsMapAsTheScaledDivideRoundsThem)
{
    begin("lengths.pdf");
    page();
    // With one unit an inch, 4096 is exactly a half and gives 1, 4095 gives 0, -4096 gives -1 and
    // 12288, one and a half, gives 2.
    const int32_t extremes[] = {0, 1, -1, 4095, 4096, -4096, 12288, -12288, 2147483647, -2147483647 - 1};
    for (uint32_t units : {1u, 72u, 600u, 1800u, 4095u, 4096u, 8192u}) {
        pdf_set_units(w, units, 1, kLetter.height);
        std::vector<int32_t> lengths(std::begin(extremes), std::end(extremes));
        for (int32_t v = -200000; v <= 200000; v += 97)
            lengths.push_back(v);
        for (int32_t v : lengths) {
            int32_t expected = 0;
            // The general divide of the graphics library serves as the reference for the mapping.
            vgunsc(v, int32_t(units), 8192, 0, &expected);
            ASSERT_EQ(pdf_map_length(w, v), expected) << v << " at " << units << " an inch";
        }
    }
    pdf_end_page(w);
    finish();
}

TEST_F(PdfWriter, ScaledLengthsRoundAsTheScaledDivideAtEveryDivisor)
{
    const int32_t values[] = {0, 1, -1, 2, 3, 4095, 4096, -4097, 65535, 1 << 20, 46341, -46341, 2147483647, -2147483647 - 1};
    // Powers of two of either sign, ordinary divisors, the smallest integer and zero. The smallest
    // is spelled as a difference because 2147483648 does not fit an int.
    const int32_t divisors[] = {1, 2, -2, 3, 7, 8, 72, 4096, 7200, 8192, -8192, 1 << 20, 1 << 30, -2147483647 - 1, 0};
    for (int32_t from : divisors)
        for (int32_t to : {1, -1, 2, 3, 72, 600, 1800, 4096, 8192, 1 << 16, 2147483647, -2147483647 - 1}) {
            std::vector<int32_t> scaled(std::begin(values), std::end(values));
            for (int32_t v = -50000; v <= 50000; v += 61)
                scaled.push_back(v);
            for (int32_t v : scaled) {
                // Starts at zero, so should the reference write no result, as might happen for
                // divisor 0, zero is what the function must return.
                int32_t expected = 0;
                vgunsc(v, to, from, 0, &expected);
                // Stops at the first difference; with 15 divisors, 12 multipliers and 1654 values,
                // one wrong rule could otherwise print thousands of failures.
                ASSERT_EQ(pdf_scale_units(v, to, from), expected) << v << " * " << to << " / " << from;
            }
        }
}

} // namespace
