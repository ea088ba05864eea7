// The report's object storage: the object holders of a module and of a formatting run, the
// compound file each keeps its tenants in, the exchange of boilerplate objects with the
// store's long column (64 KB per call), and OLE field values opened in place from the data
// cache through a read-only byte source. Content from the store or the database is only
// loaded and drawn here, never run.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <unistd.h>

#include "ca_context.h"
#include "com_counted.h"
#include "ca_list.h"
#include "datacache/cadc.h"
#include "definition.h"
#include "definition_store.h"
#include "format.h"
#include "ole_container.h"
#include "ole_objects.h"
#include "ros.h"
#include "run_context.h"

namespace {

// The OLE codes are unsigned constants, while HRESULT is signed: a code with its top bit set turns
// negative here, which is what the r < 0 tests below rely on.
HRESULT hr(uint32_t code)
{
    return HRESULT(code);
}

constexpr const char *kLongTable = "TOOL_LRAW";
constexpr long kPiece = 65536;

// A cached column value as lock bytes: read in place through the data cache, never written.
class FieldBytes final : public com_counted<ILockBytes> {
public:
    // The descriptor is copied, so the caller's value record need not outlive this object. The
    // copier is only pointed to and must outlive it.
    FieldBytes(const cadc_value_descriptor &value, ca_heap_record *copier) : value_(value), copier_(copier) {}

    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        *out = nullptr;
        if (!(iid == IID_IUnknown) && !(iid == OLE_IID_LOCKBYTES))
            return hr(OLE_E_NOINTERFACE);
        // The caller gets a reference of its own and owes a Release for it.
        AddRef();
        *out = this;
        return 0;
    }
    HRESULT ReadAt(uint64_t offset, void *buffer, uint32_t count, uint32_t *read) override
    {
        // The count is cleared first, so a read that fails below reports 0 bytes.
        if (read)
            *read = 0;
        // The cache call takes a 32-bit offset. Offset 0x100000000 gives 1 here and is refused
        // instead of being cut down to 0.
        if (offset >> 32)
            return hr(OLE_E_FAIL);
        // A read is all or nothing: any status other than 0 fails the whole call, and success
        // reports the full count asked for.
        if (scadcdoleload(&value_, copier_, buffer, uint32_t(offset), count) != 0)
            return hr(OLE_E_FAIL);
        if (read)
            *read = count;
        return 0;
    }
    HRESULT WriteAt(uint64_t, const void *, uint32_t, uint32_t *written) override
    {
        if (written)
            *written = 0;
        return hr(OLE_STG_E_ACCESSDENIED);
    }
    HRESULT Flush() override { return 0; }
    HRESULT SetSize(uint64_t size) override
    {
        // The size is kept in 32 bits: 0xFFFFFFFF is still accepted, 0x100000000 is refused.
        if (size >> 32)
            return hr(OLE_STG_E_MEDIUMFULL);
        // Only the number that Stat reports changes; the cached value itself is neither cut nor
        // extended.
        size_ = uint32_t(size);
        return 0;
    }
    // Region locks are refused, in line with Stat, whose zeroed record announces no kind of lock.
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return hr(OLE_STG_E_INVALIDFUNCTION); }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return hr(OLE_STG_E_INVALIDFUNCTION); }
    // The flag argument is ignored and no name is given back, so the caller has no string to free.
    HRESULT Stat(ole_statstg *out, uint32_t) override
    {
        *out = ole_statstg{};
        out->type = 3;
        out->size = size_;
        out->mode = 0x10;
        out->clsid = GUID{0x00029702, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0x46}};
        return 0;
    }

private:
    // The constructor does not ask the cache for the value's length, so Stat reports the largest
    // 32-bit size until SetSize records another.
    uint32_t size_ = 0xFFFFFFFFu;
    cadc_value_descriptor value_;
    ca_heap_record *copier_;
};

// The holder lives in the run's own memory, not on the C++ heap, so it must go back through
// free_holder and never through delete. Its fields start as null and 0, which lets free_holder
// take a holder that is only partly set up.
ole_object_holder *new_holder(run_context *rc)
{
    void *memory = rmem_alloc(rc, sizeof(ole_object_holder));
    if (!memory)
        return nullptr;
    auto *holder = new (memory) ole_object_holder{};
    holder->rc = rc;
    return holder;
}

void free_holder(run_context *rc, ole_object_holder *holder)
{
    // Each holder owns one holder reference on its container and one reference on its storage.
    // Where a run shares those of its module, this gives back the run's share only and the
    // module's holder keeps working.
    if (holder->container)
        container_release_holder_ref(holder->container);
    if (holder->storage)
        holder->storage->Release();
    rmem_free(rc, holder);
}

HRESULT make_container(run_context *rc, ole_object_holder *holder)
{
    // rc->ole is read without a test, so callers must first have checked that OLE is on.
    ole_container_state *ole = rc->ole;
    return container_new(ole->container_window, ole->frame, rc, holder->list_mode, &holder->container);
}

// A piece the store refuses is its own error, said as the store says it.
void store_error(run_context *rc, const ole_store_context *store, int32_t status)
{
    // The message depends on the kind of store: 1051 for a file store (kind 2), 1058 for any
    // other.
    defdb_report_store_error(rc, store->ctx, store->store, store->kind == 2 ? 1051 : 1058, status, nullptr);
}

int32_t push(run_context *rc, uint32_t message)
{
    caxer0push(rc->ca, message);
    return int32_t(message);
}

// A whole compound file in memory copied into the holder's storage as "Tenant <item>".
int32_t object_into_storage(run_context *rc, ole_object_holder *holder, uint32_t item, HGLOBAL memory)
{
    // The memory is opened with delete_on_release 0, so it stays the caller's, who frees it after
    // this returns. Holder and storage must already exist; both callers make sure of that first.
    IStorage *file = nullptr;
    HRESULT r = ole_storage_on_global(memory, 0, 0x10012, &file, nullptr);
    if (r >= 0) {
        r = ole_copy_storage_stream(item, file, holder->storage);
        file->Release();
    }
    // The mapped message of r is pushed before 4004, and 4004 is the answer.
    return r < 0 ? ole_map_hresult(rc, r, 4004) : 0;
}

}  // namespace

// ---- Lists ------------------------------------------------------------------------------------

ca_list *ole_list_create(run_context *rc)
{
    return calpcreate(rc->ca, 0, nullptr);
}

uint32_t ole_list_append(run_context *rc, ca_list *list, void *item)
{
    // The list stores the pointer as an integer of the same width, and ole_list_first and
    // ole_list_next turn it back.
    return calpinsert(rc->ca, list, -2, reinterpret_cast<uintptr_t>(item));
}

void *ole_list_first(run_context *rc, ca_list *list)
{
    return reinterpret_cast<void *>(calpfirst(rc->ca, list));
}

void *ole_list_next(run_context *rc, ca_list *list)
{
    return reinterpret_cast<void *>(calpnext(rc->ca, list));
}

void ole_list_destroy(run_context *rc, ca_list *list)
{
    if (list)
        calpdestroy(rc->ca, list);
}

// ---- Storages ---------------------------------------------------------------------------------

HRESULT ole_storage_on_global(HGLOBAL memory, int32_t delete_on_release, uint32_t mode, IStorage **out,
                              ILockBytes **bytes)
{
    *out = nullptr;
    if (bytes)
        *bytes = nullptr;
    // Without memory there is no compound file to open, so the create flag is forced and the call
    // below makes a new one on a block of its own.
    if (!memory)
        mode |= STGM_CREATE;
    ILockBytes *lb = nullptr;
    HRESULT r = CreateILockBytesOnHGlobal(memory, delete_on_release, &lb);
    if (r < 0)
        return r;
    IStorage *stg = nullptr;
    // Either flag, create or convert, leads to a new compound file; without both, the memory must
    // already hold one, or the open fails.
    r = mode & (STGM_CREATE | STGM_CONVERT) ? StgCreateDocfileOnILockBytes(lb, mode, 0, &stg)
                                            : StgOpenStorageOnILockBytes(lb, nullptr, mode, nullptr, 0, &stg);
    if (r < 0) {
        // The byte object's reference is given back on failure, and both out values stay null.
        lb->Release();
        return r;
    }
    // A caller that asks for the bytes gets this reference and must release it. Otherwise the
    // storage's own reference alone keeps the bytes alive.
    if (bytes)
        *bytes = lb;
    else
        lb->Release();
    *out = stg;
    return 0;
}

HRESULT ole_storage_ensure(ole_container_state *ole, ole_object_holder *holder)
{
    // A failure is reported only by the call that met it. Later calls answer 0 and do not try
    // again, so a caller that needs the storage must test holder->storage as well as the result.
    if (holder->storage_failed || holder->storage)
        return 0;
    IStorage *stg = nullptr;
    // With pool_in_memory the pool lives in a memory block freed with its last reference;
    // otherwise, or without a state, it is a temporary file, which StgCreateDocfile names itself
    // when given no name.
    const HRESULT r = ole && ole->pool_in_memory ? ole_storage_on_global(nullptr, 1, 0x1012, &stg, nullptr)
                                                 : StgCreateDocfile(nullptr, 0x4001012, 0, &stg);
    if (r < 0) {
        holder->storage_failed = 1;
        return r;
    }
    holder->storage = stg;
    holder->storage_made = 1;
    // The container is made before the storage, so it has to be told of a storage that comes
    // later.
    if (holder->container)
        container_set_storage(holder->container, stg);
    return 0;
}

HRESULT ole_copy_storage_stream(uint32_t tenant, IStorage *source, IStorage *destination)
{
    char name[40];
    // The number alone makes the name, such as "Tenant 7" for tenant 7, so loading the tenant
    // later needs the same number.
    std::snprintf(name, sizeof name, "Tenant %lu", static_cast<unsigned long>(tenant));
    // Changes still pending in the source are committed before the copy is taken.
    source->Commit(0);
    IStorage *sub = nullptr;
    HRESULT r = destination->CreateStorage(name, 0x10012, &sub);
    if (r < 0)
        return r;
    r = source->CopyTo(sub);
    // The copy is committed before the sub-storage is released, since a transacted storage drops
    // uncommitted changes on its last release.
    if (r >= 0)
        r = sub->Commit(0);
    sub->Release();
    return r;
}

// ---- Holders ----------------------------------------------------------------------------------

int32_t ole_open_object_storage(run_context *rc, defobj_module *module)
{
    // Cleared first, so that with OLE off, or after a failure, the module has no holder instead of
    // a stale one.
    module->ole_holder = nullptr;
    ole_container_state *ole = rc->ole;
    if (!ole)
        return 0;
    ole_object_holder *holder = new_holder(rc);
    if (!holder)
        return ole_map_hresult(rc, int32_t(0x80030008), 4002);
    holder->list_mode = rc->program_type == 1 ? 0 : 1;
    HRESULT r = make_container(rc, holder);
    if (r >= 0 && ole->create_pool_always)
        r = ole_storage_ensure(ole, holder);
    // The holder may have a container but no storage at this point; free_holder takes it either
    // way, and the module never sees it.
    if (r < 0) {
        free_holder(rc, holder);
        return ole_map_hresult(rc, r, 4002);
    }
    module->ole_holder = holder;
    return 0;
}

int32_t ole_release_object_storage(run_context *rc, defobj_module *module)
{
    if (module && module->ole_holder) {
        free_holder(rc, module->ole_holder);
        // Clearing the pointer makes a second release do nothing.
        module->ole_holder = nullptr;
    }
    return 0;
}

int32_t ole_report_storage_open(run_context *rc, fmt_state *state)
{
    state->ole_holder = nullptr;
    ole_container_state *ole = rc->ole;
    if (!ole)
        return 0;
    // The copier is borrowed from the run's OLE state; release_run_objects only clears the
    // pointer.
    state->ole_copier = ole->copier;
    ole_object_holder *holder = new_holder(rc);
    if (!holder)
        return 4002;
    holder->list_mode = 1;
    HRESULT r = 0;
    // Program type 1 gives the run a container of its own; any other type shares the module's
    // container and storage. ole_tenant_copy makes the same choice, cloning for type 1 and sharing
    // otherwise, so the two tests must change together.
    if (rc->program_type == 1) {
        r = make_container(rc, holder);
        if (r >= 0 && ole->create_pool_always)
            r = ole_storage_ensure(ole, holder);
    } else {
        auto *module = static_cast<defobj_module *>(rc->current_module_record);
        ole_object_holder *shared = module ? module->ole_holder : nullptr;
        if (!shared || !shared->container) {
            r = hr(OLE_E_FAIL);
        } else {
            holder->container = shared->container;
            // The reference is taken before the checks below can fail, because the failure path
            // gives one back through free_holder.
            container_add_holder_ref(holder->container);
            if (shared->storage_failed) {
                // When the module's storage failed, the run fails too. When it was merely never
                // made, the run's holder starts without one, and ole_storage_ensure can make it
                // later.
                r = hr(OLE_E_FAIL);
            } else if (shared->storage) {
                holder->storage = shared->storage;
                holder->storage->AddRef();
                holder->storage_made = 1;
            }
        }
    }
    if (r < 0) {
        free_holder(rc, holder);
        return ole_map_hresult(rc, r, 4002);
    }
    state->ole_holder = holder;
    return 0;
}

int32_t ole_report_storage_release(run_context *rc, fmt_state *state)
{
    if (state && state->ole_holder) {
        free_holder(rc, state->ole_holder);
        state->ole_holder = nullptr;
    }
    return 0;
}

// ---- The store's long column --------------------------------------------------------------------

int32_t ole_write_storage_to_store(run_context *rc, const ole_store_context *store, ole_boilerplate_record *record)
{
    // A record without a tenant has nothing to write: the answer is 0 and its long_id is left as
    // it was.
    if (!record->tenant)
        return 0;
    if (!rc->ole)
        return push(rc, 4005);
    const int32_t id = roslid(store->ctx, store->store, kLongTable, nullptr);
    // An id of 0 or less is recorded as 0, so the record never keeps an unusable id from this
    // call.
    record->long_id = id > 0 ? uint32_t(id) : 0;
    if (id <= 0 || !store->holder || !store->holder->storage)
        return ole_map_hresult(rc, int32_t(OLE_E_FAIL), 4005);
    IStorage *file = nullptr;
    ILockBytes *bytes = nullptr;
    // The object is first gathered into a compound file in memory. The byte object is kept beside
    // it, because the memory handle is reached through it.
    HRESULT r = ole_storage_on_global(nullptr, 1, 0x11012, &file, &bytes);
    if (r < 0)
        return ole_map_hresult(rc, r, 4005);
    // The tenant's current object and info go into its sub-storage first; the copy below would
    // otherwise carry the last saved state.
    tenant_update(record->tenant);
    r = record->tenant->storage ? record->tenant->storage->CopyTo(file) : hr(OLE_E_FAIL);
    if (r >= 0)
        r = file->Commit(0);
    HGLOBAL memory = nullptr;
    if (r >= 0)
        r = GetHGlobalFromILockBytes(bytes, &memory);
    int32_t result = r < 0 ? ole_map_hresult(rc, r, 4005) : 0;
    if (r >= 0) {
        const size_t size = GlobalSize(memory);
        const auto *data = static_cast<const uint8_t *>(GlobalLock(memory));
        // The offset steps by 65536 and the last piece is shorter: 150000 bytes go out as 65536,
        // 65536 and 18928. The first refused piece ends the loop.
        for (size_t at = 0; at < size && result == 0; at += kPiece) {
            const long count = long(std::min<size_t>(kPiece, size - at));
            // The store answers 1 for success. Memory that cannot be locked is given the status
            // -104, so it is reported in the same way as a refused piece.
            const int32_t status = data ? roslwr(store->ctx, store->store, kLongTable, store->module,
                                                 int32_t(record->long_id), long(at), count, data + at, nullptr)
                                        : -104;
            if (status != 1) {
                store_error(rc, store, status);
                result = 4005;
            }
        }
        GlobalUnlock(memory);
    }
    // The memory was made with delete_on_release 1 and goes with the byte object's last reference,
    // so it must be unlocked by now and is not freed separately.
    bytes->Release();
    file->Release();
    return result;
}

int32_t ole_read_storage_from_store(run_context *rc, const ole_store_context *store, ole_boilerplate_record *record)
{
    ole_object_holder *holder = store->holder;
    if (!rc->ole || !holder)
        return ole_map_hresult(rc, int32_t(OLE_E_UNEXPECTED), 4004);
    // Only the storage is filled here; the tenant itself is made from it by ole_tenant_load, under
    // the same item number.
    record->tenant = nullptr;
    HRESULT r = ole_storage_ensure(rc->ole, holder);
    // The storage is tested too, because an earlier failure makes ole_storage_ensure answer 0
    // without one.
    if (r < 0 || !holder->storage)
        return ole_map_hresult(rc, r < 0 ? r : int32_t(OLE_E_FAIL), 4004);
    const long length = roslen(store->ctx, store->store, kLongTable, store->module, int32_t(record->long_id));
    if (length <= 0)
        return push(rc, 4004);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size_t(length));
    auto *data = static_cast<uint8_t *>(GlobalLock(memory));
    // One test covers both a failed allocation and a failed lock, since locking a null handle
    // gives null.
    if (!data) {
        GlobalFree(memory);
        return push(rc, 4004);
    }
    int32_t result = 0;
    for (long at = 0; at < length && result == 0; at += kPiece) {
        const long count = std::min(kPiece, length - at);
        const int32_t status = roslrd(store->ctx, store->store, kLongTable, store->module, int32_t(record->long_id),
                                      at, count, data + at, nullptr);
        if (status != 1) {
            store_error(rc, store, status);
            // A refused piece ends the loop, and the partly filled block is then freed without
            // being opened as a compound file.
            result = 4004;
        }
    }
    GlobalUnlock(memory);
    if (result == 0)
        result = object_into_storage(rc, holder, record->item, memory);
    // object_into_storage has left the block to this function, so it is freed on success and
    // failure alike.
    GlobalFree(memory);
    return result;
}

int32_t ole_object_bytes_to_storage(run_context *rc, defobj_module *module, uint32_t item, const void *bytes,
                                    size_t size)
{
    ole_object_holder *holder = module ? module->ole_holder : nullptr;
    if (!rc->ole || !holder)
        return ole_map_hresult(rc, int32_t(OLE_E_UNEXPECTED), 4004);
    // This comes before the bytes are checked, so a call with empty input can still create the
    // module's storage.
    HRESULT r = ole_storage_ensure(rc->ole, holder);
    if (r < 0 || !holder->storage)
        return ole_map_hresult(rc, r < 0 ? r : int32_t(OLE_E_FAIL), 4004);
    if (!bytes || size == 0)
        return push(rc, 4004);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    auto *data = static_cast<uint8_t *>(GlobalLock(memory));
    if (!data) {
        GlobalFree(memory);
        return push(rc, 4004);
    }
    // The bytes are copied into a movable block because the compound file is opened on a global
    // handle; the caller's buffer is not needed afterwards.
    std::memcpy(data, bytes, size);
    GlobalUnlock(memory);
    const int32_t result = object_into_storage(rc, holder, item, memory);
    GlobalFree(memory);
    return result;
}

// ---- Tenants of a report ------------------------------------------------------------------------

int32_t ole_tenant_load(ole_object_holder *holder, uint32_t item, ole_tenant **out)
{
    *out = nullptr;
    // A missing holder, container or storage is no error: the answer is 0 with no tenant, so
    // callers must test the tenant as well as the result.
    if (!holder || !holder->container || !holder->storage)
        return 0;
    ole_tenant *tenant = nullptr;
    HRESULT r = tenant_new(holder->container, item, &tenant);
    const ole_placement none{};
    // On failure the new tenant is given back without saving and without a storage, so its
    // sub-storage is not removed.
    if (r >= 0 && (r = tenant_load(tenant, holder->storage, nullptr, &none)) < 0)
        ole_tenant_release_ref(&tenant, 0, nullptr);
    if (r < 0)
        return ole_map_hresult(holder->rc, r, 4004);
    tenant_set_show_objects(tenant, holder->container->show_objects);
    *out = tenant;
    return 0;
}

int32_t ole_tenant_copy(ole_object_holder *module, ole_tenant *tenant, ole_object_holder *run, ole_tenant **out)
{
    *out = nullptr;
    // The run context comes from the module's holder, so without one no message can be pushed; the
    // answer is 0 and no tenant.
    if (!module)
        return 0;
    run_context *rc = module->rc;
    if (!tenant)
        return ole_map_hresult(rc, int32_t(OLE_E_UNEXPECTED), 4006);
    if (rc->program_type != 1) {
        // The run uses the module's own tenant. The reference taken here is owed back through
        // ole_tenant_release_ref, like that of a clone.
        tenant_add_report_ref(tenant);
        *out = tenant;
        return 0;
    }
    if (!run)
        return ole_map_hresult(rc, int32_t(OLE_E_UNEXPECTED), 4006);
    // A clone is written to a sub-storage of the run, so the run's storage has to exist first.
    // Failure to get it ends in 4002, failure of the clone in 4006.
    HRESULT r = ole_storage_ensure(rc->ole, run);
    if (r < 0 || !run->storage)
        return ole_map_hresult(rc, r < 0 ? r : int32_t(OLE_E_FAIL), 4002);
    r = tenant_clone(tenant, run, out);
    return r < 0 ? ole_map_hresult(rc, r, 4006) : 0;
}

HRESULT field_bytes_new(run_context *rc, const void *value, ILockBytes **out)
{
    *out = nullptr;
    fmt_state *state = rc ? fmt_current_state(rc) : nullptr;
    if (!value || !state || !state->ole_copier)
        return hr(OLE_E_UNEXPECTED);
    // The descriptor starts one pointer-sized word into the value record, 8 bytes in on a 64-bit
    // system.
    const auto *descriptor =
        reinterpret_cast<const cadc_value_descriptor *>(static_cast<const uintptr_t *>(value) + 1);
    auto *bytes = new (std::nothrow) FieldBytes(*descriptor, state->ole_copier);
    if (!bytes)
        return hr(OLE_E_OUTOFMEMORY);
    const HRESULT r = StgIsStorageILockBytes(bytes);
    if (r < 0) {
        bytes->Release();
        return r;
    }
    *out = bytes;
    // The check's own result is handed back, so callers should test for a negative value and not
    // for 0.
    return r;
}

void field_bytes_release(ILockBytes **bytes)
{
    if (bytes && *bytes) {
        (*bytes)->Release();
        *bytes = nullptr;
    }
}

// With the current directory /work, "logo.bmp" and "c:logo.bmp" both become "/work/logo.bmp",
// since 'c' gives drive 99 - 96 = 3. "C:logo.bmp" gives 67 - 96 = -29 and comes back unchanged, as
// does a name with a slash or backslash. A null name gives an empty string.
std::string ole_complete_file_name(const char *name)
{
    if (!name)
        return "";
    const std::string given = name;
    if (given.find_first_of("\\/") != std::string::npos)
        return given;
    std::string rest = given, directory;
    char here[4096];
    if (given.size() >= 2 && given[1] == ':' && std::isalpha(static_cast<unsigned char>(given[0]))) {
        // Drive numbers count from the lower-case a; this system has one drive, whose current
        // directory is the process's. Any other number has no directory.
        const int drive = static_cast<unsigned char>(given[0]) - 96;
        // If the current directory cannot be read, the name is also returned as given.
        if (drive < 1 || drive > 26 || !::getcwd(here, sizeof here))
            return given;
        directory = here;
        rest = given.substr(2);
    } else {
        if (!::getcwd(here, sizeof here))
            return given;
        directory = here;
    }
    // The root directory already ends in a separator, so "/" and "logo.bmp" give "/logo.bmp"
    // without a doubled slash.
    if (!directory.empty() && directory.back() != '/' && directory.back() != '\\')
        directory += '/';
    return directory + rest;
}

int32_t ole_tenant_create(run_context *rc, const void *source, int32_t kind, ole_tenant **out)
{
    *out = nullptr;
    fmt_state *state = rc ? fmt_current_state(rc) : nullptr;
    ole_object_holder *holder = state ? state->ole_holder : nullptr;
    // Without a run there is no error stack to push to, so 4004 is answered bare.
    if (!rc || !rc->ole || !holder || !holder->container)
        return rc ? ole_map_hresult(rc, int32_t(OLE_E_UNEXPECTED), 4004) : 4004;
    HRESULT r = ole_storage_ensure(rc->ole, holder);
    if (r < 0)
        return ole_map_hresult(rc, r, 4003);
    if (kind == 2) {
        // The object is made from the file as an embedded object; only its server makes one,
        // and this system has none, so the creation fails as the object layer says.
        ole_creation_record record{};
        record.type = 3;
        // The record only points at the characters, so this string must live until the creation
        // call has returned.
        const std::string name = ole_complete_file_name(static_cast<const char *>(source));
        record.source = name.c_str();
        record.format = ole_format{0, nullptr, 1, -1, 0};
        ole_tenant *tenant = nullptr;
        r = ole_tenant_create_in_storage(holder->container, &record, &tenant);
        if (r < 0)
            return ole_map_hresult(rc, r, 4004);
        *out = tenant;
        return 0;
    }
    if (kind != 1)
        return ole_map_hresult(rc, int32_t(OLE_E_UNEXPECTED), 4004);
    ILockBytes *bytes = nullptr;
    r = field_bytes_new(rc, source, &bytes);
    IStorage *root = nullptr;
    if (r >= 0) {
        r = StgOpenStorageOnILockBytes(bytes, nullptr, 0x10, nullptr, 0, &root);
        // The opened storage holds its own reference on the byte source, so the local one can go;
        // after a failed open this frees it.
        field_bytes_release(&bytes);
    }
    if (r < 0)
        return ole_map_hresult(rc, r, 4004);
    IStorage *object = nullptr;
    // A field value holds its object either in a sub-storage "Tenant Object" or directly in its
    // root. Failing to open the sub-storage selects the second form and is not an error.
    const bool inside = root->OpenStorage("Tenant Object", 0x10, &object) >= 0;
    ole_tenant *tenant = nullptr;
    // Number 0 makes it a field tenant, which is not tied to a numbered object of the report.
    r = tenant_new(holder->container, 0, &tenant);
    if (r >= 0) {
        if (inside) {
            // A sub-storage is unusable once its parent is gone, so the tenant keeps the root,
            // with the reference added next, for as long as it uses the object inside.
            tenant_set_root_storage(tenant, root);
            root->AddRef();
        }
        r = tenant_load_from_storage(tenant, inside ? object : root);
        if (r < 0) {
            // The root is taken away from the tenant and its extra reference given back here, so
            // that releasing the tenant finds no root storage to deal with.
            tenant->root_storage = nullptr;
            if (inside)
                root->Release();
            ole_tenant_release_ref(&tenant, 0, nullptr);
        }
    }
    if (object)
        object->Release();
    // This gives back the reference from opening the file, separate from the one added for the
    // tenant.
    root->Release();
    if (r < 0)
        return ole_map_hresult(rc, r, 4004);
    tenant_set_show_objects(tenant, holder->container->show_objects);
    *out = tenant;
    return 0;
}

namespace {

// A formatting run reads its OLE fields through the cache copier of the run's OLE state.
int32_t open_run_objects(run_context *rc, fmt_state *state)
{
    state->ole_copier = rc->ole ? rc->ole->copier : nullptr;
    // A run of a module that keeps no objects (OLE was off when it was made) has none either.
    const auto *module = static_cast<const defobj_module *>(rc->current_module_record);
    if (rc->program_type != 1 && !(module && module->ole_holder))
        return 0;
    // A run goes on without objects it could not get: what the failure pushed is taken back,
    // as the run's later calls read the error stack, and the objects say so when needed.
    const int32_t depth = caxernerrors(rc->ca);
    const int32_t result = ole_report_storage_open(rc, state);
    // Only errors above the remembered depth are popped. With 2 pending before and 2 pushed by the
    // failure, the count goes from 4 back to 2. A failure that pushed nothing removes nothing, and
    // the result is still returned.
    while (result != 0 && caxernerrors(rc->ca) > depth)
        caxerpop(rc->ca);
    return result;
}

int32_t release_run_objects(run_context *rc, fmt_state *state)
{
    // The copier is cleared even when the run has no holder, so field_bytes_new refuses later
    // field values.
    state->ole_copier = nullptr;
    return ole_report_storage_release(rc, state);
}

}  // namespace

const run_ole_calls *ole_run_calls(void)
{
    // The entries are matched to the fields of run_ole_calls by position, so their order must
    // follow that type. The table is static, so the returned pointer stays valid.
    static const run_ole_calls calls{ole_open_object_storage, ole_release_object_storage, ole_object_bytes_to_storage,
                                     open_run_objects, release_run_objects};
    return &calls;
}
