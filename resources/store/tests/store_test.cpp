// The store against its file format and against SQLite: the bytes of a new page file, the
// header checks with their result codes, random keyed work compared with an SQLite table,
// shadowed commits, and damaged or foreign files.
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <sqlite3.h>

#include "store_fixture.h"

namespace {

std::string hex(const std::string &file, long off, long len)
{
    std::string out = run_command("xxd -p -c 256 -s " + std::to_string(off) + " -l " + std::to_string(len) + " " + file);
    out.erase(std::remove(out.begin(), out.end(), '\n'), out.end());
    return out;
}

std::string zeros(int bytes) { return std::string(2 * bytes, '0'); }

TEST_F(StoreTest, NewPageFileIsLaidOutByteForByte)
{
    std::string f = path("new.ros");
    ASSERT_EQ(roicre(ctx, f.c_str(), "TS", "TV", 0, 2, 1, 1, 0, 999, nullptr), 1);
    EXPECT_EQ(slurp(f).size(), 8208u);
    std::string table;
    char b[3];
    for (int i = 0; i < 255; i++) {
        std::snprintf(b, sizeof b, "%02x", i);
        table += b;
    }
    std::string header = "524f532e3230323032303200"  // "ROS.2020202"
                         "00000001" "00000001" "00003000" "ffffffff"  // class, object, mark, free list
                         "1000" "52" "01" "01" "00" "01" "00"          // page size, 'R', levels, flags
                         "0102" "0c010a0d02" "00" "e7030000" + table + zeros(512 - 303);
    EXPECT_EQ(hex(f, 0, 512), header);
    EXPECT_EQ(hex(f, 512, 4096 - 512), zeros(4096 - 512));
    EXPECT_EQ(hex(f, 4096, 16), "00001000ffffffff0000000052000000");
    EXPECT_EQ(hex(f, 4112, 4080), zeros(4080));
    EXPECT_EQ(hex(f, 8192, 16), "feffffffffffffff0000f00f78000000");

    // The store's own record kind: 'r' and no shadowing flag.
    std::string g = path("own.ros");
    ASSERT_EQ(roicre(ctx, g.c_str(), "TS", "TV", 0, 1, 0, 0, 1, 7, nullptr), 1);
    EXPECT_EQ(hex(g, 30, 6), "720100010000");
    EXPECT_EQ(hex(g, 44, 4), "07000000");
}

struct ClassRec {
    char clname[80];
    uint16_t clssid;
    uint16_t cnflds;
    char commnt[80];
};

TEST_F(StoreTest, NewStoreStartsWithTheSixBuiltInClasses)
{
    std::string f = path("classes.ros");
    ASSERT_EQ(create(f), 1);
    ros_store *st = open(f, "r");
    ASSERT_NE(st, nullptr);
    rosQDesc all{0, 0, nullptr};
    rosRArr *arr = nullptr;
    ASSERT_EQ(rosfet(ctx, st, "ROSSTRUCTS", &arr, &rorCBind, &all), 1);
    ASSERT_EQ(arr->count, 6);
    const char *names[6] = {"ROSATTRIBS", "ROSLFDESC", "ROSOBJMAP", "ROSSTRINGS", "ROSSTRUCTS", "ROSZM2RESV"};
    const int numbers[6] = {2, 5, 6, 4, 1, 3};
    for (int i = 0; i < 6; i++) {
        auto *r = static_cast<ClassRec *>(arr->recP[i]);
        EXPECT_STREQ(r->clname, names[i]);
        EXPECT_EQ(r->clssid, numbers[i]);
    }
    EXPECT_STREQ(static_cast<ClassRec *>(arr->recP[4])->commnt, "struct types");
    rosmaf(ctx, st, arr, &rorCBind);
    EXPECT_EQ(rostid(ctx, st, "ROSOBJMAP"), 6);
    EXPECT_EQ(rostid(ctx, st, "NOSUCH"), 0);
    EXPECT_EQ(roscls(ctx, st), 1);
    // Seven is the next class number.
    EXPECT_EQ(hex(f, 12, 4), "00000007");
}

TEST_F(StoreTest, VersionTagsAndHeaderChecksGiveTheirCodes)
{
    std::string f = path("v.ros");
    ASSERT_EQ(create(f), 1);
    std::vector<char> good = slurp(f);
    struct Case {
        const char *what;
        long off;
        std::string bytes;
        bool opens;
        int32_t status, detail;
    } cases[] = {
        {"own tag", 0, "ROS.2020202", true, 1, 1},
        {"newer build", 0, "ROS.2030600", true, 0, rosVERSION},
        {"older build", 0, "ROS.2020100", true, 1, 1},
        {"byte order", 36, std::string("\x02\x01", 2), false, 0, rosBYTEORDER},
        {"text-mode transfer", 40, std::string("\x0d\x0a", 2), false, 0, rosXLATE},
        {"page size", 28, std::string("\x08\x00", 2), false, 0, rosPAGESIZE},
        {"commit pending", 35, std::string("\x01", 1), false, 0, rosCOMMITPEND},
        // A tag no build writes is a damaged header, not a version: its first byte, a digit,
        // its closing zero.
        {"tag's first byte", 0, "Q", false, 0, rosINCONSIST},
        {"tag's digit", 7, "#", false, 0, rosINCONSIST},
        {"tag's closing zero", 11, "3", false, 0, rosINCONSIST},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> bytes = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + c.off);
        spit(f, bytes);
        ros_options o{};
        ros_store *st = open(f, "r", "TS", &o);
        EXPECT_EQ(st != nullptr, c.opens);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.detail, c.detail);
        if (st) {
            ros_options g{};
            g.mask = rosOPT_FILEVERSION | rosOPT_VERSION;
            EXPECT_EQ(rosgta(ctx, st, &g), 1);
            EXPECT_EQ(std::string(g.file_version_tag), c.bytes);
            EXPECT_STREQ(g.version_tag, "ROS.2020202");
            roscls(ctx, st);
        }
    }
    ros_options o{};
    EXPECT_EQ(open(path("missing.ros"), "r", "TS", &o), nullptr);
    EXPECT_EQ(o.status, rosFILEERR);
    EXPECT_EQ(o.detail, -ENOENT);
    char text[64];
    EXPECT_EQ(rosetx(ctx, rosCOMMITPEND, text, sizeof text), 1);
    EXPECT_STREQ(text, "file commit pending  error");
    EXPECT_EQ(rosetx(ctx, rosUNSUPP, text, 10), 0);
}

// Every result code answers its own text: two codes given one value would hand the second
// the first one's text.
TEST(StoreResultCodes, EachCodeHasItsOwnText)
{
    auto says = [](int32_t code, const char *text) {
        char got[64];
        EXPECT_EQ(rosetx(nullptr, code, got, sizeof got), 1) << code;
        EXPECT_STREQ(got, text) << code;
    };
#define ROS_CODE(name, value, text) says(name, text);
#include "ros_codes.def"
#undef ROS_CODE
}

// A commit journal as a commit writes it: tag, page count, each page's address and image, the
// header the commit ends with, and the FNV-1a sum of all that.
std::vector<char> journal(uint32_t address, const std::vector<char> &image, const std::vector<char> &header)
{
    std::vector<char> j(12);
    std::memcpy(j.data(), "ROSJRNL1\x01\0\0\0", 12);
    for (int i = 0; i < 4; i++) j.push_back(char(address >> (8 * i)));
    j.insert(j.end(), image.begin(), image.end());
    j.insert(j.end(), header.begin(), header.end());
    uint64_t h = 1469598103934665603ull;
    for (char c : j) h = (h ^ uint8_t(c)) * 1099511628211ull;
    for (int i = 0; i < 8; i++) j.push_back(char(h >> (8 * i)));
    return j;
}

TEST_F(StoreTest, JournalPagesOutsideTheStoreRefuseTheOpenAndTouchNothing)
{
    std::string f = path("j.ros");
    ASSERT_EQ(create(f), 1);
    std::vector<char> pending = slurp(f);
    std::vector<char> header(pending.begin(), pending.begin() + 512);
    std::vector<char> root(pending.begin() + 4096, pending.begin() + 8192);
    pending[35] = 1;
    // The new store holds the header page and the root; the header gives it three pages.
    struct {
        uint32_t address;
        bool opens;
    } cases[] = {
        {0xFFFFF000u, false}, {7, false}, {0, false}, {3 * 4096, false}, {4096 + 512, false},
        {4096, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        spit(f, pending);
        spit(f + "-rsj", journal(c.address, root, header));
        ros_options o{};
        ros_store *st = open(f, "r", "TS", &o);
        EXPECT_EQ(st != nullptr, c.opens);
        if (st) {
            roscls(ctx, st);
        } else {
            EXPECT_EQ(o.detail, rosCOMMITPEND);
        }
        // A finished commit clears the flag and drops the journal; a refused one leaves both.
        ASSERT_EQ(std::filesystem::file_size(f), pending.size());
        EXPECT_EQ(std::ifstream(f + "-rsj").good(), !c.opens);
        std::vector<char> now = slurp(f);
        EXPECT_EQ(now[35], c.opens ? 0 : 1);
        if (!c.opens) {
            EXPECT_EQ(now, pending);
        }
    }
}

// A keyed record: key (sb4), a packed value (ub4) and a name (textP).
struct Row {
    int32_t key;
    uint32_t val;
    char *name;
};
rosFldD row_fields[] = {
    {"key", offsetof(Row, key), rosTYPE_SB4, 0, 4, 0, 1},
    {"val", offsetof(Row, val), rosTYPE_UB4, 0, 4, 0, 0},
    {"name", offsetof(Row, name), rosTYPE_TEXTP, 0, 64, 0, 0},
};
rosStrcD row_bind = {"ROW", 3, sizeof(Row), row_fields};
rosStrcD row_key_bind = {"ROW", 1, sizeof(Row), row_fields};

// The reference table, with its statements prepared once.
struct Sql {
    sqlite3 *db = nullptr;
    std::map<std::string, sqlite3_stmt *> stmts;
    explicit Sql(const std::string &file)
    {
        sqlite3_open(file.c_str(), &db);
        exec("PRAGMA journal_mode=MEMORY; CREATE TABLE t(key INTEGER PRIMARY KEY, val INTEGER, name TEXT); BEGIN");
    }
    ~Sql()
    {
        for (auto &s : stmts) sqlite3_finalize(s.second);
        sqlite3_close(db);
    }
    void exec(const char *s) { ASSERT_EQ(sqlite3_exec(db, s, nullptr, nullptr, nullptr), SQLITE_OK) << s; }
    sqlite3_stmt *stmt(const std::string &q)
    {
        sqlite3_stmt *&s = stmts[q];
        if (!s) sqlite3_prepare_v2(db, q.c_str(), -1, &s, nullptr);
        sqlite3_reset(s);
        return s;
    }
    std::vector<std::tuple<int32_t, uint32_t, std::string>> rows(const char *where = "", int64_t key = 0)
    {
        sqlite3_stmt *s = stmt(std::string("SELECT key, val, name FROM t ") + where + " ORDER BY key");
        if (*where) sqlite3_bind_int64(s, 1, key);
        std::vector<std::tuple<int32_t, uint32_t, std::string>> out;
        while (sqlite3_step(s) == SQLITE_ROW)
            out.emplace_back((int32_t)sqlite3_column_int64(s, 0), (uint32_t)sqlite3_column_int64(s, 1),
                             reinterpret_cast<const char *>(sqlite3_column_text(s, 2)));
        return out;
    }
    void change(const char *sql, int64_t key, int64_t val = 0, const std::string &name = "")
    {
        sqlite3_stmt *s = stmt(sql);
        sqlite3_bind_int64(s, 1, key);
        if (sqlite3_bind_parameter_count(s) > 1) {
            sqlite3_bind_int64(s, 2, val);
            sqlite3_bind_text(s, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        }
        ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
    }
};

std::vector<std::tuple<int32_t, uint32_t, std::string>> to_rows(rosRArr *arr)
{
    std::vector<std::tuple<int32_t, uint32_t, std::string>> out;
    for (long i = 0; arr && i < arr->count; i++) {
        auto *r = static_cast<Row *>(arr->recP[i]);
        out.emplace_back(r->key, r->val, r->name ? r->name : "");
    }
    return out;
}

class Keyed : public StoreTest {
protected:
    int32_t insert(ros_store *st, int32_t key, uint32_t val, const std::string &name)
    {
        Row r{key, val, const_cast<char *>(name.c_str())};
        struct { long count; void *rec; } one{1, &r};
        return rosins(ctx, st, "ROW", reinterpret_cast<rosRArr *>(&one), &row_bind);
    }
    int32_t remove(ros_store *st, int32_t key)
    {
        Row r{key, 0, nullptr};
        struct { long count; void *rec; } one{1, &r};
        return rosdel(ctx, st, "ROW", reinterpret_cast<rosRArr *>(&one), &row_key_bind, nullptr);
    }
    int32_t fetch(ros_store *st, int32_t key, rosRArr **arr)
    {
        rosQPred p{};
        rosQDesc qd{1, 0, &p};
        rosqds(ctx, &qd, 1, "key", 1, &key, rosTYPE_SB4, 0);
        return rosfet(ctx, st, "ROW", arr, &row_bind, &qd);
    }
    void expect_same(ros_store *st, Sql &sql, std::mt19937 &rng, int keyspace)
    {
        rosQDesc all{0, 0, nullptr};
        rosRArr *arr = nullptr;
        int32_t r = rosfet(ctx, st, "ROW", &arr, &row_bind, &all);
        auto want = sql.rows();
        ASSERT_EQ(r, want.empty() ? rosNOTFOUND : 1);
        ASSERT_EQ(to_rows(arr), want);
        if (arr) rosmaf(ctx, st, arr, &row_bind);
        for (int i = 0; i < 1000; i++) {
            int32_t key = (int32_t)(rng() % keyspace) - keyspace / 4;
            arr = nullptr;
            r = fetch(st, key, &arr);
            auto one = sql.rows("WHERE key = ?", key);
            ASSERT_EQ(r, one.empty() ? rosNOTFOUND : 1) << key;
            ASSERT_EQ(to_rows(arr), one);
            if (arr) rosmaf(ctx, st, arr, &row_bind);
        }
    }
};

TEST_F(Keyed, RandomWorkMatchesSqliteAcrossCommitsAndReopen)
{
    std::string f = path("keyed.ros");
    ASSERT_EQ(create(f), 1);
    ros_store *st = open(f);
    ASSERT_NE(st, nullptr);
    ASSERT_GT(rorssc(ctx, st->pfs, "ROW", "test rows", nullptr), 6);
    Sql sql(path("ref.db"));
    std::mt19937 rng(20261217);
    const int keyspace = 6000;
    int duplicates = 0;
    for (int op = 1; op <= 100000; op++) {
        int32_t key = (int32_t)(rng() % keyspace) - keyspace / 4;  // negative keys too
        uint32_t val = rng();
        std::string name = "n" + std::to_string(rng() % 100000) + std::string(rng() % 40, 'x');
        auto existing = sql.rows("WHERE key = ?", key);
        bool present = !existing.empty();
        switch (rng() % 4) {
        case 0: case 1:
            if (present) {
                // The same record again is a duplicate.
                ASSERT_EQ(insert(st, key, std::get<1>(existing[0]), std::get<2>(existing[0])), rosUNIQUE);
                duplicates++;
            } else {
                ASSERT_EQ(insert(st, key, val, name), 1) << "op " << op << " key " << key;
                sql.change("INSERT INTO t VALUES(?, ?, ?)", key, val, name);
            }
            break;
        case 2:
            if (present) {
                ASSERT_EQ(remove(st, key), 1);
                ASSERT_EQ(insert(st, key, val, name), 1);
                sql.change("UPDATE t SET val = ?2, name = ?3 WHERE key = ?1", key, val, name);
            }
            break;
        default:
            ASSERT_EQ(remove(st, key), present ? 1 : rosNOTFOUND);
            if (present) sql.change("DELETE FROM t WHERE key = ?", key);
            break;
        }
        if (op % 10000 == 0) {
            ASSERT_EQ(roscmt(ctx, st), 1);
            sql.exec("COMMIT; BEGIN");
            expect_same(st, sql, rng, keyspace);
        }
    }
    EXPECT_GT(duplicates, 1000);
    EXPECT_GT(st->pfs->header[31], 1) << "the index grows past one level";
    EXPECT_EQ(roscls(ctx, st), 1);
    st = open(f, "r");
    ASSERT_NE(st, nullptr);
    expect_same(st, sql, rng, keyspace);
    EXPECT_EQ(roscls(ctx, st), 1);
}

TEST_F(Keyed, DuplicatesAreKeptWhenTheStoreAllowsThem)
{
    std::string f = path("dups.ros");
    ASSERT_EQ(create(f, false), 1);
    ros_store *st = open(f);
    ASSERT_NE(st, nullptr);
    rorssc(ctx, st->pfs, "ROW", "", nullptr);
    for (int i = 0; i < 3; i++) ASSERT_EQ(insert(st, 5, i, "same"), 1);
    rosRArr *arr = nullptr;
    ASSERT_EQ(fetch(st, 5, &arr), 1);
    EXPECT_EQ(arr->count, 3);
    rosmaf(ctx, st, arr, &row_bind);
    ASSERT_EQ(remove(st, 5), 1);  // one record in the array: every match goes
    EXPECT_EQ(fetch(st, 5, &arr), rosNOTFOUND);
    roscls(ctx, st);
}

TEST_F(Keyed, UncommittedChangesLeaveTheFileAsCommitted)
{
    std::string f = path("shadow.ros");
    ASSERT_EQ(create(f), 1);
    ros_store *st = open(f);
    rorssc(ctx, st->pfs, "ROW", "", nullptr);
    for (int i = 0; i < 2000; i++) ASSERT_EQ(insert(st, i, i, "committed"), 1);
    ASSERT_EQ(roscmt(ctx, st), 1);
    std::vector<char> committed = slurp(f);
    for (int i = 2000; i < 6000; i++) ASSERT_EQ(insert(st, i, i, "not committed"), 1);
    for (int i = 0; i < 1000; i++) ASSERT_EQ(remove(st, i), 1);
    EXPECT_EQ(slurp(f), committed);
    // The pages waiting for the commit live in a file nobody can find by name, so a process
    // that dies now leaves nothing behind in its folder.
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().rfind("rsf", 0), 0u) << entry.path();
    EXPECT_EQ(roscls(ctx, st), 1);
    EXPECT_EQ(slurp(f), committed);
    st = open(f, "r");
    rosQDesc all{0, 0, nullptr};
    rosRArr *arr = nullptr;
    ASSERT_EQ(rosfet(ctx, st, "ROW", &arr, &row_bind, &all), 1);
    EXPECT_EQ(arr->count, 2000);
    rosmaf(ctx, st, arr, &row_bind);
    roscls(ctx, st);
    // A rollback throws the changes away as well.
    st = open(f);
    ASSERT_EQ(insert(st, 9999, 1, "gone"), 1);
    ASSERT_EQ(rosrol(ctx, st), 1);
    EXPECT_EQ(fetch(st, 9999, &arr), rosNOTFOUND);
    roscls(ctx, st);
    EXPECT_EQ(slurp(f), committed);
}

// Files of the process's descriptors that lie in a folder (an unnamed file shows there too).
int files_open_in(const std::string &folder)
{
    int n = 0;
    for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (!ec && target.rfind(folder + "/", 0) == 0) n++;
    }
    return n;
}

// A temporary page file: never a name on disk, its records kept across commits, close and
// reopen, in memory while small and in an unnamed file of its folder once past the limit,
// and gone once deleted.
TEST_F(Keyed, TemporaryFileKeepsItsRecordsWithoutANameOnDisk)
{
    for (int rows : {200, 12000}) {
        SCOPED_TRACE(rows);
        std::string f = path("temp" + std::to_string(rows) + ".ros");
        ros_options o{};
        o.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_SHADOW | rosOPT_FILEATTR;
        o.flags = rosBE_FILE;
        o.filename = f.c_str();
        o.shadowing = 0;
        o.fileattr = rosFATTR_TEMPORARY;
        ASSERT_EQ(roscre(ctx, &o), 1);
        ros_store *st = rosopn(ctx, &o);
        ASSERT_NE(st, nullptr);
        ASSERT_GT(rorssc(ctx, st->pfs, "ROW", "", nullptr), 6);
        for (int i = 0; i < rows; i++) {
            ASSERT_EQ(insert(st, i, i * 7u, "row " + std::to_string(i) + std::string(i % 50, 'x')), 1);
            if (i % 1000 == 999) {
                ASSERT_EQ(roscmt(ctx, st), 1);
            }
        }
        ASSERT_EQ(roscmt(ctx, st), 1);
        ASSERT_EQ(roscls(ctx, st), 1);
        EXPECT_TRUE(std::filesystem::is_empty(dir));
        const bool large = (size_t)rows * 60 > quendal_limits::store_memory_file;
        EXPECT_EQ(files_open_in(dir), large ? 1 : 0);
        o.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_OPENMODE | rosOPT_FILEATTR;
        o.openmode = "r";
        st = rosopn(ctx, &o);
        ASSERT_NE(st, nullptr);
        for (int i : {0, rows / 2, rows - 1}) {
            rosRArr *arr = nullptr;
            ASSERT_EQ(fetch(st, i, &arr), 1) << i;
            ASSERT_EQ(to_rows(arr), (std::vector<std::tuple<int32_t, uint32_t, std::string>>{
                                        {i, i * 7u, "row " + std::to_string(i) + std::string(i % 50, 'x')}}));
            rosmaf(ctx, st, arr, &row_bind);
        }
        rosQDesc all{0, 0, nullptr};
        rosRArr *arr = nullptr;
        ASSERT_EQ(rosfet(ctx, st, "ROW", &arr, &row_bind, &all), 1);
        EXPECT_EQ(arr->count, rows);
        rosmaf(ctx, st, arr, &row_bind);
        ASSERT_EQ(roscls(ctx, st), 1);
        EXPECT_EQ(rordst(ctx, f.c_str()), 1);
        EXPECT_EQ(files_open_in(dir), 0);
        EXPECT_EQ(rosopn(ctx, &o), nullptr);
        EXPECT_TRUE(std::filesystem::is_empty(dir));
    }
}

// Leaves a pattern where the next calls will have their frames.
__attribute__((noinline)) void scribble_stack()
{
    volatile uint8_t junk[32768];
    for (size_t i = 0; i < sizeof junk; i++) junk[i] = 0xA5;
}

// An entry's length is rounded up to a word in its page: the bytes that round it up hold
// zeros, never what the caller's entry buffer held beyond the entry.
TEST_F(Keyed, EntriesReachTheirPagesWithZerosPastTheirEnd)
{
    std::string f = path("pad.ros");
    ros_options o{};
    o.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_SHADOW | rosOPT_FILEATTR;
    o.flags = rosBE_FILE;
    o.filename = f.c_str();
    o.shadowing = 0;
    o.fileattr = rosFATTR_TEMPORARY;
    ASSERT_EQ(roscre(ctx, &o), 1);
    ros_store *st = rosopn(ctx, &o);
    ASSERT_NE(st, nullptr);
    ASSERT_GT(rorssc(ctx, st->pfs, "ROW", "", nullptr), 6);
    // Names of every length modulo 4, so that every amount of rounding occurs.
    for (int i = 0; i < 400; i++) {
        scribble_stack();
        ASSERT_EQ(insert(st, i, i * 3u, std::string(1 + i % 7, 'n')), 1);
    }
    ASSERT_EQ(roscmt(ctx, st), 1);
    size_t size = 0;
    const uint8_t *image = ros::file_image_bytes(st->pfs->file, &size);
    ASSERT_NE(image, nullptr);
    int entries = 0, rounded = 0;
    for (size_t at = ros::PAGE; at + ros::PAGE <= size; at += ros::PAGE) {
        const uint8_t *pg = image + at;
        if (ros::pg_kind(pg) != 'r' && ros::pg_kind(pg) != 'R') continue;
        for (int off = 0; off < ros::pg_used(pg);) {
            const uint8_t *e = pg + 16 + off;
            const int content = 4 + ros::entry_len(e), size = ros::entry_size(e);
            for (int b = content; b < size; b++) EXPECT_EQ(e[b], 0) << "page " << at << " entry " << off << " byte " << b;
            entries++;
            rounded += size > content;
            off += size;
        }
    }
    EXPECT_GE(entries, 400);
    EXPECT_GT(rounded, 100);
    ASSERT_EQ(roscls(ctx, st), 1);
    EXPECT_EQ(rordst(ctx, f.c_str()), 1);
}

// The same in the file itself, whose pages are turned to their stored byte order on the way
// out: the rounding bytes of every entry are zeros there too, whatever the page buffer the
// conversion wrote into held before. Read from the closed file, its page header's used bytes
// and each entry's length word big-endian as the file keeps them.
TEST_F(Keyed, EntriesReachTheFileWithZerosPastTheirEnd)
{
    std::string f = path("padfile.ros");
    ASSERT_EQ(create(f, true, false), 1);
    ros_store *st = open(f);
    ASSERT_NE(st, nullptr);
    ASSERT_GT(rorssc(ctx, st->pfs, "ROW", "", nullptr), 6);
    // Longer names first fill pages with bytes that later, shorter entries leave behind.
    for (int i = 0; i < 600; i++) {
        scribble_stack();
        ASSERT_EQ(insert(st, i, i * 3u, std::string(i < 200 ? 40 : 1 + i % 7, 'n')), 1);
    }
    ASSERT_EQ(roscmt(ctx, st), 1);
    ASSERT_EQ(roscls(ctx, st), 1);
    const std::vector<char> bytes = slurp(f);
    const auto *image = reinterpret_cast<const uint8_t *>(bytes.data());
    auto be16 = [](const uint8_t *p) { return p[0] << 8 | p[1]; };
    int entries = 0, rounded = 0;
    for (size_t at = ros::PAGE; at + ros::PAGE <= bytes.size(); at += ros::PAGE) {
        const uint8_t *pg = image + at;
        if (pg[12] != 'r' && pg[12] != 'R') continue;
        const int used = be16(pg + 8);
        ASSERT_LE(used, ros::PAGE - 16) << "page " << at;
        for (int off = 0; off + 6 <= used;) {
            const uint8_t *e = pg + 16 + off;
            const int content = 4 + be16(e + 4), size = (content + 3) & ~3;
            ASSERT_GE(content, 6) << "page " << at << " entry " << off;
            for (int b = content; b < size; b++) EXPECT_EQ(e[b], 0) << "page " << at << " entry " << off << " byte " << b;
            entries++;
            rounded += size > content;
            off += size;
        }
    }
    EXPECT_GE(entries, 600);
    EXPECT_GT(rounded, 150);
}

TEST_F(StoreTest, DamagedAndForeignFilesGiveCodesWithoutCrashing)
{
    std::string f = path("good.ros");
    ASSERT_EQ(create(f), 1);
    std::vector<char> good = slurp(f);
    struct Case {
        const char *what;
        std::vector<char> bytes;
        int32_t detail;
    };
    std::vector<Case> cases = {
        {"empty", {}, rosREAD},
        {"half a header", std::vector<char>(good.begin(), good.begin() + 300), rosREAD},
        {"header only", std::vector<char>(good.begin(), good.begin() + 4096), rosREAD},
        {"text file", std::vector<char>(600, 'a'), rosBYTEORDER},
    };
    std::vector<char> png = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    png.resize(1024, 0);
    cases.push_back({"image", png, rosBYTEORDER});
    std::vector<char> badroot = good;
    badroot[4096 + 12] = 'Q';
    cases.push_back({"root of another kind", badroot, rosINCONSIST});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        spit(f, c.bytes);
        ros_options o{};
        EXPECT_EQ(open(f, "r", "TS", &o), nullptr);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.detail, c.detail);
    }
    // Random damage to a store with content: opening and scanning ends with a code.
    spit(f, good);
    ros_store *st = open(f);
    for (int i = 0; i < 300; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "c%d", i);
        rorssc(ctx, st->pfs, name, "a comment to make it longer", nullptr);
    }
    roscmt(ctx, st);
    roscls(ctx, st);
    good = slurp(f);
    std::mt19937 rng(5);
    for (int round = 0; round < 300; round++) {
        std::vector<char> bad = good;
        for (int k = 0; k < 6; k++) bad[4096 + rng() % (bad.size() - 4096)] = (char)rng();
        if (round % 5 == 0) bad.resize(4096 + rng() % (bad.size() - 4096));
        spit(f, bad);
        ros_store *s = open(f, "r");
        if (!s) continue;
        rosQDesc all{0, 0, nullptr};
        rosRArr *arr = nullptr;
        if (rosfet(ctx, s, "ROSSTRUCTS", &arr, &rorCBind, &all) == 1) rosmaf(ctx, s, arr, &rorCBind);
        roscls(ctx, s);
    }
}

}  // namespace

namespace {

// Deep trees: large records make interior pages split often, in the middle for keys in random
// order and at the end for keys in order (the mode of repacks and ordered loads).
class DeepTree : public Keyed, public ::testing::WithParamInterface<bool> {};

TEST_P(DeepTree, EveryRecordStaysReachable)
{
    bool at_end = GetParam();
    std::string f = path("deep.ros");
    ASSERT_EQ(create(f), 1);
    ros_store *st = open(f);
    ASSERT_GT(rorssc(ctx, st->pfs, "ROW", "", nullptr), 0);
    if (at_end) rospks(ctx, st);
    std::vector<int32_t> keys(4000);
    std::iota(keys.begin(), keys.end(), 0);
    if (!at_end) std::shuffle(keys.begin(), keys.end(), std::mt19937(3));
    for (int32_t k : keys) ASSERT_EQ(insert(st, k, k, std::string(300, 'a' + k % 26)), 1) << k;
    EXPECT_GE(st->pfs->header[31], 3);
    // Every record again is a duplicate, wherever the search meets its copies.
    for (int32_t k = 0; k < 4000; k++) ASSERT_EQ(insert(st, k, k, std::string(300, 'a' + k % 26)), rosUNIQUE) << k;
    for (int32_t k = 0; k < 4000; k++) {
        rosRArr *arr = nullptr;
        ASSERT_EQ(fetch(st, k, &arr), 1) << k;
        EXPECT_EQ(static_cast<Row *>(arr->recP[0])->val, (uint32_t)k);
        rosmaf(ctx, st, arr, &row_bind);
    }
    for (int32_t k = 0; k < 4000; k += 2) ASSERT_EQ(remove(st, k), 1) << k;
    rosQDesc all{0, 0, nullptr};
    rosRArr *arr = nullptr;
    ASSERT_EQ(rosfet(ctx, st, "ROW", &arr, &row_bind, &all), 1);
    EXPECT_EQ(arr->count, 2000);
    rosmaf(ctx, st, arr, &row_bind);
    roscls(ctx, st);
}

INSTANTIATE_TEST_SUITE_P(Splits, DeepTree, ::testing::Values(false, true));

}  // namespace

// A struct's registration writes one dictionary row a field, in batches: every field comes back
// in order from a reopened file whatever the count (batch edges, page splits), and a field that
// cannot be registered fails the registration with the fields before it written and the rest
// not, as one row at a time did; a rollback then leaves no trace of it.
TEST_F(StoreTest, RegisteredStructsComeBackFieldForField)
{
    struct Wide {
        std::vector<std::string> names;
        std::vector<rosFldD> fields;
        rosStrcD bd{};
        Wide(int n, int refused)
        {
            for (int i = 0; i < n; i++) names.push_back("F" + std::to_string(i));
            for (int i = 0; i < n; i++) {
                uint32_t type = i % 3 == 2 ? rosTYPE_TEXTARR : i % 3 == 1 ? rosTYPE_UB2 : rosTYPE_UB4;
                uint32_t maxl = type == rosTYPE_TEXTARR ? (i == refused ? 0u : 20u) : type == rosTYPE_UB2 ? 2u : 4u;
                fields.push_back({names[i].c_str(), 24 * i, type, 0, maxl, (uint32_t)i, i == 0 ? 1u : 0u});
            }
            bd = {"wide", (uint16_t)n, uint32_t(24 * n), fields.data()};
        }
    };
    // The page file's dictionary rows of a field, as the store describes them.
    struct Attribute {
        char *owner, *sname;
        uint16_t relpos;
        char *fname;
        uint16_t type, maxlen, maskw;
        uint32_t flagw;
    };
    static rosFldD attribute_fields[] = {
        {"PDSTRCNAMEP", offsetof(Attribute, sname), rosTYPE_TEXTP, 0, 80, 0, 0},
        {"PDRELPOS", offsetof(Attribute, relpos), rosTYPE_UB2, 0, 2, 0, 0},
        {"PDFNAMEP", offsetof(Attribute, fname), rosTYPE_TEXTP, 0, 80, 0, 0},
        {"PDTYPE", offsetof(Attribute, type), rosTYPE_UB2, 0, 2, 0, 0},
        {"PDMAXLEN", offsetof(Attribute, maxlen), rosTYPE_UB2, 0, 2, 0, 0},
        {"PDMASKW", offsetof(Attribute, maskw), rosTYPE_UB2, 0, 2, 0, 0},
        {"PDFLAGW", offsetof(Attribute, flagw), rosTYPE_UB4, 0, 4, 0, 0},
    };
    static rosStrcD attribute_bind = {"attribute", 7, sizeof(Attribute), attribute_fields};
    auto attributes = [&](ros_store *st, const char *name) {
        rosRArr *arr = nullptr;
        int32_t r = roscpf(ctx, st, name, nullptr, &arr);
        long n = r == 1 && arr ? arr->count : 0;
        if (arr) rosmaf(ctx, st, arr, &attribute_bind);
        return n;
    };
    for (int n : {1, 31, 32, 33, 64, 65, 250}) {
        SCOPED_TRACE(n);
        std::string f = path("wide" + std::to_string(n) + ".ros");
        ASSERT_EQ(create(f), 1);
        ros_store *st = open(f);
        ASSERT_NE(st, nullptr);
        Wide w(n, -1);
        ASSERT_EQ(rostcr(ctx, st, "WIDE", "wide", &w.bd), 1);
        ASSERT_EQ(roscls(ctx, st), 1);
        st = open(f, "r");
        ASSERT_NE(st, nullptr);
        rosStrcD *back = nullptr;
        ASSERT_EQ(roscbd(ctx, st, "WIDE", nullptr, &back), 1);
        ASSERT_EQ(back->sdnflds, n);
        for (int i = 0; i < n; i++) {
            EXPECT_STREQ(back->sdfldsP[i].fdnameP, w.names[i].c_str());
            EXPECT_EQ(back->sdfldsP[i].fdtype, w.fields[i].fdtype);
            EXPECT_EQ(back->sdfldsP[i].fdmask, (uint32_t)i);
        }
        roscbf(ctx, st, back);
        roscls(ctx, st);
    }
    for (int refused : {2, 5, 32, 38, 101}) {
        SCOPED_TRACE(refused);
        std::string f = path("refused" + std::to_string(refused) + ".ros");
        ASSERT_EQ(create(f), 1);
        std::vector<char> created = slurp(f);
        ros_store *st = open(f);
        ASSERT_NE(st, nullptr);
        Wide w(120, refused);
        EXPECT_EQ(rostcr(ctx, st, "WIDE", "wide", &w.bd), 0);
        EXPECT_EQ(attributes(st, "WIDE"), refused);
        ASSERT_EQ(rosrol(ctx, st), 1);
        EXPECT_EQ(attributes(st, "WIDE"), 0);
        void *found = nullptr;
        EXPECT_NE(roscps(ctx, st, "WIDE", nullptr, &found), 1);
        ASSERT_EQ(roscls(ctx, st), 1);
        EXPECT_EQ(slurp(f), created);
    }
}
