// What the text tool's files share: status merging, the buffer's character access and the
// character-set coding of one character.
#pragma once

#include <cstring>

#include "hfk_text.h"
#include "kolvane.h"
#include "langsupport.h"

namespace vgtt {

inline bool merge(vg_status &acc, vg_status s) {
    if (s != 0)
        vgehfk(&acc, s);
    return s != 0 && vg_is_fatal(s);
}

inline bool wide(const vg_text_edit_state *state) { return state && state->wide; }

inline uint32_t at(const vg_text_edit_state *state, const vg_text_buffer *b, uint32_t i) {
    return wide(state) ? static_cast<const uint32_t *>(b->characters)[i]
                       : static_cast<const uint8_t *>(b->characters)[i];
}

inline size_t char_size(const vg_text_edit_state *state) { return wide(state) ? 4 : 1; }

// Re-points an entry's information at its own block (after it was copied or moved).
inline void repoint(vg_text_font_entry *e) { e->info = &e->info_block; }

// One code written in an entry's character set: the bytes written (0 when the set has no
// such character).
inline size_t encode(vg_context *ctx, const vg_text_font_entry *e, uint32_t code, char *out, size_t room) {
    if (e->info_block.single_byte || !e->info_block.handle) {
        if (room < 1 || code > 0xFF)
            return 0;
        out[0] = char(code);
        return 1;
    }
    char bytes[8];
    const size_t n = ls_encode_char(code, bytes, sizeof bytes, e->info_block.handle, ctx->util.language_env);
    if (n < 2 || n - 1 > room)
        return 0;
    std::memcpy(out, bytes, n - 1);
    return n - 1;
}

// A block through the context's allocator, null (and the status merged) when refused.
inline void *take(vg_context *ctx, vg_status &acc, size_t size) {
    void *p = nullptr;
    merge(acc, vg_alloc(ctx, &p, size ? size : 1));
    if (!p && !vg_is_fatal(acc))
        vgehfk(&acc, VG_TEXT_TOO_LONG);
    return p;
}

} // namespace vgtt
