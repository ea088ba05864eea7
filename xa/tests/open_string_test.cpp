// The open string and the resource-manager slots: the field reader, the refusals with their
// trace lines, the limits, defaults and debug flags, slot choice, and the trace file itself.
#include <sys/stat.h>

#include "run_command.h"
#include "xa_fixture.h"

namespace {

struct Field {
    std::string name, value;
    bool truncated;
    bool more;
};

Field read_field(const char *&at, int name_capacity = 40, int value_capacity = 266) {
    char name[300], value[300];
    bool truncated = false;
    const char *next = xa::xaonxtfld(at, name, &name_capacity, value, &value_capacity, &truncated);
    at = next;
    return Field{name, value, truncated, next != nullptr};
}

}  // namespace

TEST(OpenString, FieldsSplitAtPlusAndTheirValueAtEquals) {
    const char *at = "Quendal_XA+ACC=P/u/p+SesTm=60";
    Field f = read_field(at);
    EXPECT_EQ(f.name, "Quendal_XA");
    EXPECT_EQ(f.value, "");
    f = read_field(at);
    EXPECT_EQ(f.name, "ACC");
    EXPECT_EQ(f.value, "P/u/p");
    f = read_field(at);
    EXPECT_EQ(f.name, "SesTm");
    EXPECT_EQ(f.value, "60");
    EXPECT_FALSE(f.more);
}

TEST(OpenString, ALaterEqualsStartsTheValueAfreshWithinWhatCameBefore) {
    // "p=qq": the value restarts after the second "=" and may hold only as much as "p" did.
    const char *at = "ACC=p=qq+SesTm=1";
    Field f = read_field(at);
    EXPECT_EQ(f.name, "ACC");
    EXPECT_EQ(f.value, "q");
    EXPECT_TRUE(f.truncated);
    f = read_field(at);
    EXPECT_EQ(f.name, "");   // the truncated field's rest was skipped up to its "+"
}

TEST(OpenString, ANameLongerThanItsBufferIsCutAndTheNextFieldReadsEmpty) {
    const std::string text = std::string(50, 'N') + "=1+SesTm=5";
    const char *at = text.c_str();
    Field f = read_field(at);
    EXPECT_EQ(f.name, std::string(39, 'N'));
    EXPECT_TRUE(f.truncated);
    EXPECT_EQ(read_field(at).name, "");
}

TEST(OpenString, TracedOpenStringsHideBothPasswords) {
    char out[256];
    xa::masked_open_string("Quendal_XA+ACC=P/scott/ti/ger+GPwd=P/grp+SesTm=5", out, sizeof out);
    EXPECT_STREQ(out, "Quendal_XA+ACC=P/scott/******+GPwd=P/***+SesTm=5");
    xa::masked_open_string("Quendal_XA+Linvar=postgresql://u:uri-pw@h/db+SesTm=5", out, sizeof out);
    EXPECT_STREQ(out, "Quendal_XA+Linvar=postgresql://u:*@h/db+SesTm=5");
}

// Refusals that need no database: the call's code and the line the trace file gets.
TEST_F(XaTest, MalformedOpenStringsAreRefusedWithTheirTraceLine) {
    struct Case {
        std::string info;
        const char *line;
    } cases[] = {
        {std::string(255, 'x'), "xaogetmod: XAER_INVAL; Invalid 'xa_info' string."},
        {"", "xaogetmod: XAER_INVAL; Invalid 'xa_info' string."},
        {"Quendal_XA+ACC=P/u/p+Threads=yes+SesTm=1", "xaogetmod: XAER_INVAL; invalid thread info."},
        {"Quendal_XA+ACC=P/u/p+DB=a", "xaopopni: XAER_INVAL; missing mandatory field."},
        {"Quendal_XA+ACC=P/u+SesTm=5", "xaopopni: XAER_INVAL; missing passwd info."},
        {"Quendal_XA+ACC=P/u/+SesTm=5", "xaopopni: XAER_INVAL; missing passwd info."},
        {"Quendal_XA+ACC=X/u/p+SesTm=5", "xaopopni: XAER_INVAL; invalid uid/passwd info."},
        {"Quendal_XA+ACC=P/u/p+GPwd=g+SesTm=5", "xaopopni: XAER_INVAL; invalid group info."},
        {"Quendal_XA+ACC=P/u/p+SesTm=5+Colour=red", "xaopopni: XAER_INVAL; Invalid 'xa_info' field Colour."},
        {"Quendal_XA+ACC=P/u/p+SesTm=", "xaogetmod: XAER_INVAL; Invalid 'xa_info' string."},
    };
    for (const Case &c : cases) {
        for (const std::string &f : trace_files()) std::filesystem::remove(f);
        EXPECT_EQ(open(c.info, 1), XAER_INVAL) << c.info;
        EXPECT_NE(trace().find(c.line), std::string::npos) << c.info << "\n" << trace();
        EXPECT_EQ(slot(1), nullptr) << "a refused open leaves no slot in use: " << c.info;
    }
}

TEST_F(XaTest, LimitsDefaultsAndTheDebugBanner) {
    const std::string db = database();
    ASSERT_FALSE(db.empty());
    // Exactly 254 characters pass; the database name pads the string to that length.
    std::string info = open_string(db, "d") + "+MaxCur=0+SesCacheSZ=0+DbgFl=0x8";
    const size_t pad = 254 - info.size();
    info = open_string(db, "d" + std::string(pad, 'x')) + "+MaxCur=0+SesCacheSZ=0+DbgFl=0x8";
    ASSERT_EQ(info.size(), 254u);
    ASSERT_EQ(open(info, 1), XA_OK) << trace();
    xa::Slot *s = slot(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->cursors, 10);
    EXPECT_EQ(s->session_cache, 0);
    xa::Shared *shared = nullptr;
    ASSERT_EQ(xa::xaogtlptr(nullptr, &shared, nullptr, nullptr), 0);
    EXPECT_EQ(shared->debug_flags, 0);
    const std::string t = trace();
    size_t banners = 0;
    for (size_t at = t.find("QUENDAL XA: Version 7.3.3.0.0. RM name = 'Quendal_XA'."); at != std::string::npos;
         at = t.find("QUENDAL XA: Version 7.3.3.0.0. RM name = 'Quendal_XA'.", at + 1))
        ++banners;
    EXPECT_EQ(banners, 2u) << "the trace file's own banner and the one DbgFl asked for\n" << t;
    EXPECT_EQ(t.find("secret-pw"), std::string::npos) << "no password reaches the trace";
    EXPECT_EQ(close(1), XA_OK);
}

TEST_F(XaTest, DatabaseNamesAreUniqueAmongOpenResourceManagers) {
    const std::string db = database();
    ASSERT_FALSE(db.empty());
    ASSERT_EQ(open(open_string(db, "d1"), 1), XA_OK) << trace();
    EXPECT_EQ(open(open_string(db, "d1"), 2), XAER_INVAL);
    EXPECT_NE(trace().find("xaopopni: XAER_INVAL; DB name not unique."), std::string::npos);
    EXPECT_EQ(open(open_string(db, "D1"), 2), XA_OK) << "names that differ in case are different names";
    EXPECT_EQ(open("Quendal_XA+ACC=P/x/y+SesTm=1", 1), XA_OK) << "an open resource manager is not opened again";
    EXPECT_EQ(close(1), XA_OK);
    EXPECT_EQ(close(2), XA_OK);
}

TEST_F(XaTest, SlotsFollowTheRmidAndThereAreEight) {
    const std::string db = database();
    ASSERT_FALSE(db.empty());
    xa::Slot *slots = nullptr;
    ASSERT_EQ(open(open_string(db, "a"), 12), XA_OK) << trace();
    ASSERT_EQ(xa::xaogtlptr(&slots, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(slot(12), &slots[0]) << "rmid 12 takes the first free slot";
    ASSERT_EQ(open(open_string(db, "b"), 3), XA_OK);
    EXPECT_EQ(slot(3), &slots[3]) << "rmid 3 takes slot 3 while it is free";
    for (int rmid : {20, 21, 22, 23, 24, 25}) ASSERT_EQ(open(open_string(db, "n" + std::to_string(rmid)), rmid), XA_OK);
    EXPECT_EQ(open(open_string(db, "ninth"), 30), XAER_RMERR);
    EXPECT_NE(trace().find("xaoopen: XAER_RMERR; more than 8 rmids"), std::string::npos);
    for (int rmid : {12, 3, 20, 21, 22, 23, 24, 25}) EXPECT_EQ(close(rmid), XA_OK);
}

TEST_F(XaTest, ARefusedLogonLeavesTheSlotFree) {
    const std::string db = database();
    ASSERT_FALSE(db.empty());
    std::string info = "Quendal_XA+ACC=P/no_such_role/pw+SesTm=5+DB=d+Linvar=" + linvar(db) + "+LogDir=" + folder_.str();
    EXPECT_EQ(open(info, 1), XAER_INVAL);
    EXPECT_NE(trace().find("xaolgn: XAER_INVAL; logon denied."), std::string::npos) << trace();
    EXPECT_EQ(slot(1), nullptr);
}

TEST_F(XaTest, AnOpenThatFailsAfterItsLogonGivesTheConnectionBack) {
    const std::string db = database();
    ASSERT_FALSE(db.empty());
    // The application already took the name d1 for a connection of its own, so registering
    // the resource manager's connection under it fails after the logon.
    upi_logon_area own{};
    ASSERT_EQ(sqlxrc(nullptr, &own, "d1", 10), 0);
    const std::string count = "SELECT count(*) FROM pg_stat_activity WHERE datname = '" + db + "' AND pid <> pg_backend_pid()";
    const std::string before = query(db, count)[0];
    EXPECT_EQ(open(open_string(db, "d1"), 1), XAER_RMERR);
    EXPECT_NE(trace().find("xaolgn: XAER_RMERR; sqlxrc failed."), std::string::npos) << trace();
    EXPECT_EQ(query(db, count)[0], before);
    EXPECT_EQ(slot(1), nullptr);
    sqlfcn(nullptr, &own, 1);
}

TEST_F(XaTest, TheTraceFileIsTheOwnersAndANewDayStartsANewOne) {
    const std::string db = database();
    ASSERT_FALSE(db.empty());
    int day1[6] = {2026, 12, 28, 23, 59, 59};
    upi_inject_date_time(day1);
    ASSERT_EQ(open(open_string(db, "d1", "+DbgFl=0x1"), 1), XA_OK);
    const std::string first = folder_.file("xa_d1122826.trc");
    struct stat st{};
    ASSERT_EQ(stat(first.c_str(), &st), 0) << trace();
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    int day2[6] = {2026, 12, 29, 0, 0, 1};
    upi_inject_date_time(day2);
    XID x = make_xid(1, "g", "b");
    EXPECT_EQ(xaostart(&x, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(xaoend(&x, 1, TMSUCCESS), XA_OK);
    EXPECT_EQ(xaorollback(&x, 1, TMNOFLAGS), XA_OK);
    std::ifstream in(first);
    std::stringstream s;
    s << in.rdbuf();
    const std::string old_day = s.str();
    EXPECT_GE(old_day.size(), 24u);
    EXPECT_EQ(old_day.substr(old_day.size() - 24), "switch to new log file.\n");
    std::ifstream next(folder_.file("xa_d1122926.trc"));
    std::stringstream n;
    n << next.rdbuf();
    EXPECT_NE(n.str().find("QUENDAL XA: Version 7.3.3.0.0. RM name = 'Quendal_XA'."), std::string::npos);
    upi_inject_date_time(nullptr);
    EXPECT_EQ(close(1), XA_OK);
}

TEST(XaTrace, XidTextFitsOnlyWhenTheBufferHoldsIt) {
    char text[xa::kXidText];
    XID sixty = make_xid(0, std::string(30, 'a'), std::string(30, 'b'));
    ASSERT_EQ(xa::xaoxidtx(&sixty, text, sizeof text), 0);
    EXPECT_EQ(std::strlen(text), 125u);
    XID full = make_xid(0, std::string(64, 'a'), std::string(64, 'b'));
    EXPECT_EQ(xa::xaoxidtx(&full, text, sizeof text), -1);
    XID small = make_xid(0x2a, "\x01\xff", "");
    ASSERT_EQ(xa::xaoxidtx(&small, text, sizeof text), 0);
    EXPECT_STREQ(text, "0x2a-01ff-");
}

TEST(XaLibrary, HoldsNoGroupPassword) {
    int status = 0;
    const std::string found = run_command("strings -a '" + std::string(NOLGRAVE_PATH) + "' | grep -c Kr4PolDux", &status);
    EXPECT_EQ(found, "0\n");
}

TEST_F(XaTest, SQLiteDatabasesAreRefused) {
    const std::string info = "Quendal_XA+ACC=P/scott/tiger+SesTm=5+DB=lite+Linvar=sqlite:" + folder_.file("x.db") + "+LogDir=" + folder_.str();
    EXPECT_EQ(open(info, 1), XAER_RMERR);
    EXPECT_NE(trace().find("SQLite logons are refused"), std::string::npos) << trace();
    EXPECT_FALSE(std::filesystem::exists(folder_.file("x.db"))) << "nothing is made";
    EXPECT_EQ(slot(1), nullptr);
}

// The close string is traced masked as the open string is: its ACC and GPwd passwords and a
// link variable's URI password are in no trace line.
TEST_F(XaTest, NoPasswordOfTheOpenOrCloseStringReachesTheTrace) {
    const std::string db = database();
    ASSERT_FALSE(db.empty());
    std::string info = "Quendal_XA+ACC=P/quendal/secret-pw+SesTm=5+DB=d1+Linvar=postgresql://quendal:uri-secret@127.0.0.1:" +
                       port() + "/" + db + "+LogDir=" + folder_.str() + "+DbgFl=0x1";
    ASSERT_EQ(open(info, 1), XA_OK) << trace();
    std::vector<char> text(info.begin(), info.end());
    text.push_back('\0');
    EXPECT_EQ(xaoclose(text.data(), 1, TMNOFLAGS), XA_OK);
    const std::string t = trace();
    EXPECT_NE(t.find("xaoclose: xa_info="), std::string::npos) << t;
    for (const char *secret : {"secret-pw", "uri-secret"})
        EXPECT_EQ(t.find(secret), std::string::npos) << secret << "\n" << t;
    // A URI's "?password=" ends the field's value at its "=": the open fails on what is left,
    // and its message in the trace does not show it.
    const std::string query = "Quendal_XA+ACC=P/quendal/secret-pw+SesTm=5+DB=d2+Linvar=" + linvar(db) +
                              "?password=query-secret+LogDir=" + folder_.str() + "+DbgFl=0x1";
    EXPECT_NE(open(query, 2), XA_OK);
    const std::string failed = trace();
    EXPECT_NE(failed.find("unknown database kind"), std::string::npos) << failed;
    EXPECT_EQ(failed.find("query-secret"), std::string::npos) << failed;
}
