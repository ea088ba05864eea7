// A matrix over three queries, run by brisolt as its user runs it: the years and the departments
// (one with no sales) each from a query of their own, the cells from a query linked to both
// dimensions. The report is the object tree's one-query matrix (years across, departments down,
// a sum in each cell, per department and per year) with its dimensions moved to queries of their
// own and the cells linked to them. Every sum pdftotext reads back from the PDF, and every sum of
// the character-mode page, is the database's own.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

const std::string kMatrix = std::string(QUENDAL_SOURCE_DIR) + "/report/ui/objtree/tests/matrix.rex";
// The same matrix inside a repeating frame of a group G_REGION above it, over one query.
const std::string kEnclosed = std::string(QUENDAL_SOURCE_DIR) + "/report/brisolt/tests/enclosed_matrix.rex";

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The definition's text with the blocks it is edited by.
struct Definition {
    std::string text;

    // The whole block of the object with that item id, up to and with its END line.
    std::string block(const std::string &kind, int id) const
    {
        const std::string head = "DEFINE  " + kind + "\nBEGIN\n   ITEMID           = " + std::to_string(id) + "\n";
        const size_t at = text.find(head);
        if (at == std::string::npos)
            return "";
        const size_t end = text.find("\nEND\n", at);
        return end == std::string::npos ? "" : text.substr(at, end + 6 - at);
    }
    static std::string with(const std::string &block, const std::string &field, const std::string &value)
    {
        const std::regex line("(\\n   " + field + " +=) [^\\n]*");
        return std::regex_replace(block, line, "$1 " + value, std::regex_constants::format_first_only);
    }
    // Replaces one field of the object's block in place.
    bool set(const std::string &kind, int id, const std::string &field, const std::string &value)
    {
        const std::string b = block(kind, id);
        const size_t at = b.empty() ? std::string::npos : text.find(b);
        if (at == std::string::npos)
            return false;
        text.replace(at, b.size(), with(b, field, value));
        return true;
    }
    bool replace(const std::string &from, const std::string &to)
    {
        const size_t at = text.find(from);
        if (at == std::string::npos)
            return false;
        text.replace(at, from.size(), to);
        return true;
    }
    bool insert_before(const std::string &before, const std::string &what)
    {
        const size_t at = text.find(before);
        if (at == std::string::npos)
            return false;
        text.insert(at, what);
        return true;
    }
};

std::string link(int id, int parent_column, int child_column)
{
    return "DEFINE  GUQ2_LINK\nBEGIN\n   ITEMID           = " + std::to_string(id) +
           "\n   TAG              = 0\n   DISP_ORDER       = 0\n   PARENT_ID        = 104\n"
           "   P_COLUMN         = " +
           std::to_string(parent_column) +
           "\n   CHILD_ID         = 107\n"
           "   C_COLUMN         = " +
           std::to_string(child_column) +
           "\n   CLAUSE           = 1\n"
           "   OPERATOR         = 2\n   NUM_POINTS       = 0\n   POINTS           = (BINARY) NULLP\nEND\n\n";
}

// The three-query matrix: Q_YEARS (200, element 201) gives G_YEAR, Q_DEPTS (202, element 203)
// G_DEPT, Q_SALES the cells, whose C_YR (204) and C_DEPT (205) the links (206, 207) tie to the
// dimensions. The cell sums restart at each department, the year totals at each year.
std::string three_query_matrix()
{
    Definition d{slurp(kMatrix)};
    const std::string element = d.block("GUQ2_ELEMENT", 108), query = d.block("GUQ2_QUERY", 103),
                      column = d.block("GUQ2_COLUMN", 109);
    if (element.empty() || query.empty() || column.empty())
        return "";
    using D = Definition;
    const std::string years = D::with(D::with(element, "ITEMID", "201"), "QUERYID", "200");
    const std::string depts =
        D::with(D::with(D::with(D::with(element, "ITEMID", "203"), "QUERYID", "202"), "EXPR", "<<\"DEPT\">>"),
                "SEL_ORDER", "1");
    const std::string sales_text = "select YR, DEPT, AMOUNT from sales order by item";
    auto query_of = [&](const std::string &id, const std::string &name, const std::string &sql) {
        std::string q = D::with(D::with(query, "ITEMID", id), "NAME", "<<\"" + name + "\">>");
        return q.replace(q.find(sales_text), sales_text.size(), sql);
    };
    const std::string cell_year =
        D::with(D::with(D::with(column, "ITEMID", "204"), "NAME", "<<\"C_YR\">>"), "GROUP_ID", "107");
    const std::string cell_dept =
        D::with(D::with(D::with(D::with(column, "ITEMID", "205"), "NAME", "<<\"C_DEPT\">>"), "GROUP_ID", "107"),
                "SOURCE_ID", "110");
    const bool made = d.insert_before("DEFINE  GUQ2_GROUP\n", years + depts) &&
                      d.insert_before("DEFINE  GUQ2_QUERY\n",
                                      query_of("200", "Q_YEARS", "select distinct YR from sales order by YR") +
                                          query_of("202", "Q_DEPTS", "select DEPT from depts order by DEPT") +
                                          link(206, 109, 204) + link(207, 111, 205)) &&
                      d.insert_before("DEFINE  GUQ2_COLUMN\n",
                                      D::with(cell_year, "FLAGS", "32") + D::with(cell_dept, "FLAGS", "32")) &&
                      d.set("GUQ2_GROUP", 105, "QUERY_ID", "200") && d.set("GUQ2_GROUP", 106, "QUERY_ID", "202") &&
                      d.set("GUQ2_GROUP", 106, "PARENT_ID", "0") && d.set("GUQ2_GROUP", 107, "PARENT_ID", "0") &&
                      d.set("GUQ2_COLUMN", 109, "SOURCE_ID", "201") && d.set("GUQ2_COLUMN", 111, "SOURCE_ID", "203") &&
                      d.set("GUQ2_COLUMN", 114, "RESET_ID", "106") && d.set("GUQ2_COLUMN", 115, "RESET_ID", "106") &&
                      d.set("GUQ2_COLUMN", 116, "RESET_ID", "105") &&
                      d.replace("   NEXT_ITEMID      = 140\n", "   NEXT_ITEMID      = 208\n");
    return made ? d.text : "";
}

// The words of each line pdftotext lays out, blank lines left out.
std::vector<std::vector<std::string>> lines_of(const std::string &text)
{
    std::vector<std::vector<std::string>> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;)
            row.push_back(w);
        if (!row.empty())
            out.push_back(row);
    }
    return out;
}

// The object tree's matrix over one query with its sums restarting as the three-query one's do:
// the cells at each department, the year totals at each year.
std::string one_query_matrix()
{
    Definition d{slurp(kMatrix)};
    const bool made = d.set("GUQ2_COLUMN", 114, "RESET_ID", "106") && d.set("GUQ2_COLUMN", 115, "RESET_ID", "106") &&
                      d.set("GUQ2_COLUMN", 116, "RESET_ID", "105");
    return made ? d.text : "";
}

class CrossProduct : public DbTest {
protected:
    // The sales and the departments (one with no sales) the matrices are run over.
    void fill(Session &db)
    {
        db.exec("create table sales (item varchar(10), yr numeric(4), dept numeric(4), amount numeric(8,2))");
        db.exec("create table depts (dept numeric(4))");
        const struct {
            const char *item;
            int year, dept, amount;
        } sales[] = {{"a", 2020, 10, 120}, {"b", 2020, 20, 35}, {"c", 2021, 10, 7},  {"d", 2021, 20, 410},
                     {"e", 2021, 20, 16},  {"f", 2022, 10, 9},  {"g", 2020, 10, 64}, {"h", 2022, 20, 3}};
        for (const auto &s : sales)
            db.exec("insert into sales values ('" + std::string(s.item) + "', " + std::to_string(s.year) + ", " +
                    std::to_string(s.dept) + ", " + std::to_string(s.amount) + ")");
        for (int dept : {10, 20, 30})
            db.exec("insert into depts values (" + std::to_string(dept) + ")");
        db.exec("commit");
    }

    // `name`.rex in `dir` run to PDF and in character mode, `page` given the text of each: the page
    // as pdftotext lays it out, and the character-mode page as the file holds it.
    void each_printing(const TemporaryFolder &dir, const std::string &name,
                       const std::function<void(const std::string &)> &page)
    {
        for (const char *arguments : {"desformat=PDF", "mode=character"}) {
            SCOPED_TRACE(arguments);
            const bool pdf = std::string(arguments) == "desformat=PDF";
            const std::string output = name + (pdf ? ".pdf" : ".txt");
            int status = -1;
            const std::string said =
                run_command("cd " + dir.str() + " && env -i PATH=/usr/bin:/bin " + std::string(BRISOLT) +
                                " report=" + name + ".rex 'userid=" + connect() + "' destype=file desname=" + output +
                                " " + arguments + " paramform=no batch=yes 2>&1",
                            &status);
            ASSERT_EQ(status, 0) << said;
            EXPECT_EQ(said, "");
            const std::string text = run_command(
                "cd " + dir.str() + " && " + (pdf ? "pdftotext -layout " + output + " -" : "cat " + output) + " 2>&1",
                &status);
            ASSERT_EQ(status, 0) << text;
            page(text);
        }
    }

    // Runs the matrix to PDF and in character mode and reads back what the database says: a
    // department's line holds its sum in each year that has one, then its total; the last line
    // the years' totals. `departments` lists the departments that have a line.
    void check(Session &db, const std::string &report, const std::string &departments)
    {
        check(db, report, departments, "select dept, yr, sum(amount) from sales group by dept, yr order by dept, yr",
              "select dept, sum(amount) from sales group by dept",
              "select yr, sum(amount) from sales group by yr order by yr");
    }
    // The same with the database's cells (department, year, sum), department totals and year
    // totals given by the queries.
    void check(Session &db, const std::string &report, const std::string &departments, const std::string &cells,
               const std::string &department_totals, const std::string &years_totals)
    {
        TemporaryFolder dir("cross-product");
        ASSERT_FALSE(report.empty()) << "the places the edits go are gone from " << kMatrix;
        std::ofstream(dir.str() + "/linked.rex") << report;
        std::vector<std::string> years;
        for (auto &r : db.rows("select distinct yr from sales order by yr"))
            years.push_back(r[0]);
        std::map<std::string, std::vector<std::string>> expected;
        for (auto &r : db.rows(departments))
            expected[r[0]] = {r[0]};
        for (auto &r : db.rows(cells))
            expected[r[0]].push_back(std::to_string(std::stoi(r[2])));
        for (auto &r : db.rows(department_totals))
            expected[r[0]].push_back(std::to_string(std::stoi(r[1])));
        std::vector<std::string> year_totals;
        for (auto &r : db.rows(years_totals))
            year_totals.push_back(std::to_string(std::stoi(r[1])));

        std::vector<std::string> header = {"Year"};
        header.insert(header.end(), years.begin(), years.end());

        each_printing(dir, "linked", [&](const std::string &text) {
            const std::vector<std::vector<std::string>> lines = lines_of(text);
            ASSERT_GE(lines.size(), 2 + expected.size() + 1) << text;
            EXPECT_EQ(lines[0], header) << text;
            size_t at = 2;
            for (const auto &[dept, row] : expected)
                EXPECT_EQ(lines[at++], row) << "department " << dept << "\n" << text;
            EXPECT_EQ(lines[at], year_totals) << text;
        });
    }
};

TEST_P(CrossProduct, AMatrixOverThreeQueriesPrintsTheDatabasesSumsWhereItsDimensionsCross)
{
    Session db;
    ASSERT_EQ(db.logon(connect()), 0) << db.error();
    fill(db);
    check(db, three_query_matrix(), "select dept from depts order by dept");
}

// Over one query the departments are those with sales. The cells' group is the cross product's
// child, the dimensions its components only: the cells keep their results with the cross
// product, which no dimension may.
TEST_P(CrossProduct, AMatrixOverOneQueryPrintsTheDatabasesSumsWhereItsDimensionsCross)
{
    Session db;
    ASSERT_EQ(db.logon(connect()), 0) << db.error();
    fill(db);
    check(db, one_query_matrix(), "select distinct dept from sales order by dept");
}

// The object tree's matrix as it is: every sum restarts at the cross product itself, which
// none of them lists, so each runs along the groups it lists, a running sum as in a repeating
// group: a cell takes the cells before it, years outer and departments inner, as the
// database's window sums do; the department totals run down the departments, the year totals
// across the years.
TEST_P(CrossProduct, SumsRestartingAtTheCrossProductRunAlongTheGroupsTheyList)
{
    Session db;
    ASSERT_EQ(db.logon(connect()), 0) << db.error();
    fill(db);
    check(db, slurp(kMatrix), "select distinct dept from sales order by dept",
          "select dept, yr, sum(sum(amount)) over (order by yr, dept) from sales group by dept, yr order by dept, yr",
          "select dept, sum(sum(amount)) over (order by dept) from sales group by dept",
          "select yr, sum(sum(amount)) over (order by yr) from sales group by yr order by yr");
}

// The object tree's matrix inside a repeating frame of a region group above it, over the same
// query ordered by region (enclosed_matrix.rex): the matrix is printed once per region, each
// with the years and departments of its region's sales. Its sums run along the groups they
// list (as in the matrix as it is), a combination without sales taking the sum before it:
// restarting at the cross product, they start again in each region (the database's window
// sums partitioned by region); restarting at the report, they go on from the region before.
TEST_P(CrossProduct, AMatrixInsideAGroupOfItsQueryIsPrintedForEachRecordOfThatGroup)
{
    Session db;
    ASSERT_EQ(db.logon(connect()), 0) << db.error();
    db.exec("create table sales (item varchar(10), yr numeric(4), dept numeric(4), amount numeric(8,2), "
            "region numeric(4))");
    const struct {
        const char *item;
        int year, dept, amount, region;
    } sales[] = {{"a", 2020, 10, 120, 1}, {"b", 2020, 20, 35, 1}, {"c", 2021, 10, 7, 1}, {"g", 2020, 10, 64, 1},
                 {"d", 2021, 20, 410, 2}, {"e", 2021, 20, 16, 2}, {"f", 2022, 10, 9, 2}, {"h", 2022, 20, 3, 2},
                 {"i", 2020, 10, 5, 2}};
    for (const auto &r : sales)
        db.exec("insert into sales values ('" + std::string(r.item) + "', " + std::to_string(r.year) + ", " +
                std::to_string(r.dept) + ", " + std::to_string(r.amount) + ", " + std::to_string(r.region) + ")");
    db.exec("commit");

    Definition at_report{slurp(kEnclosed)};
    for (int column : {114, 115, 116})
        ASSERT_TRUE(at_report.set("GUQ2_COLUMN", column, "RESET_ID", "1"));
    const struct {
        const char *name;
        std::string report;
        const char *window;  // the window's partition and the order it begins with
    } resets[] = {
        {"at the cross product", slurp(kEnclosed), "partition by y.region order by"},
        {"at the report", at_report.text, "order by y.region,"},
    };
    const std::string combinations = "(select distinct region, yr from sales) y join (select distinct region, dept "
                                     "from sales) d on d.region = y.region left join sales s on s.region = y.region "
                                     "and s.yr = y.yr and s.dept = d.dept";
    for (const auto &reset : resets) {
        SCOPED_TRACE(reset.name);
        // Per region, the lines its matrix prints: the years, a line of headings, a line per
        // department (its cells in year order, then its total), the year totals, the region.
        const std::string window = reset.window;
        std::map<std::string, std::vector<std::string>> years;
        std::map<std::string, std::map<std::string, std::vector<std::string>>> rows;
        std::map<std::string, std::vector<std::string>> year_totals;
        for (auto &r : db.rows("select distinct region, yr from sales order by region, yr"))
            years[r[0]].push_back(r[1]);
        for (auto &r :
             db.rows("select y.region, d.dept, y.yr, sum(sum(coalesce(s.amount, 0))) over (" + window +
                     " y.yr, d.dept) from " + combinations + " group by y.region, y.yr, d.dept order by 1, 2, 3")) {
            auto &row = rows[r[0]][r[1]];
            if (row.empty())
                row.push_back(r[1]);
            row.push_back(std::to_string(std::stoi(r[3])));
        }
        for (auto &r : db.rows("select y.region, d.dept, sum(sum(coalesce(s.amount, 0))) over (" + window +
                               " d.dept) from " + combinations + " group by y.region, d.dept"))
            rows[r[0]][r[1]].push_back(std::to_string(std::stoi(r[2])));
        for (auto &r : db.rows("select y.region, y.yr, sum(sum(coalesce(s.amount, 0))) over (" + window +
                               " y.yr) from " + combinations + " group by y.region, y.yr order by 1, 2"))
            year_totals[r[0]].push_back(std::to_string(std::stoi(r[2])));
        std::vector<std::vector<std::string>> expected;
        for (auto &[region, in_order] : years) {
            std::vector<std::string> header{"Year"}, headings{"Dept"};
            header.insert(header.end(), in_order.begin(), in_order.end());
            headings.resize(header.size(), "Sum");
            expected.push_back(header);
            expected.push_back(headings);
            for (auto &[dept, row] : rows[region])
                expected.push_back(row);
            expected.push_back(year_totals[region]);
            expected.push_back({region});
        }

        TemporaryFolder dir("enclosed-matrix");
        std::ofstream(dir.str() + "/enclosed.rex") << reset.report;
        each_printing(dir, "enclosed", [&](const std::string &text) { EXPECT_EQ(lines_of(text), expected) << text; });
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, CrossProduct, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
