// File versions from libraries built here by the cross compiler and resource compiler, read
// by our reader and checked against wrestool and python3-pefile; the overwrite decision.
#include "hollvard.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

class Versions : public ::testing::Test {
protected:
    static inline TemporaryFolder *folder = nullptr;
    static void SetUpTestSuite()
    {
        folder = new TemporaryFolder("hollvard-versions");
        build("demo", "4.0.1");
        build("seven", "7.3.2.1");
        build("seven_too", "7.3.2.1");
        build("eight", "8.0");
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    // A library whose version resource says `version`, made with windres and the cross gcc.
    static void build(const std::string &name, const std::string &version)
    {
        std::ofstream(folder->file(name + ".rc"))
            << "1 VERSIONINFO\nFILEVERSION 1,0,0,0\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n"
            << "  BLOCK \"040904b0\"\n  BEGIN\n   VALUE \"CompanyName\", \"Demo\"\n"
            << "   VALUE \"FileVersion\", \"" << version << "\"\n  END\n END\n"
            << " BLOCK \"VarFileInfo\"\n BEGIN\n  VALUE \"Translation\", 0x409, 1200\n END\nEND\n";
        std::ofstream(folder->file(name + ".c")) << "int demo_entry(void) { return 1; }\n";
        std::string d = folder->str() + "/" + name;
        int status = -1;
        std::string out = run_command("x86_64-w64-mingw32-windres " + d + ".rc -O coff -o " + d + ".res.o 2>&1 && "
                                      "x86_64-w64-mingw32-gcc -shared -o " + d + ".dll " + d + ".c " + d + ".res.o 2>&1",
                                      &status);
        ASSERT_EQ(status, 0) << out;
    }
    static std::string dll(const std::string &name) { return folder->file(name + ".dll"); }
};

TEST_F(Versions, OurReaderAgreesWithWrestoolAndPefile)
{
    char version[260];
    ASSERT_EQ(yvsdfv(dll("demo").c_str(), version), 0);
    EXPECT_STREQ(version, "4.0.1");
    int status = -1;
    std::string pefile = run_command(
        "/usr/bin/python3 -c \"import pefile,sys; pe=pefile.PE(sys.argv[1]); "
        "print([e for fi in pe.FileInfo[0] if fi.Key==b'StringFileInfo' for t in fi.StringTable "
        "for k,e in t.entries.items() if k==b'FileVersion'][0].decode())\" " + dll("demo"), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(pefile, "4.0.1\n");
    // wrestool hands out the raw version resource: its FileVersion text in UTF-16.
    std::string raw = run_command("wrestool -x --raw -t 16 " + dll("demo"), &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(raw.find(std::string("4\0.\0" "0\0.\0" "1\0", 10)), std::string::npos);

    int32_t older = -1;
    EXPECT_EQ(yvsdev(dll("demo").c_str(), "4.0.10", &older), 0);
    EXPECT_EQ(older, 0);
    EXPECT_EQ(yvsdev(dll("demo").c_str(), "4.1", &older), 0);
    EXPECT_EQ(older, 1);
    EXPECT_EQ(yvsdev(dll("demo").c_str(), "4.0.01", &older), 0);
    EXPECT_EQ(older, 0);
    EXPECT_EQ(yvsdfv(folder->file("demo.c").c_str(), version), 29);
    EXPECT_EQ(yvsdfv(folder->file("demo.res.o").c_str(), version), 29);
    EXPECT_EQ(yvsdfv(folder->file("none.dll").c_str(), version), 29);
}

TEST_F(Versions, OverwriteDecision)
{
    std::string d = folder->str();
    struct Case { const char *source, *target; int mode, write; } cases[] = {
        {"seven", "seven_too", 2, 0},  // equal versions keep the target
        {"eight", "seven", 2, 1},
        {"seven", "eight", 2, 0},
        {"seven", "demo.c", 2, 1},     // a target without a version is written
        {"demo.c", "seven", 2, 0},     // a source without one keeps the target
        {"seven", "absent", 3, 1},
        {"seven", "eight", 3, 0},
        {"seven", "eight", 1, 1},
    };
    for (const Case &c : cases) {
        auto ext = [](const char *n) { return std::string(n).find('.') == std::string::npos ? "dll" : ""; };
        EXPECT_EQ(yvflov(d.c_str(), "", c.source, ext(c.source), d.c_str(), "", c.target, ext(c.target), c.mode), c.write)
            << c.source << " over " << c.target << " mode " << c.mode;
    }
}

}  // namespace
