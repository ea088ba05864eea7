// Mail output of the runner over real SMTP to a local server (python3-aiosmtpd): one message
// to every recipient with the report file attached under its display name; the errors of an
// empty recipient list, a refused recipient and a stopped server, which keep the file; and
// temporary attachment names taken exclusively.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "run_command.h"
#include "run_fixture.h"
#include "temporary_folder.h"
#include "test_report.h"

namespace {

// Debian's interpreter, the one python3-aiosmtpd installs into (scripts/setup).
const std::string kPython = "/usr/bin/python3";

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string &path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

int count_files(const std::string &folder, const std::string &prefix, const std::string &suffix)
{
    int n = 0;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name.rfind(prefix, 0) == 0 && name.size() >= suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                ++n;
        }
        closedir(d);
    }
    return n;
}

// The SMTP server, running while the object lives.
struct SmtpSink {
    TemporaryFolder dir{"smtp-sink"};
    std::string port;
    SmtpSink()
    {
        int status = -1;
        run_command(kPython + " " + std::string(QUENDAL_TEST_DIR) + "/tests/smtp_sink.py " + dir.str() + " >/dev/null 2>&1 &", &status);
        for (int i = 0; i < 3000 && !exists(dir.file("port.txt")); ++i)
            usleep(10000);
        port = read_file(dir.file("port.txt"));
        EXPECT_FALSE(port.empty()) << "the SMTP test server (python3-aiosmtpd) did not start";
    }
    ~SmtpSink() { stop(); }
    void stop()
    {
        if (exists(dir.file("stop")))
            return;
        std::ofstream(dir.file("stop")) << "";
        // The server lets its port go before it ends; wait until it refuses connections.
        for (int i = 0; i < 3000; ++i) {
            int status = -1;
            run_command(kPython + " -c 'import socket; socket.create_connection((\"127.0.0.1\", " + port +
                            "), 1)' 2>/dev/null",
                        &status);
            if (status != 0)
                break;
            usleep(10000);
        }
    }
};

struct MailRun {
    TemporaryFolder dir{"brisolt-mail"};
    std::string report;
    MailRun()
    {
        report = dir.file("emp");
        EXPECT_TRUE(make_test_report(report));
        // An empty database file to log on to: the probe's report reads nothing.
        std::ofstream{dir.file("d.db")};
    }
    int run(const std::string &args, const std::string &environment, std::string *err)
    {
        int status = -1;
#ifdef QUENDAL_MAIL_LIBRARY_DIR
        const std::string library_path = "LD_LIBRARY_PATH=" + std::string(QUENDAL_MAIL_LIBRARY_DIR) + " ";
#else
        const std::string library_path;
#endif
        run_command("cd " + dir.str() + " && " + library_path + environment + " " + BRISOLT_PROBE + " " + args + " 2>" +
                        dir.file("stderr.txt") + " >/dev/null",
                    &status);
        *err = read_file(dir.file("stderr.txt"));
        return status;
    }
};

} // namespace

TEST(MailOutput, SendsOneMessageWithTheReportAttached)
{
    SmtpSink sink;
    MailRun m;
    const std::string db = " userid=scott/tiger@" + m.dir.file("d.db");
    std::string err;
    ASSERT_EQ(m.run("report=" + m.report + db + " batch=yes destype=file desname=file.pdf desformat=PDF", "", &err), 0)
        << err;
    const std::string smtp = "QUENDAL_SMTP_SERVER=127.0.0.1:" + sink.port;
    ASSERT_EQ(m.run("report=" + m.report + db + " batch=yes destype=mail desname=a@x,b@y desformat=PDF", smtp, &err),
              0)
        << err;
    EXPECT_EQ(read_file(sink.dir.file("rcpt1.txt")), "a@x,b@y");
    EXPECT_FALSE(exists(sink.dir.file("msg2.eml")));
    const std::string listing =
        run_command(kPython + " " + std::string(QUENDAL_TEST_DIR) + "/tests/attachment.py " + sink.dir.file("msg1.eml") + " " +
                    m.dir.file("attached.pdf"));
    const std::string file_run = read_file(m.dir.file("file.pdf"));
    EXPECT_EQ(listing, "report.pdf " + std::to_string(file_run.size()) + "\n");
    EXPECT_EQ(read_file(m.dir.file("attached.pdf")), file_run);
    // The temporary attachment is gone once it was sent.
    EXPECT_EQ(count_files(m.dir.str(), "mp", ".pdf"), 0);
}

// The password of the logon reaches neither the message nor its attachment nor what the run
// says when the mail cannot be sent.
TEST(MailOutput, NoPasswordInTheMailOrItsFailures)
{
    SmtpSink sink;
    MailRun m;
    const std::string secret = "Mail7sEcReT";
    const std::string run = "report=" + m.report + " userid=scott/" + secret + "@" + m.dir.file("d.db") +
                            " batch=yes destype=mail desformat=PDF";
    const std::string smtp = "QUENDAL_SMTP_SERVER=127.0.0.1:" + sink.port;
    std::string err;
    ASSERT_EQ(m.run(run + " desname=a@x", smtp, &err), 0) << err;
    const std::string message = read_file(sink.dir.file("msg1.eml"));
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.find(secret), std::string::npos);
    run_command(kPython + " " + std::string(QUENDAL_TEST_DIR) + "/tests/attachment.py " + sink.dir.file("msg1.eml") + " " +
                m.dir.file("attached.pdf"));
    EXPECT_EQ(read_file(m.dir.file("attached.pdf")).find(secret), std::string::npos);
    EXPECT_EQ(m.run(run + " desname=a@x,refused@y", smtp, &err), 1);
    sink.stop();
    EXPECT_EQ(m.run(run + " desname=a@x", smtp, &err), 1);
    EXPECT_EQ(err.find(secret), std::string::npos) << err;
    for (const auto &entry : std::filesystem::directory_iterator(m.dir.str()))
        EXPECT_EQ(read_file(entry.path().string()).find(secret), std::string::npos) << entry.path();
}

TEST(MailOutput, FailuresExitOneAndKeepTheFile)
{
    SmtpSink sink;
    MailRun m;
    const std::string run = "report=" + m.report + " userid=scott/tiger@" + m.dir.file("d.db") +
                            " batch=yes destype=mail desformat=PDF";
    const std::string smtp = "QUENDAL_SMTP_SERVER=127.0.0.1:" + sink.port;
    std::string err;
    EXPECT_EQ(m.run(run + " desname=", smtp, &err), 1);
    EXPECT_NE(err.find("KVX-4232: A recipient is unknown or missing.\nKVX-4204: The mail recipients could not be used.\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(m.run(run + " desname=a@x,refused@y", smtp, &err), 1);
    EXPECT_NE(err.find("KVX-4232: A recipient is unknown or missing.\nKVX-4203: The mail could not be sent.\n"),
              std::string::npos)
        << err;
    EXPECT_FALSE(exists(sink.dir.file("msg1.eml")));
    sink.stop();
    EXPECT_EQ(m.run(run + " desname=a@x", smtp, &err), 1);
    EXPECT_NE(err.find("KVX-4220: The mail system reported a failure.\nKVX-4203: The mail could not be sent.\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(count_files(m.dir.str(), "mp", ".pdf"), 3);
}

TEST(MailOutput, TemporaryNamesAreTakenExclusively)
{
    TemporaryFolder dir("mail-names");
    const std::string here = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(dir.str().c_str()), 0);
    {
        InitRun run({"report=a"});
        char *a = mail_temp_file_name(run.rc, 4302);
        char *b = mail_temp_file_name(run.rc, 4302);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_STRNE(a, b);
        EXPECT_EQ(std::string(a).size(), 12u);  // "mp", six characters, ".pdf"
        EXPECT_EQ(std::string(a).rfind("mp", 0), 0u);
        EXPECT_TRUE(exists(a));
        EXPECT_TRUE(exists(b));
        rmem_free(run.rc, a);
        rmem_free(run.rc, b);
    }
    ASSERT_EQ(chdir(here.c_str()), 0);
}

// The runner does not link the mail library: it loads the one the platform profile names
// (section "Mail", key "CMCDLLNAME32"), libmail.so by default, when it first sends mail.
TEST(MailOutput, TheMailLibraryIsLoadedWhenTheRunSendsMail)
{
    const std::string needed = run_command("readelf -d " + std::string(BRISOLT_PROBE));
    ASSERT_NE(needed.find("NEEDED"), std::string::npos) << needed;
    EXPECT_EQ(needed.find("libmail"), std::string::npos) << needed;

    MailRun m;
    {
        std::ofstream profile(m.dir.file("win.ini"));
        profile << "[Mail]\nCMCDLLNAME32=libnomail.so\n";
    }
    const std::string run = "report=" + m.report + " userid=scott/tiger@" + m.dir.file("d.db") +
                            " batch=yes destype=mail desname=a@x desformat=PDF";
    std::string err;
    EXPECT_EQ(m.run(run, "WIN_PRINTERS=" + m.dir.file("win.ini") + " QUENDAL_MAIL_OUTBOX=" + m.dir.file("out"), &err),
              1);
    EXPECT_NE(err.find("KVX-4220: The mail system reported a failure.\nlibnomail.so: cannot open"), std::string::npos) << err;
    EXPECT_NE(err.find("\nKVX-4201: The mail library could not be loaded.\n"), std::string::npos) << err;
    EXPECT_FALSE(exists(m.dir.file("out")));
    // The default library writes into the outbox without a server.
    EXPECT_EQ(m.run(run, "QUENDAL_MAIL_OUTBOX=" + m.dir.file("out"), &err), 0) << err;
    EXPECT_TRUE(exists(m.dir.file("out")));
}
