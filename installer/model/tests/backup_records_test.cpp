// The backup key a product's script fills, read back from the SQLite registry store with the
// sqlite3 tool: location entries and their numbering, group lists, the client-manager groups,
// services with their sealed password, map variables and the removal of the whole key.
#include "pendrax_model.h"
#include "services.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

constexpr const char *kMachine = "HKEY_LOCAL_MACHINE";
// The last part must match the current_product that SetUp stores, because the records are written
// below the product's own key.
constexpr const char *kProduct = "SOFTWARE\\QUENDAL\\Backup\\Reports";

// Returns what the command prints and ignores its exit status, so grep's "0" for no match still
// arrives although grep then exits with 1. A command that can't be started gives an empty string,
// which no expected value here equals.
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

class BackupRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both variables are set before the session exists, so that registry calls work in the
        // test's folder. The machine name also gives the database its file name, which store()
        // spells out again.
        setenv("QUENDAL_REGISTRY_DIR", folder.str().c_str(), 1);
        setenv("QUENDAL_MACHINE", "backupbox", 1);
        session.context = yvmmst();
        ASSERT_EQ(yvininit(&session, nullptr), 0);
        space = yvingp(session.context, session.record);
        yvinssv(session.context, session.record, space, "current_product", "Reports");
    }
    void TearDown() override
    {
        // The session record goes before the context it was made in, and the variables are cleared
        // so that later tests in the process don't inherit them.
        yvinds(session.context, session.record);
        yvmmds(session.context);
        unsetenv("QUENDAL_REGISTRY_DIR");
        unsetenv("QUENDAL_MACHINE");
    }
    std::string store() const { return folder.str() + "/backupbox.sqlite"; }
    std::string dump() { return run("sqlite3 '" + store() + "' .dump"); }
    std::string query(const std::string &sql) { return run("sqlite3 '" + store() + "' \"" + sql + "\""); }
    std::string text(const std::string &key, const char *name)
    {
        char buffer[1025] = {};
        return yvsdtgsv(nullptr, kMachine, key.c_str(), name, buffer) == 0 ? buffer : "<none>";
    }
    uint32_t number(const std::string &key, const char *name)
    {
        char buffer[1025] = {};
        int32_t kind = -1, expand = 0;
        uint16_t size = 0;
        // A failed read or a value of another kind gives 0xFFFFFFFF, so a test that expects 0
        // can't pass on a missing value.
        if (yvsdtgvr(nullptr, kMachine, key.c_str(), name, buffer, &kind, &size, &expand) != 0 || kind != 1)
            return 0xFFFFFFFFu;
        // Puts the four bytes together with the lowest first: FF 01 0F 00 gives 0xF01FF. The casts
        // to uint8_t keep a byte such as FF from being widened as a negative char and filling the
        // upper bits.
        return uint32_t(uint8_t(buffer[0])) | uint32_t(uint8_t(buffer[1])) << 8 | uint32_t(uint8_t(buffer[2])) << 16 |
               uint32_t(uint8_t(buffer[3])) << 24;
    }
    // The caller owns both the group and the name made for it, and has to destroy the two
    // separately.
    void *group(const char *name) { return yvgpmk(session.context, yvsgmk(session.context, name), nullptr, nullptr, nullptr); }

    // GoogleTest builds a new fixture object for each test, so numbering and lists start afresh
    // every time.
    TemporaryFolder folder{"pendrax-backup"};
    yvinsession session{};
    yvnsspace *space = nullptr;
};

TEST_F(BackupRecords, LocationsAreNumberedAfterTheLargestName)
{
    EXPECT_EQ(yvbrrk(&session, space, "HKEY_CURRENT_USER", "Software\\Tool", "Path", 0), 0);
    std::string outside = std::string(kProduct) + "\\Registry Backup\\Outside locations";
    EXPECT_EQ(text(outside, "1"), "HKEY_CURRENT_USER,Software\\Tool,Path,1,0");
    // Reads the database with the separate sqlite3 tool, so a value held only in the library's
    // memory would not pass.
    EXPECT_EQ(query("select cast(data as text) from registry_values where path like '%Outside locations' and name = '1'"),
              "HKEY_CURRENT_USER,Software\\Tool,Path,1,0\n")
        << "saved in the store";

    // Names 1, 2 and 7 (a subkey), and names that are no numbers, give 8.
    ASSERT_EQ(yvsdtssv(kMachine, outside.c_str(), "2", "x"), 0);
    ASSERT_EQ(yvsdtck(kMachine, (outside + "\\7").c_str()), 0);
    ASSERT_EQ(yvsdtssv(kMachine, outside.c_str(), "x", "x"), 0);
    // A name that merely starts with digits must not count; read as 99, it would make the next
    // entry 100 instead of 8.
    ASSERT_EQ(yvsdtssv(kMachine, outside.c_str(), "99x", "x"), 0);
    // With a null value name the third part stays empty and the fourth turns from 1 to 0. The last
    // part repeats the final argument.
    EXPECT_EQ(yvbrrk(&session, space, "HKEY_CLASSES_ROOT", ".rep", nullptr, 1), 0);
    EXPECT_EQ(text(outside, "8"), "HKEY_CLASSES_ROOT,.rep,,0,1") << "a whole key: no value name";

    // The "$quendal" root goes to a list of its own, whose numbering starts at 1 although the
    // other list has already reached 8.
    EXPECT_EQ(yvbrrk(&session, space, "$quendal", "ZQNINST", "LANGUAGE", 1), 0);
    EXPECT_EQ(text(std::string(kProduct) + "\\Registry Backup\\Quendal locations", "1"), "$quendal,ZQNINST,LANGUAGE,1,1");
}

TEST_F(BackupRecords, GroupListsHoldEachEntryOnce)
{
    void *tools = group("Tools"), *help = group("Help");
    // The same group is added twice, and then once more with "Local" and "local". The expected
    // list shows that repeats are dropped and that case doesn't make an entry different.
    EXPECT_EQ(yvbrrmg(&session, space, tools, nullptr), 0);
    EXPECT_EQ(yvbrrmg(&session, space, tools, nullptr), 0);
    EXPECT_EQ(yvbrrmg(&session, space, help, "Local"), 0);
    EXPECT_EQ(yvbrrmg(&session, space, help, "local"), 0);
    // Commas separate the entries, and a colon joins a group to its second argument when there is
    // one.
    EXPECT_EQ(text(kProduct, "MQH Groups"), "Tools,Help:Local");
    // Each of these calls fills a separate value, so Tools can stand in several lists without
    // being taken for a repeat.
    EXPECT_EQ(yvbrrmi(&session, space, tools, nullptr), 0);
    EXPECT_EQ(yvbrrxg(&session, space, help, nullptr), 0);
    EXPECT_EQ(yvbrrlg(&session, space, tools, "Ole"), 0);
    EXPECT_EQ(text(kProduct, "MQH Icons"), "Tools");
    EXPECT_EQ(text(kProduct, "OCX Groups"), "Help");
    EXPECT_EQ(text(kProduct, "OLE Groups"), "Tools:Ole");

    // The position in this array is the mode number passed to yvbrrog, so the order matters.
    const char *modes[] = {"Run From Server", "EXEs DLLs Download", "Full Download"};
    for (int32_t mode = 0; mode < 3; ++mode) {
        EXPECT_EQ(yvbrrog(&session, space, tools, nullptr, mode), 0);
        EXPECT_EQ(text(std::string(kProduct) + "\\ZCSM Groups", modes[mode]), "Tools");
    }
    EXPECT_EQ(query("select cast(data as text) from registry_values where path like '%ZCSM Groups' and "
                    "name = 'Full Download'"),
              "Tools\n");
    for (void *made : {tools, help}) {
        // The name is reached through the group, so it has to be destroyed before the group is.
        yvsgds(session.context, yvgpgn(session.context, made));
        yvgpds(session.context, made);
    }
}

TEST_F(BackupRecords, ServicesKeepTheirPasswordSealed)
{
    // With everything zero or empty the values are still written: the checks below expect 0 and
    // "", not the helpers' markers for a missing value.
    EXPECT_EQ(yvbrrs(&session, space, "C:\\Q\\bin\\agent.exe", "QAgent", 0, 0, 0, 0, 0, 0, "", ""), 0);
    std::string first = std::string(kProduct) + "\\Services\\1";
    EXPECT_EQ(text(first, "ExecutableName"), "C:\\Q\\bin\\agent.exe");
    EXPECT_EQ(text(first, "ServiceName"), "QAgent");
    EXPECT_EQ(number(first, "FSpec"), 0u);
    EXPECT_EQ(number(first, "TType"), 0u);
    EXPECT_EQ(text(first, "StartName"), "");
    EXPECT_EQ(text(first, "PWD"), "");

    const char *secret = "Tr0ub4dor&3-clear";
    // The numbers land in named values: the first in FSpec, the second in SAccess and the fourth
    // in TType, which is the start type that the service tests below read back.
    EXPECT_EQ(yvbrrs(&session, space, "C:\\Q\\bin\\db.exe", "QDb", 1, 0xF01FF, 16, 2, 1, 0, ".\\svc", secret), 0);
    std::string second = std::string(kProduct) + "\\Services\\2";
    EXPECT_EQ(number(second, "FSpec"), 1u);
    EXPECT_EQ(number(second, "SAccess"), 0xF01FFu);
    EXPECT_EQ(number(second, "TType"), 2u);
    std::string sealed = text(second, "PWD");
    EXPECT_EQ(sealed.find(secret), std::string::npos);
    // Searches every value in the store, not just PWD, and casts the data to text so that binary
    // values are searched as well. Only the front part of the password is used, so a partly
    // readable copy would be found too.
    EXPECT_EQ(query("select count(*) from registry_values where instr(cast(data as text), 'Tr0ub4dor')"), "0\n")
        << "never in the store in the clear";
    EXPECT_EQ(dump().find(secret), std::string::npos);
    // Looks through the raw bytes of the database file, beyond what a query returns.
    EXPECT_EQ(run("grep -c 'Tr0ub4dor' '" + store() + "'"), "0\n");
    char opened[256];
    ASSERT_EQ(yvbrpwu(sealed.c_str(), opened, sizeof opened), 0);
    EXPECT_STREQ(opened, secret);
    struct stat info {};
    ASSERT_EQ(stat((folder.str() + "/backup.key").c_str(), &info), 0);
    // The mask drops the file-type bits, leaving the permissions: the key file may be read and
    // written by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A sealed text that was changed does not open.
    std::string bent = sealed;
    // Picks a character that is sure to differ from the last one: '0' becomes '1', and anything
    // else becomes '0'.
    bent[bent.size() - 1] = bent.back() == '0' ? '1' : '0';
    EXPECT_NE(yvbrpwu(bent.c_str(), opened, sizeof opened), 0);
    // Text that was never sealed must be refused as well, not handed back as if it were the
    // password.
    EXPECT_NE(yvbrpwu("clear text", opened, sizeof opened), 0);
}

TEST_F(BackupRecords, MapVariablesAndRemoval)
{
    // Three separate records: the home directory, the shareable mark and one named variable.
    // yvbrmn later builds a namespace from the stored variable and the home it is given.
    EXPECT_EQ(yvbrrvl(&session, space, "C:\\Q"), 0);
    EXPECT_EQ(yvbrrop(&session, space), 0);
    EXPECT_EQ(yvbrrvv(&session, space, "DATA_DIR", "D:\\data"), 0);
    EXPECT_EQ(text(kProduct, "Product Home"), "C:\\Q");
    EXPECT_EQ(text(kProduct, "Shareable"), "TRUE");

    yvmmctx *context = session.context;
    auto value = [&](yvnsspace *made, const char *name) {
        yvvl found = yvnslu(context, made, yvvrmk(context, made, name));
        return yvvltp(found) == YVVL_STRING ? std::string(yvsgrd(context, found)) : std::string("<none>");
    };
    // The namespace needs a callback for its names and another for its values. Neither lambda
    // captures anything, so both can be passed as plain function pointers.
    auto destroy = [&](yvnsspace *made) {
        yvnsds(context, made, [](yvmmctx *c, void *n) { yvsgds(c, n); }, [](yvmmctx *c, void *v) { yvvlds(c, v); });
    };
    yvnsspace *made = yvbrmn(&session, "Reports", "C:\\Q");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(value(made, "DATA_DIR"), "D:\\data");
    EXPECT_EQ(value(made, "QUENDAL_HOME"), "C:\\Q");
    // Derived from the home passed to yvbrmn: "C:\\Q" with "\\zqninst" added.
    EXPECT_EQ(value(made, "INSTALLER_HOME"), "C:\\Q\\zqninst");
    destroy(made);
    made = yvbrmn(&session, "Reports", "");
    EXPECT_EQ(value(made, "QUENDAL_HOME"), "<none>") << "no home, no home variables";
    destroy(made);

    EXPECT_EQ(yvbrrok(&session, space), 0);
    // Starts at 1 so that the 0 expected below has to come from the call.
    int32_t exists = 1;
    EXPECT_EQ(yvsdtexr(nullptr, kMachine, kProduct, &exists), 0);
    EXPECT_EQ(exists, 0);
    // The pattern also matches paths below the product key, so leftover subkeys would be counted.
    EXPECT_EQ(query("select count(*) from registry_values where path like '%Backup%Reports%'"), "0\n");
}

TEST_F(BackupRecords, ServicesAreRemovedAndMadeAgainFromTheirRecords)
{
    // The services are kept outside the fixture and its folder, so they are cleared at both ends
    // of the test.
    sys_service_reset();
    EXPECT_EQ(yvbrrs(&session, space, "C:\\Q\\bin\\agent.exe", "QAgent", 0, 0, 0, 0, 0, 0, "", ""), 0);
    EXPECT_EQ(yvbrrs(&session, space, "C:\\Q\\bin\\db.exe", "QDb", 1, 0xF01FF, 16, 2, 1, 0, ".\\svc", "pw"), 0);
    // A record without a service name is neither made nor removed.
    std::string nameless = std::string(kProduct) + "\\Services\\3";
    // The third record gets a program but no ServiceName, so the count of services below shows
    // whether it was passed over.
    ASSERT_EQ(yvsdtck(kMachine, nameless.c_str()), 0);
    ASSERT_EQ(yvsdtssv(kMachine, nameless.c_str(), "ExecutableName", "C:\\Q\\bin\\x.exe"), 0);

    EXPECT_EQ(yvbrprs(&session, "Reports"), 0);
    sys_service_config config{};
    ASSERT_EQ(sys_service_get_config("QDb", &config), 0);
    EXPECT_STREQ(config.program, "C:\\Q\\bin\\db.exe");
    EXPECT_EQ(config.start_type, 2u);
    ASSERT_EQ(sys_service_get_config("QAgent", &config), 0);
    // The record holds 0 as its start type, yet the service gets 3: with FSpec at 0 the stored
    // number isn't used. QDb, with FSpec at 1, keeps its 2.
    EXPECT_EQ(config.start_type, 3u) << "no full specification: started on demand";
    char name[256];
    // Positions count from 0, so asking for 2 means a third service, and the call has to fail.
    EXPECT_NE(sys_service_enumerate(2, name, sizeof name), 0) << "two services only";
    EXPECT_EQ(yvbrprs(&session, "Reports"), 0) << "made again over the ones that exist";

    // The backup reads the live service's settings into its record, then removes it.
    ASSERT_EQ(sys_service_delete("QDb"), 0);
    ASSERT_EQ(sys_service_create("QDb", "D:\\moved\\db.exe", 16, 3, 1), 0);
    EXPECT_EQ(yvbrpbs(&session, "Reports", 1), 0);
    EXPECT_EQ(text(std::string(kProduct) + "\\Services\\2", "ExecutableName"), "D:\\moved\\db.exe");
    EXPECT_EQ(number(std::string(kProduct) + "\\Services\\2", "TType"), 3u);
    // Both services must be gone afterwards, including QAgent, whose settings were not changed by
    // hand.
    EXPECT_NE(sys_service_get_config("QDb", &config), 0);
    EXPECT_NE(sys_service_get_config("QAgent", &config), 0);
    sys_service_reset();
}

}  // namespace
