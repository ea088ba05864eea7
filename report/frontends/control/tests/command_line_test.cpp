// The command line the control's properties make, split again by the runner's own parser:
// the keywords in order with their value forms, the checks before a run, the setters' rules
// and the saved state.
#include <gtest/gtest.h>

#include <fstream>

#include "ivelmont.h"
#include "split_words.h"
#include "temporary_folder.h"

namespace {

// One setter call of a table row. A non-null text goes through SetString; a null text sends the
// number through SetNumber, so rows with a text carry 0 as filler.
struct property {
    int32_t id;
    const char *text;  // null: a number
    int32_t number;
};

// One row of the table: the setter calls in order, then the exact line expected, with its closing
// blank. Texts in what also name the test, so they must stay different once their punctuation has
// become underscores.
struct line_case {
    const char *what;
    std::vector<property> set;
    const char *line;
};

class CommandLine : public ::testing::TestWithParam<line_case> {};

// Each row is checked twice: the exact text of the line, then the runner's own split of it, so a
// line that matches but cannot be parsed still fails.
TEST_P(CommandLine, PropertiesGiveTheLine)
{
    // "@log" stands for a log file that exists.
    TemporaryFolder folder("ivelmont-line");
    const std::string log = folder.file("t.log");
    std::ofstream(log) << "";
    CRunnerCtrl control;
    // Report and user are the base every row starts from. A row may set them again, as the one
    // with it's does for the report name, since its own setters run later.
    control.SetString(kReportName, "r");
    control.SetString(kDatabaseUser, "u");
    for (const property &p : GetParam().set) {
        // The std::string makes this a comparison of characters; two char pointers would compare
        // addresses.
        if (p.text)
            control.SetString(p.id, std::string(p.text) == "@log" ? log.c_str() : p.text);
        else
            control.SetNumber(p.id, p.number);
    }
    std::string expected = GetParam().line;
    // The log's path is known only at run time, so the expected line gets it here. Just the first
    // placeholder is replaced, 4 being its length, so a row may hold it once.
    if (const size_t at = expected.find("@log"); at != std::string::npos)
        expected.replace(at, 4, log);
    const std::string line = control.GetCommandLine();
    EXPECT_EQ(line, expected);
    // The runner's words are keyed by keyword in lower case, each with the list of values it was
    // given.
    std::map<std::string, std::vector<std::string>> words;
    EXPECT_TRUE(runner_split(line, &words)) << line;
    // A size of 1 rules out a repeated keyword as well as a lost one: operator[] makes an empty
    // list for a keyword that is absent, and the check then fails with 0.
    EXPECT_EQ(words["userid"].size(), 1u);
    EXPECT_EQ(words["paramform"].size(), 1u);
}

// The keywords come in the line's own order, not that of the setters: the enumerations row sets
// kNonBlockingSQL before kAutomaticCommit, yet AUTOCOMMIT precedes NONBLOCKSQL. Values outside the
// range are cut or dropped: 20000 copies become 9999, while 0 and -5 give no COPIES, and
// destination 9 gives no DESTYPE. One trace flag stands bare, several go in parentheses, and
// without a trace file none is written. A database inside the user's text wins over kDatabaseName.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(
        line_case{"defaults", {}, "REPORT='r' USERID='u' PARAMFORM=NO "},
        line_case{"html", {{kOutputDriver, "html", 0}}, "REPORT='r' USERID='u' PARAMFORM=NO DESFORMAT='HTML' "},
        line_case{"htmlcss", {{kOutputDriver, "htmlcss", 0}}, "REPORT='r' USERID='u' PARAMFORM=NO DESFORMAT='HTMLCSS' "},
        line_case{"quote in driver", {{kOutputDriver, "My'Driver", 0}},
                  "REPORT='r' USERID='u' PARAMFORM=NO DESFORMAT='my driver' "},
        line_case{"A4", {{kPageSize, "A4", 0}}, "REPORT='r' USERID='u' PARAMFORM=NO PAGESIZE='8.27x11.69in' "},
        line_case{"Note", {{kPageSize, "Note", 0}}, "REPORT='r' USERID='u' PARAMFORM=NO PAGESIZE='8.5x11in' "},
        line_case{"custom size", {{kPageSize, "9x12in", 0}}, "REPORT='r' USERID='u' PARAMFORM=NO PAGESIZE='9x12in' "},
        line_case{"copies cut", {{kNumberOfCopies, nullptr, 20000}}, "REPORT='r' USERID='u' PARAMFORM=NO COPIES=9999 "},
        line_case{"copies 0", {{kNumberOfCopies, nullptr, 0}}, "REPORT='r' USERID='u' PARAMFORM=NO "},
        line_case{"copies -5", {{kNumberOfCopies, nullptr, -5}}, "REPORT='r' USERID='u' PARAMFORM=NO "},
        line_case{"trace errors alone",
                  {{kTraceLogFile, "@log", 0}, {kTraceLogAll, nullptr, 0}, {kTraceLogErrors, nullptr, 1}},
                  "REPORT='r' USERID='u' PARAMFORM=NO TRACEFILE='@log' TRACEOPTS=TRACE_ERR "},
        line_case{"three trace flags",
                  {{kTraceLogFile, "@log", 0}, {kTraceLogAll, nullptr, 0}, {kTraceLogSQLTrace, nullptr, 1},
                   {kTraceLogErrors, nullptr, 1}, {kTraceLogTarvexObjects, nullptr, 1}, {kTraceMode, nullptr, 2}},
                  "REPORT='r' USERID='u' PARAMFORM=NO TRACEFILE='@log' TRACEMODE=TRACE_REPLACE "
                  "TRACEOPTS=(TRACE_APP,TRACE_ERR,TRACE_SQL) "},
        line_case{"trace flags without a file", {{kTraceLogErrors, nullptr, 1}}, "REPORT='r' USERID='u' PARAMFORM=NO "},
        line_case{"thousands first character", {{kThousandsCharacter, ".,", 0}, {kDecimalCharacter, ",", 0}},
                  "REPORT='r' USERID='u' PARAMFORM=NO THOUSANDS='.' DECIMAL=',' "},
        line_case{"remote server cut", {{kCallMode, nullptr, 2}, {kTarvexServer, "srv1 (test)", 0}},
                  "REPORT='r' SERVER='srv1' USERID='u' PARAMFORM=NO "},
        line_case{"enumerations",
                  {{kOutputDestination, nullptr, 2}, {kOutputName, "o.pdf", 0}, {kReportMode, nullptr, 1},
                   {kOnRunSuccess, nullptr, 1}, {kOnRunFailure, nullptr, 3}, {kOrientation, nullptr, 3},
                   {kNonBlockingSQL, nullptr, 0}, {kAutomaticCommit, nullptr, 1}, {kShowParameterForm, nullptr, 1}},
                  "REPORT='r' DESTYPE=FILE DESNAME='o.pdf' USERID='u' PARAMFORM=YES MODE=BITMAP ONSUCCESS=COMMIT "
                  "ONFAILURE=NOACTION ORIENTATION=LANDSCAPE AUTOCOMMIT=YES NONBLOCKSQL=NO "},
        line_case{"out-of-range enumeration", {{kOutputDestination, nullptr, 9}}, "REPORT='r' USERID='u' PARAMFORM=NO "},
        line_case{"quote in a value takes the other quote", {{kReportName, "it's", 0}},
                  "REPORT=\"it's\" USERID='u' PARAMFORM=NO "},
        line_case{"user with its own database",
                  {{kDatabaseUser, "scott/tiger@db1", 0}, {kDatabaseName, "db2", 0}},
                  "REPORT='r' USERID='scott/tiger@db1' PARAMFORM=NO "},
        line_case{"user completed by password and database",
                  {{kDatabaseUser, "scott", 0}, {kDatabasePassword, "tiger", 0}, {kDatabaseName, "db2", 0}},
                  "REPORT='r' USERID='scott/tiger@db2' PARAMFORM=NO "},
        line_case{"at before slash", {{kDatabaseUser, "scott@db/x", 0}},
                  "REPORT='r' USERID='scott@db/x' PARAMFORM=NO "}),
    [](const auto &info) {
        // GoogleTest takes letters, digits and underscores in a parameter name, so every other
        // character becomes an underscore: "copies -5" gives copies__5.
        std::string name;
        // The cast matters because isalnum is undefined for a negative char.
        for (const char *c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(CommandLineSplit, ValuesComeBackAsSet)
{
    // Texts that end a quoted value early would add keywords; the runner must see each
    // property's text as one value.
    const char *const texts[] = {"a b", "x' DESTYPE=MAIL y='", "x\" DESTYPE=MAIL y=\"", "q=1", "(a,b)", "tab\\"};
    // Put plainly between single quotes, the second text would read REPORT='x' DESTYPE=MAIL y=''
    // and set a destination nobody asked for. The third does the same with double quotes, and the
    // last puts a backslash right before the closing quote.
    for (const char *text : texts) {
        CRunnerCtrl control;
        control.SetString(kReportName, text);
        control.SetString(kDatabaseUser, "u");
        // The same text goes into a second property, so the split must recover after the first
        // value and still find the next keyword.
        control.SetString(kCurrencyString, text);
        const std::string line = control.GetCommandLine();
        std::map<std::string, std::vector<std::string>> words;
        // An assertion, because the checks below mean nothing for a line the runner cannot split.
        ASSERT_TRUE(runner_split(line, &words)) << line;
        EXPECT_EQ(words["report"], std::vector<std::string>{text}) << line;
        EXPECT_EQ(words["currency"], std::vector<std::string>{text}) << line;
        // No destination is set here, so a DESTYPE word could only have come out of one of the
        // texts. Asking count leaves the map as it is, where operator[] would add the keyword.
        EXPECT_EQ(words.count("destype"), 0u) << line;
    }
}

// A value with both kinds of quote leaves no quote to enclose it, and a line break is refused too.
// Validation, the line and the run must all turn such a value down.
TEST(CommandLineSplit, ValueNoQuoteCanCarryIsRefused)
{
    for (const char *text : {"both ' and \"", "line\nend"}) {
        CRunnerCtrl control;
        control.SetString(kReportName, "r");
        control.SetString(kDatabaseUser, "u");
        control.SetString(kJobName, text);
        control.SetString(kOutputName, text);
        EXPECT_EQ(control.ValidateRunProperties(), kCtlParInvalid) << text;
        // The refusal empties the whole line; the valid report and user do not come out as a
        // partial one.
        EXPECT_EQ(control.GetCommandLine(), "");
        // Starting at -1 shows that RunReport itself writes the 0 of a run that did not start.
        int32_t handle = -1;
        control.RunReport(&handle);
        EXPECT_EQ(handle, 0);
        EXPECT_EQ(control.LastError().status, kCtlParInvalid);
        // Help context 4128 goes with an invalid value; a value that is absent gives 4129, as the
        // status code test below checks.
        EXPECT_EQ(control.LastError().help_context, 4128);
    }
}

// Every row uses a fresh control, so a status cannot come from the settings of the row before.
TEST(Validation, FirstFailureIsReturned)
{
    TemporaryFolder folder("ivelmont-validate");
    struct row {
        int32_t call_mode, destination;
        const char *server, *error_log;
        uint32_t expected;
    };
    // Destinations 5 and 6 are refused in call modes 2 and 1 even with a server named, and 7 is
    // refused in mode 0 with a status of its own. Mode 2 without a server lacks a value, and an
    // error log in a folder that does not exist counts as a local file not found.
    const row rows[] = {
        {2, 5, "srv", nullptr, kCtlDestinationInvalid}, {1, 6, "srv", nullptr, kCtlDestinationInvalid},
        {0, 7, nullptr, nullptr, kCtlNoCache},           {2, 0, nullptr, nullptr, kCtlParMissing},
        {0, 0, nullptr, "/nonexistent/x.log", kCtlLocalFileNotFound},
    };
    for (const row &r : rows) {
        CRunnerCtrl control;
        control.SetString(kReportName, "r");
        control.SetString(kDatabaseUser, "u");
        control.SetNumber(kCallMode, r.call_mode);
        control.SetNumber(kOutputDestination, r.destination);
        // Rows without a server or an error log pass null here, and validation then treats the
        // property as not set.
        control.SetString(kTarvexServer, r.server);
        control.SetString(kErrorLogFile, r.error_log);
        EXPECT_EQ(control.ValidateRunProperties(), r.expected);
    }
    CRunnerCtrl empty;
    EXPECT_EQ(empty.ValidateRunProperties(), kCtlParMissing);
    // A remote run to a local file gets a new "tv" file in the temporary folder.
    setenv("TMPDIR", folder.str().c_str(), 1);
    // No output name is given to this control, so validation has to supply one.
    CRunnerCtrl remote;
    remote.SetString(kReportName, "r");
    remote.SetString(kDatabaseUser, "u");
    remote.SetString(kTarvexServer, "srv");
    remote.SetNumber(kCallMode, 2);
    remote.SetNumber(kOutputDestination, 1);
    // Validation is not a mere check: in this case it also writes kOutputName, so the name must be
    // read after this call.
    EXPECT_EQ(remote.ValidateRunProperties(), 0u);
    // A result of 0 from rfind with position 0 means "starts with"; the rest of the name is
    // generated and cannot be compared.
    EXPECT_EQ(remote.GetString(kOutputName).rfind(folder.str() + "/tv", 0), 0u) << remote.GetString(kOutputName);
    // The variable belongs to the whole process, so it is cleared before later tests can pick up
    // this test's folder.
    unsetenv("TMPDIR");
}

// The call mode decides how a command file is passed on: by its content in mode 1, by its path in
// mode 0.
TEST(Validation, RemoteCommandFileTravelsInTheLine)
{
    TemporaryFolder folder("ivelmont-cmdfile");
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the control reads it.
    std::ofstream(folder.file("c.txt")) << "desformat=pdf\r\n\tcopies=2\n";
    CRunnerCtrl control;
    control.SetString(kReportName, "r");
    control.SetString(kDatabaseUser, "u");
    control.SetString(kTarvexServer, "srv");
    control.SetNumber(kCallMode, 1);
    control.SetString(kCommandFile, folder.file("c.txt").c_str());
    // Each control character of the file becomes one blank: the carriage return, line feed and tab
    // give the three before copies, and the last line feed plus the item's own closing blank give
    // the two at the end.
    EXPECT_EQ(control.GetCommandLine(), "REPORT='r' SERVER='srv' USERID='u' PARAMFORM=NO desformat=pdf   copies=2  ");
    // Back in mode 0 the SERVER keyword goes too, although the server property is still set.
    control.SetNumber(kCallMode, 0);
    EXPECT_EQ(control.GetCommandLine(), "REPORT='r' USERID='u' PARAMFORM=NO CMDFILE='" + folder.file("c.txt") + "' ");
    control.SetString(kCommandFile, folder.file("missing.txt").c_str());
    EXPECT_EQ(control.ValidateRunProperties(), kCtlLocalFileNotFound);
}

TEST(Properties, SettersTrimCutAndKeepMilliseconds)
{
    CRunnerCtrl control;
    // kDocumentName, kReportName and id 0 reach the same value, which loses its blanks at both
    // ends.
    control.SetString(kDocumentName, " a.rep ");
    EXPECT_EQ(control.GetString(kReportName), "a.rep");
    EXPECT_EQ(control.GetString(0), "a.rep");
    control.SetString(kThousandsCharacter, ".,");
    EXPECT_EQ(control.GetString(kThousandsCharacter), ".");
    // A frequency above the limit is cut to 1500, so 2000 reads back as 1500, while 0 is kept as
    // it is.
    control.SetNumber(kCallFrequency, 2000);
    EXPECT_EQ(control.GetNumber(kCallFrequency), 1500);
    control.SetNumber(kCallFrequency, 0);
    EXPECT_EQ(control.GetNumber(kCallFrequency), 0);
    control.SetNumber(kCallTimeout, 3);
    // The 3 set just before must give way to the default of 10. The 3 then found in kCallFrequency
    // is that property's own default, not the value set for the timeout.
    control.SetDafaults();
    EXPECT_EQ(control.GetNumber(kCallTimeout), 10);
    EXPECT_EQ(control.GetNumber(kCallFrequency), 3);
    EXPECT_EQ(control.GetNumber(kNonBlockingSQL), 1);
    EXPECT_EQ(control.GetNumber(kVirtualMemoryKBSize), 640);
    // A page size loses its leading blanks but keeps the trailing one, unlike the report name
    // above.
    control.SetString(kPageSize, "  A4 ");
    EXPECT_EQ(control.GetString(kPageSize), "A4 ");
}

TEST(Properties, SavedStateKeepsNoPasswordAndLoadsBack)
{
    CRunnerCtrl control;
    control.SetString(kReportName, "r");
    control.SetString(kDatabaseUser, "scott");
    control.SetString(kDatabasePassword, "s3cret-pass");
    control.SetNumber(kCallTimeout, 5);
    control.SetNumber(kCallFrequency, 7);
    PropertyBag bag;
    control.SaveProperties(bag);
    // Saving clears the modified mark, and the next check shows that it leaves the live values
    // alone.
    EXPECT_FALSE(control.Modified());
    EXPECT_EQ(control.GetNumber(kCallTimeout), 5);
    int users = 0;
    // The bag is walked as a sequence of pairs, since a name may occur in it more than once.
    for (const auto &[name, value] : bag) {
        // Every value is searched, not just the password's own entry, because the password could
        // also slip in as part of a combined text.
        EXPECT_EQ(value.find("s3cret"), std::string::npos) << name;
        users += name == "DatabaseUser";
        if (name == "CallTimeout") {
            EXPECT_EQ(value, "5");
        }
        if (name == "CallFrequency") {
            EXPECT_EQ(value, "7");
        }
    }
    // The user is stored under the same name twice, and both entries count in the 46 below; a
    // container with unique names would lose one.
    EXPECT_EQ(users, 2);
    EXPECT_EQ(bag.size(), 46u);
    CRunnerCtrl loaded;
    loaded.LoadProperties(bag);
    EXPECT_EQ(loaded.GetString(kReportName), "r");
    // A loaded control has no password, so it must be set again before a run that needs one.
    EXPECT_EQ(loaded.GetString(kDatabasePassword), "");
    EXPECT_EQ(loaded.GetNumber(kCallFrequency), 7);
    // The first entry decides whether the bag is accepted. With its value changed, loading resets
    // the control: the name "r" and the timeout 5 from the load before give way to an empty name
    // and 10.
    bag.front().second = "2.0";
    loaded.LoadProperties(bag);
    EXPECT_EQ(loaded.GetString(kReportName), "");
    EXPECT_EQ(loaded.GetNumber(kCallTimeout), 10);
}

TEST(StatusCodes, ValuesTextsAndEnumerations)
{
    EXPECT_EQ(ctl_state_code_string(50), "Report run is finished with success.");
    EXPECT_EQ(ctl_state_code_string(2), "Unknown Error Code.");
    // The result is the low word less 0x1000: 0x1035 gives 0x35, which is 53, and 0x102F gives 47.
    // The top bit marks a failure, set in 0xA00A1035 and clear in 0x600A102F.
    EXPECT_EQ(ctl_result_value(0xA00A1035), 53);
    EXPECT_TRUE(ctl_failed(0xA00A1035));
    EXPECT_EQ(ctl_result_value(0x600A102F), 47);
    EXPECT_FALSE(ctl_failed(0x600A102F));
    // A status from outside the control's own codes is folded into the general result 1.
    EXPECT_EQ(ctl_result_value(0x80070005), 1);
    CRunnerCtrl control;
    // The foreign status is not kept: LastError holds kCtlFailed, with help context 4097, which is
    // 0x1000 plus the result 1.
    control.RaiseStatus(0x80070005);
    EXPECT_EQ(control.LastError().status, kCtlFailed);
    EXPECT_EQ(control.LastError().help_context, 4097);
    std::string text;
    EXPECT_TRUE(CRunnerCtrl::EnumDisplayText(kOutputDestination, 7, &text));
    EXPECT_EQ(text, "7 - ToServerCache");
    // The destinations end at 7, so 8 has no text and the call reports that by returning false.
    EXPECT_FALSE(CRunnerCtrl::EnumDisplayText(kOutputDestination, 8, &text));
    EXPECT_TRUE(CRunnerCtrl::EnumDisplayText(kOrientation, 1, &text));
    EXPECT_EQ(text, "1 - Default");
    int32_t handle = -1;
    control.RunReport(&handle);
    EXPECT_EQ(handle, 0);
    // The failed run replaces the error raised earlier on the same control.
    EXPECT_EQ(control.LastError().status, kCtlParMissing);
    EXPECT_EQ(control.LastError().help_context, 4129);
}

TEST(Files, OutputNamesAndChecks)
{
    TemporaryFolder folder("ivelmont-files");
    // The closing slash makes this a folder rather than a file, which asks for a generated name.
    std::string name = folder.str() + "/";
    EXPECT_EQ(MakeLocalOutputName("tv", name), 0u);
    EXPECT_EQ(name.rfind(folder.str() + "/tv", 0), 0u);
    // The name is the folder, a slash, the 2 letters of the prefix and 6 generated characters.
    EXPECT_EQ(name.size(), folder.str().size() + 1 + 2 + 6);
    std::ofstream(folder.file("keep.txt")) << "kept";
    // A full file name is left as it is, and the file already there must not be emptied by the
    // check.
    name = folder.file("keep.txt");
    EXPECT_EQ(MakeLocalOutputName("tv", name), 0u);
    EXPECT_EQ(name, folder.file("keep.txt"));
    std::ifstream in(name);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(FileIsCreatable(""));
    // The check must leave nothing behind: the next line finds that the file still does not exist.
    EXPECT_TRUE(FileIsCreatable(folder.file("new.txt")));
    EXPECT_FALSE(FileExists(folder.file("new.txt")));
    // A folder does not count as a file, even though its path exists.
    EXPECT_FALSE(FileExists(folder.str()));
    std::string folder_text;
    EXPECT_EQ(GetProductFolder(5, folder_text), kCtlGeneralFailure);
}

} // namespace
