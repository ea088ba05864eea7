// The requesting program asked how to call it, through a pipe as a shell runs it: it prints its
// forms and ends, and no server it started is left holding the pipe.
#include <dirent.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "net.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

// The processes whose environment holds `marker`.
std::vector<pid_t> processes_marked(const std::string &marker)
{
    std::vector<pid_t> marked;
    DIR *proc = opendir("/proc");
    for (dirent *e; proc && (e = readdir(proc));) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/environ", std::ios::binary);
        for (std::string entry; std::getline(in, entry, '\0');)
            if (entry == marker)
                marked.push_back(pid_t(std::stol(e->d_name)));
    }
    if (proc)
        closedir(proc);
    return marked;
}

TEST(ClientHelp, PrintsItsFormsAndLeavesNoServerHoldingThePipe)
{
    TemporaryFolder dir("cardovix-help");
    const std::string marker = "CARDOVIX_HELP_RUN=" + std::to_string(getpid());
    // The pipeline's end waits for every holder of the pipe; `timeout` ends the wait if one stays.
    const std::string ended =
        run_command("env " + marker + " timeout 20 sh -c '" + net_program_folder() +
                    "/cardovix_client --help 2>&1 | cat > " + dir.file("said.txt") + "' > /dev/null 2>&1; echo $?");
    std::ifstream in(dir.file("said.txt"));
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(ended, "0\n") << said;
    EXPECT_NE(said.find("usage: cardovix_client wait|nowait ARGUMENT..."), std::string::npos) << said;
    const std::vector<pid_t> left = processes_marked(marker);
    EXPECT_TRUE(left.empty()) << left.size() << " process(es) left from the run";
    for (pid_t pid : left)
        kill(pid, SIGKILL);
}

}  // namespace
