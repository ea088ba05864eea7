// Storage streams over segments, files, store long fields and callbacks; descriptor copies;
// the media utilities.
#include "mm_stream.h"
#include "db.h"
#include "ros.h"
#include "postgres_server.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class Streams : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = utcnc();
    }
    // A nonzero result from ending the context fails the test, so each test must close its streams
    // and free its segments first.
    void TearDown() override { EXPECT_EQ(utcnd(ctx), 0); }
    mmrp_descriptor segment_descriptor(mmmm_segment *s)
    {
        mmrp_descriptor d{};
        d.kind = MMRP_SEGMENT;
        d.u.segment = s;
        return d;
    }
    ut_context *ctx = nullptr;
    TemporaryFolder folder{"quendal-streams"};
    // Initialised from folder, so it has to stay declared after it.
    std::string dir = folder.str();
};

TEST_F(Streams, ModeNeedsReadOrWrite)
{
    mmmm_segment *seg = mmmmsa(ctx, 10, nullptr);
    mmrp_descriptor d = segment_descriptor(seg);
    // The letter 'b' gives neither reading nor writing, so the open is refused before anything is
    // allocated.
    EXPECT_EQ(mmrpo(ctx, &d, "b"), nullptr);
    mmrp_stream *s = mmrpo(ctx, &d, "r+");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(mmrpw(ctx, s, 3, "abc"), 3u);
    // The write left the position at 3, so the stream goes back to the start to read the same
    // bytes.
    EXPECT_EQ(mmrps(ctx, s, 0, 0), 1);
    char b[3];
    EXPECT_EQ(mmrpr(ctx, s, 3, b), 3u);
    EXPECT_EQ(std::memcmp(b, "abc", 3), 0);
    mmrpc(ctx, s);
    s = mmrpo(ctx, &d, "wb");
    EXPECT_EQ(mmrpr(ctx, s, 3, b), 0u) << "a write-only stream reads nothing";
    mmrpc(ctx, s);
    // Closing a stream does not free its segment, as the descriptor copy shares the pointer; the
    // test frees it after the last stream is closed.
    mmmmsf(ctx, seg);
}

TEST_F(Streams, SegmentStreamsGrowByHalfAgainPlusTheRequest)
{
    mmmm_segment *seg = mmmmsa(ctx, 1000, nullptr);
    mmrp_descriptor d = segment_descriptor(seg);
    mmrp_stream *s = mmrpo(ctx, &d, "wb");
    Bytes data(2000, 7);
    EXPECT_EQ(mmrpw(ctx, s, 2000, data.data()), 2000u);
    // The segment has 1000 bytes and the request is 2000, so it grows to 1000 * 3 / 2 + 2000 =
    // 3500.
    EXPECT_EQ(mmmmgs(ctx, seg), 3500u);
    EXPECT_EQ(mmrpt(ctx, s), 2000u);
    EXPECT_EQ(mmrps(ctx, s, 0, 2), 1);
    EXPECT_EQ(mmrpt(ctx, s), 2000u) << "the stream's length, not the segment's size";
    mmrpc(ctx, s);

    // Opened for reading, the same segment counts in full: the length is now 3500, not the 2000
    // bytes written before.
    s = mmrpo(ctx, &d, "rb");
    Bytes b(100);
    EXPECT_EQ(mmrps(ctx, s, 3490, 0), 1);
    // Only 3500 - 3490 = 10 bytes are left, so the request for 100 is cut short.
    EXPECT_EQ(mmrpr(ctx, s, 100, b.data()), 10u);
    // One past the length is refused, and the position stays at 3500, where the read ended.
    EXPECT_EQ(mmrps(ctx, s, 3501, 0), 0);
    EXPECT_EQ(mmrpt(ctx, s), 3500u);
    EXPECT_EQ(mmrps(ctx, s, 1, 2), 0);
    // From 3500 this would land on -1, so the seek is refused.
    EXPECT_EQ(mmrps(ctx, s, -3501, 1), 0);
    // 0x200 masked with 0xFF is 0, a seek from the start, and the offset 0x100 is 256.
    EXPECT_EQ(mmrps(ctx, s, 0x100, 0x200), 1) << "only the low byte of whence counts";
    EXPECT_EQ(mmrpt(ctx, s), 256u);
    EXPECT_EQ(mmrps(ctx, s, 0, 2), 1);
    EXPECT_EQ(mmrpt(ctx, s), 3500u);
    mmrpc(ctx, s);
    mmmmsf(ctx, seg);
}

TEST_F(Streams, FilesBufferedAndUnbuffered)
{
    std::string path = dir + "/data.bin";
    mmrp_descriptor d{};
    d.kind = MMRP_FILE;
    // The length -1 marks the path as null-terminated.
    d.u.path = mm_toolkit_string{path.data(), -1, 0};
    mmrp_stream *s = mmrpo(ctx, &d, "wb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(mmrpw(ctx, s, 11, "hello world"), 11u);
    mmrpc(ctx, s);

    // Backslashes separate as well; the length bounds the path text.
    std::string windows = path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    windows += "junk";
    // The length is that of the real path, so the "junk" after it must not reach the file name.
    d.u.path = mm_toolkit_string{windows.data(), int32_t(path.size()), 0};
    // Both modes read the same bytes; 'n' only turns the buffering off.
    for (const char *mode : {"rb", "rnb"}) {
        s = mmrpo(ctx, &d, mode);
        ASSERT_NE(s, nullptr) << mode;
        char b[16] = {};
        EXPECT_EQ(mmrps(ctx, s, 6, 0), 1);
        // Eleven bytes less the six skipped leave five. The zeroed buffer supplies the terminator
        // that the string comparison needs.
        EXPECT_EQ(mmrpr(ctx, s, 16, b), 5u);
        EXPECT_STREQ(b, "world");
        // Five back from the end of eleven is offset 6 again, the 'w' of "world".
        EXPECT_EQ(mmrps(ctx, s, -5, 2), 1);
        EXPECT_EQ(mmrpr(ctx, s, 2, b), 2u);
        EXPECT_EQ(std::memcmp(b, "wo", 2), 0);
        mmrpc(ctx, s);
    }
    std::string missing = dir + "/none";
    d.u.path = mm_toolkit_string{missing.data(), -1, 0};
    EXPECT_EQ(mmrpo(ctx, &d, "rb"), nullptr);
}

TEST_F(Streams, StoreLongFields)
{
    char cwd[4096];
    // The working directory belongs to the whole process, so the old one is kept and restored at
    // the end.
    std::string old = getcwd(cwd, sizeof cwd);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ros_options o{};
    o.mask = rosOPT_FLAGS;
    o.flags = rosBE_FILE;
    ASSERT_EQ(rosini(ctx, &o), 1);
    std::string file = dir + "/media.ros";
    o = ros_options{};
    o.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_NODUP | rosOPT_SHADOW | rosOPT_STORAGEKIND;
    o.flags = rosBE_FILE;
    o.filename = file.c_str();
    o.nodup = 1;
    o.shadowing = 1;
    o.storagekind = "TS";
    ASSERT_EQ(roscre(ctx, &o), 1);
    o.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_OPENMODE | rosOPT_STORAGEKIND;
    o.openmode = "w";
    ros_store *store = rosopn(ctx, &o);
    ASSERT_NE(store, nullptr);

    mmrp_descriptor d{};
    d.kind = MMRP_STORE_LONG_FIELD;
    d.u.store.store = store;
    std::strcpy(d.u.store.table, "LF");
    d.u.store.long_field = roslid(ctx, store, "LF", nullptr);
    EXPECT_EQ(mmrpo(ctx, &d, "rb"), nullptr) << "a long field never written cannot be read";

    // 70000 bytes are written in two unequal calls, so the second must continue at offset 30000.
    // The pattern repeats every 256 bytes, which does not divide 30000, so a misplaced second
    // piece would show.
    Bytes data(70000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 13);
    mmrp_stream *s = mmrpo(ctx, &d, "wb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(mmrpw(ctx, s, 30000, data.data()), 30000u);
    EXPECT_EQ(mmrpw(ctx, s, 40000, data.data() + 30000), 40000u);
    mmrpc(ctx, s);

    s = mmrpo(ctx, &d, "rb");
    ASSERT_NE(s, nullptr);
    // The buffer is larger than the field, so the stream has to stop at the length it took when
    // opened.
    Bytes back(80000);
    EXPECT_EQ(mmrpr(ctx, s, 80000, back.data()), 70000u);
    back.resize(70000);
    EXPECT_EQ(back, data);
    mmrpc(ctx, s);

    // Writing again starts the long field afresh.
    s = mmrpo(ctx, &d, "wb");
    EXPECT_EQ(mmrpw(ctx, s, 5, "short"), 5u);
    mmrpc(ctx, s);
    // A length of 5 shows that nothing of the earlier 70000 bytes is left behind the new value.
    EXPECT_EQ(roslen(ctx, store, "LF", 0, d.u.store.long_field), 5);

    // A store descriptor without a store is rejected by the copy itself. Nothing was allocated for
    // it, so there is nothing to free.
    d.u.store.store = nullptr;
    mmrp_descriptor copy{};
    EXPECT_EQ(mmrpcp(ctx, &copy, &d), MM_BAD_DATA);
    EXPECT_EQ(roscls(ctx, store), 1);
    EXPECT_EQ(rostrm(ctx), 1);
    EXPECT_EQ(chdir(old.c_str()), 0);
}

// Callbacks over an in-memory file, counting the calls they get.
struct MemoryFile {
    Bytes bytes;
    uint32_t at = 0;
    std::map<std::string, int> calls;
};

// The user pointer doubles as the handle. It must not be null, because mmrpo takes a null handle
// for a failed open.
void *cb_open(void *u, const char *)
{
    ++static_cast<MemoryFile *>(u)->calls["open"];
    return u;
}
void cb_close(void *u, void *)
{
    ++static_cast<MemoryFile *>(u)->calls["close"];
}
uint32_t cb_read(void *u, void *, uint32_t n, void *b)
{
    auto *f = static_cast<MemoryFile *>(u);
    n = std::min<uint32_t>(n, uint32_t(f->bytes.size()) - f->at);
    std::memcpy(b, f->bytes.data() + f->at, n);
    f->at += n;
    return n;
}
// Appends at the end whatever the current offset is, and leaves that offset where it was.
uint32_t cb_write(void *u, void *, uint32_t n, const void *b)
{
    auto *f = static_cast<MemoryFile *>(u);
    f->bytes.insert(f->bytes.end(), static_cast<const uint8_t *>(b), static_cast<const uint8_t *>(b) + n);
    return n;
}
// Takes the offset as absolute and ignores whence, which is enough for the seek from the start
// made below.
int32_t cb_seek(void *u, void *, int32_t offset, int32_t)
{
    static_cast<MemoryFile *>(u)->at = uint32_t(offset);
    return 1;
}
uint32_t cb_tell(void *u, void *)
{
    return static_cast<MemoryFile *>(u)->at;
}

// The write appends "data" and leaves the offset at 0. The seek sets it to 1, the read takes
// "ata", and tell reports 4, a value that comes from the callback and not from the stream's own
// position.
TEST_F(Streams, CallbacksCarryEveryCall)
{
    MemoryFile f;
    mmrp_descriptor d{};
    d.kind = MMRP_CALLBACKS;
    d.u.callbacks = {&f, cb_open, cb_close, cb_read, cb_write, cb_seek, cb_tell};
    mmrp_stream *s = mmrpo(ctx, &d, "w+");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(mmrpw(ctx, s, 4, "data"), 4u);
    EXPECT_EQ(mmrps(ctx, s, 1, 0), 1);
    char b[3] = {};
    EXPECT_EQ(mmrpr(ctx, s, 3, b), 3u);
    EXPECT_EQ(std::memcmp(b, "ata", 3), 0);
    EXPECT_EQ(mmrpt(ctx, s), 4u);
    mmrpc(ctx, s);
    EXPECT_EQ(f.calls["open"], 1);
    EXPECT_EQ(f.calls["close"], 1);

    // One missing function is enough to reject the descriptor, so mmrpo fails before it calls the
    // open callback.
    d.u.callbacks.tell = nullptr;
    mmrp_descriptor copy{};
    EXPECT_EQ(mmrpcp(ctx, &copy, &d), MM_FAIL);
    EXPECT_EQ(mmrpo(ctx, &d, "rb"), nullptr);
}

TEST_F(Streams, DescriptorCopiesOwnTheirTexts)
{
    char clause[] = "where id = :id";
    mmrp_descriptor d{};
    upi_logon_area logged_off{};
    d.kind = MMRP_DATABASE_COLUMN;
    d.u.column.connection = &logged_off;
    d.u.column.clause = clause;
    // Type 8 is not one of the two external types mmrpcp accepts, 24 and 95, so the copy fails
    // before the clause is duplicated.
    d.u.column.external_type = 8;
    mmrp_descriptor copy{};
    EXPECT_EQ(mmrpcp(ctx, &copy, &d), MM_BAD_DATA);
    d.u.column.external_type = 24;
    ASSERT_EQ(mmrpcp(ctx, &copy, &d), MM_OK);
    EXPECT_NE(copy.u.column.clause, clause);
    EXPECT_STREQ(copy.u.column.clause, clause);
    EXPECT_EQ(mmrpo(ctx, &copy, "rb"), nullptr) << "no database interface in this build";
    // The copy is released before it is reused below, because mmrpcp overwrites its destination
    // without freeing the old texts.
    mmrpf(ctx, &copy);
    EXPECT_EQ(copy.u.column.clause, nullptr);

    char path[] = "a/b.tif";
    d = mmrp_descriptor{};
    d.kind = MMRP_FILE;
    // A length of 3 cuts ".tif" off. The copy comes back null-terminated, so its length is -1,
    // while the character set is carried over.
    d.u.path = mm_toolkit_string{path, 3, 5};
    ASSERT_EQ(mmrpcp(ctx, &copy, &d), MM_OK);
    EXPECT_STREQ(copy.u.path.text, "a/b");
    EXPECT_EQ(copy.u.path.length, -1);
    EXPECT_EQ(copy.u.path.charset, 5);
    mmrpf(ctx, &copy);
    EXPECT_EQ(copy.u.path.text, nullptr);

    // A reserved descriptor copies without error yet cannot be opened, whereas the unknown kind 64
    // already fails in the copy.
    d = mmrp_descriptor{};
    d.kind = MMRP_RESERVED;
    EXPECT_EQ(mmrpcp(ctx, &copy, &d), MM_OK);
    EXPECT_EQ(mmrpo(ctx, &d, "rb"), nullptr);
    d.kind = 64;
    EXPECT_EQ(mmrpcp(ctx, &copy, &d), MM_FAIL);

    mmmm_segment *seg = mmmmsa(ctx, 4, nullptr);
    mmrp_descriptor sd{};
    sd.kind = MMRP_SEGMENT;
    sd.u.segment = seg;
    mmrp_stream *s = mmrpo(ctx, &sd, "rb");
    // Only database columns have a cursor to change, so a segment stream answers with the
    // wrong-state code.
    EXPECT_EQ(mmrpcs(ctx, s, nullptr, 0), MM_WRONG_STATE);
    mmrpc(ctx, s);
    mmmmsf(ctx, seg);
}

TEST(MediaUtilities, BitCopyAndStrings)
{
    uint8_t src[2] = {0x01, 0x80}, dst[2] = {0x00, 0xFF};
    // The two set bits straddle the source bytes, the last bit of 0x01 and the first of 0x80. They
    // land together at the top of the first byte, giving 0xC0, and the second byte keeps its 0xFF.
    mmut_bits_copy(src, dst, 0, 7, 2);
    EXPECT_EQ(dst[0], 0xC0);
    EXPECT_EQ(dst[1], 0xFF);
    uint8_t clear[2] = {0xFF, 0xFF};
    uint8_t zero[2] = {0x00, 0x00};
    // Five bits are cleared across the byte boundary: the low two of the first byte, leaving 0xFC,
    // and the top three of the second, leaving 0x1F.
    mmut_bits_copy(zero, clear, 3, 1, 5);
    EXPECT_EQ(clear[0], 0xFC);
    EXPECT_EQ(clear[1], 0x1F);

    char text[] = "abcdef";
    mm_toolkit_string s{text, -1, 1}, t{text, 3, 1}, none{nullptr, 0, 0}, out{};
    EXPECT_EQ(mmutstrlen(nullptr, &s), 6u);
    EXPECT_EQ(mmutstrlen(nullptr, &t), 3u);
    EXPECT_EQ(mmutstrlen(nullptr, nullptr), 0u);
    ut_context *ctx = utcnc();
    ASSERT_EQ(mmutcpystr(ctx, &out, &t), MM_OK);
    EXPECT_STREQ(out.text, "abc");
    mmzapcfr(ctx, out.text);
    // A leftover pointer is put in first, so the null below proves that copying an empty source
    // clears the destination's text.
    out.text = text;
    EXPECT_EQ(mmutcpystr(ctx, &out, &none), MM_OK);
    EXPECT_EQ(out.text, nullptr);
    utcnd(ctx);
}

} // namespace

namespace {

enum class Database { sqlite, postgresql };

// Long columns of a table through the database call interface, on an SQLite file and on the
// PostgreSQL test server (whose database is shared, so each run has a table of its own).
class DatabaseStreams : public Streams, public testing::WithParamInterface<Database> {
protected:
    // The base class goes first, since it makes the context. TearDown runs the other way round and
    // logs off before the context ends.
    void SetUp() override
    {
        Streams::SetUp();
        std::string connect;
        if (GetParam() == Database::sqlite) {
            connect = "media/media@sqlite:" + dir + "/media.db";
        } else {
            const char *pg = test_postgres();
            ASSERT_NE(pg, nullptr);
            connect = std::string("quendal/media@pg:") + pg;
            // The process id keeps parallel runs apart and the counter keeps the tests of one run
            // apart. SQLite can keep the plain name, as its file lies in the test's own folder.
            table = "docs_" + std::to_string(getpid()) + "_" + std::to_string(++runs);
        }
        ASSERT_EQ(upilon(&lda, connect.c_str(), -1, "", 0, 0), 0);
        ASSERT_EQ(upiopn(&lda, &cursor, -1), 0);
        // The second cursor serves the fixture's own statements, so they do not disturb the one
        // handed to the streams.
        ASSERT_EQ(upiopn(&lda, &check, -1), 0);
        exec("CREATE TABLE " + table + " (id NUMBER(4), body LONG RAW)");
        exec("INSERT INTO " + table + " VALUES (1, NULL)");
        exec("INSERT INTO " + table + " VALUES (2, NULL)");
    }
    void TearDown() override
    {
        if (GetParam() == Database::postgresql)
            exec("DROP TABLE " + table);
        upilof(&lda);
        Streams::TearDown();
    }
    // ASSERT_EQ returns from this function only, so a failed statement marks the test as failed
    // but the caller carries on.
    void exec(const std::string &sql) { ASSERT_EQ(upipse(&lda, check, sql.c_str(), -1), 0) << sql; }
    // Hands over the address of the caller's integer, not its value. The id must therefore outlive
    // the binding, and a test can pick another row by changing it before the next open.
    static int32_t bind_id(void *user, int32_t count, mmrp_bind_variable *records)
    {
        for (int32_t i = 0; i < count; ++i) {
            records[i].value = user;
            records[i].value_length = 4;
            records[i].type = UPI_INTEGER;
        }
        return 0;
    }
    mmrp_descriptor row(int32_t *id)
    {
        mmrp_descriptor d{};
        d.kind = MMRP_DATABASE_COLUMN;
        d.u.column.connection = &lda;
        std::strcpy(d.u.column.table, table.c_str());
        std::strcpy(d.u.column.column, "body");
        d.u.column.external_type = 24;
        // The cast is harmless because mmrpcp only reads this clause and the stream keeps its own
        // copy.
        d.u.column.clause = const_cast<char *>("where id = :id");
        d.u.column.cursor = cursor;
        d.u.column.bind = bind_id;
        d.u.column.bind_user = id;
        return d;
    }
    // The column's value as stored, or "null".
    std::string stored(int id)
    {
        std::string sql = "SELECT body FROM " + table + " WHERE id = " + std::to_string(id);
        // These checks use EXPECT because ASSERT needs a function that returns void.
        EXPECT_EQ(upiosq(&lda, check, sql.c_str(), -1), 0);
        EXPECT_EQ(upiexe(&lda, check), 0);
        EXPECT_EQ(upifch(&lda, check), 0);
        std::string value;
        char piece[4096];
        int n = 0, r;
        bool any = false;
        // Each piece starts at the number of bytes gathered so far, until the fetch reports a
        // nonzero status. If no piece succeeds, the result is the text "null".
        while ((r = upiflg(&lda, check, 1, piece, sizeof piece, UPI_LONG_RAW, &n, int(value.size()))) == 0) {
            value.append(piece, size_t(n));
            any = true;
        }
        return any ? value : "null";
    }
    upi_logon_area lda{};
    int cursor = 0, check = 0;
    std::string table = "docs";
    static inline int runs = 0;
};

TEST_P(DatabaseStreams, WriteThenReadAWholeValue)
{
    int32_t id = 1;
    mmrp_descriptor d = row(&id);
    Bytes data(70000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 % 251);
    mmrp_stream *s = mmrpo(ctx, &d, "wb");
    ASSERT_NE(s, nullptr);
    // Ten writes of 7000 bytes make up the 70000, so the value has to be put together across
    // calls.
    for (size_t at = 0; at < data.size(); at += 7000)
        ASSERT_EQ(mmrpw(ctx, s, 7000, data.data() + at), 7000u);
    mmrpc(ctx, s);
    EXPECT_EQ(stored(1), std::string(data.begin(), data.end()));
    // The neighbouring row must stay untouched, which shows that the bound id really limits the
    // write.
    EXPECT_EQ(stored(2), "null");

    s = mmrpo(ctx, &d, "rb");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(mmrps(ctx, s, 0, 2), 1) << "the long value is measured";
    EXPECT_EQ(mmrpt(ctx, s), 70000u);
    // Measuring left the position at the end, so the stream returns to the start before reading.
    ASSERT_EQ(mmrps(ctx, s, 0, 0), 1);
    Bytes back;
    Bytes piece(1000);
    uint32_t n;
    while ((n = mmrpr(ctx, s, 1000, piece.data())) > 0)
        back.insert(back.end(), piece.begin(), piece.begin() + n);
    EXPECT_EQ(back, data);
    // Backwards: each read lands in the cache filled below the previous one.
    for (uint32_t at : {60000u, 59000u, 20000u, 19900u}) {
        ASSERT_EQ(mmrps(ctx, s, int32_t(at), 0), 1);
        ASSERT_EQ(mmrpr(ctx, s, 100, piece.data()), 100u);
        EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + 100, data.begin() + at)) << at;
    }
    mmrpc(ctx, s);
}

TEST_P(DatabaseStreams, UpdateNullAndCursorChange)
{
    int32_t id = 2;
    mmrp_descriptor d = row(&id);
    mmrp_stream *s = mmrpo(ctx, &d, "rb");
    ASSERT_NE(s, nullptr);
    char b[4];
    EXPECT_EQ(mmrpr(ctx, s, 4, b), 0u) << "a null column is an empty stream";
    // Another cursor of the same connection is accepted, and the stream must still close properly
    // after the change.
    EXPECT_EQ(mmrpcs(ctx, s, nullptr, check), MM_OK);
    mmrpc(ctx, s);

    s = mmrpo(ctx, &d, "wb");
    EXPECT_EQ(mmrpw(ctx, s, 10, "0123456789"), 10u);
    mmrpc(ctx, s);
    EXPECT_EQ(stored(2), "0123456789");

    s = mmrpo(ctx, &d, "r+b");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(mmrps(ctx, s, 0, 2), 1);
    EXPECT_EQ(mmrpt(ctx, s), 10u);
    ASSERT_EQ(mmrps(ctx, s, 4, 0), 1);
    EXPECT_EQ(mmrpw(ctx, s, 3, "abc"), 3u);
    // Going back before the close shows that the stream reads its own change: "abc" replaces
    // offsets 4 to 6 and the length stays 10.
    ASSERT_EQ(mmrps(ctx, s, 0, 0), 1);
    char all[10];
    EXPECT_EQ(mmrpr(ctx, s, 10, all), 10u);
    EXPECT_EQ(std::string(all, 10), "0123abc789");
    mmrpc(ctx, s);
    // Checked after the close, so the changed value must have reached the table itself.
    EXPECT_EQ(stored(2), "0123abc789");

    s = mmrpo(ctx, &d, "wb");
    mmrpc(ctx, s);
    EXPECT_EQ(stored(2), "null") << "closing an unwritten write stream sets the column to NULL";

    // The descriptor holds the address of id, so this alone points the next open at a row that
    // does not exist.
    id = 99;
    EXPECT_EQ(mmrpo(ctx, &d, "rb"), nullptr) << "no such row";
}

INSTANTIATE_TEST_SUITE_P(Databases, DatabaseStreams, testing::Values(Database::sqlite, Database::postgresql),
                         [](const testing::TestParamInfo<Database> &info) {
                             // The returned text becomes part of the test name, so it must be
                             // unique and made of letters and digits.
                             return info.param == Database::sqlite ? "SQLite" : "PostgreSQL";
                         });

} // namespace
