// The runner not in batch asks for the run's values on its parameter form, as a person uses
// it: the sample report with a NUMBER parameter that its employee query binds, the generated
// form filled in by xdotool on the test display, and the PDF read back by pdftotext against
// what sqlite3 selects for the same value.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "run_command.h"
#include "temporary_folder.h"
#include "xvfb_server.h"

namespace {

std::string slurp(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void replace_once(std::string &text, const std::string &from, const std::string &to)
{
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// P_MIN, a NUMBER of width 10 with neither mask nor list, as the store describes a column.
const char kParameter[] =
    "DEFINE  GUQ2_COLUMN\nBEGIN\n   ITEMID           = 157\n   NAME             = <<\"P_MIN\">>\n"
    "   TAG              = 0\n   DISP_ORDER       = 157\n   GROUP_ID         = 1\n   SOURCE           = 3\n"
    "   SOURCE_ID        = 0\n   COMPUTE_ID       = 0\n   PROD_ORDER       = NULLP\n   RESET_ID         = 0\n"
    "   NULL_VALUE       = NULLP\n   INPUT_MASK       = NULLP\n   OPERATOR         = 0\n   DATA_TYPE        = 1\n"
    "   FILE_TYPE        = 1\n   WIDTH            = 10\n   FLAGS            = 0\n   PRECISION        = 0\n"
    "   SCALE            = 0\n   X                = 0\n   Y                = 0\n   WD               = 0\n"
    "   HT               = 0\n   DFLT_LBL         = NULLP\n   DFLT_WID         = 0\n   DEREF_ID         = 0\n"
    "   ODATA_TYPE       = 0\n   DFLT_HGT         = 0\n   PARA_TYPE        = 0\n   PLOV_RTYPE       = 0\n"
    "   PLOV_SLISTID     = 0\n   PLOV_SELECT      = NULLP\n   PLOV_COL         = NULLP\n   REFDTYPE         = 0\n"
    "END\n\n";

// A user parameter as the store describes a column: NUMBER (1) or CHAR (0) of that width, and
// for a list of values from a query (PARA_TYPE 3) its statement, the first column the value
// and the second what the list shows; restricted to the list (PLOV_RTYPE 0).
std::string parameter(int id, const char *name, int type, int width, const char *select = nullptr)
{
    char text[2048];
    std::snprintf(text, sizeof text,
                  "DEFINE  GUQ2_COLUMN\nBEGIN\n   ITEMID           = %d\n   NAME             = <<\"%s\">>\n"
                  "   TAG              = 0\n   DISP_ORDER       = %d\n   GROUP_ID         = 1\n   SOURCE           = 3\n"
                  "   SOURCE_ID        = 0\n   COMPUTE_ID       = 0\n   PROD_ORDER       = NULLP\n   RESET_ID         = 0\n"
                  "   NULL_VALUE       = NULLP\n   INPUT_MASK       = NULLP\n   OPERATOR         = 0\n   DATA_TYPE        = %d\n"
                  "   FILE_TYPE        = 1\n   WIDTH            = %d\n   FLAGS            = 0\n   PRECISION        = 0\n"
                  "   SCALE            = 0\n   X                = 0\n   Y                = 0\n   WD               = 0\n"
                  "   HT               = 0\n   DFLT_LBL         = NULLP\n   DFLT_WID         = 0\n   DEREF_ID         = 0\n"
                  "   ODATA_TYPE       = 0\n   DFLT_HGT         = 0\n   PARA_TYPE        = %d\n   PLOV_RTYPE       = 0\n"
                  "   PLOV_SLISTID     = 0\n   PLOV_SELECT      = %s%s%s\n   PLOV_COL         = NULLP\n"
                  "   REFDTYPE         = 0\nEND\n\n",
                  id, name, id, type, width, select ? 3 : 0, select ? "<<\"" : "", select ? select : "NULLP",
                  select ? "\">>" : "");
    return text;
}

// The shell step that waits until the form's program has dealt with what was sent to it.
std::string idle()
{
    return std::string("'") + QUENDAL_WAIT_IDLE + "'";
}

class FormRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = folder.str();
        int status = 0;
        run_command("sqlite3 " + dir + "/demo.db < " + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.sql", &status);
        ASSERT_EQ(status, 0);
        std::string text = slurp(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
        replace_once(text, "   NEXT_ITEMID      = 157", "   NEXT_ITEMID      = 158");
        replace_once(text, "DEFINE  GUQ2_LINK", kParameter + std::string("DEFINE  GUQ2_LINK"));
        replace_once(text, "from emp\">>", "from emp where salary >= :p_min\">>");
        std::ofstream(dir + "/minimum.rex") << text;
    }
    std::string runner(const std::string &arguments) const
    {
        return "cd " + dir + " && QUENDAL_HOME=" + std::string(QUENDAL_TEST_HOME) + " timeout 90 " + std::string(BRISOLT) +
               " report=minimum.rex userid=scott@demo.db destype=file desformat=PDF " + arguments;
    }
    // The run in the background, the form found by its title and used by `input` (xdotool
    // arguments on the form's window $W); the run's exit status, or "hung" when it did not end.
    std::string with_form(const std::string &arguments, const std::string &input)
    {
        const std::string script =
            "cd " + dir + "; (" + runner(arguments) + " > run.out 2>&1; echo $? > run.status) > /dev/null 2>&1 & "
            "RUN=$!; timeout 60 xdotool search --sync --onlyvisible --name '^Runtime Parameter Form$' > /dev/null; "
            "W=$(xdotool search --onlyvisible --name '^Runtime Parameter Form$' | head -1); I=" + idle() + "; $I $W; " + input +
            "; for i in $(seq 1 150); do [ -s run.status ] && break; sleep 0.2; done; "
            "[ -s run.status ] && cat run.status || { kill $RUN; echo hung; }";
        return run_command(script);
    }

    TemporaryFolder folder{"quendal-form-run"};
    std::string dir;
};

// The generated form has DESNAME, DESTYPE and P_MIN in rows of 2730 units from 1365, under
// the button row: at 96 dpi P_MIN's field is near y 111 in the window, the run button's
// middle at x 225 and the cancel button's at 355.
TEST_F(FormRun, TheValueTypedOnTheFormSelectsTheRowsOfTheRun)
{
    ASSERT_TRUE(test_display().error.empty()) << test_display().error;
    const std::string ended = with_form("desname=typed.pdf batch=no paramform=yes",
                                        "xdotool mousemove --window $W 269 111 click 1; $I $W; xdotool type 3500; "
                                        "$I $W; xdotool mousemove --window $W 225 11 click 1");
    ASSERT_EQ(ended, "0\n") << slurp(dir + "/run.out");
    const std::string text = run_command("pdftotext -layout " + dir + "/typed.pdf -");
    const std::string names = run_command("sqlite3 " + dir + "/demo.db 'select name from emp where salary >= 3500'");
    std::istringstream wanted(names);
    int count = 0;
    for (std::string name; std::getline(wanted, name); ++count)
        EXPECT_NE(text.find(" " + name + " "), std::string::npos) << name;
    EXPECT_GT(count, 10);
    // Below the typed minimum: ADAMS1 earns 3,000.00, which the run without the form lists.
    EXPECT_EQ(text.find("ADAMS1"), std::string::npos) << text;
    int status = 0;
    run_command(runner("desname=batch.pdf batch=yes p_min=3500"), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(text, run_command("pdftotext -layout " + dir + "/batch.pdf -"));
}

// Three parameters, the third a list of the departments from a query: the number and the job
// typed, the department chosen by its name from the list the query filled, and the PDF's rows
// are those sqlite3 selects for the department's number.
TEST_F(FormRun, ThreeValuesTypedAndChosenFromAQueryListSelectTheRowsOfTheRun)
{
    ASSERT_TRUE(test_display().error.empty()) << test_display().error;
    std::string text = slurp(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
    replace_once(text, "   NEXT_ITEMID      = 157", "   NEXT_ITEMID      = 160");
    replace_once(text, "DEFINE  GUQ2_LINK",
                 parameter(157, "P_MIN", 1, 10) + parameter(158, "P_JOB", 0, 9) +
                     parameter(159, "P_DEPT", 1, 4, "select dept_id, name from dept order by dept_id") +
                     "DEFINE  GUQ2_LINK");
    replace_once(text, "from emp\">>", "from emp where salary >= :p_min and job = :p_job and dept_id = :p_dept\">>");
    std::ofstream(dir + "/three.rex") << text;
    // The rows from 111 down by 32 pixels: P_MIN, P_JOB, then P_DEPT, whose opened list shows
    // the five departments one under the other from 188, a line of the form's font (14 pixels)
    // each; SALES is the third.
    const std::string script =
        "cd " + dir + "; (QUENDAL_HOME=" + std::string(QUENDAL_TEST_HOME) + " timeout 90 " + std::string(BRISOLT) +
        " report=three.rex userid=scott@demo.db destype=file desformat=PDF desname=three.pdf batch=no"
        " > run.out 2>&1; echo $? > run.status) > /dev/null 2>&1 & RUN=$!; "
        "timeout 60 xdotool search --sync --onlyvisible --name '^Runtime Parameter Form$' > /dev/null; "
        "W=$(xdotool search --onlyvisible --name '^Runtime Parameter Form$' | head -1); I=" + idle() + "; $I $W; "
        "xdotool mousemove --window $W 240 111 click 1; $I $W; xdotool type 1500; $I $W; "
        "xdotool mousemove --window $W 240 143 click 1; $I $W; xdotool type CLERK; $I $W; "
        "xdotool mousemove --window $W 240 175 click 1; $I $W; import -window $W " + dir + "/open.png; "
        "xdotool mousemove --window $W 200 223 click 1; $I $W; import -window $W " + dir + "/chosen.png; "
        "xdotool mousemove --window $W 225 11 click 1; "
        "for i in $(seq 1 150); do [ -s run.status ] && break; sleep 0.2; done; "
        "[ -s run.status ] && cat run.status || { kill $RUN; echo hung; }";
    ASSERT_EQ(run_command(script), "0\n") << slurp(dir + "/run.out");
    // The opened list lay over the form below the field; once closed, its place is the form's
    // grey again, as below it.
    auto pixel = [&](const char *file, int x, int y) {
        return run_command("convert " + dir + "/" + file + " -format '%[pixel:p{" + std::to_string(x) + "," +
                           std::to_string(y) + "}]' info:");
    };
    EXPECT_NE(pixel("open.png", 300, 240), pixel("open.png", 300, 300)) << "the list was not shown";
    EXPECT_EQ(pixel("chosen.png", 300, 240), pixel("chosen.png", 300, 300)) << "the closed list left its pixels";
    const std::string pdf = run_command("pdftotext -layout " + dir + "/three.pdf -");
    int status = 0;
    const std::string names = run_command(
        "sqlite3 " + dir + "/demo.db \"select name from emp where salary >= 1500 and job = 'CLERK' and dept_id = "
        "(select dept_id from dept where name = 'SALES')\"", &status);
    ASSERT_EQ(status, 0);
    std::istringstream wanted(names);
    int count = 0;
    for (std::string name; std::getline(wanted, name); ++count)
        EXPECT_NE(pdf.find(" " + name + " "), std::string::npos) << name << "\n" << pdf;
    EXPECT_GT(count, 0);
    // Nobody of another department or job: the run's rows are exactly these.
    const std::string others = run_command("sqlite3 " + dir + "/demo.db \"select name from emp where not "
                                           "(salary >= 1500 and job = 'CLERK' and dept_id = 30)\"");
    std::istringstream unwanted(others);
    for (std::string name; std::getline(unwanted, name);)
        EXPECT_EQ(pdf.find(" " + name + " "), std::string::npos) << name;
}

TEST_F(FormRun, CancelEndsTheRunWithMessage98AndNoOutput)
{
    ASSERT_TRUE(test_display().error.empty()) << test_display().error;
    const std::string ended =
        with_form("desname=cancelled.pdf batch=no", "xdotool mousemove --window $W 355 11 click 1");
    EXPECT_EQ(ended, "1\n") << slurp(dir + "/run.out");
    EXPECT_NE(slurp(dir + "/run.out").find("KVX-0098"), std::string::npos) << slurp(dir + "/run.out");
    EXPECT_FALSE(std::filesystem::exists(dir + "/cancelled.pdf"));
}

// A run of one report has no main window: while the form asks, it is the only window of the
// run on the screen (no empty frame behind it), and the message of its cancel is said once.
TEST_F(FormRun, TheFormIsTheOnlyWindowOfTheRunAndItsMessageIsSaidOnce)
{
    ASSERT_TRUE(test_display().error.empty()) << test_display().error;
    const std::string ended =
        with_form("desname=alone.pdf batch=no",
                  "for w in $(xdotool search --onlyvisible --classname '^brisolt$'); do xdotool getwindowname $w; "
                  "done > " + dir + "/visible.txt; xdotool mousemove --window $W 355 11 click 1");
    EXPECT_EQ(ended, "1\n") << slurp(dir + "/run.out");
    EXPECT_EQ(slurp(dir + "/visible.txt"), "Runtime Parameter Form\n");
    const std::string said = slurp(dir + "/run.out");
    const size_t first = said.find("KVX-0098");
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("KVX-0098", first + 1), std::string::npos) << said;
}

// Without a display nobody can answer the form: the run ends at once as if it was closed,
// and paramform=no runs straight to the output.
TEST_F(FormRun, WithoutADisplayTheFormEndsTheRunAndParamformNoSkipsIt)
{
    int status = 0;
    const std::string headless = "cd " + dir + " && WIN_DISPLAY=headless QUENDAL_HOME=" + std::string(QUENDAL_TEST_HOME) +
                                 " timeout 90 " + std::string(BRISOLT) + " report=minimum.rex userid=scott@demo.db destype=file "
                                 "desformat=PDF batch=no ";
    std::string shown = run_command(headless + "desname=refused.pdf 2>&1", &status);
    EXPECT_EQ(status, 1) << shown;
    EXPECT_NE(shown.find("KVX-0098"), std::string::npos) << shown;
    EXPECT_FALSE(std::filesystem::exists(dir + "/refused.pdf"));
    shown = run_command(headless + "desname=direct.pdf paramform=no p_min=3500 2>&1", &status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_TRUE(std::filesystem::exists(dir + "/direct.pdf"));
}

}  // namespace
