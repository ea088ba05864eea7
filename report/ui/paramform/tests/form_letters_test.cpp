// Letters of any script typed into the runtime parameter form reach the run's query whole:
// brisolt started as a person in a UTF-8 session starts it (PATH, DISPLAY and NLS_LANG alone),
// a job typed on its form with xdotool, and the PDF's rows, read by pdftotext, those of the
// employees sqlite3 finds with that job.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

std::string slurp(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// P_JOB, a CHAR parameter of 20 characters without a mask, as the store describes a column:
// with nothing more it is a field on the form; with a list of values from a query (PARA_TYPE 3)
// that lets other values be typed (PLOV_RTYPE 1), a pop list whose text is edited.
std::string job_parameter(bool list)
{
    const std::string select =
        list ? "<<\"select job, job from emp where job in ('CLERK', 'ANALYST') group by job\">>" : "NULLP";
    return "DEFINE  GUQ2_COLUMN\nBEGIN\n   ITEMID           = 157\n   NAME             = <<\"P_JOB\">>\n"
           "   TAG              = 0\n   DISP_ORDER       = 157\n   GROUP_ID         = 1\n   SOURCE           = 3\n"
           "   SOURCE_ID        = 0\n   COMPUTE_ID       = 0\n   PROD_ORDER       = NULLP\n   RESET_ID         = 0\n"
           "   NULL_VALUE       = NULLP\n   INPUT_MASK       = NULLP\n   OPERATOR         = 0\n   DATA_TYPE        = 0\n"
           "   FILE_TYPE        = 1\n   WIDTH            = 20\n   FLAGS            = 0\n   PRECISION        = 0\n"
           "   SCALE            = 0\n   X                = 0\n   Y                = 0\n   WD               = 0\n"
           "   HT               = 0\n   DFLT_LBL         = NULLP\n   DFLT_WID         = 0\n   DEREF_ID         = 0\n"
           "   ODATA_TYPE       = 0\n   DFLT_HGT         = 0\n   PARA_TYPE        = " + std::string(list ? "3" : "0") +
           "\n   PLOV_RTYPE       = " + std::string(list ? "1" : "0") + "\n   PLOV_SLISTID     = 0\n"
           "   PLOV_SELECT      = " + select + "\n   PLOV_COL         = NULLP\n   REFDTYPE         = 0\nEND\n\n";
}

bool replace_once(std::string &text, const std::string &from, const std::string &to)
{
    const size_t at = text.find(from);
    if (at == std::string::npos)
        return false;
    text.replace(at, from.size(), to);
    return true;
}

struct letters_case {
    const char *name;
    const char *job;  // typed on the form, and given to the employees below in the table
    std::vector<const char *> employees;
};

void PrintTo(const letters_case &k, std::ostream *os) { *os << k.name; }

// Jobs of two, three and four bytes a letter in UTF-8, and a plain one.
const std::vector<letters_case> kCases = {
    {"Latin", "\u0141\u00F3d\u017A", {"ADAMS1"}},
    {"Euro", "\u20AC 5", {"BAKER1", "BLAKE1"}},
    {"Japanese", "\u6771\u4EAC", {"ALLEN1"}},
};

struct LettersOnTheForm : ::testing::TestWithParam<std::tuple<letters_case, bool>> {};

// The sample database in `dir`, the employees of every case given their case's job (so that a
// letter lost or changed on the way finds nobody, or the employees of another case), and the
// sample report with P_JOB (in a field of `width` characters, or in a pop list) in the
// employees' query, as jobs.rex.
void make_report(const std::string &dir, bool list, int width)
{
    int status = 0;
    run_command("sqlite3 " + dir + "/demo.db < " + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.sql", &status);
    ASSERT_EQ(status, 0);
    std::string jobs;
    for (const letters_case &c : kCases)
        for (const char *employee : c.employees)
            jobs += "update emp set job = '" + std::string(c.job) + "' where name = '" + employee + "'; ";
    // Jobs of the first letters of the cases: a value cut short finds these employees instead.
    jobs += "update emp set job = '\u6771' where name = 'DAVIS1'; update emp set job = '\u0141' where name = 'EVANS1'; "
            "update emp set job = '\u20AC' where name = 'FORD1'; ";
    run_command("sqlite3 " + dir + "/demo.db \"" + jobs + "\"", &status);
    ASSERT_EQ(status, 0);
    std::string text = slurp(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
    std::string parameter = job_parameter(list);
    ASSERT_TRUE(replace_once(parameter, "WIDTH            = 20", "WIDTH            = " + std::to_string(width)));
    ASSERT_TRUE(replace_once(text, "   NEXT_ITEMID      = 157", "   NEXT_ITEMID      = 158"));
    ASSERT_TRUE(replace_once(text, "DEFINE  GUQ2_LINK", parameter + "DEFINE  GUQ2_LINK"));
    ASSERT_TRUE(replace_once(text, "from emp\">>", "from emp where job = :p_job\">>"));
    std::ofstream(dir + "/jobs.rex") << text;
}

// brisolt run on jobs.rex in `dir` to jobs.pdf, `typed` typed into P_JOB on its form and the
// form's Run clicked: the run's exit status, or "hung". The generated form has DESNAME, DESTYPE
// and P_JOB in rows of 2730 units from 1365, under the button row: at 96 dpi P_JOB's field or
// pop list is near y 111 in the window, the run button's middle at x 225; the pop list starts
// with its first entry's text, which End and Backspaces rub out first.
std::string run_typing(const std::string &dir, bool list, const std::string &typed)
{
    if (!put_characters_on_keyboard(typed))
        return "the keyboard takes no such letters";
    const std::string idle = std::string("'") + QUENDAL_WAIT_IDLE + "'";
    const std::string script =
        "cd " + dir + "; (env -i PATH=/usr/bin:/bin DISPLAY=" + test_display().name +
        " NLS_LANG=AMERICAN_AMERICA.UTF8 timeout 90 " + std::string(BRISOLT) +
        " report=jobs.rex userid=scott@demo.db destype=file desformat=PDF desname=jobs.pdf batch=no"
        " > run.out 2>&1; echo $? > run.status) > /dev/null 2>&1 & RUN=$!; "
        "timeout 60 xdotool search --sync --onlyvisible --name '^Runtime Parameter Form$' > /dev/null; "
        "W=$(xdotool search --onlyvisible --name '^Runtime Parameter Form$' | head -1); I=" + idle + "; $I $W; "
        "xdotool mousemove --window $W 240 111 click 1; $I $W; " +
        (list ? "xdotool key End; xdotool key --delay 10 BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace "
                "BackSpace BackSpace; $I $W; "
              : "") +
        "xdotool type --delay 20 '" + typed + "'; $I $W; xdotool mousemove --window $W 225 11 click 1; "
        "for i in $(seq 1 150); do [ -s run.status ] && break; sleep 0.2; done; "
        "[ -s run.status ] && cat run.status || { kill $RUN; echo hung; }";
    return run_command(script);
}

// Whether each employee of the cases is on the PDF's page: those of the case with `job`, and no
// other, nor anybody of the sample's own jobs.
void only_the_employees_of(const std::string &dir, const std::string &job)
{
    const std::string pdf = run_command("pdftotext -layout " + dir + "/jobs.pdf -");
    for (const letters_case &c : kCases) {
        std::string wanted;
        for (const char *employee : c.employees) {
            wanted += std::string(employee) + "\n";
            EXPECT_EQ(pdf.find(" " + std::string(employee) + " ") != std::string::npos, std::string(c.job) == job)
                << employee << "\n" << pdf;
        }
        EXPECT_EQ(run_command("sqlite3 " + dir + "/demo.db \"select name from emp where job = '" + c.job +
                              "' order by name\""),
                  wanted)
            << "sqlite3 does not find the case's employees";
    }
    EXPECT_EQ(pdf.find(" CLARK1 "), std::string::npos) << pdf;
}

TEST_P(LettersOnTheForm, TheJobTypedSelectsTheEmployeesWithThatJob)
{
    ASSERT_EQ(test_display().error, "");
    const letters_case &k = std::get<0>(GetParam());
    const bool list = std::get<1>(GetParam());
    TemporaryFolder folder("form-letters");
    const std::string dir = folder.str();
    ASSERT_NO_FATAL_FAILURE(make_report(dir, list, 20));
    ASSERT_EQ(run_typing(dir, list, k.job), "0\n") << slurp(dir + "/run.out");
    only_the_employees_of(dir, k.job);
}

// Whether the PDF's page holds exactly the employees sqlite3 finds with the job `kept`.
void the_rows_sqlite3_finds_for(const std::string &dir, const std::string &kept)
{
    const std::string pdf = run_command("pdftotext -layout " + dir + "/jobs.pdf -");
    const std::string wanted =
        "\n" + run_command("sqlite3 " + dir + "/demo.db \"select name from emp where job = '" + kept + "'\"");
    std::istringstream all(run_command("sqlite3 " + dir + "/demo.db \"select name from emp\""));
    int found = 0;
    for (std::string name; std::getline(all, name);) {
        const bool kept_one = wanted.find("\n" + name + "\n") != std::string::npos;
        found += kept_one;
        EXPECT_EQ(pdf.find(" " + name + " ") != std::string::npos, kept_one) << name << " for '" << kept << "'\n" << pdf;
    }
    EXPECT_EQ(found > 0, !kept.empty()) << "the fixture gives every kept job somebody";
}

// A field's width counts letters, not bytes: in P_JOB's field of 2 characters, the third
// letter of "東京都" typed there is refused and the run looks for 東京 (6 bytes in UTF-8), whole.
TEST(LettersOnTheFormsField, TheWidthCountsLettersOfSeveralBytesOnce)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder("form-letters-width");
    const std::string dir = folder.str();
    ASSERT_NO_FATAL_FAILURE(make_report(dir, false, 2));
    ASSERT_EQ(run_typing(dir, false, "\u6771\u4EAC\u90FD"), "0\n") << slurp(dir + "/run.out");
    only_the_employees_of(dir, "\u6771\u4EAC");
    the_rows_sqlite3_finds_for(dir, "\u6771\u4EAC");
}

struct width_case {
    int width;
    const char *given;
    bool let_in;  // no more letters than the width
};

// brisolt in batch, P_JOB given on its command line in a UTF-8 session with nothing else set: a
// value of no more letters than the width reaches the query whole, however many bytes they
// take; a longer one is refused, the run's status and message say so, and no PDF is written.
TEST(LettersInABatchRun, TheWidthCountsLettersOfSeveralBytesOnce)
{
    const std::vector<width_case> cases = {
        {2, "\u6771\u4EAC", true},               // 6 bytes in a width of 2
        {1, "\u6771", true},
        {2, "\u6771\u4EAC\u90FD", false},       // one letter too many
        {4, "\u0141\u00F3d\u017A", true},       // letters of 2 bytes and 1
        {3, "\u0141\u00F3d\u017A", false},
        {3, "\u20AC 5", true},                   // a letter of 3 bytes, then plain ones
        {20, "\u6771\u4EAC", true},              // room to spare
    };
    for (const width_case &k : cases) {
        SCOPED_TRACE(std::to_string(k.width) + " '" + k.given + "'");
        TemporaryFolder folder("batch-letters-width");
        const std::string dir = folder.str();
        ASSERT_NO_FATAL_FAILURE(make_report(dir, false, k.width));
        int status = -1;
        const std::string out = run_command("cd " + dir + " && env -i PATH=/usr/bin:/bin NLS_LANG=AMERICAN_AMERICA.UTF8 " +
                                                std::string(BRISOLT) +
                                                " report=jobs.rex userid=scott@demo.db destype=file desformat=PDF"
                                                " desname=jobs.pdf batch=yes 'p_job=" + k.given + "' 2>&1",
                                            &status);
        if (!k.let_in) {
            EXPECT_NE(status, 0) << out;
            EXPECT_NE(out.find("KVX-0091: Value of parameter P_JOB is not valid."), std::string::npos) << out;
            EXPECT_NE(run_command("test -e " + dir + "/jobs.pdf && echo written"), "written\n");
            continue;
        }
        ASSERT_EQ(status, 0) << out;
        the_rows_sqlite3_finds_for(dir, k.given);
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, LettersOnTheForm, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<letters_case, bool>> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "InAPopList" : "InAField");
                         });

}  // namespace
