// The command-line splitters (program entry, run-request words), the split of a run request
// into its keywords, and the report server's configuration file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "runctl.h"
#include "temporary_folder.h"

namespace {

// Runs the splitter on a private writable copy and copies the words out as strings before that
// buffer goes away. A negative count becomes the single marker element, so a test can tell
// overflow from an empty line.
std::vector<std::string> entry_split(std::string line)
{
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    char *argv[SVC_MAX_ARGS] = {};
    // The words start at slot 1 and the returned count includes slot 0, which stays null here; an
    // empty line therefore yields no words and 63 words give a count of 64.
    const int32_t count = svc_split_command_line(text.data(), argv, 1, SVC_MAX_ARGS);
    std::vector<std::string> out;
    for (int32_t i = 1; i < count; ++i)
        out.push_back(argv[i]);
    if (count < 0)
        out.push_back("<too many>");
    return out;
}

TEST(CommandLineSplit, QuotesAndBackslashesOfTheProgramEntry)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(entry_split(""), V{});
    EXPECT_EQ(entry_split("  a\t b  "), (V{"a", "b"}));
    EXPECT_EQ(entry_split("desname=\"my file.pdf\" x"), (V{"desname=my file.pdf", "x"}));
    EXPECT_EQ(entry_split(R"(a\"b)"), V{R"(a"b)"});            // one backslash: literal quote
    EXPECT_EQ(entry_split(R"(a\\\"b)"), V{R"(a\"b)"});         // three: a backslash and a quote
    EXPECT_EQ(entry_split(R"(a\\"b c")"), V{R"(a\b c)"});      // two: a backslash, then quoting
    // A backslash that is not followed by a quote stays as it is, and an empty pair of quotes
    // still makes an argument.
    EXPECT_EQ(entry_split(R"(a\b "")"), (V{R"(a\b)", ""}));
    EXPECT_EQ(entry_split(R"("a""b" c)"), (V{"ab", "c"}));
    std::string many;
    // With slot 0 taken, 63 words are the most that fit. The trailing blank starts no word, so
    // only the added "y" goes over the limit.
    for (int i = 0; i < 63; ++i)
        many += "x ";
    EXPECT_EQ(entry_split(many).size(), 63u);
    EXPECT_EQ(entry_split(many + "y").back(), "<too many>");
}

TEST(CommandLineSplit, RunRequestWordsKeepTheirQuotes)
{
    std::string text = R"(title='a b' x a\'b "q r" c\\ d)";
    char *words[8];
    // Passes the capacity of words in and brings the number of words found back out, here 6.
    int32_t count = 8;
    ASSERT_EQ(cmdl_split_words(text.data(), &count, words), 0);
    std::vector<std::string> got(words, words + count);
    // An escaped quote opens no quoted part, so the blank after b still splits; the doubled
    // backslash does not escape the blank before d.
    EXPECT_EQ(got, (std::vector<std::string>{"title='a b'", "x", R"(a\'b)", "\"q r\"", R"(c\\)", "d"}));
}

// Owns the context and the values split with it. The values start zeroed because split frees them
// before the first use too, and the destructor frees them while their context still exists.
// Strings read from values last only until the next split.
struct Request {
    ca_context *ca = caxcreate(nullptr);
    run_request_values values{};
    ~Request()
    {
        cmdl_free_run_request(ca, &values);
        caxdestroy(ca);
    }
    uint32_t split(const std::string &line)
    {
        cmdl_free_run_request(ca, &values);
        return cmdl_split_run_report_args(ca, line.c_str(), &values);
    }
};

TEST(RunRequest, SplitsTheKeywordsItPassesOn)
{
    Request r;
    // A bare slash counts as no user id, the same as leaving the keyword out.
    EXPECT_EQ(r.split("report=a userid=/"), RR_NO_USERID);
    EXPECT_EQ(r.split("report=a"), RR_NO_USERID);
    EXPECT_EQ(r.split("module=x userid=s/t"), 0u);
    EXPECT_EQ(r.split("userid=s/t destype=file"), RR_NO_REPORT);
    EXPECT_EQ(r.split("report=a report=b"), RR_REJECTED);
    // Keywords match in either case, the quotes around a value are dropped, and P_1, which has no
    // field checked here, does not make the request fail.
    ASSERT_EQ(r.split("REPORT=a USERID=s/t SERVER=srv BACKGROUND=yes DESTYPE=file DESNAME='a b.pdf' P_1=2"), 0u);
    EXPECT_STREQ(r.values.server, "srv");
    EXPECT_STREQ(r.values.background, "yes");
    EXPECT_STREQ(r.values.destype, "file");
    EXPECT_STREQ(r.values.desname, "a b.pdf");
    EXPECT_EQ(r.values.errfile, nullptr);
    TemporaryFolder dir("run-request");
    // Settings in the command file, one to a line, count as if given in the request itself.
    std::ofstream(dir.file("more.txt")) << "desname=b.pdf\nserver=other\n";
    ASSERT_EQ(r.split("report=a userid=s/t cmdfile=" + dir.file("more.txt")), 0u);
    EXPECT_STREQ(r.values.desname, "b.pdf");
    EXPECT_STREQ(r.values.server, "other");
}

struct Config {
    TemporaryFolder dir{"server-config"};
    ca_context *ca = caxcreate(nullptr);
    eng_server_config c{};
    ~Config()
    {
        eng_free_server_config(ca, &c);
        caxdestroy(ca);
    }
    int32_t read(const std::string &text)
    {
        eng_free_server_config(ca, &c);
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the read; binary mode keeps the test's line ends.
        std::ofstream(dir.file("srv.zqn"), std::ios::binary) << text;
        return eng_read_server_config(ca, "srv", dir.str().c_str(), &c);
    }
};

TEST(ServerConfig, DefaultsChecksAndRanges)
{
    Config f;
    // A missing file is no error: the defaults are filled in, with the cache folder placed under
    // the given directory.
    EXPECT_EQ(eng_read_server_config(f.ca, "none", f.dir.str().c_str(), &f.c), 0);
    EXPECT_EQ(f.c.englife, 50u);
    EXPECT_EQ(std::string(f.c.cachedir), f.dir.str() + "/cache");
    // An explicit zero becomes 200, not the 50 that applies without a file.
    ASSERT_EQ(f.read("englife=0"), 0);
    EXPECT_EQ(f.c.englife, 200u);
    EXPECT_EQ(f.c.maxconnect, 20u);
    // Only the minimum is given, yet the maximum and initial counts come out as 3 too. The last
    // line needs no line end.
    ASSERT_EQ(f.read("minengine=3\r\nsourcedir=/src"), 0);
    EXPECT_EQ(f.c.maxengine, 3u);
    EXPECT_EQ(f.c.initengine, 3u);
    EXPECT_STREQ(f.c.sourcedir, "/src");
    EXPECT_EQ(f.read("maxengine=0"), 185);
    EXPECT_EQ(f.read("maxconnect=1"), 184);
    // An out-of-range value, an unknown keyword and an identifier that is not exactly 32
    // characters long share one code.
    EXPECT_EQ(f.read("security=4"), 181);
    EXPECT_EQ(f.read("nosuch=1"), 181);
    EXPECT_EQ(f.read("identifier=" + std::string(31, 'i')), 181);
    EXPECT_EQ(f.read("identifier=" + std::string(33, 'i')), 181);
    ASSERT_EQ(f.read("identifier=" + std::string(32, 'i')), 0);
    // Compares by length, so the check does not rely on a terminator after the 32 characters.
    EXPECT_EQ(std::string(f.c.identifier, 32), std::string(32, 'i'));
}

// A file longer than one read buffer is read whole: a setting at its end still counts.
TEST(ServerConfig, IsReadWhole)
{
    Config f;
    ASSERT_EQ(f.read(std::string(3000, '\n') + "englife=7\nmaxidle=9"), 0);
    EXPECT_EQ(f.c.englife, 7u);
    EXPECT_EQ(f.c.maxidle, 9u);
}

} // namespace
