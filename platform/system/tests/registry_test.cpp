// The registry store: values of every kind under the four roots, read back here and by the
// sqlite3 tool from the machine's file, names without regard to case, and the file's mode.
#include "registry.h"

#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QUENDAL_REGISTRY_DIR", folder.str().c_str(), 1);
        setenv("QUENDAL_MACHINE", "testhost", 1);
    }
    void TearDown() override
    {
        unsetenv("QUENDAL_REGISTRY_DIR");
        unsetenv("QUENDAL_MACHINE");
    }
    TemporaryFolder folder{"system-registry"};
};

TEST_F(Registry, ValuesOfEveryKindReadBackUnderEveryRoot)
{
    const char multi[] = "one\0two\0";
    const uint32_t dword = 0x01020304;
    const unsigned char binary[] = {0, 1, 2, 255};
    struct {
        uint32_t kind;
        const void *data;
        uint32_t size;
    } cases[] = {{SYS_REG_SZ, "text", 5},
                 {SYS_REG_EXPAND_SZ, "%HOME%\\x", 9},
                 {SYS_REG_DWORD, &dword, 4},
                 {SYS_REG_MULTI_SZ, multi, sizeof multi},
                 {SYS_REG_BINARY, binary, sizeof binary}};
    for (int root : {SYS_HKEY_CLASSES_ROOT, SYS_HKEY_CURRENT_USER, SYS_HKEY_LOCAL_MACHINE, SYS_HKEY_USERS}) {
        for (const auto &c : cases) {
            std::string name = "v" + std::to_string(c.kind);
            ASSERT_EQ(sys_registry_set(root, "Software\\Quendal\\Sub", name.c_str(), c.kind, c.data, c.size),
                      SYS_REGISTRY_OK);
            unsigned char out[64];
            uint32_t kind = 0, size = sizeof out;
            ASSERT_EQ(sys_registry_query(root, "SOFTWARE\\quendal\\SUB", name.c_str(), &kind, out, &size),
                      SYS_REGISTRY_OK)
                << root << " " << name;
            EXPECT_EQ(kind, c.kind);
            ASSERT_EQ(size, c.size);
            EXPECT_EQ(std::memcmp(out, c.data, c.size), 0);
        }
    }
    // The roots are apart: the same path under another root holds nothing else.
    EXPECT_EQ(sys_registry_query(SYS_HKEY_LOCAL_MACHINE, "Software\\Quendal\\Sub", "other", nullptr, nullptr,
                                 nullptr),
              SYS_REGISTRY_NOT_FOUND);
    EXPECT_EQ(sys_registry_set(SYS_HKEY_LOCAL_MACHINE, "k", "d", SYS_REG_DWORD, &dword, 3), SYS_REGISTRY_FAILED);
    EXPECT_EQ(sys_registry_set(4, "k", "d", SYS_REG_SZ, "x", 2), SYS_REGISTRY_FAILED);
    EXPECT_EQ(sys_registry_set(SYS_HKEY_LOCAL_MACHINE, "k", "d", 5, "x", 2), SYS_REGISTRY_FAILED);
}

TEST_F(Registry, ShortBufferAsksForMoreAndKeysAreMadeAndRemoved)
{
    ASSERT_EQ(sys_registry_set(SYS_HKEY_LOCAL_MACHINE, "a\\b", "", SYS_REG_SZ, "default", 8), SYS_REGISTRY_OK);
    char out[4];
    uint32_t size = sizeof out;
    EXPECT_EQ(sys_registry_query(SYS_HKEY_LOCAL_MACHINE, "a\\b", nullptr, nullptr, out, &size),
              SYS_REGISTRY_MORE_DATA);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(sys_registry_query(SYS_HKEY_LOCAL_MACHINE, "a\\b", "", nullptr, nullptr, &size), SYS_REGISTRY_OK);

    EXPECT_EQ(sys_registry_open_key(SYS_HKEY_LOCAL_MACHINE, "a", 0, nullptr, nullptr), SYS_REGISTRY_OK)
        << "the key above a made key exists";
    EXPECT_EQ(sys_registry_open_key(SYS_HKEY_LOCAL_MACHINE, "x\\y", 0, nullptr, nullptr), SYS_REGISTRY_NOT_FOUND);
    int created = 0;
    EXPECT_EQ(sys_registry_open_key(SYS_HKEY_LOCAL_MACHINE, "x\\y", 1, "Class", &created), SYS_REGISTRY_OK);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(sys_registry_open_key(SYS_HKEY_LOCAL_MACHINE, "X\\Y", 1, "Class", &created), SYS_REGISTRY_OK);
    EXPECT_EQ(created, 0);

    EXPECT_EQ(sys_registry_delete_key(SYS_HKEY_LOCAL_MACHINE, "a"), SYS_REGISTRY_FAILED) << "a has a sub-key";
    EXPECT_EQ(sys_registry_delete_key(SYS_HKEY_LOCAL_MACHINE, "a\\b"), SYS_REGISTRY_OK);
    EXPECT_EQ(sys_registry_query(SYS_HKEY_LOCAL_MACHINE, "a\\b", "", nullptr, nullptr, &size),
              SYS_REGISTRY_NOT_FOUND);
    EXPECT_EQ(sys_registry_delete_value(SYS_HKEY_LOCAL_MACHINE, "x\\y", "none"), SYS_REGISTRY_NOT_FOUND);
}

TEST_F(Registry, OneFilePerMachineReadableBySqliteAndPrivate)
{
    ASSERT_EQ(sys_registry_set(SYS_HKEY_LOCAL_MACHINE, "software\\quendal", "QUENDAL_HOME", SYS_REG_SZ, "/opt/q", 7),
              SYS_REGISTRY_OK);
    char path[512];
    ASSERT_GT(sys_registry_path(path, sizeof path), 0);
    EXPECT_EQ(std::string(path), folder.file("testhost.sqlite"));
    struct stat st;
    ASSERT_EQ(stat(path, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string rows = run_command("sqlite3 " + std::string(path) +
                                   " \"SELECT root, path, name, kind, hex(data) FROM registry_values\"");
    EXPECT_EQ(rows, "2|software\\quendal|QUENDAL_HOME|1|2F6F70742F7100\n");

    setenv("QUENDAL_MACHINE", "otherhost", 1);
    uint32_t size = 0;
    EXPECT_EQ(sys_registry_query(SYS_HKEY_LOCAL_MACHINE, "software\\quendal", "QUENDAL_HOME", nullptr, nullptr,
                                 &size),
              SYS_REGISTRY_NOT_FOUND)
        << "another machine has a store of its own";

    // A store named through a link is not followed.
    ASSERT_EQ(symlink("/dev/null", folder.file("linked.sqlite").c_str()), 0);
    setenv("QUENDAL_MACHINE", "linked", 1);
    EXPECT_EQ(sys_registry_set(SYS_HKEY_LOCAL_MACHINE, "k", "v", SYS_REG_SZ, "x", 2), SYS_REGISTRY_FAILED);
}

}  // namespace
