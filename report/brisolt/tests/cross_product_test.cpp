// A matrix over three queries, run by brisolt as its user runs it: the years and the departments
// (one with no sales) each from a query of their own, the cells from a query linked to both
// dimensions. The report is the object tree's one-query matrix (years across, departments down,
// a sum in each cell, per department and per year) with its dimensions moved to queries of their
// own and the cells linked to them. Every sum pdftotext reads back from the PDF, and every sum of
// the character-mode page, is the database's own.
#include <gtest/gtest.h>

#include <cstdio>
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
    static std::string with(std::string block, std::initializer_list<std::pair<const char *, std::string>> fields)
    {
        for (const auto &[field, value] : fields)
            block = with(block, field, value);
        return block;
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

// A link of a child group's column to a parent group's, by equality: by default from the
// cross product G_MATRIX to the cells' group G_CELL.
std::string link(int id, int parent_column, int child_column, int parent = 104, int child = 107)
{
    return "DEFINE  GUQ2_LINK\nBEGIN\n   ITEMID           = " + std::to_string(id) +
           "\n   TAG              = 0\n   DISP_ORDER       = 0\n   PARENT_ID        = " + std::to_string(parent) +
           "\n   P_COLUMN         = " + std::to_string(parent_column) +
           "\n   CHILD_ID         = " + std::to_string(child) +
           "\n   C_COLUMN         = " + std::to_string(child_column) +
           "\n   CLAUSE           = 1\n"
           "   OPERATOR         = 2\n   NUM_POINTS       = 0\n   POINTS           = (BINARY) NULLP\nEND\n\n";
}

// The matrix's dimensions moved to queries of their own: Q_YEARS (200, element 201) gives
// G_YEAR, Q_DEPTS (202, element 203) G_DEPT, Q_SALES (`sales`, its statement) the cells,
// whose C_YR (204) and C_DEPT (205) the links (206, 207) tie to the dimensions.
bool move_dimensions_to_queries(Definition &d, const std::string &sales, const std::string &years,
                                const std::string &depts)
{
    const std::string element = d.block("GUQ2_ELEMENT", 108), query = d.block("GUQ2_QUERY", 103),
                      column = d.block("GUQ2_COLUMN", 109);
    if (element.empty() || query.empty() || column.empty())
        return false;
    using D = Definition;
    auto query_of = [&](const std::string &id, const std::string &name, const std::string &sql) {
        std::string q = D::with(D::with(query, "ITEMID", id), "NAME", "<<\"" + name + "\">>");
        const size_t at = q.find(sales);
        return at == std::string::npos ? "" : q.replace(at, sales.size(), sql);
    };
    const std::string year_element = D::with(D::with(element, "ITEMID", "201"), "QUERYID", "200");
    const std::string dept_element =
        D::with(D::with(D::with(D::with(element, "ITEMID", "203"), "QUERYID", "202"), "EXPR", "<<\"DEPT\">>"),
                "SEL_ORDER", "1");
    const std::string cell_year =
        D::with(D::with(D::with(column, "ITEMID", "204"), "NAME", "<<\"C_YR\">>"), "GROUP_ID", "107");
    const std::string cell_dept =
        D::with(D::with(D::with(D::with(column, "ITEMID", "205"), "NAME", "<<\"C_DEPT\">>"), "GROUP_ID", "107"),
                "SOURCE_ID", "110");
    const std::string queries = query_of("200", "Q_YEARS", years) + query_of("202", "Q_DEPTS", depts);
    return queries.find("Q_DEPTS") != std::string::npos &&
           d.insert_before("DEFINE  GUQ2_GROUP\n", year_element + dept_element) &&
           d.insert_before("DEFINE  GUQ2_QUERY\n", queries + link(206, 109, 204) + link(207, 111, 205)) &&
           d.insert_before("DEFINE  GUQ2_COLUMN\n",
                           D::with(cell_year, "FLAGS", "32") + D::with(cell_dept, "FLAGS", "32")) &&
           d.set("GUQ2_GROUP", 105, "QUERY_ID", "200") && d.set("GUQ2_GROUP", 106, "QUERY_ID", "202") &&
           d.set("GUQ2_GROUP", 106, "PARENT_ID", "0") && d.set("GUQ2_GROUP", 107, "PARENT_ID", "0") &&
           d.set("GUQ2_COLUMN", 109, "SOURCE_ID", "201") && d.set("GUQ2_COLUMN", 111, "SOURCE_ID", "203");
}

// The three-query matrix: the years from the sales, the departments from their own table. The
// cell sums restart at each department, the year totals at each year.
std::string three_query_matrix()
{
    Definition d{slurp(kMatrix)};
    const bool made = move_dimensions_to_queries(d, "select YR, DEPT, AMOUNT from sales order by item",
                                                 "select distinct YR from sales order by YR",
                                                 "select DEPT from depts order by DEPT") &&
                      d.set("GUQ2_COLUMN", 114, "RESET_ID", "106") && d.set("GUQ2_COLUMN", 115, "RESET_ID", "106") &&
                      d.set("GUQ2_COLUMN", 116, "RESET_ID", "105") &&
                      d.replace("   NEXT_ITEMID      = 140\n", "   NEXT_ITEMID      = 208\n");
    return made ? d.text : "";
}

// The enclosed matrix over four queries: the regions from Q_REGIONS (210, element 221), each
// dimension's query and the cells' linked to the region (links 216, 223, 217 to their columns
// Y_REGION 215, D_REGION 222 and C_REGION 218 of elements 214, 220 and the cells' own 142), so
// that the matrix sits below a group of another query. The sums restart at `reset`.
std::string enclosed_over_queries(const std::string &reset)
{
    Definition d{slurp(kEnclosed)};
    const std::string element = d.block("GUQ2_ELEMENT", 142), column = d.block("GUQ2_COLUMN", 141),
                      query = d.block("GUQ2_QUERY", 103);
    const std::string sales = "select YR, DEPT, AMOUNT, REGION from sales order by region, item";
    if (element.empty() || column.empty() || query.find(sales) == std::string::npos ||
        !move_dimensions_to_queries(d, sales, "select distinct YR, REGION from sales order by YR",
                                    "select distinct DEPT, REGION from sales order by DEPT"))
        return "";
    using D = Definition;
    auto region_element = [&](const char *id, const char *query_id, const char *order) {
        return D::with(element, {{"ITEMID", id}, {"QUERYID", query_id}, {"SEL_ORDER", order}});
    };
    auto region_column = [&](const char *id, const char *name, const char *group, const char *source) {
        return D::with(column,
                       {{"ITEMID", id}, {"NAME", name}, {"GROUP_ID", group}, {"SOURCE_ID", source}, {"FLAGS", "32"}});
    };
    std::string regions = D::with(query, {{"ITEMID", "210"}, {"NAME", "<<\"Q_REGIONS\">>"}});
    regions.replace(regions.find(sales), sales.size(), "select distinct REGION from sales order by REGION");
    bool made =
        d.insert_before("DEFINE  GUQ2_GROUP\n", region_element("214", "200", "2") + region_element("220", "202", "2") +
                                                    region_element("221", "210", "1")) &&
        d.insert_before("DEFINE  GUQ2_QUERY\n", regions + link(216, 141, 215, 140, 105) +
                                                    link(223, 141, 222, 140, 106) + link(217, 141, 218, 140, 107)) &&
        d.insert_before("DEFINE  GUQ2_COLUMN\n", region_column("215", "<<\"Y_REGION\">>", "105", "214") +
                                                     region_column("222", "<<\"D_REGION\">>", "106", "220") +
                                                     region_column("218", "<<\"C_REGION\">>", "107", "142")) &&
        d.set("GUQ2_COLUMN", 141, "SOURCE_ID", "221") && d.set("GUQ2_GROUP", 140, "QUERY_ID", "210") &&
        d.set("GUQ2_GROUP", 105, "PARENT_ID", "0") &&
        d.replace("   NEXT_ITEMID      = 145\n", "   NEXT_ITEMID      = 224\n");
    for (int summary : {114, 115, 116})
        made = made && d.set("GUQ2_COLUMN", summary, "RESET_ID", reset);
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

// The enclosed matrix with its region group inside a group G_COUNTRY (146) of the same query,
// whose repeating frame R_COUNTRY (148) holds the regions' frame and, below it, the country
// (F_COUNTRY, 149): the matrix is enclosed by two groups. The cross product's sums restart
// at `reset`. The frame drawn last among those enclosing an object holds it, so the countries'
// frame is drawn first, the regions' next, then everything else.
std::string in_countries(const std::string &reset)
{
    Definition d{
        std::regex_replace(slurp(kEnclosed), std::regex("\n   DISP_ORDER       = 1\n"), "\n   DISP_ORDER       = 2\n")};
    if (!d.set("GUQ2_FRAME", 143, "DISP_ORDER", "1"))
        return "";
    const std::string element = d.block("GUQ2_ELEMENT", 142), group = d.block("GUQ2_GROUP", 140),
                      column = d.block("GUQ2_COLUMN", 141), frame = d.block("GUQ2_FRAME", 143),
                      field = d.block("GUQ2_FIELD", 144);
    if (element.empty() || group.empty() || column.empty() || frame.empty() || field.empty())
        return "";
    using D = Definition;
    bool made =
        d.insert_before("DEFINE  GUQ2_GROUP\n",
                        D::with(element, {{"ITEMID", "145"}, {"EXPR", "<<\"COUNTRY\">>"}, {"SEL_ORDER", "5"}}) +
                            D::with(group, {{"ITEMID", "146"}, {"NAME", "<<\"G_COUNTRY\">>"}})) &&
        d.insert_before(
            "DEFINE  GUQ2_COLUMN\n",
            D::with(column,
                    {{"ITEMID", "147"}, {"NAME", "<<\"COUNTRY\">>"}, {"GROUP_ID", "146"}, {"SOURCE_ID", "145"}})) &&
        d.insert_before("DEFINE  GUQ2_FRAME\n", D::with(frame, {{"ITEMID", "148"},
                                                                {"NAME", "<<\"R_COUNTRY\">>"},
                                                                {"DISP_ORDER", "0"},
                                                                {"GROUP_ID", "146"},
                                                                {"HT", "14500"}})) &&
        d.insert_before(
            "DEFINE  GUQ2_FIELD\n",
            D::with(field, {{"ITEMID", "149"}, {"NAME", "<<\"F_COUNTRY\">>"}, {"Y", "12800"}, {"SOURCE_ID", "147"}})) &&
        d.set("GUQ2_GROUP", 140, "PARENT_ID", "146") &&
        d.replace("select YR, DEPT, AMOUNT, REGION from sales order by region, item",
                  "select YR, DEPT, AMOUNT, REGION, COUNTRY from sales order by country, region, item") &&
        d.replace("   NEXT_ITEMID      = 145\n", "   NEXT_ITEMID      = 150\n");
    for (int summary : {114, 115, 116})
        made = made && d.set("GUQ2_COLUMN", summary, "RESET_ID", reset);
    return made ? d.text : "";
}

// The enclosed matrix with each region's total, CS_REGION (150), and its share of the report's,
// CP_REGION (151, a percentage over the report), printed on the region's line after the region
// (F_CS_REGION 152, F_CP_REGION 153): the share reads ahead over every region and the matrix
// each encloses.
std::string with_region_shares()
{
    Definition d{slurp(kEnclosed)};
    const std::string column = d.block("GUQ2_COLUMN", 114), field = d.block("GUQ2_FIELD", 144);
    if (column.empty() || field.empty())
        return "";
    using D = Definition;
    const bool made =
        d.insert_before(
            "DEFINE  GUQ2_COLUMN\n",
            D::with(column,
                    {{"ITEMID", "150"}, {"NAME", "<<\"CS_REGION\">>"}, {"GROUP_ID", "140"}, {"RESET_ID", "140"}}) +
                D::with(column, {{"ITEMID", "151"},
                                 {"NAME", "<<\"CP_REGION\">>"},
                                 {"GROUP_ID", "140"},
                                 {"RESET_ID", "140"},
                                 {"COMPUTE_ID", "1"},
                                 {"OPERATOR", "9"}})) &&
        d.insert_before(
            "DEFINE  GUQ2_FIELD\n",
            D::with(field, {{"ITEMID", "152"}, {"NAME", "<<\"F_CS_REGION\">>"}, {"X", "6000"}, {"SOURCE_ID", "150"}}) +
                D::with(field, {{"ITEMID", "153"},
                                {"NAME", "<<\"F_CP_REGION\">>"},
                                {"X", "12000"},
                                {"WD", "8000"},
                                {"SOURCE_ID", "151"},
                                {"MASK", "<<\"90.00\">>"}})) &&
        d.replace("   NEXT_ITEMID      = 145\n", "   NEXT_ITEMID      = 154\n");
    return made ? d.text : "";
}

// The enclosed matrix with each cell's share of a total, CP_CELL (150, a percentage of the
// cell's own sum, computed at `compute`: its product order `order` lists the years and the
// departments, restarting at the inner one), printed in the cell before its running sum
// (F_CP_CELL 151).
std::string with_cell_shares(const std::string &compute, const std::string &order, const std::string &reset)
{
    Definition d{slurp(kEnclosed)};
    const std::string column = d.block("GUQ2_COLUMN", 114), field = d.block("GUQ2_FIELD", 121);
    if (column.empty() || field.empty())
        return "";
    using D = Definition;
    const bool made =
        d.insert_before("DEFINE  GUQ2_COLUMN\n", D::with(column, {{"ITEMID", "150"},
                                                                  {"NAME", "<<\"CP_CELL\">>"},
                                                                  {"PROD_ORDER", "<<\"" + order + "\">>"},
                                                                  {"RESET_ID", reset},
                                                                  {"COMPUTE_ID", compute},
                                                                  {"OPERATOR", "9"}})) &&
        d.insert_before("DEFINE  GUQ2_FIELD\n", D::with(field, {{"ITEMID", "151"},
                                                                {"NAME", "<<\"F_CP_CELL\">>"},
                                                                {"X", "7368"},
                                                                {"WD", "4900"},
                                                                {"SOURCE_ID", "150"},
                                                                {"MASK", "<<\"990.0\">>"}})) &&
        d.set("GUQ2_FIELD", 121, "X", "12400") && d.set("GUQ2_FIELD", 121, "WD", "3500") && d.replace("   NEXT_ITEMID      = 145\n", "   NEXT_ITEMID      = 152\n");
    return made ? d.text : "";
}

// The object tree's matrix with its department totals printed through a formula of the
// department group, CF_DEPT (150), whose unit (151) returns them: the formula asks for a total
// before any field of the matrix has. CS_DEPT takes the reference id (21) a unit names it by.
std::string totals_through_a_formula()
{
    Definition d{slurp(kMatrix)};
    const std::string column = d.block("GUQ2_COLUMN", 111);
    if (column.empty())
        return "";
    const std::string formula = Definition::with(column, {{"ITEMID", "150"},
                                                          {"NAME", "<<\"CF_DEPT\">>"},
                                                          {"SOURCE", "1"},
                                                          {"SOURCE_ID", "0"},
                                                          {"WIDTH", "22"},
                                                          {"FLAGS", "16"},
                                                          {"DEREF_ID", "22"}});
    const std::string unit =
        "DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID           = 151\n"
        "   NAME             = <<\"CF_DEPTFORMULA\">>\n   QROLFID_EP       = (BLONG) NULLP\n"
        "   OBJECT_ID        = 150\n   TYPE             = 4\n   QROLFID_ST       = (TLONG)\n"
        "<<\"function CF_DEPTFormula return Number is\nbegin\n  return :CS_DEPT;\nend;\">>\nEND\n\n";
    const bool made = d.insert_before("DEFINE  GUQ2_COLUMN\n", formula) &&
                      d.insert_before("DEFINE  GUQ2_QUERY\n", unit) && d.set("GUQ2_COLUMN", 115, "DEREF_ID", "21") &&
                      d.set("GUQ2_FIELD", 122, "SOURCE_ID", "150") &&
                      d.replace("   NEXT_ITEMID      = 140\n", "   NEXT_ITEMID      = 152\n");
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

    // `report` saved as `name`.rex in a folder of its own; each printing's lines must be `expected`.
    void prints_lines(const std::string &folder, const std::string &name, const std::string &report,
                      const std::vector<std::vector<std::string>> &expected)
    {
        TemporaryFolder dir(folder);
        std::ofstream(dir.str() + "/" + name + ".rex") << report;
        each_printing(dir, name, [&](const std::string &text) { EXPECT_EQ(lines_of(text), expected) << text; });
    }

    // The sales of three regions in two countries the enclosed matrices are run over.
    void fill_regions(Session &db)
    {
        db.exec("create table sales (item varchar(10), yr numeric(4), dept numeric(4), amount numeric(8,2), "
                "region numeric(4), country numeric(4))");
        const struct {
            const char *item;
            int year, dept, amount, region, country;
        } sales[] = {{"a", 2020, 10, 120, 1, 1}, {"b", 2020, 20, 35, 1, 1},  {"c", 2021, 10, 7, 1, 1},
                     {"g", 2020, 10, 64, 1, 1},  {"d", 2021, 20, 410, 2, 1}, {"e", 2021, 20, 16, 2, 1},
                     {"f", 2022, 10, 9, 2, 1},   {"h", 2022, 20, 3, 2, 1},   {"i", 2020, 10, 5, 2, 1},
                     {"j", 2021, 10, 11, 3, 2},  {"k", 2022, 20, 13, 3, 2}};
        for (const auto &r : sales)
            db.exec("insert into sales values ('" + std::string(r.item) + "', " + std::to_string(r.year) + ", " +
                    std::to_string(r.dept) + ", " + std::to_string(r.amount) + ", " + std::to_string(r.region) + ", " +
                    std::to_string(r.country) + ")");
        db.exec("commit");
    }

    // The lines the enclosed matrix prints, in the database's figures: its sums run along the
    // groups they list, in the window (partition and the order it begins with) their reset gives.
    std::vector<std::vector<std::string>> enclosed_lines(Session &db, const std::string &window, bool countries)
    {
        const std::string combinations = "(select distinct country, region, yr from sales) y join (select distinct "
                                         "region, dept from sales) d on d.region = y.region left join sales s on "
                                         "s.region = y.region and s.yr = y.yr and s.dept = d.dept";
        // Per region, the lines its matrix prints: the years, a line of headings, a line per
        // department (its cells in year order, then its total), the year totals, the region;
        // after a country's last region, the country.
        std::map<std::string, std::vector<std::string>> years;
        std::map<std::string, std::map<std::string, std::vector<std::string>>> rows;
        std::map<std::string, std::vector<std::string>> year_totals;
        for (auto &r : db.rows("select distinct region, yr from sales order by region, yr"))
            years[r[0]].push_back(r[1]);
        for (auto &r : db.rows("select y.region, d.dept, y.yr, sum(sum(coalesce(s.amount, 0))) over (" + window +
                               " y.yr, d.dept) from " + combinations +
                               " group by y.country, y.region, y.yr, d.dept order by 1, 2, 3")) {
            auto &row = rows[r[0]][r[1]];
            if (row.empty())
                row.push_back(r[1]);
            row.push_back(std::to_string(std::stoi(r[3])));
        }
        for (auto &r : db.rows("select y.region, d.dept, sum(sum(coalesce(s.amount, 0))) over (" + window +
                               " d.dept) from " + combinations + " group by y.country, y.region, d.dept"))
            rows[r[0]][r[1]].push_back(std::to_string(std::stoi(r[2])));
        for (auto &r : db.rows("select y.region, y.yr, sum(sum(coalesce(s.amount, 0))) over (" + window +
                               " y.yr) from " + combinations + " group by y.country, y.region, y.yr order by 1, 2"))
            year_totals[r[0]].push_back(std::to_string(std::stoi(r[2])));
        std::vector<std::vector<std::string>> expected;
        const std::vector<std::vector<std::string>> regions =
            db.rows("select distinct country, region from sales order by country, region");
        for (size_t k = 0; k < regions.size(); ++k) {
            const std::string &region = regions[k][1];
            std::vector<std::string> header{"Year"}, headings{"Dept"};
            header.insert(header.end(), years[region].begin(), years[region].end());
            headings.resize(header.size(), "Sum");
            expected.push_back(header);
            expected.push_back(headings);
            for (auto &[dept, row] : rows[region])
                expected.push_back(row);
            expected.push_back(year_totals[region]);
            expected.push_back({region});
            if (countries && (k + 1 == regions.size() || regions[k + 1][0] != regions[k][0]))
                expected.push_back({regions[k][0]});
        }
        return expected;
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

    // The enclosed matrix with each cell's share of a total run to PDF and in character mode:
    // each department's line holds, for each cell, its sum over the total whose sales t the
    // condition `total` gives for the cell's sales s when it has sales, then its running sum.
    void check_cell_shares(Session &db, const std::string &report, const std::string &total)
    {
        std::map<std::string, std::map<std::string, std::map<std::string, std::string>>> shares;
        for (auto &r : db.rows("select s.region, s.dept, s.yr, 100.0 * sum(s.amount) / (select sum(t.amount) from "
                               "sales t where " +
                               total + ") from sales s group by s.region, s.dept, s.yr")) {
            char share[32];
            std::snprintf(share, sizeof share, "%.1f", std::stod(r[3]));
            shares[r[0]][r[1]][r[2]] = share;
        }
        // Each region's lines: its years, the headings, a line per department (its cells, its
        // total), the year totals, then the region itself.
        std::vector<std::vector<std::string>> expected = enclosed_lines(db, "partition by y.region order by", false);
        for (size_t start = 0, k = 0; k < expected.size(); ++k) {
            if (expected[k].size() != 1)
                continue;
            const std::vector<std::string> years(expected[start].begin() + 1, expected[start].end());
            for (size_t line = start + 2; line + 1 < k; ++line) {
                std::vector<std::string> &row = expected[line];
                std::vector<std::string> with{row[0]};
                for (size_t y = 0; y < years.size(); ++y) {
                    const auto &of_department = shares[expected[k][0]][row[0]];
                    if (of_department.count(years[y]))
                        with.push_back(of_department.at(years[y]));
                    with.push_back(row[1 + y]);
                }
                with.push_back(row.back());
                row = with;
            }
            start = k + 1;
        }
        ASSERT_FALSE(report.empty()) << "the places the edits go are gone from " << kEnclosed;
        prints_lines("cell-shares", "shares", report, expected);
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
// across the years. A formula reading a department's total gets the same running value.
TEST_P(CrossProduct, SumsRestartingAtTheCrossProductRunAlongTheGroupsTheyList)
{
    Session db;
    ASSERT_EQ(db.logon(connect()), 0) << db.error();
    fill(db);
    const struct {
        const char *name;
        std::string report;
    } reports[] = {{"the matrix as it is", slurp(kMatrix)},
                   {"its department totals through a formula", totals_through_a_formula()}};
    for (const auto &report : reports) {
        SCOPED_TRACE(report.name);
        check(db, report.report, "select distinct dept from sales order by dept",
              "select dept, yr, sum(sum(amount)) over (order by yr, dept) from sales group by dept, yr order by dept, "
              "yr",
              "select dept, sum(sum(amount)) over (order by dept) from sales group by dept",
              "select yr, sum(sum(amount)) over (order by yr) from sales group by yr order by yr");
    }
}

// The object tree's matrix inside a repeating frame of a region group above it, over the same
// query ordered by region (enclosed_matrix.rex): the matrix is printed once per region, each
// with the years and departments of its region's sales. Its sums run along the groups they
// list (as in the matrix as it is), a combination without sales taking the sum before it:
// restarting at the cross product, they start again in each region (the database's window
// sums partitioned by region); restarting at the report, they go on from the region before.
// With the regions inside countries (two enclosing groups, each country printed below its
// regions), a sum restarting at the country goes on from region to region of one country and
// starts again in the next. Over four queries (the regions, each dimension and the cells of
// their own, linked to the region) the matrix is below a group of another query: the same
// figures.
TEST_P(CrossProduct, AMatrixInsideAGroupIsPrintedForEachRecordOfThatGroup)
{
    Session db;
    ASSERT_EQ(db.logon(connect()), 0) << db.error();
    fill_regions(db);

    Definition at_report{slurp(kEnclosed)};
    for (int column : {114, 115, 116})
        ASSERT_TRUE(at_report.set("GUQ2_COLUMN", column, "RESET_ID", "1"));
    const struct {
        const char *name;
        std::string report;
        const char *window;  // the window's partition and the order it begins with
        bool countries;      // the matrix is inside the countries' group too
    } resets[] = {
        {"at the cross product", slurp(kEnclosed), "partition by y.region order by", false},
        {"at the report", at_report.text, "order by y.region,", false},
        {"in countries, at the cross product", in_countries("104"), "partition by y.region order by", true},
        {"in countries, at the region", in_countries("140"), "partition by y.region order by", true},
        {"in countries, at the country", in_countries("146"), "partition by y.country order by y.region,", true},
        {"in countries, at the report", in_countries("1"), "order by y.country, y.region,", true},
        {"over four queries, at the cross product", enclosed_over_queries("104"), "partition by y.region order by",
         false},
        {"over four queries, at the report", enclosed_over_queries("1"), "order by y.region,", false},
    };
    for (const auto &reset : resets) {
        SCOPED_TRACE(reset.name);
        ASSERT_FALSE(reset.report.empty()) << "the places the edits go are gone from " << kEnclosed;
        const std::vector<std::vector<std::string>> expected = enclosed_lines(db, reset.window, reset.countries);
        prints_lines("enclosed-matrix", "enclosed", reset.report, expected);
    }
}

// A region's share of the report's total read ahead over the regions below it and over the
// matrix each encloses, once each: every region's line shows its total and its share of all
// the sales as the database works them out, and every matrix its own sums still.
TEST_P(CrossProduct, AGroupsShareOfTheReportTakesEachMatrixItEnclosesOnce)
{
    Session db;
    ASSERT_EQ(db.logon(connect()), 0) << db.error();
    fill_regions(db);
    std::vector<std::vector<std::string>> expected = enclosed_lines(db, "partition by y.region order by", false);
    std::map<std::string, std::vector<std::string>> shares;
    for (auto &r :
         db.rows("select region, sum(amount), 100.0 * sum(amount) / (select sum(amount) from sales) from sales "
                 "group by region")) {
        char share[32];
        std::snprintf(share, sizeof share, "%.2f", std::stod(r[2]));
        shares[r[0]] = {std::to_string(std::stoi(r[1])), share};
    }
    for (auto &line : expected)
        if (line.size() == 1 && shares.count(line[0]))
            line.insert(line.end(), shares[line[0]].begin(), shares[line[0]].end());
    const std::string report = with_region_shares();
    ASSERT_FALSE(report.empty()) << "the places the edits go are gone from " << kEnclosed;
    prints_lines("region-shares", "shares", report, expected);
}

// A cell's share of a total, a percentage in the matrix: computed at the group that encloses
// the matrix, of its region's total (read ahead over the region while the matrix is laid
// out); computed at a dimension, of its department's total in its region. Every cell with
// sales shows its sum over that total as the database works it out, a cell without sales
// none, and every matrix its own sums still.
TEST_P(CrossProduct, ACellsShareOfATotalIsItsSumOverThatTotal)
{
    Session db;
    ASSERT_EQ(db.logon(connect()), 0) << db.error();
    fill_regions(db);
    const struct {
        const char *name;
        std::string report;
        const char *total;  // the condition on the total's sales t of a cell's sales s
    } cases[] = {{"of its region", with_cell_shares("140", "105 106", "106"), "t.region = s.region"},
                 {"of its department", with_cell_shares("106", "106 105", "105"),
                  "t.region = s.region and t.dept = s.dept"}};
    for (const auto &share : cases) {
        SCOPED_TRACE(share.name);
        check_cell_shares(db, share.report, share.total);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, CrossProduct, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
