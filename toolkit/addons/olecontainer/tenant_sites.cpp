// The COM side of a tenant: its own IUnknown and the site objects an object calls back
// (client site, advise sink, in-place site), verbs run on the tenant, in-place deactivation
// and closing, and the open-object shading. The site objects have no life of their own: they
// count references on the tenant and are freed with it.
#include <algorithm>

#include "com_counted.h"
#include "olecontainer_internal.h"
#include "win_dc.h"

namespace {

// Each site object's QueryInterface goes to the tenant and its references are the tenant's.
struct ClientSite final : com_part<IOleClientSite> {
    // Borrowed, not counted: com_part counts on tenant->refs, so a site with a reference of its
    // own would keep the tenant, and with it itself, alive for good.
    kestrum_tenant *t;
    explicit ClientSite(kestrum_tenant *tenant) : com_part(tenant->refs), t(tenant) {}
    HRESULT QueryInterface(const IID &iid, void **out) override { return kestrum_tenant_query(t, iid, out); }
    HRESULT SaveObject() override
    {
        kestrum_save_object(t);
        return S_OK;
    }
    HRESULT GetMoniker(uint32_t, uint32_t which, IMoniker **out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        kestrum_container *c = t->container;
        if (which != OLEWHICHMK_CONTAINER || !c || !c->document_moniker) return E_FAIL;
        c->document_moniker->AddRef();
        *out = c->document_moniker;
        return S_OK;
    }
    HRESULT GetContainer(IUnknown **out) override
    {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT ShowObject() override { return S_OK; }
    HRESULT OnShowWindow(int32_t show) override
    {
        kestrum_shade(t, show != 0);
        return S_OK;
    }
    HRESULT RequestNewObjectLayout() override
    {
        kestrum_size_tenant(t);
        return S_OK;
    }
};

struct AdviseSink final : com_part<IAdviseSink> {
    kestrum_tenant *t;
    explicit AdviseSink(kestrum_tenant *tenant) : com_part(tenant->refs), t(tenant) {}
    HRESULT QueryInterface(const IID &iid, void **out) override { return kestrum_tenant_query(t, iid, out); }
    // Each notification marks the tenant as telling its container of a change, so that
    // nothing is saved meanwhile.
    struct telling {
        kestrum_tenant *t;
        // The earlier value goes back, not false, so that notifications may nest: if a view change
        // arrives while a data change is still being told, the inner scope ends with the flag true
        // and the outer one restores it.
        bool was;
        explicit telling(kestrum_tenant *tenant) : t(tenant), was(tenant->in_notification)
        {
            t->in_notification = true;
        }
        ~telling() { t->in_notification = was; }
    };
    void modified()
    {
        t->modified = true;
        if (t->container) t->container->modified = true;
    }
    void OnDataChange() override
    {
        telling scope(t);
        modified();
        if (t->container) kestrum_notify(t->container, 4);
    }
    // A change in an aspect the tenant does not draw is passed over before anything is marked. For
    // the drawn one the tenant is sized before the repaint, so that the repaint finds the new
    // size.
    void OnViewChange(uint32_t aspect, int32_t) override
    {
        telling scope(t);
        if (aspect != t->format.aspect) return;
        if (t->container) {
            kestrum_size_tenant(t);
            kestrum_repaint(t->container);
        }
        modified();
        if (t->container) kestrum_notify(t->container, 5);
    }
    void OnRename(IMoniker *) override {}
    void OnSave() override {}
    void OnClose() override
    {
        telling scope(t);
        if (t->container) kestrum_notify(t->container, 3);
    }
};

const win_ole_rect everywhere{0, 0, 32767, 32767};

struct InPlaceSite final : com_part<IOleInPlaceSite> {
    kestrum_tenant *t;
    // Carries one fact from OnInPlaceActivate to OnInPlaceDeactivate: only a view that was visible
    // when the object took its place is shown again afterwards, so a view hidden earlier stays
    // hidden.
    bool window_was_visible = false;
    explicit InPlaceSite(kestrum_tenant *tenant) : com_part(tenant->refs), t(tenant) {}
    HRESULT QueryInterface(const IID &iid, void **out) override { return kestrum_tenant_query(t, iid, out); }
    HRESULT GetWindow(win_window **out) override
    {
        if (!out) return E_POINTER;
        *out = t->container ? kestrum_parent_window(t->container) : nullptr;
        return S_OK;
    }
    HRESULT ContextSensitiveHelp(int32_t) override { return S_OK; }
    // S_FALSE is a success code, so a caller has to compare with S_OK; FAILED would let a link, a
    // static picture or an icon (aspect 4) through.
    HRESULT CanInPlaceActivate() override
    {
        return t->format.aspect == 1 && t->kind == TENANT_EMBEDDED ? S_OK : S_FALSE;
    }
    HRESULT OnInPlaceActivate() override
    {
        t->deactivate_pending = false;
        if (!t->inplace && t->object)
            t->object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void **>(&t->inplace));
        kestrum_container *c = t->container;
        window_was_visible = c && c->window_visible;
        // The object's own window takes the view's place while it is active in place.
        if (window_was_visible) uivwun(c->context, c->view);
        if (c) kestrum_notify(c, 9);
        return S_OK;
    }
    HRESULT OnUIActivate() override
    {
        t->deactivate_pending = false;
        if (t->container) kestrum_notify(t->container, 11);
        return S_OK;
    }
    // Each output may be null and is then skipped. A tenant without a container still answers
    // S_OK, with null interfaces and an empty position. The caller releases the frame and the
    // document it gets.
    HRESULT GetWindowContext(IOleInPlaceFrame **frame, IOleInPlaceUIWindow **document, win_ole_rect *position,
                             win_ole_rect *clip, win_ole_frame_info *info) override
    {
        kestrum_container *c = t->container;
        if (frame) *frame = c ? kestrum_frame_interface(c) : nullptr;
        if (document) *document = c ? kestrum_document_interface(c) : nullptr;
        if (position) *position = c ? kestrum_view_rect(c) : win_ole_rect{};
        if (clip) *clip = everywhere;
        if (info) {
            info->cb = 20;
            info->fMDIApp = c ? c->mdi : 0;
            info->hwndFrame = c ? kestrum_frame_window(c) : nullptr;
            info->haccel = nullptr;
            info->cAccelEntries = 0;
        }
        return S_OK;
    }
    HRESULT Scroll(int32_t, int32_t) override { return S_OK; }
    HRESULT OnUIDeactivate(int32_t) override
    {
        kestrum_container *c = t->container;
        if (!c) return S_OK;
        kestrum_restore_frame_tools(c);
        uifst(c->context, c->view);
        if (!t->destroying) kestrum_notify(c, 12);
        return S_OK;
    }
    // The object's in-place interface is released and cleared before the container is notified, so
    // code run by notification 10 already finds the tenant inactive, and kestrum_deactivate does
    // nothing there.
    HRESULT OnInPlaceDeactivate() override
    {
        kestrum_run_verb(t, OLEIVERB_DISCARDUNDOSTATE);
        if (t->inplace) {
            t->inplace->Release();
            t->inplace = nullptr;
        }
        kestrum_container *c = t->container;
        if (window_was_visible && c) uivwmp(c->context, c->view);
        window_was_visible = false;
        if (c) kestrum_notify(c, 10);
        return S_OK;
    }
    HRESULT DiscardUndoState() override { return E_NOTIMPL; }
    HRESULT DeactivateAndUndo() override
    {
        if (t->inplace) t->inplace->InPlaceDeactivate();
        return S_OK;
    }
    HRESULT OnPosRectChange(const win_ole_rect *position) override
    {
        if (t->inplace && position) t->inplace->SetObjectRects(position, &everywhere);
        return S_OK;
    }
};

} // namespace

struct tenant_sites {
    ClientSite client;
    AdviseSink advise;
    // Owned here, and null when the container does not allow activation in place;
    // kestrum_tenant_query then leaves IOleInPlaceSite and IOleWindow to the control site.
    InPlaceSite *inplace = nullptr;
    explicit tenant_sites(kestrum_tenant *t) : client(t), advise(t) {}
    ~tenant_sites() { delete inplace; }
};

// The tenant's own IUnknown: it is the tenant's COM identity, handed to the object's calls
// that want the container's side.
struct tenant_unknown final : com_part<IUnknown> {
    kestrum_tenant *t;
    explicit tenant_unknown(kestrum_tenant *tenant) : com_part(tenant->refs), t(tenant) {}
    HRESULT QueryInterface(const IID &iid, void **out) override { return kestrum_tenant_query(t, iid, out); }
};

// The sites answer through this one function, so a query for IUnknown gives the same pointer
// whichever site is asked, as COM identity demands. What is not known here is left to the control
// site; a found interface is counted for the caller and a refusal leaves *out null.
HRESULT kestrum_tenant_query(kestrum_tenant *t, const IID &iid, void **out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    tenant_sites *s = t->sites;
    IUnknown *found = nullptr;
    if (iid == IID_IUnknown) found = t->identity;
    else if (s && iid == IID_IOleClientSite) found = &s->client;
    else if (s && iid == IID_IAdviseSink) found = &s->advise;
    else if (s && s->inplace && (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)) found = s->inplace;
    else found = kestrum_control_site_query(t, iid);
    if (!found) return E_NOINTERFACE;
    found->AddRef();
    *out = found;
    return S_OK;
}

int kestrum_make_sites(kestrum_tenant *t)
{
    if (t->sites) return 0;
    t->identity = new (std::nothrow) tenant_unknown(t);
    t->sites = new (std::nothrow) tenant_sites(t);
    if (!t->identity || !t->sites) return 12;
    if (t->container && t->container->doinplace) t->sites->inplace = new (std::nothrow) InPlaceSite(t);
    return 0;
}

// The object holds pointers into the sites, so the order matters: it is deactivated while the
// sites can still take its calls, then its view and data advises and its client site are taken
// away, and only then are the sites deleted. Deleting earlier would leave the object calling freed
// memory.
void kestrum_drop_sites(kestrum_tenant *t)
{
    if (t->inplace) {
        t->inplace->InPlaceDeactivate();
        // InPlaceDeactivate normally comes back through OnInPlaceDeactivate, which has released
        // and cleared the pointer; it is still set only if the object did not call back.
        if (t->inplace) t->inplace->Release();
        t->inplace = nullptr;
    }
    if (t->object) {
        IViewObject *view = nullptr;
        if (SUCCEEDED(t->object->QueryInterface(IID_IViewObject, reinterpret_cast<void **>(&view)))) {
            view->SetAdvise(t->format.aspect, 0, nullptr);
            view->Release();
        }
        IDataObject *data = nullptr;
        if (t->data_connection &&
            SUCCEEDED(t->object->QueryInterface(IID_IDataObject, reinterpret_cast<void **>(&data)))) {
            data->DUnadvise(t->data_connection);
            data->Release();
        }
        t->data_connection = 0;
    }
    if (t->ole) t->ole->SetClientSite(nullptr);
    delete t->sites;
    t->sites = nullptr;
    delete static_cast<tenant_unknown *>(t->identity);
    t->identity = nullptr;
}

IOleClientSite *kestrum_client_site(kestrum_tenant *t) { return t->sites ? &t->sites->client : nullptr; }
IAdviseSink *kestrum_advise_sink(kestrum_tenant *t) { return t->sites ? &t->sites->advise : nullptr; }

namespace {

int run_verb_steps(kestrum_tenant *t, kestrum_container *c, int32_t verb, const win_ole_rect &position)
{
    if (t->extent_pending) {
        // An object that is not running is started hidden so that it can take its extent.
        if (!win_ole_is_running(t->ole))
            t->ole->DoVerb(OLEIVERB_HIDE, nullptr, kestrum_client_site(t), 0, c->window,
                           &position);
        // At 96 pixels to the inch a width of 96 goes to the object as 2540 HIMETRIC. A width or
        // height of zero is not sent, yet the request counts as dealt with.
        if (win_ole_is_running(t->ole) && t->width && t->height)
            t->ole->SetExtent(t->format.aspect, kestrum_to_himetric(t->width), kestrum_to_himetric(t->height));
        t->extent_pending = false;
    }
    // The verbs that show the object have it running with the container's colours first.
    if ((verb == OLEIVERB_PRIMARY || verb == OLEIVERB_SHOW || verb == OLEIVERB_OPEN) && c->palette) {
        if (const HRESULT h = OleRun(t->ole); FAILED(h)) return kestrum_map_result(h);
        if (const int status = kestrum_colour_scheme(t, c->palette)) return status;
    }
    if (verb == OLEIVERB_UIACTIVATE || verb == OLEIVERB_INPLACEACTIVATE) t->deactivate_pending = false;
    // A control in design mode shows itself but is not activated.
    const bool design = t->control && !c->usermode;
    if (!(design && (verb == OLEIVERB_SHOW || verb == OLEIVERB_INPLACEACTIVATE)))
        t->ole->DoVerb(verb, nullptr, kestrum_client_site(t), 0, c->window, &position);
    return 0;
}

} // namespace

// The checks come in order and the first refusal ends the call: no container or object gives 1, a
// static picture a beep and 116, a changing verb on a tenant that is not editable 1, the
// application's veto 1. The capture and the cursor are touched only after the last of them.
int kestrum_run_verb(kestrum_tenant *t, int32_t verb)
{
    kestrum_container *c = t->container;
    if (!c || !t->ole) return 1;
    if (t->kind == TENANT_STATIC) {
        win_beep();
        return 116;
    }
    if (!t->editable) {
        // A tenant that must not change runs only verbs that never make the object dirty.
        std::vector<win_ole_verb> verbs;
        t->ole->Verbs(&verbs);
        auto it = std::find_if(verbs.begin(), verbs.end(), [&](const win_ole_verb &v) { return v.number == verb; });
        // Bit 0x1 is OLE's mark for a verb that never dirties the object. If an object lists 0
        // without it and -2 with it, 0 is refused and -2 runs; a verb the object does not list is
        // refused too.
        if (it == verbs.end() || !(it->attributes & 0x1)) return 1;
    }
    // The application may veto by writing 0 through the address sent with 4213. It is not asked
    // about discarding the undo state, which this code sends by itself while deactivating.
    if (verb != OLEIVERB_DISCARDUNDOSTATE) {
        uintptr_t allow = 1;
        kestrum_send(c, 4213, uintptr_t(verb), 1, reinterpret_cast<uintptr_t>(&allow));
        if (!allow) return 1;
    }
    // A verb may start a server that takes the pointer or keeps the user waiting: the capture
    // goes, and the wait cursor shows until the verb is done.
    win_release_capture();
    const win_ole_rect position{0, 0, kestrum_to_himetric(t->width), kestrum_to_himetric(t->height)};
    win_cursor *const before = win_set_cursor(win_system_cursor(WIN_CURSOR_WAIT));
    const int status = run_verb_steps(t, c, verb, position);
    win_set_cursor(before);
    return status;
}

// With a lock held the wish is only noted in deactivate_pending, and a new activation clears it.
// Without one, InPlaceDeactivate calls back into the in-place site, which clears t->inplace before
// the last verb runs.
void kestrum_deactivate(kestrum_tenant *t)
{
    if (!t->inplace) return;
    if (t->inplace_locks > 0) {
        t->deactivate_pending = true;
        return;
    }
    t->inplace->InPlaceDeactivate();
    kestrum_run_verb(t, OLEIVERB_DISCARDUNDOSTATE);
}

void kestrum_ui_deactivate(kestrum_tenant *t)
{
    if (!t->inplace) return;
    t->inplace->UIDeactivate();
    kestrum_run_verb(t, OLEIVERB_DISCARDUNDOSTATE);
}

// 1 is OLECLOSE_NOSAVE: the object closes without saving, so anything worth keeping has to be
// saved before this call. A held lock delays the deactivation but not the close.
void kestrum_close_tenant(kestrum_tenant *t)
{
    kestrum_deactivate(t);
    if (t->ole) t->ole->Close(1);
}

// Only a change does anything, so an object that reports its window twice causes one repaint and
// one pair of notifications. Clearing the shading repaints without notifying.
void kestrum_shade(kestrum_tenant *t, bool on)
{
    const bool was = (t->adornments & 0x2) != 0;
    if (was == on) return;
    if (on) t->adornments |= 0x2;
    else t->adornments &= ~0x2;
    kestrum_container *c = t->container;
    if (!c) return;
    kestrum_repaint(c);
    if (on) {
        kestrum_notify(c, 13);
        kestrum_notify(c, 2);
    }
}

// A pixel is set where x + y divides by 4: (0,0), then (3,1), (2,2) and (1,3), a line running down
// to the left. The other three quarters of the pixels are not touched.
void kestrum_draw_shading(win_dc *dc, int width, int height)
{
    // The open object's hatching: one diagonal line in four, so that the picture shows through.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x + y) % 4 == 0) win_dc_set_pixel(dc, x, y, 0);
}
