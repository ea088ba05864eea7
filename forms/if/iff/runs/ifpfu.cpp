// The engine's list of open form runs: finding a form by identifier or name, the form that
// takes over when one goes away, whether two forms may act for each other, and which forms
// share a database session.
#include <cstring>

#include "ca_check.h"
#include "ifz.h"
#include "ifzmac.h"

namespace {

constexpr const char *kSource = "if/iff/ifpfu";
// A run with this bit stays in the list, but ifpfu_next_form passes it over unless it is the only
// entry, ifpfu_session_shared does not count it, and ifpfu_forms_related relates it to no form,
// itself included.
constexpr uint32_t kNoTakeover = 0x00400000;

}  // namespace

size_t ifpfu_node_size() { return sizeof(ifpfd); }

ifpfd *ifpfu_find_by_key(pifgc, ifpfd *list, int32_t identifier)
{
    for (ifpfd *n = list; n; n = n->next)
        if (n->identifier == identifier) return n;
    return nullptr;
}

// Steps backwards through the list and wraps from the first form to the last: with A, B, C open, C
// gives B, B gives A and A gives C, so repeated calls walk a cycle. The identifier must still be
// listed, so ask before ifpfu_remove; otherwise the answer is null.
ifpfd *ifpfu_next_form(pifgc c, ifpfd *list, int32_t identifier)
{
    ifpfd *node = ifpfu_find_by_key(c, list, identifier);
    if (!node) return nullptr;
    if (node == list && !node->next) return node;
    ifpfd *before = nullptr, *candidate = nullptr;
    for (ifpfd *n = list; n != node; n = n->next) {
        before = n;
        if (!(n->form->flags & kNoTakeover)) candidate = n;
    }
    if (before && !(before->form->flags & kNoTakeover)) return before;
    if (candidate) return candidate;
    // No earlier form qualifies, so the last one in the whole list that does is taken, which may
    // be the starting form itself.
    for (ifpfd *n = list; n; n = n->next)
        if (!(n->form->flags & kNoTakeover)) candidate = n;
    IFZ_CHECK(candidate != nullptr, kSource);
    return candidate;
}

ifpfd *ifpfu_find_by_name(pifgc c, ifpfd *list, const char *name)
{
    // Only the first 31 bytes of the sought name count, while the form's own name is compared at
    // its full length.
    const size_t n = std::strlen(name) < 31 ? std::strlen(name) : 31;
    for (ifpfd *node = list; node; node = node->next) {
        const iffm *form = node->form->form;
        if (form && form->name && ics_compare(c->common, form->name, std::strlen(form->name), name, n, 1) == 0)
            return node;
    }
    return nullptr;
}

void ifpfu_reparent(pifgc, ifpfd *list, ifxc *old_form, ifxc *new_form)
{
    // Without this, a successor that was a child of the old form would keep it as parent. A null
    // new_form leaves the children without a parent.
    if (new_form && new_form->parent == old_form) new_form->parent = nullptr;
    for (ifpfd *n = list; n; n = n->next)
        if (n->form->parent == old_form && n->form != new_form) n->form->parent = new_form;
}

int32_t ifpfu_forms_related(pifgc, const ifxc *a, const ifxc *b)
{
    if (!a || !b || (a->flags & kNoTakeover) || (b->flags & kNoTakeover)) return 0;
    return a == b || (a->flags & IFXC_OPENED) || (b->flags & IFXC_OPENED);
}

int32_t ifpfu_session_shared(pifgc c, const ifxc *form)
{
    int32_t users = 0;
    const ifkint_session *s = form->session_in_use;
    for (ifpfd *n = c->ifgc_open_forms; n; n = n->next) {
        const ifkint_session *t = n->form->session_in_use;
        if (!(n->form->flags & kNoTakeover) && s && t && s->area == t->area && s->identity == t->identity) ++users;
    }
    // A listed form counts itself too, so sharing starts at two. A form without a session gives 0.
    return users > 1;
}

int32_t ifpfu_form_count(pifgc, ifpfd *list)
{
    int32_t count = 0;
    for (ifpfd *n = list; n; n = n->next) ++count;
    return count;
}

int32_t ifpfu_has_next_form(pifgc c, const ifxc *form)
{
    // A lone form is its own successor, hence the comparison with the form asked about.
    const ifpfd *next = ifpfu_next_form(c, c->ifgc_open_forms, form->form_identifier);
    return next && next->form != form;
}

int32_t ifpfu_add(pifgc c, ifxc *form)
{
    auto *node = static_cast<ifpfd *>(ifzmsg_calloc(c, sizeof(ifpfd)));
    if (!node) return 7;
    node->form = form;
    node->identifier = form->form_identifier;
    // Appending at the tail matters, since list order decides who takes over in ifpfu_next_form.
    ifpfd **at = &c->ifgc_open_forms;
    while (*at) at = &(*at)->next;
    *at = node;
    return 0;
}

void ifpfu_remove(pifgc c, ifxc *form)
{
    for (ifpfd **at = &c->ifgc_open_forms; *at; at = &(*at)->next)
        if ((*at)->form == form) {
            ifpfd *node = *at;
            *at = node->next;
            ifzmsg_free(c, node);
            return;
        }
}

// The search by name starts at the identified node, so of two forms with one name the one at or
// after it wins; failing that, all open forms are searched from the head.
ifpfd *ifpfu_find_by_key_then_name(pifgc c, ifpfd *list, int32_t identifier, const char *name)
{
    ifpfd *node = ifpfu_find_by_key(c, list, identifier);
    if (node)
        if (ifpfd *found = ifpfu_find_by_name(c, node, name)) return found;
    return ifpfu_find_by_name(c, c->ifgc_open_forms, name);
}

int32_t ifpfu_in_other_form(pifgc c, const iffi_item *item, const ifxc *form)
{
    const ifxc *current = c->current_run;
    if (!current) return 0;
    // A given item overrides the form argument; an item found in no open form gives 0.
    if (item) {
        // The item's form: the open form whose blocks hold it.
        form = nullptr;
        for (ifpfd *n = c->ifgc_open_forms; n && !form; n = n->next) {
            const iffm *f = n->form->form;
            // Blocks form a ring that ends on returning to the first, while items end at null.
            for (ifbk *b = f ? f->blocks : nullptr; b && !form; b = b->next == f->blocks ? nullptr : b->next)
                for (iffi_item *i = b->items; i && !form; i = i->next)
                    if (i == item) form = n->form;
        }
    }
    return form && form != current && ifpfu_forms_related(c, form, current);
}

namespace {

// Distinct session objects can match, but a null one matches nothing, not even another null.
bool same_identity(const ifkint_session *a, const ifkint_session *b)
{
    return a && b && a->area == b->area && a->identity == b->identity;
}

}  // namespace

void ifpfu_share_session(pifgc, const ifxc *form, const ifkint_session *identity, ifpfd *list)
{
    for (ifpfd *n = list; n; n = n->next)
        if (same_identity(n->form->session_in_use, identity)) {
            if (n->form->session_in_use != form->session_in_use) *n->form->session_in_use = *form->session_in_use;
            n->form->flags |= IFXC_SESSION_CONNECTED;
        }
}

// Each identity is switched to once: if forms 1 and 3 share one, handling form 1 marks both and
// form 3 is skipped. Marked forms stay skipped until ifpfu_clear_session_marks runs.
void ifpfu_refresh_sessions(pifgc c, ifpfd *list)
{
    for (ifpfd *n = list; n; n = n->next) {
        ifxc *form = n->form;
        if (form->flags & IFXC_SESSION_CONNECTED)
            continue;
        ifkint_session *session = form->session_in_use;
        if (session && session->area) {
            int32_t error = 0;
            ifkint_switch_session(c, session, &error, nullptr);
        }
        // Set here as well because ifpfu_share_session matches nothing for a form without a
        // session, which would stay unmarked.
        form->flags |= IFXC_SESSION_CONNECTED;
        ifpfu_share_session(c, form, session, list);
    }
}

void ifpfu_clear_session_marks(pifgc, ifpfd *list)
{
    for (ifpfd *n = list; n; n = n->next)
        n->form->flags &= ~IFXC_SESSION_CONNECTED;
}

int32_t ifpfu_session_alone(pifgc c, ifpfd *list, const ifxc *form)
{
    // A single open form also gives 0: the answer is 1 only when other forms are open and none of
    // them uses this session.
    if (ifpfu_form_count(c, list) < 2) return 0;
    for (ifpfd *n = list; n; n = n->next)
        if (n->form != form && same_identity(n->form->session_in_use, form->session_in_use)) return 0;
    return 1;
}

void ifpfu_clear_posted(pifgc c, const ifxc *form)
{
    // The forms of the takeover cycle that use the form's session.
    const ifxc *at = form;
    // The count bounds the walk, which may never come back to its start: if A has kNoTakeover in
    // the list A, B, C, it goes A, C, B, C and so on, and stops after four rounds.
    for (int32_t guard = ifpfu_form_count(c, c->ifgc_open_forms); guard >= 0; --guard) {
        ifpfd *node = ifpfu_find_by_key(c, c->ifgc_open_forms, at->form_identifier);
        if (!node) return;
        if (same_identity(node->form->session_in_use, form->session_in_use))
            node->form->flags &= ~(IFXC_LEAVE | IFXC_POSTED_FOR_OTHER);
        ifpfd *next = ifpfu_next_form(c, c->ifgc_open_forms, at->form_identifier);
        if (!next || next->form == form) return;
        at = next->form;
    }
}

void ifpfu_leave_forms(pifgc c, ifxc *form)
{
    ifxc *current = c->current_run;
    const ifxc *at = form;
    for (int32_t guard = ifpfu_form_count(c, c->ifgc_open_forms); guard >= 0; --guard) {
        ifpfd *next = ifpfu_next_form(c, c->ifgc_open_forms, at->form_identifier);
        if (!next || next->form == form) break;
        ifxc *other = next->form;
        // The calls below receive only the context, so the form to work on has to be made current
        // first. Its frames are finished until none is left, then it gets a fresh interactive one.
        c->current_run = other;
        while (other->frames) ifbkf_finish_pending_action(c);
        if (!ifdff_push_frame(c, IFMC_INTERACTIVE, nullptr, ifzmac_default_key_map, 0)) break;
        at = other;
    }
    // Reached after a failed push too, so the caller gets its current run back either way.
    c->current_run = current;
}
