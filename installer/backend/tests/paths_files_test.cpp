// Paths in four parts, and the file and directory operations checked against stat and the
// file system itself.
#include "hollvard.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The path tests compare texts only, while the file tests work in a temporary folder and check
// results with stat and shell commands. Most operations return a status and give their answer
// through a pointer, so a test has to look at both. A missing file is an ordinary answer for some
// operations and an error for others, and the expected numbers pin down which. Parts holds the
// four pieces that yvsdup fills and yvsdcm joins again.
struct Parts {
    char drive[260], directory[260], name[260], extension[260];
};

TEST(Paths, SplittingAndComposingGiveThePathBack)
{
    // A path that starts at a root has its whole directory in the first part, and a relative one
    // has it in the second. "C:SYS.INI" counts as relative, so its "C:" is a directory. "NAME."
    // can't make the round trip, because an empty extension is joined without a dot.
    struct Case { const char *path, *drive, *directory, *name, *extension; bool round_trip; } cases[] = {
        {"C:\\WIN\\SYS.INI", "C:\\WIN", "", "SYS", "INI", true},
        {"C:\\SYS.INI", "C:\\", "", "SYS", "INI", true},
        {"\\SYS.INI", "\\", "", "SYS", "INI", true},
        {"WIN\\SYS.INI", "", "WIN", "SYS", "INI", true},
        {"C:SYS.INI", "", "C:", "SYS", "INI", true},
        {"C:DIR\\SYS.INI", "", "C:DIR", "SYS", "INI", true},
        {"SYS.INI", "", "", "SYS", "INI", true},
        {"A.B.C", "", "", "A.B", "C", true},
        {"NAME.", "", "", "NAME", "", false},
        {"C:\\WIN\\", "C:\\WIN\\", "", "", "", true},
        {"C:\\", "C:\\", "", "", "", true},
        {"WIN\\", "", "WIN\\", "", "", true},
        {"", "", "", "", "", true},
    };
    for (const Case &c : cases) {
        Parts p;
        yvsdup(c.path, p.drive, p.directory, p.name, p.extension);
        EXPECT_STREQ(p.drive, c.drive) << c.path;
        EXPECT_STREQ(p.directory, c.directory) << c.path;
        EXPECT_STREQ(p.name, c.name) << c.path;
        EXPECT_STREQ(p.extension, c.extension) << c.path;
        if (c.round_trip) {
            char back[270];
            yvsdcm(back, p.drive, p.directory, p.name, p.extension);
            EXPECT_STREQ(back, c.path);
        }
    }
    char path[270];
    yvsdcm(path, "C:", "WIN", "X", "");
    EXPECT_STREQ(path, "C:\\WIN\\X");
    // A directory of "." adds nothing to the joined path.
    yvsdcm(path, "C:", ".", "X", "EXE");
    EXPECT_STREQ(path, "C:\\X.EXE");
    // With a drive alone, no backslash is added.
    yvsdcm(path, "C:", "", "", "");
    EXPECT_STREQ(path, "C:");
}

TEST(Paths, DirectoryAndPathTexts)
{
    struct Case { const char *in, *out; } dirs[] = {
        {"D:", "D:\\"}, {"D:\\APPS\\", "D:\\APPS"}, {"D:\\", "D:\\"}, {"\\", "\\"}, {"AB\\", "AB"},
    };
    for (const Case &c : dirs) {
        // yvsddr edits in place and "D:" grows by a backslash, so it needs a writable copy with
        // room, not the literal.
        char d[16];
        std::strcpy(d, c.in);
        yvsddr(d);
        EXPECT_STREQ(d, c.out) << c.in;
    }
    // Slashes are turned round and blanks at the end are cut, but the blank inside "Program Files"
    // stays.
    char p[32] = "C:/Program Files/x \t\n";
    yvsdpt(p);
    EXPECT_STREQ(p, "C:\\Program Files\\x");
    char blanks[] = "  \t";
    yvsdpt(blanks);
    EXPECT_STREQ(blanks, "");
    char v[16];
    yvsdp2v("C:\\WIN", v);
    EXPECT_STREQ(v, "C:\\");
    // A path without a drive comes back whole.
    yvsdp2v("WIN", v);
    EXPECT_STREQ(v, "WIN");
    EXPECT_EQ(yvsdbd("C:\\Apps\\Bin", "c:\\apps"), 1);
    EXPECT_EQ(yvsdbd("C:\\Apps\\Bin", "c:\\apps\\"), 1);
    // A directory doesn't lie below itself.
    EXPECT_EQ(yvsdbd("C:\\Apps", "c:\\apps\\"), 0);
    // "apps1" is a prefix of "Apps10" as text, but a match must end where a name ends.
    EXPECT_EQ(yvsdbd("C:\\Apps10\\Bin", "c:\\apps1"), 0);
    EXPECT_EQ(yvsdbd("C:\\A", "c:\\a\\b"), 0);
}

class Files : public ::testing::Test {
protected:
    TemporaryFolder folder{"hollvard-files"};
    std::string make(const std::string &name, const std::string &bytes = "x")
    {
        std::ofstream(folder.file(name)) << bytes;
        return folder.file(name);
    }
    bool exists(const std::string &name)
    {
        struct stat st {};
        return stat(folder.file(name).c_str(), &st) == 0;
    }
};

TEST_F(Files, ExistenceSizeAndKind)
{
    std::string f = make("a.txt", "hello");
    // The value -1 is neither answer, so a flag left unwritten would show.
    int32_t flag = -1;
    EXPECT_EQ(yvsdex(f.c_str(), &flag), 0);
    EXPECT_EQ(flag, 1);
    // For yvsdex a missing path is a success with the flag at 0. yvsdft below answers 23 for one.
    EXPECT_EQ(yvsdex(folder.file("no/such").c_str(), &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(yvflex(folder.str().c_str(), "", "a", "txt", &flag), 0);
    EXPECT_EQ(flag, 1);
    uint32_t size = 0;
    EXPECT_EQ(yvflsz(folder.str().c_str(), "", "a", "txt", &size), 0);
    EXPECT_EQ(size, 5u);
    EXPECT_NE(yvsdfz(folder.file("none").c_str(), &size), 0);
    EXPECT_EQ(yvsdft(folder.str().c_str(), &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(yvsdft(f.c_str(), &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(yvsdft(folder.file("none").c_str(), &flag), 23);
}

TEST_F(Files, RemovingFilesAndDirectories)
{
    // Removing what isn't there succeeds, even when its directory is missing too.
    EXPECT_EQ(yvsdrm(folder.file("none").c_str()), 0);
    EXPECT_EQ(yvsdrm(folder.file("no/such/file").c_str()), 0);
    std::string ro = make("ro.txt");
    chmod(ro.c_str(), 0444);
    EXPECT_EQ(yvsdrm(ro.c_str()), 0);
    EXPECT_FALSE(exists("ro.txt"));

    ASSERT_EQ(yvsdmd(folder.file("full").c_str()), 0);
    make("full/keep.txt");
    // A directory that still holds files stays, and the caller hears of it.
    EXPECT_EQ(yvsdrr(folder.file("full").c_str()), 29);
    EXPECT_TRUE(exists("full/keep.txt"));
    ASSERT_EQ(yvsdmd(folder.file("empty").c_str()), 0);
    // The folder's own path has slashes and the added part a backslash, so mixed separators must
    // work.
    EXPECT_EQ(yvsdrr((folder.str() + "\\empty").c_str()), 0);
    EXPECT_FALSE(exists("empty"));
    EXPECT_EQ(yvsdrr(folder.file("none").c_str()), 0);
    make("plain");
    // Given a plain file, the directory removal deletes it as well.
    EXPECT_EQ(yvsdrr(folder.file("plain").c_str()), 0);
    EXPECT_FALSE(exists("plain"));
}

TEST_F(Files, MakingDirectories)
{
    // The parent A doesn't exist yet, and yvsdmd doesn't make it on the way.
    EXPECT_EQ(yvsdmd(folder.file("A/B").c_str()), 22);
    EXPECT_EQ(yvsdmd(folder.file("A").c_str()), 0);
    // A directory that already exists counts as made, but a plain file of that name fails below.
    EXPECT_EQ(yvsdmd(folder.file("A").c_str()), 0);
    EXPECT_EQ(yvsdmd((folder.str() + "\\A\\B\\").c_str()), 0);
    EXPECT_TRUE(exists("A/B"));
    make("file");
    EXPECT_EQ(yvsdmd(folder.file("file").c_str()), 29);
    // Access denied is a failure, seen by an unprivileged user in a folder it may not write.
    chmod(folder.str().c_str(), 0755);
    pid_t child = fork();
    if (child == 0) {
        // Root passes permission checks, so the child gives up that identity first. The 99 tells a
        // failed setuid from any result expected here.
        if (getuid() == 0 && setuid(65534) != 0)
            _exit(99);
        _exit(yvsdmd(folder.file("denied").c_str()));
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 27);
    EXPECT_FALSE(exists("denied"));
}

TEST_F(Files, TimesModesAndFreeSpace)
{
    std::string a = make("a"), b = make("b");
    run_command("touch -d '2001-02-03 04:05:06' " + a);
    EXPECT_EQ(yvsdct(a.c_str(), b.c_str()), 0);
    EXPECT_EQ(run_command("stat -c %Y " + a), run_command("stat -c %Y " + b));
    int32_t not_older = -1;
    // b now has the present time while a stays in 2001.
    run_command("touch " + b);
    // The answer is about the second file: b isn't older than a, so 1. The swapped call gives 0.
    EXPECT_EQ(yvsdet(a.c_str(), b.c_str(), &not_older), 0);
    EXPECT_EQ(not_older, 1);
    EXPECT_EQ(yvsdet(b.c_str(), a.c_str(), &not_older), 0);
    EXPECT_EQ(not_older, 0);
    EXPECT_EQ(yvsdet(a.c_str(), folder.file("none").c_str(), &not_older), 22);
    EXPECT_NE(yvsdct(folder.file("none").c_str(), b.c_str()), 0);

    // The mode text is put into lower case in place, so it must be an array and not a literal.
    char mode[] = "READ";
    EXPECT_EQ(yvflfp(folder.str().c_str(), "", "a", "", mode), 0);
    EXPECT_STREQ(mode, "read");
    // The first four characters are the file type and the owner's three permissions.
    EXPECT_EQ(run_command("stat -c %A " + a).substr(0, 4), "-r--");
    char write_mode[] = "w";
    EXPECT_EQ(yvflfp(folder.str().c_str(), "", "a", "", write_mode), 0);
    EXPECT_EQ(run_command("stat -c %A " + a).substr(0, 4), "-rw-");
    EXPECT_EQ(yvflfp(folder.str().c_str(), "", "none", "", write_mode), 0);

    uint32_t free_bytes = 0;
    // No such file exists, but the space is that of the file system the folder lies on.
    EXPECT_EQ(yvflfs(folder.str().c_str(), "not", "made", "yet", &free_bytes), 0);
    unsigned long long blocks = std::stoull(run_command("stat -f -c %a " + folder.str()));
    unsigned long long block_size = std::stoull(run_command("stat -f -c %S " + folder.str()));
    unsigned long long expected = blocks * block_size;
    // Space above 4 GB saturates instead of wrapping; below it others may write meanwhile.
    if (expected > 0xFFFFFFFFull) {
        EXPECT_EQ(free_bytes, 0xFFFFFFFFu);
    } else {
        // 64 MB either way allows for what other programs write between the two measurements.
        EXPECT_NEAR(double(free_bytes), double(expected), 64.0 * 1024 * 1024);
    }
}

TEST_F(Files, ListingsSkipTheDotEntries)
{
    ASSERT_EQ(yvsdmd(folder.file("only").c_str()), 0);
    void *search = nullptr;
    int32_t first = 0, at_end = 1, is_dir = 0;
    uint32_t size = 0;
    char name[260];
    ASSERT_EQ(yvsdod(&search, folder.file("only").c_str(), &first, &at_end, name, &size, &is_dir), 0);
    // Opening an empty directory succeeds and doesn't report the end. The first yvsdnx does, with
    // 23.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(at_end, 0);
    EXPECT_EQ(yvsdnx(search, nullptr, &first, name, &size, &is_dir), 23);
    EXPECT_EQ(yvsdcd(search), 0);

    make("x.dat", "12345");
    ASSERT_EQ(yvsdmd(folder.file("sub").c_str()), 0);
    ASSERT_EQ(yvsdod(&search, folder.str().c_str(), &first, &at_end, name, &size, &is_dir), 0);
    // Directory order isn't fixed, so the names are gathered in a set.
    std::set<std::string> seen;
    for (int32_t status = yvsdnx(search, nullptr, &first, name, &size, &is_dir); status == 0;
         status = yvsdnx(search, nullptr, &first, name, &size, &is_dir)) {
        // A name seen twice ends the loop, so a listing that goes round in circles can't hang the
        // test.
        if (!seen.insert(name).second)
            break;
        if (std::string(name) == "x.dat") {
            EXPECT_EQ(size, 5u);
            EXPECT_EQ(is_dir, 0);
        }
        if (std::string(name) == "sub") {
            EXPECT_NE(is_dir, 0);
        }
        // The flag set by the opening stays 1 for the first entry, and the caller clears it after
        // that.
        first = 0;
    }
    EXPECT_EQ(seen, (std::set<std::string>{"only", "sub", "x.dat"}));
    EXPECT_EQ(yvsdcd(search), 0);
    EXPECT_EQ(yvsdod(&search, folder.file("none").c_str(), &first, &at_end, name, &size, &is_dir), 29);
    // The status of the failed opening can be asked for again afterwards.
    EXPECT_EQ(yvsdrs(), 29);
}

TEST_F(Files, CurrentDirectory)
{
    char before[4096];
    ASSERT_EQ(yvsdwd(before, sizeof before - 1), 0);
    char dir[260];
    std::strcpy(dir, folder.str().c_str());
    EXPECT_EQ(yvsdcr(dir), 0);
    char real[4096];
    // The folder's path may go through links, so the expected text is the resolved one.
    ASSERT_NE(realpath(folder.str().c_str(), real), nullptr);
    EXPECT_STREQ(dir, real);
    char now[4096];
    yvsdwd(now, sizeof now - 1);
    // Resolving a directory must leave the process where it was.
    EXPECT_STREQ(now, before);
    EXPECT_EQ(yvsdsd(folder.file("none").c_str()), 22);
    EXPECT_EQ(yvsdsd(""), 0);
    char tiny[2];
    EXPECT_EQ(yvsdwd(tiny, 2), 29);
}

}  // namespace
