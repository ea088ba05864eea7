// The request's decoding, the repeated parameters and the commands built from key maps.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "sarkwell.h"
#include "temporary_folder.h"

namespace {

// Checks a request's way from raw text to a report command: decoding, dropping repeated names and
// building from a key map. decode runs the first two steps and copies what is left into strings,
// or returns an empty list and hands back the error code when decoding fails. The table of
// build_case rows runs all three steps, each on its own copy of the request because the decoder
// takes a writable buffer. The last two Map tests make the whole trip in one call, with the map
// named by an environment variable that the process shares, so they clear it again.
std::vector<std::string> decode(std::string request, int32_t *code = nullptr)
{
    cgi_parameters p;
    const int32_t e = cgi_url_decode(request.data(), &p);
    if (code)
        *code = e;
    std::vector<std::string> out;
    if (e == 0) {
        cgi_drop_duplicates(&p);
        for (int32_t i = 0; i < p.count; ++i)
            out.emplace_back(p.items[i]);
    }
    return out;
}

TEST(Decode, SplitsAndUnescapes)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(decode("a+b&c=d"), (V{"a b", "c=d"}));
    // Without an & the + separates parameters; with one, as above, it stands for a blank. An
    // escaped %2B stays a plus in both forms.
    EXPECT_EQ(decode("a+b"), (V{"a", "b"}));
    EXPECT_EQ(decode("a%2Bb&c"), (V{"a+b", "c"}));
    EXPECT_EQ(decode("%2B"), (V{"+"}));
    // Names match without regard to case and the later value stays. The dropped X=1 leaves an
    // empty string in its slot, so the parameters after it keep their places.
    EXPECT_EQ(decode("key&X=1&x=2"), (V{"key", "", "x=2"}));
    EXPECT_EQ(decode(""), (V{""}));
    // The text is split before it is unescaped, so an escaped & is part of a name and separates
    // nothing.
    EXPECT_EQ(decode("k&a%26b=1"), (V{"k", "a&b=1"}));
    // Two parameters of the same 130-letter name both stay, unlike X and x above.
    const std::string long_name(130, 'n');
    EXPECT_EQ(decode("k&" + long_name + "=1&" + long_name + "=2"), (V{"k", long_name + "=1", long_name + "=2"}));
    // A percent sign needs two hex digits after it: g and z are none, and "a%" and "a%2" end too
    // early.
    for (const char *bad : {"%4g", "a%", "a%2", "%zz&b"}) {
        int32_t code = 0;
        decode(bad, &code);
        EXPECT_EQ(code, CGI_BAD_ESCAPE) << bad;
    }
    // A NUL would cut a value short unseen; no control character is a value.
    for (const char *bad : {"k&p=a%00b", "k&p=%0A", "k&p=%1f", "k&p=%7F", "k&p=a\tb", "k%00&p=1", "k&p%0D=1"}) {
        int32_t code = 0;
        decode(bad, &code);
        EXPECT_EQ(code, CGI_BAD_VALUE) << bad;
    }
    EXPECT_STREQ(cgi_fixed_text(CGI_BAD_VALUE), "Your URL contains a value that cannot be passed on.");
    // The key and p1 to p127 make exactly 128 parameters, the most that is accepted. The single &
    // added further down opens an empty 129th, and that already counts as one too many.
    std::string many = "k";
    for (int i = 1; i < 128; ++i)
        many += "&p" + std::to_string(i) + "=1";
    // Starts at -1 so that the 0 expected below can only come from the decoder.
    int32_t code = -1;
    EXPECT_EQ(decode(many, &code).size(), 128u);
    EXPECT_EQ(code, 0);
    decode(many + "&", &code);
    EXPECT_EQ(code, CGI_TOO_MANY);
    EXPECT_STREQ(cgi_fixed_text(CGI_TOO_MANY), "Your URL contains too many parameters.");
    EXPECT_STREQ(cgi_fixed_text(CGI_BAD_ESCAPE), "Your URL contains badly-formed escapes.");
}

// One row: the request, the map to look in, the expected result code and the command. The command
// is compared only when the code is 0, so the refused rows leave it empty.
struct build_case {
    const char *request, *map;
    int32_t code;
    const char *command;
};

class Build : public ::testing::TestWithParam<build_case> {};

TEST_P(Build, CommandFromTheKeyMap)
{
    std::string request = GetParam().request;
    cgi_parameters p;
    ASSERT_EQ(cgi_url_decode(request.data(), &p), 0);
    cgi_drop_duplicates(&p);
    std::string command;
    EXPECT_EQ(cgi_build_command(&p, GetParam().map, &command), GetParam().code);
    if (GetParam().code == 0) {
        EXPECT_EQ(command, GetParam().command);
    }
}

// An entry runs on over its indented lines. k1 stands before k, so looking up k must not stop at a
// key that merely begins with it. %* takes the parameters that are let through, while %1 picks one
// by its place after the key.
const char *const kMap = "; sample map\n"
                         "k1: report=other.rdf\n"
                         "   userid=x\n"
                         "\n"
                         "# a comment needs no blank line\n"
                         "k: report=sales.rdf userid=scott/tiger@db server=srv\n"
                         "  %*\n"
                         "\n"
                         "t: report=t.rdf %1 %1 %9 100%% end\n";

// The blanks in the commands are exact. A line end in the map becomes one blank and the
// indentation stays, which gives three blanks after server=srv; a parameter put in by %* brings a
// blank of its own, and the entry's last line end adds another. Values stand in single quotes with
// inner ones doubled, so 'x y' becomes '''x y'''. In entry t, %1 may be used twice, %9 has no
// parameter and leaves only blanks, and %% gives one percent sign. A second %* or an unknown %x
// spoils the map.
INSTANTIATE_TEST_SUITE_P(
    Table, Build,
    ::testing::Values(
        build_case{"k=&p_dept=10", kMap, 0, " report=sales.rdf userid=scott/tiger@db server=srv   p_dept='10'  "},
        build_case{"k&p=my report", kMap, 0, " report=sales.rdf userid=scott/tiger@db server=srv   p='my report'  "},
        build_case{"k&p='x y'", kMap, 0, " report=sales.rdf userid=scott/tiger@db server=srv   p='''x y'''  "},
        build_case{"k&p=a%22b", kMap, 0, " report=sales.rdf userid=scott/tiger@db server=srv   p='a\"b'  "},
        build_case{"k&p=", kMap, 0, " report=sales.rdf userid=scott/tiger@db server=srv   p=''  "},
        // Nothing of the request reaches the runner's own keywords, nor a bare word.
        build_case{"k&userid=evil&SERVER=x&cmdfile=/etc/passwd&desname=/tmp/x&destype=mail&report=r&%20Report=r&"
                   "bare&p_dept=10 or 1=1",
                   kMap, 0, " report=sales.rdf userid=scott/tiger@db server=srv   p_dept='10 or 1=1'  "},
        build_case{"k&QUENDAL_WEBREQUEST=no&quendal_webscreen=/tmp/x&QUENDAL_WEBFORMAT=pdf", kMap, 0,
                   " report=sales.rdf userid=scott/tiger@db server=srv    "},
        // Both quote kinds are only text of the value; blanks round a name are not part of it.
        build_case{"k&p=a%22b%27c", kMap, 0, " report=sales.rdf userid=scott/tiger@db server=srv   p='a\"b''c'  "},
        build_case{"k&p=x%22%22 p_where=%22or 1=1%22 currency=%22", kMap, 0,
                   " report=sales.rdf userid=scott/tiger@db server=srv   p='x\"\" p_where=\"or 1=1\" currency=\"'  "},
        build_case{"k&p='' userid='x", kMap, 0,
                   " report=sales.rdf userid=scott/tiger@db server=srv   p=''''' userid=''x'  "},
        build_case{"k&%20p%20=1", kMap, 0, " report=sales.rdf userid=scott/tiger@db server=srv   p='1'  "},
        // A name given twice, once with blanks round it, is one name: the later value stays.
        build_case{"k&+p=1&p=2", kMap, 0, " report=sales.rdf userid=scott/tiger@db server=srv   p='2'  "},
        build_case{"k&p=?", kMap, CGI_BAD_VALUE, ""},
        build_case{"k&p=-?", kMap, CGI_BAD_VALUE, ""},
        build_case{"t&a=1", kMap, 0, " report=t.rdf a='1'  a='1'    100% end "},
        build_case{"k1", kMap, 0, " report=other.rdf    userid=x "},
        build_case{"k2", kMap, CGI_NO_KEY, ""},
        build_case{"k", "k: %* %*\n", CGI_BAD_MAP, ""},
        build_case{"k", "k: %x\n", CGI_BAD_MAP, ""}));

TEST(Map, WebModeIsOneRequestArgument)
{
    char program[] = "sarkwell", web[] = "REPORT_PARAMETER_KEY=k&a=1", empty[] = "report_parameter_key=",
         other[] = "report=x.rdf", longer[] = "report_parameter_keys=k";
    std::string request;
    char *one[] = {program, web};
    EXPECT_TRUE(cgi_get_request_key(2, one, &request));
    EXPECT_EQ(request, "k&a=1");
    // An empty value is still a web request; only the text handed back is empty.
    char *none[] = {program, empty};
    EXPECT_TRUE(cgi_get_request_key(2, none, &request));
    EXPECT_EQ(request, "");
    char *plain[] = {program, other};
    EXPECT_FALSE(cgi_get_request_key(2, plain, &request));
    // The name has to match in full: one more letter before the equals sign makes it an ordinary
    // argument.
    char *near[] = {program, longer};
    EXPECT_FALSE(cgi_get_request_key(2, near, &request));
    char *two[] = {program, web, other};
    EXPECT_FALSE(cgi_get_request_key(3, two, &request));
}

TEST(Map, AMappedRequestIsMarkedAsComingFromTheWeb)
{
    TemporaryFolder dir("sarkwell-map");
    // The unnamed stream closes at the end of this statement, so the map is on disk before it is
    // read.
    std::ofstream(dir.file("cgicmd.dat")) << kMap;
    setenv("TARVEX30_CGIMAP", dir.file("cgicmd.dat").c_str(), 1);
    // Entry k1 has no % place, so nothing of the request enters the command, and the yes at its
    // end is the only mark.
    std::string request = "k1&QUENDAL_WEBREQUEST=no", command;
    EXPECT_EQ(cgi_map_request(request.data(), &command), 0);
    EXPECT_EQ(command, " report=other.rdf    userid=x  QUENDAL_WEBREQUEST=yes");
    unsetenv("TARVEX30_CGIMAP");
}

TEST(Map, WithoutAKeyMapEveryRequestIsRefused)
{
    // Both variables are cleared so that the first call finds neither, whatever the environment
    // held.
    unsetenv("TARVEX30_CGIMAP");
    unsetenv("YM25");
    std::string request = "report=x.rdf&userid=scott";
    std::string command;
    EXPECT_EQ(cgi_map_request(request.data(), &command), CGI_BAD_MAP);
    setenv("TARVEX30_CGIMAP", "/nonexistent/cgicmd.dat", 1);
    // The call above had a writable pointer into this string, so it is filled afresh.
    request = "k";
    EXPECT_EQ(cgi_map_request(request.data(), &command), CGI_BAD_MAP);
    unsetenv("TARVEX30_CGIMAP");
}

} // namespace
