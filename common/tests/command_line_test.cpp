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

struct Options {
    ca_context *c;
    ca_list *list;
    std::vector<ca_option *> mine;
    ca_list *allowed = nullptr;
    Options(ca_context *context) : c(context), list(calpcreate(context, 4, nullptr)) {}
    ca_option *add(const char *name, uint16_t flags = 0, int32_t min = 0, int32_t max = 0, const char *def = nullptr)
    {
        auto *o = new ca_option{min, max, const_cast<char *>(name), const_cast<char *>(def), nullptr, nullptr, flags};
        mine.push_back(o);
        calpinsert(c, list, -2, reinterpret_cast<uintptr_t>(o));
        return o;
    }
    std::vector<std::string> values(const char *name)
    {
        std::vector<std::string> out;
        ca_list *v = caclgv(c, list, name);
        for (int32_t i = 0; v && i < v->count; i++)
            out.push_back(reinterpret_cast<const char *>(v->items[i]));
        return out;
    }
    ~Options()
    {
        for (int32_t i = 0; i < list->count; i++) {
            auto *o = reinterpret_cast<ca_option *>(list->items[i]);
            for (int32_t k = 0; o->values && k < o->values->count; k++)
                c->free(c, reinterpret_cast<void *>(o->values->items[k]));
            if (o->values)
                calpdestroy(c, o->values);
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
        std::tuple<uint32_t, uint32_t, std::string> r{e->code, e->where, e->option ? e->option->name : ""};
        cacledestroy(c, e);
        return r;
    }
};

TEST_F(CommandLine, JoiningArgumentVectors)
{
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
        EXPECT_EQ(parse(o, "a="), std::make_tuple(0u, 0u, std::string()));
        EXPECT_EQ(o.values("a"), std::vector<std::string>{""});
    }
}

TEST_F(CommandLine, MultiByteWordsAndValues)
{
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
    EXPECT_EQ(parse(p, "\u00e9tat=pr\u00eat"), std::make_tuple(0u, 0u, std::string()));
    EXPECT_EQ(p.values("\u00e9Tat"), std::vector<std::string>{"pr\u00eat"});
}

TEST_F(CommandLine, EachErrorNumber)
{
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

}  // namespace
