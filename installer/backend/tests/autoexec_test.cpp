// The start-up batch file: effective values through SET lines and references, adding and
// removing path items, and lines the change does not touch kept byte for byte.
#include "hollvard.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

class Autoexec : public ::testing::Test {
protected:
    TemporaryFolder folder{"hollvard-autoexec"};
    std::string path = folder.file("AUTOEXEC.BAT");
    void write(const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    std::string read()
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
};

TEST_F(Autoexec, EffectiveValues)
{
    struct Case { const char *file, *variable, *value; } cases[] = {
        // A name joined to its value by '=' adds no blank to the value.
        {"SET PATH=C:\\DOS\nSET PATH=%PATH%;C:\\APP\n", "path", "C:\\DOS;C:\\APP"},
        {"PATH C:\\DOS\nPATH = %path%;D:\\X\n", "PATH", "C:\\DOS;D:\\X"},
        {"@ECHO OFF\nset TEMP=C:\\TMP\n", "PATH", ""},
        {"PATH C:\\DOS\nPATH %PATH%;E:\\LAST", "PATH", "C:\\DOS;E:\\LAST"},
    };
    for (const Case &c : cases) {
        write(c.file);
        char value[1024];
        EXPECT_EQ(yvsdagv(c.variable, value, path.c_str()), 0) << c.file;
        EXPECT_STREQ(value, c.value) << c.file;
    }
    char value[1024];
    EXPECT_EQ(yvsdagv("PATH", value, folder.file("none.bat").c_str()), 20);
    // References that double the value each line stop at the value's size.
    std::string doubling = "PATH 0123456789abcdef0123456789abcdef\n";
    for (int i = 0; i < 8; ++i)
        doubling += "PATH %PATH%;%PATH%\n";
    write(doubling);
    EXPECT_EQ(yvsdagv("PATH", value, path.c_str()), 4);
}

TEST_F(Autoexec, AddingItems)
{
    write("@ECHO OFF\r\nPATH C:\\DOS\nSET TEMP=C:\\TMP\n");
    EXPECT_EQ(yvsdaaf("PATH", "D:\\BIN", ';', path.c_str()), 0);
    EXPECT_EQ(read(), "@ECHO OFF\r\nPATH C:\\DOS;D:\\BIN\nSET TEMP=C:\\TMP\n");
    EXPECT_EQ(yvsdacf("PATH", " d:\\bin ", ';', path.c_str()), 1);
    // An item that is there already is not added twice.
    EXPECT_EQ(yvsdaaf("PATH", "d:\\BIN", ';', path.c_str()), 0);
    EXPECT_EQ(read(), "@ECHO OFF\r\nPATH C:\\DOS;D:\\BIN\nSET TEMP=C:\\TMP\n");
    // A value that would reach 128 characters is refused and the file stays as it was.
    std::string before = read();
    EXPECT_EQ(yvsdaaf("PATH", ("E:\\" + std::string(120, 'L')).c_str(), ';', path.c_str()), 4);
    EXPECT_EQ(read(), before);
    EXPECT_EQ(yvsdaaf("LIB", "C:\\LIB", ';', path.c_str()), 0);
    EXPECT_EQ(read(), before + "LIB C:\\LIB\n");
    write("REM no end");
    EXPECT_EQ(yvsdasv("INCLUDE", "C:\\INC", path.c_str()), 0);
    EXPECT_EQ(read(), "REM no end\nINCLUDE C:\\INC\n");
}

TEST_F(Autoexec, RemovingItemsAndVariables)
{
    struct Case { const char *before, *after; } cases[] = {
        {"set PATH=%PATH%;D:\\BIN\n", ""},
        {"set PATH=C:\\DOS;D:\\BIN\n", "set PATH=C:\\DOS\n"},
        {"SET TEMP=C:\\TMP\nPATH D:\\bin;C:\\DOS\nREM D:\\BIN\n", "SET TEMP=C:\\TMP\nPATH C:\\DOS\nREM D:\\BIN\n"},
        {"PATH C:\\DOS\n", "PATH C:\\DOS\n"},
    };
    for (const Case &c : cases) {
        write(c.before);
        EXPECT_EQ(yvsdarf("PATH", "D:\\BIN", ';', path.c_str()), 0) << c.before;
        EXPECT_EQ(read(), c.after) << c.before;
    }
    write("SET PATH=C:\\DOS\nset TEMP=C:\\TMP \nPATH %PATH%;X\n");
    EXPECT_EQ(yvsdamv("path", path.c_str()), 0);
    EXPECT_EQ(read(), "set TEMP=C:\\TMP \n");
    EXPECT_EQ(yvsdamv("PATH", folder.file("none.bat").c_str()), 0);
    EXPECT_EQ(yvsdarf("PATH", "X", ';', folder.file("none.bat").c_str()), 0);
}

TEST_F(Autoexec, HoldersFollowReferencesOnce)
{
    write("PATH %PATH%;C:\\X\n");
    char **names = nullptr;
    uint16_t count = 0;
    EXPECT_EQ(yvsdacv("PATH", "C:\\X", ';', &names, &count, path.c_str()), 0);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(names[0], "PATH");
    yvtxfsa(names, count);
    write("SET TOOLS=C:\\X;%PATH%\nPATH C:\\DOS;%TOOLS%\n");
    EXPECT_EQ(yvsdacv("PATH", "c:\\x", ';', &names, &count, path.c_str()), 0);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(names[0], "TOOLS");
    yvtxfsa(names, count);
}

}  // namespace
