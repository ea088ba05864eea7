// The font-alias test tool run from a shell: its options, its messages and its exit codes
// (the shell sees -2 as 254).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "temporary_folder.h"

namespace {

struct shell_result {
    int status;
    std::string output;
};

// Runs the tool in an empty folder with no search path of the toolkit's files, so that no
// default alias file can be found.
shell_result zorquin(const TemporaryFolder &folder, const std::string &arguments)
{
    const std::string command = "cd '" + folder.path().string() + "' && env -u QDL_ZM23 WIN_DISPLAY=headless " +
                                ZORQUIN_PATH + " " + arguments + " 2>&1";
    shell_result r{-1, ""};
    FILE *p = ::popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) r.output += buffer;
    const int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool has(const shell_result &r, const std::string &text) { return r.output.find(text) != std::string::npos; }

TEST(Zorquin, OptionsAreComparedExactly)
{
    TemporaryFolder folder("zorquin");
    const shell_result r = zorquin(folder, "-HELP");
    EXPECT_EQ(r.status, 254) << r.output;
    EXPECT_TRUE(has(r, "Unknown option '-HELP'")) << r.output;
    EXPECT_TRUE(has(r, "Usage: ")) << r.output;
    EXPECT_LT(r.output.find("Unknown option"), r.output.find("Usage: "));
}

TEST(Zorquin, VersionComesBeforeTheUsage)
{
    TemporaryFolder folder("zorquin");
    const shell_result r = zorquin(folder, "-version -help");
    EXPECT_EQ(r.status, 254) << r.output;
    const size_t usage = r.output.find("Usage: ");
    ASSERT_NE(usage, std::string::npos) << r.output;
    // The version line: the toolkit's name and five numbers.
    const std::string before = r.output.substr(0, usage);
    int a = -1, b = -1, c = -1, d = -1, e = -1;
    const size_t space = before.rfind(' ', before.find('.'));
    ASSERT_NE(space, std::string::npos) << r.output;
    EXPECT_EQ(std::sscanf(before.c_str() + space, " %d.%d.%d.%d.%d", &a, &b, &c, &d, &e), 5) << r.output;
}

TEST(Zorquin, WithoutADefaultFileMessage52NamesUifont)
{
    TemporaryFolder folder("zorquin");
    const shell_result r = zorquin(folder, "");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(has(r, "Unable to open font alias file 'uifont'")) << r.output;
}

TEST(Zorquin, TheLastFileNameIsParsed)
{
    TemporaryFolder folder("zorquin");
    std::ofstream(folder.file("good.ali")) << "[Screen]\nHelv = Arial\n";
    std::ofstream(folder.file("bad.ali")) << "[Screen\nHelv = = \n";
    const shell_result good = zorquin(folder, "bad.ali good.ali");
    EXPECT_EQ(good.status, 0) << good.output;
    EXPECT_TRUE(has(good, "Parsing font alias file 'good.ali'")) << good.output;
    EXPECT_TRUE(has(good, "Font alias file parsed without errors")) << good.output;
    const shell_result bad = zorquin(folder, "good.ali bad.ali");
    EXPECT_NE(bad.status, 0) << bad.output;
    EXPECT_TRUE(has(bad, "Font alias file has errors")) << bad.output;
    const shell_result missing = zorquin(folder, "-lex -parse -time none.ali");
    EXPECT_NE(missing.status, 0) << missing.output;
}

// A folder named as the alias file cannot be read as one: it is refused as a file that cannot
// be opened, where its empty reading was "parsed without errors".
TEST(Zorquin, AFolderNamedAsTheFileCannotBeOpened)
{
    TemporaryFolder folder("zorquin");
    std::filesystem::create_directory(folder.file("aliases"));
    const shell_result r = zorquin(folder, "aliases");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(has(r, "Unable to open font alias file 'aliases'")) << r.output;
    EXPECT_TRUE(has(r, "Font alias file has errors")) << r.output;
}

}  // namespace
