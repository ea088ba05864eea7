// The data cache on real temporary files: node sizes and B-tree splits, record layouts,
// long values, sequential and dynamic-break grouping, cursors past the last group, blobs,
// removal of the files, a full device, and a generated table walked by group against the
// same GROUP BY ... ORDER BY in SQLite.
#include "datacache/cadc.h"
#include "mm_segment.h"
#include "sosd/sca_env.h"
#include "ut_context.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Assembles the number from its low byte up, so it can read fields at any offset of a node or
// record without an aligned load. Widening each byte before the shift keeps a top byte of 0x80 or
// more out of an int's sign bit.
uint32_t get32(const unsigned char *p)
{
    return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Ties a column binding to the buffer its values pass through: a store reads the value from there
// and a fetch writes it back. The binding holds a raw pointer into the vector, so a copied Column
// would still point at the buffer of the one it was copied from. The name is kept as a pointer too
// and must outlive the Column.
struct Column {
    cadc_column binding{};
    std::vector<unsigned char> buffer;
    Column(const char *name, uint8_t type, uint32_t max)
    {
        // One byte more than the column's maximum leaves room for the terminator that set_text
        // writes: a CHAR column of 8 gets 9 bytes.
        buffer.resize(max + 1);
        binding.type = type;
        binding.name = name;
        binding.max_length = max;
        binding.value = buffer.data();
    }
    void set_int(int32_t v)
    {
        std::memcpy(buffer.data(), &v, 4);
        binding.value_length = 4;
        binding.indicator = 0;
    }
    // The text may be at most max_length bytes long; nothing here checks it. At exactly that
    // length the terminator lands in the buffer's spare byte, as with the 2000 characters of the
    // full-device test.
    void set_text(const std::string &s)
    {
        std::memcpy(buffer.data(), s.data(), s.size());
        buffer[s.size()] = 0;
        binding.value_length = static_cast<uint32_t>(s.size());
        binding.indicator = 0;
    }
    // Touches only the length and the indicator. The old bytes stay in the buffer, so null() has
    // to be asked before as_int() means anything.
    void set_null()
    {
        binding.value_length = 0;
        binding.indicator = -1;
    }
    int32_t as_int() const
    {
        int32_t v;
        std::memcpy(&v, buffer.data(), 4);
        return v;
    }
    // Takes the length from the binding rather than looking for a terminator, so the text is as
    // long as the last set or fetch says.
    std::string as_text() const { return std::string(reinterpret_cast<const char *>(buffer.data()), binding.value_length); }
    bool null() const { return binding.indicator == -1; }
};

// Makes an index key part over a column. It points at the Column's own binding, so the Column must
// outlive it. Parts with different levels form nested groups: with K1 at level 0 and K2 at level
// 1, a level-1 group is one (K1, K2) pair. The remaining fields, len among them, start at zero.
cadcbva key_of(Column &c, uint16_t level, uint16_t order = CADC_ASCENDING)
{
    cadcbva b{};
    b.column = &c.binding;
    b.order = order;
    b.zqntyp = c.binding.type;
    b.level = level;
    return b;
}

// Gives each test a context, a page pool and an empty folder for the cache's files. Members are
// built in the order written, so the folder exists before the constructor derives the two path
// prefixes from it.
struct DataCache : ::testing::Test {
    ca_context *c = caxcreate(nullptr);
    ca_page_pool *pool = scafcreate(c, 15);
    TemporaryFolder folder{"ostwick-cadc"};
    fs::path dir = folder.path();
    std::string data_prefix, index_prefix;
    cadc_file *cache = nullptr;
    DataCache()
    {
        data_prefix = (dir / "dat").string();
        index_prefix = (dir / "idx").string();
    }
    ~DataCache() override
    {
        // The cache goes first, while the pool, the context and the folder it works with still
        // exist; the folder member is destroyed only after this body. A test that destroys the
        // cache itself must set the pointer to null, or it would be destroyed twice.
        if (cache)
            cadcfdestroy(cache);
        scafdestroy(c, pool);
        caxdestroy(c);
    }
    // The vector is a parameter, so the descriptor array lives only for this call, while the
    // columns and index descriptors it points to belong to the caller. A failed ASSERT here leaves
    // only this helper; the test itself carries on.
    void create(std::vector<cadc_thread_descriptor> threads)
    {
        ASSERT_EQ(cadcftcreate(c, c, pool, data_prefix.c_str(), index_prefix.c_str(),
                               static_cast<uint16_t>(threads.size()), threads.data(), &cache),
                  0u);
    }
    // Copies a piece of the index out through the page pool. It moves the cache's own index view,
    // which is why the position is set on every call. The check is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    std::vector<unsigned char> node(uint32_t position, uint32_t size)
    {
        std::vector<unsigned char> n(size);
        cache->index_view->position = position;
        EXPECT_EQ(scafvmove(c, pool, cache->index_view, n.data(), size, 0), 0u);
        return n;
    }
    std::vector<unsigned char> data(uint32_t position, uint32_t size)
    {
        std::vector<unsigned char> n(size);
        cache->data_view->position = position;
        EXPECT_EQ(scafvmove(c, pool, cache->data_view, n.data(), size, 0), 0u);
        return n;
    }
    // Counts whatever is in the folder at this moment, so 0 stands both for files not made yet and
    // for files already removed.
    size_t files() { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); }
};

TEST_F(DataCache, FifteenthKeySplitsTheRootAtItsPlace)
{
    Column k("K", CADC_INTEGER, 4);
    cadc_column *cols[] = {&k.binding};
    cadcbva keys[] = {key_of(k, 0)};
    cadc_index_descriptor idx{CADC_RANDOM, 1, 1, keys, 0};
    create({{1, 1, cols, &idx}});
    // The data and index files are made when a page is first written back.
    EXPECT_EQ(files(), 0u);
    cadc_index *x = &cache->threads[0].indexes[0];
    EXPECT_EQ(x->root, 0u);
    // This is the node size that the calls of node() below have to pass.
    EXPECT_EQ(x->key->levsize[0], 512);
    uint16_t words[] = {1};
    // The store takes its value from the bound buffer, so the buffer is set before each call. A
    // node of this size holds 14 integer keys, which makes the fifteenth the first to need a
    // split.
    for (int v = 1; v <= 15; ++v) {
        k.set_int(v);
        ASSERT_EQ(cadcmrstr(cache, 0, words, 1, nullptr), 0u);
    }
    // The root keeps position 0 through the split: its entries move out into two leaves and it
    // becomes the internal node above them.
    auto root = node(0, 512);
    EXPECT_EQ(get32(root.data() + 48), 0u);  // internal
    EXPECT_EQ(root[24], 1);                  // one separator
    EXPECT_EQ(get32(root.data() + 16), 15u); // distinct keys
    // The child left of the separator is at byte 52 and the one right of it at byte 56, where the
    // first entry starts. Sixteen bytes into that entry a 16-bit offset, counted from the start of
    // the node, leads to the key, whose value begins 8 bytes further on.
    uint32_t left = get32(root.data() + 52), right = get32(root.data() + 56);
    const unsigned char *sep = root.data() + (root[56 + 16] | root[56 + 17] << 8) + 8;
    EXPECT_EQ(get32(sep), 8u);
    // Keys 1 to 7 stay on the left and 8 to 15 go right, so the separator 8 equals the first key
    // of the right leaf.
    auto l = node(left, 512), r = node(right, 512);
    EXPECT_EQ(l[24], 7);
    EXPECT_EQ(r[24], 8);
    // The leaves are chained both ways: byte 12 holds the position of the next node and byte 8
    // that of the previous one.
    EXPECT_EQ(get32(l.data() + 12), right);
    EXPECT_EQ(get32(r.data() + 8), left);
    EXPECT_EQ(get32(r.data() + (r[56 + 16] | r[56 + 17] << 8) + 8), 8u);

    // Every key comes back in order through a cursor.
    cadc_cursor *cur;
    ASSERT_EQ(cadcfnwcurs(cache, nullptr, 0, 0, 0, -1, &cur), 0u);
    std::vector<int> seen;
    int32_t st = 0;
    // A new cursor already stands on the first group, so rows are fetched before the first move.
    // The inner loop drains one group until end is set, then cadcmksrch with 1 steps to the next.
    // A status of -2 means there is no further group, while the call itself still returns 0.
    do {
        uint8_t end = 0;
        while (cadcmrnxt(cache, cur, 0, &end) == 0 && !end)
            seen.push_back(k.as_int());
        ASSERT_EQ(cadcmksrch(cache, cur, 0, 1, &st), 0u);
    } while (st == 0);
    EXPECT_EQ(st, -2);
    EXPECT_EQ(seen.size(), 15u);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(seen[i], i + 1);
    cadcfdestroy(cache);
    cache = nullptr;
    EXPECT_EQ(files(), 0u);
}

TEST_F(DataCache, RecordsWithoutIndexesAreLaidOutBackToBack)
{
    Column a("A", CADC_INTEGER, 4), b("B", CADC_INTEGER, 4);
    cadc_column *cols[] = {&a.binding, &b.binding};
    cadc_index_descriptor none{CADC_RANDOM, 0, 0, nullptr, 0};
    create({{2, 1, cols, &none}});
    EXPECT_EQ(cache->threads[0].index_count, 0);
    uint16_t words[] = {7};
    uint32_t pos;
    a.set_int(1);
    b.set_null();
    // The first record takes 16 bytes of header, 5 + 4 for A and 5 for the null B, 30 in all. The
    // second has both values and takes 16 + 9 + 9 = 34, which gives the 64 bytes checked in
    // data_end.
    ASSERT_EQ(cadcmrstr(cache, 0, words, 1, &pos), 0u);
    EXPECT_EQ(pos, 0u);
    a.set_int(2);
    b.set_int(3);
    ASSERT_EQ(cadcmrstr(cache, 0, words, 1, &pos), 0u);
    EXPECT_EQ(pos, 30u);  // the null column takes 5 bytes, not 9
    auto first = data(0, 16);
    EXPECT_EQ(get32(first.data()), 30u);
    // All ones mark a missing neighbour: the first record has none before it.
    EXPECT_EQ(get32(first.data() + 4), 0xFFFFFFFFu);
    EXPECT_EQ(get32(first.data() + 8), 30u);
    // The word passed to the store ends up in the record header, at byte 14.
    EXPECT_EQ(first[14], 7);
    EXPECT_EQ(cache->data_end, 30u + 34u);

    cadc_cursor *cur;
    // Index -1 opens the cursor on the thread itself, so records come in the order they were
    // stored and no index is needed.
    ASSERT_EQ(cadcfnwcurs(cache, nullptr, 0, -1, 0, -1, &cur), 0u);
    uint8_t end;
    // Puts a known value and a non-null indicator into B, so that the fetch has to set the
    // indicator itself and any write to the buffer would show.
    b.set_int(99);
    ASSERT_EQ(cadcmrnxt(cache, cur, 0, &end), 0u);
    EXPECT_EQ(a.as_int(), 1);
    EXPECT_TRUE(b.null());
    EXPECT_EQ(b.as_int(), 99);  // a null leaves the buffer as it was
    cadc_value_descriptor d;
    // Has to be taken while A still holds the first record's value. The descriptor remembers where
    // that value lies, so the load below brings back 1 although the cursor has since moved past
    // the last record.
    cadcdscds(cache, &a.binding, &d);
    ASSERT_EQ(cadcmrnxt(cache, cur, 0, &end), 0u);
    EXPECT_EQ(a.as_int(), 2);
    // Running out of records is not an error: the call returns 0 and only end tells.
    ASSERT_EQ(cadcmrnxt(cache, cur, 0, &end), 0u);
    EXPECT_EQ(end, 1);
    ASSERT_EQ(cadcdcload(&d), 0u);
    EXPECT_EQ(a.as_int(), 1);
    EXPECT_EQ(a.binding.value_position, 16u + 4 + 1);

    uint16_t count;
    uint16_t *map;
    ASSERT_EQ(cadcfginf(cache, 0, 0, &count, &map), 0u);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(map[0], 0);
    // The map comes from the context's allocator and is the caller's to release.
    c->free(c, map);
}

// One record of an integer and a long value held in a memory segment, stored in a new cache
// whose context reaches the segment's utility context.
struct LongRecord {
    DataCache &fixture;
    ut_context *ut = utcnc();
    ca_context_attributes attributes{};
    Column id{"ID", CADC_INTEGER, 4};
    cadc_column text{};
    mmmm_segment *segment = nullptr;

    LongRecord(DataCache &f, const std::vector<unsigned char> &bytes) : fixture(f)
    {
        // The mask names the attribute that caxset is to apply. The utility context is attached
        // here, before store() creates the cache, because the cache reaches the segment through
        // it.
        attributes.mask = CAX_ATTR_REM_CONTEXT;
        attributes.rem_context = ut;
        caxset(fixture.c, &attributes);
        text.type = CADC_LONG_CHAR;
        text.name = "TEXT";
        text.max_length = 100000;
        text.is_long = 1;
        uint32_t length = static_cast<uint32_t>(bytes.size());
        segment = mmmmsa(ut, length, nullptr);
        mmmmss(ut, segment, bytes.data(), 0, length);
        // For a long column the bound value is the segment's handle, not a pointer to the bytes as
        // in Column.
        text.value = segment;
        text.value_length = length;
    }
    // Creates the cache and stores the record; the caller checks the status.
    uint32_t store()
    {
        cadc_column *cols[] = {&id.binding, &text};
        cadc_index_descriptor none{CADC_RANDOM, 0, 0, nullptr, 0};
        fixture.create({{2, 1, cols, &none}});
        uint16_t words[] = {1};
        id.set_int(5);
        return cadcmrstr(fixture.cache, 0, words, 1, nullptr);
    }
    // Applies a null utility context under the mask set by the constructor. A test may call it
    // early to provoke the missing-context error; the second call from the destructor then changes
    // nothing.
    void detach_segments()
    {
        attributes.rem_context = nullptr;
        caxset(fixture.c, &attributes);
    }
    ~LongRecord()
    {
        // The order matters: the cache's context lets go of the utility context first, then the
        // segment is freed through that context while it still exists, and the context itself goes
        // last.
        detach_segments();
        mmmmsf(ut, segment);
        utcnd(ut);
    }
};

TEST_F(DataCache, LongValuesMoveInPiecesThroughTheirSegment)
{
    std::vector<unsigned char> bytes(25000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 31 + 7);
    LongRecord record(*this, bytes);
    ASSERT_NE(record.segment, nullptr);
    ASSERT_EQ(record.store(), 0u);
    // A thread with a long column has no fixed record size and no buffer for a whole record, so
    // the value has to travel in pieces.
    EXPECT_EQ(cache->threads[0].fixed_size, 0u);
    EXPECT_EQ(cache->record_buffer, nullptr);
    EXPECT_EQ(cache->data_end, 16u + 5 + 4 + 5 + 25000);
    // Wipes the segment, so the comparison below can succeed only if reading the record at
    // position 0 really brings the bytes back.
    std::vector<unsigned char> zero(25000, 0);
    mmmmss(record.ut, record.segment, zero.data(), 0, 25000);
    ASSERT_EQ(cadcdrd(cache, &cache->threads[0], 0), 0u);
    std::vector<unsigned char> back(25000);
    mmmmsg(record.ut, record.segment, back.data(), 0, 25000);
    EXPECT_EQ(back, bytes);

    record.detach_segments();
    // The same read that worked above now fails, since the context no longer leads to the
    // segment's utility context.
    EXPECT_EQ(cadcdrd(cache, &cache->threads[0], 0), CADC_ERR_NO_REM);
}

TEST_F(DataCache, StoredLongValueLoadsIntoHeapMemoryInChunks)
{
    const uint32_t length = 70000;
    std::vector<unsigned char> bytes(length);
    // The i * 131 part alone repeats every 256 bytes. Adding i / 977 makes distant stretches
    // differ, so a chunk taken from 32768 bytes too early or too late does not compare equal.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 131 + i / 977);
    LongRecord record(*this, bytes);
    ASSERT_NE(record.segment, nullptr);
    ASSERT_EQ(record.store(), 0u);
    // The record header, the integer with its prefix and the long value's prefix come first.
    const uint32_t start = 16 + 5 + 4 + 5;
    ASSERT_EQ(cache->data_end, start + length);

    ca_heap_record *heap = scahmi(c, 0);
    ASSERT_NE(heap, nullptr);
    auto *memory = static_cast<unsigned char *>(heap->allocate(c, heap, length));
    ASSERT_NE(memory, nullptr);
    // Built by hand rather than by a fetch: the value starts at byte 30 of the data, is 70000
    // bytes long, and the last field is its indicator, where -1 means null.
    cadc_value_descriptor value{cache, &record.text, 0, start, length, 0};
    // Several 32 KB chunks, the last one short, from an offset inside the first page.
    const uint32_t offset = 123;
    // Loads 69877 bytes, which is two chunks of 32768 and a last one of 4341. The destination
    // starts at memory[0] whatever the offset into the value.
    ASSERT_EQ(scadcdoleload(&value, heap, memory, offset, length - offset), 0u);
    EXPECT_EQ(0, std::memcmp(memory, bytes.data() + offset, length - offset));
    // A small range uses the loader's own buffer.
    std::memset(memory, 0, 600);
    ASSERT_EQ(scadcdoleload(&value, heap, memory, 40000, 600), 0u);
    EXPECT_EQ(0, std::memcmp(memory, bytes.data() + 40000, 600));

    // The range ends at 69990 + 11 = 70001, one byte past the value, and is refused instead of
    // being cut short.
    EXPECT_EQ(scadcdoleload(&value, heap, memory, length - 10, 11), 0x90803102u);
    cadc_value_descriptor null_value{cache, &record.text, 0, start, length, -1};
    EXPECT_EQ(scadcdoleload(&null_value, heap, memory, 0, 1), 0x90803101u);
    cadc_value_descriptor unbound{cache, nullptr, 0, start, length, 0};
    EXPECT_EQ(scadcdoleload(&unbound, heap, memory, 0, 1), 0x102A0015u);
    // This failure is also recorded in the context, where it stays until it is cleared.
    EXPECT_EQ(caxercode(c), 0x102A0015u);
    caxerclear(c);

    heap->free(c, heap, memory);
    scahmf(c, &heap);
}

TEST_F(DataCache, CreationRefusesBadIndexes)
{
    Column k("K", CADC_INTEGER, 4);
    cadc_column *cols[] = {&k.binding};
    cadcbva keys[] = {key_of(k, 0)};
    cadc_index_descriptor idx{2, 1, 1, keys, 0};
    cadc_thread_descriptor t{1, 1, cols, &idx};
    // Calls the creation function directly, since the fixture's create() insists on success. A
    // refused creation leaves the cache pointer null, so there is nothing to destroy afterwards.
    EXPECT_EQ(cadcftcreate(c, c, pool, data_prefix.c_str(), index_prefix.c_str(), 1, &t, &cache), CADC_ERR_KIND);
    EXPECT_EQ(cache, nullptr);
    Column wide("W", CADC_CHAR, 65500);
    cadc_column *wcols[] = {&wide.binding};
    cadcbva wkeys[] = {key_of(wide, 0)};
    cadc_index_descriptor widx{CADC_RANDOM, 1, 1, wkeys, 0};
    cadc_thread_descriptor wt{1, 1, wcols, &widx};
    EXPECT_EQ(cadcftcreate(c, c, pool, data_prefix.c_str(), index_prefix.c_str(), 1, &wt, &cache),
              CADC_ERR_ENTRY_SIZE);
    EXPECT_EQ(files(), 0u);
    // A thread without indexes still needs an index descriptor, one with zero counts as in the
    // back-to-back test; a null pointer is an error.
    cadc_thread_descriptor no_indexes{1, 1, cols, nullptr};
    EXPECT_EQ(cadcftcreate(c, c, pool, data_prefix.c_str(), index_prefix.c_str(), 1, &no_indexes, &cache),
              CADC_ERR_MISSING);
    // No threads at all counts as success but makes no cache, so a status of 0 alone does not mean
    // that the pointer can be used.
    EXPECT_EQ(cadcftcreate(c, c, pool, data_prefix.c_str(), index_prefix.c_str(), 0, nullptr, &cache), 0u);
    EXPECT_EQ(cache, nullptr);
}

// Level-0 values in arrival order and the groups a walk sees.
std::vector<std::pair<std::string, int>> walk_groups(DataCache &t, Column &k)
{
    std::vector<std::pair<std::string, int>> groups;
    cadc_cursor *cur;
    EXPECT_EQ(cadcfnwcurs(t.cache, nullptr, 0, 0, 0, -1, &cur), 0u);
    int32_t st = 0;
    while (st == 0) {
        uint8_t end = 0;
        int n = 0;
        std::string key;
        while (cadcmrnxt(t.cache, cur, 0, &end) == 0 && !end) {
            key = k.as_text();
            ++n;
        }
        // On an empty thread the first fetch already reports the end, so no group is recorded and
        // the list stays empty.
        if (n)
            groups.emplace_back(key, n);
        EXPECT_EQ(cadcmksrch(t.cache, cur, 0, 1, &st), 0u);
    }
    // Gives the cursor back to the cache, which can hand it out again.
    cadcffrcurs(t.cache, cur);
    return groups;
}

TEST_F(DataCache, ArrivalOrderIndexesSplitNonAdjacentEqualKeys)
{
    // A cache is made and destroyed for each kind. The two arrival-order kinds start a new group
    // whenever the key differs from the one just before, so a, a, b, a gives three groups; the
    // random kind finds the earlier a and gives two.
    for (uint16_t kind : {CADC_SEQNTL, CADC_DYNBRK, CADC_RANDOM}) {
        Column k("K", CADC_CHAR, 8);
        cadc_column *cols[] = {&k.binding};
        cadcbva keys[] = {key_of(k, 0)};
        cadc_index_descriptor idx{kind, 1, 1, keys, 0};
        create({{1, 1, cols, &idx}});
        uint16_t words[] = {1};
        for (const char *v : {"a", "a", "b", "a"}) {
            k.set_text(v);
            ASSERT_EQ(cadcmrstr(cache, 0, words, 1, nullptr), 0u);
        }
        auto groups = walk_groups(*this, k);
        if (kind == CADC_RANDOM) {
            EXPECT_EQ(groups, (std::vector<std::pair<std::string, int>>{{"a", 3}, {"b", 1}}));
        } else {
            EXPECT_EQ(groups, (std::vector<std::pair<std::string, int>>{{"a", 2}, {"b", 1}, {"a", 1}}))
                << "kind " << kind;
        }
        cadcfdestroy(cache);
        cache = nullptr;
    }
}

TEST_F(DataCache, SequentialLevelContinuesInANewNode)
{
    Column k("K", CADC_INTEGER, 4);
    cadc_column *cols[] = {&k.binding};
    cadcbva keys[] = {key_of(k, 0)};
    cadc_index_descriptor idx{CADC_SEQNTL, 1, 1, keys, 0};
    create({{1, 1, cols, &idx}});
    uint16_t words[] = {1};
    for (int v = 0; v < 40; ++v) {
        // Yields 0, -1, 2, -3 and so on. Neighbours always differ, so each of the 40 rows is a
        // group of its own, and the sequence is unsorted, so sorting the keys would show.
        k.set_int(v % 2 ? -v : v);
        ASSERT_EQ(cadcmrstr(cache, 0, words, 1, nullptr), 0u);
    }
    cadc_index *x = &cache->threads[0].indexes[0];
    // A sequential level is a chain of nodes that begins at head_nodes, not a tree under a root.
    // The head is full with 14 entries and the other 26 follow in further nodes, linked by the
    // same next and previous fields as B-tree leaves.
    auto head = node(x->head_nodes[0], 512);
    EXPECT_EQ(head[24], 14);
    uint32_t second = get32(head.data() + 12);
    EXPECT_NE(second, 0xFFFFFFFFu);
    EXPECT_EQ(get32(node(second, 512).data() + 8), x->head_nodes[0]);
    cadc_cursor *cur;
    ASSERT_EQ(cadcfnwcurs(cache, nullptr, 0, 0, 0, -1, &cur), 0u);
    int32_t st = 0, groups = 0;
    while (st == 0) {
        uint8_t end = 0;
        ASSERT_EQ(cadcmrnxt(cache, cur, 0, &end), 0u);
        ASSERT_EQ(end, 0);
        EXPECT_EQ(k.as_int(), groups % 2 ? -groups : groups);
        ++groups;
        cadcmksrch(cache, cur, 0, 1, &st);
    }
    EXPECT_EQ(groups, 40);
    EXPECT_EQ(st, -2);
}

TEST_F(DataCache, CursorsOnAnEmptyThreadDeliverNothing)
{
    Column k("K", CADC_INTEGER, 4);
    cadc_column *cols[] = {&k.binding};
    cadcbva keys[] = {key_of(k, 0)};
    cadc_index_descriptor idx{CADC_RANDOM, 1, 1, keys, 0};
    create({{1, 1, cols, &idx}});
    cadc_cursor *thread_cursor, *index_cursor;
    ASSERT_EQ(cadcfnwcurs(cache, nullptr, 0, -1, 0, -1, &thread_cursor), 0u);
    ASSERT_EQ(cadcfnwcurs(cache, nullptr, 0, 0, 0, -1, &index_cursor), 0u);
    uint8_t end = 0;
    ASSERT_EQ(cadcmrnxt(cache, thread_cursor, 0, &end), 0u);
    EXPECT_EQ(end, 1);
    // Cleared so that the 1 left by the first cursor cannot satisfy the second check.
    end = 0;
    ASSERT_EQ(cadcmrnxt(cache, index_cursor, 0, &end), 0u);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(index_cursor->key->bva[0].set, 0u);
    k.set_int(3);
    cadckey *key;
    // A search key is made by copying the cursor's key and filling its part by hand: marked as
    // set, not null, with the value and its length. The copy is the caller's to free.
    ASSERT_EQ(cadckncpy(cache, index_cursor->key, &key), 0u);
    key->bva[0].set = 1;
    std::memcpy(key->bva[0].val, k.buffer.data(), 4);
    key->bva[0].len = 4;
    key->bva[0].valnul = 0;
    cadc_cursor *keyed;
    ASSERT_EQ(cadcfnwcurs(cache, key, 0, 0, 0, -1, &keyed), 0u);
    int32_t st = 0;
    // Mode 2 looks for the cursor's key instead of stepping to the next group. A key that is
    // absent gives -1, as opposed to the -2 of a walk that has run out.
    ASSERT_EQ(cadcmksrch(cache, keyed, 0, 2, &st), 0u);
    EXPECT_EQ(st, -1);
    cadcfrky(cache, key, 1);
    // A released cursor is handed out again before a new one is made.
    cadcffrcurs(cache, index_cursor);
    cadc_cursor *again;
    ASSERT_EQ(cadcfnwcurs(cache, nullptr, 0, 0, 0, -1, &again), 0u);
    EXPECT_EQ(again, index_cursor);
}

TEST_F(DataCache, BlobsByPositionAndByKey)
{
    uint32_t p = CADC_NONE, q = CADC_NONE;
    Column k("K", CADC_INTEGER, 4);
    cadc_column *cols[] = {&k.binding};
    cadcbva keys[] = {key_of(k, 0)};
    keys[0].len = 4;
    k.set_int(0);  // a hidden integer key column always holds 4 bytes
    cadc_index_descriptor idx{CADC_RANDOM, 1, 1, keys, 0};
    create({{1, 1, cols, &idx}});
    uint32_t start = cache->data_end;
    // A position of CADC_NONE asks for a new blob and receives its place; an existing position
    // asks for a replacement. A blob takes 4 bytes plus its content, so "hello" fills 9 and the
    // next one starts right behind it.
    ASSERT_EQ(cadcmsfpblb(cache, "hello", 5, &p), 0u);
    ASSERT_EQ(cadcmsfpblb(cache, "", 0, &q), 0u);
    EXPECT_EQ(p, start);
    EXPECT_EQ(q, start + 4 + 5);
    void *blob;
    uint32_t length;
    // An empty blob is a valid one: the read succeeds with a null pointer and length 0, while
    // reading at CADC_NONE is an error.
    ASSERT_EQ(cadcmrfpblb(cache, q, &blob, &length), 0u);
    EXPECT_EQ(blob, nullptr);
    EXPECT_EQ(cadcmrfpblb(cache, CADC_NONE, &blob, &length), CADC_ERR_BLOB);
    // A longer replacement moves instead of overwriting the next blob.
    uint32_t moved = p;
    ASSERT_EQ(cadcmsfpblb(cache, "hello, world", 12, &moved), 0u);
    EXPECT_NE(moved, p);
    ASSERT_EQ(cadcmrfpblb(cache, q, &blob, &length), 0u);
    EXPECT_EQ(length, 0u);

    uint32_t seven = 7, eight = 8;
    cadc_cursor *cur = nullptr;
    // With no cursor passed in, the call makes one and returns it through the last argument; the
    // calls below reuse it.
    ASSERT_EQ(cadcmsblb(cache, nullptr, 0, 0, 1, keys, &seven, "first", 5, &cur), 0u);
    ASSERT_NE(cur, nullptr);
    uint32_t end = cache->data_end;
    ASSERT_EQ(cadcmsblb(cache, cur, 0, 0, 1, keys, &seven, "FIRST", 5, &cur), 0u);
    // A replacement of the same length is written over the old bytes, so the data does not grow.
    EXPECT_EQ(cache->data_end, end);
    ASSERT_EQ(cadcmrblb(cache, cur, 1, keys, &seven, &blob), 0u);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(std::string(static_cast<char *>(blob), 5), "FIRST");
    c->free(c, blob);
    // A key with no blob is not an error: the call returns 0 and sets the pointer to null, so
    // callers have to test the pointer.
    ASSERT_EQ(cadcmrblb(cache, cur, 1, keys, &eight, &blob), 0u);
    EXPECT_EQ(blob, nullptr);
    ASSERT_EQ(cadcmsblb(cache, cur, 0, 0, 1, keys, &seven, "a longer first", 14, &cur), 0u);
    ASSERT_EQ(cadcmrblb(cache, cur, 1, keys, &seven, &blob), 0u);
    EXPECT_EQ(std::string(static_cast<char *>(blob), 14), "a longer first");
    c->free(c, blob);
}

TEST_F(DataCache, FullDeviceFailsTheStoreAndTheCacheStaysFailed)
{
    Column k("K", CADC_INTEGER, 4), pad("P", CADC_CHAR, 2000);
    cadc_column *cols[] = {&k.binding, &pad.binding};
    cadcbva keys[] = {key_of(k, 0)};
    cadc_index_descriptor idx{CADC_RANDOM, 1, 1, keys, 0};
    create({{2, 1, cols, &idx}});
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    // The file is normally made only when a page is first written back. Asking for it now yields a
    // descriptor, which dup2 then points at /dev/full, where every write fails for lack of space.
    ca_open_file *file = scafvfile(c, cache->data_view);
    ASSERT_NE(file, nullptr);
    ASSERT_GE(dup2(full, file->descriptor), 0);
    close(full);
    uint16_t words[] = {1};
    pad.set_text(std::string(2000, 'x'));
    uint32_t rc = 0;
    int stored = 0;
    // Each row takes 16 + 5 + 4 + 5 + 2000 = 2030 bytes. Stores succeed while pages still fit in
    // the pool, and the error appears in whichever store first forces a page out.
    for (; stored < 200 && rc == 0; ++stored) {
        k.set_int(stored);
        rc = cadcmrstr(cache, 0, words, 1, nullptr);
    }
    EXPECT_EQ(rc, SCAF_ERR_WRITE);
    uint32_t end = cache->data_end;
    k.set_int(1000);
    // With the context's error cleared, the second failure has to come from what the cache itself
    // remembers. That store must not move data_end either.
    caxerclear(c);
    EXPECT_EQ(cadcmrstr(cache, 0, words, 1, nullptr), SCAF_ERR_WRITE);
    EXPECT_EQ(cache->data_end, end);
}

// Rows of a generated table stored under (k1 ascending, k2 descending) and walked group by
// group give the same (k1, k2, count) sequence as SQLite's GROUP BY ... ORDER BY with
// nulls above every value.
// Rows arriving in no order, in their key order (as a query ordered by its break columns
// delivers them, each key at or after a node's last entry) and against it: the group walk is
// SQLite's GROUP BY ... ORDER BY each time.
TEST_F(DataCache, GroupWalkMatchesSqlite)
{
    struct Drawn {
        bool null1, null2;
        std::string k1;
        int32_t k2;
        std::string payload;
    };
    std::vector<Drawn> drawn;
    // The fixed seed gives the same rows on every run. K1 has 4 + 16 + 64 = 84 possible values
    // besides null and K2 has 200, from -100 to 99, so 20000 rows repeat many keys.
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        Drawn d{};
        d.null1 = rng() % 10 == 0;
        if (!d.null1) {
            d.k1.assign(1 + rng() % 3, 'a');
            for (auto &ch : d.k1)
                ch = static_cast<char>('a' + rng() % 4);
        }
        d.null2 = rng() % 8 == 0;
        if (!d.null2)
            d.k2 = static_cast<int32_t>(rng() % 200) - 100;
        d.payload = "row " + std::to_string(i);
        drawn.push_back(d);
    }
    // The index's order: k1 ascending with nulls last, k2 descending with nulls first.
    auto before = [](const Drawn &a, const Drawn &b) {
        if (a.null1 != b.null1)
            return b.null1;
        if (!a.null1 && a.k1 != b.k1)
            return a.k1 < b.k1;
        if (a.null2 != b.null2)
            return a.null2;
        return !a.null2 && a.k2 > b.k2;
    };
    enum Arrival { kDrawn, kKeyOrder, kAgainstKeyOrder };
    for (Arrival arrival : {kDrawn, kKeyOrder, kAgainstKeyOrder}) {
        SCOPED_TRACE(arrival);
        std::vector<Drawn> rows = drawn;
        if (arrival == kKeyOrder)
            std::stable_sort(rows.begin(), rows.end(), before);
        if (arrival == kAgainstKeyOrder)
            std::stable_sort(rows.begin(), rows.end(), [&](const Drawn &a, const Drawn &b) { return before(b, a); });
        if (cache) {
            cadcfdestroy(cache);
            cache = nullptr;
        }
        sqlite3 *db;
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(k1 TEXT, k2 INTEGER, v TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
        Column k1("K1", CADC_CHAR, 12), k2("K2", CADC_INTEGER, 4), v("V", CADC_CHAR, 40);
        cadc_column *cols[] = {&k1.binding, &k2.binding, &v.binding};
        cadcbva keys[] = {key_of(k1, 0), key_of(k2, 1, CADC_DESCENDING)};
        cadc_index_descriptor idx{CADC_RANDOM, 2, 2, keys, 0};
        create({{3, 1, cols, &idx}});
        sqlite3_stmt *insert;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?)", -1, &insert, nullptr);
        uint16_t words[] = {2};
        for (const Drawn &d : rows) {
            // A statement that has been stepped must be reset before it takes new values. Bindings
            // survive the reset, so nulls are bound explicitly as well, or the previous row's
            // value would be inserted again.
            sqlite3_reset(insert);
            if (d.null1) {
                k1.set_null();
                sqlite3_bind_null(insert, 1);
            } else {
                k1.set_text(d.k1);
                sqlite3_bind_text(insert, 1, d.k1.c_str(), -1, SQLITE_TRANSIENT);
            }
            if (d.null2) {
                k2.set_null();
                sqlite3_bind_null(insert, 2);
            } else {
                k2.set_int(d.k2);
                sqlite3_bind_int(insert, 2, d.k2);
            }
            v.set_text(d.payload);
            sqlite3_bind_text(insert, 3, d.payload.c_str(), -1, SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            ASSERT_EQ(cadcmrstr(cache, 0, words, 1, nullptr), 0u);
        }
        // Statements are finalized before the database is closed, because sqlite3_close refuses
        // while one is still open.
        sqlite3_finalize(insert);

        using Row = std::tuple<std::string, std::string, int>;
        // Turns both keys into text, with a marker for null that no generated key can equal, so
        // that rows from the two sides compare directly.
        auto text = [](bool null, const std::string &s) { return null ? std::string("<null>") : s; };
        std::vector<Row> expected;
        sqlite3_stmt *q;
        // SQLite ranks nulls below every value by default, which would put them first in K1 and
        // last in K2. Both NULLS clauses are needed to match the index.
        sqlite3_prepare_v2(db,
                           "SELECT k1, k2, count(*) FROM t GROUP BY k1, k2 "
                           "ORDER BY k1 ASC NULLS LAST, k2 DESC NULLS FIRST",
                           -1, &q, nullptr);
        while (sqlite3_step(q) == SQLITE_ROW) {
            bool n1 = sqlite3_column_type(q, 0) == SQLITE_NULL, n2 = sqlite3_column_type(q, 1) == SQLITE_NULL;
            // sqlite3_column_text returns a null pointer for a null column, and a string must not
            // be built from that, hence the test of n1 first.
            expected.emplace_back(text(n1, n1 ? "" : reinterpret_cast<const char *>(sqlite3_column_text(q, 0))),
                                  text(n2, std::to_string(sqlite3_column_int(q, 1))), sqlite3_column_int(q, 2));
        }
        sqlite3_finalize(q);
        sqlite3_close(db);

        std::vector<Row> walked;
        cadc_cursor *cur;
        ASSERT_EQ(cadcfnwcurs(cache, nullptr, 0, 0, 0, -1, &cur), 0u);
        int32_t st = 0;
        while (st == 0) {
            uint8_t end = 0;
            int n = 0;
            Row row;
            // Level 1 limits the fetch to rows that share both K1 and K2. The key is noted at the
            // first row, and the count is filled in once the group is drained.
            while (cadcmrnxt(cache, cur, 1, &end) == 0 && !end) {
                if (n == 0)
                    row = Row(text(k1.null(), k1.as_text()), text(k2.null(), std::to_string(k2.as_int())), 0);
                ++n;
            }
            ASSERT_GT(n, 0);
            ASSERT_EQ(static_cast<uint32_t>(n), cur->group_count);
            std::get<2>(row) = n;
            walked.push_back(row);
            // Moves to the next K2 within the current K1. When these run out the status is -2 and
            // a move at level 0 goes on to the next K1, whose first K2 group is then read. Only a
            // -2 from level 0 ends the walk.
            ASSERT_EQ(cadcmksrch(cache, cur, 1, 1, &st), 0u);
            if (st == -2) {
                ASSERT_EQ(cadcmksrch(cache, cur, 0, 1, &st), 0u);
            }
        }
        EXPECT_EQ(st, -2);
        EXPECT_EQ(walked, expected);
        int32_t groups;
        cadc_cursor *counter;
        ASSERT_EQ(cadcfnwcurs(cache, nullptr, 0, 0, 0, -1, &counter), 0u);
        // Counts the groups of level 0, which are the distinct K1 values with null as one of them,
        // and not the (K1, K2) pairs.
        ASSERT_EQ(cadcmbcnt(cache, counter, 0, &groups), 0u);
        std::set<std::string> distinct;
        for (auto &r : expected)
            distinct.insert(std::get<0>(r));
        EXPECT_EQ(groups, static_cast<int32_t>(distinct.size()));
    }
}

}  // namespace

namespace {

TEST_F(DataCache, KeyDeletionRemovesTheGroupAndPositionsOnTheOneBefore)
{
    Column k("K", CADC_INTEGER, 4);
    cadc_column *cols[] = {&k.binding};
    cadcbva keys[] = {key_of(k, 0)};
    cadc_index_descriptor idx{CADC_RANDOM, 1, 1, keys, 0};
    create({{1, 1, cols, &idx}});
    uint16_t words[] = {1};
    // Stored out of order and with a duplicate, the rows form the groups 1, 3 and 5, the middle
    // one with two rows.
    for (int v : {5, 1, 3, 3}) {
        k.set_int(v);
        ASSERT_EQ(cadcmrstr(cache, 0, words, 1, nullptr), 0u);
    }
    cadc_cursor *cur;
    ASSERT_EQ(cadcfnwcurs(cache, nullptr, 0, 0, 0, -1, &cur), 0u);
    int32_t st;
    ASSERT_EQ(cadcmksrch(cache, cur, 0, 1, &st), 0u);  // on 3
    uint32_t found = 0;
    // Removes the whole group, both rows of 3. A found of 1 says that the cursor now stands on the
    // group before, so its key reads 1.
    ASSERT_EQ(cadcmkdel(cache, cur, 0, &found), 0u);
    EXPECT_EQ(found, 1u);
    int32_t on;
    std::memcpy(&on, cur->key->bva[0].val, 4);
    EXPECT_EQ(on, 1);
    std::vector<int> seen;
    cadc_cursor *walk;
    ASSERT_EQ(cadcfnwcurs(cache, nullptr, 0, 0, 0, -1, &walk), 0u);
    st = 0;
    while (st == 0) {
        uint8_t end = 0;
        while (cadcmrnxt(cache, walk, 0, &end) == 0 && !end)
            seen.push_back(k.as_int());
        cadcmksrch(cache, walk, 0, 1, &st);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 5}));
    // Deleting the first group leaves nothing before it to stand on.
    ASSERT_EQ(cadcfnwcurs(cache, nullptr, 0, 0, 0, -1, &walk), 0u);
    ASSERT_EQ(cadcmkdel(cache, walk, 0, &found), 0u);
    EXPECT_EQ(found, 0u);

    Column s("S", CADC_INTEGER, 4);
    cadc_column *scols[] = {&s.binding};
    cadcbva skeys[] = {key_of(s, 0)};
    cadc_index_descriptor sidx{CADC_SEQNTL, 1, 1, skeys, 0};
    cadcfdestroy(cache);
    cache = nullptr;
    create({{1, 1, scols, &sidx}});
    // The earlier cursors went with the destroyed cache, so a new one is opened. Deleting by key
    // needs a B-tree, and a sequential index refuses it even with no rows stored.
    ASSERT_EQ(cadcfnwcurs(cache, nullptr, 0, 0, 0, -1, &cur), 0u);
    EXPECT_EQ(cadcmkdel(cache, cur, 0, &found), CADC_ERR_NOT_BTREE);
}

}  // namespace

namespace {

TEST_F(DataCache, WildcardSearchAndCursorCopies)
{
    Column k("K", CADC_INTEGER, 4);
    cadc_column *cols[] = {&k.binding};
    cadcbva keys[] = {key_of(k, 0)};
    cadc_index_descriptor idx{CADC_RANDOM, 1, 1, keys, 0};
    create({{1, 1, cols, &idx}});
    cadckey *key;
    ASSERT_EQ(cadckncpy(cache, cache->threads[0].indexes[0].key, &key), 0u);
    // A wildcard part matches any key, so the search reports only whether the index holds
    // anything: -1 now, 0 once rows are stored.
    key->bva[0].wildcard = 1;
    int32_t st = 0;
    ASSERT_EQ(cadcmpksrch(cache, 0, 0, key, &st), 0u);
    EXPECT_EQ(st, -1);
    uint16_t words[] = {1};
    for (int v : {4, 4, 9}) {
        k.set_int(v);
        ASSERT_EQ(cadcmrstr(cache, 0, words, 1, nullptr), 0u);
    }
    ASSERT_EQ(cadcmpksrch(cache, 0, 0, key, &st), 0u);
    EXPECT_EQ(st, 0);
    // Turns the same key into an exact one. The index holds 4 and 9, so 5 is not found and 9 is.
    key->bva[0].wildcard = 0;
    key->bva[0].valnul = 0;
    key->bva[0].len = 4;
    for (auto [value, status] : {std::pair{5, -1}, std::pair{9, 0}}) {
        std::memcpy(key->bva[0].val, &value, 4);
        ASSERT_EQ(cadcmpksrch(cache, 0, 0, key, &st), 0u);
        EXPECT_EQ(st, status) << value;
    }
    cadcfrky(cache, key, 1);

    // A copy made right after the first fetch starts from the record just delivered.
    cadc_cursor *cur, *copy;
    ASSERT_EQ(cadcfnwcurs(cache, nullptr, 0, -1, 0, -1, &cur), 0u);
    uint8_t end;
    ASSERT_EQ(cadcmrnxt(cache, cur, 0, &end), 0u);
    ASSERT_EQ(cadcmrnxt(cache, cur, 0, &end), 0u);
    // Remembers where the second record lies. The copy has to deliver this record again, whereas
    // another fetch on the original would go on to the third.
    uint32_t second = cur->current;
    ASSERT_EQ(cadcfcpcurs(cache, cur, &copy), 0u);
    ASSERT_EQ(cadcmrnxt(cache, copy, 0, &end), 0u);
    EXPECT_EQ(copy->current, second);
    int32_t groups;
    // On a cursor opened on the thread itself the count is of records, so the two equal 4s count
    // separately and the result is 3, not 2.
    ASSERT_EQ(cadcmbcnt(cache, cur, 0, &groups), 0u);
    EXPECT_EQ(groups, 3);
}

}  // namespace
