// Configuration variables: profile files checked against crudini, text files of key and value
// lines under separator specifications, the registry store (sqlite3 .dump of the store), and
// rewrites that keep the file whole when a write fails (cmp).
#include "hollvard.h"
#include "registry.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ConfigFiles : public ::testing::Test {
protected:
    TemporaryFolder folder{"hollvard-config"};
    void SetUp() override
    {
        setenv("QUENDAL_REGISTRY_DIR", folder.str().c_str(), 1);
        setenv("QUENDAL_MACHINE", "confighost", 1);
    }
    void TearDown() override
    {
        unsetenv("QUENDAL_REGISTRY_DIR");
        unsetenv("QUENDAL_MACHINE");
    }
    std::string write(const std::string &name, const std::string &bytes)
    {
        std::ofstream(folder.file(name), std::ios::binary) << bytes;
        return folder.file(name);
    }
    std::string read(const std::string &name)
    {
        std::ifstream in(folder.file(name), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string crudini(const std::string &arguments)
    {
        int status = -1;
        std::string out = run_command("crudini " + arguments + " 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
};

TEST_F(ConfigFiles, ProfileFilesAgreeWithCrudini)
{
    std::string ini = folder.file("APP.INI");
    EXPECT_EQ(yvsdmy("APP_HOME", "/opt/app", ini.c_str(), nullptr, 0), 0);
    EXPECT_EQ(yvsdmy("LEVEL", "3", ini.c_str(), nullptr, 0), 0);
    EXPECT_EQ(yvsdmy("Shell", "sh", ini.c_str(), "boot", 0), 0);
    EXPECT_EQ(crudini("--get " + ini + " Quendal APP_HOME"), "/opt/app\n");
    EXPECT_EQ(crudini("--get " + ini + " Quendal LEVEL"), "3\n");
    EXPECT_EQ(crudini("--get " + ini + " boot Shell"), "sh\n");
    EXPECT_EQ(yvsdmy("level", "4", ini.c_str(), "QUENDAL", 0), 0);
    EXPECT_EQ(crudini("--get " + ini + " Quendal LEVEL"), "4\n");

    crudini("--set " + ini + " Quendal EDITED 'from crudini'");
    crudini("--set " + ini + " extra item 7");
    char value[64];
    EXPECT_EQ(yvsdtr("edited", ini.c_str(), nullptr, value, sizeof value, 0), 0);
    EXPECT_STREQ(value, "from crudini");
    EXPECT_EQ(yvsdtr("ITEM", ini.c_str(), "Extra", value, sizeof value, 0), 0);
    EXPECT_STREQ(value, "7");
    EXPECT_EQ(yvsdtr("none", ini.c_str(), nullptr, value, sizeof value, 0), 6);
    char keys[64];
    EXPECT_EQ(yvsdtr("", ini.c_str(), nullptr, keys, sizeof keys, 0), 0);
    EXPECT_EQ(std::string(keys, 23), std::string("APP_HOME\0level\0EDITED\0\0", 23));

    // An empty value removes the key, an empty key the whole section.
    EXPECT_EQ(yvsdmy("LEVEL", "", ini.c_str(), nullptr, 0), 0);
    EXPECT_EQ(crudini("--get " + ini + " Quendal").find("level"), std::string::npos);
    EXPECT_EQ(yvsdmy("", "", ini.c_str(), "boot", 0), 0);
    int status = 0;
    run_command("crudini --get " + ini + " boot 2>/dev/null", &status);
    EXPECT_NE(status, 0);

    write("S.INI", "[boot]\nx=1\n  [386Enh]\n");
    char sections[32];
    std::memset(sections, '#', sizeof sections);
    EXPECT_EQ(yvsdfc(folder.file("S.INI").c_str(), sections, sizeof sections), 0);
    EXPECT_EQ(std::string(sections, 13), std::string("boot\0" "386Enh\0\0", 13));
    EXPECT_EQ(yvsdfc(folder.file("S.INI").c_str(), sections, 8), 4);
    EXPECT_EQ(yvsdfc(folder.file("S.TXT").c_str(), sections, 8), 23);
}

TEST_F(ConfigFiles, TextFilesKeepTheirOwnKeyTextAndSeparator)
{
    struct Case { const char *before, *key, *value, *after; } cases[] = {
        {"A = 1\nB=2\nA=3\n", "A", "9", "A =9\nB=2\nA=3\n"},
        {"A = 1\nB=2\nA=3\n", "A", "", "B=2\nA=3\n"},
        {"A = 1\nB=2\nA=3\n", "C", "4", "A = 1\nB=2\nA=3\nC=4\n"},
        {"A = 1\nB=2\nA=3", "C", "4", "A = 1\nB=2\nA=3\nC=4\n"},
        {"A = 1\n", "C", "", "A = 1\n"},
        {"x\n", "", "free line", "x\nfree line\n"},
    };
    for (const Case &c : cases) {
        std::string path = write("app.cfg", c.before);
        EXPECT_EQ(yvsdmy(c.key, c.value, path.c_str(), " =", 0), 0) << c.before;
        EXPECT_EQ(read("app.cfg"), c.after) << c.before << " " << c.key;
    }
    std::string fresh = folder.file("new.cfg");
    EXPECT_EQ(yvsdmy(" K ", "v 1", fresh.c_str(), " = ", 0), 0);
    EXPECT_EQ(read("new.cfg"), "K=v1\n");
    EXPECT_EQ(yvsdmy("K", "", folder.file("never.cfg").c_str(), "=", 0), 0);
    EXPECT_EQ(run_command("ls " + folder.str()).find("never"), std::string::npos);
    EXPECT_EQ(run_command("ls " + folder.str()).find("x1z"), std::string::npos);
}

TEST_F(ConfigFiles, TextFilesAreReadBySpecification)
{
    std::string path = write("app.cfg", "A = x y\nB=2\nC=\n\tD\tfour\n");
    struct Case { const char *key, *spec; int32_t status; const char *value; } cases[] = {
        {"B", "=", 0, "2"},
        {"A", " = ", 0, "xy"},
        {"A", " =", 0, " x y"},
        {"D", " ", 0, "four"},
        {"E", "=", 6, ""},
        {"B", "ab", 7, ""},
        {"B", " a b", 7, ""},
    };
    for (const Case &c : cases) {
        char value[32];
        EXPECT_EQ(yvsdtr(c.key, path.c_str(), c.spec, value, sizeof value, 0), c.status) << c.key << c.spec;
        if (c.status == 0) {
            EXPECT_STREQ(value, c.value) << c.key << " '" << c.spec << "'";
        }
    }
    write("list.cfg", "A=1\nB=\nC=3\n");
    char keys[16];
    EXPECT_EQ(yvsdtr("", folder.file("list.cfg").c_str(), "=", keys, sizeof keys, 0), 0);
    EXPECT_EQ(std::string(keys, 5), std::string("A\0C\0\0", 5));
    uint16_t size = sizeof keys;
    EXPECT_EQ(yvsdtrm("", folder.file("list.cfg").c_str(), "=", keys, &size), 0);
    EXPECT_EQ(size, 4);

    write("pairs.cfg", "  a = 1 \nb=\nc =  three\r\n");
    char **k = nullptr, **v = nullptr;
    uint16_t count = 0;
    EXPECT_EQ(yvsdgb(folder.file("pairs.cfg").c_str(), "=", &k, &v, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(k[0], "a");
    EXPECT_STREQ(v[0], "1");
    EXPECT_STREQ(k[1], "c");
    EXPECT_STREQ(v[1], "three");
    yvtxfsa(k, count);
    yvtxfsa(v, count);
}

TEST_F(ConfigFiles, AFailedRewriteLeavesTheFileAsItWas)
{
    std::string big(100000, 'p');
    std::string path = write("big.cfg", "A=1\n" + big + "\n");
    write("copy.cfg", "A=1\n" + big + "\n");
    std::string ini = write("big.ini", "[Quendal]\nA=1\n;" + big + "\n");
    write("copy.ini", "[Quendal]\nA=1\n;" + big + "\n");
    for (auto [file, copy] : {std::pair{path, std::string("copy.cfg")}, std::pair{ini, std::string("copy.ini")}}) {
        pid_t child = fork();
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{50000, 50000};
            setrlimit(RLIMIT_FSIZE, &limit);
            _exit(yvsdmy("A", "2", file.c_str(), file == ini ? nullptr : "=", 0));
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 21);
        int cmp = -1;
        run_command("cmp -s " + file + " " + folder.file(copy), &cmp);
        EXPECT_EQ(cmp, 0) << file;
    }
    EXPECT_EQ(run_command("ls " + folder.str()).find("x1z"), std::string::npos);
}

TEST_F(ConfigFiles, RegistryAndEnvironmentStores)
{
    EXPECT_EQ(yvsdmy("APP_HOME", "C:\\APP", nullptr, nullptr, 0), 0);
    char value[1025];
    EXPECT_EQ(yvsdtr("APP_HOME", nullptr, nullptr, value, sizeof value, 0), 0);
    EXPECT_STREQ(value, "C:\\APP");
    uint32_t kind = 0, size = sizeof value;
    ASSERT_EQ(sys_registry_query(SYS_HKEY_LOCAL_MACHINE, "SOFTWARE\\QUENDAL", "APP_HOME", &kind, value, &size), 0);
    EXPECT_EQ(kind, uint32_t(SYS_REG_EXPAND_SZ));
    char path[512];
    ASSERT_GT(sys_registry_path(path, sizeof path), 0);
    std::string dump = run_command(std::string("sqlite3 ") + path + " .dump");
    EXPECT_NE(dump.find("APP_HOME"), std::string::npos);
    EXPECT_EQ(yvsdmy("APP_HOME", "", "$quendal", nullptr, 0), 0);
    EXPECT_EQ(yvsdtr("APP_HOME", nullptr, nullptr, value, sizeof value, 0), 22);
    EXPECT_EQ(yvsdmy("K", "in sub", nullptr, "Tools", 1), 0);
    EXPECT_EQ(yvsdtr("K", "", "Tools", value, sizeof value, 1), 0);
    EXPECT_STREQ(value, "in sub");

    EXPECT_EQ(yvsdmy("HOLLVARD_TEST_VAR", "D:\\BIN", "$ENV", nullptr, 0), 0);
    EXPECT_STREQ(std::getenv("HOLLVARD_TEST_VAR"), "D:\\BIN");
    EXPECT_EQ(yvsdtr("HOLLVARD_TEST_VAR", "$ENV", nullptr, value, sizeof value, 0), 0);
    EXPECT_STREQ(value, "D:\\BIN");
    EXPECT_EQ(yvsdtrp("HOLLVARD_TEST_VAR", "$ENV", nullptr, value, sizeof value, 0, "win95"), 29);
    EXPECT_EQ(yvsdmyp("X", "1", nullptr, nullptr, 0, "os2"), 29);
    EXPECT_EQ(yvsdtr6("HOLLVARD_TEST_VAR", value, sizeof value), 0);
    EXPECT_STREQ(value, "D:\\BIN");
    unsetenv("HOLLVARD_TEST_VAR");

    unsetenv("CONFIG_FILES");
    EXPECT_EQ(yvsdtr6("HOLLVARD_NOWHERE", value, sizeof value), 6);
    std::string listed = write("listed.cfg", "HOLLVARD NOWHERE = found\n");
    setenv("CONFIG_FILES", (";" + folder.file("none.cfg") + ";" + listed).c_str(), 1);
    EXPECT_EQ(yvsdtr6("HOLLVARD_NOWHERE", value, sizeof value), 6);
    EXPECT_EQ(yvsdtr6("HOLLVARDNOWHERE", value, sizeof value), 0);
    EXPECT_STREQ(value, " found");
    unsetenv("CONFIG_FILES");
}

}  // namespace
