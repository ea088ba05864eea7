// Storages and streams of the COM stand-in over the project's compound files.
//
// A document is one compound file opened by this process: its root handle, the access and
// sharing it was opened with, and whether it is transacted. Invariants:
//  1. Every storage and stream object holds one reference on its document; the document
//     goes when the last of them goes, and only then does a direct document write itself.
//  2. A transacted document's file changes only in Commit of its root; Revert reads the file
//     again, which the compound layer allows only while no element of it is open.
//  3. The share table lists each open document once; an open is refused when it wants what
//     an open document denies, or denies what an open document has.
#include "com_counted.h"
#include "win_storage.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "compound_file.h"

const IID IID_IStorage = {0x0000000B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersistStorage = {0x0000010A, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// Counts the Stream and Storage objects now alive: each constructor adds one and each destructor
// takes one away. Documents are not counted.
int live_objects = 0;

// The low two bits hold the access, and anything but plain reading counts as writing, so a
// write-only mode and a read-write mode are treated alike.
bool wants_write(uint32_t mode) { return (mode & 0x3) != STGM_READ; }

// What a sharing word refuses to others: 1 readers, 2 writers.
int denied_by(uint32_t mode)
{
    switch (mode & 0x70) {
    case STGM_SHARE_DENY_NONE: return 0;
    case STGM_SHARE_DENY_WRITE: return 2;
    case STGM_SHARE_DENY_READ: return 1;
    default: return 3;  // exclusive, and the compatibility mode taken as exclusive
    }
}

struct Document;
// The path is kept in the form canonical() gives, since entries are matched by plain string
// comparison. The document pointer is not a counted reference; Document::release removes the entry
// before the document is deleted.
struct ShareEntry {
    std::string path;
    uint32_t mode;
    Document *document;
};
std::vector<ShareEntry> share_table;

// Tests both directions with the bits of denied_by. Say a file is open for reading with writers
// denied (2). A second reader that also denies writers has mine = 1 and theirs = 1, and 2 & 1 is 0
// both ways, so it may open. A read-write request has mine = 3, and 2 & 3 is not 0, so it is
// refused.
bool share_conflict(const std::string &path, uint32_t mode)
{
    for (const ShareEntry &e : share_table) {
        if (e.path != path) continue;
        // Every open counts as a reader, even one that asks for write access alone, so an entry
        // that denies readers refuses all other opens of its path.
        const int mine = 1 | (wants_write(mode) ? 2 : 0), theirs = 1 | (wants_write(e.mode) ? 2 : 0);
        if ((denied_by(e.mode) & mine) || (denied_by(mode) & theirs)) return true;
    }
    return false;
}

// Resolves links and relative parts so that two spellings of one file compare equal in the share
// table. realpath fails for a file that does not exist yet, and the name then comes back as it was
// given.
std::string canonical(const char *path)
{
    char resolved[PATH_MAX];
    return realpath(path, resolved) ? std::string(resolved) : std::string(path);
}

// Owns the root handle and outlives the root Storage object for as long as a stream or sub-storage
// is still held. The count starts at 0, so whoever makes a document must call add() before
// anything can call release().
struct Document {
    cf_storage *root = nullptr;
    // Empty for temporary and in-memory documents, which turns off both the unlink in release()
    // and Storage::Revert.
    std::string path;
    uint32_t mode = 0;
    bool listed = false;
    int refs = 0;

    bool transacted() const { return mode & STGM_TRANSACTED; }
    bool writable() const { return wants_write(mode); }
    void add() { ++refs; }
    void release()
    {
        if (--refs > 0) return;
        // This must come before cf_release, while the root handle is still valid. A transacted
        // document is skipped, so whatever its root did not commit is dropped here.
        if (!transacted() && writable()) cf_commit(root);
        cf_release(root);
        // The entry is found by document and not by path, because several documents may share one
        // path when their sharing modes agree. The loop stops at the erase, as the indexes after
        // it have shifted.
        if (listed)
            for (size_t i = 0; i < share_table.size(); ++i)
                if (share_table[i].document == this) {
                    share_table.erase(share_table.begin() + long(i));
                    break;
                }
        if ((mode & STGM_DELETEONRELEASE) && !path.empty()) ::unlink(path.c_str());
        delete this;
    }
};


// A stream object with its own byte position over one compound-layer stream. It takes over the
// cf_stream handle once constructed; if the allocation fails, the caller still has to release the
// handle.
class Stream final : public com_counted<IStream> {
public:
    Stream(Document *document, cf_stream *stream, uint32_t mode) : document_(document), stream_(stream), mode_(mode)
    {
        document_->add();
        ++live_objects;
    }
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IStream) {
            *out = static_cast<IStream *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Reads at the object's position and moves on by what was really read. A short read is still
    // S_OK: at position 90, asking for 20 and getting 10 leaves the position at 100 and *read at
    // 10, so the caller must look at *read to notice the end.
    HRESULT Read(void *buffer, uint32_t count, uint32_t *read) override
    {
        // Cleared first so that each failure below reports no bytes.
        if (read) *read = 0;
        if (!buffer && count) return STG_E_INVALIDPOINTER;
        const long n = cf_stream_read(stream_, int64_t(position_), buffer, count);
        if (n < 0) return STG_E_ACCESSDENIED;
        position_ += uint64_t(n);
        if (read) *read = uint32_t(n);
        return S_OK;
    }
    HRESULT Write(const void *buffer, uint32_t count, uint32_t *written) override
    {
        if (written) *written = 0;
        // Both modes count: a stream opened for reading refuses writes even when its document is
        // writable.
        if (!wants_write(mode_) || !document_->writable()) return STG_E_ACCESSDENIED;
        if (!buffer && count) return STG_E_INVALIDPOINTER;
        const long n = cf_stream_write(stream_, int64_t(position_), buffer, count);
        if (n < 0) return STG_E_MEDIUMFULL;
        position_ += uint64_t(n);
        if (written) *written = uint32_t(n);
        return S_OK;
    }
    HRESULT Seek(int64_t move, uint32_t origin, uint64_t *position) override
    {
        int64_t base;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = int64_t(position_); break;
        case STREAM_SEEK_END: base = cf_stream_size(stream_); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        // A target before the start is refused and the position stays as it was; one past the end
        // is accepted. In a stream of 100 bytes, -10 from the end gives 90, and then -91 from the
        // current position would give -1 and fails.
        if (base + move < 0) return STG_E_INVALIDFUNCTION;
        position_ = uint64_t(base + move);
        if (position) *position = position_;
        return S_OK;
    }
    // Leaves position_ alone, so after shrinking the stream the position may lie beyond its new
    // end.
    HRESULT SetSize(uint64_t size) override
    {
        if (!wants_write(mode_) || !document_->writable()) return STG_E_ACCESSDENIED;
        return cf_stream_set_size(stream_, int64_t(size)) == 0 ? S_OK : STG_E_MEDIUMFULL;
    }
    // Nothing is written here: stream data reaches the file when the root storage commits or, in a
    // direct document, at the last release.
    HRESULT Commit(uint32_t) override { return S_OK; }
    HRESULT Size(uint64_t *size) override
    {
        if (!size) return STG_E_INVALIDPOINTER;
        *size = uint64_t(cf_stream_size(stream_));
        return S_OK;
    }

private:
    ~Stream() override
    {
        // The stream handle goes before the document reference, because dropping that reference
        // may close the root and delete the document.
        cf_stream_release(stream_);
        document_->release();
        --live_objects;
    }
    Document *document_;
    cf_stream *stream_;
    uint32_t mode_;
    uint64_t position_ = 0;
};

// One storage object, either the document's root or a sub-storage. A sub-storage owns its handle,
// while the root only borrows the document's, which is why the destructor treats them differently.
class Storage final : public com_counted<IStorage> {
public:
    Storage(Document *document, cf_storage *handle, uint32_t mode, bool root)
        : document_(document), handle_(handle), mode_(mode), root_(root)
    {
        document_->add();
        ++live_objects;
    }
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IStorage) {
            *out = static_cast<IStorage *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT CreateStream(const char *name, uint32_t mode, IStream **out) override
    {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        // The limit of 31 is counted in bytes, as strlen sees them.
        if (!name || !*name || std::strlen(name) > 31) return STG_E_INVALIDNAME;
        if (!writable(mode)) return STG_E_ACCESSDENIED;
        // Only a stream of the same name is looked for here. A storage of that name shows up as a
        // failure of cf_stream_create, which the next check turns into STG_E_ACCESSDENIED.
        if (!(mode & STGM_CREATE) && exists(name, false)) return STG_E_FILEALREADYEXISTS;
        cf_stream *stream = cf_stream_create(handle_, name);
        if (!stream) return exists(name, true) ? STG_E_ACCESSDENIED : STG_E_INSUFFICIENTMEMORY;
        Stream *made = new (std::nothrow) Stream(document_, stream, mode);
        if (!made) {
            // No Stream was built to own the handle, so it has to be released here or it would
            // leak.
            cf_stream_release(stream);
            return E_OUTOFMEMORY;
        }
        *out = made;
        return S_OK;
    }
    HRESULT OpenStream(const char *name, uint32_t mode, IStream **out) override
    {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (wants_write(mode) && !document_->writable()) return STG_E_ACCESSDENIED;
        cf_stream *stream = name ? cf_stream_open(handle_, name) : nullptr;
        if (!stream) return STG_E_FILENOTFOUND;
        Stream *made = new (std::nothrow) Stream(document_, stream, mode);
        if (!made) {
            cf_stream_release(stream);
            return E_OUTOFMEMORY;
        }
        *out = made;
        return S_OK;
    }
    HRESULT CreateStorage(const char *name, uint32_t mode, IStorage **out) override
    {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (!name || !*name || std::strlen(name) > 31) return STG_E_INVALIDNAME;
        if (!writable(mode)) return STG_E_ACCESSDENIED;
        // The mirror of CreateStream: a storage of this name is reported as existing, and a stream
        // of this name is found after the failed create and reported as access denied.
        if (!(mode & STGM_CREATE) && exists(name, true)) return STG_E_FILEALREADYEXISTS;
        cf_storage *child = cf_storage_create(handle_, name);
        if (!child) return exists(name, false) ? STG_E_ACCESSDENIED : STG_E_INSUFFICIENTMEMORY;
        return wrap(child, mode, out);
    }
    HRESULT OpenStorage(const char *name, uint32_t mode, IStorage **out) override
    {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (wants_write(mode) && !document_->writable()) return STG_E_ACCESSDENIED;
        cf_storage *child = name ? cf_storage_open(handle_, name) : nullptr;
        if (!child) return STG_E_FILENOTFOUND;
        return wrap(child, mode, out);
    }
    HRESULT CopyTo(IStorage *destination) override
    {
        // The copy needs the other side's compound handle, so a destination that is not a Storage
        // of this file is refused like a null one.
        auto *to = destination ? dynamic_cast<Storage *>(destination) : nullptr;
        if (!to) return STG_E_INVALIDPOINTER;
        return cf_copy_to(handle_, to->handle_) == 0 ? S_OK : STG_E_ACCESSDENIED;
    }
    HRESULT Commit(uint32_t) override
    {
        // A sub-storage's changes are its root's to write.
        if (!root_) return S_OK;
        // A read-only document has nothing to write, so committing it succeeds. A direct
        // document's root does go on to cf_commit, which writes ahead of the commit at its last
        // release.
        if (!document_->writable()) return S_OK;
        return cf_commit(handle_) == 0 ? S_OK : STG_E_WRITEFAULT;
    }
    HRESULT Revert() override
    {
        // For a sub-storage, a direct document or one without a path, reverting does nothing and
        // still reports success.
        if (!root_ || !document_->transacted() || document_->path.empty()) return S_OK;
        return cf_revert(handle_) == 0 ? S_OK : STG_E_ACCESSDENIED;
    }
    HRESULT DestroyElement(const char *name) override
    {
        if (!document_->writable()) return STG_E_ACCESSDENIED;
        return name && cf_destroy_element(handle_, name) == 0 ? S_OK : STG_E_FILENOTFOUND;
    }
    HRESULT SetClass(const CLSID &clsid) override
    {
        uint8_t bytes[16];
        clsid_bytes(clsid, bytes);
        return cf_set_class(handle_, bytes) == 0 ? S_OK : STG_E_ACCESSDENIED;
    }
    HRESULT GetClass(CLSID *clsid) override
    {
        if (!clsid) return STG_E_INVALIDPOINTER;
        uint8_t b[16];
        cf_get_class(handle_, b);
        // The inverse of clsid_bytes: the three integer fields are put together lowest byte first,
        // whatever the machine's byte order, and the last eight bytes are copied as they stand.
        clsid->Data1 = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        clsid->Data2 = uint16_t(b[4] | b[5] << 8);
        clsid->Data3 = uint16_t(b[6] | b[7] << 8);
        std::memcpy(clsid->Data4, b + 8, 8);
        return S_OK;
    }
    // Callers count index up from 0 until S_FALSE, which is the answer to any failure of
    // cf_element, not an error code. The type pointer may be null.
    HRESULT Element(uint32_t index, char *name, uint32_t capacity, uint32_t *type) override
    {
        int is_storage = 0;
        if (cf_element(handle_, index, name, capacity, &is_storage) != 0) return S_FALSE;
        if (type) *type = is_storage ? STGTY_STORAGE : STGTY_STREAM;
        return S_OK;
    }
    uint32_t Mode() override { return mode_; }
    cf_storage *handle() const { return handle_; }

    // On failure the document is left to the caller, whose own reference then cleans it up.
    static HRESULT make_root(Document *document, IStorage **out)
    {
        Storage *made = new (std::nothrow) Storage(document, document->root, document->mode, true);
        if (!made) return E_OUTOFMEMORY;
        *out = made;
        return S_OK;
    }

private:
    ~Storage() override
    {
        // The root's handle is the document's, and Document::release still commits through it and
        // releases it; releasing it here too would free it twice.
        if (!root_) cf_release(handle_);
        document_->release();
        --live_objects;
    }
    static void clsid_bytes(const CLSID &c, uint8_t b[16])
    {
        // Lowest byte first: a Data1 of 0x12345678 becomes 78 56 34 12.
        for (int i = 0; i < 4; ++i) b[i] = uint8_t(c.Data1 >> (8 * i));
        b[4] = uint8_t(c.Data2);
        b[5] = uint8_t(c.Data2 >> 8);
        b[6] = uint8_t(c.Data3);
        b[7] = uint8_t(c.Data3 >> 8);
        std::memcpy(b + 8, c.Data4, 8);
    }
    bool writable(uint32_t mode) const { return wants_write(mode) && document_->writable(); }
    // Walks the elements for one of the asked kind, ignoring letter case. An element of the other
    // kind with the same name does not count, which lets the create methods tell the two cases
    // apart.
    bool exists(const char *name, bool storage) const
    {
        char element[64];
        int is_storage = 0;
        for (size_t i = 0; cf_element(handle_, i, element, sizeof element, &is_storage) == 0; ++i)
            if ((is_storage != 0) == storage && strcasecmp(element, name) == 0) return true;
        return false;
    }
    // Takes over the child handle in every case: the new Storage owns it, or it is released when
    // there is no memory.
    HRESULT wrap(cf_storage *child, uint32_t mode, IStorage **out)
    {
        Storage *made = new (std::nothrow) Storage(document_, child, mode, false);
        if (!made) {
            cf_release(child);
            return E_OUTOFMEMORY;
        }
        *out = made;
        return S_OK;
    }
    Document *document_;
    cf_storage *handle_;
    uint32_t mode_;
    bool root_;
};

// Takes over the root handle whatever the outcome, so callers never release it after this call.
HRESULT open_document(cf_storage *root, const std::string &path, uint32_t mode, bool list, IStorage **out)
{
    Document *document = new (std::nothrow) Document;
    if (!document) {
        cf_release(root);
        return E_OUTOFMEMORY;
    }
    document->root = root;
    document->path = path;
    document->mode = mode;
    if (list) {
        share_table.push_back({path, mode, document});
        document->listed = true;
    }
    // A reference held just for this function. On success the count goes 1, 2 with the root
    // Storage, then back to 1. If make_root fails it goes from 1 to 0, and release() closes the
    // root, removes the share entry and deletes the document.
    document->add();
    const HRESULT result = Storage::make_root(document, out);
    document->release();
    return result;
}

} // namespace

HRESULT win_stg_create_docfile(const char *name, uint32_t mode, IStorage **out)
{
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!wants_write(mode)) return STG_E_INVALIDFLAG;
    // No name asks for a temporary document. It has no path, so it stays out of the share table.
    if (!name) {
        cf_storage *root = cf_create_temporary();
        if (!root) return STG_E_INSUFFICIENTMEMORY;
        return open_document(root, "", mode | STGM_DELETEONRELEASE, false, out);
    }
    if (!*name) return STG_E_INVALIDNAME;
    struct stat info;
    const bool present = ::stat(name, &info) == 0;
    if (present && !(mode & (STGM_CREATE | STGM_CONVERT))) return STG_E_FILEALREADYEXISTS;
    const std::string path = canonical(name);
    // Checked before cf_create touches the file, so that a document still open on it is not
    // replaced under its holder.
    if (present && share_conflict(path, mode)) return STG_E_SHAREVIOLATION;
    // Conversion is asked for only when there is a file to convert; STGM_CONVERT on a missing name
    // is a plain create.
    cf_storage *root = cf_create(name, (mode & STGM_CONVERT) && present ? 1 : 0);
    if (!root) return present ? STG_E_ACCESSDENIED : STG_E_PATHNOTFOUND;
    // The path is worked out again because realpath could not resolve a new file before it was
    // created. Listed as typed, a relative name would not match a later open by its full path.
    return open_document(root, canonical(name), mode, true, out);
}

HRESULT win_stg_open_storage(const char *name, uint32_t mode, IStorage **out)
{
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!name || !*name) return E_FAIL;
    struct stat info;
    if (::stat(name, &info) != 0) return STG_E_FILENOTFOUND;
    const std::string path = canonical(name);
    if (share_conflict(path, mode)) return STG_E_SHAREVIOLATION;
    // A nonzero answer means the file was not recognised; access() then separates a file that
    // cannot be read from one with the wrong contents.
    if (cf_is_compound(name) != 0) return access(name, R_OK) == 0 ? STG_E_INVALIDHEADER : STG_E_ACCESSDENIED;
    cf_storage *root = cf_open(name, wants_write(mode) ? 1 : 0);
    if (!root) return STG_E_INVALIDHEADER;
    return open_document(root, path, mode, true, out);
}

HRESULT win_stg_open_memory(const void *bytes, size_t size, uint32_t mode, IStorage **out)
{
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    // A size of 0 makes a new empty document and does not look at bytes; the same test picks the
    // error below.
    cf_storage *root = size ? cf_open_memory(bytes, size, wants_write(mode) ? 1 : 0) : cf_create_memory();
    if (!root) return size ? STG_E_INVALIDHEADER : STG_E_INSUFFICIENTMEMORY;
    // A document in memory is nobody else's: it takes no place in the share table, and
    // reverting it has no file to read again.
    return open_document(root, "", mode & ~uint32_t(STGM_DELETEONRELEASE), false, out);
}

HRESULT win_stg_image(IStorage *storage, void **bytes, size_t *size)
{
    if (!bytes || !size) return STG_E_INVALIDPOINTER;
    *bytes = nullptr;
    *size = 0;
    auto *s = storage ? dynamic_cast<Storage *>(storage) : nullptr;
    if (!s) return STG_E_INVALIDPOINTER;
    return cf_image(s->handle(), bytes, size) == 0 ? S_OK : STG_E_INSUFFICIENTMEMORY;
}

HRESULT win_read_class_stg(IStorage *storage, CLSID *out)
{
    return storage ? storage->GetClass(out) : STG_E_INVALIDPOINTER;
}

HRESULT win_write_class_stg(IStorage *storage, const CLSID &clsid)
{
    return storage ? storage->SetClass(clsid) : STG_E_INVALIDPOINTER;
}

// A count that stays above 0 after a caller has let go of everything points to a reference still
// held.
int win_storage_live(void)
{
    return live_objects;
}
