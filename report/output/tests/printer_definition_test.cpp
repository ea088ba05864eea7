// Printer definitions: the file language's statements and sequences, its first-error-only
// messages, the named codes, and reading the project's own definition files by name.
#include "printer_definition.h"
#include "run_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Definition text goes through parse() into one shared printer_definition, and each test then
// checks the returned number, the filled fields and the messages that hook() collected. The
// message list sits at file scope because hook() is a plain function that cannot reach the
// fixture. SetUp and parse() both empty it, so after a parse it holds that parse's messages alone.
// Tests that call prdef_read directly bypass this and must clear the list themselves before
// counting.
std::vector<std::string> g_messages;
void hook(run_context *, const char *text)
{
    // The text is copied into a std::string, so the pointer need not outlive the call.
    g_messages.push_back(text);
}

class PrinterDefinition : public ::testing::Test {
protected:
    void SetUp() override
    {
        rc = run_context_create(2);
        // A fatal failure leaves SetUp here, before the next line writes through a null context,
        // and the test body is skipped.
        ASSERT_NE(rc, nullptr);
        rc->message_hook = hook;
        rc->hook_active = 1;
        g_messages.clear();
    }
    void TearDown() override
    {
        prdef_free(&def);
        run_context_destroy(rc);
    }
    int32_t parse(const std::string &text)
    {
        g_messages.clear();
        // The name "test" given here is what the error cases look for in their messages as
        // "printer definition test".
        return prdef_parse_text(rc, "test", reinterpret_cast<const uint8_t *>(text.data()), text.size(), &def);
    }
    std::string code(const char *name)
    {
        std::string bytes;
        // EXPECT rather than ASSERT, because the fatal form needs a function returning void. A
        // failed lookup is recorded and the caller's comparison still runs.
        EXPECT_TRUE(prdef_get_code(&def, name, &bytes)) << name;
        return bytes;
    }

    run_context *rc = nullptr;
    printer_definition def;
};

TEST_F(PrinterDefinition, EmptyFileGivesTheDefaults)
{
    EXPECT_EQ(parse(""), 0);
    EXPECT_EQ(def.page_width, 0);
    EXPECT_EQ(def.page_height, 0);
    ASSERT_EQ(def.codes.size(), 26u);
    for (const prdef_code &c : def.codes)
        EXPECT_TRUE(c.bytes.empty());
    // The index works as a four-bit mask: 5 (1|4) is the vertical line, 10 (2|8) the horizontal.
    // Corners and junctions combine bits from both, as 12 (4|8) does for top left, while zero or a
    // single bit has no character.
    EXPECT_EQ(def.box[5], '!');
    EXPECT_EQ(def.box[10], '-');
    for (int c : {3, 6, 7, 9, 11, 12, 13, 14, 15})
        EXPECT_EQ(def.box[c], '+');
    for (int c : {0, 1, 2, 4, 8})
        EXPECT_EQ(def.box[c], 0);
    EXPECT_TRUE(g_messages.empty());
    // The predefined codes keep their indexes: "on" of bold underline is (1 | 4) + 9.
    EXPECT_EQ(prdef_find_code(&def, prdef_code_key("bold underline on", 17)), 14);
    EXPECT_EQ(prdef_find_code(&def, prdef_code_key("_after_page", 11)), PRDEF_AFTER_PAGE);
}

TEST_F(PrinterDefinition, StatementsFillTheDefinition)
{
    ASSERT_EQ(parse("printer \"lp\"\n"
                    "width 132 height 66\n"
                    "return ^M linefeed ^J\n"
                    "before report esc \"E\" 65 66\n"
                    "between pages \"x\"\"y\"\n"
                    "after page \"\"\n"
                    "code \"underline   on BOLD\" hex(1b) hex(1B) octal(33) dec(27)\n"
                    "hilight overstrike\n"
                    "code \"12\" control(L)\n"
                    "code \"012\" \"second\"\n"
                    "box top left \"*\" box vertical \"|\"\n"
                    "postscript automargin autopage\n"
                    "nls locale \"ar\" nls contextuallayout \"yessir\"\n"),
              0)
        << (g_messages.empty() ? "" : g_messages[0]);
    EXPECT_EQ(def.page_width, 132);
    EXPECT_EQ(def.page_height, 66);
    EXPECT_EQ(code("_return"), "\r");
    EXPECT_EQ(code("_linefeed"), "\n");
    // The literal is split after \x1b because E, A and B are hex digits and would be read as part
    // of the escape. The bare numbers 65 and 66 in the definition become the bytes A and B.
    EXPECT_EQ(code("_before_report"), "\x1b" "EAB");
    // A doubled quote inside a quoted string stands for one quote.
    EXPECT_EQ(code("_between_pages"), "x\"y");
    // The statement gave an empty string, yet the flag is set.
    EXPECT_EQ(def.after_page, 1u);
    // Hex in either case, octal 33 and decimal 27 all give byte 27. The name matches despite its
    // different word order, case and extra blanks.
    EXPECT_EQ(code("bold underline on"), "\x1b\x1b\x1b\x1b");
    // Attribute codes were defined, so the overstrike statement changes nothing.
    EXPECT_EQ(def.highlight, uint32_t(PRDEF_HILIGHT_CODES));
    EXPECT_EQ(code("12"), "second");
    // Only one code joins the 26 predefined ones: "12" and "012" share a key, so the later bytes
    // replaced the earlier.
    EXPECT_EQ(def.codes.size(), 27u);
    EXPECT_EQ(def.box[12], '*');
    EXPECT_EQ(def.box[5], '|');
    EXPECT_EQ(def.postscript, 1u);
    EXPECT_EQ(def.automargin, 1u);
    EXPECT_EQ(def.autopage, 1u);
    EXPECT_EQ(def.language_flags, uint32_t(PRDEF_NLS_BIDI | PRDEF_NLS_ARABIC | PRDEF_NLS_LOGICAL | PRDEF_NLS_LAYOUT));
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(PrinterDefinition, ALaterPrinterBlockOverridesAnEarlierOne)
{
    ASSERT_EQ(parse("printer \"a\" width 80 code \"bold on\" \"A\"\nprinter \"b\" width 132 code \"bold on\" \"B\""), 0);
    EXPECT_EQ(def.page_width, 132);
    EXPECT_EQ(code("bold on"), "B");
}

TEST_F(PrinterDefinition, ErrorsAreReportedOnceAndFailTheRead)
{
    // The byte limits are tried one past 255: dec(256), hex(100) and octal(400) are all 256. The
    // last row holds two errors, 1856 and then 1865, and must report just the first.
    const struct {
        const char *text;
        int32_t message;
    } cases[] = {
        {"printer \"p\" return dec(256)", 1856},
        // A value beyond 16 bits is refused, never wrapped to a zero byte.
        {"printer \"p\" return dec(65536)", 1856},
        {"printer \"p\" return hex(100)", 1859},
        {"printer \"p\" return octal(400)", 1858},
        {"printer \"p\" return octal(8)", 1855},
        {"printer \"p\" return ^m", 1854},
        {"printer \"p\" return \"open", 1850},
        {"printer \"p\" return 300", 1866},
        {"printer \"p\" abcdefghijklmnopqrs", 1852},
        {"printer \"p\" frobnicate", 1853},
        {"printer \"p\" box top \"x\"", 1860},
        {"printer \"p\" box \"x\"", 1861},
        {"width 80", 1862},
        {"printer width 80", 1863},
        {"printer \"p\" (", 1864},
        {"printer \"p\" width \"x\"", 1865},
        {"printer \"p\" before pages \"x\"", 1867},
        {"printer \"p\" between report \"x\"", 1868},
        {"printer \"p\" after box", 1869},
        {"printer \"p\" code 12", 1870},
        {"printer \"p\" return dec 12", 1871},
        {"printer \"p\" return dec()", 1872},
        {"printer \"p\" return dec(12", 1867},
        {"printer \"p\" return octal 12", 1873},
        {"printer \"p\" return hex 12", 1875},
        {"printer \"p\" return ^", 1877},
        {"printer \"p\" return control \"L\"", 1878},
        {"printer \"p\" return control(L", 1857},
        {"printer \"p\" box vertical \"ab\"", 1880},
        {"printer \"p\" box vertical \"\"", 1881},
        {"printer \"p\" hilight width", 1896},
        {"printer \"p\" code \"fancy\" \"F\"", 1897},
        {"printer \"p\" hilight overstrike hilight backspace 8", 1898},
        {"printer \"p\" return dec(999) width \"x\"", 1856},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parse(c.text), c.message) << c.text;
        // Fatal, since the lines below index the first message.
        ASSERT_EQ(g_messages.size(), 1u) << c.text;
        EXPECT_NE(g_messages[0].find(std::to_string(c.message)), std::string::npos) << g_messages[0];
        EXPECT_NE(g_messages[0].find("printer definition test"), std::string::npos) << g_messages[0];
    }
    // The code of an unknown name is kept all the same.
    parse("printer \"p\" code \"fancy\" \"F\"");
    EXPECT_EQ(code("fancy"), "F");
}

TEST_F(PrinterDefinition, MessagesSayWhereTheErrorIs)
{
    parse("printer \"p\"\n  width 80\n  return dec(300)");
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_NE(g_messages[0].find("line 3"), std::string::npos) << g_messages[0];
}

TEST_F(PrinterDefinition, DefinitionsAreFoundByNameOnThePrinterPath)
{
    // Set before path_init_search_paths, so that the test's folder is in place when the paths are
    // built.
    setenv("TARVEX25_PATH", (std::string(QUENDAL_TEST_DIR) + "/printers").c_str(), 1);
    ASSERT_EQ(path_init_search_paths(rc), 0u);
    EXPECT_EQ(prdef_read(rc, "dflt", &def), 0) << (g_messages.empty() ? "" : g_messages[0]);
    EXPECT_EQ(def.page_width, 80);
    EXPECT_EQ(def.page_height, 66);
    EXPECT_EQ(code("_linefeed"), "\n");
    // Blanks around the name do not matter.
    EXPECT_EQ(prdef_read(rc, "  dflt  ", &def), 0);
    EXPECT_EQ(prdef_read(rc, "PDF", &def), PRDEF_WRITER_FORMAT);
    EXPECT_EQ(prdef_read(rc, "HTML", &def), PRDEF_WRITER_FORMAT);
    // The reads above did not go through parse(), so the list is emptied here for the count below
    // to cover this lookup alone.
    g_messages.clear();
    EXPECT_EQ(prdef_read(rc, "no_such_printer", &def), PRDEF_NOT_FOUND);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_NE(g_messages[0].find("no_such_printer"), std::string::npos);
}

} // namespace
