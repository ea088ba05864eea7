// The selection tree: the products (or registrations) bound in a namespace arranged as top-level
// entries with their sub-entries, each level sorted by interface label, for the selection
// dialogs to walk through the selection records' sibling and child links.
//
// Entry points: yvupgs, yvupgc, yvuprs, yvupcr, yvupcs, yvuppl, yvuprl.
#include "model_internal.h"

#include <cstring>
#include <string>

using namespace pendrax_model;

namespace {

using Order = int32_t (*)(yvmmctx *, void *, void *);

// True only when the order function says that a goes ahead of b. It is given the owners, not the
// records. With a null order or an unusable context the answer is false, so no entry moves ahead
// of another.
bool before(yvmmctx *context, Selection *a, Selection *b, Order order)
{
    return usable(context) && a && b && a != b && order && order(context, a->owner, b->owner);
}

// Links the chain that starts at `chain` into the chain after `at`, in order; entries that
// compare equal keep the order they arrived in.
void merge_after(yvmmctx *context, Selection *chain, Selection *at, Order order)
{
    while (at) {
        if (!at->next_sibling) {
            at->next_sibling = chain;
            return;
        }
        // The chain is already linked here. Walking on would reach its last entry and link that
        // back to the chain's start, which makes a ring.
        if (at->next_sibling == chain)
            return;
        // The rest of the list is merged into the chain first, and only then is the chain hung
        // after `at`. With B followed by D and a chain of just C, D goes after C and then C after
        // B, giving B, C, D. Both lists must be sorted already.
        if (before(context, chain, at->next_sibling, order)) {
            Selection *rest = at->next_sibling;
            merge_after(context, rest, chain, order);
            at->next_sibling = chain;
            return;
        }
        at = at->next_sibling;
    }
}

// Compares the last seven characters, folding only A to Z. "SetupINSTVER" and "instver" match; a
// null name or one shorter than seven characters doesn't.
bool ends_with_instver(const char *name)
{
    size_t length = name ? std::strlen(name) : 0;
    if (length < 7)
        return false;
    const char *tail = name + length - 7;
    for (int i = 0; i < 7; ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != "instver"[i])
            return false;
    }
    return true;
}

// The record's texts with their %variable% references replaced, once.
void instantiate(yvmmctx *context, yvnsspace *name_space, Selection *record)
{
    if (record->instantiated)
        return;
    constexpr uint32_t kLimit = 1024;
    char buffer[kLimit + 1];
    for (char **text : {&record->name, &record->label, &record->description, &record->version}) {
        if (!*text)
            continue;
        // yvistt takes the namespace pointer by address, so each text starts from a fresh copy of
        // it.
        yvnsspace *space = name_space;
        buffer[0] = '\0';
        // A text that fails to expand stays as it was. The record is still marked at the end, so
        // it isn't tried again by a later build.
        if (yvistt(context, &space, *text, buffer, kLimit, 0, nullptr, "M", "K") != 0)
            continue;
        buffer[kLimit] = '\0';
        // The old text is freed only once its replacement exists, so a failed allocation leaves
        // the field usable.
        if (std::strcmp(buffer, *text) != 0)
            if (char *fresh = yvtxds(buffer)) {
                yvsdfm(*text);
                *text = fresh;
            }
    }
    record->instantiated = 1;
}

// The calls that differ between products and registrations, so that build can serve both. `is`
// must accept a value before the other functions are given it, and `parent` gives the parent's
// name, not its value.
struct Kind {
    int32_t (*is)(yvmmctx *, yvvl);
    void *(*selection)(yvmmctx *, void *);
    void *(*name)(yvmmctx *, void *);
    void *(*parent)(yvmmctx *, void *);
    Order order;
};

const Kind kProducts{yvvlip, yvpdgu, yvpdgn, yvpdgp, yvpdle};
const Kind kRegistrations{yvvlir, yvrdgu, yvrdgn, yvrdgp, yvrdle};

void *build(yvinsession *session, yvnsspace *name_space, int32_t all, const Kind &kind)
{
    yvmmctx *context = session ? session->context : nullptr;
    if (!usable(context) || !name_space)
        return nullptr;
    yvnsrs(context, name_space);
    // The links are reset in a pass of their own because a child may come before its parent in the
    // namespace. Resetting inside the second pass would wipe children already attached to that
    // parent. It also means that the texts are expanded before the first comparison.
    while (void *value = yvnsyd(context, name_space, 1))
        if (kind.is(context, value))
            if (auto *record = static_cast<Selection *>(kind.selection(context, value))) {
                yvuprs(record);
                instantiate(context, name_space, record);
            }
    Selection *head = nullptr;
    yvnsrs(context, name_space);
    while (void *value = yvnsyd(context, name_space, 1)) {
        auto *record = kind.is(context, value) ? static_cast<Selection *>(kind.selection(context, value)) : nullptr;
        if (!record)
            continue;
        void *name = kind.name(context, value);
        // Only the exact value 1 for `all` lets invisible entries in; names ending in "instver"
        // are left out either way. A left-out parent still collects its children, but they can't
        // be reached from the returned head.
        if (ends_with_instver(none(name) ? nullptr : text_of(context, yvvr2s(context, name))) ||
            (all != 1 && !record->visible))
            continue;
        void *parent_name = kind.parent(context, value);
        yvvl parent = none(parent_name) ? nullptr : yvnslu(context, name_space, parent_name);
        auto *parent_record = !none(parent) && kind.is(context, parent)
                                  ? static_cast<Selection *>(kind.selection(context, parent))
                                  : nullptr;
        // An entry goes to the top level if it names no parent, if the name isn't found or belongs
        // to another kind of value, or if it names itself.
        if (parent_record && parent_record != record)
            yvupcr(context, parent_record, record, kind.order);
        else
            head = static_cast<Selection *>(yvupcs(context, record, head, kind.order));
    }
    return head;
}

}  // namespace

extern "C" {

void *yvupgs(void *selection) { return selection ? static_cast<Selection *>(selection)->next_sibling : nullptr; }
void *yvupgc(void *selection) { return selection ? static_cast<Selection *>(selection)->first_child : nullptr; }

void *yvuprs(void *selection)
{
    if (auto *record = static_cast<Selection *>(selection)) {
        record->next_sibling = nullptr;
        record->first_child = nullptr;
    }
    return selection;
}

// Keeps the parent's children sorted. Adding a child that is already first changes nothing, and a
// null parent or child is ignored.
void yvupcr(yvmmctx *context, void *parent, void *child, Order order)
{
    auto *p = static_cast<Selection *>(parent), *c = static_cast<Selection *>(child);
    if (!p || !c)
        return;
    if (!p->first_child) {
        p->first_child = c;
        return;
    }
    if (p->first_child == c)
        return;
    if (!before(context, c, p->first_child, order)) {
        merge_after(context, c, p->first_child, order);
        return;
    }
    // The old children must be merged behind the new child before first_child is overwritten,
    // since that field is the only way to reach them. With Base as first child, adding Admin gives
    // Admin, Base.
    merge_after(context, p->first_child, c, order);
    p->first_child = c;
}

// Merges two sorted sibling lists and returns the head, which may be either argument, so the
// caller must keep the result. If one list is null, the other comes back unchanged.
void *yvupcs(yvmmctx *context, void *first, void *second, Order order)
{
    auto *a = static_cast<Selection *>(first), *b = static_cast<Selection *>(second);
    if (!a || !b || a == b)
        return a ? a : b;
    if (before(context, b, a, order)) {
        merge_after(context, a, b, order);
        return b;
    }
    merge_after(context, b, a, order);
    return a;
}

// The links live in the selection records themselves, so building again from the same namespace
// rearranges the tree that an earlier call returned.
void *yvuppl(yvinsession *session, yvnsspace *name_space, int32_t all)
{
    return build(session, name_space, all, kProducts);
}

void *yvuprl(yvinsession *session, yvnsspace *name_space, int32_t all)
{
    return build(session, name_space, all, kRegistrations);
}

}  // extern "C"
