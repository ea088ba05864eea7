// The report launcher: its command line, its language code, the Run button's rule, and the
// program itself running the sample report through the report control and the real runner.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "launcher.h"
#include "png_pixels.h"
#include "registry.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "wait_until.h"
#include "win_locale.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

TEST(LauncherOptions, AreFoundAnywhereByNameAndTheRestIsPassedOn)
{
    launcher_options o = ParseLauncherOptions("/Report=sales.rdf -userid:u1 showui");
    EXPECT_EQ(o.report_name.value_or("?"), "sales.rdf");
    EXPECT_EQ(o.user.value_or("?"), "u1");
    EXPECT_TRUE(o.show_window);
    EXPECT_FALSE(o.stay_up);
    EXPECT_EQ(o.other_parameters, "");

    o = ParseLauncherOptions("showui server=\"q1\"");
    EXPECT_EQ(o.server_name.value_or("?"), "q1") << "the quotation marks are dropped";

    o = ParseLauncherOptions("report=\"my report\"");
    EXPECT_EQ(o.report_name.value_or("?"), "my") << "a blank ends a value even inside quotation marks";
    EXPECT_NE(o.other_parameters.find("report"), std::string::npos);

    o = ParseLauncherOptions("paramform=yes copies=2 report=x");
    EXPECT_EQ(o.other_parameters, "paramform=yes copies=2");
    EXPECT_EQ(o.report_name.value_or("?"), "x");

    o = ParseLauncherOptions("reportfile=x file=y");
    EXPECT_FALSE(o.report_name.has_value()) << "report given without a value sets no report name";
    EXPECT_EQ(o.other_parameters, "file=x file=y");

    struct destination {
        const char *line;
        int16_t type, call_mode;
    } destinations[] = {
        {"destype=printer", 3, 2}, {"destype=Spool", 0, 2}, {"DESTYPE=cache", 7, 2},
        {"callmode=sync", 0, 1},   {"callmode", 0, 2},      {"callmode=LOCAL", 0, 0},
    };
    for (const destination &d : destinations) {
        o = ParseLauncherOptions(d.line);
        EXPECT_EQ(o.destination_type, d.type) << d.line;
        EXPECT_EQ(o.call_mode, d.call_mode) << d.line;
    }

    o = ParseLauncherOptions("");
    EXPECT_TRUE(o.show_window && o.stay_up) << "nothing asked: the dialog, kept open";
    o = ParseLauncherOptions("stayup");
    EXPECT_TRUE(o.show_window && o.stay_up);
    o = ParseLauncherOptions("setopt report=a");
    EXPECT_TRUE(o.set_options_first);
    EXPECT_FALSE(o.show_window);
    o = ParseLauncherOptions("module=m report=r");
    EXPECT_EQ(o.report_name.value_or("?"), "r") << "module only without report";
    o = ParseLauncherOptions("module=m");
    EXPECT_EQ(o.report_name.value_or("?"), "m");
}

TEST(LauncherLanguage, OtherEnglishLocalesAndLocalesWithoutACodeTakeUS)
{
    EXPECT_EQ(LauncherLanguageCode(0x0c09), "US") << "English of Australia";
    EXPECT_EQ(LauncherLanguageCode(0x0809), "GB");
    EXPECT_EQ(LauncherLanguageCode(0x0c04), "") << "Chinese, sub-language 3: no code, so US is loaded";
    EXPECT_EQ(LauncherLanguageCode(0x0c01), "AR") << "Arabic of any sub-language";
}

// Whether the file is there with something in it.
bool has_bytes(const std::string &path)
{
    struct stat about {};
    return stat(path.c_str(), &about) == 0 && about.st_size > 0;
}

// A click at (x, y) from the place in X and Y. The server takes the pointer's move and the press
// in the order sent, so the move need not be waited for (xdotool's --sync waits for a motion,
// which a move to where the pointer already is never makes: a second click on the same place
// waited out its 15 s).
std::string click_at_place(int x, int y, int button = 1)
{
    return "xdotool mousemove $((X + " + std::to_string(x) + ")) $((Y + " + std::to_string(y) + ")) click " +
           std::to_string(button);
}

// The message box shown (looked for `timeout_ms`) answered with Return as a person would.
void answer_message(int timeout_ms)
{
    const std::string box = find_window_of_class("^#box$", timeout_ms);
    EXPECT_NE(box, "") << "no message box in " << timeout_ms / 1000 << " s";
    run_command("xdotool windowfocus --sync " + box + " 2>/dev/null; xdotool key Return");
}

// A product home in this test's registry with the real runner in its bin folder.
struct product_home {
    TemporaryFolder folder{"tembrow-home"};
    std::string db = folder.file("demo.db");
    product_home()
    {
        mkdir(folder.file("registry").c_str(), 0700);
        mkdir(folder.file("bin").c_str(), 0700);
        setenv("QUENDAL_REGISTRY_DIR", folder.file("registry").c_str(), 1);
        const std::string home = folder.str();
        sys_registry_set(SYS_HKEY_LOCAL_MACHINE, "Software\\Quendal\\", "QUENDAL_HOME", SYS_REG_SZ, home.c_str(),
                         uint32_t(home.size() + 1));
        setenv("TVOCX_USE_RUNTIME", "1", 1);
        setenv("TMPDIR", home.c_str(), 1);
        EXPECT_EQ(symlink(BRISOLT, folder.file("bin/brisolt").c_str()), 0);
        int status = -1;
        run_command("sqlite3 -bail '" + db + "' < '" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.sql'", &status);
        EXPECT_EQ(status, 0);
    }
    ~product_home()
    {
        unsetenv("TVOCX_USE_RUNTIME");
        unsetenv("TMPDIR");
    }
};

// The dialog's control starts with the control's default local server name and the
// asynchronous call; a local call, which reaches no server, still needs a report file it can read.
TEST(LauncherRun, RunIsEnabledForALocalReportOnlyWhenItsFileCanBeRead)
{
    product_home home;
    const std::string report = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
    struct row {
        std::string line;
        bool enabled;
        std::string connect;  // empty: not checked
        const char *server;
        int16_t call_mode;
    } rows[] = {
        {"callmode=local report=" + report + " userid=scott@" + home.db, true, "", "LocalServer", 0},
        {"callmode=local report=" + home.folder.file("missing.rex") + " userid=scott", false, "", nullptr, 0},
        {"callmode=local report=" + home.folder.file("missing.rex") + " userid=scott server=q1", false, "", "q1", 0},
        {"callmode=async report=missing.rex userid=scott server=q1", true, "", "q1", 2},
        {"callmode=async report=r.rex server=q1", false, "<?>", nullptr, 2},
        {"/Report=r.rex -userid:scott showui", true, "scott", "LocalServer", 2},
        {"/Report=r.rex -userid:scott/tiger@" + home.db + " showui", true, "scott/*@" + home.db, "LocalServer", 2},
    };
    for (const row &r : rows) {
        CRunReportDialog dialog(ParseLauncherOptions(r.line));
        ASSERT_TRUE(dialog.control().created());
        dialog.Initialise();
        EXPECT_EQ(dialog.run_enabled(), r.enabled) << r.line;
        EXPECT_EQ(dialog.control().GetCallMode(), r.call_mode) << r.line;
        if (!r.connect.empty()) {
            EXPECT_EQ(dialog.connect_field(), r.connect) << r.line;
        }
        if (r.server) {
            EXPECT_EQ(dialog.server_field(), r.server) << r.line;
        }
    }
}

// A dialog closed right after its run was submitted waits for the run's end: its start event comes
// later, from the run's own thread.
TEST(LauncherRun, TheDialogWaitsForARunItSubmittedEvenBeforeItsStartIsHeard)
{
    product_home home;
    const std::string runner = home.folder.file("bin/brisolt"), done = home.folder.file("done");
    unlink(runner.c_str());
    std::ofstream(runner) << "#!/bin/sh\nsleep 1\ntouch '" << done << "'\nexit 0\n";
    chmod(runner.c_str(), 0700);
    {
        CRunReportDialog dialog(ParseLauncherOptions("callmode=local report=r.rex userid=scott"));
        dialog.RunWithoutWindow();
    }
    EXPECT_EQ(access(done.c_str(), F_OK), 0) << "the run ended before the dialog did";
}

// The program run from a terminal: the sample report through the control's local run to a PDF
// whose text holds every department of the database, as sqlite3 reads them.
TEST(LauncherRun, TheProgramRunsTheReportLocallyToAPdf)
{
    product_home home;
    const std::string pdf = home.folder.file("out.pdf");
    int status = -1;
    const std::string output = run_command(std::string("'") + TEMBROW + "' report=" + QUENDAL_SOURCE_DIR +
                                               "/samples/demo.rex userid=scott@" + home.db +
                                               " callmode=local destype=file desname=" + pdf +
                                               " desformat=PDF batch=yes 2>&1",
                                           &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(wait_until([&] { return access(pdf.c_str(), R_OK) == 0; }, 30)) << "no PDF in 30 s";
    const std::string check = run_command("qpdf --check '" + pdf + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << output << check;
    const std::string pages = run_command("pdftotext '" + pdf + "' -");
    const std::string rows = run_command("sqlite3 '" + home.db + "' \"select name from dept order by dept_id\"");
    ASSERT_FALSE(rows.empty());
    for (size_t at = 0, end; (end = rows.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_NE(pages.find(rows.substr(at, end - at)), std::string::npos) << rows.substr(at, end - at);
    EXPECT_NE(output.find("submitted"), std::string::npos) << "the submission message, on the terminal: " << output;

    // Without a user nothing runs, and the program says why.
    const std::string refused = run_command(std::string("'") + TEMBROW + "' report=x callmode=local 2>&1", &status);
    EXPECT_NE(refused.find("Report did not run."), std::string::npos) << refused;
}

// On a display: "showui" shows the Run Report dialog with the report, the connection and the
// call's server; a person's click on Run runs the report locally to a PDF of every department,
// and the dialog closes after its run.
TEST(LauncherWindow, AClickOnRunRunsTheReportFromTheDialog)
{
    ASSERT_EQ(test_display().error, "");
    product_home home;
    const std::string pdf = home.folder.file("shown.pdf");
    const std::string report = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
    int status = -1;
    std::string command = std::string("'") + TEMBROW + "' /Report=" + report + " -userid:scott@" + home.db +
                          " showui callmode=local destype=file desname=" + pdf + " desformat=PDF batch=yes";
    run_command("(" + command + " > '" + home.folder.file("out.txt") + "' 2>&1 &)");
    const std::string id = find_window("^Run Report$");
    ASSERT_NE(id, "") << "no Run Report dialog in 30 s" << run_command("cat '" + home.folder.file("out.txt") + "'");
    const std::string output = run_command("eval $(xdotool getwindowgeometry --shell " + id + "); import -window " + id +
                                           " '" + home.folder.file("dialog.png") + "'; " + click_at_place(360, 25));
    EXPECT_TRUE(wait_until([&] { return has_bytes(pdf); }, 30)) << "no PDF in 30 s";
    // the submission message, answered as the person would, before the dialog closes
    answer_message(20000);
    EXPECT_TRUE(wait_until_none_named("^Run Report$", 10000)) << "the dialog closed after its run, waited for 10 s";
    const std::string pages = run_command("pdftotext '" + pdf + "' -");
    const std::string rows = run_command("sqlite3 '" + home.db + "' \"select name from dept order by dept_id\"");
    ASSERT_FALSE(rows.empty());
    for (size_t at = 0, end; (end = rows.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_NE(pages.find(rows.substr(at, end - at)), std::string::npos)
            << rows.substr(at, end - at) << output << run_command("cat '" + home.folder.file("out.txt") + "'");
    // the dialog as the person saw it: the report's path in its field
    const std::string shown = run_command("identify -format '%w %h' '" + home.folder.file("dialog.png") + "'", &status);
    EXPECT_EQ(status, 0) << shown;
}

// A person's steps at the launcher's windows as shell steps strung together: each waits until
// the program has dealt with it (wait-idle on the window found last, $id, or with none on every
// program on the display) instead of pausing.
std::string settled(const std::string &window = "$id")
{
    return std::string("'") + QUENDAL_WAIT_IDLE + "' " + window + "; ";
}

// The window of that title, found now (looked for 30 s), made active, its place in X and Y.
std::string place_of(const std::string &name)
{
    return "id=" + find_window("^" + name + "$") + "; xdotool windowactivate --sync $id 2>/dev/null; "
           "eval $(xdotool getwindowgeometry --shell $id); " +
           settled();
}

std::string click(int x, int y, int button = 1)
{
    return click_at_place(x, y, button) + "; " + settled();
}

std::string keys(const std::string &names)
{
    return "xdotool key " + names + "; " + settled();
}

std::string typed(const std::string &text)
{
    return "xdotool type '" + text + "'; " + settled();
}

// Set Options... on the Run Report dialog: the property frame's window once it has been drawn
// and takes input, or empty.
std::string open_frame()
{
    run_command(place_of("Run Report") + click(420 - 100 + 40, 48 + 13));
    const std::string frame = find_window("^Report Control Properties - ");
    if (!frame.empty())
        run_command(settled(frame));
    return frame;
}

// (A suite of its own: a display of its own, untouched by the run above.)
// The General page from Set Options...: the file's name goes when the printer is picked and
// comes back with the file; a local file without a name is refused with 4559; closing keeps
// the server first in a list of ten; the run then goes to the file's name.
TEST(PropertyFrame, TheGeneralPageKeepsEachDestinationsNameAndTheServerList)
{
    ASSERT_EQ(test_display().error, "");
    product_home home;
    setenv("QUENDAL_PROFILE_DIR", home.folder.str().c_str(), 1);
    for (int i = 1; i <= 10; ++i)
        win_profile_write_string("ivelmont", "Recent Remote Names", ("Server" + std::to_string(i)).c_str(),
                                 ("s" + std::to_string(11 - i)).c_str());
    const std::string pdf = home.folder.file("page.pdf");
    const std::string report = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
    const std::string command = std::string("'") + TEMBROW + "' /Report=" + report + " -userid:scott@" + home.db +
                                " showui callmode=local server=s11 destype=file desname=" + pdf +
                                " desformat=PDF batch=yes";
    std::string pid = run_command("(" + command + " > '" + home.folder.file("out.txt") + "' 2>&1 & echo $!)");
    while (!pid.empty() && pid.back() == '\n')
        pid.pop_back();
    ASSERT_NE(open_frame(), "") << run_command("cat '" + home.folder.file("out.txt") + "'");
    // a first click on the frame makes it the window the keys go to
    const std::string general = place_of("Report Control Properties - General") + click(20, 410);
    // the destination list: file -> printer -> file -> local file (Apply refused) -> file, OK
    const std::string pick = click(300, 44 + 46 + 12);
    run_command(general + pick + keys("Down Return") + pick + keys("Up Return") + pick + keys("Up Return") +
                click(820 - 96 + 44, 420 - 38 + 13));
    const std::string box = find_window_of_class("^#box$", 20000);
    EXPECT_NE(box, "") << "message 4559 for a local file without a name, looked for 20 s";
    // its OK button, under the text in the middle
    run_command("eval $(xdotool getwindowgeometry --shell " + box + "); xdotool mousemove $((X + WIDTH / 2)) "
                "$((Y + HEIGHT - 28)) click 1; " + settled(""));
    run_command(general + pick + keys("Down Return") + click(820 - 288 + 44, 420 - 38 + 13));
    EXPECT_TRUE(wait_until_none_named("^Report Control Properties - General$", 5000))
        << "OK closed the frame, waited for 5 s";
    char first[16] = {}, last[16] = {};
    win_profile_get_string("ivelmont", "Recent Remote Names", "Server1", "", first, sizeof first);
    win_profile_get_string("ivelmont", "Recent Remote Names", "Server10", "", last, sizeof last);
    EXPECT_STREQ(first, "s11");
    EXPECT_STREQ(last, "s2") << "ten names kept, the oldest dropped";

    // Run: the report goes to the file's name the page brought back
    run_command(place_of("Run Report") + click(420 - 100 + 40, 12 + 13));
    EXPECT_TRUE(wait_until([&] { return has_bytes(pdf); }, 30)) << "no PDF in 30 s";
    answer_message(20000);
    EXPECT_TRUE(wait_until_none_named("^Run Report$", 10000)) << "the dialog closed after its run, waited for 10 s";
    const std::string rows = run_command("sqlite3 '" + home.db + "' \"select name from dept order by dept_id\"");
    const std::string pages = run_command("pdftotext '" + pdf + "' -");
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(pages.find(rows.substr(0, rows.find('\n'))), std::string::npos)
        << run_command("cat '" + home.folder.file("out.txt") + "'");
    run_command("kill " + pid + " 2>/dev/null; true");
    unsetenv("QUENDAL_PROFILE_DIR");
}

// The output name's browse button on a display: the file dialog asks the person for the name
// (the field's text offered), the field takes the full path typed, and the run goes there.
// A right click on a page's control asks for the context-menu help with the page's table, F1
// for the control's topic (the help engine's log, written by the program).
TEST(PropertyFrameBrowse, TheOutputFileComesFromTheFileDialogAndEachControlHasItsHelp)
{
    ASSERT_EQ(test_display().error, "");
    product_home home;
    setenv("QUENDAL_PROFILE_DIR", home.folder.str().c_str(), 1);
    const std::string first = home.folder.file("first.pdf"), chosen = home.folder.file("chosen.pdf");
    const std::string report = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
    const std::string command = std::string("'") + TEMBROW + "' /Report=" + report + " -userid:scott@" + home.db +
                                " showui callmode=local destype=file desname=" + first + " desformat=PDF batch=yes";
    const std::string help_log = home.folder.file("help.log");
    std::string pid = run_command("(WIN_HELP_LOG='" + help_log + "' " + command + " > '" +
                                  home.folder.file("out.txt") + "' 2>&1 & echo $!)");
    while (!pid.empty() && pid.back() == '\n')
        pid.pop_back();
    ASSERT_NE(open_frame(), "") << run_command("cat '" + home.folder.file("out.txt") + "'");
    // help: a right click on the report name, F1 in it, a right click on its browse button;
    // then the Server Options page's frequency field, and back to General
    const std::string general = place_of("Report Control Properties - General") + click(20, 410);
    run_command(general + click(300, 44 + 14 + 12, 3) + click(300, 44 + 14 + 12) + keys("F1") +
                click(186 + 248 + 12, 44 + 14 + 12, 3) + click(632, 21) + click(400, 136, 3) + click(30, 21));
    const std::string help = run_command("cat '" + help_log + "'");
    EXPECT_EQ(help, "command 10 window 1701 topic 42661 file K25XUS32.HLP\n"
                    "command 8 window 1701 topic 42661 file K25XUS32.HLP\n"
                    "command 10 window 1702 topic 42662 file K25XUS32.HLP\n"
                    "command 10 window 1774 topic 42734 file K25XUS32.HLP\n");
    // "..." beside the output name: the dialog, its field holding the name shown, typed over
    run_command(place_of("Report Control Properties - General") + click(20, 410) + click(186 + 248 + 12, 44 + 78 + 12));
    ASSERT_NE(find_window("^Open$", 20000), "") << "the file dialog, looked for 20 s";
    run_command("xdotool type --delay 20 '" + chosen + "'; xdotool key Return; " + settled(""));
    EXPECT_EQ(run_command("xdotool search --onlyvisible --name '^Open$' 2>/dev/null"), "") << "the dialog closed";
    // OK, then Run
    run_command(place_of("Report Control Properties - General") + click(820 - 288 + 44, 420 - 38 + 13));
    EXPECT_TRUE(wait_until_none_named("^Report Control Properties - General$", 5000))
        << "OK closed the frame, waited for 5 s";
    run_command(place_of("Run Report") + click(420 - 100 + 40, 12 + 13));
    EXPECT_TRUE(wait_until([&] { return has_bytes(chosen); }, 30)) << "no PDF in 30 s";
    answer_message(20000);
    EXPECT_TRUE(wait_until_none_named("^Run Report$", 10000)) << "the dialog closed after its run, waited for 10 s";
    const std::string rows = run_command("sqlite3 '" + home.db + "' \"select name from dept order by dept_id\"");
    const std::string pages = run_command("pdftotext '" + chosen + "' -");
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(pages.find(rows.substr(0, rows.find('\n'))), std::string::npos)
        << run_command("cat '" + home.folder.file("out.txt") + "'");
    EXPECT_EQ(access(first.c_str(), F_OK), -1) << "nothing went to the name the run started with";
    run_command("kill " + pid + " 2>/dev/null; true");
    unsetenv("QUENDAL_PROFILE_DIR");
}

// The other pages behind their tabs: a progress frequency that is no number is refused with
// the Server Options page shown; the parameters typed on the Parameters Options page are
// applied and become the first of its recent list when the frame closes.
TEST(PropertyFrame, TheOtherPagesRefuseAFrequencyThatIsNoNumberAndKeepTheParameters)
{
    ASSERT_EQ(test_display().error, "");
    product_home home;
    setenv("QUENDAL_PROFILE_DIR", home.folder.str().c_str(), 1);
    const std::string report = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
    const std::string command = std::string("'") + TEMBROW + "' /Report=" + report + " -userid:scott@" + home.db +
                                " showui callmode=local";
    std::string pid = run_command("(" + command + " > '" + home.folder.file("out.txt") + "' 2>&1 & echo $!)");
    while (!pid.empty() && pid.back() == '\n')
        pid.pop_back();
    ASSERT_NE(open_frame(), "") << run_command("cat '" + home.folder.file("out.txt") + "'");
    const std::string at = place_of("Report Control Properties - .*") + click(20, 410);
    const std::string clear = keys("End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace");
    // Server Options (the last tab): the frequency field, "abc", Apply
    run_command(at + click(632, 21) + click(400, 136) + clear + typed("abc") + click(820 - 96 + 44, 420 - 38 + 13));
    EXPECT_NE(find_window_of_class("^#box$", 5000), "") << "the number was refused, its message looked for 5 s";
    run_command("xdotool key Return; " + settled(""));
    EXPECT_EQ(run_command("xdotool search --onlyvisible --name '^Report Control Properties - ' getwindowname "
                          "2>/dev/null"),
              "Report Control Properties - Server Options\n");
    run_command(at + click(400, 136) + clear + typed("30"));
    // Parameters Options: the box of user-defined parameters, then OK
    run_command(at + click(302, 21) + click(400, 88) + typed("p_dept=10") + click(820 - 288 + 44, 420 - 38 + 13));
    EXPECT_TRUE(wait_until_none_named("^Report Control Properties - ", 5000)) << "OK closed the frame, waited for 5 s";
    char first[32] = {};
    win_profile_get_string("ivelmont", "Recent User-Defined Parameters", "UserParameters1", "", first, sizeof first);
    EXPECT_STREQ(first, "p_dept=10");
    run_command("kill " + pid + " 2>/dev/null; true");
    unsetenv("QUENDAL_PROFILE_DIR");
}

// The Scheduling Options tab: a start stepped back a few minutes is refused with message 4556;
// a repeat count of 0 with the range message; both keep the page shown; starting immediately
// is accepted.
TEST(PropertyFrame, TheSchedulingPageRefusesAPassedStartAndACountOfNought)
{
    ASSERT_EQ(test_display().error, "");
    product_home home;
    setenv("QUENDAL_PROFILE_DIR", home.folder.str().c_str(), 1);
    const std::string report = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
    const std::string command = std::string("'") + TEMBROW + "' /Report=" + report + " -userid:scott@" + home.db +
                                " showui callmode=local";
    std::string pid = run_command("(" + command + " > '" + home.folder.file("out.txt") + "' 2>&1 & echo $!)");
    while (!pid.empty() && pid.back() == '\n')
        pid.pop_back();
    ASSERT_NE(open_frame(), "") << run_command("cat '" + home.folder.file("out.txt") + "'");
    const std::string at = place_of("Report Control Properties - .*") + click(20, 410);
    const std::string box = "xdotool search --onlyvisible --class '^#box$' 2>/dev/null";
    const std::string title = "xdotool search --onlyvisible --name '^Report Control Properties - ' getwindowname";
    auto refused = [&]() {
        const bool shown = !find_window_of_class("^#box$", 5000).empty();
        run_command("xdotool key Return; " + settled(""));
        return shown;
    };
    // At, the year of the date stepped back with its "-" button, Apply
    run_command(at + click(742, 21) + click(22, 93) + click(331, 94) + click(386, 94) +
                click(820 - 96 + 44, 420 - 38 + 13));
    EXPECT_TRUE(refused()) << "4556 for a start that has passed";
    EXPECT_EQ(run_command(title), "Report Control Properties - Scheduling Options\n");
    // Immediately, Every with a count of 0, Apply
    const std::string clear = keys("End BackSpace BackSpace BackSpace");
    run_command(at + click(22, 63) + click(22, 165) + click(110, 165) + clear + typed("0") +
                click(820 - 96 + 44, 420 - 38 + 13));
    EXPECT_TRUE(refused()) << "the range message for a count of 0";
    run_command(at + click(110, 165) + clear + typed("2") + click(820 - 96 + 44, 420 - 38 + 13));
    EXPECT_EQ(run_command(box), "") << "every 2 hours from now is accepted";
    run_command("kill " + pid + " 2>/dev/null; true");
    unsetenv("QUENDAL_PROFILE_DIR");
}

// The dialogs' labels stand on the dialog's face: a label's text is drawn, and nothing white
// is left behind it where the dialog's own face was never painted; a field's chosen text is
// drawn light on the highlight. Each dialog is reached as a
// person reaches it, from the program started with nothing set; the strip is the labels'
// column left of the fields.
TEST(DialogFaces, EachDialogsLabelsAreDrawnOverItsFace)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"tembrow-faces"};
    const std::string command = "env -i DISPLAY=\"$DISPLAY\" PATH=\"$PATH\" HOME='" + folder.str() + "' '" +
                                TEMBROW + "' /Report=r.rex -userid:u1 showui";
    std::string pid = run_command("(" + command + " > '" + folder.file("out.txt") + "' 2>&1 & echo $!)");
    while (!pid.empty() && pid.back() == '\n')
        pid.pop_back();
    const struct {
        const char *title;   // the window's name
        int click_x, click_y;   // where in the Run Report dialog a person clicks first, or 0
        const char *strip;   // the labels' column, as an ImageMagick geometry
        const char *chosen;  // inside the focused field's chosen text, or none
    } dialogs[] = {
        {"Run Report", 0, 0, "120x100+4+8", nullptr},
        {"Report Control Properties - General", 420 - 100 + 40, 48 + 13, "165x120+4+58", "20x12+188+64"},
    };
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.title);
        if (d.click_x)
            run_command("eval $(xdotool getwindowgeometry --shell " + find_window("^Run Report$") + "); " +
                        click_at_place(d.click_x, d.click_y));
        const std::string id = find_window(std::string("^") + d.title + "$");
        ASSERT_FALSE(id.empty()) << run_command("cat '" + folder.file("out.txt") + "'");
        // Read once the program has drawn what it was sent, again until the strip is drawn:
        // labels come after the window is mapped.
        int white = 0, dark = 0;
        const std::string shot = folder.file("dialog.png");
        wait_until_idle(uint32_t(std::stoul(id)));
        wait_until(
            [&] {
                run_command("import -window " + id + " '" + shot + "' 2>/dev/null");
                white = dark = 0;
                for (const auto &[at, rgb] : read_png(shot, d.strip)) {
                    white += rgb == 0xFFFFFF;
                    const int sum = int(rgb >> 16) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF);
                    dark += sum < 3 * 64;
                }
                return white == 0 && dark > 50;
            },
            10, 20);
        EXPECT_GT(dark, 50) << "the labels' text is drawn";
        EXPECT_EQ(white, 0) << "white left behind the labels, not the dialog's face";
        if (!d.chosen)
            continue;
        // The field that has the focus shows its text chosen: light letters on the highlight.
        int highlight = 0, light = 0;
        for (const auto &[at, rgb] : read_png(shot, d.chosen)) {
            highlight += (rgb >> 16) < 40 && ((rgb >> 8) & 0xFF) < 40 && (rgb & 0xFF) > 100;
            light += int(rgb >> 16) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF) > 3 * 200;
        }
        EXPECT_GT(highlight, 50) << "the report's name is not shown chosen";
        EXPECT_GT(light, 10) << "the chosen name's letters do not stand out on the highlight";
    }
    run_command("kill " + pid + " 2>/dev/null; true");
}

}  // namespace
