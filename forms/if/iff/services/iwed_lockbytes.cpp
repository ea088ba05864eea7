// Lock bytes over a memory segment: the byte array in which an OLE item keeps its structured
// storage in memory. The object owns its segment and frees it with its last reference.
// Entry points: iwed_segment_lockbytes, ic_release_com_pair, iwed_lockbytes_owner.
//
// Reads past the end fail whole; writes past the end grow the segment, and a write that the
// segment cannot take whole stores what fits and says so: the caller learns the count written
// and a failure, never success for a partial write.
#include <algorithm>
#include <cstring>
#include <new>

#include "com_counted.h"
#include "ifz.h"
#include "iwed.h"
#include "mm_segment.h"
#include "ole_storage.h"

namespace {

constexpr uint32_t kChunk = 65535;

void *segment_alloc(void *user, uint32_t count) { return icgc_alloc(static_cast<hicgc>(user), count); }
void *segment_realloc(void *user, void *block, uint32_t count)
{
    return icgc_realloc_or_alloc(static_cast<hicgc>(user), block, count);
}
void segment_free(void *user, void *block) { icgc_free(static_cast<hicgc>(user), block); }

class segment_lockbytes final : public com_counted<ILockBytes> {
public:
    segment_lockbytes(hicgc context, mmmm_segment *segment)
        : application_(context ? context->application : nullptr), segment_(segment)
    {
    }
    mmmm_segment *segment() const { return segment_; }

    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        *out = nullptr;
        if (!segment_ || !(iid == OLE_IID_LOCKBYTES || iid == IID_IUnknown)) return HRESULT(OLE_E_NOINTERFACE);
        AddRef();
        *out = this;
        return OLE_S_OK;
    }

    HRESULT ReadAt(uint64_t offset64, void *buffer, uint32_t count, uint32_t *read) override
    {
        if (!segment_) return HRESULT(OLE_E_FAIL);
        if (read) *read = 0;
        const uint64_t offset = uint32_t(offset64);
        if (offset + count > mmmmgs(application_, segment_)) return HRESULT(OLE_E_FAIL);
        uint32_t done = 0;
        while (done < count) {
            const uint32_t n = std::min(count - done, kChunk);
            const uint32_t moved = mmmmsg(application_, segment_, static_cast<char *>(buffer) + done,
                                          uint32_t(offset) + done, n);
            done += moved;
            if (moved != n) break;  // the segment moved less than it holds: stop, do not spin
        }
        if (read) *read = done;
        return done == count ? HRESULT(OLE_S_OK) : HRESULT(OLE_E_FAIL);
    }

    HRESULT WriteAt(uint64_t offset64, const void *data, uint32_t count, uint32_t *written) override
    {
        if (!segment_) return HRESULT(OLE_E_FAIL);
        if (written) *written = 0;
        const uint32_t offset = uint32_t(offset64);
        const uint32_t size = mmmmgs(application_, segment_);
        uint32_t wanted = count;
        if (uint64_t(offset) + count > size && mmmmsr(application_, segment_, offset + count) != MM_OK) {
            if (offset >= size) return HRESULT(OLE_E_FAIL);
            wanted = size - offset;
        }
        uint32_t done = 0;
        while (done < wanted) {
            const uint32_t n = std::min(wanted - done, kChunk);
            const uint32_t moved =
                mmmmss(application_, segment_, static_cast<const char *>(data) + done, offset + done, n);
            done += moved;
            if (moved != n) break;
        }
        if (written) *written = done;
        // A write cut at the end of a segment that could not grow stored only part of the data.
        return done == count ? HRESULT(OLE_S_OK) : HRESULT(OLE_STG_E_MEDIUMFULL);
    }

    HRESULT Flush() override { return OLE_S_OK; }
    HRESULT SetSize(uint64_t size64) override
    {
        if (!segment_) return HRESULT(OLE_E_FAIL);
        const uint32_t size = uint32_t(size64);
        if (size == 0 || size == mmmmgs(application_, segment_)) return OLE_S_OK;
        return mmmmsr(application_, segment_, size) == MM_OK ? HRESULT(OLE_S_OK) : HRESULT(OLE_E_OUTOFMEMORY);
    }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return OLE_S_OK; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return OLE_S_OK; }
    HRESULT Stat(ole_statstg *out, uint32_t) override
    {
        *out = ole_statstg{};
        out->type = 3;
        out->size = segment_ ? mmmmgs(application_, segment_) : 0;
        return OLE_S_OK;
    }

private:
    ~segment_lockbytes() override
    {
        if (segment_) mmmmsf(application_, segment_);
    }
    ut_context *application_;
    mmmm_segment *segment_;
};

}  // namespace

int32_t iwed_segment_lockbytes(hicgc c, ILockBytes **object, mmmm_segment **slot)
{
    *object = nullptr;
    mmmm_segment *segment = slot ? *slot : nullptr;
    const bool made = !segment;
    if (made) {
        const mmmm_segment_parameters parameters{MMMM_BLOCK_CALLBACKS, segment_alloc, segment_realloc, segment_free,
                                                 nullptr, nullptr, c, 0};
        segment = mmmmsa(c->application, 0, &parameters);
        if (!segment) return 1;
    }
    auto *bytes = new (std::nothrow) segment_lockbytes(c, segment);
    if (!bytes) {
        if (made) mmmmsf(c->application, segment);
        return 1;
    }
    *object = bytes;
    if (made && slot) *slot = segment;
    return 0;
}

int32_t ic_release_com_pair(hicgc, IStorage *storage, ILockBytes *object)
{
    if (storage) storage->Release();
    if (object) object->Release();
    return 0;
}

mmmm_segment *iwed_lockbytes_owner(hicgc, ILockBytes *object)
{
    return object ? static_cast<segment_lockbytes *>(object)->segment() : nullptr;
}
