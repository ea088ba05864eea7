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
#include <sstream>
#include <string>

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
    std::string shot = shots + "/vantrel_install_entry.png";
    run_command(x + "import -window root " + shell_word(shot));
    // The dialog's face is light grey where the screen around it is black.
    EXPECT_EQ(run_command("convert " + shell_word(shot) + " -crop 40x10+300+330 -format '%[fx:mean>0.5]' info:"), "1");
    EXPECT_EQ(run_command("convert " + shell_word(shot) + " -crop 40x10+10+10 -format '%[fx:mean]' info:"), "0");
    run_command(x + "xdotool mousemove --window " + window + " 100 50 click 1 key End " +
                "BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace type Ada");
    run_command(x + "xdotool key Return");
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
