// The demo as its user runs it: the README's brisolt lines and nothing more (none of the
// system's variables set), to PDF, HTML, PostScript, character-mode text and mail. Each
// output is read back by a tool that knows its format (pdftotext, pdffonts, qpdf, Chromium,
// Ghostscript, Python's mail parser) and its figures are checked against the database as its
// own client (sqlite3, psql) answers, names outside ASCII included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "odbc_sources.h"
#include "postgres_password_role.h"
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

// An amount as the masks show it: thousands grouped, two decimals.
std::string money(const std::string &value)
{
    char fixed[64];
    std::snprintf(fixed, sizeof fixed, "%.2f", std::stod(value));
    std::string text = fixed;
    const size_t point = text.find('.');
    for (size_t at = point; at > 3 + (text[0] == '-' ? 1 : 0); at -= 3)
        text.insert(at - 3, ",");
    return text;
}

std::string quoted(const std::string &text)
{
    return std::regex_replace(text, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&");
}

// The system's own variables, none of which a user of the README sets.
const char *const kVariables[] = {"QUENDAL_HOME",  "QUENDAL_MSG_DIR", "YM25",         "TARVEX25_PATH",
                                  "QUENDAL_PATH",  "TARVEX25_TMP",    "NLS_LANG",     "USER_NLS_LANG",
                                  "WIN_PRINTERS",  "WIN_SPOOL_DIR",   "QUENDAL_SMTP_SERVER",
                                  "QUENDAL_MAIL_OUTBOX"};

class DemoEndToEnd : public DbTest {
protected:
    std::string folder;
    std::optional<TemporaryFolder> own;

    void SetUp() override
    {
        DbTest::SetUp();
        own.emplace("demo-end-to-end");
        folder = own->path().string();
        std::filesystem::create_directory(folder + "/out");
        if (GetParam() == Kind::sqlite) {
            ASSERT_EQ(std::system(("'" + kSource + "/scripts/demo-db' '" + folder + "/demo.db' >/dev/null").c_str()), 0);
        } else {
            ASSERT_EQ(std::system((psql() + "-q -v ON_ERROR_STOP=1 -f '" + kSource + "/samples/demo.sql' >/dev/null").c_str()), 0);
        }
    }

    std::string psql() const { return "psql -X \"" + base_ + " dbname=" + pgdb_ + "\" "; }

    // A query through the database's own client, each row's columns split at "|".
    std::vector<std::vector<std::string>> query(const std::string &sql)
    {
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
            if (!line.empty() && line.back() == '|')
                row.push_back("");
            rows.push_back(row);
        }
        return rows;
    }

    // The README's user id: the SQLite file after the "@", or the PostgreSQL connection.
    std::string userid() const
    {
        return GetParam() == Kind::sqlite ? "scott@../demo.db" : "quendal/tiger@pg:" + base_ + " dbname=" + pgdb_;
    }

    // One README line, run from out/ with the system's variables unset; its exit status.
    int brisolt(const std::string &arguments, const std::string &environment = "")
    {
        return brisolt_as(userid(), arguments, environment);
    }
    int brisolt_as(const std::string &user, const std::string &arguments, const std::string &environment = "")
    {
        std::string unset;
        for (const char *v : kVariables)
            unset += std::string(" -u ") + v;
        int status = -1;
        said = run_command("cd '" + folder + "/out' && env" + unset + " " + environment + " '" + std::string(BRISOLT) +
                           "' report='" + kSource + "/samples/demo.rex' 'userid=" + user + "' " + arguments +
                           " paramform=no batch=yes 2>&1",
                           &status);
        return status;
    }
    std::string said;

    std::string out(const std::string &name) const { return folder + "/out/" + name; }

    // Every employee on a line of their own with salary, bonus (blank when unknown) and pay,
    // each job's, department's and the report's total after its label in the database's order.
    void expect_figures(const std::string &text, const std::string &format)
    {
        SCOPED_TRACE(format);
        const auto employees = query("select name, salary, coalesce(cast(bonus as varchar(12)), ''), salary + coalesce(bonus, 0) from emp");
        ASSERT_EQ(employees.size(), 124u);
        for (const auto &e : employees) {
            const std::string bonus = e[2].empty() ? "" : "\\s+" + quoted(money(e[2]));
            const std::regex line("\\n\\s*" + quoted(e[0]) + "\\s+" + quoted(money(e[1])) + bonus + "\\s+" +
                                  quoted(money(e[3])) + "\\s*\\n");
            EXPECT_TRUE(std::regex_search(text, line)) << "no row for " << e[0];
        }
        const auto totals = [&](const char *label) {
            std::vector<std::string> found;
            const std::regex total(std::string(label) + "\\s+([0-9,.]+)");
            for (std::sregex_iterator i(text.begin(), text.end(), total), end; i != end; ++i)
                found.push_back((*i)[1]);
            return found;
        };
        const auto amounts = [&](const std::string &sql) {
            std::vector<std::string> found;
            for (const auto &r : query(sql))
                found.push_back(money(r.back()));
            return found;
        };
        const std::string pay = "sum(salary + coalesce(bonus, 0))";
        EXPECT_EQ(totals("job total"), amounts("select dept_id, job, " + pay + " from emp group by dept_id, job order by 1, 2"));
        EXPECT_EQ(totals("department total"),
                  amounts("select dept_id, " + pay + " from emp group by dept_id order by 1"));
        EXPECT_EQ(totals("report total"), amounts("select " + pay + " from emp"));
        for (const char *shown : {"M\xc3\xbcller", "\xc3\x98ster", "\xc3\x87" "a va", "\xe2\x82\xac 5"})
            EXPECT_NE(text.find(shown), std::string::npos) << shown;
        EXPECT_TRUE(std::regex_search(text, std::regex("page\\s+1\\s+of\\s+4"))) << text.substr(0, 4000);
    }
};

const std::set<std::string> kStandardFonts = {
    "Courier",   "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",   "Helvetica",    "Helvetica-Bold",
    "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic",
    "Symbol",    "ZapfDingbats"};

// The PDF: its figures, its fonts all standard ones (nothing for a reader to substitute), and
// nothing stroked round the sheet's edge.
TEST_P(DemoEndToEnd, PdfShowsTheDatabasesFiguresInStandardFonts)
{
    ASSERT_EQ(brisolt("destype=file desname=demo.pdf desformat=PDF"), 0) << said;
    const std::string pdf = out("demo.pdf");
    int status = -1;
    run_command("qpdf --check '" + pdf + "'", &status);
    EXPECT_EQ(status, 0);
    expect_figures(run_command("pdftotext -layout '" + pdf + "' -"), "PDF");
    std::istringstream fonts(run_command("pdffonts '" + pdf + "'"));
    std::string line;
    std::getline(fonts, line);
    std::getline(fonts, line);
    int listed = 0;
    for (std::string name; fonts >> name; std::getline(fonts, line), ++listed)
        EXPECT_TRUE(kStandardFonts.count(name)) << name;
    EXPECT_GT(listed, 0);
    run_command("qpdf --qdf --object-streams=disable '" + pdf + "' '" + out("plain.pdf") + "'", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(slurp(out("plain.pdf")).find("612.00 792.00 re"), std::string::npos);
}

// The HTML as Chromium reads it: its text in the characters the database holds, every
// employee's pay in a cell of its own.
TEST_P(DemoEndToEnd, HtmlReadsInChromiumWithTheDatabasesText)
{
    ASSERT_EQ(brisolt("destype=file desname=demo.html desformat=HTML"), 0) << said;
    int status = -1;
    const std::string dom = run_command("chromium --headless --no-sandbox --disable-gpu --dump-dom 'file://" +
                                            out("demo.html") + "' 2>/dev/null",
                                        &status);
    ASSERT_EQ(status, 0);
    const auto employees = query("select name, salary + coalesce(bonus, 0) from emp");
    ASSERT_EQ(employees.size(), 124u);
    for (const auto &e : employees) {
        EXPECT_NE(dom.find(">" + e[0] + "<"), std::string::npos) << e[0];
        EXPECT_TRUE(std::regex_search(dom, std::regex("align=\"right\"><tt>\\s*" + quoted(money(e[1])) + "</tt>")))
            << e[0];
    }
}

// The HTML as Chromium lays it out, printed and read back by poppler: the employees of one job
// follow each other at one line's distance, however their lines fall on the writer's grid.
TEST_P(DemoEndToEnd, HtmlRowsAreEvenInChromium)
{
    ASSERT_EQ(brisolt("destype=file desname=demo.html desformat=HTML"), 0) << said;
    int status = -1;
    run_command("HOME='" + folder + "' chromium --headless --no-sandbox --disable-gpu --print-to-pdf='" +
                    out("chromium.pdf") + "' 'file://" + out("demo.html") + "' >/dev/null 2>&1",
                &status);
    ASSERT_EQ(status, 0);
    std::map<std::string, std::string> job_of;
    for (const auto &e : query("select name, dept_id, job from emp"))
        job_of[e[0]] = e[1] + " " + e[2];
    const std::string words = run_command("pdftotext -bbox '" + out("chromium.pdf") + "' -", &status);
    ASSERT_EQ(status, 0);
    const std::regex word("yMin=\"([0-9.]+)\"[^>]*>([^<]+)</word>");
    std::vector<double> gaps;
    int page = 0, last_page = -1;
    std::string last_job;
    double last_y = 0;
    std::istringstream lines(words);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (line.find("<page ") != std::string::npos)
            ++page;
        else if (!std::regex_search(line, m, word))
            continue;
        else if (!job_of.count(m[2].str())) {
            // Words other than a row's amounts (a total's label, the next page's margin) part
            // the rows before them from those after.
            if (!std::regex_match(m[2].str(), std::regex("[0-9,.]+")))
                last_job.clear();
        } else {
            const double y = std::stod(m[1].str());
            const std::string &job = job_of[m[2].str()];
            if (page == last_page && job == last_job)
                gaps.push_back(y - last_y);
            last_page = page;
            last_job = job;
            last_y = y;
        }
    }
    ASSERT_GT(gaps.size(), 50u);
    const auto [low, high] = std::minmax_element(gaps.begin(), gaps.end());
    EXPECT_GT(*low, 5.0);
    EXPECT_LT(*high - *low, 0.5) << "line distances from " << *low << " to " << *high;
}

// PostScript through the PostScript printer definition, read back by Ghostscript.
TEST_P(DemoEndToEnd, PostScriptShowsTheDatabasesFigures)
{
    ASSERT_EQ(brisolt("destype=file desname=demo.ps mode=character desformat=postscript"), 0) << said;
    int status = -1;
    run_command("ps2pdf '" + out("demo.ps") + "' '" + out("ps.pdf") + "'", &status);
    ASSERT_EQ(status, 0);
    expect_figures(run_command("pdftotext -layout '" + out("ps.pdf") + "' -"), "PostScript");
}

// Character-mode text through the default printer definition, and the same written to
// standard output.
TEST_P(DemoEndToEnd, CharacterTextShowsTheDatabasesFigures)
{
    ASSERT_EQ(brisolt("destype=file desname=demo.txt mode=character"), 0) << said;
    expect_figures(slurp(out("demo.txt")), "text");
    ASSERT_EQ(brisolt("destype=sysout mode=character"), 0);
    expect_figures(said, "standard output");
}

// Mail without a server lands in the outbox folder: one message to the addressee, with the
// report's name for its subject, whose PDF attachment holds the report.
TEST_P(DemoEndToEnd, MailCarriesTheReportToTheOutbox)
{
    // A sanitizer's dlopen does not see the program's own run path: the test build names the
    // mail library's folder (the release runner finds it alone).
    ASSERT_EQ(brisolt("destype=mail desname=someone@example.com desformat=PDF",
                      "LD_LIBRARY_PATH=" + std::string(QUENDAL_MAIL_LIBRARY_DIR)),
              0)
        << said;
    std::vector<std::string> messages;
    for (const auto &f : std::filesystem::directory_iterator(out("outbox")))
        messages.push_back(f.path().string());
    ASSERT_EQ(messages.size(), 1u);
    const std::string extract =
        "python3 -c \"import email,sys; m=email.message_from_binary_file(open(sys.argv[1],'rb')); "
        "print(m['To']); print(m['Subject']); [open(sys.argv[2],'wb').write(p.get_payload(decode=True)) for p in m.walk() "
        "if p.get_content_type()=='application/pdf']\" '" + messages[0] + "' '" + out("mailed.pdf") + "'";
    int status = -1;
    // The message is named after the report it carries.
    EXPECT_EQ(run_command(extract, &status), "<someone@example.com>\ndemo\n");
    ASSERT_EQ(status, 0);
    expect_figures(run_command("pdftotext -layout '" + out("mailed.pdf") + "' -"), "mail");
}

// Every page's total is the sum of the pay of the employees printed on that page.
TEST_P(DemoEndToEnd, PageTotalsAreTheSumsOfTheirPagesRows)
{
    ASSERT_EQ(brisolt("destype=file desname=demo.pdf desformat=PDF"), 0) << said;
    std::map<std::string, std::string> pay;
    for (const auto &e : query("select name, salary + coalesce(bonus, 0) from emp"))
        pay[e[0]] = e[1];
    const std::string text = run_command("pdftotext -layout '" + out("demo.pdf") + "' -");
    std::istringstream pages(text);
    int page = 0;
    for (std::string sheet; std::getline(pages, sheet, '\f') && !sheet.empty();) {
        ++page;
        double sum = 0;
        for (const auto &[name, amount] : pay)
            if (std::regex_search(sheet, std::regex("\\n\\s*" + quoted(name) + "\\s+[0-9,.]")))
                sum += std::stod(amount);
        std::smatch total;
        ASSERT_TRUE(std::regex_search(sheet, total, std::regex("page total\\s+([0-9,.]+)"))) << "page " << page;
        EXPECT_EQ(total[1].str(), money(std::to_string(sum))) << "page " << page;
    }
    EXPECT_EQ(page, 4);
}

// The demo's data as an ODBC data source of the database's own driver (Debian's SQLite and
// PostgreSQL ODBC drivers), in the test's own odbc.ini; the runner finds the ODBC adapter on
// the library path.
class DemoOverOdbc : public DemoEndToEnd {
protected:
    void SetUp() override
    {
        DemoEndToEnd::SetUp();
        OdbcSources &sources = OdbcSources::shared();
        source = sources.fresh_name(GetParam() == Kind::sqlite ? "demo_sqlite" : "demo_pg");
        if (GetParam() == Kind::sqlite)
            sources.sqlite(source, folder + "/demo.db");
        else {
            // The report reads as the user of the README's line, a role of its own.
            sources.postgres(source, base_, pgdb_);
            const std::string grant = psql() + "-q -v ON_ERROR_STOP=1 -c \"DO \\$\\$BEGIN CREATE ROLE scott LOGIN; "
                                      "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END\\$\\$\" -c "
                                      "'GRANT SELECT ON ALL TABLES IN SCHEMA public TO scott' >/dev/null";
            ASSERT_EQ(std::system(grant.c_str()), 0) << grant;
        }
        adapter = "LD_LIBRARY_PATH=" + std::string(ODBC_ADAPTER_DIR) + " " + sources.leak_options();
    }
    std::string source, adapter;
};

TEST_P(DemoOverOdbc, ReportReadsAsTheDirectRunDoes)
{
    ASSERT_EQ(brisolt("destype=file desname=direct.pdf desformat=PDF"), 0) << said;
    ASSERT_EQ(brisolt_as("scott@ODBC:" + source, "destype=file desname=odbc.pdf desformat=PDF", adapter), 0) << said;
    const std::string direct = run_command("pdftotext -layout '" + out("direct.pdf") + "' -");
    const std::string odbc = run_command("pdftotext -layout '" + out("odbc.pdf") + "' -");
    EXPECT_EQ(odbc, direct);
    expect_figures(odbc, "PDF over ODBC");
}

// Each failure ends the run with status 1 and the reason in the words of the driver (or of
// the runner, for the missing adapter); no password reaches the log.
TEST_P(DemoOverOdbc, FailuresEndTheRunWithTheDriversMessage)
{
    // A data source of the same driver over a database without the demo's tables.
    const std::string empty_source = OdbcSources::shared().fresh_name("empty");
    if (GetParam() == Kind::sqlite)
        OdbcSources::shared().sqlite(empty_source, folder + "/empty.db");
    else
        OdbcSources::shared().postgres(empty_source, base_, "postgres");
    const struct {
        std::string user;
        bool with_adapter;
        std::string said;
    } cases[] = {
        {"scott/s3cretpw@ODBC:no_such_source", true, "Data source name not found"},
        {"scott/s3cretpw@ODBC:" + empty_source, true,
         GetParam() == Kind::sqlite ? "no such table: dept" : "relation \"dept\" does not exist"},
        {"scott/s3cretpw@ODBC:" + source, false, "KVX-0323: The ODBC adapter cannot be loaded"},
    };
    // The runner finds the adapter in its own folder by its run path, so the case of an adapter
    // that cannot be loaded puts a damaged one ahead of it on the library path.
    const std::string damaged = folder + "/damaged-adapter";
    std::filesystem::create_directories(damaged);
    std::ofstream(damaged + "/libmesquor.so") << "not a library\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        EXPECT_EQ(brisolt_as(c.user, "destype=file desname=failed.pdf desformat=PDF",
                             c.with_adapter ? adapter : "LD_LIBRARY_PATH=" + damaged),
                  1)
            << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find("s3cretpw"), std::string::npos) << said;
        EXPECT_EQ(run_command("cat '" + folder + "/out/'* 2>/dev/null").find("s3cretpw"), std::string::npos);
    }
    if (GetParam() == Kind::postgres) {
        make_postgres_password_role(base_, "odbc_checked", "right-one");
        const auto words = OdbcSources::keywords(base_);
        const std::string tcp = "@ODBC:DRIVER=PostgreSQL;SERVERNAME=127.0.0.1;PORT=" + words.at("port") + ";DATABASE=" + pgdb_;
        EXPECT_EQ(brisolt_as("odbc_checked/s3cretpw" + tcp, "destype=file desname=failed.pdf desformat=PDF", adapter), 1);
        EXPECT_NE(said.find("password authentication failed for user \"odbc_checked\""), std::string::npos) << said;
        EXPECT_EQ(said.find("s3cretpw"), std::string::npos) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, DemoOverOdbc, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

INSTANTIATE_TEST_SUITE_P(Databases, DemoEndToEnd, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

} // namespace
