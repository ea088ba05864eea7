// A user parameter's validation trigger and the report's triggers around the parameter form
// in a real run: the sample report with a parameter, run by brisolt on the demo database.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <regex>
#include <string>

#include <optional>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "db_fixture.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

const std::string kSource = QUENDAL_SOURCE_DIR;

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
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

// A user parameter's column, with every field the store describes as the sample's own
// columns give them: DATA_TYPE 1 a number, 2 a date; an empty mask is none.
std::string parameter_column(int id, const std::string &name, int type, int width, const std::string &mask = "")
{
    const std::string n = std::to_string(id);
    return "DEFINE  GUQ2_COLUMN\nBEGIN\n   ITEMID           = " + n + "\n   NAME             = <<\"" + name + "\">>\n"
           "   TAG              = 0\n   DISP_ORDER       = " + n + "\n   GROUP_ID         = 1\n   SOURCE           = 3\n"
           "   SOURCE_ID        = 0\n   COMPUTE_ID       = 0\n   PROD_ORDER       = NULLP\n   RESET_ID         = 0\n"
           "   NULL_VALUE       = NULLP\n   INPUT_MASK       = " + (mask.empty() ? "NULLP" : "<<\"" + mask + "\">>") +
           "\n   OPERATOR         = 0\n   DATA_TYPE        = " + std::to_string(type) + "\n"
           "   FILE_TYPE        = 1\n   WIDTH            = " + std::to_string(width) + "\n   FLAGS            = 0\n"
           "   PRECISION        = 0\n"
           "   SCALE            = 0\n   X                = 0\n   Y                = 0\n   WD               = 0\n"
           "   HT               = 0\n   DFLT_LBL         = NULLP\n   DFLT_WID         = 0\n   DEREF_ID         = 0\n"
           "   ODATA_TYPE       = 0\n   DFLT_HGT         = 0\n   PARA_TYPE        = 0\n   PLOV_RTYPE       = 0\n"
           "   PLOV_SLISTID     = 0\n   PLOV_SELECT      = NULLP\n   PLOV_COL         = NULLP\n   REFDTYPE         = 0\n"
           "END\n\n";
}

// The sample with P_MIN (a NUMBER parameter) and its validation trigger.
std::string sample_with_validated_parameter()
{
    std::string text = slurp(kSource + "/samples/demo.rex");
    const std::string column = parameter_column(157, "P_MIN", 1, 10);
    const std::string unit = "DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID           = 158\n   NAME             = <<\"P_MINVALIDTRIGGER\">>\n"
                             "   QROLFID_EP       = (BLONG) NULLP\n   OBJECT_ID        = 157\n   TYPE             = 12\n"
                             "   QROLFID_ST       = (TLONG)\n<<\"return (:p_min >= 0);\">>\nEND\n\n";
    replace_once(text, "   NEXT_ITEMID      = 157", "   NEXT_ITEMID      = 159");
    replace_once(text, "DEFINE  GUQ2_LINK", column + "DEFINE  GUQ2_LINK");
    replace_once(text, "DEFINE  GUQ2_QUERY", unit + "DEFINE  GUQ2_QUERY");
    return text;
}

TEST(ParameterRuns, TheTriggerRefusesAValueBeforeTheReportRuns)
{
    TemporaryFolder dir;
    const std::string folder = dir.path().string();
    ASSERT_EQ(std::system(("'" + kSource + "/scripts/demo-db' '" + folder + "/demo.db' >/dev/null").c_str()), 0);
    std::ofstream(folder + "/validated.rex") << sample_with_validated_parameter();
    auto run = [&](const std::string &value, const std::string &desname, int *status) {
        return run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' report=validated.rex userid=scott@demo.db "
                           "destype=file desformat=PDF desname=" + desname + " paramform=no batch=yes p_min=" + value +
                               " 2>&1",
                           status);
    };
    int status = -1;
    // Refused, the run ends with exit 1 and its message, and leaves nothing of the session its
    // trigger started (the sanitizer build would report it and change the exit status).
    std::string shown = run("-5", "refused.pdf", &status);
    EXPECT_EQ(status, 1) << shown;
    EXPECT_EQ(shown.rfind("KVX-0546", 0), 0u) << shown;
    EXPECT_FALSE(std::ifstream(folder + "/refused.pdf").good());
    shown = run("5", "accepted.pdf", &status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_TRUE(std::ifstream(folder + "/accepted.pdf").good());
}

// A report trigger of the module (no owner): TYPE 10 before the parameter form, 11 after it.
std::string report_trigger(int id, const std::string &name, int type, const std::string &body)
{
    return "DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID           = " + std::to_string(id) + "\n   NAME             = <<\"" +
           name + "\">>\n   QROLFID_EP       = (BLONG) NULLP\n   OBJECT_ID        = 0\n   TYPE             = " +
           std::to_string(type) + "\n   QROLFID_ST       = (TLONG)\n<<\"" + body + "\">>\nEND\n\n";
}

// The trigger before the form sees the command line's values and stops the run with 770 when
// it answers FALSE; the one after the form may set a parameter, which the query then binds.
TEST(ParameterRuns, TheTriggersAroundTheFormJudgeAndSetTheParameters)
{
    TemporaryFolder dir;
    const std::string folder = dir.path().string();
    ASSERT_EQ(std::system(("'" + kSource + "/scripts/demo-db' '" + folder + "/demo.db' >/dev/null").c_str()), 0);
    const std::string sample = slurp(kSource + "/samples/demo.rex");
    auto write = [&](const std::string &file, const std::string &trigger) {
        std::string text = sample;
        replace_once(text, "   NEXT_ITEMID      = 157", "   NEXT_ITEMID      = 159");
        replace_once(text, "DEFINE  GUQ2_LINK", parameter_column(157, "P_MIN", 1, 10) + "DEFINE  GUQ2_LINK");
        replace_once(text, "DEFINE  GUQ2_QUERY", trigger + "DEFINE  GUQ2_QUERY");
        replace_once(text, "from emp\">>", "from emp where salary >= :p_min\">>");
        std::ofstream(folder + "/" + file) << text;
    };
    write("before.rex", report_trigger(158, "BEFOREPFORM", 10, "return (:p_min is not null);"));
    write("after.rex", report_trigger(158, "AFTERPFORM", 11, ":p_min := 3500;"));
    auto run = [&](const std::string &arguments, const std::string &desname, int *status) {
        return run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' userid=scott@demo.db destype=file desformat=PDF "
                           "paramform=no batch=yes desname=" + desname + " " + arguments + " 2>&1",
                           status);
    };
    int status = -1;
    std::string shown = run("report=before.rex", "refused.pdf", &status);
    EXPECT_EQ(status, 1) << shown;
    EXPECT_NE(shown.find("KVX-0770"), std::string::npos) << shown;
    EXPECT_FALSE(std::ifstream(folder + "/refused.pdf").good());
    shown = run("report=before.rex p_min=1000", "given.pdf", &status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_TRUE(std::ifstream(folder + "/given.pdf").good());
    // ADAMS1 earns 3,000.00: above the command line's 0, below the trigger's 3500.
    shown = run("report=after.rex p_min=0", "raised.pdf", &status);
    ASSERT_EQ(status, 0) << shown;
    const std::string text = run_command("pdftotext '" + folder + "/raised.pdf' -");
    EXPECT_EQ(text.find("ADAMS1"), std::string::npos) << text;
    EXPECT_NE(text.find("LEWIS1"), std::string::npos) << text;
}

// Typed parameters on the command line: a date under its mask, a number under its mask and
// a maskless number within its width; a value that is not one is refused with message 91
// before the report runs.
TEST(ParameterRuns, DatesAndNumbersAreCheckedThroughTheirMaskAndWidth)
{
    TemporaryFolder dir;
    const std::string folder = dir.path().string();
    ASSERT_EQ(std::system(("'" + kSource + "/scripts/demo-db' '" + folder + "/demo.db' >/dev/null").c_str()), 0);
    std::string text = slurp(kSource + "/samples/demo.rex");
    replace_once(text, "   NEXT_ITEMID      = 157", "   NEXT_ITEMID      = 160");
    replace_once(text, "DEFINE  GUQ2_LINK",
                 parameter_column(157, "P_DAY", 2, 11, "DD-MON-YYYY") + parameter_column(158, "P_AMOUNT", 1, 10, "9,990.00") +
                     parameter_column(159, "P_COUNT", 1, 3) + "DEFINE  GUQ2_LINK");
    std::ofstream(folder + "/typed.rex") << text;
    const struct {
        const char *argument;
        bool accepted;
    } cases[] = {
        {"p_day=28-FEB-2026", true},   {"p_day=31-FEB-2026", false}, {"p_day=2026-02-28", false},
        {"p_day=28-FOO-2026", false},  {"p_amount=1,234.50", true},  {"p_amount=12,345.00", false},
        {"p_amount=12x", false},       {"p_count=123", true},        {"p_count=1234", false},
        {"p_count=1.5", true},         {"p_count=7b", false},
    };
    for (const auto &c : cases) {
        int status = -1;
        const std::string shown =
            run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' report=typed.rex userid=scott@demo.db destype=file "
                        "desformat=PDF desname=out.pdf paramform=no batch=yes " + std::string(c.argument) + " 2>&1",
                        &status);
        EXPECT_EQ(status, c.accepted ? 0 : 1) << c.argument << ": " << shown;
        if (!c.accepted) {
            std::string name = std::string(c.argument).substr(0, std::string(c.argument).find('='));
            for (char &ch : name)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            EXPECT_NE(shown.find("KVX-0091: Value of parameter " + name + " is not valid."), std::string::npos)
                << c.argument << ": " << shown;
        }
    }
}

// A field's one setting in the sample's definition, the field named by its NAME line.
void set_in_field(std::string &text, const std::string &field, const std::string &from, const std::string &to)
{
    const size_t at = text.find("<<\"" + field + "\">>");
    ASSERT_NE(at, std::string::npos) << field;
    const size_t here = text.find(from, at);
    ASSERT_LT(here, text.find("END", at)) << field << ": " << from;
    text.replace(here, from.size(), to);
}

// A value wider than its field never runs into its neighbour, and the PDF page and the
// character file agree on it: a number through a mask too wide for the field becomes
// asterisks across the field, a number without one is rounded to the field's width (or
// asterisks when its whole part does not fit), a summary's average without a mask likewise; a
// text wider than its field goes on on the next line.
TEST(ParameterRuns, AValueWiderThanItsFieldIsTheSameOnThePdfPageAndInTheCharacterFile)
{
    TemporaryFolder dir;
    const std::string folder = dir.path().string();
    ASSERT_EQ(std::system(("'" + kSource + "/scripts/demo-db' '" + folder + "/demo.db' >/dev/null").c_str()), 0);
    const std::string sample = slurp(kSource + "/samples/demo.rex");
    // The employees' query, whose settings follow its text.
    const std::string kQuery = "select dept_id, job, name, salary, bonus from emp";
    const struct Case {
        const char *name;
        std::vector<std::tuple<std::string, std::string, std::string>> changes;
        std::string line_of, shown, below = "";
    } cases[] = {
        // 3,000.00 through "9,990.00" in three cells.
        {"masked", {{"F_SALARY", "WD               = 9830", "WD               = 2400"}}, "ADAMS1", "ADAMS1 *** 3,000.00"},
        // 3000 in three cells, no mask.
        {"unmasked",
         {{"F_SALARY", "WD               = 9830", "WD               = 2400"},
          {"F_SALARY", "MASK             = <<\"9,990.00\">>", "MASK             = NULLP"}},
         "ADAMS1", "ADAMS1 *** 3,000.00"},
        // The clerks' average pay, 1619.6736363636..., in ten cells.
        {"average",
         {{"F_JOB_PAY", "WD               = 14745", "WD               = 8192"},
          {"F_JOB_PAY", "MASK             = <<\"9,999,999,990.00\">>", "MASK             = NULLP"},
          {"CS_JOB_PAY", "OPERATOR         = 1", "OPERATOR         = 2"}},
         "job total 16", "job total 1619.67364"},
        // A negative pay of seven digits and its sum, no mask, in five and nine cells.
        {"negative",
         {{"F_SALARY", "WD               = 9830", "WD               = 4096"},
          {"F_SALARY", "MASK             = <<\"9,990.00\">>", "MASK             = NULLP"},
          {kQuery, "salary, bonus", "salary * -1000 as salary, bonus"}},
         "LEWIS1", "LEWIS1 ***** 689.77 *********"},
        // A seventh of each salary, no mask, in ten cells: rounded to them.
        {"fraction",
         {{"F_SALARY", "WD               = 9830", "WD               = 8192"},
          {"F_SALARY", "MASK             = <<\"9,990.00\">>", "MASK             = NULLP"},
          {kQuery, "salary, bonus", "salary / 7 as salary, bonus"}},
         "LEWIS1", "LEWIS1 554.495714 689.77 1,244.27"},
        // A name in four cells goes on on the line below; the row keeps its other values. Four
        // cells are 28.8 points, where four Courier letters of 10 points stand and a fifth does
        // not, so the page's letters and the file's cells break alike.
        {"name", {{"F_EMP_NAME", "WD               = 12288", "WD               = 3277"}}, "TURN", "TURN 3,765.55 285.05 4,050.60",
         "ER2"},
    };
    auto line = [](const std::string &text, const std::string &holding, int after = 0) {
        // The first line holding the words (or the `after`th line below it that holds
        // something), its runs of blanks made one.
        std::istringstream lines(text);
        bool found = false;
        for (std::string l; std::getline(lines, l);) {
            std::string out;
            for (char c : l)
                if ((c != ' ' && c != '\r') || (!out.empty() && out.back() != ' '))
                    out += c == '\r' ? ' ' : c;
            while (!out.empty() && out.back() == ' ')
                out.pop_back();
            if (found && !out.empty() && --after == 0)
                return out;
            if (!found && out.find(holding) != std::string::npos) {
                if (after == 0)
                    return out;
                found = true;
            }
        }
        return std::string();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = sample;
        for (const auto &[field, from, to] : c.changes)
            set_in_field(text, field, from, to);
        std::ofstream(folder + "/" + c.name + ".rex") << text;
        for (const std::string mode : {"desformat=PDF desname=out.pdf", "mode=character desname=out.txt"}) {
            int status = -1;
            const std::string shown = run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' report=" + c.name +
                                                      ".rex userid=scott@demo.db destype=file paramform=no batch=yes " +
                                                      mode + " 2>&1",
                                                  &status);
            ASSERT_EQ(status, 0) << shown;
            const std::string page = mode.find("PDF") != std::string::npos ? run_command("pdftotext -layout '" + folder + "/out.pdf' -")
                                                    : slurp(folder + "/out.txt");
            EXPECT_EQ(line(page, c.line_of), c.shown) << mode;
            if (!c.below.empty()) {
                EXPECT_EQ(line(page, c.line_of, 1), c.below) << mode;
            }
        }
    }
}

// The built-in user exits of a real run read and write the report's parameters by name: the
// pay formula copies P_BONUS into P_COPY (YMECPF) and adds it, and shows the texts YMEATS and
// YMECTY put into P_KIND for the codes in P_CODE and P_ZERO.
TEST(ParameterRuns, TheBuiltInExitsReadAndWriteTheParameters)
{
    TemporaryFolder dir;
    const std::string folder = dir.path().string();
    ASSERT_EQ(std::system(("'" + kSource + "/scripts/demo-db' '" + folder + "/demo.db' >/dev/null").c_str()), 0);
    std::string text = slurp(kSource + "/samples/demo.rex");
    replace_once(text, "   NEXT_ITEMID      = 157", "   NEXT_ITEMID      = 162");
    replace_once(text, "DEFINE  GUQ2_LINK",
                 parameter_column(157, "P_BONUS", 1, 10) + parameter_column(158, "P_COPY", 1, 10) +
                     parameter_column(159, "P_CODE", 1, 10) + parameter_column(160, "P_KIND", 0, 240) +
                     parameter_column(161, "P_ZERO", 1, 10) + "DEFINE  GUQ2_LINK");
    replace_once(text, "  return :salary + nvl(:bonus, 0);",
                 "  guq.user_exit('YMECPF P_BONUS P_COPY');\n"
                 "  guq.user_exit('YMEATS P_CODE P_KIND 53');\n"
                 "  guq.message(1, 'attribute [' || :p_kind || ']');\n"
                 "  guq.user_exit('YMECTY P_ZERO P_ZERO P_KIND');\n"
                 "  guq.message(2, 'kind [' || :p_kind || ']');\n"

                 "  return :salary + :p_copy;");
    std::ofstream(folder + "/exits.rex") << text;
    int status = -1;
    const std::string shown =
        run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' report=exits.rex userid=scott@demo.db destype=file "
                    "desformat=PDF desname=exits.pdf paramform=no batch=yes p_bonus=7 p_code=5 p_zero=0 2>&1",
                    &status);
    ASSERT_EQ(status, 0) << shown;
    const std::string pdf = run_command("pdftotext -layout '" + folder + "/exits.pdf' -");
    // ADAMS1 earns 3,000.00 with no bonus, LEWIS1 3,881.47 with one: both get 7 more.
    EXPECT_TRUE(std::regex_search(pdf, std::regex("3,000\\.00 +3,007\\.00"))) << pdf;
    EXPECT_NE(pdf.find("3,888.47"), std::string::npos) << pdf;
    // A batch run's messages go to its log.
    const std::string log = slurp(folder + "/tarvex.log");
    EXPECT_NE(log.find("MSG-00001: attribute [Italic/Underline]"), std::string::npos) << log;
    EXPECT_NE(log.find("MSG-00002: kind [Database]"), std::string::npos) << log;
}

// The sample with its pay formula's return replaced by `body`, written as `name`.rex beside a
// new demo database in `folder` and run to `name`.pdf from there with `prefix` before the
// runner: what the run said, and its exit status.
std::string run_with_pay_formula(const std::string &folder, const std::string &name, const std::string &body,
                                 int *status, const std::string &prefix = "")
{
    // Without its database the run would only fail later and say less.
    if (std::system(("'" + kSource + "/scripts/demo-db' '" + folder + "/demo.db' >/dev/null").c_str()) != 0) {
        ADD_FAILURE() << "scripts/demo-db did not make " << folder << "/demo.db";
        *status = -1;
        return "";
    }
    std::string text = slurp(kSource + "/samples/demo.rex");
    replace_once(text, "  return :salary + nvl(:bonus, 0);", body);
    std::ofstream(folder + "/" + name + ".rex") << text;
    return run_command("cd '" + folder + "' && " + prefix + "'" + std::string(BRISOLT) + "' report=" + name +
                           ".rex userid=scott@demo.db destype=file desformat=PDF desname=" + name +
                           ".pdf paramform=no batch=yes 2>&1",
                       status);
}

// The default exit library's exits, found with nothing set, called through both entries in
// every row's pay formula: the run ends well, with every pay on its page.
TEST(ParameterRuns, TheDefaultLibrarysExitsRunInARealRun)
{
    TemporaryFolder dir;
    const std::string folder = dir.path().string();
    int status = -1;
    const std::string shown = run_with_pay_formula(folder, "exits",
                                                   "  guq.user_exit('UE_MB a pay');\n"
                                                   "  guq.user_exit20('UE_OK twenty');\n"
                                                   "  return :salary + nvl(:bonus, 0);",
                                                   &status, "env -u DISPLAY -u KVX25_USEREXIT ");
    ASSERT_EQ(status, 0) << shown;
    EXPECT_EQ(shown, "");
    const std::string pdf = run_command("pdftotext -layout '" + folder + "/exits.pdf' -");
    EXPECT_TRUE(std::regex_search(pdf, std::regex("ADAMS1 +3,000\\.00"))) << pdf;
    EXPECT_TRUE(std::regex_search(pdf, std::regex("LEWIS1 +3,881\\.47 +689\\.77 +4,571\\.24"))) << pdf;
}

// A formula's SQL runs on the run's own connection: its SELECT INTO, static or through
// DO_SQL, puts the count of the better paid into the parameter P_COUNT, which the formula adds
// to every pay.
TEST(ParameterRuns, AFormulasSqlRunsOnTheRunsConnection)
{
    TemporaryFolder dir;
    const std::string folder = dir.path().string();
    ASSERT_EQ(std::system(("'" + kSource + "/scripts/demo-db' '" + folder + "/demo.db' >/dev/null").c_str()), 0);
    const std::string count =
        run_command("sqlite3 '" + folder + "/demo.db' 'select count(*) from emp where salary > 3000'");
    const std::string sample = slurp(kSource + "/samples/demo.rex");
    for (const char *statement : {"select count(*) into :p_count from emp where salary > 3000;",
                                  "guq.do_sql('select count(*) into :p_count from emp where salary > 3000');"}) {
        std::string text = sample;
        replace_once(text, "   NEXT_ITEMID      = 157", "   NEXT_ITEMID      = 158");
        replace_once(text, "DEFINE  GUQ2_LINK", parameter_column(157, "P_COUNT", 1, 10) + "DEFINE  GUQ2_LINK");
        replace_once(text, "  return :salary + nvl(:bonus, 0);",
                     "  " + std::string(statement) + "\n  return :salary + :p_count;");
        std::ofstream(folder + "/select.rex") << text;
        int status = -1;
        const std::string shown =
            run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' report=select.rex userid=scott@demo.db destype=file "
                        "desformat=PDF desname=select.pdf paramform=no batch=yes 2>&1",
                        &status);
        ASSERT_EQ(status, 0) << statement << "\n" << shown;
        const std::string pdf = run_command("pdftotext -layout '" + folder + "/select.pdf' -");
        // ADAMS1 earns 3,000.00 with no bonus.
        EXPECT_TRUE(std::regex_search(pdf, std::regex("3,000\\.00 +3,0" + std::to_string(std::stoi(count)) + "\\.00")))
            << statement << "\n" << count << pdf;
    }
}

// A formula that does not compile stops the run while its model is built: the run ends with
// 733, before any output.
TEST(ParameterRuns, AFormulaThatDoesNotCompileStopsTheRunBeforeItsOutput)
{
    TemporaryFolder dir;
    const std::string folder = dir.path().string();
    int status = -1;
    const std::string shown = run_with_pay_formula(folder, "broken", "  return :salary +;", &status);
    EXPECT_NE(status, 0) << shown;
    const std::string log = slurp(folder + "/tarvex.log");
    EXPECT_NE(log.find("KVX-0733"), std::string::npos) << log;
    EXPECT_FALSE(std::ifstream(folder + "/broken.pdf").good());
}

// Each kind of the report's own code failing with an unhandled exception (a division by zero):
// the run fails and says so once, in the language's own report of the exception, on stderr and
// in its log alike; no trigger is said to have answered FALSE. Only the trigger after the
// report leaves the pages it followed.
TEST(ParameterRuns, AUnitThatFailsIsSaidOnceInTheLanguagesWords)
{
    TemporaryFolder dir;
    const std::string folder = dir.path().string();
    ASSERT_EQ(std::system(("'" + kSource + "/scripts/demo-db' '" + folder + "/demo.db' >/dev/null").c_str()), 0);
    const std::string sample = slurp(kSource + "/samples/demo.rex");
    const std::string fails = "return (1 / 0 = 1);";
    auto function = [&](const std::string &name) {
        return "function " + name + " return boolean is\nbegin\n  " + fails + "\nend;";
    };
    auto unit = [&](const std::string &name, int owner, int type, const std::string &body) {
        return "DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID           = 158\n   NAME             = <<\"" + name +
               "\">>\n   QROLFID_EP       = (BLONG) NULLP\n   OBJECT_ID        = " + std::to_string(owner) +
               "\n   TYPE             = " + std::to_string(type) + "\n   QROLFID_ST       = (TLONG)\n<<\"" + body +
               "\">>\nEND\n\n";
    };
    struct Case {
        const char *kind;
        std::string unit;       // the failing unit's definition
        const char *named;      // its name in the language's report, and the line that failed
        int line;
        bool filters, pages;    // the employees' group is filtered; the pages are made
    };
    const Case cases[] = {
        {"before the report", unit("BEFOREREPORT", 0, 7, fails), "BEFOREREPORT", 4, false, false},
        {"between pages", unit("BETWEENPAGES", 0, 9, fails), "BETWEENPAGES", 4, false, false},
        {"after the report", unit("AFTERREPORT", 0, 8, fails), "AFTERREPORT", 4, false, true},
        {"before the form", unit("BEFOREPFORM", 0, 10, fails), "BEFOREPFORM", 4, false, false},
        {"after the form", unit("AFTERPFORM", 0, 11, fails), "AFTERPFORM", 4, false, false},
        {"validation", unit("P_MINVALIDTRIGGER", 157, 12, fails), "P_MINVALIDTRIGGER", 4, false, false},
        {"format", unit("F_JOBFORMATTRIGGER", 133, 5, function("F_JOBFormatTrigger")), "F_JOBFORMATTRIGGER", 3,
         false, false},
        {"group filter", unit("G_EMPGROUPFILTER", 117, 2, function("G_EMPGroupFilter")), "G_EMPGROUPFILTER", 3,
         true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        std::string text = sample;
        replace_once(text, "   NEXT_ITEMID      = 157", "   NEXT_ITEMID      = 159");
        replace_once(text, "DEFINE  GUQ2_LINK", parameter_column(157, "P_MIN", 1, 10) + "DEFINE  GUQ2_LINK");
        replace_once(text, "DEFINE  GUQ2_QUERY", c.unit + "DEFINE  GUQ2_QUERY");
        if (c.filters) {
            const size_t group = text.find("NAME             = <<\"G_EMP\">>");
            ASSERT_NE(group, std::string::npos);
            const size_t type = text.find("GLF_TYPE         = 0", group);
            ASSERT_NE(type, std::string::npos);
            text.replace(type, 20, "GLF_TYPE         = 1");
        }
        std::ofstream(folder + "/failing.rex") << text;
        std::filesystem::remove(folder + "/failing.pdf");
        const size_t logged = slurp(folder + "/tarvex.log").size();
        int status = -1;
        const std::string shown =
            run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' report=failing.rex userid=scott@demo.db "
                        "destype=file desformat=PDF desname=failing.pdf paramform=no batch=yes p_min=5 2>&1 >/dev/null",
                        &status);
        const std::string said = "KVX-0450: Unhandled exception ZQN-01476: divisor is equal to zero\n"
                                 "which was raised in a statement starting at line " +
                                 std::to_string(c.line) + " of " + c.named + "\n";
        EXPECT_EQ(status, 1) << shown;
        EXPECT_EQ(shown, said);
        EXPECT_EQ(slurp(folder + "/tarvex.log").substr(logged), said);
        EXPECT_EQ(std::ifstream(folder + "/failing.pdf").good(), c.pages);
    }
}

// A language error the report's code does not handle is said with its number's own text, as
// the database's client words it: the language raises these numbers itself and asks for their
// text, which the database had never given.
TEST(ParameterRuns, ALanguageErrorIsSaidInTheWordsOfItsNumber)
{
    TemporaryFolder dir;
    const std::string folder = dir.path().string();
    ASSERT_EQ(std::system(("'" + kSource + "/scripts/demo-db' '" + folder + "/demo.db' >/dev/null").c_str()), 0);
    const std::string sample = slurp(kSource + "/samples/demo.rex");
    const struct {
        const char *body, *said;
    } cases[] = {
        {"n number;\nbegin\n  n := 1 / 0;", "ZQN-01476: divisor is equal to zero"},
        {"n number;\nbegin\n  n := to_number('twelve');", "ZQN-06502: numeric or value error"},
        {"v varchar2(3);\nbegin\n  v := 'abcdef';", "ZQN-06502: numeric or value error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        std::string text = sample;
        replace_once(text, "   NEXT_ITEMID      = 157", "   NEXT_ITEMID      = 159");
        replace_once(text, "DEFINE  TOOL_QUARRO",
                     "DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID           = 158\n   NAME             = <<\"BEFOREREPORT\">>\n"
                     "   QROLFID_EP       = (BLONG) NULLP\n   OBJECT_ID        = 0\n   TYPE             = 7\n"
                     "   QROLFID_ST       = (TLONG)\n<<\"function BeforeReport return boolean is\n " +
                         std::string(c.body) + "\n  return true;\nend;\">>\nEND\n\nDEFINE  TOOL_QUARRO");
        std::ofstream(folder + "/failing.rex") << text;
        const size_t logged = slurp(folder + "/tarvex.log").size();
        int status = -1;
        const std::string shown =
            run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' report=failing.rex userid=scott@demo.db "
                        "destype=file desformat=PDF desname=failing.pdf batch=yes 2>&1 >/dev/null",
                        &status);
        const std::string said = "KVX-0450: Unhandled exception " + std::string(c.said) +
                                 "\nwhich was raised in a statement starting at line 4 of BEFOREREPORT\n";
        EXPECT_EQ(status, 1) << shown;
        EXPECT_EQ(shown, said);
        EXPECT_EQ(slurp(folder + "/tarvex.log").substr(logged), said);
    }
}

} // namespace

namespace {

// The report triggers of the run itself: TYPE 7 before the report, 8 after it, 9 between
// pages, each logging its kind into a table of the demo database, read back by the
// database's own client.
class ReportTriggerRuns : public DbTest {
protected:
    std::string folder;
    std::optional<TemporaryFolder> own;
    void SetUp() override
    {
        DbTest::SetUp();
        if (HasFatalFailure())
            return;
        own.emplace("report-triggers");
        folder = own->path().string();
        if (GetParam() == Kind::sqlite)
            ASSERT_EQ(std::system(("'" + kSource + "/scripts/demo-db' '" + folder + "/demo.db' >/dev/null").c_str()), 0);
        else
            ASSERT_EQ(std::system((psql() + "-q -v ON_ERROR_STOP=1 -f '" + kSource + "/samples/demo.sql' >/dev/null").c_str()), 0);
        ASSERT_EQ(query("create table trigger_log (n integer primary key, kind varchar(10))"), "");
    }
    std::string psql() const { return "psql -X -q \"" + base_ + " dbname=" + pgdb_ + "\" "; }
    std::string query(const std::string &sql)
    {
        return run_command(GetParam() == Kind::sqlite ? "sqlite3 '" + folder + "/demo.db' '" + sql + "'"
                                                      : psql() + "-A -t -c '" + sql + "'");
    }
    std::string userid() const
    {
        return GetParam() == Kind::sqlite ? "scott@demo.db" : "quendal/tiger@pg:" + base_ + " dbname=" + pgdb_;
    }
};

TEST_P(ReportTriggerRuns, RunBeforeTheReportBetweenItsPagesAndAfterIt)
{
    const std::string sample = slurp(kSource + "/samples/demo.rex");
    // PostgreSQL numbers the log's rows by the count so far, which SQLite's key does itself.
    auto log = [&](const std::string &kind) {
        return "insert into trigger_log (n, kind) select count(*) + 1, '" + kind + "' from trigger_log; return (true);";
    };
    auto write = [&](const std::string &file, const std::string &before, const std::string &between) {
        std::string text = sample;
        replace_once(text, "   NEXT_ITEMID      = 157", "   NEXT_ITEMID      = 160");
        replace_once(text, "DEFINE  GUQ2_QUERY",
                     report_trigger(157, "BEFOREREPORT", 7, before) + report_trigger(158, "AFTERREPORT", 8, log("after")) +
                         report_trigger(159, "BETWEENPAGES", 9, between) + "DEFINE  GUQ2_QUERY");
        std::ofstream(folder + "/" + file) << text;
    };
    write("logged.rex", log("before"), log("between"));
    write("refused.rex", "return (false);", log("between"));
    write("stopped.rex", "return (true);", "return (false);");
    auto run = [&](const std::string &report, int *status) {
        return run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' 'userid=" + userid() +
                               "' destype=file desformat=PDF paramform=no batch=yes report=" + report + ".rex desname=" +
                               report + ".pdf 2>&1",
                           status);
    };
    int status = -1;
    std::string shown = run("logged", &status);
    ASSERT_EQ(status, 0) << shown;
    const std::string info = run_command("pdfinfo '" + folder + "/logged.pdf'");
    std::smatch pages;
    ASSERT_TRUE(std::regex_search(info, pages, std::regex("Pages:\\s+(\\d+)"))) << info;
    const int count = std::stoi(pages[1]);
    ASSERT_GT(count, 1) << info;
    // One line before the report, one between each two pages, one after the last.
    std::string expected = "before\n";
    for (int i = 1; i < count; ++i)
        expected += "between\n";
    expected += "after\n";
    EXPECT_EQ(query("select kind from trigger_log order by n"), expected);
    // FALSE before the report stops the run before its output, and logs nothing.
    shown = run("refused", &status);
    EXPECT_EQ(status, 1) << shown;
    EXPECT_NE(shown.find("KVX-1825"), std::string::npos) << shown;
    EXPECT_FALSE(std::ifstream(folder + "/refused.pdf").good());
    EXPECT_EQ(query("select count(*) from trigger_log"), std::to_string(count + 1) + "\n");
    // FALSE between pages stops the run before its second page, with 1826.
    shown = run("stopped", &status);
    EXPECT_NE(status, 0) << shown;
    EXPECT_NE(shown.find("KVX-1826"), std::string::npos) << shown;
    EXPECT_FALSE(std::ifstream(folder + "/stopped.pdf").good());
}

// Once the pages are made the report holds no cursor open on what it read: the trigger after
// the report drops the table the report's query read, and the run ends well without it.
TEST_P(ReportTriggerRuns, TheTriggerAfterTheReportFindsNoCursorOnTheTablesTheReportRead)
{
    std::string text = slurp(kSource + "/samples/demo.rex");
    replace_once(text, "   NEXT_ITEMID      = 157", "   NEXT_ITEMID      = 158");
    replace_once(text, "DEFINE  GUQ2_QUERY",
                 report_trigger(157, "AFTERREPORT", 8, "guq.do_sql('drop table emp'); return (true);") +
                     "DEFINE  GUQ2_QUERY");
    std::ofstream(folder + "/dropped.rex") << text;
    int status = -1;
    const std::string shown =
        run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' 'userid=" + userid() +
                        "' destype=file desformat=PDF paramform=no batch=yes report=dropped.rex desname=dropped.pdf 2>&1",
                    &status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_NE(run_command("pdftotext '" + folder + "/dropped.pdf' -").find("KING1"), std::string::npos);
    // The table's name spelt without quotes, which the shell's quoting of the query keeps for itself.
    EXPECT_EQ(query(GetParam() == Kind::sqlite ? "select count(*) from sqlite_master where name = char(101, 109, 112)"
                                               : "select count(*) from pg_tables where tablename = chr(101) || chr(109) || chr(112)"),
              "0\n");
}

// The trigger after the report writes a row and then fails with an unhandled exception (a
// division by zero): the run fails, says why once, and ends its transaction as ONFAILURE says,
// whatever ONSUCCESS says; a trigger that answers FALSE there leaves the run a success.
TEST_P(ReportTriggerRuns, AFailureOfTheTriggerAfterTheReportFailsTheRun)
{
    const std::string sample = slurp(kSource + "/samples/demo.rex");
    auto write = [&](const std::string &file, const std::string &answer) {
        std::string text = sample;
        replace_once(text, "   NEXT_ITEMID      = 157", "   NEXT_ITEMID      = 158");
        replace_once(text, "DEFINE  GUQ2_QUERY",
                     report_trigger(157, "AFTERREPORT", 8,
                                    "insert into trigger_log (n, kind) values (1, 'after'); return (" + answer + ");") +
                         "DEFINE  GUQ2_QUERY");
        std::ofstream(folder + "/" + file) << text;
    };
    write("failing.rex", "1 / 0 = 1");
    write("false.rex", "false");
    struct Case {
        const char *report;
        const char *actions;
        int status;
        const char *kept;  // the rows the trigger's insert left, as the database's client reads them
    };
    const Case cases[] = {
        {"failing", "", 1, "0\n"},
        {"failing", "onsuccess=commit onfailure=rollback", 1, "0\n"},
        {"failing", "onsuccess=rollback onfailure=commit", 1, "1\n"},
        {"false", "onsuccess=commit onfailure=rollback", 0, "1\n"},
        {"false", "onsuccess=rollback onfailure=commit", 0, "0\n"},
    };
    for (const Case &c : cases) {
        const std::string what = std::string(c.report) + " " + c.actions;
        ASSERT_EQ(query("delete from trigger_log"), "") << what;
        std::filesystem::remove(folder + "/run.pdf");
        int status = -1;
        const std::string shown =
            run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' 'userid=" + userid() +
                            "' destype=file desformat=PDF paramform=no batch=yes report=" + c.report +
                            ".rex desname=run.pdf " + c.actions + " 2>&1 >/dev/null",
                        &status);
        EXPECT_EQ(status, c.status) << what << "\n" << shown;
        const size_t said = shown.find("KVX-0450: ");
        EXPECT_EQ(said != std::string::npos, c.status != 0) << what << "\n" << shown;
        if (said != std::string::npos) {
            EXPECT_NE(shown.find("ZQN-01476", said), std::string::npos) << what << "\n" << shown;
            EXPECT_NE(shown.find("AFTERREPORT", said), std::string::npos) << what << "\n" << shown;
            EXPECT_EQ(shown.find("KVX-0450: ", said + 1), std::string::npos) << what << "\n" << shown;
        }
        // The pages were all made before the trigger ran.
        EXPECT_NE(run_command("pdftotext '" + folder + "/run.pdf' -").find("KING1"), std::string::npos) << what;
        EXPECT_EQ(query("select count(*) from trigger_log"), c.kept) << what << "\n" << shown;
    }
}

// A statement of the report's code that the database refuses, or whose query gives more rows
// than its INTO takes, is said at the line it starts on, counted from the first line of its
// unit (a body without a header is counted after the header the run writes before it): first
// after BEGIN, after a blank line, after a declaration, spread over two lines, after a label.
// A value too long for its column is a refusal of the server's own, outside the database
// numbers the language words, so no text stands before the line.
TEST_P(ReportTriggerRuns, AFailingSqlStatementIsSaidAtTheLineItStartsOn)
{
    ASSERT_EQ(query("insert into trigger_log (n) values (1)"), "");
    ASSERT_EQ(query("insert into trigger_log (n) values (2)"), "");
    const std::string sample = slurp(kSource + "/samples/demo.rex");
    const std::string many = "ZQN-01427: a single-row query returned more than one row\n";
    const std::string twice = "insert into trigger_log (n, kind) values (1, 'again');";
    const std::string longer = "insert into trigger_log (n, kind) values (3, 'far too long for it');";
    struct Case {
        std::string body;
        int line;
        std::string text;  // what the language says of the exception, when the test knows it
        bool postgres_only;
    };
    const Case cases[] = {
        {"function AfterReport return boolean is\n  n number;\nbegin\n  select n into n from trigger_log;\n"
         "  return (true);\nend;",
         4, many, false},
        {"function AfterReport return boolean is\n  n number;\nbegin\n  n := 1;\n\n  select n\n    into n "
         "from trigger_log;\n  return (true);\nend;",
         6, many, false},
        {"function AfterReport return boolean is\nbegin\n  " + twice + "\n  return (true);\nend;", 3, "", false},
        {"\n" + twice + "\nreturn (true);", 5, "", false},
        {"function AfterReport return boolean is\n  n number;\nbegin\n  n := 1;\n  <<here>>\n  " + twice +
             "\n  return (true);\nend;",
         6, "", false},
        {"function AfterReport return boolean is\n  n number;\nbegin\n  n := 1;\n\n  " + longer +
             "\n  return (true);\nend;",
         6, "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        if (c.postgres_only && GetParam() != Kind::postgres)
            continue;
        std::string text = sample;
        replace_once(text, "   NEXT_ITEMID      = 157", "   NEXT_ITEMID      = 158");
        replace_once(text, "DEFINE  GUQ2_QUERY", report_trigger(157, "AFTERREPORT", 8, c.body) + "DEFINE  GUQ2_QUERY");
        std::ofstream(folder + "/failing.rex") << text;
        int status = -1;
        const std::string shown =
            run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' 'userid=" + userid() +
                            "' destype=file desformat=PDF paramform=no batch=yes report=failing.rex desname=run.pdf "
                            "2>&1 >/dev/null",
                        &status);
        const std::string where =
            "which was raised in a statement starting at line " + std::to_string(c.line) + " of AFTERREPORT\n";
        EXPECT_EQ(status, 1) << shown;
        ASSERT_EQ(shown.rfind("KVX-0450: Unhandled exception ", 0), 0u) << shown;
        if (!c.text.empty())
            EXPECT_EQ(shown, "KVX-0450: Unhandled exception " + c.text + where);
        else if (c.postgres_only)
            EXPECT_EQ(shown, "KVX-0450: Unhandled exception " + where);
        else
            EXPECT_TRUE(shown.size() > where.size() && shown.compare(shown.size() - where.size(), where.size(), where) == 0)
                << shown;
        // The failed run took back what its code wrote.
        EXPECT_EQ(query("select n, kind from trigger_log order by n"), "1|\n2|\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, ReportTriggerRuns, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

} // namespace

namespace {

// A function of the report itself (a unit of no object), called by the sample's pay formula:
// the run compiles it with the report's units, before the formula that calls it.
TEST(ParameterRuns, AFormulaCallsAFunctionOfTheReportItself)
{
    TemporaryFolder dir;
    const std::string folder = dir.path().string();
    ASSERT_EQ(std::system(("'" + kSource + "/scripts/demo-db' '" + folder + "/demo.db' >/dev/null").c_str()), 0);
    std::string text = slurp(kSource + "/samples/demo.rex");
    replace_once(text, "   NEXT_ITEMID      = 157", "   NEXT_ITEMID      = 158");
    replace_once(text, "DEFINE  GUQ2_QUERY",
                 report_trigger(157, "PAY_OF", 0,
                                "function pay_of(s in number, b in number) return number is\nbegin\n"
                                "  return s + nvl(b, 0) + 1000;\nend;") +
                     "DEFINE  GUQ2_QUERY");
    replace_once(text, "  return :salary + nvl(:bonus, 0);", "  return pay_of(:salary, :bonus);");
    std::ofstream(folder + "/called.rex") << text;
    int status = -1;
    const std::string shown =
        run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' report=called.rex userid=scott@demo.db destype=file "
                    "desformat=PDF desname=called.pdf paramform=no batch=yes 2>&1",
                    &status);
    ASSERT_EQ(status, 0) << shown;
    const std::string pages = run_command("pdftotext -layout '" + folder + "/called.pdf' -");
    // ADAMS1 earns 3,000.00 and has no bonus: the function's pay is 4,000.00.
    EXPECT_TRUE(std::regex_search(pages, std::regex("ADAMS1 +3,000\\.00 +4,000\\.00"))) << pages;
}

// A message a trigger gives goes to the run's log and, when errors are traced, into the trace as
// a record of its own whose kind leads the line, never as a bare line among the others.
TEST(ParameterRuns, ATriggersMessageIsTracedAsAMessageRecord)
{
    TemporaryFolder dir;
    const std::string folder = dir.path().string();
    ASSERT_EQ(std::system(("'" + kSource + "/scripts/demo-db' '" + folder + "/demo.db' >/dev/null").c_str()), 0);
    std::string text = slurp(kSource + "/samples/demo.rex");
    replace_once(text, "   NEXT_ITEMID      = 157", "   NEXT_ITEMID      = 158");
    replace_once(text, "DEFINE  GUQ2_QUERY",
                 report_trigger(157, "BEFOREREPORT", 7, "guq.message(42, 'hello'); return (true);") +
                     "DEFINE  GUQ2_QUERY");
    std::ofstream(folder + "/message.rex") << text;
    int status = -1;
    const std::string shown = run_command("cd '" + folder + "' && '" + std::string(BRISOLT) +
                                              "' report=message.rex userid=scott@demo.db destype=file desformat=PDF "
                                              "desname=message.pdf batch=yes tracefile=run.trc traceopts=trace_err 2>&1",
                                          &status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_NE(slurp(folder + "/tarvex.log").find("MSG-00042: hello\n"), std::string::npos);
    const std::string trace = slurp(folder + "/run.trc");
    EXPECT_NE(trace.find("\nMSG  MSG-00042: hello\n"), std::string::npos) << trace;
}

// A query kept in an external file that the run finds but may not read: message 101 names the
// file. The run is a person's who lacks the right to it, so a superuser's run is made as nobody.
TEST(ParameterRuns, AnExternalQueryTheRunCannotReadIsNamedInItsMessage)
{
    TemporaryFolder dir;
    const std::string folder = dir.path().string();
    ASSERT_EQ(std::system(("'" + kSource + "/scripts/demo-db' '" + folder + "/demo.db' >/dev/null").c_str()), 0);
    std::string text = slurp(kSource + "/samples/demo.rex");
    const std::string::size_type at = text.find("   EXT_QUERY        = NULLP");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string("   EXT_QUERY        = NULLP").size(), "   EXT_QUERY        = <<\"dept.sql\">>");
    std::ofstream(folder + "/external.rex") << text;
    std::ofstream(folder + "/dept.sql") << "select dept_id, name from dept order by dept_id";
    namespace fs = std::filesystem;
    fs::permissions(folder + "/dept.sql", fs::perms::none);
    fs::permissions(folder, fs::perms::all);
    fs::permissions(folder + "/demo.db", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                             fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    const std::string as = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    int status = -1;
    const std::string shown = run_command("cd '" + folder + "' && " + as + "'" + std::string(BRISOLT) +
                                              "' report=external.rex userid=scott@demo.db destype=file desformat=PDF "
                                              "desname=external.pdf batch=yes 2>&1",
                                          &status);
    EXPECT_NE(status, 0) << shown;
    EXPECT_NE(shown.find("KVX-0101: File dept.sql cannot be opened."), std::string::npos) << shown;
    EXPECT_EQ(shown.find("File  cannot"), std::string::npos) << shown;
}

} // namespace
