// The view class "OleContainer": the library's start and end, the view's creation (with its
// own system window, container_window.cpp), its container attribute record (applied with the
// creation defaults, set, read and freed), the events the view sends its application, its
// event procedure (size query, focus, the pop-up's pick, drag and drop, destruction) and its
// painting.
#include <algorithm>
#include <cstring>
#include <new>
#include <strings.h>

#include "olecontainer_internal.h"
#include "ole.h"
#include "win_dc.h"
#include "rombelt.h"
#include "win_module.h"

namespace {

// The OLE start-up record: made once per process; its flag says this library started OLE.
bool started = false;
// Set only when OleInitialize answered S_OK in kestrum_start, that is, when OLE was not already
// running on the thread.
bool ole_started_here = false;
// Counts the views between a successful creation in create_entry and their destroy event. When it
// is 0, whoever notices gives up the system window class again.
int live_views = 0;

// The class of the application running in the context (each application registers its own).
ui_view_class *class_of(ut_context *context)
{
    ui_string name{const_cast<char *>("OleContainer"), 12, 0};
    return uivcfd(context, &name);
}

// Only the fields named by an item's mask count. Mask 0x3 gives type and id, 0x1 the type alone;
// the hidden and enabled columns are not covered by these masks, so set_menu puts in its own
// defaults, shown and enabled.
const uidc_menu_item default_menu[10] = {
    {0x3, 1, 10001, 0, 1}, {0x3, 1, 10002, 0, 1}, {0x3, 1, 10003, 0, 1}, {0x3, 1, 10004, 0, 1},
    {0x1, 2, 0, 0, 1},     {0x3, 1, 10006, 0, 1}, {0x3, 1, 10007, 0, 1}, {0x1, 2, 0, 0, 1},
    {0x3, 1, 10005, 0, 1}, {0x3, 1, 10008, 0, 1},
};

ui_view *create_entry(ut_context *context, ui_view_class *klass, ui_view *parent, void *view_attrs, void *data, int);
int set_entry(ut_context *context, ui_view *view, void *, void *attrs);
int get_entry(ut_context *context, ui_view *view, void *, void *attrs);
int event_entry(ut_context *context, ui_view *view, void *instance, ui_event *event);

// On failure the target string is left as it was and the status is passed on. A null text becomes
// an empty string, and the imported copy is freed here in either case.
int text_of(ut_context *context, const ui_string &from, std::string &to)
{
    ui_string imported{};
    if (int status = uizutStringImport(context, &imported, &from); status) return status;
    to = imported.text ? std::string(imported.text) : std::string();
    uizutStringFreeInternal(context, &imported);
    return 0;
}

// The exported copy belongs to the caller, who frees it with uizutStringFreeClient, as uidcf does
// for the attribute record.
int export_text(ut_context *context, const std::string &text, ui_string &out)
{
    ui_string from{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
    return uizutStringExport(context, &out, &from);
}

// Reading direction of the view: 2 right to left.
int direction_of(ut_context *context, ui_view *view)
{
    ui_view_attrs attrs{};
    attrs.mask = UIVA_MASK2;
    attrs.mask2 = UIVA2_READING_ORDER;
    // A view whose reading order cannot be had counts as left to right.
    if (uivwg(context, view, &attrs) != 0) return 1;
    return attrs.reading_order == 2 ? 2 : 1;
}

// External text alignment to ambient, and back.
int ambient_alignment(int external, int direction, int16_t &out)
{
    switch (external) {
    case 8: out = 0; return 0;
    case 1: out = 1; return 0;
    case 2: out = 3; return 0;
    case 0: out = 2; return 0;
    case 5: out = 4; return 0;
    // 3 and 4 depend on the reading direction: 3 becomes 1 left to right and 3 right to left, and
    // 4 the reverse. The other values ignore the direction.
    case 3: out = direction == 2 ? 3 : 1; return 0;
    case 4: out = direction == 2 ? 1 : 3; return 0;
    default: return 17;
    }
}

// Not an exact inverse of ambient_alignment. Left to right, an external 3 is stored as 1 and read
// back as 1; right to left, an external 1 is stored as 1 and read back as 4.
int external_alignment(int ambient, int direction, int16_t &out)
{
    switch (ambient) {
    case 0: out = 8; return 0;
    case 1: out = direction == 2 ? 4 : 1; return 0;
    case 3: out = direction == 2 ? 3 : 2; return 0;
    case 2: out = 0; return 0;
    case 4: out = 5; return 0;
    default: return 1;
    }
}

// Keeps two lists: menu holds the items complete with all four fields, for uidcg to return, and
// commands holds the pairs of command number and state. An item with an id outside 10001 to 10008
// enters menu only, so positions in the two lists need not agree.
void set_menu(kestrum_container *c, const uidc_menu_item *items, int32_t count)
{
    c->menu.clear();
    c->commands.clear();
    for (int32_t i = 0; i < count; ++i) {
        // Fields the mask leaves out get defaults: type 2, id 0, not hidden, enabled. The stored
        // mask is 0xF since every field now has a value.
        uidc_menu_item item{0xF, (items[i].mask & 0x1) ? items[i].type : 2, int16_t((items[i].mask & 0x2) ? items[i].id : 0),
                            (items[i].mask & 0x4) ? items[i].hidden : 0, (items[i].mask & 0x8) ? items[i].enabled : 1};
        c->menu.push_back(item);
        // Disabled counts 1 and hidden 2, so an item that is both has state 3. Id 10006, enabled
        // and shown, becomes command 6 with state 0.
        const int state = (item.enabled ? 0 : 1) + (item.hidden ? 2 : 0);
        if (item.type == 2)
            c->commands.push_back({9, state});
        else if (item.id >= 10001 && item.id <= 10008)
            c->commands.push_back({item.id - 10000, state});
    }
}

// Applies a container attribute record; at creation the defaults stand for missing fields.
int apply(ut_context *context, kestrum_container *c, const uidc_attrs *a, bool creating)
{
    // A null record is read as one with an empty mask, so at creation it yields the defaults and
    // later it changes nothing but the error_boxes flag.
    uidc_attrs none{};
    if (!a) a = &none;
    const uint32_t m = a->mask;
    std::string host, document, display;
    // The three texts are converted before a field is touched, so a failure here leaves the
    // container unchanged.
    if (m & 0x40)
        if (int s = text_of(context, a->hostappname, host); s) return s;
    if (m & 0x80)
        if (int s = text_of(context, a->clientdocname, document); s) return s;
    if (m & 0x8000)
        if (int s = text_of(context, a->displayname, display); s) return s;
    const bool host_given = (m & 0x40) || creating;
    // Without a host name in the record the view takes the application's own text. A negative
    // length marks a null-terminated string.
    if (creating && !(m & 0x40)) {
        ui_application_attrs app{};
        app.mask = 0x1000;
        if (uiapg(context, &app) == 0) {
            host = app.second_text.text ? std::string(app.second_text.text, app.second_text.length < 0
                                                                                 ? std::strlen(app.second_text.text)
                                                                                 : size_t(app.second_text.length))
                                        : std::string();
            uiapf(context, &app);
        }
    }
    c->error_boxes = false;
    // A view that holds a tenant keeps the storage the tenant lives in, and says so; the
    // other fields still apply.
    const bool storage_refused = (m & 0x1) && c->tenant;
    if ((m & 0x1) && !storage_refused) {
        // The new storage is referenced before the old one is released; setting the storage the
        // container already has would otherwise risk dropping its last reference.
        if (a->storage) a->storage->AddRef();
        if (c->storage) c->storage->Release();
        c->storage = a->storage;
    }
    if (m & 0x2) c->activationstyle = a->activationstyle;
    if (m & 0x4) c->resizestyle = a->resizestyle;
    if (m & 0x8) c->tenanttypes = a->tenanttypes;
    if (m & 0x10) c->showpopup = a->showpopup;
    // The name goes to the caption and also to a tenant already present, so that its object shows
    // the right container at once.
    if (host_given) {
        c->hostappname = host;
        kestrum_set_caption(host.c_str());
        if (c->tenant && c->tenant->ole) c->tenant->ole->SetHostNames(host.c_str(), host.c_str());
    }
    if (m & 0x80) {
        c->clientdocname = document;
        c->has_clientdocname = true;
        // Objects ask for the container's document by this moniker.
        if (c->document_moniker) c->document_moniker->Release();
        // Cleared before the new moniker is made, so an empty document name leaves none, and no
        // pointer to the released one stays behind.
        c->document_moniker = nullptr;
        if (!document.empty()) win_create_file_moniker(document.c_str(), &c->document_moniker);
    }
    if (m & 0x100) {
        c->showtenanttype = a->showtenanttype;
        if (c->tenant) c->tenant->adornments = (c->tenant->adornments & ~0x4) | (a->showtenanttype ? 0x4 : 0);
    }
    // At creation a record without a menu gets the default one; a later record without it leaves
    // the menu as it is.
    if (m & 0x20)
        set_menu(c, a->mitemarr, a->mitemcnt);
    else if (creating)
        set_menu(c, default_menu, 10);
    if (m & 0x200) {
        // class_names keeps each name as given, for uidcg, while classes holds only those that
        // resolve as a class id string or a program id. The two lists can therefore differ in
        // length.
        c->class_names.clear();
        c->classes.clear();
        for (int32_t i = 0; i < a->classcnt; ++i) {
            std::string name;
            if (int s = text_of(context, a->classarr[i], name); s) return 12;
            c->class_names.push_back(name);
            CLSID clsid{};
            if (win_clsid_from_string(name.c_str(), &clsid) == S_OK || win_clsid_from_progid(name.c_str(), &clsid) == S_OK)
                c->classes.push_back(clsid);
        }
    }
    if (m & 0x400) {
        // The toolkit window's frame and document hosts go to the container while it allows
        // activation in place.
        const int32_t was = c->doinplace;
        // Any non-zero value is stored as 1. The hosts are attached or detached only when the
        // setting changes, so setting it twice does not attach them twice.
        c->doinplace = a->doinplace ? 1 : 0;
        if (!was && c->doinplace) kestrum_attach_hosts(c);
        else if (was && !c->doinplace) kestrum_detach_hosts(c);
    }
    if (m & 0x800) c->doinout = a->doinout;
    if (m & 0x1000) c->deactivationstyle = a->deactivationstyle;
    if (m & 0x2000) c->inplacestyle = a->inplacestyle;
    if (m & 0x4000) c->aspect = a->aspect;
    if (m & 0x8000) c->displayname = display;
    // The value is converted before it is stored, so an unknown alignment ends the call and keeps
    // the old one. Fields handled above have already taken effect by then.
    if (m & 0x10000) {
        int16_t ambient = 0;
        if (int s = ambient_alignment(a->textalign, direction_of(context, c->view), ambient); s) return s;
        c->textalign = ambient;
    }
    // Stored the other way round: design mode on means user mode 0. uidcg turns it back.
    if (m & 0x20000) c->usermode = a->designmode ? 0 : 1;
    if (m & 0x40000) c->uidead = a->uidead;
    if (m & 0x80000) c->showgrabhandles = a->showgrabhandles;
    if (m & 0x100000) c->showhatching = a->showhatching;
    if (m & 0x200000) c->displayasdefault = a->displayasdefault;
    // The refusal is reported last so that the remaining fields are applied first. A new view has
    // no tenant, so creation cannot fail for this reason.
    return storage_refused ? 1 : 0;
}

// The view a tenant is being dragged out of, while the drag lasts.
ui_view *drag_source_view = nullptr;

bool is_object_format(uint32_t format)
{
    // The same three formats drag_event announces at the start of a drag, plus Link Source and its
    // descriptor.
    for (const char *name : {"Embedded Object", "Object Descriptor", "Link Source", "Link Source Descriptor"})
        if (format == kestrum_format(name)) return true;
    return format == 3;
}

// The view's part in the toolkit's drag and drop: a tenant dragged out of the view (its
// object handed over by its persistent-storage interface, which only a container of this
// process takes), and the offers of drops on it. True when the event is answered here.
bool drag_event(ut_context *context, kestrum_container *c, ui_event *event)
{
    switch (uint32_t(event->word[0])) {
    case UIEV_DD_BEGIN: {
        // Without an object no drag source is made and word 2 is left alone.
        if (!c->tenant || !c->tenant->object) return true;
        uint32_t formats[3] = {kestrum_format("Embedded Object"), kestrum_format("Object Descriptor"), 3};
        ui_dd_source_desc d{};
        d.mask = 0x4;
        d.format_count = 3;
        d.formats = formats;
        ui_dd_source *source = nullptr;
        if (uiddsc(context, c->view, &d, &source) != 0 || !source) return true;
        ui_dd_source_desc effects{};
        effects.mask = 0x8;
        effects.effects = 3;
        uiddss(context, source, &effects);
        // Remembered so that the drop case can tell a drop back onto the same view; the end of the
        // drag clears it.
        drag_source_view = c->view;
        // The new source goes back to the toolkit in the event itself.
        event->word[2] = reinterpret_cast<uintptr_t>(source);
        return true;
    }
    case UIEV_DD_ENDED:
        // Moved elsewhere: the tenant leaves this view.
        if (event->word[4] == 0 && (event->word[3] & 7) == 2 && c->handle) uidctd(context, c->handle);
        drag_source_view = nullptr;
        return true;
    case UIEV_DD_DROP: {
        // A tenant dropped on the view it came from is answered here without its data being
        // requested.
        if (c->view == drag_source_view) {
            event->word[9] = 3;
            return true;
        }
        const auto *offered = reinterpret_cast<const uint32_t *>(event->word[4]);
        const size_t count = size_t(event->word[5]);
        if (!offered || !count) return true;
        const uint32_t effect = uint32_t(event->word[3]);
        // The source's first format is taken unless the effect is 4 and Link Source is among those
        // offered. With Embedded Object and Link Source on offer, effect 4 requests the link and
        // another effect the object.
        uint32_t chosen = offered[0];
        const uint32_t link = kestrum_format("Link Source");
        if (effect == 4 && std::find(offered, offered + count, link) != offered + count) chosen = link;
        uiddtrq(context, reinterpret_cast<ui_dd_target *>(event->word[2]), &chosen, 1, effect, 666, 999);
        return true;
    }
    case UIEV_DD_PREPARE: {
        auto *source = reinterpret_cast<ui_dd_source *>(event->word[2]);
        const auto *formats = reinterpret_cast<const uint32_t *>(event->word[3]);
        // The size announced is that of one pointer, because the render case sends an interface
        // address and not the object's bytes. The loop ends at the first format the call refuses.
        for (size_t i = 0; formats && i < size_t(event->word[4]); ++i)
            if (is_object_format(formats[i]) && uiddtrp(context, source, formats[i], 1, 0, sizeof(void *)) != 0)
                break;
        return true;
    }
    case UIEV_DD_RENDER: {
        if (!c->tenant || !c->tenant->object || !is_object_format(uint32_t(event->word[3]))) return true;
        IPersistStorage *persist = nullptr;
        if (FAILED(c->tenant->object->QueryInterface(IID_IPersistStorage, reinterpret_cast<void **>(&persist))))
            return true;
        persist->Release();  // the tenant holds the object while the drag lasts
        // What is sent is the pointer's value, sizeof persist bytes. take_handed_over accepts
        // exactly that size and looks the value up among the live tenants before acting on it.
        uiddtrs(context, reinterpret_cast<ui_dd_source *>(event->word[2]), &persist, sizeof persist);
        return true;
    }
    case UIEV_DD_DATA: {
        auto *target = reinterpret_cast<ui_dd_target *>(event->word[2]);
        // The extra byte keeps the buffer from being empty when the announced size is 0, so data()
        // gives a usable address.
        std::vector<uint8_t> bytes(size_t(event->word[6]) + 1);
        const int got = uiddtrf(context, target, bytes.data(), uint32_t(event->word[6]));
        // Word 8 is set when the transfer failed or the format is not Embedded Object. The bytes
        // are fetched but not used here.
        if (got != 0 || uint32_t(event->word[3]) != kestrum_format("Embedded Object")) event->word[8] = 1;
        return true;
    }
    default: return false;
    }
}

// The "Embedded Object" of a tenant of this process: its object storage.
class HandedOver final : public IDataObject {
public:
    // The storage is borrowed: the object lives on the stack of take_handed_over, and the tenant
    // there holds the storage for that time.
    explicit HandedOver(IStorage *storage) : storage_(storage) {}
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IUnknown || iid == IID_IDataObject)) return E_NOINTERFACE;
        *out = static_cast<IDataObject *>(this);
        return S_OK;
    }
    // The counts are fixed because the object is not on the heap and must never delete itself. In
    // turn, nobody may keep a pointer to it after kestrum_make_from_data returns.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT GetData(FORMATETC *format, STGMEDIUM *medium) override
    {
        if (!format || !medium) return E_INVALIDARG;
        if (format->cfFormat != kestrum_format("Embedded Object") || !(format->tymed & TYMED_ISTORAGE))
            return DV_E_FORMATETC;
        // The receiver releases the medium it gets, so it needs a reference of its own; without
        // this one the tenant would lose its storage.
        storage_->AddRef();
        *medium = STGMEDIUM{};
        medium->tymed = TYMED_ISTORAGE;
        medium->pstg = storage_;
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC *format) override
    {
        return format && format->cfFormat == kestrum_format("Embedded Object") ? S_OK : DV_E_FORMATETC;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC *, STGMEDIUM *, int) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(uint32_t, IEnumFORMATETC **) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC *, uint32_t, IUnknown *, uint32_t *) override { return E_NOTIMPL; }
    HRESULT DUnadvise(uint32_t) override { return E_NOTIMPL; }
    HRESULT EnumDAdvise(IUnknown **) override { return E_NOTIMPL; }

private:
    IStorage *storage_;
};

// A tenant dragged out of a view of this process hands over its object's persistent-storage
// interface; only an interface that is a live tenant's is taken (the bytes are never used as
// a pointer otherwise), saved into that tenant's storage and copied from there.
int take_handed_over(kestrum_container *c, IDataObject *object, const tenant_format &format)
{
    FORMATETC request{kestrum_format("Embedded Object"), nullptr, 1, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    // The drag delivers the pointer as a global block, so TYMED_HGLOBAL is requested here although
    // an embedded object otherwise travels as a storage.
    if (FAILED(object->GetData(&request, &medium))) return 1;
    uintptr_t handed = 0;
    // Only a block of exactly one pointer's size is read; with any other size handed stays 0 and
    // the drop is refused.
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal && win_global_size(medium.hGlobal) == sizeof handed) {
        std::memcpy(&handed, win_global_lock(medium.hGlobal), sizeof handed);
        win_global_unlock(medium.hGlobal);
    }
    win_release_stg_medium(&medium);
    if (!handed) return 1;
    for (kestrum_tenant *t : kestrum_live_tenants()) {
        // A tenant needs both its object and a storage to be copied from, and one already in the
        // receiving container is passed over.
        if (!t->object || !t->object_storage || t->container == c) continue;
        IPersistStorage *persist = nullptr;
        if (FAILED(t->object->QueryInterface(IID_IPersistStorage, reinterpret_cast<void **>(&persist)))) continue;
        // Released before the comparison because only the address is needed; the tenant still
        // holds the object. The match relies on the object answering with the same interface
        // pointer as it did during the render event.
        persist->Release();
        if (reinterpret_cast<uintptr_t>(persist) != handed) continue;
        // Saving first brings the object's present state into the storage the copy is made from; a
        // failed save ends the drop with its status.
        if (int status = kestrum_save_object(t); status) return status;
        HandedOver data(t->object_storage);
        return kestrum_make_from_data(c, &data, format, 36, 0);
    }
    return 1;
}

// A drop on the view: the dragged object becomes the tenant, linked when the drop is a link.
int drop_entry(void *data, IDataObject *object, const FORMATETC *description, int32_t link)
{
    auto *c = static_cast<kestrum_container *>(data);
    tenant_format format;
    // Without a description the format keeps the defaults of tenant_format, which
    // kestrum_make_from_data accepts for the kinds 34 and 36 used here. An aspect of 0 is taken as
    // 1.
    if (description) {
        format.format = description->cfFormat;
        format.aspect = description->dwAspect ? description->dwAspect : 1;
        format.medium = description->tymed;
    }
    int status = kestrum_make_from_data(c, object, format, link ? 34 : 36, 1);
    // An embedded drop that fails may come from another view of this process, whose data is a
    // pointer and not a storage, so that route is tried next. If it fails too, the first status is
    // the one reported.
    if (status != 0 && !link && object) {
        tenant_format handed = format;
        handed.medium = TYMED_ISTORAGE;
        if (take_handed_over(c, object, handed) == 0) status = 0;
    }
    return kestrum_raise(status);
}

// Offers the view as a target for objects and links. The container is passed as drop_entry's data,
// so it has to outlive the target. If no target can be made, the view simply takes no drops.
void register_target(ut_context *context, kestrum_container *c)
{
    const uint32_t formats[2] = {kestrum_format("Embedded Object"), kestrum_format("Link Source")};
    ui_dd_target *target = uiddzct_CreateTarget(context, c->view, formats, 2, 3);
    if (!target) return;
    ui_dd_target_desc effects{};
    effects.mask = 0x8;
    effects.effects = 3;
    uiddts(context, target, &effects);
    uiddtz1_SetIsOleContainer(target, 1, drop_entry, c);
}

void destroy_container(ut_context *context, kestrum_container *c)
{
    // First of all, because the groups hold bare pointers to this container and nothing may reach
    // it through them once it is taken apart.
    kestrum_leave_groups(c);
    // Both links between container and tenant are cut before the tenant is freed, so neither can
    // be followed into the other during the teardown. After a destroy event this branch finds no
    // tenant, since event_entry has already freed it.
    if (c->tenant) {
        kestrum_tenant *t = c->tenant;
        c->tenant = nullptr;
        t->container = nullptr;
        kestrum_free_tenant(t);
    }
    kestrum_free_handle(context, c->handle);
    c->handle = nullptr;
    kestrum_detach_hosts(c);
    if (c->document_moniker) c->document_moniker->Release();
    if (c->value_before_edit) uatuFreeUtplp(context, c->value_before_edit, 1);
    if (c->popup) uipud(context, c->popup);
    if (c->storage) c->storage->Release();
    if (c->font) c->font->Release();
    delete c;
}

// Builds a view in stages, and the cleanup depends on the stage reached. Until the view exists,
// the container is deleted here; afterwards a failure destroys the view, whose destroy event frees
// the container and lowers live_views, so deleting it here too would free it twice.
ui_view *create_entry(ut_context *context, ui_view_class *klass, ui_view *parent, void *view_attrs, void *data, int)
{
    if (kestrum_window_class(context) != 0) {
        // The class is given back only if no other view is using it.
        if (live_views == 0) kestrum_window_class_done(context);
        return nullptr;
    }
    auto *c = new (std::nothrow) kestrum_container;
    if (!c) {
        if (live_views == 0) kestrum_window_class_done(context);
        return nullptr;
    }
    c->context = context;
    // A copy, because the mask is narrowed below and the caller's record must stay as it was.
    // set_entry removes the same bits.
    ui_view_attrs generic = view_attrs ? *static_cast<const ui_view_attrs *>(view_attrs) : ui_view_attrs{};
    generic.mask &= 0xFB57FF3Fu;
    ui_view *view = uivrc(context, klass, c, parent, &generic);
    if (!view) {
        delete c;
        if (live_views == 0) kestrum_window_class_done(context);
        return nullptr;
    }
    // From here the view's destruction frees the container and counts the view out.
    c->view = view;
    // Counted as soon as the destroy event will count it out again; each later exit goes through
    // uivwd.
    ++live_views;
    // The view's own window, in the place of the one the generic creation made.
    win_window *own = uivwzSystemWindow(view);
    // The replacement window gets the parent of the one it replaces, so it takes the same place
    // among the system windows.
    win_window *window = kestrum_create_window(c, own ? win_parent(own) : nullptr,
                                               (generic.mask & UIVA_BORDERED) && generic.bordered);
    if (!window || uivwzAdoptSystemWindow(context, view, window, kestrum_container_proc) != 0) {
        // The view did not adopt this window, so destroying the view would not remove it.
        if (window) win_destroy(window);
        uivwd(context, view);
        return nullptr;
    }
    if (int status = apply(context, c, static_cast<const uidc_attrs *>(data), true); status) {
        uivwd(context, view);
        return nullptr;
    }
    // 0 stands for no colour, and kestrum_paint tests for it.
    c->foreground = (generic.mask & UIVA_FOREGROUND) ? generic.foreground : 0;
    c->background = (generic.mask & UIVA_BACKGROUND) ? generic.background : 0;
    if (generic.mask & UIVA_FONT) kestrum_set_ambient_font(context, c, generic.font);
    if ((generic.mask & UIVA_PATTERN) && generic.pattern.text)
        c->pattern = generic.pattern.length < 0 ? std::string(generic.pattern.text)
                                                : std::string(generic.pattern.text, size_t(generic.pattern.length));
    // A view created without an inner or outer size becomes 100 by 100, the same as the answer to
    // the size query.
    if (!(generic.mask & (UIVA_INNER_SIZE | UIVA_SIZE))) {
        ui_view_attrs size{};
        size.mask = UIVA_SIZE;
        size.width = 100;
        size.height = 100;
        uivws(context, view, &size);
    }
    // The size is read back from the view and not taken from the record, which may have given the
    // inner size or none.
    ui_view_attrs size{};
    size.mask = UIVA_SIZE;
    uivwg(context, view, &size);
    c->width = size.width;
    c->height = size.height;
    // The view's drag-and-drop events come to its class, which drags its tenant out and
    // answers the drops offered to it.
    ui_view_attrs routes{};
    routes.mask = UIVA_MASK2;
    routes.mask2 = UIVA2_SOURCE_ROUTE | UIVA2_TARGET_ROUTE;
    routes.source_route = routes.target_route = 1;
    uivws(context, view, &routes);
    register_target(context, c);
    return view;
}

// Passes the attributes to the generic view code and keeps copies of the colours, the font and the
// pattern, since the container paints and answers its objects from its own fields.
int set_entry(ut_context *context, ui_view *view, void *, void *attrs)
{
    if (!attrs) return 0;
    ui_view_attrs generic = *static_cast<const ui_view_attrs *>(attrs);
    generic.mask &= 0xFB57FF3Fu;
    const int status = uivrs(context, view, &generic);
    if (kestrum_container *c = kestrum_container_of(context, view)) {
        if (generic.mask & UIVA_FOREGROUND) c->foreground = generic.foreground;
        if (generic.mask & UIVA_BACKGROUND) c->background = generic.background;
        if (generic.mask & UIVA_FONT) kestrum_set_ambient_font(context, c, generic.font);
        if ((generic.mask & UIVA_PATTERN) && generic.pattern.text)
            c->pattern = generic.pattern.length < 0 ? std::string(generic.pattern.text)
                                                    : std::string(generic.pattern.text, size_t(generic.pattern.length));
        // These three change what kestrum_paint draws behind the tenant, so the view is redrawn at
        // once.
        if (generic.mask & (UIVA_FOREGROUND | UIVA_BACKGROUND | UIVA_PATTERN)) kestrum_repaint(c);
    }
    return status;
}

int get_entry(ut_context *context, ui_view *view, void *, void *attrs)
{
    return uivrg(context, view, static_cast<ui_view_attrs *>(attrs));
}

// Sends each event one of three ways: answered here, passed to the generic code (uivrce or
// uiezCallVWInstance), or passed to the toolkit's drag and drop procedure. An event for a view
// without a container takes the generic path.
int event_entry(ut_context *context, ui_view *view, void *instance, ui_event *event)
{
    auto *c = static_cast<kestrum_container *>(instance);
    const uint32_t code = uint32_t(event->word[0]);
    if (!c) return uivrce(context, view, event);
    switch (code) {
    case UIEV_DESTROY: {
        // A view the generic creation gave up on: its creator frees the container.
        if (!c->view) return 0;
        // The tenant goes first, so that the application hears of it (4210) while the view
        // is still whole.
        if (c->tenant) {
            kestrum_tenant *t = c->tenant;
            c->tenant = nullptr;
            kestrum_notify(c, 1);
            // Cleared only after the notification, so that the tenant still knows its container
            // while the application is told.
            t->container = nullptr;
            kestrum_free_tenant(t);
        }
        const int status = uiezCallVWInstance(context, event, view);
        // The view's window goes before its class may: the last view takes the class with it.
        uivwzAdoptSystemWindow(context, view, nullptr, nullptr);
        // Deletes c, so nothing after this line may use it; the count below is a file variable for
        // that reason.
        destroy_container(context, c);
        if (--live_views == 0) kestrum_window_class_done(context);
        return status;
    }
    // Fills the four answers with 100, matching the default size at creation. A missing request
    // record is ignored.
    case UIEV_SIZE_QUERY: {
        auto *q = reinterpret_cast<ui_size_request *>(event->word[2]);
        if (q) {
            q->answer[0] = q->answer[2] = 100;
            q->answer[1] = q->answer[3] = 100;
        }
        return 0;
    }
    // With activation style 3 the tenant's primary verb runs as soon as focus enters the view; the
    // event then continues to the application in either case.
    case UIEV_FOCUS_PATH_IN:
        if (c->activationstyle == 3 && c->tenant) kestrum_tenant_verb(c, 0);
        return uiezCallVWInstance(context, event, view);
    case UIEV_BUTTON_DOWN: case UIEV_BUTTON_UP: case UIEV_MOTION:
        // The toolkit's drag detection has seen the pointer on the way here.
        return uivrce(context, view, event);
    // While a drag and drop menu is showing, the pick belongs to that menu and goes to its
    // procedure. Otherwise word 2 is the command number, handed on as if the container's window
    // had received WIN_COMMAND.
    case UIEV_POPUP_CHOSEN:
        if (uiddzsm_ShowingMenu(context)) return uiddzep_EventProc(context, event, nullptr);
        // A pick of the view's own pop-up: the container's command.
        if (c->window) kestrum_container_proc(c->window, WIN_COMMAND, uintptr_t(event->word[2]), 0);
        return 0;
    case 4201:
        // A press elsewhere in the window while the object's user interface is active.
        if (c->deactivationstyle == 1 && c->handle) uidctvd(context, c->handle);
        return 0;
    case 4164:
        // The toolkit's click request: a control is clicked through its DoClick method.
        if (c->tenant && c->tenant->control)
            kestrum_control_invoke(c->tenant, -551, DISPATCH_METHOD, nullptr, nullptr);
        return 0;
    default:
        // The test covers every code from BEGIN to DATA, so the ones drag_event has no case for
        // still reach the toolkit's drag and drop procedure.
        if (code >= UIEV_DD_BEGIN && code <= UIEV_DD_DATA) {
            if (drag_event(context, c, event)) return 0;
            return uiddzep_EventProc(context, event, nullptr);
        }
        return uiezCallVWInstance(context, event, view);
    }
}

} // namespace

namespace {

// A pattern brush's picture from the module's resources: the "APIPATTERN" resource of the
// name (width, height, then monochrome rows as a device-dependent bitmap keeps them, each a
// whole number of 16-bit words), else a bitmap resource of the name. Each pixel is 1 (the
// brush's background, white) or 0 (its text colour); none when neither is there or the
// bytes do not hold the size they give.
win_dc *pattern_picture(uint32_t instance, const std::string &name, uint32_t text_colour)
{
    size_t size = 0;
    const auto *p = static_cast<const uint8_t *>(win_module_data(instance, "APIPATTERN", name.c_str(), &size));
    // The four bytes are the width and height, low byte first; a shorter resource is not read at
    // all and the bitmap is tried.
    if (p && size >= 4) {
        const int w = p[0] | p[1] << 8, h = p[2] | p[3] << 8;
        // Rows are rounded up to whole 16-bit words: a width of 10 gives 2 bytes a row and a width
        // of 17 gives 4.
        const size_t stride = size_t((w + 15) / 16) * 2;
        // The limit of 4096 keeps the product small, and size - 4 cannot wrap because size is at
        // least 4. A resource that fails the test falls through to the bitmap of the same name.
        if (w > 0 && h > 0 && w <= 4096 && h <= 4096 && size - 4 >= stride * size_t(h)) {
            win_dc *dc = win_dc_create(w, h);
            if (!dc) return nullptr;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // The leftmost pixel is the highest bit. For x = 10 that is byte 1 of the row,
                    // shifted right by 5.
                    const bool one = (p[4 + size_t(y) * stride + size_t(x / 8)] >> (7 - x % 8)) & 1;
                    win_dc_set_pixel(dc, x, y, one ? 0xFFFFFF : text_colour);
                }
            return dc;
        }
    }
    const auto *bitmap = static_cast<const uint8_t *>(win_module_data(instance, "BITMAP", name.c_str(), &size));
    return bitmap ? win_dib_to_dc(bitmap, size) : nullptr;
}

} // namespace

// The view's background by its pattern name, then the tenant with its adornments: "solid"
// with a foreground colour fills with it, "transparent" with a background colour with that;
// any other name (or either without its colour) is a pattern resource of the program's
// module, laid from the view's screen origin in steps of 8; without one the background
// colour fills, and without that the toolkit's own background stays.
void kestrum_paint(ut_context *context, kestrum_container *c)
{
    // 0 means that no colour has been chosen yet.
    int32_t fill = 0;
    const bool solid = strcasecmp(c->pattern.c_str(), "solid") == 0;
    const bool transparent = strcasecmp(c->pattern.c_str(), "transparent") == 0;
    win_dc *pattern = nullptr;
    // A name without its colour does not stop here: "solid" without a foreground reaches the last
    // branch and is looked up as a resource of that name.
    if (solid && c->foreground) {
        fill = c->foreground;
    } else if (transparent && c->background) {
        fill = c->background;
    } else if (!c->pattern.empty()) {
        void *handles[3] = {};
        ui0mgns(context, handles);
        uint32_t text_colour = 0;
        // Without a foreground the pattern's 0 bits are drawn in colour value 0.
        if (c->foreground) text_colour = uicpzColorRef(context, uiwngp(context, uivwzWindow(c->view)), c->foreground);
        pattern = pattern_picture(uint32_t(reinterpret_cast<uintptr_t>(handles[0])), c->pattern, text_colour);
    }
    if (!fill && !pattern && c->background) fill = c->background;
    if (fill) {
        // The fill borrows the context's foreground colour and puts it back afterwards, so later
        // drawing in the same context is not affected.
        const int32_t previous = uigrgf(context);
        uigrsf(context, fill);
        const ui_rect all{0, 0, int16_t(c->width), int16_t(c->height)};
        uiofrt(context, &all);
        uigrsf(context, previous);
    } else if (pattern && c->width > 0 && c->height > 0) {
        ui_point origin{0, 0}, screen{};
        uivwtd(context, c->view, &origin, &screen);
        // Column ox of the view receives the pattern's column 0. Adding pw before the second
        // remainder keeps the index from going negative: with ox = 5 and pw = 8, x = 0 gives -5,
        // then 3.
        const int ox = screen.x % 8, oy = screen.y % 8;
        const int pw = win_dc_width(pattern), ph = win_dc_height(pattern);
        if (win_dc *laid = win_dc_create(c->width, c->height)) {
            for (int y = 0; y < c->height; ++y)
                for (int x = 0; x < c->width; ++x)
                    win_dc_set_pixel(laid, x, y,
                                     win_dc_get_pixel(pattern, ((x - ox) % pw + pw) % pw, ((y - oy) % ph + ph) % ph));
            ui_native_handle native{0, laid};
            ui_bitmap_attrs attrs{};
            attrs.mask = 0x2;
            attrs.native = &native;
            if (ui_surface *bitmap = uibmc(context, &attrs)) {
                // The toolkit bitmap is made from laid, so it is destroyed before the surface
                // beneath it is.
                uiobm(context, bitmap, nullptr, nullptr);
                uibmd(context, bitmap);
            }
            win_dc_destroy(laid);
        }
    }
    if (pattern) win_dc_destroy(pattern);
    kestrum_tenant *t = c->tenant;
    if (!t) return;
    // A tenant without a size of its own is drawn at the size of the view. The surface below is at
    // least one pixel each way, even for an empty view.
    const int w = t->width > 0 ? t->width : c->width, h = t->height > 0 ? t->height : c->height;
    win_dc *dc = win_dc_create(w > 0 ? w : 1, h > 0 ? h : 1);
    if (!dc) return;
    win_dc_set_brush_solid(dc, 0xFFFFFF);
    win_dc_set_pen(dc, 5, 0, 0);
    // One pixel more each way puts the rectangle's right and bottom edges outside the surface, so
    // the white ground reaches column w - 1 and row h - 1.
    win_dc_rectangle(dc, 0, 0, w + 1, h + 1);
    kestrum_draw_tenant(c, dc, 0, 0, w, h);
    // Drawn after the tenant's picture, which would otherwise cover the border.
    if (t->adornments & 0x4) {
        // The tenant's kind shown by its border: a solid line round an embedded object, a
        // dotted one round a link.
        for (int x = 0; x < w; ++x)
            if (t->kind != TENANT_LINK || x % 2 == 0) {
                win_dc_set_pixel(dc, x, 0, 0);
                win_dc_set_pixel(dc, x, h - 1, 0);
            }
        // The sides follow the same rule as the top and bottom: for a link only rows 0, 2, 4 and
        // so on are set, which makes the dots.
        for (int y = 0; y < h; ++y)
            if (t->kind != TENANT_LINK || y % 2 == 0) {
                win_dc_set_pixel(dc, 0, y, 0);
                win_dc_set_pixel(dc, w - 1, y, 0);
            }
    }
    // An object open in its own window is shown hatched over.
    if (t->adornments & 0x2) kestrum_draw_shading(dc, w, h);
    ui_native_handle native{0, dc};
    ui_bitmap_attrs attrs{};
    attrs.mask = 0x2;
    attrs.native = &native;
    if (ui_surface *bitmap = uibmc(context, &attrs)) {
        uiobm(context, bitmap, nullptr, nullptr);
        uibmd(context, bitmap);
    }
    win_dc_destroy(dc);
}


// Looks for the system window that contains the view: the parent of the view's own window, that
// window itself if it has no parent, or the toolkit window's system window if the view has none.
// Null when the container has no view.
win_window *kestrum_parent_window(kestrum_container *c)
{
    if (!c->view) return nullptr;
    if (win_window *own = uivwzSystemWindow(c->view)) return win_parent(own) ? win_parent(own) : own;
    ui_window *window = uivwzWindow(c->view);
    return window ? uiwnzSystemWindow(window) : nullptr;
}

win_ole_rect kestrum_view_rect(kestrum_container *c)
{
    // Left, top, right, bottom: a view at x = 10 with width 100 runs from 10 to 110.
    return win_ole_rect{c->x, c->y, c->x + c->width, c->y + c->height};
}

int kestrum_start(ut_context *context)
{
    // The view class belongs to a context, so it is checked on each call, whereas OLE below is
    // started once for the process. A second application thus gets its class even though OLE is
    // already running.
    if (!class_of(context)) {
        ui_class_attrs attrs{};
        attrs.mask = UIVCA_NAME | UIVCA_CREATE | UIVCA_SET | UIVCA_GET | UIVCA_EVENT;
        attrs.name = ui_string{const_cast<char *>("OleContainer"), 12, 0};
        attrs.create = create_entry;
        attrs.set = set_entry;
        attrs.get = get_entry;
        attrs.event = event_entry;
        uivcc(context, &attrs);
    }
    if (started) return 0;
    started = true;
    // Only the high word of the build version is compared; the low word may be anything.
    if ((OleBuildVersion() >> 16) != 23) return 1;
    const HRESULT h = OleInitialize(nullptr);
    if (FAILED(h)) return 1;
    // S_FALSE means OLE was already initialised on this thread. The call still counted, so
    // OleUninitialize balances it and leaves OLE to whoever started it.
    if (h == S_OK) ole_started_here = true;
    else OleUninitialize();
    return 0;
}

// The one way from a view to its container. The instance pointer is cast only after the class has
// been found to be this one; a null view, a view of another class or a context without the class
// gives null.
kestrum_container *kestrum_container_of(ut_context *context, ui_view *view)
{
    ui_view_class *klass = view ? class_of(context) : nullptr;
    if (!klass || uivwgc(context, view) != klass) return nullptr;
    return static_cast<kestrum_container *>(uivrgi(view));
}

// Packs an event for the container's own view: word 0 is the code, word 1 the view, and a, b, d, e
// fill words 2 to 5. The result is whatever the toolkit's delivery returns.
int kestrum_send(kestrum_container *c, uint32_t code, uintptr_t a, uintptr_t b, uintptr_t d, uintptr_t e)
{
    ui_event event{};
    event.word[0] = code;
    event.word[1] = reinterpret_cast<uintptr_t>(c->view);
    event.word[2] = a;
    event.word[3] = b;
    event.word[4] = d;
    event.word[5] = e;
    return uiedvw(c->context, c->view, &event);
}

void kestrum_repaint(kestrum_container *c)
{
    if (c && c->view) uivwad(c->context, c->view, nullptr);
}

void kestrum_report(kestrum_container *c, int status)
{
    const char *text = kestrum_status_text(status);
    // Word 2 carries the status after kestrum_raise, while the text is looked up from the status
    // as given.
    kestrum_send(c, 4223, uintptr_t(kestrum_raise(status)), reinterpret_cast<uintptr_t>(text), uintptr_t(-1), 0);
}

extern "C" {

ui_view_class *uidcvc(ut_context *context)
{
    if (kestrum_start(context) != 0) return nullptr;
    // Looked up again after the start, so a class that could not be created shows up here as null.
    return class_of(context);
}

ui_view *uidcc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const uidc_attrs *attrs)
{
    ui_view_class *klass = uidcvc(context);
    if (!klass) return nullptr;
    // The toolkit passes the attributes through as create_entry's data. The cast only fits the
    // parameter type: apply takes the record as const and does not write to it.
    return uivwc(context, klass, parent, view_attrs, const_cast<uidc_attrs *>(attrs));
}

int uidcs(ut_context *context, ui_view *view, const uidc_attrs *attrs)
{
    kestrum_container *c = kestrum_container_of(context, view);
    if (!c) return 1;
    // Not a creation, so fields missing from the mask keep their values and are not reset to
    // defaults.
    return apply(context, c, attrs, false);
}

int uidcg(ut_context *context, ui_view *view, uidc_attrs *a)
{
    kestrum_container *c = kestrum_container_of(context, view);
    if (!c || !a) return 1;
    const uint32_t m = a->mask;
    if (m & 0x1) {
        a->storage = c->storage;
        // The caller receives a reference of its own and returns it with uidcf.
        if (a->storage) a->storage->AddRef();
    }
    if (m & 0x2) a->activationstyle = c->activationstyle;
    if (m & 0x4) a->resizestyle = c->resizestyle;
    if (m & 0x8) a->tenanttypes = c->tenanttypes;
    if (m & 0x10) a->showpopup = c->showpopup;
    if (m & 0x20) {
        a->mitemcnt = int32_t(c->menu.size());
        // Cleared first, so an empty menu comes back as a null array with count 0. The class names
        // below are handled the same way.
        a->mitemarr = nullptr;
        if (!c->menu.empty()) {
            a->mitemarr = static_cast<uidc_menu_item *>(uiapcal(context, sizeof(uidc_menu_item) * c->menu.size()));
            if (!a->mitemarr) return 13;
            std::memcpy(a->mitemarr, c->menu.data(), sizeof(uidc_menu_item) * c->menu.size());
        }
    }
    if (m & 0x40)
        if (int s = export_text(context, c->hostappname, a->hostappname); s) return s;
    if (m & 0x80)
        if (int s = export_text(context, c->clientdocname, a->clientdocname); s) return s;
    if (m & 0x100) a->showtenanttype = c->showtenanttype;
    if (m & 0x200) {
        // Returns the names as they were set, including any that did not resolve to a class.
        a->classcnt = int32_t(c->class_names.size());
        a->classarr = nullptr;
        if (!c->class_names.empty()) {
            a->classarr = static_cast<ui_string *>(uiapcal(context, sizeof(ui_string) * c->class_names.size()));
            if (!a->classarr) return 13;
            for (size_t i = 0; i < c->class_names.size(); ++i)
                if (int s = export_text(context, c->class_names[i], a->classarr[i]); s) return s;
        }
    }
    if (m & 0x400) a->doinplace = c->doinplace;
    if (m & 0x800) a->doinout = c->doinout;
    if (m & 0x1000) a->deactivationstyle = c->deactivationstyle;
    if (m & 0x2000) a->inplacestyle = c->inplacestyle;
    if (m & 0x4000) a->aspect = c->aspect;
    if (m & 0x8000)
        if (int s = export_text(context, c->displayname, a->displayname); s) return s;
    // The stored value is converted with the view's present reading direction, so the number
    // returned can change when the direction does.
    if (m & 0x10000)
        if (int s = external_alignment(c->textalign, direction_of(context, view), a->textalign); s) return s;
    if (m & 0x20000) a->designmode = c->usermode ? 0 : 1;
    if (m & 0x40000) a->uidead = c->uidead;
    if (m & 0x80000) a->showgrabhandles = c->showgrabhandles;
    if (m & 0x100000) a->showhatching = c->showhatching;
    if (m & 0x200000) a->displayasdefault = c->displayasdefault;
    return 0;
}

// Frees what uidcg allocated, going by the mask in the record; the mask must therefore still be
// the one the record was read with, or fields are missed.
int uidcf(ut_context *context, uidc_attrs *a)
{
    if (!a) return 0;
    if ((a->mask & 0x1) && a->storage) {
        a->storage->Release();
        a->storage = nullptr;
    }
    if (a->mask & 0x20) {
        uiapcfr(context, a->mitemarr);
        a->mitemarr = nullptr;
    }
    if (a->mask & 0x40) uizutStringFreeClient(context, &a->hostappname);
    if (a->mask & 0x80) uizutStringFreeClient(context, &a->clientdocname);
    if (a->mask & 0x8000) uizutStringFreeClient(context, &a->displayname);
    if ((a->mask & 0x200) && a->classarr) {
        // The texts are freed before the array that holds them.
        for (int32_t i = 0; i < a->classcnt; ++i) uizutStringFreeClient(context, &a->classarr[i]);
        uiapcfr(context, a->classarr);
        a->classarr = nullptr;
    }
    return 0;
}

int uidcu(ut_context *, uidc_attrs *attrs)
{
    // An empty mask makes the record mean nothing to set or get. The other fields are not cleared,
    // and nothing they refer to is freed.
    if (attrs) attrs->mask = 0;
    return 0;
}

} // extern "C"
