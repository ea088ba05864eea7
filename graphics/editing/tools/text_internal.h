// What the text tool's files share: status merging, the buffer's character access and the
// character-set coding of one character.
#pragma once

#include <cstring>
#include <string>
#include <vector>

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

// The context's bidirectional support, and its storage of texts in visual order.
inline bool bidi_on(const vg_context *ctx) { return ctx->direction && (ctx->direction->flags & 1); }
inline bool visual_storage(const vg_context *ctx) { return bidi_on(ctx) && (ctx->direction->flags & 0x10); }
// The page runs from the right: the pane draws it mirrored against the direction record's
// view width, while the views laid over it keep the pane's own left-to-right places.
inline bool mirrored_page(const vg_context *ctx) { return bidi_on(ctx) && ctx->direction->layout == 2; }
// The buffer's effective direction is right to left (only with bidirectional support).
bool paragraph_rtl(vg_context *ctx, const vg_text_buffer *b);

// A stretch of a line reordered for display: for each of its n characters its visual cell and
// resolved class (1 left to right, 2 right to left, 4 a number read inside right-to-left
// text, 5 a digit read with left-to-right text), for each cell its character, and when
// measured the x of every cell boundary from 0. Index n holds the sentinels: class 1 and
// the cell n.
struct bidi_line {
    uint32_t n = 0;
    std::vector<uint32_t> vis, log;
    std::vector<uint8_t> cls;
    std::vector<int32_t> edge;
};
// Reorders first..last (a line without its closing newline) for the paragraph direction;
// false when there is nothing to reorder.
bool reorder_line(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, uint32_t first, uint32_t last,
                  bool rtl, bool measured, bidi_line &out);

// A piece of a reordered line that is drawn in one call: its first cell, its font's entry
// index and its text in that font's set.
struct drawn_piece {
    uint32_t cell;
    uint8_t font_index;
    std::string text;
};
// The pieces of the line reordered from `first`, left to right, each of one font: letters read
// right to left that stand together are given in the order they are read, as the placed text
// gives them (the toolkit reorders and shapes them so), any other stretch as vgttcb shows it.
std::vector<drawn_piece> drawn_pieces(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, uint32_t first,
                                      const bidi_line &line);

} // namespace vgtt
