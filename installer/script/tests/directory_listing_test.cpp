// Directories listed entry by entry, checked against what find(1) lists of the same tree.
#include "pendrax.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines(const std::string &command)
{
    std::vector<std::string> out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) {
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        out.push_back(line);
    }
    pclose(pipe);
    return out;
}

bool script_file(const std::string &name)
{
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), ::tolower);
    return tail == ".ins";
}

TEST(DirectoryListing, WalkFindsWhatFindFinds)
{
    TemporaryFolder folder{"pendrax-listing"};
    namespace fs = std::filesystem;
    const char *files[] = {"a/setup.ins", "a/SETUP2.INS", "a/readme.txt", "b/one.ins", "b/deep/two.ins",
                           "c/x.insx", "top.ins", "d/.hidden.ins"};
    for (const char *file : files) {
        fs::create_directories(fs::path(folder.file(file)).parent_path());
        std::ofstream(folder.file(file)) << file;
    }
    fs::create_directories(folder.file("empty"));
    yvmmctx *context = yvmmst();
    std::vector<std::string> walked;
    void *top = yvdrmk(context, folder.str().c_str());
    ASSERT_NE(top, nullptr);
    while (yvdrnx(context, top) == 0) {
        std::string name = yvsgrd(context, yvdrgn(context, top));
        EXPECT_NE(name, ".");
        EXPECT_NE(name, "..");
        if (!yvdrsd(context, top))
            continue;
        std::string sub = folder.file(name.c_str());
        void *inner = yvdrmk(context, sub.c_str());
        ASSERT_NE(inner, nullptr) << sub;
        while (yvdrnx(context, inner) == 0) {
            std::string entry = yvsgrd(context, yvdrgn(context, inner));
            if (!yvdrsd(context, inner) && script_file(entry)) {
                walked.push_back(sub + "/" + entry);
                EXPECT_EQ(*yvnmrd(context, yvdrgs(context, inner)), fs::file_size(walked.back()));
            }
        }
        yvdrds(context, inner);
    }
    yvdrds(context, top);
    std::vector<std::string> found =
        lines("find '" + folder.str() + "' -mindepth 2 -maxdepth 2 -type f -iname '*.ins'");
    std::sort(walked.begin(), walked.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(walked, found);
    EXPECT_EQ(found.size(), 4u);

    void *empty = yvdrmk(context, folder.file("empty").c_str());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(yvdrnx(context, empty), 23);
    EXPECT_EQ(yvdrgn(context, empty), nullptr);
    yvdrds(context, empty);

    void *one = yvdrmk(context, folder.file("c").c_str());
    EXPECT_EQ(yvdrnx(context, one), 0);
    EXPECT_STREQ(yvsgrd(context, yvdrgn(context, one)), "x.insx");
    EXPECT_EQ(yvdrnx(context, one), 23);
    yvdrds(context, one);

    EXPECT_EQ(yvdrmk(context, folder.file("missing").c_str()), nullptr);
    yvmmds(context);
}

}  // namespace
