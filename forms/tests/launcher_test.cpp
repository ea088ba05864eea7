// The debug launcher: run from a shell with and without a module, its service table read by
// tools integration's own lookup, and the exports of both runtime libraries.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <sys/wait.h>

#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "jorvane.h"
#include "jorvane_internal.h"
#include "launcher.h"

namespace {

// The exit status is -1 when the shell could not be started or the command was ended by a signal.
// The output holds the text in the order it was read.
struct shell_result {
    int status;
    std::string output;
};

shell_result shell(const std::string &command)
{
    shell_result r{-1, ""};
    // The redirection binds to the last command of a pipeline alone, so in "a | b" the error text
    // of a is not captured.
    FILE *p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) r.output += buffer;
    // Called after the output is read to its end, so a command that prints a lot is not left
    // blocked on a full pipe.
    const int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(Launcher, RunsTheRuntimeFromAShell)
{
    const shell_result none = shell(AMBERVIK_PATH);
    EXPECT_EQ(none.status, 3) << none.output;
    EXPECT_NE(none.output.find("No module is given."), std::string::npos) << none.output;
    forms_scratch scratch;
    const std::string module = module_writer().form({}).write(scratch.path("orders.fmx"));
    const shell_result ran = shell(std::string(AMBERVIK_PATH) + " " + module);
    EXPECT_EQ(ran.status, 0) << ran.output;
}

// The Print key of a played run prints the sample form's window: one page of PDF from the default
// printer into the spool folder, and the runtime's note that it went.
TEST(Launcher, ThePrintKeyPrintsTheFormsWindow)
{
    forms_scratch scratch;
    const std::string module = std::string(QUENDAL_SOURCE_DIR) + "/samples/forms/orders.fmx";
    const std::string play = scratch.path("print.play");
    FILE *out = std::fopen(play.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs("KEY Print\nKEY Exit\n", out);
    // Closing flushes the script to disk before the runtime is started to read it.
    std::fclose(out);
    const std::string spool = scratch.path("spool");
    ASSERT_EQ(shell("mkdir -p " + spool).status, 0);
    const shell_result ran = shell("WIN_DISPLAY=headless WIN_SPOOL_DIR=" + spool + " " + AMBERVIK_PATH + " " + module +
                                   " PLAY=" + play);
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_NE(ran.output.find("The window has been sent to the printer."), std::string::npos) << ran.output;
    // The status here would be grep's. The space and the newline around the 1 keep a count such as
    // 11 from matching.
    const shell_result pages = shell("pdfinfo " + spool + "/job-* | grep '^Pages:'");
    EXPECT_NE(pages.output.find(" 1\n"), std::string::npos) << pages.output;
}

TEST(Launcher, ServiceTableAnswersByFirstMatch)
{
    // One record serves each lookup below, so what an earlier call leaves in it is there for the
    // later ones.
    snnl_os_record os;
    os.table = ambervik_services();
    snnl_entry found = nullptr;
    EXPECT_EQ(snnslploc(&os, "zqn_ym20_run", 12, &found), SNNL_NOT_FOUND) << "served by a program, not here";
    const snnl_service_row *row = ambervik_services();
    while (std::strcmp(row->name, "zqn_ym20_run") != 0) ++row;
    EXPECT_STREQ(row->alias, "CARDOVIX32");
    EXPECT_EQ(snnslploc(&os, "if4man", 6, &found), 0);
    // Finds the first row of that name by hand, to compare its entry with the lookup's answer.
    const snnl_service_row *served = ambervik_services();
    while (std::strcmp(served->name, "if4man") != 0) ++served;
    ASSERT_NE(served->entry, nullptr);
    EXPECT_EQ(found, served->entry);
    EXPECT_EQ(snnslploc(&os, "zqn_yl40_run", 12, &found), SNNL_NOT_FOUND) << "a second once-only call is refused";
    // A refused lookup does not keep the same record from answering the next name.
    EXPECT_EQ(snnslploc(&os, "akaf", 4, &found), 0);
    EXPECT_EQ(snnslploc(&os, "nosuch", 6, &found), SNNL_NOT_FOUND);
}

TEST(Launcher, BothLibrariesExportTheEntries)
{
    for (const char *library : {FENWULK_PATH, GORLITH_PATH}) {
        const shell_result symbols = shell(std::string("nm -D --defined-only ") + library);
        // Skipping returns from the whole test, so the remaining library is not looked at either.
        if (symbols.status != 0) GTEST_SKIP() << "nm is not available";
        // T marks a global symbol in the code section. With the marker before and the newline
        // after, the whole name must match: "kafcal2" would not pass for "kafcal".
        for (const char *name : {"if4man", "if4cal", "ifzcal", "kafcal", "exiterr", "merrow_editor"})
            EXPECT_NE(symbols.output.find(std::string(" T ") + name + "\n"), std::string::npos) << library << " " << name;
    }
}

TEST(LauncherDeathTest, TheDebugLibraryStopsOnAFailedCheck)
{
    // This style runs the test binary again for the death check, instead of going on in a bare
    // fork, so the lines before it run in the child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    forms_contexts f;
    ASSERT_TRUE(f.ready());
    EXPECT_DEATH(ifgc_get_pointer(f.engine, 999), "Assertion failed: .*, file if/ifc/ifgc");
}

}  // namespace
