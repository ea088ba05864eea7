// Map files and file groups: groups read by the map reader and edited through the yvdxm*
// operations, written back under the "#Name" title, and the space a group needs per volume,
// rounded to the allocation unit that stat reports for the folder behind a drive letter.
#include "pendrax_model.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Drive Q: stands for a folder of this test program, set before anything reads the drives.
TemporaryFolder &drive_folder()
{
    static TemporaryFolder folder{"pendrax-drive-q"};
    return folder;
}
const bool drive_mapped = setenv("QUENDAL_DRIVE_Q", drive_folder().str().c_str(), 1) == 0;

const char kMap[] =
    "#Name Subgroup Source Destination Size Instantiate? Append? Compress? StartDisk TotalDisks Icon Group Item Command\n"
    "\n"
    "tools \"A\" \"disk1\\a.exe\" \"%HOME%\\bin\\a.exe\" 1000 true false true 1 1 0 \"Tools\" \"A\" \"a.exe\"\n"
    "      \"a\" \"disk1\\b.dll\" \"%HOME%\\bin\\b.dll\" 8192 false false never 1 1 0 \"\" \"\" \"\"\n"
    "      \"B\" \"disk1\\c.hlp\" \"%HOME%\\doc\\c.hlp\" 10 false true false 2 1 0 \"\" \"\" \"\"\n"
    "      \"A\" \"disk2\\d.txt\" \"%HOME%\\d.txt\" 5 false false false 2 1 0 \"\" \"\" \"\"\n"
    "\n"
    "docs \"\" \"disk2\\e.pdf\" \"%HOME%\\e.pdf\" 7 false false false 2 1 0 \"\" \"\" \"\"\n"
    "\n";

class MapFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drive_mapped);
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        std::ifstream in(std::string(ULSMERE_MSG_DIR) + "/yvnUS.MSB", std::ios::binary);
        std::ofstream(folder.file("yvnUS.MSB"), std::ios::binary) << in.rdbuf();
        ASSERT_EQ(chdir(folder.str().c_str()), 0);
        ASSERT_EQ(yvdxin(), 0);
    }
    void TearDown() override
    {
        yvdxfm(message);
        EXPECT_EQ(yvdxds(), 0);
        EXPECT_EQ(chdir(cwd), 0);
    }
    std::string read(const std::string &name)
    {
        std::ifstream in(folder.file(name), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string said()
    {
        std::string text = message ? message : "";
        yvdxfm(message);
        message = nullptr;
        return text;
    }
    static std::vector<std::string> taken(char **array, int count)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < count; ++i) {
            texts.push_back(array[i]);
            yvdxfm(array[i]);
        }
        yvdxfm(array);
        return texts;
    }
    std::string text_of(int32_t (*get)(yvdxmhandle *, const char *, const char *, uint16_t, char **, char **),
                        yvdxmhandle *map, const char *group, const char *subgroup, uint16_t index)
    {
        char *text = nullptr;
        int32_t status = get(map, group, subgroup, index, &text, &message);
        std::string copy = status ? "status " + std::to_string(status) : text ? text : "(none)";
        yvdxfm(text);
        return copy;
    }

    char cwd[4096];
    char *message = nullptr;
    TemporaryFolder folder{"pendrax-map"};
};

TEST_F(MapFiles, GroupsAreReadEditedAndWrittenUnderTheirTitle)
{
    std::ofstream(folder.file("prod.map"), std::ios::binary) << kMap;
    yvdxmhandle *map = yvdxml(folder.file("prod.map").c_str(), &message, 1);
    ASSERT_NE(map, nullptr) << said();
    char **names = nullptr;
    uint16_t count = 0;
    ASSERT_EQ(yvdxmgln(map, &names, &count, &message), 0);
    EXPECT_EQ(taken(names, count), (std::vector<std::string>{"tools", "docs"}));
    ASSERT_EQ(yvdxmsgln(map, "TOOLS", &names, &count, &message), 0);
    EXPECT_EQ(taken(names, count), (std::vector<std::string>{"A", "B", "A"})) << "a run counts once";
    ASSERT_EQ(yvdxmgn(map, "tools", "a", &count, &message), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(text_of(yvdxmgs, map, "tools", "A", 2), "disk2\\d.txt");
    EXPECT_EQ(text_of(yvdxmgz, map, "tools", "A", 1), "8192");
    EXPECT_EQ(text_of(yvdxmgp, map, "tools", "A", 1), "FALSE") << "never reads as no compression";
    EXPECT_EQ(text_of(yvdxmgi, map, "tools", "A", 0), "TRUE");
    EXPECT_EQ(text_of(yvdxmgs, map, "tools", "A", 3), "status 1015");
    EXPECT_EQ(said(), "The group has no such component.");
    EXPECT_EQ(text_of(yvdxmgs, map, "nothing", "A", 0), "status 1014");
    EXPECT_EQ(said(), "The map has no such group.");

    uint16_t index = 9;
    EXPECT_EQ(yvdxmi(map, "x:\\maps\\tools.map", "C", &index, "disk3\\f.ini", "%HOME%\\f.ini", "12", "3", "1", "0", "",
                     "", "", &message), 0);
    EXPECT_EQ(index, 0) << "a new subgroup goes at the group's end";
    EXPECT_EQ(yvdxmi(map, "x:\\maps\\tools.map", "a", &index, "disk3\\g.ini", "%HOME%\\g.ini", "3", "3", "1", "0", "",
                     "", "", &message), 0);
    EXPECT_EQ(index, 3) << "after the last component of its subgroup";
    EXPECT_EQ(yvdxmi(map, "x:\\maps\\extra.map", "", &index, "h", "%HOME%\\h", "1", "1", "1", "0", "", "", "", &message), 0);
    EXPECT_EQ(yvdxmd(map, "tools", "B", 0, &message), 0);
    EXPECT_EQ(yvdxmss(map, "docs", "", 0, "disk9\\e.pdf", &message), 0);
    ASSERT_EQ(yvdxms(map, &message), 0) << said();
    EXPECT_EQ(read("prod.map"),
              "#Name Subgroup Source        Destination        Size Instantiate? Append? Compress? StartDisk TotalDisks Icon Group   Item Command\n"
              "\n"
              "tools \"A\"      \"disk1\\a.exe\" \"%HOME%\\bin\\a.exe\" 1000 true         false   true              1          1    0 \"Tools\" \"A\"  \"a.exe\"\n"
              "      \"a\"      \"disk1\\b.dll\" \"%HOME%\\bin\\b.dll\" 8192 false        false   never             1          1    0 \"\"      \"\"   \"\"     \n"
              "      \"A\"      \"disk2\\d.txt\" \"%HOME%\\d.txt\"        5 false        false   false             2          1    0 \"\"      \"\"   \"\"     \n"
              "      \"a\"      \"disk3\\g.ini\" \"%HOME%\\g.ini\"        3 false        false   false             3          1    0 \"\"      \"\"   \"\"     \n"
              "      \"C\"      \"disk3\\f.ini\" \"%HOME%\\f.ini\"       12 false        false   false             3          1    0 \"\"      \"\"   \"\"     \n"
              "\n"
              "docs  \"\"       \"disk9\\e.pdf\" \"%HOME%\\e.pdf\"        7 false        false   false             2          1    0 \"\"      \"\"   \"\"     \n"
              "\n"
              "extra \"\"       \"h\"           \"%HOME%\\h\"            1 false        false   false             1          1    0 \"\"      \"\"   \"\"     \n"
              "\n");
    EXPECT_EQ(yvdxmr(map, &message), 0);

    // Read back, the written file gives the same groups; a file changed meanwhile is not written.
    map = yvdxml(folder.file("prod.map").c_str(), &message, 1);
    ASSERT_NE(map, nullptr) << said();
    ASSERT_EQ(yvdxmsgln(map, "tools", &names, &count, &message), 0);
    EXPECT_EQ(taken(names, count), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(text_of(yvdxmgp, map, "tools", "a", 1), "FALSE");
    EXPECT_EQ(yvdxmsz(map, "tools", "C", 0, "13", &message), 0);
    run_command("touch -d '2020-01-01 00:00:00' '" + folder.file("prod.map") + "'");
    std::string before = read("prod.map");
    EXPECT_EQ(yvdxms(map, &message), 1006);
    EXPECT_EQ(said(), "The file was changed by another program since it was read.");
    EXPECT_EQ(read("prod.map"), before);
    EXPECT_EQ(yvdxmr(map, &message), 0);
}

TEST_F(MapFiles, GroupSpaceIsRoundedToTheVolumeAllocationUnit)
{
    yvmmctx *context = yvmmst();
    yvnsspace *space = yvnsmk(context, nullptr, 57);
    uint32_t unit = uint32_t(std::strtoul(run_command("stat -f -c %S '" + drive_folder().str() + "'").c_str(), nullptr, 10));
    ASSERT_GT(unit, 0u);
    auto component = [&](const char *subgroup, const char *destination, uint32_t size) {
        return yvcmmd(context, yvsgmk(context, subgroup), yvsgmk(context, "/nowhere/source.bin"),
                      yvsgmk(context, destination), yvnmmk(context, size));
    };
    void *group = yvgpmk(context, yvvrmk(context, space, "g"), yvsgmk(context, ""), yvsgmk(context, ""), nullptr);
    yvgpac(context, space, group, component("A", "q:\\one.bin", 1000));
    yvgpac(context, space, group, component("", "q:\\two.bin", 8192));
    yvgpac(context, space, group, component("B", "q:\\three.bin", 1));
    yvgpac(context, space, group, component("A", "no-such-volume:\\four.bin", 100));

    void *subgroup = yvsgmk(context, "a"), *fallback = yvsgmk(context, "q:\\");
    void *needed = yvgpgs(context, space, group, subgroup, nullptr, 1);
    auto round = [&](uint32_t size) { return size % unit ? (size / unit + 1) * unit : size; };
    // One volume for q: (the 1,000 and 8,192 bytes, whole units each; subgroup B left out) and
    // the volume that does not exist counted, unrounded, under the empty default.
    EXPECT_EQ(yvvmce(context, needed), 2u);
    EXPECT_EQ(*static_cast<uint32_t *>(needed), round(1000) + round(8192) + 100);
    if (unit == 4096) {
        EXPECT_EQ(round(1000), 4096u);
        EXPECT_EQ(round(8192), 8192u);
    }
    void *defaulted = yvgpgs(context, space, group, nullptr, fallback, 1);
    EXPECT_EQ(yvvmce(context, defaulted), 1u) << "the missing volume counts under the default one";
    EXPECT_EQ(*static_cast<uint32_t *>(defaulted), round(1000) + round(8192) + round(1) + round(100));

    void *copy = yvgpcp(context, space, group);
    EXPECT_TRUE(yvgpsm(context, copy, group));
    yvgprf(context, copy);
    int walked = 0;
    while (yvgpyd(context, copy))
        ++walked;
    EXPECT_EQ(walked, 4);
    EXPECT_EQ(yvgpyd(context, copy) != nullptr, true) << "after the end the walk starts over";

    yvvmds(context, needed);
    yvvmds(context, defaulted);
    yvgpds(context, copy);
    yvgpds(context, group);
    yvsgds(context, subgroup);
    yvsgds(context, fallback);
    yvnsds(context, space, [](yvmmctx *c, void *name) { yvsgds(c, name); }, [](yvmmctx *, void *) {});
    yvmmds(context);
}

}  // namespace
