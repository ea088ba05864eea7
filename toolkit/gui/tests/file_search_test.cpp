// The product file search on a temporary tree: the search-path variable and its shorter
// fallback name, the language variants, subdirectories by kind, kinds without a path, the
// name-length and buffer limits, and refused kinds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "kolvane.h"
#include "kolvane_search.h"
#include "temporary_folder.h"

namespace fs = std::filesystem;

namespace {

class FileSearch : public ::testing::Test {
protected:
    TemporaryFolder folder{"kolvane-search"};
    // This is initialised from folder, so it has to be declared after it.
    fs::path root = folder.path();
    sl_search search{};
    sl_result result{};

    void SetUp() override
    {
        fs::create_directories(root / "one");
        fs::create_directories(root / "two" / "cue");
        // The value is copied because the setenv below may invalidate the pointer from getenv. The
        // optional keeps a variable that was unset apart from one that was empty.
        if (const char *language = std::getenv("NLS_LANG"))
            saved_language = language;
        setenv("NLS_LANG", "AMERICAN_AMERICA.US7ASCII", 1);
        ASSERT_EQ(slfindinit(&result, &search), 1);
        // Prefix and product make the variable's name: QDL_ with the first four letters of REPORTS
        // gives QDL_REPO, and the fallback takes two letters, QDL_RE.
        search.prefix = "QDL_";
        search.product = "REPORTS";
        // Three awkward entries: a blank that ends the first one after its folder, a folder that
        // does not exist, and a trailing backslash that must not be doubled in the result.
        std::string path = (root / "one").string() + " ignored;" + "\\nowhere;" + (root / "two").string() + "\\";
        setenv("QDL_REPO", path.c_str(), 1);
        unsetenv("QDL_RE");
    }
    void TearDown() override
    {
        slfinddispose(&search);
        unsetenv("QDL_REPO");
        unsetenv("QDL_RE");
        // Applications started later in this process read their language from it.
        if (saved_language)
            setenv("NLS_LANG", saved_language->c_str(), 1);
        else
            unsetenv("NLS_LANG");
    }
    std::optional<std::string> saved_language;
    void touch(const fs::path &p) { std::ofstream(p) << "x"; }
    // Runs one search and returns the path, or an empty string when nothing was found. The reason
    // for a failure stays in result.
    std::string find(int kind, const char *base, int language, int suffix = 0)
    {
        char buffer[512];
        int n = slfindfile(&result, &search, kind, base, language, suffix, buffer, sizeof buffer);
        // The count includes the closing zero, so the text is one shorter.
        return n > 0 ? std::string(buffer, size_t(n - 1)) : std::string();
    }
};

TEST_F(FileSearch, FindsAlongThePathWithBlanksEndingAnEntry)
{
    touch(root / "two" / "menu.res");
    EXPECT_EQ(find(1, "menu", 0), (root / "two" / "menu.res").string());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(slfindzLastStatus(&search), 0);
    // In SetUp the blank came after a folder's name and ended only that entry. Here it stands
    // first in the entry, so the search never reaches the second folder.
    setenv("QDL_REPO", ((root / "one").string() + "; " + (root / "two").string()).c_str(), 1);
    EXPECT_EQ(find(1, "menu", 0), "") << "an entry that begins with a blank ends the path";
}

TEST_F(FileSearch, LanguageVariantsFallBackInOrder)
{
    // Language 1 puts US, from AMERICAN_AMERICA, between the base name and the extension, and
    // tries that name before the plain one.
    touch(root / "one" / "menuUS.res");
    EXPECT_EQ(find(1, "menu", 1), (root / "one" / "menuUS.res").string())
        << "the language of the setting is US";
    fs::remove(root / "one" / "menuUS.res");
    touch(root / "one" / "menu.res");
    EXPECT_EQ(find(1, "menu", 1), (root / "one" / "menu.res").string());
    EXPECT_EQ(slfindzLastStatus(&search), SL_FOUND_LATER) << "found, but not under the first name";
    EXPECT_EQ(find(1, "other", 1), "");
    EXPECT_EQ(result.status, SL_NOT_FOUND);
}

TEST_F(FileSearch, ShorterVariableNameWhenTheLongOneIsMissing)
{
    // The shorter name counts only when the long one is missing, so SetUp's value has to go first.
    unsetenv("QDL_REPO");
    setenv("QDL_RE", (root / "one").c_str(), 1);
    touch(root / "one" / "fonts.ali");
    EXPECT_EQ(find(26, "fonts", 0), (root / "one" / "fonts.ali").string());
}

TEST_F(FileSearch, KindsWithSubdirectoriesAndWithoutAPath)
{
    touch(root / "two" / "cue" / "intro.ccb");
    // Kind 28 looks in the cue folder below an entry of the path, and not in the entry itself.
    EXPECT_EQ(find(28, "intro", 0), (root / "two" / "cue" / "intro.ccb").string());
    touch(root / "one" / "pic.tif");
    // The file does lie in a folder of the path, so an empty result shows that the path is not
    // used.
    EXPECT_EQ(find(27, "pic", 0), "") << "kind 27 looks only in the current directory";
    EXPECT_EQ(result.status, SL_NOT_FOUND);
}

TEST_F(FileSearch, HelpKindTriesHlpBeforeObd)
{
    touch(root / "one" / "guide.obd");
    EXPECT_EQ(find(12, "guide", 0), (root / "one" / "guide.obd").string());
    touch(root / "one" / "guide.hlp");
    // Both files exist by now, so this shows which name is preferred and not merely which one is
    // there.
    EXPECT_EQ(find(12, "guide", 0), (root / "one" / "guide.hlp").string());
}

TEST_F(FileSearch, RefusedArgumentsAndLimits)
{
    for (int kind : {-1, 36}) {
        EXPECT_EQ(find(kind, "menu", 0), "");
        EXPECT_EQ(result.status, SL_BAD_ARGUMENT) << kind;
    }
    EXPECT_EQ(find(1, "", 0), "");
    EXPECT_EQ(result.status, SL_BAD_ARGUMENT);
    // Without a search context the error is still reported through result, even with no buffer
    // given.
    EXPECT_EQ(slfindfile(&result, nullptr, 1, "menu", 0, 0, nullptr, 0), 0);
    EXPECT_EQ(result.status, SL_BAD_ARGUMENT);

    // 16 + "US" + ".res" is 22 characters: the longest name there is.
    touch(root / "one" / "abcdefghijklmnopUS.res");
    EXPECT_EQ(find(1, "abcdefghijklmnop", 1), (root / "one" / "abcdefghijklmnopUS.res").string());
    EXPECT_EQ(find(1, "abcdefghijklmnop", 1, 1), "") << "the suffix makes it 23";
    // A file that is merely absent would give SL_NOT_FOUND, so this status shows that the name was
    // refused for its length.
    EXPECT_EQ(result.status, SL_TOO_LONG);

    char small[8];
    // The file exists and its name is within the limit. The path does not fit eight characters,
    // and that gives the same status as a name that is too long.
    EXPECT_EQ(slfindfile(&result, &search, 1, "abcdefghijklmnop", 1, 0, small, sizeof small), 0);
    EXPECT_EQ(result.status, SL_TOO_LONG);
}

TEST(FileSearchInit, NullContextIsABadArgument)
{
    sl_result result{};
    EXPECT_EQ(slfindinit(&result, nullptr), 0);
    EXPECT_EQ(result.status, SL_BAD_ARGUMENT);
    slfinddispose(nullptr);
}

// A caller's own directories stand for the product's variable, which is then not read.
TEST_F(FileSearch, ACallersDirectoriesStandForThePathVariable)
{
    // Each folder holds only one of the two names. With language 0 the second case passes over
    // two, because menuUS.res is not a name it tries, and finds menu.res in one.
    touch(root / "one" / "menu.res");
    touch(root / "two" / "menuUS.res");
    const std::string one = (root / "one").string(), two = (root / "two").string();
    struct Case {
        std::string directories;
        int language;
        std::string expected;
    } cases[] = {
        {one, 0, one + "/menu.res"},
        {two + ";" + one, 0, one + "/menu.res"},
        {two + ";" + one, 1, two + "/menuUS.res"},  // the language's name first, in every directory
        {(root / "nowhere").string(), 0, ""},
        {"", 0, ""},  // QDL_REPO names both folders, but is not read
    };
    for (const Case &k : cases) {
        char buffer[512];
        const int n = slfindfilein(&result, &search, 1, "menu", k.language, 0, k.directories.c_str(), buffer,
                                   sizeof buffer);
        EXPECT_EQ(n > 0 ? std::string(buffer, size_t(n - 1)) : std::string(), k.expected) << k.directories;
    }
    EXPECT_EQ(find(1, "menu", 0), one + "/menu.res") << "the variable still serves slfindfile";
}

}  // namespace
