// The fixed headings below the session root beside the program units: the attached libraries
// of a namespace with a node per library (in the namespace's search order, following attach
// and detach) and the open libraries with a node per library.

//
// Entry points: deoalcreate, deolicreate, deolscreate.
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

uint32_t open_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *o = reinterpret_cast<dep_open_library *>(argument);
    if (events & 0x10000) {
        const std::string name = library_name(o->library);
        deo_argument a{0x1, reinterpret_cast<uintptr_t>(name.c_str()), 0, 0};
        if (!deofncreate(deognuicontext(t, outliner, node), outliner, node, DEO_LAST, &a))
            return caxercode(c);
    } else if (events & 0x20000) {
        const std::string name = library_name(o->library);
        for (vusk_node *n = vuskngn(t, outliner, node, kFirstChild); n; n = vuskngn(t, outliner, n, kNextSibling))
            if (name == reinterpret_cast<const char *>(vuskngd(t, outliner, n))) {
                vusknd(t, outliner, n);
                break;
            }
    }
    vuskrf(t, outliner, 0);
    return 0;
}

int open_accept(ut_context *t, ui_view *outliner, vusk_class *cls, vusk_node *node, void *a, intptr_t user,
                vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    if (plain_accept(t, outliner, cls, node, a, user, attrs, "ls", 0x8))
        return 1;
    dep_session *s = session(ui);
    ca_list *open = dep_cx(s)->all_open;
    bool ok = true;
    for (int32_t i = 0, n = open ? calpnitems(c, open) : 0; ok && i < n; ++i) {
        const std::string name = library_name(reinterpret_cast<dep_open_library *>(calpitem(c, open, i))->library);
        deo_argument la{0x1, reinterpret_cast<uintptr_t>(name.c_str()), 0, 0};
        ok = deofncreate(ui, outliner, node, DEO_LAST, &la) != nullptr;
    }
    if (ok)
        ok = observe(c, dep_cx(s)->observers, 0x10000 | 0x20000, open_observer, node, outliner) == 0;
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
vusk_node *deolscreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deols", open_accept, heading_handler, r, p, a);
}
