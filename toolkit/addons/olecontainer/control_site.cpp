// The control site of a tenant that is an OLE control: the hook-up to the control's events
// and property changes, the control site itself, the ambient properties the container
// answers, the event and property-change sinks whose calls become the view's events 4224 to
// 4226, and the dispatch helpers of the tenant calls.
#include <new>

#include "com_counted.h"
#include "olecontainer_internal.h"
#include "rombelt.h"

namespace {

// Ties a tenant's control to its container in both directions. Hooking up queries the tenant's
// object, keeps what it finds in the tenant (control, dispatch, event interface, cookies) and
// connects two sinks, whose calls kestrum_control_event turns into messages to the view. The other
// way round, the site and the ambient dispatch answer the control out of the tenant's and the
// container's fields. The four parts are built on the tenant's reference count and sit in one
// block, which has to outlast the connections, so the drop disconnects before it deletes.
const IID no_interface{};

// QueryInterface goes to the tenant, so a control that holds this site can reach the tenant's
// other interfaces from it, and the other way round.
struct ControlSite final : com_part<IOleControlSite> {
    kestrum_tenant *t;
    explicit ControlSite(kestrum_tenant *tenant) : com_part(tenant->refs), t(tenant) {}
    HRESULT QueryInterface(const IID &iid, void **out) override { return kestrum_tenant_query(t, iid, out); }
    HRESULT OnControlInfoChanged() override
    {
        if (t->control) {
            // The size has to be set before the call, since the control checks it. A failed read
            // turns the valid flag off, so older accelerator data is not taken for current.
            t->control_info.cb = sizeof t->control_info;
            t->control_info_valid = SUCCEEDED(t->control->GetControlInfo(&t->control_info));
        }
        return S_OK;
    }
    HRESULT LockInPlaceActive(int32_t lock) override
    {
        // Locks nest. With two locks held and a deactivation pending, the first unlock takes the
        // count from 2 to 1 and does nothing; the second takes it to 0 and deactivates. The test
        // for more than 0 keeps an unmatched unlock from driving the count negative.
        if (lock) {
            ++t->inplace_locks;
        } else if (t->inplace_locks > 0 && --t->inplace_locks == 0 && t->deactivate_pending) {
            // The deactivation asked while the control held it runs now.
            t->deactivate_pending = false;
            // The pending flag is already down here, so a lock and unlock made while deactivating
            // do not start the deactivation a second time.
            kestrum_deactivate(t);
        }
        return S_OK;
    }
    HRESULT GetExtendedControl(IDispatch **out) override
    {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT TransformCoords(win_point_l *himetric, win_point_f *container, uint32_t flags) override
    {
        if (!himetric || !container) return E_POINTER;
        // The y axis points up in himetric and down in the container, hence the changed sign:
        // (1000, 500) becomes (100, -50), and the other branch turns that back into (1000, 500).
        // The division is done in integers, so 1005 also gives 100.
        if (flags & XFORMCOORDS_HIMETRICTOCONTAINER) {
            container->x = float(himetric->x / 10);
            container->y = float(himetric->y / -10);
        } else {
            himetric->x = int32_t(container->x * 10);
            himetric->y = int32_t(-(container->y * 10));
        }
        return S_OK;
    }
    HRESULT TranslateAccelerator(const void *, uint32_t) override { return E_NOTIMPL; }
    HRESULT OnFocus(int32_t) override { return S_OK; }
    HRESULT ShowPropertyFrame() override { return E_NOTIMPL; }
};

// The ambient properties: the container's settings as the control reads them.
struct AmbientDispatch final : com_part<IDispatch> {
    kestrum_tenant *t;
    explicit AmbientDispatch(kestrum_tenant *tenant) : com_part(tenant->refs), t(tenant) {}
    HRESULT QueryInterface(const IID &iid, void **out) override { return kestrum_tenant_query(t, iid, out); }
    HRESULT GetTypeInfoCount(uint32_t *count) override
    {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, void **info) override
    {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(const IID &, const char16_t *const *, uint32_t, LCID, DISPID *ids) override
    {
        if (ids) ids[0] = 0;
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID id, const IID &iid, LCID, uint16_t flags, DISPPARAMS *, VARIANT *result, EXCEPINFO *,
                   uint32_t *) override
    {
        if (!(iid == no_interface)) return E_INVALIDARG;
        kestrum_container *c = t->container;
        if (!c) return E_FAIL;
        VARIANT local;
        // A caller may pass no result. The value is then built in a local variant, so the cases
        // below need no null test.
        VARIANT *r = result ? result : &local;
        VariantInit(r);
        // The boolean cases rely on this type and fill in the value alone; the other cases replace
        // it.
        r->vt = VT_BOOL;
        if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        auto integer = [&](int32_t v) {
            r->vt = VT_I4;
            r->lVal = v;
        };
        auto boolean = [&](int32_t v) { r->boolVal = int16_t(v); };
        switch (id) {
        case -701: integer(c->background); break;
        case -702:
            r->vt = VT_BSTR;
            r->bstrVal = bstr_from_utf8(c->displayname);
            if (!r->bstrVal) {
                r->vt = VT_EMPTY;
                return E_OUTOFMEMORY;
            }
            break;
        case -703:
            if (!c->font) return DISP_E_MEMBERNOTFOUND;
            // The variant owns a reference of its own, which whoever clears it gives back; without
            // this one the container's font would be released too often.
            c->font->AddRef();
            r->vt = VT_DISPATCH;
            r->pdispVal = c->font;
            break;
        case -704: integer(c->foreground); break;
        case -705: integer(int32_t(c->locale)); break;
        case -708:
            r->vt = VT_I2;
            r->iVal = c->textalign;
            break;
        case -709: boolean(c->usermode); break;
        case -710: boolean(c->uidead); break;
        case -711: boolean(c->showgrabhandles); break;
        case -712: boolean(c->showhatching); break;
        case -713: boolean(c->displayasdefault); break;
        case -714: boolean(c->supportsmnemonics); break;
        default: return DISP_E_MEMBERNOTFOUND;
        }
        // Nobody else will clear the local variant: this frees the string made for -702 or the
        // font reference taken for -703.
        if (r == &local) VariantClear(&local);
        return S_OK;
    }
};

// The control's events, on its default event interface.
struct EventSink final : com_part<IDispatch> {
    kestrum_tenant *t;
    explicit EventSink(kestrum_tenant *tenant) : com_part(tenant->refs), t(tenant) {}
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Answered here and not by the tenant, whose IDispatch is the ambient one: a control
        // asking the sink for IDispatch must get the sink. The event interface is accepted under
        // its own identifier once the hook-up has found it, and is served by the same Invoke.
        if (!(iid == IID_IUnknown || iid == IID_IDispatch || (!(t->event_iid == no_interface) && iid == t->event_iid)))
            return E_NOINTERFACE;
        AddRef();
        *out = this;
        return S_OK;
    }
    HRESULT GetTypeInfoCount(uint32_t *count) override
    {
        if (count) *count = 0;
        return E_NOTIMPL;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, void **info) override
    {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(const IID &, const char16_t *const *, uint32_t, LCID, DISPID *ids) override
    {
        if (ids) ids[0] = 0;
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID id, const IID &iid, LCID, uint16_t flags, DISPPARAMS *parameters, VARIANT *result,
                   EXCEPINFO *, uint32_t *) override
    {
        if (!(iid == no_interface)) return E_INVALIDARG;
        if (result) VariantInit(result);
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        // Without a container the event is dropped and the control still hears success. No reply
        // pointer is passed, as events return nothing here.
        if (t->container) kestrum_control_event(t->container, 1, id, parameters, nullptr);
        return S_OK;
    }
};

struct PropertySink final : com_part<IPropertyNotifySink> {
    kestrum_tenant *t;
    explicit PropertySink(kestrum_tenant *tenant) : com_part(tenant->refs), t(tenant) {}
    HRESULT QueryInterface(const IID &iid, void **out) override { return kestrum_tenant_query(t, iid, out); }
    HRESULT OnChanged(DISPID id) override
    {
        if (t->container && t->property_notifications) kestrum_control_event(t->container, 2, id, nullptr, nullptr);
        return S_OK;
    }
    HRESULT OnRequestEdit(DISPID id) override
    {
        // With notifications off every edit is allowed and the view is not asked. Otherwise the
        // reply starts as 1, so a tenant without a container refuses; with one, the view's answer
        // overwrites it. S_FALSE tells the control not to make the change.
        if (!t->property_notifications) return S_OK;
        int32_t reply = 1;
        if (t->container) kestrum_control_event(t->container, 3, id, nullptr, &reply);
        return reply ? S_FALSE : S_OK;
    }
};

// Advises the sink on the object's connection point for the interface: 1 when done.
int advise(IUnknown *object, const IID &iid, IUnknown *sink, uint32_t *cookie)
{
    IConnectionPointContainer *points = nullptr;
    if (FAILED(object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&points)))) return 0;
    IConnectionPoint *point = nullptr;
    int done = 0;
    if (SUCCEEDED(points->FindConnectionPoint(iid, &point)) && point) {
        // The cookie is the only handle to this connection, so the caller has to keep it for
        // unadvise, together with the same interface identifier.
        done = SUCCEEDED(point->Advise(sink, cookie)) ? 1 : 0;
        point->Release();
    }
    points->Release();
    return done;
}

int unadvise(IUnknown *object, const IID &iid, uint32_t *cookie)
{
    // A cookie of 0 means that no connection was made, or that it is already gone.
    if (!*cookie) return 0;
    IConnectionPointContainer *points = nullptr;
    if (FAILED(object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&points)))) return 0;
    IConnectionPoint *point = nullptr;
    int done = 0;
    if (SUCCEEDED(points->FindConnectionPoint(iid, &point)) && point) {
        // The cookie is cleared on success alone, so it goes on telling whether a connection is
        // still recorded.
        if (SUCCEEDED(point->Unadvise(*cookie))) {
            *cookie = 0;
            done = 1;
        }
        point->Release();
    }
    points->Release();
    return done;
}

} // namespace

// One allocation holds the four parts, so a tenant has either all of them or none, and a single
// test of the pointer covers them.
struct control_sites {
    ControlSite site;
    AmbientDispatch ambient;
    EventSink events;
    PropertySink properties;
    explicit control_sites(kestrum_tenant *t) : site(t), ambient(t), events(t), properties(t) {}
};

IUnknown *kestrum_control_site_query(kestrum_tenant *t, const IID &iid)
{
    control_sites *s = t->control_sites;
    if (!s) return nullptr;
    // The control site and the ambient dispatch exist only where objects may be active in place.
    const bool inplace = t->container && t->container->doinplace;
    // The pointers returned here are borrowed: no reference is added, so a caller that hands one
    // out has to count it.
    if (inplace && iid == IID_IOleControlSite) return &s->site;
    if (inplace && iid == IID_IDispatch) return &s->ambient;
    if (iid == IID_IPropertyNotifySink) return &s->properties;
    return nullptr;
}

int kestrum_event_type_info(kestrum_tenant *t, ITypeInfo **out)
{
    if (!out) return 1;
    *out = nullptr;
    if (!t->object) return 1;
    IProvideClassInfo *provider = nullptr;
    if (FAILED(t->object->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void **>(&provider)))) return 1;
    ITypeInfo *klass = nullptr;
    const HRESULT got = provider->GetClassInfo(&klass);
    provider->Release();
    if (FAILED(got) || !klass) return 1;
    TYPEATTR *attr = nullptr;
    if (FAILED(klass->GetTypeAttr(&attr)) || !attr) {
        klass->Release();
        return 1;
    }
    // Copied out because the attributes may not be read once they are released.
    const uint16_t count = attr->cImplTypes;
    klass->ReleaseTypeAttr(attr);
    for (uint32_t i = 0; i < count && !*out; ++i) {
        int32_t flags = 0;
        uint32_t ref = 0;
        if (FAILED(klass->GetImplTypeFlags(i, &flags))) continue;
        // Both flags must be set. A default interface the control implements itself carries only
        // the first, and a further event interface only the second; the one wanted carries both.
        if ((flags & (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) != (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE))
            continue;
        if (SUCCEEDED(klass->GetRefTypeOfImplType(i, &ref))) klass->GetRefTypeInfo(ref, out);
        // The search ends at the first match even when its type information cannot be fetched; out
        // is then still null and the result is 1. On 0 the caller owns a reference.
        break;
    }
    klass->Release();
    return *out ? 0 : 1;
}

void kestrum_hook_up_control(kestrum_tenant *t)
{
    IOleControl *control = nullptr;
    // An object without IOleControl is an ordinary embedded object and stays as it was. The object
    // itself must not be null.
    if (FAILED(t->object->QueryInterface(IID_IOleControl, reinterpret_cast<void **>(&control))) || !control) return;
    t->control = control;
    t->control_info.cb = sizeof t->control_info;
    t->control_info_valid = SUCCEEDED(control->GetControlInfo(&t->control_info));
    t->control_sites = new (std::nothrow) control_sites(t);
    if (!t->control_sites) return;
    if (FAILED(t->object->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&t->dispatch)))) {
        // Later calls test this pointer to learn whether the control can be automated. The early
        // return also leaves both sinks unconnected.
        t->dispatch = nullptr;
        return;
    }
    ITypeInfo *events = nullptr;
    if (kestrum_event_type_info(t, &events) == 0) {
        TYPEATTR *attr = nullptr;
        if (SUCCEEDED(events->GetTypeAttr(&attr)) && attr) {
            t->event_iid = attr->guid;
            events->ReleaseTypeAttr(attr);
        }
        events->Release();
    }
    // The event interface has to be stored before this call: a connection point usually asks the
    // sink for that interface while advising, and the sink compares against the stored identifier.
    // Failures are tolerated, and the cookie then tells that nothing is connected.
    advise(t->object, t->event_iid, &t->control_sites->events, &t->event_cookie);
    advise(t->object, IID_IPropertyNotifySink, &t->control_sites->properties, &t->property_cookie);
}

void kestrum_drop_control(kestrum_tenant *t)
{
    // The connections go first, while the sinks they point to still exist; deleting the block
    // earlier would leave the control with dangling pointers. The pointers are cleared on the way,
    // so a second call finds nothing to release.
    if (t->object) {
        unadvise(t->object, t->event_iid, &t->event_cookie);
        unadvise(t->object, IID_IPropertyNotifySink, &t->property_cookie);
    }
    if (t->dispatch) t->dispatch->Release();
    t->dispatch = nullptr;
    if (t->control) t->control->Release();
    t->control = nullptr;
    delete t->control_sites;
    t->control_sites = nullptr;
}

int kestrum_control_invoke(kestrum_tenant *t, DISPID id, uint16_t flags, DISPPARAMS *parameters, VARIANT *result)
{
    if (!t->dispatch) return 1;
    // Invoke needs an argument structure even for a call without arguments, so a null one is
    // replaced by an empty list.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return SUCCEEDED(t->dispatch->Invoke(id, no_interface, 1024, flags, parameters ? parameters : &none, result,
                                         nullptr, nullptr))
               ? 0
               : 1;
}

int kestrum_control_id(kestrum_tenant *t, const char16_t *name, DISPID *id)
{
    if (!t->dispatch || !name || !id) return 1;
    return SUCCEEDED(t->dispatch->GetIDsOfNames(no_interface, &name, 1, 2048, id)) ? 0 : 1;
}

int kestrum_control_dispatch(kestrum_tenant *t, IDispatch **out)
{
    if (!out || !t->dispatch) return 1;
    // The caller gets a reference of its own and has to release it. On failure out is left
    // untouched.
    t->dispatch->AddRef();
    *out = t->dispatch;
    return 0;
}

int kestrum_properties_verb(kestrum_tenant *t)
{
    return t->control ? kestrum_run_verb(t, OLEIVERB_PROPERTIES) : 1;
}

// The control's calls as the view's events: 4224 an event with its arguments as a property
// list, 4225 a bound property changed (the value kept before the edit and the value now),
// 4226 a request to edit one (the reply: 0 allows it).
void kestrum_control_event(kestrum_container *c, int kind, DISPID id, DISPPARAMS *parameters, int32_t *reply)
{
    ut_context *context = c->context;
    auto read_value = [&](ut_prop_value **out) {
        *out = nullptr;
        // The value is read back from the control through the view's automation object. On true
        // the caller owns a block from the toolkit's allocator and frees it as a list of one; on
        // false there is nothing to free.
        uat_object *automation = nullptr;
        if (!c->handle || uidctga(context, c->handle, &automation) != 0 || !automation) return false;
        auto *value = static_cast<ut_prop_value *>(sutmmal(context, sizeof(ut_prop_value)));
        if (!value) return false;
        *value = ut_prop_value{};
        uat_exception exception{};
        if (uatpgv(context, automation, id, value, &exception) != 0) {
            sutmmfr(context, value);
            return false;
        }
        *out = value;
        return true;
    };
    switch (kind) {
    case 1: {
        ut_prop_value *values = nullptr;
        int32_t count = 0;
        DISPID *named = nullptr;
        int32_t named_count = 0;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        if (uatuDispparamsToUtplp(context, parameters ? parameters : &none, &values, &count, &named, &named_count) != 0)
            return;
        // The list is freed right after the send, so the view has to copy whatever it wants to
        // keep.
        kestrum_send(c, 4224, uintptr_t(id), uintptr_t(count), reinterpret_cast<uintptr_t>(values));
        if (named) sutmmfr(context, named);
        uatuFreeUtplp(context, values, count);
        return;
    }
    case 2: {
        ut_prop_value *now = nullptr;
        // The present value is read only when an earlier one was kept. A change without a
        // preceding request is therefore sent with both pointers null.
        if (c->value_before_edit && !read_value(&now)) return;
        kestrum_send(c, 4225, uintptr_t(id), reinterpret_cast<uintptr_t>(c->value_before_edit),
                     reinterpret_cast<uintptr_t>(now));
        if (c->value_before_edit) uatuFreeUtplp(context, c->value_before_edit, 1);
        c->value_before_edit = nullptr;
        if (now) uatuFreeUtplp(context, now, 1);
        return;
    }
    case 3: {
        // A view that leaves the answer alone allows the edit.
        int32_t answer = 0;
        kestrum_send(c, 4226, uintptr_t(id), reinterpret_cast<uintptr_t>(&answer));
        if (reply) *reply = answer;
        if (answer) return;
        ut_prop_value *before = nullptr;
        if (read_value(&before)) {
            // The container has one slot for the kept value, so a newer request replaces it. If A
            // is kept here and the control then reports B, event 4225 carries A and B and the slot
            // is emptied.
            if (c->value_before_edit) uatuFreeUtplp(context, c->value_before_edit, 1);
            c->value_before_edit = before;
        }
        return;
    }
    default: return;
    }
}

// A font object of the controls runtime (a control's Font, the ambient font) made from the toolkit font's face,
// its size (hundredths of a point) times 100, its weight, character set and styles (1 italic,
// 4 underline, 64 strike-out). None when the font cannot be read.
IDispatch *kestrum_font_object(ut_context *context, ui_font *font)
{
    ui_font_request r{};
    r.mask = UIFNR_FACE | UIFNR_SIZE | UIFNR_STYLE | UIFNR_WEIGHT | UIFNR_CHARSET;
    // A negative length marks a zero-terminated name. The text is copied because the request that
    // owns it is freed below.
    if (uifng(context, font, &r) != 0) return nullptr;
    const std::string face = r.face.text ? (r.face.length < 0 ? std::string(r.face.text)
                                                               : std::string(r.face.text, size_t(r.face.length)))
                                         : std::string();
    BSTR name = bstr_from_utf8(face);
    // The size field is a currency value counted in ten-thousandths: 12 points arrive as 1200 and
    // are stored as 120000.
    FONTDESC d{sizeof(FONTDESC), name, int64_t(r.size) * 100, int16_t(r.weight * 100), int16_t(r.charset),
               (r.style & 1) ? 1 : 0, (r.style & 4) ? 1 : 0, (r.style & 64) ? 1 : 0};
    void *out = nullptr;
    const HRESULT made = OleCreateFontIndirect(&d, IID_IDispatch, &out);
    SysFreeString(name);
    uifnf(context, &r);
    return SUCCEEDED(made) ? static_cast<IDispatch *>(out) : nullptr;
}

void kestrum_set_ambient_font(ut_context *context, kestrum_container *c, void *font)
{
    IDispatch *made = font ? kestrum_font_object(context, static_cast<ui_font *>(font)) : nullptr;
    // The container owns one reference. A null font, or one that cannot be made, leaves none, and
    // ambient property -703 then answers that there is no such member.
    if (c->font) c->font->Release();
    c->font = made;
}
