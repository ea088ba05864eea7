// Tenants and their container: each tenant owns one object's sub-storage in the report's
// object storage, loads the object from it, keeps its display aspect in the tenant info stream
// and saves both back. No object server runs on this system, so every object is static.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "ca_list.h"
#include "ole_container.h"
#include "ole_dialogs.h"
#include "ole_objects.h"
#include "run_context.h"
#include "win.h"

namespace {

HRESULT hr(uint32_t code)
{
    return HRESULT(code);
}

// {00029701-0000-0000-0000-000000000046}: the tenant info stream's own class.
constexpr uint8_t kInfoClass[16] = {0x01, 0x97, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr char kInfoStream[] = "\x03Tenant Info";
constexpr uint32_t kSubStorageMode = 0x10012;

// Shared by all tenants of the process. tenant_open increments it before use, so the first field
// sub-storage is number 1 and a field_number of 0 can mean that none was made yet, which name_of
// relies on.
uint32_t field_counter = 0;

// Low byte first whatever the host's byte order: 0x10012 becomes 12 00 01 00. get32 reads the same
// layout back, so the two must change together.
void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

uint32_t get32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// What a tenant has until something better is known. read_info resets the whole format to this and
// takes only the aspect from the stream, so the format, index and medium that
// ole_tenant_info_record writes do not come back on loading.
const ole_format kDefaultFormat{0, nullptr, 1, -1, 0};

void read_info(ole_tenant *t)
{
    IStream *s = nullptr;
    uint8_t bytes[56] = {};
    uint32_t read = 0;
    const char *name = kInfoStream;
    IStorage *from = t->storage;
    // A field whose object lies in a sub-storage keeps its info at the value's root.
    if (t->field && t->root_storage) {
        from = t->root_storage;
        name = "Tenant Info";
    }
    // A missing stream is no error: read stays 0, and ole_tenant_info_aspect then answers aspect
    // 1. The count goes along with the buffer so that a short stream is not taken for a record
    // padded with zeros.
    if (from && from->OpenStream(name, 0x10, &s) >= 0) {
        s->Read(bytes, sizeof bytes, &read);
        s->Release();
    }
    t->format = kDefaultFormat;
    t->format.aspect = ole_tenant_info_aspect(bytes, read);
}

// Boilerplate tenants keep their aspect beside the object; a stream of another class is
// not theirs to overwrite.
HRESULT write_info(ole_tenant *t)
{
    if (t->field || !t->storage)
        return hr(OLE_E_FAIL);
    IStream *s = nullptr;
    uint8_t record[56] = {};
    // The existing stream is opened only to look at its class. If there is none, as on a first
    // save, the open fails and control goes straight on to CreateStream.
    if (t->storage->OpenStream(kInfoStream, 0x12, &s) >= 0) {
        uint8_t clsid[16] = {};
        uint32_t read = 0;
        s->Read(clsid, 16, &read);
        // A stream shorter than a class counts as foreign too. So does the older form without a
        // class, which read_info still understands: it is read but left as it is.
        if (read != 16 || std::memcmp(clsid, kInfoClass, 16) != 0) {
            s->Release();
            return hr(OLE_E_FAIL);
        }
        s->Release();
    }
    HRESULT r = t->storage->CreateStream(kInfoStream, 0x12, &s);
    if (r < 0)
        return r;
    ole_tenant_info_record(t->format, record);
    uint32_t written = 0;
    r = s->Write(record, sizeof record, &written);
    if (r >= 0)
        r = s->Commit(0);
    s->Release();
    return r;
}

const GUID kStaticMetafile{0x00000315, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID kStaticDib{0x00000316, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The object's class decides whether it is a picture only: a static metafile or bitmap.
void initialise(ole_tenant *t, IOleObject *object, const ole_format *format)
{
    // Loading passes no format: the tenant keeps the one it has and nothing is written. Creating
    // passes one, which is stored here and written to the info stream below.
    if (format)
        t->format = *format;
    // The tenant takes over the reference that came with the object, without an AddRef.
    // tenant_close, tenant_destroy or free_tenant gives it back, whichever runs first, and the
    // first two null the pointer so that it is released once.
    t->object = object;
    // Clears the flags of an earlier load as well, which is why tenant_load saves those it wants
    // to keep beforehand.
    t->state = 0;
    t->type = TENANT_EMBEDDED;
    GUID clsid{};
    object->GetUserClassID(&clsid);
    if (clsid == kStaticMetafile || clsid == kStaticDib)
        t->type = TENANT_STATIC;
    // A link is linked while it has a source; one whose source is gone is a picture only.
    if (IOleLink *link = tenant_link(t)) {
        std::string name;
        t->type = link->GetSourceDisplayName(&name) >= 0 ? TENANT_LINKED : TENANT_STATIC;
        link->Release();
    }
    if (format)
        write_info(t);
    tenant_refresh_natural_size(t, t->field ? 0 : 1);
    t->initialised = 1;
}

// Shared by loading and cloning. On failure the tenant's object and type are untouched, and
// undoing the storage reference is left to the caller.
HRESULT load_object(ole_tenant *t, IStorage *storage)
{
    void *object = nullptr;
    const HRESULT r = OleLoad(storage, IID_IOleObject, nullptr, &object);
    if (r < 0)
        return r;
    initialise(t, static_cast<IOleObject *>(object), nullptr);
    return 0;
}

void enter(ole_container *c, ole_tenant *t)
{
    // Capacity goes 0, 8, 16, 32 and so on, and the old array is freed only after its pointers
    // have been copied.
    if (c->member_count == c->member_capacity) {
        const int32_t capacity = c->member_capacity ? c->member_capacity * 2 : 8;
        auto **grown = new (std::nothrow) ole_tenant *[capacity];
        if (!grown)
            return;
        for (int32_t i = 0; i < c->member_count; ++i) grown[i] = c->members[i];
        delete[] c->members;
        c->members = grown;
        c->member_capacity = capacity;
    }
    c->members[c->member_count++] = t;
}

// Called before a tenant is deleted, so that neither the member array nor the two remembered
// pointers still lead to it.
void leave(ole_container *c, ole_tenant *t)
{
    for (int32_t i = 0; i < c->member_count; ++i)
        if (c->members[i] == t) {
            // The last member fills the gap, so order is not kept: removing A from A, B, C leaves
            // C, B. A walk by index would miss C if A were released in the middle of it.
            c->members[i] = c->members[--c->member_count];
            break;
        }
    if (c->current == t)
        c->current = nullptr;
    if (c->menu_tenant == t)
        c->menu_tenant = nullptr;
}

// The last step of a tenant's life. It touches the container, so a container that goes first must
// null this pointer in its remaining members, as container_release_holder_ref does.
void free_tenant(ole_tenant *t)
{
    if (t->container)
        leave(t->container, t);
    if (t->object)
        t->object->Release();
    delete t;
}

// The tenant's sub-storage: a field tenant's own "Tenant Field <k>" once it made one, so that
// destroying it removes that one and not a boilerplate object's.
void name_of(const ole_tenant *t, char *name, size_t size)
{
    if (t->field && t->field_number)
        std::snprintf(name, size, "Tenant Field %lu", static_cast<unsigned long>(t->field_number));
    else
        std::snprintf(name, size, "Tenant %lu", static_cast<unsigned long>(t->number));
}

// A display's tenants are those of its OLE layout objects, collected anew when a walk starts;
// the cursor is then that list. A display its collector does not know, or a container without
// a collector, walks the tenants bound to graphic objects; that cursor is the next index,
// doubled and odd, which no list's address is.
int32_t display_next_tenant(ole_container *c, void **cursor, ole_tenant **out)
{
    // A null cursor starts a walk, and returning 0 ends it. The collected list is destroyed only
    // when the walk runs out, so a caller has to go on until it gets 0.
    run_context *rc = c->rc;
    auto at = reinterpret_cast<uintptr_t>(*cursor);
    if (!at) {
        ole_collect_objects_fn collect = rc && rc->ole ? rc->ole->collect_objects : nullptr;
        ca_list *objects = nullptr;
        // Three outcomes: above 0 the collection failed and nothing is walked, 0 gives the list to
        // walk (null when the display has no objects), and below 0, also used when there is no
        // display or collector, falls through to the bound tenants.
        const int32_t result = c->display && collect ? collect(c->display, &objects) : -1;
        if (result > 0)
            return 0;
        if (result == 0) {
            if (!objects)
                return 0;
            *cursor = objects;
            // Layout objects without a tenant are passed over here and in the continuing loop
            // below, so a list made up only of such objects ends the walk at once.
            for (void *o = ole_list_first(rc, objects); o; o = ole_list_next(rc, objects))
                if ((*out = ole_tenant_of_object(c, o)))
                    return 1;
            ole_list_destroy(rc, objects);
            *cursor = nullptr;
            return 0;
        }
        // Odd, with index 0 above the low bit. If member 0 is bound, the cursor becomes ((0 + 1)
        // << 1) | 1 = 3, and the next call starts at 3 >> 1 = 1.
        at = 1;
    }
    if (!(at & 1)) {
        auto *objects = static_cast<ca_list *>(*cursor);
        for (void *o = ole_list_next(rc, objects); o; o = ole_list_next(rc, objects))
            if ((*out = ole_tenant_of_object(c, o)))
                return 1;
        ole_list_destroy(rc, objects);
        *cursor = nullptr;
        return 0;
    }
    for (uintptr_t i = at >> 1; i < uintptr_t(c->member_count); ++i)
        if (c->members[i]->graphic_object) {
            *cursor = reinterpret_cast<void *>(((i + 1) << 1) | 1);
            *out = c->members[i];
            return 1;
        }
    *cursor = nullptr;
    return 0;
}

ole_tenant *first_bound(ole_container *c)
{
    for (int32_t i = 0; i < c->member_count; ++i)
        if (c->members[i]->graphic_object)
            return c->members[i];
    return nullptr;
}

}  // namespace

// Lays out the 56 bytes: the class in the first 16, then a 40-byte record whose own offsets start
// at 16. The aspect at byte 40 is therefore offset 24 of the record, where ole_tenant_info_aspect
// looks for it. Bytes not set here stay zero.
void ole_tenant_info_record(const ole_format &format, uint8_t record[56])
{
    std::memset(record, 0, 56);
    std::memcpy(record, kInfoClass, 16);
    record[32] = uint8_t(format.format);
    record[33] = uint8_t(format.format >> 8);
    put32(record + 40, format.aspect);
    put32(record + 44, uint32_t(format.index));
    put32(record + 48, format.medium);
}

uint32_t ole_tenant_info_aspect(const uint8_t *bytes, uint32_t size)
{
    // An older stream has no class in front: its record starts at its first byte.
    const uint8_t *record = size >= 16 && std::memcmp(bytes, kInfoClass, 16) == 0 ? bytes + 16 : bytes;
    // With the class in front, 56 bytes leave 40. The aspect occupies record bytes 24 to 27, so at
    // least 28 must be left; anything shorter gives the default aspect.
    const uint32_t left = size - uint32_t(record - bytes);
    if (left < 28)
        return 1;
    const uint32_t aspect = get32(record + 24);
    // Only the four single-bit values pass. A damaged or combined value such as 3 is read as 1.
    return aspect == 1 || aspect == 2 || aspect == 4 || aspect == 8 ? aspect : 1;
}

// Number 0 makes a field tenant, any other a boilerplate tenant. The caller holds the first
// reference and gives it up with ole_tenant_release_ref; no storage or object is attached yet. The
// container may be null, in which case the tenant belongs to no member array.
HRESULT tenant_new(ole_container *container, uint32_t number, ole_tenant **out)
{
    *out = nullptr;
    auto *t = new (std::nothrow) ole_tenant{};
    if (!t)
        return hr(OLE_E_OUTOFMEMORY);
    t->number = number;
    t->field = number == 0 ? 1 : 0;
    t->format = kDefaultFormat;
    t->container = container;
    t->container_window = container ? container->container_window : nullptr;
    t->display_window = container ? container->display_window : nullptr;
    t->report_references = 1;
    t->references = 1;
    t->link_source_available = 1;
    if (container)
        enter(container, t);
    *out = t;
    return 0;
}

void tenant_add_report_ref(ole_tenant *tenant)
{
    ++tenant->report_references;
    ++tenant->references;
}

// Only the last report reference closes and deletes the tenant and nulls the caller's pointer;
// before that the pointer stays valid. A storage passed in means that the tenant's sub-storage is
// to be removed from it as well.
void ole_tenant_release_ref(ole_tenant **tenant, int32_t save, IStorage *storage)
{
    ole_tenant *t = tenant ? *tenant : nullptr;
    if (!t || t->report_references == 0)
        return;
    const bool last = --t->report_references == 0;
    if (last) {
        // Closing comes first because saving needs the object and the sub-storage, both of which
        // tenant_destroy lets go before it removes the element by name.
        tenant_close(t, save, 0, save);
        if (storage)
            tenant_destroy(t, storage);
        *tenant = nullptr;
        free_tenant(t);
        return;
    }
    --t->references;
}

// Each successful pass adds one to opens and holds one reference on the sub-storage, plus one on
// the root storage if it is set. tenant_close gives back one such set at a time.
HRESULT tenant_open(ole_tenant *t, IStorage *storage, HRESULT *opened)
{
    HRESULT r = 0;
    if (t->storage) {
        t->storage->AddRef();
        if (t->root_storage)
            t->root_storage->AddRef();
    } else {
        if (!storage)
            return hr(OLE_E_INVALIDARG);
        char name[40];
        if (t->field) {
            // The number has to be set before name_of is called, which would otherwise answer
            // "Tenant 0" for a field.
            t->field_number = ++field_counter;
            name_of(t, name, sizeof name);
            r = storage->CreateStorage(name, kSubStorageMode, &t->storage);
        } else {
            name_of(t, name, sizeof name);
            r = storage->OpenStorage(name, kSubStorageMode, &t->storage);
            // The result of making the sub-storage is kept apart, so r still holds the failed
            // open. The caller can thus get a negative result although t->storage is set and the
            // open was counted.
            if (r < 0) {
                const HRESULT made = storage->CreateStorage(name, kSubStorageMode, &t->storage);
                if (made < 0)
                    return made;
            }
        }
        if (!t->storage)
            return r;
    }
    ++t->opens;
    if (opened)
        *opened = r;
    return r;
}

// Saves if asked, then undoes one tenant_open. The object goes only with the last open, so nested
// users do not lose it to each other.
void tenant_close(ole_tenant *t, int32_t commit, int32_t keep_storage, int32_t)
{
    if (commit)
        tenant_update(t);
    if (!t->storage)
        return;
    // With opens at 2, one set of references is dropped and the object stays loaded for the
    // remaining user.
    if (t->opens > 1) {
        t->storage->Release();
        if (t->root_storage)
            t->root_storage->Release();
        --t->opens;
        return;
    }
    t->opens = 0;
    if (t->object) {
        t->object->Close(0);
        t->object->Release();
        t->object = nullptr;
    }
    t->initialised = 0;
    if (!keep_storage) {
        t->storage->Release();
        if (t->root_storage)
            t->root_storage->Release();
        t->storage = nullptr;
        t->root_storage = nullptr;
    }
}

// Opens the tenant's sub-storage under the given parent, loads the object from it, then restores
// aspect, flags and placement. The placement is required, and a failure after the open is undone
// with tenant_close.
HRESULT tenant_load(ole_tenant *t, IStorage *storage, const ole_format *, const ole_placement *placement)
{
    if (!storage || !placement)
        return hr(OLE_E_UNEXPECTED);
    // Taken before loading because initialise zeroes the state. The open-in-server flag is
    // dropped, since a freshly loaded object is not open anywhere; a tenant not loaded before has
    // no flags to keep.
    const uint32_t kept = t->initialised ? t->state & ~TENANT_OPEN_IN_SERVER : 0;
    HRESULT opened = 0;
    HRESULT r = tenant_open(t, storage, &opened);
    // A sub-storage that had to be made holds nothing to load.
    if (r >= 0 && uint32_t(opened) == OLE_STG_E_FILENOTFOUND)
        r = hr(OLE_STG_E_INVALIDHEADER);
    if (r >= 0)
        r = load_object(t, t->storage);
    if (r < 0) {
        tenant_close(t, 0, 0, 0);
        return r;
    }
    read_info(t);
    t->state |= kept;
    tenant_set_placement(t, placement, nullptr);
    return 0;
}

// Unlike tenant_load, the storage given here is the object's own, not the parent to look a name up
// in. The tenant adds its own reference, so the caller keeps the one it has.
HRESULT tenant_load_from_storage(ole_tenant *t, IStorage *storage)
{
    if (!storage)
        return hr(OLE_E_UNEXPECTED);
    storage->AddRef();
    t->storage = storage;
    const HRESULT r = load_object(t, storage);
    if (r < 0) {
        storage->Release();
        t->storage = nullptr;
        return r;
    }
    ++t->opens;
    read_info(t);
    return 0;
}

// Does nothing and returns 0 without a sub-storage. The object and the tenant info are written
// before the commit so that one commit covers both; the parent storage is not committed here.
HRESULT tenant_update(ole_tenant *t)
{
    if (!t->storage)
        return 0;
    if (t->object)
        OleSave(t->object, t->storage, 1);
    write_info(t);
    t->storage->Commit(0);
    return 1;
}

// Drops the object, every counted open and the element itself. Without a parent storage it does
// nothing at all, not even release the object.
void tenant_destroy(ole_tenant *t, IStorage *storage)
{
    if (!storage)
        return;
    if (t->object) {
        t->object->Close(1);
        t->object->Release();
        t->object = nullptr;
    }
    t->initialised = 0;
    // One release for each counted open: with opens at 3, three references go, so that none of the
    // tenant's own is left on the element when it is destroyed.
    while (t->storage && t->opens > 0) {
        t->storage->Release();
        if (t->root_storage)
            t->root_storage->Release();
        --t->opens;
    }
    t->storage = nullptr;
    t->root_storage = nullptr;
    char name[40];
    // The name comes from the tenant's numbers alone, so it can still be formed after the storage
    // pointer is cleared.
    name_of(t, name, sizeof name);
    storage->DestroyElement(name);
}

HRESULT tenant_clone(ole_tenant *t, ole_object_holder *destination, ole_tenant **out)
{
    return tenant_clone_as(t, destination, t ? t->number : 0, out);
}

HRESULT tenant_clone_as(ole_tenant *t, ole_object_holder *destination, uint32_t number, ole_tenant **out)
{
    if (!t || !destination || !out)
        return hr(OLE_E_INVALIDARG);
    *out = nullptr;
    if (!t->storage || !destination->storage)
        return hr(OLE_E_UNEXPECTED);
    ole_tenant *copy = nullptr;
    HRESULT r = tenant_new(destination->container, number, &copy);
    if (r < 0)
        return r;
    copy->display_window = t->display_window;
    copy->container_window = t->container_window;
    // Brings the source's sub-storage up to date first, because the copy is made from storage and
    // not from the live object.
    tenant_update(t);
    // A copy under the source's own number takes the source's sub-storage name (a field
    // tenant's included).
    char name[40];
    // For example, a field source with field_number 4 gives "Tenant Field 4", while the copy,
    // which has no field number yet, would be called "Tenant 0". Copied under number 7, it is
    // "Tenant 7".
    name_of(number == t->number ? t : copy, name, sizeof name);
    r = destination->storage->CreateStorage(name, 0x12, &copy->storage);
    if (r >= 0)
        r = t->storage->CopyTo(copy->storage);
    if (r >= 0)
        r = copy->storage->Commit(0);
    if (r >= 0) {
        // Counts the reference that CreateStorage returned as the copy's first open, so that a
        // later close or destroy releases it.
        copy->opens = 1;
        r = load_object(copy, copy->storage);
    }
    if (r < 0) {
        tenant_destroy(copy, destination->storage);
        free_tenant(copy);
        return r;
    }
    // Set after loading because initialise works out the type afresh. A source that was made
    // static in memory, for instance, stays static in its copy.
    copy->placement = t->placement;
    copy->format = t->format;
    copy->type = t->type;
    *out = copy;
    return 0;
}

HRESULT tenant_do_verb(ole_tenant *t, int32_t verb, const void *message)
{
    if (t->type == TENANT_STATIC)
        return hr(OLE_E_STATIC);
    if (!t->object)
        return hr(OLE_E_UNEXPECTED);
    // The display window is the window system's view window.
    return t->object->DoVerb(verb, message, nullptr, 0, static_cast<win_window *>(t->display_window), nullptr);
}

void tenant_set_show_objects(ole_tenant *t, int32_t show)
{
    if (show)
        t->state |= TENANT_SHOW_OUTLINE;
    else
        t->state &= ~TENANT_SHOW_OUTLINE;
}

// A storage handed out carries a reference that the caller must release. On 0 the output is null.
int32_t tenant_get_storage(ole_tenant *t, IStorage **out)
{
    *out = t->storage;
    if (!t->storage)
        return 0;
    t->storage->AddRef();
    return 1;
}

// Changes the type in memory only. tenant_do_verb refuses from then on, but the stored object is
// unchanged and a new load decides its type again.
void tenant_make_static(ole_tenant *t)
{
    t->type = TENANT_STATIC;
}

// Takes over the caller's reference: nothing is added here, yet the last tenant_close releases it.
// Once set, read_info looks for a field's info in this storage.
void tenant_set_root_storage(ole_tenant *t, IStorage *storage)
{
    t->root_storage = storage;
}

// The interface returned carries a reference, which the caller must release. Null means that there
// is no object or that it is not a link.
IOleLink *tenant_link(ole_tenant *t)
{
    IOleLink *link = nullptr;
    if (!t->object || t->object->QueryInterface(IID_IOleLink, reinterpret_cast<void **>(&link)) < 0)
        return nullptr;
    return link;
}

HRESULT tenant_create(ole_tenant *t, int32_t type, const void *source, const ole_format *format, int32_t *position,
                      int32_t size[2], IStorage *storage, const ole_placement *, void *, int32_t *placement_kind)
{
    if (!source || t->initialised || !storage)
        return hr(OLE_E_UNEXPECTED);
    // The opening attempt's result tells a sub-storage that had to be made: that is the rule
    // for a new object.
    HRESULT r = tenant_open(t, storage, nullptr);
    if (!t->storage)
        return r;
    // The outputs are filled before anything is made, so they hold these values even when creation
    // then fails.
    if (position)
        *position = 0;
    if (size)
        size[0] = size[1] = 0;
    if (placement_kind)
        *placement_kind = 1;
    void *object = nullptr;
    // Objects of a class, from a file or linked to one need their server, and this layer
    // holds no data objects to make pictures from: nothing is made here.
    switch (type) {
    // The type also decides what source points to: a class id for 2, a file name for 3 and 6.
    // Other types fail without looking at it.
    case 2: r = OleCreate(*static_cast<const GUID *>(source), t->storage, &object); break;
    case 3: r = OleCreateFromFile(static_cast<const char *>(source), t->storage, &object); break;
    case 6: r = OleCreateLinkToFile(static_cast<const char *>(source), t->storage, &object); break;
    default: r = hr(OLE_E_FAIL); break;
    }
    // Success without an object counts as failure too. Both ways the sub-storage is removed again,
    // and the caller gets the error of the call or, if it had none, OLE_E_FAIL.
    if (r >= 0 && object) {
        initialise(t, static_cast<IOleObject *>(object), format);
        return 0;
    }
    tenant_destroy(t, storage);
    return r < 0 ? r : hr(OLE_E_FAIL);
}

HRESULT tenant_bind(ole_tenant *t, void *graphic_object, void *display_window, ole_container *)
{
    if (!graphic_object)
        return hr(OLE_E_UNEXPECTED);  // no in-place object to deactivate
    t->graphic_object = graphic_object;
    // The display window is replaced only by a different one that still exists; otherwise the
    // tenant keeps the window it has, and the binding succeeds all the same.
    if (display_window && display_window != t->display_window && win_is_window(static_cast<win_window *>(display_window)))
        t->display_window = display_window;
    return 0;
}

void tenant_set_open(ole_tenant *t, int32_t open)
{
    if (open)
        t->state |= TENANT_OPEN_IN_SERVER;
    else
        t->state &= ~TENANT_OPEN_IN_SERVER;
    tenant_notify_changed(t);
}

// Returns 1 for an object open in its server, whether or not the verb that brings it forward was
// run. That verb runs only for a container in list mode, and its result does not matter here.
int32_t tenant_show_if_open(ole_tenant *t)
{
    if (!(t->state & TENANT_OPEN_IN_SERVER))
        return 0;
    if (t->container && t->container->list_mode)
        tenant_do_verb(t, -1, nullptr);
    return 1;
}

int32_t tenant_get_object(ole_tenant *t, IOleObject **out)
{
    *out = t->object;
    if (!t->object)
        return 0;
    t->object->AddRef();
    return 1;
}

uint32_t ole_tenant_copy_wide_name(ole_tenant *t, uint32_t which, char *buffer, uint32_t capacity)
{
    if (!buffer || capacity == 0)
        return 0;
    buffer[0] = 0;
    if (!t->object || t->object->GetUserType(which, buffer, capacity) < 0) {
        buffer[0] = 0;
        return 0;
    }
    // Ends the text even if the name filled the whole buffer, so strlen stays inside it: a
    // capacity of 512 gives at most 511. A return of 0 stands for no object, no name or no room.
    buffer[capacity - 1] = 0;
    return uint32_t(std::strlen(buffer));
}

// The caller owns the user_type array and must delete it. The outputs are cleared first, so an
// early return leaves no stale pointers in them.
HRESULT tenant_get_convert_info(ole_tenant *t, GUID *clsid, uint16_t *format, char **user_type, void **icon)
{
    *clsid = GUID{};
    *format = 0;
    *user_type = nullptr;
    *icon = nullptr;
    // The class recorded in the storage wins; the object is asked only when there is no storage or
    // it holds no readable class.
    if (!(t->storage && ReadClassStg(t->storage, clsid) >= 0) && t->object)
        t->object->GetUserClassID(clsid);
    char name[512];
    if (ole_tenant_copy_wide_name(t, 1, name, sizeof name) == 0)
        std::snprintf(name, sizeof name, "%s", "Object");  // no class is registered to name it
    const size_t length = std::strlen(name) + 1;
    *user_type = new (std::nothrow) char[length];
    if (!*user_type)
        return hr(OLE_E_OUTOFMEMORY);
    std::memcpy(*user_type, name, length);
    if (t->format.aspect == 4 && t->storage)
        *icon = OleStdGetIconFromCache(t->storage);
    return 0;
}

HRESULT tenant_set_aspect(ole_tenant *t, void *icon, int32_t)
{
    if (!icon && t->format.aspect == 1)
        return 0;
    // The content stays cached whichever aspect is shown (a stored object's content is its
    // cached picture), and so does an icon once shown.
    if (icon && !(t->storage && OleStdSetIconInCache(t->storage, icon) >= 0))
        return 0;
    // An icon gives aspect 4 and none gives 1, so removing the icon also turns aspects 2 and 8
    // into 1. The aspect is set before the update below, which writes it to the info stream of a
    // boilerplate tenant.
    t->format.aspect = icon ? 4 : 1;
    tenant_update(t);
    tenant_refresh_natural_size(t, 1);
    return 0;
}

void tenant_get_format(ole_tenant *t, ole_format *out, int32_t force_picture)
{
    *out = t->format;
    // Changes only the caller's copy. Format and medium are replaced as a pair, so that they keep
    // matching each other.
    if (force_picture || out->format == 0) {
        out->format = 3;
        out->medium = 32;
    }
}

// ---- Container ------------------------------------------------------------------------------

HRESULT container_new(void *container_window, void *frame, run_context *rc, int32_t list_mode, ole_container **out)
{
    *out = new (std::nothrow) ole_container{};
    if (!*out)
        return hr(OLE_E_OUTOFMEMORY);
    ole_container *c = *out;
    c->rc = rc;
    c->frame = frame;
    c->container_window = container_window;
    c->list_mode = list_mode;
    c->references = 1;
    c->holder_references = 1;
    c->opens = 1;
    // Until a display draws, layout units are device pixels.
    const int32_t identity[7] = {1, 1, 1, 1, 0, 0, 0};
    std::memcpy(c->transform, identity, sizeof identity);
    return 0;
}

void container_add_holder_ref(ole_container *c)
{
    ++c->holder_references;
    ++c->references;
}

int32_t container_release_holder_ref(ole_container *c)
{
    if (!c || c->holder_references <= 0)
        return 0;
    if (--c->holder_references == 0) {
        // The container goes with its last holder, whoever still counts on it. A display's
        // objects hold their tenants through it: those bindings go with it.
        if (!c->list_mode)
            while (ole_tenant *bound = first_bound(c)) {
                // Unbinding first lets the loop end even if the tenant survives through another
                // report reference. This must happen while the container is still whole, because
                // freeing a tenant calls leave on it.
                bound->graphic_object = nullptr;
                ole_tenant_release_ref(&bound, 0, nullptr);
            }
        if (c->storage)
            c->storage->Release();
        // Tenants held elsewhere outlive the container. Without this, their later free_tenant
        // would search a deleted member array.
        for (int32_t i = 0; i < c->member_count; ++i)
            c->members[i]->container = nullptr;
        delete[] c->members;
        delete c;
        return 0;
    }
    return --c->references;
}

int32_t container_set_storage(ole_container *c, IStorage *storage)
{
    // The new storage gains its reference before the old one loses its own, so setting the same
    // storage again cannot free it in between.
    if (storage)
        storage->AddRef();
    if (c->storage)
        c->storage->Release();
    c->storage = storage;
    return storage ? 1 : 0;
}

void container_release_storage(ole_container *c)
{
    if (c->opens <= 0)
        return;
    if (--c->opens == 0 && c->storage) {
        c->storage->Release();
        c->storage = nullptr;
    }
}

// The list is only borrowed: the container walks it but does not destroy it, so whoever lends it
// must take it back before destroying it.
void container_set_tenant_list(ole_container *c, ca_list *list)
{
    c->tenants = list;
}

int32_t container_next_tenant(ole_container *c, void **cursor, ole_tenant **out)
{
    *out = nullptr;
    if (!c->list_mode)
        return display_next_tenant(c, cursor, out);
    if (!c->tenants || !c->rc)
        return 0;
    // In list mode the list itself keeps the position and the cursor only says whether the walk
    // has begun. Two walks over one list at the same time would therefore disturb each other.
    uintptr_t item = *cursor ? calpnext(c->rc->ca, c->tenants) : calpfirst(c->rc->ca, c->tenants);
    *cursor = item ? c->tenants : nullptr;
    *out = reinterpret_cast<ole_tenant *>(item);
    return item ? 1 : 0;
}

ole_tenant *container_current_tenant(ole_container *c)
{
    return c ? c->current : nullptr;
}

// With get set it only reports the current setting. Otherwise it stores value as 0 or 1 and passes
// it on to the tenants that the container's walk reaches, not to every member.
int32_t container_show_objects(ole_container *c, int32_t get, int32_t value)
{
    if (get)
        return c->show_objects;
    c->show_objects = value ? 1 : 0;
    void *cursor = nullptr;
    ole_tenant *t = nullptr;
    while (container_next_tenant(c, &cursor, &t)) {
        tenant_set_show_objects(t, c->show_objects);
        tenant_notify_changed(t);
    }
    // The outlines are drawn with the objects: the display shows them at its next paint.
    if (!c->list_mode && c->display_window && win_is_window(static_cast<win_window *>(c->display_window)))
        win_invalidate(static_cast<win_window *>(c->display_window));
    return 1;
}

int32_t container_has_links(ole_container *c)
{
    void *cursor = nullptr;
    ole_tenant *t = nullptr;
    int32_t links = 0;
    // The walk goes on after the first link is found, since a display's collected list is
    // destroyed only at its end.
    while (container_next_tenant(c, &cursor, &t))
        links |= t->type == TENANT_LINKED ? 1 : 0;
    return links;
}
