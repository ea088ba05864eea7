// Single-file, directory and system actions under the retry protocol, in a temporary folder.
// Headless, a prompt that nobody answers is cancelled (8): a result other than 8 shows that no
// prompt was asked.
#include "pendrax.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Binary mode leaves line ends as they are on disk. A file that cannot be opened reads as an empty
// string, so a missing file and an empty one look alike here.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class SingleActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.context = yvmmst();
        ASSERT_EQ(yvininit(&session, nullptr), 0);
        context = session.context;
    }
    void TearDown() override
    {
        // Strings and record go back through the context, so the context is destroyed last.
        for (void *made : strings)
            yvsgds(context, made);
        yvinds(context, session.record);
        yvmmds(context);
    }
    // The fixture keeps each string made here and destroys it in TearDown, so a test can pass the
    // result straight into a call and must not destroy it itself.
    void *path(const std::string &text)
    {
        void *made = yvsgmk(context, text.c_str());
        strings.push_back(made);
        return made;
    }

    TemporaryFolder folder{"pendrax-single"};
    yvinsession session{};
    yvmmctx *context = nullptr;
    std::vector<void *> strings;
};

TEST_F(SingleActions, FilesAndFolders)
{
    // Starting from 7 shows that the 0 checked below was written by the call and not left over.
    int32_t exists = 7;
    EXPECT_EQ(yvsiex(context, &session, path(""), &exists, 0, 0, 0), 23) << "an empty path asks nothing";
    EXPECT_EQ(yvsiex(context, &session, path(folder.file("a.txt")), &exists, 0, 0, 0), 0);
    EXPECT_EQ(exists, 0);
    ASSERT_EQ(yvsitf(context, &session, path(folder.file("a.txt")), 0, 0, 0), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.file("a.txt")));

    // Each unnamed stream closes at the end of its statement, so both texts are on disk before the
    // copy. Their different contents show which file won.
    std::ofstream(folder.file("a.txt")) << "new";
    std::ofstream(folder.file("b.txt")) << "old";
    EXPECT_EQ(yvsicf(context, &session, nullptr, path(folder.file("a.txt")), path(folder.file("b.txt")), 0, 0, 0, 0,
                     0, 0, 0, 3),
              0);
    EXPECT_EQ(slurp(folder.file("b.txt")), "old") << "mode 3 keeps the file and asks nothing";
    EXPECT_EQ(yvsicf(context, &session, nullptr, path(folder.file("a.txt")), path(folder.file("b.txt")), 0, 0, 0, 0,
                     0, 0, 0, 1),
              0);
    EXPECT_EQ(slurp(folder.file("b.txt")), "new");

    // The folder has to exist before the move. The slash added to the destination below marks it
    // as a folder, so b.txt arrives as sub/b.txt.
    ASSERT_EQ(yvsimd(context, &session, path(folder.file("sub")), 0, 0, 0), 0);
    ASSERT_EQ(yvsimf(context, &session, nullptr, path(folder.file("b.txt")), path(folder.file("sub") + "/"), 0, 0, 0,
                     1),
              0);
    EXPECT_EQ(slurp(folder.file("sub/b.txt")), "new") << "a folder destination keeps the name";
    uint32_t size = 0;
    EXPECT_EQ(yvsisz(context, &session, path(folder.file("sub/b.txt")), &size, 0, 0, 0), 0);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(yvsirf(context, &session, nullptr, path(folder.file("sub/b.txt")), 0, 0, 0, 0), 0);
    // The folder is removed only after its one file is gone.
    EXPECT_EQ(yvsird(context, &session, path(folder.file("sub")), 0, 0, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.file("sub")));

    // A missing source, retries not permitted: its status at once, no prompt (which would be 8).
    int32_t status = yvsicf(context, &session, nullptr, path(folder.file("none.txt")), path(folder.file("c.txt")), 0,
                            0, 0, 1, 0, 0, 0, 1);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, 8);
}

TEST_F(SingleActions, ConfigurationSections)
{
    std::ofstream(folder.file("app.ini")) << "[first]\nlong=abcdefghij\n[second section]\nb=2\n";
    char buffer[64];
    // The names are stored one behind the other, each with its own ending null: "first" takes 5
    // characters plus the null, so the second name starts at offset 6.
    ASSERT_EQ(yvsiis(context, &session, path(folder.file("app.ini")), buffer, sizeof buffer, 0, 0, 0), 0);
    EXPECT_STREQ(buffer, "first");
    EXPECT_STREQ(buffer + 6, "second section");
    EXPECT_EQ(yvsiis(context, &session, path(folder.file("app.cfg")), buffer, sizeof buffer, 0, 0, 0), 23);

    // The value has ten characters and the buffer four. The size variable passes in the capacity,
    // and the status is 4, not the 8 of a cancelled prompt.
    char small[4];
    uint16_t size = sizeof small;
    EXPECT_EQ(yvsitm(context, &session, path("long"), path(folder.file("app.ini")), path("first"), small, &size, 0, 0,
                     0),
              4)
        << "too small a buffer ends at once, with no prompt";
}

}  // namespace
