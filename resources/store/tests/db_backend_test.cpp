// The store kept in SQLite and in PostgreSQL: the schema as the tools see it, records through
// single and array statements with their round trips, long fields laid out in rows, ids from
// the sequences, and a schema that is created again without losing what it holds.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "db_store_fixture.h"

namespace {

// Drives the store calls against a real database and checks the outcome from two sides: what the
// store reads back, and what the database's command-line tool prints. The tool works on a
// connection of its own, so changes must be committed with roscmt before it can see them. A
// rosStrcD descriptor maps a C struct to columns, a rosQDesc over rosQPred entries carries
// conditions, and fetched lists go back through rosmaf with the descriptor they were fetched by.
// Item and item_bind are the record shared by several tests, built by item() and printed by
// show().
struct Item {
    int32_t id;
    char name[24];
    uint8_t small;
    uint32_t big;
    double price;
    char *note;
    uint16_t blen;
    uint8_t *blob;
};

// Ties column names to members by offset, type and width, so a change to Item must be matched
// here. The column called bin is the member blob, and blen, just before it, holds the number of
// bytes blob points at.
rosFldD item_fields[] = {
    {"id", offsetof(Item, id), rosTYPE_SB4, 0, 4, 0, 0},
    {"name", offsetof(Item, name), rosTYPE_TEXTARR, 0, 24, 0, 0},
    {"small", offsetof(Item, small), rosTYPE_UB1, 0, 1, 0, 0},
    {"big", offsetof(Item, big), rosTYPE_UB4, 0, 4, 0, 0},
    {"price", offsetof(Item, price), rosTYPE_DOUBLE, 0, 8, 0, 0},
    {"note", offsetof(Item, note), rosTYPE_TEXTP, 0, 40, 0, 0},
    {"blen", offsetof(Item, blen), rosTYPE_UB2, 0, 2, 0, 0},
    {"bin", offsetof(Item, blob), rosTYPE_BINARYP, 0, 6, 0, 0},
};
// The 8 must equal the number of entries in item_fields. Tests that want fewer columns make a
// descriptor with a smaller count over the same array.
rosStrcD item_bind = {"ITEMS", 8, sizeof(Item), item_fields};

// Derives the other members from the id, so that expected texts can be worked out by hand: id 2
// gives small 202, big 2000000002, price 2.50 and blen 3. The note pointer is borrowed from the
// caller and may be null.
Item item(int32_t id, const char *name, const char *note)
{
    Item it{};
    it.id = id;
    std::snprintf(it.name, sizeof it.name, "%s", name);
    it.small = (uint8_t)(200 + id);
    it.big = 2000000000u + (uint32_t)id;
    it.price = id * 1.25;
    it.note = const_cast<char *>(note);
    // Static because the records keep a pointer to it after the function returns. All items share
    // these five bytes and differ only in how many they claim.
    static uint8_t bytes[] = {0, 1, 2, 0xFE, 0xFF};
    // Stays within 1 to 5 for ids from 0 up, so blen never exceeds the array: id 3 gives 4, id 4
    // gives 5 and id 5 gives 1 again.
    it.blen = (uint16_t)(id % 5 + 1);
    it.blob = bytes;
    return it;
}

// Gives one line per record, with the blob as decimal bytes after the colon. A null list gives an
// empty string and a null note prints as <null>, so a missing note can be told from an empty one.
std::string show(const rosRArr *arr)
{
    std::string s;
    for (long i = 0; arr && i < arr->count; i++) {
        const Item *it = static_cast<const Item *>(arr->recP[i]);
        char line[256];
        std::snprintf(line, sizeof line, "%d %s %u %u %.2f %s %u:", it->id, it->name, it->small, it->big, it->price,
                      it->note ? it->note : "<null>", it->blen);
        s += line;
        for (int k = 0; it->blob && k < it->blen; k++) s += std::to_string(it->blob[k]) + ",";
        s += "\n";
    }
    return s;
}

// Stands in for a rosRArr in the calls, by a cast where the parameter asks for one. The records
// stay owned by the test, and count may not exceed the 16 slots.
struct List {
    long count;
    void *rec[16];
};

using DbBackend = DbStoreTest;

TEST_P(DbBackend, CreatesTheSchemaWithTheToolsSeeingItsObjects)
{
    ASSERT_EQ(create(), 1);
    std::vector<std::string> names;
    if (GetParam() == Kind::sqlite) {
        // LIKE in SQLite ignores the case of ASCII letters, while PostgreSQL's does not, hence the
        // lower-case patterns in the other branch. Taking upper() in both makes the lists
        // comparable.
        names = tool("select upper(name) from sqlite_schema where name like 'ROS%' or name like 'IROS%' order by 1");
        // SQLite has no sequence objects, so the sequences are looked for as rows of a table, each
        // stepping by 1.
        EXPECT_EQ(tool("select name, increment_by from upi_sequences order by 1"),
                  (std::vector<std::string>{"ROSLFDESC_ID|1", "ROSTFDESC_ID|1"}));
    } else {
        names = tool("select upper(relname) from pg_class where relname like 'ros%' or relname like 'iros%' order by 1");
    }
    std::vector<std::string> want = {"IROSLFDESC", "IROSTFDESC", "ROSATTRIBS", "ROSLFDESC", "ROSOBJMAP",
                                     "ROSSEQUENCES", "ROSSTRINGS", "ROSSTRUCTS", "ROSTFDESC"};
    if (GetParam() == Kind::postgres) {
        // PostgreSQL lists the sequences and primary-key indexes among its relations too.
        want = {"IROSLFDESC", "IROSTFDESC", "ROSATTRIBS", "ROSLFDESC", "ROSLFDESC_ID", "ROSLFDESC_PK", "ROSOBJMAP",
                "ROSSEQUENCES", "ROSSTRINGS", "ROSSTRUCTS", "ROSTFDESC", "ROSTFDESC_ID", "ROSTFDESC_PK"};
    }
    EXPECT_EQ(names, want);
    EXPECT_EQ(tool("select upper(owner), upper(seqname), min_val, max_val, currval, nextval, cachesize from "
                   "ROSSEQUENCES order by seqname"),
              (std::vector<std::string>{user() + "|ROSLFDESC_ID|1|1073741824|1|1|40",
                                        user() + "|ROSTFDESC_ID|1|1073741824|1|1|40"}));
}

TEST_P(DbBackend, SecondCreateKeepsStoredLongFieldsAndRows)
{
    ASSERT_EQ(create(), 1);
    ros_store *st = open();
    ASSERT_NE(st, nullptr);
    int32_t id = roslid(ctx, st, "ROSLFDESC", nullptr);
    ASSERT_GT(id, 0);
    ASSERT_EQ(roslwr(ctx, st, "ROSLFDESC", 7, id, 0, 5, "kept!", nullptr), 1);
    ASSERT_EQ(roscmt(ctx, st), 1);
    // The value is committed and the handle closed first, so what is read after the second create
    // comes from the database and not from an open transaction.
    ASSERT_EQ(roscls(ctx, st), 1);

    ASSERT_EQ(create(), 1);
    st = open();
    ASSERT_NE(st, nullptr);
    // Zeroed and longer than the five bytes read, which gives the string comparison its
    // terminator.
    char buf[8] = {};
    EXPECT_EQ(roslrd(ctx, st, "ROSLFDESC", 7, id, 0, 5, buf, nullptr), 1);
    EXPECT_STREQ(buf, "kept!");
    // A sequence started afresh would hand out the id of the value already stored. The check asks
    // for a greater id, not the next one, so gaps in the numbering are allowed.
    EXPECT_GT(roslid(ctx, st, "ROSLFDESC", nullptr), id);
    // Still one row per sequence: the second create must not add its two rows again.
    EXPECT_EQ(tool("select count(*) from ROSSEQUENCES"), std::vector<std::string>{"2"});
    roscls(ctx, st);
}

TEST_P(DbBackend, RecordsRoundTripThroughTheirTable)
{
    ASSERT_EQ(create(), 1);
    ros_store *st = open();
    ASSERT_NE(st, nullptr);
    ASSERT_EQ(rostfd(ctx, st, "ITEMS"), rosNOTFOUND) << st->text;
    ASSERT_EQ(rostcr(ctx, st, "ITEMS", "", &item_bind), 1);
    // The table was created as ITEMS, so finding it as items shows that the lookup does not depend
    // on case.
    EXPECT_EQ(rostfd(ctx, st, "items"), 1);
    // The dictionary view describes the new table back as a descriptor.
    rosStrcD *built = nullptr;
    // The built descriptor is the store's own allocation and is released by roscbf. It describes
    // the column and not the C member, so name comes back as rosTYPE_VARCHARP although item_bind
    // declares it rosTYPE_TEXTARR.
    ASSERT_EQ(roscbd(ctx, st, "ITEMS", nullptr, &built), 1);
    EXPECT_EQ(built->sdnflds, 8);
    EXPECT_STREQ(built->sdfldsP[1].fdnameP, "NAME");
    EXPECT_EQ(built->sdfldsP[1].fdtype, (uint32_t)rosTYPE_VARCHARP);
    roscbf(ctx, st, built);

    Item a = item(1, "one", "first"), b = item(2, "two", nullptr), c = item(3, "three", "third");
    List l{3, {&a, &b, &c}};
    ASSERT_EQ(rosins(ctx, st, "ITEMS", reinterpret_cast<rosRArr *>(&l), &item_bind), 1) << st->text;
    rosQPred p[1];
    rosQDesc qd{1, 0, p};
    int32_t key = 2;
    // Predicate positions count from 1. Comparison 5 with key 2 brings back ids 2 and 3, so the
    // bound itself is included.
    rosqds(ctx, &qd, 1, "id", 5, &key, rosTYPE_SB4, 0);
    rosqos(ctx, &qd, 1);
    rosRArr *arr = nullptr;
    ASSERT_EQ(rosfet(ctx, st, "ITEMS", &arr, &item_bind, &qd), 1);
    // Id 2 has blen 3 and prints bytes 0,1,2; id 3 has blen 4 and also gets 254. The null note
    // must come back as null, not as an empty string.
    EXPECT_EQ(show(arr), "2 two 202 2000000002 2.50 <null> 3:0,1,2,\n3 three 203 2000000003 3.75 third 4:0,1,2,254,\n");
    rosmaf(ctx, st, arr, &item_bind);

    // Update the record with id 1 through a predicate on the key.
    Item changed = item(1, "uno", "changed");
    List one{1, {&changed}};
    key = 1;
    rosqds(ctx, &qd, 1, "id", 1, &key, rosTYPE_SB4, 0);
    ASSERT_EQ(rosupd(ctx, st, "ITEMS", &one, &item_bind, &qd), 1);
    EXPECT_EQ(one.count, 1);
    ASSERT_EQ(rosfet(ctx, st, "ITEMS", &arr, &item_bind, &qd), 1);
    EXPECT_EQ(show(arr), "1 uno 201 2000000001 1.25 changed 2:0,1,\n");
    rosmaf(ctx, st, arr, &item_bind);

    // Delete by the key field of each record.
    List del{1, {&b}};
    // kd uses the same array p as qd, so filling it overwrites qd's predicate. That is why qd is
    // filled again before its next fetch.
    rosQDesc kd{1, 0, p};
    rosqds(ctx, &kd, 1, "id", 1, &key, rosTYPE_SB4, 0);
    // The predicate only names the key column here; the value comes from the record. key still
    // holds 1, yet the row deleted is id 2, that of b.
    ASSERT_EQ(rosdel(ctx, st, "ITEMS", reinterpret_cast<rosRArr *>(&del), &item_bind, &kd), 1);
    ASSERT_EQ(roscmt(ctx, st), 1);
    EXPECT_EQ(tool("select id from ITEMS order by id"), (std::vector<std::string>{"1", "3"}));
    // Nothing matching: -101 and no list.
    key = 99;
    rosqds(ctx, &qd, 1, "id", 1, &key, rosTYPE_SB4, 0);
    EXPECT_EQ(rosfet(ctx, st, "ITEMS", &arr, &item_bind, &qd), rosNOTFOUND);
    // rosmaf got the pointer by value, so arr still held the address of the freed list before this
    // fetch. The null shows that rosfet clears it when nothing matches.
    EXPECT_EQ(arr, nullptr);
    roscmt(ctx, st);
    roscls(ctx, st);
}

TEST_P(DbBackend, ArrayStatementsMoveRowsInBatchesOfTheArraySize)
{
    ASSERT_EQ(create(), 1);
    ros_store *st = open(3);
    ASSERT_NE(st, nullptr);
    ASSERT_EQ(rostcr(ctx, st, "ITEMS", "", &item_bind), 1);
    std::vector<Item> items;
    for (int i = 1; i <= 7; i++) items.push_back(item(i, "n", "x"));
    List l{7, {}};
    // The addresses are taken only after the vector is full, because a push_back that reallocates
    // would leave earlier pointers dangling.
    for (int i = 0; i < 7; i++) l.rec[i] = &items[(size_t)i];
    uint32_t before = st->round_trips;
    ASSERT_EQ(rosain(ctx, st, "ITEMS", reinterpret_cast<rosRArr *>(&l), &item_bind, 3, nullptr), 1) << st->text;
    EXPECT_EQ(st->round_trips - before, 3u);  // 3, 3 and 1 rows
    ASSERT_EQ(roscmt(ctx, st), 1);
    // The sum of 1 to 7 is 28, so a row sent twice in place of another would show even with the
    // count right.
    EXPECT_EQ(tool("select count(*), sum(id) from ITEMS"), std::vector<std::string>{"7|28"});

    rosQPred p[1];
    rosQDesc qd{1, 1, p};
    int32_t key = 0;
    rosqds(ctx, &qd, 1, "id", 3, &key, rosTYPE_SB4, 0);
    // The second pass repeats the same fetch on the same handle, and must give the same rows at
    // the same cost as the first.
    for (int pass = 0; pass < 2; pass++) {
        rosRArr *arr = nullptr;
        before = st->round_trips;
        ASSERT_EQ(rosaft(ctx, st, "ITEMS", &arr, &item_bind, &qd, 3, nullptr), 1);
        EXPECT_EQ(arr->count, 7);
        // The last fetch brings one row where three were asked for, which already marks the end;
        // no further empty fetch is made.
        EXPECT_EQ(st->round_trips - before, 4u);  // execute, then fetches of 3, 3 and 1
        EXPECT_EQ(static_cast<Item *>(arr->recP[6])->big, 2000000007u);
        rosmaf(ctx, st, arr, &item_bind);
    }
    // More rows than the array size is refused.
    rosRArr *arr = nullptr;
    // The limit is the array size given to open(), 3 here, so a batch of 4 is turned down.
    EXPECT_EQ(rosaft(ctx, st, "ITEMS", &arr, &item_bind, &qd, 4, nullptr), rosBADARG);

    // A batch that fails is reported, not counted as done.
    List dup{1, {&items[0]}};
    // Made after the rows are committed, so the tool's connection can see and index them. Id 1 is
    // stored already, so inserting items[0] again must break the index.
    tool("create unique index items_id on ITEMS(id)");
    EXPECT_EQ(rosain(ctx, st, "ITEMS", reinterpret_cast<rosRArr *>(&dup), &item_bind, 1, nullptr), rosUPI);
    int32_t status = 0, detail = 0;
    roserr(ctx, st, &status, &detail, nullptr, 0);
    EXPECT_EQ(status, rosUPI);
    // Both databases must report the broken unique index with the same detail, 1, whatever their
    // own error codes are.
    EXPECT_EQ(detail, 1);
    roscls(ctx, st);
}

// A date of zero bytes is no date: stored as no value by single and array inserts, and read
// back as zero bytes by single and array fetches; a real date keeps its bytes.
TEST_P(DbBackend, ZeroByteDatesAreStoredAsNoValue)
{
    struct Stamp {
        int32_t id;
        uint8_t when[7];
    };
    rosFldD fields[] = {{"id", offsetof(Stamp, id), rosTYPE_SB4, 0, 4, 0, 0},
                        {"stamp", offsetof(Stamp, when), rosTYPE_ZQNDATE, 0, 7, 0, 0}};
    rosStrcD bind = {"STAMPS", 2, sizeof(Stamp), fields};
    ASSERT_EQ(create(), 1);
    ros_store *st = open(3);
    ASSERT_NE(st, nullptr);
    ASSERT_EQ(rostcr(ctx, st, "STAMPS", "", &bind), 1) << st->text;
    // The stored text below shows the encoding: 120 and 126 less 100 give 20 and 26, the halves of
    // the year; month and day stand as they are; hour, minute and second are one too high, so 11,
    // 21, 31 mean 10:20:30.
    const uint8_t dated[7] = {120, 126, 12, 19, 11, 21, 31};
    Stamp a{1, {}}, b{2, {}}, c{3, {}}, d{4, {}};
    std::memcpy(b.when, dated, 7);
    std::memcpy(d.when, dated, 7);
    // Each insert path gets one empty and one real date, so neither can pass by treating all its
    // rows alike.
    List single{2, {&a, &b}}, array{2, {&c, &d}};
    ASSERT_EQ(rosins(ctx, st, "STAMPS", reinterpret_cast<rosRArr *>(&single), &bind), 1) << st->text;
    ASSERT_EQ(rosain(ctx, st, "STAMPS", reinterpret_cast<rosRArr *>(&array), &bind, 2, nullptr), 1) << st->text;
    ASSERT_EQ(roscmt(ctx, st), 1);
    EXPECT_EQ(tool("select id from STAMPS where stamp is null order by id"), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(tool("select id, stamp from STAMPS where stamp is not null order by id"),
              (std::vector<std::string>{"2|2026-12-19 10:20:30", "4|2026-12-19 10:20:30"}));

    // Names three outcomes instead of two, so that a partly filled or wrongly decoded date shows
    // up as other and is not taken for an empty one.
    auto shown = [&](const rosRArr *arr) {
        std::string s;
        for (long i = 0; arr && i < arr->count; i++) {
            const Stamp *r = static_cast<const Stamp *>(arr->recP[i]);
            s += std::to_string(r->id) + (std::memcmp(r->when, dated, 7) == 0 ? " dated"
                                          : std::all_of(r->when, r->when + 7, [](uint8_t x) { return x == 0; })
                                              ? " none"
                                              : " other");
            s += "\n";
        }
        return s;
    };
    rosQPred p[1];
    rosQDesc qd{1, 1, p};
    int32_t key = 0;
    rosqds(ctx, &qd, 1, "id", 3, &key, rosTYPE_SB4, 0);
    const std::string all = "1 none\n2 dated\n3 none\n4 dated\n";
    rosRArr *arr = nullptr;
    ASSERT_EQ(rosfet(ctx, st, "STAMPS", &arr, &bind, &qd), 1) << st->text;
    EXPECT_EQ(shown(arr), all);
    rosmaf(ctx, st, arr, &bind);
    arr = nullptr;
    // Four rows in batches of 3 make two fetches. The first row slot holds no date in the first
    // batch and the same slot holds a real one, id 4, in the second, so a null mark left over from
    // before would show.
    ASSERT_EQ(rosaft(ctx, st, "STAMPS", &arr, &bind, &qd, 3, nullptr), 1) << st->text;
    EXPECT_EQ(shown(arr), all);
    rosmaf(ctx, st, arr, &bind);
    roscls(ctx, st);
}

// A long value past the fetch buffer's width comes back whole from a single fetch; an array
// fetch, which cannot read a row of its batch again, fails rather than cut it.
TEST_P(DbBackend, LongValuesPastTheFetchBufferComeBackWholeOrFail)
{
    struct Note {
        int32_t id;
        uint32_t len;
        char *text;
    };
    rosFldD fields[] = {
        {"id", offsetof(Note, id), rosTYPE_SB4, 0, 4, 0, 0},
        {"len", offsetof(Note, len), rosTYPE_UB4, 0, 4, 0, 0},
        {"text", offsetof(Note, text), rosTYPE_LTEXTP, 0, 1, 0, 0},
    };
    rosStrcD bind = {"NOTES", 3, sizeof(Note), fields};
    ASSERT_EQ(create(), 1);
    ros_store *st = open(3);
    ASSERT_NE(st, nullptr);
    ASSERT_EQ(rostcr(ctx, st, "NOTES", "", &bind), 1) << st->text;
    std::string text;
    // Consecutive numbers with spaces between them do not repeat as a block, so a piece that is
    // lost, doubled or shifted changes the text. The loop stops at the first length of 40000 or
    // more.
    for (int i = 0; text.size() < 40000; ++i) text += std::to_string(i) + ' ';
    Note n{1, (uint32_t)text.size(), text.data()};
    List l{1, {&n}};
    ASSERT_EQ(rosins(ctx, st, "NOTES", reinterpret_cast<rosRArr *>(&l), &bind), 1) << st->text;
    ASSERT_EQ(roscmt(ctx, st), 1);
    EXPECT_EQ(tool("select length(text) from NOTES"), (std::vector<std::string>{std::to_string(text.size())}));

    rosQPred p[1];
    rosQDesc qd{1, 0, p};
    int32_t key = 1;
    rosqds(ctx, &qd, 1, "id", 1, &key, rosTYPE_SB4, 0);
    rosRArr *arr = nullptr;
    ASSERT_EQ(rosfet(ctx, st, "NOTES", &arr, &bind, &qd), 1) << st->text;
    const Note *back = static_cast<const Note *>(arr->recP[0]);
    EXPECT_EQ(back->len, text.size());
    ASSERT_NE(back->text, nullptr);
    // Building the string from the bare pointer needs a terminating zero, so this also checks that
    // the fetch adds one after the len characters.
    EXPECT_EQ(std::string(back->text), text);
    rosmaf(ctx, st, arr, &bind);

    arr = nullptr;
    // The array fetch returns 0 and hands out no list; the reason has to be asked for with roserr.
    EXPECT_EQ(rosaft(ctx, st, "NOTES", &arr, &bind, &qd, 1, nullptr), 0);
    EXPECT_EQ(arr, nullptr);
    int32_t status = 0, detail = 0;
    roserr(ctx, st, &status, &detail, nullptr, 0);
    EXPECT_EQ(status, rosUPI);
    EXPECT_EQ(detail, 1406);
    roscls(ctx, st);
}

TEST_P(DbBackend, PredicatesInInsertsUpdatesAndArrayDeletes)
{
    ASSERT_EQ(create(), 1);
    ros_store *st = open(3);
    ASSERT_NE(st, nullptr);
    ASSERT_EQ(rostcr(ctx, st, "ITEMS", "", &item_bind), 1);
    // An insert whose query descriptor gives a column the record does not: big = 77.
    rosStrcD head = {"ITEMS", 2, sizeof(Item), item_fields};
    rosQPred p[2];
    rosQDesc qd{1, 0, p};
    uint32_t big = 77;
    // In an insert the predicate is no condition: its column joins the column list and its value
    // goes into each row. The stored 77 replaces the 2000000001 and so on that the records carry
    // in big.
    rosqds(ctx, &qd, 1, "big", 1, &big, rosTYPE_UB4, 0);
    Item a = item(1, "one", nullptr), b = item(2, "two", nullptr), c = item(3, "three", nullptr);
    List l{3, {&a, &b, &c}};
    ASSERT_EQ(rosinf(ctx, st, "ITEMS", reinterpret_cast<rosRArr *>(&l), &head, &qd), 1) << st->text;
    ASSERT_EQ(roscmt(ctx, st), 1);
    EXPECT_EQ(tool("select id, name, big from ITEMS order by id"),
              (std::vector<std::string>{"1|one|77", "2|two|77", "3|three|77"}));

    // An update without predicates has an empty where clause: the server refuses it.
    rosQDesc none{0, 0, p};
    List one{1, {&a}};
    // The handle must remain usable after this failure, since the array delete below follows
    // without a rollback. In PostgreSQL a failed statement otherwise blocks the rest of its
    // transaction.
    EXPECT_EQ(rosupd(ctx, st, "ITEMS", &one, &head, &none), 0);
    int32_t status = 0;
    roserr(ctx, st, &status, nullptr, nullptr, 0);
    EXPECT_EQ(status, rosUPI);

    // Array delete of records by their key field, then without records by a predicate.
    int32_t key = 0;
    rosQDesc kd{1, 0, p};
    rosqds(ctx, &kd, 1, "id", 1, &key, rosTYPE_SB4, 0);
    List del{2, {&a, &c}};
    uint32_t before = st->round_trips;
    // key is 0 and matches no row, so the ids 1 and 3 must come from the records. Two rows fit
    // within the array size of 3, hence a single round trip.
    ASSERT_EQ(rosadl(ctx, st, "ITEMS", reinterpret_cast<rosRArr *>(&del), &item_bind, &kd, 3), 1) << st->text;
    EXPECT_EQ(st->round_trips - before, 1u);
    ASSERT_EQ(roscmt(ctx, st), 1);
    EXPECT_EQ(tool("select id from ITEMS"), std::vector<std::string>{"2"});
    key = 2;
    // With no records the value comes from the predicate. Setting key is enough, without another
    // rosqds, because the predicate holds its address; key must therefore outlive the descriptor's
    // use.
    ASSERT_EQ(rosadl(ctx, st, "ITEMS", nullptr, &item_bind, &kd, 1), 1);
    ASSERT_EQ(roscmt(ctx, st), 1);
    EXPECT_EQ(tool("select count(*) from ITEMS"), std::vector<std::string>{"0"});
    roscls(ctx, st);
}

TEST_P(DbBackend, LongFieldsAreLaidOutInHeaderAndPageRows)
{
    ASSERT_EQ(create(), 1);
    ros_store *st = open();
    ASSERT_NE(st, nullptr);
    int32_t b1 = roslid(ctx, st, "ROSLFDESC", nullptr);
    int32_t t1 = roslid(ctx, st, "ROSTFDESC", nullptr);
    int32_t b2 = roslid(ctx, st, "ROSLFDESC", nullptr);
    EXPECT_EQ(b2, b1 + 1);  // ids of each table come from its own sequence
    EXPECT_EQ(t1, 1);
    EXPECT_EQ(b1, 1);

    std::vector<uint8_t> small(100), big(20000);
    for (size_t i = 0; i < big.size(); i++) big[i] = (uint8_t)(i * 7 + 1);
    // Runs from 1 to 100 and has no zero byte, so these values can be told from zero filling later
    // on.
    for (size_t i = 0; i < small.size(); i++) small[i] = (uint8_t)(i + 1);
    ASSERT_EQ(roslwr(ctx, st, "ROSLFDESC", 5, b1, 0, 100, small.data(), nullptr), 1);
    ASSERT_EQ(roslwr(ctx, st, "ROSLFDESC", 5, b2, 0, 20000, big.data(), nullptr), 1);
    ASSERT_EQ(roscmt(ctx, st), 1);
    const std::string len = GetParam() == Kind::sqlite ? "coalesce(length(data), 0)" : "coalesce(octet_length(data), 0)";
    // Page id 0 is the header row, with the total length and the number of pages. The 100-byte
    // value sits in the header with n at 0; the 20000-byte one has pages numbered from 100, of
    // 16384 and 3616 bytes. Page rows leave lflen and n null, which the tool prints as nothing.
    EXPECT_EQ(tool("select id, lpageid, lflen, n, datalen, " + len + " from ROSLFDESC order by id, lpageid"),
              (std::vector<std::string>{"1|0|100|0|100|100", "2|0|20000|2|0|0", "2|100|||16384|16384",
                                        "2|101|||3616|3616"}));
    EXPECT_EQ(roslen(ctx, st, "ROSLFDESC", 5, b2), 20000);
    std::vector<uint8_t> back(5000);
    // The range crosses a page boundary: 1384 bytes come from the end of the first page and 3616
    // from the second.
    ASSERT_EQ(roslrd(ctx, st, "ROSLFDESC", 5, b2, 15000, 5000, back.data(), nullptr), 1);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), big.begin() + 15000));

    // 10 bytes at 16380 of the 100-byte value turn it into two pages.
    ASSERT_EQ(roslwr(ctx, st, "ROSLFDESC", 5, b1, 16380, 10, "ABCDEFGHIJ", nullptr), 1);
    ASSERT_EQ(roscmt(ctx, st), 1);
    EXPECT_EQ(tool("select lpageid, lflen, n, datalen from ROSLFDESC where id = 1 order by lpageid"),
              (std::vector<std::string>{"0|16390|2|0", "100|||16384", "101|||6"}));
    char tail[14] = {};
    ASSERT_EQ(roslrd(ctx, st, "ROSLFDESC", 5, b1, 16378, 12, tail, nullptr), 1);
    // The two bytes before the letters were never written and must read as zeros. The explicit
    // length is needed because the expected string starts with zero bytes.
    EXPECT_EQ(std::string(tail, 12), std::string("\0\0ABCDEFGHIJ", 12));
    std::vector<uint8_t> head(100);
    ASSERT_EQ(roslrd(ctx, st, "ROSLFDESC", 5, b1, 0, 100, head.data(), nullptr), 1);
    EXPECT_EQ(head, small);

    // Reading 50 bytes of a 30-byte text value copies 30; text values live in ROSTFDESC.
    ASSERT_EQ(roslwr(ctx, st, "ROSTFDESC", 5, t1, 0, 30, "thirty characters of text here", nullptr), 1);
    char text[64] = {};
    EXPECT_EQ(roslrd(ctx, st, "ROSTFDESC", 5, t1, 0, 50, text, nullptr), 1);
    EXPECT_STREQ(text, "thirty characters of text here");
    ASSERT_EQ(roscmt(ctx, st), 1);
    EXPECT_EQ(tool("select lflen from ROSTFDESC"), std::vector<std::string>{"30"});

    EXPECT_EQ(roslds(ctx, st, "ROSLFDESC", 5, b2), 1);
    // A deleted value has length -1, which keeps it apart from one that exists but is empty.
    EXPECT_EQ(roslen(ctx, st, "ROSLFDESC", 5, b2), -1);
    EXPECT_EQ(roslrd(ctx, st, "ROSLFDESC", 5, b2, 0, 1, back.data(), nullptr), rosNOTFOUND);
    roscls(ctx, st);
}

TEST_P(DbBackend, LongFieldWritesLeaveNoHolesAndNoStrayPages)
{
    ASSERT_EQ(create(), 1);
    ros_store *st = open();
    ASSERT_NE(st, nullptr);
    // A short new value that starts past 0 stays inline with zeros before it, so that a later
    // change to page form finds no page row in its way.
    int32_t a = roslid(ctx, st, "ROSLFDESC", nullptr);
    ASSERT_EQ(roslwr(ctx, st, "ROSLFDESC", 1, a, 5, 10, "0123456789", nullptr), 1);
    std::vector<uint8_t> big(20000, 0x5A);
    // The inline value of 15 bytes now needs two pages. A page row left by the first write would
    // collide with the new one here.
    ASSERT_EQ(roslwr(ctx, st, "ROSLFDESC", 1, a, 0, 20000, big.data(), nullptr), 1) << st->text;
    EXPECT_EQ(roslen(ctx, st, "ROSLFDESC", 1, a), 20000);
    // Writing far past the end of a value fills the pages between with zeros.
    int32_t b = roslid(ctx, st, "ROSLFDESC", nullptr);
    ASSERT_EQ(roslwr(ctx, st, "ROSLFDESC", 1, b, 0, 100, big.data(), nullptr), 1);
    ASSERT_EQ(roslwr(ctx, st, "ROSLFDESC", 1, b, 50000, 10, "0123456789", nullptr), 1);
    EXPECT_EQ(roslen(ctx, st, "ROSLFDESC", 1, b), 50010);
    // Filled with ones beforehand, so that the zeros compared below can only have come from the
    // read. Offset 20000 lies in the second page, which neither write touched.
    std::vector<uint8_t> mid(100, 1);
    ASSERT_EQ(roslrd(ctx, st, "ROSLFDESC", 1, b, 20000, 100, mid.data(), nullptr), 1);
    EXPECT_EQ(mid, std::vector<uint8_t>(100, 0));
    char tail[11] = {};
    ASSERT_EQ(roslrd(ctx, st, "ROSLFDESC", 1, b, 50000, 10, tail, nullptr), 1);
    EXPECT_STREQ(tail, "0123456789");
    ASSERT_EQ(roscmt(ctx, st), 1);
    // 50010 bytes need four pages, three full ones up to 49152 and one of 858 bytes; with the
    // header row that makes five.
    EXPECT_EQ(tool("select count(*) from ROSLFDESC where id = " + std::to_string(b)), std::vector<std::string>{"5"});
    roscls(ctx, st);
}

TEST_P(DbBackend, ACachedStatementFollowsItsDescriptorsLayout)
{
    ASSERT_EQ(create(), 1);
    ros_store *st = open(3);
    ASSERT_NE(st, nullptr);
    ASSERT_EQ(rostcr(ctx, st, "ITEMS", "", &item_bind), 1);
    Item a = item(1, "one", "x");
    List l{1, {&a}};
    ASSERT_EQ(rosins(ctx, st, "ITEMS", reinterpret_cast<rosRArr *>(&l), &item_bind), 1);
    // One descriptor object, first over (id, small), then over (small, id) as a descriptor
    // freed and made again at the same address would be.
    struct Pair {
        int32_t first;
        int32_t second;
    };
    // Both columns are read as four-byte integers, so swapping the names later leaves offsets,
    // types and sizes as they were.
    rosFldD fields[2] = {{"id", 0, rosTYPE_SB4, 0, 4, 0, 0}, {"small", 4, rosTYPE_SB4, 0, 4, 0, 0}};
    rosStrcD pair = {"ITEMS", 2, sizeof(Pair), fields};
    rosQDesc all{0, 0, nullptr};
    rosRArr *arr = nullptr;
    ASSERT_EQ(rosaft(ctx, st, "ITEMS", &arr, &pair, &all, 3, nullptr), 1);
    EXPECT_EQ(static_cast<Pair *>(arr->recP[0])->second, 201);
    rosmaf(ctx, st, arr, &pair);
    // Only the names change. A statement looked up by the descriptor's address alone would still
    // deliver id into first, giving 1 where 201 is expected.
    fields[0].fdnameP = "small";
    fields[1].fdnameP = "id";
    ASSERT_EQ(rosaft(ctx, st, "ITEMS", &arr, &pair, &all, 3, nullptr), 1);
    EXPECT_EQ(static_cast<Pair *>(arr->recP[0])->first, 201);
    EXPECT_EQ(static_cast<Pair *>(arr->recP[0])->second, 1);
    rosmaf(ctx, st, arr, &pair);
    roscls(ctx, st);
}

// An insert's text is built once for its table and descriptor and kept by the handle: an
// insert after a change of the descriptor's fields (one freed and made again at the same
// address) or of the predicates' columns or SQL expressions takes a text of its own.
TEST_P(DbBackend, AKeptInsertTextFollowsItsDescriptorAndPredicates)
{
    ASSERT_EQ(create(), 1);
    ros_store *st = open(3);
    ASSERT_NE(st, nullptr);
    ASSERT_EQ(rostcr(ctx, st, "ITEMS", "", &item_bind), 1);
    struct Pair {
        int32_t first;
        int32_t second;
    };
    rosFldD fields[2] = {{"id", 0, rosTYPE_SB4, 0, 4, 0, 0}, {"small", 4, rosTYPE_SB4, 0, 4, 0, 0}};
    rosStrcD pair = {"ITEMS", 2, sizeof(Pair), fields};
    rosQPred p[1];
    rosQDesc qd{1, 0, p};
    uint32_t big = 77;
    rosqds(ctx, &qd, 1, "big", 1, &big, rosTYPE_UB4, 0);
    Pair a{1, 11}, b{2, 12};
    List one{1, {&a}}, two{1, {&b}};
    ASSERT_EQ(rosinf(ctx, st, "ITEMS", reinterpret_cast<rosRArr *>(&one), &pair, &qd), 1) << st->text;
    // Only the value behind the predicate's pointer changes, so the same text can serve again. Row
    // 2 must still get 78 and not the 77 of the insert before.
    big = 78;
    ASSERT_EQ(rosinf(ctx, st, "ITEMS", reinterpret_cast<rosRArr *>(&two), &pair, &qd), 1) << st->text;
    fields[0].fdnameP = "small";
    fields[1].fdnameP = "id";
    // With the names swapped, first is now small and second is id, so this record must land as id
    // 3 with small 13.
    Pair c{13, 3};
    List three{1, {&c}};
    ASSERT_EQ(rosinf(ctx, st, "ITEMS", reinterpret_cast<rosRArr *>(&three), &pair, &qd), 1) << st->text;
    // Comparison 8 puts its value in the text as an SQL expression.
    rosqds(ctx, &qd, 1, "big", 8, "40 + 2", rosTYPE_TEXTP, 0);
    Pair d{14, 4}, e{15, 5};
    List four{1, {&d}}, five{1, {&e}};
    ASSERT_EQ(rosinf(ctx, st, "ITEMS", reinterpret_cast<rosRArr *>(&four), &pair, &qd), 1) << st->text;
    // Column and comparison stay the same and only the expression differs. If the kept text were
    // matched without it, row 5 would get 42 instead of 55.
    rosqds(ctx, &qd, 1, "big", 8, "50 + 5", rosTYPE_TEXTP, 0);
    ASSERT_EQ(rosinf(ctx, st, "ITEMS", reinterpret_cast<rosRArr *>(&five), &pair, &qd), 1) << st->text;
    // The value now goes to another column, so row 6 has price 78 and its big stays null.
    rosqds(ctx, &qd, 1, "price", 1, &big, rosTYPE_UB4, 0);
    Pair f{16, 6};
    List six{1, {&f}};
    ASSERT_EQ(rosinf(ctx, st, "ITEMS", reinterpret_cast<rosRArr *>(&six), &pair, &qd), 1) << st->text;
    ASSERT_EQ(roscmt(ctx, st), 1);
    EXPECT_EQ(tool("select id, small, big, price from ITEMS order by id"),
              (std::vector<std::string>{"1|11|77|", "2|12|78|", "3|13|78|", "4|14|42|", "5|15|55|", "6|16||78"}));
    roscls(ctx, st);
}

TEST_P(DbBackend, StatementTextsCarryNoDataAndRefuseOddNames)
{
    ASSERT_EQ(create(), 1);
    ros_store *st = open();
    ASSERT_NE(st, nullptr);
    ASSERT_EQ(rostcr(ctx, st, "ITEMS", "", &item_bind), 1);
    // Quotes and a statement end inside the values would break the SQL if they were pasted into
    // it. They must be stored as they are and match again as a predicate value.
    Item a = item(1, "x'); drop--", "o'clock");
    List l{1, {&a}};
    ASSERT_EQ(rosins(ctx, st, "ITEMS", reinterpret_cast<rosRArr *>(&l), &item_bind), 1);
    ASSERT_EQ(roscmt(ctx, st), 1);
    rosQPred p[1];
    rosQDesc qd{1, 0, p};
    rosqds(ctx, &qd, 1, "name", 1, "x'); drop--", rosTYPE_TEXTARR, 0);
    rosRArr *arr = nullptr;
    ASSERT_EQ(rosfet(ctx, st, "ITEMS", &arr, &item_bind, &qd), 1);
    EXPECT_STREQ(static_cast<Item *>(arr->recP[0])->note, "o'clock");
    rosmaf(ctx, st, arr, &item_bind);
    // A table name cannot be bound as a value and has to go into the text itself, so a name with
    // other characters is refused with rosBADTABLE. The count below shows that the table is still
    // there.
    EXPECT_EQ(rosfet(ctx, st, "ITEMS; drop table ITEMS", &arr, &item_bind, &qd), 0);
    int32_t status = 0;
    roserr(ctx, st, &status, nullptr, nullptr, 0);
    EXPECT_EQ(status, rosBADTABLE);
    EXPECT_EQ(rostcr(ctx, st, "T (x int); --", "", &item_bind), rosUPI);
    EXPECT_EQ(tool("select count(*) from ITEMS"), std::vector<std::string>{"1"});
    roscls(ctx, st);
}

TEST_P(DbBackend, LogonFailureAndOdbcTextsAreRefusedAtOpen)
{
    ros_options o = options();
    // o.logon takes only the pointer, so this string has to live until the last rosopn that uses
    // it.
    std::string odbc = "scott/tiger@odbc:sales";
    o.logon = odbc.c_str();
    EXPECT_EQ(rosopn(ctx, &o), nullptr);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.detail, rosBADSTORE);
    // The prefix is recognised in any mix of case; the result is 200 when nothing follows it and
    // 220 when a name does.
    EXPECT_EQ(robcon(ctx, "ODBC:"), 200);
    EXPECT_EQ(robcon(ctx, "oDbC:x"), 220);
    // SQLite has no users to refuse, so its failure is a file in a directory that does not exist;
    // PostgreSQL gets an unknown user. Both must come out as the same detail, -1017.
    std::string bad = "scott/tiger@sqlite:/nonexistent-dir/x.db";
    if (GetParam() == Kind::postgres) bad = "nobody/tiger@pg:" + base_ + " dbname=" + pgdb_ + " user=nobody";
    o.logon = bad.c_str();
    EXPECT_EQ(rosopn(ctx, &o), nullptr);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.detail, -1017);
}

// Runs each test above once per database, so an expectation must hold for both unless the test
// branches on GetParam().
INSTANTIATE_TEST_SUITE_P(Databases, DbBackend, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
