// The setup program run as a person runs it from a command line, silent: its exit code, its
// "result N" line and its message, with the start-up script beside it or missing.
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Builds a tiny installer and a one-product distribution in a temporary folder, runs the setup
// program there through the shell and compares its exit code and whole output. The helper makes
// missing parent folders first, so the test can write files in any order.
void write(const std::string &path, const std::string &text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(SetupProgram, AMissingStartUpScriptIsNamedAndTheRunFails)
{
    // The exit code is 1 where the line says -1, because the program turns any result other than 0
    // into 1.
    const struct {
        bool startup;
        int status;
        std::string said;
    } cases[] = {
        {true, 0, "result 0\n"},
        {false, 1,
         "mervolt_setup: The installer cannot start. win32.stp(0): FILE_NOT_FOUND while reading the start-up script "
         "win32\nresult -1\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.startup ? "with its start-up script" : "without its start-up script");
        // Made anew for each case, so no registry or installed file carries over.
        TemporaryFolder folder{"mervolt-setup"};
        std::string installer = folder.file("installer"), dist = folder.file("dist"), prefix = folder.file("prefix");
        fs::create_directories(prefix + "/quendal/zqninst");
        fs::create_directories(folder.file("registry"));
        fs::create_directories(installer);
        // The copy lets each case decide whether a start-up script lies beside the program.
        fs::copy_file(MERVOLT_SETUP, installer + "/mervolt_setup");
        if (c.startup) {
            write(installer + "/win32.stp", "{\n}\n");
            chmod((installer + "/win32.stp").c_str(), 0644);
        }
        // The row's file name and location are both p1, matching the files written below as
        // p1/p1.*.
        write(dist + "/nt.prd",
              "#### Product Parent Filename Version Interface Label Location Size Visible? Selected? Open? Description "
              "Volume\n"
              "1 one root \"p1\" \"1.0\" \"One\" \"p1\" 0 true false false \"\" \"\"\n");
        write(dist + "/p1/p1.vrf", "{ return(0); }");
        write(dist + "/p1/p1.ins", "{ }");
        write(dist + "/p1/p1.map", "#Name Subgroup Source Destination Size Instantiate? Append? Compress? StartDisk "
                                   "TotalDisks Icon Group Item Command\n\n");
        // Neither case expects -1, so a status that is never set fails the check.
        int status = -1;
        // env -i drops the caller's variables, so a MERVOLT_LIBRARY set outside cannot change
        // which library is loaded. The single quotes keep the shell from altering the backslash in
        // the home path.
        std::string out = run_command(
            "cd '" + folder.str() + "' && env -i PATH=/usr/bin:/bin QUENDAL_DRIVE_C='" + prefix +
            "' QUENDAL_HOME='C:\\quendal' QUENDAL_SYSTEM_VERSION='nt 4.0' QUENDAL_REGISTRY_DIR='" +
            folder.file("registry") + "' QUENDAL_MACHINE=setup QUENDAL_PROGRAM_GROUPS='" + folder.file("groups") +
            "' ZQNINST='" + ULSMERE_MSG_DIR + "' '" + installer + "/mervolt_setup' /install /prd '" + dist +
            "' /silent 2>&1",
            &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out, c.said);
    }
}

}  // namespace
