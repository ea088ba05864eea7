// Error texts: placeholders by position, the fall-back texts, the stack printed to the
// interpreter, compiler messages with word wrap and positions.
#include "model_fixture.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A message directory of the test's own, so that its texts are known.
struct MessageDir {
    // Must stay declared before dir, which is initialised from its path. Members are destroyed
    // after the destructor's body has run, so the environment variable is put back before the
    // folder object goes.
    TemporaryFolder folder{"elverash-msg"};
    std::filesystem::path dir = folder.path();
    std::string saved;
    // Points the message lookup at this directory for as long as the object lives. The variable
    // belongs to the whole process, so the tests create this object before their session.
    MessageDir()
    {
        std::filesystem::create_directories(dir / "QDE");
        if (const char *old = std::getenv("QUENDAL_MSG_DIR"))
            saved = old;
        setenv("QUENDAL_MSG_DIR", dir.c_str(), 1);
    }
    // The stream is a temporary and closes at the end of the statement, so the text is in the file
    // when write returns. Writing the same name again replaces the old content.
    void write(const std::string &name, const std::string &text) { std::ofstream(dir / "QDE" / name) << text; }
    ~MessageDir()
    {
        if (saved.empty())
            unsetenv("QUENDAL_MSG_DIR");
        else
            setenv("QUENDAL_MSG_DIR", saved.c_str(), 1);
    }
};

std::string format(ModelSession &m, uint32_t code, std::initializer_list<const char *> params)
{
    std::vector<char *> p;
    for (const char *s : params)
        p.push_back(const_cast<char *>(s));
    ca_error_entry e{code, static_cast<int32_t>(p.size()), p.data()};
    char buffer[300];
    // The length is the room on entry, one less than the buffer to leave space for the terminator,
    // and the length of the text on return.
    int32_t length = 299, truncated = 0;
    deperformat(m.context, m.session, &e, buffer, &length, &truncated);
    return std::string(buffer, static_cast<size_t>(length));
}

// Formats the same entry with caxerformat, the text used when no message can be found. The tests
// build their expected strings from it instead of spelling that text out.
std::string default_format(ModelSession &m, uint32_t code, std::initializer_list<const char *> params)
{
    std::vector<char *> p;
    for (const char *s : params)
        p.push_back(const_cast<char *>(s));
    ca_error_entry e{code, static_cast<int32_t>(p.size()), p.data()};
    char buffer[513];
    int32_t truncated = 0;
    int32_t n = caxerformat(m.context, &e, buffer, 512, &truncated);
    (void)n;
    return std::string(buffer);
}

} // namespace

TEST(ErrorTexts, PlaceholdersByPositionAndInTurn)
{
    MessageDir dir;
    // This pattern makes the prefix of a formatted error: %05u turns number 9 into 00009, giving
    // "DEPNS-00009: ".
    dir.write("resources.msg", "421415041, %s%s-%05u: \n");
    dir.write("depns.msg", "9, Library %[2]s comes before %[1]s\n10, %s then %s\n11, 100%d sure\n12, %[3]s\n");
    dir.write("deper.msg", "1, No text: %s\n");
    ModelSession m;
    // The code ends in 09 and so picks message 9. Its text asks for the second parameter first,
    // which swaps the two.
    EXPECT_EQ(format(m, 0x191ED909u, {"FIRST", "SECOND"}), "DEPNS-00009: Library SECOND comes before FIRST");
    EXPECT_EQ(format(m, 0x191ED90Au, {"a", "b"}), "DEPNS-00010: a then b");
    // A percent form other than %s, or a parameter the entry lacks, gives up the text.
    EXPECT_EQ(format(m, 0x191ED90Bu, {}),
              "DEPER-00001: No text: " + default_format(m, 0x191ED90Bu, {}));
    EXPECT_EQ(format(m, 0x191ED90Cu, {"only"}),
              "DEPER-00001: No text: " + default_format(m, 0x191ED90Cu, {"only"}));
    // A message nobody wrote.
    EXPECT_EQ(format(m, 0x191ED97Fu, {}), "DEPER-00001: No text: " + default_format(m, 0x191ED97Fu, {}));
}

TEST(ErrorTexts, MissingMessageFileGivesTheFixedTextNamingTheFile)
{
    MessageDir dir;  // empty: no file at all
    ModelSession m;
    EXPECT_EQ(format(m, 0x191ED906u, {}), "Message file unavailable (Error: " + default_format(m, 0x191ED906u, {}) +
                                              "): " + (dir.dir / "QDE/depns.msg").string() + " cannot be read");
    // A file that is there but lacks the number, and lacks the text of the fallback too.
    dir.write("depns.msg", "1, Another text\n");
    // A second session, so that nothing the first one may have kept about the absent file can
    // affect the result. The code ends in 06, hence "no text 6".
    ModelSession again;
    EXPECT_EQ(format(again, 0x191ED906u, {}), "Message file unavailable (Error: " +
                                                  default_format(again, 0x191ED906u, {}) + "): " +
                                                  (dir.dir / "QDE/depns.msg").string() + " holds no text 6");
}

TEST(ErrorTexts, TruncationIsReported)
{
    MessageDir dir;
    dir.write("resources.msg", "421415041, %s%s-%05u: \n");
    dir.write("depns.msg", "1, A rather long message text\n");
    ModelSession m;
    ca_error_entry e{0x191ED901u, 0, nullptr};
    char buffer[16];
    // With room for 15 characters, the prefix "DEPNS-00001: " takes 13 and "A " the last two. The
    // sixteenth byte of the buffer holds the terminator.
    int32_t length = 15, truncated = 0;
    deperformat(m.context, m.session, &e, buffer, &length, &truncated);
    EXPECT_EQ(truncated, 1);
    EXPECT_EQ(length, 15);
    EXPECT_EQ(std::string(buffer), "DEPNS-00001: A ");
}

TEST(ErrorTexts, StackPrintsToTheInterpreterMostRecentFirst)
{
    MessageDir dir;
    dir.write("resources.msg", "421415041, %s%s-%05u: \n");
    dir.write("depns.msg", "1, first\n2, second\n");
    ModelSession m;
    caxer0push(m.context, 0x191ED901u);
    caxer0push(m.context, 0x191ED902u);
    // Printing also empties the stack, as the next check shows. Each error becomes one entry in
    // the interpreter's output list and ends with its own newline.
    ASSERT_EQ(depcxperrors(m.context, m.session, 1), 0u);
    EXPECT_EQ(caxernerrors(m.context), 0);
    ca_list *lines = deiinoutput(m.session);
    ASSERT_EQ(calpnitems(m.context, lines), 2);
    EXPECT_STREQ(reinterpret_cast<char *>(calpitem(m.context, lines, 0)), "DEPNS-00002: second\n");
    EXPECT_STREQ(reinterpret_cast<char *>(calpitem(m.context, lines, 1)), "DEPNS-00001: first\n");
}

TEST(CompilerMessages, WrapAtWidthWithIndent)
{
    // The indent counts towards the width: with width 10 and indent 2 there is room for 8, "aaaa
    // bbbb" needs 9, and the line breaks after "aaaa". A word longer than the line is cut, blanks
    // inside a line stay, and blanks after a newline give way to the indent. Width 0 gives no
    // output, and an indent wider than the line is dropped.
    struct Case {
        const char *text;
        int32_t width, indent;
        const char *out;
    } cases[] = {
        {"aaaa bbbb cc", 10, 2, "  aaaa\n  bbbb cc\n"},
        {"abcdefghijkl", 5, 0, "abcde\nfghij\nkl\n"},
        {"a  b", 10, 0, "a  b\n"},
        {"one\n  two", 10, 1, " one\n two\n"},
        {"x", 0, 0, ""},
        {"word", 4, 9, "word\n"},
    };
    for (const Case &c : cases) {
        std::string out;
        // The callback appends whatever it is given, so the comparison holds however the text is
        // divided into pieces. It returns 0 on each call.
        depmgwrapemit(nullptr, c.text, c.width, c.indent,
                      [](uintptr_t d, const char *t) {
                          *reinterpret_cast<std::string *>(d) += t;
                          return 0;
                      },
                      reinterpret_cast<uintptr_t>(&out));
        EXPECT_EQ(out, c.out) << c.text;
    }
}

TEST(CompilerMessages, RecordsCopyAndPrintWithTheirHeader)
{
    MessageDir dir;
    dir.write("resources.msg", "421446401, QRO-%05u at line %u, column %u\n");
    ModelSession m;
    depmg_request r{};
    r.mask = 0x1 | 0x4 | 0x8 | 0x10;
    r.number = 103;
    r.line = 12;
    r.column = 5;
    r.text = const_cast<char *>("identifier X must be declared");
    dep_message *msg = depmgcreate(m.context, &r);
    dep_message *copy = depmgcopy(m.context, msg);
    depmg_request g{};
    g.mask = 0x1 | 0x800 | 0x20;
    depmgget(m.context, copy, &g);
    // The severity was never set and reads back as 1, its default. The text length was not given
    // either, so 29 is counted from the text.
    EXPECT_EQ(g.number, 103);
    EXPECT_EQ(g.severity, 1);
    EXPECT_EQ(g.text_length, 29u);
    std::string out;
    ASSERT_EQ(depmgemit(m.context, m.session, copy, 1,
                        [](uintptr_t d, const char *t) {
                            *reinterpret_cast<std::string *>(d) += t;
                            return 0;
                        },
                        reinterpret_cast<uintptr_t>(&out)),
              0u);
    // The header comes out behind one blank and the text behind three.
    EXPECT_EQ(out, " QRO-00103 at line 12, column 5\n   identifier X must be declared\n");
    // The copy and the original are each destroyed, so neither may hold storage that belongs to
    // the other.
    depmgdestroy(m.context, copy);
    depmgdestroy(m.context, msg);
}

TEST(CompilerMessages, PositionToOffset)
{
    EXPECT_EQ(depmglocate(nullptr, "ab\ncdef", 2, 3), 5);
    EXPECT_EQ(depmglocate(nullptr, "ab\ncdef", 1, 1), 0);
    // A position beyond the text gives the offset of its end, here 2, and not an error.
    EXPECT_EQ(depmglocate(nullptr, "ab", 5, 9), 2);
}
