// Client installations between two machines' stores (a host and this client): the host's
// home key, the replica of its registry with home paths rewritten by whole components and its
// removal, the group lists of each mode, the shared home reached over a share; then the
// installer's message file opened and read in the user's language.
#include "hollvard.h"
#include "drives.h"
#include "ulsmere.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kLM = "HKEY_LOCAL_MACHINE";
constexpr const char *kCU = "HKEY_CURRENT_USER";

class Homes : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QUENDAL_REGISTRY_DIR", folder.str().c_str(), 1);
        shared = folder.file("shared");
        mkdir(shared.c_str(), 0755);
        mkdir((shared + "/zqninst").c_str(), 0755);
        std::ofstream(shared + "/zqninst/ZCSM.ini") << "[Quendal]\nHOST_MACHINE=hostbox\nBACKUP=H1\n";

        on("hostbox");
        set("SOFTWARE\\QUENDAL", "QUENDAL_HOME", "d:\\home1");
        set("SOFTWARE\\QUENDAL\\QUENDAL_HOMES\\H1", "QUENDAL_HOME", "D:\\HOME1");
        set("SOFTWARE\\QUENDAL", "HOMEPATH", "d:\\home1\\data");
        set("SOFTWARE\\QUENDAL\\Tools", "BIN", "D:\\HOME1\\BIN");
        set("SOFTWARE\\QUENDAL\\Tools", "NEIGHBOUR", "d:\\home10\\bin");
        set("SOFTWARE\\QUENDAL\\Tools\\Deep", "LIST", "x;d:\\home1;y");
        set("SOFTWARE\\QUENDAL\\Backup\\H1\\ZCSM Groups", "Run From Server", "Host");
        ASSERT_EQ(yvsdtssv(kCU, "Software\\Tool", "Path", "d:\\home1\\tool.exe"), 0);

        on("clientbox");
        set("SOFTWARE\\QUENDAL", "QUENDAL_HOME", "C:\\H1");
        set("SOFTWARE\\QUENDAL", "SHARED_QUENDAL_HOME", shared.c_str());
        const std::string backup = "SOFTWARE\\QUENDAL\\Backup\\H1";
        set(backup + "\\Registry Backup\\Quendal locations", "t", "HKEY_LOCAL_MACHINE,Tools,,0,1");
        set(backup + "\\Registry Backup\\Quendal locations", "v", "HKEY_LOCAL_MACHINE,,HOMEPATH,1,0");
        set(backup + "\\Registry Backup\\Outside locations", "o", "HKEY_CURRENT_USER,Software\\Tool,Path,1,1");
        set(backup + "\\ZCSM Groups", "Run From Server", "A,B");
        set(backup + "\\ZCSM Groups", "EXEs DLLs Download", "b,C,,");
        set(backup + "\\ZCSM Groups", "Full Download", "D");
    }
    void TearDown() override
    {
        unsetenv("QUENDAL_REGISTRY_DIR");
        unsetenv("QUENDAL_MACHINE");
        for (char letter : {'S', 'Y', 'Z'})
            sys_share_disconnect(letter);
    }
    void on(const char *machine) { setenv("QUENDAL_MACHINE", machine, 1); }
    void set(const std::string &key, const char *name, const char *value)
    {
        ASSERT_EQ(yvsdtssv(kLM, key.c_str(), name, value), 0) << key;
    }
    std::string get(const char *root, const char *key, const char *name)
    {
        char buffer[1024];
        int32_t status = yvsdtgsv(nullptr, root, key, name, buffer);
        return status == 0 ? std::string(buffer) : "<" + std::to_string(status) + ">";
    }
    TemporaryFolder folder{"hollvard-homes"};
    std::string shared;
};

TEST_F(Homes, TheHostsHomeKeyIsItsDefaultKeyWhenTheHomesAgree)
{
    char host[260], backup[260];
    EXPECT_EQ(yvcsmgrm(host, backup), 0);
    EXPECT_STREQ(host, "hostbox");
    EXPECT_STREQ(backup, "H1");
    char key[260];
    int32_t is_default = 0;
    EXPECT_EQ(yvcsmrmr(key, &is_default), 0);
    EXPECT_STREQ(key, "SOFTWARE\\QUENDAL");
    EXPECT_EQ(is_default, 1);
    on("hostbox");
    set("SOFTWARE\\QUENDAL\\QUENDAL_HOMES\\H1", "QUENDAL_HOME", "E:\\OTHER");
    on("clientbox");
    EXPECT_EQ(yvcsmrmr(key, &is_default), 0);
    EXPECT_STREQ(key, "SOFTWARE\\QUENDAL\\QUENDAL_HOMES\\H1");
    EXPECT_EQ(is_default, 0);
    EXPECT_EQ(yvcsmbor("H2", key, 1), 0);
    EXPECT_STREQ(key, "SOFTWARE\\QUENDAL_HOMES\\H2");

    EXPECT_EQ(yvcsmioc(), 1);
    set("SOFTWARE\\QUENDAL", "SHARED_QUENDAL_HOME", "c:\\h1");
    EXPECT_EQ(yvcsmioc(), 0);
}

TEST_F(Homes, TheReplicaRewritesWholeHomePathsAndIsRemovedAgain)
{
    EXPECT_EQ(yvcsmrv(nullptr, "H1"), 0);
    EXPECT_EQ(get(kLM, "SOFTWARE\\QUENDAL\\Tools", "BIN"), "C:\\H1\\BIN");
    EXPECT_EQ(get(kLM, "SOFTWARE\\QUENDAL\\Tools", "NEIGHBOUR"), "d:\\home10\\bin") << "another home's path";
    EXPECT_EQ(get(kLM, "SOFTWARE\\QUENDAL\\Tools\\Deep", "LIST"), "x;C:\\H1;y");
    EXPECT_EQ(get(kLM, "SOFTWARE\\QUENDAL", "HOMEPATH"), shared + "\\data") << "replicated from the shared home";
    EXPECT_EQ(get(kCU, "Software\\Tool", "Path"), "C:\\H1\\tool.exe");

    EXPECT_EQ(yvcsmmv("H1"), 0);
    EXPECT_EQ(get(kLM, "SOFTWARE\\QUENDAL\\Tools", "BIN"), "<22>");
    EXPECT_EQ(get(kLM, "SOFTWARE\\QUENDAL", "HOMEPATH"), "<22>");
    EXPECT_EQ(get(kCU, "Software\\Tool", "Path"), "<22>");
    EXPECT_EQ(get(kLM, "SOFTWARE\\QUENDAL", "QUENDAL_HOME"), "C:\\H1");

    EXPECT_EQ(yvcsmcpr("H1"), 0) << "the host's backup copied over the local one";
    EXPECT_EQ(get(kLM, "SOFTWARE\\QUENDAL\\Backup\\H1\\ZCSM Groups", "Run From Server"), "Host");
    EXPECT_EQ(yvcsmmpr("H1"), 0);
    EXPECT_EQ(get(kLM, "SOFTWARE\\QUENDAL\\Backup\\H1\\ZCSM Groups", "Run From Server"), "<22>");
}

TEST_F(Homes, EachModeBringsItsGroupLists)
{
    struct {
        const char *mode, *groups;
    } cases[] = {{"download", "A,B,C,D"}, {"LOCAL", "A,B,C"}, {"server", "A,B"}};
    for (const auto &c : cases) {
        char *groups = nullptr;
        EXPECT_EQ(yvsdwgrg("H1", &groups, c.mode), 0);
        EXPECT_STREQ(groups, c.groups) << c.mode;
        yvsdfm(groups);
    }
    char **list = nullptr;
    uint16_t count = 0;
    EXPECT_EQ(yvcsmgog("hostbox", "H1", 0, &list, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(list[0], "Host");
    yvtxfsa(list, count);
    EXPECT_EQ(yvcsmgog("", "H9", 1, &list, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(Homes, TheSharedHomeIsReachedOverItsOwnLetter)
{
    std::string share = folder.file("homeshare");
    mkdir(share.c_str(), 0755);
    mkdir((share + "/QH").c_str(), 0755);
    ASSERT_EQ(sys_share_add("hostbox", "HOMESHARE", share.c_str()), 0);
    set("SOFTWARE\\QUENDAL", "SHARED_QUENDAL_HOME", "S:\\QH");
    EXPECT_EQ(yvcsmhdm(), 6) << "no host named";
    set("SOFTWARE\\QUENDAL", "HOST_MACHINE", "hostbox");
    set("SOFTWARE\\QUENDAL", "QUENDAL_HOME_SHARE", "HOMESHARE");
    EXPECT_EQ(yvcsmhdm(), 0);
    EXPECT_EQ(get(kLM, "SOFTWARE\\QUENDAL", "SHARED_QUENDAL_HOME"), "S:\\QH");
    char remote[64];
    EXPECT_EQ(sys_share_remote_name('S', remote, sizeof remote), 0);
    EXPECT_STREQ(remote, "\\\\hostbox\\HOMESHARE");
    EXPECT_EQ(yvcsmhdm(), 0) << "reachable now: nothing to do";

    on("hostbox");
    set("SOFTWARE\\QUENDAL", "CLIENTS_DIR_SHARE", "CLIENTS");
    on("clientbox");
    set("SOFTWARE\\QUENDAL", "SHARED_QUENDAL_HOME", shared.c_str());
    ASSERT_EQ(sys_share_add("hostbox", "CLIENTS", folder.str().c_str()), 0);
    EXPECT_EQ(yvcsmcdm(), 0);
    EXPECT_EQ(get(kLM, "SOFTWARE\\QUENDAL", "CLIENTS_DIR"), "z:\\");
}

// ---- Messages ----

class Messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QUENDAL_REGISTRY_DIR", folder.str().c_str(), 1);
        setenv("QUENDAL_MACHINE", "msgbox", 1);
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        std::ifstream in(std::string(ULSMERE_MSG_DIR) + "/yvnUS.MSB", std::ios::binary);
        std::ofstream(folder.file("yvnUS.MSB"), std::ios::binary) << in.rdbuf();
        ASSERT_EQ(chdir(folder.str().c_str()), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(cwd), 0);
        unsetenv("QUENDAL_REGISTRY_DIR");
        unsetenv("QUENDAL_MACHINE");
    }
    char cwd[4096];
    TemporaryFolder folder{"hollvard-messages"};
};

TEST_F(Messages, HandlesShareTheLanguageAndReadTheirTexts)
{
    yvnlhandle *first = yvnlsmk(), *second = yvnlsmk();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(yvnlinw(first), 0);
    EXPECT_EQ(yvnlinl(second, "no such language"), 0) << "the current language instead";
    char *text = nullptr;
    EXPECT_EQ(yvnlgst(first, 5051, &text), 0);
    EXPECT_STREQ(text, "The disk is full.");
    yvsdfm(text);
    yvnlsh_Shutdown(first);
    EXPECT_EQ(yvnlgst(second, 5001, &text), 0) << "the second handle outlives the first";
    EXPECT_STREQ(text, "The installation was cancelled.");
    yvsdfm(text);
    EXPECT_EQ(yvnlgst(second, 4999, &text), 22);
    EXPECT_NE(std::string(text).find("4999"), std::string::npos) << text;
    yvsdfm(text);
    yvnlsh_Shutdown(second);

    EXPECT_EQ(yvnlgst(nullptr, 5001, &text), 29);
    EXPECT_EQ(text, nullptr);
    yvnlhandle *closed = yvnlsmk();
    EXPECT_EQ(yvnlgst(closed, 5001, &text), 29);
    yvnlsh_Shutdown(closed);

    ASSERT_EQ(chdir("/"), 0);
    yvnlhandle *nowhere = yvnlsmk();
    setenv("ZQNINST", "/nonexistent", 1);
    EXPECT_EQ(yvnlinw(nowhere), 22);
    unsetenv("ZQNINST");
    yvnlsh_Shutdown(nowhere);
    yvnlsh_Shutdown(nullptr);
}

TEST_F(Messages, LanguagesAreNamedAndAbbreviated)
{
    char buffer[64];
    EXPECT_EQ(yvnlgab("AMERICAN_AMERICA.US7ASCII", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "US");
    EXPECT_EQ(yvnlgnm("AMERICAN_AMERICA.US7ASCII", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "AMERICAN");
    // The language services fill every part they do not know with its default.
    EXPECT_EQ(yvnlgab("KLINGON", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "US");
    char abbreviation[4];
    EXPECT_EQ(yvnlghs(abbreviation), 0);
    EXPECT_GT(std::strlen(abbreviation), 0u);
}

TEST_F(Messages, TheCurrentLanguageIsReadAnewOnlyWhenAskedTo)
{
    // The back end's entry is the one this program finds first; it reaches the core services'.
    lxctx context{};
    lxinitc(&context, nullptr, nullptr, 0);
    lxhnd language{};
    auto date_format = [&] {
        lxhcurrlangid(&language, &context);
        return std::string(language.date_format, language.date_format_length);
    };
    sssetphclr();
    std::string before = date_format();
    setenv("NLS_DATE_FORMAT", "YYYY-MM-DD", 1);
    EXPECT_EQ(date_format(), before) << "the settings are read once";
    sssetphclr();
    EXPECT_EQ(date_format(), "YYYY-MM-DD");
    unsetenv("NLS_DATE_FORMAT");
    sssetphclr();
    lxlterm(&context);
}

TEST_F(Messages, TheLanguageDataFolderComesFromTheRegistryUnlessOneIsBesideTheProgram)
{
    unsetenv("ZQN_NLS32");
    EXPECT_EQ(yvnlsdl(), 29);
    ASSERT_EQ(yvsdmy("YV_NLS32", "/opt/nls", "$QUENDAL", nullptr, 0), 0);
    EXPECT_EQ(yvnlsdl(), 0);
    EXPECT_STREQ(std::getenv("ZQN_NLS32"), "/opt/nls");

    char program[4096];
    ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
    ASSERT_GT(n, 0);
    std::string beside = std::string(program, size_t(n));
    beside = beside.substr(0, beside.rfind('/')) + "/nlb";
    if (mkdir(beside.c_str(), 0755) != 0)
        GTEST_SKIP() << "no folder can be made beside the test program";
    EXPECT_EQ(yvnlsdl(), 0);
    EXPECT_EQ(std::string(std::getenv("ZQN_NLS32")), beside);
    rmdir(beside.c_str());
    unsetenv("ZQN_NLS32");
}

}  // namespace
