// Tenant handles: the container's notifications turned into the view's events (a handle
// made for each tenant that arrives, freed when it goes), and the tenant calls an
// application makes through a handle: create, set, read, free, destroy, verbs and drawing.
#include <tuple>
#include <cstring>

#include "olecontainer_internal.h"
#include "rombelt.h"
#include "win_dc.h"

// A handle's container is set while its tenant sits in a view and is null after detach; the other
// calls test it for that reason. The automation object is owned here and released in
// kestrum_free_handle, while the font is a borrowed pointer that is handed back as it came.
struct uidc_tenant {
    kestrum_tenant *tenant;
    // Set to 1 when uidctc made the tenant through its reload path, and reported by uidctg under
    // mask 0x80.
    int32_t reload;
    kestrum_container *container;
    uat_object *automation;  // made on first use
    int32_t backcolor, forecolor;  // the colours last set
    void *font;                    // the font last set
};

namespace {

// A toolkit colour as a control takes it: each channel (c + 1) / 256, red in the low byte,
// marked as a palette-relative value except for white.
uint32_t control_colour(ut_context *context, kestrum_container *c, int32_t index)
{
    ui_colour colour{};
    colour.mask = UICLA_RGB;
    // Without a container or view the colour stays zeroed, so the result is black, 0x02000000.
    if (c && c->view) uicofi(context, uiwngp(context, uivwzWindow(c->view)), index, &colour);
    // Full intensity is a case of its own because (65535 + 1) / 256 is 256, which no longer fits a
    // byte and would spill into the next channel. For other values, 32767 gives 128 and 0 gives 0.
    auto channel = [](uint16_t v) { return uint32_t(v == 65535 ? 255 : (v + 1) / 256); };
    const uint32_t r = channel(colour.red), g = channel(colour.green), b = channel(colour.blue);
    const uint32_t packed = r | g << 8 | b << 16;
    // Pure red becomes 0x020000FF, while white stays a plain 0x00FFFFFF.
    return r == 255 && g == 255 && b == 255 ? packed : packed | 0x02000000u;
}

// Puts one stock property of a control: 0, or 1 when the control refuses it.
int put_stock(ut_context *context, kestrum_tenant *t, DISPID id, ut_prop_value value)
{
    DISPPARAMS parameters{};
    // Automation expects the new value of a property put to be passed as an argument named
    // DISPID_PROPERTYPUT, so this one name goes along with the one value.
    const DISPID named = DISPID_PROPERTYPUT;
    if (uatuUtplpToDispparams(context, &value, 1, &named, 1, &parameters) != 0) return 0;
    const int status = kestrum_control_invoke(t, id, DISPATCH_PROPERTYPUT, &parameters, nullptr);
    // The converted arguments belong to this function, so they are freed whether or not the
    // control took the value.
    uatuFreeDispparams(context, &parameters);
    return status;
}

// Reads one stock property of a control as the type: 0, or 1 (the variant then empty).
int get_stock(kestrum_tenant *t, DISPID id, VARIANT *out, VARTYPE type)
{
    VARIANT read;
    // Both variants are initialised before the call, so a caller may clear the output after a
    // failure too, as fail_stock does.
    VariantInit(&read);
    VariantInit(out);
    int status = kestrum_control_invoke(t, id, DISPATCH_PROPERTYGET, nullptr, &read);
    // A control may answer in another type than the one wanted, such as a 32-bit integer where
    // VT_I2 is asked for. The value is converted, and one that cannot be converted counts as a
    // failed read.
    if (status == 0 && VariantChangeType(out, &read, 0, type) != S_OK) status = 1;
    VariantClear(&read);
    return status;
}

// Frees the contents of the first methodcnt entries, then the array. The count must therefore
// cover filled entries alone. Pointer and count are reset, so a second call finds nothing to do.
void free_methods(ut_context *context, uidc_tenant_attrs *a)
{
    auto *methods = static_cast<uat_method *>(a->methodarr);
    for (int32_t i = 0; methods && i < a->methodcnt; ++i) uatmf(context, &methods[i]);
    if (methods) uiapcfr(context, methods);
    a->methodarr = nullptr;
    a->methodcnt = 0;
}

// One description per function of the object's type information; none without it.
int describe_methods(ut_context *context, kestrum_tenant *t, uidc_tenant_attrs *a)
{
    IDispatch *dispatch = nullptr;
    if (!t->object || FAILED(t->object->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)))) return 0;
    void *raw = nullptr;
    const HRESULT got = dispatch->GetTypeInfo(0, 2048, &raw);
    // The type information carries its own reference, so the dispatch interface can go before the
    // result is looked at.
    dispatch->Release();
    auto *info = static_cast<ITypeInfo *>(raw);
    if (FAILED(got) || !info) return 0;
    TYPEATTR *attr = nullptr;
    uint16_t count = 0;
    if (SUCCEEDED(info->GetTypeAttr(&attr)) && attr) {
        // The count is copied out because the attribute block may not be read once it has been
        // released.
        count = attr->cFuncs;
        info->ReleaseTypeAttr(attr);
    }
    int status = 0;
    if (count) {
        auto *methods = static_cast<uat_method *>(uiapcal(context, sizeof(uat_method) * count));
        // With no array the loop is skipped and 13 is returned; the record keeps its null pointer.
        if (!methods) status = 13;
        for (uint16_t i = 0; methods && i < count; ++i) {
            methods[i] = uat_method{};
            if ((status = uatuFilluatma(context, info, i, &methods[i])) != 0) break;
            // The record takes the array once an entry is filled, and the count moves with each
            // success. If entry 1 of 3 fails, methodcnt is 1 and free_methods frees entry 0 and
            // the array.
            a->methodarr = methods;
            a->methodcnt = i + 1;
        }
        // When the very first entry fails, the record does not hold the array yet, so it is freed
        // here and free_methods then finds a null pointer. This works because uidctg clears
        // methodarr before the call.
        if (!a->methodarr && methods) uiapcfr(context, methods);
        if (status) free_methods(context, a);
    }
    info->Release();
    return status;
}

// A stock property that could not be read: what the record holds so far of methods goes.
int fail_stock(ut_context *context, uidc_tenant_attrs *a, VARIANT *got, int status = 1)
{
    if (got) VariantClear(got);
    // The mask bit is tested because without it methodarr was not filled by uidctg and may hold
    // anything the caller left there.
    if (a->mask & 0x1000) free_methods(context, a);
    return status;
}

} // namespace

void kestrum_free_handle(ut_context *context, uidc_tenant *h)
{
    // Frees the handle but not its tenant, which has to be dealt with separately. A uat_object
    // obtained through uidctga goes with the handle, so pointers to it end here.
    if (!h) return;
    if (h->automation) {
        if (h->automation->dispatch) h->automation->dispatch->Release();
        sutmmfr(context, h->automation);
    }
    sutmmfr(context, h);
}

namespace {

uidc_tenant *new_handle(kestrum_container *c)
{
    auto *h = static_cast<uidc_tenant *>(sutmmal(c->context, sizeof(uidc_tenant)));
    // The allocated memory is assigned as a whole, so the reload flag, the automation pointer, the
    // colours and the font start at zero. A failed allocation is passed on as null.
    if (h) *h = uidc_tenant{c->tenant, 0, c, nullptr, 0, 0, nullptr};
    return h;
}

// Picks one kind from a set of bits, in the order 4, 8, 2, 1. A set of 11 (8 + 2 + 1) gives 8 and
// a set of 3 gives 2. An empty set gives 0, which uidctc refuses with 1.
int16_t default_kind(int16_t types)
{
    if (types & 4) return 4;
    if (types & 8) return 8;
    if (types & 2) return 2;
    if (types & 1) return 1;
    return 0;
}

} // namespace

// Handle bookkeeping is done around the event so that a listener can reach a valid handle through
// the container. Types without a case, such as 6 and 13, are ignored.
void kestrum_notify(kestrum_container *c, int type, int status, int second)
{
    ut_context *context = c->context;
    switch (type) {
    case 0:
        // While a tenant is being created, an existing handle is pointed at the new tenant instead
        // of being replaced, so a pointer already held by the application stays good.
        if (c->creating_tenant && c->handle) {
            c->handle->tenant = c->tenant;
            c->handle->container = c;
        } else {
            // Outside creation the old handle is freed and a new one made, so pointers to the old
            // one end here. If the new one cannot be allocated, no arrival event is sent.
            kestrum_free_handle(context, c->handle);
            c->handle = new_handle(c);
            if (!c->handle) return;
        }
        kestrum_send(c, 4209);
        break;
    case 1:
        // The event goes out before the handle is freed, so listeners can still use it. During
        // creation the handle is kept, ready for the arrival case above to reuse it.
        kestrum_send(c, 4210);
        if (c->handle && !c->creating_tenant) kestrum_free_handle(context, c->handle);
        if (!c->creating_tenant) c->handle = nullptr;
        break;
    case 2: kestrum_send(c, 4214); break;
    case 3: kestrum_send(c, 4215); break;
    case 4: kestrum_send(c, 4212); break;
    case 5: kestrum_send(c, 4211); break;
    case 7: kestrum_send(c, 4216); break;
    case 8: kestrum_send(c, 4217); break;
    case 9:
        // For types 9 to 12 the in-place handling runs ahead of the event, so listeners see its
        // result.
        kestrum_inplace_view(c, 9);
        kestrum_send(c, 4218);
        break;
    case 10:
        kestrum_inplace_view(c, 10);
        kestrum_send(c, 4219);
        break;
    case 11:
        kestrum_inplace_view(c, 11);
        kestrum_send(c, 4220);
        break;
    case 12:
        kestrum_inplace_view(c, 12);
        kestrum_send(c, 4221);
        break;
    case 14:
        // The view was sized to its object: the size it asks for follows, and it lays out again.
        (void)status;
        (void)second;
        if (c->view) uiezEnqueueResize(context, c->view);
        break;
    case 15: kestrum_report(c, status); break;
    default: break;
    }
}

extern "C" {

// Makes a tenant from the masked attributes: a reload from storage, a link, or an object from a
// file or class. The handle returned is the container's own, as set by the arrival notification,
// so the container keeps its pointer to it.
int uidctc(ut_context *context, ui_view *view, const uidc_tenant_attrs *a, uidc_tenant **out)
{
    kestrum_container *c = kestrum_container_of(context, view);
    if (!c || !a) return 1;
    if (out) *out = nullptr;
    const uint32_t m = a->mask;
    IStorage *storage = (m & 0x2) ? a->storage : nullptr;
    win_global *icon = (m & 0x40) ? static_cast<win_global *>(a->icon) : nullptr;
    tenant_format format;
    // A field without its mask bit falls back to a default: the container's aspect here, its
    // allowed kinds further down, and null for storage and icon. Aspect 2 means an icon; other
    // values mean content.
    const int16_t aspect = (m & 0x20) ? a->aspect : c->aspect;
    format.aspect = aspect == 2 ? uint32_t(DVASPECT_ICON) : uint32_t(DVASPECT_CONTENT);
    // Reloading ignores kind, file and class, and returns before uidcts, so the other attributes
    // in the record are not applied.
    if ((m & 0x80) && a->reload) {
        const int status = kestrum_load_tenant(c, aspect == 2 ? 2 : 1, storage, icon);
        if (status) return kestrum_raise(status);
        if (c->handle) c->handle->reload = 1;
        if (out) *out = c->handle;
        return 0;
    }
    const int16_t kind = (m & 0x1) ? a->tenanttype : default_kind(c->tenanttypes);
    std::string file, klass;
    if (m & 0x8) {
        ui_string imported{};
        if (int s = uizutStringImport(context, &imported, &a->filename); s) return s;
        // The text is copied because the imported string is freed on the next line; a null text
        // becomes an empty string, which later counts as not given.
        file = imported.text ? imported.text : "";
        uizutStringFreeInternal(context, &imported);
    }
    if (m & 0x4) {
        ui_string imported{};
        if (int s = uizutStringImport(context, &imported, &a->classname); s) return s;
        klass = imported.text ? imported.text : "";
        uizutStringFreeInternal(context, &imported);
    }
    int status;
    switch (kind) {
    // Kind 1 succeeds without making anything, and the handle given out stays null.
    case 1: return 0;
    case 2:
        // Links need a source: a moniker or a file; neither makes nothing.
        if ((m & 0x10) && a->moniker) {
            IMoniker *moniker = nullptr;
            // The query adds a reference, which is released after the tenant is made, whatever the
            // outcome.
            if (FAILED(a->moniker->QueryInterface(IID_IMoniker, reinterpret_cast<void **>(&moniker)))) return 1;
            status = kestrum_make_tenant(c, 2, moniker, format, storage, 1, icon);
            moniker->Release();
        } else if (!file.empty()) {
            status = kestrum_make_tenant(c, 18, file.c_str(), format, storage, 1, icon);
        } else {
            return 0;
        }
        break;
    // Both kinds take the same path. A file name wins over a class name, and having neither is an
    // error.
    case 4: case 8: {
        if (!file.empty()) {
            status = kestrum_make_tenant(c, 20, file.c_str(), format, storage, 1, icon);
            break;
        }
        if (klass.empty()) return 1;
        CLSID clsid{};
        // The class may be given as a class identifier in text form or as a programmatic name; the
        // identifier form is tried first, and 110 is raised when both fail.
        if (win_clsid_from_string(klass.c_str(), &clsid) != S_OK && win_clsid_from_progid(klass.c_str(), &clsid) != S_OK)
            return kestrum_raise(110);
        status = kestrum_make_tenant(c, 4, &clsid, format, storage, 1, icon);
        break;
    }
    default: return 1;
    }
    if (status) return kestrum_raise(status);
    if (out) *out = c->handle;
    // The remaining attributes need an existing tenant, so they are applied last. The status of
    // uidcts is not passed on: a refused property still leaves the creation a success.
    if (c->handle) uidcts(context, c->handle, a);
    return 0;
}

// Applies the masked attributes in a fixed order and stops at the first failure; what was set
// before it stays set.
int uidcts(ut_context *context, uidc_tenant *h, const uidc_tenant_attrs *a)
{
    if (!h || !a || !h->tenant) return 1;
    kestrum_tenant *t = h->tenant;
    if (a->mask & 0x100) t->editable = a->editable;
    if (a->mask & 0x800) {
        if (t->ole) {
            // Pixels of the 96-to-the-inch screen to hundredths of a millimetre, rounded.
            const HRESULT r = t->ole->SetExtent(t->format.aspect, kestrum_to_himetric(a->wd), kestrum_to_himetric(a->ht));
            // A static object cannot be resized, and that answer is tolerated so the new size is
            // still recorded. Other failures return before width and height change.
            if (FAILED(r) && r != OLE_E_STATIC) return kestrum_raise(kestrum_map_result(r));
        }
        t->width = a->wd;
        t->height = a->ht;
    }
    if (a->mask & 0x2000) t->property_notifications = a->notify != 0;
    // What follows are stock properties, which need a control. For another kind of tenant their
    // mask bits have no effect and the call succeeds.
    if (!t->control) return 0;
    ut_prop_value v{};
    // The last colour index is kept on the handle, so an unchanged one costs no call to the
    // control and uidctg can answer without asking it.
    if ((a->mask & 0x4000) && a->backcolor != h->backcolor) {
        h->backcolor = a->backcolor;
        v.type = 9;
        v.v.u32 = control_colour(context, h->container, a->backcolor);
        if (put_stock(context, t, -501, v)) return 1;
    }
    if ((a->mask & 0x8000) && a->forecolor != h->forecolor) {
        h->forecolor = a->forecolor;
        v.type = 9;
        v.v.u32 = control_colour(context, h->container, a->forecolor);
        if (put_stock(context, t, -513, v)) return 1;
    }
    if (a->mask & 0x10000) {
        v.type = 8;
        v.v.u16 = uint16_t(a->backstyle);
        if (put_stock(context, t, -502, v)) return 1;
    }
    if (a->mask & 0x20000) {
        if (!a->font) return 8;
        // The pointer alone is kept, so the font must stay valid for as long as uidctg may hand it
        // back.
        h->font = a->font;
        IDispatch *font = kestrum_font_object(context, static_cast<ui_font *>(a->font));
        if (!font) return 1;
        // This wrapper lives on the stack and serves the one put below; the font object's
        // reference is released right after it, before the status is checked.
        uat_object object{font, nullptr};
        v.type = 24;
        v.v.bytes.data = &object;
        const int status = put_stock(context, t, -512, v);
        font->Release();
        if (status) return 1;
    }
    if (a->mask & 0x40000) {
        v.type = 1;
        // True is passed as all bits set, 0xFFFFFFFF, matching automation's VARIANT_TRUE of -1.
        v.v.u32 = a->controlenabled ? uint32_t(-1) : 0;
        if (put_stock(context, t, -514, v)) return 1;
    }
    if (a->mask & 0x80000) {
        v.type = 20;
        v.v.string = a->text;
        if (put_stock(context, t, -517, v)) return 1;
    }
    if (a->mask & 0x100000) {
        v.type = 20;
        v.v.string = a->caption;
        if (put_stock(context, t, -518, v)) return 1;
    }
    return 0;
}

// Fills just the fields named in the mask. Storage, strings, icon, verbs and methods become the
// caller's and go back through uidctf with the same mask; the font remains borrowed.
int uidctg(ut_context *context, uidc_tenant *h, uidc_tenant_attrs *a)
{
    if (!h || !a || !h->tenant) return 1;
    kestrum_tenant *t = h->tenant;
    const uint32_t m = a->mask;
    if (m & 0x2) {
        a->storage = t->root;
        // This reference is the one uidctf releases.
        if (a->storage) a->storage->AddRef();
    }
    if (m & 0x1) a->tenanttype = kestrum_tenant_kind(t);
    if (m & 0x80) a->reload = h->reload;
    if (m & 0x4) {
        std::string progid;
        CLSID clsid{};
        if (t->ole) t->ole->GetUserClassID(&clsid);
        win_progid_from_clsid(clsid, &progid);
        // The string header borrows the buffer of progid, so the export must run while progid is
        // still in scope.
        ui_string from{const_cast<char *>(progid.c_str()), int32_t(progid.size()), 0};
        if (int s = uizutStringExport(context, &a->classname, &from); s) return s;
    }
    if (m & 0x8) {
        ui_string from{const_cast<char *>(t->file_name.c_str()), int32_t(t->file_name.size()), 0};
        if (int s = uizutStringExport(context, &a->filename, &from); s) return s;
    }
    if (m & 0x10) a->moniker = nullptr;
    if (m & 0x20) a->aspect = int16_t(t->display_state);
    if (m & 0x40) {
        // A copy of the icon presentation while the tenant is shown as an icon.
        a->icon = nullptr;
        if (t->display_state == 2 && !t->icon_picture.empty()) {
            // Movable memory has no fixed address, so it is locked for the copy and unlocked
            // before it is handed out.
            win_global *copy = win_global_alloc(GMEM_MOVEABLE, t->icon_picture.size());
            if (!copy) return 12;
            std::memcpy(win_global_lock(copy), t->icon_picture.data(), t->icon_picture.size());
            win_global_unlock(copy);
            a->icon = copy;
        }
    }
    if (m & 0x100) a->editable = t->editable;
    if (m & 0x200) {
        // Cleared first, so an object without verbs reads as a count of 0 and a null array.
        a->verbcnt = 0;
        a->verbarr = nullptr;
        std::vector<win_ole_verb> verbs;
        if (t->ole && SUCCEEDED(t->ole->Verbs(&verbs)) && !verbs.empty()) {
            a->verbarr = static_cast<int32_t *>(uiapcal(context, sizeof(int32_t) * verbs.size()));
            if (!a->verbarr) return 13;
            for (size_t i = 0; i < verbs.size(); ++i) a->verbarr[i] = verbs[i].number;
            a->verbcnt = int32_t(verbs.size());
        }
    }
    if (m & 0x400) a->running = t->ole ? 1 : 0;
    if (m & 0x800) {
        a->wd = int16_t(t->width);
        // The stored height may be negative; -40 is reported as 40.
        a->ht = int16_t(t->height < 0 ? -t->height : t->height);
    }
    if (m & 0x1000) {
        // Cleared ahead of the call because describe_methods tells from a null methodarr whether
        // the record already owns the array.
        a->methodcnt = 0;
        a->methodarr = nullptr;
        if (int s = describe_methods(context, t, a); s) return s;
    }
    if (m & 0x2000) a->notify = t->property_notifications ? 1 : 0;
    if (m & 0x4000) a->backcolor = h->backcolor;
    if (m & 0x8000) a->forecolor = h->forecolor;
    VARIANT got;
    if (m & 0x10000) {
        if (get_stock(t, -502, &got, VT_I2)) return fail_stock(context, a, &got);
        // A 16-bit integer holds no memory, so this variant needs no clearing, unlike the strings
        // read below.
        a->backstyle = got.iVal;
    }
    if (m & 0x20000) a->font = h->font;
    if (m & 0x40000) {
        if (get_stock(t, -514, &got, VT_BOOL)) return fail_stock(context, a, &got);
        a->controlenabled = got.boolVal ? 1 : 0;
    }
    // Text and caption differ in mask bit, property and target field, so one loop body serves
    // both.
    for (const auto &[bit, id, field] : {std::tuple{0x80000u, -517, &a->text}, std::tuple{0x100000u, -518, &a->caption}}) {
        if (!(m & bit)) continue;
        if (get_stock(t, id, &got, VT_BSTR)) return fail_stock(context, a, &got);
        const std::string text = bstr_to_utf8(got.bstrVal);
        // The string is cleared as soon as it is copied to UTF-8. That is why a failed export
        // passes no variant to fail_stock, while a failed read does.
        VariantClear(&got);
        ui_string from{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
        if (int s = uizutStringExport(context, field, &from); s) return fail_stock(context, a, nullptr, s);
    }
    return 0;
}

// Gives back what uidctg filled in, guided by the mask, so the mask must not change in between.
// Font and moniker are left alone because uidctg hands out no reference for them.
int uidctf(ut_context *context, uidc_tenant_attrs *a)
{
    if (!a) return 0;
    if ((a->mask & 0x2) && a->storage) {
        a->storage->Release();
        a->storage = nullptr;
    }
    if (a->mask & 0x4) uizutStringFreeClient(context, &a->classname);
    if (a->mask & 0x8) uizutStringFreeClient(context, &a->filename);
    if ((a->mask & 0x40) && a->icon) {
        win_global_free(static_cast<win_global *>(a->icon));
        a->icon = nullptr;
    }
    if (a->mask & 0x200) {
        uiapcfr(context, a->verbarr);
        a->verbarr = nullptr;
    }
    if (a->mask & 0x1000) free_methods(context, a);
    if (a->mask & 0x80000) uizutStringFreeClient(context, &a->text);
    if (a->mask & 0x100000) uizutStringFreeClient(context, &a->caption);
    return 0;
}

int uidctd(ut_context *context, uidc_tenant *h)
{
    if (!h) return 0;
    // An attached tenant is deleted through its container. After detach the container no longer
    // points at the handle, so the handle has to be freed here along with the tenant.
    if (h->container) return kestrum_delete_tenant(h->container);
    // A tenant taken out of its view belongs to its handle alone.
    kestrum_free_tenant(h->tenant);
    kestrum_free_handle(context, h);
    return 0;
}

int uidctid(ut_context *, uidc_tenant *h)
{
    // A change to either the tenant or its container counts. Once detached, the tenant's own flag
    // decides.
    return h && h->tenant && (h->tenant->modified || (h->container && h->container->modified)) ? 1 : 0;
}

int uidctgc(ut_context *, uidc_tenant *h, ui_view **out)
{
    if (out) *out = h && h->container ? h->container->view : nullptr;
    return 0;
}

int uidctdv(ut_context *, uidc_tenant *h, int32_t verb)
{
    if (!h || !h->container) return 1;
    return kestrum_raise(kestrum_tenant_verb(h->container, verb));
}

int uidctr(ut_context *context, uidc_tenant *h, const ui_rect *rect)
{
    if (!h || !h->container || !rect) return 1;
    // An empty rectangle still gets a context of at least 1 by 1, while the drawing call receives
    // the real width and height.
    win_dc *dc = win_dc_create(rect->width > 0 ? rect->width : 1, rect->height > 0 ? rect->height : 1);
    if (!dc) return 1;
    int status = kestrum_draw_tenant(h->container, dc, 0, 0, rect->width, rect->height);
    ui_native_handle native{0, dc};
    ui_bitmap_attrs attrs{};
    attrs.mask = 0x2;
    attrs.native = &native;
    // The bitmap is built on the off-screen context, so it is used and destroyed before that
    // context goes. If it cannot be made, nothing is copied to the target and the drawing status
    // is still returned.
    ui_surface *bitmap = status == 0 ? uibmc(context, &attrs) : nullptr;
    if (bitmap) {
        ui_point at{rect->x, rect->y};
        uiobm(context, bitmap, nullptr, &at);
        uibmd(context, bitmap);
    }
    win_dc_destroy(dc);
    return status;
}

} // extern "C"

namespace {

// The handle's tenant leaves its view: the view hears of it (4217), the object is closed and
// the view counts as changed; the handle keeps the tenant.
void detach(uidc_tenant *h)
{
    kestrum_container *c = h->container;
    if (!c) return;
    // Sent while handle, tenant and container are still linked, so a listener can reach them all.
    // The object is closed next, and the links are cut after that.
    kestrum_notify(c, 8);
    if (h->tenant && h->tenant->ole) h->tenant->ole->Close(1);
    c->tenant = nullptr;
    // The container's pointer is cleared only if it is this handle, so another handle it may hold
    // is not lost.
    if (c->handle == h) c->handle = nullptr;
    c->modified = true;
    kestrum_repaint(c);
    // Both back pointers are cleared, since a leftover one would lead uidctd or uidctvd to a view
    // the tenant has left.
    if (h->tenant) h->tenant->container = nullptr;
    h->container = nullptr;
}

} // namespace

extern "C" {

int uidctac(ut_context *context, uidc_tenant *h, ui_view *view)
{
    kestrum_container *c = kestrum_container_of(context, view);
    if (!h || !c || !h->tenant) return 1;
    // Attaching to the view the tenant is already in changes nothing; going on would delete the
    // very tenant being attached.
    if (h->container == c) return 0;
    // The target view is emptied before the handle leaves its old view, and any handle the target
    // still holds is freed before its pointer is overwritten.
    kestrum_delete_tenant(c);
    detach(h);
    kestrum_free_handle(context, c->handle);
    c->handle = nullptr;
    kestrum_tenant *t = h->tenant;
    // Tenant, container and handle must point at one another before notification 7 goes out,
    // because listeners may follow any of these links.
    t->container = c;
    c->tenant = t;
    c->handle = h;
    h->container = c;
    if (t->ole && !c->hostappname.empty()) t->ole->SetHostNames(c->hostappname.c_str(), c->hostappname.c_str());
    kestrum_notify(c, 7);
    c->modified = true;
    kestrum_repaint(c);
    return 0;
}

int uidctdc(ut_context *, uidc_tenant *h)
{
    if (h) detach(h);
    return 0;
}

int uidctup(ut_context *, uidc_tenant *h)
{
    if (!h || !h->tenant) return 1;
    kestrum_tenant *t = h->tenant;
    if (t->ole) t->ole->Update();
    IPersistStorage *persist = nullptr;
    // Saving needs a storage of the object's own. SaveCompleted follows a successful save because
    // until then the object may not write to its storage again. The call returns 0 whatever the
    // update or the save gave.
    if (t->object && t->object_storage &&
        SUCCEEDED(t->object->QueryInterface(IID_IPersistStorage, reinterpret_cast<void **>(&persist)))) {
        if (SUCCEEDED(win_ole_save(persist, t->object_storage, 1))) persist->SaveCompleted(nullptr);
        persist->Release();
    }
    return 0;
}

int uidctiu(ut_context *, uidc_tenant *h, int32_t *up_to_date)
{
    if (!h || !up_to_date) return 1;
    *up_to_date = !h->tenant || !h->tenant->ole || h->tenant->ole->IsUpToDate() == S_OK ? 1 : 0;
    return 0;
}

// Names come out in the object's verb order, not in that of the numbers. If the object lists 0, 1,
// 2 and the caller asks for 2, 0, names[0] is verb 0 and names[1] is verb 2. Numbers the object
// lacks leave entries at the end untouched.
int uidctgv(ut_context *context, uidc_tenant *h, int32_t count, const int32_t *numbers, ui_string *names)
{
    // The arrays may be null when the count is 0; the loop then stops at the first verb.
    if (!h || !h->tenant || !h->tenant->ole || (count && (!numbers || !names))) return 1;
    std::vector<win_ole_verb> verbs;
    if (FAILED(h->tenant->ole->Verbs(&verbs))) return 1;
    int32_t made = 0;
    for (const win_ole_verb &verb : verbs) {
        if (made == count) break;
        bool wanted = false;
        for (int32_t i = 0; i < count; ++i) wanted |= numbers[i] == verb.number;
        if (!wanted) continue;
        std::string text;
        // Ampersands mark the menu shortcut letter and are dropped, so "&Edit" becomes "Edit".
        for (char ch : verb.name)
            if (ch != '&') text += ch;
        ui_string from{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
        if (int s = uizutStringExport(context, &names[made], &from); s) return s;
        ++made;
    }
    return 0;
}

int uidctcl(ut_context *, uidc_tenant *h)
{
    if (!h || !h->tenant) return 1;
    kestrum_close_tenant(h->tenant);
    return 0;
}

int uidctel(ut_context *, uidc_tenant *h)
{
    return h && h->tenant ? kestrum_edit_links(h->tenant) : 1;
}

int uidctgu(ut_context *, uidc_tenant *h, IUnknown **out)
{
    if (!out) return 1;
    *out = h && h->tenant ? h->tenant->object : nullptr;
    // The caller gets a reference of its own and must release it. Without an object the result is
    // null and the call still succeeds.
    if (*out) (*out)->AddRef();
    return 0;
}

// No tenant is ever active in place here.
int uidctva(ut_context *, uidc_tenant *h)
{
    return h && h->tenant && h->tenant->inplace ? 1 : 0;
}

int uidctvd(ut_context *, uidc_tenant *h)
{
    if (!h || !h->tenant) return 0;
    kestrum_tenant *t = h->tenant;
    uint32_t status = 0;
    // An object that wants to be active while it is visible keeps that; only its user
    // interface goes.
    if (t->container && t->container->doinout && t->ole && SUCCEEDED(t->ole->GetMiscStatus(t->format.aspect, &status)) &&
        (status & OLEMISC_ACTIVATEWHENVISIBLE))
        kestrum_ui_deactivate(t);
    else
        kestrum_deactivate(t);
    return 0;
}

int uidctcn(ut_context *, uidc_tenant *h)
{
    return h && h->tenant ? kestrum_convert(h->tenant, 0) : 1;
}

int uidctrp(ut_context *, uidc_tenant *h)
{
    return h && h->tenant ? kestrum_properties_verb(h->tenant) : 1;
}

// The control's about box is its method -552.
int uidctab(ut_context *, uidc_tenant *h)
{
    if (!h || !h->tenant || !h->tenant->control) return 1;
    return kestrum_control_invoke(h->tenant, -552, DISPATCH_METHOD, nullptr, nullptr);
}

// Makes the automation object once and returns the same pointer on later calls. The handle owns it
// and no reference is added for the caller, unlike uidctgu, so it must not be used after the
// handle is freed.
int uidctga(ut_context *context, uidc_tenant *h, uat_object **out)
{
    if (!out) return 1;
    *out = nullptr;
    if (!h || !h->tenant || !h->tenant->object) return 1;
    if (h->automation) {
        *out = h->automation;
        return 0;
    }
    IDispatch *dispatch = nullptr;
    if (FAILED(h->tenant->object->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch))) || !dispatch)
        return 1;
    auto *object = static_cast<uat_object *>(sutmmal(context, sizeof(uat_object)));
    if (!object) {
        // The queried reference has no owner yet at this point, so it is released before giving
        // up.
        dispatch->Release();
        return 12;
    }
    *object = uat_object{dispatch, nullptr};
    // From here kestrum_free_handle releases the dispatch interface and frees the wrapper.
    h->automation = object;
    *out = object;
    return 0;
}

} // extern "C"
