// The tree node walk and the tree dump built on it. The walk's stack holds frames of two
// list cells, the top cell above the state cell:
//   node frame: the node, and -1 until the node was returned, then the position of the next
//               attribute of its kind to look at;
//   list frame: the rest of a list attribute not walked yet, and -2.
// Cells come from the walk's own pool in the walk's own heap and go back to the pool as
// frames finish, so a walk needs two cells per level of the deepest path and no recursion.
#include "tree/tree_walk.h"

#include "lurvick.h"

#include <cstdio>
#include <cstring>

namespace {

// Both marks are negative so that they cannot be mistaken for a node frame's attribute position,
// which counts up from 0.
constexpr intptr_t kUnreturned = -1;
constexpr intptr_t kListFrame = -2;

intptr_t state_of(const lis_cell *state_cell) { return static_cast<intptr_t>(state_cell->element); }
void set_state(lis_cell *state_cell, intptr_t value) { state_cell->element = static_cast<uintptr_t>(value); }

// The state cell goes in first, so that the top cell ends up above it. Only node frames count
// towards the depth; a list adds none.
void push_frame(runtime_session *s, ptf_walk *w, uintptr_t top, intptr_t state)
{
    w->stack = lisins(s, w->cells, static_cast<uintptr_t>(state), w->stack);
    w->stack = lisins(s, w->cells, top, w->stack);
    if (state != kListFrame)
        ++w->depth;
}

void pop_frame(ptf_walk *w)
{
    lis_cell *top = w->stack;
    lis_cell *state = top->next;
    if (state_of(state) != kListFrame)
        --w->depth;
    // The stack has to move on before state->next is reused as the link into the free list; the
    // other way round, the stack would run on into free cells.
    w->stack = state->next;
    state->next = w->cells->free;
    top->next = state;
    w->cells->free = top;
}

// With key -1 every child gets a frame. Otherwise a child whose filter value is 0 gets none, so
// its whole subtree is left out of the walk.
void offer(runtime_session *s, ptf_walk *w, uint32_t child)
{
    if (w->key == -1 || ptfflt(s, child, w->key * PTF_FILTER_FACTOR, w->table))
        push_frame(s, w, child, kUnreturned);
}

}  // namespace

// The walk record, its pool and its cells all lie in the heap made here, so destroying that heap
// ends them together. The zeroed record gives ptfbeg an empty stack to start from.
ptf_walk *ptfcre(runtime_session *s)
{
    mark_heap *heap = phpcre(s, 256, 256);
    auto *w = static_cast<ptf_walk *>(hepgro(s, heap, sizeof(ptf_walk)));
    std::memset(w, 0, sizeof *w);
    w->heap = heap;
    w->cells = static_cast<lis_pool *>(hepgro(s, heap, sizeof(lis_pool)));
    std::memset(w->cells, 0, sizeof *w->cells);
    w->cells->heap = heap;
    lisini(s, w->cells);
    return w;
}

// A walk can be started again before it has finished: the frames left over go back to the pool,
// which also brings the depth back to 0. The root is pushed without asking the filter.
void ptfbeg(runtime_session *s, uint32_t root, ptf_walk *w, int32_t key, int32_t table, int32_t mode)
{
    while (w->stack)
        pop_frame(w);
    w->key = key;
    w->root = root;
    w->table = table;
    w->mode = mode;
    push_frame(s, w, root, kUnreturned);
}

// The node argument is ignored; the position is held in the stack alone. Each turn of the loop
// takes one step on the top frame: return its node, move to its next attribute or list element, or
// pop it. Once the walk has ended with 0 the stack is empty, and ptfbeg must run before the next
// call.
uint32_t ptfnxt(runtime_session *s, uint32_t, ptf_walk *w)
{
    if (w->mode != 0)
        pppjmp(s, PTF_CHECK_MODE);
    for (;;) {
        uintptr_t top = lisfst(s, w->stack);
        lis_cell *state_cell = w->stack->next;
        intptr_t state = state_of(state_cell);
        bool finished = false;
        if (state == kUnreturned) {
            set_state(state_cell, 0);
            return static_cast<uint32_t>(top);
        }
        if (state == kListFrame) {
            auto *rest = reinterpret_cast<lis_cell *>(top);
            while (rest && rest->element == 0)
                rest = rest->next;
            if (!rest) {
                finished = true;
            } else {
                // The rest of the list is stored before the child is offered, because offer may
                // push a frame and w->stack would then be the child's.
                w->stack->element = reinterpret_cast<uintptr_t>(rest->next);
                offer(s, w, static_cast<uint32_t>(rest->element));
            }
        } else {
            auto node = static_cast<uint32_t>(top);
            int32_t kind = trekin(s, node);
            // For a kind with two attributes, states 0 and 1 each look at one attribute, and state
            // 2 pops the frame.
            if (state >= ptacnt(kind)) {
                finished = true;
            } else {
                int32_t attribute = ptatya(ptadao(kind) + static_cast<int32_t>(state));
                // The state moves past the attribute before a child is pushed; ptf_attribute
                // relies on this and looks one position back.
                set_state(state_cell, state + 1);
                if (attribute != 0 && attribute < L_DEFAULT) {
                    int32_t type = ptatyp(attribute);
                    if (type == 1) {
                        // An empty list gets a frame as well, which the next turn pops.
                        push_frame(s, w, tregnl(s, node, ptaa2b(attribute), attribute), kListFrame);
                    } else if (type == 2) {
                        if (uint32_t child = tregnn(s, node, ptaa2b(attribute), attribute))
                            offer(s, w, child);
                    }
                }
            }
        }
        if (finished) {
            pop_frame(w);
            if (!w->stack)
                return 0;
        }
    }
}

// Puts the state at the end of the node's attributes, so the next ptfnxt pops the frame without
// visiting its children. The top frame must be a node frame, as it is right after ptfnxt returned
// a node.
void ptfskp(runtime_session *s, ptf_walk *w)
{
    auto node = static_cast<uint32_t>(lisfst(s, w->stack));
    set_state(w->stack->next, ptacnt(trekin(s, node)));
}

void ptffre(runtime_session *s, ptf_walk *w)
{
    // The heap pointer is copied out first because w itself lies in the heap being destroyed.
    mark_heap *heap = w->heap;
    hepdes(s, heap);
    pmpfre(s, heap, sizeof(mark_heap), 0);
}

// Looks up the node's kind in a hash table searched entry by entry from a computed start. No host,
// a table number out of range, an empty table and a missing entry all give 0, which offer takes as
// a refusal.
int32_t ptfflt(runtime_session *s, uint32_t node, int32_t key_code, int32_t table)
{
    const pci_host_record *host = pci_host(s);
    if (!host || table < 0 || table >= host->filter_count)
        return 0;
    const ptf_filter_table &t = host->filters[table];
    if (t.count == 0 || !t.entries)
        return 0;
    int32_t kind = trekin(s, node);
    // Unsigned arithmetic lets the product wrap. Kind 3 with key code 43981 gives 131943, whose
    // low 16 bits are 871; with shift 4 and 50 entries the search starts at 54 % 50 = 4.
    auto code = static_cast<int32_t>((static_cast<uint32_t>(kind) * static_cast<uint32_t>(key_code)) & 0xFFFF);
    uint32_t at = (static_cast<uint32_t>(code) >> t.shift) % t.count;
    // The search ends at an empty entry; a table without one ends after a full round.
    for (uint32_t steps = 0; steps < t.count; ++steps, at = (at + 1) % t.count) {
        const ptf_filter_entry &e = t.entries[at];
        if (e.code == 0)
            return 0;
        // Different kinds can share a 16-bit code, so the kind must match too.
        if (e.code == code && e.kind == kind)
            return e.value;
    }
    return 0;
}

int32_t ptf_depth(const ptf_walk *w) { return w->depth; }

int32_t ptf_attribute(runtime_session *s, const ptf_walk *w)
{
    // The nearest node frame below the top one: its state has just passed the attribute.
    for (const lis_cell *c = w->stack ? w->stack->next->next : nullptr; c && c->next; c = c->next->next) {
        intptr_t state = state_of(c->next);
        // A child taken from a list has the list's frame between its own and its parent's.
        if (state == kListFrame)
            continue;
        int32_t kind = trekin(s, static_cast<uint32_t>(c->element));
        // State 3 means that the attribute at position 2 led to the child.
        return state > 0 ? ptatya(ptadao(kind) + static_cast<int32_t>(state) - 1) : 0;
    }
    return 0;
}

std::string tre_dump(runtime_session *s, uint32_t root)
{
    std::string out;
    if (!root)
        return out;
    // The destructor frees the walk on return and also when growing the string throws.
    struct Walk {
        runtime_session *s;
        ptf_walk *w;
        ~Walk() { ptffre(s, w); }
    } walk{s, ptfcre(s)};
    ptf_walk *w = walk.w;
    ptfbeg(s, root, w, -1, 0, 0);
    for (uint32_t n = ptfnxt(s, 0, w); n; n = ptfnxt(s, n, w)) {
        // The root has depth 1 and no indent; a node at depth 3 gets four spaces.
        out.append(static_cast<size_t>(ptf_depth(w) - 1) * 2, ' ');
        if (int32_t via = ptf_attribute(s, w)) {
            out += tre_attribute_name(via);
            out += ' ';
        }
        int32_t kind = trekin(s, n);
        const char *name = tre_kind_name(kind);
        out += name ? name : "?";
        for (int32_t i = 0; i < ptacnt(kind); ++i) {
            int32_t attribute = ptatya(ptadao(kind) + i);
            int32_t type = ptatyp(attribute);
            // List and node attributes (types 1 and 2) are not printed here, since the walk gives
            // their nodes lines of their own.
            if (attribute > L_INDREP || (type != 3 && type != 4))
                continue;
            // Ten digits and the terminator are the most a 32-bit number needs.
            char text[16];
            const char *value = text;
            if (type == 3) {
                value = tregnt(s, n, ptaa2b(attribute), attribute);
            } else if (uint32_t number = tregnu(s, n, ptaa2b(attribute), attribute)) {
                std::snprintf(text, sizeof text, "%u", number);
            } else {
                // A number of 0 counts as not set and is left out, like a null text.
                value = nullptr;
            }
            if (!value)
                continue;
            out += ' ';
            if (attribute == L_SYMREP || attribute == L_NUMREP) {
                out += value;
            } else {
                out += tre_attribute_name(attribute);
                out += '=';
                out += value;
            }
        }
        out += '\n';
    }
    return out;
}
