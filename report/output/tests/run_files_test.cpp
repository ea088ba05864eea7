// The files a run of the sample report makes, watched with strace: a symbolic link planted at
// every name one run used is never followed by the next, and the temporary files go in the
// folder TARVEX25_TMP names and are gone when the run ends.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "run_command.h"
#include "temporary_folder.h"

namespace fs = std::filesystem;

namespace {

const std::string kSource = QUENDAL_SOURCE_DIR;

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct RunFolder {
    TemporaryFolder top{"run-files"};
    std::string dir, tmp, db;
    RunFolder()
    {
        dir = (top.path() / "run").string();
        tmp = (top.path() / "tmp").string();
        fs::create_directory(dir);
        fs::create_directory(tmp);
        db = dir + "/demo.db";
        EXPECT_EQ(std::system((kSource + "/scripts/demo-db '" + db + "' >/dev/null").c_str()), 0);
    }
    // Runs the sample report to PDF with a trace and a log file under strace; the exit status
    // and the trace of the file calls.
    int run(std::string *calls)
    {
        const std::string log = (top.path() / "strace.txt").string();
        int status = -1;
        run_command("cd '" + dir + "' && ASAN_OPTIONS=detect_leaks=0 TARVEX25_TMP='" + tmp + "' TMPDIR='" + tmp +
                        "' strace -f -qq -o '" + log +
                        "' -e trace=open,openat,creat,mkdir,mkdirat,rename,renameat,renameat2 '" BRISOLT
                        "' report='" + kSource + "/samples/demo.rex' userid=scott/tiger@demo.db destype=file"
                        " desname=out.pdf desformat=PDF batch=yes paramform=no tracefile=run.trc logfile=run.log"
                        " >/dev/null 2>&1",
                    &status);
        *calls = slurp(log);
        return status;
    }
};

// The names in the run's or the temporary folder that a call created (or could have): opens
// with O_CREAT, made folders, the targets of renames. The database's own files stay out: they
// are the user's, and the database engine opens them.
std::set<std::string> created_names(const std::string &calls, const RunFolder &f)
{
    std::set<std::string> names;
    const std::regex open(R"re(open(?:at)?\((?:AT_FDCWD, )?"([^"]+)", [^)]*O_CREAT)re");
    const std::regex made(R"re(mkdir(?:at)?\((?:AT_FDCWD, )?"([^"]+)")re");
    const std::regex renamed(R"re(rename(?:at2?)?\((?:AT_FDCWD, )?"[^"]+", (?:AT_FDCWD, )?"([^"]+)")re");
    for (const std::regex *r : {&open, &made, &renamed})
        for (std::sregex_iterator i(calls.begin(), calls.end(), *r), end; i != end; ++i) {
            std::string name = (*i)[1];
            if (name[0] != '/')
                name = f.dir + "/" + name;
            if (name.rfind(f.dir + "/", 0) != 0 && name.rfind(f.tmp + "/", 0) != 0)
                continue;
            if (name.rfind(f.db, 0) == 0)
                continue;
            names.insert(name);
        }
    return names;
}

}  // namespace

TEST(RunFiles, ALinkPlantedAtEveryNameARunUsesIsNeverFollowed)
{
    RunFolder f;
    std::string calls;
    ASSERT_EQ(f.run(&calls), 0) << slurp(f.dir + "/tarvex.log");
    const std::set<std::string> names = created_names(calls, f);
    for (const char *own : {"/out.pdf", "/run.trc"})
        EXPECT_TRUE(names.count(f.dir + own)) << own;
    // The temporary files were in TARVEX25_TMP and are gone.
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string &n) { return n.rfind(f.tmp, 0) == 0; }));
    EXPECT_TRUE(fs::is_empty(f.tmp));

    // Each name becomes a link to a victim of its own outside both folders.
    const fs::path victims = f.top.path() / "victims";
    fs::create_directory(victims);
    int n = 0;
    for (const std::string &name : names) {
        // Inside a folder the run made, the folder's own link stands for what it holds.
        if (names.count(fs::path(name).parent_path().string()))
            continue;
        std::error_code ignored;
        fs::remove_all(name, ignored);
        const fs::path victim = victims / std::to_string(++n);
        std::ofstream(victim) << "victim " << n << "\n";
        fs::create_directories(fs::path(name).parent_path());
        fs::create_symlink(victim, name);
    }
    f.run(&calls);
    for (int i = 1; i <= n; ++i)
        EXPECT_EQ(slurp((victims / std::to_string(i)).string()), "victim " + std::to_string(i) + "\n") << i;
    EXPECT_EQ(std::distance(fs::directory_iterator(victims), fs::directory_iterator()), n);
    // Every open of a planted name refused to follow it: with O_NOFOLLOW or O_EXCL.
    const std::regex open(R"re(open(?:at)?\((?:AT_FDCWD, )?"([^"]+)", ([^)]*)\))re");
    for (std::sregex_iterator i(calls.begin(), calls.end(), open), end; i != end; ++i) {
        std::string name = (*i)[1];
        if (name[0] != '/')
            name = f.dir + "/" + name;
        const std::string flags = (*i)[2];
        if (names.count(name) && flags.find("O_CREAT") != std::string::npos) {
            EXPECT_TRUE(flags.find("O_NOFOLLOW") != std::string::npos || flags.find("O_EXCL") != std::string::npos)
                << name << " " << flags;
        }
    }
}
