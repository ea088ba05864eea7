// The lexer over real script files: token kinds and codes, limits, line counting, the token
// history (push back, mark, rewind, release) and expansion of %name% strings on each delivery.
#include "pendrax.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Tables are made once per test, while open() may be called repeatedly, each time replacing the
// lexer with one over new text. Names and atoms read by successive lexers therefore land in the
// same tables.
class Lexer : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = yvmmst();
        atoms = yvstmk(context, 251);
        variables = yvnsmk(context, nullptr, 349);
        functions = yvnsmk(context, nullptr, 57);
        // The lexer tests just need the name to be present: it turns "nls" from kind 13 into kind
        // 14. The value is a plain string so that destroy can release it like a variable's value.
        yvnsbn(context, functions, yvvrmk(context, functions, "nls"), yvsgmk(context, "nls function"));
    }
    void TearDown() override
    {
        // The lexer goes before the tables it was given. It is still null in a test that never
        // called open().
        yvlxds(context, lexer);
        yvnsds(context, functions, destroy_name, destroy);
        yvnsds(context, variables, destroy_name, destroy);
        yvamds(context, atoms);
        yvmmds(context);
    }
    static void destroy(yvmmctx *context, void *value) { yvvlds(context, value); }
    static void destroy_name(yvmmctx *context, void *name) { yvsgds(context, name); }
    // Overwrites the same file and releases the previous lexer, so tokens taken from an earlier
    // open() must not be used afterwards.
    void open(const std::string &text, int registering = 0, int expanding = 0)
    {
        std::ofstream(folder.file("setup.ins"), std::ios::binary) << text;
        yvlxds(context, lexer);
        lexer = yvlxmk(context, atoms, functions, variables, registering, expanding, folder.str().c_str(), "",
                       "setup", "ins");
        ASSERT_NE(lexer, nullptr);
    }
    // Kinds, with the code of punctuation and operators after a dot: "6.9" is ";".
    std::string kinds()
    {
        std::string out;
        // The cap ends the loop even if a faulty lexer never delivers an end or an error token.
        for (int i = 0; i < 64; ++i) {
            void *token = yvlxgt(context, lexer);
            uint32_t kind = yvtkkd(token);
            out += (out.empty() ? "" : " ") + std::to_string(kind);
            // For these two kinds the token's data is a small code carried in the pointer itself,
            // not an address, so it is printed as a number.
            if (kind == YVTK_PUNCTUATION || kind == YVTK_OPERATOR)
                out += "." + std::to_string(uintptr_t(yvtkgd(context, token)));
            // The end of the file and the error kinds are numbered up to this one. The closing
            // kind is written before the loop stops, which is why the expected rows finish with 1,
            // 2, 3 or 4.
            if (kind <= YVTK_FILE_ERROR)
                break;
        }
        return out;
    }
    const char *text_of(void *token) { return yvsgrd(context, yvtkgd(context, token)); }
    TemporaryFolder folder{"pendrax-lexer"};
    yvmmctx *context = nullptr;
    yvsytable *atoms = nullptr;
    yvnsspace *variables = nullptr, *functions = nullptr;
    yvlxlexer *lexer = nullptr;
};

TEST_F(Lexer, TokenKindsAndErrors)
{
    // Operators take the longest match: "^^" is 7.10 and not 7.13 twice. Text of 2048 characters
    // passes and 2049 gives kind 3, while a number that is too large or too long gives 4. An
    // unclosed block comment is an error, but a # comment may run into the end of the file.
    // Strings with a percent sign are kind 12, others 11.
    struct Case {
        std::string text, kinds;
    } cases[] = {
        {"a/b", "13 7.3 13 1"},
        {"a/* c */b", "13 13 1"},
        {"a /* open", "13 2"},
        {"a # comment to the end", "13 1"},
        {"/", "2"},
        {"12ab", "2"},
        {"12;", "10 6.9 1"},
        {"4294967295", "10 1"},
        {"4294967296", "4"},
        {"If WHILE True else Mark", "6.11 6.13 8 6.12 6.14 1"},
        {"'default:", "9 6.6 1"},
        {"!x", "2"},
        {"!=", "7.5 1"},
        {"=", "6.7 1"},
        {"== = <>", "7.4 6.7 7.6 7.7 1"},
        {"& && | || ^ ^^ &", "7.11 7.8 7.12 7.9 7.13 7.10 7.11 1"},
        {"[ ] { } ( ) : , ; .", "6.0 6.1 6.2 6.3 6.4 6.5 6.6 6.8 6.9 6.10 1"},
        {"\"50%\" \"plain\"", "12 11 1"},
        {"\"open", "2"},
        {"x$", "2"},
        {"nls(Nls)", "14 6.4 14 6.5 1"},
        {"~", "2"},
        {"'" + std::string(2049, 'a'), "3"},
        {"\"" + std::string(2049, 'a') + "\" x", "3"},
        {"\"" + std::string(2048, 'a') + "\"", "11 1"},
        {std::string(2049, '1'), "4"},
        {std::string(2049, 'n') + " x", "3"},
    };
    // Failure output shows just the first 40 characters, because some rows are over two thousand
    // long.
    for (const Case &c : cases) {
        open(c.text);
        EXPECT_EQ(kinds(), c.kinds) << c.text.substr(0, 40);
    }
}

TEST_F(Lexer, NamesAtomsAndNumbersAreShared)
{
    open("Path PATH 'Cancel 'cancel 12 true");
    // Declarators in one declaration are evaluated from left to right, so first is Path and second
    // is PATH. Their data must be the same pointer, whatever the case of the letters.
    void *first = yvlxgt(context, lexer), *second = yvlxgt(context, lexer);
    EXPECT_EQ(yvtkgd(context, first), yvtkgd(context, second));
    // The order in which the two arguments are read is not fixed, which does no harm as equality
    // holds either way round.
    EXPECT_EQ(yvtkgd(context, yvlxgt(context, lexer)), yvtkgd(context, yvlxgt(context, lexer)));
    void *number = yvlxgt(context, lexer);
    EXPECT_EQ(*yvnmrd(context, yvtkgd(context, number)), 12u);
    EXPECT_EQ(yvtkgd(context, yvlxgt(context, lexer)), yvvlmb(context, 1));
}

TEST_F(Lexer, LinesAreCountedEverywhere)
{
    open("a\n\"two\nlines\" /* one\n */ # x\nb");
    yvlxgt(context, lexer);
    EXPECT_EQ(yvlxgl(context, lexer), 1);
    yvlxgt(context, lexer);
    EXPECT_EQ(yvlxgl(context, lexer), 3);
    yvlxgt(context, lexer);
    EXPECT_EQ(yvlxgl(context, lexer), 5);
}

TEST_F(Lexer, HistoryReplaysPushedBackAndRewoundTokens)
{
    open("one two three four");
    void *one = yvlxgt(context, lexer), *two = yvlxgt(context, lexer);
    yvlxut(context, lexer);
    EXPECT_EQ(yvlxgt(context, lexer), two);
    // Two steps back from behind "two" lead to "one"; both tokens are then replayed as the same
    // pointers.
    yvlxut(context, lexer);
    yvlxut(context, lexer);
    EXPECT_EQ(yvlxgt(context, lexer), one);
    EXPECT_EQ(yvlxgt(context, lexer), two);

    // The mark sits between "two" and "three", so rewinding returns to "three" and not to the
    // start of the file.
    yvlxpm(context, lexer);
    void *three = yvlxgt(context, lexer);
    yvlxgt(context, lexer);
    yvlxrw(context, lexer);
    EXPECT_EQ(yvlxgt(context, lexer), three);
    yvlxgt(context, lexer);
    yvlxrm(context, lexer);  // reading continues after the marked stretch
    EXPECT_EQ(yvtkkd(yvlxgt(context, lexer)), uint32_t(YVTK_END_OF_FILE));

    open("a b");
    // Here the mark is set before the first read, when the history is still empty; rewinding must
    // lead to the very first token.
    yvlxpm(context, lexer);
    void *a = yvlxgt(context, lexer);
    yvlxgt(context, lexer);
    yvlxrw(context, lexer);
    EXPECT_EQ(yvlxgt(context, lexer), a);
}

TEST_F(Lexer, PercentStringsExpandWithTheValuesOfTheMoment)
{
    void *x = yvvrmk(context, variables, "x");
    yvnsbn(context, variables, x, yvnmmk(context, 1));
    open("\"v=%x%\" \"bad%\"", 0, 1);
    yvlxpm(context, lexer);
    void *token = yvlxgt(context, lexer);
    EXPECT_EQ(yvtkkd(token), uint32_t(YVTK_STRING));
    EXPECT_STREQ(text_of(token), "v=1");
    // A lone percent sign opens a name that never closes, so delivery gives an error token instead
    // of a string.
    EXPECT_EQ(yvtkkd(yvlxgt(context, lexer)), uint32_t(YVTK_LEXICAL_ERROR));
    // The token is already in the history when x changes. Delivering it again gives "v=2", so the
    // history must keep the raw text and not the expanded one.
    yvnsbn(context, variables, x, yvnmmk(context, 2));
    yvlxrw(context, lexer);
    EXPECT_STREQ(text_of(yvlxgt(context, lexer)), "v=2");
    // With expansion off, the same string pushed back and read again shows its raw text and its
    // percent kind.
    yvlxex(context, lexer, 0);
    yvlxut(context, lexer);
    void *raw = yvlxgt(context, lexer);
    EXPECT_EQ(yvtkkd(raw), uint32_t(YVTK_STRING_PERCENT));
    EXPECT_STREQ(text_of(raw), "v=%x%");
}

TEST_F(Lexer, MissingFileGivesNoLexer)
{
    EXPECT_EQ(yvlxmk(context, atoms, functions, variables, 0, 0, folder.str().c_str(), "", "absent", "ins"),
              nullptr);
    // Releasing null must be harmless: open() does it on its first call, and so does TearDown in
    // this test.
    yvlxds(context, nullptr);
}

}  // namespace
