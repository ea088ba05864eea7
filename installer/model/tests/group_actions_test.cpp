// File actions on group components from a fixture distribution made at test time into a
// temporary home: the copied tree checked with diff -r and stat, overwrite modes, directory
// destinations, log lines, silent failures, replication roots, the file in use and removal.
#include "pendrax_model.h"
#include "temporary_folder.h"
#include "shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string run(const std::string &command)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

struct Entry {
    std::string source;       // relative to the distribution, backslashes
    std::string destination;  // with %QUENDAL_HOME%
    std::string subgroup;
};

class GroupActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.context = yvmmst();
        ASSERT_EQ(yvininit(&session, nullptr), 0);
        context = session.context;
        scope = yvingp(context, session.record);
        fs::create_directories(dist);
        fs::create_directories(home);
        yvinssv(context, session.record, scope, "QUENDAL_HOME", home.c_str());
        drive = yvsgmk(context, "");
        directory = yvsgmk(context, dist.c_str());
        // Three groups of 200 files in all, in nested folders, with a folder of its own.
        for (int group = 0; group < 3; ++group)
            for (int i = 0; i < (group == 0 ? 120 : group == 1 ? 60 : 20); ++i) {
                std::string folder = "g" + std::to_string(group) + "\\sub" + std::to_string(i % 4);
                std::string name = "file" + std::to_string(i) + (i % 3 ? ".dll" : ".txt");
                std::string source = folder + "\\" + name;
                write(source, std::string(size_t(i * 37 % 5000), char('a' + i % 26)));
                // Half the destinations name the folder only: the file keeps the source's name.
                std::string destination = "%QUENDAL_HOME%\\" + folder + "\\" + (i % 2 ? name : "");
                entries.push_back({source, destination, i % 5 == 0 ? "docs" : ""});
                run("touch -d '2020-01-0" + std::to_string(1 + i % 9) + " 10:00' '" + local(dist + "/" + source) + "'");
            }
        entries.push_back({"g2\\empty\\", "%QUENDAL_HOME%\\g2\\empty\\", ""});
        fs::create_directories(dist + "/g2/empty");
    }
    void TearDown() override
    {
        for (void *component : components)
            yvcmds(context, component);
        yvsgds(context, drive);
        yvsgds(context, directory);
        yvinds(context, session.record);
        yvmmds(context);
    }
    static std::string windows(std::string path)
    {
        for (char &c : path)
            c = c == '/' ? '\\' : c;
        return path;
    }
    static std::string local(std::string path)
    {
        for (char &c : path)
            c = c == '\\' ? '/' : c;
        return path;
    }
    void write(const std::string &relative, const std::string &text)
    {
        fs::path path = local(dist + "/" + relative);
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    void *component(const Entry &entry)
    {
        void *made = yvcmmd(context, yvsgmk(context, entry.subgroup.c_str()), yvsgmk(context, entry.source.c_str()),
                            yvsgmk(context, entry.destination.c_str()), yvnmmk(context, 100));
        components.push_back(made);
        return made;
    }
    int32_t copy(const Entry &entry, int32_t mode = 1, int32_t no_prompt = 0)
    {
        return yvsicp(context, &session, scope, component(entry), drive, directory, nullptr, no_prompt, 0, 0, 0, mode,
                      7);
    }
    void open_log()
    {
        ASSERT_EQ(yvflow(&session.record->log, "", folder.str().c_str(), "install", "log"), 0);
        session.logging = 1;
    }
    std::string log()
    {
        yvflfl(session.record->log);
        return slurp(folder.file("install.log"));
    }

    TemporaryFolder folder{"pendrax-groups"};
    std::string dist = folder.file("dist"), home = folder.file("home");
    yvinsession session{};
    yvmmctx *context = nullptr;
    yvnsspace *scope = nullptr;
    void *drive = nullptr, *directory = nullptr;
    std::vector<Entry> entries;
    std::vector<void *> components;
};

TEST_F(GroupActions, GroupCopyMakesTheExpectedTree)
{
    open_log();
    for (const Entry &entry : entries)
        ASSERT_EQ(copy(entry, 1, 1), 0) << entry.source;
    // What the groups make is the distribution's folders themselves.
    EXPECT_EQ(run("diff -r '" + dist + "' '" + home + "' && echo same"), "same\n");
    EXPECT_EQ(run("cd '" + dist + "' && find . -type f | sort | xargs stat -c '%n %s %Y'"),
              run("cd '" + home + "' && find . -type f | sort | xargs stat -c '%n %s %Y'"));
    EXPECT_TRUE(fs::is_directory(home + "/g2/empty"));
    std::string lines = log();
    EXPECT_NE(lines.find("\n    copying " + windows(dist) + "\\g0\\sub1\\file1.dll -> " + windows(home) +
                         "\\g0\\sub1\\file1.dll\n"),
              std::string::npos)
        << lines.substr(0, 300);
    EXPECT_NE(lines.find("making directory "), std::string::npos);

    // Removing every component leaves the home as it was before the copy: folders only.
    for (void *made : components)
        ASSERT_EQ(yvsirm(context, &session, nullptr, scope, made, 1, 0, 0, 0, 7), 0);
    EXPECT_EQ(run("find '" + home + "' -type f | wc -l"), "0\n");
}

TEST_F(GroupActions, OverwriteModesAndLogLines)
{
    open_log();
    const Entry &text = entries[0];
    ASSERT_EQ(copy(text, 1, 0), 0);
    EXPECT_EQ(log(), "") << "retries permitted: no line";
    std::string target = home + "/g0/sub0/file0.txt";
    std::ofstream(target, std::ios::binary) << "local change";
    ASSERT_EQ(copy(text, 3, 1), 0);
    EXPECT_EQ(slurp(target), "local change") << "mode 3 never overwrites";
    EXPECT_EQ(log(), "") << "and writes no line";
    ASSERT_EQ(copy(text, 1, 1), 0);
    EXPECT_NE(slurp(target), "local change");
    EXPECT_NE(log().find("copying "), std::string::npos);

    // In silent mode a failing copy comes back with its status, no dialog.
    yvinsbv(context, session.record, yvingg(context, session.record), "silent_mode", 1);
    Entry missing{"g0\\nothing.dll", "%QUENDAL_HOME%\\g0\\", ""};
    int32_t status = copy(missing, 1, 0);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, 8);
}

// A library with `version` in its version resource, made with windres and the cross gcc; `body`
// makes two libraries of one version differ.
std::string library(const std::string &folder, const std::string &name, const std::string &version,
                    const std::string &body)
{
    std::string d = folder + "/" + name;
    std::ofstream(d + ".rc") << "1 VERSIONINFO\nFILEVERSION 1,0,0,0\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n"
                             << "  BLOCK \"040904b0\"\n  BEGIN\n   VALUE \"FileVersion\", \"" << version
                             << "\"\n  END\n END\n BLOCK \"VarFileInfo\"\n BEGIN\n  VALUE \"Translation\", 0x409, "
                                "1200\n END\nEND\n";
    std::ofstream(d + ".c") << "int demo_entry(void) { return " << body << "; }\n";
    return run("x86_64-w64-mingw32-windres '" + d + ".rc' -O coff -o '" + d + ".o' 2>&1 && x86_64-w64-mingw32-gcc "
               "-shared -o '" + d + ".dll' '" + d + ".c' '" + d + ".o' 2>&1 && echo built");
}

TEST_F(GroupActions, ModeTwoComparesTheLibrariesVersions)
{
    std::string made = folder.file("made");
    fs::create_directories(made);
    ASSERT_EQ(library(made, "same", "7.3.2.1", "1"), "built\n");
    ASSERT_EQ(library(made, "installed", "7.3.2.1", "2"), "built\n");
    ASSERT_EQ(library(made, "newer", "7.3.2.2", "3"), "built\n");
    fs::create_directories(dist + "/lib");
    fs::create_directories(home + "/lib");
    fs::copy_file(made + "/same.dll", dist + "/lib/q.dll");
    fs::copy_file(made + "/installed.dll", home + "/lib/q.dll");
    Entry entry{"lib\\q.dll", "%QUENDAL_HOME%\\lib\\", ""};
    ASSERT_EQ(copy(entry, 2, 1), 0);
    EXPECT_EQ(slurp(home + "/lib/q.dll"), slurp(made + "/installed.dll")) << "an equal version keeps the target";
    fs::copy_file(made + "/newer.dll", dist + "/lib/q.dll", fs::copy_options::overwrite_existing);
    ASSERT_EQ(copy(entry, 2, 1), 0);
    EXPECT_EQ(slurp(home + "/lib/q.dll"), slurp(made + "/newer.dll")) << "a newer version replaces it";
}

TEST_F(GroupActions, ReplicationRootsPathsAndTheFileInUse)
{
    for (const Entry &entry : entries)
        ASSERT_EQ(copy(entry, 1, 1), 0);
    std::string shared = folder.file("shared");
    fs::create_directories(shared);
    // Replicate the home into a second tree: the destination under the second root is read
    // from under the first.
    yvinssv(context, session.record, scope, "QUENDAL_HOME", shared.c_str());
    void *made = component(entries[1]);
    EXPECT_EQ(yvsirp(context, &session, scope, made, drive, directory, nullptr, home.c_str(), shared.c_str(), 1, 0, 0,
                     0, 1, 7),
              0);
    EXPECT_EQ(run("cmp '" + home + "/g0/sub1/file1.dll' '" + shared + "/g0/sub1/file1.dll' && echo same"), "same\n");
    Entry outside{"g0\\x.dll", folder.file("elsewhere") + "\\", ""};
    EXPECT_EQ(yvsirp(context, &session, scope, component(outside), drive, directory, nullptr, home.c_str(),
                     shared.c_str(), 1, 0, 0, 0, 1, 7),
              12);
    EXPECT_EQ(yvsirp(context, &session, scope, made, drive, directory, nullptr, folder.file("none").c_str(),
                     shared.c_str(), 1, 0, 0, 0, 1, 7),
              12);
    yvinssv(context, session.record, scope, "QUENDAL_HOME", home.c_str());

    char path[260];
    ASSERT_EQ(yvsidf(context, scope, component(entries[2]), drive, directory, path), 0);
    EXPECT_EQ(local(path), home + "/g0/sub2/file2.dll") << "a folder destination takes the source's name";

    // The file in use is only marked, and the removal counts as done.
    std::string in_use = home + "/g0/sub1/file1.dll";
    yvflstream *guard = nullptr;
    ASSERT_EQ(yvflor(&guard, "", windows(home + "/g0/sub1").c_str(), "file1", "dll", 0), 0);
    EXPECT_EQ(yvsirm(context, &session, guard, scope, component(entries[1]), 1, 0, 0, 0, 7), 0);
    EXPECT_TRUE(fs::exists(in_use));
    yvflcl(guard);
    EXPECT_FALSE(fs::exists(in_use)) << "removed once the installer lets it go";

    // Lock and unlock the installed file; a destination of no path gives 23.
    void *locked = component(entries[3]);
    ASSERT_EQ(yvsigp(context, &session, nullptr, scope, locked, 1, 1, 0, 0), 0);
    struct stat info {};
    ASSERT_EQ(stat((home + "/g0/sub3/file3.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0222, 0u);
    ASSERT_EQ(yvsigp(context, &session, nullptr, scope, locked, 0, 1, 0, 0), 0);
    Entry nowhere{"g0\\x.dll", "%UNSET_EMPTY%", ""};
    yvinssv(context, session.record, scope, "UNSET_EMPTY", "");
    EXPECT_EQ(yvsigp(context, &session, nullptr, scope, component(nowhere), 1, 1, 0, 0), 23);
}

}  // namespace

namespace {

TEST_F(GroupActions, ProgramItemsOfInstalledFilesFollowTheSubgroup)
{
    for (const char *name : {"a.txt", "b.exe", "c.exe"})
        std::ofstream(home + "/" + name) << "x";
    struct Row {
        const char *subgroup, *file, *item;
    } rows[] = {{"docs", "a.txt", "Doc A"}, {"", "b.exe", "Tool B"}, {"other", "c.exe", "Other C"},
                {"DOCS", "d.txt", "Missing D"}};
    void *name = yvsgmk(context, "tools");
    void *group = yvgpmk(context, name, yvsgmk(context, ""), yvsgmk(context, dist.c_str()), nullptr);
    ASSERT_NE(group, nullptr);
    for (const Row &row : rows) {
        std::string installed = std::string("%QUENDAL_HOME%\\") + row.file;
        void *system = yvscmk(context, yvnmmk(context, 1), yvnmmk(context, 1), yvnmmk(context, 2),
                              yvsgmk(context, "Quendal Tools"), yvsgmk(context, row.item),
                              yvsgmk(context, installed.c_str()));
        yvgpac(context, scope, group,
               yvcmmk(context, yvsgmk(context, row.subgroup), yvsgmk(context, row.file),
                      yvsgmk(context, installed.c_str()), yvnmmk(context, 10), 0, 0, 0, 0, system));
    }
    fs::create_directories(folder.file("groups"));
    setenv("QUENDAL_PROGRAM_GROUPS", folder.file("groups").c_str(), 1);
    sys_shell_forget();
    void *filter = yvsgmk(context, "docs");
    EXPECT_EQ(yvimgci(context, session.record, scope, group, filter, 0, 0), 0);
    std::string added;
    char command[2048];
    for (size_t i = 0; sys_shell_recorded(i, command, sizeof command) == 0; ++i)
        if (std::strncmp(command, "[AddItem(", 9) == 0)
            added += std::string(command) + "\n";
    EXPECT_NE(added.find("Doc A"), std::string::npos) << added;
    EXPECT_NE(added.find("Tool B"), std::string::npos) << "a component without subgroup is taken too";
    EXPECT_EQ(added.find("Other C"), std::string::npos);
    EXPECT_EQ(added.find("Missing D"), std::string::npos) << "no item for a file that is not installed";
    EXPECT_NE(added.find(",2,"), std::string::npos) << "the icon number reaches the shell: " << added;
    // The items made are entries that the freedesktop checker accepts.
    std::string entries = run("find '" + folder.file("groups") + "' -name '*.desktop' | sort");
    EXPECT_EQ(std::count(entries.begin(), entries.end(), '\n'), 2) << entries;
    EXPECT_EQ(run("find '" + folder.file("groups") + "' -name '*.desktop' -print0 | xargs -0 desktop-file-validate "
                  "2>&1 && echo valid"),
              "valid\n");

    sys_shell_forget();
    EXPECT_EQ(yvimrei("Quendal Tools", "Tool B", "b.exe"), 0);
    ASSERT_EQ(sys_shell_recorded(1, command, sizeof command), 0);
    EXPECT_STREQ(command, "[DeleteItem(Tool B)]");
    unsetenv("QUENDAL_PROGRAM_GROUPS");
    sys_shell_forget();
    yvsgds(context, filter);
    yvgpds(context, group);
    yvsgds(context, name);
}

}  // namespace
