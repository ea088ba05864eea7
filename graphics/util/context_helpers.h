// Helpers that the utilities' files share: blocks taken from and given back to a graphics
// context's memory entries, and the context's left-to-right mirroring of view coordinates.
#pragma once

#include "hasquel.h"

namespace hasquel_internal {

// count elements of T through the context's allocation entry; a null block with a status of 0
// counts as the pools' fatal out-of-memory status, so callers test the status alone.
template <typename T> vg_status allocate(graphics_context *ctx, T **out, size_t count) {
    void *block = nullptr;
    const vg_status status = ctx->allocate(ctx->user_data, &block, sizeof(T) * count);
    *out = status == 0 ? static_cast<T *>(block) : nullptr;
    return *out || status != 0 ? status : static_cast<vg_status>(VG_POOL_NO_MEMORY);
}

inline void release(graphics_context *ctx, void *block) {
    if (block)
        ctx->release(ctx->user_data, block);
}

// Mirroring is in force when the host's record says kind 2 with flag bit 0.
inline bool mirrored(const graphics_context *ctx) {
    return ctx->mirror && ctx->mirror->kind == 2 && (ctx->mirror->flags & 1);
}

// A rectangle mirrors onto its other side: its right edge becomes its left.
inline int32_t mirror_rect_x(const graphics_context *ctx, const vg_rect &v) {
    return static_cast<int32_t>(static_cast<uint32_t>(ctx->mirror->width) - static_cast<uint32_t>(v.x) -
                                static_cast<uint32_t>(v.width));
}

// A link slot of an object: the address itself, or in handle mode the handle in the slot.
inline void *follow_link(const graphics_context *ctx, void *const *slot) {
    if (!ctx->handle_mode)
        return *slot;
    return ctx->handle_to_address(ctx->user_data, reinterpret_cast<const uint32_t *>(slot));
}
// The same through a typed pointer slot of an object record.
template <class T> inline void *follow_link(const graphics_context *ctx, T *const *slot) {
    return follow_link(ctx, reinterpret_cast<void *const *>(slot));
}

// Whether the class is the group class (2) or derives from it through the parent bytes.
inline bool is_group_class(const graphics_context *ctx, uint8_t c) {
    if (!ctx->classes)
        return false;
    for (int steps = 0; c != 0 && steps < 256; ++steps) {
        if (c == 2)
            return true;
        c = static_cast<uint8_t>(ctx->classes[c].parent_and_id & 0xFF);
    }
    return false;
}

} // namespace hasquel_internal
