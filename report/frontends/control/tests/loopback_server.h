// A loopback report server for the tests of its clients: the test server program with the
// real runner as its engines, the sample database beside it, reached by the name "srv".
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "names_file.h"
#include "run_command.h"
#include "temporary_folder.h"

inline std::string read_whole_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LoopbackServer {
public:
    TemporaryFolder folder{"loopback-server"};
    std::string db = folder.file("demo.db");

    // Starts the server with `engines` engines, YM25 naming its folder; false when it does
    // not come up within 30 seconds.
    bool start(int engines = 2)
    {
        int status = -1;
        run_command("sqlite3 -bail '" + db + "' < '" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.sql'", &status);
        if (status != 0)
            return false;
        setenv("YM25", folder.str().c_str(), 1);
        // The control's server lock is one per user's runtime folder: a test's own keeps another
        // test process's call held at a stopped server from holding this one's up.
        setenv("XDG_RUNTIME_DIR", folder.str().c_str(), 1);
        pid_ = fork();
        if (pid_ == 0) {
            // A process group of its own, so that a stopped server is never hung up by the
            // kernel when the group of the test loses its parent (the shell that started it);
            // out of the group, it hears the test's end from the kernel instead.
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            execl(REPORT_SERVER, REPORT_SERVER, "srv", folder.str().c_str(), BRISOLT, std::to_string(engines).c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string port = read_whole_file(folder.file("port"));
            if (!port.empty()) {
                use_system_names("srv=(ADDRESS=(HOST=127.0.0.1)(PORT=" + std::to_string(std::stoi(port)) + "))");
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The server's process, for a test that stops it.
    pid_t pid() const { return pid_; }
    ~LoopbackServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGCONT);
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The department names sqlite3 reads from the sample database, one a line.
    std::string rows() const { return run_command("sqlite3 '" + db + "' \"select name from dept order by dept_id\""); }
    // A PDF that qpdf accepts and whose page text holds every row of rows().
    void expect_rows_in(const std::string &pdf) const
    {
        int status = -1;
        const std::string check = run_command("qpdf --check '" + pdf + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        const std::string pages = run_command("pdftotext '" + pdf + "' -"), expected = rows();
        ASSERT_FALSE(expected.empty());
        for (size_t at = 0, end; (end = expected.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_NE(pages.find(expected.substr(at, end - at)), std::string::npos) << expected.substr(at, end - at);
    }

private:
    pid_t pid_ = -1;
};
