// The tenant object: how a tenant is made (a picture from data, a new object of a class, an
// object or a link from data, a link or an embedding of a file), loaded from the container's
// storage and saved into it as the sub-storage "Tenant Object" beside the 40-byte stream
// "Tenant Info", reverted, deleted and drawn, and its verbs.
//
// Invariants: a container holds its tenant until the new one stands (a failed creation or
// load leaves the old tenant as it was); the tenant holds one reference on each of its
// storages and interfaces and gives them back when it is freed.
#include <algorithm>
#include <cstring>
#include <new>

#include "olecontainer_internal.h"

#include "win_icon.h"
#include "win_dc.h"
#include "win_palette.h"

namespace {

constexpr const char *info_stream = "Tenant Info";
constexpr const char *object_storage = "Tenant Object";
constexpr uint32_t exclusive_rw = STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
uint32_t get32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t get16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

int mapped(HRESULT h) { return kestrum_map_result(h); }

// The storages of a new tenant: its root (given, or a temporary file) and "Tenant Object".
int prepare(kestrum_tenant *t, IStorage *storage)
{
    if (storage) {
        storage->AddRef();
        t->root = storage;
    } else if (HRESULT h = win_stg_create_docfile(nullptr, STGM_TRANSACTED | STGM_CREATE | exclusive_rw, &t->root);
               FAILED(h)) {
        return mapped(h);
    }
    // A storage opened only to read gives its tenant to read.
    const uint32_t access = (t->root->Mode() & 0x3) == STGM_READ ? STGM_READ : STGM_READWRITE;
    if (SUCCEEDED(t->root->OpenStorage(object_storage, STGM_SHARE_EXCLUSIVE | access, &t->object_storage))) return 0;
    const HRESULT h = t->root->CreateStorage(object_storage, STGM_CREATE | exclusive_rw, &t->object_storage);
    return FAILED(h) ? mapped(h) : 0;
}

bool class_allowed(const kestrum_container *c, const CLSID &clsid)
{
    if (c->class_names.empty()) return true;
    for (const CLSID &allowed : c->classes)
        if (allowed.Data1 == clsid.Data1 && allowed.Data2 == clsid.Data2 && allowed.Data3 == clsid.Data3) return true;
    return false;
}

// Takes the made object into the tenant: its kind, its interfaces and host names.
int hook_up(kestrum_tenant *t, IUnknown *object, const tenant_format &format)
{
    kestrum_container *c = t->container;
    t->object = object;
    t->format = format;
    t->adornments = c->showtenanttype ? 0x4 : 0;
    IOleObject *ole = nullptr;
    if (FAILED(object->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole)))) return 1;
    t->ole = ole;
    CLSID clsid{};
    ole->GetUserClassID(&clsid);
    if (!class_allowed(c, clsid)) return 101;
    t->kind = TENANT_EMBEDDED;
    if (clsid == CLSID_StaticDib || clsid == CLSID_StaticMetafile) t->kind = TENANT_STATIC;
    IOleLink *link = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IOleLink, reinterpret_cast<void **>(&link)))) {
        std::string source;
        t->kind = SUCCEEDED(link->GetSourceDisplayName(&source)) && !source.empty() ? TENANT_LINK : TENANT_STATIC;
        link->Release();
    }
    // The object draws with the container's colours from the start.
    if (c->palette)
        if (int status = kestrum_colour_scheme(t, c->palette)) return status;
    if (!c->hostappname.empty()) ole->SetHostNames(c->hostappname.c_str(), c->hostappname.c_str());
    if (int status = kestrum_make_sites(t)) return status;
    // The object tells the container of changes to its drawing and its data through the
    // advise sink, and calls it back through the client site.
    IViewObject *view = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IViewObject, reinterpret_cast<void **>(&view)))) {
        view->SetAdvise(t->format.aspect, 0, kestrum_advise_sink(t));
        view->Release();
    }
    IDataObject *data = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IDataObject, reinterpret_cast<void **>(&data)))) {
        FORMATETC wanted{t->format.format, nullptr, t->format.aspect ? t->format.aspect : 1, -1,
                         t->format.medium ? t->format.medium : TYMED_HGLOBAL};
        uint32_t connection = 0;
        if (SUCCEEDED(data->DAdvise(&wanted, 1, kestrum_advise_sink(t), &connection))) t->data_connection = connection;
        data->Release();
    }
    ole->SetClientSite(kestrum_client_site(t));
    kestrum_hook_up_control(t);
    return 0;
}

// The tenant's size by the container's sizing rule: the object's own size, or the view's.
// Styles 3 and 4 also size the view to the object and tell the application by how much.
void size_tenant(kestrum_tenant *t)
{
    kestrum_container *c = t->container;
    if (!c) return;
    int32_t w = 0, h = 0;
    if (c->resizestyle != 2 && t->ole) {
        int32_t hw = 0, hh = 0, mode = 0;
        // Shown as an icon, the object's extent is its icon's.
        win_metafile *icon = t->format.aspect == DVASPECT_ICON
                                 ? win_metafile_pict_read(t->icon_picture.data(), t->icon_picture.size(), &mode, &hw, &hh)
                                 : nullptr;
        win_metafile_delete(icon);
        if (!icon && (FAILED(t->ole->GetExtent(t->format.aspect, &hw, &hh)) || (!hw && !hh))) hw = hh = 5080;
        if (hh < 0) hh = -hh;
        w = (hw * 96 + 1270) / 2540;
        h = (hh * 96 + 1270) / 2540;
    }
    if (c->resizestyle == 1) {
        t->width = w && h ? w : c->width;
        t->height = w && h ? h : c->height;
    } else if (c->resizestyle == 3 || c->resizestyle == 4) {
        if (w && h && (w != t->width || h != t->height)) {
            const int32_t old_w = c->width, old_h = c->height;
            t->width = w;
            t->height = h;
            c->width = w;
            c->height = h;
            ui_view_attrs size{};
            size.mask = UIVA_SIZE;
            size.width = int16_t(w);
            size.height = int16_t(h);
            if (c->view && uivws(c->context, c->view, &size) == 0) kestrum_notify(c, 14, old_w - w, old_h - h);
        } else if (!(w && h)) {
            t->width = c->width;
            t->height = c->height;
        }
    } else if (c->resizestyle == 2) {
        t->width = c->width;
        t->height = c->height;
    }
    if (t->extent_pending && t->ole && t->ole->IsUpToDate() != OLE_E_NOTRUNNING && t->width && t->height) {
        t->extent_pending = false;
        t->ole->SetExtent(t->format.aspect, kestrum_to_himetric(t->width), kestrum_to_himetric(t->height));
    }
}

void release_object(kestrum_tenant *t)
{
    // The control's connections are broken and the sites taken back while the object is held.
    kestrum_drop_control(t);
    kestrum_drop_sites(t);
    if (t->ole) {
        t->ole->Close(1);
        t->ole->Release();
        t->ole = nullptr;
    }
    if (t->object) {
        t->object->Release();
        t->object = nullptr;
    }
}

// Creates the object of a creation kind from its source.
int create_object(kestrum_tenant *t, int kind, const void *source, const tenant_format &format)
{
    if (!source) return 1;
    IUnknown *object = nullptr;
    HRESULT h = E_FAIL;
    switch (kind) {
    case 1: {
        auto *data = static_cast<IDataObject *>(const_cast<void *>(source));
        FORMATETC request{format.format, nullptr, format.aspect ? format.aspect : 1, -1,
                          format.medium ? format.medium : TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (h = data->GetData(&request, &medium); FAILED(h)) return mapped(h);
        std::vector<uint8_t> bytes;
        if (medium.hGlobal && (medium.tymed == TYMED_HGLOBAL || medium.tymed == TYMED_MFPICT || medium.tymed == TYMED_GDI)) {
            const auto *p = static_cast<const uint8_t *>(win_global_lock(medium.hGlobal));
            bytes.assign(p, p + win_global_size(medium.hGlobal));
            win_global_unlock(medium.hGlobal);
        }
        const bool metafile = medium.tymed == TYMED_MFPICT;
        win_release_stg_medium(&medium);
        // OLE's static metafile class for a metafile picture, its static bitmap class otherwise.
        h = metafile ? win_ole_create_static_metafile(bytes.data(), bytes.size(), t->object_storage, &object)
                     : win_ole_create_static(bytes.data(), bytes.size(), t->object_storage, &object);
        break;
    }
    case 4: h = win_ole_create(*static_cast<const CLSID *>(source), t->object_storage, &object); break;
    case 2: {
        // A link to the file the moniker names (the part before an item).
        std::string name;
        static_cast<IMoniker *>(const_cast<void *>(source))->GetDisplayName(&name);
        const std::string file = name.substr(0, name.find('!'));
        h = win_ole_create_link_to_file(file.c_str(), t->object_storage, &object);
        if (SUCCEEDED(h)) {
            IOleLink *link = nullptr;
            if (SUCCEEDED(object->QueryInterface(IID_IOleLink, reinterpret_cast<void **>(&link)))) {
                link->SetSourceDisplayName(name.c_str());
                link->Release();
            }
        }
        break;
    }
    case 18: case 20: {
        const char *file = static_cast<const char *>(source);
        CLSID clsid{};
        if (!t->container->class_names.empty() && SUCCEEDED(win_get_class_file(file, &clsid)) &&
            !class_allowed(t->container, clsid))
            return 101;
        h = kind == 18 ? win_ole_create_link_to_file(file, t->object_storage, &object)
                       : win_ole_create_from_file(file, t->object_storage, &object);
        if (SUCCEEDED(h)) t->file_name = file;
        break;
    }
    case 34:
        h = win_ole_create_link_from_data(static_cast<IDataObject *>(const_cast<void *>(source)), t->object_storage,
                                          &object);
        break;
    case 36:
        h = win_ole_create_from_data(static_cast<IDataObject *>(const_cast<void *>(source)), t->object_storage, &object);
        break;
    default: return 1;
    }
    if (FAILED(h)) return mapped(h);
    const int status = hook_up(t, object, format);
    if (status == 0 && kind != 4) size_tenant(t);
    return status;
}

// Puts the new tenant in place of the old one, which is deleted with its elements unless the
// new one lives in the same storage elements (a load reads them).
void install(kestrum_container *c, kestrum_tenant *t, bool keep_elements)
{
    if (kestrum_tenant *old = c->tenant) {
        c->tenant = nullptr;
        if (!keep_elements && old->root && old->root != t->root) {
            old->root->DestroyElement(object_storage);
            old->root->DestroyElement(info_stream);
        }
        kestrum_notify(c, 1);
        old->container = nullptr;
        kestrum_free_tenant(old);
    }
    c->tenant = t;
    kestrum_notify(c, 0);
    kestrum_notify(c, 7);
    // An object that wants to be active whenever it is visible is activated in place at once
    // in a view that allows it and activates such objects (doinout).
    uint32_t misc = 0;
    if (c->doinplace && c->doinout && c->window_visible && t->ole &&
        SUCCEEDED(t->ole->GetMiscStatus(t->format.aspect, &misc)) && (misc & OLEMISC_ACTIVATEWHENVISIBLE)) {
        size_tenant(t);
        kestrum_run_verb(t, OLEIVERB_INPLACEACTIVATE);
    }
    kestrum_repaint(c);
}

} // namespace

// The container's colours handed to its object: a logical palette of the container's
// foreground and background colours followed by the palette's own entries, freed after the
// call. An object need not take it: a refusal still answers 0.
int kestrum_colour_scheme(kestrum_tenant *t, win_palette *palette)
{
    kestrum_container *c = t->container;
    if (!palette || !c || !t->ole) return 1;
    const int count = win_palette_size(palette);
    if (count <= 0) return 1;
    std::vector<win_palette_entry> entries(size_t(count) + 2);
    if (win_palette_get_entries(palette, 0, count, entries.data() + 2) != count) return 1;
    auto entry = [](int32_t colour) {
        return win_palette_entry{uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), 0};
    };
    entries[0] = entry(c->foreground);
    entries[1] = entry(c->background);
    win_palette *scheme = win_palette_create(WIN_PALETTE_VERSION, entries.data(), count + 2);
    if (!scheme) return 1;
    t->ole->SetColorScheme(scheme);
    win_palette_delete(scheme);
    return 0;
}

void kestrum_write_info(const kestrum_tenant *t, uint8_t out[40])
{
    std::memset(out, 0, 40);
    put32(out + 8, uint32_t(t->width));
    put32(out + 12, uint32_t(t->height));
    const bool none = t->format.format == 0;
    put16(out + 16, none ? 3 : t->format.format);
    put32(out + 20, t->format.device);
    put32(out + 24, t->format.aspect);
    put32(out + 28, uint32_t(t->format.index));
    put32(out + 32, none ? 32 : t->format.medium);
    put16(out + 36, uint16_t(kestrum_tenant_kind(t)));
}

int kestrum_read_info(const uint8_t in[40], int16_t accepted, tenant_format &format, int32_t &width, int32_t &height,
                      int16_t &kind)
{
    uint8_t record[40];
    std::memcpy(record, in, 40);
    if (!(int16_t(get16(record + 36)) & accepted)) {
        // The packed layout: no padding after the format number.
        std::memmove(record + 20, record + 18, 18);
        if (!(int16_t(get16(record + 36)) & accepted)) return 1;
    }
    // The extents are taken in 32-bit arithmetic as the record stores them: a rectangle from
    // outside whose sides are further apart than 32 bits hold wraps rather than overflows.
    width = int32_t(get32(record + 8) - get32(record));
    height = int32_t(get32(record + 12) - get32(record + 4));
    format.format = get16(record + 16);
    format.device = get32(record + 20);
    format.aspect = get32(record + 24);
    format.index = int32_t(get32(record + 28));
    format.medium = get32(record + 32);
    kind = int16_t(get16(record + 36));
    return 0;
}

int16_t kestrum_tenant_kind(const kestrum_tenant *t)
{
    return !t ? 0 : t->control ? int16_t(TENANT_CONTROL) : t->kind;
}

std::vector<kestrum_tenant *> &kestrum_live_tenants()
{
    static std::vector<kestrum_tenant *> live;
    return live;
}

kestrum_tenant::~kestrum_tenant()
{
    auto &live = kestrum_live_tenants();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void kestrum_size_tenant(kestrum_tenant *t) { size_tenant(t); }

int kestrum_save_object(kestrum_tenant *t)
{
    if (!t->object_storage || !t->object || t->in_notification) return 1;
    IPersistStorage *persist = nullptr;
    HRESULT h = t->object->QueryInterface(IID_IPersistStorage, reinterpret_cast<void **>(&persist));
    if (FAILED(h)) return kestrum_map_result(h);
    h = win_ole_save(persist, t->object_storage, 1);
    if (SUCCEEDED(h)) persist->SaveCompleted(nullptr);
    persist->Release();
    return FAILED(h) ? kestrum_map_result(h) : 0;
}

void kestrum_free_tenant(kestrum_tenant *t)
{
    if (!t || t->destroying) return;
    t->destroying = true;
    release_object(t);
    if (t->object_storage) t->object_storage->Release();
    if (t->root) t->root->Release();
    delete t;
}

int kestrum_make_tenant(kestrum_container *c, int kind, const void *source, const tenant_format &format,
                        IStorage *storage, int open, win_global *icon)
{
    const bool allowed = (kind & c->tenanttypes) || (kind == 4 && c->tenanttypes == 8);
    if (!allowed) return 1;
    auto *t = new (std::nothrow) kestrum_tenant;
    if (!t) return 12;
    t->container = c;
    IStorage *root = storage ? storage : c->storage;
    // A tenant made in the storage the old one lives in takes over its elements only once it
    // stands; until then it is made in a storage of its own.
    const bool shared = c->tenant && root && c->tenant->root == root;
    int status = prepare(t, shared ? nullptr : root);
    if (status == 0) status = create_object(t, kind, source, format);
    if (status == 0) kestrum_take_icon(t, format.aspect, icon, kind);
    if (status != 0) {
        t->container = nullptr;
        kestrum_free_tenant(t);
        return status;
    }
    if (shared) {
        // The new object moves into the old tenant's storage elements.
        IStorage *target = nullptr;
        kestrum_tenant *old = c->tenant;
        c->tenant = nullptr;
        kestrum_notify(c, 1);
        old->container = nullptr;
        kestrum_free_tenant(old);
        root->DestroyElement(info_stream);
        if (SUCCEEDED(root->CreateStorage(object_storage, STGM_CREATE | exclusive_rw, &target))) {
            t->object_storage->CopyTo(target);
            t->object_storage->Release();
            t->object_storage = target;
            t->root->Release();
            root->AddRef();
            t->root = root;
        }
    }
    install(c, t, shared);
    if (kind == 4 && t->ole) {
        const win_ole_rect position{0, 0, kestrum_to_himetric(t->width), kestrum_to_himetric(t->height)};
        t->ole->DoVerb(OLEIVERB_SHOW, nullptr, kestrum_client_site(t), 0, c->window, &position);
        // The shown object has its extent now; no server here tells the container later.
        size_tenant(t);
    }
    (void)open;
    c->modified = true;
    return 0;
}

int kestrum_load_tenant(kestrum_container *c, int display, IStorage *storage, win_global *icon)
{
    IStorage *root = storage ? storage : c->storage;
    if (!root) return 1;
    IStream *stream = nullptr;
    if (HRESULT h = root->OpenStream(info_stream, STGM_SHARE_EXCLUSIVE | STGM_READ, &stream); FAILED(h))
        return mapped(h);
    uint8_t record[40] = {};
    uint32_t got = 0;
    stream->Read(record, 40, &got);
    stream->Release();
    tenant_format format;
    int32_t width = 0, height = 0;
    int16_t kind = 0;
    if (kestrum_read_info(record, c->tenanttypes, format, width, height, kind)) return 1;
    if (c->tenant && c->tenant->root == root) {
        // The tenant held is the one these elements describe: it goes before they are read.
        kestrum_tenant *old = c->tenant;
        c->tenant = nullptr;
        kestrum_notify(c, 1);
        old->container = nullptr;
        kestrum_free_tenant(old);
    }
    auto *t = new (std::nothrow) kestrum_tenant;
    if (!t) return 1;
    t->container = c;
    if (display == 2) format.aspect = DVASPECT_ICON;
    IUnknown *object = nullptr;
    int status = prepare(t, root);
    if (status == 0) {
        const HRESULT h = win_ole_load(t->object_storage, &object);
        status = FAILED(h) ? mapped(h) : hook_up(t, object, format);
    }
    if (status != 0) {
        if (object && !t->object) object->Release();
        t->container = nullptr;
        kestrum_free_tenant(t);
        return 1;
    }
    kestrum_take_icon(t, format.aspect, display == 2 ? icon : nullptr, 0);
    size_tenant(t);
    if (c->resizestyle != 1 || !t->width) {
        t->width = width;
        t->height = height;
    }
    install(c, t, true);
    return 0;
}

int kestrum_reload_object(kestrum_tenant *t)
{
    if (!t->object_storage) return 1;
    const tenant_format format = t->format;
    release_object(t);
    IUnknown *object = nullptr;
    const HRESULT h = win_ole_load(t->object_storage, &object);
    if (FAILED(h)) return mapped(h);
    const int status = hook_up(t, object, format);
    if (status == 0) size_tenant(t);
    return status;
}

int kestrum_save_tenant(kestrum_container *c)
{
    kestrum_tenant *t = c->tenant;
    if (!t) {
        if (c->storage) c->storage->Commit(STGC_ONLYIFCURRENT);
        c->modified = false;
        return 0;
    }
    // Nothing is written while the object is telling the container of a change: a save then
    // would commit an object caught between two states.
    if (t->in_notification) return 1;
    IStream *stream = nullptr;
    if (HRESULT h = t->root->CreateStream(info_stream, STGM_CREATE | exclusive_rw, &stream); FAILED(h))
        return mapped(h);
    uint8_t record[40];
    kestrum_write_info(t, record);
    HRESULT h = stream->Write(record, 40, nullptr);
    stream->Release();
    if (FAILED(h)) return mapped(h);
    int status = 0;
    if (t->object_storage && t->object) {
        IPersistStorage *persist = nullptr;
        h = t->object->QueryInterface(IID_IPersistStorage, reinterpret_cast<void **>(&persist));
        if (SUCCEEDED(h)) {
            h = win_ole_save(persist, t->object_storage, 1);
            if (SUCCEEDED(h)) persist->SaveCompleted(nullptr);
            persist->Release();
        }
        status = FAILED(h) ? mapped(h) : 0;
    }
    if (status == 0) {
        t->object_storage->Commit(STGC_ONLYIFCURRENT);
        h = t->root->Commit(STGC_ONLYIFCURRENT);
        status = FAILED(h) ? mapped(h) : 0;
    }
    if (status == 0) {
        c->modified = false;
        t->modified = false;
    }
    return status;
}

int kestrum_revert_tenant(kestrum_container *c)
{
    kestrum_tenant *t = c->tenant;
    if (!t) return 0;
    const int display = t->format.aspect == DVASPECT_ICON ? 2 : 1;
    IStorage *root = t->root;
    root->AddRef();
    c->tenant = nullptr;
    kestrum_notify(c, 1);
    t->container = nullptr;
    kestrum_free_tenant(t);
    root->Revert();
    const int status = kestrum_load_tenant(c, display, root);
    root->Release();
    return status;
}

int kestrum_delete_tenant(kestrum_container *c)
{
    kestrum_tenant *t = c->tenant;
    if (!t) return 0;
    c->tenant = nullptr;
    t->root->DestroyElement(object_storage);
    t->root->DestroyElement(info_stream);
    kestrum_notify(c, 1);
    t->container = nullptr;
    kestrum_free_tenant(t);
    c->modified = true;
    kestrum_repaint(c);
    return 0;
}

void kestrum_take_icon(kestrum_tenant *t, uint32_t aspect, win_global *icon, int kind)
{
    t->icon_picture.clear();
    if (aspect == DVASPECT_ICON && icon) {
        const auto *p = static_cast<const uint8_t *>(win_global_lock(icon));
        int32_t mode = 0, x = 0, y = 0;
        win_metafile *picture = win_metafile_pict_read(p, win_global_size(icon), &mode, &x, &y);
        if (picture) t->icon_picture.assign(p, p + win_global_size(icon));
        win_metafile_delete(picture);
        win_global_unlock(icon);
    }
    if (aspect == DVASPECT_ICON && t->icon_picture.empty() && kind != 2) {
        // What OLE supplies: a linked file's icon labelled with the file's name, else the
        // class's icon labelled with its name. A link to a moniker takes only a given icon.
        win_global *made = nullptr;
        if (kind == 18) {
            const std::string name = t->file_name.substr(t->file_name.find_last_of("/\\") + 1);
            made = win_ole_metafile_pict_from_icon_and_label(win_load_system_icon(WIN_IDI_APPLICATION), name.c_str());
        } else {
            CLSID clsid{};
            if (t->ole) t->ole->GetUserClassID(&clsid);
            made = win_ole_get_icon_of_class(clsid);
        }
        if (made) {
            const auto *p = static_cast<const uint8_t *>(win_global_lock(made));
            t->icon_picture.assign(p, p + win_global_size(made));
            win_global_unlock(made);
            win_global_free(made);
        }
    }
    t->format.aspect = aspect == DVASPECT_ICON && !t->icon_picture.empty() ? uint32_t(DVASPECT_ICON)
                                                                          : uint32_t(DVASPECT_CONTENT);
    t->display_state = t->format.aspect == DVASPECT_ICON ? 2 : 1;
}

int kestrum_draw_tenant(kestrum_container *c, win_dc *dc, int x, int y, int width, int height)
{
    kestrum_tenant *t = c->tenant;
    if (!t || !t->object) return 1;
    IViewObject *view = nullptr;
    if (FAILED(t->object->QueryInterface(IID_IViewObject, reinterpret_cast<void **>(&view)))) return 1;
    const int w = t->width > 0 ? t->width : width, h = t->height > 0 ? t->height : height;
    // Shown as an icon, the tenant draws the icon presentation kept for it.
    const HRESULT result = t->format.aspect == DVASPECT_ICON && !t->icon_picture.empty()
                               ? win_metafile_pict_draw(dc, t->icon_picture.data(), t->icon_picture.size(), x, y,
                                                        x + w, y + h)
                               : view->Draw(t->format.aspect, dc, x, y, x + w, y + h);
    view->Release();
    return FAILED(result) ? 1 : 0;
}

std::vector<uint8_t> kestrum_tenant_picture(const kestrum_tenant *t)
{
    std::vector<uint8_t> out;
    if (!t || !t->object) return out;
    if (t->format.aspect == DVASPECT_ICON && !t->icon_picture.empty()) return t->icon_picture;
    IDataObject *data = nullptr;
    if (FAILED(t->object->QueryInterface(IID_IDataObject, reinterpret_cast<void **>(&data)))) return out;
    FORMATETC request{CF_METAFILEPICT, nullptr, t->format.aspect, -1, TYMED_MFPICT};
    STGMEDIUM medium{};
    if (SUCCEEDED(data->GetData(&request, &medium)) && medium.hGlobal) {
        const auto *p = static_cast<const uint8_t *>(win_global_lock(medium.hGlobal));
        out.assign(p, p + win_global_size(medium.hGlobal));
        win_global_unlock(medium.hGlobal);
    }
    win_release_stg_medium(&medium);
    data->Release();
    return out;
}

int kestrum_tenant_verb(kestrum_container *c, int32_t verb)
{
    kestrum_tenant *t = c->tenant;
    if (!t || !t->ole) return 1;
    const int status = kestrum_run_verb(t, verb);
    if (status > 100) kestrum_report(c, status);
    return status;
}
