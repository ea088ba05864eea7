// The connect dialog on a real database: the three fields become one connect command run with
// the interpreter silent, the password reaches neither the console nor the log, afterwards the
// password field is empty and the others hold the parser's parts; an empty user and a field
// over 31 bytes run nothing. On PostgreSQL the server shows the session the dialog made.
#include "dialog_host.h"
#include "run_command.h"
#include "scratch_role.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

enum { V_USER = 1, V_PASSWORD = 3, V_DATABASE = 5, V_OK = 6, V_CANCEL = 7 };

class ConnectDialog : public DialogHost, public testing::Test {
protected:
    // Removed only after TearDown has moved the process back out of it, since members are
    // destroyed later than TearDown runs.
    TemporaryFolder folder{"deucn"};
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    std::string before;
    ui_window *dialog = nullptr;

    void SetUp() override
    {
        // Short database names: the dialog's fields hold 31 bytes.
        char here[4096];
        // If the directory cannot be read, the root stands in, so TearDown still has somewhere to
        // go.
        before = getcwd(here, sizeof here) ? here : "/";
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
        dialog = deucnopen(ui, nullptr);
        ASSERT_NE(dialog, nullptr) << std::hex << caxercode(c);
    }
    void TearDown() override { EXPECT_EQ(chdir(before.c_str()), 0); }
    // Usable even in a test where a local variable named shown hides the helper of that name.
    bool shown_now() { return shown(dialog); }
    // Sets all three fields each time, so nothing typed earlier is left in one of them.
    void fill(const std::string &user, const std::string &password, const std::string &database)
    {
        put(dialog, V_USER, user);
        put(dialog, V_PASSWORD, password);
        put(dialog, V_DATABASE, database);
    }
    // A file that cannot be opened gives an empty string, so a caller must check for that before
    // searching the text.
    static std::string file(const std::string &path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(ConnectDialog, ConnectsSilentlyAndNeverShowsThePassword)
{
    // The console's log is open and takes what the interpreter shows.
    ASSERT_EQ(type_line(".log file session"), 0u) << error_texts;
    ASSERT_EQ(deiininterpret(c, interpreter(), ".show libraries\n", 1), 0u);
    // Taken once the log is open and something has been shown; the output must still equal this
    // copy after connecting.
    const std::string shown = output;
    fill("scott", "S3cretPw", "sqlite:c.db");
    press(dialog, V_OK);
    EXPECT_TRUE(reported.empty()) << error_texts;
    EXPECT_EQ(connected_to().find("S3cretPw"), std::string::npos);
    EXPECT_NE(connected_to().find("c.db"), std::string::npos) << connected_to();
    EXPECT_FALSE(shown_now());
    EXPECT_EQ(text(dialog, V_USER), "scott");
    EXPECT_EQ(text(dialog, V_PASSWORD), "");
    EXPECT_EQ(text(dialog, V_DATABASE), "sqlite:c.db");
    EXPECT_FALSE(quiet());
    EXPECT_EQ(output, shown) << "the connect line is silent";
    // The log is closed before it is read, so that everything written to it is in the file.
    ASSERT_EQ(deiininterpret(c, interpreter(), ".log close\n", 1), 0u);
    const std::string log = file("session.log");
    // Without this check a missing or empty log would pass the search for the password.
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find("S3cretPw"), std::string::npos) << log;
    EXPECT_EQ(error_texts.find("S3cretPw"), std::string::npos);
}

TEST_F(ConnectDialog, AWholeConnectStringInTheUserFieldIsSplit)
{
    // This is 26 bytes long, so the whole string fits the 31 bytes of the user field.
    fill("scott/S3cretPw@sqlite:d.db", "", "");
    press(dialog, V_OK);
    EXPECT_TRUE(reported.empty()) << error_texts;
    EXPECT_EQ(text(dialog, V_USER), "scott");
    EXPECT_EQ(text(dialog, V_PASSWORD), "");
    EXPECT_EQ(text(dialog, V_DATABASE), "sqlite:d.db");
    EXPECT_NE(connected_to(), "");
}

TEST_F(ConnectDialog, AnEmptyUserOrAFieldOverItsRoomRunsNothing)
{
    // Behind the 7 bytes of "sqlite:" this makes a database of 39 bytes. The password in the third
    // case has 34 and the user in the last has 40, so each of the three fields is tried over its
    // limit.
    const std::string b32(32, 'b');
    struct {
        const char *user, *password;
        std::string database;
        uint32_t code;
    } cases[] = {
        {"", "pw", "sqlite:e.db", DEUCN_ERR_NO_USER},
        {"scott", "pw", "sqlite:" + b32, DEUCN_ERR_TOO_LONG},
        {"scott", "0123456789012345678901234567890123", "sqlite:e.db", DEUCN_ERR_TOO_LONG},
        {"abcdefghijabcdefghijabcdefghijabcdefghij", "", "", DEUCN_ERR_TOO_LONG},
    };
    for (const auto &k : cases) {
        // Otherwise the code reported for an earlier case could satisfy a later one.
        reported.clear();
        fill(k.user, k.password, k.database);
        press(dialog, V_OK);
        EXPECT_TRUE(reported_code(k.code)) << k.user << " " << k.database;
        EXPECT_EQ(connected_to(), "");
        EXPECT_TRUE(shown_now());
        EXPECT_EQ(text(dialog, V_PASSWORD), k.password) << "the fields stay as typed";
    }
    // Two of the cases name e.db, and connecting to an SQLite database would leave a file of that
    // name here.
    EXPECT_EQ(access("e.db", F_OK), -1);
}

TEST_F(ConnectDialog, AFailedConnectKeepsTheFieldsAndAQuietInterpreterStaysQuiet)
{
    set_quiet(true);
    fill("scott", "pw", "nowhere:x");
    press(dialog, V_OK);
    EXPECT_FALSE(reported.empty());
    EXPECT_TRUE(shown_now());
    EXPECT_EQ(text(dialog, V_PASSWORD), "pw");
    EXPECT_EQ(text(dialog, V_DATABASE), "nowhere:x");
    EXPECT_TRUE(quiet());
    // In a connect string the password stands directly before the @, so this finds a command line
    // quoted in an error.
    EXPECT_EQ(error_texts.find("pw@"), std::string::npos) << error_texts;
}

TEST_F(ConnectDialog, OpeningAgainKeepsUserAndDatabaseAndEmptiesThePassword)
{
    fill("scott", "pw", "sqlite:f.db");
    press(dialog, V_CANCEL);
    EXPECT_FALSE(shown_now());
    EXPECT_EQ(deucnopen(ui, nullptr), dialog);
    EXPECT_EQ(text(dialog, V_USER), "scott");
    EXPECT_EQ(text(dialog, V_DATABASE), "sqlite:f.db");
    EXPECT_EQ(text(dialog, V_PASSWORD), "");
}

TEST_F(ConnectDialog, DisconnectRunsTheDisconnectCommand)
{
    fill("scott", "", "sqlite:g.db");
    press(dialog, V_OK);
    // Being unconnected at the end proves something only if there was a connection to begin with.
    ASSERT_NE(connected_to(), "") << error_texts;
    EXPECT_EQ(deucndisconnect(ui, 0), 0u);
    EXPECT_EQ(connected_to(), "");
}

// A role with a password on the test server, reached through a database part with a blank in
// it (so that the command line carries it in double quotes); the server lists the session.
TEST_F(ConnectDialog, PostgresSessionOfARoleWithAPassword)
{
    const char *pg = std::getenv("QUENDAL_PG");
    ASSERT_NE(pg, nullptr) << "QUENDAL_PG names the test server";
    const std::string conninfo = pg;
    const size_t at = conninfo.find("port=");
    ASSERT_NE(at, std::string::npos);
    // The length is the distance to the next blank less the 5 characters of "port=". In "host=h
    // port=5433 user=u", at is 7 and the blank is at 16, which leaves 4 characters, "5433". With
    // no blank after it the length is huge and substr stops at the end of the string.
    const std::string port = conninfo.substr(at + 5, conninfo.find(' ', at) - at - 5);
    // With -X psql reads no startup file, and -At prints bare rows without headings or alignment.
    const std::string psql = "psql -X -At '" + conninfo + "' -c ";
    const ScratchRole scratch(psql, "dlgrole", "Pw0rdDlg");
    // Refers to the name held inside scratch, so it is valid only as long as scratch is.
    const std::string &role = scratch.name;
    const std::string database = "pg:host=127.0.0.1 port=" + port;
    // The fixed part takes 23 bytes, so a port of five digits gives 28 and still fits the field.
    ASSERT_LE(database.size(), 31u);
    fill(role, "Pw0rdDlg", database);
    press(dialog, V_OK);
    EXPECT_TRUE(reported.empty()) << error_texts;
    EXPECT_EQ(text(dialog, V_DATABASE), database);
    EXPECT_EQ(text(dialog, V_PASSWORD), "");
    // Asked before disconnecting, while the server still has the session to list.
    const std::string sessions =
        run_command(psql + "\"select usename from pg_stat_activity where usename = '" + role + "'\"");
    EXPECT_NE(sessions.find(role), std::string::npos) << sessions;
    // The process list includes command lines, so a password handed to a program as an argument
    // would appear in it.
    const std::string processes = run_command("ps -ef");
    EXPECT_EQ(processes.find("Pw0rdDlg"), std::string::npos);
    EXPECT_EQ(output.find("Pw0rdDlg"), std::string::npos);
    EXPECT_EQ(deucndisconnect(ui, 0), 0u);
}

}  // namespace
