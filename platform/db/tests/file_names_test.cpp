// The file-name services: split, compose, expand.
#include <gtest/gtest.h>

#include <cstdlib>

#include "db.h"

namespace {

TEST(FileNames, SplitAcceptsEitherSeparator) {
    struct Case { const char *in, *dir, *base, *ext; };
    // The directory keeps its trailing separator, backslashes turned into slashes. Only a dot
    // inside the last component splits off an extension, so a.b in a path and the leading dot of
    // .profile do not.
    const Case cases[] = {{"c:\\reports\\emp.rdf", "c:/reports/", "emp", "rdf"},
                          {"/tmp/a.b/c", "/tmp/a.b/", "c", ""},
                          {"x.tar.gz", "", "x.tar", "gz"},
                          {".profile", "", ".profile", ""},
                          {"", "", "", ""}};
    for (const Case &c : cases) {
        char dir[64], base[64], ext[64];
        ASSERT_EQ(upifns(c.in, dir, base, ext), 0);
        EXPECT_STREQ(dir, c.dir) << c.in;
        EXPECT_STREQ(base, c.base) << c.in;
        EXPECT_STREQ(ext, c.ext) << c.in;
    }
}

TEST(FileNames, ComposeAddsSeparatorAndExtension) {
    char out[512];
    EXPECT_EQ(upifnc(nullptr, 0, "emp", "pdf", "", out, sizeof out), 7);
    EXPECT_STREQ(out, "emp.pdf");
    // With 0 as second argument the name's own lis stays; with 1, as below, pdf replaces it.
    upifnc(nullptr, 0, "emp.lis", "pdf", "out\\dir", out, sizeof out);
    EXPECT_STREQ(out, "out/dir/emp.lis");
    upifnc(nullptr, 1, "emp.lis", "pdf", "/o/", out, sizeof out);
    EXPECT_STREQ(out, "/o/emp.pdf");
    char small[4];
    // emp.pdf needs eight bytes with its terminator; four give -1 and an empty string, not a cut
    // name.
    EXPECT_EQ(upifnc(nullptr, 0, "emp", "pdf", "", small, sizeof small), -1);
    EXPECT_STREQ(small, "");
}

TEST(FileNames, ExpandsEnvironmentReferences) {
    setenv("UPI_TEST_HOME", "/opt/q", 1);
    // Cleared in case the caller's environment has it.
    unsetenv("UPI_TEST_UNSET");
    char out[4088];
    int n = -1;
    const char *text = "%UPI_TEST_HOME%/bin;%UPI_TEST_UNSET%;100%%;%open";
    ASSERT_EQ(upifnx(nullptr, text, -1, out, sizeof out, &n), 0);
    EXPECT_STREQ(out, "/opt/q/bin;;100%;%open");
    // 10 for /opt/q/bin, 2 semicolons, 4 for 100%, 1 semicolon, 5 for the unclosed %open kept as
    // written; no terminator.
    EXPECT_EQ(n, 22);
    char small[5];
    EXPECT_EQ(upifnx(nullptr, text, -1, small, sizeof small, &n), -1);
}

}  // namespace
