// Allocation entries a host can hand to a graphics context: tagged blocks from the standard
// library, and the toolkit application's allocator either plain or with status words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hasquel.h"
#include "kolvane.h"

namespace {

// The tag sits in the last four bytes of a header as large as the strictest alignment, so the
// caller's bytes are as aligned as a plain allocation would be.
constexpr size_t header = alignof(std::max_align_t);
constexpr size_t tag_size = 4;
constexpr char standard_tag[tag_size] = {'u', 'i', 'u', 'i'};

void *hand_out(void *base, const char *tag) {
    auto *bytes = static_cast<char *>(base);
    std::memcpy(bytes + header - tag_size, tag, tag_size);
    return bytes + header;
}

void *base_of(void *block) { return static_cast<char *>(block) - header; }

} // namespace

void *vgmemm(size_t size, const char *tag) {
    if (size == 0 || size > SIZE_MAX - header)
        return nullptr;
    void *base = std::malloc(size + header);
    return base ? hand_out(base, tag) : nullptr;
}

void *vgmemr(void *block, size_t size, const char *tag) {
    if (size == 0) {
        std::free(base_of(block));
        return nullptr;
    }
    if (size > SIZE_MAX - header)
        return nullptr;
    void *base = std::realloc(base_of(block), size + header);
    return base ? hand_out(base, tag) : nullptr;
}

void vgmemf(void *block, const char *) { std::free(base_of(block)); }

void *vgmemtm(void *, size_t size) { return vgmemm(size, standard_tag); }
void *vgmemtr(void *, void *block, size_t size) { return vgmemr(block, size, standard_tag); }
void vgmemtf(void *, void *block) {
    if (block)
        vgmemf(block, standard_tag);
}

void *vgmemrm(ut_context *context, size_t size) { return uiapcal(context, size); }
void *vgmemrr(ut_context *context, void *block, size_t size) { return uiapcrl(context, block, size); }
void vgmemrf(ut_context *context, void *block) {
    if (block)
        uiapcfr(context, block);
}

vg_status vgmemvm(ut_context *context, void **out, size_t size) {
    *out = uiapcal(context, size);
    return *out ? 0 : static_cast<vg_status>(VG_POOL_NO_MEMORY);
}

vg_status vgmemvr(ut_context *context, void **pointer, size_t size) {
    *pointer = uiapcrl(context, *pointer, size);
    return *pointer ? 0 : static_cast<vg_status>(VG_NO_MEMORY_TO_GROW);
}

vg_status vgmemvf(ut_context *context, void *block) {
    if (block)
        uiapcfr(context, block);
    return 0;
}
