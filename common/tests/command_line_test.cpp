// The command-line parser: joining argument vectors, keyword and positional values, each
// error number, command files merged into the line's options, and defaults.
#include "ca_cmdline.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Holds the options of one parse. The list is what the parser sees and may extend, while mine
// remembers the options allocated here. An object must be destroyed before its context, which a
// local in a test body is.
struct Options {
    ca_context *c;
    ca_list *list;
    std::vector<ca_option *> mine;
    ca_list *allowed = nullptr;
    Options(ca_context *context) : c(context), list(calpcreate(context, 4, nullptr)) {}
    // The order of the add calls is the order in which positional values are handed out. The
    // option keeps the name and default pointers as given, so those strings must outlive it.
    ca_option *add(const char *name, uint16_t flags = 0, int32_t min = 0, int32_t max = 0, const char *def = nullptr)
    {
        auto *o = new ca_option{min, max, const_cast<char *>(name), const_cast<char *>(def), nullptr, nullptr, flags};
        mine.push_back(o);
        calpinsert(c, list, -2, reinterpret_cast<uintptr_t>(o));
        return o;
    }
    // An option without values gives a null list and so an empty vector, which differs from a
    // vector holding one empty string, the result of "a=".
    std::vector<std::string> values(const char *name)
    {
        std::vector<std::string> out;
        ca_list *v = caclgv(c, list, name);
        for (int32_t i = 0; v && i < v->count; i++)
            out.push_back(reinterpret_cast<const char *>(v->items[i]));
        return out;
    }
    // Values come from the context's allocator and are freed through it. The loop reads the
    // options, so those in mine may be deleted only after it.
    ~Options()
    {
        for (int32_t i = 0; i < list->count; i++) {
            auto *o = reinterpret_cast<ca_option *>(list->items[i]);
            for (int32_t k = 0; o->values && k < o->values->count; k++)
                c->free(c, reinterpret_cast<void *>(o->values->items[k]));
            if (o->values)
                calpdestroy(c, o->values);
            // Options the parser added for unknown keywords own their name and their memory
            // through the context, while those from add() came from new and are deleted below.
            // Mixing the two would free memory with the wrong allocator.
            if (o->flags & CACL_ADDED) {
                c->free(c, o->name);
                c->free(c, o);
            }
        }
        for (ca_option *o : mine)
            delete o;
        calpdestroy(c, list);
    }
};

struct CommandLine : ::testing::Test {
    ca_context *c = caxcreate(nullptr);
    ~CommandLine() override { caxdestroy(c); }
    // The joined line belongs to the caller, so it is copied before being released through the
    // context. The first argument is the program name and does not appear in the result.
    std::string join(std::vector<const char *> argv)
    {
        char *line = caclmo(c, static_cast<int>(argv.size()), argv.data());
        std::string out = line;
        c->free(c, line);
        return out;
    }
    // Parses and returns {error code, where, option name or ""}.
    std::tuple<uint32_t, uint32_t, std::string> parse(Options &o, const char *line, int unknown = 0)
    {
        ca_parse_error *e = caclps(c, line, o.list, unknown);
        if (!e)
            return {0, 0, ""};
        // The code, position and name are copied out before cacledestroy, as the error must not be
        // read after that call.
        std::tuple<uint32_t, uint32_t, std::string> r{e->code, e->where, e->option ? e->option->name : ""};
        cacledestroy(c, e);
        return r;
    }
};

TEST_F(CommandLine, JoiningArgumentVectors)
{
    // Plain values get single quotes, so that they come back from the parser as one value. A list
    // in parentheses and a value already in double quotes pass unchanged.
    EXPECT_EQ(join({"prog", "userid=u1", "destype=file", "abc"}), " userid='u1'  destype='file'  'abc'");
    EXPECT_EQ(join({"prog"}), "");
    EXPECT_EQ(join({"prog", "(a,b)"}), " (a,b)");
    EXPECT_EQ(join({"prog", "desname=\"my file\""}), " desname=\"my file\"");
    // Command-file lines are split at white space; a carriage return is white space too.
    const char *argv[] = {"prog", "a=1\r b"};
    char *line = caclmoc(c, 2, argv, 1);
    EXPECT_STREQ(line, " a='1'\r 'b'");
    c->free(c, line);
}

TEST_F(CommandLine, KeywordsAndPositions)
{
    {
        Options o(c);
        o.add("report");
        o.add("userid");
        EXPECT_EQ(parse(o, "report=x.rdf userid=u1"), std::make_tuple(0u, 0u, std::string()));
        EXPECT_EQ(o.values("report"), std::vector<std::string>{"x.rdf"});
        EXPECT_EQ(o.values("USERID"), std::vector<std::string>{"u1"});
    }
    {
        Options o(c);
        o.add("report");
        o.add("userid");
        // caclpa takes the argument vector directly and skips the program name, so x.rdf goes to
        // the first option added and u1 to the second.
        const char *argv[] = {"prog", "x.rdf", "u1"};
        ca_parse_error *e = caclpa(c, 3, argv, o.list, 0);
        EXPECT_EQ(e, nullptr);
        EXPECT_EQ(o.values("report"), std::vector<std::string>{"x.rdf"});
        EXPECT_EQ(o.values("userid"), std::vector<std::string>{"u1"});
    }
    {
        Options o(c);
        o.add("a");
        o.add("b");
        // Nothing after the "=" means one empty value, not a missing one. This is also why "a= b"
        // is an error further down: b is then a loose word after a keyword.
        EXPECT_EQ(parse(o, "a="), std::make_tuple(0u, 0u, std::string()));
        EXPECT_EQ(o.values("a"), std::vector<std::string>{""});
    }
}

TEST_F(CommandLine, MultiByteWordsAndValues)
{
    // The character set must be in place before the join and the parse, which both depend on where
    // characters begin and end.
    ASSERT_TRUE(esv_lang_set(c->langp, ESV_CHARSET_UTF8, 79, 0, &c->global));
    EXPECT_EQ(join({"prog", "nom=Zo\u00eb", "\u03b8\u03ad\u03bc\u03b1"}), " nom='Zo\u00eb'  '\u03b8\u03ad\u03bc\u03b1'");
    Options o(c);
    o.add("titre");
    o.add("nom");
    o.add("report");
    EXPECT_EQ(parse(o, "titre=caf\u00e9 nom='Zo\u00eb et \u00e9' report=\u03b8\u03ad\u03bc\u03b1.rdf"),
              std::make_tuple(0u, 0u, std::string()));
    EXPECT_EQ(o.values("titre"), std::vector<std::string>{"caf\u00e9"});
    EXPECT_EQ(o.values("nom"), std::vector<std::string>{"Zo\u00eb et \u00e9"});
    EXPECT_EQ(o.values("report"), std::vector<std::string>{"\u03b8\u03ad\u03bc\u03b1.rdf"});

    // Keywords compare without case character by character.
    Options p(c);
    p.add("\u00c9TAT");
    // In UTF-8 the capital is C3 89 and the small letter C3 A9, so folding ASCII letters alone
    // would not match them. The lookup of the values folds case the same way.
    EXPECT_EQ(parse(p, "\u00e9tat=pr\u00eat"), std::make_tuple(0u, 0u, std::string()));
    EXPECT_EQ(p.values("\u00e9Tat"), std::vector<std::string>{"pr\u00eat"});
}

TEST_F(CommandLine, EachErrorNumber)
{
    // The first row has six values for five options, and the first five suit their options, so the
    // sixth is the sole error. Copies must lie from 1 to 9999, so 0 fails on the range and 3x on
    // the digits. The list for report fails because that option lacks CACL_MANY.
    struct Case {
        const char *line;
        uint32_t code;
        const char *option;
    } cases[] = {
        {"x.rdf u1 5 d default extra", CACL_ERR_POSITIONS, ""},
        {"report=a report=b", CACL_ERR_TWICE, "report"},
        {"dummy=1", CACL_ERR_UNKNOWN, "dummy"},
        {"x.rdf userid=u1 other", CACL_ERR_POSITIONAL, ""},
        {"a= b", CACL_ERR_POSITIONAL, ""},
        {"copies=0", CACL_ERR_VALUE, "copies"},
        {"copies=3x", CACL_ERR_VALUE, "copies"},
        {"mode=fast", CACL_ERR_VALUE, "mode"},
        {"(a,b", CACL_ERR_SYNTAX, ""},
        {"report=(file,printer)", CACL_ERR_MANY, "report"},
        {"userid=?", CACL_ERR_HELP, ""},
        {"-?", CACL_ERR_HELP, ""},
    };
    for (const Case &k : cases) {
        Options o(c);
        o.add("report");
        o.add("userid");
        o.add("copies", CACL_NUMERIC | CACL_RANGE, 1, 9999);
        o.add("a");
        o.add("mode", CACL_ALLOWED | CACL_NOCASE);
        o.mine.back()->allowed = calpcreate(c, 2, nullptr);
        static const char *modes[] = {"default", "bitmap"};
        for (const char *m : modes)
            calpinsert(c, o.mine.back()->allowed, -2, reinterpret_cast<uintptr_t>(m));
        auto [code, where, name] = parse(o, k.line);
        EXPECT_EQ(code, k.code) << k.line;
        EXPECT_EQ(where, 1u) << k.line;
        EXPECT_EQ(name, k.option) << k.line;
        // The Options destructor does not touch the allowed list, so the test releases it, while o
        // still exists to reach it through.
        calpdestroy(c, o.mine.back()->allowed);
    }
}

TEST_F(CommandLine, ValuesListsUnknownKeywordsAndDefaults)
{
    Options o(c);
    o.add("destype", CACL_MANY);
    o.add("copies", CACL_NUMERIC | CACL_RANGE, 1, 9999, "10");
    o.add("mode", CACL_ALLOWED | CACL_NOCASE, 0, 0, "default");
    o.mine.back()->allowed = calpcreate(c, 1, nullptr);
    static const char bitmap[] = "bitmap";
    calpinsert(c, o.mine.back()->allowed, -2, reinterpret_cast<uintptr_t>(bitmap));
    // The last argument, 1, accepts unknown keywords: dummy becomes an option added to the list.
    // The copies option is not given and takes its default of 10. BitMap matches bitmap without
    // case but is stored as it was typed.
    EXPECT_EQ(parse(o, "destype=(file,printer) MODE=BitMap dummy=1", 1), std::make_tuple(0u, 0u, std::string()));
    EXPECT_EQ(o.values("destype"), (std::vector<std::string>{"file", "printer"}));
    EXPECT_EQ(o.values("copies"), std::vector<std::string>{"10"});
    EXPECT_EQ(o.values("mode"), std::vector<std::string>{"BitMap"});
    EXPECT_EQ(o.values("dummy"), std::vector<std::string>{"1"});
    calpdestroy(c, o.mine.back()->allowed);
}

TEST_F(CommandLine, CommandFilesMergeIntoTheLine)
{
    TemporaryFolder folder{"cacl"};
    fs::path dir = folder.path();
    // The newline inside the quotes is part of the value, while the one after a=1 separates two
    // arguments.
    std::ofstream(dir / "good") << "a=1\nb='two\nlines'\n";
    std::ofstream(dir / "positional") << "a=1\nloose\n";
    {
        Options o(c);
        o.add("cmdfile", CACL_COMMAND_FILE);
        o.add("a");
        o.add("b");
        std::string line = "cmdfile=" + (dir / "good").string();
        EXPECT_EQ(parse(o, line.c_str()), std::make_tuple(0u, 0u, std::string()));
        EXPECT_EQ(o.values("a"), std::vector<std::string>{"1"});
        EXPECT_EQ(o.values("b"), std::vector<std::string>{"two\nlines"});
    }
    {
        Options o(c);
        o.add("cmdfile", CACL_COMMAND_FILE);
        o.add("a");
        std::string line = "cmdfile=" + (dir / "positional").string();
        // The word loose follows a keyword and is refused as it would be in the line itself, but
        // the position is 2 here, against the 1 expected for errors in a line without a command
        // file.
        EXPECT_EQ(parse(o, line.c_str()), std::make_tuple(uint32_t(CACL_ERR_POSITIONAL), 2u, std::string()));
    }
    {
        Options o(c);
        o.add("cmdfile", CACL_COMMAND_FILE);
        std::string line = "cmdfile=" + (dir / "missing").string();
        EXPECT_EQ(std::get<0>(parse(o, line.c_str())), uint32_t(CACL_ERR_FILE));
        caxerclear(c);
    }
}

// Values that hold the command text's own syntax: each reaches its keyword as exactly the
// value given, alone, through the join of an argument vector, through a command file written
// with doubled quotes (read with and without quoting of its lines), and as a positional value.
TEST_F(CommandLine, AwkwardValuesStayOneValue)
{
    // The first value would end its own quotes and start a desname keyword if its quote were
    // passed on bare. Others try lists, comments, line ends, outer blanks and the empty text, and
    // one is 600 characters long with a quote inside.
    const std::string values[] = {
        "x' desname='y.pdf", "x' tracefile='/any/path", "it's a b", "O'Brien and sons", "a''b", "\"", "'",
        "a\nb", "a=b c=d", "(x", "x)", "a,b", "\\' userid='u", "-- b", "/* c */", "", " lead",
        "trail ", "\"a\" b=\"c\"", std::string(500, 'q') + "'" + std::string(99, 'z'),
        "\u00e9t\u00e9 l'\u00e9cole"};
    TemporaryFolder folder{"cacl"};
    for (const std::string &v : values) {
        const std::string arg = "p_job=" + v;
        {
            Options o(c);
            o.add("report");
            o.add("desname");
            o.add("tracefile");
            o.add("userid");
            const char *argv[] = {"prog", "report=r", arg.c_str(), "copies=2"};
            char *line = caclmo(c, 4, argv);
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(parse(o, line, 1), std::make_tuple(0u, 0u, std::string())) << line;
            EXPECT_EQ(o.values("p_job"), std::vector<std::string>{v}) << line;
            EXPECT_EQ(o.values("report"), std::vector<std::string>{"r"}) << line;
            EXPECT_EQ(o.values("copies"), std::vector<std::string>{"2"}) << line;
            EXPECT_TRUE(o.values("desname").empty() && o.values("tracefile").empty() && o.values("userid").empty())
                << line;
            // Six options are the four added above plus p_job and copies, which the parser adds as
            // unknown keywords. A higher count would mean that part of the value was taken for a
            // keyword.
            EXPECT_EQ(o.list->count, 6) << line;
            c->free(c, line);
        }
        // Given alone, a text with "=" after a word is a keyword argument, and an empty one
        // adds nothing.
        if (!v.empty() && v.find('=') == std::string::npos) {
            Options o(c);
            o.add("report");
            const char *argv[] = {"prog", v.c_str()};
            // The join has to quote here too: a bare "(x" would be read as a list that is never
            // closed, and "a,b" or a text with blanks must still arrive as one value for report.
            char *line = caclmo(c, 2, argv);
            EXPECT_EQ(parse(o, line), std::make_tuple(0u, 0u, std::string())) << line;
            EXPECT_EQ(o.values("report"), std::vector<std::string>{v}) << line;
            c->free(c, line);
        }
        // Doubling turns it's a b into p_job='it''s a b', the form in which the parser reads two
        // quotes as one.
        std::string doubled = "p_job='";
        for (char ch : v)
            doubled += ch == '\'' ? std::string("''") : std::string(1, ch);
        const fs::path file = folder.path() / "cmd";
        // The value stands between two plain arguments, so one that ended too early or too late
        // would disturb copies. The file is rewritten for each value and closed at the end of the
        // statement.
        std::ofstream(file) << "report=r\n" << doubled << "'\ncopies=2\n";
        for (int quote_lines = 0; quote_lines < 2; quote_lines++) {
            Options o(c);
            o.add("cmdfile", CACL_COMMAND_FILE);
            const std::string line = "cmdfile=" + file.string();
            ca_parse_error *e = caclpsq(c, line.c_str(), o.list, 1, quote_lines);
            EXPECT_EQ(e, nullptr) << doubled << " quoting " << quote_lines;
            cacledestroy(c, e);
            EXPECT_EQ(o.values("p_job"), std::vector<std::string>{v}) << doubled << " quoting " << quote_lines;
            EXPECT_EQ(o.values("report"), std::vector<std::string>{"r"});
            EXPECT_EQ(o.values("copies"), std::vector<std::string>{"2"});
            // The four are cmdfile, which was added here, and report, p_job and copies, which came
            // from the file.
            EXPECT_EQ(o.list->count, 4);
        }
    }
}

// A user's own quoting and lists keep their meaning in the join; the quoted forms are taken
// by the parser's rule for a string, with the doubled quote as its escape.
TEST_F(CommandLine, UserQuotingAndListsInTheJoin)
{
    EXPECT_EQ(join({"prog", "p=it's"}), " p='it''s'");
    // A value that is already one well-formed quoted string is left alone. The next one also
    // begins and ends with a quote, but its inner quotes are not doubled, so it is taken as plain
    // text: the whole is quoted and its four quotes are doubled.
    EXPECT_EQ(join({"prog", "p='it''s'"}), " p='it''s'");
    EXPECT_EQ(join({"prog", "p='x' desname='y'"}), " p='''x'' desname=''y'''");
    // List items are quoted one by one and only where needed: x=y gets quotes because of its "=",
    // while file stays bare.
    EXPECT_EQ(join({"prog", "destype=(file,'a b',x=y)"}), " destype=(file,'a b','x=y')");
    // The text before the "=" holds a blank and so is no keyword; the whole argument becomes one
    // positional value.
    EXPECT_EQ(join({"prog", "a b=c"}), " 'a b=c'");
    Options o(c);
    o.add("destype", CACL_MANY);
    o.add("p");
    EXPECT_EQ(parse(o, " destype=(file,'a b','x=y')  p='it''s'"), std::make_tuple(0u, 0u, std::string()));
    EXPECT_EQ(o.values("destype"), (std::vector<std::string>{"file", "a b", "x=y"}));
    EXPECT_EQ(o.values("p"), std::vector<std::string>{"it's"});
    // A command-file line's values are split at white space; a quote opened on one line and
    // closed on a later one is one value holding the line ends.
    const char *argv[] = {"prog", "a=it's b='c d'"};
    // The quote in it's stands inside a word, so it is data and gets doubled, whereas the quotes
    // around c d enclose the value and keep its blank from splitting it.
    char *line = caclmoc(c, 2, argv, 1);
    EXPECT_STREQ(line, " a='it''s' b='c d'");
    c->free(c, line);
    TemporaryFolder folder{"cacl"};
    // The value of a covers three lines and b follows on the line where it closes, so reading must
    // go on after the closing quote. The 3000 characters of c check that a long line arrives
    // whole.
    std::ofstream(folder.path() / "cmd") << "a='one\ntwo''s\nthree' b=x\n" << "c=" << std::string(3000, 'w') << "\n";
    Options q(c);
    q.add("cmdfile", CACL_COMMAND_FILE);
    const std::string text = "cmdfile=" + (folder.path() / "cmd").string();
    ca_parse_error *e = caclpsq(c, text.c_str(), q.list, 1, 1);
    EXPECT_EQ(e, nullptr);
    cacledestroy(c, e);
    EXPECT_EQ(q.values("a"), std::vector<std::string>{"one\ntwo's\nthree"});
    EXPECT_EQ(q.values("b"), std::vector<std::string>{"x"});
    EXPECT_EQ(q.values("c"), std::vector<std::string>{std::string(3000, 'w')});
}

}  // namespace
