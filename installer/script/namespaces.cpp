// Symbol tables with fixed bucket counts, namespaces (bindings, interned names and owned values
// along a parent chain), variables, atoms with the reserved names, and the expansion of
// %name% references in texts.
#include "pendrax_internal.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

using namespace pendrax;

// A table without a bucket array (its allocation failed) finds and walks nothing.
struct yvsytable {
    // Also null when the bucket count is above the limit in yvstmk, so code that indexes it checks
    // it first.
    symbol_list **lists;
    // One cursor per table: two walks at the same time would disturb each other. each_node does
    // not use it.
    uint32_t walk;  // the bucket being walked
    uint32_t buckets;
};

// A link in the parent's list of children. The link is freed when either side is purged, but it
// does not own the space it points to.
struct yvnschild {
    yvnsspace *space;
    yvnschild *next;
};

// The values a namespace owns, in the order they were registered, with an index by identity:
// a script that registers tens of thousands of values (a wildcard listing) asks "owned here
// or above?" once for each, which a fixed number of buckets would answer by long chain walks.
// Value address to its slot in `order`: open addressing with linear probes, and deletion
// by moving later entries of the probe run back, so that a loop which registers and disowns
// a value on every pass allocates nothing and leaves no tombstones.
class identity_index {
public:
    bool contains(void *key) const { return find(key) != kMissing; }
    // The key must not be null, because an empty entry has a null key and would match with slot 0.
    // The probe ends because insert keeps at least a quarter of the entries empty.
    size_t find(void *key) const
    {
        if (entries_.empty())
            return kMissing;
        for (size_t i = home(key);; i = (i + 1) & mask()) {
            if (entries_[i].key == key)
                return entries_[i].slot;
            if (!entries_[i].key)
                return kMissing;
        }
    }
    // Throws std::bad_alloc when the table cannot grow; nothing has changed then.
    void insert(void *key, size_t slot)
    {
        // Keeps the table at most three quarters full. With 16 entries the twelfth key still fits
        // (48 > 48 is false), and the thirteenth doubles the table to 32. An empty table grows to
        // 16 on the first insert.
        if ((count_ + 1) * 4 > entries_.size() * 3)
            grow();
        size_t i = home(key);
        while (entries_[i].key && entries_[i].key != key)
            i = (i + 1) & mask();
        if (!entries_[i].key)
            ++count_;
        // A key that is already present keeps its entry and only gets the new slot.
        entries_[i] = {key, slot};
    }
    // An unknown key is ignored. Nothing is allocated here, so this cannot throw.
    void erase(void *key)
    {
        if (entries_.empty())
            return;
        size_t i = home(key);
        while (entries_[i].key != key) {
            if (!entries_[i].key)
                return;
            i = (i + 1) & mask();
        }
        // Backward shift: an entry further down the run moves into the hole unless its home
        // lies cyclically between the hole and itself.
        for (size_t j = (i + 1) & mask();; j = (j + 1) & mask()) {
            if (!entries_[j].key)
                break;
            const size_t h = home(entries_[j].key);
            // Both distances are cyclic, so runs that wrap past the end work too. With the hole at
            // 3 and an entry at 5, home 4 gives 1 >= 2 and the entry stays; home 3 gives 2 >= 2
            // and it moves. Moving the first one would put it before its home, where find would
            // miss it.
            if (((j - h) & mask()) >= ((j - i) & mask())) {
                entries_[i] = entries_[j];
                // The moved entry leaves a new hole at j, and the scan goes on from there to the
                // end of the run.
                i = j;
            }
        }
        entries_[i] = {};
        --count_;
    }

    // The largest size_t, which no index into the order can reach.
    static constexpr size_t kMissing = ~size_t(0);

private:
    struct entry {
        void *key = nullptr;
        size_t slot = 0;
    };
    // Works as a remainder only because the size is a power of two: 16, then doubled. Callers make
    // sure that the table is not empty.
    size_t mask() const { return entries_.size() - 1; }
    size_t home(void *key) const
    {
        // Cells are at least 8-byte aligned; Fibonacci hashing spreads neighbouring addresses.
        const uint64_t h = (uint64_t(reinterpret_cast<uintptr_t>(key)) >> 3) * 0x9E3779B97F4A7C15ull;
        // Takes the product from bit 32 up, because its low bits depend only on the low bits of
        // the address.
        return size_t(h >> 32) & mask();
    }
    void grow()
    {
        // The only step that can throw comes before the swap, which gives insert its promise to
        // change nothing on failure.
        std::vector<entry> bigger(entries_.empty() ? 16 : entries_.size() * 2);
        std::swap(entries_, bigger);
        // After the swap this is the old table. Its keys are distinct, so looking for an empty
        // entry is enough, and count_ stays as it was.
        for (const entry &e : bigger)
            if (e.key) {
                size_t i = home(e.key);
                while (entries_[i].key)
                    i = (i + 1) & mask();
                entries_[i] = e;
            }
    }
    std::vector<entry> entries_;
    size_t count_ = 0;
};

// A value held at order[slot] has an entry in the index giving that slot. Slots listed as free
// hold null, and walks over the order must skip them.
struct owned_values {
    std::vector<void *> order;   // a disowned value leaves none in its place, taken again
    std::vector<size_t> free;    // by the next value, so that a loop's values keep one size
    identity_index at;
};

struct yvnsspace {
    // Variable to value, compared by address. It owns neither: the keys belong to a names table
    // and the values to an owner's list.
    yvsytable *bindings;
    // Interned variable names, compared by text. Each name is both key and value of its node.
    yvsytable *names;
    // Null once a purge has begun, so users check it even on a live space.
    owned_values *owned;
    yvnsspace *parent;
    // The newest child comes first.
    yvnschild *children;
    // Set by yvnspg. The struct itself stays allocated until yvnsds, so a purged space can still
    // be asked and answers as if it were absent.
    uint32_t destroyed;
    // Belongs to whoever set it; a purge neither reads nor frees it.
    void *client;
};

namespace {

// The cell address modulo the bucket count and identity, as the value hash and the back end's
// equality give them, computed here because every lookup of a loop pass makes them.
uint32_t identity_hash(yvmmctx *, void *key, uint32_t buckets)
{
    // Only the low 32 bits count. Address 4096 with 31 buckets gives bucket 4, and a count of zero
    // returns the address itself instead of dividing by it.
    uint32_t address = uint32_t(reinterpret_cast<uintptr_t>(key));
    return buckets ? address % buckets : address;
}

int32_t identity_equal(yvmmctx *, void *first, void *second)
{
    return first == second;
}

// The key's bucket; none for a missing key or a table without buckets.
symbol_list *bucket(yvmmctx *context, yvsytable *table, void *key, yvsy_hash hash)
{
    if (!usable(context) || !table || !table->lists || !key)
        return nullptr;
    // A bucket array exists only for a count of at least one, so the hash function gets a usable
    // count and must return an index below it.
    return table->lists[hash(context, key, table->buckets)];
}

// The value bound to the key, and whether the key is bound at all (it may be bound to none).
void *find_value(yvmmctx *context, yvsytable *table, void *key, yvsy_hash hash, yvsy_equal equal, bool &bound)
{
    symbol_list_node *node = symbol_list_find(context, bucket(context, table, key, hash), key, equal);
    bound = node != nullptr;
    return node ? node->value : nullptr;
}

// Calls visit(node) for every node that is not emptied, bucket by bucket, leaving the walk alone.
template <typename Visit> void each_node(yvsytable *table, Visit visit)
{
    if (!table || !table->lists)
        return;
    // The next link is read after the visit, so a visitor may destroy a value but must not free
    // the node.
    for (uint32_t i = 0; i < table->buckets; ++i)
        for (symbol_list_node *node = table->lists[i]->first; node; node = node->next)
            if (node->key)
                visit(node);
}

// The gate for nearly every namespace call: a missing space and a purged one are treated alike. It
// also ends walks up the parent chain.
bool live(const yvnsspace *space)
{
    return space && !space->destroyed;
}

void *reserved(yvmmctx *context, yvsytable *table, const char *name)
{
    return yvammk(context, table, name);
}

// Gives yvsgds the shape of a destroy callback, for the atom tables.
void destroy_string(yvmmctx *context, void *string)
{
    yvsgds(context, string);
}

}  // namespace

// Looks in this space only, unlike yvnslu, which goes on to the parents. The flag separates a
// variable bound to none from an unbound one.
void *pendrax::own_binding(yvmmctx *context, yvnsspace *space, void *variable, bool &bound)
{
    bound = false;
    return live(space) ? find_value(context, space->bindings, variable, identity_hash, identity_equal, bound) : nullptr;
}

// Ends the ownership without destroying the value. Only the given space is searched, so a value
// owned by a parent gives false.
bool pendrax::disown(yvmmctx *context, yvnsspace *space, yvvl value)
{
    if (!usable(context) || !live(space) || !space->owned || !value)
        return false;
    const size_t slot = space->owned->at.find(value);
    if (slot == identity_index::kMissing)
        return false;
    // The slot is emptied rather than removed, because removal would shift the later values and
    // make their indexed slots wrong.
    space->owned->order[slot] = nullptr;
    try {
        space->owned->free.push_back(slot);
    } catch (const std::bad_alloc &) {
        // the slot stays empty for good
    }
    space->owned->at.erase(value);
    return true;
}

extern "C" {

// Null means that no table was made at all. A table whose buckets are missing is still returned:
// it accepts every call but holds nothing.
yvsytable *yvstmk(yvmmctx *context, uint32_t buckets)
{
    if (!usable(context) || buckets == 0)
        return nullptr;
    auto *table = static_cast<yvsytable *>(std::malloc(sizeof(yvsytable)));
    if (!table)
        return nullptr;
    *table = yvsytable{nullptr, 0, buckets};
    // The bucket array's byte size is a 16-bit quantity: a larger count would not wrap into a
    // short array, it gives a table without buckets.
    if (buckets > 16383)
        return table;
    auto *lists = static_cast<symbol_list **>(std::malloc(buckets * sizeof(symbol_list *)));
    for (uint32_t i = 0; lists && i < buckets; ++i) {
        lists[i] = symbol_list_make(context);
        if (!lists[i]) {
            // If bucket 3 fails, buckets 2, 1 and 0 are destroyed. The counter then wraps and
            // returns to 0 in the outer loop, which ends because lists is null.
            while (i-- > 0)
                symbol_list_destroy(context, lists[i], nullptr);
            std::free(lists);
            lists = nullptr;
        }
    }
    table->lists = lists;
    return table;
}

// Where a node's key and value are the same object, as yvstin stores them, only one of the two
// callbacks may be given, or the object would be destroyed twice.
void yvstds(yvmmctx *context, yvsytable *table, yvsy_destroy destroy_key, yvsy_destroy destroy_value)
{
    if (!usable(context) || !table)
        return;
    // Values go first, while the nodes that lead to them still exist.
    if (destroy_value)
        each_node(table, [&](symbol_list_node *node) { destroy_value(context, node->value); });
    for (uint32_t i = 0; table->lists && i < table->buckets; ++i)
        symbol_list_destroy(context, table->lists[i], destroy_key);
    std::free(table->lists);
    std::free(table);
}

// Returns the stored key, not the one passed in. Interning relies on this: an equal text leads to
// the one held object.
void *yvstlk(yvmmctx *context, yvsytable *table, void *key, yvsy_hash hash, yvsy_equal equal)
{
    return symbol_list_find_key(context, bucket(context, table, key, hash), key, equal);
}

// Callers that must tell a missing key from one bound to null use find_value instead.
void *yvstlu(yvmmctx *context, yvsytable *table, void *key, yvsy_hash hash, yvsy_equal equal)
{
    return symbol_list_find_value(context, bucket(context, table, key, hash), key, equal);
}

// Returns the key held by the node, or null when nothing was bound, for instance because the table
// has no buckets.
void *yvstbn(yvmmctx *context, yvsytable *table, void *key, void *value, yvsy_hash hash, yvsy_equal equal,
             yvsy_destroy destroy)
{
    symbol_list_node *node = symbol_list_bind(context, bucket(context, table, key, hash), key, value, equal, destroy);
    return node ? node->key : nullptr;
}

// Atoms and variable names rest on this: equal names give one object, compared by identity.
void *yvstin(yvmmctx *context, yvsytable *table, void *key, yvsy_hash hash, yvsy_equal equal, yvsy_destroy destroy)
{
    if (void *held = yvstlk(context, table, key, hash, equal)) {
        // The caller hands over its key: a duplicate is destroyed in favour of the held one.
        // Passing in the held object itself must not destroy it.
        if (destroy && held != key)
            destroy(context, key);
        return held;
    }
    // On null nothing was stored and the key still belongs to the caller, who has to free it.
    return yvstbn(context, table, key, key, hash, equal, nullptr);
}

int32_t yvstub(yvmmctx *context, yvsytable *table, void *key, yvsy_hash hash, yvsy_equal equal, yvsy_destroy destroy)
{
    return symbol_list_unbind(context, bucket(context, table, key, hash), key, equal, destroy) != nullptr;
}

// Rewinds the first bucket only; yvstyd rewinds each later one when it gets there.
void yvstrs(yvmmctx *context, yvsytable *table)
{
    if (!usable(context) || !table || !table->lists)
        return;
    table->walk = 0;
    symbol_list_rewind(context, table->lists[0]);
}

// Gives one item per call, values if the flag is nonzero and keys otherwise. Call yvstrs first, as
// the cursor may stand where an earlier walk was left.
void *yvstyd(yvmmctx *context, yvsytable *table, int32_t values)
{
    if (!usable(context) || !table || !table->lists)
        return nullptr;
    for (;;) {
        if (void *found = symbol_list_next(context, table->lists[table->walk], values != 0))
            return found;
        if (++table->walk >= table->buckets) {
            // The end of the walk puts the cursor back at the start, so the call after the final
            // null begins a new round.
            yvstrs(context, table);
            return nullptr;
        }
        symbol_list_rewind(context, table->lists[table->walk]);
    }
}

// The bucket count applies to both tables. The result is null if any part could not be made, and
// the parent is then unchanged.
yvnsspace *yvnsmk(yvmmctx *context, yvnsspace *parent, uint32_t buckets)
{
    auto *space = static_cast<yvnsspace *>(std::calloc(1, sizeof(yvnsspace)));
    if (!space)
        return nullptr;
    space->bindings = yvstmk(context, buckets);
    space->names = yvstmk(context, buckets);
    space->owned = new (std::nothrow) owned_values;
    // The link is allocated before anything is attached, so that joining the parent's list below
    // cannot fail.
    auto *child = parent ? static_cast<yvnschild *>(std::malloc(sizeof(yvnschild))) : nullptr;
    if (!space->bindings || !space->names || !space->owned || (parent && !child)) {
        std::free(child);
        // yvstds and delete accept null, so the parts need no separate checks whichever of them is
        // missing.
        yvstds(context, space->bindings, nullptr, nullptr);
        yvstds(context, space->names, nullptr, nullptr);
        delete space->owned;
        std::free(space);
        return nullptr;
    }
    space->parent = parent;
    if (parent) {
        *child = yvnschild{space, parent->children};
        parent->children = child;
    }
    return space;
}

// Empties the space but keeps the struct, so that pointers to it still find the destroyed mark. A
// second call does nothing. Without a callback, the names or values are left to the caller.
void yvnspg(yvmmctx *context, yvnsspace *space, yvsy_destroy destroy_name, yvsy_destroy destroy_value)
{
    if (!live(space))
        return;
    // No callbacks here: names are freed through the names table and values through the owned
    // list, and either may be bound more than once.
    yvstds(context, space->bindings, nullptr, nullptr);
    yvstds(context, space->names, destroy_name, nullptr);
    if (owned_values *owned = space->owned) {
        // the values go in the order they came, the oldest first
        space->owned = nullptr;
        if (destroy_value)
            for (void *value : owned->order)
                if (value)
                    destroy_value(context, value);
        delete owned;
    }
    space->bindings = space->names = nullptr;
    if (space->parent) {
        // Walking the address of each link lets the first child and later ones be removed in the
        // same way.
        for (yvnschild **link = &space->parent->children; *link; link = &(*link)->next) {
            if ((*link)->space == space) {
                yvnschild *gone = *link;
                *link = gone->next;
                std::free(gone);
                break;
            }
        }
    }
    // Children are not purged with their parent. They become roots, and their lookups end at
    // themselves from now on.
    for (yvnschild *child = space->children; child;) {
        yvnschild *next = child->next;
        child->space->parent = nullptr;
        std::free(child);
        child = next;
    }
    space->children = nullptr;
    space->destroyed = 1;
}

// Also works after a separate yvnspg, whose second run returns at once, leaving just the struct to
// free.
void yvnsds(yvmmctx *context, yvnsspace *space, yvsy_destroy destroy_name, yvsy_destroy destroy_value)
{
    if (!space)
        return;
    yvnspg(context, space, destroy_name, destroy_value);
    std::free(space);
}

// The nearest binding wins, and one bound to null ends the search too, hiding any value further
// up.
yvvl yvnslu(yvmmctx *context, yvnsspace *space, void *variable)
{
    for (; live(space); space = space->parent) {
        bool bound;
        void *value = find_value(context, space->bindings, variable, identity_hash, identity_equal, bound);
        if (bound)
            return value;
    }
    return nullptr;
}

void yvnsbn(yvmmctx *context, yvnsspace *space, void *variable, yvvl value)
{
    // Registered before it is bound. A value that is already owned here or above keeps its owner.
    yvnsao(context, space, value);
    if (live(space))
        yvstbn(context, space->bindings, variable, value, identity_hash, identity_equal, nullptr);
}

// Removes the binding in this space only. The value stays owned, and a binding in a parent becomes
// visible again.
void yvnsub(yvmmctx *context, yvnsspace *space, void *variable)
{
    if (live(space))
        yvstub(context, space->bindings, variable, identity_hash, identity_equal, nullptr);
}

// Returns 1 only if this space or a parent already owned the value. Zero covers both a fresh
// registration and a refusal, so it does not prove that the space has taken the value.
int32_t yvnsao(yvmmctx *context, yvnsspace *space, yvvl value)
{
    if (!live(space) || is_immediate(value) || is_boxed(value))
        return 0;
    if (yvnswh(context, space, value))
        return 1;
    if (!space->owned)
        return 0;
    owned_values &owned = *space->owned;
    try {
        if (!owned.free.empty()) {
            size_t slot = owned.free.back();
            // The insert may throw, so it comes before the slot is taken off the free list; on
            // failure all three parts still agree. A reused slot also gives the value that slot's
            // place in the order of destruction.
            owned.at.insert(value, slot);
            owned.free.pop_back();
            owned.order[slot] = value;
        } else {
            // Here the slot must exist before it can be indexed, so a failed insert takes it back.
            owned.order.push_back(value);
            try {
                owned.at.insert(value, owned.order.size() - 1);
            } catch (const std::bad_alloc &) {
                owned.order.pop_back();
            }
        }
    } catch (const std::bad_alloc &) {
        // not registered: the value stays its maker's
    }
    return 0;
}

// Returns the nearest space on the chain that owns the value, starting with the given one.
yvnsspace *yvnswh(yvmmctx *, yvnsspace *space, yvvl value)
{
    for (; live(space); space = space->parent)
        if (space->owned && value && space->owned->at.contains(value))
            return space;
    return nullptr;
}

yvnsspace *yvnsgp(yvmmctx *, yvnsspace *space)
{
    return live(space) ? space->parent : nullptr;
}

// Gives the one object that stands for a name, so that bindings can compare addresses. A name held
// by a parent is reused, which lets a child find the parent's binding; a name first made in a
// child is not seen by its parents.
void *yvvrmk(yvmmctx *context, yvnsspace *space, const char *name)
{
    if (!usable(context) || !live(space))
        return nullptr;
    void *fresh = yvsgmk(context, name);
    if (!fresh)
        return nullptr;
    for (yvnsspace *at = space; live(at); at = at->parent) {
        if (void *held = yvstlk(context, at->names, fresh, yvsghs, yvsgsm)) {
            yvsgds(context, fresh);
            return held;
        }
    }
    if (!yvstbn(context, space->names, fresh, fresh, yvsghs, yvsgsm, nullptr)) {
        // Nothing was stored, so the new string has no other owner and is freed here.
        yvsgds(context, fresh);
        return nullptr;
    }
    return fresh;
}

// Variables belong to the names table of a space and go when it is purged, so destroying a single
// one must do nothing.
void yvvrds(yvmmctx *, void *) {}

// Takes the name from a string value and interns it in the given space. An immediate value has no
// name and gives null.
void *yvvrcp(yvmmctx *context, yvnsspace *space, void *string)
{
    const char *name = is_immediate(string) ? nullptr : yvsgrd(context, yvvlgd(context, string));
    return name ? yvvrmk(context, space, name) : nullptr;
}

void *yvvrms(yvmmctx *context, yvnsspace *space, void *string) { return yvvrcp(context, space, string); }
// A variable is its own name string, so no conversion or copy is made and the caller gets no new
// object to free.
void *yvvr2s(yvmmctx *, void *variable) { return variable; }
// Must agree with the hash the bindings use, which is why it calls the same function.
uint32_t yvvrhs(yvmmctx *context, void *variable, uint32_t buckets) { return identity_hash(context, variable, buckets); }
int32_t yvvreq(yvmmctx *, void *first, void *second) { return first == second; }
uint32_t yvvrwl(yvmmctx *context, void *variable) { return yvsgwd(context, variable, 0); }
int32_t yvvrwr(yvmmctx *context, yvflstream *stream, void *variable, uint32_t width, uint32_t)
{
    return yvsgwr(context, stream, variable, width, 0);
}
// Returns the length without the terminator. An immediate value gets a fixed placeholder of 6
// characters, which takes 7 bytes of the buffer.
uint32_t yvvrup(yvmmctx *context, void *variable, char *buffer)
{
    if (is_immediate(variable)) {
        std::strcpy(buffer, "%VRVD%");
        return 6;
    }
    return yvsgup(context, variable, buffer);
}

}  // extern "C"

// Unlike yvvrmk this never adds a name: the probe serves only the comparison by text and is freed
// again. Null means that no space on the chain knows the name.
void *pendrax::find_variable(yvmmctx *context, yvnsspace *space, const char *name)
{
    void *probe = yvsgmk(context, name);
    void *found = nullptr;
    for (; probe && !found && live(space); space = space->parent)
        found = yvstlk(context, space->names, probe, yvsghs, yvsgsm);
    yvsgds(context, probe);
    return found;
}

// Covers the space's own bindings, not those of its parents. It does not move the cursor used by
// yvnsyd, so it may run during such a walk.
void pendrax::for_each_binding(yvmmctx *, yvnsspace *space, const std::function<void(void *, void *)> &visit)
{
    if (live(space))
        each_node(space->bindings, [&](symbol_list_node *node) { visit(node->key, node->value); });
}

extern "C" {

void *yvammk(yvmmctx *context, yvsytable *table, const char *name)
{
    if (!usable(context) || !table)
        return nullptr;
    void *fresh = yvsgmk(context, name);
    if (!fresh)
        return nullptr;
    // When the name is already held, this call destroys the new string, so it must not be used
    // after the comparison below.
    void *atom = yvstin(context, table, fresh, yvsghs, yvsgsm, destroy_string);
    if (!atom) {
        yvsgds(context, fresh);
        return nullptr;
    }
    if (atom != fresh)
        return atom;
    // Only a newly stored string is marked as an atom; a held one was marked when it was first
    // made here.
    return yvmhtg1(context, YVVL_ATOM, fresh, 0);
}

namespace {
int32_t is_reserved(yvmmctx *context, yvsytable *table, void *atom, const char *name)
{
    // Asking adds the reserved name to the table if it is not there yet. The null test comes first
    // because yvammk can return null too, and two nulls must not count as a match.
    return atom != nullptr && atom == yvammk(context, table, name);
}
}  // namespace

// This and the next three tests compare addresses, so the atom must come from the same table.
int32_t yvamis(yvmmctx *context, yvsytable *table, void *atom) { return is_reserved(context, table, atom, "{RESTART}"); }
int32_t yvamir(yvmmctx *context, yvsytable *table, void *atom) { return is_reserved(context, table, atom, "{RETURN}"); }
int32_t yvami1(yvmmctx *context, yvsytable *table, void *atom) { return is_reserved(context, table, atom, "{GB1}"); }
int32_t yvami2(yvmmctx *context, yvsytable *table, void *atom) { return is_reserved(context, table, atom, "{GB2}"); }

uint32_t yvnshs(yvmmctx *context, void *name_space, uint32_t buckets) { return identity_hash(context, name_space, buckets); }
int32_t yvnseq(yvmmctx *, void *first, void *second) { return first == second; }
void *yvnsgs(yvmmctx *, yvnsspace *space) { return live(space) ? space->client : nullptr; }

// Returns the first link of the list, a yvnschild, and not a space.
void *yvnsgc(yvmmctx *, yvnsspace *space) { return live(space) ? space->children : nullptr; }

void yvnsrs(yvmmctx *context, yvnsspace *space)
{
    if (live(space))
        yvstrs(context, space->bindings);
}

// Shares the cursor of the bindings table, so only one such walk per space can run at a time.
// Start it with yvnsrs.
void *yvnsyd(yvmmctx *context, yvnsspace *space, int32_t values)
{
    return live(space) ? yvstyd(context, space->bindings, values) : nullptr;
}

namespace {
// The next selected value after `previous` in the order, scanning every binding; none when done.
yvvl next_in_order(yvmmctx *context, yvnsspace *space, yvvl previous, bool first, yvns_select select,
                   yvns_order order)
{
    // Here order(a, b) is true when a comes after b. Values not after the previous one are passed
    // over and the earliest of the rest is kept: 3, 1, 2 come out as 1, 2, 3 over three calls.
    yvvl candidate = nullptr;
    each_node(space->bindings, [&](symbol_list_node *node) {
        yvvl value = node->value;
        if (!value || !select(context, value))
            return;
        // The order must be strict. If it accepted an equal value, the previous one could come
        // back without end. With a strict order, only one of several values that compare equal is
        // given.
        if (!first && !order(context, value, previous))
            return;
        if (!candidate || order(context, candidate, value))
            candidate = value;
    });
    return candidate;
}
}  // namespace

void yvnswl(yvmmctx *context, yvnsspace *space, uint32_t columns, uint16_t *widths, uint16_t *maximum,
            uint32_t flags, yvns_select select, yvns_order order, yvns_width width)
{
    // Cleared before the checks, so the caller gets zeros rather than old contents even for a
    // purged space.
    std::fill(maximum, maximum + columns, uint16_t(0));
    if (!usable(context) || !live(space))
        return;
    bool first = true;
    for (yvvl value = nullptr; (value = next_in_order(context, space, value, first, select, order)); first = false) {
        // The widths array is scratch space for one value and is reset for each; the result for
        // the caller is the maximum per column.
        std::fill(widths, widths + columns, uint16_t(0));
        width(context, value, widths, flags);
        for (uint32_t i = 0; i < columns; ++i)
            maximum[i] = std::max(maximum[i], widths[i]);
    }
}

// Returns 5 for an unusable context, and 0 for a purged space, which has nothing to write. The
// same select and order functions as in yvnswl visit the same values in the same order.
int32_t yvnswr(yvmmctx *context, yvflstream *stream, yvnsspace *space, uint16_t *widths, uint32_t flags,
               yvns_select select, yvns_order order, yvns_writer writer)
{
    if (!usable(context))
        return 5;
    if (!live(space))
        return 0;
    bool first = true;
    for (yvvl value = nullptr; (value = next_in_order(context, space, value, first, select, order)); first = false) {
        if (int32_t status = writer(context, stream, value, widths, flags))
            return status;
        // Runs after each value written. The first nonzero status from either call stops the
        // output, leaving the earlier values in the stream.
        if (int32_t status = yvflpn(stream))
            return status;
    }
    return 0;
}
void yvnsss(yvmmctx *, yvnsspace *space, void *client)
{
    if (live(space))
        space->client = client;
}

// These makers give the same object on every call with one table, so their results can be compared
// with yvameq.
void *yvammf(yvmmctx *context, yvsytable *table) { return reserved(context, table, "{FAILURE}"); }
void *yvamms(yvmmctx *context, yvsytable *table) { return reserved(context, table, "{RESTART}"); }
void *yvammr(yvmmctx *context, yvsytable *table) { return reserved(context, table, "{RETURN}"); }
void *yvammc(yvmmctx *context, yvsytable *table) { return reserved(context, table, "{CONTINUE}"); }
void *yvammb(yvmmctx *context, yvsytable *table) { return reserved(context, table, "{BREAK}"); }
void *yvamm2(yvmmctx *context, yvsytable *table) { return reserved(context, table, "{GB2}"); }

int32_t yvameq(yvmmctx *, void *first, void *second)
{
    return first == second;
}

void yvamds(yvmmctx *context, yvsytable *table)
{
    // Each atom is both key and value of its node, so only the key callback is given.
    yvstds(context, table, destroy_string, nullptr);
}

// Returns 0 when done, 3 for a single percent sign at the end of the text, 4 when something is too
// long and 5 for an unusable context. Only on 0 is the output terminated.
int32_t yvistt(yvmmctx *context, yvnsspace **space, const char *text, char *output, uint32_t limit,
               int32_t scale, yvis_lookup lookup, const char *m_suffix, const char *k_suffix)
{
    if (!usable(context))
        return 5;
    uint32_t length = 0;
    auto append = [&](const char *piece, size_t count) {
        // The limit leaves out the terminator, so the output needs limit + 1 bytes. A piece that
        // does not fit is not copied in part.
        if (length + count > limit)
            return false;
        std::memcpy(output + length, piece, count);
        length += uint32_t(count);
        return true;
    };
    // Room for 2048 characters and a terminator, the same bound that names and single replacements
    // are held to.
    char replacement[2049];
    for (const char *p = text ? text : ""; *p;) {
        if (*p != '%') {
            if (!append(p++, 1))
                return 4;
            continue;
        }
        // A doubled sign stands for one: "100%%" becomes "100%".
        if (p[1] == '%') {
            if (!append("%", 1))
                return 4;
            p += 2;
            continue;
        }
        if (p[1] == '\0')
            return 3;
        const char *end = std::strchr(p + 1, '%');
        if (!end) {
            // An unfinished reference is kept as it stands.
            if (!append(p, std::strlen(p)))
                return 4;
            break;
        }
        // For "%dir%" the closing sign is 4 places after the opening one, which gives a name of 3
        // characters.
        size_t name_length = size_t(end - p - 1);
        if (name_length > 2048)
            return 4;
        char name[2049];
        std::memcpy(name, p + 1, name_length);
        name[name_length] = '\0';
        yvvl value = nullptr;
        // An unknown name gives a null variable here and is not added to the space, so expanding a
        // text leaves the names unchanged.
        if (space && *space)
            value = yvnslu(context, *space, pendrax::find_variable(context, *space, name));
        uint32_t type = yvvltp(value);
        const char *piece = replacement;
        size_t count;
        if (type == YVVL_VOID) {
            if (lookup && lookup(name, replacement, sizeof replacement - 1) == 0) {
                // Ends the text even if the lookup filled all 2048 characters without a
                // terminator.
                replacement[sizeof replacement - 1] = '\0';
                count = std::strlen(replacement);
            } else {
                // An unresolved reference is copied as written. The 2 counts its percent signs, so
                // "%dir%" gives 5 characters.
                piece = p;
                count = name_length + 2;
            }
        } else if (type == YVVL_STRING) {
            // Points at the string's own text without a copy; its length is checked before it is
            // appended.
            piece = yvsgrd(context, value);
            count = std::strlen(piece);
        } else if (type == YVVL_NUMBER || type == YVVL_VOLUMEMAP) {
            count = yvnmup(context, yvvlgd(context, value), replacement, scale, m_suffix, k_suffix);
        } else if (type == YVVL_BOOLEAN) {
            piece = yvvlgd(context, value) ? "true" : "false";
            count = std::strlen(piece);
        } else if (type == YVVL_ATOM) {
            replacement[0] = '\'';
            const char *atom = yvsgrd(context, yvvlgd(context, value));
            // The quote takes the first place, which leaves 2047 characters for the atom. strncpy
            // adds no terminator to a longer one, so the next line sets it.
            std::strncpy(replacement + 1, atom, 2047);
            replacement[2048] = '\0';
            count = std::strlen(replacement);
        } else {
            count = yvvltn(context, value, replacement);
        }
        if (count > 2048 || !append(piece, count))
            return 4;
        // Goes on after the closing sign in the source text. The inserted text is not scanned
        // again, so a value that contains "%x%" stays as it is.
        p = end + 1;
    }
    output[length] = '\0';
    return 0;
}

}  // extern "C"
