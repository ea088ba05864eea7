// The struct catalogue of temporary stores. Every text definition file is imported into a
// fresh temporary store, and its script registers the same few dozen structs in the same
// order each time (several hundred ROSSTRUCTS and ROSATTRIBS records, a commit after each).
// A registration is a pure function of the store's committed state and its arguments, so the
// context keeps the chain of states those registrations went through: a store found in one
// of them, asked for the registration that followed it before, is given the next state by a
// copy of its bytes instead of the inserts.
//
// Invariants:
//  1. A state is a whole unshadowed temporary store in memory: its file image and its header,
//     with no page of the store dirty in the pool, no extension block, no saved cursor.
//  2. State 0 of the chain is the state the first registration of its chain started from;
//     state i + 1 is what registration i + 1 (its key) made of state i, and it succeeded.
//  3. A store is taken to be in state i only when its image and header equal those of state
//     i byte for byte; a copy therefore never stands in for different contents. An image
//     found or put in a state is equal to it for as long as nothing writes it (its version,
//     page_io.cpp), so the registrations of one store compare only what they changed.
// Read page_store.cpp (the header and the store record) and page_io.cpp (the pool, the
// memory images) beside this file.
#include <algorithm>
#include <array>
#include <memory>
#include <cstring>
#include <new>
#include <vector>

#include "page_file.h"

namespace ros {

struct Catalogue {
    // One page of a state's image; a page equal to the one before it in the chain is the
    // same block, so a state costs only the pages its registration changed.
    using Page = std::shared_ptr<const std::array<uint8_t, PAGE>>;
    struct State {
        std::string key;  // the registration that made this state (empty for state 0)
        size_t size = 0;  // the image's length in bytes
        std::vector<Page> pages;
        uint8_t header[512];
        std::vector<int32_t> changed;  // offsets of the pages that differ from the state before
        ImageVersion seen;  // the last image known to hold this state, as it was then
    };
    std::vector<State> states;
    size_t bytes = 0;  // the pages the chain holds
};

namespace {

// States larger than this are not kept: the copy would cost more than it saves. The chain
// holds at most so many states and bytes, whatever the scripts register.
constexpr size_t kLargestState = 1 << 20;
constexpr size_t kLongestChain = 128;
constexpr size_t kChainBytes = 16 << 20;

// A store whose state can be taken or replaced: an unshadowed temporary store in memory,
// not too large, with nothing of it outside its image and header. Its changed pages are
// written into the image first: without shadowing nothing can take them back, so where they
// wait makes no difference to what the store holds.
bool settled(ut_context *ctx, roi_store *ps)
{
    if (ps->mode != 3 || ps->shadowing || ps->uncommitted || !ps->ext->empty() || !file_in_memory(ps->file) ||
        file_size(ps->file) > (int64_t)kLargestState)
        return false;
    for (const CursorSlot *c : ps->cursors)
        if (c) return false;
    return flush_store(ctx, ps) == 1;
}

// The bytes of the image's page at offset at: a whole page, or what is left of the image.
size_t page_length(size_t size, size_t at) { return std::min<size_t>(PAGE, size - at); }

bool page_equals(const Catalogue::Page &page, const uint8_t *bytes, size_t n)
{
    return std::memcmp(page->data(), bytes, n) == 0;
}

bool in_state(const roi_store *ps, Catalogue::State &s)
{
    size_t size = 0;
    const uint8_t *image = file_image_bytes(ps->file, &size);
    if (!image || size != s.size || std::memcmp(ps->header, s.header, 512) != 0) return false;
    const ImageVersion now = file_image_version(ps->file);
    if (now == s.seen) return true;
    for (size_t at = 0, i = 0; at < size; at += PAGE, ++i)
        if (!page_equals(s.pages[i], image + at, page_length(size, at))) return false;
    s.seen = now;
    return true;
}

// Takes the store's state into s, sharing every page equal to that of the state before
// (null for state 0) and noting the others as changed. A page not written since the store
// was last seen in the state before is equal without a look.
bool capture(Catalogue &c, const roi_store *ps, const Catalogue::State *before, Catalogue::State &s)
{
    size_t size = 0;
    const uint8_t *image = file_image_bytes(ps->file, &size);
    if (!image) return false;
    std::memcpy(s.header, ps->header, 512);
    s.size = size;
    s.pages.reserve((size + PAGE - 1) / PAGE);
    for (size_t at = 0, i = 0; at < size; at += PAGE, ++i) {
        const size_t n = page_length(size, at);
        if (before && i < before->pages.size() && at + n <= before->size &&
            (!file_page_written_since(ps->file, before->seen, at) || page_equals(before->pages[i], image + at, n))) {
            s.pages.push_back(before->pages[i]);
            continue;
        }
        auto page = std::make_shared<std::array<uint8_t, PAGE>>();
        std::memcpy(page->data(), image + at, n);
        std::memset(page->data() + n, 0, PAGE - n);
        s.pages.push_back(std::move(page));
        s.changed.push_back((int32_t)at);
        c.bytes += PAGE;
    }
    s.seen = file_image_version(ps->file);
    return true;
}

// Puts a store that is in the state before s into s: the image and header become s's, the
// store's pages leave the pool (they are the old state's, and clean), and the next search
// starts again at the root, as after a rollback. A root the pool has no slot for now is read
// when a walk next needs it (roifst).
bool restore(ut_context *ctx, roi_store *ps, Catalogue::State &s)
{
    std::vector<ImagePage> pages;
    pages.reserve(s.changed.size());
    for (int32_t at : s.changed) pages.push_back({at, s.pages[(size_t)at / PAGE]->data()});
    if (!file_image_replace(ps->file, s.size, pages)) return false;
    s.seen = file_image_version(ps->file);
    forget_store(ctx, ps);
    std::memcpy(ps->header, s.header, 512);
    ps->level = 0;
    ps->path_page[0] = PAGE;
    ps->path_off[0] = -1;
    ps->current = nullptr;
    ps->root = get_page(ctx, ps, PAGE, ps->kind);
    return true;
}

// Drops the states after state keep, and the bytes only they held.
void truncate_chain(Catalogue &c, size_t keep)
{
    while (c.states.size() > keep) {
        c.bytes -= c.states.back().changed.size() * PAGE;
        c.states.pop_back();
    }
}

}  // namespace

namespace {

bool take(ut_context *ctx, roi_store *ps, const std::string &registration)
{
    Library *lib = library(ctx);
    if (!lib || !settled(ctx, ps)) return false;
    if (!lib->catalogue) lib->catalogue = new (std::nothrow) Catalogue();
    if (!lib->catalogue) return false;
    auto &states = lib->catalogue->states;
    // The store's last known state, then the chain's first: a fresh store starts there.
    int at = -1;
    const int hint = ps->catalogue_at - 1;
    if (hint >= 0 && hint < (int)states.size() && in_state(ps, states[hint]))
        at = hint;
    else if (!states.empty() && in_state(ps, states[0]))
        at = 0;
    if (at >= 0 && at + 1 < (int)states.size() && states[at + 1].key == registration) {
        if (restore(ctx, ps, states[at + 1])) {
            ps->catalogue_at = at + 2;
            return true;
        }
        return false;
    }
    if (at < 0) {
        // A state not seen before starts a new chain.
        truncate_chain(*lib->catalogue, 0);
        states.emplace_back();
        if (!capture(*lib->catalogue, ps, nullptr, states[0])) {
            truncate_chain(*lib->catalogue, 0);
            return false;
        }
        at = 0;
    }
    ps->catalogue_from = at;
    return false;
}

void note(ut_context *ctx, roi_store *ps, const std::string &registration, bool made, int from)
{
    Library *lib = library(ctx);
    if (!lib || !lib->catalogue || from < 0 || !made || !settled(ctx, ps)) return;
    Catalogue &c = *lib->catalogue;
    if (from >= (int)c.states.size() || from + 1 >= (int)kLongestChain) return;
    truncate_chain(c, (size_t)from + 1);
    Catalogue::State next;
    next.key = registration;
    if (!capture(c, ps, &c.states[from], next)) return;
    if (c.bytes > kChainBytes) {
        c.bytes -= next.changed.size() * PAGE;
        return;
    }
    c.states.push_back(std::move(next));
    ps->catalogue_at = from + 2;
}

}  // namespace

// The catalogue only saves work: memory it cannot have leaves the registration to be made
// the ordinary way, and a chain it cannot finish is dropped.
bool catalogue_take(ut_context *ctx, roi_store *ps, const std::string &registration)
{
    ps->catalogue_from = -1;
    try {
        return take(ctx, ps, registration);
    } catch (const std::bad_alloc &) {
        if (Library *lib = library(ctx)) catalogue_free(lib);
        ps->catalogue_from = -1;
        return false;
    }
}

void catalogue_note(ut_context *ctx, roi_store *ps, const std::string &registration, bool made)
{
    const int from = ps->catalogue_from;
    ps->catalogue_from = -1;
    ps->catalogue_at = 0;
    try {
        note(ctx, ps, registration, made, from);
    } catch (const std::bad_alloc &) {
        if (Library *lib = library(ctx)) catalogue_free(lib);
    }
}

void catalogue_free(Library *lib)
{
    delete lib->catalogue;
    lib->catalogue = nullptr;
}

}  // namespace ros
