// Each program started as a newcomer starts it, from an empty environment (env -i with only
// PATH), prints real texts on its usage or first failure path: its message files are found in
// the home beside its build with nothing set. A copy of a program in an install prefix finds
// the prefix's own files the same way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "run_command.h"
#include "temporary_folder.h"

namespace {

struct program_case {
    const char *program;
    const char *arguments;
    const char *input;     // given on standard input
    const char *expected;  // a text the program's message files or own texts hold ("": none)
    int status = -1;       // the exit status a refused command line gives (-1: not looked at)
};

const program_case kPrograms[] = {
    {BRISOLT, "", "", "Usage: brisolt [REPORT=]name"},
    {DUNMARR, "", "", "Usage: dunmarr [USERID=]user"},
    {DWYRFMT, "--help", "", "usage: dwyrfmt [-reformat]"},
    {MERVOLT_SETUP, "--help", "", "The command line holds an unknown argument: --help"},
    {VANTREL_INSTALL, "--help", "", "The command line holds an unknown argument: --help"},
    {SARKWELL, "", "", "KVX-0503: No report is named."},
    {TEMBROW, "--help", "", "Report Name, Database Connection, and Tarvex Server Name"},
    {ORVESK, "--help", "", "Invalid command line arguments"},
    {AMBERVIK, "--help", "", "Form --help cannot be run"},
    {ZORQUIN, "-help", "", "Usage: "},
    {HASQUEL_DRAW, "--help", "", "usage: hasquel_draw"},
    {HASQUEL_EDIT, "--help", "", "usage: hasquel_edit"},
    // The first-generation compiler's semantic analysis gives 204 a meaning of its own.
    // The queue manager has no usage text: with no display it says it cannot show its window.
    {CRAVELT, "--help", "", "cravelt: the queue window cannot be shown: DISPLAY is not set", 1},
    {EMBROSK, "--help", "", "embrosk: the queue window cannot be shown: DISPLAY is not set", 1},
    // The server and the designer start their windows when given nothing; what they cannot
    // take ends them before that, with their usage or the keyword's fault.
    {CARDOVIX, "--help", "", "Usage: cardovix [KEYWORD=value ...]", 3},
    {CARDOVIX, "arraysize=abc", "", "KVX-0155: Value of keyword ARRAYSIZE is not valid.", 3},
    {DESIGNER, "--help", "", "NONBLOCKSQL=Yes|No", 1},
    {DESIGNER, "-?", "", "Usage: designer [[REPORT=]name]", 1},
    {DESIGNER, "arraysize=abc", "", "KVX-0155: Value of keyword ARRAYSIZE is not valid.", 1},
    // Given nothing and no display, the designer and the runner's shell say they cannot start
    // their windows, rather than wait for a person who cannot reach them.
    {DESIGNER, "", "", "KVX-3000: The window system cannot be started: DISPLAY is not set.", 1},
    {BRISOLT, "batch=no", "", "KVX-3000: The window system cannot be started: DISPLAY is not set.", 1},
    {TEMBROW, "", "", "tembrow: the Run Report window cannot be shown: DISPLAY is not set", 1},
    {VG1MAI, "", "", "vg1mai: no display to show the window on: DISPLAY is not set", 3},
    {DUNMARR, "stype=nothing source=a dtype=reportfile dest=x.rex", "",
     "KVX-0067: STYPE must be Database, ReportFile, ReportBinary, LibraryDatabase, LibraryFile or LibraryText.", 3},
    {QDENV, "mode=line", "DECLARE n NUMBER; BEGIN n := ROWNUM; END;\n/\n",
     "204: ROWNUM may be used only inside a SQL statement"},
    // A fetched column that does not fit its target: the analysis's own text, without a target.
    {QDENV, "mode=line",
     ".connect db \"scott/tiger@sqlite:fetch.db\"\n"
     "DECLARE CURSOR c IS SELECT name FROM sqlite_master; b BOOLEAN; BEGIN OPEN c; FETCH c INTO b; END;\n/\n",
     "386: A fetched column does not fit its INTO target\n"},
};

// What a raw or lost message, or a fault, looks like to the person at the shell.
const char *const kRawTexts[] = {"%s",
                                 "%d",
                                 "$0",
                                 "Message file unavailable",
                                 "not found;  product=",
                                 "NLS Failure",
                                 "Unable to initialize message subsystem",
                                 "Could not load required resource",
                                 "Bind variable ROWNUM",
                                 "AddressSanitizer"};

std::string run_bare(const TemporaryFolder &folder, const std::string &program, const program_case &c, int *status)
{
    std::ofstream(folder.file("input")) << c.input;
    return run_command("cd '" + folder.path().string() + "' && timeout 60 env -i PATH=/usr/bin:/bin '" + program +
                           "' " + c.arguments + " <input 2>&1",
                       status);
}

TEST(ProgramTexts, EveryProgramPrintsRealTextsWithNothingSet)
{
    TemporaryFolder folder("program-texts");
    for (const program_case &c : kPrograms) {
        int status = 0;
        const std::string output = run_bare(folder, c.program, c, &status);
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments);
        EXPECT_NE(status, -1) << output;
        if (c.status != -1) {
            EXPECT_EQ(status, c.status) << output;
        }
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
        // A refusal is said once.
        if (c.status != -1) {
            EXPECT_EQ(output.find(c.expected, output.find(c.expected) + 1), std::string::npos) << output;
        }
        for (const char *raw : kRawTexts)
            EXPECT_EQ(output.find(raw), std::string::npos) << raw << " in:\n" << output;
        // A message whose number has no text shows its code and nothing after it.
        EXPECT_FALSE(std::regex_search(output, std::regex("[A-Z]{3}-[0-9]{4,5}: *(\n|$)"))) << output;
    }
}

// A message folder the user names that lacks the files: one line names the file each program
// could not read, or the program falls back on its own texts, and nothing is blank.
TEST(ProgramTexts, AMissingMessageFileIsOneLineNamingIt)
{
    TemporaryFolder folder("no-messages");
    const std::string empty = folder.file("empty");
    std::filesystem::create_directories(empty);
    const struct {
        program_case run;
        std::string expected;
    } cases[] = {
        {{BRISOLT, "report=x.rex", "", ""},
         "KVX-0001: Unable to initialize message subsystem. The message file " + empty +
             "/ym25/k25.msg cannot be read."},
        {{SARKWELL, "report=x.rex", "", ""},
         "KVX-0001: Unable to initialize message subsystem. The message file " + empty +
             "/ym25/k25.msg cannot be read."},
        {{DWYRFMT, "absent user/password@absent.db", "", ""},
         "VUR-00236: Message 236 not found;  product=rastoke; facility=VUR: " + empty +
             "/rastoke/VUR.msg cannot be read"},
        {{AMBERVIK, "orders", "", ""}, "Message file " + empty + "/MERROW45/FMC.msg not found."},
        {{ZORQUIN, "-help", "", ""}, "Usage: "},
        {{QDENV, "mode=line", "BEGIN NULL; END;\n/\n", ""},
         "Message file unavailable (Error: deprf 5  demcls1): " + empty + "/QDE/deprf.msg cannot be read"},
        // The launcher's resource library is its message file, named after the library.
        {{TEMBROW, "", "", ""},
         "tembrow: Could not load required resource DLL 'K25CUS32.DLL' . The message file " + empty +
             "/K25C/us.msg cannot be read."},
        // The installer's folder of message files is the one its product's variable names.
        {{VANTREL_INSTALL, "/install one /silent", "", ""},
         "vantrel_install: NLS Failure:Message File cannot be initialized properly (" + empty +
             "/yvnUS.MSB cannot be read)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.run.program);
        std::ofstream(folder.file("input")) << c.run.input;
        const std::string output = run_command("cd '" + folder.path().string() +
                                               "' && timeout 60 env -i PATH=/usr/bin:/bin QUENDAL_MSG_DIR='" + empty +
                                               "' ZQNINST='" + empty + "' '" + c.run.program + "' " + c.run.arguments + " <input 2>&1");
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
        EXPECT_NE(output.find_first_not_of(" \n"), std::string::npos);
    }
}

// A database link name the kernel refuses while the wrapper compiles a unit: the unit is copied
// as source after the kernel's own message, which names what is wrong with the name.
TEST(ProgramTexts, ALinkNameTheKernelRefusesIsToldWithItsUnit)
{
    TemporaryFolder folder("link-names");
    std::ofstream(folder.file("links.sql")) << "create procedure odd is begin delete from staff@\"fa!r\"; end;\n/\n"
                                               "create procedure cut is begin delete from staff@\"far.\"; end;\n/\n";
    const std::string output = run_command("cd '" + folder.path().string() + "' && timeout 60 env -i PATH=/usr/bin:/bin '" +
                                           ORVESK + "' iname=links 2>&1");
    EXPECT_NE(output.find("ZQN-02012: the character \"!\" may not stand in a database link name\n"
                          "Quarro Wrapper error: Compilation error(s) for:\ncreate procedure odd\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("ZQN-02013: a part of the database link name is missing\n"
                          "Quarro Wrapper error: Compilation error(s) for:\ncreate procedure cut\n"),
              std::string::npos)
        << output;
}

// A standard input that cannot be read (a folder, or none at all) is no end of input: the line
// mode says what it could not read, naming the stream, and ends as a failure.
TEST(ProgramTexts, AStandardInputThatCannotBeReadIsNamed)
{
    TemporaryFolder folder("standard-input");
    for (const std::string &input : {"<'" + folder.path().string() + "'", std::string("<&-")}) {
        SCOPED_TRACE(input);
        int status = 0;
        const std::string output = run_command("timeout 60 env -i PATH=/usr/bin:/bin '" + std::string(QDENV) +
                                                   "' mode=line " + input + " 2>&1",
                                               &status);
        EXPECT_EQ(status, 3) << output;
        EXPECT_NE(output.find("SCABA-00009: A line could not be read from standard input\n"), std::string::npos)
            << output;
        for (const char *raw : kRawTexts)
            EXPECT_EQ(output.find(raw), std::string::npos) << raw << " in:\n" << output;
    }
}

// An install prefix keeps its programs in bin/ and its files in share/quendal/: a program there
// reads the prefix's texts, not the build's.
TEST(ProgramTexts, AProgramInAnInstallPrefixReadsThePrefixsMessageFiles)
{
    TemporaryFolder prefix("install-prefix");
    namespace fs = std::filesystem;
    fs::create_directories(prefix.path() / "bin");
    fs::create_directories(prefix.path() / "share/quendal/msg/ZM23");
    fs::copy_file(ZORQUIN, prefix.path() / "bin/zorquin");
    fs::permissions(prefix.path() / "bin/zorquin", fs::perms::owner_all);
    std::ofstream(prefix.path() / "share/quendal/msg/ZM23/uiw.msg")
        << "86, Option '%s' is not one of the prefix's\n87, The prefix's usage of %s\n";
    const program_case c{"", "-nothing", "", ""};
    int status = 0;
    const std::string output = run_bare(prefix, (prefix.path() / "bin/zorquin").string(), c, &status);
    EXPECT_NE(output.find("Option '-nothing' is not one of the prefix's"), std::string::npos) << output;
    EXPECT_NE(output.find("The prefix's usage of " + (prefix.path() / "bin/zorquin").string()), std::string::npos)
        << output;
}

// A run whose language setting names a set not built on ASCII reads its messages in that set:
// the window system's reason added to the runner's message is converted as its text is, so that
// the whole text after the message's code reads back through iconv.
TEST(ProgramTexts, AConvertedMessageHoldsTheWindowSystemsReasonInItsSet)
{
    TemporaryFolder folder("converted-message");
    int status = 0;
    run_command("cd '" + folder.path().string() +
                    "' && timeout 60 env -i PATH=/usr/bin:/bin NLS_LANG=AMERICAN_AMERICA.WE8EBCDIC37 '" + BRISOLT +
                    "' batch=no >said 2>&1",
                &status);
    EXPECT_EQ(status, 1);
    std::ifstream in(folder.file("said"), std::ios::binary);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string code = "KVX-3000: ";
    ASSERT_EQ(said.rfind(code, 0), 0u) << said;
    ASSERT_EQ(said.back(), '\n') << said;
    std::ofstream(folder.file("text"), std::ios::binary) << said.substr(code.size(), said.size() - code.size() - 1);
    EXPECT_EQ(run_command("iconv -f IBM037 -t UTF-8 '" + folder.file("text") + "' 2>&1"),
              "The window system cannot be started: DISPLAY is not set.");
}

// In the same setting a message's arguments take their places at the markers as that set
// writes them, and the system's reason given as one is converted with the message: the
// runner's temporary directory that does not exist is refused with a line whose reason reads
// back through iconv.
TEST(ProgramTexts, AConvertedMessageHoldsTheSystemsReasonInItsSet)
{
    TemporaryFolder folder("converted-reason");
    int status = 0;
    run_command("cd '" + folder.path().string() + "' && timeout 60 env -i PATH=/usr/bin:/bin TMPDIR='" +
                    folder.file("missing") + "' NLS_LANG=AMERICAN_AMERICA.WE8EBCDIC37 '" + BRISOLT +
                    "' batch=no >said 2>&1",
                &status);
    EXPECT_EQ(status, 1);
    std::ifstream in(folder.file("said"), std::ios::binary);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string code = "KVX-0118: ";
    ASSERT_EQ(said.rfind(code, 0), 0u) << said;
    ASSERT_EQ(said.back(), '\n') << said;
    std::ofstream(folder.file("text"), std::ios::binary) << said.substr(code.size(), said.size() - code.size() - 1);
    const std::string text = run_command("iconv -f IBM037 -t UTF-8 '" + folder.file("text") + "' 2>&1");
    const std::string lead = "No file can be created in the temporary directory ",
                      reason = ": No such file or directory.";
    EXPECT_EQ(text.rfind(lead, 0), 0u) << text;
    ASSERT_GE(text.size(), reason.size()) << text;
    EXPECT_EQ(text.substr(text.size() - reason.size()), reason) << text;
}

}  // namespace
