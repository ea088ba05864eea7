// The engine's list of open form runs: finding a form by identifier or name, the form that
// takes over when one goes away, whether two forms may act for each other, and which forms
// share a database session.
#include <cstring>

#include "ic_check.h"
#include "ifz.h"
#include "ifzmac.h"

namespace {

constexpr const char *kSource = "if/iff/ifpfu";
constexpr uint32_t kNoTakeover = 0x00400000;

}  // namespace

size_t ifpfu_node_size() { return sizeof(ifpfd); }

ifpfd *ifpfu_find_by_key(pifgc, ifpfd *list, int32_t identifier)
{
    for (ifpfd *n = list; n; n = n->next)
        if (n->identifier == identifier) return n;
    return nullptr;
}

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
    for (ifpfd *n = list; n; n = n->next)
        if (!(n->form->flags & kNoTakeover)) candidate = n;
    IFZ_CHECK(candidate != nullptr, kSource);
    return candidate;
}

ifpfd *ifpfu_find_by_name(pifgc c, ifpfd *list, const char *name)
{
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
    if (new_form && new_form->parent == old_form) new_form->parent = nullptr;
    for (ifpfd *n = list; n; n = n->next)
        if (n->form->parent == old_form && n->form != new_form) n->form->parent = new_form;
}

int32_t ifpfu_forms_related(pifgc, const ifxc *a, const ifxc *b)
{
    if (!a || !b || (a->flags & kNoTakeover) || (b->flags & kNoTakeover)) return 0;
    return a == b || (a->flags & 0x01000000) || (b->flags & 0x01000000);
}

int32_t ifpfu_session_shared(pifgc c, const ifxc *form)
{
    int32_t users = 0;
    const ifkint_session *s = form->session_in_use;
    for (ifpfd *n = c->ifgc_open_forms; n; n = n->next) {
        const ifkint_session *t = n->form->session_in_use;
        if (!(n->form->flags & kNoTakeover) && s && t && s->area == t->area && s->identity == t->identity) ++users;
    }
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
    const ifpfd *next = ifpfu_next_form(c, c->ifgc_open_forms, form->form_identifier);
    return next && next->form != form;
}

int32_t ifpfu_add(pifgc c, ifxc *form)
{
    auto *node = static_cast<ifpfd *>(ifzmsg_calloc(c, sizeof(ifpfd)));
    if (!node) return 7;
    node->form = form;
    node->identifier = form->form_identifier;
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
