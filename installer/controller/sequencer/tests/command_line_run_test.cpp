// vantrel_install run as its user runs it: a distribution of one product made here, the program
// started with the machine's settings and the command line, its exit code, output and result
// file read back, and what it did seen from outside (the dynamic linker's bindings, the files).
#include "run_command.h"
#include "temporary_folder.h"
#include "xvfb_server.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void write(const std::string &path, const std::string &text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string shell_word(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A machine of its own (registry store, program groups, drive C:) whose home is a real folder,
// and a distribution of the product "one" whose installation script is the given text.
class CommandLineRun : public ::testing::Test {
protected:
    TemporaryFolder folder{"vantrel-install-run"};
    std::string home = folder.file("prefix/quendal"), dist = folder.file("dist");

    void product(const std::string &install_script, const std::string &verification = "{ return(0); }")
    {
        fs::create_directories(home + "/zqninst");
        fs::create_directories(folder.file("registry"));
        write(dist + "/nt.prd",
              "#### Product Parent Filename Version Interface Label Location Size Visible? Selected? Open? "
              "Description Volume\n"
              "1 one root \"p1\" \"1.0\" \"One\" \"p1\" 0 true false false \"\" \"\"\n");
        write(dist + "/p1/p1.vrf", verification);
        write(dist + "/p1/p1.map", "#Name Subgroup Source Destination Size Instantiate? Append? Compress? StartDisk "
                                   "TotalDisks Icon Group Item Command\n\n");
        write(dist + "/p1/p1.ins", install_script);
    }

    // The program's standard output and error, and its exit status; `before` goes in front of the
    // command (a variable of the dynamic linker, say).
    std::string run(const std::string &arguments, int *status, const std::string &before = "",
                    const std::string &display = "")
    {
        std::string settings =
            "QUENDAL_DRIVE_C=" + shell_word(folder.file("prefix")) + " QUENDAL_HOME=" + shell_word(home) +
            " QUENDAL_SYSTEM_VERSION='nt 4.0' QUENDAL_REGISTRY_DIR=" + shell_word(folder.file("registry")) +
            " QUENDAL_MACHINE=run QUENDAL_PROGRAM_GROUPS=" + shell_word(folder.file("groups")) +
            " ZQNINST=" + shell_word(ULSMERE_MSG_DIR) + (display.empty() ? "" : " DISPLAY=" + display);
        return run_command("cd " + shell_word(folder.str()) + " && env -i PATH=/usr/bin:/bin " + settings + " " +
                               before + " " + shell_word(VANTREL_INSTALL) + " " + arguments + " 2>&1",
                           status);
    }
};

// The files of a distribution whose map has one group of three files, and whose script copies it;
// `rows` replaces the map's rows (source and destination of each) when given.
struct MapRow {
    std::string source, destination;
};
const std::vector<MapRow> kThreeFiles = {{"home\\a.txt", "%QUENDAL_HOME%\\a.txt"},
                                         {"home\\sub\\b.txt", "%QUENDAL_HOME%\\sub\\b.txt"},
                                         {"home\\c.txt", "C:\\quendal\\c.txt"}};

std::string map_text(const std::vector<MapRow> &rows)
{
    std::string text = "#Name Subgroup Source Destination Size Instantiate? Append? Compress? StartDisk TotalDisks "
                       "Icon Group Item Command\n\n";
    for (size_t i = 0; i < rows.size(); ++i)
        text += std::string(i ? "      " : "runner") + " \"\" \"" + rows[i].source + "\" \"" + rows[i].destination +
                "\" 6 false false false 1 1 0 \"\" \"\" \"\"\n";
    return text + "\n";
}

class InstallInsideTheHome : public CommandLineRun {
protected:
    void files(const std::vector<MapRow> &rows = kThreeFiles)
    {
        product("{ copy(runner); }");
        for (const char *name : {"a.txt", "sub/b.txt", "c.txt"})
            write(dist + "/p1/home/" + name, std::string("the file ") + name + "\n");
        write(dist + "/p1/p1.map", map_text(rows));
        fs::create_directories(folder.file("outside"));
    }

    int install(std::string *said)
    {
        int status = -1;
        fs::remove(folder.file("result.txt"));
        *said = run("/install /prd " + shell_word(dist) + " /silent /resultMessage " +
                        shell_word(folder.file("result.txt")),
                    &status);
        return status;
    }

    // Every file of the test's folder outside the distribution and the registry, as find lists it.
    std::string written()
    {
        return run_command("cd " + shell_word(folder.str()) +
                           " && find . -type f ! -path './dist/*' ! -path './registry/*' ! -name result.txt "
                           "! -name nt.rgs | sort");
    }
};

// A destination that leaves the home and the mapped drives, once its ".." are resolved, is refused
// naming its entry, and nothing is written anywhere; so is a source that leaves the distribution.
TEST_F(InstallInsideTheHome, EveryPathThatLeavesTheHomeOrTheDistributionIsRefusedByName)
{
    const std::string outside = folder.file("outside");
    const struct {
        std::string source, destination;
    } cases[] = {
        {"home\\a.txt", "C:\\..\\..\\outside\\e2.txt"},
        {"home\\a.txt", "%QUENDAL_HOME%\\..\\..\\outside\\e1.txt"},
        {"home\\a.txt", "%QUENDAL_HOME%\\bin\\..\\..\\..\\outside\\e8.txt"},
        {"home\\a.txt", outside + "/e5.txt"},
        {"home\\a.txt", "D:\\e6.txt"},
        {"home\\a.txt", "\\\\srv\\share\\e7.txt"},
        {"home\\a.txt", "%NO_SUCH_VARIABLE%\\e9.txt"},
        {"home\\..\\..\\..\\..\\..\\..\\etc\\hostname", "%QUENDAL_HOME%\\hostname"},
        {"/etc/hostname", "%QUENDAL_HOME%\\hostname"},
        {"home\\out.txt", "%QUENDAL_HOME%\\out.txt"},       // a link out of the distribution
        {"home\\away\\secret.txt", "%QUENDAL_HOME%\\s.txt"},  // a folder link out of it
        {"home\\a.txt", "%QUENDAL_HOME%\\lnk\\e11.txt"},  // a folder link in the home
        {"home\\a.txt", "%QUENDAL_HOME%\\lnk\\new\\e12.txt"},  // above a folder not made yet
        {"home\\away\\secret.txt", "%QUENDAL_HOME%\\lnk\\e13.txt"},  // a link on both sides
    };
    files();
    write(outside + "/secret.txt", "not to be copied\n");
    fs::create_symlink(outside + "/secret.txt", dist + "/p1/home/out.txt");
    fs::create_symlink(outside, dist + "/p1/home/away");
    fs::create_symlink(outside, home + "/lnk");
    const std::string before = written();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.destination);
        write(dist + "/p1/p1.map", map_text({{c.source, c.destination}}));
        std::string said;
        EXPECT_EQ(install(&said), 1) << said;
        std::string expected = "INVALID_LOCATION while copying the file ";
        EXPECT_NE(said.find(expected), std::string::npos) << said;
        EXPECT_NE(said.find(" to "), std::string::npos) << said;
        EXPECT_NE(slurp(folder.file("result.txt")).find(expected), std::string::npos);
        EXPECT_EQ(written(), before);
        EXPECT_EQ(run_command("find /srv/share -name e7.txt 2>/dev/null"), "");
        EXPECT_FALSE(fs::exists(fs::path(VANTREL_INSTALL).parent_path() / "D:"));
    }
    // The same distribution with paths that stay inside installs every file; a link in place of
    // a file of the home is replaced by the copy, not written through.
    files();
    fs::create_symlink(outside + "/secret.txt", home + "/a.txt");
    std::string said;
    EXPECT_EQ(install(&said), 0) << said;
    EXPECT_EQ(slurp(folder.file("result.txt")), "Success.\n");
    EXPECT_FALSE(fs::is_symlink(home + "/a.txt"));
    EXPECT_EQ(slurp(home + "/a.txt"), "the file a.txt\n");
    EXPECT_EQ(slurp(outside + "/secret.txt"), "not to be copied\n");
    EXPECT_EQ(slurp(home + "/sub/b.txt"), "the file sub/b.txt\n");
    EXPECT_EQ(slurp(home + "/c.txt"), "the file c.txt\n");
    // Links that stay inside the distribution, to a file and to a folder, are read through.
    fs::create_symlink(dist + "/p1/home/sub", dist + "/p1/home/also");
    fs::create_symlink("sub/b.txt", dist + "/p1/home/b_link.txt");
    write(dist + "/p1/p1.map", map_text({{"home\\also\\b.txt", "%QUENDAL_HOME%\\via_folder.txt"},
                                         {"home\\b_link.txt", "%QUENDAL_HOME%\\via_file.txt"}}));
    EXPECT_EQ(install(&said), 0) << said;
    EXPECT_EQ(slurp(home + "/via_folder.txt"), "the file sub/b.txt\n");
    EXPECT_EQ(slurp(home + "/via_file.txt"), "the file sub/b.txt\n");
}

// A group's copy looks at each folder once; a file of a folder already copied from that is a link
// out of the distribution is still refused, and nothing is read through it.
TEST_F(InstallInsideTheHome, ALinkAmongTheFilesOfOneFolderIsRefusedByName)
{
    files({{"home\\a.txt", "%QUENDAL_HOME%\\a.txt"},
           {"home\\c.txt", "%QUENDAL_HOME%\\c.txt"},
           {"home\\out.txt", "%QUENDAL_HOME%\\out.txt"}});
    write(folder.file("outside/secret.txt"), "not to be copied\n");
    fs::create_symlink(folder.file("outside/secret.txt"), dist + "/p1/home/out.txt");
    std::string said;
    EXPECT_EQ(install(&said), 1) << said;
    EXPECT_NE(said.find("INVALID_LOCATION while copying the file home\\out.txt to "), std::string::npos) << said;
    EXPECT_EQ(slurp(home + "/c.txt"), "the file c.txt\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(home + "/out.txt")));
}

// Seeded damage to the product file and the map: a run either fails with a message, or succeeds
// having installed every file the map names whole in its group, and never writes off the drive
// that holds the home.
TEST_F(InstallInsideTheHome, ADamagedDistributionIsNeverASuccessWithLessInstalled)
{
    files();
    const std::string product_file = slurp(dist + "/nt.prd"), map = slurp(dist + "/p1/p1.map");
    std::vector<std::string> rows;
    for (size_t at = map.find("\n", map.find("\n") + 1) + 1; at < map.size();) {
        size_t end = map.find('\n', at);
        if (end > at)
            rows.push_back(map.substr(at, end - at + 1));
        at = end + 1;
    }
    ASSERT_EQ(rows.size(), 3u);
    const std::string names[] = {"a.txt", "sub/b.txt", "c.txt"};
    std::mt19937 random(177);
    const int kMutations = 300;
    std::vector<std::string> maps(kMutations);
    for (int i = 0; i < kMutations; ++i) {
        std::string damaged_product = product_file, damaged_map = map;
        std::string &target = i % 2 ? damaged_map : damaged_product;
        size_t at = random() % target.size();
        if (random() % 2)
            target.resize(at);
        else
            target[at] = char(random() % 256);
        std::string run = folder.file("runs/" + std::to_string(i));
        fs::create_directories(run + "/prefix/quendal/zqninst");
        fs::create_directories(run + "/registry");
        fs::copy(dist, run + "/dist", fs::copy_options::recursive);
        write(run + "/dist/nt.prd", damaged_product);
        write(run + "/dist/p1/p1.map", damaged_map);
        maps[i] = damaged_map;
    }
    std::string runs = folder.file("runs");
    run_command("cd " + shell_word(runs) + " && ls | xargs -P 4 -I @ sh -c 'cd @ && env -i PATH=/usr/bin:/bin "
                "QUENDAL_DRIVE_C=\"$PWD/prefix\" QUENDAL_HOME=\"$PWD/prefix/quendal\" QUENDAL_SYSTEM_VERSION=\"nt 4.0\" "
                "QUENDAL_REGISTRY_DIR=\"$PWD/registry\" QUENDAL_MACHINE=run QUENDAL_PROGRAM_GROUPS=\"$PWD/groups\" "
                "ZQNINST=" + shell_word(ULSMERE_MSG_DIR) + " " + shell_word(VANTREL_INSTALL) +
                " /install /prd \"$PWD/dist\" /silent /resultMessage \"$PWD/result.txt\" > out 2>&1; "
                "echo $? > status'");
    int succeeded = 0, failed = 0;
    for (int i = 0; i < kMutations; ++i) {
        std::string run = runs + "/" + std::to_string(i);
        SCOPED_TRACE(run);
        std::string result = slurp(run + "/result.txt"), status = slurp(run + "/status");
        // Whatever the damage, nothing lands off drive C: (the prefix, which holds the home).
        EXPECT_EQ(run_command("cd " + shell_word(run) + " && find . -type f ! -path './dist/*' ! -path './registry/*' "
                              "! -path './prefix/*' ! -name result.txt ! -name out ! -name status"),
                  "");
        if (result == "Success.\n") {
            ++succeeded;
            EXPECT_EQ(status, "0\n");
            int installed = 0;
            for (size_t r = 0; r < rows.size(); ++r) {
                // A row stays in the group the script copies while the map up to its end is whole.
                size_t end = map.find(rows[r]) + rows[r].size();
                bool whole = maps[i].compare(0, end, map, 0, end) == 0;
                bool there = fs::exists(run + "/prefix/quendal/" + names[r]);
                installed += there;
                if (whole) {
                    EXPECT_TRUE(there) << names[r] << "\n" << maps[i];
                }
            }
            EXPECT_GT(installed, 0) << maps[i];
        } else {
            ++failed;
            EXPECT_EQ(status, "1\n") << result;
            EXPECT_NE(result, "") << slurp(run + "/out");
            EXPECT_NE(result, "\n") << slurp(run + "/out");
        }
    }
    EXPECT_GT(succeeded, 0);
    EXPECT_GT(failed, 0);
}

// A home that the registry records as its own shared home is a client software manager host:
// the registration file is read through the client configuration interface's host check, the one
// that reads the registry, and no other definition of the check is bound in its place.
TEST_F(CommandLineRun, TheRegistrationFileOfAClientSoftwareManagerHostIsReadThroughTheHostCheck)
{
    product("{\n"
            "  home = instantiate(\"%QUENDAL_HOME%\");\n"
            "  win32_create_key(\"HKEY_LOCAL_MACHINE\", \"SOFTWARE\\QUENDAL\\QUENDAL_HOMES\\HOME0\");\n"
            "  win32_set_value(\"HKEY_LOCAL_MACHINE\", \"SOFTWARE\\QUENDAL\", \"QUENDAL_HOME\", home);\n"
            "  win32_set_value(\"HKEY_LOCAL_MACHINE\", \"SOFTWARE\\QUENDAL\", \"SHARED_QUENDAL_HOME\", home);\n"
            "  win32_set_value(\"HKEY_LOCAL_MACHINE\", \"SOFTWARE\\QUENDAL\\QUENDAL_HOMES\\HOME0\", \"QUENDAL_HOME\", "
            "home);\n"
            "  win32_home_backup(home);\n"
            "}\n");
    write(home + "/zqninst/nt.rgs", "");
    int status = -1;
    std::string out =
        run("/install /prd " + shell_word(dist) + " /silent /resultMessage " + shell_word(folder.file("result.txt")),
            &status, "LD_DEBUG=bindings LD_DEBUG_OUTPUT=" + shell_word(folder.file("bindings")));
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(slurp(folder.file("result.txt")), "Success.\n");
    std::string bound = run_command("cat " + shell_word(folder.str()) + "/bindings.* | grep \"symbol \\`isZCSMHost'\"");
    ASSERT_NE(bound, "") << "the host check is called on the way";
    EXPECT_NE(bound.find("to " + fs::canonical(PENDRAX_LIBRARY).string() + " [0]"), std::string::npos) << bound;
    EXPECT_EQ(bound.find("libvantrel.so [0]: normal"), std::string::npos) << bound;
}

// A verification script that gives no number fails the run with a message that names the
// script, as the person reads it: no marker of the scripts' own.
// A map may name a group as a built-in function is named: its reader knows no functions. The
// scripts reach such a group by its name wherever no call can stand, so it is verified, copied,
// written into the home's map under its name, assigned, and removed again.
TEST_F(CommandLineRun, AGroupNamedAsABuiltInRoundTrips)
{
    for (const std::string name : {"files", "directories", "sum", "list", "copy", "runner"}) {
        SCOPED_TRACE(name);
        fs::remove_all(folder.str());
        product("{\n"
                "  " + name + " = " + name + ";\n"
                "  copy(" + name + ");\n"
                "  write_map(list(" + name + "), \"%QUENDAL_HOME%\\zqninst\\p1.map\");\n"
                "  register(current_product);\n"
                "}\n",
                "{ return(sum(" + name + ")); }");
        write(dist + "/p1/p1.map",
              "#Name Subgroup Source Destination Size Instantiate? Append? Compress? StartDisk TotalDisks Icon Group "
              "Item Command\n\n" +
                  name + " \"\" \"home\\a.txt\" \"%QUENDAL_HOME%\\a.txt\" 6 false false false 1 1 0 \"\" \"\" \"\"\n"
                  "      \"\" \"p1.dei\" \"%QUENDAL_HOME%\\zqninst\\p1.dei\" 6 false false false 1 1 0 \"\" \"\" \"\"\n\n");
        write(dist + "/p1/home/a.txt", "the file\n");
        write(dist + "/p1/p1.dei", "{\n"
                                   "  remove(" + name + ");\n"
                                   "  remove_file(instantiate(\"%QUENDAL_HOME%\\zqninst\\p1.map\"));\n"
                                   "  unregister(current_registry);\n"
                                   "}\n");
        int status = -1;
        std::string out = run("/install /prd " + shell_word(dist) + " /silent /resultMessage " +
                                  shell_word(folder.file("result.txt")),
                              &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(slurp(folder.file("result.txt")), "Success.\n");
        EXPECT_EQ(slurp(home + "/a.txt"), "the file\n");
        // The written map names the group as the distribution's did.
        const std::string written = run_command("awk 'NR > 1 && NF { print $1; exit }' " + shell_word(home + "/zqninst/p1.map"));
        EXPECT_EQ(written, name + "\n");
        out = run("/deinstall one /silent /resultMessage " + shell_word(folder.file("result.txt")), &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_FALSE(fs::exists(home + "/a.txt"));
        EXPECT_FALSE(fs::exists(home + "/zqninst/p1.map"));
    }
}

TEST_F(CommandLineRun, AVerificationThatGivesNoNumberIsNamedInItsMessage)
{
    const struct {
        const char *verification, *said;
    } cases[] = {
        {"{ return(\"abc\"); }", "'p1.vrf' didn't return a number\n"},
        {"{ }", "'p1.vrf' didn't return\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.verification);
        product("{ }", c.verification);
        int status = -1;
        std::string out = run("/install /prd " + shell_word(dist) + " /silent /resultMessage " +
                                  shell_word(folder.file("result.txt")),
                              &status);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(out, std::string("vantrel_install: ") + c.said);
        EXPECT_EQ(slurp(folder.file("result.txt")), c.said);
        fs::remove(folder.file("result.txt"));
    }
}

// A script's question that is wrongly put ends the run with the text of its message, as the
// person reads it, never its bare number.
TEST_F(CommandLineRun, AWronglyPutQuestionIsNamedByItsText)
{
    const struct {
        const char *script, *said;
    } cases[] = {
        {"{ m = multiple_text_dialog(\"Fill in\", list()); }", "A multiple text question needs at least one entry."},
        {"{ m = multiple_text_dialog(\"Fill in\", list(\"x\")); }",
         "Each entry of a multiple text question must be a list."},
        {"{ s = single_selection_dialog(\"Pick\", list()); }", "A single selection question needs at least one choice."},
        {"{ s = single_selection_dialog(\"Pick\", list(\"a\", \"b\"), \"c\", \"Letters\", \"One of them\"); }",
         "Silent installation: the question's default is not among its choices."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        product(c.script);
        int status = -1;
        std::string out = run("/install /prd " + shell_word(dist) + " /silent /resultMessage " +
                                  shell_word(folder.file("result.txt")),
                              &status);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(out, std::string("vantrel_install: p1.ins(1): ") + c.said + "\n");
        fs::remove(folder.file("result.txt"));
    }
}

// A script that asks for a name and keeps the answer in the registry.
const char *const kAskName = "{\n"
                             "  name = text_dialog(\"Your name?\", \"nobody\");\n"
                             "  win32_create_key(\"HKEY_CURRENT_USER\", \"Software\\Answers\");\n"
                             "  win32_set_value(\"HKEY_CURRENT_USER\", \"Software\\Answers\", \"Name\", name);\n"
                             "}\n";

// Without a display a dialog cannot be shown: the run says which one and why, and fails.
TEST_F(CommandLineRun, ADialogWithoutADisplayIsNamedWithTheReason)
{
    product(kAskName);
    int status = -1;
    std::string out = run("/install /prd " + shell_word(dist), &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("vantrel_install: the dialog \"Entry\" (\"Your name?\") cannot be shown: DISPLAY names no "
                       "display; it ends as if cancelled\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("vantrel_install: The installation was cancelled.\n"), std::string::npos) << out;
}

// On a display the script's dialog is there to be answered: xdotool types a name into it and
// presses Return, and the answer is what the script stored (sqlite3 reads the registry store).
TEST_F(CommandLineRun, AScriptsDialogIsShownOnTheDisplayAndItsAnswerKept)
{
    TestDisplay display = start_test_display(24, 0, 1024, 768);
    ASSERT_EQ(display.error, "") << "Xvfb is installed by scripts/setup";
    product(kAskName);
    std::string shots = QUENDAL_SHOT_DIR, result = folder.file("result.txt");
    fs::create_directories(shots);
    std::string x = "DISPLAY=" + display.name + " ";
    // The program runs beside the test, which waits for it once the dialog is answered.
    std::string out_file = folder.file("run.out");
    std::string command =
        "cd " + shell_word(folder.str()) + " && exec env -i PATH=/usr/bin:/bin " +
        "QUENDAL_DRIVE_C=" + shell_word(folder.file("prefix")) + " QUENDAL_HOME=" + shell_word(home) +
        " QUENDAL_SYSTEM_VERSION='nt 4.0' QUENDAL_REGISTRY_DIR=" + shell_word(folder.file("registry")) +
        " QUENDAL_MACHINE=run QUENDAL_PROGRAM_GROUPS=" + shell_word(folder.file("groups")) +
        " ZQNINST=" + shell_word(ULSMERE_MSG_DIR) + " DISPLAY=" + display.name + " timeout 60 " +
        shell_word(VANTREL_INSTALL) + " /install /prd " + shell_word(dist) + " /resultMessage " + shell_word(result) +
        " > " + shell_word(out_file) + " 2>&1";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    std::string window = run_command(x + "timeout 30 xdotool search --sync --onlyvisible --name '^Entry$' | head -1");
    ASSERT_NE(window, "") << slurp(out_file);
    window.pop_back();
    // The dialog is looked at, clicked and typed into once it has dealt with its showing and drawn
    // itself, and Return comes once it has taken the name.
    const std::string idle = x + std::string(QUENDAL_WAIT_IDLE) + " " + window + "; ";
    std::string shot = shots + "/vantrel_install_entry.png";
    run_command(idle + x + "import -window root " + shell_word(shot));
    // The dialog's face is light grey where the screen around it is black.
    EXPECT_EQ(run_command("convert " + shell_word(shot) + " -crop 40x10+300+330 -format '%[fx:mean>0.5]' info:"), "1");
    EXPECT_EQ(run_command("convert " + shell_word(shot) + " -crop 40x10+10+10 -format '%[fx:mean]' info:"), "0");
    run_command(x + "xdotool mousemove --window " + window + " 100 50 click 1 key End " +
                "BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace type Ada");
    run_command(idle + x + "xdotool key Return");
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(out_file);
    EXPECT_EQ(slurp(result), "Success.\n");
    EXPECT_EQ(run_command("sqlite3 " + shell_word(folder.file("registry/run.sqlite")) +
                          " \"select cast(data as text) from registry_values where name = 'Name'\""),
              "Ada\n");
    stop_test_display(display);
}

// The languages a person names in NLS_LANG come from the language data the build generated into
// the home beside the program, with no setting of the data's folder: the script's language is
// the named one, and the home's data hold the names and the decimal character that the
// machine's own locale gives for it.
TEST_F(CommandLineRun, TheLanguageNamedInNlsLangComesFromTheHomesDataWithNoSetting)
{
    product("{\n"
            "  win32_set_value(\"HKEY_LOCAL_MACHINE\", \"SOFTWARE\\QUENDAL\", \"SEEN\", nls_abbreviation);\n"
            "}\n");
    const struct {
        const char *nls_lang, *abbreviation;
    } cases[] = {{"GERMAN_GERMANY.UTF8", "D"}, {"FRENCH_FRANCE.UTF8", "F"}, {"DUTCH", "NL"}, {"", "US"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.nls_lang);
        int status = -1;
        std::string out = run("/install /prd " + shell_word(dist) + " /silent", &status,
                              std::string("NLS_LANG=") + shell_word(c.nls_lang));
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(run_command("sqlite3 " + shell_word(folder.file("registry/run.sqlite")) +
                              " \"select cast(data as text) from registry_values where name = 'SEEN'\""),
                  std::string(c.abbreviation) + "\n");
    }
    // The home's data, read as the bytes they are: the language's texts and the territory's.
    const std::string data = shell_word(std::string(QUENDAL_BUILD_HOME) + "/nlb");
    auto texts_of = [&](const std::string &kind, const std::string &name) {
        return run_command("cd " + data + " && for f in lx" + kind + "*.nlb; do tr '\\000' '\\n' < \"$f\" | "
                           "grep -qx '" + name + "' && tr '\\000' '\\n' < \"$f\"; done");
    };
    const std::string language = texts_of("0", "GERMAN"), territory = texts_of("1", "GERMANY");
    ASSERT_NE(language, "");
    std::string names = run_command("LC_ALL=de_DE.UTF-8 locale day mon | tr ';' '\\n' | "
                                    "python3 -c 'import sys; print(sys.stdin.read().lower(), end=\"\")'");
    ASSERT_NE(names, "") << "the machine's de_DE locale is installed by scripts/setup";
    std::istringstream lines(names);
    int found = 0;
    for (std::string name; std::getline(lines, name); ++found)
        EXPECT_NE(language.find("\n" + name + "\n"), std::string::npos) << name;
    EXPECT_EQ(found, 19);
    std::string decimal = run_command("LC_ALL=de_DE.UTF-8 locale decimal_point");
    EXPECT_EQ(decimal, ",\n");
    EXPECT_NE(territory.find("\nGERMANY\nD\n" + decimal), std::string::npos) << territory;
}

}  // namespace
