// A unit's SELECT INTO a report object in a real run: the sample report whose pay formula
// selects its department's highest salary into the placeholder CP_TOP and returns it, run by
// brisolt to PDF on the demo database in SQLite and in PostgreSQL; every employee's line shows
// the figure the database's own client gives for the department.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

const std::string kSource = QUENDAL_SOURCE_DIR;

// Reads the bytes unchanged. A file that does not open gives an empty string, which then shows as
// a failure in the first replace_once.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Edits the text in place and returns nothing, because ASSERT_NE can stand only in a void
// function. Only the first occurrence is replaced.
void replace_once(std::string &text, const std::string &from, const std::string &to)
{
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// An amount as the sample's masks show it: thousands grouped, two decimals.
std::string money(const std::string &value)
{
    char fixed[64];
    std::snprintf(fixed, sizeof fixed, "%.2f", std::stod(value));
    std::string text = fixed;
    // Walks left from the point, three digits at a time; after each insert, at is the new comma's
    // index. 1234567.89 has its point at 7, so commas go in at 4 and then at 1, giving
    // 1,234,567.89. With three digits or fewer before the point nothing is inserted.
    for (size_t at = text.find('.'); at > 3; at -= 3)
        text.insert(at - 3, ",");
    return text;
}

std::string quoted(const std::string &text)
{
    // $& stands for the matched character, so each special one gets a backslash before it:
    // 1,250.50 becomes 1,250\.50 and its point matches only a point.
    return std::regex_replace(text, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&");
}

// A NUMBER placeholder of the report (source 4 with the computed flag 0x10), laid out as the store describes the sample's columns.
std::string placeholder_column(int id, const std::string &name)
{
    const std::string n = std::to_string(id);
    return "DEFINE  GUQ2_COLUMN\nBEGIN\n   ITEMID           = " + n + "\n   NAME             = <<\"" + name + "\">>\n"
           "   TAG              = 0\n   DISP_ORDER       = " + n + "\n   GROUP_ID         = 1\n   SOURCE           = 4\n"
           "   SOURCE_ID        = 0\n   COMPUTE_ID       = 0\n   PROD_ORDER       = NULLP\n   RESET_ID         = 0\n"
           "   NULL_VALUE       = NULLP\n   INPUT_MASK       = NULLP\n   OPERATOR         = 0\n   DATA_TYPE        = 1\n"
           "   FILE_TYPE        = 1\n   WIDTH            = 22\n   FLAGS            = 16\n   PRECISION        = 0\n"
           "   SCALE            = 0\n   X                = 0\n   Y                = 0\n   WD               = 0\n"
           "   HT               = 0\n   DFLT_LBL         = NULLP\n   DFLT_WID         = 0\n   DEREF_ID         = 0\n"
           "   ODATA_TYPE       = 0\n   DFLT_HGT         = 0\n   PARA_TYPE        = 0\n   PLOV_RTYPE       = 0\n"
           "   PLOV_SLISTID     = 0\n   PLOV_SELECT      = NULLP\n   PLOV_COL         = NULLP\n   REFDTYPE         = 0\n"
           "END\n\n";
}

class HostDefines : public DbTest {
protected:
    std::string folder;
    // Optional so that the folder is made in SetUp and not when the fixture is constructed; folder
    // holds its path as text from then on.
    std::optional<TemporaryFolder> own;

    void SetUp() override
    {
        DbTest::SetUp();
        own.emplace("host-defines");
        folder = own->path().string();
        // Both loads must exit with 0. Without ON_ERROR_STOP psql would exit with 0 even after a
        // failed statement in the script.
        if (GetParam() == Kind::sqlite)
            ASSERT_EQ(std::system(("'" + kSource + "/scripts/demo-db' '" + folder + "/demo.db' >/dev/null").c_str()), 0);
        else
            ASSERT_EQ(std::system((psql() + "-q -v ON_ERROR_STOP=1 -f '" + kSource + "/samples/demo.sql' >/dev/null").c_str()), 0);
    }

    // -X keeps a user's psqlrc from changing the output. The trailing space lets callers append
    // their options directly.
    std::string psql() const { return "psql -X \"" + base_ + " dbname=" + pgdb_ + "\" "; }

    std::string userid() const
    {
        // The SQLite logon names demo.db without a folder, so brisolt has to be started inside the
        // fixture's folder.
        return GetParam() == Kind::sqlite ? "scott@demo.db" : "quendal/tiger@pg:" + base_ + " dbname=" + pgdb_;
    }

    // Rows of a query through the database's own client, columns split at "|".
    std::vector<std::vector<std::string>> query(const std::string &sql)
    {
        // The SQL stands in double quotes for the shell, so it may hold single quotes but no
        // double quotes or dollar signs. -A and -t make psql print bare rows as sqlite3 does.
        const std::string command = GetParam() == Kind::sqlite
                                        ? "sqlite3 -separator '|' '" + folder + "/demo.db' \"" + sql + "\""
                                        : psql() + "-A -t -F '|' -c \"" + sql + "\"";
        int status = -1;
        std::istringstream lines(run_command(command, &status));
        EXPECT_EQ(status, 0) << command;
        std::vector<std::vector<std::string>> rows;
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> row;
            std::stringstream fields(line);
            for (std::string f; std::getline(fields, f, '|');)
                row.push_back(f);
            // getline yields no field after a final separator: "A|10|" gives two, so the empty
            // third is added here.
            if (!line.empty() && line.back() == '|')
                row.push_back("");
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_P(HostDefines, AFormulasSelectIntoAPlaceholderIsPrinted)
{
    std::string text = slurp(kSource + "/samples/demo.rex");
    // The new column takes item 157, so the next free number moves up to 158.
    replace_once(text, "   NEXT_ITEMID      = 157", "   NEXT_ITEMID      = 158");
    replace_once(text, "DEFINE  GUQ2_LINK", placeholder_column(157, "CP_TOP") + "DEFINE  GUQ2_LINK");
    replace_once(text, "  return :salary + nvl(:bonus, 0);",
                 "  select max(salary) into :cp_top from emp where dept_id = :dept_id;\n  return :cp_top;");
    // The stream is a temporary, closed at the end of this statement, so the report is complete on
    // disk before brisolt reads it.
    std::ofstream(folder + "/top.rex") << text;
    int status = -1;
    const std::string shown =
        run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' report=top.rex 'userid=" + userid() +
                        "' destype=file desformat=PDF desname=top.pdf paramform=no batch=yes 2>&1",
                    &status);
    ASSERT_EQ(status, 0) << shown;
    const std::string pdf = run_command("pdftotext -layout '" + folder + "/top.pdf' -");
    // A null bonus comes back as empty text, the sign used below that the line has no bonus
    // figure.
    const auto employees = query("select e.name, e.salary, coalesce(cast(e.bonus as varchar(12)), ''), t.top "
                                 "from emp e join (select dept_id, max(salary) as top from emp group by dept_id) t "
                                 "on t.dept_id = e.dept_id");
    // The fixed count keeps the loop from passing on an empty or partial result.
    ASSERT_EQ(employees.size(), 124u);
    for (const auto &e : employees) {
        const std::string bonus = e[2].empty() ? "" : "\\s+" + quoted(money(e[2]));
        // For a salary of 1250.5, no bonus and a department top of 5000, the name must be followed
        // by 1,250.50 and then directly by 5,000.00.
        const std::regex line("\\n\\s*" + quoted(e[0]) + "\\s+" + quoted(money(e[1])) + bonus + "\\s+" +
                              quoted(money(e[3])) + "\\s*\\n");
        EXPECT_TRUE(std::regex_search(pdf, line)) << "no row for " << e[0] << " with " << money(e[3]);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, HostDefines, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

} // namespace
