// The interpreter's command lines: the words of the command table and their abbreviations,
// keywords, names read from a line, command files, the log and help, on sessions with and
// without the stand-alone commands, and the debugger's breakpoints, steps and stopped runs.
#include "dea.h"
#include "dei.h"
#include "../../model/tests/model_fixture.h"
#include "model_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Opens a model session and drives its interpreter as a prompt would: line() runs one line,
// shown() reads back what was printed, and top() gives the last error. The tests check a command
// by the three together, since the status alone does not tell which error was raised.
struct Session : ModelSession {
    explicit Session(bool stand_alone) : ModelSession(request(stand_alone), true) { dedioregistericds(session); }
    // The request is static so that the pointer handed to the base constructor outlives this
    // function. It is cleared on each call, because a test that opens a second session would
    // otherwise inherit the first one's flags.
    static depcx_request *request(bool stand_alone)
    {
        static depcx_request r;
        r = depcx_request{};
        // The stand-alone setting is given in two places, bit 26 of the mask and the host lookup
        // field, and they are set and cleared together here.
        r.mask0 = stand_alone ? 1u << 26 : 0;
        r.host_lookup = stand_alone ? 1 : 0;
        return &r;
    }
    dei_instance *in() const { return static_cast<dei_instance *>(dep_cx(session)->interpreter); }
    // Passes back the interpreter's status. The tests below meet four values: 0 for a line that
    // ran, 1 for an error, 2 for a line that wants another, and 3 for quit. With fresh at 0 the
    // text is joined to the unfinished line before it.
    uint32_t line(const std::string &text, int32_t fresh = 1) { return deiininterpret(context, in(), text.c_str(), fresh); }
    ca_list *table() const
    {
        deiin_request r{};
        // The mask names the field wanted, and the call fills in that member of the request. The
        // stopped() helper further down asks for its stop place in the same way with another bit.
        r.mask = 0x8;
        deiinget(context, in(), &r);
        return r.table;
    }
    // Copies the session's whole output so far, not just that of the last command. A test that
    // wants one command's lines notes the size beforehand and looks from there on.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> out;
        ca_list *lines = deiinoutput(session);
        for (int32_t i = 0; i < calpnitems(context, lines); ++i)
            out.push_back(reinterpret_cast<const char *>(calpitem(context, lines, i)));
        return out;
    }
    // Writes the newest error as its code in hexadecimal followed by its parameters, separated by
    // blanks, so that an unknown command quit reads "19108685 quit". With no error on the stack
    // the text is empty.
    std::string top() const
    {
        if (caxernerrors(context) == 0)
            return {};
        ca_error_entry *e = caxerget(context, caxernerrors(context) - 1);
        std::ostringstream s;
        s << std::hex << e->code << std::dec;
        for (int32_t i = 0; i < e->nparams; ++i)
            s << " " << e->params[i];
        return s.str();
    }
    // Reads the word through the descriptor's own get call, whose text belongs to the caller and
    // must be freed after the copy. A null descriptor gives "(none)", so a failed lookup shows up
    // as a plain mismatch in the test.
    std::string word(dei_descriptor *d) const
    {
        deicd_request r{};
        r.mask = 0x1;
        if (!d || deicdget(context, session, d, &r))
            return "(none)";
        std::string w = r.word_text;
        dep_free(context, r.word_text);
        return w;
    }
    std::string abbreviation(const char *typed) const
    {
        dei_descriptor *d = deictfind(context, session, table(), typed);
        // The string is built from the stored length, so the comparison sees just the characters
        // that count as the abbreviation.
        return d ? std::string(d->abbreviation, static_cast<size_t>(d->abbreviation_length)) : "(none)";
    }
};

// Gives each test an empty directory and makes it the current one, so that bare names such as
// "first" or "session.log" in a command line are looked up and written there. The current
// directory belongs to the process, so tests of this fixture cannot run side by side in threads.
class Files : public testing::Test {
protected:
    fs::path dir_, was_;
    void SetUp() override
    {
        // The process number and the test's name together keep apart runs of the test program that
        // go on at the same time.
        dir_ = fs::temp_directory_path() / ("dei-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left files under the same name, and an old log or
        // command file would change what the test sees.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The old directory has to be noted before the change, or TearDown would have nowhere to
        // go back to.
        was_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override
    {
        // Leaves the directory before deleting it, because some platforms refuse to remove a
        // directory that is in use as the current one.
        fs::current_path(was_);
        fs::remove_all(dir_);
    }
    // Binary mode keeps the line ends as given. The stream is a temporary that closes at the end
    // of the statement, so the file is complete on disk before the next command opens it.
    static void write(const std::string &name, const std::string &text) { std::ofstream(name, std::ios::binary) << text; }
    static std::string read(const std::string &name)
    {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST(CommandTable, EachWordIsSelectedByItsShortestUnambiguousPrefix)
{
    Session s(true);
    // Before the first line, every abbreviation is empty: the first word in table order that
    // begins with the typed text wins (delete comes before describe and detach).
    EXPECT_EQ(s.word(deictfind(s.context, s.session, s.table(), "de")), "delete");
    // Works out the abbreviations over the whole table. From here on a lookup needs at least that
    // many characters, where before it took the first word that began with the text.
    ASSERT_EQ(deiinabbrev(s.context, s.session, s.in()), 0u);
    // Pairs of words that share a beginning show how the length is found: revert and revoke agree
    // on "rev", so they need "reve" and "revo", while log and load part at the third letter. Save
    // needs "sa", because scope, show and step begin with s too. Capitals are accepted as typed,
    // and the abbreviation is kept in small letters.
    struct Case {
        const char *typed, *word, *abbreviation;
    } cases[] = {
        {"del", "delete", "del"},   {"des", "describe", "des"}, {"DET", "detach", "det"},
        {"disa", "disable", "disa"}, {"disc", "disconnect", "disc"}, {"go", "go", "go"},
        {"gr", "grant", "gr"},      {"ge", "generate", "ge"},   {"h", "help", "h"},
        {"loa", "load", "loa"},     {"log", "log", "log"},      {"li", "list", "li"},
        {"res", "reset", "res"},    {"reve", "revert", "reve"}, {"revo", "revoke", "revo"},
        {"q", "quit", "q"},         {"SAVE", "save", "sa"},      {"t", "trigger", "t"},
    };
    // A longer text than the abbreviation still finds the word, as "SAVE" does with "sa", so the
    // two lookups are compared with separate columns.
    for (const Case &k : cases) {
        EXPECT_EQ(s.word(deictfind(s.context, s.session, s.table(), k.typed)), k.word) << k.typed;
        EXPECT_EQ(s.abbreviation(k.typed), k.abbreviation) << k.typed;
    }
    // Shorter than the abbreviation, or longer than the word: no command.
    for (const char *typed : {"de", "dis", "g", "lo", "re", "quits", "helps"})
        EXPECT_EQ(deictfind(s.context, s.session, s.table(), typed), nullptr) << typed;
    // The table is sorted by word.
    std::vector<std::string> words;
    // The list holds descriptor addresses as plain items, which is why they are cast back before
    // their words are read.
    for (int32_t i = 0; i < calpnitems(s.context, s.table()); ++i)
        words.push_back(s.word(reinterpret_cast<dei_descriptor *>(calpitem(s.context, s.table(), i))));
    EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));
    // Five more words than the 30 that a session without the stand-alone flag has in the test
    // further down. A command added to the table changes one count or both.
    EXPECT_EQ(words.size(), 35u);
}

// Builds a table by hand, apart from the interpreter's own. With no second word to be told from,
// quit is cut down to "q", and the full word in capitals still finds the same descriptor.
TEST(CommandTable, ATableOfOneCommandNeedsOneCharacter)
{
    Session s(true);
    ca_list *table = calpcreate(s.context, 0, nullptr);
    dei_descriptor *quit = decqudcreate(s.context, s.session);
    // The list stores items as integers, so the descriptor goes in as its address. The
    // abbreviation is computed after the insertion, since it depends on which words are in the
    // table.
    ASSERT_EQ(calpinsert(s.context, table, -2, reinterpret_cast<uintptr_t>(quit)), 0u);
    ASSERT_EQ(deictabbrev(s.context, s.session, table), 0u);
    EXPECT_EQ(std::string(quit->abbreviation), "q");
    EXPECT_EQ(deictfind(s.context, s.session, table, "QUIT"), quit);
    deictdestroy(s.context, table);
}

TEST(CommandTable, WithoutTheStandAloneFlagItsCommandsAreUnknown)
{
    Session s(false);
    EXPECT_EQ(calpnitems(s.context, s.table()), 30);
    EXPECT_EQ(s.line(".quit noconfirm"), 1u);
    // An unknown command word is reported as it was typed, in small letters here, whereas an
    // unknown keyword below comes back in capitals.
    EXPECT_EQ(s.top(), "19108685 quit");
    // So are the stand-alone keywords of create.
    EXPECT_EQ(s.line(".create char x"), 1u);
    EXPECT_EQ(s.top(), "19102183 CHAR");
    // A second session in the same process has the command again, so the flag works per session.
    // "QUI" is accepted as a prefix in capitals, and the status 3 tells the caller that the
    // session is to end.
    Session alone(true);
    EXPECT_EQ(alone.line(".QUI NOCONFIRM"), 3u);
}

TEST(CommandLines, DottedWordsKeywordsAndValuesAreCheckedAsTheyAreRead)
{
    Session s(true);
    // A word that names no command: the command text keeps the line.
    EXPECT_EQ(s.line("   .frobnicate all"), 1u);
    // The blanks before the dot are skipped when the word is read, and the error names the word
    // without its dot. The stored command text, checked next, still has those blanks.
    EXPECT_EQ(s.top(), "19108685 frobnicate");
    EXPECT_STREQ(dei_command_text(s.in()), "   .frobnicate all");
    EXPECT_EQ(s.line(".log nonsense"), 1u);
    EXPECT_EQ(s.top(), "19102183 NONSENSE");
    // The value after keep has to be a number. The refusal comes while the line is read, with an
    // error that carries no parameter.
    EXPECT_EQ(s.line(".reset keep x"), 1u);
    EXPECT_EQ(s.top(), "1910f882");
    // A keyword that needs a value is refused when the line ends right after it.
    EXPECT_EQ(s.line(".log file"), 1u);
    EXPECT_EQ(s.top(), "1904b303");
    // A keyword typed as a prefix: the first of the table with it.
    EXPECT_EQ(s.line(".log close"), 0u) << s.top();
    // Closing is no error although this session has opened no log: the command succeeds and says
    // so in the same words.
    EXPECT_EQ(s.shown().back(), "The log is closed");
    // A command line continued in the next one.
    EXPECT_EQ(s.line(".help \\"), 2u);
    // The second line has no command word of its own. With fresh at 0 it completes the first one,
    // and together they read as ".help command quit".
    EXPECT_EQ(s.line("command quit", 0), 0u) << s.top();
    // The command's heading is the last entry but one, with the text about it in the entry that
    // follows.
    EXPECT_EQ(s.shown()[s.shown().size() - 2], "Quit:");
}

TEST(CommandLines, NamesAreReadIntoPartsWithTheirQuotes)
{
    Session s(true);
    // The parts keep the case in which they were typed, and the difference shows when the name is
    // written out: unquoted parts are folded to capitals and quoted ones are not, so "Mixed"/name
    // gives Mixed/NAME. A lone slash is an absolute name with no parts at all, and a doubled quote
    // inside an unquoted part stays doubled.
    struct Case {
        const char *text;
        int32_t absolute;
        std::vector<std::string> parts;
        const char *upper;
    } cases[] = {
        {"a/b/c", 0, {"a", "b", "c"}, "A/B/C"},
        {"/a", 1, {"a"}, "/A"},
        {"/", 1, {}, "/"},
        {"\"Mixed\"/name", 0, {"Mixed", "name"}, "Mixed/NAME"},
        {"a\"\"b", 0, {"a\"\"b"}, "A\"\"B"},
    };
    for (const Case &k : cases) {
        dei_cursor cursor = dei_cursor_on(k.text);
        dep_symbol_name *name = nullptr;
        ASSERT_EQ(deiprsname(s.context, s.in(), &cursor, &name, '/', 0), 0u) << k.text;
        ASSERT_NE(name, nullptr) << k.text;
        EXPECT_EQ(name->absolute, k.absolute) << k.text;
        std::vector<std::string> parts(name->parts, name->parts + name->count);
        EXPECT_EQ(parts, k.parts) << k.text;
        char *upper = deisngname(s.context, 0x10 | 0x80, name);
        EXPECT_STREQ(upper, k.upper);
        dep_free(s.context, upper);
        // Writes just the last part of the name, so a/b/c gives c. The lone slash has no last part
        // and gives the slash itself.
        char *leaf = deisngname(s.context, 0x4, name);
        EXPECT_STREQ(leaf, k.parts.empty() ? "/" : k.parts.back().c_str());
        dep_free(s.context, leaf);
        // The texts written from the name were allocated apart from it and have been freed one by
        // one, and the name itself goes last.
        deisnfree(s.context, name);
    }
    dei_cursor open = dei_cursor_on("\"never closed");
    // Starts as null and is shared by the two failing reads below. The check after them shows that
    // neither leaves a half-built name behind for the caller to free.
    dep_symbol_name *name = nullptr;
    EXPECT_EQ(deiprsname(s.context, s.in(), &open, &name, '/', 0), 1u);
    EXPECT_EQ(s.top(), "1910f885");
    // A part longer than the readers' 511 bytes is refused, never cut.
    const std::string huge(600, 'x');
    dei_cursor big = dei_cursor_on(huge.c_str());
    EXPECT_EQ(deiprsname(s.context, s.in(), &big, &name, '/', 0), 1u);
    // Compares the first eight characters, which are the code, and leaves out the parameters that
    // follow it.
    EXPECT_EQ(s.top().substr(0, 8), "1910f889");
    EXPECT_EQ(name, nullptr);
    dei_cursor continued = dei_cursor_on("x \\");
    // Moves past the x, so that the blank and the backslash are what is left. A backslash at the
    // end of the text gives 2, the same status as a whole command line that wants another.
    ++continued.position;
    EXPECT_EQ(deiprcnt(s.context, s.in(), &continued), 2u);
}

// Calls the keyword readers directly, without running a command, to see which keywords each of
// them takes from the list and what is left over at the end.
TEST(CommandLines, LeftoverKeywordsAndTheBothSelectorAreReported)
{
    Session s(true);
    dei_descriptor *d = decdldcreate(s.context, s.session);
    deipt_request r{};
    r.mask = 0x1;
    r.descriptor = d;
    dei_arglist *args = deiptcreate(s.context, &r);
    dei_cursor k = dei_cursor_on("SPEC BOTH PROC p");
    deikw_request w{};
    w.mask = 0x1 | 0x8;
    w.keyword = dei_kw(4);
    w.parse = deikpnoarg;
    // The extra keyword has to be in the descriptor's table before the text is parsed, because the
    // parse looks its words up there.
    ASSERT_EQ(deiktadd(s.context, s.session, d->keywords, &w), 0u);
    ASSERT_EQ(deicdkwdsparse(s.context, d, s.in(), &k, args), 0u) << s.top();
    // The helpers below work on this copy of the parsed arguments, which is destroyed separately
    // from the argument list it came from.
    ca_list *copy = deiptcopyargs(s.context, args);
    int32_t spec = 0, body = 0;
    // SPEC and BOTH stand in the text together, and the wider one decides: both the specification
    // and the body flag come back as 1.
    ASSERT_EQ(deikpspecbody(s.context, s.session, copy, &spec, &body, 1), 0u);
    EXPECT_EQ(spec, 1);
    EXPECT_EQ(body, 1);
    dei_kwparam *unit = nullptr;
    ASSERT_EQ(deikpprogunitfnd(s.context, s.session, copy, &unit, 0), 0u);
    ASSERT_NE(unit, nullptr);
    uint32_t kinds = 0;
    EXPECT_EQ(deikpputype(s.context, s.session, unit, 1, 1, &kinds), 0u);
    // Asking for both parts of the unit gives two kind bits in one mask, 0x40 and 0x80.
    EXPECT_EQ(kinds, 0xC0u);
    // The unit was found above but not taken out of the list, so it counts as left over. The error
    // names it by the full word PROCEDURE, although PROC was typed.
    EXPECT_EQ(deikpextra(s.context, s.session, copy), 1u);
    EXPECT_EQ(s.top(), "1910a782 PROCEDURE");
    calpdestroy(s.context, copy);
    deiptdestroy(s.context, args);
    // The argument list was made for this descriptor, so the descriptor is destroyed after it.
    deicddestroy(s.context, d);
}

TEST(Help, TheCommandListFitsEightyColumnsAndOneCommandShowsItsPrefix)
{
    Session s(true);
    ASSERT_EQ(s.line(".help"), 0u) << s.top();
    const std::vector<std::string> shown = s.shown();
    ASSERT_GE(shown.size(), 3u);
    // The whole command list is one entry of the output with line ends inside, so it is cut into
    // rows before their widths are checked.
    std::istringstream lines(shown[shown.size() - 2]);
    size_t rows = 0;
    for (std::string line; std::getline(lines, line); ++rows)
        EXPECT_LE(line.size(), 80u) << line;
    EXPECT_GE(rows, 4u);
    // The capitals mark the part that must be typed, so DISConnect stands for "disc". LOG is
    // capital throughout because it needs all three letters, and the blank after it makes sure
    // that the word ends there.
    for (const char *word : {"DISConnect", "REVErt", "REVOke", "Help", "LOG ", "SAve"})
        EXPECT_NE(shown[shown.size() - 2].find(word), std::string::npos) << word;
    // The command asked about may itself be abbreviated: "disa" is enough for disable, and the
    // heading shows the word with its prefix marked.
    ASSERT_EQ(s.line(".help command disa details"), 0u) << s.top();
    const std::vector<std::string> one = s.shown();
    EXPECT_EQ(one[one.size() - 4], "DISAble:");
    for (const std::string &line : one)
        for (std::istringstream in(line); !in.eof();) {
            std::string row;
            std::getline(in, row);
            EXPECT_LE(row.size(), 80u) << row;
        }
    EXPECT_EQ(s.line(".help command frob"), 1u);
    EXPECT_EQ(s.top(), "19047201 FROB");
}

TEST_F(Files, IncludeRunsTheNextFileAfterOneFailsAndRefusesAnUnfinishedOne)
{
    Session s(true);
    // The middle statement fails because the table does not exist. The include still succeeds, and
    // both the rest of this file and the next file are run.
    write("first.qrd", "BEGIN TEXT_IO.PUT_LINE('one'); END;\nDROP TABLE nowhere;\nBEGIN TEXT_IO.PUT_LINE('two'); END;\n");
    // The names in the command have no suffix, and the two files have different ones, so the
    // lookup has to try more than one. The block here is spread over three lines and runs once it
    // is complete.
    write("second.qro", "BEGIN\n  TEXT_IO.PUT_LINE('three');\nEND;\n");
    ASSERT_EQ(s.line(".include file first, second"), 0u) << s.top();
    // Picks out the three expected lines and skips the rest, such as what the failed statement
    // printed, so that their order can be compared by itself.
    std::vector<std::string> said;
    for (const std::string &line : s.shown())
        if (line == "one" || line == "two" || line == "three")
            said.push_back(line);
    EXPECT_EQ(said, (std::vector<std::string>{"one", "two", "three"}));
    // The block has no END, so the file ends while a statement is still open. That is reported as
    // an error and the block is not run.
    write("open.qrd", "BEGIN\n  TEXT_IO.PUT_LINE('never');\n");
    EXPECT_EQ(s.line(".include file open"), 1u);
    EXPECT_EQ(s.top(), "19048682");
    EXPECT_NE(s.shown().back(), "never");
    write("lib.qrl", "x");
    // Given with its suffix, this file is refused with a code of its own, next to the one for an
    // unfinished file.
    EXPECT_EQ(s.line(".include file lib.qrl"), 1u);
    EXPECT_EQ(s.top().substr(0, 8), "19048683");
    EXPECT_EQ(s.line(".include file missing"), 1u);
    EXPECT_EQ(s.top(), "19108682 missing");
    // The echo of an included connect line blanks its password, as the screen does.
    write("conn.qrd", ".connect db \"u/secret@sqlite:d.db\"\n");
    ASSERT_EQ(s.line(".include file conn echo"), 0u) << s.top();
    // Counts the echoed lines with the blanked password. Exactly one is expected, which shows that
    // the line was echoed at all and not simply left out to hide the secret.
    int masked = 0;
    for (const std::string &line : s.shown()) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        masked += line.find(".connect db \"u/********@sqlite:d.db\"") != std::string::npos;
    }
    EXPECT_EQ(masked, 1);
    // The blanking touches what is shown and not what is run: the session is connected afterwards.
    EXPECT_NE(dep_cx(s.session)->connection, nullptr);
}

// A line of a command file longer than the reader's 128-byte pieces is one line.
TEST_F(Files, ALongLineOfACommandFileIsOneCommand)
{
    Session s(true);
    // With the text around the word the line is 432 characters long, so it takes four pieces of
    // 128 to read. Were a piece taken for a whole line, the block would be cut inside its quoted
    // text.
    const std::string word(400, 'z');
    write("long.qrd", "BEGIN TEXT_IO.PUT_LINE('" + word + "'); END;\n");
    ASSERT_EQ(deiinfinterpret(s.context, s.in(), "long"), 0u) << s.top();
    // The text comes back whole as the last entry but one.
    EXPECT_EQ(s.shown()[s.shown().size() - 2], word);
}

TEST_F(Files, LogOfABareNameWritesNameDotLogReplacingOrAppending)
{
    Session s(true);
    // This text must be gone after the first log is closed, which is how replacing is told from
    // appending.
    write("session.log", "old text\n");
    ASSERT_EQ(s.line(".log file session"), 0u) << s.top();
    ASSERT_EQ(s.line("BEGIN TEXT_IO.PUT_LINE('first'); END;"), 0u) << s.top();
    ASSERT_EQ(s.line(".log close"), 0u);
    // The log holds what the commands showed and not the command lines, because line() does not
    // log its own text. The message about closing is missing as well.
    EXPECT_EQ(read("session.log"), "Logging to session.log\nfirst\n");
    // Opens the same file for appending with logging switched off, so what the next block prints
    // reaches the screen and not the file.
    ASSERT_EQ(s.line(".log file session append off"), 0u) << s.top();
    ASSERT_EQ(s.line("BEGIN TEXT_IO.PUT_LINE('unlogged'); END;"), 0u);
    deiin_request on{};
    // The mask names the field to be set. Logging goes on again in the file that is already open,
    // without a new heading in it.
    on.mask = 0x100000;
    on.logging = 1;
    deiinset(s.context, s.in(), &on);
    // The line as the prompt's loop logs it, then what the command shows.
    const std::string connect = ".connect db \"scott/tiger@sqlite:db1\"";
    // Logs the typed line by itself, and the password is blanked on this path too.
    ASSERT_EQ(deiinlog(s.context, s.in(), connect.c_str()), 0u);
    ASSERT_EQ(s.line(connect), 0u) << s.top();
    ASSERT_EQ(s.line(".log close"), 0u);
    EXPECT_EQ(read("session.log"), "Logging to session.log\nfirst\n.connect db \"scott/********@sqlite:db1\"\n"
                                   "Connected to scott@sqlite:db1\n");
}

TEST(Prompts, TheContinuationPromptIsRightAlignedUnderThePrompt)
{
    // Both prompts are eight characters long. The second one puts five blanks before "+> ", so
    // text typed on a continued line starts in the same column as on the first.
    Session s(true);
    EXPECT_EQ(dei_prompt(s.in()), "Quarro> ");
    EXPECT_EQ(dei_continuation_prompt(s.in()), "     +> ");
}

} // namespace

namespace {

// The debugger tests name lines of this text by number: 5 is the loop's test, 6 adds to the total,
// 7 moves the index on and 9 prints. A line put in or taken out would shift their breakpoints. The
// result is the sum of 1 to n, so 4 gives 10 and 3 gives 6.
const char *kSumTo = "PROCEDURE sum_to(n NUMBER) IS\n"
                     "  total NUMBER := 0;\n"
                     "  i NUMBER := 1;\n"
                     "BEGIN\n"
                     "  WHILE i <= n LOOP\n"
                     "    total := total + i;\n"
                     "    i := i + 1;\n"
                     "  END LOOP;\n"
                     "  TEXT_IO.PUT_LINE('total ' || TO_CHAR(total));\n"
                     "END;\n";

struct Debugging : Session {
    Debugging() : Session(true)
    {
        // The checks in a constructor have to be EXPECT, because a failing ASSERT leaves by a
        // return statement that constructors do not allow.
        EXPECT_EQ(line(kSumTo), 0u) << top();
        EXPECT_EQ(line("PROCEDURE twice IS\nBEGIN\n  sum_to(1);\n  sum_to(2);\nEND;"), 0u) << top();
    }
    std::pair<std::string, int32_t> stopped()
    {
        deiin_request r{};
        r.mask = 0x2000;
        if (deiinget(context, in(), &r))
            return {"(not stopped)", 0};
        return {dea_unit_name(context, r.stop_unit, 30), r.stop_line};
    }
    // Looks for an entry that is exactly the text, anywhere in the session's output. A line
    // printed by an earlier command counts as well, so a text that can come more than once needs a
    // narrower search.
    bool said(const std::string &text) const
    {
        const std::vector<std::string> all = shown();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
};

TEST(Debugger, ABreakpointStopsTheRunWhichGoesOnUntilItIsDisabled)
{
    Debugging d;
    ASSERT_EQ(d.line(".break procedure sum_to line 6"), 0u) << d.top();
    EXPECT_EQ(d.shown().back(), "Breakpoint 1 is set at line 6 of SUM_TO");
    ASSERT_EQ(d.line("BEGIN sum_to(4); END;"), 0u) << d.top();
    // Reaching a breakpoint is no failure: the block's line returned 0 with the run still
    // unfinished. The prompt then carries the number of stopped runs.
    EXPECT_EQ(d.shown().back(), "Breakpoint 1: line 6 of SUM_TO");
    EXPECT_EQ(dei_prompt(d.in()), "(debug 1)Quarro> ");
    EXPECT_EQ(d.stopped(), std::make_pair(std::string("SUM_TO"), 6));
    ASSERT_EQ(d.line(".go"), 0u) << d.top();
    EXPECT_EQ(d.shown().back(), "Breakpoint 1: line 6 of SUM_TO");
    // The second time round: the running total of the first pass and the next index.
    ASSERT_EQ(d.line(".show items"), 0u) << d.top();
    const std::vector<std::string> all = d.shown();
    std::vector<std::string> items(all.end() - 4, all.end());
    // The entries may end in a line end, which is cut off before the comparison.
    for (std::string &item : items)
        item.erase(item.find_last_not_of('\n') + 1);
    EXPECT_EQ(items, (std::vector<std::string>{"Parameters and variables:", "TOTAL = 1", "I = 2", "N = 4"}));
    ASSERT_EQ(d.line(".show stack"), 0u) << d.top();
    // The run still has passes of the loop to make. With the breakpoint disabled it goes through
    // them and prints 1 + 2 + 3 + 4, and a further go has no run to act on.
    ASSERT_EQ(d.line(".disable breakpoint 1"), 0u) << d.top();
    ASSERT_EQ(d.line(".go"), 0u) << d.top();
    EXPECT_TRUE(d.said("total 10"));
    EXPECT_EQ(dei_prompt(d.in()), "Quarro> ");
    EXPECT_EQ(d.line(".go"), 1u);
    EXPECT_EQ(d.top(), "191e2b82");
}

// DEBUG, from statements typed while a run is stopped: its variables read and set by name, by
// type, the new values taken by the run when it goes on; a wrong name or type, an IN
// parameter and a record's field are refused.
TEST(Debugger, TheDebugPackageReadsAndSetsTheStoppedRunsVariablesByName)
{
    Debugging d;
    // The package is registered before any block that uses it is compiled.
    ASSERT_EQ(deddbregistericds(d.session), 0);
    ASSERT_EQ(d.line("PROCEDURE probe(n NUMBER, k OUT QRO_INTEGER) IS\n"
                     "  total NUMBER := 2.5;\n"
                     "  word VARCHAR2(6) := 'ab';\n"
                     "  day DATE := TO_DATE('2026-12-30', 'YYYY-MM-DD');\n"
                     "  cnt QRO_INTEGER := 7;\n"
                     "  TYPE pair IS RECORD (a NUMBER, b VARCHAR2(4));\n"
                     "  p pair;\n"
                     "BEGIN\n"
                     "  k := cnt; p.a := 1;\n"
                     "  TEXT_IO.PUT_LINE(TO_CHAR(total) || ' ' || word || ' ' || TO_CHAR(day, 'YYYY-MM-DD') || ' ' ||\n"
                     "                   TO_CHAR(cnt) || ' ' || TO_CHAR(n));\n"
                     "  TEXT_IO.PUT_LINE('p.a ' || TO_CHAR(p.a) || ' p.b ' || p.b);\n"
                     "END;\n"),
              0u) << d.top();
    ASSERT_EQ(d.line(".break procedure probe line 10"), 0u) << d.top();
    ASSERT_EQ(d.line("DECLARE k QRO_INTEGER; BEGIN probe(40, k); TEXT_IO.PUT_LINE('k ' || TO_CHAR(k)); END;"), 0u)
        << d.top();
    ASSERT_EQ(d.stopped(), std::make_pair(std::string("PROBE"), 10));
    // The names are found whatever their case, and a record's field is read with a dot between the
    // two names. The empty field comes back as null, which NVL turns into a word that can be
    // compared.
    ASSERT_EQ(d.line("BEGIN TEXT_IO.PUT_LINE(TO_CHAR(DEBUG.GETN('total')) || '/' || DEBUG.GETC('WORD') || '/' || "
                     "TO_CHAR(DEBUG.GETD('day'), 'DD.MM.YYYY') || '/' || TO_CHAR(DEBUG.GETI('cnt')) || '/' || "
                     "TO_CHAR(DEBUG.GETN('n')) || '/' || TO_CHAR(DEBUG.GETN('P.A')) || '/' || "
                     "NVL(DEBUG.GETC('p.b'), 'null')); END;"),
              0u) << d.top();
    EXPECT_TRUE(d.said("2.5/ab/30.12.2026/7/40/1/null"));
    ASSERT_EQ(d.line("BEGIN DEBUG.SETN('TOTAL', 12.75); DEBUG.SETC('word', 'wxyz'); "
                     "DEBUG.SETD('day', TO_DATE('1999-01-02', 'YYYY-MM-DD')); DEBUG.SETI('cnt', -3); END;"),
              0u) << d.top();
    // Refused: no such variable, another type, an IN parameter, a text past the declared length.
    const std::pair<const char *, const char *> wrong[] = {{"DEBUG.SETN('nothing', 1)", "-302000"},
                                                            {"DEBUG.SETC('total', 'x')", "-302000"},
                                                            {"DEBUG.SETN('n', 1)", "-302000"},
                                                            {"DEBUG.SETN('p.a', 1)", "-302000"},
                                                            {"DEBUG.SETC('word', 'seven!!')", "-6502"}};
    for (const auto &[call, code] : wrong) {
        // Four of the refusals print the same text, so the search starts at the entries added by
        // this call. An earlier refusal would otherwise pass for the present one.
        const size_t before = d.shown().size();
        d.line(std::string("BEGIN ") + call + "; EXCEPTION WHEN OTHERS THEN TEXT_IO.PUT_LINE('refused ' || "
                                                 "TO_CHAR(SQLCODE)); END;");
        const std::vector<std::string> now = d.shown();
        EXPECT_NE(std::find(now.begin() + before, now.end(), std::string("refused ") + code), now.end()) << call;
    }
    ASSERT_EQ(d.line(".go"), 0u) << d.top();
    EXPECT_TRUE(d.said("12.75 wxyz 1999-01-02 -3 40")) << d.shown().back();
    EXPECT_TRUE(d.said("k 7"));
    EXPECT_TRUE(d.said("p.a 1 p.b "));
}

// DEBUG.SUSPEND stops the run that calls it, where it stands, as a breakpoint would; INTERPRET
// hands its text to the interpreter as a command line.
TEST(Debugger, DebugSuspendStopsItsOwnRunAndInterpretRunsACommand)
{
    Debugging d;
    ASSERT_EQ(deddbregistericds(d.session), 0);
    // The lines count here: 4 suspends, 5 adds one to x, 6 sets a breakpoint on 7, and 7 prints.
    // Setting x to 41 during the stop therefore gives 42 at the end.
    ASSERT_EQ(d.line("PROCEDURE halts IS\n  x NUMBER := 1;\nBEGIN\n  DEBUG.SUSPEND;\n  x := x + 1;\n"
                     "  DEBUG.INTERPRET('.break procedure halts line 7');\n  TEXT_IO.PUT_LINE('x ' || TO_CHAR(x));\nEND;\n"),
              0u) << d.top();
    ASSERT_EQ(d.line("BEGIN halts; END;"), 0u) << d.top();
    EXPECT_EQ(dei_prompt(d.in()), "(debug 1)Quarro> ");
    EXPECT_EQ(d.stopped().first, "HALTS");
    ASSERT_EQ(d.line("BEGIN DEBUG.SETN('x', 41); END;"), 0u) << d.top();
    ASSERT_EQ(d.line(".go"), 0u) << d.top();
    // The breakpoint the run's own command set stops it on the next line.
    EXPECT_EQ(d.shown().back(), "Breakpoint 1: line 7 of HALTS");
    ASSERT_EQ(d.line(".go"), 0u) << d.top();
    EXPECT_TRUE(d.said("x 42"));
    EXPECT_EQ(dei_prompt(d.in()), "Quarro> ");
    // A typed block is a run of its own: it stops too, and goes on to its end.
    ASSERT_EQ(d.line("BEGIN DEBUG.SUSPEND; TEXT_IO.PUT_LINE('after'); END;"), 0u) << d.top();
    EXPECT_EQ(dei_prompt(d.in()), "(debug 1)Quarro> ");
    // The text after the suspend has not been printed yet, so the block really stands still in the
    // middle. The check has to come before the go, as said() looks through the whole output.
    EXPECT_FALSE(d.said("after"));
    ASSERT_EQ(d.line(".go"), 0u) << d.top();
    EXPECT_TRUE(d.said("after"));
}

// DEPTI's self-test against the test host's Quarro side: C runs each procedure with IN, IN OUT
// and OUT arguments of every scalar type and prints what comes back, and Quarro calls the C side
// with the same; the transcript is what both sides did.
const char *kDeptiSpec = "PACKAGE DEPTI IS\n"
                         "  PROCEDURE TESTC2QRO;\n  PRAGMA INTERFACE (C, TESTC2QRO, 2049);\n"
                         "  PROCEDURE TESTQRO2C0 (ARG0 VARCHAR2, ARG1 IN OUT VARCHAR2, ARG2 OUT VARCHAR2);\n"
                         "  PRAGMA INTERFACE (C, TESTQRO2C0, 2050);\n"
                         "  PROCEDURE TESTQRO2C1 (ARG0 NUMBER, ARG1 IN OUT NUMBER, ARG2 OUT NUMBER);\n"
                         "  PRAGMA INTERFACE (C, TESTQRO2C1, 2051);\n"
                         "  PROCEDURE TESTQRO2C2 (ARG0 DATE, ARG1 IN OUT DATE, ARG2 OUT DATE);\n"
                         "  PRAGMA INTERFACE (C, TESTQRO2C2, 2052);\n"
                         "  PROCEDURE TESTQRO2C3 (ARG0 BOOLEAN, ARG1 IN OUT BOOLEAN, ARG2 OUT BOOLEAN);\n"
                         "  PRAGMA INTERFACE (C, TESTQRO2C3, 2053);\n"
                         "  PROCEDURE TESTQRO2C4 (ARG0 QRO_INTEGER, ARG1 IN OUT QRO_INTEGER, ARG2 OUT QRO_INTEGER);\n"
                         "  PRAGMA INTERFACE (C, TESTQRO2C4, 2054);\n"
                         "  PROCEDURE TESTQRO2C6 (ARG0 OUT VARCHAR2);\n  PRAGMA INTERFACE (C, TESTQRO2C6, 2056);\n"
                         "  PROCEDURE TESTQRO2C7 (ARG0 OUT NUMBER);\n  PRAGMA INTERFACE (C, TESTQRO2C7, 2057);\n"
                         "  PROCEDURE GETCHAR10 (ARG0 OUT VARCHAR2);\n  PRAGMA INTERFACE (C, GETCHAR10, 2058);\n"
                         "  PROCEDURE TESTC2ENTRYPOINT;\n"
                         "END;\n";

TEST(Depti, ArgumentsPassBothWaysBetweenCAndQuarroAsTheTranscriptShows)
{
    Session d(true);
    ASSERT_EQ(deptiregistericds(d.session), 0);
    for (const char *unit :
         {kDeptiSpec, "PACKAGE BODY DEPTI IS\n  PROCEDURE TESTC2ENTRYPOINT IS BEGIN TEXT_IO.PUT_LINE('entry'); END;\nEND;\n",
          "PROCEDURE TESTC2QRO0 (A0 VARCHAR2, A1 IN OUT VARCHAR2, A2 OUT VARCHAR2) IS\n"
          "BEGIN A1 := NVL(A0, 'was null') || '+'; IF A0 IS NOT NULL THEN A2 := 'ARG2 OUT'; END IF; END;\n",
          "PROCEDURE TESTC2QRO1 (A0 NUMBER, A1 IN OUT NUMBER, A2 OUT NUMBER) IS\n"
          "BEGIN A1 := NVL(A0, -1) + NVL(A1, 0); IF A0 IS NOT NULL THEN A2 := A0 * 2; END IF; END;\n",
          "PROCEDURE TESTC2QRO2 (A0 DATE, A1 IN OUT DATE, A2 OUT DATE) IS\n"
          "BEGIN A1 := NVL(A1, TO_DATE('31-12-99', 'DD-MM-YY')) + 1; IF A0 IS NOT NULL THEN A2 := A0 + 3; END IF; END;\n",
          "PROCEDURE TESTC2QRO3 (A0 BOOLEAN, A1 IN OUT BOOLEAN, A2 OUT BOOLEAN) IS\n"
          "BEGIN A1 := A0 IS NULL; IF A0 IS NOT NULL THEN A2 := NOT A0; END IF; END;\n",
          "PROCEDURE TESTC2QRO4 (A0 QRO_INTEGER, A1 IN OUT QRO_INTEGER, A2 OUT QRO_INTEGER) IS\n"
          "BEGIN A1 := NVL(A1, 7) * 3; IF A0 IS NOT NULL THEN A2 := A0 - 1; END IF; END;\n"})
        ASSERT_EQ(d.line(unit), 0u) << unit << d.top();
    const size_t before = d.shown().size();
    ASSERT_EQ(d.line("BEGIN DEPTI.TESTC2QRO; END;"), 0u) << d.top();
    // The entries carry their own line ends and are joined as they are. The values follow from the
    // procedures above: an integer A0 of 100 and A1 of 101 give 303 and 99, and a null date starts
    // from 31 December 1999 and comes back as the first of January.
    std::string c2qro;
    for (size_t i = before; i < d.shown().size(); ++i)
        c2qro += d.shown()[i];
    // The record step fails in the open: its header, the failure line, then the stack.
    EXPECT_EQ(c2qro.substr(0, c2qro.find("\nDEPTI.TESTC2QRO Failed!\n")),
              "Test passing CHARs when calling Quarro from C\n<- Arg1: ARG0 IN+\n<- Arg2: ARG2 OUT\n"
              "Test passing null CHARs when calling Quarro from C\n<- Arg1: was null+\n<- Arg2:\n"
              "Test passing NUMBERs when calling Quarro from C\n<- Arg1: 201\n<- Arg2: 200\n"
              "Test passing null NUMBERs when calling Quarro from C\n<- Arg1: -1\n<- Arg2: NULL\n"
              "Test passing DATEs when calling Quarro from C\n<- Arg1: 12-DEC-91\n<- Arg2: 04-DEC-91\n"
              "Test passing null DATEs when calling Quarro from C\n<- Arg1: 01-JAN-00\n<- Arg2: NULL\n"
              "Test passing BOOLEANs when calling Quarro from C\n<- Arg1: FALSE\n<- Arg2: FALSE\n"
              "Test passing null BOOLEANs when calling Quarro from C\n<- Arg1: TRUE\n<- Arg2: NULL\n"
              "Test passing QRO_INTEGERs when calling Quarro from C\n<- Arg1: 303\n<- Arg2: 99\n"
              "Test passing null QRO_INTEGERs when calling Quarro from C\n<- Arg1: 21\n<- Arg2: NULL\n"
              "Test passing record when calling Quarro from C\n");
    // The mark has to be looked for by itself, because the cut above takes the whole text when it
    // is not found.
    EXPECT_NE(c2qro.find("\nDEPTI.TESTC2QRO Failed!\n"), std::string::npos) << c2qro;

    // The OUT variables show that an old value does not survive the call: i2 starts as 4 and comes
    // back null, and c2 still holds the first call's text when the second one empties it. The
    // variable i1 has no start value, so C is handed a null for it.
    ASSERT_EQ(d.line("DECLARE c1 VARCHAR2(20) := 'ARG1 IN'; c2 VARCHAR2(20); n1 NUMBER := 5; n2 NUMBER;\n"
                     "  d1 DATE := TO_DATE('02-01-91', 'DD-MM-YY'); d2 DATE; b1 BOOLEAN := TRUE; b2 BOOLEAN;\n"
                     "  i1 QRO_INTEGER; i2 QRO_INTEGER := 4; h VARCHAR2(20); t VARCHAR2(10); n NUMBER;\n"
                     "BEGIN\n"
                     "  DEPTI.TESTQRO2C0('ARG0 IN', c1, c2); TEXT_IO.PUT_LINE('c ' || c1 || '/' || c2);\n"
                     "  c1 := NULL; DEPTI.TESTQRO2C0(NULL, c1, c2); TEXT_IO.PUT_LINE('c ' || c1 || '/' || NVL(c2, 'null'));\n"
                     "  DEPTI.TESTQRO2C1(-7, n1, n2); TEXT_IO.PUT_LINE('n ' || TO_CHAR(n1) || '/' || TO_CHAR(n2));\n"
                     "  DEPTI.TESTQRO2C2(NULL, d1, d2);\n"
                     "  TEXT_IO.PUT_LINE('d ' || TO_CHAR(d1, 'DD-MM-YY') || '/' || TO_CHAR(d2, 'DD-MM-YY'));\n"
                     "  DEPTI.TESTQRO2C3(FALSE, b1, b2); IF NOT b1 AND NOT b2 THEN TEXT_IO.PUT_LINE('b ok'); END IF;\n"
                     "  DEPTI.TESTQRO2C4(3, i1, i2);\n"
                     "  TEXT_IO.PUT_LINE('i ' || TO_CHAR(i1) || '/' || NVL(TO_CHAR(i2), 'null'));\n"
                     "  DEPTI.TESTQRO2C6(h); DEPTI.GETCHAR10(t); DEPTI.TESTQRO2C7(n);\n"
                     "  TEXT_IO.PUT_LINE(h || '/' || t || '/' || TO_CHAR(n));\n"
                     "END;\n"),
              0u) << d.top();
    const std::vector<std::string> all = d.shown();
    for (const char *line : {"-> Arg0: ARG0 IN", "-> Arg1: ARG1 IN", "c ARG1 OUT/ARG2 OUT", "-> Arg0: ",
                             "c ARG1 OUT/null", "-> Arg0: -7", "-> Arg1: 5", "n 111/112", "-> Arg0: NULL",
                             "-> Arg1: 02-JAN-91", "d 15-12-91/25-12-91", "-> Arg0: FALSE", "-> Arg1: TRUE",
                             "b ok", "-> Arg0: 3", "-> Arg1: NULL", "i 111/null", "Hello World/0123456789/69"}) {
        std::string wanted = line;
        // The entry is taken by value so that its line end can be cut off without changing the
        // list. The search covers the whole output, so the order of the lines is not checked.
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](std::string s) {
            s.erase(s.find_last_not_of('\n') + 1);
            return s == wanted;
        })) << line;
    }
}

TEST(Debugger, DebugTriggersRunTheirCodeAndStopTheRunOnlyWhenItRaisesTheBreak)
{
    Debugging d;
    ASSERT_EQ(d.line(".trigger procedure sum_to line 6 code BEGIN TEXT_IO.PUT_LINE('in trigger'); END;"), 0u)
        << d.top();
    EXPECT_EQ(d.shown().back(), "Debug trigger 1 is set at line 6 of SUM_TO");
    ASSERT_EQ(d.line("BEGIN sum_to(3); END;"), 0u) << d.top();
    const std::vector<std::string> all = d.shown();
    // The trigger's line is run once for each pass of the loop, three times for an argument of 3.
    // The code ends normally, so the run goes on to its end and the prompt is the plain one.
    EXPECT_EQ(std::count(all.begin(), all.end(), "in trigger"), 3);
    EXPECT_TRUE(d.said("total 6"));
    EXPECT_EQ(dei_prompt(d.in()), "Quarro> ");
    ASSERT_EQ(d.line(".delete trigger 1"), 0u) << d.top();

    // Code that raises the break exception stops the run where the trigger stands.
    ASSERT_EQ(d.line(".trigger procedure sum_to line 7 code DECLARE stop EXCEPTION; "
                     "PRAGMA EXCEPTION_INIT(stop, -300000); BEGIN RAISE stop; END;"),
              0u)
        << d.top();
    ASSERT_EQ(d.line("BEGIN sum_to(3); END;"), 0u) << d.top();
    // The number 1 was free again after the first trigger was deleted, so the new one has it as
    // well.
    EXPECT_EQ(d.shown().back(), "Debug trigger 1 stopped the run at line 7 of SUM_TO");
    EXPECT_EQ(dei_prompt(d.in()), "(debug 1)Quarro> ");
    // Drops the stopped run before the trigger is deleted, so the next part starts with no run
    // waiting.
    ASSERT_EQ(d.line(".reset"), 0u) << d.top();
    ASSERT_EQ(d.line(".delete trigger 1"), 0u) << d.top();

    // A trigger run on entry into the debugger passes a breakpoint without stopping there.
    ASSERT_EQ(d.line(".break procedure sum_to line 6"), 0u) << d.top();
    // The trigger's code calls the same procedure that holds the breakpoint. Its call prints
    // "total 1" without a second stop, and the prompt afterwards still counts one stopped run, the
    // one with the argument 2.
    ASSERT_EQ(d.line(".trigger debug code BEGIN sum_to(1); END;"), 0u) << d.top();
    EXPECT_EQ(d.shown().back(), "Debug trigger 2 runs on every entry into the debugger");
    ASSERT_EQ(d.line("BEGIN sum_to(2); END;"), 0u) << d.top();
    EXPECT_TRUE(d.said("total 1"));
    EXPECT_EQ(d.stopped(), std::make_pair(std::string("SUM_TO"), 6));
    EXPECT_EQ(dei_prompt(d.in()), "(debug 1)Quarro> ");
    // Code that does not compile makes no trigger and takes no number.
    EXPECT_EQ(d.line(".trigger eachline code BEGIN nowhere; END;"), 1u);
    EXPECT_EQ(d.top(), "19053882");
}

TEST(Debugger, ShowListsUnitsActionsLibrariesAndTheStackAndListShowsTheStopLine)
{
    Debugging d;
    // Runs a command that must succeed and gives back the entries it added, so the lists below can
    // be compared whole.
    const auto after = [&](const std::string &command) {
        const size_t before = d.shown().size();
        EXPECT_EQ(d.line(command), 0u) << command << ": " << d.top();
        const std::vector<std::string> all = d.shown();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    };
    ASSERT_EQ(d.line(".break procedure sum_to line 6"), 0u) << d.top();
    ASSERT_EQ(d.line(".trigger eachline code BEGIN NULL; END;"), 0u) << d.top();
    // The trigger on every line is disabled before anything is run, yet it still appears in the
    // list of actions. The list of breakpoints leaves it out.
    ASSERT_EQ(d.line(".disable trigger 2"), 0u) << d.top();
    EXPECT_EQ(after(".show procedures body"),
              (std::vector<std::string>{"Procedure bodies:", "  SUM_TO, Procedure Body", "  TWICE, Procedure Body"}));
    EXPECT_EQ(after(".show breakpoints"),
              (std::vector<std::string>{"Breakpoints:", "  Breakpoint 1: line 6 of Procedure Body SUM_TO"}));
    EXPECT_EQ(after(".show actions"), (std::vector<std::string>{"Debug actions:",
                                                                "  Breakpoint 1: line 6 of Procedure Body SUM_TO",
                                                                "  Debug trigger 2: before every line"}));
    EXPECT_EQ(after(".show libraries"), (std::vector<std::string>{"Attached libraries:", "Open libraries:"}));
    // Without a keyword the command succeeds and prints nothing.
    EXPECT_EQ(after(".show"), std::vector<std::string>{});

    ASSERT_EQ(d.line("BEGIN twice; END;"), 0u) << d.top();
    const std::vector<std::string> stack = after(".show stack");
    ASSERT_EQ(stack.size(), 3u) << testing::PrintToString(stack);
    EXPECT_EQ(stack[2].substr(0, 3), "#2 ");
    EXPECT_NE(stack[2].find(", line 6"), std::string::npos) << stack[2];
    const std::vector<std::string> reversed = after(".show stack reverse");
    EXPECT_EQ(reversed, std::vector<std::string>(stack.rbegin(), stack.rend()));
    // The list command shows the stop place's line through the instance's list routine.
    const std::vector<std::string> listed = after(".list stop");
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [](const std::string &l) {
        return l.find("total := total + i;") != std::string::npos;
    })) << testing::PrintToString(listed);
    // The scope moves one frame towards frame 0, to the caller's line, and lists it.
    const std::vector<std::string> moved = after(".scope scope up");
    EXPECT_TRUE(std::any_of(moved.begin(), moved.end(), [](const std::string &l) {
        return l.find("sum_to(1);") != std::string::npos;
    })) << testing::PrintToString(moved);
    const std::vector<std::string> scoped = after(".show scope");
    EXPECT_EQ(scoped.size(), 2u) << testing::PrintToString(scoped);
    // The frames run from 0 to 2 here, so 9 does not exist.
    EXPECT_EQ(d.line(".scope scope frame 9"), 1u);
    caxerclear(d.context);
    EXPECT_EQ(d.line(".scope"), 1u);
    EXPECT_EQ(d.top(), "19044981");
}

TEST(Debugger, StepsCountLinesAndAStepOverACallStopsAtABreakpointInside)
{
    Debugging d;
    ASSERT_EQ(d.line(".break procedure sum_to line 6"), 0u) << d.top();
    ASSERT_EQ(d.line("BEGIN sum_to(4); END;"), 0u) << d.top();
    // With the breakpoint out of the way, the stops that follow come from the steps alone.
    ASSERT_EQ(d.line(".disable breakpoint 1"), 0u) << d.top();
    // Three lines on from line 6 (the loop's test on line 5 is no line of its own): 7, 6, 7.
    ASSERT_EQ(d.line(".step count 3"), 0u) << d.top();
    EXPECT_EQ(d.shown().back(), "Stopped at line 7 of SUM_TO");
    ASSERT_EQ(d.line(".step"), 0u) << d.top();
    EXPECT_EQ(d.stopped(), std::make_pair(std::string("SUM_TO"), 6));
    ASSERT_EQ(d.line(".reset"), 0u) << d.top();
    EXPECT_EQ(dei_prompt(d.in()), "Quarro> ");

    ASSERT_EQ(d.line(".break procedure twice line 3"), 0u) << d.top();
    ASSERT_EQ(d.line(".enable breakpoint 1"), 0u) << d.top();
    ASSERT_EQ(d.line("BEGIN twice; END;"), 0u) << d.top();
    EXPECT_EQ(d.stopped(), std::make_pair(std::string("TWICE"), 3));
    ASSERT_EQ(d.line(".step over"), 0u) << d.top();
    EXPECT_EQ(d.stopped(), std::make_pair(std::string("SUM_TO"), 6));
    EXPECT_EQ(dea_of(d.session)->step->enabled, 0);
    ASSERT_EQ(d.line(".disable breakpoint 1"), 0u) << d.top();
    ASSERT_EQ(d.line(".step out"), 0u) << d.top();
    // Stepping out finishes the inner call and stops at the caller's next line, which is the
    // second call.
    EXPECT_EQ(d.stopped(), std::make_pair(std::string("TWICE"), 4));
    // Over the last call the run ends: no step stays armed.
    ASSERT_EQ(d.line(".step over"), 0u) << d.top();
    EXPECT_TRUE(d.said("total 3"));
    EXPECT_EQ(d.stopped().first, "(not stopped)");
    EXPECT_EQ(dea_of(d.session)->step->enabled, 0);
}

// The runtime calls the hook only at lines an action waits for: an action made or enabled
// while a run is stopped is waited for from there on, and one disabled is passed.
TEST(Debugger, ABreakpointSetWhileStoppedIsReachedAndADisabledOneIsPassed)
{
    Debugging d;
    ASSERT_EQ(d.line(".break procedure sum_to line 6"), 0u) << d.top();
    ASSERT_EQ(d.line("BEGIN sum_to(3); END;"), 0u) << d.top();
    EXPECT_EQ(d.stopped(), std::make_pair(std::string("SUM_TO"), 6));
    ASSERT_EQ(d.line(".break procedure sum_to line 9"), 0u) << d.top();
    ASSERT_EQ(d.line(".disable breakpoint 1"), 0u) << d.top();
    ASSERT_EQ(d.line(".go"), 0u) << d.top();
    EXPECT_EQ(d.stopped(), std::make_pair(std::string("SUM_TO"), 9));
    EXPECT_FALSE(d.said("total 6"));
    ASSERT_EQ(d.line(".enable breakpoint 1"), 0u) << d.top();
    ASSERT_EQ(d.line(".go"), 0u) << d.top();
    EXPECT_TRUE(d.said("total 6"));
    // A second run stops at the line enabled again.
    ASSERT_EQ(d.line("BEGIN sum_to(2); END;"), 0u) << d.top();
    EXPECT_EQ(d.stopped(), std::make_pair(std::string("SUM_TO"), 6));
    ASSERT_EQ(d.line(".reset"), 0u) << d.top();
}

TEST(Debugger, ResetKeepsTheOldestRunsItIsTold)
{
    Debugging d;
    ASSERT_EQ(d.line(".break procedure sum_to line 6"), 0u) << d.top();
    // The runs are started while the earlier ones are still stopped, so they pile up and the
    // prompt counts three.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(d.line("BEGIN sum_to(2); END;"), 0u) << d.top();
    EXPECT_EQ(dei_prompt(d.in()), "(debug 3)Quarro> ");
    EXPECT_EQ(d.line(".reset keep 4"), 1u);
    EXPECT_EQ(d.top(), "19051901");
    // Keeping as many runs as there are drops none and is still a success, while asking for four
    // was an error.
    ASSERT_EQ(d.line(".reset keep 3"), 0u) << d.top();
    EXPECT_EQ(d.shown().back(), "Stopped runs kept: 3");
    // A negative number is taken from the count: three runs less one leaves two.
    ASSERT_EQ(d.line(".reset keep -1"), 0u) << d.top();
    EXPECT_EQ(d.shown().back(), "Stopped runs kept: 2");
    EXPECT_EQ(dei_prompt(d.in()), "(debug 2)Quarro> ");
    ASSERT_EQ(d.line(".reset"), 0u) << d.top();
    // With nothing left to drop, the same command is an error.
    EXPECT_EQ(d.line(".reset"), 1u);
    EXPECT_EQ(d.top(), "19051902");
}

TEST(Debugger, ActionNumbersAreReusedAndOnlyLinesThatCanStopTakeOne)
{
    Debugging d;
    for (int line : {6, 7, 9})
        ASSERT_EQ(d.line(".break proc sum_to line " + std::to_string(line)), 0u) << d.top();
    // The loop's test on line 5 is no line a run stops at.
    EXPECT_EQ(d.line(".break proc sum_to line 5"), 1u);
    EXPECT_EQ(d.top(), "19041881");
    // Removes the third breakpoint through the call behind the commands, which frees its number.
    // The next one made gets 3 again and not 4.
    ASSERT_EQ(deaacdestroy(d.context, deaacfind(d.context, dea_of(d.session), 3)), 0u);
    ASSERT_EQ(d.line(".break proc sum_to line 9"), 0u) << d.top();
    EXPECT_EQ(d.shown().back(), "Breakpoint 3 is set at line 9 of SUM_TO");
    // The action used for stepping has the number 0, outside the numbers that are given to
    // breakpoints and triggers.
    EXPECT_EQ(dea_of(d.session)->step->number, 0);
    // Enabling 1, 7, 2: 1 goes on, 7 does not exist, 2 is left as it was.
    ASSERT_EQ(d.line(".disable breakpoint 1, 2"), 0u) << d.top();
    EXPECT_EQ(d.line(".enable breakpoint 1, 7, 2"), 1u);
    EXPECT_EQ(d.top(), "19044681 7");
    EXPECT_EQ(deaacfind(d.context, dea_of(d.session), 1)->enabled, 1);
    // The numbers are handled in the order typed. The first failure ends the work, and what was
    // done before it is not undone.
    EXPECT_EQ(deaacfind(d.context, dea_of(d.session), 2)->enabled, 0);
    // A unit that goes takes its breakpoints with it.
    ASSERT_EQ(deppudestroy(d.context, deppufind(d.session, "SUM_TO", DEP_KIND_ANY)), 0u) << d.top();
    EXPECT_EQ(deaacfind(d.context, dea_of(d.session), 1), nullptr);
    // The three breakpoints all stood in the unit that was destroyed, so the single entry left in
    // the list is none of them.
    EXPECT_EQ(calpnitems(d.context, dea_of(d.session)->actions), 1);
}

} // namespace

namespace {

TEST(Debugger, TheRunCommandRunsACompiledUnitAndRefusesOneWithoutCode)
{
    Debugging d;
    // The procedure is run by name with no block typed around it, and its two calls print their
    // totals as usual.
    ASSERT_EQ(d.line(".run procedure twice"), 0u) << d.top();
    EXPECT_TRUE(d.said("total 1"));
    EXPECT_TRUE(d.said("total 3"));
    const std::string text = "PROCEDURE never IS BEGIN NULL; END;";
    deppu_request r{};
    r.mask1 = 0x1;
    // The field is not const, so the text's constness is cast away. The string stays alive until
    // the end of the test.
    r.main_text = const_cast<char *>(text.c_str());
    r.main_length = static_cast<uint32_t>(text.size());
    // Makes the unit directly from its text, without the command line that would compile it. It
    // can be found by name but has no code to run, and so it gets another error than the unknown
    // unit below.
    ASSERT_NE(deppucreate(d.context, d.session, &r), nullptr);
    EXPECT_EQ(d.line(".run procedure never"), 1u);
    EXPECT_EQ(d.top(), "19057102");
    EXPECT_EQ(d.line(".run procedure nowhere"), 1u);
    EXPECT_EQ(d.top(), "19057101");
}

} // namespace
