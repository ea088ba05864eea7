// File streams: whole-file buffering and its limits, lines, push-back, writing, key files and
// removal deferred to the close.
#include "hollvard.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

class FileStreams : public ::testing::Test {
protected:
    TemporaryFolder folder{"hollvard-streams"};
    std::string write(const std::string &name, const std::string &bytes)
    {
        std::ofstream(folder.file(name), std::ios::binary) << bytes;
        return folder.file(name);
    }
    std::string read(const std::string &name)
    {
        std::ifstream in(folder.file(name), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    int32_t open(yvflstream **s, const std::string &name, int buffered)
    {
        return yvflor(s, folder.str().c_str(), "", name.c_str(), "", buffered);
    }
};

TEST_F(FileStreams, LargeFilesAreReadStraightAndEmptyOnesEndAtOnce)
{
    write("big", std::string(70000, 'b'));
    write("empty", "");
    write("small", "xy");
    for (int buffered : {0, 1}) {
        yvflstream *s = nullptr;
        ASSERT_EQ(open(&s, "big", buffered), 0);
        // Only a stream reading straight from its file can push back before its first byte.
        EXPECT_EQ(yvfluc(s, 'q'), 0);
        char c = 0;
        EXPECT_EQ(yvflgc(s, &c), 0);
        EXPECT_EQ(c, 'q');
        yvflcl(s);
    }
    yvflstream *s = nullptr;
    ASSERT_EQ(open(&s, "empty", 1), 0);
    char c = 0;
    EXPECT_EQ(yvflgc(s, &c), 1);
    EXPECT_EQ(yvfluc(s, 'a'), 29);
    yvflcl(s);
    ASSERT_EQ(open(&s, "small", 1), 0);
    EXPECT_EQ(yvfluc(s, 'a'), 29);
    EXPECT_EQ(yvflgc(s, &c), 0);
    EXPECT_EQ(yvfluc(s, 'Z'), 0);
    EXPECT_EQ(yvflgc(s, &c), 0);
    EXPECT_EQ(c, 'Z');
    EXPECT_EQ(yvflgc(s, nullptr), 0);
    EXPECT_EQ(yvflgc(s, &c), 0);
    EXPECT_EQ(c, 'y');
    EXPECT_EQ(yvflgc(s, &c), 1);
    yvflcl(s);
}

TEST_F(FileStreams, MissingFilesLeaveNoStream)
{
    yvflstream *s = reinterpret_cast<yvflstream *>(1);
    EXPECT_NE(open(&s, "none", 1), 0);
    EXPECT_EQ(s, nullptr);
    s = reinterpret_cast<yvflstream *>(1);
    EXPECT_EQ(open(&s, "none", 0), 29);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(yvflow(&s, folder.str().c_str(), "no\\such", "x", "txt"), 29);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(yvflgc(nullptr, nullptr), 29);
    EXPECT_EQ(yvflcl(nullptr), 0);
    EXPECT_EQ(yvflfl(nullptr), 29);
}

TEST_F(FileStreams, LinesAreAlwaysTerminated)
{
    write("lines", "abc\n" + std::string(20, 'L') + "\nme\r\nxyz");
    for (int buffered : {0, 1}) {
        yvflstream *s = nullptr;
        ASSERT_EQ(open(&s, "lines", buffered), 0);
        char line[16];
        EXPECT_EQ(yvflgl(s, line, 10), 0);
        EXPECT_STREQ(line, "abc\n");
        std::memset(line, '#', sizeof line);
        EXPECT_EQ(yvflgl(s, line, 10), 2);
        EXPECT_STREQ(line, std::string(9, 'L').c_str());
        EXPECT_EQ(line[10], '#');
        EXPECT_EQ(yvflgl(s, line, 16), 0);
        EXPECT_STREQ(line, std::string(11, 'L').append("\n").c_str());
        EXPECT_EQ(yvflgl(s, line, 16), 0);
        EXPECT_STREQ(line, "me\n");
        EXPECT_EQ(yvflgl(s, line, 16), 1);
        EXPECT_STREQ(line, "xyz");
        EXPECT_EQ(yvflgl(s, line, 16), 1);
        EXPECT_STREQ(line, "");
        EXPECT_EQ(yvflgl(s, line, 1), 2);
        EXPECT_STREQ(line, "");
        yvflcl(s);
    }
}

TEST_F(FileStreams, WritesNumbersTextsAndPadding)
{
    yvflstream *s = nullptr;
    ASSERT_EQ(yvflow(&s, folder.str().c_str(), "", "out", "log"), 0);
    EXPECT_EQ(yvflwt(s, "abc", 6), 0);
    EXPECT_EQ(yvflpc(s, '|'), 0);
    EXPECT_EQ(yvflwt(s, "abc", 2), 0);
    EXPECT_EQ(yvflpw(s), 0);
    EXPECT_EQ(yvflp2(s, 70000), 0);
    EXPECT_EQ(yvflpw(s), 0);
    EXPECT_EQ(yvflp4(s, 4294967295u), 0);
    EXPECT_EQ(yvflpw(s), 0);
    EXPECT_EQ(yvflpe(s, 2147483647), 0);
    EXPECT_EQ(yvflpt(s, nullptr), 0);
    EXPECT_EQ(yvflpn(s), 0);
    EXPECT_EQ(yvflfl(s), 0);
    EXPECT_EQ(std::string(yvflgn(s)), "out");
    EXPECT_EQ(std::string(yvflge(s)), "log");
    EXPECT_EQ(std::string(yvflgf(s)), folder.str() + "\\out.log");
    EXPECT_EQ(yvflcl(s), 0);
    EXPECT_EQ(read("out.log"), "abc   |abc 4464 4294967295 2147483647\n");
    ASSERT_EQ(yvfloa(&s, folder.str().c_str(), "", "out", "log"), 0);
    yvflpt(s, "more\n");
    yvflcl(s);
    EXPECT_EQ(read("out.log"), "abc   |abc 4464 4294967295 2147483647\nmore\n");
    // A read stream takes no writes.
    ASSERT_EQ(open(&s, "out.log", 1), 0);
    EXPECT_EQ(yvflpc(s, 'x'), 29);
    yvflcl(s);
}

TEST_F(FileStreams, KeyFilesOpenAtTheValue)
{
    struct Case { const char *file; const char *key; const char *expected; } cases[] = {
        {"S I D =     \n", "SID", nullptr},
        {"S I D =   V1\n", "SID", "   V1\n"},
        {"other=1\n sid= V2", "S ID", " V2"},
        {"SID\nSID=\t\nSID=later\n", "sid", nullptr},
        {"", "SID", nullptr},
    };
    for (const Case &c : cases) {
        std::string path = write("keys.ora", c.file);
        char key[16];
        std::strcpy(key, c.key);
        yvflstream *s = yvflrf(key, path.c_str());
        EXPECT_EQ(std::string(key).find(' '), std::string::npos);
        if (!c.expected) {
            EXPECT_EQ(s, nullptr) << c.file;
            continue;
        }
        ASSERT_NE(s, nullptr) << c.file;
        EXPECT_EQ(std::string(yvflgn(s)), "keys");
        char rest[32];
        yvflgl(s, rest, sizeof rest);
        EXPECT_STREQ(rest, c.expected);
        yvflcl(s);
    }
    char key[] = "SID";
    EXPECT_EQ(yvflrf(key, folder.file("none").c_str()), nullptr);
}

TEST_F(FileStreams, RemovingAGuardedFileWaitsForTheClose)
{
    yvflstream *s = nullptr;
    ASSERT_EQ(yvflow(&s, folder.str().c_str(), "", "temp", "TXT"), 0);
    yvflpt(s, "x");
    std::string upper = folder.str();
    EXPECT_EQ(yvflrm(s, upper.c_str(), "", "TEMP", "txt", nullptr), 0);
    struct stat st {};
    EXPECT_EQ(stat(folder.file("temp.TXT").c_str(), &st), 0);
    yvflcl(s);
    EXPECT_NE(stat(folder.file("temp.TXT").c_str(), &st), 0);
    write("plain.txt", "y");
    EXPECT_EQ(yvflrm(nullptr, folder.str().c_str(), "", "plain", "txt", nullptr), 0);
    EXPECT_NE(stat(folder.file("plain.txt").c_str(), &st), 0);
}

}  // namespace
