// The record buffer manager: swapping through a cache of one record, slot sharing, chunked
// values, errors, slot reuse, the engine's cache sizes, and the private record buffer file.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "irm.h"
#include "forms/test_host.h"

namespace {

// Each test gets a fresh context, and TearDown expects irmres to return 0, so ending the context
// is checked after every test as well. The tests leave their groups to that call.
struct Records : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        context = irmini(f.common, nullptr);
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override { EXPECT_EQ(irmres(context), 0); }
    // Asking for the image brings a swapped-out record back, which in a cache of one pushes the
    // other record out. The bytes are copied, so the result outlives the next swap. A null
    // address, as for a value never stored, gives an empty vector.
    std::vector<unsigned char> value_of(irm_group *g, irmrh *r, uint16_t column)
    {
        unsigned char *image = irmrim(g, r);
        const irm_value *v = irm_value_slot(g, image, column);
        const auto *bytes = static_cast<const unsigned char *>(v->address);
        return bytes ? std::vector<unsigned char>(bytes, bytes + v->length) : std::vector<unsigned char>();
    }
    forms_contexts f;
    irm_context *context = nullptr;
};

// Byte i is i * 31 + seed, cut to eight bits: seed 1 gives 1, 32, 63. Neighbouring bytes differ,
// and two seeds below 256 differ at every position, so values of different records or columns
// cannot be mistaken for each other.
std::vector<unsigned char> pattern(size_t n, unsigned seed)
{
    std::vector<unsigned char> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>((i * 31 + seed) & 0xff);
    return out;
}

TEST_F(Records, CacheOfOneSwapsBackAndForthByteForByte)
{
    const irmf columns[] = {{0, 0, 0, 100, 4, nullptr}, {0, 0, 0, 3000, 0, nullptr}, {0, 0, 0, 10, 0, nullptr}};
    // A cache of one record and a fixed part of 24 bytes: making or touching a second record has
    // to move the first one to the file.
    irm_group *g = irmgcr(context, 1, columns, 3, 24);
    ASSERT_NE(g, nullptr);
    irmrh *a = irmrcr(g);
    ASSERT_NE(a, nullptr);
    unsigned char *image = irmrim(g, a);
    // The fixed part lies at the start of the image and is written directly, not through irmsto;
    // it has to survive the swaps like the column values.
    std::memset(image, 0xA5, 24);
    const auto a1 = pattern(77, 1), a2 = pattern(2999, 2);
    irmsto(g, image, 0, a1.data(), uint32_t(a1.size()));
    irmsto(g, image, 1, a2.data(), uint32_t(a2.size()));
    irmrh *b = irmrcr(g);
    ASSERT_NE(b, nullptr);
    // Bit 2 of the status is set while the record is in memory.
    EXPECT_FALSE(a->status & 2) << "the first record is swapped out";
    const auto b1 = pattern(100, 3);
    irmsto(g, irmrim(g, b), 0, b1.data(), uint32_t(b1.size()));
    // Reading a pushes b out and reading b pushes a out, so each round swaps both records in and
    // out again. Column 2 was never stored and must stay empty rather than pick up bytes of a
    // neighbour.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(value_of(g, a, 0), a1);
        EXPECT_EQ(value_of(g, a, 1), a2);
        EXPECT_TRUE(value_of(g, a, 2).empty());
        const unsigned char *fixed = irmrim(g, a);
        for (int i = 0; i < 24; ++i) ASSERT_EQ(fixed[i], 0xA5);
        EXPECT_FALSE(b->status & 2);
        EXPECT_EQ(value_of(g, b, 0), b1);
        EXPECT_FALSE(a->status & 2);
    }
}

TEST_F(Records, SlotsOfAPageSizeAreNeverShared)
{
    // 4096 = 4072 + one column's table word pair + a fixed part of 16.
    const irmf column{0, 0, 0, 4072, 0, nullptr};
    irm_group *g = irmgcr(context, 1, &column, 1, 16);
    ASSERT_EQ(g->slot_size, 4096u);
    std::vector<irmrh *> records;
    // Four records in a cache of one leave the first three in the file and the fourth in memory,
    // so three positions can be compared below.
    for (int i = 0; i < 4; ++i) {
        records.push_back(irmrcr(g));
        const auto v = pattern(4072, unsigned(i));
        irmsto(g, irmrim(g, records.back()), 0, v.data(), uint32_t(v.size()));
    }
    std::vector<int64_t> positions;
    for (int i = 0; i < 3; ++i) positions.push_back(records[size_t(i)]->position);
    // Positions are byte offsets in the file, so a distance of at least 4096 between any two means
    // that no slot overlaps another.
    for (size_t i = 0; i < positions.size(); ++i)
        for (size_t j = i + 1; j < positions.size(); ++j) EXPECT_GE(std::llabs(positions[i] - positions[j]), 4096);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(value_of(g, records[size_t(i)], 0), pattern(4072, unsigned(i)));
}

TEST_F(Records, LargeValuesMoveInChunksAndComeBackWhole)
{
    // 200000 is above 65535, so the first column is both chunked and held as pieces. The second,
    // small column makes the column table two entries long, which fixes the offsets read below.
    const irmf columns[] = {{0, 0, 0, 200000, 0, nullptr}, {0, 0, 0, 8, 0, nullptr}};
    irm_group *g = irmgcr(context, 1, columns, 2, 0);
    ASSERT_TRUE(g->descriptors[0].storage & 1) << "chunked";
    ASSERT_TRUE(g->descriptors[0].storage & 2) << "held as pieces";
    irmrh *r = irmrcr(g);
    // 130000 bytes, enough for two pieces: 65535 and 64465.
    const auto whole = pattern(2 * 64000 + 2000, 9);
    unsigned char *image = irmrim(g, r);
    // The value goes in through the value buffer as pieces of at most 65535 bytes.
    irmbuf(g, image, 0, uint32_t(whole.size()));
    auto *pieces = static_cast<irm_piece *>(irm_value_slot(g, image, 0)->address);
    size_t at = 0;
    // A piece of length 0 ends the list, so the loop needs no count. The sum checked afterwards
    // shows that the pieces give room for exactly the whole value.
    for (irm_piece *p = pieces; p->length; ++p) {
        std::memcpy(p->address, whole.data() + at, p->length);
        at += p->length;
    }
    ASSERT_EQ(at, whole.size());
    irmrcr(g);  // swaps the record out
    ASSERT_FALSE(r->status & 2);
    // The first slot's column table names the chunk table; read it from the file itself.
    std::vector<unsigned char> slot(g->slot_size);
    // The read below goes straight to the descriptor and would miss a slot still waiting in the
    // write-behind buffer, so the flush has to come first.
    ASSERT_EQ(irm_flush(context), 0);
    ASSERT_EQ(::pread(context->file, slot.data(), slot.size(), r->position), ssize_t(slot.size()));
    auto le32 = [](const unsigned char *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; };
    // The group has no fixed part, so the slot begins with the column table, two entries of 8
    // bytes. The first word is the length of column 0's data, which here is its chunk table.
    const uint32_t table_length = le32(slot.data());
    std::vector<uint32_t> chunks;
    // The chunk table starts at byte 16, behind the two column entries, and holds 8 bytes per
    // chunk with the length first. Three lengths are expected, the last one 0 as the end mark, and
    // they follow the pieces in memory.
    for (uint32_t i = 0; i + 8 <= table_length; i += 8) chunks.push_back(le32(slot.data() + 16 + i));
    EXPECT_EQ(chunks, (std::vector<uint32_t>{65535, 64465, 0}));
    unsigned char *back = irmrim(g, r);
    std::vector<unsigned char> joined;
    for (auto *p = static_cast<irm_piece *>(irm_value_slot(g, back, 0)->address); p->length; ++p) {
        const auto *b = static_cast<const unsigned char *>(p->address);
        joined.insert(joined.end(), b, b + p->length);
    }
    EXPECT_EQ(joined, whole);
}

// A custom value: its own bytes hold the length and the address of a payload that the hooks
// export and import.
struct custom_value {
    // Stays in the value's own bytes while the record is out, so the import side knows how much to
    // allocate.
    uint32_t total;
    // Allocated with new[] and owned by the value. The address means nothing once the payload has
    // been exported and deleted.
    unsigned char *payload;
};
// Reports the payload's length, not the size of the structure that is stored as the value.
uint32_t custom_size(uintptr_t, void *value, uintptr_t) { return static_cast<custom_value *>(value)->total; }
// Copies what is left or what fits, whichever is less, and returns 0 at the end. For 130000 bytes
// and a capacity of 64000 the rounds give 64000, 64000 and 2000. The offset must not pass total,
// since the unsigned subtraction would wrap.
uint32_t custom_export(uintptr_t, void *value, void *buffer, uint32_t capacity, uint32_t offset, uintptr_t)
{
    auto *v = static_cast<custom_value *>(value);
    const uint32_t n = v->total - offset < capacity ? v->total - offset : capacity;
    std::memcpy(buffer, v->payload + offset, n);
    return n;
}
// Runs once the payload has been exported. The old address stays in the value until
// custom_before_in puts a new one there.
int32_t custom_after_out(uintptr_t, void *value, uintptr_t)
{
    delete[] static_cast<custom_value *>(value)->payload;
    return 0;
}
// Depends on total being back in place already, and has to run before the first custom_import,
// which writes into this allocation.
int32_t custom_before_in(uintptr_t, void *value, uintptr_t *)
{
    auto *v = static_cast<custom_value *>(value);
    v->payload = new unsigned char[v->total];
    return 0;
}
// Writes at the offset without checking the bounds, so the pieces together must not exceed the
// total that custom_before_in allocated.
uint32_t custom_import(uintptr_t, void *value, const void *data, uint32_t length, uint32_t offset, uintptr_t)
{
    std::memcpy(static_cast<custom_value *>(value)->payload + offset, data, length);
    return length;
}
// Global because the hooks are plain function pointers and cannot capture a test's locals; the
// test clears it before the swap it measures.
std::vector<uint32_t> exported_rounds;
// Rounds that export nothing are left out, so a closing call that returns 0 does not appear in the
// list.
uint32_t recording_export(uintptr_t o, void *value, void *buffer, uint32_t capacity, uint32_t offset, uintptr_t s)
{
    const uint32_t n = custom_export(o, value, buffer, capacity, offset, s);
    if (n) exported_rounds.push_back(n);
    return n;
}

TEST_F(Records, CustomValuesMoveThroughTheirHooksIn64000ByteChunks)
{
    // Static storage keeps the table alive into TearDown, which ends the context after the locals
    // of the body are gone.
    static const irm_hooks hooks{nullptr, &custom_size, nullptr, &recording_export, &custom_after_out,
                                 &custom_before_in, &custom_import, nullptr};
    // The exported form may take 200000 bytes; the value's own bytes are its header.
    const irmf column{0, 0, 1, 200000, sizeof(custom_value), &hooks};
    irm_group *g = irmgcr(context, 1, &column, 1, 0);
    ASSERT_TRUE(g->descriptors[0].storage & 1);
    irmrh *r = irmrcr(g);
    const auto payload = pattern(2 * 64000 + 2000, 5);
    custom_value v{uint32_t(payload.size()), new unsigned char[payload.size()]};
    std::memcpy(v.payload, payload.data(), payload.size());
    // Just the structure is stored, with the payload's address inside it. From here the payload
    // goes with the record, and custom_after_out deletes it on the way out, so the test must not.
    irmsto(g, irmrim(g, r), 0, &v, sizeof v);
    exported_rounds.clear();
    irmrcr(g);
    ASSERT_FALSE(r->status & 2);
    EXPECT_EQ(exported_rounds, (std::vector<uint32_t>{64000, 64000, 2000}));
    auto *back = static_cast<custom_value *>(irm_value_slot(g, irmrim(g, r), 0)->address);
    ASSERT_EQ(back->total, payload.size());
    EXPECT_EQ(std::vector<unsigned char>(back->payload, back->payload + back->total), payload);
    // The swap back in made a new payload, and with the record in memory no later swap deletes it,
    // so the test does.
    delete[] back->payload;
}

TEST_F(Records, PlainChunkedValueSplitsAt64000)
{
    // A custom-free column above 64000 but within 65535 is chunked and held whole.
    const irmf column{0, 0, 0, 65000, 0, nullptr};
    irm_group *g = irmgcr(context, 1, &column, 1, 0);
    // Exactly 1: the chunked bit without the pieces bit, so the value slot holds one plain address
    // and value_of can read it.
    ASSERT_EQ(g->descriptors[0].storage, 1);
    irmrh *r = irmrcr(g);
    const auto value = pattern(65000, 4);
    irmsto(g, irmrim(g, r), 0, value.data(), uint32_t(value.size()));
    irmrcr(g);
    std::vector<unsigned char> slot(g->slot_size);
    ASSERT_EQ(irm_flush(context), 0);
    ASSERT_EQ(::pread(context->file, slot.data(), slot.size(), r->position), ssize_t(slot.size()));
    // With no fixed part and one column, the column table takes 8 bytes and the chunk table
    // follows at byte 8. Its entries are 8 bytes long, so the second length is at 16: 64000 + 1000
    // = 65000.
    EXPECT_EQ(slot[8] | slot[9] << 8 | slot[10] << 16, 64000);
    EXPECT_EQ(slot[16] | slot[17] << 8, 1000);
    EXPECT_EQ(value_of(g, r, 0), value);
}

TEST_F(Records, RefusedGroupsNameTheirReason)
{
    const irmf column{0, 0, 0, 10, 0, nullptr};
    // No columns and no fixed part leave a record with nothing in it, which is refused by size
    // before any cache is made.
    EXPECT_EQ(irmgcr(context, 5, &column, 0, 0), nullptr);
    uint32_t code = 0;
    const char *text = nullptr;
    irmerr(context, &code, &text, nullptr);
    EXPECT_EQ(code, uint32_t(IRM_RECORD_SIZE));
    // Finding the text at its own start makes this a test of the prefix; the reason is looked for
    // separately, because the file name stands between them.
    EXPECT_TRUE(std::strstr(text, "IRM: file ") == text) << text;
    EXPECT_NE(std::strstr(text, ": Illegal record size\n"), nullptr) << text;
    EXPECT_EQ(irmgcr(context, 0, &column, 1, 0), nullptr);
    irmerr(context, &code, &text, nullptr);
    EXPECT_NE(std::strstr(text, ": Illegal cache size\n"), nullptr) << text;
    irm_group *g = irmgcr(context, 2, &column, 1, 0);
    irmrh *r = irmrcr(g);
    // The record was never locked, so unlocking it fails and sets the error instead of passing
    // silently.
    EXPECT_EQ(irmrul(g, r), -1);
    irmerr(context, &code, &text, nullptr);
    EXPECT_EQ(code, uint32_t(IRM_NOT_LOCKED));
}

TEST_F(Records, FreedSlotIsReusedAndValueBuffersWithinTenBytes)
{
    const irmf column{0, 0, 0, 100, 0, nullptr};
    irm_group *g = irmgcr(context, 1, &column, 1, 0);
    irmrh *a = irmrcr(g);
    irmsto(g, irmrim(g, a), 0, "abc", 3);
    irmrh *b = irmrcr(g);
    // Read after b was made: that pushed a out of the cache of one and gave it a position in the
    // file.
    const int64_t slot = a->position;
    ASSERT_GE(slot, 0);
    // Releasing a frees its slot for the next record that is swapped out.
    ASSERT_EQ(irmrrl(g, a), 0);
    irmrcr(g);  // swaps b out into the freed slot
    EXPECT_EQ(b->position, slot);
    unsigned char *image = irmrim(g, b);
    // A null source reserves room of the given length and returns its address, so the test can
    // fill the buffer and compare addresses.
    void *thirty = irmsto(g, image, 0, nullptr, 30);
    EXPECT_NE(irmsto(g, image, 0, nullptr, 20), thirty) << "30 > 20 + 10: a new buffer";
    void *twenty_five = irmsto(g, image, 0, nullptr, 25);
    // Byte 24 lies beyond the 20 bytes asked for next, so finding it 0 shows that the whole old
    // buffer was cleared and not merely the part in use.
    static_cast<char *>(twenty_five)[24] = 'x';
    void *reused = irmsto(g, image, 0, nullptr, 20);
    EXPECT_EQ(reused, twenty_five);
    EXPECT_EQ(static_cast<char *>(reused)[24], 0) << "zeroed first";
}

TEST_F(Records, LockedRecordsStayAndAFullLockedCacheRefuses)
{
    const irmf column{0, 0, 0, 10, 0, nullptr};
    irm_group *g = irmgcr(context, 1, &column, 1, 0);
    irmrh *a = irmrcr(g);
    ASSERT_NE(irmrlk(g, a), nullptr);
    // The new record needs the one place in the cache, and a locked record may not be swapped out.
    // Creation therefore returns null, and succeeds again after the unlock.
    EXPECT_EQ(irmrcr(g), nullptr);
    uint32_t code = 0;
    irmerr(context, &code, nullptr, nullptr);
    EXPECT_EQ(code, uint32_t(IRM_ALL_LOCKED));
    EXPECT_EQ(irmrul(g, a), 0);
    EXPECT_NE(irmrcr(g), nullptr);
}

TEST_F(Records, TheBufferFileIsPrivateAndGoneAtOnce)
{
    const irmf column{0, 0, 0, 10, 0, nullptr};
    irm_group *g = irmgcr(context, 1, &column, 1, 0);
    irmrcr(g);
    // The second record forces the first one out of the cache of one, so the file is in use by
    // now.
    irmrcr(g);
    ASSERT_GE(context->file, 0);
    struct stat info;
    // The descriptor is asked because the name is gone already: the link count is 0, and access by
    // name fails.
    ASSERT_EQ(::fstat(context->file, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_nlink, 0u) << "unlinked while open";
    EXPECT_NE(::access(context->file_name, F_OK), 0);
}

// Far more records than the write-behind buffer holds, made straight in the file and swapped
// out through the cache, read back, released, locked and made again in the freed slots: every
// record reads back as it was stored, and the file itself holds the slots' column tables.
TEST_F(Records, RecordsPastTheWriteBehindBufferReadBackAsTheyWereStored)
{
    const irmf columns[] = {{0, 0, 0, 120, 16, nullptr}, {0, 0, 0, 40, 16, nullptr}, {0, 0, 0, 80, 16, nullptr}};
    irm_group *g = irmgcr(context, 4, columns, 3, 24);
    ASSERT_NE(g, nullptr);
    // Length and bytes both follow from record and column, so check can compute the expected value
    // again and nothing has to be kept. Record 0 column 0 is empty, record 0 column 1 has 13
    // bytes, and record 1 column 2 has (7 + 26) % 100 = 33.
    auto value = [](size_t record, uint16_t column) {
        // Lengths vary with the record, and some values are empty.
        const size_t n = (record * 7 + column * 13) % (column == 1 ? 40 : 100);
        return pattern(n, unsigned(record * 3 + column));
    };
    // Each record is paired with the number it was made under, since positions in the list shift
    // when records are released.
    std::vector<std::pair<irmrh *, size_t>> live;
    size_t made = 0;
    // Makes a record in one of two ways with the same contents: straight in the file, or through
    // the cache column by column. The assertion leaves just the lambda, before the record joins
    // the list, so live holds no null.
    auto make = [&](bool straight) {
        const size_t id = made++;
        std::vector<std::vector<unsigned char>> v{value(id, 0), value(id, 1), value(id, 2)};
        irmrh *r = nullptr;
        if (straight) {
            irm_value values[3];
            // The values point into the vectors above, which live until the lambda returns. An
            // empty value is passed as length 0 with a null address.
            for (uint16_t k = 0; k < 3; ++k) values[k] = {uint32_t(v[k].size()), v[k].empty() ? nullptr : v[k].data()};
            r = irm_create_swapped(g, values);
        } else if ((r = irmrcr(g))) {
            unsigned char *image = irmrim(g, r);
            for (uint16_t k = 0; k < 3; ++k)
                if (!v[k].empty()) irmsto(g, image, k, v[k].data(), uint32_t(v[k].size()));
        }
        ASSERT_NE(r, nullptr) << "record " << id;
        live.emplace_back(r, id);
    };
    // The step sets how many records are read: check(0, 97) samples 42 of the 4000, check(0, 1)
    // reads them all.
    auto check = [&](size_t from, size_t step) {
        for (size_t i = from; i < live.size(); i += step)
            for (uint16_t k = 0; k < 3; ++k)
                ASSERT_EQ(value_of(g, live[i].first, k), value(live[i].second, k)) << "record " << live[i].second;
    };
    // About 1.3 MB of slots: several times the write-behind buffer.
    for (int i = 0; i < 4000; ++i) make(i % 10 != 0);
    ASSERT_GT(uint64_t(live.size()) * g->slot_size, uint64_t(1) << 20);
    check(0, 97);
    // Releases 1334 of the 4000. The 2000 made afterwards outnumber the freed slots, so some must
    // find room elsewhere.
    for (size_t i = 0; i < live.size(); i += 3) ASSERT_EQ(irmrrl(g, live[i].first), 0);
    std::vector<std::pair<irmrh *, size_t>> kept;
    for (size_t i = 0; i < live.size(); ++i)
        if (i % 3) kept.push_back(live[i]);
    live = kept;
    for (int i = 0; i < 2000; ++i) make(i % 4 != 0);
    // Two locks leave two of the four cache places for the full read that follows. Both records
    // are among the 2666 that were kept.
    ASSERT_NE(irmrlk(g, live[5].first), nullptr);
    ASSERT_NE(irmrlk(g, live[2500].first), nullptr);
    check(0, 1);
    EXPECT_EQ(irmrul(g, live[5].first), 0);
    EXPECT_EQ(irmrul(g, live[2500].first), 0);
    uint32_t code = 0;
    // A code of 0 shows that no call on the way left an error behind.
    irmerr(context, &code, nullptr, nullptr);
    EXPECT_EQ(code, 0u);

    // Out again, a record's first slot in the file starts with its fixed part and column table.
    irmrh *last = live.back().first;
    // Four new records fill the cache of four and push out the record that check read last. Its
    // position in the file can then be read.
    for (int i = 0; i < 4; ++i) make(false);
    ASSERT_FALSE(last->status & 2);
    ASSERT_EQ(irm_flush(context), 0);
    std::vector<unsigned char> slot(g->slot_size);
    ASSERT_EQ(::pread(context->file, slot.data(), slot.size(), last->position), ssize_t(slot.size()));
    // Four records were added behind it, so it is now the fifth from the end.
    const size_t id = live[live.size() - 5].second;
    for (uint16_t k = 0; k < 3; ++k) {
        // The column table follows the fixed part of 24 bytes, with 8 bytes per column, so column
        // 1's length is at 32. Two bytes of it are enough, because the lengths stay below 100.
        const uint32_t length = slot[24 + 8 * k] | slot[25 + 8 * k] << 8;
        EXPECT_EQ(length, value(id, k).size()) << "column " << k;
    }
    check(0, 1);
}

TEST(RecordCaches, SpareShareAndCacheSizes)
{
    const int32_t displayed[] = {10, 10, 10}, buffered[] = {0, 0, 0};
    // Three blocks that show 10 records each and buffer none get a spare share of 90. The first
    // cache below is then 10 + 90 = 100.
    const int32_t spare = ifrm_spare_share(displayed, buffered, 3);
    EXPECT_EQ(spare, 90);
    EXPECT_EQ(ifrm_cache_size(10, 0, spare, 0), 100);
    // The last argument leaves the spare share out: 10 displayed and 3 more. A buffered count of
    // 50 is taken as it is, while 11 is raised to the same 13.
    EXPECT_EQ(ifrm_cache_size(10, 0, spare, 1), 13);
    EXPECT_EQ(ifrm_cache_size(10, 50, spare, 0), 50);
    EXPECT_EQ(ifrm_cache_size(10, 11, spare, 0), 13);
    const int32_t many[] = {200, 200}, none[] = {0, 0};
    // With 200 records displayed in each of two blocks the share falls to 3, not to zero or below.
    EXPECT_EQ(ifrm_spare_share(many, none, 2), 3);
}

}  // namespace
