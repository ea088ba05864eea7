// Registry operations: kinds and sizes of values read back, roots by name, trees created,
// deleted and copied (also from another machine's store, and kept when the source cannot be
// read), enumerations, registry list files checked in the store by sqlite3 .dump, and the
// backups of outside locations.
#include "hollvard.h"
#include "registry.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char *kLM = "HKEY_LOCAL_MACHINE";
constexpr const char *kCU = "HKEY_CURRENT_USER";

class RegistryKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QUENDAL_REGISTRY_DIR", folder.str().c_str(), 1);
        setenv("QUENDAL_MACHINE", "localbox", 1);
    }
    void TearDown() override
    {
        unsetenv("QUENDAL_REGISTRY_DIR");
        unsetenv("QUENDAL_MACHINE");
    }
    std::string text(const char *machine, const char *root, const char *key, const char *name)
    {
        char buffer[1024];
        int32_t status = yvsdtgsv(machine, root, key, name, buffer);
        return status == 0 ? std::string(buffer) : "<" + std::to_string(status) + ">";
    }
    std::vector<std::string> names(const char *root, const char *key, bool sub_keys)
    {
        char **array = nullptr;
        uint16_t count = 0;
        int32_t status = sub_keys ? yvsdtekr(nullptr, root, key, &array, &count)
                                  : yvsdtevr(nullptr, root, key, &array, &count);
        EXPECT_EQ(status, 0);
        std::vector<std::string> out(array, array + count);
        yvtxfsa(array, count);
        return out;
    }
    std::string dump() { return run_command("sqlite3 " + folder.file("localbox.sqlite") + " .dump"); }
    TemporaryFolder folder{"hollvard-registry"};
};

TEST_F(RegistryKeys, ValuesComeBackWithTheirKindSizeAndExpandFlag)
{
    uint32_t number = 0x12345678;
    ASSERT_EQ(yvsdtsv(kLM, "SOFTWARE\\Demo", "Count", &number, 1, 4, 0), 0);
    ASSERT_EQ(yvsdtsv(kLM, "SOFTWARE\\Demo", "Where", "%HOME%\\bin", 0, 0, 1), 0);
    ASSERT_EQ(yvsdtsv(kLM, "SOFTWARE\\Demo", "List", "a\0b\0", 2, 5, 0), 0);
    ASSERT_EQ(yvsdtssv(kLM, "SOFTWARE\\Demo", "", "default text"), 0);
    std::string big(1100, 'x');
    ASSERT_EQ(sys_registry_set(SYS_HKEY_LOCAL_MACHINE, "SOFTWARE\\Demo", "Big", SYS_REG_SZ, big.c_str(),
                               uint32_t(big.size() + 1)),
              0);

    struct {
        const char *name;
        int32_t status, kind, expand;
        uint16_t size;
    } cases[] = {
        {"Count", 0, 1, 0, 4}, {"Where", 0, 0, 1, 11}, {"List", 0, 2, 0, 5}, {"", 0, 0, 0, 13},
        {"Big", 29, 0, 0, 0},  {"Missing", 22, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[1024] = "junk";
        int32_t kind = -1, expand = -1;
        uint16_t size = 99;
        EXPECT_EQ(yvsdtgvr(nullptr, kLM, "SOFTWARE\\Demo", c.name, buffer, &kind, &size, &expand), c.status);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(expand, c.expand);
        if (c.status) {
            EXPECT_STREQ(buffer, "");
        }
    }
    char buffer[1024];
    EXPECT_EQ(yvsdtgsv(nullptr, kLM, "SOFTWARE\\Demo", "Count", buffer), 0);
    uint32_t back = 0;
    std::memcpy(&back, buffer, 4);
    EXPECT_EQ(back, number);
    EXPECT_EQ(text(nullptr, "hkey_local_machine", "software\\demo", "where"), "%HOME%\\bin");
    for (const char *root : {"HKLM", "", "HKEY_LOCAL"}) {
        EXPECT_EQ(yvsdtgsv(nullptr, root, "SOFTWARE", "x", buffer), 60) << root;
        EXPECT_EQ(yvsdtck(root, "SOFTWARE\\X"), 60) << root;
    }
}

TEST_F(RegistryKeys, KeysAreMadeOnTheWayDeletedOneLevelOrAsATree)
{
    ASSERT_EQ(yvsdtck(kLM, "SOFTWARE\\A\\B\\C"), 0);
    for (const char *key : {"SOFTWARE\\A", "SOFTWARE\\A\\B", "SOFTWARE\\A\\B\\C"}) {
        int32_t exists = 0;
        EXPECT_EQ(yvsdtexr(nullptr, kLM, key, &exists), 0);
        EXPECT_EQ(exists, 1) << key;
    }
    int32_t exists = 7;
    EXPECT_EQ(yvsdtexr(nullptr, kLM, "SOFTWARE\\Nothing", &exists), 0);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(names(kLM, "SOFTWARE\\A", true), std::vector<std::string>{"B"});
    EXPECT_EQ(yvsdtssv(kLM, "SOFTWARE\\A\\B", "one", "1"), 0);
    EXPECT_EQ(yvsdtssv(kLM, "SOFTWARE\\A\\B", "two", "2"), 0);
    EXPECT_EQ(names(kLM, "SOFTWARE\\A\\B", false), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(yvsdtdv(kLM, "SOFTWARE\\A\\B", "one"), 0);
    EXPECT_EQ(yvsdtdv(kLM, "SOFTWARE\\A\\B", "one"), 22);

    char **array = reinterpret_cast<char **>(1);
    uint16_t count = 5;
    EXPECT_EQ(yvsdtevr(nullptr, kLM, "SOFTWARE\\A", &array, &count), 0);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(yvsdtekr(nullptr, kLM, "SOFTWARE\\Nothing", &array, &count), 22);

    EXPECT_EQ(yvsdtdk(kLM, "SOFTWARE\\A"), 29) << "a key with sub-keys stays";
    EXPECT_EQ(yvsdtdk(kLM, "SOFTWARE\\Nothing"), 22);
    EXPECT_EQ(yvsdtdkr(kLM, "SOFTWARE\\A"), 0);
    EXPECT_EQ(yvsdtexr(nullptr, kLM, "SOFTWARE\\A\\B\\C", &exists), 0);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(yvsdtdkr(kLM, "SOFTWARE\\A"), 22);
}

TEST_F(RegistryKeys, ATreeCopyReplacesTheTargetAndAFailedOneKeepsIt)
{
    ASSERT_EQ(yvsdtssv(kLM, "SOFTWARE\\Src", "top", "T"), 0);
    ASSERT_EQ(yvsdtssv(kLM, "SOFTWARE\\Src\\Sub", "deep", "D"), 0);
    ASSERT_EQ(yvsdtssv(kLM, "SOFTWARE\\Dst", "old", "only in the old target"), 0);
    ASSERT_EQ(yvsdtssv(kLM, "SOFTWARE\\Dst\\Gone", "x", "y"), 0);
    ASSERT_EQ(yvsdtcky(nullptr, kLM, "SOFTWARE\\Src", kCU, "Software\\Dst"), 0);
    ASSERT_EQ(yvsdtcky(nullptr, kLM, "SOFTWARE\\Src", kLM, "SOFTWARE\\Dst"), 0);
    EXPECT_EQ(text(nullptr, kLM, "SOFTWARE\\Dst", "top"), "T");
    EXPECT_EQ(text(nullptr, kLM, "SOFTWARE\\Dst\\Sub", "deep"), "D");
    EXPECT_EQ(text(nullptr, kLM, "SOFTWARE\\Dst", "old"), "<22>");
    EXPECT_EQ(text(nullptr, kLM, "SOFTWARE\\Dst\\Gone", "x"), "<22>");
    EXPECT_EQ(text(nullptr, kCU, "Software\\Dst\\Sub", "deep"), "D");

    // A source that is not there leaves the target whole.
    EXPECT_EQ(yvsdtcky(nullptr, kLM, "SOFTWARE\\NoSuch", kLM, "SOFTWARE\\Dst"), 22);
    EXPECT_EQ(text(nullptr, kLM, "SOFTWARE\\Dst\\Sub", "deep"), "D");
    EXPECT_EQ(yvsdtcky("nosuchmachine", kLM, "SOFTWARE\\Src", kLM, "SOFTWARE\\Dst"), 29);
    EXPECT_EQ(text(nullptr, kLM, "SOFTWARE\\Dst", "top"), "T");
}

TEST_F(RegistryKeys, AnotherMachinesStoreIsReadAndCopiedFromButNeverMade)
{
    setenv("QUENDAL_MACHINE", "hostbox", 1);
    ASSERT_EQ(yvsdtssv(kLM, "SOFTWARE\\QUENDAL", "QUENDAL_HOME", "d:\\home1"), 0);
    ASSERT_EQ(yvsdtssv(kLM, "SOFTWARE\\QUENDAL\\Tree", "v", "from the host"), 0);
    setenv("QUENDAL_MACHINE", "localbox", 1);
    EXPECT_EQ(text(nullptr, kLM, "SOFTWARE\\QUENDAL", "QUENDAL_HOME"), "<22>");
    EXPECT_EQ(text("hostbox", kLM, "SOFTWARE\\QUENDAL", "QUENDAL_HOME"), "d:\\home1");
    EXPECT_EQ(text("\\\\hostbox", kLM, "SOFTWARE\\QUENDAL", "QUENDAL_HOME"), "d:\\home1");
    EXPECT_EQ(text("nobox", kLM, "SOFTWARE\\QUENDAL", "QUENDAL_HOME"), "<29>");
    EXPECT_FALSE(std::ifstream(folder.file("nobox.sqlite")).good());
    ASSERT_EQ(yvsdtcky("hostbox", kLM, "SOFTWARE\\QUENDAL\\Tree", kLM, "SOFTWARE\\Copied"), 0);
    EXPECT_EQ(text(nullptr, kLM, "SOFTWARE\\Copied", "v"), "from the host");
}

TEST_F(RegistryKeys, AListFileWritesDefaultValuesAndItsUndoDeletesTheKeys)
{
    std::string list = folder.file("demo.reg");
    std::ofstream(list) << "HKEY_CURRENT_USER\\Software\\Demo=on\n"
                           "HKEY_LOCAL_MACHINE\\SOFTWARE\\Other = two words \n"
                           "HKLM\\SOFTWARE\\Bad=x\n"
                           "HKEY_CURRENT_USER\\Software\\Empty=\n";
    EXPECT_EQ(yvsdtrl(list.c_str()), 0);
    EXPECT_EQ(text(nullptr, kCU, "Software\\Demo", ""), "on");
    EXPECT_EQ(text(nullptr, kLM, "SOFTWARE\\Other", ""), "two words");
    EXPECT_NE(dump().find("'Software\\Demo','',1,X'6f6e00'"), std::string::npos) << dump();
    EXPECT_EQ(yvsdtul(list.c_str()), 0);
    EXPECT_EQ(dump().find("Demo"), std::string::npos) << dump();
    EXPECT_EQ(dump().find("Other"), std::string::npos);
    EXPECT_EQ(yvsdtrl(folder.file("missing.reg").c_str()), 0);
}

TEST_F(RegistryKeys, BackupsSaveDeleteAndRestoreOutsideLocations)
{
    const std::string base = "SOFTWARE\\QUENDAL\\Backup\\H1\\Registry Backup";
    const std::string locations = base + "\\Outside locations";
    ASSERT_EQ(yvsdtssv(kLM, locations.c_str(), "tool", "HKEY_CURRENT_USER,Software\\Tool,Path,1,0"), 0);
    ASSERT_EQ(yvsdtssv(kLM, locations.c_str(), "tree", "HKEY_LOCAL_MACHINE,SYSTEM\\Demo,,0,0"), 0);
    ASSERT_EQ(yvsdtssv(kLM, locations.c_str(), "short", "HKEY_LOCAL_MACHINE,SYSTEM\\X,,0"), 0);
    ASSERT_EQ(yvsdtssv(kCU, "Software\\Tool", "Path", "C:\\TOOL"), 0);
    ASSERT_EQ(yvsdtssv(kLM, "SYSTEM\\Demo\\Inner", "a", "1"), 0);

    EXPECT_EQ(yvbrpbr(nullptr, nullptr, "H1"), 0);
    EXPECT_EQ(text(nullptr, kLM, (base + "\\Outside values").c_str(), "tool"), "C:\\TOOL");
    EXPECT_EQ(text(nullptr, kLM, (base + "\\Outside values\\tree\\Inner").c_str(), "a"), "1");

    EXPECT_EQ(yvbrpdr(nullptr, "H1"), 0);
    EXPECT_EQ(text(nullptr, kCU, "Software\\Tool", "Path"), "<22>");
    EXPECT_EQ(text(nullptr, kLM, "SYSTEM\\Demo\\Inner", "a"), "<22>");

    EXPECT_EQ(yvbrprr(nullptr, "H1"), 0);
    EXPECT_EQ(text(nullptr, kCU, "Software\\Tool", "Path"), "C:\\TOOL");
    EXPECT_EQ(text(nullptr, kLM, "SYSTEM\\Demo\\Inner", "a"), "1");

    // A restore without a saved copy of a key keeps the live tree and says so.
    ASSERT_EQ(yvsdtssv(kLM, locations.c_str(), "zlive", "HKEY_LOCAL_MACHINE,SYSTEM\\Live,,0,0"), 0);
    ASSERT_EQ(yvsdtssv(kLM, "SYSTEM\\Live", "keep", "me"), 0);
    EXPECT_EQ(yvbrprr(nullptr, "H1"), 22);
    EXPECT_EQ(text(nullptr, kLM, "SYSTEM\\Live", "keep"), "me");
    EXPECT_EQ(text(nullptr, kCU, "Software\\Tool", "Path"), "C:\\TOOL") << "the other entries went on";
}

}  // namespace
