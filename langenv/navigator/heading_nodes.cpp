// The fixed headings below the session root beside the program units: the attached libraries
// of a namespace with a node per library (in the namespace's search order, following attach
// and detach) and the open libraries with a node per library, showing its units and attached
// libraries.

//
// Entry points: deoalcreate, deolicreate, deolscreate, deoolcreate.
#include "navigator_internal.h"

using namespace deo;

namespace {

// A heading's user data: the object it lists (namespace or session) and its session.
struct heading_data {
    uintptr_t object;
    dep_session *session;
};

std::string library_name(dep_library *l)
{
    const char *name = l ? dep_counted_chars(l->header.modname) : "";
    return name ? name : "";
}

// ---- One attached library

struct library_data {
    dep_attached *attached;
    char *name;
};

int library_accept(ut_context *, ui_view *, vusk_class *, vusk_node *, void *argument, intptr_t user,
                   vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    if (!(a->mask & 0x1) || !a->object) {
        caxer0push(c, deoid("li", 2));
        return 1;
    }
    auto *l = reinterpret_cast<dep_attached *>(a->object);
    auto *d = static_cast<library_data *>(alloc(c, sizeof(library_data)));
    const std::string name = l->text ? std::string(l->text) : library_name(l->library);
    if (!d || !(d->name = deo::strdup(c, name.c_str()))) {
        release(c, d);
        caxer0push(c, deoid("li", 1));
        return 1;
    }
    d->attached = l;
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 0;
    object_items(attrs, 4, d->name);
    return 0;
}

int library_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<library_data>(t, outliner, e->node);
    if (e->code == VUSK_FREED) {
        if (d)
            release(c, d->name);
        release(c, d);
        return 0;
    }
    deucxperrors(ui, 1);
    return 0;
}

// ---- The attached libraries of a namespace

uint32_t attached_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *d = data_of<heading_data>(t, outliner, node);
    auto *l = reinterpret_cast<dep_attached *>(argument);
    auto *ns = d ? reinterpret_cast<dep_namespace *>(d->object) : nullptr;
    if (!ns || !l || l->ns != ns)
        return 0;
    if (events & 0x8) {
        for (vusk_node *n = vuskngn(t, outliner, node, kFirstChild); n; n = vuskngn(t, outliner, n, kNextSibling))
            if (object_of(t, outliner, n) == argument) {
                vusknd(t, outliner, n);
                break;
            }
    } else if (events & 0x4) {
        uint8_t position = 0;
        vusk_node *anchor = deognrelnodepos(t, outliner, node, calpfind(c, ns->attached, argument), &position);
        deo_argument a{0x1, argument, 0, 0};
        if (!deolicreate(deognuicontext(t, outliner, node), outliner, anchor ? anchor : node,
                         anchor ? position : uint8_t(DEO_LAST), &a))
            return caxercode(c);
    }
    vuskrf(t, outliner, 0);
    return 0;
}

int attached_accept(ut_context *t, ui_view *outliner, vusk_class *cls, vusk_node *node, void *argument, intptr_t user,
                    vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    dep_session *s = session(ui);
    auto *ns = (a->mask & 0x1) && a->object ? reinterpret_cast<dep_namespace *>(a->object) : dep_cx(s)->current;
    auto *d = static_cast<heading_data *>(alloc(c, sizeof(heading_data)));
    if (!d) {
        caxer0push(c, deoid("al", 1));
        return 1;
    }
    d->object = reinterpret_cast<uintptr_t>(ns);
    d->session = s;
    bool ok = ns != nullptr;
    for (int32_t i = 0, n = ok ? calpnitems(c, ns->attached) : 0; ok && i < n; ++i) {
        deo_argument la{0x1, calpitem(c, ns->attached, i), 0, 0};
        ok = deolicreate(ui, outliner, node, DEO_LAST, &la) != nullptr;
    }
    if (ok)
        ok = observe(c, dep_cx(s)->observers, 0x4 | 0x8, attached_observer, node, outliner) == 0;
    if (!ok) {
        deogndchildren(t, outliner, node);
        release(c, d);
        if (!caxernerrors(c))
            caxer0push(c, deoid("al", 2));
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 0x8;
    heading_items(attrs, class_label(t, outliner, cls));
    return 0;
}

// ---- Headings whose entries come from the session as they open

int plain_accept(ut_context *t, ui_view *outliner, vusk_class *cls, vusk_node *, void *, intptr_t user,
                 vusk_node_attrs *attrs, const char *letters, uint32_t state)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = static_cast<heading_data *>(alloc(c, sizeof(heading_data)));
    if (!d) {
        caxer0push(c, deoid(letters, 1));
        return 1;
    }
    d->session = session(ui);
    d->object = reinterpret_cast<uintptr_t>(d->session);
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = state;
    heading_items(attrs, class_label(t, outliner, cls));
    return 0;
}

// ---- An open library: its units and attached libraries, following its namespace

struct open_data {
    dep_open_library *library;
    char *name;
    dep_namespace *ns;
};

uint32_t open_library_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *d = data_of<open_data>(t, outliner, node);
    if (!d)
        return 0;
    if (events & 0x4) {
        vusknd(t, outliner, node);
        vuskrf(t, outliner, 0);
        return 0;
    }
    if (events & 0x10) {
        char *copy = deo::strdup(c, d->ns->name ? d->ns->name : "");
        if (!copy)
            return caxercode(c);
        vusk_node_attrs a{};
        a.mask = 0x10;
        vusknga(t, outliner, node, &a);
        a.items[2].text = ui_string{copy, -1, 0};
        a.items[2].value = static_cast<int32_t>(std::strlen(copy));
        a.mask = 0x10;
        vusknsa(t, outliner, node, &a);
        release(c, d->name);
        d->name = copy;
        vuskrf(t, outliner, 0);
    }
    return 0;
}

int open_library_accept(ut_context *t, ui_view *outliner, vusk_class *, vusk_node *node, void *argument,
                        intptr_t user, vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    if (!(a->mask & 0x1) || !a->object) {
        caxer0push(c, deoid("ol", 2));
        return 1;
    }
    auto *o = reinterpret_cast<dep_open_library *>(a->object);
    auto *d = static_cast<open_data *>(alloc(c, sizeof(open_data)));
    if (!d || !o->ns || !(d->name = deo::strdup(c, o->ns->name ? o->ns->name : ""))) {
        release(c, d);
        caxer0push(c, deoid("ol", 1));
        return 1;
    }
    d->library = o;
    d->ns = o->ns;
    deo_argument ns{0x1, reinterpret_cast<uintptr_t>(o->ns), 0, 0};
    vuskuss(t, outliner, 0x10, 1);
    bool ok = deopscreate(ui, outliner, node, DEO_LAST, &ns) && deoalcreate(ui, outliner, node, DEO_LAST, &ns);
    vuskuss(t, outliner, 0x10, 0);
    if (!ok || observe(c, o->ns->observers, 0x4 | 0x10, open_library_observer, node, outliner)) {
        deogndchildren(t, outliner, node);
        release(c, d->name);
        release(c, d);
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 0x2E68;
    object_items(attrs, 6, d->name);
    attrs->items[1].flags = 33;
    attrs->items[2].flags = 131;
    return 0;
}

int open_library_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<open_data>(t, outliner, e->node);
    if (e->code == VUSK_FREED) {
        if (d) {
            unobserve(c, d->ns->observers, e->node);
            release(c, d->name);
        }
        release(c, d);
        return 0;
    }
    deucxperrors(ui, 1);
    return 0;
}

// ---- The open libraries of the session

uint32_t open_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    if (events & 0x10000) {
        deo_argument a{0x1, argument, 0, 0};
        vuskuss(t, outliner, 0x4, 1);
        vusk_node *made = deoolcreate(deognuicontext(t, outliner, node), outliner, node, DEO_LAST, &a);
        vuskuss(t, outliner, 0x4, 0);
        if (!made)
            return caxercode(c);
    }
    vuskrf(t, outliner, 0);
    return 0;
}

int open_accept(ut_context *t, ui_view *outliner, vusk_class *cls, vusk_node *node, void *a, intptr_t user,
                vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    if (plain_accept(t, outliner, cls, node, a, user, attrs, "ls", 520))
        return 1;
    dep_session *s = session(ui);
    depcx_request r{};
    r.mask0 = DEPCX_MASK1_PRESENT;
    r.mask1 = 1u << 5;
    depcxget(s, &r);
    ca_list *open = r.open_libraries;
    bool ok = true;
    for (int32_t i = 0, n = open ? calpnitems(c, open) : 0; ok && i < n; ++i) {
        deo_argument la{0x1, calpitem(c, open, i), 0, 0};
        ok = deoolcreate(ui, outliner, node, DEO_LAST, &la) != nullptr;
    }
    if (ok)
        ok = observe(c, dep_cx(s)->observers, 0x10000 | 0x1000, open_observer, node, outliner) == 0;
    if (!ok) {
        deogndchildren(t, outliner, node);
        release(c, reinterpret_cast<void *>(attrs->user_data));
        return 1;
    }
    return 0;
}

int heading_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    if (e->code == VUSK_FREED) {
        auto *d = data_of<heading_data>(t, outliner, e->node);
        if (d)
            unobserve(c, dep_cx(d->session)->observers, e->node);
        release(c, d);
        return 0;
    }
    deucxperrors(ui, 1);
    return 0;
}

} // namespace

vusk_node *deoalcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deoal", attached_accept, heading_handler, r, p, a);
}
vusk_node *deolicreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deoli", library_accept, library_handler, r, p, a);
}
vusk_node *deoolcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deool", open_library_accept, open_library_handler, r, p, a);
}
vusk_node *deolscreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deols", open_accept, heading_handler, r, p, a);
}
