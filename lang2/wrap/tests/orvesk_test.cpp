// The wrapper as a user runs it (its command line, files, output and exit codes), its wrapped
// text read back by an independent decoder, and its kernel host.
#include "orvesk.h"

#include "library_cache.h"
#include "sql_texts.h"

#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Opened as binary, so the bytes come back unchanged. A file that cannot be opened gives an empty
// string, not an error: a check that expects "" holds for a missing file as well, so it needs
// something else that shows the file was made.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file,
// so a program started on the next line finds the whole text. An existing file is replaced.
void write_file(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Makes one word of the shell out of any text. Inside single quotes the shell leaves blanks,
// backslashes and dollar signs alone; a single quote itself has to close the word, stand escaped
// and open it again, so it's becomes 'it'\''s'.
std::string quoted(const std::string &word)
{
    std::string q = "'";
    for (char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The code starts at -1, a value no ordinary exit gives (those are 0 to 255), so a run that did
// not end by exiting cannot be mistaken for any of the wrapper's own codes.
struct Outcome {
    int code = -1;
    std::string out, err;
};

// Runs the program in `dir` with the arguments; what it wrote and its exit code.
Outcome run(const std::string &dir, const std::vector<std::string> &args, const std::string &env = "")
{
    // The change of folder makes relative names in the arguments, and the output file the wrapper
    // derives, land in the test's folder. `env` goes in unquoted, as it is meant for NAME=value
    // settings the shell reads ahead of the program; such text has to be quoted by the caller.
    std::string command = "cd " + quoted(dir) + " && " + env + " " + ORVESK_PROGRAM;
    for (const std::string &a : args)
        command += " " + quoted(a);
    // Both streams are kept apart because the tests check which one a message goes to. The two
    // files are written anew by each run in the same folder, which is why their text is read into
    // the outcome before returning.
    command += " >" + quoted(dir + "/.stdout") + " 2>" + quoted(dir + "/.stderr");
    const int status = std::system(command.c_str());
    Outcome r;
    // std::system answers with a wait status, not with the exit code: on Linux an exit with 3
    // arrives as 0x300, and WEXITSTATUS takes the 3 out of it. The macro means something only
    // after WIFEXITED has said the process exited.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file(dir + "/.stdout");
    r.err = read_file(dir + "/.stderr");
    return r;
}

// What orvesk writes to standard error whenever swr_parse_arguments gives a nonzero number. The
// number itself is in the engine's message on standard output, so a bad command line is checked on
// both streams.
const char *const kBadLine = "Quarro Wrapper error: Couldn't process command line arguments.\n";

// The build's writer of the built-in packages' images says nothing when it succeeds: its
// session gives back what it took, so no dump of a heap left in use lands in the build's log.
TEST(BuiltInImages, TheImageWriterWritesItsFileAndNothingElse)
{
    TemporaryFolder dir("orvesk_images");
    const std::string images = dir.path().string() + "/images.cpp";
    // The folder of messages is set for this one command by the assignment in front of it.
    // Standard error is joined to standard output, so a single byte on either stream ends up in
    // said.txt and fails the test.
    const std::string command = std::string("QUENDAL_MSG_DIR=") + quoted(QUENDAL_MSG_FOLDER) + " " + ORVESK_IMAGES + " " +
                                quoted(images) + " TEXT_IO 9 scmtes TEXTIO_S " + quoted(std::string(ORVESK_STDPKG) + "/text_io.qro") +
                                " >" + quoted(dir.path().string() + "/said.txt") + " 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Empty here does mean silent: the shell creates said.txt for the redirection before the
    // writer starts, and the exit code was checked just above.
    EXPECT_EQ(read_file(dir.path().string() + "/said.txt"), "");
    const std::string written = read_file(images);
    EXPECT_NE(written.find("TEXTIO_S"), std::string::npos);
}

TEST(CommandLine, NoArgumentWritesNothingAndExitsTwo)
{
    TemporaryFolder dir("orvesk_cli");
    // orvesk starts the kernel and the engine before it looks at argc, and leaves with 2 ahead of
    // the banner. Both streams being empty therefore also shows that starting up prints nothing.
    const Outcome r = run(dir.path().string(), {});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST(CommandLine, BadArgumentsGiveTheirNumberAndExitThree)
{
    TemporaryFolder dir("orvesk_cli");
    // The input exists on purpose: a case that fails can then only have failed for its arguments,
    // and the accepted ones further down have something to process.
    write_file((dir.path() / "x.sql").string(), "select 1 from dual;\n");
    // A keyword may be shortened as long as one keyword alone fits. The numbers the cases expect
    // are 29 for a shortening that fits several, 32 for a word that is no keyword, 33 for a
    // keyword without its "=", 31 for a value of the wrong form, and 36 when no input name was
    // given.
    const struct {
        std::vector<std::string> args;
        int number;
    } cases[] = {
        {{"i=x"}, 29},                        // iname, irecfm, ireclen
        {{"inamex=x"}, 32},
        {{"iname"}, 33},
        {{"iname=x", "ireclen=1a"}, 31},
        {{"iname=x", "keep_comments=maybe"}, 31},
        {{"oname=y"}, 36},
        {{"w=1"}, 29},                         // window, with
    };
    for (const auto &c : cases) {
        const Outcome r = run(dir.path().string(), c.args);
        EXPECT_EQ(r.code, 3) << c.args[0];
        // Compared whole, not searched: the arguments are refused before the banner is printed, so
        // the engine's message has to be the only text on standard output.
        EXPECT_EQ(r.out, "PSU(" + std::to_string(c.number) + ",1,0,0): Invalid command line arguments\n") << c.args[0];
        EXPECT_EQ(r.err, kBadLine) << c.args[0];
    }
    // Accepted: a prefix, any case, a number with leading blanks, the empty yes/no.
    for (const std::vector<std::string> &good :
         {std::vector<std::string>{"in=x"}, {"INAME=x"}, {"iname=x", "ireclen=  12", "keep_comments="},
          {"spec=x"}, {"iname=x", "maxliteral=13", "xref=YE"}}) {
        // "in" passes where "i" was refused because its second letter already tells iname from
        // irecfm and ireclen. "spec=x" stands alone and still processes x.sql, so it gives the
        // input name just as iname does.
        const Outcome r = run(dir.path().string(), good);
        EXPECT_EQ(r.code, 0) << good[0] << r.out << r.err;
        EXPECT_NE(r.out.find("Processing x.sql to x.plb\n"), std::string::npos) << good[0];
        // The script's line opens no stored unit, so it is copied through. The output file is
        // opened for writing anew in each round; were it appended to, the second round would
        // already find the line twice.
        EXPECT_EQ(read_file((dir.path() / "x.plb").string()), "select 1 from dual;\n");
    }
}

TEST(CommandLine, TheBannerNamesTheEnginesReleaseAndStatus)
{
    TemporaryFolder dir("orvesk_cli");
    write_file((dir.path() / "x.sql").string(), "select 1 from dual;\n");
    const Outcome r = run(dir.path().string(), {"iname=x"});
    EXPECT_EQ(r.code, 0) << r.err;
    // rfind with position 0 tests only the start of the text, since the date and time after "on"
    // change with each run. The release is unpacked from one word as byte, nibble, byte, nibble,
    // byte: 0x02303200 gives 2.3.3.2.0, and status 0 selects " - Production".
    EXPECT_EQ(r.out.rfind("\nQuarro Wrapper: Release 2.3.3.2.0 - Production on ", 0), 0u) << r.out;
}

TEST(CommandLine, FileNamesFollowTheInputAndOutputRules)
{
    // An input name without a dot gets ".sql"; one that has a dot stays as it is. Without oname
    // the output drops the folder, be it written with slashes or backslashes, is cut at the first
    // dot and gets ".plb", so a.b.c gives a.plb. A given oname keeps its folder and its extension,
    // and gets ".plb" only when it has none. Leading blanks are dropped from the input name.
    const struct {
        const char *iname, *oname, *input, *output;
    } cases[] = {
        {"c:\\src\\pkg", nullptr, "c:\\src\\pkg.sql", "pkg.plb"},
        {"c:/src/pkg", nullptr, "c:/src/pkg.sql", "pkg.plb"},
        {"a.b.c", nullptr, "a.b.c", "a.plb"},
        {"  lead", nullptr, "lead.sql", "lead.plb"},
        {"p", "out", "p.sql", "out.plb"},
        {"p", "out.txt", "p.sql", "out.txt"},
        {"p", "dir/o", "p.sql", "dir/o.plb"},
    };
    for (const auto &c : cases) {
        const std::string oname = c.oname ? c.oname : "";
        EXPECT_EQ(swr_input_file_name(c.iname), c.input);
        // The null pointer, not an empty string, is what says that no oname was given, which is
        // why the case's null is passed on as one.
        EXPECT_EQ(swr_output_file_name(c.iname, c.oname ? &oname : nullptr), c.output);
    }
    // The program itself, with a folder: the output lands in the current directory.
    TemporaryFolder dir("orvesk_names");
    std::filesystem::create_directories(dir.path() / "src");
    write_file((dir.path() / "src/pkg.sql").string(), "exit\n");
    const Outcome r = run(dir.path().string(), {"iname=src/pkg"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_file((dir.path() / "pkg.plb").string()), "exit\n");
    // The message names the file as it was tried, extension included, which shows that the name
    // was derived before the file was opened.
    const Outcome missing = run(dir.path().string(), {"iname=nothere"});
    EXPECT_EQ(missing.code, 3);
    EXPECT_EQ(missing.err, "Quarro Wrapper error: Couldn't open input file nothere.sql\n");
    // The input is opened first, so an existing one is needed to reach the failure of the output.
    // The folders in oname are not created for the user.
    const Outcome unwritable = run(dir.path().string(), {"iname=src/pkg", "oname=no/such/dir/out"});
    EXPECT_EQ(unwritable.code, 3);
    EXPECT_EQ(unwritable.err, "Quarro Wrapper error: Couldn't open output file no/such/dir/out.plb\n");
}

TEST(CommandLine, LongValuesOverrunNothing)
{
    TemporaryFolder dir("orvesk_long");
    write_file((dir.path() / "x.sql").string(), "exit\n");
    // The value is taken whole, however long. It holds no capital P, so it does not switch on the
    // session option that orvesk sets from that letter, and the run ends as usual.
    const Outcome debug = run(dir.path().string(), {"iname=x", "debug=" + std::string(10000, 'd')});
    EXPECT_EQ(debug.code, 0) << debug.err;
    // Linux takes at most 255 bytes for one part of a path, so a name of 5000 cannot be opened.
    // The message has to give it back in full, which a buffer of fixed size on the way would have
    // cut.
    const std::string name(5000, 'n');
    const Outcome r = run(dir.path().string(), {"iname=" + name});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "Quarro Wrapper error: Couldn't open input file " + name + ".sql\n");
}

// The lines outside wrapped units, as the output holds them.
std::string outside_units(const std::string &plb)
{
    std::istringstream in(plb);
    std::string line, kept;
    bool inside = false;
    while (std::getline(in, line)) {
        // The nine characters are "wrapped" with a blank on each side; getline has already removed
        // the line feed, so the header line ends in a blank. Only the line with the end of the
        // header is recognised: a header spread over several lines would leave its first lines in
        // the result, so the scripts read with this function keep theirs on one line.
        if (!inside && line.size() > 9 && line.compare(line.size() - 9, 9, " wrapped ") == 0) {
            inside = true;
            continue;
        }
        if (inside) {
            // The closing slash must stand alone on its line, without blanks, and belongs to the
            // unit, so it is dropped too. Should a unit lack it, everything to the end of the text
            // counts as inside.
            if (line == "/")
                inside = false;
            continue;
        }
        kept += line + "\n";
    }
    return kept;
}

TEST(Scanning, UnitsAreFoundByTheirOpeningWordsAndEverythingElseIsCopied)
{
    TemporaryFolder dir("orvesk_scan");
    // Each line tries one rule of the scanner. "remark" is no "rem", as white space or the line's
    // end must follow the word; "--+" is exempt from the comments that are dropped;
    // "createprocedure" lacks the gap after "create"; "create table" has the gap but names no
    // stored unit. In the function, "/ x" does not end the text because something follows the
    // slash, while "   /   " does, blanks being skipped on both sides. The last unit has no slash
    // at all and is ended by the end of the input.
    const std::string script =
        "rem dropped\n"
        "-- dropped too\n"
        "remark kept\n"
        "--+ kept as well\n"
        "\n"
        "createprocedure x is copied\n"
        "create table t (a number);\n"
        "CrEaTe Or RePlAcE pRoCeDuRe one is begin null; end;\n"
        "/\n"
        "create function own.three return number is\n"
        "begin\n"
        "  return 3 /* a line that is no end:\n"
        "/ x\n"
        "  */;\n"
        "end;\n"
        "   /   \n"
        "select 1 from dual;\n"
        "create procedure last is begin null; end;\n";
    write_file((dir.path() / "s.sql").string(), script);
    const Outcome r = run(dir.path().string(), {"iname=s"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string plb = read_file((dir.path() / "s.plb").string());
    // The opening words come out in the letter case they were written in; the header is copied
    // from the source, not put together again from what was recognised.
    EXPECT_NE(plb.find("CrEaTe Or RePlAcE pRoCeDuRe one wrapped \n"), std::string::npos) << plb;
    // "/ x" does not end the unit: the function compiles whole, its header keeping the owner.
    EXPECT_NE(plb.find("create function own.three wrapped \n"), std::string::npos);
    EXPECT_NE(plb.find("create procedure last wrapped \n"), std::string::npos);
    // That the select line is found here also shows that the function before it is closed in the
    // output by a bare "/", although the script wrote that slash between blanks: outside_units
    // would otherwise have taken the select line for a part of the unit.
    EXPECT_EQ(outside_units(plb), "remark kept\n--+ kept as well\ncreateprocedure x is copied\n"
                                  "create table t (a number);\nselect 1 from dual;\n");
    // With keep_comments the blank, rem and -- lines stay too, byte for byte.
    const Outcome kept = run(dir.path().string(), {"iname=s", "keep_comments=y"});
    ASSERT_EQ(kept.code, 0);
    EXPECT_EQ(outside_units(read_file((dir.path() / "s.plb").string())),
              "rem dropped\n-- dropped too\nremark kept\n--+ kept as well\n\ncreateprocedure x is copied\n"
              "create table t (a number);\nselect 1 from dual;\n");
}

TEST(Scanning, AHeaderMaySpanLinesAndComments)
{
    TemporaryFolder dir("orvesk_span");
    write_file((dir.path() / "m.sql").string(), "create or replace /* a comment\n   over lines */ procedure\n"
                                               "  two(a number) is begin null; end;\n/\n");
    const Outcome r = run(dir.path().string(), {"iname=m"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Everything from "create" to the name is kept as it stood, with the comment, the line feeds
    // and the two blanks before the name. Only the start of the file is compared, since what
    // follows is the encoded unit.
    EXPECT_EQ(read_file((dir.path() / "m.plb").string()).rfind("create or replace /* a comment\n   over lines */ procedure\n"
                                                               "  two wrapped \n0\nabcd\n", 0),
              0u);
}

TEST(Scanning, AHeaderCutByTheEndOfTheInputIsCopied)
{
    TemporaryFolder dir("orvesk_cut");
    // The last line has no line feed, so swrrdl meets the end of the input while it reads
    // "procedure" and reports it. swrgap then gives up, and swrhdr answers 0 for a header that has
    // no name yet.
    write_file((dir.path() / "c.sql").string(), "create or replace\nprocedure");
    const Outcome r = run(dir.path().string(), {"iname=c"});
    EXPECT_EQ(r.code, 0);
    // The lines gathered while looking for the header are written back as they were, with their
    // inner line feed. The line feed at the end is added by the copying, which closes each text it
    // writes with one.
    EXPECT_EQ(read_file((dir.path() / "c.plb").string()), "create or replace\nprocedure\n");
}

TEST(Compiles, AUnitThatDoesNotCompileIsCopiedAsSource)
{
    TemporaryFolder dir("orvesk_fail");
    // Nothing in the session or the built-in packages is called other.pkg, and there is no logon
    // to ask, so the compile has to fail.
    const std::string unit = "create procedure own.p is\nbegin\n  other.pkg.call;\nend;";
    write_file((dir.path() / "f.sql").string(), unit + "\n/\ncreate procedure ok is begin null; end;\n/\n");
    const Outcome r = run(dir.path().string(), {"iname=f"});
    EXPECT_EQ(r.code, 0);
    // The failed unit is named by its opening words up to the name, cut before "is". The exit code
    // stays 0, since without aoe a unit that fails does not fail the run.
    EXPECT_NE(r.err.find("Quarro Wrapper error: Compilation error(s) for:\ncreate procedure own.p\n"
                         "Outputting source and continuing.\n"),
              std::string::npos)
        << r.err;
    const std::string plb = read_file((dir.path() / "f.plb").string());
    // The comparison starts at the first byte: the source comes out unchanged and closed by its
    // slash, and the unit after it is still compiled and wrapped.
    EXPECT_EQ(plb.rfind(unit + "\n/\ncreate procedure ok wrapped \n", 0), 0u) << plb;
    // With aoe the first failure ends the run; what was written before stays.
    write_file((dir.path() / "g.sql").string(),
               "create procedure ok is begin null; end;\n/\n" + unit + "\n/\ncreate procedure never is begin null; end;\n/\n");
    // With aoe set, swr_wrap_file answers nonzero and orvesk goes through fatal, which closes the
    // output file before it exits. That is why the first unit, already written, can be read
    // afterwards, while the third was not reached.
    const Outcome stop = run(dir.path().string(), {"iname=g", "aoe=yes"});
    EXPECT_EQ(stop.code, 3);
    EXPECT_NE(stop.err.find("Quarro Wrapper error: Compilation error(s). Terminated.\n"), std::string::npos);
    const std::string partial = read_file((dir.path() / "g.plb").string());
    EXPECT_NE(partial.find("create procedure ok wrapped"), std::string::npos);
    EXPECT_EQ(partial.find("never"), std::string::npos);
}

TEST(Compiles, UnitsUsingOnlyTheBuiltInPackagesWrapWithoutADatabase)
{
    TemporaryFolder dir("orvesk_builtin");
    // The unit draws on three built-in packages: TEXT_IO, PLITBLM and, for upper and the basic
    // types, STANDARD. It is compiled and not run, so /tmp/x is not opened.
    write_file((dir.path() / "b.sql").string(),
               "create procedure writes is\n  f text_io.file_type;\n  k plitblm.key_type := 1;\nbegin\n"
               "  f := text_io.fopen('/tmp/x', 'w');\n  text_io.put_line(f, upper('hello'));\n  text_io.fclose(f);\n"
               "end;\n/\n");
    const Outcome r = run(dir.path().string(), {"iname=b"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(read_file((dir.path() / "b.plb").string()).find("create procedure writes wrapped \n"), std::string::npos)
        << r.out;
}

// A unit compiled again invalidates the units built against it: each is compiled again from
// its source when a later unit uses it, and a unit that uses one that no longer compiles is
// refused. Whether the earlier version was loaded by a use before the change (D) or not (B
// in the first script) makes no difference; a dependent's dependent (F through D) follows.
TEST(Compiles, AUnitCompiledAgainInvalidatesTheUnitsBuiltAgainstIt)
{
    TemporaryFolder dir("orvesk_depends");
    // The three units form a chain: C calls B, and B calls A with one argument. A change of A that
    // still takes one argument leaves the chain whole; one that asks for two breaks B, and with it
    // whatever is compiled against B afterwards.
    const std::string a1 = "create procedure a(n number) is begin null; end;\n/\n";
    const std::string b = "create procedure b is begin a(1); end;\n/\n";
    const std::string c = "create procedure c is begin b; end;\n/\n";
    // `refused` lists the units that must come out as source. A unit compiled before the change of
    // A stays wrapped in the output, as its text has already been written: in the chain script C
    // and D are wrapped and E alone is refused. In "loaded_before" C meets the broken B and is
    // refused, then a new B that passes two arguments makes E compile, and F too, since D is
    // compiled again from its source against that new B.
    struct Case {
        const char *name;
        std::string script;
        std::vector<std::string> refused;
    } cases[] = {
        {"incompatible", a1 + b + "create or replace procedure a(n number, m number) is begin null; end;\n/\n" + c,
         {"c"}},
        {"compatible", a1 + b + "create or replace procedure a(n number) is x number; begin x := n; end;\n/\n" + c,
         {}},
        {"loaded_before",
         a1 + b + "create procedure d is begin b; end;\n/\n" +
             "create or replace procedure a(n number, m number) is begin null; end;\n/\n" + c +
             "create or replace procedure b is begin a(1, 2); end;\n/\n" +
             "create procedure e is begin b; end;\n/\ncreate procedure f is begin d; end;\n/\n",
         {"c"}},
        // E uses C, which the cache holds from D's compile and which stands on B: B fails
        // against the new A, so C fails against B and E against C.
        {"through_a_chain",
         a1 + b + c + "create procedure d is begin c; end;\n/\n" +
             "create or replace procedure a(n number, m number) is begin null; end;\n/\n" +
             "create procedure e is begin c; end;\n/\n",
         {"e"}},
        // B fails against the second A and compiles against the third.
        {"fixed_again",
         a1 + b + "create or replace procedure a(n number, m number) is begin null; end;\n/\n" + c +
             "create or replace procedure a(n number) is begin null; end;\n/\n" +
             "create procedure e is begin b; end;\n/\n",
         {"c"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        write_file((dir.path() / (std::string(k.name) + ".sql")).string(), k.script);
        const Outcome r = run(dir.path().string(), {std::string("iname=") + k.name});
        EXPECT_EQ(r.code, 0);
        const std::string plb = read_file((dir.path() / (std::string(k.name) + ".plb")).string());
        // A and B are left out of this loop; what happens to B shows in the messages checked after
        // it. A script that does not create one of these four units is passed over.
        for (const char *unit : {"c", "d", "e", "f"}) {
            const std::string header = std::string("create procedure ") + unit;
            if (k.script.find(header + " is") == std::string::npos)
                continue;
            const bool refused = std::count(k.refused.begin(), k.refused.end(), unit) > 0;
            // Two independent signs have to agree with the list: the wrapped header in the output
            // file and the failure reported on standard error. A unit that was dropped from both
            // would fail the second check if it was to be refused, and the first if it was to be
            // wrapped.
            EXPECT_EQ(plb.find(header + " wrapped \n") == std::string::npos, refused) << unit << "\n" << plb;
            EXPECT_EQ(r.err.find("Compilation error(s) for:\n" + header + "\n") != std::string::npos, refused)
                << unit << "\n" << r.err;
        }
        // B, compiled again against the new A, fails with the mismatch, which refuses C.
        EXPECT_EQ(r.out.find("Object B is invalid") != std::string::npos, !k.refused.empty()) << r.out;
        EXPECT_EQ(r.out.find("No function or procedure a fits these arguments") != std::string::npos,
                  !k.refused.empty())
            << r.out;
    }
}

TEST(Compiles, ALogonTheServerRefusesIsWarnedAndTheRunGoesOn)
{
    const char *pg = std::getenv("QUENDAL_PG");
    if (!pg)
        GTEST_SKIP() << "QUENDAL_PG is not set";
    TemporaryFolder dir("orvesk_logon");
    write_file((dir.path() / "l.sql").string(), "create procedure p is begin null; end;\n/\n");
    // The user does not exist on the server, so the logon fails. The unit needs nothing from a
    // database and must be wrapped all the same.
    const Outcome r = run(dir.path().string(), {"iname=l", std::string("userid=nosuchuser/secret@pg:") + pg});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("WARNING: connect failed with code "), std::string::npos) << r.out;
    EXPECT_NE(read_file((dir.path() / "l.plb").string()).find("create procedure p wrapped"), std::string::npos);
    // Both streams are searched at once, because the password must not be repeated by the warning
    // or by any other message of the run.
    EXPECT_EQ((r.out + r.err).find("secret"), std::string::npos);
}

// Another owner's table is described by the database behind the logon (PostgreSQL's
// information schema, the names bound); without a logon it is missing. A database link the
// database does not know fails the unit with the kernel's message.
TEST(Compiles, AnotherOwnersTableComesFromTheDatabaseOfTheLogon)
{
    const char *pg = std::getenv("QUENDAL_PG");
    // Without a server this test fails, where the one with the refused logon is skipped.
    ASSERT_NE(pg, nullptr) << "QUENDAL_PG names the test server";
    // The process number keeps test runs that share a server from creating and dropping each
    // other's schema.
    const std::string schema = "wrap_owner" + std::to_string(getpid());
    // psql is run quietly (-q) and without the user's start-up file (-X), whose settings could
    // change what the commands do.
    const std::string make = "psql -qX " + quoted(pg) + " -c " +
                             quoted("create schema " + schema + "; create table " + schema +
                                    ".staff (id numeric(6), title varchar(20))");
    ASSERT_EQ(std::system(make.c_str()), 0);
    TemporaryFolder dir("orvesk_owner");
    // One unit reads a column the table has, one asks for a column it lacks, and one deletes
    // through a database link. The first must be wrapped with a logon; the other two must fail,
    // each for its own reason.
    write_file((dir.path() / "o.sql").string(),
               "create procedure reads is\n  n number;\nbegin\n  select id into n from " + schema +
                   ".staff where title = 'x';\nend;\n/\n"
                   "create procedure misreads is\n  n number;\nbegin\n  select salary into n from " + schema +
                   ".staff;\nend;\n/\n"
                   "create procedure far_away is begin delete from " + schema + ".staff@far; end;\n/\n");
    const Outcome on = run(dir.path().string(), {"iname=o", std::string("userid=quendal/x@pg:") + pg});
    // Both runs write o.plb, so the text of the first has to be read before the second replaces
    // it.
    const std::string with_logon = read_file((dir.path() / "o.plb").string());
    const Outcome off = run(dir.path().string(), {"iname=o"});
    const std::string without = read_file((dir.path() / "o.plb").string());
    // The schema is dropped before the results are compared, so it is gone whatever the checks
    // find. Raising the message level to warnings silences the notice that a cascading drop gives
    // for the table.
    const std::string drop = "psql -qX " + quoted(pg) + " -c " + quoted("set client_min_messages = warning; drop schema " + schema + " cascade");
    EXPECT_EQ(std::system(drop.c_str()), 0);

    EXPECT_EQ(on.code, 0) << on.err;
    EXPECT_EQ(on.out.find("WARNING"), std::string::npos) << on.out;
    EXPECT_NE(with_logon.find("create procedure reads wrapped"), std::string::npos) << on.out << on.err;
    EXPECT_NE(on.out.find("Identifier 'SALARY' must be declared"), std::string::npos) << on.out;
    // The number is ZQN_LINK_NOT_KNOWN, 2080, printed with five digits. The text of the callback's
    // error comes directly before the wrapper's own lines about the unit.
    EXPECT_NE(on.err.find("ZQN-02080: database link FAR is not known\nQuarro Wrapper error: Compilation error(s) for:\n"
                          "create procedure far_away\n"),
              std::string::npos)
        << on.err;

    EXPECT_EQ(off.code, 0) << off.err;
    EXPECT_EQ(without.find(" wrapped "), std::string::npos) << without;
    // The engine shows names in capitals, while the schema was made in small letters. The cast to
    // unsigned char is needed because toupper is undefined for negative values other than EOF.
    std::string upper = schema;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(off.out.find("Identifier '" + upper + ".STAFF' must be declared"), std::string::npos) << off.out;
    // Without a logon the link cannot be looked up at all, so the reason differs from the one
    // given above for a link the database was asked about.
    EXPECT_NE(off.err.find("not logged on\nQuarro Wrapper error: Compilation error(s) for:\ncreate procedure far_away\n"),
              std::string::npos)
        << off.err;
}

// A unit's INSERT and UPDATE of another owner's table are checked with the database of the
// logon: the statement the access stands for is parsed there, and a user the database refuses
// (no use of the table's schema) has the unit refused with "Insufficient privilege", while the
// table's owner has it wrapped.
// SQLite describes its own tables the same way: owner MAIN is its main schema.
TEST(Compiles, AnSqliteLogonsTableIsDescribedByItsDatabase)
{
    TemporaryFolder dir("orvesk_sqlite_owner");
    const std::string db = (dir.path() / "s.db").string();
    // Needs the sqlite3 command on the path, which creates the database file along with the table.
    // If it is missing the test stops here.
    ASSERT_EQ(std::system(("sqlite3 " + quoted(db) + " " + quoted("create table staff (id integer, title varchar(20))"))
                              .c_str()),
              0);
    write_file((dir.path() / "o.sql").string(),
               "create procedure reads is\n  n number;\nbegin\n  select id into n from main.staff where title = 'x';\n"
               "end;\n/\ncreate procedure misreads is\n  n number;\nbegin\n  select salary into n from main.staff;\n"
               "end;\n/\n");
    const Outcome r = run(dir.path().string(), {"iname=o", "userid=u/x@sqlite:" + db});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string plb = read_file((dir.path() / "o.plb").string());
    EXPECT_NE(plb.find("create procedure reads wrapped"), std::string::npos) << r.out << r.err;
    // This unit differs from the first in its column alone, so its refusal shows that the columns
    // really come from the table's description and not just the table's name.
    EXPECT_EQ(plb.find("create procedure misreads wrapped"), std::string::npos) << plb;
    EXPECT_NE(r.out.find("Identifier 'SALARY' must be declared"), std::string::npos) << r.out;
}

TEST(Compiles, AUnitsWritesAreCheckedWithTheDatabaseOfTheLogon)
{
    const char *pg = std::getenv("QUENDAL_PG");
    ASSERT_NE(pg, nullptr) << "QUENDAL_PG names the test server";
    const std::string schema = "wrap_rights" + std::to_string(getpid()), role = "wrap_reader" + std::to_string(getpid());
    // The role may select from the table but is given no use of the schema, and PostgreSQL wants
    // both before a statement may even name the table. The statements sent to be parsed are
    // therefore refused for this user and accepted for the table's owner.
    const std::string make = "psql -qX " + quoted(pg) + " -c " +
                             quoted("create schema " + schema + "; create table " + schema +
                                    ".staff (id numeric(6), title varchar(20)); create role " + role +
                                    " login; grant select on " + schema + ".staff to " + role);
    ASSERT_EQ(std::system(make.c_str()), 0);
    TemporaryFolder dir("orvesk_rights");
    write_file((dir.path() / "w.sql").string(),
               "create procedure adds is\nbegin\n  insert into " + schema + ".staff (id, title) values (1, 'x');\nend;\n/\n"
               "create procedure renames is\nbegin\n  update " + schema + ".staff set title = 'y' where id = 1;\nend;\n/\n");
    const Outcome owner = run(dir.path().string(), {"iname=w", std::string("userid=quendal/x@pg:") + pg});
    const std::string by_owner = read_file((dir.path() / "w.plb").string());
    const Outcome reader = run(dir.path().string(), {"iname=w", "userid=" + role + "/x@pg:" + pg});
    const std::string by_reader = read_file((dir.path() / "w.plb").string());
    // The order matters: PostgreSQL does not drop a role that still holds privileges, and the
    // grant on the table goes away only with the table, that is, with the schema.
    const std::string drop = "psql -qX " + quoted(pg) + " -c " +
                             quoted("set client_min_messages = warning; drop schema " + schema + " cascade; drop role " + role);
    EXPECT_EQ(std::system(drop.c_str()), 0);

    EXPECT_EQ(owner.code, 0) << owner.err;
    EXPECT_NE(by_owner.find("create procedure adds wrapped"), std::string::npos) << owner.out << owner.err;
    EXPECT_NE(by_owner.find("create procedure renames wrapped"), std::string::npos) << owner.out << owner.err;
    EXPECT_EQ(owner.out.find("PSU("), std::string::npos) << owner.out;
    EXPECT_EQ(reader.code, 0) << reader.err;
    EXPECT_EQ(by_reader.find(" wrapped "), std::string::npos) << by_reader;
    std::string upper = schema;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // One refusal in each unit, at its statement.
    const std::string refused = "PSU(904,1,3,3): Insufficient privilege to access object " + upper + ".STAFF\n";
    size_t count = 0;
    // Two units with one statement each must give two messages; a second refusal of the same
    // access would make the count three.
    for (size_t at = reader.out.find(refused); at != std::string::npos; at = reader.out.find(refused, at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << reader.out;
}

TEST(Compiles, ThePasswordLeavesTheProcessListAtOnce)
{
    TemporaryFolder dir("orvesk_ps");
    write_file((dir.path() / "p.sql").string(), "exit\n");
    // The path serves both sides as a signal. The wrapper creates the file once it has read its
    // command line and waits while the file exists; the test looks at the process list during that
    // wait and then removes the file to let it go on.
    const std::string hold = (dir.path() / "hold").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("ORVESK_TEST_HOLD", hold.c_str(), 1);
        // The child leaves by _exit and not by exit, so that it neither writes out buffers it
        // shares by copy with the test program nor runs that program's exit handlers.
        if (chdir(dir.path().c_str()) != 0)
            _exit(9);
        // Started without a shell in between, so the process number from fork is the wrapper's own
        // and ps shows the wrapper's arguments.
        execl(ORVESK_PROGRAM, "orvesk", "iname=p", "userid=scott/tiger", static_cast<char *>(nullptr));
        _exit(9);
    }
    // 500 rounds of 20 milliseconds, ten seconds in all, so a wrapper that fails before its hold
    // does not leave the test waiting for ever.
    for (int i = 0; i < 500 && !std::filesystem::exists(hold); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(hold)) << "the program never reached its hold";
    const std::string args_file = (dir.path() / "args").string();
    const std::string ps = "ps -o args= -p " + std::to_string(child) + " >" + quoted(args_file);
    ASSERT_EQ(std::system(ps.c_str()), 0);
    // Removing the file has to come before waitpid: the wrapper would otherwise sit out its full
    // ten seconds while the test waits for it.
    std::filesystem::remove(hold);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string args = read_file(args_file);
    // The user name must still be there. It shows that ps did list the right argument, and that
    // the password alone was blanked; a check for the missing password would also pass on an empty
    // listing.
    EXPECT_NE(args.find("userid=scott/"), std::string::npos) << args;
    EXPECT_EQ(args.find("tiger"), std::string::npos) << args;
}

// ---- In the test's own process: the engine the program runs, with its built-in units.
struct Engine : ::testing::Test {
    // One flag for this fixture and those derived from it: each suite calls SetUpTestSuite, but
    // the program's state exists once per process and must be started once. It is set before the
    // start is tried, so a start that failed is not repeated by the next suite. The Images test
    // reads it as well.
    static inline bool started = false;
    static void SetUpTestSuite()
    {
        if (started)
            return;
        started = true;
        swr_program &p = swr_the_program();
        size_t count = 0;
        const swr_builtin *b = swr_builtins(&count);
        ASSERT_EQ(swr_start(p, b, count), 0);
        ASSERT_TRUE(swr_load_builtins(p, b, count));
    }
    psi_engine_context *ectx = &swr_the_program().ectx;
};

// The parts of a unit read straight from the engine, in the decoder's line format.
std::string engine_parts(psi_engine_context *ectx, pl_library_unit *unit, const std::string &header)
{
    pl_part_ref *parts = unit->sets[PK_SET_DIANA].parts;
    auto array = [&](int n) { return static_cast<par_array *>(parts[n].data); };
    auto count = [&](int n) { return array(n)->next_free; };
    // Elements of parts have different widths, so as many bytes as the part says are copied into a
    // cleared word. On a little-endian machine a narrower element then has its value unchanged;
    // one wider than four bytes would overrun the word.
    auto value = [&](int n, uint32_t i) {
        uint32_t v = 0;
        std::memcpy(&v, bam_get_ptr(ectx, array(n), i), parts[n].element_size);
        return v;
    };
    // For parts whose elements are pointers: the element's bytes are the address of the text or
    // number, not the text itself.
    auto pointer = [&](int n, uint32_t i) {
        const unsigned char *v = nullptr;
        std::memcpy(&v, bam_get_ptr(ectx, array(n), i), sizeof v);
        return v;
    };
    std::ostringstream o;
    o << "unit " << header << "\nkind " << static_cast<int>(static_cast<int8_t>(unit->kind)) << "\nversion " << pvsndw
      << "\n";
    auto numbers = [&](const char *name, int n) {
        o << name;
        for (uint32_t i = 0; i < count(n); ++i)
            o << (i ? " " : " ") << value(n, i);
        if (!count(n))
            o << " ";
        o << "\n";
    };
    // An empty value is written as "-", so it still fills a place in the line and cannot be
    // confused with an element that is absent.
    auto hex = [&](const unsigned char *bytes, size_t n) {
        std::string h;
        char two[3];
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(two, sizeof two, "%02x", bytes[i]);
            h += two;
        }
        return h.empty() ? std::string("-") : h;
    };
    auto texts = [&](const char *name, int n) {
        o << name;
        // Starts at 1 because element 0 of such a part is reserved and holds no text. The numeric
        // parts above and below are printed with their element 0.
        for (uint32_t i = 1; i < count(n); ++i) {
            const unsigned char *t = pointer(n, i);
            o << " " << hex(t, t ? std::strlen(reinterpret_cast<const char *>(t)) : 0);
        }
        o << (count(n) > 1 ? "" : " ") << "\n";
    };
    numbers("DKP", PL_DKP);
    texts("STR", PL_STR);
    o << "NUM";
    for (uint32_t i = 1; i < count(PL_NUM); ++i) {
        const unsigned char *num = pointer(PL_NUM, i);
        // A number carries its length in its first byte and its digits after it: 3, c1, 02, 03 is
        // printed as c10203. A first byte of 0xFF counts as no digits, and so gives "-".
        o << " " << hex(num + 1, num && num[0] != 0xFF ? num[0] : 0);
    }
    o << (count(PL_NUM) > 1 ? "" : " ") << "\n";
    texts("RAW", PL_RAW);
    texts("CHR", PL_CHR);
    numbers("AT1", PL_AT1);
    for (auto [name, n] : {std::pair{"SCO", PL_SCO}, {"SLN", PL_SLN}, {"ATT", PL_ATT}, {"SEQ", PL_SEQ}, {"XAT", PL_XAT}})
        numbers(name, n);
    uint32_t root = 0;
    std::memcpy(&root, parts[PL_UDP].data, 4);
    o << "UDP " << (root & 0xFFFF) << "\nRDID " << (*static_cast<uint8_t *>(parts[PL_RDID].data) == 0 ? 1 : 0) << "\n";
    // The part holds the address of the symbol table and not the table, so the pointer is fetched
    // first; a unit without a table has null there.
    const hsh_table *t = nullptr;
    std::memcpy(&t, parts[PL_SHSH].data, sizeof t);
    if (!t) {
        o << "HASH none\n";
        return o.str();
    }
    o << "HASH " << t->region_count << " " << t->region_capacity << " |";
    for (int i = 0; i < t->region_count; ++i)
        o << " " << t->parents[i];
    o << (t->region_count ? "" : " ") << " |";
    uint32_t nodes = 0;
    // Buckets are walked in their order and each chain from its head. As the result is compared as
    // text, the same entries in another chain order would count as a difference.
    for (uint32_t b = 0; b < t->bucket_count; ++b)
        for (const hsh_entry *e = t->buckets[b]; e; e = e->next, ++nodes)
            o << " " << e->name << "," << e->region << "," << e->node;
    // The owner is reduced to a number, since an address could not be compared between two
    // processes: 2 when the table owns itself, 1 when another table does, 0 for none. The second
    // array is printed only when there is an owner.
    o << (nodes ? "" : " ") << " | " << (t->owner ? (t->owner == t ? 2 : 1) : 0) << " |";
    for (int i = 0; t->owner && i < t->region_count; ++i)
        o << " " << t->spec_regions[i];
    o << (t->owner && t->region_count ? "" : " ") << "\n";
    return o.str();
}

// A corpus of 100 units: procedures, functions and packages with numbers, long and odd texts.
std::vector<std::pair<std::string, std::string>> corpus()
{
    std::vector<std::pair<std::string, std::string>> units;   // header, text
    for (int i = 0; i < 100; ++i) {
        const std::string n = std::to_string(i);
        std::string header, body;
        switch (i % 5) {
        case 0:
            // The literal grows from 80 characters to 175 over the corpus. Texts are written in
            // pieces of 80, so it covers one full piece, a full piece with a short rest, and three
            // pieces; the colon in the other literal has to be doubled in the written form.
            header = "create procedure p" + n;
            body = " (a number, b varchar2) is\n  x number := " + std::to_string(i * 7919) + ";\n  s varchar2(300) := '" +
                   std::string(80 + i, 'x') + "';\nbegin\n  x := x + a * 3;\n  s := b || 'a:b';\nend;";
            break;
        case 1:
            header = "create or replace function f" + n;
            body = " return number is\nbegin\n  return " + std::to_string(i) + "1234567890123 / 7;\nend;";
            break;
        case 2:
            header = "create package k" + n;
            body = " is\n  c constant number := " + n + ";\n  procedure q(a in out number);\n  function g return varchar2;\nend;";
            break;
        case 3:
            // The body takes the number of the round before, which made its specification: round 3
            // writes the body of k2. The order of the corpus therefore matters, as the body uses
            // the constant c that only the specification declares.
            header = "create package body k" + std::to_string(i - 1);
            body = " is\n  procedure q(a in out number) is begin a := a + c; end;\n  function g return varchar2 is\n"
                   "  begin\n    return 'line one\nline two';\n  end;\nend;";
            break;
        default:
            header = "create procedure loops" + n;
            body = " is\n  t number := 0;\nbegin\n  for i in 1 .. " + n + " loop\n    if i > 3 then t := t + i; "
                   "elsif i = 2 then null; else t := -1; end if;\n  end loop;\nend;";
        }
        units.push_back({header, header + body});
    }
    return units;
}

TEST_F(Engine, TheDecodedPartsOfEveryUnitEqualTheEnginesOwn)
{
    TemporaryFolder dir("orvesk_parts");
    std::string script, expected;
    std::deque<std::string> names;
    // Every unit is built twice: here in the test's process, from which the expected lines are
    // read directly, and by the wrapper from the script gathered in the same loop. Both see the
    // units in the same order, which the comparison at the end relies on.
    for (const auto &[header, text] : corpus()) {
        script += text + "\n/\n";
        pl_library_unit *unit = nullptr;
        ASSERT_EQ(kge_protected(ectx->kctx, [&] {
                      unit = pkalu(ectx, nullptr);
                      // The unit keeps a pointer into this string, so the string must not move. A
                      // deque leaves its elements where they are when it grows; a vector would
                      // move them, and short strings hold their characters inside themselves. The
                      // name is the header's last word, in capitals as the engine keeps names.
                      names.push_back(header.substr(header.find_last_of(' ') + 1));
                      for (char &c : names.back())
                          c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                      unit->name = names.back().data();
                      swrprp(ectx, unit);
                  }, [](int) {}), 0);
        ASSERT_EQ(pci_analyse(ectx, unit, text.data(), static_cast<uint32_t>(text.size())), 0) << text;
        expected += engine_parts(ectx, unit, header);
    }
    write_file((dir.path() / "corpus.sql").string(), script);
    const Outcome r = run(dir.path().string(), {"iname=corpus"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string decoded_file = (dir.path() / "decoded").string();
    const std::string decode = std::string("python3 ") + ORVESK_DECODER + " " + quoted((dir.path() / "corpus.plb").string()) +
                               " >" + quoted(decoded_file);
    ASSERT_EQ(std::system(decode.c_str()), 0);
    const std::string decoded = read_file(decoded_file);
    // Says plainly that the decoder printed something, before the long comparison below reports a
    // difference.
    EXPECT_EQ(std::count(decoded.begin(), decoded.end(), '\n') > 0, true);
    EXPECT_EQ(decoded, expected);
}

// A unit of the engine's session with chosen part contents, written as the program writes one.
struct Crafted : Engine {
    pl_library_unit *unit = nullptr;
    // The unit's parts store pointers to these texts, so they live in the fixture and in a deque,
    // whose elements stay in place while more are added.
    std::deque<std::string> texts;
    // What is stored in the unit is the address of an inner vector's data, which stays the same
    // even if the outer vector moves its elements.
    std::vector<std::vector<unsigned char>> nums;
    void SetUp() override
    {
        ASSERT_EQ(kge_protected(ectx->kctx, [&] {
                      unit = pkalu(ectx, nullptr);
                      unit->kind = 7;
                      swrprp(ectx, unit);
                  }, [](int) {}), 0);
    }
    par_array *array(int n) { return static_cast<par_array *>(unit->sets[PK_SET_DIANA].parts[n].data); }
    template <class T>
    void append(int n, T value)
    {
        // Room for one more element is made before its place is asked for, and the count is raised
        // last. The type of the value has to match the width of the part's elements: a 32-bit
        // number for DKP, a pointer for STR and NUM, as exactly that many bytes are copied.
        kge_protected(ectx->kctx, [&] {
            par_array *a = array(n);
            ectx->unit = unit;
            parchk(ectx, a, a->next_free + 1);
            std::memcpy(bam_get_ptr(ectx, a, a->next_free), &value, sizeof value);
            ++a->next_free;
        }, [](int) {});
    }
    std::string written()
    {
        // Writes the unit as it stands at the moment of the call, so a test can change a part and
        // call again. An error raised by the writer is swallowed here and leaves the text empty,
        // which then fails the caller's comparison.
        std::string text;
        kge_protected(ectx->kctx, [&] {
            bam_buffer out{};
            bamini(ectx, LIS_SESSION_HEAP, &out);
            swrwru(ectx, pkl2d(ectx, unit), &out);
            text.assign(reinterpret_cast<const char *>(out.start), out.filled);
        }, [](int) {});
        return text;
    }
    // The section that starts after `after` in the written text, up to the next `lines` lines.
};

std::string start_of_unit(int kind)
{
    std::string text = "0\n";
    for (int i = 0; i < 16; ++i)
        text += "abcd\n";
    char version[16];
    // The version is written in hexadecimal here, while engine_parts prints the same value in
    // decimal, as the decoder does.
    std::snprintf(version, sizeof version, "%x", pvsndw);
    return text + std::to_string(kind) + "\n" + version + "\n";
}

bool ends_with(const std::string &text, const std::string &end)
{
    // The sizes are compared first: they are unsigned, and the subtraction would otherwise wrap
    // round for a text shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(Crafted, AnEmptyUnitWritesOnlyCountsAndTheReservedElements)
{
    // DKP with its reserved element alone, then STR, NUM (with its closing line feed), RAW, CHR.
    const std::string expected = start_of_unit(7) + "1\n4\n0 \n" + "0\n0\n\n0\n0\n";
    // The count of DKP includes its reserved element, so it is 1, whereas the counts of the text
    // and number parts leave theirs out and are 0. Only the beginning is compared; the parts that
    // follow are not this test's subject.
    EXPECT_EQ(written().substr(0, expected.size()), expected);
}

TEST_F(Crafted, RunsTextsAndNumbersAreWrittenAsTheFormSays)
{
    // With the reserved 0 in front the part holds 0, 5, 5, 5, 7: three equal values in a row are
    // written as ":3 5", the others singly, and the count before them is 5.
    for (uint32_t v : {5u, 5u, 5u, 7u})
        append<uint32_t>(PL_DKP, v);
    // 200 characters are announced as c8 and split into 80, 80 and 40, each piece closed by a
    // colon and a line feed. In the second text the colon is doubled and the line feed becomes
    // ":n", yet its length stays 4, the length before this encoding.
    texts.push_back(std::string(200, 'y'));
    texts.push_back("a:b\n");
    texts.push_back("");
    for (const std::string &t : texts)
        append<const char *>(PL_STR, t.c_str());
    // The first byte is the length of the number that follows. It is written as 3 on its own line,
    // and the three bytes as c1 2 3, hexadecimal without leading zeros.
    nums.push_back({3, 0xC1, 0x02, 0x03});
    append<const unsigned char *>(PL_NUM, nums.back().data());
    const std::string y80(80, 'y'), y40(40, 'y');
    // The reserved 0 leads the run list; the empty last text has no piece, so the number
    // section's count follows on its line.
    const std::string expected = start_of_unit(7) + "5\n4\n0 :3 5 7 \n" + "3\nc8 " + y80 + ":\n" + y80 + ":\n" + y40 +
                                 ":\n4 a::b:n:\n0 1\n3\nc1 2 3 \n\n";
    EXPECT_EQ(written().substr(0, expected.size()), expected);
}

TEST_F(Crafted, TwoEqualValuesAtTheEndAreWrittenOnce)
{
    for (uint32_t v : {7u, 7u})
        append<uint32_t>(PL_DKP, v);
    // The count still says 3, for the reserved 0 and both sevens, although a single 7 follows. A
    // reader has to go by the count and not by the number of values it finds.
    const std::string expected = start_of_unit(7) + "3\n4\n0 7 \n";
    EXPECT_EQ(written().substr(0, expected.size()), expected);
}

TEST_F(Crafted, AHashRecordIsWrittenWithItsChainsAndASignedArray)
{
    // The values are chosen for their form in the text: the parent -1 is a 16-bit number and comes
    // out as ffffffff, the region -2 as fffffffe, and the capacity 16 as 10, so numbers are
    // widened with their sign and written in hexadecimal. The two entries share the first bucket
    // and appear in the order of their chain.
    int16_t parents[2] = {-1, 0}, spec[2] = {1, 2};
    hsh_entry second{9, -2, nullptr, 4};
    hsh_entry first{3, 1, &second, 5};
    hsh_entry *buckets[2] = {&first, nullptr};
    hsh_table table{};
    table.region_count = 2;
    table.region_capacity = 16;
    table.parents = parents;
    table.spec_regions = spec;
    table.owner = &table;
    table.bucket_count = 2;
    table.buckets = buckets;
    hsh_table *pointer = &table;
    void *slot = unit->sets[PK_SET_DIANA].parts[PL_SHSH].data;
    std::memcpy(slot, &pointer, sizeof pointer);
    const std::string common = "1\n2\n10\n2\nffffffff 0 \n3 1 5\n9 fffffffe 4\n";
    // A table that owns itself is marked 2 and followed by its second array, one value to a line.
    // Below, one with another owner is marked 1 and keeps the array, and one without an owner ends
    // with 0 and no array.
    EXPECT_TRUE(ends_with(written(), common + "2\n1\n2\n")) << written();
    hsh_table other{};
    table.owner = &other;
    EXPECT_TRUE(ends_with(written(), common + "1\n1\n2\n"));
    table.owner = nullptr;
    EXPECT_TRUE(ends_with(written(), common + "0\n"));
    // A null pointer in the part is written as a lone 0. It also leaves the unit without an
    // address in this function's frame, where the table lives.
    std::memset(slot, 0, sizeof pointer);
    EXPECT_TRUE(ends_with(written(), "\n0\n"));
}

TEST_F(Crafted, AnOwnedHashRecordWithoutItsSecondArrayEndsTheRunKeepingWhatWasWritten)
{
    TemporaryFolder dir("orvesk_assert");
    const std::string path = (dir.path() / "out.plb").string();
    // The statement runs in a process of its own, so the exit and the output file set in the
    // program's state do not touch the test's process. The table is cleared and then given an
    // owner, which leaves it owned but with a null second array. The line written before is still
    // in the stream's buffer at that moment; finding it in the file shows that the exit flushed
    // it.
    EXPECT_EXIT(
        {
            swr_program &p = swr_the_program();
            p.output = std::fopen(path.c_str(), "w");
            std::fputs("create procedure before wrapped \n0\n\n/\n", p.output);
            hsh_table table{};
            table.owner = &table;
            hsh_table *pointer = &table;
            std::memcpy(unit->sets[PK_SET_DIANA].parts[PL_SHSH].data, &pointer, sizeof pointer);
            written();
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(read_file(path), "create procedure before wrapped \n0\n\n/\n");
}

TEST_F(Engine, TheQuotaServesTheMinimumWhenTheWantedSizeDoesNotFit)
{
    swr_program &p = swr_the_program();
    // The quota belongs to the one program of this process, so it has to be put back for the tests
    // that run later.
    const int32_t saved = p.quota;
    p.quota = 100;
    uint32_t size = 0;
    void *extent = nullptr;
    swr_quota_allocate(&p.kctx, nullptr, 200, 80, &size, &extent, 0, nullptr, "test");
    EXPECT_EQ(size, 80u);
    // The quota falls by 84, four more than the 80 bytes handed out. Freeing with the size 80
    // gives the same 84 back, as the return to 100 below shows, so the caller passes the size it
    // was told and not what was charged.
    EXPECT_EQ(p.quota, 16);
    ASSERT_NE(extent, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(extent) % 16, 0u);
    void *none = nullptr;
    // With 16 left neither the 200 wanted nor the minimum of 80 fits: the extent stays null, the
    // size comes back as 1 and the quota is not touched.
    swr_quota_allocate(&p.kctx, nullptr, 200, 80, &size, &none, 0, nullptr, "test");
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(size, 1u);
    swr_quota_free(&p.kctx, nullptr, extent, 80);
    EXPECT_EQ(p.quota, 100);
    p.quota = saved;
    // The service block is built only for an operation record of version 1.
    auto alloc = [](void *, size_t n) { return std::malloc(n); };
    auto release = [](void *, void *b) { std::free(b); };
    // Versions on both sides of the one accepted are refused with null before the callbacks
    // matter; here they are all null, which version 1 also permits.
    for (uint32_t version : {0u, 2u}) {
        const swr_host_operations ops{version, {}};
        EXPECT_EQ(swrsfb(nullptr, alloc, release, &ops), nullptr) << version;
    }
    const swr_host_operations one{1, {}};
    kg_service_vector *block = swrsfb(nullptr, alloc, release, &one);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->default_fatal_code, 603);
    // Word 7 gives the kernel the level a user sets for an event, 0 for one unset.
    unsetenv("EVENT_10235");
    EXPECT_EQ(block->event_level(nullptr, 10235), 0);
    setenv("EVENT_10235", "3", 1);
    EXPECT_EQ(block->event_level(nullptr, 10235), 3);
    unsetenv("EVENT_10235");
    std::free(block);
}

// ---- Units that refer to other units: the engine finds what its session does not hold in
// the program's library cache, which loads and resolves through the program's callbacks.
struct LibraryCache : Engine {
    // Each load the cache asked of the program: "namespace/OWNER.NAME", and whether the
    // handle was locked and pinned by then.
    struct load {
        std::string name;
        bool locked, pinned;
        kgl_handle *handle;
    };
    // The load routine is called through a plain function pointer and cannot carry a fixture, so
    // what it records and the routine it passes on to are static. They outlive each test, which is
    // why SetUp empties the list.
    static inline std::vector<load> loads;
    static inline kg_lc_load_heaps_fn program_load = nullptr;
    static void recording_load(kg_context *ctx, kgl_handle *h, const kgl_load_request *request)
    {
        std::string name;
        if (const kgl_name_record *r = h->name) {
            // The text follows the record directly, the name first and the owner behind it, each
            // with its own length. A name without an owner therefore gives "1/.CACHE1", with
            // nothing between the slash and the dot.
            const char *t = reinterpret_cast<const char *>(r + 1);
            name = std::to_string(h->name_space) + "/" + std::string(t + r->name_length, r->owner_length) + "." +
                   std::string(t, r->name_length);
        }
        // The owner lists are rings: a head whose next is itself is an empty list. The state is
        // noted before the load is passed on, as it is the state in which the cache makes the
        // request that is tested.
        loads.push_back({name, h->lock_owners.next != &h->lock_owners, h->pin_owners.next != &h->pin_owners, h});
        program_load(ctx, h, request);
    }
    void SetUp() override
    {
        kg_service_vector *v = swr_the_program().block;
        if (!program_load)
            program_load = v->lc_load_routines[1];
        // Two entries of the vector are replaced, and TearDown puts the routine saved from the
        // first into both, so this relies on the two having been the same routine.
        v->lc_load_routines[1] = v->lc_load_routines[2] = recording_load;
        loads.clear();
    }
    void TearDown() override
    {
        kg_service_vector *v = swr_the_program().block;
        v->lc_load_routines[1] = v->lc_load_routines[2] = program_load;
    }
    // Wraps the script in this process as the program does; the wrapped file and what went to
    // standard error.
    std::string wrap(const std::string &script, std::string *errors = nullptr)
    {
        // The units a script stores stay in the program for the rest of the process. Scripts of
        // different tests therefore use names of their own (CACHE1 to CACHE4 and so on); a name
        // used twice would replace a unit of an earlier test and change which loads are seen.
        TemporaryFolder dir("orvesk_cache");
        const std::string in = (dir.path() / "s.sql").string(), out = (dir.path() / "s.plb").string();
        write_file(in, script);
        swr_program &p = swr_the_program();
        p.input = std::fopen(in.c_str(), "r");
        p.output = std::fopen(out.c_str(), "w");
        // Text still buffered from before must go out ahead of the capture, or it would be taken
        // for a message of this wrap. For the same reason the buffer is flushed again before the
        // captured text is fetched.
        std::fflush(stdout);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(swr_wrap_file(p), 0);
        std::fflush(stdout);
        const std::string err = ::testing::internal::GetCapturedStderr();
        messages = ::testing::internal::GetCapturedStdout();
        if (errors)
            *errors = err;
        // swr_wrap_file leaves both files open, as the program closes them when it finishes.
        // Closing the output here puts its last bytes on disk before it is read back, and the
        // pointers are cleared so that no later exit path closes them again.
        std::fclose(p.input);
        std::fclose(p.output);
        p.input = p.output = nullptr;
        return read_file(out);
    }
    std::string messages;   // the engine's messages of the last wrap
    static size_t count(const std::string &text, const std::string &word)
    {
        size_t n = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
            ++n;
        return n;
    }
};

TEST_F(LibraryCache, ALaterPackageReachesAnEarlierOneOnlyThroughTheCache)
{
    const std::string plb = wrap("create package cache1 is\n  procedure a(x number);\nend;\n/\n"
                                 "create package body cache1 is\n  procedure a(x number) is begin null; end;\nend;\n/\n"
                                 "create package cache2 is\n  procedure b;\nend;\n/\n"
                                 "create package body cache2 is\n  procedure b is begin cache1.a(1); cache1.a(2); end;\nend;\n/\n");
    EXPECT_EQ(count(plb, " wrapped \n"), 4u) << plb;
    // Each specification is loaded once, when its body first names it, under a lock and a pin
    // of the call; the second body's calls find CACHE1 in the cache without another load.
    std::vector<std::string> names;
    for (const load &l : loads) {
        names.push_back(l.name);
        EXPECT_TRUE(l.locked && l.pinned) << l.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"1/.CACHE1", "1/.CACHE2"}));
    // The unit the cache holds is the one the script compiled, and it is not one of the
    // session's own any more; what the compiles locked and pinned ended with them.
    ASSERT_FALSE(loads.empty());
    kgl_handle *h = loads[0].handle;
    pl_library_unit *unit = pk_cache_unit(ectx, h);
    ASSERT_NE(unit, nullptr);
    EXPECT_STREQ(unit->name, "CACHE1");
    EXPECT_EQ(unit->kind, 9);
    EXPECT_TRUE(unit->flags & PK_UNIT_STORED);
    EXPECT_EQ(unit->object, h->object);
    EXPECT_EQ(h->lock_owners.next, &h->lock_owners);
    EXPECT_EQ(h->pin_owners.next, &h->pin_owners);
}

TEST_F(LibraryCache, AUnitCompiledAgainReplacesTheOneTheCacheHolds)
{
    std::string errors;
    const std::string plb = wrap("create package cache3 is\n  procedure a(x number);\nend;\n/\n"
                                 "create procedure one_arg is begin cache3.a(1); end;\n/\n"
                                 "create or replace package cache3 is\n  procedure a(x number, y number);\nend;\n/\n"
                                 "create procedure two_args is begin cache3.a(1, 2); end;\n/\n"
                                 "create procedure stale is begin cache3.a(1); end;\n/\n",
                                 &errors);
    // The first procedure keeps its wrapped text although the package has changed since: it was
    // written when it was compiled. The last one makes the same call after the replacement and
    // must fail, which shows that the cache no longer answers with the old version.
    EXPECT_NE(plb.find("create procedure one_arg wrapped"), std::string::npos) << plb;
    EXPECT_NE(plb.find("create procedure two_args wrapped"), std::string::npos) << plb;
    EXPECT_NE(errors.find("Compilation error(s) for:\ncreate procedure stale\n"), std::string::npos) << errors;
    EXPECT_EQ(count(errors, "Compilation error(s) for:"), 1u) << errors;
}

// A unit that did not compile is stored invalid: no later unit compiles against it, until a
// unit of its name compiles and takes its place.
TEST_F(LibraryCache, AUnitThatFailedIsInvalidForTheUnitsAfterIt)
{
    std::string errors;
    const std::string plb = wrap("create package cache4 is\n  procedure a(x nosuchtype);\n  procedure b;\nend;\n/\n"
                                 "create procedure before_fix is begin cache4.b; end;\n/\n"
                                 "create package cache4 is\n  procedure b;\nend;\n/\n"
                                 "create procedure after_fix is begin cache4.b; end;\n/\n",
                                 &errors);
    // The procedure B that is called is itself correct; the error is in A beside it. The whole
    // package is invalid nevertheless. The two failures counted below are the package itself and
    // the procedure that uses it.
    EXPECT_NE(messages.find("Object CACHE4.B is invalid"), std::string::npos) << messages;
    EXPECT_NE(errors.find("Compilation error(s) for:\ncreate procedure before_fix\n"), std::string::npos) << errors;
    EXPECT_EQ(count(errors, "Compilation error(s) for:"), 2u) << errors;
    EXPECT_NE(plb.find("create procedure after_fix wrapped"), std::string::npos) << plb;
    EXPECT_EQ(plb.find("create procedure before_fix wrapped"), std::string::npos) << plb;
}

// The cache's load of SYS.STANDARD builds it from the built-in image: a unit of the handle's
// name and owner holding the body's tree and symbol table, stored with the handle's object.
TEST_F(LibraryCache, TheBuiltInImagesAreLoadedThroughTheCache)
{
    kg_context *k = ectx->kctx;
    kgl_name n{};
    kgl_request r{};
    pkmds(ectx, &r, "STANDARD", &n, "SYS", nullptr, nullptr, KGL_BY_NAME, 2);
    r.heaps = 1;
    kgl_lock *lock = nullptr;
    kgl_pin *pin = nullptr;
    kgl_handle *h = nullptr;
    // The lock gives the handle that the pin then needs, so the order is fixed. Both are taken
    // inside one protected call because an error raised by either jumps out of it, and the text of
    // the kernel's error is then what the test reports.
    ASSERT_EQ(kge_protected(k, [&] {
        h = kglget(k, &r, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &lock);
        kglpin(k, &r, lock, h, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &pin);
    }, [](int) {}), 0) << swr_kernel_text(swr_the_program());
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].name, "2/SYS.STANDARD");
    pl_library_unit *body = pk_cache_unit(ectx, h);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->kind, 11);
    EXPECT_STREQ(body->name, "STANDARD");
    EXPECT_STREQ(body->owner, "SYS");
    EXPECT_EQ(body->object, h->object);
    EXPECT_TRUE(body->flags & PK_UNIT_STORED);
    EXPECT_NE(pl_udp(ectx, body), 0u);
    const pl_part_ref *symbols = pkdlrf(ectx, body, PK_SET_DIANA, PL_SHSH);
    ASSERT_NE(symbols, nullptr);
    // The part gives the place where the table's address is kept, so a part that is there may
    // still have no table; both are checked.
    EXPECT_NE(*static_cast<hsh_table *const *>(symbols->data), nullptr);
    EXPECT_EQ(h->object->type, 11);
    EXPECT_EQ(h->object->status, KGL_VALD);
    // The pin goes before the lock it was taken under. Left in place, the two exclusive holds
    // would stay with the program's transaction and meet the tests that use STANDARD afterwards.
    kge_protected(k, [&] {
        kglunp(k, &pin);
        kglrls(k, &lock);
    }, [](int) {});
}

// A unit neither the images nor the script hold comes from its unit file in the unit
// directory ($EXD), through the engine's own loader.
TEST_F(LibraryCache, AUnitFileOfTheUnitDirectoryIsLoadedThroughTheCache)
{
    TemporaryFolder dir("orvesk_unit_files");
    pl_library_unit *unit = nullptr;
    static const char source[] = "create package filed_pkg is\n  procedure a(x number);\nend;";
    ASSERT_EQ(kge_protected(ectx->kctx, [&] {
                  unit = pkalu(ectx, nullptr);
                  unit->name = const_cast<char *>("FILED_PKG");
              }, [](int) {}), 0);
    ASSERT_EQ(pci_analyse(ectx, unit, source, sizeof source - 1), 0);
    const std::string directory = dir.path().string() + "/";
    // Starts at a value that means failure: if an error were raised before the writer answered,
    // the 0 of a written file could not be read from it.
    int32_t written = 1;
    // The writer builds the image on a call heap, as a compile step has one.
    ASSERT_EQ(kge_protected(ectx->kctx, [&] {
                  hepcas(ectx);
                  written = pss_write_unit_file(ectx, directory.c_str(), unit, 9, 1u << PK_SET_DIANA);
                  hepcac(ectx, 1);
              }, [](int) {}), 0);
    ASSERT_EQ(written, 0);
    // The unit compiled here is not the session's own any more: only its file is left.
    unit->flags |= PK_UNIT_STORED;
    // Set only for the wrap and removed right after it, so that no other test finds this folder as
    // its unit directory once the folder is gone.
    setenv("EXD", directory.c_str(), 1);
    std::string errors;
    const std::string plb = wrap("create procedure uses_file is begin filed_pkg.a(1); end;\n/\n", &errors);
    unsetenv("EXD");
    EXPECT_NE(plb.find("create procedure uses_file wrapped"), std::string::npos) << errors << messages;
    // The file's name holds the first eight characters of the unit's name, so FILED_PKG is looked
    // for as FILED_PK. The name of the unit loaded is checked in full below.
    EXPECT_NE(messages.find("Read Flat File: name=FILED_PK, ext=exs"), std::string::npos) << messages;
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].name, "1/.FILED_PKG");
    pl_library_unit *loaded = pk_cache_unit(ectx, loads[0].handle);
    ASSERT_NE(loaded, nullptr);
    // Being another object than the one compiled above shows that the unit was read from the file
    // and not found in the session.
    EXPECT_NE(loaded, unit);
    EXPECT_STREQ(loaded->name, "FILED_PKG");
    EXPECT_TRUE(loaded->flags & PK_UNIT_STORED);
}

TEST_F(LibraryCache, ANameWithoutOwnerIsTriedForTheUserThenPublicThenGivenUp)
{
    swr_program &p = swr_the_program();
    // The name has no terminator; its length says where it ends. Setting the length back to 0
    // after the wrap is enough to leave the session without a user again.
    std::memcpy(p.session.user_name, "SCOTT", 5);
    p.session.user_name_length = 5;
    std::string errors;
    const std::string plb = wrap("create procedure asks is begin nowhere_pkg.call; end;\n/\n", &errors);
    p.session.user_name_length = 0;
    std::vector<std::string> names;
    for (const load &l : loads)
        names.push_back(l.name);
    // The order is the point: the name as it stands, then under the user, then under PUBLIC. After
    // that NOWHERE_PKG is no longer taken for a package but for an owner, and CALL for its object,
    // which is the last reading tried.
    EXPECT_EQ(names, (std::vector<std::string>{"1/.NOWHERE_PKG", "1/SCOTT.NOWHERE_PKG", "1/PUBLIC.NOWHERE_PKG",
                                               "1/NOWHERE_PKG.CALL"}));
    EXPECT_NE(errors.find("Compilation error(s) for:\ncreate procedure asks\n"), std::string::npos) << errors;
    EXPECT_EQ(plb.rfind("create procedure asks is begin nowhere_pkg.call; end;\n/\n", 0), 0u) << plb;
    // Each object found missing is marked so: it exists in the cache as nothing.
    for (const load &l : loads) {
        ASSERT_NE(l.handle->object, nullptr);
        EXPECT_EQ(l.handle->object->type, KGL_TYPE_NEXS) << l.name;
        EXPECT_EQ(pk_cache_unit(ectx, l.handle), nullptr) << l.name;
    }
}

// The images the program carries are what compiling their sources here gives, and hold the
// names their packages declare.
TEST(Images, TheBuiltImagesEqualACompileOfTheirSources)
{
    if (Engine::started)
        GTEST_SKIP() << "needs a process without the built-in units loaded (ctest runs it in one)";
    swr_program &p = swr_the_program();
    // Started without a package table, so STANDARD and the other packages come from the compiles
    // below and not from the images they are to be compared with. SYS.DUAL has to be compiled
    // next, before the STANDARD body whose queries read it.
    ASSERT_EQ(swr_start(p, nullptr, 0), 0);
    ASSERT_TRUE(swr_compile_dictionary(p));
    size_t count = 0;
    const swr_builtin *b = swr_builtins(&count);
    ASSERT_EQ(count, 5u);
    // In the order of swr_builtins, as the two are matched by position. It is also an order of
    // compiling: each specification comes before its body, and STANDARD before everything that
    // uses it.
    const char *files[5] = {"standard.qro", "standard_body.qro", "plitblm.qro", "text_io.qro", "text_io_body.qro"};
    const std::vector<std::vector<std::string>> names = {
        {"BINARY_INTEGER", "NATURALN", "ZERO_DIVIDE", "FIPSFLAG", "NEWPRAGMA"},
        {"CURSOR_HANDLE", "PESLEN", "PESATN2", "PLZOPN", "CNUM", "NBNDS", "SQL_DDL", "DDL_ERROR", "ROLLBACK TO "},
        {"KEY_TYPE", "TABLE_OF_ANY"},
        {"FILE_TYPE", "PRIVATE_INT", "END_ERROR", "OPEN_ERROR", "GET_LINE", "END_OF_FILE", "SPACING", "WIDTH"},
        {"STDIN", "STDOUT", "PTR_T", "TIOFOP", "TIOPNV", "sys$input", "sys$output"},
    };
    for (size_t i = 0; i < count; ++i) {
        ASSERT_NE(b[i].image, nullptr) << b[i].name;
        const std::string text = read_file(std::string(QUENDAL_SOURCE_DIR) + "/lang2/stdpkg/" + files[i]);
        pl_library_unit *unit = nullptr;
        kge_protected(&p.kctx, [&] {
            unit = pkalu(&p.ectx, nullptr);
            unit->name = const_cast<char *>(b[i].name);
            unit->owner = const_cast<char *>("SYS");
        }, [](int) {});
        ASSERT_EQ(pci_analyse(&p.ectx, unit, text.data(), static_cast<uint32_t>(text.size())), 0) << files[i];
        std::string bytes;
        kge_protected(&p.kctx, [&] {
            bam_buffer out{};
            bamini(&p.ectx, LIS_SESSION_HEAP, &out);
            pkwbf(&p.ectx, &out, unit, 1u << PK_SET_DIANA);
            // The image written from this compile runs from the buffer's start to its cursor, and
            // is taken out as plain bytes for the comparison.
            bytes.assign(reinterpret_cast<const char *>(out.start), out.cursor - out.start);
        }, [](int) {});
        const std::string image(reinterpret_cast<const char *>(b[i].image->bytes), b[i].image->length);
        // Compared byte for byte with the image built into the program, so a change in one of the
        // sources shows here until the images are built again.
        EXPECT_EQ(bytes, image) << files[i];
        for (const std::string &name : names[i])
            EXPECT_NE(image.find(name), std::string::npos) << files[i] << ": " << name;
    }
}

} // namespace
