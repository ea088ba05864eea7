// The language data's file layer: directories from the variables, object names, writes that
// replace a file on close, line ends folded, and object sizes checked against the boot image.
#include "data_files.h"
#include "msb_format.h"

#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ulsm;

std::string contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DataFiles, DirectoriesAndNames)
{
    char buffer[64];
    setenv("ULSM_DIR", "D:", 1);
    EXPECT_EQ(data_directory_from_variable("ULSM_DIR", buffer, sizeof buffer), 2);
    EXPECT_STREQ(buffer, "D:");
    setenv("ULSM_DIR", "/data/nls", 1);
    EXPECT_EQ(data_directory_from_variable("ULSM_DIR", buffer, sizeof buffer), 10);
    EXPECT_STREQ(buffer, "/data/nls\\");
    EXPECT_EQ(data_directory_from_variable("ULSM_DIR", buffer, 9), -1) << "no room for the backslash";
    EXPECT_EQ(data_directory_from_variable("ULSM_DIR", buffer, 10), -1) << "no room for the terminator";
    unsetenv("ULSM_DIR");
    EXPECT_EQ(data_directory_from_variable("ULSM_DIR", buffer, sizeof buffer), -1);

    char name[8];
    data_object_name(2, 31, name);
    EXPECT_STREQ(name, "lx2001f");
    data_object_name(0, 1, name);
    EXPECT_STREQ(name, "lx00001");
}

TEST(DataFiles, WritesReplaceOnCloseAndLineEndsFold)
{
    TemporaryFolder folder("ulsmere-data");
    std::string dir = folder.str();
    DataFile *f = data_open_in(dir.c_str(), "new", ".nlb", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->replace_on_close) << "a file that does not exist is written directly";
    EXPECT_EQ(data_write("a\r\nb\rc\r", 1, 7, f), 7);
    EXPECT_EQ(data_close(f), 0);

    f = data_open_in(dir.c_str(), "new", ".nlb", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->replace_on_close);
    EXPECT_EQ(std::string(f->temporary_path), dir + "\\new.tmp");
    EXPECT_EQ(data_write("xyz", 3, 1, f), 1);
    EXPECT_EQ(contents(folder.file("new.nlb")), "a\r\nb\rc\r") << "the old file stays until the close";
    EXPECT_EQ(data_close(f), 0);
    EXPECT_EQ(contents(folder.file("new.nlb")), "xyz");

    std::ofstream(folder.file("lines.nlb"), std::ios::binary) << "a\r\nb\rc\r";
    setenv("KILVORAN", dir.c_str(), 1);
    unsetenv("ZQN_NLS32");
    f = data_open_file("lines", false);
    ASSERT_NE(f, nullptr) << "KILVORAN stands in for ZQN_NLS32";
    std::string read;
    for (uint16_t c; (c = data_read_char(f)) != 65535;)
        read += char(c);
    EXPECT_EQ(read, "a\nb\nc\n");
    EXPECT_EQ(data_close(f), 0);
    EXPECT_EQ(data_open_file("lines", true), nullptr) << "the profile folder is not set";
    EXPECT_EQ(data_open_in(dir.c_str(), "lines", ".nlb", "r+"), nullptr);
    EXPECT_EQ(data_open_in(dir.c_str(), nullptr, ".nlb", "rb"), nullptr);

    std::ofstream(folder.file("lxecalarabic.nlb"), std::ios::binary) << "cal";
    f = data_open_calendar_file("arabic", "rb", ".nlb");
    ASSERT_NE(f, nullptr);
    data_close(f);
    EXPECT_EQ(data_open_calendar_file(std::string(250, 'c').c_str(), "rb", ".nlb"), nullptr);
    unsetenv("KILVORAN");
    EXPECT_EQ(data_open_calendar_file("arabic", "rb", ".nlb"), nullptr);
}

TEST(DataFiles, ObjectSizesAndReadsAreCheckedAgainstTheBootImage)
{
    // A boot image of three entries: the boot itself, language 1 and character set 31.
    std::vector<unsigned char> boot(44 + 3 * 38, 0);
    uint16_t starts[] = {1, 2, 2, 3, 3, 3};   // languages, territories, sets, sorts, auxiliary, end
    for (int k = 0; k < 6; ++k)
        msb::put16(boot.data() + 18 + 2 * k, starts[k]);
    msb::put16(boot.data() + 44 + 38 + 2, 1);
    msb::put16(boot.data() + 44 + 38 + 4, 100);
    msb::put16(boot.data() + 44 + 76 + 2, 31);
    msb::put16(boot.data() + 44 + 76 + 4, 8);
    EXPECT_EQ(data_object_size("lx00001", boot.data(), boot.size()), 100);
    EXPECT_EQ(data_object_size("lx2001f", boot.data(), boot.size()), 8);
    EXPECT_EQ(data_object_size("lx9000a", boot.data(), boot.size()), 0) << "no kind 9";
    EXPECT_EQ(data_object_size("lx20002", boot.data(), boot.size()), 0);
    EXPECT_EQ(data_object_size("lx2001f", boot.data(), boot.size() - 1), 0) << "the entry runs past the image";
    msb::put16(boot.data() + 22, 0);
    msb::put16(boot.data() + 24, 60000);
    EXPECT_EQ(data_object_size("lx20005", boot.data(), boot.size()), 0) << "a range past the image";

    TemporaryFolder folder("ulsmere-objects");
    std::ofstream(folder.file("lx2001f.nlb"), std::ios::binary) << "1234567";
    char buffer[16];
    EXPECT_FALSE(data_read_object(boot.data(), boot.size(), 2, buffer, sizeof buffer,
                                  data_open_in(folder.str().c_str(), "lx2001f", ".nlb", "rb")))
        << "a file shorter than its directory entry";
    std::ofstream(folder.file("lx2001f.nlb"), std::ios::binary) << "12345678";
    EXPECT_TRUE(data_read_object(boot.data(), boot.size(), 2, buffer, sizeof buffer,
                                 data_open_in(folder.str().c_str(), "lx2001f", ".nlb", "rb")));
    EXPECT_FALSE(data_read_object(boot.data(), boot.size(), 2, buffer, 4,
                                  data_open_in(folder.str().c_str(), "lx2001f", ".nlb", "rb")))
        << "larger than the caller's buffer";
    EXPECT_FALSE(data_read_object(boot.data(), boot.size(), 3, buffer, sizeof buffer,
                                  data_open_in(folder.str().c_str(), "lx2001f", ".nlb", "rb")))
        << "an entry past the image";
}

}  // namespace
