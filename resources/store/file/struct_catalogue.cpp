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
//     i byte for byte; a copy therefore never stands in for different contents.
// Read page_store.cpp (the header and the store record) and page_io.cpp (the pool, the
// memory images) beside this file.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "page_file.h"

namespace ros {

struct Catalogue {
    struct State {
        std::string key;  // the registration that made this state (empty for state 0)
        std::vector<uint8_t> image;
        uint8_t header[512];
        std::vector<int32_t> changed;  // offsets of the pages that differ from the state before
    };
    std::vector<State> states;
};

namespace {

// States larger than this are not kept: the copy would cost more than it saves. The chain
// holds at most so many states and bytes, whatever the scripts register.
constexpr size_t kLargestState = 1 << 20;
constexpr size_t kLongestChain = 128;
constexpr size_t kChainBytes = 16 << 20;

size_t chain_bytes(const std::vector<Catalogue::State> &states)
{
    size_t n = 0;
    for (const Catalogue::State &s : states) n += s.image.size();
    return n;
}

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

bool in_state(const roi_store *ps, const Catalogue::State &s)
{
    return std::memcmp(ps->header, s.header, 512) == 0 && file_image_equals(ps->file, s.image);
}

bool capture(const roi_store *ps, Catalogue::State &s)
{
    std::memcpy(s.header, ps->header, 512);
    return file_image_copy(ps->file, &s.image);
}

// The pages in which one state's image differs from the one before it.
std::vector<int32_t> changed_pages(const std::vector<uint8_t> &before, const std::vector<uint8_t> &after)
{
    std::vector<int32_t> pages;
    for (size_t at = 0; at < after.size(); at += PAGE) {
        const size_t n = std::min<size_t>(PAGE, after.size() - at);
        if (at + n > before.size() || std::memcmp(before.data() + at, after.data() + at, n) != 0)
            pages.push_back((int32_t)at);
    }
    return pages;
}

// Puts a store that is in the state before s into s: the image and header become s's, the
// store's pages leave the pool (they are the old state's, and clean), and the next search
// starts again at the root, as after a rollback. A root the pool has no slot for now is read
// when a walk next needs it (roifst).
bool restore(ut_context *ctx, roi_store *ps, const Catalogue::State &s)
{
    if (!file_image_replace(ps->file, s.image, s.changed)) return false;
    forget_store(ctx, ps);
    std::memcpy(ps->header, s.header, 512);
    ps->level = 0;
    ps->path_page[0] = PAGE;
    ps->path_off[0] = -1;
    ps->current = nullptr;
    ps->root = get_page(ctx, ps, PAGE, ps->kind);
    return true;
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
        states.clear();
        states.emplace_back();
        if (!capture(ps, states[0])) {
            states.clear();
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
    auto &states = lib->catalogue->states;
    if (from >= (int)states.size() || from + 1 >= (int)kLongestChain) return;
    states.resize(from + 1);
    Catalogue::State next;
    next.key = registration;
    if (!capture(ps, next) || chain_bytes(states) + next.image.size() > kChainBytes) return;
    next.changed = changed_pages(states[from].image, next.image);
    states.push_back(std::move(next));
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
