// The quark table: 101 buckets (by the 8-bit string hash) of chained blocks of 32 entries,
// each entry a string owned by the table and its reference count (0: free). A block left
// without live entries goes back to the memory manager at once.
//
// A quark is the address of its entry. Because a dead quark's block may already be gone,
// every quark handed back to the table is first found by address among the table's live
// blocks (a sorted array), so a dead or foreign quark is answered, never read.
#include "ut_quark.h"

#include "ut_memory.h"

#include <algorithm>
#include <cstring>

// The record a quark points at. A count of zero marks a free slot, so `string` is valid only while
// `count` is positive.
struct ut_quark_entry {
    ut_tkstring string;
    int32_t count;
};

namespace {

constexpr uint32_t BUCKETS = 101;
constexpr int32_t BLOCK_ENTRIES = 32;
constexpr int32_t DEFAULT_CHARSET = 1;

// One chunk of a bucket's chain. `live` equals the number of entries with a positive count, which
// lets `create` skip full blocks and `utqkd` notice the last death without scanning.
struct Block {
    int32_t live;
    Block *next;
    ut_quark_entry entries[BLOCK_ENTRIES];
};

// State shared by every user of one context, kept in its quark slot. Each block is reachable
// twice, through its bucket chain for lookup by text and through `blocks` for lookup by address,
// so both must change together.
struct QuarkTable {
    ut_string_context *strings;
    Block *bucket[BUCKETS];
    int32_t use_count;
    int32_t charset;
    Block **blocks;  // every block, by address
    int32_t block_count;
    int32_t block_capacity;
};

QuarkTable *table_of(ut_context *context)
{
    return context ? static_cast<QuarkTable *>(context->slot[UT_SLOT_QUARK]) : nullptr;
}

// The string with an explicit length and a non-zero id.
ut_tkstring normalised(const QuarkTable *t, const ut_tkstring &s)
{
    // Work on a copy of the record, since the caller's is const. The text itself is shared, not
    // duplicated.
    ut_tkstring view = s;
    if (!view.text)
        view.length = 0;
    else if (view.length < 0)
        view.length = static_cast<int32_t>(std::strlen(view.text));
    // `utstdup` stores the context's charset in place of 0, so the view must carry a real id too,
    // or `matches` would compare 0 with the stored id.
    if (view.charset == 0)
        view.charset = t->charset;
    return view;
}

uint32_t bucket_of(ut_context *context, const QuarkTable *t, const ut_tkstring &s)
{
    // The hash is 0 to 255, so a value of 200 lands in bucket 99 and 255 in bucket 53. It depends
    // on the bytes alone, which keeps equal bytes under related charsets in one bucket.
    return utstha(context, t->strings, &s) % BUCKETS;
}

bool matches(ut_context *context, const QuarkTable *t, const ut_tkstring &entry, const ut_tkstring &s)
{
    // Subset either way is enough: the bytes can then be compared directly, without going through
    // the string context's comparison.
    bool related = entry.charset == s.charset || utcsiss(context, entry.charset, s.charset) ||
                   utcsiss(context, s.charset, entry.charset);
    if (related)
        return entry.length == s.length && (s.length == 0 || std::memcmp(entry.text, s.text, size_t(s.length)) == 0);
    return utstcmp(context, t->strings, &entry, &s) == 0;
}

ut_quark_entry *find(ut_context *context, const QuarkTable *t, uint32_t bucket, const ut_tkstring &s)
{
    // Free slots can lie between live ones, so each of a block's 32 entries is looked at and those
    // with count 0 are passed over.
    for (Block *b = t->bucket[bucket]; b; b = b->next)
        for (ut_quark_entry &e : b->entries)
            if (e.count > 0 && matches(context, t, e.string, s))
                return &e;
    return nullptr;
}

Block **block_slot(QuarkTable *t, const Block *b)
{
    // Gives the first position whose block address is not below `b`: the place of `b` if it is
    // listed, otherwise the place to insert it.
    return std::lower_bound(t->blocks, t->blocks + t->block_count, b,
                            [](const Block *x, const Block *y) {
                                // Comparing as integers gives a defined order between separately
                                // allocated blocks, which `<` on unrelated pointers does not
                                // promise.
                                return reinterpret_cast<uintptr_t>(x) < reinterpret_cast<uintptr_t>(y);
                            });
}

// The live entry that `q` names, with its block; null for a null, foreign or dead quark.
ut_quark_entry *live_entry(QuarkTable *t, ut_quark q, Block **owner)
{
    if (!t || !q)
        return nullptr;
    auto address = reinterpret_cast<uintptr_t>(q);
    // Finds the first block that starts above the address; the one before it is the only block
    // that could contain the quark. With blocks at 1000 and 5000, address 1200 stops at 5000 and
    // so selects 1000.
    Block **after = std::upper_bound(t->blocks, t->blocks + t->block_count, address,
                                     [](uintptr_t a, const Block *b) { return a < reinterpret_cast<uintptr_t>(b); });
    if (after == t->blocks)
        return nullptr;
    Block *b = *(after - 1);
    auto first = reinterpret_cast<uintptr_t>(b->entries);
    // The address must fall inside the entry array and on an entry boundary. If an entry took 24
    // bytes, offset 48 would be entry 2 and offset 50 would be refused.
    if (address < first || address >= first + sizeof b->entries ||
        (address - first) % sizeof(ut_quark_entry) != 0)
        return nullptr;
    // Reading the count is allowed only here, once the address is known to be an entry in a block
    // that still exists.
    if (q->count <= 0)
        return nullptr;
    *owner = b;
    return q;
}

// A new entry with count 1 holding a copy of `s`; null when memory runs out.
ut_quark_entry *create(ut_context *context, QuarkTable *t, uint32_t bucket, const ut_tkstring &s)
{
    // Free slots in existing blocks are used up first. Callers run `find` beforehand, because
    // nothing here checks whether the string is already present.
    for (Block *b = t->bucket[bucket]; b; b = b->next) {
        if (b->live >= BLOCK_ENTRIES)
            continue;
        for (ut_quark_entry &e : b->entries) {
            if (e.count > 0)
                continue;
            ut_tkstring source = s;
            // The count is still 0 if the copy fails, so the slot stays free and the block's
            // `live` remains correct.
            if (utstdup(context, t->strings, &e.string, &source) != 0)
                return nullptr;
            e.count = 1;
            b->live += 1;
            return &e;
        }
    }
    // Room in the address array is secured before the block exists, so no failure can occur once
    // the block is being linked. Capacity goes 0, 8, 16, 32 and so on.
    if (t->block_count == t->block_capacity) {
        int32_t capacity = t->block_capacity ? t->block_capacity * 2 : 8;
        void *grown = sutmmrl(context, t->blocks, sizeof(Block *) * size_t(capacity));
        if (!grown)
            return nullptr;
        // Stored at once, because the old array may have moved. If a later step fails, the larger
        // array simply stays with the table.
        t->blocks = static_cast<Block **>(grown);
        t->block_capacity = capacity;
    }
    auto *b = static_cast<Block *>(sutmmal(context, sizeof(Block)));
    if (!b)
        return nullptr;
    // Zeroing makes all 32 counts 0, that is, all entries free.
    std::memset(b, 0, sizeof *b);
    ut_tkstring source = s;
    if (utstdup(context, t->strings, &b->entries[0].string, &source) != 0) {
        sutmmfr(context, b);
        return nullptr;
    }
    b->entries[0].count = 1;
    b->live = 1;
    b->next = t->bucket[bucket];
    t->bucket[bucket] = b;
    // Shifts the blocks with higher addresses up one place to keep the array sorted, which both
    // binary searches depend on.
    Block **at = block_slot(t, b);
    std::memmove(at + 1, at, sizeof(Block *) * size_t(t->blocks + t->block_count - at));
    *at = b;
    t->block_count += 1;
    return &b->entries[0];
}

// Unlinks an empty block from its chain and from the address array, then frees it. The caller must
// already have released the strings and must pass the bucket the block hangs in.
void release_block(ut_context *context, QuarkTable *t, uint32_t bucket, Block *b)
{
    // Walking the links rather than the blocks lets the head and an inner block be removed by the
    // same assignment.
    Block **link = &t->bucket[bucket];
    while (*link && *link != b)
        link = &(*link)->next;
    if (*link)
        *link = b->next;
    Block **at = block_slot(t, b);
    std::memmove(at, at + 1, sizeof(Block *) * size_t(t->blocks + t->block_count - at - 1));
    t->block_count -= 1;
    sutmmfr(context, b);
}

}  // namespace

extern "C" int utqkst(ut_context *context, const ut_quark_desc *descriptor)
{
    if (!context)
        return UTQK_FAILED;
    if (QuarkTable *t = table_of(context)) {
        // A further start only adds a user; its descriptor is ignored and the first starter's
        // charset stays in force.
        t->use_count += 1;
        return 0;
    }
    // The table holds its own use of the memory manager, given back by `utqksh` or by the failure
    // paths below.
    if (sutmmst(context) != 0)
        return UTQK_FAILED;
    auto *t = static_cast<QuarkTable *>(sutmmal(context, sizeof(QuarkTable)));
    if (!t) {
        sutmmsh(context);
        return UTQK_OUT_OF_MEMORY;
    }
    std::memset(t, 0, sizeof *t);
    t->charset = DEFAULT_CHARSET;
    if (descriptor && (descriptor->flags & UTQK_DESC_CHARSET) && descriptor->charset)
        t->charset = descriptor->charset;
    ut_string_context_desc strings{UTST_DESC_CHARSET, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, t->charset, 1};
    // The table's strings get the same default charset as `normalised` uses, so stored ids and
    // looked-up ids agree.
    t->strings = utstcnc(context, &strings);
    if (!t->strings) {
        sutmmfr(context, t);
        sutmmsh(context);
        return UTQK_FAILED;
    }
    t->use_count = 1;
    context->slot[UT_SLOT_QUARK] = t;
    return 0;
}

extern "C" int utqksh(ut_context *context)
{
    QuarkTable *t = table_of(context);
    if (!t)
        return UTQK_FAILED;
    // Only the last user tears the table down; until then its quarks stay valid.
    if (--t->use_count > 0)
        return 0;
    for (Block *&head : t->bucket) {
        while (Block *b = head) {
            // The head moves on before the block is freed, since `next` lives inside that block.
            head = b->next;
            for (ut_quark_entry &e : b->entries)
                if (e.count > 0)
                    utstfre(context, t->strings, &e.string);
            sutmmfr(context, b);
        }
    }
    sutmmfr(context, t->blocks);
    // The string context goes after the last `utstfre` that needs it, and the memory manager's use
    // is given back last of all.
    utstcnd(context, t->strings);
    context->slot[UT_SLOT_QUARK] = nullptr;
    sutmmfr(context, t);
    sutmmsh(context);
    return 0;
}

extern "C" int utqks2q(ut_context *context, const ut_tkstring *strings, ut_quark *quarks, int32_t count,
                       int create_missing)
{
    if (count < 0 || (count > 0 && (!strings || !quarks)))
        return UTQK_BAD_ARGUMENT;
    QuarkTable *t = table_of(context);
    int status = t ? 0 : UTQK_FAILED;
    for (int32_t i = 0; i < count; ++i) {
        // After the first failure the remaining outputs are only set to null. If the second of
        // three strings is missing, the first quark keeps the reference it was given and the other
        // two are null.
        if (status != 0) {
            quarks[i] = nullptr;
            continue;
        }
        ut_tkstring view = normalised(t, strings[i]);
        uint32_t bucket = bucket_of(context, t, strings[i]);
        ut_quark_entry *e = find(context, t, bucket, view);
        if (e) {
            // Each occurrence takes a reference, so a string listed twice yields the same quark
            // twice and needs two `utqkd` calls.
            e->count += 1;
        } else if (!create_missing) {
            status = UTQK_NOT_FOUND;
        } else {
            e = create(context, t, bucket, view);
            if (!e)
                status = UTQK_OUT_OF_MEMORY;
        }
        quarks[i] = e;
    }
    return status;
}

extern "C" int utqkq2s(ut_context *context, ut_string_context *strings_context, ut_tkstring *strings,
                       const ut_quark *quarks, int32_t count)
{
    if (count < 0 || (count > 0 && (!strings || !quarks)))
        return UTQK_BAD_ARGUMENT;
    QuarkTable *t = table_of(context);
    int status = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (status == 0) {
            Block *owner;
            // Without a table this finds nothing, so a non-empty request then ends as not found.
            ut_quark_entry *e = live_entry(t, quarks[i], &owner);
            if (!e)
                status = UTQK_NOT_FOUND;
            else if (utstdup(context, strings_context, &strings[i], &e->string) != 0)
                status = UTQK_OUT_OF_MEMORY;
        }
        // Copies made before the failure stay with the caller; the failing position and those
        // after it become empty records.
        if (status != 0)
            strings[i] = ut_tkstring{nullptr, 0, 0};
    }
    return status;
}

extern "C" ut_quark utqkcp(ut_context *context, ut_quark quark)
{
    Block *owner;
    ut_quark_entry *e = live_entry(table_of(context), quark, &owner);
    if (!e)
        return nullptr;
    // The same address is returned with one more reference, to be given back by its own `utqkd`.
    e->count += 1;
    return e;
}

extern "C" int utqkd(ut_context *context, ut_quark quark)
{
    QuarkTable *t = table_of(context);
    Block *owner = nullptr;
    ut_quark_entry *e = live_entry(t, quark, &owner);
    if (!e)
        return UTQK_NOT_FOUND;
    if (--e->count > 0)
        return 0;
    // The bucket is not recorded in the block, so it is worked out from the text, which must
    // happen before that text is freed.
    uint32_t bucket = bucket_of(context, t, e->string);
    utstfre(context, t->strings, &e->string);
    // `utstfre` leaves the pointer in place, so the freed text is dropped from the slot here.
    e->string = ut_tkstring{nullptr, 0, 0};
    if (--owner->live == 0)
        release_block(context, t, bucket, owner);
    return 0;
}
