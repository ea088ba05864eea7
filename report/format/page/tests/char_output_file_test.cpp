// The character-mode output file by destination: a file, an explicit file copied at the
// close, standard output, a printer and mail, a name that cannot be written, and a run context
// without the destination calls a report run installs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "page_fixture.h"
#include "sosd/sca_file.h"

namespace {

std::string read_file(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(CharOutput, ExplicitFileIsWrittenAndCopiedToTheDestinationAtClose)
{
    PageRun run;
    std::string explicit_name = run.folder.file("explicit.txt"), destination = run.folder.file("dest.txt");
    chr_output *out = nullptr;
    ASSERT_EQ(chr_open_output(run.rc, nullptr, CHR_DEST_FILE, destination.c_str(), 1, explicit_name.c_str(), &out), 0u);
    ASSERT_EQ(chr_open_output_file(run.rc, out), 0u);
    ASSERT_EQ(chr_write_bytes(run.rc, out, "TOTAL", 5), 0u);
    ASSERT_EQ(chr_write_char(run.rc, out, '\n'), 0u);
    uint32_t size = 0;
    ASSERT_EQ(chr_output_size(run.rc, out, &size), 0u);
    EXPECT_EQ(size, 6u);
    EXPECT_FALSE(std::filesystem::exists(destination));
    ASSERT_EQ(chr_close_output(run.rc, out), 0u);
    EXPECT_EQ(read_file(explicit_name), "TOTAL\n");
    EXPECT_EQ(read_file(destination), "TOTAL\n");
}

TEST(CharOutput, SystemOutputIsNeverOpenedOrClosed)
{
    PageRun run;
    chr_output *out = nullptr;
    ASSERT_EQ(chr_open_output(run.rc, nullptr, CHR_DEST_SYSTEM_OUTPUT, nullptr, 1, nullptr, &out), 0u);
    ASSERT_EQ(chr_open_output_file(run.rc, out), 0u);
    ASSERT_NE(out->file, nullptr);
    EXPECT_EQ(out->file->stream, stdout);
    uint32_t size = 12345;
    ASSERT_EQ(chr_output_size(run.rc, out, &size), 0u);
    struct stat st {};
    ASSERT_EQ(fstat(1, &st), 0);
    EXPECT_EQ(size, static_cast<uint32_t>(st.st_size));
    ASSERT_EQ(chr_close_output(run.rc, out), 0u);
    EXPECT_NE(fcntl(1, F_GETFD), -1);
    EXPECT_NE(std::fflush(stdout), EOF);
}

TEST(CharOutput, AnUnwritableNameGives1803WithTheName)
{
    PageRun run;
    std::string name = run.folder.file("missing/dir/out.txt");
    chr_output *out = nullptr;
    ASSERT_EQ(chr_open_output(run.rc, nullptr, CHR_DEST_FILE, name.c_str(), 1, nullptr, &out), 0u);
    EXPECT_EQ(chr_open_output_file(run.rc, out), 1803u);
    ASSERT_EQ(caxernerrors(run.rc->ca), 1);
    ca_error_entry *top = caxerget(run.rc->ca, -1);
    EXPECT_EQ(top->code, 1803u);
    ASSERT_EQ(top->nparams, 1);
    EXPECT_EQ(std::string(top->params[0]), name);
    EXPECT_EQ(chr_close_output(run.rc, out), 0u);
}

TEST(CharOutput, APrinterGetsATemporaryFileThatIsGoneAfterPrinting)
{
    PageRun run;
    // The printer lp7 writes what it is sent to a file as its port.
    const std::string port = run.folder.file("lp7.out"), profile = run.folder.file("printers.ini");
    std::ofstream(profile) << "[devices]\nlp7=PS,SPOOL:\n[PrinterPorts]\nlp7=PS," << port << ",15,45\n";
    setenv("WIN_PRINTERS", profile.c_str(), 1);
    chr_output *out = nullptr;
    ASSERT_EQ(chr_open_output(run.rc, nullptr, CHR_DEST_PRINTER, "lp7", 2, nullptr, &out), 0u);
    ASSERT_NE(out->file_name, nullptr);
    std::string written = out->file_name;
    EXPECT_EQ(std::filesystem::path(written).parent_path(), run.folder.path());
    EXPECT_EQ(std::filesystem::path(written).filename().string().substr(0, 3), "guq");
    ASSERT_EQ(chr_open_output_file(run.rc, out), 0u);
    ASSERT_EQ(chr_write_bytes(run.rc, out, "page one\f", 9), 0u);
    const uint32_t closed = chr_close_output(run.rc, out);
    unsetenv("WIN_PRINTERS");
    ASSERT_EQ(closed, 0u);
    EXPECT_EQ(read_file(port), "page one\fpage one\f");  // two copies
    EXPECT_FALSE(std::filesystem::exists(written));
}

TEST(CharOutput, MailWritesATemporaryAttachmentWithTheMailExtension)
{
    PageRun run;
    // Run control makes the attachment's name in the current folder.
    std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(run.folder.path());
    chr_output *out = nullptr;
    ASSERT_EQ(chr_open_output(run.rc, nullptr, CHR_DEST_MAIL, "ann@example.org", 1, nullptr, &out), 0u);
    ASSERT_NE(out->file_name, nullptr);
    std::string written = out->file_name;
    EXPECT_EQ(written.substr(0, 2), "mp");
    EXPECT_EQ(std::filesystem::path(written).extension().string(), ".lis");
    ASSERT_EQ(chr_open_output_file(run.rc, out), 0u);
    ASSERT_EQ(chr_write_bytes(run.rc, out, "page one\f", 9), 0u);
    ASSERT_EQ(chr_close_output(run.rc, out), 0u);  // no mail session: nothing is sent
    std::filesystem::remove(run.folder.path() / written);
    std::filesystem::current_path(here);
}

// A run context that no report run made has no one to print or mail the file at the close:
// such an output is refused at its open, a file is written as before.
TEST(CharOutput, WithoutTheRunsDestinationCallsNoPrinterOrMailOutputOpens)
{
    PageRun run;
    run.rc->destinations = nullptr;
    const struct {
        int32_t destination;
        const char *name;
        uint32_t opened;
    } cases[] = {{CHR_DEST_PRINTER, "lp7", 1809}, {CHR_DEST_MAIL, "ann@example.org", 1809}, {CHR_DEST_FILE, nullptr, 0}};
    const std::string file = run.folder.file("plain.txt");
    for (const auto &c : cases) {
        chr_output *out = nullptr;
        EXPECT_EQ(chr_open_output(run.rc, nullptr, c.destination, c.name ? c.name : file.c_str(), 1, nullptr, &out),
                  c.opened)
            << c.destination;
        EXPECT_EQ(out != nullptr, c.opened == 0) << c.destination;
        if (out) {
            EXPECT_EQ(chr_close_output(run.rc, out), 0u);
        }
    }
}
