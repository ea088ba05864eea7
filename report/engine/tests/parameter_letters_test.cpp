// A trigger after the parameter form that gives a CHAR parameter a value (assigned, or fetched
// into it) keeps the value's letters whole, however many bytes each takes: brisolt in batch with
// the value on its command line, and the designer's run with the value typed on its runtime
// parameter form on a private X server, both in a UTF-8 session as a person starts them; the
// PDF's rows read by pdftotext are those sqlite3 finds with the value.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"
#include "temporary_folder.h"
#include "wait_until.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

const std::string kSession = "NLS_LANG=AMERICAN_AMERICA.UTF8";

std::string slurp(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool replace_once(std::string &text, const std::string &from, const std::string &to)
{
    const size_t at = text.find(from);
    if (at == std::string::npos)
        return false;
    text.replace(at, from.size(), to);
    return true;
}

// P_JOB, a CHAR parameter of `width` characters, and the trigger after the form, as the store
// describes them.
std::string job_parameter(int width)
{
    return "DEFINE  GUQ2_COLUMN\nBEGIN\n   ITEMID           = 157\n   NAME             = <<\"P_JOB\">>\n"
           "   TAG              = 0\n   DISP_ORDER       = 157\n   GROUP_ID         = 1\n   SOURCE           = 3\n"
           "   SOURCE_ID        = 0\n   COMPUTE_ID       = 0\n   PROD_ORDER       = NULLP\n   RESET_ID         = 0\n"
           "   NULL_VALUE       = NULLP\n   INPUT_MASK       = NULLP\n   OPERATOR         = 0\n   DATA_TYPE        = 0\n"
           "   FILE_TYPE        = 1\n   WIDTH            = " + std::to_string(width) + "\n   FLAGS            = 0\n"
           "   PRECISION        = 0\n   SCALE            = 0\n   X                = 0\n   Y                = 0\n"
           "   WD               = 0\n   HT               = 0\n   DFLT_LBL         = NULLP\n   DFLT_WID         = 0\n"
           "   DEREF_ID         = 0\n   ODATA_TYPE       = 0\n   DFLT_HGT         = 0\n   PARA_TYPE        = 0\n"
           "   PLOV_RTYPE       = 0\n   PLOV_SLISTID     = 0\n   PLOV_SELECT      = NULLP\n   PLOV_COL         = NULLP\n"
           "   REFDTYPE         = 0\nEND\n\n";
}

std::string after_form_trigger(const std::string &body)
{
    return "DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID           = 158\n   NAME             = <<\"AFTERPFORM\">>\n"
           "   QROLFID_EP       = (BLONG) NULLP\n   OBJECT_ID        = 0\n   TYPE             = 11\n"
           "   QROLFID_ST       = (TLONG)\n<<\"" + body + "\">>\nEND\n\n";
}

// The sample database in `dir` with ALLEN1 a 東京 (6 bytes in UTF-8) and DAVIS1 a 東 (what a cut
// value would find, or half a letter nobody), ADAMS1 a Łódź and BAKER1 a € 5; and the sample
// report as jobs.rex, P_JOB in the employees' query and the trigger `body` after the form.
void make_report(const std::string &dir, int width, const std::string &body)
{
    int status = 0;
    run_command("sqlite3 " + dir + "/demo.db < " + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.sql", &status);
    ASSERT_EQ(status, 0);
    run_command("sqlite3 " + dir + "/demo.db \"update emp set job = '\u6771\u4EAC' where name = 'ALLEN1'; "
                "update emp set job = '\u6771' where name = 'DAVIS1'; "
                "update emp set job = '\u0141\u00F3d\u017A' where name = 'ADAMS1'; "
                "update emp set job = '\u20AC 5' where name = 'BAKER1';\"",
                &status);
    ASSERT_EQ(status, 0);
    std::string text = slurp(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
    ASSERT_TRUE(replace_once(text, "   NEXT_ITEMID      = 157", "   NEXT_ITEMID      = 159"));
    ASSERT_TRUE(replace_once(text, "DEFINE  GUQ2_LINK", job_parameter(width) + "DEFINE  GUQ2_LINK"));
    ASSERT_TRUE(replace_once(text, "DEFINE  GUQ2_QUERY", after_form_trigger(body) + "DEFINE  GUQ2_QUERY"));
    ASSERT_TRUE(replace_once(text, "from emp\">>", "from emp where job = :p_job\">>"));
    std::ofstream(dir + "/jobs.rex") << text;
}

// Whether the PDF's page holds exactly the employees sqlite3 finds with the job `kept`.
void the_rows_sqlite3_finds_for(const std::string &dir, const std::string &pdf_file, const std::string &kept)
{
    const std::string pdf = run_command("pdftotext -layout " + pdf_file + " -");
    const std::string wanted =
        "\n" + run_command("sqlite3 " + dir + "/demo.db \"select name from emp where job = '" + kept + "'\"");
    std::istringstream all(run_command("sqlite3 " + dir + "/demo.db \"select name from emp\""));
    int found = 0;
    for (std::string name; std::getline(all, name);) {
        const bool kept_one = wanted.find("\n" + name + "\n") != std::string::npos;
        found += kept_one;
        EXPECT_EQ(pdf.find(" " + name + " ") != std::string::npos, kept_one) << name << " for '" << kept << "'\n" << pdf;
    }
    EXPECT_GT(found, 0) << "the fixture gives every kept job somebody";
}

struct letters_case {
    int width;
    const char *given;   // on the command line
    const char *body;    // of the trigger after the form
    const char *kept;    // the job the run's query looks for
};

// The trigger's value back into the parameter counts the width in letters, both when it is
// assigned and when it is fetched into it.
TEST(LettersFromATrigger, TheParameterKeepsEveryLetterOfItsWidthWhole)
{
    const std::vector<letters_case> cases = {
        {2, "\u6771\u4EAC", ":p_job := :p_job;", "\u6771\u4EAC"},
        {1, "\u6771", ":p_job := :p_job;", "\u6771"},
        {4, "\u0141\u00F3d\u017A", ":p_job := :p_job;", "\u0141\u00F3d\u017A"},
        {3, "\u20AC 5", ":p_job := :p_job;", "\u20AC 5"},
        {2, "X", "select job into :p_job from emp where name = 'ALLEN1';", "\u6771\u4EAC"},
    };
    for (const letters_case &k : cases) {
        SCOPED_TRACE(std::to_string(k.width) + " '" + k.given + "' " + k.body);
        TemporaryFolder folder("trigger-letters");
        const std::string dir = folder.str();
        ASSERT_NO_FATAL_FAILURE(make_report(dir, k.width, k.body));
        int status = -1;
        const std::string out = run_command("cd " + dir + " && env -i PATH=/usr/bin:/bin " + kSession + " " +
                                                std::string(BRISOLT) +
                                                " report=jobs.rex userid=scott@demo.db destype=file desformat=PDF"
                                                " desname=jobs.pdf batch=yes 'p_job=" + k.given + "' 2>&1",
                                            &status);
        ASSERT_EQ(status, 0) << out;
        the_rows_sqlite3_finds_for(dir, dir + "/jobs.pdf", k.kept);
    }
}

// The designer started in `dir` as a person in a UTF-8 session starts it (PATH, DISPLAY and
// NLS_LANG alone), on jobs.rex, its runs to jobs.pdf.
pid_t launch_designer(const std::string &dir)
{
    const std::string display = "DISPLAY=" + test_display().name;
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 || !freopen((dir + "/said.txt").c_str(), "a", stderr))
            _exit(126);
        const std::string path = "PATH=/usr/bin:/bin";
        char *const env[] = {const_cast<char *>(path.c_str()), const_cast<char *>(display.c_str()),
                             const_cast<char *>(kSession.c_str()), nullptr};
        const char *const argv[] = {"designer", "userid=scott@demo.db", "report=jobs.rex", "destype=file",
                                    "desname=jobs.pdf", "desformat=pdf", nullptr};
        execve(DESIGNER, const_cast<char *const *>(argv), env);
        _exit(127);
    }
    return pid;
}

// The designer ended with the case, however it ends.
struct designer_process {
    pid_t pid;
    ~designer_process()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

bool pull_down_shown()
{
    return !run_command("xdotool search --onlyvisible --class '^#menu$' 2>/dev/null").empty();
}

// A command of the designer's File menu (its title at 20, the command at 40 and `item_y`), once
// the bar, set a moment after the window shows, takes it.
bool choose_from_file_menu(const std::string &main, int item_y)
{
    const uint32_t id = uint32_t(std::stoul(main));
    if (!wait_until(
            [&] {
                if (!pull_down_shown())
                    run_command("xdotool mousemove --window " + main + " 20 10 click 1");
                wait_until_idle(id);
                return pull_down_shown();
            },
            30, 100))
        return false;
    run_command("xdotool mousemove --window " + main + " 40 " + std::to_string(item_y) + " click 1");
    return wait_until([] { return !pull_down_shown(); }, 10, 100) && wait_until_idle(id);
}

// The designer's run: File > Layout (172), then File > Run Report (216); on the runtime parameter
// form, 東京 typed into P_JOB's field of two characters (its row under DESNAME and DESTYPE: near
// y 111 at 96 dpi) and the form's Run Report button (225, 11).
TEST(LettersFromATrigger, TheDesignersRunKeepsTheLettersTypedOnItsForm)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder("designer-trigger-letters");
    const std::string dir = folder.str();
    ASSERT_NO_FATAL_FAILURE(make_report(dir, 2, ":p_job := :p_job;"));
    ASSERT_TRUE(put_characters_on_keyboard("\u6771\u4EAC"));
    const designer_process designer{launch_designer(dir)};
    const std::string main = find_window("^Tarvex Designer$");
    ASSERT_FALSE(main.empty()) << slurp(dir + "/said.txt");
    ASSERT_TRUE(choose_from_file_menu(main, 172)) << "File > Layout was not taken";
    ASSERT_TRUE(choose_from_file_menu(main, 216)) << "File > Run Report was not taken";
    const std::string form = find_window("Runtime Parameter Form");
    ASSERT_FALSE(form.empty()) << slurp(dir + "/said.txt");
    const uint32_t form_id = uint32_t(std::stoul(form));
    ASSERT_TRUE(wait_until_idle(form_id));
    run_command("xdotool mousemove --window " + form + " 240 111 click 1");
    wait_until_idle(form_id);
    run_command("xdotool type --delay 20 '\u6771\u4EAC'");
    wait_until_idle(form_id);
    run_command("xdotool mousemove --window " + form + " 225 11 click 1");
    const std::string pdf = dir + "/jobs.pdf";
    const bool ran = wait_until(
        [&] {
            return run_command("xdotool search --onlyvisible --name 'Runtime Parameter Form' 2>/dev/null").empty() &&
                   run_command("pdftotext " + pdf + " - 2>/dev/null").find("report total") != std::string::npos;
        },
        60, 100);
    ASSERT_TRUE(ran) << slurp(dir + "/said.txt");
    the_rows_sqlite3_finds_for(dir, pdf, "\u6771\u4EAC");
}

}  // namespace
