// The library cache's shared records, its start-up and shut-down, the hash directory with
// its growth, the allocation and recreation of handles, and the lookup of a name.
//
// Entry points: kglsgi, kglpgi, kglsmi, kglssi, kglssr, kglshu, kglilf, kglhin,
// kgl_instance_lock_ids,
// kgl_find_or_create_handle, kgl_find_handle_by_hash, kglhths, kgl_create_hash_directory,
// kgl_grow_hash_directory, kglhdal, kglhdd, kglnao, kglnaoc, kgl_free_latches.
//
// Invariants, each under the child latch of the handle's hash ((hash mod size) mod n):
//  1. A bucket is a circular list of named handles whose hash maps to it; anonymous handles
//     sit on their latch's anonymous list. The directory's count is the number of named
//     handles in its buckets.
//  2. A handle nothing holds is an unpinned recreatable chunk of the shared heap; a flush
//     hands it to kglhdd, which takes it out of its bucket.
//  3. A latch is taken only when neither its held flag nor the parent latch's is set in the
//     process's latch table, and its flag is set while it is held.
#include "library_cache.h"

#include "kernel_internal.h"
#include "library_internal.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

extern "C" {
// Entry i is used with 1 << i pages of 256 buckets and never exceeds what they hold: index 3 gives
// 2039 buckets in 8 pages, which have room for 2048. The -1 closes the table and is no size.
const int32_t kglhts[KGL_SIZE_INDEXES + 1] = {251, 509, 1021, 2039, 4093, 8191, 16381, 32749, 65521, 131071, -1};
const uint8_t kglcmx[8] = {0x0F, 0x0F, 0x07, 0x03, 0, 0, 0, 0};
// Indexed by a lock or pin mode, so a mode above 4 must be clamped before use, as kglhdd does.
const char kglmod[6] = "0NSXF";
const char kglnsp[KGL_NAMESPACES][10] = {"CRSR", "TABL/PRCD", "BODY", "TRGR", "INDX", "CLST", "OBJE", "PIPE",
                                         "?",    "?",         "?",    "?",    "?",    "?",    "?",    "?"};
}

using namespace kgl;

namespace {

// The handle classes hold the handle, its name record and this much text (the original's
// 260, 456 and 712 bytes less its 172-byte handle and name record).
constexpr uint32_t kTextRoom[3] = {88, 284, 540};
// The name record lies directly behind the handle and the texts directly behind the record, so one
// chunk holds all three.
constexpr uint32_t kHandleFixed = sizeof(kgl_handle) + sizeof(kgl_name_record);

uint32_t class_size(int c)
{
    // Rounded up to a multiple of 8, so a class may take a few bytes more than its text room;
    // kglhdal compares with this rounded size.
    return (kHandleFixed + kTextRoom[c] + 7u) & ~7u;
}

kgg_link *bucket_at(kgl_directory *d, uint32_t number)
{
    // Bucket 600 is in page 2 at position 88. The page must exist already, as nothing here tests
    // for null.
    return &d->pages[number / KGL_PAGE_BUCKETS][number % KGL_PAGE_BUCKETS];
}

uint32_t bucket_number(const kgl_directory *d, uint32_t hash)
{
    // The multiplier picks one of several runs of size buckets and hash mod size the place in the
    // run. With size 251, hash 1001 is in bucket 248 at multiplier 1 and in 1 * 251 + 248 = 499 at
    // multiplier 2.
    return (d->multiplier == 1 ? 0 : (hash % d->multiplier) * d->size) + hash % d->size;
}

int32_t latch_of(kg_context *ctx, uint32_t hash)
{
    // The multiplier stays out of this, so a handle keeps its latch for life and all handles of
    // one bucket share a latch. With size 251 and 7 latches, hash 1000 gives 247 mod 7 = 2. The
    // count is the process's own, so kglpgi must have run first.
    return static_cast<int32_t>((hash % area(ctx)->directory->size) % static_cast<uint32_t>(ctx->kgl_latch_count));
}

uint32_t pages_for(uint32_t buckets)
{
    return (buckets + KGL_PAGE_BUCKETS - 1) / KGL_PAGE_BUCKETS;
}

// Pages a growth cut short already made are kept for the next one.
void make_pages(kg_context *ctx, kgl_directory *d, uint32_t from, uint32_t to, const char *comment)
{
    for (uint32_t p = from; p < to; ++p) {
        if (d->pages[p])
            continue;
        auto *page = static_cast<kgg_link *>(
            kghalp(ctx, ctx->global->shared_heap, KGL_PAGE_BUCKETS * sizeof(kgg_link), 0, nullptr, comment));
        // The heads are set up before the page is stored in the directory, so a page found there
        // can be used at once, even after a growth that failed half way.
        for (uint32_t b = 0; b < KGL_PAGE_BUCKETS; ++b)
            empty(&page[b]);
        d->pages[p] = page;
    }
}

char *text_of(const kgl_name_record *r)
{
    return reinterpret_cast<char *>(const_cast<kgl_name_record *>(r) + 1);
}

// The bytes of a name kept in the handle: a cursor name keeps its first 512.
uint32_t kept_bytes(const kgl_name *n, uint8_t name_space)
{
    // Only name space 0 is cut; a name of 1300 bytes there keeps 512 here and leaves 788 for the
    // chain. Other name spaces keep the whole name in the handle, however long.
    return name_space == 0 && n->name_length > KGL_NAME_PIECE ? static_cast<uint32_t>(KGL_NAME_PIECE) : n->name_length;
}

bool same_part(const char *a, const char *b, size_t length)
{
    // A part of length zero may come with a null pointer, which memcmp must not be given.
    return length == 0 || std::memcmp(a, b, length) == 0;
}

// Compares from cheap to dear: hash and name space, then the lengths, then the texts. The caller
// holds the latch of the hash, which keeps the record and its chain in place.
bool matches(kg_context *ctx, const kgl_handle *h, const kgl_name *n, uint8_t name_space, uint32_t hash)
{
    const kgl_name_record *r = h->name;
    // A handle marked KGL_HANDLE_OBS never matches, so a creating lookup of its name makes a
    // second handle beside it in the same bucket.
    if ((h->flags & KGL_HANDLE_OBS) || !r || r->hash != hash || h->name_space != name_space)
        return false;
    // With a chain, name_length counts just the bytes kept in the record, so the full length has
    // to be summed.
    const uint32_t full = r->overflow ? kglnao(ctx, r, nullptr, 0) : r->name_length;
    // Each length must agree by itself: the hash runs the parts together, so name AB with owner C
    // and name A with owner BC hash alike.
    if (full != n->name_length || r->owner_length != n->owner_length || r->link_length != n->link_length ||
        r->fourth_length != n->fourth_length)
        return false;
    const char *t = text_of(r);
    if (r->overflow ? kglnaoc(ctx, r, n->name) != 0 : !same_part(t, n->name, n->name_length))
        return false;
    // Steps over the bytes kept here, not the caller's full length, because the owner follows the
    // kept part of a long name.
    t += r->name_length;
    if (!same_part(t, n->owner, n->owner_length))
        return false;
    t += n->owner_length;
    if (!same_part(t, n->link, n->link_length))
        return false;
    t += n->link_length;
    return same_part(t, n->fourth, n->fourth_length);
}

// Writes the texts in the order matches reads them: name, owner, link, fourth part, without
// separators or closing zeros. The chunk must have been sized with the same kept_bytes, or the
// copies run past its end.
void fill_name(kg_context *ctx, kgl_name_record *r, const kgl_name *n, uint8_t name_space, uint32_t hash)
{
    r->hash = hash;
    if (n->timestamp) {
        r->flags |= 1;
        std::memcpy(r->timestamp, n->timestamp, sizeof r->timestamp);
    }
    r->name_length = kept_bytes(n, name_space);
    r->owner_length = n->owner_length;
    r->link_length = n->link_length;
    r->fourth_length = n->fourth_length;
    char *t = text_of(r);
    if (r->name_length)
        std::memcpy(t, n->name, r->name_length);
    t += r->name_length;
    if (n->owner_length)
        std::memcpy(t, n->owner, n->owner_length);
    t += n->owner_length;
    if (n->link_length)
        std::memcpy(t, n->link, n->link_length);
    t += n->link_length;
    if (n->fourth_length)
        std::memcpy(t, n->fourth, n->fourth_length);
    kgl_name_chunk **tail = &r->overflow;
    // Runs only for a name that was cut: 1300 bytes make chunks of 512 and 276 after the 512 kept
    // in the record.
    for (uint32_t done = r->name_length; done < n->name_length;) {
        auto *c = static_cast<kgl_name_chunk *>(kghalf(ctx, ctx->global->shared_heap, sizeof(kgl_name_chunk), 1,
                                                       nullptr, "KGL names"));
        c->length = std::min<uint32_t>(KGL_NAME_PIECE, n->name_length - done);
        std::memcpy(c->text, n->name + done, c->length);
        // The chunk is linked only once it is filled, so an allocation that fails leaves a chain
        // of complete chunks for the clean-up. The last chunk's next is not written here; the
        // chain's end rests on zeroed memory.
        done += c->length;
        *tail = c;
        tail = &c->next;
    }
}

void init_handle(kgl_handle *h, uint8_t name_space, uint32_t flags, int32_t latch)
{
    // An empty list is a head that points to itself, so zeroed memory is not enough and each head
    // needs this before the first walk or link.
    for (kgg_link *l : {&h->chain, &h->references, &h->lock_owners, &h->lock_waiters, &h->locks_in_transit,
                        &h->pin_owners, &h->pin_waiters, &h->pins_in_transit})
        empty(l);
    h->name_space = name_space;
    h->flags |= flags;
    // kglhdd is given nothing but the handle and finds the latch through this; the lookup also
    // checks it against the latch of the bucket.
    h->latch_index = latch;
}

bool can_grow(const kgl_directory *d)
{
    // The multiplier is a byte, so doubling 128 would wrap to 0. The page table sets the other
    // limit: size 131071 fills 512 pages at multiplier 1 and cannot double, while size 251 can go
    // up to multiplier 128.
    const uint64_t buckets = 2ull * d->multiplier * d->size;
    return d->multiplier < 128 && buckets <= 0x7FFFFFFEull && pages_for(static_cast<uint32_t>(buckets)) < KGL_DIRECTORY_PAGES;
}

// Visits the anonymous handles of each latch, then the named ones bucket by bucket. It takes no
// latch itself; the caller has to keep the lists still.
template <class Visit>
void each_handle(kg_context *ctx, Visit visit)
{
    kgl_area *a = area(ctx);
    kgl_directory *d = a->directory;
    for (int32_t i = 0; i < a->latch_count; ++i)
        for (kgg_link *l = a->anonymous[i].next, *next; l != &a->anonymous[i]; l = next) {
            // Read before the visit, so that the visitor may unlink or free the handle it is
            // given.
            next = l->next;
            visit(handle_of(l));
        }
    const uint32_t buckets = d->multiplier * d->size;
    for (uint32_t b = 0; b < buckets; ++b) {
        kgg_link *head = bucket_at(d, b);
        for (kgg_link *l = head->next, *next; l != head; l = next) {
            next = l->next;
            visit(handle_of(l));
        }
    }
}

} // namespace

// Walks the buckets without looking at the directory's own count, so the two can be compared. It
// takes no latch.
uint32_t kgl::count_named_handles(kgl_directory *d)
{
    uint32_t count = 0;
    for (uint32_t b = 0; b < d->multiplier * d->size; ++b) {
        kgg_link *head = bucket_at(d, b);
        for (kgg_link *l = head->next; l != head; l = l->next)
            ++count;
    }
    return count;
}

extern "C" {

// Rotates the word left by 5 and xors in the next byte, over all parts in turn, then adds the name
// space. AB in name space 1 goes 0x41, 0x862, 0x863. The whole name counts, also the bytes of a
// cursor name that go to the chain.
uint32_t kglhths(const kgl_name *n, uint8_t name_space)
{
    uint32_t h = 0;
    auto mix = [&h](const char *text, size_t length) {
        // The cast keeps bytes above 127 from being sign-extended into the upper bits, so the hash
        // does not depend on whether char is signed.
        for (size_t i = 0; i < length; ++i)
            h = ((h << 5) | (h >> 27)) ^ static_cast<unsigned char>(text[i]);
    };
    mix(n->name, n->name_length);
    mix(n->owner, n->owner_length);
    mix(n->link, n->link_length);
    mix(n->fourth, n->fourth_length);
    return h + name_space;
}

// Makes the directory at multiplier 1 and returns its number of pages. The index is not checked
// here; kglsgi does that before it calls.
int32_t kgl_create_hash_directory(kg_context *ctx, int32_t size_index)
{
    auto *d = static_cast<kgl_directory *>(
        kghalp(ctx, ctx->global->shared_heap, sizeof(kgl_directory), 1, nullptr, "library cache"));
    d->size = static_cast<uint32_t>(kglhts[size_index]);
    d->multiplier = 1;
    const uint32_t pages = 1u << size_index;
    make_pages(ctx, d, 0, pages, "library cache");
    // Stored last, so the area never points to a directory whose pages are still being made.
    area(ctx)->directory = d;
    return static_cast<int32_t>(pages);
}

// Builds the shared area once for all processes: latches, recovery records, allocators, lists and
// at last the directory. It returns the directory's page count, or 0 after raising an error for
// arguments out of range. Each process then calls kglpgi.
int32_t kglsgi(kg_context *ctx, int32_t latches, int32_t size_index)
{
    if (latches < 1 || latches > KGL_MAX_LATCHES || size_index < 0 || size_index >= KGL_SIZE_INDEXES) {
        raise(ctx, KGL_ERR_BAD_START, 2, static_cast<uint32_t>(latches), static_cast<uint32_t>(size_index));
        return 0;
    }
    kg_global_area *g = ctx->global;
    kg_heap *shared = g->shared_heap;
    const auto n = static_cast<uint32_t>(latches);
    auto *a = static_cast<kgl_area *>(kghalp(ctx, shared, sizeof(kgl_area), 1, nullptr, "library cache"));
    g->library_cache = a;
    a->latch_count = latches;
    // The size of a latch is known only at run time from the vector, so latches are addressed by
    // byte offsets, not as an array of a type.
    const auto latch_size = static_cast<uint32_t>(ctx->vector->lc_latch_size);
    a->latches = static_cast<unsigned char *>(kghalp(ctx, shared, n * latch_size, 1, nullptr, "library cache"));
    // One block holds a record for each child latch, one for the parent at index n, and a single
    // spare slot behind them.
    a->records = static_cast<kgl_recovery_record *>(
        kghalp(ctx, shared, (n + 1) * sizeof(kgl_recovery_record) + sizeof(kgl_recovery_slot), 1, nullptr,
               "library cache"));
    a->parent_record = &a->records[n];
    a->spare_slot = reinterpret_cast<kgl_recovery_slot *>(&a->records[n + 1]);
    for (uint32_t i = n; i-- > 0;)
        ctx->vector->lc_init_latch(ctx, g->kgl_parent_latch, a->latches + i * latch_size);
    // Has to come before the first kghxrg, as the flag decides whether the allocators get names of
    // their own or all carry the common one.
    if (kg::event_level(ctx, static_cast<int32_t>(ctx->vector->lc_heap_check_event)) == 10100)
        a->flags |= KGL_AREA_NAMED_ALLOCATORS;
    const bool names = a->flags & KGL_AREA_NAMED_ALLOCATORS;
    auto name = [names](const char *own) { return names ? own : "library cache"; };
    const uint32_t plain = KGH_ALLOC_ZERO | KGH_KIND_FREEABLE;
    // Handles are recreatable and carry the callback that leads to kglhdd, so the heap can take
    // them back under pressure. Locks, pins and objects use the freeable kind above and carry no
    // such callback.
    const uint32_t handles = KGH_ALLOC_ZERO | KGH_KIND_RECREATABLE | KGH_CB_LC_HANDLE;
    a->load_lock_allocator = kghxrg(ctx, shared, sizeof(kgl_load_lock), plain, g->kgl_load_latch, name("KGL load lock"), 0);
    auto lists = [&]() {
        return static_cast<kghx_free_list **>(kghalp(ctx, shared, n * sizeof(void *), 1, nullptr, "library cache"));
    };
    a->pin_allocators = lists();
    a->lock_allocators = lists();
    a->object_allocators = lists();
    a->small_handles = lists();
    a->medium_handles = lists();
    a->large_handles = lists();
    a->anonymous_handles = lists();
    a->anonymous = static_cast<kgg_link *>(kghalp(ctx, shared, n * sizeof(kgg_link), 1, nullptr, "library cache"));
    a->further = static_cast<kgg_link *>(kghalp(ctx, shared, n * sizeof(kgg_link), 1, nullptr, "library cache"));
    for (uint32_t *&w : a->words)
        w = static_cast<uint32_t *>(kghalp(ctx, shared, n * sizeof(uint32_t), 1, nullptr, "library cache"));
    a->flags |= KGL_AREA_LOCK_IL | KGL_AREA_PIN_IL | KGL_AREA_INVALIDATION_IL;
    // Each child latch owns a full set of free lists, so work under one latch allocates without
    // touching another latch's lists.
    for (uint32_t i = 0; i < n; ++i) {
        void *owner = a->latches + i * latch_size;
        a->pin_allocators[i] = kghxrg(ctx, shared, sizeof(kgl_pin), plain, owner, name("KGL pins"), 0);
        a->lock_allocators[i] = kghxrg(ctx, shared, sizeof(kgl_lock), plain, owner, name("KGL locks"), 0);
        a->small_handles[i] = kghxrg(ctx, shared, class_size(0), handles, owner, name("KGL S handles"), 0);
        a->medium_handles[i] = kghxrg(ctx, shared, class_size(1), handles, owner, name("KGL M handles"), 0);
        a->large_handles[i] = kghxrg(ctx, shared, class_size(2), handles, owner, name("KGL L handles"), 0);
        // Without a name there is no name record, so the bare handle is the whole chunk.
        a->anonymous_handles[i] = kghxrg(ctx, shared, sizeof(kgl_handle), handles, owner, name("KGL A handles"), 0);
        a->object_allocators[i] = kghxrg(ctx, shared, sizeof(kgl_object), plain, owner, name("KGL objects"), 0);
        empty(&a->anonymous[i]);
        empty(&a->further[i]);
    }
    return kgl_create_hash_directory(ctx, size_index);
}

// Gives the process its own latch table over the shared latches, so kglsgi must have run. The
// parent latch sits at index n, which is why kgl_latch_count serves elsewhere as the parent's
// index.
void kglpgi(kg_context *ctx)
{
    kgl_area *a = area(ctx);
    const int32_t n = a->latch_count;
    auto *t = static_cast<kgl_latch_slot *>(
        kghalp(ctx, ctx->top_heap, (n + 1) * sizeof(kgl_latch_slot), 1, nullptr, "library cache"));
    const auto latch_size = static_cast<size_t>(ctx->vector->lc_latch_size);
    for (int32_t i = 0; i < n; ++i)
        t[i].latch = a->latches + i * latch_size;
    t[n].latch = ctx->global->kgl_parent_latch;
    ctx->kgl_latches = t;
    ctx->kgl_latch_count = n;
    // Kept when it exists already, so a second call does not lose the local name fetched before.
    if (!ctx->kgl_process_state)
        ctx->kgl_process_state = kghalp(ctx, ctx->top_heap, sizeof(kgl_process_state), 1, nullptr, "library cache");
}

// Only sets bits; a zero argument leaves its flag as it is and does not clear it.
void kglsmi(kg_context *ctx, int lock, int pin, int invalidation)
{
    kgl_area *a = area(ctx);
    if (lock)
        a->flags |= KGL_AREA_LOCK_IL;
    if (pin)
        a->flags |= KGL_AREA_PIN_IL;
    if (invalidation)
        a->flags |= KGL_AREA_INVALIDATION_IL;
}

void kglssi(kg_context *, void *slot)
{
    std::memset(slot, 0, 20);
}

// Clears the same 20 bytes as kglssi, but under child latch 0, so code holding that latch never
// sees them half cleared.
void kglssr(kg_context *ctx, void *slot)
{
    take_latch(ctx, 0, KGL_WHERE_SESSION);
    std::memset(slot, 0, 20);
    free_latch(ctx, 0);
}

void kgl_free_latches(kg_context *ctx, int32_t a, int32_t b)
{
    free_latch(ctx, a);
    // Both handles of an operation may hash to one latch, which must then be released once only.
    if (b != a)
        free_latch(ctx, b);
}

// Sums the kept bytes and the chunks: 512 + 512 + 276 for a name of 1300. It walks the chain, so
// the handle's latch must be held.
uint32_t kglnao(kg_context *, const kgl_name_record *r, void *, int)
{
    uint32_t length = r->name_length;
    for (const kgl_name_chunk *c = r->overflow; c; c = c->next)
        length += c->length;
    return length;
}

// Returns 0 for equal and 1 for different, with no ordering. The text's length is not passed, so
// the caller must first make sure it equals kglnao's result, as matches does.
int kglnaoc(kg_context *, const kgl_name_record *r, const char *text)
{
    if (std::memcmp(text_of(r), text, r->name_length) != 0)
        return 1;
    text += r->name_length;
    for (const kgl_name_chunk *c = r->overflow; c; c = c->next) {
        if (std::memcmp(c->text, text, c->length) != 0)
            return 1;
        text += c->length;
    }
    return 0;
}

// Doubles the number of buckets under the parent latch. The caller may hold no child latch;
// kglhdal releases them all first.
void kgl_grow_hash_directory(kg_context *ctx)
{
    kgl_area *a = area(ctx);
    kgl_directory *d = a->directory;
    const int32_t parent = ctx->kgl_latch_count;
    take_latch(ctx, parent, KGL_WHERE_PARENT);
    // Tested again under the parent latch, because another process may have grown the directory
    // since kglhdal looked.
    if (!can_grow(d)) {
        free_latch(ctx, parent);
        raise(ctx, KGL_ERR_GROWTH, 2, d->multiplier, d->size);
        return;
    }
    kgl_recovery_slot &slot = a->parent_record->slots[0];
    // The operand goes in before the code: a nonzero code tells the clean-up that the operand is
    // valid.
    slot.operands[0] = d;
    slot.code = KGL_RECOVER_GROWTH;
    const uint32_t old_buckets = d->multiplier * d->size;
    const uint32_t new_buckets = 2 * old_buckets;
    // All new pages are made before a handle moves, so a failed allocation leaves the buckets and
    // the multiplier as they were. Going from 251 to 502 buckets adds one page.
    make_pages(ctx, d, pages_for(old_buckets), pages_for(new_buckets), named(ctx) ? "KGL hash table" : "library cache");
    // Every handle leaves its bucket first, then goes to the bucket the doubled multiplier
    // gives it; its latch stays the same, as (hash mod size) does not change.
    kgg_link moving;
    empty(&moving);
    for (uint32_t b = 0; b < old_buckets; ++b) {
        kgg_link *head = bucket_at(d, b);
        while (!is_empty(head)) {
            kgg_link *l = head->next;
            unlink(l);
            link_front(&moving, l);
        }
    }
    // Must stand between the two loops: the first walks the old buckets, and bucket_number in the
    // second reads the new multiplier.
    d->multiplier = static_cast<uint8_t>(d->multiplier * 2);
    uint32_t count = 0;
    while (!is_empty(&moving)) {
        kgg_link *l = moving.next;
        unlink(l);
        link_front(bucket_at(d, bucket_number(d, handle_of(l)->name->hash)), l);
        ++count;
    }
    // Set from the handles actually moved, so the count agrees with the buckets again after each
    // growth.
    d->count = count;
    slot.code = 0;
    free_latch(ctx, parent);
}

// Allocates a handle, names it and links it in, with the child latch held on entry and on a
// successful return. When the directory had to grow it returns null with the child latches
// released, and the bucket passed in is then out of date.
kgl_handle *kglhdal(kg_context *ctx, const kgl_name *n, uint8_t name_space, uint32_t flags, kgg_link *bucket,
                    uint32_t hash, int32_t latch)
{
    if (!holds(ctx, latch)) {
        const char routine[] = "kglhdal";
        kgeasi(ctx, nullptr, KGL_ERR_NOT_LATCHED, 2, 1, 1, static_cast<int>(sizeof routine - 1), routine);
        return nullptr;
    }
    kgl_area *a = area(ctx);
    kgl_directory *d = a->directory;
    // Grows at more than two named handles per bucket on average: with 251 buckets and multiplier
    // 1, once the count has reached 503. Anonymous handles sit in no bucket and do not trigger it.
    if (n && d->count > 2u * d->multiplier * d->size && can_grow(d)) {
        // A full directory without room to grow keeps taking handles in longer buckets.
        for (int32_t i = 0; i < ctx->kgl_latch_count; ++i)
            free_latch(ctx, i);
        kgl_grow_hash_directory(ctx);
        return nullptr;
    }
    kgl_recovery_slot &slot = recovery_slot(ctx, latch);
    void *memory = nullptr;
    // Null until the chunk exists, so that a clean-up after a failed allocation finds no handle to
    // undo.
    slot.operands[0] = nullptr;
    slot.operands[1] = bucket;
    slot.code = KGL_RECOVER_HANDLE;
    kg_heap *shared = ctx->global->shared_heap;
    if (!n) {
        kghxal(ctx, a->anonymous_handles[latch], &memory, 0);
    } else {
        // Uses the same kept length as fill_name, so the chunk holds exactly what will be written.
        // A text of 100 bytes is too long for the small class and goes to the medium one.
        const uint32_t total =
            kHandleFixed + kept_bytes(n, name_space) + n->owner_length + n->link_length + n->fourth_length;
        if (total <= class_size(0)) {
            kghxal(ctx, a->small_handles[latch], &memory, 0);
            // The class flag is the only record of the free list the chunk came from; kglhdd needs
            // it to give the chunk back to the right one.
            flags |= KGL_HANDLE_SML;
        } else if (total <= class_size(1)) {
            kghxal(ctx, a->medium_handles[latch], &memory, 0);
            flags |= KGL_HANDLE_MED;
        } else if (total <= class_size(2)) {
            kghxal(ctx, a->large_handles[latch], &memory, 0);
            flags |= KGL_HANDLE_LRG;
        } else {
            // Too large for any class, so it comes straight from the heap, rounded up to 16 bytes.
            // It gets no class flag, and kglhdd takes that absence as the sign to use kghfre.
            kghalo(ctx, shared, (total + 15u) & ~15u, (total + 15u) & ~15u, nullptr, &memory,
                   KGH_ALLOC_ZERO | KGH_KIND_RECREATABLE | KGH_CB_LC_HANDLE, nullptr,
                   named(ctx) ? "KGL handles" : "library cache");
        }
    }
    auto *h = static_cast<kgl_handle *>(memory);
    init_handle(h, name_space, flags, latch);
    // From here the clean-up finds the handle: filling a long name may fail.
    slot.operands[0] = h;
    if (n) {
        h->name = reinterpret_cast<kgl_name_record *>(h + 1);
        fill_name(ctx, h->name, n, name_space, hash);
        // Comes after fill_name, because the identifiers are computed from the stored texts and
        // the chain.
        if (ctx->global->kgl_instance_locks && !(flags & KGL_HANDLE_RON))
            kgl_instance_lock_ids(h);
        // The handle enters the bucket only when its name is complete, so a walk of the bucket
        // never meets a half-filled record.
        link_front(bucket, &h->chain);
        ++d->count;
    } else {
        link_front(&a->anonymous[latch], &h->chain);
    }
    // Nothing holds the new handle yet: a flush may take it back until a lock pins it.
    kghupr(ctx, shared, h, ctx->kgl_latches[latch].latch);
    slot.code = 0;
    return h;
}

// Frees a handle at the heap's request and returns 1, or raises an error and returns 0 with the
// handle untouched. It undoes kglhdal: out of its list, name chunks freed, then the chunk back to
// where it came from.
uint32_t kglhdd(kg_context *ctx, kg_heap *, void *data)
{
    auto *h = static_cast<kgl_handle *>(data);
    const int32_t latch = h->latch_index;
    flush_latch held(ctx, latch, KGL_WHERE_HANDLE_FREE);
    auto leave = [&] { held.leave(); };
    // A nonzero code means some operation under this latch stopped half way, so the lists may be
    // inconsistent and nothing may be unlinked. The latch is left before the raise, which may not
    // come back here.
    for (const kgl_recovery_slot &s : area(ctx)->records[latch].slots)
        if (s.code) {
            leave();
            raise(ctx, KGL_ERR_RECOVERY_PENDING, 2, low32(h), s.code);
            return 0;
        }
    if (handle_held(h)) {
        kg::print(ctx, "*** KGL INTERNAL ERROR 17070 ***\n");
        // A mode without a letter in kglmod prints as 0, so a damaged handle cannot make the
        // message read outside the table.
        kg::print(ctx, "handle=%p flags=%08x lock=%c pin=%c kept=%02x\n", static_cast<void *>(h), h->flags,
                  kglmod[h->lock_mode < 5 ? h->lock_mode : 0], kglmod[h->pin_mode < 5 ? h->pin_mode : 0],
                  h->kept_heaps);
        leave();
        raise(ctx, KGL_ERR_HANDLE_HELD, 1, low32(h));
        return 0;
    }
    unlink(&h->chain);
    if (h->name) {
        // Anonymous handles were never counted, so only a named one lowers the count.
        --area(ctx)->directory->count;
        for (kgl_name_chunk *c = h->name->overflow, *next; c; c = next) {
            next = c->next;
            kghfrf(ctx, ctx->global->shared_heap, c, "KGL names");
        }
    }
    h->flags |= KGL_HANDLE_FRE;
    kgl_area *a = area(ctx);
    void *memory = h;
    // The same choice as in kglhdal, in reverse. The name is tested first because anonymous
    // handles carry no class flag.
    if (!h->name)
        kghxfr(ctx, a->anonymous_handles[latch], &memory, 0);
    else if (h->flags & KGL_HANDLE_SML)
        kghxfr(ctx, a->small_handles[latch], &memory, 0);
    else if (h->flags & KGL_HANDLE_MED)
        kghxfr(ctx, a->medium_handles[latch], &memory, 0);
    else if (h->flags & KGL_HANDLE_LRG)
        kghxfr(ctx, a->large_handles[latch], &memory, 0);
    else
        kghfre(ctx, ctx->global->shared_heap, &memory, KGH_KIND_RECREATABLE,
               named(ctx) ? "KGL handles" : "library cache");
    leave();
    return 1;
}

// Looks a name up and, unless mode is 1, creates its handle when there is none. With hash_given
// the caller supplies the hash and already holds its latch; otherwise both are done here. A handle
// is returned with its latch held.
kgl_handle *kgl_find_or_create_handle(kg_context *ctx, const kgl_name *n, uint8_t name_space, uint32_t flags,
                                      int mode, int hash_given, uint32_t hash)
{
    if (!hash_given)
        hash = kglhths(n, name_space);
    // The mask keeps the index inside the 16 rows of the statistics.
    uint32_t *counters = area(ctx)->statistics[name_space & 15];
    for (;;) {
        kgl_directory *d = area(ctx)->directory;
        const int32_t latch = latch_of(ctx, hash);
        if (!hash_given)
            take_latch(ctx, latch, KGL_WHERE_LOOKUP);
        // Worked out anew in each round, since a growth in kglhdal changes the multiplier and with
        // it the bucket.
        kgg_link *head = bucket_at(d, bucket_number(d, hash));
        kgl_handle *found = nullptr;
        for (kgg_link *l = head->next; l != head; l = l->next) {
            kgl_handle *h = handle_of(l);
            // All handles of a bucket share one latch, so a different index means a damaged handle
            // or chain, and the search stops before it trusts the name.
            if (h->latch_index != latch) {
                free_latch(ctx, latch);
                raise(ctx, KGL_ERR_WRONG_LATCH, 3, low32(h), static_cast<uint32_t>(h->latch_index),
                      static_cast<uint32_t>(latch));
                return nullptr;
            }
            if (matches(ctx, h, n, name_space, hash)) {
                found = h;
                break;
            }
        }
        // A pure search returns null too with the latch still held, and leaves the statistics
        // alone.
        if (mode == 1)
            return found;
        ++counters[KGL_GETS];
        if (found) {
            ++counters[KGL_GET_HITS];
            return found;
        }
        // The host is asked about a name only in name space 1 and mode 0. Once the flag is set it
        // stays for the next round, so the question is not repeated after a growth.
        if (mode == 0 && name_space == 1 && !(flags & KGL_HANDLE_FIX) && ctx->vector->lc_name_check &&
            ctx->vector->lc_name_check(ctx, n))
            flags |= KGL_HANDLE_FIX;
        kgl_handle *h = kglhdal(ctx, n, name_space, flags, head, hash, latch);
        // After a growth the latch is gone. A caller that took it itself gets null and must start
        // over; otherwise the loop takes the latch again and searches the larger directory.
        if (h || hash_given)
            return h;
        --counters[KGL_GETS]; // the lookup starts again and counts itself once
    }
}

// Confirms that a remembered handle is still in the cache under its hash. It returns with the
// latch held on success and released on null.
kgl_handle *kgl_find_handle_by_hash(kg_context *ctx, kgl_handle *handle, uint32_t hash)
{
    const int32_t latch = latch_of(ctx, hash);
    take_latch(ctx, latch, KGL_WHERE_BY_HASH);
    kgl_directory *d = area(ctx)->directory;
    kgg_link *head = bucket_at(d, bucket_number(d, hash));
    // The handle is compared as a bare address and read only once it was met in the bucket,
    // because it may have been freed since it was remembered.
    for (kgg_link *l = head->next; l != head; l = l->next)
        if (handle_of(l) == handle && handle->name && handle->name->hash == hash)
            return handle;
    free_latch(ctx, latch);
    return nullptr;
}

// Sets up the block's heap under the parent its flags choose: 2 the process's top heap, 4 the heap
// of the current call, neither the shared heap. If both are set, 2 wins.
void kglhin(kg_context *ctx, kgl_data_block *block, uint32_t extent_size, const char *comment)
{
    kg_heap *shared = ctx->global->shared_heap;
    kg_heap *parent = shared;
    if (block->flags & 2) {
        parent = ctx->top_heap;
    } else if (block->flags & 4) {
        const char *owner = static_cast<const char *>(*ctx->owner_cells[2]);
        // The call heap's pointer lies at a byte offset known only to the vector, so it is copied
        // out as bytes rather than read through a type.
        std::memcpy(&parent, owner + ctx->vector->lc_call_heap_field, sizeof parent);
    }
    const int32_t level = kg::event_level(ctx, static_cast<int32_t>(ctx->vector->lc_heap_check_event));
    const bool veto = ctx->vector->lc_heap_check_veto && ctx->vector->lc_heap_check_veto(ctx);
    // Levels 2 to 9999 of the event ask for page alignment unless the host vetoes it. Level 10100
    // of the same event, which kglsgi tests for, is outside this range.
    const uint32_t options = level >= 2 && level <= 9999 && !veto ? KGH_OPTION_PAGE_ALIGNED : 0;
    static const uint32_t sizes[1] = {0};
    static const uint32_t kinds[1] = {KGH_KIND_FREEABLE};
    // Only a heap under the shared heap gets the subheap callback; one in process or call memory
    // gets none.
    kghini(ctx, block->heap, extent_size, parent, KGH_ROUTINE_NONE,
           !(block->flags & 6) ? int16_t{KGH_CB_LC_SUBHEAP} : int16_t{KGH_ROUTINE_NONE}, KGH_ROUTINE_NONE, 1, sizes,
           kinds, options, comment);
}

void kgl_instance_lock_ids(kgl_handle *h)
{
    kgl_name_record *r = h->name;
    // Name space 1 gives the prefixes LB and NB; the 16 name spaces take the letters A to P.
    const char letter = static_cast<char>('A' + h->name_space);
    r->lock_prefix[0] = 'L';
    r->lock_prefix[1] = letter;
    r->pin_prefix[0] = 'N';
    r->pin_prefix[1] = letter;
    // Two independent words over the whole text (the chained rest of a cursor name too), so
    // that the identifiers of two names rarely meet; the lock and pin share them.
    uint32_t a = 0, b = 0x9E3779B9u;
    auto mix = [&](const char *text, size_t length) {
        for (size_t i = 0; i < length; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            a = ((a << 5) | (a >> 27)) ^ c;
            b = (b ^ c) * 16777619u;
        }
    };
    // The four texts lie end to end, so one pass covers them. The chain of a long name comes after
    // the fourth part, unlike in kglhths; another order would give the same name other
    // identifiers.
    mix(text_of(r), r->name_length + r->owner_length + r->link_length + r->fourth_length);
    for (const kgl_name_chunk *c = r->overflow; c; c = c->next)
        mix(c->text, c->length);
    r->lock_words[0] = r->pin_words[0] = a;
    r->lock_words[1] = r->pin_words[1] = b;
}

// Gives identifiers to the handles already in the cache; kglhdal does so for new ones while
// kgl_instance_locks is set. Anonymous handles have no record to hold them and are passed over.
void kglilf(kg_context *ctx)
{
    const int32_t parent = ctx->kgl_latch_count;
    take_latch(ctx, parent, KGL_WHERE_PARENT);
    each_handle(ctx, [](kgl_handle *h) {
        if (h->name && !(h->flags & KGL_HANDLE_RON))
            kgl_instance_lock_ids(h);
    });
    free_latch(ctx, parent);
}

// Drops the keep marks, flushes the shared heap and releases the free lists, but only if no handle
// is left. Otherwise it dumps the cache, raises an error and leaves the free lists in place.
void kglshu(kg_context *ctx)
{
    kgl_area *a = area(ctx);
    const int32_t parent = ctx->kgl_latch_count;
    take_latch(ctx, parent, KGL_WHERE_PARENT);
    each_handle(ctx, [](kgl_handle *h) {
        h->flags &= ~KGL_HANDLE_KEP;
        h->kept_heaps = 0;
    });
    // Has to be released before the flush: that calls kglhdd, which needs child latches, and these
    // are not taken while the parent is held.
    free_latch(ctx, parent);
    for (int i = 0; i < 3; ++i)
        kghfsh(ctx, ctx->global->shared_heap);
    bool left = false;
    each_handle(ctx, [&left](kgl_handle *) { left = true; });
    if (left) {
        kgldmc(ctx, 4);
        if (ctx->vector->dump)
            ctx->vector->dump(ctx, 9999);
        kgesic0(ctx, nullptr, KGL_ERR_HANDLES_LEFT);
        return;
    }
    // Comes after the check, since a remaining handle would still need its free list when kglhdd
    // frees it.
    for (int32_t i = 0; i < a->latch_count; ++i)
        for (kghx_free_list *l : {a->pin_allocators[i], a->lock_allocators[i], a->small_handles[i],
                                  a->medium_handles[i], a->large_handles[i], a->anonymous_handles[i],
                                  a->object_allocators[i]})
            kghxur(ctx, l);
    kghxur(ctx, a->load_lock_allocator);
}

} // extern "C"
