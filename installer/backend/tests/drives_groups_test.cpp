// Drives over mapped folders (space against stat -f, names found without regard to case,
// labels, diskette walk, shares and their connections), program items in the shell's groups
// as .desktop entries read back by desktop-file-validate's peer, and copies from numbered mock
// disks and in pieces across them.
#include "hollvard.h"
#include "drives.h"
#include "lzw_encoder.h"
#include "run_command.h"
#include "shell.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::string contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class Drives : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            sys_drive_map(letter, nullptr, SYS_DRIVE_FIXED);
    }
    void TearDown() override { SetUp(); }
    std::string dir(const std::string &name)
    {
        std::string path = folder.file(name);
        mkdir(path.c_str(), 0755);
        return path;
    }
    TemporaryFolder folder{"hollvard-drives"};
};

TEST_F(Drives, SpaceAndClusterSizeAreThoseOfTheDrivesFileSystem)
{
    ASSERT_EQ(sys_drive_map('C', dir("c").c_str(), SYS_DRIVE_FIXED), 0);
    uint32_t free_bytes = 0, cluster = 0;
    ASSERT_EQ(yvsdfs("C:\\ANY\\PATH", &free_bytes), 0);
    ASSERT_EQ(yvsdbs("c:\\", &cluster), 0);
    EXPECT_EQ(std::to_string(cluster) + "\n", run_command("stat -f -c %S " + folder.str()));
    unsigned long long blocks = std::stoull(run_command("stat -f -c %a " + folder.str()));
    unsigned long long expected = blocks * cluster;
    // More than 4 GB reads as the most 32 bits hold, never as the remainder.
    if (expected > UINT32_MAX)
        EXPECT_EQ(free_bytes, UINT32_MAX);
    else
        EXPECT_NEAR(double(free_bytes), double(expected), 64.0 * 1024 * 1024);
    EXPECT_EQ(yvsdfs("Q:\\", &free_bytes), 29);

    uint32_t mask = 0;
    EXPECT_EQ(yvsddmd(&mask), 0);
    EXPECT_EQ(mask, 1u << 2);
    int32_t removable = 7;
    ASSERT_EQ(sys_drive_map('E', dir("cdrom").c_str(), SYS_DRIVE_CDROM), 0);
    EXPECT_EQ(yvsdvrm("E:\\SETUP", &removable), 0);
    EXPECT_EQ(removable, 1);
    EXPECT_EQ(yvsdvrm("C:\\", &removable), 0);
    EXPECT_EQ(removable, 0);
    EXPECT_EQ(yvsdvrm("Q:\\", &removable), 29);
    char root[8] = "c:\\", kind[32];
    EXPECT_EQ(yvsddft(root, kind), 0);
    EXPECT_STREQ(root, "C:\\");
    EXPECT_GT(std::strlen(kind), 0u);
}

TEST_F(Drives, PathsOnADriveAreFoundWithoutRegardToCase)
{
    std::string c = dir("c");
    mkdir((c + "/Program Files").c_str(), 0755);
    std::ofstream(c + "/Program Files/ReadMe.TXT") << "found";
    ASSERT_EQ(sys_drive_map('C', c.c_str(), SYS_DRIVE_FIXED), 0);
    int32_t exists = 0;
    EXPECT_EQ(yvsdex("c:\\PROGRAM FILES\\readme.txt", &exists), 0);
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(yvsdex("C:/program files/README.TXT", &exists), 0);
    EXPECT_EQ(exists, 1);
    yvflstream *stream = nullptr;
    ASSERT_EQ(yvflow(&stream, "C:", "\\PROGRAM FILES\\", "NEW", "TXT"), 0);
    yvflpt(stream, "made");
    yvflcl(stream);
    EXPECT_EQ(contents(c + "/Program Files/NEW.TXT"), "made");
}

TEST_F(Drives, LabelsDisketteDrivesAndTheDiskRoot)
{
    ASSERT_EQ(sys_drive_map('D', dir("d").c_str(), SYS_DRIVE_FIXED), 0);
    ASSERT_EQ(sys_drive_map('F', dir("f").c_str(), SYS_DRIVE_REMOVABLE), 0);
    ASSERT_EQ(sys_drive_set_label('F', "Product Disk"), 0);
    char root[4] = "";
    EXPECT_EQ(yvsddgv("PRODUCT disk", root), 0);
    EXPECT_STREQ(root, "F:\\");
    EXPECT_EQ(yvsddgv("No Such Label", root), 24);

    ASSERT_EQ(sys_drive_map('A', dir("a").c_str(), SYS_DRIVE_REMOVABLE), 0);
    ASSERT_EQ(sys_drive_map('B', dir("b").c_str(), SYS_DRIVE_REMOVABLE), 0);
    char walk[4] = "";
    EXPECT_EQ(yvsdfd(walk), 2);
    EXPECT_STREQ(walk, "A:\\");
    EXPECT_EQ(yvsdfd(walk), 2);
    EXPECT_STREQ(walk, "B:\\");
    EXPECT_EQ(yvsdfd(walk), 0);
    EXPECT_STREQ(walk, "");

    EXPECT_STREQ(yvsdfwd(), "A:\\");
    yvsdud("D:\\");
    EXPECT_STREQ(yvsdfwd(), "D:\\");
    yvsdud("");
    EXPECT_STREQ(yvsdfwd(), "D:\\");
    yvsdud("A:\\");
}

TEST_F(Drives, SharesAreFoundConnectedOrConnectedAnew)
{
    ASSERT_EQ(sys_share_add("SRV", "VOL", dir("vol").c_str()), 0);
    ASSERT_EQ(sys_share_add("SRV", "CLIENTS", dir("clients").c_str()), 0);
    ASSERT_EQ(sys_share_connect('X', "\\\\SRV\\VOL"), 0);
    char *remote = nullptr;
    EXPECT_EQ(yvsdtngu("X:\\APPS\\BIN", &remote), 0);
    EXPECT_STREQ(remote, "\\\\SRV\\VOL\\APPS\\BIN");
    yvsdfm(remote);
    EXPECT_EQ(yvsdtngu("Q:\\", &remote), 29);
    EXPECT_EQ(yvsdtngu(nullptr, &remote), 29);

    char root[4] = "";
    EXPECT_EQ(yvsdtnac("srv", "vol", root), 0);
    EXPECT_STREQ(root, "x:\\") << "a letter connected to the share already";
    ASSERT_EQ(sys_drive_map('Z', dir("z").c_str(), SYS_DRIVE_FIXED), 0);
    root[0] = '\0';
    EXPECT_EQ(yvsdtnac("SRV", "CLIENTS", root), 0);
    EXPECT_STREQ(root, "y:\\") << "z: is taken";
    char kind[32];
    std::strcpy(root, "y:\\");
    EXPECT_EQ(yvsddft(root, kind), 0);
    EXPECT_STREQ(kind, "remote");
    char fixed[4] = "Z:\\";
    EXPECT_EQ(yvsdtnac("SRV", "CLIENTS", fixed), 29) << "only the given letter, and it is in use";
    root[0] = '\0';
    EXPECT_EQ(yvsdtnac("SRV", "NOSUCH", root), 29);
}

// ---- Program groups ----

class Groups : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QUENDAL_PROGRAM_GROUPS", folder.str().c_str(), 1);
        setenv("QUENDAL_SHELL_VERSION", "4.0", 1);
        sys_shell_forget();
    }
    void TearDown() override
    {
        unsetenv("QUENDAL_PROGRAM_GROUPS");
        unsetenv("QUENDAL_SHELL_VERSION");
        unsetenv("QUENDAL_SYSTEM_VERSION");
        sys_shell_forget();
    }
    std::vector<std::string> recorded()
    {
        std::vector<std::string> out;
        char command[2048];
        for (size_t i = 0; sys_shell_recorded(i, command, sizeof command) == 0; ++i)
            out.emplace_back(command);
        return out;
    }
    struct Form {
        int32_t icon = 3;
        char group[200], item[200], command[400];
        yvsd_read_form form;
        Form(const char *g, const char *i, const char *c)
        {
            std::strcpy(group, g);
            std::strcpy(item, i);
            std::strcpy(command, c);
            form = {0, 0, &icon, group, item, command};
        }
    };
    TemporaryFolder folder{"hollvard-groups"};
};

TEST_F(Groups, ItemsAreAddedWithTheFieldsOfTheirCommandText)
{
    using V = std::vector<std::string>;
    struct {
        const char *command;
        V sent;
    } cases[] = {
        {"C:\\APP\\RUN.EXE -x",
         {"[CreateGroup(Tools)]", "[ReplaceItem(Run)]", "[AddItem(C:\\APP\\RUN.EXE -x,Run,C:\\APP\\RUN.EXE,3,0,0,C:\\APP)]"}},
        {"RUN.EXE;D:\\WORK;D:\\ICONS\\A.ICO",
         {"[CreateGroup(Tools)]", "[ReplaceItem(Run)]", "[AddItem(RUN.EXE,Run,D:\\ICONS\\A.ICO,3,0,0,D:\\WORK)]"}},
        {"CMD.EXE /c a\\;b;D:\\W",
         {"[CreateGroup(Tools)]", "[ReplaceItem(Run)]", "[AddItem(CMD.EXE /c a;b,Run,CMD.EXE,3,0,0,D:\\W)]"}},
    };
    for (const auto &c : cases) {
        sys_shell_forget();
        Form f("Tools", "Run", c.command);
        EXPECT_EQ(yvsdia("", &f.form), 0);
        EXPECT_EQ(recorded(), c.sent) << c.command;
    }
    std::string entry = contents(folder.file("Tools/Run.desktop"));
    EXPECT_NE(entry.find("Exec=CMD.EXE /c a;b\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Path=D:\\\\W\n"), std::string::npos) << entry;
    int status = -1;
    std::string check = run_command("python3 -c \"import configparser,sys; c=configparser.RawConfigParser(); "
                                    "c.read(sys.argv[1]); print(c['Desktop Entry']['Name'], c['Desktop Entry']['Type'])\" " +
                                        folder.file("Tools/Run.desktop"),
                                    &status);
    EXPECT_EQ(check, "Run Application\n");

    sys_shell_forget();
    Form empty("Tools", "", "X.EXE");
    EXPECT_EQ(yvsdia("", &empty.form), 0);
    EXPECT_TRUE(recorded().empty());
    Form no_icon("Tools", "Run", "X.EXE");
    no_icon.form.icon = nullptr;
    EXPECT_EQ(yvsdia("", &no_icon.form), 0);
    EXPECT_EQ(yvsdia("", nullptr), 0);
    EXPECT_TRUE(recorded().empty());
}

TEST_F(Groups, NamesAreMadeFitForTheRunningShell)
{
    Form f("Net: Tools", "Net Config: Setup?", "NET.EXE");
    EXPECT_EQ(yvsdia("", &f.form), 0);
    EXPECT_STREQ(f.item, "Net Config_ Setup_");
    EXPECT_STREQ(f.group, "Net_ Tools");
    EXPECT_TRUE(std::ifstream(folder.file("Net_ Tools/Net Config_ Setup_.desktop")).good());

    setenv("QUENDAL_SHELL_VERSION", "3.51", 1);
    std::string long_item(50, 'i'), long_group(80, 'g');
    Form old(long_group.c_str(), long_item.c_str(), "A.EXE");
    EXPECT_EQ(yvsdia("", &old.form), 0);
    EXPECT_EQ(std::string(old.item), std::string(40, 'i'));
    EXPECT_EQ(std::string(old.group), std::string(75, 'g'));
}

TEST_F(Groups, TheLastItemTakesItsGroupExceptTheStartupGroup)
{
    Form one("Tools", "One", "ONE.EXE"), two("Tools", "Two", "TWO.EXE");
    ASSERT_EQ(yvsdia("", &one.form), 0);
    ASSERT_EQ(yvsdia("", &two.form), 0);
    sys_shell_forget();
    EXPECT_EQ(yvsdra("", &one.form), 0);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"[CreateGroup(Tools)]", "[DeleteItem(One)]"}));
    EXPECT_EQ(yvsdra("", &two.form), 0);
    EXPECT_EQ(recorded().back(), "[DeleteGroup(Tools)]");
    struct stat st;
    EXPECT_NE(stat(folder.file("Tools").c_str(), &st), 0);

    Form start("startup", "Agent", "AGENT.EXE");
    ASSERT_EQ(yvsdia("", &start.form), 0);
    EXPECT_EQ(yvsdra("", &start.form), 0);
    EXPECT_NE(recorded().back(), "[DeleteGroup(startup)]");
    EXPECT_EQ(stat(folder.file("startup").c_str(), &st), 0);

    char name[260];
    EXPECT_EQ(yvsdsg(name), 0);
    EXPECT_STREQ(name, "Startup");
}

TEST_F(Groups, DirectoriesAndFilesCarryTheirItems)
{
    std::string made = folder.file("made");
    Form f("Tools", "Folder", "EXPLORER.EXE");
    EXPECT_EQ(yvflmd("", made.c_str(), "", "", &f.form), 0);
    EXPECT_TRUE(std::ifstream(folder.file("Tools/Folder.desktop")).good());
    EXPECT_EQ(yvflrd("", made.c_str(), "", "", &f.form), 0);
    EXPECT_FALSE(std::ifstream(folder.file("Tools/Folder.desktop")).good());
}

// ---- Numbered disks ----

struct Disks {
    std::vector<std::string> folders;
    int asked = 0;
    int cancel_at = -1;
    std::vector<int> numbers, wrong;
};

int32_t insert_disk(void *user, char *root, const char *, int32_t disk, const char *platform, int32_t *cancel,
                    int32_t wrong_disk)
{
    auto *d = static_cast<Disks *>(user);
    EXPECT_STREQ(platform, "Windows 32");
    d->numbers.push_back(disk);
    d->wrong.push_back(wrong_disk);
    if (++d->asked == d->cancel_at) {
        *cancel = 1;
        return 0;
    }
    if (disk >= 1 && size_t(disk) <= d->folders.size())
        sys_drive_map('A', d->folders[size_t(disk) - 1].c_str(), SYS_DRIVE_REMOVABLE);
    std::strcpy(root, "a:/");
    return 0;
}

class MockDisks : public Drives {
protected:
    void SetUp() override
    {
        Drives::SetUp();
        for (int n = 1; n <= 3; ++n) {
            std::string d = dir("disk" + std::to_string(n));
            disks.folders.push_back(d);
            std::ofstream(d + "/.volume-label") << (n == 2 ? "disk 2" : "DISK " + std::to_string(n));
        }
        mkdir(folder.file("empty").c_str(), 0755);
        sys_drive_map('A', folder.file("empty").c_str(), SYS_DRIVE_REMOVABLE);
        yvsdud("A:\\");
    }
    int32_t copy(const char *source, int compressed, int substitute = 0)
    {
        return yvsdcp(source, folder.file("out.bin").c_str(), 0, compressed, 0, substitute, 1, 0, nullptr, 0, "DISK",
                      "Insert the disk", insert_disk, nullptr, nullptr, &disks, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
    }
    Disks disks;
};

TEST_F(MockDisks, TheRightDiskIsAskedForUntilItsLabelIsThere)
{
    int32_t disk = 2;
    char base[32] = "DISK";
    EXPECT_EQ(yvsdfgv(nullptr, base, &disk), 22) << "the empty disk has no label";
    sys_drive_map('A', disks.folders[1].c_str(), SYS_DRIVE_REMOVABLE);
    EXPECT_EQ(yvsdfgv(nullptr, base, &disk), 0) << "'disk 2' is disk 2 of DISK";
    char read_base[32] = "";
    disk = 0;
    EXPECT_EQ(yvsdfgv(nullptr, read_base, &disk), 0);
    EXPECT_STREQ(read_base, "disk");
    EXPECT_EQ(disk, 2);
    sys_drive_map('A', nullptr, SYS_DRIVE_REMOVABLE);
    EXPECT_EQ(yvsdfgv(nullptr, base, &disk), 29);

    // Disk 3 asked for with disk 1 in the drive: one prompt, then the label is there.
    sys_drive_map('A', disks.folders[0].c_str(), SYS_DRIVE_REMOVABLE);
    EXPECT_EQ(yvsdfcv(nullptr, "DISK", "", 3, 0, insert_disk, &disks, 0), 0);
    EXPECT_EQ(disks.numbers, std::vector<int>{3});
    EXPECT_STREQ(yvsdfwd(), "A:\\") << "the prompt's root, normalised";
    // A disk that is not there yet gets its label written with set-label on.
    std::remove((disks.folders[2] + "/.volume-label").c_str());
    disks.folders[2] = folder.file("empty");
    sys_drive_map('A', disks.folders[0].c_str(), SYS_DRIVE_REMOVABLE);
    EXPECT_EQ(yvsdfcv(nullptr, "DISK", "", 3, 1, insert_disk, &disks, 0), 0);
    EXPECT_EQ(contents(folder.file("empty/.volume-label")), "DISK 3");
    disks.cancel_at = disks.asked + 1;
    EXPECT_EQ(yvsdfcv(nullptr, "DISK", "", 2, 0, insert_disk, &disks, 0), 8);
    EXPECT_EQ(yvsdfcv(nullptr, "DISK", "", 2, 0, nullptr, nullptr, 0), 8) << "nobody to ask";
}

TEST_F(MockDisks, PiecesAreReadFromOneDiskAfterTheOther)
{
    std::string text;
    for (int i = 0; text.size() < 150000; ++i)
        text += "line " + std::to_string(i) + " of the setup program\n";
    std::string packed = lzw_encode(text, 16);
    size_t third = packed.size() / 3;
    std::ofstream(disks.folders[0] + "/_1ETUP.EXE", std::ios::binary) << packed.substr(0, third);
    std::ofstream(disks.folders[1] + "/_2ETUP.EXE", std::ios::binary) << packed.substr(third, third);
    std::ofstream(disks.folders[2] + "/_0ETUP.EXE", std::ios::binary) << packed.substr(2 * third);
    EXPECT_EQ(copy("A:\\SETUP.EXE", 1), 0);
    EXPECT_EQ(contents(folder.file("out.bin")), text);
    EXPECT_EQ(disks.numbers, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(disks.wrong, (std::vector<int>{0, 0, 0}));

    // A whole file on the disk is read as it is.
    std::ofstream(disks.folders[0] + "/_SETUP.EXE", std::ios::binary) << lzw_encode("whole", 9);
    EXPECT_EQ(copy("A:\\SETUP.EXE", 1), 0);
    EXPECT_EQ(contents(folder.file("out.bin")), "whole");

    // Plain pieces, a token cut between two of them, and a last piece that is missing.
    std::ofstream(disks.folders[0] + "/1EAD.TXT") << "a%HO";
    std::ofstream(disks.folders[1] + "/2EAD.TXT") << "ME%b%";
    std::ofstream(disks.folders[2] + "/0EAD.TXT") << "%c";
    EXPECT_EQ(yvsdcp("A:\\READ.TXT", folder.file("read.out").c_str(), 0, 0, 0, 1, 1, 0, nullptr, 0, "DISK", "",
                     insert_disk, nullptr, nullptr, &disks, nullptr, nullptr,
                     [](void *, void *, const char *token, char *output, uint16_t, int32_t, int32_t, const char *,
                        const char *) -> int32_t {
                         std::strcpy(output, std::string(token) == "%HOME%" ? "D1" : "?");
                         return 0;
                     },
                     nullptr, nullptr),
              0);
    EXPECT_EQ(contents(folder.file("read.out")), "aD1b%c");
    std::ofstream(folder.file("out.bin")) << "old";
    std::remove((disks.folders[2] + "/_0ETUP.EXE").c_str());
    std::remove((disks.folders[0] + "/_SETUP.EXE").c_str());
    EXPECT_EQ(copy("A:\\SETUP.EXE", 1), 22);
    EXPECT_EQ(contents(folder.file("out.bin")), "old") << "no partial target";
    EXPECT_EQ(copy("A:\\NOTHERE.EXE", 1), 22);

    disks = Disks{disks.folders, 0, -1, {}, {}};
    disks.cancel_at = 1;
    sys_drive_map('A', folder.file("empty").c_str(), SYS_DRIVE_REMOVABLE);
    EXPECT_EQ(copy("A:\\SETUP.EXE", 1), 8);
    EXPECT_EQ(contents(folder.file("out.bin")), "old");
}

// A user who answers the prompt with another drive: disk 2 is in B:, its piece in a folder.
int32_t other_drive(void *, char *root, const char *, int32_t disk, const char *, int32_t *, int32_t)
{
    std::strcpy(root, disk == 2 ? "b:\\" : "A:\\");
    return 0;
}

TEST_F(MockDisks, APieceIsReadFromTheDriveThePromptNamed)
{
    std::string text;
    for (int i = 0; text.size() < 40000; ++i)
        text += "row " + std::to_string(i) + "\n";
    std::string packed = lzw_encode(text, 12);
    mkdir((disks.folders[0] + "/BIN").c_str(), 0755);
    mkdir((disks.folders[1] + "/bin").c_str(), 0755);
    std::ofstream(disks.folders[0] + "/BIN/_1IB.DLL", std::ios::binary) << packed.substr(0, 1000);
    std::ofstream(disks.folders[1] + "/bin/_0IB.DLL", std::ios::binary) << packed.substr(1000);
    sys_drive_map('A', disks.folders[0].c_str(), SYS_DRIVE_REMOVABLE);
    sys_drive_map('B', disks.folders[1].c_str(), SYS_DRIVE_REMOVABLE);
    EXPECT_EQ(yvsdcp("A:\\BIN\\LIB.DLL", folder.file("lib.out").c_str(), 0, 1, 0, 0, 1, 0, nullptr, 0, "DISK", "",
                     other_drive, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_TRUE(contents(folder.file("lib.out")) == text) << "the pieces joined and expanded";
    EXPECT_STREQ(yvsdfwd(), "B:\\");
    sys_drive_map('B', nullptr, SYS_DRIVE_REMOVABLE);
}

TEST_F(MockDisks, PiecesAreWrittenOnBlankDisksAndReadBack)
{
    Disks blank;
    for (int n = 1; n <= 3; ++n)
        blank.folders.push_back(dir("blank" + std::to_string(n)));
    std::string data;
    for (int i = 0; i < 10000; ++i)
        data += char('a' + i % 26);
    std::ofstream(folder.file("SETUP.EXE"), std::ios::binary) << data;
    const uint32_t sizes[] = {4000, 4000, 2000};
    auto split = [&](const uint32_t *piece_sizes) {
        return yvsdcp(folder.file("SETUP.EXE").c_str(), "A:\\SETUP.EXE", 0, 0, 1, 0, 1, 3, nullptr, 0, "DISK", "",
                      insert_disk, nullptr, nullptr, &blank, nullptr, nullptr, nullptr, piece_sizes, nullptr);
    };
    EXPECT_EQ(split(sizes), 0);
    EXPECT_EQ(contents(blank.folders[0] + "/1ETUP.EXE"), data.substr(0, 4000));
    EXPECT_EQ(contents(blank.folders[1] + "/2ETUP.EXE"), data.substr(4000, 4000));
    EXPECT_EQ(contents(blank.folders[2] + "/0ETUP.EXE"), data.substr(8000));
    EXPECT_EQ(contents(blank.folders[2] + "/.volume-label"), "DISK 3") << "labels written as the disks came";

    blank.numbers.clear();
    EXPECT_EQ(yvsdcp("A:\\SETUP.EXE", folder.file("back.exe").c_str(), 0, 0, 0, 0, 1, 0, nullptr, 0, "DISK", "",
                     insert_disk, nullptr, nullptr, &blank, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(contents(folder.file("back.exe")), data);

    const uint32_t too_small[] = {4000, 4000, 1000};
    EXPECT_EQ(split(too_small), 21) << "bytes the last piece cannot hold are not dropped silently";
    EXPECT_EQ(yvsdcp(folder.file("SETUP.EXE").c_str(), "A:\\SETUP.EXE", 0, 1, 1, 0, 1, 3, nullptr, 0, "DISK", "",
                     insert_disk, nullptr, nullptr, &blank, nullptr, nullptr, nullptr, sizes, nullptr),
              29)
        << "compressed pieces";
}

}  // namespace
