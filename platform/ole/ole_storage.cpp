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

#include <sys/wait.h>
#include <unistd.h>

#include "com_counted.h"
#include "ole_classes.h"
#include "compound_file.h"
#include "win_dc.h"
#include "win_metafile.h"

namespace {

int32_t live = 0;

HRESULT hr(uint32_t code)
{
    return HRESULT(code);
}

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
        g.Data1 = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
        g.Data2 = uint16_t(in[4] | in[5] << 8);
        g.Data3 = uint16_t(in[6] | in[7] << 8);
        std::memcpy(g.Data4, in + 8, 8);
        return g;
    }
};

}  // namespace

struct ole_global {
    std::vector<uint8_t> bytes;
    int32_t locks = 0;
};

const IID OLE_IID_LOCKBYTES{0x0000000A, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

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
    ++memory->locks;
    // A block of no bytes still locks to a pointer, as a movable block of size 0 does not.
    return memory->bytes.empty() ? nullptr : memory->bytes.data();
}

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
    HRESULT ReadAt(uint64_t offset, void *buffer, uint32_t count, uint32_t *read) override
    {
        if (read)
            *read = 0;
        const std::vector<uint8_t> &b = memory_->bytes;
        if (offset >= b.size())
            return 0;
        const size_t n = std::min<uint64_t>(count, b.size() - offset);
        std::memcpy(buffer, b.data() + offset, n);
        if (read)
            *read = uint32_t(n);
        return 0;
    }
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
    ILockBytes *bytes = nullptr;
    bool direct = false;
    ~Backing()
    {
        if (bytes)
            bytes->Release();
    }
};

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
    return r < 0 ? r : written == size ? 0 : hr(OLE_STG_E_MEDIUMFULL);
}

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
        if (size > uint64_t(INT64_MAX))
            return hr(OLE_E_INVALIDARG);
        return cf_stream_set_size(s_, int64_t(size)) == 0 ? 0 : hr(OLE_STG_E_ACCESSDENIED);
    }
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

class Storage final : public com_counted<IStorage> {
public:
    Storage(cf_storage *s, cf_storage *root, std::shared_ptr<Backing> backing, bool writable, uint32_t mode)
        : s_(s), root_(root), backing_(std::move(backing)), writable_(writable), mode_(mode)
    {
        cf_addref(root_);
        ++live;
    }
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
    HRESULT CopyTo(IStorage *destination) override
    {
        auto *to = dynamic_cast<Storage *>(destination);
        if (!to)
            return hr(OLE_E_INVALIDARG);
        return cf_copy_to(s_, to->s_) == 0 ? 0 : hr(OLE_STG_E_ACCESSDENIED);
    }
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
    HRESULT wrap(cf_stream *s, IStream **out)
    {
        *out = new (std::nothrow) Stream(s);
        if (*out)
            return 0;
        cf_stream_release(s);
        return hr(OLE_E_OUTOFMEMORY);
    }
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
        bytes->AddRef();
        backing->bytes = bytes;
        backing->direct = !(mode & STGM_TRANSACTED);
    }
    *out = stg;
    return 0;
}

}  // namespace

HRESULT CreateILockBytesOnHGlobal(HGLOBAL memory, int32_t delete_on_release, ILockBytes **out)
{
    *out = nullptr;
    const bool made = !memory;
    if (made && !(memory = GlobalAlloc(GMEM_MOVEABLE, 0)))
        return hr(OLE_E_OUTOFMEMORY);
    // A block made here and not deleted on release is the caller's, through
    // GetHGlobalFromILockBytes, once the bytes object is gone.
    auto *bytes = new (std::nothrow) GlobalBytes(memory, delete_on_release != 0);
    if (!bytes) {
        if (made)
            GlobalFree(memory);
        return hr(OLE_E_OUTOFMEMORY);
    }
    *out = bytes;
    return 0;
}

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
    HRESULT r = root_on(cf_create_memory(), bytes, mode | STGM_READWRITE, &stg);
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
        const bool known = bytes->Stat(&st, 1) >= 0 && st.size != 0xFFFFFFFFu && st.size != ~uint64_t(0);
        if (known) {
            image.resize(st.size);
            uint32_t read = 0;
            if (!image.empty() && (bytes->ReadAt(0, image.data(), uint32_t(image.size()), &read) < 0 || read != image.size()))
                return hr(OLE_STG_E_READFAULT);
        } else {
            // Lock bytes that do not know their size answer a read past their end with a failure.
            for (uint64_t at = 0;; at += 512) {
                uint8_t sector[512];
                uint32_t read = 0;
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
    return root_on(s, (mode & 0x3) ? bytes : nullptr, mode, out);
}

HRESULT StgCreateDocfile(const char *name, uint32_t mode, uint32_t, IStorage **out)
{
    *out = nullptr;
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
    return live;
}

namespace {

int32_t link_updates = 0;
std::string last_file;

uint32_t word_at(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The aspect and extent a presentation stream's header gives: clipboard format (-1 and a
// number, or a counted name), target device (its size counts itself), aspect, index, advise
// flags, a reserved word, width and height.
bool presentation_extent(const std::vector<uint8_t> &p, uint32_t *aspect, int32_t size[2])
{
    uint64_t at = 0;
    auto word = [&](uint32_t *out) {
        if (at + 4 > p.size())
            return false;
        *out = word_at(p.data() + at);
        at += 4;
        return true;
    };
    uint32_t first = 0, skip = 0, device = 0, w = 0, h = 0;
    if (!word(&first))
        return false;
    if (first == 0xFFFFFFFFu || first == 0xFFFFFFFEu) {
        if (!word(&skip))
            return false;
    } else if (first > p.size() - at) {
        return false;
    } else {
        at += first;
    }
    if (!word(&device) || (device != 0 && (device < 4 || device - 4 > p.size() - at)))
        return false;
    at += device ? device - 4 : 0;
    if (!word(aspect) || !word(&skip) || !word(&skip) || !word(&skip) || !word(&w) || !word(&h))
        return false;
    size[0] = int32_t(w);
    size[1] = int32_t(h);
    return true;
}

bool read_stream(IStorage *storage, const char *name, std::vector<uint8_t> *out, HRESULT *failure);

// Starts the class's server program (its command line: the program, then its arguments, split
// at blanks) with "-Embedding", as its own process that this one does not wait for.
HRESULT ole_start_server(const char *command)
{
    std::vector<std::string> words;
    for (const char *p = command; p && *p;) {
        while (*p == ' ')
            ++p;
        const char *end = p;
        while (*end && *end != ' ')
            ++end;
        if (end > p)
            words.emplace_back(p, end);
        p = end;
    }
    if (words.empty() || access(words[0].c_str(), X_OK) != 0)
        return hr(OLE_CO_E_APPNOTFOUND);
    words.emplace_back("-Embedding");
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t first = fork();
    if (first < 0)
        return hr(OLE_CO_E_APPNOTFOUND);
    if (first == 0) {
        // The server outlives this program's windows: a grandchild, so that no one waits.
        setsid();
        if (fork() == 0)
            execv(argv[0], argv.data());
        _exit(0);
    }
    int status = 0;
    waitpid(first, &status, 0);
    return 0;
}

class StaticObject final : public com_counted<IOleObject, IOleLink> {
public:
    StaticObject(IStorage *storage, const GUID &clsid, std::vector<uint8_t> presentation, bool link,
                 uint32_t update_option, bool has_source, bool registered, ole_class cls)
        : storage_(storage), clsid_(clsid), presentation_(std::move(presentation)), link_(link),
          update_option_(update_option), has_source_(has_source), registered_(registered), class_(std::move(cls))
    {
        storage_->AddRef();
        ++live;
    }
    ~StaticObject() override
    {
        storage_->Release();
        --live;
    }
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IOleObject)
            *out = static_cast<IOleObject *>(this);
        else if (link_ && iid == IID_IOleLink)
            *out = static_cast<IOleLink *>(this);
        else
            return hr(OLE_E_NOINTERFACE);
        AddRef();
        return 0;
    }
    HRESULT SetHostNames(const char *, const char *) override { return 0; }
    // An object of a registered class is its server's to show; a verb starts the server
    // program the class names, and no server program here means none to start.
    HRESULT DoVerb(int32_t verb, const void *, IOleClientSite *, int32_t, win_window *, const win_ole_rect *) override
    {
        if (!registered_)
            return OLE_E_STATIC;
        if (verb >= 0 && std::none_of(class_.verbs.begin(), class_.verbs.end(),
                                      [&](const ole_class_verb &v) { return v.number == verb; }))
            return hr(OLE_OLEOBJ_E_INVALIDVERB);
        return ole_start_server(class_.server.c_str());
    }
    // The verbs the class registered; a static object offers none.
    HRESULT Verbs(std::vector<win_ole_verb> *out) override
    {
        out->clear();
        if (registered_)
            for (const ole_class_verb &v : class_.verbs)
                out->push_back({v.number, v.text, v.menu_flags, v.attributes});
        return 0;
    }
    bool registered() const { return registered_; }
    HRESULT GetUserClassID(CLSID *out) override
    {
        *out = clsid_;
        return 0;
    }
    HRESULT Close(uint32_t) override { return 0; }
    const uint8_t *presentation(uint32_t *size) const
    {
        *size = uint32_t(presentation_.size());
        return presentation_.empty() ? nullptr : presentation_.data();
    }
    // The extent is the cached presentation's, which no one redraws here.
    HRESULT SetExtent(uint32_t, int32_t, int32_t) override { return OLE_E_STATIC; }
    HRESULT GetExtent(uint32_t aspect, int32_t *width, int32_t *height) override
    {
        uint32_t cached = 0;
        int32_t size[2] = {0, 0};
        if (!presentation_extent(presentation_, &cached, size) || cached != aspect) {
            *width = *height = 0;
            return hr(OLE_E_BLANK);
        }
        *width = size[0];
        *height = size[1];
        return 0;
    }
    HRESULT GetUserType(uint32_t which, char *buffer, uint32_t capacity) override
    {
        if (buffer && capacity)
            buffer[0] = 0;
        const std::string &named = which == 2 && !class_.short_type.empty() ? class_.short_type : class_.user_type;
        if (registered_ && !named.empty() && buffer && capacity) {
            std::snprintf(buffer, capacity, "%s", named.c_str());
            return 0;
        }
        // A class this machine does not know: the type the object's own program wrote beside
        // it names it all the same.
        std::vector<uint8_t> compobj;
        HRESULT failure = 0;
        if (!read_stream(storage_, "\001CompObj", &compobj, &failure) ||
            ole_compobj_user_type(compobj.data(), uint32_t(compobj.size()), buffer, capacity) == 0)
            return hr(OLE_REGDB_E_CLASSNOTREG);
        return 0;
    }
    HRESULT Update() override { return 0; }
    HRESULT GetMiscStatus(uint32_t, uint32_t *status) override
    {
        *status = 0;
        return 0;
    }
    // The link.
    HRESULT SetUpdateOptions(uint32_t options) override
    {
        if (options != 1 && options != 2)
            return hr(OLE_E_INVALIDARG);
        update_option_ = options;
        return 0;
    }
    HRESULT GetUpdateOptions(uint32_t *options) override
    {
        *options = update_option_;
        return 0;
    }
    HRESULT SetSourceDisplayName(const char *name) override
    {
        source_ = name ? name : "";
        has_source_ = name != nullptr;
        return 0;
    }
    HRESULT GetSourceDisplayName(std::string *out) override
    {
        if (!has_source_)
            return hr(OLE_E_FAIL);
        *out = source_;
        return 0;
    }
    // Of the object and of its link: nothing tells whether the source changed.
    HRESULT IsUpToDate() override { return 1; }
    HRESULT Update(void *) override
    {
        ++link_updates;
        return 0;
    }
    IStorage *storage() const { return storage_; }

private:
    IStorage *storage_;
    GUID clsid_;
    std::vector<uint8_t> presentation_;
    bool link_;
    uint32_t update_option_;
    bool has_source_;
    std::string source_;
    bool registered_;
    ole_class class_;
};

bool read_stream(IStorage *storage, const char *name, std::vector<uint8_t> *out, HRESULT *failure)
{
    IStream *s = nullptr;
    if (storage->OpenStream(name, 0x10, &s) < 0)
        return false;
    uint64_t size = 0;
    s->Size(&size);
    try {
        out->resize(size);
    } catch (const std::bad_alloc &) {
        s->Release();
        *failure = hr(OLE_E_OUTOFMEMORY);
        return false;
    }
    uint32_t read = 0;
    if (!out->empty())
        s->Read(out->data(), uint32_t(out->size()), &read);
    out->resize(read);
    s->Release();
    return true;
}

}  // namespace

int32_t ole_link_stream_read(const uint8_t *bytes, uint32_t size, uint32_t *update_option, int32_t *has_source)
{
    *update_option = 0;
    *has_source = 0;
    if (!bytes || size < 20 || !(word_at(bytes + 4) & 1))
        return 1;
    *update_option = word_at(bytes + 8);
    uint64_t at = 16;
    uint32_t absolute = 0;
    for (int moniker = 0; moniker < 3; moniker++) {
        if (at + 4 > size)
            return moniker == 0 ? 1 : 0;  // later monikers may be left off
        const uint32_t length = word_at(bytes + at);
        at += 4;
        if (length > size - at)
            return 1;
        at += length;
        absolute = length;
    }
    *has_source = absolute > 0 ? 1 : 0;
    return 0;
}

uint32_t ole_compobj_user_type(const uint8_t *bytes, uint32_t size, char *buffer, uint32_t capacity)
{
    if (buffer && capacity)
        buffer[0] = 0;
    // A 28-byte header, then the user type as a length (its terminating null counted) and
    // its characters.
    if (!bytes || !buffer || capacity == 0 || size < 32)
        return 0;
    const uint32_t length = word_at(bytes + 28);
    if (length == 0 || length > size - 32)
        return 0;
    uint32_t n = 0;
    while (n < length && n + 1 < capacity && bytes[32 + n])
        ++n;
    std::memcpy(buffer, bytes + 32, n);
    buffer[n] = 0;
    return n;
}

int32_t ole_standin_link_updates(void)
{
    return link_updates;
}

HRESULT OleLoad(IStorage *storage, const IID &iid, void *, void **out)
{
    *out = nullptr;
    if (!storage)
        return hr(OLE_E_INVALIDARG);
    GUID clsid{};
    HRESULT r = ReadClassStg(storage, &clsid);
    if (r < 0)
        return r;
    // A class another stands in for is loaded as that other one.
    GUID treated{};
    CoGetTreatAsClass(clsid, &treated);
    ole_class cls;
    const bool registered = !(clsid == GUID{}) && ole_class_find(treated, &cls);
    if (registered)
        clsid = treated;
    HRESULT failure = 0;
    std::vector<uint8_t> presentation, link;
    read_stream(storage, "\x02OlePres000", &presentation, &failure);
    read_stream(storage, "\x01Ole", &link, &failure);
    if (failure < 0)
        return failure;
    uint32_t option = 0;
    int32_t has_source = 0;
    const bool linked = ole_link_stream_read(link.data(), uint32_t(link.size()), &option, &has_source) == 0;
    auto *object = new (std::nothrow)
        StaticObject(storage, clsid, std::move(presentation), linked, option, has_source != 0, registered,
                     std::move(cls));
    if (!object)
        return hr(OLE_E_OUTOFMEMORY);
    r = object->QueryInterface(iid, out);
    static_cast<IOleObject *>(object)->Release();
    return r;
}

const uint8_t *ole_object_presentation(IOleObject *object, uint32_t *size)
{
    *size = 0;
    auto *o = dynamic_cast<StaticObject *>(object);
    return o ? o->presentation(size) : nullptr;
}

int32_t OleIsRunning(IOleObject *)
{
    return 0;
}

namespace {

// The bitmap a presentation stream holds: its header, palette and rows, each checked against
// the stream's size.
struct Dib {
    int32_t width = 0, height = 0;  // height below 0: rows top down
    uint32_t bits = 0, stride = 0;
    const uint8_t *palette = nullptr;
    uint32_t colours = 0;
    const uint8_t *rows = nullptr;
};

bool presentation_dib(const uint8_t *p, uint32_t size, uint32_t aspect, Dib *out)
{
    uint64_t at = 0;
    auto word = [&](uint32_t *v) {
        if (at + 4 > size)
            return false;
        *v = word_at(p + at);
        at += 4;
        return true;
    };
    uint32_t marker = 0, format = 0, device = 0, cached = 0, skip = 0, length = 0;
    if (!p || !word(&marker) || marker != 0xFFFFFFFFu || !word(&format) || format != 8)
        return false;
    if (!word(&device) || device < 4 || device - 4 > size - at)
        return false;
    at += device - 4;
    if (!word(&cached) || cached != aspect)
        return false;
    for (int i = 0; i < 5; i++)  // index, advise flags, reserved, width, height
        if (!word(&skip))
            return false;
    if (!word(&length) || length < 40 || length > size - at)
        return false;
    const uint8_t *dib = p + at;
    const uint32_t header = word_at(dib);
    const int32_t w = int32_t(word_at(dib + 4)), h = int32_t(word_at(dib + 8));
    const uint32_t bits = uint32_t(dib[14] | dib[15] << 8), compression = word_at(dib + 16);
    uint32_t colours = word_at(dib + 32);
    if (header < 40 || header > length || w <= 0 || h == 0 || w > 0x8000 || h > 0x8000 || h < -0x8000)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    if (compression != 0 && !(compression == 3 && bits == 32))
        return false;
    if (bits <= 8 && (colours == 0 || colours > (1u << bits)))
        colours = 1u << bits;
    if (bits > 8)
        colours = 0;
    const uint64_t palette = uint64_t(header) + (compression == 3 && header == 40 ? 12 : 0);
    const uint64_t stride = (uint64_t(w) * bits + 31) / 32 * 4;
    const uint64_t rows = palette + 4ull * colours;
    if (rows + stride * uint64_t(h < 0 ? -int64_t(h) : h) > length)
        return false;
    *out = Dib{w, h, bits, uint32_t(stride), dib + palette, colours, dib + rows};
    return true;
}

// The metafile a presentation stream of format 3 holds for the aspect: its bits and their
// size, checked against the stream's.
bool presentation_metafile(const uint8_t *p, uint32_t size, uint32_t aspect, const uint8_t **bits, uint32_t *length)
{
    uint64_t at = 0;
    auto word = [&](uint32_t *v) {
        if (at + 4 > size)
            return false;
        *v = word_at(p + at);
        at += 4;
        return true;
    };
    uint32_t marker = 0, format = 0, device = 0, cached = 0, skip = 0;
    if (!p || !word(&marker) || marker != 0xFFFFFFFFu || !word(&format) || format != 3)
        return false;
    if (!word(&device) || device < 4 || device - 4 > size - at)
        return false;
    at += device - 4;
    if (!word(&cached) || cached != aspect)
        return false;
    for (int i = 0; i < 5; i++)  // index, advise flags, reserved, width, height
        if (!word(&skip))
            return false;
    if (!word(length) || *length > size - at)
        return false;
    *bits = p + at;
    return true;
}

uint32_t dib_pixel(const Dib &d, int32_t x, int32_t y)
{
    const int32_t rows = d.height < 0 ? -d.height : d.height;
    const uint8_t *row = d.rows + uint64_t(d.height < 0 ? y : rows - 1 - y) * d.stride;
    uint32_t index = 0;
    switch (d.bits) {
    case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
    case 4: index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF; break;
    case 8: index = row[x]; break;
    // Pixels and palette entries are blue, green, red; a colour reference is 0x00BBGGRR.
    case 24: return uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2];
    default: return uint32_t(row[4 * x]) << 16 | uint32_t(row[4 * x + 1]) << 8 | row[4 * x + 2];
    }
    if (index >= d.colours)
        return 0;
    const uint8_t *c = d.palette + 4 * index;
    return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
}

}  // namespace

HRESULT OleDraw(IOleObject *object, uint32_t aspect, win_dc *dc, const int32_t bounds[4])
{
    if (!object || !dc || !bounds)
        return hr(OLE_E_INVALIDARG);
    uint32_t size = 0;
    const uint8_t *presentation = ole_object_presentation(object, &size);
    const uint8_t *bits = nullptr;
    uint32_t length = 0;
    if (presentation_metafile(presentation, size, aspect, &bits, &length)) {
        win_metafile *mf = win_metafile_from_bits(bits, length);
        if (!mf)
            return hr(OLE_E_BLANK);
        // A damaged record ends the playing; what came before it stays drawn.
        win_metafile_play(dc, mf, bounds[0], bounds[1], bounds[2], bounds[3]);
        win_metafile_delete(mf);
        return 0;
    }
    Dib d;
    if (!presentation_dib(presentation, size, aspect, &d))
        return hr(OLE_E_BLANK);
    const int32_t left = bounds[0], top = bounds[1], width = bounds[2] - bounds[0], height = bounds[3] - bounds[1];
    if (width <= 0 || height <= 0)
        return 0;
    const int32_t rows = d.height < 0 ? -d.height : d.height;
    // Only the pixels the context holds are drawn, whatever the bounds claim.
    const int32_t x0 = std::max(left, 0), y0 = std::max(top, 0);
    const int32_t x1 = int32_t(std::min<int64_t>(int64_t(left) + width, win_dc_width(dc)));
    const int32_t y1 = int32_t(std::min<int64_t>(int64_t(top) + height, win_dc_height(dc)));
    for (int32_t y = y0; y < y1; ++y) {
        const int32_t sy = int32_t(int64_t(y - top) * rows / height);
        for (int32_t x = x0; x < x1; ++x)
            win_dc_set_pixel(dc, x, y, dib_pixel(d, int32_t(int64_t(x - left) * d.width / width), sy));
    }
    return 0;
}

HRESULT OleCreate(const GUID &, IStorage *, void **out)
{
    *out = nullptr;
    return hr(OLE_REGDB_E_CLASSNOTREG);
}

HRESULT OleCreateFromFile(const char *file, IStorage *storage, void **out)
{
    *out = nullptr;
    last_file = file ? file : "";
    // A compound file is its class's object: one of a class this machine registered is
    // copied into the storage whole and loaded there. Any other file needs its server.
    IStorage *source = nullptr;
    if (!storage || !file || StgOpenStorage(file, nullptr, 0x10, nullptr, 0, &source) < 0)
        return hr(OLE_CO_E_APPNOTFOUND);
    GUID clsid{}, treated{};
    ole_class cls;
    HRESULT r = ReadClassStg(source, &clsid);
    CoGetTreatAsClass(clsid, &treated);
    if (r < 0 || clsid == GUID{} || !ole_class_find(treated, &cls))
        r = hr(OLE_CO_E_APPNOTFOUND);
    if (r >= 0)
        r = source->CopyTo(storage);
    source->Release();
    if (r >= 0)
        r = storage->Commit(0);
    return r < 0 ? r : OleLoad(storage, IID_IOleObject, nullptr, out);
}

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
    auto *o = dynamic_cast<StaticObject *>(object);
    if (!o || !storage)
        return hr(OLE_E_INVALIDARG);
    if (same_as_load || o->storage() == storage)
        return 0;
    return o->storage()->CopyTo(storage);
}
