// The operating-system layer's file names, search path, clock and player.
#include "sde.h"

#include "ca_element.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Holds one common-area context for a test and destroys it at scope end, so whatever was allocated
// from it has to be given back before then.
struct Context {
    ca_context *c = caxcreate(nullptr);
    ~Context() { caxdestroy(c); }
    // Takes ownership of `text`: it is copied, then freed through the context that allocated it.
    // Null becomes "(null)", which keeps a null result distinct from an empty string.
    std::string take(char *text)
    {
        std::string s = text ? text : "(null)";
        if (text)
            c->free(c, text);
        return s;
    }
};

TEST(OsLayer, FileNamesComeApartAtTheLastSeparatorAndDot)
{
    Context x;
    // The rules differ when a dot is missing or leads: "dir/name" has no dot, so its extension is
    // the whole path, while ".profile" keeps its full name as base yet gives "profile" as
    // extension.
    const struct {
        const char *path, *file, *base, *extension;
    } cases[] = {
        {"c:\\src\\lib.qrl", "lib.qrl", "lib", "qrl"},
        {"/home/u/.profile", ".profile", ".profile", "profile"},
        {"dir/name", "name", "name", "dir/name"},
        {"a.b.c", "a.b.c", "a.b", "c"},
        {"", "(null)", "(null)", "(null)"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.path);
        EXPECT_EQ(x.take(sdefifilename(x.c, k.path)), k.file);
        EXPECT_EQ(x.take(sdefibasename(x.c, k.path)), k.base);
        EXPECT_EQ(x.take(sdefiextension(x.c, k.path)), k.extension);
    }
}

TEST(OsLayer, ASearchPathEndingInItsSeparatorHasAnEmptyLastElement)
{
    Context x;
    ca_list *list = sdefiparsepath(x.c, "/usr/lib;/opt/q;");
    ASSERT_NE(list, nullptr);
    // Two separators make three pieces; the last is the empty text after the final ";".
    ASSERT_EQ(calpnitems(x.c, list), 3);
    const char *expected[] = {"/usr/lib", "/opt/q", ""};
    for (int32_t i = 0; i < 3; ++i) {
        auto *e = reinterpret_cast<ca_element *>(calpitem(x.c, list, i));
        EXPECT_EQ(e->kind, CAELD_DIRECTORY);
        // An empty element may hold either null or "".
        EXPECT_STREQ(e->text ? e->text : "", expected[i]);
    }
    caelldestroy(x.c, list);
}

TEST(OsLayer, TheClockWrapsEveryTenThousandSecondsAndThePlayerNeverGoesThroughAShell)
{
    const uint32_t now = sdetmgtm();
    // 10,000 seconds are 10,000,000 ms, a value the clock itself never reaches.
    EXPECT_LT(now, 10000u * 1000u);
    TemporaryFolder dir("sde-player");
    const std::string marker = (dir.path() / "x").string();
    Context x;
    unsetenv("QT_PLAYER");
    EXPECT_EQ(sdeqtcreate(x.c), 0u);
    // The whole text is taken as one program's name: it names no program, and ";" starts nothing.
    const std::string text = "true; touch " + marker;
    setenv("QT_PLAYER", text.c_str(), 1);
    EXPECT_EQ(sdeqtcreate(x.c), SDEQT_ERR_NO_PLAYER);
    unsetenv("QT_PLAYER");
    // A shell would have run the touch and created the marker.
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

} // namespace
