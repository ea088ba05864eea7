// Tools started from a product home of the test's own registry: stand-in programs that log
// what they were given and end with a chosen exit code.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "bolstrim.h"
#include "registry.h"
#include "temporary_folder.h"

namespace {

// Each test builds a home, a fresh folder registered as QUENDAL_HOME, and puts shell scripts into
// its bin folder in place of the tools. A script writes its path and arguments to a log in that
// folder. Since an entry returns only after its script has ended, read_all finds the log complete;
// a file that is not there reads as empty.
std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct home {
    TemporaryFolder folder{"bolstrim-home"};
    home()
    {
        setenv("QUENDAL_REGISTRY_DIR", folder.file("registry").c_str(), 1);
        mkdir(folder.file("registry").c_str(), 0700);
        mkdir(folder.file("bin").c_str(), 0700);
        const std::string h = folder.str();
        sys_registry_set(SYS_HKEY_LOCAL_MACHINE, "Software\\Quendal\\", "QUENDAL_HOME", SYS_REG_SZ, h.c_str(),
                         static_cast<uint32_t>(h.size() + 1));
    }
    // Each run overwrites the log, so it shows the latest call only. $* joins the arguments with
    // single blanks, which hides where one word ends and the next begins.
    void tool(const std::string &name, const std::string &folder_path, int exit_code)
    {
        const std::string path = folder_path + "/" + name;
        std::ofstream(path) << "#!/bin/sh\necho \"$0 $*\" > '" << folder.file(name + ".log") << "'\nexit " << exit_code
                            << "\n";
        chmod(path.c_str(), 0700);
    }
};

TEST(ToolCall, RunnerStartsFromTheProductHome)
{
    home h;
    h.tool("brisolt", h.folder.file("bin"), 7);
    // A program of the same name earlier in the search path is never started.
    mkdir(h.folder.file("path").c_str(), 0700);
    // Copied, because the setenv below may invalidate the pointer getenv returned.
    const std::string saved = getenv("PATH") ? getenv("PATH") : "";
    std::ofstream(h.folder.file("path/brisolt")) << "#!/bin/sh\ntouch '" << h.folder.file("wrong") << "'\n";
    chmod(h.folder.file("path/brisolt").c_str(), 0700);
    setenv("PATH", (h.folder.file("path") + ":" + saved).c_str(), 1);
    EXPECT_EQ(ymcrrb("report=sales.rdf batch=yes"), 7);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(read_all(h.folder.file("brisolt.log")), h.folder.file("bin/brisolt") + " report=sales.rdf batch=yes\n");
    EXPECT_FALSE(std::ifstream(h.folder.file("wrong")).good());
    // The whole line holds at most 2049 characters.
    const std::string long_text(3000, 'a');
    EXPECT_EQ(ymcrrb(long_text.c_str()), 7);
    const std::string log = read_all(h.folder.file("brisolt.log"));
    // Taking off the path, the blank after it and the line end leaves the arguments: 2041 letters,
    // as brisolt and its blank use up 8 of the 2049.
    EXPECT_EQ(log.size() - log.find(' ') - 2, 2049u - 8u);
    const int32_t length = 0;
    EXPECT_EQ(ym2rrb("ignored", &length), 7);
    EXPECT_EQ(read_all(h.folder.file("brisolt.log")), h.folder.file("bin/brisolt") + " \n");
    // Only the first six characters count, so report=x.rdf arrives as report.
    const int32_t six = 6;
    EXPECT_EQ(ym2rrb("report=x.rdf", &six), 7);
    EXPECT_EQ(read_all(h.folder.file("brisolt.log")), h.folder.file("bin/brisolt") + " report\n");
}

TEST(ToolCall, MissingToolsAndTheRunEntry)
{
    home h;
    EXPECT_EQ(ymcrun("anything"), 3802);
    const int32_t n = 3;
    EXPECT_EQ(ym2run("abc", &n), 3802);
    // No script exists yet in this home's bin folder, so the start fails; the same entry succeeds
    // once dunmarr is there.
    EXPECT_EQ(ymccon("a=b"), -1);
    h.tool("dunmarr", h.folder.file("bin"), 0);
    EXPECT_EQ(ymccon("stype=rexfile"), 0);
    EXPECT_EQ(read_all(h.folder.file("dunmarr.log")), h.folder.file("bin/dunmarr") + " stype=rexfile\n");
}

} // namespace
