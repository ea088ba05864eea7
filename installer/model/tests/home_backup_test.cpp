// A home's backup and restore over a real home folder and the SQLite registry store: the
// products in dependency order, kept files, outside registry entries and services taken away and
// put back, checked with diff -r of the home and sqlite3's dump of the store.
#include "pendrax_model.h"
#include "services.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char *kMachine = "HKEY_LOCAL_MACHINE";
constexpr const char *kUser = "HKEY_CURRENT_USER";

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

std::string read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string hex(const std::string &text)
{
    std::string out;
    for (unsigned char c : text) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", c);
        out += pair;
    }
    return out;
}

const char *const kMapTitle =
    "#Name Subgroup Source Destination Size Instantiate? Append? Compress? StartDisk TotalDisks Icon Group Item "
    "Command\n\n";

class HomeBackup : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QUENDAL_REGISTRY_DIR", folder.str().c_str(), 1);
        setenv("QUENDAL_MACHINE", "homebox", 1);
        setenv("QUENDAL_SYSTEM_VERSION", "nt 4.0", 1);
        setenv("ZQNINST", ULSMERE_MSG_DIR, 1);
        sys_service_reset();
        session.context = yvmmst();
        ASSERT_EQ(yvininit(&session, nullptr), 0);
        space = yvingp(session.context, session.record);
        home = folder.file("home");
        run("mkdir -p '" + home + "/zqninst' '" + home + "/conf' '" + home + "/bin'");
        std::ofstream(home + "/conf/a.ini") << "alpha\n";
        std::ofstream(home + "/bin/b.dll") << "bee\n";
        // The main home, its own shared home.
        ASSERT_EQ(yvsdtck(kMachine, "SOFTWARE\\QUENDAL"), 0);
        ASSERT_EQ(yvsdtssv(kMachine, "SOFTWARE\\QUENDAL", "QUENDAL_HOME", home.c_str()), 0);
        ASSERT_EQ(yvsdtssv(kMachine, "SOFTWARE\\QUENDAL", "SHARED_QUENDAL_HOME", home.c_str()), 0);
        // A refers to B; each has a map file of one group.
        ASSERT_EQ(yvdxin(), 0);
        char *message = nullptr;
        yvdxrhandle *file = yvdxrl(home.c_str(), "nt", nullptr, &message);
        yvdxfm(message);
        if (!file)
            file = yvdxrl(home.c_str(), "nt", nullptr, &message);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(yvdxri(file, "A", "1", "root", "a", "1.0", "A", "1", "01/02/26 03:04:05 PM", "0", &message), 0);
        ASSERT_EQ(yvdxri(file, "B", "2", "root", "b", "1.0", "B", "1", "01/02/26 03:04:05 PM", "0", &message), 0);
        const char *references[] = {"B"};
        ASSERT_EQ(yvdxrsr(file, "A", 1, references, &message), 0);
        ASSERT_EQ(yvdxrs(file, &message), 0);
        yvdxrr(file, &message);
        yvdxds();
        std::ofstream(home + "/zqninst/a.map")
            << kMapTitle << "files \"\" \"conf\\a.ini\" \"%QUENDAL_HOME%\\conf\\\" 6 false false false 1 1 0 \"\" \"\" \"\"\n";
        std::ofstream(home + "/zqninst/b.map")
            << kMapTitle << "libs \"\" \"bin\\b.dll\" \"%QUENDAL_HOME%\\bin\\b.dll\" 4 false false false 1 1 0 \"\" \"\" \"\"\n";
        // What A and B put outside the home: a registry value of A, a service of B.
        product("A");
        ASSERT_EQ(yvbrrmg(&session, space, group("files"), nullptr), 0);
        ASSERT_EQ(yvbrrk(&session, space, kUser, "Software\\Tool", "Path", 0), 0);
        ASSERT_EQ(yvsdtck(kUser, "Software\\Tool"), 0);
        ASSERT_EQ(yvsdtssv(kUser, "Software\\Tool", "Path", "C:\\tool"), 0);
        product("B");
        ASSERT_EQ(yvbrrmg(&session, space, group("libs"), nullptr), 0);
        ASSERT_EQ(yvbrrk(&session, space, kUser, "Software\\Bee", "Mode", 0), 0);
        ASSERT_EQ(yvsdtck(kUser, "Software\\Bee"), 0);
        ASSERT_EQ(yvsdtssv(kUser, "Software\\Bee", "Mode", "fast"), 0);
        ASSERT_EQ(yvbrrs(&session, space, "C:\\q\\bin\\svc.exe", "QSvc", 1, 983551, 16, 3, 1, 0, "svcuser", "s3cret"),
                  0);
        ASSERT_EQ(sys_service_create("QSvc", "C:\\q\\bin\\svc.exe", 16, 3, 1), 0);
    }
    void TearDown() override
    {
        sys_service_reset();
        for (void *g : groups)
            yvgpds(session.context, g);
        for (void *n : names)
            yvsgds(session.context, n);
        yvinds(session.context, session.record);
        yvmmds(session.context);
        unsetenv("QUENDAL_REGISTRY_DIR");
        unsetenv("QUENDAL_MACHINE");
        unsetenv("QUENDAL_SYSTEM_VERSION");
        unsetenv("ZQNINST");
    }
    void product(const char *name) { yvinssv(session.context, session.record, space, "current_product", name); }
    void *group(const char *name)
    {
        names.push_back(yvsgmk(session.context, name));
        groups.push_back(yvgpmk(session.context, names.back(), nullptr, nullptr, nullptr));
        return groups.back();
    }
    std::string dump() { return run("sqlite3 '" + folder.str() + "/homebox.sqlite' .dump"); }
    std::string user_value(const char *key, const char *name)
    {
        char buffer[1025] = {};
        return yvsdtgsv(nullptr, kUser, key, name, buffer) == 0 ? buffer : "<none>";
    }
    bool service() const
    {
        sys_service_config config{};
        return sys_service_get_config("QSvc", &config) == 0;
    }

    TemporaryFolder folder{"pendrax-home-backup"};
    yvinsession session{};
    yvnsspace *space = nullptr;
    std::string home;
    std::vector<void *> groups, names;
};

TEST_F(HomeBackup, BackupAndRestoreLeaveTheHomeAndTheStoreAsTheyWere)
{
    ASSERT_EQ(yvbrhb(&session, home.c_str()), 0);
    // Kept under <home>\Backup\<product>, by the source's path (a destination that ends in a
    // backslash takes the backup file's name).
    EXPECT_EQ(read(home + "/Backup/A/conf/a.ini"), "alpha\n");
    EXPECT_EQ(read(home + "/Backup/B/bin/b.dll"), "bee\n");
    EXPECT_EQ(user_value("Software\\Tool", "Path"), "<none>");
    EXPECT_EQ(user_value("Software\\Bee", "Mode"), "<none>");
    EXPECT_FALSE(service());
    ASSERT_EQ(yvbrhr(&session, home.c_str()), 0);
    EXPECT_EQ(user_value("Software\\Tool", "Path"), "C:\\tool");
    EXPECT_EQ(user_value("Software\\Bee", "Mode"), "fast");
    ASSERT_TRUE(service());
    sys_service_config config{};
    ASSERT_EQ(sys_service_get_config("QSvc", &config), 0);
    EXPECT_STREQ(config.program, "C:\\q\\bin\\svc.exe");

    // A second switch away and back changes nothing in the home or the store.
    run("cp -a '" + home + "' '" + folder.file("before") + "'");
    std::string before = dump();
    ASSERT_EQ(yvbrhb(&session, home.c_str()), 0);
    EXPECT_NE(dump(), before) << "the backup takes the outside entries away";
    ASSERT_EQ(yvbrhr(&session, home.c_str()), 0);
    EXPECT_EQ(run("diff -r '" + folder.file("before") + "' '" + home + "' && echo same"), "same\n");
    EXPECT_EQ(dump(), before);
    // The store keeps texts as hex: the location entry is there, the password in neither form.
    EXPECT_NE(before.find(hex("HKEY_CURRENT_USER,Software\\Tool,Path,1,0")), std::string::npos);
    EXPECT_EQ(before.find("s3cret"), std::string::npos);
    EXPECT_EQ(before.find(hex("s3cret")), std::string::npos) << "the service password is sealed in the store";
}

TEST_F(HomeBackup, ProductsGoInDependencyOrder)
{
    // A refers to B: the backup takes A first, so a failure of A's backup leaves B untouched.
    ASSERT_EQ(yvsdtdv(kUser, "Software\\Tool", "Path"), 0);
    EXPECT_NE(yvbrhb(&session, home.c_str()), 0);
    EXPECT_EQ(user_value("Software\\Bee", "Mode"), "fast");
    EXPECT_TRUE(service());
    ASSERT_EQ(yvsdtssv(kUser, "Software\\Tool", "Path", "C:\\tool"), 0);
    ASSERT_EQ(yvbrhb(&session, home.c_str()), 0);
    // The restore takes B first: without B's saved value it stops before A.
    ASSERT_EQ(yvsdtdkr(kMachine, "SOFTWARE\\QUENDAL\\Backup\\B\\Registry Backup\\Outside values"), 0);
    EXPECT_NE(yvbrhr(&session, home.c_str()), 0);
    EXPECT_EQ(user_value("Software\\Tool", "Path"), "<none>");
    EXPECT_TRUE(service()) << "B's services came back before its registry entries failed";
}

TEST_F(HomeBackup, Windows95LeavesTheServicesAlone)
{
    setenv("QUENDAL_SYSTEM_VERSION", "win95 4.0", 1);
    run("cp '" + home + "/zqninst/nt.RGS' '" + home + "/zqninst/win95.RGS'");
    ASSERT_EQ(yvbrhb(&session, home.c_str()), 0);
    EXPECT_TRUE(service()) << "no service is deleted";
    EXPECT_EQ(user_value("Software\\Tool", "Path"), "<none>");
    ASSERT_EQ(sys_service_delete("QSvc"), 0);
    ASSERT_EQ(yvbrhr(&session, home.c_str()), 0);
    EXPECT_FALSE(service()) << "no service is made";
    EXPECT_EQ(user_value("Software\\Tool", "Path"), "C:\\tool");
}

}  // namespace
