// Long fields in their inline, page and range forms, a size sweep up to 1 MB that reads back
// the same bytes before and after a repack, extension pages, the compound-file variant and the
// header dump.
#include <random>

#include "store_fixture.h"

namespace {

// Mirrors a ROSLFDESC record. lflen is the field's length in bytes. n tells the form: 0 means the
// bytes are held inline, a positive n counts listed page numbers, and a negative n counts the
// numbers that make up ranges. datalen is the size of data, at four bytes per page number.
struct LfDesc {
    int32_t id;
    int32_t lflen;
    int16_t n;
    int32_t datalen;
    uint8_t *data;
};
// The 3 in the last entry is not a length. For a pointer to binary data that slot holds the index
// of the field with the byte count, here datalen, so moving fields about means changing it.
rosFldD lf_fields[] = {
    {"id", offsetof(LfDesc, id), rosTYPE_SB4, 0, 4, 0, 0},
    {"lflen", offsetof(LfDesc, lflen), rosTYPE_SB4, 0, 4, 0, 0},
    {"n", offsetof(LfDesc, n), rosTYPE_SB2, 0, 2, 0, 0},
    {"datalen", offsetof(LfDesc, datalen), rosTYPE_SB4, 0, 4, 0, 0},
    {"data", offsetof(LfDesc, data), rosTYPE_LBINARYP, 0, 3, 0, 0},
};
rosStrcD lf_bind = {"ROSLFDESC", 5, sizeof(LfDesc), lf_fields};

// The same size and seed give the same bytes every time, because the output of mt19937 is fixed by
// the standard. Tests can therefore call it again to get the expected data instead of keeping a
// copy.
std::vector<uint8_t> bytes_of(size_t n, unsigned seed)
{
    std::vector<uint8_t> v(n);
    std::mt19937 rng(seed);
    for (auto &b : v) b = (uint8_t)rng();
    return v;
}

// Starts each test with a fresh store open in st. A test that closes the store itself must set st
// to null until it opens another.
class LongField : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        file = path("lf.ros");
        ASSERT_EQ(create(file), 1);
        st = open(file);
        ASSERT_NE(st, nullptr);
    }
    void TearDown() override
    {
        // The check keeps a store that the test has closed already from being closed a second
        // time.
        if (st) roscls(ctx, st);
        StoreTest::TearDown();
    }
    // Reads the descriptor record of one long field directly, so tests can see the storage form
    // that the long field calls hide. When no record is found the result is all zeros, which looks
    // like an empty inline field.
    LfDesc desc(int32_t id)
    {
        rosQPred p{};
        rosQDesc qd{1, 0, &p};
        rosqds(ctx, &qd, 1, "id", 1, &id, rosTYPE_SB4, 0);
        rosRArr *arr = nullptr;
        LfDesc d{};
        if (rosfet(ctx, st, "ROSLFDESC", &arr, &lf_bind, &qd) == 1) {
            d = *static_cast<LfDesc *>(arr->recP[0]);
            // data points into memory that rosmaf is about to free, so the copy handed back must
            // not carry it.
            d.data = nullptr;
            rosmaf(ctx, st, arr, &lf_bind);
        }
        return d;
    }
    int32_t write(int32_t id, long off, const std::vector<uint8_t> &b)
    {
        return roslwr(ctx, st, "LF", 0, id, off, (long)b.size(), b.data(), nullptr);
    }
    // A failed read is recorded but does not stop the test. The vector starts as zeros, so a later
    // comparison with real data fails as well.
    std::vector<uint8_t> read(int32_t id, long off, long n)
    {
        std::vector<uint8_t> b(n);
        EXPECT_EQ(roslrd(ctx, st, "LF", 0, id, off, n, b.data(), nullptr), 1);
        return b;
    }
    std::string file;
    ros_store *st = nullptr;
};

TEST_F(LongField, InlineThenPageFormThenRanges)
{
    int32_t a = roslid(ctx, st, "LF", nullptr);
    auto first = bytes_of(100, 1);
    ASSERT_EQ(write(a, 0, first), 1);
    LfDesc d = desc(a);
    EXPECT_EQ(d.lflen, 100);
    EXPECT_EQ(d.n, 0);
    EXPECT_EQ(roslen(ctx, st, "LF", 0, a), 100);
    auto more = bytes_of(5000, 2);
    // The field outgrows the inline form, so the first 100 bytes have to move to a page along with
    // the new ones: 5100 bytes at 4080 per page need two pages. Both parts are read back to show
    // that the move lost nothing.
    ASSERT_EQ(write(a, 100, more), 1);
    d = desc(a);
    EXPECT_EQ(d.lflen, 5100);
    EXPECT_EQ(d.n, 2);  // two consecutive pages: a range would not be shorter
    EXPECT_EQ(read(a, 0, 100), first);
    EXPECT_EQ(read(a, 100, 5000), more);

    int32_t b = roslid(ctx, st, "LF", nullptr);
    // The first write starts exactly at the second page. The page before it still counts, so ten
    // bytes of data give two pages.
    ASSERT_EQ(write(b, 4080, bytes_of(10, 3)), 1);
    EXPECT_EQ(desc(b).n, 2);
    EXPECT_EQ(read(b, 4080, 10), bytes_of(10, 3));

    int32_t c = roslid(ctx, st, "LF", nullptr);
    // Three full consecutive pages are kept as one range of two numbers, 8 bytes, where a list of
    // pages would take 12.
    ASSERT_EQ(write(c, 0, bytes_of(3 * 4080, 4)), 1);
    d = desc(c);
    EXPECT_EQ(d.n, -2);
    EXPECT_EQ(d.datalen, 8);

    // Scattered pages: x takes one page, y the next, then x grows by two more.
    int32_t x = roslid(ctx, st, "LF", nullptr), y = roslid(ctx, st, "LF", nullptr);
    ASSERT_EQ(write(x, 0, bytes_of(2000, 5)), 1);
    ASSERT_EQ(write(y, 0, bytes_of(2000, 6)), 1);
    ASSERT_EQ(write(x, 2000, bytes_of(8000, 7)), 1);
    // 2000 + 8000 bytes need three pages, and the one taken by y lies between them. They are
    // therefore listed one by one: 3 numbers of 4 bytes make 12.
    d = desc(x);
    EXPECT_EQ(d.n, 3);
    EXPECT_EQ(d.datalen, 12);
    EXPECT_EQ(read(x, 0, 2000), bytes_of(2000, 5));
    EXPECT_EQ(read(x, 2000, 8000), bytes_of(8000, 7));

    EXPECT_EQ(roslen(ctx, st, "LF", 0, 9999), rosNOTFOUND);
    uint8_t untouched = 0x5a;
    // A read of zero bytes succeeds and leaves the buffer alone. One that starts past the end, at
    // 6000 of 5100, gives rosTOOBIG.
    EXPECT_EQ(roslrd(ctx, st, "LF", 0, a, 0, 0, &untouched, nullptr), 1);
    EXPECT_EQ(untouched, 0x5a);
    EXPECT_EQ(roslrd(ctx, st, "LF", 0, a, 6000, 1, &untouched, nullptr), rosTOOBIG);
    ASSERT_EQ(roslds(ctx, st, "LF", 0, c), 1);
    EXPECT_EQ(roslen(ctx, st, "LF", 0, c), rosNOTFOUND);
    // The freed pages head the free list and are taken again.
    EXPECT_NE(st->pfs->header[24], 0xff);
}

// A page taken for a field starts empty, whatever its pool slot held before: a field
// written past its end reads zeros in the gap, and a read asking past the end gets the
// field's bytes only.
TEST_F(LongField, GapsReadAsZerosAndReadsStopAtTheEnd)
{
    // More pages than the pool has slots, so that every slot has held field bytes.
    int32_t filler = roslid(ctx, st, "LF", nullptr);
    ASSERT_EQ(write(filler, 0, bytes_of(60 * 4080, 9)), 1);
    int32_t gap = roslid(ctx, st, "LF", nullptr);
    // The write begins at byte 12340, that is 100 bytes into the fourth page, so three whole pages
    // and the start of another are never written.
    ASSERT_EQ(write(gap, 3 * 4080 + 100, bytes_of(10, 3)), 1);
    EXPECT_EQ(read(gap, 0, 3 * 4080 + 100), std::vector<uint8_t>(3 * 4080 + 100, 0));
    // The field ends ten bytes after this offset while forty are asked for. The call still returns
    // 1, and the 0xee filler shows that the other thirty bytes of the buffer were not touched.
    std::vector<uint8_t> tail(40, 0xee);
    ASSERT_EQ(roslrd(ctx, st, "LF", 0, gap, 3 * 4080 + 100, 40, tail.data(), nullptr), 1);
    std::vector<uint8_t> expected = bytes_of(10, 3);
    expected.resize(40, 0xee);
    EXPECT_EQ(tail, expected);
}

TEST_F(LongField, SizeSweepReadsBackTheSameBytesAfterRepack)
{
    // Sizes sit just below, on and above the points where storage changes: 1920 for the inline
    // form, 4080 for one page and 16320 for four. The megabyte must stay last, because the range
    // check at the end takes ids.back().
    const long sizes[] = {1, 1919, 1920, 1921, 4079, 4080, 4081, 8160, 16320, 16321, 40000, 100000, 333333, 1 << 20};
    std::vector<int32_t> ids;
    for (size_t i = 0; i < std::size(sizes); i++) {
        int32_t id = roslid(ctx, st, "LF", nullptr);
        ids.push_back(id);
        auto b = bytes_of(sizes[i], (unsigned)i + 10);
        // Written in uneven chunks so that fields grow through both forms.
        long off = 0;
        std::mt19937 rng((unsigned)i);
        while (off < sizes[i]) {
            // Chunks run from 1 to 9000 bytes and are capped at what is left. The generator is
            // seeded with the index, so a failing size fails in the same way again.
            long n = std::min<long>(sizes[i] - off, 1 + rng() % 9000);
            ASSERT_EQ(roslwr(ctx, st, "LF", 0, id, off, n, b.data() + off, nullptr), 1);
            off += n;
        }
        ASSERT_EQ(roslen(ctx, st, "LF", 0, id), sizes[i]);
    }
    ASSERT_EQ(roscmt(ctx, st), 1);
    // Uses whichever store st points at, so the same code checks the original and the repacked
    // file. Each field is compared with regenerated bytes and also written out for the checksum.
    auto dump_all = [&](const std::string &out) {
        std::ofstream f(out, std::ios::binary);
        for (size_t i = 0; i < ids.size(); i++) {
            auto b = read(ids[i], 0, sizes[i]);
            EXPECT_EQ(b, bytes_of(sizes[i], (unsigned)i + 10)) << sizes[i];
            f.write(reinterpret_cast<const char *>(b.data()), b.size());
        }
    };
    dump_all(path("before.bin"));
    // The repack works on file names, so the store is committed and closed first. st is cleared at
    // once, so that a failed ASSERT does not lead to a second close.
    roscls(ctx, st);
    st = nullptr;
    ASSERT_EQ(rosrpk(ctx, file.c_str(), path("packed.ros").c_str()), 1);
    st = open(path("packed.ros"), "r");
    ASSERT_NE(st, nullptr);
    dump_all(path("after.bin"));
    // cut keeps the 64 hex digits of each line. Two lines with their newlines make 130 characters,
    // and the second sum starts at 65.
    std::string sums = run_command("cd " + dir + " && sha256sum before.bin after.bin | cut -c1-64");
    ASSERT_EQ(sums.size(), 130u);
    EXPECT_EQ(sums.substr(0, 64), sums.substr(65, 64));
    // Pages of a repacked field are contiguous: the megabyte is one range.
    rosQPred p{};
    rosQDesc qd{1, 0, &p};
    rosqds(ctx, &qd, 1, "id", 1, &ids.back(), rosTYPE_SB4, 0);
    rosRArr *arr = nullptr;
    ASSERT_EQ(rosfet(ctx, st, "ROSLFDESC", &arr, &lf_bind, &qd), 1);
    // A megabyte takes 258 pages of 4080 bytes, yet two numbers describe them once they lie side
    // by side.
    EXPECT_EQ(static_cast<LfDesc *>(arr->recP[0])->n, -2);
    rosmaf(ctx, st, arr, &lf_bind);
    // The repacked file must stay less than one 4096-byte page above the size of the original.
    EXPECT_EQ(slurp(path("packed.ros")).size() < slurp(file).size() + 4096, true);
}

TEST_F(LongField, RepackKeepsNumbersAndTheExtensionChainAndRefusesDuplicates)
{
    int32_t id = roslid(ctx, st, "LF", nullptr);
    ASSERT_EQ(write(id, 0, bytes_of(40000, 9)), 1);
    int32_t first;
    std::vector<uint8_t> x1(4080, 'a'), x2(100, 'b');
    // A page number of 0 starts the chain, and passing the page just returned links the next one
    // behind it. The first block fills its page, the second is short.
    ASSERT_EQ(rosaxp(ctx, st, 0, &first, x1.data(), (long)x1.size()), 1);
    int32_t second;
    ASSERT_EQ(rosaxp(ctx, st, first, &second, x2.data(), (long)x2.size()), 1);
    ASSERT_EQ(roscmt(ctx, st), 1);
    roscls(ctx, st);
    st = nullptr;
    ASSERT_EQ(rosrpk(ctx, file.c_str(), path("p.ros").c_str()), 1);
    st = open(path("p.ros"));
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(read(id, 0, 40000), bytes_of(40000, 9));
    // The next long field number and the next class number go on from where the source file stood.
    // Seven follows the six built-in classes.
    EXPECT_EQ(roslid(ctx, st, "LF", nullptr), id + 1);
    EXPECT_EQ(rorssc(ctx, st->pfs, "NEWCLASS", "", nullptr), 7);
    rosXHdr h{};
    std::vector<uint8_t> data(4080);
    int32_t page, next;
    ASSERT_EQ(rosgfx(ctx, st, &page, &h, data.data(), 4080), 1);
    EXPECT_EQ(h.count, 2);
    EXPECT_EQ(data, x1);
    ASSERT_EQ(rosgnx(ctx, st, page, &next, &h, data.data(), 100), 1);
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 100), x2);
    roscls(ctx, st);
    st = nullptr;

    std::string dups = path("dups.ros");
    // The store is created so that equal records are let in. Both inserts below must succeed for
    // the repack to have a duplicate to refuse.
    ASSERT_EQ(create(dups, false), 1);
    st = open(dups);
    ASSERT_EQ(rorssc(ctx, st->pfs, "ROSSTRUCTS", "", nullptr), 1);
    struct { char name[80]; uint16_t id, n; char c[80]; } rec{"DUP", 9, 0, "x"};
    // A record array is a long count followed directly by the record pointers, so a local struct
    // of that shape can be passed as one.
    struct { long count; void *rec; } arr{1, &rec};
    ASSERT_EQ(rosins(ctx, st, "ROSSTRUCTS", reinterpret_cast<rosRArr *>(&arr), &rorCBind), 1);
    ASSERT_EQ(rosins(ctx, st, "ROSSTRUCTS", reinterpret_cast<rosRArr *>(&arr), &rorCBind), 1);
    roscmt(ctx, st);
    roscls(ctx, st);
    st = nullptr;
    EXPECT_EQ(rosrpk(ctx, dups.c_str(), path("dups2.ros").c_str()), rosUNIQUE);
}

TEST_F(LongField, ASessionMayChangeMorePagesThanTheShadowTableHolds)
{
    // 2,047 shadow entries hold one transaction; commits give them back, so one open
    // session can write far more distinct pages than that.
    int32_t id = roslid(ctx, st, "LF", nullptr);
    auto chunk = bytes_of(1 << 20, 77);
    // Each round touches some 258 pages, so ten rounds come to about 2570, more than the table's
    // 2,047 entries. The commit inside the loop is what makes this possible.
    for (int i = 0; i < 10; i++) {
        ASSERT_EQ(roslwr(ctx, st, "LF", 0, id, (long)i << 20, (long)chunk.size(), chunk.data(), nullptr), 1) << i;
        ASSERT_EQ(roscmt(ctx, st), 1) << i;
    }
    EXPECT_EQ(roslen(ctx, st, "LF", 0, id), 10l << 20);
    EXPECT_EQ(read(id, 9l << 20, 1000), std::vector<uint8_t>(chunk.begin(), chunk.begin() + 1000));
}

TEST_F(LongField, ExtensionIndexRoundTrip)
{
    rosXHdr h{};
    int32_t page;
    ASSERT_EQ(rosgfx(ctx, st, &page, &h, nullptr, 0), 1);
    // own is -2 while no extension index has been made, and -1 after one was made and deleted, as
    // the last check of this test shows.
    EXPECT_EQ(h.own, -2);
    // rosxoib opens an index that exists and gives null otherwise. rosxaib is the call that makes
    // one.
    EXPECT_EQ(rosxoib(ctx, st, 7), nullptr);
    ASSERT_NE(rosxaib(ctx, st, 7), nullptr);
    ASSERT_EQ(rosxwie(ctx, st, "hello", 1, 5), 1);
    ASSERT_EQ(rosxwie(ctx, st, "12345678", 2, 8), 1);
    // The entries are flushed before the page is read back and the index is opened again.
    ASSERT_EQ(rosxflu(ctx, st), 1);
    ASSERT_EQ(rosgfx(ctx, st, &page, &h, nullptr, 0), 1);
    EXPECT_EQ(h.count, 1);
    // Of the page's 4080 data bytes 44 are taken, 13 of them by the texts of 5 and 8 bytes.
    EXPECT_EQ(h.unused, 4036);
    ASSERT_NE(rosxoib(ctx, st, 7), nullptr);
    int32_t len, num;
    char buf[16] = {};
    ASSERT_EQ(rosxgei(ctx, st, &len, &num), 1);
    EXPECT_EQ(num, 2);  // each entry went in first
    EXPECT_EQ(len, 8);
    // After this step the next read gives the older entry. buf was zeroed, so the five bytes read
    // into it end as a string.
    ASSERT_EQ(rosxsie(ctx, st, 0, 0x2), 1);
    ASSERT_EQ(rosxrie(ctx, st, buf), 1);
    EXPECT_STREQ(buf, "hello");
    ASSERT_EQ(rosdxp(ctx, st), 1);
    ASSERT_EQ(rosgfx(ctx, st, &page, &h, nullptr, 0), 1);
    EXPECT_EQ(h.own, -1);
}

TEST_F(StoreTest, CompoundStoreHoldsThePageFileInItsContentsStream)
{
    // Runs the same steps on either kind of store, because the byte comparison below makes sense
    // only if both files went through identical changes.
    auto fill = [&](const std::string &f, const char *kind) {
        ASSERT_EQ(create(f, true, true, kind), 1);
        ros_store *st = open(f, "w", kind);
        ASSERT_NE(st, nullptr);
        // Names repeat from 240 on. As 240 is a multiple of 3, the first argument of the key
        // repeats too: i = 240 gives 1 and CLASS000, just as i = 0 did, so the insert answers
        // rosFOUND.
        for (int i = 0; i < 400; i++) {
            char name[32];
            std::snprintf(name, sizeof name, "CLASS%03d", i % 240);
            rorssc(ctx, st->pfs, name, "compound test", nullptr);
            ASSERT_EQ(roskin(ctx, st, 1 + i % 3, name, i, 2 * i, "map"), i < 240 ? 1 : rosFOUND);
        }
        ASSERT_EQ(roscmt(ctx, st), 1);
        roscls(ctx, st);
    };
    std::string plain = path("plain.ros"), cf = path("store.cfb");
    fill(plain, "TS");
    fill(cf, "OLE2STG");
    EXPECT_NE(run_command("file -b " + cf).find("Composite Document File"), std::string::npos);
    std::string listing = run_command("/usr/bin/python3 -c \"import olefile,sys;print(olefile.OleFileIO(sys.argv[1]).listdir())\" " + cf);
    EXPECT_EQ(listing, "[['CONTENTS']]\n");
    run_command("/usr/bin/python3 -c \"import olefile,sys;open(sys.argv[2],'wb').write(olefile.OleFileIO(sys.argv[1]).openstream('CONTENTS').read())\" " +
        cf + " " + path("contents.bin"));
    std::vector<char> inner = slurp(path("contents.bin")), outer = slurp(plain);
    // The sizes must agree before std::mismatch runs, since it walks the second range for the
    // length of the first. With no difference, the offset equals the full size.
    ASSERT_EQ(inner.size(), outer.size());
    size_t diff = std::mismatch(inner.begin(), inner.end(), outer.begin()).first - inner.begin();
    EXPECT_EQ(diff, inner.size()) << "first difference at byte " << diff;
    ros_store *st = open(cf, "r", "OLE2STG");
    ASSERT_NE(st, nullptr);
    rosObjMap m{};
    // CLASS100 was stored by i = 100, whose first key part is 1 + 100 % 3 = 2 and whose document
    // number is 100.
    ASSERT_EQ(roskfd(ctx, st, 2, "CLASS100", &m), 1);
    EXPECT_EQ(m.docid, 100u);
    roscls(ctx, st);
    // An ordinary page file opened as a compound file becomes one.
    ros_store *conv = open(plain, "w", "OLE2STG");
    ASSERT_NE(conv, nullptr);
    // The file is examined after the close, when the converted store has been written.
    roscls(ctx, conv);
    EXPECT_NE(run_command("file -b " + plain).find("Composite Document File"), std::string::npos);
}

TEST_F(StoreTest, HeaderAndPageDumps)
{
    std::string f = path("dump.ros");
    ASSERT_EQ(roicre(ctx, f.c_str(), "TS", "TV", 0, 2, 1, 1, 0, 999, nullptr), 1);
    roi_store *ps = roropn2(ctx, f.c_str(), "TS", "TV", 0, "r", "d", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(ps, nullptr);
    // Page 0 dumps the header and page 1 a data page. Page 3 does not exist, as the file has two
    // data pages: 12288 bytes are three pages of 4096, the first being the header.
    roixpd(ctx, ps, nullptr, 0);
    roixpd(ctx, ps, nullptr, 1);
    roixpd(ctx, ps, nullptr, 3);
    roicls(ctx, ps);
    std::vector<char> log = slurp(path("ros.log"));
    std::string text(log.begin(), log.end());
    // The log is split at the first "DUMP". The header part before it must match in full, while of
    // the page dump the first 48 characters are compared.
    std::string dump1 = text.substr(text.find("DUMP"));
    dump1 = dump1.substr(0, dump1.find('\n') + 1);
    EXPECT_EQ(text.substr(0, text.find("DUMP")),
              "  File Version Tag      = 'ROS.2020202'\n"
              "  Internal Record Types = 'client-defined'\n"
              "  Next C-Struct ClassID =        1\n"
              "  Next ObjectID         =        1\n"
              "  Current Filesize      =    12288\n"
              "  Data Page Size (Bytes)=     4096\n"
              "  Total # of Data Pages =        2\n"
              "  Next Avail.Free Page  =       -1\n"
              "  Index Levels          =        1\n"
              "  Duplicate Objects     = 'NOT ALLOWED'\n"
              "  Insert/Delete Logging = 'OFF'\n"
              "  Page Shadowing        = 'ON'\n"
              "  Commit Pending Status = 'NOT PENDING'\n"
              "\n"
              "  FileVSN=2020202 CodeVSN=2020202\n");
    EXPECT_EQ(dump1.substr(0, 48), "DUMP PageID=   1:R IP=  -1 (childID) Freeptr=16 ");
    EXPECT_NE(text.find("\n\nroixpd: last page #2. requested page #3 out of range\n"), std::string::npos);
}

}  // namespace

namespace {

// String-table records as the store's built-in descriptor of the current layout reads them.
struct UiString {
    uint32_t reserved[3];
    uint32_t groupid;
    uint32_t stringid;
    uint32_t lfid;
    char *str;
    // Counts the bytes of str in the character set it is held in, so it changes with a conversion.
    uint16_t len;
    uint16_t cs;
};

TEST_F(StoreTest, FetchedStringsComeInTheSessionCharacterSet)
{
    // Set before the store is created and opened, so the session works in UTF-8 from the start.
    setenv("NLS_LANG", "AMERICAN_AMERICA.UTF8", 1);
    std::string f = path("strings.ros");
    ASSERT_EQ(create(f), 1);
    ros_store *st = open(f);
    ASSERT_NE(st, nullptr);
    const rosStrcD *bd = rosbdg(ctx, st, "ROSSTRINGS", 0x2005123);
    ASSERT_NE(bd, nullptr);
    // Versions that differ in the last three hex digits get the same descriptor, and 0x2004000
    // gets another.
    EXPECT_EQ(bd, rosbdg(ctx, st, "ROSSTRINGS", 0x2005000));
    EXPECT_NE(bd, rosbdg(ctx, st, "ROSSTRINGS", 0x2004000));
    char latin[] = "caf\xe9";
    char plain[] = "plain";
    UiString a{{}, 1, 1, 0, latin, 4, 31}, b{{}, 1, 2, 0, plain, 5, 0};
    struct { long count; void *rec[2]; } arr{2, {&a, &b}};
    ASSERT_EQ(rosins(ctx, st, "ROSSTRINGS", reinterpret_cast<rosRArr *>(&arr), bd), 1);
    uint32_t group = 1;
    rosQPred p{};
    rosQDesc qd{1, 0, &p};
    rosqds(ctx, &qd, 1, "groupid", 1, &group, rosTYPE_UB4, 0);
    rosRArr *out = nullptr;
    ASSERT_EQ(rosfetc(ctx, st, "ROSSTRINGS", &out, bd, &qd), 1);
    ASSERT_EQ(out->count, 2);
    auto *s0 = static_cast<UiString *>(out->recP[0]);
    // The accented letter is one byte as stored and two in UTF-8, so four bytes become five. The
    // string is built from len, which shows that the fetch updates the count along with the text.
    EXPECT_EQ(std::string(s0->str, s0->len), "caf\xc3\xa9");
    auto *s1 = static_cast<UiString *>(out->recP[1]);
    EXPECT_EQ(std::string(s1->str, s1->len), "plain");
    rosmaf(ctx, st, out, bd);
    // The exported descriptors: the current layout is the versioned one; the query keys name
    // the leading key fields, a group's strings and one string of it.
    EXPECT_EQ(bd, &rosuisBind);
    EXPECT_EQ(rosuisSBind.sdfldsP[5].fdtype, uint32_t(rosTYPE_BINARYP));
    // Both descriptors cover a record of the same size. They differ in how the text field is
    // typed: this one treats it as plain binary.
    EXPECT_EQ(rosuisSBind.sdnbytes, rosuisBind.sdnbytes);
    uint32_t key[2] = {1, 2};
    rosQPred kp[2] = {};
    rosQDesc kq{uint8_t(rosuisqbdx.sdnflds), 0, kp};
    for (int i = 0; i < rosuisqbdx.sdnflds; i++)
        rosqds(ctx, &kq, i + 1, rosuisqbdx.sdfldsP[i].fdnameP, 1, &key[i], rosuisqbdx.sdfldsP[i].fdtype, i ? 9 : 0);
    ASSERT_EQ(rosfetc(ctx, st, "ROSSTRINGS", &out, bd, &kq), 1);
    ASSERT_EQ(out->count, 1);
    EXPECT_EQ(static_cast<UiString *>(out->recP[0])->stringid, 2u);
    rosmaf(ctx, st, out, bd);
    // The first predicate is kept and the second dropped by lowering the count, so the same
    // descriptor now asks for the whole group and finds both strings.
    kq.qdnpreds = uint8_t(rosuisgbdx.sdnflds);
    ASSERT_EQ(rosfetc(ctx, st, "ROSSTRINGS", &out, bd, &kq), 1);
    EXPECT_EQ(out->count, 2);
    rosmaf(ctx, st, out, bd);
    // The record layer's limited fetch converts as well.
    out = nullptr;
    ASSERT_EQ(roruftc(ctx, st->pfs, 4, &out, bd, &qd, 1), 1);
    ASSERT_EQ(out->count, 1);
    s0 = static_cast<UiString *>(out->recP[0]);
    EXPECT_EQ(std::string(s0->str, s0->len), "caf\xc3\xa9");
    // This array came from the record layer, so it is freed there, with the page file handle.
    rormaf(ctx, st->pfs, out, bd);
    roscls(ctx, st);
}

}  // namespace

namespace {

// Files of the newer format keep a long field F as records 2F (whole pages) and 2F + 1
// (a tail below 1920 bytes).
TEST_F(StoreTest, NewerFilesKeepLongFieldsInTwoParts)
{
    std::string f = path("newer.ros");
    ASSERT_EQ(create(f), 1);
    std::vector<char> bytes = slurp(f);
    // Replaces the 11 characters of the version tag at the start of a closed file, so the next
    // open takes it for the newer format.
    std::memcpy(bytes.data(), "ROS.2030600", 11);
    spit(f, bytes);
    ros_options o{};
    ros_store *st = open(f, "w", "TS", &o);
    ASSERT_NE(st, nullptr);
    // The open succeeds, yet detail still carries rosVERSION. A caller sees the version difference
    // there and not in the result.
    EXPECT_EQ(o.detail, rosVERSION);
    auto data = bytes_of(5000, 21);
    ASSERT_EQ(roslwr(ctx, st, "LF", 0, 3, 0, 3000, data.data(), nullptr), 1);
    ASSERT_EQ(roslwr(ctx, st, "LF", 0, 3, 3000, 2000, data.data() + 3000, nullptr), 1);
    EXPECT_EQ(roslen(ctx, st, "LF", 0, 3), 5000);
    // Field 3 lives in records 6 and 7. Its 5000 bytes split into one full page of 4080 and a tail
    // of 920.
    EXPECT_EQ(rorlen(ctx, st->pfs, 6), 4080);
    EXPECT_EQ(rorlen(ctx, st->pfs, 7), 920);
    std::vector<uint8_t> back(5000);
    ASSERT_EQ(roslrd(ctx, st, "LF", 0, 3, 0, 5000, back.data(), nullptr), 1);
    EXPECT_EQ(back, data);
    // This range crosses the join: 80 bytes come from the end of record 6 and 920 from record 7.
    ASSERT_EQ(roslrd(ctx, st, "LF", 0, 3, 4000, 1000, back.data(), nullptr), 1);
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 1000),
              std::vector<uint8_t>(data.begin() + 4000, data.end()));
    // One delete by the field's own number is enough. The caller never names the two records.
    ASSERT_EQ(roslds(ctx, st, "LF", 0, 3), 1);
    EXPECT_EQ(roslen(ctx, st, "LF", 0, 3), rosNOTFOUND);
    roscls(ctx, st);
}

}  // namespace
