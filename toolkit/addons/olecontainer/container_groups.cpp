// Container groups: the container views of one window gathered so that the links of their
// tenants are updated and edited together and a setting reaches all of them at once.
#include <new>

#include "olecontainer_internal.h"

// The members are plain pointers the group does not own. A container takes itself out through
// kestrum_leave_groups before it is deleted, and that works only because each group made by uidcpc
// is listed in groups until uidcpd removes it.
struct kestrum_group {
    ui_window *window = nullptr;
    win_window *owner = nullptr;
    std::vector<kestrum_container *> members;
    std::string title;
};

namespace {

// Every group of the process, so that a view that goes leaves the groups it was in.
std::vector<kestrum_group *> groups;

} // namespace

// Runs from the back so that an erase does not shift entries still to be visited. It goes through
// the whole list because uidcpai lets the same view in more than once.
void kestrum_leave_groups(kestrum_container *c)
{
    for (kestrum_group *g : groups)
        for (size_t i = g->members.size(); i-- > 0;)
            if (g->members[i] == c) g->members.erase(g->members.begin() + long(i));
}

extern "C" {

int uidcpc(ut_context *context, const uidc_group_attrs *attrs, kestrum_group **out)
{
    kestrum_start(context);
    if (!out) return 1;
    auto *g = new (std::nothrow) kestrum_group;
    if (!g) return 12;
    // The attributes are applied before the group is listed or handed out, so a refused record
    // leaves nothing behind and *out untouched.
    if (attrs) {
        if (int s = uidcps(context, g, attrs); s) {
            delete g;
            return s;
        }
    }
    groups.push_back(g);
    *out = g;
    return 0;
}

int uidcps(ut_context *context, kestrum_group *g, const uidc_group_attrs *a)
{
    if (!g || !a) return 1;
    std::string title;
    // The title is imported first and assigned last, so a text that cannot be converted fails the
    // call before the group is changed.
    if (a->mask & 0x4) {
        ui_string imported{};
        if (int s = uizutStringImport(context, &imported, &a->updatetitle); s) return s;
        title = imported.text ? imported.text : "";
        uizutStringFreeInternal(context, &imported);
    }
    if (a->mask & 0x1) {
        g->window = a->window;
        g->owner = a->window ? static_cast<win_window *>(ui0mgwh(context, a->window)) : nullptr;
    }
    if (a->mask & 0x2) {
        // The array replaces the members, it does not add to them. A view that is not a container
        // ends the call with 1.
        g->members.clear();
        for (int32_t i = 0; i < a->itemcnt; ++i) {
            kestrum_container *c = kestrum_container_of(context, a->itemarr[i]);
            if (!c) return 1;
            g->members.push_back(c);
        }
    }
    if (a->mask & 0x4) g->title = title;
    return 0;
}

int uidcpg(ut_context *context, kestrum_group *g, uidc_group_attrs *a)
{
    if (!g || !a) return 1;
    if (a->mask & 0x2) {
        a->itemcnt = int32_t(g->members.size());
        // Cleared first, so an empty group returns a null array with count 0. A filled array is
        // allocated for the caller, who returns it through uidcpf with the same mask.
        a->itemarr = nullptr;
        if (!g->members.empty()) {
            a->itemarr = static_cast<ui_view **>(uiapcal(context, sizeof(ui_view *) * g->members.size()));
            if (!a->itemarr) return 13;
            for (size_t i = 0; i < g->members.size(); ++i) a->itemarr[i] = g->members[i]->view;
        }
    }
    if (a->mask & 0x4) {
        ui_string from{const_cast<char *>(g->title.c_str()), int32_t(g->title.size()), 0};
        if (int s = uizutStringExport(context, &a->updatetitle, &from); s) return s;
    }
    if (a->mask & 0x1) a->window = g->window;
    return 0;
}

int uidcpf(ut_context *context, uidc_group_attrs *a)
{
    if (!a) return 0;
    if (a->mask & 0x2) {
        uiapcfr(context, a->itemarr);
        a->itemarr = nullptr;
    }
    if (a->mask & 0x4) uizutStringFreeClient(context, &a->updatetitle);
    return 0;
}

int uidcpd(ut_context *, kestrum_group *g)
{
    // The group must leave the list before it is deleted, since kestrum_leave_groups walks every
    // listed group. Its views live on.
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i] == g) groups.erase(groups.begin() + long(i));
    delete g;
    return 0;
}

int uidcpai(ut_context *context, kestrum_group *g, ui_view *view)
{
    kestrum_container *c = kestrum_container_of(context, view);
    if (!g || !c) return 1;
    g->members.push_back(c);
    return 0;
}

int uidcpri(ut_context *context, kestrum_group *g, ui_view *view)
{
    kestrum_container *c = kestrum_container_of(context, view);
    if (!g) return 1;
    // One call removes one entry: a view added twice needs two. A view that is not a member, or no
    // container at all, still gives 0.
    for (size_t i = 0; i < g->members.size(); ++i)
        if (g->members[i] == c) {
            g->members.erase(g->members.begin() + long(i));
            break;
        }
    return 0;
}

// Updating links brings every linked tenant up to date from its source; without a linked
// tenant nothing is shown.
int uidcpul(ut_context *, kestrum_group *g)
{
    if (!g) return 1;
    return kestrum_group_update_links(g->members, g->owner, g->title);
}

int uidcpel(ut_context *, kestrum_group *g)
{
    if (!g) return 1;
    return kestrum_group_edit_links(g->members, g->owner);
}

int uidcpst(ut_context *, kestrum_group *g, int32_t value)
{
    if (!g) return 1;
    for (kestrum_container *c : g->members) {
        // Kept on the container as well as on the present tenant. Only bit 0x4 changes: adornments
        // 0x6 with value 0 become 0x2, so the hatching kestrum_paint draws for 0x2 is kept.
        c->showtenanttype = value;
        if (c->tenant) c->tenant->adornments = (c->tenant->adornments & ~0x4) | (value ? 0x4 : 0);
    }
    return 0;
}

} // extern "C"
