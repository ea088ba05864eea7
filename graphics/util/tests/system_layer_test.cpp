// The version query, the stream wrappers and the trace printf's cap.
#include <gtest/gtest.h>

#include <string>

#include "hasquel.h"
#include "temporary_folder.h"

namespace {

// The numbers start at -1 so that the zeros expected in n[4] and n[5] prove a write. n[5] is not
// handed to vgvq, so its 0 can come only from vgvqa.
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
    // svged is indexed by the file type numbers svgest takes: type 4 appends ".cgm" in
    // DefaultExtensions, and type 24, one past the entry read here, appends nothing.
    EXPECT_STREQ(svged[4], "cgm");
    EXPECT_STREQ(svged[23], "all");
}

TEST(SystemLayer, TracePrintfCapsItsOutput) {
    TemporaryFolder folder;
    const std::string path = (folder.path() / "trace.txt").string();
    FILE *out = svgbfo(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    const std::string long_text(1500, 'x');
    // The 1500 letters alone exceed the cap, so the "|5" behind them is lost too. No newline gets
    // written, which is why the next format opens with one.
    EXPECT_EQ(svgprf(out, "%s|%d", long_text.c_str(), 5), 999);
    // The count is 1 + 4 + 1 + 2 + 1 + 1 + 1 = 11: newline, "page", blank, "-3", blank, "7",
    // newline.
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
    // A seek before the start is refused with a status, yet the stream stays open and still closes
    // with 0.
    EXPECT_EQ(svgbfs(in, -5, SEEK_SET), 0x9FFF0323u);
    EXPECT_EQ(svgbfc(in), 0u);
}

TEST(SystemLayer, CutAtTheLastDot) {
    // The last dot here lies in the directory part, and the cut happens there all the same. The
    // wrong length 99 is replaced by the 5 bytes left.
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

namespace {

TEST(SystemLayer, DefaultExtensions) {
    TemporaryFolder folder;
    const std::string existing = (folder.path() / "drawing").string();
    FILE *f = std::fopen(existing.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    char a_text[512], b_text[512];
    std::snprintf(a_text, sizeof a_text, "%s", existing.c_str());
    std::snprintf(b_text, sizeof b_text, "%s", "c:\\dir\\new");
    vgu_file_name a{a_text, 0}, b{b_text, -1};
    // With 1 as second argument an existing path is left alone. The later call with 0 appends
    // ".tif" to the very same path.
    svgest(4, 1, &a, &b);
    EXPECT_EQ(std::string(a_text), existing) << "an existing path without extension stays";
    EXPECT_STREQ(b_text, "c:\\dir\\new.cgm");
    EXPECT_EQ(b.length, -1);
    svgest(6, 0, &a, nullptr);
    EXPECT_EQ(std::string(a_text), existing + ".tif");
    // A length of -1 marks a terminated text and stays; a's length, 0 at first, becomes the new
    // count.
    EXPECT_EQ(a.length, static_cast<int32_t>(existing.size() + 4));

    char bare_a[32] = "name", bare_b[32] = "name", dotted[32] = "x\\name.qdf";
    vgu_file_name na{bare_a, -1}, nb{bare_b, -1}, nd{dotted, -1};
    svgess("zbd", 0, &na, &nb);
    EXPECT_STREQ(bare_a, "name.zbd");
    EXPECT_STREQ(bare_b, "name") << "record b keeps a bare name";
    svgess("zbd", 0, &nd, nullptr);
    EXPECT_STREQ(dotted, "x\\name.qdf");
    svgest(24, 0, &nd, nullptr);
    EXPECT_STREQ(dotted, "x\\name.qdf") << "no file type beyond the table";
}

TEST(SystemLayer, ExtensionOnly) {
    char text[] = "c:\\my.dir\\name.cgm";
    vgu_file_name name{text, 18};
    EXPECT_EQ(svgecu(&name), 0);
    EXPECT_STREQ(name.text, "cgm");
    // The directory "c:\my.dir\" takes 10 bytes, so the extension is moved down over "name" and
    // the record's pointer advances to it, within the caller's buffer.
    EXPECT_EQ(name.text, text + 10);
    EXPECT_EQ(name.length, 3);
    char plain[] = "picture.tif";
    vgu_file_name p{plain, -1};
    svgecu(&p);
    EXPECT_STREQ(p.text, "tif");
    EXPECT_EQ(p.text, plain);
}

} // namespace
