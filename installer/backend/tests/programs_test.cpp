// Programs run from a command text split into arguments (never through a shell), libraries
// built here that register themselves, the launcher stamp, and dates checked against date(1).
#include "hollvard.h"
#include "hollvard_internal.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The tests run real programs, build small shared libraries with cc, stamp a made-up launcher
// file, and compare dates and system details with what commands print. Effects are read from
// files, since a return code alone wouldn't show that a program or a library entry ran. contents()
// gives a file's raw bytes, and an empty string when it can't be opened. The date and system tests
// change environment variables of the whole process and unset them at the end.
std::string contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST(CommandLines, AreSplitByThePlatformsQuotingRules)
{
    using V = std::vector<std::string>;
    // In the third case a backslash before a letter stays, a backslash and quote give a quote, and
    // two backslashes before a quote give one backslash while the quote still opens. In the
    // fourth, two quotes inside a quoted text give one quote.
    struct {
        const char *text;
        V args;
    } cases[] = {
        {"sh -c \"echo hi; exit 3\"", {"sh", "-c", "echo hi; exit 3"}},
        {"  \"C:\\Program Files\\a.exe\"  x  ", {"C:\\Program Files\\a.exe", "x"}},
        {"a b\\c \"d\\\"e\" f\\\\\"g h\"", {"a", "b\\c", "d\"e", "f\\g h"}},
        {"a \"\" \"x\"\"y\"", {"a", "", "x\"y"}},
        {"a $(rm -rf x) `id` ;ls", {"a", "$(rm", "-rf", "x)", "`id`", ";ls"}},
        {"", {}},
        {"\"unclosed", {"unclosed"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hollvard_split_command(c.text), c.args) << c.text;
}

class Programs : public ::testing::Test {
protected:
    TemporaryFolder folder{"hollvard-programs"};
};

TEST_F(Programs, AProgramsOutputGoesToItsFileAndNoShellSeesTheCommand)
{
    std::string out = folder.file("out.txt"), err = folder.file("err.txt");
    // The program ends with 3 and the call still returns 0: the result tells whether it could be
    // run, not how it ended. The sh here is named in the text itself.
    EXPECT_EQ(yvsdsp("sh -c \"echo hi; echo oops >&2; exit 3\"", out.c_str(), err.c_str()), 0);
    EXPECT_EQ(contents(out), "hi\n");
    EXPECT_EQ(contents(err), "oops\n");
    // Shell syntax in the text is only arguments of echo.
    std::string marker = folder.file("made-by-a-shell");
    EXPECT_EQ(yvsdsp(("echo x; touch " + marker).c_str(), out.c_str(), nullptr), 0);
    EXPECT_EQ(contents(out), "x; touch " + marker + "\n");
    EXPECT_FALSE(std::ifstream(marker).good());

    EXPECT_EQ(yvsdsp("/no/such/program", out.c_str(), nullptr), 29);
    // An output file that can't be made is a failure, even though the program exists.
    EXPECT_EQ(yvsdsp("true", folder.file("no/such/dir/out").c_str(), nullptr), 29);
    EXPECT_EQ(yvsdtas("/no/such/program"), 22);
    EXPECT_EQ(yvsdtas("true"), 0);
    std::string plain = folder.file("plain.txt");
    // The execute permission is set below but the content is no program, which gives 23, whereas a
    // missing file gives 22.
    std::ofstream(plain) << "not a program";
    run_command("chmod +x " + plain);
    EXPECT_EQ(yvsdtas(plain.c_str()), 23);
}

TEST_F(Programs, LibrariesRegisterThemselvesThroughTheirEntries)
{
    std::string source = folder.file("reg.c");
    // The register entry creates a file, which proves that it was called. The unregister entry
    // returns a negative number, to stand for failure.
    std::ofstream(source) << "#include <stdio.h>\n"
                             "long DllRegisterServer(void) { FILE *f = fopen(\"" + folder.file("registered") +
                                 "\", \"w\"); if (f) fclose(f); return 0; }\n"
                                 "long DllUnregisterServer(void) { return -2147467259L; }\n";
    std::string none = folder.file("none.c");
    std::ofstream(none) << "int nothing_here(void) { return 1; }\n";
    int status = -1;
    run_command("cc -shared -fPIC -o " + folder.file("reg.so") + " " + source + " && cc -shared -fPIC -o " +
                    folder.file("none.so") + " " + none,
                &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(yvsdtrx(folder.file("reg.so").c_str(), 1), 0);
    EXPECT_TRUE(std::ifstream(folder.file("registered")).good());
    // The last argument chooses the entry: 1 registers, 0 unregisters.
    EXPECT_EQ(yvsdtrx(folder.file("reg.so").c_str(), 0), 29) << "a failing result";
    EXPECT_EQ(yvsdtrx(folder.file("none.so").c_str(), 1), 29) << "no entry";
    EXPECT_EQ(yvsdtrx(folder.file("missing.so").c_str(), 1), 29);
}

TEST_F(Programs, TheLauncherIsStampedWithItsCodeAndVariable)
{
    // The marker starts at 100 and its eight characters end at 107. After the dot, the code field
    // starts at 109, eight further bytes at 112 and the variable at 120. The length is 168.
    std::string launcher = std::string(100, 'M') + "zqnxrun=.exe........V6PRGVAR" + std::string(40, '-');
    std::ofstream(folder.file("RUN.EXE"), std::ios::binary) << launcher;
    std::string path = folder.file("RUN.EXE");
    EXPECT_EQ(yvsddsb(path.c_str(), "TOOL", "ABC", "MYVAR"), 0);
    std::string stamped = contents(folder.file("TOOL.EXE"));
    ASSERT_EQ(stamped.size(), launcher.size());
    EXPECT_EQ(stamped.substr(109, 3), "ABC");
    EXPECT_EQ(stamped.substr(112, 8), std::string(8, '\0'));
    EXPECT_EQ(stamped.substr(120, 5), "MYVAR");
    // The variable's field is 21 bytes long, five for MYVAR and 16 of zeros. It runs past the
    // eight letters of the placeholder into 13 of the 40 dashes, which leaves 27.
    EXPECT_EQ(stamped.substr(125, 16), std::string(16, '\0'));
    EXPECT_EQ(stamped.substr(141), std::string(27, '-'));

    EXPECT_EQ(yvsddsb(path.c_str(), "TOOL", "ABC", ""), 0) << "an existing target stays";
    EXPECT_EQ(contents(folder.file("TOOL.EXE")), stamped);
    // The code has to fit its three-byte field, so four letters are refused.
    EXPECT_EQ(yvsddsb(path.c_str(), "NEW", "ABCD", "V"), 29);
    std::ofstream(folder.file("PLAIN.EXE"), std::ios::binary) << "no marker at all";
    // A file without the marker isn't an error, but nothing is made from it.
    EXPECT_EQ(yvsddsb(folder.file("PLAIN.EXE").c_str(), "OUT", "ABC", "V"), 0);
    EXPECT_FALSE(std::ifstream(folder.file("OUT.EXE")).good());
    std::ofstream(folder.file("BAD.EXE"), std::ios::binary) << "ZQNXRUN=.XYZ" << std::string(40, ' ');
    // A file without a marker would give 0, so this one is found in capitals too. What follows it
    // is not the expected text.
    EXPECT_EQ(yvsddsb(folder.file("BAD.EXE").c_str(), "OUT", "ABC", "V"), 23);
    std::ofstream(folder.file("EMPTY.EXE"), std::ios::binary);
    EXPECT_EQ(yvsddsb(folder.file("EMPTY.EXE").c_str(), "OUT", "ABC", "V"), 23);
}

TEST(Dates, BothTextFormsMatchDateAndTheSecondReadsBack)
{
    // The texts are in local time, so the zone is fixed to match the commands below.
    setenv("TZ", "UTC", 1);
    // The values include the epoch itself, whose hour 0 is written as 12 AM, and 951782400, which
    // is 29 February 2000.
    for (int32_t t : {0, 872296460, 951782400, 2000000000}) {
        // The longer form has 20 characters, and the 21st is for the terminator.
        char first[21], second[21];
        EXPECT_EQ(yvsddu(t, first, 1), 19);
        uint16_t length = yvsddu(t, second, 0);
        EXPECT_EQ(length, 20);
        EXPECT_EQ(yvsddl(t), length);
        std::string at = "@" + std::to_string(t);
        EXPECT_EQ(first + std::string("\n"), run_command("TZ=UTC date -d " + at + " +%Y.%m.%d.%H.%M.%S"));
        EXPECT_EQ(second + std::string("\n"), run_command("TZ=UTC LC_ALL=C date -d " + at + " '+%m/%d/%y %I:%M:%S %p'"));
        int32_t back = 0;
        EXPECT_EQ(yvsddp(&back, second), t) << second;
        EXPECT_EQ(back, t);
    }
    int32_t t = 0;
    // Years of two digits below 69 are this century's, so that what is written reads back.
    EXPECT_EQ(yvsddp(&t, "02/29/00 12:00:00 AM"), 951782400);
    // 69 is 1969, one year of 365 days before the epoch, so the time is negative: 365 times 86,400
    // is 31,536,000.
    EXPECT_EQ(yvsddp(&t, "01/01/69 12:00:00 AM"), -31536000);
    EXPECT_EQ(yvsddp(&t, "8/23/97 12:34:20 AM"), 872296460);
    // 12 AM is hour 0 and 12 PM is noon, so the same digits lie twelve hours apart. A month of one
    // digit is accepted too.
    EXPECT_EQ(yvsddp(&t, "8/23/97 12:34:20 PM"), 872296460 + 12 * 3600);
    int32_t now = 0, copy = 0;
    EXPECT_EQ(yvsdgd(&now), now);
    yvsddc(&copy, &now);
    EXPECT_EQ(copy, now);
    unsetenv("TZ");
}

TEST(SystemInformation, TheSystemIsWhatItsSettingSays)
{
    struct {
        const char *setting;
        const char *kind;
        uint32_t major, minor;
    } cases[] = {{nullptr, "nt", 4, 0}, {"win95 4.0", "win95", 4, 0}, {"nt 3.51", "nt", 3, 51}, {"dos", nullptr, 0, 0}};
    for (const auto &c : cases) {
        if (c.setting)
            setenv("QUENDAL_SYSTEM_VERSION", c.setting, 1);
        else
            unsetenv("QUENDAL_SYSTEM_VERSION");
        // No case expects 9, so a number left unwritten would show.
        uint32_t major = 9, minor = 9;
        if (c.kind) {
            EXPECT_STREQ(yvsdgos(), c.kind);
            EXPECT_EQ(yvsdos(&major, &minor), 0);
            EXPECT_EQ(major, c.major);
            EXPECT_EQ(minor, c.minor);
        } else {
            EXPECT_EQ(yvsdgos(), nullptr);
            EXPECT_EQ(yvsdos(&major, &minor), 29);
        }
    }
    unsetenv("QUENDAL_SYSTEM_VERSION");
    char name[256];
    uint32_t size = sizeof name;
    EXPECT_EQ(yvsdtgcn(name, &size), 0);
    EXPECT_EQ(name + std::string("\n"), run_command("hostname"));
    // One byte has no room for a name with its terminator.
    size = 1;
    EXPECT_EQ(yvsdtgcn(name, &size), 29);
    setenv("SYSTEMROOT", "C:\\WINNT", 1);
    char dir[260];
    EXPECT_EQ(yvsdtsr(dir), 0);
    EXPECT_STREQ(dir, "C:\\WINNT");
    EXPECT_EQ(yvsdwsd(dir), 0);
    EXPECT_STREQ(dir, "C:\\WINNT\\SYSTEM32");
    unsetenv("SYSTEMROOT");
    // Without the variable there is no default directory, and the call fails.
    EXPECT_EQ(yvsdtsr(dir), 29);
}

}  // namespace
