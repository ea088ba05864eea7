// The client configurations of a client software manager host, on a temporary home and registry
// store: the INI files read back with crudini, keyed lists, the role resolution, new clients,
// the host check, unchanged configurations and commits that replace both files or neither.
#include "pendrax.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char *kMachine = "HKEY_LOCAL_MACHINE";

// Returns only what the command writes to standard output. The exit status from pclose is dropped,
// so a command that fails, or a pipe that cannot be opened, shows up as an empty or shorter
// string. Callers that need the status turn it into text, as the cmp checks do with "&& echo
// same".
std::string run(const std::string &command)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Reads in binary so that two results can be compared byte for byte. A file that cannot be opened
// gives the empty string, not an error, so a comparison alone does not prove that the file exists.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Each test runs on a fresh fixture object and so on its own folder, home and registry store. The
// environment variables belong to the whole process, which is why TearDown has to take them back.
class Clients : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variables come before the first registry write and before yvccnlin, so that neither
        // can run while they still hold values from outside the test.
        setenv("QUENDAL_REGISTRY_DIR", folder.file("registry").c_str(), 1);
        setenv("QUENDAL_MACHINE", "hostbox", 1);
        setenv("ZQNINST", ULSMERE_MSG_DIR, 1);
        std::filesystem::create_directories(folder.file("registry"));
        std::filesystem::create_directories(home + "/zqninst");
        std::filesystem::create_directories(clients_dir);
        set("SOFTWARE\\QUENDAL", "QUENDAL_HOME", home);
        set("SOFTWARE\\QUENDAL", "SHARED_QUENDAL_HOME", home);
        set("SOFTWARE\\QUENDAL", "CLIENTS_DIR", clients_dir);
        set("SOFTWARE\\QUENDAL\\QUENDAL_HOMES\\H1", "QUENDAL_HOME", home);
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete when yvccnlin runs on the next one. BACKUP names H1, the registry key
        // that was given this home just above.
        std::ofstream(home + "/zqninst/ZCSM.INI") << "[Quendal]\nHOST_MACHINE=\nBACKUP=H1\n";
        ASSERT_EQ(yvccnlin(), 0);
    }
    void TearDown() override
    {
        // Shut down while the variables are still set, the reverse of SetUp. The temporary folder
        // outlives this method, because it goes with the fixture object.
        yvccnlsd();
        unsetenv("QUENDAL_REGISTRY_DIR");
        unsetenv("QUENDAL_MACHINE");
        unsetenv("ZQNINST");
    }
    // ASSERT_EQ leaves only this helper, so a caller carries on after a failed write. In SetUp the
    // recorded fatal failure still keeps the test body from running.
    static void set(const char *key, const char *name, const std::string &value)
    {
        ASSERT_EQ(yvsdtssv(kMachine, key, name, value.c_str()), 0);
    }
    std::string ini(const char *name) const { return home + "/zqninst/" + name; }
    // Gives the value without its final newline. A missing file, section or key gives an empty
    // string, since crudini's complaint is discarded. The arguments stand in single quotes, so
    // names may hold spaces, as "New Clients" does, but no single quote.
    std::string get(const std::string &file, const char *section, const char *key)
    {
        std::string out = run("crudini --get '" + file + "' '" + section + "' '" + key + "' 2>/dev/null");
        if (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    // The configuration in the working file, then its clients, committed and refreshed.
    void configure(const char *name, const char *role, const char *products = "P1")
    {
        // The text goes in as one array item whatever it holds, so a comma-separated list of many
        // products also counts as a single entry here.
        char *product_list[] = {const_cast<char *>(products)};
        ASSERT_EQ(setConfiguration(home.c_str(), "win32", name, product_list, 1, role, "LOCAL", "MANDATORY", "nt",
                                   nullptr, nullptr),
                  0);
    }
    // Copies the strings before the array is released. After the call the caller's pointer is
    // dead, so each filled array may be passed here only once.
    std::vector<std::string> list(char **names, uint16_t count)
    {
        std::vector<std::string> out(names, names + count);
        yvtxfsa(names, count);
        return out;
    }

    // Must stay declared before home and clients_dir: members are initialised in declaration
    // order, and both of those are computed from folder.
    TemporaryFolder folder{"pendrax-clients"};
    std::string home = folder.file("home"), clients_dir = folder.file("clients");
};

TEST_F(Clients, HomesAndTheHostCheck)
{
    set("SOFTWARE\\QUENDAL\\QUENDAL_HOMES\\H0", "QUENDAL_HOME", "/other/a");
    set("SOFTWARE\\QUENDAL\\QUENDAL_HOMES\\H2", "QUENDAL_HOME", "/other/b");
    char **homes = nullptr;
    uint16_t count = 0;
    ASSERT_EQ(yvsaaoh("win32", &homes, &count), 0);
    // The main home comes first although its key H1 sorts between H0 and H2; the other two follow.
    EXPECT_EQ(list(homes, count), (std::vector<std::string>{home, "/other/a", "/other/b"}));
    EXPECT_EQ(isZCSMHost(home.c_str(), "win32"), 1);
    EXPECT_EQ(isZCSMHost("/other/a", "win32"), 0) << "its shared home is another";
    EXPECT_EQ(yvsaaoh("windows", &homes, &count), 22);

    char *message = nullptr;
    char **names = nullptr;
    EXPECT_EQ(getAllConfigurations("/other/a", "win32", &names, &count, &message), 12);
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message, "The home is not the home of a client software manager host.");
    yvsdfm(message);

    // The main home not listed: no list, and no home is a host.
    ASSERT_EQ(yvsdtdkr(kMachine, "SOFTWARE\\QUENDAL\\QUENDAL_HOMES\\H1"), 0);
    EXPECT_EQ(yvsaaoh("win32", &homes, &count), 22);
    EXPECT_EQ(isZCSMHost(home.c_str(), "win32"), 0);

    // Section names of a missing file: none, and no failure.
    EXPECT_EQ(yvsals(folder.file("none.INI").c_str(), &names, &count), 0);
    EXPECT_EQ(count, 0);
    char directory[1024];
    EXPECT_EQ(yvsagccd(directory), 0);
    EXPECT_EQ(directory, clients_dir);
}

TEST_F(Clients, LongProductListsAreKeyedAndReadWhole)
{
    ASSERT_EQ(makeTempFiles(home.c_str(), "win32", nullptr), 0);
    // SetUp writes neither file. The tests read groupst.INI and clientst.INI for changes still
    // being worked on, and groups.INI and clients.INI for what a commit has put in place.
    EXPECT_TRUE(std::filesystem::exists(ini("groups.INI")) && std::filesystem::exists(ini("groupst.INI")));
    std::string products;
    // The size is tested before each addition, so the text ends just past the limit: items 0 to 9
    // give 169 characters, 10 to 99 bring it to 1789, and 64 more of 19 each make 3005, the last
    // being PRODUCT_NUMBER_163.
    for (int i = 0; products.size() < 3000; ++i)
        products += (products.empty() ? "" : ",") + std::string("PRODUCT_NUMBER_") + std::to_string(i);
    configure("Full", "DBA", products.c_str());
    int pieces = std::stoi(get(ini("groupst.INI"), "Full", "NUMPRODL"));
    // Two pieces of at most 1024 characters hold 2048, too few for the 3005 of the list, so at
    // least three are needed.
    EXPECT_GE(pieces, 3);
    std::string joined;
    for (int i = 1; i <= pieces; ++i) {
        std::string key = "PRODUCTL" + std::to_string(i), piece = get(ini("groupst.INI"), "Full", key.c_str());
        EXPECT_LE(piece.size(), 1024u);
        EXPECT_NE(piece.front(), ',');
        joined += (joined.empty() ? "" : ",") + piece;
    }
    EXPECT_EQ(joined, products) << "cut only at commas";

    ASSERT_EQ(commitCCMChanges(home.c_str(), "win32", nullptr), 0);
    char **names = nullptr;
    uint16_t count = 0;
    char *role = nullptr, *exe = nullptr, *selection = nullptr, *os = nullptr;
    ASSERT_EQ(getConfiguration(home.c_str(), "win32", "Full", &names, &count, &role, &exe, &selection, &os, nullptr,
                               nullptr),
              0);
    std::vector<std::string> read = list(names, count);
    std::string whole;
    // Joining with commas checks the content and order of the products, whatever number of array
    // items they come back in.
    for (const std::string &item : read)
        whole += (whole.empty() ? "" : ",") + item;
    EXPECT_EQ(whole, products);
    EXPECT_STREQ(role, "DBA");
    EXPECT_STREQ(selection, "MANDATORY");
    for (char *text : {role, exe, selection, os})
        yvsdfm(text);
}

TEST_F(Clients, RolesResolveAndNewClientsArrive)
{
    ASSERT_EQ(makeTempFiles(home.c_str(), "win32", nullptr), 0);
    ASSERT_EQ(yvccanl(nullptr, "alpha", "nt", "4.0"), 0);
    ASSERT_EQ(yvccanl(nullptr, "beta", "nt", "4.0"), 0);
    EXPECT_EQ(yvccinl(home.c_str(), "alpha"), 1);
    EXPECT_EQ(get(clients_dir + "/newclnts.INI", "alpha", "CONFL1"), "New Clients");

    char **names = nullptr;
    uint16_t count = 0;
    // The call also takes the waiting clients in: newclnts.INI is empty afterwards, the second
    // call reports none, yvccinl turns from 1 to 0 for alpha, and the clients' data is found in
    // clientst.INI.
    ASSERT_EQ(getRegisteredClients(home.c_str(), "win32", &names, &count, nullptr), 0);
    EXPECT_EQ(list(names, count), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(run("crudini --get '" + clients_dir + "/newclnts.INI'"), "") << "no section is left waiting";
    ASSERT_EQ(getRegisteredClients(home.c_str(), "win32", &names, &count, nullptr), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(yvccinl(home.c_str(), "alpha"), 0);
    EXPECT_EQ(get(ini("clientst.INI"), "beta", "OSVER"), "4.0");

    // A and B spell the same role differently and C has another. Alpha, with A and B, therefore
    // gets DBA, while beta, with A and C, has a real conflict and falls back to the OPERATOR set
    // by setConflictResolution.
    configure("A", "DBA");
    configure("B", "dba");
    configure("C", "USER");
    ASSERT_EQ(setConflictResolution(home.c_str(), "win32", "OPERATOR", "SHARED", "OPTIONAL", nullptr), 0);
    char *first[] = {const_cast<char *>("A"), const_cast<char *>("B")};
    ASSERT_EQ(setClientConfigurations(home.c_str(), "win32", "alpha", first, 2, nullptr), 0);
    EXPECT_EQ(get(ini("clientst.INI"), "alpha", "ROLE"), "DBA");
    EXPECT_EQ(get(ini("clientst.INI"), "alpha", "CONFL1"), "A,B");
    EXPECT_EQ(get(ini("clientst.INI"), "alpha", "TIMESTAMP").size(), 19u);
    char *second[] = {const_cast<char *>("A"), const_cast<char *>("C")};
    ASSERT_EQ(setClientConfigurations(home.c_str(), "win32", "beta", second, 2, nullptr), 0);
    EXPECT_EQ(get(ini("clientst.INI"), "beta", "ROLE"), "OPERATOR") << "the conflict resolution's role";

    // A configuration's change refreshes its clients.
    configure("C", "DBA");
    EXPECT_EQ(get(ini("clientst.INI"), "beta", "ROLE"), "DBA");

    // Removing the last configuration leaves "New Clients"; adding to it replaces that.
    ASSERT_EQ(removeConfigurationFromClient(home.c_str(), "win32", "A", "beta", nullptr), 0);
    ASSERT_EQ(removeConfigurationFromClient(home.c_str(), "win32", "C", "beta", nullptr), 0);
    EXPECT_EQ(get(ini("clientst.INI"), "beta", "CONFL1"), "New Clients");
    ASSERT_EQ(addConfigurationToClient(home.c_str(), "win32", "B", "beta", nullptr), 0);
    EXPECT_EQ(get(ini("clientst.INI"), "beta", "CONFL1"), "B");

    char *message = nullptr;
    EXPECT_EQ(setConfiguration(home.c_str(), "win32", "new clients", nullptr, 0, "", "", "", "", nullptr, &message),
              29);
    EXPECT_STREQ(message, "The configuration New Clients cannot be changed.");
    yvsdfm(message);
    // Cleared because the text was just released; the next call must not be handed the stale
    // pointer.
    message = nullptr;
    EXPECT_EQ(removeConfiguration(home.c_str(), "win32", "NEW CLIENTS", &message), 99);
    yvsdfm(message);

    ASSERT_EQ(commitCCMChanges(home.c_str(), "win32", nullptr), 0);
    ASSERT_EQ(getAllConfigurations(home.c_str(), "win32", &names, &count, nullptr), 0);
    EXPECT_EQ(list(names, count), (std::vector<std::string>{"A", "B", "C"}));
    ASSERT_EQ(getConfigurationClients(home.c_str(), "win32", "B", &names, &count, nullptr), 0);
    EXPECT_EQ(list(names, count), (std::vector<std::string>{"alpha", "beta"}));
    char *role = nullptr;
    ASSERT_EQ(getClientRole(home.c_str(), "win32", "alpha", &role, nullptr), 0);
    EXPECT_STREQ(role, "DBA");
    yvsdfm(role);
}

TEST_F(Clients, UnchangedConfigurationWritesNothing)
{
    ASSERT_EQ(makeTempFiles(home.c_str(), "win32", nullptr), 0);
    char *products[] = {const_cast<char *>("P1"), const_cast<char *>("P2")};
    ASSERT_EQ(setConfiguration(home.c_str(), "win32", "A", products, 2, "DBA", "LOCAL", "MANDATORY", "nt", nullptr,
                               nullptr),
              0);
    std::string before = slurp(ini("groupst.INI"));
    // Equal bytes alone would also pass if the file had been rewritten with the same content; the
    // time stamp rules that out.
    auto stamp = std::filesystem::last_write_time(ini("groupst.INI"));
    // The same configuration in another order and another letter case, its name included, so the
    // comparison must ignore both.
    char *reversed[] = {const_cast<char *>("P2"), const_cast<char *>("p1")};
    ASSERT_EQ(setConfiguration(home.c_str(), "win32", "a", reversed, 2, "dba", "local", "mandatory", "NT", nullptr,
                               nullptr),
              0);
    EXPECT_EQ(slurp(ini("groupst.INI")), before);
    EXPECT_EQ(std::filesystem::last_write_time(ini("groupst.INI")), stamp);
}

TEST_F(Clients, CommitReplacesBothFilesOrNeither)
{
    ASSERT_EQ(makeTempFiles(home.c_str(), "win32", nullptr), 0);
    configure("A", "DBA");
    ASSERT_EQ(commitCCMChanges(home.c_str(), "win32", nullptr), 0);
    configure("B", "USER");
    // Taken after B was set but before the commit that fails: B is in the working file only, so
    // this copy holds the state with A alone that must survive.
    std::filesystem::copy_file(ini("groups.INI"), folder.file("groups.before"));
    // The second file cannot be replaced: the commit fails and the first stays as it was.
    std::filesystem::remove(ini("clients.INI"));
    std::filesystem::create_directory(ini("clients.INI"));
    char *message = nullptr;
    EXPECT_NE(commitCCMChanges(home.c_str(), "win32", &message), 0);
    EXPECT_STREQ(message, "The working copies of the configurations cannot be made or committed.");
    yvsdfm(message);
    EXPECT_EQ(run("cmp '" + ini("groups.INI") + "' '" + folder.file("groups.before") + "' && echo same"), "same\n");
    EXPECT_TRUE(std::filesystem::is_directory(ini("clients.INI")));
    // The failed commit must also clear away its side files, not just leave groups.INI intact.
    EXPECT_FALSE(std::filesystem::exists(ini("groups.INI.new")));
    EXPECT_FALSE(std::filesystem::exists(ini("groups.INI.old")));

    std::filesystem::remove(ini("clients.INI"));
    // The same commit succeeds once the obstacle is gone, which shows that the failure kept the
    // working copies: B arrives without being set again.
    ASSERT_EQ(commitCCMChanges(home.c_str(), "win32", nullptr), 0);
    EXPECT_EQ(get(ini("groups.INI"), "B", "ROLE"), "USER");
    EXPECT_EQ(run("cmp '" + ini("clients.INI") + "' '" + ini("clientst.INI") + "' && echo same"), "same\n");
}

}  // namespace
