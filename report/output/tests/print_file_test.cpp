// Sending a file to a printer's port: the port of a device text, the copies of a raw job
// written to the port as they are, printing to a file the user names, and the failures.
#include "print_file.h"
#include "ca_context.h"
#include "run_context.h"
#include "win_dialogs.h"

#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Binary mode keeps \r\n and \f as they are on disk. A missing file reads as an empty string, so
// an empty result does not prove that the file exists.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets its own folder, printer profile and run context. WIN_PRINTERS is process-wide, so
// these tests must not run in parallel threads of one process.
class PrintFile : public testing::Test {
protected:
    void SetUp() override
    {
        port = folder.file("port.out");
        // The literals join around the port path, so the last Line Printer entry reads
        // PS,<path>,15,45 and an ordinary file stands in for the port. The unnamed stream closes
        // at the end of the statement, which leaves the profile complete on disk before it is
        // used.
        std::ofstream(folder.file("printers.ini")) << "[windows]\n"
                                                     "device=Line Printer,PS,SPOOL:\n"
                                                     "[devices]\n"
                                                     "Line Printer=PS,SPOOL:,FILE:\n"
                                                     "To File=PS,FILE:\n"
                                                     "[PrinterPorts]\n"
                                                     "Line Printer=PS,"
                                                  << port << ",15,45\n"
                                                  << "To File=PS,FILE:,15,45\n";
        setenv("WIN_PRINTERS", folder.file("printers.ini").c_str(), 1);
        rc = run_context_create(2);
        ASSERT_NE(rc, nullptr);
        source = folder.file("report.lis");
        // Nothing follows the form feed, so repeated copies must meet with no separator between
        // them.
        std::ofstream(source, std::ios::binary) << "line one\r\nline two\f";
    }
    void TearDown() override
    {
        // TearDown also runs when the assertion in SetUp fails, and then rc is still null.
        if (rc)
            run_context_destroy(rc);
        unsetenv("WIN_PRINTERS");
    }

    TemporaryFolder folder{"quendal-print-file"};
    run_context *rc = nullptr;
    std::string port, source;
};

TEST_F(PrintFile, TheDeviceTextOrTheProfileNamesThePort)
{
    const struct {
        const char *device;
        const char *port;  // none: no port
    } cases[] = {
        {"Line Printer,LPT1:", "LPT1:"},
        {"Line Printer, LPT2:", "LPT2:"},        // one blank after the comma is skipped
        {"a,b,  c", " c"},                      // only one
        {"To File", "FILE:"},                   // from the printer's ports entry
        {"Unknown Printer", nullptr},
    };
    for (const auto &c : cases) {
        char buffer[282];
        // This local hides the fixture's port inside the loop; the comparison after the loop uses
        // the fixture's path.
        const char *port = prt_printer_port(c.device, buffer, sizeof buffer);
        if (c.port)
            EXPECT_STREQ(port, c.port) << c.device;
        else
            EXPECT_EQ(port, nullptr) << c.device;
    }
    char buffer[282];
    // The profile gives Line Printer two ports, SPOOL: under [devices] and the file path under
    // [PrinterPorts]. Expecting the path pins down that the second one wins.
    EXPECT_EQ(std::string(prt_printer_port("Line Printer", buffer, sizeof buffer)), port);
}

TEST_F(PrintFile, EachCopyIsTheFileUnchangedAndZeroCopiesWriteNothing)
{
    for (int32_t copies : {2, 0}) {
        // Without this, the output of the two-copy pass would still be there when the zero-copy
        // pass expects nothing.
        std::filesystem::remove(port);
        ASSERT_EQ(prt_send_file_to_port(rc, source.c_str(), "Line Printer", "report", copies, 0), 0u);
        // One copy is 19 bytes, so two give 38. For zero copies, an absent port file and an empty
        // one both pass.
        EXPECT_EQ(slurp(port), copies ? "line one\r\nline two\fline one\r\nline two\f" : "") << copies;
        EXPECT_TRUE(std::filesystem::exists(source));
    }
    // Deleted after printing when asked.
    ASSERT_EQ(prt_send_file_to_port(rc, source.c_str(), "Line Printer", "report", 1, 1), 0u);
    EXPECT_EQ(slurp(port), "line one\r\nline two\f");
    EXPECT_FALSE(std::filesystem::exists(source));
}

TEST_F(PrintFile, APortThatPrintsToAFileAsksForItsName)
{
    const std::string chosen = folder.file("chosen.prn");
    // The scripted answer serves one dialog only. The second send finds none left, which counts as
    // the user cancelling.
    win_script_dialog_text(chosen.c_str());
    ASSERT_EQ(prt_send_file_to_port(rc, source.c_str(), "To File", "report", 1, 0), 0u);
    EXPECT_EQ(slurp(chosen), "line one\r\nline two\f");

    // Cancelled: nothing is printed.
    EXPECT_EQ(prt_send_file_to_port(rc, source.c_str(), "To File", "report", 1, 0), 1848u);
}

TEST_F(PrintFile, WhatCannotBePrintedGives1848OnTheErrorStack)
{
    // The third case differs from a plain port lookup, where "a,b,  c" yields a port although no
    // such printer is in the profile: sending also needs a known printer.
    const struct {
        const char *what;
        std::string file;
        const char *device;
    } cases[] = {
        {"no such file", folder.file("missing.lis"), "Line Printer"},
        {"no port", source, "Unknown Printer"},
        {"a port but no printer", source, "Unknown Printer,LPT1:"},
        {"a port that cannot be written", source, "Line Printer,/nonexistent/folder/port"},
    };
    for (const auto &c : cases) {
        // Every case leaves one error behind, so without clearing, the count would be 2 by the
        // second case.
        caxerclear(rc->ca);
        EXPECT_EQ(prt_send_file_to_port(rc, c.file.c_str(), c.device, "report", 1, 0), 1848u) << c.what;
        // This must stop the test on failure, because the next line dereferences the newest error.
        ASSERT_EQ(caxernerrors(rc->ca), 1) << c.what;
        EXPECT_EQ(caxerget(rc->ca, -1)->code, 1848u) << c.what;
    }
    // The file is deleted when asked even when it could not be printed.
    EXPECT_EQ(prt_send_file_to_port(rc, source.c_str(), "Unknown Printer", "report", 1, 1), 1848u);
    // This check comes after the loop because three of the cases there still need the source file.
    EXPECT_FALSE(std::filesystem::exists(source));
}

}  // namespace
