// What every window and pane module shares: the descriptor hung on a window (or view) as its
// event handler's data, the lookup of a module's numbered subviews by name, the finalisation
// of view trees before they are destroyed, and the entries of the UI context's window list.
//
// Entry points: deuwnloadsubviews, deuwngview, deuwnget, deuwnset, deuwnearg, deuwnextract,
// deuwnfree, deuvwearg, deuvwextract, deuvwset, deuvwget, deuvwfree, deuvwedeliver, deuvweset,
// deuvwfinal, deuvwdrop, deuvwdestroy, deuwdwcreate, deuwdfcreate, deuwdacreate, deuwddestroy.
#include <cstdio>
#include <cstring>

#include "ui_internal.h"
#include "kolvane_drawing.h"
#include "rem_ui.h"

// Repeated calls extend the same array, and the numbering in the resource names carries on. With 3
// subviews loaded and n = 2, total is 5 and the lookups are for the module's letters followed by
// "v3" and "v4".
uint32_t deuwnloadsubviews(deu_context *ui, ui_view *parent, deuwn_descriptor *d, uint32_t n)
{
    ca_context *c = ui->context;
    const uint32_t total = d->subview_count + n;
    auto *grown = static_cast<ui_view **>(d->subviews ? c->reallocate(c, d->subviews, total * sizeof(ui_view *))
                                                      : deu::alloc(c, total * sizeof(ui_view *)));
    // A total of 0 may leave a null block, which is no failure; the loop below then has nothing to
    // fill.
    if (!grown && total)
        return caxercode(c);
    d->subviews = grown;
    char letters[6];
    caxiddecode(d->module, letters);
    letters[5] = '\0';
    for (uint32_t i = d->subview_count; i < total; ++i) {
        // At most 17 bytes are needed: five letters, the "v", ten digits and the NUL.
        char name[24];
        std::snprintf(name, sizeof name, "%sv%u", letters, i);
        // A view the resource window lacks is no error: every user tests its subview for 0.
        d->subviews[i] = remuvf(ui->toolkit, parent, name);
    }
    // Raised only after the loop, so the count never covers a slot that has not been filled.
    d->subview_count = total;
    return 0;
}

// The index must be below the descriptor's subview_count. Null means either that the window has no
// descriptor or that its resource window lacked that view.
ui_view *deuwngview(ut_context *t, ui_window *window, uint32_t index)
{
    deuwn_descriptor *d = deuwnearg(t, window);
    return d ? d->subviews[index] : nullptr;
}

// The mask picks the fields to fill; the rest of the request keeps what the caller had in it.
uint32_t deuwnget(ut_context *t, ui_window *window, deuwn_request *r)
{
    deuwn_descriptor *d = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = deuwnextract(t, &window, &d, &c))
        return status;
    if (r->mask & 0x1) {
        r->chained = d->chained;
        r->chained_data = d->chained_data;
    }
    if (r->mask & 0x2)
        r->client = d->client;
    if (r->mask & 0x4)
        r->ui = d->ui;
    // This is the descriptor's own array, not a copy: a later deuwnloadsubviews may move it, and
    // deuwnfree releases it.
    if (r->mask & 0x40)
        r->subviews = d->subviews;
    if (r->mask & 0x80)
        r->subview_count = d->subview_count;
    if (r->mask & 0x20)
        r->module = d->module;
    if (r->mask & 0x8)
        r->shown = (d->flags & DEUWN_SHOWN) ? 1 : 0;
    if (r->mask & 0x10)
        r->modal = (d->flags & DEUWN_MODAL) ? 1 : 0;
    return 0;
}

// Only the chained handler with its data (0x1) and the client pointer (0x2) can be changed. Other
// mask bits are ignored and still give 0.
uint32_t deuwnset(ut_context *t, ui_window *window, const deuwn_request *r)
{
    deuwn_descriptor *d = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = deuwnextract(t, &window, &d, &c))
        return status;
    if (r->mask & 0x1) {
        d->chained = r->chained;
        d->chained_data = r->chained_data;
    }
    if (r->mask & 0x2)
        d->client = r->client;
    return 0;
}

// The descriptor is the user data stored beside the window's event callback. A null window or a
// failed query gives null, with nothing pushed here. The cast is unchecked, so the window must
// carry a deuwn_descriptor.
deuwn_descriptor *deuwnearg(ut_context *t, ui_window *window)
{
    ui_window_attrs a{};
    a.mask = UIWA_CALLBACK;
    if (!window || uiwng(t, window, &a) != 0)
        return nullptr;
    return static_cast<deuwn_descriptor *>(a.user_data);
}

// The two failures differ: without a descriptor *c is left untouched, while a descriptor that
// leads to no context still comes back in *d, with *c null.
uint32_t deuwnextract(ut_context *t, ui_window **window, deuwn_descriptor **d, ca_context **c)
{
    *d = deuwnearg(t, *window);
    if (!*d)
        return DEUCX_ERR_NO_SESSION;
    *c = (*d)->ui ? (*d)->ui->context : nullptr;
    return *c ? 0u : static_cast<uint32_t>(DEUWN_ERR_NO_CONTEXT);
}

// Frees the array before the descriptor that holds its address. The views it lists, the client
// pointer and the chained data are left alone.
uint32_t deuwnfree(ca_context *c, deuwn_descriptor *d)
{
    if (!d)
        return 0;
    deu::release(c, d->subviews);
    deu::release(c, d);
    return 0;
}

// Returned untyped because each pane module hangs its own record here. After deuvwfinal the stored
// pointer is null.
void *deuvwearg(ut_context *t, ui_view *view)
{
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK;
    if (!view || uivwg(t, view, &a) != 0)
        return nullptr;
    return a.user_data;
}

// The view's record must begin as a deuvw_descriptor, since its ui field is read through that
// type.
uint32_t deuvwextract(ut_context *t, ui_view **view, deuvw_descriptor **d, ca_context **c)
{
    *d = static_cast<deuvw_descriptor *>(deuvwearg(t, *view));
    if (!*d)
        return DEUCX_ERR_NO_SESSION;
    *c = (*d)->ui ? (*d)->ui->context : nullptr;
    return *c ? 0u : static_cast<uint32_t>(DEUVW_ERR_NO_CONTEXT);
}

uint32_t deuvwset(ut_context *t, ui_view *view, const deuvw_request *r)
{
    deuvw_descriptor *d = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = deuvwextract(t, &view, &d, &c))
        return status;
    if (r->mask & 0x1) {
        d->chained = r->chained;
        d->chained_data = r->chained_data;
    }
    if (r->mask & 0x2)
        d->client = r->client;
    return 0;
}

uint32_t deuvwget(ut_context *t, ui_view *view, deuvw_request *r)
{
    deuvw_descriptor *d = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = deuvwextract(t, &view, &d, &c))
        return status;
    if (r->mask & 0x1) {
        r->chained = d->chained;
        r->chained_data = d->chained_data;
    }
    if (r->mask & 0x2)
        r->client = d->client;
    if (r->mask & 0x4)
        r->ui = d->ui;
    return 0;
}

uint32_t deuvwfree(ca_context *c, void *record)
{
    deu::release(c, record);
    return 0;
}

// For a view P holding A and B, with A1 inside A, the order is A1, A, B, P. Handler results are
// not looked at, so no view can stop the walk.
uint32_t deuvwedeliver(ut_context *t, ui_view *view, ui_event *event)
{
    // Children first, so that a pane is finalised before the view that holds it.
    for (ui_view *child = uivwgz(t, view); child;) {
        // Fetched before the child's handlers run, so the walk does not depend on the child's
        // links afterwards.
        ui_view *next = uivwga(t, child);
        deuvwedeliver(t, child, event);
        child = next;
    }
    // One event record serves the whole tree and the children have overwritten this word, so it is
    // set again just before this view's own delivery.
    event->word[1] = reinterpret_cast<uintptr_t>(view);
    uivrce(t, view, event);
    return 0;
}

// Sets the view first, then its descendants. The first failure ends the walk and leaves the views
// already visited changed.
uint32_t deuvweset(ca_context *c, ut_context *t, ui_view *view, ui_event_callback callback, void *data)
{
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK;
    a.callback = callback;
    a.user_data = data;
    if (int status = uivws(t, view, &a))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    for (ui_view *child = uivwgz(t, view); child; child = uivwga(t, child))
        if (uint32_t status = deuvweset(c, t, child, callback, data))
            return status;
    return 0;
}

uint32_t deuvwfinal(ca_context *c, ut_context *t, ui_view *view)
{
    ui_event event{};
    event.word[0] = DEU_EV_FINAL;
    deuvwedeliver(t, view, &event);
    // Must follow the delivery: the final event needs the handlers and records that this clears.
    // Afterwards, events raised while the views are destroyed no longer reach them.
    if (deuvweset(c, t, view, nullptr, nullptr) != 0)
        return caxercode(c);
    return 0;
}

// The result is what the caller still holds: null once the view is gone, the view itself when the
// toolkit refused.
ui_view *deuvwdrop(ca_context *c, ut_context *t, ui_view *view)
{
    remuvdp(t, view);
    if (int status = uivwd(t, view)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return view;
    }
    return nullptr;
}

// Finalises before dropping; if finalising fails, the view is not destroyed.
uint32_t deuvwdestroy(ca_context *c, ut_context *t, ui_view *view)
{
    if (uint32_t status = deuvwfinal(c, t, view))
        return status;
    return deuvwdrop(c, t, view) ? caxercode(c) : 0;
}

uint32_t deuvwmonofont(ca_context *c, ut_context *t, ui_view *view)
{
    // Source and output line up in columns only in a fixed-pitch face.
    ui_view_attrs a{};
    a.mask = UIVA_FONT;
    if (int status = uivwg(t, view, &a))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    auto *font = static_cast<ui_font *>(a.font);
    // No font set, a font already fixed-pitch, or no fixed face to be had: each leaves the view as
    // it is and counts as success.
    if (!font)
        return 0;
    ui_font_metrics metrics{};
    metrics.mask = 0x1000;
    if (int status = uifngm(t, font, &metrics))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    if (!metrics.proportional)
        return 0;
    // The charset of the present font is needed so that the fixed face asked for can show the same
    // characters.
    ui_font_request set{};
    set.mask = 0x400;
    if (int status = uifng(t, font, &set))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    ui_string face{};
    if (int status = uisfmff(t, set.charset, 0, &face))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    uifnf(t, &set);
    if (!face.text)
        return 0;
    ui_font_request change{};
    change.mask = 0x2 | 0x100;
    change.face = face;
    change.substitute = 1;
    // Derived from the view's present font, with only the face and the substitute setting named in
    // the request.
    ui_font *fixed = uifnde(t, font, &change);
    uifnf(t, &change);
    if (!fixed)
        return 0;
    ui_view_attrs with{};
    with.mask = UIVA_FONT;
    with.font = fixed;
    if (int status = uivws(t, view, &with))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    return 0;
}

namespace {

// Kinds are 0 for a window, 1 for a file dialog and 2 for an alert. The name is copied, and a null
// one is stored as "", so the finders can compare every entry's name without a null test.
deuwd_entry *entry(ca_context *c, uint32_t kind, const char *name, void *handle)
{
    auto *e = static_cast<deuwd_entry *>(deu::alloc(c, sizeof(deuwd_entry)));
    if (!e)
        return nullptr;
    const char *text = name ? name : "";
    if (!(e->name = deu::copy_text(c, text, std::strlen(text)))) {
        deu::release(c, e);
        return nullptr;
    }
    e->kind = kind;
    e->handle = handle;
    // A new entry is not open: until deucxwopen marks it, deucxwclose counts a window among the
    // hidden ones.
    e->flags = 0;
    return e;
}

}  // namespace

deuwd_entry *deuwdwcreate(ca_context *c, const char *name, ui_window *window) { return entry(c, 0, name, window); }
deuwd_entry *deuwdfcreate(ca_context *c, const char *name, ui_file_dialog *dialog) { return entry(c, 1, name, dialog); }
deuwd_entry *deuwdacreate(ca_context *c, const char *name, ui_alert *alert) { return entry(c, 2, name, alert); }

// Frees the entry and its name only. The window, dialog or alert behind the handle is destroyed
// separately by the remove functions.
uint32_t deuwddestroy(ca_context *c, deuwd_entry *e)
{
    if (!e)
        return 0;
    deu::release(c, e->name);
    deu::release(c, e);
    return 0;
}

namespace deu {

void popup_menu(ut_context *t, deu_context *ui, ui_view *view, const char *name,
                const std::pair<uint16_t, const ui_menu_item_record *> *item, const ui_event *event,
                ui_popup **kept)
{
    ca_context *c = ui->context;
    if (!*kept) {
        ui_menu_description menu{};
        // *kept stays null here, so the next context click tries to load the menu again.
        if (deucxmload(ui, name, &menu) != 0)
            return;
        ui_popup_record record{};
        record.mask = 0x1;
        record.menu = menu;
        *kept = uipuc(t, &record);
        // The description is released whether or not the pop-up was made.
        remumfr(t, &menu);
        if (!*kept) {
            deucxepush(c, DEUCX_ERR_TOOLKIT, 1);
            return;
        }
    }
    // Applied on every click, and to the kept pop-up, so a change lasts until a later call alters
    // that item again.
    if (item)
        uipusi(t, *kept, item->first, item->second);
    // The casts keep the sign of the low 16 bits: 0xFFFB becomes -5, a place left of or above the
    // origin.
    if (int status = uipupop(t, *kept, view, int16_t(event->word[2]), int16_t(event->word[3]), 0))
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
}

}  // namespace deu
