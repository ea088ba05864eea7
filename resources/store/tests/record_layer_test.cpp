// The record layer's smaller contracts: descriptors built from the dictionary, field access,
// sizes, query descriptors, cursors, the object map, the named-entry table, the hex dump and
// the encoding of narrowed and packed fields.
#include "store_fixture.h"

namespace {

// Holds one ROSATTRIBS row, describing one field of a struct. lead has no entry in the descriptor
// below. The offsets are taken with offsetof, so such a member can sit in the struct unbound.
struct Defn {
    uint32_t lead;
    char *sname;
    uint16_t relpos;
    char *fname;
    uint16_t type;
    uint16_t maxlen;
    uint16_t maskw;
    uint32_t flagw;
};
rosFldD defn_fields[] = {
    {"PDSTRCNAMEP", offsetof(Defn, sname), rosTYPE_TEXTP, 0, 80, 0, 0},
    {"PDRELPOS", offsetof(Defn, relpos), rosTYPE_UB2, 0, 2, 0, 0},
    {"PDFNAMEP", offsetof(Defn, fname), rosTYPE_TEXTP, 0, 80, 0, 0},
    {"PDTYPE", offsetof(Defn, type), rosTYPE_UB2, 0, 2, 0, 0},
    {"PDMAXLEN", offsetof(Defn, maxlen), rosTYPE_UB2, 0, 2, 0, 0},
    {"PDMASKW", offsetof(Defn, maskw), rosTYPE_UB2, 0, 2, 0, 0},
    {"PDFLAGW", offsetof(Defn, flagw), rosTYPE_UB4, 0, 4, 0, 0},
};
rosStrcD defn_bind = {"rosPrsDefn", 7, sizeof(Defn), defn_fields};

// Must match the layout that the library's rorCBind describes, since no descriptor of its own is
// declared here: name, class number, number of fields and comment, the texts held inline.
struct ClassRec {
    char clname[80];
    uint16_t clssid;
    uint16_t cnflds;
    char commnt[80];
};

class RecordLayer : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Created so that equal records are accepted, which the test of deletes needs when it
        // inserts the same record three times.
        ASSERT_EQ(create(path("r.ros"), false), 1);
        st = open(path("r.ros"));
        ASSERT_NE(st, nullptr);
    }
    void TearDown() override
    {
        roscls(ctx, st);
        StoreTest::TearDown();
    }
    // Wraps one record as an array of one, a count followed by the pointer. The compiler cannot
    // check that T fits bd, so the caller must pass a matching pair.
    template <class T> int32_t insert(const char *table, T &rec, const rosStrcD *bd)
    {
        struct { long count; void *rec; } one{1, &rec};
        return rosins(ctx, st, table, reinterpret_cast<rosRArr *>(&one), bd);
    }
    ros_store *st = nullptr;
};

TEST_F(RecordLayer, DescriptorFromTheDictionary)
{
    // The 3 is the number of attribute rows that must follow. Each row names the struct it belongs
    // to and its position in it, counted from 0.
    ClassRec c{"POINT", 40, 3, "a point"};
    ASSERT_EQ(insert("ROSSTRUCTS", c, &rorCBind), 1);
    struct { const char *name; uint16_t type, maxlen; } attrs[] = {
        {"x", rosTYPE_SB2, 2}, {"label", rosTYPE_TEXTARR, 9}, {"weight", rosTYPE_DOUBLE, 8}};
    for (uint16_t i = 0; i < 3; i++) {
        Defn d{0, const_cast<char *>("POINT"), i, const_cast<char *>(attrs[i].name), attrs[i].type, attrs[i].maxlen, 0, 0};
        ASSERT_EQ(insert("ROSATTRIBS", d, &defn_bind), 1);
    }
    rosStrcD *bd = nullptr;
    ASSERT_EQ(roscbd(ctx, st, "POINT", "ROS", &bd), 1);
    ASSERT_NE(bd, nullptr);
    EXPECT_STREQ(bd->sdnameP, "POINT");
    ASSERT_EQ(bd->sdnflds, 3);
    // The offsets are worked out from the types: x takes two bytes at 0, label starts at the next
    // multiple of four, and weight at 16. The declared length 9 becomes 10, the text has the 12
    // bytes between 4 and 16, and 16 + 8 gives the record size of 24.
    EXPECT_EQ(bd->sdfldsP[0].fdoffs, 0);
    EXPECT_EQ(bd->sdfldsP[1].fdoffs, 4);
    EXPECT_EQ(bd->sdfldsP[2].fdoffs, 16);
    EXPECT_EQ(bd->sdfldsP[1].fdmaxl, 10u);
    EXPECT_EQ(bd->sdnbytes, 24u);
    EXPECT_STREQ(bd->sdfldsP[1].fdnameP, "label");

    // Field access by index and by name.
    alignas(8) uint8_t rec[24] = {};
    int16_t x = -7;
    // An index of -256 asks for the field by name. With an index of 0 or more the name is not
    // needed and may be null.
    EXPECT_EQ(roscfs(ctx, -256, "x", &x, rec, bd), 1);
    EXPECT_EQ(roscfs(ctx, 1, nullptr, "a long label that is cut", rec, bd), 1);
    char label[16];
    EXPECT_EQ(roscfg(ctx, -256, "label", label, rec, bd), 1);
    // The label keeps 11 characters and a terminator, filling its 12 bytes and stopping short of
    // weight.
    EXPECT_STREQ(label, "a long labe");
    int16_t back = 0;
    EXPECT_EQ(roscfg(ctx, 0, nullptr, &back, rec, bd), 1);
    EXPECT_EQ(back, -7);
    // A null value clears the field. rec[4] is the first byte of label, so it now reads as empty,
    // while rec[8], its fifth character, is still the 'n' of "long".
    EXPECT_EQ(roscfs(ctx, 1, nullptr, nullptr, rec, bd), 1);
    EXPECT_EQ(rec[4], 0);
    EXPECT_EQ(rec[8], 'n');  // only the first four bytes of a text array are cleared
    EXPECT_EQ(roscfs(ctx, -256, "nosuch", nullptr, rec, bd), 0);
    EXPECT_EQ(roscfg(ctx, -256, "nosuch", label, rec, bd), 0);
    roscbf(ctx, st, bd);
    std::vector<char> log = slurp(path("ros.log"));
    EXPECT_NE(std::string(log.begin(), log.end()).find("roscfs: field 'nosuch' not in binddesc 'POINT' ind=3\n"),
              std::string::npos);

    // A count that disagrees with the attributes.
    ClassRec bad{"BAD", 41, 2, ""};
    ASSERT_EQ(insert("ROSSTRUCTS", bad, &rorCBind), 1);
    EXPECT_EQ(roscbd(ctx, st, "BAD", "ROS", &bd), 0);
}

TEST_F(RecordLayer, SizesQueriesAndTypeNames)
{
    // The last entry's 1 is the index of its count field, n. Both descriptors below state two
    // fields: the first therefore covers t and n and leaves b out, while the second takes t and b.
    rosFldD f[] = {{"t", 0, rosTYPE_TEXTP, 0, 0, 0, 0}, {"n", 8, rosTYPE_UB2, 0, 2, 0, 0},
                   {"b", 12, rosTYPE_LBINARYP, 0, 1, 0, 0}};
    rosStrcD two = {"S", 2, 24, f};
    rosFldD g[] = {f[0], f[2]};
    rosStrcD tl = {"S", 2, 24, g};
    // A text pointer without a maximum counts as 2004 bytes, a long binary as 16384 and the
    // two-byte number as 4.
    EXPECT_EQ(roscsiz(ctx, &tl), 2004 + 16384);
    EXPECT_EQ(roscsiz(ctx, &two), 2004 + 4);
    rosQPred p[2] = {};
    rosQDesc qd{2, 0, p};
    int32_t v = 5;
    // Predicates are numbered from 1, so for a descriptor of two both 0 and 3 are refused.
    EXPECT_EQ(rosqds(ctx, &qd, 0, "a", 1, &v, rosTYPE_SB4, 0), 0);
    EXPECT_EQ(rosqds(ctx, &qd, 3, "a", 1, &v, rosTYPE_SB4, 0), 0);
    EXPECT_EQ(rosqds(ctx, &qd, 1, "a", 1, "abc", rosTYPE_TEXTP, 9), 1);
    // The length is worked out from the value and its type, not taken from the argument: "abc"
    // with its terminator gives 4 although 9 was passed, and an sb4 gives 4 although 0 was passed.
    EXPECT_EQ(p[0].qdvallen, 4);
    EXPECT_EQ(rosqds(ctx, &qd, 2, "b", 1, &v, rosTYPE_SB4, 0), 1);
    EXPECT_EQ(p[1].qdvallen, 4);
    EXPECT_STREQ(rortnm(ctx, rosTYPE_ZQNDATE), "zqndate");
    // Type names are padded with spaces to seven characters, as wide as "zqndate".
    EXPECT_STREQ(rortnm(ctx, rosTYPE_UB4), "ub4    ");
    rosFldR fr{};
    // Given a value beforehand, to show that describing a field leaves this member as it was.
    fr.lead = 77;
    EXPECT_EQ(roscpd(ctx, st, &v, &f[1], 1, &fr), 1);
    EXPECT_EQ(fr.lead, 77u);
    EXPECT_STREQ(fr.nameP, "n");
    EXPECT_EQ(fr.type, (uint32_t)rosTYPE_UB2);
    char text[64];
    // A size of 0 does not keep the text from being written, so the buffer must be large enough by
    // itself.
    EXPECT_EQ(rosetx(ctx, 1, text, 0), 1);
    EXPECT_STREQ(text, "operation succeeded");
    EXPECT_EQ(rosetx(ctx, -12345, text, sizeof text), 0);
    EXPECT_EQ(rosupd(ctx, st, "ROSSTRUCTS", nullptr, &rorCBind, nullptr), rosUNSUPP);
}

TEST_F(RecordLayer, PrefixSearchCursorsAndDeletes)
{
    for (const char *name : {"AA", "AB", "ABC", "ABD", "B"}) {
        ClassRec c{};
        std::strcpy(c.clname, name);
        c.clssid = 100;
        ASSERT_EQ(insert("ROSSTRUCTS", c, &rorCBind), 1);
    }
    rosQPred p{};
    rosQDesc qd{1, 0, &p};
    // The trailing % makes this a prefix search. The prefix itself counts as a match, so AB comes
    // back with ABC and ABD, while AA and B stay out.
    rosqds(ctx, &qd, 1, "clname", 1, "AB%", rosTYPE_TEXTARR, 0);
    rosRArr *arr = nullptr;
    ASSERT_EQ(rosfet(ctx, st, "ROSSTRUCTS", &arr, &rorCBind, &qd), 1);
    ASSERT_EQ(arr->count, 3);
    EXPECT_STREQ(static_cast<ClassRec *>(arr->recP[0])->clname, "AB");
    EXPECT_STREQ(static_cast<ClassRec *>(arr->recP[2])->clname, "ABD");
    rosmaf(ctx, st, arr, &rorCBind);

    // Cursors: four may be open, the fifth is refused.
    rosQDesc all{0, 0, nullptr};
    int32_t cur[5];
    for (int i = 0; i < 4; i++) {
        arr = nullptr;
        ASSERT_EQ(rosuaso(ctx, st, &cur[i], "ROSSTRUCTS", &arr, &rorCBind, &all, 2), 1);
        EXPECT_EQ(arr->count, 2);
        rosmaf(ctx, st, arr, &rorCBind);
    }
    // The refused open returns 0 and sets the cursor to rosNOTFOUND, so the caller does not hold a
    // number that looks usable.
    EXPECT_EQ(rosuaso(ctx, st, &cur[4], "ROSSTRUCTS", &arr, &rorCBind, &all, 2), 0);
    EXPECT_EQ(cur[4], rosNOTFOUND);
    // Starts at 2 because the open already delivered two records. The remaining nine come in three
    // batches of three, 2 + 9 = 11, while three other cursors stay open.
    long total = 2;
    while (rosuasn(ctx, st, cur[1], "ROSSTRUCTS", &arr, &rorCBind, 3) == 1) {
        total += arr->count;
        rosmaf(ctx, st, arr, &rorCBind);
    }
    EXPECT_EQ(total, 11);  // six built-in classes and five more
    for (int i = 0; i < 4; i++) EXPECT_EQ(rosuasc(ctx, st, cur[i]), 1);

    // Deleting with several equal records in the array takes one match for each.
    ClassRec d{"DUP", 1, 0, ""};
    for (int i = 0; i < 3; i++) ASSERT_EQ(insert("ROSSTRUCTS", d, &rorCBind), 1);
    struct { long count; void *rec[2]; } two{2, {&d, &d}};
    // Two array entries remove two of the three equal records, so one is left to be found.
    ASSERT_EQ(rosdel(ctx, st, "ROSSTRUCTS", reinterpret_cast<rosRArr *>(&two), &rorCBind, nullptr), 1);
    rosqds(ctx, &qd, 1, "clname", 1, "DUP", rosTYPE_TEXTARR, 0);
    ASSERT_EQ(rosfet(ctx, st, "ROSSTRUCTS", &arr, &rorCBind, &qd), 1);
    EXPECT_EQ(arr->count, 1);
    rosmaf(ctx, st, arr, &rorCBind);
    EXPECT_EQ(rosins(ctx, st, "NOSUCHTABLE", reinterpret_cast<rosRArr *>(&two), &rorCBind), rosBADTABLE);
}

TEST_F(RecordLayer, ObjectMapAndNamedEntries)
{
    // The first part of the key may not be 0.
    EXPECT_EQ(roskin(ctx, st, 0, "k", 1, 2, ""), rosINVALID);
    EXPECT_EQ(roskin(ctx, st, 3, "report.main", 10, 20, "the main report"), 1);
    // The key is the number together with the name. A second insert under it is refused even with
    // other values, and the first entry stays, as the lookup below shows.
    EXPECT_EQ(roskin(ctx, st, 3, "report.main", 11, 21, ""), rosFOUND);
    rosObjMap m{};
    ASSERT_EQ(roskfd(ctx, st, 3, "report.main", &m), 1);
    EXPECT_EQ(m.docid, 10u);
    EXPECT_EQ(m.objid, 20u);
    EXPECT_STREQ(m.mapcmt, "the main report");
    EXPECT_EQ(roskdl(ctx, st, 3, "report.main"), 1);
    EXPECT_EQ(roskfd(ctx, st, 3, "report.main", &m), rosNOTFOUND);

    ros_options o{};
    // mask tells which members of the options are to be read, so setting a member without its bit
    // has no effect.
    o.mask = rosOPT_FLAGS | rosOPT_FILENAME;
    o.flags = rosBE_FILE | rosBE_NAMED;
    std::string f = path("r.ros");
    o.filename = f.c_str();
    o.openmode = "r";
    o.mask |= rosOPT_OPENMODE;
    ros_store *named = rosopn(ctx, &o);
    ASSERT_NE(named, nullptr);
    int x = 0;
    // The table hands back the pointer it was given, so x has to live as long as the entry is
    // used.
    EXPECT_EQ(roshin(ctx, named, 9006, "map.a", 5, &x), 1);
    EXPECT_EQ(roshin(ctx, named, 9006, "map.a", 6, nullptr), 0);
    int32_t v;
    void *ptr;
    EXPECT_EQ(roshfd(ctx, named, 9006, "map.a", &v, &ptr), 1);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(ptr, &x);
    // Finds the entry or adds it: the first call stores 8, and the second returns that 8 and
    // ignores its own 9.
    EXPECT_EQ(roshfa(ctx, named, 9001, "ROW", 8, nullptr), 8);
    EXPECT_EQ(roshfa(ctx, named, 9001, "ROW", 9, nullptr), 8);
    EXPECT_EQ(roshup(ctx, named, 9006, "map.a", 7, nullptr), 1);
    EXPECT_EQ(roshrm(ctx, named, 9006, "map.a"), 1);
    EXPECT_EQ(roshrm(ctx, named, 9006, "map.a"), rosNOTFOUND);
    // A lookup that finds nothing returns 0, while a removal of the same missing entry returns
    // rosNOTFOUND.
    EXPECT_EQ(roshfd(ctx, named, 9006, "map.a", &v, &ptr), 0);
    roscls(ctx, named);
}

// Copies between two in-memory records: direction 1 makes blocks of the store's own (binary
// and long values by their count fields, texts even when empty, nulls reported); the other
// direction fills the destination's blocks; a field masked 0x8 is skipped and takes no
// indicator; an inline field given as null is cleared.
struct CopyRec {
    char *text;
    uint16_t n;
    uint8_t *bin;
    uint16_t vc[2];  // unused room so that the varchr pointer below sits apart
    uint8_t *varc;
    uint32_t skipped;
    uint32_t number;
    char arr[6];
    char *empty;
    char *absent;
};
// BIN and ABSENT both name field 1, N, as their count. VARC needs no count field, since its own
// first two bytes hold the length.
rosFldD copy_fields[] = {
    {"TEXT", offsetof(CopyRec, text), rosTYPE_TEXTP, 0, 80, 0, 0},
    {"N", offsetof(CopyRec, n), rosTYPE_UB2, 0, 2, 0, 0},
    {"BIN", offsetof(CopyRec, bin), rosTYPE_BINARYP, 0, 1, 0, 0},
    {"VARC", offsetof(CopyRec, varc), rosTYPE_VARCHARP, 0, 0, 0, 0},
    {"SKIPPED", offsetof(CopyRec, skipped), rosTYPE_UB4, 0, 4, 0x8, 0},
    {"NUMBER", offsetof(CopyRec, number), rosTYPE_UB4, 0, 4, 0, 0},
    {"ARR", offsetof(CopyRec, arr), rosTYPE_TEXTARR, 0, 6, 0, 0},
    {"EMPTY", offsetof(CopyRec, empty), rosTYPE_TEXTP, 0, 80, 0, 0},
    {"ABSENT", offsetof(CopyRec, absent), rosTYPE_LBINARYP, 0, 1, 0, 0},
};
rosStrcD copy_bind = {"CopyRec", 9, sizeof(CopyRec), copy_fields};

TEST_F(RecordLayer, RecordsCopyFieldByFieldInBothDirections)
{
    char text[] = "hello";
    // N is 3, so the last two bytes are beyond the value and must not be needed by the copy.
    uint8_t bin[] = {1, 0, 2, 9, 9};
    uint8_t varc[] = {3, 0, 'a', 'b', 'c'};
    char empty[] = "";
    CopyRec src{text, 3, bin, {}, varc, 77, 0xFFFFFFFFu, "abcde", empty, nullptr};
    CopyRec dst{};
    dst.skipped = 5;
    // Nine fields but eight indicators, because the masked one has none.
    int16_t ind[8];
    std::fill(std::begin(ind), std::end(ind), int16_t(0));
    ASSERT_EQ(roscpyn(ctx, st, &src, 9, &copy_bind, &dst, ind, 1), 1);
    EXPECT_STREQ(dst.text, "hello");
    EXPECT_NE(dst.text, src.text);
    EXPECT_EQ(dst.n, 3);
    EXPECT_EQ(std::memcmp(dst.bin, bin, 3), 0);
    EXPECT_EQ(std::memcmp(dst.varc, varc, 5), 0);
    EXPECT_EQ(dst.skipped, 5u);
    EXPECT_EQ(dst.number, 0xFFFFFFFFu);
    EXPECT_STREQ(dst.arr, "abcde");
    ASSERT_NE(dst.empty, nullptr);
    EXPECT_STREQ(dst.empty, "");
    EXPECT_EQ(dst.absent, nullptr);
    // Indicators run over the fields not skipped: ABSENT is the eighth.
    EXPECT_EQ(ind[0], 0);
    EXPECT_EQ(ind[7], -1);

    // The other direction writes into the destination's blocks: the binary one gets a count word.
    char text_room[16] = {};
    uint8_t bin_room[8] = {}, varc_room[8] = {};
    char empty_room[4] = "xyz";
    CopyRec into{text_room, 0, bin_room, {}, varc_room, 0, 0, "", empty_room, nullptr};
    // Counting without SKIPPED, index 4 is NUMBER. In this direction the indicators are read as
    // well: -1 here makes the copy clear the field instead of storing 0xFFFFFFFF.
    ind[4] = -1;  // NUMBER given as null
    ASSERT_EQ(roscpyn(ctx, st, &src, 9, &copy_bind, &into, ind, 0), 1);
    EXPECT_STREQ(text_room, "hello");
    EXPECT_EQ(bin_room[0], 3);
    EXPECT_EQ(bin_room[1], 0);
    EXPECT_EQ(std::memcmp(bin_room + 2, bin, 3), 0);
    EXPECT_EQ(std::memcmp(varc_room, varc, 5), 0);
    EXPECT_EQ(into.number, 0u);
    EXPECT_STREQ(empty_room, "");
    EXPECT_EQ(ind[7], -1);

    // Only the first field: the rest stay as they were.
    CopyRec first{};
    ASSERT_EQ(roscpyn(ctx, st, &src, 1, &copy_bind, &first, ind, 1), 1);
    EXPECT_STREQ(first.text, "hello");
    EXPECT_EQ(first.bin, nullptr);
    // dst and first hold blocks the store made, so they go back through rosmof. into points at
    // local arrays and must not be passed to it.
    rosmof(ctx, st, &dst, &copy_bind);
    rosmof(ctx, st, &first, &copy_bind);
}

// The numbers behind the key share one group, big-endian in field order, one, two or four
// bytes each by type: a record of every width reads back as it was stored, and the committed
// file holds the group's bytes exactly so.
TEST_F(RecordLayer, PackedNumbersOfEveryWidthKeepTheirBytes)
{
    struct Wide {
        int32_t key;
        uint8_t u1;
        int8_t s1;
        uint16_t u2;
        int16_t s2;
        uint32_t u4;
        int32_t s4;
    };
    // The 1 that ends the first entry marks the key. The six numbers after it form the packed
    // group.
    rosFldD fields[] = {
        {"key", offsetof(Wide, key), rosTYPE_SB4, 0, 4, 0, 1}, {"u1", offsetof(Wide, u1), rosTYPE_UB1, 0, 1, 0, 0},
        {"s1", offsetof(Wide, s1), rosTYPE_SB1, 0, 1, 0, 0},   {"u2", offsetof(Wide, u2), rosTYPE_UB2, 0, 2, 0, 0},
        {"s2", offsetof(Wide, s2), rosTYPE_SB2, 0, 2, 0, 0},   {"u4", offsetof(Wide, u4), rosTYPE_UB4, 0, 4, 0, 0},
        {"s4", offsetof(Wide, s4), rosTYPE_SB4, 0, 4, 0, 0},
    };
    rosStrcD bind = {"WIDE", 7, sizeof(Wide), fields};
    ASSERT_GT(rorssc(ctx, st->pfs, "WIDE", "", nullptr), 6);
    // The values have their top bits set or are negative, so a wrong width, byte order or sign
    // extension would change what comes back.
    const Wide stored{77, 0xA5, -3, 0xBEEF, -2, 0xDEADBEEF, -5};
    Wide rec = stored;
    ASSERT_EQ(insert("WIDE", rec, &bind), 1);
    ASSERT_EQ(roscmt(ctx, st), 1);

    rosQPred pred{};
    rosQDesc qd{1, 0, &pred};
    int32_t key = 77;
    ASSERT_EQ(rosqds(ctx, &qd, 1, "key", 1, &key, rosTYPE_SB4, 0), 1);
    rosRArr *arr = nullptr;
    ASSERT_EQ(rosfet(ctx, st, "WIDE", &arr, &bind, &qd), 1);
    ASSERT_EQ(arr->count, 1);
    const Wide &back = *static_cast<const Wide *>(arr->recP[0]);
    EXPECT_EQ(back.key, stored.key);
    EXPECT_EQ(back.u1, stored.u1);
    EXPECT_EQ(back.s1, stored.s1);
    EXPECT_EQ(back.u2, stored.u2);
    EXPECT_EQ(back.s2, stored.s2);
    EXPECT_EQ(back.u4, stored.u4);
    EXPECT_EQ(back.s4, stored.s4);
    rosmaf(ctx, st, arr, &bind);

    const std::vector<char> file = slurp(path("r.ros"));
    // A5, then -3 as FD, BEEF, -2 as FFFE, DEADBEEF and -5 as FFFFFFFB: 1 + 1 + 2 + 2 + 4 + 4 = 14
    // bytes with no padding between them.
    const std::string group = {'\xA5', '\xFD', '\xBE', '\xEF', '\xFF', '\xFE', '\xDE',
                               '\xAD', '\xBE', '\xEF', '\xFF', '\xFF', '\xFF', '\xFB'};
    EXPECT_NE(std::string(file.begin(), file.end()).find(group), std::string::npos);
}

// A caller's allocator that leaves what a block held before: here a pattern, so that a field
// the store does not set shows it.
void *scribbled(void *, size_t bytes)
{
    // Asks for at least one byte, because malloc(0) may return null and that would look like a
    // failure.
    void *p = std::malloc(bytes ? bytes : 1);
    if (p) std::memset(p, 0xA5, bytes);
    return p;
}
void *resized(void *, void *block, size_t bytes) { return std::realloc(block, bytes); }
void released(void *, void *block) { std::free(block); }
void unlocked(void *) {}

// A record stored before its struct grew a field reads back with that field null, whichever
// allocator the store's records come from: its own, which clears small blocks, or a caller's.
TEST_F(StoreTest, FieldsAStoredRecordLacksReadAsNullWithEitherAllocator)
{
    struct Grown {
        int32_t key;
        uint32_t val;
        char *note;
    };
    rosFldD fields[] = {{"key", offsetof(Grown, key), rosTYPE_SB4, 0, 4, 0, 1},
                        {"val", offsetof(Grown, val), rosTYPE_UB4, 0, 4, 0, 0},
                        {"note", offsetof(Grown, note), rosTYPE_TEXTP, 0, 80, 0, 0}};
    // Both descriptors share one field table. This one stops before note, in its field count and
    // in its size, so it stores the record as the struct was earlier.
    rosStrcD before = {"GROWN", 2, offsetof(Grown, note), fields};
    rosStrcD after = {"GROWN", 3, sizeof(Grown), fields};
    for (bool own : {true, false}) {
        SCOPED_TRACE(own ? "the store's allocator" : "a caller's allocator");
        const std::string f = path(own ? "own.ros" : "caller.ros");
        ASSERT_EQ(create(f), 1);
        ros_options o{};
        // The callbacks are filled in on both rounds, but the mask bit decides whether they are
        // used.
        o.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_OPENMODE | (own ? 0 : rosOPT_ALLOCATOR);
        o.flags = rosBE_FILE;
        o.filename = f.c_str();
        o.openmode = "w";
        o.alloc = scribbled;
        o.realloc = resized;
        o.free = released;
        o.lock = o.unlock = unlocked;
        ros_store *st = rosopn(ctx, &o);
        ASSERT_NE(st, nullptr);
        ASSERT_GT(rorssc(ctx, st->pfs, "GROWN", "", nullptr), 6);
        Grown rec{5, 55, nullptr};
        struct { long count; void *rec; } one{1, &rec};
        ASSERT_EQ(rosins(ctx, st, "GROWN", reinterpret_cast<rosRArr *>(&one), &before), 1);
        rosQDesc all{0, 0, nullptr};
        rosRArr *arr = nullptr;
        ASSERT_EQ(rosfet(ctx, st, "GROWN", &arr, &after, &all), 1);
        ASSERT_EQ(arr->count, 1);
        const Grown &back = *static_cast<const Grown *>(arr->recP[0]);
        EXPECT_EQ(back.key, 5);
        EXPECT_EQ(back.val, 55u);
        // With the pattern-filling allocator, a pointer that the fetch never set would read as
        // 0xA5 bytes, not as null.
        EXPECT_EQ(back.note, nullptr);
        rosmaf(ctx, st, arr, &after);
        ASSERT_EQ(roscls(ctx, st), 1);
    }
}

TEST_F(StoreTest, HandleAttributesAndHelpers)
{
    ros_options o{};
    // An empty mask still gives a handle, but one without a back end: a commit returns 0 and a
    // fetch rosBADTYPE.
    ros_store *none = rosopn(ctx, &o);  // no back end asked for
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(roscmt(ctx, none), 0);
    rosRArr *arr;
    EXPECT_EQ(rosfet(ctx, none, "X", &arr, &rorCBind, nullptr), rosBADTYPE);
    char name[32] = "mystore";
    o.mask = rosOPT_NAME | rosOPT_ALLOCATOR;
    o.name = name;
    // The allocator cannot be changed on an open handle, so this mask is refused. The name by
    // itself is accepted.
    EXPECT_EQ(rossta(ctx, none, &o), 0);
    o.mask = rosOPT_NAME;
    EXPECT_EQ(rossta(ctx, none, &o), 1);
    char got[32] = {};
    // For a query, name is a buffer that gets written to, so it is pointed away from the string
    // set before.
    o.name = got;
    o.mask = rosOPT_NAME | rosOPT_VERSION | rosOPT_FETCHCACHE;
    EXPECT_EQ(rosgta(ctx, none, &o), 1);
    EXPECT_STREQ(got, "mystore");
    EXPECT_EQ(o.version[2], 5);
    roscls(ctx, none);

    char out[32];
    // An extension already there is replaced and the result is not 0. A name without one gets the
    // extension added and the result is 0.
    EXPECT_EQ(sroscfn(ctx, "dir/report.rdf", 0, out, ".rep"), 5);
    EXPECT_STREQ(out, "dir/report.rep");
    EXPECT_EQ(sroscfn(ctx, "noext", 0, out, ".rep"), 0);
    EXPECT_STREQ(out, "noext.rep");
    char line[200];
    rorcpr(ctx, line, sizeof line, "Store");
    EXPECT_EQ(std::string(line).substr(0, 36), "\nStore Version 2.2.5.0.0 - Productio");

    // Sixteen printable characters, three that are not, and the terminator make 20 bytes, so the
    // dump needs a second row with four bytes in it. The rest of that row is filled with x.
    const char bytes[20] = "0123456789abcdef\x01\x02\x7f";
    srosmsh(ctx, bytes, 20, nullptr);
    std::vector<char> log = slurp(path("ros.log"));
    // The whole log is compared, so nothing else in this test may write to it.
    EXPECT_EQ(std::string(log.begin(), log.end()),
              "        (  0): 3031 3233 3435 3637 3839 6162 6364 6566  : 0123456789abcdef \n"
              "        ( 16): 0102 7F00 xxxx xxxx xxxx xxxx xxxx xxxx  : ................ \n");
}

}  // namespace
