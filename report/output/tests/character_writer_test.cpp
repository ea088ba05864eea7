// The character page writer: line widths and page heights of the printer, blank lines,
// attribute codes, backspacing and overstriking, marks, box characters, and PostScript read
// back by Ghostscript.
#include "ca_context.h"
#include "character_writer.h"
#include "memory_page.h"
#include "run_context.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Checks what the character page writer sends out by collecting its bytes in a string sink and
// comparing them with text written in the test. Most tests parse a printer definition into the
// fixture's `def`, put text on a `MemoryPage` and call the fixture's `write`, which prints the
// page as a single panel. The control codes in these definitions are readable markers, so an
// expected string shows the order in which codes and text leave the writer. The conversion test
// calls the character converter directly, and the Ghostscript test makes the report start,
// separator, panel and end calls itself, in that order.
class StringSink : public chr_sink {
public:
    uint32_t write(const char *bytes, size_t length) override
    {
        text.append(bytes, length);
        return 0;
    }
    std::string text;
};

class CharacterWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        rc = run_context_create(2);
        ASSERT_NE(rc, nullptr);
    }
    void TearDown() override { run_context_destroy(rc); }
    // Replaces `def`, so a test may define several printers in turn and each later `write` uses
    // the latest one. The text goes in with its exact length, without the terminating zero.
    void define(const std::string &text)
    {
        ASSERT_EQ(prdef_parse_text(rc, "test", reinterpret_cast<const uint8_t *>(text.data()), text.size(), &def), 0)
            << text;
    }
    std::string write(const MemoryPage &page, bool postscript = false)
    {
        StringSink sink;
        // Goes in as 1 for the first panel of a report; the writer must clear it, which the check
        // after the call confirms.
        int first = 1;
        // The first four values bound the panel's columns and rows, each end being one past the
        // last; the other two are its width and height.
        chr_panel panel{0, page.width(), 0, page.height(), page.width(), page.height()};
        EXPECT_EQ(chr_write_panel(&sink, &page, &def, panel, postscript, &first), 0u);
        EXPECT_EQ(first, 0);
        return sink.text;
    }

    run_context *rc = nullptr;
    printer_definition def;
};

// An unfinished definition: the trailing blank lets each test append its own width, height, codes
// or highlight mode.
const char *kPrinter = "printer \"p\" return \"<CR>\" linefeed \"<LF>\" after page \"<FF>\" between pages \"<BP>\" ";

TEST_F(CharacterWriter, LongLinesWrapAtThePrinterWidthAndBlankLinesArePending)
{
    define(std::string(kPrinter) + "width 80 height 66");
    MemoryPage page(132, 5);
    page.put(0, 0, "Hello");
    page.put(2, 0, std::string(132, 'x'));
    // Row 1 is blank but comes out as a bare line end because row 2 follows it. Row 2 breaks into
    // 80 and 52 characters. Rows 3 and 4 have no text after them, so nothing is sent for them
    // before the after-page code.
    std::string expected = "Hello<CR><LF>" "<CR><LF>" + std::string(80, 'x') + "<CR><LF>" + std::string(52, 'x') +
                           "<CR><LF>" "<FF>";
    EXPECT_EQ(write(page), expected);
}

TEST_F(CharacterWriter, AutomarginLeavesTheBreakToThePrinter)
{
    define(std::string(kPrinter) + "width 80 height 66 automargin");
    MemoryPage page(132, 1);
    page.put(0, 0, std::string(132, 'x'));
    EXPECT_EQ(write(page), std::string(132, 'x') + "<CR><LF><FF>");
}

TEST_F(CharacterWriter, PrinterPagesEndAtThePrinterHeight)
{
    define(std::string(kPrinter) + "width 10 height 66");
    MemoryPage page(10, 100);
    for (int y = 0; y < 100; ++y)
        page.put(y, 0, "L" + std::to_string(y));
    std::string out = write(page);
    size_t after_66 = out.find("L65<CR><LF>");
    ASSERT_NE(after_66, std::string::npos);
    // Rows 0 to 65 fill the first printer page. The between-pages code then stands after the
    // after-page code and before L66. The 26 characters are 3 for each label and 4 for each of the
    // five markers.
    EXPECT_EQ(out.substr(after_66, 26), "L65<CR><LF><FF><BP>L66<CR>");
    // The last page holds only 34 rows and is not padded to 66, because the after-page code ends
    // it.
    EXPECT_EQ(out.substr(out.size() - 15), "L99<CR><LF><FF>");
    // Blank pages pad to the height when the after-page code is empty.
    define("printer \"p\" return \"R\" linefeed \"N\" after page \"\" height 4");
    MemoryPage blank(10, 3);
    EXPECT_EQ(write(blank), "RNRNRN");
}

TEST_F(CharacterWriter, HighlightModes)
{
    MemoryPage page(10, 1);
    page.put(0, 0, "ab", CHR_BOLD);
    page.put(0, 2, "c", CHR_UNDERLINE);
    page.put(0, 3, "d");
    page.put(0, 4, "e", CHR_BOLD);

    define(std::string(kPrinter) + "code \"plain off\" \"[po]\" code \"bold on\" \"[b]\" code \"bold off\" \"[/b]\" "
                                   "code \"underline on\" \"[u]\" code \"underline off\" \"[/u]\"");
    // The plain-off code precedes bold where the line starts and again after the plain d, but not
    // the underlined c, which follows bold text directly.
    EXPECT_EQ(write(page), "[po][b]ab[/b][u]c[/u]d[po][b]e[/b]<CR><LF><FF>");

    define(std::string(kPrinter) + "hilight backspace \"<BS>\"");
    // Bold is the character, a backspace and the character again; underline is the character, a
    // backspace and an underscore.
    EXPECT_EQ(write(page), "a<BS>ab<BS>bc<BS>_de<BS>e<CR><LF><FF>");

    define(std::string(kPrinter) + "hilight overstrike");
    // The whole line goes out once, then a return without a line feed starts a second pass: bold
    // characters repeat, c gets an underscore, and the plain d gets a blank that keeps e in its
    // column.
    EXPECT_EQ(write(page), "abcde<CR>ab_ e<CR><LF><FF>");
}

TEST_F(CharacterWriter, MarksBoxesAndTrailingMarks)
{
    define(std::string(kPrinter) + "code \"7\" \"{7}\" code \"9\" \"{9}\" box top left \"/\"");
    MemoryPage page(10, 1);
    page.line_cell(0, 0, 12);
    page.line_cell(0, 1, 10);
    page.put(0, 2, "ab");
    page.mark(0, 2, 7);
    page.mark(0, 6, 9);
    // Cell value 12 takes the top-left character from the definition, while 10 has none there and
    // comes out as a hyphen. The text ends at column 3, so two blanks lead up to the mark at
    // column 6.
    EXPECT_EQ(write(page), "/-{7}ab  {9}<CR><LF><FF>");
}

// A file that can't be opened gives an empty string, not an error, so callers check the content.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Standard error is merged into the result because some tools report there, as Ghostscript's bbox
// device does. A command that can't start or ends with a nonzero status fails the test, but the
// output read so far is still returned.
std::string run(const std::string &command)
{
    std::string out;
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    std::array<char, 4096> buffer;
    size_t n;
    while (p && (n = fread(buffer.data(), 1, buffer.size(), p)) > 0)
        out.append(buffer.data(), n);
    int rc = p ? pclose(p) : -1;
    EXPECT_EQ(rc, 0) << command << "\n" << out;
    return out;
}

// In a multibyte character set a character's bytes go out first byte first, those of a
// character of three or four bytes from the cell it starts in and the next; in PostScript
// every byte as a backslash and three octal digits.
TEST_F(CharacterWriter, MultibyteCharactersKeepTheirBytes)
{
    define(std::string(kPrinter) + "width 80 height 66");
    MemoryPage page(10, 1, true);
    int column = 0;
    // `put_char` returns the number of columns it used, which gives the place of the next
    // character.
    for (const char *c : {"a", "\xC3\x89", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E", "("})
        column += page.put_char(0, column, c);
    // The characters take 1, 2, 3, 4 and 1 bytes, 11 in all, and the return marker makes 15.
    EXPECT_EQ(write(page).substr(0, 15), "a\xC3\x89\xE2\x82\xAC\xF0\x9D\x84\x9E(<CR>");
    EXPECT_NE(write(page, true).find("\\141\\303\\211\\342\\202\\254\\360\\235\\204\\236\\050"), std::string::npos)
        << write(page, true);
}

// The PostScript conversion of an EUC-JP run: each cell's character becomes its Shift JIS
// bytes as the iconv program converts it (a character Shift JIS lacks becomes "?"), repacked
// with the length class of its new byte count.
TEST_F(CharacterWriter, PostScriptConversionRepacksEachCharacterAsIconvConvertsIt)
{
    chr_charset charset;
    charset.env = rc->ca->global.env;
    charset.set = ls_handle_of_charset(830, charset.env);
    charset.to = ls_handle_of_charset(832, charset.env);
    ASSERT_NE(charset.set, nullptr);
    ASSERT_NE(charset.to, nullptr);
    charset.factor = ls_conversion_ratio(charset.to, charset.set, charset.env);
    // Kanji, a kanji with the 0x5C trail byte in Shift JIS, half-width katakana, ASCII, a
    // supplementary kanji.
    for (const std::string euc : {"\xc6\xfc", "\xc9\xbd", "\x8e\xb6", "A", "\x8f\xb0\xa1"}) {
        uint32_t code = 0;
        for (char c : euc)
            code = (code << 8) | static_cast<unsigned char>(c);
        // One byte is class 0, two are 0x20 and three are 0x40. The call below replaces both the
        // code and the class, so a half-width katakana goes in as 0x20 and comes back as 0.
        uint8_t length_class = static_cast<uint8_t>((euc.size() - 1) * 0x20);
        ASSERT_EQ(chr_convert_cell_char(charset, &code, &length_class), 0u);
        std::string expected;
        {
            // Octal escapes carry the bytes through the shell unharmed.
            FILE *p = popen(("printf '" + [&] {
                                std::string o;
                                char b[8];
                                for (unsigned char c : euc)
                                    std::snprintf(b, sizeof b, "\\%03o", c), o += b;
                                return o;
                            }() + "' | iconv -f EUC-JP -t SHIFT_JIS 2>/dev/null").c_str(),
                            "r");
            ASSERT_NE(p, nullptr);
            char buffer[16];
            size_t n = fread(buffer, 1, sizeof buffer, p);
            expected.assign(buffer, n);
            if (pclose(p) != 0)
                expected = "?";
        }
        std::string got;
        // Unpacks from the new class, highest byte first: class 0x20 gives two bytes, taken with
        // shifts of 8 and 0.
        const size_t n = length_class / 0x20 + 1;
        for (size_t i = 0; i < n; ++i)
            got.push_back(static_cast<char>(code >> (8 * (n - 1 - i))));
        EXPECT_EQ(got, expected) << euc.size();
    }
    uint32_t none = 0x20;
    uint8_t wrong = 0;
    // Done after the loop, since without a target set even a plain blank can't be converted.
    charset.to = nullptr;
    EXPECT_EQ(chr_convert_cell_char(charset, &none, &wrong), uint32_t(CHR_ERR_CONVERSION));
}

TEST_F(CharacterWriter, PostScriptPagesAreReadBackByGhostscript)
{
    define("printer \"ps\" postscript");
    std::string prologue = slurp(std::string(QUENDAL_TEST_DIR) + "/printers/psinit.prt");
    ASSERT_FALSE(prologue.empty());
    // A page of two panels across: each becomes a sheet.
    MemoryPage page(40, 6);
    page.put(0, 0, "Sales (left) a\\b");
    page.put(3, 0, "Total 10");
    page.put(0, 20, "Right panel");
    page.put(5, 20, "Total 20");
    StringSink sink;
    ASSERT_EQ(chr_write_report_start(&sink, &def, prologue, false), 0u);
    int first = 1;
    for (int column = 0; column < 2; ++column) {
        // `first` is still 1 for the first panel, so SHOWPAGE is put only between panels.
        ASSERT_EQ(chr_write_panel_separator(&sink, &def, first), 0u);
        chr_panel panel{column * 20, column * 20 + 20, 0, 6, 20, 6};
        ASSERT_EQ(chr_write_panel(&sink, &page, &def, panel, 1, &first), 0u);
    }
    ASSERT_EQ(chr_write_report_end(&sink, &def), 0u);
    EXPECT_NE(sink.text.find(" 0 L (Sales \\(left\\) a\\\\b)S\n"), std::string::npos) << sink.text;
    EXPECT_NE(sink.text.find(")S\n SHOWPAGE\n 0 L (Right panel)S\n"), std::string::npos) << sink.text;

    TemporaryFolder folder("quendal-chr");
    std::string ps = folder.file("report.ps"), txt = folder.file("report.txt");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Ghostscript opens it.
    std::ofstream(ps, std::ios::binary) << sink.text;
    run("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=txtwrite -sOutputFile=" + txt + " " + ps);
    std::string text = slurp(txt);
    EXPECT_NE(text.find("Sales (left) a\\b"), std::string::npos) << text;
    size_t second = text.find("Right panel");
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(text.find("Total 10"), second);
    EXPECT_GT(text.find("Total 20"), second);
    std::string pages = run("gs -q -dSAFER -dNOPAUSE -dBATCH -r72 -sDEVICE=bbox " + ps);
    size_t count = 0;
    // The bbox device prints one such line for each page, so the count is the number of sheets.
    for (size_t at = pages.find("%%BoundingBox"); at != std::string::npos; at = pages.find("%%BoundingBox", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << pages;
}

} // namespace
