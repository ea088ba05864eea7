// Server names through the names files: which file answers, when an edit is seen, how the
// default domain qualifies a name, what the error stack keeps, and the buffer and read-path
// errors that callers see.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "naming.h"
#include "netlayer.h"
#include "temporary_folder.h"

namespace {

void write(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::trunc) << text;
}

// Moves a file's last change into the future, so that an edit counts as a change even when
// it lands within the same clock tick as the load.
void touch_later(const std::string &path, int seconds)
{
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    timespec times[2] = {info.st_mtim, info.st_mtim};
    times[0].tv_sec += seconds;
    times[1].tv_sec += seconds;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class Naming : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        mkdir(home_.c_str(), 0700);
        mkdir(admin_.c_str(), 0700);
        setenv("HOME", home_.c_str(), 1);
        setenv("KUB_ADMIN", admin_.c_str(), 1);
        ASSERT_EQ(nlstdgg(&global_, 0), 0);
    }
    void TearDown() override
    {
        nlstdstp(global_);
        setenv("HOME", saved_home_.c_str(), 1);
        unsetenv("KUB_ADMIN");
    }
    // The address a name resolves to, or "error N".
    std::string resolve(const std::string &name, size_t address_size = 4096, std::string *qualified = nullptr)
    {
        char buffer[256] = {}, canonical[256] = {};
        std::vector<char> address(address_size);
        std::strncpy(buffer, name.c_str(), 255);
        size_t length = name.size(), address_length = 0, canonical_length = 0;
        const int32_t e = nnfun2a(global_, buffer, 255, &length, address.data(), address.size(), &address_length,
                                  canonical, 255, &canonical_length);
        if (e != 0)
            return "error " + std::to_string(e);
        EXPECT_EQ(std::strlen(address.data()), address_length);
        if (qualified)
            *qualified = std::string(buffer, length);
        return address.data();
    }
    TemporaryFolder dir_{"quendal-naming"};
    std::string home_ = dir_.file("home"), admin_ = dir_.file("admin");
    std::string local_ = home_ + "/kubnames.zqn", system_ = admin_ + "/kubnames.zqn";
    std::string saved_home_;
    nl_global *global_ = nullptr;
};

TEST_F(Naming, TheUsersFileWinsAndASystemAnswerLeavesNoError)
{
    write(local_, "both = (ADDRESS=(HOST=local)(PORT=1))\n");
    write(system_, "# the system's servers\nboth = (ADDRESS=(HOST=system)(PORT=1))\n"
                   "only = (ADDRESS_LIST=\n    (ADDRESS=(HOST=system)(PORT=2))\n    (ADDRESS=(HOST=b)(PORT=3)))\n");
    EXPECT_EQ(resolve("both"), "(ADDRESS=(HOST=local)(PORT=1))");
    EXPECT_EQ(resolve("ONLY"), "(ADDRESS_LIST=(ADDRESS=(HOST=system)(PORT=2))(ADDRESS=(HOST=b)(PORT=3)))");
    nlerrse(global_);
    char value[4096];
    size_t length = 0;
    ASSERT_EQ(nnfotran(global_, "only", 4, value, sizeof value, &length), 0);
    int32_t facility = -1, code = -1;
    nlerlast(global_, &facility, &code);
    EXPECT_EQ(code, 0) << "facility " << facility;
    EXPECT_EQ(nnfotran(global_, "neither", 7, value, sizeof value, &length), 406);
    nlerpop(global_);
    nlerlast(global_, &facility, &code);
    EXPECT_EQ(code, 0) << "one entry for a name in neither file";
    EXPECT_EQ(resolve("neither"), "error 406");
}

TEST_F(Naming, TheSystemFileIsFoundByKubAdminThenTheProductHome)
{
    unsetenv("KUB_ADMIN");
    unsetenv("HOME");
    const std::string product = dir_.file("product");
    mkdir(product.c_str(), 0700);
    mkdir((product + "/NETWORK").c_str(), 0700);
    mkdir((product + "/NETWORK/admin").c_str(), 0700);
    write(product + "/NETWORK/admin/kubnames.zqn", "srv = (ADDRESS=(HOST=product)(PORT=9))\n");
    write(local_, "srv = (ADDRESS=(HOST=local)(PORT=1))\n");
    setenv("QUENDAL_HOME", product.c_str(), 1);
    EXPECT_EQ(resolve("srv"), "(ADDRESS=(HOST=product)(PORT=9))");
    unsetenv("QUENDAL_HOME");
}

TEST_F(Naming, AnEditIsSeenAfterTwoSecondsAndNotWithin)
{
    write(system_, "srv = (ADDRESS=(HOST=old)(PORT=1))\n");
    EXPECT_EQ(resolve("srv"), "(ADDRESS=(HOST=old)(PORT=1))");
    write(system_, "srv = (ADDRESS=(HOST=new)(PORT=1))\n");
    touch_later(system_, 1);
    EXPECT_EQ(resolve("srv"), "(ADDRESS=(HOST=old)(PORT=1))");
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(resolve("srv"), "(ADDRESS=(HOST=new)(PORT=1))");
}

TEST_F(Naming, AFileWithErrorsAnswersForWhatItReadUnlessAGoodTableCameFirst)
{
    write(system_, "good = (ADDRESS=(HOST=a)(PORT=1))\nno equals sign here\n");
    EXPECT_EQ(resolve("good"), "(ADDRESS=(HOST=a)(PORT=1))");
    nlstdstp(global_);
    ASSERT_EQ(nlstdgg(&global_, 0), 0);
    write(system_, "good = (ADDRESS=(HOST=a)(PORT=1))\n");
    EXPECT_EQ(resolve("good"), "(ADDRESS=(HOST=a)(PORT=1))");
    write(system_, "good = (ADDRESS=(HOST=b)(PORT=1))\nbroken = (ADDRESS=\n");
    touch_later(system_, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(resolve("good"), "(ADDRESS=(HOST=a)(PORT=1))");
}

TEST_F(Naming, TheDefaultDomainQualifiesTheNameLookedUp)
{
    write(system_, "bare = (ADDRESS=(HOST=a)(PORT=1))\nsrv.example.com = (ADDRESS=(HOST=b)(PORT=2))\n");
    nl_params *parameters = nullptr;
    const std::string text = "names.default_domain = example.com\n";
    ASSERT_EQ(nlpaprs(text.data(), text.size(), &parameters), 0);
    nlstdspt(global_, parameters);
    std::string qualified;
    EXPECT_EQ(resolve("srv", 4096, &qualified), "(ADDRESS=(HOST=b)(PORT=2))");
    EXPECT_EQ(qualified, "srv.example.com");
    EXPECT_EQ(resolve("bare"), "error 406");
    EXPECT_EQ(resolve("bare."), "(ADDRESS=(HOST=a)(PORT=1))");
}

TEST_F(Naming, NamesAreQualifiedByTheirDots)
{
    struct row {
        const char *domain, *name, *qualified;
    };
    const row rows[] = {
        {"d.com", "srv", "srv.d.com"},    {"d.com", "srv.", "srv"},       {"d.com", "srv.x", "srv.x"},
        {"d.com", ".srv", ".srv.d.com"},  {"d.com", "srv\\.", "srv\\..d.com"}, {"", "srv", "srv"},
        {"", "srv.", "srv"},
    };
    for (const row &r : rows) {
        nl_global *g = nullptr;
        ASSERT_EQ(nlstdgg(&g, 0), 0);
        const std::string text = std::string("names.default_domain = ") + r.domain + "\n";
        nl_params *parameters = nullptr;
        if (*r.domain) {
            ASSERT_EQ(nlpaprs(text.data(), text.size(), &parameters), 0);
            nlstdspt(g, parameters);
        }
        char name[256] = {};
        std::strcpy(name, r.name);
        size_t length = std::strlen(name);
        ASSERT_EQ(nnc_qualify(g, name, 255, &length), 0) << r.name;
        EXPECT_EQ(std::string(name, length), r.qualified) << r.name << " in " << r.domain;
        nlstdstp(g);
    }
}

TEST_F(Naming, ABadDefaultDomainFailsTheStart)
{
    for (const char *domain : {"example.com.", "a..b", ".a"}) {
        nl_global *g = nullptr;
        ASSERT_EQ(nlstdgg(&g, 0), 0);
        const std::string text = std::string("names.default_domain = ") + domain + "\n";
        nl_params *parameters = nullptr;
        ASSERT_EQ(nlpaprs(text.data(), text.size(), &parameters), 0);
        nlstdspt(g, parameters);
        EXPECT_EQ(nncpcin_maybe_init(g), 411) << domain;
        nlstdstp(g);
    }
}

TEST_F(Naming, AnAddressStandsForItselfAndBuffersAreChecked)
{
    const std::string address = "(ADDRESS=(HOST=127.0.0.1)(PORT=15210))";
    EXPECT_EQ(resolve(address), address);
    EXPECT_EQ(resolve(address, address.size()), "error 404");
    EXPECT_EQ(resolve(address, address.size() + 1), address);
    write(system_, "srv = " + address + "\n");
    EXPECT_EQ(resolve("srv", address.size()), "error 404");
    EXPECT_EQ(resolve("srv", address.size() + 1), address);
}

TEST_F(Naming, AReadPathOfUnknownAdaptersIsRefused)
{
    const char *unknown[] = {"NOSUCH", "OTHER"};
    EXPECT_EQ(nnfgsrdp(global_, unknown, 2), 413);
    const char *mixed[] = {"NOSUCH", "kubnames"};
    EXPECT_EQ(nnfgsrdp(global_, mixed, 2), 0);
    nl_global *g = nullptr;
    ASSERT_EQ(nlstdgg(&g, 0), 0);
    const std::string text = "names.directory_path = (NOSUCH, OTHER)\n";
    nl_params *parameters = nullptr;
    ASSERT_EQ(nlpaprs(text.data(), text.size(), &parameters), 0);
    nlstdspt(g, parameters);
    char name[256] = "srv", address[4096], canonical[256];
    size_t length = 3, address_length = 0, canonical_length = 0;
    EXPECT_EQ(nnfun2a(g, name, 255, &length, address, sizeof address, &address_length, canonical, 255,
                      &canonical_length),
              413);
    nlstdstp(g);
}

TEST_F(Naming, AdaptersAreFoundByNameAndTheStateCloses)
{
    size_t count = 0;
    ASSERT_EQ(nnf_adapter_count(global_, &count), 0);
    ASSERT_EQ(count, 2u);
    nnf_text names[2];
    ASSERT_EQ(nnf_adapter_names(global_, names), 0);
    EXPECT_EQ(std::string(names[0].text, names[0].length), "KUBNAMES");
    EXPECT_EQ(std::string(names[1].text, names[1].length), "QNAMES");
    const char *name = "kubnames";
    size_t length = 8;
    ASSERT_EQ(nnf_select_adapter(global_, &name, &length), 0);
    EXPECT_STREQ(name, "KUBNAMES");
    name = "KUBNAME";
    length = 7;
    EXPECT_EQ(nnf_select_adapter(global_, &name, &length), 3);
    EXPECT_EQ(nnf_select_adapter(global_, nullptr, &length), 2);
    EXPECT_EQ(nnf_close(global_), 0);
    EXPECT_EQ(nnf_close(global_), 403);
    write(system_, "srv = (ADDRESS=(HOST=a)(PORT=1))\n");
    EXPECT_EQ(resolve("srv"), "(ADDRESS=(HOST=a)(PORT=1))") << "a closed state comes back on use";
}

TEST_F(Naming, VersionOneAddressesGiveTheirConnectText)
{
    struct row {
        const char *text, *result;
    };
    const row rows[] = {
        {"(ADDRESS=(PROTOCOL=LINVARV1)(V1CONNECT=\"T:host:db\"))", "T:host:db"},
        {"(ADDRESS=(PROTOCOL=linvarv1)(V1CONNECT='T:h'))", "T:h"},
        {"(ADDRESS=(PROTOCOL=LINVARV1)(V1CONNECT=T:h))", "T:h"},
        {"(ADDRESS=(PROTOCOL=LINVARV1))", "error 406"},
        {"(ADDRESS=(PROTOCOL=TCP)(HOST=h))", "(ADDRESS=(PROTOCOL=TCP)(HOST=h))"},
        {"(ADDRESS=(HOST=h)", "error 406"},
        {"plain-text", "plain-text"},
    };
    for (const row &r : rows) {
        char address[4096];
        size_t length = 0;
        const int32_t e = nnfotrv1(global_, r.text, std::strlen(r.text), address, sizeof address, &length);
        EXPECT_EQ(e == 0 ? std::string(address, length) : "error " + std::to_string(e), r.result) << r.text;
    }
}

TEST_F(Naming, TheAddressTypesAreKnownAndOthersAreNot)
{
    uint8_t syntax = 0;
    EXPECT_EQ(nnfcagmd(global_, "A.SMD", 5, &syntax), 0);
    EXPECT_EQ(syntax, NNF_ADDR);
    EXPECT_EQ(nnfcagmd(global_, "v1addr.npd.omd", 14, &syntax), 0);
    EXPECT_EQ(syntax, NNF_ADDR);
    EXPECT_EQ(nnfcagmd(global_, "a.sm", 4, &syntax), 426);
    EXPECT_STREQ(nnf_syntax_name(NNF_DOMAIN), "DOMAIN");
    EXPECT_STREQ(nnf_syntax_name(9), "[unknown]");
}

} // namespace

TEST_F(Naming, AdapterOperationsAreFoundBySlotAndUnknownReadPathNamesAreTraced)
{
    const nnf_operations *ops = nullptr;
    for (int slot : {NNF_OP_QUERY, NNF_OP_ANSWERS, NNF_OP_QUALIFY, NNF_OP_TERMINATE})
        EXPECT_EQ(nnf_adapter_op(global_, slot, &ops), 0) << slot;
    EXPECT_NE(ops, nullptr);
    // The names files answer no name-server requests, and there is no slot 11.
    for (int slot : {1, 5, 9, 11, -1}) {
        EXPECT_EQ(nnf_adapter_op(global_, slot, &ops), 4) << slot;
        EXPECT_EQ(ops, nullptr);
        int32_t facility = 0, code = 0;
        nlerlast(global_, &facility, &code);
        EXPECT_EQ(facility, NNF_FACILITY);
    }
    nlerrse(global_);
    std::FILE *trace = std::tmpfile();
    nldtset(global_, trace, 6);
    const char *unknown[] = {"NOSUCH"};
    EXPECT_EQ(nnfgsrdp(global_, unknown, 1), 413);
    int32_t facility = 0, code = 0;
    nlerlast(global_, &facility, &code);
    EXPECT_EQ(code, 0) << "413 leaves nothing on the stack";
    std::rewind(trace);
    char line[200];
    ASSERT_NE(std::fgets(line, sizeof line, trace), nullptr);
    EXPECT_STREQ(line, "nnfgsrdp: Native naming adapter for NOSUCH not found\n");
    ASSERT_NE(std::fgets(line, sizeof line, trace), nullptr);
    EXPECT_STREQ(line, "nnfgsrdp: Could not find any valid Native Naming adapters\n");
    nldtset(global_, nullptr, 0);
    std::fclose(trace);
    // Configured adapters: decided once for the process.
    EXPECT_EQ(nnfsinit(global_), nnfsinit(nullptr));
}

TEST_F(Naming, TheConfiguredReadPathIsTakenValueByValueInItsOrder)
{
    // The name server is listed first but has no servers; the names file still answers.
    write(system_, "srv = (ADDRESS=(HOST=a)(PORT=1))\n");
    const std::string text = "names.directory_path = (QNAMES, nosuch, kubnames)\n";
    nl_params *parameters = nullptr;
    ASSERT_EQ(nlpaprs(text.data(), text.size(), &parameters), 0);
    nlstdspt(global_, parameters);
    EXPECT_EQ(resolve("srv"), "(ADDRESS=(HOST=a)(PORT=1))");
    const char *name = nullptr;
    size_t length = 0;
    ASSERT_EQ(nnf_current_adapter(global_, &name, &length), 0);
    EXPECT_EQ(std::string(name, length), "KUBNAMES") << "the names file answered after the name server failed";
}
