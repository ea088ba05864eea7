// The operating-system layer: the module header as xxd shows it, the module search along the
// search path, file kinds, the default font, host commands, user-exit libraries, the editor
// on a private temporary file, and the catch-term scope.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "sif.h"

namespace {

// Runs the command through the shell and gathers its standard output only. A failed popen and a
// command that prints nothing both give an empty string, and the exit status is dropped, so
// callers can test only the text.
std::string command_output(const std::string &command)
{
    std::string out;
    FILE *p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    ::pclose(p);
    return out;
}

TEST(OsLayer, HeaderIsWrittenLittleEndianAsXxdShowsIt)
{
    forms_scratch scratch;
    module_writer writer;
    writer.add_piece();
    writer.append_zeros(1, 0x1234);
    const std::string path = writer.write(scratch.path("header.fmx"), 0, 141);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 4024 + 0x1234);
    // Groups of four keep the bytes in file order, so the mark 0x1b27 reads 271b0000, low byte
    // first.
    const std::string dump = command_output("xxd -l 32 -g 4 '" + path + "'");
    // The shell reports a missing xxd on standard error, which leaves the dump empty. The skip
    // leaves the test here, with the size (4024 + 4660 = 8684 bytes) already checked.
    if (dump.empty()) GTEST_SKIP() << "xxd is not available";
    // Mark 6951 (0x1b27), type 0, version 141 (0x8d), words 5 and 6, count - 1 = 1, sizes 0 and 0x1234.
    EXPECT_NE(dump.find("00000000: 271b0000 00000000 8d000000 00000000"), std::string::npos) << dump;
    EXPECT_NE(dump.find("00000010: 00000000 01000000 00000000 34120000"), std::string::npos) << dump;
    sif_header header;
    sif_header_init(&header, 1, 142);
    // The accessor counts the mark as word 2, so word 3 is the type given to sif_header_init and
    // word 7 is the sixth word of the dump above.
    EXPECT_EQ(sif_header_word(&header, 2), 6951u);
    EXPECT_EQ(sif_header_word(&header, 3), 1u);
    EXPECT_EQ(sif_header_word(&header, 7), 1u);
    EXPECT_EQ(sif_header_set_word(&header, 4, 1), 1);
    EXPECT_EQ(sif_header_size(), 4024u);
}

TEST(OsLayer, ModuleSearchFollowsThePath)
{
    forms_scratch scratch;
    const std::string a = scratch.path("a"), b = scratch.path("b");
    ::mkdir(a.c_str(), 0700);
    ::mkdir(b.c_str(), 0700);
    module_writer().form({}).write(b + "/orders.fmx");
    module_writer().form({}).write(b + "/orders.dat");
    ::setenv("MERROW45_PATH", (a + "; " + b).c_str(), 1);
    char path[513];
    // Folder a holds no module, so the hit in b shows that the search goes on past it and drops
    // the blank after the semicolon. 0 means found, 1 not found.
    EXPECT_EQ(sif_find_file(nullptr, "orders", SIF_FORM, SIF_RUNTIME, path, sizeof path, nullptr), 0);
    EXPECT_EQ(std::string(path), b + "/orders.fmx");
    // A name with its own extension is searched with that one only.
    EXPECT_EQ(sif_find_file(nullptr, "orders.dat", SIF_FORM, SIF_RUNTIME, path, sizeof path, nullptr), 0);
    EXPECT_EQ(std::string(path), b + "/orders.dat");
    // No orders.fmb exists, and the orders.fmx beside it is not taken in its place.
    EXPECT_EQ(sif_find_file(nullptr, "orders.fmb", SIF_FORM, SIF_RUNTIME, path, sizeof path, nullptr), 1);
    // Source files are not looked for along the path.
    EXPECT_EQ(sif_find_file(nullptr, "orders", SIF_FORM, SIF_SOURCE, path, sizeof path, nullptr), 1);
    // A directory naming a variable between percent signs searches that variable's folders.
    ::setenv("ORDERS_HOME", b.c_str(), 1);
    ::setenv("MERROW45_PATH", a.c_str(), 1);
    // MERROW45_PATH now names only the empty folder a, so this hit can come only through
    // ORDERS_HOME.
    EXPECT_EQ(sif_find_file(nullptr, "%ORDERS_HOME%/orders", SIF_FORM, SIF_RUNTIME, path, sizeof path, nullptr), 0);
    EXPECT_EQ(sif_find_file(nullptr, "%%/orders", SIF_FORM, SIF_RUNTIME, path, sizeof path, nullptr), 1);
    ::unsetenv("MERROW45_PATH");
    ::unsetenv("ORDERS_HOME");
}

TEST(OsLayer, ExtensionsKindsAndNames)
{
    const struct {
        int32_t type, kind;
        const char *extension;
    } cases[] = {{0, 2, "fmx"}, {0, 1, "fmt"}, {1, 2, "mmx"}, {2, 0, "qrl"}, {2, 5, "qra"}, {4, 9, "txt"}, {5, 0, "vbx"}, {9, 0, "fmb"}};
    for (const auto &k : cases) EXPECT_STREQ(sif_extension(k.type, k.kind), k.extension);
    EXPECT_EQ(sif_library_kind("a.mmx", SIF_RUNTIME), 1);
    EXPECT_EQ(sif_library_kind("a.lib", SIF_RUNTIME), 2);
    EXPECT_EQ(sif_library_kind("a.fmx", SIF_SOURCE), 3);
    char name[16];
    sif_strip_extension(name, sizeof name, "dir.v1/form");
    // The dot belongs to the folder name: only a dot after the last slash starts an extension.
    EXPECT_STREQ(name, "dir.v1/form");
    sif_strip_extension(name, sizeof name, "dir/form.fmx");
    EXPECT_STREQ(name, "dir/form");
    char number[32];
    EXPECT_EQ(sif_format_number(1.5, 20, number, sizeof number), 18u);
}

TEST(OsLayer, DefaultFontFromItsVariable)
{
    ::setenv("MERROW45_DEFAULTFONT", "face.10.*.BOLD", 1);
    sif_font font{};
    ASSERT_EQ(sif_default_font(nullptr, &font), 0);
    EXPECT_STREQ(font.face, "face");
    // The size is kept in hundredths: 10 in the text becomes 1000.
    EXPECT_EQ(font.size, 1000);
    EXPECT_EQ(font.weight, 7);
    EXPECT_EQ(font.mask, 0x100u | 0x2 | 0x4 | 0x10);
    ::setenv("MERROW45_DEFAULTFONT", "Mono.12.italic.heavy\"x", 1);
    sif_font other{};
    sif_default_font(nullptr, &other);
    // The third field, a star in the first text, is now italic and sets the style to 1.
    EXPECT_EQ(other.style, 1);
    EXPECT_EQ(other.weight, 0x8000);
    ::unsetenv("MERROW45_DEFAULTFONT");
    sif_font none{};
    EXPECT_EQ(sif_default_font(nullptr, &none), 1);
}

TEST(OsLayer, HostCommands)
{
    // Starts at 1 so that the 0 checked below must have been written by the call.
    int32_t show = 1;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(sif_host_command("", &show), 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Use the Windows Program Manager to execute operating system commands."),
              std::string::npos);
    EXPECT_EQ(show, 0);
    EXPECT_EQ(sif_host_command("exit 0", nullptr), 0);
    // Any failure is reduced to 1 here (exit 3 gives 1), while sif_run_and_wait and kafcal hand
    // back the command's own exit code.
    EXPECT_EQ(sif_host_command("exit 3", nullptr), 1);
    EXPECT_EQ(sif_run_and_wait("exit 5", 1), 5);
    EXPECT_EQ(kafcal("exit 7"), 7);
    EXPECT_EQ(kafcal(nullptr), 3);
    char text[] = "exit 9garbage";
    // The length of 6 cuts the text to "exit 9"; the rest must not reach the shell.
    EXPECT_EQ(ifzcal(text, 6), 9);
}

TEST(OsLayer, ApplicationLibraries)
{
    ::setenv("MERROW45_APPSLIBS", "\"one\" two  three", 1);
    char *names[4] = {};
    int32_t count = -1;
    // Success is 1 here, unlike the calls above that return 0 for it.
    ASSERT_EQ(sif_application_libraries(nullptr, names, 4, &count), 1);
    EXPECT_EQ(count, 3);
    // Names come back in upper case without their quotes, and the double blank before three makes
    // no empty name.
    EXPECT_STREQ(names[0], "ONE");
    EXPECT_STREQ(names[2], "THREE");
    EXPECT_EQ(names[3], nullptr);
    for (char *n : names) sif_free(n);
    char *room[2] = {};
    // Three names do not fit two places: the call fails as a whole with a count of 0 instead of
    // returning the first two.
    EXPECT_EQ(sif_application_libraries(nullptr, room, 2, &count), 0);
    EXPECT_EQ(count, 0);
    ::unsetenv("MERROW45_APPSLIBS");
}

TEST(OsLayer, UserExitsLoadOnlyFromTheProductFolder)
{
    forms_contexts f;
    ASSERT_TRUE(f.ready());
    forms_scratch scratch;
    // A library of the same name in the current folder is never loaded.
    char here[1024];
    // The current folder belongs to the whole process, so it is kept here and restored below for
    // the tests that follow.
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(::chdir(scratch.folder.c_str()), 0);
    { std::ofstream("quellit.so") << "not a library"; }
    ::setenv("QUENDAL_HOME", scratch.path("home").c_str(), 1);
    // The quellit.so just written to the current folder is plain text, and the home folder was
    // never created, so the lookup has to end with 0 and no library held.
    EXPECT_EQ(sif_locate_user_exit(f.common, "EXIT", 4), 0u);
    EXPECT_EQ(f.common->user_exit_library, nullptr);
    EXPECT_EQ(std::string(sif_user_exit_folder()).find(scratch.folder), 0u) << sif_user_exit_folder();
    ASSERT_EQ(::chdir(here), 0);
    ::unsetenv("QUENDAL_HOME");
}

TEST(OsLayer, EditorWorksOnAPrivateTemporaryFile)
{
    // The editor writes the file's mode into the file itself.
    ::setenv("MERROW45_EDITOR", "sh -c 'stat -c %a \"$0\" > \"$0\"'", 1);
    char *result = nullptr;
    size_t length = 0;
    ASSERT_EQ(sif_edit_text("abc", 3, &result, &length), 0);
    // The shell passes the file's name as $0 and empties the file before stat runs, so "abc" is
    // gone and only the mode is left: 600, read and write for the owner alone.
    EXPECT_EQ(std::string(result, length), "600\n");
    sif_free(result);
    ::setenv("MERROW45_EDITOR", "sed -i s/a/b/", 1);
    ASSERT_EQ(sif_edit_text("abc", 3, &result, &length), 0);
    // sed -i puts a new file in the old one's place, so the result has to be read back by name; a
    // descriptor kept open on the first file would still give "abc".
    EXPECT_EQ(std::string(result, length), "bbc");
    sif_free(result);
    ::unsetenv("MERROW45_EDITOR");
    void *table = nullptr;
    // The table is filled in even though the call returns 3, and the caller frees it.
    EXPECT_EQ(merrow_editor(nullptr, 1, -1, nullptr, &table), 3);
    ASSERT_NE(table, nullptr);
    sif_free(table);
    EXPECT_EQ(merrow_editor(nullptr, 1, 0, nullptr, &table), 0);
}

int32_t faulting_body(void *)
{
    // Raising the signal gives a fault without touching bad memory.
    std::raise(SIGSEGV);
    return 0;
}

TEST(OsLayerDeathTest, CatchTermEndsAFaultWithFour)
{
    // The threadsafe style starts the test program afresh for each death test instead of going on
    // from a fork of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(sif_guarded_run(1, &faulting_body, nullptr, nullptr), ::testing::ExitedWithCode(4), "");
    // With catching off the fault passes through untouched.
    EXPECT_EXIT(sif_guarded_run(0, &faulting_body, nullptr, nullptr),
                [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 4); }, "");
}

}  // namespace
