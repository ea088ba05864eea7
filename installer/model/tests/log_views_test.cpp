// The three views of an installation log, compared with what a small gawk splitter written
// from the log's marker rules makes of the same logs, and the views' files of each viewer.
#include "pendrax_model.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class LogViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.context = yvmmst();
        ASSERT_EQ(yvininit(&session, nullptr), 0);
        std::string log = folder.file("install.log");
        session.record->log_name = yvsgmk(session.context, log.c_str());
    }
    void TearDown() override
    {
        yvinds(session.context, session.record);
        yvmmds(session.context);
    }
    // Splits the log with the library and with gawk; gives the library's views.
    void split(const std::string &log, std::string views[3])
    {
        std::ofstream(folder.file("install.log"), std::ios::binary) << log;
        yvlvrecord *record = yvlvmk(&session);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(yvlvft(record, nullptr), 0);
        std::string command = "gawk -b -v S='" + folder.file("s.txt") + "' -v B='" + folder.file("b.txt") +
                              "' -v D='" + folder.file("d.txt") + "' -f '" + std::string(QUENDAL_TEST_DIR) + "/tests/log_views.awk' '" +
                              folder.file("install.log") + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const char *expected[] = {"s.txt", "b.txt", "d.txt"};
        for (int view = 0; view < 3; ++view) {
            char path[260];
            ASSERT_EQ(yvlvln(record, view, path), 0);
            views[view] = slurp(path);
            // An empty log makes no record for gawk, hence no file: both views are empty.
            EXPECT_EQ(views[view], slurp(folder.file(expected[view]))) << "view " << view << " of\n" << log;
        }
        yvlvds(record);
        yvsdfm(record);
    }
    TemporaryFolder folder{"pendrax-logviews"};
    yvinsession session{};
};

TEST_F(LogViews, ViewsMatchTheSplitter)
{
    const struct {
        const char *log;
        const char *summary, *brief, *detailed;
    } cases[] = {
        {"one $<<bshort>>$ two $<<dlong and full>>$ three\n", "", "one short two  three\n",
         "one  two long and full three\n"},
        {"cost $5 and $<<x and $$<<b end\n", "", "cost $5 and $<<x and $$<<b end\n", "cost $5 and $<<x and $$<<b end\n"},
        {"$s$   word\nplain\n", "word\n", "   word\nplain\n", "   word\nplain\n"},
        {"$s$ a $<<bB>>$ $<<dD>>$ c\n$s$\tx > y >> z\n", "a B  c\nx > y >> z\n", " a B  c\n\tx > y >> z\n",
         " a  D c\n\tx > y >> z\n"},
        {"$<<bopen to the end", "", "open to the end", ""},
        {"", "", "", ""},
        {"$s$$<<bonly brief>>$\n", "only brief\n", "only brief\n", "\n"},
    };
    for (const auto &c : cases) {
        std::string views[3];
        split(c.log, views);
        EXPECT_EQ(views[0], c.summary) << c.log;
        EXPECT_EQ(views[1], c.brief) << c.log;
        EXPECT_EQ(views[2], c.detailed) << c.log;
    }
}

TEST_F(LogViews, LongLinesAreBroken)
{
    std::string views[3];
    split(std::string(1200, 'x') + "\n" + "$s$" + std::string(600, 'y') + "\n", views);
    std::string expected_brief = std::string(510, 'x') + "\n" + std::string(510, 'x') + "\n" + std::string(180, 'x') +
                                 "\n" + std::string(510, 'y') + "\n" + std::string(90, 'y') + "\n";
    EXPECT_EQ(views[1], expected_brief) << "1200 characters are three lines";
    EXPECT_EQ(views[0], std::string(510, 'y') + "\n" + std::string(90, 'y') + "\n");
}

TEST_F(LogViews, EachViewerHasFilesOfItsOwn)
{
    std::ofstream(folder.file("install.log"), std::ios::binary) << "$<<bfirst>>$\n";
    yvlvrecord *one = yvlvmk(&session), *two = yvlvmk(&session);
    ASSERT_TRUE(one && two);
    ASSERT_EQ(yvlvft(one, nullptr), 0);
    std::ofstream(folder.file("other.log"), std::ios::binary) << "$<<bsecond>>$\n";
    ASSERT_EQ(yvlvft(two, folder.file("other.log").c_str()), 0);
    char first[260], second[260];
    ASSERT_EQ(yvlvln(one, 1, first), 0);
    ASSERT_EQ(yvlvln(two, 1, second), 0);
    EXPECT_STRNE(first, second);
    EXPECT_EQ(slurp(first), "first\n");
    EXPECT_EQ(slurp(second), "second\n");
    EXPECT_EQ(std::string(first).find(folder.str()), 0u) << "beside the log";
    EXPECT_EQ(yvlvln(one, 3, first), 2);
    char log[260];
    ASSERT_EQ(yvlvdn(one, log), 0);
    EXPECT_EQ(std::string(log), folder.file("install.log"));
    yvlvds(one);
    yvlvds(two);
    EXPECT_NE(access(first, F_OK), 0);
    yvsdfm(one);
    yvsdfm(two);
}

}  // namespace
