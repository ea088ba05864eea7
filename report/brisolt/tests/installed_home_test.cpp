// Programs installed as the installer lays out a home (<home>/bin/<program> beside <home>/msg,
// <home>/resources and the rest of share/quendal) and started with nothing set: each finds its
// messages and resources in the home it lies in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_command.h"
#include "temporary_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(InstalledHome, ProgramsInAHomesBinFolderFindTheirFilesWithNothingSet)
{
    TemporaryFolder dir("brisolt-installed");
    const fs::path home = dir.path() / "prefix" / "quendal";
    const fs::path built = fs::canonical(BRISOLT).parent_path().parent_path().parent_path() / "share" / "quendal";
    fs::create_directories(home);
    fs::copy(built, home, fs::copy_options::recursive);
    // The build tree's bin folder links to the programs where they were built; an installed
    // home holds the programs themselves.
    fs::remove_all(home / "bin");
    fs::create_directories(home / "bin");
    fs::create_directories(home / "samples");
    fs::copy_file(BRISOLT, home / "bin" / "brisolt");
    fs::copy_file(AMBERVIK, home / "bin" / "ambervik");
    fs::copy_file(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex", home / "samples" / "demo.rex");
    int status = -1;
    const std::string made = run_command("sqlite3 " + (home / "samples" / "demo.db").string() + " < " +
                                             QUENDAL_SOURCE_DIR + "/samples/demo.sql 2>&1",
                                         &status);
    ASSERT_EQ(status, 0) << made;

    const std::string run = "cd " + dir.str() + " && env -i PATH=/usr/bin:/bin " + (home / "bin").string();
    const std::string said = run_command(run + "/brisolt report=" + (home / "samples" / "demo.rex").string() +
                                             " userid=scott@" + (home / "samples" / "demo.db").string() +
                                             " destype=file desname=demo.pdf desformat=PDF paramform=no batch=yes 2>&1",
                                         &status);
    EXPECT_EQ(status, 0) << said;
    const std::string text = run_command("pdftotext " + dir.file("demo.pdf") + " - 2>&1");
    EXPECT_NE(text.find("Employee pay by department and job"), std::string::npos) << text;

    const std::string usage = run_command(run + "/ambervik 2>&1", &status);
    EXPECT_NE(usage.find("Usage: ambervik MODULE=name"), std::string::npos) << usage;
}

}  // namespace
