// Storages, streams and lock bytes of the object layer over the project's compound files.
// A storage on lock bytes keeps its compound file in memory and writes the file's image back
// to the lock bytes when committed (and, opened without transactions, when its root is
// released); a storage on a file commits to the file.
#include "ole_storage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "com_counted.h"
#include "ole_classes.h"
#include "compound_file.h"
#include "win_dc.h"
#include "win_metafile.h"

namespace {

// Counts the GlobalBytes, Stream and Storage objects now alive. Their constructors add one and
// their destructors take one away, so a new wrapper class must do the same for
// ole_standin_live_objects to stay right.
int32_t live = 0;

// The cast to a signed type makes codes with the top bit set negative, which is what the r < 0 and
// r >= 0 tests below rely on.
HRESULT hr(uint32_t code)
{
    return HRESULT(code);
}

// Turns a GUID into the 16 bytes a compound file stores and back. The three number fields go low
// byte first whatever the machine's byte order, and Data4 is copied as it is: a Data1 of
// 0x0000000A becomes 0A 00 00 00. put and get must stay exact inverses, or classes already stored
// would read back changed.
struct ole_guid_bytes {
    static void put(const GUID &g, uint8_t out[16])
    {
        for (int i = 0; i < 4; i++) out[i] = uint8_t(g.Data1 >> (8 * i));
        out[4] = uint8_t(g.Data2), out[5] = uint8_t(g.Data2 >> 8);
        out[6] = uint8_t(g.Data3), out[7] = uint8_t(g.Data3 >> 8);
        std::memcpy(out + 8, g.Data4, 8);
    }
    static GUID get(const uint8_t in[16])
    {
        GUID g{};
        // The bytes are widened to uint32_t before the shift because in[3] << 24 on a plain int
        // could run into the sign bit.
        g.Data1 = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
        g.Data2 = uint16_t(in[4] | in[5] << 8);
        g.Data3 = uint16_t(in[6] | in[7] << 8);
        std::memcpy(g.Data4, in + 8, 8);
        return g;
    }
};

}  // namespace

// What an HGLOBAL points to. The handle stays the same while the bytes may move: a write or resize
// that grows the vector ends the use of pointers GlobalLock gave out before.
struct ole_global {
    std::vector<uint8_t> bytes;
    int32_t locks = 0;
};

const IID OLE_IID_LOCKBYTES{0x0000000A, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The flags are ignored: the block is filled with zeros in any case, and a size of 0 gives a real
// handle with no bytes.
HGLOBAL GlobalAlloc(uint32_t, size_t size)
{
    try {
        auto *g = new ole_global;
        g->bytes.assign(size, 0);
        return g;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void *GlobalLock(HGLOBAL memory)
{
    if (!memory)
        return nullptr;
    // The count goes up even when an empty block answers null below, so that call too is matched
    // by a GlobalUnlock.
    ++memory->locks;
    // A block of no bytes still locks to a pointer, as a movable block of size 0 does not.
    return memory->bytes.empty() ? nullptr : memory->bytes.data();
}

// Answers the locks still held: after two locks the first call gives 1 and the second 0. A null or
// unlocked handle also gives 0, and the count does not go below zero.
int32_t GlobalUnlock(HGLOBAL memory)
{
    if (!memory || memory->locks == 0)
        return 0;
    return --memory->locks;
}

size_t GlobalSize(HGLOBAL memory)
{
    return memory ? memory->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory)
{
    delete memory;
    return nullptr;
}

namespace {

// Lock bytes that work straight on the block's vector, with no copy, so whoever holds the handle
// sees each write at once. owns_ decides whether the block is freed with this object or outlives
// it.
class GlobalBytes final : public com_counted<ILockBytes> {
public:
    GlobalBytes(HGLOBAL memory, bool owns) : memory_(memory), owns_(owns) { ++live; }
    ~GlobalBytes() override
    {
        if (owns_)
            GlobalFree(memory_);
        --live;
    }

    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        *out = nullptr;
        if (!(iid == IID_IUnknown) && !(iid == OLE_IID_LOCKBYTES))
            return hr(OLE_E_NOINTERFACE);
        AddRef();
        *out = this;
        return 0;
    }
    // A read at or past the end succeeds with a count of 0, and one that crosses the end is cut
    // short: 512 bytes asked at offset 512 of a 600-byte block give 88. Callers must look at the
    // count, not only at the result.
    HRESULT ReadAt(uint64_t offset, void *buffer, uint32_t count, uint32_t *read) override
    {
        if (read)
            *read = 0;
        const std::vector<uint8_t> &b = memory_->bytes;
        if (offset >= b.size())
            return 0;
        // The test above has shown offset to be below the size, so this subtraction cannot wrap.
        const size_t n = std::min<uint64_t>(count, b.size() - offset);
        std::memcpy(buffer, b.data() + offset, n);
        if (read)
            *read = uint32_t(n);
        return 0;
    }
    // Writing past the end grows the block and fills the gap with zeros: 10 bytes at offset 200 of
    // a 100-byte block make it 210 bytes long, with 100 to 199 zero. When memory runs out while
    // growing, nothing is written and the count stays 0.
    HRESULT WriteAt(uint64_t offset, const void *buffer, uint32_t count, uint32_t *written) override
    {
        if (written)
            *written = 0;
        try {
            std::vector<uint8_t> &b = memory_->bytes;
            if (b.size() < offset + count)
                b.resize(offset + count, 0);
            std::memcpy(b.data() + offset, buffer, count);
        } catch (const std::bad_alloc &) {
            return hr(OLE_STG_E_MEDIUMFULL);
        }
        if (written)
            *written = count;
        return 0;
    }
    HRESULT Flush() override { return 0; }
    HRESULT SetSize(uint64_t size) override
    {
        try {
            memory_->bytes.resize(size, 0);
        } catch (const std::bad_alloc &) {
            return hr(OLE_STG_E_MEDIUMFULL);
        }
        return 0;
    }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return hr(OLE_STG_E_INVALIDFUNCTION); }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return hr(OLE_STG_E_INVALIDFUNCTION); }
    // The size reported here lets StgOpenStorageOnILockBytes read the whole image in one call
    // instead of sector by sector.
    HRESULT Stat(ole_statstg *out, uint32_t) override
    {
        *out = ole_statstg{};
        out->type = 3;
        out->size = memory_->bytes.size();
        return 0;
    }

    HGLOBAL memory() const { return memory_; }

private:
    HGLOBAL memory_;
    bool owns_;
};

// What a root storage and its sub-storages share: the lock bytes the compound file is
// written back to (none for a file), and whether the root writes itself back on release.
struct Backing {
    // Holds one reference, taken in root_on and given back when the last Storage sharing this
    // Backing goes. A sub-storage that outlives its root can therefore still commit.
    ILockBytes *bytes = nullptr;
    bool direct = false;
    ~Backing()
    {
        if (bytes)
            bytes->Release();
    }
};

// Writes the whole image anew each time. The size is set first, so that a shorter image leaves no
// tail of the older one behind it. The image buffer is this function's to free, whether or not the
// write succeeded.
HRESULT write_back(cf_storage *root, ILockBytes *bytes)
{
    void *image = nullptr;
    size_t size = 0;
    if (cf_image(root, &image, &size) != 0)
        return hr(OLE_E_OUTOFMEMORY);
    uint32_t written = 0;
    HRESULT r = bytes->SetSize(size);
    if (r >= 0)
        r = bytes->WriteAt(0, image, uint32_t(size), &written);
    std::free(image);
    // Lock bytes may report success and yet take fewer bytes than given; that is answered as a
    // full medium.
    return r < 0 ? r : written == size ? 0 : hr(OLE_STG_E_MEDIUMFULL);
}

// A stream with its own position over a cf_stream handle, whose calls take the offset explicitly.
// It takes over the caller's reference on the handle and releases it when destroyed.
class Stream final : public com_counted<IStream> {
public:
    explicit Stream(cf_stream *s) : s_(s) { ++live; }
    ~Stream() override
    {
        cf_stream_release(s_);
        --live;
    }

    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        *out = nullptr;
        if (!(iid == IID_IUnknown) && !(iid == IID_IStream))
            return hr(OLE_E_NOINTERFACE);
        AddRef();
        *out = this;
        return 0;
    }
    // Reaching the end is no failure: the result is 0 and the count says how much came. On a real
    // failure the position stays where it was, so the call can be repeated.
    HRESULT Read(void *buffer, uint32_t count, uint32_t *read) override
    {
        const long n = cf_stream_read(s_, int64_t(position_), buffer, count);
        if (read)
            *read = n > 0 ? uint32_t(n) : 0;
        if (n < 0)
            return hr(OLE_STG_E_READFAULT);
        position_ += uint64_t(n);
        return 0;
    }
    HRESULT Write(const void *buffer, uint32_t count, uint32_t *written) override
    {
        const long n = cf_stream_write(s_, int64_t(position_), buffer, count);
        if (written)
            *written = n > 0 ? uint32_t(n) : 0;
        if (n < 0)
            return hr(OLE_STG_E_ACCESSDENIED);
        position_ += uint64_t(n);
        return 0;
    }
    HRESULT Seek(int64_t move, uint32_t origin, uint64_t *position) override
    {
        // Origin 0 counts from the start, 1 from the position and 2 from the end. From position
        // 100 a move of -30 with origin 1 gives 70, while -130 is refused and leaves the position
        // alone. A position past the end is accepted.
        const int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(position_) : cf_stream_size(s_);
        if (origin > 2 || base + move < 0)
            return hr(OLE_E_INVALIDARG);
        position_ = uint64_t(base + move);
        if (position)
            *position = position_;
        return 0;
    }
    HRESULT SetSize(uint64_t size) override
    {
        // A larger size would turn negative in the cast below.
        if (size > uint64_t(INT64_MAX))
            return hr(OLE_E_INVALIDARG);
        return cf_stream_set_size(s_, int64_t(size)) == 0 ? 0 : hr(OLE_STG_E_ACCESSDENIED);
    }
    // Writes have already gone into the compound file's stream; it is Storage::Commit that carries
    // them on to the file or the lock bytes.
    HRESULT Commit(uint32_t) override { return 0; }
    HRESULT Size(uint64_t *size) override
    {
        *size = uint64_t(cf_stream_size(s_));
        return 0;
    }

private:
    cf_stream *s_;
    uint64_t position_ = 0;
};

// One storage of a compound file, root or sub-storage. It holds a reference on its own handle and
// another on the root, because commits work on the whole file and the root must live as long as
// any storage in it. In a root both handles are the same, which is how s_ == root_ tells it apart.
class Storage final : public com_counted<IStorage> {
public:
    // Takes over the caller's reference on s but adds its own on root, matching the two releases
    // in the destructor.
    Storage(cf_storage *s, cf_storage *root, std::shared_ptr<Backing> backing, bool writable, uint32_t mode)
        : s_(s), root_(root), backing_(std::move(backing)), writable_(writable), mode_(mode)
    {
        cf_addref(root_);
        ++live;
    }
    // The write-back must come before the releases, since it makes its image from the root. Its
    // result is lost here, so a caller who needs to know of a failure calls Commit first.
    // Releasing a sub-storage writes nothing back.
    ~Storage() override
    {
        // A direct-mode root writes its changes back as it goes.
        if (s_ == root_ && backing_->bytes && backing_->direct && writable_)
            Commit(0);
        cf_release(s_);
        cf_release(root_);
        --live;
    }

    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        *out = nullptr;
        if (!(iid == IID_IUnknown) && !(iid == IID_IStorage))
            return hr(OLE_E_NOINTERFACE);
        AddRef();
        *out = this;
        return 0;
    }
    HRESULT CreateStream(const char *name, uint32_t, IStream **out) override
    {
        *out = nullptr;
        if (!writable_)
            return hr(OLE_STG_E_ACCESSDENIED);
        cf_stream *s = cf_stream_create(s_, name);
        if (!s)
            return hr(OLE_STG_E_FILEALREADYEXISTS);
        return wrap(s, out);
    }
    HRESULT OpenStream(const char *name, uint32_t, IStream **out) override
    {
        *out = nullptr;
        cf_stream *s = cf_stream_open(s_, name);
        if (!s)
            return hr(OLE_STG_E_FILENOTFOUND);
        return wrap(s, out);
    }
    HRESULT CreateStorage(const char *name, uint32_t mode, IStorage **out) override
    {
        *out = nullptr;
        if (!writable_)
            return hr(OLE_STG_E_ACCESSDENIED);
        cf_storage *s = cf_storage_create(s_, name);
        if (!s)
            return hr(OLE_STG_E_FILEALREADYEXISTS);
        return wrap(s, mode, out);
    }
    HRESULT OpenStorage(const char *name, uint32_t mode, IStorage **out) override
    {
        *out = nullptr;
        cf_storage *s = cf_storage_open(s_, name);
        if (!s)
            return hr(OLE_STG_E_FILENOTFOUND);
        return wrap(s, mode, out);
    }
    // The copy runs between two compound file handles, so the destination must be a Storage of
    // this class; null or another implementation is refused. The copy is not committed here: that
    // is left to the caller, as load_compound_file does.
    HRESULT CopyTo(IStorage *destination) override
    {
        auto *to = dynamic_cast<Storage *>(destination);
        if (!to)
            return hr(OLE_E_INVALIDARG);
        return cf_copy_to(s_, to->s_) == 0 ? 0 : hr(OLE_STG_E_ACCESSDENIED);
    }
    // Called on a sub-storage, this still commits the whole compound file, with the changes made
    // through its other storages. On a read-only storage it does nothing and succeeds.
    HRESULT Commit(uint32_t) override
    {
        if (!writable_)
            return 0;
        if (backing_->bytes)
            return write_back(root_, backing_->bytes);
        return cf_commit(root_) == 0 ? 0 : hr(OLE_STG_E_MEDIUMFULL);
    }
    // A root on a file reads its file again; a storage on lock bytes keeps no older image to
    // go back to.
    HRESULT Revert() override
    {
        if (s_ != root_ || backing_->bytes)
            return hr(OLE_STG_E_INVALIDFUNCTION);
        return cf_revert(root_) == 0 ? 0 : hr(OLE_STG_E_ACCESSDENIED);
    }
    HRESULT DestroyElement(const char *name) override
    {
        if (!writable_)
            return hr(OLE_STG_E_ACCESSDENIED);
        return cf_destroy_element(s_, name) == 0 ? 0 : hr(OLE_STG_E_FILENOTFOUND);
    }
    HRESULT SetClass(const CLSID &clsid) override
    {
        uint8_t bytes[16];
        ole_guid_bytes::put(clsid, bytes);
        return cf_set_class(s_, bytes) == 0 ? 0 : hr(OLE_STG_E_ACCESSDENIED);
    }
    HRESULT GetClass(CLSID *clsid) override
    {
        uint8_t bytes[16];
        cf_get_class(s_, bytes);
        *clsid = ole_guid_bytes::get(bytes);
        return 0;
    }
    // For walking the elements by index from 0. The end is told by S_FALSE, which is not negative,
    // so a loop must stop on any result but 0.
    HRESULT Element(uint32_t index, char *name, uint32_t capacity, uint32_t *type) override
    {
        int is_storage = 0;
        if (cf_element(s_, index, name, capacity, &is_storage) != 0)
            return hr(OLE_S_FALSE);
        if (type)
            *type = is_storage ? STGTY_STORAGE : STGTY_STREAM;
        return 0;
    }
    uint32_t Mode() override { return mode_; }

private:
    // Takes over s in both outcomes: the Stream keeps it, or it is released here when there is no
    // memory for one.
    HRESULT wrap(cf_stream *s, IStream **out)
    {
        *out = new (std::nothrow) Stream(s);
        if (*out)
            return 0;
        cf_stream_release(s);
        return hr(OLE_E_OUTOFMEMORY);
    }
    // The new storage inherits writable_ from its parent whatever mode asks for; mode is only kept
    // for Mode() to answer.
    HRESULT wrap(cf_storage *s, uint32_t mode, IStorage **out)
    {
        *out = new (std::nothrow) Storage(s, root_, backing_, writable_, mode);
        if (*out)
            return 0;
        cf_release(s);
        return hr(OLE_E_OUTOFMEMORY);
    }

    cf_storage *s_;
    cf_storage *root_;
    std::shared_ptr<Backing> backing_;
    bool writable_;
    uint32_t mode_;
};

// Makes the root Storage for a handle just created or opened, and takes over s even when it fails.
// The low two bits of mode decide writing: 0x12 leaves 2 and is writable, 0x10 leaves 0 and is
// read-only. A null bytes means that commits go to the compound file itself.
HRESULT root_on(cf_storage *s, ILockBytes *bytes, uint32_t mode, IStorage **out)
{
    *out = nullptr;
    if (!s)
        return hr(OLE_E_OUTOFMEMORY);
    std::shared_ptr<Backing> backing(new (std::nothrow) Backing);
    Storage *stg = backing ? new (std::nothrow) Storage(s, s, backing, (mode & 0x3) != 0, mode) : nullptr;
    if (!stg) {
        cf_release(s);
        return hr(OLE_E_OUTOFMEMORY);
    }
    // The storage's own handle: Storage took one reference on the root besides s itself.
    if (bytes) {
        // Done only once the Storage exists, so the failure path above leaves the caller's lock
        // bytes untouched. The reference matches the Release in ~Backing.
        bytes->AddRef();
        backing->bytes = bytes;
        backing->direct = !(mode & STGM_TRANSACTED);
    }
    *out = stg;
    return 0;
}

}  // namespace

// A null memory gets a new empty block that grows as it is written.
HRESULT CreateILockBytesOnHGlobal(HGLOBAL memory, int32_t delete_on_release, ILockBytes **out)
{
    *out = nullptr;
    const bool made = !memory;
    if (made && !(memory = GlobalAlloc(GMEM_MOVEABLE, 0)))
        return hr(OLE_E_OUTOFMEMORY);
    // A block made here and not deleted on release is the caller's, through
    // GetHGlobalFromILockBytes, once the bytes object is gone.
    auto *bytes = new (std::nothrow) GlobalBytes(memory, delete_on_release != 0);
    // On failure only a block made here is freed; one passed in remains the caller's.
    if (!bytes) {
        if (made)
            GlobalFree(memory);
        return hr(OLE_E_OUTOFMEMORY);
    }
    *out = bytes;
    return 0;
}

// Works only for lock bytes made by CreateILockBytesOnHGlobal. The handle is lent: if the bytes
// object was told to delete its block, the handle dies with it.
HRESULT GetHGlobalFromILockBytes(ILockBytes *bytes, HGLOBAL *out)
{
    auto *global = dynamic_cast<GlobalBytes *>(bytes);
    *out = global ? global->memory() : nullptr;
    return global ? 0 : hr(OLE_E_INVALIDARG);
}

HRESULT StgIsStorageILockBytes(ILockBytes *bytes)
{
    if (!bytes)
        return hr(OLE_E_INVALIDARG);
    uint8_t head[512];
    uint32_t read = 0;
    // The count really read is passed on, as these bytes may be shorter than a header.
    // cf_is_compound_memory answers 0 for yes, and S_FALSE is this function's plain no.
    if (bytes->ReadAt(0, head, sizeof head, &read) >= 0)
        return cf_is_compound_memory(head, read) == 0 ? 0 : hr(OLE_S_FALSE);
    // Bytes that refuse a read of a whole header may still be there, only too few for one.
    const HRESULT r = bytes->ReadAt(0, head, 8, &read);
    return r < 0 ? r : hr(OLE_S_FALSE);
}

HRESULT StgCreateDocfileOnILockBytes(ILockBytes *bytes, uint32_t mode, uint32_t, IStorage **out)
{
    *out = nullptr;
    if (!bytes)
        return hr(OLE_E_INVALIDARG);
    IStorage *stg = nullptr;
    // Read and write access is added whatever the caller asked, because the new file must be
    // written at once.
    HRESULT r = root_on(cf_create_memory(), bytes, mode | STGM_READWRITE, &stg);
    // The first commit puts an empty compound file into the lock bytes, so they can be opened as a
    // storage even if the caller adds nothing.
    if (r >= 0 && (r = stg->Commit(0)) < 0) {
        stg->Release();
        return r;
    }
    *out = stg;
    return r;
}

HRESULT StgOpenStorageOnILockBytes(ILockBytes *bytes, IStorage *, uint32_t mode, void *, uint32_t, IStorage **out)
{
    *out = nullptr;
    if (!bytes)
        return hr(OLE_E_INVALIDARG);
    std::vector<uint8_t> image;
    try {
        ole_statstg st{};
        // A size of all ones, in 32 or 64 bits, is taken as not known, as is a failed Stat; both
        // lead to reading by sectors.
        const bool known = bytes->Stat(&st, 1) >= 0 && st.size != 0xFFFFFFFFu && st.size != ~uint64_t(0);
        if (known) {
            image.resize(st.size);
            uint32_t read = 0;
            // A short read is a failure here, since part of an image is no compound file. An empty
            // image skips the read and is turned down by the header check below.
            if (!image.empty() && (bytes->ReadAt(0, image.data(), uint32_t(image.size()), &read) < 0 || read != image.size()))
                return hr(OLE_STG_E_READFAULT);
        } else {
            // Lock bytes that do not know their size answer a read past their end with a failure.
            for (uint64_t at = 0;; at += 512) {
                uint8_t sector[512];
                uint32_t read = 0;
                // A failure ends the image instead of the call. Bytes 1300 long come as 512, 512
                // and 276, and the short last sector stops the loop without another read.
                if (bytes->ReadAt(at, sector, sizeof sector, &read) < 0 || read == 0)
                    break;
                image.insert(image.end(), sector, sector + read);
                if (read < sizeof sector)
                    break;
            }
        }
    } catch (const std::bad_alloc &) {
        return hr(OLE_E_OUTOFMEMORY);
    }
    if (cf_is_compound_memory(image.data(), image.size()) != 0)
        return hr(OLE_STG_E_INVALIDHEADER);
    cf_storage *s = cf_open_memory(image.data(), image.size(), (mode & 0x3) != 0);
    if (!s)
        return hr(OLE_STG_E_INVALIDHEADER);
    // Opened read-only, the storage is given no lock bytes, so nothing can be written back to
    // them.
    return root_on(s, (mode & 0x3) ? bytes : nullptr, mode, out);
}

HRESULT StgCreateDocfile(const char *name, uint32_t mode, uint32_t, IStorage **out)
{
    *out = nullptr;
    // Without a name the storage lives in a temporary file. Unlike the lock bytes version, nothing
    // is committed before it is handed out.
    cf_storage *s = name ? cf_create(name, 0) : cf_create_temporary();
    if (!s)
        return hr(OLE_STG_E_ACCESSDENIED);
    return root_on(s, nullptr, mode | STGM_READWRITE, out);
}

HRESULT StgOpenStorage(const char *name, IStorage *, uint32_t mode, void *, uint32_t, IStorage **out)
{
    *out = nullptr;
    if (!name)
        return hr(OLE_E_INVALIDARG);
    // This answer comes before the file is opened, so a file that is there but is no compound file
    // is reported like a missing one.
    if (cf_is_compound(name) != 0)
        return hr(OLE_STG_E_FILENOTFOUND);
    cf_storage *s = cf_open(name, (mode & 0x3) != 0);
    if (!s)
        return hr(OLE_STG_E_INVALIDHEADER);
    return root_on(s, nullptr, mode, out);
}

HRESULT ReadClassStg(IStorage *storage, CLSID *out)
{
    *out = CLSID{};
    if (!storage)
        return hr(OLE_E_INVALIDARG);
    return storage->GetClass(out);
}

HRESULT WriteClassStg(IStorage *storage, const GUID &clsid)
{
    return storage ? storage->SetClass(clsid) : hr(OLE_E_INVALIDARG);
}

int32_t ole_standin_live_objects(void)
{
    return live + win_ole_stored_objects_alive();
}

namespace {

// The name last given to OleCreateFromFile or OleCreateLinkToFile, kept even when the call failed
// and empty after a null name. The pointer ole_standin_last_file gives out holds only until the
// next such call.
std::string last_file;

}  // namespace

HRESULT OleLoad(IStorage *storage, const IID &iid, void *, void **out)
{
    return win_ole_load_stored(storage, iid, out);
}

int32_t OleIsRunning(IOleObject *)
{
    return 0;
}

// Draws from the presentation kept with the object, so no server program is started for it.
HRESULT OleDraw(IOleObject *object, uint32_t aspect, win_dc *dc, const int32_t bounds[4])
{
    if (!object)
        return hr(OLE_E_INVALIDARG);
    uint32_t size = 0;
    const uint8_t *presentation = ole_object_presentation(object, &size);
    return win_ole_draw_presentation(presentation, size, aspect, dc, bounds);
}

namespace {

// A compound file is its class's object: one of a class this machine registered (of `wanted`
// when one is asked) is copied into the storage whole and loaded there.
HRESULT load_compound_file(const char *file, const GUID *wanted, IStorage *storage, void **out)
{
    IStorage *source = nullptr;
    // Mode 0x10 has its low two bits clear, so the source file is opened read-only and cannot be
    // changed by the copy.
    if (!storage || !file || StgOpenStorage(file, nullptr, 0x10, nullptr, 0, &source) < 0)
        return hr(OLE_CO_E_APPNOTFOUND);
    GUID clsid{}, treated{};
    ole_class cls;
    HRESULT r = ReadClassStg(source, &clsid);
    CoGetTreatAsClass(clsid, &treated);
    // The class stored in the file is compared with wanted, but the class it is treated as is the
    // one that must be registered. A file without a class is refused.
    if (r < 0 || clsid == GUID{} || (wanted && !(clsid == *wanted)) || !ole_class_find(treated, &cls))
        r = hr(OLE_CO_E_APPNOTFOUND);
    if (r >= 0)
        r = source->CopyTo(storage);
    source->Release();
    // The copy is committed before the object is loaded from it, so it stays in the storage even
    // if the load then fails.
    if (r >= 0)
        r = storage->Commit(0);
    return r < 0 ? r : OleLoad(storage, IID_IOleObject, nullptr, out);
}

// Runs the class's server program as "<LocalServer32> -Embedding <file>" and waits, at most a
// minute, for it to end: a server so started writes a new object of its class into the file,
// as a compound file, and ends with status 0.
HRESULT run_server_for_new_object(const std::string &command, const std::string &file)
{
    // Words are split at spaces alone, and quotes have no special meaning. Runs of spaces give no
    // empty words: "/opt/s  -x" becomes "/opt/s" and "-x". The min handles the last word, where
    // find meets no further space.
    std::vector<std::string> words;
    for (size_t at = 0; at < command.size();) {
        const size_t end = std::min(command.find(' ', at), command.size());
        if (end > at)
            words.push_back(command.substr(at, end - at));
        at = end + 1;
    }
    // Checked before the fork, so that a program that cannot be run is told apart from one that
    // ran and failed. The first word must be a path, as neither access nor execv searches PATH.
    if (words.empty() || ::access(words[0].c_str(), X_OK) != 0)
        return hr(OLE_CO_E_APPNOTFOUND);
    words.push_back("-Embedding");
    words.push_back(file);
    // These pointers lead into the strings of words, so no word may be added after this point: a
    // growing vector could move them.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return hr(OLE_CO_E_SERVER_EXEC_FAILURE);
    // The arguments are ready before the fork, so the child only has to call execv. If that fails,
    // _exit leaves without running the parent's exit handlers or flushing its copied buffers, and
    // 127 reaches the parent as a failure.
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    pid_t ended = 0;
    // waitpid gives 0 while the program runs; the child's id or an error ends the loop. With 10 ms
    // between looks, 6000 rounds make the minute.
    for (int waited = 0; (ended = ::waitpid(child, &status, WNOHANG)) == 0; ++waited) {
        // After the kill, the blocking waitpid collects the child so that it does not stay behind
        // as a zombie.
        if (waited == 6000) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return hr(OLE_CO_E_SERVER_EXEC_FAILURE);
        }
        ::usleep(10000);
    }
    // A program that reaps its children itself leaves no status here: the file then tells.
    if (ended == child && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        return hr(OLE_CO_E_SERVER_EXEC_FAILURE);
    return 0;
}

}  // namespace

// Makes a new object by having the class's server write it to a temporary file, which is then
// copied into storage and loaded. The checks come first, so no program is started for an unknown
// class, a class without a server or a null storage.
HRESULT OleCreate(const GUID &clsid, IStorage *storage, void **out)
{
    *out = nullptr;
    GUID treated{};
    CoGetTreatAsClass(clsid, &treated);
    ole_class cls;
    if (clsid == GUID{} || !ole_class_find(treated, &cls))
        return hr(OLE_REGDB_E_CLASSNOTREG);
    if (cls.server.empty())
        return hr(OLE_CO_E_APPNOTFOUND);
    if (!storage)
        return hr(OLE_E_INVALIDARG);
    const char *tmp = std::getenv("TMPDIR");
    // mkstemp replaces the X letters in place, so from then on the string holds the real name. An
    // empty TMPDIR counts as unset.
    std::string file = std::string(tmp && *tmp ? tmp : "/tmp") + "/oleXXXXXX";
    const int fd = ::mkstemp(file.data());
    if (fd < 0)
        return hr(OLE_CO_E_SERVER_EXEC_FAILURE);
    ::close(fd);
    HRESULT r = run_server_for_new_object(cls.server, file);
    // The server was started for the treated class, so the file must carry that class and not the
    // one first asked for.
    if (r >= 0)
        r = load_compound_file(file.c_str(), &treated, storage, out);
    ::unlink(file.c_str());
    return r;
}

HRESULT OleCreateFromFile(const char *file, IStorage *storage, void **out)
{
    *out = nullptr;
    last_file = file ? file : "";
    // Any file but a compound file of a registered class needs its server.
    return load_compound_file(file, nullptr, storage, out);
}

// No link is made: the name is noted for ole_standin_last_file and the call fails for any file.
HRESULT OleCreateLinkToFile(const char *file, IStorage *, void **out)
{
    *out = nullptr;
    last_file = file ? file : "";
    return hr(OLE_CO_E_APPNOTFOUND);
}

const char *ole_standin_last_file(void)
{
    return last_file.c_str();
}

HRESULT OleSave(IOleObject *object, IStorage *storage, int32_t same_as_load)
{
    IStorage *own = win_ole_stored_storage(object);
    if (!own || !storage)
        return hr(OLE_E_INVALIDARG);
    // An object's data already lies in the storage it was loaded from, so there is nothing to
    // copy. For another storage the copy below is left uncommitted, and the caller commits it.
    if (same_as_load || own == storage)
        return 0;
    return own->CopyTo(storage);
}
