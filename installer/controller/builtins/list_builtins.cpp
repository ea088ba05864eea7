// The list built-ins: lists made, inspected and changed in place (or on a copy with
// 'NOMUTATE), with the script language's value equality and order.
#include "controller_builtins.h"

#include <vector>

namespace vantrel {

namespace {

// Implements the script's lists as chains of cells that end in an empty cell. Functions that
// change a list work on its cells in place, so other holders of the list see the change. New cells
// must be anchored in the namespace that owns the list, which owner_of finds and append respects.
// Union, intersect, subtract and reverse begin with working_list, which hands them the list itself
// or, with 'NOMUTATE, a copy.
void *cells(const Call &call, int32_t index) { return yvvlgd(call.context, call.argument(index)); }
// Both a null pointer and the empty cell count as the end, so every walk tests with this before it
// reads an element.
bool at_end(yvmmctx *context, void *cell) { return !cell || yvlsmt(context, cell); }

// Fits value equality to the callback that yvlsrm takes, where the key arrives as an untyped
// pointer.
int32_t same(yvmmctx *context, void *key, yvvl element) { return yvvlsm(context, static_cast<yvvl>(key), element); }

bool member(yvmmctx *context, void *list, yvvl item)
{
    for (void *cell = list; !at_end(context, cell); cell = yvlscd(context, cell))
        if (yvvlsm(context, yvlsca(context, cell), item))
            return true;
    return false;
}

// The namespace that owns the list: from the calling namespace outward, else from the local
// registrations outward.
yvnsspace *owner_of(const Call &call, yvvl list)
{
    if (yvnsspace *owner = yvnswh(call.context, call.space, list))
        return owner;
    yvinrecord *record = call.record();
    return record && record->local_mode ? yvnswh(call.context, record->local_mode, list) : nullptr;
}

// Appends the item, copied into the owner when that is not the calling namespace.
bool append(const Call &call, yvnsspace *owner, void *list, yvvl item)
{
    yvvl stored = owner == call.space ? item : yvvlcp(call.context, owner, item);
    void *end = yvlsad(call.context, stored, list);
    if (!end)
        return false;
    // The new end cell is anchored with the owner, since the list may live longer than the calling
    // namespace; the item is copied there for the same reason.
    yvnsao(call.context, owner, yvvlml(call.context, end));
    return true;
}

VANTREL_ENTRY(list_builtin)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    void *list = yvlsmk(context);
    if (!list)
        return yvvlmf(context);
    call.anchor(yvvlml(context, list));
    // Builds from the back, because cells are added in front: for (1, 2, 3) the index runs 2, 1, 0
    // and the list grows as (3), (2, 3), (1, 2, 3). Without arguments the empty list is returned.
    for (int32_t i = count; i-- > 0;) {
        list = yvlscs(context, arguments[i], list);
        if (!list)
            return yvvlmf(context);
        call.anchor(yvvlml(context, list));
    }
    return yvvlml(context, list);
}

VANTREL_ENTRY(cons)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    void *list = yvlscs(context, call.argument(0), cells(call, 1));
    return list ? call.anchor(yvvlml(context, list)) : yvvlmf(context);
}

VANTREL_ENTRY(empty)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    return call.boolean(at_end(context, cells(call, 0)));
}

VANTREL_ENTRY(first)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (at_end(context, cells(call, 0)))
        return call.raise("EMPTY_LIST", 1702);
    return yvlsca(context, cells(call, 0));
}

VANTREL_ENTRY(rest)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (at_end(context, cells(call, 0)))
        return call.raise("EMPTY_LIST", 1702);
    // Hands back the tail's own cells; no new list is built.
    return yvvlml(context, yvlscd(context, cells(call, 0)));
}

VANTREL_ENTRY(member_builtin)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    return call.boolean(member(context, cells(call, 0), call.argument(1)));
}

VANTREL_ENTRY(add)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvnsspace *owner = owner_of(call, call.argument(0));
    if (!owner || !append(call, owner, cells(call, 0), call.argument(1)))
        return yvvlmf(context);
    return nullptr;
}

VANTREL_ENTRY(extract)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    // The result of the removal is not looked at, so an item that is not in the list is no error.
    yvlsrm(context, call.argument(1), cells(call, 0), 0, same, nullptr);
    return nullptr;
}

// The common start of union, intersect, subtract and reverse: the working list, or a failure.
yvvl working_list(const Call &call, int32_t mode_index, yvnsspace *&owner)
{
    bool copy = false;
    // The mode is optional. A value that is no atom and an atom with another name are both
    // refused, under different message numbers.
    if (call.count > mode_index) {
        if (!call.is(mode_index, YVVL_ATOM))
            return call.raise("TYPE_MISMATCH", 1701);
        if (!call.atom_is(mode_index, "NOMUTATE") && !call.atom_is(mode_index, "nomutate"))
            return call.raise("TYPE_MISMATCH", 1703);
        copy = true;
    }
    owner = owner_of(call, call.argument(0));
    if (!owner)
        return yvvlmf(call.context);
    if (!copy)
        return call.argument(0);
    void *made = yvlsmk(call.context);
    if (!made)
        return yvvlmf(call.context);
    yvvl value = yvvlml(call.context, made);
    yvnsao(call.context, owner, value);
    for (void *cell = cells(call, 0); !at_end(call.context, cell); cell = yvlscd(call.context, cell)) {
        void *end = yvlsad(call.context, yvlsca(call.context, cell), made);
        if (!end)
            return yvvlmf(call.context);
        yvnsao(call.context, owner, yvvlml(call.context, end));
    }
    return value;
}

// Tells a working list from a failure, as working_list returns both in the same way. Callers pass
// anything that is not a list straight on.
bool is_list(yvvl value) { return yvvltp(value) == YVVL_LIST; }

VANTREL_ENTRY(union_builtin)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvnsspace *owner = nullptr;
    yvvl work = working_list(call, 2, owner);
    if (!is_list(work))
        return work;
    void *list = yvvlgd(context, work);
    // Membership is tested against the growing list, so a repeated item is added once: (1, 2) with
    // (2, 3, 3) gives (1, 2, 3). Duplicates already in the first list stay.
    for (void *cell = cells(call, 1); !at_end(context, cell); cell = yvlscd(context, cell))
        if (!member(context, list, yvlsca(context, cell)) && !append(call, owner, list, yvlsca(context, cell)))
            return yvvlmf(context);
    return work;
}

yvvl keep_or_drop(const Call &call, bool keep_members)
{
    yvmmctx *context = call.context;
    if (yvvl stop = call.stopped())
        return stop;
    yvnsspace *owner = nullptr;
    yvvl work = working_list(call, 2, owner);
    if (!is_list(work))
        return work;
    void *other = cells(call, 1);
    void *cell = yvvlgd(context, work);
    while (!at_end(context, cell)) {
        yvvl element = yvlsca(context, cell);
        // After a removal the cell is not advanced, because it now holds the next element, which
        // still has to be tested. Subtracting (2) from (1, 2, 3) drops 2, and the same cell then
        // holds 3.
        if (member(context, other, element) != keep_members)
            yvlsrm(context, element, cell, 0, same, nullptr);
        else
            cell = yvlscd(context, cell);
    }
    return work;
}

VANTREL_ENTRY(intersect)
{
    VANTREL_CALL;
    return keep_or_drop(call, true);
}

VANTREL_ENTRY(subtract)
{
    VANTREL_CALL;
    return keep_or_drop(call, false);
}

VANTREL_ENTRY(reverse)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvnsspace *owner = nullptr;
    yvvl work = working_list(call, 1, owner);
    if (!is_list(work))
        return work;
    // The result is built on the head that yvlsrvs returns, not on the working value.
    void *reversed = yvlsrvs(context, yvvlgd(context, work));
    return yvvlml(context, reversed);
}

// A bubble sort in place that exchanges contents and leaves the cells linked as they are, so the
// script's list keeps its first cell. With a true second argument, equal neighbours are reduced to
// one.
VANTREL_ENTRY(sort)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    bool unique = call.truth(1);
    void *list = cells(call, 0);
    void *stop_at = nullptr;
    for (bool exchanged = true; exchanged;) {
        exchanged = false;
        void *last = nullptr;
        for (void *cell = list; !at_end(context, cell) && cell != stop_at;) {
            void *next = yvlscd(context, cell);
            if (at_end(context, next) || next == stop_at)
                break;
            yvvl a = yvlsca(context, cell), b = yvlsca(context, next);
            // The removal below matches by address and not by value, so that it takes out exactly
            // this neighbour.
            if (unique && yvvlsm(context, a, b)) {
                // The next cell takes its successor's content: it is unlinked.
                yvlsrm(context, b, next, 0, [](yvmmctx *, void *key, yvvl e) -> int32_t { return e == key; },
                       nullptr);
                // The cell stays where it is, since its new neighbour may be equal too, as in (5,
                // 5, 5).
                continue;
            }
            if (yvvlgr(context, space, a, b)) {
                yvlssh(context, b, cell);
                yvlssh(context, a, next);
                exchanged = true;
            }
            last = next;
            cell = next;
        }
        // After a pass the greatest element compared sits in the last cell visited, so the next
        // pass ends before it. For (3, 1, 2) the first pass gives (1, 2, 3), and the second
        // compares only 1 with 2, exchanges nothing and ends the sort.
        stop_at = last;
    }
    return nullptr;
}

}  // namespace

void list_entries(Entries &entries)
{
    entries["list"] = list_builtin;
    entries["cons"] = cons;
    entries["empty"] = empty;
    entries["first"] = first;
    entries["rest"] = rest;
    entries["member"] = member_builtin;
    entries["add"] = add;
    entries["extract"] = extract;
    entries["union"] = union_builtin;
    entries["intersect"] = intersect;
    entries["subtract"] = subtract;
    entries["reverse"] = reverse;
    entries["sort"] = sort;
}

}  // namespace vantrel
