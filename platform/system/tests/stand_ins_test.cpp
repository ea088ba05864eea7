// The stand-ins beside the registry: enumeration and another machine's store, letters over
// folders resolved without regard to case, shares, and the shell's group commands that cannot
// reach outside the groups folder.
#include "drives.h"
#include "registry.h"
#include "shell.h"

#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

TEST(StandIns, RegistryKeysAreEnumeratedOneLevelDown)
{
    TemporaryFolder folder{"system-stand-ins"};
    setenv("QUENDAL_REGISTRY_DIR", folder.str().c_str(), 1);
    setenv("QUENDAL_MACHINE", "enumbox", 1);
    for (const char *key : {"A\\B", "A\\C\\D", "AB", "A\\b2"})
        ASSERT_EQ(sys_registry_open_key(SYS_HKEY_USERS, key, 1, nullptr, nullptr), 0);
    std::vector<std::string> found;
    char name[16];
    for (uint32_t i = 0; sys_registry_enumerate(SYS_HKEY_USERS, "a", 1, i, name, sizeof name) == 0; ++i)
        found.emplace_back(name);
    EXPECT_EQ(found, (std::vector<std::string>{"B", "b2", "C"}));
    EXPECT_EQ(sys_registry_enumerate(SYS_HKEY_USERS, "", 1, 0, name, sizeof name), 0);
    EXPECT_STREQ(name, "A");
    EXPECT_EQ(sys_registry_enumerate(SYS_HKEY_USERS, "A", 1, 3, name, sizeof name), SYS_REGISTRY_NO_MORE_ITEMS);
    EXPECT_EQ(sys_registry_enumerate(SYS_HKEY_USERS, "A", 1, 0, name, 1), SYS_REGISTRY_MORE_DATA);
    EXPECT_EQ(sys_registry_enumerate(SYS_HKEY_USERS, "Z", 0, 0, name, sizeof name), SYS_REGISTRY_NOT_FOUND);

    EXPECT_EQ(sys_registry_select_machine("../x"), SYS_REGISTRY_FAILED);
    EXPECT_EQ(sys_registry_select_machine("\\\\other"), 0);
    EXPECT_EQ(sys_registry_open_key(SYS_HKEY_USERS, "A", 1, nullptr, nullptr), SYS_REGISTRY_FAILED);
    EXPECT_EQ(sys_registry_select_machine(nullptr), 0);
    EXPECT_EQ(sys_registry_open_key(SYS_HKEY_USERS, "A", 0, nullptr, nullptr), 0);
    unsetenv("QUENDAL_REGISTRY_DIR");
    unsetenv("QUENDAL_MACHINE");
}

TEST(StandIns, LettersResolveWithoutRegardToCaseAndSharesConnectOnce)
{
    TemporaryFolder folder{"system-drives"};
    mkdir(folder.file("Data").c_str(), 0755);
    ASSERT_EQ(sys_drive_map('k', folder.str().c_str(), SYS_DRIVE_FIXED), 0);
    char local[512];
    ASSERT_GT(sys_drive_resolve("K:\\DATA\\new.txt", local, sizeof local), 0);
    EXPECT_EQ(std::string(local), folder.file("Data") + "/new.txt");
    ASSERT_GT(sys_drive_resolve("\\tmp\\x", local, sizeof local), 0);
    EXPECT_STREQ(local, "/tmp/x");
    EXPECT_EQ(sys_drive_resolve("K:\\DATA", local, 4), -1);
    // Whatever part of a path is there as spelt, missing or spelt otherwise, each part is
    // the folder's own spelling once a part differs from what is there.
    mkdir(folder.file("Data/Sub").c_str(), 0755);
    mkdir(folder.file("Data/sub").c_str(), 0755);
    std::ofstream(folder.file("Data/Sub/Old.TXT")) << "x";
    const struct {
        const char *path, *local;
    } cases[] = {
        {"K:\\Data\\Sub\\Old.TXT", "Data/Sub/Old.TXT"},
        {"K:\\data\\Sub\\old.txt", "Data/Sub/Old.TXT"},
        {"K:\\Data\\sub", "Data/sub"},
        {"K:\\Data\\Sub\\old.txt", "Data/Sub/Old.TXT"},
        {"K:\\Data\\Sub\\new.txt", "Data/Sub/new.txt"},
        {"K:\\DATA\\NEW\\deeper\\f.txt", "Data/NEW/deeper/f.txt"},
        {"K:\\Data\\\\Sub\\OLD.txt", "Data/Sub/Old.TXT"},
        {"K:\\DATA\\..\\Data\\Sub\\old.txt", "Data/../Data/Sub/Old.TXT"},
        {"K:\\DATA\\Sub\\", "Data/Sub/"},
    };
    for (const auto &c : cases) {
        ASSERT_GT(sys_drive_resolve(c.path, local, sizeof local), 0) << c.path;
        EXPECT_EQ(std::string(local), folder.str() + "/" + c.local) << c.path;
    }
    EXPECT_EQ(sys_drive_type('K'), SYS_DRIVE_FIXED);
    EXPECT_EQ(sys_drive_type('J'), SYS_DRIVE_NO_ROOT);

    ASSERT_EQ(sys_share_add("Srv", "Vol", folder.str().c_str()), 0);
    EXPECT_EQ(sys_share_connect('K', "\\\\SRV\\VOL"), SYS_DRIVE_IN_USE);
    EXPECT_EQ(sys_share_connect('L', "\\\\srv\\none"), SYS_DRIVE_BAD_NET_NAME);
    EXPECT_EQ(sys_share_connect('L', "//srv/vol/"), 0);
    EXPECT_EQ(sys_drive_type('L'), SYS_DRIVE_REMOTE);
    EXPECT_EQ(sys_share_disconnect('K'), SYS_DRIVE_NOT_CONNECTED) << "a mapped drive is no connection";
    EXPECT_EQ(sys_share_disconnect('L'), 0);
    sys_drive_map('K', nullptr, SYS_DRIVE_FIXED);
}

TEST(StandIns, GroupCommandsStayInsideTheGroupsFolder)
{
    TemporaryFolder folder{"system-shell"};
    std::string groups = folder.file("groups"), outside = folder.file("outside.txt");
    mkdir(groups.c_str(), 0755);
    std::ofstream(outside) << "keep";
    setenv("QUENDAL_PROGRAM_GROUPS", groups.c_str(), 1);
    sys_shell_forget();
    struct {
        const char *command;
        int result;
    } cases[] = {
        {"[CreateGroup(..)]", 0},         {"[AddItem(x,../outside.txt,i,0,0,0,d)]", 0},
        {"[DeleteGroup()]", -1},          {"[DeleteGroup(..)]", 0},
        {"[CreateGroup(a/../..)]", 0},    {"[DeleteItem(../outside.txt)]", -1},
        {"CreateGroup(x)", -1},           {"[NoSuchVerb(x)]", -1},
        {"[AddItem(only,three,args)]", -1}, {"", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sys_shell_execute(c.command), c.result) << c.command;
    std::string kept;
    std::ifstream(outside) >> kept;
    EXPECT_EQ(kept, "keep");
    char command[64];
    EXPECT_EQ(sys_shell_recorded(2, command, sizeof command), 0);
    EXPECT_STREQ(command, "[DeleteGroup()]");
    sys_shell_forget();
    unsetenv("QUENDAL_PROGRAM_GROUPS");
}

}  // namespace
