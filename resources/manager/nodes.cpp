// Node trees: the pool their cells, value chunks and interned names come from, the path walks
// (find, and find-or-create) and every node call.
//
// Invariants:
//  1. A child of a plain node has an interned lower-case name; a list element has an id unique
//     within the resource manager, never a position.
//  2. A byte value of n bytes is a chain of ceil(n / 60) chunks, each full but the last.
//  3. A node reached by the find-or-create walk is emptied before a setter stores into it.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "rem_internal.h"
#include "ut_memory.h"

namespace {

// Null while the context has no resource record. intern and new_node test for that; the other
// callers already work on a node and use the result directly.
rem_node_pool *pool_of(ut_context *ctx)
{
    rem_record *rec = rem_get(ctx);
    return rec ? rec->pool : nullptr;
}

// Returns the one shared copy of a word and adds it on first use. Names stay until rem_pool_free,
// so a node keeps the bare pointer and destroy has no name to release.
const char *intern(ut_context *ctx, const char *word)
{
    rem_node_pool *p = pool_of(ctx);
    if (!p) return nullptr;
    // A reference to the bucket head, so the assignment at the end changes the table itself and
    // puts the new cell in front of its chain.
    rem_name_cell *&bucket = p->buckets[remhsh(word) % 123];
    for (rem_name_cell *c = bucket; c; c = c->next)
        if (std::strncmp(c->text, word, 32) == 0) return c->text;
    auto *c = static_cast<rem_name_cell *>(rem_cell_take(ctx, p->names));
    if (!c) return nullptr;
    std::strncpy(c->text, word, 31);
    c->next = bucket;
    bucket = c;
    return c->text;
}

// Sets the kind alone; the caller supplies the name or id and links the node. REM_BOOLEAN is a
// kind for which empty looks for no chunks.
rem_node *new_node(ut_context *ctx)
{
    rem_node_pool *p = pool_of(ctx);
    if (!p) return nullptr;
    auto *n = static_cast<rem_node *>(rem_cell_take(ctx, p->nodes));
    if (n) n->kind = REM_BOOLEAN;
    return n;
}

bool is_container(const rem_node *n) { return n->kind == REM_LIST || n->kind == REM_PLAIN; }

void free_chunks(ut_context *ctx, rem_chunk *c)
{
    rem_node_pool *p = pool_of(ctx);
    while (c) {
        // The link is read before the cell goes back, since the pool may reuse the cell from then
        // on.
        rem_chunk *next = c->next;
        rem_cell_give(p->chunks, c);
        c = next;
    }
}

void destroy(ut_context *ctx, rem_node *n);

// Drops the children and the chunks but keeps the kind, the words and the node's place in the
// tree. destroy unlinks the child it gets, which moves n->first on, so the loop ends. The two
// functions call each other once per tree level.
void empty(ut_context *ctx, rem_node *n)
{
    // A node the create walk passed through before it was set may hold children too.
    while (n->first) destroy(ctx, n->first);
    // The current kind decides whether there is a chain to free, so a caller must not change the
    // kind before this call.
    if (n->kind == REM_BINARY || n->kind == REM_CSTRING || n->kind == REM_TKSTRING) {
        free_chunks(ctx, n->bytes);
        n->bytes = nullptr;
    }
}

// Mends the parent's end pointers and the neighbours' links before clearing the node's own. A root
// has neither parent nor neighbours, so it passes through unchanged.
void unlink(rem_node *n)
{
    rem_node *parent = n->parent;
    if (parent) {
        if (parent->first == n) parent->first = n->next;
        if (parent->last == n) parent->last = n->prev;
    }
    if (n->prev) n->prev->next = n->next;
    if (n->next) n->next->prev = n->prev;
    n->parent = n->next = n->prev = nullptr;
}

// The contents go first, then the links, then the cell, so nothing in the tree points at the cell
// when the pool takes it back. Pointers a caller still holds to the node or its children end here.
void destroy(ut_context *ctx, rem_node *n)
{
    empty(ctx, n);
    unlink(n);
    rem_cell_give(pool_of(ctx)->nodes, n);
}

// The child must be detached: its old links are overwritten, not mended.
void append(rem_node *parent, rem_node *child)
{
    child->parent = parent;
    child->prev = parent->last;
    child->next = nullptr;
    if (parent->last) parent->last->next = child;
    else parent->first = child;
    parent->last = child;
}

// Needs a sibling that has a parent. walk checks this for "@before", and for "@head" it passes the
// first child of the list.
void insert_before(rem_node *at, rem_node *child)
{
    rem_node *parent = at->parent;
    child->parent = parent;
    child->next = at;
    child->prev = at->prev;
    if (at->prev) at->prev->next = child;
    else parent->first = child;
    at->prev = child;
}

void insert_after(rem_node *at, rem_node *child)
{
    rem_node *parent = at->parent;
    child->parent = parent;
    child->prev = at;
    child->next = at->next;
    // With no next sibling the new child becomes the last one, so the parent's end pointer moves
    // instead.
    if (at->next) at->next->prev = child;
    else parent->last = child;
    at->next = child;
}

// Ids count up from 1 and are not handed out again when an element is destroyed, so a number in a
// path keeps its meaning while other elements come and go.
rem_node *new_element(ut_context *ctx)
{
    rem_node *n = new_node(ctx);
    if (n) n->id = pool_of(ctx)->next_element_id++;
    return n;
}

// Decimal number of a list-element word; no digit gives -1.
int32_t element_number(const char *w)
{
    while (*w == ' ' || *w == '\t') ++w;
    bool negative = false;
    if (*w == '-' || *w == '+') {
        negative = *w == '-';
        ++w;
        while (*w == ' ' || *w == '\t') ++w;
    }
    if (!std::isdigit(static_cast<unsigned char>(*w))) return -1;
    int64_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(*w))) {
        v = v * 10 + (*w++ - '0');
        // Clamping at each digit keeps the 64-bit product from overflowing however long the word
        // is: "99999999999" gives 2147483647.
        if (v > INT32_MAX) v = INT32_MAX;
    }
    // Text after the digits is ignored, so "12ab" gives 12. "-5" gives -5, which walk refuses just
    // as it refuses a word without digits.
    return static_cast<int32_t>(negative ? -v : v);
}

// FIND leaves the tree as it is. CREATE adds missing names and also accepts "@head", "@tail",
// "@before" and "@after".
enum Walk { FIND, CREATE };

// Follows the path from the start node; `failed` says whether the walk ended by an error (the
// error already pushed) rather than by a missing node.
rem_node *walk(ut_context *ctx, rem_node *n, const char *path, Walk mode, bool *failed)
{
    *failed = false;
    // A null path counts as an empty one, and both lead to the start node itself.
    const char *p = path ? path : "";
    bool fresh = false;  // the node was made by this walk and has not been set yet
    // The walk also ends at an empty word, so "a..b" stops at "a", and as soon as a step leads to
    // no node.
    while (n && *p && *p != '.') {
        // Remembers whether the previous step made n; the flag must be cleared here so that it
        // holds for one step only.
        bool was_fresh = fresh;
        fresh = false;
        char word[32];
        size_t len = 0;
        while (p[len] && p[len] != '.') ++len;
        // 31 characters and the end zero fill the buffer, which is also the most that intern
        // copies, so no name is ever cut short.
        if (len >= 32) {
            *failed = true;
            remep(ctx, REM_BAD_PATH);
            return nullptr;
        }
        // Folding the case here keeps the stored names lower-case and lets "@NEXT" work like
        // "@next".
        for (size_t i = 0; i < len; ++i) word[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(p[i])));
        word[len] = 0;
        p += len;
        if (*p == '.') ++p;

        if (word[0] == '@') {
            const char *w = word + 1;
            // A neighbour or parent that is not there makes n null. That ends the loop as a
            // missing node, not as a failed walk.
            if (!std::strcmp(w, "next")) n = n->next;
            else if (!std::strcmp(w, "prev")) n = n->prev;
            else if (!std::strcmp(w, "parent")) n = n->parent;
            else if (!std::strcmp(w, "first") || !std::strcmp(w, "last")) {
                // An empty container gives null here, again a missing node. CREATE accepts these
                // two words on a list only.
                bool ok = mode == FIND ? is_container(n) : n->kind == REM_LIST;
                if (!ok) {
                    *failed = true;
                    remep(ctx, REM_BAD_PATH);
                    return nullptr;
                }
                n = w[0] == 'f' ? n->first : n->last;
            } else if (mode == CREATE && (!std::strcmp(w, "tail") || !std::strcmp(w, "head"))) {
                if (n->kind != REM_LIST) {
                    *failed = true;
                    remep(ctx, REM_BAD_PATH);
                    return nullptr;
                }
                rem_node *e = new_element(ctx);
                if (!e) {
                    *failed = true;
                    return nullptr;
                }
                // Lets "@tail.name" put a name below the new element, although its kind is not
                // REM_PLAIN yet.
                fresh = true;
                // insert_before needs a sibling, so "@head" on an empty list appends instead.
                if (w[0] == 't' || !n->first) append(n, e);
                else insert_before(n->first, e);
                n = e;
            } else if (mode == CREATE && (!std::strcmp(w, "before") || !std::strcmp(w, "after"))) {
                // The new element goes beside n, so it is the parent that must be a list; a named
                // child or a root is refused.
                if (!n->parent || n->parent->kind != REM_LIST) {
                    *failed = true;
                    remep(ctx, REM_BAD_PATH);
                    return nullptr;
                }
                rem_node *e = new_element(ctx);
                if (!e) {
                    *failed = true;
                    return nullptr;
                }
                fresh = true;
                if (w[0] == 'b') insert_before(n, e);
                else insert_after(n, e);
                n = e;
            } else {
                *failed = true;
                remep(ctx, REM_BAD_PATH);
                return nullptr;
            }
        } else if (n->kind == REM_PLAIN || (mode == CREATE && was_fresh)) {
            // A name is added only after this search finds none, so a plain node has no two
            // children of the same name.
            rem_node *c = n->first;
            while (c && std::strcmp(c->name, word) != 0) c = c->next;
            if (!c && mode == CREATE) {
                // The name comes before the node, so a failed intern takes no node cell that would
                // have to be given back.
                const char *name = intern(ctx, word);
                c = name ? new_node(ctx) : nullptr;
                if (!c) {
                    *failed = true;
                    return nullptr;
                }
                c->name = name;
                append(n, c);
                fresh = true;
            }
            n = c;
        } else if (n->kind == REM_LIST) {
            // A number that no element has gives a missing node in CREATE mode too; elements are
            // made only by the @ words.
            int32_t id = element_number(word);
            if (id < 0) {
                *failed = true;
                remep(ctx, REM_BAD_PATH);
                return nullptr;
            }
            rem_node *c = n->first;
            while (c && c->id != id) c = c->next;
            n = c;
        } else {
            if (mode == FIND) remep(ctx, REM_WRONG_NODE);
            *failed = true;
            return nullptr;
        }
    }
    return n;
}

// The find-or-create walk of the setters: the node reached is emptied for its new value.
rem_node *settle(ut_context *ctx, rem_node *start, const char *path)
{
    if (!start) {
        remep(ctx, REM_NO_NODE);
        return nullptr;
    }
    bool failed;
    rem_node *n = walk(ctx, start, path, CREATE, &failed);
    if (!n) {
        // A failed walk is not reported a second time; a missing node had no error so far and gets
        // one here.
        if (!failed) remep(ctx, REM_NO_NODE);
        return nullptr;
    }
    empty(ctx, n);
    // Cleared whatever the old kind was, so each setter starts from a node without a value. The
    // kind itself is left for the setter.
    n->first = n->last = nullptr;
    n->bytes = nullptr;
    n->word1 = n->word2 = 0;
    return n;
}

rem_node *set_word(ut_context *ctx, rem_node *start, const char *path, int32_t kind, uint32_t value)
{
    rem_node *n = settle(ctx, start, path);
    if (!n) return nullptr;
    // Stored only now because settle needed the old kind to free the old value.
    n->kind = kind;
    n->word1 = value;
    return n;
}

bool store_bytes(ut_context *ctx, rem_node *n, const uint8_t *bytes, int32_t length)
{
    // Points at the field that takes the next chunk: first n->bytes, later the next field of the
    // chunk before. The first chunk thus needs no special case and the order of the bytes is kept.
    rem_chunk **tail = &n->bytes;
    for (int32_t done = 0; done < length;) {
        auto *c = static_cast<rem_chunk *>(rem_cell_take(ctx, pool_of(ctx)->chunks));
        if (!c) {
            // Gives back the chunks taken so far, so the node never holds part of a value.
            free_chunks(ctx, n->bytes);
            n->bytes = nullptr;
            return false;
        }
        // 130 bytes become chunks of 60, 60 and 10.
        int32_t take = length - done < 60 ? length - done : 60;
        std::memcpy(c->data, bytes + done, take);
        c->used = take;
        *tail = c;
        tail = &c->next;
        done += take;
    }
    return true;
}

rem_node *set_bytes(ut_context *ctx, rem_node *start, const char *path, int32_t kind, const void *bytes,
                    int32_t length, uint32_t charset)
{
    // The source bytes must not lie in this node's own chunks, since settle frees the old value
    // before the new one is copied.
    rem_node *n = settle(ctx, start, path);
    if (!n) return nullptr;
    n->kind = kind;
    n->word1 = charset;
    // A length of 0 takes no chunk; the node gets its kind and a null chain, which reads back as
    // length 0.
    if (length > 0 && !store_bytes(ctx, n, static_cast<const uint8_t *>(bytes), length)) {
        // The node stays in the tree, now as a kind without bytes.
        n->kind = REM_BOOLEAN;
        return nullptr;
    }
    return n;
}

// The node a getter reads: 1 when missing (nothing pushed), 2105 pushed for another kind.
int32_t reach(ut_context *ctx, rem_node *start, const char *path, int32_t kind, rem_node **out)
{
    *out = remnfd(ctx, start, path);
    if (!*out) return 1;
    if ((*out)->kind != kind) return remep(ctx, REM_WRONG_KIND);
    return 0;
}

template <typename T>
int32_t get_word(ut_context *ctx, rem_node *start, const char *path, int32_t kind, T *value)
{
    rem_node *n;
    int32_t r = reach(ctx, start, path, kind, &n);
    // The cast undoes the widening of the setters: an int8_t of -1 was stored as 255 and comes
    // back as -1. A null value pointer makes the call a plain test of presence and kind.
    if (r == 0 && value) *value = static_cast<T>(n->word1);
    return r;
}

// Strictly below: a node is not below itself, and a null node is below nothing.
bool below(const rem_node *n, const rem_node *ancestor)
{
    for (const rem_node *p = n ? n->parent : nullptr; p; p = p->parent)
        if (p == ancestor) return true;
    return false;
}

// The word that names a node below its parent, as paths spell it.
void step_word(const rem_node *n, char out[32])
{
    // Elements of a list are spelled by id, so the word still finds the same element after the
    // list has changed.
    if (n->parent && n->parent->kind == REM_LIST) std::snprintf(out, 32, "%d", n->id);
    else std::snprintf(out, 32, "%s", n->name ? n->name : "");
}

}  // namespace

bool rem_pool_create(ut_context *ctx, rem_record *rec)
{
    auto *p = static_cast<rem_node_pool *>(sutmmal(ctx, sizeof(rem_node_pool)));
    if (!p) return false;
    // The zero fill leaves the name buckets empty; the cell sizes must be set before the first
    // cell is taken.
    std::memset(p, 0, sizeof *p);
    p->chunks.cell_size = sizeof(rem_chunk);
    p->nodes.cell_size = sizeof(rem_node);
    p->names.cell_size = sizeof(rem_name_cell);
    p->chunks.per_block = p->nodes.per_block = p->names.per_block = 100;
    p->next_element_id = 1;
    // The record gets the pool only when it is complete; after a failed allocation the record is
    // unchanged.
    rec->pool = p;
    return true;
}

// Releases the cells as whole blocks without walking the trees, so every node and name pointer
// from this pool is dead afterwards. A second call finds a null pool and does nothing.
void rem_pool_free(ut_context *ctx, rem_record *rec)
{
    if (!rec->pool) return;
    rem_cell_free_all(ctx, rec->pool->chunks);
    rem_cell_free_all(ctx, rec->pool->nodes);
    rem_cell_free_all(ctx, rec->pool->names);
    sutmmfr(ctx, rec->pool);
    rec->pool = nullptr;
}

// Returns the full length of the value, however little was copied, so a caller can measure with a
// null buffer or notice a cut copy.
int32_t rem_bytes_read(const rem_node *node, int32_t maximum, void *out)
{
    int32_t total = 0;
    auto *dst = static_cast<uint8_t *>(out);
    for (const rem_chunk *c = node->bytes; c; c = c->next) {
        if (dst && total < maximum) {
            // For 130 bytes and a maximum of 70 the first chunk gives 60 bytes, the second 10 and
            // the third none; the result is still 130.
            int32_t take = maximum - total < c->used ? maximum - total : c->used;
            std::memcpy(dst + total, c->data, take);
        }
        total += c->used;
    }
    return total;
}

rem_node *remnfd(ut_context *ctx, rem_node *start, const char *path)
{
    // A null start gives null without an error, so a find may be chained onto the result of an
    // earlier one.
    if (!start) return nullptr;
    bool failed;
    return walk(ctx, start, path, FIND, &failed);
}

// The root has a name but no parent. It belongs to the caller, who can drop it with remndy and an
// empty path.
rem_node *remncr(ut_context *ctx)
{
    const char *name = intern(ctx, "root");
    rem_node *n = name ? new_node(ctx) : nullptr;
    if (!n) return nullptr;
    n->name = name;
    n->kind = REM_PLAIN;
    return n;
}

// Goes through settle, so a node already at the path loses its old contents, children included.
rem_node *remnct(ut_context *ctx, rem_node *start, const char *path)
{
    return set_word(ctx, start, path, REM_PLAIN, 0);
}

rem_node *remncl(ut_context *ctx, rem_node *start, const char *path)
{
    return set_word(ctx, start, path, REM_LIST, 0);
}

// An empty path destroys the start node itself. A missing node is told by the return value; this
// function pushes nothing for it.
int32_t remndy(ut_context *ctx, rem_node *start, const char *path)
{
    rem_node *n = remnfd(ctx, start, path);
    if (!n) return REM_NO_NODE;
    destroy(ctx, n);
    return 0;
}

int32_t remney(ut_context *ctx, rem_node *start, const char *path)
{
    rem_node *n = remnfd(ctx, start, path);
    if (!n) return REM_NO_NODE;
    // The node keeps its kind and place: a list stays a list, now without elements.
    empty(ctx, n);
    return 0;
}

int32_t remnty(ut_context *ctx, rem_node *start, const char *path)
{
    rem_node *n = remnfd(ctx, start, path);
    return n ? n->kind : 0;
}

// -1 stands for a missing node and -2 for one that is not a container, so 0 means an empty
// container.
int16_t remnnc(ut_context *ctx, rem_node *start, const char *path)
{
    rem_node *n = remnfd(ctx, start, path);
    if (!n) return -1;
    if (!is_container(n)) return -2;
    int16_t count = 0;
    for (rem_node *c = n->first; c; c = c->next) ++count;
    return count;
}

// Spells the path from ancestor down to node in two passes: the first measures, the second fills
// the text. The length is reported even when the buffer is too small.
int32_t remnnm(ut_context *ctx, rem_node *ancestor, rem_node *node, int32_t size, int32_t *length, char **text)
{
    int32_t sum = 0;
    const rem_node *n = node;
    char word[32];
    for (; n && n != ancestor; n = n->parent) {
        step_word(n, word);
        // One more for each dot. "attrs.text" sums to 5 + 6 = 11, and dropping the surplus dot
        // gives 10.
        sum += static_cast<int32_t>(std::strlen(word)) + 1;
    }
    // The climb passed the root without meeting the ancestor. A null ancestor ends here too.
    if (!n) {
        if (length) *length = 0;
        return remep(ctx, REM_WRONG_NODE);
    }
    int32_t len = sum > 0 ? sum - 1 : 0;
    if (length) *length = len;
    // A size of 0 is a request for the length, so the code is returned without pushing an error.
    if (size == 0) return REM_BUFFER_SMALL;
    if (size < len + 1) return remep(ctx, REM_BUFFER_SMALL);
    if (!text) return 0;
    // A null text pointer asks for a block of the exact size, which then belongs to the caller;
    // size must still cover the path.
    if (!*text) {
        *text = static_cast<char *>(remcal(ctx, len + 1));
        if (!*text) return remep(ctx, REM_NO_MEMORY);
    }
    char *out = *text;
    // The climb meets the last word first, so the text is filled from its end. For "attrs.text"
    // the word "text" lands at 6, the dot at 5 and "attrs" at 0, where no further dot is due.
    int32_t end = len;
    out[end] = 0;
    for (n = node; n != ancestor; n = n->parent) {
        step_word(n, word);
        int32_t w = static_cast<int32_t>(std::strlen(word));
        end -= w;
        std::memcpy(out + end, word, w);
        if (end > 0) out[--end] = '.';
    }
    return 0;
}

// Moves the contents of one node into another and gives the source node back. The target keeps its
// own name or id and its place among its siblings.
int32_t remnmv(ut_context *ctx, rem_node *dst, const char *dst_path, rem_node *src, const char *src_path)
{
    rem_node *s = remnfd(ctx, src, src_path);
    rem_node *d = remnfd(ctx, dst, dst_path);
    if (s && s == d) return 0;
    if (!s) return 1;
    if (!d) {
        // Makes a placeholder at the path; its value is replaced below.
        d = remnsbo(ctx, dst, dst_path, 1);
        if (!d) return 1;
    }
    // Moving a node into its own subtree would cut that subtree loose from the tree.
    if (below(d, s)) return 1;
    bool detached = false;
    if (below(s, d)) {
        // The source must leave the target's subtree before empty runs, or it would be destroyed
        // along with the other children.
        unlink(s);
        detached = true;
    }
    empty(ctx, d);
    d->kind = s->kind;
    d->word1 = s->word1;
    d->word2 = s->word2;
    d->bytes = s->bytes;
    d->first = s->first;
    d->last = s->last;
    // The children still name the old node as parent, and unlink and path walks rely on that
    // pointer.
    if (is_container(d))
        for (rem_node *c = d->first; c; c = c->next) c->parent = d;
    // The chunks and children now belong to the target, so the source drops its pointers before
    // its cell goes back.
    s->kind = REM_BOOLEAN;
    s->bytes = nullptr;
    s->first = s->last = nullptr;
    if (!detached) unlink(s);
    rem_cell_give(pool_of(ctx)->nodes, s);
    return 0;
}

int32_t remncp(ut_context *ctx, rem_node *dst, const char *dst_path, rem_node *src, const char *src_path)
{
    rem_node *s = remnfd(ctx, src, src_path);
    if (!s) return REM_NO_NODE;
    rem_node *d = remnfd(ctx, dst, dst_path);
    if (d == s) return 0;
    if (d) {
        // Copying a node into its own subtree is refused.
        if (below(d, s)) return 1;
        // The start node is only emptied, because the set calls below begin their walk there.
        if (d == dst) empty(ctx, d);
        else destroy(ctx, d);
    }
    rem_node *made = nullptr;
    switch (s->kind) {
    case REM_LIST:
    case REM_PLAIN: {
        made = s->kind == REM_LIST ? remncl(ctx, dst, dst_path) : remnct(ctx, dst, dst_path);
        if (!made) return 1;
        for (rem_node *c = s->first; c; c = c->next) {
            char word[32];
            step_word(c, word);
            // Children of a plain node keep their names, while list elements are appended and get
            // new ids. The null source path means the child itself. The first error ends the copy
            // and leaves what was copied so far.
            int32_t r = remncp(ctx, made, s->kind == REM_LIST ? "@tail" : word, c, nullptr);
            if (r) return r;
        }
        return 0;
    }
    case REM_BINARY:
    case REM_CSTRING:
    case REM_TKSTRING: {
        int32_t len = rem_bytes_read(s, 0, nullptr);
        // set_bytes wants one contiguous run, so the chunks are joined in a temporary block first.
        // An empty value needs none.
        uint8_t *tmp = len > 0 ? static_cast<uint8_t *>(sutmmal(ctx, len)) : nullptr;
        if (len > 0 && !tmp) return remep(ctx, REM_NO_MEMORY);
        rem_bytes_read(s, len, tmp);
        // word1 carries the charset, which only REM_TKSTRING values use.
        made = set_bytes(ctx, dst, dst_path, s->kind, tmp, len, s->word1);
        sutmmfr(ctx, tmp);
        break;
    }
    default:
        // Such a kind is passed over with result 0, so it does not stop the copy of a container
        // around it.
        if (s->kind < 1 || s->kind > 17 || s->kind == 10) return 0;
        made = set_word(ctx, dst, dst_path, s->kind, s->word1);
        // set_word fills the first word only; REM_LONG needs both.
        if (made) made->word2 = s->word2;
    }
    return made ? 0 : 1;
}

rem_node *remnsbo(ut_context *c, rem_node *s, const char *p, int32_t v) { return set_word(c, s, p, REM_BOOLEAN, v); }
rem_node *remnsu1(ut_context *c, rem_node *s, const char *p, uint8_t v) { return set_word(c, s, p, REM_U1, v); }
rem_node *remnsu2(ut_context *c, rem_node *s, const char *p, uint16_t v) { return set_word(c, s, p, REM_U2, v); }
rem_node *remnsu4(ut_context *c, rem_node *s, const char *p, uint32_t v) { return set_word(c, s, p, REM_U4, v); }
rem_node *remnss1(ut_context *c, rem_node *s, const char *p, int8_t v)
{
    // Going through the unsigned type keeps the high bits clear: -1 is stored as 255, not as
    // 0xFFFFFFFF.
    return set_word(c, s, p, REM_S1, static_cast<uint8_t>(v));
}
rem_node *remnss2(ut_context *c, rem_node *s, const char *p, int16_t v)
{
    return set_word(c, s, p, REM_S2, static_cast<uint16_t>(v));
}
rem_node *remnss4(ut_context *c, rem_node *s, const char *p, int32_t v)
{
    return set_word(c, s, p, REM_S4, static_cast<uint32_t>(v));
}
rem_node *remnsd(ut_context *c, rem_node *s, const char *p, uint32_t v) { return set_word(c, s, p, REM_DATA, v); }

rem_node *remnsuw(ut_context *c, rem_node *s, const char *p, uint32_t v)
{
    // Tested before the walk, so a refused value neither creates a node nor disturbs the old one.
    if (v > 65535) {
        remep(c, REM_OUT_OF_RANGE);
        return nullptr;
    }
    return set_word(c, s, p, REM_UWORD, v);
}

// Takes a signed value but stores the same kind as remnsuw, so remnguw and remngew read the
// results of both.
rem_node *remnsew(ut_context *c, rem_node *s, const char *p, int32_t v)
{
    if (v < 0 || v > 65535) {
        remep(c, REM_OUT_OF_RANGE);
        return nullptr;
    }
    return set_word(c, s, p, REM_UWORD, static_cast<uint32_t>(v));
}

rem_node *remnssw(ut_context *c, rem_node *s, const char *p, int32_t v)
{
    if (v < -32768 || v > 32767) {
        remep(c, REM_OUT_OF_RANGE);
        return nullptr;
    }
    // Keeps the low 16 bits: -2 is stored as 65534 and remngsw turns it back into -2.
    return set_word(c, s, p, REM_SWORD, static_cast<uint16_t>(v));
}

rem_node *remnsl(ut_context *c, rem_node *s, const char *p, const uint32_t v[2])
{
    rem_node *n = set_word(c, s, p, REM_LONG, v[0]);
    if (n) n->word2 = v[1];
    return n;
}

rem_node *remnsb(ut_context *c, rem_node *s, const char *p, int32_t length, const void *bytes)
{
    // Null bytes store an empty value whatever length says.
    return set_bytes(c, s, p, REM_BINARY, bytes, bytes ? length : 0, 0);
}

// The end zero is part of the stored value: "abc" takes 4 bytes, and a null text is stored as one
// zero byte. The lengths reported for this kind therefore count it.
rem_node *remnsc(ut_context *c, rem_node *s, const char *p, const char *text)
{
    const char *t = text ? text : "";
    return set_bytes(c, s, p, REM_CSTRING, t, static_cast<int32_t>(std::strlen(t)) + 1, 0);
}

rem_node *remnss(ut_context *c, rem_node *s, const char *p, const char *text, int32_t length, int32_t charset)
{
    // A negative length means the text ends with a zero and is measured here. No end zero is
    // stored for this kind, so readers must add their own.
    int32_t len = !text ? 0 : length < 0 ? static_cast<int32_t>(std::strlen(text)) : length;
    return set_bytes(c, s, p, REM_TKSTRING, text, len, static_cast<uint32_t>(charset));
}

int32_t remngbo(ut_context *c, rem_node *s, const char *p, int32_t *v) { return get_word(c, s, p, REM_BOOLEAN, v); }
int32_t remngu1(ut_context *c, rem_node *s, const char *p, uint8_t *v) { return get_word(c, s, p, REM_U1, v); }
int32_t remngu2(ut_context *c, rem_node *s, const char *p, uint16_t *v) { return get_word(c, s, p, REM_U2, v); }
int32_t remngu4(ut_context *c, rem_node *s, const char *p, uint32_t *v) { return get_word(c, s, p, REM_U4, v); }
int32_t remnguw(ut_context *c, rem_node *s, const char *p, uint16_t *v) { return get_word(c, s, p, REM_UWORD, v); }
int32_t remngew(ut_context *c, rem_node *s, const char *p, uint16_t *v) { return get_word(c, s, p, REM_UWORD, v); }
int32_t remngs1(ut_context *c, rem_node *s, const char *p, int8_t *v) { return get_word(c, s, p, REM_S1, v); }
int32_t remngs2(ut_context *c, rem_node *s, const char *p, int16_t *v) { return get_word(c, s, p, REM_S2, v); }
int32_t remngs4(ut_context *c, rem_node *s, const char *p, int32_t *v) { return get_word(c, s, p, REM_S4, v); }
int32_t remngsw(ut_context *c, rem_node *s, const char *p, int16_t *v) { return get_word(c, s, p, REM_SWORD, v); }
int32_t remngd(ut_context *c, rem_node *s, const char *p, uint32_t *v) { return get_word(c, s, p, REM_DATA, v); }

int32_t remngl(ut_context *c, rem_node *s, const char *p, uint32_t v[2])
{
    rem_node *n;
    int32_t r = reach(c, s, p, REM_LONG, &n);
    // Unlike get_word this does not accept a null pointer for the value.
    if (r == 0) {
        v[0] = n->word1;
        v[1] = n->word2;
    }
    return r;
}

int32_t remngbl(ut_context *c, rem_node *s, const char *p, int32_t *length)
{
    rem_node *n;
    int32_t r = reach(c, s, p, REM_BINARY, &n);
    if (r == 0) *length = rem_bytes_read(n, 0, nullptr);
    return r;
}

// The length set is that of the whole value; when it exceeds maximum, the buffer holds only the
// first part.
int32_t remnlb(ut_context *c, rem_node *s, const char *p, int32_t maximum, int32_t *length, void *buffer)
{
    rem_node *n;
    int32_t r = reach(c, s, p, REM_BINARY, &n);
    if (r == 0) *length = rem_bytes_read(n, maximum, buffer);
    return r;
}

int32_t remngb(ut_context *c, rem_node *s, const char *p, int32_t *length, void **block)
{
    rem_node *n;
    *block = nullptr;
    int32_t r = reach(c, s, p, REM_BINARY, &n);
    if (r) return r;
    *length = rem_bytes_read(n, 0, nullptr);
    // An empty value is a success with a null block, so a caller must test the length before using
    // the block.
    if (*length == 0) return 0;
    *block = remcal(c, *length);
    if (!*block) return remep(c, REM_NO_MEMORY);
    rem_bytes_read(n, *length, *block);
    return 0;
}

int32_t remngcl(ut_context *c, rem_node *s, const char *p, int32_t *length)
{
    rem_node *n;
    int32_t r = reach(c, s, p, REM_CSTRING, &n);
    if (r == 0) *length = rem_bytes_read(n, 0, nullptr);
    return r;
}

int32_t remnlc(ut_context *c, rem_node *s, const char *p, int32_t maximum, int32_t *length, char *buffer)
{
    rem_node *n;
    int32_t r = reach(c, s, p, REM_CSTRING, &n);
    if (r) return r;
    *length = rem_bytes_read(n, maximum, buffer);
    // A value without even its end zero counts as missing. A length above maximum means the copy
    // was cut and has no end zero.
    return *length == 0 ? 1 : 0;
}

int32_t remngch(ut_context *c, rem_node *s, const char *p, int32_t *length, char **block)
{
    rem_node *n;
    *block = nullptr;
    int32_t r = reach(c, s, p, REM_CSTRING, &n);
    if (r) return r;
    *length = rem_bytes_read(n, 0, nullptr);
    if (*length == 0) return 0;
    *block = static_cast<char *>(remcal(c, *length));
    if (!*block) return remep(c, REM_NO_MEMORY);
    // The last byte is then set to zero, so the block ends as a C string even if the stored value
    // did not.
    rem_bytes_read(n, *length, *block);
    (*block)[*length - 1] = 0;
    return 0;
}

int32_t remngsl(ut_context *c, rem_node *s, const char *p, int32_t *length)
{
    rem_node *n;
    int32_t r = reach(c, s, p, REM_TKSTRING, &n);
    if (r == 0) *length = rem_bytes_read(n, 0, nullptr);
    return r;
}

// The caller supplies the buffer in text->text, and a null one only measures. No end zero is
// added, and the length may exceed maximum when the copy was cut.
int32_t remnls(ut_context *c, rem_node *s, const char *p, int32_t maximum, ut_tkstring *text)
{
    rem_node *n;
    int32_t r = reach(c, s, p, REM_TKSTRING, &n);
    if (r) {
        text->length = 0;
        return r;
    }
    text->length = rem_bytes_read(n, maximum, text->text);
    text->charset = static_cast<int32_t>(n->word1);
    return 0;
}

int32_t remngsg(ut_context *c, rem_node *s, const char *p, ut_tkstring *text)
{
    rem_node *n;
    text->text = nullptr;
    text->length = 0;
    int32_t r = reach(c, s, p, REM_TKSTRING, &n);
    if (r) return r;
    int32_t len = rem_bytes_read(n, 0, nullptr);
    // One byte more than the value, for the end zero that is not stored. An empty value therefore
    // still gives a block, unlike in remngb and remngch.
    text->text = static_cast<char *>(remcal(c, len + 1));
    if (!text->text) return remep(c, REM_NO_MEMORY);
    rem_bytes_read(n, len, text->text);
    text->text[len] = 0;
    text->length = len;
    text->charset = static_cast<int32_t>(n->word1);
    return 0;
}

int32_t remngcs(ut_context *c, rem_node *s, const char *p, ut_tkstring *text)
{
    *text = ut_tkstring{nullptr, 0, 1};
    rem_node *n = remnfd(c, s, p);
    if (!n) return 1;
    // Both text kinds are accepted, so a caller need not know which setter stored the value.
    if (n->kind != REM_CSTRING && n->kind != REM_TKSTRING) return remep(c, REM_WRONG_KIND);
    int32_t len = rem_bytes_read(n, 0, nullptr);
    if (len == 0) return 1;
    text->text = static_cast<char *>(remcal(c, len + 1));
    if (!text->text) return remep(c, REM_NO_MEMORY);
    rem_bytes_read(n, len, text->text);
    text->text[len] = 0;
    // Counted again up to the first zero, because a REM_CSTRING value includes its own: "abc" is
    // stored as 4 bytes and gives 3.
    text->length = static_cast<int32_t>(std::strlen(text->text));
    text->charset = n->kind == REM_CSTRING ? 1 : static_cast<int32_t>(n->word1);
    return 0;
}
