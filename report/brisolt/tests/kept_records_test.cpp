// A report's records are walked once and kept, their values packed block after block, and the
// formatter reads them back page by page, a record that did not fit read again on the next
// page. brisolt runs the demo report as its user does over the demo database with a few thousand
// employees more (values null and not, names longer than their field, the job changing every
// few rows so the groups break often, enough records for several blocks), and every employee's
// line, every job's and department's total and the report total are checked against what
// sqlite3 answers from the same database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// An amount as the report prints it, without its thousands' commas.
std::string plain(const std::string &amount)
{
    std::string out;
    std::copy_if(amount.begin(), amount.end(), std::back_inserter(out), [](char c) { return c != ','; });
    return out;
}

struct KeptRecords : ::testing::Test {
    TemporaryFolder dir{"kept-records"};
    std::string db;
    void SetUp() override
    {
        db = dir.str() + "/demo.db";
        int status = 0;
        run_command("sqlite3 " + db + " < " + kSource + "/samples/demo.sql", &status);
        ASSERT_EQ(status, 0);
        // Every third bonus null, every eleventh name longer than the field shows, the job
        // changing every seven rows of a department.
        const std::string more =
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
            "insert into emp (emp_id, name, job, dept_id, salary, bonus) select 100000 + i, "
            "case when i % 11 = 0 then 'LONGNAME' || i || '-ABCDEFGHIJKLMNOPQRSTUVWXYZ' else 'E' || i end, "
            "case (i / 7) % 4 when 0 then 'CLERK' when 1 then 'ANALYST' when 2 then 'SALESMAN' else 'MANAGER' end, "
            "(i % 5 + 1) * 10, 1000 + (i * 37) % 4000 + 0.5, case when i % 3 = 0 then null else i % 500 + 0.25 end "
            "from n;";
        std::ofstream(dir.str() + "/more.sql") << more;
        run_command("sqlite3 " + db + " < " + dir.str() + "/more.sql", &status);
        ASSERT_EQ(status, 0);
    }
    std::vector<std::string> sqlite(const std::string &query)
    {
        int status = 0;
        std::ofstream(dir.str() + "/query.sql") << query << "\n";
        const std::string out = run_command("sqlite3 " + db + " < " + dir.str() + "/query.sql", &status);
        EXPECT_EQ(status, 0) << query;
        return lines_of(out);
    }
};

TEST_F(KeptRecords, EveryRecordAndTotalOfALargeReportIsWhatTheDatabaseHolds)
{
    const std::string out = dir.str() + "/report.txt";
    int status = 0;
    run_command("cd " + dir.str() + " && env -i PATH=/usr/bin:/bin " + std::string(BRISOLT) + " report=" + kSource +
                    "/samples/demo.rex userid=scott@demo.db destype=file desname=" + out +
                    " mode=character paramform=no batch=yes >run.said 2>&1",
                &status);
    ASSERT_EQ(status, 0) << slurp(dir.str() + "/run.said");
    const std::vector<std::string> lines = lines_of(slurp(out));

    // An employee's line: the name, the salary, the bonus unless it is null, the pay.
    const std::regex employee("^ {10}(\\S.*?) {2,}([0-9,]+\\.[0-9]{2}) +(?:([0-9,]+\\.[0-9]{2}) +)?([0-9,]+\\.[0-9]{2})$");
    const std::regex total("^ +(job|department|report) total +([0-9,]+\\.[0-9]{2})$");
    std::vector<std::string> printed;
    std::map<std::string, std::vector<std::string>> totals;
    for (const std::string &line : lines) {
        std::smatch m;
        if (std::regex_match(line, m, employee))
            printed.push_back(m[1].str() + "|" + plain(m[2]) + "|" + plain(m[3]) + "|" + plain(m[4]));
        else if (std::regex_match(line, m, total))
            totals[m[1]].push_back(plain(m[2]));
    }
    std::vector<std::string> expected =
        sqlite("select substr(name, 1, 10), printf('%.2f', salary), case when bonus is null then '' else printf('%.2f', bonus) end, "
               "printf('%.2f', salary + coalesce(bonus, 0)) from emp;");
    ASSERT_EQ(expected.size(), 3124u);
    std::sort(printed.begin(), printed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(printed, expected);

    const char *pay = "printf('%.2f', sum(salary + coalesce(bonus, 0)))";
    std::vector<std::string> jobs = sqlite(std::string("select ") + pay + " from emp group by dept_id, job;");
    std::vector<std::string> departments = sqlite(std::string("select ") + pay + " from emp group by dept_id;");
    std::sort(jobs.begin(), jobs.end());
    std::sort(departments.begin(), departments.end());
    std::sort(totals["job"].begin(), totals["job"].end());
    std::sort(totals["department"].begin(), totals["department"].end());
    EXPECT_EQ(totals["job"], jobs);
    EXPECT_EQ(totals["department"], departments);
    EXPECT_EQ(totals["report"], sqlite(std::string("select ") + pay + " from emp;"));
}

}  // namespace
