// The gateway against a loopback report server whose engines are the real runner: requests
// run straight through sarkwell, and through its CGI program behind lighttpd on loopback
// with curl; the PDF it answers passes qpdf and holds the rows sqlite3 returns.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <tuple>

#include "loopback_server.h"

namespace {

std::string read_all(const std::string &path)
{
    return read_whole_file(path);
}

// A text as one word of the shell.
std::string shell_quoted(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class Gateway : public ::testing::Test {
protected:
    static LoopbackServer *server;
    static TemporaryFolder *folder;
    static std::string db;

    static void SetUpTestSuite()
    {
        server = new LoopbackServer;
        folder = &server->folder;
        db = server->db;
        const std::string report = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
        write_parameters_report(folder->file("parameters.rex"));
        std::ofstream(folder->file("cgicmd.dat"))
            << "; the reports of the web\n"
            << "pdf: report=" << report << " userid=scott@" << db << " server=srv batch=yes desformat=pdf %*\n\n"
            << "html: report=" << report << " userid=scott@" << db << " server=srv batch=yes desformat=html\n\n"
            << "bad: report=" << folder->file("missing.rex") << " userid=scott@" << db << " server=srv batch=yes\n\n"
            << "nodb: report=" << report << " userid=scott@" << folder->file("none/missing.db")
            << " server=srv batch=yes\n\n"
            << "params: report=" << folder->file("parameters.rex") << " userid=scott@" << db
            << " server=srv batch=yes desformat=pdf %*\n";
        setenv("TARVEX30_CGIMAP", folder->file("cgicmd.dat").c_str(), 1);
        ASSERT_TRUE(server->start());
    }
    static void TearDownTestSuite() { delete server; }

    // sarkwell in web mode with the request as its one argument: its standard output.
    static std::string web_run(const std::string &request, int *status, const std::string &tmp)
    {
        // The request goes through a file, so that no quoting of the shell's touches it and a
        // request of any length fits.
        std::ofstream(tmp + "/request") << "report_parameter_key=" << request;
        return run_command("TMPDIR='" + tmp + "' '" + std::string(SARKWELL) + "' \"$(cat '" + tmp + "/request')\"",
                           status);
    }
    static void expect_rows(const std::string &pdf) { server->expect_rows_in(pdf); }
    // The sample with two character parameters of its own in the employees' query: P_JOB as a
    // bind reference, P_WHERE pasted in as a lexical one.
    static void write_parameters_report(const std::string &path)
    {
        std::string definition = read_all(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
        const size_t at = definition.find("DEFINE  GUQ2_COLUMN\nBEGIN\n   ITEMID           = 93\n");
        ASSERT_NE(at, std::string::npos);
        const std::string system = definition.substr(at, definition.find("END\n", at) + 4 - at) + "\n";
        for (const auto &[id, name, value] : {std::tuple{300, "P_JOB", "<<\"CLERK\">>"}, {301, "P_WHERE", "NULLP"}}) {
            std::string column = system;
            auto set = [&](const std::string &field, const std::string &text) {
                const size_t f = column.find("   " + field + " ");
                const size_t eq = column.find("= ", f) + 2;
                column.replace(eq, column.find('\n', eq) - eq, text);
            };
            set("ITEMID", std::to_string(id));
            set("NAME", std::string("<<\"") + name + "\">>");
            set("SOURCE", "3");
            set("DATA_TYPE", "0");
            set("WIDTH", "40");
            set("NULL_VALUE", value);
            definition.insert(at, column);
        }
        const std::string from = "from emp\">>";
        ASSERT_NE(definition.find(from), std::string::npos);
        definition.replace(definition.find(from), from.size(), "from emp where job = :P_JOB &P_WHERE\">>");
        std::ofstream(path) << definition;
    }
};

LoopbackServer *Gateway::server = nullptr;
TemporaryFolder *Gateway::folder = nullptr;
std::string Gateway::db;

TEST_F(Gateway, WebRunListsItsPdfInTheTemporaryFolder)
{
    TemporaryFolder tmp("sarkwell-tmp");
    // Keywords of the runner in the URL change nothing: the key map's report and user run.
    int status = -1;
    const std::string out =
        web_run("pdf&userid=evil&server=other&desformat=html&destype=mail&report=x.rdf&cmdfile=/etc/passwd", &status,
                tmp.str());
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.rfind("version=1.0\n\ndesformat=pdf\ndesname=" + tmp.str() + "/", 0), 0u) << out;
    EXPECT_NE(out.find("\ndone\n\n"), std::string::npos) << out;
    const size_t at = out.find("desname=") + 8;
    const std::string name = out.substr(at, out.find('\n', at) - at);
    expect_rows(name);
    // The server received the key map's command and nothing of the URL's keywords.
    const std::string commands = read_all(folder->file("commands"));
    const std::string last = commands.substr(commands.rfind('\n', commands.size() - 2) + 1);
    EXPECT_NE(last.find("report=" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex"), std::string::npos) << last;
    for (const char *word : {"evil", "other", "mail", "x.rdf", "/etc/passwd", "html"})
        EXPECT_EQ(last.find(word), std::string::npos) << word << " in " << last;
}

TEST_F(Gateway, FailuresAreReportedOnStandardOutput)
{
    TemporaryFolder tmp("sarkwell-tmp");
    struct row {
        const char *request;
        const char *text;  // null: a message of the server run
    } rows[] = {{"pdf&%4g", "Your URL contains badly-formed escapes."},
                {"nokey", "Key is unrecognized."},
                {"bad", nullptr}};
    for (const row &r : rows) {
        int status = -1;
        const std::string out = web_run(r.request, &status, tmp.str());
        EXPECT_EQ(status, 3) << out;
        ASSERT_EQ(out.rfind("version=1.0\n\nerrstr:", 0), 0u) << out;
        const size_t length = std::stoul(out.substr(20));
        const size_t text_at = out.find('\n', 20) + 1;
        const std::string text = out.substr(text_at, length);
        EXPECT_EQ(out.substr(text_at + length), "done\n\n") << out;
        if (r.text)
            EXPECT_EQ(text, std::string(r.text) + "\n");
        else
            EXPECT_EQ(text.rfind("KVX-0177", 0), 0u) << text;
    }
    // A failed logon names the database's reason, never a bare "$0".
    int status = -1;
    const std::string out = web_run("nodb", &status, tmp.str());
    EXPECT_EQ(status, 3) << out;
    EXPECT_NE(out.find("KVX-0501: Unable to connect to the database: "), std::string::npos) << out;
    EXPECT_EQ(out.find("$0"), std::string::npos) << out;
}

// A web value binds as a value; it is never pasted into the statement, and no request can say
// that it did not come from the web.
TEST_F(Gateway, WebValuesBindButAreNeverPastedIntoTheQuery)
{
    TemporaryFolder tmp("sarkwell-tmp");
    const struct {
        const char *request;
        int status;
        const char *clerk;  // an employee the page shows, or null when it shows none of them
    } rows[] = {{"params", 0, "ALLEN1"},
                {"params&P_JOB=10 or 1=1", 0, nullptr},
                {"params&P_WHERE=or 1=1", 3, nullptr},
                {"params&QUENDAL_WEBREQUEST=no&P_WHERE=or 1=1", 3, nullptr}};
    for (const auto &r : rows) {
        int status = -1;
        const std::string out = web_run(r.request, &status, tmp.str());
        EXPECT_EQ(status, r.status) << r.request << ": " << out;
        if (r.status != 0) {
            EXPECT_NE(out.find("KVX-0789"), std::string::npos) << r.request << ": " << out;
            continue;
        }
        const size_t at = out.find("desname=") + 8;
        const std::string pages = run_command("pdftotext '" + out.substr(at, out.find('\n', at) - at) + "' -");
        if (r.clerk)
            EXPECT_NE(pages.find(r.clerk), std::string::npos) << r.request << ": " << pages;
        else
            for (const char *employee : {"ALLEN1", "ADAMS1", "BAKER1", "BLAKE1"})
                EXPECT_EQ(pages.find(employee), std::string::npos) << r.request << ": " << employee;
    }
}

TEST_F(Gateway, CommandLineModeCopiesToTheLocalFile)
{
    TemporaryFolder tmp("sarkwell-tmp");
    const std::string pdf = tmp.file("out.pdf");
    int status = -1;
    const std::string out = run_command(std::string(SARKWELL) + " report=" + QUENDAL_SOURCE_DIR +
                                            "/samples/demo.rex userid=scott@" + db +
                                            " server=srv batch=yes desformat=pdf destype=localfile desname=" + pdf,
                                        &status);
    EXPECT_EQ(status, 0) << out << read_all(tmp.file("errors.txt"));
    expect_rows(pdf);
    // Without a server no run starts: message 178 with "?" as the server, in the error file.
    const std::string errors = tmp.file("errors.txt");
    run_command(std::string(SARKWELL) + " report=x.rex userid=scott errfile=" + errors, &status);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(read_all(errors).rfind("KVX-0178", 0), 0u) << read_all(errors);
}

// A free loopback port.
int free_port()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &size);
    close(s);
    return ntohs(a.sin_port);
}

// lighttpd on a free loopback port with the gateway's CGI program as cgi-bin/report.cgi.
class Httpd {
public:
    TemporaryFolder web{"sarkwell-web"};
    std::string url;

    explicit Httpd(const std::string &key_map)
    {
        mkdir(web.file("cgi-bin").c_str(), 0700);
        EXPECT_EQ(symlink(SARKWELL_CGI, web.file("cgi-bin/report.cgi").c_str()), 0);
        const int port = free_port();
        std::ofstream(web.file("lighttpd.conf"))
            << "server.document-root = \"" << web.str() << "\"\n"
            << "server.bind = \"127.0.0.1\"\nserver.port = " << port << "\n"
            << "server.modules = (\"mod_cgi\", \"mod_setenv\")\n"
            << "server.errorlog = \"" << web.file("error.log") << "\"\n"
            << "cgi.assign = (\".cgi\" => \"\")\n"
            << "setenv.add-environment = (\"TARVEX30_CGIMAP\" => \"" << key_map << "\", "
            << "\"KUB_ADMIN\" => \"" << getenv("KUB_ADMIN") << "\", \"QUENDAL_MSG_DIR\" => \""
            << (getenv("QUENDAL_MSG_DIR") ? getenv("QUENDAL_MSG_DIR") : "") << "\", \"TMPDIR\" => \"" << web.str()
            << "\")\n"
            // The gateway keeps its values whole on its own: lighttpd passes control
            // characters on, so that what reaches the gateway is the hostile request itself.
            << "server.http-parseopts = (\"url-ctrls-reject\" => \"disable\")\n";
        pid_ = fork();
        if (pid_ == 0) {
            execl("/usr/sbin/lighttpd", "lighttpd", "-D", "-f", web.file("lighttpd.conf").c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        url = "http://127.0.0.1:" + std::to_string(port) + "/cgi-bin/report.cgi";
        // lighttpd answers once it listens.
        int status = -1;
        for (int i = 0; i < 200 && status != 0; ++i) {
            run_command("curl -s -o /dev/null '" + url + "'", &status);
            if (status != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~Httpd()
    {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::string error_log() const { return read_all(web.file("error.log")); }

private:
    pid_t pid_ = -1;
};

TEST_F(Gateway, BehindLighttpd)
{
    // scripts/setup installs lighttpd: without it the test fails.
    ASSERT_EQ(access("/usr/sbin/lighttpd", X_OK), 0) << "lighttpd is not installed";
    Httpd httpd(folder->file("cgicmd.dat"));
    const TemporaryFolder &web = httpd.web;
    const std::string &url = httpd.url;
    int status = -1;
    // The request encoded by curl, and by Python's quoting.
    const std::string pdf = web.file("answer.pdf");
    const std::string head = run_command("curl -s -G -D - -o '" + pdf + "' --data-urlencode 'pdf' --data-urlencode "
                                         "'desformat=html&x' '" + url + "'");
    EXPECT_NE(head.find("Content-Type: application/pdf"), std::string::npos)
        << head << httpd.error_log() << read_all(pdf);
    expect_rows(pdf);
    const std::string query =
        run_command("python3 -c \"import urllib.parse; print('pdf&userid=' + urllib.parse.quote('evil/x@y z&report=r'))\"");
    const std::string second = web.file("second.pdf");
    run_command("curl -s -o '" + second + "' '" + url + "?" + query.substr(0, query.size() - 1) + "'");
    expect_rows(second);
    // The HTML answer looks exactly like the same report run here by the runner.
    const std::string html = web.file("answer.htm"), local = web.file("local.htm");
    const std::string html_head = run_command("curl -s -D - -o '" + html + "' '" + url + "?html'");
    EXPECT_NE(html_head.find("Content-Type: text/html"), std::string::npos) << html_head;
    run_command("'" + std::string(BRISOLT) + "' report=" + QUENDAL_SOURCE_DIR + "/samples/demo.rex userid=scott@" +
                    db + " destype=file desname='" + local + "' desformat=html batch=yes",
                &status);
    ASSERT_EQ(status, 0);
    for (const std::string &page : {html, local})
        run_command("timeout 120 chromium --headless --no-sandbox --disable-gpu --window-size=800,1000 "
                    "--screenshot='" + page + ".png' 'file://" + page + "' >/dev/null 2>&1");
    const std::string differ = run_command("compare -metric AE '" + html + ".png' '" + local + ".png' null: 2>&1");
    EXPECT_EQ(differ, "0") << differ;
    // A failing report: status 502 with the error text.
    const std::string failed = run_command("curl -s -i '" + url + "?bad'");
    EXPECT_EQ(failed.rfind("HTTP/1.1 502", 0), 0u) << failed;
    EXPECT_NE(failed.find("KVX-0177"), std::string::npos) << failed;
    // lighttpd hands a bad escape on as "%25", so the gateway sees a key it does not know.
    EXPECT_EQ(run_command("curl -s '" + url + "?pdf%4g'"), "Key is unrecognized.\n");
    std::string many = "pdf";
    for (int i = 0; i < 128; ++i)
        many += "&p" + std::to_string(i) + "=1";
    EXPECT_EQ(run_command("curl -s '" + url + "?" + many + "'"), "Your URL contains too many parameters.\n");
    // Each request's folder is gone once it is answered.
    EXPECT_EQ(run_command("ls '" + web.str() + "' | grep sarkwell- || true"), "");
}

// Hostile requests through lighttpd: each is refused with a message, or every byte of it is
// only a value. What a run could read beyond the report's own table is a secret that sqlite3
// puts beside it; no page ever shows it, nor the names of the tables.
TEST_F(Gateway, HostileRequestsAreRefusedOrOnlyValues)
{
    ASSERT_EQ(access("/usr/sbin/lighttpd", X_OK), 0) << "lighttpd is not installed";
    int status = -1;
    std::ofstream(folder->file("hostile.sql"))
        << "create table if not exists secrets (word text); delete from secrets;\n"
        << "insert into secrets values ('SECRETWORD1'); delete from emp where emp_id > 9000;\n"
        << "insert into emp values (9001, 'QUOTE1', 'a\"b', 10, 1, null);\n"
        << "insert into emp values (9002, 'QUOTE2', 'it''s \"x\"', 10, 1, null);\n"
        << "insert into emp values (9003, 'QUOTE3', '', 10, 1, null);\n";
    run_command("sqlite3 -bail '" + db + "' < '" + folder->file("hostile.sql") + "'", &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(run_command("sqlite3 '" + db + "' \"select job from emp where emp_id = 9002\""), "it's \"x\"\n");
    Httpd httpd(folder->file("cgicmd.dat"));
    const std::string refused = "Your URL contains a value that cannot be passed on.\n";
    using names = std::vector<std::string>;
    const struct {
        std::string query;
        int http;            // the answer's status
        names shows;         // the employees the page lists, or the text the answer holds
    } rows[] = {
        {"params&P_JOB=CLERK", 200, {"ALLEN1", "CLARK1"}},
        // Quotes of both kinds, opened and closed to reach other keywords, stay in the value.
        {"params&P_JOB=x%22%22%20p_where=%22or%201=1%22%20currency=%22", 200, {}},
        {"params&P_JOB=x'%20p_where='or%201=1'%20currency='", 200, {}},
        {"params&P_JOB=x''%20P_WHERE=''or%201=1''", 200, {}},
        {"params&P_JOB=x%22%20union%20select%20word%20from%20secrets", 200, {}},
        {"params&P_JOB=%22CLERK%22", 200, {}},
        {"params&P_JOB='CLERK'", 200, {}},
        {"params&P_JOB=a%22b", 200, {"QUOTE1"}},
        {"params&P_JOB=it's%20%22x%22", 200, {"QUOTE2"}},
        // An empty value is an empty value (the database's null), not the next word.
        {"params&P_JOB=&P_WHERE=or%201=1", 502, {"KVX-0789"}},
        {"params&P_JOB=", 200, {}},
        // A NUL or another control character is never cut off or passed on.
        {"params&P_JOB=CLERK%00x", 400, {refused}},
        {"params&P_JOB=CLERK%00", 400, {refused}},
        {"params&P_JOB=CLERK%0A%20P_WHERE=or%201=1", 400, {refused}},
        {"params&P_JOB=CLERK%0D", 400, {refused}},
        {"params&P_JOB=CLERK%09", 400, {refused}},
        {"params&P_JOB=CLERK%1B", 400, {refused}},
        {"params&P_JOB=CLERK%7F", 400, {refused}},
        {"params&P%00_JOB=CLERK", 400, {refused}},
        // The runner's keywords are the key map's alone; a lexical value from the web is refused.
        {"params&userid=evil&report=x.rex&%20server%20=x&cmdfile=/etc/passwd&P_JOB=CLERK", 200, {"ALLEN1", "CLARK1"}},
        {"params&P_WHERE=or%201=1", 502, {"KVX-0789"}},
        {"params&%20QUENDAL_WEBREQUEST%20=no&P_WHERE=or%201=1", 502, {"KVX-0789"}},
        // A long value is one value, which the parameter's width refuses.
        {"params&P_JOB=" + std::string(6000, 'A'), 502, {"KVX-0091"}},
        {"params&P_JOB=" + std::string(6000, '\''), 502, {"KVX-0091"}},
    };
    const std::string secret = run_command("sqlite3 '" + db + "' \"select word from secrets\"");
    ASSERT_EQ(secret, "SECRETWORD1\n");
    const std::string tables = run_command("sqlite3 '" + db + "' \"select name from sqlite_master where type = 'table'\"");
    ASSERT_NE(tables.find("secrets\n"), std::string::npos);
    for (const auto &r : rows) {
        const std::string label = r.query.substr(0, 80);
        const std::string body = httpd.web.file("body");
        const std::string code =
            run_command("curl -s -o '" + body + "' -w '%{http_code}' " + shell_quoted(httpd.url + "?" + r.query));
        EXPECT_EQ(code, std::to_string(r.http)) << label << ": " << read_all(body) << httpd.error_log();
        if (r.http == 400) {
            EXPECT_EQ(read_all(body), r.shows.at(0)) << label;
            continue;
        }
        if (r.http != 200) {
            EXPECT_NE(read_all(body).find(r.shows.at(0)), std::string::npos) << label << ": " << read_all(body);
            continue;
        }
        const std::string pages = run_command("pdftotext '" + body + "' - 2>&1");
        EXPECT_EQ(pages.find("SECRETWORD1"), std::string::npos) << label;
        for (size_t at = 0, end; (end = tables.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_EQ(pages.find(tables.substr(at, end - at)), std::string::npos) << label << ": " << tables.substr(at, end - at);
        for (const char *employee : {"ALLEN1", "CLARK1", "ADAMS1", "BAKER1", "QUOTE1", "QUOTE2", "QUOTE3"})
            EXPECT_EQ(pages.find(employee) != std::string::npos,
                      std::find(r.shows.begin(), r.shows.end(), employee) != r.shows.end())
                << label << ": " << employee << "\n" << pages.substr(0, 400);
    }
    // Values of 64 KB are one value too: the gateway on its own, as the CGI program starts it,
    // since a web server limits the length of a request line.
    TemporaryFolder tmp("sarkwell-tmp");
    for (const char fill : {'A', '\'', '"'}) {
        const std::string out = web_run("params&P_JOB=" + std::string(65536, fill), &status, tmp.str());
        EXPECT_EQ(status, 3) << fill << ": " << out.substr(0, 300);
        EXPECT_NE(out.find("KVX-0091: Value of parameter P_JOB is not valid."), std::string::npos) << out.substr(0, 300);
    }
    run_command("sqlite3 '" + db + "' \"drop table secrets; delete from emp where emp_id > 9000\"");
}

// A peer that stops halfway through a message holds no other client: five connections send
// part of a first message and wait, while 45 gateway runs are each answered before any of the
// five is dropped; the five are dropped once their deadline passes.
TEST_F(Gateway, StalledPeersHoldNoOtherClient)
{
    const int port = std::stoi(read_all(folder->file("port")));
    const std::string partial[] = {std::string("\x80\x00", 2), std::string("\x80", 1),
                                   std::string("\x04\x00\x00\x00\x10\x00\x00\x80x", 9)};
    std::vector<int> stalled;
    for (int i = 0; i < 5; ++i) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        const std::string &bytes = partial[static_cast<size_t>(i) % 3];
        ASSERT_EQ(send(s, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        stalled.push_back(s);
    }
    // Whether the server has closed a stalled connection yet.
    auto dropped = [](int s, int wait_ms) {
        pollfd p{s, POLLIN, 0};
        char byte;
        return poll(&p, 1, wait_ms) == 1 && recv(s, &byte, 1, MSG_DONTWAIT) == 0;
    };
    TemporaryFolder tmp("sarkwell-many");
    const auto start = std::chrono::steady_clock::now();
    int status = -1;
    run_command("cd '" + tmp.str() + "' && for i in $(seq 45); do (timeout 60 '" + std::string(SARKWELL) +
                    "' report=missing.rex userid=scott@" + db + " server=srv background=yes errfile=e$i; echo $? > s$i) & "
                    "done; wait",
                &status);
    const auto took = std::chrono::steady_clock::now() - start;
    for (int i = 1; i <= 45; ++i)
        EXPECT_EQ(read_all(tmp.file("s" + std::to_string(i))), "0\n") << i << ": " << read_all(tmp.file("e" + std::to_string(i)));
    for (int s : stalled)
        EXPECT_FALSE(dropped(s, 0)) << "a stalled peer was dropped before the others were served, after "
                                    << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    for (int s : stalled) {
        EXPECT_TRUE(dropped(s, 30000));
        close(s);
    }
}

// A server that stops answering after the opening fails the client's next call once the
// call's deadline passes, instead of holding the gateway for ever: a relay in front of the
// server passes the connection's opening both ways, and after it only what the client sends.
TEST_F(Gateway, AServerThatStopsAnsweringFailsTheCallAfterItsDeadline)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t size = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr *>(&a), &size);
    const int server_port = std::stoi(read_all(folder->file("port")));
    std::thread relay([listener, server_port] {
        const int client = accept(listener, nullptr, nullptr);
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(server_port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (client < 0 || connect(server, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0)
            return;
        // The opening: the route's request and the opening call with their answers; from the
        // client's next call on, nothing of the server's reaches it.
        int sent = 0;
        char buffer[65536];
        for (;;) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(p, 2, 60000) <= 0)
                break;
            if (p[0].revents) {
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                ++sent;
                send(server, buffer, static_cast<size_t>(n), MSG_NOSIGNAL);
            }
            if (p[1].revents) {
                const ssize_t n = recv(server, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                if (sent <= 2)
                    send(client, buffer, static_cast<size_t>(n), MSG_NOSIGNAL);
            }
        }
        close(client);
        close(server);
    });
    const std::string names = std::string(getenv("KUB_ADMIN")) + "/kubnames.zqn";
    const std::string kept = read_all(names);
    std::ofstream(names, std::ios::app) << "stuck = (ADDRESS=(HOST=127.0.0.1)(PORT=" << ntohs(a.sin_port) << "))\n";
    TemporaryFolder tmp("sarkwell-stuck");
    int status = -1;
    run_command("timeout 120 '" + std::string(SARKWELL) + "' report=missing.rex userid=scott@" + db +
                    " server=stuck background=yes errfile='" + tmp.file("errors") + "'",
                &status);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(read_all(tmp.file("errors")).rfind("KVX-0178", 0), 0u) << read_all(tmp.file("errors"));
    std::ofstream(names, std::ios::trunc) << kept;
    relay.join();
    close(listener);
}

// The test server serves only programs of its own user: another user's submit and fetch are
// refused at the connection. And no file the server and its engines leave holds a password.
TEST_F(Gateway, AnotherUsersRunsAreRefusedAndNoPasswordIsKept)
{
    ASSERT_EQ(geteuid(), 0u) << "the other user is started with setpriv";
    TemporaryFolder other("sarkwell-other");
    chmod(other.str().c_str(), 0777);
    std::ofstream(other.file("kubnames.zqn")) << read_all(std::string(getenv("KUB_ADMIN")) + "/kubnames.zqn");
    chmod(other.file("kubnames.zqn").c_str(), 0644);
    const std::string as_other = "cd '" + other.str() + "' && setpriv --reuid=65534 --regid=65534 --clear-groups env KUB_ADMIN='" +
                                 other.str() + "' '" + std::string(SARKWELL) + "' report=" + QUENDAL_SOURCE_DIR +
                                 "/samples/demo.rex userid=scott@" + db + " server=srv batch=yes desformat=pdf ";
    for (const char *how : {"background=yes", "destype=localfile desname=fetched.pdf"}) {
        int status = -1;
        run_command(as_other + how + " errfile=errors 2>&1", &status);
        EXPECT_EQ(status, 3) << how;
        EXPECT_EQ(read_all(other.file("errors")).rfind("KVX-0178", 0), 0u) << how << ": " << read_all(other.file("errors"));
        unlink(other.file("errors").c_str());
    }
    EXPECT_NE(access(other.file("fetched.pdf").c_str(), F_OK), 0);
    // This user's run with a password in its USERID: the run is done, and nothing it leaves
    // holds the password.
    TemporaryFolder tmp("sarkwell-password");
    int status = -1;
    const std::string pdf = tmp.file("out.pdf");
    run_command(std::string(SARKWELL) + " report=" + QUENDAL_SOURCE_DIR + "/samples/demo.rex userid=scott/Pw7secretX@" +
                    db + " server=srv batch=yes desformat=pdf destype=localfile desname=" + pdf,
                &status);
    EXPECT_EQ(status, 0);
    expect_rows(pdf);
    EXPECT_EQ(run_command("grep -rl Pw7secretX '" + folder->str() + "' '" + tmp.str() + "' || true"), "");
}

} // namespace
