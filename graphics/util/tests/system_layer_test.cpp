// The version query, the stream wrappers and the trace printf's cap.
#include <gtest/gtest.h>

#include <string>

#include "hasquel.h"
#include "temporary_folder.h"

namespace {

TEST(SystemLayer, VersionQuery) {
    const char *name = nullptr, *banner = nullptr;
    int16_t n[6] = {-1, -1, -1, -1, -1, -1};
    vgvq(&name, &n[0], &n[1], &n[2], &n[3], &n[4]);
    EXPECT_STREQ(name, "HFK");
    EXPECT_EQ(n[0], 2);
    EXPECT_EQ(n[1], 1);
    EXPECT_EQ(n[2], 12);
    EXPECT_EQ(n[3], 5);
    EXPECT_EQ(n[4], 0);
    vgvqa(&name, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &banner);
    EXPECT_STREQ(name, "HFK");
    EXPECT_EQ(n[5], 0);
    EXPECT_STREQ(banner, "Quendal Halmor Figure Kit");
    EXPECT_STREQ(svged[4], "cgm");
    EXPECT_STREQ(svged[23], "all");
}

TEST(SystemLayer, TracePrintfCapsItsOutput) {
    TemporaryFolder folder;
    const std::string path = (folder.path() / "trace.txt").string();
    FILE *out = svgbfo(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    const std::string long_text(1500, 'x');
    EXPECT_EQ(svgprf(out, "%s|%d", long_text.c_str(), 5), 999);
    EXPECT_EQ(svgprf(out, "\n%s %ld %lu\n", "page", -3L, 7UL), 11);
    EXPECT_EQ(svgbfc(out), 0u);

    FILE *in = svgbfo(path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    char line[2000];
    EXPECT_EQ(svgbfg(line, sizeof line, in), 0);
    EXPECT_EQ(std::string(line), std::string(999, 'x') + "\n");
    EXPECT_EQ(svgbfg(line, sizeof line, in), 0);
    EXPECT_STREQ(line, "page -3 7\n");
    EXPECT_EQ(svgbbr(in), EOF);
    EXPECT_EQ(svgbfg(line, sizeof line, in), 2) << "already at end of file";
    EXPECT_EQ(svgbfs(in, 0, SEEK_SET), 0u);
    EXPECT_EQ(svgbbr(in), 'x');
    EXPECT_EQ(svgbfs(in, -5, SEEK_SET), 0x9FFF0323u);
    EXPECT_EQ(svgbfc(in), 0u);
}

TEST(SystemLayer, CutAtTheLastDot) {
    char text[] = "c:\\my.dir\\name";
    vgu_file_name name{text, 99};
    EXPECT_EQ(svgecl(&name), 0);
    EXPECT_STREQ(text, "c:\\my");
    EXPECT_EQ(name.length, 5);
    char plain[] = "name";
    vgu_file_name unchanged{plain, -1};
    svgecl(&unchanged);
    EXPECT_STREQ(plain, "name");
    EXPECT_EQ(unchanged.length, -1);
    EXPECT_EQ(svgefi(), 1);
}

} // namespace
