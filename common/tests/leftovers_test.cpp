// The sweep of files that runs left behind: only those of this user's processes that no
// longer run, folders with what they hold; the files of running processes, of other tags and
// of no process stay.
#include "sosd/sca_leftovers.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// A process number that is certainly free: a child that has ended and been reaped.
std::string dead_process()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return std::to_string(child);
}

}  // namespace

TEST(Leftovers, TheSweepRemovesOnlyFilesOfProcessesThatEnded)
{
    TemporaryFolder folder{"leftovers"};
    const std::string dead = dead_process(), alive = std::to_string(getppid());
    const fs::path dir = folder.path();
    std::ofstream(dir / (".t." + dead + ".abc")) << "partial";
    fs::create_directory(dir / (".t." + dead + ".dir"));
    std::ofstream(dir / (".t." + dead + ".dir") / "store") << "x";
    std::ofstream(dir / (".t." + alive + ".abc")) << "running";
    std::ofstream(dir / (".u." + dead + ".abc")) << "other tag";
    std::ofstream(dir / ".t.notanumber.abc") << "no process";
    std::ofstream(dir / "report.pdf") << "the report";
    EXPECT_EQ(scab_leftover_sweep(dir.c_str(), ".t."), 2);
    std::set<std::string> left;
    for (const auto &e : fs::directory_iterator(dir))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{".t." + alive + ".abc", ".u." + dead + ".abc", ".t.notanumber.abc",
                                           "report.pdf"}));
    char stem[64];
    scab_leftover_stem(".t.", stem, sizeof stem);
    EXPECT_EQ(std::string(stem), ".t." + std::to_string(getpid()) + ".");
}

// The stem names the process asking: a child forked after its parent named its files names
// its own with its own number.
TEST(Leftovers, AForkedChildsStemNamesTheChild)
{
    char stem[64];
    scab_leftover_stem(".t.", stem, sizeof stem);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    if (child == 0) {
        char own[64];
        scab_leftover_stem(".t.", own, sizeof own);
        const bool written = write(pipe_ends[1], own, std::strlen(own)) == ssize_t(std::strlen(own));
        _exit(written ? 0 : 1);
    }
    close(pipe_ends[1]);
    char got[64] = {};
    const ssize_t n = read(pipe_ends[0], got, sizeof got - 1);
    close(pipe_ends[0]);
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(got), ".t." + std::to_string(child) + ".");
    EXPECT_EQ(std::string(stem), ".t." + std::to_string(getpid()) + ".");
}

// The unique part of a name is as many letters and digits as asked, past one draw's eight too,
// and another name's differs.
TEST(Leftovers, TheUniquePartIsTheLettersAndDigitsAsked)
{
    char first[21], second[21];
    scab_random_letters(first, 20);
    scab_random_letters(second, 20);
    for (const char *unique : {first, second}) {
        EXPECT_EQ(std::strlen(unique), 20u);
        for (const char *c = unique; *c; ++c)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(*c))) << unique;
    }
    EXPECT_STRNE(first, second);
}

// A process that keeps writing into one folder sweeps it the first time only: a dead run's
// file that appears later stays for the next process, while another tag's first settle in the
// same folder still sweeps.
TEST(Leftovers, AFolderIsSettledOnceAProcessForEachTag)
{
    TemporaryFolder folder{"leftovers"};
    const std::string dead = dead_process();
    const fs::path dir = folder.path();
    std::ofstream(dir / (".s." + dead + ".first")) << "left before";
    EXPECT_EQ(scab_leftover_settle(dir.c_str(), ".s."), 1);
    std::ofstream(dir / (".s." + dead + ".later")) << "left after";
    std::ofstream(dir / (".r." + dead + ".other")) << "another tag";
    EXPECT_EQ(scab_leftover_settle(dir.c_str(), ".s."), 0);
    EXPECT_TRUE(fs::exists(dir / (".s." + dead + ".later")));
    EXPECT_EQ(scab_leftover_settle(dir.c_str(), ".r."), 1);
    EXPECT_FALSE(fs::exists(dir / (".r." + dead + ".other")));
}

// The system's own tags are settled together, in one reading of the folder: the first settle
// removes a dead run's files of every one of them, and a later settle of another of them reads
// the folder no more (what appeared meanwhile stays for the next process), whatever the
// folder's name ends with.
TEST(Leftovers, TheSystemsTagsAreSettledInOneReading)
{
    TemporaryFolder folder{"leftovers"};
    const std::string dead = dead_process();
    const fs::path dir = folder.path();
    for (const char *tag : {SCAB_TAG_DEFINITION, SCAB_TAG_RUN, SCAB_TAG_PAGE_FILE, SCAB_TAG_OUTPUT})
        std::ofstream(dir / (tag + dead + ".before")) << "left before";
    EXPECT_EQ(scab_leftover_settle(dir.c_str(), SCAB_TAG_OUTPUT), 4);
    EXPECT_EQ(fs::directory_iterator(dir), fs::directory_iterator());
    std::ofstream(dir / (SCAB_TAG_RUN + dead + ".after")) << "left after";
    EXPECT_EQ(scab_leftover_settle((dir.string() + "/").c_str(), SCAB_TAG_RUN), 0);
    EXPECT_TRUE(fs::exists(dir / (SCAB_TAG_RUN + dead + ".after")));
}
