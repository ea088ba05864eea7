// The regular-expression automaton (carf): compiling a pattern into a marked syntax tree and
// searching text by sets of positions. carfdelta computes one step on position lists; the
// run computes the same steps on position vectors and remembers each step it has made, so
// the text loop does one table lookup per character (a lazily built deterministic
// automaton, flushed when it grows past a bound, so a pattern with many states stays linear
// in memory). After a failed attempt that reported no match, whether it died or ran into
// the end of the text, the search resumes at the character after the attempt's start, so
// that every match that exists is found.
#include "ca_regex.h"
#include "quendal_limits.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// Compiles a pattern into a tree of positions and runs text through it, reporting progress to a
// callback. carfcreate widens the pattern to 32-bit codes and passes them through the token, tree
// and position-list stages; carfdestroy undoes this. carfrun and carfcrun wrap the text as a
// buffer or a pulled source and both enter run, which steps a Dfa held for that run alone and
// fills in missing steps with carfmatch. The automaton carries start, finish and tag from the loop
// to the getters, so it serves one run at a time. Code 0 stands for the end of the text.
uint32_t carfconvert(uint32_t kind, const void *array, uint32_t index)
{
    switch (kind) {
    case 0:
        return static_cast<const unsigned char *>(array)[index];
    case 2:
        return static_cast<const uint16_t *>(array)[index];
    default:
        return static_cast<const uint32_t *>(array)[index];
    }
}

namespace {

// With no language set, text counts as single-byte.
bool single_byte(ca_context *context)
{
    return !context->langp || (context->langp->flags & ESV_LANG_SINGLE_BYTE);
}

// Codes of a multibyte text of `length` bytes, up to its NUL.
std::vector<uint32_t> wide_codes(ca_context *context, const unsigned char *text, uint32_t length)
{
    std::vector<uint32_t> codes;
    if (single_byte(context)) {
        for (uint32_t i = 0; i < length && text[i]; i++)
            codes.push_back(text[i]);
        return codes;
    }
    // The converter is given no length, so it needs a copy that ends in a NUL.
    const std::string terminated(reinterpret_cast<const char *>(text), length);
    codes.resize(size_t(length) + 1);
    const uint32_t bytes = esv_str_to_wide(codes.data(), terminated.c_str(), context->langp, &context->global);
    // The returned size is in bytes and counts the closing code: three characters give 16 bytes,
    // and 16 / 4 - 1 leaves 3 codes.
    codes.resize(bytes / 4 - 1);
    return codes;
}

// For a class escape, x is the class letter and not a character, so it has to go through the class
// table; a direct comparison would match the letter itself.
bool literal_matches(ca_context *context, ca_char_table *table, const cart_token *token, uint32_t x, uint32_t c)
{
    if (token->type == CART_CLASS_ESCAPE)
        return carxematch(context, table, x, c);
    return table->match(context, table->match_argument, x, c);
}

ca_tree_node *clit_token_node(ca_tree_node *clit)
{
    return clit->child_count ? clit->children[0] : nullptr;
}

}  // namespace

// Steps x from the low end through the table's collating sequence and compares c with each stop,
// since that sequence need not follow numeric order. Both ends are included: a-c tests a, b and c.
// If the high end comes before the low one, the walk goes on to the table's highest code and ends
// there.
int carfrange(ca_context *context, ca_char_table *table, ca_tree_node *range, uint32_t c)
{
    ca_tree_node *lo = clit_token_node(range->children[0]);
    // An item without a high end uses the low one for both, so the loop makes a single test. This
    // is also how a lone class escape in a list is handled.
    ca_tree_node *hi = range->child_count == 3 ? clit_token_node(range->children[2]) : lo;
    if (!lo || !hi || !lo->token || !hi->token)
        return 0;
    if (lo->token->type != hi->token->type) {
        caxer0push(context, CARF_ERR_NODE);
        return 0;
    }
    uint32_t x = lo->token->value;
    for (;;) {
        // Worked out before the test so that the end itself is still compared with c. The second
        // half stops a walk that does not meet the high end.
        bool last = table->match(context, table->match_argument, x, hi->token->value) ||
                    table->match(context, table->match_argument, x, table->highest);
        if (literal_matches(context, table, lo->token, x, c))
            return 1;
        if (last)
            return 0;
        x = carxgsucc(context, table, x);
    }
}

// The list is a chain: the first child holds a range and the second, if present, the rest of the
// list.
int carfrlis(ca_context *context, ca_char_table *table, ca_tree_node *list, uint32_t c)
{
    for (ca_tree_node *n = list; n; n = n->child_count > 1 ? n->children[1] : nullptr)
        if (carfrange(context, table, n->children[0], c))
            return 1;
    return 0;
}

int carfmatch(ca_context *context, ca_char_table *table, ca_tree_node *node, uint32_t code)
{
    if (node->kind == CARN_TERMINAL && node->token) {
        switch (node->token->type) {
        case CART_CLASS_ESCAPE:
            return carxematch(context, table, node->token->value, code);
        case CART_LITERAL:
        case CART_END:
            return table->match(context, table->match_argument, node->token->value, code);
        case CART_ANY:
            return 1;
        default:
            break;
        }
    } else if (node->kind == CARN_RANGELIST) {
        return carfrlis(context, table, node, code);
    } else if (node->kind == CARN_TWIDDLE && node->child_count == 2) {
        // Negation covers code 0 as well: unless the list contains it, this position takes the end
        // of the text just as CART_ANY does.
        return !carfrlis(context, table, node->children[1], code);
    }
    // A node that cannot take a character leaves an error in the context, while the caller sees a
    // plain mismatch.
    caxer0push(context, CARF_ERR_NODE);
    return 0;
}

// Merges the position's followpos into *list and creates the list on first use, so a list that
// stays null tells carfdelta that nothing matched. Returns 0 on success; on failure the result is
// non-zero even if the context has recorded no code.
uint32_t carffpadd(ca_context *context, ca_poslist **list, ca_tree_node *position)
{
    if (!*list) {
        *list = carlcreate(context, 10, nullptr);
        if (!*list || !(*list)->items) {
            uint32_t code = caxercode(context);
            return code ? code : CAL_ERR_NOMEM;
        }
    }
    if (carlmerge(context, *list, position->followpos)) {
        uint32_t code = caxercode(context);
        return code ? code : CAL_ERR_NOMEM;
    }
    return 0;
}

namespace {

// The report decision: the code to report after a step, or -1 for none. Kept inline in the
// run's loop, where the next code is read only when an end-anchored pattern needs it.
template <typename NextCode>
[[gnu::always_inline]] inline int report_decision(bool dead, bool accepting, uint8_t &in_match, bool ends_anchored,
                                                  uint32_t c, NextCode next_code)
{
    if (dead) {
        const int k = in_match ? CARF_ENDED : CARF_NOMATCH;
        in_match = 0;
        return k;
    }
    if (!in_match) {
        // The end code cannot open a match, and an end-anchored pattern opens one only on the last
        // character: in the text ab, accepting after a is passed over because the next code is b.
        if (accepting && c != 0 && (!ends_anchored || next_code() == 0)) {
            in_match = 1;
            return CARF_ENTERED;
        }
        return -1;
    }
    // The state is alive but no longer accepting, so this match is over, though the same attempt
    // may still enter a longer one.
    if (!accepting) {
        in_match = 0;
        return CARF_ENDED;
    }
    // A match still open when the end is read is closed here, as no later character will do it.
    return c == 0 ? CARF_ENDED : -1;
}

}  // namespace

// Takes the state as carfgstate numbers it: 0 accepting, 1 alive, 2 dead. *code is written only
// when 1 is returned, but in_match is updated even when no callback is given.
int carfcall(uint32_t state, uint8_t *in_match, carf_result_fn result, uint32_t *code, const ca_automaton *a,
             uint32_t c, uint32_t c2)
{
    const int k = report_decision(state == 2, state == 0, *in_match, a->ends_anchored, c, [c2] { return c2; });
    if (k < 0 || !result)
        return 0;
    *code = static_cast<uint32_t>(k);
    return 1;
}

// Marks the list accepting and returns it if carmcnull holds for it; otherwise returns null and
// leaves the list unmarked.
ca_poslist *carfmaccept(ca_context *context, ca_char_table *, ca_syntax_tree *tree, ca_poslist *list)
{
    if (!list || !carmcnull(context, tree, list))
        return nullptr;
    list->accepting = 1;
    return list;
}

// Consumes the list: a non-null one is destroyed on every path, failure included, so the caller
// must go on with the returned list alone. Null means that no position took the code or that a
// merge failed.
ca_poslist *carfdelta(ca_context *context, ca_char_table *table, ca_automaton *automaton,
                      ca_poslist *list, uint32_t code)
{
    if (!list)
        return nullptr;
    ca_poslist *next = nullptr;
    for (int32_t i = 0; list->items && i < list->items->count; i++) {
        auto *p = reinterpret_cast<ca_tree_node *>(list->items->items[i]);
        if (!carfmatch(context, table, p, code))
            continue;
        if (carffpadd(context, &next, p)) {
            carldestroy(context, next);
            carldestroy(context, list);
            return nullptr;
        }
        // Acceptance is judged on the position just passed, not on the new list. carffpadd has
        // created next by now, so it can be marked. If several accepting positions match, the last
        // one's tag stays.
        if (p->accepting) {
            automaton->tag = p->tag;
            next->accepting = 1;
        }
    }
    carldestroy(context, list);
    return next;
}

// length counts bytes for kind 0 and codes for the other kinds. Returns null for an empty pattern,
// a kind above 3 or a failure in any stage.
ca_automaton *carfcreate(ca_context *context, ca_char_table *table, const void *pattern,
                         uint32_t length, uint32_t kind)
{
    if (length == 0 || kind > 3)
        return nullptr;
    auto *a = static_cast<ca_automaton *>(context->allocate(context, sizeof(ca_automaton)));
    if (!a)
        return nullptr;
    std::vector<uint32_t> codes;
    if (kind == 0) {
        codes = wide_codes(context, static_cast<const unsigned char *>(pattern), length);
    } else {
        for (uint32_t i = 0; i < length; i++)
            codes.push_back(carfconvert(kind, pattern, i));
    }
    uint32_t n = static_cast<uint32_t>(codes.size());
    // Added after n is taken, so the tokens are made from a zero-ended array whose count leaves
    // the zero out.
    codes.push_back(0);
    a->tokens = cartcreate(context, table, codes.data(), n);
    if (a->tokens)
        a->tree = carncreate(context, table, a->tokens);
    // a->tree is read even when no tokens were made, which relies on the allocator handing out
    // zeroed memory. A stage that returned a result but pushed an error counts as failed too.
    if (!a->tree || carmcreate(context, a->tree) != 0 || caxercode(context) != 0) {
        carfdestroy(context, table, a);
        return nullptr;
    }
    a->starts_anchored = a->tokens->starts_anchored;
    a->ends_anchored = a->tokens->ends_anchored;
    carfreset(context, table, a);
    return a;
}

uint32_t carfdestroy(ca_context *context, ca_char_table *, ca_automaton *automaton)
{
    if (!automaton)
        return 0;
    if (automaton->tree) {
        // After carfreset the state is the root's own firstpos, which belongs to the tree and must
        // not be freed separately.
        if (automaton->state && automaton->state != automaton->tree->root->firstpos)
            carldestroy(context, automaton->state);
        carmdestroy(context, automaton->tree, automaton->tree->root);
        carndestroy(context, automaton->tree);
    }
    cartdestroy(context, automaton->tokens);
    context->free(context, automaton);
    return 0;
}

// Borrows the root's firstpos as the start state instead of copying it, hence the comparison
// before freeing. start, finish and tag are not touched and keep what an earlier run left.
void carfreset(ca_context *context, ca_char_table *, ca_automaton *a)
{
    ca_poslist *root = a->tree && a->tree->root ? a->tree->root->firstpos : nullptr;
    if (a->state && a->state != root)
        carldestroy(context, a->state);
    a->state = root;
    a->restart = 1;
    a->in_match = 0;
    a->result = 2;
    a->position = 0;
}

uint32_t carfgstate(ca_context *, ca_char_table *, ca_automaton *a)
{
    if (!a->state)
        return 2;
    return a->state->accepting ? 0 : 1;
}

uint32_t carfgmstart(ca_context *, ca_char_table *, ca_automaton *a)
{
    return a->start;
}

uint32_t carfgmfinish(ca_context *, ca_char_table *, ca_automaton *a)
{
    return a->finish;
}

// A tag of 0 counts as untagged, but *tag is written either way.
int carfgtagged(ca_context *, ca_char_table *, ca_automaton *a, uint32_t *tag)
{
    *tag = a->tag;
    return a->tag != 0;
}

namespace {

// dead and unknown are negative so that they cannot collide with a state id, which is an index.
constexpr int32_t dead = -1;
constexpr int32_t unknown = -2;
// 0 can be a position's tag, so a step that passes no accepting position needs a mark of its own.
constexpr uint32_t no_tag = 0xFFFFFFFFu;
// Past this many remembered states the table is emptied and rebuilt as the text needs it.
constexpr size_t max_states = quendal_limits::regex_states;

struct Step {
    int32_t next = unknown;
    uint32_t tag = no_tag;
};

// The lazily built automaton of one run. A state is a set of positions (leaves in
// ascending position order); a set holds the end marker exactly when it was reached through
// an accepting position, which is what makes it accepting.
struct Dfa {
    ca_context *context;
    ca_char_table *table;
    ca_syntax_tree *tree;
    // sets, accepting and low run in parallel: a state's id is its index in all three, and ids
    // leads from a set back to that id.
    std::vector<std::vector<ca_tree_node *>> sets;
    std::vector<uint8_t> accepting;
    std::vector<std::array<Step, 256>> low;
    // Codes above 255 are keyed by state and code together: state 3 with code 0x4E00 gives
    // 0x300004E00.
    std::unordered_map<uint64_t, Step> high;
    std::map<std::vector<ca_tree_node *>, int32_t> ids;

    // Returns the id of an equal set or adds a new state. The set must be sorted by position and
    // free of duplicates: the binary search needs the order, and the same positions in another
    // order would become a second state.
    int32_t intern(std::vector<ca_tree_node *> &&set)
    {
        auto found = ids.find(set);
        if (found != ids.end())
            return found->second;
        auto id = static_cast<int32_t>(sets.size());
        accepting.push_back(!set.empty() && std::binary_search(set.begin(), set.end(), tree->end,
                                                               [](ca_tree_node *x, ca_tree_node *y) {
                                                                   return x->position < y->position;
                                                               }));
        // The map takes its copy before the set is moved away; in the other order it would file a
        // moved-from set.
        ids.emplace(set, id);
        sets.push_back(std::move(set));
        low.emplace_back();
        return id;
    }

    // Must run on empty tables, which gives the start state id 0; run counts on that number
    // whenever it begins an attempt.
    void start_state()
    {
        std::vector<ca_tree_node *> s;
        ca_list *items = tree->root->firstpos->items;
        for (int32_t i = 0; items && i < items->count; i++)
            s.push_back(reinterpret_cast<ca_tree_node *>(items->items[i]));
        intern(std::move(s));
    }

    // Keeps only the start state and `keep`, whose new id is returned.
    int32_t flush(int32_t keep)
    {
        // Copied first, because clearing sets destroys the original.
        std::vector<ca_tree_node *> kept = sets[static_cast<size_t>(keep)];
        sets.clear();
        accepting.clear();
        low.clear();
        high.clear();
        ids.clear();
        start_state();
        // Ids handed out earlier are void from here on: the start state is 0 again and the kept
        // one becomes 1, or 0 if it was the start.
        return intern(std::move(kept));
    }

    // Works out one missing step and stores it. from is a reference because a flush renumbers the
    // state and the caller's variable has to follow.
    Step compute(int32_t &from, uint32_t c)
    {
        std::vector<ca_tree_node *> next;
        // Tells a match on a position with nothing after it, which gives an empty but live state,
        // from no match at all, which is dead.
        bool any = false;
        uint32_t tag = no_tag;
        for (ca_tree_node *p : sets[static_cast<size_t>(from)]) {
            if (!carfmatch(context, table, p, c))
                continue;
            any = true;
            ca_list *f = p->followpos ? p->followpos->items : nullptr;
            for (int32_t i = 0; f && i < f->count; i++)
                next.push_back(reinterpret_cast<ca_tree_node *>(f->items[i]));
            if (p->accepting)
                tag = p->tag;
        }
        Step step;
        step.tag = tag;
        if (!any) {
            step.next = dead;
        } else {
            std::sort(next.begin(), next.end(),
                      [](ca_tree_node *x, ca_tree_node *y) { return x->position < y->position; });
            next.erase(std::unique(next.begin(), next.end()), next.end());
            // Flushing comes before next is interned, so that its id belongs to the new numbering.
            // next holds tree nodes and not ids, so it survives the flush.
            if (sets.size() >= max_states)
                from = flush(from);
            step.next = intern(std::move(next));
        }
        // Stored after intern, which may have moved or rebuilt low; a row reference taken earlier
        // would dangle.
        if (c < 256)
            low[static_cast<size_t>(from)][c] = step;
        else
            high[(static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32) | c] = step;
        return step;
    }

    // Returns a copy, since a reference into low would not survive the next new state.
    Step step(int32_t &from, uint32_t c)
    {
        if (from == dead)
            return {dead, no_tag};
        if (c < 256) {
            const Step &s = low[static_cast<size_t>(from)][c];
            if (s.next != unknown)
                return s;
        } else {
            auto found = high.find((static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32) | c);
            if (found != high.end())
                return found->second;
        }
        return compute(from, c);
    }
};

// Text read by position from a buffer of bytes or of 16- or 32-bit codes.
struct BufferText {
    const void *text;
    uint32_t length;
    uint32_t kind;
    uint32_t get(uint32_t p) const { return p < length ? carfconvert(kind, text, p) : 0; }
    void keep_from(uint32_t) {}
    // Skipping pays for the 255 steps it precomputes only on longer texts.
    bool long_enough() const { return length >= 4096; }
    // First position at or after p whose character may begin a match: the end of the text, a
    // NUL, a code past 255 (whose step is not precomputed) or a byte the start state takes.
    uint32_t skip(uint32_t p, const std::array<bool, 256> &dead_start, int only) const
    {
        if (kind == 0) {
            const auto *bytes = static_cast<const unsigned char *>(text);
            if (only > 0) {
                // carfrun has already cut a byte text at its first NUL, so memchr need not watch
                // for one. Without a hit nothing in the rest can begin a match, and the end is
                // returned.
                const void *hit = std::memchr(bytes + p, only, length - p);
                return hit ? static_cast<uint32_t>(static_cast<const unsigned char *>(hit) - bytes) : length;
            }
            while (p < length && bytes[p] && dead_start[bytes[p]])
                p++;
            return p;
        }
        if (kind == 2)
            return skip_codes(static_cast<const uint16_t *>(text), p, dead_start, only);
        return skip_codes(static_cast<const uint32_t *>(text), p, dead_start, only);
    }
    template <typename Code>
    uint32_t skip_codes(const Code *codes, uint32_t p, const std::array<bool, 256> &dead_start, int only) const
    {
        if (only > 0) {
            // Codes 1 to 255 other than the one that can begin a match are passed over, four
            // at a time while none of the four stops the scan.
            const auto one = static_cast<uint32_t>(only);
            // x - 1 wraps round for 0, so one comparison rejects both 0 and codes above 255: 255
            // gives 254 and passes, 256 gives 255 and does not. The single & evaluates both tests
            // without a branch.
            auto passes = [one](uint32_t x) { return (x - 1u < 255u) & (x != one); };
            while (p + 4 <= length && passes(codes[p]) & passes(codes[p + 1]) & passes(codes[p + 2]) &
                                          passes(codes[p + 3]))
                p += 4;
            while (p < length && passes(codes[p]))
                p++;
            return p;
        }
        while (p < length) {
            const uint32_t x = codes[p];
            if (x == 0 || x > 255 || !dead_start[x])
                break;
            p++;
        }
        return p;
    }
};

// Text pulled one code at a time; the codes from the current attempt's start are kept so
// that a failed attempt can be resumed from its next character.
struct PulledText {
    ca_context *context;
    carf_next_fn next;
    uintptr_t argument;
    std::vector<uint32_t> window;
    // Text position of the first code in window.
    uint32_t base = 0;
    bool ended = false;

    uint32_t get(uint32_t p)
    {
        // Pulls codes until p lies inside the window; p must not be below base, as those codes are
        // gone. The end is remembered, so next is not called again after it has returned 0.
        while (base + window.size() <= p) {
            if (ended)
                return 0;
            uint32_t code = next(context, argument);
            if (code == 0) {
                ended = true;
                return 0;
            }
            window.push_back(code);
        }
        return window[p - base];
    }
    void keep_from(uint32_t p)
    {
        // Codes are dropped only when more than 4096 of them, and more than half the window, lie
        // before p, which keeps the cost of moving the rest in proportion. With p 5000 past base,
        // a window of 8000 loses 5000 codes and one of 12000 loses none.
        if (p > base && p - base > 4096 && p - base > window.size() / 2) {
            uint32_t drop = std::min<uint32_t>(p - base, static_cast<uint32_t>(window.size()));
            window.erase(window.begin(), window.begin() + drop);
            base += drop;
        }
    }
    // Being false, this keeps run from precomputing start steps and from calling skip.
    bool long_enough() const { return false; }
    uint32_t skip(uint32_t p, const std::array<bool, 256> &, int) const { return p; }
};

// Runs one attempt at a time; restart is set while none is under way. With ab* over xabbc, x
// leaves restart set, a starts an attempt and reports CARF_ENTERED at 1, both b pass silently if
// the callback lets the attempt go on, and c kills the state, reporting CARF_ENDED with start 1
// and end 3. CARF_ACCEPT from the callback begins a new attempt, CARF_STOP leaves the loop, and
// other answers continue the same attempt.
template <typename Text>
uint32_t run(ca_context *context, ca_char_table *table, ca_automaton *a, Text &text,
             carf_result_fn result, uintptr_t argument)
{
    carfreset(context, table, a);
    uint32_t c = 0;
    int32_t cur = dead;
    if (a->state) {
        Dfa dfa{context, table, a->tree, {}, {}, {}, {}, {}};
        dfa.start_state();
        std::array<bool, 256> dead_start{};
        bool skipping = !a->starts_anchored && text.long_enough();
        int only = 0;
        if (skipping) {
            for (uint32_t b = 1; b < 256; b++) {
                int32_t s0 = 0;
                dead_start[b] = dfa.step(s0, b).next == dead;
            }
            // When one byte alone can begin a match (and the end cannot), memchr finds it.
            int32_t s0 = 0;
            if (dfa.step(s0, 0).next == dead && std::count(dead_start.begin() + 1, dead_start.end(), false) == 1)
                only = static_cast<int>(std::find(dead_start.begin() + 1, dead_start.end(), false) - dead_start.begin());
        }
        cur = 0;
        bool reported = false;
        uint32_t p = 0;
        for (;;) {
            if (skipping && a->restart && cur == 0)
                p = text.skip(p, dead_start, only);
            a->position = p;
            c = text.get(p);
            bool advance = true;
            Step s = dfa.step(cur, c);
            cur = s.next;
            if (s.tag != no_tag)
                a->tag = s.tag;
            if (a->restart) {
                // This character cannot begin a match. An anchored pattern is finished; any other
                // tries the next character without calling the callback.
                if (cur == dead) {
                    if (a->starts_anchored)
                        break;
                    cur = 0;
                } else {
                    a->restart = 0;
                    a->start = p;
                    reported = false;
                    // A failed attempt goes back no further than start + 1, so the codes before p
                    // may be dropped.
                    text.keep_from(p);
                }
            }
            if (!a->restart) {
                int k = report_decision(cur == dead, cur != dead && dfa.accepting[static_cast<size_t>(cur)], a->in_match,
                                        a->ends_anchored, c, [&] { return text.get(p + 1); });
                if (k == CARF_ENTERED)
                    reported = true;
                // An attempt still alive at the end of the text (a position that takes any
                // character also takes the end) has failed as surely as a dead one.
                bool ran_out = k < 0 && c == 0 && !reported && !a->starts_anchored && a->start < p;
                if (ran_out)
                    k = CARF_NOMATCH;
                if (k < 0) {
                    if (cur == dead)
                        a->result = CARF_STOP;
                } else {
                    // The end of a match is noticed one step late, on the code that broke it, so
                    // its last character is at p - 1.
                    a->result = result(context, static_cast<uint32_t>(k), argument, a->start,
                                       k == CARF_ENDED ? p - 1 : p);
                    // A CARF_EXTEND answer on a dead state, or a report made on the end code, is
                    // followed by CARF_NOMATCH, whose answer replaces the first. An attempt that
                    // ran out has just sent that code, so it is left out.
                    if (!ran_out && ((a->result == CARF_EXTEND && cur == dead) || c == 0))
                        a->result = result(context, CARF_NOMATCH, argument, a->start, p);
                    if (a->result == CARF_ACCEPT) {
                        cur = 0;
                        a->restart = 1;
                        a->in_match = 0;
                        a->result = 2;
                        if (k == CARF_ENTERED) {
                            // The match was accepted at its shortest, so the character at p is
                            // used up and the next attempt comes after it.
                            a->start = p + 1;
                        } else if (k == CARF_ENDED) {
                            // The character at p is not part of the match and may begin the next
                            // one, so it is read again.
                            a->start = p;
                            advance = false;
                        } else if (a->starts_anchored) {
                            cur = dead;
                            a->result = CARF_STOP;
                        } else if (!reported) {
                            // Goes back to the character after the start: aab over aaab fails at
                            // 2, and the retry from 1 finds 1 to 3.
                            p = ++a->start;
                            advance = false;
                        } else {
                            // This attempt has already reported a match, so its characters are not
                            // searched again and the next one starts at p.
                            a->start = p;
                            advance = false;
                        }
                    }
                }
                if (a->result == CARF_STOP)
                    break;
            }
            if (advance) {
                if (c == 0)
                    break;
                p++;
            }
        }
        a->position = p;
        // Sent after every way out of the loop, a stop included, so CARF_NOMATCH is the callback's
        // last call; its answer is ignored.
        result(context, CARF_NOMATCH, argument, a->start, p);
        int32_t last = cur;
        // An end-anchored pattern sets finish only if the loop ended on the end code. If the last
        // state is not accepting, finish keeps its earlier value.
        if (a->ends_anchored && c != 0)
            last = dead;
        if (last != dead && dfa.accepting[static_cast<size_t>(last)])
            a->finish = p;
    } else {
        result(context, CARF_NOMATCH, argument, a->start, a->position);
    }
    // The borrowed list is let go without being freed, so carfgstate yields 2 whatever the
    // outcome; results reach the caller through the callback and the getters.
    a->state = nullptr;
    return carfgstate(context, table, a);
}

struct Reader {
    const void *text;
    uint32_t length;
    esv_iter cursor;
    uint32_t kind;
    // Counted in the unit of length: bytes for kind 0, codes otherwise.
    uint32_t consumed;
};

uint32_t carfcnext(ca_context *context, uintptr_t argument)
{
    auto *r = reinterpret_cast<Reader *>(argument);
    if (r->consumed >= r->length)
        return 0;
    if (r->kind != 0)
        return carfconvert(r->kind, r->text, r->consumed++);
    uint32_t code = esv_iter_char(&r->cursor, &context->global);
    uint32_t moved = esv_iter_next(&r->cursor, &context->global);
    // An iterator that does not move still counts as one byte, so consumed reaches length and the
    // reading ends.
    r->consumed += moved ? moved : 1;
    return code;
}

}  // namespace

uint32_t carfcrun(ca_context *context, ca_char_table *table, ca_automaton *automaton,
                  carf_next_fn next, uintptr_t next_argument, carf_result_fn result,
                  uintptr_t result_argument)
{
    PulledText text{context, next, next_argument, {}, 0, false};
    return run(context, table, automaton, text, result, result_argument);
}

uint32_t carfrun(ca_context *context, ca_char_table *table, ca_automaton *automaton,
                 const void *text, uint32_t length, uint32_t kind, carf_result_fn result,
                 uintptr_t argument)
{
    if (kind != 0 || single_byte(context)) {
        // A NUL byte ends the text for the run, so nothing after the first one is read.
        if (kind == 0)
            if (const void *nul = std::memchr(text, 0, length))
                length = static_cast<uint32_t>(static_cast<const char *>(nul) - static_cast<const char *>(text));
        BufferText buffer{text, length, kind};
        return run(context, table, automaton, buffer, result, argument);
    }
    // The reader lives on this frame and is used only until carfcrun returns. Positions reported
    // on this path count characters, not bytes.
    Reader reader{text, length, {}, kind, 0};
    esv_iter_init(text, length, &reader.cursor, context->langp, &context->global, 0);
    return carfcrun(context, table, automaton, carfcnext, reinterpret_cast<uintptr_t>(&reader),
                    result, argument);
}
